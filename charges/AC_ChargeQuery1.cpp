#include "AC_ChargeQuery1.h"

#include "AC_ChargeEdit1.h"
#include "ChargeLists.h"
#include "billframe/AA_ModalEdit1.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QStyle>
#include <QToolButton>

TFrm_AC_ChargeQuery1::TFrm_AC_ChargeQuery1(QWidget *owner) : TListWindow(owner)
{
    QueryMode = iDueBillKind == 1 ? 1 : 0;
    const bool sale = QueryMode == 0;
    setObjectName(QStringLiteral("Frm_AC_ChargeQuery1"));
    setWindowTitle(sale ? QStringLiteral("业务收款") : QStringLiteral("外协付款"));
    LayoutName = sale ? QStringLiteral("业务收款主项") : QStringLiteral("外协付款主项");
    Cfg.layoutName = LayoutName;
    Cfg.fromText = sale ? sFromSale : sFromOut;
    Cfg.fieldList = sale ? sFldSale : sFldOut;
    Cfg.orderBy = sale ? QStringLiteral("saleid desc") : QStringLiteral("outid desc");
    Cfg.descending = 1;
    Cfg.keyColumn = sale ? QStringLiteral("saleid") : QStringLiteral("outid");
    Cfg.exportRight = sale ? QStringLiteral("0101806") : QStringLiteral("0101906");
    Cfg.rightMenuPath = sale ? QStringLiteral("员工目录->员工资料->业务收款") : QStringLiteral("员工目录->员工资料->业务付款");
    // The bills awaiting a receipt or payment are counted by triggers.
    Cfg.keptCondition = kDueBillCondition;
    Cfg.keptCountRow = sale ? QStringLiteral("ss_sale.due") : QStringLiteral("ot_out.due");
    Cfg.dateColumn = QStringLiteral("a.billdate");
    Cfg.build.decorate = nullptr;
    QVector<ListSearchItem> items = BillSearchItems();
    items.append({QStringLiteral("按单据备注查询"), LikeAnyColumn({QStringLiteral("a.m_remark")})});
    items.append({QStringLiteral("显示全部"), QString()});
    SetLiteralSearch(this, items);

    SpBtPayAmt = AddTopButton(sale ? QStringLiteral("业务收款") : QStringLiteral("外协付款"),
                              style()->standardIcon(QStyle::SP_DialogApplyButton));
    SpBtPayAmt->setObjectName(QStringLiteral("SpBtPayAmt"));
    connect(SpBtPayAmt, &QToolButton::clicked, this, &TFrm_AC_ChargeQuery1::SpBtPayAmtClick);
    MenuBillView = AddMenuItem(QStringLiteral("业务明细"));
    connect(MenuBillView, &QAction::triggered, this, &TFrm_AC_ChargeQuery1::ShowBill);
    connect(cxGrid1, &vgrid::DataGrid::rowDoubleClicked, this, [this](int, int) { ShowBill(); });
    SetupList();
}

QString TFrm_AC_ChargeQuery1::ExtraWhere()
{
    return QStringLiteral(" and ") + kDueBillCondition;
}

void TFrm_AC_ChargeQuery1::ShowBill()
{
    const int row = cxGrid1->currentRow();
    if (FDM_Master1.isEmpty() || row < 0)
        return;
    ShowBillEditDialog(QueryMode, FDM_Master1.value(row, Cfg.keyColumn).toInt(), 1, this);
}

void TFrm_AC_ChargeQuery1::SpBtPayAmtClick()
{
    if (!CheckRight(QueryMode == 0 ? QStringLiteral("0101803") : QStringLiteral("0101903"), Cfg.rightMenuPath,
                    QStringLiteral("新增"), this))
        return;
    const int row = cxGrid1->currentRow();
    if (FDM_Master1.isEmpty() || row < 0)
        return;
    if (FDM_Master1.value(row, QStringLiteral("billstate")).toInt() != 1) {
        ShowInfo(QStringLiteral("请先审核单据！"), this);
        return;
    }
    // A new charge is pending: the bill keeps its balance until the charge is audited.
    OpenChargeDialog(FDM_Master1.value(row, Cfg.keyColumn).toInt());
}

bool TFrm_AC_ChargeQuery1::OpenChargeDialog(int billId)
{
    TFrm_AC_ChargeEdit1 dlg(this);
    dlg.Mode = QueryMode;
    dlg.BillId = billId;
    dlg.EditFlag = 0;
    dlg.ChargeId = 0;
    dlg.exec();
    return dlg.SavedFlag == 1;
}
