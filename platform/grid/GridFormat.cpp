#include "platform/grid/GridFormat.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridStyles.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <cmath>
#include <cstring>

namespace vgrid {

// ---------------------------------------------------------------------------
// Column descriptions

GridColumn GridColumn::text(const QString &field, const QString &caption, int width, bool readOnly)
{
    GridColumn c;
    c.field = field;
    c.caption = caption;
    c.width = width;
    c.readOnly = readOnly;
    c.editor = EditorKind::Text;
    return c;
}

GridColumn GridColumn::number(const QString &field, const QString &caption, int width,
                              const QString &format)
{
    GridColumn c;
    c.field = field;
    c.caption = caption;
    c.width = width;
    c.editor = EditorKind::Currency;
    c.displayFormat = format;
    c.decimals = formatMaxDecimals(format);
    return c;
}

EditorKind editorKindFromCode(int code)
{
    return code >= 0 && code <= 8 ? EditorKind(code) : EditorKind::None;
}

SummaryKind summaryKindFromCode(int code)
{
    return code >= 0 && code <= 5 ? SummaryKind(code) : SummaryKind::None;
}

SummaryPosition summaryPositionFromCode(int code)
{
    return code == 1 ? SummaryPosition::Group : SummaryPosition::Footer;
}

QString editorPropertiesClass(int code)
{
    static const char *const names[] = {"TcxTextEditProperties",      "TcxImageProperties",
                                        "TcxCheckBoxProperties",      "TcxImageComboBoxProperties",
                                        "TcxCurrencyEditProperties",  "TcxPopupEditProperties",
                                        "TcxDateEditProperties",      "TcxCalcEditProperties",
                                        "TcxComboBoxProperties"};
    if (code < 0 || code > 8)
        return QString();
    return QString::fromLatin1(names[code]);
}

// ---------------------------------------------------------------------------
// Styles

GridStyles GridStyles::standard()
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    QFont bold = f;
    bold.setBold(true);
    const QColor infoTip(0xFF, 0xFF, 0xE1);
    const QColor windowBg(Qt::white);
    const QColor windowText(Qt::black);

    GridStyles s;
    s.content = {f, infoTip, std::nullopt};
    s.contentEven = {f, std::nullopt, std::nullopt};
    s.contentOdd = {f, infoTip, std::nullopt};
    s.header = {f, std::nullopt, windowText};
    s.selection = {bold, QColor(0xFF, 0xFF, 0x00), QColor(0x80, 0x00, 0x00)};
    s.footer = {bold, windowBg, QColor(0xFF, 0x00, 0x00)};
    s.group = {bold, windowBg, QColor(0x00, 0x00, 0xFF)};
    // 8454143 is $0080FFFF in BGR order: red FF, green FF, blue 80.
    s.groupSummary = {bold, QColor(0xFF, 0xFF, 0x80), QColor(0xFF, 0x00, 0xFF)};
    return s;
}

// ---------------------------------------------------------------------------
// FormatFloat

static QStringList splitSections(const QString &format)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (QChar ch : format) {
        if (!quote.isNull()) {
            cur += ch;
            if (ch == quote)
                quote = QChar();
            continue;
        }
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            quote = ch;
            cur += ch;
        } else if (ch == QLatin1Char(';')) {
            out << cur;
            cur.clear();
        } else {
            cur += ch;
        }
    }
    out << cur;
    return out;
}

static NumberPattern parseSection(const QString &s)
{
    NumberPattern p;
    bool inDigits = false;   // a digit place has been seen
    bool afterPoint = false;
    QString pendingLiteral;  // literal text seen after the first digit place
    QString plain;           // the section without quotes (literal-only sections)
    for (int i = 0; i < s.size(); ++i) {
        const QChar ch = s[i];
        if (ch == QLatin1Char('"') || ch == QLatin1Char('\'')) {
            const int end = s.indexOf(ch, i + 1);
            const QString lit = end < 0 ? s.mid(i + 1) : s.mid(i + 1, end - i - 1);
            (inDigits ? pendingLiteral : p.prefix) += lit;
            plain += lit;
            i = end < 0 ? s.size() : end;
            continue;
        }
        plain += ch;
        if (ch == QLatin1Char('0') || ch == QLatin1Char('#')) {
            inDigits = true;
            p.hasDigits = true;
            // Literals between digit places go after the number.
            if (afterPoint) {
                ++p.maxDec;
                if (ch == QLatin1Char('0'))
                    p.minDec = p.maxDec;
            } else if (ch == QLatin1Char('0')) {
                ++p.minInt;
            }
        } else if (ch == QLatin1Char('.')) {
            if (!afterPoint) {
                afterPoint = true;
                inDigits = true;
            } else {
                (inDigits ? pendingLiteral : p.prefix) += ch;
            }
        } else if (ch == QLatin1Char(',')) {
            p.grouping = true;
        } else {
            (inDigits ? pendingLiteral : p.prefix) += ch;
        }
    }
    p.suffix = pendingLiteral;
    if (!p.hasDigits) {
        p.literal = plain;
        p.prefix.clear();
        p.suffix.clear();
        p.grouping = false;
    }
    return p;
}

QVector<NumberPattern> parseNumberFormat(const QString &format)
{
    // A grid formats every number of a column with the column's one format, page after page:
    // each format is parsed once per thread. The few formats of the layouts fit; an unusual run
    // of many starts the memo again.
    thread_local QHash<QString, QVector<NumberPattern>> parsed;
    const auto it = parsed.constFind(format);
    if (it != parsed.constEnd())
        return it.value();
    QVector<NumberPattern> out;
    const QStringList secs = splitSections(format);
    for (int i = 0; i < secs.size() && i < 3; ++i)
        out << parseSection(secs[i]);
    if (parsed.size() >= 256)
        parsed.clear();
    parsed.insert(format, out);
    return out;
}

int formatMaxDecimals(const QString &format)
{
    const QVector<NumberPattern> p = parseNumberFormat(format);
    if (p.isEmpty() || !p[0].hasDigits)
        return -1;
    return p[0].maxDec;
}

// Digits of |value| rounded to `decimals` places, half away from zero, after taking the value
// to 15 significant digits. Returns integer and fraction digit strings.
static void roundDigits(double value, int decimals, QString *intPart, QString *fracPart)
{
    const double a = std::fabs(value);
    if (a == 0.0 || !std::isfinite(a)) {
        *intPart = QStringLiteral("0");
        *fracPart = QString(decimals, QLatin1Char('0'));
        return;
    }
    const QString e = QString::number(a, 'e', 14);   // d.dddddddddddddde+XX
    const int ePos = e.indexOf(QLatin1Char('e'));
    QString digits = e.left(ePos);
    digits.remove(QLatin1Char('.'));
    int exp10 = e.mid(ePos + 1).toInt();   // value = d.ddd * 10^exp10
    int intDigits = exp10 + 1;             // digits before the point (may be <= 0)
    const int keep = intDigits + decimals; // significant digits to keep
    if (keep < 0) {
        digits.clear();
    } else if (keep < digits.size()) {
        const bool up = digits[keep] >= QLatin1Char('5');
        digits.truncate(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0) {
                if (digits[i] == QLatin1Char('9')) {
                    digits[i] = QLatin1Char('0');
                    --i;
                } else {
                    digits[i] = QChar(digits[i].unicode() + 1);
                    break;
                }
            }
            if (i < 0) {
                digits.prepend(QLatin1Char('1'));
                ++intDigits;
            }
        }
    }
    // Lay the digits out around the point.
    QString ip, fp;
    if (intDigits <= 0) {
        ip = QStringLiteral("0");
        fp = QString(-intDigits, QLatin1Char('0')) + digits;
    } else {
        ip = digits.left(intDigits);
        if (ip.size() < intDigits)
            ip += QString(intDigits - ip.size(), QLatin1Char('0'));
        fp = digits.mid(intDigits);
    }
    if (fp.size() < decimals)
        fp += QString(decimals - fp.size(), QLatin1Char('0'));
    fp.truncate(decimals);
    while (ip.size() > 1 && ip[0] == QLatin1Char('0'))
        ip.remove(0, 1);
    *intPart = ip;
    *fracPart = fp;
}

QString columnNumberFormat(const GridColumn &column)
{
    if (column.displayFormat.isEmpty() && (column.editor == EditorKind::Currency || column.editor == EditorKind::Calc)
        && column.decimals >= 0)
        return column.decimals > 0 ? QStringLiteral("0.") + QString(column.decimals, QLatin1Char('0')) : QStringLiteral("0");
    return column.displayFormat;
}

double shownNumber(const QString &format, double value)
{
    if (!std::isfinite(value))
        return value;
    const int decimals = format.isEmpty() ? -1 : formatMaxDecimals(format);
    if (decimals < 0)
        return QString::number(value, 'g', 15).toDouble();
    QString ip, fp;
    roundDigits(value, decimals, &ip, &fp);
    const double a = (fp.isEmpty() ? ip : ip + QLatin1Char('.') + fp).toDouble();
    return value < 0 ? -a : a;
}

static QString applyPattern(double value, const NumberPattern &p, bool withMinus)
{
    if (!p.hasDigits)
        return p.literal;
    QString ip, fp;
    roundDigits(value, p.maxDec, &ip, &fp);
    while (fp.size() > p.minDec && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    if (ip == QLatin1String("0") && p.minInt == 0)
        ip.clear();
    while (ip.size() < p.minInt)
        ip.prepend(QLatin1Char('0'));
    if (p.grouping && ip.size() > 3) {
        QString g;
        const int n = ip.size();
        for (int i = 0; i < n; ++i) {
            if (i > 0 && (n - i) % 3 == 0)
                g += QLatin1Char(',');
            g += ip[i];
        }
        ip = g;
    }
    QString num = ip;
    if (!fp.isEmpty())
        num += QLatin1Char('.') + fp;
    if (num.isEmpty())
        num = QStringLiteral("0");
    const bool zero = !std::any_of(num.begin(), num.end(), [](QChar c) { return c >= QLatin1Char('1') && c <= QLatin1Char('9'); });
    QString out = p.prefix + num + p.suffix;
    if (withMinus && value < 0 && !zero)
        out.prepend(QLatin1Char('-'));
    return out;
}

static QString formatNumberOnce(double value, const QString &format);

QString formatNumber(double value, const QString &format)
{
    if (format.isEmpty())
        return QString::number(value, 'g', 15);
    // A list shows the same amounts again and again (0.00, a price, a quantity), page after page
    // and at every repaint: each is formatted once per thread while the memo lasts.
    thread_local QHash<std::pair<quint64, QString>, QString> formatted;
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    const std::pair<quint64, QString> key(bits, format);
    const auto it = formatted.constFind(key);
    if (it != formatted.constEnd())
        return it.value();
    if (formatted.size() >= 4096)
        formatted.clear();
    const QString text = formatNumberOnce(value, format);
    formatted.insert(key, text);
    return text;
}

static QString formatNumberOnce(double value, const QString &format)
{
    const QVector<NumberPattern> secs = parseNumberFormat(format);
    const NumberPattern &pos = secs[0];
    // The zero section applies when the value shows as zero in the first section.
    if (secs.size() >= 3 && (secs[2].hasDigits || !secs[2].literal.isEmpty())) {
        QString ip, fp;
        roundDigits(value, pos.hasDigits ? pos.maxDec : 0, &ip, &fp);
        const QString all = ip + fp;
        if (!std::any_of(all.begin(), all.end(), [](QChar c) { return c != QLatin1Char('0'); }))
            return applyPattern(0.0, secs[2], false);
    }
    if (value < 0 && secs.size() >= 2 && (secs[1].hasDigits || !secs[1].literal.isEmpty()))
        return applyPattern(-value, secs[1], false);
    return applyPattern(value, pos, true);
}

QString excelNumberFormat(const QString &format, int decimals)
{
    if (format.trimmed().isEmpty()) {
        if (decimals > 0)
            return QStringLiteral("0.") + QString(decimals, QLatin1Char('0'));
        return decimals == 0 ? QStringLiteral("0") : QString();
    }
    const QVector<NumberPattern> secs = parseNumberFormat(format);
    if (!secs[0].hasDigits)
        return QString();
    auto quote = [](const QString &lit) {
        if (lit.isEmpty())
            return QString();
        QString q = lit;
        q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + q + QLatin1Char('"');
    };
    QStringList parts;
    for (const NumberPattern &p : secs) {
        if (!p.hasDigits) {
            parts << quote(p.literal);
            continue;
        }
        QString ip = p.minInt > 0 ? QString(p.minInt, QLatin1Char('0')) : QStringLiteral("#");
        if (p.grouping)
            ip = p.minInt > 0 ? QStringLiteral("#,##0") : QStringLiteral("#,###");
        QString dec;
        if (p.maxDec > 0)
            dec = QLatin1Char('.') + QString(p.minDec, QLatin1Char('0'))
                  + QString(p.maxDec - p.minDec, QLatin1Char('#'));
        parts << quote(p.prefix) + ip + dec + quote(p.suffix);
    }
    return parts.join(QLatin1Char(';'));
}

// ---------------------------------------------------------------------------
// Cell texts

bool isNumericType(vdb::FieldType t)
{
    return t == vdb::FieldType::Integer || t == vdb::FieldType::Number;
}

static bool isNumberVariant(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

QString cellText(const GridColumn &column, const QVariant &value, vdb::FieldType type)
{
    if (value.isNull() || !value.isValid())
        return QString();
    switch (column.editor) {
    case EditorKind::ImageCombo:
        for (const ImageComboItem &it : column.imageItems) {
            if (it.value == value
                || (isNumberVariant(value) && it.value.canConvert<double>()
                    && it.value.toDouble() == value.toDouble())
                || it.value.toString() == value.toString())
                return column.showDescriptions ? it.text : QString();
        }
        return QString();
    case EditorKind::CheckBox:
    case EditorKind::Image:
        return QString();
    default:
        break;
    }
    if (value.typeId() == QMetaType::QDate)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        if (type == vdb::FieldType::Date || column.editor == EditorKind::Date)
            return dt.toString(dt.time() == QTime(0, 0) ? QStringLiteral("yyyy-MM-dd")
                                                        : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    const bool numeric = isNumberVariant(value);
    if (numeric) {
        const QString fmt = columnNumberFormat(column);
        if (!fmt.isEmpty())
            return formatNumber(value.toDouble(), fmt);
        if (value.typeId() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 15);
        return value.toString();
    }
    Q_UNUSED(type);
    return value.toString();
}

QString summaryText(const SummaryItem &item, const QVariant &value, vdb::FieldType type,
                    const GridColumn &column)
{
    if (!item.isSet())
        return QString();
    const QVector<NumberPattern> p = parseNumberFormat(item.format);
    if (!item.format.isEmpty() && !p[0].hasDigits)
        return p[0].literal;   // "合计", "小计"
    if (value.isNull() || !value.isValid())
        return QString();
    if (item.kind == SummaryKind::Count)
        return item.format.isEmpty() ? QString::number(value.toLongLong())
                                     : formatNumber(value.toDouble(), item.format);
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime
        || value.typeId() == QMetaType::QString)
        return cellText(column, value, type);
    if (!item.format.isEmpty())
        return formatNumber(value.toDouble(), item.format);
    if (!column.displayFormat.isEmpty())
        return formatNumber(value.toDouble(), column.displayFormat);
    return QString::number(value.toDouble(), 'g', 15);
}

// ---------------------------------------------------------------------------
// Expressions for the calculator editor

namespace {
struct ExprParser {
    const QString &s;
    int i = 0;
    bool ok = true;
    explicit ExprParser(const QString &t) : s(t) {}
    void skip()
    {
        while (i < s.size() && s[i].isSpace())
            ++i;
    }
    double expr()
    {
        double v = term();
        for (;;) {
            skip();
            if (i < s.size() && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-'))) {
                const QChar op = s[i++];
                const double r = term();
                v = op == QLatin1Char('+') ? v + r : v - r;
            } else {
                return v;
            }
        }
    }
    double term()
    {
        double v = factor();
        for (;;) {
            skip();
            if (i < s.size() && (s[i] == QLatin1Char('*') || s[i] == QLatin1Char('/')
                                 || s[i] == QChar(0xD7) || s[i] == QChar(0xF7))) {
                const QChar op = s[i++];
                const double r = factor();
                if (op == QLatin1Char('*') || op == QChar(0xD7)) {
                    v *= r;
                } else {
                    if (r == 0.0)
                        ok = false;
                    else
                        v /= r;
                }
            } else {
                return v;
            }
        }
    }
    double factor()
    {
        skip();
        if (i >= s.size()) {
            ok = false;
            return 0;
        }
        if (s[i] == QLatin1Char('-')) {
            ++i;
            return -factor();
        }
        if (s[i] == QLatin1Char('+')) {
            ++i;
            return factor();
        }
        double v = 0;
        if (s[i] == QLatin1Char('(')) {
            ++i;
            v = expr();
            skip();
            if (i < s.size() && s[i] == QLatin1Char(')'))
                ++i;
            else
                ok = false;
        } else {
            const int start = i;
            while (i < s.size() && (s[i].isDigit() || s[i] == QLatin1Char('.')))
                ++i;
            bool good = false;
            v = s.mid(start, i - start).toDouble(&good);
            if (!good)
                ok = false;
        }
        skip();
        if (i < s.size() && s[i] == QLatin1Char('%')) {
            ++i;
            v /= 100.0;
        }
        return v;
    }
};
} // namespace

bool evaluateExpression(const QString &text, double *result)
{
    QString t = text.trimmed();
    t.remove(QLatin1Char(','));
    if (t.isEmpty())
        return false;
    ExprParser p(t);
    const double v = p.expr();
    p.skip();
    if (!p.ok || p.i != t.size() || !std::isfinite(v))
        return false;
    *result = v;
    return true;
}

} // namespace vgrid
