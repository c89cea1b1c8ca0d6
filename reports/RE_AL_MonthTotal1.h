#pragma once
// 月度汇总统计: the twelve months of a chosen year side by side for one of ten statistic types
// (sale bills, per customer, outsourcing orders, per supplier, receipts and payments, per bill
// writer, salesman and designer, per product name and material). Every month is listed, with
// zeros where nothing was audited: the query starts from the year's rows of re_month, which
// the window writes when they are missing.

#include "RE_ReportFrame.h"

class QComboBox;

class TFrm_RE_AL_MonthTotal1 : public TRE_ReportFrame {
    Q_OBJECT
public:
    explicit TFrm_RE_AL_MonthTotal1(QWidget *owner = nullptr);

    QLabel *Label1;       // "开单年度："
    QComboBox *Box_Year;

    void SpeedButton3Click() override;
    // Fills the year box (the current year and the years that hold bills), current year chosen.
    void FillYears();
    void Box_YearPropertiesChange();

protected:
    void FormShow() override;
    QString LayoutNameFor(int choice) const override;
    GridBuildOptions BuildOptionsFor(int choice) const override;
    QueryFn QueryFunction() const override;
    void FillRun(ReportRun &run) const override;

private:
    bool m_filling = false;
};
