// The department list and editor over the real business file: every department by name, adding,
// editing, the unique name, the shared bill mark, deletion that keeps the texts naming a
// department, the refusals of missing rights, and the bill mark in the numbering.
#include "TestSupport.h"
#include "DictTestHelpers.h"

#include "core/DataAccess.h"
#include "core/TextUtils.h"
#include "core/widgets/ExportGrid.h"
#include "core/widgets/WaitLoading1.h"
#include "platform/grid/DataGrid.h"
#include "staff/Clt_DepartmentEdit1.h"
#include "staff/Clt_DepartmentList.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace dicttest;

namespace {

// Test subclass of the department list that stores the text passed to ShowFailedRows instead of
// showing it. A test can then read the failed-records lines of a deletion from failures once
// SpBtDeleteClick has returned.
class DeptList : public TFrm_Clt_DepartmentList {
public:
    using TFrm_Clt_DepartmentList::TFrm_Clt_DepartmentList;
    // Gets one entry per ShowFailedRows call, in call order. deleteKeepsNamesElsewhere expects a
    // single entry that holds every failed line of one deletion.
    QStringList failures;

protected:
    // Keeps the failure report from opening a window during the test. Each call appends its whole
    // text as one string.
    void ShowFailedRows(const QString &text) override { failures << text; }
};

// Sends a focus-out event straight to the widget without moving focus. The editor's handling of
// leaving a box runs as if the user had tabbed away; addDepartments relies on this to fill Edit5
// from Edit1.
void leave(QWidget *w)
{
    // A tab reason mimics the usual way a user leaves a box.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

} // namespace

// Each test starts from a fresh program directory whose aa_department holds exactly the three rows
// that init writes. The list is opened as a plain widget and editors are shown on top of it.
// Editors are never run modally.
class TestDepartments : public QObject {
    Q_OBJECT
private:
    // Created in init and reset in cleanup after all workers finish, so no test sees another's
    // writes to the business file.
    std::unique_ptr<TestProgramDir> dir;

    // Shows the list and waits until settle reports it has loaded. A failing QVERIFY here returns
    // only from this helper, so the calling test still runs on.
    void openList(DeptList &list)
    {
        list.show();
        QVERIFY(settle(&list));
    }
    // Builds the editor as a child of the list. EditFlag 0 opens it for a new department and 1 for
    // the grid's focused row, as editDepartment shows. EditFlag and TargetView are set before
    // show, so loading already sees them. The settle result is not checked here.
    std::unique_ptr<TFrm_Clt_DepartmentEdit1> openEditor(DeptList &list, int editFlag)
    {
        auto e = std::make_unique<TFrm_Clt_DepartmentEdit1>(&list);
        e->EditFlag = editFlag;
        e->TargetView = list.cxGrid1;
        e->show();
        settle(e.get());
        return e;
    }
    // Makes the first row whose name matches the current grid row and returns its index.
    // editDepartment checks that the index is not negative before using it.
    int focusName(DeptList &list, const QString &name)
    {
        const int row = list.FDM_Master1.find(QStringLiteral("name"), name);
        list.cxGrid1->setCurrentRow(row);
        return row;
    }

private slots:
    // Resets the operator to the administrator role with no rights string and no department. It
    // then replaces every department with three known rows; 安装部 is the one with useflag 1.
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        sOperName = QStringLiteral("管理员");
        sOperRole = QStringLiteral("管理员权限");
        sOperRights.clear();
        sOperDept.clear();
        EnsureWaitWindow();
        // Clears the shipped departments so that row counts, order and keys depend only on the
        // three rows below.
        exec(QStringLiteral("delete from aa_department"));
        exec(QStringLiteral("insert into aa_department(departmentid,name,namecode,controller,billmark,remark,useflag) values"
                            "(1,'设计部','SJB','张三','SJ','',0),(2,'安装部','AZB','李四','AZ','外勤',1),(3,'财务部','CWB','','CW','',0)"));
        // Sets the key counter to the highest inserted id. The next department added therefore
        // gets key 4, as addDepartments checks.
        exec(QStringLiteral("update xt_tablekey set maxkey=3 where tablename='aa_department'"));
    }
    // Waits up to 20000 ms for background workers before the directory is removed, so no worker
    // still uses its file.
    void cleanup()
    {
        QVERIFY(WaitForAllWorkers(20000));
        dir.reset();
    }

    // The list must show all three rows, sorted by the pinyin of the name, with six grid columns.
    void listsEveryDepartmentByName()
    {
        DeptList list;
        openList(list);
        QCOMPARE(list.windowTitle(), QStringLiteral("部门目录"));
        QCOMPARE(list.FDM_Master1.rowCount(), 3);
        QStringList names;
        for (int r = 0; r < 3; ++r)
            names << list.FDM_Master1.value(r, QStringLiteral("name")).toString();
        // By pinyin: an, cai, she (by code point 设 would come before 财).
        QCOMPARE(names, (QStringList{QStringLiteral("安装部"), QStringLiteral("财务部"), QStringLiteral("设计部")}));
        // 安装部 has useflag 1, and it is still listed.
        QVERIFY(names.contains(QStringLiteral("安装部")));   // disabled, listed all the same
        // Six columns, and the fourth one (index 3) shows the bill mark.
        QCOMPARE(list.cxGrid1->columnCount(), 6);
        QCOMPARE(list.cxGrid1->column(3).caption, QStringLiteral("单据代号"));
        shot(&list, QStringLiteral("dept_list"));
    }

    // The command number picks the branch of the switch in refusedRights. The op text is the right
    // name that must appear inside the refusal message.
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
        // A non-administrator role with this rights string; the rows expect none of the four
        // commands to be allowed with it.
        sOperRole = QStringLiteral("其他权限");
        sOperRights = QStringLiteral("0100302");
        DeptList list;
        openList(list);
        // Records the text of every message box raised while it exists.
        BoxWatcher boxes;
        switch (command) {
        case 0: list.SpBtAddClick(); break;
        case 1: list.SpBtEditClick(); break;
        case 2: list.SpBtDeleteClick(); break;
        default: list.N8Click(); break;
        }
        // Exactly one box, whose message names the department list path and the refused operation.
        QCOMPARE(boxes.texts,
                 QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->部门目录中添加【")
                             + op + QStringLiteral("】权限！")});
    }

    // BitBtn1 saves, keeps the editor open and clears it. BitBtn2 saves and closes with Accepted.
    // The editor accepts a bill mark another department already uses, but it refuses a name that
    // is already taken.
    void addDepartments()
    {
        DeptList list;
        openList(list);
        auto e = openEditor(list, 0);
        QCOMPARE(e->windowTitle(), QStringLiteral("部门资料"));
        // The bill mark box holds at most 10 characters.
        QCOMPARE(e->Edit4->maxLength(), 10);
        e->Edit1->setText(QStringLiteral("制作部"));
        // Leaving the name box fills the mnemonic box Edit5 with the name's pinyin initials.
        leave(e->Edit1);
        QCOMPARE(e->Edit5->text(), PinyinInitials(QStringLiteral("制作部")));
        // The apostrophe in the controller must be stored as typed; the query below expects it
        // verbatim.
        e->Edit2->setText(QStringLiteral("王'五"));
        e->Edit4->setText(QStringLiteral("SJ"));   // the same mark as 设计部: allowed
        e->Edit3->setText(QStringLiteral("车间"));
        shot(e.get(), QStringLiteral("dept_edit"));
        e->BitBtn1->click();
        QVERIFY(settle(e.get()));
        // After saving with BitBtn1, the editor stays visible and its name and bill mark boxes are
        // empty.
        QVERIFY(e->isVisible());
        QVERIFY(e->Edit1->text().isEmpty() && e->Edit4->text().isEmpty());
        QCOMPARE(list.FDM_Master1.rowCount(), 4);
        QCOMPARE(list.FDM_Master1.value(3, QStringLiteral("name")).toString(), QStringLiteral("制作部"));
        // Key 4 is the counter value 3 set in init plus one. The new row is appended at index 3
        // rather than re-sorted.
        QCOMPARE(list.FDM_Master1.value(3, QStringLiteral("departmentid")).toInt(), 4);
        // useflag is 0 because CheckBox1 was left unchecked. Edit2, Edit4 and Edit3 land in
        // controller, billmark and remark.
        QCOMPARE(scalar(QStringLiteral("select controller||'|'||billmark||'|'||remark||'|'||useflag from aa_department where departmentid=4")).toString(),
                 QStringLiteral("王'五|SJ|车间|0"));

        // A name another department has.
        e->Edit1->setText(QStringLiteral("设计部"));
        {
            BoxWatcher boxes;
            // The duplicate name is refused before anything is written, and the editor stays open.
            e->BitBtn2->click();
            QVERIFY(settle(e.get()));
            QCOMPARE(boxes.texts, QStringList{QStringLiteral("名称重复！")});
            QVERIFY(e->isVisible());
        }
        e->Edit1->setText(QStringLiteral("前台"));
        // Checking CheckBox1 stores useflag 1, as the query on 前台 checks.
        e->CheckBox1->setChecked(true);
        e->BitBtn2->click();
        QVERIFY(settle(e.get()));
        // A successful save with BitBtn2 closes the editor with Accepted, and the list grows to
        // five rows.
        QCOMPARE(e->result(), int(QDialog::Accepted));
        QCOMPARE(list.FDM_Master1.rowCount(), 5);
        QCOMPARE(scalar(QStringLiteral("select useflag from aa_department where name='前台'")).toInt(), 1);
    }

    // Enter moves through the boxes and from the last one to the first button it may press,
    // without pressing it.
    void enterMovesOnWithoutSaving()
    {
        DeptList list;
        openList(list);
        const int before = list.FDM_Master1.rowCount();
        auto e = openEditor(list, 0);
        e->Edit1->setText(QStringLiteral("制作部"));
        // The order Enter follows: name, mnemonic, controller, bill mark, remark.
        const QList<QWidget *> chain = {e->Edit1, e->Edit5, e->Edit2, e->Edit4, e->Edit3};
        for (int i = 0; i + 1 < chain.size(); ++i) {
            chain[i]->setFocus();
            QTest::keyClick(chain[i], Qt::Key_Return);
            QCOMPARE(e->focusWidget(), chain[i + 1]);
        }
        // Enter on the remark box only moves focus to BitBtn1. The checks after settle show that
        // the name is kept and that no row was added, either in the list or in the table.
        QTest::keyClick(e->Edit3, Qt::Key_Return);
        QCOMPARE(e->focusWidget(), static_cast<QWidget *>(e->BitBtn1));
        QVERIFY(settle(e.get()));
        QCOMPARE(e->Edit1->text(), QStringLiteral("制作部"));
        QCOMPARE(list.FDM_Master1.rowCount(), before);
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_department where name='制作部'")).toInt(), 0);
    }

    // The refusal appears during the click itself, so it is checked without waiting for settle.
    void emptyNameRefused()
    {
        DeptList list;
        openList(list);
        auto e = openEditor(list, 0);
        BoxWatcher boxes;
        e->BitBtn1->click();
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("名称不能为空，请重新输入！")});
    }

    // Four editors in turn over 财务部 (key 3): unchanged, renamed to a taken name, changed, and
    // deleted meanwhile.
    void editDepartment()
    {
        DeptList list;
        openList(list);
        const int row = focusName(list, QStringLiteral("财务部"));
        QVERIFY(row >= 0);
        {
            auto e = openEditor(list, 1);
            // In edit mode the editor reads the key and fields of the grid's focused row.
            QCOMPARE(e->DepartmentId, 3);
            QCOMPARE(e->Edit4->text(), QStringLiteral("CW"));
            BoxWatcher boxes;
            // Saving with nothing changed closes with Accepted and shows no message.
            e->BitBtn2->click();   // unchanged
            QVERIFY(settle(e.get()));
            QVERIFY(boxes.texts.isEmpty());
            QCOMPARE(e->result(), int(QDialog::Accepted));
        }
        {
            auto e = openEditor(list, 1);
            // Renaming to another department's name gets the edit-path message, which differs from
            // 名称重复！ on the add path.
            e->Edit1->setText(QStringLiteral("设计部"));
            BoxWatcher boxes;
            e->BitBtn2->click();
            QVERIFY(settle(e.get()));
            QCOMPARE(boxes.texts, QStringList{QStringLiteral("保存失败！该资料已存在！")});
        }
        {
            auto e = openEditor(list, 1);
            e->Edit4->setText(QStringLiteral("FN"));
            e->Edit2->setText(QStringLiteral("赵六"));
            e->CheckBox1->setChecked(true);
            e->BitBtn2->click();
            QVERIFY(settle(e.get()));
            QCOMPARE(scalar(QStringLiteral("select name||'|'||controller||'|'||billmark||'|'||useflag from aa_department where departmentid=3")).toString(),
                     QStringLiteral("财务部|赵六|FN|1"));
            // The focused list row takes the new bill mark in place, and the row count stays 3.
            QCOMPARE(list.FDM_Master1.value(row, QStringLiteral("billmark")).toString(), QStringLiteral("FN"));
            QCOMPARE(list.FDM_Master1.rowCount(), 3);
        }
        {
            auto e = openEditor(list, 1);
            // The row is deleted after the editor has loaded it, so the save finds nothing to
            // update.
            exec(QStringLiteral("delete from aa_department where departmentid=3"));
            e->Edit3->setText(QStringLiteral("新备注"));
            BoxWatcher boxes;
            e->BitBtn2->click();
            QVERIFY(settle(e.get()));
            QCOMPARE(boxes.texts, QStringList{QStringLiteral("保存失败！该资料不存在！")});
        }
    }

    // In an editor opened for 设计部, BitBtn1 inserts instead of updating, so the unchanged name
    // counts as a duplicate. After 设计二部 is added, the editor works as an adder: BitBtn2 inserts
    // 设计三部 rather than renaming key 1. The table ends with 3 + 2 = 5 rows.
    void saveNewInEditorOpenedForExisting()
    {
        DeptList list;
        openList(list);
        focusName(list, QStringLiteral("设计部"));
        auto e = openEditor(list, 1);
        {
            BoxWatcher boxes;
            e->BitBtn1->click();
            QVERIFY(settle(e.get()));
            QCOMPARE(boxes.texts, QStringList{QStringLiteral("名称重复！")});
        }
        e->Edit1->setText(QStringLiteral("设计二部"));
        e->BitBtn1->click();
        QVERIFY(settle(e.get()));
        e->Edit1->setText(QStringLiteral("设计三部"));
        e->BitBtn2->click();
        QVERIFY(settle(e.get()));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_department")).toInt(), 5);
        QCOMPARE(scalar(QStringLiteral("select name from aa_department where departmentid=1")).toString(),
                 QStringLiteral("设计部"));
    }

    // Every staff row is put under 设计部, and a trigger refuses the delete of 财务部. All three rows
    // are ticked; only 安装部 may go. The staff count afterwards shows that deleting leaves aa_staff
    // untouched.
    void deleteKeepsNamesElsewhere()
    {
        exec(QStringLiteral("update aa_staff set department_name='设计部'"));
        const int staff = scalar(QStringLiteral("select count(*) from aa_staff where department_name='设计部'")).toInt();
        // raise(abort) makes SQLite fail the delete of that one row, so the list must report a
        // failed deletion for row 2.
        exec(QStringLiteral("create trigger keep_dept before delete on aa_department when old.name='财务部' begin select raise(abort,'in use'); end"));
        DeptList list;
        openList(list);
        for (int r = 0; r < list.FDM_Master1.rowCount(); ++r)
            list.cxGrid1->setRowChecked(r, true);
        BoxWatcher boxes;
        list.SpBtDeleteClick();
        QVERIFY(settle(&list));
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("是否确定删除？")});
        // 安装部, 财务部, 设计部 in the order of the names (by pinyin): the department with staff
        // and the one the trigger keeps stay.
        QCOMPARE(list.failures.size(), 1);
        // The staff line for row 3 comes before the failure line for row 2 in the single entry.
        QVERIFY2(list.failures.first().startsWith(QStringLiteral("序号3：部门【设计部】下还有员工【")),
                 qPrintable(list.failures.first()));
        QVERIFY2(list.failures.first().endsWith(QStringLiteral("\r\n序号2：删除失败！\r\n")),
                 qPrintable(list.failures.first()));
        QCOMPARE(list.FDM_Master1.rowCount(), 2);
        QVERIFY(list.FDM_Master1.find(QStringLiteral("name"), QStringLiteral("财务部")) >= 0);
        QVERIFY(list.FDM_Master1.find(QStringLiteral("name"), QStringLiteral("设计部")) >= 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_staff where department_name='设计部'")).toInt(), staff);
    }

    // Replaces the file chooser with a lambda. It records the path the list proposes and answers
    // with a path in a temporary directory and filter index 3. Only the ticked row may reach the
    // file.
    void exportTickedRows()
    {
        DeptList list;
        openList(list);
        QTemporaryDir out;
        const QString path = out.filePath(QStringLiteral("部门.txt"));
        QString proposed;
        SetExportFileChooser([&](QWidget *, const QString &p, const QString &, QString *chosen, int *index) {
            proposed = p;
            *chosen = path;
            *index = 3;   // text
            return true;
        });
        list.cxGrid1->setRowChecked(list.FDM_Master1.find(QStringLiteral("name"), QStringLiteral("设计部")), true);
        BoxWatcher boxes;
        list.N8Click();
        // Restores the default chooser before the lambda's captured locals go out of scope.
        SetExportFileChooser({});
        QVERIFY(QFileInfo(proposed).fileName().startsWith(QStringLiteral("部门目录_")));
        QCOMPARE(boxes.texts.size(), 1);
        QVERIFY(boxes.texts.first().startsWith(QStringLiteral("导出成功！已保存到本机电脑上：")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY(text.contains(QStringLiteral("设计部")));
        QVERIFY(!text.contains(QStringLiteral("财务部")));
    }

    // Each row gives the operator's department and the prefix expected in front of the bill
    // number: 设计部 gives SJ, while the disabled 安装部 and an unknown department give none.
    void billMarkInNumbering_data()
    {
        QTest::addColumn<QString>("operDept");
        QTest::addColumn<QString>("mark");
        QTest::newRow("enabled department") << "设计部" << "SJ";
        QTest::newRow("disabled department") << "安装部" << "";
        QTest::newRow("no such department") << "后勤部" << "";
    }
    void billMarkInNumbering()
    {
        QFETCH(QString, operDept);
        QFETCH(QString, mark);
        // Turns on the department limit for bill configuration 4, so that the operator's
        // department affects the number.
        exec(QStringLiteral("update xt_billconfig set departmentlimit=1, dateseparator=0 where billconfigid=4"));
        // sOperDept is empty here because init cleared it. The comparison relies on the second
        // call producing the same rest of the number as this one.
        const QString plain = NewBillCodeStandalone(4);
        sOperDept = operDept;
        const QString code = NewBillCodeStandalone(4);
        QCOMPARE(code, mark + plain);
    }
};

// Builds the application and runs every private slot, with init before each test and cleanup after
// it.
QTEST_MAIN(TestDepartments)
#include "test_departments.moc"
