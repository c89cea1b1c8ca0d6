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
#include <memory>

namespace vexcel {
struct ReadOptions;
class SharedStrings;
}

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

// The rows of a worksheet as the import reads them, kept compactly: each cell that is not
// empty as its text (ImportCellText) in one buffer, as the number of the workbook's shared
// string it holds (trimmed once for all the cells that hold it), or as a cell the reader could
// not read. Texts are kept once; a cell costs the same whatever its text or column.
class ImportSheet {
public:
    // Sets the options' rowRead and sharedStrings so that a read fills this sheet, which must
    // outlive the read.
    void attach(vexcel::ReadOptions *options);
    // Appends a row as the reader gives it (vexcel::ReadOptions::rowRead).
    void append(const QVector<QVariant> &row);
    // The shared strings the cells of the rows to come refer to (vexcel::ReadOptions::sharedStrings).
    void setSharedStrings(std::shared_ptr<const vexcel::SharedStrings> strings);
    int rowCount() const { return int(m_rowEnd.size()); }
    bool isEmpty() const { return m_rowEnd.isEmpty(); }
    // Row i up to its last cell that is not empty: texts, null for empty cells, a
    // vexcel::BadCell for a cell that could not be read.
    QVector<QVariant> row(int i) const;
    void clear();

    // The cells that could not be read. The reasons of the first kKeptReasons are kept; the
    // others read back as "单元格B3无法读取".
    static constexpr int kKeptReasons = 100;
    qint64 badCellCount() const { return m_badCells; }
    // The line that says how many reasons were not kept; empty when all were.
    QString badCellsNote() const;
    // The cells kept (empty ones are not), and the characters of the texts the sheet keeps
    // itself (the workbook's shared strings are not among them).
    qint64 cellCount() const { return m_cells.size(); }
    qint64 characters() const { return m_text.size(); }

private:
    enum Kind : quint16 { Text, Shared, Bad };
    struct Cell {
        quint32 at = 0;     // Text: in m_text; Shared: the string's number; Bad: in m_bad, or kNoReason
        quint32 size = 0;   // Text: its length
        quint16 column = 0;
        quint16 kind = Text;
    };
    static constexpr quint32 kNoReason = 0xffffffffu;
    static constexpr quint32 kUntrimmed = 0xffffffffu;
    void appendText(QStringView text, int column);
    void appendBad(const QString &reason, int column);

    QString m_text;               // the cells' texts, one after another
    QVector<Cell> m_cells;        // the cells that are not empty, one row after another
    QVector<int> m_rowEnd;        // the end of each row in m_cells
    QStringList m_bad;            // the first reasons of the cells that could not be read
    qint64 m_badCells = 0;
    std::shared_ptr<const vexcel::SharedStrings> m_shared;
    // For each shared string once a cell holds it: where its trimmed text starts (high 16 bits)
    // and its length (low 16 bits).
    QVector<quint32> m_trimmed;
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
