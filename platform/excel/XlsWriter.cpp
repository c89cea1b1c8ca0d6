// Excel 2003 workbooks: a BIFF8 Workbook stream in a Compound File Binary container.
//
// The workbook globals hold the fonts, number formats, cell formats (XF), one BOUNDSHEET per
// sheet and the shared string table (SST with CONTINUE records and its EXTSST index); each
// sheet holds its column widths, dimensions and cells (LABELSST, NUMBER, RK, BOOLERR).
// The sheets are made into a temporary file, the globals in memory; the stream is then
// wrapped in the container and written through a QSaveFile, so a failed or stopped write
// leaves an existing file as it was.

#include "platform/excel/Workbook.h"
#include "platform/excel/ExcelCommon.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryFile>
#include <cmath>
#include <cstring>

namespace vexcel {

namespace {

constexpr int kMaxRecordData = 8224;
constexpr quint32 kFreeSect = 0xFFFFFFFFu;
constexpr quint32 kEndOfChain = 0xFFFFFFFEu;
constexpr quint32 kFatSect = 0xFFFFFFFDu;
constexpr quint32 kDifSect = 0xFFFFFFFCu;
constexpr quint32 kNoStream = 0xFFFFFFFFu;

inline void put8(QByteArray &b, quint8 v) { b.append(char(v)); }
inline void put16(QByteArray &b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}
inline void put32(QByteArray &b, quint32 v)
{
    put16(b, quint16(v & 0xFFFF));
    put16(b, quint16(v >> 16));
}
inline void putDouble(QByteArray &b, double d)
{
    quint64 u;
    std::memcpy(&u, &d, 8);
    put32(b, quint32(u & 0xFFFFFFFFu));
    put32(b, quint32(u >> 32));
}
inline void set32(QByteArray &b, int at, quint32 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char((v >> 8) & 0xFF);
    b[at + 2] = char((v >> 16) & 0xFF);
    b[at + 3] = char((v >> 24) & 0xFF);
}

void record(QByteArray &out, quint16 id, const QByteArray &data)
{
    put16(out, id);
    put16(out, quint16(data.size()));
    out.append(data);
}

bool needsWide(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() > 0xFF)
            return true;
    return false;
}

void putChars(QByteArray &b, const QString &s, bool wide)
{
    for (QChar c : s) {
        if (wide)
            put16(b, c.unicode());
        else
            put8(b, quint8(c.unicode()));
    }
}

// ShortXLUnicodeString (8-bit length) and XLUnicodeString (16-bit length).
void putShortString(QByteArray &b, const QString &s)
{
    const bool wide = needsWide(s);
    put8(b, quint8(s.size()));
    put8(b, wide ? 1 : 0);
    putChars(b, s, wide);
}
void putString(QByteArray &b, const QString &s)
{
    const bool wide = needsWide(s);
    put16(b, quint16(s.size()));
    put8(b, wide ? 1 : 0);
    putChars(b, s, wide);
}

QByteArray bof(quint16 type)
{
    QByteArray d;
    put16(d, 0x0600);      // BIFF8
    put16(d, type);        // 0x0005 globals, 0x0010 worksheet
    put16(d, 0x0DBB);      // build
    put16(d, 0x07CC);      // year
    put32(d, 0x00000000);  // file history
    put32(d, 0x00000006);  // lowest BIFF version
    return d;
}

QByteArray fontRecord(bool bold)
{
    QByteArray d;
    put16(d, 220);                 // 11 pt in twips
    put16(d, 0);                   // no italic, strike-out ...
    put16(d, 0x7FFF);              // automatic colour
    put16(d, bold ? 700 : 400);
    put16(d, 0);                   // no super/subscript
    put8(d, 0);                    // no underline
    put8(d, 0);                    // family
    put8(d, 0x86);                 // GB2312 character set
    put8(d, 0);
    putShortString(d, QStringLiteral("宋体"));
    return d;
}

QByteArray xfRecord(quint16 font, quint16 format, bool style)
{
    QByteArray d;
    put16(d, font);
    put16(d, format);
    put16(d, style ? 0xFFF5 : 0x0001);   // locked; style XF with no parent, or cell XF of style 0
    put8(d, 0x20);                        // general horizontal, bottom vertical alignment
    put8(d, 0);
    put8(d, 0);
    put8(d, style ? 0x00 : 0xFC);         // attributes set by a cell XF
    put32(d, 0);                          // no borders
    put32(d, 0);
    put16(d, 0x20C0);                     // no fill: default fore/back colours
    return d;
}

// RK value of a number, when one represents it exactly.
bool toRk(double v, quint32 *rk)
{
    if (std::isfinite(v) && v == std::floor(v) && v >= -536870912.0 && v <= 536870911.0) {
        *rk = (quint32(qint32(v)) << 2) | 0x2;
        return true;
    }
    const double h = v * 100.0;
    if (std::isfinite(h) && h == std::floor(h) && h >= -536870912.0 && h <= 536870911.0
        && double(qint32(h)) / 100.0 == v) {
        *rk = (quint32(qint32(h)) << 2) | 0x3;
        return true;
    }
    quint64 u;
    std::memcpy(&u, &v, 8);
    if ((u & 0x3FFFFFFFFull) == 0) {
        *rk = quint32(u >> 32) & ~0x3u;
        return true;
    }
    return false;
}

// The shared string table, built while the sheets are written.
struct StringTable {
    QHash<QString, quint32> index;
    QVector<QString> strings;
    quint32 total = 0;
    quint32 add(const QString &s)
    {
        ++total;
        auto it = index.constFind(s);
        if (it != index.constEnd())
            return *it;
        const quint32 i = quint32(strings.size());
        strings.append(s);
        index.insert(s, i);
        return i;
    }
};

// Writes SST (+ CONTINUE) and EXTSST records; `base` is the stream offset where they start.
void writeSst(QByteArray &out, const StringTable &sst, qint64 base)
{
    const int unique = sst.strings.size();
    const int perBucket = std::max(8, unique / 128 + 1);
    QByteArray ext;
    put16(ext, quint16(perBucket));

    QByteArray cur;
    quint16 curId = 0x00FC;
    put32(cur, sst.total);
    put32(cur, quint32(unique));
    qint64 doneBytes = 0;   // bytes of finished records (headers included)
    auto flush = [&](quint16 nextId) {
        record(out, curId, cur);
        doneBytes += 4 + cur.size();
        cur.clear();
        curId = nextId;
    };
    for (int i = 0; i < unique; ++i) {
        const QString s = sst.strings[i].left(32767);
        const bool wide = needsWide(s);
        const int cb = wide ? 2 : 1;
        if (cur.size() + 3 + cb > kMaxRecordData)
            flush(0x003C);
        if (i % perBucket == 0) {
            put32(ext, quint32(base + doneBytes + 4 + cur.size()));
            put16(ext, quint16(4 + cur.size()));
            put16(ext, 0);
        }
        put16(cur, quint16(s.size()));
        put8(cur, wide ? 1 : 0);
        int at = 0;
        while (at < s.size()) {
            const int room = (kMaxRecordData - cur.size()) / cb;
            if (room <= 0) {
                flush(0x003C);
                put8(cur, wide ? 1 : 0);   // a continued string repeats its option flags
                continue;
            }
            const int n = std::min(room, int(s.size()) - at);
            putChars(cur, s.mid(at, n), wide);
            at += n;
        }
    }
    flush(0x003C);
    record(out, 0x00FF, ext);
}

struct XfTable {
    // Custom number formats get indexes from 164; index 0 is General.
    QStringList formats;                 // custom format strings, in index order
    QHash<QString, quint16> formatIndex; // format string -> ifmt
    quint16 formatOf(const QString &f)
    {
        if (f.isEmpty() || f.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
            return 0;
        auto it = formatIndex.constFind(f);
        if (it != formatIndex.constEnd())
            return *it;
        const quint16 i = quint16(164 + formats.size());
        formats << f;
        formatIndex.insert(f, i);
        return i;
    }
    // XF 0-14 are style XFs, 15 the default cell XF; then one pair (plain, bold) per format
    // in `used` order.
    QVector<quint16> used;               // ifmt values
    quint16 xf(quint16 ifmt, bool bold)
    {
        int i = used.indexOf(ifmt);
        if (i < 0) {
            used.append(ifmt);
            i = used.size() - 1;
        }
        return quint16(16 + 2 * i + (bold ? 1 : 0));
    }
};

} // namespace

bool writeXls(const SheetSource &src, const QString &path, QString *error, const XlsOptions &options)
{
    auto fail = [error](const QString &msg) {
        if (error)
            *error = msg;
        return false;
    };
    const int cols = src.columnCount();
    if (cols > 256)
        return fail(QStringLiteral("Excel2003 文件最多只能保存256列"));
    const int perSheet = std::max(1, std::min(65536, options.maxRowsPerSheet) - 1);
    const int rows = src.rowCount();
    const int sheetCount = std::max(1, (rows + perSheet - 1) / perSheet);

    XfTable xf;
    const quint16 fmtDate = xf.formatOf(QStringLiteral("yyyy\\-mm\\-dd"));
    const quint16 fmtDateTime = xf.formatOf(QStringLiteral("yyyy\\-mm\\-dd\\ hh:mm:ss"));
    QVector<quint16> colXf(cols), colXfBold(cols);
    for (int c = 0; c < cols; ++c) {
        const quint16 f = xf.formatOf(src.numberFormat(c));
        colXf[c] = xf.xf(f, false);
        colXfBold[c] = xf.xf(f, true);
    }
    const quint16 xfText = xf.xf(0, false), xfTextBold = xf.xf(0, true);
    const quint16 xfDate = xf.xf(fmtDate, false), xfDateBold = xf.xf(fmtDate, true);
    const quint16 xfDt = xf.xf(fmtDateTime, false), xfDtBold = xf.xf(fmtDateTime, true);

    // The file is opened first, so that a folder it can't be written in is told before any work.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());

    // ---- sheets ----
    // The globals that come first in the stream need the shared strings of every sheet: the
    // sheets go to a temporary file as they are made and are copied behind the globals at the
    // end, so that a large sheet is never held whole in memory.
    QTemporaryFile sheetFile;
    if (!sheetFile.open())
        return fail(sheetFile.errorString());
    constexpr int kFlushBytes = 1 << 20;
    StringTable sst;
    QVector<qint64> sheetSize(sheetCount, 0);
    QByteArray s;
    auto flushSheet = [&](int sh) {
        if (s.isEmpty())
            return true;
        sheetSize[sh] += s.size();
        const bool ok = sheetFile.write(s) == s.size();
        s.clear();
        return ok;
    };
    for (int sh = 0; sh < sheetCount; ++sh) {
        const int first = sh * perSheet;
        const int count = std::min(perSheet, rows - first);
        record(s, 0x0809, bof(0x0010));
        for (int c = 0; c < cols; ++c) {
            const int px = src.columnWidth(c);
            if (px <= 0)
                continue;
            QByteArray d;
            put16(d, quint16(c));
            put16(d, quint16(c));
            put16(d, quint16(std::min(65535, px * 256 / 7)));
            put16(d, 15);
            put16(d, 0);
            put16(d, 0);
            record(s, 0x007D, d);
        }
        {
            QByteArray d;
            put32(d, 0);
            put32(d, quint32(1 + std::max(0, count)));
            put16(d, 0);
            put16(d, quint16(cols));
            put16(d, 0);
            record(s, 0x0200, d);
        }
        auto writeCell = [&](int r, int c, const QVariant &v, bool bold) {
            if (v.isNull() || !v.isValid())
                return;
            QByteArray d;
            put16(d, quint16(r));
            put16(d, quint16(c));
            switch (v.typeId()) {
            case QMetaType::Bool:
                put16(d, bold ? xfTextBold : xfText);
                put8(d, v.toBool() ? 1 : 0);
                put8(d, 0);
                record(s, 0x0205, d);
                return;
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong:
            case QMetaType::Double:
            case QMetaType::Float:
            case QMetaType::QDate:
            case QMetaType::QDateTime: {
                double num;
                quint16 x;
                if (v.typeId() == QMetaType::QDate) {
                    if (!v.toDate().isValid())
                        return;
                    num = excelSerial(v.toDate());
                    x = bold ? xfDateBold : xfDate;
                } else if (v.typeId() == QMetaType::QDateTime) {
                    if (!v.toDateTime().isValid())
                        return;
                    num = excelSerial(v.toDateTime());
                    x = bold ? xfDtBold : xfDt;
                } else {
                    num = v.toDouble();
                    x = bold ? colXfBold[c] : colXf[c];
                }
                put16(d, x);
                quint32 rk;
                if (toRk(num, &rk)) {
                    put32(d, rk);
                    record(s, 0x027E, d);
                } else {
                    putDouble(d, num);
                    record(s, 0x0203, d);
                }
                return;
            }
            default: {
                const QString text = v.toString();
                if (text.isEmpty())
                    return;
                put16(d, bold ? xfTextBold : xfText);
                put32(d, sst.add(text));
                record(s, 0x00FD, d);
                return;
            }
            }
        };
        for (int c = 0; c < cols; ++c)
            writeCell(0, c, src.header(c), true);
        for (int i = 0; i < count; ++i) {
            const int r = first + i;
            if (!src.keepGoing(r))
                return fail(stoppedText());
            const bool bold = src.rowBold(r);
            for (int c = 0; c < cols; ++c)
                writeCell(i + 1, c, src.cell(r, c), bold);
            if (s.size() >= kFlushBytes && !flushSheet(sh))
                return fail(sheetFile.errorString());
        }
        {
            QByteArray d;
            put16(d, quint16(0x00B6 | (sh == 0 ? 0x0600 : 0)));
            put16(d, 0);
            put16(d, 0);
            put32(d, 64);
            put16(d, 0);
            put16(d, 0);
            put32(d, 0);
            record(s, 0x023E, d);
        }
        record(s, 0x000A, QByteArray());
        if (!flushSheet(sh))
            return fail(sheetFile.errorString());
    }

    // ---- globals ----
    QByteArray g;
    record(g, 0x0809, bof(0x0005));
    {
        QByteArray d;
        put16(d, 1200);   // UTF-16
        record(g, 0x0042, d);
    }
    {
        QByteArray d;
        put16(d, 0x0168);
        put16(d, 0x001E);
        put16(d, 0x4000);
        put16(d, 0x2000);
        put16(d, 0x0038);
        put16(d, 0);
        put16(d, 0);
        put16(d, 1);
        put16(d, 0x0258);
        record(g, 0x003D, d);
    }
    {
        QByteArray d;
        put16(d, 0);   // 1900 date system
        record(g, 0x0022, d);
    }
    // Fonts 0-3 and 5 (there is no font 4): 5 is the bold one.
    for (int i = 0; i < 4; ++i)
        record(g, 0x0031, fontRecord(false));
    record(g, 0x0031, fontRecord(true));
    for (int i = 0; i < xf.formats.size(); ++i) {
        QByteArray d;
        put16(d, quint16(164 + i));
        putString(d, xf.formats[i]);
        record(g, 0x041E, d);
    }
    for (int i = 0; i < 15; ++i)
        record(g, 0x00E0, xfRecord(0, 0, true));
    record(g, 0x00E0, xfRecord(0, 0, false));
    for (quint16 f : xf.used) {
        record(g, 0x00E0, xfRecord(0, f, false));
        record(g, 0x00E0, xfRecord(5, f, false));
    }
    {
        QByteArray d;
        put16(d, 0x8000);   // built-in style of XF 0
        put8(d, 0);         // "Normal"
        put8(d, 0xFF);
        record(g, 0x0293, d);
    }
    QVector<int> sheetOffsetAt;
    for (int sh = 0; sh < sheetCount; ++sh) {
        QByteArray d;
        put32(d, 0);   // patched below
        put8(d, 0);
        put8(d, 0);
        putShortString(d, safeSheetName(src.sheetName(), sh));
        sheetOffsetAt << g.size() + 4;
        record(g, 0x0085, d);
    }
    writeSst(g, sst, g.size());
    record(g, 0x000A, QByteArray());

    qint64 offset = g.size();
    for (int sh = 0; sh < sheetCount; ++sh) {
        set32(g, sheetOffsetAt[sh], quint32(offset));
        offset += sheetSize[sh];
    }
    // The workbook stream: the globals, the sheets, and below 4096 bytes (which would belong
    // in the mini stream) padding instead.
    const qint64 sheetBytes = offset - g.size();
    const qint64 padBytes = offset < 4096 ? 4096 - offset : 0;
    const qint64 streamSize = offset + padBytes;

    // ---- compound file ----
    const quint32 n = quint32((streamSize + 511) / 512);
    quint32 f = 1, x = 0;
    for (;;) {
        const quint32 total = n + 1 + f + x;
        const quint32 f2 = (total + 127) / 128;
        const quint32 x2 = f2 > 109 ? (f2 - 109 + 126) / 127 : 0;
        if (f2 == f && x2 == x)
            break;
        f = f2;
        x = x2;
    }
    const quint32 dirSector = n;
    const quint32 fatStart = n + 1;
    const quint32 difStart = n + 1 + f;

    std::vector<quint32> fat(size_t(f) * 128, kFreeSect);
    for (quint32 i = 0; i < n; ++i)
        fat[i] = i + 1 < n ? i + 1 : kEndOfChain;
    fat[dirSector] = kEndOfChain;
    for (quint32 i = 0; i < f; ++i)
        fat[fatStart + i] = kFatSect;
    for (quint32 i = 0; i < x; ++i)
        fat[difStart + i] = kDifSect;

    QByteArray header;
    header.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    header.append(QByteArray(16, '\0'));
    put16(header, 0x003E);
    put16(header, 0x0003);
    put16(header, 0xFFFE);
    put16(header, 0x0009);
    put16(header, 0x0006);
    header.append(QByteArray(6, '\0'));
    put32(header, 0);                  // directory sectors (version 3: 0)
    put32(header, f);
    put32(header, dirSector);
    put32(header, 0);
    put32(header, 0x1000);
    put32(header, kEndOfChain);        // no mini FAT
    put32(header, 0);
    put32(header, x ? difStart : kEndOfChain);
    put32(header, x);
    for (quint32 i = 0; i < 109; ++i)
        put32(header, i < f ? fatStart + i : kFreeSect);

    QByteArray dir;
    auto dirEntry = [&dir](const QString &name, quint8 type, quint32 child, quint32 start, quint32 size) {
        QByteArray e;
        for (QChar c : name)
            put16(e, c.unicode());
        if (!name.isEmpty())
            put16(e, 0);
        e.append(QByteArray(64 - e.size(), '\0'));
        put16(e, quint16(name.isEmpty() ? 0 : (name.size() + 1) * 2));
        put8(e, type);
        put8(e, type ? 1 : 0);         // black
        put32(e, kNoStream);
        put32(e, kNoStream);
        put32(e, child);
        e.append(QByteArray(16 + 4 + 8 + 8, '\0'));
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        dir.append(e);
    };
    dirEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    dirEntry(QStringLiteral("Workbook"), 2, kNoStream, 0, quint32(streamSize));
    dirEntry(QString(), 0, kNoStream, 0, 0);
    dirEntry(QString(), 0, kNoStream, 0, 0);

    out.write(header);
    out.write(g);
    g.clear();
    if (!sheetFile.seek(0))
        return fail(sheetFile.errorString());
    for (qint64 left = sheetBytes; left > 0;) {
        const QByteArray chunk = sheetFile.read(std::min<qint64>(left, kFlushBytes));
        if (chunk.isEmpty())
            return fail(sheetFile.errorString());
        out.write(chunk);
        left -= chunk.size();
    }
    if (padBytes)
        out.write(QByteArray(int(padBytes), '\0'));
    if (streamSize % 512)
        out.write(QByteArray(int(512 - streamSize % 512), '\0'));
    out.write(dir);
    QByteArray fatBytes;
    fatBytes.reserve(int(fat.size() * 4));
    for (quint32 v : fat)
        put32(fatBytes, v);
    out.write(fatBytes);
    for (quint32 i = 0; i < x; ++i) {
        QByteArray d;
        for (quint32 k = 0; k < 127; ++k) {
            const quint32 idx = 109 + i * 127 + k;
            put32(d, idx < f ? fatStart + idx : kFreeSect);
        }
        put32(d, i + 1 < x ? difStart + i + 1 : kEndOfChain);
        out.write(d);
    }
    if (!out.commit())
        return fail(out.errorString());
    return true;
}

} // namespace vexcel
