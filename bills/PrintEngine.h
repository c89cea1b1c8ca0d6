#pragma once
// Bill printing: a print style's template is loaded into the shared report object, the two
// print tables are filled with the record's data under Chinese field names, the title is set
// to the company name and the style's title, and the designer, the preview or the printer is
// opened. Printing a bill (kinds 0 to 5) writes a log row "【打印】单据【style】" into xt_log
// and adds 1 to the bill's print counter, in one transaction, once the preview opened or the
// printer took the job; a preview that never opens or a print that fails counts nothing.

#include "platform/db/MemTable.h"
#include "platform/report/ReportHost.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVector>

class QWidget;

// ---- print kinds (flag of pr_printcfg) ----
struct PrintKindInfo {
    int flag;
    const char *defaultName;   // "业务单"
    const char *prefix;        // "ss_sale"
    const char *sample;        // "/Print_bak/Sample_Sale.fr3" (under the program folder)
    int logKind;               // xt_log.logflag; -1 for statements
    const char *keyColumn;     // saleid, outid, chargeid; empty for statements
    const char *codeField;     // the header table's code field; empty for statements
};
const PrintKindInfo *PrintKind(int flag);   // null outside 0..7
QString PrintKindName(int flag);            // "" outside 0..7
// The print styles of a kind, (printcfgid, stylename), the kind's default style first and then
// by curno: what the bill windows list and preselect.
QVector<QPair<int, QString>> PrintStylesOfKind(int kind);
QString PrintKindPrefix(int flag);
QString PrintKindSamplePath(int flag);      // full path of the sample; "" outside 0..7
QString PrintTemplatePath(const QString &printFile);   // sAppPath + "/Print/" + file
// Copies a template file whole or not at all: a temporary copy beside the target, renamed
// into place. False when it could not be done (the target is then as it was, or gone).
bool CopyTemplateFile(const QString &from, const QString &to);

// The SELECT field list of the header (linesFlag 0) or of the lines (not 0) of a kind; lines
// exist for kinds 0 and 1 only; "" for other kinds.
QString GetPrintFields(int kind, int linesFlag);

// The shared report object (frxDBDataset1 and frxDBDataset2 read the print tables of the data
// module) and the report functions AmtToCN, NumToCN and AmtToNum (registered once; any case).
vrep::ReportHost &frxReport1();
void RegisterReportFunctions();

struct PrintResult {
    bool ok = false;          // designer, preview or print took place
    bool counted = false;     // the log row and the counter were written
    QString message;          // what was shown to the operator on failure
    bool countRefused = false;  // the operator may no longer write: printed (or previewed), not counted
};

// One record, a statement (kinds 6 and 7: whereText selects the lines) or the designer.
// UI thread. Failures are shown to the operator and returned. The problems of the report
// (pictures left out, unknown fields, ...) are told once the preview opened or the printer
// took the job; with problems given they are added there instead, for the caller to tell
// once for several bills.
PrintResult PrintBill(int designFlag, int recordId, const QString &whereText, vdb::MemTable *callerDataset,
                      int countInCaller, int styleId, QWidget *parent = nullptr, QStringList *problems = nullptr);

// Several bills as one report. PrintBills prepares the pages on a worker (no window, no
// database write); ShowBatchPrint then shows the preview or prints on the UI thread and, once
// that happened, writes every log row and counter in one transaction and raises printqty of the
// rows in dataset. The problems of all the bills are told once.
struct BatchPrintJob {
    int styleId = 0;
    int kind = -1;
    QString styleName;
    vrep::PreparedReport report;
    QVector<QPair<int, QString>> bills;   // id and code, in page order
    QString error;                        // set when nothing could be prepared
    bool sent = false;                    // already written and sent to the printer (on the worker)
    QString sendResult;                   // what printing said then (empty: taken)
    QString sendNotice;                   // a notice of the printer (a paused printer)
};
// ids in the order the operator selected them; the pages run from the last selected to the first.
BatchPrintJob PrintBills(const QList<int> &selectedIds, int styleId);
PrintResult ShowBatchPrint(BatchPrintJob &job, vdb::MemTable *dataset, QWidget *parent = nullptr);

// The print command of the query windows: with the setting printfixed one report on a worker
// (wait text "正在加载打印报表，请稍候......"), else one print per bill from the last selected
// to the first. setBusy is the window's busy callback.
void PrintSelectedBills(QWidget *window, const QList<int> &selectedIds, vdb::MemTable *dataset, int styleId);

// The print command of the statements (kinds 6 and 7): the lines that whereText selects are
// read and the pages made on a worker behind the wait window, so the window stays live; the
// preview then opens on the UI thread. Nothing is logged or counted. Returns at once.
void PrintStatement(QWidget *window, const QString &whereText, int styleId);

// Writes the log rows and counters of printed bills of a kind (0 to 5) in one transaction,
// in the operator's name: an operator deleted or stopped meanwhile is refused inside it
// (*refused set, the refusal returned, nothing written, nothing logged). Returns an empty text
// on success. Used by PrintBill and ShowBatchPrint, which print (or preview) all the same and
// tell the refusal once.
QString CountPrints(int kind, const QString &styleName, const QVector<QPair<int, QString>> &bills,
                    bool *refused = nullptr);
// What the operator is told when the count of a print (printed true) or a preview was refused.
QString CountRefusedText(bool printed, const QString &refusal);

// Preparing one record into host: loads the style, its template and the data. Returns an
// empty text on success (kind, style name and code are set), else the message.
QString LoadPrintJob(vrep::ReportHost &host, vdb::MemTable &styleRow, vdb::MemTable &header, vdb::MemTable &lines,
                     int recordId, const QString &whereText, int styleId, int *kind, QString *styleName,
                     QString *code, bool setTitle);
