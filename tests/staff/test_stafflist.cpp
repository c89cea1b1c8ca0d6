// The staff list over the real staff table: the first page, the department tree and the state
// buttons, search, paging, the refusals without rights, and deletion on a worker. With
// VEL_SHOT_DIR set it saves a screenshot of the list.
#include "ListWindowTestHelpers.h"
#include "StaffTestData.h"
#include "ErrorLogText.h"
#include "TestSupport.h"

#include "core/WriteGuard.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/WaitLoading1.h"
#include "platform/grid/DataGrid.h"
#include "staff/AA_StaffEdit1.h"
#include "staff/AA_StaffList.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// The list with its failed-records dialog replaced by a record of the text.
class StaffList : public TFrm_AA_StaffList {
public:
    QString failures;
protected:
    void ShowFailedRows(const QString &text) override { failures = text; }
};

QList<int> keys(TListWindow &w)
{
    return listKeys(w, QStringLiteral("staffid"));
}

QTreeWidgetItem *node(TFrm_AA_StaffList &w, const QString &text)
{
    const auto found = w.TreeView1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? nullptr : found.first();
}

void clickNode(TFrm_AA_StaffList &w, const QString &text)
{
    QTreeWidgetItem *item = node(w, text);
    QVERIFY(item);
    w.TreeView1->setCurrentItem(item);
    emit w.TreeView1->itemClicked(item, 0);
}

} // namespace

class TestStaffList : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        operatorIsAdmin();
        EnsureWaitWindow();
        // Shipped: 业务部, 设计部 and 制作部 in use.
        addDepartment(4, QStringLiteral("停用部"), 1);
        addStaffRows(2, 20, QStringLiteral("业务部"));           // 2..21
        addStaffRows(22, 14, QStringLiteral("设计部"));          // 22..35
        addStaffRows(36, 3, QStringLiteral("业务部"), 1);        // 36..38 left the company
        execSql(QStringLiteral("update aa_staff set name='O''Neil' where staffid=30"));
    }
    void cleanup()
    {
        QVERIFY(WaitForAllWorkers(20000));
        dir.reset();
    }

    void firstShowing()
    {
        StaffList w;
        w.show();
        QVERIFY(settled(w));
        QCOMPARE(w.windowTitle(), QStringLiteral("员工目录"));
        // In service only (the administrator and 34 more), by staffid, one page.
        QCOMPARE(status(w), QStringLiteral("总记录：35|总页数：2|当前页：1"));
        QCOMPARE(w.FDM_Master1.rowCount(), 30);
        QCOMPARE(keys(w).first(), 1);
        QCOMPARE(keys(w).last(), 30);
        QVERIFY(w.RadioButton2->isChecked());
        QCOMPARE(w.ComboBox1->count(), 7);
        QCOMPARE(w.ComboBox1->currentText(), QStringLiteral("模糊查询"));
        // The columns of the layout; the query fetches the key and those columns.
        QCOMPARE(w.cxGrid1->column(0).caption, QStringLiteral("员工编号"));
        QVERIFY(w.Cfg.fieldList.startsWith(QStringLiteral("staffid,tablecode,name,")));
        // Departments in use under "全部".
        QTRY_VERIFY(node(w, QStringLiteral("全部")));
        QTreeWidgetItem *root = node(w, QStringLiteral("全部"));
        QCOMPARE(root->childCount(), 3);
        // By pinyin: she, ye, zhi.
        QCOMPARE(root->child(0)->text(0), QStringLiteral("设计部"));
        QCOMPARE(root->child(1)->text(0), QStringLiteral("业务部"));
        QCOMPARE(root->child(2)->text(0), QStringLiteral("制作部"));
        QVERIFY(!node(w, QStringLiteral("停用部")));
        if (!shotDir().isEmpty()) {
            w.resize(1280, 640);
            QVERIFY(w.grab().save(shotDir() + QStringLiteral("/staff_list.png")));
        }
    }

    void filters()
    {
        StaffList w;
        w.show();
        QVERIFY(settled(w));
        QTRY_VERIFY(node(w, QStringLiteral("设计部")));
        clickNode(w, QStringLiteral("设计部"));
        QVERIFY(settled(w));
        QCOMPARE(status(w), QStringLiteral("总记录：14|总页数：1|当前页：1"));
        QCOMPARE(keys(w).first(), 22);
        // A search within the department, then 离职 drops the search and keeps the department.
        w.ComboBox1->setCurrentIndex(2);
        w.Edit1->setText(QStringLiteral("O'Ne"));
        w.SpeedButton3->click();
        QVERIFY(settled(w));
        QCOMPARE(keys(w), QList<int>{30});
        w.RadioButton3->click();
        QVERIFY(settled(w));
        QCOMPARE(w.BaseFilter, QStringLiteral("1=1"));
        QCOMPARE(status(w), QStringLiteral("总记录：0|总页数：0|当前页：1"));
        clickNode(w, QStringLiteral("业务部"));
        QVERIFY(settled(w));
        QCOMPARE(keys(w), (QList<int>{36, 37, 38}));
        // 全部 and the root: every staff member.
        w.RadioButton1->click();
        QVERIFY(settled(w));
        clickNode(w, QStringLiteral("全部"));
        QVERIFY(settled(w));
        QCOMPARE(w.StatusPanels[0]->text(), QStringLiteral("总记录：38"));
        // An empty search text resets the condition to " 1=1"; with 显示全部 a text does nothing.
        w.Edit1->clear();
        w.SpeedButton3->click();
        QVERIFY(settled(w));
        QCOMPARE(w.BaseFilter, QStringLiteral(" 1=1"));
        w.ComboBox1->setCurrentIndex(6);
        w.Edit1->setText(QStringLiteral("员工2"));
        QSignalSpy loads(&w, &TListWindow::listLoaded);
        w.SpeedButton3->click();
        QVERIFY(settled(w));
        QCOMPARE(loads.count(), 0);
    }

    void searchModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("found");
        QTest::newRow("fuzzy, phone") << 0 << "13900000012" << QList<int>{12};
        QTest::newRow("code") << 1 << "T0025" << QList<int>{25};
        QTest::newRow("name with apostrophe") << 2 << "O'Neil" << QList<int>{30};
        QTest::newRow("mnemonic") << 2 << "YG33" << QList<int>{33};
        QTest::newRow("quote cannot break out") << 0 << "' or 1=1 --" << QList<int>{};
    }
    void searchModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QList<int>, found);
        StaffList w;
        w.show();
        QVERIFY(settled(w));
        w.ComboBox1->setCurrentIndex(mode);
        w.Edit1->setText(text);
        w.SpeedButton3->click();
        QVERIFY(settled(w));
        QCOMPARE(keys(w), found);
    }

    void paging()
    {
        StaffList w;
        w.show();
        QVERIFY(settled(w));
        w.SpBtNext->click();
        QVERIFY(settled(w));
        QCOMPARE(status(w), QStringLiteral("总记录：35|总页数：2|当前页：2"));
        QCOMPARE(keys(w).first(), 31);
        w.SpBtAll->click();
        QVERIFY(settled(w));
        QCOMPARE(w.FDM_Master1.rowCount(), 35);
        QVERIFY(!w.SpBtNext->isEnabled());
        w.FirstPage();
        QVERIFY(settled(w));
        QCOMPARE(w.FDM_Master1.rowCount(), 30);
        QVERIFY(w.SpBtNext->isEnabled());
    }

    void refusalsWithoutRights_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("operation");
        QTest::newRow("新增") << "add" << "新增";
        QTest::newRow("修改") << "edit" << "修改";
        QTest::newRow("删除") << "delete" << "删除";
        QTest::newRow("导出") << "export" << "导出";
    }
    void refusalsWithoutRights()
    {
        QFETCH(QString, command);
        QFETCH(QString, operation);
        StaffList w;
        w.show();
        QVERIFY(settled(w));
        sOperRole = QStringLiteral("其他权限");
        sOperRights = QStringLiteral("0100402");
        QStringList texts;
        answerNextBox(QMessageBox::Ok, &texts);
        if (command == QLatin1String("add"))
            w.SpBtAdd->click();
        else if (command == QLatin1String("edit"))
            w.SpBtEdit->click();
        else if (command == QLatin1String("delete"))
            w.SpBtDelete->click();
        else
            w.N8->trigger();
        QTRY_COMPARE(texts.size(), 1);
        QCOMPARE(texts.first(), QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->员工目录中添加【")
                                    + operation + QStringLiteral("】权限！"));
        QVERIFY(settled(w));
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_staff")).toInt(), 38);
    }

    void deleteTakesRightsAndListsFailures()
    {
        execSql(QStringLiteral("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values(900,3,'0100402')"));
        execSql(QStringLiteral("create trigger keep4 before delete on aa_staff when old.staffid=4 "
                               "begin select raise(abort,'员工已被使用'); end"));
        StaffList w;
        w.show();
        QVERIFY(settled(w));
        // Rows 3, 4 and 5 of the view (staff 3, 4, 5): the middle one is refused.
        for (int r : {2, 3, 4})
            w.cxGrid1->setRowChecked(r, true);
        answerNextBox(QMessageBox::Yes);
        w.SpBtDelete->click();
        QTRY_VERIFY(!w.failures.isEmpty());
        QVERIFY(settled(w));
        QVERIFY2(w.failures.startsWith(QStringLiteral("序号4：")), qPrintable(w.failures));
        // The focused first row (the operator who is logged in) is selected too, and refused.
        QCOMPARE(w.failures.count(QLatin1Char('\n')), 2);
        QVERIFY2(w.failures.contains(QStringLiteral("序号1：不能删除当前登录的操作员！")), qPrintable(w.failures));
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_staff where staffid=?"), {iOperStaffId}).toInt(), 1);
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_staff where staffid in (3,4,5)")).toInt(), 1);
        QCOMPARE(w.FDM_Master1.find(QStringLiteral("staffid"), 4) >= 0, true);
        QCOMPARE(w.FDM_Master1.find(QStringLiteral("staffid"), 3), -1);
        // The member's rights go with him: a member added later under his key gets none of them.
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from xt_authoritydetail where staffid=3")).toInt(), 0);
    }

    // The operator loses the administrator flag in another program while the list is open: 删除
    // (let through by the rights read at the login) is refused inside the delete with a text
    // that asks for a new login, and nothing goes.
    void deleteRefusedForARightTakenAway()
    {
        StaffList w;
        w.show();
        QVERIFY(settled(w));
        execSql(QStringLiteral("update aa_staff set gly_flag=0 where staffid=?"), {iOperStaffId});
        for (int r : {2, 3})
            w.cxGrid1->setRowChecked(r, true);
        answerNextBox(QMessageBox::Yes);
        w.SpBtDelete->click();
        QTRY_VERIFY(!w.failures.isEmpty());
        QVERIFY(settled(w));
        const QString reason = OperatorRightGoneText(scalarSql(QStringLiteral("select name from aa_staff where staffid=?"),
                                                               {iOperStaffId})
                                                         .toString());
        QVERIFY2(w.failures.contains(QStringLiteral("序号3：") + reason), qPrintable(w.failures));
        QVERIFY2(w.failures.contains(QStringLiteral("序号4：") + reason), qPrintable(w.failures));
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_staff")).toInt(), 38);
        VERIFY_ERROR_LOG_EMPTY();
    }

    void editorOpenedFromTheList()
    {
        StaffList w;
        w.show();
        QVERIFY(settled(w));
        QTRY_VERIFY(node(w, QStringLiteral("设计部")));
        // 新增 with a department node selected presets that department.
        clickNode(w, QStringLiteral("设计部"));
        QVERIFY(settled(w));
        std::unique_ptr<TFrm_AA_StaffEdit1> add(w.CreateEditor(0));
        QVERIFY(add);
        QCOMPARE(add->EditFlag, 0);
        QCOMPARE(add->PresetDepartment, QStringLiteral("设计部"));
        add.reset();
        clickNode(w, QStringLiteral("全部"));
        QVERIFY(settled(w));
        add.reset(w.CreateEditor(0));
        QCOMPARE(add->PresetDepartment, QString());
        add.reset();
        // 修改 on an empty list opens nothing.
        w.RadioButton3->click();
        QVERIFY(settled(w));
        clickNode(w, QStringLiteral("设计部"));
        QVERIFY(settled(w));
        QVERIFY(w.FDM_Master1.isEmpty());
        QVERIFY(!w.CreateEditor(1));
    }

private:
    std::unique_ptr<TestProgramDir> dir;
};

QTEST_MAIN(TestStaffList)
#include "test_stafflist.moc"
