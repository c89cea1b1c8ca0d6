#include "MasterSave.h"

#include "SaveRequest.h"

#include <QJsonObject>

QString ExecMasterSave(const SaveRequest &request, int saveMode, int keepKey, int &id)
{
    const QJsonObject reply = ExecSaveRequest(request);
    if (!reply.contains(QStringLiteral("msg")))
        return QStringLiteral("保存失败！");
    const QString msg = reply.value(QStringLiteral("msg")).toString();
    if (!msg.isEmpty())
        return msg;
    id = saveMode == 2 ? keepKey : reply.value(QStringLiteral("m_pkid")).toString().toInt();
    return QString();
}
