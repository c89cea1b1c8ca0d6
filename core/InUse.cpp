/*
 * Works out, as a message or an empty text, whether a delete or a save of master data must be
 * refused. The delete guards find the first row that still uses a unit, a category subtree, a
 * department or a staff member, and name it in the message. The staff save guard has two calls:
 * ReadStaffBeforeSave records the member's row, rights and the operator's grant refusal before the
 * write, and StaffSaveRefusal reads the row again after the write and compares the two.
 * MissingReferenceRefusal checks the other way round, driven by kGuardedReferences: it finds
 * written rows whose key points at a master record that is gone.
 */
#include "InUse.h"

#include "DataAccess.h"
#include "Globals.h"
#include "WriteGuard.h"
#include "platform/db/Database.h"

#include <QRegularExpression>

using vdb::Connection;

namespace {

// The name of the first row the statement finds, or an empty text.
QString firstName(Connection &con, const QString &sql, const vdb::Params &p)
{
    const QVariant v = con.scalar(sql, p);
    // A missing row and a NULL column both come back as an empty text, so callers read isEmpty()
    // as "no such row".
    return v.isValid() && !v.isNull() ? v.toString() : QString();
}

// Every name shown in a message is bracketed this way, e.g. 喷绘 becomes 【喷绘】.
QString quoteName(const QString &name)
{
    return QStringLiteral("【") + name + QStringLiteral("】");
}

} // namespace

// The users are tried in a fixed order (goods, then sale lines, then outsourcing lines), and only
// the first one found is reported. The unit's own name is read first. If the id has no row, the
// usage checks still run, and a refusal then shows an empty 【】.
QString UnitDeleteRefusal(Connection &con, int unitId)
{
    const QString unit = firstName(con, QStringLiteral("select name from aa_unit where unitid=?"), {unitId});
    QString user = firstName(con, QStringLiteral("select name from aa_goods where unitid=? limit 1"), {unitId});
    if (!user.isEmpty())
        return QStringLiteral("计量单位") + quoteName(unit) + QStringLiteral("已被产品") + quoteName(user)
               + QStringLiteral("使用，不能删除！");
    // The join reports the bill code of the sale header that owns the line, not anything of the
    // detail row itself.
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

// Only the three category tables are handled; any other table name returns empty. The user query
// covers the whole subtree by a levelcode prefix. For levelcode 01 the pattern 01% matches 01,
// 0101, 010203 and so on. An empty levelcode gives %, which matches every node.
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
        // A company counts as a customer only with customerflag=1, and as a supplier only with
        // providerflag=1. A company with both flags can block both category kinds.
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

// The count takes rows whose levelcode starts with the node's code but is not that code. For
// example, with rows 01 and 0102, node 01 counts 1 and is refused, while node 0102 counts 0.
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

// Staff rows point at a department by department_name, not by id, so the name is read first. An id
// with no row has no name and is never refused.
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

// Who can log in with administrator rights: the login query admits loginflag=1 and useflag=0,
// and the administrator flag gives every right.
static const char kLoginAdmin[] = "loginflag=1 and useflag=0 and gly_flag=1";

// Whether the member can log in with administrator rights, and whether another one can.
struct AdminLogins {
    bool isAdmin = false;
    bool othersExist = false;
};

// Two counts under the same kLoginAdmin condition: one for the member himself and one for
// everybody else. A staffId with no row gives isAdmin false.
static AdminLogins adminLogins(Connection &con, qlonglong staffId)
{
    const QString cond = QString::fromLatin1(kLoginAdmin);
    AdminLogins a;
    a.isAdmin = con.scalar(QStringLiteral("select count(*) from aa_staff where staffid=? and ") + cond, {staffId})
                    .toInt()
                > 0;
    a.othersExist = con.scalar(QStringLiteral("select count(*) from aa_staff where staffid<>? and ") + cond, {staffId})
                        .toInt()
                    > 0;
    return a;
}

QString StaffDeleteRefusal(Connection &con, int staffId)
{
    // The current operator is refused only when iOperStaffId is positive, so an id of 0 or below
    // never matches here.
    if (staffId == iOperStaffId && staffId > 0)
        return QStringLiteral("不能删除当前登录的操作员！");
    const AdminLogins a = adminLogins(con, staffId);
    // Suppose the login administrators are A and B. Deleting A passes because B is counted in
    // othersExist. Once A is gone, deleting B is refused.
    if (!a.isAdmin || a.othersExist)
        return QString();
    return QStringLiteral("不能删除最后一个可以登录的管理员！");
}

QString LastAdministratorEditText()
{
    return QStringLiteral("这是最后一个可以登录的管理员，不能取消其登陆标志、管理员标志，也不能设为离职！");
}

QString DepartmentGoneText(const QString &department)
{
    return QStringLiteral("部门") + quoteName(department) + QStringLiteral("已被删除，不能保存！");
}

namespace {

// The member's row and rights as they are now (loginAdmin and grantRefusal left empty).
StaffBeforeSave readStaffRow(Connection &con, qlonglong staffId)
{
    StaffBeforeSave r;
    // An id of 0 or below returns at once with stored false; the save treats this as a new member.
    if (staffId <= 0)
        return r;
    const vdb::MemTable row =
        con.select(QStringLiteral("select gly_flag,department_name from aa_staff where staffid=?"), {staffId});
    if (!row.isEmpty()) {
        r.stored = true;
        // Only gly_flag 1 counts as administrator. Any other value, NULL included, reads as 0 and
        // gives false.
        r.admin = row.value(0, 0).toLongLong() == 1;
        r.department = row.value(0, 1).toString();
    }
    const vdb::MemTable rights =
        con.select(QStringLiteral("select tablecode from xt_authoritydetail where staffid=? order by tablecode"), {staffId});
    for (int i = 0; i < rights.rowCount(); ++i)
        r.rights << rights.value(i, 0).toString();
    return r;
}

} // namespace

StaffBeforeSave ReadStaffBeforeSave(Connection &con, qlonglong staffId)
{
    StaffBeforeSave b = readStaffRow(con, staffId);
    // Only a stored member can already be a login administrator. For a new member this stays
    // false, and the last-administrator test in StaffSaveRefusal is skipped.
    b.loginAdmin = b.stored && adminLogins(con, staffId).isAdmin;
    // Tested before the save writes: a member who gives himself the administrator flag is
    // still tested as he was.
    try {
        // A CustomException from CheckOperator becomes grantRefusal. Any other exception goes on
        // to the caller.
        CheckOperator(con, iOperStaffId, QStringLiteral("0103603"));
    } catch (const CustomException &e) {
        b.grantRefusal = e.text;
    }
    return b;
}

QString StaffSaveRefusal(Connection &con, qlonglong staffId, const StaffBeforeSave &before)
{
    // The order of the tests decides which message wins. A member with no row after the save
    // passes. Next comes the grant refusal, then the last login administrator, then the
    // department.
    const StaffBeforeSave after = readStaffRow(con, staffId);
    if (!after.stored)
        return QString();
    // A save that changes neither the flag nor the rights passes, even when the operator lacks
    // 0103603.
    if ((after.admin != before.admin || after.rights != before.rights) && !before.grantRefusal.isEmpty())
        return before.grantRefusal;
    if (before.loginAdmin) {
        // Read after the write. Clearing loginflag or gly_flag, or setting a useflag other than 0,
        // makes isAdmin false; with nobody else left, the save is refused.
        const AdminLogins a = adminLogins(con, staffId);
        if (!a.isAdmin && !a.othersExist)
            return LastAdministratorEditText();
    }
    // The department is compared ignoring case. An unchanged department is not checked again, so a
    // stored member keeps a department that was deleted earlier. A new member's department is
    // always checked, and an empty department never is.
    const bool departmentSet = !after.department.isEmpty()
                               && (!before.stored || after.department.compare(before.department, Qt::CaseInsensitive) != 0);
    if (departmentSet
        && con.scalar(QStringLiteral("select count(*) from aa_department where name=?"), {after.department}).toLongLong() == 0)
        return DepartmentGoneText(after.department);
    return QString();
}

namespace {

// A column that names a master record whose delete is guarded above, with the rows that
// count (the delete guards count customers and suppliers by their flags).
struct GuardedReference {
    const char *table;
    const char *column;
    const char *target;
    const char *targetKey;
    const char *rowsWhere;   // empty: every row
    const char *row;         // what the row is, for the message
    const char *what;        // what it names
};

// The first six entries match the delete guards in this file. The last three are the parentid of
// each category table pointing back into the same table.
const GuardedReference kGuardedReferences[] = {
    {"aa_goods", "unitid", "aa_unit", "unitid", "", "产品", "计量单位"},
    {"aa_goods", "goodstypeid", "aa_goodstype", "goodstypeid", "", "产品", "类别"},
    {"ss_saledetail", "unitid", "aa_unit", "unitid", "", "产品", "计量单位"},
    {"ot_outdetail", "unitid", "aa_unit", "unitid", "", "产品", "计量单位"},
    {"aa_company", "customertypeid", "aa_customertype", "customertypeid", "customerflag=1", "客户", "类别"},
    {"aa_company", "providertypeid", "aa_providertype", "providertypeid", "providerflag=1", "外协", "类别"},
    {"aa_goodstype", "parentid", "aa_goodstype", "goodstypeid", "", "类别", "上级类别"},
    {"aa_customertype", "parentid", "aa_customertype", "customertypeid", "", "类别", "上级类别"},
    {"aa_providertype", "parentid", "aa_providertype", "providertypeid", "", "类别", "上级类别"},
};

// A whole-word, case-insensitive search for the column in the written list. For example,
// "name,unitid" names unitid, but "goodsunitid" does not.
bool namesColumn(const QString &written, const QString &column)
{
    if (written.isEmpty())
        return true;
    const QRegularExpression word(QStringLiteral("\\b") + column + QStringLiteral("\\b"),
                                  QRegularExpression::CaseInsensitiveOption);
    return word.match(written).hasMatch();
}

} // namespace

QString MissingReferenceRefusal(Connection &con, const QString &table, const QString &condition,
                                const vdb::Params &params, const QString &written)
{
    // One table can match several entries (aa_goods and aa_company have two each). They are tried
    // in array order, and the first entry with a missing target decides the message.
    for (const GuardedReference &r : kGuardedReferences) {
        if (table.compare(QLatin1String(r.table), Qt::CaseInsensitive) != 0)
            continue;
        const QString column = QString::fromLatin1(r.column);
        if (!namesColumn(written, column))
            continue;
        // The written table keeps its own name (the condition may name it); the target is t.
        const QString own = QString::fromLatin1(r.table) + QLatin1Char('.');
        // For example, aa_goods/unitid with condition goodsid=? builds: select
        // coalesce(aa_goods.name,'') from aa_goods where (goodsid=?) and aa_goods.unitid>0 and not
        // exists(select 1 from aa_unit t where t.unitid=aa_goods.unitid) limit 1. An empty or
        // blank condition becomes 1=1, which checks every row. The alias t keeps the target apart
        // when it is the same table, as in the parentid entries.
        QString sql = QStringLiteral("select coalesce(") + own + QStringLiteral("name,'') from ") + QLatin1String(r.table)
                      + QStringLiteral(" where (") + (condition.trimmed().isEmpty() ? QStringLiteral("1=1") : condition)
                      + QStringLiteral(") and ") + own + column + QStringLiteral(">0");
        // An empty rowsWhere starts with the terminating zero, so nothing is added.
        if (*r.rowsWhere)
            sql += QStringLiteral(" and ") + own + QLatin1String(r.rowsWhere);
        sql += QStringLiteral(" and not exists(select 1 from ") + QLatin1String(r.target) + QStringLiteral(" t where t.")
               + QLatin1String(r.targetKey) + QLatin1Char('=') + own + column + QStringLiteral(") limit 1");
        const vdb::MemTable missing = con.select(sql, params);
        if (missing.isEmpty())
            continue;
        const QString name = missing.value(0, 0).toString();
        const QString what = QString::fromUtf8(r.what);
        // A row whose name is NULL or empty gets the message that has no name in it.
        if (name.isEmpty())
            return QStringLiteral("该") + what + QStringLiteral("已被删除，不能保存！");
        return QString::fromUtf8(r.row) + quoteName(name) + QStringLiteral("的") + what
               + QStringLiteral("已被删除，不能保存！");
    }
    return QString();
}
