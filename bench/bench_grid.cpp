// The data grid on a large table: showing 100 000 rows (and the memory it takes: the grid
// must not copy the table), scrolling page by page, sorting, grouping, and exporting to each
// format. Memory figures are resident-set deltas in KiB (rss_* from /proc/self/statm, peak_*
// from getrusage ru_maxrss).
//
// A window's list exported: the sale query 业务查询 showing one page of 100 000 bills of the
// generated shop (its own columns and layout, every row ticked), written to each format the
// way 导出数据 writes it (taken on the window's thread, written on a worker under the progress
// dialog), beside a plain loop writing the same cells of the same rows to the same format.
// ui_stall_ms is the longest time the window's thread was away meanwhile.

#include "platform/db/MemTable.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridExport.h"
#include "platform/grid/GridFormat.h"
#include "platform/excel/Workbook.h"

#include "BenchShop.h"
#include "core/Globals.h"
#include "core/widgets/ExportGrid.h"
#include "core/widgets/Worker.h"
#include "sales/SS_SaleQuery1.h"

#include <xlsxwriter.h>

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>

using namespace vgrid;

namespace {

// One count serves the generated table, the sale window's page size and the reported rows, so the
// window's single page covers every bill.
constexpr int kRows = 100000;

// Resident memory in KiB, read now, so subtracting two readings shows what a step kept. The second
// field of statm is resident pages; with 4096-byte pages each counts 4 KiB, so 25 000 pages give
// 100 000 KiB. Returns 0 if the file cannot be opened or has fewer than two fields.
long rssKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : 0;
}

// ru_maxrss only ever rises, so a difference of two readings shows how far a step pushed the peak
// beyond any earlier one. A step that stays under an earlier peak reads 0.
long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Fills the ten fields with values worked out from the row index, so every run builds the same
// table. For i = 3: qty 1 + 39 % 40 = 40, price 12.5 + 3 × 3.25 = 22.25, factamt 890, billcode
// XS2021000004.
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
        // Dates step a day per row through the 365 days from 1 January 2021 and stay in 2021.
        // billstate cycles 0, 1, 2 to match the status column's image items. Only every fifth row
        // gets a memo; the rest hold a null QVariant.
        t.appendRaw({qlonglong(i + 1), QStringLiteral("XS2021%1").arg(i + 1, 6, 10, QLatin1Char('0')),
                     QDate(2021, 1, 1).addDays(i % 365), companies[i % companies.size()] + QString::number(i % 300),
                     goods[(i * 7) % goods.size()], qty, price, qty * price, qlonglong(i % 3),
                     i % 5 == 0 ? QVariant(QStringLiteral("加急，送货上门 %1").arg(i)) : QVariant()});
    }
}

// Nine columns. Grid column 2 is the customer name, 6 the amount and 7 the state; saleid stays in
// the table but gets no column. Count and sum footers and group summaries go on the bill code and
// amount.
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

// The 100 000-row table is built on the first call and kept in a function static, so every
// benchmark after that reads the same rows without rebuilding them.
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
    // The largest growth seen over the passes is kept, for the table and for the grid separately.
    long tableKb = 0, gridKb = 0;
    {
        vdb::MemTable small;
        fillTable(small, 100);
        DataGrid warm;
        warm.resize(1200, 700);
        warm.setColumns(columns());
        warm.setTable(&small);
        warm.show();
        // The warm-up grid is shown and sorted by customer name on 100 rows, so that one-time
        // loading is not counted in the timed pass.
        warm.sortByColumn(2, Qt::AscendingOrder);
        QApplication::processEvents();
        // The warm-up grid lets go of the small table before that table goes out of scope at the
        // end of the block.
        warm.setTable(nullptr);
    }
    for (auto _ : state) {
        // Building the table and taking memory readings stay outside the timing. Only making,
        // filling and showing the grid is timed.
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
            // Reads the amount column's footer, a sum over all rows, so that the summary work is
            // part of the timed pass.
            benchmark::DoNotOptimize(grid.footerText(6));
            state.PauseTiming();
            // the first pass takes fresh pages; later ones reuse freed memory
            gridKb = std::max(gridKb, rssKb() - afterTable);
            tableKb = std::max(tableKb, afterTable - before);
            // The grid lets go of the table while timing is paused. This happens before the grid
            // is destroyed and before the table is freed.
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
    // The viewport is rendered into an offscreen image, so that each iteration paints at once
    // instead of waiting for a paint event.
    QImage img(vp->size(), QImage::Format_ARGB32_Premultiplied);
    int value = 0;
    for (auto _ : state) {
        value += bar->pageStep();
        // Past the last page the position wraps to the top, so any number of iterations keeps
        // scrolling over the whole table.
        if (value > bar->maximum())
            value = 0;
        bar->setValue(value);
        QPainter p(&img);
        vp->render(&p);
    }
    state.counters["rows"] = kRows;
    // Items are pages, so the rate reads as pages shown per second.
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
        // Alternating the direction makes each pass reverse the previous result instead of asking
        // for the order it already has.
        o = o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    }
    // Argument 2 sorts the customer-name texts and argument 6 sorts the amounts, as the two
    // BENCHMARK arguments below set.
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
        // Ungrouping inside the loop makes each pass build the date-then-product grouping from
        // flat rows again.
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
        // The larger of the two rises is kept: the rise of the peak catches memory that was freed
        // before the export returned, and the RSS rise catches growth below an earlier peak.
        peakDelta = std::max(peakDelta, std::max(peakKb() - peakBefore, rssKb() - before));
    }
    state.counters["rows"] = kRows;
    state.counters["file_kb"] = double(QFileInfo(path).size() / 1024);
    state.counters["peak_delta_kb"] = double(peakDelta);
    state.SetLabel(exportExtension(format).toStdString());
}
BENCHMARK(BM_GridExport)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---- a window's list ----

std::unique_ptr<TFrm_SS_SaleQuery1> g_sale;

TFrm_SS_SaleQuery1 *saleWindow()
{
    if (!g_sale) {
        benchShop();
        // The page size is set before the window is made, so the window's one page can hold all
        // 100 000 bills.
        iPageSize = kRows;
        g_sale = std::make_unique<TFrm_SS_SaleQuery1>();
        QEventLoop loop;
        // One loop serves both waits. Each exec below returns on the next listLoaded, first for
        // the opening load and then for the reload after the filter is reset. The worker waits
        // that follow let background work finish before anything is measured.
        QObject::connect(g_sale.get(), &TListWindow::listLoaded, &loop, &QEventLoop::quit);
        g_sale->resize(1200, 760);
        g_sale->show();
        loop.exec();
        WaitForWorkers(g_sale.get());
        // Every bill (the window opens on today's): the date tree's 全部, then 全部 of the states.
        g_sale->DateTree->setCurrentItem(g_sale->DateTree->topLevelItem(0));
        g_sale->RadioButton1->setChecked(true);
        g_sale->Edit1->clear();
        g_sale->ResetFilter();
        loop.exec();
        WaitForWorkers(g_sale.get());
        // Every row is ticked, so that the export writes the whole list and not an empty
        // selection.
        g_sale->cxGrid1->setAllChecked(true);
    }
    return g_sale.get();
}

// The longest gap between the ticks of a 5 ms timer on the window's thread while work runs.
struct StallMeter {
    QTimer timer;
    QElapsedTimer clock;
    // last starts at 0 while the clock starts at construction, so the first gap is measured from
    // the moment the meter was made.
    qint64 last = 0, worst = 0;
    StallMeter()
    {
        timer.setInterval(5);
        // Each tick records the gap since the previous one. With ticks at 5 and 10 ms and then
        // none until 260 ms, worst becomes 250.
        QObject::connect(&timer, &QTimer::timeout, [this]() {
            const qint64 now = clock.elapsed();
            worst = std::max(worst, now - last);
            last = now;
        });
        clock.start();
        timer.start();
    }
    qint64 stop()
    {
        // The time since the last tick is also counted. If the thread is held until the export
        // returns, no tick fires, and that whole stretch would otherwise go unmeasured.
        worst = std::max(worst, clock.elapsed() - last);
        timer.stop();
        return worst;
    }
};

void BM_SaleListExport_Window(benchmark::State &state)
{
    TFrm_SS_SaleQuery1 *w = saleWindow();
    const auto format = ExportFormat(state.range(0));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sale.") + exportExtension(format));
    qint64 stall = 0;
    long peakDelta = 0;
    for (auto _ : state) {
        const long peakBefore = peakKb();
        StallMeter meter;
        QString err;
        if (!ExportGridToFile(w, w->cxGrid1, format, path, &err))
            state.SkipWithError(err.toUtf8().constData());
        // Each pass gets a fresh meter, and the worst stall over all passes is reported.
        stall = std::max(stall, meter.stop());
        peakDelta = std::max(peakDelta, peakKb() - peakBefore);
    }
    state.counters["rows"] = w->FDM_Master1.rowCount();
    state.counters["ui_stall_ms"] = double(stall);
    state.counters["file_kb"] = double(QFileInfo(path).size() / 1024);
    state.counters["peak_delta_kb"] = double(peakDelta);
    state.SetLabel(exportExtension(format).toStdString());
}
// Real time is needed because the writing runs on a worker thread, whose work the main thread's
// CPU time would not include.
BENCHMARK(BM_SaleListExport_Window)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The plain way: the window's shown columns over its rows, each cell written as the program
// writes it: the text the grid shows (the texts of the text formats; the captions of image
// combos, and yes/no boxes, in the workbooks), numbers and dates as values in the workbooks,
// by a loop of the format's own.
struct PlainSheet : vexcel::SheetSource {
    const vdb::MemTable *t = nullptr;
    QStringList captions;
    QVector<int> fields;
    QVector<GridColumn> cols;
    QVector<vdb::FieldType> types;
    int columnCount() const override { return fields.size(); }
    int rowCount() const override { return t->rowCount(); }
    QString header(int c) const override { return captions[c]; }
    // fields holds -1 for a shown column whose field is missing from the table; such cells read as
    // null.
    QVariant raw(int r, int c) const { return fields[c] < 0 ? QVariant() : t->value(r, fields[c]); }
    QVariant cell(int r, int c) const override
    {
        const QVariant v = raw(r, c);
        if (v.isNull())
            return QVariant();
        // In the workbooks, an image combo's cell is written as its caption text and a yes/no box
        // as a Bool. Every other value keeps its stored type, so numbers and dates stay values.
        if (cols[c].editor == EditorKind::ImageCombo)
            return cellText(cols[c], v, types[c]);
        if (cols[c].editor == EditorKind::CheckBox)
            return vdb::coerce(v, vdb::FieldType::Bool);
        return v;
    }
    QString text(int r, int c) const
    {
        const QVariant v = raw(r, c);
        // For the text formats, a yes/no box becomes True or False, or empty when null. Every
        // other cell goes through the grid's own cellText.
        if (cols[c].editor == EditorKind::CheckBox)
            return v.isNull() ? QString() : vdb::coerce(v, vdb::FieldType::Bool).toBool() ? QStringLiteral("True") : QStringLiteral("False");
        return cellText(cols[c], v, types[c]);
    }
};

PlainSheet plainSheet(TFrm_SS_SaleQuery1 *w)
{
    PlainSheet s;
    s.t = &w->FDM_Master1;
    QVector<GridColumn> cols;
    // Only visible columns are kept, in the grid's display order.
    for (const GridColumn &c : w->cxGrid1->columns())
        if (c.visible)
            cols << c;
    // The sort is stable, so columns with equal order keep the sequence the grid lists them in.
    std::stable_sort(cols.begin(), cols.end(), [](const GridColumn &a, const GridColumn &b) { return a.order < b.order; });
    for (const GridColumn &c : cols) {
        s.captions << c.caption;
        s.fields << s.t->fieldIndex(c.field);
        // A missing field is given the Text type, so that cellText still has a type to format
        // with.
        s.types << (s.fields.last() >= 0 ? s.t->field(s.fields.last()).type : vdb::FieldType::Text);
    }
    s.cols = cols;
    return s;
}

bool plainText(const PlainSheet &s, const QString &path, int kind)
{
    QSaveFile f(path);
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failed pass
    // leaves no partial file at the path.
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QTextStream out(&f);
    out.setEncoding(QStringConverter::Utf8);
    const int cols = s.columnCount();
    if (kind == 0) {
        // Kind 0 is comma-separated text with a UTF-8 byte order mark and CRLF line ends. Kind 1
        // is an HTML table. Any other kind is the XML workbook.
        out.setGenerateByteOrderMark(true);
        out << s.captions.join(QLatin1Char(',')) << "\r\n";
    } else if (kind == 1) {
        out << "<html><body><table><tr>";
        for (const QString &c : s.captions)
            out << "<th>" << c.toHtmlEscaped() << "</th>";
        out << "</tr>\n";
    } else {
        out << "<?xml version=\"1.0\"?><Workbook><Worksheet><Table>\n<Row>";
        for (const QString &c : s.captions)
            out << "<Cell><Data ss:Type=\"String\">" << c.toHtmlEscaped() << "</Data></Cell>";
        out << "</Row>\n";
    }
    for (int r = 0; r < s.rowCount(); ++r) {
        if (kind == 1)
            out << "<tr>";
        else if (kind == 2)
            out << "<Row>";
        for (int c = 0; c < cols; ++c) {
            const QString v = s.text(r, c);
            if (kind == 0)
                out << (c ? "," : "") << v;
            else if (kind == 1)
                out << "<td>" << v.toHtmlEscaped() << "</td>";
            else
                out << "<Cell><Data ss:Type=\"String\">" << v.toHtmlEscaped() << "</Data></Cell>";
        }
        out << (kind == 0 ? "\r\n" : kind == 1 ? "</tr>\n" : "</Row>\n");
    }
    if (kind == 1)
        out << "</table></body></html>\n";
    else if (kind == 2)
        out << "</Table></Worksheet></Workbook>\n";
    // The stream's buffer is flushed into the save file before commit, otherwise text still held
    // by the stream would be lost.
    out.flush();
    return f.commit();
}

bool plainXlsx(const PlainSheet &s, const QString &path)
{
    lxw_workbook_options opt = {};
    // libxlsxwriter's constant-memory mode writes each row out as the next begins. Rows must
    // therefore go in increasing order, as the loops here write them: the header in row 0 and data
    // row r in sheet row r + 1.
    opt.constant_memory = LXW_TRUE;
    const QByteArray name = QFile::encodeName(path);
    lxw_workbook *wb = workbook_new_opt(name.constData(), &opt);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Sheet1");
    lxw_format *date = workbook_add_format(wb);
    format_set_num_format(date, "yyyy-mm-dd");
    for (int c = 0; c < s.columnCount(); ++c)
        worksheet_write_string(ws, 0, lxw_col_t(c), s.captions[c].toUtf8().constData(), nullptr);
    for (int r = 0; r < s.rowCount(); ++r)
        for (int c = 0; c < s.columnCount(); ++c) {
            const QVariant v = s.cell(r, c);
            switch (v.typeId()) {
            case QMetaType::LongLong:
            case QMetaType::Double:
                worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), v.toDouble(), nullptr);
                break;
            case QMetaType::Bool:
                worksheet_write_boolean(ws, lxw_row_t(r + 1), lxw_col_t(c), v.toBool(), nullptr);
                break;
            case QMetaType::QDate:
            case QMetaType::QDateTime:
                // Dates and date-times become Excel serial numbers shown through the yyyy-mm-dd
                // format. Integers and doubles are written as plain numbers.
                worksheet_write_number(ws, lxw_row_t(r + 1), lxw_col_t(c), vexcel::excelSerial(v.toDateTime()), date);
                break;
            default:
                // Null cells are skipped and left empty in the sheet.
                if (!v.isNull())
                    worksheet_write_string(ws, lxw_row_t(r + 1), lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
            }
        }
    return workbook_close(wb) == LXW_NO_ERROR;
}

void BM_SaleListExport_Bare(benchmark::State &state)
{
    TFrm_SS_SaleQuery1 *w = saleWindow();
    const auto format = ExportFormat(state.range(0));
    const PlainSheet sheet = plainSheet(w);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("plain.") + exportExtension(format));
    long peakDelta = 0;
    for (auto _ : state) {
        const long peakBefore = peakKb();
        bool ok = false;
        // Each format goes to its own writer. The xls path hands the same PlainSheet to
        // vexcel::writeXls as a SheetSource.
        switch (format) {
        case ExportFormat::Xlsx: ok = plainXlsx(sheet, path); break;
        case ExportFormat::Xls: ok = vexcel::writeXls(sheet, path); break;
        case ExportFormat::Text: ok = plainText(sheet, path, 0); break;
        case ExportFormat::Html: ok = plainText(sheet, path, 1); break;
        case ExportFormat::Xml: ok = plainText(sheet, path, 2); break;
        }
        if (!ok)
            state.SkipWithError("plain export failed");
        peakDelta = std::max(peakDelta, peakKb() - peakBefore);
    }
    state.counters["rows"] = sheet.rowCount();
    state.counters["file_kb"] = double(QFileInfo(path).size() / 1024);
    state.counters["peak_delta_kb"] = double(peakDelta);
    state.SetLabel(exportExtension(format).toStdString());
}
BENCHMARK(BM_SaleListExport_Bare)->DenseRange(1, 5)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform is used only when none is set, so a caller can still choose one. It
    // has to be set before QApplication is created.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The window lives in a namespace-scope pointer that would otherwise be destroyed after main
    // returns. It is freed here while QApplication still exists, and before waiting for all
    // workers.
    g_sale.reset();
    WaitForAllWorkers();
    benchmark::Shutdown();
    return 0;
}
