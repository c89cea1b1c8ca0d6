#pragma once
// The category node editor "分类资料": adds a node to a category tree (customer, goods or
// supplier categories) with a newly allocated level code, or renames and recodes a node.
// Opened modally by the category tree window, which reloads its tree when Saved is set.
#include "core/widgets/MasterEditDialog.h"

#include <QString>

class QLabel;
class QLineEdit;

// The level code after the highest sibling code `highest` under parentCode ("" when there
// is no sibling): two characters of "0123456789abcdefghijklmnopqrstuvwxyz" per level,
// 01 … 0z, 10 … zz. Empty when the parent's children are used up (zz).
QString NextLevelCode(const QString &parentCode, const QString &highest);

// Allocates the level code of a new node under parentId (-1: top level) and inserts the row
// (values: "'name','namecode',parentid"), all in one transaction: the operator with right, the
// parent, the code and its duplicates are tested under the writer's lock, so two programs adding
// at the same moment never get one level code twice. An empty text on success, else the message.
QString AllocateLevelCode(vdb::MemTable *target, const QString &table, const QString &values,
                          const QString &duplicateCondition, const QString &keyField, int parentId,
                          const QString &typedCode, const QString &right = QString());

class TFrm_Clt_TreeEdit1 : public TMasterEditDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_TreeEdit1(QWidget *owner = nullptr);

    QLabel *Label4;          // 名称：
    QLineEdit *Edit1;        // name
    QLabel *Label1;          // 编号：
    QLineEdit *Edit2;        // code
    QLabel *Label2;          // (新增时留空，系统自动编号)

    int Mode = 0;            // 0 new sibling, 1 new child, 2 edit
    int ParentId = -1;
    int NodeId = 0;
    QString TableName;
    QString KeyField;
    QString OldName;
    QString OldCode;
    bool Saved = false;
    bool Cancelled = false;

    bool SaveCategoryNode();
    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();

protected:
    void FormShow() override;
    bool CanClose() override;
};
