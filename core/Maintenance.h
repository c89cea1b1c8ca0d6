#pragma once
// File-level safeguards and upkeep of the business database: the exit backup, the manual
// backup, the restore, the compaction and the key and pinyin refresh. Nothing here touches a
// widget: the main window's commands run these on their workers and show the answers.
//
// Every copy of the live database goes through the engine (its backup interface, or the
// compaction's export in one transaction): a consistent copy, never a half-written file. A restore or compaction builds the new file beside the
// database, checks it, and only then swaps it in with one rename (SwapInDataFile): at every
// moment the database exists whole under its own name, and a marker lets the next start
// finish or roll back a swap that was cut off. Every file made here is private to the user.

#include "platform/db/Database.h"
#include "platform/db/Schema.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

// ---- names ----

// The tables a business data file must hold for the program to work with it.
QStringList RequiredDataTables();
// The exit-backup folder: program folder + "/自动备份数据".
QString ExitBackupFolder();
// The exit-backup file of an operator and a day:
// folder + "/" + version + "_" + operator + "_退出备份_" + yyyymmdd + "_data.bak".
QString ExitBackupFileName(const QDate &date, const QString &operatorName);
// The file name proposed by the manual backup (no folder):
// version + "_" + operator + "_手动备份_" + yyyymmdd + "_data.bak".
QString ManualBackupFileName(const QDate &date, const QString &operatorName);
// The file dialogs' filter: every ".bak" file, whatever the case of its extension.
QString BackupFileFilter();
// The name pattern of that filter ("*.[bB][aA][kK]").
QString BackupFilePattern();

// ---- the program's own objects ----

// Why a business file's objects (tables with their columns, indexes, triggers, views) are not
// the program's own: empty when they are exactly those of one schema version from 1 to
// iAppDbVer, else the reason, naming the first object that the program did not make, made
// otherwise or that is missing, with noun for the file ("备份文件中含有本程序没有的对象：触发器
// trg_x"), and how many differ in all.
QString SchemaFault(const QVector<vdb::SchemaObject> &objects, const QString &noun);
// The reason SchemaFault gives for the differences of a file's objects from the program's own
// (empty when there are none).
QString SchemaDifferenceFault(const QVector<vdb::SchemaDifference> &differences, const QString &noun);
// Reads the objects of a keyed business file (bounded, read-only; asOnDisk as readFileSchema)
// and answers as SchemaFault; a file whose schema can't be read answers with the reason.
QString CheckDataFileSchema(const QString &file, bool asOnDisk, const QString &noun);
// As CheckDataFileSchema, and then (with the same reading of the file) its rows hold only
// values the program writes (StoredValueFault).
QString CheckDataFile(const QString &file, bool asOnDisk, const QString &noun);
// The reason a file's schema could not be read (readFileSchema's DbError), for a file called noun.
QString SchemaReadFault(const vdb::DbError &e, const QString &noun);

// ---- what the program derives from the rows ----

// Tells the wait window what a long step is doing (a text to show in its place).
using MaintenanceProgress = std::function<void(const QString &text)>;
// "正在重建索引（n/m），请稍候......" for the n-th of m steps.
QString RebuildProgressText(int step, int steps);
// Makes every ordinary index of con's file anew from its table's rows (REINDEX, table by table),
// inside the caller's transaction. Throws DbError.
void RebuildIndexes(vdb::Connection &con, const MaintenanceProgress &progress = {});
// What a file holds that the program derives from its rows is made by the program itself, never
// taken from the file: every ordinary index rebuilt (RebuildIndexes) and every search table made
// anew, in one transaction, with progress. Throws DbError; on failure the file is unchanged.
void RebuildDerivedIndexes(const QString &file, const QString &key, const MaintenanceProgress &progress = {});
// True when every line of the engine's integrity check of a file is a fault of an index alone
// (an entry missing from an index, a wrong number of entries in one): the tables are sound and a
// rebuild of the indexes mends the file. False for a sound file or a fault of a table.
bool OnlyIndexFaults(const QString &file, const QString &key);

// ---- the operator at the moment of the work ----

// The rights of the file tools: 备份数据, 恢复数据 and 压缩数据. (刷新主键值 and 刷新首拼码 ask for
// none beyond the login.)
inline const QString kBackupRight = QStringLiteral("0103203");
inline const QString kRestoreRight = QStringLiteral("0103303");
inline const QString kCompactRight = QStringLiteral("0103403");
// The operator signed in (iOperStaffId) may still do the work of a command with right, read on
// con in a writer's transaction that ends unwritten (CheckOperator). Empty when he may, else the
// refusal. Throws DbError.
QString OperatorRefusal(vdb::Connection &con, const QString &right);

// ---- backup and restore ----

// Every backup the program writes is checked as a restore checks a chosen file (CheckDataFile,
// then the engine's integrity check) before it takes the place of the file of its name: a backup
// that restore would refuse is never kept, and the previous file of that name stays. When the
// fault is one of the live file's indexes alone, the live file's indexes are rebuilt and the
// backup made again; when it is one of its tables, the failure says so and names the newest
// backup that passes.
// The exit backup: the database into the exit-backup file of today and the current operator
// (the folder is made when missing; a file of the same name is replaced only once the new
// copy is whole and checked). Silent: false when it failed (noted in the error log, as is a
// rebuild of the live file's indexes).
bool ExitBackup();
// 备份数据: the operator may still back up (kBackupRight, read at the moment of the work), then
// the live database is copied to targetFile and checked. Empty on success, else the failure
// text; *note (when given) is IndexesRebuiltText() when the live file's indexes were rebuilt.
// progress tells when the copy is checked, and the steps of a rebuild of the live file's indexes.
QString BackupDataFile(const QString &targetFile, QString *note = nullptr, const MaintenanceProgress &progress = {});
// The wait text while a backup is checked: "正在检查备份文件，请稍候......".
QString BackupCheckText();
// The note for the operator when a backup found the live file's indexes damaged and rebuilt them.
QString IndexesRebuiltText();
// The newest backup file (by its last change) in the exit-backup folder or in folder that a
// restore would take (CheckBackupFile); empty when none of the newest few passes.
QString NewestSoundBackup(const QString &folder = QString());
// Checks a file before a restore: its objects and values are the program's own (CheckDataFile,
// on the file itself, before anything else), it opens with the database key, passes the engine's
// integrity check and holds the program's tables. Empty when sound, else the fault. A file
// whose only faults are entries of its indexes passes when a copy with its indexes rebuilt
// from its rows does (a restore makes them anew in any case). The file itself is not changed
// (a copy is checked).
QString CheckBackupFile(const QString &file);
// Puts a backup in the place of the database: the file's objects and values are checked first
// (CheckDataFile), then it is copied beside the database and checked; only then are
// the pooled connections closed and the copy swapped in; the old file is kept until the swap
// succeeded. Refused when another connection has the database open at the swap, or
// committed a change to it after the restore began. The connection definitions are
// registered again in every case. Empty on success, else the failure text; on failure
// nothing is changed.
// The operator's right to restore (kRestoreRight) is read on the live file just before the swap;
// refused, nothing is changed. The copy's ordinary indexes and search tables are made anew from
// its rows before the swap (RebuildDerivedIndexes), with progress; a copy whose only faults were
// entries of its indexes is checked again after that.
QString RestoreDataFile(const QString &backupFile, const MaintenanceProgress &progress = {});

// ---- compaction ----

// The work files of the compaction: program folder + "/temp.mdb" and "/bak".
QString CompactWorkFile();
QString CompactOldFile();
// Compacts the database into the work file (one export of the live file), checks it once
// (key, integrity, the program's tables), then swaps it in (SwapInDataFile, the old copy kept
// as CompactOldFile until the rename succeeded). Refused, with the database unchanged, when
// another connection has it open, or committed a change to it after the export began (the
// new file would miss it). The connection definitions are closed before and registered
// again after.
// The operator's right (kCompactRight) is read on the live file after the watch began and
// before the export; the new file's indexes are rebuilt from its rows before its check (an index
// of the live file that lost an entry is not copied on).
// "压缩成功！" or "压缩失败！" (the reason in detail when given).
QString CompactDataFile(QString *detail = nullptr, const MaintenanceProgress &progress = {});

// ---- the swap and its recovery ----

// Puts newFile (whole, checked, closed, in the database's folder) in the place of dbFile so
// that no interruption loses both: the current file is kept as keptFile (a second name by a
// hard link, or a checked copy), a marker file names the two, one rename replaces the
// database, then the marker and the kept copy are removed. Empty on success, else the
// failure text; on failure dbFile is unchanged.
QString SwapInDataFile(const QString &newFile, const QString &dbFile, const QString &keptFile);
// The marker of a swap into dbFile: "." + its name + ".swap" beside it.
QString SwapMarkerFile(const QString &dbFile);
// Start-up: finishes or rolls back a swap into dbFile that was cut off (the database keeps
// whichever whole file it had last), and puts back a database that an earlier version's
// two-rename swap left only as its old copy.
void RecoverInterruptedSwap(const QString &dbFile);
// Start-up: removes the leftovers of interrupted backups, restores and compactions in the
// program folder and the exit-backup folder, recognised by their names (the hidden
// ".restore-*.tmp" and ".*.<32 hex>.tmp" copies with their journals; "temp.mdb", "bak" and
// ".restore-old.tmp" in the program folder) and last changed before olderThan. Nothing is
// removed while a swap is pending or the database is missing. Returns the removed files.
QStringList RemoveMaintenanceLeftovers(const QDateTime &olderThan);
// Start-up: the data files, the ini, the exit backups and the error logs lose any rights of
// group and others that an earlier version gave them.
void MakeProgramFilesPrivate();
// The answer for a full disk.
QString DiskFullText();

// ---- key and pinyin refresh ----

// kind 0: every key counter of xt_tablekey := the highest key of its table; kind 1: every
// namecode of the master-data tables := PinyinInitials(name). One transaction: all or
// nothing; the operator is read in it first (CheckOperator, no right asked). Empty on success,
// the operator's refusal, or "刷新失败！" on failure.
QString RefreshKeys(int kind);

// ---- for tests: make one step fail as if the file system refused it ----
// Stages: "copy" (the new file beside the database), "check", "rename-old" (keeping the
// current database as the old copy), "rename-new" (new file -> database). The hook returns
// true to fail the stage. (The crash points of vdb::crashPoint end the process instead.)
void SetMaintenanceFaultHook(std::function<bool(const QString &stage)> hook);
