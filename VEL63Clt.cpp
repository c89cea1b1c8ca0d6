// The program's entry: runs the start-up steps and then the message loop.
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "mainwin/Clt_LoginUser.h"
#include "mainwin/Main.h"
#include "mainwin/Startup.h"
#include "platform/db/Database.h"
#include "platform/sys/IdleTime.h"
#include "platform/sys/SingleInstance.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Translations.h"

#include <QApplication>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>

namespace {

void showInfo(const QString &text)
{
    QMessageBox::information(nullptr, QStringLiteral("提示"), text);
}

} // namespace

int main(int argc, char *argv[])
{
    // Data files, backups, logs and settings are private to the user from their creation.
    RestrictNewFiles();
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Qt's own dialogs and the buttons of message boxes speak Chinese too, already before login.
    vui::installQtChinese(app);

    InitGlobals(QCoreApplication::applicationDirPath());
    app.setApplicationName(sSoftTitle + FormatVersion(dSoftVer));
    app.setWindowIcon(vui::icon(QStringLiteral("app")));
    // The main window never closes itself; the shut-down worker ends the program.
    app.setQuitOnLastWindowClosed(false);

    if (!vsys::acquireSingleInstance(app.applicationName()))
        return 0;
    // A settings file too large to read is set aside before any setting (the key first) is read.
    const QString iniAside = SetAsideOversizeProgramIni();
    if (!iniAside.isEmpty())
        showInfo(iniAside);
    // Interrupted maintenance of an earlier run: finished or rolled back, its leftovers
    // (older than a quarter of an hour) removed.
    RecoverDataFiles(QDateTime::currentDateTime().addSecs(-15 * 60));
    const QString missing = MissingDataFileMessage();
    if (!missing.isEmpty()) {
        showInfo(missing);
        return 0;
    }
    const QString unusable = DataFileHeaderMessage();
    if (!unusable.isEmpty()) {
        showInfo(unusable);
        return 0;
    }
    // The layout and upgrade files are checked before any connection writes them: a layout
    // file that fails is set aside and made anew, an upgrade file that fails ends the start.
    bool gridStop = false;
    const QString gridNote = GridFileMessage(&gridStop);
    if (!gridNote.isEmpty())
        showInfo(gridNote);
    if (gridStop)
        return 0;
    const QString updateFault = UpdateFileMessage();
    if (!updateFault.isEmpty()) {
        showInfo(updateFault);
        return 0;
    }
    const QString dmFault = CreateDataModule();
    if (!dmFault.isEmpty()) {
        showInfo(dmFault);
        return 0;
    }
    vsys::installIdleTracker();

    // Login (start-up mode): the data file's whole check runs on a thread of its own while
    // the login window shows; the schema upgrade and the remembered login wait for it. A file
    // that fails ends the program with the reason, untouched.
    const QString refused = StartUpLogin();
    if (!refused.isEmpty()) {
        showInfo(refused);
        return 0;
    }
    if (!bLoginOK) {
        WaitForAllWorkers(10000);
        RememberDataFileAtClose();
        return 0;
    }

    // First-run company prompt: an administrator while the company name is still the shipped one.
    vdb::MemTable userInfo;
    RunQuery(userInfo, qmOrdered, QStringLiteral("xt_userinfo"), QStringLiteral("username"),
             QStringLiteral("userinfoid asc"), 0, QString(), 1, QString());
    if (sOperRole.contains(QStringLiteral("管理员")) && !userInfo.isEmpty()
        && userInfo.value(0, QStringLiteral("username")).toString().contains(QStringLiteral("栖墨")))
        RunUserInfoDialog(0, true);

    auto *mainWindow = new TFrm_Main(nullptr);
    EnsureWaitWindow();
    // Maximised; the normal size fills the screen too, so a desktop without a window manager
    // (or one that ignores the request) still shows the whole window.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        mainWindow->setGeometry(screen->availableGeometry());
    mainWindow->showMaximized();
    app.exec();

    WaitForAllWorkers(10000);
    delete mainWindow;
    delete Frm_WaitLoading1;
    Frm_WaitLoading1 = nullptr;
    // The next start need not read the rows of the file this run leaves behind.
    RememberDataFileAtClose();
    return 0;
}
