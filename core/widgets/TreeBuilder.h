#pragma once
// Category trees: the rows of a flat category table (aa_customertype, aa_providertype,
// aa_goodstype: key, parentid, name, levelcode, tablecode) turned into the nodes of a tree.

#include "platform/db/MemTable.h"

#include <QIcon>
#include <QMetaType>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

// The record every node carries; the root "全部" has id -1, parentid -1 and levelcode and
// tablecode "-1". It belongs to its node and goes with it.
struct NODEDATA {
    int id = 0;
    int parentid = -1;
    QString name;
    QString levelcode;
    QString tablecode;
};
Q_DECLARE_METATYPE(NODEDATA)

// Clears the tree and builds one node per row (siblings keep the rows' order), each moved under
// the node whose id is its parentid; a node whose parent is not loaded stays at the top level.
// With withRoot the root "全部" comes first and holds the top categories; the tree ends
// collapsed, the root expanded. keyColumn names the table's key ("customertypeid").
void BuildTree(const vdb::MemTable &rows, int withRoot, QTreeWidget *tree, const QString &keyColumn);

// The record of a node (a default record for none).
NODEDATA NodeData(const QTreeWidgetItem *item);
bool HasNodeData(const QTreeWidgetItem *item);
// Whether the node is the root "全部" (its absolute index is 0 in a tree built with the root).
bool IsRootNode(const QTreeWidgetItem *item);
// The node images: closed folder (image 0) and open folder (selected image 1) in one icon.
QIcon TreeNodeIcon();
// Expands or collapses every node.
void ExpandAllNodes(QTreeWidget *tree, bool expand);
