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

// ---- backup and restore ----

// The exit backup: the database into the exit-backup file of today and the current operator
// (the folder is made when missing; a file of the same name is replaced only once the new
// copy is whole). Silent: false when it failed (noted in the error log).
bool ExitBackup();
// Copies the live database to targetFile. Empty on success, else the failure text.
QString BackupDataFile(const QString &targetFile);
// Checks a file before a restore: its objects and values are the program's own (CheckDataFile,
// on the file itself, before anything else), it opens with the database key, passes the engine's
// integrity check and holds the program's tables. Empty when sound, else the fault. The
// file itself is not changed (a copy is checked).
QString CheckBackupFile(const QString &file);
// Puts a backup in the place of the database: the file's objects and values are checked first
// (CheckDataFile), then it is copied beside the database and checked; only then are
// the pooled connections closed and the copy swapped in; the old file is kept until the swap
// succeeded. Refused when another connection has the database open at the swap, or
// committed a change to it after the restore began. The connection definitions are
// registered again in every case. Empty on success, else the failure text; on failure
// nothing is changed.
QString RestoreDataFile(const QString &backupFile);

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
// "压缩成功！" or "压缩失败！" (the reason in detail when given).
QString CompactDataFile(QString *detail = nullptr);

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
// nothing. Empty on success, "刷新失败！" on failure.
QString RefreshKeys(int kind);

// ---- for tests: make one step fail as if the file system refused it ----
// Stages: "copy" (the new file beside the database), "check", "rename-old" (keeping the
// current database as the old copy), "rename-new" (new file -> database). The hook returns
// true to fail the stage. (The crash points of vdb::crashPoint end the process instead.)
void SetMaintenanceFaultHook(std::function<bool(const QString &stage)> hook);
