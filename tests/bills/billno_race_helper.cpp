// One side of the numbering race in a program of its own:
//   billno_race_helper <folder> <kind> <count> <startFile> <customer> <supplier>
// Opens the data file of the folder, says "ready", waits for the start file to appear, then
// saves <count> records of the kind (bn::kindName) one after another, each with the number a
// window opened just before would show. Prints "ok <count>" or the first refusal, one line, UTF-8.
#include "BillNumbers.h"

#include "tests/support/RaceStart.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 7)
        return 2;
    const int kind = bn::kindOf(args.at(2));
    const int n = args.at(3).toInt();
    if (kind < 0 || n <= 0)
        return 2;
    if (const int noStart = racestart::readyThenAwaitStart(args.at(1), QStringLiteral("xt_billconfig"), args.at(4)))
        return noStart;
    QString line = QStringLiteral("ok %1").arg(n);
    for (int i = 0; i < n; ++i) {
        const fx::Saved s = bn::saveAsWindow(kind, args.at(5).toInt(), args.at(6).toInt());
        if (!s.msg.isEmpty()) {
            line = s.msg;
            break;
        }
    }
    racestart::answer(line);
    return 0;
}
