// The statistics reports on the large shop against the bare grouped statements run directly
// through the SQLCipher C API on the same file: a month's statement for one customer, the
// totals per customer over a year and the twelve months of a year (per bill, per customer and
// per product name).
#include "BenchShop.h"
#include "BenchRows.h"

#include "core/Globals.h"
#include "platform/db/Database.h"
#include "reports/ReportQueries.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDate>
#include <cstdio>
#include <cstdlib>

namespace {

// The last whole year of the shop: the year before its last bill's (the shop's bills run over
// the ten years up to the day it was made).
int reportYear()
{
    static const int year = [] {
        benchShop();
        vdb::Connection c(sConDefData);
        return QDate::fromString(c.scalar(QStringLiteral("select max(billdate) from ss_sale")).toString(), Qt::ISODate).year() - 1;
    }();
    return year;
}

// A customer's audited bill (every third bill is audited) and its month, read from the shop.
struct StatementCase {
    int companyId;
    QDate from, to;
};

StatementCase statementCase()
{
    const BenchShop &s = benchShop();
    const int b = (s.bills / 3 / 3) * 3 + 3;   // an audited bill a third into the shop
    vdb::Connection c(sConDefData);
    const vdb::MemTable bill = c.select(QStringLiteral("select billdate, companyid from ss_sale where saleid=? and billstate=1"), {b});
    if (bill.rowCount() == 0) {
        std::fprintf(stderr, "bench reports: the shop has no audited bill %d\n", b);
        std::abort();
    }
    const QDate d = QDate::fromString(bill.value(0, 0).toString(), Qt::ISODate);
    return {bill.value(0, 1).toInt(), QDate(d.year(), d.month(), 1), QDate(d.year(), d.month(), d.daysInMonth())};
}

// Runs sql with text parameters and reads every column of every row; returns the row count.
int runDirect(sqlite3 *db, const QByteArray &sql, const QList<QByteArray> &params)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
        return -1;
    for (int i = 0; i < params.size(); ++i)
        sqlite3_bind_text(st, i + 1, params[i].constData(), params[i].size(), SQLITE_TRANSIENT);
    int rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0, n = sqlite3_column_count(st); c < n; ++c)
            benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

void direct(benchmark::State &state, const char *sql, const QList<QByteArray> &params)
{
    const BenchShop &s = benchShop();
    sqlite3 *db = vdb::openRaw(s.dir + QStringLiteral("/TP_datacfg6.3.mdb"), s.key);
    int rows = 0;
    for (auto _ : state)
        rows = runDirect(db, QByteArray(sql), params);
    vdb::closeRaw(db);
    if (rows < 0)
        state.SkipWithError("bad statement");
    else
        benchRows(state, rows);
}

QByteArray iso(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
}

// ---- a month's statement for one customer ----

void BM_Statement_Layer(benchmark::State &state)
{
    const StatementCase c = statementCase();
    const QString where = ReportRangeWhere(QStringLiteral("b"), c.from, c.to) + StatementPartnerCondition(c.companyId);
    vdb::MemTable t;
    for (auto _ : state)
        RunStatementQuery(t, 0, where);
    benchRows(state, t.rowCount());
}

void BM_Statement_Direct(benchmark::State &state)
{
    const StatementCase c = statementCase();
    direct(state,
           "select a.*,b.*,c.name,c.calcformula,d.name from ss_sale b join ss_saledetail a on a.saleid=b.saleid "
           "left join aa_unit c on a.unitid=c.unitid left join aa_company d on b.companyid=d.companyid "
           "where b.billdate>=? and b.billdate<=? and b.companyid=? and b.billstate=1 order by b.billcode,a.tablecode",
           {iso(c.from), iso(c.to), QByteArray::number(c.companyId)});
}

// ---- totals per customer over a year ----

void BM_PartnerTotals_Layer(benchmark::State &state)
{
    const QString where = ReportRangeWhere(QStringLiteral("b"), QDate(reportYear(), 1, 1), QDate(reportYear(), 12, 31));
    vdb::MemTable t;
    for (auto _ : state)
        RunPartnerTotalsQuery(t, 0, where);
    benchRows(state, t.rowCount());
}

void BM_PartnerTotals_Direct(benchmark::State &state)
{
    direct(state,
           "select x.*,y.name from (select companyid,sum(totalamt),sum(discamt),sum(factamt),sum(payamt),sum(balance),"
           "count(*),max(billdate) from ss_sale where billdate>=? and billdate<=? and billstate=1 group by companyid) x "
           "left join aa_company y on x.companyid=y.companyid order by y.tablecode",
           {iso(QDate(reportYear(), 1, 1)), iso(QDate(reportYear(), 12, 31))});
}

// ---- the twelve months of a year ----

void BM_MonthTotals_Layer(benchmark::State &state)
{
    const int type = int(state.range(0));
    const QString year = QString::number(reportYear());
    EnsureMonthRows(year);
    vdb::MemTable t;
    for (auto _ : state)
        RunMonthTotalsQuery(t, type, year, QStringLiteral("1=1"));
    benchRows(state, t.rowCount());
}

void BM_MonthTotals_Direct(benchmark::State &state)
{
    static const char *sql[] = {
        "select substr(billdate,1,7) as m,sum(totalamt),sum(discamt),sum(factamt),sum(payamt),sum(balance) from ss_sale "
        "where billdate>=? and billdate<? and billstate=1 group by m order by m",
        "select x.*,d.name from (select substr(billdate,1,7) as m,companyid,sum(totalamt),sum(discamt),sum(factamt),"
        "sum(payamt),sum(balance) from ss_sale where billdate>=? and billdate<? and billstate=1 group by m,companyid) x "
        "left join aa_company d on x.companyid=d.companyid order by x.m,d.name",
        "select substr(b.billdate,1,7) as m,a.name,sum(a.amt) from ss_sale b join ss_saledetail a on a.saleid=b.saleid "
        "where b.billdate>=? and b.billdate<? and b.billstate=1 group by m,a.name order by m,a.name"};
    const int which = state.range(0) == 0 ? 0 : state.range(0) == 1 ? 1 : 2;
    direct(state, sql[which], {iso(QDate(reportYear(), 1, 1)), iso(QDate(reportYear() + 1, 1, 1))});
}

} // namespace

BENCHMARK(BM_Statement_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Statement_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartnerTotals_Layer)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PartnerTotals_Direct)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MonthTotals_Layer)->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MonthTotals_Direct)->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchShop();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
