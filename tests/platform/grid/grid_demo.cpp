// Shows the data grid as the report windows use it: grouped rows with "小计", the footer with
// "合计", ticks in the indicator, Chinese text. With a file name it grabs the window to PNG.

#include "platform/db/MemTable.h"
#include "platform/grid/DataGrid.h"

#include <QApplication>
#include <QDate>
#include <QMainWindow>
#include <QTimer>

using namespace vgrid;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    vdb::MemTable t;
    t.setFields({{"billcode", vdb::FieldType::Text}, {"billdate", vdb::FieldType::Date},
                 {"billtype", vdb::FieldType::Integer}, {"by_companyname", vdb::FieldType::Text},
                 {"goodsname", vdb::FieldType::Text}, {"qty", vdb::FieldType::Number},
                 {"factamt", vdb::FieldType::Number}, {"auditflag", vdb::FieldType::Bool},
                 {"memo", vdb::FieldType::Text}});
    const QStringList companies = {"上海印务有限公司", "北京星光广告", "广州喷绘中心", "杭州展览工程", "南京包装设计"};
    const QStringList goods = {"户外写真", "PVC喷绘布", "亚克力标牌", "易拉宝", "名片印刷", "灯箱片"};
    // 90 rows with values cycled from i. For i = 1: code XS202100002, date 2021-07-02, type 0,
    // quantity 14, amount 35.5 * 14 + 0.25 = 497.25. Every third row is type 1, every fourth is
    // unaudited and every fifth has a memo.
    for (int i = 0; i < 90; ++i) {
        t.appendRaw({QStringLiteral("XS2021%1").arg(i + 1, 5, 10, QLatin1Char('0')), QDate(2021, 7, 1).addDays(i % 23),
                     qlonglong(i % 3 == 0 ? 1 : 0), companies[i % companies.size()], goods[(i * 7) % goods.size()],
                     double(1 + (i * 13) % 40), 35.5 * (1 + (i * 13) % 40) + (i % 7) * 0.25, i % 4 != 0,
                     i % 5 == 0 ? QVariant(QStringLiteral("加急，送货上门")) : QVariant()});
    }
    QVector<GridColumn> cols;
    // The true makes the code column read-only; it counts rows in the footer and in each group
    // footer under fixed captions.
    GridColumn c = GridColumn::text("billcode", "单据编号", 110, true);
    c.footer = {SummaryKind::Count, SummaryPosition::Footer, "合计"};
    c.groupSummary = {SummaryKind::Count, SummaryPosition::Footer, "小计"};
    cols << c;
    c = GridColumn::text("billdate", "开单日期", 90);
    c.editor = EditorKind::Date;
    cols << c;
    c = GridColumn::text("billtype", "类型", 60);
    c.editor = EditorKind::ImageCombo;
    c.imageItems = {{0, "收款", -1}, {1, "付款", -1}};
    cols << c;
    cols << GridColumn::text("by_companyname", "客户名称", 150);
    cols << GridColumn::text("goodsname", "产品名称", 110);
    c = GridColumn::number("qty", "数量", 70, "0.##");
    c.footer = {SummaryKind::Sum, SummaryPosition::Footer, "0.##"};
    c.groupSummary = {SummaryKind::Sum, SummaryPosition::Footer, "0.##"};
    cols << c;
    c = GridColumn::number("factamt", "金额", 110, "#,##0.00");
    c.footer = {SummaryKind::Sum, SummaryPosition::Footer, "#,##0.00"};
    c.groupSummary = {SummaryKind::Sum, SummaryPosition::Footer, "#,##0.00"};
    cols << c;
    c = GridColumn::text("auditflag", "已审核", 60);
    c.editor = EditorKind::CheckBox;
    cols << c;
    cols << GridColumn::text("memo", "备注", 160);

    QMainWindow w;
    w.setWindowTitle(QStringLiteral("财务收支明细"));
    // Owned by the window through its parent.
    auto *grid = new DataGrid(&w);
    applyGridStyles(grid);
    grid->setColumns(cols);
    grid->setTable(&t);
    grid->setCheckBoxes(true);
    // Two group levels: by type, then by customer within each type.
    grid->setGroupColumns({"billtype", "by_companyname"});
    w.setCentralWidget(grid);
    w.resize(1100, 640);
    w.show();
    focusFirstRow(grid);
    // Starts from top-level groups only. It then opens the first type group, the first line under
    // it, and whatever line is last after those two opens.
    grid->collapseAll();
    grid->setGroupExpanded(0, true);
    grid->setGroupExpanded(1, true);
    grid->setGroupExpanded(grid->lineCount() - 1, true);
    grid->setCurrentRow(grid->line(3).tableRow, 3);
    for (int l : {5, 7})
        grid->setRowChecked(grid->line(l).tableRow, true);
    if (argc > 1) {
        // Waits 300 ms so the shown window has painted before the grab. The captured references
        // stay valid because main is still inside app.exec().
        QTimer::singleShot(300, [&]() {
            w.grab().save(QString::fromLocal8Bit(argv[1]));
            // an empty grid as well
            vdb::MemTable empty;
            // Same fields, no rows, to capture the grid's empty state.
            empty.setFields(t.fields());
            grid->setTable(&empty);
            grid->setGroupColumns({});
            // Lets the grid handle the table switch before the second grab.
            QApplication::processEvents();
            // For example, shot.png becomes shot-empty.png.
            w.grab().save(QString::fromLocal8Bit(argv[1]).replace(".png", "-empty.png"));
            // Detached before the lambda ends, since empty is a local that goes out of scope.
            grid->setTable(nullptr);
            app.quit();
        });
    }
    return app.exec();
}
