#pragma once
// Workbook writers and readers: XLSX (libxlsxwriter / libzip), XLS (our own BIFF8 writer and
// reader). One sheet of a header row and data rows of QVariant:
//   null QVariant          -> empty cell
//   bool, int, double ...  -> number (bool as 1/0)
//   QDate, QDateTime       -> date number with a date format
//   anything else          -> text
// Files are written whole or not at all.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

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
    // Asked before each data row is written; false stops the writing, which then fails with
    // stoppedText() and leaves no file (an existing one stays as it was).
    virtual bool keepGoing(int /*row*/) const { return true; }
};

// The reason of a writing stopped by its source: "已停止写入".
QString stoppedText();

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
// QDate or QDateTime, times of day (a date-formatted number below 1) as QTime, text as
// QString, empty cells as null, a cell that could not be read as a BadCell (see below).
// A file that asks for more than the ceilings below (or a cell outside 16384 columns and
// 1048576 rows) is refused with a message that names the file.
class SharedStrings;
struct ReadOptions {
    int sheet = 0;        // 0-based sheet index
    // Asked at the start of a read and now and then through all its stages (the styles and
    // shared strings of an .xlsx, the shared strings of an .xls on its first read, then the
    // sheet), with the bytes of them read so far and their total; returning false stops the
    // read at whatever stage it is in, which then fails with "已取消读取".
    std::function<bool(qint64 done, qint64 total)> progress;
    // Ceilings: the sheet's data once unpacked (the sheet XML of an .xlsx, the workbook
    // stream of an .xls), which also bounds the characters of the sheet's texts (a shared
    // string counted for every cell that holds it); the shared strings of an .xlsx unpacked;
    // the cells held in memory (every row counted up to its last cell).
    qint64 maxSheetBytes = qint64(256) << 20;
    qint64 maxSharedStringBytes = qint64(128) << 20;
    qint64 maxCells = 10000000;
    // When given, each row is handed here, in order, as soon as it is complete (when a cell
    // of a later row comes) instead of being kept in the result, which then stays empty;
    // returning false stops the read like the progress does. Rows handed before a failed read
    // are not taken back.
    std::function<bool(const QVector<QVariant> &row)> rowRead;
    // When given, a cell that holds one of the workbook's shared strings comes as a SharedText
    // (the string's number) instead of its text, and the strings come here once, before the
    // first row, for as long as the receiver keeps them: a string that many cells hold is then
    // made and looked at once, not once a cell.
    std::function<void(std::shared_ptr<const SharedStrings> strings)> sharedStrings;
};

// The shared strings of a workbook, kept compactly: their characters one after another and
// where each ends, a few bytes a string whatever their number. Not changed once read: any
// thread may look at them.
class SharedStrings {
public:
    SharedStrings() { m_end.push_back(0); }
    qsizetype size() const { return qsizetype(m_end.size()) - 1; }
    // Characters of all the strings.
    qint64 characters() const { return m_chars.size(); }
    int length(qsizetype i) const { return int(m_end[size_t(i) + 1] - m_end[size_t(i)]); }
    QStringView view(qsizetype i) const
    {
        return QStringView(m_chars.constData() + m_end[size_t(i)], length(i));
    }
    QString at(qsizetype i) const { return view(i).toString(); }
    void append(QStringView s)
    {
        m_chars.append(s);
        m_end.push_back(quint32(m_chars.size()));
    }
    void reserve(qsizetype n) { m_end.reserve(size_t(n) + 1); }

private:
    QString m_chars;
    std::vector<quint32> m_end;   // m_end[i + 1]: where string i ends
};

// A cell that holds shared string `index` of its workbook (ReadOptions::sharedStrings).
struct SharedText {
    quint32 index = 0;
    bool operator==(const SharedText &o) const { return index == o.index; }
};
bool isSharedText(const QVariant &cell);

// A cell the reader found but could not read (a shared string that is not there): kept in
// its place so that the row is refused rather than taken for one with an empty cell.
struct BadCell {
    QString reason;       // "单元格B3引用的共享字符串不存在"
    bool operator==(const BadCell &o) const { return reason == o.reason; }
};
bool isBadCell(const QVariant &cell);
// The reason of the first bad cell among `columns` of a row (all its cells when columns is
// empty); empty when they all were read.
QString rowReadError(const QVector<QVariant> &row, const QVector<int> &columns = {});

bool readXls(const QString &path, QVector<QVector<QVariant>> *rows, QString *error = nullptr,
             const ReadOptions &options = ReadOptions());
bool readXlsx(const QString &path, QVector<QVector<QVariant>> *rows, QString *error = nullptr,
              const ReadOptions &options = ReadOptions());
// By content: an OLE2 container is read as XLS, a zip as XLSX.
bool readWorkbook(const QString &path, QVector<QVector<QVariant>> *rows,
                  QString *error = nullptr, const ReadOptions &options = ReadOptions());
// Sheet names of a workbook (either kind); empty on failure.
QStringList sheetNames(const QString &path, QString *error = nullptr);

class Book;
// A workbook opened once for a choice of file (either kind, told by content): its sheet names
// at once, then its sheets read without opening or parsing the file again. The ceilings of the
// options given to open bound the file; a read takes the sheet, progress, cell ceiling and
// rowRead of its own options. One read at a time; the object may move between threads.
class WorkbookFile {
public:
    WorkbookFile();
    ~WorkbookFile();
    WorkbookFile(const WorkbookFile &) = delete;
    WorkbookFile &operator=(const WorkbookFile &) = delete;

    // False with the message in *error ("文件不存在", "不是Excel文件", or the reader's refusal).
    bool open(const QString &path, QString *error = nullptr, const ReadOptions &options = ReadOptions());
    bool isOpen() const;
    QString path() const { return m_path; }
    // Empty for a book without sheets, with the reason in *error when the kind has one.
    QStringList sheetNames(QString *error = nullptr) const;
    // As readWorkbook; "文件未打开" before a successful open.
    bool read(QVector<QVector<QVariant>> *rows, QString *error = nullptr, const ReadOptions &options = ReadOptions());

private:
    QString m_path;
    std::unique_ptr<Book> m_book;
};

// "B3" for row 2, column 1 (both 0-based).
QString cellName(int row, int column);

// Excel serial day numbers (1900 date system) and back.
double excelSerial(const QDateTime &dateTime);
double excelSerial(const QDate &date);
QDateTime fromExcelSerial(double serial);

} // namespace vexcel

Q_DECLARE_METATYPE(vexcel::BadCell)
Q_DECLARE_METATYPE(vexcel::SharedText)
