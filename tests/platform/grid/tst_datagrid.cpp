// The data grid over a memory table: rows on demand, edits into the table and its change log,
// following appends and deletions, footer and group sums with their formats, ticks with the
// header box, sorting, focus and the table cursor, bulk updates, popup pickers.

#include "ErrorLogText.h"
#include "GridTestData.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridFormat.h"
#include "platform/grid/GridParts.h"
#include "platform/picture/PictureRule.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QPaintEvent>
#include <QScreen>
#include <QGuiApplication>
#include <QScrollBar>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QtTest>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace vgrid;

// The region a widget painted while it was watched.
struct PaintedRegion : QObject {
    // Union of every paint region seen; tests clear it by assigning an empty QRegion.
    QRegion region;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(e)->region();
        // Returns false so the paint still happens; the filter only records.
        return false;
    }
};

// Each slot gets a fresh grid on the shared table. init fills the table and builds, styles, shows
// and attaches the grid, and cleanup tears both down, so a slot may change either freely.
class TestDataGrid : public QObject {
    Q_OBJECT

    vdb::MemTable table;
    std::unique_ptr<DataGrid> grid;

    // line is a view line, which differs from a table row once rows are grouped or sorted.
    QPoint cellCentre(int line, int col) const
    {
        return grid->view()->visualRect(grid->model()->index(line, col)).center();
    }
    // Clicks column 1, the customer name, so the click lands on an ordinary cell rather than the
    // check-box column, where a click toggles the value.
    void clickLine(int line, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, mods, cellCentre(line, 1));
    }

private slots:
    void init()
    {
        fillBills(table);
        grid = std::make_unique<DataGrid>();
        applyGridStyles(grid.get());
        grid->setColumns(billColumns());
        grid->setTable(&table);
        grid->resize(900, 400);
        grid->show();
        // The clicks, key presses and grabs below need the window mapped on screen.
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
    }
    void cleanup()
    {
        // The grid goes first, so the table is closed with no grid attached to it.
        grid.reset();
        table.close();
    }

    // 2.675 is held in binary just under 2.675, so the expected 2.68 shows rounding half up once
    // the value is cut to 15 significant digits. A section after ';' serves negatives and a third
    // one zero. -0.001 becomes 0.00 with no minus sign. '#' drops leading and trailing zeros.
    // 999.996 carries into a new digit and a new thousands group. An empty format gives the
    // shortest text.
    void formatNumber_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("half up after 15 digits") << 2.675 << "0.00" << "2.68";
        QTest::newRow("x.xx5") << 1.005 << "0.00" << "1.01";
        QTest::newRow("negative half") << -2.675 << "0.00" << "-2.68";
        QTest::newRow("thousands") << 1234567.891 << "#,##0.00" << "1,234,567.89";
        QTest::newRow("delphi thousands") << -1234.5 << ",0.00;-,0.00" << "-1,234.50";
        QTest::newRow("large") << 123456789012.345 << "#,##0.00" << "123,456,789,012.35";
        QTest::newRow("suffix") << 3.0 << "0.00元" << "3.00元";
        QTest::newRow("quoted prefix") << 12.0 << "\"¥\"0.0" << "¥12.0";
        QTest::newRow("literal only") << 5.0 << "合计" << "合计";
        QTest::newRow("negative to zero") << -0.001 << "0.00" << "0.00";
        QTest::newRow("optional digits") << 0.5 << "#.##" << ".5";
        QTest::newRow("optional decimals") << 2.10 << "0.##" << "2.1";
        QTest::newRow("zero section") << 0.0 << "0.00;(0.00);零" << "零";
        QTest::newRow("negative section") << -3.5 << "0.00;(0.00)" << "(3.50)";
        QTest::newRow("carry into new digit") << 999.996 << "#,##0.00" << "1,000.00";
        QTest::newRow("no format") << 0.1 << "" << "0.1";
    }
    void formatNumber()
    {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(QString, text);
        // The vgrid:: prefix reaches the free function rather than this slot of the same name.
        QCOMPARE(vgrid::formatNumber(value, format), text);
    }

    // Rows marked not ok only check the failure flag: division by zero, an unknown name and an
    // unclosed bracket all fail. A percent sign divides by 100, and a comma inside a number is a
    // thousands separator.
    void expressions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("value");
        QTest::newRow("precedence") << "12*3+4" << true << 40.0;
        QTest::newRow("brackets") << "(1+2)/4" << true << 0.75;
        QTest::newRow("unary") << "-5+2" << true << -3.0;
        QTest::newRow("percent") << "50%" << true << 0.5;
        QTest::newRow("thousands") << "1,200*2" << true << 2400.0;
        QTest::newRow("division by zero") << "1/0" << false << 0.0;
        QTest::newRow("garbage") << "3+a" << false << 0.0;
        QTest::newRow("open bracket") << "(3+4" << false << 0.0;
    }
    void expressions()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(double, value);
        double v = 0;
        QCOMPARE(evaluateExpression(text, &v), ok);
        // The value is compared only on success, so nothing is assumed about it after a failure.
        if (ok)
            QCOMPARE(v, value);
    }

    // Numeric codes map to editor kinds, editor property class names, summary kinds and positions;
    // unknown codes such as 9, 7 and -1 give None or an empty name.
    void codes()
    {
        QCOMPARE(editorKindFromCode(4), EditorKind::Currency);
        QCOMPARE(editorKindFromCode(9), EditorKind::None);
        QCOMPARE(editorPropertiesClass(5), QStringLiteral("TcxPopupEditProperties"));
        QCOMPARE(editorPropertiesClass(-1), QString());
        QCOMPARE(summaryKindFromCode(0), SummaryKind::Average);
        QCOMPARE(summaryKindFromCode(5), SummaryKind::Sum);
        QCOMPARE(summaryKindFromCode(7), SummaryKind::None);
        QCOMPARE(summaryPositionFromCode(1), SummaryPosition::Group);
        QCOMPARE(summaryPositionFromCode(0), SummaryPosition::Footer);
    }

    // The model reads the table's rows as it is asked; a change of a cell in the table shows
    // at once.
    void rowsOnDemand()
    {
        QAbstractItemModel *m = grid->model();
        // Five rows from fillBills and eight columns from billColumns.
        QCOMPARE(m->rowCount(), 5);
        QCOMPARE(m->columnCount(), 8);
        QCOMPARE(m->headerData(3, Qt::Horizontal).toString(), QStringLiteral("金额"));
        QCOMPARE(m->data(m->index(0, 1)).toString(), QStringLiteral("上海印务"));
        // The image combo column shows the caption of the stored 0, not the number.
        QCOMPARE(m->data(m->index(0, 2)).toString(), QStringLiteral("收款"));
        // 1000000.0 formatted with the column's #,##0.00.
        QCOMPARE(m->data(m->index(3, 3)).toString(), QStringLiteral("1,000,000.00"));
        QCOMPARE(m->data(m->index(0, 5)).toString(), QStringLiteral("2021-07-01"));
        // XS005's invalid date became null, which shows as empty text.
        QCOMPARE(m->data(m->index(4, 5)).toString(), QString());
        // The Bool column answers CheckStateRole; row 0 is audited.
        QCOMPARE(m->data(m->index(0, 6), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(m->data(m->index(3, 3), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, int(Qt::AlignRight));
        // A change made in the table, not through the model, must reach views as exactly one
        // dataChanged on its row.
        QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
        table.setValue(1, 1, QStringLiteral("深圳标识"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
        QCOMPARE(grid->displayText(1, 1), QStringLiteral("深圳标识"));
    }

    // A cell edited in the grid goes into the table and its change log.
    void editsReachTableAndLog()
    {
        QSignalSpy edited(grid.get(), &DataGrid::cellEdited);
        QAbstractItemModel *m = grid->model();
        QVERIFY(!(m->flags(m->index(0, 0)) & Qt::ItemIsEditable));   // read-only column
        QVERIFY(m->flags(m->index(0, 3)) & Qt::ItemIsEditable);
        // Row 2 is XS003, whose amount was 0.125.
        QVERIFY(m->setData(m->index(2, 3), 88.5));
        QCOMPARE(table.value(2, 3).toDouble(), 88.5);
        QCOMPARE(edited.count(), 1);
        QCOMPARE(edited.at(0).at(0).toInt(), 2);
        QCOMPARE(edited.at(0).at(1).toInt(), 3);
        // One Modified entry, whose original still holds the value from before the edit.
        const auto changes = table.changes();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].kind, vdb::MemTable::Change::Modified);
        QCOMPARE(changes[0].original.at(3).toDouble(), 0.125);
        // the check box column toggles by click
        const QRect r = grid->view()->visualRect(m->index(1, 6));
        QTest::mouseClick(grid->view()->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(table.value(1, 6).toBool(), true);
        // the footer follows
        QCOMPARE(grid->footerValue(3).toDouble(), 1234.5 + 200.0 + 88.5 + 1000000.0 - 50.75);
        // Once read-only, setData refuses and the table keeps 88.5.
        grid->setReadOnly(true);
        QVERIFY(!m->setData(m->index(2, 3), 1.0));
        QCOMPARE(table.value(2, 3).toDouble(), 88.5);
    }

    // Rows appended to or deleted from the table appear and go; ticks stay on their rows.
    void followsAppendAndDelete()
    {
        // Row 3 (XS004) is ticked so the tick can be followed through the deletion below.
        grid->setCheckBoxes(true);
        grid->setRowChecked(3, true);
        // The row goes in through the table's cursor; once posted the grid shows it as row 5 and
        // moves its current row there.
        table.append();
        table.setFieldValue(QStringLiteral("billcode"), QStringLiteral("XS006"));
        table.setFieldValue(QStringLiteral("factamt"), 10.0);
        table.post();
        QCOMPARE(grid->model()->rowCount(), 6);
        QCOMPARE(grid->displayText(5, 0), QStringLiteral("XS006"));
        QCOMPARE(grid->footerText(0), QStringLiteral("合计"));
        // The count footer on billcode now counts six rows.
        QCOMPARE(grid->footerValue(0).toInt(), 6);
        QCOMPARE(grid->currentRow(), 5);   // the grid follows the table's cursor
        table.moveTo(1);
        QCOMPARE(grid->currentRow(), 1);
        // Removes row 1 (XS002). XS003 moves up to row 1 and the tick on XS004 shifts from row 3
        // to row 2.
        table.remove();
        QCOMPARE(grid->model()->rowCount(), 5);
        QCOMPARE(grid->displayText(1, 0), QStringLiteral("XS003"));
        QCOMPARE(grid->checkedRows(), QVector<int>{2});   // was row 3
        // Two log entries, one for the appended row and one for the removed one.
        QCOMPARE(table.changes().size(), 2);
        // the same in a sorted view
        grid->sortByColumn(3, Qt::DescendingOrder);
        table.append();
        table.setFieldValue(QStringLiteral("billcode"), QStringLiteral("XS007"));
        table.setFieldValue(QStringLiteral("factamt"), 5000.0);
        table.post();
        QCOMPARE(grid->lineText(1, 0), QStringLiteral("XS007"));
        table.moveTo(0);
        // Removes XS001 (table row 0). The expected order is by amount: 1000000, 5000, 10, 0.125,
        // -50.75.
        table.remove();
        QCOMPARE(grid->model()->rowCount(), 5);
        QStringList order;
        for (int l = 0; l < grid->lineCount(); ++l)
            order << grid->lineText(l, 0);
        QCOMPARE(order, (QStringList{"XS004", "XS007", "XS006", "XS003", "XS005"}));
    }

    // Column 3 holds 1234.5, 200, 0.125, 1000000 and -50.75: sum 1001383.875, average 200276.775,
    // min -50.75, max 1000000, count 5. An empty format gives the same text as the column's
    // #,##0.00; a leading comma in ',0' groups thousands; a format without digits shows only its
    // text.
    void footerSummaries_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("text");
        QTest::newRow("sum") << int(SummaryKind::Sum) << "#,##0.00" << "1,001,383.88";
        QTest::newRow("sum no format") << int(SummaryKind::Sum) << "" << "1,001,383.88";
        QTest::newRow("average") << int(SummaryKind::Average) << "0.000" << "200276.775";
        QTest::newRow("min") << int(SummaryKind::Min) << "0.00" << "-50.75";
        QTest::newRow("max") << int(SummaryKind::Max) << ",0" << "1,000,000";
        QTest::newRow("count") << int(SummaryKind::Count) << "0" << "5";
        QTest::newRow("count as word") << int(SummaryKind::Count) << "合计" << "合计";
    }
    void footerSummaries()
    {
        QFETCH(int, kind);
        QFETCH(QString, format);
        QFETCH(QString, text);
        // Replaces the amount column's footer with the row's kind and format; the footer must then
        // be visible.
        grid->setFooterSummary(3, {SummaryKind(kind), SummaryPosition::Footer, format});
        QCOMPARE(grid->footerText(3), text);
        QVERIFY(grid->isFooterVisible());
        QVERIFY(grid->footerWidget()->isVisible());
    }

    void footerOverNullsAndDates()
    {
        // The maximum date skips XS005's null date, giving XS004's 2021-07-03.
        grid->setFooterSummary(5, {SummaryKind::Max, SummaryPosition::Footer, QString()});
        QCOMPARE(grid->footerText(5), QStringLiteral("2021-07-03"));
        grid->setFooterSummary(7, {SummaryKind::Max, SummaryPosition::Footer, QString()});
        QCOMPARE(grid->footerText(7), QStringLiteral("退款"));   // by pinyin: han < shou < tui
        // Column 4's average from billColumns: (3 + 1 + 10 + 2 + 5) / 5 = 4.2 in the 0.0 format.
        QCOMPARE(grid->footerText(4), QStringLiteral("4.2"));
        // With no summary left, the footer hides itself.
        grid->clearSummaries();
        QVERIFY(!grid->isFooterVisible());
        QVERIFY(!grid->footerWidget()->isVisible());
    }

    // Grouping by one and two columns: group rows, group footers with "小计" and sums in the
    // column's format, collapse and expand.
    void groupsAndGroupSums()
    {
        // One level by billtype; each group gets a group line, its data lines, then a group footer
        // line.
        grid->setGroupColumns({QStringLiteral("billtype")});
        // type 0 (收款): rows 0, 2, 3; type 1 (付款): rows 1, 4
        QCOMPARE(grid->lineCount(), 2 + 5 + 2);
        GridLine g = grid->line(0);
        QCOMPARE(g.kind, GridLine::Group);
        QCOMPARE(g.text, QStringLiteral("类型 : 收款"));
        QCOMPARE(g.rowCount, 3);
        QCOMPARE(grid->line(1).tableRow, 0);
        QCOMPARE(grid->line(4).kind, GridLine::GroupFooter);
        QCOMPARE(grid->lineText(4, 0), QStringLiteral("小计"));
        QCOMPARE(grid->lineText(4, 3), QStringLiteral("1,001,234.63"));
        QCOMPARE(grid->lineText(8, 3), QStringLiteral("149.25"));
        QCOMPARE(grid->footerText(3), QStringLiteral("1,001,383.88"));
        // row numbers count data rows only
        QCOMPARE(grid->model()->headerData(1, Qt::Vertical).toInt(), 1);
        QCOMPARE(grid->model()->headerData(6, Qt::Vertical).toInt(), 4);
        QVERIFY(!grid->model()->headerData(0, Qt::Vertical).isValid());
        // collapse the first group: its rows and footer go
        grid->setGroupExpanded(0, false);
        // One collapsed group line, then the second group: its group line, two data lines and its
        // footer.
        QCOMPARE(grid->lineCount(), 1 + 1 + 2 + 1);
        // Row 0 now has no visible line, so -1.
        QCOMPARE(grid->lineOfRow(0), -1);
        QCOMPARE(grid->line(1).text, QStringLiteral("类型 : 付款"));
        grid->setCurrentRow(2);            // focusing a hidden row opens its group
        QCOMPARE(grid->currentRow(), 2);
        QCOMPARE(grid->lineCount(), 9);
        // an edit changes the group sum
        table.setValue(2, 3, 100.125);
        QCOMPARE(grid->lineText(4, 3), QStringLiteral("1,001,334.63"));
        // moving a row to the other group regroups
        table.setValue(0, 2, qlonglong(1));
        QCOMPARE(grid->line(0).rowCount, 2);
        // two levels, with the group count shown in the group row
        grid->setGroupSummary(0, {SummaryKind::Count, SummaryPosition::Group, QStringLiteral("0条")});
        grid->setGroupColumns({QStringLiteral("billtype"), QStringLiteral("by_companyname")});
        QCOMPARE(grid->groupColumns(), (QStringList{"billtype", "by_companyname"}));
        QCOMPARE(grid->line(0).text, QStringLiteral("类型 : 收款  (2条)"));
        // Second-level lines carry level 1; the first customer group under the first type holds
        // one row.
        QCOMPARE(grid->line(1).level, 1);
        QCOMPARE(grid->line(1).text, QStringLiteral("客户名称 : 北京广告  (1条)"));
        grid->collapseAll();
        // Collapsed, only the two top-level group lines remain.
        QCOMPARE(grid->lineCount(), 2);
        grid->expandAll();
        // Expanding adds the customer group lines, so there are more than the nine lines of one
        // level.
        QVERIFY(grid->lineCount() > 9);
        grid->setGroupColumns({});
        // Without groups, each row is one line again.
        QCOMPARE(grid->lineCount(), 5);
    }

    // Ticks: a click selects one row, Ctrl adds, Shift takes a range, the header box ticks
    // all; keyboard moves select the focused row.
    void ticksAndHeaderBox()
    {
        grid->setCheckBoxes(true);
        QSignalSpy ticks(grid.get(), &DataGrid::checkedRowsChanged);
        // A plain click replaces all ticks with its row and moves both the grid and the table
        // cursor there.
        clickLine(1);
        QCOMPARE(grid->checkedRows(), QVector<int>{1});
        QCOMPARE(grid->currentRow(), 1);
        QCOMPARE(table.recNo(), 1);
        clickLine(3, Qt::ControlModifier);
        QCOMPARE(grid->checkedRows(), (QVector<int>{1, 3}));
        // Shift takes the range from the last clicked line, 3, to 4, and drops the tick on row 1.
        clickLine(4, Qt::ShiftModifier);
        QCOMPARE(grid->checkedRows(), (QVector<int>{3, 4}));
        // Each of the three clicks changed the ticks, so each sent at least one signal.
        QVERIFY(ticks.count() >= 3);
        // a click on a row's box toggles just that row
        QHeaderView *ind = grid->view()->verticalHeader();
        const int y = ind->sectionViewportPosition(0) + ind->sectionSize(0) / 2;
        // x = 10 falls in the indicator's box for row 0; only row 0 toggles and the other ticks
        // stay.
        QTest::mouseClick(ind->viewport(), Qt::LeftButton, {}, QPoint(10, y));
        QCOMPARE(grid->checkedRows(), (QVector<int>{0, 3, 4}));
        // With boxes on, the export takes exactly the ticked rows.
        QCOMPARE(grid->exportRows(), (QVector<int>{0, 3, 4}));
        // the header box: all, then none
        QAbstractButton *corner = grid->view()->findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(corner);
        QTest::mouseClick(corner, Qt::LeftButton);
        QCOMPARE(grid->checkedCount(), 5);
        QTest::mouseClick(corner, Qt::LeftButton);
        QCOMPARE(grid->checkedCount(), 0);
        // With boxes on and none ticked, the export is empty.
        QCOMPARE(grid->exportRows(), QVector<int>{});
        // keyboard
        grid->setCurrentRow(0);
        // Down moves to row 1 and ticks it alone; Ctrl+Down then leaves the ticks as they are.
        QTest::keyClick(grid->view(), Qt::Key_Down);
        QCOMPARE(grid->checkedRows(), QVector<int>{1});
        QTest::keyClick(grid->view(), Qt::Key_Down, Qt::ControlModifier);
        QCOMPARE(grid->checkedRows(), QVector<int>{1});
        // the table cursor moving does not change the ticks
        table.moveTo(4);
        QCOMPARE(grid->currentRow(), 4);
        QCOMPARE(grid->checkedRows(), QVector<int>{1});
        // without boxes the export takes every row in view order
        grid->setCheckBoxes(false);
        // Descending by code, XS005 to XS001 are table rows 4 to 0.
        grid->sortByColumn(0, Qt::DescendingOrder);
        QCOMPARE(grid->exportRows(), (QVector<int>{4, 3, 2, 1, 0}));
    }

    // A header click sorts the view (the table keeps its order); a second click reverses;
    // text sorts by pinyin; clearing returns the table order.
    void sortByHeader()
    {
        QHeaderView *h = grid->view()->horizontalHeader();
        // 10 px into section 1, the customer name, at mid height of the header.
        const QPoint p(h->sectionViewportPosition(1) + 10, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
        QCOMPARE(grid->sortColumn(), 1);
        QStringList names;
        for (int l = 0; l < grid->lineCount(); ++l)
            names << grid->lineText(l, 1);
        // Pinyin order: Beijing, Guangzhou, Shanghai.
        QCOMPARE(names, (QStringList{"北京广告", "北京广告", "广州喷绘", "上海印务", "上海印务"}));
        QCOMPARE(grid->lineText(0, 0), QStringLiteral("XS002"));   // ties keep the table order
        QCOMPARE(table.value(0, 0).toString(), QStringLiteral("XS001"));
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, p);
        // A second click on the same header reverses the order.
        QCOMPARE(grid->sortOrder(), Qt::DescendingOrder);
        QCOMPARE(grid->lineText(0, 1), QStringLiteral("上海印务"));
        // dates with an empty one: empty first when ascending
        grid->sortByColumn(5, Qt::AscendingOrder);
        // Ascending by date puts XS005's null date first and XS004's 2021-07-03 last.
        QCOMPARE(grid->lineText(0, 0), QStringLiteral("XS005"));
        QCOMPARE(grid->lineText(4, 0), QStringLiteral("XS004"));
        // the focused row stays focused across a sort
        grid->setCurrentRow(3);
        grid->sortByColumn(3, Qt::AscendingOrder);
        QCOMPARE(grid->currentRow(), 3);
        QCOMPARE(grid->currentLine(), 4);
        QCOMPARE(clearGridSort(grid.get()), 8);
        QCOMPARE(grid->sortColumn(), -1);
        QCOMPARE(grid->lineText(0, 0), QStringLiteral("XS001"));
        QCOMPARE(grid->currentLine(), 3);
    }

    void focusAndColumns()
    {
        QSignalSpy current(grid.get(), &DataGrid::currentRowChanged);
        grid->setCheckBoxes(true);
        // With boxes on, focusing the first row also ticks it and moves the table cursor to 0.
        focusFirstRow(grid.get());
        QCOMPARE(grid->currentRow(), 0);
        QCOMPARE(grid->checkedRows(), QVector<int>{0});
        QCOMPARE(table.recNo(), 0);
        // The second argument is the column; the table cursor follows the row.
        grid->setCurrentRow(3, 4);
        QCOMPARE(grid->currentColumn(), 4);
        QCOMPARE(table.recNo(), 3);
        QVERIFY(current.count() >= 1);
        QCOMPARE(current.last().at(0).toInt(), 3);
        grid->focusColumn(1);
        QCOMPARE(grid->currentColumn(), 1);
        // Field lookup ignores case.
        QCOMPARE(grid->columnIndex(QStringLiteral("FACTAMT")), 3);
        // Hiding column 7, the memo, leaves columns 0 to 6 visible and hides it in the view as
        // well.
        grid->setColumnVisible(7, false);
        QCOMPARE(grid->visibleColumns(), (QVector<int>{0, 1, 2, 3, 4, 5, 6}));
        QVERIFY(grid->view()->isColumnHidden(7));
        // The width reaches both the view and the stored column.
        grid->setColumnWidth(1, 150);
        QCOMPARE(grid->view()->columnWidth(1), 150);
        QCOMPARE(grid->column(1).width, 150);
        // columns stand by their order; a layout without columns leaves none
        QVector<GridColumn> cols = billColumns();
        // With the other columns as billColumns made them, order 9 puts billcode last, at index 7.
        cols[0].order = 9;
        grid->setColumns(cols);
        QCOMPARE(grid->column(7).field, QStringLiteral("billcode"));
        grid->clearColumns();
        QCOMPARE(grid->columnCount(), 0);
        // A single read-only column on memo shows XS001's memo.
        grid->addReadOnlyTextColumn(QStringLiteral("memo"), QStringLiteral("备注"), 80);
        QCOMPARE(grid->columnCount(), 1);
        QVERIFY(grid->column(0).readOnly);
        QCOMPARE(grid->displayText(0, 0), QStringLiteral("首单"));
    }

    // Bulk loads under beginUpdate: one rebuild at the end, the right rows after it.
    void bulkUpdate()
    {
        // Sorted first, so the appended rows must also land in sort order when the update ends.
        grid->sortByColumn(0, Qt::DescendingOrder);
        QSignalSpy resets(grid->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserts(grid->model(), &QAbstractItemModel::rowsInserted);
        // Two begins: both must be ended before anything is rebuilt.
        grid->beginUpdate();
        grid->beginUpdate();
        for (int i = 0; i < 1000; ++i) {
            table.append();
            table.setFieldValue(0, QStringLiteral("Z%1").arg(i, 4, 10, QLatin1Char('0')));
            table.setFieldValue(3, 1.0);
            table.post();
        }
        table.moveTo(2);
        table.remove();
        grid->endUpdate();
        // One end of two leaves the grid still updating, and nothing has been reset.
        QVERIFY(grid->isUpdating());
        QCOMPARE(resets.count(), 0);
        grid->endUpdate();
        // The outer end resets the model once and sends no rowsInserted for the 1000 appends.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(inserts.count(), 0);
        // 5 + 1000 - 1 (the removed row 2) = 1004.
        QCOMPARE(grid->model()->rowCount(), 1004);
        // Descending by code, 'Z' sorts above 'X', so Z0999 comes first.
        QCOMPARE(grid->lineText(0, 0), QStringLiteral("Z0999"));
        QCOMPARE(grid->footerValue(0).toInt(), 1004);
        // After the reset, the grid's current row agrees with the table cursor.
        QCOMPARE(grid->currentRow(), table.recNo());
    }

    // An update that changed nothing repaints nothing, and focusing the focused first row again
    // at most its cell; from the table's first change on, the parts that show rows wait for the
    // end of the update, then repaint.
    void updateRepaintsOnlyChanges()
    {
        PaintedRegion painted;
        QWidget *viewport = grid->view()->viewport();
        // Settles the focus, and the paints it causes, before watching starts.
        grid->focusFirstRow();
        QTest::qWait(50);
        viewport->installEventFilter(&painted);
        grid->beginUpdate();
        grid->endUpdate();
        grid->focusFirstRow();
        QTest::qWait(50);
        const QRect cell = grid->view()->visualRect(grid->model()->index(0, grid->currentColumn()));
        // An empty update may at most repaint the focused cell.
        QVERIFY(QRegion(cell).contains(painted.region.boundingRect()) || painted.region.isEmpty());

        painted.region = QRegion();
        grid->beginUpdate();
        // beginUpdate alone does not freeze the viewport.
        QVERIFY(viewport->updatesEnabled());
        table.setValue(0, 0, QStringLiteral("NEW"));
        // The first table change under the update turns viewport updates off, so no rows paint
        // until the end.
        QVERIFY(!viewport->updatesEnabled());
        QTest::qWait(50);
        QVERIFY(painted.region.isEmpty());
        grid->endUpdate();
        QVERIFY(viewport->updatesEnabled());
        // Waits for the held-back repaint, which must cover the changed cell (0,0).
        QTRY_VERIFY(painted.region.contains(grid->view()->visualRect(grid->model()->index(0, 0))));
        QCOMPARE(grid->displayText(0, 0), QStringLiteral("NEW"));
        viewport->removeEventFilter(&painted);
    }

    // The grid paints its cells and lines itself, pixel for pixel as QTableView paints them.
    void cellsPaintAsTableView_data()
    {
        // Each step sets up one state before the two grabs are compared.
        QTest::addColumn<int>("step");
        QTest::newRow("rows") << 0;
        QTest::newRow("ticks, boxes and focus") << 1;
        QTest::newRow("hidden column, scrolled right") << 2;
        QTest::newRow("translucent tick colour") << 3;
        QTest::newRow("scrolled down a long list") << 4;
        QTest::newRow("no rows") << 5;
        QTest::newRow("no indicator, no footer") << 6;
    }
    void cellsPaintAsTableView()
    {
        QFETCH(int, step);
        grid->view()->setFocus();
        // Common start: focus on row 2, column 3.
        grid->setCurrentRow(2, 3);
        switch (step) {
        case 1:
            grid->setCheckBoxes(true);
            grid->setRowChecked(1, true);
            grid->setRowChecked(4, true);
            break;
        case 2:
            grid->setColumnVisible(1, false);
            grid->view()->horizontalScrollBar()->setValue(37);
            break;
        case 3: {
            GridStyles styles = GridStyles::standard();
            // A selection colour with alpha 90, so any blending with the row background shows in
            // the pixels.
            styles.selection.background = QColor(255, 0, 0, 90);
            grid->setStyles(styles);
            grid->setRowChecked(3, true);
            break;
        }
        case 4:
            // 60 extra rows, then focus on row 40, which lies well below the first screen of rows.
            for (int i = 0; i < 60; ++i) {
                table.append();
                table.setFieldValue(0, QStringLiteral("Z%1").arg(i));
                table.setFieldValue(3, i * 1.25);
                table.post();
            }
            grid->setCurrentRow(40, 1);
            break;
        case 5:
            table.emptyRows();
            break;
        case 6:
            grid->setIndicatorVisible(false);
            grid->setFooterVisible(false);
            break;
        default:
            break;
        }
        QTest::qWait(20);
        QWidget *viewport = grid->view()->viewport();
        // The first grab uses the grid's own painting; the second uses QTableView's painting once
        // s_ownPaint is cleared.
        const QImage own = viewport->grab().toImage();
        GridTableView::s_ownPaint = false;
        const QImage table = viewport->grab().toImage();
        // Set back before the checks, since a failed QCOMPARE returns from the slot and would
        // leave the flag off for later tests.
        GridTableView::s_ownPaint = true;
        QCOMPARE(own.size(), table.size());
        QVERIFY(own == table);
    }

    // A held-back update that read new rows (a page turn, a refresh) repaints the cells and row
    // numbers that changed, and what is on screen afterwards is what a fresh paint shows.
    void turnShowsWhatIsRead_data()
    {
        // 'any' makes no claim on the painted region; every row still checks that the screen ends
        // up as a fresh paint.
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("repainted");   // of the cells besides the focused one: "none", "two cells", "any"
        QTest::newRow("same rows again") << 0 << "none";
        QTest::newRow("two values of a line changed") << 1 << "two cells";
        QTest::newRow("fewer rows") << 2 << "any";
        QTest::newRow("ticks move after the turn") << 3 << "any";
        QTest::newRow("styles changed in the update") << 4 << "any";
        QTest::newRow("column hidden in the update") << 5 << "any";
        QTest::newRow("editor open over a cell") << 6 << "any";
        QTest::newRow("combo texts changed in the update") << 7 << "any";
        QTest::newRow("long list scrolled down") << 8 << "any";
        QTest::newRow("check boxes, another row ticked") << 9 << "any";
        QTest::newRow("another text cut to the same") << 10 << "none";
        QTest::newRow("a text of the same start that fits") << 11 << "any";
        QTest::newRow("header style changed in the update") << 12 << "any";
        QTest::newRow("columns replaced in the update") << 13 << "any";
    }
    void turnShowsWhatIsRead()
    {
        QFETCH(int, step);
        QFETCH(QString, repainted);
        PaintedRegion painted;
        // Appends 60 rows named Z plus i + shift, with amounts cycling through 0, 1.5 up to 9;
        // shift 100 gives the next page other codes.
        auto longList = [](vdb::MemTable &t, int shift) {
            for (int i = 0; i < 60; ++i) {
                t.append();
                t.setFieldValue(0, QStringLiteral("Z%1").arg(i + shift));
                t.setFieldValue(3, (i % 7) * 1.5);
                t.post();
            }
        };
        if (step == 8) {
            longList(table, 0);
            // Row 30 current, so the view is scrolled down before the turn.
            grid->setCurrentRow(30, 0);
        }
        if (step == 9) {
            grid->setCheckBoxes(true);
            grid->setRowChecked(2, true);
        }
        if (step == 10 || step == 11) {
            // Too wide for the 60 px column, so the text shows cut; steps 10 and 11 then change
            // only its end or shorten it.
            table.setValue(1, 7, QStringLiteral("加急加急加急加急甲"));
            grid->setColumnWidth(7, 60);
        }
        // Step 8 keeps its focus on row 30; the other steps focus the first row.
        grid->view()->setFocus();
        if (step != 8)
            grid->focusFirstRow();
        if (step == 6)
            grid->view()->edit(grid->model()->index(2, 1));
        // screen reads what the window system shows and fresh renders the grid anew; they match
        // once every pending paint is done.
        auto screen = [this]() {
            return QGuiApplication::primaryScreen()->grabWindow(grid->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        auto fresh = [this]() { return grid->grab().toImage().convertToFormat(QImage::Format_RGB32); };
        // Baseline: nothing is left to paint when the watching starts.
        QTRY_VERIFY(screen() == fresh());
        QWidget *viewport = grid->view()->viewport();
        viewport->installEventFilter(&painted);

        // The next page: the same five rows, changed per step, then assigned into the attached
        // table below.
        vdb::MemTable next;
        fillBills(next);
        if (step == 8)
            longList(next, 100);
        grid->beginUpdate();
        switch (step) {
        case 1:
            next.setValue(1, 1, QStringLiteral("深圳标识"));
            next.setValue(1, 3, 7.25);
            break;
        case 2:
            // Removes XS005, then XS004, leaving three rows.
            next.moveTo(4);
            next.remove();
            next.moveTo(3);
            next.remove();
            break;
        case 4: {
            GridStyles styles = GridStyles::standard();
            styles.contentOdd.background = QColor(0xE0, 0xF0, 0xFF);
            grid->setStyles(styles);
            break;
        }
        case 5:
            grid->setColumnVisible(1, false);
            break;
        case 10:
            // Only the last character differs, in the part that is cut off, so the shown text
            // stays the same.
            next.setValue(1, 7, QStringLiteral("加急加急加急加急乙"));
            break;
        case 11:
            // Short enough to fit the column, so the shown text changes.
            next.setValue(1, 7, QStringLiteral("加急加急"));
            break;
        case 7:
            // New captions for the type column's 0 and 1.
            grid->setImageComboItems(2, {{0, QStringLiteral("进账"), -1}, {1, QStringLiteral("出账"), -1}});
            break;
        default:
            break;
        }
        // Replaces the attached table's rows with next's while the update holds them back.
        table = next;
        // after the new rows, while the rows are held
        if (step == 12) {
            // the corner's caption and the row numbers are drawn in the header style
            GridStyles styles = GridStyles::standard();
            styles.header.textColor = QColor(Qt::red);
            grid->setStyles(styles);
        }
        if (step == 13) {
            // the same fields, another format
            QVector<GridColumn> cols = grid->columns();
            cols[3].displayFormat = QStringLiteral("0.0000");
            grid->setColumns(cols);
        }
        grid->endUpdate();
        // Step 3 focuses row 3 after the turn instead; step 8 keeps its scrolled position.
        if (step != 3 && step != 8)
            grid->focusFirstRow();   // as a list window after a new page
        if (step == 3)
            grid->setCurrentRow(3);
        if (step == 9)
            grid->setRowChecked(4, true);
        QTest::qWait(50);   // the repaint; a grab paints too
        viewport->removeEventFilter(&painted);
        QTRY_VERIFY(screen() == fresh());
        if (repainted == QLatin1String("none")) {
            // At most the focused cell, which the focus comes back to.
            const QRect focused = grid->view()->visualRect(grid->view()->currentIndex());
            // Only painting outside the focused cell counts.
            QVERIFY((painted.region - QRegion(focused)).isEmpty());
        }
        if (repainted == QLatin1String("two cells")) {
            // The two changed cells, not the one between them.
            const QRect name = grid->view()->visualRect(grid->model()->index(1, 1));
            const QRect amount = grid->view()->visualRect(grid->model()->index(1, 3));
            const QRect focused = grid->view()->visualRect(grid->view()->currentIndex());
            QVERIFY(painted.region.intersects(name) && painted.region.intersects(amount));
            // Column 2, between the two changed cells, must stay unpainted.
            QVERIFY((painted.region - QRegion(name) - QRegion(amount) - QRegion(focused)).isEmpty());
        }
    }

    void emptyTextAndDetach()
    {
        // The text shown when there are no rows.
        QCOMPARE(grid->emptyText(), QStringLiteral("提示：当前没有可显示的数据！"));
        table.emptyRows();
        QCOMPARE(grid->model()->rowCount(), 0);
        // No rows, so no current row.
        QCOMPARE(grid->currentRow(), -1);
        focusFirstRow(grid.get());   // nothing to focus, no crash
        auto *other = new vdb::MemTable;
        fillBills(*other);
        grid->setTable(other);
        QCOMPARE(grid->rowCount(), 5);
        delete other;                // the grid lets go of a destroyed table
        QCOMPARE(grid->table(), nullptr);
        QCOMPARE(grid->model()->rowCount(), 0);
        // Paints with no table attached.
        grid->view()->viewport()->repaint();
    }

    // A popup column: the picker is created when the drop-down opens and sets the value.
    void popupPicker()
    {
        // A copy of the request the factory received, checked after the button click.
        PopupRequest seen;
        QVector<GridColumn> cols = grid->columns();
        cols[1].editor = EditorKind::Popup;
        grid->setColumns(cols);
        // The factory runs when the drop-down opens and returns the picker. req is captured by
        // value, so accept still works when the list emits later.
        grid->setPopup(1, [&seen](PopupRequest &req) -> QWidget * {
            seen = req;
            auto *list = new QListWidget;
            list->addItems({QStringLiteral("杭州展览"), QStringLiteral("南京包装")});
            QObject::connect(list, &QListWidget::itemActivated, list,
                             [req](QListWidgetItem *it) { req.accept(it->text()); });
            return list;
        });
        const QModelIndex idx = grid->model()->index(2, 1);
        grid->view()->setCurrentIndex(idx);
        grid->view()->edit(idx);
        // The editor's drop-down button, a child of the viewport while editing.
        auto *button = grid->view()->viewport()->findChild<QToolButton *>();
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(seen.row, 2);
        QCOMPARE(seen.field, QStringLiteral("by_companyname"));
        QCOMPARE(seen.value.toString(), QStringLiteral("广州喷绘"));
        auto *list = grid->findChild<QListWidget *>();
        QVERIFY(list);
        // Emitted directly, so the test does not depend on how the list reacts to keys or clicks.
        emit list->itemActivated(list->item(1));
        // Polled, as the value may be written after the signal returns; the single change is one
        // log entry.
        QTRY_COMPARE(table.value(2, 1).toString(), QStringLiteral("南京包装"));
        QCOMPARE(table.changes().size(), 1);
    }

    // The calculator column works out what is typed.
    void calcColumn()
    {
        const QModelIndex idx = grid->model()->index(0, 4);
        grid->view()->setCurrentIndex(idx);
        grid->view()->edit(idx);
        // The calculator editor's line edit under the viewport.
        auto *edit = grid->view()->viewport()->findChild<QLineEdit *>();
        QVERIFY(edit);
        edit->setText(QStringLiteral("12*3+4"));
        QTest::keyClick(edit, Qt::Key_Return);
        // 12*3+4 = 40, stored in the Integer qty field.
        QTRY_COMPARE(table.value(0, 4).toLongLong(), 40LL);
    }

    // A picture cell shows a picture only through the program's picture rule, and names its file
    // only inside the program's Print folder, as a template does: a real PNG there is drawn; an
    // SVG called .png (which the image reader would guess and draw), a named pipe (which would
    // block the paint), a path of its own, a step up and a link out of the folder show an empty
    // cell.
    void imageCellThroughThePictureRule_data()
    {
        QTest::addColumn<QString>("file");   // OUT stands for another folder
        QTest::addColumn<bool>("drawn");
        QTest::newRow("png") << QStringLiteral("red.png") << true;
        QTest::newRow("png in a folder below") << QStringLiteral("sub/red.png") << true;
        QTest::newRow("svg called .png") << QStringLiteral("svg.png") << false;
        QTest::newRow("named pipe") << QStringLiteral("pipe.png") << false;
        QTest::newRow("missing") << QStringLiteral("none.png") << false;
        QTest::newRow("absolute path") << QStringLiteral("OUT/red.png") << false;
        QTest::newRow("up the tree") << QStringLiteral("../out/red.png") << false;
        QTest::newRow("a link out of the folder") << QStringLiteral("outside.png") << false;
    }
    void imageCellThroughThePictureRule()
    {
        QFETCH(QString, file);
        QFETCH(bool, drawn);
        // Starts with no error log, so the final check sees only what this row logged.
        QFile::remove(ErrorLogPath());
        QTemporaryDir root;
        QDir d(root.path());
        // Print is the picture folder; out lies beside it, outside that folder.
        QVERIFY(d.mkpath(QStringLiteral("Print/sub")) && d.mkpath(QStringLiteral("out")));
        const QString print = d.filePath(QStringLiteral("Print"));
        QImage red(40, 40, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(print + QStringLiteral("/red.png"), "PNG"));
        QVERIFY(red.save(print + QStringLiteral("/sub/red.png"), "PNG"));
        QVERIFY(red.save(d.filePath(QStringLiteral("out/red.png")), "PNG"));
        // outside.png inside Print is a link to out/red.png.
        QVERIFY(QFile::link(d.filePath(QStringLiteral("out/red.png")), print + QStringLiteral("/outside.png")));
        QFile svg(print + QStringLiteral("/svg.png"));
        QVERIFY(svg.open(QIODevice::WriteOnly));
        // SVG text saved under a .png name.
        svg.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"40\">"
                  "<rect width=\"40\" height=\"40\" fill=\"#ff0000\"/></svg>");
        svg.close();
        // A FIFO named pipe.png; opening it for reading waits for a writer.
        QVERIFY(::mkfifo(QFile::encodeName(print + QStringLiteral("/pipe.png")).constData(), 0600) == 0);
        vpic::setProgramPictureFolder(print);
        // For the absolute-path row, OUT becomes the real path of out.
        file.replace(QLatin1String("OUT"), d.filePath(QStringLiteral("out")));

        vdb::MemTable pictures;
        pictures.setFields({{QStringLiteral("pic"), vdb::FieldType::Text}});
        // One row whose only value is the file text.
        pictures.appendRaw({file});
        pictures.mergeChangeLog();
        GridColumn col = GridColumn::text(QStringLiteral("pic"), QStringLiteral("图片"), 80);
        col.editor = EditorKind::Image;
        grid->setColumns({col});
        grid->setTable(&pictures);
        const QRect cell = grid->view()->visualRect(grid->model()->index(0, 0));
        QVERIFY(cell.isValid());
        const QImage shot = grid->view()->viewport()->grab().toImage();
        // Grabbed pixels scale by the device pixel ratio, so the cell centre is scaled to find its
        // pixel.
        const QColor centre = shot.pixelColor(cell.center() * shot.devicePixelRatio());
        // Red at the centre means drawn; any other colour means the cell stayed empty.
        QCOMPARE(centre == QColor(Qt::red), drawn);
        grid->setTable(nullptr);
        // Clears the program-wide folder so later tests start without it.
        vpic::setProgramPictureFolder(QString());
        VERIFY_ERROR_LOG_EMPTY();
    }

    // Cells showing one picture, by file or by its bytes, decode it once: painted again and
    // again, and after a column resize, the decoded picture is only scaled.
    void imageCellDecodedOnce_data()
    {
        QTest::addColumn<bool>("byFile");
        QTest::newRow("by file") << true;
        QTest::newRow("by its bytes") << false;
    }
    void imageCellDecodedOnce()
    {
        QFETCH(bool, byFile);
        QFile::remove(ErrorLogPath());
        QTemporaryDir print;
        // The two rows use different sizes, so their pictures differ from each other as well.
        QImage blue(byFile ? 53 : 54, 41, QImage::Format_RGB32);   // a picture no other test decodes
        blue.fill(Qt::blue);
        QVERIFY(blue.save(print.filePath(QStringLiteral("blue.png")), "PNG"));
        QFile f(print.filePath(QStringLiteral("blue.png")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        vpic::setProgramPictureFolder(print.path());

        vdb::MemTable pictures;
        // A Text field holds a file name in the folder; a Memo field holds the PNG bytes.
        pictures.setFields({{QStringLiteral("pic"), byFile ? vdb::FieldType::Text : vdb::FieldType::Memo}});
        for (int i = 0; i < 4; ++i)
            pictures.appendRaw({byFile ? QVariant(QStringLiteral("blue.png")) : QVariant(bytes)});
        pictures.mergeChangeLog();
        GridColumn col = GridColumn::text(QStringLiteral("pic"), QStringLiteral("图片"), 80);
        col.editor = EditorKind::Image;
        grid->setColumns({col});
        grid->setTable(&pictures);
        // Decode count before any paint of this table.
        const qint64 before = vpic::pictureDecodesRun();
        const int narrow = grid->view()->visualRect(grid->model()->index(0, 0)).width();
        // Each of the three grabs repaints all four cells.
        for (int paint = 0; paint < 3; ++paint) {
            const QImage shot = grid->view()->viewport()->grab().toImage();
            const QRect cell = grid->view()->visualRect(grid->model()->index(3, 0));
            QCOMPARE(shot.pixelColor(cell.center() * shot.devicePixelRatio()), QColor(Qt::blue));
        }
        // A wider column and a taller row make the cell larger, so the picture must be scaled
        // again.
        grid->view()->horizontalHeader()->resizeSection(0, 140);
        grid->view()->verticalHeader()->resizeSection(0, 60);
        const QImage shot = grid->view()->viewport()->grab().toImage();
        const QRect cell = grid->view()->visualRect(grid->model()->index(0, 0));
        QVERIFY(cell.width() > narrow);
        QCOMPARE(shot.pixelColor(cell.center() * shot.devicePixelRatio()), QColor(Qt::blue));
        // Four cells, three paints and the resize together cost one decode.
        QCOMPARE(vpic::pictureDecodesRun() - before, qint64(1));
        grid->setTable(nullptr);
        vpic::setProgramPictureFolder(QString());
        VERIFY_ERROR_LOG_EMPTY();
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot, with init and
// cleanup around each.
QTEST_MAIN(TestDataGrid)
#include "tst_datagrid.moc"
