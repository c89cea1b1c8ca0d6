// The columns a goods or staff save writes: an insert leaves out empty texts, the code and a zero
// key unless asked for it; an update writes only what differs from the row as loaded (numbers
// compared as numbers, an emptied date as null) and checks a changed code against the others.
#include "bills/MasterSave.h"
#include "bills/SaveRequest.h"
#include "core/Globals.h"
#include "core/TextUtils.h"

#include <QDate>
#include <QtTest>

using vdb::FieldType;
using vdb::MemTable;

// Runs one data-driven test of MasterColumns: each row feeds the same calls against one loaded
// goods row and checks the statement pieces the resulting SaveRequest carries.
class TestMasterColumns : public QObject {
    Q_OBJECT
private:
    // The goods row as loaded: key 7.
    static MemTable storedRow()
    {
        // Field order matters: appendRaw below gives its values positionally in this order.
        MemTable t;
        t.addField(QStringLiteral("name"), FieldType::Text);
        t.addField(QStringLiteral("namecode"), FieldType::Text);
        t.addField(QStringLiteral("tablecode"), FieldType::Text);
        t.addField(QStringLiteral("unitid"), FieldType::Integer);
        t.addField(QStringLiteral("price"), FieldType::Number);
        t.addField(QStringLiteral("birthday"), FieldType::Text);
        t.addField(QStringLiteral("remark"), FieldType::Text);
        t.addField(QStringLiteral("useflag"), FieldType::Bool);
        // Key 7 is not a column here; it reaches the request only through setMaster. remark is
        // stored as null, so an update that leaves remark empty must not count it as changed.
        t.appendRaw({QStringLiteral("海报"), QStringLiteral("hb"), QStringLiteral("P001"), 3, 5.0,
                     QStringLiteral("1990-05-06"), QVariant(), true});
        // Positions the table on its only row, the row an update compares against.
        t.first();
        return t;
    }

private slots:
    // Every statement ends with the quoted operator name, so it is fixed once before any row runs.
    void initTestCase() { sOperName = QStringLiteral("张三"); }

    void statementPieces_data()
    {
        QTest::addColumn<bool>("update");
        // Read at the calls below: texts[0..2] go to names(), texts[3] to text("remark") and
        // texts[4] to date("birthday").
        QTest::addColumn<QStringList>("texts");   // name, namecode, code, remark, birthday
        QTest::addColumn<int>("unitId");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("useFlag");
        QTest::addColumn<QString>("fldname");
        QTest::addColumn<QString>("contentStart");
        QTest::addColumn<QString>("checkfld");

        // Every insert's column list ends with these three; the row's contentStart stops at the
        // opening quote of the first of their values, and the date and operator are checked
        // separately.
        const QString rest = QStringLiteral("startdate,updatetime,updateop");
        // namecode is empty and unitid is 0 without the forcing flag, so both are left out;
        // goodstypeid 0 is kept because its flag is true; the code P9 is not a column but becomes
        // the duplicate check.
        QTest::newRow("insert leaves out empty texts, the code and a zero key")
            << false << QStringList{QStringLiteral("海报"), QString(), QStringLiteral("P9"), QStringLiteral("x"), QString()}
            << 0 << QStringLiteral("5") << false
            << QStringLiteral("name,goodstypeid,price,remark,useflag,") + rest
            << QStringLiteral("'海报',0,5,'x',0,'") << QStringLiteral("tablecode='P9'");
        // With no code the check is 1=0, which no row matches; price "0" is still written as 0,
        // and the date goes in quoted.
        QTest::newRow("insert with an empty code has nothing to check")
            << false
            << QStringList{QStringLiteral("海报"), QStringLiteral("hb"), QString(), QString(), QStringLiteral("2000-01-02")}
            << 3 << QStringLiteral("0") << true << QStringLiteral("name,namecode,unitid,goodstypeid,price,birthday,useflag,") + rest
            << QStringLiteral("'海报','hb',3,0,0,'2000-01-02',1,'") << QStringLiteral("1=0");
        // Against the stored row, only name changed and birthday was emptied; price "5.0" equals
        // the stored 5.0 as a number, and an empty remark equals the stored null, so neither is
        // written. Updates carry no column list.
        QTest::newRow("update writes what differs; an emptied date is null")
            << true << QStringList{QStringLiteral("海报2"), QStringLiteral("hb"), QStringLiteral("P001"), QString(), QString()}
            << 3 << QStringLiteral("5.0") << true << QString()
            << QStringLiteral("name='海报2',birthday=null,updatetime='") << QStringLiteral("1=0");
        // The code moves from P001 to P002, so it is written, and the check excludes this record
        // by its key name and value (goodsid<>7).
        QTest::newRow("update of a changed code checks the other records")
            << true
            << QStringList{QStringLiteral("海报"), QStringLiteral("hb"), QStringLiteral("P002"), QString(), QStringLiteral("1990-05-06")}
            << 3 << QStringLiteral("5") << true << QString() << QStringLiteral("tablecode='P002',updatetime='")
            << QStringLiteral("tablecode='P002' and goodsid<>7");
        // unitid 3→4, price 5→6, remark null→'y' and useflag true→false (written 0) all differ
        // from the stored row; every text, the code and the date are as loaded.
        QTest::newRow("update of a key, an amount, a text and a flag")
            << true
            << QStringList{QStringLiteral("海报"), QStringLiteral("hb"), QStringLiteral("P001"), QStringLiteral("y"), QStringLiteral("1990-05-06")}
            << 4 << QStringLiteral("6") << false << QString()
            << QStringLiteral("unitid=4,price=6,remark='y',useflag=0,updatetime='") << QStringLiteral("1=0");
    }

    void statementPieces()
    {
        QFETCH(bool, update);
        QFETCH(QStringList, texts);
        QFETCH(int, unitId);
        QFETCH(QString, price);
        QFETCH(bool, useFlag);
        QFETCH(QString, fldname);
        QFETCH(QString, contentStart);
        QFETCH(QString, checkfld);

        const MemTable stored = storedRow();
        MasterColumns c(update, stored);
        c.names(texts[0], texts[1], texts[2]);
        c.id("unitid", unitId, false);
        // The true flag is what keeps a zero key in an insert, as the first row shows against
        // unitid's false.
        c.id("goodstypeid", 0, true);
        c.amount("price", price);
        c.date("birthday", texts[4]);
        c.text("remark", texts[3]);
        c.flag("useflag", useFlag);
        SaveRequest request;
        c.setMaster(request, 200, QStringLiteral("aa_goods"), QStringLiteral("goodsid"), 7, 1, 2);

        // The flag tells the save which statement to build: 1 for an insert, 2 for an update.
        QCOMPARE(request.value(QStringLiteral("updateflag")), update ? QStringLiteral("2") : QStringLiteral("1"));
        QCOMPARE(request.value(QStringLiteral("m_fldname")), fldname);
        const QString content = request.value(QStringLiteral("m_content"));
        QVERIFY2(content.startsWith(contentStart), qPrintable(content));
        // An update ends on the updateop assignment; an insert ends on the bare quoted name, the
        // last value of its list.
        QVERIFY2(content.endsWith(update ? QStringLiteral("updateop=") + SqlQuoted(sOperName) : SqlQuoted(sOperName)),
                 qPrintable(content));
        // An insert carries today's date as a quoted value.
        if (!update)
            QVERIFY(content.contains(SqlQuoted(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
        QCOMPARE(request.value(QStringLiteral("m_checkfld")), checkfld);
        // The code is passed through as given, even when it is empty.
        QCOMPARE(request.value(QStringLiteral("m_billcodde")), texts[2]);
    }
};

// No GUI is needed, so the test runs under a core application.
QTEST_GUILESS_MAIN(TestMasterColumns)
#include "tst_mastercolumns.moc"
