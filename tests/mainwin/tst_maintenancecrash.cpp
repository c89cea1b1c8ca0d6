// The file tools killed at each of their steps (as by a power cut), then the start-up
// recovery run as on the next start: the data file is whole and holds the newest data, and
// nothing of the interrupted run is left behind. The process umask is 022 here, so every
// private file proves its rights were set at creation.
#include "TestSupport.h"

#include "core/Clt_DM2.h"
#include "core/Globals.h"
#include "core/Maintenance.h"
#include "mainwin/Startup.h"
#include "platform/db/Database.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

using vdb::Connection;

namespace {

void addGoods(int first, int n, int padding = 200)
{
    Connection c(sConDefData);
    c.begin();
    for (int i = first; i < first + n; ++i)
        c.exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,namecode) values(?,?,?,?)"),
               {i, QStringLiteral("G%1").arg(i), QString(padding, QLatin1Char('x')), QStringLiteral("X")});
    c.commit();
}

int goodsIn(const QString &file, const QString &key)
{
    Connection c(file, key, vdb::OpenOptions{false, true});
    return c.scalar(QStringLiteral("select count(*) from aa_goods where goodsid>=1000")).toInt();
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Every file's last change an hour back: the next start comes later.
void ageFiles(const QString &folder)
{
    for (const QString &name : filesIn(folder)) {
        QFile f(folder + QLatin1Char('/') + name);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime);
    }
}

const QStringList kDataFiles{QStringLiteral("TP_datacfg6.3.mdb"), QStringLiteral("TP_gridcfg6.3.mdb"),
                             QStringLiteral("TP_updatecfg6.3.mdb")};

} // namespace

class TestMaintenanceCrash : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { ::umask(022); }

    // op: backup (into the exit-backup folder, over an older copy of the same name),
    // restore (of a backup holding 5 goods over a database holding 8) or compact.
    // step: where the process is killed; "none" lets it finish.
    // goods: what the data file holds after the restart; replaced: the new, smaller file
    // (restored or compacted) is in place;
    // exitBackup: goods in the exit backup afterwards.
    void killedAtEveryStep_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("goods");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<int>("exitBackup");
        QTest::newRow("backup, copy opened") << "backup" << "backup-opened" << 8 << false << 5;
        QTest::newRow("backup, copy written") << "backup" << "backup-copied" << 8 << false << 5;
        QTest::newRow("backup, finished") << "backup" << "none" << 8 << false << 8;
        QTest::newRow("restore, copied beside") << "restore" << "restore-copied" << 8 << false << 5;
        QTest::newRow("restore, copy checked") << "restore" << "restore-checked" << 8 << false << 5;
        QTest::newRow("restore, old kept") << "restore" << "swap-kept" << 8 << false << 5;
        QTest::newRow("restore, marker written") << "restore" << "swap-marked" << 8 << false << 5;
        QTest::newRow("restore, renamed") << "restore" << "swap-renamed" << 5 << true << 5;
        QTest::newRow("restore, marker removed") << "restore" << "swap-unmarked" << 5 << true << 5;
        QTest::newRow("restore, finished") << "restore" << "none" << 5 << true << 5;
        QTest::newRow("compact, copy written") << "compact" << "compact-copied" << 8 << false << 5;
        QTest::newRow("compact, vacuumed") << "compact" << "compact-vacuumed" << 8 << false << 5;
        QTest::newRow("compact, checked") << "compact" << "compact-checked" << 8 << false << 5;
        QTest::newRow("compact, old kept") << "compact" << "swap-kept" << 8 << false << 5;
        QTest::newRow("compact, marker written") << "compact" << "swap-marked" << 8 << false << 5;
        QTest::newRow("compact, renamed") << "compact" << "swap-renamed" << 8 << true << 5;
        QTest::newRow("compact, marker removed") << "compact" << "swap-unmarked" << 8 << true << 5;
        QTest::newRow("compact, finished") << "compact" << "none" << 8 << true << 5;
    }
    void killedAtEveryStep()
    {
        QFETCH(QString, op);
        QFETCH(QString, step);
        QFETCH(int, goods);
        QFETCH(bool, replaced);
        QFETCH(int, exitBackup);
        TestProgramDir dir;
        QVERIFY2(dir.ok(), qPrintable(dir.error()));
        sOperName = QStringLiteral("管理员");
        const QString exitBak = ExitBackupFileName(QDate::currentDate(), sOperName);
        const QString restoreFrom = dir.path() + QStringLiteral("/out/5.bak");

        // 5 goods in the exit backup and the restore file, 8 in the database (with free pages)
        addGoods(1000, 5);
        QVERIFY(ExitBackup());
        QCOMPARE(BackupDataFile(restoreFrom), QString());
        addGoods(2000, 3);
        addGoods(5000, 800, 2000);
        Connection(sConDefData).exec(QStringLiteral("delete from aa_goods where goodsid>=5000"));
        vdb::Pool::instance().closeAll();
        const qint64 sizeBefore = QFileInfo(DataFilePath()).size();

        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VEL_TEST_CRASH_AT"), step);
        helper.setProcessEnvironment(env);
        QStringList args{dir.path(), op};
        if (op == QLatin1String("backup"))
            args << exitBak;
        else if (op == QLatin1String("restore"))
            args << restoreFrom;
        helper.start(QStringLiteral(VEL_CRASH_HELPER), args);
        QVERIFY(helper.waitForFinished(-1));
        if (step == QLatin1String("none"))
            QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0,
                     helper.readAllStandardError().constData());
        else
            QCOMPARE(helper.exitStatus(), QProcess::CrashExit);   // killed at the step, not before

        // whatever the interrupted run left is private to the user
        for (const QString &folder : {dir.path(), ExitBackupFolder()}) {
            for (const QString &name : filesIn(folder))
                QVERIFY2((fileMode(folder + QLatin1Char('/') + name) & 077) == 0, qPrintable(name));
        }
        QCOMPARE(fileMode(ExitBackupFolder()), 0700);

        // the next start
        ageFiles(dir.path());
        ageFiles(ExitBackupFolder());
        RecoverDataFiles(QDateTime::currentDateTime().addSecs(-15 * 60));
        QCOMPARE(MissingDataFileMessage(), QString());
        QCOMPARE(DataFileHeaderMessage(), QString());
        QCOMPARE(vdb::checkDatabaseFile(DataFilePath(), dir.key(), RequiredDataTables()), QString());
        QCOMPARE(goodsIn(DataFilePath(), dir.key()), goods);
        QCOMPARE(QFileInfo(DataFilePath()).size() < sizeBefore / 2, replaced);
        QCOMPARE(fileMode(DataFilePath()), 0600);
        // (a process killed while it had the database open leaves its WAL, part of the database)
        QStringList left = filesIn(dir.path());
        left.removeAll(QStringLiteral("TP_datacfg6.3.mdb-wal"));
        left.removeAll(QStringLiteral("TP_datacfg6.3.mdb-shm"));
        QCOMPARE(left.join(QLatin1Char(' ')), kDataFiles.join(QLatin1Char(' ')));
        QCOMPARE(filesIn(ExitBackupFolder()), QStringList{QFileInfo(exitBak).fileName()});
        QCOMPARE(goodsIn(exitBak, dir.key()), exitBackup);
        QCOMPARE(fileMode(exitBak), 0600);
        RegisterConnectionDefs();
        QVERIFY(CheckDbEngine());
    }

    // An earlier version's two-rename swap, cut between the renames, left the database only
    // as its old copy: the start puts it back.
    void oldCopyOfAnEarlierVersionIsPutBack_data()
    {
        QTest::addColumn<QString>("oldName");
        QTest::newRow("compaction") << "bak";
        QTest::newRow("restore") << ".restore-old.tmp";
    }
    void oldCopyOfAnEarlierVersionIsPutBack()
    {
        QFETCH(QString, oldName);
        TestProgramDir dir;
        QVERIFY(dir.ok());
        addGoods(1000, 4);
        vdb::Pool::instance().closeAll();
        QVERIFY(QFile::rename(DataFilePath(), AppFile(oldName)));
        QFile stray(AppFile(QStringLiteral("temp.mdb")));   // the new file of that swap
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        ageFiles(dir.path());
        RecoverDataFiles(QDateTime::currentDateTime().addSecs(-15 * 60));
        QCOMPARE(MissingDataFileMessage(), QString());
        QCOMPARE(filesIn(dir.path()).join(QLatin1Char(' ')), kDataFiles.join(QLatin1Char(' ')));
        QCOMPARE(goodsIn(DataFilePath(), dir.key()), 4);
    }

    // Only the program's own leftovers, only old ones, and nothing while a swap is pending.
    void leftoversAreRecognisedByNameAndAge()
    {
        TestProgramDir dir;
        QVERIFY(dir.ok());
        vdb::Pool::instance().closeAll();
        const QString hex(32, QLatin1Char('a'));
        const QStringList ours{QStringLiteral(".restore-") + hex + QStringLiteral(".tmp"),
                               QStringLiteral(".restore-") + hex + QStringLiteral(".tmp-journal"),
                               QStringLiteral(".temp.mdb.") + hex + QStringLiteral(".tmp"),
                               QStringLiteral(".x.bak.") + hex + QStringLiteral(".tmp-wal"),
                               QStringLiteral("temp.mdb"), QStringLiteral("bak"), QStringLiteral(".restore-old.tmp")};
        const QStringList foreign{QStringLiteral("notes.tmp"), QStringLiteral(".restore-1234.tmp"),
                                  QStringLiteral("temp.mdb.txt"), QStringLiteral("my.bak"),
                                  QStringLiteral(".x.bak.") + hex + QStringLiteral(".tmp.keep")};
        for (const QString &n : ours + foreign) {
            QFile f(AppFile(n));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString marker = SwapMarkerFile(DataFilePath());
        QFile m(marker);
        QVERIFY(m.open(QIODevice::WriteOnly));
        m.close();
        ageFiles(dir.path());
        const QDateTime cutoff = QDateTime::currentDateTime().addSecs(-15 * 60);
        QCOMPARE(RemoveMaintenanceLeftovers(cutoff), QStringList());   // a swap is pending
        QVERIFY(QFile::remove(marker));
        QFile young(AppFile(QStringLiteral(".restore-") + QString(32, QLatin1Char('b')) + QStringLiteral(".tmp")));
        QVERIFY(young.open(QIODevice::WriteOnly));   // another copy may be writing it just now
        young.close();
        QCOMPARE(RemoveMaintenanceLeftovers(cutoff).size(), ours.size());
        QStringList expected = kDataFiles + foreign + QStringList{QFileInfo(young).fileName()};
        expected.sort();
        QCOMPARE(filesIn(dir.path()), expected);
    }
};

QTEST_MAIN(TestMaintenanceCrash)
#include "tst_maintenancecrash.moc"
