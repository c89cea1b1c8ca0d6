#pragma once
// The objects of a database file's schema (tables with their columns, indexes, triggers, views)
// as the engine keeps them, read without trusting the file, and compared with the program's own.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <functional>
#include <memory>

namespace vdb {

class Connection;

struct SchemaColumn {
    QString name;
    QString type;            // the declared type as written
    bool notNull = false;    // declared NOT NULL
    bool rowidKey = false;   // the table's INTEGER PRIMARY KEY (its rowid)
};

struct SchemaObject {
    QString type;    // "table", "index", "trigger", "view"
    QString name;
    QString table;   // the table an index or trigger belongs to; a table's own name
    QString sql;     // the statement that made it; empty for the engine's indexes of a table's constraints
    // What the engine itself reports of the object once it has parsed it: of a table each
    // column (name, declared type, collation, NOT NULL, default, key position, rowid alias,
    // hidden) with its indexes and foreign keys; of an index each column (order, collation,
    // key or not) with unique, origin and partial. Empty for triggers, views and virtual tables.
    QString shape;
    QVector<SchemaColumn> columns;   // a table's columns in order (not of a virtual table)
};

// Bounds of reading a file's schema: a file of the program holds a few hundred objects of a few
// KiB of text each. Past these, reading stops at once.
constexpr int kMaxSchemaObjects = 1000;
constexpr int kMaxSchemaObjectText = 16 * 1024;
// The engine's steps that reading kMaxSchemaObjects objects may take, and then asking the
// engine what it made of the tables and indexes (a file of the program takes about a tenth).
constexpr int kMaxSchemaReadSteps = 24 * kMaxSchemaObjects + 200000;
// The code of the DbError thrown when a file's schema is past those bounds (SQLITE_TOOBIG).
constexpr int kSchemaTooLargeCode = 18;

// Reads the schema of a keyed file, read-only and with bounded work: the engine stops after
// kMaxSchemaReadSteps steps and at any object whose text is longer than kMaxSchemaObjectText,
// and a schema of more than kMaxSchemaObjects objects is refused; nothing of the file but its
// schema is read (no statement of it runs). asOnDisk: the file is read as it lies, without its
// journal or log and without writing anything beside it (a chosen backup); otherwise as a
// read-only connection sees it (the live data file, with the log of its last commits).
// Throws DbError: kSchemaTooLargeCode past the bounds, else the engine's failure (a wrong key,
// a damaged file). steps (when given) receives the engine steps taken.
QVector<SchemaObject> readFileSchema(const QString &filePath, const QString &key, bool asOnDisk, int *steps = nullptr);
// The schema of an open connection's main database, in the order the objects were made.
QVector<SchemaObject> readSchema(Connection &c);

// The longest value (bytes of a text or blob) a row check reads; a longer one stops the read
// with DbError kValueTooLongCode before it is loaded.
constexpr int kMaxCheckedValueBytes = 4 * 1024 * 1024;
constexpr int kValueTooLongCode = kSchemaTooLargeCode;

// A keyed file opened for checking without trusting it, as readFileSchema describes: its
// schema is read with bounded work, then (once the caller knows the objects to be its own)
// its rows can be read by the caller's statements. One key derivation for both.
class FileReader {
public:
    // Opens the file (throws DbError as readFileSchema); steps (when given) follows the
    // engine steps taken by the schema's reading, also when it throws.
    FileReader(const QString &filePath, const QString &key, bool asOnDisk, int *steps = nullptr);
    ~FileReader();
    FileReader(const FileReader &) = delete;
    FileReader &operator=(const FileReader &) = delete;
    // The objects with their shapes. Throws DbError (kSchemaTooLargeCode past the bounds).
    QVector<SchemaObject> schema();
    // Runs a read statement over the file's rows: a pass of a table is not bounded by steps,
    // but no value longer than kMaxCheckedValueBytes is loaded (DbError kValueTooLongCode).
    // row gets each row's values and returns false to stop. Throws DbError.
    void select(const QString &sql, const std::function<bool(const QVariantList &)> &row);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The text of a statement reduced for comparing, token by token as the engine reads it:
// comments and the engine's spacing (space, tab, line ends, form feed) between tokens dropped,
// words in ASCII lower case; quoted names and texts kept as written. Any other character, a
// no-break space too, is part of the word it stands in, as it is to the engine.
QString normalisedSql(const QString &sql);

struct SchemaDifference {
    enum Kind { Extra, Changed, Missing };
    Kind kind;
    SchemaObject object;   // the file's object (Extra, Changed) or the reference's (Missing)
};
// What sets a file's objects apart from a reference: objects the reference does not have (by
// name, in the file's order), objects of the same name that differ in kind, table, text or
// in what the engine made of them (shape),
// then the reference's objects the file lacks. Names compare without regard to case, as the
// engine does.
QVector<SchemaDifference> compareSchemas(const QVector<SchemaObject> &file, const QVector<SchemaObject> &reference);

} // namespace vdb
