// 文件开单 on a large folder: 100 000 files in 100 sub-folders (made once in a temporary folder)
// listed through the dialog, offscreen, from the click on 选择文件夹 until the run has ended and
// every row is in the list; next to it the scan and the recognition alone, without the window;
// a sort of the 100 000 rows by a header click; one PSD whose image resources fill 100 MB
// before its resolution; the headers of real pictures (JPEG with JFIF and Exif, PNG, TIFF,
// written here) beside a plain read of each file's first block; and two hostile JPEGs (50
// Exif blocks at one directory of 65 535 entries, 200 MB of fill bytes) beside a plain read
// of the most a header read may take.
#include "core/FileLineRecognition.h"
#include "core/Globals.h"
#include "sales/SS_FileInfo1.h"

#include "BenchShop.h"
#include "tests/support/HostileJpeg.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;

QTemporaryDir *g_dir = nullptr;
QString g_psd;

void makeFiles()
{
    QDir root(g_dir->path());
    for (int d = 0; d < kFolders; ++d) {
        const QString sub = QStringLiteral("客户%1").arg(d, 3, 10, QLatin1Char('0'));
        if (!root.mkpath(sub)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(root.filePath(sub)));
            std::exit(1);
        }
        for (int i = 0; i < kFilesPerFolder; ++i) {
            QFile f(root.filePath(QStringLiteral("%1/条幅-%2-1.5-2.pdf").arg(sub).arg(i + 1)));
            if (!f.open(QIODevice::WriteOnly)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
                std::exit(1);
            }
        }
    }
}

void be32(QByteArray &b, quint32 v)
{
    char c[4];
    qToBigEndian(v, c);
    b.append(c, 4);
}

// A PSD of 1000 x 500 pixels whose image resources are 100 MB of empty resources followed by
// the resolution (300 dpi).
void makePsd(const QTemporaryDir &dir)
{
    g_psd = dir.filePath(QStringLiteral("巨幅-1.psd"));
    QFile f(g_psd);
    if (!f.open(QIODevice::WriteOnly))
        std::exit(1);
    QByteArray head("8BPS\0\1\0\0\0\0\0\0\0\3", 14);
    be32(head, 500);
    be32(head, 1000);
    head.append("\0\x08\0\3", 4);
    be32(head, 0);
    QByteArray empty("8BIM\x04\x04\0\0", 8);
    be32(empty, 0);
    const int count = 100 * 1024 * 1024 / empty.size();
    QByteArray resolution("8BIM\x03\xED\0\0", 8);
    be32(resolution, 16);
    for (int i = 0; i < 2; ++i) {
        be32(resolution, 300u << 16);
        resolution.append("\0\1\0\1", 4);
    }
    be32(head, quint32(count * empty.size() + resolution.size()));
    f.write(head);
    const QByteArray block = empty.repeated(8192);
    for (int i = 0; i < count / 8192; ++i)
        f.write(block);
    f.write(empty.repeated(count % 8192));
    f.write(resolution);
}

// ---- real pictures ----

constexpr int kPicturesPerKind = 300;
const char *const kKinds[] = {"jpg", "png", "tif"};
QStringList g_pictures[3];
QString g_exifJpeg, g_fillJpeg;

void le16(QByteArray &b, quint16 v) { b.append(char(v)).append(char(v >> 8)); }
void le32(QByteArray &b, quint32 v) { le16(b, quint16(v)); le16(b, quint16(v >> 16)); }
void be16(QByteArray &b, quint16 v) { b.append(char(v >> 8)).append(char(v)); }

struct TiffEntry {
    quint16 tag, type;
    quint32 count;
    QByteArray data;   // longer than four bytes: stored after the directory
    quint32 value;     // else the value; kAfter: the offset of the bytes after everything
};
constexpr quint32 kAfter = 0xFFFFFFFF;

// A little-endian TIFF: the header, one directory (entries sorted by tag), the data of the
// long entries, then `after`.
QByteArray tiff(QVector<TiffEntry> e, const QByteArray &after)
{
    std::sort(e.begin(), e.end(), [](const TiffEntry &x, const TiffEntry &y) { return x.tag < y.tag; });
    const quint32 dataAt = 8 + 2 + quint32(e.size()) * 12 + 4;
    QByteArray data;
    for (const TiffEntry &x : e)
        if (x.data.size() > 4)
            data += x.data;
    const quint32 afterAt = dataAt + quint32(data.size());
    QByteArray b("II");
    le16(b, 42);
    le32(b, 8);
    le16(b, quint16(e.size()));
    quint32 next = dataAt;
    for (const TiffEntry &x : e) {
        le16(b, x.tag);
        le16(b, x.type);
        le32(b, x.count);
        if (x.data.size() > 4) {
            le32(b, next);
            next += quint32(x.data.size());
        } else {
            le32(b, x.value == kAfter ? afterAt : x.value);
        }
    }
    le32(b, 0);
    return b + data + after;
}

// What a camera writes in its first directory: make, model, orientation, the resolution
// (300 dpi) and the date.
QVector<TiffEntry> cameraEntries()
{
    QByteArray rational;
    le32(rational, 300);
    le32(rational, 1);
    return {{271, 2, 6, QByteArray("Canon\0", 6), 0},
            {272, 2, 14, QByteArray("EOS 5D Mark\0\0\0", 14), 0},
            {274, 3, 1, {}, 1},
            {282, 5, 1, rational, 0},
            {283, 5, 1, rational, 0},
            {296, 3, 1, {}, 2},
            {306, 2, 20, QByteArray("2026:12:13 10:00:00\0", 20), 0}};
}

QImage photo(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 90, 200));
    g.setColorAt(1, QColor(240, 200, 60));
    p.fillRect(img.rect(), g);
    p.setPen(Qt::white);
    p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("条幅 120 x 60"));
    p.end();
    img.setDotsPerMeterX(11811);   // 300 dpi
    img.setDotsPerMeterY(11811);
    return img;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// JPEG as Qt writes it (JFIF) with a camera's Exif block after it; PNG as Qt writes it (pHYs);
// an uncompressed RGB TIFF with the camera's directory and one strip.
void makePictures(const QTemporaryDir &dir)
{
    const int w = 320, h = 240;
    const QImage img = photo(w, h);
    QByteArray jpg, png;
    {
        QBuffer buf(&jpg);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG", 90);
    }
    {
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    }
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff(cameraEntries(), {});
    QByteArray app1("\xFF\xE1", 2);
    be16(app1, quint16(exif.size() + 2));
    app1 += exif;
    const int jfifEnd = 4 + ((uchar(jpg[4]) << 8) | uchar(jpg[5]));
    jpg = jpg.left(jfifEnd) + app1 + jpg.mid(jfifEnd);

    // An uncompressed RGB TIFF in one strip, with the camera's entries.
    QByteArray pixels;
    pixels.reserve(w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = img.pixel(x, y);
            pixels.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
        }
    QByteArray bits;
    for (int i = 0; i < 3; ++i)
        le16(bits, 8);
    QVector<TiffEntry> e = cameraEntries();
    e += {{256, 4, 1, {}, quint32(w)}, {257, 4, 1, {}, quint32(h)}, {258, 3, 3, bits, 0}, {262, 3, 1, {}, 2},
          {273, 4, 1, {}, kAfter}, {277, 3, 1, {}, 3}, {278, 4, 1, {}, quint32(h)},
          {279, 4, 1, {}, quint32(pixels.size())}, {284, 3, 1, {}, 1}};
    const QByteArray tif = tiff(e, pixels);

    const QByteArray *bytes[] = {&jpg, &png, &tif};
    for (int k = 0; k < 3; ++k) {
        const QString sub = dir.filePath(QString::fromLatin1(kKinds[k]));
        QDir().mkpath(sub);
        for (int i = 0; i < kPicturesPerKind; ++i) {
            const QString path = sub + QStringLiteral("/海报%1-2.%2").arg(i).arg(QLatin1String(kKinds[k]));
            writeFile(path, *bytes[k]);
            g_pictures[k] << path;
        }
    }

    // 50 Exif blocks that all point at one directory of 65 535 entries after the image.
    {
        QByteArray directory;
        le16(directory, 0xFFFF);
        directory += QByteArray(0xFFFF * 12, '\0');
        le32(directory, 0);
        const QByteArray b = JpegExifBlocksAtOneDirectory(50, jpg.mid(jpg.indexOf(QByteArray("\xFF\xC0", 2))), directory);
        g_exifJpeg = dir.filePath(QStringLiteral("exif-50.jpg"));
        writeFile(g_exifJpeg, b);
    }
    // FF D8 and 200 MB of fill bytes.
    {
        g_fillJpeg = dir.filePath(QStringLiteral("fill-200MB.jpg"));
        QFile f(g_fillJpeg);
        if (!f.open(QIODevice::WriteOnly))
            std::exit(1);
        f.write("\xFF\xD8", 2);
        const QByteArray block(1 << 20, char(0xFF));
        for (int i = 0; i < 200; ++i)
            f.write(block);
    }
}

// Lists the folder through a fresh dialog and returns the rows listed.
int listFolder(TFrm_SS_FileInfo1 &w)
{
    QEventLoop loop;
    QObject::connect(&w, &TFrm_SS_FileInfo1::recognised, &loop, &QEventLoop::quit);
    w.ChooseFolderHook = []() { return g_dir->path(); };
    w.SpeedButton2->click();
    loop.exec();
    return w.ListView1->topLevelItemCount();
}

void BM_ListFolder100k_Window(benchmark::State &state)
{
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto *w = new TFrm_SS_FileInfo1;
        w->show();
        QApplication::processEvents();
        state.ResumeTiming();
        rows = listFolder(*w);
        // The rows show once the run has ended: the first paint of the full list is part of it.
        w->ListView1->viewport()->repaint();
        state.PauseTiming();
        delete w;
        state.ResumeTiming();
    }
    if (rows != kFolders * kFilesPerFolder)
        state.SkipWithError("not every file was listed");
    state.counters["rows"] = rows;
    state.counters["peak_rss_kib"] = double(peakRssKiB());
}

void BM_ListFolder100k_ScanAndRecognise(benchmark::State &state)
{
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const QString &path : ScanFolderFiles(g_dir->path()))
            rows += RecogniseFileLine(path, QStringLiteral("-")).recognised ? 1 : 0;
    }
    state.counters["rows"] = rows;
}

void BM_SortList100k(benchmark::State &state)
{
    TFrm_SS_FileInfo1 w;
    w.show();
    listFolder(w);
    for (auto _ : state) {
        w.SortBy(2);
        w.ListView1->viewport()->repaint();
    }
    state.counters["rows"] = w.ListView1->topLevelItemCount();
}

void BM_Psd100MBResources(benchmark::State &state)
{
    double width = 0;
    for (auto _ : state)
        width = RecogniseFileLine(g_psd, QStringLiteral("-")).width;
    state.counters["width_cm"] = width;
}

// The headers of 300 real pictures of one kind (0 jpg, 1 png, 2 tif) through the recognition
// of 文件开单, each giving its size in centimetres.
void BM_PictureHeaders_Layer(benchmark::State &state)
{
    const QStringList &files = g_pictures[state.range(0)];
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const QString &path : files) {
            const FileLineInfo f = RecogniseFileLine(path, QStringLiteral("-"));
            rows += f.recognised && f.width > 0 ? 1 : 0;
        }
    }
    if (rows != files.size())
        state.SkipWithError("a picture was not recognised");
    state.counters["rows"] = rows;
}

// The plain way to look at the same files: open each and read its first 4 KB.
void BM_PictureHeaders_Bare(benchmark::State &state)
{
    const QStringList &files = g_pictures[state.range(0)];
    int rows = 0;
    for (auto _ : state) {
        rows = 0;
        for (const QString &path : files) {
            QFile f(path);
            rows += f.open(QIODevice::ReadOnly) && f.read(4096).size() > 0 ? 1 : 0;
        }
    }
    state.counters["rows"] = rows;
}

// A hostile JPEG's header read (0: 50 Exif blocks at one directory of 65 535 entries; 1: 200
// MB of fill bytes), with the bytes it took from the file.
void BM_HostileJpeg_Layer(benchmark::State &state)
{
    const QString path = state.range(0) == 0 ? g_exifJpeg : g_fillJpeg;
    HeaderReadCost cost;
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadPictureHeader(path, &cost));
    state.counters["rows"] = 1;
    state.counters["bytes_read"] = double(cost.bytes);
    state.counters["file_bytes"] = double(QFileInfo(path).size());
}

// The plain read of the most a header read may take from the same file.
void BM_HostileJpeg_Bare(benchmark::State &state)
{
    const QString path = state.range(0) == 0 ? g_exifJpeg : g_fillJpeg;
    qint64 got = 0;
    for (auto _ : state) {
        QFile f(path);
        got = f.open(QIODevice::ReadOnly) ? f.read(kMaxPictureHeaderBytes).size() : 0;
    }
    state.counters["rows"] = 1;
    state.counters["bytes_read"] = double(got);
}

} // namespace

BENCHMARK(BM_ListFolder100k_Window)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListFolder100k_ScanAndRecognise)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortList100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Psd100MBResources)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PictureHeaders_Layer)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PictureHeaders_Bare)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileJpeg_Layer)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostileJpeg_Bare)->DenseRange(0, 1)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    iMAreaPoint = 2;
    iMainClientWidth = 1280;
    iMainClientHeight = 800;
    QTemporaryDir dir, psdDir, pictureDir;
    if (!dir.isValid() || !psdDir.isValid() || !pictureDir.isValid())
        return 1;
    g_dir = &dir;
    makeFiles();
    makePsd(psdDir);
    makePictures(pictureDir);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dir = nullptr;
    return 0;
}
