/*
 * Builds the large benchmark shop once per process and gives the benchmarks bare SQLCipher helpers
 * to compare against. benchShop() works out the sizes from the scale, picks the folder, sets the
 * globals and the key, and runs generate() when the folder has no completion marker. generate()
 * writes partners, bills with their lines, log rows and key counters in one transaction, then
 * leaves the marker. After that, benchShop() makes a fresh layout file, registers the three
 * connection definitions and calls upgradeBenchShop(). The static shop and its ready flag make
 * every later call return at once; runBare and bareValue share prepareBare.
 */
#include "BenchShop.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "data/DataFiles.h"
#include "platform/db/Database.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <sys/resource.h>
#include <cstdio>
#include <cstdlib>

double benchScale()
{
    // VEL_BENCH_SCALE is read as a double: "0.1" gives 0.1, while unset, unparsable, zero or
    // negative values all give 1.0.
    const QByteArray s = qgetenv("VEL_BENCH_SCALE");
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok && v > 0 ? v : 1.0;
}

long peakRssKiB()
{
    rusage u{};
    // ru_maxrss is the peak of the whole process so far, so successive calls never report less.
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

namespace {
// The statement prepared with its parameters bound; aborts on a bad statement.
sqlite3_stmt *prepareBare(sqlite3 *db, const char *sql, std::initializer_list<long long> params)
{
    sqlite3_stmt *st = nullptr;
    // Length -1 reads the statement up to its terminating NUL. A statement that fails to prepare
    // is printed with its error and aborts, so no figure is ever timed on a broken statement.
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
        std::abort();
    }
    // Parameters go to positions 1, 2, … in list order, so {7, 42} binds ?1=7 and ?2=42; only
    // integers can be bound.
    int i = 0;
    for (long long p : params)
        sqlite3_bind_int64(st, ++i, p);
    return st;
}
} // namespace

long long bareValue(sqlite3 *db, const char *sql, std::initializer_list<long long> params)
{
    sqlite3_stmt *st = prepareBare(db, sql, params);
    // Only the first column of the first row is read; an empty result and a count of zero both
    // give 0.
    const long long v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    return v;
}

int runBare(sqlite3 *db, const char *sql, std::initializer_list<long long> params)
{
    sqlite3_stmt *st = prepareBare(db, sql, params);
    int rows = 0;
    // Stepping stops on anything other than a row, so an error part-way ends the loop the same as
    // done and returns the rows counted so far.
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0, n = sqlite3_column_count(st); c < n; ++c) {
            const unsigned char *text = sqlite3_column_text(st, c);
            // The empty asm takes the pointer as an input and clobbers memory, so the compiler
            // cannot drop the column reads; each column is still converted to text.
            asm volatile("" : : "r"(text) : "memory");   // keep the read
        }
        ++rows;
    }
    sqlite3_finalize(st);
    return rows;
}

static void check(int rc, sqlite3 *db, const char *what)
{
    // Step results pass through this check too, so SQLITE_DONE and SQLITE_ROW count as success
    // alongside SQLITE_OK.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "bench shop: %s: %s\n", what, sqlite3_errmsg(db));
        std::abort();
    }
}

static void generate(const BenchShop &s)
{
    const QString err = vdata::createDataFiles(s.dir, s.key, true);
    if (!err.isEmpty()) {
        std::fprintf(stderr, "bench shop: %s\n", qPrintable(err));
        std::abort();
    }
    sqlite3 *db = vdb::openRaw(s.dir + QStringLiteral("/TP_datacfg6.3.mdb"), s.key);
    // A page cache that holds the whole shop while it is written: a smaller one spills pages
    // to the log (each encrypted, and decrypted again when read back) many times over.
    check(sqlite3_exec(db, "PRAGMA synchronous=OFF; PRAGMA cache_size=-1500000; BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt *st = nullptr;
    check(sqlite3_prepare_v2(db, "insert into aa_company(companyid,name,namecode,tablecode,customerflag,providerflag,useflag,disc,useprice,t_s_amt,t_f_amt,t_balance) values(?,?,?,?,?,?,0,1,0,0,0,0)", -1, &st, nullptr), db, "prep company");
    // Partner keys run from 100001 to 100000+partners, and the table code is KH plus six digits
    // (i=42 gives KH000042). Every fifth partner is a provider (i=5); the rest are customers.
    for (int i = 1; i <= s.partners; ++i) {
        const QByteArray name = QStringLiteral("客户%1").arg(i).toUtf8();
        const QByteArray code = QStringLiteral("KH%1").arg(i, 6, 10, QLatin1Char('0')).toUtf8();
        sqlite3_bind_int(st, 1, 100000 + i);
        sqlite3_bind_text(st, 2, name.constData(), name.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, "KH", 2, SQLITE_STATIC);
        sqlite3_bind_text(st, 4, code.constData(), code.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 5, i % 5 != 0);
        sqlite3_bind_int(st, 6, i % 5 == 0);
        check(sqlite3_step(st), db, "company");
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_stmt *bill = nullptr, *line = nullptr;
    check(sqlite3_prepare_v2(db, "insert into ss_sale(saleid,billcode,billsource,billdate,op_name,billtype,companyid,totalqty,totalamt,discamt,factamt,payamt,balance,billstate) values(?,?,0,?,'admin',0,?,?,?,0,?,0,?,?)", -1, &bill, nullptr), db, "prep bill");
    check(sqlite3_prepare_v2(db, "insert into ss_saledetail(saledetailid,saleid,goodsid,name,qty,price,disc,newprice,amt,d_width,d_height,d_marea,t_marea) values(?,?,1,'喷绘写真',?,?,1,?,?,1.2,0.8,0.96,?)", -1, &line, nullptr), db, "prep line");
    // ten years of bills, the last day the one the shop is made on, so that the date
    // presets find rows
    const QDate start = QDate::currentDate().addDays(-3649);
    qlonglong lineId = 0;
    for (int b = 1; b <= s.bills; ++b) {
        // Day offset is (b-1)*3650/bills in integer division. The last bill gets offset 3649,
        // which is today, and 1 000 000 bills give about 274 a day. The qlonglong keeps 999
        // 999*3650 from overflowing int.
        const QDate d = start.addDays((qlonglong(b - 1) * 3650) / s.bills);
        // Bill codes look like YW-202401-0000042: the bill's month, then the bill number padded to
        // seven digits.
        const QByteArray code = QStringLiteral("YW-%1-%2").arg(d.toString(QStringLiteral("yyyyMM"))).arg(b, 7, 10, QLatin1Char('0')).toUtf8();
        const QByteArray date = d.toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
        double total = 0;
        for (int l = 0; l < s.linesPerBill; ++l) {
            // Quantity runs 1–9 and price 10–99: b=1, l=0 gives qty 2, price 17, amt 34, and a
            // total area of 2*0.96.
            const double qty = 1 + (b + l) % 9, price = 10 + (b * 7 + l) % 90;
            const double amt = qty * price;
            total += amt;
            sqlite3_bind_int64(line, 1, ++lineId);
            sqlite3_bind_int(line, 2, b);
            sqlite3_bind_double(line, 3, qty);
            sqlite3_bind_double(line, 4, price);
            sqlite3_bind_double(line, 5, price);
            sqlite3_bind_double(line, 6, amt);
            sqlite3_bind_double(line, 7, qty * 0.96);
            check(sqlite3_step(line), db, "line");
            sqlite3_reset(line);
        }
        // The bill is written after its lines so that its totals carry the sum of the line
        // amounts; its key b is the saleid its lines were given.
        sqlite3_bind_int(bill, 1, b);
        sqlite3_bind_text(bill, 2, code.constData(), code.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(bill, 3, date.constData(), date.size(), SQLITE_TRANSIENT);
        // Partner 100000+1+(b%partners) cycles over every partner, providers included; b=partners
        // lands on 100001.
        sqlite3_bind_int(bill, 4, 100000 + 1 + (b % s.partners));
        sqlite3_bind_double(bill, 5, s.linesPerBill);
        sqlite3_bind_double(bill, 6, total);
        sqlite3_bind_double(bill, 7, total);
        sqlite3_bind_double(bill, 8, total);
        // Every third bill is written with billstate 1, the rest with 0.
        sqlite3_bind_int(bill, 9, b % 3 == 0 ? 1 : 0);
        check(sqlite3_step(bill), db, "bill");
        sqlite3_reset(bill);
    }
    sqlite3_finalize(bill);
    sqlite3_finalize(line);
    // the system log: as many rows as bills, spread over the same days with their times
    sqlite3_stmt *log = nullptr;
    check(sqlite3_prepare_v2(db, "insert into xt_log(logid,op_name,opdate,opcontent,billcode,billid,logflag) values(?,'admin',?,?,?,?,?)", -1, &log, nullptr), db, "prep log");
    const QDateTime logStart(start, QTime(0, 0));
    for (int i = 1; i <= s.logRows; ++i) {
        // Log times are spread in seconds over the same 3650 days, with the same qlonglong guard
        // against overflow.
        const QDateTime t = logStart.addSecs((qlonglong(i - 1) * 3650 * 86400) / s.logRows);
        const QByteArray when = t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
        const QByteArray text = QStringLiteral("保存业务单 %1").arg(i).toUtf8();
        const QByteArray code = QStringLiteral("YW-%1").arg(i, 7, 10, QLatin1Char('0')).toUtf8();
        sqlite3_bind_int(log, 1, i);
        sqlite3_bind_text(log, 2, when.constData(), when.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(log, 3, text.constData(), text.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(log, 4, code.constData(), code.size(), SQLITE_TRANSIENT);
        // Log rows point at bills 1+i%bills in turn.
        sqlite3_bind_int(log, 5, 1 + i % s.bills);
        sqlite3_bind_int(log, 6, i % 4);
        check(sqlite3_step(log), db, "log");
        sqlite3_reset(log);
    }
    sqlite3_finalize(log);
    // Each counter is deleted and then written with the highest key used, so that keys the program
    // hands out later follow the generated rows.
    const QString keys = QStringLiteral(
        "delete from xt_tablekey where tablename in ('aa_company','ss_sale','ss_saledetail');"
        "insert into xt_tablekey(tablename,maxkey) values('aa_company',%1);"
        "insert into xt_tablekey(tablename,maxkey) values('ss_sale',%2);"
        "insert into xt_tablekey(tablename,maxkey) values('ss_saledetail',%3);"
        "delete from xt_tablekey where tablename='xt_log';"
        "insert into xt_tablekey(tablename,maxkey) values('xt_log',%4);")
                             .arg(100000 + s.partners).arg(s.bills).arg(lineId).arg(s.logRows);
    check(sqlite3_exec(db, keys.toUtf8().constData(), nullptr, nullptr, nullptr), db, "keys");
    // ANALYZE gives the planner statistics for the new rows, and the TRUNCATE checkpoint folds the
    // write-ahead log back into the file.
    check(sqlite3_exec(db, "COMMIT; ANALYZE; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), db, "commit");
    vdb::closeRaw(db);
    // The marker is written only after everything else succeeded. A generation that aborted leaves
    // none, so the next run generates again.
    QFile marker(s.dir + QStringLiteral("/.complete"));
    marker.open(QIODevice::WriteOnly);
}

void upgradeBenchShop(const QString &dir, const QString &key)
{
    // The upgrade file is made anew in the shop folder, so the upgrade runs on this build's
    // shipped SQL.
    const QString fault = vdata::createDataFile(vdata::Which::Update, dir + QLatin1Char('/') + vdata::fileName(vdata::Which::Update),
                                                key, true);
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "bench shop: cannot refresh the upgrade file: %s\n", qPrintable(fault));
        std::abort();
    }
    vdb::Pool::instance().closeIdle();
    UpgradeDatabaseSchema();
    vdb::Connection con(sConDefData);
    // The version is read back from the data file; a value below iAppDbVer means the upgrade did
    // not reach this build's schema.
    const int ver = con.scalar(QStringLiteral("select cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'")).toInt();
    if (ver < iAppDbVer) {
        std::fprintf(stderr, "bench shop: the schema upgrade of %s failed (see ErrorLog)\n", qPrintable(dir));
        std::abort();
    }
    // The generator analyzed the shop: an index a later schema version added gets its
    // statistics too, so that the planner weighs it like the others (a file the program made
    // has statistics for none).
    if (con.scalar(QStringLiteral("select count(*) from sqlite_master where name='sqlite_stat1'")).toInt() > 0) {
        // Indexes with no SQL are the automatic ones and are left out. Each remaining index on
        // these tables that has no statistics row is analyzed on its own, with its name in double
        // quotes.
        const vdb::MemTable missing = con.select(QStringLiteral(
            "select name from sqlite_master where type='index' and sql is not null"
            " and tbl_name in ('ss_sale','ot_out','ac_charge','ss_saledetail','ot_outdetail','xt_log','aa_company')"
            " and name not in (select idx from sqlite_stat1 where idx is not null)"));
        for (int r = 0; r < missing.rowCount(); ++r)
            con.exec(QStringLiteral("analyze \"") + missing.value(r, 0).toString() + QLatin1Char('"'));
    }
}

const BenchShop &benchShop()
{
    // Both statics persist, so only the first call does the work and every caller shares one shop.
    static BenchShop s;
    static bool ready = false;
    if (ready)
        return s;
    const double scale = benchScale();
    // At scale 1 this gives 100 000 partners and 1 000 000 bills. The floors of 10 and 100 hold
    // for tiny scales: 0.00001 would otherwise give 1 and 10.
    s.partners = std::max(10, int(100000 * scale));
    s.bills = std::max(100, int(1000000 * scale));
    s.logRows = s.bills;
    s.linesPerBill = 5;
    QByteArray dirEnv = qgetenv("VEL_BENCH_DIR");
    // The generator's version is part of the default folder: a shop of an older generator
    // is never taken for a current one.
    s.dir = dirEnv.isEmpty() ? QStringLiteral("/tmp/vel-bench-shop-v%1-%2").arg(kBenchShopVersion).arg(scale)
                             : QString::fromLocal8Bit(dirEnv);
    QDir().mkpath(s.dir);
    // InitGlobals gets the shop folder before the key and the file paths below are asked for.
    InitGlobals(s.dir);
    s.key = DefaultDbKey();
    if (!QFileInfo::exists(s.dir + QStringLiteral("/.complete"))) {
        std::fprintf(stderr, "generating the bench shop in %s (%d partners, %d bills) ...\n", qPrintable(s.dir), s.partners, s.bills);
        generate(s);
    }
    // The layouts are the program's own, not the shop's: they are made afresh from this build's
    // shipped rows, so that a shop generated before a window's layout was shipped still shows
    // that window with its columns (and its pages are timed with their cells painted).
    static QTemporaryDir layoutDir;
    const QString layouts = layoutDir.filePath(vdata::fileName(vdata::Which::Grid));
    const QString layoutErr = vdata::createDataFile(vdata::Which::Grid, layouts, s.key, true);
    if (!layoutErr.isEmpty())
        std::fprintf(stderr, "layouts: %s\n", qPrintable(layoutErr));
    auto &pool = vdb::Pool::instance();
    pool.registerDef(sConDefData, DataFilePath(), s.key);
    // If making the layout file failed, the shop's own layout file is registered instead.
    pool.registerDef(sConDefGrid, layoutErr.isEmpty() ? layouts : GridFilePath(), s.key);
    pool.registerDef(sConDefUpdate, UpdateFilePath(), s.key);
    // The upgrade runs on every first call, on a freshly generated shop as well as a reused one.
    upgradeBenchShop(s.dir, s.key);
    ready = true;
    return s;
}
