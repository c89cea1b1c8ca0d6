// The main window's commands 客户目录 and 外协目录 open the lists as child windows with their
// tabs; a second run only activates the open window. With VEL_SHOT_DIR set it saves a
// screenshot of the customer list inside the main window.
#include "PartnerTestData.h"
#include "TestSupport.h"

#include "core/Clt_DM2.h"
#include "core/widgets/WaitLoading1.h"
#include "mainwin/Main.h"

#include <QtTest>
#include <memory>

class TestPartnerCommands : public QObject {
    Q_OBJECT
private slots:
    void commandsOpenTheLists()
    {
        TestProgramDir dir;
        QVERIFY2(dir.ok(), qPrintable(dir.error()));
        operatorIsAdmin();
        addPartners(1, 12, 1, 0);
        addPartners(13, 3, 0, 1, 0, QStringLiteral("外协"));
        TFrm_Main::TerminateHook = []() {};
        std::unique_ptr<TFrm_Main> main(new TFrm_Main);
        QSignalSpy done(main.get(), &TFrm_Main::loadFinished);
        main->show();
        QVERIFY(done.wait(20000));
        for (const QString &cmd : {QStringLiteral("B_B_CustomerList"), QStringLiteral("B_B_HouseList")}) {
            const QString caption = cmd == QLatin1String("B_B_CustomerList") ? QStringLiteral("客户目录")
                                                                             : QStringLiteral("外协目录");
            QVERIFY(main->RunCommand(cmd));
            QTRY_VERIFY(main->ChildCaptions().contains(caption));
            QVERIFY(main->TabCaptions().contains(caption));
            main->RunCommand(cmd);   // only activated the second time
            QCOMPARE(main->ChildCaptions().count(caption), 1);
        }
        QVERIFY(WaitForAllWorkers(20000));
        main->RunCommand(QStringLiteral("B_B_CustomerList"));
        if (!shotDir().isEmpty()) {
            main->resize(1400, 800);
            QTest::qWait(300);
            QVERIFY(main->grab().save(shotDir() + QStringLiteral("/customer_list_in_main.png")));
        }
        main.reset();
        delete Clt_DM1;
        Clt_DM1 = nullptr;
    }
};

QTEST_MAIN(TestPartnerCommands)
#include "test_partnercommands.moc"
