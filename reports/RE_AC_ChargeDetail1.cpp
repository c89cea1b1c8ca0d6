/*
 * Turns the shared report frame into a charge report. The frame's filter box becomes a
 * payment-method picker, and the choice picks the second grouping column under billtype. The query
 * runs on the worker through RunChargeDetailQuery. Once the rows are in, their sums fill the title
 * line.
 */
#include "RE_AC_ChargeDetail1.h"

#include "billframe/AA_OneQuery.h"
#include "platform/ui/PopupEdit.h"

#include <QLabel>
#include <QToolButton>

TFrm_RE_AC_ChargeDetail1::TFrm_RE_AC_ChargeDetail1(QWidget *owner) : TRE_ReportFrame(owner)
{
    SetupFrame(QStringLiteral("财务收支明细"), QStringLiteral("收支方式："), QStringLiteral("Box_SKFS"), QStringLiteral("分组类型"),
               ChargeChoices(), 7);
    // Box_SKFS is the frame's FilterBox itself, so SecondCondition reads the same box whose
    // emptiness SpeedButton3Click tests.
    Box_SKFS = FilterBox;
    // The payment methods in use, picked by name.
    Frm_AA_OneQuery1 = CreateDictionaryPopup(this, PL_OneQuery);
    AttachDictionaryBox(Frm_AA_OneQuery1, PL_OneQuery, Box_SKFS, QStringLiteral("aa_chargetype"),
                        QStringLiteral("chargetypeid"));
    GridName = kChargeGridName;
    ExportRight = QStringLiteral("0102906");
    RightFunction = QStringLiteral("财务收支明细");
    SpeedButton1->hide();
}

QString TFrm_RE_AC_ChargeDetail1::SecondCondition()
{
    return ChargeMethodCondition(Box_SKFS->text());
}

GridBuildOptions TFrm_RE_AC_ChargeDetail1::BuildOptionsFor(int choice) const
{
    // Two levels: the kind (收款/付款), then the grouping choice.
    return GroupedBy({QStringLiteral("billtype"), ChargeGroupColumn(choice)});
}

TRE_ReportFrame::QueryFn TFrm_RE_AC_ChargeDetail1::QueryFunction() const
{
    // The lambda captures nothing, so it cannot reach the window from the worker. It gets the
    // copied where text, and its return value becomes QueryWhere.
    return [](vdb::MemTable &rows, const ReportRun &run) { return RunChargeDetailQuery(rows, run.whereText); };
}

void TFrm_RE_AC_ChargeDetail1::AfterQuery(const vdb::MemTable &rows, const ReportRun &)
{
    // Sums is replaced on each run, so the title line always reflects the rows just handed over.
    Sums = SumChargeAmounts(rows);
    LB_Msg->setText(ProfitLine(ChoiceCaption(), Sums));
}
