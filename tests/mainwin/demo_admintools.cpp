// Screenshots of the administrator's tools, each opened from the ribbon as an administrator
// would, for a look at them under a real X server:
//   xvfb-run -a -s "-screen 0 1600x1000x24" build/tests/demo_admintools <folder>
#include "TestSupport.h"

#include "core/Clt_DM2.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/WaitLoading1.h"
#include "data/DataFiles.h"
#include "mainwin/Clt_SysCfg.h"
#include "mainwin/Clt_UserInfo.h"
#include "mainwin/Main.h"
#include "mainwin/MaintenanceCommands.h"
#include "platform/db/Database.h"
#include "platform/sys/IdleTime.h"
#include "platform/ui/Ribbon.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

namespace {

// Output folder for every picture, set once in main from the first argument or the working
// directory.
QString g_out;

// settle gives pending repaints time to finish; grabWindow(0) captures the whole screen, not just
// one window.
void shot(const QString &name, int settle = 500)
{
    QTest::qWait(settle);
    QApplication::primaryScreen()->grabWindow(0).save(g_out + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Grabs the screen once a modal window is up, then closes it (message boxes: the default
// button; dialogs: reject), and repeats for the boxes that follow.
void shootModals(const QStringList &names)
{
    // Names are shared with the timer lambda and consumed one per modal window, so one call can
    // shoot a chain of boxes that follow each other.
    auto remaining = std::make_shared<QStringList>(names);
    auto *timer = new QTimer;
    timer->setInterval(300);
    QObject::connect(timer, &QTimer::timeout, [timer, remaining]() {
        QWidget *m = QApplication::activeModalWidget();
        // With no modal window up yet, or no names left, the tick does nothing and polling
        // continues.
        if (!m || remaining->isEmpty())
            return;
        if (!m->isEnabled())   // still loading behind the wait window
            return;
        // Polling stops while the 900 ms settle runs, so the same window is not grabbed twice.
        timer->stop();
        QTimer::singleShot(900, [timer, remaining, m]() {
            const QString name = remaining->takeFirst();
            shot(name, 0);
            // Besides the full screen, the window alone is saved under name_window.png.
            m->grab().save(g_out + QLatin1Char('/') + name + QStringLiteral("_window.png"));
            // Message boxes are closed with their default button, or the first one if none is set;
            // any other dialog is rejected.
            if (auto *box = qobject_cast<QMessageBox *>(m))
                box->defaultButton() ? box->defaultButton()->click() : box->buttons().first()->click();
            else if (auto *d = qobject_cast<QDialog *>(m))
                d->reject();
            // Once every name is used, the timer deletes itself; otherwise it resumes polling for
            // the next window.
            if (remaining->isEmpty())
                timer->deleteLater();
            else
                timer->start();
        });
    });
    timer->start();
}

void exec(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    c.exec(sql, p);
}

// Fills the data file with a customer, a supplier, six sales bills, a charge, log rows and company
// details, so the tools have something to show.
void sampleData()
{
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    exec(QStringLiteral("insert into aa_company(companyid,tablecode,name,customerflag,t_s_amt) values(900,'KH0900','大海广告',1,12850.5)"));
    exec(QStringLiteral("insert into aa_company(companyid,tablecode,name,providerflag,t_f_amt) values(901,'WX0901','金牌喷绘',1,3260)"));
    for (int i = 1; i <= 6; ++i)
        exec(QStringLiteral("insert into ss_sale(saleid,billcode,companyid,billdate,billstate,factamt) values(?,?,900,?,1,?)"),
             {i, QStringLiteral("YW-%1-%2").arg(today.left(10).remove(QLatin1Char('-'))).arg(i, 4, 10, QLatin1Char('0')),
              today, 180.0 * i});
    exec(QStringLiteral("insert into ac_charge(chargeid,billcode,billdate,billtype,referbilltype,billstate,s_amt) "
                        "values(1,'SK-1',?,0,2,1,1500)"),
         {today});
    const QStringList events{QStringLiteral("【新增】单据"), QStringLiteral("【审核】单据"), QStringLiteral("【打印】单据"),
                             QStringLiteral("【修改】明细"), QStringLiteral("【作废】单据")};
    // The first four events are logged against bill YW-0005 (billid 5), at 4, 3, 2 and 1 hours
    // ago; ShowBillOpLog(5, 0) below opens that bill's log.
    for (int i = 0; i < 4; ++i)
        exec(QStringLiteral("insert into xt_log(logid,op_name,opdate,opcontent,billcode,billid,logflag) values(?,?,?,?,'YW-0005',5,0)"),
             {60 + i, QStringLiteral("admin"),
              QDateTime::currentDateTime().addSecs(-3600 * (4 - i)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
              events[i]});
    // Forty-two entries ten minutes apart end at the current time. i % 3 is zero for every third
    // entry, so i = 3, 6, … are logged as 小王 and the rest as admin.
    for (int i = 1; i <= 42; ++i)
        exec(QStringLiteral("insert into xt_log(logid,op_name,opdate,opcontent,billcode,billid,logflag) values(?,?,?,?,?,?,0)"),
             {i, i % 3 ? QStringLiteral("admin") : QStringLiteral("小王"),
              QDateTime::currentDateTime().addSecs(-600 * (42 - i)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
              events[i % events.size()], QStringLiteral("YW-%1").arg(i, 4, 10, QLatin1Char('0')), i});
    exec(QStringLiteral("update xt_userinfo set username='大海广告设计中心',linkman='王海',phone='0571-88886666',"
                        "adr='杭州市西湖区文三路88号',remark='喷绘、写真、标牌制作与安装'"));
    // Sets the xt_log counter to 100, above every logid inserted here (1–42 and 60–63).
    exec(QStringLiteral("update xt_tablekey set maxkey=100 where tablename='xt_log'"));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Keeps the program running when a dialog closes and no other window is open.
    app.setQuitOnLastWindowClosed(false);
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(g_out);
    TestProgramDir dir;
    if (!dir.ok())
        return 1;
    vdata::installShippedFolders(sourceDir(), dir.path());
    sampleData();
    // The data module is created only after sampleData has written the file.
    Clt_DM1 = new TClt_DM1;
    vsys::installIdleTracker();
    TFrm_Main::TerminateHook = []() {};
    sOperName = QStringLiteral("admin");
    sOperRole = QStringLiteral("管理员权限");
    iOperStaffId = 1;
    // Sets the operator globals directly, as an administrator, without going through the login
    // dialog.
    bLoginOK = true;

    auto *main = new TFrm_Main;
    EnsureWaitWindow();
    main->setGeometry(QApplication::primaryScreen()->availableGeometry());
    // The spy is connected before show(), so a loadFinished emitted during show is still caught.
    QSignalSpy done(main, &TFrm_Main::loadFinished);
    main->show();
    done.wait(20000);
    shot(QStringLiteral("a1_welcome"), 1500);

    // 系统 menu: settings, company, password
    shootModals({QStringLiteral("a2_syscfg_settings")});
    // The watcher is armed before the command, so its timer is already running while the command's
    // window is up.
    main->RunCommand(QStringLiteral("B_S_SysSet"));
    TFrm_Clt_SysCfg::ExampleDate = QDate();
    {
        // the numbering page
        QTimer::singleShot(1500, []() {
            if (auto *d = qobject_cast<TFrm_Clt_SysCfg *>(QApplication::activeModalWidget())) {
                d->cxPageControl1->setCurrentIndex(1);
                QTimer::singleShot(600, [d]() {
                    shot(QStringLiteral("a3_syscfg_numbering"), 0);
                    d->grab().save(g_out + QStringLiteral("/a3_syscfg_numbering_window.png"));
                    d->reject();
                });
            }
        });
        main->RunCommand(QStringLiteral("B_S_SysSet"));
    }
    shootModals({QStringLiteral("a4_company")});
    main->RunCommand(QStringLiteral("B_S_ConCfg"));
    shootModals({QStringLiteral("a5_password")});
    main->RunCommand(QStringLiteral("B_S_EditMyPWD"));
    // Page 4 of the ribbon is selected before its personal-settings command runs.
    main->dxRibbon1->setCurrentPage(4);
    shootModals({QStringLiteral("a6_mycfg")});
    main->RunCommand(QStringLiteral("B_T_Wdsz"));

    // the operation log of one bill, as the bill queries open it
    shootModals({QStringLiteral("a6b_oplog")});
    ShowBillOpLog(5, 0);

    // the system log
    main->RunCommand(QStringLiteral("B_S_SysLog"));
    shot(QStringLiteral("a7_syslog"), 2000);

    // tools: backup, compaction, refresh, clock
    SetBackupFileChooser([&dir](QWidget *, bool, const QString &proposed, QString *chosen) {
        *chosen = dir.path() + QLatin1Char('/') + proposed;
        return true;
    });
    shootModals({QStringLiteral("a8_backup_done")});
    main->RunCommand(QStringLiteral("B_T_Bfsj"));
    // Each fixed wait lets the tool finish and its result box be shot before the next command
    // starts.
    QTest::qWait(3000);
    shootModals({QStringLiteral("a9_compact_done")});
    main->RunCommand(QStringLiteral("B_T_Yssj"));
    QTest::qWait(4000);
    shootModals({QStringLiteral("b1_pinyin_done")});
    main->RunCommand(QStringLiteral("B_T_Sxspm"));
    QTest::qWait(3000);
    // The clock sync targets port 9 on the local host with a 1.5 s timeout. The 700 ms shot
    // catches the busy state, and the box that follows is saved as b3_clock_failed.
    ClockSyncSettings().host = QStringLiteral("127.0.0.1");
    ClockSyncSettings().port = 9;
    ClockSyncSettings().timeoutMs = 1500;
    QTimer::singleShot(700, []() { shot(QStringLiteral("b2_clock_busy"), 0); });
    shootModals({QStringLiteral("b3_clock_failed")});
    main->RunCommand(QStringLiteral("B_T_Sxdnsj"));
    QTest::qWait(4000);
    shootModals({QStringLiteral("b4_restore_warning")});
    // This chooser returns false, so the restore ends after its warning box.
    SetBackupFileChooser([](QWidget *, bool, const QString &, QString *) { return false; });
    main->RunCommand(QStringLiteral("B_T_Hfsj"));
    QTest::qWait(2000);
    shootModals({QStringLiteral("b5_update_noinfo")});
    main->RunCommand(QStringLiteral("B_M_Update"));
    QTest::qWait(4000);
    return 0;
}
