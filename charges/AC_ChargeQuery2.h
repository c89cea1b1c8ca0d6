#pragma once
// "收付款查询": the register of every receipt, payment and voucher (ac_charge), newest first,
// filtered by a date range from the tree, by kind (全部, 收款, 付款), by state (全部, 待审核,
// 已审核) and by a search. Its commands: 修改单据 opens the charge in its own dialog, 操作日志,
// 审核 / 反审核 / 删除 of the ticked charges on a worker through the bill state operation (the
// rows change in place, refusals are listed after the run), and printing by a style of any of
// the four charge kinds.

#include "core/widgets/ListWindow.h"

class QAction;
class QMenu;
class QRadioButton;
class QToolButton;

class TFrm_AC_ChargeQuery2 : public TListWindow {
    Q_OBJECT
public:
    explicit TFrm_AC_ChargeQuery2(QWidget *owner = nullptr);

    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3;   // kind: 全部, 收款, 付款
    QRadioButton *RadioButton4, *RadioButton5, *RadioButton6;   // state: 全部, 待审核, 已审核
    QToolButton *SpBtPass;        // 审核
    QToolButton *SpeedButton19;   // 打印
    QAction *N11;                 // 反审核
    QAction *MenuEdit;            // 修改单据
    QAction *MenuOpLog;           // 操作日志
    QMenu *PM_Print = nullptr;

    int StateOperation = 0;   // 2 delete, 3 audit, 4 unaudit
    int PrintStyleId = 0;

    void EditCharge();            // 修改单据, double click: the charge of the current row
    void ShowOpLog();             // 操作日志 of the current row
    void SpBtPassClick();         // 审核
    void N11Click();              // 反审核
    void SpBtDeleteClick();       // 删除
    void SpeedButton19Click();    // the print menu under the button
    // Rebuilds the print menu: the styles of receipts, payments, income and expense vouchers.
    QMenu *BuildPrintMenu();
    void PrintChargeStyle(int styleId);
    // The batch worker of audit, unaudit and delete (StateOperation) on the ticked rows, or the
    // current row when none is ticked.
    void ChangeSelectedCharges();
    // Re-reads one charge and writes it over its row.
    void RefreshChargeRow(int chargeId);

signals:
    void batchFinished(const QString &failures);
    void rowRefreshed(int chargeId);

protected:
    QString ExtraWhere() override;

private:
    bool stateCommand(const QString &right, const QString &operation, const QString &question, int op);
    // Writes the charge read into t over its row in the list (when it is still listed).
    void putChargeRow(const vdb::MemTable &t, int chargeId);
};
