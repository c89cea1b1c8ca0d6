#include "Printing.h"
#include "Export.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QTemporaryDir>
#include <cups/cups.h>

namespace vrep {

namespace {

QMutex g_backendMutex;
PrintBackend &backend()
{
    static PrintBackend b;
    return b;
}

QVector<PrinterInfo> cupsPrinters()
{
    QVector<PrinterInfo> out;
    cups_dest_t *dests = nullptr;
    const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < n; ++i) {
        PrinterInfo p;
        p.name = QString::fromUtf8(dests[i].name);
        if (dests[i].instance) p.name += QLatin1Char('/') + QString::fromUtf8(dests[i].instance);
        const char *info = cupsGetOption("printer-info", dests[i].num_options, dests[i].options);
        p.description = info ? QString::fromUtf8(info) : p.name;
        p.isDefault = dests[i].is_default != 0;
        out << p;
    }
    cupsFreeDests(n, dests);
    return out;
}

QString cupsSubmit(const QString &pdf, const QString &printer, const PrintOptions &opt)
{
    int num = 0;
    cups_option_t *options = nullptr;
    num = cupsAddOption("copies", QByteArray::number(qMax(1, opt.copies)).constData(), num, &options);
    const QByteArray title = (opt.title.isEmpty() ? QStringLiteral("VEL") : opt.title).toUtf8();
    const QByteArray file = QFile::encodeName(pdf);
    QByteArray name = printer.toUtf8();
    const int slash = name.indexOf('/');   // an instance shares its printer's queue
    if (slash >= 0) name = name.left(slash);
    const int job = cupsPrintFile2(CUPS_HTTP_DEFAULT, name.constData(), file.constData(), title.constData(), num, options);
    cupsFreeOptions(num, options);
    if (job == 0) return QStringLiteral("打印失败：") + QString::fromUtf8(cupsLastErrorString());
    return QString();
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
    return b.printers ? b.printers() : cupsPrinters();
}

QString defaultPrinterName()
{
    const QVector<PrinterInfo> all = availablePrinters();
    for (const PrinterInfo &p : all)
        if (p.isDefault) return p.name;
    return all.isEmpty() ? QString() : all.first().name;
}

QString noPrinterMessage()
{
    return QStringLiteral("打印失败：系统中没有安装打印机！\r\n请先添加打印机，或在预览窗口中导出为PDF文件。");
}

QString printReport(const PreparedReport &report, const PrintOptions &opt)
{
    if (report.pages.isEmpty()) return QStringLiteral("打印失败：报表没有页面！");
    PrintBackend b;
    {
        QMutexLocker lock(&g_backendMutex);
        b = backend();
    }
    const QVector<PrinterInfo> printers = b.printers ? b.printers() : cupsPrinters();
    if (printers.isEmpty()) return noPrinterMessage();
    QString printer = opt.printer;
    if (printer.isEmpty()) {
        for (const PrinterInfo &p : printers)
            if (p.isDefault) printer = p.name;
        if (printer.isEmpty()) printer = printers.first().name;
    } else {
        bool found = false;
        for (const PrinterInfo &p : printers) found = found || p.name == printer;
        if (!found) return QStringLiteral("打印失败：找不到打印机“%1”！").arg(printer);
    }

    PreparedReport subset;
    subset.parts = report.parts;
    const int from = opt.fromPage > 0 ? opt.fromPage : 1;
    const int to = opt.toPage > 0 ? qMin(opt.toPage, report.pages.size()) : report.pages.size();
    for (int i = from; i <= to; ++i) subset.pages << report.pages[i - 1];
    if (subset.pages.isEmpty()) return QStringLiteral("打印失败：所选页码范围内没有页面！");

    QTemporaryDir dir;
    if (!dir.isValid()) return QStringLiteral("打印失败：无法创建临时文件！");
    const QString pdf = dir.filePath(QStringLiteral("print.pdf"));
    QString err;
    PdfOptions po;
    po.title = opt.title;
    if (!exportPdf(subset, pdf, po, &err)) return QStringLiteral("打印失败：") + err;
    return b.submit ? b.submit(pdf, printer, opt) : cupsSubmit(pdf, printer, opt);
}

} // namespace vrep
