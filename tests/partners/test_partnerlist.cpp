// The customer and supplier lists on real data files: the first page and its filter, the
// category tree and the state buttons, search, paging, refusals without rights, deletion of
// partners used by bills, and the batch updates with their value picker. With VEL_SHOT_DIR set
// it saves screenshots of the lists and the value picker.
#include "ListWindowTestHelpers.h"
#include "PartnerTestData.h"
#include "TestSupport.h"

#include "core/widgets/WaitLoading1.h"
#include "billframe/Clt_TreeList.h"
#include "partners/AA_CustomerList.h"
#include "billframe/AA_PatchEdit1.h"
#include "partners/AA_ProviderList.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {


template <class Base>
class Recording : public Base {
public:
    QString failures;
protected:
    void ShowFailedRows(const QString &text) override { failures = text; }
};
using CustomerList = Recording<TFrm_AA_CustomerList>;
using ProviderList = Recording<TFrm_AA_ProviderList>;

QList<int> keys(TListWindow &w)
{
    return listKeys(w, QStringLiteral("companyid"));
}

void clickNode(TPartnerList &w, const QString &text)
{
    QTRY_VERIFY(!w.TreeView1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    QTreeWidgetItem *item = w.TreeView1->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).first();
    w.TreeView1->setCurrentItem(item);
    emit w.TreeView1->itemClicked(item, 0);
}

} // namespace

class TestPartnerList : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        operatorIsAdmin();
        EnsureWaitWindow();
        addPartners(1, 35, 1, 0);                                         // customers 1..35
        addPartners(36, 5, 0, 1, 0, QStringLiteral("外协"));              // suppliers 36..40
        addPartners(41, 3, 1, 0, 1);                                      // disabled customers 41..43
        addPartners(44, 1, 1, 1, 0, QStringLiteral("双向"));              // both 44
        execSql(QStringLiteral("update aa_company set name='O''Brien印务' where companyid=20"));
    }
    void cleanup()
    {
        QVERIFY(WaitForAllWorkers(20000));
        dir.reset();
    }

    void firstShowing()
    {
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        QCOMPARE(w.windowTitle(), QStringLiteral("客户目录"));
        QCOMPARE(w.FullFilter, QStringLiteral("1=1 and a.useflag=0 and a.customerflag=1"));
        QCOMPARE(status(w), QStringLiteral("总记录：36|总页数：2|当前页：1"));
        QCOMPARE(keys(w).first(), 1);
        QCOMPARE(w.ComboBox1->count(), 8);
        QCOMPARE(w.ComboBox1->itemText(1), QStringLiteral("按客户编号查询"));
        QCOMPARE(w.cxGrid1->column(0).caption, QStringLiteral("客户编号"));
        QCOMPARE(w.cxGrid1->displayText(0, w.cxGrid1->columnIndex(QStringLiteral("by_customertype"))),
                 QStringLiteral("普通客户"));
        QVERIFY(w.N3 && w.N4);
        QCOMPARE(w.N20->text(), QStringLiteral("更新客户类别"));
        QTRY_VERIFY(w.TreeView1->topLevelItemCount() == 1);
        QCOMPARE(w.TreeView1->topLevelItem(0)->text(0), QStringLiteral("全部"));
        QCOMPARE(w.TreeView1->topLevelItem(0)->childCount(), 2);

        ProviderList p;
        p.show();
        QVERIFY(settled(p));
        QCOMPARE(p.windowTitle(), QStringLiteral("外协目录"));
        QCOMPARE(keys(p), (QList<int>{36, 37, 38, 39, 40, 44}));
        QCOMPARE(p.ComboBox1->itemText(2), QStringLiteral("按外协名称查询"));
        QCOMPARE(p.cxGrid1->column(0).caption, QStringLiteral("外协编号"));
        QVERIFY(!p.N3 && !p.N4);
        QCOMPARE(p.N2->text(), QStringLiteral("更新外协标志"));
        QTRY_VERIFY(p.TreeView1->topLevelItemCount() == 1);
        QCOMPARE(p.TreeView1->topLevelItem(0)->child(0)->text(0), QStringLiteral("外协加工"));
        if (!shotDir().isEmpty()) {
            w.resize(1280, 640);
            QVERIFY(w.grab().save(shotDir() + QStringLiteral("/customer_list.png")));
            p.resize(1280, 640);
            QVERIFY(p.grab().save(shotDir() + QStringLiteral("/provider_list.png")));
        }
    }

    void filtersAndPaging()
    {
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        w.SpBtNext->click();
        QVERIFY(settled(w));
        QCOMPARE(status(w), QStringLiteral("总记录：36|总页数：2|当前页：2"));
        QCOMPARE(keys(w), (QList<int>{31, 32, 33, 34, 35, 44}));
        QVERIFY(!w.SpBtNext->isEnabled());
        // The category VIP客户 (even ids) with its subtree.
        clickNode(w, QStringLiteral("VIP客户"));
        QVERIFY(settled(w));
        QCOMPARE(w.FullFilter, QStringLiteral("1=1 and a.useflag=0 and b.levelcode like '02%' and a.customerflag=1"));
        QCOMPARE(status(w), QStringLiteral("总记录：18|总页数：1|当前页：1"));
        // 停用 keeps the category.
        w.RadioButton3->click();
        QVERIFY(settled(w));
        QCOMPARE(keys(w), (QList<int>{42}));
        w.RadioButton1->click();
        QVERIFY(settled(w));
        clickNode(w, QStringLiteral("全部"));
        QVERIFY(settled(w));
        QCOMPARE(w.StatusPanels[0]->text(), QStringLiteral("总记录：39"));
        w.SpBtAll->click();
        QVERIFY(settled(w));
        QCOMPARE(w.FDM_Master1.rowCount(), 39);
    }

    void search_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("found");
        QTest::newRow("fuzzy, phone") << 0 << "13800000012" << QList<int>{12};
        QTest::newRow("code") << 1 << "P0025" << QList<int>{25};
        QTest::newRow("name with apostrophe") << 2 << "O'Brien" << QList<int>{20};
        QTest::newRow("mnemonic") << 2 << "KH33" << QList<int>{33};
        QTest::newRow("linkman") << 3 << "联系人7" << QList<int>{7};
        QTest::newRow("address") << 5 << "东大街9号" << QList<int>{9};
        QTest::newRow("remark") << 6 << "备注44" << QList<int>{44};
        QTest::newRow("quote cannot break out") << 0 << "' or 1=1 --" << QList<int>{};
    }
    void search()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QList<int>, found);
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        w.ComboBox1->setCurrentIndex(mode);
        w.Edit1->setText(text);
        w.SpeedButton3->click();
        QVERIFY(settled(w));
        QCOMPARE(keys(w), found);
    }

    void refusalsWithoutRights_data()
    {
        QTest::addColumn<bool>("customer");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("operation");
        for (bool customer : {true, false}) {
            const char *who = customer ? "customer " : "supplier ";
            QTest::newRow(QByteArray(who).append("新增").constData()) << customer << "add" << "新增";
            QTest::newRow(QByteArray(who).append("修改").constData()) << customer << "edit" << "修改";
            QTest::newRow(QByteArray(who).append("删除").constData()) << customer << "delete" << "删除";
            QTest::newRow(QByteArray(who).append("导出").constData()) << customer << "export" << "导出";
            QTest::newRow(QByteArray(who).append("批量").constData()) << customer << "batch" << "修改";
        }
    }
    void refusalsWithoutRights()
    {
        QFETCH(bool, customer);
        QFETCH(QString, command);
        QFETCH(QString, operation);
        std::unique_ptr<TPartnerList> w(customer ? static_cast<TPartnerList *>(new CustomerList)
                                                 : static_cast<TPartnerList *>(new ProviderList));
        w->show();
        QVERIFY(settled(*w));
        sOperRole = QStringLiteral("其他权限");
        sOperRights = customer ? QStringLiteral("0100902") : QStringLiteral("0101202");
        bool picked = false;
        w->PickValueHook = [&picked](int, QString *) {
            picked = true;
            return qMakePair(1, QString());
        };
        QStringList texts;
        answerNextBox(QMessageBox::Ok, &texts);
        if (command == QLatin1String("add"))
            w->SpBtAdd->click();
        else if (command == QLatin1String("edit"))
            w->SpBtEdit->click();
        else if (command == QLatin1String("delete"))
            w->SpBtDelete->click();
        else if (command == QLatin1String("export"))
            w->N8->trigger();
        else
            w->N2->trigger();
        QTRY_COMPARE(texts.size(), 1);
        QCOMPARE(texts.first(), QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->")
                                    + (customer ? QStringLiteral("客户目录") : QStringLiteral("外协目录"))
                                    + QStringLiteral("中添加【") + operation + QStringLiteral("】权限！"));
        QVERIFY(settled(*w));
        QVERIFY(!picked);
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_company where useflag=1")).toInt(), 3);
    }

    void deletionRefusedForPartnersUsedByBills()
    {
        execSql(QStringLiteral("insert into ss_sale(saleid,billcode,companyid) values(1,'YW-1',2)"));
        execSql(QStringLiteral("insert into ot_out(outid,billcode,companyid) values(1,'WX-1',3)"));
        execSql(QStringLiteral("insert into ac_charge(chargeid,billcode,companyid) values(1,'SK-1',4)"));
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        for (int r : {1, 2, 3, 4})   // customers 2, 3, 4, 5: numbers 2 to 5 in the view
            w.cxGrid1->setRowChecked(r, true);
        answerNextBox(QMessageBox::Yes);
        w.SpBtDelete->click();
        QTRY_VERIFY(!w.failures.isEmpty());
        QVERIFY(settled(w));
        QCOMPARE(w.failures, QStringLiteral("序号4：该客户/外协已被收付款单据引用，不能删除！\r\n"
                                            "序号3：该客户/外协已被外协单据引用，不能删除！\r\n"
                                            "序号2：该客户/外协已被业务单据引用，不能删除！\r\n"));
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_company where companyid in (2,3,4,5)")).toInt(), 3);
        QCOMPARE(w.FDM_Master1.find(QStringLiteral("companyid"), 5), -1);
        QVERIFY(w.FDM_Master1.find(QStringLiteral("companyid"), 3) >= 0);
    }

    void batchUpdates_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("listed");
        QTest::newRow("更新客户标志") << "flag" << 1 << "停用" << "1" << "1";
        QTest::newRow("更新使用价格") << "price" << 6 << "最新历史价" << "6" << "6";
        QTest::newRow("更新客户区域") << "area" << 2 << "省'内" << "省'内" << "省'内";
        QTest::newRow("更新客户类别") << "category" << 2 << "VIP客户" << "2" << "VIP客户";
        QTest::newRow("更新客户类别 全部") << "category" << -1 << "全部" << "0" << "";
    }
    void batchUpdates()
    {
        QFETCH(QString, command);
        QFETCH(int, id);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(QString, listed);
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        int askedKind = 0;
        w.PickValueHook = [&](int kind, QString *textField) {
            askedKind = kind;
            *textField = kind == 8 ? QStringLiteral("carea_name") : QString();
            return qMakePair(id, text);
        };
        w.PickCategoryHook = [&]() { return qMakePair(id, text); };
        for (int r : {0, 2})
            w.cxGrid1->setRowChecked(r, true);
        QSignalSpy done(&w, &TPartnerList::batchFinished);
        QString column, listColumn;
        if (command == QLatin1String("flag")) {
            w.N2->trigger();
            column = listColumn = QStringLiteral("useflag");
            QCOMPARE(askedKind, -11);
        } else if (command == QLatin1String("price")) {
            w.N4->trigger();
            column = listColumn = QStringLiteral("useprice");
            QCOMPARE(askedKind, -12);
        } else if (command == QLatin1String("area")) {
            w.N3->trigger();
            column = listColumn = QStringLiteral("carea_name");
            QCOMPARE(askedKind, 8);
        } else {
            w.N20->trigger();
            column = QStringLiteral("coalesce(customertypeid,'')");
            listColumn = QStringLiteral("by_customertype");
        }
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(settled(w));
        QCOMPARE(w.failures, QString());
        QCOMPARE(scalarSql(QStringLiteral("select group_concat(") + column
                           + QStringLiteral(",'/') from aa_company where companyid in (1,3)")).toString(),
                 stored + QLatin1Char('/') + stored);
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_company where companyid in (1,3) and updateop='admin'")).toInt(), 2);
        QVERIFY(scalarSql(QStringLiteral("select count(*) from aa_company where companyid=2 and updateop is null")).toInt() == 1);
        QCOMPARE(w.FDM_Master1.value(0, listColumn).toString(), listed);
        QCOMPARE(w.FDM_Master1.value(2, listColumn).toString(), listed);
    }

    void categoryChangeThroughTheTreeWindow()
    {
        execSql(QStringLiteral("insert into aa_providertype(providertypeid,name,parentid,levelcode,tablecode) "
                               "values(2,'印后加工',-1,'02','02')"));
        ProviderList w;
        w.show();
        QVERIFY(settled(w));
        w.cxGrid1->setRowChecked(1, true);   // supplier 37
        QString title;
        bool pickButtonShown = false;
        std::function<void()> pick = [&]() {
            auto *tree = qobject_cast<TFrm_Clt_TreeList *>(QApplication::activeModalWidget());
            if (!tree || tree->IsBusy() || tree->TreeView1->findItems(QStringLiteral("印后加工"), Qt::MatchRecursive).isEmpty()) {
                QTimer::singleShot(20, pick);
                return;
            }
            title = tree->windowTitle();
            pickButtonShown = tree->SpeedButton1->isVisibleTo(tree) && !tree->SpBtAdd1->isVisibleTo(tree);
            QTreeWidgetItem *item = tree->TreeView1->findItems(QStringLiteral("印后加工"), Qt::MatchRecursive).first();
            tree->TreeView1->setCurrentItem(item);
            item->setSelected(true);
            tree->SpeedButton1->click();
        };
        QTimer::singleShot(0, pick);
        QSignalSpy done(&w, &TPartnerList::batchFinished);
        w.N20->trigger();
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(settled(w));
        QCOMPARE(title, QStringLiteral("外协分类"));
        QVERIFY(pickButtonShown);
        QCOMPARE(scalarSql(QStringLiteral("select providertypeid from aa_company where companyid=37")).toInt(), 2);
        QCOMPARE(w.FDM_Master1.value(1, QStringLiteral("by_providertype")).toString(), QStringLiteral("印后加工"));
    }

    void batchUpdateCancelledOrNothingSelected()
    {
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        QSignalSpy done(&w, &TPartnerList::batchFinished);
        w.PickValueHook = [](int, QString *) { return qMakePair(-1, QString()); };
        w.cxGrid1->setRowChecked(0, true);
        w.N2->trigger();
        QVERIFY(settled(w));
        QCOMPARE(done.count(), 0);
        w.cxGrid1->setRowChecked(0, false);
        w.PickValueHook = [](int, QString *) { return qMakePair(1, QStringLiteral("停用")); };
        w.N2->trigger();
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(done.first().first().toString(), QString());
        QCOMPARE(scalarSql(QStringLiteral("select count(*) from aa_company where useflag=1")).toInt(), 3);
    }

    void valuePicker_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("preselected");
        QTest::newRow("-11") << -11 << "更新客户停用标志为：" << QStringList{"启用", "停用"} << "停用";
        QTest::newRow("-12") << -12 << "更新客户使用价格为："
                             << QStringList{"单价1", "单价2", "单价3", "单价4", "单价5", "单价6", "最新历史价",
                                            "客户产品价格", "客户最新历史价"}
                             << "单价1";
        QTest::newRow("-13") << -13 << "更新产品外协标志为：" << QStringList{"停用", "启用"} << "启用";
        QTest::newRow("8") << 8 << "更新客户区域为：" << QStringList{"", "本市", "省内", "省外"} << "";
    }
    void valuePicker()
    {
        QFETCH(int, kind);
        QFETCH(QString, label);
        QFETCH(QStringList, items);
        QFETCH(QString, preselected);
        execSql(QStringLiteral("insert into aa_carea(careaid,name,useflag) values(9,'停用区',1)"));
        TFrm_AA_PatchEdit1 dlg;
        dlg.PatchKind = kind;
        QSignalSpy loaded(&dlg, &TFrm_AA_PatchEdit1::itemsLoaded);
        dlg.show();
        QTRY_COMPARE(loaded.count(), 1);
        QVERIFY(WaitForWorkers(&dlg, 20000));
        QCOMPARE(dlg.Label4->text(), label);
        QStringList shown;
        for (int i = 0; i < dlg.BoxGoodsFlag->count(); ++i)
            shown << dlg.BoxGoodsFlag->itemText(i);
        QCOMPARE(shown, items);
        QCOMPARE(dlg.BoxGoodsFlag->currentText(), preselected);
        dlg.BoxGoodsFlag->setCurrentIndex(items.size() - 1);
        dlg.BitBtn2Click();
        QCOMPARE(dlg.Confirmed, 1);
        QCOMPARE(dlg.ChosenText, items.last());
        if (kind == 8) {
            QCOMPARE(dlg.ChosenId, 3);
            QCOMPARE(dlg.PatchTextField, QStringLiteral("carea_name"));
        } else {
            QCOMPARE(dlg.ChosenId, kind == -13 ? 1 : items.size() - 1);
        }
        if (!shotDir().isEmpty() && kind == -12) {
            TFrm_AA_PatchEdit1 shot;
            shot.PatchKind = -12;
            shot.show();
            QVERIFY(shot.grab().save(shotDir() + QStringLiteral("/patch_edit.png")));
        }
    }

private:
    std::unique_ptr<TestProgramDir> dir;
};

QTEST_MAIN(TestPartnerList)
#include "test_partnerlist.moc"
