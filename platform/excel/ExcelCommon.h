#pragma once
// Helpers shared by the workbook writers and readers of this folder.

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

namespace vexcel {

struct ReadOptions;
class SharedStrings;

// A name Excel accepts for a sheet: no []:*?/\, at most 31 characters; parts after the first
// get " (2)", " (3)" ... appended.
QString safeSheetName(QString name, int part);
// Whole doubles as qlonglong, others unchanged.
QVariant normaliseNumber(double v);
// An Excel number format that shows dates and/or times.
bool isDateFormat(const QString &format);
// How many number formats have been looked at by isDateFormat so far (the tests that bound
// the readers' work count them).
qint64 dateFormatChecks();
bool isBuiltinDateFormat(int id);

// The largest sheet an .xlsx can describe.
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;
// The most characters a cell of a spreadsheet holds.
constexpr int kMaxCellChars = 32767;

// A number shown with a date format: a time of day below 1, else a date (with its time when
// it has one); numbers outside the dates Excel shows stay numbers.
QVariant dateCellValue(double serial, bool date1904);
// A cell the reader could not read.
QVariant badCell(const QString &reason);
// The reason of a read stopped by its progress or its receiver of rows: "已取消读取".
QString stoppedRead();
// The message of a file refused by the readers: "文件“a.xlsx”无法读取：<detail>".
QString refusal(const QString &path, const QString &detail);

// The rows a reader fills, cell by cell, within the cell ceiling of the read: every row
// counts up to its last cell. With the options' rowRead, rows that are complete are handed
// there and dropped (handBefore, finish).
class RowSink {
public:
    RowSink(QVector<QVector<QVariant>> *rows, const ReadOptions &options);
    // False when the cell would pass the ceiling. row and column must be within the format,
    // and not in a row already handed over.
    bool set(int row, int column, const QVariant &value);
    // Makes sure rows 0..row exist (a row element without cells); false past the ceiling.
    bool touchRow(int row);
    int rowCount() const { return m_handed + int(m_rows->size()); }
    // Hands the rows before `row` over (no cell will come for them any more); false when the
    // receiver stopped the read.
    bool handBefore(int row);
    // Hands every row over at the end of the sheet.
    bool finish() { return handBefore(rowCount()); }

private:
    QVector<QVector<QVariant>> *m_rows;
    const std::function<bool(const QVector<QVariant> &)> &m_rowRead;
    qint64 m_max;
    qint64 m_cells = 0;
    int m_handed = 0;   // rows handed over: m_rows holds the rows from here on
};

// The texts of shared strings for the cells of one read that keeps texts: a long one is made
// once for all the cells that hold it (they share it); a short one for each cell (it costs no
// more than the cell itself).
class SharedTextCache {
public:
    QString text(const SharedStrings &strings, qsizetype i);

private:
    QHash<qsizetype, QString> m_long;
};

// The progress of a read through its stages (the styles, shared strings and sheet of an
// .xlsx; the shared strings and sheet of an .xls): the bytes of each stage count after those of
// the stages before it, against the bytes of them all, so that the bar moves and the read can
// be stopped from its first stage to its last. A stage that holds more bytes than it was
// counted for shows as full.
class StagedProgress {
public:
    StagedProgress(const std::function<bool(qint64, qint64)> &progress, std::vector<qint64> stageBytes);
    // The progress callback of stage i, given the bytes of that stage done (empty when the
    // read has none).
    std::function<bool(qint64, qint64)> stage(int i) const;
    // Asks the read's progress at the start of stage i: false when the read is to stop.
    bool begin(int i) const;

private:
    const std::function<bool(qint64, qint64)> &m_progress;
    std::vector<qint64> m_bytes;
    qint64 m_total = 0;
};

// A workbook opened once: its sheet names, then its sheets read one at a time (a read is not
// to run beside another on the same book).
class Book {
public:
    virtual ~Book() = default;
    virtual QStringList sheetNames() const = 0;
    // The message for a book without sheets (empty when that is no fault).
    virtual QString noSheets() const { return QString(); }
    // The same as readXls / readXlsx with the sheet of the options.
    virtual bool read(QVector<QVector<QVariant>> *rows, QString *error, const ReadOptions &options) = 0;
};
// Null with the message in *error when the file can't be opened.
std::unique_ptr<Book> openXlsxBook(const QString &path, const ReadOptions &options, QString *error);
std::unique_ptr<Book> openXlsBook(const QString &path, const ReadOptions &options, QString *error);
// A book of kind B (with bool open(path, options, error)) opened, or null.
template <class B>
std::unique_ptr<Book> openBook(const QString &path, const ReadOptions &options, QString *error)
{
    auto book = std::make_unique<B>();
    if (!book->open(path, options, error))
        return nullptr;
    return book;
}
// The file of a book opened for reading, refused past maxBytes; false with the message.
bool openBookFile(QFile *f, qint64 maxBytes, QString *error);

} // namespace vexcel
