/*
 * Builds the SQL text of each statistics report and runs it through RunQuery into a memory table.
 * It covers the date filters, the per-side captions, rights and pickers, and the statement, staff,
 * partner-total, charge and monthly queries, plus the charge sums and the years and month rows the
 * monthly report needs. Each Run function appends the audited-state condition to whereText and
 * returns the result as the condition actually used. The partner-total and monthly queries place
 * that condition inside a derived table and pass an empty WHERE. Choice-to-column mapping goes
 * through pick, which yields an empty string for an out-of-range index.
 */
#include "ReportQueries.h"

#include "core/DataAccess.h"
#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "platform/db/Database.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

QString jetDate(const QDate &d)
{
    // An invalid QDate formats as an empty string, which gives "##".
    return QLatin1Char('#') + d.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('#');
}

QString dateRange(const QString &alias, const QDate &from, const QDate &to)
{
    // Both bounds are inclusive, so from equal to to selects a single day.
    return alias + QStringLiteral(".billdate>=") + jetDate(from) + QStringLiteral(" and ") + alias
           + QStringLiteral(".billdate<=") + jetDate(to);
}

QString pick(const QStringList &list, int i)
{
    // A negative or too-large index returns an empty string instead of reaching at().
    return i >= 0 && i < list.size() ? list.at(i) : QString();
}

// This names alias b, so it only fits statements whose bill header is aliased b.
const QString kAudited = QStringLiteral(" and b.billstate=1");

} // namespace

QString ReportFirstWhere(const QString &alias, const QDate &from, const QDate &to)
{
    // The spaces on both sides let callers append " and ..." pieces directly.
    return QLatin1Char(' ') + dateRange(alias, from, to) + QLatin1Char(' ');
}

QString ReportRangeWhere(const QString &alias, const QDate &from, const QDate &to)
{
    // The leading "1=1" lets any later piece begin with " and".
    return QStringLiteral("1=1 and ") + dateRange(alias, from, to);
}

// ---------------------------------------------------------------- sides

ReportSide StatementSide(int mode)
{
    ReportSide s;
    // Any mode other than 0 is treated as the outsourcing side.
    const bool sale = mode == 0;
    s.caption = sale ? QStringLiteral("业务对账明细") : QStringLiteral("外协对账明细");
    s.filterLabel = sale ? QStringLiteral("客户名称：") : QStringLiteral("外协名称：");
    // The order of the choices matches the indexes of StatementGroupColumn: 0 partner, 1 date, 2
    // bill, 3 product code, 4 product name, 5 material.
    s.choices = QStringList{sale ? QStringLiteral("按客户名称") : QStringLiteral("按外协名称"), QStringLiteral("按开单日期"),
                            QStringLiteral("按单据编号"), QStringLiteral("按产品编号"), QStringLiteral("按产品名称"),
                            QStringLiteral("按材料类型")};
    s.gridName = sale ? QStringLiteral("业务对账明细统计") : QStringLiteral("外协对账明细统计");
    s.pickerCondition = sale ? QStringLiteral("customerflag=1") : QStringLiteral("providerflag=1");
    s.exportRight = sale ? QStringLiteral("0102306") : QStringLiteral("0102606");
    s.printRight = sale ? QStringLiteral("0102307") : QStringLiteral("0102607");
    return s;
}

ReportSide StaffSide(int mode)
{
    ReportSide s;
    const bool sale = mode == 0;
    s.caption = sale ? QStringLiteral("员工业务统计") : QStringLiteral("员工外协统计");
    s.filterLabel = QStringLiteral("员工：");
    s.choices = QStringList{QStringLiteral("按开单人"), QStringLiteral("按业务员")};
    // Only the sale side gets a designer choice, so the outsourcing radio offers indexes 0 and 1
    // only.
    if (sale)
        s.choices << QStringLiteral("按设计员");
    s.gridName = s.caption;
    s.pickerCondition = sale ? QStringLiteral("(loginflag=1 or ywy_flag or sjy_flag=1)") : QStringLiteral("(loginflag=1 or ywy_flag)");
    s.exportRight = sale ? QStringLiteral("0102506") : QStringLiteral("0102806");
    return s;
}

ReportSide PartnerTotalsSide(int mode)
{
    ReportSide s;
    const bool sale = mode == 0;
    s.caption = sale ? QStringLiteral("业务汇总统计") : QStringLiteral("外协汇总统计");
    s.filterLabel = sale ? QStringLiteral("客户名称：") : QStringLiteral("外协名称：");
    s.gridName = s.caption;
    s.pickerCondition = sale ? QStringLiteral("customerflag=1") : QStringLiteral("providerflag=1");
    // printRight stays empty here, as it does in StaffSide.
    s.exportRight = sale ? QStringLiteral("0102406") : QStringLiteral("0102706");
    return s;
}

// ---------------------------------------------------------------- statement detail

QString StatementPartnerCondition(int companyId)
{
    // The id goes in as a number, so it needs no quoting; 0 or any negative id yields an empty
    // string.
    return companyId > 0 ? QStringLiteral(" and b.companyid=") + QString::number(companyId) : QString();
}

QString StatementGroupColumn(int choice)
{
    return pick({QStringLiteral("by_companyname"), QStringLiteral("billdate"), QStringLiteral("billcode"),
                 QStringLiteral("tablecode"), QStringLiteral("name"), QStringLiteral("texture_name")},
                choice);
}

// The unit and the company are left-joined, so a line with no unit or an unknown partner is still
// listed, with null by_ fields.
QString StatementFrom(int mode)
{
    // The bill header leads the join: the condition names the header's date, partner and
    // state, so the lines are reached through the header's indexes. Every condition requires
    // an audited header, so lines without a header could never be listed anyway.
    return mode == 0 ? QStringLiteral("(((ss_sale b inner join ss_saledetail a on a.saleid=b.saleid) left join aa_unit c on "
                                      "a.unitid=c.unitid) left join aa_company d on b.companyid=d.companyid)")
                     : QStringLiteral("(((ot_out b inner join ot_outdetail a on a.outid=b.outid) left join aa_unit c on "
                                      "a.unitid=c.unitid) left join aa_company d on b.companyid=d.companyid)");
}

QString RunStatementQuery(vdb::MemTable &target, int mode, const QString &whereText)
{
    // kAudited names b, which is the header alias of StatementFrom, so the audit test is applied
    // to the bill header.
    const QString queryWhere = whereText + kAudited;
    RunQuery(target, qmOrdered, StatementFrom(mode),
             QStringLiteral("a.*,b.*,c.name as by_goodsunit,c.calcformula as by_calcformula,d.name as by_companyname"),
             QStringLiteral("b.billcode,a.tablecode asc"), 0, QString(), 1, queryWhere);
    // The returned text is whereText followed by " and b.billstate=1", which is the exact
    // condition that was run.
    return queryWhere;
}

// ---------------------------------------------------------------- staff statistics

QString StaffCondition(int choice, const QString &name)
{
    // An out-of-range choice gives an empty column, and that also drops the condition.
    const QString col = pick({QStringLiteral("op_name"), QStringLiteral("ywy_name"), QStringLiteral("sjy_name")}, choice);
    if (name.isEmpty() || col.isEmpty())
        return QString();
    // The typed name passes through QuoteSql before it is placed between the quotes.
    return QStringLiteral(" and a.") + col + QStringLiteral("='") + QuoteSql(name) + QLatin1Char('\'');
}

QString StaffGroupColumn(int choice)
{
    return pick({QStringLiteral("op_name"), QStringLiteral("ywy_name"), QStringLiteral("sjy_name")}, choice);
}

QString RunStaffQuery(vdb::MemTable &target, int mode, const QString &whereText)
{
    // The staff query aliases the header as a, so kAudited, which names b, cannot be used here.
    const QString queryWhere = whereText + QStringLiteral(" and a.billstate=1");
    // Only the sale side also fetches the partner's disc and useprice; any other mode reads
    // ot_out.
    if (mode == 0)
        RunQuery(target, qmOrdered, QStringLiteral("(ss_sale a left join aa_company b on a.companyid=b.companyid)"),
                 QStringLiteral("a.*,b.name as by_companyname,b.disc as by_disc,b.useprice as by_useprice"),
                 QStringLiteral("a.billcode asc"), 0, QString(), 1, queryWhere);
    else
        RunQuery(target, qmOrdered, QStringLiteral("(ot_out a left join aa_company b on a.companyid=b.companyid)"),
                 QStringLiteral("a.*,b.name as by_companyname"), QStringLiteral("a.billcode asc"), 0, QString(), 1,
                 queryWhere);
    return queryWhere;
}

// ---------------------------------------------------------------- totals per partner

QString RunPartnerTotalsQuery(vdb::MemTable &target, int mode, const QString &whereText)
{
    const QString queryWhere = whereText + kAudited;
    const QString table = mode == 0 ? QStringLiteral("ss_sale") : QStringLiteral("ot_out");
    // The inner select applies queryWhere under alias b and groups by companyid. sum, count(1) and
    // max(billdate) give each partner's totals, bill count and latest bill date. The company is
    // left-joined after the grouping.
    const QString from =
        QStringLiteral("((select sum(totalamt) as totalamt,sum(discamt) as discamt,sum(factamt) as factamt,sum(payamt) as payamt,"
                       "sum(balance) as balance,companyid,max(billdate) as billdate,count(1) as iCnt from (select top 1000000 * from ")
        + table + QStringLiteral(" b where ") + queryWhere
        + QStringLiteral(" order by billdate desc) as a group by companyid)x left join aa_company y on x.companyid=y.companyid)");
    // coalesce turns null sums into 0 for the grid.
    const QString fields = QStringLiteral(
        "coalesce(x.totalamt,0) as by_totalamt,coalesce(x.discamt,0) as by_discamt,coalesce(x.factamt,0) as by_factamt,"
        "coalesce(x.payamt,0) as by_payamt,coalesce(x.balance,0) as by_balance,coalesce(x.iCnt,0) as by_cnt,"
        "x.billdate as by_billdate,y.name as by_companyname");
    // The WHERE is empty because the condition is already inside the derived table; rows follow
    // the partner code.
    RunQuery(target, qmOrdered, from, fields, QStringLiteral("y.tablecode asc"), 0, QString(), 1, QString());
    return queryWhere;
}

// ---------------------------------------------------------------- income and expense detail

QStringList ChargeChoices()
{
    // The order matches ChargeGroupColumn: 0 date, 1 item, 2 method, 3 partner.
    return {QStringLiteral("按开单日期"), QStringLiteral("按收支项目"), QStringLiteral("按收支方式"), QStringLiteral("按客户名称")};
}

QString ChargeMethodCondition(const QString &name)
{
    return name.isEmpty() ? QString() : QStringLiteral(" and a.skfs_name='") + QuoteSql(name) + QLatin1Char('\'');
}

QString ChargeGroupColumn(int choice)
{
    return pick({QStringLiteral("billdate"), QStringLiteral("jskm_name"), QStringLiteral("skfs_name"),
                 QStringLiteral("by_companyname")},
                choice);
}

QString RunChargeDetailQuery(vdb::MemTable &target, const QString &whereText)
{
    // The charge header is aliased a, so the audit test names a instead of using kAudited.
    const QString queryWhere = whereText + QStringLiteral(" and a.billstate=1");
    RunQuery(target, qmOrdered, QStringLiteral("(ac_charge a left join aa_company b on a.companyid=b.companyid)"),
             QStringLiteral("a.*,b.name as by_companyname"), QStringLiteral("a.billcode asc"), 0, QString(), 1, queryWhere);
    return queryWhere;
}

ChargeSums SumChargeAmounts(const vdb::MemTable &rows)
{
    ChargeSums s;
    // fieldIndex is negative when the column is absent, and the checks in the loop then skip that
    // sum entirely.
    const int in = rows.fieldIndex(QStringLiteral("s_amt"));
    const int out = rows.fieldIndex(QStringLiteral("f_amt"));
    // A missing or empty amount (or one that is no number) adds nothing.
    auto amount = [](const QVariant &v) {
        bool ok = false;
        // For example, " 12.5 " trims to 12.5, "abc" fails to parse and gives 0, and a null value
        // gives 0.
        const double d = v.isNull() ? 0.0 : v.toString().trimmed().toDouble(&ok);
        // A parsed infinity or NaN is also dropped, so one bad cell cannot poison the totals.
        return ok && std::isfinite(d) ? d : 0.0;
    };
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (in >= 0)
            s.income += amount(rows.value(r, in));
        if (out >= 0)
            s.expense += amount(rows.value(r, out));
    }
    return s;
}

QString ProfitLine(const QString &caption, const ChargeSums &sums)
{
    // Amounts are kept to 6 decimals: what is left beyond is the binary noise of the sums.
    double profit = std::round((sums.income - sums.expense) * 1e6) / 1e6;
    // -0.0 compares equal to 0.0, so this assignment replaces a negative zero with a positive one.
    if (profit == 0.0)
        profit = 0.0;   // never "-0"
    // The 'g' format with 15 digits drops trailing zeros, so 1500 prints as "1500" and 0.2 as
    // "0.2".
    return caption + QStringLiteral("【盈利：") + QString::number(profit, 'g', 15) + QStringLiteral("】");
}

// ---------------------------------------------------------------- monthly totals

QStringList MonthTypeCaptions()
{
    // The index of each caption is the type number used by MonthTotalsStatement, 0 to 9.
    return {QStringLiteral("按业务单"), QStringLiteral("按客户名称"), QStringLiteral("按外协单"), QStringLiteral("按外协名称"),
            QStringLiteral("按收支单"), QStringLiteral("按开单人"),   QStringLiteral("按业务员"), QStringLiteral("按设计员"),
            QStringLiteral("按产品名称"), QStringLiteral("按材料类型")};
}

QString MonthLayoutName(const QString &caption)
{
    // mid(1) drops the leading "按", so "按业务单" becomes "业务单月度汇总统计".
    return caption.mid(1) + QStringLiteral("月度汇总统计");
}

QString MonthLayoutName(int type)
{
    // An out-of-range type gives an empty caption, and so just "月度汇总统计".
    return MonthLayoutName(pick(MonthTypeCaptions(), type));
}

bool MonthTypeGroupsByMonth(int type)
{
    // Negative types and types above 9 return false.
    return type == 1 || type == 3 || (type >= 5 && type <= 9);
}

QList<int> ReportYears(int currentYear)
{
    // The current year is listed even when no record carries it.
    QList<int> years{currentYear};
    try {
        vdb::Connection con(sConDefData);
        // One index seek per year that holds a dated record: the first date from the start of
        // the next year on.
        for (const char *table : {"ss_sale", "ot_out", "ac_charge"}) {
            const QString sql = QStringLiteral("select min(billdate) from ") + QString::fromLatin1(table)
                                + QStringLiteral(" where billdate>=?");
            // The search starts at "0000", so the first query returns the earliest billdate. Each
            // found year Y then restarts the search at Y+1, padded to four digits. A null result
            // parses as no number and ends that table's loop, and the guard caps each table at
            // 10000 steps.
            QString next = QStringLiteral("0000");
            for (int guard = 0; guard < 10000; ++guard) {
                const QString d = con.scalar(sql, {next}).toString();
                bool ok = false;
                // The year is read from the first four characters of the returned date text.
                const int y = d.left(4).toInt(&ok);
                if (!ok || y <= 0)
                    break;
                if (!years.contains(y))
                    years.append(y);
                next = QString::number(y + 1).rightJustified(4, QLatin1Char('0'));
            }
        }
    } catch (const std::exception &e) {
        // A failure stops the scan of every remaining table, but the years found so far are kept.
        WriteErrorLog(0, 0, 0, QStringLiteral("A_10000"), QString::fromUtf8(e.what()));
    }
    // Sorting is needed because the current year goes in first and years from the three tables
    // interleave.
    std::sort(years.begin(), years.end());
    return years;
}

int EnsureMonthRows(const QString &year)
{
    // The pattern is compiled once and shared by all calls.
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    // A text such as "23" or " 2024" fails the match and writes nothing.
    if (!fourDigits.match(year).hasMatch())
        return 0;
    int written = 0;
    try {
        vdb::Connection con(sConDefData);
        for (int m = 1; m <= 12; ++m) {
            // The month is zero-padded, so month 3 of year text Y becomes Y followed by "-03", the
            // same yyyy-mm form that substr(billdate,1,7) produces in MonthTotalsStatement.
            const QString d = year + QLatin1Char('-') + QString::number(m).rightJustified(2, QLatin1Char('0'));
            // An existing row is left as it is, so calling this again for the same year writes 0
            // rows.
            if (!con.scalar(QStringLiteral("select count(*) from re_month where curdate=? and curyear=?"), {d, year}).toLongLong()) {
                con.exec(QStringLiteral("insert into re_month(curdate,curyear)values(?,?)"), {d, year});
                ++written;
            }
        }
    } catch (...) {
        // silent: the report then lists the months whose rows exist
        return -1;
    }
    // The return value counts only the inserts made by this call.
    return written;
}

MonthTotalsSql MonthTotalsStatement(int type, const QString &year, const QString &queryWhere)
{
    const QString billSums = QStringLiteral(
        "sum(b.totalamt) as totalamt,sum(b.discamt) as discamt,sum(b.factamt) as factamt,sum(b.payamt) as payamt,"
        "sum(b.balance) as balance");
    const QString chargeSums = QStringLiteral("sum(b.s_amt) as s_amt,sum(b.f_amt) as f_amt,sum(b.s_amt-b.f_amt) as t_amt");
    const QString lineSums = QStringLiteral("sum(a.amt) as amt");
    // Lines count for audited sale bills only, so the header leads the join (see StatementFrom).
    const QString lineSource = QStringLiteral("ss_sale b inner join ss_saledetail a on a.saleid=b.saleid");
    struct Piece {
        QString source, sums, key, groupKey;
    };
    // The index is the type: 0 sale bills, 1 sale bills per partner, 2 outsourcing orders, 3
    // outsourcing per partner, 4 charges, 5 to 7 sale bills per operator, salesman or designer, 8
    // and 9 sale lines per product name or material.
    const Piece pieces[10] = {
        {QStringLiteral("ss_sale b"), billSums, QString(), QString()},
        {QStringLiteral("ss_sale b"), billSums, QStringLiteral(",b.companyid as companyid"), QStringLiteral(",b.companyid")},
        {QStringLiteral("ot_out b"), billSums, QString(), QString()},
        {QStringLiteral("ot_out b"), billSums, QStringLiteral(",b.companyid as companyid"), QStringLiteral(",b.companyid")},
        {QStringLiteral("ac_charge b"), chargeSums, QString(), QString()},
        {QStringLiteral("ss_sale b"), billSums, QStringLiteral(",b.op_name as op_name"), QStringLiteral(",b.op_name")},
        {QStringLiteral("ss_sale b"), billSums, QStringLiteral(",b.ywy_name as ywy_name"), QStringLiteral(",b.ywy_name")},
        {QStringLiteral("ss_sale b"), billSums, QStringLiteral(",b.sjy_name as sjy_name"), QStringLiteral(",b.sjy_name")},
        {lineSource, lineSums, QStringLiteral(",a.name as name"), QStringLiteral(",a.name")},
        {lineSource, lineSums, QStringLiteral(",a.texture_name as texture_name"), QStringLiteral(",a.texture_name")}};
    // Any type outside 0 to 9 falls back to piece 0, which matches the default branch of the
    // switch below.
    const Piece &p = pieces[type >= 0 && type <= 9 ? type : 0];
    // The year text is placed inside single quotes in the re_month filter, so it goes through
    // QuoteSql.
    const QString y = QuoteSql(year);
    // Only the chosen year's months are kept by the join, so only that year's records are read.
    bool ok = false;
    const int yn = year.toInt(&ok);
    // For year Y the range is Y-01-01 inclusive to (Y+1)-01-01 exclusive. A year text that is not
    // a number gets "1=0" instead, so the inner select returns no rows.
    const QString yearRange = ok ? QStringLiteral(" and b.billdate>=#") + year + QStringLiteral("-01-01# and b.billdate<#")
                                       + QString::number(yn + 1).rightJustified(4, QLatin1Char('0')) + QStringLiteral("-01-01#")
                                 : QStringLiteral(" and 1=0");
    // The first seven characters of billdate give yyyy-mm, the key that is joined to
    // re_month.curdate.
    const QString month = QStringLiteral("substr(b.billdate,1,7)");
    // re_month is the left side of the join, so every stored month of the year gets a row. A month
    // with no data gets null x columns, which coalesce turns into 0.
    QString from = QStringLiteral("((select curdate from re_month where curyear='") + y + QStringLiteral("')y left join (select ")
                   + p.sums + QLatin1Char(',') + month + QStringLiteral(" as by_date") + p.key + QStringLiteral(" from ")
                   + p.source + QStringLiteral(" where ") + queryWhere + yearRange + QStringLiteral(" group by ") + month
                   + p.groupKey + QStringLiteral(")x on x.by_date=y.curdate)");
    // Only the per-partner types carry companyid, so only they need the company join for the name.
    if (type == 1 || type == 3)
        from = QLatin1Char('(') + from + QStringLiteral(" left join aa_company d on x.companyid=d.companyid)");

    const QString billFields = QStringLiteral(
        "coalesce(x.totalamt,0) as by_totalamt,coalesce(x.discamt,0) as by_discamt,coalesce(x.factamt,0) as by_factamt,"
        "coalesce(x.payamt,0) as by_payamt,coalesce(x.balance,0) as by_balance,y.curdate as by_curdate");
    MonthTotalsSql s;
    s.from = from;
    switch (type) {
    case 1:
    case 3:
        s.fields = billFields + QStringLiteral(",d.name as by_companyname");
        // Rows are ordered by month, then by partner name under the PINYIN collation.
        s.order = QStringLiteral("y.curdate,d.name collate PINYIN asc");
        break;
    case 4:
        s.fields = QStringLiteral("coalesce(x.s_amt,0) as by_s_amt,coalesce(x.f_amt,0) as by_f_amt,coalesce(x.t_amt,0) as by_t_amt,"
                                  "y.curdate as by_curdate");
        s.order = QStringLiteral("y.curdate asc");
        break;
    case 5:
    case 6:
    case 7: {
        // Types 5, 6 and 7 share one branch; the type only selects the staff column.
        const QString col = type == 5 ? QStringLiteral("op_name") : type == 6 ? QStringLiteral("ywy_name") : QStringLiteral("sjy_name");
        s.fields = billFields + QStringLiteral(",x.") + col + QStringLiteral(" as by_staffname");
        s.order = QStringLiteral("y.curdate,x.") + col + QStringLiteral(" collate PINYIN asc");
        break;
    }
    case 8:
        // Line types sum a.amt only, so just by_amt is returned.
        s.fields = QStringLiteral("coalesce(x.amt,0) as by_amt,y.curdate as by_curdate,x.name as by_goodsname");
        s.order = QStringLiteral("y.curdate,x.name collate PINYIN asc");
        break;
    case 9:
        s.fields = QStringLiteral("coalesce(x.amt,0) as by_amt,y.curdate as by_curdate,x.texture_name as by_texture_name");
        s.order = QStringLiteral("y.curdate,x.texture_name collate PINYIN asc");
        break;
    // This branch covers types 0 and 2 and any out-of-range type.
    default:
        s.fields = billFields;
        s.order = QStringLiteral("y.curdate asc");
        break;
    }
    return s;
}

QString RunMonthTotalsQuery(vdb::MemTable &target, int type, const QString &year, const QString &whereText)
{
    // kAudited names b, and every piece aliases the bill header as b, so the audit test applies to
    // the header in every type.
    const QString queryWhere = whereText + kAudited;
    const MonthTotalsSql s = MonthTotalsStatement(type, year, queryWhere);
    // The WHERE is empty because the condition is already inside the derived table x.
    RunQuery(target, qmOrdered, s.from, s.fields, s.order, 0, QString(), 1, QString());
    return queryWhere;
}
