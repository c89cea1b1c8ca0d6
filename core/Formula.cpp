#include "Formula.h"

#include "AmountFormat.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

const QString kErrEmpty = QStringLiteral("公式错误，公式为空！");
const QString kErrIllegal = QStringLiteral("公式错误，公式含有非法运算符！");
const QString kErrUnpaired = QString::fromUtf16(u"公式错误，没有配对的\u201D)\u201C！");
const QString kErrMulDivEnds = QStringLiteral("公式错误，首或尾字符是*/运算符！");
const QString kErrTrailAny = QString::fromUtf16(u"公式错误，尾字符是\u201D+-*/\u201D运算符！");
const QString kErrDivZero = QStringLiteral("公式错误，除数为零，无意义！");
const QString kErrTrailPlusMinusQuoted = QString::fromUtf16(u"公式错误，尾字符是\u201C+-\u201D运算符！");
const QString kErrTrailPlusMinus = QStringLiteral("公式错误，尾字符是+-运算符！");
const QString kErrGeneral = QStringLiteral("公式错误！");

// Thrown inside the evaluator for a failure that answers kErrGeneral.
struct FormulaFailure
{
};

bool isPlusMinus(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-');
}

bool isMulDiv(QChar c)
{
    return c == QLatin1Char('*') || c == QLatin1Char('/');
}

bool isOperator(QChar c)
{
    return isPlusMinus(c) || isMulDiv(c);
}

long double toNumber(const QString &text)
{
    double v = 0;
    if (!ParseNumber(text, &v))
        throw FormulaFailure();
    return v;
}

// Intermediate and final results: 15 significant digits, never with an exponent, so that the
// next step can read them again.
QString numberText(long double v)
{
    const double d = double(v);
    if (!std::isfinite(d))
        throw FormulaFailure();
    return PlainNumberText(d);
}

// The right operand of the operator at op ends before the next character isOp accepts (*end;
// the text's end when there is none). Minus signs straight after the operator are taken out of
// the text, each flipping *negate. False, with error set to trailError, when the text ends in
// such an operator.
bool rightOperandEnd(QString &s, int op, bool (*isOp)(QChar), const QString &trailError, int *end, bool *negate,
                     QString &error)
{
    for (;;) {
        int p = s.size();
        for (int i = op + 1; i < s.size(); ++i)
            if (isOp(s.at(i))) {
                p = i;
                break;
            }
        if (p == s.size() - 1) {
            error = trailError;
            return false;
        }
        if (p == op + 1 && s.at(p) == QLatin1Char('-')) {
            s.remove(p, 1);
            *negate = !*negate;
            continue;
        }
        *end = p;
        return true;
    }
}

// Multiplication and division, left to right. A minus sign right after * or / belongs to the
// right operand; a negative product flips the sign in front of it (or gets one).
bool mulDivPass(QString &s, QString &error)
{
    for (;;) {
        int l = -1;
        for (int i = 0; i < s.size(); ++i)
            if (isMulDiv(s.at(i))) {
                l = i;
                break;
            }
        if (l < 0)
            return true;
        if (l == 0 || l == s.size() - 1) {
            error = kErrMulDivEnds;
            return false;
        }
        int t = -1;
        for (int i = l - 1; i >= 0; --i)
            if (isPlusMinus(s.at(i))) {
                t = i;
                break;
            }
        bool negateRight = false;
        int p = 0;
        if (!rightOperandEnd(s, l, isOperator, kErrTrailAny, &p, &negateRight, error))
            return false;
        const QString left = s.mid(t + 1, l - t - 1);
        const QString right = s.mid(l + 1, p - l - 1);
        const bool divide = s.at(l) == QLatin1Char('/');
        if (divide && right == QLatin1String("0")) {
            error = kErrDivZero;
            return false;
        }
        const long double a = toNumber(left);
        long double b = toNumber(right);
        if (negateRight)
            b = -b;
        if (divide && b == 0)
            throw FormulaFailure();   // 0.0, 00: no number comes out of it
        long double v = divide ? a / b : a * b;
        QString head = s.left(t + 1);
        if (v < 0) {
            v = -v;
            if (t < 0)
                head = QStringLiteral("-");
            else
                head[t] = s.at(t) == QLatin1Char('+') ? QLatin1Char('-') : QLatin1Char('+');
        }
        s = head + numberText(v) + s.mid(p);
    }
}

// Addition and subtraction, left to right; a sign at the start belongs to the first number.
bool addSubPass(QString &s, QString &error)
{
    for (;;) {
        bool any = false;
        for (QChar c : s)
            if (isPlusMinus(c)) {
                any = true;
                break;
            }
        if (!any)
            return true;
        int j = -1;
        for (int i = 1; i < s.size(); ++i)
            if (isPlusMinus(s.at(i))) {
                j = i;
                break;
            }
        if (j < 0) {
            s = GeneralNumberText(double(toNumber(s)));
            return true;
        }
        if (j == s.size() - 1) {
            error = kErrTrailPlusMinusQuoted;
            return false;
        }
        bool negateRight = false;
        int p = 0;
        if (!rightOperandEnd(s, j, isPlusMinus, kErrTrailPlusMinus, &p, &negateRight, error))
            return false;
        const long double a = toNumber(s.left(j));
        long double b = toNumber(s.mid(j + 1, p - j - 1));
        if (negateRight)
            b = -b;
        const long double v = s.at(j) == QLatin1Char('+') ? a + b : a - b;
        const QString rest = s.mid(p);
        s = (rest.isEmpty() ? GeneralNumberText(double(v)) : numberText(v)) + rest;
        if (rest.isEmpty())
            return true;
    }
}

QString evaluate(QString s)
{
    s.remove(QLatin1Char(' '));
    if (s.isEmpty())
        return kErrEmpty;
    for (QChar c : s) {
        const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || isOperator(c)
            || c == QLatin1Char('.') || c == QLatin1Char('(') || c == QLatin1Char(')')
            || c == QLatin1Char('[') || c == QLatin1Char(']') || c == QLatin1Char('{')
            || c == QLatin1Char('}');
        if (!ok)
            return kErrIllegal;
    }
    s.replace(QLatin1Char('['), QLatin1Char('('));
    s.replace(QLatin1Char('{'), QLatin1Char('('));
    s.replace(QLatin1Char(']'), QLatin1Char(')'));
    s.replace(QLatin1Char('}'), QLatin1Char(')'));

    // Brackets, innermost first; the result (a number or an error text) takes their place.
    for (int open = s.lastIndexOf(QLatin1Char('(')); open >= 0; open = s.lastIndexOf(QLatin1Char('('))) {
        const int close = s.indexOf(QLatin1Char(')'), open + 1);
        if (close < 0)
            return kErrUnpaired;
        const QString inner = evaluate(s.mid(open + 1, close - open - 1));
        s = s.left(open) + inner + s.mid(close + 1);
    }

    QString error;
    if (!mulDivPass(s, error))
        return error;
    if (!addSubPass(s, error))
        return error;
    return s;
}

} // namespace

QString EvalFormula(const QString &formula)
{
    try {
        return evaluate(formula);
    } catch (...) {
        return kErrGeneral;
    }
}

QString FormulaWithValues(const QString &formula, double width, double height, double qty,
                          double price)
{
    QString s = formula;
    s.replace(QStringLiteral("宽"), PlainNumberText(width));
    s.replace(QStringLiteral("高"), PlainNumberText(height));
    s.replace(QStringLiteral("数量"), PlainNumberText(qty));
    s.replace(QStringLiteral("单价"), PlainNumberText(price));
    return s;
}

double EvalFormulaValue(const QString &formula, double fallback)
{
    double v = 0;
    return ParseNumber(EvalFormula(formula), &v) ? v : fallback;
}

namespace {

// The number ParseNumber reads from PlainNumberText(v): v to 15 significant digits.
double plainNumberRead(double v)
{
    if (v == 0)
        return 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", v);
    return std::strtod(buf, nullptr);
}

} // namespace

bool EvalScaledNumber(double value, QChar op, double operand, double *result)
{
    // The evaluator reads both operands from their texts, works in long double and writes the
    // result back as plain text with 15 significant digits: the same steps without the texts.
    if (!(value >= 0) || !std::isfinite(value) || !std::isfinite(operand) || operand == 0
        || (op != QLatin1Char('*') && op != QLatin1Char('/')))
        return false;
    const long double a = plainNumberRead(value);
    const long double b = plainNumberRead(operand);
    if (b == 0)
        return false;
    const double v = double(op == QLatin1Char('/') ? a / b : a * b);
    if (!std::isfinite(v))
        return false;
    *result = plainNumberRead(v);
    return true;
}
