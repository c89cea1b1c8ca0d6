// The main window on a real data file: the first load, caption and status bar, tabs and
// children, the command guards and their texts, change of operator, the idle lock and the
// exit question; the about box and the update log viewer.
#include "TestHelpers.h"
#include "TestSupport.h"
#include "UiDriver.h"

#include "billframe/AA_ModalAdd1.h"
#include "billframe/BillFrameBase.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/ListWindow.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "mainwin/About.h"
#include "mainwin/Clt_UpdateLog.h"
#include "mainwin/Main.h"
#include "mainwin/XT_Welcome.h"
#include "platform/grid/DataGrid.h"
#include "platform/sys/IdleTime.h"
#include "platform/ui/PanelStatusBar.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/TabStrip.h"

#include <QAbstractButton>
#include <QFile>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyleOptionTitleBar>
#include <QScrollBar>
#include <QTextBrowser>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QTextEdit>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>


namespace {

// The commands that open an MDI child window, and whether the window has a 退出 button.
const std::pair<const char *, bool> kChildCommands[] = {
    {"B_B_StaffList", true},      {"B_B_ChargeList", true},     {"B_B_CustomerList", true},
    {"B_B_HouseList", true},      {"B_Y_NewShd", true},         {"B_Y_BillCx", true},
    {"B_Y_BillMxTj", true},       {"B_Y_BillHzTj", true},       {"dxBarLargeButton2", true},
    {"dxBarLargeButton4", true},  {"dxBarLargeButton3", true},  {"dxBarLargeButton5", true},
    {"dxBarLargeButton10", true}, {"dxBarLargeButton12", true}, {"dxBarLargeButton8", true},
    {"dxBarLargeButton11", true}, {"dxBarLargeButton13", true}, {"dxBarLargeButton9", true},
    {"dxBarLargeButton14", true}, {"B_M_Updatelog", false},     {"B_S_SysLog", true},
};

QString commandCaption(const QString &name)
{
    for (const TFrm_Main::Command &c : TFrm_Main::CommandTable())
        if (c.name == name)
            return c.caption;
    return QString();
}

QMdiSubWindow *childCalled(TFrm_Main *main, const QString &caption)
{
    for (QMdiSubWindow *sw : main->Children())
        if (sw->windowTitle() == caption)
            return sw;
    return nullptr;
}

QAbstractButton *exitButtonOf(QWidget *content)
{
    for (QAbstractButton *b : content->findChildren<QAbstractButton *>())
        if (b->isVisibleTo(content) && b->text().startsWith(QStringLiteral("退出")))
            return b;
    return nullptr;
}

// Clicks the close button in the title bar of an MDI window (also drawn when it is maximised:
// the main window has no menu bar to take the buttons).
void clickTitleBarClose(QMdiSubWindow *sw)
{
    // the title bar as the window lays it out: a 4-pixel border unless the style has none
    QStyleOptionTitleBar opt;
    opt.initFrom(sw);
    opt.subControls = QStyle::SC_All;
    opt.titleBarFlags = sw->windowFlags();
    opt.titleBarState = sw->windowState() | Qt::WindowState(QStyle::State_Active);
    opt.text = sw->windowTitle();
    opt.icon = sw->windowIcon();
    opt.state |= QStyle::State_Active;
    const int border = sw->style()->styleHint(QStyle::SH_TitleBar_NoBorder, &opt, sw) ? 0 : 4;
    opt.rect = QRect(border, border, sw->width() - 2 * border, sw->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sw));
    const QPoint at = sw->style()->subControlRect(QStyle::CC_TitleBar, &opt, QStyle::SC_TitleBarCloseButton, sw).center();
    // the window presses the button the mouse moved onto
    QTest::mouseMove(sw, QPoint(sw->width() / 2, at.y()));
    QTest::mouseMove(sw, at);
    QTest::mouseClick(sw, Qt::LeftButton, Qt::NoModifier, at);
}

// Brought into view by the scroll areas that hold it (up to within), w lies whole inside each
// of them and inside within.
bool scrolledIntoView(QWidget *w, QWidget *within)
{
    QList<QScrollArea *> areas;
    for (QWidget *p = w->parentWidget(); p && p != within; p = p->parentWidget())
        if (auto *a = qobject_cast<QScrollArea *>(p)) {
            a->ensureWidgetVisible(w, 0, 0);
            areas << a;
        }
    for (QScrollArea *a : areas)
        if (!a->viewport()->rect().contains(QRect(w->mapTo(a->viewport(), QPoint(0, 0)), w->size())))
            return false;
    return within->rect().contains(QRect(w->mapTo(within, QPoint(0, 0)), w->size()));
}

} // namespace

class TestMainWin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstLoadOpensTheWelcomeWindow();
    void ribbonHoldsEveryCommand();
    void caption_data();
    void caption();
    void badSettingsStillFinishTheLoad();
    void statusPanelWidths();
    void minimumSize();
    void datePanel_data();
    void datePanel();
    void childOpenedTwiceOnlyActivates();
    void tabCloseButton();
    void childWindowsComeBackWhole_data();
    void childWindowsComeBackWhole();
    void closeAllAndMinimizeAll();
    void tileFitsEveryWindow();
    void tiledBillWindowsKeepTheirBoxes();
    void tiledListWindowsKeepTheirButtonsReadable();
    void windowOpenedAfterTileOpensInside();
    void listCommandsInViewAtMinimumWidth_data();
    void listCommandsInViewAtMinimumWidth();
    void childWindowsFitTheAreaAtMinimumSize_data();
    void childWindowsFitTheAreaAtMinimumSize();
    void ribbonCaptionsWholeAtMinimumSize();
    void finishedLoadLeavesTheFocusAlone_data();
    void finishedLoadLeavesTheFocusAlone();
    void remindersKeepTheirLinesWhenSmall();
    void remindersFollowEachLoad();
    void commandGuards_data();
    void commandGuards();
    void operatorWithTheRightGetsThrough();
    void changeOfOperatorNeedsOneChild();
    void changeOfOperatorReloads();
    void idleLockAfterTheOperatorsMinutes_data();
    void idleLockAfterTheOperatorsMinutes();
    void idleLockWithTheTimer();
    void exitQuestion();
    void unsavedBillAsksBeforeItGoes();
    void newBillWindowsOpenAndCloseQuickly();
    void aboutBox();
    void updateLogColours();
    void updateLogColoursInOnePass();
    void updateLogMissing();

private:
    void makeMain();
    void openAtMinimumSize(const QString &command, QMdiSubWindow **sw);
    void setSetting(const QString &key, const QString &value)
    {
        execSql(QStringLiteral("update xt_accountset set cfgvalues=? where cfgkey=? and typeflag=0"), {value, key});
    }
    void reload()
    {
        QSignalSpy done(m_main, &TFrm_Main::loadFinished);
        m_main->bReload = 1;
        m_main->StartMainLoad();
        QVERIFY(done.wait(20000));
    }
    void asAdmin()
    {
        sOperName = QStringLiteral("admin");
        sOperRole = QStringLiteral("管理员权限");
        sOperRights.clear();
        iIdleMin = 0;
    }
    std::unique_ptr<TestProgramDir> m_dir;
    std::unique_ptr<UiDriver> m_ui;   // answers any box a command shows
    TFrm_Main *m_main = nullptr;
    int m_terminated = 0;
};

void TestMainWin::initTestCase()
{
    m_dir = std::make_unique<TestProgramDir>();
    QVERIFY2(m_dir->ok(), qPrintable(m_dir->error()));
    addStaff(2, QStringLiteral("clerk"), QStringLiteral("pw1"), false, 5, 0, 1,
             {QStringLiteral("0101402"), QStringLiteral("0100102")});
    vsys::installIdleTracker();
    TFrm_Main::TerminateHook = [this]() { ++m_terminated; };
}

void TestMainWin::init()
{
    asAdmin();
    bLoginFirstShow = false;
    m_terminated = 0;
    TFrm_Main::IdleSecondsPerMinute = 60;
    vsys::setTickSourceForTest({});
    m_ui = std::make_unique<UiDriver>();
    QFile::remove(TFrm_Clt_UpdateLog::LogFilePath());
    QVERIFY(QFile::copy(sourceDir() + QStringLiteral("/mainwin/dist/TP_updatelog6.3.txt"), TFrm_Clt_UpdateLog::LogFilePath()));
    makeMain();
}

void TestMainWin::makeMain()
{
    m_main = new TFrm_Main;
    QSignalSpy done(m_main, &TFrm_Main::loadFinished);
    m_main->resize(1366, 768);
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    QTRY_VERIFY_WITH_TIMEOUT(done.count() > 0, 20000);   // the load may end while the window is exposed
}

void TestMainWin::cleanup()
{
    delete m_main;
    m_main = nullptr;
    m_ui.reset();
    setSetting(QStringLiteral("softname"), QString());
    setSetting(QStringLiteral("editbillcode"), QStringLiteral("0"));
    setSetting(QStringLiteral("pagesize"), QStringLiteral("30"));
}

void TestMainWin::firstLoadOpensTheWelcomeWindow()
{
    QCOMPARE(m_main->ChildCaptions(), QStringList{QStringLiteral("导航窗口")});
    QCOMPARE(m_main->TabCaptions(), QStringList{QStringLiteral("导航窗口")});
    QMdiSubWindow *w = m_main->Children().first();
    QVERIFY(w->isMaximized());
    QVERIFY(qobject_cast<TFrm_XT_Welcome *>(w->widget()));
    QCOMPARE(m_main->windowTitle(), QStringLiteral("栖墨广告公司记账软件6.3"));
    QCOMPARE(m_main->dxRibbonStatusBar1->panelText(0), QStringLiteral("就绪"));
    QCOMPARE(m_main->dxRibbonStatusBar1->panelText(1), QStringLiteral("安装目录：") + sAppPath);
    QCOMPARE(m_main->dxRibbonStatusBar1->panelText(2), TFrm_Main::DatePanelText(QDate::currentDate()));
    QCOMPARE(m_main->dxRibbonStatusBar1->panelText(3), QStringLiteral("admin[管理员权限]"));
    QVERIFY(m_main->LockTM->isActive());
    QCOMPARE(m_main->LockTM->interval(), 10000);
    QVERIFY(m_main->isEnabled());
    QVERIFY(sCompanyName.contains(QStringLiteral("栖墨")));
    // A reload keeps the children and opens no second welcome window.
    reload();
    QCOMPARE(m_main->ChildCaptions(), QStringList{QStringLiteral("导航窗口")});
}

void TestMainWin::ribbonHoldsEveryCommand()
{
    vui::Ribbon *r = m_main->dxRibbon1;
    QStringList tabs;
    for (int i = 0; i < r->pageCount(); ++i)
        tabs << r->pageCaption(i);
    QCOMPARE(tabs, (QStringList{"基础数据", "业务", "账款", "统计", "工具", "窗口", "帮助"}));
    QCOMPARE(r->applicationButton()->text(), QStringLiteral("系统"));
    for (const TFrm_Main::Command &c : TFrm_Main::CommandTable()) {
        QAbstractButton *b = r->command(c.name);
        QVERIFY2(b, qPrintable(c.name));
        QCOMPARE(b->text(), c.caption);
        QVERIFY(b->isEnabled());
        QVERIFY2(!b->icon().isNull(), qPrintable(c.name));
        bool inMenu = false;
        for (vui::AppMenuItem *item : r->applicationMenu()->items())
            inMenu = inMenu || static_cast<QAbstractButton *>(item) == b;
        QCOMPARE(inMenu, c.tab == QStringLiteral("系统"));
    }
    QCOMPARE(r->commands().size(), TFrm_Main::CommandTable().size());
    // The 基础数据 groups, left to right.
    QStringList firstTab;
    for (vui::RibbonGroup *g : r->page(0)->groups())
        for (vui::RibbonButton *b : g->buttons())
            firstTab << b->text();
    QCOMPARE(firstTab, (QStringList{"系统字典", "计量单位", "部门目录", "员工目录", "产品分类", "产品目录", "导入产品",
                                    "客户分类", "客户目录", "导入客户", "外协分类", "外协目录", "导入外协", "退出系统"}));
}

void TestMainWin::caption_data()
{
    QTest::addColumn<QString>("softname");
    QTest::addColumn<QString>("caption");
    QTest::newRow("empty") << "" << "栖墨广告公司记账软件6.3";
    QTest::newRow("blanks only") << "   " << "栖墨广告公司记账软件6.3";
    QTest::newRow("own name, blanks kept") << " 张记图文 " << " 张记图文 ";
}

void TestMainWin::caption()
{
    QFETCH(QString, softname);
    QFETCH(QString, caption);
    setSetting(QStringLiteral("softname"), softname);
    reload();
    QCOMPARE(m_main->windowTitle(), caption);
}

void TestMainWin::badSettingsStillFinishTheLoad()
{
    delete m_main;
    m_main = nullptr;
    clearErrorLog();
    setSetting(QStringLiteral("editbillcode"), QString());
    setSetting(QStringLiteral("pagesize"), QStringLiteral("abc"));
    setSetting(QStringLiteral("softname"), QStringLiteral("测试图文店"));
    sCompanyName.clear();
    makeMain();
    QCOMPARE(m_main->windowTitle(), QStringLiteral("测试图文店"));
    QCOMPARE(iPageSize, 30);
    QCOMPARE(m_main->ChildCaptions(), QStringList{QStringLiteral("导航窗口")});
    QVERIFY(m_main->LockTM->isActive());
    QCOMPARE(m_main->dxRibbonStatusBar1->panelText(3), QStringLiteral("admin[管理员权限]"));
    QVERIFY(sCompanyName.contains(QStringLiteral("栖墨")));
    const QString log = errorLogText();
    QVERIFY(log.contains(QStringLiteral("editbillcode")));
    QVERIFY(log.contains(QStringLiteral("pagesize")));
}

void TestMainWin::statusPanelWidths()
{
    QCOMPARE(TFrm_Main::StatusPanelWidths(1366), (QVector<int>{136, 273, 409, 273}));
    QCOMPARE(TFrm_Main::StatusPanelWidths(835), (QVector<int>{83, 167, 250, 167}));
    m_main->resize(1366, 768);
    QCoreApplication::processEvents();
    const int outer = m_main->frameGeometry().width();
    const QVector<int> expected = TFrm_Main::StatusPanelWidths(outer);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(m_main->dxRibbonStatusBar1->panel(i)->width(), expected[i]);
    // New children take the recorded client size.
    QCOMPARE(iMainClientWidth, m_main->MdiArea->viewport()->width());
    QCOMPARE(iMainClientHeight, m_main->MdiArea->viewport()->height());
}

void TestMainWin::minimumSize()
{
    m_main->showNormal();
    m_main->resize(600, 400);
    QCoreApplication::processEvents();
    QCOMPARE(m_main->size(), QSize(835, 500));
}

void TestMainWin::datePanel_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("leap month") << QDate(2001, 5, 23) << "今天是：2001-05-23 星期三 辛巳(蛇)年闰四月初一";
    QTest::newRow("after a leap month") << QDate(2001, 6, 21) << "今天是：2001-06-21 星期四 辛巳(蛇)年五月初一";
    QTest::newRow("first table day") << QDate(2000, 2, 5) << "今天是：2000-02-05 星期六 庚辰(龙)年正月初一";
    QTest::newRow("last day of 2020's lunar year") << QDate(2021, 2, 11) << "今天是：2021-02-11 星期四 庚子(鼠)年腊月三十";
    // The old table ended on 2021-02-11; every later date has its lunar date too.
    QTest::newRow("after the old table") << QDate(2021, 2, 12) << "今天是：2021-02-12 星期五 辛丑(牛)年正月初一";
    QTest::newRow("leap eleventh month") << QDate(2033, 12, 22) << "今天是：2033-12-22 星期四 癸丑(牛)年闰冬月初一";
    QTest::newRow("1901 new year") << QDate(1901, 2, 19) << "今天是：1901-02-19 星期二 辛丑(牛)年正月初一";
    QTest::newRow("first day of 1901") << QDate(1901, 1, 1) << "今天是：1901-01-01 星期二 庚子(鼠)年冬月十一";
    QTest::newRow("a Sunday") << QDate(2021, 7, 25) << "今天是：2021-07-25 星期天 辛丑(牛)年六月十六";
}

void TestMainWin::datePanel()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(TFrm_Main::DatePanelText(date), text);
}

void TestMainWin::childOpenedTwiceOnlyActivates()
{
    m_main->RunCommand(QStringLiteral("B_M_Updatelog"));
    QCOMPARE(m_main->ChildCaptions(), (QStringList{"导航窗口", "升级日志"}));
    QCOMPARE(m_main->TabCaptions(), (QStringList{"导航窗口", "升级日志"}));
    QMdiSubWindow *log = m_main->Children().at(1);
    QCOMPARE(log->size(), m_main->MdiArea->viewport()->size());
    // Back to the welcome window through its tab, then the command again.
    m_main->cxPageControl1->setCurrentIndex(0);
    QCOMPARE(m_main->ActiveChild()->windowTitle(), QStringLiteral("导航窗口"));
    m_main->RunCommand(QStringLiteral("B_M_Updatelog"));
    QCOMPARE(m_main->ChildCaptions().size(), 2);
    QCOMPARE(m_main->TabCaptions().size(), 2);
    QCOMPARE(m_main->ActiveChild(), log);
    QCOMPARE(m_main->cxPageControl1->currentIndex(), 1);
    // Minimised, it comes back maximised.
    log->showMinimized();
    m_main->cxPageControl1->setCurrentIndex(0);
    m_main->RunCommand(QStringLiteral("B_M_Updatelog"));
    QVERIFY(log->isMaximized());
    QCOMPARE(m_main->cxPageControl1->currentIndex(), 1);
}

void TestMainWin::tabCloseButton()
{
    m_main->RunCommand(QStringLiteral("B_M_Updatelog"));
    // The welcome window's tab cannot be closed.
    m_main->cxPageControl1->setCurrentIndex(0);
    m_main->cxPageControl1CanClose();
    QCoreApplication::processEvents();
    QCOMPARE(m_main->ChildCaptions().size(), 2);
    // Any other tab's close button closes its window, whose tab then goes.
    m_main->cxPageControl1->setCurrentIndex(1);
    QTest::mouseClick(m_main->cxPageControl1->closeButton(1), Qt::LeftButton);
    QTRY_COMPARE(m_main->ChildCaptions(), QStringList{QStringLiteral("导航窗口")});
    QCOMPARE(m_main->TabCaptions(), QStringList{QStringLiteral("导航窗口")});
}

// Every child window the ribbon opens comes back whole after its 退出, Esc or the close button
// of its frame: one window with its controls and one tab, no empty frame left behind.
void TestMainWin::childWindowsComeBackWhole_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("way");
    for (const auto &c : kChildCommands)
        for (const char *way : {"退出", "Esc", "关闭按钮"}) {
            if (!c.second && QByteArray(way) == "退出")
                continue;
            QTest::newRow(qPrintable(commandCaption(QString::fromLatin1(c.first)) + QLatin1Char(' ') + QString::fromUtf8(way)))
                << QString::fromLatin1(c.first) << QString::fromUtf8(way);
        }
}

void TestMainWin::childWindowsComeBackWhole()
{
    QFETCH(QString, command);
    QFETCH(QString, way);
    clearErrorLog();
    const QString caption = commandCaption(command);
    const QStringList welcome{QStringLiteral("导航窗口")};
    m_main->activateWindow();
    QApplication::setActiveWindow(m_main);
    QMdiSubWindow *sw = nullptr;
    // The command, then wait until the window has loaded.
    const auto open = [&]() {
        sw = nullptr;
        m_main->RunCommand(command);
        QTRY_VERIFY_WITH_TIMEOUT((sw = childCalled(m_main, caption)) != nullptr, 20000);
        QVERIFY(WaitForAllWorkers(30000));
        QCoreApplication::processEvents();   // a load that follows the first one starts
        QTRY_VERIFY_WITH_TIMEOUT(WaitForAllWorkers(0) && sw->widget() && sw->widget()->isEnabled()
                                     && !BusyDeferredHolds(sw->widget()),
                                 20000);
    };
    open();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(sw && sw->widget());
    QPointer<QMdiSubWindow> first(sw);
    if (way == QStringLiteral("退出")) {
        QAbstractButton *exit = exitButtonOf(sw->widget());
        QVERIFY(exit);
        QTest::mouseClick(exit, Qt::LeftButton);
    } else if (way == QStringLiteral("Esc")) {
        // the key goes where the operator's focus is: inside the window (the wait window may
        // have taken the activation meanwhile)
        QWidget *content = sw->widget();
        QApplication::setActiveWindow(m_main);
        QTRY_COMPARE(QApplication::activeWindow(), m_main);
        (content->focusWidget() ? content->focusWidget() : content)->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == content || content->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    } else {
        clickTitleBarClose(sw);
    }
    QTRY_VERIFY(first.isNull());   // the frame went with its window
    QCOMPARE(m_main->ChildCaptions(), welcome);
    QCOMPARE(m_main->TabCaptions(), welcome);

    open();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(sw);
    QCOMPARE(m_main->ChildCaptions(), welcome + QStringList{caption});
    QCOMPARE(m_main->TabCaptions(), welcome + QStringList{caption});
    QCOMPARE(m_main->cxPageControl1->tabText(m_main->cxPageControl1->currentIndex()), caption);
    QVERIFY(sw->isVisible());
    QVERIFY(sw->widget() && sw->widget()->isVisible());
    QVERIFY(sw->widget()->geometry().width() > 0 && sw->widget()->geometry().height() > 0);
    int controls = 0;
    for (QWidget *w : sw->widget()->findChildren<QWidget *>())
        controls += w->isVisible() && !w->size().isEmpty();
    QVERIFY(controls > 0);
    QCOMPARE(m_ui->texts, QStringList());
    VERIFY_ERROR_LOG_EMPTY();
}

void TestMainWin::closeAllAndMinimizeAll()
{
    m_main->RunCommand(QStringLiteral("B_M_Updatelog"));
    UiDriver &ui = *m_ui;
    QVERIFY(ui.texts.isEmpty());
    ui.answer = [](const QString &) { return QMessageBox::No; };
    m_main->B_C_QbgbClick();
    QCOMPARE(ui.texts, QStringList{QStringLiteral("是否确定全部关闭当前子窗口？")});
    QCOMPARE(m_main->ChildCaptions().size(), 2);

    m_main->B_C_QbzxhClick();
    QVERIFY(m_main->Children().at(1)->isMinimized());
    QVERIFY(!m_main->Children().at(0)->isMinimized());
    QCOMPARE(m_main->cxPageControl1->tabText(m_main->cxPageControl1->currentIndex()), QStringLiteral("导航窗口"));

    ui.answer = [](const QString &) { return QMessageBox::Yes; };
    m_main->B_C_QbgbClick();
    QTRY_COMPARE(m_main->ChildCaptions(), QStringList{QStringLiteral("导航窗口")});
    QCOMPARE(m_main->TabCaptions(), QStringList{QStringLiteral("导航窗口")});
}

void TestMainWin::tileFitsEveryWindow()
{
    for (const char *c : {"B_M_Updatelog", "B_S_SysLog", "B_B_CustomerList", "B_B_HouseList", "B_B_StaffList",
                          "B_Y_BillCx"})
        m_main->RunCommand(QString::fromLatin1(c));
    QTRY_COMPARE(m_main->ChildCaptions().size(), 7);
    const int usualWidth = m_main->Children().at(3)->widget()->minimumWidth();
    QVERIFY(usualWidth > 1);
    m_main->B_C_PpClick();
    QCoreApplication::processEvents();
    const QRect area = m_main->MdiArea->viewport()->rect();
    for (QMdiSubWindow *sw : m_main->Children()) {
        QVERIFY2(area.contains(sw->geometry()), qPrintable(sw->windowTitle()));
        QVERIFY(!sw->isMaximized());
    }
    QTRY_VERIFY(!m_main->MdiArea->horizontalScrollBar()->isVisible());
    QTRY_VERIFY(!m_main->MdiArea->verticalScrollBar()->isVisible());

    // A tiled window maximised takes back its usual minimum size.
    QMdiSubWindow *list = m_main->Children().at(3);
    list->showMaximized();
    QCOMPARE(list->widget()->minimumWidth(), usualWidth);
    QVERIFY(!IsTiled(list));

    // After 全部关闭 the welcome window fills the client area again; its tab always brings it back.
    m_main->B_C_PpClick();
    m_ui->answer = [](const QString &) { return QMessageBox::Yes; };
    m_main->B_C_QbgbClick();
    QTRY_COMPARE(m_main->ChildCaptions(), QStringList{QStringLiteral("导航窗口")});
    QMdiSubWindow *welcome = m_main->Children().first();
    QVERIFY(welcome->isMaximized());
    welcome->showNormal();
    welcome->move(area.width() + 500, area.height() + 500);
    m_main->RunCommand(QStringLiteral("B_M_Updatelog"));
    QTRY_COMPARE(m_main->ChildCaptions().size(), 2);
    m_main->cxPageControl1->setCurrentIndex(0);
    QCoreApplication::processEvents();
    QCOMPARE(m_main->MdiArea->activeSubWindow(), welcome);
    QVERIFY(area.intersects(welcome->geometry()));
}

// Nine windows tiled give each bill window about a quarter of its usual size: the bill
// scrolls instead of squeezing its boxes and lines grid.
void TestMainWin::tiledBillWindowsKeepTheirBoxes()
{
    for (const char *c : {"B_Y_NewShd", "B_Y_BillMxTj", "B_M_Updatelog", "B_S_SysLog", "B_B_CustomerList",
                          "B_B_HouseList", "B_B_StaffList", "B_Y_BillCx"})
        m_main->RunCommand(QString::fromLatin1(c));
    QTRY_COMPARE(m_main->ChildCaptions().size(), 9);
    QList<TBillFrameBase *> frames;
    for (QMdiSubWindow *sw : m_main->Children())
        if (auto *host = qobject_cast<TFrm_AA_ModalAdd1 *>(sw->widget())) {
            TBillFrameBase *f = nullptr;
            QTRY_VERIFY((f = qobject_cast<TBillFrameBase *>(host->Frame())) != nullptr);
            QTRY_VERIFY_WITH_TIMEOUT(!f->IsBusy(), 20000);
            frames << f;
        }
    QCOMPARE(frames.size(), 2);
    m_main->B_C_PpClick();
    QCoreApplication::processEvents();

    const QRect area = m_main->MdiArea->viewport()->rect();
    for (TBillFrameBase *f : frames) {
        QMdiSubWindow *sw = nullptr;
        for (QWidget *w = f; w && !sw; w = w->parentWidget())
            sw = qobject_cast<QMdiSubWindow *>(w);
        QVERIFY(sw);
        const QString caption = sw->windowTitle() + QLatin1Char(' ');
        QVERIFY2(area.contains(sw->geometry()), qPrintable(caption));
        QVERIFY2(sw->height() < 400, qPrintable(caption));   // tiled small indeed
        // Every header box keeps the height it asks for, and no two of them overlap.
        QList<QRect> boxes;
        for (QWidget *box : f->GridPanel1->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!box->isVisibleTo(f) || qobject_cast<QLabel *>(box))
                continue;
            QVERIFY2(box->height() >= box->minimumSizeHint().height(), qPrintable(caption + box->objectName()));
            const QRect r = box->geometry();
            for (const QRect &o : boxes)
                QVERIFY2(!r.intersects(o), qPrintable(caption + box->objectName()));
            boxes << r;
        }
        QVERIFY(!boxes.isEmpty());
        // The lines grid keeps room for several lines.
        QVERIFY2(f->cxGrid2->height() >= f->cxGrid2->fontMetrics().height() * 8, qPrintable(caption));
        // The rest of the bill is reached by scrolling.
        auto *scroll = sw->findChild<QScrollArea *>();
        QVERIFY(scroll);
        QTRY_VERIFY2(scroll->verticalScrollBar()->isVisible(), qPrintable(caption));
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        QVERIFY(f->BitBtn1->height() >= f->BitBtn1->minimumSizeHint().height());
    }
    // VEL_TILE_SHOT=<file.png>: a picture of the tiled windows, to look at.
    if (qEnvironmentVariableIsSet("VEL_TILE_SHOT"))
        m_main->grab().save(qEnvironmentVariable("VEL_TILE_SHOT"));

    // Maximised again, the bill fills the window without scrolling.
    QMdiSubWindow *sw = nullptr;
    for (QMdiSubWindow *c : m_main->Children())
        if (qobject_cast<TFrm_AA_ModalAdd1 *>(c->widget()))
            sw = c;
    QVERIFY(sw);
    sw->showMaximized();
    // the layout settles over a few turns of the event loop on a loaded machine
    QTRY_VERIFY(!sw->findChild<QScrollArea *>()->verticalScrollBar()->isVisible());
    m_ui->answer = [](const QString &) { return QMessageBox::Yes; };
}

// List windows tiled small keep their commands at full width (删除 and 退出 readable); the
// window scrolls sideways to reach them.
void TestMainWin::tiledListWindowsKeepTheirButtonsReadable()
{
    for (const char *c : {"B_B_StaffList", "B_B_ChargeList", "B_B_CustomerList", "B_B_HouseList", "B_Y_BillCx",
                          "B_Y_BillHzTj", "dxBarLargeButton3", "B_S_SysLog"})
        m_main->RunCommand(QString::fromLatin1(c));
    QTRY_COMPARE(m_main->ChildCaptions().size(), 9);
    QVERIFY(WaitForAllWorkers(30000));
    m_main->B_C_PpClick();
    // the layouts settle over a few turns of the event loop on a loaded machine
    for (QMdiSubWindow *sw : m_main->Children())
        if (auto *list = qobject_cast<TListWindow *>(sw->widget()))
            QTRY_VERIFY(list->findChild<QScrollArea *>(QStringLiteral("ListScroll"))->horizontalScrollBar()->isVisible());
    // VEL_TILE_SHOT=<file.png>: a picture of the tiled lists, to look at.
    if (qEnvironmentVariableIsSet("VEL_TILE_SHOT"))
        m_main->grab().save(qEnvironmentVariable("VEL_TILE_SHOT"));
    int lists = 0;
    for (QMdiSubWindow *sw : m_main->Children()) {
        auto *list = qobject_cast<TListWindow *>(sw->widget());
        if (!list)
            continue;
        ++lists;
        const QString caption = sw->windowTitle() + QLatin1Char(' ');
        QVERIFY2(sw->width() < 835, qPrintable(caption));   // tiled small indeed
        for (QToolButton *b : list->Panel2->findChildren<QToolButton *>()) {
            if (!b->isVisibleTo(list))
                continue;
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(caption + b->text()));
        }
        QVERIFY(list->SpBtClose->isVisibleTo(list));
        // 退出 is reached by scrolling
        auto *scroll = list->findChild<QScrollArea *>(QStringLiteral("ListScroll"));
        QVERIFY(scroll);
        QVERIFY2(scroll->horizontalScrollBar()->isVisible(), qPrintable(caption));
        scroll->horizontalScrollBar()->setValue(scroll->horizontalScrollBar()->maximum());
        const QRect shown = scroll->viewport()->rect();
        const QRect exit(list->SpBtClose->mapTo(scroll->viewport(), QPoint(0, 0)), list->SpBtClose->size());
        QVERIFY2(shown.contains(exit), qPrintable(caption));
    }
    QCOMPARE(lists, 8);
    // Maximised again, a list shows everything without scrolling.
    QMdiSubWindow *sw = m_main->Children().at(1);
    sw->showMaximized();
    auto *scroll = sw->widget()->findChild<QScrollArea *>(QStringLiteral("ListScroll"));
    QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible());
    QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible());
}

// The main window at its least size with the command's window opened in it, its loads done.
void TestMainWin::openAtMinimumSize(const QString &command, QMdiSubWindow **sw)
{
    clearErrorLog();
    m_main->showNormal();
    m_main->resize(m_main->minimumSize());
    QTRY_COMPARE(m_main->size(), m_main->minimumSize());
    const QString caption = commandCaption(command);
    m_main->RunCommand(command);
    QTRY_VERIFY_WITH_TIMEOUT((*sw = childCalled(m_main, caption)) != nullptr, 20000);
    QVERIFY(WaitForAllWorkers(30000));
}

void TestMainWin::listCommandsInViewAtMinimumWidth_data()
{
    QTest::addColumn<QString>("command");
    for (const char *c : {"B_Y_BillCx", "B_Y_BillHzTj", "dxBarLargeButton3"})
        QTest::newRow(qPrintable(commandCaption(QString::fromLatin1(c)))) << QString::fromLatin1(c);
}

// The main window at its least size, a list maximised: each of the list's commands lies whole
// inside the client area, without scrolling it.
void TestMainWin::listCommandsInViewAtMinimumWidth()
{
    QFETCH(QString, command);
    QMdiSubWindow *sw = nullptr;
    openAtMinimumSize(command, &sw);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(sw->isMaximized());
    auto *list = qobject_cast<TListWindow *>(sw->widget());
    QVERIFY(list);
    QWidget *viewport = m_main->MdiArea->viewport();
    const auto inView = [viewport](QWidget *w) {
        return viewport->rect().contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()));
    };
    QTRY_VERIFY(inView(list->SpBtClose));   // the layouts settle over a few turns of the event loop
    // VEL_MIN_SHOT=<file.png>: a picture of the main window, to look at.
    if (qEnvironmentVariableIsSet("VEL_MIN_SHOT"))
        m_main->grab().save(qEnvironmentVariable("VEL_MIN_SHOT"));
    int commands = 0;
    for (QToolButton *b : list->Panel2->findChildren<QToolButton *>()) {
        if (!b->isVisibleTo(list))
            continue;
        ++commands;
        QVERIFY2(inView(b), qPrintable(b->text()));
        QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));   // the whole caption
    }
    QVERIFY(commands >= 3);
    QVERIFY(inView(list->Edit1));
    // At the usual size the bar is one row again.
    m_main->resize(1366, 768);
    QTRY_COMPARE(list->SpBtClose->geometry().center().y(), list->SpeedButton3->geometry().center().y());
    auto *scroll = list->findChild<QScrollArea *>(QStringLiteral("ListScroll"));
    QTRY_VERIFY(!scroll->horizontalScrollBar()->isVisible() && !scroll->verticalScrollBar()->isVisible());
    QTRY_VERIFY(!m_main->MdiArea->horizontalScrollBar()->isVisible() && !m_main->MdiArea->verticalScrollBar()->isVisible());
    QVERIFY(inView(list->SpBtClose));
    if (qEnvironmentVariableIsSet("VEL_MIN_SHOT"))
        m_main->grab().save(qEnvironmentVariable("VEL_MIN_SHOT").replace(QStringLiteral(".png"), QStringLiteral("-wide.png")));
    QCOMPARE(m_ui->texts, QStringList());
    VERIFY_ERROR_LOG_EMPTY();
}

void TestMainWin::childWindowsFitTheAreaAtMinimumSize_data()
{
    QTest::addColumn<QString>("command");
    for (const auto &c : kChildCommands)
        QTest::newRow(qPrintable(commandCaption(QString::fromLatin1(c.first)))) << QString::fromLatin1(c.first);
}

// The main window at its least size, a child window maximised: the window lies inside the
// client area (nothing below the fold), its commands are reached, a list's commands and
// paging bar are in view without scrolling anything.
void TestMainWin::childWindowsFitTheAreaAtMinimumSize()
{
    QFETCH(QString, command);
    QMdiSubWindow *sw = nullptr;
    openAtMinimumSize(command, &sw);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(WaitForAllWorkers(0) && sw->widget() && sw->widget()->isEnabled()
                                 && !BusyDeferredHolds(sw->widget()),
                             20000);
    sw->showMaximized();
    QWidget *content = sw->widget();
    QWidget *viewport = m_main->MdiArea->viewport();
    QTest::qWait(50);
    // VEL_MIN_SHOT=<folder>: a picture of the main window per window, to look at.
    if (qEnvironmentVariableIsSet("VEL_MIN_SHOT"))
        m_main->grab().save(qEnvironmentVariable("VEL_MIN_SHOT") + QLatin1Char('/') + command + QStringLiteral(".png"));
    // the layouts settle over a few turns of the event loop on a loaded machine
    QTRY_VERIFY2(viewport->rect().contains(sw->geometry()),
                 qPrintable(QStringLiteral("%1x%2 in %3x%4").arg(sw->width()).arg(sw->height())
                                .arg(viewport->width()).arg(viewport->height())));
    QTRY_VERIFY(!m_main->MdiArea->horizontalScrollBar()->isVisible() && !m_main->MdiArea->verticalScrollBar()->isVisible());
    const auto inView = [viewport](QWidget *w) {
        return viewport->rect().contains(QRect(w->mapTo(viewport, QPoint(0, 0)), w->size()));
    };
    // Every command of the window is reached, whole, by scrolling the window's own parts.
    int commands = 0;
    for (QAbstractButton *b : content->findChildren<QAbstractButton *>()) {
        if (!b->isVisibleTo(content) || b->text().isEmpty() || qobject_cast<QRadioButton *>(b))
            continue;
        ++commands;
        QVERIFY2(scrolledIntoView(b, viewport), qPrintable(b->text()));
        QVERIFY2(b->width() >= b->minimumSizeHint().width(), qPrintable(b->text()));
    }
    QVERIFY(commands > 0 || !exitButtonOf(content));
    if (auto *list = qobject_cast<TListWindow *>(content)) {
        auto *scroll = list->findChild<QScrollArea *>(QStringLiteral("ListScroll"));
        QTRY_VERIFY(!scroll->verticalScrollBar()->isVisible() && !scroll->horizontalScrollBar()->isVisible());
        QWidget *pager = list->findChild<QWidget *>(QStringLiteral("Panel3"));
        QVERIFY(pager && inView(pager));
        for (QToolButton *b : pager->findChildren<QToolButton *>())
            QVERIFY2(inView(b), qPrintable(b->text()));
        QVERIFY(inView(list->Edit1));
        for (QToolButton *b : list->Panel2->findChildren<QToolButton *>())
            if (b->isVisibleTo(list)) {
                QVERIFY2(inView(b), qPrintable(b->text()));
                QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));   // the whole caption
            }
        QVERIFY(list->cxGrid1->height() > 0);
    }
    QCOMPARE(m_ui->texts, QStringList());
    VERIFY_ERROR_LOG_EMPTY();
}

// At the main window's least size every ribbon button keeps its whole caption; a page wider
// than the window scrolls sideways to show each of them.
void TestMainWin::ribbonCaptionsWholeAtMinimumSize()
{
    m_main->showNormal();
    m_main->resize(m_main->minimumSize());
    QTRY_COMPARE(m_main->size(), m_main->minimumSize());
    vui::Ribbon *r = m_main->dxRibbon1;
    for (int i = 0; i < r->pageCount(); ++i) {
        r->setCurrentPage(i);
        QCoreApplication::processEvents();
        for (vui::RibbonGroup *g : r->page(i)->groups())
            for (vui::RibbonButton *b : g->buttons()) {
                QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
                QVERIFY2(b->fontMetrics().horizontalAdvance(b->text()) < b->width(), qPrintable(b->text()));
                QVERIFY2(scrolledIntoView(b, m_main), qPrintable(b->text()));
            }
    }
}

// After 平铺, a window closed and opened again lies inside the client area.
void TestMainWin::windowOpenedAfterTileOpensInside()
{
    for (const char *c : {"B_M_Updatelog", "B_S_SysLog", "B_B_CustomerList", "dxBarLargeButton5", "dxBarLargeButton9"})
        m_main->RunCommand(QString::fromLatin1(c));
    QTRY_COMPARE(m_main->ChildCaptions().size(), 6);
    QVERIFY(WaitForAllWorkers(30000));
    m_main->B_C_PpClick();
    QCoreApplication::processEvents();
    const QRect area = m_main->MdiArea->viewport()->rect();
    for (const QString &caption : {QStringLiteral("业务对账明细"), QStringLiteral("客户目录")}) {
        QMdiSubWindow *sw = childCalled(m_main, caption);
        QVERIFY(sw);
        sw->close();
        QTRY_VERIFY(!childCalled(m_main, caption));
        m_main->RunCommand(caption == QStringLiteral("客户目录") ? QStringLiteral("B_B_CustomerList")
                                                                 : QStringLiteral("dxBarLargeButton5"));
        QTRY_VERIFY((sw = childCalled(m_main, caption)) != nullptr);
        QVERIFY(WaitForAllWorkers(30000));
        QCoreApplication::processEvents();
        QVERIFY(!sw->isMaximized());
        QVERIFY2(area.contains(sw->geometry()),
                 qPrintable(caption + QStringLiteral(" %1,%2 %3x%4").arg(sw->x()).arg(sw->y()).arg(sw->width()).arg(sw->height())));
    }
    QTRY_VERIFY(!m_main->MdiArea->horizontalScrollBar()->isVisible());
}

void TestMainWin::finishedLoadLeavesTheFocusAlone_data()
{
    QTest::addColumn<QString>("command");
    QTest::newRow("员工目录") << QStringLiteral("B_B_StaffList");
    QTest::newRow("客户目录") << QStringLiteral("B_B_CustomerList");
}

// A list whose load ends while the operator works in another window leaves the operator there:
// the other window stays the current one, maximised, with the focus.
void TestMainWin::finishedLoadLeavesTheFocusAlone()
{
    QFETCH(QString, command);
    clearErrorLog();
    execSql(QStringLiteral("insert or replace into aa_company (companyid, tablecode, name, customerflag) "
                           "values (990002, 'KH-FOCUS', '焦点客户', 1)"));
    m_main->activateWindow();
    QApplication::setActiveWindow(m_main);
    QMdiSubWindow *listWindow = nullptr;
    m_main->RunCommand(command);
    QTRY_VERIFY_WITH_TIMEOUT((listWindow = childCalled(m_main, commandCaption(command))) != nullptr, 20000);
    QVERIFY(WaitForAllWorkers(30000));
    auto *list = qobject_cast<TListWindow *>(listWindow->widget());
    QVERIFY(list);
    QTRY_VERIFY(list->cxGrid1->rowCount() > 0);   // the first row is what a load focuses

    const QString updateLog = QStringLiteral("B_M_Updatelog");
    QMdiSubWindow *other = nullptr;
    m_main->RunCommand(updateLog);
    QTRY_VERIFY_WITH_TIMEOUT((other = childCalled(m_main, commandCaption(updateLog))) != nullptr, 20000);
    QVERIFY(WaitForAllWorkers(30000));
    other->showMaximized();
    QTRY_COMPARE(m_main->MdiArea->currentSubWindow(), other);
    QWidget *focus = QApplication::focusWidget();

    list->Refresh();
    QVERIFY(WaitForAllWorkers(30000));
    QTRY_VERIFY(!list->IsBusy() && !BusyDeferredHolds(list));
    QTest::qWait(100);   // what the end of the load posted has run
    QCOMPARE(m_main->MdiArea->currentSubWindow(), other);
    QVERIFY(other->isMaximized());
    QVERIFY(!listWindow->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(QApplication::focusWidget(), focus);
    QCOMPARE(m_ui->texts, QStringList());
    VERIFY_ERROR_LOG_EMPTY();
    execSql(QStringLiteral("delete from aa_company where companyid=990002"));
}

// The reminder box of a small welcome window (tiled among others) keeps each line whole.
void TestMainWin::remindersKeepTheirLinesWhenSmall()
{
    auto *welcome = qobject_cast<TFrm_XT_Welcome *>(m_main->Children().first()->widget());
    QVERIFY(welcome);
    QTRY_VERIFY(welcome->CppWebBrowser1->toPlainText().contains(QStringLiteral("应收款合计")));
    for (const char *c : {"B_M_Updatelog", "B_S_SysLog", "B_B_CustomerList", "B_B_HouseList", "B_B_StaffList",
                          "B_Y_BillCx", "B_Y_BillHzTj", "B_B_ChargeList"})
        m_main->RunCommand(QString::fromLatin1(c));
    QTRY_COMPARE(m_main->ChildCaptions().size(), 9);
    QVERIFY(WaitForAllWorkers(30000));
    m_main->B_C_PpClick();
    QCoreApplication::processEvents();
    QVERIFY(welcome->width() < 500);
    // VEL_WELCOME_SHOT=<file.png>: a picture of the small welcome window scrolled to its box.
    QScrollBar *across = welcome->CppWebBrowser1->horizontalScrollBar();
    if (qEnvironmentVariableIsSet("VEL_WELCOME_SHOT")) {
        across->setValue(across->maximum());
        welcome->parentWidget()->grab().save(qEnvironmentVariable("VEL_WELCOME_SHOT"));
    }
    const QStringList lines{QStringLiteral("系统提醒"), QStringLiteral("应收款合计"), QStringLiteral("应付款合计"),
                            QStringLiteral("今日订单数"), QStringLiteral("今日订单额"), QStringLiteral("今日收款额")};
    // the captions of the work flow stay whole: each on one line of its cell, under its icon
    for (const QString &caption : {QStringLiteral("产品目录"), QStringLiteral("客户目录"), QStringLiteral("外协目录"),
                                   QStringLiteral("业务开单"), QStringLiteral("业务收款"), QStringLiteral("业务查询"),
                                   QStringLiteral("外协开单"), QStringLiteral("业务对账明细"), QStringLiteral("系统设置"),
                                   QStringLiteral("我的设置"), QStringLiteral("打印配置")}) {
        const QTextCursor c = welcome->CppWebBrowser1->document()->find(caption);
        QVERIFY2(!c.isNull(), qPrintable(caption));
        const QTextLayout *layout = c.block().layout();
        QVERIFY(layout);
        const int first = c.selectionStart() - c.block().position();
        const int last = c.selectionEnd() - 1 - c.block().position();
        QVERIFY2(layout->lineForTextPosition(first).lineNumber() == layout->lineForTextPosition(last).lineNumber(),
                 qPrintable(caption + QStringLiteral(" is broken over two lines")));
    }
    QTextDocument *doc = welcome->CppWebBrowser1->document();
    for (const QString &line : lines) {
        QTextBlock found;
        for (QTextBlock b = doc->begin(); b.isValid() && !found.isValid(); b = b.next())
            if (b.text().contains(line))
                found = b;
        // blocks inside table cells are walked through the frames
        if (!found.isValid()) {
            QTextCursor c = doc->find(line);
            QVERIFY2(!c.isNull(), qPrintable(line));
            found = c.block();
        }
        QVERIFY2(found.layout() && found.layout()->lineCount() == 1,
                 qPrintable(line + QStringLiteral(": %1 lines").arg(found.layout() ? found.layout()->lineCount() : -1)));
    }
    // the box is reached by scrolling
    QVERIFY(across->isVisible() && across->maximum() > 0);
}

void TestMainWin::remindersFollowEachLoad()
{
    auto *welcome = qobject_cast<TFrm_XT_Welcome *>(m_main->Children().first()->widget());
    QVERIFY(welcome);
    QTRY_VERIFY(welcome->CppWebBrowser1->toPlainText().contains(QStringLiteral("应收款合计")));
    const double before = welcome->dWarnReceivable;
    // Work done since the first login shows at the next load (another operator, an unlock).
    execSql(QStringLiteral("insert into aa_company (companyid, tablecode, name, customerflag, t_s_amt) "
                           "values (990001, 'KH-REMIND', '提醒客户', 1, 123.5)"));
    QSignalSpy shown(welcome, &TFrm_XT_Welcome::pageShown);
    reload();
    QTRY_COMPARE(welcome->dWarnReceivable, before + 123.5);
    QVERIFY(shown.count() >= 1);
    // The screen shows it, not only the figure kept.
    const auto onScreen = [welcome](double amount) {
        return welcome->CppWebBrowser1->toPlainText().contains(
            QStringLiteral("应收款合计(%1)").arg(QString::number(amount, 'g', 15)));
    };
    QTRY_VERIFY2(onScreen(before + 123.5), qPrintable(welcome->CppWebBrowser1->toPlainText()));
    // ... and at once with the panel's 刷新.
    execSql(QStringLiteral("delete from aa_company where companyid=990001"));
    QVERIFY(welcome->CppWebBrowser1->toPlainText().contains(QStringLiteral("刷新")));
    QVERIFY(!welcome->OpenLink(QStringLiteral("RefreshWarn")));
    QTRY_COMPARE(welcome->dWarnReceivable, before);
    QTRY_VERIFY2(onScreen(before), qPrintable(welcome->CppWebBrowser1->toPlainText()));
}

void TestMainWin::commandGuards_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    const QString head = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在");
    for (const TFrm_Main::Command &c : TFrm_Main::CommandTable()) {
        QString text;
        if (c.right == QLatin1String("admin"))
            text = AdminOnlyDeniedText();
        else if (c.name == QLatin1String("B_T_Bfsj"))
            text = head + QStringLiteral("员工目录->员工资料->备份数据中添加【新增】权限！");
        else if (c.name == QLatin1String("B_T_Hfsj"))
            text = head + QStringLiteral("员工目录->员工资料->数据恢复中添加【新增】权限！");
        else if (c.name == QLatin1String("B_T_Yssj"))
            text = head + QStringLiteral("员工目录->员工资料->数据压缩中添加【新增】权限！");
        else if (!c.right.isEmpty())
            text = head + QStringLiteral("员工目录->员工资料->") + c.caption
                   + (c.caption.startsWith(QStringLiteral("导入")) ? QStringLiteral("中添加【新增】权限！")
                                                                  : QStringLiteral("中添加【浏览】权限！"));
        else if (!c.built)
            text = TFrm_Main::NotYetAvailableText();
        else
            continue;   // the commands that work are tested on their own
        QTest::newRow(qPrintable(c.name)) << c.name << text;
    }
}

void TestMainWin::commandGuards()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    sOperRole = QStringLiteral("其他权限");
    sOperRights.clear();
    UiDriver &ui = *m_ui;
    QVERIFY(m_main->RunCommand(name));
    QCOMPARE(ui.texts, QStringList{text});
    QCOMPARE(m_main->ChildCaptions(), QStringList{QStringLiteral("导航窗口")});
}

void TestMainWin::operatorWithTheRightGetsThrough()
{
    sOperRole = QStringLiteral("其他权限");
    sOperRights = QStringLiteral("0101402");
    UiDriver &ui = *m_ui;
    const QString denied = QStringLiteral("操作被阻止！");
    m_main->B_Y_NewShdClick();    // the right is there: on to the window
    QVERIFY(ui.texts.isEmpty() || !ui.texts.first().startsWith(denied));
    QCOMPARE(iNewBillKind, 0);
    ui.texts.clear();
    m_main->B_Y_BillCxClick();    // no right for the query
    QCOMPARE(ui.texts, QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->"
                                                  "业务查询中添加【浏览】权限！")});
    // An administrator passes every guard: each guarded command whose window is not part of
    // the program yet gets as far as saying so.
    asAdmin();
    for (const TFrm_Main::Command &c : TFrm_Main::CommandTable()) {
        if (c.right.isEmpty() || c.built)
            continue;
        ui.texts.clear();
        m_main->RunCommand(c.name);
        QCOMPARE(ui.texts, QStringList{TFrm_Main::NotYetAvailableText()});
    }
}

void TestMainWin::changeOfOperatorNeedsOneChild()
{
    m_main->RunCommand(QStringLiteral("B_M_Updatelog"));
    UiDriver &ui = *m_ui;
    QVERIFY(ui.texts.isEmpty());
    m_main->B_S_ChangeOPClick();
    QCOMPARE(ui.texts, QStringList{QStringLiteral("请先关闭除【导航窗口】外的所有子窗口！")});
    QVERIFY(ui.loginModes.isEmpty());
}

void TestMainWin::changeOfOperatorReloads()
{
    UiDriver &ui = *m_ui;
    ui.loginName = QStringLiteral("clerk");
    ui.loginPassword = QStringLiteral("pw1");
    QSignalSpy done(m_main, &TFrm_Main::loadFinished);
    m_main->B_S_ChangeOPClick();
    QCOMPARE(ui.loginModes, QList<int>{2});
    QVERIFY(done.wait(20000));
    QCOMPARE(sOperName, QStringLiteral("clerk"));
    QCOMPARE(m_main->dxRibbonStatusBar1->panelText(3), QStringLiteral("clerk[其他权限]"));
    QVERIFY(HasRight(QStringLiteral("0101402")));
    QVERIFY(!HasRight(QStringLiteral("0100202")));
    QCOMPARE(m_main->ChildCaptions(), QStringList{QStringLiteral("导航窗口")});   // no second welcome window
    QVERIFY(m_main->LockTM->isActive());

    // A cancelled change leaves the operator and turns the idle lock on again.
    ui.loginCancel = true;
    m_main->B_S_ChangeOPClick();
    QCOMPARE(ui.loginModes.size(), 2);
    QCOMPARE(sOperName, QStringLiteral("clerk"));
    QVERIFY(m_main->LockTM->isActive());

    // F12 locks: only the password of the operator.
    ui.loginCancel = false;
    ui.loginName.clear();
    m_main->activateWindow();
    QApplication::setActiveWindow(m_main);
    QTRY_COMPARE(QApplication::activeWindow(), m_main);   // the shortcut needs the window active
    const int loads = done.count();
    QTest::keyClick(m_main, Qt::Key_F12);
    QTRY_COMPARE(ui.loginModes.size(), 3);
    QCOMPARE(ui.loginModes.last(), 3);
    // the load the unlock starts may end while the check above waits
    QTRY_VERIFY_WITH_TIMEOUT(done.count() > loads, 20000);
    QCOMPARE(sOperName, QStringLiteral("clerk"));
}

void TestMainWin::idleLockAfterTheOperatorsMinutes_data()
{
    QTest::addColumn<int>("minutes");
    QTest::addColumn<quint32>("idleMs");
    QTest::addColumn<bool>("locks");
    QTest::newRow("0 minutes never") << 0 << quint32(36000000) << false;
    QTest::newRow("5 minutes, 299.9 s") << 5 << quint32(299999) << false;
    QTest::newRow("5 minutes, 300 s") << 5 << quint32(300000) << true;
    QTest::newRow("5 minutes, tick wrapped") << 5 << quint32(310000) << true;
}

void TestMainWin::idleLockAfterTheOperatorsMinutes()
{
    QFETCH(int, minutes);
    QFETCH(quint32, idleMs);
    QFETCH(bool, locks);
    const quint32 start = QByteArray(QTest::currentDataTag()).contains("wrapped") ? 0xFFFFFF00u : 5000u;
    quint32 now = start;
    vsys::setTickSourceForTest([&now]() { return now; });
    vsys::noteInput();
    now = start + idleMs;
    iIdleMin = minutes;
    UiDriver &ui = *m_ui;
    ui.loginPassword = QStringLiteral("888888");
    m_main->LockTMTimer();
    vsys::setTickSourceForTest({});
    QCOMPARE(ui.loginModes, locks ? QList<int>{3} : QList<int>{});
    if (locks) {
        QTRY_VERIFY_WITH_TIMEOUT(!m_main->IsLoading(), 20000);
        QVERIFY(m_main->LockTM->isActive());
    }
}

void TestMainWin::idleLockWithTheTimer()
{
    // A short tick and a one-second minute: the real timer locks after the operator's time.
    TFrm_Main::IdleSecondsPerMinute = 1;
    iIdleMin = 1;
    UiDriver &ui = *m_ui;
    ui.loginPassword = QStringLiteral("888888");
    m_main->LockTM->setInterval(50);
    vsys::noteInput();
    QTRY_VERIFY_WITH_TIMEOUT(!ui.loginModes.isEmpty(), 15000);
    QCOMPARE(ui.loginModes.first(), 3);
    QTRY_VERIFY_WITH_TIMEOUT(!m_main->IsLoading() && !QApplication::activeModalWidget(), 20000);
    iIdleMin = 0;
}

void TestMainWin::exitQuestion()
{
    UiDriver &ui = *m_ui;
    ui.answer = [](const QString &) { return QMessageBox::No; };
    m_main->close();
    QCOMPARE(ui.texts, QStringList{QStringLiteral("是否确定退出系统？")});
    QVERIFY(m_main->isVisible());
    QVERIFY(m_main->LockTM->isActive());
    QCOMPARE(m_terminated, 0);

    ui.answer = [](const QString &) { return QMessageBox::Yes; };
    m_main->close();
    QTRY_COMPARE(m_terminated, 1);
    QVERIFY(m_main->isEnabled());   // the wait state ended

    // After the update command the window closes without asking.
    m_main->bSkipExitAsk = true;
    m_main->close();
    QTRY_COMPARE(m_terminated, 2);
    QCOMPARE(ui.texts.size(), 2);
}

// A new-bill window with a half-entered bill asks before its tab's close, 全部关闭 and the
// program's exit let it go; No keeps it (and the program) open.
void TestMainWin::unsavedBillAsksBeforeItGoes()
{
    const QString ask = QStringLiteral("单据尚未保存，是否放弃修改？");
    const QString closeAll = QStringLiteral("是否确定全部关闭当前子窗口？");
    const QString exit = QStringLiteral("是否确定退出系统？");
    UiDriver &ui = *m_ui;
    m_main->RunCommand(QStringLiteral("B_Y_NewShd"));
    QCOMPARE(m_main->ChildCaptions(), (QStringList{QStringLiteral("导航窗口"), QStringLiteral("业务开单")}));
    auto *host = qobject_cast<TFrm_AA_ModalAdd1 *>(m_main->Children().at(1)->widget());
    QVERIFY(host);
    TBillFrameBase *f = nullptr;
    QTRY_VERIFY((f = qobject_cast<TBillFrameBase *>(host->Frame())) != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!f->IsBusy(), 20000);

    // Nothing typed: the program's exit asks only its own question.
    ui.answer = [](const QString &) { return QMessageBox::No; };
    m_main->close();
    QCOMPARE(ui.texts, QStringList{exit});
    ui.texts.clear();

    QTest::keyClicks(f->Edit4, QStringLiteral("East 1"));
    m_main->cxPageControl1->setCurrentIndex(1);
    m_main->cxPageControl1CanClose();
    QCOMPARE(ui.texts, QStringList{ask});
    QCOMPARE(m_main->TabCaptions().size(), 2);

    ui.texts.clear();
    ui.answer = [closeAll](const QString &t) { return t == closeAll ? QMessageBox::Yes : QMessageBox::No; };
    m_main->B_C_QbgbClick();
    QCOMPARE(ui.texts, (QStringList{closeAll, ask}));
    QCOMPARE(m_main->ChildCaptions().size(), 2);

    ui.texts.clear();
    ui.answer = [exit](const QString &t) { return t == exit ? QMessageBox::Yes : QMessageBox::No; };
    m_main->close();
    QCOMPARE(ui.texts, (QStringList{exit, ask}));
    QVERIFY(m_main->isVisible());
    QVERIFY(m_main->LockTM->isActive());
    QCOMPARE(m_terminated, 0);
    QCOMPARE(f->Edit4->text(), QStringLiteral("East 1"));

    ui.texts.clear();
    ui.answer = [](const QString &) { return QMessageBox::Yes; };
    m_main->close();
    QCOMPARE(ui.texts, (QStringList{exit, ask}));
    QTRY_COMPARE(m_terminated, 1);
}

// 业务开单 and 外协开单 side by side, closed at once or while their frames load, round after
// round: every worker ends and nothing reaches the error log.
void TestMainWin::newBillWindowsOpenAndCloseQuickly()
{
    clearErrorLog();
    const QStringList welcome{QStringLiteral("导航窗口")};
    for (int round = 0; round < 8; ++round) {
        m_main->RunCommand(QStringLiteral("B_Y_NewShd"));
        m_main->RunCommand(QStringLiteral("B_Y_BillMxTj"));
        QCOMPARE(m_main->ChildCaptions(), (QStringList{welcome.first(), QStringLiteral("业务开单"), QStringLiteral("外协开单")}));
        QTest::qWait(round * 15);
        for (QMdiSubWindow *sw : m_main->Children())
            if (qobject_cast<TFrm_AA_ModalAdd1 *>(sw->widget()))
                sw->close();
        QTRY_COMPARE(m_main->ChildCaptions(), welcome);
    }
    QVERIFY(WaitForAllWorkers(30000));
    QCOMPARE(m_ui->texts, QStringList());
    VERIFY_ERROR_LOG_EMPTY();
}

void TestMainWin::aboutBox()
{
    TFrm_About about(m_main);
    about.show();
    QCOMPARE(about.windowTitle(), QStringLiteral("关于我们..."));
    QCOMPARE(about.LB_Ver->text(), QStringLiteral("V6.3(Build2021072301)[A4-S1]"));
    QCOMPARE(about.size(), QSize(534, 355));
    QTest::keyClick(&about, Qt::Key_Escape);
    QVERIFY(!about.isVisible());
}

void TestMainWin::updateLogColours()
{
    QString text = QString(171, QLatin1Char('x')) + QString(83, QLatin1Char('g')) + QStringLiteral("tail\n");
    const int dateLine = text.size();
    text += QStringLiteral("2021年07月23日升级内容：修复\n");
    const int firstRelease = text.size();
    text += QStringLiteral("栖墨记账V6.3正式版发布！\n普通的一行\n");
    text += QStringLiteral("栖墨记账V6.3正式版发布！\n");
    const int secondRelease = text.size() - 15;
    QFile f(TFrm_Clt_UpdateLog::LogFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8().replace("\n", "\r\n"));
    f.close();

    m_main->RunCommand(QStringLiteral("B_M_Updatelog"));
    auto *log = qobject_cast<TFrm_Clt_UpdateLog *>(m_main->ActiveChild()->widget());
    QVERIFY(log);
    QVERIFY(log->RichEdit1->isReadOnly());
    QTextDocument *doc = log->RichEdit1->document();
    auto formatAt = [doc](int pos) {
        QTextCursor c(doc);
        c.setPosition(pos + 1);   // the format of the character before the cursor
        return c.charFormat();
    };
    QVERIFY(formatAt(170).foreground().color() != QColor(0, 128, 0));
    QCOMPARE(formatAt(171).foreground().color(), QColor(0, 128, 0));
    QCOMPARE(formatAt(253).foreground().color(), QColor(0, 128, 0));
    QVERIFY(formatAt(254).foreground().color() != QColor(0, 128, 0));
    QCOMPARE(formatAt(dateLine).foreground().color(), QColor(255, 0, 0));
    QVERIFY(formatAt(dateLine).fontWeight() == QFont::Bold);
    QCOMPARE(formatAt(dateLine + 12).foreground().color(), QColor(255, 0, 0));
    QVERIFY(formatAt(dateLine + 13).foreground().color() != QColor(255, 0, 0));
    QCOMPARE(formatAt(firstRelease + 13).foreground().color(), QColor(128, 0, 0));
    QVERIFY(formatAt(firstRelease + 14).foreground().color() != QColor(128, 0, 0));
    // The second identical line finds the first place again and stays plain.
    QVERIFY(formatAt(secondRelease).foreground().color() != QColor(128, 0, 0));
    QCOMPARE(log->RichEdit1->textCursor().position(), 0);
    QFile::remove(TFrm_Clt_UpdateLog::LogFilePath());
}

namespace {

// A log of n releases, with what the search from the start makes of it: headings repeated,
// found inside an earlier line between signs, next to letters (not a whole word), holding a
// no-break space, and a colour that runs on into the next line.
QString generatedUpdateLog(int releases)
{
    QString text = QString(171, QLatin1Char('x')) + QStringLiteral("开头\n");
    for (int i = 0; i < releases; ++i) {
        const QString release = QStringLiteral("栖墨记账V%1正式版发布！").arg(i);
        text += QStringLiteral("（") + release + QStringLiteral("）\n");
        text += QStringLiteral("甲") + release + QStringLiteral("\n");
        text += release + QStringLiteral("\n");
        text += QStringLiteral("%1年升级内容：\n").arg(2000 + i);
        text += QStringLiteral("升级内容：\n短\n");
        text += QStringLiteral("升级内容：") + QChar(QChar::Nbsp) + QStringLiteral("%1\n").arg(i);
        text += QStringLiteral("普通的一行%1\n").arg(i);
    }
    return text;
}

// The colours as a search of the whole text from its start for each heading line gives them.
void colourBySearchingFromTheStart(QTextDocument *doc)
{
    const int length = doc->characterCount() - 1;
    auto colour = [&](int from, int count, const QColor &c, bool bold) {
        if (from >= length || count <= 0) return;
        QTextCursor cur(doc);
        cur.setPosition(from);
        cur.setPosition(std::min(from + count, length), QTextCursor::KeepAnchor);
        QTextCharFormat fmt;
        fmt.setForeground(c);
        if (bold) fmt.setFontWeight(QFont::Bold);
        cur.mergeCharFormat(fmt);
    };
    colour(171, 83, QColor(0, 128, 0), false);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString line = b.text();
        const bool red = line.contains(QStringLiteral("升级内容："));
        if (!red && !line.contains(QStringLiteral("正式版发布！"))) continue;
        const QTextCursor found = doc->find(line, 0, QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords);
        if (!found.isNull()) colour(found.selectionStart(), red ? 13 : 14, red ? QColor(255, 0, 0) : QColor(128, 0, 0), true);
    }
}

} // namespace

// The headings are coloured from one pass over the text, exactly where the search from the
// start put them, and the work grows with the text: twice the releases, twice the work.
void TestMainWin::updateLogColoursInOnePass()
{
    QVector<qint64> work;
    for (const int releases : {40, 80}) {
        const QString text = generatedUpdateLog(releases);
        QFile f(TFrm_Clt_UpdateLog::LogFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8().replace("\n", "\r\n"));
        f.close();
        TFrm_Clt_UpdateLog log;
        QVERIFY(!log.LoadFailed());
        log.ColourText();
        work << log.ColourWork();
        QVERIFY(log.ColourWork() <= 8 * qint64(text.size()));

        QTextDocument expected;
        expected.setPlainText(text);
        colourBySearchingFromTheStart(&expected);
        QTextDocument *doc = log.RichEdit1->document();
        QCOMPARE(doc->toPlainText(), expected.toPlainText());
        int coloured = 0;
        for (int pos = 0; pos < text.size(); ++pos) {
            QTextCursor a(doc), b(&expected);
            a.setPosition(pos + 1);
            b.setPosition(pos + 1);
            const QTextCharFormat fa = a.charFormat(), fb = b.charFormat();
            QCOMPARE(fa.foreground(), fb.foreground());
            QCOMPARE(fa.fontWeight(), fb.fontWeight());
            if (fa.fontWeight() == QFont::Bold) ++coloured;
        }
        // the release lines, the first year line and the first heading
        QVERIFY(coloured >= releases * 14);
    }
    QVERIFY2(work[1] <= 2 * work[0] + work[0] / 10, qPrintable(QStringLiteral("%1 %2").arg(work[0]).arg(work[1])));
    QFile::remove(TFrm_Clt_UpdateLog::LogFilePath());
}

void TestMainWin::updateLogMissing()
{
    QFile::remove(TFrm_Clt_UpdateLog::LogFilePath());
    UiDriver &ui = *m_ui;
    m_main->RunCommand(QStringLiteral("B_M_Updatelog"));
    QCOMPARE(ui.texts.size(), 1);
    QVERIFY(ui.texts.first().contains(QStringLiteral("TP_updatelog6.3.txt")));
    QCOMPARE(m_main->ChildCaptions(), QStringList{QStringLiteral("导航窗口")});
    QCOMPARE(m_main->TabCaptions(), QStringList{QStringLiteral("导航窗口")});
}

QTEST_MAIN(TestMainWin)
#include "test_mainwin.moc"
