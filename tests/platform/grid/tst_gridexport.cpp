// Grid export: file names, each format's content against files kept beside this test, ticked
// rows only, groups and footer, XLS read back with our reader, XLSX sheet XML, failed writes,
// a grid's snapshot written on another thread, a stopped export.

#include "GridTestData.h"
#include "platform/excel/Workbook.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridExport.h"
#include "ZipEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using namespace vgrid;

static QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One row per export format.
static void everyFormat()
{
    QTest::addColumn<int>("format");
    for (int f = 1; f <= 5; ++f)
        QTest::newRow(qPrintable(exportExtension(ExportFormat(f)))) << f;
}

static QString expectedPath(const QString &name)
{
    return QFINDTESTDATA(QStringLiteral("expected/") + name);
}

class TestGridExport : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    vdb::MemTable table;
    QString path(const QString &n) const { return m_dir.filePath(n); }

    // Set VEL_WRITE_EXPECTED=1 to refresh the expected files from the current output.
    void compareWithExpected(const QString &file, const QString &expected)
    {
        const QByteArray got = readAll(file);
        if (qEnvironmentVariableIsSet("VEL_WRITE_EXPECTED")) {
            QFile f(QString::fromLocal8Bit(qgetenv("VEL_SOURCE_DIR")) + QStringLiteral("/tests/platform/grid/expected/") + expected);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(got);
            return;
        }
        const QString ep = expectedPath(expected);
        QVERIFY2(!ep.isEmpty(), qPrintable(expected));
        QCOMPARE(QString::fromUtf8(got), QString::fromUtf8(readAll(ep)));
        QCOMPARE(got, readAll(ep));
    }

private slots:
    void init()
    {
        table.close();
        fillBills(table);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("written");
        QTest::newRow("no extension") << "/tmp/客户目录_20210723101530" << 1 << "/tmp/客户目录_20210723101530.xlsx";
        QTest::newRow("other export extension") << "/tmp/a.xlsx" << 3 << "/tmp/a.txt";
        QTest::newRow("same, other case") << "/tmp/a.XLS" << 2 << "/tmp/a.XLS";
        QTest::newRow("not an export extension") << "/tmp/v1.2" << 4 << "/tmp/v1.2.html";
        QTest::newRow("blanks") << "  /tmp/b.csv  " << 3 << "/tmp/b.txt";
        QTest::newRow("dot folder") << "/tmp/x.dir/name" << 5 << "/tmp/x.dir/name.xml";
        QTest::newRow("trailing dot") << "/tmp/c." << 2 << "/tmp/c.xls";
    }
    void fileNames()
    {
        QFETCH(QString, typed);
        QFETCH(int, filter);
        QFETCH(QString, written);
        QCOMPARE(withExportExtension(typed, exportFormatForFilter(filter)), written);
    }

    void filterEntries()
    {
        QCOMPARE(exportFilter(), QStringLiteral("Excel2007 文件(*.xlsx);;Excel2003 文件(*.xls);;文本文件(*.txt);;HTML文件(*.html);;XML文件(*.xml)"));
        QCOMPARE(exportFormatForFilterText(QStringLiteral("文本文件(*.txt)")), ExportFormat::Text);
        QCOMPARE(exportFormatForFilter(0), ExportFormat::Xlsx);
    }

    // The table-level export: shown columns in order, captions, texts as the grid shows them.
    void tableFormats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << int(ExportFormat::Text) << "bills.txt";
        QTest::newRow("html") << int(ExportFormat::Html) << "bills.html";
        QTest::newRow("xml") << int(ExportFormat::Xml) << "bills.xml";
    }
    void tableFormats()
    {
        QFETCH(int, format);
        QFETCH(QString, expected);
        QVector<GridColumn> cols = billColumns();
        cols[4].visible = false;       // hidden columns stay out
        cols[7].order = -1;            // the memo column first
        ExportOptions o;
        o.sheetName = QStringLiteral("业务查询");
        const QString file = path(expected);
        QString err;
        QVERIFY2(exportTable(table, cols, ExportFormat(format), file, &err, o), qPrintable(err));
        compareWithExpected(file, expected);
    }

    // The grid export: ticked rows only, in view order, with groups and the footer.
    void gridGroupsTicksFooter()
    {
        DataGrid grid;
        grid.setColumns(billColumns());
        grid.setTable(&table);
        grid.setCheckBoxes(true);
        grid.setGroupColumns({QStringLiteral("billtype")});
        grid.setRowChecked(0, true);
        grid.setRowChecked(3, true);
        grid.collapseAll();            // exports show groups expanded
        QString err;
        QVERIFY2(exportGrid(grid, ExportFormat::Text, path("grid.txt"), &err), qPrintable(err));
        compareWithExpected(path("grid.txt"), QStringLiteral("grid.txt"));
        // without ticks nothing but the header and the footer
        grid.setAllChecked(false);
        QVERIFY(exportGrid(grid, ExportFormat::Text, path("none.txt"), &err));
        QCOMPARE(readAll(path("none.txt")).count("\r\n"), 2);
        // without check boxes every row
        grid.setCheckBoxes(false);
        grid.setGroupColumns({});
        grid.sortByColumn(3, Qt::AscendingOrder);
        ExportOptions o;
        o.textSeparator = QLatin1Char('\t');
        o.includeSummaries = false;
        QVERIFY(exportGrid(grid, ExportFormat::Text, path("all.txt"), &err, o));
        const QList<QByteArray> lines = readAll(path("all.txt")).split('\n');
        QCOMPARE(lines.size(), 7);
        QVERIFY(lines[1].startsWith("XS005\t"));
        QVERIFY(lines[5].startsWith("XS004\t"));
    }

    // XLS: read back with our reader: Chinese text, numbers as numbers, empty cells, dates.
    void xlsReadBack()
    {
        DataGrid grid;
        grid.setColumns(billColumns());
        grid.setTable(&table);
        QString err;
        QVERIFY2(exportGrid(grid, ExportFormat::Xls, path("bills.xls"), &err), qPrintable(err));
        QVector<QVector<QVariant>> rows;
        QVERIFY2(vexcel::readXls(path("bills.xls"), &rows, &err), qPrintable(err));
        QCOMPARE(rows.size(), 1 + 5 + 1);
        QCOMPARE(rows[0][1].toString(), QStringLiteral("客户名称"));
        QCOMPARE(rows[1][1].toString(), QStringLiteral("上海印务"));
        QCOMPARE(rows[1][2].toString(), QStringLiteral("收款"));
        QCOMPARE(rows[1][3].typeId(), QMetaType::Double);
        QCOMPARE(rows[1][3].toDouble(), 1234.5);
        QCOMPARE(rows[3][3].toDouble(), 0.13);   // as the grid shows it (#,##0.00)
        QCOMPARE(rows[4][3].toLongLong(), 1000000LL);
        QCOMPARE(rows[5][3].toDouble(), -50.75);
        QCOMPARE(rows[1][5].toDate(), QDate(2021, 7, 1));
        QVERIFY(rows[5][5].isNull());            // no date
        QVERIFY(rows[4].size() < 8);             // no memo: the cell stays empty
        QCOMPARE(rows[3][7].toString(), QStringLiteral("含税, \"加急\""));
        // the footer line
        QCOMPARE(rows[6][0].toString(), QStringLiteral("合计"));
        QCOMPARE(rows[6][3].toDouble(), 1001383.88);
    }

    // A workbook stores money as the grid shows it: rounded to the column's decimals (half away
    // from zero), not with the binary remainder a sum leaves (360506.7899999996); the footer's
    // sum likewise. Read back with the program's own readers.
    void exportedMoneyAsShown_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("xls") << int(ExportFormat::Xls);
        QTest::newRow("xlsx") << int(ExportFormat::Xlsx);
    }
    void exportedMoneyAsShown()
    {
        QFETCH(int, format);
        const double sums[] = {360506.7899999996, -0.005, 99999999.994999, 0.1 + 0.2, -50.75};
        for (int r = 0; r < 5; ++r)
            table.setValue(r, 3, sums[r]);
        DataGrid grid;
        grid.setColumns(billColumns());
        grid.setTable(&table);
        QCOMPARE(grid.displayText(0, 3), QStringLiteral("360,506.79"));
        const QString file = path(QStringLiteral("money.") + exportExtension(ExportFormat(format)));
        QString err;
        QVERIFY2(exportGrid(grid, ExportFormat(format), file, &err), qPrintable(err));
        QVector<QVector<QVariant>> rows;
        QVERIFY2(vexcel::readWorkbook(file, &rows, &err), qPrintable(err));
        QCOMPARE(rows.size(), 1 + 5 + 1);
        const double shown[] = {360506.79, -0.01, 99999999.99, 0.3, -50.75};
        for (int r = 0; r < 5; ++r)
            QCOMPARE(rows[r + 1][3].toDouble(), shown[r]);
        QCOMPARE(rows[6][3].toDouble(), 100360456.33);   // the footer: the sum as shown
        QCOMPARE(grid.footerText(3), QStringLiteral("100,360,456.33"));
    }

    void xlsxSheet()
    {
        QString err;
        QVERIFY2(exportTable(table, billColumns(), ExportFormat::Xlsx, path("bills.xlsx"), &err), qPrintable(err));
        const QByteArray xml = unzipEntry(path("bills.xlsx"), "xl/worksheets/sheet1.xml");
        QVERIFY(xml.contains("<v>1234.5</v>"));
        QVERIFY(xml.contains("<v>1000000</v>"));
        QVERIFY(xml.contains(QStringLiteral("<t>上海印务</t>").toUtf8()));
        QVERIFY(xml.contains(QStringLiteral("<t>单据编号</t>").toUtf8()));
        const QByteArray styles = unzipEntry(path("bills.xlsx"), "xl/styles.xml");
        QVERIFY(styles.contains("formatCode=\"#,##0.00\""));
        QVector<QVector<QVariant>> rows;
        QVERIFY(vexcel::readXlsx(path("bills.xlsx"), &rows, &err));
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[5][3].toDouble(), -50.75);
        QCOMPARE(rows[1][5].toDate(), QDate(2021, 7, 1));
        QCOMPARE(rows[1][6].toBool(), true);
    }

    // Text a spreadsheet would take for a formula goes into the text formats with an
    // apostrophe in front; numbers (also negative ones) stay as they are. The workbook
    // formats keep such a text as text without it.
    void textExportsNeutraliseFormulas_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("text") << int(ExportFormat::Text);
        QTest::newRow("html") << int(ExportFormat::Html);
        QTest::newRow("xls") << int(ExportFormat::Xls);
        QTest::newRow("xlsx") << int(ExportFormat::Xlsx);
    }
    void textExportsNeutraliseFormulas()
    {
        QFETCH(int, format);
        const QStringList memos{QStringLiteral("=HYPERLINK(\"http://example.invalid\",\"点这里\")"), QStringLiteral("+1+1"),
                                QStringLiteral("-2+3"), QStringLiteral("@SUM(A1)"), QStringLiteral("含=号")};
        for (int r = 0; r < memos.size(); ++r)
            table.setValue(r, 7, memos[r]);
        const QString file = path(QStringLiteral("formula.") + exportExtension(ExportFormat(format)));
        QString err;
        QVERIFY2(exportTable(table, billColumns(), ExportFormat(format), file, &err), qPrintable(err));
        if (format == int(ExportFormat::Xls) || format == int(ExportFormat::Xlsx)) {
            QVector<QVector<QVariant>> rows;
            QVERIFY2(vexcel::readWorkbook(file, &rows, &err), qPrintable(err));
            for (int r = 0; r < memos.size(); ++r)
                QCOMPARE(rows[r + 1][7].toString(), memos[r]);
            return;
        }
        const QString text = QString::fromUtf8(readAll(file));
        const bool html = format == int(ExportFormat::Html);
        for (int r = 0; r < 4; ++r) {
            const QString quoted = html ? memos[r].toHtmlEscaped() : memos[r];
            const QString written = format == int(ExportFormat::Text) && r == 0
                                        ? QStringLiteral("\"'") + QString(quoted).replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"')
                                        : QLatin1Char('\'') + quoted;
            QVERIFY2(text.contains(written), qPrintable(memos[r]));
        }
        QVERIFY(text.contains(QStringLiteral("含=号")) && !text.contains(QStringLiteral("'含=号")));
        QVERIFY(text.contains(QStringLiteral("-50.75")) && !text.contains(QStringLiteral("'-50.75")));
    }

    // What the program exports as a workbook reads back whole through the import's readers,
    // long cells included (a cell holds at most 32 767 characters in either format).
    void workbookExportsReadBack_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("length");
        for (int f : {int(ExportFormat::Xls), int(ExportFormat::Xlsx)})
            for (int n : {20000, 40000})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(exportExtension(ExportFormat(f))).arg(n))) << f << n;
    }
    void workbookExportsReadBack()
    {
        QFETCH(int, format);
        QFETCH(int, length);
        QString memo;
        for (int i = 0; i < length; ++i)
            memo += QChar(0x4E00 + (i * 31) % 20000);
        table.setValue(1, 7, memo);
        const QString file = path(QStringLiteral("long.") + exportExtension(ExportFormat(format)));
        QString err;
        QVERIFY2(exportTable(table, billColumns(), ExportFormat(format), file, &err), qPrintable(err));
        QVector<QVector<QVariant>> rows;
        QVERIFY2(vexcel::readWorkbook(file, &rows, &err), qPrintable(err));
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[2][7].toString(), memo.left(32767));
        QCOMPARE(rows[1][1].toString(), QStringLiteral("上海印务"));
        QCOMPARE(rows[1][3], QVariant(1234.5));
        QCOMPARE(rows[1][5], QVariant(QDate(2021, 7, 1)));
        QCOMPARE(rows[3][7].toString(), QStringLiteral("含税, \"加急\""));
        QCOMPARE(rows[5][3], QVariant(-50.75));
    }

    // A failed export leaves the old file whole and reports the failure.
    void failedExport_data() { everyFormat(); }
    void failedExport()
    {
        QFETCH(int, format);
        QString err;
        QVERIFY(!exportTable(table, billColumns(), ExportFormat(format), path("missing/dir/x"), &err));
        QVERIFY(!err.isEmpty());
        // an existing file is replaced only by a complete one
        const QString p = path(QStringLiteral("keep.") + exportExtension(ExportFormat(format)));
        QVERIFY(exportTable(table, billColumns(), ExportFormat(format), p, &err));
        const QByteArray before = readAll(p);
        QVERIFY(!before.isEmpty());
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        const bool wrote = exportTable(table, {}, ExportFormat(format), p, &err);
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!wrote)   // (root may write anyway)
            QCOMPARE(readAll(p), before);
    }

    // A grouped grid with its footer, as an Excel 2003 workbook: the same bytes as the file
    // kept beside this test (written before the sheets went through a temporary file).
    void groupedGridXlsAsBefore()
    {
        DataGrid grid;
        grid.setColumns(billColumns());
        grid.setTable(&table);
        grid.setGroupColumns({QStringLiteral("billtype")});
        grid.collapseAll();
        QString err;
        QVERIFY2(exportGrid(grid, ExportFormat::Xls, path("grid_groups.xls"), &err), qPrintable(err));
        compareWithExpected(path("grid_groups.xls"), QStringLiteral("grid_groups.xls"));
    }

    // The snapshot taken on the UI thread and written on another one gives the file the grid
    // gives at once, also after the grid's table changed meanwhile.
    void snapshotWrittenOnAnotherThread_data() { everyFormat(); }
    void snapshotWrittenOnAnotherThread()
    {
        QFETCH(int, format);
        DataGrid grid;
        grid.setColumns(billColumns());
        grid.setTable(&table);
        grid.setCheckBoxes(true);
        grid.setGroupColumns({QStringLiteral("billtype")});
        grid.setRowChecked(0, true);
        grid.setRowChecked(2, true);
        grid.setRowChecked(4, true);
        const QString ext = exportExtension(ExportFormat(format));
        const QString direct = path(QStringLiteral("direct.") + ext);
        const QString later = path(QStringLiteral("later.") + ext);
        QString err;
        QVERIFY2(exportGrid(grid, ExportFormat(format), direct, &err), qPrintable(err));

        const GridSnapshot snap = snapshotGrid(grid);
        QVERIFY(snap.lineCount() > 3 + 2);   // the rows, their groups and the footer
        table.setValue(0, 1, QStringLiteral("改过的名称"));
        table.setValue(2, 3, 999.0);
        bool ok = false;
        QString threadErr;
        std::thread worker([&]() { ok = writeGridSnapshot(snap, ExportFormat(format), later, &threadErr); });
        worker.join();
        QVERIFY2(ok, qPrintable(threadErr));
        if (format == int(ExportFormat::Xlsx)) {   // zip entries carry their time
            QVector<QVector<QVariant>> a, b;
            QVERIFY(vexcel::readXlsx(direct, &a, &err));
            QVERIFY(vexcel::readXlsx(later, &b, &err));
            QCOMPARE(b, a);
        } else {
            QCOMPARE(readAll(later), readAll(direct));
        }
    }

    // An export stopped by its progress writes nothing: an existing file stays as it was and
    // no temporary file is left beside it.
    void stoppedExportLeavesNoFile_data() { everyFormat(); }
    void stoppedExportLeavesNoFile()
    {
        QFETCH(int, format);
        QTemporaryDir dir;
        const QString ext = exportExtension(ExportFormat(format));
        const QString fresh = dir.filePath(QStringLiteral("fresh.") + ext);
        const QString kept = dir.filePath(QStringLiteral("kept.") + ext);
        QFile old(kept);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
        old.close();
        // many lines, stopped after the first thousands
        vdb::MemTable big;
        big.setFields(table.fields());
        for (int i = 0; i < 5000; ++i)
            big.appendRaw(QVector<QVariant>{QStringLiteral("XS%1").arg(i), QStringLiteral("客户%1").arg(i % 97),
                                            qlonglong(i % 3), i * 1.25});
        int calls = 0;
        ExportOptions o;
        o.progress = [&calls](int done, int total) {
            [&] { QCOMPARE(total, 5000); }();
            ++calls;
            return done < 2048;
        };
        QString err;
        QVERIFY(!exportTable(big, billColumns(), ExportFormat(format), fresh, &err, o));
        QCOMPARE(err, vexcel::stoppedText());
        QCOMPARE(calls, 3);   // at lines 0, 1024 and 2048
        QVERIFY(!QFile::exists(fresh));
        QVERIFY(!exportTable(big, billColumns(), ExportFormat(format), kept, &err, o));
        QCOMPARE(readAll(kept), QByteArray("old content"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kept.") + ext});
    }

    // A sheet too long for one Excel 2003 sheet continues on the next ones, its rows going
    // through the writer's temporary file in several pieces; read back, both workbook formats
    // hold the same cells.
    void longXlsMatchesXlsx()
    {
        vexcel::Sheet sheet;
        sheet.headers = QStringList{QStringLiteral("编号"), QStringLiteral("客户"), QStringLiteral("日期"),
                                    QStringLiteral("备注")};
        for (int c = 0; c < 20; ++c)
            sheet.headers << QStringLiteral("数%1").arg(c);
        for (int i = 0; i < 5000; ++i) {
            QVector<QVariant> row{QStringLiteral("XS%1").arg(i), QStringLiteral("客户%1").arg(i % 97),
                                  QDate(2021, 1, 1).addDays(i % 365),
                                  i % 5 ? QVariant() : QVariant(QStringLiteral("备注%1").arg(i))};
            for (int c = 0; c < 20; ++c)   // so many numbers that the sheets pass the flush size
                row << i * 0.25 + c * 1000.125;
            sheet.rows << row;
        }
        QString err;
        vexcel::XlsOptions o;
        o.maxRowsPerSheet = 1500;
        QVERIFY2(vexcel::writeXls(sheet, path("long.xls"), &err, o), qPrintable(err));
        QVERIFY(QFileInfo(path("long.xls")).size() > 1 << 20);
        QVERIFY2(vexcel::writeXlsx(sheet, path("long.xlsx"), &err), qPrintable(err));
        QVector<QVector<QVariant>> xls, xlsx;
        QVERIFY2(vexcel::readXlsx(path("long.xlsx"), &xlsx, &err), qPrintable(err));
        for (int sh = 0; sh < 4; ++sh) {
            QVector<QVector<QVariant>> part;
            vexcel::ReadOptions ro;
            ro.sheet = sh;
            QVERIFY2(vexcel::readXls(path("long.xls"), &part, &err, ro), qPrintable(err));
            QCOMPARE(part.first(), xlsx.first());
            xls += sh == 0 ? part : part.mid(1);
        }
        QCOMPARE(xls.size(), 5001);
        QCOMPARE(xls, xlsx);
    }
};

QTEST_MAIN(TestGridExport)
#include "tst_gridexport.moc"
