#include "RE_AC_ChargeDetail1.h"

#include "billframe/AA_TwoQuery.h"
#include "platform/ui/PopupEdit.h"

#include <QLabel>
#include <QToolButton>

TFrm_RE_AC_ChargeDetail1::TFrm_RE_AC_ChargeDetail1(QWidget *owner) : TRE_ReportFrame(owner)
{
    SetupFrame(QStringLiteral("财务收支明细"), QStringLiteral("收支方式："), QStringLiteral("Box_SKFS"), QStringLiteral("分组类型"),
               ChargeChoices(), 7);
    Box_SKFS = FilterBox;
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
    GridBuildOptions o = TRE_ReportFrame::BuildOptionsFor(choice);
    const QString second = ChargeGroupColumn(choice);
    o.decorate = [second](vgrid::GridColumn &c, const vdb::MemTable &, int) {
        DecorateBillStates(c);
        if (c.field.compare(QStringLiteral("billtype"), Qt::CaseInsensitive) == 0)
            c.groupIndex = 0;
        else if (c.field.compare(second, Qt::CaseInsensitive) == 0)
            c.groupIndex = 1;
    };
    return o;
}

TRE_ReportFrame::QueryFn TFrm_RE_AC_ChargeDetail1::QueryFunction() const
{
    return [](vdb::MemTable &rows, const ReportRun &run) { return RunChargeDetailQuery(rows, run.whereText); };
}

void TFrm_RE_AC_ChargeDetail1::AfterQuery(const vdb::MemTable &rows, const ReportRun &)
{
    Sums = SumChargeAmounts(rows);
    LB_Msg->setText(ProfitLine(ChoiceCaption(), Sums));
}

void TFrm_RE_AC_ChargeDetail1::FilterBoxInitPopup()
{
    // The payment methods in use, picked by name.
    InitEntityPopup(Frm_AA_TwoQuery1, 0, nullptr, nullptr, nullptr, QString(), PL_TwoQuery, Box_SKFS, nullptr, nullptr,
                    nullptr, nullptr, QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"), QStringLiteral("*"),
                    QStringLiteral("chargetypeid"), QString());
}
