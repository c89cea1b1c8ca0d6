// The outsourcing order frame on real data files, offscreen: new-order defaults and captions,
// the default print style preselected, the line amounts (areas, formula, tax, discount) without
// cost columns, the supplier's prices, saving new and edited orders, the sale lines awaiting
// outsourcing taken over, the hosts opening the frame, and an order edited in two places (the
// later save refused, never merged).
#include "BillFrameHost.h"
#include "BillTotals.h"
#include "ErrorLogText.h"
#include "OutTestData.h"

#include "billframe/AA_ModalAdd1.h"
#include "billframe/AA_ModalEdit1.h"
#include "billframe/Clt_GoodsSel1.h"
#include "bills/BatchBooks.h"
#include "bills/EditStamp.h"
#include "bills/SaveRequest.h"
#include "core/AmountFormat.h"
#include "core/BillLineCalc.h"
#include "core/Globals.h"
#include "core/widgets/Clt_GridCfg.h"
#include "outsourcing/OT_OutDetail1.h"
#include "outsourcing/OT_OutInfo1.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

namespace {

// Ids for this test's data. kSupplier is inserted in init with a quote in its name. kOtherSupplier
// has no price rows. kGoods uses unit 3 and kAreaGoods unit 4.
enum : int { kSupplier = 701, kOtherSupplier = 702, kCustomer = 601, kGoods = 801, kAreaGoods = 802 };

using Host = BillFrameHost<TFrm_OT_OutInfo1>;

// Sets both the tag and the text of the company box, as a pick would. Tests call it before adding
// lines, so later lines are priced for that supplier.
void pickSupplier(TBillFrameBase *f, int id, const QString &name)
{
    f->Box_Company->setTag(id);
    f->Box_Company->setText(name);
}

// A line for a goods item as the code cell's pick makes it (supply side), with the numbers.
void addLine(TBillFrameBase *f, int goodsId, double qty, double w = 0, double h = 0)
{
    // Loads the one goods row by id through the goods list's query. FillGoodsLine then fills the
    // new line for the supply side at the frame's partner and pricing. Quantity and sizes are set
    // afterwards, and post computes the line amounts from them.
    vdb::MemTable g;
    RunQuery(g, qmOrdered, sFromGoods, sFldGoods, QStringLiteral("a.goodsid asc"), 0, QString(), 1,
             QStringLiteral("a.goodsid=") + QString::number(goodsId));
    vdb::MemTable &lines = f->DetailTable();
    lines.append();
    FillGoodsLine(g, 0, lines, kSupplySide, f->PartnerId(), f->Pricing());
    lines.setFieldValue(QStringLiteral("qty"), qty);
    lines.setFieldValue(QStringLiteral("d_width"), w);
    lines.setFieldValue(QStringLiteral("d_height"), h);
    lines.post();
}

QVariant sv(const QString &sql, const vdb::Params &p = {})
{
    return fx::scalar(sql, p);
}

} // namespace

// m_infos collects every message the frames show through InfoHook. save uses it to tell a save
// refused at once from one that runs.
class TestOutInfo : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> m_dir;
    QStringList m_infos;

    // Clicks save. If a message was added during the click, the save was refused before any work
    // started, so it returns at once. Otherwise it waits up to 20 seconds for saveFinished and for
    // the frame to leave busy.
    void save(TBillFrameBase *f)
    {
        QSignalSpy done(f, &TBillFrameBase::saveFinished);
        const int before = m_infos.size();
        f->BitBtn1Click();
        if (m_infos.size() > before)
            return;
        QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!f->IsBusy(), 20000);
    }

    // Saves an order for kSupplier with a prepayment of 10 and two lines: kGoods 2 × 6 = 12 and
    // the area goods 2 × 3 m² at 8 = 48, a total of 60. It returns the new id, or -1 when the
    // stored header disagrees with its lines, so callers that check id > 0 stop early.
    int savedOrder()
    {
        Host h;
        pickSupplier(h.frame, kSupplier, QStringLiteral("快印'喷绘"));
        addLine(h.frame, kGoods, 2);
        addLine(h.frame, kAreaGoods, 1, 2, 3);
        h.frame->Edit7->setText(QStringLiteral("10"));
        save(h.frame);
        const int id = sv(QStringLiteral("select max(outid) from ot_out")).toInt();
        const QString mismatch = billTotalsMismatch(false, id);
        if (!mismatch.isEmpty())
            qWarning("stored header against its lines: %s", qPrintable(mismatch));
        return mismatch.isEmpty() ? id : -1;
    }

    // The stored order, every column of its header and of its lines.
    static QStringList storedOrder(int id)
    {
        // Header and lines are dumped column by column, the lines ordered by outdetailid.
        // Comparing two dumps shows whether a refused save wrote anything at all.
        QStringList out = fx::tableLines(QStringLiteral("select * from ot_out where outid=") + QString::number(id));
        out << fx::tableLines(QStringLiteral("select * from ot_outdetail where outid=") + QString::number(id)
                              + QStringLiteral(" order by outdetailid"));
        return out;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        QVERIFY2(m_dir->ok(), qPrintable(m_dir->error()));
        operatorIsAdmin();
        EnsureWaitWindow();
        // Frames read these globals. They fix the defaults the tests compare (department, delivery
        // and payment type, two amount decimals, zero tax, editable code and date) and keep
        // printing off.
        sOperDept = QStringLiteral("业务部");
        bDefaultPrint = false;
        bPrintPreview = false;
        bEditBillCode = true;
        bEditBillDate = true;
        bAmtMinus = false;
        iAmtPoint = 2;
        iMAreaPoint = 2;
        sAmtUnit = QStringLiteral("￥");
        dTaxRate = 0;
        sDefDeliveryType = QStringLiteral("送货");
        sDefChargeType = QStringLiteral("转账");
        RegisterOutsourcingBillFrame();
        ot::customer(kCustomer, QStringLiteral("东方广告"));
        // The supplier is inserted directly so its stored name is 快印'喷绘 with a quote. The name
        // must survive the frame's queries and saves as a character.
        fx::exec(QStringLiteral("insert into aa_company(companyid,tablecode,name,linkman,phone,adr,customerflag,providerflag,disc,useprice,useflag)"
                                "values(?,'WX01','快印''喷绘','赵六','139','西街2号',0,1,1,0,0)"),
                 {int(kSupplier)});
        ot::supplier(kOtherSupplier, QStringLiteral("雕刻坊"));
        const QString goods = QStringLiteral("insert into aa_goods(goodsid,tablecode,name,unitid,price,costprice,useflag)"
                                             "values(?,?,?,?,?,?,0)");
        fx::exec(goods, {int(kGoods), QStringLiteral("CP01"), QStringLiteral("名片"), 3, 10.0, 4.0});
        fx::exec(goods, {int(kAreaGoods), QStringLiteral("CP02"), QStringLiteral("喷绘"), 4, 25.0, 12.0});
        // Rows 21 and 22 both price kGoods for kSupplier, 6 before 5, so the frame's choice of the
        // first row is visible. Row 23 gives kAreaGoods 8.
        fx::exec(QStringLiteral("insert into aa_goodspprice(goodsppriceid,goodsid,companyid,price) values"
                                "(21,?,?,6),(22,?,?,5),(23,?,?,8)"),
                 {int(kGoods), int(kSupplier), int(kGoods), int(kSupplier), int(kAreaGoods), int(kSupplier)});
        m_infos.clear();
        // Messages are recorded instead of shown, and every question is answered yes. cleanup
        // clears both hooks and PickerHook.
        TBillFrameBase::InfoHook = [this](const QString &t) { m_infos << t; };
        TBillFrameBase::QuestionHook = [](const QString &) { return true; };
    }
    void cleanup()
    {
        QVERIFY(WaitForAllWorkers(20000));
        TBillFrameBase::InfoHook = nullptr;
        TBillFrameBase::QuestionHook = nullptr;
        TFrm_OT_OutInfo1::PickerHook = nullptr;
        m_dir.reset();
    }

    void newOrderDefaults()
    {
        // a later style of the kind that is not the default
        fx::exec(QStringLiteral("insert into pr_printcfg(printcfgid,stylename,PrintFile,curno,flag,defaultstyle)"
                                "values(90,'简易外协单','ot_out1.fr3',0,1,0)"));
        Host h;
        TFrm_OT_OutInfo1 *f = h.frame;
        QCOMPARE(f->LB_BillTitle->text(), QStringLiteral("外协单"));
        QCOMPARE(f->Label1->text(), QStringLiteral("外协名称："));
        QCOMPARE(f->Label13->text(), QStringLiteral("预付金额："));
        QCOMPARE(f->Label8->text(), QStringLiteral("付款方式："));
        QCOMPARE(f->SpdBillCnt->text(), QStringLiteral("待外协明细"));
        QVERIFY(f->Box_SJY->isHidden());
        QVERIFY(!f->N10->isVisible());
        // A new code starts with WX- followed by today's date in eight digits.
        QVERIFY(f->Edit1->text().startsWith(QStringLiteral("WX-") + fx::today8()));
        QCOMPARE(f->Box_Deliverytype->text(), QStringLiteral("送货"));
        QCOMPARE(f->Box_SKFS->text(), QStringLiteral("转账"));
        QCOMPARE(f->Box_YWY->text(), QStringLiteral("admin"));
        QCOMPARE(f->Box_Department->text(), QStringLiteral("业务部"));
        QCOMPARE(f->Edit6->text(), QStringLiteral("0"));
        QVERIFY(f->DetailTable().isEmpty());
        // The line table carries the sale-line reference columns but no cost columns.
        QVERIFY(f->DetailTable().hasField(QStringLiteral("referbillid")));
        QVERIFY(!f->DetailTable().hasField(QStringLiteral("costamt")));
        QVERIFY(f->cxGrid2->columnIndex(QStringLiteral("tablecode")) >= 0);
        // the kind's default style is preselected
        QCOMPARE(f->BoxPrintStyle->count(), 2);
        QCOMPARE(f->BoxPrintStyle->currentText(), QStringLiteral("标准外协单"));
    }

    // Worked rows, using "area formula": 2 × 3 gives d_marea 6 and, with quantity 2, t_marea 12.
    // The price 10 at discount 0.9 gives newprice 9, so the amount is 12 × 9 = 108, plus tax 0.13
    // of 14.04, for 122.04. "by quantity" keeps the same areas but charges 2 × 9 = 18 plus 2.34.
    void lineAmounts_data()
    {
        QTest::addColumn<int>("unit");
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("hgt");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("disc");
        QTest::addColumn<double>("tax");
        QTest::addColumn<int>("amtpoint");
        QTest::addColumn<double>("newprice");
        QTest::addColumn<double>("dmarea");
        QTest::addColumn<double>("tmarea");
        QTest::addColumn<double>("taxamt");
        QTest::addColumn<double>("amt");
        //                              unit  w      h   qty  price  disc  tax  pt  newprice dmarea tmarea taxamt  amt
        QTest::newRow("area formula") << 4 << 2.0 << 3.0 << 2.0 << 10.0 << 0.9 << 0.13 << 2 << 9.0 << 6.0 << 12.0 << 14.04 << 122.04;
        QTest::newRow("by quantity") << 1 << 2.0 << 3.0 << 2.0 << 10.0 << 0.9 << 0.13 << 2 << 9.0 << 6.0 << 12.0 << 2.34 << 20.34;
        QTest::newRow("no size") << 4 << 0.0 << 0.0 << 5.0 << 10.0 << 1.0 << 0.0 << 2 << 10.0 << 0.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("price rounded") << 1 << 0.0 << 0.0 << 3.0 << 0.126 << 1.0 << 0.0 << 2 << 0.13 << 0.0 << 0.0 << 0.0 << 0.39;
        // The shown area is rounded to 1.23, but the amount 12.34 is 1.234 × 10, so the width as
        // typed enters the amount.
        QTest::newRow("width as typed") << 4 << 1.234 << 1.0 << 1.0 << 10.0 << 1.0 << 0.0 << 2 << 10.0 << 1.23 << 1.23 << 0.0 << 12.34;
        QTest::newRow("length") << 5 << 2.5 << 0.0 << 2.0 << 4.0 << 0.8 << 0.0 << 2 << 3.2 << 0.0 << 0.0 << 0.0 << 16.0;
        // The areas stay 2, but the amount is charged on 6 = 2 × (1 + 2) at 5, giving 30, plus tax
        // 3.
        QTest::newRow("perimeter") << 6 << 1.0 << 2.0 << 1.0 << 5.0 << 1.0 << 0.1 << 2 << 5.0 << 2.0 << 2.0 << 3.0 << 33.0;
        // With amtpoint 0, the price 2.4 becomes 2 and the amount 3 × 2 = 6. With -1, nothing is
        // rounded: 3 × 0.3333 = 0.9999.
        QTest::newRow("whole amounts") << 1 << 0.0 << 0.0 << 3.0 << 2.4 << 1.0 << 0.0 << 0 << 2.0 << 0.0 << 0.0 << 0.0 << 6.0;
        QTest::newRow("unrounded") << 1 << 0.0 << 0.0 << 3.0 << 0.3333 << 1.0 << 0.0 << -1 << 0.3333 << 0.0 << 0.0 << 0.0 << 0.9999;
        // Unit 90 exists only because lineAmounts inserts it before the frame opens.
        QTest::newRow("bad formula") << 90 << 1.5 << 1.0 << 2.0 << 3.0 << 1.0 << 0.0 << 2 << 3.0 << 1.5 << 3.0 << 0.0 << 1.0;
    }
    void lineAmounts()
    {
        QFETCH(int, unit);
        QFETCH(double, w);
        QFETCH(double, hgt);
        QFETCH(double, qty);
        QFETCH(double, price);
        QFETCH(double, disc);
        QFETCH(double, tax);
        QFETCH(int, amtpoint);
        // iAmtPoint is a global read when the line is posted. It is set per row and put back to 2
        // at the end; init sets 2 again as well.
        fx::exec(QStringLiteral("insert into aa_unit(unitid,name,calcformula,useflag) values(90,'坏公式','宽*x',0)"));
        iAmtPoint = amtpoint;
        Host h;
        vdb::MemTable &lines = h.frame->DetailTable();
        lines.append();
        lines.setFieldValue(QStringLiteral("unitid"), unit);
        // The formula text is copied onto the line as a goods pick would, since post evaluates the
        // line's own by_calcformula.
        lines.setFieldValue(QStringLiteral("by_calcformula"),
                            sv(QStringLiteral("select calcformula from aa_unit where unitid=?"), {unit}));
        lines.setFieldValue(QStringLiteral("d_width"), w);
        lines.setFieldValue(QStringLiteral("d_height"), hgt);
        lines.setFieldValue(QStringLiteral("qty"), qty);
        lines.setFieldValue(QStringLiteral("price"), price);
        lines.setFieldValue(QStringLiteral("disc"), disc);
        lines.setFieldValue(QStringLiteral("taxrate"), tax);
        lines.post();
        auto val = [&lines](const char *f) { return lines.value(0, QString::fromLatin1(f)).toDouble(); };
        QFETCH(double, newprice);
        QVERIFY(fx::same(val("newprice"), newprice));
        QFETCH(double, dmarea);
        QFETCH(double, tmarea);
        QFETCH(double, taxamt);
        QFETCH(double, amt);
        QVERIFY(fx::same(val("d_marea"), dmarea));
        QVERIFY(fx::same(val("t_marea"), tmarea));
        QVERIFY2(fx::same(val("taxamt"), taxamt), qPrintable(QString::number(val("taxamt"))));
        QVERIFY2(fx::same(val("amt"), amt), qPrintable(QString::number(val("amt"))));
        QCOMPARE(lines.value(0, QStringLiteral("y1")).toString(), AmountBoxDigit(2, amt));
        // the actual amount follows the lines and the discount
        h.frame->Edit8->setText(QStringLiteral("1"));
        QCOMPARE(h.frame->Edit6->text(), FormatAmount(amt - 1));
        iAmtPoint = 2;
    }

    // A formula that cannot be evaluated is told to the operator (and logged), as in the sale frame.
    void badFormulaIsShown()
    {
        // The area goods gets unit 90, whose formula cannot be evaluated. Only the second line
        // added uses it, so the problem must name row 2.
        fx::exec(QStringLiteral("insert into aa_unit(unitid,name,calcformula,useflag) values(90,'坏公式','宽*x',0)"));
        fx::exec(QStringLiteral("update aa_goods set unitid=90 where goodsid=?"), {int(kAreaGoods)});
        Host h;
        pickSupplier(h.frame, kSupplier, QStringLiteral("快印'喷绘"));
        addLine(h.frame, kGoods, 1);
        addLine(h.frame, kAreaGoods, 1, 1.5, 1);
        QVERIFY2(h.frame->LastLineProblem().startsWith(QStringLiteral("第2行")), qPrintable(h.frame->LastLineProblem()));
        QVERIFY(h.frame->findChild<QLabel *>(QStringLiteral("LB_LineProblem"))->isVisible());
        QVERIFY(fx::errorLogEntries() > 0);
    }

    void supplierPrices()
    {
        Host h;
        pickSupplier(h.frame, kSupplier, QStringLiteral("快印'喷绘"));
        addLine(h.frame, kGoods, 2);           // first price row of the supplier: 6
        addLine(h.frame, kAreaGoods, 1, 2, 3); // 8 per square metre
        vdb::MemTable &lines = h.frame->DetailTable();
        QCOMPARE(lines.value(0, QStringLiteral("price")).toDouble(), 6.0);
        QCOMPARE(lines.value(0, QStringLiteral("amt")).toDouble(), 12.0);
        QCOMPARE(lines.value(1, QStringLiteral("amt")).toDouble(), 48.0);
        // 60.00 is 12 + 48, with no discount.
        QCOMPARE(h.frame->Edit6->text(), QStringLiteral("60.00"));
        // After switching to kOtherSupplier, who has no price rows, the next line's price is empty
        // or 0.
        pickSupplier(h.frame, kOtherSupplier, QStringLiteral("雕刻坊"));
        addLine(h.frame, kGoods, 1);
        QVERIFY(lines.value(2, QStringLiteral("price")).isNull() || lines.value(2, QStringLiteral("price")).toDouble() == 0);
    }

    // 批量选择产品 fills the order's lines at the supplier's prices.
    void goodsPickerUsesSupplierPrices()
    {
        Host h;
        pickSupplier(h.frame, kSupplier, QStringLiteral("快印'喷绘"));
        TFrm_Clt_GoodsSel1 w;
        // TakeBill binds the goods list to this frame. AddCheckedGoodsToBill returns an empty
        // string on success and adds one line per ticked code at the supplier's price.
        w.TakeBill(h.frame);
        QCOMPARE(w.BillKind, 1);
        QSignalSpy loaded(&w, &TListWindow::listLoaded);
        w.show();
        QVERIFY(loaded.wait(20000));
        w.cxGrid1->setAllChecked(false);
        for (const QString &code : {QStringLiteral("CP01"), QStringLiteral("CP02")})
            w.cxGrid1->setRowChecked(w.FDM_Master1.find(QStringLiteral("tablecode"), code), true);
        ot::ModalDriver d;
        QCOMPARE(w.AddCheckedGoodsToBill(), QString());
        vdb::MemTable &lines = h.frame->DetailTable();
        QCOMPARE(lines.rowCount(), 2);
        for (int r = 0; r < 2; ++r) {
            const QString code = lines.value(r, QStringLiteral("tablecode")).toString();
            QCOMPARE(lines.value(r, QStringLiteral("price")).toDouble(), code == QLatin1String("CP01") ? 6.0 : 8.0);
        }
        // The list's workers are awaited before w goes out of scope.
        QVERIFY(WaitForWorkers(&w, 20000));
    }

    void newOrderSavedAndTheNextStarts()
    {
        Host h;
        TFrm_OT_OutInfo1 *f = h.frame;
        // Each refused save adds exactly one message, in the order of the checks: supplier, lines,
        // payment type, then the actual amount. The discount of 20 against 12 makes that amount
        // negative.
        save(f);
        QCOMPARE(m_infos.value(0), QStringLiteral("外协名称不能为空，请重新选择！"));
        pickSupplier(f, kSupplier, QStringLiteral("快印'喷绘"));
        save(f);
        QCOMPARE(m_infos.value(1), QStringLiteral("明细不能为空，请新增！"));
        addLine(f, kGoods, 2);
        f->Edit7->setText(QStringLiteral("5"));
        f->Box_SKFS->setText(QString());
        save(f);
        QCOMPARE(m_infos.value(2), QStringLiteral("付款方式不能为空，请重新选择！"));
        f->Box_SKFS->setText(QStringLiteral("转账"));
        f->Edit8->setText(QStringLiteral("20"));
        save(f);
        QCOMPARE(m_infos.value(3), QStringLiteral("实际金额不能为负数！"));
        // A discount of 2 turns the 12 of 2 × 6 into an actual amount of 10. The prepayment of 5
        // is stored apart, and the balance is expected at 10.
        f->Edit8->setText(QStringLiteral("2"));
        // The quote in the remark must be stored as typed.
        f->Edit2->setCurrentText(QStringLiteral("急'件"));
        const QString code = f->Edit1->text();
        save(f);
        QCOMPARE(m_infos.size(), 4);
        const vdb::MemTable o = fx::select(QStringLiteral("select * from ot_out where billcode=?"), {code});
        QCOMPARE(o.rowCount(), 1);
        QCOMPARE(o.asInt(QStringLiteral("companyid")), qlonglong(kSupplier));
        QCOMPARE(o.asDouble(QStringLiteral("totalamt")), 12.0);
        QCOMPARE(o.asDouble(QStringLiteral("factamt")), 10.0);
        QCOMPARE(o.asDouble(QStringLiteral("balance")), 10.0);
        QCOMPARE(o.asDouble(QStringLiteral("payamt")), 5.0);
        QCOMPARE(o.asString(QStringLiteral("m_remark")), QStringLiteral("急'件"));
        QCOMPARE(o.asString(QStringLiteral("cnamt")), QStringLiteral("壹拾元整"));
        QCOMPARE(o.asInt(QStringLiteral("billstate")), 0);
        QCOMPARE(fx::count(QStringLiteral("select count(*) from ot_outdetail where outid=?"), {o.asInt(QStringLiteral("outid"))}), 1);
        VERIFY_BILL_TOTALS(false, o.asInt(QStringLiteral("outid")));
        QCOMPARE(fx::logRows(o.asInt(QStringLiteral("outid")), 1).size(), 1);
        // the next order
        QVERIFY(f->DetailTable().isEmpty());
        QVERIFY(f->Box_Company->text().isEmpty());
        QVERIFY(f->Edit1->text() != code);
    }

    void editedOrderSendsOnlyChangedFields()
    {
        const int id = savedOrder();
        QVERIFY(id > 0);
        // Host(1, id) opens the stored order for editing. BuildMasterRequest puts only the changed
        // header fields into m_content as a set-list and fills m_tbname and billflag.
        Host h(1, id);
        TFrm_OT_OutInfo1 *f = h.frame;
        QCOMPARE(f->Box_Company->text(), QStringLiteral("快印'喷绘"));
        QCOMPARE(f->DetailTable().rowCount(), 2);
        QVERIFY(f->BitBtn4->isHidden());
        QVERIFY(f->BoxPrintStyle->isHidden());
        SaveRequest req;
        QCOMPARE(f->ValidateBill(), QString());
        // no delivery date stored: the set-list still clears it
        const QString unchanged = f->BuildMasterRequest(req);
        QVERIFY(unchanged == QStringLiteral("no") || req.value(QStringLiteral("m_content")) == QStringLiteral("jhfs_date=null"));
        f->Edit5->setText(QStringLiteral("孙七"));
        QCOMPARE(f->ValidateBill(), QString());
        QCOMPARE(f->BuildMasterRequest(req), QString());
        // A linkman change alone leaves balance out of the set-list. A changed quantity brings
        // balance in, as checked below.
        QVERIFY(req.value(QStringLiteral("m_content")).contains(QStringLiteral("linkman='孙七'")));
        QVERIFY(!req.value(QStringLiteral("m_content")).contains(QStringLiteral("balance")));
        QCOMPARE(req.value(QStringLiteral("m_tbname")), QStringLiteral("ot_out"));
        QCOMPARE(req.value(QStringLiteral("billflag")), QStringLiteral("1"));
        // a changed quantity moves the actual amount and the balance
        f->DetailTable().moveTo(0);
        f->DetailTable().setFieldValue(QStringLiteral("qty"), 3);
        f->DetailTable().post();
        QCOMPARE(f->ValidateBill(), QString());
        QCOMPARE(f->BuildMasterRequest(req), QString());
        QVERIFY(req.value(QStringLiteral("m_content")).contains(QStringLiteral("balance=")));
        // After a saved edit, the frame asks its host to close.
        QSignalSpy closing(f, &TBillFrame::closeRequested);
        save(f);
        QCOMPARE(f->Saved, 1);
        QCOMPARE(closing.count(), 1);
        // qty 3 × 6 = 18, plus the area line's 48, with no discount.
        QVERIFY(fx::same(sv(QStringLiteral("select factamt from ot_out where outid=?"), {id}).toDouble(), 18 + 48));
        QCOMPARE(sv(QStringLiteral("select linkman from ot_out where outid=?"), {id}).toString(), QStringLiteral("孙七"));
        VERIFY_BILL_TOTALS(false, id);
    }

    // An existing order whose code box was emptied is not saved with an empty code.
    void emptiedCodeIsRefused()
    {
        const int id = savedOrder();
        const QString code = sv(QStringLiteral("select billcode from ot_out where outid=?"), {id}).toString();
        Host h(1, id);
        h.frame->Edit1->clear();
        // The refused save keeps the stored code, shows one message and leaves Saved at 0.
        save(h.frame);
        QCOMPARE(sv(QStringLiteral("select billcode from ot_out where outid=?"), {id}).toString(), code);
        QCOMPARE(m_infos, QStringList{QStringLiteral("单据编号不能为空，请重新输入！")});
        QCOMPARE(h.frame->Saved, 0);
    }

    // The stored header can't be read (the order is gone): the save fails and says so.
    void unreadableHeaderIsAFailure()
    {
        const int id = savedOrder();
        Host h(1, id);
        // The order is deleted under the open frame and its master data closed, so the save finds
        // no stored header. It must report the failure, not ask to close, and leave Saved at 0.
        fx::exec(QStringLiteral("delete from ot_outdetail where outid=?"), {id});
        fx::exec(QStringLiteral("delete from ot_out where outid=?"), {id});
        h.frame->FDM_Master1.close();
        h.frame->Edit5->setText(QStringLiteral("孙七"));
        QSignalSpy closing(h.frame, &TBillFrame::closeRequested);
        save(h.frame);
        QCOMPARE(m_infos.value(m_infos.size() - 1), QStringLiteral("保存失败！"));
        QCOMPARE(closing.count(), 0);
        QCOMPARE(h.frame->Saved, 0);
    }

    // 表格列配置 rebuilds the columns and keeps the lines not saved yet.
    void columnConfigurationKeepsUnsavedLines()
    {
        Host h;
        pickSupplier(h.frame, kSupplier, QStringLiteral("快印'喷绘"));
        addLine(h.frame, kGoods, 2);
        addLine(h.frame, kAreaGoods, 1, 2, 3);
        ot::ModalDriver d;
        // ConfigureColumns runs the column dialog modally and returns only when it closes, so this
        // timer drives it every 20 ms. The first time the dialog is enabled and loaded, it sets a
        // width of 150 on its first row and saves. Once the dialog is gone or its workers are
        // done, it rejects the dialog.
        QTimer cfg;
        cfg.setInterval(20);
        bool saved = false;
        QObject::connect(&cfg, &QTimer::timeout, [&saved]() {
            auto *dlg = qobject_cast<TFrm_Clt_GridCfg *>(QApplication::activeModalWidget());
            if (!dlg || !dlg->isEnabled() || dlg->FDM_Master1.isEmpty())
                return;
            if (!saved) {
                saved = true;
                dlg->FDM_Master1.moveTo(0);
                dlg->FDM_Master1.setFieldValue(QStringLiteral("m_colwidth"), 150);
                dlg->FDM_Master1.post();
                dlg->BitBtn1Click();
            } else if (!WorkerOwnerAlive(dlg) || RunningWorkers(dlg) == 0) {
                dlg->reject();
            }
        });
        cfg.start();
        h.frame->ConfigureColumns();
        cfg.stop();
        h.settle();
        QVERIFY(saved);
        QCOMPARE(h.frame->DetailTable().rowCount(), 2);
        // Both lines are still unsaved inserts after the columns were rebuilt, and the total is
        // still 12 + 48.
        QCOMPARE(h.frame->DetailTable().changes().size(), 2);
        QCOMPARE(h.frame->Edit6->text(), QStringLiteral("60.00"));
        QVERIFY(h.frame->cxGrid2->columnCount() > 5);
    }

    void viewOnlyOrders_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("audited") << 1;
        QTest::newRow("voided") << 2;
    }
    // Audited and voided orders open read-only: save, add, the sale-line picker and N11 are
    // disabled, while N7 stays enabled.
    void viewOnlyOrders()
    {
        QFETCH(int, state);
        const int id = savedOrder();
        fx::exec(QStringLiteral("update ot_out set billstate=? where outid=?"), {state, id});
        Host h(1, id, 0);
        TFrm_OT_OutInfo1 *f = h.frame;
        QVERIFY(!f->BitBtn1->isEnabled());
        QVERIFY(!f->SpBtAdd->isEnabled());
        QVERIFY(!f->SpdBillCnt->isEnabled());
        QVERIFY(!f->N11->isEnabled());
        QVERIFY(f->N7->isEnabled());
    }

    void saleLinesTakenOver()
    {
        const QVector<qlonglong> sale = ot::saleBill(kCustomer, 2, 1, kGoods);
        Host h;
        TFrm_OT_OutInfo1 *f = h.frame;
        // Without a supplier, the picker is refused with a message before it opens.
        f->SpdBillCntClick();
        QCOMPARE(m_infos, QStringList{QStringLiteral("外协名称不能为空，请重新选择！")});
        pickSupplier(f, kSupplier, QStringLiteral("快印'喷绘"));
        int supplierSeen = 0;
        // PickerHook replaces the modal run of the picker: it records the supplier handed over,
        // waits for the list, ticks every line and copies them.
        TFrm_OT_OutInfo1::PickerHook = [&supplierSeen](TFrm_OT_OutDetail1 *p) {
            supplierSeen = p->SupplierId;
            p->show();
            QVERIFY(WaitForWorkers(p->List, 20000));
            p->List->cxGrid1->setAllChecked(true);
            p->CopyTickedLines();
        };
        f->SpdBillCntClick();
        QCOMPARE(supplierSeen, int(kSupplier));
        vdb::MemTable &lines = f->DetailTable();
        QCOMPARE(lines.rowCount(), 2);
        // the sale lines' sizes (2 x 1.5, quantities 3 and 2) at the supplier's price 6
        QCOMPARE(lines.value(0, QStringLiteral("referbillid")).toLongLong(), sale[1]);
        QCOMPARE(lines.value(0, QStringLiteral("amt")).toDouble(), 18.0);
        QCOMPARE(lines.value(1, QStringLiteral("amt")).toDouble(), 12.0);
        QCOMPARE(f->Edit6->text(), QStringLiteral("30.00"));
        save(f);
        const int outId = sv(QStringLiteral("select max(outid) from ot_out")).toInt();
        VERIFY_BILL_TOTALS(false, outId);
        // Auditing the saved order marks both sale lines as outsourced and brings the supplier's
        // totals to 30.
        QCOMPARE(ChangeBillState(btOut, opAudit, 0, outId), QString());
        QCOMPARE(ot::otFlag(sale[0]), 1);
        QCOMPARE(ot::otFlag(sale[1]), 1);
        QVERIFY(fx::same(fx::totals(kSupplier).f, 30));
    }

    // A stored pending order open in window A while something else happens to it: A's save
    // goes through only when nothing else happened; otherwise it is refused with its message,
    // writes nothing and leaves A as it was. A saved order can be saved again from the window.
    void orderEditedElsewhere_data()
    {
        QTest::addColumn<int>("change");      // 0 line quantity, 1 line added, 2 discount
        QTest::addColumn<int>("elsewhere");   // 0 nothing, 1 saved in window B, 2 audited, 3 audited (its prepayment
                                              // voucher too) and all undone, 4 voided and unvoided, 5 deleted
        QTest::addColumn<QString>("message");
        const QString edited = EditedElsewhereText();
        const QString state = QStringLiteral("单据状态已改变或已删除！");
        const char *changes[] = {"line edited", "line added", "discount changed"};
        const struct {
            const char *name;
            QString message;
        } others[] = {{"nothing else", QString()},          {"saved in another window", edited},
                      {"audited", state},                    {"audited, prepaid and all undone", edited},
                      {"voided and unvoided", edited},       {"deleted", state}};
        for (int c = 0; c < 3; ++c)
            for (int o = 0; o < 6; ++o)
                QTest::addRow("%s, %s", changes[c], others[o].name) << c << o << others[o].message;
    }
    void orderEditedElsewhere()
    {
        QFETCH(int, change);
        QFETCH(int, elsewhere);
        QFETCH(QString, message);
        const int id = savedOrder();
        QVERIFY(id > 0);
        // Window A is opened and changed before the outside event happens, so its copy predates
        // that event.
        Host a(1, id);
        TBillFrameBase *f = a.frame;
        vdb::MemTable &lines = f->DetailTable();
        if (change == 0) {
            lines.moveTo(1);
            lines.setFieldValue(QStringLiteral("qty"), 4);
            lines.post();
        } else if (change == 1) {
            addLine(f, kGoods, 5);
        } else {
            f->Edit8->setText(QStringLiteral("2.5"));
        }
        if (elsewhere == 1) {
            Host b(1, id);
            b.frame->DetailTable().moveTo(0);
            b.frame->DetailTable().setFieldValue(QStringLiteral("qty"), 9);
            b.frame->DetailTable().post();
            save(b.frame);
            QCOMPARE(b.frame->Saved, 1);
            VERIFY_BILL_TOTALS(false, id);
        } else if (elsewhere == 2 || elsewhere == 3) {
            QCOMPARE(ChangeBillState(btOut, opAudit, 0, id), QString());
            if (elsewhere == 3) {
                // The audit made a payment voucher for the prepaid 10, with referbilltype 3. It
                // has to be unaudited and deleted before the order can be unaudited.
                const int voucher = sv(QStringLiteral("select chargeid from ac_charge where referbilltype=3 and referbillid=?"), {id}).toInt();
                QVERIFY(voucher > 0);
                QCOMPARE(ChangeBillState(btCharge, opUnaudit, 0, voucher), QString());
                QCOMPARE(ChangeBillState(btCharge, opDelete, 0, voucher), QString());
                QCOMPARE(ChangeBillState(btOut, opUnaudit, 0, id), QString());
            }
        } else if (elsewhere == 4) {
            QCOMPARE(ChangeBillState(btOut, opVoid, 0, id), QString());
            QCOMPARE(ChangeBillState(btOut, opUnvoid, 0, id), QString());
        } else if (elsewhere == 5) {
            QCOMPARE(ChangeBillState(btOut, opDelete, 0, id), QString());
        }
        // Validation passes in every case, so any refusal comes from the save itself.
        QCOMPARE(f->ValidateBill(), QString());
        const QStringList stored = storedOrder(id);
        const QString shownDisc = f->Edit8->text();
        const int shownLines = lines.rowCount();
        const QStringList infosBefore = m_infos;
        save(f);
        // A refusal adds exactly its message and leaves Saved at 0 and the stored rows unchanged.
        // A keeps its discount, its lines and its pending changes: none for a discount change, one
        // for an edited or added line.
        if (!message.isEmpty()) {
            QCOMPARE(m_infos, infosBefore + QStringList{message});
            QCOMPARE(f->Saved, 0);
            QCOMPARE(storedOrder(id), stored);
            QCOMPARE(f->Edit8->text(), shownDisc);
            QCOMPARE(lines.rowCount(), shownLines);
            QCOMPARE(lines.changes().size(), change == 2 ? 0 : 1);
            // After a delete there is no order left to total.
            if (elsewhere != 5)
                VERIFY_BILL_TOTALS(false, id);
            VERIFY_ERROR_LOG_EMPTY();
            return;
        }
        QCOMPARE(m_infos, infosBefore);
        QCOMPARE(f->Saved, 1);
        VERIFY_BILL_TOTALS(false, id);
        // There are three stored lines when A added one, otherwise two.
        QCOMPARE(sv(QStringLiteral("select count(*) from ot_outdetail where outid=?"), {id}).toInt(), change == 1 ? 3 : 2);
        // and again from the same window
        lines.moveTo(0);
        lines.setFieldValue(QStringLiteral("qty"), 6);
        lines.post();
        save(f);
        QCOMPARE(m_infos, infosBefore);
        VERIFY_BILL_TOTALS(false, id);
        // Exactly one line stored with qty 6 shows the second save wrote its change.
        QCOMPARE(sv(QStringLiteral("select count(*) from ot_outdetail where outid=? and qty=6"), {id}).toInt(), 1);
        VERIFY_ERROR_LOG_EMPTY();
    }

    void hostsOpenTheFrame()
    {
        const int id = savedOrder();
        // iNewBillKind selects the frame the add host creates and is set back to 0 afterwards. The
        // edit host takes the kind, id and state from its fields, and with state 1 the save button
        // is disabled.
        iNewBillKind = kOutsourcingBillFrame;
        TFrm_AA_ModalAdd1 add;
        add.show();
        QTRY_VERIFY(qobject_cast<TFrm_OT_OutInfo1 *>(add.Frame()));
        QCOMPARE(add.windowTitle(), QStringLiteral("外协开单"));
        QTRY_VERIFY_WITH_TIMEOUT(!static_cast<TBillFrameBase *>(add.Frame())->IsBusy(), 20000);
        iNewBillKind = 0;
        TFrm_AA_ModalEdit1 edit;
        edit.BillKind = kOutsourcingBillFrame;
        edit.BillId = id;
        edit.BillState = 1;
        edit.show();
        QTRY_VERIFY(qobject_cast<TFrm_OT_OutInfo1 *>(edit.Frame()));
        QCOMPARE(edit.windowTitle(), QStringLiteral("单据明细"));
        auto *f = static_cast<TBillFrameBase *>(edit.Frame());
        QTRY_VERIFY_WITH_TIMEOUT(!f->IsBusy(), 20000);
        QCOMPARE(f->DetailTable().rowCount(), 2);
        QVERIFY(!f->BitBtn1->isEnabled());
        if (!shotDir().isEmpty()) {
            add.resize(1200, 700);
            QTest::qWait(200);
            add.grab().save(shotDir() + QStringLiteral("/outinfo.png"));
        }
    }
};

QTEST_MAIN(TestOutInfo)
#include "test_outinfo.moc"
