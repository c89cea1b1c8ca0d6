/*
 * Defines the outsourcing order's bill frame. OutsourcingBillConfig starts from the sale bill's
 * config and replaces its tables, numbering, rights, layouts and captions. TFrm_OT_OutInfo1
 * renames two labels, hides N10, and reroutes SpdBillCnt to open the picker of waiting sale lines,
 * which appends into FDM_Detail1. RegisterOutsourcingBillFrame hands the bill hosts a factory for
 * this frame.
 */
#include "OT_OutInfo1.h"

#include "OT_OutDetail1.h"
#include "core/TextUtils.h"
#include "core/widgets/Clt_Common.h"
#include "platform/ui/PopupEdit.h"

#include <QAction>
#include <QLabel>
#include <QToolButton>
#include <memory>

// When PickerHook is set, it runs in place of the picker's exec, after SupplierId and TargetTable
// have been filled in.
std::function<void(TFrm_OT_OutDetail1 *)> TFrm_OT_OutInfo1::PickerHook;

BillFrameConfig OutsourcingBillConfig()
{
    // Any field not reassigned below keeps the sale bill's value.
    BillFrameConfig c = SaleBillConfig();
    c.kind = kOutsourcingBillFrame;
    c.title = QStringLiteral("外协单");
    c.masterTable = QStringLiteral("ot_out");
    c.detailTable = QStringLiteral("ot_outdetail");
    c.masterKey = QStringLiteral("outid");
    c.detailKey = QStringLiteral("outdetailid");
    c.numberingKind = 6;
    c.logKind = 1;
    c.printKind = 1;
    c.gridLayout = QStringLiteral("外协查询明细1");
    c.labelLayout = QStringLiteral("外协查询主项");
    c.rightNew = QStringLiteral("0101603");
    c.rightEdit = QStringLiteral("0101604");
    c.rightPrint = QStringLiteral("0101607");
    c.rightMenuName = QStringLiteral("外协开单");
    c.partnerCaption = QStringLiteral("外协名称：");
    c.partnerCondition = QStringLiteral("providerflag=1");
    c.goodsCondition = QString();
    c.side = kSupplySide;
    c.withCost = false;
    c.hasDesigner = false;
    return c;
}

TFrm_OT_OutInfo1::TFrm_OT_OutInfo1(QWidget *owner) : TBillFrameBase(OutsourcingBillConfig(), owner)
{
    setObjectName(QStringLiteral("Frm_OT_OutInfo1"));
    Label13->setText(QStringLiteral("预付金额："));
    Label8->setText(QStringLiteral("付款方式："));
    SpdBillCnt->setText(QStringLiteral("待外协明细"));
    // An order copies no line of its own.
    N10->setVisible(false);
    N10->setEnabled(false);
    // Unhooks the base FilesToLines so that the button opens the picker instead.
    disconnect(SpdBillCnt, &QToolButton::clicked, this, &TBillFrameBase::FilesToLines);
    connect(SpdBillCnt, &QToolButton::clicked, this, &TFrm_OT_OutInfo1::SpdBillCntClick);
}

void TFrm_OT_OutInfo1::SpdBillCntClick()
{
    // Stops calls made directly while the button is disabled.
    if (!SpdBillCnt->isEnabled())
        return;
    if (Box_Company->text().isEmpty()) {
        // The message is Label1's caption with its last character removed, followed by the fixed
        // text.
        const QString text = DropLastChar(Label1->text()) + QStringLiteral("不能为空，请重新选择！");
        if (InfoHook)
            InfoHook(text);
        else
            ShowInfo(text, this);
        return;
    }
    // The picker is destroyed when this method returns, after its modal run. TargetTable points at
    // this frame's own line table, which outlives the picker.
    std::unique_ptr<TFrm_OT_OutDetail1> picker(new TFrm_OT_OutDetail1(this));
    picker->SupplierId = PartnerId();
    picker->TargetTable = &FDM_Detail1;
    if (PickerHook)
        PickerHook(picker.get());
    else
        picker->exec();
    // LinesAppended runs whether the picker was accepted or rejected.
    LinesAppended();
}

void RegisterOutsourcingBillFrame()
{
    RegisterBillFrame(kOutsourcingBillFrame, [](QWidget *parent) -> TBillFrame * { return new TFrm_OT_OutInfo1(parent); });
}
