#pragma once
// The pinyin initials of the GB2312 level-2 characters (rows 56 to 87), generated from a
// pinyin dictionary by tools/gen_pinyin_table.py.

constexpr int kPinyinLevel2Count = 3008;
// Entry (row - 56) * 94 + (column - 1): an upper-case letter, or '[' for stroke and radical
// forms that have none.
extern const char kPinyinLevel2[kPinyinLevel2Count + 1];
