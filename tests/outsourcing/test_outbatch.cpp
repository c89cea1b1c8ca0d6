// The state batches of 外协查询 over orders of every kind at once: pending ones, one with a
// prepayment, one audited and one voided already, two taking over the same sale line, and two
// whose audit fails in the data file (one statement refused, one fault that undoes the whole
// transaction). Audit, unaudit, void, unvoid and delete each run over all of them; the failure
// lists, the rows shown and the books afterwards (states, balances, vouchers, partner totals,
// outsourced marks, log rows in their order) are the ones the program has always given.
#include "ListWindowTestHelpers.h"
#include "OutTestData.h"
#include "bills/BatchBooks.h"
#include "ErrorLogText.h"

#include "outsourcing/OT_OutQuery1.h"
#include "platform/grid/DataGrid.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// The answers of today's program to the batches below, recorded before the batches were
// grouped into shared transactions.
const char *const kExpected[] = {
    "== audit",
    "序号6：单据已审核或已删除！",
    "序号5：单据已审核或已删除！",
    "序号4：审核失败！",
    "序号2：业务明细已被外协单【WX-YYYYMMDD-0006】外协，不能重复审核！",
    "序号1：审核失败！",
    "",
    "WX-YYYYMMDD-0008|0|||45.00",
    "WX-YYYYMMDD-0007|0|||35.00",
    "WX-YYYYMMDD-0006|1|admin||25.00",
    "WX-YYYYMMDD-0005|0|||60.00",
    "WX-YYYYMMDD-0004|2||admin|30.00",
    "WX-YYYYMMDD-0003|1|admin||40.00",
    "WX-YYYYMMDD-0002|1|admin||40.00",
    "WX-YYYYMMDD-0001|1|admin||100.00",
    "== unaudit",
    "序号8：请先删除付款单号【FK-YYYYMMDD-0002】！",
    "序号7：请先删除付款单号【FK-YYYYMMDD-0001】！",
    "序号5：单据状态已改变或已删除！",
    "序号4：单据状态已改变或已删除！",
    "序号2：单据状态已改变或已删除！",
    "序号1：单据状态已改变或已删除！",
    "",
    "WX-YYYYMMDD-0008|0|||45.00",
    "WX-YYYYMMDD-0007|0|||35.00",
    "WX-YYYYMMDD-0006|0|||25.00",
    "WX-YYYYMMDD-0005|0|||60.00",
    "WX-YYYYMMDD-0004|2||admin|30.00",
    "WX-YYYYMMDD-0003|0|||40.00",
    "WX-YYYYMMDD-0002|1|admin||40.00",
    "WX-YYYYMMDD-0001|1|admin||100.00",
    "== void",
    "序号8：单据状态已改变或已删除！",
    "序号7：单据状态已改变或已删除！",
    "序号5：单据状态已改变或已删除！",
    "",
    "WX-YYYYMMDD-0008|2||admin|45.00",
    "WX-YYYYMMDD-0007|2||admin|35.00",
    "WX-YYYYMMDD-0006|2||admin|25.00",
    "WX-YYYYMMDD-0005|2||admin|60.00",
    "WX-YYYYMMDD-0004|2||admin|30.00",
    "WX-YYYYMMDD-0003|2||admin|40.00",
    "WX-YYYYMMDD-0002|1|admin||40.00",
    "WX-YYYYMMDD-0001|1|admin||100.00",
    "== unvoid",
    "序号8：单据状态已改变或已删除！",
    "序号7：单据状态已改变或已删除！",
    "",
    "WX-YYYYMMDD-0008|0|||45.00",
    "WX-YYYYMMDD-0007|0|||35.00",
    "WX-YYYYMMDD-0006|0|||25.00",
    "WX-YYYYMMDD-0005|0|||60.00",
    "WX-YYYYMMDD-0004|0|||30.00",
    "WX-YYYYMMDD-0003|0|||40.00",
    "WX-YYYYMMDD-0002|1|admin||40.00",
    "WX-YYYYMMDD-0001|1|admin||100.00",
    "== delete",
    "序号8：单据已审核或已删除！",
    "序号7：单据已审核或已删除！",
    "",
    "WX-YYYYMMDD-0002|1|admin||40.00",
    "WX-YYYYMMDD-0001|1|admin||100.00",
    "== books",
    "sale|YW-YYYYMMDD-0001|1|||250.00|0.00|250.00|601|1|1",
    "line|1|1|0",
    "line|2|1|0",
    "out|WX-YYYYMMDD-0001|1|admin||100.00|0.00|100.00|501|0|1",
    "out|WX-YYYYMMDD-0002|1|admin||70.00|30.00|40.00|501|0|1",
    "outline|1|1",
    "outline|2|2",
    "outline|3|2",
    "charge|1|FK-YYYYMMDD-0001|1|3|2|WX-YYYYMMDD-0002|501|1|admin|0.00|30.00|外协预付款",
    "charge|2|FK-YYYYMMDD-0002|1|3|1|null|501|0||0.00|6.00|外协付款",
    "partner|501|0.00|140.00|-140.00",
    "partner|502|0.00|0.00|0.00",
    "partner|601|0.00|0.00|0.00",
    "log|1|admin|【新增】单据|YW-YYYYMMDD-0001|1|0",
    "log|2|admin|【新增】单据|WX-YYYYMMDD-0001|1|1",
    "log|3|admin|【新增】单据|WX-YYYYMMDD-0002|2|1",
    "log|4|admin|【新增】单据|WX-YYYYMMDD-0003|3|1",
    "log|5|admin|【新增】单据|WX-YYYYMMDD-0004|4|1",
    "log|6|admin|【新增】单据|WX-YYYYMMDD-0005|5|1",
    "log|7|admin|【新增】单据|WX-YYYYMMDD-0006|6|1",
    "log|8|admin|【新增】单据|WX-YYYYMMDD-0007|7|1",
    "log|9|admin|【新增】单据|WX-YYYYMMDD-0008|8|1",
    "log|10|admin|【审核】外协单|WX-YYYYMMDD-0003|3|1",
    "log|11|admin|【作废】外协单|WX-YYYYMMDD-0004|4|1",
    "log|12|admin|【审核】外协单|WX-YYYYMMDD-0001|1|1",
    "log|13|admin|【新增】外协预付款|FK-YYYYMMDD-0001|1|2",
    "log|14|admin|【审核】付款单|FK-YYYYMMDD-0001|1|2",
    "log|15|admin|【审核】外协单|WX-YYYYMMDD-0002|2|1",
    "log|16|admin|【审核】外协单|WX-YYYYMMDD-0006|6|1",
    "log|17|admin|【新增】单据|FK-YYYYMMDD-0002|2|2",
    "log|18|admin|【反审核】外协单|WX-YYYYMMDD-0003|3|1",
    "log|19|admin|【反审核】外协单|WX-YYYYMMDD-0006|6|1",
    "log|20|admin|【作废】外协单|WX-YYYYMMDD-0003|3|1",
    "log|21|admin|【作废】外协单|WX-YYYYMMDD-0005|5|1",
    "log|22|admin|【作废】外协单|WX-YYYYMMDD-0006|6|1",
    "log|23|admin|【作废】外协单|WX-YYYYMMDD-0007|7|1",
    "log|24|admin|【作废】外协单|WX-YYYYMMDD-0008|8|1",
    "log|25|admin|【反作废】外协单|WX-YYYYMMDD-0003|3|1",
    "log|26|admin|【反作废】外协单|WX-YYYYMMDD-0004|4|1",
    "log|27|admin|【反作废】外协单|WX-YYYYMMDD-0005|5|1",
    "log|28|admin|【反作废】外协单|WX-YYYYMMDD-0006|6|1",
    "log|29|admin|【反作废】外协单|WX-YYYYMMDD-0007|7|1",
    "log|30|admin|【反作废】外协单|WX-YYYYMMDD-0008|8|1",
    "log|31|admin|【删除】外协单|WX-YYYYMMDD-0003|3|1",
    "log|32|admin|【删除】外协单|WX-YYYYMMDD-0004|4|1",
    "log|33|admin|【删除】外协单|WX-YYYYMMDD-0005|5|1",
    "log|34|admin|【删除】外协单|WX-YYYYMMDD-0006|6|1",
    "log|35|admin|【删除】外协单|WX-YYYYMMDD-0007|7|1",
    "log|36|admin|【删除】外协单|WX-YYYYMMDD-0008|8|1",
    "== error log entries 2",
};

} // namespace

class TestOutBatch : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;
    QVector<int> orders;

private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        operatorIsAdmin();
        EnsureWaitWindow();
        ot::supplier(501, QStringLiteral("快印喷绘"));
        ot::supplier(502, QStringLiteral("雕刻坊"));
        ot::customer(601, QStringLiteral("星光广告"));
        const QVector<qlonglong> saleLines = ot::saleBill(601, 2, 1);
        orders.clear();
        orders << ot::order(501, {100});                   // 0 pending
        orders << ot::order(501, {50, 20});                // 1 with a prepayment
        orders << ot::order(502, {40});                    // 2 audited already
        orders << ot::order(502, {30});                    // 3 voided already
        orders << ot::order(501, {60});                    // 4 a refused statement, with a prepayment
        orders << ot::order(502, {25}, {saleLines[0]});    // 5 takes over a sale line
        orders << ot::order(501, {35}, {saleLines[0]});    // 6 the same sale line
        orders << ot::order(502, {45}, {saleLines[1]});    // 7 a fault that undoes the transaction
        fx::exec(QStringLiteral("update ot_out set payamt=30 where outid=?"), {orders[1]});
        fx::exec(QStringLiteral("update ot_out set payamt=10 where outid=?"), {orders[4]});
        QCOMPARE(ChangeBillState(btOut, opAudit, 0, orders[2]), QString());
        QCOMPARE(ChangeBillState(btOut, opVoid, 0, orders[3]), QString());
        fx::exec(QStringLiteral("create trigger test_fail_a before update of billstate on ot_out when new.billstate=1 and "
                                "new.outid=%1 begin select raise(abort,'test: refused'); end")
                     .arg(orders[4]));
        fx::exec(QStringLiteral("create trigger test_fail_b before update of billstate on ot_out when new.billstate=1 and "
                                "new.outid=%1 begin select raise(rollback,'test: undone'); end")
                     .arg(orders[7]));
    }
    void cleanup()
    {
        QVERIFY(WaitForAllWorkers(20000));
        dir.reset();
    }

    void everyOperationOverEveryKindOfOrder()
    {
        ot::ModalDriver d;
        TFrm_OT_OutQuery1 w;
        w.show();
        QVERIFY(settled(w));
        QCOMPARE(w.FDM_Master1.rowCount(), 8);
        QStringList got;
        auto batch = [&](int op, const char *name) {
            w.cxGrid1->setAllChecked(true);
            const int shown = int(d.failures.size());
            QSignalSpy done(&w, &TFrm_OT_OutQuery1::statesChanged);
            w.StateOperation = op;
            w.ChangeOutStates();
            QVERIFY(done.wait(20000) || done.count() == 1);
            QVERIFY(settled(w));
            const QString failures = done.first().first().toString();
            if (!failures.isEmpty()) {
                QTRY_COMPARE(int(d.failures.size()), shown + 1);
                // the failed-records dialog showed them (its text box keeps the lines with \n)
                QCOMPARE(d.failures.last().trimmed(), QString(failures).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed());
            }
            got << QStringLiteral("== ") + QString::fromLatin1(name);
            got << failures.split(QStringLiteral("\r\n"));
            got << fx::shownBillRows(w.FDM_Master1);
        };
        batch(opAudit, "audit");
        // a pending payment against the first order keeps it audited
        QVERIFY(fx::newCharge(false, orders[0], 501, 6).msg.isEmpty());
        batch(opUnaudit, "unaudit");
        batch(opVoid, "void");
        batch(opUnvoid, "unvoid");
        batch(opDelete, "delete");
        got << QStringLiteral("== books") << fx::booksLines();
        got << QStringLiteral("== error log entries ") + QString::number(errorLogText().count(QStringLiteral("B_10001")));
        const auto compared = fx::againstRecorded(got, kExpected);
        QCOMPARE(compared.first, compared.second);
    }
};

QTEST_MAIN(TestOutBatch)
#include "test_outbatch.moc"
