#pragma once
// The grid column configuration dialog: the operator renames, resizes, reorders, hides and shows
// the columns of one layout and keeps the result as their own copy (aa_stafflvcfg), or throws the
// copy away so that the shipped defaults apply again.

#include "platform/db/MemTable.h"

#include <QDialog>

class QPushButton;
namespace vgrid {
class DataGrid;
}

class TFrm_Clt_GridCfg : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_GridCfg(QWidget *owner = nullptr);
    ~TFrm_Clt_GridCfg() override;

    QString sGridName;          // the layout, set before the dialog shows
    int iChanged = 0;           // 1 once a restore was confirmed or a save started

    vdb::MemTable FDM_Master1;  // every column of the layout, hidden ones first
    vgrid::DataGrid *cxGrid1;
    QPushButton *SpeedButton7;  // "恢复默认列配置"
    QPushButton *BitBtn1;       // "保存(&S)"
    QPushButton *BitBtn3;       // "退出(&C)"

    // Replaces the operator's rows of the layout by the rows of FDM_Master1.
    QString SaveGridColumnConfig();

    void StartLoad();
    void SpeedButton7Click();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void setBusy(bool busy, const QString &text, int mode);
    void postPendingEdit();
    bool m_shown = false;
};

// Opens the dialog for a layout when the operator holds the right "0103503"; returns 1 when the
// layout was changed (restored or saved), else 0. Without the right it shows the denial text.
int OpenGridCfg(const QString &gridName, QWidget *parent = nullptr);

// Replaces the operator's (staffId) rows of the layout by rows, in one transaction: every
// column of rows except the key, gridcfgid, stafflvcfgid, staffid and gridname is written as a
// bound value. A row with an empty or non-numeric width or position fails the whole save.
// The operator signed in must still hold the right "0103503" (CheckOperator, inside the
// transaction). Returns an empty text, or the refusal or "保存失败！" with nothing changed.
QString SaveGridColumnConfig(const vdb::MemTable &rows, const QString &gridName, int staffId);
// Deletes the operator's (staffId) rows of the layout (the shipped defaults apply again), under
// the same right. Empty on success, else the message (nothing deleted).
QString DeleteGridColumnConfig(const QString &gridName, int staffId);
