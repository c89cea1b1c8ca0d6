// Whole-file work of the database layer on real keyed files: the backup copy of a live
// database, the file check, the catalogue's table list and the compacted copy.
#include "platform/db/Database.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

using vdb::Connection;

namespace {

const QString kKey = QStringLiteral("k-test");

QStringList sideFiles(const QString &folder)
{
    QStringList out;
    for (const QString &f : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (f.endsWith(QLatin1String("-wal")) || f.endsWith(QLatin1String("-shm")) || f.endsWith(QLatin1String("-journal"))
            || f.endsWith(QLatin1String(".tmp")))
            out << f;
    return out;
}

} // namespace

class TestDbFileCopies : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString live;

private slots:
    void init()
    {
        live = dir.filePath(QStringLiteral("live.db"));
        QFile::remove(live);
        vdb::Pool::instance().closeAll();
        {
            Connection c(live, kKey, vdb::OpenOptions{true, false});
            c.exec(QStringLiteral("create table aa_goods (goodsid integer primary key, name text)"));
            c.exec(QStringLiteral("create table xt_log (logid integer primary key, opcontent text)"));
        }
        vdb::Pool::instance().registerDef(QStringLiteral("D"), live, kKey);
        Connection c(QStringLiteral("D"));
        c.begin();
        for (int i = 1; i <= 2000; ++i)
            c.exec(QStringLiteral("insert into aa_goods values(?,?)"), {i, QString(100, QChar(0x4E00 + i % 50))});
        c.commit();
    }
    void cleanup()
    {
        vdb::Pool::instance().closeAll();
        for (const QString &f : QDir(dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(dir.filePath(f));
    }

    // The backup reads through the pool, so rows that still sit in the WAL are in the copy;
    // the copy is a lone, keyed rollback-journal file that leaves nothing beside it.
    void backupHoldsCommittedRowsAndStandsAlone()
    {
        QVERIFY(QFile::exists(live + QStringLiteral("-wal")));   // the rows are still in the WAL
        const QString bak = dir.filePath(QStringLiteral("copy.BAK"));
        vdb::backupDatabase(QStringLiteral("D"), kKey, bak, true);
        QCOMPARE(vdb::checkDatabaseFile(bak, kKey, {QStringLiteral("aa_goods")}), QString());
        {
            vdb::OpenOptions ro;
            ro.readOnly = true;
            Connection c(bak, kKey, ro);
            QCOMPARE(c.scalar(QStringLiteral("select count(*) from aa_goods")).toInt(), 2000);
            QCOMPARE(c.scalar(QStringLiteral("pragma journal_mode")).toString(), QStringLiteral("delete"));
        }
        QVERIFY(!QFile::exists(bak + QStringLiteral("-wal")));
        QVERIFY(!QFile::exists(bak + QStringLiteral("-shm")));
        QFile f(bak);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.read(16).startsWith("SQLite format 3"));   // encrypted
        QVERIFY(vdb::checkDatabaseFile(bak, QStringLiteral("other key")).size() > 0);
    }

    // A backup over an existing file replaces it only when the copy is whole.
    void failedBackupLeavesTargetAlone()
    {
        const QString bak = dir.filePath(QStringLiteral("old.bak"));
        QFile f(bak);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("previous backup");
        f.close();
        QVERIFY_THROWS_EXCEPTION(vdb::DbError, vdb::backupDatabase(QStringLiteral("no such def"), kKey, bak, true));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("previous backup"));
        QCOMPARE(sideFiles(dir.path()).filter(QStringLiteral("old.bak")), QStringList());
    }

    void checkNamesTheFault_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<bool>("sound");
        QTest::newRow("sound") << QString() << kKey << QStringList{QStringLiteral("aa_goods"), QStringLiteral("xt_log")} << true;
        QTest::newRow("wrong key") << QString() << QStringLiteral("nope") << QStringList() << false;
        QTest::newRow("missing table") << QString() << kKey << QStringList{QStringLiteral("ss_sale")} << false;
        QTest::newRow("not a database") << QStringLiteral("hello world, this is no database at all") << kKey
                                        << QStringList() << false;
    }
    void checkNamesTheFault()
    {
        QFETCH(QString, content);
        QFETCH(QString, key);
        QFETCH(QStringList, tables);
        QFETCH(bool, sound);
        QString file = dir.filePath(QStringLiteral("c.bak"));
        if (content.isEmpty()) {
            vdb::backupDatabase(QStringLiteral("D"), kKey, file, true);
        } else {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content.toUtf8().repeated(200));
        }
        QCOMPARE(vdb::checkDatabaseFile(file, key, tables).isEmpty(), sound);
    }

    void tableNamesInCatalogueOrder()
    {
        Connection c(QStringLiteral("D"));
        c.exec(QStringLiteral("create table t_auto (x integer primary key autoincrement)"));
        c.exec(QStringLiteral("insert into t_auto default values"));
        // sqlite_sequence exists now and is left out
        QCOMPARE(vdb::tableNames(c), (QStringList{QStringLiteral("aa_goods"), QStringLiteral("xt_log"), QStringLiteral("t_auto")}));
    }

    // Connections that open at the same moment wait for each other's locks instead of
    // failing their first read.
    void simultaneousOpensWait()
    {
        for (int round = 0; round < 5; ++round) {
            vdb::Pool::instance().closeAll();
            {   // a file in rollback mode: the first connections switch it to WAL
                Connection w(live, kKey, vdb::OpenOptions{});
                w.scalar(QStringLiteral("PRAGMA journal_mode=DELETE"));
            }
            vdb::Pool::instance().registerDef(QStringLiteral("D"), live, kKey);
            std::atomic<int> failures{0};
            std::atomic<int> ready{0};
            std::vector<std::thread> threads;
            for (int i = 0; i < 8; ++i)
                threads.emplace_back([&failures, &ready] {
                    ++ready;
                    while (ready < 8)
                        std::this_thread::yield();
                    try {
                        Connection c(QStringLiteral("D"));
                        c.scalar(QStringLiteral("select count(*) from aa_goods"));
                    } catch (const vdb::DbError &) {
                        ++failures;
                    }
                });
            for (auto &t : threads)
                t.join();
            QCOMPARE(failures.load(), 0);
        }
    }

    void compactedCopyIsSmallerWithTheSameRows()
    {
        {
            Connection c(QStringLiteral("D"));
            c.exec(QStringLiteral("delete from aa_goods where goodsid>100"));
        }
        vdb::Pool::instance().closeAll();   // the WAL folds back into the file
        const qint64 before = QFileInfo(live).size();
        const QString out = dir.filePath(QStringLiteral("compact.db"));
        vdb::compactDatabase(live, kKey, out);
        QVERIFY(QFileInfo(out).size() < before / 4);
        QCOMPARE(vdb::checkDatabaseFile(out, kKey, {QStringLiteral("aa_goods")}), QString());
        Connection c(out, kKey, vdb::OpenOptions{});
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from aa_goods")).toInt(), 100);
        QCOMPARE(c.scalar(QStringLiteral("select name from aa_goods where goodsid=7")).toString(), QString(100, QChar(0x4E00 + 7)));
        QCOMPARE(QFileInfo(live).size(), before);   // the source is only read
    }

    void compactionFailureLeavesNoTarget()
    {
        // the target name is taken by a folder: the last step (the rename) fails
        const QString out = dir.filePath(QStringLiteral("taken"));
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("taken/inside")));
        QVERIFY_THROWS_EXCEPTION(vdb::DbError, vdb::compactDatabase(live, kKey, out));
        QVERIFY(QFileInfo(out).isDir());
        const QStringList left = sideFiles(dir.path()).filter(QRegularExpression(QStringLiteral("^(?!live\\.db)")));
        QCOMPARE(left, QStringList());
        QDir(out).removeRecursively();
    }
};

QTEST_GUILESS_MAIN(TestDbFileCopies)
#include "tst_db_filecopies.moc"
