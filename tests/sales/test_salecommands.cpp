// The main window's command 业务查询 opens the sale query as a child window with its tab; a
// second run only activates the open window.
#include "MasterDataTestData.h"
#include "TestSupport.h"

#include "core/Clt_DM2.h"
#include "mainwin/Main.h"

#include <QtTest>
#include <memory>

class TestSaleCommands : public QObject {
    Q_OBJECT
private slots:
    void queryOpensOnce()
    {
        TestProgramDir dir;
        QVERIFY2(dir.ok(), qPrintable(dir.error()));
        operatorIsAdmin();
        TFrm_Main::TerminateHook = []() {};
        std::unique_ptr<TFrm_Main> main(new TFrm_Main);
        QSignalSpy done(main.get(), &TFrm_Main::loadFinished);
        main->show();
        QVERIFY(done.wait(20000));
        const QString caption = QStringLiteral("业务查询");
        QVERIFY(main->RunCommand(QStringLiteral("B_Y_BillCx")));
        QTRY_VERIFY(main->ChildCaptions().contains(caption));
        QVERIFY(main->TabCaptions().contains(caption));
        main->RunCommand(QStringLiteral("B_Y_BillCx"));
        QCOMPARE(main->ChildCaptions().count(caption), 1);
        QVERIFY(WaitForAllWorkers(20000));
        main.reset();
        delete Clt_DM1;
        Clt_DM1 = nullptr;
    }
};

QTEST_MAIN(TestSaleCommands)
#include "test_salecommands.moc"
