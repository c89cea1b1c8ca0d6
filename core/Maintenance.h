#pragma once
// File-level safeguards and upkeep of the business database: the exit backup, the manual
// backup, the restore, the compaction and the key and pinyin refresh. Nothing here touches a
// widget: the main window's commands run these on their workers and show the answers.
//
// Every copy of the live database goes through the engine's backup interface (a consistent
// copy, never a half-written file). A restore or compaction builds the new file beside the
// database, checks it, and only then swaps it in; the current file stays until the new one
// is in place.

#include <QDate>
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

// ---- backup and restore ----

// The exit backup: the database into the exit-backup file of today and the current operator
// (the folder is made when missing; a file of the same name is replaced only once the new
// copy is whole). Silent: false when it failed (noted in the error log).
bool ExitBackup();
// Copies the live database to targetFile. Empty on success, else the failure text.
QString BackupDataFile(const QString &targetFile);
// Checks a file before a restore: it opens with the database key, passes the engine's
// integrity check and holds the program's tables. Empty when sound, else the fault. The
// file itself is not changed (a copy is checked).
QString CheckBackupFile(const QString &file);
// Puts a backup in the place of the database: the file is copied beside the database and
// checked; only then are the pooled connections closed and the copy swapped in; the old
// file is kept until the swap succeeded. The connection definitions are registered again
// in every case. Empty on success, else the failure text; on failure nothing is changed.
QString RestoreDataFile(const QString &backupFile);

// ---- compaction ----

// The work files of the compaction: program folder + "/temp.mdb" and "/bak".
QString CompactWorkFile();
QString CompactOldFile();
// Compacts the database into the work file, checks it (key, integrity, same tables with the
// same row counts), then swaps it in: database -> old copy, work file -> database, and
// removes the old copy only once the swap succeeded (a failed second rename puts the old
// copy back). The connection definitions are closed before and registered again after.
// "压缩成功！" or "压缩失败！" (the reason in detail when given).
QString CompactDataFile(QString *detail = nullptr);

// ---- key and pinyin refresh ----

// kind 0: every key counter of xt_tablekey := the highest key of its table; kind 1: every
// namecode of the master-data tables := PinyinInitials(name). One transaction: all or
// nothing. Empty on success, "刷新失败！" on failure.
QString RefreshKeys(int kind);

// ---- for tests: make one step fail as if the file system refused it ----
// Stages: "copy" (the new file beside the database), "check", "rename-old" (database ->
// old copy), "rename-new" (new file -> database). The hook returns true to fail the stage.
void SetMaintenanceFaultHook(std::function<bool(const QString &stage)> hook);
