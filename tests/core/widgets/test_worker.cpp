// The worker pattern: hand-back to the UI thread, the busy frame that always ends, exceptions
// as failures, windows that close while their worker runs, the adapters' lifetimes.
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/db/Database.h"

#include <QLabel>
#include <QPointer>
#include <QSemaphore>
#include <QThread>
#include <QWidget>
#include <QtTest>
#include <atomic>
#include <stdexcept>

namespace {

// A window that records its busy callbacks the way a list window makes them.
class BusyWindow : public QWidget {
public:
    QStringList calls;
    QString result;
    bool closedAsSuccess = false;
    void setBusy(bool busy, const QString &text, int mode)
    {
        calls << QStringLiteral("%1:%2:%3").arg(busy ? QStringLiteral("on") : QStringLiteral("off"), text).arg(mode);
        SetBusyShared(this, busy, text);
    }
    BusyCallback busyCallback()
    {
        return [this](bool b, const QString &t, int m) { setBusy(b, t, m); };
    }
};

} // namespace

class TestWorker : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        QVERIFY(WaitForAllWorkers(10000));
    }

    void synchronizeRunsOnTheUiThread()
    {
        QWidget w;
        Qt::HANDLE uiThread = QThread::currentThreadId();
        std::atomic<bool> sameThread{false};
        std::atomic<bool> onWorker{false};
        StartWorker(&w, [&]() {
            onWorker = QThread::currentThreadId() != uiThread;
            Synchronize(&w, [&]() { sameThread = QThread::currentThreadId() == uiThread; });
        });
        QVERIFY(WaitForWorkers(&w));
        QVERIFY(onWorker);
        QVERIFY(sameThread);

        // On the UI thread itself the callback runs at once.
        bool ran = false;
        QVERIFY(Synchronize(&w, [&]() { ran = true; }));
        QVERIFY(ran);
    }

    void exceptionInTheWorkIsAFailure_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("std exception") << 0 << QStringLiteral("保存失败！disk full");
        QTest::newRow("database error") << 1 << QStringLiteral("保存失败！database is locked");
        QTest::newRow("anything else") << 2 << QStringLiteral("保存失败！");
    }
    void exceptionInTheWorkIsAFailure()
    {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        BusyWindow w;
        bool succeeded = false;
        StartWorker(&w, [&w, kind, &succeeded]() {
            const QString r = RunBusyTask(
                &w, w.busyCallback(), QStringLiteral("正在保存数据，请稍候......"), 0,
                [kind]() -> QString {
                    if (kind == 0)
                        throw std::runtime_error("disk full");
                    if (kind == 1)
                        throw vdb::DbError(QStringLiteral("database is locked"), 5);
                    throw 42;
                },
                QStringLiteral("保存失败！"));
            // The window acts on the result: success would close it.
            Synchronize(&w, [&]() {
                w.result = r;
                if (r.isEmpty())
                    succeeded = true;
            });
        });
        QVERIFY(WaitForWorkers(&w));
        QCOMPARE(w.result, expected);
        QVERIFY(!succeeded);
        // The busy state ended: on, then off, the window enabled again, the wait window hidden.
        QCOMPARE(w.calls, QStringList({QStringLiteral("on:正在保存数据，请稍候......:0"), QStringLiteral("off::0")}));
        QVERIFY(w.isEnabled());
        QVERIFY(Frm_WaitLoading1);
        QVERIFY(!Frm_WaitLoading1->isVisible());
    }

    void exceptionInACallbackReachesTheWorker()
    {
        QWidget w;
        QString caught;
        StartWorker(&w, [&]() {
            try {
                Synchronize(&w, []() { throw std::runtime_error("callback failed"); });
            } catch (const std::exception &e) {
                caught = QString::fromUtf8(e.what());
            }
        });
        QVERIFY(WaitForWorkers(&w));
        QCOMPARE(caught, QStringLiteral("callback failed"));
    }

    void windowClosedDuringAWorkerIsNeverCalledBack()
    {
        auto *w = new BusyWindow;
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->show();
        QPointer<BusyWindow> guard(w);
        QSemaphore workStarted, mayFinish;
        std::atomic<int> callbacksAfterClose{0};
        std::atomic<bool> finishedWork{false};
        std::atomic<bool> doneStepRan{true};
        StartWorker(w, [w, &workStarted, &mayFinish, &callbacksAfterClose, &finishedWork, &doneStepRan]() {
            RunBusyTask(w, w->busyCallback(), QStringLiteral("正在加载数据，请稍候......"), 0, [&]() {
                workStarted.release();
                mayFinish.acquire();
                // Hand-backs after the close are skipped.
                if (Synchronize(w, [&]() { ++callbacksAfterClose; }))
                    ++callbacksAfterClose;
                finishedWork = true;
                return QString();
            });
            doneStepRan = Synchronize(w, [w]() { w->setWindowTitle(QStringLiteral("x")); });
        });
        // The UI thread keeps its loop running: the worker's busy step needs it.
        QTRY_VERIFY(workStarted.available() > 0);
        QTRY_VERIFY(Frm_WaitLoading1 && Frm_WaitLoading1->isVisible());
        // The window closes (and is freed) while its worker runs.
        w->close();
        QTRY_VERIFY(guard.isNull());
        mayFinish.release();
        QTRY_VERIFY(finishedWork);
        QVERIFY(WaitForAllWorkers(10000));
        QCOMPARE(callbacksAfterClose.load(), 0);
        QVERIFY(!doneStepRan);
        // The wait window that showed for the window went away with it.
        QTRY_VERIFY(!Frm_WaitLoading1->isVisible());
    }

    void detachedWindowIsNotCalledBackButWorkersFinish()
    {
        QWidget w;
        QSemaphore go;
        std::atomic<bool> called{false};
        std::atomic<bool> aliveSeen{true};
        StartWorker(&w, [&]() {
            go.acquire();
            aliveSeen = WorkerOwnerAlive(&w);
            Synchronize(&w, [&]() { called = true; });
        });
        QCOMPARE(RunningWorkers(&w), 1);
        DetachWorkers(&w);
        go.release();
        QVERIFY(WaitForAllWorkers(10000));
        QVERIFY(!called);
        QVERIFY(!aliveSeen);
        QCOMPARE(RunningWorkers(&w), 0);
        // A worker started afterwards for the same window is called back again.
        StartWorker(&w, [&]() { Synchronize(&w, [&]() { called = true; }); });
        QVERIFY(WaitForWorkers(&w));
        QVERIFY(called);
    }

    void twoWindowsShareTheWaitWindowFirstDoneHidesIt()
    {
        BusyWindow a, b;
        a.setBusy(true, QStringLiteral("正在加载数据，请稍候......"), 0);
        b.setBusy(true, QStringLiteral("正在保存数据，请稍候......"), 0);
        QCOMPARE(Frm_WaitLoading1->LB_Content->text(), QStringLiteral("正在保存数据，请稍候......"));
        a.setBusy(false, QString(), 0);
        QVERIFY(!Frm_WaitLoading1->isVisible());
        QVERIFY(a.isEnabled());
        QVERIFY(!b.isEnabled());
        b.setBusy(false, QString(), 0);
        QVERIFY(b.isEnabled());
    }

    void adaptersLiveAsLongAsTheirReferences()
    {
        QWidget w;
        std::weak_ptr<TMySyncProcedure1<QString>> syncWeak;
        std::weak_ptr<TMyAnonymousProcedure> threadWeak;
        QSemaphore threadMayEnd;
        std::atomic<bool> syncGoneAfterCall{false};
        QString shown;
        {
            auto proc = MakeAnonymousProc([&]() {
                QString text = QStringLiteral("保存失败！");
                auto sync = MakeSyncProc(std::function<void(QString)>([&shown](QString t) { shown = t; }), text);
                syncWeak = sync;
                text = QStringLiteral("changed afterwards");   // the adapter keeps its own copy
                Synchronize(&w, sync);
                sync.reset();
                syncGoneAfterCall = syncWeak.expired();
                threadMayEnd.acquire();
            });
            threadWeak = proc;
            StartWorker(&w, proc);
        }
        // The thread holds its adapter until it ends, not until StartWorker returns.
        QTRY_COMPARE(shown, QStringLiteral("保存失败！"));
        QVERIFY(!threadWeak.expired());
        threadMayEnd.release();
        QVERIFY(WaitForWorkers(&w));
        QTRY_VERIFY(threadWeak.expired());
        QVERIFY(syncGoneAfterCall);
    }

    void runGuardedPassesResults()
    {
        QCOMPARE(RunGuarded([]() { return QString(); }), QString());
        QCOMPARE(RunGuarded([]() { return QStringLiteral("删除失败！"); }), QStringLiteral("删除失败！"));
        QCOMPARE(RunGuarded([]() -> QString { throw std::runtime_error("x"); }), QStringLiteral("操作失败！x"));
    }
};

QTEST_MAIN(TestWorker)
#include "test_worker.moc"
