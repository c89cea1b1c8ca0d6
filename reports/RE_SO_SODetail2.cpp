#include "RE_SO_SODetail2.h"

#include "ReportQueries.h"
#include "billframe/AA_TwoQuery.h"
#include "core/Globals.h"
#include "platform/ui/PopupEdit.h"

TFrm_RE_SO_SODetail2::TFrm_RE_SO_SODetail2(QWidget *owner) : TRE_ReportFrame(owner)
{
    Mode = iStaffStatKind == 1 ? 1 : 0;
    const ReportSide side = StaffSide(Mode);
    SetupFrame(side.caption, side.filterLabel, QStringLiteral("Box_SJY"), QStringLiteral("统计类型"), side.choices, 7);
    Box_SJY = FilterBox;
    GridName = side.gridName;
    ExportRight = side.exportRight;
    RightFunction = side.caption;
}

QString TFrm_RE_SO_SODetail2::SecondCondition()
{
    // The staff member is matched by name in the column of the chosen statistic.
    return StaffCondition(Choice(), Box_SJY->text());
}

GridBuildOptions TFrm_RE_SO_SODetail2::BuildOptionsFor(int choice) const
{
    GridBuildOptions o = TRE_ReportFrame::BuildOptionsFor(choice);
    const QString group = StaffGroupColumn(choice);
    o.decorate = [group](vgrid::GridColumn &c, const vdb::MemTable &, int) {
        DecorateBillStates(c);
        if (c.field.compare(group, Qt::CaseInsensitive) == 0)
            c.groupIndex = 0;
    };
    return o;
}

TRE_ReportFrame::QueryFn TFrm_RE_SO_SODetail2::QueryFunction() const
{
    return [](vdb::MemTable &rows, const ReportRun &run) { return RunStaffQuery(rows, run.mode, run.whereText); };
}

void TFrm_RE_SO_SODetail2::FilterBoxInitPopup()
{
    InitEntityPopup(Frm_AA_TwoQuery1, 0, nullptr, nullptr, nullptr, QString(), PL_TwoQuery, Box_SJY, nullptr, nullptr,
                    nullptr, nullptr, QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                    QStringLiteral("staffid,tablecode,name,department_name"), QStringLiteral("staffid"),
                    StaffSide(Mode).pickerCondition);
}
