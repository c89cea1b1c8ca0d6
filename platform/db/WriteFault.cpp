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
} // namespace

WriteFault writeFaultOfCode(int sqliteCode)
{
    if (sqliteCode == kFileGoneCode)
        return WriteFault::FileGone;
    if (sqliteCode == kShmSize)
        return WriteFault::DiskFull;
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

} // namespace vdb
