#include "Worker.h"

#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>
#include <exception>

namespace {
QMutex g_mutex;
QWaitCondition g_done;
QHash<QObject *, int> g_running;
} // namespace

void StartWorker(QObject *owner, std::function<void()> body)
{
    {
        QMutexLocker lock(&g_mutex);
        ++g_running[owner];
    }
    QThread *t = QThread::create([owner, body = std::move(body)]() {
        try {
            body();
        } catch (...) {
            // The body hands its own failure texts back; nothing may escape the thread.
        }
        QMutexLocker lock(&g_mutex);
        if (--g_running[owner] <= 0)
            g_running.remove(owner);
        g_done.wakeAll();
    });
    QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start();
}

bool Synchronize(QObject *owner, const std::function<void()> &f)
{
    QPointer<QObject> guard(owner);
    if (!owner)
        return false;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        if (!guard)
            return false;
        f();
        return true;
    }
    bool ran = false;
    QMetaObject::invokeMethod(
        app,
        [&]() {
            if (!guard)
                return;   // the window is gone
            ran = true;
            f();
        },
        Qt::BlockingQueuedConnection);
    return ran;
}

QString RunGuarded(const std::function<QString()> &work, const QString &failureText)
{
    try {
        return work();
    } catch (const vdb::DbError &e) {
        return failureText + e.message();
    } catch (const std::exception &e) {
        return failureText + QString::fromUtf8(e.what());
    } catch (...) {
        return failureText;
    }
}

void WaitForWorkers(QObject *owner, int timeoutMs)
{
    QMutexLocker lock(&g_mutex);
    QDeadlineTimer deadline(timeoutMs);
    while (g_running.value(owner) > 0) {
        // A worker may be waiting in Synchronize for this (UI) thread: let it run.
        lock.unlock();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        lock.relock();
        if (g_running.value(owner) <= 0 || deadline.hasExpired())
            break;
        g_done.wait(&g_mutex, 20);
    }
}

int RunningWorkers(QObject *owner)
{
    QMutexLocker lock(&g_mutex);
    return g_running.value(owner);
}
