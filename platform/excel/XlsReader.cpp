// Excel 97-2003 workbooks (BIFF8 in a Compound File Binary container), read by our own code.
//
// The container: the header, the sector allocation table (FAT) from the header's list and
// its DIFAT sectors, the directory, and the "Workbook" stream through the FAT (or the mini
// stream for a small one). The workbook globals: BOUNDSHEET (where each sheet starts),
// SST with its CONTINUE records, FORMAT and XF (to tell dates and times from numbers),
// DATEMODE. A sheet: LABELSST, LABEL, RSTRING, NUMBER, RK, MULRK, BOOLERR and FORMULA with
// its cached result (a string one in the STRING record after it).
//
// A workbook is outside input: every offset, length, sector number and index is checked
// before it is used, every sector chain is followed at most once per sector (a chain that
// loops is refused), and every loop walks forward through bounded data. A file that ends
// before the sectors it describes is refused as damaged. The rows of a sheet are handed over
// as they are read, its number formats are told once each, and its texts count against the
// sheet's ceiling, a shared string for every cell that holds it.

#include "platform/excel/ExcelCommon.h"
#include "platform/excel/Workbook.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vexcel {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFEu;
constexpr quint32 kMaxRegSect = 0xFFFFFFFAu;

inline quint16 le16(const char *p)
{
    return quint16(quint8(p[0]) | (quint8(p[1]) << 8));
}
inline quint32 le32(const char *p)
{
    return quint32(le16(p)) | (quint32(le16(p + 2)) << 16);
}
inline double leDouble(const char *p)
{
    const quint64 u = quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &u, 8);
    return d;
}

// ---------------------------------------------------------------------------
// Compound file

class CompoundFile {
public:
    // Reads the container's tables from `file` (kept open by the caller while streams are
    // read); false with the reason in *why when it is broken. The file is read sector by
    // sector as the tables and the stream ask, never held whole.
    bool open(QFile *file, QString *why)
    {
        m_f = file;
        const qint64 size = m_f->size();
        char h[512];
        if (!readAt(0, h, 512) || std::memcmp(h, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
            return broken(why, QStringLiteral("文件头有误"));
        const quint16 shift = le16(h + 0x1E);
        const quint16 miniShift = le16(h + 0x20);
        if ((shift != 9 && shift != 12) || miniShift != 6)
            return broken(why, QStringLiteral("扇区大小有误"));
        m_sector = 1 << shift;
        // a last sector cut short counts: what is read of it must be there
        m_sectors = quint32((size + m_sector - 1) / m_sector - 1);
        m_miniCutoff = le32(h + 0x38);
        const quint32 fatSectors = le32(h + 0x2C);
        if (fatSectors > m_sectors)
            return broken(why, QStringLiteral("分配表有误"));

        // FAT sector numbers: 109 in the header, the rest in the DIFAT chain
        std::vector<quint32> fatList;
        for (int i = 0; i < 109 && fatList.size() < fatSectors; ++i)
            fatList.push_back(le32(h + 0x4C + 4 * i));
        std::vector<bool> seen(m_sectors, false);
        quint32 dif = le32(h + 0x44);
        const int perDif = m_sector / 4 - 1;
        QByteArray sector(m_sector, Qt::Uninitialized);
        while (fatList.size() < fatSectors) {
            if (dif >= m_sectors || seen[dif]) {
                pastEnd(dif);
                return broken(why, QStringLiteral("分配表有误"));
            }
            seen[dif] = true;
            if (!readSector(dif, sector.data()))
                return broken(why, QStringLiteral("分配表有误"));
            const char *d = sector.constData();
            for (int i = 0; i < perDif && fatList.size() < fatSectors; ++i)
                fatList.push_back(le32(d + 4 * i));
            dif = le32(d + 4 * perDif);
        }
        m_fat.clear();
        m_fat.reserve(fatList.size() * size_t(m_sector / 4));
        for (quint32 s : fatList) {
            if (s >= m_sectors || !readSector(s, sector.data())) {
                pastEnd(s);
                return broken(why, QStringLiteral("分配表有误"));
            }
            for (int i = 0; i < m_sector / 4; ++i)
                m_fat.push_back(le32(sector.constData() + 4 * i));
        }

        // the directory: a workbook holds a handful of entries
        constexpr qint64 kMaxDirectoryBytes = qint64(16) << 20;
        std::vector<quint32> dirChain;
        if (!chain(le32(h + 0x30), &dirChain, why))
            return false;
        if (qint64(dirChain.size()) * m_sector > kMaxDirectoryBytes)
            return broken(why, QStringLiteral("目录有误"));
        m_dir.resize(qsizetype(dirChain.size()) * m_sector);
        if (!readSectors(dirChain, m_dir.data(), m_dir.size()))
            return broken(why, QStringLiteral("目录有误"));
        if (m_dir.size() < 128 || quint8(m_dir[0x42]) != 5)
            return broken(why, QStringLiteral("目录有误"));
        m_miniFatStart = le32(h + 0x3C);
        return true;
    }

    // The stream of a top-level entry by name (case-insensitive), read straight into *out;
    // false with *why.
    bool stream(const QString &name, qint64 limit, QByteArray *out, QString *why, bool *found)
    {
        *found = false;
        for (int at = 0; at + 128 <= m_dir.size(); at += 128) {
            const char *e = m_dir.constData() + at;
            if (quint8(e[0x42]) != 2)
                continue;
            const int nameBytes = std::min<int>(le16(e + 0x40), 64);
            QString n;
            for (int i = 0; i + 1 < nameBytes; i += 2) {
                const quint16 c = le16(e + i);
                if (c == 0)
                    break;
                n += QChar(c);
            }
            if (n.compare(name, Qt::CaseInsensitive) != 0)
                continue;
            *found = true;
            const quint32 start = le32(e + 0x74);
            const qint64 size = qint64(le32(e + 0x78));   // the high half is not used by version 3 files
            if (size > limit)
                return broken(why, QStringLiteral("超过%1 MB").arg(limit >> 20));
            if (size < m_miniCutoff)
                return miniStream(start, size, out, why);
            std::vector<quint32> sectors;
            if (!chain(start, &sectors, why))
                return false;
            if (qint64(sectors.size()) * m_sector < size)
                return broken(why, QStringLiteral("数据不完整"));
            out->resize(qsizetype(size));
            if (!readSectors(sectors, out->data(), size))
                return broken(why, QStringLiteral("数据不完整"));
            return true;
        }
        return false;
    }

    // Whether the container failed because the file ends before what it describes: a sector
    // of a chain past the end of the file, or one that the file holds only in part.
    bool cutShort() const { return m_cut; }

private:
    static bool broken(QString *why, const QString &what)
    {
        *why = what;
        return false;
    }
    void pastEnd(quint32 s) const
    {
        if (s <= kMaxRegSect && s >= m_sectors)
            m_cut = true;
    }
    // n bytes at a file offset; false when the file ends before them.
    bool readAt(qint64 offset, char *to, qint64 n) const
    {
        if (!m_f->seek(offset))
            return false;
        const qint64 got = m_f->read(to, n);
        if (got < n && got >= 0)
            m_cut = true;
        return got == n;
    }
    bool readSector(quint32 s, char *to) const { return readAt(qint64(s + 1) * m_sector, to, m_sector); }
    // The first n bytes of the sectors of a chain; runs of neighbouring sectors in one read.
    bool readSectors(const std::vector<quint32> &sectors, char *to, qint64 n) const
    {
        qint64 done = 0;
        for (size_t i = 0; i < sectors.size() && done < n;) {
            size_t j = i + 1;
            while (j < sectors.size() && sectors[j] == sectors[j - 1] + 1 && qint64(j - i) * m_sector < n - done)
                ++j;
            const qint64 bytes = std::min<qint64>(qint64(j - i) * m_sector, n - done);
            if (!readAt(qint64(sectors[i] + 1) * m_sector, to + done, bytes))
                return false;
            done += bytes;
            i = j;
        }
        return true;
    }

    // Follows a chain through `fat` (sector numbers below `count`); a chain that comes back
    // to a sector it passed is refused.
    // *past is set when it leads to a sector number from `count` on.
    static bool follow(const std::vector<quint32> &fat, quint32 start, quint32 count, std::vector<quint32> *out,
                       QString *why, bool *past = nullptr)
    {
        out->clear();
        std::vector<bool> seen(count, false);
        for (quint32 s = start; s != kEndOfChain;) {
            if (s > kMaxRegSect || s >= count || s >= fat.size()) {
                if (past && s <= kMaxRegSect && s >= count)
                    *past = true;
                return broken(why, QStringLiteral("扇区链有误"));
            }
            if (seen[s])
                return broken(why, QStringLiteral("扇区链循环"));
            seen[s] = true;
            out->push_back(s);
            s = fat[s];
        }
        return true;
    }
    bool chain(quint32 start, std::vector<quint32> *out, QString *why) const
    {
        return follow(m_fat, start, m_sectors, out, why, &m_cut);
    }

    bool miniStream(quint32 start, qint64 size, QByteArray *out, QString *why)
    {
        out->clear();
        if (size == 0)
            return true;
        // the mini FAT, and the mini stream held by the root entry
        std::vector<quint32> sectors;
        if (!chain(m_miniFatStart, &sectors, why))
            return false;
        std::vector<quint32> miniFat(sectors.size() * size_t(m_sector / 4));
        QByteArray sector(m_sector, Qt::Uninitialized);
        for (size_t k = 0; k < sectors.size(); ++k) {
            if (!readSector(sectors[k], sector.data()))
                return broken(why, QStringLiteral("数据不完整"));
            for (int i = 0; i < m_sector / 4; ++i)
                miniFat[k * size_t(m_sector / 4) + size_t(i)] = le32(sector.constData() + 4 * i);
        }
        std::vector<quint32> root;
        if (!chain(le32(m_dir.constData() + 0x74), &root, why))
            return false;
        std::vector<quint32> minis;
        if (!follow(miniFat, start, quint32(std::min<quint64>(quint64(root.size()) * quint64(m_sector / 64), 0xFFFFFFF0u)),
                    &minis, why))
            return false;
        if (qint64(minis.size()) * 64 < size)
            return broken(why, QStringLiteral("数据不完整"));
        // each 64-byte piece from the root's sector that holds it
        out->resize(qsizetype(size));
        for (qint64 k = 0, done = 0; done < size; ++k) {
            const qint64 at = qint64(minis[size_t(k)]) * 64;
            const qint64 fileAt = qint64(root[size_t(at / m_sector)] + 1) * m_sector + at % m_sector;
            const qint64 bytes = std::min<qint64>(64, size - done);
            if (!readAt(fileAt, out->data() + done, bytes))
                return broken(why, QStringLiteral("数据不完整"));
            done += bytes;
        }
        return true;
    }

    QFile *m_f = nullptr;
    QByteArray m_dir;
    std::vector<quint32> m_fat;
    int m_sector = 512;
    quint32 m_sectors = 0;
    quint32 m_miniCutoff = 4096;
    quint32 m_miniFatStart = kEndOfChain;
    mutable bool m_cut = false;
};

// ---------------------------------------------------------------------------
// BIFF records

struct Record {
    quint16 id = 0;
    int pos = 0;   // data offset in the stream
    int len = 0;
};

// The records a walk through the stream takes at most: one for each cell of the largest
// sheet (256 columns, 65536 rows) and four more for each row. Only the ones of a cut or
// hostile stream pass it.
constexpr qint64 kMaxRecords = qint64(256 + 4) * 65536;
// The CONTINUE records after one record: a record holds up to 8224 bytes, so these carry more
// than the largest stream the reader takes.
constexpr int kMaxContinues = 65536;

// Records of the workbook stream from an offset on; each is checked to lie inside it. The walk
// ends (over() then tells) past kMaxRecords records or kMaxContinues CONTINUE records.
class Records {
public:
    Records(const QByteArray &s, int at) : m_s(s), m_at(at) {}
    bool next(Record *r)
    {
        if (m_at < 0 || qint64(m_at) + 4 > m_s.size())
            return false;
        if (++m_count > kMaxRecords) {
            m_over = true;
            return false;
        }
        const char *p = m_s.constData() + m_at;
        r->id = le16(p);
        r->len = le16(p + 2);
        r->pos = m_at + 4;
        if (qint64(r->pos) + r->len > m_s.size())
            return false;
        m_at = r->pos + r->len;
        return true;
    }
    // The CONTINUE records right after the current one.
    std::vector<std::pair<int, int>> continues()
    {
        std::vector<std::pair<int, int>> out;
        Record r;
        for (;;) {
            const int at = m_at;
            if (!next(&r) || r.id != 0x003C) {
                m_at = at;
                break;
            }
            if (out.size() >= size_t(kMaxContinues)) {
                m_over = true;
                break;
            }
            out.emplace_back(r.pos, r.pos + r.len);
        }
        return out;
    }
    int offset() const { return m_at; }
    bool over() const { return m_over; }
    static QString overReason()
    {
        return QStringLiteral("记录超过%1个（或一个记录的续记录超过%2个）").arg(kMaxRecords).arg(kMaxContinues);
    }

private:
    const QByteArray &m_s;
    int m_at;
    qint64 m_count = 0;
    bool m_over = false;
};

// Reads across a record and its CONTINUE records: plain bytes pass the boundaries as they
// are, character data finds a fresh option byte (8 or 16 bit characters) at each.
class ContinuedData {
public:
    ContinuedData(const QByteArray &s, const Record &first, std::vector<std::pair<int, int>> more)
        : m_d(s.constData()), m_segs(std::move(more))
    {
        m_segs.insert(m_segs.begin(), {first.pos, first.pos + first.len});
        m_pos = m_segs[0].first;
    }
    // Skips to the start of the record the position is in when at its end.
    bool ready()
    {
        while (m_seg < m_segs.size() && m_pos >= m_segs[m_seg].second) {
            if (++m_seg < m_segs.size())
                m_pos = m_segs[m_seg].first;
        }
        return m_seg < m_segs.size();
    }
    bool u8(quint8 *v)
    {
        if (!ready())
            return false;
        *v = quint8(m_d[m_pos++]);
        return true;
    }
    bool u16(quint16 *v)
    {
        quint8 a, b;
        if (!u8(&a) || !u8(&b))
            return false;
        *v = quint16(a | (b << 8));
        return true;
    }
    bool u32(quint32 *v)
    {
        quint16 a, b;
        if (!u16(&a) || !u16(&b))
            return false;
        *v = quint32(a) | (quint32(b) << 16);
        return true;
    }
    bool skip(quint64 n)
    {
        while (n > 0) {
            if (!ready())
                return false;
            const quint64 step = std::min<quint64>(n, quint64(m_segs[m_seg].second - m_pos));
            m_pos += int(step);
            n -= step;
        }
        return true;
    }
    // cch characters, 16 bit ones when wide; a record boundary inside them is followed by an
    // option byte that says how the rest is stored.
    bool chars(int cch, bool wide, QString *out)
    {
        out->clear();
        out->reserve(cch);
        while (out->size() < cch) {
            if (m_seg >= m_segs.size())
                return false;
            if (m_pos >= m_segs[m_seg].second) {
                if (++m_seg >= m_segs.size())
                    return false;
                m_pos = m_segs[m_seg].first;
                if (m_pos >= m_segs[m_seg].second)
                    continue;
                wide = quint8(m_d[m_pos++]) & 0x01;
                continue;
            }
            const int cb = wide ? 2 : 1;
            const int avail = (m_segs[m_seg].second - m_pos) / cb;
            if (avail == 0)
                return false;   // half a character before the boundary
            const int n = std::min(avail, cch - int(out->size()));
            const char *p = m_d + m_pos;
            if (wide) {
                for (int i = 0; i < n; ++i)
                    out->append(QChar(le16(p + 2 * i)));
            } else {
                for (int i = 0; i < n; ++i)
                    out->append(QChar(quint8(p[i])));
            }
            m_pos += n * cb;
        }
        return true;
    }
    // An XLUnicodeRichExtendedString (the SST form); false when the data end inside it.
    bool richString(QString *out)
    {
        quint16 cch;
        quint8 flags;
        if (!u16(&cch) || !u8(&flags))
            return false;
        quint16 runs = 0;
        quint32 ext = 0;
        if ((flags & 0x08) && !u16(&runs))
            return false;
        if ((flags & 0x04) && !u32(&ext))
            return false;
        if (!chars(cch, flags & 0x01, out))
            return false;
        return skip(quint64(runs) * 4) && skip(ext);
    }
    // An XLUnicodeString (16 bit length) or ShortXLUnicodeString (8 bit length).
    bool string(QString *out, bool shortLength = false)
    {
        quint16 cch = 0;
        quint8 flags;
        if (shortLength) {
            quint8 c;
            if (!u8(&c))
                return false;
            cch = c;
        } else if (!u16(&cch)) {
            return false;
        }
        if (!u8(&flags))
            return false;
        return chars(cch, flags & 0x01, out);
    }

    // The bytes of the records read so far.
    qint64 consumed() const
    {
        qint64 n = 0;
        for (size_t k = 0; k < m_seg && k < m_segs.size(); ++k)
            n += m_segs[k].second - m_segs[k].first;
        if (m_seg < m_segs.size())
            n += m_pos - m_segs[m_seg].first;
        return n;
    }

private:
    const char *m_d;
    std::vector<std::pair<int, int>> m_segs;
    size_t m_seg = 0;
    int m_pos = 0;
};

// One record's own data (no CONTINUE) as a ContinuedData.
ContinuedData recordData(const QByteArray &s, const Record &r, int skip)
{
    Record part = r;
    part.pos += std::min(skip, r.len);
    part.len -= std::min(skip, r.len);
    return ContinuedData(s, part, {});
}

struct SheetEntry {
    QString name;
    qint64 offset = 0;
};

struct Globals {
    QVector<SheetEntry> sheets;   // worksheets only
    std::shared_ptr<SharedStrings> sst = std::make_shared<SharedStrings>();
    // The SST record and its CONTINUE records, decoded by the first read (with its progress)
    bool sstPending = false;
    Record sstRecord;
    std::vector<std::pair<int, int>> sstMore;
    QHash<int, QString> formats;  // FORMAT records by index, while the globals are read
    QVector<int> xfFormat;        // XF index -> format index
    QVector<bool> xfDate;         // XF index -> does its format show a date?
    bool date1904 = false;
};

// The sheet count a workbook may hold: sheets are numbered in 16 bits.
constexpr int kMaxSheets = 65535;
// XF records past what a cell's 16-bit index can name are not kept.
constexpr int kMaxXfs = 65536;

// The records of a sheet that hold a cell (a STRING record belongs to the FORMULA before it).
bool isCellRecord(quint16 id)
{
    return id == 0x00FD || id == 0x0204 || id == 0x00D6 || id == 0x0203 || id == 0x027E || id == 0x00BD
           || id == 0x0205 || id == 0x0006;
}

// Walks the records of a sheet from after its BOF to its EOF, leaving out the parts inside it
// (a chart has records of its own between a BOF and an EOF). visit(record) returns false to stop.
template <class F>
void walkSheet(Records &recs, F &&visit)
{
    int depth = 0;
    Record r;
    while (recs.next(&r)) {
        if (r.id == 0x0809) {
            ++depth;
            continue;
        }
        if (r.id == 0x000A) {
            if (depth-- == 0)
                return;
            continue;
        }
        if (depth == 0 && !visit(r))
            return;
    }
}

class XlsBook : public Book {
public:
    // Reads the container and the workbook globals (sheet list, formats, where the shared
    // strings are) once; the workbook stream is kept for the sheets, and the shared strings
    // are decoded by the first read, under its progress.
    bool open(const QString &path, const ReadOptions &options, QString *error)
    {
        m_path = path;
        QFile f(path);
        // the container holds the workbook stream and little else
        if (!openBookFile(&f, options.maxSheetBytes + (qint64(16) << 20), error))
            return false;
        CompoundFile cf;
        QString why;
        const QString damaged = refusal(path, QStringLiteral("文件已损坏"));
        if (!cf.open(&f, &why))
            return fail(error, cf.cutShort() ? damaged
                                             : refusal(path, QStringLiteral("不是有效的Excel 97-2003文件（%1）").arg(why)));
        bool found = false;
        if (!cf.stream(QStringLiteral("Workbook"), options.maxSheetBytes, &m_stream, &why, &found)) {
            if (cf.cutShort())
                return fail(error, damaged);
            if (found)
                return fail(error, refusal(path, QStringLiteral("工作簿数据%1").arg(why)));
            bool old = false;
            QByteArray ignored;
            cf.stream(QStringLiteral("Book"), 0, &ignored, &why, &old);
            return fail(error, refusal(path, old ? QStringLiteral("不支持Excel 5.0/95格式，请另存为Excel 97-2003或Excel 2007格式")
                                                 : QStringLiteral("不含工作簿数据")));
        }
        if (!readGlobals(&why))
            return fail(error, refusal(path, why));
        return true;
    }

    QStringList sheetNames() const override
    {
        QStringList out;
        for (const SheetEntry &s : m_g.sheets)
            out << s.name;
        return out;
    }
    QString noSheets() const override { return refusal(m_path, QStringLiteral("没有工作表")); }

    bool read(QVector<QVector<QVariant>> *rows, QString *error, const ReadOptions &options) override
    {
        QMutexLocker lock(&m_reading);
        rows->clear();
        if (options.sheet < 0 || options.sheet >= m_g.sheets.size())
            return fail(error, QStringLiteral("工作表不存在"));
        // the shared strings (on the first read) and the sheet's records
        const StagedProgress stages(options.progress, {m_g.sstPending ? sstBytes() : 0,
                                                       m_stream.size() - m_g.sheets[options.sheet].offset});
        if (!stages.begin(0))
            return fail(error, stoppedRead());
        if (m_g.sstPending) {
            QString why;
            if (!readSst(options.maxCells, stages.stage(0), &why))
                return fail(error, why == stoppedRead() ? why : refusal(m_path, why));
        }
        if (!readCells(options.sheet, rows, options, stages.stage(1), m_path, error)) {
            rows->clear();
            return false;
        }
        return true;
    }

private:
    // The state of one sheet's read.
    struct Reading {
        RowSink *sink = nullptr;
        bool byIndex = false;      // shared strings as SharedText
        SharedTextCache texts;     // or as their texts
        qint64 chars = 0;          // characters of the sheet's texts so far
        qint64 maxChars = 0;
        QString why;               // the refusal; empty past the cell ceiling
    };

    bool readCells(int index, QVector<QVector<QVariant>> *rows, const ReadOptions &options,
                   const std::function<bool(qint64, qint64)> &progress, const QString &path, QString *error)
    {
        if (index < 0 || index >= m_g.sheets.size())
            return fail(error, QStringLiteral("工作表不存在"));
        const qint64 start = m_g.sheets[index].offset;
        Records head(m_stream, int(start));
        Record bof;
        if (!head.next(&bof) || bof.id != 0x0809 || bof.len < 4)
            return fail(error, refusal(path, QStringLiteral("工作表数据有误")));
        const int body = head.offset();
        const qint64 total = m_stream.size() - start;

        RowSink sink(rows, options);
        Reading rd;
        rd.sink = &sink;
        rd.byIndex = bool(options.sharedStrings);
        rd.maxChars = options.maxSheetBytes;
        if (rd.byIndex)
            options.sharedStrings(m_g.sst);
        bool stopped = false, ok = true;
        int sinceProgress = 0;
        auto goOn = [&](qint64 done) {
            if (!progress || ++sinceProgress < 4096)
                return true;
            sinceProgress = 0;
            stopped = !progress(done, total);
            return !stopped;
        };
        auto cellOf = [&](const Record &c, Records &after) {
            // the rows above are complete
            if (!sink.handBefore(le16(m_stream.constData() + c.pos))) {
                stopped = true;
                return false;
            }
            ok = cell(rd, c, after);
            return ok;
        };
        Records recs(m_stream, body);
        if (rowsInOrder(body)) {
            // Rows in order, as Excel and the other programs write them: each is handed over
            // when a cell of a later row comes.
            walkSheet(recs, [&](const Record &c) {
                return goOn(recs.offset() - start) && (!isCellRecord(c.id) || c.len < 6 || cellOf(c, recs));
            });
        } else {
            // Rows out of order: the cell records are taken in the order of their rows (those of
            // one row as they come) from an index of where each is.
            std::vector<std::pair<quint16, int>> order;
            walkSheet(recs, [&](const Record &c) {
                if (isCellRecord(c.id) && c.len >= 6)
                    order.emplace_back(le16(m_stream.constData() + c.pos), c.pos - 4);
                return goOn((recs.offset() - start) / 2);
            });
            std::stable_sort(order.begin(), order.end(),
                             [](const std::pair<quint16, int> &a, const std::pair<quint16, int> &b) { return a.first < b.first; });
            for (size_t k = 0; k < order.size() && !stopped && !recs.over(); ++k) {
                Records one(m_stream, order[k].second);
                Record c;
                one.next(&c);
                if (!goOn(total / 2 + qint64(double(total - total / 2) * double(k) / double(order.size())))
                    || !cellOf(c, one))
                    break;
            }
        }
        if (stopped)
            return fail(error, stoppedRead());
        if (!ok)
            return fail(error, refusal(path, rd.why.isEmpty() ? QStringLiteral("单元格超过%1个").arg(options.maxCells) : rd.why));
        if (recs.over())
            return fail(error, refusal(path, Records::overReason()));
        if (!sink.finish())
            return fail(error, stoppedRead());
        return true;
    }

    // Whether the rows of the sheet's cells never go back.
    bool rowsInOrder(int body) const
    {
        Records recs(m_stream, body);
        int last = 0;
        bool inOrder = true;
        walkSheet(recs, [&](const Record &c) {
            if (isCellRecord(c.id) && c.len >= 6) {
                const int row = le16(m_stream.constData() + c.pos);
                inOrder = row >= last;
                last = row;
            }
            return inOrder;
        });
        return inOrder;
    }

    static QString outside(int row, int col)
    {
        return QStringLiteral("单元格位置%1超出Excel 97-2003的范围（最多256列）").arg(cellName(row, col));
    }

    static bool put(Reading &rd, int row, int col, const QVariant &v)
    {
        if (v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
            return true;
        if (rd.sink->set(row, col, v))
            return true;
        rd.why.clear();
        return false;
    }
    static bool countText(Reading &rd, qint64 n)
    {
        rd.chars += n;
        if (rd.chars <= rd.maxChars)
            return true;
        rd.why = QStringLiteral("工作表的文字超过%1个字符").arg(rd.maxChars);
        return false;
    }
    // A text read from records into its cell: counted with the sheet's texts, or the cell
    // marked when the records end inside it.
    static bool putText(Reading &rd, int row, int col, ContinuedData &cd)
    {
        QString text;
        if (!cd.string(&text))
            return put(rd, row, col, badCell(QStringLiteral("单元格%1的文字不完整").arg(cellName(row, col))));
        return countText(rd, text.size()) && put(rd, row, col, text);
    }

    // One cell record (at least 6 bytes) into its cell; `after` stands right after it. False
    // with rd.why.
    bool cell(Reading &rd, const Record &r, Records &after) const
    {
        const char *d = m_stream.constData() + r.pos;
        const int row = le16(d);
        const int col = le16(d + 2);
        const int xf = le16(d + 4);
        if (col > 255) {
            rd.why = outside(row, col);
            return false;
        }
        switch (r.id) {
        case 0x00FD:   // LABELSST
            if (r.len >= 10) {
                const quint32 i = le32(d + 6);
                const SharedStrings &sst = *m_g.sst;
                if (i >= quint32(sst.size()))
                    return put(rd, row, col, badCell(QStringLiteral("单元格%1引用的共享字符串不存在").arg(cellName(row, col))));
                const int n = sst.length(qsizetype(i));
                if (n == 0)
                    return true;
                return countText(rd, n)
                       && put(rd, row, col, rd.byIndex ? QVariant::fromValue(SharedText{i}) : QVariant(rd.texts.text(sst, qsizetype(i))));
            }
            return true;
        case 0x0204:   // LABEL
        case 0x00D6: { // RSTRING
            Record part = r;
            part.pos += 6;
            part.len -= 6;
            ContinuedData cd(m_stream, part, after.continues());
            if (after.over()) {
                rd.why = Records::overReason();
                return false;
            }
            return putText(rd, row, col, cd);
        }
        case 0x0203:   // NUMBER
            return r.len < 14 || put(rd, row, col, number(leDouble(d + 6), xf));
        case 0x027E:   // RK
            return r.len < 10 || put(rd, row, col, number(rkValue(le32(d + 6)), xf));
        case 0x00BD: { // MULRK: row, first column, (xf, rk) pairs, last column
            const int n = (r.len - 6) / 6;
            for (int i = 0; i < n; ++i) {
                const int c = col + i;
                if (c > 255) {
                    rd.why = outside(row, c);
                    return false;
                }
                const char *p = d + 4 + 6 * i;
                if (!put(rd, row, c, number(rkValue(le32(p + 2)), le16(p))))
                    return false;
            }
            return true;
        }
        case 0x0205:   // BOOLERR
            return r.len < 8 || put(rd, row, col, d[7] ? QVariant(errorText(quint8(d[6]))) : QVariant(d[6] != 0));
        case 0x0006: { // FORMULA: the cached result
            if (r.len < 14)
                return true;
            const char *v = d + 6;
            if (quint8(v[6]) != 0xFF || quint8(v[7]) != 0xFF)
                return put(rd, row, col, number(leDouble(v), xf));
            switch (quint8(v[0])) {
            case 0:
                return formulaText(rd, row, col, after);
            case 1:
                return put(rd, row, col, QVariant(v[2] != 0));
            case 2:
                return put(rd, row, col, errorText(quint8(v[2])));
            default:
                return true;
            }
        }
        default:
            return true;
        }
    }

    // The text result of a formula: the STRING record after it, past the records that may come
    // between (CONTINUE, SHRFMLA, ARRAY); without one the cell stays empty.
    bool formulaText(Reading &rd, int row, int col, const Records &after) const
    {
        Records ahead = after;
        Record s;
        while (ahead.next(&s)) {
            if (s.id == 0x0207) {
                ContinuedData cd(m_stream, s, ahead.continues());
                if (ahead.over()) {
                    rd.why = Records::overReason();
                    return false;
                }
                return putText(rd, row, col, cd);
            }
            if (s.id != 0x003C && s.id != 0x04BC && s.id != 0x0221)
                break;
        }
        return true;
    }

    static bool fail(QString *error, const QString &msg)
    {
        if (error)
            *error = msg;
        return false;
    }

    static double rkValue(quint32 rk)
    {
        double v;
        if (rk & 0x02) {
            v = double(qint32(rk) >> 2);
        } else {
            const quint64 u = quint64(rk & 0xFFFFFFFCu) << 32;
            std::memcpy(&v, &u, 8);
        }
        return (rk & 0x01) ? v / 100.0 : v;
    }

    static QString errorText(quint8 code)
    {
        switch (code) {
        case 0x00: return QStringLiteral("#NULL!");
        case 0x07: return QStringLiteral("#DIV/0!");
        case 0x0F: return QStringLiteral("#VALUE!");
        case 0x17: return QStringLiteral("#REF!");
        case 0x1D: return QStringLiteral("#NAME?");
        case 0x24: return QStringLiteral("#NUM!");
        case 0x2A: return QStringLiteral("#N/A");
        default: return QStringLiteral("#N/A");
        }
    }

    QVariant number(double v, int xf) const
    {
        if (xf >= 0 && xf < m_g.xfDate.size() && m_g.xfDate[xf])
            return dateCellValue(v, m_g.date1904);
        return normaliseNumber(v);
    }

    // Whether each XF's format shows a date, each format looked at once whatever the number of
    // XFs and cells that use it.
    void classifyFormats()
    {
        QHash<int, bool> isDate;
        m_g.xfDate.resize(m_g.xfFormat.size());
        for (int x = 0; x < m_g.xfFormat.size(); ++x) {
            const int f = m_g.xfFormat[x];
            auto it = isDate.constFind(f);
            if (it == isDate.cend()) {
                const auto format = m_g.formats.constFind(f);
                it = isDate.insert(f, format != m_g.formats.cend() ? isDateFormat(*format) : isBuiltinDateFormat(f));
            }
            m_g.xfDate[x] = *it;
        }
        m_g.formats.clear();
    }

    bool readGlobals(QString *why)
    {
        Records recs(m_stream, 0);
        Record r;
        if (!recs.next(&r) || r.id != 0x0809 || r.len < 4) {
            *why = QStringLiteral("工作簿数据有误");
            return false;
        }
        const quint16 version = le16(m_stream.constData() + r.pos);
        if (version != 0x0600) {
            *why = QStringLiteral("不支持此Excel版本，请另存为Excel 97-2003或Excel 2007格式");
            return false;
        }
        bool seenSst = false;
        while (recs.next(&r)) {
            const char *d = m_stream.constData() + r.pos;
            if (r.id == 0x000A)
                break;
            switch (r.id) {
            case 0x002F:   // FILEPASS
                *why = QStringLiteral("文件已加密，请先在Excel中取消密码");
                return false;
            case 0x0022:   // DATEMODE
                if (r.len >= 2)
                    m_g.date1904 = le16(d) == 1;
                break;
            case 0x041E:   // FORMAT
                if (r.len >= 5) {
                    ContinuedData cd = recordData(m_stream, r, 2);
                    QString f;
                    if (cd.string(&f))
                        m_g.formats.insert(le16(d), f);
                }
                break;
            case 0x00E0:   // XF
                if (r.len >= 4 && m_g.xfFormat.size() < kMaxXfs)
                    m_g.xfFormat << le16(d + 2);
                break;
            case 0x0085:   // BOUNDSHEET: stream offset, visibility, kind, name
                if (r.len >= 8) {
                    ContinuedData cd = recordData(m_stream, r, 6);
                    SheetEntry s;
                    s.offset = le32(d);
                    if (quint8(d[5]) == 0 && cd.string(&s.name, true) && s.offset < m_stream.size()) {
                        if (m_g.sheets.size() >= kMaxSheets) {
                            *why = QStringLiteral("工作表超过%1个").arg(kMaxSheets);
                            return false;
                        }
                        m_g.sheets << s;
                    }
                }
                break;
            case 0x00FC:   // SST: its strings are decoded by the first read
                if (!seenSst && r.len >= 8) {
                    seenSst = true;
                    m_g.sstRecord = r;
                    m_g.sstMore = recs.continues();
                    if (recs.over()) {
                        *why = Records::overReason();
                        return false;
                    }
                    m_g.sstPending = true;
                }
                break;
            default:
                break;
            }
        }
        if (recs.over()) {
            *why = Records::overReason();
            return false;
        }
        classifyFormats();
        return true;
    }

    // The bytes of the SST record and its CONTINUE records.
    qint64 sstBytes() const
    {
        qint64 n = m_g.sstRecord.len;
        for (const auto &c : m_g.sstMore)
            n += c.second - c.first;
        return n;
    }

    // The shared strings, no more of them than the cells a read may hold. A read stopped or
    // refused here leaves them to the next read.
    bool readSst(qint64 maxStrings, const std::function<bool(qint64, qint64)> &progress, QString *why)
    {
        auto sst = std::make_shared<SharedStrings>();
        ContinuedData cd(m_stream, m_g.sstRecord, m_g.sstMore);
        const qint64 bytes = sstBytes();
        quint32 total, unique;
        cd.u32(&total);
        cd.u32(&unique);
        // a string takes at least 3 bytes: the count says no more than the data
        sst->reserve(qsizetype(std::min<qint64>({qint64(unique), bytes / 3, maxStrings})));
        QString s;
        for (quint32 i = 0; i < unique && cd.richString(&s); ++i) {
            if (sst->size() >= maxStrings) {
                *why = QStringLiteral("共享字符串超过%1个").arg(maxStrings);
                return false;
            }
            sst->append(s);
            if (progress && i % 4096 == 4095 && !progress(cd.consumed(), bytes)) {
                *why = stoppedRead();
                return false;
            }
        }
        m_g.sst = std::move(sst);
        m_g.sstPending = false;
        return true;
    }

    QString m_path;
    QByteArray m_stream;
    Globals m_g;
    QMutex m_reading;
};

} // namespace

std::unique_ptr<Book> openXlsBook(const QString &path, const ReadOptions &options, QString *error)
{
    return openBook<XlsBook>(path, options, error);
}

bool readXls(const QString &path, QVector<QVector<QVariant>> *rows, QString *error, const ReadOptions &options)
{
    rows->clear();
    const std::unique_ptr<Book> book = openXlsBook(path, options, error);
    return book && book->read(rows, error, options);
}

} // namespace vexcel
