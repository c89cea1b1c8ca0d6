// Auditing and unauditing outsourcing orders on real data files: the supplier's payable total
// and the order's open balance move, the sale lines the order took over are marked outsourced
// and cleared again, and a sale line is outsourced by one audited order only.
#include "OutTestData.h"

#include <QtTest>
#include <memory>

class TestOutAudit : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;

private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        operatorIsAdmin();
        ot::customer(601, QStringLiteral("东方广告"));
        ot::supplier(701, QStringLiteral("快印喷绘"));
        ot::supplier(702, QStringLiteral("雕刻坊"));
    }
    void cleanup() { dir.reset(); }

    void auditMovesTotalsAndMarks()
    {
        const QVector<qlonglong> sale = ot::saleBill(601, 3, 1);
        const int o = ot::order(701, {40, 60}, {sale[0], sale[2]});
        fx::exec(QStringLiteral("update ot_out set payamt=30 where outid=?"), {o});
        QCOMPARE(ChangeBillState(btOut, opAudit, 0, o), QString());
        QVERIFY(fx::same(fx::totals(701).f, 100 - 30));   // the prepayment was paid at once
        QVERIFY(fx::same(fx::totals(701).b, -70));
        QVERIFY(fx::same(fx::num(QStringLiteral("select balance from ot_out where outid=?"), {o}), 70));
        QCOMPARE(ot::otFlag(sale[0]), 1);
        QCOMPARE(ot::otFlag(sale[1]), 0);
        QCOMPARE(ot::otFlag(sale[2]), 1);

        // the prepayment blocks the unaudit until it is gone
        const QString pay = fx::scalar(QStringLiteral("select billcode from ac_charge where referbilltype=3 and referbillid=?"), {o}).toString();
        QCOMPARE(ChangeBillState(btOut, opUnaudit, 0, o), QStringLiteral("请先删除付款单号【") + pay + QStringLiteral("】！"));
        const int chargeId = int(fx::count(QStringLiteral("select chargeid from ac_charge where referbillid=? and referbilltype=3"), {o}));
        QCOMPARE(ChangeBillState(btCharge, opUnaudit, 0, chargeId), QString());
        QCOMPARE(ChangeBillState(btCharge, opDelete, 0, chargeId), QString());
        QCOMPARE(ChangeBillState(btOut, opUnaudit, 0, o), QString());
        QVERIFY(fx::same(fx::totals(701).f, 0));
        QCOMPARE(ot::otFlag(sale[0]), 0);
        QCOMPARE(ot::otFlag(sale[2]), 0);
        QCOMPARE(ot::state(o), 0);
    }

    // A sale line covered by an audited order: a second order taking it over is refused with the
    // covering order's code, and goes through once that order is unaudited.
    void secondOrderOfASaleLineIsRefused()
    {
        const QVector<qlonglong> sale = ot::saleBill(601, 2, 1);
        const int first = ot::order(701, {40}, {sale[0]});
        const int second = ot::order(702, {25, 10}, {sale[1], sale[0]});
        const QString firstCode = fx::scalar(QStringLiteral("select billcode from ot_out where outid=?"), {first}).toString();
        QCOMPARE(ChangeBillState(btOut, opAudit, 0, first), QString());
        QCOMPARE(ChangeBillState(btOut, opAudit, 0, second),
                 QStringLiteral("业务明细已被外协单【") + firstCode + QStringLiteral("】外协，不能重复审核！"));
        QCOMPARE(ot::state(second), 0);
        QVERIFY(fx::same(fx::totals(702).f, 0));
        QCOMPARE(ot::otFlag(sale[1]), 0);
        QCOMPARE(ChangeBillState(btOut, opUnaudit, 0, first), QString());
        QCOMPARE(ChangeBillState(btOut, opAudit, 0, second), QString());
        QCOMPARE(ot::otFlag(sale[0]), 1);
        QCOMPARE(ot::otFlag(sale[1]), 1);
        QVERIFY(fx::same(fx::totals(702).f, 35));
        // an order without sale lines is never refused
        QCOMPARE(ChangeBillState(btOut, opAudit, 0, ot::order(701, {5})), QString());
    }
};

QTEST_MAIN(TestOutAudit)
#include "test_outaudit.moc"
