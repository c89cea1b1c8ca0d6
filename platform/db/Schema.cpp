#include "Schema.h"
#include "Database.h"
#include "Keying.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>

namespace vdb {

namespace {

// Engine steps between two calls of the progress handler.
constexpr int kStepsPerCall = 8;

// steps grows by kStepsPerCall on each handler call. Once spent is set it stays set, so every
// later call interrupts as well, including during a second open with the same budget.
struct StepBudget {
    int steps = 0;
    bool spent = false;
};

// A nonzero return makes the engine interrupt the running statement, which then fails with
// SQLITE_INTERRUPT.
int countSteps(void *p)
{
    auto *b = static_cast<StepBudget *>(p);
    b->steps += kStepsPerCall;
    if (b->steps > kMaxSchemaReadSteps)
        b->spent = true;
    return b->spent ? 1 : 0;
}

// Only A to Z are lowered, so non-ASCII letters keep their case, as SQLite folds identifiers for
// ASCII only.
QString asciiLower(const QString &s)
{
    QString out = s;
    for (QChar &c : out) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return out;
}

// Too many objects, a spent step budget and an over-long value all end in this same error and
// code.
DbError tooLarge()
{
    return DbError(QStringLiteral("对象过多或对象的定义过长"), kSchemaTooLargeCode);
}

// The file opened read-only with one page size, the bounds set and the schema read once.
// Null with *rc and *msg set when the engine refused.
sqlite3 *openBounded(const QString &filePath, const QString &key, bool asOnDisk, int pageSize, StepBudget *budget,
                     int *rc, QString *msg, int *sysErrno, qint64 *objects)
{
    sqlite3 *db = nullptr;
    int flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
    const QString path = QFileInfo(filePath).absoluteFilePath();
    QByteArray name = QFile::encodeName(path);
    // The immutable URI is built only on this path, which is why flags gains SQLITE_OPEN_URI here
    // and not for the plain open.
    if (asOnDisk) {
        // As the file lies: no locks, no journal or log read or made beside it.
        flags |= SQLITE_OPEN_URI;
        // '/' is left as is, so the path keeps its shape, while a '?' or '#' in a file name is
        // encoded and cannot end the file part of the URI.
        name = "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1";
    }
    *rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (*rc != SQLITE_OK) {
        *msg = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(*rc));
        sqlite3_close(db);
        return nullptr;
    }
    // The key and page size must be set before the first read, or the schema read below fails with
    // SQLITE_NOTADB.
    applyKey(db, key, pageSize);
    guardConnection(db, false);
    // A definition longer than kMaxSchemaObjectText fails as SQLITE_TOOBIG, which the constructor
    // turns into tooLarge.
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxSchemaObjectText);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMaxSchemaObjectText);
    sqlite3_busy_timeout(db, 15000);
    // From here on, each statement on this connection advances budget until select() removes the
    // handler.
    sqlite3_progress_handler(db, kStepsPerCall, countSteps, budget);
    // The first read loads the schema (every object's statement is parsed, none is run).
    sqlite3_stmt *st = nullptr;
    *rc = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &st, nullptr);
    if (*rc == SQLITE_OK) {
        *rc = sqlite3_step(st);
        if (*rc == SQLITE_ROW) {
            *objects = sqlite3_column_int64(st, 0);
            *rc = SQLITE_OK;
        }
    }
    if (*rc != SQLITE_OK) {
        *msg = QString::fromUtf8(sqlite3_errmsg(db));
        // For I/O errors the extended code is kept, together with the system errno, so
        // firstReadError can tell the causes apart.
        if ((*rc & 0xff) == SQLITE_IOERR)
            *rc = sqlite3_extended_errcode(db);
        *sysErrno = sqlite3_system_errno(db);
    }
    // Finalizing is needed on every path, and finalizing a null statement does nothing.
    sqlite3_finalize(st);
    if (*rc != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

QString columnText(sqlite3_stmt *st, int col)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)), sqlite3_column_bytes(st, col));
}

// Runs a statement and hands each row to row. The engine's code of a failure, SQLITE_OK when
// it ran to its end.
int eachRow(sqlite3 *db, const QByteArray &sql, const std::function<void(sqlite3_stmt *)> &row)
{
    // A failed prepare returns its code at once. After each row rc is reset to SQLITE_OK so the
    // loop steps on, and SQLITE_DONE at the end becomes SQLITE_OK.
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &st, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        row(st);
        rc = SQLITE_OK;
    }
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// A row of a report as one line: each value with its kind (a NULL differs from an empty text).
QStringList rowValues(sqlite3_stmt *st, int from)
{
    // The number is the engine's storage class, so an integer 5 gives "1:5" and the text abc gives
    // "3:abc".
    QStringList values;
    for (int i = from; i < sqlite3_column_count(st); ++i) {
        const int t = sqlite3_column_type(st, i);
        values << (t == SQLITE_NULL ? QStringLiteral("null") : QString::number(t) + QLatin1Char(':') + columnText(st, i));
    }
    return values;
}

QByteArray pragmaOn(const char *pragma, const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QByteArray("PRAGMA main.") + pragma + "('" + quoted.toUtf8() + "')";
}

// Virtual tables get no column, index or foreign key lines; only plain tables and indexes get a
// shape.
bool isVirtualTable(const SchemaObject &o)
{
    return o.sql.startsWith(QLatin1String("CREATE VIRTUAL TABLE"), Qt::CaseInsensitive);
}

// What the engine made of a table or an index (SchemaObject::shape), read from its own
// reports. The engine's code of a failure.
int readShape(sqlite3 *db, SchemaObject &o)
{
    // Each later report runs only while rc is still SQLITE_OK, so a failure keeps the lines
    // gathered up to that point and returns its code.
    QStringList lines;
    int rc = SQLITE_OK;
    if (o.type == QLatin1String("table") && !isVirtualTable(o)) {
        // table_xinfo (with hidden columns) where the engine has it; one without it answers no rows
        struct Column {
            QString report, name, type;
        };
        QVector<Column> columns;
        auto column = [&columns](sqlite3_stmt *st) {
            columns.append({rowValues(st, 0).join(QLatin1Char('|')), columnText(st, 1), columnText(st, 2)});
        };
        rc = eachRow(db, pragmaOn("table_xinfo", o.name), column);
        // An empty answer without an error means the engine lacks table_xinfo, so the plain report
        // is asked for instead.
        if (rc == SQLITE_OK && columns.isEmpty())
            rc = eachRow(db, pragmaOn("table_info", o.name), column);
        const QByteArray table = o.name.toUtf8();
        for (const Column &c : std::as_const(columns)) {
            const char *type = nullptr;
            const char *collation = nullptr;
            int notNull = 0, primaryKey = 0, autoIncrement = 0;
            const QByteArray name = c.name.toUtf8();
            // After a failure the metadata call is skipped, and the line is written with an empty
            // collation and zeros.
            if (rc == SQLITE_OK)
                rc = sqlite3_table_column_metadata(db, "main", table.constData(), name.constData(), &type, &collation,
                                                   &notNull, &primaryKey, &autoIncrement);
            // one substitution: the file's names and defaults are never read as place markers
            lines << QStringLiteral("column %1|collate %2|notnull %3|pk %4|autoinc %5")
                         .arg(c.report, QString::fromUtf8(collation ? collation : ""), QString::number(notNull),
                              QString::number(primaryKey), QString::number(autoIncrement));
            // The last flag needs both a primary key and a declared type of exactly "integer" in
            // any case, so "INTEGER" counts while "int" and "bigint" do not.
            o.columns.append(SchemaColumn{c.name, c.type, notNull != 0,
                                          primaryKey != 0 && c.type.compare(QLatin1String("integer"), Qt::CaseInsensitive) == 0});
        }
        // The indexes by name (a primary key that is not the rowid has one; their order in
        // the report follows the order the engine loaded them in).
        QStringList indexes;
        if (rc == SQLITE_OK)
            rc = eachRow(db, pragmaOn("index_list", o.name), [&indexes](sqlite3_stmt *st) {
                indexes << QStringLiteral("index ") + rowValues(st, 1).join(QLatin1Char('|'));
            });
        // Sorting makes two files with the same indexes give the same shape whatever order the
        // engine loaded them in.
        indexes.sort();
        lines << indexes;
        if (rc == SQLITE_OK)
            rc = eachRow(db, pragmaOn("foreign_key_list", o.name), [&lines](sqlite3_stmt *st) {
                lines << QStringLiteral("foreign ") + rowValues(st, 0).join(QLatin1Char('|'));
            });
    } else if (o.type == QLatin1String("index")) {
        // index_xinfo lists every column of the index, including those the engine adds itself, so
        // these also take part in the comparison.
        rc = eachRow(db, pragmaOn("index_xinfo", o.name), [&lines](sqlite3_stmt *st) {
            lines << QStringLiteral("key ") + rowValues(st, 0).join(QLatin1Char('|'));
        });
    }
    o.shape = lines.join(QLatin1Char('\n'));
    return rc;
}

// The objects in the order they were made, each with its shape. *rc: the engine's code of
// a failure; more than kMaxSchemaObjects are not read on.
QVector<SchemaObject> readObjects(sqlite3 *db, int *rc, QString *msg)
{
    QVector<SchemaObject> out;
    *rc = eachRow(db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid", [&out](sqlite3_stmt *st) {
        // Keeping up to one object past the limit lets callers detect the overflow through
        // out.size() without the list growing further. Rows past that are still stepped through
        // but not kept.
        if (out.size() <= kMaxSchemaObjects)
            out.append(SchemaObject{columnText(st, 0), columnText(st, 1), columnText(st, 2), columnText(st, 3), {}, {}});
    });
    for (SchemaObject &o : out) {
        // Shapes are read only while nothing has failed and the list is within the limit.
        if (*rc != SQLITE_OK || out.size() > kMaxSchemaObjects)
            break;
        *rc = readShape(db, o);
    }
    *msg = *rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
    return out;
}

} // namespace

struct FileReader::Impl {
    sqlite3 *db = nullptr;
    StepBudget budget;
    // Optional out-parameter of the caller; tellSteps copies the budget's count into it after each
    // bounded phase.
    int *steps = nullptr;
    void tellSteps() const
    {
        if (steps)
            *steps = budget.steps;
    }
};

FileReader::FileReader(const QString &filePath, const QString &key, bool asOnDisk, int *steps) : d(new Impl)
{
    d->steps = steps;
    // Reports zero before anything can throw, so the caller always sees a count.
    d->tellSteps();
    if (!QFileInfo(filePath).isFile())
        throw DbError(QStringLiteral("数据库文件不存在：%1").arg(filePath));
    int rc = SQLITE_OK;
    int sysErrno = 0;
    QString msg;
    qint64 objects = 0;
    d->db = openBounded(filePath, key, asOnDisk, kPageSize, &d->budget, &rc, &msg, &sysErrno, &objects);
    // Only a keyed file refused as not a database gets a second try with the legacy page size, and
    // it spends from the same budget.
    if (!d->db && rc == SQLITE_NOTADB && !key.isEmpty())
        d->db = openBounded(filePath, key, asOnDisk, kLegacyPageSize, &d->budget, &rc, &msg, &sysErrno, &objects);
    d->tellSteps();
    if (!d->db) {
        // A spent budget or an over-long text counts as too large ahead of any other reading
        // error.
        if (d->budget.spent || (rc & 0xff) == SQLITE_TOOBIG)
            throw tooLarge();
        throw firstReadError(filePath, rc, sysErrno, msg);
    }
    // The count comes from the first read, so a file with too many objects is refused before
    // schema() parses any shapes.
    if (objects > kMaxSchemaObjects) {
        sqlite3_close(d->db);
        d->db = nullptr;
        throw tooLarge();
    }
}

FileReader::~FileReader()
{
    if (d->db)
        sqlite3_close(d->db);
}

QVector<SchemaObject> FileReader::schema()
{
    int rc = SQLITE_OK;
    QString msg;
    const QVector<SchemaObject> out = readObjects(d->db, &rc, &msg);
    d->tellSteps();
    // All three causes of too large are checked before rc, since a spent budget also leaves rc at
    // SQLITE_INTERRUPT.
    if (d->budget.spent || (rc & 0xff) == SQLITE_TOOBIG || out.size() > kMaxSchemaObjects)
        throw tooLarge();
    if (rc != SQLITE_OK)
        throw DbError(msg, rc);
    return out;
}

void FileReader::select(const QString &sql, const std::function<bool(const QVariantList &)> &row)
{
    // A pass over a table's rows: no bound of steps, but of the values it loads.
    sqlite3_progress_handler(d->db, 0, nullptr, nullptr);
    sqlite3_limit(d->db, SQLITE_LIMIT_LENGTH, kMaxCheckedValueBytes);
    sqlite3_limit(d->db, SQLITE_LIMIT_SQL_LENGTH, 1024 * 1024);
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(d->db, text.constData(), int(text.size()), &st, nullptr);
    bool more = true;
    // A false return from row stops stepping after that row, and the pass still ends as a success.
    while (more && rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        QVariantList values;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_INTEGER:
                values << QVariant(qlonglong(sqlite3_column_int64(st, i)));
                break;
            case SQLITE_FLOAT:
                values << QVariant(sqlite3_column_double(st, i));
                break;
            case SQLITE_NULL:
                values << QVariant();
                break;
            default:
                values << QVariant(columnText(st, i));
                break;
            }
        }
        more = row(values);
        rc = SQLITE_OK;
    }
    if (rc == SQLITE_DONE)
        rc = SQLITE_OK;
    const QString msg = rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(d->db));
    sqlite3_finalize(st);
    // An over-long value is reported with its own code instead of the engine's.
    if ((rc & 0xff) == SQLITE_TOOBIG)
        throw DbError(msg, kValueTooLongCode);
    if (rc != SQLITE_OK)
        throw DbError(msg, rc);
}

QVector<SchemaObject> readFileSchema(const QString &filePath, const QString &key, bool asOnDisk, int *steps)
{
    FileReader reader(filePath, key, asOnDisk, steps);
    return reader.schema();
}

QVector<SchemaObject> readSchema(Connection &c)
{
    int rc = SQLITE_OK;
    QString msg;
    const QVector<SchemaObject> out = readObjects(c.handle(), &rc, &msg);
    if (rc != SQLITE_OK)
        throw DbError(msg, rc);
    return out;
}

// Whitespace and comments are dropped, words are lower-cased for ASCII only, quoted parts are kept
// as written, and tokens are joined by single spaces. "CREATE  TABLE T(a) -- x" becomes "create
// table t ( a )".
QString normalisedSql(const QString &sql)
{
    QStringList tokens;
    const int n = sql.size();
    int i = 0;
    auto isWord = [](QChar c) {
        return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() > 127;
    };
    while (i < n) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\f')
            || c == QLatin1Char('\r')) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            // An unclosed block comment runs to the end of the text.
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            // a quoted text or name, with its doubled quotes, kept as written
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == close) {
                    // Only quotes escape by doubling; a bracketed name ends at its first ']'. An
                    // unclosed quote takes the rest of the text as one token.
                    if (close != QLatin1Char(']') && j + 1 < n && sql.at(j + 1) == close) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            tokens << sql.mid(i, j + 1 - i);
            i = j + 1;
        } else if (isWord(c)) {
            int j = i;
            while (j < n && isWord(sql.at(j)))
                ++j;
            tokens << asciiLower(sql.mid(i, j - i));
            i = j;
        } else {
            tokens << QString(c);
            ++i;
        }
    }
    return tokens.join(QLatin1Char(' '));
}

QVector<SchemaDifference> compareSchemas(const QVector<SchemaObject> &file, const QVector<SchemaObject> &reference)
{
    QHash<QString, int> byName;
    // When the reference holds a name twice, the later index overwrites the earlier one and wins.
    for (int i = 0; i < reference.size(); ++i)
        byName.insert(asciiLower(reference.at(i).name), i);
    QVector<SchemaDifference> out;
    QSet<QString> seen;
    for (const SchemaObject &o : file) {
        const QString key = asciiLower(o.name);
        const auto it = byName.constFind(key);
        // A second object with a name already seen in the file counts as Extra, even when the
        // reference has that name.
        if (seen.contains(key) || it == byName.cend()) {
            out.append({SchemaDifference::Extra, o});
        } else {
            const SchemaObject &r = reference.at(*it);
            if (o.type != r.type || asciiLower(o.table) != asciiLower(r.table) || o.shape != r.shape
                || normalisedSql(o.sql) != normalisedSql(r.sql))
                out.append({SchemaDifference::Changed, o});
        }
        seen.insert(key);
    }
    // Reference objects whose names never appeared in the file are appended last, in reference
    // order.
    for (const SchemaObject &r : reference) {
        if (!seen.contains(asciiLower(r.name)))
            out.append({SchemaDifference::Missing, r});
    }
    return out;
}

} // namespace vdb
