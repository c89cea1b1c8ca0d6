#pragma once
// 部门目录: every department (enabled or not) by name, edited in TFrm_Clt_DepartmentEdit1, which
// writes the saved row straight into this grid.

#include "ModalListDialog.h"

class TFrm_Clt_DepartmentList : public TModalListDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_DepartmentList(QWidget *owner = nullptr);

protected:
    QString LoadFrom() const override { return QStringLiteral("aa_department"); }
    QString LoadOrder() const override { return QStringLiteral("name collate PINYIN asc"); }
    QString DeleteTable() const override { return QStringLiteral("aa_department"); }
    QString KeyColumn() const override { return QStringLiteral("departmentid"); }
    void OpenEditor(int editFlag) override;
    void showEvent(QShowEvent *e) override;

private:
    bool m_shown = false;
};
