#pragma once
// The objects of a database file's schema (tables with their columns, indexes, triggers, views)
// as the engine keeps them, read without trusting the file, and compared with the program's own.

#include <QString>
#include <QVector>

namespace vdb {

class Connection;

struct SchemaObject {
    QString type;    // "table", "index", "trigger", "view"
    QString name;
    QString table;   // the table an index or trigger belongs to; a table's own name
    QString sql;     // the statement that made it; empty for the engine's indexes of a table's constraints
};

// Bounds of reading a file's schema: a file of the program holds a few hundred objects of a few
// KiB of text each. Past these, reading stops at once.
constexpr int kMaxSchemaObjects = 1000;
constexpr int kMaxSchemaObjectText = 16 * 1024;
// The engine's steps (rows read and parsed) that reading kMaxSchemaObjects objects may take.
constexpr int kMaxSchemaReadSteps = 24 * kMaxSchemaObjects;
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

// The text of a statement reduced for comparing: comments and the spacing between words
// dropped, words in lower case; quoted names and texts kept as written.
QString normalisedSql(const QString &sql);

struct SchemaDifference {
    enum Kind { Extra, Changed, Missing };
    Kind kind;
    SchemaObject object;   // the file's object (Extra, Changed) or the reference's (Missing)
};
// What sets a file's objects apart from a reference: objects the reference does not have (by
// name, in the file's order), objects of the same name that differ in kind, table or text,
// then the reference's objects the file lacks. Names compare without regard to case, as the
// engine does.
QVector<SchemaDifference> compareSchemas(const QVector<SchemaObject> &file, const QVector<SchemaObject> &reference);

} // namespace vdb
