// The data-access layer against the best hand-written statement for the same rows, run
// through the SQLCipher C API on the same file: the sale list's first, middle and last page
// with its count, a page turn, every date preset, a customer-name search, the system log on
// 今日, the welcome figures; a fresh keyed connection and a pooled one, NextTableKey and an
// insert through InsertRecord. Each bare statement reads every column of its rows.
//
// Memory peaks (peak_rss_kib) only mean something for one benchmark per process: run
// bench/run_each.sh, which starts the program once per benchmark.
#include "BenchShop.h"
#include "BenchRows.h"

#include "core/DataAccess.h"
#include "core/DateFilters.h"
#include "core/Globals.h"
#include "core/WelcomeFigures.h"
#include "platform/db/Database.h"
#include "platform/db/SqlDialect.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDate>

namespace {

const QString kNotVoid = QStringLiteral("a.billstate<>2");
const QString kSaleKey = QStringLiteral("a.saleid");

// The shop's last bill day stands for today, so that the presets find the same rows on any day.
QDate shopToday()
{
    static const QDate d = [] {
        vdb::Connection c(sConDefData);
        return QDate::fromString(c.scalar(QStringLiteral("select max(billdate) from ss_sale")).toString(), Qt::ISODate);
    }();
    return d;
}

ListQuery saleList(const QString &condition)
{
    return ListQuery{sFromSale, sFldSale, QStringLiteral("a.saleid asc"), 0, kSaleKey, condition, {}};
}

// The rows a figure read (none stops it with an error) and the memory peak.
void setCounters(benchmark::State &state, int rows)
{
    benchRows(state, rows);
    state.counters["peak_rss_kib"] = double(peakRssKiB());
}

// The memory peak of a benchmark that reads no rows.
void setPeak(benchmark::State &state)
{
    state.counters["peak_rss_kib"] = double(peakRssKiB());
}

// ---- bare statements ----

struct Bare {
    sqlite3 *db = nullptr;
    Bare()
    {
        const BenchShop &s = benchShop();
        db = vdb::openRaw(s.dir + QStringLiteral("/TP_datacfg6.3.mdb"), s.key);
    }
    ~Bare() { vdb::closeRaw(db); }
    int run(const char *sql, std::initializer_list<long long> params = {}) const { return runBare(db, sql, params); }
    qint64 value(const char *sql, std::initializer_list<long long> params = {}) const { return bareValue(db, sql, params); }
};

// The first page of the sale list with its count, as a list shows it for a new filter.
void layerFirstPage(benchmark::State &state, const ListQuery &query)
{
    benchShop();
    iPageSize = 30;
    vdb::MemTable t;
    int rec = 0;
    for (auto _ : state) {
        ListPageState st;   // a new filter: counted again
        LoadListPage(t, query, 1, st);
        rec = iRecCount;
    }
    if (t.rowCount() == 0)
        state.SkipWithError("empty page");
    state.counters["count"] = rec;
    setCounters(state, t.rowCount());
}

// The bare count and page statements for the same rows.
void bareCountAndPage(benchmark::State &state, const QByteArray &count, const QByteArray &page)
{
    Bare b;
    int rows = 0;
    qint64 rec = 0;
    for (auto _ : state) {
        rec = b.value(count.constData());
        rows = b.run(page.constData());
    }
    state.counters["count"] = double(rec);
    setCounters(state, rows);
}

const char *const kBareSalePage =
    "select a.*,b.name as by_companyname,b.disc as by_disc,b.useprice as by_useprice"
    " from ss_sale a left join aa_company b on a.companyid=b.companyid";

// ---- the sale list ----

int notVoidPages()
{
    static const int pages = [] {
        vdb::MemTable t;
        ListPageState st;
        LoadListPage(t, saleList(kNotVoid), 1, st);
        return iPageCount;
    }();
    return pages;
}

// The state a list has on page `page` of the not-void filter (its count and the keys of the page).
ListPageState stateOnPage(int page)
{
    vdb::MemTable t;
    ListPageState st;
    LoadListPage(t, saleList(kNotVoid), 1, st);
    if (page > 1) {
        vdb::Connection c(sConDefData);
        const vdb::MemTable keys = c.select(QStringLiteral("select saleid from ss_sale where billstate<>2 order by saleid"
                                                           " limit 2 offset ?"),
                                            {qlonglong(page) * 30 - 1});
        st.page = page;
        st.lastKey = keys.value(0, 0);
        st.firstKey = keys.value(0, 0);   // only the last key is used for the next page
    }
    return st;
}

void BM_SaleList_FirstPageWithCount_Layer(benchmark::State &state)
{
    layerFirstPage(state, saleList(kNotVoid));
}

void BM_SaleList_FirstPageWithCount_Bare(benchmark::State &state)
{
    bareCountAndPage(state, "select count(1) from ss_sale where billstate<>2",
                     QByteArray(kBareSalePage) + " where a.billstate<>2 order by a.saleid limit 30");
}

// Arg: 0 the middle page reached from the one before it, 1 the last page, 2 a page turn 1 -> 2
void BM_SaleList_Page_Layer(benchmark::State &state)
{
    benchShop();
    iPageSize = 30;
    const int pages = notVoidPages();
    const int target = state.range(0) == 0 ? pages / 2 : state.range(0) == 1 ? pages : 2;
    const ListPageState from = stateOnPage(state.range(0) == 1 ? 1 : target - 1);
    vdb::MemTable t;
    for (auto _ : state) {
        ListPageState st = from;
        LoadListPage(t, saleList(kNotVoid), target, st);
        benchmark::DoNotOptimize(t.rowCount());
    }
    if (t.rowCount() == 0)
        state.SkipWithError("empty page");
    setCounters(state, t.rowCount());
}

void BM_SaleList_Page_Bare(benchmark::State &state)
{
    Bare b;
    iPageSize = 30;
    const int pages = notVoidPages();
    const int target = state.range(0) == 0 ? pages / 2 : state.range(0) == 1 ? pages : 2;
    const ListPageState from = stateOnPage(target - 1);
    const qint64 after = from.lastKey.toLongLong();
    const qint64 count = b.value("select count(1) from ss_sale where billstate<>2");
    const QByteArray next = QByteArray(kBareSalePage) + " where a.billstate<>2 and a.saleid>? order by a.saleid limit 30";
    const QByteArray last = QByteArray(kBareSalePage) + " where a.billstate<>2 order by a.saleid desc limit ?";
    int rows = 0;
    for (auto _ : state) {
        if (state.range(0) == 1)
            rows = b.run(last.constData(), {count - qint64(pages - 1) * 30});
        else
            rows = b.run(next.constData(), {after});
    }
    setCounters(state, rows);
}

// Arg: the preset's index in DatePresetTexts(); the first page of the sale list with its count
void BM_SaleList_DatePreset_Layer(benchmark::State &state)
{
    const QString preset = DatePresetTexts().at(int(state.range(0)));
    state.SetLabel(preset.toStdString());
    layerFirstPage(state, saleList(kNotVoid + QStringLiteral(" and ")
                                   + DateFilterSql(preset, QStringLiteral("a.billdate"), shopToday())));
}

void BM_SaleList_DatePreset_Bare(benchmark::State &state)
{
    const QString preset = DatePresetTexts().at(int(state.range(0)));
    state.SetLabel(preset.toStdString());
    QDate from, until;
    DateFilterPeriod(preset, shopToday(), &from, &until);
    const QString range = QStringLiteral(" where a.billstate<>2 and a.billdate>='%1' and a.billdate<'%2'")
                              .arg(from.toString(Qt::ISODate), until.toString(Qt::ISODate));
    const QByteArray count = (QStringLiteral("select count(1) from ss_sale a") + range).toUtf8();
    // the page's keys from the bill date index alone, then those bills joined
    const QByteArray page = QByteArray(kBareSalePage)
                            + (QStringLiteral(" where a.saleid in (select a.saleid from ss_sale a") + range
                               + QStringLiteral(" order by a.saleid limit 30) order by a.saleid"))
                                  .toUtf8();
    bareCountAndPage(state, count, page);
}

// A customer-name search (a name that matches 11 customers) on the sale list, first page with its count
const QString kNameSearch = QStringLiteral("b.name like '%客户4321%'");

void BM_SaleList_NameSearch_Layer(benchmark::State &state)
{
    layerFirstPage(state, saleList(kNameSearch));
}

// With the customers' search index: the customers holding the text's two rarest pieces, then
// the text itself.
void BM_SaleList_NameSearch_Bare(benchmark::State &state)
{
    const char *keys = " where a.companyid in (select companyid from aa_company where rowid in (select docid from"
                       " aa_company_fts where aa_company_fts match '\"432\" \"321\"') and name like '%客户4321%')";
    bareCountAndPage(state, QByteArray("select count(1) from ss_sale a") + keys,
                     QByteArray(kBareSalePage) + keys + " order by a.saleid limit 30");
}

// ---- the system log on 今日 (a million log rows), newest first ----

void BM_SysLog_Today_Layer(benchmark::State &state)
{
    benchShop();
    iPageSize = 30;
    const QString cond = QStringLiteral("1=1 and ") + DateFilterSql(QStringLiteral("今日"), QStringLiteral("opdate"), shopToday());
    const ListQuery q{QStringLiteral("xt_log a"), QStringLiteral("*"), QStringLiteral("logid desc"), 1,
                      QStringLiteral("logid"), cond, {}};
    vdb::MemTable t;
    for (auto _ : state) {
        ListPageState st;
        LoadListPage(t, q, 1, st);
        benchmark::DoNotOptimize(t.rowCount());
    }
    if (t.rowCount() == 0)
        state.SkipWithError("no log rows today");
    setCounters(state, t.rowCount());
}

void BM_SysLog_Today_Bare(benchmark::State &state)
{
    Bare b;
    const QString day = shopToday().toString(Qt::ISODate), next = shopToday().addDays(1).toString(Qt::ISODate);
    const QString range = QStringLiteral(" where opdate>='%1' and opdate<'%2'").arg(day, next);
    const QByteArray count = (QStringLiteral("select count(1) from xt_log") + range).toUtf8();
    // the page's keys from the date index alone (it holds the key), then those rows read whole
    const QByteArray page = (QStringLiteral("select * from xt_log where logid in (select logid from xt_log") + range
                             + QStringLiteral(" order by logid desc limit 30) order by logid desc"))
                                .toUtf8();
    int rows = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.value(count.constData()));
        rows = b.run(page.constData());
    }
    setCounters(state, rows);
}

// ---- the system log on 全部: the count from the log's counter row ----

void BM_SysLog_All_Layer(benchmark::State &state)
{
    layerFirstPage(state, ListQuery{QStringLiteral("xt_log a"), QStringLiteral("*"), QStringLiteral("logid desc"), 1,
                                    QStringLiteral("logid"), QStringLiteral("1=1"), {}});
}

void BM_SysLog_All_Bare(benchmark::State &state)
{
    bareCountAndPage(state, "select rowcnt from xt_rowcount where tablename='xt_log'",
                     "select * from xt_log order by logid desc limit 30");
}

// ---- the welcome page's figures (today is the real day here: the shop's bills end on the day it was made) ----

// The rows the four figures go over: the partners (twice: receivables, payables), today's
// audited sale bills and today's audited receipts against sale bills, counted plainly.
struct WelcomeRows {
    qint64 partners = 0, bills = 0, receipts = 0;
    qint64 total() const { return 2 * partners + bills + receipts; }
};

QString todayRange()
{
    const QString day = QDate::currentDate().toString(Qt::ISODate), next = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    return QStringLiteral(" and billdate>='%1' and billdate<'%2'").arg(day, next);
}

WelcomeRows welcomeRows(const Bare &b)
{
    WelcomeRows w;
    w.partners = b.value("select count(*) from aa_company");
    w.bills = b.value((QStringLiteral("select count(*) from ss_sale where billstate=1") + todayRange()).toUtf8().constData());
    w.receipts = b.value((QStringLiteral("select count(*) from ac_charge where referbilltype=2 and billtype=0 and billstate=1")
                          + todayRange())
                             .toUtf8()
                             .constData());
    return w;
}

void BM_WelcomeFigures_Layer(benchmark::State &state)
{
    benchShop();
    WelcomeFigures f;
    bool ok = true;
    for (auto _ : state)
        ok = LoadWelcomeFigures(&f) && ok;
    const WelcomeRows w = welcomeRows(Bare());
    if (ok && f.iWarnTodayCount != w.bills)
        state.SkipWithError("today's bills counted differently");
    state.counters["today_bills"] = f.iWarnTodayCount;
    setCounters(state, ok ? int(w.total()) : 0);
}

void BM_WelcomeFigures_Bare(benchmark::State &state)
{
    Bare b;
    const QByteArray sale = (QStringLiteral("select count(1),sum(factamt) from ss_sale where billstate=1") + todayRange()).toUtf8();
    const QByteArray charge = (QStringLiteral("select sum(s_amt) from ac_charge where referbilltype=2 and billtype=0 and billstate=1")
                               + todayRange())
                                  .toUtf8();
    int results = 0;
    for (auto _ : state) {
        results = b.run("select sum(t_s_amt) from aa_company");
        results += b.run("select sum(t_f_amt) from aa_company");
        results += b.run(sale.constData());
        results += b.run(charge.constData());
    }
    const WelcomeRows w = welcomeRows(b);
    state.counters["today_bills"] = double(w.bills);
    setCounters(state, results == 4 ? int(w.total()) : 0);
}

// ---- connections ----

void BM_FreshKeyedConnection(benchmark::State &state)
{
    const BenchShop &s = benchShop();
    for (auto _ : state) {
        sqlite3 *db = vdb::openRaw(s.dir + QStringLiteral("/TP_datacfg6.3.mdb"), s.key);
        vdb::closeRaw(db);
    }
    setPeak(state);
}

void BM_PooledConnection(benchmark::State &state)
{
    benchShop();
    { vdb::Connection warm(sConDefData); }
    for (auto _ : state) {
        vdb::Connection c(sConDefData);
        benchmark::DoNotOptimize(c.handle());
    }
    setPeak(state);
}

void BM_NextTableKey_Layer(benchmark::State &state)
{
    benchShop();
    vdb::Connection c(sConDefData);
    c.begin();
    for (auto _ : state)
        benchmark::DoNotOptimize(NextTableKey(c, QStringLiteral("zz_bench")));
    c.rollback();
}

void BM_NextTableKey_Direct(benchmark::State &state)
{
    const BenchShop &s = benchShop();
    sqlite3 *db = vdb::openRaw(s.dir + QStringLiteral("/TP_datacfg6.3.mdb"), s.key);
    sqlite3_exec(db, "BEGIN IMMEDIATE; insert into xt_tablekey(tablename,maxkey) values('zz_bench2',1)", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "select maxkey from xt_tablekey where tablename=?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, "zz_bench2", -1, SQLITE_STATIC);
        sqlite3_step(st);
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, "update xt_tablekey set maxkey=maxkey+1 where tablename=?", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, "zz_bench2", -1, SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    vdb::closeRaw(db);
}

void BM_InsertRecord(benchmark::State &state)
{
    benchShop();
    int i = 0;
    for (auto _ : state) {
        const QString name = QStringLiteral("基准单位%1_%2").arg(QCoreApplication::applicationPid()).arg(++i);
        const QString r = InsertRecord(0, nullptr, QStringLiteral("aa_unit"), QStringLiteral("name,namecode,useflag"),
                                       QStringLiteral("'") + name + QStringLiteral("','JZDW',0"),
                                       QStringLiteral("name='") + name + QLatin1Char('\''), QStringLiteral("单位名称"),
                                       QStringLiteral("unitid"), 0, 0, 0, QString(), QString());
        if (!r.isEmpty()) {
            state.SkipWithError(qPrintable(r));
            break;
        }
    }
    vdb::Connection c(sConDefData);
    c.exec(QStringLiteral("delete from aa_unit where name like '基准单位%'"));
}

} // namespace

BENCHMARK(BM_SaleList_FirstPageWithCount_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaleList_FirstPageWithCount_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaleList_Page_Layer)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaleList_Page_Bare)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaleList_DatePreset_Layer)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaleList_DatePreset_Bare)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaleList_NameSearch_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaleList_NameSearch_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SysLog_Today_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SysLog_Today_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SysLog_All_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SysLog_All_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WelcomeFigures_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WelcomeFigures_Bare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshKeyedConnection)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PooledConnection)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NextTableKey_Layer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NextTableKey_Direct)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertRecord)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchShop();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
