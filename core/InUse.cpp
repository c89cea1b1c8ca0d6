#include "InUse.h"

#include "Globals.h"
#include "platform/db/Database.h"

using vdb::Connection;

namespace {

// The name of the first row the statement finds, or an empty text.
QString firstName(Connection &con, const QString &sql, const vdb::Params &p)
{
    const QVariant v = con.scalar(sql, p);
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

QString quoteName(const QString &name)
{
    return QStringLiteral("【") + name + QStringLiteral("】");
}

} // namespace

QString UnitDeleteRefusal(Connection &con, int unitId)
{
    const QString unit = firstName(con, QStringLiteral("select name from aa_unit where unitid=?"), {unitId});
    QString user = firstName(con, QStringLiteral("select name from aa_goods where unitid=? limit 1"), {unitId});
    if (!user.isEmpty())
        return QStringLiteral("计量单位") + quoteName(unit) + QStringLiteral("已被产品") + quoteName(user)
               + QStringLiteral("使用，不能删除！");
    user = firstName(con,
                     QStringLiteral("select b.billcode from ss_saledetail a join ss_sale b on a.saleid=b.saleid "
                                    "where a.unitid=? limit 1"),
                     {unitId});
    if (!user.isEmpty())
        return QStringLiteral("计量单位") + quoteName(unit) + QStringLiteral("已被业务单") + quoteName(user)
               + QStringLiteral("使用，不能删除！");
    user = firstName(con,
                     QStringLiteral("select b.billcode from ot_outdetail a join ot_out b on a.outid=b.outid "
                                    "where a.unitid=? limit 1"),
                     {unitId});
    if (!user.isEmpty())
        return QStringLiteral("计量单位") + quoteName(unit) + QStringLiteral("已被外协单") + quoteName(user)
               + QStringLiteral("使用，不能删除！");
    return QString();
}

QString CategoryDeleteRefusal(Connection &con, const QString &table, const QString &levelcode)
{
    QString key, userSql, what;
    if (table == QLatin1String("aa_goodstype")) {
        key = QStringLiteral("goodstypeid");
        userSql = QStringLiteral("select name from aa_goods where goodstypeid in (select goodstypeid from aa_goodstype "
                                 "where levelcode like ?) limit 1");
        what = QStringLiteral("产品");
    } else if (table == QLatin1String("aa_customertype")) {
        key = QStringLiteral("customertypeid");
        userSql = QStringLiteral("select name from aa_company where customerflag=1 and customertypeid in (select "
                                 "customertypeid from aa_customertype where levelcode like ?) limit 1");
        what = QStringLiteral("客户");
    } else if (table == QLatin1String("aa_providertype")) {
        key = QStringLiteral("providertypeid");
        userSql = QStringLiteral("select name from aa_company where providerflag=1 and providertypeid in (select "
                                 "providertypeid from aa_providertype where levelcode like ?) limit 1");
        what = QStringLiteral("外协");
    } else {
        return QString();
    }
    // Level codes hold letters and digits only, so the prefix needs no escaping.
    const QString user = firstName(con, userSql, {levelcode + QLatin1Char('%')});
    if (user.isEmpty())
        return QString();
    return QStringLiteral("该类别（含下级类别）已被") + what + quoteName(user) + QStringLiteral("使用，不能删除！");
}

QString CategoryChildrenRefusal(Connection &con, const QString &table, const QString &levelcode)
{
    if (levelcode.isEmpty())
        return QString();
    if (table != QLatin1String("aa_goodstype") && table != QLatin1String("aa_customertype")
        && table != QLatin1String("aa_providertype"))
        return QString();
    // Level codes hold letters and digits only, so the prefix needs no escaping.
    const qlonglong below = con.scalar(QStringLiteral("select count(*) from ") + table
                                           + QStringLiteral(" where levelcode like ? and levelcode<>?"),
                                       {levelcode + QLatin1Char('%'), levelcode})
                                .toLongLong();
    return below > 0 ? QStringLiteral("该类别包含下级分类，请先删除下级分类！") : QString();
}

QString DepartmentDeleteRefusal(Connection &con, int departmentId)
{
    const QString dept =
        firstName(con, QStringLiteral("select name from aa_department where departmentid=?"), {departmentId});
    if (dept.isEmpty())
        return QString();
    const QString staff =
        firstName(con, QStringLiteral("select name from aa_staff where department_name=? limit 1"), {dept});
    if (staff.isEmpty())
        return QString();
    return QStringLiteral("部门") + quoteName(dept) + QStringLiteral("下还有员工") + quoteName(staff)
           + QStringLiteral("，不能删除！");
}

// Whether the member can log in with administrator rights, and whether another one can.
struct AdminLogins {
    bool isAdmin = false;
    bool othersExist = false;
};

static AdminLogins adminLogins(Connection &con, int staffId)
{
    AdminLogins a;
    a.isAdmin = con.scalar(QStringLiteral("select count(*) from aa_staff where staffid=? and loginflag=1 and gly_flag=1"),
                           {staffId})
                    .toInt()
                > 0;
    a.othersExist =
        con.scalar(QStringLiteral("select count(*) from aa_staff where staffid<>? and loginflag=1 and gly_flag=1"),
                   {staffId})
            .toInt()
        > 0;
    return a;
}

QString StaffDeleteRefusal(Connection &con, int staffId)
{
    if (staffId == iOperStaffId && staffId > 0)
        return QStringLiteral("不能删除当前登录的操作员！");
    const AdminLogins a = adminLogins(con, staffId);
    if (!a.isAdmin || a.othersExist)
        return QString();
    return QStringLiteral("不能删除最后一个可以登录的管理员！");
}

QString StaffEditRefusal(Connection &con, int staffId, bool loginFlag, bool adminFlag)
{
    if (loginFlag && adminFlag)
        return QString();
    const AdminLogins a = adminLogins(con, staffId);
    if (!a.isAdmin || a.othersExist)
        return QString();
    return QStringLiteral("这是最后一个可以登录的管理员，不能取消其登录权限或管理员权限！");
}
