/*
 * Sets up the per-partner totals window for the sale or outsourcing side chosen by
 * iPartnerTotalKind, with the partner box's tag as its only extra condition. The query already
 * returns one row per partner, so the grid ignores the choice and shows only the total footer.
 */
#include "RE_SO_SOTotal1.h"

#include "ReportQueries.h"
#include "core/Globals.h"
#include "platform/ui/PopupEdit.h"

TFrm_RE_SO_SOTotal1::TFrm_RE_SO_SOTotal1(QWidget *owner) : TRE_ReportFrame(owner)
{
    Mode = iPartnerTotalKind == 1 ? 1 : 0;
    SetupSide(PartnerTotalsSide(Mode), QStringLiteral("Box_Company"), QString(), 4);
    Box_Company = FilterBox;
}

QString TFrm_RE_SO_SOTotal1::SecondCondition()
{
    // A tag below 1 adds no condition, so all partners are totalled.
    return StatementPartnerCondition(Box_Company->tag());
}

GridBuildOptions TFrm_RE_SO_SOTotal1::BuildOptionsFor(int) const
{
    // No grouping and no group footers: the total footer with "合计" only.
    GridBuildOptions o;
    o.footers = true;
    o.groupSummaries = false;
    return o;
}

TRE_ReportFrame::QueryFn TFrm_RE_SO_SOTotal1::QueryFunction() const
{
    return [](vdb::MemTable &rows, const ReportRun &run) { return RunPartnerTotalsQuery(rows, run.mode, run.whereText); };
}

void TFrm_RE_SO_SOTotal1::FilterBoxInitPopup()
{
    InitFilterPicker(QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("*"),
                     PartnerTotalsSide(Mode).pickerCondition);
}
