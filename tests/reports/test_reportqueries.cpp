// The reports' statements on a real data file: rows and totals of each report against the
// hand-worked figures of the fixture (ReportFixture.h), the month table and the year list,
// and the profit line.
#include "ReportFixture.h"
#include "TestSupport.h"

#include "reports/ReportQueries.h"

#include <QtTest>

using namespace rfx;

namespace {
const QDate kMar1(2023, 3, 1), kMar31(2023, 3, 31), kApr30(2023, 4, 30);

// Builds one comparison string from the chosen fields of row r, joined by '|'. Double and LongLong
// values print with up to 12 significant digits, so 100.0 becomes "100" and 15.5 stays "15.5". Any
// other value prints through toString. The staff test relies on a field the table lacks giving an
// empty part.
QString rowText(const vdb::MemTable &t, int r, const QStringList &fields)
{
    QStringList parts;
    for (const QString &f : fields) {
        const QVariant v = t.value(r, f);
        const bool number = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong;
        parts << (number ? QString::number(v.toDouble(), 'g', 12) : v.toString());
    }
    return parts.join(QLatin1Char('|'));
}

// Gives one string per row in table order, so every comparison also checks the order of the rows.
QStringList rows(const vdb::MemTable &t, const QStringList &fields)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << rowText(t, r, fields);
    return out;
}
} // namespace

// Each name_data slot fills a row table that QtTest runs its matching slot against. initTestCase
// runs once, before any of them.
class TestReportQueries : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void statement_data();
    void statement();
    void staff_data();
    void staff();
    void partnerTotals_data();
    void partnerTotals();
    void chargeDetail_data();
    void chargeDetail();
    void monthTotals_data();
    void monthTotals();
    void emptyYearGivesTwelveZeroMonths();
    void yearListHoldsTheCurrentYearAndTheBillYears();
    void monthRowsAreWrittenOnceAndNeverForAnEmptyYear();
    void profitCountsAMissingAmountAsZero();

private:
    // Holds the temporary program directory, and with it the data file, for the whole run, so
    // every slot reads the same fixture.
    std::unique_ptr<TestProgramDir> m_dir;
};

void TestReportQueries::initTestCase()
{
    m_dir = std::make_unique<TestProgramDir>();
    QVERIFY2(m_dir->ok(), qPrintable(m_dir->error()));
    // Loads the fixture once; later slots only read it, apart from the re_month rows and the two
    // charges that the last slot adds and deletes.
    addShop();
    // the fixture went in as planned: 7 sale bills, 3 orders, 7 charges plus the prepayment
    QCOMPARE(select(QStringLiteral("select count(*) from ss_sale")).value(0, 0).toInt(), 7);
    QCOMPARE(select(QStringLiteral("select count(*) from ac_charge")).value(0, 0).toInt(), 8);
}

void TestReportQueries::statement_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("partner");
    QTest::addColumn<QStringList>("lines");   // billcode|tablecode|partner|amt
    // These are the five lines of the approved March sale bills; their amounts add up to 510.
    const QStringList march{"XS-001|G01|甲广告|100", "XS-001|G02|甲广告|30", "XS-002|G01|乙传媒|200", "XS-003|G02|甲广告|60",
                            "XS-003|G03|甲广告|120"};
    QTest::newRow("sale, March, all customers (pending XS-004 left out)") << 0 << kMar1 << kMar31 << 0 << march;
    // Only the 甲广告 lines, XS-001 and XS-003, are kept, in their original order.
    QTest::newRow("sale, March, 甲广告") << 0 << kMar1 << kMar31 << int(kC1)
                                        << QStringList{march[0], march[1], march[3], march[4]};
    QTest::newRow("sale, March to April (voided XS-005 left out)")
        << 0 << kMar1 << kApr30 << 0 << (march + QStringList{"XS-006|G01|甲广告|50"});
    // Setting both bounds to March 25 leaves only XS-003's two lines, so a single-day range
    // includes that day.
    QTest::newRow("sale, the to date is inclusive") << 0 << QDate(2023, 3, 25) << QDate(2023, 3, 25) << 0
                                                   << QStringList{march[3], march[4]};
    // A reversed range yields no rows rather than an error.
    QTest::newRow("sale, from after to gives nothing") << 0 << kMar31 << kMar1 << 0 << QStringList{};
    QTest::newRow("outsourcing, March (pending WX-003 left out)")
        << 1 << kMar1 << kMar31 << 0 << QStringList{"WX-001|G01|恒达工厂|40", "WX-001|G02|恒达工厂|10", "WX-002|G03|宏图制作|50"};
    QTest::newRow("outsourcing, March, 宏图制作") << 1 << kMar1 << kMar31 << int(kS2) << QStringList{"WX-002|G03|宏图制作|50"};
}

void TestReportQueries::statement()
{
    QFETCH(int, mode);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(int, partner);
    QFETCH(QStringList, lines);
    vdb::MemTable t;
    // The range condition on alias b and the partner condition are joined by plain concatenation.
    // With partner 0 the expected lines cover every customer.
    const QString where = ReportRangeWhere(QStringLiteral("b"), from, to) + StatementPartnerCondition(partner);
    const QString queryWhere = RunStatementQuery(t, mode, where);
    // The query adds " and b.billstate=1" to the given where and returns the text it actually ran,
    // which is why the pending and voided bills are absent.
    QCOMPARE(queryWhere, where + QStringLiteral(" and b.billstate=1"));
    QCOMPARE(rows(t, {"billcode", "tablecode", "by_companyname", "amt"}), lines);
    // the line's columns and the header's come together, with the unit's and partner's names
    for (const char *f : {"name", "texture_name", "qty", "price", "billdate", "op_name", "billstate", "by_goodsunit",
                          "by_calcformula"})
        QVERIFY2(t.hasField(QString::fromLatin1(f)), f);
}

void TestReportQueries::staff_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("bills");   // billcode|op|ywy|sjy|factamt|partner
    // Bill c has no designer, and bill b's salesman name contains an apostrophe, which tests the
    // quoting in StaffCondition.
    const QString a = "XS-001|张三|王业务|赵设计|120|甲广告", b = "XS-002|李四|O'Brien|赵设计|200|乙传媒",
                  c = "XS-003|李四|王业务||180|甲广告";
    // Choice 0 filters on the bill writer, 1 on the salesman and 2 on the designer, as the rows
    // below show. An empty name leaves every bill in.
    QTest::newRow("sale, everybody") << 0 << 0 << QString() << QStringList{a, b, c};
    QTest::newRow("sale, writer 李四") << 0 << 0 << "李四" << QStringList{b, c};
    QTest::newRow("sale, salesman 王业务") << 0 << 1 << "王业务" << QStringList{a, c};
    QTest::newRow("sale, salesman with an apostrophe") << 0 << 1 << "O'Brien" << QStringList{b};
    QTest::newRow("sale, designer 赵设计") << 0 << 2 << "赵设计" << QStringList{a, b};
    // 张三 writes bills but sells none, so choice 1 finds nothing; the choice decides which column
    // the name is matched against.
    QTest::newRow("sale, a name no bill carries") << 0 << 1 << "张三" << QStringList{};
    QTest::newRow("outsourcing, writer 张三") << 1 << 0 << "张三" << QStringList{"WX-001|张三|王业务||50|恒达工厂"};
}

void TestReportQueries::staff()
{
    QFETCH(int, mode);
    QFETCH(int, choice);
    QFETCH(QString, name);
    QFETCH(QStringList, bills);
    vdb::MemTable t;
    // The staff report uses alias a here, not b as the statements do.
    RunStaffQuery(t, mode, ReportRangeWhere(QStringLiteral("a"), kMar1, kMar31) + StaffCondition(choice, name));
    QStringList fields{"billcode", "op_name", "ywy_name", "sjy_name", "factamt", "by_companyname"};
    if (mode == 1)
        fields[3] = QStringLiteral("no_such");   // orders carry no designer
    QStringList got;
    for (int r = 0; r < t.rowCount(); ++r)
        got << rowText(t, r, fields);
    QCOMPARE(got, bills);
    if (mode == 0)
        QVERIFY(t.hasField(QStringLiteral("by_disc")) && t.hasField(QStringLiteral("by_useprice")));
}

void TestReportQueries::partnerTotals_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<int>("partner");
    QTest::addColumn<QStringList>("totals");   // name|total|disc|fact|pay|balance|count|latest
    QTest::newRow("customers, March") << 0 << kMar31 << 0
                                      << QStringList{"甲广告|310|10|300|20|220|2|2023-03-25", "乙传媒|200|0|200|0|0|1|2023-03-20"};
    // Adding April's XS-006 of 50 gives 360 and 350, three bills, and a latest date of April 15.
    QTest::newRow("customers, March to April") << 0 << kApr30 << 0
                                               << QStringList{"甲广告|360|10|350|20|270|3|2023-04-15",
                                                              "乙传媒|200|0|200|0|0|1|2023-03-20"};
    QTest::newRow("one customer") << 0 << kMar31 << int(kC2) << QStringList{"乙传媒|200|0|200|0|0|1|2023-03-20"};
    // A customer whose bills are all voided gets no row at all, not a row of zeros.
    QTest::newRow("a customer with voided bills only has no row") << 0 << kApr30 << int(kC3) << QStringList{};
    QTest::newRow("suppliers, March") << 1 << kMar31 << 0
                                      << QStringList{"恒达工厂|50|0|50|0|20|1|2023-03-08", "宏图制作|50|5|45|0|45|1|2023-03-18"};
}

void TestReportQueries::partnerTotals()
{
    QFETCH(int, mode);
    QFETCH(QDate, to);
    QFETCH(int, partner);
    QFETCH(QStringList, totals);
    vdb::MemTable t;
    // The start of the range stays fixed at March 1; only the end date varies per row.
    RunPartnerTotalsQuery(t, mode, ReportRangeWhere(QStringLiteral("b"), kMar1, to) + StatementPartnerCondition(partner));
    QCOMPARE(rows(t, {"by_companyname", "by_totalamt", "by_discamt", "by_factamt", "by_payamt", "by_balance", "by_cnt",
                      "by_billdate"}),
             totals);
}

void TestReportQueries::chargeDetail_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QStringList>("charges");   // billcode|billtype|s_amt|f_amt|partner
    QTest::addColumn<QString>("title");
    QTest::newRow("March (pending SK-003 and KZ-002 left out)")
        << kMar1 << kMar31 << QString()
        << QStringList{"FK-001|1|0|30|恒达工厂", "SK-001|0|60|0|甲广告", "SR-001|0|15.5|0|"} << "按开单日期【盈利：45.5】";
    // Receipts are 60 + 200 + 15.5 = 275.5 and payments 30 + 100 = 130, so the profit is 145.5.
    QTest::newRow("March to April") << kMar1 << kApr30 << QString()
                                    << QStringList{"FK-001|1|0|30|恒达工厂", "KZ-001|1|0|100|", "SK-001|0|60|0|甲广告",
                                                   "SK-002|0|200|0|乙传媒", "SR-001|0|15.5|0|"}
                                    << "按开单日期【盈利：145.5】";
    // The method name contains an apostrophe, so this checks that ChargeMethodCondition quotes it.
    QTest::newRow("a method with an apostrophe") << kMar1 << kApr30 << "O'Bank转账" << QStringList{"SK-002|0|200|0|乙传媒"}
                                                 << "按开单日期【盈利：200】";
    // With only the payment in range, the profit line prints a negative value.
    QTest::newRow("payments exceed receipts") << QDate(2023, 3, 15) << QDate(2023, 3, 15) << QString()
                                              << QStringList{"FK-001|1|0|30|恒达工厂"} << "按开单日期【盈利：-30】";
    // An empty range still prints the line, with a profit of 0.
    QTest::newRow("nothing in the range") << QDate(2023, 1, 1) << QDate(2023, 1, 31) << QString() << QStringList{}
                                          << "按开单日期【盈利：0】";
}

void TestReportQueries::chargeDetail()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, method);
    QFETCH(QStringList, charges);
    QFETCH(QString, title);
    vdb::MemTable t;
    RunChargeDetailQuery(t, ReportRangeWhere(QStringLiteral("a"), from, to) + ChargeMethodCondition(method));
    QCOMPARE(rows(t, {"billcode", "billtype", "s_amt", "f_amt", "by_companyname"}), charges);
    // ProfitLine puts the given title before 【盈利：X】, where X is income less expense from
    // SumChargeAmounts.
    QCOMPARE(ProfitLine(QStringLiteral("按开单日期"), SumChargeAmounts(t)), title);
}

void TestReportQueries::monthTotals_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("months");   // the months with data; every other month is one row of zeros
    // Within a month the names come by pinyin (甲 jia before 乙 yi, 恒 heng before 宏 hong, 李 li
    // before 张 zhang, 喷 pen before 写 xie), ASCII names first and an empty name before them.
    const QStringList bill{"by_curdate", "by_totalamt", "by_discamt", "by_factamt", "by_payamt", "by_balance"};
    // March 510 is the sum of the March statement lines; April's 50 is XS-006 alone.
    QTest::newRow("0 sale bills") << 0 << bill << QStringList{"2023-03|510|10|500|20|220", "2023-04|50|0|50|0|50"};
    QTest::newRow("1 per customer") << 1 << (bill + QStringList{"by_companyname"})
                                    << QStringList{"2023-03|310|10|300|20|220|甲广告", "2023-03|200|0|200|0|0|乙传媒",
                                                   "2023-04|50|0|50|0|50|甲广告"};
    QTest::newRow("2 outsourcing orders") << 2 << bill << QStringList{"2023-03|100|5|95|0|65"};
    QTest::newRow("3 per supplier") << 3 << (bill + QStringList{"by_companyname"})
                                    << QStringList{"2023-03|50|0|50|0|20|恒达工厂", "2023-03|50|5|45|0|45|宏图制作"};
    // by_t_amt is received less paid: 75.5 − 30 = 45.5 and 200 − 100 = 100.
    QTest::newRow("4 receipts and payments") << 4 << QStringList{"by_curdate", "by_s_amt", "by_f_amt", "by_t_amt"}
                                             << QStringList{"2023-03|75.5|30|45.5", "2023-04|200|100|100"};
    // 李四 wrote XS-002 and XS-003, giving 200 + 180 = 380.
    QTest::newRow("5 per bill writer") << 5 << QStringList{"by_curdate", "by_staffname", "by_totalamt", "by_balance"}
                                       << QStringList{"2023-03|李四|380|180", "2023-03|张三|130|40", "2023-04|张三|50|50"};
    QTest::newRow("6 per salesman") << 6 << QStringList{"by_curdate", "by_staffname", "by_factamt"}
                                    << QStringList{"2023-03|O'Brien|200", "2023-03|王业务|300", "2023-04|王业务|50"};
    // The empty designer of XS-003 forms its own group, and it comes first.
    QTest::newRow("7 per designer") << 7 << QStringList{"by_curdate", "by_staffname", "by_factamt"}
                                    << QStringList{"2023-03||180", "2023-03|赵设计|320", "2023-04|赵设计|50"};
    QTest::newRow("8 per product") << 8 << QStringList{"by_curdate", "by_goodsname", "by_amt"}
                                   << QStringList{"2023-03|喷绘|300", "2023-03|写真|90", "2023-03|展架|120", "2023-04|喷绘|50"};
    QTest::newRow("9 per material") << 9 << QStringList{"by_curdate", "by_texture_name", "by_amt"}
                                    << QStringList{"2023-03|PP纸|90", "2023-03|灯布|300", "2023-03|铝合金|120", "2023-04|灯布|50"};
}

void TestReportQueries::monthTotals()
{
    QFETCH(int, type);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, months);
    // The first call for a year writes its month rows and later calls write none. Accepting any
    // result of 0 or more lets every data row call this.
    QVERIFY(EnsureMonthRows(QStringLiteral("2023")) >= 0);
    vdb::MemTable t;
    // "1=1" passes a where that keeps every bill.
    RunMonthTotalsQuery(t, type, QStringLiteral("2023"), QStringLiteral("1=1"));
    // every month of the year, in order; the months without data carry zeros (and no key)
    QStringList expected;
    for (int m = 1; m <= 12; ++m) {
        const QString month = QStringLiteral("2023-%1").arg(m, 2, 10, QLatin1Char('0'));
        // The '^' anchor matches only rows that start with that month, and they keep the order
        // they have in the data.
        const QStringList of = months.filter(QRegularExpression(QLatin1Char('^') + month));
        if (!of.isEmpty()) {
            expected << of;
            continue;
        }
        // A month with no data expects zeros, with an empty text for name fields. For type 1,
        // January gives "2023-01|0|0|0|0|0|".
        QStringList zero{month};
        for (int i = 1; i < fields.size(); ++i)
            zero << (fields[i].contains(QLatin1String("name")) ? QString() : QStringLiteral("0"));
        expected << zero.join(QLatin1Char('|'));
    }
    QCOMPARE(rows(t, fields), expected);
    // Types 0, 2 and 4 give one row per month; the others group several rows under each month.
    QCOMPARE(MonthTypeGroupsByMonth(type), type != 0 && type != 2 && type != 4);
}

void TestReportQueries::emptyYearGivesTwelveZeroMonths()
{
    // 2019 has no month rows yet, so all 12 are written now.
    QCOMPARE(EnsureMonthRows(QStringLiteral("2019")), 12);
    // Type 4 has no by_totalamt column, so its zeros are checked in by_s_amt instead.
    for (int type : {0, 1, 4}) {
        vdb::MemTable t;
        RunMonthTotalsQuery(t, type, QStringLiteral("2019"), QStringLiteral("1=1"));
        QCOMPARE(t.rowCount(), 12);
        QCOMPARE(column(t, QStringLiteral("by_curdate")).first(), QStringLiteral("2019-01"));
        QCOMPARE(column(t, QStringLiteral("by_curdate")).last(), QStringLiteral("2019-12"));
        for (int r = 0; r < t.rowCount(); ++r)
            QCOMPARE(t.value(r, type == 4 ? QStringLiteral("by_s_amt") : QStringLiteral("by_totalamt")).toDouble(), 0.0);
    }
    QCOMPARE(MonthLayoutName(1), QStringLiteral("客户名称月度汇总统计"));
}

void TestReportQueries::yearListHoldsTheCurrentYearAndTheBillYears()
{
    // 2022 and 2023 hold bills; the prepayment receipt is dated today
    const int now = QDate::currentDate().year();
    // The sort and unique calls handle a current year of 2022 or 2023, so it is not listed twice.
    QList<int> expected{2022, 2023, now};
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    QCOMPARE(ReportYears(now), expected);
    // a year outside any fixed list is offered too, and the list needs no bill for it
    QList<int> later{2022, 2023, now, 2061};
    // The asked-for year is added and the list stays sorted, so 2061 comes after the current year.
    QCOMPARE(ReportYears(2061), later);
}

void TestReportQueries::monthRowsAreWrittenOnceAndNeverForAnEmptyYear()
{
    // This counts every re_month row, whatever its year, so only the difference is compared.
    auto monthRows = []() { return select(QStringLiteral("select count(*) from re_month")).value(0, 0).toInt(); };
    const int before = monthRows();
    QCOMPARE(EnsureMonthRows(QStringLiteral("2031")), 12);
    // The second call for the same year writes nothing and returns 0.
    QCOMPARE(EnsureMonthRows(QStringLiteral("2031")), 0);
    QCOMPARE(monthRows(), before + 12);
    // An empty, blank, two-digit or quote-laden year text returns 0 and writes no rows, as the
    // unchanged count below shows.
    for (const QString &bad : {QString(), QStringLiteral(" "), QStringLiteral("20"), QStringLiteral("2031' or '1'='1")})
        QCOMPARE(EnsureMonthRows(bad), 0);
    QCOMPARE(monthRows(), before + 12);
    vdb::MemTable t;
    // An empty year gives no rows at all, not twelve zero months.
    RunMonthTotalsQuery(t, 0, QString(), QStringLiteral("1=1"));
    QCOMPARE(t.rowCount(), 0);
}

void TestReportQueries::profitCountsAMissingAmountAsZero()
{
    // a charge whose amount is missing (not written by the program) counts as zero
    exec(QStringLiteral("insert into ac_charge(chargeid,billcode,billdate,billtype,referbilltype,s_amt,f_amt,billstate)"
                        "values(9901,'SR-901','2023-02-10',0,0,null,null,1),(9902,'KZ-901','2023-02-11',1,1,null,300,1)"));
    vdb::MemTable t;
    RunChargeDetailQuery(t, ReportRangeWhere(QStringLiteral("a"), QDate(2023, 2, 1), QDate(2023, 2, 28)));
    // Null amounts do not drop the rows from the detail.
    QCOMPARE(t.rowCount(), 2);
    const ChargeSums s = SumChargeAmounts(t);
    QCOMPARE(s.income, 0.0);
    QCOMPARE(s.expense, 300.0);
    QCOMPARE(ProfitLine(QStringLiteral("按收支方式"), s), QStringLiteral("按收支方式【盈利：-300】"));
    // sums of amounts print without binary noise
    QCOMPARE(ProfitLine(QStringLiteral("按收支方式"), ChargeSums{0.1 + 0.2, 0.3}), QStringLiteral("按收支方式【盈利：0】"));
    QCOMPARE(ProfitLine(QStringLiteral("按收支方式"), ChargeSums{1250.5, 0}), QStringLiteral("按收支方式【盈利：1250.5】"));
    // Deletes the two charges again, so the fixture's counts are back as they were.
    exec(QStringLiteral("delete from ac_charge where chargeid in (9901,9902)"));
}

// Runs the tests with a QCoreApplication, since no window is needed.
QTEST_GUILESS_MAIN(TestReportQueries)
#include "test_reportqueries.moc"
