// Bill printing through print styles: the shipped sample templates rendered to PDF with a fixed
// bill (texts and amounts in words read back with pdftotext), batches, and the print counter
// and log rows after previews and prints, including the faults that must not happen again:
// printing the previous template when a style's file is missing, failing silently, counting a
// print that never happened, and a quote in a style name breaking the log.
#include "PrintFixture.h"

#include "core/Clt_DM2.h"
#include "core/widgets/Worker.h"
#include "ErrorLogText.h"
#include "core/WriteGuard.h"
#include "platform/report/Export.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QtTest>

using namespace pfx;

// Each test slot runs against a fresh PrintProgram built in init and dropped in cleanup. The tests
// also steer the print path through globals: bPrintPreview picks preview or direct print,
// bPrintFixed picks one report for a selection or one print per bill, and iOperStaffId is the
// operator whose count is written.
class TestPrintEngine : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fieldLists();
    void reportFunctionsAnyCase();
    void samplesRenderToPdf_data();
    void samplesRenderToPdf();
    void batchOfThreeBills();
    void previewCountsEachPrint();
    void receiptsLogTheirKind();
    void directPrintNeedsAPrinter();
    void quoteInStyleName();
    void missingTemplateIsRefused();
    void styleListPreviewAndDesignCountNothing();
    void statementPreviewCountsNothing();
    void queryPrintCommand_data();
    void queryPrintCommand();
    void problemsAreToldOnce_data();
    void problemsAreToldOnce();
    void countByAGoneOperator_data();
    void countByAGoneOperator();
    void pdfTextUnderEachFont_data();
    void pdfTextUnderEachFont();

private:
    // Owns the program state for one test function; init creates it and cleanup destroys it, so no
    // test sees another test's counts, log rows or edited templates.
    std::unique_ptr<PrintProgram> m_prog;
};

void TestPrintEngine::init()
{
    m_prog = std::make_unique<PrintProgram>();
    // If the program directory could not be prepared, the test stops here with that directory's
    // own error text rather than failing later on a missing file.
    QVERIFY2(m_prog->dir.ok(), qPrintable(m_prog->dir.error()));
}

void TestPrintEngine::cleanup()
{
    // countByAGoneOperator points the operator at a staff row it has deleted, and cleanup clears
    // that id so the next test does not count prints for that operator.
    iOperStaffId = 0;
    m_prog.reset();
}

// GetPrintFields(kind, part) returns the select list a template's fields come from, aliased with
// the column names the templates use. Only kinds 0 and 1 return a list for part 1. Kinds 2 to 7
// give an empty string there, and the out-of-range kinds 8 and -1 give an empty string as well.
void TestPrintEngine::fieldLists()
{
    // The head list of kind 0 starts with the bill date and bill code and ends with the y1, j1 and
    // f1 columns, aliased as yuan, jiao and fen.
    QVERIFY(GetPrintFields(0, 0).startsWith(QStringLiteral("a.billdate as 开单日期,a.billcode as 单据编号,")));
    QVERIFY(GetPrintFields(0, 0).endsWith(QStringLiteral("a.y1 as 元,a.j1 as 角,a.f1 as 分")));
    QVERIFY(GetPrintFields(1, 1).contains(QStringLiteral("a.t_marea as 总面积")));
    // The lines of kind 1 include the total area and must not expose a cost price column.
    QVERIFY(!GetPrintFields(1, 1).contains(QStringLiteral("成本价")));
    QVERIFY(GetPrintFields(6, 0).contains(QStringLiteral("a.suserdef6 as 自定义6,")));
    // a statement's lines carry what was received on their bill and which line counts the bill once
    QVERIFY(GetPrintFields(6, 0).contains(QStringLiteral(" as 已收金额,")));
    // Kind 7, the outsourcing statement, mirrors kind 6: its lines carry the amount paid, and its
    // list ends with the flag that marks a bill's first line.
    QVERIFY(GetPrintFields(7, 0).contains(QStringLiteral(" as 已付金额,")));
    QVERIFY(GetPrintFields(7, 0).endsWith(QStringLiteral(" as 单据首行")));
    for (int k = 2; k <= 7; ++k) QCOMPARE(GetPrintFields(k, 1), QString());
    QCOMPARE(GetPrintFields(8, 0), QString());
    QCOMPARE(GetPrintFields(-1, 1), QString());
    // Kinds are style numbers minus one, so kind 5 is the expense bill, whose shipped sample is
    // Sample_Cashout.fr3 under Print_bak.
    QCOMPARE(PrintKindSamplePath(5), sAppPath + QStringLiteral("/Print_bak/Sample_Cashout.fr3"));
    QCOMPARE(PrintKindPrefix(7), QStringLiteral("ot_account"));
    QCOMPARE(PrintKindName(8), QString());
}

void TestPrintEngine::reportFunctionsAnyCase()
{
    // The report functions are looked up by name regardless of case, as the lower, upper and mixed
    // case calls below show.
    RegisterReportFunctions();
    const vrep::FunctionRegistry reg = vrep::FunctionRegistry::global();
    QVariant r;
    // 1234.5 in financial numerals reads one thousand, two hundred, three tens, four yuan, five
    // jiao: 壹仟贰佰叁拾肆元伍角.
    QVERIFY(reg.call(QStringLiteral("amttocn"), {1234.5}, &r));
    QCOMPARE(r.toString(), QStringLiteral("壹仟贰佰叁拾肆元伍角"));
    QVERIFY(reg.call(QStringLiteral("NUMTOCN"), {QStringLiteral("7")}, &r));
    QCOMPARE(r.toString(), QStringLiteral("柒"));
    // AmtToNum returns its result as a string, so it is compared as text.
    QVERIFY(reg.call(QStringLiteral("AmtToNum"), {4, 1234.56}, &r));
    QCOMPARE(r.toString(), QStringLiteral("2"));
    // An unknown name makes call return false instead of producing a value.
    QVERIFY(!reg.call(QStringLiteral("NoSuch"), {}, &r));
    // The user-function hook answers a name it does not know with an invalid QVariant.
    QCOMPARE(TClt_DM1::frxReport1UserFunction(QStringLiteral("other"), {}), QVariant());
}

void TestPrintEngine::samplesRenderToPdf_data()
{
    // Each row gives a 1-based style number, the record id of the fixture bill, a where clause
    // (used only by statements), and texts that the rendered PDF must contain.
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("sale") << 1 << int(kSale) << QString()
                          << QStringList{"栖墨广告公司业务单", "XS20210723-0001", "栖墨传媒有限公司", "王经理", "2021-07-23",
                                         "户外喷绘布", "440g灯布", "亚克力发光字", "745.50", "1,234.50", "壹仟贰佰叁拾肆元伍角",
                                         "含打孔", "加急，周五前送到", "第1页 共1页"};
    QTest::newRow("outsourcing") << 2 << int(kOut) << QString()
                                 << QStringList{"栖墨广告公司外协单", "WX20210723-0001", "恒达标识工厂", "不锈钢字", "860.00",
                                                "捌佰伍拾元整", "850.00", "按图纸制作"};
    QTest::newRow("receipt") << 3 << int(kChargeIn) << QString()
                             << QStringList{"栖墨广告公司收款单", "SK20210724-0001", "栖墨传媒有限公司", "XS20210723-0001",
                                            "1,234.50", "壹仟元整", "1,000.00", "业务收款", "刘出纳", "No.00012345"};
    QTest::newRow("payment") << 4 << int(kChargeOut) << QString()
                             << QStringList{"栖墨广告公司付款单", "FK20210724-0001", "恒达标识工厂", "WX20210723-0001",
                                            "伍佰元整", "500.00", "预付材料款"};
    QTest::newRow("income") << 5 << int(kCashIn) << QString()
                            << QStringList{"栖墨广告公司收入单", "SR20210724-0001", "废品回收", "捌拾捌元捌角", "88.80"};
    QTest::newRow("expense") << 6 << int(kCashOut) << QString()
                             << QStringList{"栖墨广告公司开支单", "KZ20210724-0001", "快递费", "壹拾贰元零伍分", "12.05"};
    // Statements select by company and not by bill id, so the record is 0 and the where clause
    // picks company 801's lines, three of them in the fixture.
    QTest::newRow("sale statement") << 7 << 0 << QStringLiteral("b.companyid=801")
                                    << QStringList{"栖墨广告公司业务对账单", "栖墨传媒有限公司", "KH001", "XS20210723-0001",
                                                   "户外喷绘布", "1,234.50", "壹仟贰佰叁拾肆元伍角", "共 3 条明细"};
    QTest::newRow("outsourcing statement") << 8 << 0 << QStringLiteral("b.companyid=802")
                                           << QStringList{"栖墨广告公司外协对账单", "恒达标识工厂", "WX20210723-0001", "不锈钢字",
                                                          "捌佰伍拾元整", "共 1 条明细"};
}

void TestPrintEngine::samplesRenderToPdf()
{
    QFETCH(int, style);
    QFETCH(int, record);
    QFETCH(QString, where);
    QFETCH(QStringList, texts);
    RegisterReportFunctions();
    // The templates read their head from frxDBDataset1 and their lines from frxDBDataset2, so the
    // two tables are bound under those names before loading.
    vrep::ReportHost host;
    vdb::MemTable st, head, lines;
    host.datasets().set(QStringLiteral("frxDBDataset1"), &head);
    host.datasets().set(QStringLiteral("frxDBDataset2"), &lines);
    int kind = -1;
    QString name, code;
    // An empty return string means the job loaded. kind comes back as the style minus one, for
    // example style 7, the sale statement, gives kind 6.
    QCOMPARE(LoadPrintJob(host, st, head, lines, record, where, style, &kind, &name, &code, true), QString());
    QCOMPARE(kind, style - 1);
    QString err;
    QVERIFY2(host.prepare(true, &err), qPrintable(err));
    // every field the template names exists in the kind's field lists
    QVERIFY2(host.prepared().problems.isEmpty(), qPrintable(host.prepared().problems.join('\n')));
    // The fixed bill fits on one page for every style.
    QCOMPARE(host.prepared().pageCount(), 1);

    QTemporaryDir out;
    // When VEL_SHOTS names a directory, the PDF and a PNG of the first page are written there as
    // sample_<style> so they can be looked at. Otherwise the PDF goes to a temporary directory
    // that is removed when the test ends.
    const QByteArray keep = qgetenv("VEL_SHOTS");
    const QString pdf = keep.isEmpty() ? out.filePath(QStringLiteral("bill.pdf"))
                                       : QString::fromLocal8Bit(keep) + QStringLiteral("/sample_%1.pdf").arg(style);
    QVERIFY(vrep::exportPdf(host.prepared(), pdf, vrep::PdfOptions(), &err));
    QCOMPARE(pdfPages(pdf), 1);
    const QString text = pdfText(pdf);
    // Every expected text must come back from pdftotext. The failure message prints the whole
    // extracted text, which helps when a glyph was mapped to the wrong character.
    for (const QString &t : texts) QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + text));
    if (!keep.isEmpty()) vrep::renderPageImage(host.prepared().pages.first(), 110).save(QString(pdf).replace(".pdf", ".png"));
}

void TestPrintEngine::batchOfThreeBills()
{
    // With the fixture's own sale, the two added sales make three bills for the batch.
    addSale(7002, QStringLiteral("XS20210723-0002"), 9011);
    addSale(7003, QStringLiteral("XS20210723-0003"), 9021);
    // Style 1 gives kind 0. The bills come back in the reverse of the order they were selected, so
    // kSale, selected first, is last.
    BatchPrintJob job = PrintBills({kSale, 7002, 7003}, 1);
    QCOMPARE(job.error, QString());
    QCOMPARE(job.kind, 0);
    QCOMPARE(job.bills.size(), 3);
    QCOMPARE(job.bills.first().first, 7003);   // the last selected bill comes first
    QCOMPARE(job.bills.last().second, QStringLiteral("XS20210723-0001"));
    // One page per bill, and the exported PDF keeps that count and order.
    QCOMPARE(job.report.pageCount(), 3);
    QTemporaryDir out;
    const QString pdf = out.filePath(QStringLiteral("batch.pdf"));
    QVERIFY(vrep::exportPdf(job.report, pdf));
    QCOMPARE(pdfPages(pdf), 3);
    const QString text = pdfText(pdf);
    QVERIFY(text.indexOf(QStringLiteral("XS20210723-0003")) < text.indexOf(QStringLiteral("XS20210723-0001")));
    // Each of the three pages shows the same amount in words, so it occurs three times.
    QCOMPARE(text.count(QStringLiteral("壹仟贰佰叁拾肆元伍角")), 3);
    // preparing wrote nothing
    QCOMPARE(scalar(QStringLiteral("select count(*) from xt_log")).toInt(), 0);

    // grid stands in for a query window's rows. The batch print must update its printqty column as
    // well as the table.
    vdb::MemTable grid = select(QStringLiteral("select saleid,billcode,printqty from ss_sale order by saleid"));
    ModalCloser closer;
    const PrintResult r = ShowBatchPrint(job, &grid, nullptr);
    QVERIFY(r.ok);
    QVERIFY(r.counted);
    // The batch opens one preview of three pages, not three previews.
    QCOMPARE(closer.previewPages, QVector<int>{3});
    QCOMPARE(scalar(QStringLiteral("select sum(printqty) from ss_sale")).toInt(), 3);
    // One log row per bill, each naming the style 标准业务单, while the print count rises once per
    // bill.
    QCOMPARE(scalar(QStringLiteral("select count(*) from xt_log where logflag=0 and opcontent='【打印】单据【标准业务单】'")).toInt(), 3);
    for (int row = 0; row < grid.rowCount(); ++row) QCOMPARE(grid.value(row, QStringLiteral("printqty")).toInt(), 1);
}

void TestPrintEngine::previewCountsEachPrint()
{
    vdb::MemTable grid = select(QStringLiteral("select saleid,printqty from ss_sale"));
    ModalCloser closer;
    for (int i = 0; i < 2; ++i) {
        // Each preview counts as a print, so two calls raise the count and the grid row to 2 and
        // write two log rows.
        const PrintResult r = PrintBill(0, kSale, QString(), &grid, 1, 1);
        QVERIFY(r.ok && r.counted);
    }
    QCOMPARE(closer.previews.size(), 2);
    QVERIFY(closer.previewTexts.first().contains(QStringLiteral("栖墨广告公司业务单")));
    QCOMPARE(scalar(QStringLiteral("select printqty from ss_sale where saleid=?"), {int(kSale)}).toInt(), 2);
    QCOMPARE(grid.value(0, QStringLiteral("printqty")).toInt(), 2);
    // Log rows carry the fixture's operator name, the bill's code and id, and logflag 0 for a
    // sale.
    const vdb::MemTable log = select(QStringLiteral("select op_name,opcontent,billcode,billid,logflag from xt_log order by logid"));
    QCOMPARE(log.rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        QCOMPARE(log.value(r, QStringLiteral("op_name")).toString(), QStringLiteral("admin"));
        QCOMPARE(log.value(r, QStringLiteral("opcontent")).toString(), QStringLiteral("【打印】单据【标准业务单】"));
        QCOMPARE(log.value(r, QStringLiteral("billcode")).toString(), QStringLiteral("XS20210723-0001"));
        QCOMPARE(log.value(r, QStringLiteral("billid")).toInt(), int(kSale));
        QCOMPARE(log.value(r, QStringLiteral("logflag")).toInt(), 0);
    }
    // the log keys came from the key counter
    QCOMPARE(scalar(QStringLiteral("select maxkey from xt_tablekey where tablename='xt_log'")).toInt(),
             scalar(QStringLiteral("select max(logid) from xt_log")).toInt());
}

// Receipt and income bills live in ac_charge. A receipt logs with logflag 2, and the income bill
// logs its own style name.
void TestPrintEngine::receiptsLogTheirKind()
{
    ModalCloser closer;
    QVERIFY(PrintBill(0, kChargeIn, QString(), nullptr, 0, 3).counted);
    QVERIFY(PrintBill(0, kCashIn, QString(), nullptr, 0, 5).counted);
    const vdb::MemTable log = select(QStringLiteral("select billcode,billid,logflag,opcontent from xt_log order by logid"));
    QCOMPARE(log.rowCount(), 2);
    QCOMPARE(log.value(0, QStringLiteral("billcode")).toString(), QStringLiteral("SK20210724-0001"));
    QCOMPARE(log.value(0, QStringLiteral("logflag")).toInt(), 2);
    QCOMPARE(log.value(1, QStringLiteral("billcode")).toString(), QStringLiteral("SR20210724-0001"));
    QCOMPARE(log.value(1, QStringLiteral("opcontent")).toString(), QStringLiteral("【打印】单据【标准收入单】"));
    QCOMPARE(scalar(QStringLiteral("select printqty from ac_charge where chargeid=?"), {int(kChargeIn)}).toInt(), 1);
    QCOMPARE(scalar(QStringLiteral("select printqty from ac_charge where chargeid=?"), {int(kCashIn)}).toInt(), 1);
}

void TestPrintEngine::directPrintNeedsAPrinter()
{
    // With preview off, the print goes straight to a printer. The fake printer reports none
    // installed, so the call must refuse with the shared no-printer message and change nothing: no
    // count, no log, no grid update.
    bPrintPreview = false;
    FakePrinter printer;
    printer.installed = false;
    vdb::MemTable grid = select(QStringLiteral("select saleid,printqty from ss_sale"));
    ModalCloser closer;
    PrintResult r = PrintBill(0, kSale, QString(), &grid, 1, 1);
    QVERIFY(!r.ok && !r.counted);
    QCOMPARE(closer.messages, QStringList{vrep::noPrinterMessage()});
    QVERIFY(closer.previews.isEmpty());
    QCOMPARE(scalar(QStringLiteral("select printqty from ss_sale where saleid=?"), {int(kSale)}).toInt(), 0);
    QCOMPARE(scalar(QStringLiteral("select count(*) from xt_log")).toInt(), 0);
    QCOMPARE(grid.value(0, QStringLiteral("printqty")).toInt(), 0);

    // Once a printer is installed, the same call sends one job, opens no preview, and counts in
    // both the table and the grid.
    printer.installed = true;
    r = PrintBill(0, kSale, QString(), &grid, 1, 1);
    QVERIFY(r.ok && r.counted);
    QCOMPARE(printer.jobs, 1);
    QVERIFY(closer.previews.isEmpty());
    QCOMPARE(scalar(QStringLiteral("select printqty from ss_sale where saleid=?"), {int(kSale)}).toInt(), 1);
    QCOMPARE(grid.value(0, QStringLiteral("printqty")).toInt(), 1);

    // a batch that cannot reach a printer counts nothing either
    printer.installed = false;
    // The batch is prepared while no printer is installed, so ShowBatchPrint cannot send it and
    // the count stays at the 1 from the single print.
    BatchPrintJob job = PrintBills({kSale}, 1);
    QVERIFY(!ShowBatchPrint(job, &grid, nullptr).counted);
    QCOMPARE(scalar(QStringLiteral("select printqty from ss_sale where saleid=?"), {int(kSale)}).toInt(), 1);
}

void TestPrintEngine::quoteInStyleName()
{
    // The apostrophe is set through a bound parameter. The print must still succeed and count, and
    // the log must keep the name exactly as stored.
    exec(QStringLiteral("update pr_printcfg set stylename=? where printcfgid=1"), {QStringLiteral("王's 样式")});
    ModalCloser closer;
    const PrintResult r = PrintBill(0, kSale, QString(), nullptr, 0, 1);
    QVERIFY(r.ok && r.counted);
    QCOMPARE(closer.previews.size(), 1);
    QCOMPARE(scalar(QStringLiteral("select opcontent from xt_log")).toString(), QStringLiteral("【打印】单据【王's 样式】"));
    QCOMPARE(scalar(QStringLiteral("select printqty from ss_sale where saleid=?"), {int(kSale)}).toInt(), 1);
}

void TestPrintEngine::missingTemplateIsRefused()
{
    ModalCloser closer;
    QVERIFY(PrintBill(0, kSale, QString(), nullptr, 0, 1).ok);   // the sale template is now loaded
    // The outsourcing template is deleted after the sale template is loaded, so reusing the loaded
    // report would print the wrong bill.
    QVERIFY(QFile::remove(sAppPath + QStringLiteral("/Print/ot_out1.fr3")));
    const PrintResult r = PrintBill(0, kOut, QString(), nullptr, 0, 2);
    QVERIFY(!r.ok && !r.counted);
    QCOMPARE(closer.messages, QStringList{QStringLiteral("样式文件不存在或丢失！")});
    QCOMPARE(closer.previews.size(), 1);             // only the first print
    // The refusal also clears the loaded report's template, so nothing from the earlier sale can
    // be printed in its place.
    QVERIFY(!frxReport1().hasTemplate());           // the sale template is not kept
    QCOMPARE(scalar(QStringLiteral("select printqty from ot_out")).toInt(), 0);

    // a broken file and an unknown style are refused the same way, with their reasons
    QFile f(sAppPath + QStringLiteral("/Print/ot_out1.fr3"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The band type is not one the reader accepts, so loading fails and the message starts with
    // the cannot-read prefix followed by the reason.
    f.write("<report><band type=\"Bogus\"/></report>");
    f.close();
    QVERIFY(!PrintBill(0, kOut, QString(), nullptr, 0, 2).ok);
    QVERIFY(closer.messages.last().startsWith(QStringLiteral("样式文件无法读取：")));
    // Style 999 has no configuration row, which gives its own message asking for a style to be
    // chosen again.
    QVERIFY(!PrintBill(0, kOut, QString(), nullptr, 0, 999).ok);
    QCOMPARE(closer.messages.last(), QStringLiteral("打印样式不存在，请在打印配置中重新选择打印样式！"));
    // a bill that is gone is not printed as an empty form
    QVERIFY(!PrintBill(0, 123456, QString(), nullptr, 0, 1).ok);
    QCOMPARE(closer.messages.last(), QStringLiteral("单据不存在或已被删除，无法打印！"));
    // Of all the calls in this test, only the first print wrote a log row.
    QCOMPARE(scalar(QStringLiteral("select count(*) from xt_log")).toInt(), 1);
}

void TestPrintEngine::styleListPreviewAndDesignCountNothing()
{
    bPrintPreview = false;   // the style list previews whatever the operator's setting
    FakePrinter printer;
    ModalCloser closer;
    // The where clause 1<0 matches no bill, so the style list previews an empty sale form and
    // neither counts it nor sends a printer job.
    PrintResult r = PrintBill(0, 0, QStringLiteral("1<0"), nullptr, 0, 1);
    QVERIFY(r.ok && !r.counted);
    QCOMPARE(closer.previews.size(), 1);
    QVERIFY(closer.previewTexts.first().contains(QStringLiteral("栖墨广告公司业务单")));
    QCOMPARE(printer.jobs, 0);
    // A first argument of 1 counts nothing either, so the log stays empty and every printqty stays
    // 0.
    r = PrintBill(1, 0, QStringLiteral("1<0"), nullptr, 0, 1);
    QVERIFY(r.ok && !r.counted);
    QCOMPARE(scalar(QStringLiteral("select count(*) from xt_log")).toInt(), 0);
    QCOMPARE(scalar(QStringLiteral("select sum(printqty) from ss_sale")).toInt(), 0);
}

void TestPrintEngine::statementPreviewCountsNothing()
{
    ModalCloser closer;
    // Style 7 with company 801 previews the sale statement. Statements are not counted or logged
    // even though the preview opens.
    const PrintResult r = PrintBill(0, 0, QStringLiteral("b.companyid=801"), nullptr, 0, 7);
    QVERIFY(r.ok && !r.counted);
    QCOMPARE(closer.previews.size(), 1);
    QVERIFY(closer.previewTexts.first().contains(QStringLiteral("XS20210723-0001")));
    QCOMPARE(scalar(QStringLiteral("select count(*) from xt_log")).toInt(), 0);
}

void TestPrintEngine::queryPrintCommand_data()
{
    QTest::addColumn<bool>("fixed");
    QTest::newRow("one report on a worker") << true;
    QTest::newRow("one print per bill") << false;
}

void TestPrintEngine::queryPrintCommand()
{
    QFETCH(bool, fixed);
    // The data column switches between one combined report and one print per bill. It is set back
    // to false at the end because cleanup does not reset it.
    bPrintFixed = fixed;
    addSale(7002, QStringLiteral("XS20210723-0002"), 9011);
    vdb::MemTable grid = select(QStringLiteral("select saleid,billcode,printqty from ss_sale order by saleid"));
    QWidget window;
    window.show();
    ModalCloser closer;
    // The print runs on workers owned by the window. WaitForWorkers waits up to 30000 ms, and
    // QTRY_COMPARE polls because the count may land after the wait returns.
    PrintSelectedBills(&window, {kSale, 7002}, &grid, 1);
    QVERIFY(WaitForWorkers(&window, 30000));
    QTRY_COMPARE(scalar(QStringLiteral("select sum(printqty) from ss_sale")).toInt(), 2);
    // one preview of two pages, or two previews, the last selected bill first
    if (fixed) {
        QCOMPARE(closer.previewPages, QVector<int>{2});
    } else {
        QCOMPARE(closer.previews.size(), 2);
        QVERIFY(closer.previewTexts.first().contains(QStringLiteral("XS20210723-0002")));
    }
    QCOMPARE(grid.value(0, QStringLiteral("printqty")).toInt(), 1);
    QCOMPARE(grid.value(1, QStringLiteral("printqty")).toInt(), 1);
    // The window must be enabled again once the workers are done.
    QVERIFY(window.isEnabled());
    bPrintFixed = false;
}

void TestPrintEngine::countByAGoneOperator_data()
{
    QTest::addColumn<bool>("preview");
    QTest::addColumn<int>("bills");   // 1: one bill; 2: the query windows' print of two bills
    QTest::addColumn<bool>("fixed");  // the two bills as one report
    QTest::newRow("preview") << true << 1 << false;
    QTest::newRow("print") << false << 1 << false;
    QTest::newRow("previews of two bills") << true << 2 << false;
    QTest::newRow("prints of two bills") << false << 2 << false;
    QTest::newRow("one report of two bills, previewed") << true << 2 << true;
    QTest::newRow("one report of two bills, printed") << false << 2 << true;
}

// The operator deleted in another copy while his window stays open: the print (or preview)
// still happens, the count is refused inside its transaction and writes nothing, and he is
// told once, after the paper went out.
void TestPrintEngine::countByAGoneOperator()
{
    QFETCH(bool, preview);
    QFETCH(int, bills);
    QFETCH(bool, fixed);
    bPrintPreview = preview;
    bPrintFixed = fixed;
    // The operator is made current and then deleted, so the print starts with an id that no longer
    // has a staff row.
    exec(QStringLiteral("insert into aa_staff(staffid,tablecode,name,loginflag,useflag,gly_flag) values(31,'YG31','小周',1,0,1)"));
    iOperStaffId = 31;
    sOperName = QStringLiteral("小周");
    exec(QStringLiteral("delete from aa_staff where staffid=31"));
    addSale(7002, QStringLiteral("XS20210723-0002"), 9011);
    FakePrinter printer;
    vdb::MemTable grid = select(QStringLiteral("select saleid,billcode,printqty from ss_sale order by saleid"));
    ModalCloser closer;
    if (bills == 1) {
        const PrintResult r = PrintBill(0, kSale, QString(), &grid, 1, 1);
        QVERIFY(r.ok);
        QVERIFY(!r.counted);
        QVERIFY(r.countRefused);
    } else {
        QWidget window;
        window.show();
        PrintSelectedBills(&window, {kSale, 7002}, &grid, 1);
        QVERIFY(WaitForWorkers(&window, 30000));
        // For the query window's print, the test waits until the one refusal message has arrived.
        QTRY_COMPARE(closer.messages.size(), 1);
    }
    iOperStaffId = 0;
    // Expected previews or jobs: one combined report when fixed, otherwise one per bill. For
    // example, prints of two bills that are not fixed expect 2 printer jobs.
    const int pages = fixed ? 1 : bills;
    if (preview)
        QCOMPARE(closer.previews.size(), pages);
    else
        QCOMPARE(printer.jobs, pages);
    // Exactly one message, built from the gone operator's name and from whether paper was printed
    // (not a preview), however many bills were in the selection.
    QCOMPARE(closer.messages, QStringList{CountRefusedText(!preview, OperatorGoneText(QStringLiteral("小周")))});
    // The refused count leaves every table and grid row at 0 and writes no log row.
    QCOMPARE(scalar(QStringLiteral("select sum(printqty) from ss_sale")).toInt(), 0);
    QCOMPARE(scalar(QStringLiteral("select count(*) from xt_log")).toInt(), 0);
    for (int row = 0; row < grid.rowCount(); ++row) QCOMPARE(grid.value(row, QStringLiteral("printqty")).toInt(), 0);
    bPrintFixed = false;
    VERIFY_ERROR_LOG_EMPTY();
}

void TestPrintEngine::problemsAreToldOnce_data()
{
    QTest::addColumn<bool>("preview");
    QTest::addColumn<int>("bills");     // 1: one bill; 2: the query windows' print of two bills
    QTest::addColumn<bool>("fixed");    // the two bills as one report
    QTest::addColumn<bool>("faulty");   // the template names fields no bill has
    QTest::newRow("preview") << true << 1 << false << true;
    QTest::newRow("print") << false << 1 << false << true;
    QTest::newRow("previews of two bills") << true << 2 << false << true;
    QTest::newRow("prints of two bills") << false << 2 << false << true;
    QTest::newRow("one report of two bills, previewed") << true << 2 << true << true;
    QTest::newRow("one report of two bills, printed") << false << 2 << true << true;
    QTest::newRow("sound template, preview") << true << 1 << false << false;
    QTest::newRow("sound template, prints of two bills") << false << 2 << false << false;
}

// What the report could not fill in reaches the operator once per preview or print (once
// for a batch), after the preview opened or the job was sent, the first problems and how many.
void TestPrintEngine::problemsAreToldOnce()
{
    QFETCH(bool, preview);
    QFETCH(int, bills);
    QFETCH(bool, fixed);
    QFETCH(bool, faulty);
    // Ten text objects naming fields the head dataset lacks are inserted before the first band's
    // closing tag. This gives ten problems, more than the message lists.
    if (faulty) {
        QFile f(sAppPath + QStringLiteral("/Print/ss_sale1.fr3"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QString xml = QString::fromUtf8(f.readAll());
        f.close();
        QString extra;
        for (int i = 1; i <= 10; ++i)
            extra += QStringLiteral("  <text name=\"Bad%1\" left=\"0\" top=\"0\" width=\"10\" height=\"4\">[frxDBDataset1.\"无此字段%1\"]</text>\n").arg(i);
        // at must be positive, or the template has no band to insert the objects into.
        const int at = xml.indexOf(QStringLiteral(" </band>"));
        QVERIFY(at > 0);
        xml.insert(at, extra);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(xml.toUtf8());
        f.close();
    }
    bPrintPreview = preview;
    bPrintFixed = fixed;
    addSale(7002, QStringLiteral("XS20210723-0002"), 9011);
    FakePrinter printer;
    ModalCloser closer;
    if (bills == 1) {
        QVERIFY(PrintBill(0, kSale, QString(), nullptr, 0, 1).ok);
    } else {
        QWidget window;
        window.show();
        PrintSelectedBills(&window, {kSale, 7002}, nullptr, 1);
        QVERIFY(WaitForWorkers(&window, 30000));
        QTRY_COMPARE(scalar(QStringLiteral("select sum(printqty) from ss_sale")).toInt(), 2);
    }
    bPrintFixed = false;
    // Preview rows send no jobs. Print rows send one job for a fixed report or one per bill, for
    // example 2 for prints of two bills. Previews follow the same rule the other way round.
    QCOMPARE(printer.jobs, preview ? 0 : (fixed ? 1 : bills));
    QCOMPARE(closer.previews.size(), preview ? (fixed ? 1 : bills) : 0);
    if (!faulty) {
        // A template whose fields all exist produces no message at all.
        QCOMPARE(closer.messages, QStringList());
    } else {
        // One message for the whole preview, print or batch. It lists problems 1 to 8 on
        // \r\n-separated lines and then gives the total of 10, so problem 9 never appears.
        QCOMPARE(closer.messages.size(), 1);
        const QString m = closer.messages.first();
        QVERIFY2(m.startsWith(QStringLiteral("报表有以下问题，打印出的内容可能不完整：\r\n1. 未知的字段 frxDBDataset1.\"无此字段1\"")), qPrintable(m));
        QVERIFY2(m.contains(QStringLiteral("\r\n8. 未知的字段 frxDBDataset1.\"无此字段8\"\r\n……等共10个问题")), qPrintable(m));
        QVERIFY(!m.contains(QStringLiteral("无此字段9")));
    }
    VERIFY_ERROR_LOG_EMPTY();
}

void TestPrintEngine::pdfTextUnderEachFont_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("document");
    // Six fonts times five ways of writing the document gives 30 rows.
    for (const char *f : {"Noto Sans CJK SC", "Noto Serif CJK SC", "WenQuanYi Zen Hei", "WenQuanYi Micro Hei", "AR PL UMing CN",
                          "Droid Sans Fallback"})
        for (const char *doc : {"bill", "statement", "printed bill", "printed on paper", "exported page"})
            QTest::addRow("%s, %s", f, doc) << QString::fromUtf8(f) << QString::fromUtf8(doc);
}

// The text of every PDF the program writes reads back as what was printed, under any of the
// Chinese fonts it may find: the characters a font shares with a radical, and the digits of
// bill numbers.
void TestPrintEngine::pdfTextUnderEachFont()
{
    QFETCH(QString, family);
    QFETCH(QString, document);
    // Fonts that are missing on the machine skip their rows rather than fail them.
    if (!QFontDatabase::families().contains(family)) QSKIP("font not installed");
    const bool statement = document == QLatin1String("statement");
    // The statement uses style 7 filtered to company 801. Every other document prints the fixture
    // sale with style 1.
    PreparedPrint job(statement ? 7 : 1, statement ? 0 : int(kSale), statement ? QStringLiteral("b.companyid=801") : QString());
    QCOMPARE(job.error, QString());
    // every object of the template in the font
    for (vrep::Band &b : job.host.report().bands)
        for (vrep::ReportObject &o : b.objects) o.font.family = family;
    QString err;
    QVERIFY2(job.host.prepare(true, &err), qPrintable(err));
    const vrep::PreparedReport &rep = job.host.prepared();

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("out.pdf"));
    QString text;
    if (document == QLatin1String("printed bill") || document == QLatin1String("printed on paper")) {
        // A queue that writes files (a PDF printer) gets a job whose text reads back; paper gets
        // its pages drawn once, with no second pass for the text layer.
        const bool paper = document == QLatin1String("printed on paper");
        vrep::PrintBackend b;
        // One printer is offered. It writes a file for the printed bill and sends to paper for the
        // printed-on-paper case, and the submit hook sees the file in both cases.
        b.printers = [paper] {
            vrep::PrinterInfo p{QStringLiteral("Counter"), QStringLiteral("前台"), true};
            p.toFile = !paper;
            return QVector<vrep::PrinterInfo>{p};
        };
        int pagesSent = 0;
        // The hook reads the text and page count of the file handed to the queue. Returning an
        // empty string reports the job as accepted.
        b.submit = [&text, &pagesSent](const QString &file, const QString &, const vrep::PrintOptions &) {
            text = pdfText(file);
            pagesSent = pdfPages(file);
            return QString();
        };
        vrep::setPrintBackend(b);
        int told = 0;
        vrep::PrintOptions o;
        // Each progress call is counted, and returning true lets printing go on. On paper the
        // count must equal the page count.
        o.progress = [&told](int) {
            ++told;
            return true;
        };
        const QString r = vrep::printReport(rep, o);
        // The default backend is restored before any check, because a failed QCOMPARE returns from
        // the function and would leave the fake backend installed for later tests.
        vrep::setPrintBackend(vrep::PrintBackend());
        QCOMPARE(r, QString());
        QCOMPARE(pagesSent, rep.pages.size());
        if (paper) {
            QCOMPARE(told, rep.pages.size());   // each page drawn once
            QVERIFY(!text.isEmpty());
            // On paper only a non-empty text is required, so the wanted list and the radical check
            // below are not run for that case.
            return;
        }
    } else if (document == QLatin1String("exported page")) {
        // Export through the preview window's own save path, which must write the same readable
        // text as exportPdf.
        vrep::PreviewWindow w(rep, vrep::PreviewOptions());
        QVERIFY2(w.exportTo(pdf, &err), qPrintable(err));
        text = pdfText(pdf);
    } else {
        QVERIFY2(vrep::exportPdf(rep, pdf, vrep::PdfOptions(), &err), qPrintable(err));
        text = pdfText(pdf);
    }
    // Texts both documents share: the bill code, an item, the amount and the amount in words. A
    // bill adds its remark and date, and a statement adds its own title.
    QStringList wanted{QStringLiteral("XS20210723-0001"), QStringLiteral("户外喷绘布"), QStringLiteral("1,234.50"),
                       QStringLiteral("壹仟贰佰叁拾肆元伍角")};
    wanted << (statement ? QStringLiteral("栖墨广告公司业务对账单") : QStringLiteral("栖墨广告公司业务单"));
    if (!statement) wanted << QStringLiteral("加急，周五前送到") << QStringLiteral("2021-07-23");
    for (const QString &t : wanted) QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + text));
    // Code points from U+2E80 to U+2FDF are the CJK Radicals Supplement and Kangxi Radicals
    // blocks. Any of them in the text means a glyph shared with a radical was read back as the
    // radical instead of the ideograph.
    for (QChar c : text) QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(QStringLiteral("radical in:\n") + text));
}

QTEST_MAIN(TestPrintEngine)
#include "tst_printengine.moc"
