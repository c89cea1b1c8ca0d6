#include "TextIndex.h"

#include "Database.h"
#include "MemTable.h"
#include "SqlDialect.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <QVector>
#include <algorithm>
#include <cstdlib>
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

// A term held by fewer rows narrows the search enough alone.
constexpr int kRareRows = 200;
// At most this many terms of a long text are sized.
constexpr int kMaxProbes = 12;
// The bytes a row takes in a term's list of rows: its key's distance to the one before, the
// term's position and the list's end marker (more for a term in a later column).
constexpr double kBytesPerRow = 4;
// A leaf of the index up to this size is read whole; a larger one holds one term alone (the
// writer starts a new leaf before a list that does not fit), whose size stands at its start.
constexpr int kSmallNode = 16384;
constexpr int kNodeHead = 64;

// ---- how many rows hold a term, from the size of its list of rows ----
//
// The index keeps its terms in segments, each a b-tree of nodes (the format of the engine's
// full-text tables): the root in T_fts_segdir, the other nodes in T_fts_segments. A leaf holds
// terms with the byte size of their lists of rows; an interior node holds the first terms of its
// children. The size of a term's list is found by reading one node per level of each segment,
// never the list itself: a common term's list is megabytes that would all be decrypted.

bool readVarint(const unsigned char *&p, const unsigned char *end, qint64 *v)
{
    quint64 r = 0;
    for (int shift = 0; p < end && shift < 64; shift += 7) {
        const unsigned char c = *p++;
        r |= quint64(c & 0x7f) << shift;
        if (!(c & 0x80)) {
            *v = qint64(r);
            return true;
        }
    }
    return false;
}

// The next term of a node: nPrefix bytes of the term before it (none for a node's first
// term), then nSuffix bytes of its own. The term is made in place: a sizing reads thousands.
bool readTerm(const unsigned char *&p, const unsigned char *end, bool prefixed, QByteArray &term)
{
    qint64 prefix = 0, suffix = 0;
    if ((prefixed && !readVarint(p, end, &prefix)) || !readVarint(p, end, &suffix) || prefix > term.size() || suffix < 0
        || suffix > end - p)
        return false;
    term.truncate(qsizetype(prefix));
    term.append(reinterpret_cast<const char *>(p), qsizetype(suffix));
    p += suffix;
    return true;
}

// The byte size of term's list in a leaf node (its first bytes when whole is false); 0 when the
// leaf does not hold it, -1 when the node can't be read.
qint64 leafListBytes(const QByteArray &node, const QByteArray &term, bool whole)
{
    auto p = reinterpret_cast<const unsigned char *>(node.constData());
    const unsigned char *end = p + node.size();
    qint64 height = 0;
    if (!readVarint(p, end, &height) || height != 0)
        return -1;
    QByteArray current;
    for (bool first = true; p < end; first = false) {
        qint64 bytes = 0;
        if (!readTerm(p, end, !first, current) || !readVarint(p, end, &bytes))
            return whole ? -1 : 0;
        if (current == term)
            return bytes;
        if (term < current || !whole || bytes > end - p)
            return 0;   // a large leaf holds one term alone
        p += bytes;
    }
    return 0;
}

// The child of an interior node that holds term; -1 when the node can't be read.
qint64 childFor(const QByteArray &node, const QByteArray &term, qint64 *height)
{
    auto p = reinterpret_cast<const unsigned char *>(node.constData());
    const unsigned char *end = p + node.size();
    qint64 child = 0;
    if (!readVarint(p, end, height) || *height <= 0 || !readVarint(p, end, &child))
        return -1;
    QByteArray separator;
    for (bool first = true; p < end; first = false) {
        if (!readTerm(p, end, !first, separator))
            return -1;
        if (term < separator)
            break;
        ++child;
    }
    return child;
}

// The nodes of an index's segments table read during one sizing: each read once, through one
// open blob handle moved from row to row.
class NodeReader {
public:
    NodeReader(sqlite3 *db, const QString &fts) : m_db(db), m_table((fts + QStringLiteral("_segments")).toUtf8()) {}
    ~NodeReader() { sqlite3_blob_close(m_blob); }
    // The node: whole, or its first bytes when it is large (*whole tells).
    bool read(qint64 block, QByteArray *node, bool *whole)
    {
        const auto known = m_nodes.constFind(block);
        if (known != m_nodes.constEnd()) {
            *node = known->first;
            *whole = known->second;
            return true;
        }
        const int rc = m_blob ? sqlite3_blob_reopen(m_blob, block)
                              : sqlite3_blob_open(m_db, "main", m_table.constData(), "block", block, 0, &m_blob);
        if (rc != SQLITE_OK)
            return false;
        const int size = sqlite3_blob_bytes(m_blob);
        *whole = size <= kSmallNode;
        node->resize(*whole ? size : kNodeHead);
        if (sqlite3_blob_read(m_blob, node->data(), int(node->size()), 0) != SQLITE_OK)
            return false;
        m_nodes.insert(block, {*node, *whole});
        return true;
    }

private:
    sqlite3 *m_db;
    QByteArray m_table;
    sqlite3_blob *m_blob = nullptr;
    QHash<qint64, QPair<QByteArray, bool>> m_nodes;
};

// The byte size of each term's list over every segment of the index; false when the index
// can't be read so (the caller counts instead).
bool listBytes(sqlite3 *db, const QString &fts, const QList<QByteArray> &terms, QVector<qint64> *bytes)
{
    bytes->fill(0, terms.size());
    const QByteArray sql = (QStringLiteral("select root from ") + fts + QStringLiteral("_segdir")).toUtf8();
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        return false;
    }
    NodeReader nodes(db, fts);
    bool ok = true;
    while (ok && sqlite3_step(st) == SQLITE_ROW) {
        const QByteArray root(static_cast<const char *>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
        for (int t = 0; ok && t < terms.size(); ++t) {
            QByteArray node = root;
            bool whole = true;
            qint64 height = 0;
            for (int level = 0; ok && level < 16; ++level) {
                auto p = reinterpret_cast<const unsigned char *>(node.constData());
                if (!readVarint(p, p + node.size(), &height)) {
                    ok = false;
                } else if (height == 0) {
                    const qint64 n = leafListBytes(node, terms.at(t), whole);
                    ok = n >= 0;
                    (*bytes)[t] += std::max<qint64>(n, 0);
                    break;
                } else {
                    const qint64 child = whole ? childFor(node, terms.at(t), &height) : -1;
                    ok = child >= 0 && nodes.read(child, &node, &whole);
                }
            }
        }
    }
    sqlite3_finalize(st);
    return ok;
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

QStringList textIndexTables(Connection &con)
{
    const MemTable t = con.select(QStringLiteral(
        "select name from sqlite_master where type='table' and sql like 'create virtual table%' order by rowid"));
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    QStringList names;
    for (int r = 0; r < t.rowCount(); ++r) {
        const QString fts = t.value(r, 0).toString();
        if (!plain.match(fts).hasMatch())
            throw DbError(QStringLiteral("表名无效：%1").arg(fts));
        names << fts;
    }
    return names;
}

void rebuildTextIndex(Connection &con, const QString &ftsTable)
{
    // "rebuild" empties the index's own tables before it reads the rows again
    con.exec(QStringLiteral("insert into %1(%1) values('rebuild')").arg(ftsTable));
    con.exec(QStringLiteral("insert into %1(%1) values('optimize')").arg(ftsTable));
}

void rebuildTextIndexes(const QString &filePath, const QString &key)
{
    Connection con(filePath, key, OpenOptions{});
    const QStringList tables = textIndexTables(con);
    con.begin();
    for (const QString &fts : tables)
        rebuildTextIndex(con, fts);
    con.commit();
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
    // A table without a search index has no T_fts, whose columns then are none.
    const QString fts = table.toLower() + QStringLiteral("_fts");
    QStringList cols;
    const MemTable info = con.select(QStringLiteral("PRAGMA table_info(") + fts + QLatin1Char(')'));
    for (int r = 0; r < info.rowCount(); ++r)
        cols << info.value(r, QStringLiteral("name")).toString().toLower();
    return cols;
}

double textIndexTermRows(Connection &con, const QString &table, const QString &term)
{
    QVector<qint64> bytes;
    if (!listBytes(con.handle(), table.toLower() + QStringLiteral("_fts"), {term.toUtf8()}, &bytes))
        return -1;
    return double(bytes.at(0)) / kBytesPerRow;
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
    struct Held {
        QString term;
        double rows;   // estimated
    };
    QVector<Held> held;
    QList<QByteArray> utf8;
    for (const QString &t : terms)
        utf8 << t.toUtf8();
    QVector<qint64> bytes;
    if (listBytes(con.handle(), fts, utf8, &bytes)) {
        for (int i = 0; i < terms.size(); ++i)
            held.append({terms.at(i), double(bytes.at(i)) / kBytesPerRow});
    } else {
        // The index can't be sized from its nodes: count each term's rows up to a bound.
        const QString probe = QStringLiteral("select count(*) from (select docid from ") + fts + QStringLiteral(" where ")
                              + fts + QStringLiteral(" match ? limit ") + QString::number(kRareRows * 5) + QLatin1Char(')');
        for (const QString &t : terms) {
            held.append({t, con.scalar(probe, {QLatin1Char('"') + t + QLatin1Char('"')}).toDouble()});
            if (held.last().rows < kRareRows)
                break;   // rare enough (or in no row at all): this term alone narrows the search
        }
    }
    std::stable_sort(held.begin(), held.end(), [](const Held &x, const Held &y) { return x.rows < y.rows; });
    QString match = QLatin1Char('"') + held.first().term + QLatin1Char('"');
    if (held.first().rows >= kRareRows && held.size() > 1) {
        // Two terms next to each other in the text are looked up as the phrase of the four
        // characters they cover: only rows holding them side by side, as the text does.
        const QStringList inText = textIndexTerms(text);
        const int a = int(inText.indexOf(held.at(0).term)), b = int(inText.indexOf(held.at(1).term));
        const QString pair = text.mid(std::min(a, b), kGram + 1);
        if (a >= 0 && b >= 0 && std::abs(a - b) == 1 && pair.size() == kGram + 1 && textIndexTerms(pair).size() == 2
            && textIndexTerms(pair).contains(held.at(0).term) && textIndexTerms(pair).contains(held.at(1).term))
            match = QLatin1Char('"') + pair + QLatin1Char('"');
        else
            match += QStringLiteral(" \"") + held.at(1).term + QLatin1Char('"');
    }
    return QStringLiteral("select docid from ") + fts + QStringLiteral(" where ") + fts + QStringLiteral(" match ")
           + QLatin1Char('\'') + quoteSql(match) + QLatin1Char('\'');
}

} // namespace vdb
