#pragma once
// The import of goods, customers and suppliers from a workbook: the target columns of each
// kind, the automatic column matching and the run that turns every worksheet row into one
// insert (batches of rows in one transaction each). No widgets: the wizard runs it on a
// worker and tests drive it directly.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>

enum ImportKind { ikGoods = 0, ikCustomers = 1, ikSuppliers = 2 };

struct ImportTarget {
    QString caption;   // "*产品编号": a leading "*" marks a required mapping
    QString column;    // tablecode
};

// The mapping rows of a kind, in the wizard's order.
QVector<ImportTarget> ImportTargets(int kind);
// "产品资料" / "客户资料" / "外协资料", and the wizard's caption "导入产品资料" ...
QString ImportKindName(int kind);
// The template workbook of a kind below the program folder ("/Template/产品资料导入模板.xls");
// xlsx gives the .xlsx twin.
QString ImportTemplateName(int kind, bool xlsx = false);

// The workbook column of each target: the first header equal to the caption, or to the
// caption with its "*" put in front ("客户编号" matches "*客户编号"); -1 for none.
QVector<int> AutoMatchColumns(int kind, const QStringList &headers);
// The first required target whose column is -1, or -1 when all required ones are mapped.
int FirstUnmappedRequired(int kind, const QVector<int> &mapping);

// A cell as the import reads it: text trimmed; whole numbers without decimals ("1001", not
// "1001.0"); other numbers in plain decimal notation; dates as yyyy-MM-dd, times of day as
// hh:mm:ss.
QString ImportCellText(const QVariant &cell);

struct ImportRowResult {
    bool ok = false;
    int rowNumber = 0;    // the worksheet row, the header being row 1
    QString message;      // empty on success
};
// "导入成功！行(2)" / "导入失败！行(3)客户编号重复！"
QString ImportResultLine(const ImportRowResult &r);

struct ImportSummary {
    int imported = 0;
    int failed = 0;
    int skipped = 0;      // blank rows
    bool aborted = false; // the run stopped before the last row
    QString abortReason;
};

// The rows of a worksheet as the import reads them, kept compactly: each cell as its text
// (ImportCellText) in one buffer, or the reason the reader could not read it. A sheet of
// 100 000 rows takes a fraction of the reader's rows of QVariant cells.
class ImportSheet {
public:
    // Appends a row as the reader gives it (vexcel::ReadOptions::rowRead).
    void append(const QVector<QVariant> &row);
    int rowCount() const { return int(m_rowEnd.size()); }
    bool isEmpty() const { return m_rowEnd.isEmpty(); }
    // Row i: texts, null for empty cells, a vexcel::BadCell for a cell that could not be read.
    QVector<QVariant> row(int i) const;
    void clear();

private:
    struct Cell {
        quint32 at = 0;     // in m_text; for a cell that could not be read, in m_bad
        quint32 size = 0;   // kBadCell for a cell that could not be read
    };
    static constexpr quint32 kBadCell = 0xffffffffu;
    QString m_text;               // the cells' texts, one after another
    QVector<Cell> m_cells;        // every row's cells, one row after another
    QVector<int> m_rowEnd;        // the end of each row in m_cells
    QStringList m_bad;            // the reasons of the cells that could not be read
    // Long texts kept once however many cells have them (a shared string of a workbook).
    QHash<QString, quint32> m_long;
};

// Rows written in one transaction by ImportRows.
constexpr int kImportBatchRows = 1000;

// Imports the data rows of `rows` (row 0 is the header) by `mapping` (one workbook column per
// target of ImportTargets(kind), -1 unmapped), on one connection: every batchRows rows go in
// one transaction. A refused or failed row writes nothing and the others of its batch still go
// in: a batch in which a row fails is undone and written again with each row inside a
// savepoint of its own, with the same keys and codes. Each row is reported through onRow, on the
// calling thread, once its batch is committed (the rows of a batch that did not commit, or that
// the engine undid as a whole, are reported as failed); then onBatch gets the number of data
// rows read so far. Blank rows are skipped; a row without a name, or with a mapped cell the
// reader could not read (vexcel::BadCell), is refused with its reason; an exception ends the
// run with aborted set (the rows before it stay). cancelled, when given, is asked before each
// row: the run stops there with the rows read so far committed. The customer search index
// holds exactly the rows that came in after every batch.
ImportSummary ImportRows(int kind, const QVector<QVector<QVariant>> &rows, const QVector<int> &mapping,
                         const QString &operatorName, const std::function<void(const ImportRowResult &)> &onRow,
                         const std::function<bool()> &cancelled = {},
                         const std::function<void(int rowsRead)> &onBatch = {}, int batchRows = kImportBatchRows);

// The same over a compactly kept sheet.
ImportSummary ImportRows(int kind, const ImportSheet &sheet, const QVector<int> &mapping,
                         const QString &operatorName, const std::function<void(const ImportRowResult &)> &onRow,
                         const std::function<bool()> &cancelled = {},
                         const std::function<void(int rowsRead)> &onBatch = {}, int batchRows = kImportBatchRows);

// The closing text of a run for the operator: how many rows were imported and failed, and,
// for a run that stopped early, that it stopped and why.
QString ImportSummaryText(const ImportSummary &s);

// Writes the import template of a kind: the captions without their "*" as the header row and
// one sample row, as .xls or .xlsx by the program's own writers.
bool WriteImportTemplate(int kind, const QString &path, bool xlsx, QString *error = nullptr);
