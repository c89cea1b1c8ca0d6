#pragma once
// The data side of receipts, payments and vouchers (rows of ac_charge): the save requests of
// the two charge dialogs (the insert lists of a new charge, the set-list of only the changed
// columns of a stored one), the pending-charge test of a bill, the print styles of a kind and
// the re-read of one charge. No widget here: tests and benchmarks drive it directly.

#include "bills/EditStamp.h"
#include "bills/SaveRequest.h"
#include "platform/db/MemTable.h"

#include <QDate>
#include <QPair>
#include <QString>
#include <QVector>

// Charge kinds (referbilltype): income voucher, expense voucher, receipt against a sale bill,
// payment against an outsourcing order.
enum ChargeKind { ckIncome = 0, ckExpense = 1, ckReceipt = 2, ckPayment = 3 };

// What the operator entered in a charge dialog; the amount has been read and checked.
struct ChargeValues {
    QDate billdate;
    QString billcode;   // vouchers only
    QString jskm;       // item
    QString skr;        // payee or payer
    QString skfs;       // payment method
    QString fplb;       // invoice kind
    QString fplbNo;     // invoice number
    QString remark;
    double amount = 0;
    bool billcodeDrawn = false;   // billcode is the number drawn for the new voucher, left as it was
};

// The bill a receipt or payment refers to, as its dialog shows it.
struct ChargeBill {
    int billId = 0;
    QString billcode;
    int companyId = 0;
    QString linkman, phone, adr;
};

// The 14 digit-box columns f1 .. qy1, place 0 to 13.
const QStringList &AmountDigitColumns();

// A new receipt (mode 0) or payment (mode 1) against a bill; the executor numbers it (kind 7 or 8).
SaveRequest BillChargeInsertRequest(int mode, const ChargeBill &bill, const ChargeValues &v, const QString &opName);
// A new income (mode 0) or expense (mode 1) voucher; an empty code is numbered by the executor.
SaveRequest VoucherInsertRequest(int mode, const ChargeValues &v, const QString &opName);
// The changed columns of a stored receipt or payment (row 0 of loaded, the charge as read)
// as a set-list; empty when nothing changed. The bill, partner and item never change here.
QString BillChargeSetList(const vdb::MemTable &loaded, int mode, const ChargeValues &v);
// The same for a voucher (date, code, item, amount, payee, method, invoice, remark).
QString VoucherSetList(const vdb::MemTable &loaded, int mode, const ChargeValues &v);
// The update of a stored charge with a set-list.
SaveRequest ChargeUpdateRequest(int mode, int chargeId, const QString &code, const QString &setList);
// A stored charge as the record its dialog edits (the test at the dialog's save, EditStamp.h).
EditedRecord ChargeRecord(int chargeId);
// Runs a charge request: "" on success (a new charge's key in *chargeId, the code it was stored
// under in *savedCode), else the message. The check, when given, runs inside the save's
// transaction once the operator and the charge's state have passed.
QString ExecChargeRequest(const SaveRequest &request, int *chargeId, const SaveCheck &check = {},
                          QString *savedCode = nullptr);

// The rules of a receipt (mode 0) or payment (mode 1) against a bill, tested inside the save's
// transaction against the bill as it stands then, so that two saves at the same moment (two
// windows, two programs on one data file) cannot both pass them:
// - a new one: no other pending charge against the bill (the message names the oldest one),
//   and the bill is still there and audited;
// - the amount is not more than the bill's open balance. Pending charges have not moved that
//   balance, so a changed pending charge is compared with it whole, as the dialog compares.
SaveCheck BillChargeCheck(int mode, int billId, bool isNew, double amount);

// The code of the oldest pending charge of a kind (2 or 3) against the bill; empty when none.
QString PendingChargeCode(int referBillType, int billId);
// The refusal of a second pending charge: "请先在收付款查询中审核单号【code】,已复制！", and
// the code named in such a refusal (empty for any other text).
QString PendingChargeText(const QString &code);
QString PendingChargeCodeOf(const QString &message);

// Print styles (printcfgid, stylename) of the styles the condition selects, in the order
// "defaultstyle,flag,curno asc", and the position of the first default style (-1 without styles;
// the first style when none is marked default).
struct PrintStyleList {
    QVector<QPair<int, QString>> styles;
    int defaultIndex = -1;
};
PrintStyleList LoadPrintStyles(const QString &condition);

// One charge with its partner's name, as the register lists it.
void ReadChargeRow(vdb::MemTable &target, int chargeId);
