#pragma once
// The print style list "打印配置": the print kinds on the left, the styles of the chosen kind
// on the right, and the commands that add, import, edit, design, preview, restore, export and
// delete styles with their template files in Print/. Opened modally by the main window.

#include "platform/db/MemTable.h"

#include <QDialog>
#include <QString>

class QPushButton;
class QTreeWidget;

namespace vgrid {
class DataGrid;
}

class TFrm_PR_PrintCfgList : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_PR_PrintCfgList(QWidget *owner = nullptr);
    ~TFrm_PR_PrintCfgList() override;

    QTreeWidget *TreeView1;
    vgrid::DataGrid *cxGDBTV_M;
    QPushButton *BtnEdit;      // 编辑样式
    QPushButton *BtnNew;       // 新增样式
    QPushButton *BtnTitle;     // 修改抬头
    QPushButton *BtnImport;    // 导入样式
    QPushButton *BtnExport;    // 导出样式
    QPushButton *BtnRestore;   // 恢复默认样式
    QPushButton *BtnDelete;    // 删除样式
    QPushButton *BtnPreview;   // 预览样式
    QPushButton *BtnClose;     // 退出(&C)

    vdb::MemTable FDM_Master1;
    int iPrintFlag = 0;                             // the current kind
    QString sBaseFilter = QStringLiteral(" 1=1");
    QString sFullFilter;

    // Commands (the buttons; tests drive them too).
    void EditStyleClick();
    void NewStyleClick();
    void EditTitleClick();
    void ImportStyleClick();
    void ExportStyleClick();
    void RestoreStyleClick();
    void DeleteStyleClick();
    void PreviewStyleClick();
    // The parts after the file dialogs.
    void ImportStyleFile(const QString &path);
    void ExportStyleFile(const QString &path);
    // Chooses a kind (a click on its tree node) and loads its styles.
    void ChooseKind(int kind);
    void LoadStyleList();
    bool busy() const { return m_busy; }

    // Deletes the style's row in one transaction that tests the operator's 删除 right (0103105)
    // first. Empty on success, else the message (nothing deleted).
    static QString DeleteStyleRecord(qlonglong printCfgId);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void SetBusy(bool busy, const QString &text, int mode);
    void DeleteSelectedStyles();
    bool rightOk(const QString &code, const QString &word);
    int currentRow() const;     // -1 when the list is empty
    QString currentFile() const;
    void openEditor(int mode, const QString &srcFile, const QString &presetName);

    bool m_busy = false;
    bool m_shown = false;
};
