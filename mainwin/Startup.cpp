#include "Startup.h"

#include "bills/PrintEngine.h"
#include "core/Clt_DM2.h"
#include "core/Globals.h"
#include "platform/db/Database.h"

#include <QFileInfo>

QString MissingDataFileMessage()
{
    if (!QFileInfo::exists(DataFilePath()))
        return QStringLiteral("数据文件丢失！");
    if (!QFileInfo::exists(GridFilePath()))
        return QStringLiteral("表格文件丢失！");
    if (!QFileInfo::exists(UpdateFilePath()))
        return QStringLiteral("更新文件丢失！");
    return QString();
}

QString CreateDataModule()
{
    try {
        if (!Clt_DM1)
            Clt_DM1 = new TClt_DM1();
        else
            RegisterConnectionDefs(Clt_DM1);
        RegisterReportFunctions();
    } catch (const std::exception &e) {
        return QStringLiteral("系统启动失败！详细信息：") + QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("系统启动失败！详细信息：");
    }
    return QString();
}

bool CheckDbEngine()
{
    try {
        vdb::Connection c(sConDefData);
        c.scalar(QStringLiteral("select count(*) from sqlite_master"));
        return true;
    } catch (const vdb::DbError &) {
        return false;
    }
}
