#pragma once
// "系统日志": the operation log xt_log, newest first, a page at a time, filtered by a period
// of the date tree or by a keyword; the administrator exports and deletes rows.

#include "core/widgets/ListWindow.h"

namespace vgrid {
class DataGrid;
}

class TFrm_Clt_SysLog : public TListWindow {
    Q_OBJECT
public:
    explicit TFrm_Clt_SysLog(QWidget *owner = nullptr);

    // The keyword condition for a search text (apostrophes doubled; empty: "1=1").
    static QString KeywordCondition(const QString &text);

protected:
    void FormShow() override;
    void resizeEvent(QResizeEvent *e) override;
};

// The four columns of an xt_log list (操作员, 操作时间, 单据编号, 事件), here and in the bill
// operation log; the grid is made read-only and keeps the order of its query.
void AddLogColumns(vgrid::DataGrid *grid);
// Spreads the grid's visible width over those columns in their designed proportions, 60
// pixels at the least each; done once the pending layout has settled.
void FitLogColumns(vgrid::DataGrid *grid);
