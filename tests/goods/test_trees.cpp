// Category trees on real data files: level codes, the node editor (new siblings and children,
// typed codes, edits, duplicate codes, overflow, the close question) and the tree window
// (adding through the editor, deletion with children, delete all, rights, pick mode).
#include "GoodsUi.h"
#include "TestSupport.h"

#include "core/Globals.h"
#include "core/widgets/TreeBuilder.h"
#include "core/widgets/Worker.h"
#include "billframe/Clt_TreeEdit1.h"
#include "billframe/Clt_TreeList.h"
#include "goods/AA_UnitList.h"
#include "platform/db/Database.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using vdb::Connection;

namespace {

// One row of a category table as nodeByName reads it. When no row has the name, found stays false
// and the other fields keep their zero or empty defaults.
struct Node {
    int id = 0;
    int parentid = 0;
    QString levelcode;
    QString tablecode;
    bool found = false;
};

// Reads the first row with the given name. It selects the caller's key column, then parentid,
// levelcode and tablecode, and reads them back by position 0 to 3, so the select list and the
// value indexes must change together. Table and key are pasted into the SQL text; only the name is
// bound as a parameter.
Node nodeByName(const QString &table, const QString &key, const QString &name)
{
    Connection con(sConDefData);
    const vdb::MemTable t = con.select(QStringLiteral("select ") + key
                                       + QStringLiteral(", parentid, levelcode, tablecode from ") + table
                                       + QStringLiteral(" where name=?"),
                                       {name});
    Node n;
    // With no match, found stays false. The deletion checks below assert exactly that.
    if (t.isEmpty())
        return n;
    n.id = t.value(0, 0).toInt();
    n.parentid = t.value(0, 1).toInt();
    n.levelcode = t.value(0, 2).toString();
    n.tablecode = t.value(0, 3).toString();
    n.found = true;
    return n;
}

// Counts every row through a fresh connection, so rows committed by the editors are included.
int countRows(const QString &table)
{
    Connection con(sConDefData);
    return con.scalar(QStringLiteral("select count(*) from ") + table).toInt();
}

// A node editor as the tree window opens it, shown without a modal loop.
std::unique_ptr<TFrm_Clt_TreeEdit1> editor(int mode, int parentId, const QString &table = QStringLiteral("aa_goodstype"),
                                           const QString &key = QStringLiteral("goodstypeid"))
{
    // Sets the fields the tree window would fill in before opening the editor. As the cases below
    // use them, Mode 0 adds a sibling, 1 adds a child of ParentId and 2 edits NodeId; ParentId -1
    // is the top level.
    auto ed = std::make_unique<TFrm_Clt_TreeEdit1>();
    ed->Mode = mode;
    ed->ParentId = parentId;
    ed->TableName = table;
    ed->KeyField = key;
    return ed;
}

// Searches all levels for an exact match on column-0 text and returns the first hit. It returns
// null when nothing matches, which the "item gone" checks rely on.
QTreeWidgetItem *findItem(QTreeWidget *tree, const QString &name)
{
    const auto items = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

// Clears the old selection first, so the given item is the only one current and selected. A null
// item leaves nothing selected, which the pick mode's "nothing selected" case needs.
void selectItem(QTreeWidget *tree, QTreeWidgetItem *item)
{
    tree->clearSelection();
    tree->setCurrentItem(item);
    if (item)
        item->setSelected(true);
}

// Counts the close events of the watched window.
class CloseCounter : public QObject {
public:
    // Number of QEvent::Close events seen since the filter was installed.
    int count = 0;
    // Returns false so the close event still reaches the window; the filter only counts.
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Close)
            ++count;
        return false;
    }
};

} // namespace

class TestTrees : public QObject {
    Q_OBJECT
private slots:
    // Builds the program directory with its data files once for all functions. If that fails, the
    // whole case stops with the directory's error text.
    void initTestCase()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
    }
    // Runs before each function: administrator role, empty rights. Rights set by one function
    // therefore never leak into the next.
    void init()
    {
        sOperRole = QStringLiteral("管理员权限");
        sOperRights.clear();
    }

    // Each level adds two characters, and each character steps through 0-9 then a-z. The next code
    // is the parent's code plus the successor of the highest child. For example, 09 → 0a, 0z
    // carries to 10, az → b0, and zz has no successor, so the result is empty. Under parent 0a,
    // highest 0a0z gives 0a10.
    void nextLevelCode_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("highest");
        QTest::addColumn<QString>("next");
        QTest::newRow("first") << QString() << QString() << QStringLiteral("01");
        QTest::newRow("first child") << QStringLiteral("0a") << QString() << QStringLiteral("0a01");
        QTest::newRow("grandchild") << QStringLiteral("0a01") << QString() << QStringLiteral("0a0101");
        QTest::newRow("09") << QString() << QStringLiteral("09") << QStringLiteral("0a");
        QTest::newRow("0z") << QString() << QStringLiteral("0z") << QStringLiteral("10");
        QTest::newRow("az") << QString() << QStringLiteral("az") << QStringLiteral("b0");
        QTest::newRow("zy") << QString() << QStringLiteral("zy") << QStringLiteral("zz");
        QTest::newRow("zz overflows") << QString() << QStringLiteral("zz") << QString();
        QTest::newRow("child carry") << QStringLiteral("0a") << QStringLiteral("0a0z") << QStringLiteral("0a10");
    }
    void nextLevelCode()
    {
        QFETCH(QString, parent);
        QFETCH(QString, highest);
        QFETCH(QString, next);
        QCOMPARE(NextLevelCode(parent, highest), next);
    }

    // ui.texts gathers, in order, the message texts shown while ui lives. The indexes below count
    // messages from the start of this function.
    void newNodes()
    {
        GoodsUi ui;
        // A sibling at the top level after 01, 02, 03.
        auto ed = editor(0, -1);
        ed->show();
        QVERIFY(QTest::qWaitForWindowExposed(ed.get()));
        SaveShot(ed.get(), QStringLiteral("treeedit"));
        // The empty-name refusal is checked with QTRY because the message may arrive through the
        // event loop.
        ed->BitBtn1->click();
        QTRY_COMPARE(ui.texts.value(0), QStringLiteral("名称不能为空！"));
        ed->Edit1->setText(QStringLiteral("展架"));
        // A successful save sets Saved and clears the name box, leaving the editor ready for the
        // next node under the same parent.
        QVERIFY(ed->SaveCategoryNode());
        QVERIFY(ed->Saved);
        QVERIFY(ed->Edit1->text().isEmpty());
        Node top = nodeByName(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), QStringLiteral("展架"));
        QVERIFY(top.found);
        QCOMPARE(top.parentid, -1);
        QCOMPARE(top.levelcode, QStringLiteral("04"));
        QCOMPARE(top.tablecode, QStringLiteral("04"));

        // Children under it: allocated codes, a typed code kept, an apostrophe stored once.
        auto child = editor(1, top.id);
        child->show();
        // X展架 takes 0401. The next child, 易拉宝, takes level code 0402 but stores the typed A1 as
        // its tablecode.
        child->Edit1->setText(QStringLiteral("X展架"));
        QVERIFY(child->SaveCategoryNode());
        child->Edit1->setText(QStringLiteral("易拉宝"));
        child->Edit2->setText(QStringLiteral("A1"));
        QVERIFY(child->SaveCategoryNode());
        // The code box keeps A1: the next node with it is refused until the code changes.
        QCOMPARE(child->Edit2->text(), QStringLiteral("A1"));
        child->Edit1->setText(QStringLiteral("门型展架"));
        // The duplicate A1 is refused, and the typed name stays in the box so only the code needs
        // retyping.
        QVERIFY(!child->SaveCategoryNode());
        QCOMPARE(ui.texts.value(1), QStringLiteral("编号重复，请重新输入！"));
        QCOMPARE(child->Edit1->text(), QStringLiteral("门型展架"));
        // B'2 must be stored with one apostrophe, so quoting must not double it in the table.
        child->Edit2->setText(QStringLiteral("B'2"));
        QVERIFY(child->SaveCategoryNode());
        QCOMPARE(nodeByName(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), QStringLiteral("X展架")).levelcode,
                 QStringLiteral("0401"));
        const Node a1 = nodeByName(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), QStringLiteral("易拉宝"));
        QCOMPARE(a1.levelcode, QStringLiteral("0402"));
        QCOMPARE(a1.tablecode, QStringLiteral("A1"));
        QCOMPARE(a1.parentid, top.id);
        const Node b2 = nodeByName(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), QStringLiteral("门型展架"));
        QCOMPARE(b2.levelcode, QStringLiteral("0403"));
        QCOMPARE(b2.tablecode, QStringLiteral("B'2"));

        // A freed highest code is allocated again; a lower gap is not filled.
        {
            // After 0401 and 0403 are removed, the highest child left is 0402. The next code is
            // therefore 0403 again, and 0401 stays free.
            Connection con(sConDefData);
            con.exec(QStringLiteral("delete from aa_goodstype where name in ('门型展架', 'X展架')"));
        }
        child->Edit1->setText(QStringLiteral("挂画"));
        child->Edit2->clear();
        QVERIFY(child->SaveCategoryNode());
        QCOMPARE(nodeByName(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), QStringLiteral("挂画")).levelcode,
                 QStringLiteral("0403"));

        // A parent deleted meanwhile.
        auto orphan = editor(1, 999);
        orphan->show();
        orphan->Edit1->setText(QStringLiteral("孤儿"));
        QVERIFY(!orphan->SaveCategoryNode());
        QCOMPARE(ui.texts.value(2), QStringLiteral("您所选择的隶属于(父项)已被其他用户删除，请重新选择！"));
    }

    void overflow()
    {
        GoodsUi ui;
        {
            Connection con(sConDefData);
            // A top-level row with level code zz leaves nothing after it at that level, since
            // NextLevelCode("", "zz") is empty.
            con.exec(QStringLiteral("insert into aa_providertype (providertypeid, name, namecode, parentid, levelcode, tablecode) values (50, '满', 'M', -1, 'zz', 'zz')"));
        }
        const int before = countRows(QStringLiteral("aa_providertype"));
        auto ed = editor(0, -1, QStringLiteral("aa_providertype"), QStringLiteral("providertypeid"));
        ed->show();
        ed->Edit1->setText(QStringLiteral("溢出"));
        // The overflow refusal must happen before any insert: the row count is unchanged and Saved
        // stays false.
        QVERIFY(!ed->SaveCategoryNode());
        QCOMPARE(ui.texts.value(0), QStringLiteral("节点溢出！"));
        QCOMPARE(countRows(QStringLiteral("aa_providertype")), before);
        QVERIFY(!ed->Saved);
    }

    // A node saved without a code is never a duplicate, whatever codes the other nodes have.
    void emptyCodeIsNeverADuplicate()
    {
        GoodsUi ui;
        {
            Connection con(sConDefData);
            // Rows 61 and 62 sit at the top level, one with an empty tablecode and one with
            // another code. A new top-level node must still save, adding exactly one row. On
            // failure, the gathered texts are printed.
            con.exec(QStringLiteral("insert into aa_customertype (customertypeid, name, namecode, parentid, levelcode, tablecode) "
                                    "values (61, '无码', 'WM', -1, '61', ''), (62, '怪码', 'GM', -1, '62', 'krelm2021')"));
        }
        const int before = countRows(QStringLiteral("aa_customertype"));
        auto ed = editor(0, -1, QStringLiteral("aa_customertype"), QStringLiteral("customertypeid"));
        ed->show();
        ed->Edit1->setText(QStringLiteral("新类别"));
        QVERIFY2(ed->SaveCategoryNode(), qPrintable(ui.texts.join(QLatin1Char('|'))));
        QCOMPARE(countRows(QStringLiteral("aa_customertype")), before + 1);
    }

    void editNode()
    {
        GoodsUi ui;
        const Node n = nodeByName(QStringLiteral("aa_customertype"), QStringLiteral("customertypeid"), QStringLiteral("普通客户"));
        // Mode 2 edits the node in NodeId. The boxes are filled before show, with the node's
        // current name and code, as the tree window would fill them.
        auto ed = editor(2, -1, QStringLiteral("aa_customertype"), QStringLiteral("customertypeid"));
        ed->NodeId = n.id;
        ed->Edit1->setText(QStringLiteral("普通客户"));
        ed->Edit2->setText(n.tablecode);
        ed->show();
        // Nothing changed: true, nothing written, Saved not set.
        QVERIFY(ed->SaveCategoryNode());
        QVERIFY(!ed->Saved);
        // Another node's code: refused by the update.
        ed->Edit2->setText(QStringLiteral("02"));
        QVERIFY(!ed->SaveCategoryNode());
        QCOMPARE(ui.texts.value(0), QStringLiteral("保存失败！该资料已存在！"));
        // Renamed and recoded; level code and parent stay.
        ed->Edit1->setText(QStringLiteral("零售客户"));
        ed->Edit2->setText(QStringLiteral("LS"));
        QVERIFY(ed->SaveCategoryNode());
        QVERIFY(ed->Saved);
        const Node m = nodeByName(QStringLiteral("aa_customertype"), QStringLiteral("customertypeid"), QStringLiteral("零售客户"));
        QCOMPARE(m.id, n.id);
        QCOMPARE(m.tablecode, QStringLiteral("LS"));
        QCOMPARE(m.levelcode, n.levelcode);
        // Renaming rebuilds namecode from the new name, so 零售客户 must give LSKH.
        Connection con(sConDefData);
        QCOMPARE(con.scalar(QStringLiteral("select namecode from aa_customertype where customertypeid=?"), {n.id}).toString(),
                 QStringLiteral("LSKH"));
    }

    void closeQuestion()
    {
        GoodsUi ui;
        // Every question is answered Cancel. A close with unsaved text must ask, and Cancel must
        // keep the editor open.
        ui.answer = [](const QString &) { return QMessageBox::Cancel; };
        auto ed = editor(0, -1);
        ed->show();
        ed->Edit1->setText(QStringLiteral("未保存"));
        ed->close();
        QTRY_COMPARE(ui.texts.value(0), QStringLiteral("当前数据已更改，是否保存？"));
        QVERIFY(ed->isVisible());
        // Without the modify right a new child closes without the question.
        sOperRole = QStringLiteral("其他权限");
        sOperRights = QStringLiteral("0100503");
        auto child = editor(1, -1);
        child->show();
        // Under these rights, BitBtn1 stays enabled and BitBtn2 is disabled.
        QVERIFY(child->BitBtn1->isEnabled());
        QVERIFY(!child->BitBtn2->isEnabled());
        child->Edit1->setText(QStringLiteral("未保存"));
        child->close();
        QVERIFY(!child->isVisible());
        // 取消退出 never asks.
        ed->BitBtn3->click();
        QVERIFY(!ed->isVisible());
        // Only the first close asked, so exactly one text was gathered.
        QCOMPARE(ui.texts.size(), 1);
    }

    void treeWindow()
    {
        GoodsUi ui;
        TFrm_Clt_TreeList w;
        w.TableName = QStringLiteral("aa_goodstype");
        w.KeyField = QStringLiteral("goodstypeid");
        w.setWindowTitle(QStringLiteral("产品分类"));
        // The tree loads in the background and emits treeLoaded when done. Each wait() below waits
        // for a fresh emission, and WaitForWorkers lets remaining workers finish before the tree
        // is read.
        QSignalSpy loaded(&w, &TFrm_Clt_TreeList::treeLoaded);
        w.show();
        QVERIFY(loaded.wait(10000));
        QVERIFY(WaitForWorkers(&w));
        QCOMPARE(w.TreeView1->topLevelItemCount(),
                 Connection(sConDefData).scalar(QStringLiteral("select count(*) from aa_goodstype where parentid=-1")).toInt());

        // 新增下级 on 喷绘写真 through the editor, then the tree reloads.
        QTreeWidgetItem *phxz = findItem(w.TreeView1, QStringLiteral("喷绘写真"));
        QVERIFY(phxz);
        selectItem(w.TreeView1, phxz);
        // Runs for each dialog the window opens. Only the node editor is filled in and saved with
        // BitBtn2; other dialogs are left alone.
        ui.onDialog = [](QWidget *d) {
            auto *ed = qobject_cast<TFrm_Clt_TreeEdit1 *>(d);
            if (!ed)
                return;
            ed->Edit1->setText(QStringLiteral("户外写真"));
            ed->BitBtn2->click();
        };
        // Adds a child of the selected 喷绘写真. Its new code 0101 shows it is the first child of a
        // node coded 01.
        w.SpBtAdd2Click();
        QVERIFY(loaded.wait(10000));
        QVERIFY(WaitForWorkers(&w));
        const Node hw = nodeByName(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), QStringLiteral("户外写真"));
        QCOMPARE(hw.levelcode, QStringLiteral("0101"));
        QTreeWidgetItem *hwItem = findItem(w.TreeView1, QStringLiteral("户外写真"));
        QVERIFY(hwItem && hwItem->parent());
        QCOMPARE(hwItem->parent()->text(0), QStringLiteral("喷绘写真"));

        // 新增同级 on a child: a sibling under the same parent.
        selectItem(w.TreeView1, hwItem);
        ui.onDialog = [](QWidget *d) {
            if (auto *ed = qobject_cast<TFrm_Clt_TreeEdit1 *>(d)) {
                ed->Edit1->setText(QStringLiteral("室内写真"));
                ed->BitBtn2->click();
            }
        };
        // A sibling of 户外写真 (0101) goes under the same parent and takes the next code, 0102.
        w.SpBtAdd1Click();
        QVERIFY(loaded.wait(10000));
        QVERIFY(WaitForWorkers(&w));
        QCOMPARE(nodeByName(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), QStringLiteral("室内写真")).levelcode,
                 QStringLiteral("0102"));
        ExpandAllNodes(w.TreeView1, true);
        SaveShot(&w, QStringLiteral("treelist"));

        // 删除 on a node with children: asked, then refused.
        ui.answer = [](const QString &) { return QMessageBox::Yes; };
        selectItem(w.TreeView1, findItem(w.TreeView1, QStringLiteral("喷绘写真")));
        w.SpBtDeleteClick();
        // Two texts: the confirmation first, then the refusal, because the node has children.
        QTRY_COMPARE(ui.texts.size(), 2);
        QCOMPARE(ui.texts.at(0), QStringLiteral("是否确定删除数据？"));
        QCOMPARE(ui.texts.at(1), QStringLiteral("该类别包含下级分类，请先删除下级分类！"));
        QVERIFY(nodeByName(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), QStringLiteral("喷绘写真")).found);
        // A leaf goes from the table and the tree.
        selectItem(w.TreeView1, findItem(w.TreeView1, QStringLiteral("室内写真")));
        w.SpBtDeleteClick();
        // The leaf's deletion adds only its confirmation text, and the row and the tree item must
        // both be gone.
        QTRY_COMPARE(ui.texts.size(), 3);
        QVERIFY(!nodeByName(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), QStringLiteral("室内写真")).found);
        QVERIFY(!findItem(w.TreeView1, QStringLiteral("室内写真")));

        // Rights: 删除 without the right.
        sOperRole = QStringLiteral("其他权限");
        // With these rights, 删除 is refused with a message naming the 删除 right, and the node stays.
        sOperRights = QStringLiteral("0100502-0100503");
        selectItem(w.TreeView1, findItem(w.TreeView1, QStringLiteral("户外写真")));
        w.SpBtDeleteClick();
        QTRY_COMPARE(ui.texts.size(), 4);
        QCOMPARE(ui.texts.at(3), QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->产品分类中添加【删除】权限！"));
        QVERIFY(nodeByName(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), QStringLiteral("户外写真")).found);
        // N4Click is refused with the same 删除 right, and SpBtEditClick names 修改 instead.
        w.N4Click();
        QTRY_COMPARE(ui.texts.size(), 5);
        QVERIFY(ui.texts.at(4).endsWith(QStringLiteral("【删除】权限！")));
        w.SpBtEditClick();
        QTRY_COMPARE(ui.texts.size(), 6);
        QVERIFY(ui.texts.at(5).endsWith(QStringLiteral("产品分类中添加【修改】权限！")));

        // 全部删除 with the right: every row, children included.
        sOperRights = QStringLiteral("0100505");
        // With this right, one confirmation is enough to empty the table, children included, and
        // to clear the tree.
        w.N4Click();
        QTRY_COMPARE(ui.texts.size(), 7);
        QCOMPARE(ui.texts.at(6), QStringLiteral("是否确定删除所有数据？"));
        QCOMPARE(countRows(QStringLiteral("aa_goodstype")), 0);
        QCOMPARE(w.TreeView1->topLevelItemCount(), 0);

        // A first node in the empty table: 01.
        sOperRights = QStringLiteral("0100503-0100504");
        ui.onDialog = [](QWidget *d) {
            if (auto *ed = qobject_cast<TFrm_Clt_TreeEdit1 *>(d)) {
                ed->Edit1->setText(QStringLiteral("新类别"));
                ed->BitBtn2->click();
            }
        };
        w.SpBtAdd1Click();
        QVERIFY(loaded.wait(10000));
        const Node first = nodeByName(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), QStringLiteral("新类别"));
        QCOMPARE(first.levelcode, QStringLiteral("01"));
        QCOMPARE(first.tablecode, QStringLiteral("01"));
        QVERIFY(WaitForWorkers(&w));
    }

    void pickMode()
    {
        GoodsUi ui;
        TFrm_Clt_TreeList w;
        w.TableName = QStringLiteral("aa_customertype");
        w.KeyField = QStringLiteral("customertypeid");
        w.setWindowTitle(QStringLiteral("客户分类"));
        // SetPickMode is called before show. It hides the editing commands, shows SpeedButton1 and
        // puts an expanded root 全部 above the loaded nodes.
        w.SetPickMode();
        QSignalSpy loaded(&w, &TFrm_Clt_TreeList::treeLoaded);
        w.show();
        QVERIFY(loaded.wait(10000));
        QVERIFY(WaitForWorkers(&w));
        QVERIFY(w.SpBtAdd1->isHidden() && w.SpBtDelete->isHidden() && !w.N4->isVisible());
        QVERIFY(!w.SpeedButton1->isHidden());
        QTreeWidgetItem *root = w.TreeView1->topLevelItem(0);
        QVERIFY(root);
        QCOMPARE(root->text(0), QStringLiteral("全部"));
        QVERIFY(root->isExpanded());
        selectItem(w.TreeView1, root->child(0));
        SaveShot(&w, QStringLiteral("treepick"));
        // Nothing selected.
        selectItem(w.TreeView1, nullptr);
        // Picking with nothing selected only shows a message; Picked stays false.
        w.SpeedButton1->click();
        QTRY_COMPARE(ui.texts.value(0), QStringLiteral("请先选择类别！"));
        QVERIFY(!w.Picked);
        // The root 全部: id -1.
        selectItem(w.TreeView1, root);
        // Double-clicking the root picks it with id -1 and hides the window.
        w.TreeView1DblClick();
        QVERIFY(w.Picked);
        QCOMPARE(NodeData(w.SelectedNode()).id, -1);
        QVERIFY(!w.isVisible());
    }

    // The small lists (units, category trees) load once, when first shown, and close on Escape.
    void smallListLoadsOnceAndClosesOnEscape_data()
    {
        QTest::addColumn<bool>("units");
        QTest::newRow("计量单位") << true;
        QTest::newRow("产品分类") << false;
    }
    void smallListLoadsOnceAndClosesOnEscape()
    {
        QFETCH(bool, units);
        // Both windows are held through their TSmallListDialog base. The load signal is spied on
        // the concrete class, because each class has its own signal.
        std::unique_ptr<TSmallListDialog> w;
        std::unique_ptr<QSignalSpy> loaded;
        if (units) {
            auto *list = new TFrm_AA_UnitList;
            loaded = std::make_unique<QSignalSpy>(list, &TFrm_AA_UnitList::listLoaded);
            w.reset(list);
        } else {
            auto *tree = new TFrm_Clt_TreeList;
            tree->TableName = QStringLiteral("aa_goodstype");
            tree->KeyField = QStringLiteral("goodstypeid");
            loaded = std::make_unique<QSignalSpy>(tree, &TFrm_Clt_TreeList::treeLoaded);
            w.reset(tree);
        }
        w->show();
        QVERIFY(loaded->wait(10000));
        QVERIFY(WaitForWorkers(w.get()));
        // Hiding and showing again must not reload: the signal count stays 1 after the second
        // show.
        w->hide();
        w->show();
        QVERIFY(WaitForWorkers(w.get()));
        QCOMPARE(loaded->count(), 1);
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Installed after the load checks, so only the close caused by Escape is counted.
        CloseCounter closes;
        w->installEventFilter(&closes);
        QTest::keyClick(w.get(), Qt::Key_Escape);
        // Closed (its close event runs, which lets its workers go), not just hidden.
        QVERIFY(!w->isVisible());
        QCOMPARE(closes.count, 1);
    }

    void manageModeDoubleClickDoesNothing()
    {
        GoodsUi ui;
        TFrm_Clt_TreeList w;
        w.TableName = QStringLiteral("aa_providertype");
        w.KeyField = QStringLiteral("providertypeid");
        QSignalSpy loaded(&w, &TFrm_Clt_TreeList::treeLoaded);
        w.show();
        QVERIFY(loaded.wait(10000));
        QVERIFY(WaitForWorkers(&w));
        QVERIFY(w.TreeView1->topLevelItemCount() > 0);
        QVERIFY(NodeData(w.TreeView1->topLevelItem(0)).id != -1);
        w.TreeView1DblClick();
        // A short wait lets any queued handling run before checking that nothing was picked,
        // closed or shown.
        QTest::qWait(30);
        QVERIFY(!w.Picked);
        QVERIFY(w.isVisible());
        QVERIFY(ui.texts.isEmpty());
        // The window keeps its least size.
        w.resize(200, 200);
        // The resize asks for less than the window's minimum size, so it must stay at least
        // 470×500.
        QVERIFY(w.width() >= 470 && w.height() >= 500);
    }

    // Waits for every background worker, so none outlives the test object and its program
    // directory.
    void cleanupTestCase() { WaitForAllWorkers(); }

private:
    // Owns the program directory for the whole case; it is built in initTestCase.
    std::unique_ptr<TestProgramDir> dir;
};

// Creates the application and runs each private slot of TestTrees as a test function.
QTEST_MAIN(TestTrees)
#include "test_trees.moc"
