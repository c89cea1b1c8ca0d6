#pragma once
// The order of names a person reads: by pinyin, as a Chinese reader looks a name up.
//
// Registered on every connection as the collation PINYIN; a list of names says so in its
// order ("name collate PINYIN asc"). Codes, dates and keys keep the order of their columns.
// Tables and indexes never name it, so a data file still opens in a tool without it.
//
// Character by character:
// - ASCII first, letters without regard to case (as NOCASE compares them);
// - then the Chinese characters of the pinyin table (PinyinTable.h), by their initial; within
//   one initial the level-1 characters in their GB2312 order (full pinyin), then those of
//   level 2 in theirs (by radical);
// - then every other character, by code point.
// A name that is the start of another comes first. Names that are equal by these weights (only
// the case of ASCII letters differs) are ordered by code point, so the order is total.

#include <QString>

struct sqlite3;

namespace vdb {

constexpr const char *kNameCollation = "PINYIN";

// Registers the collation PINYIN on the connection (done by every open of this layer).
bool registerNameCollation(sqlite3 *db);

// The collation's comparison of two UTF-8 texts: below, equal to or above 0.
int compareNames(const char *a, int aLength, const char *b, int bLength);
int compareNames(const QString &a, const QString &b);

} // namespace vdb
