// Screenshots of the login, the main window and its ribbon for a look at them under a real X
// server:  xvfb-run -a -s "-screen 0 1600x1000x24" build/tests/demo_mainwin <folder>
#include "TestSupport.h"

#include "core/Globals.h"
#include "core/widgets/WaitLoading1.h"
#include "mainwin/About.h"
#include "mainwin/Clt_LoginUser.h"
#include "mainwin/Main.h"
#include "platform/sys/IdleTime.h"
#include "platform/ui/PopupEdit.h"
#include "platform/ui/Ribbon.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {
QString g_out;

// The 400 ms wait lets windows repaint before the whole screen is grabbed.
void shot(const QString &name)
{
    QTest::qWait(400);
    QApplication::primaryScreen()->grabWindow(0).save(g_out + QLatin1Char('/') + name + QStringLiteral(".png"));
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    g_out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QDir().mkpath(g_out);
    TestProgramDir dir;
    if (!dir.ok())
        return 1;
    // Copies the shipped update log into the program folder, for the update-log command further
    // down.
    QFile::copy(sourceDir() + QStringLiteral("/mainwin/dist/TP_updatelog6.3.txt"),
                AppFile(QStringLiteral("TP_updatelog6.3.txt")));
    vsys::installIdleTracker();
    TFrm_Main::TerminateHook = []() {};

    {
        // The login dialog lives on the stack; its timers capture it by reference, which holds
        // because exec() blocks until the queued clicks close it.
        TFrm_Clt_LoginUser login(nullptr);
        login.iMode = 1;
        QTimer::singleShot(2500, [&login]() {
            shot(QStringLiteral("1_login"));
            login.Box_LoginUser->showPopup();
            QTimer::singleShot(1500, [&login]() {
                shot(QStringLiteral("2_login_picker"));
                login.Box_LoginUser->closePopup();
                login.Box_LoginUser->setText(QStringLiteral("admin"));
                login.MaskEdit1->setText(QStringLiteral("888888"));
                login.BitBtn1->click();
            });
        });
        login.exec();
    }
    // Exit code 2 tells a failed login apart from a failed folder setup (1).
    if (!bLoginOK)
        return 2;

    auto *main = new TFrm_Main;
    EnsureWaitWindow();
    main->setGeometry(QApplication::primaryScreen()->availableGeometry());
    main->show();
    // This spy is connected after show(), so it only waits for a loadFinished that comes later,
    // for up to 20 s.
    QSignalSpy done(main, &TFrm_Main::loadFinished);
    done.wait(20000);
    shot(QStringLiteral("3_main"));
    // The bill windows as a clerk meets them.
    main->dxRibbon1->setCurrentPage(1);
    main->RunCommand(QStringLiteral("B_Y_NewShd"));
    shot(QStringLiteral("3a_new_sale_bill"));
    main->RunCommand(QStringLiteral("B_Y_BillHzTj"));
    shot(QStringLiteral("3b_outsourcing_query"));
    main->dxRibbon1->setCurrentPage(2);
    main->RunCommand(QStringLiteral("dxBarLargeButton3"));
    shot(QStringLiteral("3c_charge_register"));
    // Any message box from here on (全部关闭's question, a missing update log) is answered
    // with its default button.
    auto *answer = new QTimer(main);
    QObject::connect(answer, &QTimer::timeout, []() {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            if (QAbstractButton *b = box->defaultButton() ? box->defaultButton() : box->buttons().value(0))
                b->click();
    });
    answer->start(700);
    main->B_C_QbgbClick();

    main->dxRibbon1->setCurrentPage(3);
    main->RunCommand(QStringLiteral("B_M_Updatelog"));
    shot(QStringLiteral("4_statistics_updatelog"));

    main->dxRibbon1->setCurrentPage(4);
    main->dxRibbon1->applicationButton()->click();
    shot(QStringLiteral("5_app_menu"));
    main->dxRibbon1->applicationMenu()->hide();

    main->dxRibbon1->setCurrentPage(0);
    // Five windows are opened and then arranged with B_C_PpClick for the tiled picture.
    for (const char *c : {"B_B_CustomerList", "B_B_HouseList", "B_B_StaffList", "B_Y_BillCx", "B_S_SysLog"})
        main->RunCommand(QString::fromLatin1(c));
    main->B_C_PpClick();
    shot(QStringLiteral("6_tiled"));

    // Armed before B_M_AboutClick so it runs while the about window is up. It shoots the screen
    // and closes whatever modal window is active.
    QTimer::singleShot(1200, []() {
        shot(QStringLiteral("7_about"));
        if (QWidget *m = QApplication::activeModalWidget())
            m->close();
    });
    main->B_M_AboutClick();

    // After locking, the login dialog that appears is given the password and confirmed; the shot
    // is taken first, while it is still locked.
    QTimer::singleShot(2000, []() {
        shot(QStringLiteral("8_lock"));
        if (auto *l = qobject_cast<TFrm_Clt_LoginUser *>(QApplication::activeModalWidget())) {
            l->MaskEdit1->setText(QStringLiteral("888888"));
            l->BitBtn1->click();
        }
    });
    main->B_S_LockClick();
    // Waits up to 20 s more, either for another loadFinished or until the timeout.
    done.wait(20000);
    delete main;
    return 0;
}
