// Two copies of the program started together on a data file of an earlier schema version
// (each waits for one start file, then runs the start-up upgrade at once): the upgrade
// statements are applied once, neither copy fails, and the file ends at the current version
// with exactly the program's objects.
#include "ErrorLogText.h"
#include "TestSupport.h"

#include "core/Globals.h"
#include "core/Maintenance.h"
#include "platform/db/Database.h"
#include "tests/support/RaceStart.h"

#include <QFile>
#include <QtTest>
#include <memory>

class TestUpgradeRace : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;

private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
    }
    void cleanup() { dir.reset(); }

    void twoCopiesUpgradeOnce_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("from version 2") << 2;
        QTest::newRow("from version 3") << 3;
    }
    void twoCopiesUpgradeOnce()
    {
        QFETCH(int, version);
        QVERIFY(iAppDbVer > version);
        for (int round = 0; round < 3; ++round) {
            vdb::Pool::instance().closeIdle();
            QCOMPARE(makeBusinessFileOfVersion(DataFilePath(), dir->key(), version, vdb::kPageSize), QString());
            QFile::remove(ErrorLogPath());
            const QString start = dir->path() + QStringLiteral("/race-start-%1-%2").arg(version).arg(round);
            const QStringList replies = racestart::runRace(QStringLiteral(VEL_UPGRADE_HELPER),
                                                           {{dir->path(), start}, {dir->path(), start}}, start);
            QCOMPARE(replies, QStringList({QStringLiteral("ok"), QStringLiteral("ok")}));
            VERIFY_ERROR_LOG_EMPTY();
            {
                vdb::Connection c(sConDefData);
                QCOMPARE(c.scalar(QStringLiteral("select cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'")).toInt(),
                         iAppDbVer);
            }
            vdb::Pool::instance().closeIdle();
            QCOMPARE(CheckDataFileSchema(DataFilePath(), false, QStringLiteral("数据文件")), QString());
        }
    }
};

QTEST_MAIN(TestUpgradeRace)
#include "tst_upgraderace.moc"
