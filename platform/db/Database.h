#pragma once
// The only code that knows the database engine (SQLCipher).
//
// Pool: named connection definitions, each a keyed database file, whose opened
// connections are kept and handed out again (opening a keyed file derives the key,
// which is slow).
// Connection: one data call's connection, taken from the pool for the call's lifetime.
// Statements arrive in the Access shape the windows build and are translated to SQLite
// (see SqlDialect.h); values from outside go in as bound parameters.

#include "MemTable.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>
#include <memory>

struct sqlite3;

namespace vdb {

class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &msg, int code = 0)
        : std::runtime_error(msg.toStdString()), m_msg(msg), m_code(code) {}
    QString message() const { return m_msg; }
    int code() const { return m_code; }   // SQLite result code, 0 when not from the engine
private:
    QString m_msg;
    int m_code;
};

using Params = QVariantList;

struct OpenOptions {
    bool create = false;     // create the file when it does not exist
    bool readOnly = false;
    int pageSize = 0;        // a new file's page size; 0: kPageSize
};

class Pool {
public:
    static Pool &instance();

    // (Re)defines a connection definition. An existing definition of that name is closed first.
    void registerDef(const QString &name, const QString &filePath, const QString &key);
    // Closes every pooled connection and forgets every definition.
    void closeAll();
    // Closes the idle connections of every definition (they reopen on demand).
    void closeIdle();
    QStringList defNames() const;
    QString filePath(const QString &defName) const;
    int idleCount(const QString &defName) const;

private:
    Pool();
    friend class Connection;
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The page size of new keyed files (4 KiB pages read a list's rows and counts in fewer page
// decryptions), and the one files of earlier versions were written with; those still open
// (with one more key derivation) until they are converted.
constexpr int kPageSize = 4096;
constexpr int kLegacyPageSize = 1024;
// The page size a keyed connection reads its file with.
int pageSizeOf(sqlite3 *db);

// How long a connection waits for another connection's lock before it gives up with
// SQLITE_BUSY (15 s unless set); connections opened afterwards use it.
void setBusyTimeout(int ms);

// Opens a keyed database file directly (not pooled): checks the key at once. An existing file
// of 0 bytes is refused (kFileDamagedCode) unless opt.create. The path ":memory:" opens an
// empty database in memory instead (no file, no key).
// Throws DbError on failure. The caller owns the handle (closeRaw).
sqlite3 *openRaw(const QString &filePath, const QString &key, const OpenOptions &opt = {});
void closeRaw(sqlite3 *db);
// A hidden temporary file of a unique name beside file, where a new copy of it is made.
QString tempFileBeside(const QString &file);
// Attaches a keyed file to a raw handle as `name` (an SQL name of the caller's own), with the
// path and the key bound into the statement: no text of either can change it. The engine's
// code (SQLITE_OK when attached).
int attachKeyed(sqlite3 *db, const QString &filePath, const QString &key, const char *name);
// The error of a keyed file whose first read failed with the engine's code rc (extended for an
// I/O error), the system's errno and the engine's message: "无法打开数据文件：" with the full
// disk's reason when the disk is full (by the code, the errno or the room left beside the
// file), else "数据库密码错误或文件已损坏：" + msg.
DbError firstReadError(const QString &filePath, int rc, int sysErrno, const QString &msg);

struct HandleStatements;

class Connection {
public:
    // Takes a connection of the named definition from the pool. Throws DbError.
    explicit Connection(const QString &defName);
    // Opens a connection of the named definition outside the pool, with opt (a read-only
    // check of its file). Throws DbError.
    Connection(const QString &defName, const OpenOptions &opt);
    // Opens a file directly with the key (maintenance work, tests). Throws DbError.
    Connection(const QString &filePath, const QString &key, const OpenOptions &opt);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Writers take BEGIN IMMEDIATE so that keys and codes are never handed out twice.
    // begin(), commit() and a write outside a transaction first check that the data file the
    // connection opened is still the one its path names, and not emptied; otherwise nothing is
    // written and DbError with kFileGoneCode or kFileDamagedCode (WriteFault.h) is thrown.
    void begin();
    void commit();
    void rollback() noexcept;
    bool inTransaction() const;

    // Runs a statement (any kind); returns the number of rows changed.
    int exec(const QString &sql, const Params &params = {});
    // Runs a statement and copies the whole result into target (fields and rows; target's
    // previous content is discarded and its change log emptied).
    void select(const QString &sql, MemTable &target, const Params &params = {});
    MemTable select(const QString &sql, const Params &params = {});
    // First column of the first row, or a null value when there is no row.
    QVariant scalar(const QString &sql, const Params &params = {});
    // The values of the first row, as the engine holds them, or an empty list when there is no
    // row: for a single record read many times over (a batch's bills), without a memory table.
    QVariantList firstRow(const QString &sql, const Params &params = {});
    qint64 lastInsertRowId() const;
    // Runs several statements separated by ';' without translation or parameters (schema scripts).
    void execScript(const QString &sql);

    sqlite3 *handle() const { return m_db; }
    QString defName() const { return m_def; }

private:
    struct Stmt;
    Stmt prepare(const QString &sql, const Params &params);
    // Throws DbError (kFileGoneCode), the transaction rolled back, when the data file this
    // connection opened is no longer the file its path names (removed or replaced), or
    // (kFileDamagedCode) when it was cut to 0 bytes.
    void requireFileInPlace();
    sqlite3 *m_db = nullptr;
    QString m_def;
    bool m_pooled = false;
    bool m_fileGone = false;   // the handle's file was removed or replaced: not kept in the pool
    HandleStatements *m_statements = nullptr;   // a pooled handle's kept statements (closeRaw ends them)
};

// Checks a database file: opens with the key, passes PRAGMA integrity_check and holds the
// named tables. Returns an empty text when sound, else the fault in Chinese ("文件已损坏。");
// engineText (when given) gets the engine's own words of it, for the error log.
QString checkDatabaseFile(const QString &filePath, const QString &key, const QStringList &requiredTables = {},
                          QString *engineText = nullptr);

// True when key decrypts at least one page of the encrypted file (a page's authentication
// code matches): the file is keyed with it, whatever may be damaged in it. False for a file
// of another key. Reads the file only; slow (it derives the key as the engine does).
bool keyFitsFile(const QString &filePath, const QString &key);

// Copies a live database into a file through the engine's backup interface (the copy is
// keyed with the same key). Throws DbError. The target is written to a temporary file
// first and renamed into place when whole (a plain rollback-journal file, flushed to the disk).
void backupDatabase(const QString &defOrPath, const QString &key, const QString &targetFile, bool sourceIsDef);

// Names of the tables of the connection's database, in catalogue order (the engine's own
// tables and the search indexes left out).
QStringList tableNames(Connection &c);

// Writes a compacted copy of a database file (free pages dropped, same key, kPageSize pages
// whatever the source's) to targetFile: the source's state at one moment is exported into a
// temporary file in one transaction, which is renamed into place when whole. The source is
// only read. Checking the copy is the caller's (checkDatabaseFile). Throws DbError; on
// failure targetFile is not touched.
void compactDatabase(const QString &sourceFile, const QString &key, const QString &targetFile);

// Watches a database file while a replacement of it is made, until the replacement takes its
// place: a change another connection (of this process or another) committed meanwhile would be
// missing from the replacement. The watch keeps a connection of its own and the file's
// write-ahead log open; it folds the log into the file when it begins, so that every commit
// from then on leaves its mark in that log, also when the committing connection is gone again.
class ReplaceWatch {
public:
    ReplaceWatch(const QString &filePath, const QString &key);   // throws DbError
    ~ReplaceWatch();   // ends the hold
    ReplaceWatch(const ReplaceWatch &) = delete;
    ReplaceWatch &operator=(const ReplaceWatch &) = delete;

    // Takes the file for its replacement: the log is folded in and the file leaves WAL mode
    // (only possible while no other connection has it open), and the watch holds the file's
    // write lock until it ends, so nothing can be committed before the replacement is in place;
    // no log or journal is left beside the file. False when another connection has the file
    // open or committed a change since the watch began. Throws DbError on other failures (a
    // full disk).
    bool holdUnchanged();

private:
    sqlite3 *m_db = nullptr;
    int m_logFd = -1;
    QByteArray m_logMark;   // the log's size and header when the watch began
};

} // namespace vdb
