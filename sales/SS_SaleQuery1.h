#pragma once
// "业务查询": the sale bills page by page, newest first, narrowed by the date tree, the state
// buttons 全部 / 待审核 / 已审核 / 已作废 and the search bar; under the list the lines of the focused
// bill. The commands act on the selected bills (audit, unaudit, void, unvoid, delete in one batch
// with the refused bills listed; printing with a chosen print style) or on the bill of the
// current row (modify, copy, operation log, receipt). Every command reads the key of the current
// row at the moment it runs.

#include "core/widgets/ListWindow.h"

class QAction;
class QMenu;
class QRadioButton;
class TActivityIndicator;

class TFrm_SS_SaleQuery1 : public TListWindow {
    Q_OBJECT
public:
    explicit TFrm_SS_SaleQuery1(QWidget *owner = nullptr);
    ~TFrm_SS_SaleQuery1() override;

    // ---- controls ----
    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;   // 全部 待审核 已审核 已作废
    QToolButton *SpBtPass;        // 审核
    QToolButton *SpBtPayAmt;      // 业务收款
    QToolButton *SpeedButton19;   // 打印
    QAction *N11;                 // 反审核
    QAction *N1Void, *N2;         // 作废, 反作废
    QAction *N7, *N8Edit, *N9;    // 复制单据, 修改单据, 操作日志
    QTabWidget *PageControl2;     // "业务明细"
    vgrid::DataGrid *cxGrid2;     // the lines of the focused bill
    TActivityIndicator *AID_Detail1;
    QMenu *DetailPop1;
    QAction *MenuItem1;           // 表格列配置 of the lines
    QMenu *PM_Print = nullptr;    // the print styles, rebuilt at every click of 打印

    vdb::MemTable FDM_Detail1;    // the lines of FocusedBillId

    // ---- state ----
    int StateOp = 0;              // operation of the running batch (ChangeBillState codes)
    int FocusedBillId = 0;        // saleid whose lines are shown
    int PrintStyleId = 0;
    bool ListLoaded = false;      // a page load or a batch has ended; focus moves load lines

    // The saleid and billstate of the current row; 0 and -1 without one.
    int CurrentSaleId() const;
    int CurrentBillState() const;

    // ---- commands ----
    void SaleSearch();            // 查询
    void AuditBills();            // 审核
    void UnauditBills();          // 反审核
    void VoidBills();             // 作废
    void UnvoidBills();           // 反作废
    void DeleteBills();           // 删除
    void ModifyBill();            // 修改单据 (also a double click on a row)
    void CopyBill();              // 复制单据
    void ShowOpLog();             // 操作日志
    void ShowPrintMenu();         // 打印: the style menu under the button
    void PrintWithStyle(int styleId);
    void TakeReceipt();           // 业务收款

    // The state batch of StateOp over the selected rows, last selected first, on a worker.
    void RunStateBatch();
    // Loads the lines of FocusedBillId on a worker (the newest request wins).
    void LoadQueryLines();

    // Hook for the tests: answers the edit host instead of opening it (returns Saved).
    std::function<int(int saleId, int billState)> EditBillHook;
    // Hook for the tests: runs instead of popping the print menu up (the menu is built).
    std::function<void(QMenu *)> PrintMenuHook;

signals:
    void linesLoaded();
    void batchFinished(const QString &failures);
    void rowRefreshed();

protected:
    QString ExtraWhere() override;
    void SetBusy(bool busy, const QString &text, int mode) override;
    void AfterPageLoaded() override;
    void FormShow() override;

private:
    // 审核, 反审核, 作废, 反作废, 删除: the right, nothing on an empty list, one question, the batch.
    void stateCommand(int op);
    void focusMoved();
    void closeLines();
    // Re-reads one bill and writes it over its row of the list (UI thread part).
    void writeRow(int saleId, const vdb::MemTable &fresh);
    // The same for the bills of a batch's group, in their order; index: the list's rows by key.
    void writeRows(const vdb::MemTable &fresh, const QVector<int> &saleIds, QHash<qlonglong, int> *index);
    void refreshBill(int saleId);
    void buildLineColumns();
    int m_lineLoad = 0;           // number of the newest line load
    int m_lineLoadsRunning = 0;
};
