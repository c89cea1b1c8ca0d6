/*
 * Supplies the fixed choice lists for bill numbering, repairs a bill rule whose code type or start
 * number is not among them, builds a sample bill number from a rule, and checks a typed setting
 * value against its key's allowed range. The check returns an empty string when the value is
 * accepted, else a message naming the setting by caption, or by key when there is no caption.
 */
#include "SysCfgRules.h"

#include <cmath>

QStringList CodeTypeChoices()
{
    return {QStringLiteral("年"), QStringLiteral("年月"), QStringLiteral("月年"), QStringLiteral("年月日"),
            QStringLiteral("月日年"), QStringLiteral("自定义")};
}

QStringList SeparatorChoices()
{
    return {QString(), QStringLiteral("-"), QStringLiteral(".")};
}

QStringList StartNoChoices()
{
    return {QStringLiteral("01"), QStringLiteral("001"), QStringLiteral("0001"), QStringLiteral("00001"),
            QStringLiteral("000001"), QStringLiteral("0000001"), QStringLiteral("00000001")};
}

void NormaliseBillRule(BillRule &rule)
{
    // Matching is exact, so an unlisted start number such as "1" becomes "0001" and an unknown
    // code type becomes 自定义.
    if (!CodeTypeChoices().contains(rule.codetype))
        rule.codetype = QStringLiteral("自定义");
    if (!StartNoChoices().contains(rule.startno))
        rule.startno = QStringLiteral("0001");
}

QString BillNumberExample(const BillRule &rule, const QDate &today)
{
    BillRule r = rule;
    // The change is made on a copy, so the caller's rule keeps departmentlimit while the prefix is
    // built with an empty department.
    r.departmentlimit = false;
    return BillCodePrefix(r, today, QString()) + r.startno;
}

namespace {

bool wholeNumber(const QString &value, qlonglong *out)
{
    const QString v = value.trimmed();
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok)
        *out = n;
    // Trimming lets " 12 " pass, while "1.5" or "12a" fail; *out is written only when the parse
    // succeeds.
    return ok && !v.isEmpty();
}

QString named(const QString &caption, const QString &cfgKey)
{
    return QStringLiteral("【%1】").arg(caption.isEmpty() ? cfgKey : caption);
}

} // namespace

QString CheckSettingValue(const QString &cfgKey, const QString &caption, const QString &value)
{
    // Keys are matched trimmed and without regard to case; any key not listed below passes
    // unchecked.
    const QString key = cfgKey.trimmed().toLower();
    qlonglong n = 0;
    if (key == QLatin1String("pagesize")) {
        if (!wholeNumber(value, &n) || n < 1 || n > 1000)
            return named(caption, cfgKey) + QStringLiteral("的值必须是1到1000之间的整数，请重新输入！");
    } else if (key == QLatin1String("amtpoint") || key == QLatin1String("mareapoint")) {
        // For example "-1" and "6" pass, while "7" or "-2" are refused.
        if (!wholeNumber(value, &n) || n < -1 || n > 6)
            return named(caption, cfgKey) + QStringLiteral("的值必须是-1到6之间的整数，请重新输入！");
    } else if (key == QLatin1String("amtminus") || key == QLatin1String("printfixed")
               || key == QLatin1String("repeatprint") || key == QLatin1String("lower2upper")
               || key == QLatin1String("editbillcode") || key == QLatin1String("editbilldate")) {
        if (!wholeNumber(value, &n) || (n != 0 && n != 1))
            return named(caption, cfgKey) + QStringLiteral("的值只能是0或1，请重新输入！");
    } else if (key == QLatin1String("taxrate")) {
        bool ok = false;
        const double d = value.trimmed().toDouble(&ok);
        // Infinities and NaN are refused; "0.13" passes, while "1" and "-0.1" do not.
        if (!ok || !std::isfinite(d) || d < 0 || d >= 1)
            return named(caption, cfgKey) + QStringLiteral("的值必须是不小于0且小于1的小数（如0.13表示13%），请重新输入！");
    }
    return QString();
}
