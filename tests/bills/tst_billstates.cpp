// State operations on sale bills, outsourcing orders, receipts and payments, on real files:
// balances, partner totals, outsourced marks, codes and log rows at every step.

#include "BillFixture.h"
#include "TestSupport.h"

#include <QtTest>

using namespace fx;

// Each test gets a fresh folder with one customer and one supplier from init, and cleanup drops
// the folder afterwards.
class TestBillStates : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestProgramDir> dir;
    // The partner ids as addPartner returns them, used for the bills, receipts and total checks.
    int customer = 0;
    int supplier = 0;

    // Codes are a mark, today's date of eight digits and a serial, joined by dashes; prefix("YW")
    // + "0001" is the first sale bill code of the day.
    QString prefix(const char *mark) const { return QString::fromLatin1(mark) + QLatin1Char('-') + today8() + QLatin1Char('-'); }

    // Compares the stored receivable and payable of one partner with what its bills give, checks
    // that the balance total is receivable minus payable, and that both tables' due counters match
    // a fresh count.
    void checkTotals(int companyId)
    {
        const Totals t = totals(companyId);
        QVERIFY2(same(t.s, receivableFromBills(companyId)),
                 qPrintable(QStringLiteral("t_s_amt %1 vs %2").arg(t.s).arg(receivableFromBills(companyId))));
        QVERIFY2(same(t.f, payableFromBills(companyId)),
                 qPrintable(QStringLiteral("t_f_amt %1 vs %2").arg(t.f).arg(payableFromBills(companyId))));
        QVERIFY(same(t.b, t.s - t.f));
        // the counters of the bills awaiting a receipt or payment follow every state change
        for (const char *table : {"ss_sale", "ot_out"}) {
            const QString tn = QString::fromLatin1(table);
            QCOMPARE(count(QStringLiteral("select rowcnt from xt_rowcount where tablename=?"), {tn + QStringLiteral(".due")}),
                     count(QStringLiteral("select count(*) from ") + tn + QStringLiteral(" where balance<>0 and billstate=1")));
        }
    }
    // Reads the balance of a sale bill or outsourcing order by its key; saleBillRoad expects 0
    // from it once the bill is deleted.
    double balance(bool sale, qlonglong id)
    {
        return num(sale ? QStringLiteral("select balance from ss_sale where saleid=?")
                        : QStringLiteral("select balance from ot_out where outid=?"),
                   {id});
    }
    // Reads the state column through the integer count helper, so a missing row is not told apart
    // from state 0.
    int state(const QString &table, const QString &key, qlonglong id)
    {
        return int(count(QStringLiteral("select billstate from ") + table + QStringLiteral(" where ") + key + QStringLiteral("=?"), {id}));
    }

private slots:
    // Runs before each test, so bill codes restart at 0001 and the operator name written into the
    // auditor and voider columns is this one unless a test sets another.
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        sOperName = QStringLiteral("王审核");
        // The last argument marks a customer; false makes the supplier used by the outsourcing
        // orders.
        customer = addPartner(1001, QStringLiteral("客户甲"), true);
        supplier = addPartner(2001, QStringLiteral("外协乙"), false);
    }
    void cleanup() { dir.reset(); }

    // A sale bill from its first save to its deletion.
    void saleBillRoad()
    {
        // Two lines of 2 × 100 and 1 × 300, an amount due of 500.
        Saved bill = newBill(true, customer, {{QStringLiteral("A"), 2, 100}, {QStringLiteral("B"), 1, 300}});
        QCOMPARE(bill.msg, QString());
        const QString code = bill.code;
        // The first sale bill of a fresh folder takes serial 0001.
        QCOMPARE(code, prefix("YW") + QStringLiteral("0001"));

        // edit: one more line, totals follow
        vdb::MemTable t = loadLines(true, bill.id);
        // The added line of 500 raises the amount due to 1000, and the edit saves it with the new
        // totals.
        appendLine(t, {QStringLiteral("C"), 1, 500});
        QCOMPARE(run(billRequest(true, 2, bill.id, code, header(false, customer, t, 0), t)).msg, QString());
        QVERIFY(same(balance(true, bill.id), 1000));
        checkTotals(customer);

        // audit without prepayment: balance stays the amount due, receivable rises
        QCOMPARE(ChangeBillState(btSale, opAudit, 0, int(bill.id)), QString());
        QCOMPARE(state(QStringLiteral("ss_sale"), QStringLiteral("saleid"), bill.id), 1);
        QCOMPARE(scalar(QStringLiteral("select sh_name from ss_sale where saleid=?"), {bill.id}).toString(), QStringLiteral("王审核"));
        QVERIFY(!scalar(QStringLiteral("select shdate from ss_sale where saleid=?"), {bill.id}).toString().isEmpty());
        QVERIFY(same(balance(true, bill.id), 1000));
        QVERIFY(same(totals(customer).s, 1000));
        QCOMPARE(count(QStringLiteral("select count(*) from ac_charge")), 0);
        checkTotals(customer);

        // a receipt of 200, audited in the register
        const Saved rc = newCharge(true, bill.id, customer, 200);
        QCOMPARE(rc.msg, QString());
        QCOMPARE(rc.code, prefix("SK") + QStringLiteral("0001"));
        QCOMPARE(logRows(rc.id, 2), QStringList{QStringLiteral("【新增】单据|") + rc.code + QStringLiteral("|2")});
        QVERIFY(same(balance(true, bill.id), 1000));   // pending: nothing moves yet
        // While any receipt names the bill, the bill cannot be unaudited; the reply names the
        // receipt's code.
        QCOMPARE(ChangeBillState(btSale, opUnaudit, 0, int(bill.id)),
                 QStringLiteral("请先删除收款单号【") + rc.code + QStringLiteral("】！"));
        // Auditing the receipt takes 200 off both the bill's balance and the customer's
        // receivable: 1000 − 200 = 800.
        QCOMPARE(ChangeBillState(btCharge, opAudit, 0, int(rc.id)), QString());
        QVERIFY(same(balance(true, bill.id), 800));
        QVERIFY(same(totals(customer).s, 800));
        checkTotals(customer);
        // An audited receipt refuses a second audit and a delete with the same text; the sale bill
        // still refuses unaudit and void while audited.
        QCOMPARE(ChangeBillState(btCharge, opAudit, 0, int(rc.id)), QStringLiteral("单据已审核或已删除！"));
        QCOMPARE(ChangeBillState(btCharge, opDelete, 0, int(rc.id)), QStringLiteral("单据已审核或已删除！"));
        QCOMPARE(ChangeBillState(btSale, opUnaudit, 0, int(bill.id)),
                 QStringLiteral("请先删除收款单号【") + rc.code + QStringLiteral("】！"));
        QCOMPARE(ChangeBillState(btSale, opVoid, 0, int(bill.id)), QStringLiteral("单据状态已改变或已删除！"));

        // unaudit and delete the receipt, then the bill can go back
        QCOMPARE(ChangeBillState(btCharge, opUnaudit, 0, int(rc.id)), QString());
        QVERIFY(same(balance(true, bill.id), 1000));
        QCOMPARE(scalar(QStringLiteral("select sh_name from ac_charge where chargeid=?"), {rc.id}).toString(), QString());
        QVERIFY(scalar(QStringLiteral("select shdate from ac_charge where chargeid=?"), {rc.id}).isNull());
        checkTotals(customer);
        QCOMPARE(ChangeBillState(btCharge, opDelete, 0, int(rc.id)), QString());
        QCOMPARE(count(QStringLiteral("select count(*) from ac_charge")), 0);
        // The receipt's log rows outlive the receipt itself: all four remain after the delete, in
        // the order of the operations.
        QCOMPARE(logRows(rc.id, 2), (QStringList{QStringLiteral("【新增】单据|") + rc.code + QStringLiteral("|2"),
                                                 QStringLiteral("【审核】收款单|") + rc.code + QStringLiteral("|2"),
                                                 QStringLiteral("【反审核】收款单|") + rc.code + QStringLiteral("|2"),
                                                 QStringLiteral("【删除】收款单|") + rc.code + QStringLiteral("|2")}));

        // With no receipt left the bill goes back to pending, loses its auditor, and no longer
        // counts toward the receivable.
        QCOMPARE(ChangeBillState(btSale, opUnaudit, 0, int(bill.id)), QString());
        QCOMPARE(state(QStringLiteral("ss_sale"), QStringLiteral("saleid"), bill.id), 0);
        QCOMPARE(scalar(QStringLiteral("select sh_name from ss_sale where saleid=?"), {bill.id}).toString(), QString());
        QVERIFY(same(totals(customer).s, 0));
        checkTotals(customer);

        // Void sets state 2 and the voider name; a voided bill refuses delete until it is
        // unvoided, which also clears the void date.
        QCOMPARE(ChangeBillState(btSale, opVoid, 0, int(bill.id)), QString());
        QCOMPARE(state(QStringLiteral("ss_sale"), QStringLiteral("saleid"), bill.id), 2);
        QCOMPARE(scalar(QStringLiteral("select zf_name from ss_sale where saleid=?"), {bill.id}).toString(), QStringLiteral("王审核"));
        QCOMPARE(ChangeBillState(btSale, opDelete, 0, int(bill.id)), QStringLiteral("单据已作废或已删除！"));
        QCOMPARE(ChangeBillState(btSale, opUnvoid, 0, int(bill.id)), QString());
        QVERIFY(scalar(QStringLiteral("select zfdate from ss_sale where saleid=?"), {bill.id}).isNull());
        // Delete removes the header and every line; the balance helper then reads 0 for the
        // missing row.
        QCOMPARE(ChangeBillState(btSale, opDelete, 0, int(bill.id)), QString());
        QCOMPARE(count(QStringLiteral("select count(*) from ss_sale")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ss_saledetail")), 0);
        QVERIFY(same(balance(true, bill.id), 0));
        checkTotals(customer);

        // Each sale log row ends with the bill code and log flag 0, the flag of sale bills in
        // these checks.
        const QString c = QLatin1Char('|') + code + QStringLiteral("|0");
        QCOMPARE(logRows(bill.id, 0),
                 (QStringList{QStringLiteral("【新增】单据") + c, QStringLiteral("【修改】主单据、【新增】明细") + c,
                              QStringLiteral("【审核】业务单") + c, QStringLiteral("【反审核】业务单") + c,
                              QStringLiteral("【作废】业务单") + c, QStringLiteral("【反作废】业务单") + c,
                              QStringLiteral("【删除】业务单") + c}));
        // A deleted bill refuses audit and writes no further log row, so the count stays at the
        // seven rows above.
        QCOMPARE(ChangeBillState(btSale, opAudit, 0, int(bill.id)), QStringLiteral("单据状态已改变或已删除！"));
        QCOMPARE(logRows(bill.id, 0).size(), 7);
    }

    // Audit with a prepayment of 300 on 1000: the advance receipt is written and audited at
    // once, the balance is 700, the customer owes 700, and three log rows follow in order.
    void saleAuditWithPrepayment()
    {
        const Saved bill = newBill(true, customer, {{QStringLiteral("A"), 1, 1000}}, 300);
        QCOMPARE(bill.msg, QString());
        QCOMPARE(ChangeBillState(btSale, opAudit, 0, int(bill.id)), QString());
        QVERIFY(same(balance(true, bill.id), 700));
        QVERIFY(same(totals(customer).s, 700));
        QVERIFY(same(totals(customer).b, 700));
        checkTotals(customer);

        // The voucher written by the audit is the only charge, audited at once, with the operator
        // as auditor, maker and receiver, dated today and pointing back at the bill by type, id
        // and code.
        vdb::MemTable v = select(QStringLiteral("select * from ac_charge"));
        QCOMPARE(v.rowCount(), 1);
        const qlonglong vid = v.asInt(QStringLiteral("chargeid"));
        const QString vcode = v.asString(QStringLiteral("billcode"));
        QCOMPARE(vcode, prefix("SK") + QStringLiteral("0001"));
        QCOMPARE(v.asInt(QStringLiteral("billstate")), 1);
        QCOMPARE(v.asString(QStringLiteral("sh_name")), QStringLiteral("王审核"));
        QCOMPARE(v.asString(QStringLiteral("op_name")), QStringLiteral("王审核"));
        QCOMPARE(v.asString(QStringLiteral("skr_name")), QStringLiteral("王审核"));
        QCOMPARE(v.fieldValue(QStringLiteral("billdate")).toDate(), QDate::currentDate());
        QCOMPARE(v.asInt(QStringLiteral("billtype")), 0);
        QCOMPARE(v.asInt(QStringLiteral("referbilltype")), 2);
        QCOMPARE(v.asInt(QStringLiteral("referbillid")), bill.id);
        QCOMPARE(v.asString(QStringLiteral("referbillcode")), bill.code);
        QCOMPARE(v.asInt(QStringLiteral("companyid")), qlonglong(customer));
        QCOMPARE(v.asString(QStringLiteral("linkman")), QStringLiteral("李四"));
        QCOMPARE(v.asString(QStringLiteral("skfs_name")), QStringLiteral("现金"));
        QCOMPARE(v.asString(QStringLiteral("jskm_name")), QStringLiteral("业务预收款"));
        QVERIFY(same(v.asDouble(QStringLiteral("s_amt")), 300));
        QVERIFY(same(v.asDouble(QStringLiteral("f_amt")), 0));
        // The amount in capital Chinese numerals: 叁佰元整 reads three hundred yuan exactly, for the
        // prepayment of 300.
        QCOMPARE(v.asString(QStringLiteral("cnamt")), QStringLiteral("叁佰元整"));
        QCOMPARE(v.asString(QStringLiteral("f1")), QStringLiteral("0"));
        QCOMPARE(v.asString(QStringLiteral("y1")), QStringLiteral("0"));
        QCOMPARE(v.asString(QStringLiteral("b1")), QStringLiteral("3"));
        QCOMPARE(v.asString(QStringLiteral("q1")), QString());

        // The whole log in key order: the voucher's creation and audit rows come before the sale's
        // audit row, so the audit writes the voucher first.
        vdb::MemTable log = select(QStringLiteral("select opcontent,billcode,billid,logflag from xt_log order by logid"));
        QStringList rows;
        for (int r = 0; r < log.rowCount(); ++r)
            rows << QStringLiteral("%1|%2|%3|%4").arg(log.value(r, 0).toString(), log.value(r, 1).toString())
                        .arg(log.value(r, 2).toLongLong()).arg(log.value(r, 3).toLongLong());
        // Each expected row is opcontent, code, id and log flag, with flag 0 for the sale and 2
        // for the voucher.
        const QString b = QStringLiteral("|%1|%2|").arg(bill.code).arg(bill.id);
        const QString c = QStringLiteral("|%1|%2|").arg(vcode).arg(vid);
        QCOMPARE(rows, (QStringList{QStringLiteral("【新增】单据") + b + QStringLiteral("0"),
                                    QStringLiteral("【新增】业务预收款") + c + QStringLiteral("2"),
                                    QStringLiteral("【审核】收款单") + c + QStringLiteral("2"),
                                    QStringLiteral("【审核】业务单") + b + QStringLiteral("0")}));

        // the advance receipt blocks the unaudit until it is unaudited and deleted
        QCOMPARE(ChangeBillState(btSale, opUnaudit, 0, int(bill.id)),
                 QStringLiteral("请先删除收款单号【") + vcode + QStringLiteral("】！"));
        // Unauditing the voucher puts the 300 back on the balance before it can be deleted and the
        // sale unaudited.
        QCOMPARE(ChangeBillState(btCharge, opUnaudit, 0, int(vid)), QString());
        QVERIFY(same(balance(true, bill.id), 1000));
        QCOMPARE(ChangeBillState(btCharge, opDelete, 0, int(vid)), QString());
        QCOMPARE(ChangeBillState(btSale, opUnaudit, 0, int(bill.id)), QString());
        QVERIFY(same(totals(customer).s, 0));
        checkTotals(customer);
    }

    // An outsourcing order made from sale lines: save, audit with prepayment, the payment
    // register, unaudit, void, unvoid, delete.
    void outsourcingRoad()
    {
        const Saved sale = newBill(true, customer, {{QStringLiteral("S1"), 1, 100}, {QStringLiteral("S2"), 1, 100}});
        // The sale line ids in key order, so line1 is S1 and line2 is S2.
        vdb::MemTable sl = select(QStringLiteral("select saledetailid from ss_saledetail where saleid=? order by saledetailid"), {sale.id});
        const qlonglong line1 = sl.value(0, 0).toLongLong(), line2 = sl.value(1, 0).toLongLong();
        QCOMPARE(ChangeBillState(btSale, opAudit, 0, int(sale.id)), QString());

        // Each order line names one sale line by its id, and the order carries a prepayment of 300
        // on 600 + 400; before the audit the balance is the full 1000.
        Saved out = newBill(false, supplier, {{QStringLiteral("O1"), 1, 600, 1, line1}, {QStringLiteral("O2"), 1, 400, 1, line2}}, 300);
        QCOMPARE(out.msg, QString());
        QCOMPARE(out.code, prefix("WX") + QStringLiteral("0001"));
        QVERIFY(same(balance(false, out.id), 1000));

        // edit: a line's note only, the header stays
        vdb::MemTable t = loadLines(false, out.id);
        t.moveTo(1);
        t.setFieldValue(QStringLiteral("d_remark"), QStringLiteral("覆膜"));
        t.post();
        // An empty header with the edited lines saves only the detail, and the log records 【修改】明细
        // rather than a header change.
        QCOMPARE(run(billRequest(false, 0, out.id, out.code, MasterFields(), t)).msg, QString());
        // Column 0 of the loaded lines is the detail key, so this reads back the note of the
        // second line.
        QCOMPARE(scalar(QStringLiteral("select d_remark from ot_outdetail where outdetailid=?"), {t.value(1, 0)}).toString(),
                 QStringLiteral("覆膜"));

        // Audit takes the prepayment off: 1000 − 300 = 700 payable, the supplier's balance total
        // is 0 − 700 = −700, and both sale lines get their outsourced mark.
        QCOMPARE(ChangeBillState(btOut, opAudit, 0, int(out.id)), QString());
        QVERIFY(same(balance(false, out.id), 700));
        QVERIFY(same(totals(supplier).f, 700));
        QVERIFY(same(totals(supplier).b, -700));
        QCOMPARE(count(QStringLiteral("select count(*) from ss_saledetail where ot_flag=1")), 2);
        checkTotals(supplier);
        vdb::MemTable v = select(QStringLiteral("select * from ac_charge where referbilltype=3"));
        QCOMPARE(v.rowCount(), 1);
        const qlonglong vid = v.asInt(QStringLiteral("chargeid"));
        const QString vcode = v.asString(QStringLiteral("billcode"));
        // Payments draw from their own FK series, with billtype 1 and referbilltype 3, and the
        // prepayment sits in f_amt with s_amt 0.
        QCOMPARE(vcode, prefix("FK") + QStringLiteral("0001"));
        QCOMPARE(v.asString(QStringLiteral("jskm_name")), QStringLiteral("外协预付款"));
        QCOMPARE(v.asInt(QStringLiteral("billtype")), 1);
        QVERIFY(same(v.asDouble(QStringLiteral("f_amt")), 300));
        QVERIFY(same(v.asDouble(QStringLiteral("s_amt")), 0));
        const QString o = QStringLiteral("|%1|1").arg(out.code);
        QCOMPARE(logRows(out.id, 1), (QStringList{QStringLiteral("【新增】单据") + o, QStringLiteral("【修改】明细") + o,
                                                QStringLiteral("【审核】外协单") + o}));
        QCOMPARE(logRows(vid, 2), (QStringList{QStringLiteral("【新增】外协预付款|") + vcode + QStringLiteral("|2"),
                                               QStringLiteral("【审核】付款单|") + vcode + QStringLiteral("|2")}));

        // a payment of 100
        const Saved pay = newCharge(false, out.id, supplier, 100);
        QCOMPARE(pay.msg, QString());
        QCOMPARE(pay.code, prefix("FK") + QStringLiteral("0002"));
        QCOMPARE(ChangeBillState(btCharge, opAudit, 0, int(pay.id)), QString());
        QVERIFY(same(balance(false, out.id), 600));
        QVERIFY(same(totals(supplier).f, 600));
        checkTotals(supplier);
        // The refusal names the prepayment voucher's code although the payment of 100 also refers
        // to the order.
        QCOMPARE(ChangeBillState(btOut, opUnaudit, 0, int(out.id)),
                 QStringLiteral("请先删除付款单号【") + vcode + QStringLiteral("】！"));
        // Both payments are unaudited before their delete, since an audited charge refuses delete;
        // the balance then returns to 1000.
        for (qlonglong id : {pay.id, vid}) {
            QCOMPARE(ChangeBillState(btCharge, opUnaudit, 0, int(id)), QString());
            QCOMPARE(ChangeBillState(btCharge, opDelete, 0, int(id)), QString());
        }
        QVERIFY(same(balance(false, out.id), 1000));
        QCOMPARE(logRows(pay.id, 2).last(), QStringLiteral("【删除】付款单|") + pay.code + QStringLiteral("|2"));

        // Unaudit clears the payable and both sale lines' outsourced marks.
        QCOMPARE(ChangeBillState(btOut, opUnaudit, 0, int(out.id)), QString());
        QVERIFY(same(totals(supplier).f, 0));
        QCOMPARE(count(QStringLiteral("select count(*) from ss_saledetail where ot_flag=1")), 0);
        checkTotals(supplier);
        QCOMPARE(ChangeBillState(btOut, opVoid, 0, int(out.id)), QString());
        // A voided order refuses delete with the audited text, unlike the sale bill's own text for
        // the same case.
        QCOMPARE(ChangeBillState(btOut, opDelete, 0, int(out.id)), QStringLiteral("单据已审核或已删除！"));
        QCOMPARE(ChangeBillState(btOut, opUnvoid, 0, int(out.id)), QString());
        QCOMPARE(ChangeBillState(btOut, opDelete, 0, int(out.id)), QString());
        QCOMPARE(count(QStringLiteral("select count(*) from ot_outdetail")), 0);
        // The first three rows were checked above; the rest follow the unaudit, void, unvoid and
        // delete in order.
        QCOMPARE(logRows(out.id, 1).mid(3),
                 (QStringList{QStringLiteral("【反审核】外协单") + o, QStringLiteral("【作废】外协单") + o,
                              QStringLiteral("【反作废】外协单") + o, QStringLiteral("【删除】外协单") + o}));
        checkTotals(supplier);
        checkTotals(customer);
    }

    // Every refusal text: the state a bill is in, the operation, the reply. Nothing changes.
    void refusals_data()
    {
        QTest::addColumn<int>("billType");
        QTest::addColumn<int>("stateBefore");   // -1: the bill does not exist
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("reply");
        const QString changed = QStringLiteral("单据状态已改变或已删除！");
        const QString saleDelete = QStringLiteral("单据已作废或已删除！");
        const QString audited = QStringLiteral("单据已审核或已删除！");
        // The numbers in each row are passed unchanged to the bill type, the state setup and
        // ChangeBillState; the row name states the case.
        QTest::newRow("sale void audited") << 0 << 1 << 0 << changed;
        QTest::newRow("sale void voided") << 0 << 2 << 0 << changed;
        QTest::newRow("sale unvoid pending") << 0 << 0 << 1 << changed;
        QTest::newRow("sale delete audited") << 0 << 1 << 2 << saleDelete;
        QTest::newRow("sale delete voided") << 0 << 2 << 2 << saleDelete;
        QTest::newRow("sale audit audited") << 0 << 1 << 3 << changed;
        QTest::newRow("sale audit voided") << 0 << 2 << 3 << changed;
        QTest::newRow("sale unaudit pending") << 0 << 0 << 4 << changed;
        QTest::newRow("sale void missing") << 0 << -1 << 0 << changed;
        QTest::newRow("sale delete missing") << 0 << -1 << 2 << saleDelete;
        QTest::newRow("sale unaudit missing") << 0 << -1 << 4 << changed;
        QTest::newRow("out void audited") << 1 << 1 << 0 << changed;
        QTest::newRow("out unvoid pending") << 1 << 0 << 1 << changed;
        QTest::newRow("out delete audited") << 1 << 1 << 2 << audited;
        QTest::newRow("out delete voided") << 1 << 2 << 2 << audited;
        QTest::newRow("out audit audited") << 1 << 1 << 3 << audited;
        QTest::newRow("out audit missing") << 1 << -1 << 3 << audited;
        QTest::newRow("out unaudit pending") << 1 << 0 << 4 << changed;
        QTest::newRow("charge delete audited") << 2 << 1 << 2 << audited;
        QTest::newRow("charge audit audited") << 2 << 1 << 3 << audited;
        QTest::newRow("charge unaudit pending") << 2 << 0 << 4 << changed;
        QTest::newRow("charge delete missing") << 2 << -1 << 2 << audited;
        QTest::newRow("charge audit missing") << 2 << -1 << 3 << audited;
        QTest::newRow("charge unaudit missing") << 2 << -1 << 4 << changed;
        // A charge refuses void and unvoid with texts of their own.
        QTest::newRow("charge void") << 2 << 0 << 0 << QStringLiteral("作废失败！");
        QTest::newRow("charge unvoid") << 2 << 0 << 1 << QStringLiteral("反作废失败！");
    }
    // Builds a bill in the requested state, applies one operation and checks the reply and that
    // nothing else moved.
    void refusals()
    {
        QFETCH(int, billType);
        QFETCH(int, stateBefore);
        QFETCH(int, op);
        QFETCH(QString, reply);
        // With state −1 no bill is made, so the operation runs against id 9999, which no bill in
        // the fresh folder holds.
        qlonglong id = 9999;
        if (stateBefore >= 0) {
            // A charge needs a bill to refer to: a sale of 100 is made and audited, and the
            // receipt of 40 is audited only for state 1.
            if (billType == btCharge) {
                const Saved b = newBill(true, customer, {{QStringLiteral("A"), 1, 100}});
                QCOMPARE(ChangeBillState(btSale, opAudit, 0, int(b.id)), QString());
                id = newCharge(true, b.id, customer, 40).id;
                if (stateBefore == 1)
                    QCOMPARE(ChangeBillState(btCharge, opAudit, 0, int(id)), QString());
            } else {
                const bool sale = billType == btSale;
                id = newBill(sale, sale ? customer : supplier, {{QStringLiteral("A"), 1, 100}}).id;
                if (stateBefore == 1)
                    QCOMPARE(ChangeBillState(billType, opAudit, 0, int(id)), QString());
                if (stateBefore == 2)
                    QCOMPARE(ChangeBillState(billType, opVoid, 0, int(id)), QString());
            }
        }
        // Log count and partner totals are taken just before the refused operation so any write it
        // made would show.
        const qlonglong logs = count(QStringLiteral("select count(*) from xt_log"));
        const Totals before = totals(billType == btOut ? supplier : customer);
        QCOMPARE(ChangeBillState(billType, op, 0, int(id)), reply);
        QCOMPARE(count(QStringLiteral("select count(*) from xt_log")), logs);
        const Totals after = totals(billType == btOut ? supplier : customer);
        QVERIFY(same(before.s, after.s) && same(before.f, after.f));
        // A refusal must write no error log entry, and the bill keeps the state it was given.
        QCOMPARE(errorLogEntries(), 0);
        if (stateBefore >= 0) {
            const QString table = billType == btSale ? QStringLiteral("ss_sale") : billType == btOut ? QStringLiteral("ot_out") : QStringLiteral("ac_charge");
            const QString key = billType == btSale ? QStringLiteral("saleid") : billType == btOut ? QStringLiteral("outid") : QStringLiteral("chargeid");
            QCOMPARE(state(table, key, id), stateBefore);
        }
    }

    // A receipt saved against a bill that was unaudited meanwhile blocks its deletion.
    void deleteRefusedWhileAChargeExists()
    {
        // A receipt saved against a pending sale blocks its deletion, and a payment saved against
        // a pending order blocks the order's, each reply naming the charge.
        const Saved sale = newBill(true, customer, {{QStringLiteral("A"), 1, 100}});
        const Saved rc = newCharge(true, sale.id, customer, 50);
        QCOMPARE(ChangeBillState(btSale, opDelete, 0, int(sale.id)),
                 QStringLiteral("请先删除收款单号【") + rc.code + QStringLiteral("】！"));
        const Saved out = newBill(false, supplier, {{QStringLiteral("A"), 1, 100}});
        const Saved pay = newCharge(false, out.id, supplier, 50);
        QCOMPARE(ChangeBillState(btOut, opDelete, 0, int(out.id)),
                 QStringLiteral("请先删除付款单号【") + pay.code + QStringLiteral("】！"));
        // Both refused deletes leave the bill and its lines in place.
        QCOMPARE(count(QStringLiteral("select count(*) from ss_sale")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from ot_outdetail")), 1);
    }

    // Negative and zero prepayments write no voucher; the sale bill keeps its amount due as
    // balance, the outsourcing order gets amount due minus prepayment.
    void prepaymentEdges_data()
    {
        QTest::addColumn<bool>("sale");
        QTest::addColumn<double>("payamt");
        QTest::addColumn<double>("balanceAfter");
        // A sale keeps 1000 for a zero or negative prepayment; an order subtracts it anyway, so
        // −50 gives 1000 − (−50) = 1050; 0.3 on a sale gives 999.7.
        QTest::newRow("sale zero") << true << 0.0 << 1000.0;
        QTest::newRow("sale negative") << true << -50.0 << 1000.0;
        QTest::newRow("out zero") << false << 0.0 << 1000.0;
        QTest::newRow("out negative") << false << -50.0 << 1050.0;
        QTest::newRow("sale cents") << true << 0.3 << 999.7;
    }
    void prepaymentEdges()
    {
        QFETCH(bool, sale);
        QFETCH(double, payamt);
        QFETCH(double, balanceAfter);
        const int partner = sale ? customer : supplier;
        const Saved b = newBill(sale, partner, {{QStringLiteral("A"), 1, 1000}}, payamt);
        QCOMPARE(ChangeBillState(sale ? btSale : btOut, opAudit, 0, int(b.id)), QString());
        // A voucher is written only for a prepayment above zero.
        QCOMPARE(count(QStringLiteral("select count(*) from ac_charge")), payamt > 0 ? 1 : 0);
        // Compared exactly rather than with same(), so 1000 − 0.3 must be stored as exactly 999.7.
        QCOMPARE(balance(sale, b.id), balanceAfter);
        checkTotals(partner);
    }

    // Free income and expense vouchers change only their own state.
    void freeVouchers()
    {
        // Free vouchers of the two directions draw from separate series, so each starts at 0001.
        const Saved in = newVoucher(0, 88);
        const Saved ex = newVoucher(1, 66);
        QCOMPARE(in.code, prefix("SK") + QStringLiteral("0001"));
        QCOMPARE(ex.code, prefix("FK") + QStringLiteral("0001"));
        QCOMPARE(ChangeBillState(btCharge, opAudit, 0, int(in.id)), QString());
        QCOMPARE(ChangeBillState(btCharge, opAudit, 0, int(ex.id)), QString());
        QCOMPARE(logRows(in.id, 2).last(), QStringLiteral("【审核】收款单|") + in.code + QStringLiteral("|2"));
        QCOMPARE(logRows(ex.id, 2).last(), QStringLiteral("【审核】付款单|") + ex.code + QStringLiteral("|2"));
        QCOMPARE(count(QStringLiteral("select count(*) from ac_charge where billstate=1")), 2);
        // Auditing them leaves both partners' totals at zero, as they refer to no bill.
        QVERIFY(same(totals(customer).s, 0) && same(totals(supplier).f, 0));
    }

    // Balances stay exact through amounts with cents.
    void centsLeaveNoNoise()
    {
        // In doubles 0.6 − 0.1 − 0.2 − 0.3 is not exactly zero; with stored amounts rounded the
        // balance and the receivable must come out as exact zeros, and the bill must leave the due
        // count.
        const Saved b = newBill(true, customer, {{QStringLiteral("A"), 1, 0.6}});
        QCOMPARE(ChangeBillState(btSale, opAudit, 0, int(b.id)), QString());
        for (double amt : {0.1, 0.2, 0.3}) {
            const Saved rc = newCharge(true, b.id, customer, amt);
            QCOMPARE(ChangeBillState(btCharge, opAudit, 0, int(rc.id)), QString());
        }
        QCOMPARE(balance(true, b.id), 0.0);
        QCOMPARE(totals(customer).s, 0.0);
        QCOMPARE(count(QStringLiteral("select count(*) from ss_sale where balance<>0")), 0);
    }

    // Amounts round to six places as their decimal text does, a half away from zero.
    void storedAmountRounding_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("stored");
        // 0.0078125 is exactly 1/128, half way at the seventh decimal, so it rounds away from zero
        // to 0.007813; the negative case rounds to −1.976563.
        QTest::newRow("half up") << 0.0078125 << 0.007813;
        QTest::newRow("half of a negative") << -1.9765625 << -1.976563;
        QTest::newRow("half below an even place") << 2520760950.2890625 << 2520760950.289063;
        QTest::newRow("half of a large amount") << 28679938120853.3671875 << 28679938120853.367188;
        // 0.3 − 0.1 − 0.2 is a tiny nonzero value in doubles and must store as 0.
        QTest::newRow("noise") << 0.3 - 0.1 - 0.2 << 0.0;
        // −4e-7 rounds to zero and must be positive zero, which the signbit check below enforces.
        QTest::newRow("below half a place") << -4e-7 << 0.0;
        QTest::newRow("above half a place") << 6e-7 << 0.000001;
        QTest::newRow("whole") << 1e15 << 1e15;
        // The largest finite double passes through unchanged.
        QTest::newRow("largest") << 1.7976931348623157e308 << 1.7976931348623157e308;
    }
    void storedAmountRounding()
    {
        QFETCH(double, amount);
        QFETCH(double, stored);
        QCOMPARE(RoundStoredAmount(amount), stored);
        if (stored == 0.0)
            QVERIFY(!std::signbit(RoundStoredAmount(amount)));   // never a negative zero
    }
    // The multiples of 1/128 are the amounts that lie half way: each rounds as its text does.
    void storedAmountHalves()
    {
        // Every multiple of 1/128 has at most seven decimals, and the odd ones end in 5 at the
        // seventh, so each of these 200001 values from −781.25 to 781.25 lies on a half and must
        // match Qt's six-place text.
        for (int k = -100000; k <= 100000; ++k) {
            const double v = k / 128.0;
            if (RoundStoredAmount(v) != QString::number(v, 'f', 6).toDouble())
                QFAIL(qPrintable(QStringLiteral("%1 rounds to %2").arg(v, 0, 'g', 17).arg(RoundStoredAmount(v), 0, 'g', 17)));
        }
    }

    // ---- mended faults ----

    // Partner totals that would not be finite numbers are refused, never stored: two bills
    // whose amounts older files hold near the largest number (a save refuses such amounts now)
    // are audited in turn.
    void nonFiniteTotalsAreRefused_data()
    {
        QTest::addColumn<int>("billType");
        QTest::newRow("sale bills") << int(btSale);
        QTest::newRow("outsourcing orders") << int(btOut);
    }
    void nonFiniteTotalsAreRefused()
    {
        QFETCH(int, billType);
        const bool sale = billType == btSale;
        const int partner = sale ? customer : supplier;
        const Saved a = newBill(sale, partner, {{QStringLiteral("A"), 1, 10}});
        const Saved b = newBill(sale, partner, {{QStringLiteral("B"), 1, 10}});
        const QString table = sale ? QStringLiteral("ss_sale") : QStringLiteral("ot_out");
        const QString key = sale ? QStringLiteral("saleid") : QStringLiteral("outid");
        // Both bills of the partner are set to 1e308, the rows written straight into the file.
        exec(QStringLiteral("update ") + table + QStringLiteral(" set totalamt=1e308,factamt=1e308,balance=1e308"));
        // The first audit raises the total to 1e308, still finite; the second would give 2e308,
        // which is infinite, so it is refused and bill b stays pending.
        QCOMPARE(ChangeBillState(billType, opAudit, 0, int(a.id)), QString());
        QCOMPARE(ChangeBillState(billType, opAudit, 0, int(b.id)), QStringLiteral("往来单位的应收应付合计超出允许的范围！"));
        QCOMPARE(state(table, key, b.id), 0);
        const Totals t = totals(partner);
        QVERIFY(std::isfinite(t.s) && std::isfinite(t.f) && std::isfinite(t.b));
        // The total stays at the first bill's 1e308, and no stored total exceeds 1e308.
        QVERIFY(same(sale ? t.s : t.f, 1e308));
        QCOMPARE(count(QStringLiteral("select count(*) from aa_company where abs(t_s_amt)>1e308 or abs(t_f_amt)>1e308 or abs(t_balance)>1e308")), 0);
        QCOMPARE(errorLogEntries(), 0);
    }

    // A partner-total adjustment that fails fails the operation; totals never drift.
    void failedPartnerAdjustmentRollsBack()
    {
        const Saved b = newBill(true, customer, {{QStringLiteral("A"), 1, 1000}}, 300);
        // The trigger aborts any update of the partners table, so the audit's total adjustment
        // fails.
        exec(QStringLiteral("create trigger no_totals before update on aa_company begin select raise(abort,'totals locked'); end"));
        // The whole audit rolls back: the bill stays pending with balance 1000, no voucher is
        // written, only its creation log row remains, and one error entry under B_10003 is logged.
        QCOMPARE(ChangeBillState(btSale, opAudit, 0, int(b.id)), QStringLiteral("审核失败！"));
        QCOMPARE(state(QStringLiteral("ss_sale"), QStringLiteral("saleid"), b.id), 0);
        QVERIFY(same(balance(true, b.id), 1000));
        QCOMPARE(count(QStringLiteral("select count(*) from ac_charge")), 0);
        QCOMPARE(logRows(b.id, 0).size(), 1);
        QCOMPARE(errorLogEntries(QStringLiteral("B_10003")), 1);
        // Without the trigger the same audit goes through and the totals agree.
        exec(QStringLiteral("drop trigger no_totals"));
        QCOMPARE(ChangeBillState(btSale, opAudit, 0, int(b.id)), QString());
        checkTotals(customer);
    }

    // A code or key that cannot be drawn fails the state change with a message.
    void undrawableCodeOrKeyFailsTheChange()
    {
        const Saved b = newBill(true, customer, {{QStringLiteral("A"), 1, 1000}}, 300);
        // With this configuration row removed, the audit with a prepayment of 300 is refused with
        // the code message, writes no voucher and leaves the bill pending.
        exec(QStringLiteral("delete from xt_billconfig where billconfigid=7"));
        QCOMPARE(ChangeBillState(btSale, opAudit, 0, int(b.id)), QStringLiteral("审核失败！无法生成单据编号，请检查编号设置！"));
        QCOMPARE(count(QStringLiteral("select count(*) from ac_charge")), 0);
        QCOMPARE(state(QStringLiteral("ss_sale"), QStringLiteral("saleid"), b.id), 0);

        // The trigger blocks drawing keys for the log table, so a save, which writes a creation
        // log row, fails with the key message.
        exec(QStringLiteral("create trigger no_log_keys before update on xt_tablekey when new.tablename='xt_log' "
                            "begin select raise(abort,'counter locked'); end"));
        // Passes its own code P-1, so only the log key is missing.
        const Saved plain = newBill(true, customer, {{QStringLiteral("A"), 1, 10}}, 0, QStringLiteral("P-1"));
        QCOMPARE(plain.msg, QStringLiteral("保存失败！无法生成主键！"));
        exec(QStringLiteral("drop trigger no_log_keys"));
        // With the trigger dropped the save of P-2 goes through; the trigger is then made again
        // for the void.
        const Saved p2 = newBill(true, customer, {{QStringLiteral("A"), 1, 10}}, 0, QStringLiteral("P-2"));
        QCOMPARE(p2.msg, QString());
        exec(QStringLiteral("create trigger no_log_keys before update on xt_tablekey when new.tablename='xt_log' "
                            "begin select raise(abort,'counter locked'); end"));
        // Void needs a log key too; it fails, the bill stays pending, and no log row with key 0 is
        // written in its place.
        QCOMPARE(ChangeBillState(btSale, opVoid, 0, int(p2.id)), QStringLiteral("作废失败！无法生成主键！"));
        QCOMPARE(state(QStringLiteral("ss_sale"), QStringLiteral("saleid"), p2.id), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from xt_log where logid=0")), 0);
        checkTotals(customer);
    }

    // Apostrophes in the operator name and the bill code pass through every state statement.
    void apostrophesInOperatorAndCode()
    {
        // The apostrophe in the operator name and in the code YW'7 must reach the bill, the
        // voucher's referbillcode and the log text unchanged.
        sOperName = QStringLiteral("O'Brien");
        const Saved b = newBill(true, customer, {{QStringLiteral("A"), 1, 1000}}, 300, QStringLiteral("YW'7"));
        QCOMPARE(b.msg, QString());
        QCOMPARE(ChangeBillState(btSale, opAudit, 0, int(b.id)), QString());
        QCOMPARE(scalar(QStringLiteral("select sh_name from ss_sale where saleid=?"), {b.id}).toString(), QStringLiteral("O'Brien"));
        QCOMPARE(scalar(QStringLiteral("select referbillcode from ac_charge")).toString(), QStringLiteral("YW'7"));
        QCOMPARE(logRows(b.id, 0).last(), QStringLiteral("【审核】业务单|YW'7|0"));
        // The only charge is the voucher, so this reads its id.
        const qlonglong vid = count(QStringLiteral("select chargeid from ac_charge"));
        QCOMPARE(ChangeBillState(btCharge, opUnaudit, 0, int(vid)), QString());
        QCOMPARE(ChangeBillState(btCharge, opDelete, 0, int(vid)), QString());
        QCOMPARE(ChangeBillState(btSale, opUnaudit, 0, int(b.id)), QString());
        QCOMPARE(ChangeBillState(btSale, opVoid, 0, int(b.id)), QString());
        QCOMPARE(scalar(QStringLiteral("select zf_name from ss_sale where saleid=?"), {b.id}).toString(), QStringLiteral("O'Brien"));
        QCOMPARE(errorLogEntries(), 0);
    }

    // Unauditing an order clears a sale line's outsourced mark only when no other audited
    // order still covers that line (stored data may hold two; a new audit of a second one is
    // refused).
    void outsourcedMarkStaysWhileAnotherOrderCovers()
    {
        const Saved sale = newBill(true, customer, {{QStringLiteral("S1"), 1, 100}});
        const qlonglong line = count(QStringLiteral("select saledetailid from ss_saledetail"));
        // Orders o1 and o3 name the same sale line; o2 names none.
        const Saved o1 = newBill(false, supplier, {{QStringLiteral("O1"), 1, 50, 1, line}});
        const Saved o2 = newBill(false, supplier, {{QStringLiteral("O2"), 1, 30, 1, 0}});
        const Saved o3 = newBill(false, supplier, {{QStringLiteral("O3"), 1, 20, 1, line}});
        QCOMPARE(ChangeBillState(btOut, opAudit, 0, int(o1.id)), QString());
        QCOMPARE(ChangeBillState(btOut, opAudit, 0, int(o2.id)), QString());
        // The audit of o3 is refused while o1 covers the line, and the reply contains o1's code.
        QVERIFY(ChangeBillState(btOut, opAudit, 0, int(o3.id)).contains(o1.code));
        // Rewrites o2's lines straight in the file to cover the same line, so two audited orders
        // now cover it.
        exec(QStringLiteral("update ot_outdetail set referbilltype=1,referbillid=? where outid=?"), {line, o2.id});
        QCOMPARE(count(QStringLiteral("select ot_flag from ss_saledetail where saledetailid=?"), {line}), 1);
        // Unauditing o1 keeps the mark because o2 still covers the line; unauditing o2 clears it.
        QCOMPARE(ChangeBillState(btOut, opUnaudit, 0, int(o1.id)), QString());
        QCOMPARE(count(QStringLiteral("select ot_flag from ss_saledetail where saledetailid=?"), {line}), 1);
        QCOMPARE(ChangeBillState(btOut, opUnaudit, 0, int(o2.id)), QString());
        QCOMPARE(count(QStringLiteral("select ot_flag from ss_saledetail where saledetailid=?"), {line}), 0);
        checkTotals(supplier);
        Q_UNUSED(sale);
    }
};

QTEST_GUILESS_MAIN(TestBillStates)
#include "tst_billstates.moc"
