#pragma once
// Today's error log of the program folder as text, for tests that check what was logged.

#include "core/ErrorLog.h"

#include <QFile>
#include <QString>

// The whole of today's error log: its entries are UTF-16LE, each led by a byte-order mark,
// which is left out. Empty when there is no log.
inline QString errorLogText()
{
    QFile f(ErrorLogPath());
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray b = f.readAll();
    QString s;
    for (int i = 0; i + 1 < b.size(); i += 2)
        s += QChar(ushort(uchar(b[i]) | (uchar(b[i + 1]) << 8)));
    s.remove(QChar(0xFEFF));
    return s;
}

// Fails the running test when today's error log holds any entry; the entries are the message.
#define VERIFY_ERROR_LOG_EMPTY() \
    QVERIFY2(errorLogText().isEmpty(), qPrintable(QStringLiteral("error log: ") + errorLogText()))

// Fails the running test when today's error log holds an entry other than the database engine's
// own words about a refused file (logged under code, they never reach the operator).
#define VERIFY_ERROR_LOG_ONLY_ENGINE_WORDS(code)                                                           \
    do {                                                                                                   \
        const QString log_ = errorLogText();                                                               \
        QVERIFY2(log_.count(QStringLiteral("code：")) == log_.count(QStringLiteral("code：") + QStringLiteral(code)), \
                 qPrintable(QStringLiteral("error log: ") + log_));                                        \
    } while (false)
