// State changes of many bills at once, in groups sharing a transaction: the same answers and
// the same books (states, balances, vouchers, partner totals, outsourced marks, log rows in
// their order) as the same bills changed one by one, each in a transaction of its own, for
// every operation, every kind of bill and groups of one bill, of a few and of the default size.
// Among the bills are refused ones, one whose audit meets a refused statement after it wrote
// its prepayment voucher, and one whose audit meets a fault that undoes the whole transaction.

#include "BatchBooks.h"
#include "TestSupport.h"

#include <QtTest>

using namespace fx;

namespace {

struct Shop {
    QVector<int> sales, outs, charges;
};

// Bills of every state and two audits that fail in the data file.
Shop makeShop()
{
    Shop s;
    addPartner(901, QStringLiteral("星光广告"), true);
    addPartner(902, QStringLiteral("晨曦传媒"), true);
    addPartner(501, QStringLiteral("快印喷绘"), false);
    const double pay[] = {0, 10, 0, 0, 8, 5, 0, 0, 0, 3};
    for (int i = 0; i < 10; ++i) {
        s.sales << int(newBill(true, i % 2 ? 902 : 901, {{QStringLiteral("喷绘"), 2, 10.0 + i}}, pay[i]).id);
        s.outs << int(newBill(false, 501, {{QStringLiteral("雕刻"), 1, 20.0 + i}}, pay[i]).id);
    }
    // sale lines taken over by two orders: the second audit of them is refused
    const vdb::MemTable line = select(QStringLiteral("select saledetailid from ss_saledetail where saleid=?"), {s.sales[0]});
    Line taken{QStringLiteral("外协"), 1, 7};
    taken.referSaleLine = line.value(0, 0).toLongLong();
    s.outs << int(newBill(false, 501, {taken}).id) << int(newBill(false, 501, {taken}).id);
    ChangeBillState(btSale, opAudit, 0, s.sales[2]);
    ChangeBillState(btSale, opVoid, 0, s.sales[3]);
    ChangeBillState(btOut, opAudit, 0, s.outs[2]);
    ChangeBillState(btOut, opVoid, 0, s.outs[3]);
    for (const char *table : {"ss_sale", "ot_out"}) {
        const QString t = QString::fromLatin1(table);
        const QString key = t == QLatin1String("ss_sale") ? QStringLiteral("saleid") : QStringLiteral("outid");
        const QVector<int> &ids = t == QLatin1String("ss_sale") ? s.sales : s.outs;
        exec(QStringLiteral("create trigger test_abort_%1 before update of billstate on %1 when new.billstate=1 and new.%2=%3"
                            " begin select raise(abort,'test: refused'); end")
                 .arg(t, key)
                 .arg(ids[4]));
        exec(QStringLiteral("create trigger test_undo_%1 before update of billstate on %1 when new.billstate=1 and new.%2=%3"
                            " begin select raise(rollback,'test: undone'); end")
                 .arg(t, key)
                 .arg(ids[7]));
    }
    // receipts and payments: two against one balance (the second above what is left), one
    // audited already, free vouchers
    ChangeBillState(btSale, opAudit, 0, s.sales[8]);
    ChangeBillState(btOut, opAudit, 0, s.outs[8]);
    s.charges << int(newCharge(true, s.sales[8], 901, 12).id) << int(newCharge(true, s.sales[8], 901, 13).id)
              << int(newCharge(false, s.outs[8], 501, 20).id) << int(newCharge(false, s.outs[8], 501, 9).id)
              << int(newVoucher(0, 50).id) << int(newVoucher(1, 30).id);
    ChangeBillState(btCharge, opAudit, 0, s.charges[3]);
    s.charges << 999999;   // no such charge
    return s;
}

const int kOps[] = {opAudit, opUnaudit, opVoid, opUnvoid, opAudit, opDelete};

// The answers of every operation over the bills of a kind, each operation through run.
QStringList runAll(int billType, const std::function<QStringList(int op, const QVector<int> &ids)> &run)
{
    const Shop s = makeShop();
    const QVector<int> ids = billType == btSale ? s.sales : billType == btOut ? s.outs : s.charges;
    QStringList out;
    for (int op : kOps) {
        if (billType == btCharge && (op == opVoid || op == opUnvoid))
            continue;
        out << QStringLiteral("== op %1").arg(op);
        out << run(op, ids);
    }
    return out << booksLines();
}

} // namespace

class TestStateBatch : public QObject {
    Q_OBJECT

private slots:
    void init() { sOperName = QStringLiteral("王审核"); }

    void sameAsOneByOne_data()
    {
        QTest::addColumn<int>("billType");
        QTest::addColumn<int>("group");
        for (int type : {int(btSale), int(btOut), int(btCharge)}) {
            const char *name = type == btSale ? "sale" : type == btOut ? "outsourcing" : "charge";
            QTest::newRow(QByteArray(name).append(", one a group").constData()) << type << 1;
            QTest::newRow(QByteArray(name).append(", three a group").constData()) << type << 3;
            QTest::newRow(QByteArray(name).append(", default groups").constData()) << type << 0;
        }
    }
    void sameAsOneByOne()
    {
        QFETCH(int, billType);
        QFETCH(int, group);
        QStringList alone, grouped;
        int aloneErrors = 0;
        {
            TestProgramDir dir;
            QVERIFY2(dir.ok(), qPrintable(dir.error()));
            alone = runAll(billType, [billType](int op, const QVector<int> &ids) {
                QStringList answers;
                for (int id : ids)
                    answers << ChangeBillState(billType, op, 0, id);
                return answers;
            });
            aloneErrors = errorLogEntries();
        }
        {
            TestProgramDir dir;
            QVERIFY2(dir.ok(), qPrintable(dir.error()));
            grouped = runAll(billType, [billType, group](int op, const QVector<int> &ids) {
                QStringList answers;
                int calls = 0;
                ChangeBillStates(billType, op, ids,
                                 [&](int first, const QStringList &a) {
                                     QCOMPARE(first, int(answers.size()));   // groups in order, none left out
                                     answers << a;
                                     ++calls;
                                 },
                                 group);
                if (group == 1 && calls != ids.size())
                    answers << QStringLiteral("one group a bill expected");
                return answers;
            });
            // every fault written to the error log once, as alone
            QCOMPARE(errorLogEntries(), aloneErrors);
        }
        QCOMPARE(grouped, alone);
        // the refusals and failures are there to compare
        QVERIFY(alone.filter(QStringLiteral("失败")).size() > 0 || billType == btCharge);
        QVERIFY(alone.filter(QStringLiteral("已")).size() > 0);
    }

    // A group holds the writer's lock a short while only: another connection writes between
    // two groups of a long batch.
    void anotherWriterGetsInBetweenGroups()
    {
        TestProgramDir dir;
        QVERIFY2(dir.ok(), qPrintable(dir.error()));
        addPartner(901, QStringLiteral("星光广告"), true);
        QVector<int> ids;
        for (int i = 0; i < 40; ++i)
            ids << int(newBill(true, 901, {{QStringLiteral("喷绘"), 1, 1}}).id);
        int groups = 0;
        ChangeBillStates(btSale, opAudit, ids,
                         [&](int, const QStringList &a) {
                             ++groups;
                             for (const QString &s : a)
                                 QCOMPARE(s, QString());
                             // between groups the file is free for others
                             vdb::Connection other(sConDefData);
                             other.begin();
                             other.exec(QStringLiteral("update aa_company set remark=? where companyid=901"), {groups});
                             other.commit();
                         },
                         10);
        QCOMPARE(groups, 4);
        QCOMPARE(count(QStringLiteral("select count(*) from ss_sale where billstate=1")), 40);
        QCOMPARE(count(QStringLiteral("select count(*) from xt_log where opcontent='【审核】业务单'")), 40);
        QVERIFY(same(totals(901).s, 40));
    }
};

QTEST_MAIN(TestStateBatch)
#include "tst_statebatch.moc"
