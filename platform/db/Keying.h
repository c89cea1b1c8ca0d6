#pragma once
// For the engine's own code in this folder: giving a connection just opened its key, and the
// settings every connection reads its file with.
#include <QString>

struct sqlite3;

namespace vdb {

// The key, and with it the cipher page size where the file's pages are not the old 1 KiB
// ones; no key leaves the connection as it is (a plain file).
void applyKey(sqlite3 *db, const QString &key, int pageSize);

// The engine's settings for reading a file that may come from elsewhere, given to every
// connection before its first read: no writes to the schema or to the search indexes' own
// tables by statements, each b-tree cell's size checked as its page is read, no memory-mapped
// reads. A read-only connection (every check of a file from elsewhere is one) also trusts
// nothing of the file's own statements: no function or virtual table in them unless it is
// harmless there. A writer runs the triggers that keep the search indexes, which write to
// their fts4 tables; the engine lets a trigger do that only with the schema trusted, so a
// writer trusts it (writers open only files whose schema was checked as the program's).
void guardConnection(sqlite3 *db, bool writer);

} // namespace vdb
