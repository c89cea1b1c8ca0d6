/*
 * Sets up the staff-statistics window for the sale or outsourcing side chosen by iStaffStatKind,
 * and gives the report frame a name condition, a grouping column and the staff query. The typed
 * staff name, not a key, is matched against the operator, salesman or designer column that the
 * radio choice selects. The same choice also picks the grouping column.
 */
#include "RE_SO_SODetail2.h"

#include "ReportQueries.h"
#include "core/Globals.h"
#include "platform/ui/PopupEdit.h"

TFrm_RE_SO_SODetail2::TFrm_RE_SO_SODetail2(QWidget *owner) : TRE_ReportFrame(owner)
{
    // Any value other than 1 falls back to the sale side.
    Mode = iStaffStatKind == 1 ? 1 : 0;
    SetupSide(StaffSide(Mode), QStringLiteral("Box_SJY"), QStringLiteral("统计类型"), 7);
    Box_SJY = FilterBox;
}

QString TFrm_RE_SO_SODetail2::SecondCondition()
{
    // The staff member is matched by name in the column of the chosen statistic.
    return StaffCondition(Choice(), Box_SJY->text());
}

GridBuildOptions TFrm_RE_SO_SODetail2::BuildOptionsFor(int choice) const
{
    return GroupedBy({StaffGroupColumn(choice)});
}

TRE_ReportFrame::QueryFn TFrm_RE_SO_SODetail2::QueryFunction() const
{
    return [](vdb::MemTable &rows, const ReportRun &run) { return RunStaffQuery(rows, run.mode, run.whereText); };
}

void TFrm_RE_SO_SODetail2::FilterBoxInitPopup()
{
    InitFilterPicker(QStringLiteral("aa_staff"), QStringLiteral("staffid"), QStringLiteral("staffid,tablecode,name,department_name"),
                     StaffSide(Mode).pickerCondition);
}
