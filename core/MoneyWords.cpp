/*
 * Turns amounts into Chinese capital money words and digit-box text, rounds amounts through their
 * decimal text, and reads the amounts the operator types. MoneyToChineseUpper works on the
 * two-decimal text from FormatFixed, not on the double. A small state machine splits that text
 * into a sign, integer digits and fraction digits. Each integer digit is then written with its
 * place word from kPlaces, and zeros are held back until a nonzero digit needs a single 零. All the
 * readers go through ParseNumber, and the overloads without a flag take the amtminus setting from
 * bAmtMinus.
 */
#include "MoneyWords.h"

#include "AmountFormat.h"
#include "Globals.h"

#include <cmath>

namespace {

// Indexed by digit value, so kNumerals[7] is the word for 7.
const char16_t *const kNumerals[10] = {u"零", u"壹", u"贰", u"叁", u"肆",
                                       u"伍", u"陆", u"柒", u"捌", u"玖"};

// Place words by place counted from the units place (index 1 = 元). Places 18 to 20 go on
// as 拾, 佰, 仟 of 亿亿.
const char16_t *const kPlaces[21] = {u"",   u"元", u"拾", u"佰", u"仟", u"万", u"拾",
                                     u"佰", u"仟", u"亿", u"拾", u"佰", u"仟", u"万亿",
                                     u"拾", u"佰", u"仟", u"亿亿", u"拾", u"佰", u"仟"};

QString word(const char16_t *w)
{
    return QString::fromUtf16(w);
}

} // namespace

double RoundAmount(int mode, double amount)
{
    int decimals = 2;
    // Outside mode 2 the decimals come from the amount's own general text. For example, "1.5" has
    // one digit after the point, so the amount is formatted with 1 decimal. A text with no point,
    // or with five or more digits after it, keeps 2.
    if (mode != 2) {
        const QString g = GeneralNumberText(amount);
        const int point = g.indexOf(QLatin1Char('.'));
        if (point >= 0) {
            int n = 0;
            // Counts only the digits that directly follow the point and stops at the first
            // non-digit.
            for (int i = point + 1; i < g.size() && g.at(i).isDigit(); ++i)
                ++n;
            if (n >= 1 && n <= 4)
                decimals = n;
        }
    }
    double v = 0;
    // Rounds by formatting to text and reading the text back, so the result is the double nearest
    // that decimal text.
    if (!ParseNumber(FormatFixed(amount, decimals), &v))
        return amount;   // not a number: nothing to round
    return v;
}

QString MoneyToChineseUpper(double amount)
{
    const QString s = FormatFixed(amount, 2);
    // A text longer than 30 characters is refused before it is parsed.
    if (s.isEmpty() || s.size() > 30)
        return QString();

    // A first digit of 0 goes to LeadZero, which accepts only a point or the end, so "01" is an
    // error. Only LeadZero, IntDigits and FracDigits may end the text, so "-", "5." and an empty
    // text all give an empty result.
    enum State { Start, Sign, LeadZero, IntDigits, Point, FracDigits, Done, Error };
    State st = Start;
    bool negative = false;
    QString intDigits, fracDigits;
    for (int i = 0; i <= s.size() && st != Done && st != Error; ++i) {
        if (i == s.size()) {
            st = (st == LeadZero || st == IntDigits || st == FracDigits) ? Done : Error;
            break;
        }
        const QChar c = s.at(i);
        if (c == QLatin1Char('-')) {
            if (st == Start) {
                negative = true;
                st = Sign;
            } else {
                st = Error;
            }
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            switch (st) {
            case Start:
            case Sign:
                intDigits += c;
                st = c == QLatin1Char('0') ? LeadZero : IntDigits;
                break;
            case IntDigits:
                intDigits += c;
                break;
            case Point:
            case FracDigits:
                fracDigits += c;
                st = FracDigits;
                break;
            default:
                st = Error;   // a second integer digit behind a leading 0
            }
        } else if (c == QLatin1Char('.')) {
            st = (st == LeadZero || st == IntDigits) ? Point : Error;
        } else {
            st = Error;
        }
    }
    if (st != Done)
        return QString();

    // Pads a single fraction digit so that both the 角 and the 分 digit can be read below.
    if (fracDigits.size() == 1)
        fracDigits += QLatin1Char('0');
    const bool noFraction = fracDigits.isEmpty() || fracDigits == QLatin1String("00");

    QString r;
    if (negative)
        r += word(u"负");
    const int n = intDigits.size();
    // kPlaces has no word beyond place 20.
    if (n > 20)
        return QString();
    bool pendingZero = false;
    for (int k = 0; k < n; ++k) {
        const int p = n - k;                       // place of this digit, 1 = units
        const int digit = intDigits.at(k).unicode() - '0';
        // g is the place within a group of four. g == 0 marks the places that end a group: 1, 5,
        // 9, 13 and 17, which are 元, 万, 亿, 万亿 and 亿亿.
        const int g = (p - 1) % 4;
        // A zero inside a group is held back. One 零 is written only if a nonzero digit follows, so
        // 1005 gives 壹仟零伍元.
        if (digit == 0 && g != 0) {
            pendingZero = true;
        } else if (digit == 0) {
            // A lone integer 0 writes 零元 only when there are no fractions either, so 0.5 gives
            // just 伍角.
            if (n == 1) {
                if (noFraction)
                    r += word(u"零") + word(u"元");
            } else if (p == 1) {
                r += word(kPlaces[1]);
            } else {
                // A zero at the end of a group still writes the group word if any of the up to
                // three higher digits in its group is nonzero. So 1000000 gives 壹佰万, while in
                // 100000001 the empty 万 group writes nothing.
                bool above = false;
                for (int q = p + 1; q <= p + 3 && q <= n; ++q)
                    if (intDigits.at(n - q) != QLatin1Char('0'))
                        above = true;
                if (above)
                    r += word(kPlaces[p]);
            }
            // Clearing the pending zero here means a run of zeros that ends at a group end writes
            // no 零. For example, 10000 gives 壹万元整.
            pendingZero = false;
        } else {
            if (pendingZero) {
                r += word(u"零");
                pendingZero = false;
            }
            r += word(kNumerals[digit]) + word(kPlaces[p]);
        }
    }

    if (noFraction) {
        r += word(u"整");
    } else {
        const int tenths = fracDigits.at(0).unicode() - '0';
        const int hundredths = fracDigits.at(1).unicode() - '0';
        // When there is no integer part, no 零 comes before the fen: 0.05 gives 伍分. With an integer
        // part, 12.05 puts 零 between 元 and 伍分.
        const bool belowOne = n == 1 && intDigits.at(0) == QLatin1Char('0');
        if (tenths != 0)
            r += word(kNumerals[tenths]) + word(u"角");
        else if (!belowOne)
            r += word(u"零");
        if (hundredths != 0)
            r += word(kNumerals[hundredths]) + word(u"分");
    }
    return r;
}

QString AmountPlaceDigit(int place, double amount)
{
    return DigitAtPlace(FormatFixed(amount, 2), place, 9);
}

QString DigitsToChineseUpper(const QString &text)
{
    if (text.size() == 1) {
        const QChar c = text.at(0);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            return word(kNumerals[c.unicode() - '0']);
        if (c == QLatin1Char('-'))
            return word(u"负");
    }
    return word(kNumerals[0]);
}

QString CheckAmountText(const QString &text, bool allowNegative)
{
    double v = 0;
    // Any text that ParseNumber refuses becomes "0". Accepted text is returned exactly as typed,
    // without trimming.
    if (!ParseNumber(text, &v))
        return QStringLiteral("0");
    if (v < 0 && !allowNegative)
        return QStringLiteral("0");
    return text;
}

QString CheckAmountText(const QString &text)
{
    return CheckAmountText(text, bAmtMinus);
}

AmountInput ReadAmountInput(const QString &text, bool allowNegative, double *value)
{
    double v = 0;
    if (!ParseNumber(text, &v))
        return AmountInput::NotANumber;
    // The size check runs before the sign check, so a large negative amount reports TooLarge even
    // where negative amounts are refused.
    if (std::fabs(v) >= 1e15)
        return AmountInput::TooLarge;
    if (v < 0 && !allowNegative)
        return AmountInput::Negative;
    if (value)
        *value = v == 0 ? 0.0 : v;
    return AmountInput::Ok;
}

AmountInput ReadAmountInput(const QString &text, double *value)
{
    return ReadAmountInput(text, bAmtMinus, value);
}

QString AmountInputMessage(const QString &fieldName, AmountInput result)
{
    switch (result) {
    case AmountInput::Ok:
        return QString();
    case AmountInput::NotANumber:
        return fieldName + QStringLiteral("不是有效的金额，请重新输入！");
    case AmountInput::Negative:
        return fieldName + QStringLiteral("不能为负数，请重新输入！");
    case AmountInput::TooLarge:
        return fieldName + QStringLiteral("超出允许的范围，请重新输入！");
    }
    // Reached only for a value that is none of the named enumerators.
    return QString();
}

QString AmountSqlText(double amount)
{
    // Writing 0.0 for any zero keeps a "-0" out of the SQL text.
    return PlainNumberText(amount == 0 ? 0.0 : amount);
}
