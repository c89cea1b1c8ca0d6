// The customer and supplier editors opened from their lists on real data files: numbering of a
// new code (customers and suppliers count apart), the duplicate code, 保存新增 and 保存退出
// writing the saved row into the list, updates of the changed columns only, the input checks
// and the upper-casing of names. With VEL_SHOT_DIR set it saves screenshots of the editors.
#include "PartnerTestData.h"
#include "PickerTestHelpers.h"
#include "TestSupport.h"

#include "core/DataAccess.h"
#include "core/TextUtils.h"
#include "core/widgets/WaitLoading1.h"
#include "platform/ui/PopupEdit.h"
#include "partners/AA_CustomerEdit1.h"
#include "partners/AA_CustomerList.h"
#include "partners/AA_ProviderEdit1.h"
#include "partners/AA_ProviderList.h"
#include "partners/PartnerEditors.h"
#include "billframe/PickerEditors.h"
#include "platform/grid/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// Picks the customer or the supplier list by the flag and hands it back as a TPartnerList, so each
// data-driven test runs both kinds through the same steps.
std::unique_ptr<TPartnerList> makeList(bool customer)
{
    if (customer)
        return std::make_unique<TFrm_AA_CustomerList>();
    return std::make_unique<TFrm_AA_ProviderList>();
}

// Waits up to 20 seconds for the window's background workers and reports whether they finished in
// time.
bool settled(QObject *w)
{
    return WaitForWorkers(w, 20000);
}

// The editor of the list opened as 新增 (0) or 修改 (1), shown and loaded.
std::unique_ptr<TPartnerEdit> openEditor(TPartnerList &list, int mode)
{
    // CreateEditor can give back no editor; it is returned as it is so the caller's QVERIFY(dlg)
    // catches it before any field is touched.
    std::unique_ptr<TPartnerEdit> dlg(list.CreateEditor(mode));
    if (!dlg)
        return dlg;
    dlg->show();
    // The wait's result is not checked here; tests that depend on the load finishing call settled
    // again on their own.
    settled(dlg.get());
    return dlg;
}

// Row of the list's master data whose companyid equals id; the tests treat a negative result as
// not found, hence their QVERIFY(row >= 0).
int rowOf(TPartnerList &list, int id)
{
    return list.FDM_Master1.find(QStringLiteral("companyid"), id);
}

} // namespace

// Each test function gets a fresh program directory from init, and cleanup drops it, so the seeded
// partners (ids 1 to 5) and counts such as five rows in aa_company hold at the start of every
// test.
class TestPartnerEdit : public QObject {
    Q_OBJECT
private slots:
    // QtTest calls init before every test function, including once per data row.
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        operatorIsAdmin();
        EnsureWaitWindow();
        // The seeding order fixes the ids: customers get companyid 1 to 3 and suppliers 4 and 5,
        // so the next saved partner becomes 6.
        addPartners(1, 3, 1, 0);                                          // customers P0001..P0003
        addPartners(4, 2, 0, 1, 0, QStringLiteral("外协"));               // suppliers P0004, P0005
    }
    void cleanup()
    {
        // Workers are drained before the directory goes, so no background load still reads or
        // writes its data files once it is removed.
        QVERIFY(WaitForAllWorkers(20000));
        dir.reset();
    }

    // The kind passed to NewBillCodeStandalone is 2 for customers and 5 for suppliers; the test
    // checks their prefixes KH and WXS, so the two kinds are numbered apart.
    void newRecordIsNumberedByItsKind_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<int>("kind");
        QTest::newRow("customer") << true << 2;
        QTest::newRow("supplier") << false << 5;
    }
    void newRecordIsNumberedByItsKind()
    {
        QFETCH(bool, customer);
        QFETCH(int, kind);
        auto list = makeList(customer);
        list->show();
        QVERIFY(settled(list.get()));
        const int before = list->FDM_Master1.rowCount();
        // The expected code is read before the editor opens and before the save, and the saved row
        // must carry exactly that code.
        const QString expected = NewBillCodeStandalone(kind);
        QVERIFY(expected.startsWith(customer ? QStringLiteral("KH") : QStringLiteral("WXS")));
        auto dlg = openEditor(*list, 0);
        QVERIFY(dlg);
        QCOMPARE(dlg->windowTitle(), customer ? QStringLiteral("客户资料") : QStringLiteral("外协资料"));
        dlg->Edit1->setText(QStringLiteral("新华图文"));
        QTest::keyClick(dlg->Edit1, Qt::Key_Return);   // leaving the name fills the mnemonic
        dlg->Edit8->setText(QStringLiteral("O'Hara路1号"));
        // With the other flag ticked, the saved row has both customerflag and providerflag at 1,
        // which gives the "11" in the compared string.
        dlg->CheckBox2->setChecked(true);   // also the other kind of partner
        dlg->BitBtn2Click();
        QVERIFY(settled(dlg.get()));
        QVERIFY(!dlg->isVisible());
        // Five seeded partners, so the first new one is companyid 6.
        const int id = scalarSql(QStringLiteral("select max(companyid) from aa_company")).toInt();
        QCOMPARE(id, 6);
        // The coalesce turns a null customertypeid or carea_name into '-', so "--" shows that no
        // category and no area were stored; updateop is admin from operatorIsAdmin in init.
        QCOMPARE(scalarSql(QStringLiteral("select tablecode||'|'||customerflag||providerflag||'|'||adr||'|'||"
                                          "coalesce(customertypeid,'-')||coalesce(carea_name,'-')||'|'||updateop "
                                          "from aa_company where companyid=6")).toString(),
                 expected + QStringLiteral("|11|O'Hara路1号|--|admin"));
        // Only the customer editor stores a discount and a price column, defaulting to 1.0 and 0.
        if (customer)
            QCOMPARE(scalarSql(QStringLiteral("select disc||'|'||useprice from aa_company where companyid=6")).toString(),
                     QStringLiteral("1.0|0"));
        // The list shows the new row without a reload, with its code and mnemonic.
        QCOMPARE(list->FDM_Master1.rowCount(), before + 1);
        const int row = rowOf(*list, 6);
        QVERIFY(row >= 0);
        QCOMPARE(list->FDM_Master1.value(row, QStringLiteral("tablecode")).toString(), expected);
        QCOMPARE(list->FDM_Master1.value(row, QStringLiteral("namecode")).toString(), PinyinInitials(QStringLiteral("新华图文")));
    }

    // The supplier row P0004 shows that a customer code is checked against all partners, not just
    // customers.
    void duplicateCodeIsRefused_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("customer code of a customer") << true << "P0002" << "客户编号重复！";
        QTest::newRow("customer code of a supplier") << true << "P0004" << "客户编号重复！";
        QTest::newRow("supplier code of a customer") << false << "P0001" << "外协编号重复！";
    }
    void duplicateCodeIsRefused()
    {
        QFETCH(bool, customer);
        QFETCH(QString, code);
        QFETCH(QString, message);
        auto list = makeList(customer);
        list->show();
        QVERIFY(settled(list.get()));
        auto dlg = openEditor(*list, 0);
        dlg->Edit1->setText(QStringLiteral("重复的"));
        dlg->Edit3->setText(code);
        QStringList texts;
        // The reply has to be queued before the click, because the message box is modal and would
        // block the test; the box's text is collected into texts.
        answerNextBox(QMessageBox::Ok, &texts);
        dlg->BitBtn2Click();
        // The box may show after the click returns, so the count is polled until the single
        // message appears.
        QTRY_COMPARE(texts.size(), 1);
        QVERIFY(settled(dlg.get()));
        QCOMPARE(texts.first(), message);
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->Edit1->text(), QStringLiteral("重复的"));
        // Still five rows: the refused save inserted nothing.
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_company")).toInt(), 5);
    }

    // A partner kept without a code never makes a new partner's empty code (numbered by the
    // save) a duplicate.
    void anEmptyCodeIsNeverADuplicate()
    {
        // Partner 2 now has a blank code, the same as the new partner's empty code field before
        // the save numbers it.
        execSql(QStringLiteral("update aa_company set tablecode='' where companyid=2"));
        auto list = makeList(true);
        list->show();
        QVERIFY(settled(list.get()));
        auto dlg = openEditor(*list, 0);
        dlg->Edit1->setText(QStringLiteral("无编号客户"));
        QCOMPARE(dlg->Edit3->text(), QString());
        const QString expected = NewBillCodeStandalone(2);
        dlg->BitBtn2Click();
        QVERIFY(settled(dlg.get()));
        QVERIFY(!dlg->isVisible());
        QCOMPARE(scalarSql(QStringLiteral("select tablecode from aa_company where name='无编号客户'")).toString(), expected);
    }

    void saveAndNewKeepsTheDialogOpen()
    {
        // BitBtn1 is 保存新增: the row is saved and the dialog stays open and cleared for the next
        // partner.
        TFrm_AA_CustomerList list;
        list.show();
        QVERIFY(settled(&list));
        // The category tree fills asynchronously, so it is polled before searching it.
        QTRY_VERIFY(list.TreeView1->topLevelItemCount() > 0);
        // 新增 with the category VIP客户 selected presets it.
        QTreeWidgetItem *vip = list.TreeView1->findItems(QStringLiteral("VIP客户"), Qt::MatchRecursive).value(0);
        QVERIFY(vip);
        list.TreeView1->setCurrentItem(vip);
        auto dlg = openEditor(list, 0);
        QCOMPARE(dlg->Box_Goodstype->text(), QStringLiteral("VIP客户"));
        // The selected list category presets the editor: id 2 and name VIP客户, along with a
        // discount of "1" and nine price choices.
        QCOMPARE(dlg->CategoryId(), 2);
        QCOMPARE(dlg->Edit12->text(), QStringLiteral("1"));
        QCOMPARE(dlg->Box_Useprice->count(), 9);
        dlg->Edit1->setText(QStringLiteral("甲"));
        dlg->Edit12->setText(QStringLiteral("0.85"));
        // Index 7 is stored as useprice 7, which the list grid later shows as 客户产品价格.
        dlg->Box_Useprice->setCurrentIndex(7);
        // Types SN into the area box's dictionary picker and takes the match, which fills the box
        // with 省内.
        QVERIFY(pickInDictionaryBox(dlg->Box_Carea, dlg->Frm_AA_OneQuery1, QStringLiteral("SN"),
                                    QStringLiteral("customer_area_picker")));
        QCOMPARE(dlg->Box_Carea->text(), QStringLiteral("省内"));
        // Overrides the preset category for this save only; the stored customertypeid is 1, and
        // the clear after the save brings VIP客户 back.
        dlg->SetCategory(1, QStringLiteral("普通客户"));
        dlg->BitBtn1Click();
        QVERIFY(settled(dlg.get()));
        QVERIFY(dlg->isVisible());
        QCOMPARE(scalarSql(QStringLiteral("select name||'|'||disc||'|'||useprice||'|'||carea_name||'|'||customertypeid "
                                          "from aa_company where companyid=6")).toString(),
                 QStringLiteral("甲|0.85|7|省内|1"));
        // Cleared for the next one, the preset category back.
        QCOMPARE(dlg->Edit1->text(), QString());
        QCOMPARE(dlg->Edit12->text(), QStringLiteral("1"));
        QCOMPARE(dlg->Box_Useprice->currentText(), QStringLiteral("单价1"));
        QCOMPARE(dlg->Box_Goodstype->text(), QStringLiteral("VIP客户"));
        const int row = rowOf(list, 6);
        QVERIFY(row >= 0);
        // The list row is updated in place with the category name and the price display, without
        // reloading the list.
        QCOMPARE(list.FDM_Master1.value(row, QStringLiteral("by_customertype")).toString(), QStringLiteral("普通客户"));
        QCOMPARE(list.cxGrid1->displayText(row, list.cxGrid1->columnIndex(QStringLiteral("useprice"))),
                 QStringLiteral("客户产品价格"));
    }

    void editWritesOnlyTheChangedColumns()
    {
        TFrm_AA_CustomerList list;
        list.show();
        QVERIFY(settled(&list));
        // updateop 'someone' makes the editor's update log name that operator; the zip is set so a
        // later outside change to it can be told apart.
        execSql(QStringLiteral("update aa_company set updateop='someone', zip='100000' where companyid=2"));
        list.cxGrid1->setCurrentRow(rowOf(list, 2));
        auto dlg = openEditor(list, 1);
        QCOMPARE(dlg->RecordId, 2);
        QCOMPARE(dlg->Edit1->text(), QStringLiteral("客户2"));
        QCOMPARE(dlg->Box_Goodstype->text(), QStringLiteral("VIP客户"));
        QVERIFY(dlg->LB_UpdateLog->text().startsWith(QStringLiteral("someone最后更新于")));
        // Another window changes the zip meanwhile: an update of the remark leaves it alone.
        execSql(QStringLiteral("update aa_company set zip='200000' where companyid=2"));
        dlg->Memo1->setPlainText(QStringLiteral("老客户"));
        dlg->BitBtn2Click();
        QVERIFY(settled(dlg.get()));
        QVERIFY(!dlg->isVisible());
        // The zip changed behind the editor's back stays 200000, so only the changed remark (and
        // updateop) were written, not the whole row loaded at open.
        QCOMPARE(scalarSql(QStringLiteral("select remark||'|'||zip||'|'||updateop from aa_company where companyid=2")).toString(),
                 QStringLiteral("老客户|200000|admin"));
        const int row = rowOf(list, 2);
        QCOMPARE(list.FDM_Master1.value(row, QStringLiteral("remark")).toString(), QStringLiteral("老客户"));
        // Still the three customers: the edit updated row 2 and did not add a row.
        QCOMPARE(list.FDM_Master1.rowCount(), 3);
        // A code changed to one in use is refused.
        list.cxGrid1->setCurrentRow(row);
        // Reassigning dlg destroys the first editor before the second opens on the same row.
        dlg = openEditor(list, 1);
        dlg->Edit3->setText(QStringLiteral("P0004"));
        QStringList texts;
        // An edit to a code that is already used gets a different message from the duplicate check
        // on a new record.
        answerNextBox(QMessageBox::Ok, &texts);
        dlg->BitBtn2Click();
        QTRY_COMPARE(texts.size(), 1);
        QVERIFY(settled(dlg.get()));
        QCOMPARE(texts.first(), QStringLiteral("保存失败！该资料已存在！"));
    }

    // A name of spaces counts as empty, and so does a code of one space on an edit; a new record
    // may keep an empty code because the save numbers it, so the code rows use mode 1.
    void inputChecks_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("customer name") << true << 0 << "  " << "" << "客户名称不能为空！";
        QTest::newRow("supplier name") << false << 0 << "" << "" << "外协名称不能为空！";
        QTest::newRow("customer code on edit") << true << 1 << "客户1" << " " << "客户编号不能为空！";
        QTest::newRow("supplier code on edit") << false << 1 << "外协4" << "" << "外协编号不能为空！";
    }
    void inputChecks()
    {
        QFETCH(bool, customer);
        QFETCH(int, mode);
        QFETCH(QString, name);
        QFETCH(QString, code);
        QFETCH(QString, message);
        auto list = makeList(customer);
        list->show();
        QVERIFY(settled(list.get()));
        // Row 0 is made current so that mode 1 has a record to open.
        list->cxGrid1->setCurrentRow(0);
        auto dlg = openEditor(*list, mode);
        dlg->Edit1->setText(name);
        dlg->Edit3->setText(code);
        QStringList texts;
        answerNextBox(QMessageBox::Ok, &texts);
        dlg->BitBtn2Click();
        QTRY_COMPARE(texts.size(), 1);
        QCOMPARE(texts.first(), message);
        QVERIFY(dlg->isVisible());
    }

    // Rights strings hold codes joined by '-'; the last row shows that a supplier editor ignores
    // the customer codes, disabling both save buttons.
    void saveButtonsFollowTheRights_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("saveNew");
        QTest::addColumn<bool>("saveExit");
        QTest::newRow("customer 新增 only") << true << "0100903-0100904" << true << true;
        QTest::newRow("customer 修改 only") << true << "0100904" << false << true;
        QTest::newRow("supplier 新增 only") << false << "0101203" << true << false;
        QTest::newRow("supplier customer rights") << false << "0100903-0100904" << false << false;
    }
    void saveButtonsFollowTheRights()
    {
        QFETCH(bool, customer);
        QFETCH(QString, rights);
        QFETCH(bool, saveNew);
        QFETCH(bool, saveExit);
        auto list = makeList(customer);
        list->show();
        QVERIFY(settled(list.get()));
        list->cxGrid1->setCurrentRow(0);
        // The editor is built directly, not through CreateEditor, so the opening mode, the target
        // grid and the operator's role and rights can be set before show; the buttons are read
        // only after show and the load.
        std::unique_ptr<TPartnerEdit> dlg(customer ? static_cast<TPartnerEdit *>(new TFrm_AA_CustomerEdit1(list.get()))
                                                   : static_cast<TPartnerEdit *>(new TFrm_AA_ProviderEdit1(list.get())));
        dlg->OpenMode = 1;
        dlg->TargetView = list->cxGrid1;
        sOperRole = QStringLiteral("其他权限");
        sOperRights = rights;
        dlg->show();
        QVERIFY(settled(dlg.get()));
        QCOMPARE(dlg->BitBtn1->isEnabled(), saveNew);
        QCOMPARE(dlg->BitBtn2->isEnabled(), saveExit);
        // BitBtn3 stays enabled in every rights case.
        QVERIFY(dlg->BitBtn3->isEnabled());
    }

    void discountMustBeANumber()
    {
        TFrm_AA_CustomerList list;
        list.show();
        QVERIFY(settled(&list));
        auto dlg = openEditor(list, 0);
        dlg->Edit1->setText(QStringLiteral("乙"));
        // A discount that is not a number is refused before any write; the count of five rows
        // shows the table is untouched.
        dlg->Edit12->setText(QStringLiteral("1);drop table aa_company;--"));
        QStringList texts;
        answerNextBox(QMessageBox::Ok, &texts);
        dlg->BitBtn2Click();
        QTRY_COMPARE(texts.size(), 1);
        QCOMPARE(texts.first(), QStringLiteral("折扣必须是数字，请重新输入！"));
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_company")).toInt(), 5);
    }

    void nameUpperCasedAndMnemonic()
    {
        // bLower2Upper is a global switch and is reset at the end of the test.
        bLower2Upper = true;
        TFrm_AA_ProviderList list;
        list.show();
        QVERIFY(settled(&list));
        auto dlg = openEditor(list, 0);
        dlg->Edit1->setFocus();
        dlg->Edit1->setText(QStringLiteral("abc喷绘"));
        // Return in the name field upper-cases it and fills the mnemonic from the upper-cased
        // name's initials.
        QTest::keyClick(dlg->Edit1, Qt::Key_Return);
        QCOMPARE(dlg->Edit1->text(), QStringLiteral("ABC喷绘"));
        QCOMPARE(dlg->Edit2->text(), PinyinInitials(QStringLiteral("ABC喷绘")));
        // A typed mnemonic stays.
        dlg->Edit2->setText(QStringLiteral("MY"));
        dlg->Edit1->setFocus();
        QTest::keyClick(dlg->Edit1, Qt::Key_Return);
        QCOMPARE(dlg->Edit2->text(), QStringLiteral("MY"));
        bLower2Upper = false;
    }

    void saveAndNewOnAnOpenedRecordInsertsAfterwards()
    {
        TFrm_AA_CustomerList list;
        list.show();
        QVERIFY(settled(&list));
        list.cxGrid1->setCurrentRow(rowOf(list, 1));
        auto dlg = openEditor(list, 1);
        // The code is cleared before 保存新增; that save inserts a new partner (companyid 6) instead
        // of changing record 1, and the empty code does not stop it.
        dlg->Edit3->clear();
        dlg->Edit1->setText(QStringLiteral("客户1分店"));
        dlg->BitBtn1Click();
        QVERIFY(settled(dlg.get()));
        QCOMPARE(scalarSql(QStringLiteral("select name from aa_company where companyid=6")).toString(),
                 QStringLiteral("客户1分店"));
        // The next 保存退出 is another insert: the record first opened keeps its data.
        dlg->Edit1->setText(QStringLiteral("客户1二店"));
        dlg->BitBtn2Click();
        QVERIFY(settled(dlg.get()));
        QCOMPARE(scalarSql(QStringLiteral("select name from aa_company where companyid=1")).toString(),
                 QStringLiteral("客户1"));
        QCOMPARE(scalarSql(QStringLiteral("select name from aa_company where companyid=7")).toString(),
                 QStringLiteral("客户1二店"));
        QCOMPARE(list.FDM_Master1.value(rowOf(list, 1), QStringLiteral("name")).toString(), QStringLiteral("客户1"));
    }

    void categoryPopup()
    {
        TFrm_AA_CustomerList list;
        list.show();
        QVERIFY(settled(&list));
        list.cxGrid1->setCurrentRow(rowOf(list, 1));
        auto dlg = openEditor(list, 1);
        // The editor's own category tree loads asynchronously and must be filled before the popup
        // is used.
        QTRY_VERIFY(dlg->TreeView1->topLevelItemCount() > 0);
        dlg->OpenCategoryPopup();
        QVERIFY(dlg->PL_TreeView->isVisible());
        QTreeWidgetItem *vip = dlg->TreeView1->findItems(QStringLiteral("VIP客户"), Qt::MatchRecursive).value(0);
        dlg->TreeView1->setCurrentItem(vip);
        // Takes the id and the name of the selected node into the editor: VIP客户 gives 2.
        dlg->TakeSelectedCategory();
        QCOMPARE(dlg->CategoryId(), 2);
        QCOMPARE(dlg->Box_Goodstype->text(), QStringLiteral("VIP客户"));
        // The root 全部 clears it.
        dlg->TreeView1->setCurrentItem(dlg->TreeView1->topLevelItem(0));
        // The root node gives id 0 and an empty name, so no category is stored.
        dlg->TakeSelectedCategory();
        QCOMPARE(dlg->CategoryId(), 0);
        QCOMPARE(dlg->Box_Goodstype->text(), QString());
        // Screenshots are made only when a shot directory is set; a category is set first so the
        // image shows a filled field.
        if (!shotDir().isEmpty()) {
            dlg->SetCategory(1, QStringLiteral("普通客户"));
            QVERIFY(dlg->grab().save(shotDir() + QStringLiteral("/customer_edit.png")));
            TFrm_AA_ProviderList plist;
            plist.show();
            QVERIFY(settled(&plist));
            plist.cxGrid1->setCurrentRow(0);
            auto pdlg = openEditor(plist, 1);
            QVERIFY(pdlg->grab().save(shotDir() + QStringLiteral("/provider_edit.png")));
        }
    }

    // 新增 of a partner picker opens the customer or the supplier editor; the saved partner
    // shows in the picker's list at once.
    void pickerAddOpensThePartnerEditor_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("title");
        QTest::newRow("customers") << "customerflag=1" << "客户资料";
        QTest::newRow("suppliers") << "providerflag=1" << "外协资料";
    }
    void pickerAddOpensThePartnerEditor()
    {
        QFETCH(QString, condition);
        QFETCH(QString, title);
        // Registers the customer and supplier editors with the pickers; both are set back to
        // nullptr at the end so later tests find no editor registered.
        RegisterPartnerEditors();
        TFrm_AA_TwoQuery frame;
        vui::PopupEdit box;
        // Sets up a picker on aa_company keyed by companyid, filtered by the flag condition, so
        // the same picker lists customers or suppliers.
        InitEntityPopup(&frame, 0, nullptr, nullptr, nullptr, QString(), nullptr, &box, nullptr, nullptr, nullptr,
                        nullptr, QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("*"),
                        QStringLiteral("companyid"), condition);
        // The picker loads its rows in the background; the row count is taken only once it is
        // idle.
        QTRY_VERIFY_WITH_TIMEOUT(!frame.IsBusy(), 10000);
        const int before = frame.FDM_Pop.rowCount();
        const QString name = QStringLiteral("新伙伴") + title;
        // addThroughEditor runs the lambda on the editor that 新增 opens, and its result must be the
        // expected window title; the lambda checks that the editor opens as new (mode 0, no preset
        // category) and saves with 保存退出.
        QCOMPARE(addThroughEditor<TPartnerEdit>(&frame, [&name](TPartnerEdit *e) {
                     QCOMPARE(e->OpenMode, 0);
                     QCOMPARE(e->PresetTypeId, 0);
                     e->Edit1->setText(name);
                     e->BitBtn2Click();
                 }),
                 title);
        QCOMPARE(frame.FDM_Pop.rowCount(), before + 1);
        // The saved partner is appended as the picker's last row, at index before, without a
        // reload.
        QCOMPARE(frame.FDM_Pop.value(before, QStringLiteral("name")).toString(), name);
        // The name is bound as a parameter, and the condition is appended so the row must also
        // carry the right flag; exactly one such partner exists.
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_company where name=? and ") + condition, {name}).toInt(), 1);
        RegisterPickerEditor(kCustomerEditor, nullptr);
        RegisterPickerEditor(kSupplierEditor, nullptr);
    }

private:
    // Program directory of the running test, made in init and released in cleanup.
    std::unique_ptr<TestProgramDir> dir;
};

QTEST_MAIN(TestPartnerEdit)
#include "test_partneredit.moc"
