#pragma once
// The item editor of the system dictionary: name, mnemonic, default flag and disabled flag of
// one item of any dictionary list. The opener names the list (caption, item label, table, name
// and key column), EditFlag (0 new, 1 the focused row of TargetView) and the grid that receives
// the saved row; the editor loads and saves on workers and writes the saved row into that grid.

#include "core/widgets/MasterEditDialog.h"

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;

class TFrm_AA_BaseEdit1 : public TMasterEditDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_BaseEdit1(QWidget *owner = nullptr);

    // ---- set by the opener before showing ----
    QString DictCaption;
    QString ItemLabel;
    QString TableName;
    QString NameColumn = QStringLiteral("name");
    QString KeyColumn;
    int EditFlag = 0;

    // ---- controls ----
    QLabel *Label4;         // ItemLabel + "："
    QLineEdit *Edit1;       // name
    QLabel *Label1;         // "助记码："
    QLineEdit *Edit2;       // mnemonic
    QCheckBox *CheckBox2;   // 默认标志
    QCheckBox *CheckBox1;   // 停用标志

    // The item's key (its row as stored is FDM_Edit1).
    int ItemId = 0;

    // The typeflag a new item of that list gets: 0 or 1 for the lists sharing a table, else -1.
    static int TypeFlagOf(const QString &dictCaption);

protected:
    void FormShow() override;

private:
    void LoadDictItem();
    void CheckDictItem();
    void ClearFields();
};
