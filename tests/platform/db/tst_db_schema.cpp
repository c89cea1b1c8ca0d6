// The objects of a keyed file read without trusting the file, and compared with a reference:
// the file is read as it lies (its journal or log not read, nothing written beside it), the
// reading stops within its bounds whatever the file holds, and two texts of one statement
// compare equal while any other change does not.
#include "platform/db/Database.h"
#include "platform/db/Schema.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using vdb::Connection;

namespace {

const QString kKey = QStringLiteral("k-schema");

// n views of about `size` bytes of text each, written straight into the file's schema.
void addViews(const QString &file, int n, int size)
{
    Connection c(file, kKey, vdb::OpenOptions{true, false});
    allowSchemaWrites(c);
    c.execScript(QStringLiteral("PRAGMA writable_schema=ON;"
                                "with recursive n(i) as (select 1 union all select i+1 from n where i<%1)"
                                " insert into sqlite_master select 'view','v'||i,'v'||i,0,"
                                "'CREATE VIEW v'||i||' AS SELECT 1 /*'||substr(hex(zeroblob(%2)),1,%2)||'*/' from n;"
                                "PRAGMA writable_schema=OFF")
                     .arg(n)
                     .arg(size));
}

} // namespace

class TestDbSchema : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void sameStatementComparesEqual_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("spacing and case") << "CREATE TABLE t (\n    a integer,\n    b text collate nocase\n)"
                                          << "create table t(a integer, b text COLLATE NOCASE)" << true;
        QTest::newRow("comments") << "create table t (a integer, -- the key\n b text /* a name */)"
                                  << "create table t (a integer, b text)" << true;
        QTest::newRow("a quoted text keeps its case") << "create view v as select 'A'" << "create view v as select 'a'"
                                                      << false;
        QTest::newRow("one more column") << "create table t (a integer, b text)"
                                         << "create table t (a integer, b text, c text)" << false;
        QTest::newRow("another condition") << "create index i on t (a) where a<>0" << "create index i on t (a) where a<>1"
                                           << false;
        QTest::newRow("a no-break space joins two words, as the engine reads it")
            << QStringLiteral("create table t (a integer%1primary key)").arg(QChar(0xa0))
            << "create table t (a integer primary key)" << false;
        QTest::newRow("an ideographic space too") << QStringLiteral("create table t (a text%1not null)").arg(QChar(0x3000))
                                                  << "create table t (a text not null)" << false;
        QTest::newRow("tabs, form feeds and line ends are spacing")
            << "create\ttable\ft (a integer\r\n primary key)" << "create table t (a integer primary key)" << true;
        QTest::newRow("a trigger's other body")
            << "create trigger g after insert on t begin update c set n=n+1; end"
            << "create trigger g after insert on t begin delete from c; end" << false;
    }
    void sameStatementComparesEqual()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        QCOMPARE(vdb::normalisedSql(a) == vdb::normalisedSql(b), equal);
        const QVector<vdb::SchemaObject> file{{QStringLiteral("table"), QStringLiteral("T"), QStringLiteral("t"), a}};
        const QVector<vdb::SchemaObject> reference{{QStringLiteral("table"), QStringLiteral("t"), QStringLiteral("t"), b}};
        QCOMPARE(vdb::compareSchemas(file, reference).isEmpty(), equal);
    }

    // What the engine made of each table and index: two statements it reads alike have one
    // shape; a column that lost its collation, NOT NULL, default or key does not.
    void shapeIsWhatTheEngineMade_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("same");
        const QString nbsp(QChar(0xa0));
        QTest::newRow("the same, spaced otherwise") << "create table t (\n  k integer primary key,\n  a text collate nocase not null default 'x'\n);\ncreate index i on t (a desc)" << true;
        QTest::newRow("no collation") << "create table t (k integer primary key, a text collate binary not null default 'x'); create index i on t (a desc)" << false;
        QTest::newRow("no key") << QStringLiteral("create table t (k integer%1primary key, a text collate nocase not null default 'x'); create index i on t (a desc)").arg(nbsp) << false;
        QTest::newRow("no default") << "create table t (k integer primary key, a text collate nocase not null); create index i on t (a desc)" << false;
        QTest::newRow("an index of another order") << "create table t (k integer primary key, a text collate nocase not null default 'x'); create index i on t (a)" << false;
        QTest::newRow("a unique index") << "create table t (k integer primary key, a text collate nocase not null default 'x'); create unique index i on t (a desc)" << false;
    }
    void shapeIsWhatTheEngineMade()
    {
        QFETCH(QString, sql);
        QFETCH(bool, same);
        Connection reference(QStringLiteral(":memory:"), QString(), {});
        reference.execScript(QStringLiteral(
            "create table t (k integer primary key, a text collate nocase not null default 'x'); create index i on t (a desc)"));
        const QString file = dir.filePath(QStringLiteral("shape-%1.db").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        {
            Connection c(file, kKey, vdb::OpenOptions{true, false});
            c.execScript(sql);
        }
        const QVector<vdb::SchemaObject> read = vdb::readFileSchema(file, kKey, true);
        const QVector<vdb::SchemaObject> made = vdb::readSchema(reference);
        QCOMPARE(read.size(), 2);
        QVERIFY(!made.at(0).shape.isEmpty());
        QCOMPARE(read.at(0).shape == made.at(0).shape && read.at(1).shape == made.at(1).shape, same);
        QCOMPARE(read.at(0).columns.size(), 2);
        // the engine spells a standard type name its own way (TEXT)
        QCOMPARE(read.at(0).columns.at(1).type.toLower(), QStringLiteral("text"));
    }

    // A file in WAL mode, read as it lies: its objects, and nothing made beside it.
    void readsTheFileAsItLies_data()
    {
        QTest::addColumn<int>("pageSize");
        QTest::newRow("4 KiB pages") << 4096;
        QTest::newRow("1 KiB pages") << 1024;
    }
    void readsTheFileAsItLies()
    {
        QFETCH(int, pageSize);
        const QString folder = dir.filePath(QStringLiteral("lies%1").arg(pageSize));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/b.bak");
        {
            vdb::OpenOptions o;
            o.create = true;
            o.pageSize = pageSize;
            Connection c(file, kKey, o);
            c.execScript(QStringLiteral("create table t (a integer primary key, b text unique);"
                                        "create index i on t (b, a);"));
        }
        const QStringList before = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(before, QStringList{QStringLiteral("b.bak")});
        const QVector<vdb::SchemaObject> objects = vdb::readFileSchema(file, kKey, true);
        QCOMPARE(objects.size(), 3);   // the table, its unique constraint's index, the index
        QCOMPARE(objects.at(0).name, QStringLiteral("t"));
        QCOMPARE(objects.at(1).type, QStringLiteral("index"));
        QVERIFY(objects.at(1).sql.isEmpty());
        QCOMPARE(objects.at(2).sql, QStringLiteral("CREATE INDEX i on t (b, a)"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), before);
        // another key reads nothing
        try {
            vdb::readFileSchema(file, QStringLiteral("another key"), true);
            QFAIL("read with another key");
        } catch (const vdb::DbError &e) {
            QCOMPARE(e.code(), 26);   // not a database
        }
    }

    // Whatever the file holds, the engine's work stays within the bounds; a schema up to them
    // is read whole.
    void boundsStopTheRead_data()
    {
        QTest::addColumn<int>("views");
        QTest::addColumn<int>("size");   // bytes of each view's comment
        QTest::addColumn<bool>("read");
        QTest::newRow("the most objects") << vdb::kMaxSchemaObjects << 16 << true;
        QTest::newRow("one object more") << vdb::kMaxSchemaObjects + 1 << 16 << false;
        QTest::newRow("twenty thousand objects") << 20000 << 16 << false;
        QTest::newRow("long statements") << 200 << vdb::kMaxSchemaObjectText / 2 << true;
        QTest::newRow("a statement too long") << 1 << vdb::kMaxSchemaObjectText << false;
        QTest::newRow("a statement of 4 MB") << 1 << 4 * 1024 * 1024 << false;
    }
    void boundsStopTheRead()
    {
        QFETCH(int, views);
        QFETCH(int, size);
        QFETCH(bool, read);
        const QString file = dir.filePath(QStringLiteral("b%1-%2.bak").arg(views).arg(size));
        addViews(file, views, size);
        int steps = 0;
        try {
            const QVector<vdb::SchemaObject> objects = vdb::readFileSchema(file, kKey, true, &steps);
            QVERIFY(read);
            QCOMPARE(objects.size(), views);
        } catch (const vdb::DbError &e) {
            QVERIFY2(!read, qPrintable(e.message()));
            QCOMPARE(e.code(), vdb::kSchemaTooLargeCode);
        }
        QVERIFY2(steps <= vdb::kMaxSchemaReadSteps + 8, qPrintable(QString::number(steps)));
    }
};

QTEST_GUILESS_MAIN(TestDbSchema)
#include "tst_db_schema.moc"
