#pragma once
// Why a master record may not be deleted or changed: the rows that still use it, named in the
// message. Each returns an empty text when nothing stands in the way. Any thread (each call
// takes a pooled connection of its own).

#include <QString>

// A unit used by goods or by sale or outsourcing lines.
QString UnitDeleteRefusal(int unitId);
// A category node (with its subtree, by levelcode) used by goods or partners. table is
// aa_goodstype, aa_customertype or aa_providertype; an empty levelcode means every node
// (全部删除).
QString CategoryDeleteRefusal(const QString &table, const QString &levelcode);
// A department that staff members belong to.
QString DepartmentDeleteRefusal(int departmentId);
// The operator who is logged in, and the last member who can log in with administrator
// rights.
QString StaffDeleteRefusal(int staffId);
// An edit of a member that would leave no member who can log in with administrator rights.
QString StaffEditRefusal(int staffId, bool loginFlag, bool adminFlag);
