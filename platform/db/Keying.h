#pragma once
// For the engine's own code in this folder: giving a connection just opened its key.
#include <QString>

struct sqlite3;

namespace vdb {

// The key, and with it the cipher page size where the file's pages are not the old 1 KiB
// ones; no key leaves the connection as it is (a plain file).
void applyKey(sqlite3 *db, const QString &key, int pageSize);

} // namespace vdb
