// The worker pattern: hand-back to the UI thread, the busy frame that always ends, exceptions
// as failures, windows that close while their worker runs, the adapters' lifetimes.
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/db/Database.h"
#include "core/Globals.h"

#include "ErrorLogText.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSemaphore>
#include <QThread>
#include <QTemporaryDir>
#include <QTimer>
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
    // the program folder, for the error log that a failure of the engine writes
    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        InitGlobals(m_folder.path());
    }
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
        // the engine's own words go to the error log, the operator reads the kind of fault
        QTest::newRow("database error") << 1 << QStringLiteral("保存失败！数据库操作失败（错误代码 1），详细信息已记入错误日志。");
        // a fault of the data file is named by its reason, never by the engine's English text
        QTest::newRow("lock held past the wait") << 3
                                                 << QStringLiteral("保存失败！\r\n原因：数据文件正被其他程序占用，请稍后再试。");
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
                        throw vdb::DbError(QStringLiteral("no such table: t"), 1);
                    if (kind == 3)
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
        if (kind == 1)
            QVERIFY2(errorLogText().contains(QStringLiteral("no such table: t")), qPrintable(errorLogText()));
        // The busy state ended: on, then off, the window enabled again, the wait window hidden.
        QCOMPARE(w.calls, QStringList({QStringLiteral("on:正在保存数据，请稍候......:0"), QStringLiteral("off::0")}));
        QVERIFY(w.isEnabled());
        QVERIFY(Frm_WaitLoading1);
        QVERIFY(!Frm_WaitLoading1->isVisible());
    }

    void waitFromAQueuedCallRunsWhatWasQueuedBefore()
    {
        // A wait made from inside a queued call (a zero timer, a queued slot) still runs the
        // calls queued to the UI thread before it began, here the one the worker waits for.
        QWidget w;
        QSemaphore gate;
        std::atomic<bool> handedBack{false};
        StartWorker(&w, [&]() {
            gate.acquire();
            Synchronize(&w, [&]() { handedBack = true; });
        });
        bool waited = false;
        bool finished = false;
        QTimer::singleShot(0, &w, [&]() {
            finished = WaitForWorkers(&w, 5000);
            waited = true;
        });
        QTimer::singleShot(0, &w, [&]() { gate.release(); });
        QTRY_VERIFY_WITH_TIMEOUT(waited, 20000);
        QVERIFY(finished);
        QVERIFY(handedBack);
        QCOMPARE(RunningWorkers(&w), 0);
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

    // What a worker posts, or has read aside and posted, reaches the UI thread before what it
    // hands over later and waits for; a detached window gets none of it; a failure aside
    // reaches the worker at its wait, and a failure of a posted call goes to the error log.
    void postedCallsKeepTheirOrder()
    {
        QWidget w;
        QStringList seen;   // the UI thread's only
        StartWorker(&w, [&]() {
            WorkAside aside;
            Post(&w, [&]() { seen << QStringLiteral("first"); });
            for (int i = 0; i < 4; ++i)
                aside.run([&w, &seen, i]() {
                    QThread::msleep(20 * (4 - i));   // the first ends last
                    Post(&w, [&seen, i]() { seen << QStringLiteral("aside %1").arg(i); });
                });
            aside.wait();
            Synchronize(&w, [&]() { seen << QStringLiteral("last"); });
        });
        QVERIFY(WaitForWorkers(&w));
        QCOMPARE(seen.first(), QStringLiteral("first"));
        QCOMPARE(seen.last(), QStringLiteral("last"));
        QCOMPARE(seen.size(), 6);

        QSemaphore go;
        bool called = false;
        StartWorker(&w, [&]() {
            go.acquire();
            Post(&w, [&]() { called = true; });
        });
        DetachWorkers(&w);
        go.release();
        QVERIFY(WaitForAllWorkers(10000));
        QCoreApplication::processEvents();
        QVERIFY(!called);

        WorkAside aside;
        aside.run([]() { throw std::runtime_error("aside"); });
        aside.run([]() {});
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, aside.wait());

        QWidget other;
        Post(&other, []() { throw std::runtime_error("posted call failed"); });
        QCoreApplication::processEvents();
        QVERIFY(errorLogText().contains(QStringLiteral("posted call failed")));
        QFile::remove(ErrorLogPath());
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

    void workersOfAClosedWindowAndOfTheNextShareThreads()
    {
        // A thread that served a closed window's worker goes on serving other windows: the
        // closed one is never called back, the others always are.
        auto *closed = new QWidget;
        QPointer<QWidget> guard(closed);
        QSemaphore started, mayFinish;
        std::atomic<int> closedCalls{0};
        StartWorker(closed, [closed, &started, &mayFinish, &closedCalls]() {
            started.release();
            mayFinish.acquire();
            if (Synchronize(closed, [&]() { ++closedCalls; }))
                ++closedCalls;
        });
        started.acquire();
        DetachWorkers(closed);
        delete closed;
        mayFinish.release();
        QVERIFY(WaitForAllWorkers(10000));
        QVERIFY(guard.isNull());

        QWidget next;
        std::atomic<int> nextCalls{0};
        std::atomic<int> aliveSeen{0};
        for (int i = 0; i < 20; ++i) {
            StartWorker(&next, [&]() {
                if (WorkerOwnerAlive(&next))
                    ++aliveSeen;
                Synchronize(&next, [&]() { ++nextCalls; });
            });
            QVERIFY(WaitForWorkers(&next));
        }
        QCOMPARE(closedCalls.load(), 0);
        QCOMPARE(nextCalls.load(), 20);
        QCOMPARE(aliveSeen.load(), 20);
        QCOMPARE(RunningWorkers(&next), 0);
    }

    void deferredBusyHoldsInputAndShowsOnlyWhenItLasts_data()
    {
        QTest::addColumn<int>("lastsMs");
        QTest::addColumn<bool>("shown");
        QTest::newRow("over in a moment") << 0 << false;
        QTest::newRow("lasting") << kBusyShowDelayMs + 200 << true;
    }
    void deferredBusyHoldsInputAndShowsOnlyWhenItLasts()
    {
        QFETCH(int, lastsMs);
        QFETCH(bool, shown);
        EnsureWaitWindow();
        QWidget w;
        auto *button = new QPushButton(QStringLiteral("下一页"), &w);
        w.show();
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&]() { ++clicks; });

        SetBusyDeferred(&w, true, QStringLiteral("正在加载数据，请稍候......"));
        QVERIFY(BusyDeferredHolds(&w));
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicks, 0);
        // A dialog the window opens meanwhile takes input.
        QDialog dialog(&w);
        auto *ok = new QPushButton(QStringLiteral("确定"), &dialog);
        int okClicks = 0;
        connect(ok, &QPushButton::clicked, [&]() { ++okClicks; });
        dialog.show();
        QTest::mouseClick(ok, Qt::LeftButton);
        QCOMPARE(okClicks, 1);
        dialog.hide();

        if (lastsMs > 0)
            QTest::qWait(lastsMs);
        QCOMPARE(Frm_WaitLoading1->isVisible(), shown);
        QCOMPARE(w.isEnabled(), !shown);
        SetBusyDeferred(&w, false, QString());
        QVERIFY(!BusyDeferredHolds(&w));
        QVERIFY(!Frm_WaitLoading1->isVisible());
        QVERIFY(w.isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 1);
        // The ended busy state never shows late.
        QTest::qWait(kBusyShowDelayMs + 100);
        QVERIFY(!Frm_WaitLoading1->isVisible());
    }

    void busyWorkerHandsOverOnceAndAlwaysEnds_data()
    {
        QTest::addColumn<int>("failure");   // 0 none, 1 in the work, 2 in the hand-over
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("calls");
        QTest::newRow("success") << 0 << QString() << "on,handOver,off,done";
        QTest::newRow("work fails") << 1 << "加载失败！数据库操作失败（错误代码 1），详细信息已记入错误日志。" << "on,off,done";
        QTest::newRow("hand-over fails") << 2 << "加载失败！bad row" << "on,handOver,off,done";
    }
    void busyWorkerHandsOverOnceAndAlwaysEnds()
    {
        QFETCH(int, failure);
        QFETCH(QString, result);
        QFETCH(QString, calls);
        QWidget w;
        QStringList seen;
        QString got = QStringLiteral("-");
        BusyWork job;
        job.busy = [&](bool b, const QString &, int) { seen << (b ? QStringLiteral("on") : QStringLiteral("off")); };
        job.work = [failure]() -> QString {
            if (failure == 1)
                throw vdb::DbError(QStringLiteral("no such table"), 1);
            return QString();
        };
        job.handOver = [&, failure]() {
            seen << QStringLiteral("handOver");
            if (failure == 2)
                throw std::runtime_error("bad row");
        };
        job.done = [&](const QString &r) {
            seen << QStringLiteral("done");
            got = r;
        };
        job.failureText = QStringLiteral("加载失败！");
        StartBusyWorker(&w, std::move(job));
        // Busy before the worker could have handed anything back.
        QCOMPARE(seen, QStringList{QStringLiteral("on")});
        QVERIFY(WaitForWorkers(&w));
        QCOMPARE(seen.join(QLatin1Char(',')), calls);
        QCOMPARE(got, result);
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
