#pragma once
// Staff members and departments on the business file of a test folder, and the answering of
// the next information or question box.

#include "core/Globals.h"
#include "core/widgets/Worker.h"
#include "platform/db/Database.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

inline QVariant scalarSql(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    return c.scalar(sql, p);
}

inline void execSql(const QString &sql, const vdb::Params &p = {})
{
    try {
        vdb::Connection c(sConDefData);
        c.exec(sql, p);
    } catch (const std::exception &e) {
        qWarning("%s: %s", qPrintable(sql), e.what());
        throw;
    }
}

inline void addDepartment(int id, const QString &name, int useflag = 0)
{
    execSql(QStringLiteral("insert into aa_department(departmentid,name,namecode,useflag) values(?,?,'',?)"),
            {id, name, useflag});
}

// Staff members id first..first+n-1 (the shipped administrator is 1).
inline void addStaffRows(int first, int n, const QString &dept, int useflag = 0, const QString &namePrefix = QStringLiteral("员工"))
{
    vdb::Connection c(sConDefData);
    c.begin();
    for (int k = first; k < first + n; ++k)
        c.exec(QStringLiteral("insert into aa_staff(staffid,tablecode,name,namecode,phone,department_name,useflag,loginflag,"
                              "sk_flag,remark) values(?,?,?,?,?,?,?,1,0,'')"),
               {k, QStringLiteral("T%1").arg(k, 4, 10, QLatin1Char('0')), namePrefix + QString::number(k),
                QStringLiteral("YG%1").arg(k), QStringLiteral("139%1").arg(k, 8, 10, QLatin1Char('0')), dept, useflag});
    c.exec(QStringLiteral("update xt_tablekey set maxkey=(select max(staffid) from aa_staff) where tablename='aa_staff'"));
    c.commit();
}

inline void answerNextBox(QMessageBox::StandardButton button, QStringList *texts = nullptr)
{
    QTimer::singleShot(0, [button, texts]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            answerNextBox(button, texts);
            return;
        }
        if (texts)
            *texts << box->text();
        box->button(button)->click();
    });
}

inline void operatorIsAdmin()
{
    iOperStaffId = 1;
    sOperName = QStringLiteral("admin");
    sOperRole = QStringLiteral("管理员权限");
    sOperRights.clear();
    iPageSize = 30;
    iMainClientWidth = 1280;
    iMainClientHeight = 720;
}

inline QString shotDir()
{
    return QString::fromLocal8Bit(qgetenv("VEL_SHOT_DIR"));
}
