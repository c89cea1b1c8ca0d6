// The statistics reports on the large shop against the bare grouped statements run directly
// through the SQLCipher C API on the same file: a month's statement for one customer, the
// totals per customer over a year and the twelve months of a year (per bill, per customer and
// per product name).
//
// The printed statement: the lines of a customer's statement (10 000 by default) through the
// shipped statement style into pages and a PDF file, beside plain QPdfWriter code drawing the
// same framed cells, bill subtotals, totals and page footers from the same lines. Each reports
// its memory peak (peak_rss_kib); run each in a process of its own (bench/run_each.sh).
#include "BenchShop.h"
#include "BenchRows.h"

#include "bills/PrintEngine.h"
#include "core/Globals.h"
#include "platform/db/Database.h"
#include "platform/report/Export.h"
#include "platform/report/TemplateIO.h"
#include "reports/ReportQueries.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTemporaryDir>

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <benchmark/benchmark.h>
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

// ---- the printed statement ----

// The statement lines as the print engine reads them (every field of the statement's field
// list), for one customer: bills of ten lines over a year, some bills discounted, some paid.
const vdb::MemTable &statementLines(int lines)
{
    static QHash<int, vdb::MemTable> made;
    auto it = made.find(lines);
    if (it != made.end()) return *it;
    vdb::MemTable t;
    static const QRegularExpression alias(QStringLiteral("\\bas\\s+([^,\\s]+)"));
    for (auto m = alias.globalMatch(GetPrintFields(6, 0)); m.hasNext();) {
        const QString name = m.next().captured(1);
        static const QStringList numbers = {QStringLiteral("客户ID"), QStringLiteral("单据首行")};
        t.addField(name, numbers.contains(name) ? vdb::FieldType::Integer : vdb::FieldType::Text);
    }
    const int perBill = 10;
    double billTotal = 0;
    for (int i = 0; i < lines; ++i) {
        const int bill = i / perBill, l = i % perBill;
        if (l == 0) billTotal = 0;
        const double qty = 1 + l % 7, price = 12.5 + (i % 13) * 3.25;
        const double amt = std::round(qty * price * 100) / 100;
        billTotal += amt;
        QVector<QVariant> row(t.fieldCount());
        auto set = [&](const char *f, const QVariant &v) { row[t.fieldIndex(QString::fromUtf8(f))] = v; };
        set("客户ID", 801);
        set("客户名称", QStringLiteral("栖墨传媒有限公司"));
        set("客户编号", QStringLiteral("KH001"));
        set("联系人", QStringLiteral("王经理"));
        set("联系电话", QStringLiteral("13800138000"));
        set("地址", QStringLiteral("北京市朝阳区建国路88号"));
        set("开单日期", QDate(2026, 1, 1).addDays(bill * 365 / std::max(1, lines / perBill)).toString(Qt::ISODate));
        set("单据编号", QStringLiteral("YW-20260101-%1").arg(bill + 1, 5, 10, QLatin1Char('0')));
        set("编号", QStringLiteral("SP%1").arg(i, 6, 10, QLatin1Char('0')));
        set("名称", QStringLiteral("写真海报%1").arg(l));
        set("规格型号", (l % 2) ? QStringLiteral("PP背胶") : QString());
        set("单位", QStringLiteral("张"));
        set("数量", qty);
        set("单价", price);
        set("折扣", 1.0);
        set("折后单价", price);
        set("税额", 0.0);
        set("金额", amt);
        set("总面积", 0.0);
        // the bill's figures ride on every line of the bill (the last line's running total
        // stands for the bill's amount: what matters here is that every bill has figures)
        const double total = 1000 + bill % 97;
        const double disc = (bill % 3 == 0) ? 10 : 0;
        set("业务金额", total);
        set("优惠金额", disc);
        set("实际金额", total - disc);
        set("已收金额", (bill % 2) ? (total - disc) / 2 : 0.0);
        set("业务余款", (bill % 2) ? (total - disc) / 2 : total - disc);
        set("单据首行", l == 0 ? 1 : 0);
        t.appendRaw(std::move(row));
    }
    return *made.insert(lines, std::move(t));
}

QString statementTemplatePath()
{
    return QStringLiteral(VEL_SOURCE_DIR "/Print/ss_account1.fr3");
}

// The statement's lines through the shipped statement template into pages.
bool prepareStatement(const vrep::Report &report, const vdb::MemTable &lines, vrep::PreparedReport &prepared, QString *err)
{
    vdb::MemTable none;
    vrep::DataSources src;
    src.set(QStringLiteral("frxDBDataset1"), &lines);
    src.set(QStringLiteral("frxDBDataset2"), &none);
    vrep::Variables vars;
    vars.insert(QStringLiteral("对账期间"), QStringLiteral("2026-01-01 至 2026-12-31"));
    return vrep::prepareReport(report, src, vrep::FunctionRegistry::global(), vars, prepared, err);
}

// The program's way: the shipped statement template prepared into pages, written as PDF.
void BM_StatementPdf_Layer(benchmark::State &state)
{
    RegisterReportFunctions();
    const vdb::MemTable &lines = statementLines(int(state.range(0)));
    vrep::Report report;
    QString err;
    if (!vrep::loadTemplateFile(statementTemplatePath(), report, &err)) {
        state.SkipWithError(qPrintable(err));
        return;
    }
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        vrep::PreparedReport prepared;
        if (!prepareStatement(report, lines, prepared, &err)
            || !vrep::exportPdf(prepared, dir.filePath(QStringLiteral("statement.pdf")), vrep::PdfOptions(), &err)) {
            state.SkipWithError(qPrintable(err));
            return;
        }
        pages = prepared.pageCount();
    }
    state.counters["pages"] = pages;
    state.counters["peak_rss_kib"] = double(peakRssKiB());
    state.counters["pdf_kib"] = double(QFileInfo(dir.filePath(QStringLiteral("statement.pdf"))).size() / 1024);
    benchRows(state, lines.rowCount());
}

// The PDF alone, as the preview writes it from the pages it shows: the statement prepared once,
// then written as PDF (its text made to read back as printed). The second argument 1 gives
// one line a name with a zero-width space in it, as names pasted from a web page carry; 2
// writes the file without making its text read back (what that costs).
void BM_StatementPdf_Export(benchmark::State &state)
{
    RegisterReportFunctions();
    vdb::MemTable lines = statementLines(int(state.range(0)));
    if (state.range(1) == 1)
        lines.setValue(lines.rowCount() / 2, lines.fieldIndex(QStringLiteral("名称")), QStringLiteral("写真\u200B海报"));
    vrep::Report report;
    QString err;
    if (!vrep::loadTemplateFile(statementTemplatePath(), report, &err)) {
        state.SkipWithError(qPrintable(err));
        return;
    }
    vrep::PreparedReport prepared;
    if (!prepareStatement(report, lines, prepared, &err)) {
        state.SkipWithError(qPrintable(err));
        return;
    }
    vrep::PdfOptions options;
    options.textLayer = state.range(1) != 2;
    QTemporaryDir dir;
    for (auto _ : state) {
        if (!vrep::exportPdf(prepared, dir.filePath(QStringLiteral("statement.pdf")), options, &err)) {
            state.SkipWithError(qPrintable(err));
            return;
        }
    }
    state.counters["pages"] = prepared.pageCount();
    state.counters["peak_rss_kib"] = double(peakRssKiB());
    state.counters["pdf_kib"] = double(QFileInfo(dir.filePath(QStringLiteral("statement.pdf"))).size() / 1024);
    benchRows(state, lines.rowCount());
}

// The plain way: QPdfWriter and QPainter drawing the same page: title, partner head and column
// heads, framed cells of every line, a subtotal row per bill, the totals and a page footer.
void BM_StatementPdf_Bare(benchmark::State &state)
{
    const vdb::MemTable &t = statementLines(int(state.range(0)));
    struct Col { const char *field; double w; int align; const char *head; };
    const Col cols[] = {{"开单日期", 19, Qt::AlignHCenter, "开单日期"}, {"单据编号", 36, Qt::AlignLeft, "单据编号"},
                        {"名称", 21, Qt::AlignLeft, "名称"}, {"规格型号", 15, Qt::AlignLeft, "规格型号"},
                        {"总面积", 12, Qt::AlignRight, "面积(㎡)"}, {"数量", 10, Qt::AlignRight, "数量"},
                        {"单位", 10, Qt::AlignHCenter, "单位"}, {"单价", 13, Qt::AlignRight, "单价"},
                        {"折扣", 9, Qt::AlignHCenter, "折扣"}, {"折后单价", 14, Qt::AlignRight, "折后单价"},
                        {"税额", 13, Qt::AlignRight, "税额"}, {"金额", 18, Qt::AlignRight, "金额"}};
    QVector<int> colIndex;
    for (const Col &c : cols) colIndex << t.fieldIndex(QString::fromUtf8(c.field));
    const int fBill = t.fieldIndex(QStringLiteral("单据编号"));
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        QPdfWriter w(dir.filePath(QStringLiteral("plain.pdf")));
        w.setResolution(600);
        w.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter p(&w);
        const double k = 600 / 25.4;   // device pixels per mm
        auto mm = [k](double x, double y, double wd, double h) { return QRectF(x * k, y * k, wd * k, h * k); };
        QFont body(QStringLiteral("宋体"));
        body.setPointSizeF(9);
        QFont bold = body;
        bold.setBold(true);
        QFont small = body;
        small.setPointSizeF(8);
        QFont title(QStringLiteral("黑体"));
        title.setPointSizeF(18);
        title.setBold(true);
        QPen frame(Qt::black, 0.25 * k);
        const double left = 10, top = 10, bottom = 297 - 10 - 6, rowH = 6.5;
        double y = top;
        int page = 1;
        auto cellRow = [&](const QStringList &texts, bool head) {
            double x = left;
            for (int c = 0; c < 12; ++c) {
                const QRectF r = mm(x, y, cols[c].w, head ? 9 : rowH);
                if (head) p.fillRect(r, QColor(0xee, 0xf2, 0xf7));
                p.setPen(Qt::black);
                p.drawText(r.adjusted(0.5 * k, 0.2 * k, -0.5 * k, -0.2 * k), (head ? Qt::AlignHCenter : cols[c].align) | Qt::AlignVCenter, texts[c]);
                p.setPen(frame);
                p.drawRect(r);
                x += cols[c].w;
            }
            y += head ? 9 : rowH;
        };
        auto heads = [&] {
            QStringList h;
            for (const Col &c : cols) h << QString::fromUtf8(c.head);
            p.setFont(bold);
            cellRow(h, true);
        };
        auto footer = [&] {
            p.setFont(small);
            p.setPen(QColor(0x66, 0x66, 0x66));
            p.drawText(mm(left, bottom, 190, 6), Qt::AlignCenter, QStringLiteral("第%1页").arg(page));
        };
        auto newPage = [&] {
            footer();
            w.newPage();
            ++page;
            y = top;
            heads();
        };
        p.setFont(title);
        p.drawText(mm(left, y, 190, 11), Qt::AlignCenter, QStringLiteral("业务对账单"));
        y += 20;
        p.setFont(bold);
        p.drawText(mm(left, y + 1, 115, 7), Qt::AlignVCenter, QStringLiteral("客户名称：栖墨传媒有限公司（客户编号：KH001）"));
        y += 15;
        heads();
        double sum = 0;
        for (int r = 0; r < t.rowCount(); ++r) {
            if (y + rowH > bottom) newPage();
            QStringList texts;
            for (int c = 0; c < 12; ++c) {
                const QVariant v = t.value(r, colIndex[c]);
                texts << (v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'f', 2) : v.toString());
            }
            p.setFont(body);
            cellRow(texts, false);
            sum += t.value(r, colIndex[11]).toDouble();
            if (r + 1 == t.rowCount() || t.value(r + 1, fBill) != t.value(r, fBill)) {
                if (y + rowH > bottom) newPage();
                p.setFont(bold);
                const QRectF a = mm(left, y, 55, rowH), b = mm(left + 55, y, 135, rowH);
                p.fillRect(a, QColor(0xf7, 0xf7, 0xf7));
                p.fillRect(b, QColor(0xf7, 0xf7, 0xf7));
                p.setPen(Qt::black);
                p.drawText(a.adjusted(0.5 * k, 0, 0, 0), Qt::AlignVCenter, t.value(r, fBill).toString() + QStringLiteral(" 本单"));
                p.setFont(body);
                p.drawText(b.adjusted(0, 0, -0.5 * k, 0), Qt::AlignVCenter | Qt::AlignRight,
                           QStringLiteral("业务金额 %1    优惠 0.00    应收 %1    已收 0.00    未收 %1").arg(sum, 0, 'f', 2));
                p.setPen(frame);
                p.drawRect(a);
                p.drawRect(b);
                y += rowH;
                sum = 0;
            }
        }
        if (y + 52 > bottom) newPage();
        p.setFont(body);
        p.setPen(Qt::black);
        p.drawText(mm(left, y + 2, 190, 6), Qt::AlignVCenter, QStringLiteral("本期共 %1 条明细，合计如下：").arg(t.rowCount()));
        for (int c = 0; c < 5; ++c) {
            const QRectF cap = mm(left + c * 38, y + 8, 38, 7), val = mm(left + c * 38, y + 15, 38, 8);
            p.fillRect(cap, QColor(0xee, 0xf2, 0xf7));
            p.setPen(Qt::black);
            p.drawText(cap, Qt::AlignCenter, QStringLiteral("合计%1").arg(c + 1));
            p.drawText(val.adjusted(0, 0, -0.5 * k, 0), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("1,234.56"));
            p.setPen(frame);
            p.drawRect(cap);
            p.drawRect(val);
        }
        footer();
        p.end();
        pages = page;
    }
    state.counters["pages"] = pages;
    state.counters["peak_rss_kib"] = double(peakRssKiB());
    state.counters["pdf_kib"] = double(QFileInfo(dir.filePath(QStringLiteral("plain.pdf"))).size() / 1024);
    benchRows(state, t.rowCount());
}

} // namespace

BENCHMARK(BM_StatementPdf_Layer)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementPdf_Bare)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatementPdf_Export)->Args({10000, 0})->Args({10000, 1})->Args({10000, 2})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Statement_Layer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Statement_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PartnerTotals_Layer)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_PartnerTotals_Direct)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MonthTotals_Layer)->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_MonthTotals_Direct)->Arg(0)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char **argv)
{
    // fonts for the printed statement (no window is shown)
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // the large shop is made by the first benchmark that reads it
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
