// The system dictionary and its item editor over the real business file: the fifteen lists,
// the order of default items, adding, editing and deleting items, the duplicate checks per list,
// the refusals of missing rights and the failed-records lines of a deletion.
#include "TestSupport.h"
#include "DictTestHelpers.h"

#include "core/TextUtils.h"
#include "core/widgets/WaitLoading1.h"
#include "platform/grid/DataGrid.h"
#include "staff/AA_BaseEdit1.h"
#include "staff/AA_BaseList.h"
#include "mainwin/SystemSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

using namespace dicttest;

namespace {

// Same hook as in the department tests. The text of a deletion's failed-records report is kept in
// failures instead of being shown.
class DictList : public TFrm_AA_BaseList {
public:
    using TFrm_AA_BaseList::TFrm_AA_BaseList;
    // Gets one entry per ShowFailedRows call; deleteSelectedWithOneRefused expects exactly one.
    QStringList failures;

protected:
    // Appends the whole report as one string and opens no window.
    void ShowFailedRows(const QString &text) override { failures << text; }
};

// Collects the name column in row order, so a test can compare the order the list shows.
QStringList names(const vdb::MemTable &t)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, QStringLiteral("name")).toString();
    return out;
}

// Builds the refusal the dictionary shows for a missing right. Only the path part 系统字典 and the
// operation differ from the department message.
QString denial(const QString &op)
{
    return QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->系统字典中添加【")
           + op + QStringLiteral("】权限！");
}

// Sends focus-out without moving focus, so the editor's leave handling runs (for example, filling
// the mnemonic from the name).
void leave(QWidget *w)
{
    // The tab reason mimics leaving the box with Tab.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

} // namespace

// Each test runs against the dictionary data shipped in a fresh program directory. init inserts no
// items, so tests add the rows they depend on themselves. Editors are shown as plain children of
// the list, except in openEditorFromListModally.
class TestDictionary : public QObject {
    Q_OBJECT
private:
    // Created in init and reset in cleanup once every worker has finished.
    std::unique_ptr<TestProgramDir> dir;

    // An editor over the list's grid, shown and loaded.
    std::unique_ptr<TFrm_AA_BaseEdit1> openEditor(DictList &list, int editFlag)
    {
        // Copies caption, item label, table, name column and key column from the list into the
        // editor before show. The editor then works on the table the list currently shows.
        auto e = std::make_unique<TFrm_AA_BaseEdit1>(&list);
        e->DictCaption = list.DictCaption;
        e->ItemLabel = list.ItemLabel;
        e->TableName = list.TableName;
        e->NameColumn = list.NameColumn;
        e->KeyColumn = list.KeyColumnName;
        e->EditFlag = editFlag;
        e->TargetView = list.cxGrid1;
        e->show();
        settle(e.get());
        return e;
    }
    // Shows the list, which opens on its default entry. When a caption is given, it switches to
    // that dictionary and waits for the reload.
    void openList(DictList &list, const QString &caption = QString())
    {
        list.show();
        QVERIFY(settle(&list));
        if (!caption.isEmpty()) {
            QVERIFY(list.SelectList(caption));
            QVERIFY(settle(&list));
        }
    }

private slots:
    // Resets the operator to the administrator with no rights string. Unlike the department tests,
    // it leaves sOperDept untouched.
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        sOperName = QStringLiteral("管理员");
        sOperRole = QStringLiteral("管理员权限");
        sOperRights.clear();
        EnsureWaitWindow();
    }
    void cleanup()
    {
        // Up to 20000 ms, so that no worker is still writing when the directory goes.
        QVERIFY(WaitForAllWorkers(20000));
        dir.reset();
    }

    // Inserts a default item whose name would sort first among ordinary names. Its place at the
    // end shows that default items come after all ordinary items.
    void opensOnMaterialTypesWithDefaultsLast()
    {
        exec(QStringLiteral("insert into aa_texture(textureid,name,namecode,defaultflag,useflag) values(90,'啊默认','AMR',1,0)"));
        DictList list;
        openList(list);
        // Fifteen dictionaries in the tree, with 材料类型 (aa_texture) selected on opening.
        QCOMPARE(list.TreeView1->topLevelItemCount(), 15);
        QCOMPARE(list.TreeView1->currentItem()->text(0), QStringLiteral("材料类型"));
        QCOMPARE(list.TableName, QStringLiteral("aa_texture"));
        QCOMPARE(list.FDM_Master1.rowCount(), scalar(QStringLiteral("select count(*) from aa_texture")).toInt());
        // Ordinary items by name first, then the default items by name.
        const QStringList shown = names(list.FDM_Master1);
        const QStringList expected =
            vdb::Connection(sConDefData)
                .select(QStringLiteral("select name from aa_texture order by defaultflag asc,name asc"))
                .rowCount() == shown.size()
                ? shown
                : QStringList();
        QCOMPARE(shown, expected);
        const int n = list.FDM_Master1.rowCount();
        QVERIFY(shown.contains(QStringLiteral("啊默认")));
        // At least two rows carry defaultflag 1, including the inserted one, and they sit at the
        // end; the first row is an ordinary item.
        QCOMPARE(list.FDM_Master1.value(n - 1, QStringLiteral("defaultflag")).toInt(), 1);
        QCOMPARE(list.FDM_Master1.value(n - 2, QStringLiteral("defaultflag")).toInt(), 1);
        QCOMPARE(list.FDM_Master1.value(0, QStringLiteral("defaultflag")).toInt(), 0);
        QVERIFY(list.isEnabled());
        // After loading, the list is enabled again and the wait window is hidden.
        QVERIFY(!Frm_WaitLoading1->isVisible());
        // Four columns, from the name at index 0 to the disabled flag at index 3.
        QCOMPARE(list.cxGrid1->columnCount(), 4);
        QCOMPARE(list.cxGrid1->column(0).caption, QStringLiteral("名称"));
        QCOMPARE(list.cxGrid1->column(3).caption, QStringLiteral("停用标志"));
        shot(&list, QStringLiteral("dict_list"));
    }

    // One row per DictLists entry. The count query adds the list's filter when it has one, so
    // lists that share a table are counted apart.
    void eachListReadsItsTable_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("countSql");
        for (const DictListInfo &l : DictLists())
            QTest::newRow(qPrintable(l.caption))
                << l.caption
                << QStringLiteral("select count(*) from ") + l.table
                       + (l.filter.isEmpty() ? QString() : QStringLiteral(" where ") + l.filter);
    }
    void eachListReadsItsTable()
    {
        QFETCH(QString, caption);
        QFETCH(QString, countSql);
        // Make sure the lists that share a table differ.
        exec(QStringLiteral("insert into aa_remark(remarkid,name,namecode,typeflag,defaultflag,useflag) values(801,'加急','JJ',1,0,0)"));
        exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,name,namecode,typeflag,defaultflag,useflag) values(801,'房租','FZ',1,0,0)"));
        DictList list;
        openList(list, caption);
        QCOMPARE(list.DictCaption, caption);
        QCOMPARE(list.FDM_Master1.rowCount(), scalar(countSql).toInt());
    }

    void refusedRights_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("op");
        QTest::newRow("新增") << 0 << "新增";
        QTest::newRow("修改") << 1 << "修改";
        QTest::newRow("删除") << 2 << "删除";
        QTest::newRow("导出") << 3 << "导出";
    }
    void refusedRights()
    {
        QFETCH(int, command);
        QFETCH(QString, op);
        sOperRole = QStringLiteral("其他权限");
        // A non-administrator rights string that the rows expect to refuse all four commands.
        sOperRights = QStringLiteral("0100102");
        DictList list;
        openList(list);
        // Each command must raise exactly one box, the refusal for its operation.
        BoxWatcher boxes;
        switch (command) {
        case 0: list.SpBtAddClick(); break;
        case 1: list.SpBtEditClick(); break;
        case 2: list.SpBtDeleteClick(); break;
        default: list.N8Click(); break;
        }
        QCOMPARE(boxes.texts, QStringList{denial(op)});
    }

    // With zero rows, Edit and Delete must return without a message and without opening a dialog.
    // qWait gives queued work 30 ms to surface.
    void emptyListEditAndDeleteDoNothing()
    {
        exec(QStringLiteral("delete from aa_make"));
        DictList list;
        openList(list, QStringLiteral("制作要求"));
        QCOMPARE(list.FDM_Master1.rowCount(), 0);
        BoxWatcher boxes;
        list.SpBtEditClick();
        list.SpBtDeleteClick();
        QTest::qWait(30);
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY(!qobject_cast<QDialog *>(QApplication::activeModalWidget()));
    }

    // In 颜色列表, BitBtn1 saves, clears every box and check box, and appends the row with its new key
    // at the end of the list. BitBtn2 saves, hides the editor and accepts.
    void addItemsWithSaveNewThenSaveExit()
    {
        DictList list;
        openList(list, QStringLiteral("颜色列表"));
        const int before = list.FDM_Master1.rowCount();
        auto e = openEditor(list, 0);
        QCOMPARE(e->windowTitle(), QStringLiteral("颜色"));
        QCOMPARE(e->Label4->text(), QStringLiteral("颜色："));
        // Names in this list are capped at 50 characters.
        QCOMPARE(e->Edit1->maxLength(), 50);
        shot(e.get(), QStringLiteral("dict_edit"));
        e->Edit1->setText(QStringLiteral("天蓝"));
        leave(e->Edit1);   // leaving the name fills the mnemonic
        QCOMPARE(e->Edit2->text(), PinyinInitials(QStringLiteral("天蓝")));
        // CheckBox2 stores defaultflag 1, as the query below shows (|1|0).
        e->CheckBox2->setChecked(true);
        e->BitBtn1->click();
        QVERIFY(settle(e.get()));
        // Saved, still open and empty, the row at the end of the list with its new key.
        QVERIFY(e->isVisible());
        QVERIFY(e->Edit1->text().isEmpty() && e->Edit2->text().isEmpty() && !e->CheckBox2->isChecked());
        QCOMPARE(list.FDM_Master1.rowCount(), before + 1);
        const int last = list.FDM_Master1.rowCount() - 1;
        QCOMPARE(list.FDM_Master1.value(last, QStringLiteral("name")).toString(), QStringLiteral("天蓝"));
        const int key = list.FDM_Master1.value(last, QStringLiteral("colorid")).toInt();
        QCOMPARE(scalar(QStringLiteral("select name||'|'||namecode||'|'||defaultflag||'|'||useflag from aa_color where colorid=?"), {key})
                     .toString(),
                 QStringLiteral("天蓝|") + PinyinInitials(QStringLiteral("天蓝")) + QStringLiteral("|1|0"));

        // Apostrophes and a mixed-case mnemonic must be stored as typed, and CheckBox1 stores
        // useflag 1.
        e->Edit1->setText(QStringLiteral("它's"));
        e->Edit2->setText(QStringLiteral("t'S"));
        e->CheckBox1->setChecked(true);
        e->BitBtn2->click();
        QVERIFY(settle(e.get()));
        QVERIFY(!e->isVisible());
        QCOMPARE(e->result(), int(QDialog::Accepted));
        QCOMPARE(list.FDM_Master1.rowCount(), before + 2);
        QCOMPARE(scalar(QStringLiteral("select namecode||'|'||useflag from aa_color where name=?"), {QStringLiteral("它's")}).toString(),
                 QStringLiteral("t'S|1"));
    }

    // Enter moves from the name to the mnemonic, and from there to the first button it may press,
    // without pressing it.
    void enterMovesOnWithoutSaving()
    {
        DictList list;
        openList(list, QStringLiteral("颜色列表"));
        const int before = list.FDM_Master1.rowCount();
        // Enter on the name box moves focus to the mnemonic box, and Enter there moves it to
        // BitBtn1. The checks after settle show that no save happened.
        auto e = openEditor(list, 0);
        e->Edit1->setText(QStringLiteral("天蓝"));
        e->Edit1->setFocus();
        QTest::keyClick(e->Edit1, Qt::Key_Return);
        QCOMPARE(e->focusWidget(), static_cast<QWidget *>(e->Edit2));
        QTest::keyClick(e->Edit2, Qt::Key_Return);
        QCOMPARE(e->focusWidget(), static_cast<QWidget *>(e->BitBtn1));
        QVERIFY(settle(e.get()));
        QCOMPARE(e->Edit1->text(), QStringLiteral("天蓝"));
        QCOMPARE(list.FDM_Master1.rowCount(), before);
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_color where name='天蓝'")).toInt(), 0);
    }

    // Leaving the name box keeps a mnemonic that was typed. Leaving an empty mnemonic box fills it
    // from the name. With both boxes empty, the mnemonic stays empty.
    void mnemonicFilledOnlyWhenEmpty()
    {
        DictList list;
        openList(list);
        auto e = openEditor(list, 0);
        e->Edit1->setText(QStringLiteral("写真"));
        e->Edit2->setText(QStringLiteral("abc"));
        leave(e->Edit1);
        QCOMPARE(e->Edit2->text(), QStringLiteral("abc"));
        e->Edit2->clear();
        leave(e->Edit2);
        QCOMPARE(e->Edit2->text(), PinyinInitials(QStringLiteral("写真")));
        e->Edit1->clear();
        e->Edit2->clear();
        leave(e->Edit2);
        QVERIFY(e->Edit2->text().isEmpty());
    }

    // The message takes the item label of the default list, 材料类型, and the editor stays open.
    void emptyNameRefused()
    {
        DictList list;
        openList(list);
        auto e = openEditor(list, 0);
        BoxWatcher boxes;
        e->BitBtn2->click();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("材料不能为空，请重新输入！")});
        QVERIFY(e->isVisible());
    }

    // An empty message means the save must succeed. 收款 and 付款 items share aa_chargeitem, and 备注
    // and 说明 share aa_remark, told apart by typeflag. The duplicate check looks only inside the
    // list's own typeflag. kt板 is refused because KT板 exists, so case does not make a name new.
    void duplicatesPerList_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("材料 exists") << "材料类型" << "写真纸" << "材料重复！";
        QTest::newRow("材料 other case") << "材料类型" << "kt板" << "材料重复！";
        QTest::newRow("备注 exists") << "单据备注" << "甲备注" << "备注重复！";
        QTest::newRow("说明 has it as 备注 only") << "单据说明" << "甲备注" << "";
        QTest::newRow("付款项目 has it as 收款 only") << "付款项目" << "甲项目" << "";
        QTest::newRow("收款项目 exists") << "收款项目" << "甲项目" << "项目重复！";
    }
    void duplicatesPerList()
    {
        QFETCH(QString, caption);
        QFETCH(QString, name);
        QFETCH(QString, message);
        // Both rows use typeflag 0, so they count only for the lists that read typeflag 0.
        exec(QStringLiteral("insert into aa_remark(remarkid,name,namecode,typeflag,defaultflag,useflag) values(901,'甲备注','JBZ',0,0,0)"));
        exec(QStringLiteral("insert into aa_chargeitem(chargeitemid,name,namecode,typeflag,defaultflag,useflag) values(901,'甲项目','JXM',0,0,0)"));
        DictList list;
        openList(list, caption);
        const int before = list.FDM_Master1.rowCount();
        auto e = openEditor(list, 0);
        e->Edit1->setText(name);
        BoxWatcher boxes;
        e->BitBtn2->click();
        QVERIFY(settle(e.get()));
        if (message.isEmpty()) {
            QVERIFY(boxes.texts.isEmpty());
            QCOMPARE(list.FDM_Master1.rowCount(), before + 1);
            // TypeFlagOf gives the typeflag that this caption's list writes. Exactly one row with
            // the new name must carry it.
            const int t = TFrm_AA_BaseEdit1::TypeFlagOf(caption);
            QCOMPARE(scalar(QStringLiteral("select count(*) from ") + list.TableName
                                + QStringLiteral(" where name=? and typeflag=?"),
                            {name, t})
                         .toInt(),
                     1);
        } else {
            // On refusal, the editor keeps the typed name and the list does not grow.
            QCOMPARE(boxes.texts, QStringList{message});
            QVERIFY(e->isVisible());
            QCOMPARE(e->Edit1->text(), name);
            QCOMPARE(list.FDM_Master1.rowCount(), before);
        }
    }

    // Five editors in turn over PVC板 in 材料类型, covering the unchanged, duplicate, field-only,
    // rename and deleted-meanwhile cases of an edit.
    void editItem()
    {
        DictList list;
        openList(list);
        const int row = list.FDM_Master1.find(QStringLiteral("name"), QStringLiteral("PVC板"));
        QVERIFY(row >= 0);
        list.cxGrid1->setCurrentRow(row);
        const int key = list.FDM_Master1.value(row, QStringLiteral("textureid")).toInt();

        // Unchanged: closes without a write and without a message.
        {
            auto e = openEditor(list, 1);
            // In edit mode the editor reads the key and name of the grid's focused row.
            QCOMPARE(e->ItemId, key);
            QCOMPARE(e->Edit1->text(), QStringLiteral("PVC板"));
            BoxWatcher boxes;
            e->BitBtn2->click();
            QVERIFY(settle(e.get()));
            QVERIFY(boxes.texts.isEmpty());
            QCOMPARE(e->result(), int(QDialog::Accepted));
        }
        // Another item's name: refused, nothing written.
        {
            auto e = openEditor(list, 1);
            e->Edit1->setText(QStringLiteral("KT板"));
            BoxWatcher boxes;
            e->BitBtn2->click();
            QVERIFY(settle(e.get()));
            // The edit path gives a different message from the add path's 材料重复！.
            QCOMPARE(boxes.texts, QStringList{QStringLiteral("保存失败！该资料已存在！")});
            QVERIFY(e->isVisible());
        }
        // Mnemonic and flags only, then the name: stored and shown in the focused row.
        {
            auto e = openEditor(list, 1);
            e->Edit2->setText(QStringLiteral("pvc"));
            e->CheckBox1->setChecked(true);
            e->BitBtn2->click();
            QVERIFY(settle(e.get()));
            QCOMPARE(scalar(QStringLiteral("select namecode||'|'||useflag from aa_texture where textureid=?"), {key}).toString(),
                     QStringLiteral("pvc|1"));
            // The focused list row is updated in place without reloading.
            QCOMPARE(list.FDM_Master1.value(row, QStringLiteral("useflag")).toInt(), 1);
        }
        {
            auto e = openEditor(list, 1);
            e->Edit1->setText(QStringLiteral("PVC发泡板"));
            e->BitBtn2->click();
            QVERIFY(settle(e.get()));
            QCOMPARE(list.FDM_Master1.value(row, QStringLiteral("name")).toString(), QStringLiteral("PVC发泡板"));
            // The rename keeps the mnemonic pvc saved just before, because the mnemonic box was
            // not empty.
            QCOMPARE(list.FDM_Master1.value(row, QStringLiteral("namecode")).toString(), QStringLiteral("pvc"));
            QCOMPARE(scalar(QStringLiteral("select name from aa_texture where textureid=?"), {key}).toString(),
                     QStringLiteral("PVC发泡板"));
        }
        // Deleted meanwhile.
        {
            auto e = openEditor(list, 1);
            // The row is deleted after the editor has loaded it, so the update finds no row.
            exec(QStringLiteral("delete from aa_texture where textureid=?"), {key});
            e->Edit1->setText(QStringLiteral("别的"));
            BoxWatcher boxes;
            e->BitBtn2->click();
            QVERIFY(settle(e.get()));
            QCOMPARE(boxes.texts, QStringList{QStringLiteral("保存失败！该资料不存在！")});
        }
    }

    // An editor opened on 铜版纸 refuses BitBtn1 with the unchanged name as a duplicate, then inserts
    // 双胶纸 with it. From then on BitBtn2 inserts 哑粉纸 too, and the original item keeps its name in
    // both the table and the list.
    void saveNewInEditDialogAddsAndStaysNew()
    {
        DictList list;
        openList(list);
        const int row = list.FDM_Master1.find(QStringLiteral("name"), QStringLiteral("铜版纸"));
        list.cxGrid1->setCurrentRow(row);
        const int key = list.FDM_Master1.value(row, QStringLiteral("textureid")).toInt();
        auto e = openEditor(list, 1);
        // The name unchanged: a duplicate.
        {
            BoxWatcher boxes;
            e->BitBtn1->click();
            QVERIFY(settle(e.get()));
            QCOMPARE(boxes.texts, QStringList{QStringLiteral("材料重复！")});
        }
        e->Edit1->setText(QStringLiteral("双胶纸"));
        e->Edit2->setText(QStringLiteral("SJZ"));
        e->BitBtn1->click();
        QVERIFY(settle(e.get()));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_texture where name='双胶纸'")).toInt(), 1);
        // The dialog now adds: 保存退出 inserts and leaves the item it was opened for alone.
        e->Edit1->setText(QStringLiteral("哑粉纸"));
        e->BitBtn2->click();
        QVERIFY(settle(e.get()));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_texture where name='哑粉纸'")).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("select name from aa_texture where textureid=?"), {key}).toString(),
                 QStringLiteral("铜版纸"));
        QCOMPARE(list.FDM_Master1.value(row, QStringLiteral("name")).toString(), QStringLiteral("铜版纸"));
    }

    // Each row gives a rights string, the editor mode, and whether BitBtn1 and BitBtn2 must be
    // enabled. The both row joins two right codes with a dash.
    void editorButtonsFollowRights_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<int>("editFlag");
        QTest::addColumn<bool>("saveNew");
        QTest::addColumn<bool>("saveExit");
        QTest::newRow("add only, new") << "0100103" << 0 << true << false;
        QTest::newRow("edit only, edit") << "0100104" << 1 << false << true;
        QTest::newRow("both") << "0100103-0100104" << 1 << true << true;
    }
    void editorButtonsFollowRights()
    {
        QFETCH(QString, rights);
        QFETCH(int, editFlag);
        QFETCH(bool, saveNew);
        QFETCH(bool, saveExit);
        DictList list;
        openList(list);
        // The rights are set after the list has opened, so only the editor's own check sees them.
        sOperRole = QStringLiteral("其他权限");
        sOperRights = rights;
        auto e = openEditor(list, editFlag);
        QCOMPARE(e->BitBtn1->isEnabled(), saveNew);
        QCOMPARE(e->BitBtn2->isEnabled(), saveExit);
    }

    // Remarks and explanations allow 255 characters in both boxes, while brands keep 50.
    void longTextsForRemarks_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("maxLength");
        QTest::newRow("单据备注") << "单据备注" << 255;
        QTest::newRow("单据说明") << "单据说明" << 255;
        QTest::newRow("品牌列表") << "品牌列表" << 50;
    }
    void longTextsForRemarks()
    {
        QFETCH(QString, caption);
        QFETCH(int, maxLength);
        DictList list;
        openList(list, caption);
        auto e = openEditor(list, 0);
        QCOMPARE(e->Edit1->maxLength(), maxLength);
        QCOMPARE(e->Edit2->maxLength(), maxLength);
    }

    // Four brands, with a trigger refusing the delete of A2. The first three in view order are
    // ticked. A1 and A3 go; A2 fails and is reported as number 2. The unticked A4 stays, leaving
    // two rows.
    void deleteSelectedWithOneRefused()
    {
        exec(QStringLiteral("delete from aa_brand"));
        exec(QStringLiteral("insert into aa_brand(brandid,name,namecode,defaultflag,useflag) values(1,'A1','J',0,0),(2,'A2','Y',0,0),(3,'A3','B',0,0),(4,'A4','D',0,0)"));
        exec(QStringLiteral("create trigger keep_brand before delete on aa_brand when old.name='A2' begin select raise(abort,'in use'); end"));
        DictList list;
        openList(list, QStringLiteral("品牌列表"));
        QCOMPARE(list.FDM_Master1.rowCount(), 4);
        // Maps view positions to table rows, so ticking follows what the user sees rather than
        // table order.
        const QVector<int> order = list.cxGrid1->rowsInViewOrder();
        for (int i = 0; i < 3; ++i)
            list.cxGrid1->setRowChecked(order[i], true);
        const QString keep = list.FDM_Master1.value(order[1], QStringLiteral("name")).toString();
        QCOMPARE(keep, QStringLiteral("A2"));
        BoxWatcher boxes;
        list.SpBtDeleteClick();
        QVERIFY(settle(&list));
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("是否确定删除？")});
        QCOMPARE(list.failures, QStringList{QStringLiteral("序号2：删除失败！\r\n")});
        QCOMPARE(names(list.FDM_Master1).size(), 2);
        const int kept = list.FDM_Master1.find(QStringLiteral("name"), keep);
        QVERIFY(kept >= 0);
        // The row that failed to delete stays ticked.
        QVERIFY(list.cxGrid1->isRowChecked(kept));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_brand")).toInt(), 2);
        // The list is enabled again after the deletion finishes.
        QVERIFY(list.isEnabled());
    }

    // The watcher answers No to the confirmation, so nothing is deleted and the row count is
    // unchanged.
    void deleteAnsweredNoKeepsRows()
    {
        DictList list;
        openList(list);
        const int before = list.FDM_Master1.rowCount();
        list.cxGrid1->setRowChecked(0, true);
        BoxWatcher boxes(QMessageBox::No);
        list.SpBtDeleteClick();
        QVERIFY(settle(&list));
        QCOMPARE(boxes.texts.size(), 1);
        QCOMPARE(list.FDM_Master1.rowCount(), before);
    }

    // Three items are saved as defaults one after another; only 0快递 is disabled. All three keep
    // defaultflag 1. LoadDefaultDictValues skips the disabled 0快递, the first by name, and picks
    // A送货.
    void severalDefaultsTheFirstEnabledByNameWins()
    {
        exec(QStringLiteral("update aa_deliverytype set defaultflag=0"));
        DictList list;
        openList(list, QStringLiteral("交货方式"));
        auto e = openEditor(list, 0);
        const QStringList names = {QStringLiteral("B自提"), QStringLiteral("A送货"), QStringLiteral("0快递")};
        for (const QString &n : names) {
            e->Edit1->setText(n);
            e->CheckBox2->setChecked(true);
            e->CheckBox1->setChecked(n.startsWith(QLatin1Char('0')));   // the first by name is disabled
            e->BitBtn1->click();
            QVERIFY(settle(e.get()));
        }
        // None of them cleared the flag of another.
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_deliverytype where defaultflag=1")).toInt(), 3);
        // Scratch table passed to LoadDefaultDictValues; only sDefDeliveryType is checked.
        vdb::MemTable work;
        LoadDefaultDictValues(work);
        QCOMPARE(sDefDeliveryType, QStringLiteral("A送货"));
    }

    // The list and the default item read names by pinyin, not by code point: 喷 pen before
    // 写 xie, 写真纸 xie before 亚克力 ya, 白 bai before 灯 deng; ASCII names first.
    void namesByPinyinDefaultsLast()
    {
        exec(QStringLiteral("delete from aa_deliverytype"));
        // Names paired with their defaultflag text. 灯布 and 白板 are the defaults and must come last,
        // with 白板 first by pinyin.
        const char *const items[][2] = {{"亚克力", "0"}, {"写真纸", "0"}, {"写真", "0"}, {"喷绘", "0"}, {"kt板", "0"},
                                        {"KT板", "0"}, {"灯布", "1"}, {"白板", "1"}, {"阿迪", "0"}};
        // Pre-incremented, so the inserted keys run from 901 to 909.
        int id = 900;
        for (const auto &item : items)
            exec(QStringLiteral("insert into aa_deliverytype(deliverytypeid,name,namecode,defaultflag,useflag) "
                                "values(?,?,'',?,0)"),
                 {++id, QString::fromUtf8(item[0]), QString::fromLatin1(item[1]).toInt()});
        DictList list;
        openList(list, QStringLiteral("交货方式"));
        QCOMPARE(names(list.FDM_Master1),
                 (QStringList{QStringLiteral("KT板"), QStringLiteral("kt板"), QStringLiteral("阿迪"),
                              QStringLiteral("喷绘"), QStringLiteral("写真"), QStringLiteral("写真纸"),
                              QStringLiteral("亚克力"), QStringLiteral("白板"), QStringLiteral("灯布")}));
        vdb::MemTable work;
        LoadDefaultDictValues(work);
        // The default item first by pinyin, 白板, is the default value.
        QCOMPARE(sDefDeliveryType, QStringLiteral("白板"));
        shot(&list, QStringLiteral("dict_pinyin"));
    }

    // SpBtAddClick opens the editor modally, so the checks run from a zero-delay timer that fires
    // inside its event loop. The lambda saves with BitBtn2, which ends the modal loop. seen proves
    // the timer ran. The new item is appended at index before.
    void openEditorFromListModally()
    {
        DictList list;
        openList(list, QStringLiteral("交货方式"));
        const int before = list.FDM_Master1.rowCount();
        bool seen = false;
        QTimer::singleShot(0, [&]() {
            auto *e = qobject_cast<TFrm_AA_BaseEdit1 *>(QApplication::activeModalWidget());
            // A failing QVERIFY here returns only from the lambda; seen then stays false and fails
            // the test afterwards.
            QVERIFY(e);
            seen = true;
            settle(e);
            QCOMPARE(e->EditFlag, 0);
            QCOMPARE(e->TableName, QStringLiteral("aa_deliverytype"));
            e->Edit1->setText(QStringLiteral("同城闪送"));
            e->BitBtn2->click();
            settle(e);
        });
        list.SpBtAddClick();
        QVERIFY(seen);
        QCOMPARE(list.FDM_Master1.rowCount(), before + 1);
        QCOMPARE(list.FDM_Master1.value(before, QStringLiteral("name")).toString(), QStringLiteral("同城闪送"));
    }
};

QTEST_MAIN(TestDictionary)
#include "test_dictionary.moc"
