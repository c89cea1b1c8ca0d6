#include "SqlDialect.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QVector>
#include <cmath>

namespace vdb {

QString quoteSql(const QString &s)
{
    QString r = s;
    r.replace(QLatin1Char('\''), QLatin1String("''"));
    return r;
}

// ---------------------------------------------------------------------------
// Statement translation

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

QString jetDateLiteral(const QString &body)
{
    const QString t = body.trimmed();
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    static const QRegularExpression us(QStringLiteral("^(\\d{1,2})/(\\d{1,2})/(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
    int y = 0, m = 0, d = 0, hh = -1, mm = 0, ss = 0;
    auto mt = iso.match(t);
    if (mt.hasMatch()) {
        y = mt.captured(1).toInt(); m = mt.captured(2).toInt(); d = mt.captured(3).toInt();
        if (!mt.captured(4).isEmpty()) { hh = mt.captured(4).toInt(); mm = mt.captured(5).toInt(); ss = mt.captured(6).toInt(); }
    } else {
        mt = us.match(t);
        if (!mt.hasMatch())
            return QString();
        m = mt.captured(1).toInt(); d = mt.captured(2).toInt(); y = mt.captured(3).toInt();
        if (!mt.captured(4).isEmpty()) { hh = mt.captured(4).toInt(); mm = mt.captured(5).toInt(); ss = mt.captured(6).toInt(); }
    }
    QString out = QStringLiteral("'%1-%2-%3").arg(y, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(d, 2, 10, QLatin1Char('0'));
    if (hh >= 0)
        out += QStringLiteral(" %1:%2:%3").arg(hh, 2, 10, QLatin1Char('0')).arg(mm, 2, 10, QLatin1Char('0')).arg(ss, 2, 10, QLatin1Char('0'));
    out += QLatin1Char('\'');
    return out;
}

QString translateUncached(const QString &in)
{
    QString out;
    out.reserve(in.size() + 16);
    QVector<QString> pending(1);   // limit owed by the select at each paren depth
    const int n = in.size();
    int i = 0;
    auto flushDepth = [&](int depth) {
        if (!pending[depth].isEmpty()) {
            // keep the limit before trailing blanks
            int k = out.size();
            while (k > 0 && out.at(k - 1).isSpace())
                --k;
            out.insert(k, QStringLiteral(" limit ") + pending[depth]);
            pending[depth].clear();
        }
    };
    while (i < n) {
        const QChar c = in.at(i);
        if (c == QLatin1Char('\'')) {           // string literal, '' escapes
            int j = i + 1;
            while (j < n) {
                if (in.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < n && in.at(j + 1) == QLatin1Char('\'')) { j += 2; continue; }
                    break;
                }
                ++j;
            }
            out += in.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('[')) {   // quoted identifier
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('"');
            int j = in.indexOf(close, i + 1);
            if (j < 0) j = n - 1;
            out += in.mid(i, j - i + 1);
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('#')) {
            const int j = in.indexOf(QLatin1Char('#'), i + 1);
            if (j > i) {
                const QString lit = jetDateLiteral(in.mid(i + 1, j - i - 1));
                if (!lit.isEmpty()) {
                    out += lit;
                    i = j + 1;
                    continue;
                }
            }
            out += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('(')) {
            pending.append(QString());
            out += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char(')')) {
            if (pending.size() > 1) {
                flushDepth(pending.size() - 1);
                pending.removeLast();
            }
            out += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char(';')) {
            flushDepth(pending.size() - 1);
            out += c;
            ++i;
            continue;
        }
        if (c == QLatin1Char('&')) {
            out += QLatin1String("||");
            ++i;
            continue;
        }
        if (isWordChar(c) && !c.isDigit()) {
            int j = i;
            while (j < n && isWordChar(in.at(j)))
                ++j;
            const QString word = in.mid(i, j - i);
            const QString lw = word.toLower();
            if (lw == QLatin1String("true")) { out += QLatin1Char('1'); i = j; continue; }
            if (lw == QLatin1String("false")) { out += QLatin1Char('0'); i = j; continue; }
            if (lw == QLatin1String("select")) {
                out += word;
                // look for [distinct] top N
                int k = j;
                auto skipWs = [&](int p) { while (p < n && in.at(p).isSpace()) ++p; return p; };
                auto readWord = [&](int p, int *end) {
                    int q = p;
                    while (q < n && isWordChar(in.at(q))) ++q;
                    *end = q;
                    return in.mid(p, q - p);
                };
                int p = skipWs(k);
                int e = p;
                QString w = readWord(p, &e);
                QString distinct;
                if (w.compare(QLatin1String("distinct"), Qt::CaseInsensitive) == 0) {
                    distinct = in.mid(k, e - k);
                    p = skipWs(e);
                    w = readWord(p, &e);
                }
                if (w.compare(QLatin1String("top"), Qt::CaseInsensitive) == 0) {
                    int q = skipWs(e);
                    int qe = q;
                    while (qe < n && in.at(qe).isDigit()) ++qe;
                    if (qe > q && (qe >= n || !isWordChar(in.at(qe)))) {
                        pending[pending.size() - 1] = in.mid(q, qe - q);
                        out += distinct;
                        i = qe;
                        continue;
                    }
                }
                i = j;
                continue;
            }
            out += word;
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    while (pending.size() > 1) {   // unbalanced: close what is owed
        flushDepth(pending.size() - 1);
        pending.removeLast();
    }
    flushDepth(0);
    return out;
}

} // namespace

QString translateSql(const QString &jetSql)
{
    thread_local QHash<QString, QString> cache;
    auto it = cache.constFind(jetSql);
    if (it != cache.constEnd())
        return *it;
    QString t = translateUncached(jetSql);
    if (cache.size() > 2000)
        cache.clear();
    cache.insert(jetSql, t);
    return t;
}

// ---------------------------------------------------------------------------
// Access functions

namespace {

QString argText(sqlite3_value *v)
{
    const unsigned char *t = sqlite3_value_text(v);
    if (!t)
        return QString();
    return QString::fromUtf8(reinterpret_cast<const char *>(t), sqlite3_value_bytes(v));
}

void resultText(sqlite3_context *ctx, const QString &s)
{
    const QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), b.size(), SQLITE_TRANSIENT);
}

QDateTime argDateTime(sqlite3_value *v)
{
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return {};
    const QString s = argText(v).trimmed();
    QDateTime dt = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    }
    return dt;
}

void fnRight(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    const QString s = argText(a[0]);
    const qint64 n = sqlite3_value_int64(a[1]);
    resultText(ctx, n <= 0 ? QString() : s.right(int(n)));
}

void fnLeft(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    const QString s = argText(a[0]);
    const qint64 n = sqlite3_value_int64(a[1]);
    resultText(ctx, n <= 0 ? QString() : s.left(int(n)));
}

void fnLen(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    sqlite3_result_int64(ctx, argText(a[0]).size());
}

void fnMid(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    const QString s = argText(a[0]);
    const qint64 start = std::max<qint64>(1, sqlite3_value_int64(a[1]));
    const qint64 len = argc > 2 ? sqlite3_value_int64(a[2]) : s.size();
    resultText(ctx, len <= 0 ? QString() : s.mid(int(start - 1), int(len)));
}

void fnInstr3(sqlite3_context *ctx, int, sqlite3_value **a)
{
    const qint64 start = std::max<qint64>(1, sqlite3_value_int64(a[0]));
    if (sqlite3_value_type(a[1]) == SQLITE_NULL || sqlite3_value_type(a[2]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    const QString s = argText(a[1]);
    const QString f = argText(a[2]);
    const int p = s.indexOf(f, int(start - 1));
    sqlite3_result_int64(ctx, p < 0 ? 0 : p + 1);
}

void fnNowDate(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

void fnNow(sqlite3_context *ctx, int, sqlite3_value **)
{
    resultText(ctx, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
}

void fnDatePart(sqlite3_context *ctx, int which, sqlite3_value *v)
{
    const QDateTime dt = argDateTime(v);
    if (!dt.isValid()) { sqlite3_result_null(ctx); return; }
    sqlite3_result_int(ctx, which == 0 ? dt.date().year() : which == 1 ? dt.date().month() : dt.date().day());
}
void fnYear(sqlite3_context *ctx, int, sqlite3_value **a) { fnDatePart(ctx, 0, a[0]); }
void fnMonth(sqlite3_context *ctx, int, sqlite3_value **a) { fnDatePart(ctx, 1, a[0]); }
void fnDay(sqlite3_context *ctx, int, sqlite3_value **a) { fnDatePart(ctx, 2, a[0]); }

qint64 accessDateDiff(const QString &unitIn, const QDateTime &a, const QDateTime &b, bool *ok)
{
    const QString unit = unitIn.trimmed().toLower();
    *ok = true;
    const QDate da = a.date(), db = b.date();
    if (unit == QLatin1String("yyyy"))
        return db.year() - da.year();
    if (unit == QLatin1String("q"))
        return (db.year() * 4 + (db.month() - 1) / 3) - (da.year() * 4 + (da.month() - 1) / 3);
    if (unit == QLatin1String("m"))
        return (db.year() * 12 + db.month()) - (da.year() * 12 + da.month());
    if (unit == QLatin1String("d") || unit == QLatin1String("y"))
        return da.daysTo(db);
    if (unit == QLatin1String("w"))
        return da.daysTo(db) / 7;
    if (unit == QLatin1String("ww")) {
        // calendar weeks: Sundays crossed (weeks start on Sunday)
        auto weekStart = [](const QDate &d) { return d.addDays(-(d.dayOfWeek() % 7)); };
        return weekStart(da).daysTo(weekStart(db)) / 7;
    }
    const qint64 secs = a.secsTo(b);
    if (unit == QLatin1String("h"))
        return (QDateTime(db, QTime(b.time().hour(), 0)).toSecsSinceEpoch()
                - QDateTime(da, QTime(a.time().hour(), 0)).toSecsSinceEpoch()) / 3600;
    if (unit == QLatin1String("n"))
        return (QDateTime(db, QTime(b.time().hour(), b.time().minute())).toSecsSinceEpoch()
                - QDateTime(da, QTime(a.time().hour(), a.time().minute())).toSecsSinceEpoch()) / 60;
    if (unit == QLatin1String("s"))
        return secs;
    *ok = false;
    return 0;
}

void fnDateDiff(sqlite3_context *ctx, int, sqlite3_value **a)
{
    const QDateTime x = argDateTime(a[1]);
    const QDateTime y = argDateTime(a[2]);
    if (!x.isValid() || !y.isValid()) { sqlite3_result_null(ctx); return; }
    bool ok = false;
    const qint64 r = accessDateDiff(argText(a[0]), x, y, &ok);
    if (!ok) { sqlite3_result_error(ctx, "datediff: unknown interval", -1); return; }
    sqlite3_result_int64(ctx, r);
}

void fnDateAdd(sqlite3_context *ctx, int, sqlite3_value **a)
{
    const QString unit = argText(a[0]).trimmed().toLower();
    const qint64 n = sqlite3_value_int64(a[1]);
    QDateTime d = argDateTime(a[2]);
    if (!d.isValid()) { sqlite3_result_null(ctx); return; }
    const bool hadTime = argText(a[2]).trimmed().size() > 10;
    if (unit == QLatin1String("yyyy")) d = d.addYears(int(n));
    else if (unit == QLatin1String("q")) d = d.addMonths(int(n * 3));
    else if (unit == QLatin1String("m")) d = d.addMonths(int(n));
    else if (unit == QLatin1String("d") || unit == QLatin1String("y") || unit == QLatin1String("w")) d = d.addDays(n);
    else if (unit == QLatin1String("ww")) d = d.addDays(n * 7);
    else if (unit == QLatin1String("h")) d = d.addSecs(n * 3600);
    else if (unit == QLatin1String("n")) d = d.addSecs(n * 60);
    else if (unit == QLatin1String("s")) d = d.addSecs(n);
    resultText(ctx, d.toString(hadTime ? QStringLiteral("yyyy-MM-dd hh:mm:ss") : QStringLiteral("yyyy-MM-dd")));
}

QString formatNumber(double v, const QString &pat)
{
    const int dot = pat.indexOf(QLatin1Char('.'));
    int decimals = 0;
    if (dot >= 0)
        for (int k = dot + 1; k < pat.size() && (pat.at(k) == QLatin1Char('0') || pat.at(k) == QLatin1Char('#')); ++k)
            ++decimals;
    const bool group = pat.contains(QLatin1Char(','));
    QString s = QString::number(v, 'f', decimals);
    if (group) {
        const bool neg = s.startsWith(QLatin1Char('-'));
        if (neg) s.remove(0, 1);
        int p = s.indexOf(QLatin1Char('.'));
        if (p < 0) p = s.size();
        for (int k = p - 3; k > 0; k -= 3)
            s.insert(k, QLatin1Char(','));
        if (neg) s.prepend(QLatin1Char('-'));
    }
    return s;
}

void fnFormat(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    const QString pat = argc > 1 ? argText(a[1]) : QString();
    const int t = sqlite3_value_type(a[0]);
    if (t == SQLITE_INTEGER || t == SQLITE_FLOAT) {
        resultText(ctx, pat.isEmpty() ? argText(a[0]) : formatNumber(sqlite3_value_double(a[0]), pat));
        return;
    }
    const QDateTime dt = argDateTime(a[0]);
    if (dt.isValid() && !pat.isEmpty()) {
        // Access date pattern: yyyy yy mm dd hh nn ss (mm is the month, nn the minutes)
        QString qt;
        const QString p = pat;
        for (int k = 0; k < p.size();) {
            auto run = [&](QChar ch) { int e = k; while (e < p.size() && p.at(e).toLower() == ch) ++e; return e - k; };
            const QChar ch = p.at(k).toLower();
            int len = (ch.isLetter()) ? run(ch) : 1;
            if (ch == QLatin1Char('y')) qt += len >= 4 ? QStringLiteral("yyyy") : QStringLiteral("yy");
            else if (ch == QLatin1Char('m')) qt += len >= 2 ? QStringLiteral("MM") : QStringLiteral("M");
            else if (ch == QLatin1Char('d')) qt += len >= 2 ? QStringLiteral("dd") : QStringLiteral("d");
            else if (ch == QLatin1Char('h')) qt += len >= 2 ? QStringLiteral("hh") : QStringLiteral("h");
            else if (ch == QLatin1Char('n')) qt += len >= 2 ? QStringLiteral("mm") : QStringLiteral("m");
            else if (ch == QLatin1Char('s')) qt += len >= 2 ? QStringLiteral("ss") : QStringLiteral("s");
            else { qt += QLatin1Char('\''); qt += p.mid(k, len); qt += QLatin1Char('\''); }
            k += len;
        }
        resultText(ctx, dt.toString(qt));
        return;
    }
    bool ok = false;
    const double d = argText(a[0]).toDouble(&ok);
    if (ok && !pat.isEmpty()) {
        resultText(ctx, formatNumber(d, pat));
        return;
    }
    resultText(ctx, argText(a[0]));
}

void fnIif(sqlite3_context *ctx, int, sqlite3_value **a)
{
    const bool c = sqlite3_value_type(a[0]) != SQLITE_NULL && sqlite3_value_double(a[0]) != 0.0;
    sqlite3_result_value(ctx, c ? a[1] : a[2]);
}

void fnNz(sqlite3_context *ctx, int argc, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) != SQLITE_NULL)
        sqlite3_result_value(ctx, a[0]);
    else if (argc > 1)
        sqlite3_result_value(ctx, a[1]);
    else
        sqlite3_result_int(ctx, 0);
}

void fnIsNull(sqlite3_context *ctx, int, sqlite3_value **a)
{
    sqlite3_result_int(ctx, sqlite3_value_type(a[0]) == SQLITE_NULL ? 1 : 0);
}

void fnCStr(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    if (sqlite3_value_type(a[0]) == SQLITE_FLOAT) {
        resultText(ctx, QString::number(sqlite3_value_double(a[0]), 'g', 15));
        return;
    }
    resultText(ctx, argText(a[0]));
}

void fnCDbl(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    sqlite3_result_double(ctx, argText(a[0]).trimmed().toDouble());
}

void fnCLng(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    // Access rounds half to even when converting to a whole number
    sqlite3_result_int64(ctx, qint64(std::nearbyint(sqlite3_value_double(a[0]))));
}

void fnVal(sqlite3_context *ctx, int, sqlite3_value **a)
{
    const QString s = argText(a[0]).trimmed();
    static const QRegularExpression num(QStringLiteral("^[-+]?\\d*\\.?\\d*"));
    const QString m = num.match(s).captured(0);
    sqlite3_result_double(ctx, m.toDouble());
}

void fnInt(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    sqlite3_result_int64(ctx, qint64(std::floor(sqlite3_value_double(a[0]))));
}

void fnUCase(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    resultText(ctx, argText(a[0]).toUpper());
}

void fnLCase(sqlite3_context *ctx, int, sqlite3_value **a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(ctx); return; }
    resultText(ctx, argText(a[0]).toLower());
}

} // namespace

void registerAccessFunctions(sqlite3 *db)
{
    // None has a side effect or reads anything but its arguments (and the clock): harmless in
    // a file's own statements too.
    const int f = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    const int nd = SQLITE_UTF8 | SQLITE_INNOCUOUS;   // depends on the clock
    sqlite3_create_function(db, "right", 2, f, nullptr, fnRight, nullptr, nullptr);
    sqlite3_create_function(db, "left", 2, f, nullptr, fnLeft, nullptr, nullptr);
    sqlite3_create_function(db, "len", 1, f, nullptr, fnLen, nullptr, nullptr);
    sqlite3_create_function(db, "mid", 2, f, nullptr, fnMid, nullptr, nullptr);
    sqlite3_create_function(db, "mid", 3, f, nullptr, fnMid, nullptr, nullptr);
    sqlite3_create_function(db, "instr", 3, f, nullptr, fnInstr3, nullptr, nullptr);
    sqlite3_create_function(db, "date", 0, nd, nullptr, fnNowDate, nullptr, nullptr);
    sqlite3_create_function(db, "now", 0, nd, nullptr, fnNow, nullptr, nullptr);
    sqlite3_create_function(db, "year", 1, f, nullptr, fnYear, nullptr, nullptr);
    sqlite3_create_function(db, "month", 1, f, nullptr, fnMonth, nullptr, nullptr);
    sqlite3_create_function(db, "day", 1, f, nullptr, fnDay, nullptr, nullptr);
    sqlite3_create_function(db, "datediff", 3, f, nullptr, fnDateDiff, nullptr, nullptr);
    sqlite3_create_function(db, "dateadd", 3, f, nullptr, fnDateAdd, nullptr, nullptr);
    sqlite3_create_function(db, "format", 1, f, nullptr, fnFormat, nullptr, nullptr);
    sqlite3_create_function(db, "format", 2, f, nullptr, fnFormat, nullptr, nullptr);
    sqlite3_create_function(db, "iif", 3, f, nullptr, fnIif, nullptr, nullptr);
    sqlite3_create_function(db, "nz", 1, f, nullptr, fnNz, nullptr, nullptr);
    sqlite3_create_function(db, "nz", 2, f, nullptr, fnNz, nullptr, nullptr);
    sqlite3_create_function(db, "isnull", 1, f, nullptr, fnIsNull, nullptr, nullptr);
    sqlite3_create_function(db, "cstr", 1, f, nullptr, fnCStr, nullptr, nullptr);
    sqlite3_create_function(db, "cdbl", 1, f, nullptr, fnCDbl, nullptr, nullptr);
    sqlite3_create_function(db, "clng", 1, f, nullptr, fnCLng, nullptr, nullptr);
    sqlite3_create_function(db, "cint", 1, f, nullptr, fnCLng, nullptr, nullptr);
    sqlite3_create_function(db, "val", 1, f, nullptr, fnVal, nullptr, nullptr);
    sqlite3_create_function(db, "int", 1, f, nullptr, fnInt, nullptr, nullptr);
    sqlite3_create_function(db, "ucase", 1, f, nullptr, fnUCase, nullptr, nullptr);
    sqlite3_create_function(db, "lcase", 1, f, nullptr, fnLCase, nullptr, nullptr);
}

} // namespace vdb
