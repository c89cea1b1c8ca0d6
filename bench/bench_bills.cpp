// The bill engine on the large generated shop: saving a 20-line sale bill through the save
// request against the same inserts made directly through the SQLCipher C API in one
// transaction, and auditing a bill (with and without a prepayment).
//
// Numbering works on a busy day (200 bills already numbered today). The bills written here
// are removed again at the end, and the partner's totals restored, so that the shared shop
// stays as the generator left it (only the key counters move on).
#include "BenchShop.h"

#include "bills/BillStates.h"
#include "bills/SaveRequest.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "platform/db/Database.h"

// Defining SQLITE_HAS_CODEC before the SQLCipher header makes it declare the keying functions used
// to open the encrypted shop file.
#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>

#include <cstdio>

namespace {

// Customer id that every bill written here carries, and whose totals resetShop sets back to 0.
const int kPartner = 100001;
// Number of detail rows newLines builds for each bill.
const int kLines = 20;


// Fourteen columns that newLines fills in order: the first four get "5", the other ten an empty
// string.
const char *kDigitCols[] = {"f1", "j1", "y1", "s1", "b1", "q1", "w1", "sw1", "bw1", "qw1", "yy1", "sy1", "by1", "qy1"};

// Takes the column layout of ss_saledetail, plus an empty by_goodsunit column, from a select
// filtered on saleid -1, then appends kLines rows to it.
vdb::MemTable newLines()
{
    vdb::Connection con(sConDefData);
    vdb::MemTable t = con.select(QStringLiteral("select a.*,'' as by_goodsunit from ss_saledetail a where a.saleid=-1"));
    // Turned on before the first append, so that every row appended below is recorded as a change
    // of the table.
    t.setLogChanges(true);
    for (int i = 0; i < kLines; ++i) {
        // Quantity cycles through 1,2,3,4, and price rises by 1 per row. For i=0 this gives amt =
        // 1*12.5*1.2*0.8 = 12.0; for i=5 it gives 2*17.5*0.96 = 33.6.
        const double qty = 1 + i % 4, price = 12.5 + i, w = 1.2, h = 0.8;
        const double amt = qty * price * w * h;
        t.append();
        t.setFieldValue(QStringLiteral("goodsid"), 1);
        t.setFieldValue(QStringLiteral("tablecode"), QStringLiteral("CP0001"));
        t.setFieldValue(QStringLiteral("name"), QStringLiteral("户外喷绘"));
        t.setFieldValue(QStringLiteral("goodsmodal"), QStringLiteral("520g"));
        t.setFieldValue(QStringLiteral("unitid"), 1);
        t.setFieldValue(QStringLiteral("texture_name"), QStringLiteral("灯布"));
        t.setFieldValue(QStringLiteral("craftwork_name"), QStringLiteral("打扣眼"));
        t.setFieldValue(QStringLiteral("workcontent"), QStringLiteral("门头广告第%1幅").arg(i + 1));
        t.setFieldValue(QStringLiteral("qty"), qty);
        t.setFieldValue(QStringLiteral("price"), price);
        t.setFieldValue(QStringLiteral("disc"), 1.0);
        t.setFieldValue(QStringLiteral("newprice"), price);
        t.setFieldValue(QStringLiteral("taxrate"), 0.0);
        t.setFieldValue(QStringLiteral("taxamt"), 0.0);
        t.setFieldValue(QStringLiteral("amt"), amt);
        t.setFieldValue(QStringLiteral("d_width"), w);
        t.setFieldValue(QStringLiteral("d_height"), h);
        // Area of one piece is 1.2*0.8 = 0.96; t_marea multiplies that by the quantity.
        t.setFieldValue(QStringLiteral("d_marea"), w * h);
        t.setFieldValue(QStringLiteral("t_marea"), qty * w * h);
        t.setFieldValue(QStringLiteral("d_remark"), QStringLiteral("加急"));
        t.setFieldValue(QStringLiteral("myprocessflag"), false);
        t.setFieldValue(QStringLiteral("ot_flag"), false);
        // The bound 14 is the size of kDigitCols.
        for (int d = 0; d < 14; ++d)
            t.setFieldValue(QString::fromLatin1(kDigitCols[d]), d < 4 ? QStringLiteral("5") : QString());
        // Each row is posted before the next append.
        t.post();
    }
    return t;
}

// totalamt, factamt and balance all take the sum of amt over the rows. totalqty is a fixed 50,
// which matches the quantity pattern: (1+2+3+4) repeated five times. cnamt is fixed text and is
// not derived from the sum.
MasterFields headerOf(const vdb::MemTable &t, double payamt)
{
    double total = 0;
    for (int r = 0; r < t.rowCount(); ++r)
        total += t.value(r, QStringLiteral("amt")).toDouble();
    MasterFields m;
    m.add(QStringLiteral("billsource"), 0)
        .add(QStringLiteral("billdate"), QDate::currentDate())
        .add(QStringLiteral("op_name"), sOperName)
        .add(QStringLiteral("billtype"), 0)
        .add(QStringLiteral("companyid"), kPartner)
        .add(QStringLiteral("linkman"), QStringLiteral("李经理"))
        .add(QStringLiteral("phone"), QStringLiteral("13800000000"))
        .add(QStringLiteral("adr"), QStringLiteral("中山路88号"))
        .add(QStringLiteral("jhfs_name"), QStringLiteral("送货"))
        .add(QStringLiteral("ywy_name"), QStringLiteral("张三"))
        .add(QStringLiteral("department_name"), QStringLiteral("业务部"))
        .add(QStringLiteral("skfs_name"), QStringLiteral("现金"))
        .add(QStringLiteral("m_remark"), QStringLiteral("周五前安装"))
        .add(QStringLiteral("totalqty"), 50.0)
        .add(QStringLiteral("totalamt"), total)
        .add(QStringLiteral("discamt"), 0.0)
        .add(QStringLiteral("factamt"), total)
        .add(QStringLiteral("payamt"), payamt)
        .add(QStringLiteral("balance"), total)
        .add(QStringLiteral("cnamt"), QStringLiteral("壹仟元整"));
    return m;
}

// Builds a fresh line table and header on every call. An empty code leaves numbering to the save,
// while a given code is used as is.
SaveRequest saleRequest(double payamt, const QString &code = QString())
{
    const vdb::MemTable lines = newLines();
    const MasterFields m = headerOf(lines, payamt);
    SaveRequest r;
    r.setMaster(1, 0, 1, QStringLiteral("ss_sale"), m.columns(), m.values(), QStringLiteral("saleid"), 0, code, 4, 1,
                QString());
    // Attaches the appended lines to the request as ss_saledetail rows keyed by saledetailid.
    AddDetailTable(lines, r, 0, QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"));
    return r;
}

// Removes a bill written by a benchmark run with its lines, receipts and log rows.
void removeBill(int saleId)
{
    // Runs in one transaction, so the bill and everything tied to it go together.
    vdb::Connection con(sConDefData);
    con.begin();
    // The log rows go first because their logflag 2 branch finds the receipts through ac_charge;
    // deleting the charges first would leave those rows behind. Bill log rows match on billid, and
    // receipt log rows match on the chargeids of charges that point at this bill with
    // referbilltype 2.
    con.exec(QStringLiteral("delete from xt_log where (billid=? and logflag=0) or (logflag=2 and billid in "
                            "(select chargeid from ac_charge where referbilltype=2 and referbillid=?))"),
             {saleId, saleId});
    con.exec(QStringLiteral("delete from ac_charge where referbilltype=2 and referbillid=?"), {saleId});
    con.exec(QStringLiteral("delete from ss_saledetail where saleid=?"), {saleId});
    con.exec(QStringLiteral("delete from ss_sale where saleid=?"), {saleId});
    con.commit();
}

// A busy day: kBusyDay bills already numbered today, so that numbering looks at a day's
// worth of codes. Each timed save is removed again (untimed), so the day stays that size.
const int kBusyDay = 200;

// Ids start at shop.bills + 2000001, above every generated bill, so resetShop removes them again.
// Codes run YW-<today>-0001 to YW-<today>-0200.
void seedBusyDay()
{
    vdb::Connection con(sConDefData);
    con.begin();
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    for (int i = 1; i <= kBusyDay; ++i)
        con.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,companyid,factamt,balance)values(?,?,?,?,100,100)"),
                 {benchShop().bills + 2000000 + i, QStringLiteral("YW-%1-%2").arg(day).arg(i, 4, 10, QLatin1Char('0')),
                  QDate::currentDate(), kPartner});
    con.commit();
}

// The request is built once outside the loop, and each iteration writes it as a new bill.
void BM_SaveBill20_Engine(benchmark::State &state)
{
    benchShop();
    // arg 0: an empty code, every run numbers the bill; arg 1: the code is given
    const SaveRequest r = saleRequest(0, state.range(0) ? QStringLiteral("GIVEN-1") : QString());
    for (auto _ : state) {
        // Only this save is timed; the check and the removal below run paused.
        const QJsonObject rep = ExecSaveRequest(r);
        state.PauseTiming();
        // A non-empty msg in the reply is treated as a failed save and ends the run.
        if (!rep.value(QStringLiteral("msg")).toString().isEmpty()) {
            state.SkipWithError(qPrintable(rep.value(QStringLiteral("msg")).toString()));
            break;
        }
        // The new key comes back in m_pkid as text. Removing the bill keeps the day at kBusyDay
        // numbered bills and means the given code GIVEN-1 never meets an earlier copy of itself.
        removeBill(rep.value(QStringLiteral("m_pkid")).toString().toInt());
        state.ResumeTiming();
    }
    // Reports the process's peak resident memory as a counter.
    state.counters["peak_rss_kib"] = double(peakRssKiB());
}

// The same header, lines and log row inserted directly: statements prepared once, values
// bound, keys counted in memory, one transaction per bill.
void BM_SaveBill20_Direct(benchmark::State &state)
{
    const BenchShop &s = benchShop();
    const vdb::MemTable lines = newLines();
    const MasterFields m = headerOf(lines, 0);
    // Opens the shop file directly with the shop's key, outside the connection pool.
    sqlite3 *db = vdb::openRaw(s.dir + QStringLiteral("/TP_datacfg6.3.mdb"), s.key);
    auto prep = [&](const QString &sql) {
        sqlite3_stmt *st = nullptr;
        const QByteArray u = sql.toUtf8();
        if (sqlite3_prepare_v2(db, u.constData(), u.size(), &st, nullptr) != SQLITE_OK)
            std::fprintf(stderr, "prepare: %s\n", sqlite3_errmsg(db));
        return st;
    };
    // header: the literal values of the request, plus code and key bound
    sqlite3_stmt *head = prep(QStringLiteral("insert into ss_sale(") + m.columns() + QStringLiteral(",billcode,saleid)values(")
                              + m.values() + QStringLiteral(",?,?)"));
    // The columns are chosen by their values in the first row. Field 0, by_ columns and saleid are
    // skipped, and so is any column that is null there, which is then left out for every row.
    QStringList cols;
    QVector<int> fieldIdx;
    for (int f = 1; f < lines.fieldCount(); ++f) {
        if (lines.field(f).name.startsWith(QLatin1String("by_")) || lines.field(f).name == QLatin1String("saleid"))
            continue;
        if (lines.value(0, f).isNull())
            continue;
        cols << lines.field(f).name;
        fieldIdx << f;
    }
    QStringList marks;
    // Two extra placeholders are added for saleid and saledetailid, which are bound after the
    // chosen columns.
    for (int i = 0; i < cols.size() + 2; ++i)
        marks << QStringLiteral("?");
    sqlite3_stmt *line = prep(QStringLiteral("insert into ss_saledetail(") + cols.join(QLatin1Char(','))
                              + QStringLiteral(",saleid,saledetailid)values(") + marks.join(QLatin1Char(',')) + QLatin1Char(')'));
    sqlite3_stmt *log = prep(QStringLiteral("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)values(?,?,?,?,?,0,?)"));
    vdb::Connection keys(sConDefData);
    // Keys are counted in memory from a million above the current maximum. coalesce covers an
    // empty xt_log; for the other two tables a null maximum would convert to 0.
    qlonglong saleKey = keys.scalar(QStringLiteral("select max(saleid) from ss_sale")).toLongLong() + 1000000;
    qlonglong lineKey = keys.scalar(QStringLiteral("select max(saledetailid) from ss_saledetail")).toLongLong() + 1000000;
    qlonglong logKey = keys.scalar(QStringLiteral("select coalesce(max(logid),0) from xt_log")).toLongLong() + 1000000;
    const QByteArray oper = sOperName.toUtf8(), text = QStringLiteral("【新增】单据").toUtf8();
    for (auto _ : state) {
        // BEGIN IMMEDIATE takes the write lock at the start, so the inserts do not have to upgrade
        // a read lock midway.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const qlonglong sid = ++saleKey;
        const QByteArray code = QStringLiteral("DIRECT-%1").arg(sid).toUtf8();
        sqlite3_bind_text(head, 1, code.constData(), code.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int64(head, 2, sid);
        sqlite3_step(head);
        // Resetting lets the prepared insert run again; the next iteration overwrites its
        // bindings.
        sqlite3_reset(head);
        for (int r = 0; r < lines.rowCount(); ++r) {
            int k = 1;
            for (int f : fieldIdx) {
                const QVariant &v = lines.value(r, f);
                // Integer and Bool fields are bound as 64-bit integers, Number fields as doubles,
                // and every other type as UTF-8 text.
                switch (lines.field(f).type) {
                case vdb::FieldType::Integer:
                case vdb::FieldType::Bool:
                    sqlite3_bind_int64(line, k, v.toLongLong());
                    break;
                case vdb::FieldType::Number:
                    sqlite3_bind_double(line, k, v.toDouble());
                    break;
                default: {
                    const QByteArray b = v.toString().toUtf8();
                    sqlite3_bind_text(line, k, b.constData(), b.size(), SQLITE_TRANSIENT);
                }
                }
                ++k;
            }
            // After the field loop, k is cols.size()+1, which is the saleid placeholder; the line
            // key takes the last one.
            sqlite3_bind_int64(line, k++, sid);
            sqlite3_bind_int64(line, k, ++lineKey);
            sqlite3_step(line);
            sqlite3_reset(line);
        }
        const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
        sqlite3_bind_text(log, 1, oper.constData(), oper.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(log, 2, now.constData(), now.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(log, 3, text.constData(), text.size(), SQLITE_TRANSIENT);
        sqlite3_bind_text(log, 4, code.constData(), code.size(), SQLITE_TRANSIENT);
        sqlite3_bind_int64(log, 5, sid);
        sqlite3_bind_int64(log, 6, ++logKey);
        sqlite3_step(log);
        sqlite3_reset(log);
        // Only the commit is checked; a failing step surfaces here or goes unreported.
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
    }
    // The statements are finalized before the raw handle is closed.
    sqlite3_finalize(head);
    sqlite3_finalize(line);
    sqlite3_finalize(log);
    vdb::closeRaw(db);
    state.counters["peak_rss_kib"] = double(peakRssKiB());
}

// Audit of a saved 20-line bill; the save and the removal of each bill are not timed.
// Arg: the prepayment (300 writes and audits the advance receipt).
void BM_AuditBill(benchmark::State &state)
{
    // Makes sure the shared shop exists before the request is built.
    benchShop();
    // The argument becomes payamt in the header, so 300 makes the save write a prepayment.
    const SaveRequest r = saleRequest(double(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        const QJsonObject rep = ExecSaveRequest(r);
        const int id = rep.value(QStringLiteral("m_pkid")).toString().toInt();
        state.ResumeTiming();
        // Only the audit is timed; an empty message means it succeeded.
        const QString msg = ChangeBillState(btSale, opAudit, 0, id);
        state.PauseTiming();
        if (!msg.isEmpty()) {
            state.SkipWithError(qPrintable(msg));
            break;
        }
        removeBill(id);
        state.ResumeTiming();
    }
    state.counters["peak_rss_kib"] = double(peakRssKiB());
}

// Puts the shop back as the generator made it: its bills only, none of the receipts and log
// rows of later bills, the benchmark partner's totals 0. Runs before (a run that was cut short leaves rows
// behind) and after the benchmarks.
void resetShop()
{
    // Every key above shop.bills belongs to a row written after the generator ran.
    const BenchShop &shop = benchShop();
    vdb::Connection con(sConDefData);
    con.begin();
    con.exec(QStringLiteral("delete from ss_saledetail where saleid>?"), {shop.bills});
    con.exec(QStringLiteral("delete from ss_sale where saleid>?"), {shop.bills});
    // As in removeBill, the log rows are deleted while the charges their subquery reads still
    // exist.
    con.exec(QStringLiteral("delete from xt_log where (logflag=0 and billid>?) or (logflag=2 and billid in "
                            "(select chargeid from ac_charge where referbilltype=2 and referbillid>?))"),
             {shop.bills, shop.bills});
    con.exec(QStringLiteral("delete from ac_charge where referbilltype=2 and referbillid>?"), {shop.bills});
    // Zeroes the customer's totals, which the audits in this file move.
    con.exec(QStringLiteral("update aa_company set t_s_amt=0,t_f_amt=0,t_balance=0 where companyid=?"), {kPartner});
    con.commit();
    // Runs after the commit, because a checkpoint cannot complete inside an open write
    // transaction. TRUNCATE also empties the WAL file.
    con.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

} // namespace

// Each argument runs five repetitions, and only their mean, median and spread are shown.
BENCHMARK(BM_SaveBill20_Engine)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_SaveBill20_Direct)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);
BENCHMARK(BM_AuditBill)->Arg(0)->Arg(300)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true);

int main(int argc, char **argv)
{
    // The Qt application object is created before any Qt date or string work.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Exits with 1 when an argument is not one the benchmark library knows.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // Clears rows that an interrupted earlier run left behind before new ones are seeded.
    resetShop();
    // Set before seeding and before any request is built, since headerOf and the direct log insert
    // both read it.
    sOperName = QStringLiteral("基准");
    // Seeds after the reset, which would otherwise delete these rows; the final reset removes them
    // again.
    seedBusyDay();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    resetShop();
    return 0;
}
