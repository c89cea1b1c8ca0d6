#pragma once
// Why a master record may not be deleted or changed: the rows that still use it, named in the
// message. Each returns an empty text when nothing stands in the way. Each reads on con, the
// connection of the write it guards, inside that write's transaction (WriteGuard.h): what it
// found stays so until the write commits.

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>

// A unit used by goods or by sale or outsourcing lines.
QString UnitDeleteRefusal(vdb::Connection &con, int unitId);
// A category node (with its subtree, by levelcode) used by goods or partners. table is
// aa_goodstype, aa_customertype or aa_providertype; an empty levelcode means every node
// (全部删除).
QString CategoryDeleteRefusal(vdb::Connection &con, const QString &table, const QString &levelcode);
// A category node (levelcode) that has nodes below it; an empty levelcode (全部删除) has none.
QString CategoryChildrenRefusal(vdb::Connection &con, const QString &table, const QString &levelcode);
// A department that staff members belong to.
QString DepartmentDeleteRefusal(vdb::Connection &con, int departmentId);
// The operator who is logged in, and the last member who can log in with administrator
// rights (loginflag 1, useflag 0: not 离职, gly_flag 1).
QString StaffDeleteRefusal(vdb::Connection &con, int staffId);

// What a save of a member (its aa_staff row and its rights in xt_authoritydetail) may change
// only under the book's rules, read inside the save's transaction before it writes anything.
struct StaffBeforeSave {
    bool stored = false;       // the member is there (an edit)
    bool loginAdmin = false;   // the member can log in with administrator rights
    bool admin = false;        // gly_flag
    QString department;        // department_name
    QStringList rights;        // the member's right codes, sorted
    // Why the operator signed in may not change the administrator flag or any right (empty
    // when he may): he must still hold 权限设置 (0103603) or be an administrator.
    QString grantRefusal;
};
StaffBeforeSave ReadStaffBeforeSave(vdb::Connection &con, qlonglong staffId);
// After the save wrote the member staffId, still inside its transaction: why the save must be
// undone (empty when it may commit). A changed administrator flag or set of rights needs the
// right to give them; the last member who can log in with administrator rights keeps that way
// in; a department that is set or changed must still exist.
QString StaffSaveRefusal(vdb::Connection &con, qlonglong staffId, const StaffBeforeSave &before);

// The refusal of an edit that would leave no member who can log in with administrator rights.
QString LastAdministratorEditText();
// The refusal of a save into a department that was deleted meanwhile.
QString DepartmentGoneText(const QString &department);

// The other side of the guards above: a write names only master records that are still there.
// Of the rows of table that condition selects (the rows a write has just written, read on its
// connection inside its transaction), the first that names a record of a guarded kind that is
// not there: "产品【喷绘】的计量单位已被删除，不能保存！". Empty when every one is there (and
// for a table that names none). Only the references whose column is named in written (the
// write's column list or set list) are looked at; an empty written looks at all of them. A key
// of 0 or below names nothing.
QString MissingReferenceRefusal(vdb::Connection &con, const QString &table, const QString &condition,
                                const vdb::Params &params = {}, const QString &written = QString());
