// Writes the seed workbooks of fuzz_xls and fuzz_xlsx (fuzz/seeds/xls, fuzz/seeds/xlsx): small
// valid workbooks of several sheet shapes, so that a run starts inside the cell readers. The
// program's own writers make most of them; the cell kinds they never write (inline and
// formula strings, booleans, errors, ISO dates, merged and skipped cells, rich and phonetic
// shared strings, a custom date format) are put into a zip by hand.
//   make_workbook_seeds <fuzz/seeds folder>
#include "platform/excel/Workbook.h"
#include "tests/support/ZipEntry.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QTime>

#include <cstdio>

namespace {

const QByteArray kNs = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// Two sheets: cells of every kind the reader knows, and a sheet of rows out of order.
bool handMadeXlsx(const QString &path)
{
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook " + kNs
        + " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><workbookPr date1904=\"0\"/>"
          "<sheets><sheet name=\"客户\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Gaps\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>";
    const QByteArray rels =
        "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "<Relationship Id=\"rId2\" Type=\"worksheet\" Target=\"/xl/worksheets/sheet2.xml\"/></Relationships>";
    const QByteArray styles =
        "<?xml version=\"1.0\"?><styleSheet " + kNs
        + "><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/></numFmts>"
          "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"21\"/></cellXfs></styleSheet>";
    const QByteArray shared =
        "<?xml version=\"1.0\"?><sst " + kNs
        + " count=\"4\" uniqueCount=\"4\"><si><t>编号</t></si><si><t xml:space=\"preserve\"> 名称 </t></si>"
          "<si><r><rPr><b/></rPr><t>粗</t></r><r><t>体</t></r></si>"
          "<si><t>東京</t><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh></si></sst>";
    const QByteArray sheet1 =
        "<?xml version=\"1.0\"?><worksheet " + kNs
        + "><dimension ref=\"A1:H4\"/><sheetData>"
          "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" t=\"s\"><v>2</v></c></row>"
          "<row r=\"2\"><c r=\"A2\"><v>42</v></c><c r=\"B2\"><v>-12.5</v></c><c r=\"C2\" s=\"1\"><v>44400</v></c>"
          "<c r=\"D2\" s=\"2\"><v>44400.5</v></c><c r=\"E2\" s=\"3\"><v>0.75</v></c><c r=\"F2\" t=\"b\"><v>1</v></c>"
          "<c r=\"G2\" t=\"e\"><v>#DIV/0!</v></c><c r=\"H2\" t=\"s\"><v>3</v></c></row>"
          "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>内联</t></is></c><c r=\"B3\" t=\"str\"><f>A3&amp;\"x\"</f><v>内联x</v></c>"
          "<c r=\"C3\" t=\"d\"><v>2021-07-23T10:30:00</v></c><c r=\"D3\" t=\"d\"><v>2021-07-23</v></c><c r=\"F3\"/>"
          "<c t=\"n\"><v>1E+300</v></c><c><v>7</v></c></row>"
          "<row r=\"4\" spans=\"1:3\"><c r=\"A4\" t=\"inlineStr\"><is><r><t>富</t></r><r><t>文本</t></r></is></c></row>"
          "</sheetData><mergeCells count=\"1\"><mergeCell ref=\"A4:C4\"/></mergeCells></worksheet>";
    const QByteArray sheet2 = "<?xml version=\"1.0\"?><worksheet " + kNs
                              + "><sheetData><row r=\"3\"><c r=\"C3\"><v>3</v></c></row><row r=\"1\"><c r=\"A1\" t=\"s\">"
                                "<v>0</v></c></row><row><c><v>5</v></c></row><row r=\"9\"/></sheetData></worksheet>";
    return writeZipEntries(path, {{QStringLiteral("[Content_Types].xml"), "<?xml version=\"1.0\"?><Types/>"},
                           {QStringLiteral("xl/workbook.xml"), workbook},
                           {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
                           {QStringLiteral("xl/styles.xml"), styles},
                           {QStringLiteral("xl/sharedStrings.xml"), shared},
                           {QStringLiteral("xl/worksheets/sheet1.xml"), sheet1},
                           {QStringLiteral("xl/worksheets/sheet2.xml"), sheet2}});
}

vexcel::Sheet numbers()
{
    vexcel::Sheet s;
    s.name = QStringLiteral("数字");
    s.headers = {QStringLiteral("整数"), QStringLiteral("小数"), QStringLiteral("大数")};
    s.numberFormats = {QString(), QStringLiteral("#,##0.00"), QStringLiteral("0.00")};
    s.rows = {{1, 12.5, 1e15}, {-7, -0.001, -1e300}, {0, 3.14159, 4294967296.0}, {QVariant(), 2.5, QVariant()}};
    return s;
}

vexcel::Sheet texts()
{
    vexcel::Sheet s;
    s.name = QStringLiteral("文字");
    s.headers = {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("说明")};
    for (int i = 0; i < 12; ++i)
        s.rows << QVector<QVariant>{QStringLiteral("CP%1").arg(i % 4), QStringLiteral("写真喷绘"),
                                    i % 3 ? QVariant() : QVariant(QStringLiteral("含'引号\"与<符号>&"))};
    return s;
}

vexcel::Sheet dates()
{
    vexcel::Sheet s;
    s.name = QStringLiteral("日期");
    s.headers = {QStringLiteral("日期"), QStringLiteral("时间"), QStringLiteral("真假")};
    s.rows = {{QDate(2021, 7, 23), QDateTime(QDate(2021, 7, 23), QTime(10, 30)), true},
              {QDate(1900, 3, 1), QDateTime(QDate(2000, 1, 1), QTime(0, 0, 1)), false}};
    return s;
}

// A string longer than one record holds: its SST continues over CONTINUE records, the
// characters once 8 bit and once 16 bit.
vexcel::Sheet longStrings()
{
    vexcel::Sheet s;
    s.name = QStringLiteral("长文本");
    s.headers = {QStringLiteral("文本")};
    s.rows = {{QString(9000, QLatin1Char('x'))}, {QString(5000, QChar(0x559D))}, {QStringLiteral("短")}};
    return s;
}

bool report(bool ok, const QString &path)
{
    std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <fuzz/seeds folder>\n", argv[0]);
        return 2;
    }
    const QDir seeds(QString::fromLocal8Bit(argv[1]));
    seeds.mkpath(QStringLiteral("xls"));
    seeds.mkpath(QStringLiteral("xlsx"));
    bool ok = true;
    const QList<QPair<QString, vexcel::Sheet>> sheets{{QStringLiteral("numbers"), numbers()},
                                                       {QStringLiteral("texts"), texts()},
                                                       {QStringLiteral("dates"), dates()},
                                                       {QStringLiteral("long_strings"), longStrings()}};
    for (const auto &s : sheets) {
        const QString xls = seeds.filePath(QStringLiteral("xls/") + s.first + QStringLiteral(".xls"));
        const QString xlsx = seeds.filePath(QStringLiteral("xlsx/") + s.first + QStringLiteral(".xlsx"));
        ok = report(vexcel::writeXls(s.second, xls), xls) && ok;
        ok = report(vexcel::writeXlsx(s.second, xlsx), xlsx) && ok;
    }
    // rows past a sheet's ceiling continue on further sheets
    vexcel::XlsOptions split;
    split.maxRowsPerSheet = 5;
    const QString parts = seeds.filePath(QStringLiteral("xls/three_sheets.xls"));
    ok = report(vexcel::writeXls(texts(), parts, nullptr, split), parts) && ok;
    const QString hand = seeds.filePath(QStringLiteral("xlsx/cell_kinds.xlsx"));
    ok = report(handMadeXlsx(hand), hand) && ok;
    return ok ? 0 : 1;
}
