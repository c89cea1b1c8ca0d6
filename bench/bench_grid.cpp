// The data grid on a large table: showing 100 000 rows (and the memory it takes: the grid
// must not copy the table), scrolling page by page, sorting, grouping, and exporting to each
// format. Memory figures are resident-set deltas in KiB (rss_* from /proc/self/statm, peak_*
// from getrusage ru_maxrss).

#include "platform/db/MemTable.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridExport.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace vgrid;

namespace {

constexpr int kRows = 100000;

long rssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void fillTable(vdb::MemTable &t, int rows)
{
    t.setFields({{"saleid", vdb::FieldType::Integer}, {"billcode", vdb::FieldType::Text},
                 {"billdate", vdb::FieldType::Date}, {"by_companyname", vdb::FieldType::Text},
                 {"goodsname", vdb::FieldType::Text}, {"qty", vdb::FieldType::Number},
                 {"price", vdb::FieldType::Number}, {"factamt", vdb::FieldType::Number},
                 {"billstate", vdb::FieldType::Integer}, {"memo", vdb::FieldType::Text}});
    const QStringList companies = {"上海印务有限公司", "北京星光广告", "广州喷绘中心", "杭州展览工程",
                                   "南京包装设计", "深圳标识制作", "成都图文快印"};
    const QStringList goods = {"户外写真", "PVC喷绘布", "亚克力标牌", "易拉宝", "名片印刷", "灯箱片", "KT板"};
    t.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        const double qty = 1 + (i * 13) % 40;
        const double price = 12.5 + (i % 17) * 3.25;
        t.appendRaw({qlonglong(i + 1), QStringLiteral("XS2021%1").arg(i + 1, 6, 10, QLatin1Char('0')),
                     QDate(2021, 1, 1).addDays(i % 365), companies[i % companies.size()] + QString::number(i % 300),
                     goods[(i * 7) % goods.size()], qty, price, qty * price, qlonglong(i % 3),
                     i % 5 == 0 ? QVariant(QStringLiteral("加急，送货上门 %1").arg(i)) : QVariant()});
    }
}

QVector<GridColumn> columns()
{
    QVector<GridColumn> cols;
    GridColumn c = GridColumn::text("billcode", "单据编号", 110, true);
    c.footer = {SummaryKind::Count, SummaryPosition::Footer, "合计"};
    c.groupSummary = {SummaryKind::Count, SummaryPosition::Footer, "小计"};
    cols << c;
    c = GridColumn::text("billdate", "开单日期", 90);
    c.editor = EditorKind::Date;
    cols << c;
    cols << GridColumn::text("by_companyname", "客户名称", 150);
    cols << GridColumn::text("goodsname", "产品名称", 110);
    cols << GridColumn::number("qty", "数量", 70, "0.##");
    cols << GridColumn::number("price", "单价", 80, "0.00");
    c = GridColumn::number("factamt", "金额", 110, "#,##0.00");
    c.footer = {SummaryKind::Sum, SummaryPosition::Footer, "#,##0.00"};
    c.groupSummary = {SummaryKind::Sum, SummaryPosition::Footer, "#,##0.00"};
    cols << c;
    c = GridColumn::text("billstate", "状态", 70);
    c.editor = EditorKind::ImageCombo;
    c.imageItems = {{0, "待审核", -1}, {1, "已审核", -1}, {2, "已作废", -1}};
    cols << c;
    cols << GridColumn::text("memo", "备注", 160);
    return cols;
}

vdb::MemTable &sharedTable()
{
    static vdb::MemTable t;
    if (t.rowCount() == 0)
        fillTable(t, kRows);
    return t;
}

// Building the table, then showing it: the grid's share of memory stays small. A grid is
// shown once on a small table first, so that fonts, styles and collation data are loaded
// before the measurement.
void BM_GridSetTable(benchmark::State &state)
{
    long tableKb = 0, gridKb = 0;
    {
        vdb::MemTable small;
        fillTable(small, 100);
        DataGrid warm;
        warm.resize(1200, 700);
        warm.setColumns(columns());
        warm.setTable(&small);
        warm.show();
        warm.sortByColumn(2, Qt::AscendingOrder);
        QApplication::processEvents();
        warm.setTable(nullptr);
    }
    for (auto _ : state) {
        state.PauseTiming();
        const long before = rssKb();
        auto *table = new vdb::MemTable;
        fillTable(*table, kRows);
        const long afterTable = rssKb();
        state.ResumeTiming();
        {
            DataGrid grid;
            grid.resize(1200, 700);
            grid.setColumns(columns());
            grid.setTable(table);
            grid.show();
            QApplication::processEvents();
            benchmark::DoNotOptimize(grid.footerText(6));
            state.PauseTiming();
            // the first pass takes fresh pages; later ones reuse freed memory
            gridKb = std::max(gridKb, rssKb() - afterTable);
            tableKb = std::max(tableKb, afterTable - before);
            grid.setTable(nullptr);
            state.ResumeTiming();
        }
        state.PauseTiming();
        delete table;
        state.ResumeTiming();
    }
    state.counters["rows"] = kRows;
    state.counters["rss_table_kb"] = double(tableKb);
    state.counters["rss_grid_kb"] = double(gridKb);
}
BENCHMARK(BM_GridSetTable)->Unit(benchmark::kMillisecond)->Iterations(3);

// One page down and a full repaint of the viewport, over the whole table.
void BM_GridScrollPage(benchmark::State &state)
{
    vdb::MemTable &t = sharedTable();
    DataGrid grid;
    grid.resize(1200, 700);
    grid.setColumns(columns());
    grid.setTable(&t);
    grid.setCheckBoxes(true);
    grid.show();
    QApplication::processEvents();
    QScrollBar *bar = grid.view()->verticalScrollBar();
    QWidget *vp = grid.view()->viewport();
    QImage img(vp->size(), QImage::Format_ARGB32_Premultiplied);
    int value = 0;
    for (auto _ : state) {
        value += bar->pageStep();
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        QPainter p(&img);
        vp->render(&p);
    }
    state.counters["rows"] = kRows;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GridScrollPage)->Unit(benchmark::kMicrosecond);

void BM_GridSort(benchmark::State &state)
{
    vdb::MemTable &t = sharedTable();
    DataGrid grid;
    grid.setColumns(columns());
    grid.setTable(&t);
    const int col = int(state.range(0));
    Qt::SortOrder o = Qt::AscendingOrder;
    for (auto _ : state) {
        grid.sortByColumn(col, o);
        o = o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    state.SetLabel(col == 2 ? "text (pinyin)" : "number");
}
BENCHMARK(BM_GridSort)->Arg(2)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_GridGroup(benchmark::State &state)
{
    vdb::MemTable &t = sharedTable();
    DataGrid grid;
    grid.setColumns(columns());
    grid.setTable(&t);
    for (auto _ : state) {
        grid.setGroupColumns({"billdate", "goodsname"});
        benchmark::DoNotOptimize(grid.lineText(2, 6));
        grid.setGroupColumns({});
    }
}
BENCHMARK(BM_GridGroup)->Unit(benchmark::kMillisecond);

void BM_GridExport(benchmark::State &state)
{
    vdb::MemTable &t = sharedTable();
    DataGrid grid;
    grid.setColumns(columns());
    grid.setTable(&t);
    const auto format = ExportFormat(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.") + exportExtension(format));
    long peakDelta = 0;
    for (auto _ : state) {
        const long before = rssKb();
        const long peakBefore = peakKb();
        QString err;
        if (!exportGrid(grid, format, path, &err))
            state.SkipWithError(err.toUtf8().constData());
        peakDelta = std::max(peakDelta, std::max(peakKb() - peakBefore, rssKb() - before));
    }
    state.counters["rows"] = kRows;
    state.counters["file_kb"] = double(QFileInfo(path).size() / 1024);
    state.counters["peak_delta_kb"] = double(peakDelta);
    state.SetLabel(exportExtension(format).toStdString());
}
BENCHMARK(BM_GridExport)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
