#include "AmountFormat.h"

#include "Globals.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The value as 15 significant decimal digits: value = 0.D1..D15 shifted so that D1 sits at
// 10^exp (value = D1.D2..D15 x 10^exp).
struct Decimal15
{
    bool negative = false;
    std::string digits;   // exactly 15 digits, the first non-zero unless the value is 0
    int exp = 0;
};

Decimal15 toDecimal15(double v)
{
    Decimal15 d;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", v);   // "-d.dddddddddddddde+XX"
    const char *p = buf;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            d.digits.push_back(*p);
    if (*p == 'e')
        d.exp = std::atoi(p + 1);
    return d;
}

QString nonFinite(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

// Adds one unit in the last place of a string of decimal digits.
void incrementDigits(std::string &s)
{
    int i = int(s.size()) - 1;
    while (i >= 0) {
        if (s[i] == '9') {
            s[i] = '0';
            --i;
        } else {
            ++s[i];
            return;
        }
    }
    s.insert(s.begin(), '1');
}

// Significant digits without trailing zeros, and the text fixed or scientific.
QString shortText(double value, bool allowScientific)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    if (value == 0)
        return QStringLiteral("0");
    Decimal15 d = toDecimal15(value);
    std::string digits = d.digits;
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string out;
    if (d.negative)
        out.push_back('-');
    if (allowScientific && (d.exp > 14 || d.exp < -5)) {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back('.');
            out.append(digits, 1, std::string::npos);
        }
        out.push_back('E');
        out.append(std::to_string(d.exp));
        return QString::fromLatin1(out.c_str());
    }
    if (d.exp < 0) {
        out.append("0.");
        out.append(std::size_t(-d.exp - 1), '0');
        out.append(digits);
    } else {
        const std::size_t intLen = std::size_t(d.exp) + 1;
        if (digits.size() <= intLen) {
            out.append(digits);
            out.append(intLen - digits.size(), '0');
        } else {
            out.append(digits, 0, intLen);
            out.push_back('.');
            out.append(digits, intLen, std::string::npos);
        }
    }
    return QString::fromLatin1(out.c_str());
}

} // namespace

QString FormatFixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    if (decimals < 0)
        decimals = 0;
    const Decimal15 d = toDecimal15(value);
    // Integer and fraction digits of the 15-digit decimal value.
    std::string intPart, frac;
    if (d.exp >= 0) {
        const std::size_t intLen = std::size_t(d.exp) + 1;
        if (d.digits.size() <= intLen) {
            intPart = d.digits + std::string(intLen - d.digits.size(), '0');
        } else {
            intPart = d.digits.substr(0, intLen);
            frac = d.digits.substr(intLen);
        }
    } else {
        intPart = "0";
        frac = std::string(std::size_t(-d.exp - 1), '0') + d.digits;
    }
    const char next = std::size_t(decimals) < frac.size() ? frac[std::size_t(decimals)] : '0';
    if (frac.size() < std::size_t(decimals))
        frac.append(std::size_t(decimals) - frac.size(), '0');
    frac.resize(std::size_t(decimals));
    std::string all = intPart + frac;
    if (next >= '5')
        incrementDigits(all);   // half away from zero: the sign is applied afterwards
    intPart = all.substr(0, all.size() - std::size_t(decimals));
    frac = all.substr(all.size() - std::size_t(decimals));
    std::size_t firstNonZero = intPart.find_first_not_of('0');
    intPart = firstNonZero == std::string::npos ? std::string("0") : intPart.substr(firstNonZero);
    const bool shownNonZero = all.find_first_not_of('0') != std::string::npos;
    std::string out;
    if (d.negative && shownNonZero)
        out.push_back('-');
    out += intPart;
    if (decimals > 0) {
        out.push_back('.');
        out += frac;
    }
    return QString::fromLatin1(out.c_str());
}

QString GeneralNumberText(double value)
{
    return shortText(value, true);
}

QString PlainNumberText(double value)
{
    return shortText(value, false);
}

bool ParseNumber(const QString &text, double *value)
{
    // [blanks][sign](digits[.digits] | .digits)[(E|e)[sign]digits][blanks]
    const int n = text.size();
    int i = 0;
    auto isDigit = [&text](int k) { return text.at(k) >= QLatin1Char('0') && text.at(k) <= QLatin1Char('9'); };
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    const int begin = i;
    if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    int mantissaDigits = 0;
    while (i < n && isDigit(i)) {
        ++i;
        ++mantissaDigits;
    }
    if (i < n && text.at(i) == QLatin1Char('.')) {
        ++i;
        while (i < n && isDigit(i)) {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < n && (text.at(i) == QLatin1Char('E') || text.at(i) == QLatin1Char('e'))) {
        ++i;
        if (i < n && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
            ++i;
        int expDigits = 0;
        while (i < n && isDigit(i)) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    const int end = i;
    while (i < n && text.at(i) == QLatin1Char(' '))
        ++i;
    if (i != n)
        return false;
    bool ok = false;
    const double v = text.mid(begin, end - begin).toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    if (value)
        *value = v;
    return true;
}

QString FormatBySetting(double value, int setting)
{
    if (setting >= 0 && setting <= 6)
        return FormatFixed(value, setting);
    return GeneralNumberText(value);
}

QString FormatAmount(double amount)
{
    return FormatBySetting(amount, iAmtPoint);
}

QString FormatArea(double area)
{
    return FormatBySetting(area, iMAreaPoint);
}

static double readBack(const QString &text, double original)
{
    double v = 0;
    return ParseNumber(text, &v) ? v : original;
}

double AmountRounded(double amount)
{
    return readBack(FormatAmount(amount), amount);
}

double AreaRounded(double area)
{
    return readBack(FormatArea(area), area);
}

QString DigitAtPlace(const QString &text, int place, int lastPlace)
{
    const int L = text.size();
    // 1-based position in the text -> character
    auto at = [&text](int pos) { return pos >= 1 && pos <= text.size() ? QString(text.at(pos - 1)) : QString(); };
    if (place == 0)
        return at(L);
    if (place == 1)
        return at(L - 1);
    if (place == 2)
        return at(L - 3);
    if (place >= 3 && place < lastPlace)
        return L >= place + 2 ? at(L - (place + 1)) : QString();
    if (place == lastPlace)
        return L >= lastPlace + 2 ? text.left(L - (lastPlace + 1)) : QString();
    return QString();
}

QString AmountBoxDigit(int place, double amount, const QString &currencyMark)
{
    return DigitAtPlace(currencyMark + FormatFixed(amount, 2), place, 13);
}

QString AmountBoxDigit(int place, double amount)
{
    return AmountBoxDigit(place, amount, sAmtUnit);
}
