#pragma once
// 财务收支明细: audited receipts, payments and income and expense vouchers of a date range,
// optionally of one payment method, grouped by kind (收款/付款) and by date, item, payment
// method or partner; the title line shows the profit, received minus paid.

#include "RE_ReportFrame.h"
#include "ReportQueries.h"

class TFrm_AA_OneQuery;

class TFrm_RE_AC_ChargeDetail1 : public TRE_ReportFrame {
    Q_OBJECT
public:
    explicit TFrm_RE_AC_ChargeDetail1(QWidget *owner = nullptr);

    vui::PopupEdit *Box_SKFS;
    // The payment methods' one-column picker behind Box_SKFS.
    QWidget *PL_OneQuery = nullptr;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1 = nullptr;
    ChargeSums Sums;   // IncomeSum and ExpenseSum of the last query

protected:
    QString DateAlias() const override { return QStringLiteral("a"); }
    QString SecondCondition() override;
    GridBuildOptions BuildOptionsFor(int choice) const override;
    QueryFn QueryFunction() const override;
    bool TitleBeforeQuery() const override { return false; }
    void AfterQuery(const vdb::MemTable &rows, const ReportRun &run) override;
};
