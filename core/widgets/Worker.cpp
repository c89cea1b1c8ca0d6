#include "Worker.h"
#include "core/ErrorLog.h"

#include "WaitLoading1.h"
#include "platform/db/Database.h"
#include "platform/db/WriteFault.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <atomic>
#include <exception>

namespace {

// What the workers of one window share: whether the window may still be called back, and how
// many of its workers run. A worker keeps its own reference, so a new window that happens to
// get the address of a destroyed one never receives the old worker's callbacks.
struct OwnerState {
    QObject *owner = nullptr;
    std::atomic<bool> alive{true};
    int running = 0;   // guarded by g_mutex
    QMetaObject::Connection destroyedConn;
};

QMutex g_mutex;
QWaitCondition g_done;
QHash<QObject *, std::shared_ptr<OwnerState>> g_owners;
int g_totalRunning = 0;   // guarded by g_mutex

// The state of the window the current worker thread works for.
thread_local std::shared_ptr<OwnerState> t_state;

// The threads the workers run on. A thread serves one worker at a time and waits a while for
// the next one afterwards, so a page turn does not pay for making a thread (nor for warming the
// thread's statement cache). The limit is far above what the windows ever run at once: a worker
// never waits in a queue behind others. Never freed: the end of the program waits for the
// workers through WaitForAllWorkers, not here.
QThreadPool *workerPool()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setObjectName(QStringLiteral("workers"));
        p->setMaxThreadCount(256);
        p->setExpiryTimeout(60000);
        return p;
    }();
    return pool;
}

bool onUiThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

// Finds or makes the state of owner (g_mutex held).
std::shared_ptr<OwnerState> stateFor(QObject *owner, bool create)
{
    auto it = g_owners.find(owner);
    if (it != g_owners.end())
        return it.value();
    if (!create)
        return nullptr;
    auto st = std::make_shared<OwnerState>();
    st->owner = owner;
    g_owners.insert(owner, st);
    return st;
}

void watchDestruction(const std::shared_ptr<OwnerState> &st)
{
    if (!st->owner || st->destroyedConn)
        return;
    std::weak_ptr<OwnerState> weak = st;
    st->destroyedConn = QObject::connect(
        st->owner, &QObject::destroyed,
        [weak]() {
            if (auto s = weak.lock()) {
                s->alive = false;
                QMutexLocker lock(&g_mutex);
                auto it = g_owners.find(s->owner);
                if (it != g_owners.end() && it.value() == s)
                    g_owners.erase(it);
            }
        });
}

// The state that decides whether a callback for owner may run on this thread.
std::shared_ptr<OwnerState> callbackState(QObject *owner)
{
    if (t_state && t_state->owner == owner)
        return t_state;
    QMutexLocker lock(&g_mutex);
    return stateFor(owner, false);
}

// Whether a callback for a window may still run, read when it comes to run on the UI thread:
// the window's worker state when it has one, else a guard on the window itself.
struct CallbackWatch {
    std::shared_ptr<OwnerState> state;
    QPointer<QObject> guard;
    bool gone() const { return state ? !state->alive.load() : guard.isNull(); }
};

// Sets up the watch of owner's callbacks; false when owner is missing or detached already.
bool watchCallbacks(QObject *owner, CallbackWatch *watch)
{
    if (!owner)
        return false;
    watch->state = callbackState(owner);
    if (watch->state && !watch->state->alive)
        return false;
    // A window that started no worker through StartWorker is watched through a guard made here.
    if (!watch->state)
        watch->guard = owner;
    return true;
}

// The fault of work that nobody waits for goes to the error log.
void logUnwaitedFault(const std::exception_ptr &fault)
{
    try {
        std::rethrow_exception(fault);
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("W_10001"), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        WriteErrorLog(0, -1, 0, QStringLiteral("W_10001"), QStringLiteral("未知错误"));
    }
}

} // namespace

void StartWorker(QObject *owner, std::function<void()> body)
{
    std::shared_ptr<OwnerState> st;
    {
        QMutexLocker lock(&g_mutex);
        st = stateFor(owner, true);
        ++st->running;
        ++g_totalRunning;
        // The destruction watch is made once per window.
        watchDestruction(st);
    }

    workerPool()->start([st, body = std::move(body)]() {
        t_state = st;
        try {
            body();
        } catch (...) {
            // A body hands its own failures back (RunBusyTask); nothing may escape the thread.
        }
        t_state.reset();
        QMutexLocker lock(&g_mutex);
        --st->running;
        --g_totalRunning;
        if (st->running <= 0 && !st->alive) {
            auto it = g_owners.find(st->owner);
            if (it != g_owners.end() && it.value() == st)
                g_owners.erase(it);
        }
        g_done.wakeAll();
    });
}

bool Synchronize(QObject *owner, const std::function<void()> &f)
{
    CallbackWatch watch;
    if (!watchCallbacks(owner, &watch))
        return false;
    if (onUiThread()) {
        f();
        return true;
    }
    bool ran = false;
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&]() {
            if (watch.gone())
                return;   // the window is gone
            ran = true;
            try {
                f();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error)
        std::rethrow_exception(error);
    return ran;
}

void Post(QObject *owner, std::function<void()> f)
{
    CallbackWatch watch;
    if (!watchCallbacks(owner, &watch))
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [watch, f = std::move(f)]() {
            if (watch.gone())
                return;   // the window is gone
            try {
                f();
            } catch (...) {
                logUnwaitedFault(std::current_exception());
            }
        },
        Qt::QueuedConnection);
}

WorkAside::~WorkAside()
{
    try {
        wait();
    } catch (...) {
        // the owner's work has ended already, with a fault of its own
        logUnwaitedFault(std::current_exception());
    }
}

void WorkAside::run(std::function<void()> work)
{
    m_running.push_back(std::async(std::launch::async, std::move(work)));
}

void WorkAside::wait()
{
    std::exception_ptr first;
    for (std::future<void> &f : m_running) {
        try {
            f.get();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    m_running.clear();
    if (first)
        std::rethrow_exception(first);
}

QString RunGuarded(const std::function<QString()> &work, const QString &failureText)
{
    try {
        return work();
    } catch (const vdb::DbError &e) {
        // A fault of the data file is named by its reason, not by the engine's text.
        if (vdb::writeFaultOf(e) != vdb::WriteFault::None)
            return vdb::withWriteFault(failureText, e);
        return failureText + OperatorReason(e);
    } catch (const std::exception &e) {
        return failureText + OperatorReason(e);
    } catch (...) {
        return failureText;
    }
}

void DetachWorkers(QObject *owner)
{
    QMutexLocker lock(&g_mutex);
    auto it = g_owners.find(owner);
    if (it == g_owners.end())
        return;
    std::shared_ptr<OwnerState> st = it.value();
    st->alive = false;
    if (st->destroyedConn)
        QObject::disconnect(st->destroyedConn);
    // The running workers keep their own reference; the window's address is free again.
    g_owners.erase(it);
}

bool WorkerOwnerAlive(QObject *owner)
{
    std::shared_ptr<OwnerState> st = callbackState(owner);
    return st ? st->alive.load() : owner != nullptr;
}

namespace {
bool waitUntil(const std::function<bool()> &finished, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&g_mutex);
    while (!finished()) {
        if (deadline.hasExpired())
            return false;
        if (onUiThread()) {
            // A worker may be waiting in Synchronize for this thread: let its callback run.
            // processEvents alone skips the calls that were queued before the delivery this
            // wait is called from (a zero timer, a queued slot, a hand-back) began: the event
            // loop counts them as taken already. Those are sent here, or the worker waiting
            // for one of them never ends.
            lock.unlock();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            lock.relock();
            if (finished())
                break;
        }
        g_done.wait(&g_mutex, 10);
    }
    return true;
}
} // namespace

bool WaitForWorkers(QObject *owner, int timeoutMs)
{
    std::shared_ptr<OwnerState> st;
    {
        QMutexLocker lock(&g_mutex);
        st = stateFor(owner, false);
    }
    if (!st)
        return true;
    return waitUntil([st]() { return st->running <= 0; }, timeoutMs);
}

bool WaitForAllWorkers(int timeoutMs)
{
    return waitUntil([]() { return g_totalRunning <= 0; }, timeoutMs);
}

int RunningWorkers(QObject *owner)
{
    QMutexLocker lock(&g_mutex);
    std::shared_ptr<OwnerState> st = stateFor(owner, false);
    return st ? st->running : 0;
}

namespace {
// From a worker: the window went away while the shared wait window showed for it.
void hideSharedWaitOfGoneWindow()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    try {
        Synchronize(app, []() { HideSharedWait(); });
    } catch (...) {
    }
}
} // namespace

QString RunBusyTask(QObject *owner, const BusyCallback &busy, const QString &waitText, int mode,
                    const std::function<QString()> &work, const QString &failureText)
{
    bool busyShown = false;
    QString result;
    try {
        busyShown = Synchronize(owner, [&]() { busy(true, waitText, mode); });
        result = RunGuarded(work, failureText);
    } catch (const std::exception &e) {
        // The busy callback itself failed: the action failed with it.
        result = failureText + OperatorReason(e);
    } catch (...) {
        result = failureText;
    }
    bool doneRan = false;
    try {
        doneRan = Synchronize(owner, [&]() { busy(false, QString(), mode); });
    } catch (...) {
        doneRan = false;
    }
    if (busyShown && !doneRan)
        hideSharedWaitOfGoneWindow();   // or its done step failed
    return result;
}

void StartBusyWorker(QObject *owner, BusyWork job)
{
    auto shared = std::make_shared<BusyWork>(std::move(job));
    QString failed;
    try {
        if (!Synchronize(owner, [&]() { shared->busy(true, shared->waitText, shared->mode); }))
            return;   // the window is gone already
    } catch (const std::exception &e) {
        failed = shared->failureText + OperatorReason(e);
    } catch (...) {
        failed = shared->failureText;
    }
    auto finish = [shared](QString result) {
        // UI thread: the hand-over, then the busy state ends whatever happened before.
        if (result.isEmpty() && shared->handOver)
            result = RunGuarded([&]() {
                shared->handOver();
                return QString();
            }, shared->failureText);
        try {
            shared->busy(false, QString(), shared->mode);
        } catch (...) {
            HideSharedWait();
        }
        if (shared->done) {
            try {
                shared->done(result);
            } catch (...) {
            }
        }
    };
    if (!failed.isEmpty()) {
        Synchronize(owner, [&]() { finish(failed); });
        return;
    }
    StartWorker(owner, [owner, shared, finish]() {
        const QString result = RunGuarded(shared->work, shared->failureText);
        bool ran = false;
        try {
            ran = Synchronize(owner, [&]() { finish(result); });
        } catch (...) {
            ran = true;   // finish keeps its own exceptions; nothing else can throw here
        }
        if (!ran)
            hideSharedWaitOfGoneWindow();
    });
}
