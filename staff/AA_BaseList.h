#pragma once
// 系统字典: the fifteen lookup lists (material types, crafts, ... invoice kinds) in a tree on the
// left, the items of the selected list in the grid; items are added and edited in
// TFrm_AA_BaseEdit1, which writes the saved row straight into this grid.

#include "ModalListDialog.h"

#include <QString>
#include <QVector>

class QTreeWidget;
class QTreeWidgetItem;

// One list of the dictionary: its caption in the tree, table, key column, filter and item label.
struct DictListInfo {
    QString caption;
    QString table;
    QString keyColumn;
    QString filter;      // "typeflag=0" for the lists sharing a table, else empty
    QString itemLabel;
};
// The fifteen lists in the order of the tree.
const QVector<DictListInfo> &DictLists();
// The list of that caption; false when there is none.
bool FindDictList(const QString &caption, DictListInfo *info);

class TFrm_AA_BaseList : public TModalListDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_BaseList(QWidget *owner = nullptr);

    QTreeWidget *TreeView1;

    // The selected list.
    QString TableName;
    QString KeyColumnName;
    QString NameColumn = QStringLiteral("name");
    QString ItemLabel;
    QString DictCaption;
    QString ItemFilter;

    // A click on a node: maps it and loads its items.
    void TreeView1Click();
    // Selects the node of that caption and runs the node click (false when there is none).
    bool SelectList(const QString &caption);

protected:
    QString LoadFrom() const override { return TableName; }
    QString LoadOrder() const override { return QStringLiteral("defaultflag asc,name collate PINYIN asc"); }
    QString LoadWhere() const override { return ItemFilter; }
    QString DeleteTable() const override { return TableName; }
    QString KeyColumn() const override { return KeyColumnName; }
    void OpenEditor(int editFlag) override;
    void showEvent(QShowEvent *e) override;

private:
    bool m_shown = false;
};
