#pragma once
// Helpers shared by the workbook writers and readers of this folder.

#include <QString>
#include <QVariant>
#include <QVector>

namespace vexcel {

struct ReadOptions;

// A name Excel accepts for a sheet: no []:*?/\, at most 31 characters; parts after the first
// get " (2)", " (3)" ... appended.
QString safeSheetName(QString name, int part);
// Whole doubles as qlonglong, others unchanged.
QVariant normaliseNumber(double v);
// An Excel number format that shows dates and/or times.
bool isDateFormat(const QString &format);
bool isBuiltinDateFormat(int id);

// The largest sheet an .xlsx can describe.
constexpr int kMaxColumns = 16384;
constexpr int kMaxRows = 1048576;

// "B3" for row 2, column 1 (both 0-based).
QString cellName(int row, int column);
// A number shown with a date format: a time of day below 1, else a date (with its time when
// it has one); numbers outside the dates Excel shows stay numbers.
QVariant dateCellValue(double serial, bool date1904);
// A cell the reader could not read.
QVariant badCell(const QString &reason);
// The message of a file refused by the readers: "文件“a.xlsx”无法读取：<detail>".
QString refusal(const QString &path, const QString &detail);

// The rows a reader fills, cell by cell, within the cell ceiling of the read: every row
// counts up to its last cell.
class RowSink {
public:
    RowSink(QVector<QVector<QVariant>> *rows, qint64 maxCells) : m_rows(rows), m_max(maxCells) {}
    // False when the cell would pass the ceiling. row and column must be within the format.
    bool set(int row, int column, const QVariant &value);
    // Makes sure rows 0..row exist (a row element without cells); false past the ceiling.
    bool touchRow(int row);
    int rowCount() const { return int(m_rows->size()); }

private:
    QVector<QVector<QVariant>> *m_rows;
    qint64 m_max;
    qint64 m_cells = 0;
};

} // namespace vexcel
