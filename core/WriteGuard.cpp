/*
 * Implements the pre-write checks on the writer's connection. CheckOperator re-reads the
 * operator's staff row and rights through con and throws CustomException to stop the write;
 * RunWriteGuard runs it for the signed-in operator, then the guard's refusal callback;
 * RefuseMissingReferences turns MissingReferenceRefusal's text into the same exception. Each test
 * throws at its first refusal, so the later ones do not run.
 */
#include "WriteGuard.h"

#include "DataAccess.h"
#include "Globals.h"
#include "InUse.h"

void CheckOperator(vdb::Connection &con, int staffId, const QString &right)
{
    // A staffId of 0 or below means nobody signed in: no test at all.
    if (staffId <= 0)
        return;
    const vdb::MemTable row =
        con.select(QStringLiteral("select name,loginflag,useflag,gly_flag from aa_staff where staffid=?"), {staffId});
    // A member who is gone is named as the program knows the one signed in.
    const QString name = row.isEmpty() ? (staffId == iOperStaffId ? sOperName : QString())
                                       : row.value(0, QStringLiteral("name")).toString();
    // loginflag must read exactly 1 and useflag exactly 0; any other value refuses.
    if (row.isEmpty() || row.value(0, QStringLiteral("loginflag")).toLongLong() != 1
        || row.value(0, QStringLiteral("useflag")).toLongLong() != 0)
        throw CustomException(OperatorGoneText(name));
    // The administrator flag passes every right; an empty right asks for nothing beyond the login.
    if (row.value(0, QStringLiteral("gly_flag")).toLongLong() == 1 || right.isEmpty())
        return;
    // kAdministratorOnly short-circuits before the query, so a non-administrator is always refused
    // it; any other right passes with at least one matching authority row.
    const bool holds = right != kAdministratorOnly
                       && con.scalar(QStringLiteral("select count(*) from xt_authoritydetail where staffid=? and tablecode=?"),
                                     {staffId, right})
                                  .toLongLong()
                              > 0;
    if (!holds)
        throw CustomException(OperatorRightGoneText(name));
}

QString OperatorGoneText(const QString &name)
{
    return QStringLiteral("操作员【") + name + QStringLiteral("】已被删除或停用，请重新登录！");
}

QString OperatorRightGoneText(const QString &name)
{
    return QStringLiteral("操作员【") + name + QStringLiteral("】已没有此操作的权限，请重新登录！");
}

void RunWriteGuard(vdb::Connection &con, const WriteGuard &guard)
{
    if (guard.byOperator)
        CheckOperator(con, iOperStaffId, guard.right);
    // A guard without a refusal callback only tests the operator.
    if (!guard.refusal)
        return;
    const QString refusal = guard.refusal(con);
    if (!refusal.isEmpty())
        throw CustomException(refusal);
}

void RefuseMissingReferences(vdb::Connection &con, const QString &table, const QString &condition,
                             const vdb::Params &params, const QString &written)
{
    const QString refusal = MissingReferenceRefusal(con, table, condition, params, written);
    if (!refusal.isEmpty())
        throw CustomException(refusal);
}
