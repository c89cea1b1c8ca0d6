#pragma once
// The main window: an MDI parent with the ribbon at the top, the strip of tabs for the open
// child windows above the status bar, and the idle lock. Child windows and tabs are linked
// by caption only. The window never closes itself: closing it asks, then the shut-down
// worker ends the program.

#include "MaintenanceCommands.h"
#include "platform/db/MemTable.h"

#include <QMainWindow>
#include <QString>
#include <QVector>
#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QTimer;
namespace vui {
class PanelStatusBar;
class Ribbon;
class TabStrip;
}

class TFrm_Main : public QMainWindow, public MaintenanceHost {
    Q_OBJECT
public:
    explicit TFrm_Main(QWidget *owner = nullptr);
    ~TFrm_Main() override;

    // ---- components ----
    vui::Ribbon *dxRibbon1;
    QMdiArea *MdiArea;
    vui::TabStrip *cxPageControl1;
    vui::PanelStatusBar *dxRibbonStatusBar1;
    QTimer *LockTM;
    vdb::MemTable FDM_SysSet;
    vdb::MemTable FDM_RegUser;
    vdb::MemTable FDM_DefaultData;

    // ---- fields ----
    int iRefreshKind = 0;
    int bReload = 0;
    bool bSkipExitAsk = false;
    bool bSaleBillWasOpen = false;

    // ---- the load, tabs and children ----
    void FormShow();
    void StartMainLoad();
    bool FindOrActivateChild(const QString &caption);
    void AddChildTab();
    void OpenWelcomePage();
    void UpdateStatusBar();
    void cxPageControl1Change();
    void cxPageControl1CanClose();
    void FormResize();
    void LockTMTimer();
    void StartShutdown();
    void SetBusy(bool busy, const QString &text, int mode);
    void ShowResult(const QString &text);

    // ---- what the maintenance commands report to ----
    QWidget *hostWidget() override { return this; }
    void setMaintenanceBusy(bool busy, const QString &text) override { SetBusy(busy, text, 0); }
    void setMaintenanceProgress(const QString &text) override;
    void showMaintenanceResult(const QString &text) override { ShowResult(text); }
    void setIdleLockPaused(bool paused) override;
    int refreshKind() const override { return iRefreshKind; }
    void endAfterRestore() override;
    void closeForSetup() override;

    // Puts a new child window into the MDI area, shows it and adds its tab.
    QMdiSubWindow *ShowChild(QWidget *child, bool maximized = false);
    QList<QMdiSubWindow *> Children() const;
    QMdiSubWindow *ActiveChild() const;
    QStringList ChildCaptions() const;
    QStringList TabCaptions() const;

    // ---- ribbon commands ----
    // 基础数据
    void B_B_BaseListClick();
    void B_B_UnitListClick();
    void B_B_DepartmentListClick();
    void B_B_StaffListClick();
    void B_B_ChargeTypeClick();
    void B_B_ChargeListClick();
    void dxBarLargeButton1Click();
    void B_B_CustomerTypeClick();
    void B_B_CustomerListClick();
    void B_B_CustomerInputClick();
    void B_B_GoodsTypeClick();
    void B_B_HouseListClick();
    void B_B_Input_GoodsClick();
    void B_B_Close1Click();
    // 业务
    void B_Y_NewShdClick();
    void B_Y_BillCxClick();
    void B_Y_BillMxTjClick();
    void B_Y_BillHzTjClick();
    // 账款
    void dxBarLargeButton2Click();
    void dxBarLargeButton4Click();
    void dxBarLargeButton6Click();
    void dxBarLargeButton7Click();
    void dxBarLargeButton3Click();
    // 统计
    void dxBarLargeButton5Click();
    void dxBarLargeButton10Click();
    void dxBarLargeButton12Click();
    void dxBarLargeButton8Click();
    void dxBarLargeButton11Click();
    void dxBarLargeButton13Click();
    void dxBarLargeButton9Click();
    void dxBarLargeButton14Click();
    // 工具
    void B_T_WdszClick();
    void B_T_DypzClick();
    void B_T_BfsjClick();
    void B_T_HfsjClick();
    void B_T_YssjClick();
    void B_T_SxzjzClick();
    void B_T_SxspmClick();
    void B_T_SxdnsjClick();
    void B_T_AzmlClick();
    void B_T_CwrzClick();
    void B_T_JsqClick();
    // 窗口
    void B_C_CdClick();
    void B_C_PpClick();
    void B_C_PltbClick();
    void B_C_QbgbClick();
    void B_C_QbzxhClick();
    // 帮助
    void B_M_UpdateClick();
    void B_M_UpdatelogClick();
    void B_M_ZswjClick();
    void B_M_AboutClick();
    // 系统
    void B_S_ConCfgClick();
    void B_S_SysSetClick();
    void B_S_SysLogClick();
    void B_S_EditMyPWDClick();
    void B_S_ChangeOPClick();
    void B_S_LockClick();
    void B_S_Close2Click();
    // status bar
    void dxRibbonStatusBar1Panels1Click();
    // The sale query's copy command.
    void OpenSaleBillCopy();
    void openNewBillWindow(int kind);
    void openImport(int kind);

    // Runs a command by its button's object name (the welcome page's links, tests).
    bool RunCommand(const QString &objectName);

    // ---- the command table: every ribbon and menu command in one place ----
    struct Command {
        QString tab;          // ribbon tab, or "系统" for the application menu
        QString name;         // object name of the button
        QString caption;
        QString right;        // right code; "admin" for administrators only; empty: everybody
        bool built;           // false while the command's window is not part of the program yet
        QString group;        // the ribbon group (empty in the menu)
        QString icon;         // icon name
        void (TFrm_Main::*handler)() = nullptr;
        QString description;  // the menu's second line
        bool separatorAfter = false;   // a menu separator follows
    };
    static QVector<Command> CommandTable();

    // ---- helpers shared by the commands ----
    // The widths of the four status panels for an outer window width.
    static QVector<int> StatusPanelWidths(int outerWidth);
    // The caption the load gives the window.
    static QString MainCaption();
    // The texts of the status panels 1 to 3.
    static QString FolderPanelText();
    static QString DatePanelText(const QDate &today);
    static QString OperatorPanelText();

    // Seconds per idle minute (60; tests shorten it) and whether a load runs.
    static int IdleSecondsPerMinute;
    bool IsLoading() const { return m_loading; }

    // Ending the program (tests replace it).
    static std::function<void()> TerminateHook;
    // The text of a command whose window is not built yet.
    static QString NotYetAvailableText();

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildRibbon();
    void bringForward(QMdiSubWindow *sw);
    // Brings each bill window with unsaved changes forward and closes it (it asks); false when
    // one of them stays open.
    bool closeUnsavedBills();
    bool guardRight(const QString &code, const QString &caption, const QString &operation = QStringLiteral("浏览"));
    bool guardAdmin();
    void notYetAvailable();
    void openNotBuiltChild(const QString &code, const QString &caption);
    void runLogin(int mode);
    bool m_loading = false;
    bool m_shown = false;
};

// The main window (null until start-up makes it).
extern TFrm_Main *Frm_Main;

// Ends the program at once (no exit question, no exit backup).
void TerminateApplication();

// The company-information dialog of start-up's first-run prompt (mode 0) and of the 公司信息
// command (mode 1).
void RunUserInfoDialog(int mode, bool firstRunPrompt);
