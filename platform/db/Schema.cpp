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

struct StepBudget {
    int steps = 0;
    bool spent = false;
};

int countSteps(void *p)
{
    auto *b = static_cast<StepBudget *>(p);
    b->steps += kStepsPerCall;
    if (b->steps > kMaxSchemaReadSteps)
        b->spent = true;
    return b->spent ? 1 : 0;
}

QString asciiLower(const QString &s)
{
    QString out = s;
    for (QChar &c : out) {
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return out;
}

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
    if (asOnDisk) {
        // As the file lies: no locks, no journal or log read or made beside it.
        flags |= SQLITE_OPEN_URI;
        name = "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1";
    }
    *rc = sqlite3_open_v2(name.constData(), &db, flags, nullptr);
    if (*rc != SQLITE_OK) {
        *msg = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(*rc));
        sqlite3_close(db);
        return nullptr;
    }
    applyKey(db, key, pageSize);
    guardConnection(db, false);
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxSchemaObjectText);
    sqlite3_limit(db, SQLITE_LIMIT_SQL_LENGTH, kMaxSchemaObjectText);
    sqlite3_busy_timeout(db, 15000);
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
        if ((*rc & 0xff) == SQLITE_IOERR)
            *rc = sqlite3_extended_errcode(db);
        *sysErrno = sqlite3_system_errno(db);
    }
    sqlite3_finalize(st);
    if (*rc != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

} // namespace

QVector<SchemaObject> readFileSchema(const QString &filePath, const QString &key, bool asOnDisk, int *steps)
{
    if (!QFileInfo(filePath).isFile())
        throw DbError(QStringLiteral("数据库文件不存在：%1").arg(filePath));
    StepBudget budget;
    int rc = SQLITE_OK;
    int sysErrno = 0;
    QString msg;
    qint64 objects = 0;
    sqlite3 *db = openBounded(filePath, key, asOnDisk, kPageSize, &budget, &rc, &msg, &sysErrno, &objects);
    if (!db && rc == SQLITE_NOTADB && !key.isEmpty())
        db = openBounded(filePath, key, asOnDisk, kLegacyPageSize, &budget, &rc, &msg, &sysErrno, &objects);
    if (steps)
        *steps = budget.steps;
    if (!db) {
        if (budget.spent || (rc & 0xff) == SQLITE_TOOBIG)
            throw tooLarge();
        throw firstReadError(filePath, rc, sysErrno, msg);
    }
    QVector<SchemaObject> out;
    if (objects > kMaxSchemaObjects) {
        sqlite3_close(db);
        throw tooLarge();
    }
    sqlite3_stmt *st = nullptr;
    rc = sqlite3_prepare_v2(db, "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid", -1, &st, nullptr);
    while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        auto text = [st](int col) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, col)), sqlite3_column_bytes(st, col));
        };
        out.append(SchemaObject{text(0), text(1), text(2), text(3)});
        rc = SQLITE_OK;
    }
    if (rc == SQLITE_DONE)
        rc = SQLITE_OK;
    msg = rc == SQLITE_OK ? QString() : QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (steps)
        *steps = budget.steps;
    if (budget.spent || (rc & 0xff) == SQLITE_TOOBIG || out.size() > kMaxSchemaObjects)
        throw tooLarge();
    if (rc != SQLITE_OK)
        throw DbError(msg, rc);
    return out;
}

QVector<SchemaObject> readSchema(Connection &c)
{
    const MemTable t = c.select(QStringLiteral("select type, name, tbl_name, sql from sqlite_master order by rowid"));
    QVector<SchemaObject> out;
    out.reserve(t.rowCount());
    for (int r = 0; r < t.rowCount(); ++r)
        out.append(SchemaObject{t.value(r, 0).toString(), t.value(r, 1).toString(), t.value(r, 2).toString(),
                                t.value(r, 3).toString()});
    return out;
}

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
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql.at(i + 1) == QLatin1Char('-')) {
            while (i < n && sql.at(i) != QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql.at(i + 1) == QLatin1Char('*')) {
            const int end = sql.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            // a quoted text or name, with its doubled quotes, kept as written
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            while (j < n) {
                if (sql.at(j) == close) {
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
    for (int i = 0; i < reference.size(); ++i)
        byName.insert(asciiLower(reference.at(i).name), i);
    QVector<SchemaDifference> out;
    QSet<QString> seen;
    for (const SchemaObject &o : file) {
        const QString key = asciiLower(o.name);
        const auto it = byName.constFind(key);
        if (seen.contains(key) || it == byName.cend()) {
            out.append({SchemaDifference::Extra, o});
        } else {
            const SchemaObject &r = reference.at(*it);
            if (o.type != r.type || asciiLower(o.table) != asciiLower(r.table) || normalisedSql(o.sql) != normalisedSql(r.sql))
                out.append({SchemaDifference::Changed, o});
        }
        seen.insert(key);
    }
    for (const SchemaObject &r : reference) {
        if (!seen.contains(asciiLower(r.name)))
            out.append({SchemaDifference::Missing, r});
    }
    return out;
}

} // namespace vdb
