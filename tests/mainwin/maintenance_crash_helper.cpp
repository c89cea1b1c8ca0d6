// Runs one file tool on a program folder so that the crash test can kill it at a named step
// (VEL_TEST_CRASH_AT): maintenance_crash_helper <folder> backup <target> | restore <file> | compact
#include "core/Clt_DM2.h"
#include "core/Globals.h"
#include "core/Maintenance.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    InitGlobals(args.at(1));
    RegisterConnectionDefs();
    const QString op = args.at(2);
    QString answer;
    if (op == QLatin1String("backup") && args.size() > 3)
        answer = BackupDataFile(args.at(3));
    else if (op == QLatin1String("restore") && args.size() > 3)
        answer = RestoreDataFile(args.at(3));
    else if (op == QLatin1String("compact"))
        answer = CompactDataFile() == QStringLiteral("压缩成功！") ? QString() : QStringLiteral("failed");
    else
        return 2;
    std::fputs(answer.toUtf8().constData(), stderr);
    return answer.isEmpty() ? 0 : 1;
}
