#include "TreeBuilder.h"

#include "core/StoredValues.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTreeWidget>

namespace {

constexpr int kNodeRole = Qt::UserRole + 1;

QPixmap folderPixmap(bool open)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor edge(176, 128, 32);
    const QColor back(236, 190, 80);
    const QColor front = open ? QColor(255, 221, 120) : QColor(250, 206, 96);
    p.setPen(edge);
    p.setBrush(back);
    QPainterPath tab;
    tab.moveTo(1.5, 3.5);
    tab.lineTo(6.5, 3.5);
    tab.lineTo(8, 5);
    tab.lineTo(14.5, 5);
    tab.lineTo(14.5, 13.5);
    tab.lineTo(1.5, 13.5);
    tab.closeSubpath();
    p.drawPath(tab);
    p.setBrush(front);
    if (open) {
        QPolygonF lid;
        lid << QPointF(3, 7) << QPointF(15.5, 7) << QPointF(13.5, 13.5) << QPointF(1.5, 13.5);
        p.drawPolygon(lid);
    } else {
        p.drawRect(QRectF(1.5, 6.5, 13, 7));
    }
    return pm;
}

QTreeWidgetItem *makeNode(const NODEDATA &d, const QIcon &icon)
{
    auto *item = new QTreeWidgetItem(QStringList{d.name});
    item->setData(0, kNodeRole, QVariant::fromValue(d));
    item->setIcon(0, icon);
    return item;
}

} // namespace

QIcon TreeNodeIcon()
{
    static const QIcon icon = []() {
        QIcon i;
        i.addPixmap(folderPixmap(false), QIcon::Normal);
        i.addPixmap(folderPixmap(true), QIcon::Selected);
        return i;
    }();
    return icon;
}

void BuildTree(const vdb::MemTable &rows, int withRoot, QTreeWidget *tree, const QString &keyColumn)
{
    if (!tree)
        return;
    tree->setUpdatesEnabled(false);
    tree->clear();
    const QIcon icon = TreeNodeIcon();
    try {
        QTreeWidgetItem *root = nullptr;
        if (withRoot) {
            NODEDATA r;
            r.id = -1;
            r.parentid = -1;
            r.name = QStringLiteral("全部");
            r.levelcode = QStringLiteral("-1");
            r.tablecode = QStringLiteral("-1");
            root = makeNode(r, icon);
        }
        const int kc = rows.fieldIndex(keyColumn);
        const int pc = rows.fieldIndex(QStringLiteral("parentid"));
        const int nc = rows.fieldIndex(QStringLiteral("name"));
        const int lc = rows.fieldIndex(QStringLiteral("levelcode"));
        const int tc = rows.fieldIndex(QStringLiteral("tablecode"));
        QList<QTreeWidgetItem *> nodes;
        QList<NODEDATA> data;
        QHash<int, qsizetype> byKey;   // the last row of each key
        for (int r = 0; r < rows.rowCount(); ++r) {
            NODEDATA d;
            d.id = kc >= 0 ? rows.value(r, kc).toInt() : 0;
            d.parentid = pc >= 0 ? rows.value(r, pc).toInt() : -1;
            d.name = nc >= 0 ? rows.value(r, nc).toString() : QString();
            d.levelcode = lc >= 0 ? rows.value(r, lc).toString() : QString();
            d.tablecode = tc >= 0 ? rows.value(r, tc).toString() : QString();
            nodes.append(makeNode(d, icon));
            data.append(d);
            byKey.insert(d.id, nodes.size() - 1);
        }
        // Each node goes under the node of its parentid (the root for -1), as its last child;
        // a node whose parent is not loaded, and the nodes of a loop of parents, stay at the
        // top level. Linear in the rows: a file's loop of any length is no more work.
        std::vector<qsizetype> parent(size_t(nodes.size()), -1);
        for (qsizetype i = 0; i < nodes.size(); ++i)
            parent[size_t(i)] = byKey.value(data.at(i).parentid, -1);
        const std::vector<bool> onLoop = NodesOnLoops(parent);
        QList<QTreeWidgetItem *> tops;
        if (root)
            tops.append(root);
        for (qsizetype i = 0; i < nodes.size(); ++i) {
            const qsizetype p = parent[size_t(i)];
            if (p >= 0 && !onLoop[size_t(i)])
                nodes.at(p)->addChild(nodes.at(i));
            else if (p < 0 && root && data.at(i).parentid == -1)
                root->addChild(nodes.at(i));
            else
                tops.append(nodes.at(i));
        }
        tree->addTopLevelItems(tops);
    } catch (...) {
        tree->setUpdatesEnabled(true);
        throw;
    }
    tree->setUpdatesEnabled(true);
    tree->collapseAll();
    if (withRoot && tree->topLevelItemCount() > 0)
        tree->topLevelItem(0)->setExpanded(true);
}

NODEDATA NodeData(const QTreeWidgetItem *item)
{
    if (!item)
        return NODEDATA();
    return item->data(0, kNodeRole).value<NODEDATA>();
}

bool HasNodeData(const QTreeWidgetItem *item)
{
    return item && item->data(0, kNodeRole).canConvert<NODEDATA>();
}

bool IsRootNode(const QTreeWidgetItem *item)
{
    if (!item || item->parent())
        return false;
    if (HasNodeData(item))
        return NodeData(item).id == -1;
    QTreeWidget *tree = item->treeWidget();
    return tree && tree->indexOfTopLevelItem(const_cast<QTreeWidgetItem *>(item)) == 0;
}

void ExpandAllNodes(QTreeWidget *tree, bool expand)
{
    if (!tree)
        return;
    if (expand)
        tree->expandAll();
    else
        tree->collapseAll();
}
