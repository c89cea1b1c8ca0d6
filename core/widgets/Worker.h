#pragma once
// The worker pattern of every window.
//
// A window's database work runs on a worker thread (StartWorker). The worker gets
// its inputs copied on the UI thread before it starts, reads into memory tables it owns, and
// hands every change of a control back to the UI thread through Synchronize, which runs the
// callback there and waits until it has run. Widgets, models and the memory tables that a
// view shows are touched on the UI thread only.
//
// A window that closes while its worker runs is never called back: its callbacks are skipped
// from the moment it is detached (DetachWorkers, called by the window when it closes) or
// destroyed, and the worker runs to its end on its own data.
//
// RunBusyTask is the frame of every worker body: the window's busy callback, the work, and in
// every case the done callback. An exception in the work is a failure with a message, never a
// success.

#include <QObject>
#include <QString>
#include <functional>
#include <future>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

// ---- starting workers and handing work back ----

// Starts body on a worker thread. owner is the window the worker works for. May be called from
// any thread. The threads are kept for the next workers (a thread runs one worker at a time), and
// a worker never waits behind others for a thread.
void StartWorker(QObject *owner, std::function<void()> body);

// Runs f on the UI thread and returns when it has run. From the UI thread itself f runs at
// once. Returns false (and skips f) when owner is gone or detached. An exception thrown by f
// travels back to the caller.
bool Synchronize(QObject *owner, const std::function<void()> &f);

// Hands f to the UI thread and returns at once: it runs there after everything handed over
// before it (by Post or Synchronize). Skipped when owner is gone or detached by then. For work
// the worker need not wait for, such as rows shown while it goes on; f keeps its own copies.
// An exception thrown by f goes to the error log.
void Post(QObject *owner, std::function<void()> f);

// Work that a worker hands to threads of their own, to run beside it (a batch's rows read
// again while the batch writes its next ones). wait() returns when all of it has ended and
// rethrows the first exception; the destructor waits too.
class WorkAside {
public:
    WorkAside() = default;
    WorkAside(const WorkAside &) = delete;
    WorkAside &operator=(const WorkAside &) = delete;
    ~WorkAside();
    void run(std::function<void()> work);
    void wait();

private:
    std::vector<std::future<void>> m_running;
};

// Runs work and turns any exception into a failure text (failureText + the reason), so that
// an exception in a worker never reads as success. work returns an empty text on success.
QString RunGuarded(const std::function<QString()> &work, const QString &failureText = QStringLiteral("操作失败！"));

// No callback of owner's workers runs from now on; the workers themselves run to their end.
// A window calls it when it closes (and again, harmlessly, from its destructor).
void DetachWorkers(QObject *owner);
// Whether owner is still there and attached (false after DetachWorkers or its destruction).
// Inside a worker it tells whether it is still worth going on.
bool WorkerOwnerAlive(QObject *owner);

// Waits until every worker started for owner has finished; callbacks the workers hand back
// meanwhile run, also from a wait inside a queued call (a zero timer, a queued slot). Returns
// false when the time ran out.
bool WaitForWorkers(QObject *owner, int timeoutMs = 30000);
// Waits for every worker of the process (at the end of the program).
bool WaitForAllWorkers(int timeoutMs = 30000);
// Number of workers still running for owner.
int RunningWorkers(QObject *owner);

// ---- the frame of a worker body ----

// A window's busy/done callback: (flag, wait text, mode). Runs on the UI thread.
using BusyCallback = std::function<void(bool busy, const QString &text, int mode)>;

// On the worker: busy(true, waitText, mode) on the UI thread; the work; then, in every case,
// busy(false, "", mode). The result is the work's text: empty for success, otherwise the
// message to show; an exception in the work gives failureText + the reason. When the window
// is gone before the done step, the shared wait window is hidden all the same.
QString RunBusyTask(QObject *owner, const BusyCallback &busy, const QString &waitText, int mode,
                    const std::function<QString()> &work,
                    const QString &failureText = QStringLiteral("操作失败！"));

// A worker with a single hand-back, for work a window repeats often (a page of a list). From
// the UI thread: busy(true, waitText, mode) runs at once, before the worker starts, so the
// window is busy before the next click can reach it. On the worker: the work, filling what it
// hands over and returning its text (empty for success; an exception is failureText + the
// reason). Then one call back on the UI thread: handOver (after a success, still busy),
// busy(false, "", mode) in every case, and done(result). When the window is gone by then,
// nothing runs and the shared wait window is hidden all the same.
struct BusyWork {
    BusyCallback busy;
    QString waitText;
    int mode = 0;
    std::function<QString()> work;                      // worker thread
    std::function<void()> handOver;                     // UI thread, may be empty
    std::function<void(const QString &result)> done;    // UI thread, may be empty
    QString failureText = QStringLiteral("操作失败！");
};
void StartBusyWorker(QObject *owner, BusyWork job);

// ---- adapters: a closure and its captured arguments carried to a thread or the UI thread ----
//
// They keep their own copies of the arguments (a text is copied, so the worker may change its
// variable afterwards). Ownership is shared: an adapter lives as long as a reference to it.

class TMyAnonymousProcedure {
public:
    explicit TMyAnonymousProcedure(std::function<void()> closure) : m_closure(std::move(closure)) {}
    void Invoke() { if (m_closure) m_closure(); }
private:
    std::function<void()> m_closure;
};

class TMySyncProcedure {
public:
    explicit TMySyncProcedure(std::function<void()> closure) : m_closure(std::move(closure)) {}
    void Invoke() { if (m_closure) m_closure(); }
private:
    std::function<void()> m_closure;
};

template <class T1>
class TMySyncProcedure1 {
public:
    TMySyncProcedure1(std::function<void(T1)> closure, T1 a1) : m_a1(std::move(a1)), m_closure(std::move(closure)) {}
    void Invoke() { if (m_closure) m_closure(m_a1); }
private:
    T1 m_a1;
    std::function<void(T1)> m_closure;
};

template <class T1, class T2>
class TMySyncProcedure2 {
public:
    TMySyncProcedure2(std::function<void(T1, T2)> closure, T1 a1, T2 a2)
        : m_a1(std::move(a1)), m_a2(std::move(a2)), m_closure(std::move(closure)) {}
    void Invoke() { if (m_closure) m_closure(m_a1, m_a2); }
private:
    T1 m_a1;
    T2 m_a2;
    std::function<void(T1, T2)> m_closure;
};

template <class T1, class T2, class T3>
class TMySyncProcedure3 {
public:
    TMySyncProcedure3(std::function<void(T1, T2, T3)> closure, T1 a1, T2 a2, T3 a3)
        : m_a1(std::move(a1)), m_a2(std::move(a2)), m_a3(std::move(a3)), m_closure(std::move(closure)) {}
    void Invoke() { if (m_closure) m_closure(m_a1, m_a2, m_a3); }
private:
    T1 m_a1;
    T2 m_a2;
    T3 m_a3;
    std::function<void(T1, T2, T3)> m_closure;
};

inline std::shared_ptr<TMyAnonymousProcedure> MakeAnonymousProc(std::function<void()> closure)
{
    return std::make_shared<TMyAnonymousProcedure>(std::move(closure));
}

inline std::shared_ptr<TMySyncProcedure> MakeSyncProc(std::function<void()> closure)
{
    return std::make_shared<TMySyncProcedure>(std::move(closure));
}
template <class T1>
std::shared_ptr<TMySyncProcedure1<T1>> MakeSyncProc(std::function<void(T1)> closure, T1 a1)
{
    return std::make_shared<TMySyncProcedure1<T1>>(std::move(closure), std::move(a1));
}
template <class T1, class T2>
std::shared_ptr<TMySyncProcedure2<T1, T2>> MakeSyncProc(std::function<void(T1, T2)> closure, T1 a1, T2 a2)
{
    return std::make_shared<TMySyncProcedure2<T1, T2>>(std::move(closure), std::move(a1), std::move(a2));
}
template <class T1, class T2, class T3>
std::shared_ptr<TMySyncProcedure3<T1, T2, T3>> MakeSyncProc(std::function<void(T1, T2, T3)> closure, T1 a1, T2 a2,
                                                            T3 a3)
{
    return std::make_shared<TMySyncProcedure3<T1, T2, T3>>(std::move(closure), std::move(a1), std::move(a2),
                                                           std::move(a3));
}

// Runs an adapter on a worker thread, which holds the adapter until it ends.
inline void StartWorker(QObject *owner, std::shared_ptr<TMyAnonymousProcedure> proc)
{
    StartWorker(owner, [proc = std::move(proc)]() { proc->Invoke(); });
}

// Runs an adapter on the UI thread (see Synchronize above). The caller lets its reference go
// right afterwards.
template <class Adapter>
bool Synchronize(QObject *owner, const std::shared_ptr<Adapter> &proc)
{
    return Synchronize(owner, [&proc]() { proc->Invoke(); });
}
