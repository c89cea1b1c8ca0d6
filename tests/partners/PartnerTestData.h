#pragma once
// Customers and suppliers on the business file of a test folder, and the answering of the next
// information or question box.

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
    vdb::Connection c(sConDefData);
    c.exec(sql, p);
}

// Partners id first..first+n-1; customer/provider flags as given; category 1 for odd ids.
inline void addPartners(int first, int n, int customerflag, int providerflag, int useflag = 0,
                        const QString &prefix = QStringLiteral("客户"))
{
    vdb::Connection c(sConDefData);
    c.begin();
    for (int k = first; k < first + n; ++k)
        c.exec(QStringLiteral("insert into aa_company(companyid,tablecode,name,namecode,linkman,phone,adr,remark,"
                              "customerflag,providerflag,customertypeid,providertypeid,useprice,disc,useflag) "
                              "values(?,?,?,?,?,?,?,?,?,?,?,?,0,1,?)"),
               {k, QStringLiteral("P%1").arg(k, 4, 10, QLatin1Char('0')), prefix + QString::number(k),
                QStringLiteral("KH%1").arg(k), QStringLiteral("联系人%1").arg(k),
                QStringLiteral("138%1").arg(k, 8, 10, QLatin1Char('0')), QStringLiteral("东大街%1号").arg(k),
                QStringLiteral("备注%1").arg(k), customerflag, providerflag, k % 2 == 1 ? 1 : 2, 1, useflag});
    c.exec(QStringLiteral("update xt_tablekey set maxkey=(select max(companyid) from aa_company) where tablename='aa_company'"));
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
    bLower2Upper = false;
    iMainClientWidth = 1280;
    iMainClientHeight = 720;
}

inline QString shotDir()
{
    return QString::fromLocal8Bit(qgetenv("VEL_SHOT_DIR"));
}
