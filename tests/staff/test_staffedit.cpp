// The staff editor with its rights matrix over the real data file: new staff members numbered
// by the save, edits that write only what changed, the stored password hash left alone, the
// rights saved with the record in one save and read by a later login. With VEL_SHOT_DIR set it
// saves screenshots of both tabs.
#include "PickerTestHelpers.h"
#include "StaffTestData.h"
#include "TestSupport.h"
#include "ErrorLogText.h"

#include "core/Clt_DM2.h"
#include "core/DataAccess.h"
#include "core/InUse.h"
#include "core/WriteGuard.h"
#include "core/TextUtils.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/WaitLoading1.h"
#include "mainwin/Clt_LoginUser.h"
#include "mainwin/Main.h"
#include "platform/ui/PopupEdit.h"
#include "platform/grid/DataGrid.h"
#include "staff/AA_StaffEdit1.h"
#include "staff/AA_StaffList.h"
#include "staff/AA_StaffRights.h"
#include "staff/Clt_DepartmentEdit1.h"
#include "staff/StaffEditors.h"
#include "billframe/PickerEditors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// Waits up to 20 seconds for the background work started by the widget to finish; each save or
// load is checked only after this returns true.
bool settled(QObject *w)
{
    return WaitForWorkers(w, 20000);
}

// Reads the first value of the query as an int; the tests also use it to fetch a single staffid,
// and a query that finds no row reads as 0 under QVariant::toInt.
int count(const QString &sql, const vdb::Params &p = {})
{
    return scalarSql(sql, p).toInt();
}

// Reads the stored rights of one staff member straight from the data file on its own connection,
// sorted by tablecode, so comparisons do not depend on the order in which the save wrote the rows.
QStringList rightsOf(int staffId)
{
    vdb::Connection c(sConDefData);
    const vdb::MemTable t =
        c.select(QStringLiteral("select tablecode from xt_authoritydetail where staffid=? order by tablecode"), {staffId});
    QStringList codes;
    for (int r = 0; r < t.rowCount(); ++r)
        codes << t.value(r, 0).toString();
    return codes;
}

} // namespace

class TestStaffEdit : public QObject {
    Q_OBJECT
private slots:
    // Each test starts from a fresh program directory with the operator as administrator. It adds
    // staff 2 to 4, gives staff 2 a hashed password, a birthday and two rights rows with keys 50
    // and 51, and opens the staff list.
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        operatorIsAdmin();
        EnsureWaitWindow();
        addStaffRows(2, 3, QStringLiteral("业务部"));   // 2..4, codes T0002..T0004
        execSql(QStringLiteral("update aa_staff set loginpwd=?,birthday='1990-05-06' where staffid=2"),
                {HashPassword(QStringLiteral("s3cret"))});
        execSql(QStringLiteral("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values(50,2,'0100402'),(51,2,'0100902')"));
        // Raised to 51 to match the two rows inserted by hand, so keys taken by later saves do not
        // collide with them.
        execSql(QStringLiteral("update xt_tablekey set maxkey=51 where tablename='xt_authoritydetail'"));
        list = std::make_unique<TFrm_AA_StaffList>();
        list->show();
        QVERIFY(settled(list.get()));
        // The grid is only used once the list has loaded and its tree holds its single top-level
        // item.
        QTRY_VERIFY(list->TreeView1->topLevelItemCount() == 1);
    }
    // The list goes first and its workers are waited for before the program directory is removed,
    // so no worker still touches the data file when it is deleted.
    void cleanup()
    {
        list.reset();
        QVERIFY(WaitForAllWorkers(20000));
        dir.reset();
    }

    void newStaffIsNumberedAndAppended()
    {
        // Computed before the save, so the code the save assigns must equal the next code this
        // call predicts.
        const QString expected = NewBillCodeStandalone(3);
        QVERIFY(!expected.isEmpty());
        std::unique_ptr<TFrm_AA_StaffEdit1> dlg(open(0));
        // A cleared form: 登陆标志 and 收款人标志 ticked, no dates, no update line.
        QVERIFY(dlg->CB_DL->isChecked());
        QVERIFY(dlg->CB_SKR->isChecked());
        QVERIFY(!dlg->CB_LZ->isChecked() && !dlg->CB_GLY->isChecked() && !dlg->CB_FKR->isChecked());
        QCOMPARE(TFrm_AA_StaffEdit1::DateBoxText(dlg->Edit_D1), QString());
        QVERIFY(dlg->LB_UpdateLog->isHidden());
        QCOMPARE(dlg->Box_EDU->count(), 10);
        dlg->Edit1->setText(QStringLiteral("王小明"));
        // setText alone does not emit editingFinished, so the signal is emitted by hand to run the
        // dialog's mnemonic fill.
        emit dlg->Edit1->editingFinished();
        QCOMPARE(dlg->Edit2->text(), PinyinInitials(QStringLiteral("王小明")));
        // Surrounding spaces are trimmed. Characters 7 to 14 of the 18-digit number, 19880229,
        // give the birthday 1988-02-29, which is valid because 1988 is a leap year.
        dlg->Edit9->setText(QStringLiteral(" 110105198802290013 "));
        emit dlg->Edit9->editingFinished();
        QCOMPARE(TFrm_AA_StaffEdit1::DateBoxText(dlg->Edit_D1), QStringLiteral("1988-02-29"));
        // The apostrophe must reach the database unchanged, so the text is bound rather than
        // pasted into SQL.
        dlg->Memo1->setPlainText(QStringLiteral("it's"));
        const int before = list->FDM_Master1.rowCount();
        dlg->BitBtn2->click();
        QVERIFY(settled(dlg.get()));
        QVERIFY(!dlg->isVisible());
        const int id = count(QStringLiteral("select staffid from aa_staff where name='王小明'"));
        // Rows 1 to 4 already exist, so a freshly numbered member has a higher staffid.
        QVERIFY(id > 4);
        QCOMPARE(scalarSql(QStringLiteral("select tablecode from aa_staff where staffid=?"), {id}).toString(), expected);
        QCOMPARE(scalarSql(QStringLiteral("select remark from aa_staff where staffid=?"), {id}).toString(), QStringLiteral("it's"));
        // A new member gets no password hash and no entry date. The ticked defaults are stored as
        // 1, and updateop records the operator.
        QCOMPARE(count(QStringLiteral("select count(*) from aa_staff where staffid=? and loginflag=1 and sk_flag=1 and "
                                      "gly_flag=0 and updateop='admin' and loginpwd is null and entrydate is null"), {id}),
                 1);
        // The saved row is the list's new last row, with its key and code.
        QCOMPARE(list->FDM_Master1.rowCount(), before + 1);
        // Row index `before` is the first index past the old rows, so the new record must have
        // been appended, not inserted elsewhere.
        QCOMPARE(list->FDM_Master1.value(before, QStringLiteral("staffid")).toInt(), id);
        QCOMPARE(list->FDM_Master1.value(before, QStringLiteral("tablecode")).toString(), expected);
    }

    void saveAndAddKeepsTheDialogOpen()
    {
        // BitBtn1 is 保存新增: it saves and keeps the dialog open for the next member.
        std::unique_ptr<TFrm_AA_StaffEdit1> dlg(open(0));
        dlg->Edit1->setText(QStringLiteral("甲"));
        // T0003 belongs to staff 3, so the save is refused with the duplicate-code box, and the
        // typed name is left in place.
        dlg->Edit3->setText(QStringLiteral("T0003"));
        QStringList texts;
        answerNextBox(QMessageBox::Ok, &texts);
        dlg->BitBtn1->click();
        QTRY_COMPARE(texts, QStringList{QStringLiteral("员工编号重复！")});
        QVERIFY(settled(dlg.get()));
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->Edit1->text(), QStringLiteral("甲"));
        dlg->Edit3->setText(QStringLiteral("X01"));
        dlg->BitBtn1->click();
        QVERIFY(settled(dlg.get()));
        QVERIFY(dlg->isVisible());
        // A successful 保存新增 clears the form for the next entry.
        QCOMPARE(dlg->Edit1->text(), QString());
        QCOMPARE(count(QStringLiteral("select count(*) from aa_staff where tablecode='X01' and name='甲'")), 1);
        // Empty name: refused before anything is saved.
        texts.clear();
        answerNextBox(QMessageBox::Ok, &texts);
        dlg->BitBtn1->click();
        QTRY_COMPARE(texts, QStringList{QStringLiteral("员工姓名不能为空！")});
    }

    void editWritesChangesAndKeepsThePassword()
    {
        // Read before the edit so the test can prove that the save never rewrites loginpwd.
        const QString hashBefore = scalarSql(QStringLiteral("select loginpwd from aa_staff where staffid=2")).toString();
        // A code shared with another row (from outside the dialog) is no obstacle when unchanged.
        execSql(QStringLiteral("update aa_staff set tablecode='T0002' where staffid=3"));
        list->cxGrid1->setCurrentRow(list->FDM_Master1.find(QStringLiteral("staffid"), 2));
        std::unique_ptr<TFrm_AA_StaffEdit1> dlg(open(1));
        QCOMPARE(dlg->Edit1->text(), QStringLiteral("员工2"));
        QCOMPARE(TFrm_AA_StaffEdit1::DateBoxText(dlg->Edit_D1), QStringLiteral("1990-05-06"));
        QVERIFY(dlg->LB_UpdateLog->isVisible() || !dlg->LB_UpdateLog->isHidden());
        // Nothing on the dialog holds the stored hash.
        for (QLineEdit *e : dlg->findChildren<QLineEdit *>())
            QVERIFY(!e->text().contains(QStringLiteral("$argon2")));
        // The apostrophe is checked below with the SQL literal 'O''Hara', its escaped form.
        dlg->Edit1->setText(QStringLiteral("O'Hara"));
        // An empty date clears the birthday, and the save stores it as null.
        TFrm_AA_StaffEdit1::SetDateBox(dlg->Edit_D1, QDate());
        dlg->CB_YWY->setChecked(true);
        dlg->BitBtn2->click();
        QVERIFY(settled(dlg.get()));
        QVERIFY(!dlg->isVisible());
        QCOMPARE(count(QStringLiteral("select count(*) from aa_staff where staffid=2 and name='O''Hara' and birthday is null "
                                      "and ywy_flag=1 and tablecode='T0002' and updateop='admin'")),
                 1);
        const QString hashAfter = scalarSql(QStringLiteral("select loginpwd from aa_staff where staffid=2")).toString();
        QCOMPARE(hashAfter, hashBefore);
        // The kept value is still an Argon2id hash that verifies against the original password.
        QVERIFY(hashAfter.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(VerifyPassword(hashAfter, QStringLiteral("s3cret")));
        // The list's row was rewritten in place.
        const int row = list->FDM_Master1.find(QStringLiteral("staffid"), 2);
        // The edit updates the list's existing row rather than appending a new one.
        QCOMPARE(list->FDM_Master1.value(row, QStringLiteral("name")).toString(), QStringLiteral("O'Hara"));

        // Changing the code to one in use is refused; an empty code for 保存退出 too.
        list->cxGrid1->setCurrentRow(row);
        // The dialog is reopened on the same row, which now carries the saved name.
        dlg.reset(open(1));
        QStringList texts;
        dlg->Edit3->setText(QStringLiteral("T0004"));
        answerNextBox(QMessageBox::Ok, &texts);
        dlg->BitBtn2->click();
        QTRY_COMPARE(texts, QStringList{QStringLiteral("员工编号重复！")});
        QVERIFY(settled(dlg.get()));
        // A code of one space counts as empty, so the text is trimmed before the check.
        dlg->Edit3->setText(QStringLiteral(" "));
        answerNextBox(QMessageBox::Ok, &texts);
        dlg->BitBtn2->click();
        // texts keeps the earlier duplicate message, so the second box makes its size 2.
        QTRY_COMPARE(texts.size(), 2);
        QCOMPARE(texts.last(), QStringLiteral("员工编号不能为空！"));
        // Neither refused save touched the stored code.
        QCOMPARE(count(QStringLiteral("select count(*) from aa_staff where staffid=2 and tablecode='T0002'")), 1);
    }

    void rightsAreSavedWithTheRecord()
    {
        list->cxGrid1->setCurrentRow(list->FDM_Master1.find(QStringLiteral("staffid"), 2));
        std::unique_ptr<TFrm_AA_StaffEdit1> dlg(open(1));
        // Mark and ToggleRightCell take a module number and a column, while item and
        // setCurrentCell take grid rows; item(3, 1) is the name cell of module 4. The asserts pair
        // module 4, column 2 with tablecode 0100402, and module 9, column 2 with 0100902.
        TStaffRightsGrid *g = dlg->StringGrid1;
        QCOMPARE(g->Mark(4, 2), QStringLiteral("√"));
        QCOMPARE(g->Mark(9, 2), QStringLiteral("√"));
        QCOMPARE(g->item(3, 1)->text(), QStringLiteral("员工目录"));
        // Clear a loaded mark, set one and clear it again, set another.
        g->ToggleRightCell(9, 2);
        g->ToggleRightCell(14, 3);
        // A double toggle restores the loaded state, so IsChanged reports no change and nothing is
        // written for that cell.
        g->ToggleRightCell(14, 3);
        QVERIFY(!g->IsChanged(14, 3));
        g->ToggleRightCell(14, 2);
        // Column 1 holds the module name, so toggling it changes no right.
        g->ToggleRightCell(1, 1);   // the name column is no right
        if (!shotDir().isEmpty()) {
            dlg->PageControl1->setCurrentIndex(1);
            QVERIFY(dlg->grab().save(shotDir() + QStringLiteral("/staff_rights.png")));
            dlg->PageControl1->setCurrentIndex(0);
        }
        dlg->BitBtn2->click();
        QVERIFY(settled(dlg.get()));
        // The result of the toggles is 0100902 removed, 0101402 added and 0100402 kept.
        QCOMPARE(rightsOf(2), (QStringList{QStringLiteral("0100402"), QStringLiteral("0101402")}));
        // The untouched row kept its key: only the changes were written.
        QCOMPARE(count(QStringLiteral("select count(*) from xt_authoritydetail where authoritydetailid=50")), 1);

        // 添加所有权限 for a new staff member: 360 rows with its key.
        dlg.reset(open(0));
        dlg->Edit1->setText(QStringLiteral("全权"));
        // N4 marks all 36 modules across columns 2 to 11, giving 36 × 10 = 360 rows, the first
        // 0100102 and the last 0103611.
        dlg->StringGrid1->N4->trigger();
        dlg->BitBtn2->click();
        QVERIFY(settled(dlg.get()));
        const int id = count(QStringLiteral("select staffid from aa_staff where name='全权'"));
        QCOMPARE(rightsOf(id).size(), 360);
        QCOMPARE(rightsOf(id).first(), QStringLiteral("0100102"));
        QCOMPARE(rightsOf(id).last(), QStringLiteral("0103611"));
        // Opened again for that member: 清除所有权限 deletes them all.
        list->cxGrid1->setCurrentRow(list->FDM_Master1.find(QStringLiteral("staffid"), id));
        dlg.reset(open(1));
        QCOMPARE(dlg->StringGrid1->Mark(36, 11), QStringLiteral("√"));
        // N5 clears every mark, and the save deletes all 360 rows.
        dlg->StringGrid1->N5->trigger();
        dlg->BitBtn2->click();
        QVERIFY(settled(dlg.get()));
        QCOMPARE(rightsOf(id).size(), 0);
    }

    // Each member saved with 保存新增 starts the next with a clean matrix and change log; one
    // opened for editing and saved as new copies the marks shown and leaves the original's.
    void rightsStartCleanForEachNewMember()
    {
        std::unique_ptr<TFrm_AA_StaffEdit1> dlg(open(0));
        dlg->Edit1->setText(QStringLiteral("甲"));
        // Module 4, column 2 is saved for 甲 only. The checks after the second save show that 乙
        // inherits none of it.
        dlg->StringGrid1->ToggleRightCell(4, 2);
        dlg->BitBtn1->click();
        QVERIFY(settled(dlg.get()));
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->StringGrid1->Mark(4, 2), QString());
        dlg->Edit1->setText(QStringLiteral("乙"));
        dlg->BitBtn1->click();
        QVERIFY(settled(dlg.get()));
        const int a = count(QStringLiteral("select staffid from aa_staff where name='甲'"));
        const int b = count(QStringLiteral("select staffid from aa_staff where name='乙'"));
        QCOMPARE(rightsOf(a), QStringList{QStringLiteral("0100402")});
        QCOMPARE(rightsOf(b), QStringList());
        dlg.reset();

        list->cxGrid1->setCurrentRow(list->FDM_Master1.find(QStringLiteral("staffid"), 2));
        dlg.reset(open(1));
        // Staff 2's rows in the table keep both codes. Only the copy saved as 丙 lacks 0100902.
        dlg->StringGrid1->ToggleRightCell(9, 2);   // clears 0100902 on screen
        dlg->Edit1->setText(QStringLiteral("丙"));
        dlg->Edit3->setText(QStringLiteral("C01"));
        dlg->BitBtn1->click();
        QVERIFY(settled(dlg.get()));
        const int c = count(QStringLiteral("select staffid from aa_staff where name='丙'"));
        QCOMPARE(rightsOf(c), QStringList{QStringLiteral("0100402")});
        QCOMPARE(rightsOf(2), (QStringList{QStringLiteral("0100402"), QStringLiteral("0100902")}));
        // 保存退出 now adds another member instead of writing over member 2.
        dlg->Edit1->setText(QStringLiteral("丁"));
        // After 保存新增 the dialog is in add mode, so 保存退出 inserts 丁 as a new row.
        dlg->BitBtn2->click();
        QVERIFY(settled(dlg.get()));
        QCOMPARE(count(QStringLiteral("select count(*) from aa_staff where staffid=2 and name='丁'")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from aa_staff where name='丁'")), 1);
    }

    // The last member who can log in as administrator keeps that way in: clearing 管理员标志 or
    // 登陆标志, or ticking 离职, is refused with the reason and nothing of the save is written.
    void lastAdministratorKeepsTheFlags_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("管理员标志 cleared") << "CB_GLY" << false;
        QTest::newRow("登陆标志 cleared") << "CB_DL" << false;
        QTest::newRow("离职 ticked") << "CB_LZ" << true;
    }
    void lastAdministratorKeepsTheFlags()
    {
        QFETCH(QString, box);
        QFETCH(bool, ticked);
        // ifnull turns a null stamp into an empty string, so the equality check below still works
        // when updatetime was never set.
        const QString stamp = scalarSql(QStringLiteral("select ifnull(updatetime,'') from aa_staff where staffid=1")).toString();
        list->cxGrid1->setCurrentRow(list->FDM_Master1.find(QStringLiteral("staffid"), 1));
        std::unique_ptr<TFrm_AA_StaffEdit1> dlg(open(1));
        QVERIFY(dlg->CB_GLY->isChecked() && dlg->CB_DL->isChecked() && !dlg->CB_LZ->isChecked());
        dlg->findChild<QCheckBox *>(box)->setChecked(ticked);
        dlg->Edit4->setText(QStringLiteral("13900000000"));
        QStringList texts;
        answerNextBox(QMessageBox::Ok, &texts);
        dlg->BitBtn2->click();
        QTRY_COMPARE(texts.size(), 1);
        QCOMPARE(texts.at(0), LastAdministratorEditText());
        QVERIFY(settled(dlg.get()));
        // The check covers the administrator flags and useflag as loaded, the phone left unwritten
        // and the unchanged update stamp.
        QVERIFY(dlg->isVisible());   // the dialog stays open with its input
        QCOMPARE(count(QStringLiteral("select count(*) from aa_staff where staffid=1 and gly_flag=1 and loginflag=1 and "
                                      "useflag=0 and ifnull(phone,'')<>'13900000000' and ifnull(updatetime,'')=?"),
                       {stamp}),
                 1);
        // The refusal is a handled outcome, so nothing may reach the error log.
        VERIFY_ERROR_LOG_EMPTY();
    }

    // 权限设置 taken from a clerk while his editor still shows the rights tab: the rights he
    // changes are refused inside the save with the reason, and the member keeps his rights.
    void rightsChangedWithoutTheRightAreRefused()
    {
        // Staff 3 is stored with a single right, 0100404, while the session string below carries
        // more codes. The editor follows the session and shows the rights tab, and the save must
        // refuse.
        execSql(QStringLiteral("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values(60,3,'0100404')"));
        execSql(QStringLiteral("update xt_tablekey set maxkey=60 where tablename='xt_authoritydetail'"));
        iOperStaffId = 3;
        sOperName = QStringLiteral("员工3");
        sOperRole = QStringLiteral("其他权限");
        sOperRights = QStringLiteral("0100402-0100403-0100404-0103603");   // as loaded at his login
        list->cxGrid1->setCurrentRow(list->FDM_Master1.find(QStringLiteral("staffid"), 2));
        std::unique_ptr<TFrm_AA_StaffEdit1> dlg(open(1));
        QVERIFY(dlg->RightsTabVisible());
        dlg->StringGrid1->ToggleRightCell(9, 2);   // clears 0100902 on screen
        QStringList texts;
        answerNextBox(QMessageBox::Ok, &texts);
        dlg->BitBtn2->click();
        QTRY_COMPARE(texts.size(), 1);
        QCOMPARE(texts.at(0), OperatorRightGoneText(QStringLiteral("员工3")));
        QVERIFY(settled(dlg.get()));
        QVERIFY(dlg->isVisible());
        // Both of staff 2's stored rights survive the refused save.
        QCOMPARE(rightsOf(2), (QStringList{QStringLiteral("0100402"), QStringLiteral("0100902")}));
        VERIFY_ERROR_LOG_EMPTY();
    }

    void batchSettersNeedASelection()
    {
        std::unique_ptr<TFrm_AA_StaffEdit1> dlg(open(0));
        TStaffRightsGrid *g = dlg->StringGrid1;
        g->setCurrentCell(4, 1);   // module 5, the name column
        g->N10->trigger();          // 添加本列所有权限: not an operation column
        QVERIFY(!g->HasRightChanges());
        // N7 marks every operation column, 2 to 11, of the current row's module.
        g->N7->trigger();           // 添加本行所有权限: module 5
        for (int c = 2; c <= 11; ++c)
            QCOMPARE(g->Mark(5, c), QStringLiteral("√"));
        // Row 0, column 6: N10 now marks column 6 for all 36 modules.
        g->setCurrentCell(0, 6);
        g->N10->trigger();
        for (int m = 1; m <= 36; ++m)
            QCOMPARE(g->Mark(m, 6), QStringLiteral("√"));
        // N11 clears only the current column. Column 7 of module 5, set by N7, stays marked.
        g->N11->trigger();
        QCOMPARE(g->Mark(5, 6), QString());
        QCOMPARE(g->Mark(5, 7), QStringLiteral("√"));
    }

    void rightsReachTheNextLogin()
    {
        // A staff member given a password and two rights in the editor logs in with them.
        execSql(QStringLiteral("update aa_staff set loginpwd=? where staffid=3"), {HashPassword(QStringLiteral("pw3"))});
        list->cxGrid1->setCurrentRow(list->FDM_Master1.find(QStringLiteral("staffid"), 3));
        std::unique_ptr<TFrm_AA_StaffEdit1> dlg(open(1));
        dlg->StringGrid1->ToggleRightCell(15, 2);
        dlg->StringGrid1->ToggleRightCell(4, 3);
        dlg->BitBtn2->click();
        QVERIFY(settled(dlg.get()));
        dlg.reset();

        auto login = std::make_unique<TFrm_Clt_LoginUser>(nullptr);
        login->iMode = 2;
        QSignalSpy ready(login.get(), &TFrm_Clt_LoginUser::preparationDone);
        login->show();
        // The signal may already have fired during show, so an already filled spy also counts.
        QVERIFY(ready.wait(20000) || !ready.isEmpty());
        login->Box_LoginUser->setText(QStringLiteral("员工3"));
        login->MaskEdit1->setText(QStringLiteral("pw3"));
        // setText does not emit textEdited, so the signal is sent by hand for the login dialog to
        // take the typed password.
        emit login->MaskEdit1->textEdited(QStringLiteral("pw3"));
        // Cleared first so that only this login can set it.
        bLoginOK = false;
        login->BitBtn1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!login->isVisible(), 20000);
        QVERIFY(bLoginOK);
        // The login replaces the session globals with staff 3's role and the rights just saved.
        QCOMPARE(iOperStaffId, 3);
        QCOMPARE(sOperRole, QStringLiteral("其他权限"));
        QCOMPARE(sOperRights, QStringLiteral("0100403-0101502"));
        QVERIFY(HasRight(QStringLiteral("0101502")));
        QVERIFY(!HasRight(QStringLiteral("0100402")));
    }

    void operatorWithoutTheRightsRight()
    {
        sOperRole = QStringLiteral("其他权限");
        sOperRights = QStringLiteral("0100402-0100403");
        list->cxGrid1->setCurrentRow(list->FDM_Master1.find(QStringLiteral("staffid"), 2));
        TFrm_AA_StaffEdit1 *dlg = new TFrm_AA_StaffEdit1(list.get());
        dlg->EditFlag = 1;
        dlg->TargetView = list->cxGrid1;
        std::unique_ptr<TFrm_AA_StaffEdit1> own(dlg);
        QSignalSpy loaded(dlg, &TFrm_AA_StaffEdit1::loaded);
        dlg->show();
        QVERIFY(loaded.wait(20000) || !loaded.isEmpty());
        // With rights lacking the rights-setting entry, the rights tab is hidden and the
        // administrator box is disabled.
        QVERIFY(!dlg->RightsTabVisible());
        QVERIFY(!dlg->CB_GLY->isEnabled());
        // 新增 without 修改: 保存新增 on, 保存退出 off, also for an existing record.
        QVERIFY(dlg->BitBtn1->isEnabled());
        QVERIFY(!dlg->BitBtn2->isEnabled());
        // 保存新增 from an existing record inserts a copy under a new code; the rights stay.
        dlg->Edit3->setText(QString());
        dlg->BitBtn1->click();
        QVERIFY(settled(dlg));
        QCOMPARE(count(QStringLiteral("select count(*) from aa_staff where name='员工2'")), 2);
        // The copy takes no rights from staff 2, and staff 2 keeps both rows.
        QCOMPARE(rightsOf(2).size(), 2);
    }

    void enterChainAndMnemonic()
    {
        std::unique_ptr<TFrm_AA_StaffEdit1> dlg(open(0));
        // Enter on Edit1 moves focus to Edit2 even though the second page is showing.
        dlg->PageControl1->setCurrentIndex(1);
        QTest::keyClick(dlg->Edit1, Qt::Key_Return);
        QCOMPARE(dlg->focusWidget(), dlg->Edit2);
        // Leaving 联系电话 brings the basic page forward for 出生日期.
        QTest::keyClick(dlg->Edit4, Qt::Key_Return);
        QCOMPARE(dlg->PageControl1->currentIndex(), 0);
        QCOMPARE(dlg->focusWidget(), static_cast<QWidget *>(dlg->Edit_D1));
        QTest::keyClick(dlg->Edit14, Qt::Key_Return);
        QCOMPARE(dlg->focusWidget(), static_cast<QWidget *>(dlg->Memo1));
        // A mnemonic typed by hand stays when the name changes; an emptied one is filled again.
        dlg->Edit1->setText(QStringLiteral("李四"));
        dlg->Edit2->setText(QStringLiteral("MINE"));
        // Edit2 holds a hand-typed mnemonic, so the name change leaves it.
        emit dlg->Edit1->editingFinished();
        QCOMPARE(dlg->Edit2->text(), QStringLiteral("MINE"));
        dlg->Edit2->clear();
        // An emptied mnemonic is refilled from the current name on leaving the field.
        emit dlg->Edit2->editingFinished();
        QCOMPARE(dlg->Edit2->text(), PinyinInitials(QStringLiteral("李四")));
        // An identity-card number without a date leaves the birthday alone.
        TFrm_AA_StaffEdit1::SetDateBox(dlg->Edit_D1, QDate(2000, 1, 2));
        // Too short to contain a date, so the birthday set just before stays.
        dlg->Edit9->setText(QStringLiteral("12345"));
        emit dlg->Edit9->editingFinished();
        QCOMPARE(TFrm_AA_StaffEdit1::DateBoxText(dlg->Edit_D1), QStringLiteral("2000-01-02"));
    }

    // The department is picked from the departments in use, from the keyboard, and saved.
    void departmentBoxPicksFromTheDepartments()
    {
        // Department 9 has useflag 1 and must not appear among the three listed departments.
        execSql(QStringLiteral("insert into aa_department(departmentid,name,namecode,useflag) values(9,'停用部','TYB',1)"));
        std::unique_ptr<TFrm_AA_StaffEdit1> dlg(open(0));
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg.get()));
        // The box only takes values from the popup; typing into it directly is not possible.
        QVERIFY(dlg->Box_Department->lineEdit()->isReadOnly());
        dlg->Edit8->setFocus();
        QTest::keyClick(dlg->Edit8, Qt::Key_Return);
        QTRY_VERIFY(dlg->Box_Department->lineEdit()->hasFocus());
        QTest::keyClick(dlg->Box_Department->lineEdit(), Qt::Key_Down);
        QVERIFY(dlg->Box_Department->isPopupVisible());
        // The popup loads its rows in the background, so they are read only once it is idle.
        QTRY_VERIFY(!dlg->Frm_AA_OneQuery1->IsBusy());
        QStringList names;
        for (int r = 0; r < dlg->Frm_AA_OneQuery1->FDM_Pop.rowCount(); ++r)
            names << dlg->Frm_AA_OneQuery1->FDM_Pop.value(r, QStringLiteral("name")).toString();
        QCOMPARE(names, (QStringList{"业务部", "设计部", "制作部"}));
        // Escape closes the popup without a pick, so the box stays empty until pickInDictionaryBox
        // selects 设计部 by its mnemonic.
        QTest::keyClick(dlg->Frm_AA_OneQuery1->Edit1, Qt::Key_Escape);
        QVERIFY(pickInDictionaryBox(dlg->Box_Department, dlg->Frm_AA_OneQuery1, QStringLiteral("sjb"),
                                    QStringLiteral("staff_department_picker")));
        QCOMPARE(dlg->Box_Department->text(), QStringLiteral("设计部"));
        // Enter on the department box moves on to Edit_D2.
        QTest::keyClick(dlg->Box_Department->lineEdit(), Qt::Key_Return);
        QCOMPARE(dlg->focusWidget(), static_cast<QWidget *>(dlg->Edit_D2));
        dlg->Edit1->setText(QStringLiteral("赵设计"));
        dlg->BitBtn2->click();
        QVERIFY(settled(dlg.get()));
        QCOMPARE(scalarSql(QStringLiteral("select department_name from aa_staff where name='赵设计'")).toString(),
                 QStringLiteral("设计部"));
    }

    // 新增 of a staff picker opens the staff editor (no preset department), of the department
    // picker the department editor; the saved record shows in the picker's list at once.
    void pickerAddOpensTheEditors()
    {
        // Registration makes the pickers' 新增 open these editors; they are unregistered at the end
        // of the test so later tests see none.
        RegisterStaffEditors();
        vui::PopupEdit box;
        TFrm_AA_TwoQuery staff;
        InitEntityPopup(&staff, 0, nullptr, nullptr, nullptr, QString(), nullptr, &box, nullptr, nullptr, nullptr,
                        nullptr, QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                        QStringLiteral("staffid,tablecode,name,department_name"), QStringLiteral("staffid"),
                        QStringLiteral("ywy_flag=1"));
        QTRY_VERIFY_WITH_TIMEOUT(!staff.IsBusy(), 10000);
        int before = staff.FDM_Pop.rowCount();
        // The helper returns the editor's caption, and the lambda runs on the opened editor in add
        // mode with no preset department.
        QCOMPARE(addThroughEditor<TFrm_AA_StaffEdit1>(&staff, [](TFrm_AA_StaffEdit1 *e) {
                     QCOMPARE(e->EditFlag, 0);
                     QCOMPARE(e->Box_Department->text(), QString());
                     e->Edit1->setText(QStringLiteral("钱业务"));
                     e->CB_YWY->setChecked(true);
                     e->BitBtn2->click();
                 }),
                 QStringLiteral("员工资料"));
        // The saved staff member is appended to the picker's own rows at index `before` without a
        // reload by the test.
        QTRY_COMPARE(staff.FDM_Pop.rowCount(), before + 1);
        QCOMPARE(staff.FDM_Pop.value(before, QStringLiteral("name")).toString(), QStringLiteral("钱业务"));

        TFrm_AA_OneQuery departments;
        InitDictionaryPopup(&departments, 0, nullptr, nullptr, nullptr, QString(), nullptr, &box,
                            QStringLiteral("aa_department"), QStringLiteral("departmentid"), QStringLiteral("*"),
                            QStringLiteral("departmentid"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!departments.IsBusy(), 10000);
        before = departments.FDM_Pop.rowCount();
        QVERIFY(!addThroughEditor<TFrm_Clt_DepartmentEdit1>(&departments, [](TFrm_Clt_DepartmentEdit1 *e) {
                     QCOMPARE(e->EditFlag, 0);
                     e->Edit1->setText(QStringLiteral("安装部"));
                     e->BitBtn2->click();
                 }).isEmpty());
        QTRY_COMPARE(departments.FDM_Pop.rowCount(), before + 1);
        QCOMPARE(departments.FDM_Pop.value(before, QStringLiteral("name")).toString(), QStringLiteral("安装部"));
        // Passing nullptr unregisters each editor class registered above.
        for (const QString &cls : {kStaffEditor, kDepartmentEditor, kDictionaryItemEditor})
            RegisterPickerEditor(cls, nullptr);
    }

    void ribbonCommandOpensTheList()
    {
        // The list opened by init is closed so the only staff list is the one opened through the
        // main window.
        list.reset();
        // Replaced with a no-op for this test.
        TFrm_Main::TerminateHook = []() {};
        std::unique_ptr<TFrm_Main> main(new TFrm_Main);
        // The main window registers the editors behind the pickers' 新增 buttons.
        for (const QString &cls : {kDictionaryItemEditor, kDepartmentEditor, kStaffEditor, kGoodsEditor, kUnitEditor,
                                   kCustomerEditor, kSupplierEditor})
            QVERIFY2(HasPickerEditor(cls), qPrintable(cls));
        QSignalSpy done(main.get(), &TFrm_Main::loadFinished);
        main->show();
        QVERIFY(done.wait(20000));
        QVERIFY(main->RunCommand(QStringLiteral("B_B_StaffList")));
        QTRY_VERIFY(main->ChildCaptions().contains(QStringLiteral("员工目录")));
        QVERIFY(main->TabCaptions().contains(QStringLiteral("员工目录")));
        // A second run of the command only activates the open list, so the caption appears once.
        main->RunCommand(QStringLiteral("B_B_StaffList"));   // only activated the second time
        QCOMPARE(main->ChildCaptions().count(QStringLiteral("员工目录")), 1);
        QVERIFY(WaitForAllWorkers(20000));
        if (!shotDir().isEmpty()) {
            main->resize(1400, 800);
            QTest::qWait(200);
            QVERIFY(main->grab().save(shotDir() + QStringLiteral("/staff_in_main.png")));
        }
        main.reset();
        // The global data module made by the main window is deleted and nulled by hand after the
        // window closes.
        delete Clt_DM1;
        Clt_DM1 = nullptr;
    }

    void screenshots()
    {
        // Screenshots are optional and are taken only when the directory variable is set.
        if (shotDir().isEmpty())
            QSKIP("VEL_SHOT_DIR not set");
        list->cxGrid1->setCurrentRow(list->FDM_Master1.find(QStringLiteral("staffid"), 2));
        std::unique_ptr<TFrm_AA_StaffEdit1> dlg(open(1));
        QVERIFY(dlg->grab().save(shotDir() + QStringLiteral("/staff_edit.png")));
    }

private:
    // The editor as the list's 新增 (0) or 修改 (1) opens it, shown and loaded.
    TFrm_AA_StaffEdit1 *open(int editFlag)
    {
        // CreateEditor builds the dialog the same way the list's 新增 and 修改 do. A null result is
        // passed back unchanged.
        TFrm_AA_StaffEdit1 *dlg = list->CreateEditor(editFlag);
        if (!dlg)
            return nullptr;
        // The spy is attached before show so a load that finishes during show is still seen; the
        // wait runs only if nothing was caught.
        QSignalSpy loaded(dlg, &TFrm_AA_StaffEdit1::loaded);
        dlg->show();
        if (loaded.isEmpty())
            loaded.wait(20000);
        return dlg;
    }
    // Destroyed last in cleanup, after the list and its workers.
    std::unique_ptr<TestProgramDir> dir;
    std::unique_ptr<TFrm_AA_StaffList> list;
};

QTEST_MAIN(TestStaffEdit)
#include "test_staffedit.moc"
