// One side of a race on the staff in a program of its own:
//   guard_race_helper <folder> <startFile> <operatorId> <operatorName> <staffId> [<write> [<old> <new>]]
// Opens the data file of the folder, says "ready", waits for the start file, then makes one
// write as the staff windows make it while operatorId is signed in:
//   delete (the default)  员工目录's 删除 of the member staffId, with its guard;
//   leave                 员工资料 saving the member staffId with 离职 ticked;
//   password              修改密码 of the operator from <old> to <new>.
// Prints "ok" or the refusal, one line, UTF-8.
#include "tests/support/RaceStart.h"
#include "tests/support/StaffWrites.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    const QString write = args.size() > 6 ? args.at(6) : QStringLiteral("delete");
    if (write == QLatin1String("password") && args.size() < 9)
        return 2;
    if (const int noStart = racestart::readyThenAwaitStart(args.at(1), QStringLiteral("aa_staff"), args.at(2)))
        return noStart;
    iOperStaffId = args.at(3).toInt();
    sOperName = args.at(4);
    const int staffId = args.at(5).toInt();
    QString msg;
    if (write == QLatin1String("leave"))
        msg = staffwrites::setStaffFlag(staffId, QStringLiteral("useflag"), true);
    else if (write == QLatin1String("password"))
        msg = staffwrites::changeOwnPassword(args.at(7), args.at(8));
    else
        msg = staffwrites::deleteStaff(staffId);
    racestart::answer(msg.isEmpty() ? QStringLiteral("ok") : msg);
    return 0;
}
