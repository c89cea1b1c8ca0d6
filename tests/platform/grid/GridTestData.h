/*
 * Builds the shared fixture for the grid tests. fillBills gives a memory table eight typed fields
 * and five bill rows. billColumns gives one grid column per field, in the same order, so a column
 * index in the tests is also the table's field index. The rows hold the edge cases the tests lean
 * on: a null date, a null memo beside an empty one, a negative amount, a fraction, a memo with a
 * comma and quotes, and two customers that each appear twice.
 */
#pragma once
// A small bill table shared by the grid tests.

#include "platform/db/MemTable.h"
#include "platform/grid/GridColumn.h"

#include <QDate>

inline void fillBills(vdb::MemTable &t)
{
    t.setFields({{QStringLiteral("billcode"), vdb::FieldType::Text},
                 {QStringLiteral("by_companyname"), vdb::FieldType::Text},
                 {QStringLiteral("billtype"), vdb::FieldType::Integer},
                 {QStringLiteral("factamt"), vdb::FieldType::Number},
                 {QStringLiteral("qty"), vdb::FieldType::Integer},
                 {QStringLiteral("billdate"), vdb::FieldType::Date},
                 {QStringLiteral("auditflag"), vdb::FieldType::Bool},
                 {QStringLiteral("memo"), vdb::FieldType::Text}});
    // Plain row record; a null memo pointer or an invalid date stands for a missing value.
    struct R { const char *code; const char *name; int type; double amt; int qty; QDate date; bool audit; const char *memo; };
    const R rows[] = {
        {"XS001", "上海印务", 0, 1234.5, 3, QDate(2021, 7, 1), true, "首单"},
        {"XS002", "北京广告", 1, 200.0, 1, QDate(2021, 7, 2), false, ""},
        {"XS003", "广州喷绘", 0, 0.125, 10, QDate(2021, 7, 2), true, "含税, \"加急\""},
        {"XS004", "北京广告", 0, 1000000.0, 2, QDate(2021, 7, 3), false, nullptr},
        {"XS005", "上海印务", 1, -50.75, 5, QDate(), true, "退款"},
    };
    for (const R &r : rows) {
        // Integers go in as qlonglong for the Integer fields. An invalid date and a null memo
        // become null QVariants, while XS002's empty memo stays an empty string, so tests can tell
        // null from empty.
        QVector<QVariant> v{QString::fromUtf8(r.code), QString::fromUtf8(r.name), qlonglong(r.type), r.amt,
                            qlonglong(r.qty), r.date.isValid() ? QVariant(r.date) : QVariant(), r.audit,
                            r.memo ? QVariant(QString::fromUtf8(r.memo)) : QVariant()};
        t.appendRaw(std::move(v));
    }
    // Folds the appended rows into the base state, so a test's first edit is the first entry in
    // changes().
    t.mergeChangeLog();
}

inline QVector<vgrid::GridColumn> billColumns()
{
    using namespace vgrid;
    // The trailing true makes the code column read-only; its footer and group footer count rows
    // but show a fixed word.
    GridColumn code = GridColumn::text(QStringLiteral("billcode"), QStringLiteral("单据编号"), 90, true);
    code.footer = {SummaryKind::Count, SummaryPosition::Footer, QStringLiteral("合计")};
    code.groupSummary = {SummaryKind::Count, SummaryPosition::Footer, QStringLiteral("小计")};
    GridColumn name = GridColumn::text(QStringLiteral("by_companyname"), QStringLiteral("客户名称"), 120);
    GridColumn type;
    type.field = QStringLiteral("billtype");
    type.caption = QStringLiteral("类型");
    type.width = 60;
    type.editor = EditorKind::ImageCombo;
    type.imageItems = {{0, QStringLiteral("收款"), -1}, {1, QStringLiteral("付款"), -1}};
    GridColumn amt = GridColumn::number(QStringLiteral("factamt"), QStringLiteral("金额"), 100, QStringLiteral("#,##0.00"));
    amt.footer = {SummaryKind::Sum, SummaryPosition::Footer, QStringLiteral("#,##0.00")};
    amt.groupSummary = {SummaryKind::Sum, SummaryPosition::Footer, QStringLiteral("#,##0.00")};
    // A text column with a calculator editor; its footer averages 3, 1, 10, 2 and 5 to 21 / 5 =
    // 4.2.
    GridColumn qty = GridColumn::text(QStringLiteral("qty"), QStringLiteral("数量"), 60);
    qty.editor = EditorKind::Calc;
    qty.footer = {SummaryKind::Average, SummaryPosition::Footer, QStringLiteral("0.0")};
    GridColumn date = GridColumn::text(QStringLiteral("billdate"), QStringLiteral("开单日期"), 90);
    date.editor = EditorKind::Date;
    GridColumn audit = GridColumn::text(QStringLiteral("auditflag"), QStringLiteral("审核"), 50);
    audit.editor = EditorKind::CheckBox;
    GridColumn memo = GridColumn::text(QStringLiteral("memo"), QStringLiteral("备注"), 140);
    // Returned in field order, matching fillBills.
    return {code, name, type, amt, qty, date, audit, memo};
}
