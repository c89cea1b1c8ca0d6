#pragma once
// One side of a race on a bill: a new receipt (mode 0) or payment (mode 1) saved the way the
// receipt dialog's save worker saves it, then audited the way the register audits it. Used by
// the race test on its own threads and by the helper program that the test starts twice.

#include "bills/BillStates.h"
#include "charges/ChargeData.h"
#include "core/Globals.h"

#include <QDate>

namespace race {

struct Outcome {
    int chargeId = 0;
    QString msg;   // empty when saved and audited
};

inline Outcome saveAndAudit(int mode, int billId, int companyId, double amount)
{
    ChargeBill bill;
    bill.billId = billId;
    bill.companyId = companyId;
    ChargeValues v;
    v.billdate = QDate::currentDate();
    v.skfs = QStringLiteral("现金");
    v.amount = amount;
    Outcome o;
    o.msg = ExecChargeRequest(BillChargeInsertRequest(mode, bill, v, sOperName), &o.chargeId,
                              BillChargeCheck(mode, billId, true, amount));
    if (o.msg.isEmpty())
        o.msg = ChangeBillState(btCharge, opAudit, 0, o.chargeId);
    return o;
}

} // namespace race
