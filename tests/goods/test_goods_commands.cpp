// The ribbon commands 计量单位, 产品分类, 客户分类 and 外协分类 open their windows modally over the
// main window, each on its own table and with its caption.
#include "GoodsUi.h"
#include "TestSupport.h"

#include "core/Globals.h"
#include "core/widgets/Worker.h"
#include "goods/AA_UnitList.h"
#include "billframe/Clt_TreeList.h"
#include "mainwin/Main.h"

#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

// Qt test that starts the main window under a TestProgramDir, logged in as admin, then for each
// data row runs a ribbon command and inspects the window it opens through GoodsUi's onDialog hook.
// initTestCase must see loadFinished before any command runs. The shared main pointer is deleted
// in cleanupTestCase. The hook tells the windows apart by class: a unit list is counted by its
// model rows, and a tree list by its TableName and top-level items.
class TestGoodsCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        sOperName = QStringLiteral("admin");
        sOperRole = QStringLiteral("管理员权限");
        sOperRights.clear();
        iIdleMin = 0;
        bLoginFirstShow = false;
        main = new TFrm_Main;
        // The spy exists before show() so that a loadFinished emitted while showing is not missed.
        QSignalSpy done(main, &TFrm_Main::loadFinished);
        main->resize(1366, 768);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QVERIFY(done.wait(20000));
    }

    void opens_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("table");
        QTest::newRow("units") << QStringLiteral("B_B_UnitList") << QStringLiteral("计量单位") << QStringLiteral("aa_unit");
        QTest::newRow("goods") << QStringLiteral("B_B_ChargeType") << QStringLiteral("产品分类")
                               << QStringLiteral("aa_goodstype");
        QTest::newRow("customers") << QStringLiteral("B_B_CustomerType") << QStringLiteral("客户分类")
                                   << QStringLiteral("aa_customertype");
        QTest::newRow("suppliers") << QStringLiteral("B_B_GoodsType") << QStringLiteral("外协分类")
                                   << QStringLiteral("aa_providertype");
    }
    void opens()
    {
        QFETCH(QString, command);
        QFETCH(QString, caption);
        QFETCH(QString, table);
        GoodsUi ui;
        QString seenCaption, seenTable;
        // Stays -1 if the window matches neither class, so the rows > 0 check fails.
        int rows = -1;
        ui.onDialog = [&](QWidget *d) {
            seenCaption = d->windowTitle();
            // Lets background loading finish before the rows are counted, or the count could be
            // zero.
            WaitForWorkers(d);
            if (auto *list = qobject_cast<TFrm_AA_UnitList *>(d)) {
                seenTable = QStringLiteral("aa_unit");
                rows = list->FDM_Master1.rowCount();
            } else if (auto *tree = qobject_cast<TFrm_Clt_TreeList *>(d)) {
                seenTable = tree->TableName;
                rows = tree->TreeView1->topLevelItemCount();
                QCOMPARE(tree->PickMode, 0);
            }
            d->close();
        };
        QVERIFY(main->RunCommand(command));
        // The hook may run after RunCommand returns, so this polls until the caption arrives.
        QTRY_COMPARE(seenCaption, caption);
        QCOMPARE(seenTable, table);
        QVERIFY(rows > 0);
        QVERIFY(ui.texts.isEmpty());
    }

    void cleanupTestCase()
    {
        delete main;
        // Runs after the delete so that no worker outlives the test.
        WaitForAllWorkers();
    }

private:
    std::unique_ptr<TestProgramDir> dir;
    TFrm_Main *main = nullptr;
};

QTEST_MAIN(TestGoodsCommands)
#include "test_goods_commands.moc"
