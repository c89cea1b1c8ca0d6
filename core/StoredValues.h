#pragma once
// The values the program writes into the business file, as bounds: a file whose objects are
// the program's own is still refused at a restore and at start when a value is one the
// program never writes. One rule drawn from each column's declared type: keys and flags are
// integers (a table's own key positive, a key of another table not below what the program
// writes, a flag one of its values), amounts finite numbers within what an amount box
// accepts, texts texts no longer than their field holds, dates and times as the program
// writes them; a column declared NOT NULL holds a value. Besides: codes the program keeps
// unique are, category trees hold no loop, password hashes have the program's parameters.
// One pass of bounded statements per table: no value past vdb::kMaxCheckedValueBytes is loaded.

#include "platform/db/Schema.h"

#include <QString>
#include <QVector>

#include <vector>

// The longest text a single-line field holds: a line edit's own longest and a workbook
// cell's (an import writes whole cells); the edit boxes of the windows allow less.
constexpr int kLongestLineText = 32767;
// The longest text of a note, a log entry or a setting (edited in boxes of several lines or
// made by the program).
constexpr int kLongestMemoText = 1024 * 1024;

// The longest text the program writes into a text column of the business file (characters).
int LongestStoredText(const QString &table, const QString &column);
// Whether a column holds an amount, a quantity, an area, a rate or a discount (declared real).
bool IsAmountColumn(const vdb::SchemaColumn &column);
// The category trees: their tables (each with its key and parentid).
QStringList CategoryTables();
// The tables whose codes (tablecode) the program keeps unique.
QStringList UniqueCodeTables();
// Of a forest given by each node's parent (an index, -1 for none): which nodes lie on a loop
// of parents (a node its own parent too). Linear in the nodes.
std::vector<bool> NodesOnLoops(const std::vector<qsizetype> &parent);

// Why the rows of a file whose objects are the program's own (objects, as reader read them)
// hold a value the program never writes: empty when none, else the first fault with noun for
// the file, the table, the row by its key and the reason ("备份文件中数据表 aa_company 的一行
// （companyid=12）：name 长 10485760 个字符，本程序最多写入 32767 个字符"). Throws DbError
// when the file can't be read.
QString StoredValueFault(vdb::FileReader &reader, const QVector<vdb::SchemaObject> &objects, const QString &noun);
