// One side of the staff-deletion race in a program of its own:
//   guard_race_helper <folder> <startFile> <operatorId> <operatorName> <staffId>
// Opens the data file of the folder, says "ready", waits for the start file, then deletes the
// member staffId as 员工目录's 删除 does while operatorId is signed in: the delete's guard
// (the operator with the delete right, then why the member must stay) inside the delete's
// transaction. Prints "ok" or the refusal, one line, UTF-8.
#include "tests/support/RaceStart.h"

#include "core/DataAccess.h"
#include "core/InUse.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    if (const int noStart = racestart::readyThenAwaitStart(args.at(1), QStringLiteral("aa_staff"), args.at(2)))
        return noStart;
    iOperStaffId = args.at(3).toInt();
    sOperName = args.at(4);
    const int staffId = args.at(5).toInt();
    const WriteGuard guard{QStringLiteral("0100405"),
                           [staffId](vdb::Connection &con) { return StaffDeleteRefusal(con, staffId); }};
    const QString msg = DeleteRecord(QStringLiteral("aa_staff"), QStringLiteral("staffid=") + QString::number(staffId), guard);
    racestart::answer(msg.isEmpty() ? QStringLiteral("ok") : msg);
    return 0;
}
