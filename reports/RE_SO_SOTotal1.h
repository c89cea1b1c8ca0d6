#pragma once
// 业务汇总统计 / 外协汇总统计: one row per customer or supplier with the sums of its audited
// bills in a date range (amount, discount, amount due, prepaid, open balance, number of bills,
// latest bill date), optionally of one partner.

#include "RE_ReportFrame.h"

class TFrm_RE_SO_SOTotal1 : public TRE_ReportFrame {
    Q_OBJECT
public:
    // The side is taken from iPartnerTotalKind (0 sale, 1 outsourcing).
    explicit TFrm_RE_SO_SOTotal1(QWidget *owner = nullptr);

    vui::PopupEdit *Box_Company;

protected:
    QString SecondCondition() override;
    GridBuildOptions BuildOptionsFor(int choice) const override;
    QueryFn QueryFunction() const override;
    void FilterBoxInitPopup() override;
};
