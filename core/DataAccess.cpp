#include "DataAccess.h"

#include "ErrorLog.h"
#include "Globals.h"
#include "Maintenance.h"
#include "ProgramFiles.h"
#include "SqlValues.h"
#include "TextUtils.h"
#include "platform/db/TextIndex.h"
#include "platform/db/WriteFault.h"

#include <sodium.h>

#include <QDate>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

using vdb::Connection;
using vdb::DbError;
using vdb::MemTable;

namespace {

int effectivePageSize()
{
    return iPageSize < 1 ? 30 : iPageSize;
}

QString whereText(const QString &condition)
{
    return condition.trimmed().isEmpty() ? QStringLiteral("where 1=1") : QStringLiteral("where ") + condition;
}

} // namespace

// ---------------------------------------------------------------------------
// Query runner

QString BuildQuerySql(int mode, const QString &fromText, const QString &fieldList, const QString &orderBy,
                      int descending, const QString &keyColumn, int page, const QString &condition)
{
    const QString where = whereText(condition);
    if (mode == qmOrdered || mode == qmOrderedNoCount)
        return QStringLiteral("select ") + fieldList + QStringLiteral(" from ") + fromText + QLatin1Char(' ') + where
               + QStringLiteral(" order by ") + orderBy;
    if (mode == qmUnordered)
        return QStringLiteral("select ") + fieldList + QStringLiteral(" from ") + fromText + QLatin1Char(' ') + where;
    const int n = effectivePageSize();
    const qlonglong s = qlonglong(std::max(page, 1) - 1) * n + 1;
    const QString cmp = descending == 0 ? QStringLiteral(">= (select max") : QStringLiteral("<= (select min");
    // Inside "(select max(key) from (...) as t)" the key is a column of t: drop a table
    // qualifier such as "a." so that it does not reach out to the outer query.
    const QString bareKey = keyColumn.mid(keyColumn.lastIndexOf(QLatin1Char('.')) + 1);
    return QStringLiteral("select top ") + QString::number(n) + QLatin1Char(' ') + fieldList + QStringLiteral(" from ")
           + fromText + QLatin1Char(' ') + where + QStringLiteral(" and (") + keyColumn + QLatin1Char(' ') + cmp
           + QLatin1Char('(') + bareKey + QStringLiteral(") from (select top ") + QString::number(s) + QLatin1Char(' ')
           + keyColumn + QStringLiteral(" from ") + fromText + QLatin1Char(' ') + where + QStringLiteral(" order by ")
           + orderBy + QStringLiteral(") as t)) order by ") + orderBy;
}

namespace {

void logQueryFailure(const std::exception &e, const QString &sql)
{
    const QString msg = dynamic_cast<const DbError *>(&e) ? static_cast<const DbError &>(e).message()
                                                         : QString::fromUtf8(e.what());
    WriteErrorLog(0, -1, 0, QStringLiteral("A_10000"), msg + QLatin1Char('(') + sql + QLatin1Char(')'));
}

} // namespace

void RunQuery(MemTable &target, int mode, const QString &fromText, const QString &fieldList, const QString &orderBy,
              int descending, const QString &keyColumn, int page, const QString &condition, const vdb::Params &params)
{
    if (mode == qmPaged) {
        // A page on its own: the first and the last page are read by key, others by position.
        ListPageState state;
        LoadListPage(target, ListQuery{fromText, fieldList, orderBy, descending, keyColumn, condition, params}, page,
                     state);
        return;
    }
    target.close();
    iPageCount = 0;
    iRecCount = 0;
    const QString sql = BuildQuerySql(mode, fromText, fieldList, orderBy, descending, keyColumn, page, condition);
    try {
        Connection con(sConDefData);
        con.select(sql, target, params);
        if (mode == qmOrdered) {
            iRecCount = target.rowCount();
            iPageCount = target.rowCount() > 0 ? 1 : 0;
        }
    } catch (const std::exception &e) {
        logQueryFailure(e, sql);
        target.close();
    }
}

// ---------------------------------------------------------------------------
// List pages

namespace {

// The text with the inside of its string literals blanked, so that a search for names does
// not look into typed text; positions stay where they were.
QString blankLiterals(const QString &s)
{
    QString out = s;
    bool inside = false;
    for (int i = 0; i < out.size(); ++i) {
        if (out.at(i) == QLatin1Char('\'')) {
            inside = !inside;
            continue;
        }
        if (inside)
            out[i] = QLatin1Char(' ');
    }
    return out;
}

// A from text of the shape "(main m left join t1 x on m.f=x.k) left join t2 y on ...".
struct JoinedTable {
    QString table, alias;
    QString ownColumn;   // the joined table's column of the join
    QString outerSide;   // the other side of the join ("m.f")
};
struct FromShape {
    bool ok = false;
    QString mainTable, mainAlias;
    QVector<JoinedTable> joins;
};

FromShape readFromShape(const QString &fromText)
{
    FromShape f;
    QString t = fromText;
    t.replace(QLatin1Char('('), QLatin1Char(' ')).replace(QLatin1Char(')'), QLatin1Char(' '));
    t.replace(QLatin1Char('='), QStringLiteral(" = "));
    const QStringList w = t.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    auto is = [&w](int i, const char *word) { return i < w.size() && w.at(i).compare(QLatin1String(word), Qt::CaseInsensitive) == 0; };
    auto isIdent = [&w](int i) { return i < w.size() && ident.match(w.at(i)).hasMatch(); };
    int i = 0;
    if (!isIdent(i))
        return f;
    f.mainTable = w.at(i++);
    if (is(i, "as"))
        ++i;
    if (isIdent(i) && !is(i, "left")) {
        f.mainAlias = w.at(i++);
    }
    while (i < w.size()) {
        if (!is(i, "left"))
            return f;
        ++i;
        if (is(i, "outer"))
            ++i;
        if (!is(i, "join") || !isIdent(i + 1))
            return f;
        JoinedTable j;
        j.table = w.at(i + 1);
        i += 2;
        if (is(i, "as"))
            ++i;
        if (!isIdent(i) || is(i, "on"))
            return f;
        j.alias = w.at(i++);
        if (!is(i, "on") || i + 3 >= w.size() + 0 || !is(i + 2, "="))
            return f;
        const QString l = w.at(i + 1), r = w.at(i + 3);
        i += 4;
        const QString own = j.alias + QLatin1Char('.');
        if (l.startsWith(own, Qt::CaseInsensitive) && !r.startsWith(own, Qt::CaseInsensitive)) {
            j.ownColumn = l.mid(own.size());
            j.outerSide = r;
        } else if (r.startsWith(own, Qt::CaseInsensitive) && !l.startsWith(own, Qt::CaseInsensitive)) {
            j.ownColumn = r.mid(own.size());
            j.outerSide = l;
        } else {
            return f;
        }
        if (!ident.match(j.ownColumn).hasMatch())
            return f;
        f.joins.append(j);
    }
    f.ok = true;
    return f;
}

// What make() makes of a text, made once per text and kept (a few hundred texts at most, then
// made again): each call site keeps its own. For what a list asks on every load.
template <typename Make>
auto madeOnce(const QString &text, Make make) -> decltype(make(text))
{
    using Value = decltype(make(text));
    static QMutex mutex;
    static QHash<QString, Value> known;
    QMutexLocker lock(&mutex);
    auto it = known.constFind(text);
    if (it != known.constEnd())
        return *it;
    if (known.size() >= 256)
        known.clear();
    return *known.insert(text, make(text));
}

// The shape of a from text, read once per text.
FromShape parseFrom(const QString &fromText)
{
    return madeOnce(fromText, readFromShape);
}

// Whether column holds no value twice in table: its integer primary key or a unique index
// on it alone. Remembered per data file.
bool isUniqueColumn(Connection &con, const QString &table, const QString &column)
{
    static QMutex mutex;
    static QHash<QString, bool> known;
    const QString id = con.defName() + QLatin1Char('|') + table.toLower() + QLatin1Char('|') + column.toLower();
    {
        QMutexLocker lock(&mutex);
        auto it = known.constFind(id);
        if (it != known.constEnd() && !con.defName().isEmpty())
            return *it;
    }
    bool unique = false;
    const MemTable cols = con.select(QStringLiteral("PRAGMA table_info(") + table + QLatin1Char(')'));
    int pkCount = 0;
    bool pkIsColumn = false;
    for (int r = 0; r < cols.rowCount(); ++r) {
        if (cols.value(r, QStringLiteral("pk")).toInt() > 0) {
            ++pkCount;
            pkIsColumn = cols.value(r, QStringLiteral("name")).toString().compare(column, Qt::CaseInsensitive) == 0;
        }
    }
    unique = pkCount == 1 && pkIsColumn;
    if (!unique) {
        const MemTable idx = con.select(QStringLiteral("PRAGMA index_list(") + table + QLatin1Char(')'));
        for (int r = 0; r < idx.rowCount() && !unique; ++r) {
            if (idx.value(r, QStringLiteral("unique")).toInt() != 1)
                continue;
            const MemTable parts = con.select(QStringLiteral("PRAGMA index_info(\"")
                                              + idx.value(r, QStringLiteral("name")).toString() + QStringLiteral("\")"));
            unique = parts.rowCount() == 1
                     && parts.value(0, QStringLiteral("name")).toString().compare(column, Qt::CaseInsensitive) == 0;
        }
    }
    QMutexLocker lock(&mutex);
    known.insert(id, unique);
    return unique;
}

// Whether every join of the shape adds at most one row to a row of the main table.
bool joinsAreToOne(Connection &con, const FromShape &f)
{
    for (const JoinedTable &j : f.joins)
        if (!isUniqueColumn(con, j.table, j.ownColumn))
            return false;
    return true;
}

// Whether the condition names a column of the joined table: its alias or its name at the
// start of a word, followed by "." (a scan rather than a pattern made for each call: the
// list's count asks it on every load).
bool namesTable(const QString &bareCondition, const JoinedTable &j)
{
    auto isWordChar = [](QChar c) { return c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_')); };
    for (const QString &name : {j.alias, j.table}) {
        if (name.isEmpty())
            continue;
        for (qsizetype at = bareCondition.indexOf(name, 0, Qt::CaseInsensitive); at >= 0;
             at = bareCondition.indexOf(name, at + 1, Qt::CaseInsensitive)) {
            if (at > 0 && isWordChar(bareCondition.at(at - 1)))
                continue;
            qsizetype k = at + name.size();
            while (k < bareCondition.size() && bareCondition.at(k).isSpace())
                ++k;
            if (k < bareCondition.size() && bareCondition.at(k) == QLatin1Char('.'))
                return true;
        }
    }
    return false;
}

QString paramsText(const vdb::Params &params)
{
    QString t;
    for (const QVariant &v : params)
        t += QString::number(v.typeId()) + QLatin1Char(':') + v.toString() + QChar(0x1f);
    return t;
}

// The rows of target in the reverse order (a page read backwards from its end).
void reverseRows(MemTable &target)
{
    std::vector<QVector<QVariant>> rows;
    rows.reserve(size_t(target.rowCount()));
    for (int r = target.rowCount() - 1; r >= 0; --r) {
        QVector<QVariant> v(target.fieldCount());
        for (int c = 0; c < target.fieldCount(); ++c)
            v[c] = target.value(r, c);
        rows.push_back(std::move(v));
    }
    target.emptyRows();
    for (auto &v : rows)
        target.appendRaw(std::move(v));
    target.first();
}

// Whether orderBy sorts by the key alone in the direction of descending.
bool ordersByKeyAlone(const QString &orderBy, const QString &keyColumn, int descending)
{
    if (keyColumn.trimmed().isEmpty())
        return false;
    const QStringList w = orderBy.simplified().split(QLatin1Char(' '));
    if (w.isEmpty() || w.size() > 2)
        return false;
    const QString bareKey = keyColumn.mid(keyColumn.lastIndexOf(QLatin1Char('.')) + 1);
    const QString col = w.at(0);
    if (col.compare(keyColumn, Qt::CaseInsensitive) != 0 && col.compare(bareKey, Qt::CaseInsensitive) != 0)
        return false;
    const QString dir = w.size() == 2 ? w.at(1).toLower() : QStringLiteral("asc");
    return descending ? dir == QLatin1String("desc") : dir == QLatin1String("asc");
}

// The parts of a condition joined by "and", each with its spaces simplified, without the
// "1=1" parts (with or without brackets around them).
QStringList conditionParts(const QString &condition)
{
    static const QRegularExpression andWord(QStringLiteral("\\s+and\\s+"), QRegularExpression::CaseInsensitiveOption);
    QStringList parts;
    for (const QString &part : condition.split(andWord)) {
        const QString p = part.simplified();
        const QString bare = QString(p).remove(QLatin1Char(' ')).remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        if (!bare.isEmpty() && bare != QLatin1String("1=1"))
            parts << p;
    }
    return parts;
}

// Whether a condition selects every row: empty, or "1=1" parts joined by "and".
bool selectsEverything(const QString &condition)
{
    return conditionParts(condition).isEmpty();
}

// Whether condition is the fixed condition alone: the same parts in the same order, besides
// "1=1" parts. A literal split at an "and" inside it leaves a part that matches no part of
// the fixed condition, so typed text never passes for it.
bool isKeptCondition(const QString &condition, const QString &kept)
{
    const QStringList parts = conditionParts(kept);
    return !parts.isEmpty() && conditionParts(condition) == parts;
}

// The row count a table's counter row holds (kept by triggers in every writer's transaction);
// invalid when the table has none.
QVariant keptRowCount(Connection &con, const QString &table)
{
    try {
        return con.scalar(QStringLiteral("select rowcnt from xt_rowcount where tablename=?"), {table.toLower()});
    } catch (const DbError &) {
        return QVariant();   // a file without counters
    }
}

// Whether the engine's plan for sql sorts its rows in a temporary tree.
bool planSorts(Connection &con, const QString &sql, const vdb::Params &params)
{
    const MemTable plan = con.select(QStringLiteral("explain query plan ") + sql, params);
    const int detail = plan.fieldIndex(QStringLiteral("detail"));
    for (int r = 0; r < plan.rowCount(); ++r)
        if (plan.value(r, detail).toString().contains(QLatin1String("TEMP B-TREE")))
            return true;
    return false;
}

} // namespace

QString CountFromText(Connection &con, const QString &fromText, const QString &condition)
{
    const FromShape f = parseFrom(fromText);
    if (!f.ok || f.joins.isEmpty())
        return fromText;
    const QString bare = blankLiterals(condition);
    for (const JoinedTable &j : f.joins)
        if (namesTable(bare, j))
            return fromText;
    if (!joinsAreToOne(con, f))
        return fromText;
    return f.mainAlias.isEmpty() ? f.mainTable : f.mainTable + QLatin1Char(' ') + f.mainAlias;
}

namespace {

// The text a LIKE pattern literal ('%...%' with the escape character \ or none) searches for
// anywhere in a value; false when the pattern is of another kind (a wildcard inside, no %
// at both ends).
bool containsPatternText(const QString &literal, const QString &escapeClause, QString *text)
{
    if (literal.size() < 2)
        return false;
    const QString body = literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    QString escape;
    if (!escapeClause.isEmpty()) {
        static const QRegularExpression esc(QStringLiteral("'(.*)'\\s*$"));
        escape = esc.match(escapeClause).captured(1);
        if (escape != QLatin1String("\\"))
            return false;
    }
    if (body.size() < 2 || !body.startsWith(QLatin1Char('%')) || !body.endsWith(QLatin1Char('%')))
        return false;
    QString out;
    const int last = body.size() - 1;
    for (int i = 1; i < last; ++i) {
        const QChar c = body.at(i);
        if (!escape.isEmpty() && c == QLatin1Char('\\')) {
            if (i + 1 >= last)
                return false;   // the escape would take the closing %
            out += body.at(++i);
            continue;
        }
        if (c == QLatin1Char('%') || c == QLatin1Char('_'))
            return false;
        out += c;
    }
    *text = out;
    return true;
}

// A case-blind pattern made of a qualifier or an alias, compiled once: a list asks for the
// same few on every new filter. A copy shares the compiled pattern.
QRegularExpression searchPattern(const QString &pattern)
{
    return madeOnce(pattern, [](const QString &p) { return QRegularExpression(p, QRegularExpression::CaseInsensitiveOption); });
}

// Whether only "or" stands between two searches (bare: the condition with its literals blanked).
bool onlyOrBetween(const QString &bare, int end, int start)
{
    static const QRegularExpression orOnly(QStringLiteral("^\\s+or\\s+$"), QRegularExpression::CaseInsensitiveOption);
    return orOnly.match(bare.mid(end, start - end)).hasMatch();
}

// Whether a run of searches joined by "or" from start to end stands alone: nothing binding
// closer than "or" on either side of it, so that one look-up for the whole run keeps the meaning.
bool orRunStandsAlone(const QString &bare, int start, int end)
{
    static const QRegularExpression openLeft(QStringLiteral("(^|\\(|\\bor)\\s*$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression openRight(QStringLiteral("^\\s*($|\\)|or\\b)"), QRegularExpression::CaseInsensitiveOption);
    return openLeft.match(bare.left(start)).hasMatch() && openRight.match(bare.mid(end)).hasMatch();
}

} // namespace

QString IndexedSearchToKeys(Connection &con, const QString &table, const QString &qualifier, const QString &condition)
{
    if (!condition.contains(QLatin1String("like"), Qt::CaseInsensitive))
        return condition;
    const QString bare = blankLiterals(condition);
    // Under a negation "rowid in (...) and x like" is not the same as "x like" for a null x.
    static const QRegularExpression notWord(QStringLiteral("\\bnot\\b"), QRegularExpression::CaseInsensitiveOption);
    if (notWord.match(bare).hasMatch())
        return condition;
    const QStringList indexed = vdb::textIndexColumns(con, table);
    if (indexed.isEmpty())
        return condition;
    const QString column = qualifier.isEmpty() ? QStringLiteral("(?<![\\w.])([A-Za-z_][A-Za-z0-9_]*)")
                                               : QStringLiteral("(?<![\\w.])") + QRegularExpression::escape(qualifier)
                                                     + QStringLiteral("\\.([A-Za-z_][A-Za-z0-9_]*)");
    const QRegularExpression re =
        searchPattern(column + QStringLiteral("\\s+like\\s+('(?:[^']|'')*')(\\s+escape\\s+'(?:[^']|'')*')?"));
    struct Term {
        int start, end;
        QString text;
    };
    QVector<Term> terms;
    auto it = re.globalMatch(condition);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (bare.at(m.capturedStart()) != condition.at(m.capturedStart()))
            continue;   // inside a literal
        QString text;
        if (!indexed.contains(m.captured(1).toLower()) || !containsPatternText(m.captured(2), m.captured(3), &text))
            continue;
        terms.append({int(m.capturedStart()), int(m.capturedEnd()), text});
    }
    if (terms.isEmpty())
        return condition;

    // Terms next to each other with the same text, joined by "or", share one look-up, as long
    // as nothing binding closer than "or" stands on either side of the run.
    QHash<QString, QString> candidates;   // text -> select of the candidate rowids
    const QString key = qualifier.isEmpty() ? QStringLiteral("rowid") : qualifier + QStringLiteral(".rowid");
    QString out;
    int at = 0;
    for (int i = 0; i < terms.size();) {
        int j = i + 1;
        while (j < terms.size() && terms[j].text == terms[i].text && onlyOrBetween(bare, terms[j - 1].end, terms[j].start))
            ++j;
        if (j - i > 1 && !orRunStandsAlone(bare, terms[i].start, terms[j - 1].end))
            j = i + 1;
        auto found = candidates.constFind(terms[i].text);
        if (found == candidates.constEnd())
            found = candidates.insert(terms[i].text, vdb::textIndexCandidates(con, table, terms[i].text));
        out += condition.mid(at, terms[i].start - at);
        const QString run = condition.mid(terms[i].start, terms[j - 1].end - terms[i].start);
        if (found->isEmpty())
            out += run;
        else
            out += QLatin1Char('(') + key + QStringLiteral(" in (") + *found + QStringLiteral(") and ")
                   + (j - i > 1 ? QLatin1Char('(') + run + QLatin1Char(')') : run) + QLatin1Char(')');
        at = terms[j - 1].end;
        i = j;
    }
    out += condition.mid(at);
    return out;
}

QString SearchToKeys(Connection &con, const QString &fromText, const QString &condition)
{
    const QString joined = JoinedSearchToKeys(con, fromText, condition);
    const FromShape f = parseFrom(fromText);
    // Bare column names would also be read inside the joined tables' look-ups.
    if (!f.ok || (f.mainAlias.isEmpty() && !f.joins.isEmpty()))
        return joined;
    return IndexedSearchToKeys(con, f.mainTable, f.mainAlias, joined);
}

QString JoinedSearchToKeys(Connection &con, const QString &fromText, const QString &condition)
{
    if (!condition.contains(QLatin1String("like"), Qt::CaseInsensitive))
        return condition;
    const FromShape f = parseFrom(fromText);
    if (!f.ok || f.joins.isEmpty())
        return condition;
    QString out = condition;
    for (const JoinedTable &j : f.joins) {
        // "x.col like 'text'" with an optional escape clause
        const QRegularExpression re = searchPattern(QStringLiteral("\\b") + QRegularExpression::escape(j.alias)
                                                    + QStringLiteral("\\.([A-Za-z_][A-Za-z0-9_]*)\\s+like\\s+('(?:[^']|'')*')"
                                                                     "(\\s+escape\\s+'(?:[^']|'')*')?"));
        if (!re.match(out).hasMatch() || !isUniqueColumn(con, j.table, j.ownColumn))
            continue;
        const QString bare = blankLiterals(out);
        QVector<QRegularExpressionMatch> found;
        auto it = re.globalMatch(out);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            if (bare.at(m.capturedStart()) == out.at(m.capturedStart()))
                found.append(m);   // not inside a literal
        }
        // Neighbouring columns searched for the same text ("x.name like t or x.namecode like t")
        // share one look-up in the joined table.
        QString next;
        int at = 0;
        for (int i = 0; i < found.size();) {
            const QString pattern = found[i].captured(2) + found[i].captured(3);
            int k = i + 1;
            while (k < found.size() && found[k].captured(2) + found[k].captured(3) == pattern
                   && onlyOrBetween(bare, int(found[k - 1].capturedEnd()), int(found[k].capturedStart())))
                ++k;
            if (k - i > 1 && !orRunStandsAlone(bare, int(found[i].capturedStart()), int(found[k - 1].capturedEnd())))
                k = i + 1;
            QStringList tests;
            for (int t = i; t < k; ++t)
                tests << found[t].captured(1) + QStringLiteral(" like ") + pattern;
            next += out.mid(at, found[i].capturedStart() - at);
            next += j.outerSide + QStringLiteral(" in (select ") + j.ownColumn + QStringLiteral(" from ") + j.table
                    + QStringLiteral(" where ")
                    + IndexedSearchToKeys(con, j.table, QString(),
                                          tests.size() > 1 ? QLatin1Char('(') + tests.join(QStringLiteral(" or ")) + QLatin1Char(')')
                                                           : tests.first())
                    + QLatin1Char(')');
            at = int(found[k - 1].capturedEnd());
            i = k;
        }
        next += out.mid(at);
        out = next;
    }
    return out;
}

int ListPageCount(qlonglong rows)
{
    const int n = effectivePageSize();
    return int(rows / n + (rows % n ? 1 : 0));
}

bool LoadListPage(MemTable &target, const ListQuery &query, int page, ListPageState &state)
{
    target.close();
    iPageCount = 0;
    iRecCount = 0;
    const int n = effectivePageSize();
    page = std::max(page, 1);
    QString sql;
    try {
        Connection con(sConDefData);
        // The search turned into key look-ups once per filter (the index probes are not free).
        const QString filter = query.fromText + QLatin1Char('\n') + query.condition + QLatin1Char('\n') + paramsText(query.params);
        if (state.searchedFilter != filter) {
            state.searchCondition = SearchToKeys(con, query.fromText, query.condition);
            state.searchedFilter = filter;
        }
        const QString condition = state.searchCondition;
        const QString where = whereText(condition);
        const bool everything = selectsEverything(condition);
        // The main table alone when the condition needs none of the joined ones (the count and
        // the keys of a page come from it).
        const QString mainFrom = CountFromText(con, query.fromText, condition);

        // ---- the count, once per filter ----
        if (state.recCount < 0 || state.countedFilter != filter) {
            if (state.countedFilter != filter)
                state.page = 0;   // the keys of another filter bound nothing here
            auto countSql = [&where](const QString &from) {
                return QStringLiteral("select count(1) as iCnt from ") + from + QLatin1Char(' ') + where;
            };
            sql = countSql(mainFrom);
            qlonglong cnt = 0;
            const FromShape counted = parseFrom(mainFrom);
            // Counter rows count the main table's rows: only for a count without a join.
            QVariant kept;
            if (counted.ok && counted.joins.isEmpty()) {
                if (everything)
                    kept = keptRowCount(con, counted.mainTable);
                else if (!query.keptCountRow.isEmpty() && query.params.isEmpty()
                         && isKeptCondition(condition, query.keptCondition))
                    kept = keptRowCount(con, query.keptCountRow);
            }
            try {
                cnt = kept.isValid() ? kept.toLongLong() : con.scalar(sql, query.params).toLongLong();
            } catch (const DbError &) {
                // a bare column of a joined table in the condition: count over the join
                if (mainFrom == query.fromText)
                    throw;
                sql = countSql(query.fromText);
                cnt = con.scalar(sql, query.params).toLongLong();
            }
            state.countedFilter = filter;
            state.recCount = cnt;
        }
        const qlonglong cnt = state.recCount;
        const qlonglong pages = ListPageCount(cnt);
        iRecCount = int(cnt);
        iPageCount = int(pages);

        // ---- the page ----
        const bool desc = query.descending != 0;
        const QString key = query.keyColumn;
        const QString bareKey = key.mid(key.lastIndexOf(QLatin1Char('.')) + 1);
        vdb::Params params = query.params;
        bool backwards = false;
        QString bound;    // " and key > ?" and the like, its key the last of params
        qlonglong limit = n;
        if (!ordersByKeyAlone(query.orderBy, key, query.descending)) {
            bound.clear();
            sql = BuildQuerySql(qmPaged, query.fromText, query.fieldList, query.orderBy, query.descending, key, page,
                                condition);
            params = query.params + query.params;
        } else {
            const QString after = desc ? QStringLiteral(" < ?") : QStringLiteral(" > ?");
            const QString before = desc ? QStringLiteral(" > ?") : QStringLiteral(" < ?");
            const QString from = desc ? QStringLiteral(" <= ?") : QStringLiteral(" >= ?");
            bool positional = false;
            if (page == 1 || pages == 0) {
                // the first page
            } else if (page > pages) {
                limit = 1;   // past the end: the last row, as a positional page gives it
                backwards = true;
            } else if (page == pages) {
                limit = cnt - (pages - 1) * n;
                backwards = true;
            } else if (state.page == page - 1 && state.lastKey.isValid()) {
                bound = QStringLiteral(" and ") + key + after;
                params << state.lastKey;
            } else if (state.page == page + 1 && state.firstKey.isValid()) {
                bound = QStringLiteral(" and ") + key + before;
                params << state.firstKey;
                backwards = true;
            } else if (state.page == page && state.firstKey.isValid()) {
                bound = QStringLiteral(" and ") + key + from;
                params << state.firstKey;
            } else {
                positional = true;
            }
            if (positional) {
                sql = BuildQuerySql(qmPaged, query.fromText, query.fieldList, query.orderBy, query.descending, key,
                                    page, condition);
                params = query.params + query.params;
            } else {
                const QString order = QStringLiteral(" order by ") + key
                                      + (desc != backwards ? QStringLiteral(" desc") : QStringLiteral(" asc"));
                const QString filtered = QStringLiteral(" where (")
                                         + (condition.trimmed().isEmpty() ? QStringLiteral("1=1") : condition)
                                         + QLatin1Char(')') + bound;
                const FromShape shape = parseFrom(query.fromText);
                // Every row of a table alone, or a join the condition needs: the page in one
                // statement (a table's rows in key order need no look-up of their keys first).
                if (!shape.ok || (shape.joins.isEmpty() && everything)
                    || (!shape.joins.isEmpty() && mainFrom == query.fromText)) {
                    sql = QStringLiteral("select ") + query.fieldList + QStringLiteral(" from ") + query.fromText
                          + filtered + order + QStringLiteral(" limit ") + QString::number(limit);
                } else {
                    // The page's keys from the main table alone (its indexes cover the filter
                    // and the order), then only those rows read whole and joined.
                    auto pageOfKeys = [&](const QString &keys) {
                        return QStringLiteral("select ") + query.fieldList + QStringLiteral(" from ") + query.fromText
                               + QStringLiteral(" where ") + key + QStringLiteral(" in (") + keys + QLatin1Char(')')
                               + order;
                    };
                    const QString keys = QStringLiteral("select ") + key + QStringLiteral(" from ") + mainFrom + filtered
                                         + order + QStringLiteral(" limit ") + QString::number(limit);
                    sql = pageOfKeys(keys);
                    // A newest-first list filtered through an index (a date range) would have the
                    // engine sort every row of the range for the page's few keys. The page's rows
                    // lie just below the newest row the page can hold: first walk down the key from
                    // there, through at most the filter's count (and a few pages) of rows; a walk
                    // costs about twice the sorted read per row, so a longer one would not pay. A
                    // full page found there is the page (every row above the walk's end was looked
                    // at, whatever the keys' gaps); else the sorted read gives it.
                    // The walk starts at a page turn's key bound. Without one it starts at the
                    // table's newest row when one of the few newest rows is the filter's (or the
                    // filter has a subquery), else at the filter's newest key, read now (a period
                    // further back).
                    const FromShape counted = parseFrom(mainFrom);
                    const qlonglong budget = cnt + 4 * qlonglong(n);
                    if (desc && !backwards && counted.ok && counted.joins.isEmpty() && !everything
                        && cnt >= qlonglong(page) * n) {
                        const QString walked = counted.mainTable
                                               + (counted.mainAlias.isEmpty() ? QString() : QLatin1Char(' ') + counted.mainAlias)
                                               + QStringLiteral(" not indexed");
                        const QString belowNewest = QStringLiteral(" and ") + key + QStringLiteral(" > (select max(") + bareKey
                                                    + QStringLiteral(") from ") + counted.mainTable + QStringLiteral(") - ?");
                        auto walkOver = [&](const QString &range) {
                            return QStringLiteral("select ") + key + QStringLiteral(" from ") + walked + filtered + range
                                   + order + QStringLiteral(" limit ") + QString::number(limit);
                        };
                        QString walk = walkOver(belowNewest);
                        vdb::Params walkParams = params;
                        walkParams << budget;
                        if (state.scannedFilter != filter) {
                            // only where the walk reads down the key and the sorted read sorts
                            state.keyScan = planSorts(con, keys, params) && !planSorts(con, walk, walkParams);
                            state.scannedFilter = filter;
                        }
                        if (state.keyScan) {
                            bool numeric = false;
                            if (!bound.isEmpty()) {
                                const qlonglong top = params.constLast().toLongLong(&numeric);
                                if (numeric) {
                                    walk = walkOver(QStringLiteral(" and ") + key + QStringLiteral(" > ?"));
                                    walkParams = params;
                                    walkParams << top - budget;
                                }
                            } else if (!condition.contains(QLatin1String("select"), Qt::CaseInsensitive)) {
                                // (a condition with a subquery, a search, would pay for it again
                                // in each of these statements)
                                sql = QStringLiteral("select 1 from ") + walked + filtered + belowNewest
                                      + QStringLiteral(" limit 1");
                                if (!con.scalar(sql, params + vdb::Params{4 * qlonglong(n)}).isValid()) {
                                    // "+": the filter's index gives the greatest key, not a walk down the key
                                    sql = QStringLiteral("select max(+") + key + QStringLiteral(") from ") + mainFrom
                                          + filtered;
                                    const qlonglong top = con.scalar(sql, params).toLongLong(&numeric);
                                    if (numeric) {
                                        walk = walkOver(QStringLiteral(" and ") + key + QStringLiteral(" <= ? and ") + key
                                                        + QStringLiteral(" > ?"));
                                        walkParams = params;
                                        walkParams << top << top - budget;
                                    }
                                }
                            }
                            sql = pageOfKeys(walk);
                            con.select(sql, target, walkParams);
                            if (target.rowCount() < limit) {
                                // this filter's rows lie further back: read them sorted from
                                // now on, until the filter changes
                                sql = pageOfKeys(keys);
                                state.keyScan = false;
                            }
                        }
                    }
                }
            }
        }
        if (!target.active() || target.rowCount() < limit)
            con.select(sql, target, params);
        if (backwards)
            reverseRows(target);
        const int keyCol = target.fieldIndex(bareKey);
        if (keyCol >= 0 && target.rowCount() > 0) {
            state.page = page;
            state.firstKey = target.value(0, keyCol);
            state.lastKey = target.value(target.rowCount() - 1, keyCol);
        } else {
            state.page = 0;
        }
        return true;
    } catch (const std::exception &e) {
        logQueryFailure(e, sql);
        target.close();
        state.page = 0;
        return false;
    }
}

bool LoadListAll(MemTable &target, const ListQuery &query)
{
    QString condition = query.condition;
    try {
        Connection con(sConDefData);
        condition = SearchToKeys(con, query.fromText, query.condition);
    } catch (const DbError &) {
        // the read below reports the fault
    }
    RunQuery(target, qmOrdered, query.fromText, query.fieldList, query.orderBy, query.descending, query.keyColumn, 1,
             condition, query.params);
    return target.active();
}

void RunQueryOn(const QString &conDef, MemTable &target, const QString &sql, const vdb::Params &params)
{
    target.close();
    try {
        Connection con(conDef);
        con.select(sql, target, params);
    } catch (const DbError &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10000"), e.message() + QLatin1Char('(') + sql + QLatin1Char(')'));
        target.close();
    }
}

// ---------------------------------------------------------------------------
// Keys and numbering

int NextTableKey(Connection &con, const QString &tableName)
{
    try {
        MemTable t;
        con.select(QStringLiteral("select maxkey from xt_tablekey where tablename=?"), t, {tableName});
        if (t.isEmpty()) {
            con.exec(QStringLiteral("insert into xt_tablekey(tablename,maxkey)values(?,1)"), {tableName});
            return 1;
        }
        const qlonglong key = t.asInt(QStringLiteral("maxkey")) + 1;
        if (con.exec(QStringLiteral("update xt_tablekey set maxkey=maxkey+1 where tablename=?"), {tableName}) != 1)
            return 0;
        return key > 0 && key <= std::numeric_limits<int>::max() ? int(key) : 0;
    } catch (const DbError &e) {
        // A fault of the file (read-only, full, busy, gone) is the save's reason, not a key
        // that can't be drawn.
        if (vdb::writeFaultOf(e) != vdb::WriteFault::None)
            throw;
        return 0;
    }
}

qlonglong ParseCodeTail(const QString &code, const QString &width)
{
    bool ok = false;
    const int w = width.toInt(&ok);
    if (!ok || w < 0)
        return -1;
    if (code.size() < w)
        return 0;
    const QString tail = code.right(w);
    int k = tail.size();
    while (k > 0 && tail.at(k - 1).isDigit() && tail.at(k - 1).unicode() < 128)
        --k;
    const QString run = tail.mid(k);
    if (run.isEmpty())
        return w == 0 ? 0 : -1;
    return run.toLongLong();
}

QString PadNumber(const QString &templ, qlonglong number)
{
    const QString digits = QString::number(number);
    if (digits.size() >= templ.size())
        return digits;
    return templ.left(templ.size() - digits.size()) + digits;
}

QString FormatSerial(int width, qlonglong number)
{
    const int w = std::min(std::max(width, 0), 15);
    const QString padded = PadNumber(QStringLiteral("000000000000000"), number).right(w);
    const QString digits = QString::number(number);
    return digits.size() > w ? digits : padded;
}

bool LoadBillRule(Connection &con, int kind, BillRule *rule)
{
    MemTable t;
    con.select(QStringLiteral("select * from xt_billconfig where billconfigid=?"), t, {kind});
    if (t.isEmpty())
        return false;
    rule->billmark = t.asString(QStringLiteral("billmark"));
    rule->codetype = t.asString(QStringLiteral("codetype"));
    rule->separator = t.asString(QStringLiteral("separator"));
    rule->startno = t.asString(QStringLiteral("startno"));
    rule->tablename = t.asString(QStringLiteral("tablename"));
    rule->dateseparator = t.asBool(QStringLiteral("dateseparator"));
    rule->notype = t.asBool(QStringLiteral("notype"));
    rule->departmentlimit = t.asBool(QStringLiteral("departmentlimit"));
    return true;
}

namespace {

// The date part of a code and its length for a rule.
QString datePart(const BillRule &r, const QDate &date)
{
    const QString ds = r.dateseparator ? r.separator : QString();
    const QString yyyy = date.toString(QStringLiteral("yyyy"));
    const QString mm = date.toString(QStringLiteral("MM"));
    const QString dd = date.toString(QStringLiteral("dd"));
    if (r.codetype == QStringLiteral("年"))
        return yyyy;
    if (r.codetype == QStringLiteral("年月"))
        return yyyy + ds + mm;
    if (r.codetype == QStringLiteral("月年"))
        return mm + ds + yyyy;
    if (r.codetype == QStringLiteral("年月日"))
        return yyyy + ds + mm + ds + dd;
    if (r.codetype == QStringLiteral("月日年"))
        return mm + ds + dd + ds + yyyy;
    return QString();
}

bool hasDatePart(const BillRule &r)
{
    static const QStringList kinds{QStringLiteral("年"), QStringLiteral("年月"), QStringLiteral("月年"),
                                   QStringLiteral("年月日"), QStringLiteral("月日年")};
    return kinds.contains(r.codetype);
}

} // namespace

QString BillCodePrefix(const BillRule &r, const QDate &date, const QString &deptMark)
{
    const QString sep = r.separator;
    QString prefix = r.billmark + sep;
    if (hasDatePart(r))
        prefix += datePart(r, date) + sep;
    if (!deptMark.isEmpty() || r.departmentlimit) {
        if (!deptMark.isEmpty())
            prefix = deptMark + (r.dateseparator ? r.separator : QString()) + prefix;
    }
    return prefix;
}

namespace {

// The code column the numbering fills: the code of a partner or goods item, a bill's number.
QString numberedColumn(const QString &table)
{
    return table.left(3).compare(QLatin1String("aa_"), Qt::CaseInsensitive) == 0 ? QStringLiteral("tablecode")
                                                                                 : QStringLiteral("billcode");
}

// The next code of a numbering kind in its pieces: the leading part, the serial's width and the
// next serial; lead is what every code counted for the kind starts with. False when no code
// can be made.
bool drawBillCode(int kind, Connection &con, QString *prefixOut, QString *leadOut, int *widthOut,
                  qlonglong *nextOut)
{
    try {
        BillRule r;
        if (!LoadBillRule(con, kind, &r))
            return false;
        static const QRegularExpression ident(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (!ident.match(r.tablename).hasMatch())
            return false;
        const int width = r.startno.size();
        const QString cond = kind == 2 ? QStringLiteral("customerflag=1")
                                       : kind == 5 ? QStringLiteral("providerflag=1") : QStringLiteral("1=1");
        const QString col = numberedColumn(r.tablename);
        QString deptMark;
        if (r.departmentlimit && !sOperDept.isEmpty()) {
            const QVariant m = con.scalar(QStringLiteral("select billmark from aa_department where useflag=0 and name=?"),
                                          {sOperDept});
            deptMark = m.toString();
        }
        const QDate today = QDate::currentDate();
        const QString prefix = BillCodePrefix(r, today, deptMark);

        // The highest serial, found numerically. Only codes whose serial part is all digits
        // count; a code ending in a letter is passed over.
        //  - notype: the serial restarts for every prefix (date part included);
        //  - otherwise the serial runs on across date parts: the codes that share the leading
        //    mark and carry a date part of the rule's shape.
        QString lead;      // what a counted code starts with
        int serialAt = 0;  // 0-based offset of the serial
        QString dateGlob;
        if (r.notype || !hasDatePart(r)) {
            lead = prefix;
            serialAt = prefix.size();
        } else {
            const QString dp = datePart(r, today);
            lead = prefix.left(prefix.size() - dp.size() - r.separator.size());
            serialAt = prefix.size();
            // the date part of other days has the same length and only digits and separators
            dateGlob = dp;
        }
        QString sql = QStringLiteral("select max(cast(substr(%1,%2) as integer)) from %3 where %4"
                                     " and substr(%1,1,%5)=? and length(%1)>%6"
                                     " and substr(%1,%2) not glob '*[^0-9]*'")
                          .arg(col)
                          .arg(serialAt + 1)
                          .arg(r.tablename, cond)
                          .arg(lead.size())
                          .arg(serialAt);
        vdb::Params params{lead};
        if (!lead.isEmpty()) {
            // the same codes as a range on the code column, so that its index finds them
            // instead of a scan over every bill
            sql += QStringLiteral(" and %1>=? and %1<?").arg(col);
            params << lead << lead + QString::fromUcs4(U"\U0010FFFF");
        }
        if (!dateGlob.isEmpty()) {
            // the part between the lead and the serial must be a date part: digits where the
            // rule has digits, the separators where it has them
            QString glob;
            for (const QChar c : dateGlob + r.separator)
                glob += c.isDigit() ? QStringLiteral("[0-9]") : (c == QLatin1Char('[') || c == QLatin1Char('*') || c == QLatin1Char('?') ? QStringLiteral("[") + c + QStringLiteral("]") : QString(c));
            sql += QStringLiteral(" and substr(%1,%2,%3) glob ?").arg(col).arg(lead.size() + 1).arg(serialAt - lead.size());
            params << glob;
        }
        const QVariant maxv = con.scalar(sql, params);
        const qlonglong n = maxv.isNull() ? 0 : maxv.toLongLong();
        *prefixOut = prefix;
        *leadOut = lead;
        *widthOut = width;
        *nextOut = n > 0 ? n + 1 : 1;
        return true;
    } catch (const DbError &) {
        return false;
    }
}

} // namespace

QString NewBillCode(int kind, Connection &con)
{
    QString prefix, lead;
    int width = 0;
    qlonglong next = 0;
    if (!drawBillCode(kind, con, &prefix, &lead, &width, &next))
        return QString();
    return prefix + FormatSerial(width, next);
}

QString BillCodeRun::next(Connection &con)
{
    const QDate today = QDate::currentDate();
    if (!m_valid || m_day != today) {
        // drawBillCode sets its outputs only when it succeeds.
        m_valid = drawBillCode(m_kind, con, &m_prefix, &m_lead, &m_width, &m_next);
        if (!m_valid)
            return QString();
        m_day = today;
    }
    return m_prefix + FormatSerial(m_width, m_next++);
}

void BillCodeRun::noteCode(const QString &code)
{
    // Only codes that start with the lead can carry a higher serial.
    if (m_valid && code.startsWith(m_lead))
        m_valid = false;
}

QString NewBillCodeStandalone(int kind)
{
    try {
        Connection con(sConDefData);
        return NewBillCode(kind, con);
    } catch (const DbError &) {
        return QString();
    }
}

bool BillCodeTaken(Connection &con, int kind, const QString &table, const QString &keyColumn, const QString &code,
                   qlonglong exceptKey)
{
    const QString col = numberedColumn(table);
    QString sql = QStringLiteral("select count(*) from (select 1 from %1 where %2=? and %3<>?").arg(table, col, keyColumn);
    switch (kind) {
    case 2: sql += QStringLiteral(" and customerflag=1"); break;
    case 5: sql += QStringLiteral(" and providerflag=1"); break;
    case 7: sql += QStringLiteral(" and billtype=0"); break;
    case 8: sql += QStringLiteral(" and billtype=1"); break;
    default: break;
    }
    sql += QStringLiteral(" limit 1)");
    return con.scalar(sql, {code, exceptKey}).toLongLong() > 0;
}

QString NextFreeBillCode(Connection &con, int kind, const QString &table, const QString &keyColumn)
{
    // Normally the first draw is free: it follows the highest serial of its prefix.
    const int kTries = 1000;
    BillCodeRun run(kind);
    for (int i = 0; i < kTries; ++i) {
        const QString code = run.next(con);
        if (code.isEmpty() || !BillCodeTaken(con, kind, table, keyColumn, code))
            return code;
    }
    return QString();
}

// ---------------------------------------------------------------------------
// Writers

QString ExceptionText(const std::exception &e)
{
    if (auto *d = dynamic_cast<const DbError *>(&e))
        return d->message();
    return QString::fromUtf8(e.what());
}

int TableKeyRun::next(Connection &con)
{
    if (!m_valid) {
        const QVariant v = con.scalar(QStringLiteral("select maxkey from xt_tablekey where tablename=?"), {m_table});
        m_missing = v.isNull();
        m_stored = m_next = m_mark = v.toLongLong();
        m_valid = true;
    }
    if (m_next < 0 || m_next >= std::numeric_limits<int>::max())
        return 0;
    return int(++m_next);
}

void TableKeyRun::write(Connection &con)
{
    if (!m_valid || m_next == m_stored)
        return;
    if (m_missing)
        con.exec(QStringLiteral("insert into xt_tablekey(tablename,maxkey)values(?,?)"), {m_table, m_next});
    else if (con.exec(QStringLiteral("update xt_tablekey set maxkey=? where tablename=?"), {m_next, m_table}) != 1)
        throw DbError(QStringLiteral("无法取得 %1 的主键").arg(m_table));
    m_missing = false;
    m_stored = m_next;
}

namespace {

// InsertRecordIn's work; *drawnKey gets the key as soon as it is drawn (a failed insert's
// caller reloads by it, as InsertRecord always has).
int insertRecordIn(Connection &con, const QString &table, const QString &columns, const QString &values,
                   const QString &duplicateCondition, const QString &duplicateLabel, const QString &keyColumn,
                   int addCode, int numberingKind, QString *message, const InsertParts &parts, int *drawnKey)
{
    QString countSql = QStringLiteral("select count(") + keyColumn + QStringLiteral(") as iCnt from ") + table;
    if (!duplicateCondition.isEmpty())
        countSql += QStringLiteral(" where ") + duplicateCondition;
    if (con.scalar(countSql, parts.duplicateParams).toLongLong() >= 1) {
        *message = duplicateLabel + QStringLiteral("重复！");
        return 0;
    }
    const int key = parts.keys ? parts.keys->next(con) : NextTableKey(con, table);
    if (key <= 0)
        throw DbError(QStringLiteral("无法取得 %1 的主键").arg(table));
    *drawnKey = key;
    QString vals = values;
    vdb::Params params = parts.valueParams;
    if (addCode > 0) {
        const QString code = parts.codes ? parts.codes->next(con) : NewBillCode(numberingKind, con);
        if (code.isEmpty())
            throw DbError(QStringLiteral("无法取得编号（编号规则 %1）").arg(numberingKind));
        vals += QStringLiteral(",?");
        params << code;
    }
    params << key;
    con.exec(QStringLiteral("insert into ") + table + QLatin1Char('(') + columns + QLatin1Char(',') + keyColumn
                 + QStringLiteral(")values(") + vals + QStringLiteral(",?)"),
             params);
    RefuseMissingReferences(con, table, keyColumn + QStringLiteral("=?"), {key}, columns);
    return key;
}

} // namespace

int InsertRecordIn(Connection &con, const QString &table, const QString &columns, const QString &values,
                   const QString &duplicateCondition, const QString &duplicateLabel, const QString &keyColumn,
                   int addCode, int numberingKind, QString *message, const InsertParts &parts)
{
    int drawn = 0;
    return insertRecordIn(con, table, columns, values, duplicateCondition, duplicateLabel, keyColumn, addCode,
                          numberingKind, message, parts, &drawn);
}

QString InsertRecord(int reload, MemTable *target, const QString &table, const QString &columns, const QString &values,
                     const QString &duplicateCondition, const QString &duplicateLabel, const QString &keyColumn,
                     int addCode, int numberingKind, int /*reserved*/, const QString &reloadFrom,
                     const QString &reloadFields, const WriteGuard &guard)
{
    QString msg = SqlInsertValuesProblem(columns, values);
    if (!msg.isEmpty())
        return msg;
    int key = 0;
    try {
        Connection con(sConDefData);
        con.begin();
        RunWriteGuard(con, guard);
        if (insertRecordIn(con, table, columns, values, duplicateCondition, duplicateLabel, keyColumn, addCode,
                           numberingKind, &msg, InsertParts(), &key) > 0)
            con.commit();
    } catch (const CustomException &e) {
        msg = e.text;
        key = 0;
    } catch (const std::exception &e) {
        msg = vdb::withWriteFault(QStringLiteral("保存失败！"), e);
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10001"), ExceptionText(e));
    }
    if (key > 0 && reload > 0 && target) {
        RunQuery(*target, qmOrdered, reloadFrom, reloadFields, keyColumn + QStringLiteral(" asc"), 0, keyColumn, 1,
                 keyColumn + QLatin1Char('=') + QString::number(key));
    }
    return msg;
}

QString UpdateRecord(int reload, MemTable *target, const QString &table, const QString &setList,
                     const QString &existCondition, const QString &duplicateCondition, const QString &updateCondition,
                     const QString &reloadFrom, const QString &keyColumn, const QString &reloadFields,
                     const WriteGuard &guard)
{
    const bool styles = table == QLatin1String("pr_printcfg");
    QString msg = SqlSetListProblem(setList);
    if (!msg.isEmpty())
        return msg;
    try {
        if (updateCondition.trimmed().isEmpty())
            throw DbError(QStringLiteral("拒绝无条件更新整张表：%1").arg(table));
        Connection con(sConDefData);
        // The record and its duplicates are looked for under the writer's lock: nothing can
        // delete the one or add the other before the update commits.
        con.begin();
        RunWriteGuard(con, guard);
        const QString base = QStringLiteral("select count(") + keyColumn + QStringLiteral(") as iCnt from ") + table;
        if (con.scalar(existCondition.isEmpty() ? base : base + QStringLiteral(" where ") + existCondition).toLongLong() == 0) {
            msg = styles ? QStringLiteral("保存失败！该样式不存在！") : QStringLiteral("保存失败！该资料不存在！");
        } else if (con.scalar(duplicateCondition.isEmpty() ? base : base + QStringLiteral(" where ") + duplicateCondition)
                       .toLongLong() >= 1) {
            msg = styles ? QStringLiteral("保存失败！样式名称重复！") : QStringLiteral("保存失败！该资料已存在！");
        } else {
            con.exec(QStringLiteral("update ") + table + QStringLiteral(" set ") + setList + QStringLiteral(" where ")
                     + updateCondition);
            RefuseMissingReferences(con, table, updateCondition, {}, setList);
            con.commit();
        }
    } catch (const CustomException &e) {
        msg = e.text;
    } catch (const std::exception &e) {
        msg = vdb::withWriteFault(QStringLiteral("保存失败！"), e);
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10002"), ExceptionText(e));
    }
    if (msg.isEmpty() && reload > 0 && target) {
        RunQuery(*target, qmOrdered, reloadFrom, reloadFields, keyColumn + QStringLiteral(" asc"), 0, keyColumn, 1,
                 updateCondition);
    }
    return msg;
}

namespace {

// What belongs to the members that condition (on aa_staff) picks and goes with them in their
// delete: their rights and their own grid layouts, and the remembered login of a name that no
// other member keeps. A member added later (a key may come round again after 刷新主键值, a name
// may be given again) starts with nothing of theirs.
void deleteMembersOwnRows(Connection &con, const QString &condition)
{
    const QString members = QStringLiteral("(select staffid from aa_staff where ") + condition + QLatin1Char(')');
    con.exec(QStringLiteral("delete from xt_authoritydetail where staffid in ") + members);
    con.exec(QStringLiteral("delete from aa_stafflvcfg where staffid in ") + members);
    con.exec(QStringLiteral("update xt_userloginpwd set name='',pwd='' where name<>'' and name in (select name from "
                            "aa_staff where ")
             + condition + QStringLiteral(") and name not in (select name from aa_staff where not (") + condition
             + QStringLiteral(") and name is not null)"));
}

} // namespace

QString DeleteRecord(const QString &table, const QString &condition, const WriteGuard &guard)
{
    QString msg;
    try {
        if (condition.trimmed().isEmpty())
            throw DbError(QStringLiteral("拒绝无条件删除整张表：%1").arg(table));
        Connection con(sConDefData);
        con.begin();
        RunWriteGuard(con, guard);
        if (table == QLatin1String("aa_company")) {
            struct Ref { const char *sql; const char *text; };
            static const Ref refs[] = {
                {"select count(saleid) as iCnt from ss_sale where ", "该客户/外协已被业务单据引用，不能删除！"},
                {"select count(outid) as iCnt from ot_out where ", "该客户/外协已被外协单据引用，不能删除！"},
                {"select count(chargeid) as iCnt from ac_charge where ", "该客户/外协已被收付款单据引用，不能删除！"},
            };
            for (const Ref &r : refs) {
                if (con.scalar(QString::fromUtf8(r.sql) + condition).toLongLong() > 0)
                    throw CustomException(QString::fromUtf8(r.text));
            }
        }
        if (table == QLatin1String("aa_staff"))
            deleteMembersOwnRows(con, condition);
        con.exec(QStringLiteral("delete from ") + table + QStringLiteral(" where ") + condition);
        con.commit();
    } catch (const CustomException &e) {
        msg = e.text;
    } catch (const std::exception &e) {
        msg = vdb::withWriteFault(QStringLiteral("删除失败！"), e);
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10003"), ExceptionText(e));
    }
    return msg;
}

// ---------------------------------------------------------------------------
// Passwords

namespace {
bool sodiumReady()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}
} // namespace

QString HashPassword(const QString &password)
{
    if (password.isEmpty())
        return QString();   // no password
    if (!sodiumReady())
        return QString();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, pw.constData(), pw.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return QString();
    return QString::fromLatin1(out);
}

QString PasswordHashPrefix()
{
    return QStringLiteral("$argon2id$v=19$m=%1,t=%2,p=1$")
        .arg(qulonglong(crypto_pwhash_MEMLIMIT_INTERACTIVE / 1024))
        .arg(qulonglong(crypto_pwhash_OPSLIMIT_INTERACTIVE));
}

bool VerifyPassword(const QString &stored, const QString &password)
{
    if (stored.isEmpty())
        return password.isEmpty();
    if (!stored.startsWith(PasswordHashPrefix()) || stored.size() > kLongestPasswordHash || !sodiumReady())
        return false;
    const QByteArray s = stored.toLatin1();
    if (crypto_pwhash_str_needs_rehash(s.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        return false;
    const QByteArray pw = password.toUtf8();
    return crypto_pwhash_str_verify(s.constData(), pw.constData(), pw.size()) == 0;
}

QString NoDuplicateCondition()
{
    return QStringLiteral("1=0");
}

QString CodeDuplicateCondition(const QString &column, const QString &code)
{
    if (code.isEmpty())
        return NoDuplicateCondition();
    return column + QStringLiteral("='") + QuoteSql(code) + QLatin1Char('\'');
}

QString ChangePassword(int mode, const QString &oldPassword, const QString &newPassword, int staffId)
{
    const bool clearing = mode == 0 || mode == 1;
    // The new hash is made before the write: it needs nothing of the book.
    const QString hash = clearing ? QString() : HashPassword(newPassword);
    if (!clearing && !newPassword.isEmpty() && hash.isEmpty())
        return QStringLiteral("保存失败！");
    try {
        Connection con(sConDefData);
        // The operator's state and the old password are read under the writer's lock: a password
        // changed meanwhile in another copy is an old password that no longer matches.
        con.begin();
        CheckOperator(con, staffId, QString());
        const MemTable row = con.select(QStringLiteral("select loginpwd from aa_staff where staffid=?"), {staffId});
        if (row.isEmpty())
            return clearing ? QStringLiteral("操作员不存在！") : QStringLiteral("旧密码错误！");
        // A missing password is an empty one.
        if (!VerifyPassword(row.value(0, 0).toString(), oldPassword))
            return QStringLiteral("旧密码错误！");
        con.exec(QStringLiteral("update aa_staff set loginpwd=? where staffid=?"),
                 {hash.isEmpty() ? QStringLiteral("") : hash, staffId});
        con.commit();
    } catch (const CustomException &e) {
        return e.text;
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10002"), ExceptionText(e));
        return vdb::withWriteFault(QStringLiteral("保存失败！"), e);
    }
    return QString();
}

// ---------------------------------------------------------------------------
// Schema upgrade

void UpgradeDatabaseSchema()
{
    UpgradeDatabaseSchema(vdata::shippedUpgradeStatements());
}

namespace {

// The file's schema version (its 'dbver' row) and that row's key; false when it has none.
bool readDbVersion(Connection &data, int *dbver, qlonglong *accountsetid)
{
    MemTable ver;
    data.select(QStringLiteral("select accountsetid,cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'"), ver);
    if (ver.isEmpty())
        return false;
    *dbver = ver.asString(QStringLiteral("cfgvalues")).trimmed().toInt();
    *accountsetid = ver.asInt(QStringLiteral("accountsetid"));
    return true;
}

} // namespace

void UpgradeDatabaseSchema(const QVector<vdata::UpgradeStatement> &own)
{
    qlonglong recid = 0;
    int pass = 0;
    try {
        Connection data(sConDefData);
        int dbver = 0;
        qlonglong accountsetid = 0;
        if (!readDbVersion(data, &dbver, &accountsetid) || dbver >= iAppDbVer)
            return;
        // Only the program's own statements run against the book: the upgrade file (read
        // without trusting it) must hold exactly those, or nothing is upgraded.
        const QString fault = UpdateFileFault(UpdateFilePath(), own);
        if (!fault.isEmpty()) {
            WriteErrorLog(0, 0, -1, QStringLiteral("U_10002"), fault);
            return;
        }
        // Both passes and the new version go in one transaction: the upgrade applies whole or
        // not at all, and a failed upgrade leaves nothing half-done for the next start. The
        // version is read again under the write lock: a second copy of the program started at
        // the same moment waits here and then finds the file upgraded.
        data.begin();
        if (!readDbVersion(data, &dbver, &accountsetid) || dbver >= iAppDbVer) {
            data.rollback();
            return;
        }
        for (pass = 1; pass <= 2; ++pass) {
            for (int v = dbver + 1; v <= iAppDbVer; ++v) {
                for (const vdata::UpgradeStatement &st : own) {
                    if (st.versionno != v || st.flag != (pass == 1 ? 1 : 0))
                        continue;
                    recid = st.recid;
                    if (st.content.trimmed().isEmpty())
                        continue;
                    data.exec(st.content);
                }
            }
        }
        pass = 3;
        recid = 0;
        data.exec(QStringLiteral("update xt_accountset set cfgvalues=? where accountsetid=?"),
                  {QString::number(iAppDbVer), accountsetid});
        data.commit();
    } catch (const std::exception &e) {
        const QString code = pass == 1 ? QStringLiteral("U_10000") : pass == 2 || pass == 3 ? QStringLiteral("U_10001")
                                                                                           : QStringLiteral("U_10002");
        WriteErrorLog(0, pass == 0 ? 0 : int(recid), -1, code, ExceptionText(e));
    }
    ConvertDataFilePageSize();
}

bool ConvertDataFilePageSize()
{
    int pageSize = vdb::kPageSize;
    try {
        Connection data(sConDefData);
        pageSize = vdb::pageSizeOf(data.handle());
    } catch (const DbError &) {
        return false;
    }
    if (pageSize == vdb::kPageSize)
        return true;
    // The compaction rebuilds the file with the current page size, checks it and swaps it in
    // (it logs a failure; the file is then left as it was).
    return CompactDataFile() == QStringLiteral("压缩成功！");
}
