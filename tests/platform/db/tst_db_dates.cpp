// Dates read from stored text into a memory table's date and date-time fields: the stored
// forms become the same date, and text that is no date becomes an empty value.
#include "platform/db/MemTable.h"

#include <QtTest>

using vdb::FieldType;

class TestDbDates : public QObject {
    Q_OBJECT
private slots:
    void textToDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        QTest::newRow("date") << "2026-10-01" << QDate(2026, 10, 1);
        QTest::newRow("date and time") << "2026-10-01 10:00:00" << QDate(2026, 10, 1);
        QTest::newRow("blanks around") << "  2026-12-31 " << QDate(2026, 12, 31);
        QTest::newRow("leap day") << "2024-02-29" << QDate(2024, 2, 29);
        QTest::newRow("no such day") << "2026-02-30" << QDate();
        QTest::newRow("month 13") << "2026-13-01" << QDate();
        QTest::newRow("one-digit month") << "2026-1-05" << QDate();
        QTest::newRow("letters") << "2026-1a-05" << QDate();
        QTest::newRow("zero date") << "0000-00-00" << QDate();
        QTest::newRow("empty") << "" << QDate();
        QTest::newRow("ISO date and time") << "2026-10-01T08:30:00" << QDate(2026, 10, 1);
    }
    void textToDate()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(vdb::coerce(text, FieldType::Date).toDate(), date);
        QCOMPARE(vdb::coerce(text, FieldType::Date).isNull(), !date.isValid());
        if (date.isValid())
            QCOMPARE(vdb::coerce(text, FieldType::DateTime).toDateTime().date(), date);
    }

    // A date-time field keeps the time of day and reads as the local time it was written in.
    void textToDateTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("dateTime");
        QTest::newRow("stored form") << "2026-10-01 08:30:05" << QDateTime(QDate(2026, 10, 1), QTime(8, 30, 5));
        QTest::newRow("last second of a year") << "2025-12-31 23:59:59" << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59));
        QTest::newRow("blanks around") << " 2026-10-01 00:00:00 " << QDateTime(QDate(2026, 10, 1), QTime(0, 0));
        QTest::newRow("date alone") << "2026-10-01" << QDateTime(QDate(2026, 10, 1), QTime(0, 0));
        QTest::newRow("ISO form") << "2026-10-01T08:30:00" << QDateTime(QDate(2026, 10, 1), QTime(8, 30));
        QTest::newRow("one-digit hour") << "2026-10-01 8:30:05" << QDateTime(QDate(2026, 10, 1), QTime(0, 0));
        QTest::newRow("hour 24: the next day") << "2026-10-01 24:00:00" << QDateTime(QDate(2026, 10, 2), QTime(0, 0));
        QTest::newRow("minute 60") << "2026-10-01 10:60:00" << QDateTime(QDate(2026, 10, 1), QTime(0, 0));
        QTest::newRow("letters in the time") << "2026-10-01 1a:30:00" << QDateTime(QDate(2026, 10, 1), QTime(0, 0));
        QTest::newRow("no such day") << "2026-02-30 10:00:00" << QDateTime();
        QTest::newRow("zero date") << "0000-00-00 00:00:00" << QDateTime();
    }
    void textToDateTime()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, dateTime);
        const QVariant v = vdb::coerce(text, FieldType::DateTime);
        QCOMPARE(v.isNull(), !dateTime.isValid());
        if (!dateTime.isValid())
            return;
        QCOMPARE(v.toDateTime(), dateTime);
        QCOMPARE(v.toDateTime().timeSpec(), Qt::LocalTime);
        // the same value the format parser makes of the stored form
        const QDateTime parsed = QDateTime::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        if (parsed.isValid())
            QCOMPARE(v.toDateTime(), parsed);
    }
};

QTEST_GUILESS_MAIN(TestDbDates)
#include "tst_db_dates.moc"
