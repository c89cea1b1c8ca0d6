// Build step: creates the keyed data files in the program folder and copies the shipped
// folders beside the program. The business file is never replaced when it exists.
#include "data/DataFiles.h"
#include "core/Globals.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: mkdatafiles <program folder> <source folder>\n";
        return 2;
    }
    InitGlobals(args.at(1));
    const QString key = DbKey();
    QString err = vdata::createDataFiles(args.at(1), key, false);
    if (err.isEmpty())
        err = vdata::installShippedFolders(args.at(2), args.at(1));
    if (!err.isEmpty()) {
        QTextStream(stderr) << err << "\n";
        return 1;
    }
    return 0;
}
