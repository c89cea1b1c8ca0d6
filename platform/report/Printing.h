#pragma once
// Printing prepared reports through CUPS: the report is written as a PDF and handed to the
// chosen printer (the default printer when none is named). Without any printer the call
// fails with a clear message and nothing is printed.

#include "ReportEngine.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>
#include <functional>

namespace vrep {

struct PrinterInfo {
    QString name;
    QString description;
    bool isDefault = false;
    // The queue writes files (a PDF printer, a file device), not paper: the job's PDF is then
    // kept by somebody, and its text must read back as printed.
    bool toFile = false;
};

// Options of a print job as the print service takes them (name, value).
using JobOptions = QVector<QPair<QByteArray, QByteArray>>;

struct PrintOptions {
    QString printer;      // empty: the default printer
    int copies = 1;
    int fromPage = 0;     // 1-based, 0: from the first page
    int toPage = 0;       // 1-based, 0: to the last page
    QString title;        // job title
    PageProgress progress;   // told the pages written; false stops before the job is sent
    JobOptions jobOptions;   // set by printReport: what the job carries (copies, paper, ...)
};

// The state of a printer as the print service reports it.
struct PrinterState {
    bool serviceRunning = true;   // false: the print service could not be reached
    bool found = true;            // false: the service does not know the printer
    int state = 3;                // 3 idle, 4 printing, 5 stopped (paused)
    bool accepting = true;        // whether the printer takes new jobs
    QString reasons;              // the service's state keywords, e.g. "paused"
};

// The installed printers; the default one is marked.
QVector<PrinterInfo> availablePrinters();
QString defaultPrinterName();   // empty when there is none

// Prints; an empty text on success, else the message to show. A job that was queued but will
// not print at once (a paused printer) is a success with a notice for the operator in *notice.
QString printReport(const PreparedReport &report, const PrintOptions &opt, QString *notice = nullptr);

// Why nothing can be printed now: the print service stopped (noPrintServiceMessage) or no
// printer installed (noPrinterMessage); an empty text when there are printers, which then are
// in *printers. The first check of every print, with or without the preview.
QString printingUnavailable(QVector<PrinterInfo> *printers = nullptr);

// The message when no printer is installed.
QString noPrinterMessage();
// The message when the print service does not run.
QString noPrintServiceMessage();

// The paper a report prints on: the page settings of its template (of its first part), else
// the size of its first page.
PageSettings reportPaper(const PreparedReport &report);
// What a print job carries besides the document: the copies, the page as designed as the
// media (an upright standard paper by its standard name, any other, a landscape design or a
// continuous form, as a custom size of its exact width and height in millimetres), upright
// orientation on that media and no scaling, so that the paper that comes out is the page the
// preview shows.
JobOptions printJobOptions(const PageSettings &paper, const PrintOptions &opt);

// Before a job is sent: why the printer will not take it (the service down, the printer
// gone, or refusing jobs), or an empty text.
QString printerRefusal(const PrinterState &state, const QString &printer);
// After the job was queued: the notice that it waits (a paused printer), or an empty text.
QString printerNotice(const PrinterState &state, const QString &printer);
// A job the print service turned down, by the service's status code (IPP), in the operator's
// words; never the service's own English text.
QString submitFailure(int ippStatus, const QString &printer);

// Replaces the printer system (tests, or a shop without CUPS): printers lists the printers,
// submit sends a PDF file and returns an empty text on success, state tells a printer's state
// and serviceRunning whether the service answers. Empty functions ask CUPS (with printers set
// and serviceRunning empty, the service counts as running).
struct PrintBackend {
    std::function<QVector<PrinterInfo>()> printers;
    std::function<QString(const QString &pdfPath, const QString &printer, const PrintOptions &opt)> submit;
    std::function<PrinterState(const QString &printer)> state;
    std::function<bool()> serviceRunning;
};
void setPrintBackend(const PrintBackend &backend);

} // namespace vrep
