// The sale query 业务查询 on the large shop: a page of the window with its count (first, middle
// and last page unfiltered and by a search text; the first page of each date preset), a page
// turn, and the lines of the focused bill, each timed through the real window (worker, query
// runner, hand-over to the grid), next to the best bare statement for the same rows through the
// SQLCipher C API.
#include "BenchShop.h"
#include "BenchRows.h"
#include "BenchWindows.h"

#include "core/DateFilters.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/Worker.h"
#include "platform/db/Database.h"
#include "sales/SS_SaleQuery1.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <memory>

namespace {

const char *const kPresets[] = {"全部", "今日", "昨日", "本周", "上周", "本月", "上月", "今年", "去年"};
const QString kSearch = QStringLiteral("YW-202406");

std::unique_ptr<TFrm_SS_SaleQuery1> g_window;

TFrm_SS_SaleQuery1 *window()
{
    std::unique_ptr<TFrm_SS_SaleQuery1> &w = g_window;
    if (!w) {
        benchShop();
        iPageSize = 30;
        w = std::make_unique<TFrm_SS_SaleQuery1>();
        showListWindow(w.get());
    }
    return w.get();
}

// A click that loads the list, timed until its page is shown; then, untimed, the window is
// left to settle (the focused bill's lines read) before the next click, as between a clerk's
// clicks. Without it the next page's read would overlap the lines' read and take the other
// pooled connection, whose page cache holds other pages.
void timedLoad(benchmark::State &state, TFrm_SS_SaleQuery1 *w, const std::function<void()> &command)
{
    runAndWait(w, &TListWindow::listLoaded, command);
    state.PauseTiming();
    WaitForWorkers(w);
    state.ResumeTiming();
}

void selectPreset(TFrm_SS_SaleQuery1 *w, const QString &preset)
{
    QTreeWidgetItem *root = w->DateTree->topLevelItem(0);
    if (preset == QStringLiteral("全部")) {
        w->DateTree->setCurrentItem(root);
        return;
    }
    for (int i = 0; i < root->childCount(); ++i)
        if (root->child(i)->text(0) == preset)
            w->DateTree->setCurrentItem(root->child(i));
}

// Filter 0 unfiltered, 1 the search text; page 0 first, 1 middle, 2 last.
void setFilter(TFrm_SS_SaleQuery1 *w, int filter)
{
    selectPreset(w, QStringLiteral("全部"));
    w->RadioButton1->setChecked(true);
    if (filter == 1) {
        w->ComboBox1->setCurrentIndex(0);
        w->Edit1->setText(kSearch);
        runAndWait(w, &TListWindow::listLoaded, [w]() { w->SaleSearch(); });
    } else {
        w->Edit1->clear();
        runAndWait(w, &TListWindow::listLoaded, [w]() { w->ResetFilter(); });
    }
}

int pageOf(int which, int pageCount)
{
    return which == 0 ? 1 : which == 1 ? std::max(1, pageCount / 2) : std::max(1, pageCount);
}

void BM_Window_Page(benchmark::State &state)
{
    TFrm_SS_SaleQuery1 *w = window();
    setFilter(w, int(state.range(0)));
    const int page = pageOf(int(state.range(1)), w->PageCount);
    // The window has no command to jump to a page: a clerk is on the middle page after turning
    // to it. Put the window there once, then time 刷新 there: the count again and the page.
    runAndWait(w, &TListWindow::listLoaded, [w, page]() {
        w->PageNo = page;
        w->QueryMode = 1;
        w->PageAction = 2;
        w->Refresh();
    });
    for (auto _ : state)
        timedLoad(state, w, [w]() { w->Refresh(); });
    state.counters["page"] = page;
    benchRows(state, w->FDM_Master1.rowCount(), w->RecCount);
}

// <variable>=<file.png>: a picture of the window as it stands, to look at or to compare.
void saveShot(TFrm_SS_SaleQuery1 *w, const char *variable)
{
    const QString shot = qEnvironmentVariable(variable);
    if (shot.isEmpty())
        return;
    QEventLoop settle;
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    w->grab().save(shot);
}

// A new search from the search box: the index probes, the count and the first page. Two texts
// take turns, so that every search is new to the window.
void BM_Window_NewSearch(benchmark::State &state)
{
    TFrm_SS_SaleQuery1 *w = window();
    selectPreset(w, QStringLiteral("全部"));
    w->RadioButton1->setChecked(true);
    w->ComboBox1->setCurrentIndex(0);
    const QStringList texts = {kSearch, QStringLiteral("YW-202407")};
    int turn = 0;
    for (auto _ : state) {
        w->Edit1->setText(texts.at(turn++ % 2));
        timedLoad(state, w, [w]() { w->SaleSearch(); });
    }
    saveShot(w, "VEL_BENCH_SHOT");
    benchRows(state, w->FDM_Master1.rowCount(), w->RecCount);
}

void BM_Window_DatePreset(benchmark::State &state)
{
    TFrm_SS_SaleQuery1 *w = window();
    const QString preset = QString::fromUtf8(kPresets[state.range(0)]);
    w->Edit1->clear();
    w->BaseFilter = QStringLiteral("1=1");
    selectPreset(w, preset);
    for (auto _ : state)
        timedLoad(state, w, [w]() { w->NewFilter(); });
    state.SetLabel(preset.toStdString());
    benchRows(state, w->FDM_Master1.rowCount(), w->RecCount);
}

void BM_Window_PageTurn(benchmark::State &state)
{
    TFrm_SS_SaleQuery1 *w = window();
    setFilter(w, 0);
    // The turns a clerk makes: 下一页 from the page shown, as long as there is a next one.
    runAndWait(w, &TListWindow::listLoaded, [w]() { w->FirstPage(); });
    WaitForWorkers(w);
    for (auto _ : state) {
        if (w->PageNo >= w->PageCount) {
            state.PauseTiming();
            runAndWait(w, &TListWindow::listLoaded, [w]() { w->FirstPage(); });
            WaitForWorkers(w);
            state.ResumeTiming();
        }
        timedLoad(state, w, [w]() { w->NextPage(); });
    }
    // VEL_BENCH_TURN_SHOT=<file.png>: the window after two turns from the first page.
    if (qEnvironmentVariableIsSet("VEL_BENCH_TURN_SHOT")) {
        runAndWait(w, &TListWindow::listLoaded, [w]() { w->FirstPage(); });
        for (int i = 0; i < 2; ++i)
            runAndWait(w, &TListWindow::listLoaded, [w]() { w->NextPage(); });
        saveShot(w, "VEL_BENCH_TURN_SHOT");
    }
    benchRows(state, w->FDM_Master1.rowCount());
}

void BM_Window_Lines(benchmark::State &state)
{
    TFrm_SS_SaleQuery1 *w = window();
    const int id = benchShop().bills / 2;
    for (auto _ : state) {
        runAndWait(w, &TFrm_SS_SaleQuery1::linesLoaded, [w, id]() {
            w->FocusedBillId = id;
            w->LoadQueryLines();
        });
    }
    benchRows(state, w->FDM_Detail1.rowCount());
}

// ---- the bare statements ----

struct Raw {
    sqlite3 *db = nullptr;
    Raw() { db = vdb::openRaw(benchShop().dir + QStringLiteral("/TP_datacfg6.3.mdb"), benchShop().key); }
    ~Raw() { vdb::closeRaw(db); }
    // Runs the statement with text parameters; returns the rows, reading every column. first and
    // last get the first column of the first and of the last row.
    int run(const QByteArray &sql, const QList<QByteArray> &params = {}, qlonglong *first = nullptr,
            qlonglong *last = nullptr)
    {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        for (int i = 0; i < params.size(); ++i)
            sqlite3_bind_text(st, i + 1, params[i].constData(), int(params[i].size()), SQLITE_TRANSIENT);
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            if (rows == 0 && first)
                *first = sqlite3_column_int64(st, 0);
            if (last)
                *last = sqlite3_column_int64(st, 0);
            for (int c = 0, n = sqlite3_column_count(st); c < n; ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
            ++rows;
        }
        sqlite3_finalize(st);
        return rows;
    }
};

const QByteArray kFields = "a.*,b.name as by_companyname,b.disc as by_disc,b.useprice as by_useprice";
const QByteArray kJoin = " from ss_sale a left join aa_company b on a.companyid=b.companyid";

// The best statement for the search a developer would write by hand with the shop's search
// indexes: the rows holding the two rarest three-character pieces of the text ("406", "240"
// are each in about one bill of a hundred), then the text itself in the searched columns.
QByteArray searchWhere()
{
    const QByteArray like = "like '%" + kSearch.toUtf8() + "%' escape '\\'";
    return "((a.saleid in (select docid from ss_sale_fts where ss_sale_fts match '\"406\" \"240\"') and (a.billcode "
           + like + " or a.billdate " + like + " or a.linkman " + like + " or a.phone " + like + " or a.m_remark " + like
           + ")) or a.companyid in (select companyid from aa_company where rowid in (select docid from aa_company_fts"
             " where aa_company_fts match '\"406\" \"240\"') and (name "
           + like + " or namecode " + like + ")))";
}

void BM_Bare_Page(benchmark::State &state)
{
    Raw raw;
    const bool search = state.range(0) == 1;
    const QByteArray where = search ? searchWhere() : QByteArray("1=1");
    // The count reads only the tables the condition needs; every bill is counted in the
    // schema's counter row.
    const QByteArray countSql = search ? "select count(*)" + kJoin + " where " + where
                                       : QByteArray("select rowcnt from xt_rowcount where tablename='ss_sale'");
    qlonglong total = 0;
    raw.run(countSql, {}, &total);
    const int pages = int((total + 29) / 30);
    const int page = pageOf(int(state.range(1)), pages);
    // The page: the key where the page starts, then 30 rows from there down the key.
    const QByteArray startSql = search ? "select a.saleid" + kJoin + " where " + where
                                             + " order by a.saleid desc limit 1 offset " + QByteArray::number((page - 1) * 30)
                                       : "select saleid from ss_sale order by saleid desc limit 1 offset "
                                             + QByteArray::number((page - 1) * 30);
    // The page's first key is known, as it is to the window on that page.
    qlonglong start = 0;
    raw.run(startSql, {}, &start);
    int rows = 0;
    for (auto _ : state) {
        qlonglong count = 0;
        raw.run(countSql, {}, &count);
        rows = raw.run("select " + kFields + kJoin + " where " + where + " and a.saleid<=" + QByteArray::number(start)
                       + " order by a.saleid desc limit 30");
    }
    state.counters["page"] = page;
    benchRows(state, rows, double(total));
}

// The best statement by hand for a 下一页: the page's keys come from the page shown, so the next
// page is the 30 rows down the key after its last key, nothing counted. The turns run through
// the list as the window's do, from the first page on and back to it after the last.
void BM_Bare_PageTurn(benchmark::State &state)
{
    Raw raw;
    const QByteArray firstSql = "select " + kFields + kJoin + " order by a.saleid desc limit 30";
    qlonglong last = 0;   // the key of the page's last row
    int rows = raw.run(firstSql, {}, nullptr, &last);
    for (auto _ : state) {
        if (rows < 30) {
            state.PauseTiming();
            rows = raw.run(firstSql, {}, nullptr, &last);
            state.ResumeTiming();
        }
        rows = raw.run("select " + kFields + kJoin + " where a.saleid<" + QByteArray::number(last)
                           + " order by a.saleid desc limit 30",
                       {}, nullptr, &last);
    }
    benchRows(state, rows);
}

// The best statements by hand for a preset's first page with its count: the count from the
// counter row (全部) or over the bill date index; the page's keys read down the key from the
// newest bill (its rows are the newest of the range: no sort of the range's rows), then those
// bills joined.
void BM_Bare_DatePreset(benchmark::State &state)
{
    Raw raw;
    const QString preset = QString::fromUtf8(kPresets[state.range(0)]);
    // The window's own date range (its weeks run Sunday to Saturday); 全部 has none.
    const bool all = preset == QStringLiteral("全部");
    const QByteArray range = all ? QByteArray("1=1") : DateFilterSql(preset, QStringLiteral("a.billdate")).toUtf8();
    const QByteArray count = all ? QByteArray("select rowcnt from xt_rowcount where tablename='ss_sale'")
                                 : "select count(*) from ss_sale a where " + range;
    // "not indexed": down the key, not the date index's rows of the whole range sorted
    const QByteArray page = "select " + kFields + kJoin + " where a.saleid in (select a.saleid from ss_sale a not indexed where "
                            + range + " order by a.saleid desc limit 30) order by a.saleid desc";
    int rows = 0;
    qlonglong total = 0;
    for (auto _ : state) {
        raw.run(count, {}, &total);
        rows = raw.run(page);
    }
    state.SetLabel(preset.toStdString());
    benchRows(state, rows, double(total));
}

void BM_Bare_Lines(benchmark::State &state)
{
    Raw raw;
    const QByteArray id = QByteArray::number(benchShop().bills / 2);
    int rows = 0;
    for (auto _ : state)
        rows = raw.run("select a.*,c.name as by_goodsunit,c.calcformula as by_calcformula from ss_saledetail a left join "
                       "aa_unit c on a.unitid=c.unitid where a.saleid=? order by a.tablecode asc",
                       {id});
    benchRows(state, rows);
}

void pagesArgs(benchmark::internal::Benchmark *b)
{
    for (int filter : {0, 1})
        for (int page : {0, 1, 2})
            b->Args({filter, page});
}

void presetArgs(benchmark::internal::Benchmark *b)
{
    for (int i = 0; i < int(sizeof(kPresets) / sizeof(kPresets[0])); ++i)
        b->Arg(i);
}

} // namespace

BENCHMARK(BM_Window_Page)->Apply(pagesArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bare_Page)->Apply(pagesArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Window_NewSearch)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Window_DatePreset)->Apply(presetArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bare_DatePreset)->Apply(presetArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Window_PageTurn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bare_PageTurn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Window_Lines)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bare_Lines)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchShop();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window.reset();
    return 0;
}
