#pragma once
// The date quick filters on screen: the tree of presets beside a query grid (a click reloads
// the list with the node's condition) and the drop-down menu of presets beside a pair of date
// pickers (a choice sets both pickers). The texts and the date arithmetic are in
// core/DateFilters.h.

#include <QString>
#include <functional>

class QDateEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// Fills the tree with the root "全部" and its children "今日", "昨日", "本周", "上周", "本月",
// "上月", "今年", "去年" (folder images), expands the root and selects "今日".
void BuildDateFilterTree(QTreeWidget *tree);
// A new read-only tree of that shape (selection kept visible without the focus).
QTreeWidget *NewDateFilterTree(QWidget *parent);
// " and " + DateFilterSql(node text, column) for a selected node other than the root;
// an empty text for the root or no selection.
QString DateFilterTreeCondition(QTreeWidget *tree, const QString &column);

// A menu of the ten date presets (今日 ... 去年, in that order). Choosing one sets the two
// pickers to its range and then calls after (the report's run) when given.
QMenu *NewDatePresetMenu(QWidget *parent, QDateEdit *from, QDateEdit *to, std::function<void()> after = {});
// Sets the pickers for a preset; false (pickers unchanged) for a text that is no date preset.
bool ApplyDatePreset(const QString &preset, QDateEdit *from, QDateEdit *to);
