// The program's entry: runs the start-up steps and then the message loop.
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "mainwin/Clt_LoginUser.h"
#include "mainwin/Main.h"
#include "platform/db/Database.h"
#include "platform/sys/IdleTime.h"
#include "platform/sys/SingleInstance.h"
#include "platform/ui/Icons.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>

namespace {

void showInfo(const QString &text)
{
    QMessageBox::information(nullptr, QStringLiteral("提示"), text);
}

bool checkDataFiles()
{
    if (!QFileInfo::exists(DataFilePath())) {
        showInfo(QStringLiteral("数据文件丢失！"));
        return false;
    }
    if (!QFileInfo::exists(GridFilePath())) {
        showInfo(QStringLiteral("表格文件丢失！"));
        return false;
    }
    if (!QFileInfo::exists(UpdateFilePath())) {
        showInfo(QStringLiteral("更新文件丢失！"));
        return false;
    }
    return true;
}

void registerConnectionDefs()
{
    const QString key = DbKey();
    auto &pool = vdb::Pool::instance();
    pool.closeAll();
    pool.registerDef(sConDefData, DataFilePath(), key);
    pool.registerDef(sConDefGrid, GridFilePath(), key);
    pool.registerDef(sConDefUpdate, UpdateFilePath(), key);
}

bool checkDbEngine()
{
    try {
        vdb::Connection c(sConDefData);
        return true;
    } catch (const vdb::DbError &) {
        return false;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));

    InitGlobals(QCoreApplication::applicationDirPath());
    app.setApplicationName(sSoftTitle + FormatVersion(dSoftVer));
    app.setWindowIcon(vui::icon(QStringLiteral("app")));
    // The main window never closes itself; the shut-down worker ends the program.
    app.setQuitOnLastWindowClosed(false);

    if (!vsys::acquireSingleInstance(app.applicationName()))
        return 0;
    if (!checkDataFiles())
        return 0;
    try {
        registerConnectionDefs();
    } catch (const std::exception &e) {
        showInfo(QStringLiteral("系统启动失败！详细信息：") + QString::fromUtf8(e.what()));
        return 0;
    }
    if (!checkDbEngine()) {
        showInfo(QStringLiteral("当前操作系统未安装数据库引擎！"));
        return 0;
    }
    vsys::installIdleTracker();

    // Login (start-up mode: the schema upgrade runs first).
    {
        TFrm_Clt_LoginUser login(nullptr);
        login.iMode = 1;
        login.exec();
    }
    if (!bLoginOK)
        return 0;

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
    return 0;
}
