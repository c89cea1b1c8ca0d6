// The outsourcing order query on the large shop: a page of the order list newest first with its
// count (first, middle and last page; all orders, the pending ones, today's), and the lines of
// one order, each next to the same statements run bare through the SQLCipher C API.
// The shop's orders are added once when it has none: half as many orders as sale bills, two
// lines each, spread over the ten years up to the day they were added, the last 40 dated that
// day. The lines benchmark
// reads the order in the middle of the keys.
#include "BenchShop.h"
#include "BenchRows.h"

#include "core/DataAccess.h"
#include "core/DateFilters.h"
#include "core/Globals.h"
#include "platform/db/Database.h"
#include "platform/db/SqlDialect.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDate>
#include <cstdio>
#include <cstdlib>

namespace {

int orderCount()
{
    return std::max(100, benchShop().bills / 2);
}

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "bench orders: %s: %s\n", what, sqlite3_errmsg(db));
        std::abort();
    }
}

void ensureOrders()
{
    static bool done = false;
    if (done)
        return;
    const BenchShop &s = benchShop();
    sqlite3 *db = vdb::openRaw(s.dir + QStringLiteral("/TP_datacfg6.3.mdb"), s.key);
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, "select count(*) from ot_out", -1, &st, nullptr), db, "count");
    sqlite3_step(st);
    const qlonglong have = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    const int n = orderCount();
    // A shop that holds orders already (of another generator) is used as it is.
    if (have == 0) {
        std::fprintf(stderr, "adding %d outsourcing orders to the bench shop ...\n", n);
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
        sqlite3_stmt *order = nullptr, *line = nullptr;
        check(sqlite3_prepare_v2(db, "insert into ot_out(outid,billcode,billsource,billdate,op_name,billtype,companyid,linkman,phone,"
                                     "totalqty,totalamt,discamt,factamt,payamt,balance,billstate) values(?,?,0,?,'admin',0,?,'联系人','13900000000',2,?,0,?,0,?,?)",
                                 -1, &order, nullptr),
              db, "prep order");
        check(sqlite3_prepare_v2(db, "insert into ot_outdetail(outdetailid,outid,goodsid,tablecode,name,qty,price,disc,newprice,amt,"
                                     "d_width,d_height,d_marea,t_marea,referbilltype,referbillid) values(?,?,1,?,'喷绘写真',?,?,1,?,?,1.2,0.8,0.96,?,1,?)",
                                 -1, &line, nullptr),
              db, "prep line");
        const QDate today = QDate::currentDate();
        const QDate start = today.addDays(-3649);
        qlonglong lineId = 0;
        for (int o = 1; o <= n; ++o) {
            const QDate d = o > n - 40 ? today : start.addDays((qlonglong(o - 1) * 3650) / n);
            const QByteArray code = QStringLiteral("WX-%1-%2").arg(d.toString(QStringLiteral("yyyyMMdd"))).arg(o, 7, 10, QLatin1Char('0')).toUtf8();
            const QByteArray date = d.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            double total = 0;
            for (int l = 0; l < 2; ++l) {
                const double qty = 1 + (o + l) % 7, price = 5 + (o * 3 + l) % 40;
                const QByteArray tc = QStringLiteral("CP%1").arg(1 + (o + l) % 500, 4, 10, QLatin1Char('0')).toUtf8();
                total += qty * price;
                sqlite3_bind_int64(line, 1, ++lineId);
                sqlite3_bind_int(line, 2, o);
                sqlite3_bind_text(line, 3, tc.constData(), tc.size(), SQLITE_TRANSIENT);
                sqlite3_bind_double(line, 4, qty);
                sqlite3_bind_double(line, 5, price);
                sqlite3_bind_double(line, 6, price);
                sqlite3_bind_double(line, 7, qty * price);
                sqlite3_bind_double(line, 8, qty * 0.96);
                sqlite3_bind_int64(line, 9, qlonglong(o) * 10 + l);
                check(sqlite3_step(line), db, "line");
                sqlite3_reset(line);
            }
            sqlite3_bind_int(order, 1, o);
            sqlite3_bind_text(order, 2, code.constData(), code.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(order, 3, date.constData(), date.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int(order, 4, 100000 + 5 * (1 + o % std::max(1, s.partners / 5)));
            sqlite3_bind_double(order, 5, total);
            sqlite3_bind_double(order, 6, total);
            sqlite3_bind_double(order, 7, total);
            sqlite3_bind_int(order, 8, o % 3 == 0 ? 1 : (o % 17 == 0 ? 2 : 0));
            check(sqlite3_step(order), db, "order");
            sqlite3_reset(order);
        }
        sqlite3_finalize(order);
        sqlite3_finalize(line);
        const QString keys = QStringLiteral("delete from xt_tablekey where tablename in ('ot_out','ot_outdetail');"
                                            "insert into xt_tablekey(tablename,maxkey) values('ot_out',%1);"
                                            "insert into xt_tablekey(tablename,maxkey) values('ot_outdetail',%2);")
                                 .arg(n)
                                 .arg(lineId);
        check(sqlite3_exec(db, keys.toUtf8().constData(), nullptr, nullptr, nullptr), db, "keys");
        check(sqlite3_exec(db, "COMMIT; ANALYZE ot_out; ANALYZE ot_outdetail;", nullptr, nullptr, nullptr), db, "commit");
    }
    vdb::closeRaw(db);
    done = true;
}

// The window's filters: 0 every date and state (tree root 全部), 1 the pending orders, 2 today's.
QString filterOf(int f)
{
    if (f == 1)
        return QStringLiteral("1=1 and a.billstate=0");
    if (f == 2)
        return QStringLiteral("1=1 and ") + DateFilterSql(QStringLiteral("今日"), QStringLiteral("a.billdate"));
    return QStringLiteral("1=1");
}

// The list's shape on a filter: its count, the page asked for (0 first, 1 middle, 2 last) and
// the last key of the page before it.
struct OutShape {
    qlonglong total = 0;
    int page = 1;
    qlonglong beforeLastKey = 0;
};
OutShape shapeOf(int which, int filter)
{
    vdb::Connection c(sConDefData);
    OutShape s;
    s.total = c.scalar(QStringLiteral("select count(1) from ot_out a where ") + filterOf(filter)).toLongLong();
    const int pages = int((s.total + 29) / 30);
    s.page = which == 0 ? 1 : which == 1 ? std::max(1, pages / 2) : std::max(1, pages);
    if (s.page > 1)
        s.beforeLastKey = c.scalar(QStringLiteral("select outid from ot_out a where ") + filterOf(filter)
                                       + QStringLiteral(" order by outid desc limit 1 offset ?"),
                                   {qlonglong(s.page - 1) * 30 - 1})
                              .toLongLong();
    return s;
}

ListQuery outList(int filter)
{
    return ListQuery{sFromOut, sFldOut, QStringLiteral("outid desc"), 1, QStringLiteral("outid"), filterOf(filter), {}};
}

// The page as the order query reads it: the first and the last page of a new filter with its
// count, the middle page reached from the page before it (the count is known).
void BM_OutQueryPage_Layer(benchmark::State &state)
{
    ensureOrders();
    iPageSize = 30;
    const int which = int(state.range(0)), filter = int(state.range(1));
    const OutShape shape = shapeOf(which, filter);
    const ListQuery q = outList(filter);
    ListPageState from;
    vdb::MemTable t;
    LoadListPage(t, q, 1, from);
    if (which == 1) {
        from.page = shape.page - 1;
        from.lastKey = shape.beforeLastKey;
        from.firstKey = shape.beforeLastKey;   // only the last key is used for the next page
    }
    for (auto _ : state) {
        ListPageState st = which == 1 ? from : ListPageState();
        LoadListPage(t, q, shape.page, st);
        benchmark::DoNotOptimize(t.rowCount());
    }
    state.counters["page"] = shape.page;
    benchRows(state, t.rowCount(), iRecCount);
}

// The best bare form of the same page: the count (from the counter row for every order, else
// over the order table alone; none on a page turn), then the page by the key (outid is the
// rowid): the keys of the page from the order table alone, read down from the newest row (below
// the last key of the page before, or up from the oldest row for the last page), then those
// orders joined.
void BM_OutQueryPage_Direct(benchmark::State &state)
{
    ensureOrders();
    const BenchShop &s = benchShop();
    const int which = int(state.range(0)), filter = int(state.range(1));
    const OutShape shape = shapeOf(which, filter);
    const QString where = filterOf(filter);
    const QByteArray countSql = (filter == 0 ? QStringLiteral("select rowcnt from xt_rowcount where tablename='ot_out'")
                                             : QStringLiteral("select count(1) from ot_out a where ") + where)
                                    .toUtf8();
    const qlonglong lastRows = shape.total - ((shape.total - 1) / 30) * 30;
    const QString keys = QStringLiteral("(select a.outid from ot_out a where ") + where;
    const QString inner = which == 2 ? keys + QStringLiteral(" order by a.outid asc limit ") + QString::number(lastRows) + QLatin1Char(')')
                          : which == 1 ? keys + QStringLiteral(" and a.outid<") + QString::number(shape.beforeLastKey)
                                             + QStringLiteral(" order by a.outid desc limit 30)")
                                       : keys + QStringLiteral(" order by a.outid desc limit 30)");
    const QByteArray pageSql = vdb::translateSql(QStringLiteral("select ") + sFldOut + QStringLiteral(" from ") + sFromOut
                                                 + QStringLiteral(" where a.outid in ") + inner + QStringLiteral(" order by a.outid desc"))
                                   .toUtf8();
    sqlite3 *db = vdb::openRaw(s.dir + QStringLiteral("/TP_datacfg6.3.mdb"), s.key);
    vdb::registerAccessFunctions(db);
    int rows = 0;
    for (auto _ : state) {
        if (which != 1)
            benchmark::DoNotOptimize(bareValue(db, countSql.constData()));
        rows = runBare(db, pageSql.constData());
    }
    vdb::closeRaw(db);
    state.counters["page"] = shape.page;
    benchRows(state, rows, double(shape.total));
}

int middleOrder()
{
    vdb::Connection c(sConDefData);
    return int(c.scalar(QStringLiteral("select max(outid) from ot_out")).toLongLong() / 2);
}

void BM_OutQueryLines_Layer(benchmark::State &state)
{
    ensureOrders();
    const int outId = middleOrder();
    vdb::MemTable t;
    for (auto _ : state) {
        RunQuery(t, qmOrdered, sFromOutDetail, sFldOutDetail, QStringLiteral("tablecode asc"), 0, QString(), 1,
                 QStringLiteral("outid=") + QString::number(outId));
        benchmark::DoNotOptimize(t.rowCount());
    }
    benchRows(state, t.rowCount());
}

void BM_OutQueryLines_Direct(benchmark::State &state)
{
    ensureOrders();
    const BenchShop &s = benchShop();
    const int outId = middleOrder();
    const QByteArray sql = (QStringLiteral("select ") + sFldOutDetail + QStringLiteral(" from ") + sFromOutDetail
                            + QStringLiteral(" where outid=") + QString::number(outId) + QStringLiteral(" order by tablecode asc"))
                               .toUtf8();
    sqlite3 *db = vdb::openRaw(s.dir + QStringLiteral("/TP_datacfg6.3.mdb"), s.key);
    int rows = 0;
    for (auto _ : state)
        rows = runBare(db, sql.constData());
    vdb::closeRaw(db);
    benchRows(state, rows);
}

} // namespace

BENCHMARK(BM_OutQueryPage_Layer)->ArgsProduct({{0, 1, 2}, {0, 1}})->Args({0, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutQueryPage_Direct)->ArgsProduct({{0, 1, 2}, {0, 1}})->Args({0, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutQueryLines_Layer)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutQueryLines_Direct)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchShop();
    ensureOrders();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
