/*
 * The main window of the program. One static command table drives the ribbon pages, the
 * application menu and RunCommand, and each handler checks the operator's right or administrator
 * role before opening a dialog or an MDI child. Children and the tab strip under the MDI area are
 * matched only by caption: opening a child adds a tab, activating a child selects its tab, closing
 * one removes it, and picking a tab brings its child forward. After the first show a worker loads
 * the settings, then the welcome page opens and the status bar and idle-lock timer start. Closing
 * always goes through a worker that backs up and then ends the program.
 */
#include "Main.h"

#include <algorithm>
#include <cmath>

#include "About.h"
#include "Clt_LoginUser.h"
#include "Clt_MyCfg.h"
#include "Clt_OpLog.h"
#include "Clt_SysCfg.h"
#include "Clt_SysLog.h"
#include "Clt_UpdateLog.h"
#include "Clt_UserChangePWD.h"
#include "Clt_UserInfo.h"
#include "MaintenanceCommands.h"
#include "SystemSettings.h"
#include "XT_Welcome.h"
#include "bills/PR_PrintCfgList.h"
#include "charges/AC_ChargeEdit2.h"
#include "charges/AC_ChargeQuery1.h"
#include "charges/AC_ChargeQuery2.h"
#include "charges/ChargeWindows.h"
#include "goods/AA_GoodsList.h"
#include "goods/AA_UnitList.h"
#include "goods/GoodsEditors.h"
#include "billframe/AA_ModalAdd1.h"
#include "billframe/BillFrame.h"
#include "billframe/Clt_TreeList.h"
#include "partners/AA_InputData1.h"
#include "partners/AA_CustomerList.h"
#include "partners/AA_ProviderList.h"
#include "outsourcing/OT_OutInfo1.h"
#include "outsourcing/OT_OutQuery1.h"
#include "partners/PartnerEditors.h"
#include "reports/RE_AC_ChargeDetail1.h"
#include "reports/RE_AL_MonthTotal1.h"
#include "reports/RE_SO_SODetail1.h"
#include "reports/RE_SO_SODetail2.h"
#include "reports/RE_SO_SOTotal1.h"
#include "sales/SS_SaleInfo1.h"
#include "sales/SS_SaleQuery1.h"

#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "core/LunarCalendar.h"
#include "core/Maintenance.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/GridLayouts.h"
#include "core/widgets/WaitLoading1.h"
#include <QLabel>
#include "core/widgets/Worker.h"
#include "platform/db/Database.h"
#include "platform/sys/IdleTime.h"
#include "platform/sys/ShellOpen.h"
#include "platform/ui/CalculatorDialog.h"
#include "platform/ui/Icons.h"
#include "platform/ui/PanelStatusBar.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/TabStrip.h"
#include "staff/AA_BaseList.h"
#include "staff/AA_StaffList.h"
#include "staff/Clt_DepartmentList.h"
#include "staff/StaffEditors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <iterator>

// The single main window. The constructor sets it, and the destructor clears it only if it still
// points at that window. RunUserInfoDialog passes it as the dialog's owner.
TFrm_Main *Frm_Main = nullptr;
// Minutes of iIdleMin are turned into seconds with this factor: an iIdleMin of 5 locks after 5 ×
// 60 = 300 idle seconds.
int TFrm_Main::IdleSecondsPerMinute = 60;
// When set, TerminateApplication calls this instead of leaving the event loop.
std::function<void()> TFrm_Main::TerminateHook;

namespace {

// The welcome page's caption. Closing its tab, 全部关闭 and 全部最小化 all pass it over, and
// FindOrActivateChild searches the tabs with an empty caption in its place.
const QString kWelcome = QStringLiteral("导航窗口");

// An MDI child's frame: when the child accepts its close, its tab goes (by caption). A child
// that closes itself (its 退出 or Esc) takes the frame with it: a frame left behind without
// its child would be found again by its caption and shown empty.
class MdiChildWindow : public QMdiSubWindow {
public:
    explicit MdiChildWindow(QWidget *parent = nullptr) : QMdiSubWindow(parent) {}

protected:
    void changeEvent(QEvent *e) override
    {
        QMdiSubWindow::changeEvent(e);
        // Maximised or minimised, a tiled window takes back its usual minimum size.
        if (e->type() == QEvent::WindowStateChange && (isMaximized() || isMinimized()))
            SetTiledSize(this, false);
    }
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        const bool handled = QMdiSubWindow::eventFilter(watched, e);
        // The child hides only when it closed (a minimised frame hides it itself). Its close is
        // still running, so the frame's close does not ask the child a second time.
        if (watched == widget() && e->type() == QEvent::HideToParent && !m_closing && !isMinimized())
            close();
        return handled;
    }
    // The caption is read first so that the tab can be found after the close. m_closing stays true
    // only while the base close runs and, afterwards, only if the close was accepted. A refused
    // close therefore lets a later self-close of the child take the frame again.
    void closeEvent(QCloseEvent *e) override
    {
        const QString caption = windowTitle();
        m_closing = true;
        QMdiSubWindow::closeEvent(e);
        m_closing = e->isAccepted();
        if (e->isAccepted())
            SwitchMainTab(0, caption);
    }

private:
    // True while this frame closes or has closed, so the child's hide during that close is not
    // taken for a self-close.
    bool m_closing = false;
};

using Handler = void (TFrm_Main::*)();

// Every command of the ribbon and of the application menu 系统, in the order they show: the tab
// (or "系统" for the menu) and its group, the button's object name, caption and icon, the handler,
// the right (a right code; "admin": administrators only; empty: everybody), whether the
// command's window is part of the program now, and for the menu its description and whether a
// separator follows.
struct CommandDef {
    const char *tab;
    const char *group;
    const char *name;
    const char *caption;
    const char *icon;
    // The member function that the ribbon button, menu item and RunCommand each call.
    Handler handler;
    // Copied into Command.right. The handlers check rights themselves with the same codes through
    // guardRight, HasRight or guardAdmin.
    const char *right;
    bool built;
    const char *description;
    bool separatorAfter;
};
// buildRibbon starts a new page whenever the tab differs from the previous entry, and a new group
// whenever the group does. Entries of one tab and group must therefore stay together, or a second
// page or group with the same caption appears. 系统 entries go to the application menu wherever they
// stand.
const CommandDef kCommands[] = {
    {"基础数据", "字典", "B_B_BaseList", "系统字典", "basedict", &TFrm_Main::B_B_BaseListClick, "0100102", true, "", false},
    {"基础数据", "字典", "B_B_UnitList", "计量单位", "unit", &TFrm_Main::B_B_UnitListClick, "0100202", true, "", false},
    {"基础数据", "组织", "B_B_DepartmentList", "部门目录", "department", &TFrm_Main::B_B_DepartmentListClick, "0100302", true, "", false},
    {"基础数据", "组织", "B_B_StaffList", "员工目录", "staff", &TFrm_Main::B_B_StaffListClick, "0100402", true, "", false},
    {"基础数据", "产品", "B_B_ChargeType", "产品分类", "goodstype", &TFrm_Main::B_B_ChargeTypeClick, "0100502", true, "", false},
    {"基础数据", "产品", "B_B_ChargeList", "产品目录", "goods", &TFrm_Main::B_B_ChargeListClick, "0100602", true, "", false},
    {"基础数据", "产品", "dxBarLargeButton1", "导入产品", "importgoods", &TFrm_Main::dxBarLargeButton1Click, "0100703", true, "", false},
    {"基础数据", "客户", "B_B_CustomerType", "客户分类", "customertype", &TFrm_Main::B_B_CustomerTypeClick, "0100802", true, "", false},
    {"基础数据", "客户", "B_B_CustomerList", "客户目录", "customer", &TFrm_Main::B_B_CustomerListClick, "0100902", true, "", false},
    {"基础数据", "客户", "B_B_CustomerInput", "导入客户", "importcustomer", &TFrm_Main::B_B_CustomerInputClick, "0101003", true, "", false},
    {"基础数据", "外协", "B_B_GoodsType", "外协分类", "providertype", &TFrm_Main::B_B_GoodsTypeClick, "0101102", true, "", false},
    {"基础数据", "外协", "B_B_HouseList", "外协目录", "provider", &TFrm_Main::B_B_HouseListClick, "0101202", true, "", false},
    {"基础数据", "外协", "B_B_Input_Goods", "导入外协", "importprovider", &TFrm_Main::B_B_Input_GoodsClick, "0101303", true, "", false},
    {"基础数据", "退出", "B_B_Close1", "退出系统", "exit", &TFrm_Main::B_B_Close1Click, "", true, "", false},
    {"业务", "业务单", "B_Y_NewShd", "业务开单", "newsale", &TFrm_Main::B_Y_NewShdClick, "0101402", true, "", false},
    {"业务", "业务单", "B_Y_BillCx", "业务查询", "salequery", &TFrm_Main::B_Y_BillCxClick, "0101502", true, "", false},
    {"业务", "外协单", "B_Y_BillMxTj", "外协开单", "newout", &TFrm_Main::B_Y_BillMxTjClick, "0101602", true, "", false},
    {"业务", "外协单", "B_Y_BillHzTj", "外协查询", "outquery", &TFrm_Main::B_Y_BillHzTjClick, "0101702", true, "", false},
    {"账款", "收付款", "dxBarLargeButton2", "业务收款", "receipt", &TFrm_Main::dxBarLargeButton2Click, "0101802", true, "", false},
    {"账款", "收付款", "dxBarLargeButton4", "外协付款", "payment", &TFrm_Main::dxBarLargeButton4Click, "0101902", true, "", false},
    {"账款", "收付款", "dxBarLargeButton6", "收入单", "income", &TFrm_Main::dxBarLargeButton6Click, "0102002", true, "", false},
    {"账款", "收付款", "dxBarLargeButton7", "开支单", "expense", &TFrm_Main::dxBarLargeButton7Click, "0102102", true, "", false},
    {"账款", "查询", "dxBarLargeButton3", "收付款查询", "chargequery", &TFrm_Main::dxBarLargeButton3Click, "0102202", true, "", false},
    {"统计", "业务统计", "dxBarLargeButton5", "业务对账明细", "salestatement", &TFrm_Main::dxBarLargeButton5Click, "0102302", true, "", false},
    {"统计", "业务统计", "dxBarLargeButton10", "业务汇总统计", "saletotal", &TFrm_Main::dxBarLargeButton10Click, "0102402", true, "", false},
    {"统计", "业务统计", "dxBarLargeButton12", "员工业务统计", "staffsale", &TFrm_Main::dxBarLargeButton12Click, "0102502", true, "", false},
    {"统计", "外协统计", "dxBarLargeButton8", "外协对账明细", "outstatement", &TFrm_Main::dxBarLargeButton8Click, "0102602", true, "", false},
    {"统计", "外协统计", "dxBarLargeButton11", "外协汇总统计", "outtotal", &TFrm_Main::dxBarLargeButton11Click, "0102702", true, "", false},
    {"统计", "外协统计", "dxBarLargeButton13", "员工外协统计", "staffout", &TFrm_Main::dxBarLargeButton13Click, "0102802", true, "", false},
    {"统计", "财务统计", "dxBarLargeButton9", "财务收支明细", "chargedetail", &TFrm_Main::dxBarLargeButton9Click, "0102902", true, "", false},
    {"统计", "财务统计", "dxBarLargeButton14", "月度汇总统计", "monthtotal", &TFrm_Main::dxBarLargeButton14Click, "0103002", true, "", false},
    {"工具", "设置", "B_T_Wdsz", "我的设置", "mycfg", &TFrm_Main::B_T_WdszClick, "", true, "", false},
    {"工具", "设置", "B_T_Dypz", "打印配置", "printcfg", &TFrm_Main::B_T_DypzClick, "0103102", true, "", false},
    {"工具", "数据维护", "B_T_Bfsj", "备份数据", "backup", &TFrm_Main::B_T_BfsjClick, "0103203", true, "", false},
    {"工具", "数据维护", "B_T_Hfsj", "恢复数据", "restore", &TFrm_Main::B_T_HfsjClick, "0103303", true, "", false},
    {"工具", "数据维护", "B_T_Yssj", "压缩数据", "compact", &TFrm_Main::B_T_YssjClick, "0103403", true, "", false},
    {"工具", "刷新", "B_T_Sxzjz", "刷新主键值", "refreshkey", &TFrm_Main::B_T_SxzjzClick, "", true, "", false},
    {"工具", "刷新", "B_T_Sxspm", "刷新首拼码", "refreshpinyin", &TFrm_Main::B_T_SxspmClick, "", true, "", false},
    {"工具", "刷新", "B_T_Sxdnsj", "刷新电脑时间", "refreshclock", &TFrm_Main::B_T_SxdnsjClick, "", true, "", false},
    {"工具", "实用工具", "B_T_Azml", "安装目录", "installdir", &TFrm_Main::B_T_AzmlClick, "", true, "", false},
    {"工具", "实用工具", "B_T_Cwrz", "错误日志", "errorlog", &TFrm_Main::B_T_CwrzClick, "", true, "", false},
    {"工具", "实用工具", "B_T_Jsq", "计算器", "calculator", &TFrm_Main::B_T_JsqClick, "", true, "", false},
    {"窗口", "窗口", "B_C_Cd", "层叠", "cascade", &TFrm_Main::B_C_CdClick, "", true, "", false},
    {"窗口", "窗口", "B_C_Pp", "平铺", "tile", &TFrm_Main::B_C_PpClick, "", true, "", false},
    {"窗口", "窗口", "B_C_Pltb", "排列图标", "arrange", &TFrm_Main::B_C_PltbClick, "", true, "", false},
    {"窗口", "窗口", "B_C_Qbgb", "全部关闭", "closeall", &TFrm_Main::B_C_QbgbClick, "", true, "", false},
    {"窗口", "窗口", "B_C_Qbzxh", "全部最小化", "minimizeall", &TFrm_Main::B_C_QbzxhClick, "", true, "", false},
    {"帮助", "升级与说明", "B_M_Update", "在线升级", "onlineupdate", &TFrm_Main::B_M_UpdateClick, "", true, "", false},
    {"帮助", "升级与说明", "B_M_Updatelog", "升级日志", "updatelog", &TFrm_Main::B_M_UpdatelogClick, "", true, "", false},
    {"帮助", "升级与说明", "B_M_Zswj", "自述文件", "readme", &TFrm_Main::B_M_ZswjClick, "", true, "", false},
    {"帮助", "关于", "B_M_About", "关于我们", "about", &TFrm_Main::B_M_AboutClick, "", true, "", false},
    {"系统", "", "B_S_ConCfg", "公司信息", "companyinfo", &TFrm_Main::B_S_ConCfgClick, "admin", true, "本公司的名称、联系人与地址", true},
    {"系统", "", "B_S_SysSet", "系统设置", "syssettings", &TFrm_Main::B_S_SysSetClick, "admin", true, "系统参数与单据编号规则", false},
    {"系统", "", "B_S_SysLog", "系统日志", "syslog", &TFrm_Main::B_S_SysLogClick, "admin", true, "单据与设置的操作记录", true},
    {"系统", "", "B_S_EditMyPWD", "更改登陆密码", "changepwd", &TFrm_Main::B_S_EditMyPWDClick, "", true, "修改当前操作员的登录密码", false},
    {"系统", "", "B_S_ChangeOP", "更换操作员", "changeop", &TFrm_Main::B_S_ChangeOPClick, "", true, "以其他操作员的身份登录", false},
    {"系统", "", "B_S_Lock", "离开锁定", "lockapp", &TFrm_Main::B_S_LockClick, "", true, "暂时离开时锁定本程序", true},
    {"系统", "", "B_S_Close2", "退出系统", "appexit", &TFrm_Main::B_S_Close2Click, "", true, "备份数据并退出本程序", false},
};

// Entries with this tab fill the application menu, and the application button shows the same text.
const QString kMenuTab = QStringLiteral("系统");

// Welcome-page links and the commands they run.
const std::pair<const char *, const char *> kWelcomeLinks[] = {
    {"ShowForm_CPML", "B_B_ChargeList"}, {"ShowForm_KHML", "B_B_CustomerList"}, {"ShowForm_WXML", "B_B_HouseList"},
    {"ShowForm_YWKD", "B_Y_NewShd"},     {"ShowForm_YWSK", "dxBarLargeButton2"}, {"ShowForm_YWCX", "B_Y_BillCx"},
    {"ShowForm_WXKD", "B_Y_BillMxTj"},   {"ShowForm_YWDZMX", "dxBarLargeButton5"}, {"ShowForm_XTSZ", "B_S_SysSet"},
    {"ShowForm_WDSZ", "B_T_Wdsz"},       {"ShowForm_DYPZ", "B_T_Dypz"},
};

} // namespace

// ====================================================================== free functions

void TerminateApplication()
{
    if (TFrm_Main::TerminateHook) {
        TFrm_Main::TerminateHook();
        return;
    }
    // Ends the event loop with exit code 0.
    QCoreApplication::exit(0);
}

// Before the main window exists Frm_Main is null; ShowUserInfoDialog chooses no owner at the first
// showing in any case.
void RunUserInfoDialog(int mode, bool firstRunPrompt)
{
    ShowUserInfoDialog(mode, firstRunPrompt, Frm_Main);
}

QString TFrm_Main::NotYetAvailableText()
{
    return QStringLiteral("该功能窗口尚未提供。");
}

// ====================================================================== construction

TFrm_Main::TFrm_Main(QWidget *owner) : QMainWindow(owner)
{
    // The global is set before any registration or window is built, so that code running from here
    // on can reach the main window.
    Frm_Main = this;
    InstallBillOpLogHandler();
    RegisterStaffEditors();
    RegisterGoodsEditors();
    RegisterPartnerEditors();
    RegisterChargeWindows();
    // The sale and outsourcing bill frames registered here are what openNewBillWindow's
    // BillFrameRegistered check later finds.
    RegisterSaleBillFrame();
    RegisterOutsourcingBillFrame();
    setObjectName(QStringLiteral("Frm_Main"));
    setWindowTitle(QStringLiteral("栖墨广告公司记账软件6.3"));
    setMinimumSize(835, 500);
    resize(981, 519);
    // 0 makes the first StartMainLoad read the default dictionary values and open the welcome
    // page. Later loads (after login, unlock or new settings) set it to 1 and only refresh the
    // welcome figures.
    bReload = 0;
    bSkipExitAsk = false;

    buildRibbon();

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    MdiArea = new QMdiArea(central);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    // Creation order makes Children(), and with it the tile, arrange and close-all orders, follow
    // the order in which windows were opened.
    MdiArea->setActivationOrder(QMdiArea::CreationOrder);
    MdiArea->setBackground(QBrush(QColor(0xdd, 0xe4, 0xed)));
    MdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The viewport's own resizes are watched so that the client-size globals stay right when the
    // area changes without the main window resizing.
    MdiArea->viewport()->installEventFilter(this);
    cxPageControl1 = new vui::TabStrip(central);
    v->addWidget(MdiArea, 1);
    v->addWidget(cxPageControl1);
    setCentralWidget(central);

    // Four panels: 0 the status text, 1 the installation folder (clickable), 2 today's date and 3
    // the operator. StatusPanelWidths gives their widths.
    dxRibbonStatusBar1 = new vui::PanelStatusBar(4, this);
    setStatusBar(dxRibbonStatusBar1);
    dxRibbonStatusBar1->setPanelText(0, QStringLiteral("就绪"));

    LockTM = new QTimer(this);
    // The idle check runs every 10 seconds, so the lock comes up to 10 seconds after the limit is
    // reached.
    LockTM->setInterval(10000);

    connect(LockTM, &QTimer::timeout, this, &TFrm_Main::LockTMTimer);
    connect(cxPageControl1, &QTabBar::currentChanged, this, [this](int) { cxPageControl1Change(); });
    // The tab's index is ignored: the close request closes the active child, which
    // cxPageControl1CanClose picks.
    connect(cxPageControl1, &vui::TabStrip::closeRequested, this, [this](int) { cxPageControl1CanClose(); });
    // Activation selects the tab with the same caption; a null window, when no child is active, is
    // ignored.
    connect(MdiArea, &QMdiArea::subWindowActivated, this, [](QMdiSubWindow *sw) {
        if (sw)
            SwitchMainTab(1, sw->windowTitle());
    });
    connect(dxRibbonStatusBar1, &vui::PanelStatusBar::panelClicked, this, [this](int i) {
        if (i == 1)
            dxRibbonStatusBar1Panels1Click();
    });
    // F12 locks the program while the main window or any of its dialogs has focus.
    auto *f12 = new QShortcut(QKeySequence(Qt::Key_F12), this);
    f12->setContext(Qt::WindowShortcut);
    connect(f12, &QShortcut::activated, this, &TFrm_Main::B_S_LockClick);

    // Children reach their tabs through SwitchMainTab.
    SetOpenSaleBillCopyHandler([this] { OpenSaleBillCopy(); });
    // Children call this through SwitchMainTab: a non-zero flag selects the tab with that caption,
    // and zero removes it. A caption with no tab is ignored.
    SetSwitchMainTabHandler([this](int flag, const QString &caption) {
        const int i = cxPageControl1->findCaption(caption);
        if (i < 0)
            return;
        if (flag != 0)
            cxPageControl1->setCurrentIndex(i);
        else
            cxPageControl1->removeTab(i);
    });

    // Every start begins from the shipped grid layouts.
    ResetGridCfg();

    // The window is centred on the primary screen's available area; with no screen it keeps its
    // position.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

// The timer is stopped and the workers detached and waited for, up to 10 seconds, before any
// window goes. The handlers are cleared next, so children closing during teardown do not call back
// into this window.
TFrm_Main::~TFrm_Main()
{
    LockTM->stop();
    DetachWorkers(this);
    WaitForWorkers(this, 10000);
    SetSwitchMainTabHandler(nullptr);
    SetOpenSaleBillCopyHandler(nullptr);
    // Children go first, so that their close handlers do not reach a half-gone window.
    for (QMdiSubWindow *sw : MdiArea->subWindowList())
        delete sw;
    // The pool's failure is swallowed: a destructor must not let an exception escape.
    try {
        vdb::Pool::instance().closeIdle();
    } catch (...) {
    }
    // Cleared only if the global still names this window, so destroying a second window leaves the
    // first in place.
    if (Frm_Main == this)
        Frm_Main = nullptr;
}

// Each command becomes either a menu item, with a separator after it when asked, or a button in
// the current page and group. Its click is then connected by looking the button up under the
// command's object name.
void TFrm_Main::buildRibbon()
{
    dxRibbon1 = new vui::Ribbon(this);
    dxRibbon1->setObjectName(QStringLiteral("dxRibbon1"));
    dxRibbon1->setApplicationButtonText(kMenuTab);
    vui::RibbonPage *page = nullptr;
    vui::RibbonGroup *group = nullptr;
    QString pageCaption, groupTitle;
    for (const Command &c : CommandTable()) {
        if (c.tab == kMenuTab) {
            dxRibbon1->applicationMenu()->addItem(c.name, c.caption, c.description, vui::icon(c.icon));
            if (c.separatorAfter)
                dxRibbon1->applicationMenu()->addSeparator();
        } else {
            if (!page || c.tab != pageCaption) {
                page = dxRibbon1->addPage(c.tab);
                pageCaption = c.tab;
                group = nullptr;
            }
            if (!group || c.group != groupTitle) {
                group = page->addGroup(c.group);
                groupTitle = c.group;
            }
            group->addButton(c.name, c.caption, vui::icon(c.icon));
        }
        // A command with no button or item under its object name gets no connection and can then
        // be reached only through RunCommand.
        if (QAbstractButton *b = dxRibbon1->command(c.name)) {
            const Handler handler = c.handler;
            // Queued, so a command's modal window opens after the button has been released.
            connect(b, &QAbstractButton::clicked, this, [this, handler]() { (this->*handler)(); }, Qt::QueuedConnection);
        }
    }
    setMenuWidget(dxRibbon1);
}

// Runs the first command whose object name matches and returns true; an unknown name runs nothing
// and returns false. The handler still does its own right check.
bool TFrm_Main::RunCommand(const QString &objectName)
{
    for (const CommandDef &c : kCommands)
        if (objectName == QLatin1String(c.name)) {
            (this->*c.handler)();
            return true;
        }
    return false;
}

// Turns the table into QString form: captions, tabs, groups and descriptions from UTF-8, and
// object names, rights and icon names from Latin-1.
QVector<TFrm_Main::Command> TFrm_Main::CommandTable()
{
    QVector<Command> out;
    out.reserve(int(std::size(kCommands)));
    for (const CommandDef &c : kCommands)
        out.append({QString::fromUtf8(c.tab), QString::fromLatin1(c.name), QString::fromUtf8(c.caption),
                    QString::fromLatin1(c.right), c.built, QString::fromUtf8(c.group), QString::fromLatin1(c.icon),
                    c.handler, QString::fromUtf8(c.description), c.separatorAfter});
    return out;
}

// ====================================================================== showing and loading

void TFrm_Main::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // Only the first show loads. The load is posted to the event loop so it runs after layout,
    // when the client size is final.
    if (!m_shown) {
        m_shown = true;
        // After the window has been laid out, so the load sees the final client size.
        QTimer::singleShot(0, this, [this]() { FormShow(); });
    }
}

void TFrm_Main::FormShow()
{
    // The resize runs first so that the client-size globals are current before the load opens the
    // welcome page.
    FormResize();
    StartMainLoad();
}

void TFrm_Main::SetBusy(bool busy, const QString &text, int mode)
{
    // The mode argument is ignored here; only the busy state and its text reach the shared wait
    // display.
    Q_UNUSED(mode);
    SetBusyShared(this, busy, text);
}

void TFrm_Main::setMaintenanceProgress(const QString &text)
{
    // the shared wait window is up while the command's worker runs; its clock goes on
    if (!Frm_WaitLoading1 || !Frm_WaitLoading1->isVisible())
        return;
    Frm_WaitLoading1->LB_Content->setText(text);
    // Paints the new text at once rather than at the next turn of the event loop.
    Frm_WaitLoading1->repaint();
}

void TFrm_Main::ShowResult(const QString &text)
{
    ShowInfo(text, this);
}

void TFrm_Main::setIdleLockPaused(bool paused)
{
    // Starting the timer again restarts its 10-second interval.
    if (paused)
        LockTM->stop();
    else
        LockTM->start();
}

void TFrm_Main::endAfterRestore()
{
    TerminateApplication();
}

void TFrm_Main::closeForSetup()
{
    // The flag makes closeEvent skip its question. The close is posted, so the caller returns
    // before the window starts closing.
    bSkipExitAsk = true;
    QTimer::singleShot(0, this, [this]() { close(); });
}

void TFrm_Main::StartMainLoad()
{
    // m_loading stays true until the final step on the UI thread, whether or not the load failed.
    m_loading = true;
    // The reload kind is captured now, so a later change of bReload does not change a load already
    // running.
    const int reload = bReload;
    StartWorker(this, [this, reload]() {
        Synchronize(this, [this]() { SetBusy(true, sWaitLoad, 0); });
        try {
            // The worker reads into tables of its own; the window's copies are set on the UI thread.
            vdb::MemTable settings, company;
            LoadSystemSettings(settings, company);
            // The tables are captured by reference, which relies on Synchronize running this on
            // the UI thread before the worker leaves this scope.
            Synchronize(this, [this, &settings, &company]() {
                FDM_SysSet = settings;
                FDM_RegUser = company;
            });
            // Only the first load reads the default dictionary values and opens the welcome page.
            if (reload == 0) {
                vdb::MemTable defaults;
                LoadDefaultDictValues(defaults);
                Synchronize(this, [this, &defaults]() {
                    FDM_DefaultData = defaults;
                    OpenWelcomePage();
                });
            } else {
                // Another operator, an unlock or new settings: the reminders show today's figures.
                Synchronize(this, [this]() {
                    if (auto *w = findChild<TFrm_XT_Welcome *>())
                        w->LoadWelcomeFigures();
                });
            }
            // Runs only when the loads succeeded; after a failure, the caption, status panels and
            // idle timer stay as they were.
            Synchronize(this, [this]() { UpdateStatusBar(); });
        } catch (...) {
            // the load drops every failure
        }
        // Runs on success and on failure alike: busy is cleared, m_loading reset and loadFinished
        // emitted.
        Synchronize(this, [this]() {
            SetBusy(false, QString(), 0);
            m_loading = false;
            emit loadFinished();
        });
    });
}

QString TFrm_Main::MainCaption()
{
    // An empty or blank sSoftName falls back to the title followed by the version; with a version
    // of 6.3 the caption ends in "6.3".
    if (sSoftName.trimmed().isEmpty())
        return sSoftTitle + QString::number(dSoftVer);
    return sSoftName;
}

QString TFrm_Main::FolderPanelText()
{
    return QStringLiteral("安装目录：") + sAppPath;
}

QString TFrm_Main::DatePanelText(const QDate &today)
{
    // The date as yyyy-MM-dd, then the weekday, then the lunar date, separated by single spaces.
    return QStringLiteral("今天是：") + today.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ')
           + WeekdayText(today) + QLatin1Char(' ') + LunarDateText(today);
}

QString TFrm_Main::OperatorPanelText()
{
    // For example, an operator named A with role B shows as "A[B]".
    return sOperName + QLatin1Char('[') + sOperRole + QLatin1Char(']');
}

void TFrm_Main::UpdateStatusBar()
{
    setWindowTitle(MainCaption());
    dxRibbonStatusBar1->setPanelText(1, FolderPanelText());
    dxRibbonStatusBar1->setPanelText(2, DatePanelText(QDate::currentDate()));
    dxRibbonStatusBar1->setPanelText(3, OperatorPanelText());
    // The idle-lock timer is first started here, so the lock is armed only after a load has
    // succeeded.
    LockTM->start();
}

void TFrm_Main::OpenWelcomePage()
{
    // All tabs are cleared first; an existing welcome window is then only brought forward, and no
    // second one is made.
    cxPageControl1->removeAllTabs();
    if (FindOrActivateChild(kWelcome))
        return;
    auto *w = new TFrm_XT_Welcome(this);
    w->LinkHandler = [this](const QString &link) {
        for (const auto &l : kWelcomeLinks)
            if (link == QLatin1String(l.first)) {
                RunCommand(QString::fromLatin1(l.second));
                return;
            }
    };
    // The welcome page always opens maximised.
    ShowChild(w, true);
}

// ====================================================================== children and tabs

QList<QMdiSubWindow *> TFrm_Main::Children() const
{
    return MdiArea->subWindowList(QMdiArea::CreationOrder);
}

QMdiSubWindow *TFrm_Main::ActiveChild() const
{
    // When the main window is not the active window activeSubWindow is null, while
    // currentSubWindow still gives the last active child.
    if (QMdiSubWindow *sw = MdiArea->activeSubWindow())
        return sw;
    return MdiArea->currentSubWindow();
}

QStringList TFrm_Main::ChildCaptions() const
{
    QStringList out;
    for (QMdiSubWindow *sw : Children())
        out << sw->windowTitle();
    return out;
}

QStringList TFrm_Main::TabCaptions() const
{
    return cxPageControl1->captions();
}

// Every child is wrapped in an MdiChildWindow that deletes itself on close. The welcome page gets
// only title and min/max hints, so it has no close button. After showing, the new window is made
// active and its tab added.
QMdiSubWindow *TFrm_Main::ShowChild(QWidget *child, bool maximized)
{
    auto *sw = new MdiChildWindow;
    sw->setWidget(child);
    sw->setAttribute(Qt::WA_DeleteOnClose);
    sw->setWindowIcon(QIcon(QStringLiteral(":/vui/icons/updatelog.svg")));
    if (child->windowTitle() == kWelcome)
        sw->setWindowFlags(Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint);
    MdiArea->addSubWindow(sw);
    // The window starts at the size of the client area; its own minimum size can make it larger.
    sw->resize(MdiArea->viewport()->size());
    if (maximized)
        sw->showMaximized();
    else
        sw->show();
    if (!sw->isMaximized()) {
        // The area looks for room beside the windows already there; with tiled windows filling
        // it, that pushes the new one off to the right. It opens inside the client area.
        const QRect area = MdiArea->viewport()->rect();
        const QRect g = sw->geometry();
        // Clamped into the client area: in an area 800 wide, a window 600 wide at x 500 moves to x
        // 200. A window wider than the area goes to x 0.
        if (!area.contains(g))
            sw->move(std::max(0, std::min(g.left(), area.width() - g.width())),
                     std::max(0, std::min(g.top(), area.height() - g.height())));
    }
    // Activated before AddChildTab, which takes the caption from the active child.
    MdiArea->setActiveSubWindow(sw);
    AddChildTab();
    return sw;
}

void TFrm_Main::AddChildTab()
{
    QMdiSubWindow *sw = ActiveChild();
    if (!sw)
        return;
    // Signals are blocked so that adding the tab does not fire currentChanged and bring the child
    // forward a second time.
    const QSignalBlocker block(cxPageControl1);
    cxPageControl1->addCaptionTab(sw->windowTitle());
}

// A minimised window comes back maximised, not at its former size. Otherwise updates are off while
// it moves and shows, and it is then made active.
void TFrm_Main::bringForward(QMdiSubWindow *sw)
{
    if (sw->isMinimized()) {
        sw->showMaximized();
        MdiArea->setActiveSubWindow(sw);
        return;
    }
    MdiArea->viewport()->setUpdatesEnabled(false);
    // A window left outside the client area (after the others were closed or the main window
    // shrank) comes back into view.
    if (!sw->isMaximized() && !MdiArea->viewport()->rect().intersects(sw->geometry()))
        sw->move(0, 0);
    sw->show();
    MdiArea->setActiveSubWindow(sw);
    MdiArea->viewport()->setUpdatesEnabled(true);
}

bool TFrm_Main::FindOrActivateChild(const QString &caption)
{
    bool found = false;
    // The welcome page's tab is searched under an empty caption, its window under kWelcome. The
    // result is true when either a tab or a window matched.
    const QString search = caption == kWelcome ? QString() : caption;
    const int tab = cxPageControl1->findCaption(search);
    if (tab >= 0) {
        cxPageControl1->setCurrentIndex(tab);
        found = true;
    }
    for (QMdiSubWindow *sw : Children()) {
        if (sw->windowTitle() == caption) {
            bringForward(sw);
            found = true;
            break;
        }
    }
    return found;
}

// Picking a tab brings forward the first child with that caption, unless it is already active and
// not minimised. A tab with no child does nothing.
void TFrm_Main::cxPageControl1Change()
{
    const int i = cxPageControl1->currentIndex();
    if (i < 0)
        return;
    const QString caption = cxPageControl1->tabText(i);
    for (QMdiSubWindow *sw : Children())
        if (sw->windowTitle() == caption) {
            if (sw != MdiArea->activeSubWindow() || sw->isMinimized())
                bringForward(sw);
            return;
        }
}

void TFrm_Main::cxPageControl1CanClose()
{
    // Only the active child is closed, and never the welcome page; the child may still refuse its
    // close.
    QMdiSubWindow *sw = ActiveChild();
    if (sw && sw->windowTitle() != kWelcome)
        sw->close();
}

// ====================================================================== size, idle lock, closing

QVector<int> TFrm_Main::StatusPanelWidths(int outerWidth)
{
    // 10, 20, 30 and 20 per cent of the outer width, truncated: 981 gives 98, 196, 294 and 196.
    return {int(outerWidth * 0.1), int(outerWidth * 0.2), int(outerWidth * 0.3), int(outerWidth * 0.2)};
}

void TFrm_Main::resizeEvent(QResizeEvent *e)
{
    QMainWindow::resizeEvent(e);
    FormResize();
}

void TFrm_Main::FormResize()
{
    EnforceMinSize(this);
    // The frame's width, border included, is what the panel widths are taken from.
    const QVector<int> w = StatusPanelWidths(frameGeometry().width());
    for (int i = 0; i < w.size(); ++i)
        dxRibbonStatusBar1->setPanelWidth(i, w[i]);
    // The client area that child windows fill.
    iMainClientWidth = MdiArea->viewport()->width();
    iMainClientHeight = MdiArea->viewport()->height();
}

bool TFrm_Main::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps iMainClientWidth and iMainClientHeight equal to the viewport's size whenever the
    // viewport resizes; the event still goes on to the base filter.
    if (watched == MdiArea->viewport() && event->type() == QEvent::Resize) {
        iMainClientWidth = MdiArea->viewport()->width();
        iMainClientHeight = MdiArea->viewport()->height();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFrm_Main::LockTMTimer()
{
    // An iIdleMin of 0 or less turns the lock off.
    if (iIdleMin <= 0)
        return;
    const quint32 idle = vsys::idleSeconds(vsys::tickCount(), vsys::lastInputTick());
    // Compared in 64 bits, so iIdleMin times the factor cannot overflow.
    if (qint64(idle) >= qint64(iIdleMin) * IdleSecondsPerMinute)
        B_S_LockClick();
}

void TFrm_Main::closeEvent(QCloseEvent *e)
{
    // The window never closes here; StartShutdown's worker ends the program. The timer is stopped
    // so no lock can start during the question.
    e->ignore();   // the shut-down worker ends the program
    LockTM->stop();
    // The question comes first (unless bSkipExitAsk is set), then the unsaved bills. A refusal at
    // either step keeps the program running with the timer started again.
    if ((bSkipExitAsk || ShowQuestion(QStringLiteral("是否确定退出系统？"), this)) && closeUnsavedBills()) {
        StartShutdown();
    } else {
        bSkipExitAsk = false;   // the program stays: a later close asks again
        LockTM->start();
    }
}

// Each bill window with unsaved changes is brought forward and asked to close, so that its own
// question is seen. The first refusal stops the walk and returns false; windows already closed
// stay closed.
bool TFrm_Main::closeUnsavedBills()
{
    for (QMdiSubWindow *sw : Children()) {
        auto *host = qobject_cast<TFrm_AA_ModalAdd1 *>(sw->widget());
        if (!host || !host->Frame() || !host->Frame()->HasUnsavedChanges())
            continue;
        bringForward(sw);
        if (!sw->close())
            return false;
    }
    return true;
}

void TFrm_Main::StartShutdown()
{
    // The backup and the removal of the temporary folder run on the worker, and their failures are
    // swallowed. The program then ends on the UI thread in every case.
    StartWorker(this, [this]() {
        Synchronize(this, [this]() { SetBusy(true, sWaitBackup, 0); });
        try {
            ExitBackup();   // silent: a failed backup does not hold up the shut-down
            DeleteTmpDir();
        } catch (...) {
        }
        Synchronize(this, [this]() {
            SetBusy(false, QString(), 0);
            TerminateApplication();
        });
    });
}

// ====================================================================== command helpers

bool TFrm_Main::guardRight(const QString &code, const QString &caption, const QString &operation)
{
    // A denied right shows a message naming 员工目录->员工资料-> followed by the command's caption and the
    // operation.
    if (HasRight(code))
        return true;
    ShowInfo(RightDeniedText(QStringLiteral("员工目录->员工资料->") + caption, operation), this);
    return false;
}

bool TFrm_Main::guardAdmin()
{
    // The administrator test is a substring test on the operator's role text.
    if (sOperRole.contains(QStringLiteral("管理员权限")))
        return true;
    ShowInfo(AdminOnlyDeniedText(), this);
    return false;
}

void TFrm_Main::notYetAvailable()
{
    ShowInfo(NotYetAvailableText(), this);
}

void TFrm_Main::openNotBuiltChild(const QString &code, const QString &caption)
{
    // An empty right code skips the right check. An open child with the caption is brought
    // forward; otherwise the not-available message is shown.
    if (!code.isEmpty() && !guardRight(code, caption))
        return;
    if (FindOrActivateChild(caption))
        return;
    notYetAvailable();
}

// ---------------------------------------------------------------- 基础数据

namespace {

// A category tree in manage mode, modal over the main window.
void openCategoryTree(QWidget *owner, const QString &table, const QString &key, const QString &caption)
{
    // Manage mode (PickMode 0) on the given table and key field. Only the caption tells the three
    // category trees apart.
    TFrm_Clt_TreeList dlg(owner);
    dlg.PickMode = 0;
    dlg.TableName = table;
    dlg.KeyField = key;
    dlg.setWindowTitle(caption);
    dlg.exec();
}

} // namespace

void TFrm_Main::B_B_BaseListClick()
{
    if (!guardRight(QStringLiteral("0100102"), QStringLiteral("系统字典")))
        return;
    {
        // The dialog is in its own scope, so it is gone before the defaults are read again.
        TFrm_AA_BaseList dlg(this);
        dlg.exec();
    }
    // The lists may have changed: the defaults of new bills are read again.
    LoadDefaultDictValues(FDM_DefaultData);
}

void TFrm_Main::B_B_UnitListClick()
{
    if (!guardRight(QStringLiteral("0100202"), QStringLiteral("计量单位")))
        return;
    TFrm_AA_UnitList dlg(this);
    dlg.exec();
}

void TFrm_Main::B_B_DepartmentListClick()
{
    if (!guardRight(QStringLiteral("0100302"), QStringLiteral("部门目录")))
        return;
    TFrm_Clt_DepartmentList dlg(this);
    dlg.exec();
}

void TFrm_Main::B_B_StaffListClick()
{
    if (!guardRight(QStringLiteral("0100402"), QStringLiteral("员工目录")))
        return;
    if (FindOrActivateChild(QStringLiteral("员工目录")))
        return;
    ShowChild(new TFrm_AA_StaffList(this));
}

void TFrm_Main::B_B_ChargeTypeClick()
{
    if (!guardRight(QStringLiteral("0100502"), QStringLiteral("产品分类")))
        return;
    openCategoryTree(this, QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), QStringLiteral("产品分类"));
}

void TFrm_Main::B_B_ChargeListClick()
{
    if (!guardRight(QStringLiteral("0100602"), QStringLiteral("产品目录")))
        return;
    if (FindOrActivateChild(QStringLiteral("产品目录")))
        return;
    ShowChild(new TFrm_AA_GoodsList(this));
}

void TFrm_Main::dxBarLargeButton1Click()
{
    if (!guardRight(QStringLiteral("0100703"), QStringLiteral("导入产品"), QStringLiteral("新增")))
        return;
    // Import kinds passed by the handlers: 0 for 导入产品, 1 for 导入客户, 2 for 导入外协.
    openImport(0);
}

void TFrm_Main::openImport(int kind)
{
    // An import may run for minutes: the idle lock waits until the wizard is closed.
    const bool locking = LockTM->isActive();
    LockTM->stop();
    {
        TFrm_AA_InputData1 dlg(this);
        dlg.InputMode = kind;
        dlg.exec();
    }
    if (locking)
        LockTM->start();
}

void TFrm_Main::B_B_CustomerTypeClick()
{
    if (!guardRight(QStringLiteral("0100802"), QStringLiteral("客户分类")))
        return;
    openCategoryTree(this, QStringLiteral("aa_customertype"), QStringLiteral("customertypeid"), QStringLiteral("客户分类"));
}

void TFrm_Main::B_B_CustomerListClick()
{
    if (!guardRight(QStringLiteral("0100902"), QStringLiteral("客户目录")))
        return;
    if (FindOrActivateChild(QStringLiteral("客户目录")))
        return;
    ShowChild(new TFrm_AA_CustomerList(this));
}

void TFrm_Main::B_B_CustomerInputClick()
{
    if (!guardRight(QStringLiteral("0101003"), QStringLiteral("导入客户"), QStringLiteral("新增")))
        return;
    openImport(1);
}

void TFrm_Main::B_B_GoodsTypeClick()
{
    if (!guardRight(QStringLiteral("0101102"), QStringLiteral("外协分类")))
        return;
    openCategoryTree(this, QStringLiteral("aa_providertype"), QStringLiteral("providertypeid"), QStringLiteral("外协分类"));
}

void TFrm_Main::B_B_HouseListClick()
{
    if (!guardRight(QStringLiteral("0101202"), QStringLiteral("外协目录")))
        return;
    if (FindOrActivateChild(QStringLiteral("外协目录")))
        return;
    ShowChild(new TFrm_AA_ProviderList(this));
}

void TFrm_Main::B_B_Input_GoodsClick()
{
    if (!guardRight(QStringLiteral("0101303"), QStringLiteral("导入外协"), QStringLiteral("新增")))
        return;
    openImport(2);
}

void TFrm_Main::B_B_Close1Click()
{
    close();
}

// ---------------------------------------------------------------- 业务

void TFrm_Main::B_Y_NewShdClick()
{
    if (!guardRight(QStringLiteral("0101402"), QStringLiteral("业务开单")))
        return;
    // The flag tells OpenSaleBillCopy that an existing bill window was brought forward rather than
    // a new one opened.
    if (FindOrActivateChild(QStringLiteral("业务开单"))) {
        bSaleBillWasOpen = true;
        return;
    }
    openNewBillWindow(kSaleBillFrame);
}

void TFrm_Main::B_Y_BillCxClick()
{
    if (!guardRight(QStringLiteral("0101502"), QStringLiteral("业务查询")))
        return;
    if (FindOrActivateChild(QStringLiteral("业务查询")))
        return;
    ShowChild(new TFrm_SS_SaleQuery1(this));
}

void TFrm_Main::B_Y_BillMxTjClick()
{
    if (!guardRight(QStringLiteral("0101602"), QStringLiteral("外协开单")))
        return;
    if (FindOrActivateChild(QStringLiteral("外协开单")))
        return;
    openNewBillWindow(kOutsourcingBillFrame);
}

void TFrm_Main::openNewBillWindow(int kind)
{
    // Until a frame of the kind is registered there is no window to show.
    if (!BillFrameRegistered(kind)) {
        notYetAvailable();
        return;
    }
    // The bill kind is stored in the global just before the window is built. One window class
    // serves both 业务开单 and 外协开单, and this value is what differs between them.
    iNewBillKind = kind;
    ShowChild(new TFrm_AA_ModalAdd1(this));
}

void TFrm_Main::B_Y_BillHzTjClick()
{
    if (!guardRight(QStringLiteral("0101702"), QStringLiteral("外协查询")))
        return;
    if (FindOrActivateChild(QStringLiteral("外协查询")))
        return;
    ShowChild(new TFrm_OT_OutQuery1(this));
}

// Reuses 业务开单 with its right check. When that only brought forward an existing bill window, the
// copy is started there through N1Click. A new window, or a denied right, returns without it.
void TFrm_Main::OpenSaleBillCopy()
{
    bSaleBillWasOpen = false;
    B_Y_NewShdClick();
    if (!bSaleBillWasOpen)
        return;   // a new window picks the copy up when its frame starts
    QMdiSubWindow *sw = ActiveChild();
    if (auto *host = sw ? qobject_cast<TFrm_AA_ModalAdd1 *>(sw->widget()) : nullptr)
        host->N1Click();
}

// ---------------------------------------------------------------- 账款

namespace {

// A new income (0) or expense (1) voucher, modal over the main window.
void openVoucher(QWidget *owner, int mode)
{
    // A new voucher: id 0, not editing an existing one and not read-only. Only the mode differs
    // between 收入单 (0) and 开支单 (1).
    TFrm_AC_ChargeEdit2 dlg(owner);
    dlg.Mode = mode;
    dlg.ChargeId = 0;
    dlg.EditFlag = 0;
    dlg.ReadOnlyFlag = 0;
    dlg.exec();
}

} // namespace

void TFrm_Main::dxBarLargeButton2Click()
{
    if (!guardRight(QStringLiteral("0101802"), QStringLiteral("业务收款")))
        return;
    if (FindOrActivateChild(QStringLiteral("业务收款")))
        return;
    // 业务收款 and 外协付款 both open TFrm_AC_ChargeQuery1; only iDueBillKind, set just before, differs: 0
    // here and 1 for 外协付款.
    iDueBillKind = 0;
    ShowChild(new TFrm_AC_ChargeQuery1(this));
}

void TFrm_Main::dxBarLargeButton4Click()
{
    if (!guardRight(QStringLiteral("0101902"), QStringLiteral("外协付款")))
        return;
    if (FindOrActivateChild(QStringLiteral("外协付款")))
        return;
    iDueBillKind = 1;
    ShowChild(new TFrm_AC_ChargeQuery1(this));
}

void TFrm_Main::dxBarLargeButton6Click()
{
    if (!guardRight(QStringLiteral("0102002"), QStringLiteral("收入单")))
        return;
    openVoucher(this, 0);
}

void TFrm_Main::dxBarLargeButton7Click()
{
    if (!guardRight(QStringLiteral("0102102"), QStringLiteral("开支单")))
        return;
    openVoucher(this, 1);
}

void TFrm_Main::dxBarLargeButton3Click()
{
    if (!guardRight(QStringLiteral("0102202"), QStringLiteral("收付款查询")))
        return;
    if (FindOrActivateChild(QStringLiteral("收付款查询")))
        return;
    ShowChild(new TFrm_AC_ChargeQuery2(this));
}

// ---------------------------------------------------------------- 统计

void TFrm_Main::dxBarLargeButton5Click()
{
    if (!guardRight(QStringLiteral("0102302"), QStringLiteral("业务对账明细")))
        return;
    if (FindOrActivateChild(QStringLiteral("业务对账明细")))
        return;
    // 业务对账明细 and 外协对账明细 share TFrm_RE_SO_SODetail1, with iStatementKind 0 and 1 respectively.
    iStatementKind = 0;
    ShowChild(new TFrm_RE_SO_SODetail1(this));
}

void TFrm_Main::dxBarLargeButton10Click()
{
    if (!guardRight(QStringLiteral("0102402"), QStringLiteral("业务汇总统计")))
        return;
    if (FindOrActivateChild(QStringLiteral("业务汇总统计")))
        return;
    // The two 汇总统计 commands share one window class, with iPartnerTotalKind 0 for 业务 and 1 for 外协.
    iPartnerTotalKind = 0;
    ShowChild(new TFrm_RE_SO_SOTotal1(this));
}

void TFrm_Main::dxBarLargeButton12Click()
{
    if (!guardRight(QStringLiteral("0102502"), QStringLiteral("员工业务统计")))
        return;
    if (FindOrActivateChild(QStringLiteral("员工业务统计")))
        return;
    // The two 员工 statistics share one window class, with iStaffStatKind 0 for 业务 and 1 for 外协.
    iStaffStatKind = 0;
    ShowChild(new TFrm_RE_SO_SODetail2(this));
}

void TFrm_Main::dxBarLargeButton8Click()
{
    if (!guardRight(QStringLiteral("0102602"), QStringLiteral("外协对账明细")))
        return;
    if (FindOrActivateChild(QStringLiteral("外协对账明细")))
        return;
    iStatementKind = 1;
    ShowChild(new TFrm_RE_SO_SODetail1(this));
}

void TFrm_Main::dxBarLargeButton11Click()
{
    if (!guardRight(QStringLiteral("0102702"), QStringLiteral("外协汇总统计")))
        return;
    if (FindOrActivateChild(QStringLiteral("外协汇总统计")))
        return;
    iPartnerTotalKind = 1;
    ShowChild(new TFrm_RE_SO_SOTotal1(this));
}

void TFrm_Main::dxBarLargeButton13Click()
{
    if (!guardRight(QStringLiteral("0102802"), QStringLiteral("员工外协统计")))
        return;
    if (FindOrActivateChild(QStringLiteral("员工外协统计")))
        return;
    iStaffStatKind = 1;
    ShowChild(new TFrm_RE_SO_SODetail2(this));
}

void TFrm_Main::dxBarLargeButton9Click()
{
    if (!guardRight(QStringLiteral("0102902"), QStringLiteral("财务收支明细")))
        return;
    if (FindOrActivateChild(QStringLiteral("财务收支明细")))
        return;
    ShowChild(new TFrm_RE_AC_ChargeDetail1(this));
}

void TFrm_Main::dxBarLargeButton14Click()
{
    if (!guardRight(QStringLiteral("0103002"), QStringLiteral("月度汇总统计")))
        return;
    if (FindOrActivateChild(QStringLiteral("月度汇总统计")))
        return;
    ShowChild(new TFrm_RE_AL_MonthTotal1(this));
}

// ---------------------------------------------------------------- 工具

void TFrm_Main::B_T_WdszClick()
{
    TFrm_Clt_MyCfg dlg(this);
    dlg.exec();
}

void TFrm_Main::B_T_DypzClick()
{
    if (!guardRight(QStringLiteral("0103102"), QStringLiteral("打印配置")))
        return;
    TFrm_PR_PrintCfgList dlg(this);
    dlg.exec();
}

void TFrm_Main::B_T_BfsjClick()
{
    // Checked directly with HasRight, so the message path uses its own wording (备份数据 here, 数据恢复
    // and 数据压缩 below) with the operation 新增.
    if (!HasRight(QStringLiteral("0103203"))) {
        ShowInfo(RightDeniedText(QStringLiteral("员工目录->员工资料->备份数据"), QStringLiteral("新增")), this);
        return;
    }
    RunManualBackup(this);
}

void TFrm_Main::B_T_HfsjClick()
{
    if (!HasRight(QStringLiteral("0103303"))) {
        ShowInfo(RightDeniedText(QStringLiteral("员工目录->员工资料->数据恢复"), QStringLiteral("新增")), this);
        return;
    }
    RunRestore(this);
}

void TFrm_Main::B_T_YssjClick()
{
    if (!HasRight(QStringLiteral("0103403"))) {
        ShowInfo(RightDeniedText(QStringLiteral("员工目录->员工资料->数据压缩"), QStringLiteral("新增")), this);
        return;
    }
    StartCompaction(this);
}

void TFrm_Main::B_T_SxzjzClick()
{
    // 0 for 刷新主键值 and 1 for 刷新首拼码; both run through StartKeyRefresh, which is told apart only by
    // this global.
    iRefreshKind = 0;
    StartKeyRefresh(this);
}

void TFrm_Main::B_T_SxspmClick()
{
    iRefreshKind = 1;
    StartKeyRefresh(this);
}

void TFrm_Main::B_T_SxdnsjClick()
{
    StartClockSync(this);
}

void TFrm_Main::B_T_AzmlClick()
{
    OpenWithDesktop(sAppPath, this);
}

void TFrm_Main::B_T_CwrzClick()
{
    // The folder appears with the first logged fault; until then the command opens it empty
    // rather than doing nothing.
    const QString folder = AppFile(QStringLiteral("ErrorLog"));
    // The folder is created first, so it opens even before any error has been logged.
    QDir().mkpath(folder);
    OpenWithDesktop(folder, this);
}

void TFrm_Main::B_T_JsqClick()
{
    if (vsys::openCalculator())
        return;
    // No calculator program on this desktop: our own small one.
    auto *calc = findChild<vui::CalculatorDialog *>();
    if (!calc) {
        calc = new vui::CalculatorDialog(this);
        calc->setAttribute(Qt::WA_DeleteOnClose);
    }
    calc->show();
    calc->raise();
    calc->activateWindow();
}

// ---------------------------------------------------------------- 窗口

void TFrm_Main::B_C_CdClick()
{
    // Each window takes back its usual minimum size before the area cascades them.
    for (QMdiSubWindow *sw : Children())
        SetTiledSize(sw, false);
    MdiArea->cascadeSubWindows();
}

void TFrm_Main::B_C_PpClick()
{
    // Every window that is not minimised gets an equal cell of the client area, also when the
    // cells are smaller than a window's usual minimum: all of them stay on screen.
    QList<QMdiSubWindow *> shown;
    for (QMdiSubWindow *sw : Children())
        if (!sw->isMinimized() && sw->isVisible())
            shown << sw;
    if (shown.isEmpty())
        return;
    const int n = int(shown.size());
    // For n windows, cols is ⌈√n⌉ and rows is n / cols rounded up. For n = 5 that gives 3 columns
    // and 2 rows; the last row holds 2 windows, each half the width.
    const int cols = int(std::ceil(std::sqrt(double(n))));
    const int rows = (n + cols - 1) / cols;
    const QRect area = MdiArea->viewport()->rect();
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow *sw = shown[i];
        const int r = i / cols, c = i % cols;
        // The last row shares its width among fewer windows.
        const int inRow = r == rows - 1 ? n - r * cols : cols;
        // Edges come from integer products, so neighbouring cells share an edge with no gaps. In
        // an area 900 wide with 3 in a row, the edges are 0, 300, 600 and 900.
        const int x0 = area.width() * c / inRow, x1 = area.width() * (c + 1) / inRow;
        const int y0 = area.height() * r / rows, y1 = area.height() * (r + 1) / rows;
        // The tiled flag lets the cell be smaller than the window's usual minimum, and a maximised
        // window is restored first so the geometry takes effect.
        SetTiledSize(sw, true);
        if (sw->isMaximized())
            sw->showNormal();
        sw->setGeometry(x0, y0, x1 - x0, y1 - y0);
    }
}

void TFrm_Main::B_C_PltbClick()
{
    // Minimised children in a row along the bottom of the client area.
    int x = 0;
    const int bottom = MdiArea->viewport()->height();
    for (QMdiSubWindow *sw : Children()) {
        if (!sw->isMinimized())
            continue;
        const QSize s = sw->size();
        // A row wraps back to x 0 when the next icon would pass the right edge. The x > 0 test
        // keeps an icon wider than the area at x 0 instead of looping.
        if (x > 0 && x + s.width() > MdiArea->viewport()->width())
            x = 0;
        sw->move(x, bottom - s.height());
        x += s.width();
    }
}

void TFrm_Main::B_C_QbgbClick()
{
    if (!ShowQuestion(QStringLiteral("是否确定全部关闭当前子窗口？"), this))
        return;
    const QList<QMdiSubWindow *> list = Children();
    // Windows are closed from the newest back, passing over the welcome page. Any window may
    // refuse its close and stay open.
    for (int i = list.size() - 1; i >= 0; --i)
        if (list[i]->windowTitle() != kWelcome)
            list[i]->close();
    // The welcome window fills the client area again, as it did when it opened.
    for (QMdiSubWindow *sw : Children())
        if (sw->windowTitle() == kWelcome && !sw->isMinimized() && !sw->isMaximized()) {
            sw->showMaximized();
            MdiArea->setActiveSubWindow(sw);
        }
}

void TFrm_Main::B_C_QbzxhClick()
{
    const QList<QMdiSubWindow *> list = Children();
    for (int i = list.size() - 1; i >= 0; --i)
        if (!list[i]->isMinimized() && list[i]->windowTitle() != kWelcome)
            list[i]->showMinimized();
    // After the others are minimised, the welcome page's tab is selected, which brings it forward.
    for (int i = 0; i < cxPageControl1->count(); ++i)
        if (cxPageControl1->tabText(i) == kWelcome)
            cxPageControl1->setCurrentIndex(i);
}

// ---------------------------------------------------------------- 帮助

void TFrm_Main::B_M_UpdateClick()
{
    StartUpdateCheck(this);
}

void TFrm_Main::B_M_UpdatelogClick()
{
    if (FindOrActivateChild(QStringLiteral("升级日志")))
        return;
    auto *w = new TFrm_Clt_UpdateLog(this);
    // A log that could not be read leaves a window that is never shown: it is deleted, and its
    // message is shown instead.
    if (w->LoadFailed()) {
        const QString err = w->LoadError();
        delete w;
        ShowInfo(err, this);
        return;
    }
    ShowChild(w);
}

void TFrm_Main::B_M_ZswjClick()
{
    OpenWithDesktop(AppFile(QStringLiteral("自述文件.txt")), this);
}

void TFrm_Main::B_M_AboutClick()
{
    TFrm_About dlg(this);
    dlg.exec();
}

// ---------------------------------------------------------------- 系统

void TFrm_Main::B_S_ConCfgClick()
{
    if (!guardAdmin())
        return;
    RunUserInfoDialog(1, false);
}

void TFrm_Main::B_S_SysSetClick()
{
    if (!guardAdmin())
        return;
    bool saved = false;
    {
        TFrm_Clt_SysCfg dlg(this);
        dlg.exec();
        // The saved flag is read before the dialog is destroyed, and only a save triggers a reload
        // of the settings.
        saved = dlg.bSaved;
    }
    if (saved) {
        bReload = 1;
        StartMainLoad();
    }
}

void TFrm_Main::B_S_SysLogClick()
{
    if (!guardAdmin())
        return;
    if (FindOrActivateChild(QStringLiteral("系统日志")))
        return;
    ShowChild(new TFrm_Clt_SysLog(this));
}

void TFrm_Main::B_S_EditMyPWDClick()
{
    TFrm_Clt_UserChangePWD dlg(this);
    dlg.exec();
}

void TFrm_Main::runLogin(int mode)
{
    // The timer is stopped while the login dialog is open, so the idle check cannot open a second
    // login over it.
    LockTM->stop();
    {
        TFrm_Clt_LoginUser dlg(this);
        dlg.iMode = mode;
        dlg.exec();
    }
    // A successful login reloads the settings, and UpdateStatusBar then restarts the timer. A
    // failed one restarts the timer here.
    if (bLoginOK) {
        bReload = 1;
        StartMainLoad();
    } else {
        // The previous operator stays; so does the idle lock.
        LockTM->start();
    }
}

void TFrm_Main::B_S_ChangeOPClick()
{
    // Two or more open children refuse the change of operator, so only a single window, normally
    // the welcome page, may be open.
    if (Children().size() >= 2) {
        ShowInfo(QStringLiteral("请先关闭除【导航窗口】外的所有子窗口！"), this);
        return;
    }
    runLogin(2);
}

void TFrm_Main::B_S_LockClick()
{
    // Used by the command, by F12 and by the idle timer alike; mode 3 is the lock and mode 2 the
    // change of operator.
    runLogin(3);
}

void TFrm_Main::B_S_Close2Click()
{
    close();
}

void TFrm_Main::dxRibbonStatusBar1Panels1Click()
{
    OpenWithDesktop(sAppPath, this);
}
