// Clock synchronisation against a small SNTP server on 127.0.0.1 run by the test; the clock
// itself is never touched (the setter is the test's).
#include "core/ClockSync.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <thread>

namespace {

constexpr quint64 kNtpUnixOffset = 2208988800ULL;

quint64 ntpStamp(qint64 unixMs)
{
    return ((quint64(unixMs / 1000) + kNtpUnixOffset) << 32) | ((quint64(unixMs % 1000) << 32) / 1000);
}

// Answers one request the way `behaviour` says, from its own thread.
class SntpServer {
public:
    explicit SntpServer(const QString &behaviour, qint64 offsetMs = 0) : m_behaviour(behaviour), m_offset(offsetMs)
    {
        std::atomic<int> port{-1};
        m_thread = std::thread([this, &port] {
            QUdpSocket sock;
            if (!sock.bind(QHostAddress::LocalHost, 0)) {
                port = 0;
                return;
            }
            port = sock.localPort();
            while (!m_stop) {
                if (!sock.waitForReadyRead(50))
                    continue;
                while (sock.hasPendingDatagrams()) {
                    const QNetworkDatagram dg = sock.receiveDatagram();
                    const QByteArray req = dg.data();
                    ++m_requests;
                    if (m_behaviour == QLatin1String("silent") || req.size() < 48)
                        continue;
                    QByteArray a(48, '\0');
                    const int stratum = m_behaviour == QLatin1String("kiss") ? 0 : 2;
                    a[0] = char((0 << 6) | (4 << 3) | 4);   // no leap warning, version 4, server
                    a[1] = char(stratum);
                    // originate := the request's transmit time
                    QByteArray originate = req.mid(40, 8);
                    if (m_behaviour == QLatin1String("stranger"))
                        originate = QByteArray(8, '\x11');
                    a.replace(24, 8, originate);
                    const qint64 now = QDateTime::currentMSecsSinceEpoch() + m_offset;
                    qToBigEndian<quint64>(ntpStamp(now), reinterpret_cast<uchar *>(a.data()) + 32);
                    qToBigEndian<quint64>(ntpStamp(now), reinterpret_cast<uchar *>(a.data()) + 40);
                    if (m_behaviour == QLatin1String("short"))
                        a.truncate(40);
                    sock.writeDatagram(a, dg.senderAddress(), dg.senderPort());
                }
            }
        });
        while (port < 0)
            std::this_thread::yield();
        m_port = quint16(port);
    }
    ~SntpServer()
    {
        m_stop = true;
        m_thread.join();
    }
    quint16 port() const { return m_port; }
    int requests() const { return m_requests; }

private:
    QString m_behaviour;
    qint64 m_offset;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    quint16 m_port = 0;
};

} // namespace

class TestClockSync : public QObject {
    Q_OBJECT
private slots:
    void answerParsedAndClockSet()
    {
        const qint64 hour = 3600 * 1000;
        SntpServer server(QStringLiteral("good"), hour);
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
        SntpServer server(behaviour);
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
        SntpServer server(QStringLiteral("good"));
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
