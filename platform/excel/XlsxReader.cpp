// Excel 2007 workbooks read with libzip and QXmlStreamReader: the workbook's sheet list and
// relationships, the shared strings, the cell styles (to tell dates from numbers) and one
// sheet's cells (shared, inline and formula strings, numbers, booleans, ISO dates).
//
// A workbook is outside input: every part is unpacked in pieces and counted against the
// ceilings of the read, the sheet and the shared strings are parsed as they unpack, and
// every cell reference and index is checked before it is used.

#include "platform/excel/ExcelCommon.h"
#include "platform/excel/Workbook.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QTime>
#include <QXmlStreamReader>
#include <zip.h>

namespace vexcel {

namespace {

// The small parts (workbook, relationships, styles) are read whole up to this size.
constexpr qint64 kMaxPartBytes = qint64(16) << 20;

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024.0 * 1024.0), 'f', bytes % (1024 * 1024) ? 1 : 0);
}

class Zip {
public:
    explicit Zip(const QString &path)
    {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    }
    ~Zip()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    Zip(const Zip &) = delete;
    Zip &operator=(const Zip &) = delete;

    bool ok() const { return m_zip != nullptr; }
    bool has(const QString &name) const { return locate(name) >= 0; }

    enum Result { Done, Missing, TooBig, Broken, Stopped };

    // Unpacks an entry piece by piece into `sink` (which returns false to stop), refusing
    // more than `limit` bytes whatever the entry claims to hold. `total` gets the size the
    // entry claims (0 when unknown).
    Result stream(const QString &name, qint64 limit, const std::function<bool(const QByteArray &)> &sink,
                  qint64 *total = nullptr) const
    {
        const zip_int64_t idx = locate(name);
        if (idx < 0)
            return Missing;
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, zip_uint64_t(idx), 0, &st) != 0)
            return Broken;
        const qint64 claimed = (st.valid & ZIP_STAT_SIZE) ? qint64(std::min<zip_uint64_t>(st.size, INT64_MAX)) : 0;
        if (total)
            *total = claimed;
        if (claimed > limit)
            return TooBig;
        zip_file_t *f = zip_fopen_index(m_zip, zip_uint64_t(idx), 0);
        if (!f)
            return Broken;
        QByteArray buf(65536, Qt::Uninitialized);
        qint64 done = 0;
        Result r = Done;
        for (;;) {
            const zip_int64_t n = zip_fread(f, buf.data(), zip_uint64_t(buf.size()));
            if (n < 0) {
                r = Broken;
                break;
            }
            if (n == 0)
                break;
            done += n;
            if (done > limit) {
                r = TooBig;
                break;
            }
            if (!sink(QByteArray::fromRawData(buf.constData(), int(n)))) {
                r = Stopped;
                break;
            }
        }
        zip_fclose(f);
        return r;
    }

    Result read(const QString &name, qint64 limit, QByteArray *out) const
    {
        out->clear();
        return stream(name, limit, [out](const QByteArray &piece) {
            out->append(piece);
            return true;
        });
    }

private:
    zip_int64_t locate(const QString &name) const
    {
        return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    }
    zip_t *m_zip = nullptr;
};

// A small part read whole; a missing part reads as empty.
bool readPart(const Zip &z, const QString &name, QByteArray *out, QString *why)
{
    const Zip::Result r = z.read(name, kMaxPartBytes, out);
    if (r == Zip::Done || r == Zip::Missing)
        return true;
    *why = r == Zip::TooBig ? QStringLiteral("%1解压后超过%2 MB").arg(name, megabytes(kMaxPartBytes))
                            : QStringLiteral("%1已损坏").arg(name);
    return false;
}

// The text of <si> and <is> elements, token by token so that it works on XML that arrives
// in pieces: the <t> children and the <t> of <r> runs; phonetic runs (<rPh>) are left out.
class RichText {
public:
    // Call on every token; true when it belonged to the rich text.
    void begin()
    {
        m_text.clear();
        m_phonetic = 0;
        m_inT = false;
        m_open = true;
    }
    bool open() const { return m_open; }
    void token(const QXmlStreamReader &x)
    {
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("rPh"))
                ++m_phonetic;
            else if (x.name() == QLatin1String("t") && m_phonetic == 0)
                m_inT = true;
        } else if (x.isEndElement()) {
            if (x.name() == QLatin1String("rPh"))
                --m_phonetic;
            else if (x.name() == QLatin1String("t"))
                m_inT = false;
        } else if (x.isCharacters() && m_inT) {
            m_text += x.text();
        }
    }
    QString end()
    {
        m_open = false;
        return std::move(m_text);
    }

private:
    QString m_text;
    int m_phonetic = 0;
    bool m_inT = false;
    bool m_open = false;
};

// Feeds a part to a token handler as it unpacks. handle returns false to stop (its reason
// in *why). XML cut short at the end is taken as it is.
bool parseStreamed(const Zip &z, const QString &name, qint64 limit, const QString &tooBig,
                   const std::function<bool(QXmlStreamReader &, QString *)> &handle, QString *why,
                   const std::function<bool(qint64, qint64)> &progress = {})
{
    QXmlStreamReader x;
    bool stopped = false;
    qint64 done = 0, total = 0;
    auto drain = [&]() {
        while (!stopped) {
            x.readNext();
            if (x.hasError())
                return;
            if (!handle(x, why)) {
                stopped = true;
                return;
            }
        }
    };
    const Zip::Result r = z.stream(
        name, limit,
        [&](const QByteArray &piece) {
            x.addData(QByteArray(piece.constData(), piece.size()));
            drain();
            if (stopped)
                return false;
            if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                return false;
            done += piece.size();
            if (progress && !progress(done, std::max(done, total))) {
                *why = QStringLiteral("已取消读取");
                stopped = true;
                return false;
            }
            return true;
        },
        &total);
    if (stopped)
        return false;
    switch (r) {
    case Zip::Done:
    case Zip::Stopped:
        break;
    case Zip::Missing:
        return true;
    case Zip::TooBig:
        *why = tooBig;
        return false;
    case Zip::Broken:
        *why = QStringLiteral("%1已损坏").arg(name);
        return false;
    }
    if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        *why = QStringLiteral("%1内容有误：%2").arg(name, x.errorString());
        return false;
    }
    return true;
}

struct SheetRef {
    QString name;
    QString rid;
};

QVector<SheetRef> workbookSheets(const QByteArray &workbookXml, bool *date1904 = nullptr)
{
    QVector<SheetRef> out;
    QXmlStreamReader x(workbookXml);
    while (!x.atEnd()) {
        x.readNext();
        if (!x.isStartElement())
            continue;
        if (x.name() == QLatin1String("sheet")) {
            SheetRef s;
            s.name = x.attributes().value(QLatin1String("name")).toString();
            for (const QXmlStreamAttribute &a : x.attributes())
                if (a.name() == QLatin1String("id"))
                    s.rid = a.value().toString();
            out << s;
        } else if (x.name() == QLatin1String("workbookPr") && date1904) {
            const QStringView v = x.attributes().value(QLatin1String("date1904"));
            *date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        }
    }
    return out;
}

QString sheetPath(const QByteArray &relsXml, const QString &rid)
{
    QXmlStreamReader x(relsXml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("Relationship")
            && x.attributes().value(QLatin1String("Id")) == rid) {
            QString t = x.attributes().value(QLatin1String("Target")).toString();
            if (t.startsWith(QLatin1Char('/')))
                return t.mid(1);
            return QStringLiteral("xl/") + t;
        }
    }
    return QString();
}

// For each cell style index: does it show a date?
QVector<bool> dateStyles(const QByteArray &stylesXml)
{
    QHash<int, bool> custom;
    QVector<bool> out;
    QXmlStreamReader x(stylesXml);
    bool inCellXfs = false;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            if (x.name() == QLatin1String("numFmt")) {
                custom.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                              isDateFormat(x.attributes().value(QLatin1String("formatCode")).toString()));
            } else if (x.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                out << (custom.contains(id) ? custom.value(id) : isBuiltinDateFormat(id));
            }
        } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    return out;
}

// "BC12" -> column 54, row 11 (0-based). column is -1 without letters, row -1 without
// digits; false when the reference is not letters followed by digits or lies outside the
// largest sheet.
bool parseRef(QStringView ref, int *column, int *row)
{
    int i = 0;
    qint64 col = 0;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref[i].unicode();
        if (c >= u'A' && c <= u'Z')
            col = col * 26 + (c - u'A' + 1);
        else if (c >= u'a' && c <= u'z')
            col = col * 26 + (c - u'a' + 1);
        else
            break;
        if (col > kMaxColumns)
            return false;
    }
    *column = int(col) - 1;
    qint64 r = 0;
    const int digits = i;
    for (; i < ref.size(); ++i) {
        const char16_t c = ref[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        r = r * 10 + (c - u'0');
        if (r > kMaxRows)
            return false;
    }
    if (i > digits && r == 0)
        return false;
    *row = i > digits ? int(r) - 1 : -1;
    return true;
}

// The shared strings, within the ceiling of their unpacked size and no more of them than
// the cells a read may hold.
bool sharedStrings(const Zip &z, qint64 limit, qint64 maxCount, QVector<QString> *out, QString *why)
{
    RichText text;
    return parseStreamed(
        z, QStringLiteral("xl/sharedStrings.xml"), limit,
        QStringLiteral("共享字符串解压后超过%1 MB").arg(megabytes(limit)),
        [&](QXmlStreamReader &x, QString *w) {
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                text.begin();
            } else if (x.isEndElement() && x.name() == QLatin1String("si") && text.open()) {
                if (out->size() >= maxCount) {
                    *w = QStringLiteral("共享字符串超过%1个").arg(maxCount);
                    return false;
                }
                out->append(text.end());
            } else if (text.open()) {
                text.token(x);
            }
            return true;
        },
        why);
}

// The cells of one sheet as they unpack.
class SheetParser {
public:
    SheetParser(RowSink *sink, const QVector<QString> &sst, const QVector<bool> &dates, bool date1904)
        : m_sink(sink), m_sst(sst), m_dates(dates), m_1904(date1904)
    {
    }

    bool token(QXmlStreamReader &x, QString *why)
    {
        if (m_inCell) {
            if (m_inIs) {
                if (x.isEndElement() && x.name() == QLatin1String("is")) {
                    m_inline = m_rich.end();
                    m_inIs = false;
                } else {
                    m_rich.token(x);
                }
                return true;
            }
            if (x.isStartElement()) {
                if (x.name() == QLatin1String("v")) {
                    m_inV = true;
                    m_v.clear();
                } else if (x.name() == QLatin1String("is")) {
                    m_inIs = true;
                    m_hasInline = true;
                    m_rich.begin();
                }
            } else if (x.isCharacters() && m_inV) {
                m_v += x.text();
            } else if (x.isEndElement()) {
                if (x.name() == QLatin1String("v"))
                    m_inV = false;
                else if (x.name() == QLatin1String("c"))
                    return endCell(why);
            }
            return true;
        }
        if (!x.isStartElement())
            return true;
        if (x.name() == QLatin1String("row"))
            return startRow(x, why);
        if (x.name() == QLatin1String("c") && m_row >= 0)
            return startCell(x, why);
        return true;
    }

private:
    static bool outside(const QString &what, QString *why)
    {
        *why = QStringLiteral("单元格位置%1超出Excel的范围（最多%2列、%3行）").arg(what).arg(kMaxColumns).arg(kMaxRows);
        return false;
    }
    static bool rowOutside(const QString &number, QString *why)
    {
        *why = QStringLiteral("行号%1超出Excel的范围（最多%2行）").arg(number).arg(kMaxRows);
        return false;
    }

    bool startRow(QXmlStreamReader &x, QString *why)
    {
        int r = m_nextRow;
        const QStringView rr = x.attributes().value(QLatin1String("r"));
        if (!rr.isEmpty()) {
            bool ok = false;
            const qint64 n = rr.toLongLong(&ok);
            if (!ok || n < 1 || n > kMaxRows)
                return rowOutside(rr.left(20).toString(), why);
            r = int(n - 1);
        }
        if (r < m_sink->rowCount())
            r = m_sink->rowCount();   // rows out of order: keep going below
        if (r >= kMaxRows)
            return rowOutside(QString::number(r + 1), why);
        // Rows come in order: the ones above are complete.
        if (!m_sink->handBefore(r)) {
            *why = QStringLiteral("已取消读取");
            return false;
        }
        if (!m_sink->touchRow(r)) {
            *why = QString();
            return false;
        }
        m_row = r;
        m_nextRow = r + 1;
        m_nextCol = 0;
        return true;
    }

    bool startCell(QXmlStreamReader &x, QString *why)
    {
        const QXmlStreamAttributes at = x.attributes();
        int col = m_nextCol;
        const QStringView ref = at.value(QLatin1String("r"));
        if (!ref.isEmpty()) {
            int c = -1, r = -1;
            if (!parseRef(ref, &c, &r))
                return outside(ref.left(20).toString(), why);
            if (c >= 0)
                col = c;
        }
        if (col >= kMaxColumns)
            return outside(cellName(m_row, col), why);
        m_col = col;
        m_nextCol = col + 1;
        m_type = at.value(QLatin1String("t")).toString();
        bool ok = false;
        m_style = at.value(QLatin1String("s")).toInt(&ok);
        if (!ok)
            m_style = 0;
        m_v.clear();
        m_inline.clear();
        m_hasInline = false;
        m_inV = false;
        m_inIs = false;
        m_inCell = true;
        return true;
    }

    bool endCell(QString *why)
    {
        m_inCell = false;
        QVariant value;
        const QString &t = m_type;
        if (t == QLatin1String("s")) {
            if (m_v.trimmed().isEmpty())
                return true;   // no index: an empty cell
            bool ok = false;
            const qint64 i = m_v.trimmed().toLongLong(&ok);
            if (ok && i >= 0 && i < m_sst.size())
                value = m_sst[int(i)];
            else
                value = badCell(QStringLiteral("单元格%1引用的共享字符串不存在").arg(cellName(m_row, m_col)));
        } else if (t == QLatin1String("inlineStr")) {
            if (m_hasInline)
                value = m_inline;
        } else if (t == QLatin1String("str") || t == QLatin1String("e")) {
            value = m_v;
        } else if (t == QLatin1String("b")) {
            if (!m_v.isEmpty())
                value = QVariant(m_v.trimmed() == QLatin1String("1"));
        } else if (t == QLatin1String("d")) {
            const QDateTime dt = QDateTime::fromString(m_v, Qt::ISODate);
            if (dt.isValid())
                value = dt.time() == QTime(0, 0) ? QVariant(dt.date()) : QVariant(dt);
            else if (QDate::fromString(m_v, Qt::ISODate).isValid())
                value = QDate::fromString(m_v, Qt::ISODate);
            else if (QTime::fromString(m_v, Qt::ISODate).isValid())
                value = QTime::fromString(m_v, Qt::ISODate);
        } else if (!m_v.isEmpty()) {
            bool ok = false;
            const double d = m_v.toDouble(&ok);
            if (ok)
                value = m_style >= 0 && m_style < m_dates.size() && m_dates[m_style] ? dateCellValue(d, m_1904)
                                                                                     : normaliseNumber(d);
        }
        if (value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
            return true;
        if (!m_sink->set(m_row, m_col, value)) {
            *why = QString();
            return false;
        }
        return true;
    }

    RowSink *m_sink;
    const QVector<QString> &m_sst;
    const QVector<bool> &m_dates;
    bool m_1904;
    int m_row = -1, m_nextRow = 0, m_col = 0, m_nextCol = 0, m_style = 0;
    bool m_inCell = false, m_inV = false, m_inIs = false, m_hasInline = false;
    QString m_type, m_v, m_inline;
    RichText m_rich;
};

} // namespace

bool readXlsx(const QString &path, QVector<QVector<QVariant>> *rows, QString *error,
              const ReadOptions &options)
{
    auto fail = [error](const QString &msg) {
        if (error)
            *error = msg;
        return false;
    };
    rows->clear();
    if (!QFile::exists(path))
        return fail(QStringLiteral("文件不存在"));
    Zip z(path);
    if (!z.ok() || !z.has(QStringLiteral("xl/workbook.xml")))
        return fail(QStringLiteral("不是Excel2007文件"));
    QString why;
    QByteArray workbookXml, relsXml, stylesXml;
    if (!readPart(z, QStringLiteral("xl/workbook.xml"), &workbookXml, &why)
        || !readPart(z, QStringLiteral("xl/_rels/workbook.xml.rels"), &relsXml, &why)
        || !readPart(z, QStringLiteral("xl/styles.xml"), &stylesXml, &why))
        return fail(refusal(path, why));
    bool date1904 = false;
    const QVector<SheetRef> sheets = workbookSheets(workbookXml, &date1904);
    if (options.sheet < 0 || options.sheet >= sheets.size())
        return fail(QStringLiteral("工作表不存在"));
    const QString sp = sheetPath(relsXml, sheets[options.sheet].rid);
    if (sp.isEmpty() || !z.has(sp))
        return fail(QStringLiteral("工作表不存在"));
    QVector<QString> sst;
    if (!sharedStrings(z, options.maxSharedStringBytes, options.maxCells, &sst, &why))
        return fail(refusal(path, why));
    const QVector<bool> dates = dateStyles(stylesXml);

    RowSink sink(rows, options);
    SheetParser parser(&sink, sst, dates, date1904);
    const bool ok = parseStreamed(
        z, sp, options.maxSheetBytes, QStringLiteral("工作表解压后超过%1 MB").arg(megabytes(options.maxSheetBytes)),
        [&](QXmlStreamReader &x, QString *w) { return parser.token(x, w); }, &why, options.progress);
    if (ok && !sink.finish())
        return fail(QStringLiteral("已取消读取"));
    if (!ok) {
        rows->clear();
        if (why.isEmpty())
            why = QStringLiteral("单元格超过%1个").arg(options.maxCells);
        if (why == QStringLiteral("已取消读取"))
            return fail(why);
        return fail(refusal(path, why));
    }
    return true;
}

QStringList xlsxSheetNames(const QString &path, QString *error)
{
    Zip z(path);
    QByteArray workbookXml;
    QString why;
    if (!z.ok() || !z.has(QStringLiteral("xl/workbook.xml"))) {
        if (error)
            *error = QStringLiteral("不是Excel2007文件");
        return {};
    }
    if (!readPart(z, QStringLiteral("xl/workbook.xml"), &workbookXml, &why)) {
        if (error)
            *error = refusal(path, why);
        return {};
    }
    QStringList out;
    for (const SheetRef &s : workbookSheets(workbookXml))
        out << s.name;
    return out;
}

} // namespace vexcel
