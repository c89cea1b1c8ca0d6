#pragma once
// The loading of a category tree (goods types, customer and supplier types) on a worker, and the
// pick of a node in a category popup.

#include <QString>

#include <functional>

class QObject;
class QTreeWidget;
class TActivityIndicator;

// Turns indicator busy, reads table ordered by tablecode on a worker of owner and builds tree from
// it (with the root node, keys from keyColumn); back on the UI thread turns indicator idle and
// calls done. A failed read builds the tree from no rows.
void LoadCategoryTree(QObject *owner, const QString &table, const QString &keyColumn, QTreeWidget *tree,
                      TActivityIndicator *indicator, std::function<void()> done);

// A double click or Enter in tree runs pick.
void ConnectTreePick(QTreeWidget *tree, QObject *context, const std::function<void()> &pick);
