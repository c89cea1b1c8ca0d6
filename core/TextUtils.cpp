/*
 * Implements the text helpers with plain QString work: SQL literal quoting, LIKE escaping built on
 * that quoting, ASCII upper-casing, GUID text, 1-based substrings, identity-card birthdays and
 * dropping a last character. LikeText escapes first and quotes last, so the backslashes it adds
 * are never touched by the apostrophe step, and LikeAnyOf appends kLikeEscape so the database
 * reads them as escapes.
 */
#include "TextUtils.h"

#include <QDate>
#include <QUuid>

QString QuoteSql(const QString &s)
{
    QString r = s;
    // Example: O'Brien becomes O''Brien, which reads back as one apostrophe inside a quoted
    // literal.
    r.replace(QLatin1Char('\''), QLatin1String("''"));
    // A NUL would end the statement text inside the literal: it is dropped.
    r.remove(QChar(0));
    return r;
}

QString SqlQuoted(const QString &s)
{
    return QLatin1Char('\'') + QuoteSql(s) + QLatin1Char('\'');
}

QString UpperAscii(const QString &s)
{
    QString r = s;
    for (QChar &c : r) {
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return r;
}

QString LikeText(const QString &s)
{
    QString r;
    r.reserve(s.size() + 8);
    for (const QChar c : s) {
        // Example: 50%_a\b becomes 50\%\_a\\b; the backslash itself is doubled so it cannot escape
        // the character after it.
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            r += QLatin1Char('\\');
        r += c;
    }
    return QuoteSql(r);
}

QString LikeAnyOf(const QStringList &columns, const QString &typed)
{
    const QString t = LikeText(typed);
    QStringList tests;
    for (const QString &c : columns)
        tests << c + QStringLiteral(" like '%") + t + QStringLiteral("%'") + kLikeEscape;
    // One column gives the bare test; several are bracketed so the or-group stays whole inside a
    // larger and-condition.
    if (tests.size() == 1)
        return tests.first();
    return QLatin1Char('(') + tests.join(QStringLiteral(" or ")) + QLatin1Char(')');
}

QString NewGuidText()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString SubStr(const QString &s, int start, int count)
{
    if (count < 1)
        return QString();
    // Example: SubStr("abcdef", 0, 3) clamps start to 1 and gives "abc"; a start of 7 gives empty;
    // mid trims a count that runs past the end.
    if (start < 1)
        start = 1;
    if (start > s.size())
        return QString();
    return s.mid(start - 1, count);
}

QString BirthdayFromIdCard(const QString &card)
{
    if (card.isEmpty())
        return QString();
    QString y, m, d;
    // A 15-character card holds a two-digit year, read as 19xx; an 18-character card holds four
    // digits from offset 6.
    if (card.size() == 15) {
        y = QStringLiteral("19") + card.mid(6, 2);
        m = card.mid(8, 2);
        d = card.mid(10, 2);
    } else if (card.size() == 18) {
        y = card.mid(6, 4);
        m = card.mid(10, 2);
        d = card.mid(12, 2);
    } else {
        return QString();
    }
    // fromString rejects impossible dates such as month 13 or 02-30, and those cards give an empty
    // text.
    const QDate date = QDate::fromString(y + QLatin1Char('-') + m + QLatin1Char('-') + d, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return QString();
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString DropLastChar(const QString &s)
{
    if (s.isEmpty())
        return s;
    return s.left(s.size() - 1);
}
