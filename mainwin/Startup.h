#pragma once
// The start-up checks the entry runs before the login: the recovery of interrupted file
// maintenance, the data files, the data module and the database engine.

#include "core/Maintenance.h"

#include <QDateTime>
#include <QString>

// Files and folders the process creates from now on are private to its user (0600 / 0700).
void RestrictNewFiles();
// Before the data-file checks: finishes or rolls back a swap of the data file that was cut off,
// removes the leftovers of interrupted backups, restores and compactions last changed before
// leftoversBefore, and takes the rights of others away from the program's files.
void RecoverDataFiles(const QDateTime &leftoversBefore);
// The message of the first missing data file (data, grid layouts, upgrade statements, in
// that order), or an empty text when all three are there.
QString MissingDataFileMessage();
// The first data file that is unusable on sight, without the key: empty (0 bytes), a plain
// unencrypted database, or too short to be one. The message names the file; empty when none.
// Nothing is written to the files.
QString DataFileHeaderMessage();
// The layout file before any connection writes it: a file whose objects are not the
// program's own or that can't be read (GridFileFault) is set aside under a new name beside it
// and made anew from the shipped layouts. Empty when the file is sound, else what the operator
// is told (once: the new file is sound at the next start); *stop is set when the program can't
// go on (the file could not be set aside or made anew).
QString GridFileMessage(bool *stop);
// The upgrade file before any connection reads it: the start-up message naming the file and
// the reason when it is not the program's own (UpdateFileFault), else empty. Nothing is
// written to it or upgraded with it.
QString UpdateFileMessage();
// Creates the data module Clt_DM1 (it registers the connection definitions) and the report
// functions. Returns an empty text, or "系统启动失败！详细信息：" with the reason.
QString CreateDataModule();
// The business file as the program left it when it closed: its size, its change and write
// times and its file number, kept in VEL63Clt.ini once every connection is closed. A file that
// still matches at the next start was not written since, so its rows are not read again for
// values the program never writes (on the books of many years that read takes seconds). A file
// copied in, restored by hand, written by a program that did not close, or with a write-ahead
// log or journal beside it does not match and is read whole. Returns whether it was kept.
// Records the file only when it is the one this session checked at start or put in place
// itself (IsSessionDataFile); otherwise an earlier record is dropped.
bool RememberDataFileAtClose();
// True when the business file is the one RememberDataFileAtClose kept.
bool DataFileAsLeftAtClose();

// True when the business file's objects are the program's own (of its schema version, read
// with bounded work before anything else), a connection to it can be opened with the key,
// the engine's quick check finds the file sound, and it holds the program's tables.
// When it passes, the file (as it was when the check began) is noted as this session's. A file
// that is not the one the program left at its last close (DataFileAsLeftAtClose) then has its
// indexes and search tables made anew from its rows (RebuildIndexesAtStart) before it is used.
bool CheckDbEngine();
// The data file's ordinary indexes rebuilt and its search tables made anew from its rows, in one
// transaction (RebuildDerivedIndexes); false when that failed (the file is then unchanged and the
// engine's reason is in the error log). progress tells the steps (RebuildProgressText).
bool RebuildIndexesAtStart(const MaintenanceProgress &progress = {});
// What the start-up check running now is doing, when it tells (the rebuild's steps), else empty.
QString StartCheckProgress();
// The login at start (mode 1): CheckDbEngine runs on a thread of its own while the login
// window shows that the file is being checked and can't be used; only once it passed does the
// window run the schema upgrade and read the remembered login. Empty when the check passed
// (bLoginOK then tells whether an operator logged in), else the refusal
// (DbEngineFailureMessage; the login window closed by itself, nothing was written to the file).
QString StartUpLogin();
// Why CheckDbEngine failed, for the start-up message: the data file cannot be opened with
// the key or for a full disk, is damaged, is not the program's data file, or holds objects
// the program did not make or made otherwise (each naming the file), else
// "当前操作系统未安装数据库引擎！". The file is only read.
QString DbEngineFailureMessage();
