// Data files of an earlier version (1 KiB pages, schema version 1) on real keyed files: they
// still open, and the schema upgrade brings them to the current page size and indexes with
// every row kept; a conversion that fails its check leaves the file as it was.
#include "ErrorLogText.h"
#include "TestSupport.h"

#include "core/Clt_DM2.h"
#include "core/DataAccess.h"
#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "core/Maintenance.h"
#include "platform/db/Database.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QtTest>

using vdb::Connection;

namespace {

int pageSizeOfFile()
{
    Connection c(sConDefData);
    return vdb::pageSizeOf(c.handle());
}

qlonglong scalar(const QString &sql)
{
    Connection c(sConDefData);
    return c.scalar(sql).toLongLong();
}

QString dbver()
{
    Connection c(sConDefData);
    return c.scalar(QStringLiteral("select cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'")).toString();
}

} // namespace

class TestPageSize : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir.reset(new TestProgramDir());
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        QCOMPARE(pageSizeOfFile(), vdb::kPageSize);
        // some books, then the file as an earlier version wrote it
        {
            Connection c(sConDefData);
            c.begin();
            for (int i = 1; i <= 500; ++i)
                c.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,companyid,billstate) values(?,?,?,1,?)"),
                       {i, QStringLiteral("YW%1").arg(i), QStringLiteral("2026-10-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                        i % 3});
            for (const char *t : {"ss_sale", "ot_out", "ac_charge", "xt_log"}) {
                c.exec(QStringLiteral("drop trigger trg_%1_count_ins").arg(QLatin1String(t)));
                c.exec(QStringLiteral("drop trigger trg_%1_count_del").arg(QLatin1String(t)));
            }
            for (const char *t : {"ss_sale", "ot_out"})
                for (const char *k : {"ins", "del", "upd"})
                    c.exec(QStringLiteral("drop trigger trg_%1_due_%2").arg(QLatin1String(t), QLatin1String(k)));
            c.exec(QStringLiteral("drop table xt_rowcount"));
            c.exec(QStringLiteral("drop index idx_ss_sale_billdate"));
            c.exec(QStringLiteral("create index idx_ss_sale_billdate on ss_sale (billdate)"));
            c.exec(QStringLiteral("update xt_accountset set cfgvalues='1' where typeflag=1 and cfgkey='dbver'"));
            c.commit();
        }
        vdb::Pool::instance().closeAll();
        const QString live = DataFilePath(), old = live + QStringLiteral(".1k");
        {
            Connection c(live, dir->key(), vdb::OpenOptions{true, false});
            c.execScript(QStringLiteral("ATTACH DATABASE '%1' AS o KEY '%2'; PRAGMA o.cipher_page_size=1024;"
                                        " SELECT sqlcipher_export('o'); DETACH DATABASE o;")
                             .arg(old, dir->key()));
        }
        QVERIFY(QFile::remove(live));
        QFile::remove(live + QStringLiteral("-wal"));
        QFile::remove(live + QStringLiteral("-shm"));
        QVERIFY(QFile::rename(old, live));
        RegisterConnectionDefs();
        QCOMPARE(pageSizeOfFile(), vdb::kLegacyPageSize);   // the earlier file opens
        iAppDbVer = 2;
    }
    void cleanup()
    {
        SetMaintenanceFaultHook({});
        dir.reset();
    }

    void upgradeConvertsTheFile()
    {
        UpgradeDatabaseSchema();
        QVERIFY2(!QFileInfo::exists(ErrorLogPath()), qPrintable(errorLogText()));
        QCOMPARE(pageSizeOfFile(), vdb::kPageSize);
        QCOMPARE(dbver(), QStringLiteral("2"));
        QCOMPARE(Connection(sConDefData).select(QStringLiteral("PRAGMA index_info(idx_ss_sale_billdate)")).rowCount(), 2);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ss_sale")), 500);
        QCOMPARE(scalar(QStringLiteral("select rowcnt from xt_rowcount where tablename='ss_sale'")), 500);
        QCOMPARE(scalar(QStringLiteral("select sum(saleid) from ss_sale where billstate=1")), 41750);   // 1+4+...+499
        // a second start finds nothing to do
        UpgradeDatabaseSchema();
        QVERIFY(!QFileInfo::exists(ErrorLogPath()));
        QCOMPARE(pageSizeOfFile(), vdb::kPageSize);
    }

    void failedConversionLeavesTheFile()
    {
        SetMaintenanceFaultHook([](const QString &stage) { return stage == QLatin1String("check"); });
        QVERIFY(!ConvertDataFilePageSize());
        QCOMPARE(pageSizeOfFile(), vdb::kLegacyPageSize);
        QCOMPARE(scalar(QStringLiteral("select count(*) from ss_sale")), 500);
        QVERIFY(errorLogText().contains(QStringLiteral("A_20003")));
    }

private:
    std::unique_ptr<TestProgramDir> dir;
};

QTEST_GUILESS_MAIN(TestPageSize)
#include "tst_pagesize.moc"
