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
