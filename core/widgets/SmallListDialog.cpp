/*
 * Builds the parts of the small list dialogs: a top bar of tool buttons, the read-only grid with
 * check boxes, its refresh-and-export popup menu, and a loader that fills the grid through the
 * worker and busy-task helpers. TSmallListDialog supplies the dialog side. FirstShow runs once on
 * the first showing, and SetBusyWaiting records the busy state. Closing, Escape included, detaches
 * the workers and hides a shared wait window still up.
 */
#include "SmallListDialog.h"

#include "GridColumns.h"
#include "WaitLoading1.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using vdb::MemTable;

QToolButton *NewBarButton(QWidget *bar, const QString &objectName, const QString &text, const QIcon &icon,
                          const BarButtonLook &look)
{
    auto *b = new QToolButton(bar);
    b->setObjectName(objectName);
    b->setText(text);
    b->setIcon(icon);
    // An invalid size leaves the style's default icon size.
    if (look.iconSize.isValid())
        b->setIconSize(look.iconSize);
    b->setToolButtonStyle(look.style);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumSize(look.minimumSize);
    return b;
}

SmallListFrame BuildSmallListFrame(QDialog *dialog, int barHeight, const QMargins &barMargins, int buttonSpacing)
{
    SmallListFrame f;
    f.root = new QVBoxLayout(dialog);
    f.root->setContentsMargins(0, 0, 0, 0);
    f.root->setSpacing(0);
    f.bar = new QFrame(dialog);
    f.bar->setObjectName(QStringLiteral("Panel1"));
    f.bar->setFrameShape(QFrame::StyledPanel);
    // Zero or a negative height leaves the bar's height to its layout.
    if (barHeight > 0)
        f.bar->setFixedHeight(barHeight);
    f.buttons = new QHBoxLayout(f.bar);
    f.buttons->setContentsMargins(barMargins);
    f.buttons->setSpacing(buttonSpacing);
    f.root->addWidget(f.bar);
    return f;
}

void AddListCommands(const SmallListFrame &frame, const BarButtonLook &look, QToolButton **add, QToolButton **edit,
                     QToolButton **remove, QToolButton **close)
{
    QStyle *style = frame.bar->style();
    *add = NewBarButton(frame.bar, QStringLiteral("SpBtAdd"), QStringLiteral("新增"),
                        style->standardIcon(QStyle::SP_FileIcon), look);
    *edit = NewBarButton(frame.bar, QStringLiteral("SpBtEdit"), QStringLiteral("修改"),
                         style->standardIcon(QStyle::SP_FileDialogDetailedView), look);
    *remove = NewBarButton(frame.bar, QStringLiteral("SpBtDelete"), QStringLiteral("删除"),
                           style->standardIcon(QStyle::SP_TrashIcon), look);
    *close = NewBarButton(frame.bar, QStringLiteral("SpBtClose"), QStringLiteral("退出"),
                          style->standardIcon(QStyle::SP_DialogCloseButton), look);
    for (QToolButton *button : {*add, *edit, *remove})
        frame.buttons->addWidget(button);
    // The stretch sits between 删除 and 退出, so 退出 stands alone at the right end of the bar.
    frame.buttons->addStretch(1);
    frame.buttons->addWidget(*close);
}

vgrid::DataGrid *NewSmallListGrid(QWidget *parent, MemTable *rows)
{
    auto *grid = new vgrid::DataGrid(parent);
    grid->setObjectName(QStringLiteral("cxGrid1"));
    grid->setToolTip(QStringLiteral("单击右键更多操作......"));
    ApplyGridStyles(grid);
    grid->setCheckBoxes(true);
    grid->setIndicatorWidth(35);
    grid->setReadOnly(true);
    grid->setTable(rows);
    return grid;
}

QMenu *NewRefreshMenu(QWidget *window, QAction **refresh, const QIcon &icon, Qt::ShortcutContext context)
{
    auto *menu = new QMenu(window);
    menu->setObjectName(QStringLiteral("AutoResfreshPop1"));
    QAction *a = menu->addAction(icon, QStringLiteral("刷新"));
    a->setShortcut(QKeySequence(Qt::Key_F5));
    a->setShortcutContext(context);
    // A QAction's shortcut fires only once the action is added to a widget, so F5 works under the
    // given context even while the menu is closed.
    window->addAction(a);
    *refresh = a;
    return menu;
}

QMenu *NewListGridMenu(QWidget *window, vgrid::DataGrid *grid, QAction **refresh, QAction **exportData,
                       const QIcon &refreshIcon, Qt::ShortcutContext context)
{
    QMenu *menu = NewRefreshMenu(window, refresh, refreshIcon, context);
    menu->addSeparator();
    *exportData = menu->addAction(QStringLiteral("导出数据"));
    // The same menu that holds 刷新 becomes the grid's popup, with 导出数据 after a separator.
    grid->setPopupMenu(menu);
    return menu;
}

void LoadAllRows(QObject *owner, const BusyCallback &busy, const QString &fromText, const QString &orderBy,
                 const QString &keyColumn, const QString &where, const std::function<void(MemTable &rows)> &show,
                 const std::function<void()> &loaded)
{
    StartWorker(owner, [owner, busy, fromText, orderBy, keyColumn, where, show, loaded]() {
        // The query runs inside RunBusyTask with the sWaitLoad text. The rows live in the task
        // lambda and reach show by reference through Synchronize on owner; the empty string
        // returned is the task's result.
        RunBusyTask(owner, busy, sWaitLoad, 0, [owner, fromText, orderBy, keyColumn, where, show]() {
            MemTable rows;
            RunQuery(rows, qmOrdered, fromText, QStringLiteral("*"), orderBy, 0, keyColumn, 1, where);
            Synchronize(owner, [&rows, &show]() { show(rows); });
            return QString();
        });
        // loaded is called through Synchronize once RunBusyTask has returned.
        Synchronize(owner, loaded);
    });
}

TSmallListDialog::TSmallListDialog(QWidget *owner) : QDialog(owner) {}

void TSmallListDialog::SetBusyWaiting(bool busy, const QString &text)
{
    // m_busy is kept so that closeEvent knows whether the shared wait window must be hidden.
    m_busy = busy;
    SetBusyShared(this, busy, text);
}

void TSmallListDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // m_shown lets FirstShow run only on the first showing, after the base class has shown the
    // dialog.
    if (m_shown)
        return;
    m_shown = true;
    FirstShow();
}

void TSmallListDialog::closeEvent(QCloseEvent *e)
{
    // From here on no worker calls back; the wait window of a running one goes with the dialog.
    DetachWorkers(this);
    if (m_busy)
        HideSharedWait();
    QDialog::closeEvent(e);
}

void TSmallListDialog::keyPressEvent(QKeyEvent *e)
{
    // Escape goes through close() rather than the dialog's default reject, so closeEvent still
    // runs, detaching the workers and hiding the wait window.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}
