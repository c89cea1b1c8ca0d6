#include "PictureHeader.h"

#include <QBuffer>
#include <QFile>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vpic {

namespace {

// ---- reading numbers from a header ----

// Everything one header read may take from its file: the bytes it reads (headers, segment and
// chunk heads, directory entries and fill bytes alike) count against one budget. Passing over
// a section by seeking costs nothing; a read past the budget fails like a read past the end of
// the file.
class HeaderReader {
public:
    // dev is open for reading (a regular file or a buffer) and outlives the reader.
    HeaderReader(QIODevice *dev, qint64 budget) : m_file(*dev), m_budget(std::max<qint64>(budget, 0)), m_start(m_budget)
    {
        m_open = dev->isOpen() && !dev->isSequential();
        m_size = m_open ? dev->size() : 0;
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
    // Passes over a JPEG scan's entropy-coded data (where 0xFF is followed by 0 or a restart
    // marker) in blocks, and reads the marker that ends it into *marker. False at the end of the
    // file or of the budget.
    bool skipEntropy(quint8 *marker)
    {
        for (;;) {
            const QByteArray block = m_file.peek(std::min<qint64>(kFillBlock, m_budget));
            if (block.size() < 2)
                return false;
            const auto *b = reinterpret_cast<const uchar *>(block.constData());
            const qint64 n = block.size();
            qint64 i = 0;
            for (;;) {
                const void *ff = std::memchr(b + i, 0xFF, size_t(n - 1 - i));
                if (!ff) {
                    i = n - 1;   // the last byte may be the 0xFF of a marker: looked at again
                    break;
                }
                i = static_cast<const uchar *>(ff) - b;
                const uchar next = b[i + 1];
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                    i += 2;
                } else if (next == 0xFF) {
                    i += 1;   // a fill byte
                } else {
                    *marker = next;
                    return skip(i + 2);
                }
                if (i >= n - 1)
                    break;
            }
            if (!skip(i))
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

    QIODevice &m_file;
    bool m_open = false;
    qint64 m_size = 0;
    qint64 m_budget;
    qint64 m_start;
    QSet<qint64> m_visited;
};

constexpr double kInchPerMetre = 0.0254;

// ---- PNG: IHDR for the size, pHYs (before the image data) for the resolution ----
// A whole walk goes on past the first IDAT to IEND, summing the image data: the chunks after
// it are passed over by seeking (8 bytes read for each, so no bound on their number is needed).
int pngComponents(quint8 colourType)
{
    switch (colourType) {
    case 0: return 1;   // grey
    case 2: return 3;   // RGB
    case 3: return 1;   // palette
    case 4: return 2;   // grey and alpha
    case 6: return 4;   // RGBA
    default: return 0;
    }
}

PictureHeader readPng(HeaderReader &r, bool whole)
{
    PictureHeader h;
    if (!r.seek(8))
        return h;
    bool inData = false;
    for (int guard = 0; inData || guard < kMaxHeaderEntries; ++guard) {
        quint32 len = 0;
        char type[4];
        if (!r.u32(&len, true) || !r.read(type, 4))
            break;
        const qint64 next = r.pos() + qint64(len) + 4;   // data and CRC
        const QByteArray t(type, 4);
        if (t == "IHDR") {
            quint32 w = 0, hh = 0;
            quint8 depth = 0, colour = 0, compression = 0, filter = 0, interlace = 0;
            if (!r.u32(&w, true) || !r.u32(&hh, true))
                break;
            h.width = w;
            h.height = hh;
            h.ok = true;
            if (whole && r.u8(&depth) && r.u8(&colour) && r.u8(&compression) && r.u8(&filter) && r.u8(&interlace)) {
                h.bitDepth = depth;
                h.components = pngComponents(colour);
                h.interlaced = interlace == 1;
            }
        } else if (t == "IDAT" && whole) {
            inData = true;
            h.compressedBytes += std::min<qint64>(len, std::max<qint64>(r.size() - r.pos(), 0));
        } else if (t == "pHYs" && !inData) {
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

// The components of a JPEG frame (after its size) and the 8 x 8 blocks they take when the
// decoder keeps the whole picture's coefficients: each component's blocks, padded to whole MCUs
// as the decoder pads them. A sampling factor outside 1..4 counts as 1 (the decoder refuses it).
void readJpegComponents(HeaderReader &r, quint16 w, quint16 hh, PictureHeader *h)
{
    quint8 count = 0;
    h->components = 0;
    h->coefficientBlocks = 0;
    if (!r.u8(&count))
        return;
    const QByteArray spec = r.bytes(qint64(count) * 3);
    if (spec.size() != qint64(count) * 3)
        return;
    auto factor = [](int f) { return f >= 1 && f <= 4 ? f : 1; };
    int hMax = 1, vMax = 1;
    for (int i = 0; i < count; ++i) {
        const quint8 sampling = quint8(spec.at(i * 3 + 1));
        hMax = std::max(hMax, factor(sampling >> 4));
        vMax = std::max(vMax, factor(sampling & 0x0F));
    }
    const qint64 mcusX = (qint64(w) + 8 * hMax - 1) / (8 * hMax);
    const qint64 mcusY = (qint64(hh) + 8 * vMax - 1) / (8 * vMax);
    for (int i = 0; i < count; ++i) {
        const quint8 sampling = quint8(spec.at(i * 3 + 1));
        h->coefficientBlocks += mcusX * factor(sampling >> 4) * mcusY * factor(sampling & 0x0F);
    }
    h->components = count;
}

// ---- JPEG: the frame header for the size, JFIF or Exif for the resolution ----
// A header read ends at the first scan. A whole walk goes on through every scan to the end of
// the picture, counting the scans; its size is that of the largest frame header met.
PictureHeader readJpeg(HeaderReader &r, bool whole)
{
    PictureHeader h;
    double jfifX = 0, jfifY = 0, exifX = 0, exifY = 0;
    if (!r.seek(2))
        return h;
    int pending = -1;   // a marker the scan data before it ended with
    int guard = 0;
    for (;; ++guard) {
        if (guard >= kMaxHeaderEntries) {
            h.overlong = true;
            break;
        }
        quint8 marker = 0;
        if (pending >= 0) {
            marker = quint8(pending);
            pending = -1;
        } else {
            quint8 ff = 0;
            if (!r.u8(&ff))
                break;
            if (ff != 0xFF) {
                // The decoder passes over bytes between segments to the next marker; so does a
                // whole walk, lest scans hide behind them.
                if (!whole || !r.skipEntropy(&marker))
                    break;
            } else if (!r.skipFill(0xFF, &marker)) {
                return h;
            }
        }
        if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue;   // markers without a length
        // The decoder passes over a stuffed zero (0xFF 0x00) between segments, and over a
        // reserved marker (below 0xC0) met in a scan's restart, to the next marker without
        // reading a length: a whole walk does the same, lest a length it reads leap over scans.
        if (whole && marker < 0xC0)
            continue;
        if (marker == 0xD9 || (marker == 0xDA && !whole))
            break;      // end of image, start of scan: the header is over
        quint16 len = 0;
        if (!r.u16(&len, true))
            break;
        if (len < 2) {
            // The decoder reads nothing of such a segment and looks for the next marker right
            // after its length; a whole walk goes on there too.
            if (whole)
                continue;
            break;
        }
        const qint64 start = r.pos();
        const qint64 next = start + len - 2;
        if (marker == 0xDA) {
            if (++h.scans > kMaxJpegScans) {
                h.overlong = true;
                break;
            }
            quint8 inScan = 0;
            if (h.scans == 1 && r.u8(&inScan))
                h.firstScanComponents = inScan;
            quint8 end = 0;
            if (!r.seek(next) || !r.skipEntropy(&end))
                break;
            pending = end;
            continue;
        }
        // A whole walk needs no resolution: it reads nothing twice.
        if (!whole && marker == 0xE0 && len >= 16) {
            const QByteArray id = r.bytes(5);
            quint8 unit = 0;
            quint16 vx = 0, vy = 0;
            if (id == QByteArray("JFIF\0", 5) && r.seek(start + 7) && r.u8(&unit) && r.u16(&vx, true)
                && r.u16(&vy, true)) {
                jfifX = unit == 1 ? vx : unit == 2 ? vx * 2.54 : 0;
                jfifY = unit == 1 ? vy : unit == 2 ? vy * 2.54 : 0;
            }
        } else if (!whole && marker == 0xE1 && len >= 16) {
            const QByteArray id = r.bytes(6);
            TiffInfo t;
            if (id == QByteArray("Exif\0\0", 6) && readTiff(r, start + 6, &t)) {
                exifX = toDpi(t.resX, t.unit);
                exifY = toDpi(t.resY, t.unit);
            }
        } else if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            quint8 precision = 0;
            quint16 hh = 0, w = 0;
            if (r.u8(&precision) && r.u16(&hh, true) && r.u16(&w, true)
                && (!whole || !h.ok || qint64(w) * hh > h.width * h.height)) {
                h.width = w;
                h.height = hh;
                h.ok = true;
                if (whole) {
                    h.bitDepth = precision;
                    h.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
                    readJpegComponents(r, w, hh, &h);
                }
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

// ---- GIF: the logical screen, and in a whole walk every block ----
// A run of data sub-blocks, each led by its length, up to the empty one that ends it.
bool skipSubBlocks(HeaderReader &r)
{
    for (;;) {
        quint8 n = 0;
        if (!r.u8(&n))
            return false;
        if (n == 0)
            return true;
        if (!r.seek(r.pos() + n))
            return false;
    }
}

// The pixels the LZW data of one frame decode to, walked as the decoder walks them, sub-block
// by sub-block up to the empty one that ends them: every code yields its string, and the
// decoder's work is the length of the strings, whatever the frame's size. A string's length
// is known from the entry its code names (one more than the entry it was made from), so the
// walk takes one step per code and decodes no pixel. An entry the data never made counts as
// the longest string the decoder follows. False when the data end first.
bool countLzwPixels(HeaderReader &r, quint8 minCodeSize, qint64 *pixels)
{
    constexpr int kTable = 4096;                       // entries of the decoder's table
    constexpr qint64 kLongestString = 2 * kTable + 1;  // where the decoder's own stack stops it
    *pixels = 0;
    if (minCodeSize > 12) {
        // The decoder refuses the frame: nothing is decoded.
        return skipSubBlocks(r);
    }
    const int clear = 1 << minCodeSize;
    const int end = clear + 1;
    int codeSize = minCodeSize + 1;
    int nextCode = clear + 2;
    int codeLimit = 2 * clear;
    std::vector<qint64> length(kTable, 0);
    auto lengthOf = [&](int code) -> qint64 {
        if (code < clear)
            return 1;
        if (code >= clear + 2 && code < nextCode && code < kTable)
            return length[size_t(code)];
        return kLongestString;
    };
    bool first = true;   // the next code starts the string anew (after a clear)
    int previous = 0;
    bool ended = false;
    quint32 bits = 0;
    int held = 0;
    for (;;) {
        quint8 n = 0;
        if (!r.u8(&n))
            return false;
        if (n == 0)
            return true;
        const QByteArray block = r.bytes(n);
        if (block.size() != n)
            return false;
        for (const char c : block) {
            if (ended)
                break;
            bits |= quint32(quint8(c)) << held;
            held += 8;
            while (held >= codeSize && !ended) {
                const int code = int(bits & ((1u << codeSize) - 1));
                bits >>= codeSize;
                held -= codeSize;
                if (code == clear) {
                    codeSize = minCodeSize + 1;
                    codeLimit = 2 * clear;
                    nextCode = clear + 2;
                    first = true;
                } else if (code == end) {
                    ended = true;   // the rest of the data is passed over
                } else if (first) {
                    *pixels += 1;
                    previous = code;
                    first = false;
                } else {
                    const qint64 made = std::min(lengthOf(previous) + 1, kLongestString);
                    *pixels += code >= nextCode ? made : lengthOf(code);
                    if (nextCode < kTable) {
                        length[size_t(nextCode)] = made;
                        ++nextCode;
                        if (nextCode >= codeLimit && codeLimit < kTable) {
                            codeLimit *= 2;
                            ++codeSize;
                        }
                    }
                    previous = code;
                }
            }
        }
    }
}

// Bytes of a colour table whose presence and size a packed field gives.
qint64 colourTableBytes(quint8 packed)
{
    return (packed & 0x80) ? 3 * (qint64(1) << ((packed & 0x07) + 1)) : 0;
}

PictureHeader readGif(HeaderReader &r, bool whole)
{
    PictureHeader h;
    quint16 w = 0, hh = 0;
    quint8 packed = 0;
    if (!r.seek(6) || !r.u16(&w, false) || !r.u16(&hh, false) || !r.u8(&packed))
        return h;
    h.width = w;
    h.height = hh;
    h.ok = true;
    if (!whole || !r.seek(13 + colourTableBytes(packed)))
        return h;
    for (int guard = 0;; ++guard) {
        quint8 block = 0;
        if (guard >= kMaxHeaderEntries) {
            h.overlong = true;
            break;
        }
        if (!r.u8(&block) || block == 0x3B)
            break;   // the end of the data, or the trailer
        if (block == 0x21) {
            quint8 label = 0;
            if (!r.u8(&label))
                break;
            // The decoder takes the first sub-block of a graphic control or an application
            // extension whatever its length, an empty one too, before it looks for their end.
            if (label == 0xF9 || label == 0xFF) {
                quint8 n = 0;
                if (!r.u8(&n) || !r.seek(r.pos() + n))
                    break;
            }
            if (!skipSubBlocks(r))
                break;
        } else if (block == 0x2C) {
            quint16 x = 0, y = 0, fw = 0, fh = 0;
            quint8 fpacked = 0, codeSize = 0;
            if (!r.u16(&x, false) || !r.u16(&y, false) || !r.u16(&fw, false) || !r.u16(&fh, false)
                || !r.u8(&fpacked))
                break;
            // A frame counts as met once its descriptor is: its pixels are what decoding it takes,
            // or the pixels its data decode to when they are more.
            h.largestFrame = std::max(h.largestFrame, qint64(fw) * fh);
            if (++h.frames > kMaxGifFrames) {
                h.overlong = true;
                break;
            }
            qint64 decoded = 0;
            const bool read = r.seek(r.pos() + colourTableBytes(fpacked)) && r.u8(&codeSize)
                              && countLzwPixels(r, codeSize, &decoded);
            h.largestFrame = std::max(h.largestFrame, decoded);
            if (!read)
                break;
        } else {
            break;   // not a GIF block: the decoder stops there too
        }
    }
    return h;
}

PictureHeader readHeader(HeaderReader &r, bool whole)
{
    if (!r.open() || !r.seek(0))
        return {};
    const PictureFormat format = pictureFormatOf(r.bytes(8));
    PictureHeader h;
    switch (format) {
    case PictureFormat::Png: h = readPng(r, whole); break;
    case PictureFormat::Jpeg: h = readJpeg(r, whole); break;
    case PictureFormat::Bmp: h = readBmp(r); break;
    case PictureFormat::Gif: h = readGif(r, whole); break;
    case PictureFormat::Tiff: h = readTiffFile(r); break;
    case PictureFormat::Psd: h = readPsd(r); break;
    case PictureFormat::Unknown: return {};
    }
    h.format = format;
    return h;
}

} // namespace

bool openRegularFile(const QString &path, QFile *file)
{
    file->close();
    // Opened without waiting (a pipe would block the open itself), then checked on what was
    // opened, so that nothing put in the file's place between a look and the open is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

PictureFormat pictureFormatOf(const QByteArray &head)
{
    const auto m = reinterpret_cast<const uchar *>(head.constData());
    const qsizetype n = head.size();
    if (n >= 4 && m[0] == 0x89 && m[1] == 'P' && m[2] == 'N' && m[3] == 'G')
        return PictureFormat::Png;
    if (n >= 2 && m[0] == 0xFF && m[1] == 0xD8)
        return PictureFormat::Jpeg;
    if (n >= 2 && m[0] == 'B' && m[1] == 'M')
        return PictureFormat::Bmp;
    if (n >= 6 && head.startsWith("GIF8") && (m[4] == '7' || m[4] == '9') && m[5] == 'a')
        return PictureFormat::Gif;
    if (n >= 4 && ((m[0] == 'I' && m[1] == 'I' && m[2] == 42 && m[3] == 0) || (m[0] == 'M' && m[1] == 'M' && m[2] == 0 && m[3] == 42)))
        return PictureFormat::Tiff;
    if (head.startsWith("8BPS"))
        return PictureFormat::Psd;
    return PictureFormat::Unknown;
}

PictureHeader ReadPictureHeader(const QString &path, HeaderReadCost *cost, qint64 budget)
{
    QFile f;
    openRegularFile(path, &f);
    HeaderReader r(&f, budget);
    const PictureHeader h = readHeader(r, false);
    if (cost)
        *cost = r.cost();
    return h;
}

PictureHeader readPictureStructure(const QByteArray &data)
{
    QBuffer buf;
    buf.setData(data);
    buf.open(QIODevice::ReadOnly);
    // Every byte at most once, but for the few bytes a section shorter than its head is read
    // past its end (at most one head of 16 bytes for each entry walked).
    HeaderReader r(&buf, data.size() + qint64(kMaxHeaderEntries) * 16);
    PictureHeader h = readHeader(r, true);
    if (h.format == PictureFormat::Tiff || h.format == PictureFormat::Psd)
        return {};
    return h;
}

} // namespace vpic
