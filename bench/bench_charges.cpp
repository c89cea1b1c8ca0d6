// The pages of the receipts-and-payments register (收付款查询) and of the list of sale bills
// awaiting a receipt (业务收款) on the large shop, through the list windows' query runner, next
// to the best bare statements for the same rows through the SQLCipher C API on the same file.
//
// The large shop holds no charges; this benchmark copies its data files once into its own
// folder (VEL_BENCH_CHARGES_DIR, default /tmp/vel-bench-charges-v<version>-<scale>) and adds one
// charge per sale bill there: receipts, payments and vouchers, a third of them audited, dated
// over the ten years up to the day they were added (the last one that day). A copy of an
// earlier schema version is brought up to date there as the program does at start (the new
// upgrade file, then the schema upgrade): the folder is the benchmark's own.
#include "BenchShop.h"
#include "BenchRows.h"

#include "charges/AC_ChargeQuery1.h"
#include "charges/ChargeLists.h"
#include "core/DataAccess.h"
#include "core/DateFilters.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "platform/db/Database.h"
#include "platform/db/SqlDialect.h"
#include "platform/db/TextIndex.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace {

struct ChargeShop {
    QString dir;
    QString key;
    int charges = 0;
};

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "charge shop: %s: %s\n", what, sqlite3_errmsg(db));
        std::abort();
    }
}

void addCharges(const ChargeShop &c, const BenchShop &s)
{
    sqlite3 *db = vdb::openRaw(c.dir + QStringLiteral("/TP_datacfg6.3.mdb"), c.key);
    check(sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db,
                             "insert into ac_charge(chargeid,billcode,billsource,billdate,op_name,billtype,referbilltype,"
                             "referbillid,referbillcode,companyid,jskm_name,skr_name,skfs_name,s_amt,f_amt,billstate,printqty)"
                             " values(?,?,0,?,'admin',?,?,?,?,?,?,'刘出纳','现金',?,?,?,0)",
                             -1, &st, nullptr),
          db, "prep charge");
    const QDate start = QDate::currentDate().addDays(-3649);
    for (int i = 1; i <= c.charges; ++i) {
        const QDate d = start.addDays((qlonglong(i - 1) * 3650) / c.charges);
        const int kind = i % 4;   // 0 income, 1 expense, 2 receipt, 3 payment
        const int billtype = kind % 2;
        const QByteArray code = QStringLiteral("%1-%2-%3")
                                    .arg(billtype == 0 ? QStringLiteral("SK") : QStringLiteral("FK"))
                                    .arg(d.toString(QStringLiteral("yyyyMMdd")))
                                    .arg(i, 7, 10, QLatin1Char('0'))
                                    .toUtf8();
        const QByteArray date = d.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        const QByteArray item = QString(kind == 0 ? QStringLiteral("其他收入") : kind == 1 ? QStringLiteral("房租")
                                        : kind == 2 ? QStringLiteral("业务收款") : QStringLiteral("外协付款"))
                                    .toUtf8();
        const int bill = 1 + (i % s.bills);
        const double amount = 10 + i % 500;
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_text(st, 2, code.constData(), code.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, date.constData(), date.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 4, billtype);
        sqlite3_bind_int(st, 5, kind);
        if (kind >= 2) {
            const QByteArray ref = QStringLiteral("YW-%1").arg(bill, 7, 10, QLatin1Char('0')).toUtf8();
            sqlite3_bind_int(st, 6, bill);
            sqlite3_bind_text(st, 7, ref.constData(), ref.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int(st, 8, 100000 + 1 + (bill % s.partners));
        } else {
            sqlite3_bind_null(st, 6);
            sqlite3_bind_null(st, 7);
            sqlite3_bind_null(st, 8);
        }
        sqlite3_bind_text(st, 9, item.constData(), item.size(), SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 10, billtype == 0 ? amount : 0);
        sqlite3_bind_double(st, 11, billtype == 0 ? 0 : amount);
        sqlite3_bind_int(st, 12, i % 3 == 0 ? 1 : 0);
        check(sqlite3_step(st), db, "charge");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    const QByteArray keys = QStringLiteral("delete from xt_tablekey where tablename='ac_charge';"
                                           "insert into xt_tablekey(tablename,maxkey) values('ac_charge',%1);")
                                .arg(c.charges)
                                .toUtf8();
    check(sqlite3_exec(db, keys.constData(), nullptr, nullptr, nullptr), db, "keys");
    check(sqlite3_exec(db, "COMMIT; ANALYZE; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db, "commit");
    vdb::closeRaw(db);
}

const ChargeShop &chargeShop()
{
    static ChargeShop c;
    static bool ready = false;
    if (ready)
        return c;
    const BenchShop &s = benchShop();
    const QByteArray env = qgetenv("VEL_BENCH_CHARGES_DIR");
    // Raised whenever the charges added differ: a copy with other charges is never taken for
    // a current one.
    constexpr int kChargesVersion = 2;
    c.dir = env.isEmpty() ? QStringLiteral("/tmp/vel-bench-charges-v%1-%2").arg(kChargesVersion).arg(benchScale())
                          : QString::fromLocal8Bit(env);
    c.key = s.key;
    c.charges = s.bills;
    if (!QFileInfo::exists(c.dir + QStringLiteral("/.complete"))) {
        std::fprintf(stderr, "copying the bench shop to %s and adding %d charges ...\n", qPrintable(c.dir), c.charges);
        QDir(c.dir).removeRecursively();
        QDir().mkpath(c.dir);
        for (const char *f : {"TP_datacfg6.3.mdb", "TP_gridcfg6.3.mdb", "TP_updatecfg6.3.mdb"}) {
            const QString name = QString::fromLatin1(f);
            if (!QFile::copy(s.dir + QLatin1Char('/') + name, c.dir + QLatin1Char('/') + name)) {
                std::fprintf(stderr, "charge shop: cannot copy %s\n", f);
                std::abort();
            }
        }
        addCharges(c, s);
        QFile marker(c.dir + QStringLiteral("/.complete"));
        marker.open(QIODevice::WriteOnly);
    }
    {
        // With VEL_BENCH_CHARGE_INDEXES set, a trial index for the register's state filter (not
        // part of the shipped schema); without it the copy runs on the shipped indexes alone.
        sqlite3 *db = vdb::openRaw(c.dir + QStringLiteral("/TP_datacfg6.3.mdb"), c.key);
        const char *sql = qEnvironmentVariableIsSet("VEL_BENCH_CHARGE_INDEXES")
                              ? "create index if not exists trial_ac_charge_state on ac_charge(billstate,billtype)"
                              : "drop index if exists trial_ac_charge_state";
        check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, "trial index");
        check(sqlite3_exec(db, "drop index if exists trial_ss_sale_due; drop index if exists trial_ss_sale_open;"
                           " drop index if exists idx_ss_sale_open",
                           nullptr, nullptr, nullptr),
              db, "trial indexes");
        vdb::closeRaw(db);
    }
    InitGlobals(c.dir);
    auto &pool = vdb::Pool::instance();
    pool.registerDef(sConDefData, DataFilePath(), c.key);
    pool.registerDef(sConDefGrid, GridFilePath(), c.key);
    pool.registerDef(sConDefUpdate, UpdateFilePath(), c.key);
    upgradeBenchShop(c.dir, c.key);
    iPageSize = 30;
    ready = true;
    return c;
}

// ---- the register ----

// Filters: 0 every charge, 1 本月, 2 pending receipts (kind 收款, state 待审核), 3 a search text.
QString registerWhere(int filter)
{
    switch (filter) {
    case 1:
        return QStringLiteral("1=1 and ") + DateFilterSql(QStringLiteral("本月"), QStringLiteral("a.billdate"));
    case 2:
        return QStringLiteral("1=1 and a.billtype=0 and a.billstate=0");
    case 3:
        return QStringLiteral(" a.billcode like '%0123%' escape '\\'");
    default:
        return QStringLiteral("1=1");
    }
}

// The same rows written the best way by hand: ranges on the date, no join in the count.
QString registerBareWhere(int filter)
{
    const QDate today = QDate::currentDate();
    switch (filter) {
    case 1:
        return QStringLiteral("a.billdate >= '%1' and a.billdate < '%2'")
            .arg(QDate(today.year(), today.month(), 1).toString(Qt::ISODate),
                 QDate(today.year(), today.month(), 1).addMonths(1).toString(Qt::ISODate));
    case 2:
        return QStringLiteral("a.billtype=0 and a.billstate=0");
    case 3:
        // with the charges' search index: the rows holding the text's rarer piece, then the text
        return QStringLiteral("a.chargeid in (select docid from ac_charge_fts where ac_charge_fts match '\"")
               + QString::fromUtf8(qgetenv("VEL_BENCH_BARE_TERM").isEmpty() ? "0123" : qgetenv("VEL_BENCH_BARE_TERM"))
               + QStringLiteral("\"') and a.billcode like '%0123%'");
    default:
        return QStringLiteral("1=1");
    }
}

void BM_RegisterPage_Layer(benchmark::State &state)
{
    chargeShop();
    const int filter = int(state.range(0));
    const bool last = state.range(1) == 1;
    const QString where = registerWhere(filter);
    vdb::MemTable t;
    RunQuery(t, qmPaged, sFromCharge, sFldCharge, QStringLiteral("chargeid desc"), 1, QStringLiteral("chargeid"), 1, where);
    const int page = last ? std::max(iPageCount, 1) : 1;
    for (auto _ : state) {
        RunQuery(t, qmPaged, sFromCharge, sFldCharge, QStringLiteral("chargeid desc"), 1, QStringLiteral("chargeid"), page,
                 where);
        benchmark::DoNotOptimize(t.rowCount());
    }
    benchRows(state, t.rowCount(), iRecCount);
}

// The bare page of a table newest first: the count on the table alone, the first page by its
// key downwards, the last page read from the other end. fields and join follow "select".
void bareNewestFirst(benchmark::State &state, const QString &table, const QString &key, const QString &fieldsAndJoin,
                     const QString &where, bool last, const QString &counterRow = QString())
{
    const ChargeShop &c = chargeShop();
    sqlite3 *db = vdb::openRaw(c.dir + QStringLiteral("/TP_datacfg6.3.mdb"), c.key);
    const QByteArray count =
        (counterRow.isEmpty() ? QStringLiteral("select count(*) from ") + table + QStringLiteral(" a where ") + where
                              : QStringLiteral("select rowcnt from xt_rowcount where tablename='") + counterRow + QLatin1Char('\''))
            .toUtf8();
    const qlonglong total = bareValue(db, count.constData());
    const qlonglong lastRows = total == 0 ? 0 : total - ((total - 1) / 30) * 30;
    const QString inner = QStringLiteral("select ") + fieldsAndJoin + QStringLiteral(" where ") + where;
    const QByteArray page =
        (last ? QStringLiteral("select * from (") + inner + QStringLiteral(" order by a.") + key + QStringLiteral(" asc limit ")
                    + QString::number(lastRows) + QStringLiteral(") order by ") + key + QStringLiteral(" desc")
              : inner + QStringLiteral(" order by a.") + key + QStringLiteral(" desc limit 30"))
            .toUtf8();
    int rows = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(bareValue(db, count.constData()));
        rows = runBare(db, page.constData());
    }
    vdb::closeRaw(db);
    benchRows(state, rows, double(total));
}

void BM_RegisterPage_Bare(benchmark::State &state)
{
    bareNewestFirst(state, QStringLiteral("ac_charge"), QStringLiteral("chargeid"),
                    QStringLiteral("a.*,b.name as by_companyname from ac_charge a left join aa_company b on "
                                   "a.companyid=b.companyid"),
                    registerBareWhere(int(state.range(0))), state.range(1) == 1,
                    // every charge: the schema's counter row holds the count
                    state.range(0) == 0 ? QStringLiteral("ac_charge") : QString());
}

// ---- the sale bills awaiting a receipt (业务收款) ----

// Pages: 0 the first page of a new filter with its count, 1 the middle page reached from the
// one before it (the count is known), 2 the last page of a new filter with its count, 3 the
// first page of a fuzzy search (模糊查询 "0123") with its count, 4-6 the first page with its
// count of the date filters 今年, 去年 and 本月.
enum DuePage { dueFirst, dueMiddle, dueLast, dueSearch, dueThisYear, dueLastYear, dueThisMonth };

const QString kDueSearchText = QStringLiteral("0123");

QString duePreset(DuePage kind)
{
    return kind == dueThisYear ? QStringLiteral("今年") : kind == dueLastYear ? QStringLiteral("去年")
                                : kind == dueThisMonth ? QStringLiteral("本月") : QString();
}

// The list as the window asks for it: its base condition "1=1" (or the search), the date
// filter, the due-bill condition, and the counter row of that condition.
ListQuery dueList(DuePage kind)
{
    QString base = QStringLiteral(" 1=1");
    if (kind == dueSearch) {
        base = BillSearchItems().at(0).condition;   // 模糊查询, as the window fills it in
        base.replace(QStringLiteral("%1"), LikeText(kDueSearchText));
    }
    const QString preset = duePreset(kind);
    if (!preset.isEmpty())
        base += QStringLiteral(" and ") + DateFilterSql(preset, QStringLiteral("a.billdate"));
    return ListQuery{sFromSale, sFldSale, QStringLiteral("saleid desc"), 1, QStringLiteral("saleid"),
                     base + QStringLiteral(" and ") + kDueBillCondition, {}, kDueBillCondition,
                     QStringLiteral("ss_sale.due")};
}

// The count and the keys of the page before the middle one.
struct DueShape {
    qlonglong total = 0;
    int pages = 0;
    qlonglong beforeMiddleLastKey = 0;   // the last (smallest) key of the page before the middle one
};
const DueShape &dueShape()
{
    static const DueShape d = [] {
        DueShape s;
        vdb::Connection c(sConDefData);
        s.total = c.scalar(QStringLiteral("select count(*) from ss_sale where balance<>0 and billstate=1")).toLongLong();
        s.pages = int((s.total + 29) / 30);
        s.beforeMiddleLastKey = c.scalar(QStringLiteral("select saleid from ss_sale where balance<>0 and billstate=1"
                                                        " order by saleid desc limit 1 offset ?"),
                                         {qlonglong(s.pages / 2 - 1) * 30 - 1})
                                    .toLongLong();
        return s;
    }();
    return d;
}

void BM_DueBillPage_Layer(benchmark::State &state)
{
    chargeShop();
    const auto kind = DuePage(state.range(0));
    const DueShape &shape = dueShape();
    const ListQuery q = dueList(kind);
    ListPageState counted;
    vdb::MemTable t;
    LoadListPage(t, q, 1, counted);
    const int page = kind == dueMiddle ? shape.pages / 2 : kind == dueLast ? std::max(iPageCount, 1) : 1;
    ListPageState from = counted;
    if (kind == dueMiddle) {
        from.page = page - 1;
        from.lastKey = shape.beforeMiddleLastKey;
        from.firstKey = shape.beforeMiddleLastKey;   // only the last key is used for the next page
    }
    for (auto _ : state) {
        ListPageState st = kind == dueMiddle ? from : ListPageState();
        LoadListPage(t, q, page, st);
        benchmark::DoNotOptimize(t.rowCount());
    }
    state.SetLabel(duePreset(kind).toStdString());
    benchRows(state, t.rowCount(), iRecCount);
}

// The best statements by hand for the same rows: the count from the counter row where the
// schema has one (the whole list), else counted over the bill table alone; the page by the key
// downwards (its keys from the bill table alone, then those bills joined), the last page read
// from the other end; the search looks the customer columns up in the customer table first.
void BM_DueBillPage_Bare(benchmark::State &state)
{
    const ChargeShop &c = chargeShop();
    const auto kind = DuePage(state.range(0));
    const DueShape &shape = dueShape();
    QString where = QStringLiteral("a.balance<>0 and a.billstate=1");
    QDate from, until;
    if (DateFilterPeriod(duePreset(kind), QDate::currentDate(), &from, &until))
        where = QStringLiteral("a.billdate>='%1' and a.billdate<'%2' and ")
                    .arg(from.toString(Qt::ISODate), until.toString(Qt::ISODate))
                + where;
    if (kind == dueSearch) {
        // with the search indexes: the rows holding both pieces of the text, then the text itself
        const QString like = QStringLiteral(" like '%") + kDueSearchText + QStringLiteral("%'");
        const QString match = QStringLiteral(" match '\"012\" \"123\"')");
        QStringList any;
        for (const char *col : {"a.billcode", "a.billdate", "a.linkman", "a.phone", "a.m_remark"})
            any << QString::fromLatin1(col) + like;
        where = QStringLiteral("((a.saleid in (select docid from ss_sale_fts where ss_sale_fts") + match
                + QStringLiteral(" and (") + any.join(QStringLiteral(" or "))
                + QStringLiteral(")) or a.companyid in (select companyid from aa_company where rowid in (select docid from"
                                 " aa_company_fts where aa_company_fts")
                + match + QStringLiteral(" and (name") + like + QStringLiteral(" or namecode") + like
                + QStringLiteral("))) and ") + where;
    }
    const bool counter = kind == dueFirst || kind == dueLast;
    sqlite3 *db = vdb::openRaw(c.dir + QStringLiteral("/TP_datacfg6.3.mdb"), c.key);
    const QByteArray count = counter ? QByteArray("select rowcnt from xt_rowcount where tablename='ss_sale.due'")
                                     : (QStringLiteral("select count(*) from ss_sale a where ") + where).toUtf8();
    const qlonglong total = bareValue(db, count.constData());
    const qlonglong lastRows = total == 0 ? 0 : total - ((total - 1) / 30) * 30;
    const QString fields = QStringLiteral("select a.*,b.name as by_companyname,b.disc as by_disc,b.useprice as by_useprice "
                                          "from ss_sale a left join aa_company b on a.companyid=b.companyid where a.saleid in ");
    const QString keys = QStringLiteral("(select a.saleid from ss_sale a where ") + where;
    QByteArray page;
    if (kind == dueLast)
        page = (fields + keys + QStringLiteral(" order by a.saleid asc limit ") + QString::number(lastRows)
                + QStringLiteral(") order by a.saleid desc"))
                   .toUtf8();
    else if (kind == dueMiddle)
        page = (fields + keys + QStringLiteral(" and a.saleid<") + QString::number(shape.beforeMiddleLastKey)
                + QStringLiteral(" order by a.saleid desc limit 30) order by a.saleid desc"))
                   .toUtf8();
    else
        page = (fields + keys + QStringLiteral(" order by a.saleid desc limit 30) order by a.saleid desc")).toUtf8();
    int rows = 0;
    for (auto _ : state) {
        if (kind != dueMiddle)   // on a page turn the count is known
            benchmark::DoNotOptimize(bareValue(db, count.constData()));
        rows = runBare(db, page.constData());
    }
    vdb::closeRaw(db);
    state.SetLabel(duePreset(kind).toStdString());
    benchRows(state, rows, double(total));
}

// ---- what the due-bill date index costs the writers ----

// 1000 new audited bills with an open balance saved, then 1000 due bills settled by receipts
// (balance 0), in one transaction rolled back afterwards; arg 0 with the due-bill date index,
// 1 without it (dropped inside the transaction). Every other index and trigger runs alike.
void BM_DueIndexWriteCost(benchmark::State &state)
{
    const ChargeShop &c = chargeShop();
    const bool without = state.range(0) == 1;
    sqlite3 *db = vdb::openRaw(c.dir + QStringLiteral("/TP_datacfg6.3.mdb"), c.key);
    vdb::registerTextIndexTokenizer(db);
    const qlonglong top = bareValue(db, "select max(saleid) from ss_sale");
    sqlite3_stmt *ins = nullptr, *settle = nullptr;
    check(sqlite3_prepare_v2(db, "insert into ss_sale(saleid,billcode,billsource,billdate,op_name,billtype,companyid,totalqty,"
                                 "totalamt,discamt,factamt,payamt,balance,billstate) values(?,?,0,date('now'),'admin',0,100001,1,"
                                 "100,0,100,0,100,1)",
                             -1, &ins, nullptr),
          db, "prep insert");
    check(sqlite3_prepare_v2(db, "update ss_sale set payamt=factamt, balance=0 where saleid=?", -1, &settle, nullptr), db,
          "prep settle");
    for (auto _ : state) {
        state.PauseTiming();
        check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
        if (without)
            check(sqlite3_exec(db, "drop index idx_ss_sale_due", nullptr, nullptr, nullptr), db, "drop");
        state.ResumeTiming();
        for (int i = 1; i <= 1000; ++i) {
            const QByteArray code = QStringLiteral("BENCH-%1").arg(i).toUtf8();
            sqlite3_bind_int64(ins, 1, top + i);
            sqlite3_bind_text(ins, 2, code.constData(), code.size(), SQLITE_TRANSIENT);
            check(sqlite3_step(ins), db, "insert");
            sqlite3_reset(ins);
            sqlite3_bind_int64(settle, 1, qlonglong(i) * 3 * 97);   // an audited bill (every third is)
            check(sqlite3_step(settle), db, "settle");
            sqlite3_reset(settle);
        }
        state.PauseTiming();
        check(sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr), db, "rollback");
        state.ResumeTiming();
    }
    sqlite3_finalize(ins);
    sqlite3_finalize(settle);
    vdb::closeRaw(db);
    state.SetLabel(without ? "without the index" : "with the index");
}

void registerArgs(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"filter", "last"});
    for (int f = 0; f <= 3; ++f)
        for (int last = 0; last <= 1; ++last)
            b->Args({f, last});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_RegisterPage_Layer)->Apply(registerArgs);
BENCHMARK(BM_RegisterPage_Bare)->Apply(registerArgs);
BENCHMARK(BM_DueIndexWriteCost)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DueBillPage_Layer)->ArgName("page")->DenseRange(dueFirst, dueThisMonth)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DueBillPage_Bare)->ArgName("page")->DenseRange(dueFirst, dueThisMonth)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    chargeShop();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
