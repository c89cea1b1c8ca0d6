// The picker of sale lines awaiting outsourcing on real data files: which lines it offers, the
// keyword search as a literal text, and the copy of the ticked lines into an order's line table
// with the supplier's first price.
#include "OutTestData.h"

#include "outsourcing/OT_OutDetail1.h"
#include "platform/grid/DataGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// Returns true only when the list's workers finished within 20 seconds and the list no longer
// reports busy. Each test calls it after showing the picker and after each search, so row counts
// are read from a finished load.
bool settled(TFrm_OT_OutDetail1 &p)
{
    return WaitForWorkers(p.List, 20000) && !p.List->IsBusy();
}

// Gives the saledetailid of each row in grid order, so comparing with a QList checks both which
// lines are offered and their order.
QList<qlonglong> listed(TFrm_OT_OutDetail1 &p)
{
    QList<qlonglong> k;
    for (int r = 0; r < p.List->FDM_Master1.rowCount(); ++r)
        k << p.List->FDM_Master1.value(r, QStringLiteral("saledetailid")).toLongLong();
    return k;
}

// Clears every tick first, then ticks the rows found by saledetailid. Afterwards only the given
// lines are ticked, whatever the grid held before.
void tick(TFrm_OT_OutDetail1 &p, const QList<qlonglong> &lines)
{
    p.List->cxGrid1->setAllChecked(false);
    for (qlonglong id : lines)
        p.List->cxGrid1->setRowChecked(p.List->FDM_Master1.find(QStringLiteral("saledetailid"), QVariant(id)), true);
}

} // namespace

// init builds a fresh program directory for every test. The fields keep the sale line ids created
// there, so each test can name the rows it expects.
class TestOutDetail : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;
    // Sale line ids grouped by how init made them. waiting comes from ot::saleBill with third
    // argument 1, pending with 0 and voided with 2. goods2 is one line of goods 2 for customer
    // 602. covered is taken by an audited order. coveredUnmarked is referred to by an order whose
    // billstate was written directly.
    QVector<qlonglong> waiting, goods2, pending, voided, covered, coveredUnmarked;
    // A line of an otherwise ordinary sale whose myprocessflag is cleared in init; the list must
    // leave it out.
    qlonglong notOutside = 0;

private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        operatorIsAdmin();
        EnsureWaitWindow();
        ot::customer(601, QStringLiteral("东方广告"));
        ot::customer(602, QStringLiteral("O'Brien_50%印务"));
        ot::supplier(701, QStringLiteral("快印喷绘"));
        // Goods 1 has two rows for supplier 701, 12.5 with the lower id and then 9, so the copy
        // test can see which row is used. The rows for supplier 702 must not price lines for 701.
        fx::exec(QStringLiteral("insert into aa_goodspprice(goodsppriceid,goodsid,companyid,price) values"
                                "(11,1,701,12.5),(12,1,701,9),(13,1,702,3),(14,2,702,4)"));
        waiting = ot::saleBill(601, 3, 1);
        // Goods 2 has no price row for supplier 701, so its copied line keeps a null price.
        goods2 = ot::saleBill(602, 1, 1, 2);
        pending = ot::saleBill(601, 2, 0);
        voided = ot::saleBill(601, 1, 2);
        const QVector<qlonglong> plain = ot::saleBill(601, 1, 1);
        notOutside = plain[0];
        // Clearing myprocessflag takes this line out of the candidates, which
        // offersWaitingLinesOnly checks by its absence.
        fx::exec(QStringLiteral("update ss_saledetail set myprocessflag=0 where saledetailid=?"), {notOutside});
        covered = ot::saleBill(601, 1, 1);
        // Auditing an order over covered[0] takes that line out of the list.
        QCOMPARE(ChangeBillState(btOut, opAudit, 0, ot::order(701, {5}, {covered[0]})), QString());
        // stored data from before: an audited order covers the line, the mark is missing
        coveredUnmarked = ot::saleBill(601, 1, 1);
        const int o = ot::order(701, {6}, {coveredUnmarked[0]});
        // Writing billstate directly skips the audit and whatever it marks. Here only the audited
        // order shows the line is taken, and the list must still leave the line out.
        fx::exec(QStringLiteral("update ot_out set billstate=1 where outid=?"), {o});
        // a pending order does not take a line out of the list
        ot::order(701, {7}, {waiting[1]});
    }
    void cleanup()
    {
        QVERIFY(WaitForAllWorkers(20000));
        dir.reset();
    }

    // Expected: only the three waiting lines and the goods-2 line, in that order. waiting[1] stays
    // although a pending order uses it. The screenshot is written only when shotDir is set.
    void offersWaitingLinesOnly()
    {
        TFrm_OT_OutDetail1 p;
        p.SupplierId = 701;
        p.show();
        QVERIFY(settled(p));
        QCOMPARE(p.windowTitle(), QStringLiteral("待外协明细"));
        QCOMPARE(p.List->Label7->text(), QStringLiteral("请输入查询关键词："));
        QCOMPARE(listed(p), (QList<qlonglong>{waiting[0], waiting[1], waiting[2], goods2[0]}));
        QCOMPARE(p.List->StatusPanels[0]->text(), QStringLiteral("总记录：4"));
        QCOMPARE(p.List->FDM_Master1.value(0, QStringLiteral("by_companyname")).toString(), QStringLiteral("东方广告"));
        QVERIFY(p.List->cxGrid1->columnCount() > 5);
        if (!shotDir().isEmpty()) {
            p.resize(1100, 560);
            QTest::qWait(200);
            p.grab().save(shotDir() + QStringLiteral("/outdetail.png"));
        }
    }

    // The counts follow init's data. The keyword 东方 finds the three waiting lines of customer 601.
    // The apostrophe, underscore and percent must match as characters, not as quoting or LIKE
    // wildcards, so % alone finds only customer 602's line. The empty keyword gives all four rows.
    void keywordIsLiteral_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("rows");
        QTest::newRow("customer") << QStringLiteral("东方") << 3;
        QTest::newRow("apostrophe") << QStringLiteral("O'Brien") << 1;
        QTest::newRow("percent") << QStringLiteral("_50%") << 1;
        QTest::newRow("percent alone") << QStringLiteral("%") << 1;
        QTest::newRow("material") << QStringLiteral("PP纸") << 4;
        QTest::newRow("file name") << QStringLiteral("稿件3") << 1;
        QTest::newRow("nothing") << QStringLiteral("无此内容") << 0;
        QTest::newRow("empty") << QString() << 4;
    }
    void keywordIsLiteral()
    {
        QFETCH(QString, keyword);
        QFETCH(int, rows);
        TFrm_OT_OutDetail1 p;
        p.show();
        QVERIFY(settled(p));
        p.List->Edit1->setText(keyword);
        p.List->SpeedButton3->click();
        QVERIFY(settled(p));
        QCOMPARE(p.List->FDM_Master1.rowCount(), rows);
    }

    // Starts from a line table holding one existing line, so the copy is seen to append after it
    // rather than replace it.
    void copiesTickedLinesWithSupplierPrices()
    {
        vdb::MemTable lines = fx::loadLines(false, -1);
        fx::appendLine(lines, fx::Line{QStringLiteral("已有"), 1, 3});
        TFrm_OT_OutDetail1 p;
        p.SupplierId = 701;
        p.TargetTable = &lines;
        p.show();
        QVERIFY(settled(p));
        QStringList infos;
        p.InfoHook = [&infos](const QString &t) { infos << t; };
        p.List->cxGrid1->setAllChecked(false);
        // With nothing ticked, the copy returns 0, reports once through InfoHook, keeps the dialog
        // open and adds no line.
        QCOMPARE(p.CopyTickedLines(), 0);
        QCOMPARE(infos, QStringList{QStringLiteral("请先勾选！")});
        QVERIFY(p.isVisible());
        QCOMPARE(lines.rowCount(), 1);

        // Three ticks give three new rows after the existing one and accept the dialog. Rows 1 to
        // 3 hold goods2[0], waiting[2] and waiting[0].
        tick(p, {waiting[0], waiting[2], goods2[0]});
        QCOMPARE(p.CopyTickedLines(), 3);
        QCOMPARE(p.result(), int(QDialog::Accepted));
        QCOMPARE(lines.rowCount(), 4);
        // lowest in the grid first
        QCOMPARE(lines.value(1, QStringLiteral("referbillid")).toLongLong(), goods2[0]);
        QVERIFY(lines.value(1, QStringLiteral("price")).isNull());   // no price of goods 2 for this supplier
        const int r = 2;
        QCOMPARE(lines.value(r, QStringLiteral("referbillid")).toLongLong(), waiting[2]);
        QCOMPARE(lines.value(r, QStringLiteral("referbilltype")).toInt(), 1);
        QCOMPARE(lines.value(r, QStringLiteral("referbillcode")).toString(),
                 fx::scalar(QStringLiteral("select b.billcode from ss_saledetail a join ss_sale b on b.saleid=a.saleid where a.saledetailid=?"),
                            {waiting[2]}).toString());
        QCOMPARE(lines.value(r, QStringLiteral("price")).toDouble(), 12.5);   // the first price row
        // Quantity 4 and sizes 2 × 1.5 are those of the sale line that ot::saleBill made. Texture,
        // work content and suserdef1 are checked the same way.
        QCOMPARE(lines.value(r, QStringLiteral("qty")).toDouble(), 4.0);
        QCOMPARE(lines.value(r, QStringLiteral("d_width")).toDouble(), 2.0);
        QCOMPARE(lines.value(r, QStringLiteral("d_height")).toDouble(), 1.5);
        QCOMPARE(lines.value(r, QStringLiteral("disc")).toDouble(), 1.0);
        QCOMPARE(lines.value(r, QStringLiteral("taxrate")).toDouble(), 0.0);
        QCOMPARE(lines.value(r, QStringLiteral("texture_name")).toString(), QStringLiteral("PP纸"));
        QCOMPARE(lines.value(r, QStringLiteral("workcontent")).toString(), QStringLiteral("稿件3"));
        QCOMPARE(lines.value(r, QStringLiteral("suserdef1")).toString(), QStringLiteral("甲"));
        QCOMPARE(lines.value(3, QStringLiteral("referbillid")).toLongLong(), waiting[0]);
        QCOMPARE(lines.value(0, QStringLiteral("workcontent")).toString(), QStringLiteral("已有"));
        QCOMPARE(lines.changes().size(), 4);   // all inserted, saved with the order
    }
};

QTEST_MAIN(TestOutDetail)
#include "test_outdetail.moc"
