// Start-up checks: the first missing data file's message, the data module with its three
// connection definitions, the engine test with a wrong key, and the single instance.
#include "TestSupport.h"

#include "core/Clt_DM2.h"
#include "core/Globals.h"
#include "mainwin/Startup.h"
#include "platform/db/Database.h"
#include "platform/sys/SingleInstance.h"

#include <QFile>
#include <QUuid>
#include <QtTest>

class TestStartup : public QObject {
    Q_OBJECT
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
