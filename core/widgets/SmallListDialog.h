#pragma once
// What the small modal lists (system dictionary, departments, units, category trees) build
// alike: the command bar "Panel1" across the top with its buttons, the grid of ticked rows, the
// grid menu "AutoResfreshPop1" with 刷新 (F5), and the load of every row of a table on a worker.
//
// TSmallListDialog is the frame of the units and the category trees: loaded when first shown,
// closed by Escape, and closed while a worker runs it takes the shared wait window with it.

#include "Worker.h"
#include "platform/db/MemTable.h"

#include <QDialog>
#include <QMargins>
#include <QSize>
#include <QString>
#include <functional>

class QAction;
class QFrame;
class QHBoxLayout;
class QIcon;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace vgrid {
class DataGrid;
}

// How the buttons of a bar look.
struct BarButtonLook {
    Qt::ToolButtonStyle style = Qt::ToolButtonTextBesideIcon;
    QSize iconSize;          // invalid: the style's own
    QSize minimumSize;       // a side of 0 leaves that side free
};
QToolButton *NewBarButton(QWidget *bar, const QString &objectName, const QString &text, const QIcon &icon,
                          const BarButtonLook &look);

// The dialog's layout (no margins, no spacing) with the bar "Panel1" as its first item; a bar
// height above 0 is fixed. The caller fills buttons and adds the rest to root.
struct SmallListFrame {
    QVBoxLayout *root = nullptr;
    QFrame *bar = nullptr;
    QHBoxLayout *buttons = nullptr;
};
SmallListFrame BuildSmallListFrame(QDialog *dialog, int barHeight, const QMargins &barMargins, int buttonSpacing);

// The commands of a list in the frame's bar: 新增 ("SpBtAdd"), 修改 ("SpBtEdit") and 删除
// ("SpBtDelete") on the left, 退出 ("SpBtClose") on the right.
void AddListCommands(const SmallListFrame &frame, const BarButtonLook &look, QToolButton **add, QToolButton **edit,
                     QToolButton **remove, QToolButton **close);

// The grid "cxGrid1" over rows: read-only, a check box before each row (indicator 35 wide) and
// the hint about its menu.
vgrid::DataGrid *NewSmallListGrid(QWidget *parent, vdb::MemTable *rows);

// The grid menu "AutoResfreshPop1" with its first item 刷新 (icon may be null): F5 within
// context, and one of the window's own actions so that the key works without the menu.
QMenu *NewRefreshMenu(QWidget *window, QAction **refresh, const QIcon &icon, Qt::ShortcutContext context);
// The same menu with "导出数据" after a separator, set as the grid's menu.
QMenu *NewListGridMenu(QWidget *window, vgrid::DataGrid *grid, QAction **refresh, QAction **exportData,
                       const QIcon &refreshIcon, Qt::ShortcutContext context);

// Reads every row of fromText (ordered by orderBy, where empty: no condition) on a worker inside
// the busy frame (load wait text, mode 0); show takes the rows on the UI thread, then loaded runs
// there (both skipped when the window is gone).
void LoadAllRows(QObject *owner, const BusyCallback &busy, const QString &fromText, const QString &orderBy,
                 const QString &keyColumn, const QString &where, const std::function<void(vdb::MemTable &rows)> &show,
                 const std::function<void()> &loaded);

class TSmallListDialog : public QDialog {
    Q_OBJECT
public:
    explicit TSmallListDialog(QWidget *owner = nullptr);

    bool IsBusy() const { return m_busy; }

protected:
    // Runs once, when the dialog is first shown.
    virtual void FirstShow() {}
    bool WasShown() const { return m_shown; }
    // The busy state with the shared wait window (text) and the dialog disabled meanwhile.
    void SetBusyWaiting(bool busy, const QString &text);

    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool m_shown = false;
    bool m_busy = false;
};
