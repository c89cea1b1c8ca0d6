// Rows appended in one step: the hooks, the change log, the row keys and the cursor as if each
// row had been appended and posted on its own; the observers hear of one insert. Rows removed
// in one step: the rows, the change log and the cursor as if each had been removed on its own;
// the observers hear once.
#include "platform/db/MemTable.h"

#include <QtTest>
#include <stdexcept>

namespace {

struct Recorder : vdb::MemTableObserver {
    QStringList events;
    void tableReset() override { events << QStringLiteral("reset"); }
    void rowsInserted(int first, int last) override { events << QStringLiteral("insert %1-%2").arg(first).arg(last); }
    void rowsRemoved(int first, int last) override { events << QStringLiteral("remove %1-%2").arg(first).arg(last); }
    void rowChanged(int row) override { events << QStringLiteral("change %1").arg(row); }
    void cursorMoved(int row) override { events << QStringLiteral("cursor %1").arg(row); }
};

// Two fields and the hooks a bill's lines have: beforePost computes amt, afterPost sums it.
void makeLines(vdb::MemTable &t, double *sum, QStringList *order)
{
    t.setFields({{QStringLiteral("qty"), vdb::FieldType::Number},
                 {QStringLiteral("name"), vdb::FieldType::Text},
                 {QStringLiteral("amt"), vdb::FieldType::Number}});
    t.beforePost = [order](vdb::MemTable &l) {
        if (l.fieldValue(1).toString() == QLatin1String("bad"))
            throw std::runtime_error("无法计算");
        *order << QStringLiteral("before %1 %2").arg(l.rowCount()).arg(int(l.state()));
        l.setFieldValue(2, l.fieldValue(0).toDouble() * 2);
    };
    t.afterPost = [sum, order](vdb::MemTable &l) {
        *sum += l.value(l.recNo(), 2).toDouble();
        *order << QStringLiteral("after %1").arg(l.recNo());
    };
}

} // namespace

class TestMemTableRows : public QObject {
    Q_OBJECT
private slots:
    void sameAsOnePostEach()
    {
        vdb::MemTable one, bulk;
        double sumOne = 0, sumBulk = 0;
        QStringList orderOne, orderBulk;
        makeLines(one, &sumOne, &orderOne);
        makeLines(bulk, &sumBulk, &orderBulk);
        QVector<QVector<QVariant>> rows;
        for (int i = 0; i < 5; ++i)
            rows << QVector<QVariant>{double(i + 1), QStringLiteral("第%1行").arg(i)};
        for (vdb::MemTable *t : {&one, &bulk}) {   // a row being typed is posted first
            t->append();
            t->setFieldValue(0, 10.0);
        }
        for (const auto &r : rows) {
            one.append();
            one.setFieldValue(0, r[0]);
            one.setFieldValue(1, r[1]);
            one.post();
        }
        Recorder seen;
        bulk.addObserver(&seen);
        bulk.appendRows(rows);
        bulk.removeObserver(&seen);
        QCOMPARE(seen.events, (QStringList{QStringLiteral("insert 0-0"), QStringLiteral("cursor 0"),
                                           QStringLiteral("insert 1-5"), QStringLiteral("cursor 5")}));
        QCOMPARE(orderBulk, orderOne);
        QCOMPARE(sumBulk, sumOne);
        QCOMPARE(bulk.rowCount(), one.rowCount());
        for (int r = 0; r < one.rowCount(); ++r) {
            QCOMPARE(bulk.rowId(r), one.rowId(r));
            for (int c = 0; c < 3; ++c)
                QCOMPARE(bulk.value(r, c), one.value(r, c));
        }
        QCOMPARE(bulk.changes().size(), one.changes().size());
        for (const auto &c : bulk.changes())
            QCOMPARE(c.kind, vdb::MemTable::Change::Inserted);
        QCOMPARE(bulk.recNo(), 5);
        QCOMPARE(bulk.state(), vdb::MemTable::State::Browse);
    }

    // A row whose beforePost throws is left out and told; without a taker the exception
    // travels on after the rows before it were added.
    void failedRow()
    {
        vdb::MemTable t;
        double sum = 0;
        QStringList order;
        makeLines(t, &sum, &order);
        const QVector<QVector<QVariant>> rows{{1.0, QStringLiteral("a")}, {2.0, QStringLiteral("bad")},
                                              {3.0, QStringLiteral("c")}};
        QStringList failed;
        t.appendRows(rows, [&failed](int i, const QString &reason) { failed << QString::number(i) + reason; });
        QCOMPARE(failed, QStringList{QStringLiteral("1无法计算")});
        QCOMPARE(t.rowCount(), 2);
        QCOMPARE(t.value(1, 1).toString(), QStringLiteral("c"));
        QCOMPARE(sum, 8.0);
        QCOMPARE(t.state(), vdb::MemTable::State::Browse);

        Recorder seen;
        t.addObserver(&seen);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, t.appendRows(rows));
        t.removeObserver(&seen);
        QCOMPARE(t.rowCount(), 3);
        QCOMPARE(seen.events, (QStringList{QStringLiteral("insert 2-2"), QStringLiteral("cursor 2")}));
        QCOMPARE(t.state(), vdb::MemTable::State::Browse);
    }

    // Rows taken out in one pass leave the table, its change log and its cursor as removing
    // them one by one in the same order does; an observer hears of them once (an observer that
    // takes no such news hears of each run of neighbouring rows, the last run first), and
    // afterDelete runs once.
    void removeRowsSameAsOneRemoveEach_data()
    {
        QTest::addColumn<QVector<int>>("rows");
        QTest::addColumn<QStringList>("events");
        const QString cursor = QStringLiteral("cursor %1");
        QTest::newRow("scattered, last given first") << QVector<int>{7, 2, 5}
                                                     << QStringList{QStringLiteral("remove 7-7"), QStringLiteral("remove 5-5"),
                                                                    QStringLiteral("remove 2-2"), cursor.arg(4)};
        QTest::newRow("neighbours, repeats, out of range") << QVector<int>{3, 4, 4, -1, 12, 5, 0}
                                                           << QStringList{QStringLiteral("remove 3-5"), QStringLiteral("remove 0-0"),
                                                                          cursor.arg(0)};
        QTest::newRow("the last rows") << QVector<int>{8, 9, 6}
                                       << QStringList{QStringLiteral("remove 8-9"), QStringLiteral("remove 6-6"), cursor.arg(6)};
        QTest::newRow("every row") << QVector<int>{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}
                                   << QStringList{QStringLiteral("remove 0-9"), cursor.arg(-1)};
        QTest::newRow("none") << QVector<int>{10, -3} << QStringList{};
    }
    void removeRowsSameAsOneRemoveEach()
    {
        QFETCH(QVector<int>, rows);
        QFETCH(QStringList, events);
        // Ten rows as a bill's lines are after some work: two stored rows edited, two rows new.
        auto make = [](vdb::MemTable &t, int *deletes) {
            t.setFields({{QStringLiteral("id"), vdb::FieldType::Integer}, {QStringLiteral("name"), vdb::FieldType::Text}});
            for (int i = 0; i < 8; ++i)
                t.appendRaw({qlonglong(i), QStringLiteral("行%1").arg(i)});
            for (int i : {1, 5})
                t.setValue(i, 1, QStringLiteral("改%1").arg(i));
            t.appendRows({{qlonglong(8), QStringLiteral("新8")}, {qlonglong(9), QStringLiteral("新9")}});
            t.moveTo(4);
            t.afterDelete = [deletes](vdb::MemTable &) { ++*deletes; };
        };
        vdb::MemTable one, bulk;
        int deletesOne = 0, deletesBulk = 0;
        make(one, &deletesOne);
        make(bulk, &deletesBulk);
        QVector<quint32> ids;
        for (int r : rows)
            ids << (r >= 0 && r < one.rowCount() ? one.rowId(r) : 0);
        for (quint32 id : ids) {
            const int r = id ? one.rowOfId(id) : -1;
            if (r >= 0) {
                one.moveTo(r);
                one.remove();
            }
        }
        Recorder seen;
        bulk.addObserver(&seen);
        QCOMPARE(bulk.removeRows(rows), 10 - one.rowCount());
        bulk.removeObserver(&seen);
        QCOMPARE(seen.events, events);
        QCOMPARE(deletesBulk, events.isEmpty() ? 0 : 1);
        QCOMPARE(bulk.rowCount(), one.rowCount());
        QCOMPARE(bulk.recNo(), one.recNo());
        for (int r = 0; r < one.rowCount(); ++r) {
            QCOMPARE(bulk.rowId(r), one.rowId(r));
            QCOMPARE(bulk.value(r, 1), one.value(r, 1));
        }
        const auto a = bulk.changes(), b = one.changes();
        QCOMPARE(a.size(), b.size());
        for (int i = 0; i < a.size(); ++i) {
            QCOMPARE(a[i].kind, b[i].kind);
            QCOMPARE(a[i].rowId, b[i].rowId);
            QCOMPARE(a[i].values, b[i].values);
            QCOMPARE(a[i].original, b[i].original);
        }
    }

    // Field names are found in any case.
    void fieldNamesInAnyCase()
    {
        vdb::MemTable t;
        t.setFields({{QStringLiteral("TableCode"), vdb::FieldType::Text}, {QStringLiteral("amt"), vdb::FieldType::Number}});
        QCOMPARE(t.fieldIndex(QStringLiteral("tablecode")), 0);
        QCOMPARE(t.fieldIndex(QStringLiteral("TABLECODE")), 0);
        QCOMPARE(t.fieldIndex(QStringLiteral("amt")), 1);
        QCOMPARE(t.fieldIndex(QStringLiteral("Amt")), 1);
        QCOMPARE(t.fieldIndex(QStringLiteral("none")), -1);
    }
};

QTEST_MAIN(TestMemTableRows)
#include "tst_memtable_rows.moc"
