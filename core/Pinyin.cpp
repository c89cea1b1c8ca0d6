// Pinyin initials (mnemonic codes, 助记码) of names, worked out on the GBK form of the text.

#include "TextUtils.h"
#include "platform/db/PinyinTable.h"

#include <cerrno>
#include <iconv.h>

namespace {

// Owns one iconv conversion descriptor and closes it on destruction. Copying is deleted so the
// descriptor is closed only once.
class Iconv
{
public:
    Iconv(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (ok())
            iconv_close(cd_);
    }
    Iconv(const Iconv &) = delete;
    Iconv &operator=(const Iconv &) = delete;
    // iconv_open returns (iconv_t)-1 on failure, so that value means there is no descriptor to use
    // or close.
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t handle() const { return cd_; }

private:
    iconv_t cd_;
};

// Length of the UTF-8 sequence that starts with byte b.
int utf8Length(unsigned char b)
{
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    // Continuation bytes and invalid lead bytes count as 1, so a skip always moves forward.
    return 1;
}

// Converts with iconv; a character that the target cannot represent (or a broken input
// sequence) becomes `replacement`, and the conversion goes on behind it.
QByteArray convert(const char *to, const char *from, const QByteArray &in, bool inputIsUtf8,
                   const QByteArray &replacement)
{
    Iconv cv(to, from);
    if (!cv.ok())
        return QByteArray();
    QByteArray out;
    out.reserve(in.size() * 2 + 8);
    char *src = const_cast<char *>(in.constData());
    size_t srcLeft = size_t(in.size());
    char buf[256];
    while (srcLeft > 0) {
        char *dst = buf;
        size_t dstLeft = sizeof buf;
        const size_t r = iconv(cv.handle(), &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, int(dst - buf));
        if (r != size_t(-1))
            continue;
        // E2BIG only means buf is full. What was written has already been appended, so the loop
        // simply converts again.
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: skip one input character.
        size_t skip = 1;
        // GBK input is skipped one byte at a time. UTF-8 input skips the whole sequence, so one
        // bad character gives one replacement.
        if (inputIsUtf8)
            skip = size_t(utf8Length(static_cast<unsigned char>(*src)));
        if (skip > srcLeft)
            skip = srcLeft;
        src += skip;
        srcLeft -= skip;
        out.append(replacement);
        // Resets the descriptor's shift state after a skipped character.
        iconv(cv.handle(), nullptr, nullptr, nullptr, nullptr);
    }
    char *dst = buf;
    size_t dstLeft = sizeof buf;
    // Flushes any closing shift sequence the target encoding needs.
    iconv(cv.handle(), nullptr, nullptr, &dst, &dstLeft);
    out.append(buf, int(dst - buf));
    return out;
}

} // namespace

QByteArray PinyinInitialsGbk(const QByteArray &gbk)
{
    QByteArray out;
    out.reserve(gbk.size());
    const int n = gbk.size();
    int i = 0;
    while (i < n) {
        const unsigned char lead = static_cast<unsigned char>(gbk.at(i));
        // Bytes 0x01 to 0x7F pass through unchanged. Every other byte is read together with the
        // byte after it as one two-byte character.
        if (lead >= 0x01 && lead <= 0x7F) {
            out.append(char(lead));
            ++i;
            continue;
        }
        const bool hasTrail = i + 1 < n;
        const unsigned char trail = hasTrail ? static_cast<unsigned char>(gbk.at(i + 1)) : 0;
        // Worked example: lead 0xB0 with trail 0xA1 gives row 16, column 1 and code 1601, which is
        // the key passed to PinyinLevel1Initial.
        const int row = int(lead) - 160;
        const int column = trail >= 0x80 ? int(trail) - 160 : int(trail) + 96;
        const int code = row * 100 + column;
        if (const char letter = PinyinLevel1Initial(code)) {
            out.append(letter);
        } else {
            // This equals (row - 56) * 94 + (column - 1), the entry layout of kPinyinLevel2. Rows
            // below 56 give a negative index and are not looked up.
            const int index = row * 94 + column - 5265;
            if (index >= 0 && index < kPinyinLevel2Count) {
                out.append(kPinyinLevel2[index]);
            } else {
                // A character found in neither table is copied as its two bytes. The output
                // therefore mixes ASCII letters with GBK pairs.
                out.append(char(lead));
                if (hasTrail)
                    out.append(char(trail));
            }
        }
        i += 2;
    }
    return out;
}

QString PinyinInitials(const QString &s)
{
    if (s.isEmpty())
        return QString();
    // Characters that GBK cannot hold become "?" before the lookup. The result is converted back
    // from GBK, so the copied pairs come out as characters again.
    const QByteArray gbk = convert("GBK", "UTF-8", s.toUtf8(), true, QByteArrayLiteral("?"));
    const QByteArray code = PinyinInitialsGbk(gbk);
    return QString::fromUtf8(convert("UTF-8", "GBK", code, false, QByteArrayLiteral("?")));
}
