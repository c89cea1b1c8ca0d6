#pragma once
// The category tree window: shows and maintains one of the category trees (customer, goods
// or supplier categories). Manage mode adds, edits and deletes nodes through the node editor;
// pick mode (with the root 全部) lets the operator choose one node for the opener. Modal.
#include "core/widgets/SmallListDialog.h"
#include "platform/db/MemTable.h"

#include <QString>

class QAction;
class QMenu;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;
class TFrm_Clt_TreeEdit1;

class TFrm_Clt_TreeList : public TSmallListDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_TreeList(QWidget *owner = nullptr);
    ~TFrm_Clt_TreeList() override;

    QWidget *Panel1;
    QToolButton *SpBtAdd1;       // 新增同级
    QToolButton *SpBtAdd2;       // 新增下级
    QToolButton *SpBtEdit;       // 修改
    QToolButton *SpBtDelete;     // 删除
    QToolButton *SpeedButton1;   // 开始更新 (pick mode)
    QToolButton *SpBtClose;      // 退出
    QTreeWidget *TreeView1;
    QMenu *AutoResfreshPop1;
    QAction *N6;                 // 刷新 (F5)
    QAction *N4;                 // 全部删除
    QAction *N8;                 // 展开全部
    QAction *N9;                 // 只显示第一级
    vdb::MemTable FDM_Master1;

    QString TableName;
    QString KeyField;
    int PickMode = 0;            // 0 manage, 1 pick (with the root 全部)
    bool Picked = false;

    // Pick mode: hides the maintenance commands and shows 开始更新.
    void SetPickMode();
    void LoadCategoryTree();
    void SpBtAdd1Click();
    void SpBtAdd2Click();
    void SpBtEditClick();
    void SpBtDeleteClick();
    void N4Click();
    void TreeView1DblClick();
    // The node the commands work on (the focused node when selected); null when none is.
    QTreeWidgetItem *SelectedNode() const;

signals:
    void treeLoaded();

protected:
    void FirstShow() override;

private:
    // The right code of 新增 (0), 修改 (1) or 删除 (2) on this table, and the menu its denial names.
    QString rightCode(int kind) const;
    QString rightMenuPath() const;
    bool checkRight(int kind);
    void addNode(int mode);
    // Gives the node editor the table, opens it, and loads the tree again after a save.
    void runEditor(TFrm_Clt_TreeEdit1 *dlg);
    // Deletes the rows of condition unless a category under levelCode (empty: any) is in use;
    // a refusal or a failure is shown.
    bool deleteCategories(const QString &levelCode, const QString &condition);
};
