/*
 * Supplies the shared parts of a master-data list window: the standard search items, the wiring of
 * the left tree page and of the add and edit buttons, the right checks made before an editor
 * opens, and the first showing. FormShow loads the tree only when SetupMasterPage has stored a
 * loader.
 */
#include "MasterListWindow.h"

#include "Clt_Common.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QComboBox>
#include <QStyle>
#include <QToolButton>

TMasterListWindow::TMasterListWindow(QWidget *owner) : TListWindow(owner) {}

QVector<ListSearchItem> TMasterListWindow::MasterSearchItems(const QString &fuzzy, const QString &codeCaption,
                                                             const QString &nameCaption,
                                                             const QVector<ListSearchItem> &more)
{
    // Each condition is an SQL fragment with a %1 slot between the like wildcards, so the search
    // text matches anywhere in the column. The name search matches either a.name or a.namecode.
    QVector<ListSearchItem> items{{QStringLiteral("模糊查询"), fuzzy},
                                  {codeCaption, QStringLiteral(" a.tablecode like '%%1%'")},
                                  {nameCaption, QStringLiteral(" (a.name like '%%1%' or a.namecode like '%%1%')")}};
    items += more;
    // 显示全部 comes last with an empty condition, after any items of more.
    items.append({QStringLiteral("显示全部"), QString()});
    return items;
}

QMenu *TMasterListWindow::SetupMasterPage(const QString &title, const QString &onText, const QString &offText,
                                          const QString &menuName, bool separatorAfterRefresh,
                                          std::function<void()> loadTree)
{
    const TreeStatePage left = AddTreeStatePage(title, onText, offText, menuName, separatorAfterRefresh);
    TreeView1 = left.tree;
    AID_Tree = left.indicator;
    RadioButton1 = left.all;
    RadioButton2 = left.on;
    RadioButton3 = left.off;
    MenuItem13 = left.refresh;
    MenuItem16 = left.expand;
    MenuItem17 = left.collapse;
    m_loadTree = std::move(loadTree);
    // Refresh reruns the same loader that FormShow calls on the first showing.
    connect(MenuItem13, &QAction::triggered, this, [this]() { m_loadTree(); });

    SpBtAdd = AddTopButton(QStringLiteral("新增"), style()->standardIcon(QStyle::SP_FileIcon));
    SpBtAdd->setObjectName(QStringLiteral("SpBtAdd"));
    SpBtEdit = AddTopButton(QStringLiteral("修改"), style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SpBtEdit->setObjectName(QStringLiteral("SpBtEdit"));
    connect(SpBtAdd, &QToolButton::clicked, this, [this]() { OpenEditor(0); });
    connect(SpBtEdit, &QToolButton::clicked, this, [this]() { OpenEditor(1); });
    // A double click on any row opens the editor in mode 1, the same as 修改.
    connect(cxGrid1, &vgrid::DataGrid::rowDoubleClicked, this, [this](int, int) { OpenEditor(1); });
    return left.menu;
}

bool TMasterListWindow::EditorAllowed(int openMode, const QString &addRight, const QString &editRight)
{
    // Mode 0 checks only the add right. Every other mode is treated as an edit and also needs rows
    // in FDM_Master1 and a current grid row.
    if (openMode == 0)
        return CheckRight(addRight, Cfg.rightMenuPath, QStringLiteral("新增"), this);
    if (!CheckRight(editRight, Cfg.rightMenuPath, QStringLiteral("修改"), this))
        return false;
    return !FDM_Master1.isEmpty() && cxGrid1->currentRow() >= 0;
}

bool TMasterListWindow::RowsChangeAllowed(const QString &editRight)
{
    return CheckRight(editRight, Cfg.rightMenuPath, QStringLiteral("修改"), this) && !FDM_Master1.isEmpty();
}

void TMasterListWindow::FormShow()
{
    // Setting the visible count to the item count shows the whole search list without scrolling.
    ComboBox1->setMaxVisibleItems(ComboBox1->count());
    cxGrid1->setToolTip(QStringLiteral("单击右键更多操作......"));
    if (m_loadTree)
        m_loadTree();
    TListWindow::FormShow();
}
