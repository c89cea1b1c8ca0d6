// The shared data module: connection definitions registered again keep exactly three, and the
// report user functions are found by any case.
#include "TestSupport.h"

#include "core/Clt_DM2.h"
#include "core/Globals.h"
#include "platform/db/Database.h"

#include <QtTest>
#include <cmath>

class TestDataModule : public QObject {
    Q_OBJECT
private slots:
    void registerTwiceKeepsThree()
    {
        TestProgramDir dir;
        QVERIFY2(dir.ok(), qPrintable(dir.error()));
        TClt_DM1 dm;
        RegisterConnectionDefs(&dm);
        const QStringList names = vdb::Pool::instance().defNames();
        QCOMPARE(names.size(), 3);
        QVERIFY(names.contains(sConDefData));
        QVERIFY(names.contains(sConDefGrid));
        QVERIFY(names.contains(sConDefUpdate));
        QVERIFY(sConDefData.startsWith(QLatin1Char('{')) && sConDefData.endsWith(QStringLiteral("}_Pool_Clt_DBName_6.3")));
        QCOMPARE(sConDefData.left(38), sConDefGrid.left(38));
        vdb::Connection c(sConDefData);   // opens with the key
        QVERIFY(dm.updateInfoUrl().endsWith(QStringLiteral("/down/upload/soft/x86/6.3/c/clt.inf")));
        QVERIFY(dm.updateFileList().value(0).endsWith(QStringLiteral("/down/upload/soft/x86/6.3/c/cltupdate.exe")));
    }

    void userFunctions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariantList>("args");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("AmtToCN") << "AmtToCN" << QVariantList{12.5} << QVariant(QStringLiteral("壹拾贰元伍角"));
        QTest::newRow("amttocn lower") << "amttocn" << QVariantList{12.5} << QVariant(QStringLiteral("壹拾贰元伍角"));
        QTest::newRow("NUMTOCN") << "NUMTOCN" << QVariantList{QStringLiteral("7")} << QVariant(QStringLiteral("柒"));
        QTest::newRow("other") << "Foo" << QVariantList{1} << QVariant();
        // numbers at the ends of their range give a defined text
        QTest::newRow("AmtToCN 1e300") << "AmtToCN" << QVariantList{1e300} << QVariant(QString());
        QTest::newRow("AmtToCN nan") << "AmtToCN" << QVariantList{std::nan("")} << QVariant(QString());
        QTest::newRow("AmtToCN -inf") << "AmtToCN" << QVariantList{-HUGE_VAL} << QVariant(QString());
        QTest::newRow("AmtToNum place 2^32+2") << "AmtToNum" << QVariantList{4294967298.0, 1234.56} << QVariant(QString());
        QTest::newRow("AmtToNum place 1e19") << "AmtToNum" << QVariantList{1e19, 1234.56} << QVariant(QString());
        QTest::newRow("AmtToNum place nan") << "AmtToNum" << QVariantList{std::nan(""), 1234.56} << QVariant(QString());
        QTest::newRow("AmtToNum place 2") << "AmtToNum" << QVariantList{2.0, 1234.56} << QVariant(QStringLiteral("4"));
        QTest::newRow("AmtToNum amount nan") << "AmtToNum" << QVariantList{2, std::nan("")} << QVariant(QString());
        QTest::newRow("NumToCN 1e300") << "NumToCN" << QVariantList{1e300} << QVariant(QStringLiteral("零"));
    }
    void userFunctions()
    {
        QFETCH(QString, name);
        QFETCH(QVariantList, args);
        QFETCH(QVariant, expected);
        const QVariant r = TClt_DM1::frxReport1UserFunction(name, args);
        QCOMPARE(r.isValid(), expected.isValid());
        if (expected.isValid())
            QCOMPARE(r.toString(), expected.toString());
    }

    void amtToNumMatchesDigitPlaces()
    {
        QCOMPARE(TClt_DM1::frxReport1UserFunction(QStringLiteral("AmtToNum"), {1, 123.45}).toString(),
                 AmountPlaceDigitForTest(1, 123.45));
    }

private:
    static QString AmountPlaceDigitForTest(int place, double v);
};

#include "core/MoneyWords.h"
QString TestDataModule::AmountPlaceDigitForTest(int place, double v) { return AmountPlaceDigit(place, v); }

QTEST_GUILESS_MAIN(TestDataModule)
#include "test_datamodule.moc"
