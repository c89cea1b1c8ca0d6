// The multi-select goods picker 批量选择产品 on real data files: the list (goods in use only, the
// category subtree, the keyword taken literally), ticked goods added last ticked first, the
// quantity rule for goods already on the bill, the price side, 连续选择, the failure of a row
// shown instead of passed over, and the refusals.
#include "TestSupport.h"
#include "bills/BillFixture.h"
#include "goods/GoodsUi.h"

#include "billframe/Clt_GoodsSel1.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace fx;

namespace {

QStringList column(const vdb::MemTable &t, const char *field)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, QString::fromLatin1(field)).toString();
    return out;
}

} // namespace

class TestGoodsSel : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;
    std::unique_ptr<TFrm_Clt_GoodsSel1> w;
    vdb::MemTable lines;

    void open(int billKind = 0, int partnerId = 0, PartnerPricing pricing = {})
    {
        lines = frameLines();
        w = std::make_unique<TFrm_Clt_GoodsSel1>();
        w->BillKind = billKind;
        w->PartnerId = partnerId;
        w->Pricing = pricing;
        w->DetailData = &lines;
        QSignalSpy loaded(w.get(), &TListWindow::listLoaded);
        w->show();
        QVERIFY(loaded.wait(10000));
        w->cxGrid1->setAllChecked(false);
    }
    void tick(const QStringList &codes)
    {
        for (const QString &c : codes) {
            const int row = w->FDM_Master1.find(QStringLiteral("tablecode"), c);
            QVERIFY2(row >= 0, qPrintable(c));
            w->cxGrid1->setRowChecked(row, true);
        }
    }
    void waitLoad(const std::function<void()> &action)
    {
        QSignalSpy loaded(w.get(), &TListWindow::listLoaded);
        action();
        QVERIFY(loaded.wait(10000));
    }

private slots:
    void initTestCase()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        sOperName = QStringLiteral("张三");
        iPageSize = 30;
        iMainClientWidth = 1200;
        iMainClientHeight = 760;
        dTaxRate = 0;
        addPartner(901, QStringLiteral("星光广告"), true);
        addPartner(902, QStringLiteral("彩虹印务"), false);
        exec(QStringLiteral("insert into aa_goodstype(goodstypeid,parentid,name,levelcode,tablecode) values(801,0,'喷绘','01','01')"));
        exec(QStringLiteral("insert into aa_goodstype(goodstypeid,parentid,name,levelcode,tablecode) values(803,801,'户外','0101','0101')"));
        exec(QStringLiteral("insert into aa_goodstype(goodstypeid,parentid,name,levelcode,tablecode) values(802,0,'印刷','02','02')"));
        for (int i = 1; i <= 10; ++i) {
            const int type = i <= 4 ? 803 : i <= 7 ? 801 : 802;
            exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,goodstypeid,unitid,price,price2,costprice,remark,"
                                "useflag) values(?,?,?,?,1,?,?,?,?,?)"),
                 {100 + i, QStringLiteral("A%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("产品%1").arg(i), type,
                  10.0 * i, 20.0 * i, 5.0 * i, i == 3 ? QStringLiteral("含_下划线") : QStringLiteral("普通"),
                  i == 10 ? 1 : 0});
        }
        exec(QStringLiteral("insert into aa_goodscprice(goodscpriceid,goodsid,companyid,price) values(2,102,901,77)"));
        exec(QStringLiteral("insert into aa_goodscprice(goodscpriceid,goodsid,companyid,price) values(1,102,901,66)"));
        exec(QStringLiteral("insert into aa_goodspprice(goodsppriceid,goodsid,companyid,price) values(1,102,902,33)"));
    }
    void init()
    {
        sOperRole = QStringLiteral("管理员权限");
        sOperRights.clear();
    }
    void cleanup()
    {
        w.reset();
        WaitForAllWorkers();
    }
    void cleanupTestCase() { dir.reset(); }

    // Goods not in use are never offered; a category takes its subtree; the keyword is literal.
    void listFilters()
    {
        open();
        QCOMPARE(w->FDM_Master1.rowCount(), 9);
        QTreeWidget *tree = w->TreeView1;
        QTRY_VERIFY(tree->topLevelItemCount() > 0);
        auto node = [tree](const char *name) {
            return tree->findItems(QString::fromUtf8(name), Qt::MatchExactly | Qt::MatchRecursive).value(0);
        };
        QTreeWidgetItem *painting = node("喷绘");
        QVERIFY(painting);
        waitLoad([&]() {
            tree->setCurrentItem(painting);
            emit tree->itemClicked(painting, 0);
        });
        QCOMPARE(w->FDM_Master1.rowCount(), 7);
        w->Edit1->setText(QStringLiteral("_"));
        waitLoad([this]() { w->SpeedButton3->click(); });
        QCOMPARE(column(w->FDM_Master1, "tablecode"), QStringList({"A003"}));
        QTreeWidgetItem *print = node("印刷");
        QVERIFY(print);
        waitLoad([&]() {
            tree->setCurrentItem(print);
            emit tree->itemClicked(print, 0);
        });
        QCOMPARE(column(w->FDM_Master1, "tablecode"), QStringList({"A008", "A009"}));
        QCOMPARE(w->Edit1->text(), QStringLiteral("_"));
    }

    // Rows ticked at list positions 2, 5 and 9 become lines in the order 9, 5, 2, priced by the
    // bill's price mode and discount; the window closes after the pass.
    void tickedOrderAndPrices()
    {
        open(0, 901, PartnerPricing{1, 0.9});
        tick({QStringLiteral("A002"), QStringLiteral("A005"), QStringLiteral("A009")});
        QSignalSpy closed(w.get(), &TFrm_Clt_GoodsSel1::closed);
        w->ToolButton1->click();
        QCOMPARE(column(lines, "tablecode"), QStringList({"A009", "A005", "A002"}));
        QCOMPARE(column(lines, "price"), QStringList({"180", "100", "40"}));
        QCOMPARE(lines.value(0, QStringLiteral("disc")).toDouble(), 0.9);
        QCOMPARE(lines.value(0, QStringLiteral("qty")).toDouble(), 1.0);
        QCOMPARE(lines.value(0, QStringLiteral("amt")).toDouble(), 162.0);
        QCOMPARE(closed.count(), 1);
        QVERIFY(!w->isVisible());
    }

    // Goods already on the bill (code compared without case) gain 1 in quantity, nothing else.
    void existingLineGainsOne()
    {
        open(0, 901, PartnerPricing{0, 1.0});
        lines.append();
        lines.setFieldValue(QStringLiteral("tablecode"), QStringLiteral("a003"));
        lines.setFieldValue(QStringLiteral("qty"), 2);
        lines.setFieldValue(QStringLiteral("price"), 99);
        lines.setFieldValue(QStringLiteral("disc"), 0.5);
        lines.post();
        tick({QStringLiteral("A003")});
        w->ToolButton1->click();
        QCOMPARE(lines.rowCount(), 1);
        QCOMPARE(lines.value(0, QStringLiteral("qty")).toDouble(), 3.0);
        QCOMPARE(lines.value(0, QStringLiteral("price")).toDouble(), 99.0);
        QCOMPARE(lines.value(0, QStringLiteral("disc")).toDouble(), 0.5);
    }

    // The customer's own price (the lowest key wins), a mode outside the table, and the
    // supplier's price on an outsourcing order.
    void priceSides_data()
    {
        QTest::addColumn<int>("billKind");
        QTest::addColumn<int>("partner");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("price");
        QTest::newRow("customer price") << 0 << 901 << 7 << "66";
        QTest::newRow("customer without a price") << 0 << 0 << 7 << "";
        QTest::newRow("mode 9") << 0 << 901 << 9 << "0";
        QTest::newRow("supplier price") << 1 << 902 << 0 << "33";
    }
    void priceSides()
    {
        QFETCH(int, billKind);
        QFETCH(int, partner);
        QFETCH(int, mode);
        open(billKind, partner, PartnerPricing{mode, 1.0});
        tick({QStringLiteral("A002")});
        w->ToolButton1->click();
        QCOMPARE(lines.rowCount(), 1);
        QTEST(lines.value(0, QStringLiteral("price")).toString(), "price");
        if (billKind == 1)
            QCOMPARE(lines.value(0, QStringLiteral("costprice")).toDouble(), 0.0);
    }

    // With 连续选择 the window stays with its page and filter, the passed rows unticked.
    void continuousChoice()
    {
        open();
        w->CheckBox1->setChecked(true);
        w->Edit1->setText(QStringLiteral("产品"));
        waitLoad([this]() { w->SpeedButton3->click(); });
        w->cxGrid1->setAllChecked(false);
        tick({QStringLiteral("A001")});
        w->ToolButton1->click();
        QVERIFY(w->isVisible());
        QCOMPARE(w->cxGrid1->checkedCount(), 0);
        QCOMPARE(w->FDM_Master1.rowCount(), 9);
        tick({QStringLiteral("A004")});
        w->ToolButton1->click();
        QCOMPARE(column(lines, "tablecode"), QStringList({"A001", "A004"}));
        waitLoad([this]() { w->Refresh(); });
        QCOMPARE(w->FDM_Master1.rowCount(), 9);
    }

    // A row that fails ends the pass there and is told; the lines before it stay, it and the
    // rows after it stay ticked (seen with 连续选择, which keeps the window open).
    void failedRowIsShown()
    {
        open();
        lines.beforePost = [](vdb::MemTable &l) {
            if (l.fieldValue(QStringLiteral("tablecode")).toString() == QLatin1String("A005"))
                throw std::runtime_error("单价超出范围");
        };
        GoodsUi ui;
        QString shown;
        ui.onDialog = ReadAndClose(&shown);
        w->CheckBox1->setChecked(true);
        tick({QStringLiteral("A002"), QStringLiteral("A005"), QStringLiteral("A008")});
        w->ToolButton1->click();
        QCOMPARE(column(lines, "tablecode"), QStringList({"A008"}));
        QCOMPARE(lines.state(), vdb::MemTable::State::Browse);
        QCOMPARE(shown.trimmed(), QStringLiteral("操作失败：单价超出范围！"));
        QCOMPARE(w->cxGrid1->checkedCount(), 2);
    }

    void refusals()
    {
        open();
        GoodsUi ui;
        w->ToolButton1->click();
        sOperRole = QStringLiteral("其他权限");
        w->N3->trigger();
        w->N4->trigger();
        QCOMPARE(ui.texts, QStringList({"请先勾选！",
                                        RightDeniedText(QStringLiteral("基础数据->员工资料->产品目录"), QStringLiteral("新增")),
                                        RightDeniedText(QStringLiteral("基础数据->员工资料->产品目录"), QStringLiteral("修改"))}));
        QVERIFY(w->isVisible());
        QVERIFY(lines.isEmpty());
        SaveShot(w.get(), QStringLiteral("goodssel"));
    }
};

QTEST_MAIN(TestGoodsSel)
#include "test_goodssel.moc"
