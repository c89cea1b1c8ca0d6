#pragma once
// "外协查询": the outsourcing orders page by page, newest first, filtered by the date tree, the
// bill state and the search box, with the lines of the focused order below the list. From here
// orders are edited, audited, unaudited, voided, unvoided and deleted (the ticked rows, the
// refusals collected), paid and printed.

#include "core/widgets/ListWindow.h"

class QMenu;
class QRadioButton;
class QTabWidget;
class TActivityIndicator;

class TFrm_OT_OutQuery1 : public TListWindow {
    Q_OBJECT
public:
    explicit TFrm_OT_OutQuery1(QWidget *owner = nullptr);
    ~TFrm_OT_OutQuery1() override;

    QRadioButton *RadioButton1, *RadioButton2, *RadioButton3, *RadioButton4;   // 全部 待审核 已审核 已作废
    QToolButton *SpBtPass;       // 审核
    QToolButton *SpBtPayAmt;     // 外协付款
    QToolButton *SpeedButton19;  // 打印
    QMenu *PM_Print;             // the print styles, rebuilt on every click
    QAction *N11;                // 反审核
    QAction *N1Void;             // 作废
    QAction *N2;                 // 反作废
    QAction *N8Edit;             // 修改单据
    QAction *N9;                 // 操作日志
    QTabWidget *PageControl2;    // "外协明细"
    vgrid::DataGrid *cxGrid2;    // the lines of the focused order
    TActivityIndicator *AID_Detail1;
    QMenu *DetailPopup;
    QAction *MenuItem1;          // 表格列配置 of the lines

    vdb::MemTable FDM_Detail1;   // lines of the focused order
    vdb::MemTable FDM_Tmp;       // the order read afresh before editing
    bool Loaded = false;         // the list is settled: selection changes load lines
    int FocusedOutId = 0;
    int StateOperation = 0;
    int PrintStyleId = 0;

    // ---- commands ----
    void SearchOrders();                 // 查询
    void RestartOutQuery();              // tree node or state button
    void EditOrder();                    // 修改单据
    void ShowOpLog();                    // 操作日志
    void StateCommand(int op);           // 审核 反审核 作废 反作废 删除: right, question, worker
    void PayOrder();                     // 外协付款
    void PrintMenu();                    // 打印: the style menu under the button
    void PrintOutsWithStyle(int styleId);
    void ConfigureLinesGrid();           // 表格列配置 of the lines

    // ---- workers ----
    void ChangeOutStates();              // the ticked rows, lowest in the grid first
    void LoadOutQueryLines();            // the lines of FocusedOutId
    void StartLinesLayout();
    void RefreshFocusedOut();
    void CloseLines();                   // no order focused: the lines table closed

    // The order's row re-read and written over its list row (worker or UI thread).
    void RefreshOutQueryRow(int outId);

    // Hooks for the tests: asked instead of the dialogs when set.
    std::function<int(int outId, int billState)> EditHook;       // returns the saved flag
    std::function<bool(const QString &question)> QuestionHook;   // Yes/No

signals:
    void statesChanged(const QString &failures);
    void linesLoaded();

protected:
    QString BuildListWhere() override;
    QString ExtraWhere() override;
    void FormShow() override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool ask(const QString &question);
    bool denied(const QString &code, const QString &module, const QString &operation);
    void listSettled();
    int currentOutId() const;
    int m_lineSeq = 0;
    int m_linesRunning = 0;
};

// The ticked rows of a list grid in the order the view shows them (position from 0, key).
struct TickedRow {
    int line;
    int key;
};
QVector<TickedRow> TickedRows(vgrid::DataGrid *grid, const vdb::MemTable &table, const QString &keyField);
