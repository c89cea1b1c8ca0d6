#include "DateFilters.h"

namespace {

QDate firstOfMonth(const QDate &d)
{
    return QDate(d.year(), d.month(), 1);
}

QDate lastOfMonth(const QDate &d)
{
    return QDate(d.year(), d.month(), d.daysInMonth());
}

// Monday of the week of d (Monday 1 .. Sunday 7).
QDate mondayOf(const QDate &d)
{
    return d.addDays(1 - d.dayOfWeek());
}

// First and last day of the calendar quarter of d.
void quarterOf(const QDate &d, QDate *from, QDate *to)
{
    const int firstMonth = (d.month() - 1) / 3 * 3 + 1;
    *from = QDate(d.year(), firstMonth, 1);
    *to = lastOfMonth(QDate(d.year(), firstMonth + 2, 1));
}

} // namespace

QStringList DatePresetTexts()
{
    return {QStringLiteral("今日"), QStringLiteral("昨日"), QStringLiteral("本周"),
            QStringLiteral("上周"), QStringLiteral("本月"), QStringLiteral("上月"),
            QStringLiteral("本季"), QStringLiteral("上季"), QStringLiteral("今年"),
            QStringLiteral("去年")};
}

QStringList BillStatePresetTexts()
{
    return {QStringLiteral("待审核"), QStringLiteral("已审核"), QStringLiteral("已作废")};
}

bool DateFilterPeriod(const QString &preset, const QDate &today, QDate *from, QDate *until)
{
    QDate f, u;
    if (preset == QStringLiteral("今日")) {
        f = today;
        u = f.addDays(1);
    } else if (preset == QStringLiteral("昨日")) {
        f = today.addDays(-1);
        u = today;
    } else if (preset == QStringLiteral("本周") || preset == QStringLiteral("上周")) {
        // the filter's weeks start on Sunday (Access counts week boundaries so)
        f = today.addDays(-(today.dayOfWeek() % 7));
        if (preset == QStringLiteral("上周"))
            f = f.addDays(-7);
        u = f.addDays(7);
    } else if (preset == QStringLiteral("本月") || preset == QStringLiteral("上月")) {
        f = firstOfMonth(today);
        if (preset == QStringLiteral("上月"))
            f = f.addMonths(-1);
        u = f.addMonths(1);
    } else if (preset == QStringLiteral("本季") || preset == QStringLiteral("上季")) {
        QDate to;
        quarterOf(today, &f, &to);
        if (preset == QStringLiteral("上季"))
            f = f.addMonths(-3);
        u = f.addMonths(3);
    } else if (preset == QStringLiteral("今年") || preset == QStringLiteral("去年")) {
        f = QDate(today.year() - (preset == QStringLiteral("去年") ? 1 : 0), 1, 1);
        u = f.addYears(1);
    } else {
        return false;
    }
    *from = f;
    *until = u;
    return true;
}

QString DateFilterSql(const QString &preset, const QString &column, const QDate &today)
{
    QDate from, until;
    if (DateFilterPeriod(preset, today, &from, &until)) {
        const QString iso = QStringLiteral("yyyy-MM-dd");
        return QStringLiteral("%1 >= '%2' and %1 < '%3'").arg(column, from.toString(iso), until.toString(iso));
    }
    const QStringList states = BillStatePresetTexts();
    const int state = states.indexOf(preset);
    if (state >= 0)
        return QStringLiteral("billstate=%1").arg(state);
    return QStringLiteral("1=1");
}

QString DateFilterSql(const QString &preset, const QString &column)
{
    return DateFilterSql(preset, column, QDate::currentDate());
}

bool DatePresetRange(const QString &preset, const QDate &today, QDate *from, QDate *to)
{
    QDate f, t;
    if (preset == QStringLiteral("今日")) {
        f = t = today;
    } else if (preset == QStringLiteral("昨日")) {
        f = t = today.addDays(-1);
    } else if (preset == QStringLiteral("本周")) {
        f = mondayOf(today);
        t = f.addDays(6);
    } else if (preset == QStringLiteral("上周")) {
        f = mondayOf(mondayOf(today).addDays(-1));
        t = f.addDays(6);
    } else if (preset == QStringLiteral("本月")) {
        f = firstOfMonth(today);
        t = today;
    } else if (preset == QStringLiteral("上月")) {
        const QDate last = firstOfMonth(today).addDays(-1);
        f = firstOfMonth(last);
        t = last;
    } else if (preset == QStringLiteral("本季")) {
        quarterOf(today, &f, &t);
    } else if (preset == QStringLiteral("上季")) {
        QDate thisFrom, thisTo;
        quarterOf(today, &thisFrom, &thisTo);
        quarterOf(thisFrom.addDays(-1), &f, &t);
    } else if (preset == QStringLiteral("今年")) {
        f = QDate(today.year(), 1, 1);
        t = today;
    } else if (preset == QStringLiteral("去年")) {
        f = QDate(today.year() - 1, 1, 1);
        t = QDate(today.year() - 1, 12, 31);
    } else {
        return false;
    }
    if (from)
        *from = f;
    if (to)
        *to = t;
    return true;
}

bool DatePresetRange(const QString &preset, QDate *from, QDate *to)
{
    return DatePresetRange(preset, QDate::currentDate(), from, to);
}
