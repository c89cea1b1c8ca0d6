#pragma once
// 部门资料: name, mnemonic, person in charge, bill mark, remark and disabled flag of one
// department. The opener sets EditFlag (0 new, 1 the focused row of TargetView) and the grid that
// receives the saved row; the editor loads and saves on workers.

#include "core/widgets/MasterEditDialog.h"

class QCheckBox;
class QLineEdit;

class TFrm_Clt_DepartmentEdit1 : public TMasterEditDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_DepartmentEdit1(QWidget *owner = nullptr);

    // 名称, 助记码, 负责人, 单据代号, 备注
    QLineEdit *Edit1, *Edit5, *Edit2, *Edit4, *Edit3;
    QCheckBox *CheckBox1;   // 停用标志

    int EditFlag = 0;       // set by the opener
    int DepartmentId = 0;

protected:
    void FormShow() override;

private:
    void LoadDepartment();
    void CheckDepartment();
    void ClearFields();
};
