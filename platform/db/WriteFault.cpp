/*
 * Turns the cause of a failed write into a WriteFault and a sentence for the operator. The cause
 * can be an engine result code (extended or primary; the low byte holds the primary), a file
 * call's errno, or an exception, of which only a DbError carries a code. writeFaultText gives each
 * fault's sentence, and withWriteFault appends it to a failure text. engineFaultText covers any
 * engine code for any file and reuses the fault sentences for a full or read-only disk;
 * failureReason chooses between it and the exception's own text.
 */
#include "WriteFault.h"
#include "Database.h"

#include <cerrno>

namespace vdb {

namespace {
// The engine's primary result codes that name a fault of the file.
constexpr int kBusy = 5;       // SQLITE_BUSY
constexpr int kReadOnly = 8;   // SQLITE_READONLY
constexpr int kFull = 13;      // SQLITE_FULL
constexpr int kShmSize = 4874; // SQLITE_IOERR_SHMSIZE: a WAL file's shared memory can't grow
constexpr int kPerm = 3;       // SQLITE_PERM
constexpr int kLocked = 6;     // SQLITE_LOCKED
constexpr int kNoMem = 7;      // SQLITE_NOMEM
constexpr int kIoErr = 10;     // SQLITE_IOERR
constexpr int kCantOpen = 14;  // SQLITE_CANTOPEN
constexpr int kTooBig = 18;    // SQLITE_TOOBIG
constexpr int kAuth = 23;      // SQLITE_AUTH
} // namespace

WriteFault writeFaultOfCode(int sqliteCode)
{
    // The two exact extended codes must be tested before masking: 1032 (0x408) masks to 8 and
    // would read as ReadOnly, and 4874 (0x130A) masks to 10, an I/O error, which would be None.
    if (sqliteCode == kFileGoneCode)
        return WriteFault::FileGone;
    if (sqliteCode == kShmSize)
        return WriteFault::DiskFull;
    // Every other extended code falls to its primary code, e.g. 1288 (0x508) & 0xff = 8, so
    // ReadOnly.
    switch (sqliteCode & 0xff) {
    case kFull: return WriteFault::DiskFull;
    case kReadOnly: return WriteFault::ReadOnly;
    case kBusy: return WriteFault::Busy;
    case kFileDamagedCode: return WriteFault::Damaged;
    default: return WriteFault::None;
    }
}

WriteFault writeFaultOf(const std::exception &e)
{
    if (const auto *d = dynamic_cast<const DbError *>(&e))
        return writeFaultOfCode(d->code());
    return WriteFault::None;
}

WriteFault writeFaultOfErrno(int err)
{
    switch (err) {
    // A full user quota is told to the operator as a full disk.
    case ENOSPC:
    case EDQUOT:
        return WriteFault::DiskFull;
    case EROFS:
    case EACCES:
    case EPERM:
        return WriteFault::ReadOnly;
    default:
        return WriteFault::None;
    }
}

QString writeFaultText(WriteFault f)
{
    switch (f) {
    case WriteFault::DiskFull: return QStringLiteral("磁盘空间已满，请清理磁盘后再试。");
    case WriteFault::ReadOnly: return QStringLiteral("文件或其所在的文件夹为只读，无法写入，请检查文件和文件夹的权限后再试。");
    case WriteFault::Busy: return QStringLiteral("数据文件正被其他程序占用，请稍后再试。");
    case WriteFault::FileGone:
        return QStringLiteral("数据文件已被删除或替换，本次操作未保存。请重新启动程序，或从备份恢复数据。");
    case WriteFault::Damaged:
        return QStringLiteral("数据文件已损坏或被清空，本次操作未保存。请退出程序，用最近的备份恢复数据文件。");
    case WriteFault::None: break;
    }
    return QString();
}

QString withWriteFault(const QString &failure, WriteFault f)
{
    if (f == WriteFault::None)
        return failure;
    return failure + QStringLiteral("\r\n原因：") + writeFaultText(f);
}

QString withWriteFault(const QString &failure, const std::exception &e)
{
    return withWriteFault(failure, writeFaultOf(e));
}

QString engineFaultText(int sqliteCode)
{
    if (sqliteCode == 0)
        return QString();
    // Tested before masking for the same reason: 1032 would otherwise get the read-only sentence
    // instead of the file-gone one.
    if (sqliteCode == kFileGoneCode || sqliteCode == kShmSize)
        return writeFaultText(writeFaultOfCode(sqliteCode));
    switch (sqliteCode & 0xff) {
    case kFileDamagedCode: return QStringLiteral("文件已损坏。");
    case kNotADbCode: return QStringLiteral("文件不是本程序的数据文件，或者不能用设定的数据库密钥打开。");
    case kBusy: return QStringLiteral("文件正被其他程序占用，请稍后再试。");
    case kLocked: return QStringLiteral("文件正被锁定，请稍后再试。");
    case kFull: return writeFaultText(WriteFault::DiskFull);
    case kReadOnly: return writeFaultText(WriteFault::ReadOnly);
    case kPerm:
    case kAuth: return QStringLiteral("没有读写该文件的权限，请检查文件和文件夹的权限后再试。");
    case kCantOpen: return QStringLiteral("无法打开文件，请检查文件是否存在、所在的文件夹能否访问。");
    case kIoErr: return QStringLiteral("读写文件时出错，磁盘可能有故障。");
    case kNoMem: return QStringLiteral("内存不足，请关闭其他程序后再试。");
    case kTooBig: return QStringLiteral("文件中有过大的内容，本程序不会写入这样的内容。");
    default: break;
    }
    // A code with no sentence of its own is shown by number, e.g. 1 gives "错误代码 1".
    return QStringLiteral("数据库操作失败（错误代码 %1），详细信息已记入错误日志。").arg(sqliteCode);
}

QString failureReason(const std::exception &e)
{
    // Code 0 marks a failure the program raised, so its own message is the reason.
    if (const auto *d = dynamic_cast<const DbError *>(&e))
        return d->code() != 0 ? engineFaultText(d->code()) : d->message();
    return QString::fromUtf8(e.what());
}

} // namespace vdb
