#pragma once
// Single instance: a lock named after the application title, held until the process ends
// (the Linux form of a named mutex: an exclusive lock on a file in the user's runtime folder).

#include <QString>

namespace vsys {
// True when this is the only running copy; the lock stays held for the process's life.
bool acquireSingleInstance(const QString &name);
// The lock file used for a name (tests).
QString singleInstanceLockPath(const QString &name);
}
