#pragma once
// State operations on bills: void, unvoid, delete, audit and unaudit of sale bills,
// outsourcing orders and receipts/payments, with their effects on open balances, partner
// totals (aa_company.t_s_amt / t_f_amt / t_balance), the outsourced mark of sale lines and the
// bill log (xt_log). Every operation is one transaction: it happens whole or not at all.

#include "platform/db/Database.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <stdexcept>

// Bill types.
enum BillType { btSale = 0, btOut = 1, btCharge = 2 };
// Operations.
enum BillOp { opVoid = 0, opUnvoid = 1, opDelete = 2, opAudit = 3, opUnaudit = 4 };
// Bill states (billstate).
enum BillStateValue { bsPending = 0, bsAudited = 1, bsVoided = 2 };
// Partner-total adjustments.
enum PartnerOp {
    poReceivableUp = 0,    // t_s_amt + amount
    poReceivableDown = 1,  // t_s_amt - amount
    poPayableUp = 2,       // t_f_amt + amount
    poPayableDown = 3      // t_f_amt - amount
};
// Log kinds of xt_log.
enum LogKind { lkSale = 0, lkOut = 1, lkCharge = 2, lkSettings = 100 };

// A key or code that could not be drawn; the operation fails with its own text.
class DrawFailure : public std::runtime_error {
public:
    enum What { Key, Code };
    DrawFailure(What w, const QString &source);
    What kind;
    QString source;   // table or numbering kind
    QString logText() const;
    // The operator's text after the generic failure text, e.g. "保存失败！" + this.
    QString userSuffix() const;
};

// A failure already written to the error log by the routine that met it.
class LoggedFailure : public std::runtime_error {
public:
    explicit LoggedFailure(const QString &msg) : std::runtime_error(msg.toStdString()) {}
};

// Changes the state of one bill: billType 0 sale (ss_sale), 1 outsourcing (ot_out),
// 2 receipt/payment (ac_charge); op 0 void, 1 unvoid, 2 delete, 3 audit, 4 unaudit;
// reserved is not read. Returns "" on success, else the text to show. Inside the transaction,
// before the bill is read, the operator signed in must still be there, may still log in and
// hold right, the right of the command (CheckOperator, core/WriteGuard.h).
QString ChangeBillState(int billType, int op, int reserved, int billId, const QString &right = QString());

// The answers of a batch as its groups are done: answers[i] belongs to the bill ids[first + i].
using BillStatesDone = std::function<void(int first, const QStringList &answers)>;
// Changes the state of many bills of one type, in the order of ids, each with the effect and
// the answer ChangeBillState gives it alone: a refused or failed bill leaves nothing behind,
// the others go on. The bills share transactions, a group each, with a savepoint around every
// bill, so that a batch costs one disk sync a group instead of one a bill. A group ends after
// groupBills bills (0: the default) or a short while, so that another program waiting to write
// waits little. A group whose transaction is lost (the engine undid it, or it would not begin
// or commit) goes again bill by bill, each in a transaction of its own. done is called once a
// group is committed, group after group; an exception from it ends the batch. Each group tests
// the operator with right once, inside its transaction, as ChangeBillState does for its bill:
// a refusal is the answer of every bill of the group.
void ChangeBillStates(int billType, int op, const QVector<int> &ids, const BillStatesDone &done, int groupBills = 0,
                      const QString &right = QString());

// The operations on one ac_charge row inside the caller's transaction: op 2 delete, 3 audit,
// 4 unaudit (void and unvoid do not exist for receipts and payments and are refused).
// Returns "" on success, else the text to show; the caller rolls back on a non-empty reply.
QString ChangeChargeState(vdb::Connection &con, int billType, int op, int reserved, int chargeId);

// Moves a partner's open receivable (t_s_amt) or payable (t_f_amt) by amount and recomputes
// t_balance, inside the caller's transaction. An audit (audit true) of a bill or charge whose
// partner is no longer there is refused (CustomException, "该客户已被删除，不能审核！" or
// "该外协已被删除，不能审核！"): its amount would be owed by nobody. Otherwise (an unaudit, or
// no partner at all: partnerId 0) a partner that does not exist is left alone.
// A failure is logged ("B_10003") and thrown as LoggedFailure: the caller's operation fails.
// Totals that would not be finite numbers are refused (CustomException), never stored.
void AdjustPartnerTotals(vdb::Connection &con, int op, int partnerId, double amount, bool audit);

// The refusal of a save (audit false) or an audit of a bill whose partner has been deleted:
// "该客户已被删除，不能保存！", "该外协已被删除，不能审核！"; "该往来单位…" for a partner of
// neither kind.
enum class PartnerKind { Customer, Supplier, Other };
QString PartnerGoneText(PartnerKind kind, bool audit);

// Appends one row to xt_log (operator, now, text, code, bill key, kind) inside the caller's
// transaction. Throws on failure (DrawFailure when no key can be drawn).
void WriteBillLog(vdb::Connection &con, const QString &text, const QString &billCode, qlonglong billId,
                  int logKind);

// Amounts as stored: rounded to 6 decimals so that repeated additions and subtractions of
// amounts leave no binary noise (a balance of 0.3 - 0.1 - 0.2 is 0, not -2.8e-17).
double RoundStoredAmount(double v);

// The open balance and billstate of the bill that a receipt (referBillType 2, ss_sale) or a
// payment (3, ot_out) refers to, read on the caller's connection; false when the bill is gone.
bool ReadChargedBill(vdb::Connection &con, int referBillType, int billId, double *balance, int *state);
// True when a receipt or payment of amount is more than the open balance (both as stored).
bool ChargeAboveBalance(double amount, double balance);
// The refusal of such an amount: "本次收款不能大于应收金额！" (2) or "本次付款不能大于应付金额！" (3).
QString ChargeAboveBalanceText(int referBillType);

// Generic failure text of an operation ("作废失败！", "反作废失败！", "删除失败！", "审核失败！", "反审核失败！").
QString BillOpFailureText(int op);
