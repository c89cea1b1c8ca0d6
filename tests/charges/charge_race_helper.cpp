// One side of the race test in a program of its own:
//   charge_race_helper <folder> <mode> <billId> <companyId> <amount> <startFile>
// Opens the data file of the folder, says "ready", waits for the start file to appear, then
// saves and audits one receipt or payment against the bill. Prints "ok <chargeId>" or the
// refusal, one line, UTF-8.
#include "ChargeRace.h"

#include "tests/support/RaceStart.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7)
        return 2;
    if (const int noStart = racestart::readyThenAwaitStart(args.at(1), QStringLiteral("ac_charge"), args.at(6)))
        return noStart;
    const race::Outcome o = race::saveAndAudit(args.at(2).toInt(), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toDouble());
    const QString line = o.msg.isEmpty() ? QStringLiteral("ok %1").arg(o.chargeId) : o.msg;
    racestart::answer(line);
    return 0;
}
