// Rows appended in one step: the hooks, the change log, the row keys and the cursor as if each
// row had been appended and posted on its own; the observers hear of one insert.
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
