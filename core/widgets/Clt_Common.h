#pragma once
// Message, permission and window helpers every window calls.

#include <QString>
#include <functional>

class QMdiSubWindow;

class QWidget;
class QMenu;

// Information box titled "提示" over the application; returns when closed. UI thread only.
void ShowInfo(const QString &text, QWidget *parent = nullptr);
// Yes/No question titled "询问"; true for Yes.
bool ShowQuestion(const QString &text, QWidget *parent = nullptr);

// True for an administrator (role text holds "管理员权限") or when the rights text holds the code.
bool HasRight(const QString &code);
// "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在" + menuPath + "中添加【" + operation + "】权限！"
QString RightDeniedText(const QString &menuPath, const QString &operation);
// The denial text of the administrator-only commands.
QString AdminOnlyDeniedText();
// Tests the right and shows the denial text when it is missing.
bool CheckRight(const QString &code, const QString &menuPath, const QString &operation, QWidget *parent = nullptr);

// Links an MDI child to its tab in the main window's tab strip by caption: flag non-zero
// activates the tab, 0 removes it. The main window installs the handler.
void SwitchMainTab(int flag, const QString &caption);
void SetSwitchMainTabHandler(std::function<void(int, const QString &)> handler);

// A width below 835 becomes 835 and a height below 500 becomes 500. An MDI window that fills the
// main window's client area (maximised), or lies in one, is left alone: it takes the area as it
// is, also when that is smaller.
void EnforceMinSize(QWidget *w);
// Tiling: an MDI window (the QMdiSubWindow) may be smaller than its content's usual minimum
// while tiled. true lowers the minimum of the window and of its content (keeping the old ones),
// false gives them back; EnforceMinSize leaves a tiled window and its content alone.
void SetTiledSize(QWidget *subWindow, bool tiled);
bool IsTiled(const QWidget *w);   // w or the MDI window it lies in is tiled
// Three quarters of the main window's last client size (iMainClientWidth/Height).
void SizeToThreeQuarters(QWidget *w);
// Opens a file or folder with the desktop's own program; when it is missing, or no program
// of the desktop opens it, the operator is told so with the path.
bool OpenWithDesktop(const QString &path, QWidget *parent = nullptr);
// From an MDI child's showEvent: the sub-window around the child is freed when it closes and
// its activation reaches the child's event filter. hooked remembers the sub-window already
// hooked; returns it (null when the child is not in a sub-window).
QMdiSubWindow *HookMdiSubWindow(QWidget *child, QMdiSubWindow *&hooked);
// Pops the menu up under the control's lower-left corner.
void PopupUnder(QWidget *control, QMenu *menu);

// Opens the operation log of one bill (kind 0 sale bill, 1 outsourcing order, 2 receipt or
// payment) modally. The log window installs the handler.
void ShowBillOpLog(int billId, int logKind);
void SetShowBillOpLogHandler(std::function<void(int, int)> handler);
// The main window's 复制单据 hand-over: opens (or activates) the new-sale-bill window, which
// copies the bill named by CopySaleIdMaster/CopySaleIdDetail. Set by the main window.
void OpenSaleBillCopy();
void SetOpenSaleBillCopyHandler(std::function<void()> handler);
// The receipt or payment dialog of a bill (业务收款 of the sale query, kind 0; 外协付款 of the
// outsourcing query, kind 1). Set by the folder that owns the dialog; returns whether a charge
// was saved. Without a handler nothing opens and false is returned.
bool OpenBillCharge(int billKind, int billId, QWidget *owner);
void SetBillChargeHandler(std::function<bool(int billKind, int billId, QWidget *owner)> handler);
