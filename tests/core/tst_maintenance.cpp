// The administrator's file tools on real data files: exit backup, manual backup and restore,
// compaction, and the key and pinyin refresh.
#include "TestSupport.h"

#include "core/DataAccess.h"
#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "core/Maintenance.h"
#include "core/TextUtils.h"
#include "platform/db/Database.h"

#include "core/Clt_DM2.h"
#include "data/DataFiles.h"
#include "data/Schemas.h"
#include "core/WriteGuard.h"
#include "platform/db/Schema.h"

#include "ErrorLogText.h"
#include "ForeignValues.h"
#include "IndexDamage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>

using vdb::Connection;

namespace {

QVariant scalar(const QString &sql, const vdb::Params &p = {})
{
    Connection c(sConDefData);
    return c.scalar(sql, p);
}

void exec(const QString &sql, const vdb::Params &p = {})
{
    Connection c(sConDefData);
    c.exec(sql, p);
}

void addGoods(int first, int n)
{
    Connection c(sConDefData);
    c.begin();
    for (int i = first; i < first + n; ++i)
        c.exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,namecode) values(?,?,?,?)"),
               {i, QStringLiteral("G%1").arg(i), QStringLiteral("写真喷绘%1").arg(i) + QString(200, QLatin1Char('x')),
                QStringLiteral("XZPH")});
    c.commit();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray fileHash(const QString &path)
{
    return QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256);
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// A root leaf of a search index written by someone else: the term "ABC", then a term that
// claims to share 0x7FFFFFFF bytes with it (each with a list of one row).
QByteArray craftedIndexLeaf()
{
    QByteArray leaf;
    leaf.append('\x00');                                   // height 0: a leaf
    leaf.append("\x03" "ABC" "\x03" "\x01\x02\x00", 8);    // the first term and its list
    leaf.append("\xff\xff\xff\xff\x07", 5);                // the shared prefix's claimed length
    leaf.append("\x01" "X" "\x03" "\x01\x02\x00", 6);
    return leaf;
}

// The keys the search of a list finds for a typed text through the list's search index; {-1}
// when the search does not use the index, {-2} when the engine refuses it.
QList<qlonglong> searchedKeys(const QString &table, const QString &text)
try {
    Connection c(sConDefData);
    const bool sales = table == QLatin1String("ss_sale");
    const QString condition = sales ? SearchToKeys(c, sFromSale, LikeAnyOf({QStringLiteral("a.linkman")}, text))
                                    : IndexedSearchToKeys(c, table, QStringLiteral("a"),
                                                          LikeAnyOf({QStringLiteral("a.name")}, text));
    if (!condition.contains(table + QStringLiteral("_fts")))
        return {-1};
    const vdb::MemTable t = c.select(
        (sales ? QStringLiteral("select a.saleid from ") + sFromSale : QStringLiteral("select a.companyid from aa_company a"))
        + QStringLiteral(" where ") + condition + QStringLiteral(" order by 1"));
    QList<qlonglong> keys;
    for (int r = 0; r < t.rowCount(); ++r)
        keys << t.value(r, 0).toLongLong();
    return keys;
} catch (const vdb::DbError &) {
    return {-2};
}

// Another copy of the program on the same folder: this test program started again with
// "--second-copy <folder> <goods id> <new name> [stay]". It renames the goods in one committed
// transaction, says "saved" or the failure, and ends; with "stay" it keeps its connection
// open until its input closes.
int secondCopy(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5)
        return 2;
    InitGlobals(args.at(2));
    RegisterConnectionDefs();
    try {
        Connection c(sConDefData);
        c.begin();
        c.exec(QStringLiteral("update aa_goods set name=? where goodsid=?"), {args.at(4), args.at(3).toLongLong()});
        c.commit();
        std::fputs("saved\n", stdout);
        std::fflush(stdout);
        if (args.size() > 5 && args.at(5) == QLatin1String("stay")) {
            char line[16];
            while (std::fgets(line, sizeof line, stdin)) {
            }
        }
    } catch (const vdb::DbError &e) {
        std::fprintf(stdout, "failed: %s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}

// Starts the second copy and waits until it has saved (and ended, unless it stays); its answer.
QString runSecondCopy(QProcess &p, int goodsId, const QString &name, bool stay)
{
    QStringList args{QStringLiteral("--second-copy"), sAppPath, QString::number(goodsId), name};
    if (stay)
        args << QStringLiteral("stay");
    p.start(QCoreApplication::applicationFilePath(), args);
    if (!p.waitForStarted(10000))
        return QStringLiteral("not started");
    if (stay) {
        while (!p.canReadLine() && p.waitForReadyRead(20000)) {
        }
        return QString::fromUtf8(p.readLine()).trimmed();
    }
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Two customers 9001 and 9002 whose names hold "恢复后的客户".
void addCompanies()
{
    Connection c(sConDefData);
    c.begin();
    for (int i : {9001, 9002})
        c.exec(QStringLiteral("insert into aa_company(companyid,name,namecode,customerflag) values(?,?,'HFKH',1)"),
               {i, QStringLiteral("恢复后的客户%1").arg(i)});
    c.commit();
}

// The backups the program writes, as a data table: 备份数据 and the exit backup.
void backupKinds()
{
    QTest::addColumn<bool>("exitBackup");
    QTest::newRow("备份数据") << false;
    QTest::newRow("exit backup") << true;
}

// The two customers of addCompanies in the live file, the index entry of 9001 left with its
// name before "（改）" was added to it.
void damageLiveIndex(const QString &key)
{
    addCompanies();
    vdb::Pool::instance().closeAll();
    changeOneIndexKey(DataFilePath(), key, 9001, QStringLiteral("（改）"));
    RegisterConnectionDefs();
}

// The customer keys a look-up of a name through the name's index finds.
QList<qlonglong> keysByIndexedName(const QString &name)
{
    Connection c(sConDefData);
    const vdb::MemTable t =
        c.select(QStringLiteral("select companyid from aa_company indexed by idx_aa_company_name where name=? order by 1"), {name});
    QList<qlonglong> keys;
    for (int r = 0; r < t.rowCount(); ++r)
        keys << t.value(r, 0).toLongLong();
    return keys;
}

} // namespace

class TestMaintenance : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;

    // A genuine backup with sql run on it is refused by restore and by the check with reason;
    // the live book is untouched and nothing is logged.
    void refusesBackupWith(const QString &sql, const QString &reason)
    {
        addGoods(1000, 4);
        const QString bak = dir->path() + QStringLiteral("/values.bak");
        QCOMPARE(BackupDataFile(bak), QString());
        {
            Connection c(bak, dir->key(), vdb::OpenOptions{});
            c.execScript(sql);
        }
        vdb::Pool::instance().closeIdle();
        const QByteArray liveBytes = fileHash(DataFilePath());
        const QString msg = RestoreDataFile(bak);
        QCOMPARE(msg, QStringLiteral("所选文件不是有效的数据备份，现有数据没有任何改动！\r\n原因：") + reason);
        QCOMPARE(CheckBackupFile(bak), reason);
        QCOMPARE(fileHash(DataFilePath()), liveBytes);
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000")).toInt(), 4);
        QCOMPARE(filesIn(sAppPath).filter(QStringLiteral(".tmp")), QStringList());
        VERIFY_ERROR_LOG_EMPTY();
    }

private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        sOperName = QStringLiteral("管理员");
        SetMaintenanceFaultHook({});
    }
    void cleanup()
    {
        SetMaintenanceFaultHook({});
        dir.reset();
    }

    // ---- names ----

    void exitBackupName()
    {
        QCOMPARE(ExitBackupFileName(QDate(2021, 7, 23), QStringLiteral("管理员")),
                 sAppPath + QStringLiteral("/自动备份数据/6.3_管理员_退出备份_20210723_data.bak"));
        QCOMPARE(ManualBackupFileName(QDate(2021, 7, 3), QStringLiteral("小王")),
                 QStringLiteral("6.3_小王_手动备份_20210703_data.bak"));
    }

    void filterMatchesBakInAnyCase()
    {
        const QString d = dir->path() + QStringLiteral("/f");
        QDir().mkpath(d);
        for (const char *n : {"a.bak", "b.BAK", "c.Bak", "d.bAk", "e.txt", "f.bak.txt", "bak"})
            QFile(d + QLatin1Char('/') + QLatin1String(n)).open(QIODevice::WriteOnly);
        QDir q(d);
        q.setNameFilters({BackupFilePattern()});
        QCOMPARE(q.entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("a.bak"), QStringLiteral("b.BAK"), QStringLiteral("c.Bak"), QStringLiteral("d.bAk")}));
        QVERIFY(BackupFileFilter().contains(BackupFilePattern()));
    }

    // ---- exit backup ----

    void exitBackupMakesFolderAndReplacesSameDay()
    {
        QVERIFY(!QFileInfo::exists(ExitBackupFolder()));
        addGoods(1000, 3);
        QVERIFY(ExitBackup());
        const QString file = ExitBackupFileName(QDate::currentDate(), sOperName);
        QVERIFY(QFileInfo::exists(file));
        addGoods(2000, 2);
        QVERIFY(ExitBackup());   // the same operator and day: one file, the second copy
        sOperName = QStringLiteral("小王");
        QVERIFY(ExitBackup());
        QCOMPARE(filesIn(ExitBackupFolder()).size(), 2);
        Connection c(file, dir->key(), vdb::OpenOptions{});
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000")).toInt(), 5);
    }

    void exitBackupFailureIsSilent()
    {
        QDir().mkpath(ExitBackupFolder());
        // the day's file name is taken by a folder
        QVERIFY(QDir().mkpath(ExitBackupFileName(QDate::currentDate(), sOperName) + QStringLiteral("/x")));
        QVERIFY(!ExitBackup());
    }

    // ---- backup and restore ----

    void backupThenRestoreRoundTrip()
    {
        addGoods(1000, 5);
        exec(QStringLiteral("update aa_goods set name=? where goodsid=1003"), {QStringLiteral("含'引号")});
        // values at the bounds: the longest name, and the longest note of four-byte characters
        // (4 MiB exactly)
        const QString longestName(32767, QChar(0x540D));
        const QString longestNote = QString::fromUcs4(U"\U0001D11E").repeated(1024 * 1024);
        exec(QStringLiteral("update aa_goods set name=?, remark=? where goodsid=1004"), {longestName, longestNote});
        const QString bak = dir->path() + QStringLiteral("/out/备份.BAK");
        QDir().mkpath(dir->path() + QStringLiteral("/out"));
        QCOMPARE(BackupDataFile(bak), QString());
        QCOMPARE(CheckBackupFile(bak), QString());
        const QByteArray bakBytes = fileBytes(bak);

        // changes after the backup
        exec(QStringLiteral("delete from aa_goods where goodsid>=1000"));
        addGoods(5000, 2);
        QCOMPARE(RestoreDataFile(bak), QString());

        // the connection definitions work again and hold the backed-up data
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000 and goodsid<5000")).toInt(), 5);
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=5000")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("select name from aa_goods where goodsid=1003")).toString(), QStringLiteral("含'引号"));
        QCOMPARE(scalar(QStringLiteral("select name from aa_goods where goodsid=1004")).toString(), longestName);
        QCOMPARE(scalar(QStringLiteral("select length(remark) || ' ' || length(cast(remark as blob)) from aa_goods where goodsid=1004")).toString(),
                 QStringLiteral("1048576 4194304"));
        QCOMPARE(fileBytes(bak), bakBytes);                  // the chosen file is untouched
        QVERIFY(!QFileInfo::exists(bak + QStringLiteral("-wal")));
        const QStringList left = filesIn(sAppPath).filter(QStringLiteral(".tmp"));
        QCOMPARE(left, QStringList());
    }

    void badRestoreFileChangesNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not a database") << "garbage";
        QTest::newRow("other key") << "otherkey";
        QTest::newRow("not a business file") << "grid";
        QTest::newRow("missing") << "missing";
        QTest::newRow("the live file itself") << "live";
    }
    void badRestoreFileChangesNothing()
    {
        QFETCH(QString, kind);
        addGoods(1000, 4);
        QString file = dir->path() + QStringLiteral("/bad.bak");
        if (kind == QLatin1String("garbage")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(8192, 'z'));
        } else if (kind == QLatin1String("otherkey")) {
            Connection c(file, QStringLiteral("another key"), vdb::OpenOptions{true, false});
            c.exec(QStringLiteral("create table aa_goods(goodsid integer)"));
        } else if (kind == QLatin1String("grid")) {
            file = GridFilePath();   // keyed alike, sound, but without the business tables
        } else if (kind == QLatin1String("live")) {
            file = DataFilePath();
        } else {
            file += QStringLiteral(".none");
        }
        const QStringList defsBefore = vdb::Pool::instance().defNames();
        const QString msg = RestoreDataFile(file);
        QVERIFY(!msg.isEmpty());
        QVERIFY2(msg.contains(QStringLiteral("没有任何改动")), qPrintable(msg));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000")).toInt(), 4);
        QCOMPARE(vdb::Pool::instance().defNames().size(), defsBefore.size());
        QCOMPARE(filesIn(sAppPath).filter(QStringLiteral(".tmp")), QStringList());
    }

    // A failure while the file is being swapped in keeps the current database.
    void restoreFailureMidwayKeepsTheLiveFile_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("copy") << "copy";
        QTest::newRow("check") << "check";
        QTest::newRow("rename-old") << "rename-old";
        QTest::newRow("rename-new") << "rename-new";
    }
    void restoreFailureMidwayKeepsTheLiveFile()
    {
        QFETCH(QString, stage);
        const QString bak = dir->path() + QStringLiteral("/good.bak");
        QCOMPARE(BackupDataFile(bak), QString());
        addGoods(1000, 3);
        SetMaintenanceFaultHook([stage](const QString &s) { return s == stage; });
        QVERIFY(!RestoreDataFile(bak).isEmpty());
        SetMaintenanceFaultHook({});
        QVERIFY(QFileInfo::exists(DataFilePath()));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000")).toInt(), 3);
        QCOMPARE(filesIn(sAppPath).filter(QStringLiteral(".tmp")), QStringList());
    }

    // A connection still open elsewhere would keep writing to the replaced file: refused.
    void restoreRefusedWhileAConnectionIsOpen()
    {
        const QString bak = dir->path() + QStringLiteral("/good.bak");
        QCOMPARE(BackupDataFile(bak), QString());
        addGoods(1000, 2);
        Connection held(sConDefData);
        held.scalar(QStringLiteral("select count(*) from aa_goods"));
        QVERIFY(!RestoreDataFile(bak).isEmpty());
        QCOMPARE(held.scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000")).toInt(), 2);
    }

    void backupToTheLiveFileIsRefused()
    {
        const QByteArray before = fileBytes(DataFilePath());
        QVERIFY(!BackupDataFile(DataFilePath()).isEmpty());
        QVERIFY(!BackupDataFile(QString()).isEmpty());
        QCOMPARE(fileBytes(DataFilePath()), before);
    }

    // ---- a backup holds the shop's data, not someone's objects ----

    // A backup keyed with the built-in key whose objects the program did not make, or made
    // otherwise, is refused with its reason before anything else is done with it: the live
    // book is untouched and nothing is written beside the chosen file. A schema past the
    // reading's bounds stops the engine within them.
    void hostileBackupIsRefused_data()
    {
        QTest::addColumn<QString>("sql");      // run on a genuine backup; "many": 5000 views
        QTest::addColumn<QString>("reason");   // the start of the reason, after "原因："
        QTest::newRow("a trigger that empties the customers")
            << "create trigger trg_wipe after insert on aa_goods begin delete from aa_company; end"
            << "备份文件中含有本程序没有的对象：触发器 trg_wipe";
        QTest::newRow("an endless view and a trigger that reads it")
            << "create view v_loop as with recursive r(n) as (select 1 union all select n+1 from r) select n from r;"
               "create trigger trg_loop after insert on aa_goods begin select count(*) from v_loop; end"
            << "备份文件中含有本程序没有的对象：视图 v_loop（共有 2 处与本程序的数据结构不符）";
        QTest::newRow("the goods table made again with other columns")
            << "drop table aa_goods; create table aa_goods (goodsid integer primary key, note text)"
            << "备份文件中的数据表 aa_goods 与本程序的定义不同（共有";
        QTest::newRow("an index on an expression")
            << "create index idx_slow on aa_goods (length(name) * length(remark))"
            << "备份文件中含有本程序没有的对象：索引 idx_slow";
        QTest::newRow("an extra table") << "create table zz_notes (x text)" << "备份文件中含有本程序没有的对象：数据表 zz_notes";
        QTest::newRow("a program trigger that does something else")
            << "drop trigger trg_ss_sale_count_ins;"
               "create trigger trg_ss_sale_count_ins after insert on ss_sale begin delete from aa_company; end"
            << "备份文件中的触发器 trg_ss_sale_count_ins 与本程序的定义不同";
        QTest::newRow("a program trigger missing") << "drop trigger trg_aa_company_fts_ai"
                                                   << "备份文件中缺少本程序的触发器 trg_aa_company_fts_ai";
        // A no-break space (char(160)) is part of a name to the engine: the words after it
        // become part of the declared type, and the column loses what they said.
        // "column words…" made again with char(160) between the words
        const auto nbsp = [](const char *table, const char *column, const QString &words) {
            return QStringLiteral("PRAGMA writable_schema=ON; update sqlite_master set sql=replace(sql, '%1 %2', '%1 %3')"
                                  " where name='%4'; PRAGMA writable_schema=OFF")
                .arg(QLatin1String(column), words, words.split(QLatin1Char(' ')).join(QStringLiteral("'||char(160)||'")),
                     QLatin1String(table));
        };
        QTest::newRow("no-break spaces: xt_tablekey.tablename without collate nocase and not null")
            << nbsp("xt_tablekey", "tablename", QStringLiteral("text collate nocase not null"))
            << "备份文件中的数据表 xt_tablekey 与本程序的定义不同";
        QTest::newRow("no-break spaces: xt_userinfo.userinfoid no longer the row key")
            << nbsp("xt_userinfo", "userinfoid", QStringLiteral("integer primary key"))
            << "备份文件中的数据表 xt_userinfo 与本程序的定义不同";
        QTest::newRow("no-break spaces: xt_rowcount.rowcnt without not null and default 0")
            << nbsp("xt_rowcount", "rowcnt", QStringLiteral("integer not null default 0"))
            << "备份文件中的数据表 xt_rowcount 与本程序的定义不同";
        QTest::newRow("no-break spaces: aa_goods.price without its default")
            << nbsp("aa_goods", "price", QStringLiteral("real default 0,")) << "备份文件中的数据表 aa_goods 与本程序的定义不同";
        const QString tooLarge = QStringLiteral("备份文件中的对象过多或对象的定义过长，不是本程序建立的文件。");
        QTest::newRow("a statement of 200 KB")
            << QStringLiteral("create view v_big as select 1 /*%1*/").arg(QString(200 * 1024, QLatin1Char('x'))) << tooLarge;
        QTest::newRow("thousands of objects") << "many" << tooLarge;
        QTest::newRow("a table statement made a select")
            << "PRAGMA writable_schema=ON;"
               "update sqlite_master set sql='CREATE TABLE aa_goodstype AS SELECT 1 AS goodstypeid' where name='aa_goodstype';"
               "PRAGMA writable_schema=OFF"
            << "文件已损坏。";
    }
    void hostileBackupIsRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        addGoods(1000, 4);
        const QString chosen = dir->path() + QStringLiteral("/chosen");
        QVERIFY(QDir().mkpath(chosen));
        const QString bak = chosen + QStringLiteral("/b.bak");
        QCOMPARE(BackupDataFile(bak), QString());
        {
            Connection c(bak, dir->key(), vdb::OpenOptions{});
            allowSchemaWrites(c);
            if (sql == QLatin1String("many"))
                c.execScript(QStringLiteral(
                    "PRAGMA writable_schema=ON;"
                    "with recursive n(i) as (select 1 union all select i+1 from n where i<5000)"
                    " insert into sqlite_master select 'view','v'||i,'v'||i,0,'CREATE VIEW v'||i||' AS SELECT 1' from n;"
                    "PRAGMA writable_schema=OFF"));
            else
                c.execScript(sql);
        }
        QCOMPARE(filesIn(chosen), QStringList{QStringLiteral("b.bak")});
        const QByteArray chosenBytes = fileHash(bak);
        vdb::Pool::instance().closeIdle();   // the live file's log folded in
        const QByteArray liveBytes = fileHash(DataFilePath());

        const QString msg = RestoreDataFile(bak);
        QVERIFY2(msg.startsWith(QStringLiteral("所选文件不是有效的数据备份，现有数据没有任何改动！\r\n原因：") + reason),
                 qPrintable(msg));
        QVERIFY2(CheckBackupFile(bak).startsWith(reason), qPrintable(CheckBackupFile(bak)));
        int steps = 0;
        try {
            vdb::readFileSchema(bak, dir->key(), true, &steps);
        } catch (const vdb::DbError &) {
        }
        QVERIFY2(steps <= vdb::kMaxSchemaReadSteps + 8, qPrintable(QString::number(steps)));

        QCOMPARE(fileHash(DataFilePath()), liveBytes);
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000")).toInt(), 4);
        QCOMPARE(fileHash(bak), chosenBytes);
        QCOMPARE(filesIn(chosen), QStringList{QStringLiteral("b.bak")});
        QCOMPARE(filesIn(sAppPath).filter(QStringLiteral(".tmp")), QStringList());
        // a file the engine itself can't read is named damaged; the engine's words of it go to
        // the error log, and nothing else does
        if (reason == QStringLiteral("文件已损坏。"))
            QVERIFY2(errorLogText().contains(QStringLiteral("malformed database schema")), qPrintable(errorLogText()));
        else
            VERIFY_ERROR_LOG_EMPTY();
    }

    // A backup whose search index holds a leaf someone else wrote restores with its indexes made
    // anew from its rows: the index is never taken from the backup, and the searches of the
    // customer list and of the sale query find the restored rows.
    void searchIndexOfBackupIsMadeAnew_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("客户目录") << "aa_company";
        QTest::newRow("业务查询") << "ss_sale";
    }
    void searchIndexOfBackupIsMadeAnew()
    {
        QFETCH(QString, table);
        {
            Connection c(sConDefData);
            c.begin();
            for (int i : {9001, 9002}) {
                c.exec(QStringLiteral("insert into aa_company(companyid,name,namecode,customerflag) values(?,?,'HFKH',1)"),
                       {i, QStringLiteral("恢复后的客户%1").arg(i)});
                c.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,companyid,linkman,billstate)"
                                      " values(?,?,'2024-06-01',?,?,0)"),
                       {i, QStringLiteral("YW-%1").arg(i), i, QStringLiteral("恢复后的联系人%1").arg(i)});
            }
            c.commit();
        }
        const QString bak = dir->path() + QStringLiteral("/crafted.bak");
        QCOMPARE(BackupDataFile(bak), QString());
        exec(QStringLiteral("delete from ss_sale where saleid>=9001"));
        exec(QStringLiteral("delete from aa_company where companyid>=9001"));
        {
            Connection c(bak, dir->key(), vdb::OpenOptions{});
            allowSchemaWrites(c);
            c.exec(QStringLiteral("insert into %1_fts_segdir(level,idx,start_block,leaves_end_block,end_block,root)"
                                  " values(7,9,0,0,0,?)")
                       .arg(table),
                   {craftedIndexLeaf()});
        }
        QCOMPARE(RestoreDataFile(bak), QString());

        QCOMPARE(searchedKeys(table, QStringLiteral("恢复后")), (QList<qlonglong>{9001, 9002}));
        QCOMPARE(searchedKeys(table, QStringLiteral("9002")), QList<qlonglong>{9002});
        QCOMPARE(scalar(QStringLiteral("select count(*) from %1_fts_segdir where level=7 and idx=9").arg(table)).toInt(), 0);
        exec(QStringLiteral("insert into %1_fts(%1_fts) values('integrity-check')").arg(table));
        VERIFY_ERROR_LOG_EMPTY();
    }

    // A backup of the program's own objects whose rows hold values the program never writes
    // is refused as well, naming the table, the row and the reason; the live book is untouched.
    void hostileValuesAreRefused_data()
    {
        QTest::addColumn<QString>("sql");      // run on a genuine backup
        QTest::addColumn<QString>("reason");   // the reason, after "原因："
        const QString row = QStringLiteral("备份文件中数据表 %1 的一行（%2=900）：");
        QTest::newRow("a customer name of 40 000 characters")
            << "insert into aa_company(companyid, name) values(900, replace(hex(zeroblob(20000)), '0', '名'))"
            << row.arg("aa_company", "companyid") + "name 长 40000 个字符，本程序最多写入 32767 个字符";
        QTest::newRow("a product name of 5 MB, never loaded")
            << "insert into aa_goods(goodsid, name) values(900, hex(zeroblob(2600000)))"
            << row.arg("aa_goods", "goodsid") + "有一个值长于 4194304 字节，本程序不会写入这样的值";
        QTest::newRow("a blob of 5 MB as a goods category, never loaded")
            << "insert into aa_goods(goodsid, name, goodstypeid) values(900, 'x', zeroblob(5000000))"
            << row.arg("aa_goods", "goodsid") + "有一个值长于 4194304 字节，本程序不会写入这样的值";
        QTest::newRow("a text of 5 MB as a flag, never loaded")
            << "insert into aa_goods(goodsid, name, myprocessflag) values(900, 'x', replace(hex(zeroblob(2600000)), '0', 'x'))"
            << row.arg("aa_goods", "goodsid") + "有一个值长于 4194304 字节，本程序不会写入这样的值";
        QTest::newRow("money as '-1e999'") << "insert into ss_sale(saleid, billcode, billstate, balance) values(900, 'XS900', 1, '-1e999')"
                                           << row.arg("ss_sale", "saleid") + "balance 不是有限的数值";
        QTest::newRow("money as 'abc'") << "insert into aa_goods(goodsid, name, price) values(900, 'x', 'abc')"
                                        << row.arg("aa_goods", "goodsid") + "price 不是有限的数值";
        QTest::newRow("an infinite amount") << "insert into ss_saledetail(saledetailid, saleid, goodsid, amt) values(900, 1, 1, 9e999)"
                                            << row.arg("ss_saledetail", "saledetailid") + "amt 不是有限的数值";
        QTest::newRow("goods categories in a loop")
            << "insert into aa_goodstype(goodstypeid, name, parentid, levelcode) values(900, 'a', 902, '01');"
               "insert into aa_goodstype(goodstypeid, name, parentid, levelcode) values(901, 'b', 900, '0101');"
               "insert into aa_goodstype(goodstypeid, name, parentid, levelcode) values(902, 'c', 901, '010101')"
            << row.arg("aa_goodstype", "goodstypeid") + "分类的上级（parentid）形成循环";
        QTest::newRow("a customer category its own parent")
            << "insert into aa_customertype(customertypeid, name, parentid, levelcode) values(900, 'a', 900, '01')"
            << row.arg("aa_customertype", "customertypeid") + "分类的上级（parentid）形成循环";
        QTest::newRow("a password hash asking 1 GiB and 30 passes")
            << "insert into aa_staff(staffid, name, loginpwd) values(900, 'x', "
               "'$argon2id$v=19$m=1048576,t=30,p=1$c2FsdHNhbHRzYWx0c2FsdA$aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g')"
            << row.arg("aa_staff", "staffid") + "loginpwd 不是本程序所用参数的密码散列";
    }
    void hostileValuesAreRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        refusesBackupWith(sql, reason);
    }

    // Each kind of value the program never writes, in each kind of column: a backup holding
    // one is refused, naming the table, the row and the reason.
    void foreignValuesAreRefused_data() { addForeignValueRows(); }
    void foreignValuesAreRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        refusesBackupWith(sql, QStringLiteral("备份文件中") + reason);
    }

    // A chosen backup that is not a regular file is never opened, and the answer says what it is.
    void notAFileIsNamed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a pipe") << "fifo" << "所选文件不是普通文件！";
        QTest::newRow("a link to /dev/zero") << "zero" << "所选文件不是普通文件！";
        QTest::newRow("a folder") << "folder" << "所选文件不是普通文件！";
        QTest::newRow("nothing") << "missing" << "文件不存在！";
    }
    void notAFileIsNamed()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        addGoods(1000, 2);
        const QString file = dir->path() + QStringLiteral("/chosen.bak");
        if (kind == QLatin1String("fifo"))
            QVERIFY(::mkfifo(QFile::encodeName(file).constData(), 0600) == 0);
        else if (kind == QLatin1String("zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(file));
        QCOMPARE(RestoreDataFile(file), QStringLiteral("恢复失败，现有数据没有任何改动！\r\n原因：") + reason);
        QCOMPARE(CheckBackupFile(file), reason);
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000")).toInt(), 2);
        VERIFY_ERROR_LOG_EMPTY();
    }

    // A genuine backup restores, of this version and of every earlier schema version (some
    // with the former 1 KiB pages); the next start's upgrade brings it to the current version,
    // where it holds exactly the objects of a new file.
    void backupOfEachVersionRestores_data()
    {
        QTest::addColumn<int>("version");   // 0: a backup of the live file
        QTest::addColumn<int>("pageSize");
        QTest::newRow("this version") << 0 << 4096;
        QTest::newRow("version 1, 1 KiB pages") << 1 << 1024;
        QTest::newRow("version 2") << 2 << 4096;
        QTest::newRow("version 3, 1 KiB pages") << 3 << 1024;
    }
    void backupOfEachVersionRestores()
    {
        QFETCH(int, version);
        QFETCH(int, pageSize);
        const QString bak = dir->path() + QStringLiteral("/old.bak");
        if (version == 0) {
            addGoods(7000, 2);
            QCOMPARE(BackupDataFile(bak), QString());
            exec(QStringLiteral("delete from aa_goods where goodsid>=7000"));
        } else {
            QCOMPARE(makeBusinessFileOfVersion(bak, dir->key(), version, pageSize), QString());
            Connection c(bak, dir->key(), vdb::OpenOptions{});
            QCOMPARE(vdb::pageSizeOf(c.handle()), pageSize);
            for (int id : {7000, 7001})
                c.exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,namecode) values(?,?,?,?)"),
                       {id, QStringLiteral("G%1").arg(id), QStringLiteral("旧版本的产品"), QStringLiteral("JBBDCP")});
        }
        QCOMPARE(CheckBackupFile(bak), QString());
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=7000")).toInt(), 0);   // the book read, as in a running program
        QCOMPARE(RestoreDataFile(bak), QString());
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=7000")).toInt(), 2);
        QCOMPARE(CheckDataFileSchema(DataFilePath(), false, QStringLiteral("数据文件")), QString());

        UpgradeDatabaseSchema();   // the next start
        VERIFY_ERROR_LOG_EMPTY();
        QCOMPARE(scalar(QStringLiteral("select cfgvalues from xt_accountset where cfgkey='dbver'")).toInt(), iAppDbVer);
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=7000")).toInt(), 2);
        Connection c(sConDefData);
        QCOMPARE(vdb::pageSizeOf(c.handle()), vdb::kPageSize);
        QCOMPARE(vdb::compareSchemas(vdb::readSchema(c), vdata::shippedBusinessSchema()).size(), 0);
    }

    // What the operator reads of a file the engine can't use names its kind in Chinese; the
    // engine's own words go to the error log only.
    void engineWordsGoToTheLogOnly_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");   // after "原因："
        QTest::newRow("a damaged page") << "page" << "文件已损坏。";
        QTest::newRow("a malformed table statement") << "schema" << "文件已损坏。";
        QTest::newRow("another key") << "otherkey" << "文件不是本程序的数据文件，或者不能用设定的数据库密钥打开。";
    }
    void engineWordsGoToTheLogOnly()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        addGoods(1000, 300);
        const QString bak = dir->path() + QStringLiteral("/engine.bak");
        if (kind == QLatin1String("otherkey")) {
            Connection c(bak, QStringLiteral("another shop's key"), vdb::OpenOptions{true, false});
            c.exec(QStringLiteral("create table aa_goods(goodsid integer)"));
        } else {
            QCOMPARE(BackupDataFile(bak), QString());
        }
        if (kind == QLatin1String("page")) {
            QFile f(bak);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.seek(f.size() / 2));
            QVERIFY(f.write(QByteArray(64, 'X')) == 64);
        } else if (kind == QLatin1String("schema")) {
            Connection c(bak, dir->key(), vdb::OpenOptions{});
            allowSchemaWrites(c);
            c.execScript(QStringLiteral("PRAGMA writable_schema=ON;"
                                        "update sqlite_master set sql='CREATE TABLE aa_goodstype(' where name='aa_goodstype';"
                                        "PRAGMA writable_schema=OFF"));
        }
        vdb::Pool::instance().closeIdle();
        const QByteArray liveBytes = fileHash(DataFilePath());
        const QString msg = RestoreDataFile(bak);
        QCOMPARE(msg, QStringLiteral("所选文件不是有效的数据备份，现有数据没有任何改动！\r\n原因：") + reason);
        QCOMPARE(CheckBackupFile(bak), reason);
        QCOMPARE(fileHash(DataFilePath()), liveBytes);
        // the engine's words are in the log, and only there
        const QString log = errorLogText();
        const QRegularExpression englishWord(QStringLiteral("[A-Za-z]{4,}"));
        QVERIFY2(log.contains(englishWord), qPrintable(log));
        QVERIFY2(!msg.contains(englishWord), qPrintable(msg));
    }

    // A database key holding place markers of a text ("%1", "%3") is used as it is: the
    // compacted file and a backup restored are keyed with it and open with it.
    void keyWithPlaceMarkersRoundTrips_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("%3 inside") << "pa%3ss";
        QTest::newRow("%1 inside") << "pa%1ss";
        QTest::newRow("%1 %2 %3, a quote and a semicolon") << "%1%2%3';--\"%L1";
    }
    void keyWithPlaceMarkersRoundTrips()
    {
        QFETCH(QString, key);
        dir.reset();
        dir = std::make_unique<TestProgramDir>(key);
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        QVERIFY(SetProgramIniValue(QStringLiteral("dbkey"), key));
        QCOMPARE(DbKey(), key);
        addGoods(1000, 300);
        exec(QStringLiteral("delete from aa_goods where goodsid>=1100"));

        QString detail;
        QCOMPARE(CompactDataFile(&detail), QStringLiteral("压缩成功！"));
        QCOMPARE(detail, QString());
        QCOMPARE(vdb::checkDatabaseFile(DataFilePath(), key, RequiredDataTables()), QString());
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000")).toInt(), 100);

        const QString bak = dir->path() + QStringLiteral("/keyed.bak");
        QCOMPARE(BackupDataFile(bak), QString());
        QCOMPARE(vdb::checkDatabaseFile(bak, key, RequiredDataTables()), QString());
        exec(QStringLiteral("delete from aa_goods where goodsid>=1000"));
        QCOMPARE(RestoreDataFile(bak), QString());
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000")).toInt(), 100);
        QCOMPARE(vdb::checkDatabaseFile(DataFilePath(), key, RequiredDataTables()), QString());
        VERIFY_ERROR_LOG_EMPTY();
    }

    // ---- compaction ----

    void compactionShrinksAndKeepsData()
    {
        addGoods(1000, 1500);
        exec(QStringLiteral("delete from aa_goods where goodsid>=1100"));
        vdb::Pool::instance().closeIdle();   // the WAL folds back into the file
        const qint64 before = QFileInfo(DataFilePath()).size();
        const qlonglong goods = scalar(QStringLiteral("select count(*) from aa_goods")).toLongLong();
        const QString sample = scalar(QStringLiteral("select name from aa_goods where goodsid=1050")).toString();
        QFile::copy(DataFilePath(), CompactWorkFile());   // left over from an earlier attempt
        QString detail;
        QCOMPARE(CompactDataFile(&detail), QStringLiteral("压缩成功！"));
        QCOMPARE(detail, QString());
        QVERIFY(QFileInfo(DataFilePath()).size() < before / 2);
        QVERIFY(!QFileInfo::exists(CompactWorkFile()));
        QVERIFY(!QFileInfo::exists(CompactOldFile()));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods")).toLongLong(), goods);
        QCOMPARE(scalar(QStringLiteral("select name from aa_goods where goodsid=1050")).toString(), sample);
        QVERIFY(!fileBytes(DataFilePath()).startsWith("SQLite format 3"));   // still encrypted
        QCOMPARE(vdb::checkDatabaseFile(DataFilePath(), QStringLiteral("wrong")).isEmpty(), false);
        QCOMPARE(vdb::Pool::instance().defNames().size(), 3);
    }

    void compactionFailureLeavesTheOriginal_data()
    {
        QTest::addColumn<QString>("stage");
        QTest::newRow("copy") << "copy";
        QTest::newRow("check") << "check";
        QTest::newRow("rename-old") << "rename-old";
        QTest::newRow("rename-new") << "rename-new";
    }
    void compactionFailureLeavesTheOriginal()
    {
        QFETCH(QString, stage);
        addGoods(1000, 300);
        exec(QStringLiteral("delete from aa_goods where goodsid>=1100"));
        SetMaintenanceFaultHook([stage](const QString &s) { return s == stage; });
        QString detail;
        QCOMPARE(CompactDataFile(&detail), QStringLiteral("压缩失败！"));
        SetMaintenanceFaultHook({});
        QVERIFY(!detail.isEmpty());
        QVERIFY(QFileInfo::exists(DataFilePath()));
        QVERIFY(!QFileInfo::exists(CompactWorkFile()));
        QVERIFY(!QFileInfo::exists(CompactOldFile()));
        QCOMPARE(vdb::checkDatabaseFile(DataFilePath(), dir->key(), RequiredDataTables()), QString());
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000")).toInt(), 100);
    }

    // An interrupted swap of an earlier run left the database only as the old copy: the next
    // compaction puts it back instead of deleting it.
    void compactionRecoversTheOnlyCopy()
    {
        addGoods(1000, 10);
        vdb::Pool::instance().closeIdle();
        QVERIFY(QFile::rename(DataFilePath(), CompactOldFile()));
        QCOMPARE(CompactDataFile(), QStringLiteral("压缩成功！"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000")).toInt(), 10);
    }

    // Another copy of the program saves a change while the new file is being made: the
    // compaction or the restore must not put in a file that misses it. It is refused with the
    // swap's answer, and the saved change stays in the data file. The second copy either
    // commits and ends (a commit its connection no longer shows), or stays connected.
    void secondCopySavesDuringTheWork_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("stay");
        QTest::newRow("compaction, the writer ends") << "compact" << false;
        QTest::newRow("compaction, the writer stays") << "compact" << true;
        QTest::newRow("restore, the writer ends") << "restore" << false;
        QTest::newRow("restore, the writer stays") << "restore" << true;
    }
    void secondCopySavesDuringTheWork()
    {
        QFETCH(QString, op);
        QFETCH(bool, stay);
        addGoods(1000, 300);
        const QString bak = dir->path() + QStringLiteral("/good.bak");
        QCOMPARE(BackupDataFile(bak), QString());
        exec(QStringLiteral("delete from aa_goods where goodsid>=1100"));
        vdb::Pool::instance().closeIdle();
        QProcess other;
        QString answer;
        // the new file is made and about to be checked: the other copy saves now
        SetMaintenanceFaultHook([&](const QString &stage) {
            if (stage == QLatin1String("check") && answer.isEmpty())
                answer = runSecondCopy(other, 1001, QStringLiteral("另一个副本改的名称"), stay);
            return false;
        });
        QString result;
        if (op == QLatin1String("compact")) {
            QString detail;
            result = CompactDataFile(&detail);
            QCOMPARE(result, QStringLiteral("压缩失败！"));
            result = detail;
        } else {
            result = RestoreDataFile(bak);
            QVERIFY2(result.contains(QStringLiteral("没有任何改动")), qPrintable(result));
        }
        SetMaintenanceFaultHook({});
        QCOMPARE(answer, QStringLiteral("saved"));
        QVERIFY2(result.contains(QStringLiteral("数据文件正被其他连接使用，请关闭其他窗口后再试。")), qPrintable(result));
        other.closeWriteChannel();
        QVERIFY(other.state() == QProcess::NotRunning || other.waitForFinished(30000));
        QCOMPARE(other.exitCode(), 0);
        // what the other copy saved is in the data file, and the program works on it
        QCOMPARE(scalar(QStringLiteral("select name from aa_goods where goodsid=1001")).toString(),
                 QStringLiteral("另一个副本改的名称"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000")).toInt(), 100);
        QCOMPARE(vdb::Pool::instance().defNames().size(), 3);
        QVERIFY(!QFileInfo::exists(CompactWorkFile()));
        QVERIFY(!QFileInfo::exists(CompactOldFile()));
        QCOMPARE(filesIn(sAppPath).filter(QStringLiteral(".tmp")), QStringList());
        // once the other copy is gone, the same work goes through
        if (op == QLatin1String("compact"))
            QCOMPARE(CompactDataFile(), QStringLiteral("压缩成功！"));
        else
            QCOMPARE(RestoreDataFile(bak), QString());
    }

    // ---- private files ----

    // Whatever the process's umask, the files and folders the tools create are the user's
    // alone: data files, manual and exit backups with their new folders, the restored and
    // the compacted data file, the error log.
    void createdFilesArePrivate()
    {
        const mode_t oldMask = ::umask(022);
        QCOMPARE(fileMode(DataFilePath()), 0600);   // made by the data-file builder
        QCOMPARE(fileMode(GridFilePath()), 0600);
        addGoods(1000, 3);
        const QString bak = dir->path() + QStringLiteral("/new/folder/b.bak");
        QCOMPARE(BackupDataFile(bak), QString());
        QCOMPARE(fileMode(bak), 0600);
        QCOMPARE(fileMode(dir->path() + QStringLiteral("/new/folder")), 0700);
        QCOMPARE(fileMode(dir->path() + QStringLiteral("/new")), 0700);
        QVERIFY(ExitBackup());
        QCOMPARE(fileMode(ExitBackupFolder()), 0700);
        QCOMPARE(fileMode(ExitBackupFileName(QDate::currentDate(), sOperName)), 0600);
        QCOMPARE(RestoreDataFile(bak), QString());
        QCOMPARE(fileMode(DataFilePath()), 0600);
        QCOMPARE(CompactDataFile(), QStringLiteral("压缩成功！"));
        QCOMPARE(fileMode(DataFilePath()), 0600);
        WriteErrorLog(0, -1, 0, QStringLiteral("T_1"), QStringLiteral("x"));
        QCOMPARE(fileMode(AppFile(QStringLiteral("ErrorLog"))), 0700);
        QCOMPARE(fileMode(ErrorLogPath()), 0600);
        // files an earlier version left readable lose the rights of others at start
        QFile ini(AppFile(QStringLiteral("VEL63Clt.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.close();
        QVERIFY(::chmod(QFile::encodeName(DataFilePath()).constData(), 0644) == 0);
        QVERIFY(::chmod(QFile::encodeName(ini.fileName()).constData(), 0644) == 0);
        MakeProgramFilesPrivate();
        QCOMPARE(fileMode(DataFilePath()), 0600);
        QCOMPARE(fileMode(ini.fileName()), 0600);
        ::umask(oldMask);
    }

    // ---- a full disk ----

    // On a small file system of its own (mounting needs root; skipped elsewhere) the tools
    // that run out of space say so, and the database is untouched.
    void fullDiskIsReportedAsSuch()
    {
        const QString outside = dir->path() + QStringLiteral("/outside.bak");
        addGoods(1000, 50);
        QCOMPARE(BackupDataFile(outside), QString());
        QTemporaryDir mnt;
        if (::mount("tmpfs", QFile::encodeName(mnt.path()).constData(), "tmpfs", 0, "size=4m") != 0)
            QSKIP("no file system can be mounted here");
        struct Unmount {
            QString path;
            ~Unmount() { ::umount2(QFile::encodeName(path).constData(), MNT_DETACH); }
        } unmount{mnt.path()};
        vdb::Pool::instance().closeAll();
        InitGlobals(mnt.path());
        QCOMPARE(vdata::createDataFiles(mnt.path(), dir->key(), true), QString());
        RegisterConnectionDefs();
        addGoods(1000, 1200);
        vdb::Pool::instance().closeIdle();
        // all but 96 KB of the file system taken
        {
            QFile filler(mnt.path() + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const qint64 room = QStorageInfo(mnt.path()).bytesAvailable() - 96 * 1024;
            QVERIFY(room > 0);
            QVERIFY(filler.write(QByteArray(int(room), 'f')) == room);
        }
        const QByteArray before = fileBytes(DataFilePath());
        QVERIFY(before.size() > 200 * 1024);

        const QString backup = BackupDataFile(mnt.path() + QStringLiteral("/b.bak"));
        QVERIFY2(backup.contains(DiskFullText()), qPrintable(backup));
        QString detail;
        QCOMPARE(CompactDataFile(&detail), QStringLiteral("压缩失败！"));
        QCOMPARE(detail, DiskFullText());
        const QString restore = RestoreDataFile(outside);
        QVERIFY2(restore.contains(DiskFullText()), qPrintable(restore));
        vdb::Pool::instance().closeAll();
        QCOMPARE(fileBytes(DataFilePath()), before);
        QCOMPARE(vdb::checkDatabaseFile(DataFilePath(), dir->key(), RequiredDataTables()), QString());
    }

    // ---- indexes made by the program ----

    // A backup whose derived indexes are wrong (one key of an ordinary index changed, its pages
    // sound; a search table emptied) restores, with both made anew from its rows and the steps
    // told in order.
    void restoreMakesIndexesFromRows_data()
    {
        QTest::addColumn<bool>("changeKey");
        QTest::addColumn<bool>("emptySearch");
        QTest::newRow("one index key changed") << true << false;
        QTest::newRow("search table emptied") << false << true;
        QTest::newRow("both") << true << true;
    }
    void restoreMakesIndexesFromRows()
    {
        QFETCH(bool, changeKey);
        QFETCH(bool, emptySearch);
        addCompanies();
        const QString bak = dir->path() + QStringLiteral("/derived.bak");
        QCOMPARE(BackupDataFile(bak), QString());
        const QString changed = QStringLiteral("恢复后的客户9001（改）");
        if (changeKey) {
            changeOneIndexKey(bak, dir->key(), 9001, QStringLiteral("（改）"));
            QVERIFY(OnlyIndexFaults(bak, dir->key()));
        }
        if (emptySearch)
            emptySearchTable(bak, dir->key(), QStringLiteral("aa_company"));
        exec(QStringLiteral("delete from aa_company where companyid>=9001"));
        QStringList steps;
        QCOMPARE(RestoreDataFile(bak, [&steps](const QString &text) { steps << text; }), QString());

        QVERIFY(!steps.isEmpty());
        for (int i = 0; i < steps.size(); ++i)
            QCOMPARE(steps.at(i), RebuildProgressText(i + 1, int(steps.size())));
        QCOMPARE(vdb::checkDatabaseFile(DataFilePath(), dir->key(), RequiredDataTables()), QString());
        QCOMPARE(keysByIndexedName(changeKey ? changed : QStringLiteral("恢复后的客户9001")), QList<qlonglong>{9001});
        QCOMPARE(searchedKeys(QStringLiteral("aa_company"), QStringLiteral("恢复后")), (QList<qlonglong>{9001, 9002}));
        VERIFY_ERROR_LOG_EMPTY();
    }

    // A backup of a live file whose index lost an entry is a backup restore takes: the live
    // file's indexes are rebuilt, the operator told, and the backup made again.
    void backupOfADamagedIndexIsMadeSound_data()
    {
        backupKinds();
    }
    void backupOfADamagedIndexIsMadeSound()
    {
        QFETCH(bool, exitBackup);
        damageLiveIndex(dir->key());
        QVERIFY(OnlyIndexFaults(DataFilePath(), dir->key()));
        const QString changed = QStringLiteral("恢复后的客户9001（改）");
        QCOMPARE(keysByIndexedName(changed), QList<qlonglong>{});

        QString target = dir->path() + QStringLiteral("/out/手动.bak");
        if (exitBackup) {
            target = ExitBackupFileName(QDate::currentDate(), sOperName);
            QVERIFY(ExitBackup());
        } else {
            QString note;
            QStringList steps;
            QCOMPARE(BackupDataFile(target, &note, [&steps](const QString &text) { steps << text; }), QString());
            QCOMPARE(note, IndexesRebuiltText());
            // the copy checked, the live file's indexes rebuilt step by step, the new copy checked
            QVERIFY(steps.size() > 2);
            QCOMPARE(steps.first(), BackupCheckText());
            QCOMPARE(steps.at(1), RebuildProgressText(1, int(steps.size()) - 2));
            QCOMPARE(steps.last(), BackupCheckText());
        }
        QVERIFY(errorLogText().contains(IndexesRebuiltText()));
        QCOMPARE(vdb::checkDatabaseFile(target, dir->key(), RequiredDataTables()), QString());
        QCOMPARE(CheckBackupFile(target), QString());
        QCOMPARE(vdb::checkDatabaseFile(DataFilePath(), dir->key(), RequiredDataTables()), QString());
        QCOMPARE(keysByIndexedName(changed), QList<qlonglong>{9001});
        QCOMPARE(filesIn(QFileInfo(target).absolutePath()).filter(QStringLiteral(".tmp")), QStringList());
    }

    // 压缩数据 of a live file whose index lost an entry succeeds: the new file's indexes are made
    // from its rows before it is checked.
    void compactionOfADamagedIndexSucceeds()
    {
        damageLiveIndex(dir->key());
        QStringList steps;
        QString detail;
        QCOMPARE(CompactDataFile(&detail, [&steps](const QString &text) { steps << text; }), QStringLiteral("压缩成功！"));
        QCOMPARE(detail, QString());
        QVERIFY(!steps.isEmpty());
        QCOMPARE(steps.last(), RebuildProgressText(int(steps.size()), int(steps.size())));
        QCOMPARE(vdb::checkDatabaseFile(DataFilePath(), dir->key(), RequiredDataTables()), QString());
        QCOMPARE(keysByIndexedName(QStringLiteral("恢复后的客户9001（改）")), QList<qlonglong>{9001});
        VERIFY_ERROR_LOG_EMPTY();
    }

    // A backup of a live file that restore would refuse is never kept as made: the previous
    // backup of that name stays, and the answer names the newest backup that restores.
    void backupThatRestoreRefusesKeepsThePreviousOne_data()
    {
        backupKinds();
    }
    void backupThatRestoreRefusesKeepsThePreviousOne()
    {
        QFETCH(bool, exitBackup);
        const QString target = exitBackup ? ExitBackupFileName(QDate::currentDate(), sOperName)
                                          : dir->path() + QStringLiteral("/out/手动.bak");
        QCOMPARE(exitBackup ? (ExitBackup() ? QString() : QStringLiteral("failed")) : BackupDataFile(target), QString());
        const QByteArray good = fileHash(target);
        exec(QStringLiteral("insert into ss_sale(saleid, billcode, billstate, balance) values(900, 'XS900', 1, 'abc')"));
        if (exitBackup) {
            QVERIFY(!ExitBackup());
        } else {
            const QString msg = BackupDataFile(target);
            QVERIFY2(msg.startsWith(QStringLiteral("备份失败！\r\n当前数据文件的数据表已损坏或含有本程序不会写入的数据")),
                     qPrintable(msg));
            QVERIFY2(msg.contains(QStringLiteral("ss_sale")), qPrintable(msg));
            QVERIFY2(msg.endsWith(QStringLiteral("最近一个可以恢复的备份文件：") + QDir::toNativeSeparators(target)),
                     qPrintable(msg));
        }
        QCOMPARE(fileHash(target), good);
        QCOMPARE(filesIn(QFileInfo(target).absolutePath()), QStringList{QFileInfo(target).fileName()});
    }

    // ---- the operator at the moment of the work ----

    // An operator deleted, set 离职 or stripped of the command's right in another copy after he
    // logged in is refused by the file tools when they work, with nothing written; the refresh
    // asks for no right.
    void operatorIsCheckedAtTheWork_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("refused");
        for (const char *command : {"backup", "restore", "compact", "refreshkey", "refreshpinyin"}) {
            for (const char *change : {"deleted", "left", "stripped"}) {
                const bool asksRight = QByteArray(command).startsWith("refresh") == false;
                QTest::addRow("%s, %s", command, change)
                    << command << change << (asksRight || QByteArray(change) != "stripped");
            }
        }
    }
    void operatorIsCheckedAtTheWork()
    {
        QFETCH(QString, command);
        QFETCH(QString, change);
        QFETCH(bool, refused);
        exec(QStringLiteral("insert into aa_staff(staffid,name,loginflag,useflag,gly_flag) values(900,'小李',1,0,0)"));
        for (const char *right : {"0103203", "0103303", "0103403"})
            exec(QStringLiteral("insert into xt_authoritydetail(staffid,tablecode) values(900,?)"), {QLatin1String(right)});
        const QString bak = dir->path() + QStringLiteral("/before.bak");
        QCOMPARE(BackupDataFile(bak), QString());
        // what each command would change
        addGoods(1000, 3);
        exec(QStringLiteral("update xt_tablekey set maxkey=5 where tablename='aa_goods'"));
        exec(QStringLiteral("update aa_goods set namecode='old'"));
        iOperStaffId = 900;
        sOperName = QStringLiteral("小李");
        if (change == QLatin1String("deleted"))
            exec(QStringLiteral("delete from aa_staff where staffid=900"));
        else if (change == QLatin1String("left"))
            exec(QStringLiteral("update aa_staff set useflag=1 where staffid=900"));
        else
            exec(QStringLiteral("delete from xt_authoritydetail where staffid=900"));
        vdb::Pool::instance().closeAll();
        const QByteArray before = fileHash(DataFilePath());
        RegisterConnectionDefs();

        const QString target = dir->path() + QStringLiteral("/out/x.bak");
        QString answer;
        if (command == QLatin1String("backup")) {
            answer = BackupDataFile(target);
        } else if (command == QLatin1String("restore")) {
            answer = RestoreDataFile(bak);
        } else if (command == QLatin1String("compact")) {
            QString detail;
            answer = CompactDataFile(&detail) + detail;
        } else {
            answer = RefreshKeys(command == QLatin1String("refreshkey") ? 0 : 1);
        }
        const QString refusal = change == QLatin1String("stripped") ? OperatorRightGoneText(QStringLiteral("小李"))
                                                                    : OperatorGoneText(QStringLiteral("小李"));
        QCOMPARE(answer.contains(refusal), refused);
        QCOMPARE(QFileInfo::exists(target), command == QLatin1String("backup") && !refused);
        vdb::Pool::instance().closeAll();
        QCOMPARE(fileHash(DataFilePath()) == before, refused);
        RegisterConnectionDefs();
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000")).toInt(), 3);
        QCOMPARE(filesIn(sAppPath).filter(QStringLiteral(".tmp")), QStringList());
    }

    // ---- key and pinyin refresh ----

    void keyRefreshSetsCountersToTheHighestKeys()
    {
        addGoods(1000, 3);   // keys written without drawing counters
        exec(QStringLiteral("delete from xt_tablekey where tablename='aa_unit'"));
        exec(QStringLiteral("delete from ss_sale"));
        exec(QStringLiteral("update xt_tablekey set maxkey=77 where tablename='ss_sale'"));
        const qlonglong tk = scalar(QStringLiteral("select maxkey from xt_tablekey where tablename='xt_tablekey'")).toLongLong();
        const int tkRows = scalar(QStringLiteral("select count(*) from xt_tablekey where tablename in ('xt_gridcfg','aa_stafflvcfg')")).toInt();
        QCOMPARE(RefreshKeys(0), QString());
        QCOMPARE(scalar(QStringLiteral("select maxkey from xt_tablekey where tablename='aa_goods'")).toInt(), 1002);
        QCOMPARE(scalar(QStringLiteral("select maxkey from xt_tablekey where tablename='aa_unit'")).toLongLong(),
                 scalar(QStringLiteral("select max(unitid) from aa_unit")).toLongLong());
        // A counter above every key stays: the keys of deleted rows are never drawn again.
        QVERIFY(scalar(QStringLiteral("select maxkey from xt_tablekey where tablename='ss_sale'")).toInt() >= 77);
        QCOMPARE(scalar(QStringLiteral("select maxkey from xt_tablekey where tablename='xt_tablekey'")).toLongLong(), tk);
        QCOMPARE(scalar(QStringLiteral("select count(*) from xt_tablekey where tablename in ('xt_gridcfg','aa_stafflvcfg')")).toInt(), tkRows);
        Connection c(sConDefData);
        c.begin();
        QCOMPARE(NextTableKey(c, QStringLiteral("aa_goods")), 1003);
        QVERIFY(NextTableKey(c, QStringLiteral("ss_sale")) > 77);
        c.commit();
    }

    void pinyinRefreshRecomputesEveryCode()
    {
        addGoods(1000, 2);
        exec(QStringLiteral("insert into aa_unit(unitid,name,namecode) values(900,?,'zz')"), {QStringLiteral("平方'米")});
        exec(QStringLiteral("update aa_company set namecode='?'"));
        QCOMPARE(RefreshKeys(1), QString());
        QCOMPARE(scalar(QStringLiteral("select namecode from aa_goods where goodsid=1000")).toString(),
                 PinyinInitials(scalar(QStringLiteral("select name from aa_goods where goodsid=1000")).toString()));
        QCOMPARE(scalar(QStringLiteral("select namecode from aa_unit where unitid=900")).toString(), PinyinInitials(QStringLiteral("平方'米")));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_company where namecode='?'")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_staff where namecode is not ")
                        + QStringLiteral("(select namecode from aa_staff s2 where s2.staffid=aa_staff.staffid)")).toInt(), 0);
    }

    // A table of the pinyin pass without a name column makes the whole refresh fail, and
    // nothing done before it stays.
    void refreshFailureRollsBackEverything()
    {
        addGoods(1000, 2);
        exec(QStringLiteral("update aa_goods set namecode='old'"));
        exec(QStringLiteral("create table aa_zzbroken (zzbrokenid integer primary key, title text)"));
        exec(QStringLiteral("insert into aa_zzbroken values(1,'x')"));
        QCOMPARE(RefreshKeys(1), QStringLiteral("刷新失败！"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where namecode<>'old'")).toInt(), 0);
        exec(QStringLiteral("update xt_tablekey set maxkey=5 where tablename='aa_goods'"));
        exec(QStringLiteral("create table ss_zzbroken (title text)"));   // no key column
        QCOMPARE(RefreshKeys(0), QStringLiteral("刷新失败！"));
        QCOMPARE(scalar(QStringLiteral("select maxkey from xt_tablekey where tablename='aa_goods'")).toInt(), 5);
    }
};

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--second-copy") == 0)
        return secondCopy(argc, argv);
    QCoreApplication app(argc, argv);
    TestMaintenance test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_maintenance.moc"
