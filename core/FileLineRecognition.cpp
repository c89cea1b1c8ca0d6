#include "FileLineRecognition.h"

#include "AmountFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace {

// ---- reading numbers from a header ----

// Everything one header read may take from its file: the bytes it reads (headers, segment and
// chunk heads, directory entries and fill bytes alike) count against one budget. Passing over
// a section by seeking costs nothing; a read past the budget fails like a read past the end of
// the file.
class HeaderReader {
public:
    HeaderReader(const QString &path, qint64 budget) : m_file(path), m_budget(std::max<qint64>(budget, 0)), m_start(m_budget)
    {
        // Only a regular file: a pipe or a device named like a picture would block the read.
        m_open = QFileInfo(path).isFile() && m_file.open(QIODevice::ReadOnly);
        m_size = m_open ? m_file.size() : 0;
    }
    bool open() const { return m_open; }
    qint64 size() const { return m_size; }
    // What is left of the budget, and what the read has cost so far.
    qint64 budget() const { return m_budget; }
    HeaderReadCost cost() const { return {m_start - m_budget, int(m_visited.size())}; }
    // A position past the end fails: a length field that points beyond the file ends the walk.
    bool seek(qint64 pos) { return pos >= 0 && pos <= m_size && (pos == m_file.pos() || m_file.seek(pos)); }
    qint64 pos() const { return m_file.pos(); }
    bool read(void *buf, qint64 n) { return n >= 0 && charge(n) && m_file.read(static_cast<char *>(buf), n) == n; }
    QByteArray bytes(qint64 n) { return n > 0 && charge(n) ? m_file.read(n) : QByteArray(); }
    bool u8(quint8 *v) { return read(v, 1); }
    bool u16(quint16 *v, bool big)
    {
        uchar b[2];
        if (!read(b, 2))
            return false;
        *v = big ? qFromBigEndian<quint16>(b) : qFromLittleEndian<quint16>(b);
        return true;
    }
    bool u32(quint32 *v, bool big)
    {
        uchar b[4];
        if (!read(b, 4))
            return false;
        *v = big ? qFromBigEndian<quint32>(b) : qFromLittleEndian<quint32>(b);
        return true;
    }
    // Passes over a run of fill bytes in blocks and reads the first byte after it into *next.
    // False at the end of the file or of the budget.
    bool skipFill(uchar fill, quint8 *next)
    {
        for (;;) {
            const QByteArray block = m_file.peek(std::min<qint64>(kFillBlock, m_budget));
            if (block.isEmpty())
                return false;
            const auto *b = reinterpret_cast<const uchar *>(block.constData());
            const qint64 n = block.size();
            qint64 i = 0;
            while (i < n && b[i] == fill)
                ++i;
            if (i < n) {
                *next = b[i];
                return skip(i + 1);
            }
            if (!skip(n))
                return false;
        }
    }
    // True the first time a directory at this file position is met: a directory is read once
    // per file, however many pointers lead to it.
    bool firstVisit(qint64 pos) { return !m_visited.contains(pos) && (m_visited.insert(pos), true); }

private:
    static constexpr qint64 kFillBlock = 4096;
    bool charge(qint64 n)
    {
        if (n > m_budget) {
            m_budget = 0;
            return false;
        }
        m_budget -= n;
        return true;
    }
    bool skip(qint64 n) { return charge(n) && m_file.skip(n) == n; }

    QFile m_file;
    bool m_open = false;
    qint64 m_size = 0;
    qint64 m_budget;
    qint64 m_start;
    QSet<qint64> m_visited;
};

constexpr double kInchPerMetre = 0.0254;
// How many chunks, segments or resources a walk through a header looks at: far more than any
// real picture has before its size and resolution.
constexpr int kMaxHeaderEntries = 4096;

// ---- PNG: IHDR for the size, pHYs (before the image data) for the resolution ----
PictureHeader readPng(HeaderReader &r)
{
    PictureHeader h;
    if (!r.seek(8))
        return h;
    for (int guard = 0; guard < kMaxHeaderEntries; ++guard) {
        quint32 len = 0;
        char type[4];
        if (!r.u32(&len, true) || !r.read(type, 4))
            break;
        const qint64 next = r.pos() + qint64(len) + 4;   // data and CRC
        const QByteArray t(type, 4);
        if (t == "IHDR") {
            quint32 w = 0, hh = 0;
            if (!r.u32(&w, true) || !r.u32(&hh, true))
                break;
            h.width = w;
            h.height = hh;
            h.ok = true;
        } else if (t == "pHYs") {
            quint32 x = 0, y = 0;
            quint8 unit = 0;
            if (r.u32(&x, true) && r.u32(&y, true) && r.u8(&unit) && unit == 1) {
                h.dpiX = x * kInchPerMetre;
                h.dpiY = y * kInchPerMetre;
            }
        } else if (t == "IDAT" || t == "IEND") {
            break;
        }
        if (!r.seek(next))
            break;
    }
    return h;
}

// ---- TIFF structure (a TIFF file, or the Exif block of a JPEG) ----
// base: the file position of the TIFF header. Reads the first IFD only.
struct TiffInfo {
    qint64 width = 0, height = 0;
    double resX = 0, resY = 0;
    int unit = 2;   // 1 none, 2 inch, 3 centimetre
};

bool readTiff(HeaderReader &r, qint64 base, TiffInfo *out)
{
    char order[2];
    if (!r.seek(base) || !r.read(order, 2))
        return false;
    bool big;
    if (order[0] == 'I' && order[1] == 'I')
        big = false;
    else if (order[0] == 'M' && order[1] == 'M')
        big = true;
    else
        return false;
    quint16 magic = 0;
    quint32 ifd = 0;
    if (!r.u16(&magic, big) || magic != 42 || !r.u32(&ifd, big) || !r.firstVisit(base + ifd) || !r.seek(base + ifd))
        return false;
    quint16 count = 0;
    if (!r.u16(&count, big))
        return false;
    // The entries must lie in the file; an IFD claiming more than it holds is no header.
    if (base + qint64(ifd) + 2 + qint64(count) * 12 > r.size())
        return false;
    // The entries in one read, as many as the budget allows: the size and the resolution come
    // first in a real directory (its tags are in ascending order).
    constexpr qint64 kEntry = 12;
    const qint64 entries = std::min<qint64>(count, r.budget() / kEntry);
    const QByteArray block = r.bytes(entries * kEntry);
    if (block.size() != entries * kEntry)
        return false;
    const auto *d = reinterpret_cast<const uchar *>(block.constData());
    auto u16At = [big](const uchar *p) { return big ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p); };
    auto u32At = [big](const uchar *p) { return big ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p); };
    auto rational = [&](quint32 offset, double *v) {
        quint32 num = 0, den = 0;
        if (r.seek(base + offset) && r.u32(&num, big) && r.u32(&den, big) && den != 0)
            *v = double(num) / double(den);
    };
    for (qint64 i = 0; i < entries; ++i) {
        const uchar *e = d + i * kEntry;
        const quint16 tag = u16At(e);
        const quint16 type = u16At(e + 2);
        // A SHORT value stands in the first two bytes of the value field.
        const quint32 value = type == 3 ? u16At(e + 8) : u32At(e + 8);
        switch (tag) {
        case 256: out->width = value; break;
        case 257: out->height = value; break;
        case 282: if (type == 5) rational(value, &out->resX); break;
        case 283: if (type == 5) rational(value, &out->resY); break;
        case 296: out->unit = int(value); break;
        default: break;
        }
    }
    return true;
}

double toDpi(double res, int unit)
{
    if (res <= 0)
        return 0;
    if (unit == 3)
        return res * 2.54;
    if (unit == 2)
        return res;
    return 0;   // no absolute unit
}

PictureHeader readTiffFile(HeaderReader &r)
{
    PictureHeader h;
    TiffInfo t;
    if (!readTiff(r, 0, &t))
        return h;
    h.width = t.width;
    h.height = t.height;
    h.dpiX = toDpi(t.resX, t.unit);
    h.dpiY = toDpi(t.resY, t.unit);
    h.ok = true;
    return h;
}

// ---- JPEG: the frame header for the size, JFIF or Exif for the resolution ----
PictureHeader readJpeg(HeaderReader &r)
{
    PictureHeader h;
    double jfifX = 0, jfifY = 0, exifX = 0, exifY = 0;
    if (!r.seek(2))
        return h;
    for (int guard = 0; guard < kMaxHeaderEntries; ++guard) {
        quint8 ff = 0, marker = 0;
        if (!r.u8(&ff))
            break;
        if (ff != 0xFF)
            break;
        if (!r.skipFill(0xFF, &marker))
            return h;
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;   // markers without a length
        if (marker == 0xD9 || marker == 0xDA)
            break;      // end of image, start of scan: the header is over
        quint16 len = 0;
        if (!r.u16(&len, true) || len < 2)
            break;
        const qint64 start = r.pos();
        const qint64 next = start + len - 2;
        if (marker == 0xE0 && len >= 16) {
            const QByteArray id = r.bytes(5);
            quint8 unit = 0;
            quint16 vx = 0, vy = 0;
            if (id == QByteArray("JFIF\0", 5) && r.seek(start + 7) && r.u8(&unit) && r.u16(&vx, true)
                && r.u16(&vy, true)) {
                jfifX = unit == 1 ? vx : unit == 2 ? vx * 2.54 : 0;
                jfifY = unit == 1 ? vy : unit == 2 ? vy * 2.54 : 0;
            }
        } else if (marker == 0xE1 && len >= 16) {
            const QByteArray id = r.bytes(6);
            TiffInfo t;
            if (id == QByteArray("Exif\0\0", 6) && readTiff(r, start + 6, &t)) {
                exifX = toDpi(t.resX, t.unit);
                exifY = toDpi(t.resY, t.unit);
            }
        } else if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            quint8 precision = 0;
            quint16 hh = 0, w = 0;
            if (r.u8(&precision) && r.u16(&hh, true) && r.u16(&w, true)) {
                h.width = w;
                h.height = hh;
                h.ok = true;
            }
        }
        if (!r.seek(next))
            break;
    }
    h.dpiX = jfifX > 0 ? jfifX : exifX;
    h.dpiY = jfifY > 0 ? jfifY : exifY;
    return h;
}

// ---- BMP: the info header ----
PictureHeader readBmp(HeaderReader &r)
{
    PictureHeader h;
    quint32 dib = 0;
    if (!r.seek(14) || !r.u32(&dib, false))
        return h;
    if (dib == 12) {
        quint16 w = 0, hh = 0;
        if (r.u16(&w, false) && r.u16(&hh, false)) {
            h.width = w;
            h.height = hh;
            h.ok = true;
        }
    } else if (dib >= 40) {
        quint32 w = 0, hh = 0, skip = 0, xppm = 0, yppm = 0;
        quint16 planes = 0, bpp = 0;
        if (r.u32(&w, false) && r.u32(&hh, false) && r.u16(&planes, false) && r.u16(&bpp, false)
            && r.u32(&skip, false) && r.u32(&skip, false) && r.u32(&xppm, false) && r.u32(&yppm, false)) {
            h.width = qint32(w);                     // a negative width is no picture
            h.height = std::abs(qint64(qint32(hh)));   // negative: stored top-down
            h.dpiX = qint32(xppm) > 0 ? qint32(xppm) * kInchPerMetre : 0;
            h.dpiY = qint32(yppm) > 0 ? qint32(yppm) * kInchPerMetre : 0;
            h.ok = true;
        }
    }
    return h;
}

// ---- PSD/PSB: the file header and the resolution resource (1005) ----
PictureHeader readPsd(HeaderReader &r)
{
    PictureHeader h;
    quint16 version = 0, channels = 0;
    quint32 hh = 0, w = 0, len = 0;
    if (!r.seek(4) || !r.u16(&version, true) || (version != 1 && version != 2) || !r.seek(12)
        || !r.u16(&channels, true) || !r.u32(&hh, true) || !r.u32(&w, true))
        return h;
    h.width = w;
    h.height = hh;
    h.ok = true;
    // Colour mode data, then the image resources: each resource's header is read and its data
    // passed over.
    if (!r.seek(26) || !r.u32(&len, true) || !r.seek(26 + 4 + qint64(len)) || !r.u32(&len, true))
        return h;
    const qint64 end = std::min(r.pos() + qint64(len), r.size());
    for (int guard = 0; guard < kMaxHeaderEntries && r.pos() + 12 <= end; ++guard) {
        char sig[4];
        quint16 id = 0;
        quint8 nameLen = 0;
        if (!r.read(sig, 4) || QByteArray(sig, 4) != "8BIM" || !r.u16(&id, true) || !r.u8(&nameLen))
            break;
        // The Pascal name, padded to an even length together with its length byte.
        const qint64 nameTotal = (qint64(nameLen) + 1 + 1) & ~qint64(1);
        quint32 size = 0;
        if (!r.seek(r.pos() + nameTotal - 1) || !r.u32(&size, true))
            break;
        const qint64 data = r.pos();
        if (id == 0x03ED && size >= 16) {
            quint32 hRes = 0, vRes = 0;
            // Fixed 16.16 pixels per inch, whatever unit the document shows.
            if (r.u32(&hRes, true) && r.seek(data + 8) && r.u32(&vRes, true)) {
                h.dpiX = hRes / 65536.0;
                h.dpiY = vRes / 65536.0;
            }
            break;
        }
        if (!r.seek(data + ((qint64(size) + 1) & ~qint64(1))))
            break;
    }
    return h;
}

bool isNumber(const QString &s, double *v)
{
    return ParseNumber(s, v);
}

double centimetres(qint64 pixels, double dpi)
{
    return AreaRounded(double(pixels) / dpi * 2.54);
}

} // namespace

namespace {

PictureHeader readHeader(HeaderReader &r)
{
    char magic[4] = {0, 0, 0, 0};
    if (!r.open() || !r.read(magic, 4))
        return {};
    const auto m = reinterpret_cast<const uchar *>(magic);
    if (m[0] == 0x89 && m[1] == 'P' && m[2] == 'N' && m[3] == 'G')
        return readPng(r);
    if (m[0] == 0xFF && m[1] == 0xD8)
        return readJpeg(r);
    if (m[0] == 'B' && m[1] == 'M')
        return readBmp(r);
    if ((m[0] == 'I' && m[1] == 'I' && m[2] == 42 && m[3] == 0) || (m[0] == 'M' && m[1] == 'M' && m[2] == 0 && m[3] == 42))
        return readTiffFile(r);
    if (QByteArray(magic, 4) == "8BPS")
        return readPsd(r);
    return {};
}

} // namespace

PictureHeader ReadPictureHeader(const QString &path, HeaderReadCost *cost, qint64 budget)
{
    HeaderReader r(path, budget);
    const PictureHeader h = readHeader(r);
    if (cost)
        *cost = r.cost();
    return h;
}

bool PictureSizeIsPlausible(qint64 pixels, double dpi)
{
    if (pixels <= 0 || pixels > kMaxPicturePixels || !(dpi > 0) || !std::isfinite(dpi))
        return false;
    const double cm = centimetres(pixels, dpi);
    return cm > 0 && cm <= kMaxPictureCentimetres;
}

bool IsPictureExtension(const QString &extLower)
{
    static const QStringList exts = {QStringLiteral(".jpg"), QStringLiteral(".png"), QStringLiteral(".bmp"),
                                     QStringLiteral(".tif"), QStringLiteral(".tiff"), QStringLiteral(".psd")};
    return exts.contains(extLower);
}

QString EffectiveSeparators(const QString &boxText)
{
    int b = 0, e = int(boxText.size());
    while (b < e && boxText.at(b) <= QLatin1Char(' '))
        ++b;
    while (e > b && boxText.at(e - 1) <= QLatin1Char(' '))
        --e;
    const QString s = boxText.mid(b, e - b);
    return s.isEmpty() ? QStringLiteral("-") : s;
}

QStringList SplitFileName(const QString &name, const QString &separators)
{
    QStringList parts;
    QString cur;
    for (const QChar c : name) {
        if (separators.contains(c)) {
            if (!cur.isEmpty())
                parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty())
        parts << cur;
    return parts;
}

FileLineInfo RecogniseFileLine(const QString &path, const QString &separators)
{
    FileLineInfo f;
    f.path = path;
    const QFileInfo fi(path);
    f.name = fi.completeBaseName();
    const QString ext = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix().toLower();
    const QStringList parts = SplitFileName(f.name, separators);
    double v = 0;
    if (IsPictureExtension(ext)) {
        const PictureHeader h = ReadPictureHeader(path);
        if (!h.ok)
            return f;
        const double dx = h.dpiX > 0 ? h.dpiX : kDefaultPictureDpi;
        const double dy = h.dpiY > 0 ? h.dpiY : dx;
        if (!PictureSizeIsPlausible(h.width, dx) || !PictureSizeIsPlausible(h.height, dy))
            return f;
        f.width = centimetres(h.width, dx);
        f.height = centimetres(h.height, dy);
        if (parts.size() >= 2 && isNumber(parts.at(1), &v))
            f.qty = v;
        f.recognised = true;
        return f;
    }
    if (parts.isEmpty())
        return f;
    double *targets[] = {&f.width, &f.height, &f.qty};
    for (int i = 1; i < parts.size() && i <= 3; ++i) {
        if (!isNumber(parts.at(i), &v))
            break;
        *targets[i - 1] = v;
    }
    f.recognised = true;
    return f;
}

namespace {
// Returns false once stop answered true.
bool scanFolder(const QString &folder, const std::function<bool()> &stop, QStringList *out)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &e : entries) {
        if (stop && stop())
            return false;
        if (e.isSymLink())
            continue;
        if (e.isDir()) {
            if (!scanFolder(e.filePath(), stop, out))
                return false;
        } else if (e.isFile()) {
            *out << e.filePath();
        }
    }
    return true;
}
} // namespace

QStringList ScanFolderFiles(const QString &folder, const std::function<bool()> &stop)
{
    QStringList out;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return out;
    scanFolder(folder, stop, &out);
    return out;
}

int CompareTextAscii(const QString &a, const QString &b)
{
    const int n = int(std::min(a.size(), b.size()));
    for (int i = 0; i < n; ++i) {
        ushort x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareFileRows(const FileRowKey &a, const FileRowKey &b, int column, int toggle)
{
    auto caption = [](const FileRowKey &k) {
        return k.recognised ? QStringLiteral("识别成功") : QStringLiteral("识别失败");
    };
    int r = 0;
    switch (column) {
    case 0: r = -CompareTextAscii(caption(a), caption(b)); break;
    case 1: r = -CompareTextAscii(a.info.path, b.info.path); break;
    case 2: r = -CompareTextAscii(a.info.name, b.info.name); break;
    default: {
        const double va = column == 3 ? a.info.width : column == 4 ? a.info.height : a.info.qty;
        const double vb = column == 3 ? b.info.width : column == 4 ? b.info.height : b.info.qty;
        const double d = std::trunc((va - vb) * 10000.0);
        r = d > 0 ? 1 : d < 0 ? -1 : 0;
        break;
    }
    }
    return toggle == 1 ? -r : r;
}
