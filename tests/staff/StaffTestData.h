/*
 * Helpers that insert departments and staff members into the business data of a test folder.
 * addStaffRows writes all its rows in one transaction.
 */
#pragma once
// Staff members and departments on the business file of a test folder.

#include "MasterDataTestData.h"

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
    // For example, first=5 and n=3 insert ids 5, 6 and 7; id 5 gets tablecode T0005, namecode YG5
    // and phone 13900000005.
    for (int k = first; k < first + n; ++k)
        c.exec(QStringLiteral("insert into aa_staff(staffid,tablecode,name,namecode,phone,department_name,useflag,loginflag,"
                              "sk_flag,remark) values(?,?,?,?,?,?,?,1,0,'')"),
               {k, QStringLiteral("T%1").arg(k, 4, 10, QLatin1Char('0')), namePrefix + QString::number(k),
                QStringLiteral("YG%1").arg(k), QStringLiteral("139%1").arg(k, 8, 10, QLatin1Char('0')), dept, useflag});
    // Sets the aa_staff key counter to the highest staffid, so later new staff ids come after
    // these rows.
    c.exec(QStringLiteral("update xt_tablekey set maxkey=(select max(staffid) from aa_staff) where tablename='aa_staff'"));
    c.commit();
}
