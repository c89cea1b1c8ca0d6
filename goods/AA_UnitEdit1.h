#pragma once
// The unit editor "计量单位资料": name, mnemonic, amount formula (edited in the formula
// editor), remark and the two flags of one unit of measure. Opened modally by the unit list and
// by the add button of the code-and-name picker; the saved row goes into the opener's grid.
#include "core/widgets/MasterEditDialog.h"

#include <QString>

class QCheckBox;
class QLineEdit;
class QToolButton;

class TFrm_AA_UnitEdit1 : public TMasterEditDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_UnitEdit1(QWidget *owner = nullptr);

    QLineEdit *Edit1;            // 名称
    QLineEdit *Edit5;            // 助记码
    QLineEdit *Edit2;            // 金额计算公式 (read-only)
    QToolButton *SpeedButton3;   // 编辑计算公式
    QLineEdit *Edit3;            // 备注
    QCheckBox *CheckBox2;        // 默认标志
    QCheckBox *CheckBox1;        // 停用标志

    int OpenMode = 0;            // 0 new unit, 1 the focused row of TargetView
    int RecordId = 0;

    // The save of one unit (inputs copied from the boxes): an empty text when saved, "no" when
    // there was nothing to change, otherwise the message. `saved` receives the written row.
    struct UnitInput {
        QString name, namecode, formula, remark;
        bool defaultFlag = false, useFlag = false;
    };
    // right: the save's right, tested again inside its transaction.
    static QString SaveUnit(int saveMode, int recordId, const UnitInput &in, const vdb::MemTable &loaded,
                            vdb::MemTable &saved, const QString &right = QString());

    void SpeedButton3Click();

signals:
    void saveFinished();

protected:
    void FormShow() override;

private:
    void save();
    void clearForNew();
};
