#pragma once
// Text search indexes: a contains-search ("col like '%text%'") over a large table reads every
// row; a trigram index finds the few rows that can hold the text instead.
//
// A table T with a search index has a full-text table T_fts over some of its text columns,
// with T's rows as its external content (docid = T.rowid), kept in step by triggers, and
// tokenized by the "veltri" tokenizer: every run of three characters (ASCII letters folded to
// upper case, as LIKE compares them) is a term. The tokenizer is registered on every
// connection; a connection without it can't write T.
//
// The index narrows, LIKE decides: a search keeps its LIKE condition and adds
// "rowid in (candidates)", so the rows found are exactly those the LIKE finds.

#include <QString>
#include <QStringList>

struct sqlite3;

namespace vdb {

class Connection;

// Registers the "veltri" tokenizer on the connection (done by every open of this layer).
bool registerTextIndexTokenizer(sqlite3 *db);

// The terms the tokenizer makes of a text, in order (duplicates kept).
QStringList textIndexTerms(const QString &text);

// The lower-case names of the columns of table's search index; empty when it has none.
QStringList textIndexColumns(Connection &con, const QString &table);

// A select of the rowids of table that may hold text in one of the indexed columns ("select
// docid from T_fts where T_fts match '...'"), or an empty text when the index can't narrow
// the search (a text under three characters). table has a search index (textIndexColumns
// names its columns). The terms are chosen by how few rows hold them (textIndexTermRows).
QString textIndexCandidates(Connection &con, const QString &table, const QString &text);

// Builds every search index of a file anew from its tables' rows, in one transaction: what the
// indexes held is dropped unread (a file from elsewhere may hold anything there).
// Throws DbError.
void rebuildTextIndexes(const QString &filePath, const QString &key);
// The full-text tables of the connection's database (T_fts), in catalogue order. Throws DbError
// for a name the program would not give one.
QStringList textIndexTables(Connection &con);
// Builds one of them anew from its table's rows, inside the caller's transaction. Throws DbError.
void rebuildTextIndex(Connection &con, const QString &ftsTable);

// About how many rows of table hold a term of its search index, told by the byte size of the
// term's list of rows in the index's nodes (a few nodes read, never the list itself); -1 when
// the index can't be read so.
double textIndexTermRows(Connection &con, const QString &table, const QString &term);
} // namespace vdb
