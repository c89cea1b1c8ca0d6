#pragma once
// The writes of the staff windows, made the way the windows make them, for tests and their
// helper programs: the staff editor's save request (员工资料: the record and its rights in one
// request), 员工目录's and 部门目录's 删除 (a row's delete with its guard) and 修改密码. Each
// runs as the operator signed in (iOperStaffId, sOperName) and returns "" or the refusal.

#include "bills/SaveRequest.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/InUse.h"
#include "core/WriteGuard.h"
#include "platform/db/Database.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace staffwrites {

// The save of 员工资料: staffId 0 adds a member with fields (name, flags, department ...), else
// the member's columns in fields are set. The member's rights gain grant and lose revoke, as the
// rights matrix sends its changes.
inline QString saveStaff(qlonglong staffId, const MasterFields &fields, const QStringList &grant = {},
                         const QStringList &revoke = {})
{
    const bool update = staffId > 0;
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    MasterFields f = fields;
    if (!update)
        f.add(QStringLiteral("startdate"), QDate::currentDate());
    f.add(QStringLiteral("updatetime"), now).add(QStringLiteral("updateop"), sOperName);
    SaveRequest r;
    r.setMaster(0, 201, update ? 2 : 1, QStringLiteral("aa_staff"), update ? QString() : f.columns(),
                update ? f.setList() : f.values(), QStringLiteral("staffid"), staffId, QString(), 3, 1,
                NoDuplicateCondition());
    r.setRight(update ? QStringLiteral("0100404") : QStringLiteral("0100403"));
    vdb::MemTable rights;
    {
        vdb::Connection con(sConDefData);
        con.select(QStringLiteral("select * from xt_authoritydetail where staffid=? order by tablecode"), rights,
                   {staffId});
    }
    rights.setLogChanges(true);
    for (const QString &code : grant) {
        rights.append();
        rights.setFieldValue(QStringLiteral("tablecode"), code);
        rights.post();
    }
    for (const QString &code : revoke) {
        const int row = rights.find(QStringLiteral("tablecode"), code);
        if (row >= 0) {
            rights.moveTo(row);
            rights.remove();
        }
    }
    AddDetailTable(rights, r, 0, QStringLiteral("xt_authoritydetail"), QStringLiteral("authoritydetailid"));
    return ExecSaveRequest(r).value(QStringLiteral("msg")).toString();
}

// One flag of a member set, as the editor saves a ticked or cleared check box.
inline QString setStaffFlag(qlonglong staffId, const QString &flag, bool on)
{
    MasterFields f;
    f.add(flag, on ? 1 : 0);
    return saveStaff(staffId, f);
}

// 员工目录's 删除 of one member.
inline QString deleteStaff(int staffId)
{
    const WriteGuard guard{QStringLiteral("0100405"),
                           [staffId](vdb::Connection &con) { return StaffDeleteRefusal(con, staffId); }};
    return DeleteRecord(QStringLiteral("aa_staff"), QStringLiteral("staffid=") + QString::number(staffId), guard);
}

// 部门目录's 删除 of one department.
inline QString deleteDepartment(int departmentId)
{
    const WriteGuard guard{QStringLiteral("0100305"),
                           [departmentId](vdb::Connection &con) { return DepartmentDeleteRefusal(con, departmentId); }};
    return DeleteRecord(QStringLiteral("aa_department"), QStringLiteral("departmentid=") + QString::number(departmentId),
                        guard);
}

// 修改密码 of the operator signed in.
inline QString changeOwnPassword(const QString &oldPassword, const QString &newPassword)
{
    return ChangePassword(2, oldPassword, newPassword, iOperStaffId);
}

} // namespace staffwrites
