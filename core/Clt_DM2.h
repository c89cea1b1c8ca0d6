#pragma once
// The shared data module: the three pooled connection definitions, the memory tables that
// several windows share, the report user functions and the update component's addresses.
// One instance (Clt_DM1), made at start-up before the login.

#include "platform/db/MemTable.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class TClt_DM1 {
public:
    TClt_DM1();
    ~TClt_DM1();

    // Shared memory tables; each user refills them before use.
    vdb::MemTable FDM_GridCfg;
    vdb::MemTable FDM_LabelCfg;
    vdb::MemTable FDM_Treeview;
    vdb::MemTable FDM_UserInfo;
    vdb::MemTable FDM_GoodsPrice;
    vdb::MemTable FDM_PrintFile;
    vdb::MemTable FDM_PrintData1;
    vdb::MemTable FDM_PrintData2;

    // Update component: the version number and the addresses of the information file and the
    // setup program, built from the update host setting.
    QString updateVersion() const { return QStringLiteral("1"); }
    QString updateInfoUrl() const;
    QStringList updateFileList() const;

    // Evaluates a report user function (AmtToCN, NumToCN, AmtToNum; the name in any case).
    // Any other name gives an invalid (unassigned) value.
    static QVariant frxReport1UserFunction(const QString &methodName, const QVariantList &params);
};

extern TClt_DM1 *Clt_DM1;

// (Re)creates the three pooled connection definitions (business data, grid layouts, upgrade
// statements) with the database key. Failures are swallowed: they show at the first connection.
void RegisterConnectionDefs(TClt_DM1 *dm = nullptr);
// The update host (scheme and host): the setting "updatehost" in VEL63Clt.ini, else the default.
QString UpdateHost();
