#pragma once
// The start of a race between programs: each helper program opens the data file, says "ready"
// on its output and waits for a start file; the test starts the helpers, waits until each is
// ready, then makes the start file so that they all go at once.

#include "core/Clt_DM2.h"
#include "core/Globals.h"
#include "platform/db/Database.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>
#include <cstdio>
#include <memory>
#include <vector>

namespace racestart {

// The helper's side: opens the data file of the program folder as the operator 对手 (the key is
// derived before the start, not in the race, by a first read of `warmTable`), says "ready" and
// waits for the start file. 0 when started; 3 when no start came within 30 seconds.
inline int readyThenAwaitStart(const QString &folder, const QString &warmTable, const QString &startFile)
{
    InitGlobals(folder);
    RegisterConnectionDefs();
    sOperName = QStringLiteral("对手");
    {
        vdb::Connection warm(sConDefData);
        warm.scalar(QStringLiteral("select count(*) from ") + warmTable);
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(startFile)) {
        if (deadline.hasExpired())
            return 3;
        QThread::usleep(200);
    }
    return 0;
}

// The helper's one line of answer, UTF-8.
inline void answer(const QString &line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
}

// The test's side: waits for a started helper's "ready"; empty when it said so, else why not.
inline QString awaitReady(QProcess &helper)
{
    while (!helper.canReadLine())
        if (!helper.waitForReadyRead(30000))
            return QStringLiteral("helper not ready: ") + QString::fromUtf8(helper.readAllStandardError());
    if (helper.readLine().trimmed() != "ready")
        return QStringLiteral("helper not ready");
    return QString();
}

// The test's side: the start file; false when it could not be made.
inline bool giveStart(const QString &startFile)
{
    QFile go(startFile);
    return go.open(QIODevice::WriteOnly);
}

// The test's side of a whole race: starts `program` once for each argument list, waits until
// every helper is ready, makes the start file and gives each helper's answer (its output,
// trimmed) in order; a single line saying what went wrong when a helper did not start, was not
// ready or failed.
inline QStringList runRace(const QString &program, const QList<QStringList> &arguments, const QString &startFile)
{
    std::vector<std::unique_ptr<QProcess>> helpers;
    for (const QStringList &args : arguments) {
        helpers.push_back(std::make_unique<QProcess>());
        helpers.back()->start(program, args);
        if (!helpers.back()->waitForStarted(20000))
            return {QStringLiteral("helper did not start")};
    }
    for (auto &helper : helpers) {
        const QString notReady = awaitReady(*helper);
        if (!notReady.isEmpty())
            return {notReady};
    }
    if (!giveStart(startFile))
        return {QStringLiteral("no start file")};
    QStringList replies;
    for (auto &helper : helpers) {
        if (!helper->waitForFinished(60000) || helper->exitCode() != 0)
            return {QStringLiteral("helper failed: ") + QString::fromUtf8(helper->readAllStandardError())};
        replies << QString::fromUtf8(helper->readAllStandardOutput()).trimmed();
    }
    return replies;
}

} // namespace racestart
