#pragma once
// Clock synchronisation: an SNTP request to a time server (UDP port 123) and the setting of
// the local clock from its answer. Blocking; the main window runs it on a worker thread.

#include <QDateTime>
#include <QString>
#include <functional>

// The time server: "timeserver" in VEL63Clt.ini in the program folder, else ntp.aliyun.com.
QString TimeServerHost();

struct SntpReply {
    bool ok = false;
    qint64 offsetMs = 0;          // server time minus local time
    qint64 serverTimeMs = 0;      // the corrected local time at the answer (UTC ms since 1970)
    int stratum = 0;
    QString error;                // why there is no usable answer
};

// Asks the server for the time. The answer counts only when it comes from that server, is a
// server reply to this very request (its originate time echoes the request) and carries a
// time (stratum 1-15). No answer within timeoutMs gives ok false.
SntpReply QuerySntp(const QString &host, quint16 port, int timeoutMs);

// Sets the clock; false with the reason when it was not set.
using ClockSetter = std::function<bool(qint64 msecsSinceEpochUtc, QString *error)>;

struct ClockSyncResult {
    QString answer;   // "刷新成功！" or "刷新失败！"
    QString reason;   // why it failed (empty on success)
};

// Queries the server and sets the clock with setter. Success only when the clock was set.
ClockSyncResult SyncClock(const QString &host, quint16 port, int timeoutMs, const ClockSetter &setter);
