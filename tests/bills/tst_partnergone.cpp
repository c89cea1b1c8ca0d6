// Bills and partners deleted at the same moment, on one real data file: a customer or supplier
// deleted by one connection while another saves a bill of each kind for it (a new sale bill or
// outsourcing order, one moved to that partner, a receipt or payment against its bill). Either
// the delete is refused (the bill is there) or the save is refused with its message; never is a
// bill left for a partner that is gone. An audit of a bill or charge whose partner is gone is
// refused and changes nothing.

#include "BatchBooks.h"
#include "TestSupport.h"

#include "charges/ChargeData.h"

#include <QtTest>

#include <atomic>
#include <thread>

using namespace fx;

namespace {

enum Kind { NewSale, NewOut, MovedSale, MovedOut, Receipt, Payment };

const QString kCustomerGone = QStringLiteral("该客户已被删除，不能保存！");
const QString kSupplierGone = QStringLiteral("该外协已被删除，不能保存！");

bool customerKind(int kind)
{
    return kind == NewSale || kind == MovedSale || kind == Receipt;
}

// The bills, lines and charges that refer to a partner that is not in aa_company.
qlonglong orphans()
{
    return count(QStringLiteral("select (select count(*) from ss_sale where companyid>0 and companyid not in (select companyid from aa_company))"
                                "+(select count(*) from ot_out where companyid>0 and companyid not in (select companyid from aa_company))"
                                "+(select count(*) from ac_charge where companyid>0 and companyid not in (select companyid from aa_company))"));
}

// A save of a kind, made ready for the partner before the race starts; run() saves it and
// gives the reply's message.
struct PreparedSave {
    std::function<QString()> run;
};

PreparedSave prepare(int kind, int partner, int other)
{
    const bool sale = kind == NewSale || kind == MovedSale || kind == Receipt;
    if (kind == NewSale || kind == NewOut) {
        vdb::MemTable t = loadLines(sale, -1);
        appendLine(t, {QStringLiteral("喷绘"), 2, 10});
        const SaveRequest r = billRequest(sale, 1, 0, QString(), header(true, partner, t, 0), t);
        return {[r]() { return ExecSaveRequest(r).value(QStringLiteral("msg")).toString(); }};
    }
    if (kind == MovedSale || kind == MovedOut) {
        // a pending bill of another partner, its header changed to this one
        const Saved b = newBill(sale, other, {{QStringLiteral("喷绘"), 1, 30}});
        MasterFields m;
        m.add(QStringLiteral("companyid"), partner);
        SaveRequest r;
        r.setMaster(1, sale ? 0 : 1, 2, sale ? QStringLiteral("ss_sale") : QStringLiteral("ot_out"), QString(), m.setList(),
                    sale ? QStringLiteral("saleid") : QStringLiteral("outid"), b.id, b.code, sale ? 4 : 6, 0, QString());
        return {[r]() { return ExecSaveRequest(r).value(QStringLiteral("msg")).toString(); }};
    }
    // a receipt or payment against an audited bill of the partner, as its dialog saves it
    const Saved b = newBill(sale, partner, {{QStringLiteral("喷绘"), 1, 50}});
    ChangeBillState(sale ? btSale : btOut, opAudit, 0, int(b.id));
    ChargeBill bill;
    bill.billId = int(b.id);
    bill.billcode = b.code;
    bill.companyId = partner;
    ChargeValues v;
    v.billdate = QDate::currentDate();
    v.amount = 20;
    const int mode = sale ? 0 : 1;
    const SaveRequest r = BillChargeInsertRequest(mode, bill, v, sOperName);
    const SaveCheck check = BillChargeCheck(mode, int(b.id), true, v.amount);
    return {[r, check]() {
        int id = 0;
        return ExecChargeRequest(r, &id, check);
    }};
}

// What the delete of a partner answers when a bill refers to it (a payment: its order).
QString deleteRefusal(int kind)
{
    return kind == NewOut || kind == MovedOut || kind == Payment ? QStringLiteral("该客户/外协已被外协单据引用，不能删除！")
                                              : QStringLiteral("该客户/外协已被业务单据引用，不能删除！");
}

QString deletePartner(int id)
{
    return DeleteRecord(QStringLiteral("aa_company"), QStringLiteral("companyid=") + QString::number(id));
}

} // namespace

class TestPartnerGone : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;

    void kinds()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("new sale bill") << int(NewSale);
        QTest::newRow("new outsourcing order") << int(NewOut);
        QTest::newRow("sale bill moved to the customer") << int(MovedSale);
        QTest::newRow("outsourcing order moved to the supplier") << int(MovedOut);
        QTest::newRow("receipt") << int(Receipt);
        QTest::newRow("payment") << int(Payment);
    }

private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        sOperName = QStringLiteral("王会计");
        addPartner(900, QStringLiteral("老客户"), true);
        addPartner(800, QStringLiteral("老外协"), false);
    }
    void cleanup() { dir.reset(); }

    // The partner deleted first (no bill refers to it yet): the save is refused with its
    // message and writes nothing; the receipt's and payment's partner went without the delete
    // (a data file written before the delete tested for bills).
    void saveAfterTheDelete_data() { kinds(); }
    void saveAfterTheDelete()
    {
        QFETCH(int, kind);
        const int partner = addPartner(1001, QStringLiteral("甲"), customerKind(kind));
        const PreparedSave save = prepare(kind, partner, customerKind(kind) ? 900 : 800);
        if (kind == Receipt || kind == Payment)
            exec(QStringLiteral("delete from aa_company where companyid=?"), {partner});
        else
            QCOMPARE(deletePartner(partner), QString());
        const QStringList before = booksLines();
        QCOMPARE(save.run(), customerKind(kind) ? kCustomerGone : kSupplierGone);
        QCOMPARE(booksLines(), before);
    }

    // The save first: the delete is refused, the bill stands.
    void deleteAfterTheSave_data() { kinds(); }
    void deleteAfterTheSave()
    {
        QFETCH(int, kind);
        const int partner = addPartner(1001, QStringLiteral("甲"), customerKind(kind));
        const PreparedSave save = prepare(kind, partner, customerKind(kind) ? 900 : 800);
        QCOMPARE(save.run(), QString());
        QCOMPARE(deletePartner(partner), deleteRefusal(kind));
        QCOMPARE(count(QStringLiteral("select count(*) from aa_company where companyid=?"), {partner}), 1);
    }

    // Both at the same moment on two connections, many times over: one of them is refused,
    // with its message, and no bill is ever left for a partner that is gone.
    void deleteRacesSave_data() { kinds(); }
    void deleteRacesSave()
    {
        QFETCH(int, kind);
        int saved = 0, deleted = 0;
        for (int round = 0; round < 25; ++round) {
            const int partner = addPartner(2000 + round, QStringLiteral("乙%1").arg(round), customerKind(kind));
            const PreparedSave save = prepare(kind, partner, customerKind(kind) ? 900 : 800);
            std::atomic<int> ready{0};
            QString saveMsg, deleteMsg;
            auto startTogether = [&ready]() {
                ++ready;
                while (ready.load() < 2)
                    std::this_thread::yield();
            };
            std::thread saver([&]() {
                startTogether();
                saveMsg = save.run();
            });
            std::thread remover([&]() {
                startTogether();
                deleteMsg = deletePartner(partner);
            });
            saver.join();
            remover.join();
            if (saveMsg.isEmpty()) {
                ++saved;
                QCOMPARE(deleteMsg, deleteRefusal(kind));
            } else {
                ++deleted;
                QCOMPARE(saveMsg, customerKind(kind) ? kCustomerGone : kSupplierGone);
                QCOMPARE(deleteMsg, QString());
            }
            QCOMPARE(orphans(), 0);
        }
        qInfo("%d saved first, %d deleted first", saved, deleted);
        QCOMPARE(saved + deleted, 25);
    }

    // An audit of a bill or charge whose partner is gone is refused and changes nothing: not
    // the bill, not its prepayment, not a log row. Alone and in a batch.
    void auditRefusesAMissingPartner_data()
    {
        QTest::addColumn<int>("billType");
        QTest::addColumn<bool>("sale");
        QTest::addColumn<double>("prepaid");
        QTest::addColumn<QString>("refusal");
        const QString customer = QStringLiteral("该客户已被删除，不能审核！");
        const QString supplier = QStringLiteral("该外协已被删除，不能审核！");
        QTest::newRow("sale bill") << int(btSale) << true << 0.0 << customer;
        QTest::newRow("sale bill with a prepayment") << int(btSale) << true << 8.0 << customer;
        QTest::newRow("outsourcing order") << int(btOut) << false << 0.0 << supplier;
        QTest::newRow("outsourcing order with a prepayment") << int(btOut) << false << 8.0 << supplier;
        QTest::newRow("receipt") << int(btCharge) << true << 0.0 << customer;
        QTest::newRow("payment") << int(btCharge) << false << 0.0 << supplier;
    }
    void auditRefusesAMissingPartner()
    {
        QFETCH(int, billType);
        QFETCH(bool, sale);
        QFETCH(double, prepaid);
        QFETCH(QString, refusal);
        const int partner = addPartner(1001, QStringLiteral("甲"), sale);
        const Saved bill = newBill(sale, partner, {{QStringLiteral("喷绘"), 2, 10}}, prepaid);
        QVERIFY2(bill.msg.isEmpty(), qPrintable(bill.msg));
        int id = int(bill.id);
        if (billType == btCharge) {
            QCOMPARE(ChangeBillState(sale ? btSale : btOut, opAudit, 0, id), QString());
            const Saved charge = newCharge(sale, id, partner, 5);
            QVERIFY2(charge.msg.isEmpty(), qPrintable(charge.msg));
            id = int(charge.id);
        }
        // gone as a copy of the program that did not test for bills could leave it
        exec(QStringLiteral("delete from aa_company where companyid=?"), {partner});
        const QStringList before = booksLines();
        QCOMPARE(ChangeBillState(billType, opAudit, 0, id), refusal);
        QCOMPARE(booksLines(), before);
        QStringList answers;
        ChangeBillStates(billType, opAudit, {id}, [&answers](int, const QStringList &a) { answers << a; });
        QCOMPARE(answers, QStringList{refusal});
        QCOMPARE(booksLines(), before);
        QCOMPARE(errorLogEntries(), 0);
    }

    // An audited bill whose partner went before the delete tested for bills may still be
    // unaudited (its partner's totals are nowhere to take the amount back from).
    void unauditWithoutThePartnerGoesThrough()
    {
        const Saved bill = newBill(true, 900, {{QStringLiteral("喷绘"), 2, 10}});
        QCOMPARE(ChangeBillState(btSale, opAudit, 0, int(bill.id)), QString());
        exec(QStringLiteral("delete from aa_company where companyid=900"));
        QCOMPARE(ChangeBillState(btSale, opUnaudit, 0, int(bill.id)), QString());
        QCOMPARE(count(QStringLiteral("select billstate from ss_sale where saleid=?"), {bill.id}), 0);
    }
};

QTEST_GUILESS_MAIN(TestPartnerGone)
#include "tst_partnergone.moc"
