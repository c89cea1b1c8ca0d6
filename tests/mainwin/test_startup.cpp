// Start-up checks: the first missing data file's message, a data file that is empty, plain,
// of another key, damaged or not the program's (each its own message naming the file, the
// file left as it was), the data module with its three connection definitions, the engine
// test with a wrong key, and the single instance.
#include "TestSupport.h"

#include "core/Clt_DM2.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/Maintenance.h"
#include "core/ProgramFiles.h"
#include "data/Schemas.h"
#include "mainwin/Startup.h"
#include "platform/db/Database.h"
#include "platform/db/TextIndex.h"
#include "platform/sys/SingleInstance.h"

#include "ErrorLogText.h"
#include "ForeignValues.h"
#include "IndexDamage.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The start-up's checks in the entry's order, up to the login.
QString startUpMessage()
{
    QString m = MissingDataFileMessage();
    if (m.isEmpty())
        m = DataFileHeaderMessage();
    if (m.isEmpty())
        m = CreateDataModule();
    if (m.isEmpty() && !CheckDbEngine())
        m = DbEngineFailureMessage();
    return m;
}

// The files of the program folder whose names begin with `prefix`, without the logs and
// journals of the engine beside them.
QStringList filesStartingWith(const QString &folder, const QString &prefix)
{
    QStringList out;
    for (const QString &name : QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden, QDir::Name)) {
        if (!name.endsWith(QLatin1String("-wal")) && !name.endsWith(QLatin1String("-shm"))
            && !name.endsWith(QLatin1String("-journal")))
            out << name;
    }
    return out;
}

QVariant scalarOf(const QString &file, const QString &key, const QString &sql)
{
    vdb::OpenOptions o;
    o.readOnly = true;
    vdb::Connection c(file, key, o);
    return c.scalar(sql);
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
    // sql run on a sound data file (afterClose as in hostileValuesStopTheStart_data) stops
    // the start with reason; the file is not written to.
    void stopsTheStartWith(const QString &sql, const QString &reason, int afterClose)
    {
        TestProgramDir dir;
        QVERIFY(dir.ok());
        struct stat before {};
        if (afterClose > 0) {
            NoteSessionDataFile();   // the file this session started with
            QVERIFY(RememberDataFileAtClose());
            QVERIFY(DataFileAsLeftAtClose());
            QCOMPARE(::stat(QFile::encodeName(DataFilePath()).constData(), &before), 0);
        }
        {
            vdb::Connection c(sConDefData);
            c.execScript(sql);
        }
        vdb::Pool::instance().closeAll();
        if (afterClose == 2) {
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(DataFilePath()).constData(), times, 0), 0);
        }
        if (afterClose > 0)
            QVERIFY(!DataFileAsLeftAtClose());
        const QString dataName = QFileInfo(DataFilePath()).fileName();
        const QByteArray bytes = dir.readFile(dataName);
        const QString got = startUpMessage();
        QVERIFY2(got.startsWith(QStringLiteral("数据文件中含有本程序不会写入的数据，无法使用：\r\n")
                                + QDir::toNativeSeparators(DataFilePath()) + QStringLiteral("\r\n原因：") + reason),
                 qPrintable(got));
        QVERIFY(got.contains(QStringLiteral("文件没有被改动")));
        vdb::Pool::instance().closeAll();
        QCOMPARE(dir.readFile(dataName), bytes);
        delete Clt_DM1;
        Clt_DM1 = nullptr;
    }

private slots:
    void missingFiles_data()
    {
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("message");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("all three") << QStringList{"data", "grid", "update"} << "数据文件丢失！";
        QTest::newRow("grid") << QStringList{"grid"} << "表格文件丢失！";
        QTest::newRow("grid and update") << QStringList{"grid", "update"} << "表格文件丢失！";
        QTest::newRow("update") << QStringList{"update"} << "更新文件丢失！";
    }
    void missingFiles()
    {
        QFETCH(QStringList, removed);
        QFETCH(QString, message);
        TestProgramDir dir;
        QVERIFY(dir.ok());
        vdb::Pool::instance().closeAll();
        if (removed.contains(QStringLiteral("data")))
            QVERIFY(QFile::remove(DataFilePath()));
        if (removed.contains(QStringLiteral("grid")))
            QVERIFY(QFile::remove(GridFilePath()));
        if (removed.contains(QStringLiteral("update")))
            QVERIFY(QFile::remove(UpdateFilePath()));
        QCOMPARE(MissingDataFileMessage(), message);
    }

    // How the data file is spoilt, and the start of the message that tells it.
    void unusableDataFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("sound") << "sound" << QString();
        QTest::newRow("0 bytes") << "empty" << "数据文件是空的（0 字节）";
        QTest::newRow("plain, unencrypted") << "plain" << "数据文件没有加密";
        QTest::newRow("another key") << "otherkey" << "无法用设定的数据库密钥打开数据文件";
        QTest::newRow("first page damaged") << "damagedFirst" << "数据文件已损坏";
        QTest::newRow("a later page damaged") << "damagedLater" << "数据文件已损坏";
        QTest::newRow("cut short") << "truncated" << "数据文件已损坏";
        QTest::newRow("not the program's tables") << "grid" << "数据文件中没有本程序的数据表";
        QTest::newRow("a trigger the program did not make")
            << "trigger" << "数据文件的结构与本程序不符，无法使用：";
        QTest::newRow("thousands of objects") << "many" << "数据文件的结构与本程序不符，无法使用：";
        QTest::newRow("a table statement made a select") << "ctas" << "数据文件已损坏";
    }
    void unusableDataFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        TestProgramDir dir;
        QVERIFY(dir.ok());
        {
            vdb::Connection c(sConDefData);   // some pages of data
            c.begin();
            for (int i = 0; i < 300; ++i)
                c.exec(QStringLiteral("insert into aa_goods(goodsid,name) values(?,?)"), {1000 + i, QString(300, QLatin1Char('n'))});
            c.commit();
        }
        vdb::Pool::instance().closeAll();
        const QString data = DataFilePath();
        const QString dataName = QFileInfo(data).fileName();
        QByteArray bytes = dir.readFile(dataName);
        QVERIFY(bytes.size() > 64 * 1024);
        if (kind == QLatin1String("empty")) {
            bytes.clear();
        } else if (kind == QLatin1String("plain")) {
            QVERIFY(QFile::remove(data));
            vdb::Connection c(data, QString(), vdb::OpenOptions{true, false});
            c.exec(QStringLiteral("create table aa_goods(goodsid integer)"));
        } else if (kind == QLatin1String("otherkey")) {
            QVERIFY(QFile::remove(data));
            vdb::Connection c(data, QStringLiteral("another shop's key"), vdb::OpenOptions{true, false});
            c.exec(QStringLiteral("create table aa_goods(goodsid integer)"));
        } else if (kind == QLatin1String("damagedFirst")) {
            bytes.replace(200, 16, QByteArray(16, 'X'));
        } else if (kind == QLatin1String("damagedLater")) {
            bytes.replace(bytes.size() / 2, 16, QByteArray(16, 'X'));
        } else if (kind == QLatin1String("truncated")) {
            bytes.truncate(300);
        } else if (kind == QLatin1String("grid")) {
            bytes = dir.readFile(QFileInfo(GridFilePath()).fileName());
        }
        if (kind != QLatin1String("plain") && kind != QLatin1String("otherkey"))
            writeBytes(data, bytes);
        if (kind == QLatin1String("trigger")) {
            vdb::Connection c(data, dir.key(), vdb::OpenOptions{});
            c.exec(QStringLiteral("create trigger trg_wipe after insert on aa_goods begin delete from aa_company; end"));
        } else if (kind == QLatin1String("many") || kind == QLatin1String("ctas")) {
            vdb::Connection c(data, dir.key(), vdb::OpenOptions{});
            allowSchemaWrites(c);
            c.execScript(kind == QLatin1String("many")
                             ? QStringLiteral(
                                 "PRAGMA writable_schema=ON;"
                                 "with recursive n(i) as (select 1 union all select i+1 from n where i<5000)"
                                 " insert into sqlite_master select 'view','v'||i,'v'||i,0,'CREATE VIEW v'||i||' AS SELECT 1' from n;"
                                 "PRAGMA writable_schema=OFF")
                             : QStringLiteral("PRAGMA writable_schema=ON;"
                                              "update sqlite_master set sql='CREATE TABLE aa_goodstype AS SELECT 1 AS goodstypeid'"
                                              " where name='aa_goodstype';"
                                              "PRAGMA writable_schema=OFF"));
        }
        bytes = dir.readFile(dataName);
        const QString got = startUpMessage();
        QVERIFY2(message.isEmpty() ? got.isEmpty() : got.startsWith(message), qPrintable(got));
        if (!message.isEmpty()) {
            QVERIFY2(got.contains(QDir::toNativeSeparators(data)), qPrintable(got));   // names the file
            QVERIFY(got.contains(QStringLiteral("文件没有被改动")));
        }
        vdb::Pool::instance().closeAll();
        if (message.isEmpty()) {
            // a sound file the program did not leave at its close has its indexes made anew from
            // its rows: the rows stay as they were
            vdb::Connection c(data, dir.key(), vdb::OpenOptions{});
            QCOMPARE(c.scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000 and name=?"),
                              {QString(300, QLatin1Char('n'))})
                         .toInt(),
                     300);
            QCOMPARE(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        } else {
            QCOMPARE(dir.readFile(dataName), bytes);   // nothing written to it
        }
        delete Clt_DM1;
        Clt_DM1 = nullptr;
    }

    // A data file of the program's own objects holding a value the program never writes
    // stops the start with a message naming the file, the table, the row and the reason;
    // the file is not written to.
    void hostileValuesStopTheStart_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("reason");
        // 0: the file was never left by the program; 1: written after the program closed it;
        // 2: the same, with its write time set back to what it was
        QTest::addColumn<int>("afterClose");
        const QString longName =
            QStringLiteral("insert into aa_company(companyid, name) values(900, replace(hex(zeroblob(20000)), '0', '名'))");
        const QString longNameReason =
            QStringLiteral("数据文件中数据表 aa_company 的一行（companyid=900）：name 长 40000 个字符，本程序最多写入 32767 个字符");
        QTest::newRow("a customer name of 40 000 characters") << longName << longNameReason << 0;
        QTest::newRow("the same, written after the program closed the file") << longName << longNameReason << 1;
        QTest::newRow("the same, and the write time set back") << longName << longNameReason << 2;
        QTest::newRow("a blob of 5 MB as a goods category")
            << "insert into aa_goods(goodsid, name, goodstypeid) values(900, 'x', zeroblob(5000000))"
            << "数据文件中数据表 aa_goods 的一行（goodsid=900）：有一个值长于 4194304 字节，本程序不会写入这样的值" << 0;
        QTest::newRow("money as 'abc'") << "insert into ss_sale(saleid, billcode, billstate, balance) values(900, 'XS900', 1, 'abc')"
                                        << "数据文件中数据表 ss_sale 的一行（saleid=900）：balance 不是有限的数值" << 0;
        QTest::newRow("customer categories in a loop")
            << "insert into aa_customertype(customertypeid, name, parentid, levelcode) values(900, 'a', 901, '01');"
               "insert into aa_customertype(customertypeid, name, parentid, levelcode) values(901, 'b', 900, '0101')"
            << "数据文件中数据表 aa_customertype 的一行（customertypeid=900）：分类的上级（parentid）形成循环" << 0;
        QTest::newRow("a password hash of other parameters")
            << "update aa_staff set loginpwd='$argon2id$v=19$m=1048576,t=30,p=1$c2FsdHNhbHQ$aGFzaA' where staffid="
               "(select min(staffid) from aa_staff)"
            << "数据文件中数据表 aa_staff 的一行（staffid=" << 0;
    }
    void hostileValuesStopTheStart()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        QFETCH(int, afterClose);
        stopsTheStartWith(sql, reason, afterClose);
    }

    // Each kind of value the program never writes, in each kind of column, stops the start.
    void foreignValuesStopTheStart_data() { addForeignValueRows(); }
    void foreignValuesStopTheStart()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        stopsTheStartWith(sql, QStringLiteral("数据文件中") + reason, 0);
    }

    // The file the program left at its close is not read again for values at the next start;
    // a write-ahead log beside it, or a copy of the file put in its place, is.
    void fileLeftAtCloseIsNotReadAgain()
    {
        TestProgramDir dir;
        QVERIFY(dir.ok());
        {
            vdb::Connection c(sConDefData);
            c.execScript(QStringLiteral("insert into ss_sale(saleid, billcode, billstate, balance) values(900, 'XS900', 1, 'abc')"));
        }
        // as if the program had left the file so: its rows are trusted as its own
        NoteSessionDataFile();
        QVERIFY(RememberDataFileAtClose());
        QCOMPARE(startUpMessage(), QString());
        vdb::Pool::instance().closeAll();
        // a log beside it holds more of the file
        const QString wal = DataFilePath() + QStringLiteral("-wal");
        {
            QFile f(wal);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        QVERIFY(!DataFileAsLeftAtClose());
        QVERIFY(QFile::remove(wal));
        QVERIFY(DataFileAsLeftAtClose());
        // the same bytes copied in are another file
        const QString copy = DataFilePath() + QStringLiteral(".copy");
        QVERIFY(QFile::copy(DataFilePath(), copy));
        QVERIFY(QFile::remove(DataFilePath()));
        QVERIFY(QFile::rename(copy, DataFilePath()));
        QVERIFY(!DataFileAsLeftAtClose());
        QVERIFY(startUpMessage().contains(QStringLiteral("balance 不是有限的数值")));
        vdb::Pool::instance().closeAll();
        delete Clt_DM1;
        Clt_DM1 = nullptr;
    }

    // A data file of every schema version the program has written starts, before and after
    // the login's upgrade brings it to the current version.
    void dataFileOfEachVersionStarts_data()
    {
        QTest::addColumn<int>("version");   // 0: the shipped file
        QTest::addColumn<int>("pageSize");
        QTest::newRow("shipped") << 0 << 4096;
        QTest::newRow("version 1, 1 KiB pages") << 1 << 1024;
        QTest::newRow("version 2, 1 KiB pages") << 2 << 1024;
        QTest::newRow("version 3") << 3 << 4096;
        QTest::newRow("version 4") << 4 << 4096;
    }
    void dataFileOfEachVersionStarts()
    {
        QFETCH(int, version);
        QFETCH(int, pageSize);
        TestProgramDir dir;
        QVERIFY(dir.ok());
        vdb::Pool::instance().closeAll();
        if (version > 0)
            QCOMPARE(makeBusinessFileOfVersion(DataFilePath(), dir.key(), version, pageSize), QString());
        QCOMPARE(startUpMessage(), QString());
        UpgradeDatabaseSchema();
        VERIFY_ERROR_LOG_EMPTY();
        vdb::Pool::instance().closeAll();
        QCOMPARE(startUpMessage(), QString());
        delete Clt_DM1;
        Clt_DM1 = nullptr;
    }

    // A file put in the data file's place while the program runs is not recorded at the close
    // as the one the program left (the next start reads it whole); the session's own file, and
    // one the program put in place itself, are.
    void onlyTheSessionsFileIsRecordedAtClose_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("the file the session checked") << "none" << true;
        QTest::newRow("another file renamed over it") << "renamed" << false;
        QTest::newRow("another file copied over it in place") << "copiedInPlace" << false;
        QTest::newRow("the same bytes copied in as a new file") << "sameBytesNewFile" << false;
        QTest::newRow("compacted by the program") << "compacted" << true;
    }
    void onlyTheSessionsFileIsRecordedAtClose()
    {
        QFETCH(QString, change);
        QFETCH(bool, recorded);
        TestProgramDir dir;
        QVERIFY(dir.ok());
        QVERIFY(CheckDbEngine());   // the start's check notes the session's file
        QVERIFY(RememberDataFileAtClose());
        QVERIFY(DataFileAsLeftAtClose());
        const QString data = DataFilePath();
        const QString other = dir.path() + QStringLiteral("/other.mdb");
        if (change == QLatin1String("renamed") || change == QLatin1String("copiedInPlace"))
            QCOMPARE(makeBusinessFileOfVersion(other, dir.key(), iAppDbVer, vdb::kPageSize), QString());
        else if (change == QLatin1String("sameBytesNewFile"))
            QVERIFY(QFile::copy(data, other));
        struct stat before {};
        QCOMPARE(::stat(QFile::encodeName(data).constData(), &before), 0);
        if (change == QLatin1String("renamed") || change == QLatin1String("sameBytesNewFile")) {
            QVERIFY(QFile::remove(data));
            QVERIFY(QFile::rename(other, data));
        } else if (change == QLatin1String("copiedInPlace")) {
            const QByteArray bytes = dir.readFile(QStringLiteral("other.mdb"));
            writeBytes(data, bytes);
            struct stat after {};
            QCOMPARE(::stat(QFile::encodeName(data).constData(), &after), 0);
            QCOMPARE(after.st_ino, before.st_ino);   // the same file, other bytes
        } else if (change == QLatin1String("compacted")) {
            QCOMPARE(CompactDataFile(), QStringLiteral("压缩成功！"));
        }
        vdb::Pool::instance().closeAll();
        QCOMPARE(RememberDataFileAtClose(), recorded);
        QCOMPARE(DataFileAsLeftAtClose(), recorded);
        VERIFY_ERROR_LOG_EMPTY();
    }

    // A layout file whose objects are not the program's own is set aside whole under a new
    // name (nothing of it runs) and made anew from the shipped layouts; the operator is told
    // once.
    void gridFileSetAsideAndMadeAnew_data()
    {
        QTest::addColumn<QString>("sql");   // empty: the file keyed otherwise
        QTest::addColumn<QString>("reason");
        QTest::newRow("a trigger on xt_gridcfg calling the program's functions")
            << "create trigger trg_grid after update on xt_gridcfg begin"
               " update xt_gridcfg set m_colwidth=len(gridname)+datediff('d',now(),now()); end"
            << "表格文件中含有本程序没有的对象：触发器 trg_grid";
        QTest::newRow("a view") << "create view v_grid as select * from xt_gridcfg" << "表格文件中含有本程序没有的对象：视图 v_grid";
        QTest::newRow("another table") << "create table zz_grid(x)" << "表格文件中含有本程序没有的对象：数据表 zz_grid";
        QTest::newRow("its index dropped") << "drop index idx_xt_gridcfg_gridname"
                                           << "表格文件中的数据表 xt_gridcfg 与本程序的定义不同";
        QTest::newRow("a column added") << "alter table xt_gridcfg add column zz text"
                                        << "表格文件中的数据表 xt_gridcfg 与本程序的定义不同";
        QTest::newRow("another key") << QString() << QString();
    }
    void gridFileSetAsideAndMadeAnew()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        TestProgramDir dir;
        QVERIFY(dir.ok());
        vdb::Pool::instance().closeAll();
        const QString grid = GridFilePath();
        const QString gridName = QFileInfo(grid).fileName();
        if (sql.isEmpty()) {
            QVERIFY(QFile::remove(grid));
            QCOMPARE(vdata::createDataFile(vdata::Which::Grid, grid, QStringLiteral("another shop's key"), false), QString());
        } else {
            vdb::Connection c(grid, dir.key(), vdb::OpenOptions{});
            c.execScript(sql);
        }
        const qlonglong shippedRows = [&] {
            vdb::Connection m(QStringLiteral(":memory:"), QString(), {});
            m.execScript(vdata::shippedSql(vdata::Which::Grid));
            return m.scalar(QStringLiteral("select count(*) from xt_gridcfg")).toLongLong();
        }();
        const QByteArray bytes = dir.readFile(gridName);
        bool stop = true;
        const QString got = GridFileMessage(&stop);
        QVERIFY(!stop);
        QVERIFY2(got.startsWith(QStringLiteral("表格文件无法使用：\r\n") + QDir::toNativeSeparators(grid)
                                + QStringLiteral("\r\n原因：") + reason),
                 qPrintable(got));
        QVERIFY2(got.contains(QStringLiteral("程序已按自带的设置重新建立表格文件")), qPrintable(got));
        // set aside whole, never removed, and nothing of it ran
        const QStringList aside = filesStartingWith(dir.path(), gridName + QStringLiteral(".损坏-"));
        QCOMPARE(aside.size(), 1);
        QVERIFY2(got.contains(QDir::toNativeSeparators(dir.path() + QLatin1Char('/') + aside.first())), qPrintable(got));
        QCOMPARE(dir.readFile(aside.first()), bytes);
        // the new file is the shipped one
        QCOMPARE(GridFileFault(grid), QString());
        QCOMPARE(scalarOf(grid, dir.key(), QStringLiteral("select count(*) from xt_gridcfg")).toLongLong(), shippedRows);
        // told once: the next start finds the file sound
        QCOMPARE(GridFileMessage(&stop), QString());
        QVERIFY(!stop);
        QCOMPARE(filesStartingWith(dir.path(), gridName + QStringLiteral(".损坏-")).size(), 1);
        VERIFY_ERROR_LOG_ONLY_ENGINE_WORDS("A_20002");
    }

    void soundGridAndUpdateFilesPass()
    {
        TestProgramDir dir;
        QVERIFY(dir.ok());
        vdb::Pool::instance().closeAll();
        const QByteArray grid = fileSha256(GridFilePath());
        const QByteArray update = fileSha256(UpdateFilePath());
        bool stop = true;
        QCOMPARE(GridFileMessage(&stop), QString());
        QVERIFY(!stop);
        QCOMPARE(UpdateFileMessage(), QString());
        QCOMPARE(fileSha256(GridFilePath()), grid);
        QCOMPARE(fileSha256(UpdateFilePath()), update);
        QCOMPARE(filesStartingWith(dir.path(), QFileInfo(GridFilePath()).fileName() + QStringLiteral(".")).size(), 0);
        VERIFY_ERROR_LOG_EMPTY();
    }

    // An upgrade file holding anything but the program's own statements is refused at the
    // start with its reason, before anything opens the data file; the upgrade run anyway
    // applies nothing to the book and logs the reason.
    void updateFileOfOtherStatementsRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("reason");
        QTest::newRow("a planted trigger statement")
            << "insert into detaildb(recid,content,flag,versionno) values(9999,"
               "'create trigger trg_zero after insert on ss_sale begin update ss_sale set balance=0 where saleid=new.saleid; end',0,3)"
            << "更新文件中含有本程序没有的升级语句（recid=9999）";
        QTest::newRow("a shipped statement changed")
            << "update detaildb set content=content||'; create view v_x as select 1' where recid=(select min(recid) from detaildb)"
            << "更新文件中的升级语句（recid=";
        QTest::newRow("a shipped statement moved to another version")
            << "update detaildb set versionno=versionno+1 where recid=(select max(recid) from detaildb where versionno=3)"
            << "更新文件中的升级语句（recid=";
        QTest::newRow("a shipped statement removed") << "delete from detaildb where recid=(select max(recid) from detaildb)"
                                                     << "更新文件中缺少本程序的升级语句（recid=";
        QTest::newRow("a trigger in the update file itself")
            << "create trigger trg_upd after update on detaildb begin select 1; end"
            << "更新文件中含有本程序没有的对象：触发器 trg_upd";
    }
    void updateFileOfOtherStatementsRefused()
    {
        QFETCH(QString, sql);
        QFETCH(QString, reason);
        TestProgramDir dir;
        QVERIFY(dir.ok());
        vdb::Pool::instance().closeIdle();
        QCOMPARE(makeBusinessFileOfVersion(DataFilePath(), dir.key(), 2, vdb::kPageSize), QString());
        {
            vdb::Connection u(UpdateFilePath(), dir.key(), vdb::OpenOptions{});
            u.execScript(sql);
        }
        vdb::Pool::instance().closeIdle();
        const QByteArray data = fileSha256(DataFilePath());
        const QByteArray update = fileSha256(UpdateFilePath());
        const QString got = UpdateFileMessage();
        QVERIFY2(got.startsWith(QStringLiteral("更新文件与本程序不符，无法使用：\r\n") + QDir::toNativeSeparators(UpdateFilePath())
                                + QStringLiteral("\r\n原因：") + reason),
                 qPrintable(got));
        QVERIFY(got.contains(QStringLiteral("数据没有升级")));
        QCOMPARE(fileSha256(DataFilePath()), data);
        QCOMPARE(fileSha256(UpdateFilePath()), update);
        QVERIFY(!QFileInfo::exists(DataFilePath() + QStringLiteral("-wal")));
        VERIFY_ERROR_LOG_EMPTY();

        // the upgrade itself, run all the same, touches nothing of the book
        const qlonglong objects =
            scalarOf(DataFilePath(), dir.key(), QStringLiteral("select count(*) from sqlite_master")).toLongLong();
        UpgradeDatabaseSchema();
        vdb::Pool::instance().closeIdle();
        QCOMPARE(scalarOf(DataFilePath(), dir.key(), QStringLiteral("select cfgvalues from xt_accountset where cfgkey='dbver'"))
                     .toString(),
                 QStringLiteral("2"));
        QCOMPARE(scalarOf(DataFilePath(), dir.key(), QStringLiteral("select count(*) from sqlite_master")).toLongLong(), objects);
        const QString log = errorLogText();
        QVERIFY2(log.contains(QStringLiteral("U_10002")) && log.contains(reason), qPrintable(log));
        QCOMPARE(fileSha256(UpdateFilePath()), update);
    }

    // A data file the program did not leave at its last close (put in place while it was
    // closed) has its indexes and search tables made from its rows before the login uses it; the
    // file it left itself is not read again, nor written.
    void derivedIndexesAreMadeAtStart_data()
    {
        QTest::addColumn<bool>("leftAtClose");
        QTest::newRow("put in place while closed") << false;
        QTest::newRow("left at close") << true;
    }
    void derivedIndexesAreMadeAtStart()
    {
        QFETCH(bool, leftAtClose);
        TestProgramDir dir;
        QVERIFY(dir.ok());
        {
            vdb::Connection c(sConDefData);
            c.begin();
            for (int i : {9001, 9002})
                c.exec(QStringLiteral("insert into aa_company(companyid,name,namecode,customerflag) values(?,?,'TWGG',1)"),
                       {i, QStringLiteral("图文广告%1").arg(i)});
            c.commit();
        }
        vdb::Pool::instance().closeAll();
        changeOneIndexKey(DataFilePath(), dir.key(), 9001, QStringLiteral("（改）"));
        emptySearchTable(DataFilePath(), dir.key(), QStringLiteral("aa_company"));
        if (leftAtClose) {
            NoteSessionDataFile();   // the file this session started with
            QVERIFY(RememberDataFileAtClose());
        }
        const QString dataName = QFileInfo(DataFilePath()).fileName();
        const QByteArray before = dir.readFile(dataName);

        QCOMPARE(startUpMessage(), QString());
        vdb::Pool::instance().closeAll();
        if (leftAtClose) {
            QCOMPARE(dir.readFile(dataName), before);
        } else {
            QCOMPARE(vdb::checkDatabaseFile(DataFilePath(), dir.key()), QString());
            vdb::Connection c(DataFilePath(), dir.key(), vdb::OpenOptions{});
            QCOMPARE(c.scalar(QStringLiteral("select companyid from aa_company indexed by idx_aa_company_name where name=?"),
                              {QStringLiteral("图文广告9001（改）")})
                         .toLongLong(),
                     9001);
            const QString candidates =
                vdb::textIndexCandidates(c, QStringLiteral("aa_company"), QStringLiteral("图文广告"));
            QVERIFY(!candidates.isEmpty());
            QCOMPARE(c.scalar(QStringLiteral("select count(*) from (") + candidates + QLatin1Char(')')).toInt(), 2);
        }
        VERIFY_ERROR_LOG_EMPTY();
        delete Clt_DM1;
        Clt_DM1 = nullptr;
    }

    void dataModuleAndEngine()
    {
        TestProgramDir dir;
        QVERIFY(dir.ok());
        QCOMPARE(CreateDataModule(), QString());
        QCOMPARE(CreateDataModule(), QString());   // again (compaction): still three definitions
        QCOMPARE(vdb::Pool::instance().defNames().size(), 3);
        QVERIFY(CheckDbEngine());
        // a data file keyed with another key fails the engine test
        vdb::Pool::instance().registerDef(sConDefData, DataFilePath(), QStringLiteral("not-the-key"));
        QVERIFY(!CheckDbEngine());
        delete Clt_DM1;
        Clt_DM1 = nullptr;
    }

    void twoStartsGetNewDefinitionNames()
    {
        InitGlobals(QStringLiteral("/tmp"));
        const QString first = sConDefData;
        InitGlobals(QStringLiteral("/tmp"));
        QVERIFY(first != sConDefData);
        QCOMPARE(sConDefData.size(), 38 + QStringLiteral("_Pool_Clt_DBName_6.3").size());
    }

    void secondCopyIsRefused()
    {
        const QString name = QStringLiteral("vel-test-") + QUuid::createUuid().toString();
        QVERIFY(vsys::acquireSingleInstance(name));
        QVERIFY(!vsys::acquireSingleInstance(name));   // a second holder of the same name
    }
};

QTEST_MAIN(TestStartup)
#include "test_startup.moc"
