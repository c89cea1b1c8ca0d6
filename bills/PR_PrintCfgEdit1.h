#pragma once
// The print style editor "打印资料": writes one print style (a row of pr_printcfg). In new mode
// it copies the kind's sample template (or the file chosen for an import) into Print/ under a
// name made from the kind's prefix and the next number, and inserts the row; in edit mode it
// changes the style's name, title, remark and default flag. Opened modally by the style list,
// which sets iMode, iPrintFlag, sSrcFile and ListView first.

#include "platform/db/MemTable.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vgrid {
class DataGrid;
}

// A style as the editor writes it.
struct PrintStyleInput {
    int kind = 0;          // the print kind 0..7
    int curNo = 0;         // new: the number in the template's file name
    QString kindText;      // the kind's name (DefaultName)
    QString name;          // 样式名称
    QString title;         // 自定义抬头
    QString remark;        // 说明
    QString file;          // new: the template's file name in Print/
    bool defaultStyle = false;
};

class TFrm_PR_PrintCfgEdit1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_PR_PrintCfgEdit1(QWidget *owner = nullptr);
    ~TFrm_PR_PrintCfgEdit1() override;

    // set by the opener
    int iMode = 0;                       // 0 new, 1 edit
    int iPrintFlag = 0;                  // the print kind 0..7
    QString sSrcFile;                    // new mode: the template to copy; empty: the kind's sample
    vgrid::DataGrid *ListView = nullptr; // the list's grid: its current row (edit) and its table

    // own state
    int iPrintCfgId = 0;
    int iCurNo = 0;
    QString sNewFile;
    QString sTemplate;

    // controls
    QComboBox *ComboBox1;   // 样式类型 (always disabled)
    QLineEdit *Edit1;       // 样式名称
    QLineEdit *Edit2;       // 自定义抬头
    QLineEdit *Edit4;       // 说明
    QLineEdit *Edit3;       // 打印文件名称 (read-only)
    QCheckBox *CheckBox1;   // 默认样式
    QPushButton *BitBtn2;   // 保存(&S)
    QPushButton *BitBtn3;   // 取消(&C)

    vdb::MemTable FDM_Edit1;
    vdb::MemTable FDM_MaxNo;

    // The save command (also driven by tests). Returns at once; the work runs on a worker.
    void BitBtn2Click();
    // True while the load or the save worker runs.
    bool busy() const { return m_busy; }

    // The style's row written in one transaction that tests the operator's right first: mode 0
    // inserts it (新增 0103103, also an import), mode 1 updates the row id, loaded as current
    // (修改 0103104: its name, title, remark and default flag). The written row into saved.
    // Empty on success, "no" when nothing changed, else the message (nothing written).
    static QString SaveStyleRecord(int mode, int id, const PrintStyleInput &in, const vdb::MemTable &current,
                                   vdb::MemTable &saved);

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void SetBusy(bool busy, const QString &text);
    void LoadStyleRecord();
    void CopyStyleToList();
    void focusName();

    bool m_busy = false;
    bool m_shown = false;
};
