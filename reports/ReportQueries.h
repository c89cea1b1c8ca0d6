#pragma once
// The statistics reports without widgets: the filter texts each window builds, the statement
// each report runs through the query runner, the grouping rules, the sums of the income and
// expense detail and the month table of the monthly totals. Workers and tests call these
// directly; every function that reads data takes its own pooled connection.
//
// Reports count audited records only (billstate 1). Dates go into the statements as Jet date
// literals (#yyyy-mm-dd#); typed names go in through QuoteSql, partner keys as numbers.

#include "platform/db/MemTable.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// ---- filters ----

// " b.billdate>=#from# and b.billdate<=#to# ": the condition of a report's first showing.
QString ReportFirstWhere(const QString &alias, const QDate &from, const QDate &to);
// "1=1 and b.billdate>=#from# and b.billdate<=#to#": the condition "统计" starts from.
QString ReportRangeWhere(const QString &alias, const QDate &from, const QDate &to);

// ---- sides of the two-sided reports (0 sale, 1 outsourcing) ----

struct ReportSide {
    QString caption;         // window caption
    QString filterLabel;     // Label12
    QStringList choices;     // RadioGroup1 items
    QString gridName;        // grid layout
    QString pickerCondition; // partner or staff picker condition
    QString exportRight;
    QString printRight;      // statement detail only
};
ReportSide StatementSide(int mode);   // 业务对账明细 / 外协对账明细
ReportSide StaffSide(int mode);       // 员工业务统计 / 员工外协统计
ReportSide PartnerTotalsSide(int mode);   // 业务汇总统计 / 外协汇总统计

// ---- statement detail ----

// " and b.companyid=<id>"; empty for an id below 1.
QString StatementPartnerCondition(int companyId);
// The column the rows are grouped by for a grouping choice (0 partner ... 5 material).
QString StatementGroupColumn(int choice);
// Audited lines of sale bills (mode 0) or outsourcing orders (mode 1) meeting whereText, with
// every column of the line and of its bill, the unit's name and formula and the partner's
// name, in bill-number and product-code order. Returns the condition it ran (QueryWhere).
QString RunStatementQuery(vdb::MemTable &target, int mode, const QString &whereText);
// The FROM text of the statement (also what the statement print reads).
QString StatementFrom(int mode);

// ---- staff statistics ----

// " and a.op_name='name'" (choice 0), ywy_name (1), sjy_name (2); empty for an empty name.
QString StaffCondition(int choice, const QString &name);
QString StaffGroupColumn(int choice);
// Audited bills of the side meeting whereText with the partner's name, in bill-number order.
QString RunStaffQuery(vdb::MemTable &target, int mode, const QString &whereText);

// ---- totals per partner ----

// One row per partner with audited bills meeting whereText (alias b): by_totalamt,
// by_discamt, by_factamt, by_payamt, by_balance, by_cnt, by_billdate, by_companyname; in
// partner-code order.
QString RunPartnerTotalsQuery(vdb::MemTable &target, int mode, const QString &whereText);

// ---- income and expense detail ----

QStringList ChargeChoices();   // 按开单日期 按收支项目 按收支方式 按客户名称
inline const QString kChargeGridName = QStringLiteral("财务收支明细统计");
// " and a.skfs_name='name'"; empty for an empty name.
QString ChargeMethodCondition(const QString &name);
// The second grouping level of a choice: billdate, jskm_name, skfs_name, by_companyname.
QString ChargeGroupColumn(int choice);
// Audited receipts, payments and vouchers meeting whereText (alias a) with the partner's
// name, in bill-number order.
QString RunChargeDetailQuery(vdb::MemTable &target, const QString &whereText);
struct ChargeSums {
    double income = 0;    // sum of s_amt
    double expense = 0;   // sum of f_amt
};
// The sums over every row; an empty or missing amount counts as zero.
ChargeSums SumChargeAmounts(const vdb::MemTable &rows);
// caption + "【盈利：" + income - expense + "】", the number in its shortest form.
QString ProfitLine(const QString &caption, const ChargeSums &sums);

// ---- monthly totals ----

QStringList MonthTypeCaptions();   // 按业务单 ... 按材料类型 (types 0 to 9)
// The layout of a type: its caption without the first character + "月度汇总统计".
QString MonthLayoutName(const QString &caption);
QString MonthLayoutName(int type);
// Types 1, 3, 5, 6, 7, 8, 9 are grouped by month (by_curdate); 0, 2, 4 are not.
bool MonthTypeGroupsByMonth(int type);
// The years the year box offers, ascending: the current year and every year in which a sale
// bill, an outsourcing order or a receipt, payment or voucher is dated.
QList<int> ReportYears(int currentYear);
// Writes the missing month rows ('yyyy-mm') of a year into re_month, each insert on its own;
// a year text that is not four digits writes nothing. Returns the number of rows written, or
// -1 when a failure ended the loop (the months written before it stay).
int EnsureMonthRows(const QString &year);
// The months of the year with the sums of one statistic type (one row per month and key);
// every amount of a month without data is 0. whereText is "1=1" in the window.
QString RunMonthTotalsQuery(vdb::MemTable &target, int type, const QString &year, const QString &whereText);
// The FROM text, field list and order of a type (for the benchmarks and logs).
struct MonthTotalsSql {
    QString from, fields, order;
};
MonthTotalsSql MonthTotalsStatement(int type, const QString &year, const QString &queryWhere);
