#pragma once
// Why a write failed, for the operator: the one table of reasons that every write path (bill
// save, state operations, master data, import, export, backup, restore, compaction) adds to
// its own failure text, in the form "保存失败！\r\n原因：磁盘空间已满，请清理磁盘后再试。".
// A failure of another kind keeps its own text.

#include <QString>

#include <exception>

namespace vdb {

enum class WriteFault {
    None,       // not one of the faults below
    DiskFull,   // no space left on the disk (or the user's quota)
    ReadOnly,   // the file or its folder can't be written
    Busy,       // another program held the data file's write lock past the wait
    FileGone,   // the data file was removed or replaced while the program ran
    Damaged,    // the data file is damaged, or was emptied (cut to 0 bytes) while the program ran
};

// The engine's result code (extended or primary) of a failed statement.
WriteFault writeFaultOfCode(int sqliteCode);
// A DbError by its code; any other exception is None.
WriteFault writeFaultOf(const std::exception &e);
// A file call's errno (ENOSPC, EROFS, ...).
WriteFault writeFaultOfErrno(int err);

// The reason in Chinese, e.g. "磁盘空间已满，请清理磁盘后再试。"; empty for None.
QString writeFaultText(WriteFault f);
// failure + "\r\n原因：" + the reason; failure alone for None.
QString withWriteFault(const QString &failure, WriteFault f);
QString withWriteFault(const QString &failure, const std::exception &e);

// The reason in Chinese of a failure the engine reported with this result code (extended or
// primary), for any file: damaged, not a data file or keyed otherwise, locked or busy, the
// disk full, read-only, ... ("文件已损坏。"). The engine's own words are for the error log
// only. Empty for 0 (a failure the program made, whose own text is the reason).
QString engineFaultText(int sqliteCode);
// The reason of a failure for the operator: of the engine's (a DbError with a code) its
// sentence above, else the failure's own text (the program's).
QString failureReason(const std::exception &e);

// The result code a DbError carries for a data file removed or replaced under its connection
// (the engine's SQLITE_READONLY_DBMOVED).
constexpr int kFileGoneCode = 1032;
// The result code a DbError carries for a data file that was emptied under its connection or
// is damaged (the engine's SQLITE_CORRUPT).
constexpr int kFileDamagedCode = 11;
// The engine's code for a file that is not a database as keyed: another key, not a data file
// at all, or a damaged first page (SQLITE_NOTADB).
constexpr int kNotADbCode = 26;

} // namespace vdb
