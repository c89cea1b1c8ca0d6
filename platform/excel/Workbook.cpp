#include "platform/excel/Workbook.h"
#include "platform/excel/ExcelCommon.h"
#include "platform/db/FileSafety.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTime>
#include <algorithm>
#include <atomic>
#include <cmath>

namespace vexcel {

int Sheet::columnCount() const
{
    int n = headers.size();
    for (const auto &r : rows)
        n = std::max(n, int(r.size()));
    return n;
}

// ---------------------------------------------------------------------------

static const QDate kExcelEpoch(1899, 12, 30);

double excelSerial(const QDate &date)
{
    qint64 d = kExcelEpoch.daysTo(date);
    // Excel counts a 29 February 1900 that never was: days before March 1900 are one lower.
    if (d <= 60)
        d -= 1;
    return double(d);
}

double excelSerial(const QDateTime &dateTime)
{
    const QTime t = dateTime.time();
    return excelSerial(dateTime.date()) + t.msecsSinceStartOfDay() / 86400000.0;
}

QDateTime fromExcelSerial(double serial)
{
    double days = std::floor(serial);
    qint64 ms = qint64(std::llround((serial - days) * 86400000.0));
    if (ms >= 86400000) {
        days += 1;
        ms -= 86400000;
    }
    qint64 d = qint64(days);
    if (d < 61)
        d += 1;
    return QDateTime(kExcelEpoch.addDays(d), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// ---------------------------------------------------------------------------

QString safeSheetName(QString name, int part)
{
    static const QString bad = QStringLiteral("[]:*?/\\");
    for (QChar &c : name)
        if (bad.contains(c))
            c = QLatin1Char('_');
    name = name.trimmed();
    if (name.isEmpty())
        name = QStringLiteral("Sheet1");
    const QString tail = part > 0 ? QStringLiteral(" (%1)").arg(part + 1) : QString();
    return name.left(31 - tail.size()) + tail;
}

QVariant normaliseNumber(double v)
{
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15)
        return QVariant(qlonglong(v));
    return QVariant(v);
}

bool isBuiltinDateFormat(int id)
{
    return (id >= 14 && id <= 22) || (id >= 45 && id <= 47) || (id >= 27 && id <= 36)
           || (id >= 50 && id <= 58);
}

static std::atomic<qint64> g_dateFormatChecks{0};

qint64 dateFormatChecks()
{
    return g_dateFormatChecks.load();
}

bool isDateFormat(const QString &format)
{
    ++g_dateFormatChecks;
    // Date and time letters outside quotes, brackets ([Red], [$-804]) and escapes; each
    // character is looked at once.
    bool inQuote = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (inQuote) {
            if (c == QLatin1Char('"'))
                inQuote = false;
            continue;
        }
        if (c == QLatin1Char('"')) {
            inQuote = true;
        } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
            ++i;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = format.indexOf(QLatin1Char(']'), i);
            // elapsed-time brackets count as time: [h], [mm], [ss]
            if (i + 1 < format.size() && i + 1 != end) {
                const QChar l = format[i + 1].toLower();
                if (l == QLatin1Char('h') || l == QLatin1Char('m') || l == QLatin1Char('s'))
                    return true;
            }
            if (end < 0)
                break;
            i = end;
        } else {
            const QChar l = c.toLower();
            if (l == QLatin1Char('y') || l == QLatin1Char('d') || l == QLatin1Char('h')
                || l == QLatin1Char('s') || l == QLatin1Char('m') || c == QChar(0x5E74)
                || c == QChar(0x6708) || c == QChar(0x65E5))
                return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------

QString cellName(int row, int column)
{
    QString letters;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(qint64(row) + 1);
}

QVariant dateCellValue(double serial, bool date1904)
{
    // 1900-01-00 .. 9999-12-31 in the 1900 system
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466.0)
        return normaliseNumber(serial);
    if (serial < 1) {
        const int ms = int(std::llround(serial * 86400000.0)) % 86400000;
        return QTime::fromMSecsSinceStartOfDay(ms);
    }
    const QDateTime dt = fromExcelSerial(date1904 ? serial + 1462 : serial);
    return dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
}

QVariant badCell(const QString &reason)
{
    return QVariant::fromValue(BadCell{reason});
}

QString stoppedText()
{
    return QStringLiteral("已停止写入");
}

bool isBadCell(const QVariant &cell)
{
    return cell.metaType() == QMetaType::fromType<BadCell>();
}

QString rowReadError(const QVector<QVariant> &row, const QVector<int> &columns)
{
    if (columns.isEmpty()) {
        for (const QVariant &v : row)
            if (isBadCell(v))
                return v.value<BadCell>().reason;
        return QString();
    }
    for (int c : columns)
        if (c >= 0 && c < row.size() && isBadCell(row.at(c)))
            return row.at(c).value<BadCell>().reason;
    return QString();
}

QString stoppedRead()
{
    return QStringLiteral("已取消读取");
}

QString refusal(const QString &path, const QString &detail)
{
    return QStringLiteral("文件“%1”无法读取：%2").arg(QFileInfo(path).fileName(), detail);
}

StagedProgress::StagedProgress(const std::function<bool(qint64, qint64)> &progress, std::vector<qint64> stageBytes)
    : m_progress(progress), m_bytes(std::move(stageBytes))
{
    for (qint64 &b : m_bytes) {
        b = std::max<qint64>(b, 0);
        m_total += b;
    }
}

std::function<bool(qint64, qint64)> StagedProgress::stage(int i) const
{
    if (!m_progress)
        return {};
    qint64 before = 0;
    for (int k = 0; k < i && k < int(m_bytes.size()); ++k)
        before += m_bytes[size_t(k)];
    const qint64 own = i < int(m_bytes.size()) ? m_bytes[size_t(i)] : 0;
    return [this, before, own](qint64 done, qint64) {
        return m_progress(before + std::clamp<qint64>(done, 0, own), m_total);
    };
}

bool StagedProgress::begin(int i) const
{
    const auto p = stage(i);
    return !p || p(0, 0);
}

RowSink::RowSink(QVector<QVector<QVariant>> *rows, const ReadOptions &options)
    : m_rows(rows), m_rowRead(options.rowRead), m_max(options.maxCells)
{
}

bool RowSink::touchRow(int row)
{
    if (row < rowCount())
        return true;
    m_cells += row + 1 - rowCount();
    if (m_cells > m_max)
        return false;
    m_rows->resize(row + 1 - m_handed);
    return true;
}

bool RowSink::set(int row, int column, const QVariant &value)
{
    if (row < m_handed || !touchRow(row))
        return false;
    QVector<QVariant> &r = (*m_rows)[row - m_handed];
    if (column >= r.size()) {
        m_cells += column + 1 - r.size();
        if (m_cells > m_max)
            return false;
        r.resize(column + 1);
    }
    r[column] = value;
    return true;
}

bool RowSink::handBefore(int row)
{
    if (!m_rowRead)
        return true;
    const int n = std::min(row, rowCount()) - m_handed;
    if (n <= 0)
        return true;
    bool go = true;
    for (int i = 0; i < n && go; ++i)
        go = m_rowRead(m_rows->at(i));
    m_rows->remove(0, n);
    m_handed += n;
    return go;
}

// ---------------------------------------------------------------------------

QString SharedTextCache::text(const SharedStrings &strings, qsizetype i)
{
    constexpr int kShort = 16;
    if (strings.length(i) < kShort)
        return strings.at(i);
    auto it = m_long.constFind(i);
    if (it == m_long.cend())
        it = m_long.insert(i, strings.at(i));
    return *it;
}

bool isSharedText(const QVariant &cell)
{
    return cell.metaType() == QMetaType::fromType<SharedText>();
}

// ---------------------------------------------------------------------------

static QByteArray fileMagic(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.read(8);
}

bool openBookFile(QFile *f, qint64 maxBytes, QString *error)
{
    QString message = vdb::chosenFileFault(f->fileName());
    if (message.isEmpty() && !f->open(QIODevice::ReadOnly))
        message = f->errorString();
    else if (message.isEmpty() && f->size() > maxBytes)
        message = refusal(f->fileName(), QStringLiteral("文件超过%1 MB").arg(maxBytes >> 20));
    if (error && !message.isEmpty())
        *error = message;
    return message.isEmpty();
}

WorkbookFile::WorkbookFile() = default;
WorkbookFile::~WorkbookFile() = default;

bool WorkbookFile::open(const QString &path, QString *error, const ReadOptions &options)
{
    m_book.reset();
    m_path = path;
    // Before the file is opened: a pipe or a device would be waited on for ever.
    if (const QString fault = vdb::chosenFileFault(path); !fault.isEmpty()) {
        if (error)
            *error = fault;
        return false;
    }
    const QByteArray m = fileMagic(path);
    if (m.startsWith("\xD0\xCF\x11\xE0"))
        m_book = openXlsBook(path, options, error);
    else if (m.startsWith("PK"))
        m_book = openXlsxBook(path, options, error);
    else if (error)
        *error = m.isEmpty() && !QFile::exists(path) ? QStringLiteral("文件不存在")
                                                     : QStringLiteral("不是Excel文件");
    return m_book != nullptr;
}

bool WorkbookFile::isOpen() const
{
    return m_book != nullptr;
}

QStringList WorkbookFile::sheetNames(QString *error) const
{
    if (!m_book)
        return {};
    const QStringList names = m_book->sheetNames();
    if (names.isEmpty() && error)
        *error = m_book->noSheets();
    return names;
}

bool WorkbookFile::read(QVector<QVector<QVariant>> *rows, QString *error, const ReadOptions &options)
{
    rows->clear();
    if (!m_book) {
        if (error)
            *error = QStringLiteral("文件未打开");
        return false;
    }
    return m_book->read(rows, error, options);
}

bool readWorkbook(const QString &path, QVector<QVector<QVariant>> *rows, QString *error,
                  const ReadOptions &options)
{
    rows->clear();
    WorkbookFile book;
    return book.open(path, error, options) && book.read(rows, error, options);
}

QStringList sheetNames(const QString &path, QString *error)
{
    WorkbookFile book;
    if (!book.open(path, error))
        return {};
    return book.sheetNames(error);
}

} // namespace vexcel
