#pragma once
// 业务对账明细 / 外协对账明细: the lines of audited sale bills or outsourcing orders of a date
// range, optionally of one partner, grouped by partner, date, bill, product code, product name
// or material, exported or printed as a statement through a print style of kind 6 or 7.

#include "RE_ReportFrame.h"

class TFrm_RE_SO_SODetail1 : public TRE_ReportFrame {
    Q_OBJECT
public:
    // The side is taken from iStatementKind (0 sale, 1 outsourcing).
    explicit TFrm_RE_SO_SODetail1(QWidget *owner = nullptr);

    vui::PopupEdit *Box_Company;
    QMenu *PM_Print;

    void SpeedButton1Click();              // 打印: the style menu
    void PrintStatementStyle(int styleId); // a style of the menu

protected:
    QString SecondCondition() override;
    GridBuildOptions BuildOptionsFor(int choice) const override;
    QueryFn QueryFunction() const override;
    void FilterBoxInitPopup() override;
};
