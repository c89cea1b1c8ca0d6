/*
 * Builds the date quick filters: a tree of preset names whose selected node becomes an extra SQL
 * condition, and a menu whose entries set a from/to pair of date pickers. The preset texts, the
 * SQL and the date ranges come from DateFilterSql, DatePresetTexts and DatePresetRange. The
 * widgets here only hold the choice and pass it on.
 */
#include "DateQuickFilters.h"

#include "TreeBuilder.h"
#include "core/DateFilters.h"

#include <QDateEdit>
#include <QMenu>
#include <QTreeWidget>

void BuildDateFilterTree(QTreeWidget *tree)
{
    if (!tree)
        return;
    // Clearing first means a rebuild replaces the earlier nodes instead of adding to them.
    tree->clear();
    const QIcon icon = TreeNodeIcon();
    auto *root = new QTreeWidgetItem(QStringList{QStringLiteral("全部")});
    root->setIcon(0, icon);
    tree->addTopLevelItem(root);
    const QStringList children{QStringLiteral("今日"), QStringLiteral("昨日"), QStringLiteral("本周"),
                               QStringLiteral("上周"), QStringLiteral("本月"), QStringLiteral("上月"),
                               QStringLiteral("今年"), QStringLiteral("去年")};
    for (const QString &t : children) {
        auto *node = new QTreeWidgetItem(QStringList{t});
        node->setIcon(0, icon);
        root->addChild(node);
    }
    root->setExpanded(true);
    tree->setCurrentItem(root->child(0));
}

QTreeWidget *NewDateFilterTree(QWidget *parent)
{
    auto *tree = new QTreeWidget(parent);
    tree->setObjectName(QStringLiteral("TreeView1"));
    tree->setHeaderHidden(true);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setRootIsDecorated(true);
    // The selection stays visible when the tree loses the focus.
    QPalette pal = tree->palette();
    // The inactive highlight colours are copied from the active ones.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::HighlightedText));
    tree->setPalette(pal);
    BuildDateFilterTree(tree);
    return tree;
}

QString DateFilterTreeCondition(QTreeWidget *tree, const QString &column)
{
    if (!tree)
        return QString();
    QTreeWidgetItem *node = tree->currentItem();
    // A current item that is not selected gives no condition.
    if (!node || !node->isSelected())
        return QString();
    // Only the first top-level item counts as the root; any child has a parent and yields a
    // condition.
    if (!node->parent() && tree->indexOfTopLevelItem(node) == 0)
        return QString();   // the root "全部"
    // For node "本月" and column "billdate" the result is " and " followed by DateFilterSql("本月",
    // "billdate").
    return QStringLiteral(" and ") + DateFilterSql(node->text(0), column);
}

bool ApplyDatePreset(const QString &preset, QDateEdit *from, QDateEdit *to)
{
    // A missing picker contributes a null QDate, and its result is not written back.
    QDate f = from ? from->date() : QDate();
    QDate t = to ? to->date() : QDate();
    if (!DatePresetRange(preset, &f, &t))
        return false;
    if (from)
        from->setDate(f);
    if (to)
        to->setDate(t);
    return true;
}

QMenu *NewDatePresetMenu(QWidget *parent, QDateEdit *from, QDateEdit *to, std::function<void()> after)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("PM_SelDate"));
    for (const QString &preset : DatePresetTexts()) {
        QAction *a = menu->addAction(preset);
        // after runs only when the preset was applied and a function was given. The connection
        // uses menu as its context, so it ends with the menu.
        QObject::connect(a, &QAction::triggered, menu, [preset, from, to, after]() {
            if (ApplyDatePreset(preset, from, to) && after)
                after();
        });
    }
    return menu;
}
