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
};

QTEST_GUILESS_MAIN(TestDbDates)
#include "tst_db_dates.moc"
