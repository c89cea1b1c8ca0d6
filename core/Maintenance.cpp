#include "Maintenance.h"
#include "Clt_DM2.h"
#include "DataAccess.h"
#include "ErrorLog.h"
#include "Globals.h"
#include "ProgramFiles.h"
#include "StoredValues.h"
#include "TextUtils.h"
#include "WriteGuard.h"

#include "data/Schemas.h"
#include "platform/db/Database.h"
#include "platform/db/FileSafety.h"
#include "platform/db/TextIndex.h"
#include "platform/db/WriteFault.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <unistd.h>

using vdb::Connection;
using vdb::DbError;
using vdb::MemTable;

namespace {

std::function<bool(const QString &)> gFaultHook;

bool faultAt(const QString &stage)
{
    return gFaultHook && gFaultHook(stage);
}

void removeSideFiles(const QString &file)
{
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(file + QLatin1String(suffix));
}

bool renameFile(const QString &from, const QString &to)
{
    return vdb::renameReplacing(from, to);
}

// The engine's own words of a failure go to the error log (under the operation's code); the
// operator reads the program's sentence.
void logEngineText(const DbError &e, const char *logCode)
{
    if (e.code() != 0)
        WriteErrorLog(0, -1, 0, QString::fromLatin1(logCode), e.message());
}

// The reason of a failure with the live data file: the program's reason for a fault of the
// file (a full disk, a read-only file or folder, a busy or vanished data file), else the
// engine's kind of fault in Chinese, else the program's own text.
QString reasonOf(const DbError &e, const char *logCode)
{
    logEngineText(e, logCode);
    const vdb::WriteFault f = vdb::writeFaultOf(e);
    return f != vdb::WriteFault::None ? vdb::writeFaultText(f) : vdb::failureReason(e);
}

// The same of a failure with a chosen file or a copy of it (a backup): its damage is its own,
// not the live data file's.
QString chosenFileReasonOf(const DbError &e, const char *logCode)
{
    const vdb::WriteFault f = vdb::writeFaultOf(e);
    if (f == vdb::WriteFault::Damaged) {
        logEngineText(e, logCode);
        return vdb::engineFaultText(e.code());
    }
    return reasonOf(e, logCode);
}

QString dateDigits(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")).remove(QLatin1Char('-'));
}

// The answer when another connection has the database open or wrote to it meanwhile.
QString inUseText()
{
    return QStringLiteral("数据文件正被其他连接使用，请关闭其他窗口后再试。");
}

// Closes the pool and makes sure nothing else holds the database open: the last connection
// to close folds the WAL back into the file and removes it, so a WAL file that is still
// there belongs to a connection somewhere else. Swapping the file under such a connection
// would lose what it writes.
QString closeAndQuiesce(const QString &dbFile)
{
    vdb::Pool::instance().closeAll();
    try {
        Connection c(dbFile, DbKey(), vdb::OpenOptions{});
        c.scalar(QStringLiteral("select count(*) from sqlite_master"));
        // Folds the WAL into the file now: on a full disk this is where it shows.
        c.select(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    } catch (const DbError &e) {
        return reasonOf(e, "A_20003");
    }
    if (QFileInfo::exists(dbFile + QStringLiteral("-wal")))
        return inUseText();
    return QString();
}

// Takes the watched database for the swap: nothing may have been committed to it since the
// watch began (the new file would miss it), and no other connection may have it open (it
// would go on writing to the replaced file). The watch then holds it until it ends.
QString holdForSwap(vdb::ReplaceWatch &watch)
{
    try {
        if (!watch.holdUnchanged())
            return inUseText();
    } catch (const DbError &e) {
        return reasonOf(e, "A_20002");
    }
    return QString();
}

// The SHA-256 of a whole file, empty when it cannot be read.
QByteArray fileHash(const QString &file)
{
    QFile f(file);
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !h.addData(&f))
        return QByteArray();
    return h.result();
}

// Keeps the current database under keptFile: a second name of the same file (hard link), or,
// where the file system has none, a copy checked against the original.
bool keepCurrentFile(const QString &dbFile, const QString &keptFile)
{
    if (::link(QFile::encodeName(dbFile).constData(), QFile::encodeName(keptFile).constData()) == 0)
        return true;
    if (!vdb::copyFilePrivate(dbFile, keptFile))
        return false;
    const QByteArray a = fileHash(dbFile);
    if (a.isEmpty() || a != fileHash(keptFile)) {
        QFile::remove(keptFile);
        return false;
    }
    return true;
}

// The marker: "new=" and "kept=" with the bare file names (the folder is the database's).
bool writeSwapMarker(const QString &marker, const QString &newFile, const QString &keptFile)
{
    QFile::remove(marker);
    if (!vdb::createPrivateFile(marker))
        return false;
    QFile f(marker);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = "new=" + QFileInfo(newFile).fileName().toUtf8() + "\nkept="
                            + QFileInfo(keptFile).fileName().toUtf8() + "\n";
    const bool ok = f.write(text) == text.size() && f.flush();
    f.close();
    return ok && vdb::syncPath(marker) && vdb::syncPath(QFileInfo(marker).absolutePath());
}

} // namespace

QString SwapMarkerFile(const QString &dbFile)
{
    const QFileInfo fi(dbFile);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".swap");
}

QString SwapInDataFile(const QString &newFile, const QString &dbFile, const QString &keptFile)
{
    if (QFileInfo(newFile).absolutePath() != QFileInfo(dbFile).absolutePath()
        || QFileInfo(keptFile).absolutePath() != QFileInfo(dbFile).absolutePath())
        return QStringLiteral("替换文件必须与数据文件在同一文件夹中");
    // A journal beside the database would be applied to the new file: nothing may hold it.
    for (const char *suffix : {"-wal", "-journal"}) {
        if (QFileInfo::exists(dbFile + QLatin1String(suffix)))
            return inUseText();
    }
    QFile::remove(dbFile + QStringLiteral("-shm"));
    const QString marker = SwapMarkerFile(dbFile);
    if (QFileInfo::exists(keptFile) && !QFile::remove(keptFile))
        return QStringLiteral("无法删除旧的临时文件：%1").arg(keptFile);
    vdb::syncPath(newFile);
    if (faultAt(QStringLiteral("rename-old")) || !keepCurrentFile(dbFile, keptFile))
        return vdb::lastFileErrorIsDiskFull() ? DiskFullText()
                                              : QStringLiteral("无法保留现有的数据文件：%1").arg(dbFile);
    vdb::crashPoint("swap-kept");
    if (!writeSwapMarker(marker, newFile, keptFile)) {
        const bool full = vdb::lastFileErrorIsDiskFull();
        QFile::remove(marker);
        QFile::remove(keptFile);
        return full ? DiskFullText() : QStringLiteral("无法写入标记文件：%1").arg(marker);
    }
    vdb::crashPoint("swap-marked");
    if (faultAt(QStringLiteral("rename-new")) || !renameFile(newFile, dbFile)) {
        // the database was never touched
        QFile::remove(marker);
        QFile::remove(keptFile);
        return QStringLiteral("无法替换数据文件：%1").arg(dbFile);
    }
    vdb::crashPoint("swap-renamed");
    // the program's own checked file is the one this session now works on
    if (QFileInfo(dbFile).absoluteFilePath() == QFileInfo(DataFilePath()).absoluteFilePath())
        NoteSessionDataFile();
    QFile::remove(marker);
    vdb::syncPath(QFileInfo(dbFile).absolutePath());
    vdb::crashPoint("swap-unmarked");
    QFile::remove(keptFile);
    removeSideFiles(keptFile);
    return QString();
}

void RecoverInterruptedSwap(const QString &dbFile)
{
    const QString folder = QFileInfo(dbFile).absolutePath() + QLatin1Char('/');
    const QString marker = SwapMarkerFile(dbFile);
    if (QFileInfo::exists(marker)) {
        QString newName, keptName;
        QFile f(marker);
        if (f.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : f.readAll().split('\n')) {
                const QString l = QString::fromUtf8(line).trimmed();
                if (l.startsWith(QLatin1String("new=")))
                    newName = l.mid(4);
                else if (l.startsWith(QLatin1String("kept=")))
                    keptName = l.mid(5);
            }
            f.close();
        }
        // Only bare names of this folder; anything else is not ours to move.
        auto valid = [](const QString &n) {
            return !n.isEmpty() && !n.contains(QLatin1Char('/')) && !n.contains(QLatin1Char('\\')) && n != QLatin1String(".")
                   && n != QLatin1String("..");
        };
        const QString newFile = valid(newName) ? folder + newName : QString();
        const QString keptFile = valid(keptName) ? folder + keptName : QString();
        if (!QFileInfo::exists(dbFile)) {
            // never left so by the swap, but a kept copy is the database before it
            if (!keptFile.isEmpty() && QFileInfo(keptFile).isFile())
                renameFile(keptFile, dbFile);
            else if (!newFile.isEmpty() && QFileInfo(newFile).isFile())
                renameFile(newFile, dbFile);
        }
        if (QFileInfo::exists(dbFile)) {
            // The rename did not happen when the new file is still there: the database is the
            // one from before the swap, and the swap is rolled back.
            if (!newFile.isEmpty() && newFile != dbFile) {
                QFile::remove(newFile);
                removeSideFiles(newFile);
            }
            if (!keptFile.isEmpty() && keptFile != dbFile) {
                QFile::remove(keptFile);
                removeSideFiles(keptFile);
            }
            QFile::remove(marker);
        }
    }
    // An interrupted swap of an earlier version of the program (two renames) left the
    // database only under the name of its old copy.
    if (!QFileInfo::exists(dbFile)) {
        for (const QString &old : {CompactOldFile(), AppFile(QStringLiteral(".restore-old.tmp"))}) {
            if (QFileInfo(old).isFile() && QFileInfo(old).absolutePath() == QFileInfo(dbFile).absolutePath()
                && renameFile(old, dbFile))
                break;
        }
    }
}

QStringList RemoveMaintenanceLeftovers(const QDateTime &olderThan)
{
    static const QRegularExpression temporary(QStringLiteral(
        "^\\.(restore-[0-9a-f]{32}|.+\\.[0-9a-f]{32})\\.tmp(\\.export)?(-journal|-wal|-shm)?$"));
    static const QRegularExpression fixedName(QStringLiteral("^(temp\\.mdb|bak|\\.restore-old\\.tmp)(-journal|-wal|-shm)?$"));
    QStringList removed;
    // A pending swap names its files: they belong to the recovery, not to the clean-up.
    if (QFileInfo::exists(SwapMarkerFile(DataFilePath())) || !QFileInfo::exists(DataFilePath()))
        return removed;
    auto sweep = [&](const QString &folder, bool withFixedNames) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QFileInfo &fi : entries) {
            if (fi.isSymLink() || fi.lastModified() >= olderThan)
                continue;
            const QString name = fi.fileName();
            if (temporary.match(name).hasMatch() || (withFixedNames && fixedName.match(name).hasMatch())) {
                if (QFile::remove(fi.absoluteFilePath()))
                    removed << fi.absoluteFilePath();
            }
        }
    };
    sweep(AppFile(QString()), true);
    sweep(ExitBackupFolder(), false);
    return removed;
}

void MakeProgramFilesPrivate()
{
    for (const QString &f : {DataFilePath(), GridFilePath(), UpdateFilePath(), AppFile(QStringLiteral("VEL63Clt.ini"))})
        vdb::makePrivate(f);
    for (const QString &folder : {ExitBackupFolder(), AppFile(QStringLiteral("ErrorLog"))}) {
        if (!QFileInfo(folder).isDir())
            continue;
        vdb::makePrivate(folder);
        for (const QFileInfo &fi : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden))
            vdb::makePrivate(fi.absoluteFilePath());
    }
}

QString DiskFullText()
{
    return vdb::writeFaultText(vdb::WriteFault::DiskFull);
}

namespace {

const QRegularExpression &identifier()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re;
}

} // namespace

void SetMaintenanceFaultHook(std::function<bool(const QString &)> hook)
{
    gFaultHook = std::move(hook);
}

// ---------------------------------------------------------------------------
// Names

QStringList RequiredDataTables()
{
    return {QStringLiteral("xt_tablekey"),  QStringLiteral("xt_billconfig"), QStringLiteral("xt_accountset"),
            QStringLiteral("xt_userinfo"),  QStringLiteral("xt_log"),        QStringLiteral("aa_staff"),
            QStringLiteral("aa_company"),   QStringLiteral("aa_goods"),      QStringLiteral("ss_sale"),
            QStringLiteral("ss_saledetail"), QStringLiteral("ot_out"),       QStringLiteral("ot_outdetail"),
            QStringLiteral("ac_charge")};
}

QString ExitBackupFolder()
{
    return AppFile(QStringLiteral("自动备份数据"));
}

QString ExitBackupFileName(const QDate &date, const QString &operatorName)
{
    return ExitBackupFolder() + QLatin1Char('/') + FormatVersion(dSoftVer) + QLatin1Char('_') + operatorName
           + QStringLiteral("_退出备份_") + dateDigits(date) + QStringLiteral("_data.bak");
}

QString ManualBackupFileName(const QDate &date, const QString &operatorName)
{
    return QString::number(dSoftVer) + QLatin1Char('_') + operatorName + QStringLiteral("_手动备份_")
           + dateDigits(date) + QStringLiteral("_data.bak");
}

QString BackupFilePattern()
{
    return QStringLiteral("*.[bB][aA][kK]");
}

QString BackupFileFilter()
{
    return QStringLiteral("备份文件 (%1)").arg(BackupFilePattern());
}

// ---------------------------------------------------------------------------
// The program's own objects

namespace {

QString kindName(const QString &type)
{
    if (type == QLatin1String("table"))
        return QStringLiteral("数据表");
    if (type == QLatin1String("index"))
        return QStringLiteral("索引");
    if (type == QLatin1String("trigger"))
        return QStringLiteral("触发器");
    if (type == QLatin1String("view"))
        return QStringLiteral("视图");
    return QStringLiteral("对象");
}

// An object's name as a message shows it: printable, and not longer than a line.
QString shownName(const QString &name)
{
    constexpr int kLongest = 60;
    QString out;
    for (const QChar c : name.left(kLongest))
        out += c.isPrint() ? c : QLatin1Char('?');
    if (name.size() > kLongest)
        out += QStringLiteral("…");
    return out;
}

QString schemaTooLargeText(const QString &noun)
{
    return QStringLiteral("%1中的对象过多或对象的定义过长，不是本程序建立的文件。").arg(noun);
}

} // namespace

QString SchemaFault(const QVector<vdb::SchemaObject> &objects, const QString &noun)
{
    const QMap<int, QVector<vdb::SchemaObject>> &schemas = vdata::businessSchemas();
    QVector<vdb::SchemaDifference> closest;
    bool compared = false;
    for (auto it = schemas.cbegin(); it != schemas.cend() && it.key() <= iAppDbVer; ++it) {
        const QVector<vdb::SchemaDifference> diff = vdb::compareSchemas(objects, it.value());
        if (diff.isEmpty())
            return QString();
        // the version the file is closest to; of two alike, the later
        if (!compared || diff.size() <= closest.size())
            closest = diff;
        compared = true;
    }
    if (!compared)
        return QStringLiteral("无法建立本程序的数据结构，不能检查%1。").arg(noun);
    return SchemaDifferenceFault(closest, noun);
}

QString SchemaDifferenceFault(const QVector<vdb::SchemaDifference> &closest, const QString &noun)
{
    if (closest.isEmpty())
        return QString();
    // The most telling difference: an object the program did not make, then one it made
    // otherwise, then one that is missing.
    const vdb::SchemaDifference *shown = nullptr;
    for (vdb::SchemaDifference::Kind kind :
         {vdb::SchemaDifference::Extra, vdb::SchemaDifference::Changed, vdb::SchemaDifference::Missing}) {
        for (const vdb::SchemaDifference &d : std::as_const(closest)) {
            if (d.kind == kind) {
                shown = &d;
                break;
            }
        }
        if (shown)
            break;
    }
    const QString kind = kindName(shown->object.type);
    const QString name = shownName(shown->object.name);
    QString reason;
    switch (shown->kind) {
    case vdb::SchemaDifference::Extra:
        reason = QStringLiteral("%1中含有本程序没有的对象：%2 %3").arg(noun, kind, name);
        break;
    case vdb::SchemaDifference::Changed:
        reason = QStringLiteral("%1中的%2 %3 与本程序的定义不同").arg(noun, kind, name);
        break;
    case vdb::SchemaDifference::Missing:
        reason = QStringLiteral("%1中缺少本程序的%2 %3").arg(noun, kind, name);
        break;
    }
    if (closest.size() > 1)
        reason += QStringLiteral("（共有 %1 处与本程序的数据结构不符）").arg(closest.size());
    return reason;
}

QString SchemaReadFault(const vdb::DbError &e, const QString &noun)
{
    // (a fault of this file, not of the live data file; the engine's words in the error log)
    if (e.code() == vdb::kSchemaTooLargeCode)
        return schemaTooLargeText(noun);
    logEngineText(e, "A_20002");
    return e.code() != 0 ? vdb::engineFaultText(e.code()) : e.message();
}

namespace {

// SchemaReadFault of a file by its path: the engine answers alike for a damaged first page
// and for another key; the key is right when it decrypts any page of the file.
QString schemaReadFaultOf(const QString &file, const vdb::DbError &e, const QString &noun)
{
    if ((e.code() & 0xff) == vdb::kNotADbCode && vdb::keyFitsFile(file, DbKey())) {
        logEngineText(e, "A_20002");
        return vdb::engineFaultText(vdb::kFileDamagedCode);
    }
    return SchemaReadFault(e, noun);
}

} // namespace

QString CheckDataFileSchema(const QString &file, bool asOnDisk, const QString &noun)
{
    try {
        return SchemaFault(vdb::readFileSchema(file, DbKey(), asOnDisk), noun);
    } catch (const DbError &e) {
        return schemaReadFaultOf(file, e, noun);
    }
}

QString CheckDataFile(const QString &file, bool asOnDisk, const QString &noun)
{
    try {
        vdb::FileReader reader(file, DbKey(), asOnDisk);
        const QVector<vdb::SchemaObject> objects = reader.schema();
        const QString fault = SchemaFault(objects, noun);
        return fault.isEmpty() ? StoredValueFault(reader, objects, noun) : fault;
    } catch (const DbError &e) {
        return schemaReadFaultOf(file, e, noun);
    }
}

// ---------------------------------------------------------------------------
// What the program derives from the rows

QString RebuildProgressText(int step, int steps)
{
    return QStringLiteral("正在重建索引（%1/%2），请稍候......").arg(step).arg(steps);
}

namespace {

// The tables that have an ordinary index (the engine's own for a key or a unique column
// included), in catalogue order.
QStringList indexedTables(Connection &con)
{
    const MemTable t = con.select(QStringLiteral(
        "select tbl_name from sqlite_master where type='index' group by tbl_name order by min(rowid)"));
    QStringList names;
    for (int r = 0; r < t.rowCount(); ++r) {
        const QString name = t.value(r, 0).toString();
        if (!identifier().match(name).hasMatch())
            throw DbError(QStringLiteral("表名无效：%1").arg(name));
        names << name;
    }
    return names;
}

void reindexTables(Connection &con, const QStringList &tables, int firstStep, int steps,
                   const MaintenanceProgress &progress)
{
    int step = firstStep;
    for (const QString &table : tables) {
        if (progress)
            progress(RebuildProgressText(++step, steps));
        // (qualified: a bare name could also be read as the name of a collation)
        con.exec(QStringLiteral("REINDEX main.%1").arg(table));
    }
}

} // namespace

void RebuildIndexes(Connection &con, const MaintenanceProgress &progress)
{
    const QStringList tables = indexedTables(con);
    reindexTables(con, tables, 0, int(tables.size()), progress);
}

void RebuildDerivedIndexes(const QString &file, const QString &key, const MaintenanceProgress &progress)
{
    Connection con(file, key, vdb::OpenOptions{});
    con.begin();
    try {
        const QStringList tables = indexedTables(con);
        const QStringList search = vdb::textIndexTables(con);
        const int steps = int(tables.size() + search.size());
        reindexTables(con, tables, 0, steps, progress);
        int step = int(tables.size());
        for (const QString &fts : search) {
            if (progress)
                progress(RebuildProgressText(++step, steps));
            vdb::rebuildTextIndex(con, fts);
        }
        con.commit();
    } catch (...) {
        con.rollback();
        throw;
    }
}

bool OnlyIndexFaults(const QString &file, const QString &key)
{
    static const QRegularExpression indexFault(
        QStringLiteral("^(row \\d+ missing from index \\S+|wrong # of entries in index \\S+)$"));
    try {
        vdb::OpenOptions o;
        o.readOnly = true;
        Connection c(file, key, o);
        const MemTable lines = c.select(QStringLiteral("PRAGMA integrity_check(100)"));
        if (lines.rowCount() == 0)
            return false;
        for (int r = 0; r < lines.rowCount(); ++r) {
            if (!indexFault.match(lines.value(r, 0).toString()).hasMatch())
                return false;
        }
        return true;
    } catch (const DbError &) {
        return false;
    }
}

QString OperatorRefusal(Connection &con, const QString &right)
{
    if (iOperStaffId <= 0)
        return QString();
    con.begin();
    try {
        CheckOperator(con, iOperStaffId, right);
    } catch (const CustomException &e) {
        con.rollback();
        return e.text;
    } catch (...) {
        con.rollback();
        throw;
    }
    con.rollback();
    return QString();
}

// ---------------------------------------------------------------------------
// Backup and restore

namespace {

// The outcome of a backup the program writes.
struct BackupOutcome {
    QString fault;                 // empty: written and checked
    bool liveFileFault = false;    // the fault is the live file's (a backup of it can't be restored)
    bool indexesRebuilt = false;   // the live file's indexes were damaged and are rebuilt
};

// Copies the live database to target and checks the copy as a restore checks a chosen file;
// only a copy that passes replaces the file of that name. A copy that fails for the live file's
// indexes alone has them rebuilt on the live file and is made again. Throws DbError for a
// failure of the copy itself.
BackupOutcome writeCheckedBackup(const QString &target, const MaintenanceProgress &progress = {})
{
    BackupOutcome out;
    const QFileInfo fi(target);
    if (!vdb::makePrivateFolder(fi.absolutePath()))
        throw DbError(QStringLiteral("无法建立文件夹：%1").arg(fi.absolutePath()));
    const QString tmp = vdb::tempFileBeside(target);
    try {
        for (int round = 0;; ++round) {
            vdb::backupDatabase(sConDefData, DbKey(), tmp, true);
            if (progress)
                progress(BackupCheckText());
            QString fault = CheckDataFile(tmp, true, QStringLiteral("备份文件"));
            if (fault.isEmpty())
                fault = vdb::checkDatabaseFile(tmp, DbKey(), RequiredDataTables());
            removeSideFiles(tmp);
            if (fault.isEmpty())
                break;
            // The backup is an exact copy of the live file: its fault is the live file's.
            out.liveFileFault = true;
            if (round > 0 || !OnlyIndexFaults(tmp, DbKey())) {
                out.fault = fault;
                QFile::remove(tmp);
                removeSideFiles(tmp);
                WriteErrorLog(0, -1, 0, QStringLiteral("A_20001"), fault);
                return out;
            }
            WriteErrorLog(0, -1, 0, QStringLiteral("A_20001"), fault);
            Connection con(sConDefData);
            con.begin();
            RebuildIndexes(con, progress);
            con.commit();
            out.indexesRebuilt = true;
            WriteErrorLog(0, -1, 0, QStringLiteral("A_20001"), IndexesRebuiltText());
        }
        vdb::syncPath(tmp);
        if (!renameFile(tmp, target))
            throw DbError(QStringLiteral("无法写入备份文件：%1").arg(target));
        vdb::syncPath(fi.absolutePath());
    } catch (...) {
        QFile::remove(tmp);
        removeSideFiles(tmp);
        throw;
    }
    out.liveFileFault = false;
    return out;
}

QString liveFileFaultText(const QString &fault, const QString &backupFolder)
{
    QString text = QStringLiteral("当前数据文件的数据表已损坏或含有本程序不会写入的数据，这样的备份无法恢复，原有的备份文件没有被替换。\r\n原因：") + fault;
    const QString sound = NewestSoundBackup(backupFolder);
    text += sound.isEmpty() ? QStringLiteral("\r\n没有找到可以恢复的备份文件。")
                            : QStringLiteral("\r\n最近一个可以恢复的备份文件：%1").arg(QDir::toNativeSeparators(sound));
    return text;
}

} // namespace

QString BackupCheckText()
{
    return QStringLiteral("正在检查备份文件，请稍候......");
}

QString IndexesRebuiltText()
{
    return QStringLiteral("当前数据文件的索引已损坏，程序已按数据重建索引。");
}

QString NewestSoundBackup(const QString &folder)
{
    // The newest few only: each check reads a whole file.
    constexpr int kChecked = 5;
    QFileInfoList files;
    QStringList folders{ExitBackupFolder()};
    if (!folder.isEmpty() && QFileInfo(folder).absoluteFilePath() != QFileInfo(ExitBackupFolder()).absoluteFilePath())
        folders << folder;
    for (const QString &f : std::as_const(folders))
        files += QDir(f).entryInfoList({BackupFilePattern()}, QDir::Files, QDir::Time);
    std::sort(files.begin(), files.end(),
              [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); });
    for (int i = 0; i < files.size() && i < kChecked; ++i) {
        if (CheckBackupFile(files.at(i).absoluteFilePath()).isEmpty())
            return files.at(i).absoluteFilePath();
    }
    return QString();
}

bool ExitBackup()
{
    try {
        if (!vdb::makePrivateFolder(ExitBackupFolder()))
            return false;
        return writeCheckedBackup(ExitBackupFileName(QDate::currentDate(), sOperName)).fault.isEmpty();
    } catch (const DbError &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("A_20001"), e.message());
    } catch (...) {
    }
    return false;
}

QString BackupDataFile(const QString &targetFile, QString *note, const MaintenanceProgress &progress)
{
    if (targetFile.trimmed().isEmpty())
        return QStringLiteral("备份失败！\r\n原因：没有指定备份文件。");
    const QString live = QFileInfo(DataFilePath()).absoluteFilePath();
    const QString target = QFileInfo(targetFile).absoluteFilePath();
    if (target == live || target.startsWith(live + QLatin1Char('-')))
        return QStringLiteral("备份失败！\r\n原因：不能备份到数据文件本身。");
    try {
        {
            Connection con(sConDefData);
            const QString refusal = OperatorRefusal(con, kBackupRight);
            if (!refusal.isEmpty())
                return QStringLiteral("备份失败！\r\n原因：") + refusal;
        }
        const BackupOutcome out = writeCheckedBackup(targetFile, progress);
        if (note)
            *note = out.indexesRebuilt ? IndexesRebuiltText() : QString();
        if (!out.fault.isEmpty())
            return QStringLiteral("备份失败！\r\n") + liveFileFaultText(out.fault, QFileInfo(target).absolutePath());
        return QString();
    } catch (const DbError &e) {
        if (e.code() == 0)
            WriteErrorLog(0, -1, 0, QStringLiteral("A_20001"), e.message());
        return QStringLiteral("备份失败！\r\n原因：") + reasonOf(e, "A_20001");
    } catch (const std::exception &e) {
        return QStringLiteral("备份失败！\r\n原因：") + QString::fromLocal8Bit(e.what());
    }
}

namespace {

// A private copy of a chosen file beside the database, for checking and swapping in.
QString copyBeside(const QString &file, QString *error)
{
    const QString tmp = AppFile(QStringLiteral(".restore-") + QUuid::createUuid().toString(QUuid::Id128)
                                + QStringLiteral(".tmp"));
    if (faultAt(QStringLiteral("copy")) || !vdb::copyFilePrivate(file, tmp)) {
        // (a chosen file that can't be read is not a fault of the program folder)
        const vdb::WriteFault fault = QFileInfo(file).isReadable() ? vdb::writeFaultOfErrno(vdb::lastFileErrno())
                                                                   : vdb::WriteFault::None;
        QFile::remove(tmp);
        *error = fault != vdb::WriteFault::None ? vdb::writeFaultText(fault) : QStringLiteral("无法复制文件：%1").arg(file);
        return QString();
    }
    return tmp;
}

// The engine's words about a fault go to the error log, or to *engineWords when given (the
// caller logs them only when the fault stands).
QString checkCopy(const QString &copy, QString *engineWords = nullptr)
{
    QString engineText;
    QString fault = faultAt(QStringLiteral("check")) ? QStringLiteral("文件检查失败")
                                                     : vdb::checkDatabaseFile(copy, DbKey(), RequiredDataTables(), &engineText);
    if (engineWords)
        *engineWords = engineText;
    else if (!engineText.isEmpty())
        WriteErrorLog(0, -1, 0, QStringLiteral("A_20002"), engineText);
    removeSideFiles(copy);
    return fault;
}

// The check of a private copy of a chosen file as a restore takes it: the engine's integrity
// check. A copy whose only faults are entries of its indexes (its tables sound) is still a
// backup: its indexes are made from its rows anyway, and it is checked again afterwards. With
// rebuild (or such a fault) every index and search table of the copy is made anew from its
// rows. Empty when the copy may be swapped in, else the fault; *folderFault tells that the
// fault is one of the program folder (a full disk), not of the file.
QString checkRestorable(const QString &copy, bool rebuild, const MaintenanceProgress &progress, bool *folderFault)
{
    *folderFault = false;
    QString engineWords;
    const QString fault = checkCopy(copy, &engineWords);
    const bool indexesOnly = !fault.isEmpty() && OnlyIndexFaults(copy, DbKey());
    removeSideFiles(copy);
    if (!fault.isEmpty() && !indexesOnly) {
        if (!engineWords.isEmpty())
            WriteErrorLog(0, -1, 0, QStringLiteral("A_20002"), engineWords);
        return fault;
    }
    if (!rebuild && !indexesOnly)
        return QString();
    try {
        RebuildDerivedIndexes(copy, DbKey(), progress);
    } catch (const DbError &e) {
        removeSideFiles(copy);
        // (a fault of the program folder, or one of the chosen file's rows)
        const vdb::WriteFault f = vdb::writeFaultOf(e);
        *folderFault = f != vdb::WriteFault::None && f != vdb::WriteFault::Damaged;
        return chosenFileReasonOf(e, "A_20002");
    }
    removeSideFiles(copy);
    return indexesOnly ? checkCopy(copy) : QString();
}

} // namespace

QString CheckBackupFile(const QString &file)
{
    if (const QString fault = vdb::chosenFileFault(file); !fault.isEmpty())
        return fault + QStringLiteral("！");
    const QString schema = CheckDataFile(file, true, QStringLiteral("备份文件"));
    if (!schema.isEmpty())
        return schema;
    QString error;
    const QString copy = copyBeside(file, &error);
    if (copy.isEmpty())
        return error;
    bool folderFault = false;
    const QString fault = checkRestorable(copy, false, {}, &folderFault);
    QFile::remove(copy);
    removeSideFiles(copy);
    return fault;
}

QString RestoreDataFile(const QString &backupFile, const MaintenanceProgress &progress)
{
    const QString failed = QStringLiteral("恢复失败，现有数据没有任何改动！\r\n原因：");
    // (a pipe or a device would be waited on or read without end)
    if (const QString fault = vdb::chosenFileFault(backupFile); !fault.isEmpty())
        return failed + fault + QStringLiteral("！");
    const QString live = DataFilePath();
    if (QFileInfo(backupFile).absoluteFilePath() == QFileInfo(live).absoluteFilePath())
        return failed + QStringLiteral("所选文件就是当前的数据文件。");
    const QString notABackup = QStringLiteral("所选文件不是有效的数据备份，现有数据没有任何改动！\r\n原因：");
    // Before anything is read past its schema, copied or swapped: a file that holds objects
    // the program did not make (a trigger, a view, a table of other columns, an index on an
    // expression) would run them in the live book.
    const QString schema = CheckDataFile(backupFile, true, QStringLiteral("备份文件"));
    if (!schema.isEmpty())
        return notABackup + schema;
    // A change committed from now on would be dropped by the swap: it refuses then.
    std::unique_ptr<vdb::ReplaceWatch> watch;
    try {
        watch = std::make_unique<vdb::ReplaceWatch>(live, DbKey());
    } catch (const DbError &e) {
        return failed + reasonOf(e, "A_20002");
    }
    QString error;
    const QString copy = copyBeside(backupFile, &error);
    if (copy.isEmpty())
        return failed + error;
    vdb::crashPoint("restore-copied");
    // The indexes and the search tables are made anew from the copy's rows: what a file from
    // elsewhere holds in them is never read.
    bool folderFault = false;
    const QString fault = checkRestorable(copy, true, progress, &folderFault);
    if (!fault.isEmpty()) {
        QFile::remove(copy);
        removeSideFiles(copy);
        return (folderFault ? failed : notABackup) + fault;
    }
    vdb::crashPoint("restore-checked");
    // The operator may still restore, read on the live file (not on the copy, which may hold
    // an older record of him): a change to it from now on makes the swap refuse.
    QString refusal;
    try {
        Connection con(sConDefData);
        refusal = OperatorRefusal(con, kRestoreRight);
    } catch (const DbError &e) {
        refusal = reasonOf(e, "A_20002");
    }
    if (!refusal.isEmpty()) {
        QFile::remove(copy);
        watch.reset();
        return failed + refusal;
    }
    vdb::Pool::instance().closeAll();
    QString reason = holdForSwap(*watch);
    if (reason.isEmpty())
        reason = SwapInDataFile(copy, live, AppFile(QStringLiteral(".restore-old.tmp")));
    watch.reset();
    QFile::remove(copy);
    RegisterConnectionDefs();
    if (!reason.isEmpty()) {
        WriteErrorLog(0, -1, 0, QStringLiteral("A_20002"), reason);
        return failed + reason;
    }
    return QString();
}

// ---------------------------------------------------------------------------
// Compaction

QString CompactWorkFile()
{
    return AppFile(QStringLiteral("temp.mdb"));
}

QString CompactOldFile()
{
    return AppFile(QStringLiteral("bak"));
}

QString CompactDataFile(QString *detail, const MaintenanceProgress &progress)
{
    const QString ok = QStringLiteral("压缩成功！");
    const QString failed = QStringLiteral("压缩失败！");
    const QString live = DataFilePath();
    const QString work = CompactWorkFile();
    const QString old = CompactOldFile();
    QString reason;
    bool refused = false;

    // An interrupted swap of an earlier run is finished or rolled back first: an old copy
    // may be the only copy of the database.
    RecoverInterruptedSwap(live);
    QFile::remove(work);
    removeSideFiles(work);
    if (QFileInfo(old).isFile())
        QFile::remove(old);

    reason = closeAndQuiesce(live);
    if (reason.isEmpty()) {
        try {
            // Watched from before the export: a change committed by another copy of the
            // program while the new file is made would be missing from it.
            vdb::ReplaceWatch watch(live, DbKey());
            {
                // The operator may still compact: a change to him after this read makes the
                // swap refuse.
                Connection con(live, DbKey(), vdb::OpenOptions{});
                const QString refusal = OperatorRefusal(con, kCompactRight);
                if (!refusal.isEmpty())
                    throw CustomException(refusal);
            }
            if (faultAt(QStringLiteral("copy")))
                throw DbError(QStringLiteral("无法写入压缩文件"));
            vdb::compactDatabase(live, DbKey(), work);
            {
                // The export may carry the live file's index pages over as they are: the new
                // file's indexes are made from its rows.
                Connection con(work, DbKey(), vdb::OpenOptions{});
                con.begin();
                RebuildIndexes(con, progress);
                con.commit();
            }
            if (faultAt(QStringLiteral("check")))
                throw DbError(QStringLiteral("压缩文件检查失败"));
            QString engineText;
            QString fault = vdb::checkDatabaseFile(work, DbKey(), RequiredDataTables(), &engineText);
            removeSideFiles(work);
            if (!engineText.isEmpty())
                WriteErrorLog(0, -1, 0, QStringLiteral("A_20003"), engineText);
            if (!fault.isEmpty())
                throw DbError(fault);
            vdb::crashPoint("compact-checked");
            reason = holdForSwap(watch);
            if (reason.isEmpty())
                reason = SwapInDataFile(work, live, old);
        } catch (const DbError &e) {
            reason = reasonOf(e, "A_20003");
        } catch (const CustomException &e) {
            reason = e.text;
            refused = true;
        } catch (const std::exception &e) {
            reason = QString::fromLocal8Bit(e.what());
        }
    }
    QFile::remove(work);
    removeSideFiles(work);
    RegisterConnectionDefs();
    if (detail)
        *detail = reason;
    if (!reason.isEmpty()) {
        // (the operator's refusal is no fault of the program)
        if (!refused)
            WriteErrorLog(0, -1, 0, QStringLiteral("A_20003"), reason);
        return failed;
    }
    return ok;
}

// ---------------------------------------------------------------------------
// Key and pinyin refresh

QString RefreshKeys(int kind)
{
    static const QStringList untouched = {QStringLiteral("xt_tablekey"), QStringLiteral("xt_gridcfg"),
                                          QStringLiteral("aa_stafflvcfg")};
    static const QStringList keyPrefixes = {QStringLiteral("aa_"), QStringLiteral("ac_"), QStringLiteral("pr_"),
                                            QStringLiteral("sm_"), QStringLiteral("ss_"), QStringLiteral("ot_"),
                                            QStringLiteral("xt_"), QStringLiteral("re_")};
    static const QStringList noName = {QStringLiteral("aa_goodscprice"), QStringLiteral("aa_goodspprice")};
    try {
        Connection con(sConDefData);
        con.begin();
        CheckOperator(con, iOperStaffId, QString());
        if (kind == 0 || kind == 1) {
            const QStringList tables = vdb::tableNames(con);
            for (QString name : tables) {
                name.remove(QLatin1Char('`'));
                if (untouched.contains(name, Qt::CaseInsensitive))
                    continue;
                if (!identifier().match(name).hasMatch())
                    throw DbError(QStringLiteral("表名无效：%1").arg(name));
                const QString prefix = name.left(3).toLower();
                const QString keyColumn = name.mid(3) + QStringLiteral("id");
                if (kind == 0 && keyPrefixes.contains(prefix)) {
                    NextTableKey(con, name);
                    const qlonglong maxId =
                        con.scalar(QStringLiteral("select max(%1) as iMaxID from %2").arg(keyColumn, name)).toLongLong();
                    // A counter only goes up: a key once drawn (its row deleted since) is never drawn again.
                    con.exec(QStringLiteral("update xt_tablekey set maxkey=? where tablename=? and (maxkey is null or maxkey<?)"),
                             {maxId, name, maxId});
                } else if (kind == 1 && prefix == QLatin1String("aa_") && !noName.contains(name, Qt::CaseInsensitive)) {
                    const MemTable rows = con.select(QStringLiteral("select name,%1 from %2").arg(keyColumn, name));
                    for (int r = 0; r < rows.rowCount(); ++r) {
                        const QString code = PinyinInitials(rows.value(r, 0).toString());
                        con.exec(QStringLiteral("update %1 set namecode=? where %2=?").arg(name, keyColumn),
                                 {code, rows.value(r, 1).toLongLong()});
                    }
                }
            }
        }
        con.commit();
        return QString();
    } catch (const CustomException &e) {
        return e.text;
    } catch (...) {
        return QStringLiteral("刷新失败！");
    }
}
