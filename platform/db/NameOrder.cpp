#include "NameOrder.h"
#include "PinyinTable.h"

#define SQLITE_HAS_CODEC 1
#include <sqlcipher/sqlite3.h>

#include <algorithm>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace vdb {

namespace {

// The rank of each character of the pinyin table (from 1), by code point from `first`; 0 for
// a character that is not in the table.
struct PinyinRanks
{
    char32_t first = 0;
    std::vector<quint16> rank;
};

// The code point of one GB2312 character, or 0 when the converter has none for it.
char32_t gbToCodePoint(iconv_t cv, unsigned char lead, unsigned char trail)
{
    char in[2] = {char(lead), char(trail)};
    unsigned char out[8] = {};
    char *src = in;
    char *dst = reinterpret_cast<char *>(out);
    size_t srcLeft = sizeof in;
    size_t dstLeft = sizeof out;
    iconv(cv, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cv, &src, &srcLeft, &dst, &dstLeft) == size_t(-1) || srcLeft != 0 || sizeof out - dstLeft != 4)
        return 0;
    return char32_t(out[0]) | char32_t(out[1]) << 8 | char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
}

PinyinRanks buildRanks()
{
    struct Entry
    {
        char letter;
        int code;   // row * 100 + column: GB2312 order
        char32_t cp;
    };
    std::vector<Entry> entries;
    entries.reserve(6800);
    iconv_t cv = iconv_open("UTF-32LE", "GBK");
    if (cv == reinterpret_cast<iconv_t>(-1))
        return {};
    for (int row = 16; row <= 87; ++row) {
        for (int column = 1; column <= 94; ++column) {
            const int code = row * 100 + column;
            const char letter = row >= 56 ? kPinyinLevel2[(row - 56) * 94 + column - 1] : PinyinLevel1Initial(code);
            if (letter < 'A' || letter > 'Z')
                continue;
            const char32_t cp = gbToCodePoint(cv, static_cast<unsigned char>(row + 0xA0),
                                              static_cast<unsigned char>(column + 0xA0));
            if (cp >= 0x80)
                entries.push_back({letter, code, cp});
        }
    }
    iconv_close(cv);
    if (entries.empty())
        return {};
    // Level 1 stands before level 2 in GB2312, so within one initial the characters of level 1
    // (in pinyin order) come first, then those of level 2.
    std::sort(entries.begin(), entries.end(), [](const Entry &x, const Entry &y) {
        return x.letter != y.letter ? x.letter < y.letter : x.code < y.code;
    });
    PinyinRanks r;
    const auto [lo, hi] = std::minmax_element(entries.begin(), entries.end(),
                                              [](const Entry &x, const Entry &y) { return x.cp < y.cp; });
    r.first = lo->cp;
    r.rank.assign(size_t(hi->cp - lo->cp) + 1, 0);
    quint16 next = 0;
    for (const Entry &e : entries) {
        quint16 &slot = r.rank[size_t(e.cp - r.first)];
        if (slot == 0)
            slot = ++next;
    }
    return r;
}

const PinyinRanks &pinyinRanks()
{
    static const PinyinRanks ranks = buildRanks();
    return ranks;
}

// A byte that starts no well-formed UTF-8 sequence stands for itself above every code point.
constexpr char32_t kBrokenByte = 0x110000;

char32_t decodeUtf8(const unsigned char *&p, const unsigned char *end)
{
    const unsigned char c = *p++;
    if (c < 0x80)
        return c;
    int more;
    char32_t cp;
    if ((c & 0xE0) == 0xC0) {
        more = 1;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        more = 2;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        more = 3;
        cp = c & 0x07;
    } else {
        return kBrokenByte + c;
    }
    if (end - p < more)
        return kBrokenByte + c;
    for (int i = 0; i < more; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return kBrokenByte + c;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    p += more;
    return cp;
}

// The length of the well-formed multi-byte character at a when b holds the same one there,
// else 0: names that share their start skip it without a look into the table.
inline int sameCharacter(const unsigned char *a, const unsigned char *ea, const unsigned char *b,
                         const unsigned char *eb)
{
    const unsigned char c = *a;
    if (c != *b)
        return 0;
    const int n = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || ea - a < n || eb - b < n)
        return 0;
    for (int i = 1; i < n; ++i)
        if (a[i] != b[i] || (a[i] & 0xC0) != 0x80)
            return 0;
    return n;
}

inline quint32 asciiWeight(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? quint32(c) + 32 : quint32(c);
}

// ASCII below 0x80, the pinyin table from 0x80 on, the rest from 0x10000 on.
inline quint32 weight(char32_t cp, const PinyinRanks &ranks)
{
    if (cp < 0x80)
        return asciiWeight(static_cast<unsigned char>(cp));
    const size_t i = size_t(cp - ranks.first);
    if (cp >= ranks.first && i < ranks.rank.size() && ranks.rank[i] != 0)
        return 0x80 + quint32(ranks.rank[i]);
    return 0x10000 + quint32(cp);
}

int collate(void *, int aLength, const void *a, int bLength, const void *b)
{
    return compareNames(static_cast<const char *>(a), aLength, static_cast<const char *>(b), bLength);
}

} // namespace

int compareNames(const char *a, int aLength, const char *b, int bLength)
{
    const PinyinRanks &ranks = pinyinRanks();
    const auto *pa = reinterpret_cast<const unsigned char *>(a);
    const auto *pb = reinterpret_cast<const unsigned char *>(b);
    const unsigned char *const ea = pa + aLength;
    const unsigned char *const eb = pb + bLength;
    while (pa < ea && pb < eb) {
        if (*pa < 0x80 && *pb < 0x80) {
            const quint32 x = asciiWeight(*pa++);
            const quint32 y = asciiWeight(*pb++);
            if (x != y)
                return x < y ? -1 : 1;
            continue;
        }
        if (const int n = sameCharacter(pa, ea, pb, eb)) {
            pa += n;
            pb += n;
            continue;
        }
        const quint32 x = weight(decodeUtf8(pa, ea), ranks);
        const quint32 y = weight(decodeUtf8(pb, eb), ranks);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (pa < ea)
        return 1;
    if (pb < eb)
        return -1;
    // Equal weights: UTF-8 bytes compare as their code points do.
    const int n = std::min(aLength, bLength);
    const int c = n > 0 ? std::memcmp(a, b, size_t(n)) : 0;
    if (c != 0)
        return c < 0 ? -1 : 1;
    return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

int compareNames(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    return compareNames(x.constData(), int(x.size()), y.constData(), int(y.size()));
}

bool registerNameCollation(sqlite3 *db)
{
    return sqlite3_create_collation_v2(db, kNameCollation, SQLITE_UTF8, nullptr, collate, nullptr) == SQLITE_OK;
}

} // namespace vdb
