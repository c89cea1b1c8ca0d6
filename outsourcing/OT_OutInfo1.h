#pragma once
// The outsourcing order (外协单): a supplier, the lines priced from the supplier's price list
// (no cost columns), delivery, salesman, department, discount, prepayment and payment method;
// saved, printed and followed by the next order. All of it is the shared bill frame; this frame
// names the order's tables, rights, layouts and captions and adds the picker of sale lines
// awaiting outsourcing (待外协明细).

#include "billframe/BillFrameBase.h"

// The outsourcing order's config (ot_out, supply side).
BillFrameConfig OutsourcingBillConfig();

class TFrm_OT_OutInfo1 : public TBillFrameBase {
    Q_OBJECT
public:
    explicit TFrm_OT_OutInfo1(QWidget *owner = nullptr);

    // Prepares the frame for its mode: the stored order, or a new one.
    void InitOutBill() { InitBill(); }
    // 待外协明细: the supplier first, then the picker of sale lines, which appends to the lines.
    void SpdBillCntClick();

    // Test seam: runs instead of the picker's modal showing (the picker is set up).
    static std::function<void(class TFrm_OT_OutDetail1 *picker)> PickerHook;
};

// Registers the outsourcing order frame with the bill hosts (kind 1). Called once at start-up.
void RegisterOutsourcingBillFrame();
