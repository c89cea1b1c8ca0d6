// The ribbon's 业务收款, 外协付款 and 收付款查询 open their lists as child windows (a second click
// only activates the open one); 收入单 and 开支单 open a new voucher modally.
#include "ChargeTestData.h"
#include "goods/GoodsUi.h"

#include "charges/AC_ChargeEdit2.h"
#include "charges/AC_ChargeQuery1.h"
#include "charges/AC_ChargeQuery2.h"
#include "mainwin/Main.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSignalSpy>

class TestChargeCommands : public QObject {
    Q_OBJECT
private slots:
    // The shop is built and checked first, so the main window is created over data files that
    // already hold the customer and supplier; every case then runs its commands on this one
    // window.
    void initTestCase()
    {
        shop = std::make_unique<ct::Shop>();
        QVERIFY(shop->ok);
        iIdleMin = 0;
        bLoginFirstShow = false;
        main = new TFrm_Main;
        // The spy exists before show(), so a loadFinished sent while the window loads is still
        // caught; the wait below fails the run after 20 seconds without it.
        QSignalSpy done(main, &TFrm_Main::loadFinished);
        main->resize(1366, 768);
        main->show();
        QVERIFY(QTest::qWaitForWindowExposed(main));
        QVERIFY(done.wait(20000));
    }

    void childWindows_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("caption");
        QTest::newRow("receipts") << QStringLiteral("dxBarLargeButton2") << QStringLiteral("业务收款");
        QTest::newRow("payments") << QStringLiteral("dxBarLargeButton4") << QStringLiteral("外协付款");
        QTest::newRow("register") << QStringLiteral("dxBarLargeButton3") << QStringLiteral("收付款查询");
    }
    void childWindows()
    {
        QFETCH(QString, command);
        QFETCH(QString, caption);
        // The command runs twice, so a count of exactly one below shows the second run added no
        // window.
        QVERIFY(main->RunCommand(command));
        QVERIFY(main->RunCommand(command));
        int found = 0;
        for (QMdiSubWindow *sw : main->MdiArea->subWindowList()) {
            if (sw->widget() && sw->widget()->windowTitle() == caption) {
                ++found;
                QVERIFY(qobject_cast<TFrm_AC_ChargeQuery1 *>(sw->widget()) || qobject_cast<TFrm_AC_ChargeQuery2 *>(sw->widget()));
                // Each matching list is left only after its loading workers finish, so none still
                // runs when the next row starts.
                QVERIFY(WaitForWorkers(sw->widget(), 20000));
            }
        }
        QCOMPARE(found, 1);
    }

    void vouchers_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("caption");
        QTest::newRow("income") << QStringLiteral("dxBarLargeButton6") << QStringLiteral("收入单");
        QTest::newRow("expense") << QStringLiteral("dxBarLargeButton7") << QStringLiteral("开支单");
    }
    void vouchers()
    {
        QFETCH(QString, command);
        QFETCH(QString, caption);
        GoodsUi ui;
        QString seen;
        int editFlag = -1;
        // editFlag starts at -1, so the check after the command also fails when the modal dialog
        // is not a TFrm_AC_ChargeEdit2; its workers finish before it closes.
        ui.onDialog = [&](QWidget *d) {
            seen = d->windowTitle();
            if (auto *v = qobject_cast<TFrm_AC_ChargeEdit2 *>(d))
                editFlag = v->EditFlag;
            WaitForWorkers(d);
            d->close();
        };
        QVERIFY(main->RunCommand(command));
        QTRY_COMPARE(seen, caption);
        QCOMPARE(editFlag, 0);
        QVERIFY(ui.texts.isEmpty());
    }

    void cleanupTestCase()
    {
        // The window goes first, then every remaining worker is waited on, and only then is the
        // shop with its program folder released.
        delete main;
        WaitForAllWorkers();
        shop.reset();
    }

private:
    std::unique_ptr<ct::Shop> shop;
    // Owned here and deleted in cleanupTestCase().
    TFrm_Main *main = nullptr;
};

QTEST_MAIN(TestChargeCommands)
#include "test_chargecommands.moc"
