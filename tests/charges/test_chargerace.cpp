// Receipts and payments entered against one bill at the same moment: two dialogs opened on
// the same balance, two connections saving and auditing at once, two programs on one data
// file. A bill is never received or paid above its open balance, and it has at most one
// pending receipt or payment.
#include "ChargeRace.h"
#include "ChargeTestData.h"
#include "RaceStart.h"

#include "charges/AC_ChargeEdit1.h"
#include "charges/ChargeData.h"

#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>

#include <atomic>
#include <thread>

using namespace ct;

namespace {

int partnerOf(int mode)
{
    return mode == 0 ? kCustomer : kSupplier;
}

// What the audited receipts or payments against the bill add up to, and how many are pending.
double auditedSum(int mode, int billId)
{
    return fx::num(mode == 0 ? QStringLiteral("select coalesce(sum(s_amt),0) from ac_charge where billstate=1 and referbilltype=2 and referbillid=?")
                             : QStringLiteral("select coalesce(sum(f_amt),0) from ac_charge where billstate=1 and referbilltype=3 and referbillid=?"),
                   {billId});
}

qlonglong pendingCount(int mode, int billId)
{
    return fx::count(QStringLiteral("select count(*) from ac_charge where billstate=0 and referbilltype=? and referbillid=?"),
                     {mode + 2, billId});
}

// The bill's balance, its charges and the partner's open total agree.
void checkBooks(int mode, int billId, double billAmount)
{
    const bool sale = mode == 0;
    const double audited = auditedSum(mode, billId);
    QVERIFY2(audited <= billAmount + 1e-9, qPrintable(QString::number(audited)));
    QVERIFY(fx::same(balanceOf(sale, billId), billAmount - audited));
    const fx::Totals t = fx::totals(partnerOf(mode));
    QVERIFY(fx::same(sale ? t.s : t.f, sale ? fx::receivableFromBills(kCustomer) : fx::payableFromBills(kSupplier)));
    QVERIFY(std::isfinite(t.b));
}

} // namespace

class TestChargeRace : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Shop> shop;

private slots:
    void init()
    {
        shop = std::make_unique<Shop>();
        QVERIFY(shop->ok);
    }
    void cleanup() { shop.reset(); }

    // Two dialogs opened on one audited bill of 100: the first receives (or pays) and is
    // audited; the second still shows the balance it loaded, and its save is measured against
    // the balance as it stands.
    void secondDialogMeetsTheBalanceAsItStands_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("first");
        QTest::addColumn<QString>("second");    // typed into the second dialog
        QTest::addColumn<QString>("message");   // empty: saved
        QTest::newRow("receipt, all of it twice") << 0 << 100.0 << "100" << "本次收款不能大于应收金额！";
        QTest::newRow("payment, all of it twice") << 1 << 100.0 << "100" << "本次付款不能大于应付金额！";
        QTest::newRow("receipt, one cent above the rest") << 0 << 60.0 << "40.01" << "本次收款不能大于应收金额！";
        QTest::newRow("receipt, the rest") << 0 << 60.0 << "40" << "";
        QTest::newRow("payment, the rest") << 1 << 99.99 << "0.01" << "";
    }
    void secondDialogMeetsTheBalanceAsItStands()
    {
        QFETCH(int, mode);
        QFETCH(double, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        const int bill = auditedBill(mode == 0, 100);
        QVERIFY(bill > 0);
        pfx::ModalCloser closer;
        auto d1 = openChargeDialog(mode, bill);
        auto d2 = openChargeDialog(mode, bill);
        QCOMPARE(d2->Edit12->text(), QStringLiteral("100"));
        d1->Edit13->setText(QString::number(first));
        save(*d1);
        QCOMPARE(d1->SavedFlag, 1);
        QCOMPARE(ChangeBillState(btCharge, opAudit, 0, d1->ChargeId), QString());
        d2->Edit13->setText(second);
        save(*d2);
        if (message.isEmpty()) {
            QVERIFY2(closer.messages.isEmpty(), qPrintable(closer.messages.join(QLatin1Char('|'))));
            QCOMPARE(d2->SavedFlag, 1);
            QCOMPARE(ChangeBillState(btCharge, opAudit, 0, d2->ChargeId), QString());
            QVERIFY(fx::same(balanceOf(mode == 0, bill), 0));
        } else {
            QCOMPARE(closer.messages, QStringList{message});
            QCOMPARE(d2->SavedFlag, 0);
            QVERIFY(d2->BitBtn1->isEnabled());   // may be corrected and saved again
            QCOMPARE(fx::count(QStringLiteral("select count(*) from ac_charge")), 1);
        }
        checkBooks(mode, bill, 100);
    }

    // A pending receipt changed in its dialog after another one lowered the balance: its new
    // amount (or its old one, when only the remark changes) is measured against the balance as
    // it stands; pending receipts never moved that balance, so its own old amount is not in it.
    void changedPendingChargeMeetsTheBalanceAsItStands_data()
    {
        QTest::addColumn<QString>("typed");     // empty: the amount stays, the remark changes
        QTest::addColumn<QString>("message");
        QTest::newRow("above what is left") << "30" << "本次收款不能大于应收金额！";
        QTest::newRow("old amount above what is left") << "" << "本次收款不能大于应收金额！";
        QTest::newRow("what is left") << "20" << "";
    }
    void changedPendingChargeMeetsTheBalanceAsItStands()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const int bill = auditedBill(true, 100);
        // two pending receipts, as older data files may hold them
        const fx::Saved a = fx::newCharge(true, bill, kCustomer, 25);
        const fx::Saved b = fx::newCharge(true, bill, kCustomer, 80);
        fx::exec(QStringLiteral("update ac_charge set skfs_name='现金'"));
        pfx::ModalCloser closer;
        auto d = openChargeDialog(0, bill, int(a.id));
        QCOMPARE(d->Edit12->text(), QStringLiteral("100"));
        QCOMPARE(ChangeBillState(btCharge, opAudit, 0, int(b.id)), QString());
        if (typed.isEmpty())
            d->cxRichEdit1->setPlainText(QStringLiteral("改了备注"));
        else
            d->Edit13->setText(typed);
        save(*d);
        QCOMPARE(closer.messages, message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(d->SavedFlag, message.isEmpty() ? 1 : 0);
        QVERIFY(fx::same(fx::num(QStringLiteral("select s_amt from ac_charge where chargeid=?"), {a.id}),
                         message.isEmpty() ? typed.toDouble() : 25.0));
        // its audit meets the same rule
        QCOMPARE(ChangeBillState(btCharge, opAudit, 0, int(a.id)), message);
        checkBooks(0, bill, 100);
    }

    // Both sides enter the whole balance of one audited bill at the same moment and audit it:
    // on two connections of one program, on two programs sharing the data file, or auditing two
    // pending charges (as older files may hold them) at once. Exactly one side goes through.
    void raceOnOneBill_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("way");
        for (int mode : {0, 1}) {
            const char *kind = mode == 0 ? "receipts" : "payments";
            QTest::addRow("%s, two connections", kind) << mode << "threads";
            QTest::addRow("%s, two programs", kind) << mode << "processes";
            QTest::addRow("%s, two audits of pending ones", kind) << mode << "audits";
        }
    }
    void raceOnOneBill()
    {
        QFETCH(int, mode);
        QFETCH(QString, way);
        const int rounds = 3;
        for (int round = 0; round < rounds; ++round) {
            const int bill = auditedBill(mode == 0, 100);
            QVERIFY(bill > 0);
            QStringList replies;
            if (way == QLatin1String("processes")) {
                replies = raceInTwoPrograms(mode, bill);
            } else {
                int pending[2] = {0, 0};
                if (way == QLatin1String("audits"))
                    for (int &id : pending)
                        id = int(fx::newCharge(mode == 0, bill, partnerOf(mode), 100).id);
                race::Outcome out[2];
                std::atomic<int> ready{0};
                auto side = [&](int i) {
                    ++ready;
                    while (ready.load() < 2) {
                    }
                    if (way == QLatin1String("audits"))
                        out[i].msg = ChangeBillState(btCharge, opAudit, 0, pending[i]);
                    else
                        out[i] = race::saveAndAudit(mode, bill, partnerOf(mode), 100);
                };
                std::thread t0(side, 0), t1(side, 1);
                t0.join();
                t1.join();
                for (const race::Outcome &o : out)
                    replies << (o.msg.isEmpty() ? QStringLiteral("ok") : o.msg);
            }
            QCOMPARE(replies.size(), 2);
            QCOMPARE(replies.count(QStringLiteral("ok")), 1);
            const QString refusal = replies.at(replies.at(0) == QLatin1String("ok") ? 1 : 0);
            const bool known = refusal == ChargeAboveBalanceText(mode + 2) || !PendingChargeCodeOf(refusal).isEmpty();
            QVERIFY2(known, qPrintable(refusal));
            QVERIFY(fx::same(auditedSum(mode, bill), 100));
            QCOMPARE(pendingCount(mode, bill), way == QLatin1String("audits") ? 1 : 0);
            checkBooks(mode, bill, 100);
        }
        QCOMPARE(fx::errorLogEntries(), 0);
    }

private:
    // Two helper programs, both waiting for one start file, save and audit at once. Their
    // replies, "ok" for the side that went through.
    QStringList raceInTwoPrograms(int mode, int bill)
    {
        vdb::Pool::instance().closeIdle();
        const QString start = shop->dir->path() + QStringLiteral("/race-start-%1").arg(bill);
        const QStringList args{shop->dir->path(), QString::number(mode), QString::number(bill),
                               QString::number(partnerOf(mode)), QStringLiteral("100"), start};
        QStringList replies = racestart::runRace(QStringLiteral(VEL_RACE_HELPER), {args, args}, start);
        for (QString &line : replies)
            if (line.startsWith(QLatin1String("ok ")))
                line = QStringLiteral("ok");
        return replies;
    }
};

QTEST_MAIN(TestChargeRace)
#include "test_chargerace.moc"
