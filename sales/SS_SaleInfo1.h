#pragma once
// The sale bill (业务单): header with the customer and the people involved, the lines priced by
// quantity or by area with each unit's amount formula, discount, prepayment, save and print.
// All of it is the shared bill frame; this frame adds the sale bill's tables, rights, layouts
// and the copy of another sale bill (复制单据).

#include "billframe/BillFrameBase.h"

class TFrm_SS_SaleInfo1 : public TBillFrameBase {
    Q_OBJECT
public:
    explicit TFrm_SS_SaleInfo1(QWidget *owner = nullptr);

    // Prepares the frame for its mode: the stored bill, or a new one (a copy when the sale
    // query handed over a bill to copy).
    void InitSaleBill() { InitBill(); }

protected:
    // A new bill takes the copy source of the sale query's 复制单据 and clears it.
    void TakeCopySource(int *masterId, int *detailId) override;
};

// Registers the sale bill frame with the bill hosts (kind 0). Called once at start-up.
void RegisterSaleBillFrame();
