#pragma once
// "系统设置": the system settings (the user rows of xt_accountset) and the numbering rule of
// each numbering kind (xt_billconfig) in two grids, saved together in one save request.

#include "platform/db/MemTable.h"

#include <QDate>
#include <QDialog>

class QPushButton;
class QTabWidget;
class TActivityIndicator;
namespace vgrid {
class DataGrid;
}

class TFrm_Clt_SysCfg : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_SysCfg(QWidget *owner = nullptr);
    ~TFrm_Clt_SysCfg() override;

    QTabWidget *cxPageControl1;
    vgrid::DataGrid *cxGDBTV_M1;   // 功能设置
    vgrid::DataGrid *cxGDBTV_M2;   // 编号设置
    TActivityIndicator *AID_Tree;
    QPushButton *BitBtn4;          // 保存(&S)
    QPushButton *BitBtn1;          // 退出(&C)
    vdb::MemTable FDM_Master1;
    vdb::MemTable FDM_Master2;

    bool bSaved = false;

    void FormShow();
    void LoadSettingsGrid();
    void LoadNumberingGrid();
    // Rebuilds the example (and puts code type and start number back into their choices)
    // of one numbering row, as posting the row does.
    void BuildBillNumberExample(int row);
    void SaveSystemSettings();
    // The checks of the changed setting values: empty when they may be saved, else the
    // message (the row is made current).
    QString CheckChangedSettings();
    // The save request on the worker: the message, empty on success.
    static QString SaveSettingsRequest(const vdb::MemTable &settings, const vdb::MemTable &numbering);

    bool IsBusy() const { return m_busy > 0; }
    // The day the examples are made for (today; tests fix it).
    static QDate ExampleDate;

signals:
    void loaded();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void setBusy(bool busy, const QString &text);
    void fitColumns();
    int m_busy = 0;
    int m_loadsRunning = 0;
    bool m_shown = false;
    bool m_inExample = false;
};
