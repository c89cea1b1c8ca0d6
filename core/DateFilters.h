#pragma once
// The quick date filters of the query lists and reports: one set of preset texts turned into
// an SQL condition (quick-filter tree beside a grid) or into a from/to date pair (report
// date pickers). The texts are compared exactly. Pure functions; "today" is a parameter.

#include <QDate>
#include <QString>
#include <QStringList>

// The ten date presets, in menu order: 今日 昨日 本周 上周 本月 上月 本季 上季 今年 去年.
QStringList DatePresetTexts();
// The three bill-state presets: 待审核 已审核 已作废.
QStringList BillStatePresetTexts();

// The condition of a preset on the date column `column`: a range with literal ISO dates of the
// local calendar, so that the column's index serves it ("今日" on 2026-12-12 ->
// "billdate >= '2026-12-12' and billdate < '2026-12-13'"). The periods are those Access's
// datediff counts: a day, a week from Sunday to Saturday, a calendar month, quarter or year,
// the current one or the one before; the rows are those of datediff(unit,column,date())=0/1.
// The bill-state presets give "billstate=0/1/2"; any other text gives "1=1".
QString DateFilterSql(const QString &preset, const QString &column);
QString DateFilterSql(const QString &preset, const QString &column, const QDate &today);
// The period of one of the ten date presets as [from, until): until is the first day after it.
// False (dates unchanged) for any other text.
bool DateFilterPeriod(const QString &preset, const QDate &today, QDate *from, QDate *until);

// The from and to dates of a date preset relative to `today`: weeks run Monday to Sunday,
// quarters are calendar quarters, 本月 and 今年 end today. Returns false and leaves both dates
// unchanged for a text that is not one of the ten date presets.
bool DatePresetRange(const QString &preset, const QDate &today, QDate *from, QDate *to);
// The same with the system date as today.
bool DatePresetRange(const QString &preset, QDate *from, QDate *to);
