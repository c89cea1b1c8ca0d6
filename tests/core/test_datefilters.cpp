// Quick date filters: SQL conditions of the preset texts and their from/to dates around
// week, month, quarter and year edges; the range conditions select on a real data file
// exactly the rows that Access's datediff conditions select.

#include "TestSupport.h"

#include "core/DateFilters.h"
#include "core/Globals.h"
#include "platform/db/Database.h"

#include <QtTest>

class TestDateFilters : public QObject
{
    Q_OBJECT

private slots:
    void filterSql_data();
    void filterSql();
    void presetRange_data();
    void presetRange();
    void otherTextsLeaveDatesAlone_data();
    void otherTextsLeaveDatesAlone();
    void presetLists();
    void rangeSelectsDatediffRows_data();
    void rangeSelectsDatediffRows();
};

void TestDateFilters::filterSql_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("sql");
    // 2026-12-12 is a Saturday: the filter's week runs from Sunday 6 to Saturday 12.
    QTest::newRow("今日") << "今日" << "billdate" << "billdate >= '2026-12-12' and billdate < '2026-12-13'";
    QTest::newRow("昨日") << "昨日" << "billdate" << "billdate >= '2026-12-11' and billdate < '2026-12-12'";
    QTest::newRow("本周") << "本周" << "opdate" << "opdate >= '2026-12-06' and opdate < '2026-12-13'";
    QTest::newRow("上周") << "上周" << "opdate" << "opdate >= '2026-11-29' and opdate < '2026-12-06'";
    QTest::newRow("本月") << "本月" << "billdate" << "billdate >= '2026-12-01' and billdate < '2027-01-01'";
    QTest::newRow("上月") << "上月" << "billdate" << "billdate >= '2026-11-01' and billdate < '2026-12-01'";
    QTest::newRow("本季") << "本季" << "billdate" << "billdate >= '2026-10-01' and billdate < '2027-01-01'";
    QTest::newRow("上季") << "上季" << "billdate" << "billdate >= '2026-07-01' and billdate < '2026-10-01'";
    QTest::newRow("今年") << "今年" << "a.billdate" << "a.billdate >= '2026-01-01' and a.billdate < '2027-01-01'";
    QTest::newRow("去年") << "去年" << "billdate" << "billdate >= '2025-01-01' and billdate < '2026-01-01'";
    QTest::newRow("待审核") << "待审核" << "billdate" << "billstate=0";
    QTest::newRow("已审核") << "已审核" << "billdate" << "billstate=1";
    QTest::newRow("已作废") << "已作废" << "billdate" << "billstate=2";
    QTest::newRow("root node") << "全部" << "billdate" << "1=1";
    QTest::newRow("trailing space") << "今日 " << "billdate" << "1=1";
    QTest::newRow("empty") << "" << "billdate" << "1=1";
}

void TestDateFilters::filterSql()
{
    QFETCH(QString, preset);
    QFETCH(QString, column);
    QFETCH(QString, sql);
    QCOMPARE(DateFilterSql(preset, column, QDate(2026, 12, 12)), sql);
}

void TestDateFilters::presetRange_data()
{
    QTest::addColumn<QString>("preset");
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");

    const QDate fri(2024, 5, 31);   // Friday, last day of a quarter's middle month
    QTest::newRow("今日") << "今日" << fri << fri << fri;
    QTest::newRow("昨日") << "昨日" << fri << QDate(2024, 5, 30) << QDate(2024, 5, 30);
    QTest::newRow("本周 friday") << "本周" << fri << QDate(2024, 5, 27) << QDate(2024, 6, 2);
    QTest::newRow("上周 friday") << "上周" << fri << QDate(2024, 5, 20) << QDate(2024, 5, 26);
    QTest::newRow("本月 ends today") << "本月" << fri << QDate(2024, 5, 1) << fri;
    QTest::newRow("上月") << "上月" << fri << QDate(2024, 4, 1) << QDate(2024, 4, 30);
    QTest::newRow("本季 31 May") << "本季" << fri << QDate(2024, 4, 1) << QDate(2024, 6, 30);
    QTest::newRow("上季 31 May") << "上季" << fri << QDate(2024, 1, 1) << QDate(2024, 3, 31);
    QTest::newRow("今年 ends today") << "今年" << fri << QDate(2024, 1, 1) << fri;
    QTest::newRow("去年") << "去年" << fri << QDate(2023, 1, 1) << QDate(2023, 12, 31);

    const QDate sun(2023, 12, 31);  // Sunday, last day of the year
    QTest::newRow("本周 sunday") << "本周" << sun << QDate(2023, 12, 25) << sun;
    QTest::newRow("上周 sunday") << "上周" << sun << QDate(2023, 12, 18) << QDate(2023, 12, 24);
    QTest::newRow("本季 year end") << "本季" << sun << QDate(2023, 10, 1) << sun;
    QTest::newRow("本月 year end") << "本月" << sun << QDate(2023, 12, 1) << sun;

    const QDate newYear(2024, 1, 1);  // Monday
    QTest::newRow("昨日 new year") << "昨日" << newYear << sun << sun;
    QTest::newRow("本周 monday") << "本周" << newYear << newYear << QDate(2024, 1, 7);
    QTest::newRow("上周 monday") << "上周" << newYear << QDate(2023, 12, 25) << sun;
    QTest::newRow("上月 new year") << "上月" << newYear << QDate(2023, 12, 1) << sun;
    QTest::newRow("本季 new year") << "本季" << newYear << newYear << QDate(2024, 3, 31);
    QTest::newRow("上季 new year") << "上季" << newYear << QDate(2023, 10, 1) << sun;
    QTest::newRow("今年 new year") << "今年" << newYear << newYear << newYear;
    QTest::newRow("去年 new year") << "去年" << newYear << QDate(2023, 1, 1) << sun;

    QTest::newRow("上月 leap february") << "上月" << QDate(2024, 3, 31) << QDate(2024, 2, 1)
                                         << QDate(2024, 2, 29);
    QTest::newRow("上月 february") << "上月" << QDate(2023, 3, 1) << QDate(2023, 2, 1)
                                    << QDate(2023, 2, 28);
    QTest::newRow("本季 quarter end") << "本季" << QDate(2024, 3, 31) << QDate(2024, 1, 1)
                                       << QDate(2024, 3, 31);
    QTest::newRow("上季 quarter end") << "上季" << QDate(2024, 3, 31) << QDate(2023, 10, 1)
                                       << QDate(2023, 12, 31);
    QTest::newRow("本季 quarter start") << "本季" << QDate(2024, 7, 1) << QDate(2024, 7, 1)
                                         << QDate(2024, 9, 30);
    QTest::newRow("上季 quarter start") << "上季" << QDate(2024, 7, 1) << QDate(2024, 4, 1)
                                         << QDate(2024, 6, 30);
    QTest::newRow("本季 august") << "本季" << QDate(2024, 8, 15) << QDate(2024, 7, 1)
                                  << QDate(2024, 9, 30);
    QTest::newRow("上周 across a year") << "上周" << QDate(2021, 1, 3) << QDate(2020, 12, 21)
                                         << QDate(2020, 12, 27);
}

void TestDateFilters::presetRange()
{
    QFETCH(QString, preset);
    QFETCH(QDate, today);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QDate f, t;
    QVERIFY(DatePresetRange(preset, today, &f, &t));
    QCOMPARE(f, from);
    QCOMPARE(t, to);
    if (preset.contains(QStringLiteral("周"))) {
        QCOMPARE(f.dayOfWeek(), 1);
        QCOMPARE(t.dayOfWeek(), 7);
    }
}

void TestDateFilters::otherTextsLeaveDatesAlone_data()
{
    QTest::addColumn<QString>("preset");
    QTest::newRow("bill state") << "待审核";
    QTest::newRow("root") << "全部";
    QTest::newRow("trailing space") << "本月 ";
    QTest::newRow("empty") << "";
}

void TestDateFilters::otherTextsLeaveDatesAlone()
{
    QFETCH(QString, preset);
    QDate f(2000, 1, 2), t(2000, 3, 4);
    QVERIFY(!DatePresetRange(preset, QDate(2024, 5, 31), &f, &t));
    QCOMPARE(f, QDate(2000, 1, 2));
    QCOMPARE(t, QDate(2000, 3, 4));
}

void TestDateFilters::presetLists()
{
    const QStringList dates = DatePresetTexts();
    QCOMPARE(dates.size(), 10);
    for (const QString &p : dates) {
        QDate f, t;
        QVERIFY2(DatePresetRange(p, QDate(2024, 5, 31), &f, &t), qPrintable(p));
        QVERIFY(f <= t);
        QVERIFY(DateFilterSql(p, QStringLiteral("c")).startsWith(QStringLiteral("c >= '")));
    }
    const QStringList states = BillStatePresetTexts();
    QCOMPARE(states.size(), 3);
    for (int i = 0; i < states.size(); ++i)
        QCOMPARE(DateFilterSql(states.at(i), QStringLiteral("c")), QStringLiteral("billstate=%1").arg(i));
    // Today as the system date: 今日 is today.
    const QDate before = QDate::currentDate();
    QDate f, t;
    QVERIFY(DatePresetRange(QStringLiteral("今日"), &f, &t));
    QVERIFY(f == before || f == QDate::currentDate());
}

void TestDateFilters::rangeSelectsDatediffRows_data()
{
    QTest::addColumn<QDate>("today");
    QTest::newRow("saturday") << QDate(2026, 12, 12);
    QTest::newRow("sunday, year end") << QDate(2023, 12, 31);
    QTest::newRow("monday, new year") << QDate(2024, 1, 1);
    QTest::newRow("quarter end") << QDate(2024, 3, 31);
    QTest::newRow("quarter start") << QDate(2024, 7, 1);
    QTest::newRow("leap day") << QDate(2024, 2, 29);
    QTest::newRow("week across years") << QDate(2021, 1, 2);
    QTest::newRow("mid quarter") << QDate(2024, 5, 15);
}

void TestDateFilters::rangeSelectsDatediffRows()
{
    QFETCH(QDate, today);
    TestProgramDir dir;
    QVERIFY2(dir.ok(), qPrintable(dir.error()));
    vdb::Connection c(sConDefData);
    c.exec(QStringLiteral("create table t_dates (id integer primary key, d datetime text)"));
    // every day from 15 months before to 3 months after today, at midnight and just before
    // the next one, and a few rows without a usable date
    c.begin();
    int id = 0;
    for (QDate d = today.addMonths(-15); d <= today.addMonths(3); d = d.addDays(1)) {
        c.exec(QStringLiteral("insert into t_dates values(?,?)"), {++id, d.toString(QStringLiteral("yyyy-MM-dd"))});
        c.exec(QStringLiteral("insert into t_dates values(?,?)"),
               {++id, d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59")});
    }
    c.exec(QStringLiteral("insert into t_dates values(?,null)"), {++id});
    c.exec(QStringLiteral("insert into t_dates values(?,'')"), {++id});
    c.commit();

    struct Old { const char16_t *preset; const char *unit; int diff; };
    static const Old olds[] = {
        {u"今日", "d", 0},  {u"昨日", "d", 1},  {u"本周", "ww", 0}, {u"上周", "ww", 1},   {u"本月", "m", 0},
        {u"上月", "m", 1},  {u"本季", "q", 0},  {u"上季", "q", 1},  {u"今年", "yyyy", 0}, {u"去年", "yyyy", 1},
    };
    auto ids = [&c](const QString &cond) {
        const vdb::MemTable t = c.select(QStringLiteral("select id from t_dates where ") + cond + QStringLiteral(" order by id"));
        QList<qlonglong> r;
        for (int i = 0; i < t.rowCount(); ++i)
            r << t.value(i, 0).toLongLong();
        return r;
    };
    for (const Old &o : olds) {
        const QString preset = QString::fromUtf16(o.preset);
        const QString before = QStringLiteral("datediff('%1',d,'%2')=%3")
                                   .arg(QLatin1String(o.unit), today.toString(QStringLiteral("yyyy-MM-dd")))
                                   .arg(o.diff);
        const QList<qlonglong> expected = ids(before);
        QVERIFY2(!expected.isEmpty(), qPrintable(preset));
        QCOMPARE(ids(DateFilterSql(preset, QStringLiteral("d"), today)), expected);
    }
}

QTEST_GUILESS_MAIN(TestDateFilters)
#include "test_datefilters.moc"
