// The settings load and the default dictionary values on a real data file.
#include "TestHelpers.h"
#include "TestSupport.h"

#include "mainwin/SystemSettings.h"

#include <QtTest>

// Qt test fixture for LoadSystemSettings and LoadDefaultDictValues, which report their results
// through global variables. initTestCase creates the program directory once for the whole class,
// and init resets the settings rows before each test, so every test starts from the same baseline.
class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void shippedSettings();
    void lowestKeyDecides();
    void badValuesTakeTheirDefault_data();
    void badValuesTakeTheirDefault();
    void badFlagDoesNotStopTheLoad();
    void missingRowKeepsItsValue();
    void failedQueryKeepsValues();
    void dictionaryDefaults();
    void staffDefaults_data();
    void staffDefaults();

private:
    // Created once in initTestCase and kept for every test in the class, so the data file is not
    // copied again for each test.
    std::unique_ptr<TestProgramDir> m_dir;
    // Changes only rows with typeflag 0, and changes every such row with that key. A key with no
    // such row is left untouched without any error.
    void setValue(const QString &key, const QString &value)
    {
        execSql(QStringLiteral("update xt_accountset set cfgvalues=? where cfgkey=? and typeflag=0"), {value, key});
    }
    // Both tables start empty and are thrown away afterwards, so tests check the globals that
    // LoadSystemSettings fills.
    void load()
    {
        vdb::MemTable set, company;
        LoadSystemSettings(set, company);
    }
};

void TestSettings::initTestCase()
{
    // A directory that fails to set up stops the whole class here, and its error text becomes the
    // failure message.
    m_dir = std::make_unique<TestProgramDir>();
    QVERIFY2(m_dir->ok(), qPrintable(m_dir->error()));
}

void TestSettings::init()
{
    // Baseline values for each test. The numbers that badValuesTakeTheirDefault expects (30, 2, 2,
    // 0, false) match these rows, so one set of comparisons covers whichever key a data row
    // breaks.
    const char *rows[][2] = {{"pagesize", "30"},     {"softname", ""},     {"amtminus", "0"},     {"amtunit", "￥"},
                             {"amtpoint", "2"},      {"printfixed", "0"},  {"repeatprint", "1"},  {"lower2upper", "0"},
                             {"editbillcode", "0"},  {"editbilldate", "1"}, {"taxrate", "0"},     {"mareapoint", "2"}};
    // Removes rows that tests insert, such as 101 and 109 from lowestKeyDecides, so they cannot
    // change the result of a later test.
    execSql(QStringLiteral("delete from xt_accountset where accountsetid>100"));
    for (auto &r : rows)
        setValue(QString::fromLatin1(r[0]), QString::fromUtf8(r[1]));
    // Each test then sees only the log entries that its own load writes.
    clearErrorLog();
}

void TestSettings::shippedSettings()
{
    // These globals are set to values different from the data, so a passing comparison proves that
    // load wrote them.
    iPageSize = 0;
    sCompanyName.clear();
    bEditBillDate = false;
    sAmtUnit.clear();
    load();
    QCOMPARE(iPageSize, 30);
    QVERIFY(bEditBillDate);
    QVERIFY(bRepeatPrint);
    QVERIFY(!bEditBillCode);
    QCOMPARE(sAmtUnit, QStringLiteral("￥"));
    QCOMPARE(iAmtPoint, 2);
    // softname is empty in init, so the company name is not set by the rows that init writes.
    QVERIFY(sCompanyName.contains(QStringLiteral("栖墨")));
    // Valid rows must not write anything to the error log.
    QVERIFY(errorLogText().isEmpty());
}

void TestSettings::lowestKeyDecides()
{
    // Two pagesize rows, keys 3 and 9 there as 101 and 109: the lower key's 20 wins over 50.
    execSql(QStringLiteral("update xt_accountset set cfgkey='pagesize_old' where cfgkey='pagesize'"));
    execSql(QStringLiteral("insert into xt_accountset(accountsetid,typeflag,cfgkey,cfgvalues) values(101,0,'pagesize','20')"));
    execSql(QStringLiteral("insert into xt_accountset(accountsetid,typeflag,cfgkey,cfgvalues) values(109,0,'pagesize','50')"));
    load();
    QCOMPARE(iPageSize, 20);
    // Gives the row back its key so that setValue finds it in later tests. The inserted rows are
    // removed by init's delete.
    execSql(QStringLiteral("update xt_accountset set cfgkey='pagesize' where cfgkey='pagesize_old'"));
}

// Each row breaks a single key. All other keys keep their baseline value from init.
void TestSettings::badValuesTakeTheirDefault_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("page size a word") << "pagesize" << "abc";
    QTest::newRow("page size empty") << "pagesize" << "";
    QTest::newRow("page size zero") << "pagesize" << "0";
    QTest::newRow("amount decimals a word") << "amtpoint" << "abc";
    QTest::newRow("area decimals empty") << "mareapoint" << "";
    QTest::newRow("tax rate empty") << "taxrate" << "";
    QTest::newRow("flag empty") << "amtminus" << "";
    // numbers that read as numbers but are no finite value in the setting's range
    QTest::newRow("tax rate NaN") << "taxrate" << "NaN";
    QTest::newRow("tax rate inf") << "taxrate" << "inf";
    QTest::newRow("tax rate -inf") << "taxrate" << "-inf";
    QTest::newRow("tax rate 1e308") << "taxrate" << "1e308";
    // The rate must be below 1, so exactly 1 is out of range.
    QTest::newRow("tax rate 1") << "taxrate" << "1";
    QTest::newRow("tax rate negative") << "taxrate" << "-0.13";
    QTest::newRow("page size above 1000") << "pagesize" << "100000";
    QTest::newRow("amount decimals 99") << "amtpoint" << "99";
    QTest::newRow("amount decimals -5") << "amtpoint" << "-5";
    // Largest int value. It parses as a number but must still be rejected.
    QTest::newRow("area decimals 2147483647") << "mareapoint" << "2147483647";
}

void TestSettings::badValuesTakeTheirDefault()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    // These start away from both the baseline and the defaults, so each comparison shows that load
    // overwrote the value, including the broken key's value with its default.
    iPageSize = 77;
    iAmtPoint = 5;
    iMAreaPoint = 5;
    dTaxRate = 0.5;
    bAmtMinus = true;
    setValue(key, value);
    load();
    QCOMPARE(iPageSize, 30);
    QCOMPARE(iAmtPoint, 2);
    QCOMPARE(iMAreaPoint, 2);
    QCOMPARE(dTaxRate, 0.0);
    QCOMPARE(bAmtMinus, false);
    // The bad value is noted, the good ones are not.
    const QString log = errorLogText();
    QVERIFY2(log.contains(key), qPrintable(log));
    // Exactly one entry with this prefix means only the broken key was logged and the valid keys
    // were not.
    QCOMPARE(log.count(QStringLiteral("系统设置[")), 1);
}

void TestSettings::badFlagDoesNotStopTheLoad()
{
    // editbillcode comes before softname and pagesize in the walk (keys descending); an empty
    // value used to end the load there, leaving the caption and company name unset.
    setValue(QStringLiteral("editbillcode"), QString());
    setValue(QStringLiteral("softname"), QStringLiteral("测试图文店"));
    setValue(QStringLiteral("pagesize"), QStringLiteral("40"));
    bEditBillCode = true;
    sSoftName.clear();
    sCompanyName.clear();
    load();
    // An empty flag loads as false and does not end the walk.
    QVERIFY(!bEditBillCode);
    QCOMPARE(sSoftName, QStringLiteral("测试图文店"));
    QCOMPARE(iPageSize, 40);
    QVERIFY(sCompanyName.contains(QStringLiteral("栖墨")));
    QVERIFY(errorLogText().contains(QStringLiteral("editbillcode")));
}

void TestSettings::missingRowKeepsItsValue()
{
    // With typeflag 1 the row is no longer read, so amtunit has no row for load to use.
    execSql(QStringLiteral("update xt_accountset set typeflag=1 where cfgkey='amtunit'"));
    sAmtUnit = QStringLiteral("$");
    load();
    // A missing row leaves the global as it was instead of resetting it to a default.
    QCOMPARE(sAmtUnit, QStringLiteral("$"));
    execSql(QStringLiteral("update xt_accountset set typeflag=0 where cfgkey='amtunit'"));
}

void TestSettings::failedQueryKeepsValues()
{
    // Renaming both tables makes load's queries fail.
    execSql(QStringLiteral("alter table xt_accountset rename to xt_accountset_x"));
    execSql(QStringLiteral("alter table xt_userinfo rename to xt_userinfo_x"));
    iPageSize = 55;
    sCompanyName = QStringLiteral("旧名称");
    load();
    // The tables are renamed back before the comparisons, so a failed QCOMPARE cannot leave the
    // tables renamed for later tests.
    execSql(QStringLiteral("alter table xt_accountset_x rename to xt_accountset"));
    execSql(QStringLiteral("alter table xt_userinfo_x rename to xt_userinfo"));
    QCOMPARE(iPageSize, 55);
    QCOMPARE(sCompanyName, QStringLiteral("旧名称"));
}

void TestSettings::dictionaryDefaults()
{
    // Clears every existing default flag, so only the rows inserted here are candidates.
    execSql(QStringLiteral("update aa_chargetype set defaultflag=0"));
    execSql(QStringLiteral("insert into aa_chargetype(chargetypeid,name,namecode,defaultflag,useflag) values(901,'转账','ZZ',1,0)"));
    execSql(QStringLiteral("insert into aa_chargetype(chargetypeid,name,namecode,defaultflag,useflag) values(902,'现金','XJ',1,0)"));
    // useflag 1 marks the item as disabled. It is flagged as default but must not be chosen, even
    // though it sorts first by name.
    execSql(QStringLiteral("insert into aa_chargetype(chargetypeid,name,namecode,defaultflag,useflag) values(903,'承兑','CD',1,1)"));
    execSql(QStringLiteral("update aa_invoice set defaultflag=0"));
    execSql(QStringLiteral("update aa_chargeitem set defaultflag=0"));
    // typeflag 0 feeds sDefReceiptItem and typeflag 1 feeds sDefPaymentItem.
    execSql(QStringLiteral("insert into aa_chargeitem(chargeitemid,name,namecode,typeflag,defaultflag,useflag) values(901,'货款','HK',0,1,0)"));
    execSql(QStringLiteral("insert into aa_chargeitem(chargeitemid,name,namecode,typeflag,defaultflag,useflag) values(902,'加工费','JGF',1,1,0)"));
    // Starts non-empty, so the empty result shows that a missing default clears the value instead
    // of keeping the old one.
    sDefInvoice = QStringLiteral("旧值");
    vdb::MemTable work;
    LoadDefaultDictValues(work);
    QCOMPARE(sDefChargeType, QStringLiteral("现金"));   // first by name; the disabled one never
    QCOMPARE(sDefInvoice, QString());                  // no default item
    QCOMPARE(sDefReceiptItem, QStringLiteral("货款"));
    QCOMPARE(sDefPaymentItem, QStringLiteral("加工费"));
}

void TestSettings::staffDefaults_data()
{
    QTest::addColumn<int>("designers");
    QTest::addColumn<QString>("expected");
    // A default designer is set only when exactly one enabled designer exists. With none or with
    // two, the value falls back to sOperName.
    QTest::newRow("none") << 0 << "admin";
    QTest::newRow("exactly one") << 1 << "设计一";
    QTest::newRow("two") << 2 << "admin";
}

void TestSettings::staffDefaults()
{
    QFETCH(int, designers);
    QFETCH(QString, expected);
    // Removes designers left over from earlier data rows and clears every flag, so only the
    // designers inserted here count.
    execSql(QStringLiteral("delete from aa_staff where staffid>=900"));
    execSql(QStringLiteral("update aa_staff set sjy_flag=0, sk_flag=0"));
    for (int i = 0; i < designers; ++i)
        execSql(QStringLiteral("insert into aa_staff(staffid,name,sjy_flag,useflag,loginflag) values(?,?,1,0,0)"),
                {900 + i, i == 0 ? QStringLiteral("设计一") : QStringLiteral("设计二")});
    // A disabled designer never counts.
    execSql(QStringLiteral("insert into aa_staff(staffid,name,sjy_flag,useflag,loginflag) values(950,'离职设计',1,1,0)"));
    // The fallback for both defaults. Since every sk_flag was cleared, the payee always falls back
    // to this name.
    sOperName = QStringLiteral("admin");
    vdb::MemTable work;
    LoadDefaultDictValues(work);
    QCOMPARE(sDefDesigner, expected);
    QCOMPARE(sDefPayee, QStringLiteral("admin"));
}

QTEST_MAIN(TestSettings)
#include "test_settings.moc"
