#pragma once
// 员工业务统计 / 员工外协统计: audited sale bills or outsourcing orders of a date range grouped
// by the operator who wrote them, their salesman or (sale side) their designer, optionally of
// one staff member.

#include "RE_ReportFrame.h"

class TFrm_RE_SO_SODetail2 : public TRE_ReportFrame {
    Q_OBJECT
public:
    // The side is taken from iStaffStatKind (0 sale, 1 outsourcing).
    explicit TFrm_RE_SO_SODetail2(QWidget *owner = nullptr);

    vui::PopupEdit *Box_SJY;

protected:
    QString DateAlias() const override { return QStringLiteral("a"); }
    QString SecondCondition() override;
    GridBuildOptions BuildOptionsFor(int choice) const override;
    QueryFn QueryFunction() const override;
    void FilterBoxInitPopup() override;
};
