// Excel 2007 workbooks read with libzip and QXmlStreamReader: the workbook's sheet list and
// relationships, the shared strings, the cell styles (to tell dates from numbers) and one
// sheet's cells (shared, inline and formula strings, numbers, booleans, ISO dates).
//
// A workbook is outside input. The file's size and its zip directory are checked before the
// zip is opened; every part is unpacked in pieces and counted against the ceilings of the
// read; a scanner ahead of the parser bounds what one part's XML may ask of it (nesting,
// attributes, namespace declarations, the length of one token; no document type) and hands
// the parser whole tokens only, so that a long one costs linear time; the characters of each
// cell and of the sheet are counted as the parser delivers them; every cell reference and
// index is checked before it is used.

#include "platform/excel/ExcelCommon.h"
#include "platform/excel/Workbook.h"
#include "platform/xml/XmlGuard.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTime>
#include <QXmlStreamReader>
#include <cstring>
#include <zip.h>

namespace vexcel {

namespace {

// The small parts (workbook, relationships, styles) are read whole up to this size.
constexpr qint64 kMaxPartBytes = qint64(16) << 20;

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (1024.0 * 1024.0), 'f', bytes % (1024 * 1024) ? 1 : 0);
}

// The most entries a workbook's zip may list, and the size of its central directory: a
// workbook of many sheets and pictures has a few thousand.
constexpr qint64 kMaxZipEntries = 65536;
constexpr qint64 kMaxZipDirectoryBytes = qint64(16) << 20;

quint16 le16(const char *p)
{
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}
quint32 le32(const char *p)
{
    return quint32(le16(p)) | (quint32(le16(p + 2)) << 16);
}
quint64 le64(const char *p)
{
    return quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
}

// What the end records of a zip say about its central directory, read from the file's tail
// before the zip library builds it: every end record there (the library may take any of
// them) must list no more than kMaxZipEntries entries in no more than kMaxZipDirectoryBytes.
// Empty when they do or when there is none (the library then refuses the file itself).
QString zipDirectoryFault(QFile &f)
{
    const qint64 size = f.size();
    const qint64 tailSize = std::min<qint64>(size, 22 + 65535 + 20);
    if (!f.seek(size - tailSize))
        return QString();
    const QByteArray tail = f.read(tailSize);
    const QString tooMany = QStringLiteral("压缩包目录超过%1项或%2 MB").arg(kMaxZipEntries).arg(kMaxZipDirectoryBytes >> 20);
    for (qsizetype at = tail.lastIndexOf("PK\x05\x06"); at >= 0; at = at > 0 ? tail.lastIndexOf("PK\x05\x06", at - 1) : -1) {
        if (at + 22 > tail.size())
            continue;
        const char *e = tail.constData() + at;
        quint64 entries = le16(e + 10);
        quint64 dirBytes = le32(e + 12);
        if (entries == 0xFFFF || dirBytes == 0xFFFFFFFFu || le32(e + 16) == 0xFFFFFFFFu) {
            // zip64: the locator right before says where the zip64 end record is
            if (at >= 20 && std::memcmp(e - 20, "PK\x06\x07", 4) == 0) {
                const quint64 where = le64(e - 20 + 8);
                char z[56];
                if (where < quint64(size) && f.seek(qint64(where)) && f.read(z, 56) == 56
                    && std::memcmp(z, "PK\x06\x06", 4) == 0) {
                    entries = std::max(entries, le64(z + 32));
                    dirBytes = std::max(dirBytes, le64(z + 40));
                }
            }
        }
        if (entries > quint64(kMaxZipEntries) || dirBytes > quint64(kMaxZipDirectoryBytes))
            return tooMany;
    }
    return QString();
}

// Parts are unpacked and handed to the parser in pieces of this size.
constexpr qint64 kPieceBytes = qint64(1) << 20;

class Zip {
public:
    Zip() = default;
    ~Zip()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    Zip(const Zip &) = delete;
    Zip &operator=(const Zip &) = delete;

    bool open(const QString &path)
    {
        int err = 0;
        m_zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        return m_zip != nullptr;
    }
    bool has(const QString &name) const { return locate(name) >= 0; }
    // The size an entry claims unpacked; 0 when it is missing or says none.
    qint64 size(const QString &name) const
    {
        const zip_int64_t idx = locate(name);
        zip_stat_t st;
        zip_stat_init(&st);
        if (idx < 0 || zip_stat_index(m_zip, zip_uint64_t(idx), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return 0;
        return qint64(std::min<zip_uint64_t>(st.size, INT64_MAX));
    }

    enum Result { Done, Missing, TooBig, Broken, Stopped };

    // Unpacks an entry piece by piece into `sink` (which returns false to stop), refusing
    // more than `limit` bytes whatever the entry claims to hold. `total` gets the size the
    // entry claims (0 when unknown).
    Result stream(const QString &name, qint64 limit, const std::function<bool(const char *, qsizetype)> &sink,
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
        // a small part in one piece
        QByteArray buf(int(std::clamp<qint64>(claimed + 1, 4096, kPieceBytes)), Qt::Uninitialized);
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
            if (!sink(buf.constData(), qsizetype(n))) {
                r = Stopped;
                break;
            }
        }
        zip_fclose(f);
        return r;
    }

private:
    zip_int64_t locate(const QString &name) const
    {
        return zip_name_locate(m_zip, name.toUtf8().constData(), ZIP_FL_NOCASE);
    }
    zip_t *m_zip = nullptr;
};

// ---------------------------------------------------------------------------
// What one part's XML may ask of the parser: the program's one set of XML rules (no document
// type, no entities of one, bounded nesting, attributes, namespaces and tokens). One token (a
// text run, a tag with its attributes, a comment, CDATA section or processing instruction)
// holds at most 32 characters for each character a cell holds, room for any escaping of the
// longest cell text; a longer one is refused as it comes, never collected.
constexpr qint64 kMaxTokenChars = qint64(32) * kMaxCellChars;

vxml::XmlLimits partLimits()
{
    vxml::XmlLimits l;
    l.maxTokenChars = kMaxTokenChars;
    return l;
}

// Why the guard refused a part, in the reader's own words.
QString guardReason(const vxml::XmlGuard &guard)
{
    if (guard.fault() == vxml::XmlFault::TokenLength)
        return QStringLiteral("一段内容超过%1字节（一个单元格最多%2个字符）").arg(kMaxTokenChars).arg(kMaxCellChars);
    return guard.reason();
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
    // False when the text would pass kMaxCellChars characters.
    bool token(const QXmlStreamReader &x)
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
            if (m_text.size() + x.text().size() > kMaxCellChars)
                return false;
            m_text += x.text();
        }
        return true;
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

QString cellTooLong(const QString &what)
{
    return QStringLiteral("%1超过%2个字符").arg(what, QString::number(kMaxCellChars));
}

// How a part is taken: a sheet or the shared strings must be well formed to their end; in a
// small part (workbook, relationships, styles) what comes before a fault is taken as it is.
enum class Xml { Whole, Lenient };

// Feeds a part to a token handler as it unpacks, through an XmlGuard. handle returns false to
// stop (its reason in *why). A missing part is taken as empty.
bool parseStreamed(const Zip &z, const QString &name, qint64 limit, const QString &tooBig, Xml kind,
                   const std::function<bool(QXmlStreamReader &, QString *)> &handle, QString *why,
                   const std::function<bool(qint64, qint64)> &progress = {})
{
    QXmlStreamReader x;
    vxml::XmlGuard guard(partLimits());
    bool stopped = false, ended = false, guarded = false;
    auto drain = [&]() {
        while (!stopped) {
            x.readNext();
            if (x.hasError())
                return;
            if (x.tokenType() == QXmlStreamReader::EndDocument)
                ended = true;
            if (!handle(x, why)) {
                stopped = true;
                return;
            }
        }
    };
    // The parser is given the characters the guard scanned, whole tokens only.
    auto feed = [&](const QString &text) {
        if (text.isEmpty())
            return;
        x.addData(text);
        drain();
    };
    qint64 done = 0, total = 0;
    const Zip::Result r = z.stream(
        name, limit,
        [&](const char *data, qsizetype n) {
            if (!guard.scan(data, n)) {
                guarded = true;
                return false;
            }
            feed(guard.takeSafe());
            if (stopped)
                return false;
            if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                return false;
            done += n;
            if (progress && !progress(done, std::max(done, total))) {
                *why = stoppedRead();
                stopped = true;
                return false;
            }
            return true;
        },
        &total);
    if (r == Zip::Done && !guarded && !guard.finish())
        guarded = true;
    if (guarded) {
        *why = QStringLiteral("%1：%2").arg(name, guardReason(guard));
        return false;
    }
    if (stopped)
        return false;
    switch (r) {
    case Zip::Done:
        feed(guard.takeAll());
        if (stopped)
            return false;
        break;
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
    if (kind == Xml::Lenient)
        return true;
    if (x.hasError() && x.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        *why = QStringLiteral("%1内容有误：%2").arg(name, x.errorString());
        return false;
    }
    if (r == Zip::Done && !ended) {
        *why = QStringLiteral("%1在结束标记之前中断").arg(name);
        return false;
    }
    return true;
}

// A small part parsed whole (a missing one reads as empty).
bool parsePart(const Zip &z, const QString &name, const std::function<void(QXmlStreamReader &)> &handle, QString *why,
               const std::function<bool(qint64, qint64)> &progress = {})
{
    return parseStreamed(z, name, kMaxPartBytes, QStringLiteral("%1解压后超过%2 MB").arg(name, megabytes(kMaxPartBytes)),
                         Xml::Lenient,
                         [&](QXmlStreamReader &x, QString *) {
                             handle(x);
                             return true;
                         },
                         why, progress);
}

struct SheetRef {
    QString name;
    QString rid;
};

bool workbookSheets(const Zip &z, QVector<SheetRef> *out, bool *date1904, QString *why)
{
    return parsePart(
        z, QStringLiteral("xl/workbook.xml"),
        [&](QXmlStreamReader &x) {
            if (!x.isStartElement())
                return;
            if (x.name() == QLatin1String("sheet")) {
                SheetRef s;
                s.name = x.attributes().value(QLatin1String("name")).toString();
                for (const QXmlStreamAttribute &a : x.attributes())
                    if (a.name() == QLatin1String("id"))
                        s.rid = a.value().toString();
                *out << s;
            } else if (x.name() == QLatin1String("workbookPr")) {
                const QStringView v = x.attributes().value(QLatin1String("date1904"));
                *date1904 = v == QLatin1String("1") || v == QLatin1String("true");
            }
        },
        why);
}

bool sheetPath(const Zip &z, const QString &rid, QString *path, QString *why)
{
    path->clear();
    return parsePart(
        z, QStringLiteral("xl/_rels/workbook.xml.rels"),
        [&](QXmlStreamReader &x) {
            if (path->isEmpty() && x.isStartElement() && x.name() == QLatin1String("Relationship")
                && x.attributes().value(QLatin1String("Id")) == rid) {
                const QString t = x.attributes().value(QLatin1String("Target")).toString();
                *path = t.startsWith(QLatin1Char('/')) ? t.mid(1) : QStringLiteral("xl/") + t;
            }
        },
        why);
}

const QString kStylesPart = QStringLiteral("xl/styles.xml");
const QString kSharedStringsPart = QStringLiteral("xl/sharedStrings.xml");

// For each cell style index: does it show a date?
bool dateStyles(const Zip &z, QVector<bool> *out, QString *why, const std::function<bool(qint64, qint64)> &progress)
{
    QHash<int, bool> custom;
    bool inCellXfs = false;
    return parsePart(
        z, kStylesPart,
        [&](QXmlStreamReader &x) {
            if (x.isStartElement()) {
                if (x.name() == QLatin1String("numFmt")) {
                    custom.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(),
                                  isDateFormat(x.attributes().value(QLatin1String("formatCode")).toString()));
                } else if (x.name() == QLatin1String("cellXfs")) {
                    inCellXfs = true;
                } else if (inCellXfs && x.name() == QLatin1String("xf")) {
                    const int id = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    *out << (custom.contains(id) ? custom.value(id) : isBuiltinDateFormat(id));
                }
            } else if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) {
                inCellXfs = false;
            }
        },
        why, progress);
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
bool sharedStrings(const Zip &z, qint64 limit, qint64 maxCount, SharedStrings *out, QString *why,
                   const std::function<bool(qint64, qint64)> &progress)
{
    RichText text;
    return parseStreamed(
        z, kSharedStringsPart, limit,
        QStringLiteral("共享字符串解压后超过%1 MB").arg(megabytes(limit)), Xml::Whole,
        [&](QXmlStreamReader &x, QString *w) {
            if (x.isStartElement() && x.name() == QLatin1String("si")) {
                text.begin();
            } else if (x.isEndElement() && x.name() == QLatin1String("si") && text.open()) {
                if (out->size() >= maxCount) {
                    *w = QStringLiteral("共享字符串超过%1个").arg(maxCount);
                    return false;
                }
                out->append(text.end());
            } else if (text.open() && !text.token(x)) {
                *w = cellTooLong(QStringLiteral("第%1个共享字符串").arg(out->size() + 1));
                return false;
            }
            return true;
        },
        why, progress);
}

// The cells of one sheet as they unpack: the characters of a cell within kMaxCellChars, and
// those of the sheet within maxChars, a shared string counted for every cell that holds it.
// With byIndex a cell holding a shared string comes as a SharedText.
class SheetParser {
public:
    SheetParser(RowSink *sink, const SharedStrings &sst, bool byIndex, const QVector<bool> &dates, bool date1904,
                qint64 maxChars)
        : m_sink(sink), m_sst(sst), m_byIndex(byIndex), m_dates(dates), m_1904(date1904), m_maxChars(maxChars)
    {
    }

    bool token(QXmlStreamReader &x, QString *why)
    {
        if (x.isCharacters() && (m_inIs || m_inV) && !countText(x.text().size(), why))
            return false;
        if (m_inCell) {
            if (m_inIs) {
                if (x.isEndElement() && x.name() == QLatin1String("is")) {
                    m_inline = m_rich.end();
                    m_inIs = false;
                } else if (!m_rich.token(x)) {
                    *why = cellTooLong(QStringLiteral("单元格%1").arg(cellName(m_row, m_col)));
                    return false;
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
                if (m_v.size() + x.text().size() > kMaxCellChars) {
                    *why = cellTooLong(QStringLiteral("单元格%1").arg(cellName(m_row, m_col)));
                    return false;
                }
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
    bool countText(qint64 n, QString *why)
    {
        m_chars += n;
        if (m_chars <= m_maxChars)
            return true;
        *why = QStringLiteral("工作表的文字超过%1个字符").arg(m_maxChars);
        return false;
    }
    static bool outside(const QString &what, QString *why)
    {
        *why = QStringLiteral("单元格位置%1超出Excel的范围（最多%2列、%3行）")
                   .arg(what, QString::number(kMaxColumns), QString::number(kMaxRows));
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
            *why = stoppedRead();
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
            if (ok && i >= 0 && i < m_sst.size()) {
                const int n = m_sst.length(qsizetype(i));
                if (n == 0)
                    return true;
                if (!countText(n, why))
                    return false;
                value = m_byIndex ? QVariant::fromValue(SharedText{quint32(i)}) : QVariant(m_texts.text(m_sst, qsizetype(i)));
            } else {
                value = badCell(QStringLiteral("单元格%1引用的共享字符串不存在").arg(cellName(m_row, m_col)));
            }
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
            else if (!m_v.trimmed().isEmpty())
                value = badCell(QStringLiteral("单元格%1的日期无法读取").arg(cellName(m_row, m_col)));
        } else if (!m_v.isEmpty()) {
            bool ok = false;
            const double d = m_v.toDouble(&ok);
            if (ok)
                value = m_style >= 0 && m_style < m_dates.size() && m_dates[m_style] ? dateCellValue(d, m_1904)
                                                                                     : normaliseNumber(d);
            else if (!m_v.trimmed().isEmpty())
                value = badCell(QStringLiteral("单元格%1的数字无法读取").arg(cellName(m_row, m_col)));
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
    const SharedStrings &m_sst;
    bool m_byIndex;
    SharedTextCache m_texts;
    const QVector<bool> &m_dates;
    bool m_1904;
    qint64 m_maxChars;
    qint64 m_chars = 0;
    int m_row = -1, m_nextRow = 0, m_col = 0, m_nextCol = 0, m_style = 0;
    bool m_inCell = false, m_inV = false, m_inIs = false, m_hasInline = false;
    QString m_type, m_v, m_inline;
    RichText m_rich;
};

class XlsxBook : public Book {
public:
    // Checks the file's size and zip directory, opens the zip and reads the sheet list.
    bool open(const QString &path, const ReadOptions &options, QString *error)
    {
        m_path = path;
        QFile f(path);
        // the parts read, packed or stored, and room for pictures and the rest
        if (!openBookFile(&f, options.maxSheetBytes + options.maxSharedStringBytes + (qint64(64) << 20), error))
            return false;
        const QString fault = zipDirectoryFault(f);
        if (!fault.isEmpty())
            return fail(error, refusal(path, fault));
        f.close();
        if (!m_zip.open(path) || !m_zip.has(QStringLiteral("xl/workbook.xml")))
            return fail(error, QStringLiteral("不是Excel2007文件"));
        QString why;
        if (!workbookSheets(m_zip, &m_sheets, &m_date1904, &why))
            return fail(error, refusal(path, why));
        return true;
    }

    QStringList sheetNames() const override
    {
        QStringList out;
        for (const SheetRef &s : m_sheets)
            out << s.name;
        return out;
    }

    bool read(QVector<QVector<QVariant>> *rows, QString *error, const ReadOptions &options) override
    {
        QMutexLocker lock(&m_reading);
        rows->clear();
        QString why;
        QString sp;
        QVector<bool> dates;
        if (options.sheet >= 0 && options.sheet < m_sheets.size()) {
            if (!sheetPath(m_zip, m_sheets[options.sheet].rid, &sp, &why))
                return fail(error, refusal(m_path, why));
        }
        const StagedProgress stages(options.progress, {m_zip.size(kStylesPart), m_zip.size(kSharedStringsPart),
                                                       sp.isEmpty() ? 0 : m_zip.size(sp)});
        if (!stages.begin(0))
            return fail(error, stoppedRead());
        if (!dateStyles(m_zip, &dates, &why, stages.stage(0)))
            return fail(error, failure(why));
        if (sp.isEmpty() || !m_zip.has(sp))
            return fail(error, QStringLiteral("工作表不存在"));
        auto sst = std::make_shared<SharedStrings>();
        if (!sharedStrings(m_zip, options.maxSharedStringBytes, options.maxCells, sst.get(), &why, stages.stage(1)))
            return fail(error, failure(why));
        const bool byIndex = bool(options.sharedStrings);
        if (byIndex)
            options.sharedStrings(sst);

        RowSink sink(rows, options);
        SheetParser parser(&sink, *sst, byIndex, dates, m_date1904, options.maxSheetBytes);
        const bool ok = parseStreamed(
            m_zip, sp, options.maxSheetBytes,
            QStringLiteral("工作表解压后超过%1 MB").arg(megabytes(options.maxSheetBytes)), Xml::Whole,
            [&](QXmlStreamReader &x, QString *w) { return parser.token(x, w); }, &why, stages.stage(2));
        if (ok && !sink.finish())
            return fail(error, stoppedRead());
        if (!ok) {
            rows->clear();
            if (why.isEmpty())
                why = QStringLiteral("单元格超过%1个").arg(options.maxCells);
            return fail(error, failure(why));
        }
        return true;
    }

private:
    static bool fail(QString *error, const QString &msg)
    {
        if (error)
            *error = msg;
        return false;
    }
    // The message of a read that failed for `why`: a stopped read says only that.
    QString failure(const QString &why) const { return why == stoppedRead() ? why : refusal(m_path, why); }

    QString m_path;
    Zip m_zip;
    QVector<SheetRef> m_sheets;
    bool m_date1904 = false;
    QMutex m_reading;
};

} // namespace

std::unique_ptr<Book> openXlsxBook(const QString &path, const ReadOptions &options, QString *error)
{
    return openBook<XlsxBook>(path, options, error);
}

bool readXlsx(const QString &path, QVector<QVector<QVariant>> *rows, QString *error, const ReadOptions &options)
{
    rows->clear();
    const std::unique_ptr<Book> book = openXlsxBook(path, options, error);
    return book && book->read(rows, error, options);
}

} // namespace vexcel
