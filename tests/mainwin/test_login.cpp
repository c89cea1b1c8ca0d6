// The login dialog on a real data file: password checks, the operator state it fills, the
// remembered login, lock mode, change of operator, and what a failing query leaves in the log.
#include "TestHelpers.h"
#include "TestSupport.h"
#include "UiDriver.h"

#include "core/widgets/Worker.h"
#include "mainwin/Clt_LoginUser.h"
#include "platform/ui/PopupEdit.h"
#include "billframe/AA_TwoQuery.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>
#include <QtTest>

#include <sys/stat.h>

// Each private slot runs once in declaration order, with init() before every test and every data
// row; the data file and the settings file persist across all of them, so later tests start from
// whatever remembered login or table contents earlier tests left, unless they reset it themselves.
class TestLogin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void checkLogin_data();
    void checkLogin();
    void operatorState_data();
    void operatorState();
    void emptyOperatorIsRefused();
    void wrongPasswordKeepsTheDialogOpen();
    void versionLabelAndEsc();
    void pickerFillsTheOperatorBox();
    void rememberedLogin();
    void rememberedLoginOnlyForThatOperator();
    void rememberedLoginNeedsThisMachinesToken();
    void untickedForgetsTheLogin();
    void lockModeAsksOnlyThePassword();
    void lockCancelOffersToEnd();
    void changeOfOperatorCancelled();
    void failingQueryLogsNoPassword();
    void plantedObjectsAreNeitherUpgradedNorRead();

private:
    // Shows a dialog of that mode and waits until its preparation is done.
    std::unique_ptr<TFrm_Clt_LoginUser> openDialog(int mode);
    // Fills in and confirms; true when the login was accepted.
    bool login(TFrm_Clt_LoginUser *dlg, const QString &name, const QString &password, bool remember = false);
    // Created once in initTestCase and kept for the whole run, so every test works on the same
    // program directory, data file and settings file.
    std::unique_ptr<TestProgramDir> m_dir;
};

// Runs once before all tests; the staff rows added here are the ones checkLogin, operatorState and
// the picker test expect by name and id.
void TestLogin::initTestCase()
{
    m_dir = std::make_unique<TestProgramDir>();
    // A failure here aborts the run, so no test is attempted against a half-made directory.
    QVERIFY2(m_dir->ok(), qPrintable(m_dir->error()));
    // Codes inserted out of order: the rights text comes sorted.
    addStaff(2, QStringLiteral("clerk"), QStringLiteral("pw1"), false, 5, 0, 1,
             {QStringLiteral("0101402"), QStringLiteral("0100102")});
    // Both name and password carry an apostrophe, so these rows show the query matches them
    // literally; the row with a doubled quote in the name must then be refused.
    addStaff(3, QStringLiteral("O'Brien"), QStringLiteral("it's"), false);
    // A QVariant of type QString holding no value is stored as SQL null, which the check below
    // confirms; id 5 differs only in holding an empty string.
    addStaff(4, QStringLiteral("nopwd"), QVariant(QMetaType(QMetaType::QString)), false);
    addStaff(5, QStringLiteral("emptypwd"), QStringLiteral(""), false);
    // Compared with the other rows, id 6 has a 1 in the sixth argument and id 7 a 0 in the
    // seventh; checkLogin expects both refused and the picker lists neither.
    addStaff(6, QStringLiteral("gone"), QStringLiteral("pw"), false, 0, 1, 1);
    addStaff(7, QStringLiteral("nologin"), QStringLiteral("pw"), false, 0, 0, 0);
    addStaff(8, QStringLiteral("norights"), QStringLiteral("pw"), false);
    QVERIFY(scalarSql(QStringLiteral("select count(*) from aa_staff where name='nopwd' and loginpwd is null")).toInt() == 1);
}

// Resets the globals a login sets, so an accepted login in one test cannot make the next one pass;
// the hook is cleared because lockCancelOffersToEnd's hook captures a local that no longer exists
// after that test.
void TestLogin::init()
{
    bLoginFirstShow = true;
    bLoginOK = false;
    TFrm_Clt_LoginUser::TerminateHook = nullptr;
}

// The spy is made before show() so a preparationDone emitted during show() is still counted.
std::unique_ptr<TFrm_Clt_LoginUser> TestLogin::openDialog(int mode)
{
    auto dlg = std::make_unique<TFrm_Clt_LoginUser>(nullptr);
    dlg->iMode = mode;
    QSignalSpy ready(dlg.get(), &TFrm_Clt_LoginUser::preparationDone);
    dlg->show();
    // wait() returns false on timeout, and isEmpty() covers a signal already recorded before the
    // wait; a timeout only warns, and the test's own checks then fail.
    if (!ready.wait(20000) && ready.isEmpty())
        qWarning("preparation did not finish");
    return dlg;
}

// An empty name leaves the operator box as it is, for retries and remembered logins; a null
// password leaves the password field untouched, while an empty non-null one clears it.
bool TestLogin::login(TFrm_Clt_LoginUser *dlg, const QString &name, const QString &password, bool remember)
{
    if (!name.isEmpty())
        dlg->Box_LoginUser->setText(name);
    if (!password.isNull()) {
        dlg->MaskEdit1->setText(password);
        // setText alone does not emit textEdited, so it is emitted by hand to make the dialog
        // react as it would to typing.
        emit dlg->MaskEdit1->textEdited(password);
    }
    dlg->CheckBox1->setChecked(remember);
    // The spy exists before the click so a refusal emitted during the click is caught.
    QSignalSpy refused(dlg, &TFrm_Clt_LoginUser::loginRefused);
    dlg->BitBtn1->click();
    (void)QTest::qWaitFor([&]() { return !dlg->isVisible() || !refused.isEmpty(); }, 20000);
    // Both the global flag and the dialog's result must show acceptance; either alone counts as a
    // failed login.
    return bLoginOK && dlg->result() == QDialog::Accepted;
}

void TestLogin::checkLogin_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("shipped administrator") << "admin" << "888888" << true;
    QTest::newRow("wrong password") << "admin" << "88888" << false;
    QTest::newRow("password is case-sensitive") << "clerk" << "PW1" << false;
    QTest::newRow("operator") << "clerk" << "pw1" << true;
    QTest::newRow("apostrophes") << "O'Brien" << "it's" << true;
    QTest::newRow("apostrophe, wrong password") << "O'Brien" << "its" << false;
    QTest::newRow("quote in the name only") << "O''Brien" << "it's" << false;
    // The null-password operator accepts only an empty entry, like id 5 with its empty-string
    // password in the rows that follow.
    QTest::newRow("no password: empty only") << "nopwd" << "" << true;
    QTest::newRow("no password: any other refused") << "nopwd" << "x" << false;
    QTest::newRow("empty password") << "emptypwd" << "" << true;
    QTest::newRow("empty password, text typed") << "emptypwd" << "x" << false;
    QTest::newRow("left the company") << "gone" << "pw" << false;
    QTest::newRow("may not log in") << "nologin" << "pw" << false;
    QTest::newRow("unknown") << "nobody" << "" << false;
    // A name containing quotes and an always-true condition is refused like any unknown name.
    QTest::newRow("injection attempt") << "admin' or '1'='1" << "x" << false;
}

// Calls the static check without a dialog; the false third argument means a typed password rather
// than the remembered token. An empty result means accepted and t holds the staff row; every
// refusal gives the same text, so a wrong name and a wrong password look alike.
void TestLogin::checkLogin()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    vdb::MemTable t;
    const QString r = TFrm_Clt_LoginUser::CheckLogin(name, password, false, t);
    QCOMPARE(r.isEmpty(), accepted);
    if (accepted)
        QCOMPARE(t.asString(QStringLiteral("name")), name);
    else
        QCOMPARE(r, QStringLiteral("操作员或密码有误，请重新输入！"));
}

// Expected globals after a login: the clerk's codes were inserted as 0101402 then 0100102 and must
// come back sorted and joined with '-', as "0100102-0101402"; idle is the fifth addStaff argument,
// 5 for the clerk.
void TestLogin::operatorState_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("rights");
    QTest::addColumn<int>("staffId");
    QTest::addColumn<int>("idle");
    QTest::newRow("administrator") << "admin" << "888888" << "管理员权限" << "" << 1 << 30;
    QTest::newRow("operator with codes") << "clerk" << "pw1" << "其他权限" << "0100102-0101402" << 2 << 5;
    QTest::newRow("operator without codes") << "norights" << "pw" << "其他权限" << "" << 8 << 0;
}

void TestLogin::operatorState()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    QFETCH(QString, role);
    QFETCH(QString, rights);
    QFETCH(int, staffId);
    QFETCH(int, idle);
    // A previous operator's rights never stay behind.
    sOperRole = QStringLiteral("管理员权限");
    sOperRights = QStringLiteral("0199999");
    auto dlg = openDialog(2);
    QVERIFY(login(dlg.get(), name, password));
    QCOMPARE(sOperName, name);
    QCOMPARE(sOperRole, role);
    QCOMPARE(sOperRights, rights);
    QCOMPARE(iOperStaffId, staffId);
    QCOMPARE(iIdleMin, idle);
    // Only staff id 1 has no department; every operator added by addStaff is expected in the same
    // one.
    QCOMPARE(sOperDept, staffId == 1 ? QString() : QStringLiteral("业务部"));
    // An accepted login clears this flag; init() sets it back for the next test.
    QVERIFY(!bLoginFirstShow);   // later dialogs are owned by the main window
}

void TestLogin::emptyOperatorIsRefused()
{
    // Earlier tests may have remembered an operator, so the remembered row is emptied to make the
    // dialog open with a blank box.
    execSql(QStringLiteral("update xt_userloginpwd set name='',pwd=''"));
    UiDriver ui;
    auto dlg = openDialog(2);
    QCOMPARE(dlg->Box_LoginUser->text(), QString());
    dlg->BitBtn1->click();
    // QTRY because the message may appear only after the event loop runs; ui.texts must hold
    // exactly this one message.
    QTRY_COMPARE(ui.texts, QStringList{QStringLiteral("操作员不能为空，请重新选择！")});
    QVERIFY(dlg->isVisible());
    QVERIFY(!bLoginOK);
}

void TestLogin::wrongPasswordKeepsTheDialogOpen()
{
    UiDriver ui;
    auto dlg = openDialog(2);
    // Wrong password: both fields keep their text, so the retry below passes a null name and only
    // changes the password.
    QVERIFY(!login(dlg.get(), QStringLiteral("clerk"), QStringLiteral("nope")));
    QTRY_COMPARE(ui.texts, QStringList{QStringLiteral("操作员或密码有误，请重新输入！")});
    QVERIFY(dlg->isVisible());
    QCOMPARE(dlg->Box_LoginUser->text(), QStringLiteral("clerk"));
    QCOMPARE(dlg->MaskEdit1->text(), QStringLiteral("nope"));
    // A second try with the right password gets in.
    QVERIFY(login(dlg.get(), QString(), QStringLiteral("pw1")));
}

void TestLogin::versionLabelAndEsc()
{
    UiDriver ui;
    auto dlg = openDialog(2);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("系统登陆"));
    QCOMPARE(dlg->LB_Ver->text(), QStringLiteral("V6.3(Build2021072301)[A4-S1]"));
    QCOMPARE(dlg->size(), QSize(680, 518));
    QVERIFY(dlg->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!dlg->mask().isEmpty());
    // Called directly; the single text recorded must be the version string shown on the label.
    dlg->LB_VerClick();
    QCOMPARE(ui.texts, QStringList{QStringLiteral("V6.3(Build2021072301)[A4-S1]")});
    // Escape leaves the dialog open, which the next line checks.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QVERIFY(dlg->isVisible());
}

void TestLogin::pickerFillsTheOperatorBox()
{
    auto dlg = openDialog(2);
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    dlg->Box_LoginUser->setText(QString());
    dlg->Box_LoginUser->showPopup();
    TFrm_AA_TwoQuery *f = dlg->Frm_AA_TwoQuery1;
    // Waits up to 10 s until the picker's query has finished and its data set is open before
    // reading rows.
    QTRY_VERIFY_WITH_TIMEOUT(!f->IsBusy() && f->FDM_Pop.active(), 10000);
    QVERIFY(!f->SpBtAdd->isVisible());
    QCOMPARE(dlg->PL_TwoQuery->width(), 400);
    QStringList names;
    // Collects the listed names row by row; ids 6 and 7 must be absent.
    for (int r = 0; r < f->FDM_Pop.rowCount(); ++r)
        names << f->FDM_Pop.value(r, QStringLiteral("name")).toString();
    // Who may log in and is in use, in key order.
    QCOMPARE(names, (QStringList{"admin", "clerk", "O'Brien", "nopwd", "emptypwd", "norights"}));
    // Row index 2, counted from 0, is O'Brien in the list above.
    f->SetCurrentRow(2);
    // Ctrl+Return in the picker's edit takes the current row into the operator box and closes the
    // popup.
    QTest::keyClick(f->Edit1, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(dlg->Box_LoginUser->text(), QStringLiteral("O'Brien"));
    QTRY_VERIFY(!dlg->Box_LoginUser->isPopupVisible());
}

void TestLogin::rememberedLogin()
{
    // With umask 022 a file created with default permissions would be 0644, so finding 0600 below
    // shows the file was created restricted; the old settings file is removed so it is created in
    // this test.
    const mode_t oldMask = ::umask(022);
    QFile::remove(AppFile(QStringLiteral("VEL63Clt.ini")));
    {
        auto dlg = openDialog(2);
        QVERIFY(login(dlg.get(), QStringLiteral("clerk"), QStringLiteral("pw1"), true));
    }
    const QString token = LoadRememberToken();
    // The token kept on this machine must be at least 64 characters.
    QVERIFY(token.size() >= 64);
    QCOMPARE(scalarSql(QStringLiteral("select name from xt_userloginpwd")).toString(), QStringLiteral("clerk"));
    const QString stored = scalarSql(QStringLiteral("select pwd from xt_userloginpwd")).toString();
    // The table holds only the digest of the token, never the token itself.
    QCOMPARE(stored, RememberTokenDigest(token));
    // No password anywhere: not in the table, not in the file on this machine.
    QVERIFY(!stored.contains(QStringLiteral("pw1")));
    QVERIFY(!m_dir->readFile(QStringLiteral("VEL63Clt.ini")).contains("pw1"));
    // The settings file with the token is the user's alone from its creation.
    QCOMPARE(fileMode(AppFile(QStringLiteral("VEL63Clt.ini"))), 0600);
    ::umask(oldMask);

    // The next dialog fills in the remembered operator and logs in without a typed password.
    bLoginOK = false;
    // Cleared so the check after the second login proves that login set the name.
    sOperName.clear();
    auto dlg = openDialog(2);
    QCOMPARE(dlg->Box_LoginUser->text(), QStringLiteral("clerk"));
    QVERIFY(dlg->CheckBox1->isChecked());
    QVERIFY(dlg->UsesRememberedLogin());
    QVERIFY(!dlg->MaskEdit1->text().isEmpty());
    // Focus goes to the confirm button because nothing needs typing.
    QCOMPARE(dlg->focusWidget(), static_cast<QWidget *>(dlg->BitBtn1));
    // Null name and null password keep the filled-in values, so the login runs on the remembered
    // token.
    QVERIFY(login(dlg.get(), QString(), QString(), true));
    QCOMPARE(sOperName, QStringLiteral("clerk"));
    // A login by token issues a new token.
    QVERIFY(LoadRememberToken() != token);
}

void TestLogin::rememberedLoginOnlyForThatOperator()
{
    {
        auto dlg = openDialog(2);
        QVERIFY(login(dlg.get(), QStringLiteral("clerk"), QStringLiteral("pw1"), true));
    }
    // Another operator with the remembered token is refused.
    vdb::MemTable t;
    // In token mode with an empty password, the token written by the clerk's login is refused for
    // any other operator and accepted for the clerk.
    QCOMPARE(TFrm_Clt_LoginUser::CheckLogin(QStringLiteral("admin"), QString(), true, t),
             QStringLiteral("操作员或密码有误，请重新输入！"));
    QVERIFY(TFrm_Clt_LoginUser::CheckLogin(QStringLiteral("clerk"), QString(), true, t).isEmpty());

    UiDriver ui;
    bLoginOK = false;
    auto dlg = openDialog(2);
    QVERIFY(dlg->UsesRememberedLogin());
    // Picking another operator drops the remembered login and its stand-in password.
    dlg->Box_LoginUser->setText(QStringLiteral("admin"));
    QVERIFY(!dlg->UsesRememberedLogin());
    QCOMPARE(dlg->MaskEdit1->text(), QString());
    dlg->BitBtn1->click();
    QTRY_COMPARE(ui.texts, QStringList{QStringLiteral("操作员或密码有误，请重新输入！")});
    QVERIFY(!bLoginOK);
}

void TestLogin::rememberedLoginNeedsThisMachinesToken()
{
    {
        auto dlg = openDialog(2);
        QVERIFY(login(dlg.get(), QStringLiteral("clerk"), QStringLiteral("pw1"), true));
    }
    // Overwrites the token on this machine with a fresh one while the table still holds the digest
    // of the old one, so the two no longer match.
    QVERIFY(SaveRememberToken(NewRememberToken()));   // a token that does not match the table
    auto dlg = openDialog(2);
    QCOMPARE(dlg->Box_LoginUser->text(), QStringLiteral("clerk"));
    QVERIFY(!dlg->UsesRememberedLogin());
    QCOMPARE(dlg->MaskEdit1->text(), QString());
    // With no usable token, the name stays filled but focus goes to the password field.
    QCOMPARE(dlg->focusWidget(), static_cast<QWidget *>(dlg->MaskEdit1));
    vdb::MemTable t;
    QVERIFY(!TFrm_Clt_LoginUser::CheckLogin(QStringLiteral("clerk"), QString(), true, t).isEmpty());
}

void TestLogin::untickedForgetsTheLogin()
{
    {
        auto dlg = openDialog(2);
        QVERIFY(login(dlg.get(), QStringLiteral("clerk"), QStringLiteral("pw1"), true));
    }
    auto dlg = openDialog(2);
    // A login with the box unticked must clear the remembered name, the stored digest and the
    // token on this machine.
    QVERIFY(login(dlg.get(), QStringLiteral("clerk"), QStringLiteral("pw1"), false));
    QCOMPARE(scalarSql(QStringLiteral("select name from xt_userloginpwd")).toString(), QString());
    QCOMPARE(scalarSql(QStringLiteral("select pwd from xt_userloginpwd")).toString(), QString());
    QCOMPARE(LoadRememberToken(), QString());
    auto next = openDialog(2);
    QCOMPARE(next->Box_LoginUser->text(), QString());
    QVERIFY(!next->CheckBox1->isChecked());
    // Nothing is remembered, so focus starts in the operator box's line edit.
    QCOMPARE(next->focusWidget(), static_cast<QWidget *>(next->Box_LoginUser->lineEdit()));
}

void TestLogin::lockModeAsksOnlyThePassword()
{
    {
        auto dlg = openDialog(2);
        QVERIFY(login(dlg.get(), QStringLiteral("clerk"), QStringLiteral("pw1"), false));
    }
    // The remembered row now names someone else, so lock mode is seen to use the operator logged
    // in above, and the final check shows it does not write this row.
    execSql(QStringLiteral("update xt_userloginpwd set name='someone',pwd='x'"));
    // Stale values, so the checks after unlocking show rights and idle minutes are read again.
    sOperRights = QStringLiteral("stale");
    iIdleMin = 99;
    UiDriver ui;
    auto dlg = openDialog(3);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("离开锁定"));
    QCOMPARE(dlg->Box_LoginUser->text(), QStringLiteral("clerk"));
    QVERIFY(!dlg->Box_LoginUser->isEnabled());
    QVERIFY(!dlg->CheckBox1->isEnabled());
    // The administrator's password does not unlock; only the locked operator's password counts,
    // and exactly one message results.
    QVERIFY(!login(dlg.get(), QString(), QStringLiteral("888888")));   // another operator's password
    QTRY_COMPARE(ui.texts.size(), 1);
    QVERIFY(login(dlg.get(), QString(), QStringLiteral("pw1")));
    // The operator's rights and preferences are read again; the remembered login is untouched.
    QCOMPARE(sOperRights, QStringLiteral("0100102-0101402"));
    QCOMPARE(iIdleMin, 5);
    QCOMPARE(scalarSql(QStringLiteral("select name from xt_userloginpwd")).toString(), QStringLiteral("someone"));
}

void TestLogin::lockCancelOffersToEnd()
{
    sOperName = QStringLiteral("clerk");
    int terminated = 0;
    // The hook stands in for ending the program so the test process survives; it only counts
    // calls.
    TFrm_Clt_LoginUser::TerminateHook = [&terminated]() { ++terminated; };
    UiDriver ui;
    bool yes = false;
    // Decides the reply to the exit question: No on the first click, Yes on the second.
    ui.answer = [&yes](const QString &) { return yes ? QMessageBox::Yes : QMessageBox::No; };
    auto dlg = openDialog(3);
    dlg->BitBtn2->click();
    QTRY_COMPARE(ui.texts, QStringList{QStringLiteral("是否确定退出？")});
    QCOMPARE(terminated, 0);
    // A No leaves the lock dialog open and nothing ended.
    QVERIFY(dlg->isVisible());   // still locked
    yes = true;
    dlg->BitBtn2->click();
    QTRY_COMPARE(terminated, 1);
    QVERIFY(!bLoginOK);
}

void TestLogin::changeOfOperatorCancelled()
{
    {
        auto dlg = openDialog(2);
        QVERIFY(login(dlg.get(), QStringLiteral("admin"), QStringLiteral("888888")));
    }
    auto dlg = openDialog(2);
    // A name typed and then cancelled must change nothing: the dialog is rejected and the
    // administrator from the previous login stays.
    dlg->Box_LoginUser->setText(QStringLiteral("clerk"));
    dlg->BitBtn2->click();
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QVERIFY(!bLoginOK);
    QCOMPARE(sOperName, QStringLiteral("admin"));
    QCOMPARE(sOperRole, QStringLiteral("管理员权限"));
}

void TestLogin::failingQueryLogsNoPassword()
{
    clearErrorLog();
    // Renaming the table makes the login query fail; it is renamed back before any check, because
    // a failing QCOMPARE returns at once and would leave later tests without the table.
    execSql(QStringLiteral("alter table aa_staff rename to aa_staff_x"));
    vdb::MemTable t;
    const QString r = TFrm_Clt_LoginUser::CheckLogin(QStringLiteral("admin"), QStringLiteral("S3cret!pw"), false, t);
    execSql(QStringLiteral("alter table aa_staff_x rename to aa_staff"));
    QCOMPARE(r, QStringLiteral("操作员或密码有误，请重新输入！"));
    const QString log = errorLogText();
    // The failure is logged with the table name, but neither the password nor the name may appear
    // in the log.
    QVERIFY2(log.contains(QStringLiteral("aa_staff")), qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("S3cret!pw")));
    QVERIFY(!log.contains(QStringLiteral("admin")));   // the name went in as a bound value
}

// At start (mode 1) a data file holding an object the program did not make is neither upgraded
// nor read while the engine check on its own thread finds the reason and ends the program.
void TestLogin::plantedObjectsAreNeitherUpgradedNorRead()
{
    clearErrorLog();
    // The trigger and the version are both restored before any check, for the same reason as in
    // the previous test.
    execSql(QStringLiteral("create trigger trg_wipe after insert on aa_goods begin delete from aa_company; end"));
    execSql(QStringLiteral("update xt_accountset set cfgvalues='1' where cfgkey='dbver'"));   // an upgrade would run
    {
        auto dlg = openDialog(1);
        // In mode 1 the operator box stays enabled, unlike in lock mode.
        QVERIFY(dlg->Box_LoginUser->isEnabled());
    }
    const QString dbver = scalarSql(QStringLiteral("select cfgvalues from xt_accountset where cfgkey='dbver'")).toString();
    execSql(QStringLiteral("drop trigger trg_wipe"));
    // Puts back the program's own version, passed as a bound value.
    execSql(QStringLiteral("update xt_accountset set cfgvalues=? where cfgkey='dbver'"), {QString::number(iAppDbVer)});
    QCOMPARE(dbver, QStringLiteral("1"));
    // Nothing may have reached the error log during this test.
    VERIFY_ERROR_LOG_EMPTY();
}

// Creates the application object and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestLogin)
#include "test_login.moc"
