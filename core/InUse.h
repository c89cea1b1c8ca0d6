#pragma once
// Why a master record may not be deleted or changed: the rows that still use it, named in the
// message. Each returns an empty text when nothing stands in the way. Each reads on con, the
// connection of the write it guards, inside that write's transaction (WriteGuard.h): what it
// found stays so until the write commits.

#include "platform/db/Database.h"

#include <QString>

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
// rights.
QString StaffDeleteRefusal(vdb::Connection &con, int staffId);
// An edit of a member that would leave no member who can log in with administrator rights.
QString StaffEditRefusal(vdb::Connection &con, int staffId, bool loginFlag, bool adminFlag);

// The other side of the guards above: a write names only master records that are still there.
// Of the rows of table that condition selects (the rows a write has just written, read on its
// connection inside its transaction), the first that names a record of a guarded kind that is
// not there: "产品【喷绘】的计量单位已被删除，不能保存！". Empty when every one is there (and
// for a table that names none). Only the references whose column is named in written (the
// write's column list or set list) are looked at; an empty written looks at all of them. A key
// of 0 or below names nothing.
QString MissingReferenceRefusal(vdb::Connection &con, const QString &table, const QString &condition,
                                const vdb::Params &params = {}, const QString &written = QString());
