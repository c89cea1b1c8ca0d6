/*
 * Reads the welcome page's reminder figures with four one-row aggregate queries run in a fixed
 * order on one reused MemTable, then turns them into the page. LoadWelcomeFigures fills the struct
 * field by field and returns at the first failed query, leaving later fields as they were.
 * FillWelcomeTemplate formats each figure with WelcomeNumberText (the count with QString::number)
 * and puts its bracketed text in place of a $xt_warnN$ placeholder.
 */
#include "WelcomeFigures.h"
#include "DataAccess.h"
#include "DateFilters.h"

#include <cmath>

namespace {

// One figure query; false when it failed (the runner leaves its table closed).
bool figureQuery(vdb::MemTable &t, const QString &from, const QString &fields, const QString &condition)
{
    RunQuery(t, qmUnordered, from, fields, QString(), 0, QString(), 1, condition);
    // The figures are read from row 0, so an empty result counts as a failure too.
    return t.active() && !t.isEmpty();
}

double number(const vdb::MemTable &t, const QString &field)
{
    const QVariant v = t.value(0, field);
    // A SQL sum over no matching rows is NULL; it is read as 0.
    return v.isNull() ? 0.0 : v.toDouble();
}

} // namespace

bool LoadWelcomeFigures(WelcomeFigures *f)
{
    vdb::MemTable t;
    // today's bills as a range on the bill date, so that its index finds them
    const QString today = DateFilterSql(QStringLiteral("今日"), QStringLiteral("billdate"));
    // The condition 1=1 filters nothing, so receivables and payables are summed over every row of
    // aa_company.
    if (!figureQuery(t, QStringLiteral("aa_company a"), QStringLiteral("sum(t_s_amt) as T_Amt"), QStringLiteral("1=1")))
        return false;
    f->dWarnReceivable = number(t, QStringLiteral("T_Amt"));
    if (!figureQuery(t, QStringLiteral("aa_company a"), QStringLiteral("sum(t_f_amt) as T_Amt"), QStringLiteral("1=1")))
        return false;
    f->dWarnPayable = number(t, QStringLiteral("T_Amt"));
    if (!figureQuery(t, QStringLiteral("ss_sale a"), QStringLiteral("count(1) as T_Cnt,sum(factamt) as T_Amt"),
                     QStringLiteral("billstate=1 and ") + today))
        return false;
    // The count comes back through number() as a double and is truncated to int.
    f->iWarnTodayCount = int(number(t, QStringLiteral("T_Cnt")));
    f->dWarnTodayAmount = number(t, QStringLiteral("T_Amt"));
    if (!figureQuery(t, QStringLiteral("ac_charge a"), QStringLiteral("sum(s_amt) as T_Amt"),
                     QStringLiteral("referbilltype=2 and billtype=0 and billstate=1 and ") + today))
        return false;
    f->dWarnTodayReceipt = number(t, QStringLiteral("T_Amt"));
    return true;
}

QString WelcomeNumberText(double value)
{
    // Zero, NaN and infinities all print as "0".
    if (value == 0 || !std::isfinite(value))
        return QStringLiteral("0");
    // 'g' with 15 significant digits keeps 1250.5 as "1250.5" but turns 0.00001 into "1e-05";
    // inside the range below that is redone as "0.000010000000000" and trimmed to "0.00001", while
    // 1e20 stays exponential as "1E+20".
    QString s = QString::number(value, 'g', 15);
    if (s.contains(QLatin1Char('e'))) {
        // keep plain digits where the number allows it
        const double a = std::fabs(value);
        if (a >= 1e-5 && a < 1e15) {
            s = QString::number(value, 'f', 15);
            if (s.contains(QLatin1Char('.'))) {
                // Trailing zeros are cut only after a decimal point, so whole digits such as 1000
                // keep theirs.
                while (s.endsWith(QLatin1Char('0')))
                    s.chop(1);
                if (s.endsWith(QLatin1Char('.')))
                    s.chop(1);
            }
        } else {
            s = s.toUpper();
        }
    }
    return s;
}

QString FillWelcomeTemplate(const QString &templ, const WelcomeFigures &f)
{
    // Each figure is wrapped in brackets: 1250.5 becomes "(1250.5)".
    auto br = [](const QString &s) { return QLatin1Char('(') + s + QLatin1Char(')'); };
    QString page = templ;
    // Every occurrence is replaced, case-sensitively, so a placeholder written in other case stays
    // as it is.
    page.replace(QStringLiteral("$xt_warn1$"), br(WelcomeNumberText(f.dWarnReceivable)), Qt::CaseSensitive);
    page.replace(QStringLiteral("$xt_warn2$"), br(WelcomeNumberText(f.dWarnPayable)), Qt::CaseSensitive);
    page.replace(QStringLiteral("$xt_warn3$"), br(QString::number(f.iWarnTodayCount)), Qt::CaseSensitive);
    page.replace(QStringLiteral("$xt_warn4$"), br(WelcomeNumberText(f.dWarnTodayAmount)), Qt::CaseSensitive);
    page.replace(QStringLiteral("$xt_warn5$"), br(WelcomeNumberText(f.dWarnTodayReceipt)), Qt::CaseSensitive);
    return page;
}
