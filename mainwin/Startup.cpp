#include "Startup.h"

#include "bills/PrintEngine.h"
#include "core/Clt_DM2.h"
#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "core/Maintenance.h"
#include "core/ProgramFiles.h"
#include "core/StoredValues.h"
#include "mainwin/Clt_LoginUser.h"
#include "platform/db/Database.h"
#include "platform/db/FileSafety.h"
#include "platform/db/Schema.h"
#include "platform/db/WriteFault.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

#include <algorithm>
#include <future>

#include <sys/stat.h>

namespace {

// The engine's answers for a file that is not a database or a damaged one.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADb = 26;

QString untouched()
{
    return QStringLiteral("\r\n文件没有被改动。");
}

QString nativePath(const QString &file)
{
    return QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
}

QString damagedText(const QString &file)
{
    return QStringLiteral("数据文件已损坏，无法使用：\r\n%1").arg(nativePath(file)) + untouched()
           + QStringLiteral("\r\n请将最近的备份文件（如“自动备份数据”文件夹中的文件）复制为此文件名后再启动。");
}

QString notTheProgramsText(const QString &file)
{
    return QStringLiteral("数据文件中没有本程序的数据表，不是本程序的数据文件：\r\n%1").arg(nativePath(file)) + untouched();
}

QString schemaText(const QString &file, const QString &reason)
{
    return QStringLiteral("数据文件的结构与本程序不符，无法使用：\r\n%1\r\n原因：%2").arg(nativePath(file), reason) + untouched()
           + QStringLiteral("\r\n请将最近的备份文件（如“自动备份数据”文件夹中的文件）复制为此文件名后再启动。");
}

QString valuesText(const QString &file, const QString &reason)
{
    return QStringLiteral("数据文件中含有本程序不会写入的数据，无法使用：\r\n%1\r\n原因：%2").arg(nativePath(file), reason)
           + untouched() + QStringLiteral("\r\n请将最近的备份文件（如“自动备份数据”文件夹中的文件）复制为此文件名后再启动。");
}

QString diskFullText(const QString &file)
{
    return QStringLiteral("磁盘空间已满，无法打开数据文件：\r\n%1").arg(nativePath(file)) + untouched()
           + QStringLiteral("\r\n请清理磁盘后再启动。");
}

} // namespace

void RestrictNewFiles()
{
    ::umask(077);
}

void RecoverDataFiles(const QDateTime &leftoversBefore)
{
    RecoverInterruptedSwap(DataFilePath());
    RemoveMaintenanceLeftovers(leftoversBefore);
    MakeProgramFilesPrivate();
}

QString MissingDataFileMessage()
{
    if (!QFileInfo::exists(DataFilePath()))
        return QStringLiteral("数据文件丢失！");
    if (!QFileInfo::exists(GridFilePath()))
        return QStringLiteral("表格文件丢失！");
    if (!QFileInfo::exists(UpdateFilePath()))
        return QStringLiteral("更新文件丢失！");
    return QString();
}

QString DataFileHeaderMessage()
{
    for (const QString &file : {DataFilePath(), GridFilePath(), UpdateFilePath()}) {
        // (a pipe would be waited on for ever, a device read without end)
        if (!vdb::isRegularFile(file))
            return QStringLiteral("数据文件不是普通文件，无法使用：\r\n%1").arg(nativePath(file)) + untouched();
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            continue;   // the engine test tells
        const QByteArray head = f.read(16);
        if (f.size() == 0)
            return QStringLiteral("数据文件是空的（0 字节），无法使用：\r\n%1").arg(nativePath(file)) + untouched()
                   + QStringLiteral("\r\n请将最近的备份文件（如“自动备份数据”文件夹中的文件）复制为此文件名后再启动。");
        if (head == QByteArray("SQLite format 3\0", 16))
            return QStringLiteral("数据文件没有加密，不是本程序的数据文件：\r\n%1").arg(nativePath(file)) + untouched();
        if (f.size() < 512)
            return damagedText(file);
    }
    return QString();
}

QString GridFileMessage(bool *stop)
{
    *stop = false;
    const QString file = GridFilePath();
    const QString reason = GridFileFault(file);
    if (reason.isEmpty())
        return QString();
    QString fault;
    const QString aside = SetAsideGridFile(file, &fault);
    const QString head = QStringLiteral("表格文件无法使用：\r\n%1\r\n原因：%2").arg(nativePath(file), reason);
    const QString reinstall = QStringLiteral("\r\n请重新安装本程序以恢复表格文件。");
    if (aside.isEmpty()) {
        *stop = true;
        return head + QStringLiteral("\r\n") + fault + untouched() + reinstall;
    }
    const QString kept = QStringLiteral("\r\n原文件已改名保存为：\r\n%1").arg(nativePath(aside));
    if (!fault.isEmpty()) {
        *stop = true;
        return head + kept + QStringLiteral("\r\n无法重新建立表格文件：") + fault + reinstall;
    }
    return head + kept + QStringLiteral("\r\n程序已按自带的设置重新建立表格文件，各操作员自己保存的表格设置不受影响。");
}

QString UpdateFileMessage()
{
    const QString file = UpdateFilePath();
    const QString reason = UpdateFileFault(file, vdata::shippedUpgradeStatements());
    if (reason.isEmpty())
        return QString();
    return QStringLiteral("更新文件与本程序不符，无法使用：\r\n%1\r\n原因：%2").arg(nativePath(file), reason)
           + QStringLiteral("\r\n更新文件和数据文件都没有被改动，数据没有升级。\r\n请重新安装本程序以恢复更新文件。");
}

QString CreateDataModule()
{
    try {
        if (!Clt_DM1)
            Clt_DM1 = new TClt_DM1();
        else
            RegisterConnectionDefs(Clt_DM1);
        RegisterReportFunctions();
    } catch (const std::exception &e) {
        if (const auto *db = dynamic_cast<const vdb::DbError *>(&e); db && db->code() != 0)
            WriteErrorLog(0, -1, 0, QStringLiteral("A_20000"), db->message());
        return QStringLiteral("系统启动失败！详细信息：") + vdb::failureReason(e);
    } catch (...) {
        return QStringLiteral("系统启动失败！详细信息：");
    }
    return QString();
}

// Largest data file whose every page is checked at each start (about a second of reading).
constexpr qint64 kFullCheckAtStartBytes = 64 * 1024 * 1024;

namespace {

const QString kLeftAtCloseKey = QStringLiteral("dataatclose");

// Size, write and change times (to the nanosecond) and file number of the business file; empty
// when it can't be read or a write-ahead log or journal holds more of it. The change time is
// the system's own: setting a file's times back changes it again.
QString dataFileIdentity()
{
    const QString file = DataFilePath();
    for (const char *side : {"-wal", "-journal"}) {
        struct stat s {};
        if (::stat(QFile::encodeName(file + QLatin1String(side)).constData(), &s) == 0 && s.st_size > 0)
            return QString();
    }
    struct stat s {};
    if (::stat(QFile::encodeName(file).constData(), &s) != 0 || !S_ISREG(s.st_mode))
        return QString();
    return QStringLiteral("%1:%2.%3:%4.%5:%6:%7")
        .arg(qlonglong(s.st_size))
        .arg(qlonglong(s.st_mtim.tv_sec))
        .arg(qlonglong(s.st_mtim.tv_nsec))
        .arg(qlonglong(s.st_ctim.tv_sec))
        .arg(qlonglong(s.st_ctim.tv_nsec))
        .arg(qulonglong(s.st_ino))
        .arg(qulonglong(s.st_dev));
}

} // namespace

bool RememberDataFileAtClose()
{
    // the idle connections are closed, so that the last of them folds its log into the file
    vdb::Pool::instance().closeIdle();
    // Only the file this session checked (or put in place itself) is as the program left it:
    // a file put over it meanwhile is read whole at the next start, and an earlier record
    // no longer holds.
    if (!IsSessionDataFile()) {
        if (!ProgramIniValue(kLeftAtCloseKey).isEmpty())
            SetProgramIniValue(kLeftAtCloseKey, QString());
        return false;
    }
    const QString identity = dataFileIdentity();
    return !identity.isEmpty() && SetProgramIniValue(kLeftAtCloseKey, identity);
}

bool DataFileAsLeftAtClose()
{
    const QString identity = dataFileIdentity();
    return !identity.isEmpty() && ProgramIniValue(kLeftAtCloseKey) == identity;
}

namespace {

// What the start-up check is doing when it takes more than a moment (the rebuild of a large
// file's indexes), for the login window that waits for it.
QMutex startCheckProgressLock;
QString startCheckProgress;

void setStartCheckProgress(const QString &text)
{
    QMutexLocker lock(&startCheckProgressLock);
    startCheckProgress = text;
}

bool dataFileSound()
{
    // Before anything else reads the file: its objects are the program's own, read with
    // bounded work (a planted file of a million objects is refused at once), and its rows
    // hold only values the program writes (read only when the file is not the one the program
    // left at its last close).
    const QString noun = QStringLiteral("数据文件");
    const bool leftAtClose = DataFileAsLeftAtClose();
    const QString fault = leftAtClose ? CheckDataFileSchema(DataFilePath(), false, noun)
                                      : CheckDataFile(DataFilePath(), false, noun);
    if (!fault.isEmpty())
        return false;
    try {
        // Read only: a file that turns out not to be sound is not written to (a writable
        // connection would switch its journal mode).
        vdb::OpenOptions o;
        o.readOnly = true;
        vdb::Connection c(sConDefData, o);
        c.scalar(QStringLiteral("select count(*) from sqlite_master"));
        // Reading every page takes seconds on the books of many years: the whole file is
        // checked at start only while it is small; a damaged page of a large file shows when
        // it is read.
        if (QFileInfo(DataFilePath()).size() <= kFullCheckAtStartBytes
            && c.scalar(QStringLiteral("PRAGMA quick_check")).toString().compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
            return false;
        for (const QString &t : RequiredDataTables()) {
            if (c.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name=?"), {t}).toInt() < 1)
                return false;
        }
    } catch (const vdb::DbError &) {
        return false;
    }
    // A file the program did not leave at its last close has its indexes and search tables made
    // anew from its rows before anything uses them: they are never taken from the file.
    return leftAtClose || RebuildIndexesAtStart([](const QString &text) { setStartCheckProgress(text); });
}

} // namespace

bool RebuildIndexesAtStart(const MaintenanceProgress &progress)
{
    try {
        RebuildDerivedIndexes(DataFilePath(), DbKey(), progress);
        return true;
    } catch (const vdb::DbError &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("A_20004"), e.message());
        return false;
    }
}

QString StartCheckProgress()
{
    QMutexLocker lock(&startCheckProgressLock);
    return startCheckProgress;
}

bool CheckDbEngine()
{
    // the file as it was before its check began is the one this session works on
    const DataFileMark mark = DataFileMarkNow();
    if (!dataFileSound())
        return false;
    NoteSessionDataFile(mark);
    return true;
}

QString StartUpLogin()
{
    // The whole check runs on a thread of its own from now on (the key derivation and the
    // reading of the file); the login window shows meanwhile, and waits for it.
    std::shared_future<bool> check = std::async(std::launch::async, []() {
                                         try {
                                             return CheckDbEngine();
                                         } catch (...) {
                                             return false;
                                         }
                                     }).share();
    {
        TFrm_Clt_LoginUser login(nullptr);
        login.iMode = 1;
        login.SetStartCheck(check);
        login.exec();
    }
    return check.get() ? QString() : DbEngineFailureMessage();
}

QString DbEngineFailureMessage()
{
    const QString file = DataFilePath();
    const QString key = DbKey();
    try {
        vdb::FileReader reader(file, key, false);
        const QVector<vdb::SchemaObject> objects = reader.schema();
        const QString schemaFault = SchemaFault(objects, QStringLiteral("数据文件"));
        if (!schemaFault.isEmpty()) {
            for (const QString &t : RequiredDataTables()) {
                const bool held = std::any_of(objects.cbegin(), objects.cend(), [&t](const vdb::SchemaObject &o) {
                    return o.type == QLatin1String("table") && o.name.compare(t, Qt::CaseInsensitive) == 0;
                });
                if (!held)
                    return notTheProgramsText(file);
            }
            return schemaText(file, schemaFault);
        }
        const QString valueFault = StoredValueFault(reader, objects, QStringLiteral("数据文件"));
        if (!valueFault.isEmpty())
            return valuesText(file, valueFault);
        vdb::OpenOptions o;
        o.readOnly = true;
        vdb::Connection c(file, key, o);
        c.scalar(QStringLiteral("select count(*) from sqlite_master"));
        try {
            if (c.scalar(QStringLiteral("PRAGMA quick_check")).toString().compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0)
                return damagedText(file);
        } catch (const vdb::DbError &) {
            return damagedText(file);
        }
        for (const QString &t : RequiredDataTables()) {
            if (c.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and name=?"), {t}).toInt() < 1)
                return notTheProgramsText(file);
        }
    } catch (const vdb::DbError &e) {
        if (e.code() == vdb::kSchemaTooLargeCode)
            return schemaText(file, SchemaReadFault(e, QStringLiteral("数据文件")));
        if (vdb::writeFaultOf(e) == vdb::WriteFault::DiskFull)
            return diskFullText(file);
        const int code = e.code() & 0xff;
        if (code == kSqliteCorrupt)
            return damagedText(file);
        if (code == kSqliteNotADb) {
            // The engine answers alike for a damaged first page and for another key; the
            // key is right when it decrypts any page of the file.
            if (vdb::keyFitsFile(file, key))
                return damagedText(file);
            return QStringLiteral("无法用设定的数据库密钥打开数据文件：\r\n%1").arg(nativePath(file)) + untouched()
                   + QStringLiteral("\r\n请检查程序文件夹中 VEL63Clt.ini 的 dbkey 设置是否与数据文件相符。");
        }
        // Any other fault the engine names (a locked or busy file, one that can't be read):
        // its kind in Chinese; the engine's own words go to the error log.
        if (e.code() != 0) {
            WriteErrorLog(0, -1, 0, QStringLiteral("A_20000"), e.message());
            return QStringLiteral("无法检查数据文件：\r\n%1\r\n原因：%2").arg(nativePath(file), vdb::engineFaultText(e.code()))
                   + untouched();
        }
    }
    return QStringLiteral("当前操作系统未安装数据库引擎！");
}
