/*
 * Builds the sale bill frame on the shared bill frame with the sale configuration, hands a new
 * bill a pending copy source once, and registers the frame.
 */
#include "SS_SaleInfo1.h"
#include "SS_FileInfo1.h"

#include "core/Globals.h"

TFrm_SS_SaleInfo1::TFrm_SS_SaleInfo1(QWidget *owner) : TBillFrameBase(SaleBillConfig(), owner)
{
    setObjectName(QStringLiteral("Frm_SS_SaleInfo1"));
}

void TFrm_SS_SaleInfo1::TakeCopySource(int *masterId, int *detailId)
{
    *masterId = CopySaleIdMaster;
    *detailId = CopySaleIdDetail;
    // Cleared after reading, so one copy request fills one new bill only.
    CopySaleIdMaster = 0;
    CopySaleIdDetail = 0;
}

void RegisterSaleBillFrame()
{
    RegisterBillFrame(kSaleBillFrame, [](QWidget *parent) -> TBillFrame * { return new TFrm_SS_SaleInfo1(parent); });
    TBillFrameBase::FileLinesHook = [](TBillFrameBase *frame) { OpenFileLines(frame); };
}
