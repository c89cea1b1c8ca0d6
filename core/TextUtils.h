#pragma once
// Small text helpers: SQL quoting, pinyin initials (mnemonic codes), GUID text, safe
// substrings, the birthday in an identity-card number, dropping a trailing character.
// Pure functions (the GUID excepted); any thread.

#include <QByteArray>
#include <QString>
#include <QStringList>

// Every apostrophe doubled and every NUL character dropped; no quotes added around the text.
QString QuoteSql(const QString &s);
// The text as an SQL literal: between apostrophes, its own apostrophes doubled.
QString SqlQuoted(const QString &s);
// ASCII letters a-z made upper case; every other character as it is.
QString UpperAscii(const QString &s);
// Search text for a LIKE pattern: the escape character '\', '%' and '_' are preceded by '\'
// and every apostrophe is doubled, so the typed text matches itself literally. Use it with
// kLikeEscape after the pattern: "a.name like '%" + LikeText(k) + "%'" + kLikeEscape.
QString LikeText(const QString &s);
inline const QString kLikeEscape = QStringLiteral(" escape '\\'");
// The search condition "column like '%text%'" with the text taken literally, for each column,
// joined with " or " and bracketed when there are several.
QString LikeAnyOf(const QStringList &columns, const QString &typed);
// Mnemonic code of a name: the pinyin initial of each Chinese character (GB2312 level 1
// and 2), other characters unchanged.
QString PinyinInitials(const QString &s);
// The byte-level core of PinyinInitials, on GBK bytes.
QByteArray PinyinInitialsGbk(const QByteArray &gbk);
// A new GUID as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}, upper case, 38 characters.
QString NewGuidText();
// 1-based substring with safe bounds.
QString SubStr(const QString &s, int start, int count);
// "yyyy-mm-dd" from a 15- or 18-character identity-card number, or an empty text.
QString BirthdayFromIdCard(const QString &card);
// The text without its last character.
QString DropLastChar(const QString &s);
