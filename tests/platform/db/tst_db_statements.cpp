// Statements a pooled connection keeps between data calls, on a real keyed file: a kept
// statement gives what a new one gives after failures, other bindings and schema changes,
// and closing the pool lets the file go.
#include "platform/db/Database.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using vdb::Connection;

namespace {

const QString kKey = QStringLiteral("k-test");
const QString kDef = QStringLiteral("S");

// The process's open file descriptors that name path (the engine's handle on the file).
int openDescriptorsOf(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int n = 0;
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == target)
            ++n;
    return n;
}

} // namespace

class TestDbStatements : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString file;

private slots:
    void init()
    {
        file = dir.filePath(QStringLiteral("s.db"));
        QFile::remove(file);
        vdb::Pool::instance().closeAll();
        {
            Connection c(file, kKey, vdb::OpenOptions{true, false});
            c.exec(QStringLiteral("create table t (id integer primary key, name text)"));
        }
        vdb::Pool::instance().registerDef(kDef, file, kKey);
    }
    void cleanup() { vdb::Pool::instance().closeAll(); }

    // The same texts on the same pooled handle, call after call.
    void sameTextAgain()
    {
        const QString insert = QStringLiteral("insert into t(id,name) values(?,?)");
        const QString byId = QStringLiteral("select name from t where id=?");
        {
            Connection c(kDef);
            c.exec(insert, {1, QStringLiteral("一")});
        }
        {
            // a failed step (a key twice) does not spoil the next use of the text
            Connection c(kDef);
            QVERIFY_THROWS_EXCEPTION(vdb::DbError, c.exec(insert, {1, QStringLiteral("again")}));
            c.exec(insert, {2, QStringLiteral("二")});
        }
        for (int i = 1; i <= 3; ++i) {
            Connection c(kDef);
            QCOMPARE(c.scalar(byId, {1}).toString(), QStringLiteral("一"));
            QCOMPARE(c.scalar(byId, {2}).toString(), QStringLiteral("二"));
            QVERIFY(c.scalar(byId, {3}).isNull());
            // too few values is refused, also for a kept statement
            QVERIFY_THROWS_EXCEPTION(vdb::DbError, c.scalar(byId, {}));
        }
        // a statement left after its first row (scalar) holds no read lock: a writer on
        // another connection commits
        {
            Connection reader(kDef);
            QCOMPARE(reader.scalar(QStringLiteral("select count(*) from t")).toInt(), 2);
            Connection writer(file, kKey, {});
            writer.begin();
            writer.exec(QStringLiteral("insert into t(id,name) values(3,'三')"));
            writer.commit();
            QCOMPARE(reader.scalar(QStringLiteral("select count(*) from t")).toInt(), 3);
        }
    }

    // A kept statement follows the table when its columns change.
    void schemaChange()
    {
        const QString all = QStringLiteral("select * from t order by id");
        {
            Connection c(kDef);
            c.exec(QStringLiteral("insert into t(id,name) values(1,'一')"));
            QCOMPARE(c.select(all).fieldCount(), 2);
        }
        {
            Connection other(file, kKey, {});
            other.exec(QStringLiteral("alter table t add column note text default '备注'"));
        }
        Connection c(kDef);
        const vdb::MemTable t = c.select(all);
        QCOMPARE(t.fieldCount(), 3);
        QCOMPARE(t.value(0, QStringLiteral("note")).toString(), QStringLiteral("备注"));
        {
            Connection other(file, kKey, {});
            other.exec(QStringLiteral("drop table t"));
        }
        QVERIFY_THROWS_EXCEPTION(vdb::DbError, c.select(all));
    }

    // Closing the pool closes the file, kept statements and all.
    void closingLetsTheFileGo()
    {
        {
            Connection c(kDef);
            c.exec(QStringLiteral("insert into t(id,name) values(1,'一')"));
            QCOMPARE(c.scalar(QStringLiteral("select count(*) from t")).toInt(), 1);
        }
        QVERIFY(openDescriptorsOf(file) > 0);
        vdb::Pool::instance().closeAll();
        QCOMPARE(openDescriptorsOf(file), 0);
    }
};

QTEST_GUILESS_MAIN(TestDbStatements)
#include "tst_db_statements.moc"
