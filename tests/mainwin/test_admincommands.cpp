// The administrator's tools run from the main window's commands, as an administrator uses
// them: backup and restore, compaction, key refresh, clock, online update, system settings,
// system log, the exit backup and the first-run company prompt.
#include "AdminUi.h"
#include "TestSupport.h"
#include "ErrorLogText.h"
#include "core/LocalServers.h"

#include "core/AutoUpgrader.h"
#include "core/Clt_DM2.h"
#include "core/Globals.h"
#include "core/Maintenance.h"
#include "core/WriteGuard.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "mainwin/Clt_SysCfg.h"
#include "mainwin/Clt_UserInfo.h"
#include "mainwin/Main.h"
#include "mainwin/MaintenanceCommands.h"
#include "mainwin/XT_Welcome.h"
#include "platform/db/Database.h"

#include <QDesktopServices>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QTimer>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

namespace {

// Opens a fresh connection on sConDefData for each call and returns the query's single value, so
// no connection stays open between the commands under test.
QVariant scalar(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    return c.scalar(sql, p);
}

// Like scalar, runs one statement on its own short-lived connection; the result is not checked, so
// a failing statement shows up only in the later comparisons.
void exec(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    c.exec(sql, p);
}

// Paths on the local HTTP test server: the update tests serve the signed information file here and
// the setup program at kSetupPath.
const QString kInfoPath = QStringLiteral("/down/upload/soft/x86/6.3/c/clt.inf");
const QString kSetupPath = QStringLiteral("/down/upload/soft/x86/6.3/c/cltupdate.exe");

} // namespace

// Stands in for the desktop's file manager: records the addresses it is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every address the desktop services were asked to open, in the order of the calls.
    QList<QUrl> urls;
public slots:
    // The slot's name must stay "open", because errorLogOpensTheFolderBeforeTheFirstFault
    // registers it by that name with setUrlHandler.
    void open(const QUrl &url) { urls.append(url); }
};

// Each test function gets a new program folder and a new, fully loaded main window from init, and
// cleanup takes both down again, so no state carries from one test into the next.
class TestAdminCommands : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;
    // Created in init and deleted in cleanup.
    TFrm_Main *main = nullptr;
    // Counts the calls of TFrm_Main::TerminateHook, so a test can see that the program would have
    // ended without the test process itself stopping.
    int terminated = 0;

    // Waits up to 20 seconds until the main window is enabled again and it has no running workers,
    // so the next command or check does not overlap the previous command's background work.
    void waitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(main->isEnabled() && RunningWorkers(main) == 0, 20000);
    }

private slots:
    // Logs in an administrator with staff id 1 through the globals before the main window is
    // built, then waits until the window reports that it has finished loading.
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        sOperName = QStringLiteral("admin");
        sOperRole = QStringLiteral("管理员权限");
        sOperRights.clear();
        iOperStaffId = 1;
        iIdleMin = 0;
        bLoginOK = true;
        terminated = 0;
        // Replaces the program's ending with a counter; the tests read terminated instead of
        // losing the process.
        TFrm_Main::TerminateHook = [this]() { ++terminated; };
        EnsureWaitWindow();
        main = new TFrm_Main;
        // The spy is made before show so that a loadFinished emitted during showing is not missed;
        // the wait fails the test after 20 seconds.
        QSignalSpy done(main, &TFrm_Main::loadFinished);
        main->show();
        QVERIFY(done.wait(20000));
    }
    // Puts the file chooser, the setup runner and the clock settings back to their defaults, then
    // waits for every worker before the window and Clt_DM1 are deleted, so no worker is still
    // running when they go away.
    void cleanup()
    {
        SetBackupFileChooser({});
        SetUpdateSetupRunner({});
        ClockSyncSettings() = ClockSyncConfig();
        WaitForAllWorkers(20000);
        delete main;
        main = nullptr;
        delete Clt_DM1;
        Clt_DM1 = nullptr;
        dir.reset();
    }

    void backupThenRestoreFromTheRibbon()
    {
        AdminUi ui;
        // Every question the commands ask is answered with Ok.
        ui.answer = [](const QString &) { return QMessageBox::Ok; };
        // Goods row 700 exists at backup time; it is deleted before the restore, so finding it
        // again afterwards proves that the restore brought the backup's data back.
        exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name) values(700,'G700','喷绘布')"));
        QString proposed;
        QList<bool> saves;
        const QString file = dir->path() + QStringLiteral("/保存/my.bak");
        QDir().mkpath(dir->path() + QStringLiteral("/保存"));
        // Stands in for the file dialog: it records whether a save or an open dialog was asked for
        // and which name was proposed, then always picks the same file.
        SetBackupFileChooser([&](QWidget *, bool save, const QString &p, QString *chosen) {
            saves << save;
            proposed = p;
            *chosen = file;
            return true;
        });
        main->RunCommand(QStringLiteral("B_T_Bfsj"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.texts, QStringList{QStringLiteral("备份成功！")}, 20000);
        // The proposed name comes from ManualBackupFileName with today's date and the operator's
        // name.
        QCOMPARE(proposed, ManualBackupFileName(QDate::currentDate(), QStringLiteral("admin")));
        QVERIFY(QFileInfo::exists(file));
        waitIdle();

        exec(QStringLiteral("delete from aa_goods where goodsid=700"));
        SetBackupFileChooser([&](QWidget *, bool save, const QString &, QString *chosen) {
            saves << save;
            *chosen = file;
            return true;
        });
        ui.texts.clear();
        main->RunCommand(QStringLiteral("B_T_Hfsj"));
        // The restore shows two messages: the warning before it starts and the success message.
        QTRY_COMPARE_WITH_TIMEOUT(ui.texts.size(), 2, 20000);
        QCOMPARE(ui.texts.at(0), RestoreWarningText());
        QCOMPARE(ui.texts.at(1), QStringLiteral("恢复成功！系统将退出，请重新打开系统！"));
        // The backup asked for a save dialog and the restore for an open dialog.
        QCOMPARE(saves, (QList<bool>{true, false}));
        QCOMPARE(terminated, 1);   // ended at once: no exit question, no exit backup
        // After a restore no exit backup folder is made.
        QVERIFY(!QFileInfo::exists(ExitBackupFolder()));
        QCOMPARE(scalar(QStringLiteral("select name from aa_goods where goodsid=700")).toString(), QStringLiteral("喷绘布"));
    }

    void restoreCancelledOrRefusedChangesNothing()
    {
        AdminUi ui;
        // Cancel at the warning before the restore: the test then checks that the file chooser is
        // never reached.
        ui.answer = [](const QString &) { return QMessageBox::Cancel; };
        bool asked = false;
        SetBackupFileChooser([&](QWidget *, bool, const QString &, QString *) {
            asked = true;
            return false;
        });
        main->RunCommand(QStringLiteral("B_T_Hfsj"));
        // Only the warning is shown.
        QTRY_COMPARE(ui.texts.size(), 1);
        QVERIFY(!asked);

        // a file that is no backup: refused, the program goes on
        const QString bad = dir->path() + QStringLiteral("/bad.BAK");
        { QFile f(bad); QVERIFY(f.open(QIODevice::WriteOnly)); f.write(QByteArray(4096, 'x')); }
        ui.answer = [](const QString &) { return QMessageBox::Ok; };
        SetBackupFileChooser([&](QWidget *, bool, const QString &, QString *chosen) {
            *chosen = bad;
            return true;
        });
        ui.texts.clear();
        main->RunCommand(QStringLiteral("B_T_Hfsj"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.texts.size(), 2, 20000);
        // Only the start of the second message is fixed; text may follow it.
        QVERIFY(ui.texts.at(1).startsWith(QStringLiteral("所选文件不是有效的数据备份，现有数据没有任何改动！")));
        QCOMPARE(terminated, 0);
        waitIdle();
        // The data file still opens and still has staff after the refused restore.
        QVERIFY(scalar(QStringLiteral("select count(*) from aa_staff")).toInt() >= 1);
    }

    void compactionKeyRefreshAndClock()
    {
        AdminUi ui;
        main->RunCommand(QStringLiteral("B_T_Yssj"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.texts, QStringList{QStringLiteral("压缩成功！")}, 20000);
        waitIdle();
        // After compaction the idle-lock timer runs again.
        QVERIFY(main->LockTM->isActive());   // the idle lock runs again afterwards

        ui.texts.clear();
        // Sets the stored key for aa_staff to 0; the refresh must raise it to the highest staffid
        // in the table.
        exec(QStringLiteral("update xt_tablekey set maxkey=0 where tablename='aa_staff'"));
        main->RunCommand(QStringLiteral("B_T_Sxzjz"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.texts, QStringList{QStringLiteral("刷新成功！")}, 20000);
        QCOMPARE(scalar(QStringLiteral("select maxkey from xt_tablekey where tablename='aa_staff'")).toInt(),
                 scalar(QStringLiteral("select max(staffid) from aa_staff")).toInt());
        waitIdle();

        // A local SNTP test server; the clock settings point the command at it with a timeout of
        // 3000 ms.
        SntpTestServer server(QStringLiteral("good"), 5000);
        qint64 setTo = 0;
        ClockSyncSettings().host = QStringLiteral("127.0.0.1");
        ClockSyncSettings().port = server.port();
        ClockSyncSettings().timeoutMs = 3000;
        // The setter only records the time it was given, so the machine's clock is never changed;
        // any value above zero counts as set.
        ClockSyncSettings().setter = [&setTo](qint64 ms, QString *) {
            setTo = ms;
            return true;
        };
        ui.texts.clear();
        main->RunCommand(QStringLiteral("B_T_Sxdnsj"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.texts, QStringList{QStringLiteral("刷新成功！")}, 20000);
        QVERIFY(setTo > 0);
        waitIdle();

        // without the right to set the clock the command says so
        ClockSyncSettings().setter = [](qint64, QString *e) {
            *e = QStringLiteral("当前用户没有修改系统时间的权限");
            return false;
        };
        ui.texts.clear();
        main->RunCommand(QStringLiteral("B_T_Sxdnsj"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.texts.size(), 1, 20000);
        QCOMPARE(ui.texts.first(), QStringLiteral("刷新失败！\r\n原因：当前用户没有修改系统时间的权限"));
    }

    void onlineUpdate()
    {
        HttpTestServer http;
        http.start();
        const QString host = QStringLiteral("http://127.0.0.1:%1").arg(http.waitForPort());
        QByteArray publicKey, secretKey;
        // A fresh key pair for each run: the public key goes into the ini in base64, and the
        // secret key signs the information file.
        NewUpdateSigningKeys(&publicKey, &secretKey);
        {
            QSettings ini(AppFile(QStringLiteral("VEL63Clt.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("updatehost"), host);
            ini.setValue(QStringLiteral("updatepubkey"), QString::fromLatin1(publicKey.toBase64()));
        }
        // Clt_DM1 is made only after the ini holds the update host and the public key; cleanup
        // deletes it and sets it back to null.
        Clt_DM1 = new TClt_DM1;
        // The setup program is a short shell script padded with 3000 bytes; the signed information
        // file carries its SHA-256, so any byte changed on the server breaks the match.
        const QByteArray setup = QByteArray("#!/bin/sh\nexit 0\n") + QByteArray(3000, 'u');
        const QByteArray info = SignUpdateInfo("[Update]\nVersionNumber=2\nVersionDate=2021-08-01\n[SHA256]\ncltupdate.exe="
                                                   + Sha256Hex(setup) + "\n",
                                               secretKey);
        http.setBody(kInfoPath, info);
        QStringList started;
        // Records each setup file handed over instead of running it.
        SetUpdateSetupRunner([&started](const QString &f) {
            started << f;
            return true;
        });
        // Downloads go into the test folder; the folder is reset to an empty string at the end of
        // the test.
        SetUpdateDownloadFolder(dir->path() + QStringLiteral("/download"));

        // a tampered setup program never runs and the program stays
        AdminUi ui;
        // Replaces byte 20 of the setup program with '!', so its SHA-256 no longer matches the one
        // in the information file.
        http.setBody(kSetupPath, QByteArray(setup).replace(20, 1, "!"));
        main->RunCommand(QStringLiteral("B_M_Update"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.texts.size(), 2, 20000);
        QVERIFY(ui.texts.at(0).startsWith(QStringLiteral("发现新版本（版本号：2")));
        QCOMPARE(ui.texts.at(1), TAutoUpgrader::ChecksumMismatchText());
        QCOMPARE(started, QStringList());
        waitIdle();
        QVERIFY(main->isVisible());
        QCOMPARE(terminated, 0);

        // the good one runs, and the program closes without the exit question
        http.setBody(kSetupPath, setup);
        ui.texts.clear();
        main->RunCommand(QStringLiteral("B_M_Update"));
        // The good setup program is started once, and the program ends without the exit question:
        // bSkipExitAsk is set.
        QTRY_COMPARE_WITH_TIMEOUT(terminated, 1, 20000);
        QCOMPARE(started.size(), 1);
        QVERIFY(ui.texts.size() == 1 && ui.texts.first().startsWith(QStringLiteral("发现新版本")));
        QVERIFY(main->bSkipExitAsk);
        // the shut-down made the exit backup
        QVERIFY(QFileInfo::exists(ExitBackupFileName(QDate::currentDate(), QStringLiteral("admin"))));
        SetUpdateDownloadFolder(QString());
    }

    void noNewerVersionIsReported()
    {
        HttpTestServer http;
        http.start();
        QByteArray publicKey, secretKey;
        NewUpdateSigningKeys(&publicKey, &secretKey);
        {
            QSettings ini(AppFile(QStringLiteral("VEL63Clt.ini")), QSettings::IniFormat);
            ini.setValue(QStringLiteral("updatehost"), QStringLiteral("http://127.0.0.1:%1").arg(http.waitForPort()));
            ini.setValue(QStringLiteral("updatepubkey"), QString::fromLatin1(publicKey.toBase64()));
        }
        Clt_DM1 = new TClt_DM1;
        // The server offers version 1, which the command reports as no update.
        http.setBody(kInfoPath, SignUpdateInfo("[Update]\nVersionNumber=1\n", secretKey));
        AdminUi ui;
        main->RunCommand(QStringLiteral("B_M_Update"));
        QTRY_COMPARE_WITH_TIMEOUT(ui.texts, QStringList{TAutoUpgrader::NoUpdateText()}, 20000);
        waitIdle();
        // The exit question is not switched off when there is no update.
        QVERIFY(!main->bSkipExitAsk);   // a later close still asks
    }

    void systemSettingsSaveReloadsTheMainWindow()
    {
        AdminUi ui;
        // Queued before RunCommand so that it runs while the settings dialog is open: it waits for
        // the dialog's 12 rows, changes softname and clicks BitBtn4.
        QTimer::singleShot(0, this, [this]() {
            QTRY_VERIFY(qobject_cast<TFrm_Clt_SysCfg *>(QApplication::activeModalWidget()));
            auto *d = qobject_cast<TFrm_Clt_SysCfg *>(QApplication::activeModalWidget());
            QTRY_VERIFY_WITH_TIMEOUT(!d->IsBusy() && d->FDM_Master1.rowCount() == 12, 10000);
            const int r = d->FDM_Master1.find(QStringLiteral("cfgkey"), QStringLiteral("softname"));
            d->FDM_Master1.setValue(r, d->FDM_Master1.fieldIndex(QStringLiteral("cfgvalues")), QStringLiteral("大海记账"));
            d->BitBtn4->click();
        });
        QSignalSpy done(main, &TFrm_Main::loadFinished);
        main->RunCommand(QStringLiteral("B_S_SysSet"));
        // A second loadFinished means that the main window reloaded; its title now shows the new
        // softname and bReload is 1.
        QVERIFY(done.wait(20000));
        QCOMPARE(main->windowTitle(), QStringLiteral("大海记账"));
        QCOMPARE(main->bReload, 1);
    }

    void systemLogOpensAsAChildWithItsTab()
    {
        main->RunCommand(QStringLiteral("B_S_SysLog"));
        QTRY_VERIFY(main->ChildCaptions().contains(QStringLiteral("系统日志")));
        QVERIFY(main->TabCaptions().contains(QStringLiteral("系统日志")));
        // Running the command again only brings the open child forward, so there is still just one
        // system log child.
        main->RunCommand(QStringLiteral("B_S_SysLog"));   // only activated the second time
        QCOMPARE(main->ChildCaptions().count(QStringLiteral("系统日志")), 1);
    }

    // An operator deleted or set 离职 in another copy after he logged in is refused by the file
    // tools when they work, and told so; nothing is written and the error log stays empty.
    void goneOperatorIsRefusedAtTheWork_data()
    {
        // Four commands, each with two changes to staff 1, make eight rows: the staff row deleted,
        // or useflag set to 1.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("change");
        for (const char *command : {"B_T_Bfsj", "B_T_Hfsj", "B_T_Yssj", "B_T_Sxzjz"}) {
            QTest::addRow("%s, deleted", command) << command << "delete from aa_staff where staffid=1";
            QTest::addRow("%s, 离职", command) << command << "update aa_staff set useflag=1 where staffid=1";
        }
    }
    // Each row changes staff 1 after init has logged it in, then runs the command and expects the
    // refusal built by OperatorGoneText for admin as the last message.
    void goneOperatorIsRefusedAtTheWork()
    {
        QFETCH(QString, command);
        QFETCH(QString, change);
        AdminUi ui;
        ui.answer = [](const QString &) { return QMessageBox::Ok; };
        const QString file = dir->path() + QStringLiteral("/保存/my.bak");
        QDir().mkpath(dir->path() + QStringLiteral("/保存"));
        // For a restore a valid backup has to exist first; goods row 700 is added after it, so a
        // restore that went ahead would remove the row, and the count of 1 shows that nothing was
        // restored.
        if (command == QLatin1String("B_T_Hfsj")) {
            QCOMPARE(BackupDataFile(file), QString());
            exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name) values(700,'G700','喷绘布')"));
        }
        SetBackupFileChooser([&](QWidget *, bool, const QString &, QString *chosen) {
            *chosen = file;
            return true;
        });
        exec(change);
        main->RunCommand(command);
        const QString refusal = OperatorGoneText(QStringLiteral("admin"));
        QTRY_VERIFY_WITH_TIMEOUT(!ui.texts.isEmpty() && ui.texts.last().contains(refusal), 20000);
        waitIdle();
        QCOMPARE(terminated, 0);
        // A refused backup leaves no file behind.
        if (command == QLatin1String("B_T_Bfsj"))
            QVERIFY(!QFileInfo::exists(file));
        if (command == QLatin1String("B_T_Hfsj"))
            QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid=700")).toInt(), 1);
        // The refusal is an expected outcome, so nothing may have been written to the error log.
        VERIFY_ERROR_LOG_EMPTY();
    }

    void nonAdministratorIsRefused()
    {
        AdminUi ui;
        // With any role other than 管理员权限, the three system commands give the message about the
        // administrator flag, and the backup gives the rights message.
        sOperRole = QStringLiteral("其他权限");
        for (const char *c : {"B_S_SysSet", "B_S_SysLog", "B_S_ConCfg"}) {
            ui.texts.clear();
            main->RunCommand(QLatin1String(c));
            QTRY_COMPARE(ui.texts.size(), 1);
            QVERIFY(ui.texts.first().contains(QStringLiteral("勾选管理员标志")));
        }
        ui.texts.clear();
        main->RunCommand(QStringLiteral("B_T_Bfsj"));
        QTRY_COMPARE(ui.texts.size(), 1);
        QCOMPARE(ui.texts.first(), QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->备份数据中添加【新增】权限！"));
    }

    // The welcome page's links run the commands with their own tests.
    void welcomeLinkRunsTheCommand()
    {
        TFrm_XT_Welcome *welcome = nullptr;
        // Finds the welcome page among the MDI children; the test fails if there is none.
        for (QMdiSubWindow *sw : main->Children())
            if (auto *w = qobject_cast<TFrm_XT_Welcome *>(sw->widget()))
                welcome = w;
        QVERIFY(welcome);
        AdminUi ui;
        sOperRole = QStringLiteral("其他权限");
        // The link is the page file's URL with index.html replaced by ShowForm_XTSZ, as a click on
        // the page would make it.
        welcome->OpenLink(QUrl::fromLocalFile(TFrm_XT_Welcome::PageFile()).toString().replace(
            QStringLiteral("index.html"), QStringLiteral("ShowForm_XTSZ")));
        QTRY_COMPARE(ui.texts.size(), 1);
        QVERIFY(ui.texts.first().contains(QStringLiteral("勾选管理员标志")));
        ui.texts.clear();
        // ShowForm_YSK shows no message; the 100 ms wait gives a late message time to appear.
        welcome->OpenLink(QStringLiteral("ShowForm_YSK"));   // a figure: nothing happens
        QTest::qWait(100);
        QCOMPARE(ui.texts, QStringList());
    }

    // The start-up prompt: "下次再说" closes it without writing anything.
    void firstRunCompanyPrompt()
    {
        // Marks the prompt as the first showing; after the dialog it must be cleared.
        bUserInfoFirstShow = true;
        bool checked = false;
        // Queued before the modal dialog opens: it checks the first-run title, the button text,
        // iMode 0 and that the dialog has no parent, then clicks BitBtn1.
        QTimer::singleShot(0, this, [&checked]() {
            QTRY_VERIFY(qobject_cast<TFrm_Clt_UserInfo *>(QApplication::activeModalWidget()));
            auto *d = qobject_cast<TFrm_Clt_UserInfo *>(QApplication::activeModalWidget());
            QTRY_VERIFY_WITH_TIMEOUT(!d->IsBusy() && !d->Edit3->text().isEmpty(), 10000);
            QCOMPARE(d->windowTitle(), QStringLiteral("请填写您的公司或个人信息"));
            QCOMPARE(d->BitBtn1->text(), QStringLiteral("下次再说(&C)"));
            QCOMPARE(d->iMode, 0);
            QVERIFY(!d->parentWidget());   // the first dialog of the process stands alone
            checked = true;
            d->BitBtn1->click();
        });
        RunUserInfoDialog(0, true);
        QVERIFY(checked);
        QVERIFY(!bUserInfoFirstShow);
        // Closing with BitBtn1 leaves the stored company name as it was.
        QCOMPARE(scalar(QStringLiteral("select username from xt_userinfo")).toString(), QStringLiteral("栖墨广告公司"));
    }

    // 错误日志 opens the log folder even before the first fault has made it.
    void errorLogOpensTheFolderBeforeTheFirstFault()
    {
        const QString folder = AppFile(QStringLiteral("ErrorLog"));
        // The folder is removed so the command has to create it before opening it.
        QDir(folder).removeRecursively();
        UrlCatcher catcher;
        // The file scheme is sent to the catcher only for this one command and is unset at once,
        // so no real file manager opens.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        const bool ran = main->RunCommand(QStringLiteral("B_T_Cwrz"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QVERIFY(ran);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(catcher.urls.size(), 1);
        // The address opened is the ErrorLog folder's absolute path.
        QCOMPARE(catcher.urls.first().toLocalFile(), QFileInfo(folder).absoluteFilePath());
    }
};

// QTEST_MAIN builds the application object that the windows and dialogs of these tests need.
QTEST_MAIN(TestAdminCommands)
#include "test_admincommands.moc"
