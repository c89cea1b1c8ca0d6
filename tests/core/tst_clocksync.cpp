// Clock synchronisation against a small SNTP server on 127.0.0.1 run by the test; the clock
// itself is never touched (the setter is the test's).
#include "LocalServers.h"

#include "core/ClockSync.h"

#include <QDateTime>
#include <QtTest>

class TestClockSync : public QObject {
    Q_OBJECT
private slots:
    void answerParsedAndClockSet()
    {
        const qint64 hour = 3600 * 1000;
        SntpTestServer server(QStringLiteral("good"), hour);
        QVERIFY(server.port() > 0);
        const SntpReply r = QuerySntp(QStringLiteral("127.0.0.1"), server.port(), 2000);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(qAbs(r.offsetMs - hour) < 2000);
        QCOMPARE(r.stratum, 2);

        qint64 setTo = 0;
        const ClockSyncResult res = SyncClock(QStringLiteral("127.0.0.1"), server.port(), 2000,
                                              [&](qint64 ms, QString *) { setTo = ms; return true; });
        QCOMPARE(res.answer, QStringLiteral("刷新成功！"));
        QCOMPARE(res.reason, QString());
        QVERIFY(qAbs(setTo - (QDateTime::currentMSecsSinceEpoch() + hour)) < 2000);
    }

    void unusableAnswersFail_data()
    {
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no answer: the receive timeout runs out") << "silent" << QStringLiteral("时间服务器没有应答");
        QTest::newRow("not the answer to this request") << "stranger" << QStringLiteral("时间服务器没有应答");
        QTest::newRow("truncated answer") << "short" << QStringLiteral("时间服务器没有应答");
        QTest::newRow("kiss of death") << "kiss" << QStringLiteral("时间服务器未同步");
    }
    void unusableAnswersFail()
    {
        QFETCH(QString, behaviour);
        QFETCH(QString, reason);
        SntpTestServer server(behaviour);
        bool setterCalled = false;
        // the ten-second receive timeout of the program, shortened here
        const ClockSyncResult res = SyncClock(QStringLiteral("127.0.0.1"), server.port(), 400,
                                              [&](qint64, QString *) { setterCalled = true; return true; });
        QCOMPARE(res.answer, QStringLiteral("刷新失败！"));
        QCOMPARE(res.reason, reason);
        QVERIFY(!setterCalled);
        QVERIFY(server.requests() >= 1);
    }

    // Where the program may not set the clock the command says so instead of success.
    void clockThatMayNotBeSetFails()
    {
        SntpTestServer server(QStringLiteral("good"));
        const ClockSyncResult res = SyncClock(QStringLiteral("127.0.0.1"), server.port(), 2000, [](qint64, QString *e) {
            *e = QStringLiteral("当前用户没有修改系统时间的权限");
            return false;
        });
        QCOMPARE(res.answer, QStringLiteral("刷新失败！"));
        QCOMPARE(res.reason, QStringLiteral("当前用户没有修改系统时间的权限"));
    }

    void unknownHostFails()
    {
        const ClockSyncResult res = SyncClock(QStringLiteral("no-such-host.invalid"), 123, 400,
                                              [](qint64, QString *) { return true; });
        QCOMPARE(res.answer, QStringLiteral("刷新失败！"));
        QVERIFY(!res.reason.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestClockSync)
#include "tst_clocksync.moc"
