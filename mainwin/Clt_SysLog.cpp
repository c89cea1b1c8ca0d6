/*
 * Configures the shared list window for the system log and supplies the column helpers that the
 * bill operation log also uses. The constructor fills Cfg with the source table, order, key,
 * delete table and date column, then registers the keyword condition, adds the columns and calls
 * SetupList. KeywordCondition turns a search text into a where clause. FitLogColumns spreads the
 * four designed widths over the grid's width once the layout has settled.
 */
#include "Clt_SysLog.h"

#include "core/TextUtils.h"
#include "core/widgets/GridColumns.h"
#include "platform/grid/DataGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// %1 receives the search text and is wrapped in % on both sides, so the text matches anywhere in
// any of the four fields.
const QString kCondition = QStringLiteral(
    "(billcode like '%%1%' or opdate like '%%1%' or opcontent like '%%1%' or op_name like '%%1%')");
const QVector<int> kWidths{90, 150, 150, 400};

} // namespace

TFrm_Clt_SysLog::TFrm_Clt_SysLog(QWidget *owner) : TListWindow(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_SysLog"));
    setWindowTitle(QStringLiteral("系统日志"));
    Cfg.fromText = QStringLiteral("xt_log a");
    Cfg.fieldList = QStringLiteral("*");
    Cfg.orderBy = QStringLiteral("logid desc");
    Cfg.descending = 1;
    Cfg.keyColumn = QStringLiteral("logid");
    Cfg.deleteTable = QStringLiteral("xt_log");
    Cfg.dateColumn = QStringLiteral("opdate");
    SetKeywordSearch(QStringLiteral("请输入查询关键词："), kCondition);
    Edit1->setPlaceholderText(QStringLiteral("操作员/单据编号/事件等"));
    Edit1->setMinimumWidth(220);

    AddLogColumns(cxGrid1);
    cxGrid1->setToolTip(QStringLiteral("单击右键更多操作......"));
    SetupList();
    // The first tab is renamed only when the list window created one.
    if (PageControl1->count() > 0)
        PageControl1->setTabText(0, QStringLiteral("日期"));
}

QString TFrm_Clt_SysLog::KeywordCondition(const QString &text)
{
    // An empty text gives a condition that is true for every row.
    if (text.isEmpty())
        return QStringLiteral("1=1");
    return SearchConditionFor(kCondition, text);
}

void TFrm_Clt_SysLog::FormShow()
{
    // opens on today's entries ("今日" selected by the tree)
    TListWindow::FormShow();
}

void TFrm_Clt_SysLog::resizeEvent(QResizeEvent *e)
{
    TListWindow::resizeEvent(e);
    FitLogColumns(cxGrid1);
}

void AddLogColumns(vgrid::DataGrid *grid)
{
    AddReadOnlyTextColumn(grid, QStringLiteral("op_name"), QStringLiteral("操作员"), kWidths[0]);
    AddReadOnlyTextColumn(grid, QStringLiteral("opdate"), QStringLiteral("操作时间"), kWidths[1]);
    AddReadOnlyTextColumn(grid, QStringLiteral("billcode"), QStringLiteral("单据编号"), kWidths[2]);
    AddReadOnlyTextColumn(grid, QStringLiteral("opcontent"), QStringLiteral("事件"), kWidths[3]);
    grid->setReadOnly(true);
    grid->setSortingEnabled(false);
}

void FitLogColumns(vgrid::DataGrid *grid)
{
    // The grid is the context object, so the call is dropped if the grid is gone first. With
    // widths totalling 790 and 395 pixels free, the columns become 60, 75, 75 and 200, because 45
    // is raised to 60.
    QTimer::singleShot(0, grid, [grid]() {
        const int avail = grid->view()->viewport()->width();
        int total = 0;
        for (int w : kWidths)
            total += w;
        if (avail > 0)
            for (int c = 0; c < kWidths.size() && c < grid->columnCount(); ++c)
                grid->setColumnWidth(c, std::max(60, kWidths[c] * avail / total));
    });
}
