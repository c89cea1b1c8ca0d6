#pragma once
// Workbook writers and readers: XLSX (libxlsxwriter / libzip), XLS (our own BIFF8 writer /
// FreeXL). One sheet of a header row and data rows of QVariant:
//   null QVariant          -> empty cell
//   bool, int, double ...  -> number (bool as 1/0)
//   QDate, QDateTime       -> date number with a date format
//   anything else          -> text
// Files are written whole or not at all.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace vexcel {

// Where a writer pulls its cells from; rows are asked for in ascending order, once each.
class SheetSource {
public:
    virtual ~SheetSource() = default;
    virtual QString sheetName() const { return QStringLiteral("Sheet1"); }
    virtual int columnCount() const = 0;
    virtual int rowCount() const = 0;                 // data rows, the header not counted
    virtual QString header(int column) const = 0;
    virtual QVariant cell(int row, int column) const = 0;
    // Excel number format of a column's numbers ("0.00", "#,##0.00"); empty = General.
    virtual QString numberFormat(int /*column*/) const { return QString(); }
    // Column width in pixels; 0 = the default width.
    virtual int columnWidth(int /*column*/) const { return 0; }
    // A row shown in bold (group and summary lines of a grid export).
    virtual bool rowBold(int /*row*/) const { return false; }
};

// A sheet held in memory.
struct Sheet : SheetSource {
    QString name = QStringLiteral("Sheet1");
    QStringList headers;
    QVector<QVector<QVariant>> rows;
    QStringList numberFormats;
    QVector<int> widths;

    QString sheetName() const override { return name; }
    int columnCount() const override;
    int rowCount() const override { return rows.size(); }
    QString header(int column) const override { return headers.value(column); }
    QVariant cell(int row, int column) const override { return rows.at(row).value(column); }
    QString numberFormat(int column) const override { return numberFormats.value(column); }
    int columnWidth(int column) const override { return widths.value(column); }
};

struct XlsOptions {
    // BIFF8 sheets hold 65536 rows; longer data continue on further sheets ("Sheet1 (2)", ...),
    // each starting with the header row.
    int maxRowsPerSheet = 65536;
};

bool writeXlsx(const SheetSource &sheet, const QString &path, QString *error = nullptr);
bool writeXls(const SheetSource &sheet, const QString &path, QString *error = nullptr,
              const XlsOptions &options = XlsOptions());

// Reading: the cells of one sheet as rows (the header is row 0), trailing empty cells
// dropped from each row. Numbers come back as double (whole numbers as qlonglong), dates as
// QDate or QDateTime, text as QString, empty cells as null.
struct ReadOptions {
    int sheet = 0;        // 0-based sheet index
};
bool readXls(const QString &path, QVector<QVector<QVariant>> *rows, QString *error = nullptr,
             const ReadOptions &options = ReadOptions());
bool readXlsx(const QString &path, QVector<QVector<QVariant>> *rows, QString *error = nullptr,
              const ReadOptions &options = ReadOptions());
// By content: an OLE2 container is read as XLS, a zip as XLSX.
bool readWorkbook(const QString &path, QVector<QVector<QVariant>> *rows,
                  QString *error = nullptr, const ReadOptions &options = ReadOptions());
// Sheet names of a workbook (either kind); empty on failure.
QStringList sheetNames(const QString &path, QString *error = nullptr);

// Excel serial day numbers (1900 date system) and back.
double excelSerial(const QDateTime &dateTime);
double excelSerial(const QDate &date);
QDateTime fromExcelSerial(double serial);

} // namespace vexcel
