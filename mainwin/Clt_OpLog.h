#pragma once
// "操作日志": every xt_log row of one bill, oldest first (who saved, changed the state of or
// printed it). The bill query windows open it through ShowBillOpLog.

#include "platform/db/MemTable.h"

#include <QDialog>

class QToolButton;
namespace vgrid {
class DataGrid;
}

class TFrm_Clt_OpLog : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_OpLog(QWidget *owner = nullptr);
    ~TFrm_Clt_OpLog() override;

    int iBillId = 0;       // the bill's key
    int iLogKind = 0;      // 0 sale bill, 1 outsourcing order, 2 receipt or payment

    QToolButton *SpBtAdd;      // 导出
    QToolButton *SpBtClose;    // 退出
    vgrid::DataGrid *cxGrid1;
    vdb::MemTable FDM_Master1;

    void StartLoad();
    bool IsBusy() const { return m_busy; }

signals:
    void loaded();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    bool m_busy = false;
    bool m_shown = false;
};

// Installs the dialog as the handler of ShowBillOpLog (the main window does it once).
void InstallBillOpLogHandler();
