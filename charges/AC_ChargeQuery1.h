#pragma once
// "业务收款" / "外协付款": the audited sale bills (mode 0) or outsourcing orders (mode 1) that still
// have an open balance, from which a receipt or payment is started. The mode is taken from
// iDueBillKind when the window is made, so both lists may be open at once.

#include "core/widgets/ListWindow.h"

// The bills the list shows: audited, with an open balance. The counter rows 'ss_sale.due' and
// 'ot_out.due' of xt_rowcount count the same rows.
inline const QString kDueBillCondition = QStringLiteral("a.balance<>0 and a.billstate=1");

class QAction;
class QToolButton;

class TFrm_AC_ChargeQuery1 : public TListWindow {
    Q_OBJECT
public:
    explicit TFrm_AC_ChargeQuery1(QWidget *owner = nullptr);

    int QueryMode = 0;      // 0 sale bills, 1 outsourcing orders
    QString LayoutName;     // "业务收款主项" / "外协付款主项"
    QToolButton *SpBtPayAmt;
    QAction *MenuBillView;  // "业务明细"

    void ShowBill();         // 业务明细, double click
    void SpBtPayAmtClick();  // the receipt or payment of the current bill

    // Opens a new receipt or payment of the bill in its dialog; whether a charge was saved.
    bool OpenChargeDialog(int billId);

protected:
    QString ExtraWhere() override;
};
