// The import of goods, customers and suppliers from workbooks the test writes in both formats
// (.xls by our BIFF8 writer, .xlsx): automatic matching of the header row, numbering of empty
// codes, duplicates, blank rows, rows without a name, numbers stored as text, look-ups of
// units and categories, the shipped templates, a run that stops midway, and the wizard itself
// driven offscreen (pages, the required-column check, the result lists and files).
#include "PartnerTestData.h"
#include "TestSupport.h"
#include "ErrorLogText.h"
#include "ZipEntry.h"

#include "core/DataAccess.h"
#include "core/ErrorLog.h"
#include "core/ImportData.h"
#include "core/widgets/WaitLoading1.h"
#include "partners/AA_InputData1.h"
#include "platform/excel/Workbook.h"

#include <QComboBox>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QtTest>
#include <cstdio>
#include <memory>

namespace {

using Rows = QVector<QVector<QVariant>>;

QString writeBook(const QString &dir, const QString &name, const QString &sheetName, const QStringList &headers,
                  const Rows &rows, bool xlsx)
{
    vexcel::Sheet sheet;
    sheet.name = sheetName;
    sheet.headers = headers;
    sheet.rows = rows;
    const QString path = dir + QLatin1Char('/') + name + (xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".xls"));
    QString error;
    if (!(xlsx ? vexcel::writeXlsx(sheet, path, &error) : vexcel::writeXls(sheet, path, &error)))
        qWarning("%s", qPrintable(error));
    return path;
}

// A one-sheet .xlsx of the sheetData rows and shared strings given, its texts shared strings
// as Excel writes them.
QString writeSharedXlsx(const QString &path, const QByteArray &rowsXml, const QByteArray &sst)
{
    const QByteArray workbook =
        "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    const QByteArray sheet = "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/"
                             "2006/main\"><sheetData>" + rowsXml + "</sheetData></worksheet>";
    const bool ok = writeZipEntries(path, {{QStringLiteral("xl/workbook.xml"), workbook},
                                           {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
                                           {QStringLiteral("xl/worksheets/sheet1.xml"), sheet},
                                           {QStringLiteral("xl/sharedStrings.xml"), "<sst>" + sst + "</sst>"}});
    return ok ? path : QString();
}

QByteArray sharedString(const QString &text)
{
    return "<si><t xml:space=\"preserve\">" + text.toUtf8() + "</t></si>";
}

// Points every LABELSST of the .xls our writer made at path below its first row past the
// shared strings; false when there is none.
bool pointPastSharedStrings(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray b = f.readAll();
    int changed = 0, ends = 0;
    // the writer puts the workbook stream in one run from offset 512: the globals, then the sheet
    for (int at = 512; at + 4 <= b.size() && ends < 2;) {
        const int id = quint8(b[at]) | quint8(b[at + 1]) << 8;
        const int len = quint8(b[at + 2]) | quint8(b[at + 3]) << 8;
        if (id == 0x000A)
            ++ends;
        if (id == 0x00FD && len >= 10 && (b[at + 4] || b[at + 5])) {
            b[at + 4 + 9] = 0x7F;
            ++changed;
        }
        at += 4 + len;
    }
    return changed > 0 && f.seek(0) && f.write(b) == b.size();
}

Rows readBook(const QString &path)
{
    Rows rows;
    QString error;
    if (!vexcel::readWorkbook(path, &rows, &error))
        qWarning("%s", qPrintable(error));
    return rows;
}

QStringList runImport(int kind, const Rows &rows, ImportSummary *summary = nullptr)
{
    QStringList headers;
    for (const QVariant &v : rows.value(0))
        headers << ImportCellText(v);
    QStringList lines;
    const ImportSummary s = ImportRows(kind, rows, AutoMatchColumns(kind, headers), QStringLiteral("admin"),
                                       [&](const ImportRowResult &r) { lines << ImportResultLine(r); });
    if (summary)
        *summary = s;
    return lines;
}

QVariant col(const QString &table, const QString &column, const QString &name)
{
    return scalarSql(QStringLiteral("select ") + column + QStringLiteral(" from ") + table
                         + QStringLiteral(" where name=?"),
                     {name});
}

// The names the customer list's contains-search finds for text, in key order; the search must
// go through the search index.
QStringList searchedNames(const QString &text)
{
    vdb::Connection c(sConDefData);
    const QString condition = IndexedSearchToKeys(c, QStringLiteral("aa_company"), QStringLiteral("a"),
                                                  QStringLiteral("a.name like '%") + text + QStringLiteral("%'"));
    if (!condition.contains(QStringLiteral("aa_company_fts")))
        return {QStringLiteral("(the search did not use the index)")};
    const QString names = c.scalar(QStringLiteral("select group_concat(name,'|') from (select a.name from aa_company a"
                                                  " where ") + condition + QStringLiteral(" order by a.companyid)"))
                              .toString();
    return names.isEmpty() ? QStringList() : names.split(QLatin1Char('|'));
}

// The engine's check that the search index holds exactly the rows of aa_company; empty when it does.
QString searchIndexFault()
{
    try {
        vdb::Connection c(sConDefData);
        c.exec(QStringLiteral("insert into aa_company_fts(aa_company_fts) values('integrity-check')"));
        if (c.scalar(QStringLiteral("select count(*) from sqlite_master where name='trg_aa_company_fts_ai'")).toInt() != 1)
            return QStringLiteral("the index's insert trigger is gone");
        return QString();
    } catch (const std::exception &e) {
        return ExceptionText(e);
    }
}

} // namespace

class TestImport : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        operatorIsAdmin();
        EnsureWaitWindow();
        execSql(QStringLiteral("insert into aa_customertype(customertypeid,name,levelcode,tablecode) values(7,'老客户','01','01')"));
        execSql(QStringLiteral("insert into aa_providertype(providertypeid,name,levelcode,tablecode) values(8,'喷绘厂','01','01')"));
        execSql(QStringLiteral("insert into aa_goodstype(goodstypeid,name,levelcode,tablecode) values(9,'喷绘','01','01')"));
    }
    void cleanup() { dir.reset(); }

    // Customers, both formats: matching by caption with and without "*", numbering, the
    // discount and price-mode columns, upper-cased names, categories, blank and nameless rows.
    void customers_data()
    {
        QTest::addColumn<bool>("xlsx");
        QTest::newRow("xls") << false;
        QTest::newRow("xlsx") << true;
    }
    void customers()
    {
        QFETCH(bool, xlsx);
        const QStringList headers{QStringLiteral("*客户编号"), QStringLiteral("客户名称"), QStringLiteral("类别"),
                                  QStringLiteral("折扣"), QStringLiteral("使用价格"), QStringLiteral("联系电话")};
        const Rows rows{
            {QStringLiteral("K001"), QStringLiteral("abc广告"), QStringLiteral("老客户"), 0.9,
             QStringLiteral("客户产品价格"), QStringLiteral("0371-1234")},
            {QVariant(), QStringLiteral("无编号"), QStringLiteral("没有此类"), QVariant(), QStringLiteral("单价9"),
             1381234567.0},
            {QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant()},   // blank row
            {QStringLiteral("K003"), QVariant(), QStringLiteral("老客户"), 1.0, QVariant(), QVariant()},
            {QStringLiteral("k001"), QStringLiteral("重复"), QVariant(), QStringLiteral("abc"), QVariant(), QVariant()},
        };
        const QString path = writeBook(dir->path(), QStringLiteral("客户"), QStringLiteral("客户清单"), headers, rows, xlsx);
        ImportSummary s;
        const QStringList lines = runImport(ikCustomers, readBook(path), &s);
        QCOMPARE(lines, (QStringList{QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(3)"),
                                     QStringLiteral("导入失败！行(5)客户名称不能为空！"),
                                     QStringLiteral("导入失败！行(6)客户编号重复！")}));
        QCOMPARE(s.imported, 2);
        QCOMPARE(s.failed, 2);
        QCOMPARE(s.skipped, 1);
        QVERIFY(!s.aborted);
        QCOMPARE(col("aa_company", "tablecode", "ABC广告").toString(), QStringLiteral("K001"));
        QCOMPARE(col("aa_company", "customertypeid", "ABC广告").toInt(), 7);
        QCOMPARE(col("aa_company", "disc", "ABC广告").toDouble(), 0.9);
        QCOMPARE(col("aa_company", "useprice", "ABC广告").toInt(), 7);
        QCOMPARE(col("aa_company", "customerflag", "ABC广告").toInt(), 1);
        QCOMPARE(col("aa_company", "providerflag", "ABC广告").toInt(), 0);
        QCOMPARE(col("aa_company", "namecode", "ABC广告").toString(), QStringLiteral("ABCGG"));
        // The empty code was numbered, the empty discount is no discount, the number a phone.
        QVERIFY(!col("aa_company", "tablecode", "无编号").toString().isEmpty());
        QCOMPARE(col("aa_company", "disc", "无编号").toDouble(), 1.0);
        QCOMPARE(col("aa_company", "useprice", "无编号").toInt(), 0);
        QCOMPARE(col("aa_company", "customertypeid", "无编号").toInt(), 0);
        QCOMPARE(col("aa_company", "phone", "无编号").toString(), QStringLiteral("1381234567"));
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_company where name='' or name is null")).toInt(), 0);

        // The same workbook again: coded rows are duplicates, the code-less row comes in anew.
        const QStringList again = runImport(ikCustomers, readBook(path));
        QCOMPARE(again.value(0), QStringLiteral("导入失败！行(2)客户编号重复！"));
        QCOMPARE(again.value(1), QStringLiteral("导入成功！行(3)"));
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_company where name='无编号'")).toInt(), 2);
    }

    // Goods and suppliers: units and categories by name, numbers stored as text, the
    // outsourcing flag, codes stored as numbers, supplier flags and numbering apart.
    void goodsAndSuppliers()
    {
        execSql(QStringLiteral("insert into aa_unit(unitid,name,calcformula) values(50,'平方','宽*高*数量*单价')"));
        const Rows goods{
            {QStringLiteral("产品编号"), QStringLiteral("产品名称"), QStringLiteral("单位"), QStringLiteral("类别"),
             QStringLiteral("单价1"), QStringLiteral("成本价"), QStringLiteral("外协标志")},
            {1001.0, QStringLiteral("写真"), QStringLiteral("平方"), QStringLiteral("喷绘"), QStringLiteral(" 12.50 "),
             QStringLiteral("x"), QStringLiteral("True")},
            {QStringLiteral("002"), QStringLiteral("KT板"), QStringLiteral("块"), QVariant(), 3.25, 1.0,
             QStringLiteral("true")},
        };
        QCOMPARE(runImport(ikGoods, goods).size(), 2);
        QCOMPARE(col("aa_goods", "tablecode", "写真").toString(), QStringLiteral("1001"));
        QCOMPARE(col("aa_goods", "unitid", "写真").toInt(), 50);
        QCOMPARE(col("aa_goods", "goodstypeid", "写真").toInt(), 9);
        QCOMPARE(col("aa_goods", "price", "写真").toDouble(), 12.5);
        QCOMPARE(col("aa_goods", "costprice", "写真").toDouble(), 0.0);
        QCOMPARE(col("aa_goods", "myprocessflag", "写真").toInt(), 1);
        QCOMPARE(col("aa_goods", "tablecode", "KT板").toString(), QStringLiteral("002"));
        QCOMPARE(col("aa_goods", "unitid", "KT板").toInt(), 0);
        QCOMPARE(col("aa_goods", "myprocessflag", "KT板").toInt(), 0);
        // Goods names keep their case.
        QCOMPARE(col("aa_goods", "name", "KT板").toString(), QStringLiteral("KT板"));

        const Rows suppliers{{QStringLiteral("外协编号"), QStringLiteral("外协名称"), QStringLiteral("类别")},
                             {QVariant(), QStringLiteral("鑫源喷绘"), QStringLiteral("喷绘厂")}};
        QCOMPARE(runImport(ikSuppliers, suppliers), QStringList{QStringLiteral("导入成功！行(2)")});
        QCOMPARE(col("aa_company", "providertypeid", "鑫源喷绘").toInt(), 8);
        QCOMPARE(col("aa_company", "providerflag", "鑫源喷绘").toInt(), 1);
        QCOMPARE(col("aa_company", "customerflag", "鑫源喷绘").toInt(), 0);
        QVERIFY(!col("aa_company", "tablecode", "鑫源喷绘").toString().isEmpty());
    }

    // Workbooks LibreOffice wrote: every row comes in whole, the 30 000-character 备注 too, a
    // date as yyyy-MM-dd, a time of day as hh:mm:ss, a boolean as the outsourcing flag.
    void libreOfficeWorkbooks_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xls") << QFINDTESTDATA("../platform/excel/fixtures/goods.xls");
        QTest::newRow("xlsx") << QFINDTESTDATA("../platform/excel/fixtures/goods.xlsx");
    }
    void libreOfficeWorkbooks()
    {
        QFETCH(QString, file);
        QVERIFY(!file.isEmpty());
        ImportSummary s;
        const QStringList lines = runImport(ikGoods, readBook(file), &s);
        QCOMPARE(s.imported, 400);
        QCOMPARE(s.failed, 0);
        QCOMPARE(lines.last(), QStringLiteral("导入成功！行(401)"));
        auto byCode = [](const char *column, const char *code) {
            return scalarSql(QStringLiteral("select %1 from aa_goods where tablecode=?").arg(QLatin1String(column)),
                             {QLatin1String(code)});
        };
        QCOMPARE(byCode("suserdef1", "CP00001").toString(), QStringLiteral("2021-07-23"));
        QCOMPARE(byCode("suserdef2", "CP00001").toString(), QStringLiteral("12:30:00"));
        QCOMPARE(byCode("myprocessflag", "CP00001").toInt(), 1);
        QCOMPARE(byCode("price", "CP00001").toDouble(), 1.25);
        QCOMPARE(byCode("price", "CP00003").toDouble(), -12.5);
        QCOMPARE(byCode("length(remark)", "CP00002").toInt(), 30000);
        QVERIFY(byCode("remark", "CP00002").toString().endsWith(QStringLiteral("备注第02999段；")));
    }

    // A cell the reader could not read fails its row when the row's mapping uses it; an
    // unmapped one does not matter.
    // The rows as the reader gives them, or kept compactly as the wizard keeps them.
    void unreadableCells_data()
    {
        QTest::addColumn<bool>("compact");
        QTest::newRow("rows") << false;
        QTest::newRow("compact sheet") << true;
    }
    void unreadableCells()
    {
        QFETCH(bool, compact);
        const QVariant bad = QVariant::fromValue(vexcel::BadCell{QStringLiteral("单元格B2引用的共享字符串不存在")});
        const QString longText = QStringLiteral("长文字").repeated(20);   // kept once for both rows
        const Rows rows{
            {QStringLiteral("产品编号"), QStringLiteral("产品名称"), QStringLiteral("其他")},
            {QStringLiteral("P1"), bad, QStringLiteral("x"), longText},
            {QStringLiteral("P2"), QStringLiteral(" 好行 "), bad, QVariant(), 2.5, longText},
        };
        ImportSummary s;
        QStringList lines;
        if (compact) {
            ImportSheet sheet;
            for (const QVector<QVariant> &r : rows)
                sheet.append(r);
            QCOMPARE(sheet.rowCount(), 3);
            QCOMPARE(sheet.row(1), (QVector<QVariant>{QStringLiteral("P1"), bad, QStringLiteral("x"), longText}));
            QCOMPARE(sheet.row(2), (QVector<QVariant>{QStringLiteral("P2"), QStringLiteral("好行"), bad, QVariant(),
                                                      QStringLiteral("2.5"), longText}));
            s = ImportRows(ikGoods, sheet, AutoMatchColumns(ikGoods, {"产品编号", "产品名称", "其他"}),
                           QStringLiteral("admin"), [&](const ImportRowResult &r) { lines << ImportResultLine(r); });
        } else {
            lines = runImport(ikGoods, rows, &s);
        }
        QCOMPARE(lines, (QStringList{QStringLiteral("导入失败！行(2)单元格B2引用的共享字符串不存在！"),
                                     QStringLiteral("导入成功！行(3)")}));
        QCOMPARE(s.failed, 1);
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_goods where tablecode='P1'")).toInt(), 0);
    }

    // The rows kept the wizard's way take room for what their cells hold, whatever the cells
    // point at: a shared string is kept once by the workbook however many cells hold it (and
    // trimmed once), texts are not kept twice, a cell far to the right costs no more than any
    // other, and cells that can't be read are counted with the first reasons kept.
    void compactSheet_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("rows");
        QTest::addColumn<qint64>("cells");             // kept: the ones that are not empty
        QTest::addColumn<qint64>("characters");        // of the sheet's own texts
        QTest::addColumn<qint64>("sharedCharacters");  // of the workbook's shared strings
        QTest::addColumn<qint64>("badCells");
        QTest::addColumn<QPoint>("at");                // column, row of a cell to look at
        QTest::addColumn<QVariant>("value");
        const QString d = m_files.path();
        constexpr int n = 3000;
        const QString longText = QString(32000, QLatin1Char('L'));
        const QString padded = QStringLiteral("  ") + longText + QStringLiteral("  ");
        auto text40 = [](int i) { return QStringLiteral("%1").arg(i, 40, 10, QLatin1Char('0')); };
        {
            QByteArray rowsXml = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
            for (int r = 2; r <= n + 1; ++r)
                rowsXml += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>1</v></c></row>").arg(r).toUtf8();
            QTest::newRow("xlsx one long shared string in every cell")
                << writeSharedXlsx(d + QStringLiteral("/long.xlsx"), rowsXml, sharedString(QStringLiteral("编号")) + sharedString(padded))
                << n + 1 << qint64(n + 1) << qint64(0) << qint64(2 + padded.size()) << qint64(0) << QPoint(0, n) << QVariant(longText);
            Rows rows(n, QVector<QVariant>{padded});
            QTest::newRow("xls one long shared string in every cell")
                << writeBook(d, QStringLiteral("long"), QStringLiteral("S"), {QStringLiteral("编号")}, rows, false) << n + 1
                << qint64(n + 1) << qint64(0) << qint64(2 + padded.size()) << qint64(0) << QPoint(0, n) << QVariant(longText);
        }
        {
            QByteArray rowsXml = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
            QByteArray sst = sharedString(QStringLiteral("编号"));
            Rows rows;
            for (int i = 0; i < n; ++i) {
                rowsXml += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>%2</v></c></row>").arg(i + 2).arg(i + 1).toUtf8();
                sst += sharedString(text40(i));
                rows << QVector<QVariant>{text40(i)};
            }
            QTest::newRow("xlsx distinct shared strings of 40 characters")
                << writeSharedXlsx(d + QStringLiteral("/distinct.xlsx"), rowsXml, sst) << n + 1 << qint64(n + 1) << qint64(0)
                << qint64(2 + 40 * n) << qint64(0) << QPoint(0, n) << QVariant(text40(n - 1));
            QTest::newRow("xls distinct shared strings of 40 characters")
                << writeBook(d, QStringLiteral("distinct"), QStringLiteral("S"), {QStringLiteral("编号")}, rows, false) << n + 1
                << qint64(n + 1) << qint64(0) << qint64(2 + 40 * n) << qint64(0) << QPoint(0, n) << QVariant(text40(n - 1));
            QTest::newRow("xlsx texts of 40 characters in their cells")
                << writeBook(d, QStringLiteral("inline"), QStringLiteral("S"), {QStringLiteral("编号")}, rows, true) << n + 1
                << qint64(n + 1) << qint64(2 + 40 * n) << qint64(0) << qint64(0) << QPoint(0, n) << QVariant(text40(n - 1));
        }
        {
            QVector<QVariant> wide(256);
            wide[255] = 7;
            QTest::newRow("xls a number in column 256 of every row")
                << writeBook(d, QStringLiteral("wide"), QStringLiteral("S"), {QStringLiteral("编号")}, Rows(n, wide), false)
                << n + 1 << qint64(n + 1) << qint64(n) << qint64(2) << qint64(0) << QPoint(255, n) << QVariant(QStringLiteral("7"));
        }
        {
            const int bad = 250;
            const QVariant generic = QVariant::fromValue(vexcel::BadCell{QStringLiteral("单元格A102无法读取")});
            QByteArray rowsXml = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>";
            Rows rows;
            qint64 sstChars = 2;
            for (int r = 2; r <= bad + 1; ++r) {
                rowsXml += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"s\"><v>5</v></c></row>").arg(r).toUtf8();
                rows << QVector<QVariant>{QStringLiteral("x%1").arg(r)};
                sstChars += rows.last()[0].toString().size();
            }
            QTest::newRow("xlsx cells naming a shared string that is not there")
                << writeSharedXlsx(d + QStringLiteral("/missing.xlsx"), rowsXml, sharedString(QStringLiteral("编号"))) << bad + 1
                << qint64(bad + 1) << qint64(0) << qint64(2) << qint64(bad) << QPoint(0, 101) << generic;
            const QString xls = writeBook(d, QStringLiteral("missing"), QStringLiteral("S"), {QStringLiteral("编号")}, rows, false);
            QVERIFY(pointPastSharedStrings(xls));
            QTest::newRow("xls cells naming a shared string that is not there")
                << xls << bad + 1 << qint64(bad + 1) << qint64(0) << sstChars << qint64(bad) << QPoint(0, 101) << generic;
        }
    }
    void compactSheet()
    {
        QFETCH(QString, file);
        QFETCH(int, rows);
        QFETCH(qint64, cells);
        QFETCH(qint64, characters);
        QFETCH(qint64, sharedCharacters);
        QFETCH(qint64, badCells);
        QFETCH(QPoint, at);
        QFETCH(QVariant, value);
        ImportSheet sheet;
        vexcel::ReadOptions o;
        sheet.attach(&o);
        std::shared_ptr<const vexcel::SharedStrings> strings;
        const auto keep = o.sharedStrings;
        o.sharedStrings = [&](std::shared_ptr<const vexcel::SharedStrings> s) {
            strings = s;
            keep(std::move(s));
        };
        vexcel::WorkbookFile book;
        QString err;
        QVERIFY2(book.open(file, &err, o), qPrintable(err));
        Rows none;
        QVERIFY2(book.read(&none, &err, o), qPrintable(err));
        QVERIFY(none.isEmpty());
        QCOMPARE(sheet.rowCount(), rows);
        QCOMPARE(sheet.cellCount(), cells);
        QCOMPARE(sheet.characters(), characters);
        QCOMPARE(strings ? strings->characters() : 0, sharedCharacters);
        QCOMPARE(sheet.badCellCount(), badCells);
        QCOMPARE(sheet.row(at.y()).value(at.x()), value);
        QCOMPARE(sheet.row(0), QVector<QVariant>{QStringLiteral("编号")});
        if (badCells == 0) {
            QVERIFY(sheet.badCellsNote().isEmpty());
            return;
        }
        // the first reasons as the reader gave them, the others naming their cell
        QCOMPARE(vexcel::rowReadError(sheet.row(1)), QStringLiteral("单元格A2引用的共享字符串不存在"));
        QCOMPARE(vexcel::rowReadError(sheet.row(100)), QStringLiteral("单元格A101引用的共享字符串不存在"));
        QCOMPARE(vexcel::rowReadError(sheet.row(rows - 1)), QStringLiteral("单元格A%1无法读取").arg(rows));
        QCOMPARE(sheet.badCellsNote(), QStringLiteral("无法读取的单元格共250个，只记下了前100个的原因"));
    }

    // The wizard refuses every row whose mapped cell could not be read, and says in one line
    // at the end that only the first reasons were kept.
    void wizardUnreadableCells()
    {
        QByteArray rowsXml = "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row>";
        for (int r = 2; r <= 151; ++r)
            rowsXml += QStringLiteral("<row r=\"%1\"><c r=\"A%1\" t=\"inlineStr\"><is><t>U%1</t></is></c>"
                                      "<c r=\"B%1\" t=\"s\"><v>9</v></c></row>")
                           .arg(r)
                           .toUtf8();
        const QString path = writeSharedXlsx(dir->path() + QStringLiteral("/坏单元格.xlsx"), rowsXml,
                                             sharedString(QStringLiteral("客户编号")) + sharedString(QStringLiteral("客户名称")));
        QVERIFY(!path.isEmpty());
        TFrm_AA_InputData1 dlg;
        dlg.InputMode = ikCustomers;
        dlg.show();
        dlg.ChooseFile(path);
        dlg.BitBtn2Click();
        QVERIFY(WaitForWorkers(&dlg, 20000));
        QCOMPARE(dlg.PageControl1->currentIndex(), 1);
        dlg.BitBtn2Click();
        QVERIFY(WaitForWorkers(&dlg, 20000));
        QCOMPARE(dlg.ListView3->topLevelItemCount(), 0);
        QCOMPARE(dlg.ListView2->topLevelItemCount(), 151);
        QCOMPARE(dlg.ListView2->topLevelItem(0)->text(0), QStringLiteral("导入失败！行(2)单元格B2引用的共享字符串不存在！"));
        QCOMPARE(dlg.ListView2->topLevelItem(100)->text(0), QStringLiteral("导入失败！行(102)单元格B102无法读取！"));
        const QString note = QStringLiteral("无法读取的单元格共150个，只记下了前100个的原因");
        QCOMPARE(dlg.ListView2->topLevelItem(150)->text(0), note);
        if (!shotDir().isEmpty()) {
            dlg.ListView2->scrollToBottom();
            dlg.grab().save(shotDir() + QStringLiteral("/import-unreadable.png"));
        }
        QVERIFY(errorLogText().contains(note));
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_company")).toInt(), 0);
        dlg.close();
    }

    // The shipped templates map every column by themselves and import their sample row.
    void templates_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("xlsx");
        for (int kind : {ikGoods, ikCustomers, ikSuppliers})
            for (bool xlsx : {false, true})
                QTest::newRow(qPrintable(ImportKindName(kind) + (xlsx ? "-xlsx" : "-xls"))) << kind << xlsx;
    }
    void templates()
    {
        QFETCH(int, kind);
        QFETCH(bool, xlsx);
        const QString path = dir->path() + ImportTemplateName(kind, xlsx);
        QDir().mkpath(dir->path() + QStringLiteral("/Template"));
        QString error;
        QVERIFY2(WriteImportTemplate(kind, path, xlsx, &error), qPrintable(error));
        QCOMPARE(vexcel::sheetNames(path), QStringList{ImportKindName(kind)});
        const Rows rows = readBook(path);
        QStringList headers;
        for (const QVariant &v : rows.value(0))
            headers << ImportCellText(v);
        QVERIFY(!AutoMatchColumns(kind, headers).contains(-1));
        QCOMPARE(runImport(kind, rows), QStringList{QStringLiteral("导入成功！行(2)")});
        const QString table = kind == ikGoods ? QStringLiteral("aa_goods") : QStringLiteral("aa_company");
        QCOMPARE(scalarSql(QStringLiteral("select tablecode from ") + table + QStringLiteral(" where tablecode='001'"))
                     .toString(),
                 QStringLiteral("001"));
    }

    // A run that stops midway says how far it came and is not a finished import.
    void stoppedRun()
    {
        const Rows rows{{QStringLiteral("客户编号"), QStringLiteral("客户名称")},
                        {QStringLiteral("A1"), QStringLiteral("停止前甲")},
                        {QStringLiteral("A2"), QStringLiteral("停止前乙")},
                        {QStringLiteral("A3"), QStringLiteral("停止前丙")}};
        int asked = 0;
        QStringList lines;
        const ImportSummary s = ImportRows(ikCustomers, rows, AutoMatchColumns(ikCustomers, {"客户编号", "客户名称"}),
                                           QStringLiteral("admin"),
                                           [&](const ImportRowResult &r) { lines << ImportResultLine(r); },
                                           [&] { return ++asked > 2; });
        QVERIFY(s.aborted);
        QCOMPARE(s.imported, 2);
        QCOMPARE(lines.size(), 2);
        const QString text = ImportSummaryText(s);
        QVERIFY2(text.contains(QStringLiteral("中途停止")) && text.contains(QStringLiteral("成功导入 2 行")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("导入完成")));
        // The search index holds the rows that came in, and only them.
        QCOMPARE(searchedNames(QStringLiteral("停止前")), (QStringList{"停止前甲", "停止前乙"}));
        QCOMPARE(searchIndexFault(), QString());
    }

    // Rows go in batches, each row in a savepoint: a row that fails in the middle of a batch is
    // reported alone and the rest of its batch goes in. A fault that makes the engine undo the
    // whole batch turns the batch's earlier rows into failures too (they came to nothing), and
    // the run goes on with a new batch.
    void failingRowInBatch_data()
    {
        QTest::addColumn<QString>("raise");
        QTest::addColumn<QStringList>("expected");
        const QStringList head{QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(3)"),
                               QStringLiteral("导入成功！行(4)")};
        QTest::newRow("row undone") << QStringLiteral("abort")
                                    << head + QStringList{QStringLiteral("导入成功！行(5)"),
                                                          QStringLiteral("导入失败！行(6)保存失败！"),
                                                          QStringLiteral("导入成功！行(7)")};
        QTest::newRow("batch undone") << QStringLiteral("rollback")
                                      << head + QStringList{QStringLiteral("导入失败！行(5)保存失败！"),
                                                            QStringLiteral("导入失败！行(6)保存失败！"),
                                                            QStringLiteral("导入成功！行(7)")};
    }
    void failingRowInBatch()
    {
        QFETCH(QString, raise);
        QFETCH(QStringList, expected);
        execSql(QStringLiteral("create trigger trg_test_bad before insert on aa_company when new.name='坏行' "
                               "begin select raise(") + raise + QStringLiteral(", '坏行不能保存'); end"));
        Rows rows{{QStringLiteral("客户编号"), QStringLiteral("客户名称")}};
        const QStringList names{"甲", "乙", "丙", "丁", "坏行", "戊"};
        for (int i = 0; i < names.size(); ++i)
            rows << QVector<QVariant>{QStringLiteral("B%1").arg(i + 1), names.at(i)};
        QStringList lines;
        const ImportSummary s = ImportRows(ikCustomers, rows, AutoMatchColumns(ikCustomers, {"客户编号", "客户名称"}),
                                           QStringLiteral("admin"),
                                           [&](const ImportRowResult &r) { lines << ImportResultLine(r); }, {}, {}, 3);
        QCOMPARE(lines, expected);
        QVERIFY(!s.aborted);
        const int in = int(expected.filter(QStringLiteral("导入成功")).size());
        QCOMPARE(s.imported, in);
        QCOMPARE(s.failed, int(names.size()) - in);
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_company")).toInt(), in);
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_company where name='坏行'")).toInt(), 0);
        // Keys are drawn for the rows that came in only, without gaps after an undone row.
        QCOMPARE(scalarSql(QStringLiteral("select max(companyid) from aa_company where name='戊'")).toInt(),
                 scalarSql(QStringLiteral("select maxkey from xt_tablekey where tablename='aa_company'")).toInt());
        QVERIFY(QFileInfo(ErrorLogPath()).size() > 0);
        QCOMPARE(searchIndexFault(), QString());
    }

    // A batch goes in whole unless one of its rows fails; then it is written again row by row.
    // Whatever the batch size, a failing row amid numbered, coded and duplicate rows gives the
    // same lines, keys and codes, and the search index holds exactly the rows that came in.
    void failedRowRedo_data()
    {
        QTest::addColumn<int>("batch");
        for (int b : {1, 2, 4, kImportBatchRows})
            QTest::newRow(qPrintable(QString::number(b))) << b;
    }
    void failedRowRedo()
    {
        QFETCH(int, batch);
        execSql(QStringLiteral("create trigger trg_test_bad before insert on aa_company when new.name like '%坏行' "
                               "begin select raise(abort, '坏行不能保存'); end"));
        const Rows rows{{QStringLiteral("客户编号"), QStringLiteral("客户名称")},
                        {QVariant(), QStringLiteral("重做行甲")},
                        {QStringLiteral("KH0004"), QStringLiteral("重做行乙")},
                        {QVariant(), QStringLiteral("重做行坏行")},
                        {QVariant(), QStringLiteral("重做行丙")},
                        {QStringLiteral("KH0004"), QStringLiteral("重做行重复")},
                        {QStringLiteral("Z9"), QStringLiteral("重做行坏行")},
                        {QVariant(), QStringLiteral("重做行丁")},
                        {QStringLiteral("Z9"), QStringLiteral("重做行戊")}};
        QStringList lines;
        const ImportSummary s = ImportRows(ikCustomers, rows, AutoMatchColumns(ikCustomers, {"客户编号", "客户名称"}),
                                           QStringLiteral("admin"),
                                           [&](const ImportRowResult &r) { lines << ImportResultLine(r); }, {}, {},
                                           batch);
        QCOMPARE(lines, (QStringList{QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(3)"),
                                     QStringLiteral("导入失败！行(4)保存失败！"), QStringLiteral("导入成功！行(5)"),
                                     QStringLiteral("导入失败！行(6)客户编号重复！"),
                                     QStringLiteral("导入失败！行(7)保存失败！"), QStringLiteral("导入成功！行(8)"),
                                     QStringLiteral("导入成功！行(9)")}));
        QCOMPARE(s.imported, 5);
        QCOMPARE(s.failed, 3);
        // Keys one after another, the failed rows giving theirs back; numbered codes go on from
        // the codes written before them.
        const QString keysAndCodes =
            scalarSql(QStringLiteral("select group_concat(name||'='||companyid||'='||tablecode,' ') from"
                                     " (select name,companyid,tablecode from aa_company order by companyid)"))
                .toString();
        const int k = scalarSql(QStringLiteral("select min(companyid) from aa_company")).toInt();
        QCOMPARE(keysAndCodes, QStringLiteral("重做行甲=%1=KH0001 重做行乙=%2=KH0004 重做行丙=%3=KH0005 "
                                              "重做行丁=%4=KH0006 重做行戊=%5=Z9")
                                   .arg(k).arg(k + 1).arg(k + 2).arg(k + 3).arg(k + 4));
        QCOMPARE(scalarSql(QStringLiteral("select maxkey from xt_tablekey where tablename='aa_company'")).toInt(), k + 4);
        QCOMPARE(searchedNames(QStringLiteral("重做行")),
                 (QStringList{"重做行甲", "重做行乙", "重做行丙", "重做行丁", "重做行戊"}));
        QCOMPARE(searchIndexFault(), QString());
        // The index's trigger is back: a row saved afterwards is found too.
        execSql(QStringLiteral("insert into aa_company(companyid,tablecode,name) values(?,'L1','重做行之后')"), {k + 100});
        QCOMPARE(searchedNames(QStringLiteral("重做行")).value(5), QStringLiteral("重做行之后"));
        QCOMPARE(searchIndexFault(), QString());
    }

    // Whatever the batch size, the same lines and the same codes: numbered rows within one
    // batch go on from the codes the batch itself wrote, duplicates within a batch are refused.
    void sameResultsAnyBatch_data()
    {
        QTest::addColumn<int>("batch");
        for (int b : {1, 2, 3, kImportBatchRows})
            QTest::newRow(qPrintable(QString::number(b))) << b;
    }
    void sameResultsAnyBatch()
    {
        QFETCH(int, batch);
        const Rows rows{{QStringLiteral("客户编号"), QStringLiteral("客户名称")},
                        {QVariant(), QStringLiteral("甲")},
                        {QStringLiteral("KH0005"), QStringLiteral("乙")},
                        {QVariant(), QStringLiteral("丙")},
                        {QStringLiteral("kh0001"), QStringLiteral("丁")},
                        {QVariant(), QStringLiteral("戊")},
                        {QStringLiteral("X1"), QStringLiteral("己")},
                        {QVariant(), QStringLiteral("庚")}};
        QStringList lines;
        ImportRows(ikCustomers, rows, AutoMatchColumns(ikCustomers, {"客户编号", "客户名称"}), QStringLiteral("admin"),
                   [&](const ImportRowResult &r) { lines << ImportResultLine(r); }, {}, {}, batch);
        QCOMPARE(lines, (QStringList{QStringLiteral("导入成功！行(2)"), QStringLiteral("导入成功！行(3)"),
                                     QStringLiteral("导入成功！行(4)"), QStringLiteral("导入失败！行(5)客户编号重复！"),
                                     QStringLiteral("导入成功！行(6)"), QStringLiteral("导入成功！行(7)"),
                                     QStringLiteral("导入成功！行(8)")}));
        QStringList codes;
        for (const char *name : {"甲", "乙", "丙", "戊", "己", "庚"})
            codes << col("aa_company", "tablecode", QString::fromUtf8(name)).toString();
        QCOMPARE(codes, (QStringList{"KH0001", "KH0005", "KH0006", "KH0007", "X1", "KH0008"}));
    }

    // Stopping a running import, by 停止导入 or by closing the wizard, after the question
    // "询问": on yes the run stops after its current row, what came in stays, the wizard says
    // how many rows came in, and a close then closes; on no the run goes on to its end.
    void wizardStop_data()
    {
        QTest::addColumn<bool>("byClose");
        QTest::addColumn<bool>("yes");
        QTest::newRow("button yes") << false << true;
        QTest::newRow("button no") << false << false;
        QTest::newRow("close yes") << true << true;
        QTest::newRow("close no") << true << false;
    }
    void wizardStop()
    {
        QFETCH(bool, byClose);
        QFETCH(bool, yes);
        const int total = kImportBatchRows * 2 + 500;
        Rows data;
        for (int i = 0; i < total; ++i)
            data << QVector<QVariant>{QStringLiteral("S%1").arg(i), QStringLiteral("停止%1").arg(i)};
        const QString path = writeBook(dir->path(), QStringLiteral("停止"), QStringLiteral("客户"),
                                       {QStringLiteral("客户编号"), QStringLiteral("客户名称")}, data, true);
        TFrm_AA_InputData1 dlg;
        dlg.InputMode = ikCustomers;
        dlg.show();
        dlg.ChooseFile(path);
        dlg.BitBtn2Click();
        QVERIFY(WaitForWorkers(&dlg, 20000));
        QCOMPARE(dlg.PageControl1->currentIndex(), 1);

        // The operator acts when the first batch has come in: the question, then (after a
        // stop) the closing text.
        QStringList boxes;
        std::function<void(QMessageBox::StandardButton)> answer = [&](QMessageBox::StandardButton button) {
            QTimer::singleShot(0, &dlg, [&, button] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box) {
                    answer(button);   // not up yet
                    return;
                }
                boxes << box->windowTitle() + QLatin1Char('|') + box->text();
                box->button(button)->click();
            });
        };
        bool acted = false;
        connect(dlg.ProgressBar1, &QProgressBar::valueChanged, &dlg, [&](int value) {
            if (acted || value <= 0)
                return;
            acted = true;
            QVERIFY(dlg.Busy());
            QVERIFY(dlg.BitBtn3->isVisible() && dlg.BitBtn3->isEnabled());
            QVERIFY(dlg.BitBtn4->isEnabled());
            QVERIFY(dlg.isEnabled());
            if (!shotDir().isEmpty())
                dlg.grab().save(shotDir() + QStringLiteral("/import-running.png"));
            answer(yes ? QMessageBox::Yes : QMessageBox::No);
            if (byClose)
                dlg.close();
            else
                dlg.BitBtn3->click();
            if (yes)
                answer(QMessageBox::Ok);   // the closing text of the stopped run
        });
        dlg.BitBtn2Click();
        QVERIFY(WaitForWorkers(&dlg, 60000));
        QVERIFY(acted);
        const int in = yes ? kImportBatchRows : total;
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_company")).toInt(), in);
        QCOMPARE(searchIndexFault(), QString());
        QCOMPARE(dlg.ListView3->topLevelItemCount(), in);
        QCOMPARE(dlg.ListView3->topLevelItem(in - 1)->text(0), QStringLiteral("导入成功！行(%1)").arg(in + 1));
        QCOMPARE(boxes.value(0), QStringLiteral("询问|正在导入数据，是否停止导入？"));
        if (yes) {
            QCOMPARE(boxes.size(), 2);
            QVERIFY2(boxes.at(1).contains(QStringLiteral("中途停止"))
                         && boxes.at(1).contains(QStringLiteral("成功导入 %1 行").arg(in)),
                     qPrintable(boxes.at(1)));
        } else {
            QCOMPARE(boxes.size(), 1);
        }
        QVERIFY(!dlg.Busy());
        QVERIFY(!Frm_WaitLoading1->isVisible());
        if (byClose && yes) {
            QTRY_VERIFY(!dlg.isVisible());
            return;
        }
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.BitBtn3->isVisible());
        QVERIFY(dlg.BitBtn1->isEnabled());
        QVERIFY(!dlg.BitBtn2->isEnabled());
        // The lines that came in go to the result file as after any run.
        answerNextBox(QMessageBox::Ok);
        dlg.N1Click();
        QCOMPARE(dir->readFile(QStringLiteral("InSuccessInfo.txt")).count("\r\n"), in);
    }

    // The workbook is opened when it is chosen and its sheet read from there: a file put in
    // its place on the disk since is not read.
    void wizardReadsTheChosenBook_data()
    {
        QTest::addColumn<bool>("xlsx");
        QTest::newRow("xls") << false;
        QTest::newRow("xlsx") << true;
    }
    void wizardReadsTheChosenBook()
    {
        QFETCH(bool, xlsx);
        const QString path = writeBook(dir->path(), QStringLiteral("一次"), QStringLiteral("第一页"),
                                       {QStringLiteral("客户编号"), QStringLiteral("客户名称")},
                                       {{QStringLiteral("O1"), QStringLiteral("一次")}}, xlsx);
        TFrm_AA_InputData1 dlg;
        dlg.InputMode = ikCustomers;
        dlg.show();
        dlg.ChooseFile(path);
        QCOMPARE(dlg.Box_Sheet->currentText(), QStringLiteral("第一页"));
        const QString other = path + QStringLiteral(".new");
        {
            QFile f(other);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(4096, 'x'));
        }
        QVERIFY(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()) == 0);
        dlg.BitBtn2Click();
        QVERIFY(WaitForWorkers(&dlg, 20000));
        QCOMPARE(dlg.PageControl1->currentIndex(), 1);
        QCOMPARE(dlg.MappedColumn(0), 0);
        QCOMPARE(dlg.MappedColumn(1), 1);
    }

    // The wizard: file and sheet, the automatic mapping, the required-column check, the import
    // with its result lists, going back and importing again, and the result files.
    void wizard()
    {
        const QString path = writeBook(dir->path(), QStringLiteral("客户资料"), QStringLiteral("第一页"),
                                       {QStringLiteral("客户编号"), QStringLiteral("客户名称"), QStringLiteral("地址")},
                                       {{QStringLiteral("W1"), QStringLiteral("维新"), QStringLiteral("北街")},
                                        {QVariant(), QStringLiteral("无码"), QVariant()}},
                                       true);
        TFrm_AA_InputData1 dlg;
        dlg.InputMode = ikCustomers;
        dlg.show();
        QCOMPARE(dlg.windowTitle(), QStringLiteral("导入客户资料"));
        QStringList texts;
        answerNextBox(QMessageBox::Ok, &texts);
        dlg.BitBtn2Click();
        QCOMPARE(texts.value(0), QStringLiteral("请选择您要导入的文件！"));

        dlg.ChooseFile(path);
        QCOMPARE(dlg.Box_Sheet->currentText(), QStringLiteral("第一页"));
        dlg.BitBtn2Click();   // the sheet is read on a worker
        QVERIFY(WaitForWorkers(&dlg, 20000));
        QCOMPARE(dlg.PageControl1->currentIndex(), 1);
        QCOMPARE(dlg.ValueListEditor1->rowCount(), 15);
        QCOMPARE(dlg.MappedColumn(0), 0);
        QCOMPARE(dlg.MappedColumn(1), 1);
        QCOMPARE(dlg.MappedColumn(7), 2);   // 地址
        QCOMPARE(dlg.MappedColumn(2), -1);
        if (!shotDir().isEmpty())
            dlg.grab().save(shotDir() + QStringLiteral("/import-mapping.png"));

        // Delete empties a mapping; a required one left empty blocks the import.
        dlg.ValueListEditor1->setCurrentCell(1, 1);
        QTest::keyClick(dlg.ValueListEditor1, Qt::Key_Delete);
        QCOMPARE(dlg.MappedColumn(1), -1);
        texts.clear();
        answerNextBox(QMessageBox::Ok, &texts);
        dlg.BitBtn2Click();
        QCOMPARE(texts.value(0), QStringLiteral("带*号的为必选字段，请重新选择！"));
        QCOMPARE(dlg.PageControl1->currentIndex(), 1);

        dlg.SetMapping(1, QStringLiteral("客户名称"));
        dlg.BitBtn2Click();
        QCOMPARE(dlg.PageControl1->currentIndex(), 2);
        QVERIFY(WaitForWorkers(&dlg, 20000));
        QCOMPARE(dlg.ListView3->topLevelItemCount(), 2);
        QCOMPARE(dlg.ListView2->topLevelItemCount(), 0);
        QVERIFY(!dlg.BitBtn2->isEnabled());
        QCOMPARE(col("aa_company", "adr", "维新").toString(), QStringLiteral("北街"));

        // Back and again: the coded row is now a duplicate.
        dlg.BitBtn1Click();
        QCOMPARE(dlg.PageControl1->currentIndex(), 1);
        dlg.BitBtn2Click();
        QVERIFY(WaitForWorkers(&dlg, 20000));
        QCOMPARE(dlg.ListView2->topLevelItemCount(), 1);
        QCOMPARE(dlg.ListView2->topLevelItem(0)->text(0), QStringLiteral("导入失败！行(2)客户编号重复！"));

        // The error list goes to its file; no desktop program opens it here, which is said.
        answerNextBox(QMessageBox::Ok);
        dlg.N2Click();
        QFile f(dir->path() + QStringLiteral("/InErrorInfo.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("导入失败！行(2)客户编号重复！\r\n"));
        if (!shotDir().isEmpty())
            dlg.grab().save(shotDir() + QStringLiteral("/import-results.png"));
        dlg.close();
    }

private:
    std::unique_ptr<TestProgramDir> dir;
    QTemporaryDir m_files;   // workbooks made for the data of a test
};

QTEST_MAIN(TestImport)
#include "test_import.moc"
