#include "Maintenance.h"
#include "Clt_DM2.h"
#include "DataAccess.h"
#include "ErrorLog.h"
#include "Globals.h"
#include "TextUtils.h"

#include "platform/db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUuid>

#include <cstdio>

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
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString dateDigits(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")).remove(QLatin1Char('-'));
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
    } catch (const DbError &e) {
        return e.message();
    }
    if (QFileInfo::exists(dbFile + QStringLiteral("-wal")))
        return QStringLiteral("数据文件正被其他连接使用，请关闭其他窗口后再试。");
    return QString();
}

// Puts newFile in the place of dbFile: dbFile -> oldFile, newFile -> dbFile; the old copy is
// removed only once both renames succeeded, and is put back when the second one fails.
QString swapIn(const QString &newFile, const QString &dbFile, const QString &oldFile)
{
    if (QFileInfo::exists(oldFile) && !QFile::remove(oldFile))
        return QStringLiteral("无法删除旧的临时文件：%1").arg(oldFile);
    if (faultAt(QStringLiteral("rename-old")) || !renameFile(dbFile, oldFile))
        return QStringLiteral("无法改名数据文件：%1").arg(dbFile);
    if (faultAt(QStringLiteral("rename-new")) || !renameFile(newFile, dbFile)) {
        // the database exists only as the old copy now: put it back
        renameFile(oldFile, dbFile);
        return QStringLiteral("无法替换数据文件：%1").arg(dbFile);
    }
    QFile::remove(oldFile);
    removeSideFiles(oldFile);
    return QString();
}

// Row counts of every table of a file, by table name.
QHash<QString, qlonglong> rowCounts(const QString &file)
{
    // A writable connection: the last one to close leaves no journal files behind.
    QHash<QString, qlonglong> counts;
    Connection c(file, DbKey(), vdb::OpenOptions{});
    for (const QString &t : vdb::tableNames(c))
        counts.insert(t, c.scalar(QStringLiteral("select count(*) from \"%1\"").arg(t)).toLongLong());
    return counts;
}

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
// Backup and restore

bool ExitBackup()
{
    try {
        const QString folder = ExitBackupFolder();
        if (!QFileInfo::exists(folder) && !QDir().mkpath(folder))
            return false;
        vdb::backupDatabase(sConDefData, DbKey(), ExitBackupFileName(QDate::currentDate(), sOperName), true);
        return true;
    } catch (const DbError &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("A_20001"), e.message());
    } catch (...) {
    }
    return false;
}

QString BackupDataFile(const QString &targetFile)
{
    if (targetFile.trimmed().isEmpty())
        return QStringLiteral("备份失败！\r\n原因：没有指定备份文件。");
    const QString live = QFileInfo(DataFilePath()).absoluteFilePath();
    const QString target = QFileInfo(targetFile).absoluteFilePath();
    if (target == live || target.startsWith(live + QLatin1Char('-')))
        return QStringLiteral("备份失败！\r\n原因：不能备份到数据文件本身。");
    try {
        vdb::backupDatabase(sConDefData, DbKey(), targetFile, true);
        return QString();
    } catch (const DbError &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("A_20001"), e.message());
        return QStringLiteral("备份失败！\r\n原因：") + e.message();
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
    if (faultAt(QStringLiteral("copy")) || !QFile::copy(file, tmp)) {
        QFile::remove(tmp);
        *error = QStringLiteral("无法复制文件：%1").arg(file);
        return QString();
    }
    QFile::setPermissions(tmp, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return tmp;
}

QString checkCopy(const QString &copy)
{
    QString fault = faultAt(QStringLiteral("check")) ? QStringLiteral("文件检查失败")
                                                     : vdb::checkDatabaseFile(copy, DbKey(), RequiredDataTables());
    removeSideFiles(copy);
    return fault;
}

} // namespace

QString CheckBackupFile(const QString &file)
{
    if (!QFileInfo(file).isFile())
        return QStringLiteral("文件不存在！");
    QString error;
    const QString copy = copyBeside(file, &error);
    if (copy.isEmpty())
        return error;
    const QString fault = checkCopy(copy);
    QFile::remove(copy);
    return fault;
}

QString RestoreDataFile(const QString &backupFile)
{
    const QString failed = QStringLiteral("恢复失败，现有数据没有任何改动！\r\n原因：");
    if (!QFileInfo(backupFile).isFile())
        return failed + QStringLiteral("文件不存在！");
    const QString live = DataFilePath();
    if (QFileInfo(backupFile).absoluteFilePath() == QFileInfo(live).absoluteFilePath())
        return failed + QStringLiteral("所选文件就是当前的数据文件。");
    QString error;
    const QString copy = copyBeside(backupFile, &error);
    if (copy.isEmpty())
        return failed + error;
    const QString fault = checkCopy(copy);
    if (!fault.isEmpty()) {
        QFile::remove(copy);
        return QStringLiteral("所选文件不是有效的数据备份，现有数据没有任何改动！\r\n原因：") + fault;
    }
    QString reason = closeAndQuiesce(live);
    if (reason.isEmpty())
        reason = swapIn(copy, live, AppFile(QStringLiteral(".restore-old.tmp")));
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

QString CompactDataFile(QString *detail)
{
    const QString ok = QStringLiteral("压缩成功！");
    const QString failed = QStringLiteral("压缩失败！");
    const QString live = DataFilePath();
    const QString work = CompactWorkFile();
    const QString old = CompactOldFile();
    QString reason;

    // An old copy left by an interrupted swap is the only copy when the database is missing:
    // put it back instead of deleting it.
    if (!QFileInfo::exists(live) && QFileInfo(old).isFile())
        renameFile(old, live);
    QFile::remove(work);
    removeSideFiles(work);
    if (QFileInfo(old).isFile())
        QFile::remove(old);

    reason = closeAndQuiesce(live);
    if (reason.isEmpty()) {
        try {
            if (faultAt(QStringLiteral("copy")))
                throw DbError(QStringLiteral("无法写入压缩文件"));
            vdb::compactDatabase(live, DbKey(), work);
            if (faultAt(QStringLiteral("check")))
                throw DbError(QStringLiteral("压缩文件检查失败"));
            QString fault = vdb::checkDatabaseFile(work, DbKey(), RequiredDataTables());
            removeSideFiles(work);
            if (!fault.isEmpty())
                throw DbError(fault);
            if (rowCounts(work) != rowCounts(live))
                throw DbError(QStringLiteral("压缩文件的记录数与数据文件不符"));
            removeSideFiles(work);
            reason = swapIn(work, live, old);
        } catch (const DbError &e) {
            reason = e.message();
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
                    con.exec(QStringLiteral("update xt_tablekey set maxkey=? where tablename=?"), {maxId, name});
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
    } catch (...) {
        return QStringLiteral("刷新失败！");
    }
}
