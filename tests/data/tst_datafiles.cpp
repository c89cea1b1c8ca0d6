// The three shipped data files: keyed, holding every table the program names (key column
// first), the rows the program expects, key counters in step with the shipped keys, and the
// defaults a new bill relies on.

#include "TestSupport.h"

#include "core/Globals.h"
#include "data/Schemas.h"
#include "platform/db/Database.h"
#include "platform/db/Schema.h"

#include <QFile>
#include <QtTest>

#include <sodium.h>

namespace {

// One row of the table list: `file` picks the connection definition through defOf, and `key` must
// be the table's first column; tableHasKeyFirst and keyCountersMatchShippedKeys both read it.
struct TableSpec {
    const char *file;   // "data", "grid" or "update"
    const char *table;
    const char *key;
};

// Every table the program reads or writes, with its key column.
const TableSpec kTables[] = {
    {"data", "xt_tablekey", "tablekeyid"},
    {"data", "xt_billconfig", "billconfigid"},
    {"data", "xt_accountset", "accountsetid"},
    {"data", "xt_authoritydetail", "authoritydetailid"},
    {"data", "xt_userinfo", "userinfoid"},
    {"data", "xt_userloginpwd", "userloginpwdid"},
    {"data", "xt_log", "logid"},
    {"data", "aa_stafflvcfg", "stafflvcfgid"},
    {"data", "pr_printcfg", "printcfgid"},
    {"data", "re_month", "monthid"},
    {"data", "aa_company", "companyid"},
    {"data", "aa_customertype", "customertypeid"},
    {"data", "aa_goodstype", "goodstypeid"},
    {"data", "aa_providertype", "providertypeid"},
    {"data", "aa_goods", "goodsid"},
    {"data", "aa_goodscprice", "goodscpriceid"},
    {"data", "aa_goodspprice", "goodsppriceid"},
    {"data", "aa_unit", "unitid"},
    {"data", "aa_staff", "staffid"},
    {"data", "aa_department", "departmentid"},
    {"data", "aa_texture", "textureid"},
    {"data", "aa_craftwork", "craftworkid"},
    {"data", "aa_bind", "bindid"},
    {"data", "aa_parea", "pareaid"},
    {"data", "aa_brand", "brandid"},
    {"data", "aa_color", "colorid"},
    {"data", "aa_carea", "careaid"},
    {"data", "aa_deliverytype", "deliverytypeid"},
    {"data", "aa_remark", "remarkid"},
    {"data", "aa_make", "makeid"},
    {"data", "aa_chargetype", "chargetypeid"},
    {"data", "aa_invoice", "invoiceid"},
    {"data", "aa_chargeitem", "chargeitemid"},
    {"data", "ss_sale", "saleid"},
    {"data", "ss_saledetail", "saledetailid"},
    {"data", "ot_out", "outid"},
    {"data", "ot_outdetail", "outdetailid"},
    {"data", "ac_charge", "chargeid"},
    {"grid", "xt_gridcfg", "gridcfgid"},
    {"update", "detaildb", "recid"},
};

// Maps a file name to its connection definition; any name other than "grid" or "update" falls
// through to the business data definition, so a misspelt `file` in kTables would check the data
// file instead.
QString defOf(const QString &file)
{
    if (file == QLatin1String("grid"))
        return sConDefGrid;
    if (file == QLatin1String("update"))
        return sConDefUpdate;
    return sConDefData;
}

} // namespace

class TestDataFiles : public QObject {
    Q_OBJECT

private slots:
    // Runs once before all tests: libsodium must be ready before loginAndCompanyRows verifies a
    // password hash, and m_dir must stay alive for the whole run because its key() opens the keyed
    // files.
    void initTestCase()
    {
        // sodium_init returns a negative value on failure and 1 when already initialised, so any
        // value from 0 up passes.
        QVERIFY(sodium_init() >= 0);
        m_dir = std::make_unique<TestProgramDir>();
        QVERIFY2(m_dir->ok(), qPrintable(m_dir->error()));
    }
    void cleanupTestCase() { m_dir.reset(); }

    // One data row per shipped file, each named after the file it checks.
    void filesAreKeyed_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("data") << DataFilePath();
        QTest::newRow("grid") << GridFilePath();
        QTest::newRow("update") << UpdateFilePath();
    }
    void filesAreKeyed()
    {
        QFETCH(QString, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A plain SQLite file starts with the header text "SQLite format 3", so a keyed file must
        // not begin with it in its first 16 bytes.
        QVERIFY(!f.read(16).startsWith("SQLite format 3"));
        f.close();
        // Opening with the wrong key must throw vdb::DbError, so the file cannot be read without
        // its key.
        QVERIFY_THROWS_EXCEPTION(vdb::DbError, vdb::Connection(path, QStringLiteral("wrong key"), vdb::OpenOptions()));
        vdb::Connection ok(path, m_dir->key(), vdb::OpenOptions());
        // A non-zero count from sqlite_master shows that the right key really decrypts the schema.
        QVERIFY(ok.scalar(QStringLiteral("select count(*) from sqlite_master")).toInt() > 0);
        // Only statements name the order of names: a tool without it still reads the file.
        QCOMPARE(ok.scalar(QStringLiteral("select count(*) from sqlite_master where sql like '%collate pinyin%'")).toInt(),
                 0);
    }

    void tableHasKeyFirst_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("key");
        // Each kTables entry becomes one data row, named after its table, so a failure names the
        // table.
        for (const TableSpec &t : kTables)
            QTest::newRow(t.table) << QString::fromLatin1(t.file) << QString::fromLatin1(t.table)
                                   << QString::fromLatin1(t.key);
    }
    void tableHasKeyFirst()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QString, key);
        vdb::Connection c(defOf(file));
        // The condition "1=0" returns no rows but still gives the full column list, which is all
        // this test needs.
        const vdb::MemTable t = c.select(QStringLiteral("select * from %1 where 1=0").arg(table));
        QVERIFY(t.fieldCount() > 0);
        QCOMPARE(t.field(0).name, key);
    }

    // The declared column types of the data file must map to the matching vdb::FieldType;
    // fieldIndex finds each column by name, so the checks do not depend on column order.
    void declaredTypesGiveFieldTypes()
    {
        vdb::Connection c(sConDefData);
        const vdb::MemTable sale = c.select(QStringLiteral("select * from ss_sale where 1=0"));
        QCOMPARE(sale.field(sale.fieldIndex(QStringLiteral("billdate"))).type, vdb::FieldType::Date);
        QCOMPARE(sale.field(sale.fieldIndex(QStringLiteral("shdate"))).type, vdb::FieldType::DateTime);
        QCOMPARE(sale.field(sale.fieldIndex(QStringLiteral("factamt"))).type, vdb::FieldType::Number);
        QCOMPARE(sale.field(sale.fieldIndex(QStringLiteral("companyid"))).type, vdb::FieldType::Integer);
        const vdb::MemTable rule = c.select(QStringLiteral("select * from xt_billconfig where 1=0"));
        QCOMPARE(rule.field(rule.fieldIndex(QStringLiteral("notype"))).type, vdb::FieldType::Bool);
    }

    void settingsRows()
    {
        vdb::Connection c(sConDefData);
        // Each of these settings must exist exactly once under typeflag 0, with a non-empty name
        // and remark; QVERIFY2 reports the failing key.
        const char *keys[] = {"pagesize", "softname", "amtminus", "amtunit", "amtpoint", "printfixed",
                              "repeatprint", "lower2upper", "editbillcode", "editbilldate", "taxrate",
                              "mareapoint"};
        for (const char *k : keys) {
            const vdb::MemTable t = c.select(
                QStringLiteral("select cfgvalues,name,remark from xt_accountset where typeflag=0 and cfgkey=?"),
                {QString::fromLatin1(k)});
            QVERIFY2(t.rowCount() == 1, k);
            QVERIFY2(!t.value(0, QStringLiteral("name")).toString().isEmpty(), k);
            QVERIFY2(!t.value(0, QStringLiteral("remark")).toString().isEmpty(), k);
        }
        // The version row sits under typeflag 1 and stores the number as text, so it is compared
        // with iAppDbVer formatted as a string.
        QCOMPARE(c.scalar(QStringLiteral("select cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'"))
                     .toString(),
                 QString::number(iAppDbVer));
        // The shipped page size is 30 rows.
        QCOMPARE(c.scalar(QStringLiteral("select cfgvalues from xt_accountset where cfgkey='pagesize'")).toInt(), 30);
    }

    // Exactly eight numbering rules, ids 1 to 8 in order, each tied to the table listed at its
    // position; aa_company and ac_charge each have two rules, and each rule's example must begin
    // with its bill mark.
    void numberingRules()
    {
        vdb::Connection c(sConDefData);
        const vdb::MemTable t = c.select(QStringLiteral("select * from xt_billconfig order by billconfigid"));
        const char *tables[] = {"aa_goods", "aa_company", "aa_staff", "ss_sale",
                                "aa_company", "ot_out", "ac_charge", "ac_charge"};
        QCOMPARE(t.rowCount(), 8);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(t.value(i, QStringLiteral("billconfigid")).toInt(), i + 1);
            QCOMPARE(t.value(i, QStringLiteral("tablename")).toString(), QString::fromLatin1(tables[i]));
            QVERIFY(!t.value(i, QStringLiteral("billmark")).toString().isEmpty());
            QVERIFY(t.value(i, QStringLiteral("example")).toString()
                        .startsWith(t.value(i, QStringLiteral("billmark")).toString()));
        }
    }

    void loginAndCompanyRows()
    {
        vdb::Connection c(sConDefData);
        // The file ships with exactly one login row.
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from xt_userloginpwd")).toInt(), 1);
        QVERIFY(c.scalar(QStringLiteral("select username from xt_userinfo")).toString().contains(QStringLiteral("栖墨")));

        // Exactly one enabled admin staff row with the login and administrator flags must exist.
        const vdb::MemTable admin = c.select(QStringLiteral(
            "select * from aa_staff where name='admin' and loginflag=1 and useflag=0 and gly_flag=1"));
        QCOMPARE(admin.rowCount(), 1);
        const QByteArray hash = admin.value(0, QStringLiteral("loginpwd")).toString().toUtf8();
        // The password is not stored as plain text; crypto_pwhash_str_verify returns 0 only when
        // the 6-byte password matches the stored hash, and a password one digit off must be
        // rejected.
        QVERIFY(hash != "888888");
        QCOMPARE(crypto_pwhash_str_verify(hash.constData(), "888888", 6), 0);
        QVERIFY(crypto_pwhash_str_verify(hash.constData(), "888887", 6) != 0);
    }

    // Most rows name a whole dictionary table; aa_remark and aa_chargeitem each hold two
    // dictionaries split by typeflag, so their rows carry a where clause.
    void dictionariesHaveADefault_data()
    {
        QTest::addColumn<QString>("from");
        for (const char *t : {"aa_texture", "aa_craftwork", "aa_bind", "aa_parea", "aa_brand", "aa_color",
                              "aa_carea", "aa_deliverytype", "aa_make", "aa_chargetype", "aa_invoice", "aa_unit"})
            QTest::newRow(t) << QString::fromLatin1(t);
        QTest::newRow("单据备注") << QStringLiteral("aa_remark where typeflag=0");
        QTest::newRow("单据说明") << QStringLiteral("aa_remark where typeflag=1");
        QTest::newRow("收款项目") << QStringLiteral("aa_chargeitem where typeflag=0");
        QTest::newRow("付款项目") << QStringLiteral("aa_chargeitem where typeflag=1");
    }
    void dictionariesHaveADefault()
    {
        QFETCH(QString, from);
        vdb::Connection c(sConDefData);
        // A source that already has a where clause gets the extra condition joined with " and ",
        // e.g. "aa_remark where typeflag=0 and defaultflag=1 and useflag=0"; a bare table name
        // gets " where ".
        const QString where = from.contains(QLatin1String(" where ")) ? QStringLiteral(" and ") : QStringLiteral(" where ");
        // Each dictionary needs at least two rows, and exactly one of them must be the enabled
        // default.
        QVERIFY(c.scalar(QStringLiteral("select count(*) from ") + from).toInt() >= 2);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from ") + from + where
                          + QStringLiteral("defaultflag=1 and useflag=0")).toInt(),
                 1);
    }

    void keyCountersMatchShippedKeys()
    {
        // One counter per keyed table of the business file (the counter table itself and the
        // operators' layouts are inserted without keys), each at the table's highest key.
        int keyed = 0;
        // The bool adds 1 for each qualifying table: of the 38 data-file entries in kTables, the
        // two excluded tables leave 36 expected counters.
        for (const TableSpec &t : kTables)
            keyed += QLatin1String(t.file) == QLatin1String("data") && qstrcmp(t.table, "xt_tablekey") != 0
                     && qstrcmp(t.table, "aa_stafflvcfg") != 0;
        vdb::Connection c(sConDefData);
        const vdb::MemTable counters = c.select(QStringLiteral("select tablename,maxkey from xt_tablekey"));
        QCOMPARE(counters.rowCount(), keyed);
        for (int i = 0; i < counters.rowCount(); ++i) {
            const QString table = counters.value(i, 0).toString();
            // The key column is derived by dropping the three-character prefix, e.g. "aa_goods"
            // gives "goodsid" and "xt_log" gives "logid", so every counted table must follow that
            // naming.
            const QString key = table.mid(3) + QStringLiteral("id");
            // coalesce turns the max of an empty table into 0, so an empty table needs a counter
            // of 0.
            const int highest = c.scalar(QStringLiteral("select coalesce(max(%1),0) from %2").arg(key, table)).toInt();
            QVERIFY2(counters.value(i, 1).toInt() == highest, qPrintable(table));
        }
    }

    // The insert runs inside a transaction that is rolled back, so the shipped file stays
    // unchanged; the row is read back before the rollback so its column defaults can be seen.
    void newSaleBillStartsPending()
    {
        vdb::Connection c(sConDefData);
        c.begin();
        c.exec(QStringLiteral("insert into ss_sale(billsource,billdate,op_name,billtype,companyid,"
                              "discamt,factamt,payamt,balance,billcode,saleid)"
                              "values(0,'2021-07-23','admin',0,1,0,100,0,100,'YW-20210723-0001',1)"));
        const vdb::MemTable t = c.select(QStringLiteral("select * from ss_sale where saleid=1"));
        // The rollback comes before the comparisons so that a failing QCOMPARE, which leaves the
        // function at once, cannot leave the transaction open.
        c.rollback();
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(t.value(0, QStringLiteral("billstate")).toInt(), 0);
        QCOMPARE(t.value(0, QStringLiteral("printqty")).toInt(), 0);
        // sh_name must default to an empty string and not NULL (the next line checks this), while
        // shdate stays NULL until it is set.
        QCOMPARE(t.value(0, QStringLiteral("sh_name")).toString(), QString());
        QVERIFY(!t.value(0, QStringLiteral("sh_name")).isNull());
        QCOMPARE(t.value(0, QStringLiteral("zf_name")).toString(), QString());
        QVERIFY(t.value(0, QStringLiteral("shdate")).isNull());
        QCOMPARE(t.value(0, QStringLiteral("totalcostamt")).toDouble(), 0.0);
    }

    // The objects of each schema version are the first version's led up by the upgrade
    // statements; those of the last version are exactly what the shipped SQL makes of a new
    // file (a schema change without its upgrade statement, or the other way round, shows
    // here), and that version is the one the program expects. Every version differs from
    // the next, so a file's objects tell its version.
    void everyVersionLeadsToTheShippedSchema()
    {
        // The business schema objects, keyed by version number.
        const QMap<int, QVector<vdb::SchemaObject>> &schemas = vdata::businessSchemas();
        // First key 1, last key iAppDbVer and size iAppDbVer together prove that every version
        // from 1 to iAppDbVer is present, with no gaps.
        QCOMPARE(schemas.firstKey(), 1);
        QCOMPARE(schemas.lastKey(), iAppDbVer);
        QCOMPARE(schemas.size(), iAppDbVer);
        QStringList differences;
        // Each difference is written as its kind number and object name, so the failure message
        // lists what does not match.
        for (const vdb::SchemaDifference &d : vdb::compareSchemas(vdata::shippedBusinessSchema(), schemas.last()))
            differences << QString::number(int(d.kind)) + QLatin1Char(' ') + d.object.name;
        QVERIFY2(differences.isEmpty(), qPrintable(differences.join(QLatin1String(", "))));
        // the shipped keyed file, read as a chosen backup is
        QCOMPARE(vdb::compareSchemas(vdb::readFileSchema(DataFilePath(), m_dir->key(), true), schemas.last()).size(), 0);
        // Each version must differ from the next; otherwise two versions would have the same
        // objects and a file's version could not be told from them.
        for (int v = 1; v < iAppDbVer; ++v)
            QVERIFY(!vdb::compareSchemas(schemas.value(v), schemas.value(v + 1)).isEmpty());
    }

private:
    // Owns the test program directory for the whole run; its key() opens the keyed files.
    std::unique_ptr<TestProgramDir> m_dir;
};

// QTEST_GUILESS_MAIN builds a non-GUI application, which is enough because these tests only open
// data files.
QTEST_GUILESS_MAIN(TestDataFiles)
#include "tst_datafiles.moc"
