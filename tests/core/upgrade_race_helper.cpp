// One of two programs started together on a data file of an earlier schema version:
//   upgrade_race_helper <folder> <startFile>
// Opens the data file of the folder, says "ready", waits for the start file, then runs the
// start-up schema upgrade. Prints "ok".
#include "tests/support/RaceStart.h"

#include "core/DataAccess.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    if (const int noStart = racestart::readyThenAwaitStart(args.at(1), QStringLiteral("xt_accountset"), args.at(2)))
        return noStart;
    UpgradeDatabaseSchema();
    racestart::answer(QStringLiteral("ok"));
    return 0;
}
