#pragma once
// "员工目录": the staff members page by page, filtered by department (the tree of the
// departments in use), by employment state (全部 / 在职 / 离职) and by the search box; staff
// members are added and edited in the staff editor, which writes the saved row back into this
// window's grid, and deleted on a worker.

#include "core/widgets/MasterListWindow.h"

class QRadioButton;
class QMenu;
class QAction;
class TActivityIndicator;
class TFrm_AA_StaffEdit1;

class TFrm_AA_StaffList : public TMasterListWindow {
    Q_OBJECT
public:
    explicit TFrm_AA_StaffList(QWidget *owner = nullptr);

    QMenu *PopupMenu1;          // the department tree's menu

    // The editor as 新增 (0) or 修改 (1) opens it, not yet shown; null when the right is missing
    // (the refusal has been shown) or, for 修改, when the list is empty.
    TFrm_AA_StaffEdit1 *CreateEditor(int editFlag);
    void LoadDepartmentTree();
    // The department of the selected node; empty for the root "全部" or no selection.
    QString SelectedDepartment() const;

protected:
    QString ExtraWhere() override;
    void OpenEditor(int editFlag) override;
};
