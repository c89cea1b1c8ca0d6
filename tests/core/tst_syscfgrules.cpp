// The system settings dialog's rules: the example code of a numbering rule and the checks of
// the setting values before they are saved.
#include "core/SysCfgRules.h"

#include <QtTest>

class TestSysCfgRules : public QObject {
    Q_OBJECT
private slots:
    void numberingExample_data()
    {
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("codetype");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("startno");
        QTest::addColumn<bool>("dateSeparator");
        QTest::addColumn<QString>("example");
        QTest::newRow("年月日") << "XS" << "年月日" << "-" << "0001" << false << "XS-20210723-0001";
        QTest::newRow("年月日, date separated") << "XS" << "年月日" << "-" << "0001" << true << "XS-2021-07-23-0001";
        QTest::newRow("自定义") << "XS" << "自定义" << "-" << "0001" << false << "XS-0001";
        QTest::newRow("年月, no separator") << "XS" << "年月" << "" << "0001" << false << "XS2021070001";
        QTest::newRow("年月, no separator, date separated") << "XS" << "年月" << "" << "0001" << true << "XS2021070001";
        QTest::newRow("年") << "A" << "年" << "." << "01" << true << "A.2021.01";
        QTest::newRow("月年") << "B" << "月年" << "-" << "001" << true << "B-07-2021-001";
        QTest::newRow("月日年") << "C" << "月日年" << "." << "00000001" << true << "C.07.23.2021.00000001";
        QTest::newRow("月日年, date not separated") << "C" << "月日年" << "." << "001" << false << "C.07232021.001";
        QTest::newRow("unknown code type becomes 自定义") << "XS" << "季度" << "-" << "0001" << false << "XS-0001";
        QTest::newRow("unknown start number becomes 0001") << "XS" << "自定义" << "" << "1" << false << "XS0001";
        QTest::newRow("empty mark") << "" << "年" << "-" << "0001" << false << "-2021-0001";
    }
    void numberingExample()
    {
        QFETCH(QString, mark);
        QFETCH(QString, codetype);
        QFETCH(QString, separator);
        QFETCH(QString, startno);
        QFETCH(bool, dateSeparator);
        QFETCH(QString, example);
        BillRule r;
        r.billmark = mark;
        r.codetype = codetype;
        r.separator = separator;
        r.startno = startno;
        r.dateseparator = dateSeparator;
        r.departmentlimit = true;   // the example never shows the department mark
        r.notype = true;
        NormaliseBillRule(r);
        QCOMPARE(BillNumberExample(r, QDate(2021, 7, 23)), example);
    }

    void normalisedChoices()
    {
        BillRule r;
        r.codetype = QStringLiteral("季度");
        r.startno = QStringLiteral("1");
        NormaliseBillRule(r);
        QCOMPARE(r.codetype, QStringLiteral("自定义"));
        QCOMPARE(r.startno, QStringLiteral("0001"));
        r.codetype = QStringLiteral("月日年");
        r.startno = QStringLiteral("00000001");
        NormaliseBillRule(r);
        QCOMPARE(r.codetype, QStringLiteral("月日年"));
        QCOMPARE(r.startno, QStringLiteral("00000001"));
    }

    void settingValues_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("pagesize 30") << "pagesize" << "30" << true;
        QTest::newRow("pagesize 0") << "pagesize" << "0" << false;
        QTest::newRow("pagesize abc") << "pagesize" << "abc" << false;
        QTest::newRow("pagesize empty") << "pagesize" << "" << false;
        QTest::newRow("pagesize -5") << "pagesize" << "-5" << false;
        QTest::newRow("pagesize 2.5") << "pagesize" << "2.5" << false;
        QTest::newRow("pagesize huge") << "pagesize" << "99999999999" << false;
        QTest::newRow("amtpoint -1") << "amtpoint" << "-1" << true;
        QTest::newRow("amtpoint 6") << "amtpoint" << "6" << true;
        QTest::newRow("amtpoint 7") << "amtpoint" << "7" << false;
        QTest::newRow("mareapoint x") << "mareapoint" << "x" << false;
        QTest::newRow("flag 1") << "editbillcode" << "1" << true;
        QTest::newRow("flag 0") << "amtminus" << "0" << true;
        QTest::newRow("flag 2") << "printfixed" << "2" << false;
        QTest::newRow("flag empty") << "editbilldate" << "" << false;
        QTest::newRow("flag word") << "lower2upper" << "yes" << false;
        QTest::newRow("flag repeatprint") << "repeatprint" << "1" << true;
        QTest::newRow("taxrate 0.13") << "taxrate" << "0.13" << true;
        QTest::newRow("taxrate 0") << "taxrate" << "0" << true;
        QTest::newRow("taxrate 13") << "taxrate" << "13" << false;
        QTest::newRow("taxrate -0.1") << "taxrate" << "-0.1" << false;
        QTest::newRow("taxrate text") << "taxrate" << "十三" << false;
        QTest::newRow("taxrate NaN") << "taxrate" << "NaN" << false;
        QTest::newRow("taxrate inf") << "taxrate" << "inf" << false;
        QTest::newRow("taxrate -inf") << "taxrate" << "-inf" << false;
        QTest::newRow("taxrate 1e308") << "taxrate" << "1e308" << false;
        QTest::newRow("softname any text") << "softname" << "" << true;
        QTest::newRow("amtunit any text") << "amtunit" << "元" << true;
        QTest::newRow("unknown key") << "whatever" << "abc" << true;
    }
    void settingValues()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        const QString msg = CheckSettingValue(key, QStringLiteral("名称"), value);
        QCOMPARE(msg.isEmpty(), accepted);
        if (!accepted)
            QVERIFY(msg.startsWith(QStringLiteral("【名称】")));
    }
};

QTEST_GUILESS_MAIN(TestSysCfgRules)
#include "tst_syscfgrules.moc"
