// Batch 审核 of many pending sale bills on the large shop: through the sale query 业务查询 (the
// ticked rows, the worker, the state batch, the audited rows written back into the list) and
// through the state engine alone, each beside the same reads, updates and log rows written
// plainly through the SQLCipher C API in one transaction. The program's side runs signed in
// as the shipped administrator, as the windows do: its writers test the operator as they write.
//
// Batch 删除 of 10 000 and 50 000 pending sale bills of two lines each the same ways (the rows
// leaving the list of 业务查询), and of outsourcing orders through 外协查询: each beside the
// same reads, deletions and log rows written plainly in one transaction.
//
// Every run adds its own pending bills dated today (not timed) and takes them away again with
// their lines and log rows, and gives the partners their totals back, so that the shared shop
// stays as the generator left it (only the key counters move on).
#include "BenchShop.h"
#include "BenchRows.h"
#include "BenchWindows.h"

#include "bills/BillStates.h"
#include "core/Globals.h"
#include "core/widgets/Worker.h"
#include "platform/db/Database.h"
#include "platform/grid/DataGrid.h"
#include "outsourcing/OT_OutQuery1.h"
#include "sales/SS_SaleQuery1.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QEventLoop>
#include <QHash>
#include <algorithm>
#include <memory>

namespace {

const int kPartners = 40;   // the customers the bills are spread over

// The first key of the benchmark's bills: far above the shop's own.
qlonglong firstBillKey()
{
    return qlonglong(benchShop().bills) + 5000000;
}

int partnerOf(int i)
{
    return 100001 + (i % kPartners) * 5 + 1;   // customers: every fifth partner is a supplier
}

QHash<int, QVector<double>> g_totals;   // the partners' totals before the run

// n pending bills dated today, keys from firstBillKey() on, of linesPerBill lines each; sale
// bills, or with out outsourcing orders.
QVector<int> addPendingBills(int n, int linesPerBill = 0, bool out = false)
{
    vdb::Connection con(sConDefData);
    if (g_totals.isEmpty()) {
        for (int p = 0; p < kPartners; ++p) {
            const vdb::MemTable t = con.select(QStringLiteral("select t_s_amt,t_f_amt,t_balance from aa_company where companyid=?"),
                                               {partnerOf(p)});
            g_totals.insert(partnerOf(p), {t.value(0, 0).toDouble(), t.value(0, 1).toDouble(), t.value(0, 2).toDouble()});
        }
    }
    con.begin();
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString table = out ? QStringLiteral("ot_out") : QStringLiteral("ss_sale");
    const QString key = out ? QStringLiteral("outid") : QStringLiteral("saleid");
    const QString lines = out ? QStringLiteral("ot_outdetail") : QStringLiteral("ss_saledetail");
    const QString lineKey = out ? QStringLiteral("outdetailid") : QStringLiteral("saledetailid");
    qlonglong nextLine = con.scalar(QStringLiteral("select coalesce(max(%1),0) from %2").arg(lineKey, lines)).toLongLong() + 1;
    QVector<int> ids;
    ids.reserve(n);
    for (int i = 0; i < n; ++i) {
        const qlonglong id = firstBillKey() + i;
        const double amt = 100 + i % 37;
        con.exec(QStringLiteral("insert into %1(%2,billcode,billsource,billdate,op_name,billtype,companyid,totalqty,"
                                "totalamt,discamt,factamt,payamt,balance,billstate,skfs_name)"
                                "values(?,?,0,?,'admin',0,?,1,?,0,?,0,?,0,'现金')")
                     .arg(table, key),
                 {id, QStringLiteral("PL-%1").arg(i, 6, 10, QLatin1Char('0')), today, partnerOf(i), amt, amt, amt});
        for (int l = 0; l < linesPerBill; ++l)
            con.exec(QStringLiteral("insert into %1(%2,%3,goodsid,tablecode,name,unitid,qty,price,amt)"
                                    "values(?,?,1,'CP0001','户外喷绘',4,1,?,?)")
                         .arg(lines, lineKey, key),
                     {nextLine++, id, amt / linesPerBill, amt / linesPerBill});
        ids << int(id);
    }
    con.commit();
    return ids;
}

// Takes the benchmark's bills away with their lines and log rows; the partners get their
// totals back.
void removeBills()
{
    vdb::Connection con(sConDefData);
    con.begin();
    con.exec(QStringLiteral("delete from xt_log where logflag in (0,1) and billid>=?"), {firstBillKey()});
    con.exec(QStringLiteral("delete from ss_saledetail where saleid>=?"), {firstBillKey()});
    con.exec(QStringLiteral("delete from ss_sale where saleid>=?"), {firstBillKey()});
    con.exec(QStringLiteral("delete from ot_outdetail where outid>=?"), {firstBillKey()});
    con.exec(QStringLiteral("delete from ot_out where outid>=?"), {firstBillKey()});
    for (auto it = g_totals.cbegin(); it != g_totals.cend(); ++it)
        con.exec(QStringLiteral("update aa_company set t_s_amt=?,t_f_amt=?,t_balance=? where companyid=?"),
                 {it.value()[0], it.value()[1], it.value()[2], it.key()});
    con.commit();
    con.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

// The audited bills of the run, as the data file holds them.
qlonglong auditedCount()
{
    vdb::Connection con(sConDefData);
    return con.scalar(QStringLiteral("select count(*) from ss_sale where saleid>=? and billstate=1"), {firstBillKey()}).toLongLong();
}

void finish(benchmark::State &state, qlonglong audited, int n)
{
    if (audited != n)
        state.SkipWithError("not every bill was audited");
    benchRows(state, int(audited), int(audited));
    state.counters["peak_rss_kib"] = double(peakRssKiB());
}

std::unique_ptr<TFrm_SS_SaleQuery1> g_window;

// The operator signed in: the shipped administrator (staffid 1), whom every writing
// transaction tests as it writes.
void signIn()
{
    iOperStaffId = 1;
    sOperName = QStringLiteral("基准");
}

// 业务查询 as the administrator opens it, kept between runs, its pages holding n bills and more.
TFrm_SS_SaleQuery1 *saleQueryWindow(int n)
{
    benchShop();
    signIn();
    sOperRole = QStringLiteral("管理员权限");
    iPageSize = n + 5000;
    if (!g_window) {
        g_window = std::make_unique<TFrm_SS_SaleQuery1>();
        showListWindow(g_window.get());
        WaitForWorkers(g_window.get());
    }
    return g_window.get();
}

// Ticks the rows of the benchmark's bills in a list; returns the rows of the list.
template <class Window>
int tickBenchRows(Window *w, const QString &keyField)
{
    const int keyCol = w->FDM_Master1.fieldIndex(keyField);
    w->cxGrid1->setAllChecked(false);
    for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
        if (w->FDM_Master1.value(r, keyCol).toLongLong() >= firstBillKey())
            w->cxGrid1->setRowChecked(r, true);
    // The ticks are painted before the command, as they are when a person clicks it.
    QApplication::processEvents();
    return w->FDM_Master1.rowCount();
}

// 审核 over n ticked bills of 业务查询 (today's bills in one page), timed from the command to the
// end of the batch with every audited row shown in the list.
void BM_BatchAudit_Window(benchmark::State &state)
{
    const int n = int(state.range(0));
    TFrm_SS_SaleQuery1 *w = saleQueryWindow(n);
    qlonglong audited = 0;
    for (auto _ : state) {
        state.PauseTiming();
        addPendingBills(n);
        runAndWait(w, &TListWindow::listLoaded, [w]() { w->Refresh(); });
        WaitForWorkers(w);
        tickBenchRows(w, QStringLiteral("saleid"));
        state.ResumeTiming();
        w->StateOp = opAudit;
        runAndWait(w, &TFrm_SS_SaleQuery1::batchFinished, [w]() { w->RunStateBatch(); });
        WaitForWorkers(w);
        state.PauseTiming();
        audited = auditedCount();
        int shown = 0;
        for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
            shown += w->FDM_Master1.value(r, QStringLiteral("billstate")).toInt() == 1
                     && w->FDM_Master1.value(r, QStringLiteral("saleid")).toLongLong() >= firstBillKey();
        if (shown != n)
            state.SkipWithError("the list does not show every bill audited");
        removeBills();
        state.ResumeTiming();
    }
    finish(state, audited, n);
}

// The state engine alone over the same bills, in the order the window hands them over.
void BM_BatchAuditEngine_Layer(benchmark::State &state)
{
    const int n = int(state.range(0));
    benchShop();
    signIn();
    qlonglong audited = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QVector<int> ids = addPendingBills(n);
        state.ResumeTiming();
        int refused = 0;
        ChangeBillStates(btSale, opAudit, ids, [&refused](int, const QStringList &answers) {
            for (const QString &a : answers)
                refused += !a.isEmpty();
        });
        state.PauseTiming();
        audited = auditedCount();
        if (refused)
            state.SkipWithError("a bill was refused");
        removeBills();
        state.ResumeTiming();
    }
    finish(state, audited, n);
}

// The same bills audited plainly in one transaction: each bill's amount and partner read, its
// state, auditor and time written, the partner's open total moved and one log row added; the
// log keys counted in memory and their counter written once.
void bareAudit(benchmark::State &state)
{
    const int n = int(state.range(0));
    const BenchShop &s = benchShop();
    qlonglong audited = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QVector<int> ids = addPendingBills(n);
        sqlite3 *db = vdb::openRaw(s.dir + QStringLiteral("/TP_datacfg6.3.mdb"), s.key);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        auto prep = [db](const char *sql) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
            return st;
        };
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *read = prep("select billcode,factamt,companyid from ss_sale where saleid=? and billstate=0");
        sqlite3_stmt *bill = prep("update ss_sale set billstate=1,sh_name=?,shdate=? where saleid=?");
        sqlite3_stmt *partner = prep("update aa_company set t_s_amt=round(t_s_amt+?,6),t_balance=round(t_s_amt+?-t_f_amt,6) where companyid=?");
        sqlite3_stmt *log = prep("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)values(?,?,?,?,?,0,?)");
        sqlite3_int64 logKey = 0;
        {
            sqlite3_stmt *k = prep("select maxkey from xt_tablekey where tablename='xt_log'");
            if (sqlite3_step(k) == SQLITE_ROW)
                logKey = sqlite3_column_int64(k, 0);
            sqlite3_finalize(k);
        }
        const QByteArray oper = QStringLiteral("基准").toUtf8(), text = QStringLiteral("【审核】业务单").toUtf8();
        for (int id : ids) {
            const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
            sqlite3_bind_int64(read, 1, id);
            if (sqlite3_step(read) != SQLITE_ROW) {
                sqlite3_reset(read);
                continue;
            }
            const QByteArray code(reinterpret_cast<const char *>(sqlite3_column_text(read, 0)), sqlite3_column_bytes(read, 0));
            const double amt = sqlite3_column_double(read, 1);
            const sqlite3_int64 company = sqlite3_column_int64(read, 2);
            sqlite3_reset(read);
            sqlite3_bind_text(bill, 1, oper.constData(), oper.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(bill, 2, now.constData(), now.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(bill, 3, id);
            sqlite3_step(bill);
            sqlite3_reset(bill);
            sqlite3_bind_double(partner, 1, amt);
            sqlite3_bind_double(partner, 2, amt);
            sqlite3_bind_int64(partner, 3, company);
            sqlite3_step(partner);
            sqlite3_reset(partner);
            sqlite3_bind_text(log, 1, oper.constData(), oper.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(log, 2, now.constData(), now.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(log, 3, text.constData(), text.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(log, 4, code.constData(), code.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(log, 5, id);
            sqlite3_bind_int64(log, 6, ++logKey);
            sqlite3_step(log);
            sqlite3_reset(log);
        }
        sqlite3_stmt *key = prep("update xt_tablekey set maxkey=? where tablename='xt_log'");
        sqlite3_bind_int64(key, 1, logKey);
        sqlite3_step(key);
        for (sqlite3_stmt *st : {read, bill, partner, log, key})
            sqlite3_finalize(st);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError(sqlite3_errmsg(db));
        state.PauseTiming();
        vdb::closeRaw(db);
        audited = auditedCount();
        removeBills();
        state.ResumeTiming();
    }
    finish(state, audited, n);
}

void BM_BatchAudit_Bare(benchmark::State &state)
{
    bareAudit(state);
}

void BM_BatchAuditEngine_Bare(benchmark::State &state)
{
    bareAudit(state);
}

// ---- batch 删除 ----

// The benchmark's bills (or orders) the data file still holds, with their lines.
qlonglong billsLeft(bool out)
{
    vdb::Connection con(sConDefData);
    return con.scalar(out ? QStringLiteral("select count(*) from ot_out where outid>=?")
                          : QStringLiteral("select count(*) from ss_sale where saleid>=?"),
                      {firstBillKey()})
               .toLongLong()
           + con.scalar(out ? QStringLiteral("select count(*) from ot_outdetail where outid>=?")
                            : QStringLiteral("select count(*) from ss_saledetail where saleid>=?"),
                        {firstBillKey()})
                 .toLongLong();
}

void finishDelete(benchmark::State &state, qlonglong left, int n, bool out)
{
    if (left != 0)
        state.SkipWithError(out ? "not every order was deleted" : "not every bill was deleted");
    benchRows(state, left == 0 ? n : 0);
    state.counters["peak_rss_kib"] = double(peakRssKiB());
}

constexpr int kLinesPerBill = 2;

// Whether a list shows rows - n rows and none of the benchmark's bills.
template <class Window>
bool listAfterDelete(Window *w, const QString &keyField, int rows, int n)
{
    const int keyCol = w->FDM_Master1.fieldIndex(keyField);
    if (w->FDM_Master1.rowCount() != rows - n)
        return false;
    for (int r = 0; r < w->FDM_Master1.rowCount(); ++r)
        if (w->FDM_Master1.value(r, keyCol).toLongLong() >= firstBillKey())
            return false;
    return true;
}

// 删除 over n ticked bills of a query window already showing the list, timed from the command
// (runBatch) to the end of the batch with the deleted rows gone from the list. The bills left
// after the last run.
template <class Window, class RunBatch>
qlonglong timeBatchDelete(benchmark::State &state, Window *w, bool out, RunBatch runBatch)
{
    const int n = int(state.range(0));
    const QString key = out ? QStringLiteral("outid") : QStringLiteral("saleid");
    qlonglong left = -1;
    for (auto _ : state) {
        state.PauseTiming();
        addPendingBills(n, kLinesPerBill, out);
        runAndWait(w, &TListWindow::listLoaded, [w]() { w->Refresh(); });
        WaitForWorkers(w);
        const int rows = tickBenchRows(w, key);
        state.ResumeTiming();
        runBatch();
        WaitForWorkers(w);
        state.PauseTiming();
        left = billsLeft(out);
        if (!listAfterDelete(w, key, rows, n))
            state.SkipWithError(out ? "the list still shows deleted orders" : "the list still shows deleted bills");
        removeBills();
        state.ResumeTiming();
    }
    return left;
}

// 删除 over n ticked bills of 业务查询.
void BM_BatchDelete_Window(benchmark::State &state)
{
    const int n = int(state.range(0));
    TFrm_SS_SaleQuery1 *w = saleQueryWindow(n);
    const qlonglong left = timeBatchDelete(state, w, false, [w]() {
        w->ListLoaded = false;
        w->StateOp = opDelete;
        runAndWait(w, &TFrm_SS_SaleQuery1::batchFinished, [w]() { w->RunStateBatch(); });
    });
    finishDelete(state, left, n, false);
}

// 删除 over n ticked orders of 外协查询, the same way.
void BM_BatchDeleteOut_Window(benchmark::State &state)
{
    const int n = int(state.range(0));
    benchShop();
    sOperName = QStringLiteral("基准");
    sOperRole = QStringLiteral("管理员权限");
    iPageSize = n + 5000;
    auto w = std::make_unique<TFrm_OT_OutQuery1>();
    showListWindow(w.get());
    WaitForWorkers(w.get());
    TFrm_OT_OutQuery1 *q = w.get();
    const qlonglong left = timeBatchDelete(state, q, true, [q]() {
        q->StateOperation = opDelete;
        runAndWait(q, &TFrm_OT_OutQuery1::statesChanged, [q]() { q->ChangeOutStates(); });
    });
    w.reset();
    finishDelete(state, left, n, true);
}

// The state engine alone over the same bills, in the order the window hands them over.
void BM_BatchDeleteEngine_Layer(benchmark::State &state)
{
    const int n = int(state.range(0));
    benchShop();
    sOperName = QStringLiteral("基准");
    qlonglong left = -1;
    for (auto _ : state) {
        state.PauseTiming();
        QVector<int> ids = addPendingBills(n, kLinesPerBill);
        std::reverse(ids.begin(), ids.end());
        state.ResumeTiming();
        int refused = 0;
        ChangeBillStates(btSale, opDelete, ids, [&refused](int, const QStringList &answers) {
            for (const QString &a : answers)
                refused += !a.isEmpty();
        });
        state.PauseTiming();
        left = billsLeft(false);
        if (refused)
            state.SkipWithError("a bill was refused");
        removeBills();
        state.ResumeTiming();
    }
    finishDelete(state, left, n, false);
}

// The same bills (or orders) deleted plainly in one transaction: each one's code read where it
// is still pending, its receipts or payments looked for, its lines and itself deleted and one
// log row added; the log keys counted in memory and their counter written once.
void bareDelete(benchmark::State &state, bool out)
{
    const int n = int(state.range(0));
    const BenchShop &s = benchShop();
    qlonglong left = -1;
    for (auto _ : state) {
        state.PauseTiming();
        QVector<int> ids = addPendingBills(n, kLinesPerBill, out);
        std::reverse(ids.begin(), ids.end());
        sqlite3 *db = vdb::openRaw(s.dir + QStringLiteral("/TP_datacfg6.3.mdb"), s.key);
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
        state.ResumeTiming();
        auto prep = [db](const char *sql) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
            return st;
        };
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt *read = prep(out ? "select billcode from ot_out where outid=? and billstate=0"
                                      : "select billcode from ss_sale where saleid=? and billstate=0");
        sqlite3_stmt *charge = prep("select billcode from ac_charge where referbilltype=? and referbillid=? limit 1");
        sqlite3_stmt *lines = prep(out ? "delete from ot_outdetail where outid=?" : "delete from ss_saledetail where saleid=?");
        sqlite3_stmt *bill = prep(out ? "delete from ot_out where outid=?" : "delete from ss_sale where saleid=?");
        sqlite3_stmt *log = prep("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)values(?,?,?,?,?,?,?)");
        sqlite3_int64 logKey = 0;
        {
            sqlite3_stmt *k = prep("select maxkey from xt_tablekey where tablename='xt_log'");
            if (sqlite3_step(k) == SQLITE_ROW)
                logKey = sqlite3_column_int64(k, 0);
            sqlite3_finalize(k);
        }
        const QByteArray oper = QStringLiteral("基准").toUtf8();
        const QByteArray text = (out ? QStringLiteral("【删除】外协单") : QStringLiteral("【删除】业务单")).toUtf8();
        for (int id : ids) {
            const QByteArray now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
            sqlite3_bind_int64(read, 1, id);
            if (sqlite3_step(read) != SQLITE_ROW) {
                sqlite3_reset(read);
                continue;
            }
            const QByteArray code(reinterpret_cast<const char *>(sqlite3_column_text(read, 0)), sqlite3_column_bytes(read, 0));
            sqlite3_reset(read);
            sqlite3_bind_int(charge, 1, out ? 3 : 2);
            sqlite3_bind_int64(charge, 2, id);
            const bool charged = sqlite3_step(charge) == SQLITE_ROW;
            sqlite3_reset(charge);
            if (charged)
                continue;
            for (sqlite3_stmt *st : {lines, bill}) {
                sqlite3_bind_int64(st, 1, id);
                sqlite3_step(st);
                sqlite3_reset(st);
            }
            sqlite3_bind_text(log, 1, oper.constData(), oper.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(log, 2, now.constData(), now.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(log, 3, text.constData(), text.size(), SQLITE_TRANSIENT);
            sqlite3_bind_text(log, 4, code.constData(), code.size(), SQLITE_TRANSIENT);
            sqlite3_bind_int64(log, 5, id);
            sqlite3_bind_int(log, 6, out ? 1 : 0);
            sqlite3_bind_int64(log, 7, ++logKey);
            sqlite3_step(log);
            sqlite3_reset(log);
        }
        sqlite3_stmt *key = prep("update xt_tablekey set maxkey=? where tablename='xt_log'");
        sqlite3_bind_int64(key, 1, logKey);
        sqlite3_step(key);
        for (sqlite3_stmt *st : {read, charge, lines, bill, log, key})
            sqlite3_finalize(st);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            state.SkipWithError(sqlite3_errmsg(db));
        state.PauseTiming();
        vdb::closeRaw(db);
        left = billsLeft(out);
        removeBills();
        state.ResumeTiming();
    }
    finishDelete(state, left, n, out);
}

void BM_BatchDelete_Bare(benchmark::State &state)
{
    bareDelete(state, false);
}

void BM_BatchDeleteEngine_Bare(benchmark::State &state)
{
    bareDelete(state, false);
}

void BM_BatchDeleteOut_Bare(benchmark::State &state)
{
    bareDelete(state, true);
}

} // namespace

// 10 000 bills, three runs; 100 000 once, to see that nothing grows faster than the bills.
#define BATCH_ARGS ->Arg(1000)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_BatchAudit_Window) BATCH_ARGS;
BENCHMARK(BM_BatchAudit_Bare) BATCH_ARGS;
BENCHMARK(BM_BatchAuditEngine_Layer) BATCH_ARGS;
BENCHMARK(BM_BatchAuditEngine_Bare) BATCH_ARGS;
BENCHMARK(BM_BatchAudit_Window)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BatchAudit_Bare)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// 删除 of 10 000 bills, three runs, and of 50 000 once: the time grows with the bills alone.
#define DELETE_ARGS ->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_BatchDelete_Window)->Arg(10000)->Iterations(3) DELETE_ARGS;
BENCHMARK(BM_BatchDelete_Bare)->Arg(10000)->Iterations(3) DELETE_ARGS;
BENCHMARK(BM_BatchDeleteEngine_Layer)->Arg(10000)->Iterations(3) DELETE_ARGS;
BENCHMARK(BM_BatchDeleteEngine_Bare)->Arg(10000)->Iterations(3) DELETE_ARGS;
BENCHMARK(BM_BatchDelete_Window)->Arg(50000)->Iterations(1) DELETE_ARGS;
BENCHMARK(BM_BatchDelete_Bare)->Arg(50000)->Iterations(1) DELETE_ARGS;
BENCHMARK(BM_BatchDeleteEngine_Layer)->Arg(50000)->Iterations(1) DELETE_ARGS;
BENCHMARK(BM_BatchDeleteEngine_Bare)->Arg(50000)->Iterations(1) DELETE_ARGS;
BENCHMARK(BM_BatchDeleteOut_Window)->Arg(10000)->Iterations(3) DELETE_ARGS;
BENCHMARK(BM_BatchDeleteOut_Bare)->Arg(10000)->Iterations(3) DELETE_ARGS;

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchShop();
    removeBills();   // a run cut short leaves its bills behind
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window.reset();
    return 0;
}
