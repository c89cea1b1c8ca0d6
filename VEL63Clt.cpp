// The program's entry: runs the start-up steps and then the message loop.
#include "core/Globals.h"
#include "platform/db/Database.h"
#include "platform/sys/SingleInstance.h"

#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMessageBox>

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
    app.setApplicationDisplayName(sSoftTitle + FormatVersion(dSoftVer));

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
    // The login and the main window follow here.
    return 0;
}
