// Every picture a template names or stores goes through the program's one picture rule: only
// PNG, JPEG, BMP and GIF by their signature, measured by our own header parse before anything
// is decoded, bounded in work, and only from the template's own folder or the program's Print
// folder. A picture left out is named with its reason in the template's problems.
#include "platform/picture/PictureHeader.h"
#include "platform/picture/PictureRule.h"
#include "platform/report/Export.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/TemplateIO.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <sys/stat.h>

#include "HostilePng.h"
#include "TestSupport.h"

using namespace vrep;
using vpic::PictureRefusal;

Q_DECLARE_METATYPE(vpic::PictureRefusal)

namespace {

QByteArray encoded(const QImage &img, const char *format, bool progressive = false)
{
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    QImageWriter w(&buf, format);
    w.setProgressiveScanWrite(progressive);
    return w.write(img) ? out : QByteArray();
}

QImage sample(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(200, 30, 30));
    return img;
}

QByteArray gifOf(const QImage &img)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("g.gif"));
    if (!writeGif(img, path))
        return QByteArray();
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray u16le(int v)
{
    QByteArray b(2, '\0');
    qToLittleEndian<quint16>(quint16(v), b.data());
    return b;
}

// A GIF with a screen of sw x sh and the given frames (w x h each), each holding the LZW data
// of one pixel: the decoder works through a frame's pixels whatever its data.
QByteArray gifFrames(int sw, int sh, const QList<QSize> &frames)
{
    QByteArray g("GIF89a");
    g += u16le(sw) + u16le(sh);
    g += char(0x80);                // a global table of two colours
    g += QByteArray(2, '\0');       // background, aspect
    g += QByteArray::fromHex("000000ffffff");
    for (const QSize &f : frames) {
        g += char(0x2C);
        g += u16le(0) + u16le(0) + u16le(f.width()) + u16le(f.height());
        g += char(0);
        g += QByteArray::fromHex("0202440100");
    }
    g += char(0x3B);
    return g;
}

// The frame of gifFrames(1, 1, ...) holding the LZW data of n codes of 2-bit pixels, packed as
// the decoder reads them (lowest bits first); size: the bits of each code, from the first on.
QByteArray gifOfCodes(const QList<QPair<int, int>> &codes)
{
    QByteArray data;
    quint32 bits = 0;
    int held = 0;
    for (const auto &[code, size] : codes) {
        bits |= quint32(code) << held;
        held += size;
        for (; held >= 8; held -= 8, bits >>= 8)
            data += char(bits & 0xFF);
    }
    if (held > 0)
        data += char(bits & 0xFF);
    QByteArray g = gifFrames(1, 1, {});
    g.chop(1);   // the trailer
    g += char(0x2C) + u16le(0) + u16le(0) + u16le(1) + u16le(1) + char(0) + char(2);
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        g += char(block.size()) + block;
    }
    return g + char(0) + char(0x3B);
}

// A GIF of one pixel whose data are a few dozen kilobytes of LZW codes each naming the longest
// string the table has (each code one entry longer than the last, then the last again and
// again): the decoder works through each string's pixels, over 80 million of them.
QByteArray gifDecodingToMillions()
{
    QList<QPair<int, int>> codes{{4, 3}, {0, 3}};   // clear, a first pixel
    int size = 3;
    for (int next = 6; next < 4096; ++next) {
        codes.append({next, size});
        if (next + 1 == (1 << size) && size < 12)
            ++size;
    }
    for (int i = 0; i < 20000; ++i)
        codes.append({4095, 12});
    return gifOfCodes(codes);
}

// A GIF of a 1 x 1 screen whose graphic control block starts with an empty sub-block, then a
// frame of w x h: the decoder takes the empty sub-block as the block's first, reads what looks
// like the trailer as the length of the next, and goes on to the frame.
QByteArray gifFrameAfterEmptyControlBlock(int w, int h)
{
    QByteArray g = gifFrames(1, 1, {});
    g.chop(1);
    g += QByteArray::fromHex("21f900") + char(0x3B) + QByteArray(0x3B, 'x') + char(0);
    g += char(0x2C) + u16le(0) + u16le(0) + u16le(w) + u16le(h) + char(0) + QByteArray::fromHex("0202440100");
    return g + char(0x3B);
}

// A PNG whose header states w x h and whose data is cut off: decoding it would fail, so a
// refusal for its size shows the size was judged before any decoding.
QByteArray pngClaiming(quint32 w, quint32 h)
{
    QByteArray png = encoded(sample(2, 2), "PNG");
    qToBigEndian<quint32>(w, png.data() + 16);
    qToBigEndian<quint32>(h, png.data() + 20);
    return png.left(40);
}

QByteArray jpegClaiming(quint16 w, quint16 h)
{
    QByteArray jpg = encoded(sample(2, 2), "JPEG");
    const int sof = jpg.indexOf(QByteArray::fromHex("ffc0"));
    qToBigEndian<quint16>(h, jpg.data() + sof + 5);
    qToBigEndian<quint16>(w, jpg.data() + sof + 7);
    return jpg;
}

QByteArray bmpClaiming(qint32 w, qint32 h)
{
    QByteArray bmp = encoded(sample(2, 2), "BMP");
    qToLittleEndian<qint32>(w, bmp.data() + 18);
    qToLittleEndian<qint32>(h, bmp.data() + 22);
    return bmp;
}

// A real JPEG followed, before its end, by n scans without data, each after the stray bytes
// (which the decoder passes over).
QByteArray jpegWithEmptyScans(int n, const QByteArray &stray = QByteArray())
{
    QByteArray jpg = encoded(sample(16, 16), "JPEG", true);
    jpg.chop(2);   // the end-of-image marker
    const QByteArray scan = stray + QByteArray::fromHex("ffda000801010000003f00");
    for (int i = 0; i < n; ++i)
        jpg += scan;
    return jpg + QByteArray::fromHex("ffd9");
}

// A PNG whose header states w x h of 16-bit RGBA samples and whose data is cut off.
QByteArray png16Claiming(quint32 w, quint32 h)
{
    QByteArray png = pngClaiming(w, h);
    png[24] = 16;   // bit depth
    png[25] = 6;    // colour type: RGBA
    return png;
}

QByteArray be16(int v)
{
    QByteArray b(2, '\0');
    qToBigEndian<quint16>(quint16(v), b.data());
    return b;
}

// A JPEG of a frame header (marker sof) of w x h and `components` components, each sampled
// 1 x 1, then `scans` scans of one component with a byte of data each, and its end.
QByteArray jpegFrame(quint8 sof, int w, int h, int components, int scans)
{
    QByteArray frame = char(8) + be16(h) + be16(w) + char(components);
    for (int i = 0; i < components; ++i)
        frame += char(i + 1) + QByteArray::fromHex("1100");
    QByteArray j = QByteArray::fromHex("ffd8") + char(0xFF) + char(sof) + be16(int(frame.size()) + 2) + frame;
    for (int i = 0; i < scans; ++i)
        j += QByteArray::fromHex("ffda000801010000003f00") + char(0x5A);
    return j + QByteArray::fromHex("ffd9");
}

QByteArray svgReferringTo(const QString &target)
{
    return QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                          "width=\"10\" height=\"10\"><image xlink:href=\"%1\" width=\"10\" height=\"10\"/></svg>")
        .arg(target)
        .toUtf8();
}

// An ICO of one entry that states 16 x 16 and holds a PNG of w x h.
QByteArray icoHolding(int w, int h)
{
    const QByteArray png = encoded(sample(w, h), "PNG");
    QByteArray ico = QByteArray::fromHex("000001000100" "10100000" "0100" "2000" "00000000" "16000000");
    qToLittleEndian<quint32>(quint32(png.size()), ico.data() + 14);
    return ico + png;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QString problemLine(PictureRefusal why, const QString &file)
{
    if (why == PictureRefusal::OverBudget)
        return QStringLiteral("图片 P 未载入：模板中的图片超过 %1 万像素").arg(kMaxTemplatePicturePixels / 10000);
    const QString line = QStringLiteral("图片 P 未载入：") + vpic::pictureRefusalText(why);
    return file.isEmpty() ? line : line + QStringLiteral("（%1）").arg(file);
}

QString pictureXml(const QString &file, const QByteArray &stored = QByteArray())
{
    const QString inner = stored.isNull() ? QString()
                                          : QStringLiteral("<data encoding=\"base64\" format=\"png\">%1</data>")
                                                .arg(QString::fromLatin1(stored.toBase64()));
    const QString attr = file.isEmpty() ? QString() : QStringLiteral(" file=\"%1\"").arg(file.toHtmlEscaped());
    return QStringLiteral("<report><band type=\"ReportTitle\" height=\"20\">"
                          "<picture name=\"P\" left=\"0\" top=\"0\" width=\"20\" height=\"10\"%1>%2</picture>"
                          "</band></report>")
        .arg(attr, inner);
}

} // namespace

class TestReportPictures : public QObject {
    Q_OBJECT
private slots:
    void init() { vpic::setProgramPictureFolder(QString()); }
    void cleanup() { vpic::setProgramPictureFolder(QString()); }
    void picturesByTheirBytes_data();
    void picturesByTheirBytes();
    void picturesByTheirPlace_data();
    void picturesByTheirPlace();
    void sharedRefusalNamesEveryObject();
    void largePictureWithinTheBudgetDecodes();
    void pngDecodedWithoutItsText();
    void gifDataMeasuredByWhatTheyDecodeTo_data();
    void gifDataMeasuredByWhatTheyDecodeTo();
    void picturesChargedByWhatDecodingTakes_data();
    void picturesChargedByWhatDecodingTakes();
    void failedDecodeIsCharged();
    void templatePicturesWithinOneMemoryBound();
    void pictureDecodedOnceByItsContent();
    void pictureReadFromTheFileChecked_data();
    void pictureReadFromTheFileChecked();
};

// The same bytes, as a file the template names (called pic.png whatever they hold) and stored
// in the template: decoded when they are a real picture of the four formats within the budget,
// refused with their reason otherwise.
void TestReportPictures::picturesByTheirBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PictureRefusal>("why");
    QTest::addColumn<QSize>("size");   // of the decoded picture

    const QImage img = sample(7, 5);
    QTest::newRow("png") << encoded(img, "PNG") << PictureRefusal::None << QSize(7, 5);
    QTest::newRow("jpeg") << encoded(img, "JPEG") << PictureRefusal::None << QSize(7, 5);
    QTest::newRow("progressive jpeg") << encoded(img, "JPEG", true) << PictureRefusal::None << QSize(7, 5);
    QTest::newRow("bmp") << encoded(img, "BMP") << PictureRefusal::None << QSize(7, 5);
    QTest::newRow("gif") << gifOf(img) << PictureRefusal::None << QSize(7, 5);
    QTest::newRow("gif of a few frames") << gifFrames(1, 1, {QSize(1, 1), QSize(1, 1), QSize(1, 1)})
                                         << PictureRefusal::None << QSize(1, 1);

    QTest::newRow("svg naming itself") << svgReferringTo(QStringLiteral("pic.png")) << PictureRefusal::NotAPicture << QSize();
    QTest::newRow("svg naming a file on disk") << svgReferringTo(QStringLiteral("file:///etc/passwd"))
                                               << PictureRefusal::NotAPicture << QSize();
    QTest::newRow("svgz") << QByteArray::fromHex("1f8b0800000000000003") + QByteArray(64, 'x')
                          << PictureRefusal::NotAPicture << QSize();
    QTest::newRow("ico holding a large png") << icoHolding(600, 600) << PictureRefusal::NotAPicture << QSize();
    QTest::newRow("text") << QByteArray("not a picture") << PictureRefusal::NotAPicture << QSize();

    QTest::newRow("png stating 4000000000 x 4000000000") << pngClaiming(4000000000u, 4000000000u)
                                                        << PictureRefusal::OverBudget << QSize();
    QTest::newRow("png stating 100000 x 100000") << pngClaiming(100000, 100000) << PictureRefusal::OverBudget << QSize();
    QTest::newRow("jpeg stating 65000 x 65000") << jpegClaiming(65000, 65000) << PictureRefusal::OverBudget << QSize();
    QTest::newRow("bmp stating 30000 x 30000") << bmpClaiming(30000, 30000) << PictureRefusal::OverBudget << QSize();
    QTest::newRow("bmp of a negative width") << bmpClaiming(-7, 5) << PictureRefusal::BadHeader << QSize();
    QTest::newRow("gif: huge frame on a tiny screen") << gifFrames(1, 1, {QSize(65535, 65535)})
                                                      << PictureRefusal::OverBudget << QSize();
    QTest::newRow("gif: huge later frame") << gifFrames(1, 1, {QSize(1, 1), QSize(1, 1), QSize(20000, 20000)})
                                           << PictureRefusal::OverBudget << QSize();
    QTest::newRow("gif: too many frames") << gifFrames(1, 1, QList<QSize>(vpic::kMaxGifFrames + 1, QSize(1, 1)))
                                          << PictureRefusal::TooManyFrames << QSize();
    QTest::newRow("jpeg of too many empty scans") << jpegWithEmptyScans(vpic::kMaxJpegScans + 1)
                                                  << PictureRefusal::TooManyScans << QSize();
    QTest::newRow("jpeg of too many empty scans behind stray bytes")
        << jpegWithEmptyScans(vpic::kMaxJpegScans + 1, QByteArray("\x01\x02", 2)) << PictureRefusal::TooManyScans << QSize();
    // Scans the decoder reads after what it passes over: a segment too short for its own
    // length, a stuffed zero after a segment, a reserved marker (met in a restart).
    QTest::newRow("jpeg of too many scans behind segments of length 0")
        << jpegWithEmptyScans(vpic::kMaxJpegScans + 1, QByteArray::fromHex("fffe0000")) << PictureRefusal::TooManyScans << QSize();
    QTest::newRow("jpeg of too many scans behind stuffed zeros")
        << jpegWithEmptyScans(vpic::kMaxJpegScans + 1, QByteArray::fromHex("fffe0002ff00")) << PictureRefusal::TooManyScans << QSize();
    QTest::newRow("jpeg of too many scans behind reserved markers")
        << jpegWithEmptyScans(vpic::kMaxJpegScans + 1, QByteArray::fromHex("ff02")) << PictureRefusal::TooManyScans << QSize();
    QTest::newRow("gif of one pixel whose data decode to millions") << gifDecodingToMillions() << PictureRefusal::OverBudget << QSize();
    QTest::newRow("gif: huge frame behind an empty control block")
        << gifFrameAfterEmptyControlBlock(20000, 20000) << PictureRefusal::OverBudget << QSize();
    QTest::newRow("png cut after its header") << pngClaiming(7, 5) << PictureRefusal::Undecodable << QSize();
}

void TestReportPictures::picturesByTheirBytes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(PictureRefusal, why);
    QFETCH(QSize, size);
    QVERIFY(!bytes.isEmpty());
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("pic.png")), bytes));
    for (const bool stored : {false, true}) {
        Report r;
        QString err;
        const QString xml = stored ? pictureXml(QString(), bytes) : pictureXml(QStringLiteral("pic.png"));
        QVERIFY2(readTemplate(xml.toUtf8(), r, &err, dir.path()), qPrintable(err));
        const ReportObject *o = r.findObject(QStringLiteral("P"));
        QVERIFY(o);
        QCOMPARE(o->image.size(), why == PictureRefusal::None ? size : QSize(0, 0));
        const QStringList expected = why == PictureRefusal::None
                                         ? QStringList()
                                         : QStringList{problemLine(why, stored ? QString() : QStringLiteral("pic.png"))};
        QCOMPARE(r.problems, expected);
        // The preparation shows what the load left out.
        PreparedReport out;
        QVERIFY2(prepareReport(r, DataSources(), FunctionRegistry(), {}, out, &err), qPrintable(err));
        QCOMPARE(out.problems, expected);
    }
    // The same rule alone: what decoding would take, judged from the bytes.
    PictureRefusal got = PictureRefusal::None;
    const qint64 pixels = vpic::picturePixelsToDecode(bytes, &got);
    if (why == PictureRefusal::None || why == PictureRefusal::Undecodable)
        QCOMPARE(pixels, why == PictureRefusal::None ? qint64(size.width()) * size.height() : qint64(35));
    else if (why == PictureRefusal::OverBudget)
        QVERIFY(pixels > kMaxTemplatePicturePixels);
    else
        QCOMPARE(got, why);
}

// A template names pictures only inside its own folder or the program's Print folder.
void TestReportPictures::picturesByTheirPlace_data()
{
    QTest::addColumn<QString>("name");   // as the template writes it; OUT stands for another folder
    QTest::addColumn<PictureRefusal>("why");
    QTest::newRow("in the template's folder") << QStringLiteral("logo.png") << PictureRefusal::None;
    QTest::newRow("in a folder below it") << QStringLiteral("sub/logo.png") << PictureRefusal::None;
    QTest::newRow("in the Print folder") << QStringLiteral("print.png") << PictureRefusal::None;
    QTest::newRow("a link inside the folder") << QStringLiteral("inside.png") << PictureRefusal::None;
    QTest::newRow("missing") << QStringLiteral("none.png") << PictureRefusal::NotFound;
    QTest::newRow("absolute path") << QStringLiteral("OUT/logo.png") << PictureRefusal::OutsideFolder;
    QTest::newRow("up the tree") << QStringLiteral("../out/logo.png") << PictureRefusal::OutsideFolder;
    QTest::newRow("up and back down") << QStringLiteral("sub/../logo.png") << PictureRefusal::OutsideFolder;
    QTest::newRow("proc") << QStringLiteral("/proc/self/environ") << PictureRefusal::OutsideFolder;
    QTest::newRow("device") << QStringLiteral("/dev/zero") << PictureRefusal::OutsideFolder;
    QTest::newRow("a link out of the folder") << QStringLiteral("outside.png") << PictureRefusal::OutsideFolder;
    QTest::newRow("a link to proc") << QStringLiteral("self.png") << PictureRefusal::OutsideFolder;
    QTest::newRow("a broken link") << QStringLiteral("broken.png") << PictureRefusal::NotFound;
    QTest::newRow("a named pipe") << QStringLiteral("pipe.png") << PictureRefusal::NotRegularFile;
    QTest::newRow("a folder") << QStringLiteral("sub") << PictureRefusal::NotRegularFile;
    QTest::newRow("a file too large") << QStringLiteral("large.png") << PictureRefusal::FileTooLarge;
}

void TestReportPictures::picturesByTheirPlace()
{
    QFETCH(QString, name);
    QFETCH(PictureRefusal, why);
    QTemporaryDir root;
    QDir d(root.path());
    QVERIFY(d.mkpath(QStringLiteral("tpl/sub")) && d.mkpath(QStringLiteral("out")) && d.mkpath(QStringLiteral("Print")));
    const QString tpl = d.filePath(QStringLiteral("tpl"));
    const QByteArray png = encoded(sample(7, 5), "PNG");
    QVERIFY(writeFile(tpl + QStringLiteral("/logo.png"), png));
    QVERIFY(writeFile(tpl + QStringLiteral("/sub/logo.png"), png));
    QVERIFY(writeFile(d.filePath(QStringLiteral("out/logo.png")), png));
    QVERIFY(writeFile(d.filePath(QStringLiteral("Print/print.png")), png));
    QVERIFY(QFile::link(tpl + QStringLiteral("/sub/logo.png"), tpl + QStringLiteral("/inside.png")));
    QVERIFY(QFile::link(d.filePath(QStringLiteral("out/logo.png")), tpl + QStringLiteral("/outside.png")));
    QVERIFY(QFile::link(QStringLiteral("/proc/self/environ"), tpl + QStringLiteral("/self.png")));
    QVERIFY(QFile::link(tpl + QStringLiteral("/gone.png"), tpl + QStringLiteral("/broken.png")));
    QVERIFY(::mkfifo(QFile::encodeName(tpl + QStringLiteral("/pipe.png")).constData(), 0600) == 0);
    {
        QFile large(tpl + QStringLiteral("/large.png"));
        QVERIFY(large.open(QIODevice::WriteOnly) && large.write(png) == png.size());
        QVERIFY(large.resize(vpic::kMaxPictureFileBytes + 1));   // sparse: no disk taken
    }
    vpic::setProgramPictureFolder(d.filePath(QStringLiteral("Print")));
    name.replace(QLatin1String("OUT"), d.filePath(QStringLiteral("out")));

    Report r;
    QString err;
    QVERIFY2(readTemplate(pictureXml(name).toUtf8(), r, &err, tpl), qPrintable(err));
    QCOMPARE(r.findObject(QStringLiteral("P"))->image.size(), why == PictureRefusal::None ? QSize(7, 5) : QSize(0, 0));
    QCOMPARE(r.problems, why == PictureRefusal::None ? QStringList() : QStringList{problemLine(why, name)});
    // The same template loaded from its file.
    const QString file = tpl + QStringLiteral("/t.fr3");
    QVERIFY(writeFile(file, pictureXml(name).toUtf8()));
    Report fromFile;
    QVERIFY2(loadTemplateFile(file, fromFile, &err), qPrintable(err));
    QCOMPARE(fromFile.problems, r.problems);
}

// Objects naming one refused picture are each named in the problems; the picture is looked at once.
void TestReportPictures::sharedRefusalNamesEveryObject()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath(QStringLiteral("logo.png")), svgReferringTo(QStringLiteral("logo.png"))));
    QString body;
    for (int i = 1; i <= 3; ++i)
        body += QStringLiteral("<picture name=\"P%1\" left=\"0\" top=\"0\" width=\"20\" height=\"10\" file=\"logo.png\"/>").arg(i);
    Report r;
    QString err;
    QVERIFY2(readTemplate((QStringLiteral("<report><band type=\"ReportTitle\" height=\"20\">") + body
                           + QStringLiteral("</band></report>")).toUtf8(),
                          r, &err, dir.path()),
             qPrintable(err));
    QStringList expected;
    for (int i = 1; i <= 3; ++i)
        expected << QStringLiteral("图片 P%1 未载入：%2（logo.png）").arg(i).arg(vpic::pictureRefusalText(PictureRefusal::NotAPicture));
    QCOMPARE(r.problems, expected);
}

// A picture within the budget is decoded, also past the image reader's own default bound
// (128 MB): 6000 x 6000 at four bytes a pixel.
void TestReportPictures::largePictureWithinTheBudgetDecodes()
{
    QByteArray png = encoded(sample(6000, 6000), "PNG");
    QVERIFY(!png.isEmpty());
    vpic::PictureBudget budget;
    PictureRefusal why = PictureRefusal::Undecodable;
    const QImage img = budget.decode(png, &why);
    QCOMPARE(why, PictureRefusal::None);
    QCOMPARE(img.size(), QSize(6000, 6000));
    QCOMPARE(budget.left(), vpic::kMaxDecodedPicturePixels - 6000 * 6000);
}

// A PNG's text, compressed or not, is never given to the decoder (it would inflate every
// compressed text before the image, whatever the picture's size); the pixels are the same.
void TestReportPictures::pngDecodedWithoutItsText()
{
    const QImage img = sample(7, 5);
    QByteArray png;
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, "PNG");
        w.setText(QStringLiteral("Comment"), QString(200, QLatin1Char('a')));   // long: compressed
        w.setText(QStringLiteral("Title"), QStringLiteral("short"));
        QVERIFY(w.write(img));
    }
    QVERIFY(png.contains("zTXt") && png.contains("tEXt"));
    vpic::PictureBudget budget;
    PictureRefusal why = PictureRefusal::Undecodable;
    const QImage got = budget.decode(png, &why);
    QCOMPARE(why, PictureRefusal::None);
    QCOMPARE(got.convertToFormat(QImage::Format_RGB32), img);
    QCOMPARE(got.textKeys(), QStringList());
}

// A GIF's frame is measured by the pixels its data decode to: a screen and a frame stating
// 1 x 1 over the data of a whole picture are measured as that picture, neither less nor more.
void TestReportPictures::gifDataMeasuredByWhatTheyDecodeTo_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("7 x 5") << QSize(7, 5);
    QTest::newRow("300 x 200") << QSize(300, 200);    // the table filled and cleared again and again
    QTest::newRow("1000 x 3") << QSize(1000, 3);
}

void TestReportPictures::gifDataMeasuredByWhatTheyDecodeTo()
{
    QFETCH(QSize, size);
    QImage img(size, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            img.setPixel(x, y, qRgb(int(seed >> 24), int(seed >> 16) & 0xFF, int(seed >> 8) & 0xFF));
        }
    QByteArray gif = gifOf(img);
    QVERIFY(!gif.isEmpty());
    PictureRefusal why = PictureRefusal::None;
    QCOMPARE(vpic::picturePixelsToDecode(gif, &why), qint64(size.width()) * size.height());
    // the screen and the frame made to state 1 x 1
    qToLittleEndian<quint16>(1, gif.data() + 6);
    qToLittleEndian<quint16>(1, gif.data() + 8);
    const qsizetype frame = 13 + 3 * 256;   // after the global table of 256 colours
    QCOMPARE(quint8(gif.at(frame)), quint8(0x2C));
    qToLittleEndian<quint16>(1, gif.data() + frame + 5);
    qToLittleEndian<quint16>(1, gif.data() + frame + 7);
    QCOMPARE(vpic::picturePixelsToDecode(gif, &why), qint64(size.width()) * size.height());
    QCOMPARE(why, PictureRefusal::None);
}

// What decoding a picture takes is charged before anything is decoded: its pixels, the bytes the
// picture and the decoder's buffers hold (by bit depth and components, a progressive JPEG's
// coefficients included), and the work (a JPEG's pixels once for every scan). A PNG whose data
// inflate past what its rows need is refused, found by inflating at most a little more than
// that need (or nothing, when its data are more than any rows could take).
void TestReportPictures::picturesChargedByWhatDecodingTakes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PictureRefusal>("why");   // from a budget of its own
    QTest::addColumn<qint64>("pixels");
    QTest::addColumn<qint64>("memory");
    QTest::addColumn<qint64>("work");
    QTest::addColumn<qint64>("inflatedFrom");  // what the PNG data check inflated: at least
    QTest::addColumn<qint64>("inflatedTo");    // and at most

    QImage deep(300, 200, QImage::Format_RGBA64);
    deep.fill(QColor(200, 30, 30));
    const qint64 rowNeed = 512 * 513 + 64 * 1024;   // a 512 x 512 grey picture's rows, and slack
    QTest::newRow("png of 8-bit samples") << encoded(sample(300, 200), "PNG") << PictureRefusal::None
                                          << qint64(60000) << qint64(60000 * 4 + 2 * 901) << qint64(60000)
                                          << qint64(0) << qint64(200 * 901);
    QTest::newRow("png of 16-bit samples") << encoded(deep, "PNG") << PictureRefusal::None << qint64(60000)
                                           << qint64(60000 * 8 + 2 * 2401) << qint64(60000) << qint64(0)
                                           << qint64(200 * 2401);
    QTest::newRow("png of 16-bit samples, 36 million pixels")
        << png16Claiming(6000, 6000) << PictureRefusal::OverMemory << qint64(36000000)
        << qint64(36000000LL * 8 + 2 * 48001) << qint64(36000000) << qint64(0) << qint64(0);
    QTest::newRow("progressive jpeg of four components")
        << jpegFrame(0xC2, 8000, 8000, 4, 1) << PictureRefusal::OverMemory << qint64(64000000)
        << qint64(64000000LL * 4 + 4 * 1000 * 1000 * 128LL) << qint64(64000000) << qint64(0) << qint64(0);
    // Its one scan holds one component of four: the decoder keeps every component's coefficients.
    QTest::newRow("baseline jpeg of four components")
        << jpegFrame(0xC0, 80, 80, 4, 1) << PictureRefusal::Undecodable << qint64(6400)
        << qint64(6400 * 4 + 4 * 100 * 128) << qint64(6400) << qint64(0) << qint64(0);
    QTest::newRow("baseline jpeg") << encoded(sample(80, 80), "JPEG") << PictureRefusal::None << qint64(6400)
                                   << qint64(6400 * 4) << qint64(6400) << qint64(0) << qint64(0);
    QTest::newRow("jpeg of many refinement scans")
        << jpegFrame(0xC2, 4000, 4000, 1, 60) << PictureRefusal::OverWork << qint64(16000000)
        << qint64(16000000LL * 4 + 500 * 500 * 128LL) << qint64(16000000LL * 60) << qint64(0) << qint64(0);
    QTest::newRow("jpeg of a few refinement scans")
        << jpegFrame(0xC2, 40, 40, 1, 10) << PictureRefusal::Undecodable << qint64(1600)
        << qint64(1600 * 4 + 25 * 128) << qint64(1600 * 10) << qint64(0) << qint64(0);
    QTest::newRow("png of 1 x 1 whose data inflate to gigabytes")
        << pngInflatingZeros(1, 1, 3000) << PictureRefusal::ExcessData << qint64(0) << qint64(0) << qint64(0)
        << qint64(0) << qint64(0);
    QTest::newRow("png whose data inflate past its rows")
        << pngInflatingZeros(512, 512, 256) << PictureRefusal::ExcessData << qint64(0) << qint64(0) << qint64(0)
        << rowNeed + 1 << rowNeed + 64 * 1024;
}

void TestReportPictures::picturesChargedByWhatDecodingTakes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(PictureRefusal, why);
    QFETCH(qint64, pixels);
    QFETCH(qint64, memory);
    QFETCH(qint64, work);
    QFETCH(qint64, inflatedFrom);
    QFETCH(qint64, inflatedTo);
    QVERIFY(!bytes.isEmpty());
    PictureRefusal got = PictureRefusal::Undecodable;
    const vpic::PictureCharge c = vpic::pictureCharge(bytes, &got);
    QCOMPARE(got, why == PictureRefusal::ExcessData ? why : PictureRefusal::None);
    QCOMPARE(c.pixels, pixels);
    QCOMPARE(c.bytes, memory);
    QCOMPARE(c.work, work);
    QVERIFY2(c.inflated >= inflatedFrom && c.inflated <= inflatedTo, qPrintable(QString::number(c.inflated)));

    // Decoded within a budget of its own: a picture refused for what it takes is never given to
    // the decoder, and leaves the budget as it was; one admitted is charged, decoded or not.
    vpic::PictureBudget budget;
    const qint64 decodesBefore = vpic::pictureDecodesRun();
    const QImage img = budget.decode(bytes, &got);
    QCOMPARE(got, why);
    QCOMPARE(img.isNull(), why != PictureRefusal::None);
    const bool admitted = why == PictureRefusal::None || why == PictureRefusal::Undecodable;
    if (!admitted && why != PictureRefusal::ExcessData) {
        QCOMPARE(vpic::pictureDecodesRun(), decodesBefore);
        QCOMPARE(budget.left(), budget.total());
        QCOMPARE(budget.bytesLeft(), budget.bytesTotal());
        QCOMPARE(budget.workLeft(), vpic::kMaxPictureWork);
    } else if (admitted) {
        QCOMPARE(budget.left(), budget.total() - pixels);
        QCOMPARE(budget.bytesLeft(), budget.bytesTotal() - memory);
        QCOMPARE(budget.workLeft(), vpic::kMaxPictureWork - work);
    }
    if (why == PictureRefusal::ExcessData)
        QCOMPARE(vpic::pictureDecodesRun(), decodesBefore);
}

// A picture the decoder fails on takes from the budget what it was admitted with: in one budget,
// each one cut after its header is charged its whole size.
void TestReportPictures::failedDecodeIsCharged()
{
    vpic::PictureBudget budget;
    for (int i = 1; i <= 3; ++i) {
        PictureRefusal why = PictureRefusal::None;
        QVERIFY(budget.decode(pngClaiming(7, 5 + i), &why).isNull());
        QCOMPARE(why, PictureRefusal::Undecodable);
    }
    const qint64 pixels = 7 * 6 + 7 * 7 + 7 * 8;
    QCOMPARE(budget.left(), budget.total() - pixels);
    QCOMPARE(budget.workLeft(), vpic::kMaxPictureWork - pixels);
    QVERIFY(budget.bytesLeft() <= budget.bytesTotal() - pixels * 4);
}

// The pictures of one template hold at most the memory bound together: of four 16-bit pictures
// of 4000 x 4000 (128 MB each), two are admitted (here they fail to decode and are charged all
// the same) and the others refused for the template's memory, before any decoding.
void TestReportPictures::templatePicturesWithinOneMemoryBound()
{
    QString body;
    for (int i = 1; i <= 4; ++i) {
        body += QStringLiteral("<picture name=\"P%1\" left=\"0\" top=\"0\" width=\"20\" height=\"10\">"
                               "<data encoding=\"base64\" format=\"png\">%2</data></picture>")
                    .arg(i)
                    .arg(QString::fromLatin1(png16Claiming(4000, 4000 - i).toBase64()));
    }
    Report r;
    QString err;
    const qint64 decodesBefore = vpic::pictureDecodesRun();
    QVERIFY2(readTemplate((QStringLiteral("<report><band type=\"ReportTitle\" height=\"20\">") + body
                           + QStringLiteral("</band></report>")).toUtf8(),
                          r, &err, QString()),
             qPrintable(err));
    const QString undecodable = vpic::pictureRefusalText(PictureRefusal::Undecodable);
    const QString memory = QStringLiteral("模板中的图片解码所需内存超过 256 MB");
    QCOMPARE(r.problems, QStringList({QStringLiteral("图片 P1 未载入：") + undecodable,
                                      QStringLiteral("图片 P2 未载入：") + undecodable,
                                      QStringLiteral("图片 P3 未载入：") + memory,
                                      QStringLiteral("图片 P4 未载入：") + memory}));
    QVERIFY(vpic::pictureDecodesRun() - decodesBefore <= 2);
}

// A picture is decoded once by its content: a template naming it by file and storing the same
// bytes, loaded twice, runs the decoder at most once; both loads are charged it.
void TestReportPictures::pictureDecodedOnceByItsContent()
{
    QTemporaryDir dir;
    const QByteArray png = encoded(sample(61, 43), "PNG");
    QVERIFY(writeFile(dir.filePath(QStringLiteral("logo.png")), png));
    const QString xml = QStringLiteral("<report><band type=\"ReportTitle\" height=\"20\">"
                                       "<picture name=\"A\" left=\"0\" top=\"0\" width=\"20\" height=\"10\" file=\"logo.png\"/>"
                                       "<picture name=\"B\" left=\"0\" top=\"0\" width=\"20\" height=\"10\">"
                                       "<data encoding=\"base64\" format=\"png\">%1</data></picture>"
                                       "</band></report>")
                            .arg(QString::fromLatin1(png.toBase64()));
    const qint64 decodesBefore = vpic::pictureDecodesRun();
    for (int load = 0; load < 2; ++load) {
        Report r;
        QString err;
        QVERIFY2(readTemplate(xml.toUtf8(), r, &err, dir.path()), qPrintable(err));
        QCOMPARE(r.problems, QStringList());
        QCOMPARE(r.findObject(QStringLiteral("A"))->image.size(), QSize(61, 43));
        QCOMPARE(r.findObject(QStringLiteral("B"))->image.size(), QSize(61, 43));
    }
    QCOMPARE(vpic::pictureDecodesRun() - decodesBefore, qint64(1));
}

namespace {
QString g_swapRoot;    // the test's folder: tpl (the template's), out (another)
QString g_swapTrick;   // what is put in place of the checked file between the check and the open

void swapOnOpen(const QString &path)
{
    if (g_swapTrick == QLatin1String("file")) {
        QFile::remove(path);
        QFile::link(g_swapRoot + QStringLiteral("/out/logo.png"), path);
    } else if (g_swapTrick == QLatin1String("folder")) {
        QDir(g_swapRoot).rename(QStringLiteral("tpl/sub"), QStringLiteral("tpl/sub.old"));
        QFile::link(g_swapRoot + QStringLiteral("/out"), g_swapRoot + QStringLiteral("/tpl/sub"));
    } else if (g_swapTrick == QLatin1String("pipe")) {
        QFile::remove(path);
        ::mkfifo(QFile::encodeName(path).constData(), 0600);
    }
}
} // namespace

// A picture is read from the file that was checked: what is put in its place between the check
// and the open (a link out of the folder, a folder on the way made a link out, a pipe) is never
// read.
void TestReportPictures::pictureReadFromTheFileChecked_data()
{
    QTest::addColumn<QString>("trick");
    QTest::addColumn<QString>("name");
    QTest::addColumn<PictureRefusal>("why");
    QTest::newRow("nothing swapped") << QString() << QStringLiteral("sub/logo.png") << PictureRefusal::None;
    QTest::newRow("the file swapped for a link out") << QStringLiteral("file") << QStringLiteral("logo.png")
                                                     << PictureRefusal::OutsideFolder;
    QTest::newRow("a folder on the way swapped for a link out")
        << QStringLiteral("folder") << QStringLiteral("sub/logo.png") << PictureRefusal::OutsideFolder;
    QTest::newRow("the file swapped for a pipe") << QStringLiteral("pipe") << QStringLiteral("logo.png")
                                                 << PictureRefusal::NotRegularFile;
}

void TestReportPictures::pictureReadFromTheFileChecked()
{
    QFETCH(QString, trick);
    QFETCH(QString, name);
    QFETCH(PictureRefusal, why);
    QTemporaryDir root;
    QDir d(root.path());
    QVERIFY(d.mkpath(QStringLiteral("tpl/sub")) && d.mkpath(QStringLiteral("out")));
    QVERIFY(writeFile(d.filePath(QStringLiteral("tpl/logo.png")), encoded(sample(7, 5), "PNG")));
    QVERIFY(writeFile(d.filePath(QStringLiteral("tpl/sub/logo.png")), encoded(sample(7, 5), "PNG")));
    QVERIFY(writeFile(d.filePath(QStringLiteral("out/logo.png")), encoded(sample(9, 9), "PNG")));
    g_swapRoot = QFileInfo(root.path()).canonicalFilePath();
    g_swapTrick = trick;
    vpic::setPictureOpenHook(&swapOnOpen);
    Report r;
    QString err;
    const bool read = readTemplate(pictureXml(name).toUtf8(), r, &err, d.filePath(QStringLiteral("tpl")));
    vpic::setPictureOpenHook(nullptr);
    QVERIFY2(read, qPrintable(err));
    QCOMPARE(r.findObject(QStringLiteral("P"))->image.size(), why == PictureRefusal::None ? QSize(7, 5) : QSize(0, 0));
    QCOMPARE(r.problems, why == PictureRefusal::None ? QStringList() : QStringList{problemLine(why, name)});
}

QTEST_MAIN(TestReportPictures)
#include "tst_report_pictures.moc"
