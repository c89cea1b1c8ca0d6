// Bill-line amounts by the settings (areas, formula amounts, tax, digit columns, rounding edges)
// and the price rules of a goods item put into a line, on a real data file.

#include "TestSupport.h"

#include "core/AmountFormat.h"
#include "core/BillLineCalc.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "platform/db/Database.h"

#include <QtTest>

namespace {
// Runs one statement with optional bound parameters on the data file, through a connection local
// to the call.
void exec(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    c.exec(sql, p);
}
// A line table shaped like the bills' (the numbers as numbers, the formula as text).
vdb::MemTable lineTable()
{
    // The where 1=0 condition returns no rows. The table gets the columns of ss_saledetail plus
    // the unit name and calc formula joined from aa_unit, but starts empty.
    vdb::Connection c(sConDefData);
    vdb::MemTable t = c.select(QStringLiteral(
        "select a.*,c.name as by_goodsunit,c.calcformula as by_calcformula from ss_saledetail a "
        "left join aa_unit c on a.unitid=c.unitid where 1=0"));
    return t;
}
} // namespace

// Qt Test cases for ComputeLineAmounts, CalcBillLine, SumLineField and FillGoodsLine; the decimal
// settings and currency mark they read are globals.
class TestBillLineCalc : public QObject {
    Q_OBJECT
private slots:
    // init runs before each test function and each data row, so a row that changes iAmtPoint or
    // iMAreaPoint cannot leak its settings into the next.
    void init()
    {
        iAmtPoint = 2;
        iMAreaPoint = 2;
        sAmtUnit = QStringLiteral("￥");
    }

    // Each row gives the decimal settings and the line inputs: width, height, price, quantity,
    // discount factor, tax rate, cost price and formula. It then gives the expected price, single
    // and total area, tax, amount and cost, and whether the formula failed.
    void amounts_data()
    {
        QTest::addColumn<int>("amtPoint");
        QTest::addColumn<int>("areaPoint");
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("disc");
        QTest::addColumn<double>("tax");
        QTest::addColumn<double>("cost");
        QTest::addColumn<QString>("formula");
        QTest::addColumn<double>("newprice");
        QTest::addColumn<double>("dMArea");
        QTest::addColumn<double>("tMArea");
        QTest::addColumn<double>("taxamt");
        QTest::addColumn<double>("amt");
        QTest::addColumn<double>("costamt");
        QTest::addColumn<bool>("failed");
        // Discounted price rounded before the amount.
        QTest::newRow("discount") << 2 << 2 << 0.0 << 0.0 << 3.333 << 3.0 << 0.9 << 0.0 << 0.0 << ""
                                  << 3.0 << 0.0 << 0.0 << 0.0 << 9.0 << 0.0 << false;
        // Areas rounded; the formula works on the raw sizes.
        QTest::newRow("area formula") << 2 << 2 << 1.25 << 0.8 << 10.0 << 3.0 << 1.0 << 0.0 << 4.0 << "宽*高*数量*单价"
                                      << 10.0 << 1.0 << 3.0 << 0.0 << 30.0 << 12.0 << false;
        // The tax amount is amount times tax rate, added into amt: 100*1*0.13 = 13, so amt is 113.
        QTest::newRow("tax even") << 2 << 2 << 0.0 << 0.0 << 100.0 << 1.0 << 1.0 << 0.13 << 0.0 << ""
                                  << 100.0 << 0.0 << 0.0 << 13.0 << 113.0 << 0.0 << false;
        // Tax is not rounded to the amount decimals: 10.01*0.13 = 1.3013, and amt 11.3113 keeps
        // four places.
        QTest::newRow("tax uneven stays") << 2 << 2 << 0.0 << 0.0 << 10.01 << 1.0 << 1.0 << 0.13 << 0.0 << ""
                                          << 10.01 << 0.0 << 0.0 << 1.3013 << 11.3113 << 0.0 << false;
        // A discount of 0 is used as a factor: the price becomes 0, and every amount with it.
        QTest::newRow("empty discount") << 2 << 2 << 0.0 << 0.0 << 10.0 << 2.0 << 0.0 << 0.0 << 0.0 << ""
                                        << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << false;
        // 1.005 rounds half up to 1.01, even though its binary value lies just below.
        QTest::newRow("half up x.xx5") << 2 << 2 << 0.0 << 0.0 << 1.005 << 1.0 << 1.0 << 0.0 << 0.0 << ""
                                       << 1.01 << 0.0 << 0.0 << 0.0 << 1.01 << 0.0 << false;
        // Negative prices round away from zero: -2.675 gives -2.68.
        QTest::newRow("negative half away") << 2 << 2 << 0.0 << 0.0 << -2.675 << 1.0 << 1.0 << 0.0 << 0.0 << ""
                                            << -2.68 << 0.0 << 0.0 << 0.0 << -2.68 << 0.0 << false;
        // Width 1.005 by height 1 gives a single area rounded to 1.01, and the total area is
        // 1.01*2 = 2.02. With no formula, amt is price times quantity, 2.0, untouched by the area.
        QTest::newRow("area x.xx5") << 2 << 2 << 1.005 << 1.0 << 1.0 << 2.0 << 1.0 << 0.0 << 0.0 << ""
                                    << 1.0 << 1.01 << 2.02 << 0.0 << 2.0 << 0.0 << false;
        // With both settings at -1 nothing is rounded: price 3.333*0.9 = 2.9997, total area
        // 1.234*3 = 3.702, amount 2.9997*3 = 8.9991.
        QTest::newRow("unrounded -1") << -1 << -1 << 1.234 << 1.0 << 3.333 << 3.0 << 0.9 << 0.0 << 0.0 << ""
                                      << 2.9997 << 1.234 << 3.702 << 0.0 << 8.9991 << 0.0 << false;
        // With 0 amount decimals, a price of 2.5 becomes 3.
        QTest::newRow("no decimals") << 0 << 1 << 0.0 << 0.0 << 2.5 << 1.0 << 1.0 << 0.0 << 0.0 << ""
                                     << 3.0 << 0.0 << 0.0 << 0.0 << 3.0 << 0.0 << false;
        // Only the width enters the formula: 2.5*2*4 = 20. The cost uses the same formula with the
        // cost price: 2.5*2*1 = 5.
        QTest::newRow("length formula") << 2 << 2 << 2.5 << 0.0 << 4.0 << 2.0 << 1.0 << 0.0 << 1.0 << "宽*数量*单价"
                                        << 4.0 << 0.0 << 0.0 << 0.0 << 20.0 << 5.0 << false;
        // An unknown name makes the formula fail. The amount and the cost are then both taken as
        // 1, tax is 0.1*1, amt is 1.1 and formulaFailed is set.
        QTest::newRow("bad formula gives 1") << 2 << 2 << 1.0 << 1.0 << 5.0 << 1.0 << 1.0 << 0.1 << 2.0 << "宽*x"
                                             << 5.0 << 1.0 << 1.0 << 0.1 << 1.1 << 1.0 << true;
        // With 6 decimals, 0.000001*2 gives an area of 0.000002. The formula text built from such
        // sizes must stay in plain digits, which amounts() checks by looking for an 'e'.
        QTest::newRow("tiny sizes not in exponent form") << 6 << 6 << 0.000001 << 2.0 << 1.0 << 1.0 << 1.0 << 0.0 << 0.0
                                                          << "宽*高*数量*单价" << 1.0 << 0.000002 << 0.000002 << 0.0
                                                          << 0.000002 << 0.0 << false;
        // At this magnitude 123456789.125 still rounds half up, to 123456789.13.
        QTest::newRow("large value") << 2 << 2 << 0.0 << 0.0 << 123456789.125 << 1.0 << 1.0 << 0.0 << 0.0 << ""
                                     << 123456789.13 << 0.0 << 0.0 << 0.0 << 123456789.13 << 0.0 << false;
    }
    // Runs ComputeLineAmounts on the row's inputs and checks each result with QTEST against the
    // column of the same name. Profit must equal amount minus cost, and the formula text must
    // never contain an exponent letter.
    void amounts()
    {
        QFETCH(int, amtPoint);
        QFETCH(int, areaPoint);
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(double, price);
        QFETCH(double, qty);
        QFETCH(double, disc);
        QFETCH(double, tax);
        QFETCH(double, cost);
        QFETCH(QString, formula);
        iAmtPoint = amtPoint;
        iMAreaPoint = areaPoint;
        LineInputs in;
        in.width = w;
        in.height = h;
        in.price = price;
        in.qty = qty;
        in.disc = disc;
        in.taxrate = tax;
        in.costprice = cost;
        in.formula = formula;
        const LineAmounts a = ComputeLineAmounts(in);
        QTEST(a.newprice, "newprice");
        QTEST(a.dMArea, "dMArea");
        QTEST(a.tMArea, "tMArea");
        QTEST(a.taxamt, "taxamt");
        QTEST(a.amt, "amt");
        QTEST(a.cost, "costamt");
        QTEST(a.formulaFailed, "failed");
        QCOMPARE(a.profit, a.amt - a.cost);
        QVERIFY(!a.formulaText.contains(QLatin1Char('e'), Qt::CaseInsensitive));
    }

    // Fourteen digit boxes, f1 first. As in AmountBoxDigit they run lowest first, with the ￥ set
    // by init above the highest digit and a minus sign below the mark; the last box takes every
    // digit above it (￥123 for 12345678901234.5).
    void digitColumns_data()
    {
        QTest::addColumn<double>("amt");
        QTest::addColumn<QStringList>("digits");   // f1 .. qy1
        QTest::newRow("113") << 113.0 << QStringList{"0", "0", "3", "1", "1", "￥", "", "", "", "", "", "", "", ""};
        QTest::newRow("0.5") << 0.5 << QStringList{"0", "5", "0", "￥", "", "", "", "", "", "", "", "", "", ""};
        QTest::newRow("negative") << -12.34 << QStringList{"4", "3", "2", "1", "-", "￥", "", "", "", "", "", "", "", ""};
        QTest::newRow("above 千亿") << 12345678901234.5 << QStringList{"0", "5", "4", "3", "2", "1", "0", "9", "8", "7",
                                                                       "6", "5", "4", "￥123"};
    }
    // The price is the amount with quantity 1 and discount 1, so amt equals the price and only the
    // digit split is under test.
    void digitColumns()
    {
        QFETCH(double, amt);
        QFETCH(QStringList, digits);
        LineInputs in;
        in.price = amt;
        in.qty = 1;
        in.disc = 1;
        const LineAmounts a = ComputeLineAmounts(in);
        QStringList got;
        for (const QString &d : a.digits)
            got << d;
        QCOMPARE(got, digits);
    }

    // CalcBillLine is the beforePost hook, so posting the row computes it. Amount 2*5 = 10 plus
    // tax 1 gives amt 11, cost is 2*1.5 = 3 and profit 11-3 = 8; the digit columns y1 and s1 both
    // hold 1.
    void lineTableIsComputedOnPost()
    {
        // lineTable and CalcBillLine read the data file of sConDefData, so the test directory is
        // set up first.
        TestProgramDir dir;
        QVERIFY(dir.ok());
        vdb::MemTable t = lineTable();
        t.beforePost = [](vdb::MemTable &x) { CalcBillLine(x, true); };
        t.append();
        t.setFieldValue(QStringLiteral("qty"), 2);
        t.setFieldValue(QStringLiteral("price"), 5);
        t.setFieldValue(QStringLiteral("disc"), 1);
        t.setFieldValue(QStringLiteral("costprice"), 1.5);
        t.setFieldValue(QStringLiteral("taxrate"), 0.1);
        t.post();
        QCOMPARE(t.value(0, QStringLiteral("amt")).toDouble(), 11.0);
        QCOMPARE(t.value(0, QStringLiteral("costamt")).toDouble(), 3.0);
        QCOMPARE(t.value(0, QStringLiteral("profit")).toDouble(), 8.0);
        QCOMPARE(t.value(0, QStringLiteral("y1")).toString(), QStringLiteral("1"));
        QCOMPARE(t.value(0, QStringLiteral("s1")).toString(), QStringLiteral("1"));
        QCOMPARE(SumLineField(t, QStringLiteral("amt")), 11.0);
        // Without the cost columns (an outsourcing order) cost and profit are left alone.
        t.moveTo(0);
        t.edit();
        t.setFieldValue(QStringLiteral("qty"), 4);
        // With false, the hook leaves costamt and profit as they were, so only amt moves: 4*5 plus
        // tax 2 gives 22.
        t.beforePost = [](vdb::MemTable &x) { CalcBillLine(x, false); };
        t.post();
        QCOMPARE(t.value(0, QStringLiteral("amt")).toDouble(), 22.0);
        QCOMPARE(t.value(0, QStringLiteral("costamt")).toDouble(), 3.0);
    }

    // The price of a goods line by each price mode, the supplier price, the rest of the fill.
    void priceModes_data()
    {
        // side 0 takes the price by the mode given, and side 1 takes the partner's supplier price.
        // Modes 0 to 5 take price to price6 of the goods (10 down to 5), and modes 6 to 8 read
        // prices already sold. A null expected price means the line's price is left empty.
        QTest::addColumn<int>("side");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("partner");
        QTest::addColumn<QVariant>("price");
        QTest::newRow("0 单价1") << 0 << 0 << 0 << QVariant(10.0);
        QTest::newRow("1 单价2") << 0 << 1 << 0 << QVariant(9.0);
        QTest::newRow("2 单价3") << 0 << 2 << 0 << QVariant(8.0);
        QTest::newRow("3 单价4") << 0 << 3 << 0 << QVariant(7.0);
        QTest::newRow("4 单价5") << 0 << 4 << 0 << QVariant(6.0);
        QTest::newRow("5 单价6") << 0 << 5 << 0 << QVariant(5.0);
        // The last sale is detail 11 at 13.5, even though its bill has another customer and
        // billstate. Detail 9 has the code G7, which differs from G'7 and is never picked.
        QTest::newRow("6 last sale, any customer and state") << 0 << 6 << 0 << QVariant(13.5);
        // Customer 501 has prices 11 (key 2) and 14 (key 5); the lower key wins.
        QTest::newRow("7 customer price, lowest key") << 0 << 7 << 501 << QVariant(11.0);
        QTest::newRow("7 no customer") << 0 << 7 << 0 << QVariant();
        // Customer 501's only line for G'7 is detail 10 at 12, on bill 1.
        QTest::newRow("8 last sale to the customer") << 0 << 8 << 501 << QVariant(12.0);
        QTest::newRow("8 never bought") << 0 << 8 << 503 << QVariant();
        // An unknown mode gives a price of 0, not an empty one.
        QTest::newRow("other mode") << 0 << 9 << 501 << QVariant(0.0);
        // The supply side reads aa_goodspprice for the partner: 4.5 for 502. Partner 501 has no
        // row there, so the price is left empty.
        QTest::newRow("supplier price") << 1 << 0 << 502 << QVariant(4.5);
        QTest::newRow("supplier without price") << 1 << 3 << 501 << QVariant();
    }
    void priceModes()
    {
        QFETCH(int, side);
        QFETCH(int, mode);
        QFETCH(int, partner);
        QFETCH(QVariant, price);
        TestProgramDir dir;
        QVERIFY(dir.ok());
        // The default tax rate, which the fill copies into the line as taxrate 0.13.
        dTaxRate = 0.13;
        // The code G'7 holds an apostrophe, doubled in the SQL literal, so the fill and the price
        // lookups are run with a quote in the code.
        exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,unitid,price,price2,price3,price4,price5,price6,costprice,"
                            "myprocessflag,texture_name,suserdef2,useflag)values(7,'G''7','海报',4,10,9,8,7,6,5,3,1,'相纸','s2',0)"));
        exec(QStringLiteral("insert into aa_goodscprice(goodscpriceid,goodsid,companyid,price)values(2,7,501,11),(5,7,501,14)"));
        exec(QStringLiteral("insert into aa_goodspprice(goodsppriceid,goodsid,companyid,price)values(3,7,502,4.5)"));
        exec(QStringLiteral("insert into ss_sale(saleid,companyid,billstate)values(1,501,0),(2,504,2)"));
        exec(QStringLiteral("insert into ss_saledetail(saledetailid,saleid,tablecode,price)values(10,1,'G''7',12),(11,2,'G''7',13.5),"
                            "(9,1,'G7',99)"));
        vdb::MemTable goods;
        // Loads goods 7 with the program's goods columns, as source row 0 for the fill.
        RunQuery(goods, qmOrdered, sFromGoods, sFldGoods, QStringLiteral("a.goodsid"), 0, QString(), 1, QStringLiteral("a.goodsid=7"));
        QCOMPARE(goods.rowCount(), 1);
        vdb::MemTable t = lineTable();
        // An existing line keeps its remark and work content; its costs on the supply side.
        t.append();
        t.setFieldValue(QStringLiteral("d_remark"), QStringLiteral("备注"));
        t.setFieldValue(QStringLiteral("costprice"), 77);
        t.setFieldValue(QStringLiteral("qty"), 5);
        t.setFieldValue(QStringLiteral("d_width"), 3);
        t.setFieldValue(QStringLiteral("price"), 1);
        t.post();
        t.edit();
        // Fills the row under edit from goods row 0 for the given side, partner and mode. The 0.9
        // carried with the mode comes back as the line's discount.
        FillGoodsLine(goods, 0, t, BillSide(side), partner, PartnerPricing{mode, 0.9});
        t.post();
        const QVariant got = t.value(0, QStringLiteral("price"));
        // Nullness and value are compared apart, because an empty price must not pass as 0.0.
        QCOMPARE(got.isNull(), price.isNull());
        if (!price.isNull())
            QCOMPARE(got.toDouble(), price.toDouble());
        QCOMPARE(t.value(0, QStringLiteral("tablecode")).toString(), QStringLiteral("G'7"));
        QCOMPARE(t.value(0, QStringLiteral("by_calcformula")).toString(), QStringLiteral("宽*高*数量*单价"));
        QCOMPARE(t.value(0, QStringLiteral("texture_name")).toString(), QStringLiteral("相纸"));
        QCOMPARE(t.value(0, QStringLiteral("suserdef2")).toString(), QStringLiteral("s2"));
        // The fill resets quantity to 1 and width to 0 whatever the line held, and the remark
        // stays. The cost price comes from the goods (3) and myprocessflag is copied only on side
        // 0; on side 1 the cost price keeps 77.
        QCOMPARE(t.value(0, QStringLiteral("qty")).toDouble(), 1.0);
        QCOMPARE(t.value(0, QStringLiteral("d_width")).toDouble(), 0.0);
        QCOMPARE(t.value(0, QStringLiteral("disc")).toDouble(), 0.9);
        QCOMPARE(t.value(0, QStringLiteral("taxrate")).toDouble(), 0.13);
        QCOMPARE(t.value(0, QStringLiteral("d_remark")).toString(), QStringLiteral("备注"));
        QCOMPARE(t.value(0, QStringLiteral("costprice")).toDouble(), side == 0 ? 3.0 : 77.0);
        QCOMPARE(t.value(0, QStringLiteral("myprocessflag")).toInt(), side == 0 ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestBillLineCalc)
#include "test_billlinecalc.moc"
