// 文件开单 on a large folder: 100 000 files in 100 sub-folders (made once in a temporary folder)
// listed through the dialog, offscreen, from the click on 选择文件夹 until the run has ended and
// every row is in the list; next to it the scan and the recognition alone, without the window;
// a sort of the 100 000 rows by a header click; and one PSD whose image resources fill 100 MB
// before its resolution.
#include "core/FileLineRecognition.h"
#include "core/Globals.h"
#include "sales/SS_FileInfo1.h"

#include "BenchShop.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QtEndian>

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

} // namespace

BENCHMARK(BM_ListFolder100k_Window)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListFolder100k_ScanAndRecognise)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SortList100k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Psd100MBResources)->Unit(benchmark::kMicrosecond);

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
    QTemporaryDir dir, psdDir;
    if (!dir.isValid() || !psdDir.isValid())
        return 1;
    g_dir = &dir;
    makeFiles();
    makePsd(psdDir);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_dir = nullptr;
    return 0;
}
