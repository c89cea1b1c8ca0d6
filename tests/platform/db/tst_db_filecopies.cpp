// Whole-file work of the database layer on real keyed files: the backup copy of a live
// database, the file check, the catalogue's table list and the compacted copy; each file made
// in the data files' format of SQLCipher 3.
#include "platform/db/Database.h"

#include <sqlcipher/sqlite3.h>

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

// Whether the engine reads a keyed file with the settings of one SQLCipher format version
// ("PRAGMA cipher_compatibility") and the page size, and finds it sound.
bool readsAs(const QString &file, int formatVersion, int pageSize)
{
    sqlite3 *db = nullptr;
    bool sound = false;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const QByteArray sql = "PRAGMA key='" + kKey.toUtf8() + "'; PRAGMA cipher_compatibility=" + QByteArray::number(formatVersion)
                               + "; PRAGMA cipher_page_size=" + QByteArray::number(pageSize) + ";";
        sqlite3_stmt *st = nullptr;
        if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK
            && sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            sound = qstrcmp(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), "ok") == 0;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return sound;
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
    // A new file, a backup copy and a compacted copy are all in the format the data files
    // have always had: SQLCipher 3's (SHA-1 page codes, 64000 key rounds) with 4 KiB pages,
    // not the engine's own newer default.
    void copiesKeepTheFormat_data()
    {
        QTest::addColumn<QString>("made");
        QTest::newRow("a new file") << "new";
        QTest::newRow("a backup") << "backup";
        QTest::newRow("a compacted copy") << "compacted";
    }
    void copiesKeepTheFormat()
    {
        QFETCH(QString, made);
        QString file = live;
        if (made == QLatin1String("backup")) {
            file = dir.filePath(QStringLiteral("copy.bak"));
            vdb::backupDatabase(QStringLiteral("D"), kKey, file, true);
        } else if (made == QLatin1String("compacted")) {
            vdb::Pool::instance().closeAll();
            file = dir.filePath(QStringLiteral("compacted.db"));
            vdb::compactDatabase(live, kKey, file);
        }
        vdb::Pool::instance().closeAll();
        QVERIFY(readsAs(file, 3, 4096));
        QVERIFY(!readsAs(file, 4, 4096));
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
