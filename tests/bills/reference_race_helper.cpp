// One side of a race between a delete of a master record and a write that names it, in a
// program of its own:
//   reference_race_helper <folder> <startFile> <action>
// Opens the data file of the folder, says "ready", waits for the start file, then at once:
//   deleteunit  deletes unit 40 as 计量单位's 删除 does (the guard inside the delete);
//   deleteboth  deletes unit 40, then goods category 40 as the category tree does;
//   salebill    saves a new sale bill for customer 900 with one line of unit 40;
//   import      imports 300 goods of unit "卷" and category "灯箱" as 导入产品 does.
// Prints "ok", the refusals (joined by "|"), or for the import the rows imported, one line, UTF-8.
#include "tests/support/RaceStart.h"

#include "ReferenceBooks.h"

#include <QCoreApplication>

namespace {

QString importGoods()
{
    QVector<int> mapping;
    const QVector<QVector<QVariant>> rows = fx::goodsSheet(300, QStringLiteral("卷"), QStringLiteral("灯箱"), &mapping);
    const ImportSummary s = ImportRows(ikGoods, rows, mapping, sOperName, [](const ImportRowResult &) {});
    return s.aborted ? s.abortReason : QString::number(s.imported);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4)
        return 2;
    const QString action = args.at(3);
    // The sale bill is made ready before the start: only its save races.
    SaveRequest bill;
    if (action == QLatin1String("salebill")) {
        InitGlobals(args.at(1));
        RegisterConnectionDefs();
        vdb::MemTable t = fx::loadLines(true, -1);
        fx::appendLine(t, {QStringLiteral("写真"), 2, 10, 40});
        bill = fx::billRequest(true, 1, 0, QString(), fx::header(true, 900, t, 0), t);
    }
    if (const int noStart = racestart::readyThenAwaitStart(args.at(1), QStringLiteral("aa_unit"), args.at(2)))
        return noStart;
    QString reply;
    if (action == QLatin1String("deleteunit")) {
        reply = fx::deleteUnit(40);
    } else if (action == QLatin1String("deleteboth")) {
        const QStringList refusals{fx::deleteUnit(40), fx::deleteCategory(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), 40, QStringLiteral("40"))};
        reply = refusals.join(QLatin1Char('|'));
        if (reply == QLatin1String("|"))
            reply.clear();
    } else if (action == QLatin1String("salebill")) {
        reply = ExecSaveRequest(bill).value(QStringLiteral("msg")).toString();
    } else if (action == QLatin1String("import")) {
        racestart::answer(importGoods());
        return 0;
    } else {
        return 2;
    }
    racestart::answer(reply.isEmpty() ? QStringLiteral("ok") : reply);
    return 0;
}
