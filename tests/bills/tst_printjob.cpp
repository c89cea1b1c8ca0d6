// What a print job carries to the printer: the paper of each shipped print style (its size as
// the media, its orientation, no scaling, the copies) and a PDF whose page is the designed
// paper; and what the operator is told for each state of the printer (paused, refusing jobs,
// gone, the print service stopped), in Chinese, never the service's English text.
#include "PrintFixture.h"

#include "platform/report/TemplateIO.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>
#include <cups/ipp.h>

using namespace pfx;

namespace {

struct SentJob {
    int jobs = 0;
    vrep::JobOptions options;
    QSizeF pageMm;   // the page size of the PDF handed over
    QString text;    // its text
};

QSizeF pdfPageMm(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(60000);
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                       .match(QString::fromUtf8(p.readAllStandardOutput()));
    const double mm = 25.4 / 72.0;
    return m.hasMatch() ? QSizeF(std::round(m.captured(1).toDouble() * mm), std::round(m.captured(2).toDouble() * mm)) : QSizeF();
}

// VEL_SHOTS=<folder>: pictures of the windows, to look at.
void saveShot(QWidget *w, const QString &name)
{
    const QByteArray dir = qgetenv("VEL_SHOTS");
    if (!dir.isEmpty()) w->grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
}

// A printer system with one default printer in the given state that records what it is sent;
// without the printer (installed false) the service answers or not (service).
struct RecordingPrinter {
    SentJob sent;
    vrep::PrinterState state;
    bool installed = true;
    bool service = true;
    RecordingPrinter()
    {
        vrep::PrintBackend b;
        // the shop's PDF printer: its jobs are files, whose text reads back as printed
        b.printers = [this] {
            vrep::PrinterInfo pdf{QStringLiteral("ShopPDF"), QStringLiteral("前台"), true};
            pdf.toFile = true;
            return installed ? QVector<vrep::PrinterInfo>{pdf} : QVector<vrep::PrinterInfo>();
        };
        b.serviceRunning = [this] { return service; };
        b.state = [this](const QString &) { return state; };
        b.submit = [this](const QString &pdf, const QString &, const vrep::PrintOptions &opt) {
            ++sent.jobs;
            sent.options = opt.jobOptions;
            sent.pageMm = pdfPageMm(pdf);
            sent.text = pdfText(pdf);
            return QString();
        };
        vrep::setPrintBackend(b);
    }
    ~RecordingPrinter() { vrep::setPrintBackend(vrep::PrintBackend()); }
    QByteArray option(const char *name) const
    {
        for (const auto &o : sent.options)
            if (o.first == name) return o.second;
        return QByteArray();
    }
};

// The style's template with another paper (the continuous forms no style ships with).
void useFormPaper(int style, const QString &paper)
{
    const QString file = scalar(QStringLiteral("select PrintFile from pr_printcfg where printcfgid=?"), {style}).toString();
    vrep::Report r;
    QString err;
    QVERIFY2(vrep::loadTemplateFile(PrintTemplatePath(file), r, &err), qPrintable(err));
    r.page.setPaper(paper);
    r.page.landscape = false;
    const QString copy = QStringLiteral("form_") + paper + QStringLiteral(".fr3");
    QVERIFY2(vrep::saveTemplateFile(PrintTemplatePath(copy), r, &err), qPrintable(err));
    exec(QStringLiteral("update pr_printcfg set PrintFile=? where printcfgid=?"), {copy, style});
}

} // namespace

class TestPrintJob : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void jobCarriesTheStylesPaper_data();
    void jobCarriesTheStylesPaper();
    void printerStateMessages_data();
    void printerStateMessages();
    void refusedJobsAreNotSent();
    void previewPrintSaysWhatPrintingSays_data();
    void previewPrintSaysWhatPrintingSays();
    void pageSetupPaperPrintsAsShown_data();
    void pageSetupPaperPrintsAsShown();
    void serviceErrorsInChinese_data();
    void serviceErrorsInChinese();

private:
    std::unique_ptr<PrintProgram> m_prog;
};

void TestPrintJob::init()
{
    m_prog = std::make_unique<PrintProgram>();
    QVERIFY2(m_prog->dir.ok(), qPrintable(m_prog->dir.error()));
    bPrintPreview = false;
}

void TestPrintJob::cleanup()
{
    bPrintPreview = true;
    m_prog.reset();
}

void TestPrintJob::jobCarriesTheStylesPaper_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("formPaper");     // another paper for the style's template
    QTest::addColumn<QByteArray>("media");
    QTest::addColumn<QByteArray>("orientation");
    QTest::addColumn<QSizeF>("page");           // the PDF page, mm, as the preview shows it
    // the shipped styles (data/datacfg/30_printstyles.sql)
    QTest::newRow("标准业务单") << 1 << int(kSale) << QString() << QByteArray("Custom.210x148mm") << QByteArray("3") << QSizeF(210, 148);
    QTest::newRow("标准外协单") << 2 << int(kOut) << QString() << QByteArray("Custom.210x148mm") << QByteArray("3") << QSizeF(210, 148);
    QTest::newRow("标准收款单") << 3 << int(kChargeIn) << QString() << QByteArray("Custom.210x148mm") << QByteArray("3") << QSizeF(210, 148);
    QTest::newRow("标准付款单") << 4 << int(kChargeOut) << QString() << QByteArray("Custom.210x148mm") << QByteArray("3") << QSizeF(210, 148);
    QTest::newRow("标准收入单") << 5 << int(kCashIn) << QString() << QByteArray("Custom.210x148mm") << QByteArray("3") << QSizeF(210, 148);
    QTest::newRow("标准开支单") << 6 << int(kCashOut) << QString() << QByteArray("Custom.210x148mm") << QByteArray("3") << QSizeF(210, 148);
    QTest::newRow("标准业务对账单") << 7 << 0 << QString() << QByteArray("iso_a4_210x297mm") << QByteArray("3") << QSizeF(210, 297);
    QTest::newRow("标准外协对账单") << 8 << 0 << QString() << QByteArray("iso_a4_210x297mm") << QByteArray("3") << QSizeF(210, 297);
    // continuous forms
    QTest::newRow("业务单 241x140") << 1 << int(kSale) << "241x140" << QByteArray("Custom.241x140mm") << QByteArray("3") << QSizeF(241, 140);
    QTest::newRow("收款单 241x280") << 3 << int(kChargeIn) << "241x280" << QByteArray("Custom.241x280mm") << QByteArray("3") << QSizeF(241, 280);
}

void TestPrintJob::jobCarriesTheStylesPaper()
{
    QFETCH(int, style);
    QFETCH(int, record);
    QFETCH(QString, formPaper);
    QFETCH(QByteArray, media);
    QFETCH(QByteArray, orientation);
    QFETCH(QSizeF, page);
    if (!formPaper.isEmpty()) useFormPaper(style, formPaper);
    RecordingPrinter printer;
    ModalCloser closer;
    if (record > 0) {
        // a bill printed straight to the printer, as the bill windows do
        const PrintResult r = PrintBill(0, record, QString(), nullptr, 0, style);
        QVERIFY2(r.ok, qPrintable(r.message));
    } else {
        // a statement printed from its preview
        PreparedPrint print(style, 0, QStringLiteral("1=1"));
        QVERIFY2(print.error.isEmpty(), qPrintable(print.error));
        vrep::PreviewWindow preview(print.host.prepared(), vrep::PreviewOptions());
        vrep::PrintOptions po;
        po.copies = 2;
        QCOMPARE(preview.printWith(po), QString());
    }
    QCOMPARE(printer.sent.jobs, 1);
    QCOMPARE(printer.option("media"), media);
    QCOMPARE(printer.option("orientation-requested"), orientation);
    QCOMPARE(printer.option("print-scaling"), QByteArray("none"));
    QCOMPARE(printer.option("copies"), record > 0 ? QByteArray("1") : QByteArray("2"));
    QCOMPARE(printer.sent.pageMm, page);
    QVERIFY2(closer.messages.isEmpty(), qPrintable(closer.messages.join('\n')));
}

void TestPrintJob::printerStateMessages_data()
{
    QTest::addColumn<bool>("service");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("accepting");
    QTest::addColumn<QString>("reasons");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QString>("notice");
    const QString refusing = QStringLiteral("打印失败：打印机“ShopPDF”当前拒绝接收打印任务！\r\n请在系统的打印机设置中让它接受打印任务后再打印。");
    const QString waiting = QStringLiteral("打印任务已送到打印机“ShopPDF”，但该打印机已暂停，任务正在排队等待！\r\n请在系统的打印机设置中恢复打印机后，才会打印出来。");
    QTest::newRow("idle") << true << true << 3 << true << "none" << QString() << QString();
    QTest::newRow("printing") << true << true << 4 << true << "none" << QString() << QString();
    QTest::newRow("paused") << true << true << 5 << true << "paused" << QString() << waiting;
    QTest::newRow("paused by reason only") << true << true << 3 << true << "media-low,paused" << QString() << waiting;
    QTest::newRow("refusing jobs") << true << true << 3 << false << "none" << refusing << QString();
    QTest::newRow("refusing and paused") << true << true << 5 << false << "paused" << refusing << waiting;
    QTest::newRow("printer gone") << true << false << 3 << true << "" << QStringLiteral("打印失败：找不到打印机“ShopPDF”！\r\n它可能已被删除，请重新选择打印机。") << QString();
    QTest::newRow("service stopped") << false << false << 3 << true << "" << vrep::noPrintServiceMessage() << QString();
}

void TestPrintJob::printerStateMessages()
{
    QFETCH(bool, service);
    QFETCH(bool, found);
    QFETCH(int, state);
    QFETCH(bool, accepting);
    QFETCH(QString, reasons);
    QFETCH(QString, refusal);
    QFETCH(QString, notice);
    vrep::PrinterState s;
    s.serviceRunning = service;
    s.found = found;
    s.state = state;
    s.accepting = accepting;
    s.reasons = reasons;
    QCOMPARE(vrep::printerRefusal(s, QStringLiteral("ShopPDF")), refusal);
    QCOMPARE(vrep::printerNotice(s, QStringLiteral("ShopPDF")), notice);
    QVERIFY(!vrep::noPrintServiceMessage().contains(QStringLiteral("没有安装打印机")));
}

void TestPrintJob::refusedJobsAreNotSent()
{
    RecordingPrinter printer;
    ModalCloser closer;
    // refusing: nothing is sent, nothing counted, the reason in Chinese
    printer.state.accepting = false;
    PrintResult r = PrintBill(0, kSale, QString(), nullptr, 0, 1);
    QVERIFY(!r.ok && !r.counted);
    QCOMPARE(printer.sent.jobs, 0);
    QVERIFY(r.message.contains(QStringLiteral("拒绝接收打印任务")));
    QCOMPARE(scalar(QStringLiteral("select printqty from ss_sale where saleid=?"), {int(kSale)}).toInt(), 0);
    // paused: the job is queued and counted, and the operator is told it waits
    printer.state.accepting = true;
    printer.state.state = 5;
    printer.state.reasons = QStringLiteral("paused");
    closer.messages.clear();
    r = PrintBill(0, kSale, QString(), nullptr, 0, 1);
    QVERIFY(r.ok && r.counted);
    QCOMPARE(printer.sent.jobs, 1);
    QTRY_COMPARE(closer.messages.size(), 1);
    QVERIFY(closer.messages.first().contains(QStringLiteral("排队等待")));
    // the print service stopped: said so, not "no printer installed"
    vrep::PrintBackend down;
    down.printers = [] { return QVector<vrep::PrinterInfo>(); };
    down.serviceRunning = [] { return false; };
    vrep::setPrintBackend(down);
    r = PrintBill(0, kSale, QString(), nullptr, 0, 1);
    QVERIFY(!r.ok);
    QCOMPARE(r.message, vrep::noPrintServiceMessage());
}

// The preview's 打印 checks the printer as a bill printed without the preview does, with the
// same words: the print service stopped, no printer, a printer refusing jobs or paused.
void TestPrintJob::previewPrintSaysWhatPrintingSays_data()
{
    QTest::addColumn<bool>("installed");
    QTest::addColumn<bool>("service");
    QTest::addColumn<bool>("accepting");
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("jobs");
    QTest::newRow("service stopped") << false << false << true << false << vrep::noPrintServiceMessage() << 0;
    QTest::newRow("no printer") << false << true << true << false << vrep::noPrinterMessage() << 0;
    QTest::newRow("refusing jobs") << true << true << false << false
                                   << QStringLiteral("打印失败：打印机“ShopPDF”当前拒绝接收打印任务！\r\n请在系统的打印机设置中让它接受打印任务后再打印。") << 0;
    QTest::newRow("paused") << true << true << true << true
                            << QStringLiteral("打印任务已送到打印机“ShopPDF”，但该打印机已暂停，任务正在排队等待！\r\n请在系统的打印机设置中恢复打印机后，才会打印出来。") << 1;
}

void TestPrintJob::previewPrintSaysWhatPrintingSays()
{
    QFETCH(bool, installed);
    QFETCH(bool, service);
    QFETCH(bool, accepting);
    QFETCH(bool, paused);
    QFETCH(QString, message);
    QFETCH(int, jobs);
    RecordingPrinter printer;
    printer.installed = installed;
    printer.service = service;
    printer.state.accepting = accepting;
    if (paused) {
        printer.state.state = 5;
        printer.state.reasons = QStringLiteral("paused");
    }
    ModalCloser closer;
    int dialogs = 0;
    closer.onDialog = [&dialogs](QDialog *d) {
        if (!qobject_cast<vrep::PrintDialog *>(d)) return false;
        ++dialogs;
        d->accept();
        return true;
    };

    // straight to the printer, as a bill window prints without the preview
    PrintBill(0, kSale, QString(), nullptr, 0, 1);
    QTRY_COMPARE(closer.messages, QStringList{message});
    QCOMPARE(printer.sent.jobs, jobs);

    // the preview's 打印
    closer.messages.clear();
    PreparedPrint print(1, kSale, QString());
    QVERIFY2(print.error.isEmpty(), qPrintable(print.error));
    vrep::PreviewWindow preview(print.host.prepared(), vrep::PreviewOptions());
    QSignalSpy done(&preview, &vrep::PreviewWindow::workFinished);
    preview.print();
    // the printer dialog only when there is a printer to choose
    QCOMPARE(dialogs, installed ? 1 : 0);
    if (installed) QVERIFY(done.wait(60000));
    QTRY_COMPARE(closer.messages, QStringList{message});
    QCOMPARE(printer.sent.jobs, 2 * jobs);
    QCOMPARE(preview.printedAny(), jobs > 0);
}

// 页面设置 in a bill's preview (the style's paper is A5 横向): the paper picked shows in the
// dialog, under 纸张 in the preview and on the printer as one size; a continuous form comes at
// its own shape whatever 方向 was before, and prints whole.
void TestPrintJob::pageSetupPaperPrintsAsShown_data()
{
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QString>("before");     // 方向 before the paper is picked
    QTest::addColumn<QString>("dialog");     // 宽度 × 高度 方向 the dialog then shows
    QTest::addColumn<QString>("label");      // the preview's paper
    QTest::addColumn<QByteArray>("media");
    QTest::addColumn<QSizeF>("page");        // the PDF page sent, mm
    QTest::newRow("241x140 after 横向") << "241x140" << "横向" << "241 × 140 横向" << "纸张 241 × 140 毫米" << QByteArray("Custom.241x140mm") << QSizeF(241, 140);
    QTest::newRow("241x140 after 纵向") << "241x140" << "纵向" << "241 × 140 横向" << "纸张 241 × 140 毫米" << QByteArray("Custom.241x140mm") << QSizeF(241, 140);
    QTest::newRow("241x280 after 横向") << "241x280" << "横向" << "241 × 280 纵向" << "纸张 241 × 280 毫米" << QByteArray("Custom.241x280mm") << QSizeF(241, 280);
    QTest::newRow("A4 after 横向") << "A4" << "横向" << "297 × 210 横向" << "纸张 297 × 210 毫米" << QByteArray("Custom.297x210mm") << QSizeF(297, 210);
    QTest::newRow("A4 after 纵向") << "A4" << "纵向" << "210 × 297 纵向" << "纸张 210 × 297 毫米" << QByteArray("iso_a4_210x297mm") << QSizeF(210, 297);
    QTest::newRow("A5 after 横向") << "A5" << "横向" << "210 × 148 横向" << "纸张 210 × 148 毫米" << QByteArray("Custom.210x148mm") << QSizeF(210, 148);
}

void TestPrintJob::pageSetupPaperPrintsAsShown()
{
    QFETCH(QString, paper);
    QFETCH(QString, before);
    QFETCH(QString, dialog);
    QFETCH(QString, label);
    QFETCH(QByteArray, media);
    QFETCH(QSizeF, page);
    RecordingPrinter printer;
    ModalCloser closer;
    QString shown, opened;
    closer.onDialog = [&](QDialog *d) {
        auto *setup = qobject_cast<vrep::PageSetupDialog *>(d);
        if (!setup) return false;
        auto *width = setup->findChild<QDoubleSpinBox *>(QStringLiteral("width"));
        auto *height = setup->findChild<QDoubleSpinBox *>(QStringLiteral("height"));
        auto *landscape = setup->findChild<QRadioButton *>(QStringLiteral("landscape"));
        auto *portrait = setup->findChild<QRadioButton *>(QStringLiteral("portrait"));
        auto *papers = setup->findChild<QComboBox *>(QStringLiteral("paper"));
        const auto now = [&] {
            return QStringLiteral("%1 × %2 %3").arg(width->value()).arg(height->value()).arg(landscape->isChecked() ? "横向" : "纵向");
        };
        opened = now();
        (before == QStringLiteral("横向") ? landscape : portrait)->click();
        papers->setCurrentIndex(papers->findData(paper));
        shown = now();
        saveShot(d, QStringLiteral("pagesetup_%1.png").arg(QString::fromUtf8(QTest::currentDataTag())));
        d->accept();
        return true;
    };
    PreparedPrint print(1, kSale, QString());
    QVERIFY2(print.error.isEmpty(), qPrintable(print.error));
    vrep::PreviewWindow preview(print.host.prepared(), vrep::PreviewOptions());
    const auto paperLabel = [&preview] {
        for (QLabel *l : preview.findChildren<QLabel *>())
            if (l->text().contains(QStringLiteral("纸张"))) return l->text().mid(l->text().indexOf(QStringLiteral("纸张")));
        return QString();
    };
    QCOMPARE(paperLabel(), QStringLiteral("纸张 210 × 148 毫米"));
    QSignalSpy done(&preview, &vrep::PreviewWindow::workFinished);
    preview.pageSetup();
    QVERIFY(done.wait(60000));
    QCOMPARE(opened, QStringLiteral("210 × 148 横向"));   // the style's paper as the preview showed it
    QCOMPARE(shown, dialog);
    QCOMPARE(paperLabel(), label);
    QCOMPARE(preview.report().pages.first().size, page);
    preview.resize(1000, 700);
    preview.show();
    saveShot(&preview, QStringLiteral("preview_%1.png").arg(QString::fromUtf8(QTest::currentDataTag())));

    QCOMPARE(preview.printWith(vrep::PrintOptions()), QString());
    QCOMPARE(printer.sent.jobs, 1);
    QCOMPARE(printer.option("media"), media);
    QCOMPARE(printer.option("orientation-requested"), QByteArray("3"));
    QCOMPARE(printer.sent.pageMm, page);
    // the whole bill is on the paper: its right-hand columns and totals too
    for (const char *word : {"单据编号", "折后单价", "金额", "实付"})
        QVERIFY2(printer.sent.text.contains(QString::fromUtf8(word)), word);
    QVERIFY2(closer.messages.isEmpty(), qPrintable(closer.messages.join('\n')));
}

void TestPrintJob::serviceErrorsInChinese_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("contains");
    QTest::newRow("not accepting") << int(IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS) << QStringLiteral("拒绝接收打印任务");
    QTest::newRow("service unavailable") << int(IPP_STATUS_ERROR_SERVICE_UNAVAILABLE) << QStringLiteral("打印服务没有运行");
    QTest::newRow("not found") << int(IPP_STATUS_ERROR_NOT_FOUND) << QStringLiteral("找不到打印机");
    QTest::newRow("forbidden") << int(IPP_STATUS_ERROR_FORBIDDEN) << QStringLiteral("没有使用打印机");
    QTest::newRow("other") << int(IPP_STATUS_ERROR_INTERNAL) << QStringLiteral("错误代码 0x0500");
}

void TestPrintJob::serviceErrorsInChinese()
{
    QFETCH(int, status);
    QFETCH(QString, contains);
    const QString m = vrep::submitFailure(status, QStringLiteral("ShopPDF"));
    QVERIFY2(m.contains(contains), qPrintable(m));
    QVERIFY2(m.startsWith(QStringLiteral("打印失败：")), qPrintable(m));
    // no English words from the service
    QVERIFY2(!QString(m).remove(QStringLiteral("ShopPDF")).remove(QStringLiteral("CUPS")).contains(QRegularExpression(QStringLiteral("[A-Za-z]{4,}"))),
             qPrintable(m));
}

QTEST_MAIN(TestPrintJob)
#include "tst_printjob.moc"
