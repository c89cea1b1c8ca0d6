// Workbook writers and readers: XLS files of our BIFF8 writer read back with our reader, XLSX
// files of libxlsxwriter unzipped and read back, XLSX files with shared strings and dates.

#include "platform/excel/Workbook.h"
#include "ZipEntry.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <zip.h>

using Rows = QVector<QVector<QVariant>>;

static void writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    QVERIFY(writeZipEntries(path, entries));
}

// A sheet with the cases that matter: Chinese and Latin text, whole and decimal numbers,
// numbers that RK cannot hold, negatives, empty cells in the middle and at the end, dates.
static vexcel::Sheet sampleSheet()
{
    vexcel::Sheet s;
    s.name = QStringLiteral("客户目录");
    s.headers = {QStringLiteral("客户编号"), QStringLiteral("客户名称"), QStringLiteral("金额"),
                 QStringLiteral("开单日期"), QStringLiteral("备注")};
    s.numberFormats = {QString(), QString(), QStringLiteral("#,##0.00"), QString(), QString()};
    s.widths = {80, 160, 90, 90, 120};
    s.rows = {
        {QStringLiteral("KH0001"), QStringLiteral("栖墨广告有限公司"), 1234.56, QDate(2021, 7, 23), QStringLiteral("首单")},
        {QStringLiteral("KH0002"), QStringLiteral("O'Neil & Sons <Print>"), qlonglong(42), QVariant(), QStringLiteral("")},
        {QStringLiteral("KH0003"), QVariant(), -0.1, QDate(1900, 1, 1), QVariant()},
        {QStringLiteral("KH0004"), QStringLiteral("栖墨广告有限公司"), 123456789012.25, QDate(2000, 2, 29), QStringLiteral("重复名称")},
        {QStringLiteral("KH0005"), QStringLiteral("大数"), 1.0e-7, QVariant(), QVariant()},
    };
    return s;
}

static Rows expectedRows(const vexcel::Sheet &s)
{
    Rows out;
    QVector<QVariant> h;
    for (const QString &x : s.headers)
        h << x;
    out << h;
    for (const auto &r : s.rows) {
        QVector<QVariant> row;
        for (const QVariant &v : r) {
            if (v.typeId() == QMetaType::Double && v.toDouble() == qlonglong(v.toDouble()))
                row << QVariant(qlonglong(v.toDouble()));
            else if (v.typeId() == QMetaType::QString && v.toString().isEmpty())
                row << QVariant();
            else
                row << v;
        }
        while (!row.isEmpty() && row.last().isNull())
            row.removeLast();
        out << row;
    }
    return out;
}

static void compareRows(const Rows &got, const Rows &want)
{
    QCOMPARE(got.size(), want.size());
    for (int r = 0; r < want.size(); ++r) {
        QCOMPARE(got[r].size(), want[r].size());
        for (int c = 0; c < want[r].size(); ++c) {
            const QVariant &a = got[r][c], &b = want[r][c];
            if (b.typeId() == QMetaType::Double) {
                QVERIFY2(qAbs(a.toDouble() - b.toDouble()) <= qAbs(b.toDouble()) * 1e-15,
                         qPrintable(QStringLiteral("r%1c%2: %3 vs %4").arg(r).arg(c).arg(a.toString(), b.toString())));
            } else {
                QVERIFY2(a == b && a.typeId() == b.typeId(),
                         qPrintable(QStringLiteral("r%1c%2: %3 (%4) vs %5 (%6)")
                                        .arg(r).arg(c).arg(a.toString(), a.typeName(), b.toString(), b.typeName())));
            }
        }
    }
}

class TestWorkbook : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString path(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void excelSerials_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<double>("serial");
        QTest::newRow("first day") << QDate(1900, 1, 1) << 1.0;
        QTest::newRow("before the phantom leap day") << QDate(1900, 2, 28) << 59.0;
        QTest::newRow("after it") << QDate(1900, 3, 1) << 61.0;
        QTest::newRow("build date") << QDate(2021, 7, 23) << 44400.0;
    }
    void excelSerials()
    {
        QFETCH(QDate, date);
        QFETCH(double, serial);
        QCOMPARE(vexcel::excelSerial(date), serial);
        QCOMPARE(vexcel::fromExcelSerial(serial).date(), date);
        const QDateTime dt(date, QTime(13, 45, 30));
        QCOMPARE(vexcel::fromExcelSerial(vexcel::excelSerial(dt)), dt);
    }

    void xlsRoundTrip()
    {
        const vexcel::Sheet s = sampleSheet();
        QString err;
        QVERIFY2(vexcel::writeXls(s, path("a.xls"), &err), qPrintable(err));
        Rows rows;
        QVERIFY2(vexcel::readXls(path("a.xls"), &rows, &err), qPrintable(err));
        compareRows(rows, expectedRows(s));
        QCOMPARE(vexcel::sheetNames(path("a.xls")), QStringList{QStringLiteral("客户目录")});
        // readWorkbook tells the kind by content, not by name
        QFile::copy(path("a.xls"), path("a-renamed.xlsx"));
        QVERIFY(vexcel::readWorkbook(path("a-renamed.xlsx"), &rows, &err));
        compareRows(rows, expectedRows(s));
    }

    // Strings longer than one record continue in CONTINUE records, also in the middle of a
    // string; many unique strings fill the EXTSST index.
    void xlsLongAndManyStrings()
    {
        vexcel::Sheet s;
        s.headers = {QStringLiteral("长文本"), QStringLiteral("编号")};
        QString longCn;
        for (int i = 0; i < 3000; ++i)
            longCn += QChar(0x4E00 + (i * 7) % 2000);
        QString longLatin(9000, QLatin1Char('x'));
        longLatin[4500] = QLatin1Char('M');
        s.rows << QVector<QVariant>{longCn, 1} << QVector<QVariant>{longLatin, 2};
        for (int i = 0; i < 3000; ++i)
            s.rows << QVector<QVariant>{QStringLiteral("名称%1").arg(i), QStringLiteral("B%1").arg(i)};
        s.rows << QVector<QVariant>{longCn + QStringLiteral("尾"), 3};
        QString err;
        QVERIFY2(vexcel::writeXls(s, path("long.xls"), &err), qPrintable(err));
        Rows rows;
        QVERIFY2(vexcel::readXls(path("long.xls"), &rows, &err), qPrintable(err));
        QCOMPARE(rows.size(), s.rows.size() + 1);
        QCOMPARE(rows[1][0].toString(), longCn);
        QCOMPARE(rows[2][0].toString(), longLatin);
        QCOMPARE(rows[2000][0].toString(), QStringLiteral("名称1997"));
        QCOMPARE(rows[2000][1].toString(), QStringLiteral("B1997"));
        QCOMPARE(rows.last()[0].toString(), longCn + QStringLiteral("尾"));
    }

    // More rows than a sheet holds continue on further sheets, each with the header.
    void xlsSplitsSheets()
    {
        vexcel::Sheet s;
        s.name = QStringLiteral("明细");
        s.headers = {QStringLiteral("序"), QStringLiteral("值")};
        for (int i = 0; i < 25; ++i)
            s.rows << QVector<QVariant>{i, i * 1.5};
        vexcel::XlsOptions o;
        o.maxRowsPerSheet = 11;   // header + 10 rows
        QString err;
        QVERIFY2(vexcel::writeXls(s, path("split.xls"), &err, o), qPrintable(err));
        QCOMPARE(vexcel::sheetNames(path("split.xls")),
                 (QStringList{QStringLiteral("明细"), QStringLiteral("明细 (2)"), QStringLiteral("明细 (3)")}));
        Rows rows;
        vexcel::ReadOptions ro;
        ro.sheet = 2;
        QVERIFY2(vexcel::readXls(path("split.xls"), &rows, &err, ro), qPrintable(err));
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[0][1].toString(), QStringLiteral("值"));
        QCOMPARE(rows[1][0].toLongLong(), 20LL);
        QCOMPARE(rows[5][1].toDouble(), 36.0);
    }

    void xlsxWritesNumbersAndText()
    {
        const vexcel::Sheet s = sampleSheet();
        QString err;
        QVERIFY2(vexcel::writeXlsx(s, path("a.xlsx"), &err), qPrintable(err));
        const QByteArray xml = unzipEntry(path("a.xlsx"), "xl/worksheets/sheet1.xml");
        QVERIFY(!xml.isEmpty());
        // numbers are numeric cells, text is stored as text (inline in constant-memory mode)
        QVERIFY(xml.contains("<c r=\"C2\" s=\"") && xml.contains("<v>1234.56</v>"));
        QVERIFY(xml.contains("<v>42</v>"));
        QVERIFY(xml.contains(QStringLiteral("栖墨广告有限公司").toUtf8()));
        QVERIFY(xml.contains("O&apos;Neil &amp; Sons &lt;Print&gt;") || xml.contains("O'Neil &amp; Sons &lt;Print&gt;"));
        QVERIFY(!xml.contains("r=\"B4\""));   // the empty name stays an empty cell
        const QByteArray wb = unzipEntry(path("a.xlsx"), "xl/workbook.xml");
        QVERIFY(wb.contains(QStringLiteral("客户目录").toUtf8()));
        const QByteArray styles = unzipEntry(path("a.xlsx"), "xl/styles.xml");
        QVERIFY(styles.contains("formatCode=\"#,##0.00\""));
        Rows rows;
        QVERIFY2(vexcel::readXlsx(path("a.xlsx"), &rows, &err), qPrintable(err));
        compareRows(rows, expectedRows(s));
    }

    // A workbook as Excel writes it: shared strings with rich runs and phonetic text, a
    // custom date format, booleans, formula strings and gaps in rows and columns.
    void xlsxReadsSharedStrings()
    {
        const QByteArray workbook =
            "<?xml version=\"1.0\"?><workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
            "<sheet name=\"产品\" sheetId=\"1\" r:id=\"rId3\"/></sheets></workbook>";
        const QByteArray rels =
            "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId3\" Type=\"worksheet\" Target=\"worksheets/data.xml\"/></Relationships>";
        const QByteArray shared = QStringLiteral(
            "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" uniqueCount=\"3\">"
            "<si><t>产品名称</t></si>"
            "<si><r><rPr><b/></rPr><t>写真</t></r><r><t xml:space=\"preserve\"> 喷绘</t></r><rPh sb=\"0\" eb=\"1\"><t>xiezhen</t></rPh></si>"
            "<si><t>单价</t></si></sst>").toUtf8();
        const QByteArray styles =
            "<?xml version=\"1.0\"?><styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
            "<numFmts count=\"1\"><numFmt numFmtId=\"170\" formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/></numFmts>"
            "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/><xf numFmtId=\"4\"/></cellXfs></styleSheet>";
        const QByteArray sheet = QStringLiteral(
            "<?xml version=\"1.0\"?><worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
            "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>2</v></c></row>"
            "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>1</v></c><c r=\"B2\" s=\"1\"><v>44400</v></c><c r=\"C2\" s=\"2\"><v>12.5</v></c>"
            "<c r=\"D2\" t=\"b\"><v>1</v></c></row>"
            "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>内联</t></is></c><c r=\"C4\" t=\"str\"><f>A1</f><v>公式</v></c></row>"
            "</sheetData></worksheet>").toUtf8();
        writeZip(path("excel.xlsx"), {{QStringLiteral("xl/workbook.xml"), workbook},
                                      {QStringLiteral("xl/_rels/workbook.xml.rels"), rels},
                                      {QStringLiteral("xl/sharedStrings.xml"), shared},
                                      {QStringLiteral("xl/styles.xml"), styles},
                                      {QStringLiteral("xl/worksheets/data.xml"), sheet}});
        Rows rows;
        QString err;
        QVERIFY2(vexcel::readWorkbook(path("excel.xlsx"), &rows, &err), qPrintable(err));
        const Rows want = {
            {QStringLiteral("产品名称"), QVariant(), QStringLiteral("单价")},
            {QStringLiteral("写真 喷绘"), QDate(2021, 7, 23), 12.5, true},
            {},
            {QStringLiteral("内联"), QVariant(), QStringLiteral("公式")},
        };
        compareRows(rows, want);
        QCOMPARE(vexcel::sheetNames(path("excel.xlsx")), QStringList{QStringLiteral("产品")});
    }

    void readFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("text") << QByteArray("客户编号,客户名称\r\n");
        QTest::newRow("broken ole") << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1garbage", 16);
        QTest::newRow("zip without workbook") << QByteArray("PK\x05\x06" + QByteArray(18, '\0'));
    }
    void readFailures()
    {
        QFETCH(QByteArray, content);
        const QString p = path(QStringLiteral("bad-%1.xls").arg(QTest::currentDataTag()));
        if (!content.isEmpty()) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        Rows rows;
        QString err;
        QVERIFY(!vexcel::readWorkbook(p, &rows, &err));
        QVERIFY(!err.isEmpty());
        QVERIFY(rows.isEmpty());
    }

    // A write that fails leaves the file that was there untouched and no stray files.
    void failedWriteKeepsOldFile()
    {
        const QString p = path("keep/old.xls");
        QDir().mkpath(m_dir.filePath("keep"));
        {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old content");
        }
        vexcel::Sheet wide;
        for (int i = 0; i < 300; ++i)
            wide.headers << QStringLiteral("C%1").arg(i);
        QString err;
        QVERIFY(!vexcel::writeXls(wide, p, &err));
        QVERIFY(!err.isEmpty());
        QFile f(p);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old content"));
        QCOMPARE(QDir(m_dir.filePath("keep")).entryList(QDir::Files | QDir::Hidden).size(), 1);
        QVERIFY(!vexcel::writeXlsx(sampleSheet(), path("no/such/dir/a.xlsx"), &err));
        QVERIFY(!vexcel::writeXls(sampleSheet(), path("no/such/dir/a.xls"), &err));
    }
};

QTEST_GUILESS_MAIN(TestWorkbook)
#include "tst_workbook.moc"
