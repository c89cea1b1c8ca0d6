// Messages, rights and sizing helpers, the wait window, the failed-records dialog, category
// trees and the date quick filters.
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Clt_ShowBillInfo.h"
#include "core/widgets/DateQuickFilters.h"
#include "core/widgets/TreeBuilder.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/DateFilters.h"

#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace {

vdb::MemTable categoryRows(const QList<QVariantList> &rows)
{
    vdb::MemTable t;
    t.setFields({{QStringLiteral("customertypeid"), vdb::FieldType::Integer},
                 {QStringLiteral("parentid"), vdb::FieldType::Integer},
                 {QStringLiteral("name"), vdb::FieldType::Text},
                 {QStringLiteral("levelcode"), vdb::FieldType::Text},
                 {QStringLiteral("tablecode"), vdb::FieldType::Text}});
    for (const QVariantList &r : rows)
        t.appendRaw(QVector<QVariant>(r.begin(), r.end()));
    return t;
}

// "name(child,child)" of a node, children in order.
QString shape(QTreeWidgetItem *node)
{
    QString s = node->text(0);
    if (node->childCount()) {
        QStringList kids;
        for (int i = 0; i < node->childCount(); ++i)
            kids << shape(node->child(i));
        s += QLatin1Char('(') + kids.join(QLatin1Char(',')) + QLatin1Char(')');
    }
    return s;
}
QString shape(QTreeWidget *tree)
{
    QStringList tops;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tops << shape(tree->topLevelItem(i));
    return tops.join(QLatin1Char('|'));
}

// Closes the next modal box with the given button and remembers its text.
void answerNextBox(QMessageBox::StandardButton button, QString *text = nullptr)
{
    QTimer::singleShot(0, [button, text]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (text)
            *text = box->text();
        box->button(button)->click();
    });
}

} // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void hasRight_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("granted");
        QTest::newRow("admin, unknown code") << "管理员权限" << "" << "0199999" << true;
        QTest::newRow("admin, empty code") << "管理员权限" << "" << "" << true;
        QTest::newRow("no rights") << "其他权限" << "" << "0101402" << false;
        QTest::newRow("empty code") << "其他权限" << "0101402-0101403" << "" << false;
        QTest::newRow("held") << "其他权限" << "0101402-0101403" << "0101403" << true;
        QTest::newRow("not held") << "其他权限" << "0101402-0101403" << "0101404" << false;
    }
    void hasRight()
    {
        QFETCH(QString, role);
        QFETCH(QString, rights);
        QFETCH(QString, code);
        QFETCH(bool, granted);
        sOperRole = role;
        sOperRights = rights;
        QCOMPARE(HasRight(code), granted);
    }

    void deniedTexts()
    {
        QCOMPARE(RightDeniedText(QStringLiteral("员工目录->员工资料->表格列配置"), QStringLiteral("新增")),
                 QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->表格列配置中添加【新增】权限！"));
        sOperRole = QStringLiteral("其他权限");
        sOperRights.clear();
        QString shown;
        answerNextBox(QMessageBox::Ok, &shown);
        QVERIFY(!CheckRight(QStringLiteral("0100906"), QStringLiteral("基础数据->员工资料->客户目录"), QStringLiteral("导出")));
        QCOMPARE(shown, RightDeniedText(QStringLiteral("基础数据->员工资料->客户目录"), QStringLiteral("导出")));
    }

    void messageBoxes()
    {
        QString text;
        QTimer::singleShot(0, [&text]() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("询问"));
            text = box->text();
            box->button(QMessageBox::Yes)->click();
        });
        QVERIFY(ShowQuestion(QStringLiteral("是否确定删除？")));
        QCOMPARE(text, QStringLiteral("是否确定删除？"));
        answerNextBox(QMessageBox::No);
        QVERIFY(!ShowQuestion(QStringLiteral("是否确定删除？")));
        QTimer::singleShot(0, []() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), QStringLiteral("提示"));
            QCOMPARE(box->icon(), QMessageBox::Information);
            box->button(QMessageBox::Ok)->click();
        });
        ShowInfo(QStringLiteral("保存成功！"));
    }

    void sizing()
    {
        QWidget w;
        w.resize(900, 400);
        EnforceMinSize(&w);
        QCOMPARE(w.size(), QSize(900, 500));
        w.resize(1200, 800);
        EnforceMinSize(&w);
        QCOMPARE(w.size(), QSize(1200, 800));
        iMainClientWidth = 1001;
        iMainClientHeight = 603;
        SizeToThreeQuarters(&w);
        QCOMPARE(w.size(), QSize(750, 450));
    }

    void switchMainTabGoesToTheHandler()
    {
        QList<QPair<int, QString>> calls;
        SetSwitchMainTabHandler([&calls](int f, const QString &c) { calls.append({f, c}); });
        SwitchMainTab(1, QStringLiteral("客户目录"));
        SwitchMainTab(0, QStringLiteral("客户目录"));
        SetSwitchMainTabHandler({});
        SwitchMainTab(1, QStringLiteral("无"));   // no handler: nothing happens
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].first, 1);
        QCOMPARE(calls[1].first, 0);
    }

    void waitWindowLooksAndCounts()
    {
        TFrm_WaitLoading1 w;
        QCOMPARE(w.size(), QSize(450, 180));
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        QCOMPARE(w.LB_Time->text(), QStringLiteral("用时0秒"));
        // A new wait window counts from its creation.
        QVERIFY(w.Timer_Run->isActive());
        QVERIFY(w.ActivityIndicator1->animate());
        QCOMPARE(w.Timer_Run->interval(), 1000);

        // The label shows the whole seconds since the start tick.
        w.StartTick = TFrm_WaitLoading1::TickCount() - 7900;
        w.Timer_RunTimer();
        QCOMPARE(w.LB_Time->text(), QStringLiteral("用时7秒"));

        StopWaitTimer(&w);
        QCOMPARE(w.LB_Time->text(), QStringLiteral("用时0秒"));
        QVERIFY(!w.Timer_Run->isActive());
        QVERIFY(!w.ActivityIndicator1->animate());
    }

    void panelIndicatorShowsOnlyWhenTheBusyStateLasts_data()
    {
        QTest::addColumn<int>("lastsMs");
        QTest::addColumn<bool>("shown");
        QTest::newRow("over in a moment") << 0 << false;
        QTest::newRow("lasting") << kBusyShowDelayMs + 200 << true;
    }
    void panelIndicatorShowsOnlyWhenTheBusyStateLasts()
    {
        QFETCH(int, lastsMs);
        QFETCH(bool, shown);
        QWidget panel;
        auto *aid = new TActivityIndicator(&panel);
        aid->hide();
        panel.show();
        SetIndicatorBusy(aid, true);
        QVERIFY(!aid->isVisible());
        if (lastsMs > 0)
            QTest::qWait(lastsMs);
        QCOMPARE(aid->isVisible(), shown);
        QCOMPARE(aid->animate(), shown);
        SetIndicatorBusy(aid, false);
        QVERIFY(!aid->isVisible());
        QVERIFY(!aid->animate());
        // An ended busy state never shows late.
        QTest::qWait(kBusyShowDelayMs + 100);
        QVERIFY(!aid->isVisible());
    }

    void sharedWaitWindowShownTwiceRestartsItsClock()
    {
        QWidget owner;
        SetBusyShared(&owner, true, QStringLiteral("正在加载数据，请稍候......"));
        TFrm_WaitLoading1 *w = Frm_WaitLoading1;
        QVERIFY(w && w->isVisible());
        QVERIFY(!owner.isEnabled());
        w->StartTick -= 5000;
        w->Timer_RunTimer();
        QCOMPARE(w->LB_Time->text(), QStringLiteral("用时5秒"));
        // A second busy without a done in between: the second text, the seconds from 0.
        SetBusyShared(&owner, true, QStringLiteral("正在删除数据，请稍候......"));
        QCOMPARE(w->LB_Content->text(), QStringLiteral("正在删除数据，请稍候......"));
        QCOMPARE(w->LB_Time->text(), QStringLiteral("用时0秒"));
        w->Timer_RunTimer();
        QCOMPARE(w->LB_Time->text(), QStringLiteral("用时0秒"));
        SetBusyShared(&owner, false, QString());
        QVERIFY(!w->isVisible());
        QVERIFY(owner.isEnabled());
        QCOMPARE(w->LB_Time->text(), QStringLiteral("用时0秒"));
    }

    void privateWaitWindow()
    {
        QWidget dlg;
        TFrm_WaitLoading1 *w = ShowPrivateWait(&dlg, QStringLiteral("正在保存数据，请稍候......"));
        QVERIFY(w->isVisible());
        QVERIFY(w != Frm_WaitLoading1);
        QVERIFY(w->Timer_Run->isActive());
        QCOMPARE(w->LB_Content->text(), QStringLiteral("正在保存数据，请稍候......"));
        HidePrivateWait(w);
        QVERIFY(w == nullptr);
    }

    void failedRecordsDialog()
    {
        QWidget owner;
        TFrm_Clt_ShowBillInfo dlg(&owner);
        QCOMPARE(dlg.windowTitle(), QStringLiteral("提示"));
        QCOMPARE(dlg.size(), QSize(444, 288));
        QCOMPARE(dlg.Label1->text() + dlg.Label2->text() + dlg.Label3->text(), QStringLiteral("以下为失败的记录："));
        QVERIFY(dlg.Memo1->isReadOnly());
        QCOMPARE(dlg.BitBtn3->text(), QStringLiteral("退出(&C)"));
        QString text;
        for (int i = 1; i <= 40; ++i)
            text += QStringLiteral("序号%1：该客户/外协已被业务单据引用，不能删除！\r\n").arg(i);
        dlg.AddText(text);
        QCOMPARE(dlg.Memo1->document()->blockCount(), 40);
        QCOMPARE(dlg.Memo1->document()->findBlockByNumber(4).text(),
                 QStringLiteral("序号5：该客户/外协已被业务单据引用，不能删除！"));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QVERIFY(dlg.Memo1->verticalScrollBar()->maximum() > 0);   // longer than the box: it scrolls
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(dlg.BitBtn3));
        // Esc closes it like 退出(&C).
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
    }

    void showFailedRecordsIsModalAndFreed()
    {
        QWidget owner;
        QPointer<QDialog> seen;
        QTimer::singleShot(0, [&seen]() {
            seen = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            QVERIFY(seen);
            QCOMPARE(qobject_cast<TFrm_Clt_ShowBillInfo *>(seen.data())->Memo1->toPlainText(),
                     QStringLiteral("序号5：删除失败！"));
            qobject_cast<TFrm_Clt_ShowBillInfo *>(seen.data())->BitBtn3->click();
        });
        ShowFailedRecords(&owner, QStringLiteral("序号5：删除失败！\r\n"));
        QVERIFY(seen.isNull());   // freed when it returned
    }

    void categoryTree_data()
    {
        QTest::addColumn<QList<QVariantList>>("rows");
        QTest::addColumn<int>("withRoot");
        QTest::addColumn<QString>("expected");
        const QList<QVariantList> ordered{{1, -1, "喷绘", "01", "01"},
                                          {2, 1, "户外", "0101", "0101"},
                                          {3, 1, "室内", "0102", "0102"},
                                          {4, -1, "印刷", "02", "02"}};
        QList<QVariantList> reversed = ordered;
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("with root") << ordered << 1 << "全部(喷绘(户外,室内),印刷)";
        QTest::newRow("without root") << ordered << 0 << "喷绘(户外,室内)|印刷";
        // Children before their parents: the same tree (siblings keep the rows' order).
        QTest::newRow("children first") << reversed << 1 << "全部(印刷,喷绘(室内,户外))";
        QTest::newRow("orphan stays on top") << QList<QVariantList>{{5, 99, "孤儿", "09", "09"}, {1, -1, "喷绘", "01", "01"}}
                                             << 1 << "全部(喷绘)|孤儿";
        QTest::newRow("empty with root") << QList<QVariantList>{} << 1 << "全部";
        QTest::newRow("empty without root") << QList<QVariantList>{} << 0 << "";
        // Every node of a loop of parents stays at the top level; a node below the loop hangs
        // from its parent.
        QTest::newRow("loop stays on top") << QList<QVariantList>{{1, 2, "甲", "01", "01"}, {2, 1, "乙", "02", "02"}} << 0
                                           << "甲|乙";
        QTest::newRow("a node below a loop")
            << QList<QVariantList>{{1, 2, "甲", "01", "01"}, {2, 1, "乙", "02", "02"}, {3, 2, "丙", "03", "03"},
                                   {4, 4, "丁", "04", "04"}}
            << 1 << "全部|甲|乙(丙)|丁";
    }
    void categoryTree()
    {
        QFETCH(QList<QVariantList>, rows);
        QFETCH(int, withRoot);
        QFETCH(QString, expected);
        QTreeWidget tree;
        // A second call clears the nodes of the first.
        BuildTree(categoryRows({{7, -1, "旧", "07", "07"}}), 1, &tree, QStringLiteral("customertypeid"));
        BuildTree(categoryRows(rows), withRoot, &tree, QStringLiteral("customertypeid"));
        QCOMPARE(shape(&tree), expected);
        if (withRoot) {
            QTreeWidgetItem *root = tree.topLevelItem(0);
            QVERIFY(root->isExpanded());
            QVERIFY(IsRootNode(root));
            const NODEDATA d = NodeData(root);
            QCOMPARE(d.id, -1);
            QCOMPARE(d.parentid, -1);
            QCOMPARE(d.levelcode, QStringLiteral("-1"));
            QCOMPARE(d.tablecode, QStringLiteral("-1"));
            for (int i = 0; i < root->childCount(); ++i)
                QVERIFY(!root->child(i)->isExpanded());
        }
    }

    // A file's loop of a hundred thousand categories builds a flat tree: no node is walked
    // more than once, and no chain a hundred thousand deep is made.
    void longLoopIsBuiltFlat()
    {
        constexpr int n = 100000;
        QList<QVariantList> rows;
        rows.reserve(n + 1);
        for (int i = 1; i <= n; ++i)
            rows.append({i, i % n + 1, QStringLiteral("分类%1").arg(i), QStringLiteral("01"), QStringLiteral("01")});
        rows.append({n + 1, 1, QStringLiteral("下级"), QStringLiteral("0101"), QStringLiteral("0101")});
        QTreeWidget tree;
        BuildTree(categoryRows(rows), 1, &tree, QStringLiteral("customertypeid"));
        QCOMPARE(tree.topLevelItemCount(), n + 1);   // the root and the loop's nodes
        QCOMPARE(tree.topLevelItem(0)->childCount(), 0);
        QCOMPARE(tree.topLevelItem(1)->childCount(), 1);   // the node below the loop
    }

    void nodeDataTravelsWithItsNode()
    {
        QTreeWidget tree;
        BuildTree(categoryRows({{1, -1, "喷绘", "01", "P01"}, {2, 1, "户外", "0101", "P0101"}}), 1, &tree,
                  QStringLiteral("customertypeid"));
        QTreeWidgetItem *child = tree.topLevelItem(0)->child(0)->child(0);
        const NODEDATA d = NodeData(child);
        QCOMPARE(d.id, 2);
        QCOMPARE(d.parentid, 1);
        QCOMPARE(d.name, QStringLiteral("户外"));
        QCOMPARE(d.levelcode, QStringLiteral("0101"));
        QCOMPARE(d.tablecode, QStringLiteral("P0101"));
        QVERIFY(!IsRootNode(child));
    }

    void dateFilterTree()
    {
        QTreeWidget *tree = NewDateFilterTree(nullptr);
        QCOMPARE(shape(tree), QStringLiteral("全部(今日,昨日,本周,上周,本月,上月,今年,去年)"));
        QCOMPARE(tree->currentItem()->text(0), QStringLiteral("今日"));
        QCOMPARE(DateFilterTreeCondition(tree, QStringLiteral("opdate")),
                 QStringLiteral(" and ") + DateFilterSql(QStringLiteral("今日"), QStringLiteral("opdate")));
        tree->setCurrentItem(tree->topLevelItem(0)->child(7));
        QCOMPARE(DateFilterTreeCondition(tree, QStringLiteral("billdate")),
                 QStringLiteral(" and ") + DateFilterSql(QStringLiteral("去年"), QStringLiteral("billdate")));
        tree->setCurrentItem(tree->topLevelItem(0));
        QCOMPARE(DateFilterTreeCondition(tree, QStringLiteral("billdate")), QString());
        delete tree;
    }

    void datePresetMenu()
    {
        QDateEdit from, to;
        from.setDate(QDate(2000, 1, 1));
        to.setDate(QDate(2000, 1, 2));
        int runs = 0;
        QMenu *menu = NewDatePresetMenu(nullptr, &from, &to, [&runs]() { ++runs; });
        QStringList captions;
        for (QAction *a : menu->actions())
            captions << a->text();
        QCOMPARE(captions, QStringList({"今日", "昨日", "本周", "上周", "本月", "上月", "本季", "上季", "今年", "去年"}));
        menu->actions().at(9)->trigger();   // 去年
        const int y = QDate::currentDate().year() - 1;
        QCOMPARE(from.date(), QDate(y, 1, 1));
        QCOMPARE(to.date(), QDate(y, 12, 31));
        QCOMPARE(runs, 1);
        // A text that is no preset leaves the pickers alone.
        QVERIFY(!ApplyDatePreset(QStringLiteral("今日 "), &from, &to));
        QCOMPARE(from.date(), QDate(y, 1, 1));
        delete menu;
    }
};

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
