#pragma once
// What the two charge lists share: the search that finds the typed text literally, and the
// search conditions over several columns.

#include "core/widgets/ListWindow.h"

#include <QStringList>

// The condition of a search item over columns, %1 standing for the search text: one column
// gives " c like '%%1%' escape '\'", several " (c1 like ... or c2 like ...)".
QString LikeAnyColumn(const QStringList &columns);
// The search items both lists share, "模糊查询" to "按客户资料查询"; fuzzyExtra adds columns to
// the fuzzy search before a.m_remark.
QVector<ListSearchItem> BillSearchItems(const QStringList &fuzzyExtra = {});
// Sets the list's search items and makes 查询 (and Enter in the text box) search the typed
// text literally: '%', '_' and apostrophes find themselves. An empty text clears the search.
void SetLiteralSearch(TListWindow *list, const QVector<ListSearchItem> &items);
// The rows a batch command acts on: the ticked rows, or the current row when none is ticked;
// each with its number as shown (from 1) and its key.
struct ListRowKey {
    int line;
    int key;
};
QVector<ListRowKey> TickedOrCurrentRows(TListWindow *list, const QString &keyField);
