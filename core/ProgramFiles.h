#pragma once
// The program's own files beside the business file, the layout file (TP_gridcfg) and the
// upgrade file (TP_updatecfg), checked as the business file is before any connection writes
// them; and the business file this session works on, so that only that file is recorded as
// the one the program left at its close.

#include "data/Schemas.h"

#include <QByteArray>
#include <QString>
#include <QVector>

// ---- the layout and upgrade files ----

// Why the layout file's objects are not the program's own (read without trusting the file,
// with bounded work and read only); empty when they are exactly those the shipped SQL makes.
// A file that can't be read (another key, damaged) answers with the reason.
QString GridFileFault(const QString &file);
// Puts a layout file aside under a new name beside it, "<name>.损坏-<yyyyMMdd-hhmmss>" (its
// log and journal along with it under the same name), never removing anything, and makes the
// file anew from the shipped SQL. Returns the name it was set aside under; *fault is empty
// when the new file was made, else why not (the file then may be missing).
QString SetAsideGridFile(const QString &file, QString *fault);

// Why the upgrade file is not the program's own: its objects are not those the shipped SQL
// makes, or its statements (every row of detaildb) are not exactly `own`: the same rows by
// recid, version, pass and text as the engine reads it. Empty when it is. Reads the file only.
QString UpdateFileFault(const QString &file, const QVector<vdata::UpgradeStatement> &own);

// ---- the business file of this session ----

// The business file at its path at one moment: device, file number and the first 16 bytes (an
// encrypted file's salt, new with every file the engine writes whole: a copy put over the
// file in place changes them). Empty head when the file can't be read.
struct DataFileMark {
    quint64 dev = 0;
    quint64 ino = 0;
    QByteArray head;
};
DataFileMark DataFileMarkNow();
// Notes the file this session works on: the one whose check at start passed (marked before
// the check began), or one the program put in its place itself (restore, compaction).
void NoteSessionDataFile(const DataFileMark &mark);
void NoteSessionDataFile();
// True when the business file at its path is still the one noted; false when none was noted.
bool IsSessionDataFile();
