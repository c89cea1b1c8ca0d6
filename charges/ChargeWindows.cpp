#include "ChargeWindows.h"

#include "AC_ChargeEdit1.h"
#include "core/widgets/Clt_Common.h"

void RegisterChargeWindows()
{
    SetBillChargeHandler([](int billKind, int billId, QWidget *owner) {
        TFrm_AC_ChargeEdit1 dlg(owner);
        dlg.Mode = billKind == 1 ? 1 : 0;
        dlg.BillId = billId;
        dlg.EditFlag = 0;
        dlg.ChargeId = 0;
        dlg.exec();
        return dlg.SavedFlag == 1;
    });
}
