// One side of the race test in a program of its own:
//   charge_race_helper <folder> <mode> <billId> <companyId> <amount> <startFile>
// Opens the data file of the folder, says "ready", waits for the start file to appear, then
// saves and audits one receipt or payment against the bill. Prints "ok <chargeId>" or the
// refusal, one line, UTF-8.
#include "ChargeRace.h"

#include "core/Clt_DM2.h"
#include "core/Globals.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QThread>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7)
        return 2;
    InitGlobals(args.at(1));
    RegisterConnectionDefs();
    sOperName = QStringLiteral("对手");
    {
        vdb::Connection warm(sConDefData);   // the key is derived before the start, not in the race
        warm.scalar(QStringLiteral("select count(*) from ac_charge"));
    }
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(args.at(6))) {
        if (deadline.hasExpired())
            return 3;
        QThread::usleep(200);
    }
    const race::Outcome o = race::saveAndAudit(args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toDouble());
    const QString line = o.msg.isEmpty() ? QStringLiteral("ok %1").arg(o.chargeId) : o.msg;
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    return 0;
}
