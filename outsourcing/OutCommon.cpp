#include "OutCommon.h"

#include "core/DataAccess.h"
#include "core/widgets/Clt_Common.h"

QVector<QPair<int, QString>> PrintStylesOfKind(int kind)
{
    vdb::MemTable t;
    // A set defaultstyle (1) sorts before the others whatever the store's order of 0 and 1.
    RunQuery(t, qmOrdered, QStringLiteral("pr_printcfg"), QStringLiteral("printcfgid,stylename"),
             QStringLiteral("defaultstyle desc,flag,curno asc,printcfgid asc"), 0, QString(), 1,
             QStringLiteral("flag=") + QString::number(kind));
    QVector<QPair<int, QString>> out;
    for (int r = 0; r < t.rowCount(); ++r)
        out.append({t.value(r, 0).toInt(), t.value(r, 1).toString()});
    return out;
}

QString OutRightDeniedText(const QString &module, const QString &operation)
{
    return RightDeniedText(QStringLiteral("员工目录->员工资料->") + module, operation);
}
