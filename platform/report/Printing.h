#pragma once
// Printing prepared reports through CUPS: the report is written as a PDF and handed to the
// chosen printer (the default printer when none is named). Without any printer the call
// fails with a clear message and nothing is printed.

#include "ReportEngine.h"

#include <QString>
#include <QVector>
#include <functional>

namespace vrep {

struct PrinterInfo {
    QString name;
    QString description;
    bool isDefault = false;
};

struct PrintOptions {
    QString printer;      // empty: the default printer
    int copies = 1;
    int fromPage = 0;     // 1-based, 0: from the first page
    int toPage = 0;       // 1-based, 0: to the last page
    QString title;        // job title
};

// The installed printers; the default one is marked.
QVector<PrinterInfo> availablePrinters();
QString defaultPrinterName();   // empty when there is none

// Prints; an empty text on success, else the message to show.
QString printReport(const PreparedReport &report, const PrintOptions &opt);

// The message when no printer is installed.
QString noPrinterMessage();

// Replaces the printer system (tests, or a shop without CUPS): printers lists the printers,
// submit sends a PDF file and returns an empty text on success. Empty functions restore CUPS.
struct PrintBackend {
    std::function<QVector<PrinterInfo>()> printers;
    std::function<QString(const QString &pdfPath, const QString &printer, const PrintOptions &opt)> submit;
};
void setPrintBackend(const PrintBackend &backend);

} // namespace vrep
