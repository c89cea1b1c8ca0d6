/*
 * Prints a prepared report by writing the chosen pages to a temporary PDF and handing it to a
 * print queue, either through CUPS or through a PrintBackend installed by setPrintBackend.
 * printReport runs the steps in order: it checks that printers exist and the service answers,
 * settles on a printer, refuses early on that printer's state, cuts the page range, exports the
 * PDF, builds the job options and submits. Each backend function left empty falls back to its CUPS
 * counterpart. The backend is copied under g_backendMutex, and its functions are then called
 * without holding the lock.
 */
#include "Printing.h"
#include "Export.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <cups/cups.h>
#include <cmath>
#include <cstdlib>

namespace vrep {

namespace {

// Guards the shared backend; every read and write of backend() takes it.
QMutex g_backendMutex;
PrintBackend &backend()
{
    // Starts with every function empty, so until setPrintBackend is called all work goes to CUPS.
    static PrintBackend b;
    return b;
}

QVector<PrinterInfo> cupsPrinters()
{
    QVector<PrinterInfo> out;
    cups_dest_t *dests = nullptr;
    // Returns the count and allocates the array that cupsFreeDests releases below.
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < n; ++i) {
        PrinterInfo p;
        p.name = QString::fromUtf8(dests[i].name);
        // An instance is listed as "printer/instance"; queueName strips it again for submission.
        if (dests[i].instance) p.name += QLatin1Char('/') + QString::fromUtf8(dests[i].instance);
        const char *info = cupsGetOption("printer-info", dests[i].num_options, dests[i].options);
        p.description = info ? QString::fromUtf8(info) : p.name;
        p.isDefault = dests[i].is_default != 0;
        const char *uri = cupsGetOption("device-uri", dests[i].num_options, dests[i].options);
        const QString device = uri ? QString::fromUtf8(uri).toLower() : QString();
        // Any lowercased device URI that starts with "file:" or "cups-pdf:", or merely contains
        // "pdf", marks the queue as writing files, which keeps the PDF's text layer.
        p.toFile = device.startsWith(QLatin1String("file:")) || device.startsWith(QLatin1String("cups-pdf:"))
                   || device.contains(QLatin1String("pdf"));
        out << p;
    }
    cupsFreeDests(n, dests);
    return out;
}

// A printer's queue name: an instance shares its printer's queue.
QByteArray queueName(const QString &printer)
{
    QByteArray name = printer.toUtf8();
    // For example "Office/duplex" becomes "Office", so every instance resolves to its printer's
    // queue.
    const int slash = name.indexOf('/');
    if (slash >= 0) name = name.left(slash);
    return name;
}

bool cupsServiceRunning()
{
    // Only tests that the server accepts a connection, waiting up to 5000 ms.
    http_t *http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 5000, nullptr);
    if (!http) return false;
    httpClose(http);
    return true;
}

PrinterState cupsState(const QString &printer)
{
    PrinterState st;
    cups_dest_t *dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    cups_dest_t *d = cupsGetDest(queueName(printer).constData(), nullptr, n, dests);
    if (!d) {
        st.found = false;
        // Destinations being listed proves the service answered; with none, a direct connection
        // decides.
        st.serviceRunning = n > 0 || cupsServiceRunning();
    } else {
        if (const char *v = cupsGetOption("printer-state", d->num_options, d->options)) st.state = atoi(v);
        if (const char *v = cupsGetOption("printer-is-accepting-jobs", d->num_options, d->options))
            st.accepting = qstrcmp(v, "false") != 0 && qstrcmp(v, "0") != 0;
        if (const char *v = cupsGetOption("printer-state-reasons", d->num_options, d->options)) st.reasons = QString::fromUtf8(v);
    }
    cupsFreeDests(n, dests);
    return st;
}

QString cupsSubmit(const QString &pdf, const QString &printer, const PrintOptions &opt)
{
    int num = 0;
    cups_option_t *options = nullptr;
    // cupsAddOption returns the new count, and the array is freed after submission.
    for (const auto &o : opt.jobOptions) num = cupsAddOption(o.first.constData(), o.second.constData(), num, &options);
    const QByteArray title = (opt.title.isEmpty() ? QStringLiteral("VEL") : opt.title).toUtf8();
    const QByteArray file = QFile::encodeName(pdf);
    const QByteArray name = queueName(printer);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, name.constData(), file.constData(), title.constData(), num, options);
    cupsFreeOptions(num, options);
    // cupsPrintFile2 returns job id 0 on failure; the service's status is then turned into an
    // operator message.
    if (job == 0) return submitFailure(int(cupsLastError()), printer);
    return QString();
}

// The standard papers by their exact size (portrait, millimetres) and their standard names.
struct StandardMedia {
    double w, h;
    const char *name;
};
// Matched against the page size within 0.5 mm on each side.
const StandardMedia kMedia[] = {
    {297, 420, "iso_a3_297x420mm"}, {210, 297, "iso_a4_210x297mm"}, {148, 210, "iso_a5_148x210mm"},
    {105, 148, "iso_a6_105x148mm"}, {176, 250, "iso_b5_176x250mm"}, {182, 257, "jis_b5_182x257mm"},
    {215.9, 279.4, "na_letter_8.5x11in"}, {215.9, 355.6, "na_legal_8.5x14in"},
};

QByteArray mmText(double v)
{
    // Rounds to 0.1 mm and drops trailing zeros: 210.04 gives "210" and 215.9 gives "215.9".
    return QByteArray::number(std::round(v * 10) / 10, 'g', 6);
}

} // namespace

void setPrintBackend(const PrintBackend &b)
{
    QMutexLocker lock(&g_backendMutex);
    backend() = b;
}

QVector<PrinterInfo> availablePrinters()
{
    PrintBackend b;
    {
        QMutexLocker lock(&g_backendMutex);
        b = backend();
    }
    // The backend copy is called outside the lock, so a callback may itself call setPrintBackend.
    return b.printers ? b.printers() : cupsPrinters();
}

QString defaultPrinterName()
{
    const QVector<PrinterInfo> all = availablePrinters();
    for (const PrinterInfo &p : all)
        if (p.isDefault) return p.name;
    // The default printer wins, then the first one listed, else an empty name.
    return all.isEmpty() ? QString() : all.first().name;
}

QString noPrinterMessage()
{
    return QStringLiteral("打印失败：系统中没有安装打印机！\r\n请先添加打印机，或在预览窗口中导出为PDF文件。");
}

QString noPrintServiceMessage()
{
    return QStringLiteral("打印失败：系统的打印服务没有运行！\r\n请先启动打印服务（CUPS），或在预览窗口中导出为PDF文件。");
}

PageSettings reportPaper(const PreparedReport &report)
{
    // A null first part falls through to the page-size path.
    if (!report.parts.isEmpty() && report.parts.first()) return report.parts.first()->report.page;
    PageSettings p;
    p.paper = QStringLiteral("Custom");
    if (!report.pages.isEmpty()) {
        const QSizeF s = report.pages.first().size;
        // Stored upright: a 297×210 first page gives landscape, width 210, height 297.
        p.landscape = s.width() > s.height();
        p.width = p.landscape ? s.height() : s.width();
        p.height = p.landscape ? s.width() : s.height();
    }
    return p;
}

JobOptions printJobOptions(const PageSettings &paper, const PrintOptions &opt)
{
    JobOptions o;
    // Copies below 1 are sent as 1.
    o.append({QByteArrayLiteral("copies"), QByteArray::number(qMax(1, opt.copies))});
    // The media is the page as designed and as the preview shows it: a standard paper upright
    // by its standard name, any other (a landscape design, a continuous form) as a custom
    // size of its exact width and height. The page then needs no turning: the service would
    // otherwise turn a landscape page onto its default upright paper.
    const QSizeF page = paper.size();
    QByteArray media;
    for (const StandardMedia &m : kMedia)
        if (std::fabs(m.w - page.width()) < 0.5 && std::fabs(m.h - page.height()) < 0.5) media = m.name;
    if (media.isEmpty()) media = "Custom." + mmText(page.width()) + 'x' + mmText(page.height()) + "mm";
    o.append({QByteArrayLiteral("media"), media});
    // IPP value 3 requests portrait, so the service does not rotate the page onto its paper.
    o.append({QByteArrayLiteral("orientation-requested"), QByteArrayLiteral("3")});
    // the page already holds its margins: printed as it is, never shrunk to fit
    o.append({QByteArrayLiteral("print-scaling"), QByteArrayLiteral("none")});
    return o;
}

QString printerRefusal(const PrinterState &st, const QString &printer)
{
    // The order matters: a stopped service hides the other checks, and a missing printer is
    // reported before one that refuses jobs.
    if (!st.serviceRunning) return noPrintServiceMessage();
    if (!st.found) return QStringLiteral("打印失败：找不到打印机“%1”！\r\n它可能已被删除，请重新选择打印机。").arg(printer);
    if (!st.accepting)
        return QStringLiteral("打印失败：打印机“%1”当前拒绝接收打印任务！\r\n请在系统的打印机设置中让它接受打印任务后再打印。").arg(printer);
    return QString();
}

QString printerNotice(const PrinterState &st, const QString &printer)
{
    // Paused by the numeric state 5 or by the "paused" keyword in the comma-separated reasons.
    const bool paused = st.state == 5 || st.reasons.split(QLatin1Char(',')).contains(QStringLiteral("paused"));
    if (!paused) return QString();
    return QStringLiteral("打印任务已送到打印机“%1”，但该打印机已暂停，任务正在排队等待！\r\n请在系统的打印机设置中恢复打印机后，才会打印出来。").arg(printer);
}

QString submitFailure(int status, const QString &printer)
{
    switch (status) {
    // Clears only the matching flag, so printerRefusal gives the same wording as the check before
    // submission.
    case IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS: {
        PrinterState st;
        st.accepting = false;
        return printerRefusal(st, printer);
    }
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
        return noPrintServiceMessage();
    case IPP_STATUS_ERROR_NOT_FOUND: {
        PrinterState st;
        st.found = false;
        return printerRefusal(st, printer);
    }
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
        return QStringLiteral("打印失败：没有使用打印机“%1”的权限！").arg(printer);
    case IPP_STATUS_ERROR_DOCUMENT_FORMAT_NOT_SUPPORTED:
        return QStringLiteral("打印失败：打印机“%1”不支持此文档格式！").arg(printer);
    default:
        // The status is shown in hex padded to four digits: 1281 gives "0501".
        return QStringLiteral("打印失败：打印服务没有接受打印任务（错误代码 0x%1）！")
            .arg(QString::number(status, 16).rightJustified(4, QLatin1Char('0')));
    }
}

namespace {

PrintBackend currentBackend()
{
    QMutexLocker lock(&g_backendMutex);
    return backend();
}

// The installed printers into *printers; without any, why: no printer, or the service stopped.
QString unavailableWith(const PrintBackend &b, QVector<PrinterInfo> *printers)
{
    *printers = b.printers ? b.printers() : cupsPrinters();
    if (!printers->isEmpty()) return QString();
    // A custom printer list with no serviceRunning function counts as a running service.
    const bool running = b.serviceRunning ? b.serviceRunning() : (b.printers ? true : cupsServiceRunning());
    return running ? noPrinterMessage() : noPrintServiceMessage();
}

} // namespace

QString printingUnavailable(QVector<PrinterInfo> *printers)
{
    QVector<PrinterInfo> found;
    // A null printers argument is redirected to a local list that is discarded.
    return unavailableWith(currentBackend(), printers ? printers : &found);
}

QString printReport(const PreparedReport &report, const PrintOptions &opt, QString *notice)
{
    if (notice) notice->clear();
    // An empty report is rejected before any printer is queried.
    if (report.pages.isEmpty()) return QStringLiteral("打印失败：报表没有页面！");
    const PrintBackend b = currentBackend();
    QVector<PrinterInfo> printers;
    const QString unavailable = unavailableWith(b, &printers);
    if (!unavailable.isEmpty()) return unavailable;
    QString printer = opt.printer;
    if (printer.isEmpty()) {
        for (const PrinterInfo &p : printers)
            if (p.isDefault) printer = p.name;
        if (printer.isEmpty()) printer = printers.first().name;
    } else {
        bool found = false;
        for (const PrinterInfo &p : printers) found = found || p.name == printer;
        // A named printer must be among those listed; the check uses the full name, instance
        // included.
        if (!found) return QStringLiteral("打印失败：找不到打印机“%1”！").arg(printer);
    }
    bool toFile = false;
    for (const PrinterInfo &p : printers) toFile = toFile || (p.name == printer && p.toFile);

    // A printer that will not take the job is told before anything is written.
    const PrinterState state = b.state ? b.state(printer) : (b.printers ? PrinterState() : cupsState(printer));
    const QString refusal = printerRefusal(state, printer);
    if (!refusal.isEmpty()) return refusal;

    PreparedReport subset;
    subset.parts = report.parts;
    // Zero or negative bounds mean the first or last page, and toPage is clamped: with 10 pages, 3
    // to 20 prints pages 3 to 10; a start past the end leaves the subset empty.
    const int from = opt.fromPage > 0 ? opt.fromPage : 1;
    const int to = opt.toPage > 0 ? qMin(opt.toPage, report.pages.size()) : report.pages.size();
    for (int i = from; i <= to; ++i) subset.pages << report.pages[i - 1];
    if (subset.pages.isEmpty()) return QStringLiteral("打印失败：所选页码范围内没有页面！");

    // The directory and its PDF are removed when printReport returns, so submit must be done with
    // the file by then.
    QTemporaryDir dir;
    if (!dir.isValid()) return QStringLiteral("打印失败：无法创建临时文件！");
    const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
    QString err;
    PdfOptions po;
    po.title = opt.title;
    po.progress = opt.progress;
    // Paper needs no text layer: the pages are drawn once. A queue that writes files keeps it.
    po.textLayer = toFile;
    if (!exportPdf(subset, pdf, po, &err)) return QStringLiteral("打印失败：") + err;
    PrintOptions job = opt;
    // Paper comes from the whole report, which shares its parts with the subset.
    job.jobOptions = printJobOptions(reportPaper(report), opt);
    const QString sent = b.submit ? b.submit(pdf, printer, job) : cupsSubmit(pdf, printer, job);
    // The notice is set only on success and uses the state read before submission.
    if (sent.isEmpty() && notice) *notice = printerNotice(state, printer);
    return sent;
}

} // namespace vrep
