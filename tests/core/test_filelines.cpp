// Bill lines from files: the parts of a file name, the sizes of pictures read from their
// headers (jpg, png, bmp, tif, psd made here), the folder scan and the order of the file list.
#include "core/FileLineRecognition.h"
#include "core/Globals.h"
#include "support/HostileJpeg.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sys/stat.h>

namespace {

QTemporaryDir *g_dir = nullptr;

QString writeBytes(const QString &name, const QByteArray &bytes)
{
    const QString path = g_dir->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(bytes);
    return path;
}

QByteArray imageBytes(const char *format, int w, int h, double dpiX, double dpiY)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setDotsPerMeterX(qRound(dpiX / 0.0254));
    img.setDotsPerMeterY(qRound(dpiY / 0.0254));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, format);
    return out;
}

// A PNG without a pHYs chunk (no resolution stored).
QByteArray pngWithoutResolution(int w, int h)
{
    const QByteArray png = imageBytes("PNG", w, h, 96, 96);
    QByteArray out = png.left(8);
    int pos = 8;
    while (pos + 8 <= png.size()) {
        const quint32 len = qFromBigEndian<quint32>(png.constData() + pos);
        const QByteArray chunk = png.mid(pos, int(len) + 12);
        if (png.mid(pos + 4, 4) != "pHYs")
            out += chunk;
        pos += int(len) + 12;
    }
    return out;
}

void be16(QByteArray &b, quint16 v) { b.append(char(v >> 8)).append(char(v)); }
void be32(QByteArray &b, quint32 v) { be16(b, quint16(v >> 16)); be16(b, quint16(v)); }
void le16(QByteArray &b, quint16 v) { b.append(char(v)).append(char(v >> 8)); }
void le32(QByteArray &b, quint32 v) { le16(b, quint16(v)); le16(b, quint16(v >> 16)); }

// A little-endian TIFF header with size and resolution (unit 2 inch, 3 centimetre), no pixels.
// denX: the denominator of the horizontal resolution.
QByteArray tiffHeader(quint32 w, quint32 h, quint32 resX, quint32 resY, quint16 unit, quint32 denX = 1)
{
    QByteArray b("II");
    le16(b, 42);
    le32(b, 8);
    const quint16 n = 5;
    le16(b, n);
    const quint32 rationals = 8 + 2 + n * 12 + 4;
    auto entry = [&b](quint16 tag, quint16 type, quint32 count, quint32 value) {
        le16(b, tag);
        le16(b, type);
        le32(b, count);
        le32(b, value);
    };
    entry(256, 4, 1, w);
    entry(257, 4, 1, h);
    entry(282, 5, 1, rationals);
    entry(283, 5, 1, rationals + 8);
    entry(296, 3, 1, unit);
    le32(b, 0);
    le32(b, resX);
    le32(b, denX);
    le32(b, resY);
    le32(b, 1);
    return b;
}


// ---- hostile headers, a few bytes each ----

// A PNG chunk; claimed replaces the stored length (the data stays as given).
QByteArray pngChunk(const char *type, const QByteArray &data, qint64 claimed = -1)
{
    QByteArray b;
    be32(b, quint32(claimed >= 0 ? claimed : data.size()));
    b.append(type, 4).append(data);
    be32(b, 0);   // CRC, not checked
    return b;
}
QByteArray pngIhdr(quint32 w, quint32 h)
{
    QByteArray d;
    be32(d, w);
    be32(d, h);
    d.append(char(8)).append(char(2)).append(QByteArray(3, '\0'));
    return pngChunk("IHDR", d);
}
QByteArray pngPhys(quint32 perMetreX, quint32 perMetreY)
{
    QByteArray d;
    be32(d, perMetreX);
    be32(d, perMetreY);
    d.append(char(1));
    return pngChunk("pHYs", d);
}
QByteArray png(const QByteArray &chunks)
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunks + pngChunk("IEND", {});
}

// SOI, a JFIF segment (dots per inch), the frame header, EOI.
QByteArray jpeg(quint16 w, quint16 h, quint16 dpi)
{
    QByteArray b("\xFF\xD8\xFF\xE0", 4);
    be16(b, 16);
    b.append("JFIF\0", 5).append(char(1)).append(char(1)).append(char(1));
    be16(b, dpi);
    be16(b, dpi);
    b.append(char(0)).append(char(0));
    b.append("\xFF\xC0", 2);
    be16(b, 11);
    b.append(char(8));
    be16(b, h);
    be16(b, w);
    b.append(char(1)).append(char(1)).append(char(0x11)).append(char(0));
    return b.append("\xFF\xD9", 2);
}

// A PSD header with the given colour-mode length and image-resource section (its stored length
// claimed, or the real one when claimed is negative).
QByteArray psd(quint32 w, quint32 h, quint32 colourModeLength, const QByteArray &resources, qint64 claimed = -1)
{
    QByteArray b("8BPS");
    be16(b, 1);
    b.append(QByteArray(6, '\0'));
    be16(b, 3);
    be32(b, h);
    be32(b, w);
    be16(b, 8);
    be16(b, 3);
    be32(b, colourModeLength);
    if (colourModeLength == 0) {
        be32(b, quint32(claimed >= 0 ? claimed : resources.size()));
        b.append(resources);
    }
    return b;
}
QByteArray psdResource(quint16 id, quint32 size, const QByteArray &data = {})
{
    QByteArray r("8BIM");
    be16(r, id);
    r.append(QByteArray(2, '\0'));   // empty name, padded
    be32(r, size);
    return r.append(data);
}
QByteArray psdResolution(double dpiX, double dpiY = -1)
{
    QByteArray d;
    be32(d, quint32(dpiX * 65536));
    be16(d, 1);
    be16(d, 1);
    be32(d, quint32((dpiY < 0 ? dpiX : dpiY) * 65536));
    be16(d, 1);
    be16(d, 1);
    return psdResource(0x03ED, 16, d);
}

// A PSD header claiming a large picture, with its resolution resource after another, named one;
// no image data.
QByteArray psdHeader(quint32 w, quint32 h, double dpiX, double dpiY)
{
    QByteArray named("8BIM");
    be16(named, 0x03F3);
    named.append(char(3)).append("abc");
    be32(named, 2);
    named.append(QByteArray(2, '\0'));
    QByteArray b = psd(w, h, 0, named + psdResolution(dpiX, dpiY));
    be32(b, 0);   // layers
    return b;
}

// A little-endian TIFF of width and height only; count replaces the stored number of entries.
QByteArray tiffSize(quint32 w, quint32 h, int count = -1)
{
    QByteArray b("II");
    le16(b, 42);
    le32(b, 8);
    le16(b, quint16(count >= 0 ? count : 2));
    for (quint16 tag : {quint16(256), quint16(257)}) {
        le16(b, tag);
        le16(b, 4);
        le32(b, 1);
        le32(b, tag == 256 ? w : h);
    }
    le32(b, 0);
    return b;
}

// ---- header reads bounded in bytes ----

// A little-endian TIFF directory of count entries at the file position dirPos (256 width, 257
// height, then entries of unknown tags), followed by the next-directory offset.
QByteArray tiffDirectory(quint32 w, quint32 h, int count)
{
    QByteArray b;
    le16(b, quint16(count));
    for (int i = 0; i < count; ++i) {
        le16(b, quint16(i == 0 ? 256 : i == 1 ? 257 : 40000 + i));
        le16(b, 4);
        le32(b, 1);
        le32(b, i == 0 ? w : i == 1 ? h : 0);
    }
    le32(b, 0);
    return b;
}

// A JPEG whose frame header (w x h) follows `segments` Exif blocks that all point at one
// directory of `entries` entries placed after the end of the image.
QByteArray jpegExifAtOneDirectory(int segments, int entries)
{
    return JpegExifBlocksAtOneDirectory(segments, jpeg(100, 80, 0).mid(20), tiffDirectory(1, 1, entries));
}

// SOI, fill bytes before the frame header's marker, the frame header (100 x 80), EOI.
QByteArray jpegFill(int fill)
{
    return QByteArray("\xFF\xD8", 2) + QByteArray(fill, char(0xFF)) + jpeg(100, 80, 0).mid(21);
}

// SOI, `count` empty APP2 segments, the frame header (100 x 80), EOI.
QByteArray jpegSegments(int count)
{
    QByteArray b("\xFF\xD8", 2);
    for (int i = 0; i < count; ++i)
        b.append("\xFF\xE2\x00\x02", 4);
    return b + jpeg(100, 80, 0).mid(20);
}

// A little-endian TIFF of count entries, width and height first.
QByteArray tiffEntries(quint32 w, quint32 h, int count)
{
    QByteArray b("II");
    le16(b, 42);
    le32(b, 8);
    return b + tiffDirectory(w, h, count);
}

// A PNG with `count` empty text chunks before its IHDR (100 x 80).
QByteArray pngChunksFirst(int count)
{
    QByteArray chunks;
    for (int i = 0; i < count; ++i)
        chunks += pngChunk("tEXt", {});
    return png(chunks + pngIhdr(100, 80));
}

QByteArray bmp(qint32 w, qint32 h, qint32 perMetre)
{
    QByteArray b("BM");
    b.append(QByteArray(12, '\0'));
    le32(b, 40);
    le32(b, quint32(w));
    le32(b, quint32(h));
    le16(b, 1);
    le16(b, 24);
    le32(b, 0);
    le32(b, 0);
    le32(b, quint32(perMetre));
    le32(b, quint32(perMetre));
    le32(b, 0);
    le32(b, 0);
    return b;
}

} // namespace

class TestFileLines : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        g_dir = new QTemporaryDir;
        QVERIFY(g_dir->isValid());
        iMAreaPoint = 2;
    }
    void cleanupTestCase() { delete g_dir; }

    void recognise_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("separators");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<double>("qty");
        QTest::addColumn<bool>("recognised");
        const QByteArray text("artwork");
        QTest::newRow("name sizes") << "条幅-2.1-3.6-10.pdf" << text << "-" << 2.1 << 3.6 << 10.0 << true;
        QTest::newRow("runs of separators") << "条幅--2.1---3.6-10.pdf" << text << "-" << 2.1 << 3.6 << 10.0 << true;
        QTest::newRow("name only") << "条幅.pdf" << text << "-" << 0.0 << 0.0 << 1.0 << true;
        QTest::newRow("not a number ends") << "条幅-abc-3.pdf" << text << "-" << 0.0 << 0.0 << 1.0 << true;
        QTest::newRow("width only") << "条幅-2.5-x-4.ai" << text << "-" << 2.5 << 0.0 << 1.0 << true;
        QTest::newRow("every listed character") << "条幅-2x3-1.cdr" << text << "x-" << 2.0 << 3.0 << 1.0 << true;
        QTest::newRow("jpeg is no picture") << "photo.jpeg" << text << "-" << 0.0 << 0.0 << 1.0 << true;
        QTest::newRow("separators only") << "---.pdf" << text << "-" << 0.0 << 0.0 << 1.0 << false;
        QTest::newRow("jpg 300 dpi") << "条幅-2.jpg" << imageBytes("JPG", 1063, 1772, 300, 300) << "-" << 9.0 << 15.0
                                     << 2.0 << true;
        QTest::newRow("upper-case extension") << "photo.JPG" << imageBytes("JPG", 1000, 1000, 96, 96) << "-" << 26.46
                                              << 26.46 << 1.0 << true;
        QTest::newRow("jpg vertical resolution") << "海报-3.jpg" << imageBytes("JPG", 600, 600, 300, 150) << "-"
                                                 << 5.08 << 10.16 << 3.0 << true;
        QTest::newRow("png second part is the quantity") << "条幅-2-5.png" << imageBytes("PNG", 590, 295, 254, 254)
                                                         << "-" << 5.9 << 2.95 << 2.0 << true;
        QTest::newRow("png without resolution") << "横幅.png" << pngWithoutResolution(960, 480) << "-" << 25.4 << 12.7
                                                << 1.0 << true;
        QTest::newRow("bmp vertical resolution") << "灯箱-4.bmp" << imageBytes("BMP", 600, 600, 300, 150) << "-" << 5.08
                                                 << 10.16 << 4.0 << true;
        QTest::newRow("tif inches") << "展板.tif" << tiffHeader(1181, 591, 300, 300, 2) << "-" << 10.0 << 5.0 << 1.0
                                    << true;
        QTest::newRow("tiff centimetres") << "展板-6.tiff" << tiffHeader(1000, 500, 100, 50, 3) << "-" << 10.0 << 10.0
                                          << 6.0 << true;
        QTest::newRow("huge psd read from its header") << "巨幅-1.psd" << psdHeader(30000, 20000, 300, 300) << "-"
                                                       << 254.0 << 169.33 << 1.0 << true;
        QTest::newRow("unreadable picture") << "坏图-7.png" << QByteArray("not a picture") << "-" << 0.0 << 0.0 << 1.0
                                            << false;
    }
    void recognise()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(QString, separators);
        const QString path = writeBytes(fileName, content);
        QVERIFY(!path.isEmpty());
        const FileLineInfo f = RecogniseFileLine(path, separators);
        QCOMPARE(f.path, path);
        QTEST(f.width, "width");
        QTEST(f.height, "height");
        QTEST(f.qty, "qty");
        QTEST(f.recognised, "recognised");
    }

    // A header is outside input: a size that is zero, negative (read as a signed number), beyond
    // 100 000 pixels or beyond 1000 m at the picture's resolution, a cut header or a length that
    // points past the file leaves the file unrecognised with 0 x 0 and quantity 1, whatever its
    // name says. A section that does not hold the size is passed over, and a resolution behind it
    // is not needed for the size.
    void hostileHeaders_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<bool>("recognised");
        const QByteArray dpi96 = pngPhys(3780, 3780);
        QTest::newRow("png width 0x80000000") << "a-3.png" << png(pngIhdr(0x80000000u, 100) + dpi96) << 0.0 << 0.0
                                              << false;
        QTest::newRow("png width 0xFFFFFFFF") << "a-3.png" << png(pngIhdr(0xFFFFFFFFu, 100) + dpi96) << 0.0 << 0.0
                                              << false;
        QTest::newRow("png width 0") << "a-3.png" << png(pngIhdr(0, 100)) << 0.0 << 0.0 << false;
        QTest::newRow("png 100 000 pixels wide") << "a-3.png" << png(pngIhdr(100000, 1000) + pngPhys(100000, 100000))
                                                 << 100.0 << 1.0 << true;
        QTest::newRow("png 100 001 pixels") << "a-3.png" << png(pngIhdr(100001, 1000) + pngPhys(100000, 100000))
                                            << 0.0 << 0.0 << false;
        QTest::newRow("png over 1000 m at 1 dot per metre") << "a-3.png" << png(pngIhdr(1001, 10) + pngPhys(1, 1))
                                                            << 0.0 << 0.0 << false;
        QTest::newRow("png resolution so high the size is 0") << "a-3.png"
                                                              << png(pngIhdr(1000, 1000) + pngPhys(0xFFFFFFFFu, 0xFFFFFFFFu))
                                                              << 0.0 << 0.0 << false;
        QTest::newRow("png cut inside IHDR") << "a-3.png" << png(pngIhdr(1000, 1000)).left(20) << 0.0 << 0.0 << false;
        QTest::newRow("png chunk claiming 2 GB before IHDR")
            << "a-3.png" << png(pngChunk("tEXt", "x", 0x7FFFFFF0) + pngIhdr(960, 480)) << 0.0 << 0.0 << false;
        QTest::newRow("png chunk claiming 2 GB before pHYs")
            << "a-3.png" << png(pngIhdr(960, 480) + pngChunk("tEXt", "x", 0x7FFFFFF0) + pngPhys(11811, 11811))
            << 25.4 << 12.7 << true;
        QTest::newRow("jpeg width 0") << "a-3.jpg" << jpeg(0, 100, 96) << 0.0 << 0.0 << false;
        QTest::newRow("jpeg height 0") << "a-3.jpg" << jpeg(100, 0, 96) << 0.0 << 0.0 << false;
        QTest::newRow("jpeg over 1000 m at 1 dpi") << "a-3.jpg" << jpeg(65535, 10, 1) << 0.0 << 0.0 << false;
        QTest::newRow("jpeg resolution so high the size is 0") << "a-3.jpg" << jpeg(10, 10, 65535) << 0.0 << 0.0
                                                               << false;
        QTest::newRow("jpeg segment claiming more than the file")
            << "a-3.jpg" << QByteArray("\xFF\xD8\xFF\xE1\xFF\xFFExif", 10) + jpeg(100, 100, 96).mid(2) << 0.0 << 0.0
            << false;
        QTest::newRow("jpeg cut in the frame header") << "a-3.jpg" << jpeg(100, 100, 96).left(26) << 0.0 << 0.0
                                                      << false;
        QTest::newRow("psd 0xFFFFFFFF x 0x80000000") << "a-3.psd" << psd(0xFFFFFFFFu, 0x80000000u, 0, psdResolution(300))
                                                     << 0.0 << 0.0 << false;
        QTest::newRow("psd width 0") << "a-3.psd" << psd(0, 100, 0, psdResolution(300)) << 0.0 << 0.0 << false;
        QTest::newRow("psd cut in the size") << "a-3.psd" << psd(1000, 500, 0, {}).left(20) << 0.0 << 0.0 << false;
        QTest::newRow("psd colour data claiming 4 GB") << "a-3.psd" << psd(1000, 500, 0xFFFFFFFFu, {}) << 26.46
                                                       << 13.23 << true;
        QTest::newRow("psd resources claiming 4 GB") << "a-3.psd" << psd(1000, 500, 0, psdResolution(254), 0xFFFFFFFFu)
                                                     << 10.0 << 5.0 << true;
        QTest::newRow("psd resource claiming 4 GB before the resolution")
            << "a-3.psd" << psd(1000, 500, 0, psdResource(0x0404, 0xFFFFFFFFu, "xx") + psdResolution(254)) << 26.46
            << 13.23 << true;
        QByteArray many;
        for (int i = 0; i < 5000; ++i)
            many += psdResource(0x0404, 0);
        QTest::newRow("psd resolution behind 5000 resources is not looked for")
            << "a-3.psd" << psd(1000, 500, 0, many + psdResolution(254)) << 26.46 << 13.23 << true;
        QTest::newRow("tif width 0xFFFFFFFF") << "a-3.tif" << tiffSize(0xFFFFFFFFu, 100) << 0.0 << 0.0 << false;
        QTest::newRow("tif height 0") << "a-3.tif" << tiffSize(100, 0) << 0.0 << 0.0 << false;
        QTest::newRow("tif 65535 entries in a few bytes") << "a-3.tif" << tiffSize(100, 100, 0xFFFF) << 0.0 << 0.0
                                                          << false;
        QTest::newRow("tif resolution 1/0xFFFFFFFF inch") << "a-3.tif" << tiffHeader(1000, 1000, 1, 1, 2, 0xFFFFFFFFu)
                                                          << 0.0 << 0.0 << false;
        QTest::newRow("bmp negative width") << "a-3.bmp" << bmp(-100, 100, 11811) << 0.0 << 0.0 << false;
        QTest::newRow("bmp height -0x80000000") << "a-3.bmp" << bmp(100, qint32(0x80000000u), 11811) << 0.0 << 0.0
                                                << false;
        QTest::newRow("bmp width 0x7FFFFFFF") << "a-3.bmp" << bmp(0x7FFFFFFF, 100, 11811) << 0.0 << 0.0 << false;
        QTest::newRow("bmp stored top-down") << "a-3.bmp" << bmp(600, -300, 11811) << 5.08 << 2.54 << true;
    }
    void hostileHeaders()
    {
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        QFETCH(bool, recognised);
        const FileLineInfo f = RecogniseFileLine(writeBytes(fileName, content), QStringLiteral("-"));
        QTEST(f.width, "width");
        QTEST(f.height, "height");
        QCOMPARE(f.qty, recognised ? 3.0 : 1.0);
        QCOMPARE(f.recognised, recognised);
    }

    // One header read takes a bounded number of bytes from its file, whatever the file holds:
    // a directory is walked once however many Exif blocks point at it, fill bytes, segment and
    // chunk heads and directory entries all count against one budget (here cut to 1 KB where
    // the file is larger), and a read past the budget gives what it found before (or nothing).
    // The same kinds of file within the budget still read whole.
    void headerReadBounded_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("budget");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<qint64>("width");
        QTest::addColumn<qint64>("height");
        QTest::addColumn<int>("directories");
        QTest::addColumn<qint64>("maxBytes");
        const qint64 whole = kMaxPictureHeaderBytes;
        QTest::newRow("jpeg 50 Exif blocks at one directory")
            << jpegExifAtOneDirectory(50, 200) << whole << true << qint64(100) << qint64(80) << 1 << qint64(4000);
        QTest::newRow("jpeg one Exif block") << jpegExifAtOneDirectory(1, 200) << whole << true << qint64(100)
                                             << qint64(80) << 1 << qint64(2500);
        QTest::newRow("jpeg fill bytes") << jpegFill(3000) << whole << true << qint64(100) << qint64(80) << 0
                                         << qint64(3100);
        QTest::newRow("jpeg fill bytes past the budget") << jpegFill(3000) << qint64(1024) << false << qint64(0)
                                                         << qint64(0) << 0 << qint64(1024);
        QTest::newRow("jpeg segments") << jpegSegments(1000) << whole << true << qint64(100) << qint64(80) << 0
                                       << qint64(4100);
        QTest::newRow("jpeg segments past the budget") << jpegSegments(1000) << qint64(1024) << false << qint64(0)
                                                       << qint64(0) << 0 << qint64(1024);
        QTest::newRow("tif directory") << tiffEntries(1181, 591, 300) << whole << true << qint64(1181) << qint64(591)
                                       << 1 << qint64(3700);
        QTest::newRow("tif directory past the budget: its first entries")
            << tiffEntries(1181, 591, 300) << qint64(1024) << true << qint64(1181) << qint64(591) << 1 << qint64(1024);
        QTest::newRow("png chunks") << pngChunksFirst(200) << whole << true << qint64(100) << qint64(80) << 0
                                    << qint64(1700);
        QTest::newRow("png chunks past the budget") << pngChunksFirst(200) << qint64(1024) << false << qint64(0)
                                                    << qint64(0) << 0 << qint64(1024);
    }
    void headerReadBounded()
    {
        QFETCH(QByteArray, content);
        QFETCH(qint64, budget);
        QFETCH(bool, ok);
        QFETCH(qint64, maxBytes);
        const QString path = writeBytes(QStringLiteral("bounded.bin"), content);
        HeaderReadCost cost;
        const PictureHeader h = ReadPictureHeader(path, &cost, budget);
        QCOMPARE(h.ok, ok);
        if (ok) {
            QTEST(h.width, "width");
            QTEST(h.height, "height");
        }
        QTEST(cost.directories, "directories");
        QVERIFY2(cost.bytes <= maxBytes, qPrintable(QString::number(cost.bytes)));
        QVERIFY(cost.bytes <= budget);
        if (budget < kMaxPictureHeaderBytes)
            QVERIFY(content.size() > budget);   // the bound, not the file's end, stopped it
    }

    // A named pipe called like a picture is never opened (the read would block for good).
    void pipeNamedLikeAPicture()
    {
        QTemporaryDir d;
        const QString pipe = d.filePath(QStringLiteral("海报.png"));
        QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
        const FileLineInfo f = RecogniseFileLine(pipe, QStringLiteral("-"));
        QVERIFY(!f.recognised);
        QCOMPARE(f.width, 0.0);
        QCOMPARE(f.qty, 1.0);
    }

    // A scan asked to stop ends with what it has found so far.
    void folderScanStops()
    {
        QTemporaryDir d;
        QVERIFY(QDir(d.path()).mkpath(QStringLiteral("sub")));
        for (int i = 0; i < 10; ++i)
            QFile(d.filePath(QStringLiteral("sub/%1.pdf").arg(i))).open(QIODevice::WriteOnly);
        int asked = 0;
        const QStringList found = ScanFolderFiles(d.path(), [&asked]() { return ++asked > 4; });
        QCOMPARE(found.size(), 3);   // the folder entry, then three files
        QCOMPARE(ScanFolderFiles(d.path(), []() { return false; }).size(), 10);
    }

    // The list and the line take the whole name without its (last) extension.
    void wholeNameWithoutExtension()
    {
        const QString path = writeBytes(QStringLiteral("条幅-2.1-3.6-10.final.pdf"), "x");
        QCOMPARE(RecogniseFileLine(path, QStringLiteral("-")).name, QStringLiteral("条幅-2.1-3.6-10.final"));
    }

    void separators_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("effective");
        QTest::newRow("empty") << "" << "-";
        QTest::newRow("blanks") << "  \t " << "-";
        QTest::newRow("trimmed") << " _ " << "_";
        QTest::newRow("several") << "x-" << "x-";
    }
    void separators()
    {
        QFETCH(QString, box);
        QTEST(EffectiveSeparators(box), "effective");
    }

    // Sub-folders are scanned, symbolic links to files and folders are not followed.
    void folderScanSkipsLinks()
    {
        QTemporaryDir d;
        QDir root(d.path());
        QVERIFY(root.mkpath(QStringLiteral("sub/deeper")));
        QFile(d.filePath(QStringLiteral("a-1-2-3.pdf"))).open(QIODevice::WriteOnly);
        QFile(d.filePath(QStringLiteral("sub/b.pdf"))).open(QIODevice::WriteOnly);
        QFile(d.filePath(QStringLiteral("sub/deeper/c.pdf"))).open(QIODevice::WriteOnly);
        QVERIFY(QFile::link(d.filePath(QStringLiteral("sub")), d.filePath(QStringLiteral("loop"))));
        QVERIFY(QFile::link(d.filePath(QStringLiteral("a-1-2-3.pdf")), d.filePath(QStringLiteral("alias.pdf"))));
        QStringList names;
        for (const QString &p : ScanFolderFiles(d.path()))
            names << QDir(d.path()).relativeFilePath(p);
        names.sort();
        QCOMPARE(names, QStringList({QStringLiteral("a-1-2-3.pdf"), QStringLiteral("sub/b.pdf"),
                                     QStringLiteral("sub/deeper/c.pdf")}));
        QVERIFY(ScanFolderFiles(QString()).isEmpty());
        QVERIFY(ScanFolderFiles(d.filePath(QStringLiteral("missing"))).isEmpty());
    }

    // First click: text from A to Z, numbers from the largest down; the next click reverses.
    void sortOrder_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("toggle");
        QTest::addColumn<QString>("order");
        QTest::newRow("name first click") << 2 << 1 << "abc";
        QTest::newRow("name second click") << 2 << 0 << "cba";
        QTest::newRow("quantity first click") << 5 << 1 << "bca";
        QTest::newRow("quantity second click") << 5 << 0 << "acb";
        QTest::newRow("width equal within 0.0001 keeps order") << 3 << 1 << "abc";
    }
    void sortOrder()
    {
        QFETCH(int, column);
        QFETCH(int, toggle);
        auto key = [](const char *name, double qty) {
            FileRowKey k;
            k.recognised = true;
            k.info.name = QString::fromLatin1(name);
            k.info.width = 1.00001;
            k.info.qty = qty;
            return k;
        };
        QVector<FileRowKey> rows = {key("A", 1), key("b", 10), key("C", 2)};
        std::stable_sort(rows.begin(), rows.end(), [column, toggle](const FileRowKey &x, const FileRowKey &y) {
            return CompareFileRows(x, y, column, toggle) < 0;
        });
        QString got;
        for (const FileRowKey &k : rows)
            got += k.info.name.toLower();
        QTEST(got, "order");
    }
};

QTEST_GUILESS_MAIN(TestFileLines)
#include "test_filelines.moc"
