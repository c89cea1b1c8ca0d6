/*
 * Writes customer and supplier rows straight into the test folder's business file in one
 * transaction, for tests that need partners without the import or editing windows.
 */
#pragma once
// Customers and suppliers on the business file of a test folder.

#include "MasterDataTestData.h"

// Partners id first..first+n-1; customer/provider flags as given; category 1 for odd ids.
inline void addPartners(int first, int n, int customerflag, int providerflag, int useflag = 0,
                        const QString &prefix = QStringLiteral("客户"))
{
    vdb::Connection c(sConDefData);
    c.begin();
    // For k=7 the code is P0007, the phone 13800000007 and the address 东大街7号; useprice 0 and disc
    // 1 are the same for every row.
    for (int k = first; k < first + n; ++k)
        c.exec(QStringLiteral("insert into aa_company(companyid,tablecode,name,namecode,linkman,phone,adr,remark,"
                              "customerflag,providerflag,customertypeid,providertypeid,useprice,disc,useflag) "
                              "values(?,?,?,?,?,?,?,?,?,?,?,?,0,1,?)"),
               {k, QStringLiteral("P%1").arg(k, 4, 10, QLatin1Char('0')), prefix + QString::number(k),
                QStringLiteral("KH%1").arg(k), QStringLiteral("联系人%1").arg(k),
                QStringLiteral("138%1").arg(k, 8, 10, QLatin1Char('0')), QStringLiteral("东大街%1号").arg(k),
                QStringLiteral("备注%1").arg(k), customerflag, providerflag, k % 2 == 1 ? 1 : 2, 1, useflag});
    // Moves the key counter to the largest companyid, so keys drawn later start above the rows
    // written here.
    c.exec(QStringLiteral("update xt_tablekey set maxkey=(select max(companyid) from aa_company) where tablename='aa_company'"));
    c.commit();
}
