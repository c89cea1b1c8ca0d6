#pragma once
// File-level safety shared by everything that writes the program's files: files and folders
// private to the user who runs the program (created so, not tightened afterwards), copies and
// renames that reach the disk, and a test hook that ends the process at a named step.

#include <QString>

namespace vdb {

// Whether path names a regular file, following links as opening it does. A pipe (FIFO), a
// device, a socket or a folder is not: opening one can wait for ever or read without end, so
// every file from outside the program is asked this before it is opened.
bool isRegularFile(const QString &path);
// The reason a file chosen by the operator can't be read as one: empty for a regular file,
// "文件不存在" when nothing is there, else "所选文件不是普通文件".
QString chosenFileFault(const QString &path);

// Creates path as an empty file readable and writable by its owner only (0600). False when
// it exists already or cannot be made.
bool createPrivateFile(const QString &path);
// Makes folder with its missing parents; every folder it creates is 0700. True when the
// folder exists afterwards.
bool makePrivateFolder(const QString &folder);
// Takes the rights of group and others away from an existing file or folder.
void makePrivate(const QString &path);
// Copies from into a new private file to (which must not exist) and flushes it to the disk;
// on failure to is removed and error (when given) holds the reason.
bool copyFilePrivate(const QString &from, const QString &to, QString *error = nullptr);
// Flushes a file's content, or a folder's entries (after a rename), to the disk.
bool syncPath(const QString &path);
// Renames from to to in one step, replacing to; the folder is flushed afterwards.
bool renameReplacing(const QString &from, const QString &to);
// True when the last file call of this thread (of the ones above) failed for want of disk space.
bool lastFileErrorIsDiskFull();
// The errno of the last failed file call of this thread (of the ones above), 0 after a success.
int lastFileErrno();

// Test hook: when the environment variable VEL_TEST_CRASH_AT names step, the process is
// killed on the spot (as by a power cut, without any clean-up).
void crashPoint(const char *step);

} // namespace vdb
