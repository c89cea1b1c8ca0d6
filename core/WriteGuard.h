#pragma once
// What a writer tests inside its own transaction before it writes anything. Writers take the
// writer's lock when they begin (BEGIN IMMEDIATE), so what these tests read stays so until the
// write commits: two programs on one data file can never both pass a test that only one of the
// two writes may pass.

#include "platform/db/Database.h"

#include <QString>
#include <functional>

// The right of a command only administrators may give (系统设置, 公司信息): the operator must
// still have the administrator flag (aa_staff.gly_flag=1). No row of xt_authoritydetail holds
// it, so it is never granted to anybody else.
inline const QString kAdministratorOnly = QStringLiteral("administrator");

// The operator staffId (the one signed in, iOperStaffId) may still write with the command's
// right: the member is still there, may still log in (loginflag set, not 离职), and is an
// administrator or holds right (an empty right asks for nothing beyond the login;
// kAdministratorOnly asks for the administrator flag). Refuses by throwing CustomException
// with a text that asks the operator to log in again. staffId 0 is no operator (nobody signed
// in: the start-up work, the first start's 公司信息 and the tools): nothing to test.
void CheckOperator(vdb::Connection &con, int staffId, const QString &right);

// The refusal texts of CheckOperator.
QString OperatorGoneText(const QString &name);
QString OperatorRightGoneText(const QString &name);

// The tests of a master-data write (a generic writer of DataAccess.h): CheckOperator with
// iOperStaffId and right, then refusal (may be empty; an empty text lets the write go).
struct WriteGuard {
    QString right;
    std::function<QString(vdb::Connection &)> refusal;
    // false: a write of the sign-in itself (the remembered login), made before the one who signs
    // in is the operator; no operator is tested.
    bool byOperator = true;
};
// Why the row of a key may not be deleted (empty when it may), read on con inside the row's
// delete (a list's deletion puts it into DeleteRecord's guard).
using RowRefusal = std::function<QString(vdb::Connection &con, qlonglong key)>;

// Runs guard's tests on con inside the writer's transaction; throws CustomException with the
// first refusal.
void RunWriteGuard(vdb::Connection &con, const WriteGuard &guard);

// A write names only master records that are still there: throws CustomException with
// MissingReferenceRefusal's text (InUse.h) when a row of table that condition selects, just
// written on con inside the write's transaction, names one deleted meanwhile.
void RefuseMissingReferences(vdb::Connection &con, const QString &table, const QString &condition,
                             const vdb::Params &params = {}, const QString &written = QString());
