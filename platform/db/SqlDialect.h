#pragma once
// Translation of the Access (Jet) statements that the windows build into SQLite:
// "top N" becomes "limit N" at the end of its select (also inside sub-selects and when it
// arrives in a field list), #date# literals become ISO text, true/false become 1/0 and
// "&" concatenation becomes "||". Text inside quotes is never touched.
// Access functions (datediff, right, len, mid, instr, iif, format, ...) are registered on
// every connection by registerAccessFunctions().

#include <QString>

struct sqlite3;

namespace vdb {

QString translateSql(const QString &jetSql);
void registerAccessFunctions(sqlite3 *db);

// Quotes a text as an SQL string literal body: every apostrophe doubled, no quotes added.
QString quoteSql(const QString &s);

} // namespace vdb
