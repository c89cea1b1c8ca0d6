// The sale bill frame on the large generated shop: a 200-line bill opened in the edit dialog
// (until every background load is done) and saved after one line changed, each next to the
// same work through the SQLCipher C API (the header and line reads; the line and header
// updates in one transaction); and posting one line of a bill of 20, 200 and 2000 lines, which
// must not grow with the number of lines; 文件开单 保存 of 100 000 listed files and of 10 000
// listed pictures into that bill, next to the plain loop that makes the same lines into a
// table of the same fields.
//
// The bill is added for the run and removed again at the end; when the shop's layout file has
// no rows for the line layout, the shipped rows are added for the run and removed as well.
#include "BenchShop.h"

#include "billframe/AA_ModalEdit1.h"
#include "billframe/BillFrameBase.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/GridLayouts.h"
#include "platform/db/Database.h"
#include "sales/SS_FileInfo1.h"
#include "sales/SS_SaleInfo1.h"
#include "core/AmountFormat.h"
#include "core/BillLineCalc.h"
#include "platform/ui/PopupEdit.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

const int kPartner = 100001;
int g_bill200 = 0;
int g_bill2000 = 0;
int g_bill20 = 0;
bool g_layoutAdded = false;
int g_goods = 0;   // the goods item the file lines get

int addBill(vdb::Connection &con, int id, int lines)
{
    con.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,op_name,companyid,totalqty,totalamt,factamt,balance,billstate)"
                            "values(?,?,'2026-12-01','基准',?,0,0,0,0,0)"),
             {id, QStringLiteral("BENCH-%1").arg(id), kPartner});
    const int firstLine = con.scalar(QStringLiteral("select coalesce(max(saledetailid),0) from ss_saledetail")).toInt() + 1;
    for (int i = 0; i < lines; ++i)
        con.exec(QStringLiteral("insert into ss_saledetail(saledetailid,saleid,goodsid,tablecode,name,unitid,qty,price,disc,"
                                "d_width,d_height,workcontent)values(?,?,1,?,'户外喷绘',4,?,12.5,1,1.2,0.8,?)"),
                 {firstLine + i, id, QStringLiteral("CP%1").arg(i % 50, 4, 10, QLatin1Char('0')), 1 + i % 4,
                  QStringLiteral("门头广告第%1幅").arg(i + 1)});
    return id;
}

void setUpShop()
{
    const BenchShop &shop = benchShop();
    {
        vdb::Connection grid(sConDefGrid);
        if (grid.scalar(QStringLiteral("select count(*) from xt_gridcfg where gridname='业务查询明细1'")).toInt() == 0) {
            QFile f(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/../data/gridcfg/51_sale_bill_lines.sql"));
            if (f.open(QIODevice::ReadOnly)) {
                const QString sql = QString::fromUtf8(f.readAll());
                const int at = sql.indexOf(QStringLiteral("insert into"));
                grid.exec(sql.mid(at).trimmed().remove(QRegularExpression(QStringLiteral(";\\s*$"))));
                g_layoutAdded = true;
            }
        }
    }
    vdb::Connection con(sConDefData);
    con.begin();
    // The goods item the file lines get (the shop's lines name goods it does not hold).
    g_goods = 900001;
    con.exec(QStringLiteral("delete from aa_goods where goodsid=?"), {g_goods});
    con.exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,unitid,price,useflag)"
                            "values(?,'BENCH-G','户外喷绘',4,12.5,0)"),
             {g_goods});
    // A run cut short left its bills behind: they go first.
    for (int n = 1; n <= 3; ++n) {
        con.exec(QStringLiteral("delete from ss_saledetail where saleid=?"), {shop.bills + 900000 + n});
        con.exec(QStringLiteral("delete from ss_sale where saleid=?"), {shop.bills + 900000 + n});
    }
    g_bill20 = addBill(con, shop.bills + 900001, 20);
    g_bill200 = addBill(con, shop.bills + 900002, 200);
    g_bill2000 = addBill(con, shop.bills + 900003, 2000);
    con.commit();
}

void tearDownShop()
{
    vdb::Connection con(sConDefData);
    con.begin();
    con.exec(QStringLiteral("delete from aa_goods where goodsid=?"), {g_goods});
    for (int id : {g_bill20, g_bill200, g_bill2000}) {
        con.exec(QStringLiteral("delete from ss_saledetail where saleid=?"), {id});
        con.exec(QStringLiteral("delete from ss_sale where saleid=?"), {id});
        con.exec(QStringLiteral("delete from xt_log where logflag=0 and billid=?"), {id});
    }
    con.commit();
    con.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    if (g_layoutAdded) {
        vdb::Connection grid(sConDefGrid);
        grid.exec(QStringLiteral("delete from xt_gridcfg where gridname='业务查询明细1'"));
    }
}

void waitIdle(TBillFrameBase *f)
{
    while (f->IsBusy())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
}

// The edit dialog on the bill, shown (not modal) with every load done.
struct OpenDialog {
    TFrm_AA_ModalEdit1 dlg;
    TBillFrameBase *frame = nullptr;
    explicit OpenDialog(int billId)
    {
        dlg.BillKind = kSaleBillFrame;
        dlg.BillId = billId;
        dlg.BillState = 0;
        dlg.show();
        frame = qobject_cast<TBillFrameBase *>(dlg.Frame());
        waitIdle(frame);
    }
};

void BM_OpenBill200_EditDialog(benchmark::State &state)
{
    for (auto _ : state) {
        OpenDialog d(g_bill200);
        if (d.frame->DetailTable().rowCount() != 200) {
            state.SkipWithError("lines not loaded");
            break;
        }
        state.PauseTiming();
        d.dlg.hide();
        state.ResumeTiming();
    }
}

// What the open reads, through the C API: the header join and the line join, every column
// of every row stepped through.
void BM_OpenBill200_Bare(benchmark::State &state)
{
    const BenchShop &s = benchShop();
    sqlite3 *db = vdb::openRaw(s.dir + QStringLiteral("/TP_datacfg6.3.mdb"), s.key);
    const QByteArray head = QStringLiteral("select a.*,b.name as by_companyname,b.disc as by_disc,b.useprice as by_useprice "
                                           "from ss_sale a left join aa_company b on a.companyid=b.companyid where a.saleid=?")
                                .toUtf8();
    const QByteArray lines = QStringLiteral("select a.*,c.name as by_goodsunit,c.calcformula as by_calcformula from "
                                            "ss_saledetail a left join aa_unit c on a.unitid=c.unitid where a.saleid=? "
                                            "order by tablecode asc")
                                 .toUtf8();
    for (auto _ : state) {
        long cells = 0;
        for (const QByteArray &sql : {head, lines}) {
            sqlite3_stmt *st = nullptr;
            sqlite3_prepare_v2(db, sql.constData(), sql.size(), &st, nullptr);
            sqlite3_bind_int(st, 1, g_bill200);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const int n = sqlite3_column_count(st);
                for (int c = 0; c < n; ++c) {
                    sqlite3_column_text(st, c);
                    ++cells;
                }
            }
            sqlite3_finalize(st);
        }
        benchmark::DoNotOptimize(cells);
    }
    sqlite3_close(db);
}

// The reads the frame makes for the bill, one after another on this thread through the query
// runner into memory tables: the header join, the line layout, the two remark lists and the
// line join (the label layout is read by a third worker at the same time and left out here).
void BM_OpenBill200_FrameReads(benchmark::State &state)
{
    for (auto _ : state) {
        vdb::MemTable head, layout, remarks, notes, lines;
        RunQuery(head, qmOrdered, QStringLiteral("(ss_sale a left join aa_company b on a.companyid=b.companyid)"),
                 QStringLiteral("a.*,b.name as by_companyname,b.disc as by_disc,b.useprice as by_useprice"),
                 QStringLiteral("saleid asc"), 0, QString(), 1, QStringLiteral("a.saleid=") + QString::number(g_bill200));
        LoadGridCfg(QStringLiteral("业务查询明细1"), 1, layout);
        RunQuery(remarks, qmOrderedNoCount, QStringLiteral("aa_remark a"), QStringLiteral("name"),
                 QStringLiteral("defaultflag asc,name collate PINYIN asc"), 0, QString(), 1, QStringLiteral("useflag=0 and typeflag=0"));
        RunQuery(notes, qmOrderedNoCount, QStringLiteral("aa_remark a"), QStringLiteral("name"),
                 QStringLiteral("defaultflag asc,name collate PINYIN asc"), 0, QString(), 1, QStringLiteral("useflag=0 and typeflag=1"));
        RunQuery(lines, qmOrdered, QStringLiteral("(ss_saledetail a left join aa_unit c on a.unitid=c.unitid)"),
                 QStringLiteral("a.*,c.name as by_goodsunit,c.calcformula as by_calcformula"), QStringLiteral("tablecode asc"),
                 0, QString(), 1, QStringLiteral("a.saleid=") + QString::number(g_bill200));
        if (lines.rowCount() != 200) {
            state.SkipWithError("lines not read");
            break;
        }
    }
}

// One line's quantity changed, then the save request (header set-list, one line update, log).
void BM_SaveBill200_OneLineChanged(benchmark::State &state)
{
    OpenDialog d(g_bill200);
    TBillFrameBase *f = d.frame;
    int n = 0;
    for (auto _ : state) {
        vdb::MemTable &lines = f->DetailTable();
        lines.moveTo(7);
        lines.edit();
        lines.setFieldValue(QStringLiteral("qty"), 2 + (++n % 2));
        lines.post();
        f->ValidateBill();
        const QString r = f->BuildSaveRequest();
        if (!r.isEmpty()) {
            state.SkipWithError(qPrintable(r));
            break;
        }
        state.PauseTiming();
        // The screen now matches the database, as after reopening the bill.
        lines.mergeChangeLog();
        vdb::MemTable m;
        RunQuery(m, qmOrdered, QStringLiteral("(ss_sale a left join aa_company b on a.companyid=b.companyid)"),
                 QStringLiteral("a.*,b.name as by_companyname,b.disc as by_disc,b.useprice as by_useprice"),
                 QStringLiteral("saleid asc"), 0, QString(), 1, QStringLiteral("a.saleid=") + QString::number(g_bill200));
        f->FDM_Master1.copyFrom(m);
        state.ResumeTiming();
    }
}

// The same writes through the C API: the line and the changed header columns updated and the
// log row inserted, in one transaction.
void BM_SaveBill200_Bare(benchmark::State &state)
{
    const BenchShop &s = benchShop();
    sqlite3 *db = vdb::openRaw(s.dir + QStringLiteral("/TP_datacfg6.3.mdb"), s.key);
    const int line = vdb::Connection(sConDefData)
                         .scalar(QStringLiteral("select min(saledetailid) from ss_saledetail where saleid=?"), {g_bill200})
                         .toInt();
    int n = 0;
    for (auto _ : state) {
        const int qty = 2 + (++n % 2);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const QByteArray a = QStringLiteral("update ss_saledetail set qty=%1,amt=%2,t_marea=%3 where saledetailid=%4")
                                 .arg(qty).arg(qty * 12.0).arg(qty * 0.96).arg(line).toUtf8();
        sqlite3_exec(db, a.constData(), nullptr, nullptr, nullptr);
        const QByteArray b = QStringLiteral("update ss_sale set totalamt=%1,factamt=%1,balance=%1,totalqty=%2,cnamt='x',"
                                            "f1='0',j1='0',y1='0',s1='0' where saleid=%3")
                                 .arg(1000 + qty).arg(500 + qty).arg(g_bill200).toUtf8();
        sqlite3_exec(db, b.constData(), nullptr, nullptr, nullptr);
        const QByteArray c = QStringLiteral("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag)"
                                            "values('基准','2026-12-12 00:00:00','【修改】','BENCH',%1,0)")
                                 .arg(g_bill200).toUtf8();
        sqlite3_exec(db, c.constData(), nullptr, nullptr, nullptr);
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            state.SkipWithError(sqlite3_errmsg(db));
            break;
        }
    }
    sqlite3_close(db);
}

// Posting one edited line (calculation, real amount, grid) in a bill of N lines.
void BM_PostOneLine(benchmark::State &state)
{
    const int id = state.range(0) == 20 ? g_bill20 : state.range(0) == 200 ? g_bill200 : g_bill2000;
    OpenDialog d(id);
    vdb::MemTable &lines = d.frame->DetailTable();
    int n = 0;
    for (auto _ : state) {
        lines.moveTo(5);
        lines.edit();
        lines.setFieldValue(QStringLiteral("qty"), 1 + (++n % 3));
        lines.post();
    }
    state.counters["lines"] = lines.rowCount();
}

// ---- 文件开单 保存 ----

const int kFileLines = qEnvironmentVariableIsSet("VEL_FILE_LINES") ? qEnvironmentVariableIntValue("VEL_FILE_LINES") : 100000;
constexpr int kPictureLines = 10000;

// n listed files as a recognition lists them: PDF files named with their size and quantity,
// or (pictures) JPEG pictures whose header gave their size in centimetres.
QVector<FileRowKey> fileRows(int n, bool pictures)
{
    QVector<FileRowKey> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        FileRowKey r;
        r.recognised = true;
        if (pictures) {
            r.info.name = QStringLiteral("海报%1-%2").arg(i).arg(1 + i % 4);
            r.info.path = QStringLiteral("/files/客户%1/").arg(i / 1000) + r.info.name + QStringLiteral(".jpg");
            r.info.width = 27.09 + (i % 40) * 1.27;
            r.info.height = 20.32 + (i % 13) * 2.54;
        } else {
            r.info.name = QStringLiteral("门头广告-%1-%2-%3").arg(i).arg(1.2 + (i % 40) * 0.05).arg(1 + i % 4);
            r.info.path = QStringLiteral("/files/客户%1/").arg(i / 1000) + r.info.name + QStringLiteral(".pdf");
            r.info.width = 120 + (i % 40) * 5;
            r.info.height = 80 + (i % 13) * 10;
        }
        r.info.qty = 1 + i % 4;
        r.info.recognised = true;
        rows << r;
    }
    return rows;
}

// 保存 of the dialog over the bill's frame, from the click until the lines are in the frame's
// table, its grid and its totals (the unit conversion /100 on every size).
void saveThroughDialog(benchmark::State &state, const QVector<FileRowKey> &rows)
{
    long added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto d = std::make_unique<OpenDialog>(g_bill20);
        const int before = d->frame->DetailTable().rowCount();
        auto dlg = std::make_unique<TFrm_SS_FileInfo1>(d->frame);
        dlg->TakeBill(d->frame);
        dlg->DetailGrid = d->frame->cxGrid2;
        dlg->ListRows(rows);
        dlg->show();   // as the operator has it (its unit conversions are listed when it shows)
        QCoreApplication::processEvents();
        dlg->Box_Goods->setText(QStringLiteral("户外喷绘"));
        dlg->Box_Goods->setTag(g_goods);
        dlg->Box_Unit->setCurrentIndex(1);
        if (dlg->Box_Unit->currentText() != QLatin1String("/100")) {
            state.SkipWithError("no unit conversion /100");
            return;
        }
        QTimer closer;   // a box 保存 would show (rows that gave no line) ends the run as a failure
        bool boxShown = false;
        QObject::connect(&closer, &QTimer::timeout, [&boxShown]() {
            if (auto *m = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
                QString text = m->windowTitle();
                for (QPlainTextEdit *e : m->findChildren<QPlainTextEdit *>())
                    text += QLatin1Char(' ') + e->toPlainText().left(200);
                for (QLabel *l : m->findChildren<QLabel *>())
                    text += QLatin1Char(' ') + l->text().left(200);
                std::fprintf(stderr, "box: %s\n", qPrintable(text));
                boxShown = true;
                m->reject();
            }
        });
        closer.start(200);
        state.ResumeTiming();
        dlg->SaveLines();
        QCoreApplication::processEvents();
        state.PauseTiming();
        added = boxShown ? 0 : d->frame->DetailTable().rowCount() - before;
        dlg.reset();
        d.reset();
        state.ResumeTiming();
    }
    if (added != rows.size())
        state.SkipWithError("not every row became a line");
    state.counters["rows"] = double(added);
    state.counters["peak_rss_kib"] = double(peakRssKiB());
}

// The plain loop: the goods line made once, then per file a copy with the name, quantity and
// converted sizes, its amounts computed and the row appended to a table of the frame's fields,
// with no hooks, no change log and no view.
void saveByPlainLoop(benchmark::State &state, const QVector<FileRowKey> &rows)
{
    QVector<vdb::Field> fields;
    {
        OpenDialog d(g_bill20);
        fields = d.frame->DetailTable().fields();
    }
    vdb::MemTable goods;
    RunQuery(goods, qmOrdered, sFromGoods, sFldGoods, QStringLiteral("goodsid asc"), 0, QStringLiteral("goodsid"), 1,
             QStringLiteral("a.goodsid=?"), {g_goods});
    if (goods.isEmpty()) {
        state.SkipWithError("no goods item");
        return;
    }
    long made = 0;
    for (auto _ : state) {
        vdb::MemTable lines;
        lines.setFields(fields);
        lines.append();
        FillGoodsLine(goods, 0, lines, kSaleSide, kPartner, PartnerPricing{});
        QVector<QVariant> start;
        for (int c = 0; c < lines.fieldCount(); ++c)
            start << lines.fieldValue(c);
        lines.cancel();
        auto at = [&lines](const char *f) { return lines.fieldIndex(QString::fromLatin1(f)); };
        const int fName = at("workcontent"), fQty = at("qty"), fW = at("d_width"), fH = at("d_height"),
                  fPrice = at("price"), fDisc = at("disc"), fTax = at("taxrate"), fCost = at("costprice"),
                  fFormula = at("by_calcformula"), fNew = at("newprice"), fDm = at("d_marea"), fTm = at("t_marea"),
                  fTaxAmt = at("taxamt"), fAmt = at("amt"), fCostAmt = at("costamt"), fProfit = at("profit");
        QVector<int> digits;
        for (const QString &d : DigitColumns())
            digits << lines.fieldIndex(d);
        lines.reserve(rows.size());
        for (const FileRowKey &r : rows) {
            QVector<QVariant> v = start;
            v[fName] = r.info.name;
            v[fQty] = r.info.qty;
            v[fW] = AreaRounded(r.info.width / 100);
            v[fH] = AreaRounded(r.info.height / 100);
            LineInputs in;
            in.width = v[fW].toDouble();
            in.height = v[fH].toDouble();
            in.price = v[fPrice].toDouble();
            in.qty = r.info.qty;
            in.disc = v[fDisc].toDouble();
            in.taxrate = v[fTax].toDouble();
            in.costprice = fCost >= 0 ? v[fCost].toDouble() : 0;
            in.formula = fFormula >= 0 ? v[fFormula].toString() : QString();
            const LineAmounts a = ComputeLineAmounts(in);
            v[fNew] = a.newprice;
            v[fDm] = a.dMArea;
            v[fTm] = a.tMArea;
            v[fTaxAmt] = a.taxamt;
            v[fAmt] = a.amt;
            if (fCostAmt >= 0)
                v[fCostAmt] = a.cost;
            if (fProfit >= 0)
                v[fProfit] = a.profit;
            for (int i = 0; i < 14; ++i)
                if (digits[i] >= 0)
                    v[digits[i]] = a.digits[i];
            lines.appendRaw(std::move(v));
        }
        made = lines.rowCount();
        benchmark::DoNotOptimize(made);
    }
    state.counters["rows"] = double(made);
    state.counters["peak_rss_kib"] = double(peakRssKiB());
}

// 100 000 listed files.
void BM_FileLinesSave100k_Window(benchmark::State &state)
{
    saveThroughDialog(state, fileRows(kFileLines, false));
}

void BM_FileLinesSave100k_Bare(benchmark::State &state)
{
    saveByPlainLoop(state, fileRows(kFileLines, false));
}

// 10 000 listed pictures.
void BM_PictureLinesSave10k_Window(benchmark::State &state)
{
    saveThroughDialog(state, fileRows(kPictureLines, true));
}

void BM_PictureLinesSave10k_Bare(benchmark::State &state)
{
    saveByPlainLoop(state, fileRows(kPictureLines, true));
}

} // namespace

BENCHMARK(BM_OpenBill200_EditDialog)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->DisplayAggregatesOnly(true);
BENCHMARK(BM_OpenBill200_FrameReads)->Unit(benchmark::kMillisecond)->Repetitions(3)->DisplayAggregatesOnly(true);
BENCHMARK(BM_OpenBill200_Bare)->Unit(benchmark::kMillisecond)->Repetitions(3)->DisplayAggregatesOnly(true);
BENCHMARK(BM_SaveBill200_OneLineChanged)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->DisplayAggregatesOnly(true);
BENCHMARK(BM_SaveBill200_Bare)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(3)->DisplayAggregatesOnly(true);
BENCHMARK(BM_PostOneLine)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FileLinesSave100k_Window)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FileLinesSave100k_Bare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PictureLinesSave10k_Window)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PictureLinesSave10k_Bare)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchShop();
    sOperName = QStringLiteral("基准");
    sOperRole = QStringLiteral("管理员权限");
    iAmtPoint = 2;
    iMAreaPoint = 2;
    iMainClientWidth = 1280;
    iMainClientHeight = 800;
    RegisterSaleBillFrame();
    setUpShop();
    {
        // The pool opens its keyed connections (tens of milliseconds each) once, not inside a run.
        OpenDialog warm(g_bill200);
    }
    benchmark::RunSpecifiedBenchmarks();
    tearDownShop();
    benchmark::Shutdown();
    return 0;
}
