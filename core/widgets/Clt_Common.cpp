/*
 * Holds the shared message boxes, permission tests, MDI sizing rules and the hand-over points
 * other windows fill in. Each hand-over is a file-level std::function that its Set...Handler
 * replaces and its caller invokes only when set, so a call before the handler is installed does
 * nothing (OpenBillCharge returns false). Tiling state lives in two dynamic properties of the
 * QMdiSubWindow holding the saved minimum sizes; their presence is what IsTiled reads and what
 * makes EnforceMinSize leave the window alone.
 */
#include "Clt_Common.h"

#include "platform/sys/ShellOpen.h"
#include "platform/ui/WindowHelpers.h"

#include <QDir>
#include <QFileInfo>

#include "core/Globals.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace {
std::function<void(int, const QString &)> g_switchTab;
std::function<void()> g_openSaleBillCopy;
std::function<bool(int, int, QWidget *)> g_billCharge;
std::function<void(int, int)> g_opLog;

// The explicit parent wins, then the active modal widget so the box stacks above an open dialog,
// then the active window, which may be null.
QWidget *defaultParent(QWidget *parent)
{
    if (parent)
        return parent;
    if (QWidget *w = QApplication::activeModalWidget())
        return w;
    return QApplication::activeWindow();
}
} // namespace

void ShowInfo(const QString &text, QWidget *parent)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, defaultParent(parent));
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    vui::keepMessageBoxOnScreen(box);
    box.exec();
}

bool ShowQuestion(const QString &text, QWidget *parent)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("询问"), text, QMessageBox::Yes | QMessageBox::No,
                    defaultParent(parent));
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    // Yes is the default, so Enter answers Yes.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

bool HasRight(const QString &code)
{
    // The administrator role passes even an empty code; for anyone else an empty code is refused
    // before the rights are searched.
    if (sOperRole.contains(QStringLiteral("管理员权限")))
        return true;
    if (code.isEmpty())
        return false;
    return sOperRights.contains(code);
}

QString RightDeniedText(const QString &menuPath, const QString &operation)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在") + menuPath
           + QStringLiteral("中添加【") + operation + QStringLiteral("】权限！");
}

QString AdminOnlyDeniedText()
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工目录->员工资料中勾选管理员标志！");
}

bool CheckRight(const QString &code, const QString &menuPath, const QString &operation, QWidget *parent)
{
    if (HasRight(code))
        return true;
    ShowInfo(RightDeniedText(menuPath, operation), parent);
    return false;
}

void SwitchMainTab(int flag, const QString &caption)
{
    if (g_switchTab)
        g_switchTab(flag, caption);
}

void SetSwitchMainTabHandler(std::function<void(int, const QString &)> handler)
{
    g_switchTab = std::move(handler);
}

namespace {
const char *const kTiledMin = "velTiledMinSize";
const char *const kTiledContentMin = "velTiledContentMinSize";
} // namespace

void SetTiledSize(QWidget *subWindow, bool tiled)
{
    auto *sw = qobject_cast<QMdiSubWindow *>(subWindow);
    // Nothing happens when the window is already in the asked state, so tiling twice never
    // overwrites the saved minimum with 1x1.
    if (!sw || tiled == sw->property(kTiledMin).isValid())
        return;
    QWidget *content = sw->widget();
    if (tiled) {
        // The old minimum is saved before it is lowered, so untiling can give it back.
        sw->setProperty(kTiledMin, sw->minimumSize());
        sw->setMinimumSize(1, 1);
        if (content) {
            sw->setProperty(kTiledContentMin, content->minimumSize());
            // 1 rather than 0: a zero minimum would hand the minimum back to the layout.
            content->setMinimumSize(1, 1);
        }
    } else {
        sw->setMinimumSize(sw->property(kTiledMin).toSize());
        if (content)
            content->setMinimumSize(sw->property(kTiledContentMin).toSize());
        // Clearing the properties makes IsTiled read false and lets a later tiling save afresh.
        sw->setProperty(kTiledMin, QVariant());
        sw->setProperty(kTiledContentMin, QVariant());
    }
}

bool IsTiled(const QWidget *w)
{
    // The search stops at the nearest QMdiSubWindow, w itself included; a widget outside any
    // sub-window is not tiled.
    for (; w; w = w->parentWidget())
        if (qobject_cast<const QMdiSubWindow *>(w))
            return w->property(kTiledMin).isValid();
    return false;
}

namespace {
// Whether w is, or lies in, an MDI window that fills its client area: maximised, or as large as
// the area. (While the area resizes a maximised window, the window reads as not maximised until
// its own resize is through; it fills the area all the same.)
bool FillsClientArea(const QWidget *w)
{
    for (; w; w = w->parentWidget())
        if (qobject_cast<const QMdiSubWindow *>(w))
            return w->isMaximized() || (w->parentWidget() && w->geometry() == w->parentWidget()->rect());
    return false;
}
} // namespace

void EnforceMinSize(QWidget *w)
{
    if (!w || IsTiled(w) || FillsClientArea(w))
        return;
    // Example: 800x600 becomes 835x600; resize is called only when a side changes.
    const int nw = std::max(w->width(), 835);
    const int nh = std::max(w->height(), 500);
    if (nw != w->width() || nh != w->height())
        w->resize(nw, nh);
}

void SizeToThreeQuarters(QWidget *w)
{
    if (!w)
        return;
    // Dividing before multiplying rounds down: a width of 1001 gives 250*3 = 750.
    w->resize((iMainClientWidth / 4) * 3, (iMainClientHeight / 4) * 3);
}

void PopupUnder(QWidget *control, QMenu *menu)
{
    if (!control || !menu)
        return;
    // The point is the control's bottom-left corner in global coordinates.
    menu->popup(control->mapToGlobal(QPoint(0, control->height())));
}

void ShowBillOpLog(int billId, int logKind)
{
    if (g_opLog)
        g_opLog(billId, logKind);
}

void SetShowBillOpLogHandler(std::function<void(int, int)> handler)
{
    g_opLog = std::move(handler);
}

void OpenSaleBillCopy()
{
    if (g_openSaleBillCopy)
        g_openSaleBillCopy();
}

void SetOpenSaleBillCopyHandler(std::function<void()> handler)
{
    g_openSaleBillCopy = std::move(handler);
}

bool OpenBillCharge(int billKind, int billId, QWidget *owner)
{
    return g_billCharge ? g_billCharge(billKind, billId, owner) : false;
}

void SetBillChargeHandler(std::function<bool(int, int, QWidget *)> handler)
{
    g_billCharge = std::move(handler);
}

bool OpenWithDesktop(const QString &path, QWidget *parent)
{
    const QFileInfo fi(path);
    // A missing path is reported with native separators and nothing is opened.
    if (!fi.exists()) {
        ShowInfo(QStringLiteral("文件或文件夹不存在：") + QDir::toNativeSeparators(path), parent);
        return false;
    }
    if (vsys::shellOpen(path))
        return true;
    // The text tells a folder from a file and gives the absolute path.
    ShowInfo((fi.isDir() ? QStringLiteral("系统中没有可以打开文件夹的程序，请手工打开：")
                         : QStringLiteral("系统中没有可以打开该文件的程序，请手工打开："))
                 + QDir::toNativeSeparators(fi.absoluteFilePath()),
             parent);
    return false;
}

QMdiSubWindow *HookMdiSubWindow(QWidget *child, QMdiSubWindow *&hooked)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(child->parentWidget());
    // Comparing with hooked keeps repeated showEvents from installing the filter twice; a child
    // moved into another sub-window is hooked again there.
    if (sub && hooked != sub) {
        // The child itself is the filter, so its own eventFilter sees the sub-window's events.
        sub->installEventFilter(child);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        hooked = sub;
    }
    return sub;
}
