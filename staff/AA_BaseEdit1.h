#pragma once
// The item editor of the system dictionary: name, mnemonic, default flag and disabled flag of
// one item of any dictionary list. The opener names the list (caption, item label, table, name
// and key column), EditFlag (0 new, 1 the focused row of TargetView) and the grid that receives
// the saved row; the editor loads and saves on workers and writes the saved row into that grid.

#include "platform/db/MemTable.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vgrid {
class DataGrid;
}

class TFrm_AA_BaseEdit1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_BaseEdit1(QWidget *owner = nullptr);
    ~TFrm_AA_BaseEdit1() override;

    // ---- set by the opener before showing ----
    QString DictCaption;
    QString ItemLabel;
    QString TableName;
    QString NameColumn = QStringLiteral("name");
    QString KeyColumn;
    int EditFlag = 0;
    vgrid::DataGrid *TargetView = nullptr;

    // ---- controls ----
    QLabel *Label4;         // ItemLabel + "："
    QLineEdit *Edit1;       // name
    QLabel *Label1;         // "助记码："
    QLineEdit *Edit2;       // mnemonic
    QCheckBox *CheckBox2;   // 默认标志
    QCheckBox *CheckBox1;   // 停用标志
    QPushButton *BitBtn1;   // 保存新增(&S)
    QPushButton *BitBtn2;   // 保存退出(&A)
    QPushButton *BitBtn3;   // 取消退出(&C)

    // The item's row as stored (refilled by the load and by every successful save).
    vdb::MemTable FDM_Edit1;
    int ItemId = 0;
    int SaveMode = 0;

    void BitBtn1Click();    // 保存新增
    void BitBtn2Click();    // 保存退出
    bool IsBusy() const { return m_busy; }
    // The typeflag a new item of that list gets: 0 or 1 for the lists sharing a table, else -1.
    static int TypeFlagOf(const QString &dictCaption);

signals:
    void itemLoaded();

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    void FormShow();
    void LoadDictItem();
    void CheckDictItem();
    void FillMnemonic();
    void ClearFields();
    void SetDictEditBusy(bool busy, const QString &text);
    bool m_shown = false;
    bool m_busy = false;
    int m_targetRow = -1;
};
