#include "TextIndex.h"

#include "Database.h"
#include "MemTable.h"
#include "SqlDialect.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QVector>
#include <algorithm>
#include <cstring>

// The engine's tokenizer interface for full-text tables (a stable interface of the engine,
// declared here as the engine expects it).
struct sqlite3_tokenizer_module;
struct sqlite3_tokenizer {
    const sqlite3_tokenizer_module *pModule;
};
struct sqlite3_tokenizer_cursor {
    sqlite3_tokenizer *pTokenizer;
};
struct sqlite3_tokenizer_module {
    int iVersion;
    int (*xCreate)(int argc, const char *const *argv, sqlite3_tokenizer **ppTokenizer);
    int (*xDestroy)(sqlite3_tokenizer *pTokenizer);
    int (*xOpen)(sqlite3_tokenizer *pTokenizer, const char *pInput, int nBytes, sqlite3_tokenizer_cursor **ppCursor);
    int (*xClose)(sqlite3_tokenizer_cursor *pCursor);
    int (*xNext)(sqlite3_tokenizer_cursor *pCursor, const char **ppToken, int *pnBytes, int *piStartOffset,
                 int *piEndOffset, int *piPosition);
};

namespace vdb {

namespace {

constexpr int kGram = 3;

// Bytes of the UTF-8 sequence that starts at p (a stray byte counts alone).
int charBytes(const unsigned char *p, int left)
{
    const unsigned char c = *p;
    const int n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    return std::min(n, left);
}

struct Cursor {
    sqlite3_tokenizer_cursor base;
    const unsigned char *text;
    int size;
    int at;         // byte offset of the next term's first character
    int position;   // the next term's position
    char term[4 * kGram];
};

int tokCreate(int, const char *const *, sqlite3_tokenizer **out)
{
    auto *t = static_cast<sqlite3_tokenizer *>(sqlite3_malloc(sizeof(sqlite3_tokenizer)));
    if (!t)
        return SQLITE_NOMEM;
    std::memset(t, 0, sizeof *t);
    *out = t;
    return SQLITE_OK;
}

int tokDestroy(sqlite3_tokenizer *t)
{
    sqlite3_free(t);
    return SQLITE_OK;
}

int tokOpen(sqlite3_tokenizer *, const char *input, int bytes, sqlite3_tokenizer_cursor **out)
{
    auto *c = static_cast<Cursor *>(sqlite3_malloc(sizeof(Cursor)));
    if (!c)
        return SQLITE_NOMEM;
    std::memset(c, 0, sizeof *c);
    c->text = reinterpret_cast<const unsigned char *>(input ? input : "");
    c->size = input ? (bytes < 0 ? int(std::strlen(input)) : bytes) : 0;
    *out = &c->base;
    return SQLITE_OK;
}

int tokClose(sqlite3_tokenizer_cursor *c)
{
    sqlite3_free(c);
    return SQLITE_OK;
}

// The next three characters from the cursor, with their true byte offsets (the query parser
// of the engine moves on by them).
int tokNext(sqlite3_tokenizer_cursor *base, const char **term, int *termBytes, int *start, int *end, int *position)
{
    auto *c = reinterpret_cast<Cursor *>(base);
    const int from = c->at;
    int to = from;
    for (int k = 0; k < kGram; ++k) {
        if (to >= c->size)
            return SQLITE_DONE;
        to += charBytes(c->text + to, c->size - to);
    }
    const int n = to - from;
    for (int i = 0; i < n; ++i) {
        const unsigned char ch = c->text[from + i];
        c->term[i] = char(ch >= 'a' && ch <= 'z' ? ch - ('a' - 'A') : ch);
    }
    *term = c->term;
    *termBytes = n;
    *start = from;
    *end = to;
    *position = c->position++;
    c->at = from + charBytes(c->text + from, c->size - from);
    return SQLITE_OK;
}

const sqlite3_tokenizer_module kTrigramModule = {0, tokCreate, tokDestroy, tokOpen, tokClose, tokNext};

// The rows a term is probed for: enough to tell a rare term from a common one.
constexpr int kProbeRows = 1000;
// A term held by fewer rows narrows the search enough alone.
constexpr int kRareRows = 200;
// At most this many terms of a long text are probed.
constexpr int kMaxProbes = 12;

// The estimates of common terms, by file, index and term. A common term's share of the rows
// changes slowly, and a stale estimate only costs speed: the search itself is exact. Reading a
// common term's first rows decrypts many pages, so each is probed once per run of the program.
QMutex gTermMutex;
QHash<QString, double> gTermRows;
constexpr int kMaxKnownTerms = 20000;

bool knownTermRows(const QString &key, double *rows)
{
    QMutexLocker lock(&gTermMutex);
    const auto it = gTermRows.constFind(key);
    if (it == gTermRows.constEnd())
        return false;
    *rows = *it;
    return true;
}

void rememberTermRows(const QString &key, double rows)
{
    QMutexLocker lock(&gTermMutex);
    if (gTermRows.size() >= kMaxKnownTerms)
        gTermRows.clear();
    gTermRows.insert(key, rows);
}

} // namespace

bool registerTextIndexTokenizer(sqlite3 *db)
{
    // The two-argument fts3_tokenizer() is open only for this registration.
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 1, nullptr);
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT fts3_tokenizer('veltri', ?)", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        const sqlite3_tokenizer_module *module = &kTrigramModule;
        sqlite3_bind_blob(st, 1, &module, int(sizeof module), SQLITE_TRANSIENT);
        sqlite3_step(st);
        rc = sqlite3_finalize(st);
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_FTS3_TOKENIZER, 0, nullptr);
    return rc == SQLITE_OK;
}

QStringList textIndexTerms(const QString &text)
{
    // The terms are what the tokenizer itself makes of the text.
    const QByteArray utf8 = text.toUtf8();
    QStringList terms;
    sqlite3_tokenizer_cursor *cursor = nullptr;
    if (tokOpen(nullptr, utf8.constData(), int(utf8.size()), &cursor) != SQLITE_OK)
        return terms;
    const char *term = nullptr;
    int bytes = 0, start = 0, end = 0, position = 0;
    while (tokNext(cursor, &term, &bytes, &start, &end, &position) == SQLITE_OK)
        terms << QString::fromUtf8(term, bytes);
    tokClose(cursor);
    return terms;
}

QStringList textIndexColumns(Connection &con, const QString &table)
{
    const QString fts = table.toLower() + QStringLiteral("_fts");
    if (!con.scalar(QStringLiteral("select count(*) from sqlite_master where type='table' and lower(name)=?"), {fts}).toInt())
        return {};
    QStringList cols;
    const MemTable info = con.select(QStringLiteral("PRAGMA table_info(") + fts + QLatin1Char(')'));
    for (int r = 0; r < info.rowCount(); ++r)
        cols << info.value(r, QStringLiteral("name")).toString().toLower();
    return cols;
}

QString textIndexCandidates(Connection &con, const QString &table, const QString &text)
{
    QStringList terms = textIndexTerms(text);
    terms.removeDuplicates();
    // A term with a double quote can't stand in a phrase of the match text.
    terms.erase(std::remove_if(terms.begin(), terms.end(), [](const QString &t) { return t.contains(QLatin1Char('"')); }),
                terms.end());
    if (terms.isEmpty())
        return QString();
    if (terms.size() > kMaxProbes) {
        QStringList spread;
        for (int i = 0; i < kMaxProbes; ++i)
            spread << terms.at(i * (terms.size() - 1) / (kMaxProbes - 1));
        terms = spread;
    }
    const QString fts = table.toLower() + QStringLiteral("_fts");
    // A probe reads a term's first rows (in rowid order): fewer than kProbeRows is its exact
    // count; else the rowid of the last one read tells how thinly the term is spread (a term in
    // every row reaches it after kProbeRows rowids, a rarer one further on).
    const QString probe = QStringLiteral("select count(*), max(docid) from (select docid from ") + fts
                          + QStringLiteral(" where ") + fts + QStringLiteral(" match ? limit ") + QString::number(kProbeRows)
                          + QLatin1Char(')');
    struct Held {
        QString term;
        double rows;   // estimated
    };
    QVector<Held> held;
    qlonglong lastRowid = -1;
    const QString file = QString::fromUtf8(sqlite3_db_filename(con.handle(), "main")) + QLatin1Char('|') + fts
                         + QLatin1Char('|');
    for (const QString &t : terms) {
        double rows = 0;
        if (!knownTermRows(file + t, &rows)) {
            const MemTable r = con.select(probe, {QLatin1Char('"') + t + QLatin1Char('"')});
            const qlonglong n = r.rowCount() ? r.value(0, 0).toLongLong() : 0;
            rows = double(n);
            if (n >= kProbeRows) {
                if (lastRowid < 0)
                    lastRowid = con.scalar(QStringLiteral("select max(rowid) from ") + table).toLongLong();
                const qlonglong reached = std::max<qlonglong>(1, r.value(0, 1).toLongLong());
                rows = double(kProbeRows) * double(std::max(lastRowid, reached)) / double(reached);
                rememberTermRows(file + t, rows);   // a common term stays common
            }
        }
        held.append({t, rows});
        if (rows < kRareRows)
            break;   // rare enough (or in no row at all): this term alone narrows the search
    }
    std::stable_sort(held.begin(), held.end(), [](const Held &x, const Held &y) { return x.rows < y.rows; });
    QString match = QLatin1Char('"') + held.first().term + QLatin1Char('"');
    if (held.first().rows >= kRareRows && held.size() > 1)
        match += QStringLiteral(" \"") + held.at(1).term + QLatin1Char('"');
    return QStringLiteral("select docid from ") + fts + QStringLiteral(" where ") + fts + QStringLiteral(" match ")
           + QLatin1Char('\'') + quoteSql(match) + QLatin1Char('\'');
}

} // namespace vdb
