// The data-access layer against the same statements run directly through the SQLCipher C API
// on the same file: a page of the sale list (first, middle, last, with its count), a pooled
// connection, NextTableKey and an insert through InsertRecord.
#include "BenchShop.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "platform/db/Database.h"
#include "platform/db/SqlDialect.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <benchmark/benchmark.h>
#include <QCoreApplication>

namespace {

int pageOf(int which)
{
    const int pages = (benchShop().bills + 29) / 30;
    return which == 0 ? 1 : which == 1 ? pages / 2 : pages;
}

void BM_SaleListPage_Layer(benchmark::State &state)
{
    benchShop();
    iPageSize = 30;
    const int page = pageOf(int(state.range(0)));
    vdb::MemTable t;
    for (auto _ : state) {
        RunQuery(t, qmPaged, sFromSale, sFldSale, QStringLiteral("a.saleid asc"), 0, QStringLiteral("a.saleid"), page,
                 QStringLiteral("a.billstate<>2"));
        benchmark::DoNotOptimize(t.rowCount());
    }
    if (t.rowCount() == 0)
        state.SkipWithError("empty page");
    state.counters["rows"] = t.rowCount();
    state.counters["peak_rss_kib"] = double(peakRssKiB());
}

void BM_SaleListPage_Direct(benchmark::State &state)
{
    const BenchShop &s = benchShop();
    iPageSize = 30;
    const int page = pageOf(int(state.range(0)));
    const QString countSql = QStringLiteral("select count(1) as iCnt from ") + sFromSale + QStringLiteral(" where a.billstate<>2");
    const QString mainSql = vdb::translateSql(BuildQuerySql(qmPaged, sFromSale, sFldSale, QStringLiteral("a.saleid asc"), 0,
                                                            QStringLiteral("a.saleid"), page, QStringLiteral("a.billstate<>2")));
    sqlite3 *db = vdb::openRaw(s.dir + QStringLiteral("/TP_datacfg6.3.mdb"), s.key);
    const QByteArray c = countSql.toUtf8(), m = mainSql.toUtf8();
    int rows = 0;
    for (auto _ : state) {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, c.constData(), -1, &st, nullptr);
        sqlite3_step(st);
        benchmark::DoNotOptimize(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        sqlite3_prepare_v2(db, m.constData(), -1, &st, nullptr);
        rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int i = 0, n = sqlite3_column_count(st); i < n; ++i)
                benchmark::DoNotOptimize(sqlite3_column_text(st, i));
            ++rows;
        }
        sqlite3_finalize(st);
    }
    vdb::closeRaw(db);
    state.counters["rows"] = rows;
}

void BM_PooledConnection(benchmark::State &state)
{
    benchShop();
    { vdb::Connection warm(sConDefData); }
    for (auto _ : state) {
        vdb::Connection c(sConDefData);
        benchmark::DoNotOptimize(c.handle());
    }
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

BENCHMARK(BM_SaleListPage_Layer)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaleListPage_Direct)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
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
