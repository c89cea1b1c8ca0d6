#pragma once
// Small helpers of the main-window tests: statements on the business file and the day's
// error log as text.

#include "core/DataAccess.h"
#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "platform/db/Database.h"
#include "ErrorLogText.h"

#include <QFile>

inline void execSql(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    c.exec(sql, p);
}

inline QVariant scalarSql(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    return c.scalar(sql, p);
}

inline void clearErrorLog()
{
    QFile::remove(ErrorLogPath());
}

// A staff member who may log in. password empty: no password; a null QVariant stores NULL.
inline void addStaff(int id, const QString &name, const QVariant &password, bool admin = false, int idleMin = 0,
                     int useflag = 0, int loginflag = 1, const QStringList &rights = {})
{
    QVariant stored = password;
    if (password.isValid() && !password.isNull() && !password.toString().isEmpty())
        stored = HashPassword(password.toString());
    vdb::Connection c(sConDefData);
    c.exec(QStringLiteral("insert into aa_staff(staffid,tablecode,name,namecode,department_name,useflag,loginflag,gly_flag,"
                          "sjy_flag,ywy_flag,sk_flag,fk_flag,loginpwd,idlemin,printpreview,defaultprint) "
                          "values(?,?,?,?,?,?,?,?,0,0,0,0,?,?,1,1)"),
           {id, QStringLiteral("YG%1").arg(id, 4, 10, QLatin1Char('0')), name, name.toUpper(), QStringLiteral("业务部"),
            useflag, loginflag, admin ? 1 : 0, stored, idleMin});
    int key = 100 * id;
    for (const QString &r : rights)
        c.exec(QStringLiteral("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values(?,?,?)"),
               {key++, id, r});
}
