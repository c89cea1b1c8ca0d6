#include "ClockSync.h"
#include "Globals.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>

namespace {

// Seconds from 1900-01-01 (the NTP era) to 1970-01-01.
constexpr quint64 kNtpUnixOffset = 2208988800ULL;

quint64 toNtp(qint64 unixMs)
{
    const quint64 secs = quint64(unixMs / 1000) + kNtpUnixOffset;
    const quint64 frac = (quint64(unixMs % 1000) << 32) / 1000;
    return (secs << 32) | frac;
}

qint64 fromNtp(quint64 ntp)
{
    const qint64 secs = qint64(ntp >> 32) - qint64(kNtpUnixOffset);
    const qint64 ms = qint64(((ntp & 0xFFFFFFFFULL) * 1000) >> 32);
    return secs * 1000 + ms;
}

quint64 readStamp(const QByteArray &b, int at)
{
    return qFromBigEndian<quint64>(reinterpret_cast<const uchar *>(b.constData()) + at);
}

} // namespace

QString TimeServerHost()
{
    const QString h = ProgramIniValue(QStringLiteral("timeserver")).trimmed();
    return h.isEmpty() ? QStringLiteral("ntp.aliyun.com") : h;
}

SntpReply QuerySntp(const QString &host, quint16 port, int timeoutMs)
{
    SntpReply r;
    QElapsedTimer clock;
    clock.start();

    QHostAddress server(host);
    if (server.isNull()) {
        const QHostInfo info = QHostInfo::fromName(host);
        for (const QHostAddress &a : info.addresses()) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                server = a;
                break;
            }
        }
        if (server.isNull() && !info.addresses().isEmpty())
            server = info.addresses().first();
        if (server.isNull()) {
            r.error = QStringLiteral("找不到时间服务器：%1").arg(host);
            return r;
        }
    }

    QUdpSocket sock;
    const QHostAddress any = server.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(QHostAddress::AnyIPv6)
                                                                                 : QHostAddress(QHostAddress::AnyIPv4);
    if (!sock.bind(any, 0)) {
        r.error = sock.errorString();
        return r;
    }

    QByteArray req(48, '\0');
    req[0] = char(0x23);   // leap indicator 0, version 4, mode 3 (client)
    const qint64 t1 = QDateTime::currentMSecsSinceEpoch();
    const quint64 t1Ntp = toNtp(t1);
    qToBigEndian<quint64>(t1Ntp, reinterpret_cast<uchar *>(req.data()) + 40);
    if (sock.writeDatagram(req, server, port) != req.size()) {
        r.error = sock.errorString();
        return r;
    }

    while (true) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0 || !sock.waitForReadyRead(int(left))) {
            if (!sock.hasPendingDatagrams()) {
                r.error = QStringLiteral("时间服务器没有应答");
                return r;
            }
        }
        while (sock.hasPendingDatagrams()) {
            const QNetworkDatagram dg = sock.receiveDatagram();
            const qint64 t4 = QDateTime::currentMSecsSinceEpoch();
            const QByteArray b = dg.data();
            if (dg.senderPort() != port || !(dg.senderAddress().isEqual(server, QHostAddress::TolerantConversion)))
                continue;   // not from the server asked
            if (b.size() < 48)
                continue;
            const int mode = uchar(b[0]) & 0x07;
            const int version = (uchar(b[0]) >> 3) & 0x07;
            const int leap = (uchar(b[0]) >> 6) & 0x03;
            if ((mode != 4 && mode != 5) || version < 1 || version > 4)
                continue;
            if (readStamp(b, 24) != t1Ntp)
                continue;   // not the answer to this request
            const int stratum = uchar(b[1]);
            if (stratum == 0 || stratum > 15 || leap == 3) {
                r.error = QStringLiteral("时间服务器未同步");
                return r;
            }
            const quint64 t2Ntp = readStamp(b, 32);
            const quint64 t3Ntp = readStamp(b, 40);
            if (t3Ntp == 0 || t2Ntp == 0) {
                r.error = QStringLiteral("时间服务器的应答无效");
                return r;
            }
            const qint64 t2 = fromNtp(t2Ntp);
            const qint64 t3 = fromNtp(t3Ntp);
            r.offsetMs = ((t2 - t1) + (t3 - t4)) / 2;
            r.serverTimeMs = QDateTime::currentMSecsSinceEpoch() + r.offsetMs;
            r.stratum = stratum;
            r.ok = true;
            return r;
        }
    }
}

ClockSyncResult SyncClock(const QString &host, quint16 port, int timeoutMs, const ClockSetter &setter)
{
    ClockSyncResult res;
    res.answer = QStringLiteral("刷新失败！");
    try {
        const SntpReply reply = QuerySntp(host, port, timeoutMs);
        if (!reply.ok) {
            res.reason = reply.error;
            return res;
        }
        if (!setter) {
            res.reason = QStringLiteral("无法设置系统时间");
            return res;
        }
        QString error;
        // the time again at the moment of setting, the offset kept
        if (!setter(QDateTime::currentMSecsSinceEpoch() + reply.offsetMs, &error)) {
            res.reason = error.isEmpty() ? QStringLiteral("无法设置系统时间") : error;
            return res;
        }
        res.answer = QStringLiteral("刷新成功！");
    } catch (...) {
        res.reason = QStringLiteral("时间同步出现异常");
    }
    return res;
}
