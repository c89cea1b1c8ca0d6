#pragma once
// Preparing a report: the template's bands are filled from the data sets page by page into
// prepared pages of positioned items, which the renderer paints on screen, into PDF files,
// images or the printer. Page numbers and the total page count come from two passes.
//
// Preparing needs no widget: a worker thread can prepare while the window waits. Several
// prepared reports (one per bill) append into one.

#include "Expression.h"
#include "ReportModel.h"

#include "platform/db/MemTable.h"

#include <QHash>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>

namespace vrep {

// The data sets a template reads, by their names (frxDBDataset1, frxDBDataset2), without
// regard to case. Tables are not owned and must outlive the preparation.
class DataSources {
public:
    void set(const QString &name, const vdb::MemTable *table);
    void remove(const QString &name);
    void clear() { m_tables.clear(); m_names.clear(); }
    const vdb::MemTable *find(const QString &name) const;
    QStringList names() const { return m_names; }

private:
    QHash<QString, const vdb::MemTable *> m_tables;   // lower-case name
    QStringList m_names;
};

// Told the number of pages made so far, whenever a page is finished; false stops the work.
// Called on the thread that prepares or writes.
using PageProgress = std::function<bool(int pagesDone)>;

// One positioned item of a prepared page: the template object it was made from, its final
// text and its place on the page (millimetres from the page's top-left corner). The object is
// shared by every item made from it and never changes, so a long report holds one copy of
// each template object rather than one per printed cell.
struct PreparedItem {
    std::shared_ptr<const ReportObject> source;
    QString text;            // the object's text with its expressions filled in
    QRectF geom;             // its place on the page
    bool checked = false;    // check boxes
    bool plainRichText = false;   // rich text past its preparation's work: drawn as its words
    const ReportObject &object() const { return *source; }
};

class RichTextPictures;

// The most problems a preparation lists, each once in the order first met; past them the list
// ends with a line telling how many more there were.
constexpr int kMaxPreparedProblems = 200;
QString omittedProblemsText(int count);
// The count a line made by omittedProblemsText tells; -1 for any other line.
int omittedProblemsCount(const QString &line);
// How many problems a list stands for: its lines, each count line standing for the problems it
// counts.
int problemsTotal(const QStringList &problems);
// Adds the problems of another list (a second bill's) to a list: each listed once, within
// kMaxPreparedProblems, the rest counted in the one line at the end.
void appendProblems(QStringList &list, const QStringList &more);

// The longest a problem line is: a line naming a long expression or file name keeps its start
// and its end, with "…" in the middle, and is one line (breaks read as spaces).
constexpr int kMaxProblemChars = 120;
QString problemLine(const QString &problem);

// The longest text a prepared item holds (the longest note the book keeps): past it the text is
// cut, and the preparation lists the object.
constexpr int kMaxPreparedTextChars = 1024 * 1024;

struct PreparedPage {
    QSizeF size;                     // millimetres, as oriented
    QVector<PreparedItem> items;
    int part = 0;                    // which appended report the page belongs to
    // The pictures of its template that its rich text may show (shared by the pages of a part).
    std::shared_ptr<const RichTextPictures> pictures;
    QStringList texts() const;       // the texts of its text items, for finding
};

// What one preparation was made from, kept so that a page setup change can prepare again.
struct PreparedPart {
    Report report;
    QHash<QString, std::shared_ptr<vdb::MemTable>> tables;
    FunctionRegistry functions;
    QHash<QString, QVariant> variables;
};

class PreparedReport {
public:
    QVector<PreparedPage> pages;
    QVector<std::shared_ptr<PreparedPart>> parts;
    QStringList problems;            // unknown fields, functions, expression errors
    int problemsOmitted = 0;         // problems past kMaxPreparedProblems (counted in the last line)

    bool isEmpty() const { return pages.isEmpty(); }
    int pageCount() const { return pages.size(); }
    void clear();
    void append(const PreparedReport &other);
    // Prepares every part again with new page settings. False with a reason.
    bool reprepare(const PageSettings &page, QString *error = nullptr, const PageProgress &progress = PageProgress());
    // Every text of every page, for tests and finding.
    QString allText() const;
};

// Variables every template may read besides Page, TotalPages, Line and Date.
using Variables = QHash<QString, QVariant>;

// Prepares report from sources into out (whose pages are replaced). Keeps copies of the
// template and data in out so that the result can be prepared again. False with a reason
// (a template without bands, no room on the page for a band, or stopped by progress).
bool prepareReport(const Report &report, const DataSources &sources, const FunctionRegistry &functions,
                   const Variables &variables, PreparedReport &out, QString *error = nullptr,
                   const PageProgress &progress = PageProgress());
// The reason a stopped preparation or export gives.
QString stoppedText();

// Measuring text the way the renderer draws it (millimetres). With a limit (limitMm > 0) a long
// text is laid out only until its height passes the limit: a text within the limit measures its
// whole height, a taller one some height past the limit, so the work grows with the limit rather
// than with the text.
double measureTextHeight(const QString &text, const FontSpec &font, double widthMm, bool wrap, double limitMm = 0);
double measureTextWidth(const QString &text, const FontSpec &font);
// The characters measuring heights has laid out so far, on every thread: the work it did.
qint64 measuredTextChars();

// Display text of a value under a display format.
QString formatValue(const QVariant &v, const DisplayFormat &fmt, bool hideZeros);

} // namespace vrep
