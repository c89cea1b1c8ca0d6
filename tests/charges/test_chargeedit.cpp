// The receipt or payment against a bill, on real data files with the real dialog offscreen:
// a receipt and a payment saved pending, then audited and unaudited in the register with the
// bill's balance and the partner's totals exact at each step; the pending-charge refusal with
// the code on the clipboard; the amount checks; changes of a stored charge; a stored receipt,
// payment or voucher changed elsewhere while its dialog is open; the preselected print style;
// the dialog reached from other folders.
#include "ChargeTestData.h"
#include "ErrorLogText.h"
#include "goods/GoodsUi.h"

#include "bills/BatchBooks.h"
#include "charges/AC_ChargeEdit1.h"
#include "charges/AC_ChargeEdit2.h"
#include "charges/AC_ChargeQuery2.h"
#include "charges/ChargeData.h"
#include "charges/ChargeWindows.h"
#include "core/MoneyWords.h"
#include "core/widgets/Clt_Common.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QScopeGuard>

using namespace ct;

namespace {

// Compares the partner's stored totals with sums recomputed from its bills: s must equal the
// receivable, f the payable, and b must equal s minus f. The stored number goes into the failure
// text, so a mismatch shows what was actually kept.
void checkTotals(int companyId)
{
    const fx::Totals t = fx::totals(companyId);
    QVERIFY2(fx::same(t.s, fx::receivableFromBills(companyId)), qPrintable(QString::number(t.s)));
    QVERIFY2(fx::same(t.f, fx::payableFromBills(companyId)), qPrintable(QString::number(t.f)));
    QVERIFY(fx::same(t.b, t.s - t.f));
}

// Runs a state command of the register on the charge's row.
void registerCommand(TFrm_AC_ChargeQuery2 &r, int chargeId, int op)
{
    // find gives a negative row when the charge is not among the register's loaded rows, so the
    // check stops here instead of acting on whatever row happens to be current.
    const int row = r.FDM_Master1.find(QStringLiteral("chargeid"), chargeId);
    QVERIFY(row >= 0);
    r.cxGrid1->setCurrentRow(row);
    // Any op other than opAudit runs N11Click; this file passes only opAudit and opUnaudit.
    if (op == opAudit)
        r.SpBtPassClick();
    else
        r.N11Click();
    // The command runs in workers, so the wait lets the database and the grid row take the change
    // before the caller reads balances or states.
    QVERIFY(WaitForWorkers(&r, 20000));
}

} // namespace

// init builds a fresh Shop before each test function and each data row, and cleanup drops it, so
// charges written by one row never reach the next.
class TestChargeEdit : public QObject {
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

    void receiptAndPaymentThroughAudit_data();
    void receiptAndPaymentThroughAudit();
    void pendingChargeRefusedWithCodeOnClipboard();
    void amountChecks_data();
    void amountChecks();
    void storedChargeChanges();
    void storedChargeEditedElsewhere_data();
    void storedChargeEditedElsewhere();
    void defaultPrintStyleIsPreselected();
    void reachedThroughTheHandler();
    void closeAsksBeforeDroppingTypedWork_data();
    void closeAsksBeforeDroppingTypedWork();
};

// Mode 0 is a receipt against a sale bill and 1 a payment against an outsourcing order. The same
// number is stored as the charge's billtype, and mode + 2 as its referbilltype, so 2 for a sale
// bill and 3 for an order.
void TestChargeEdit::receiptAndPaymentThroughAudit_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("receipt against a sale bill") << 0;
    QTest::newRow("payment against an outsourcing order") << 1;
}

void TestChargeEdit::receiptAndPaymentThroughAudit()
{
    QFETCH(int, mode);
    const bool sale = mode == 0;
    const int partner = sale ? kCustomer : kSupplier;
    // The bill is 1000 with a balance of 900; the dialog shows these as 1000, 100 and 900 in
    // Edit9, Edit11 and Edit12.
    const int bill = auditedBill(sale, 1000, 100);
    QVERIFY(bill > 0);
    QVERIFY(fx::same(balanceOf(sale, bill), 900));
    checkTotals(partner);
    // Taken after the bill's audit, so every later comparison isolates the effect of the charge
    // alone.
    const fx::Totals before = fx::totals(partner);

    // The closer collects the messages, questions and print previews the dialog would show
    // modally, so the test can read them afterwards instead of blocking.
    pfx::ModalCloser closer;
    auto d = openChargeDialog(mode, bill);
    QCOMPARE(d->windowTitle(), sale ? QStringLiteral("业务收款") : QStringLiteral("外协付款"));
    QCOMPARE(d->Label13->text(), sale ? QStringLiteral("本次收款：") : QStringLiteral("本次付款："));
    QCOMPARE(d->Edit9->text(), QStringLiteral("1000"));
    QCOMPARE(d->Edit11->text(), QStringLiteral("100"));
    QCOMPARE(d->Edit12->text(), QStringLiteral("900"));
    QCOMPARE(d->Edit13->text(), QStringLiteral("900"));   // the whole open amount is proposed
    QCOMPARE(d->Box_SKFS->text(), QStringLiteral("现金"));
    QCOMPARE(d->Box_SKR->text(), sale ? sDefPayee : sDefPayer);
    QCOMPARE(d->Box_Invoice->text(), sDefInvoice);
    // A new charge can be saved but not printed; after the save the two buttons swap, as checked
    // below.
    QVERIFY(d->BitBtn1->isEnabled());
    QVERIFY(!d->BitBtn2->isEnabled());
    SaveShot(d.get(), sale ? QStringLiteral("receipt") : QStringLiteral("payment"));

    // 300.5 checks that cents survive. Edit14 carries an apostrophe, which must reach fplb_no
    // intact.
    d->Edit13->setText(QStringLiteral("300.5"));
    d->Edit14->setText(QStringLiteral("No.'1"));
    save(*d);
    // Joining the messages makes any unexpected refusal readable in the failure output.
    QVERIFY2(closer.messages.isEmpty(), qPrintable(closer.messages.join(QLatin1Char('|'))));
    QCOMPARE(d->SavedFlag, 1);
    QVERIFY(d->ChargeId > 0);
    QVERIFY(!d->BitBtn1->isEnabled());
    QVERIFY(d->BitBtn2->isEnabled());
    const int charge = d->ChargeId;
    vdb::MemTable row = fx::select(QStringLiteral("select * from ac_charge where chargeid=?"), {charge});
    // The code's first two letters tell a receipt from a payment.
    QCOMPARE(row.asString(QStringLiteral("billcode")).left(2), sale ? QStringLiteral("SK") : QStringLiteral("FK"));
    QCOMPARE(row.asInt(QStringLiteral("billstate")), 0);
    QCOMPARE(row.asInt(QStringLiteral("billtype")), mode);
    QCOMPARE(row.asInt(QStringLiteral("referbilltype")), mode + 2);
    QCOMPARE(row.asInt(QStringLiteral("referbillid")), bill);
    QCOMPARE(row.asString(QStringLiteral("jskm_name")), sale ? QStringLiteral("业务收款") : QStringLiteral("外协付款"));
    QCOMPARE(row.asString(QStringLiteral("fplb_no")), QStringLiteral("No.'1"));
    // The amount lands in s_amt for a receipt and in f_amt for a payment; the other column stays
    // 0.
    QVERIFY(fx::same(row.asDouble(sale ? QStringLiteral("s_amt") : QStringLiteral("f_amt")), 300.5));
    QVERIFY(fx::same(row.asDouble(sale ? QStringLiteral("f_amt") : QStringLiteral("s_amt")), 0));
    // cnamt holds the amount in words, exactly as MoneyToChineseUpper writes it.
    QCOMPARE(row.asString(QStringLiteral("cnamt")), MoneyToChineseUpper(300.5));
    QCOMPARE(row.asString(QStringLiteral("j1")), QStringLiteral("5"));
    // pending: nothing else moved
    QVERIFY(fx::same(balanceOf(sale, bill), 900));
    QVERIFY(fx::same(fx::totals(partner).s, before.s) && fx::same(fx::totals(partner).f, before.f));

    // printed by the kind's style, counted once
    d->BitBtn2->click();
    // The preview and the printqty update arrive asynchronously, so QTRY_COMPARE retries until
    // they show. printqty must end at 1 after one print.
    QTRY_COMPARE(closer.previews.size(), 1);
    QTRY_COMPARE(fx::count(QStringLiteral("select printqty from ac_charge where chargeid=?"), {charge}), 1);
    d.reset();

    // audited in the register: the balance falls, the partner's open total with it
    TFrm_AC_ChargeQuery2 r;
    r.show();
    // The register loads in workers; waiting lets FDM_Master1 hold the new charge before
    // registerCommand looks up its row.
    QVERIFY(WaitForWorkers(&r, 20000));
    registerCommand(r, charge, opAudit);
    QVERIFY(closer.dialogTexts.isEmpty());
    // 900 − 300.5 = 599.5: the audited charge is taken off the bill's balance.
    QVERIFY(fx::same(balanceOf(sale, bill), 599.5));
    // Only the side of the charge's kind moves: s falls by 300.5 for a receipt, f for a payment.
    QVERIFY(fx::same(sale ? fx::totals(partner).s : fx::totals(partner).f, (sale ? before.s : before.f) - 300.5));
    checkTotals(partner);
    // The register's own row shows billstate 1 after the command.
    QCOMPARE(r.FDM_Master1.value(r.FDM_Master1.find(QStringLiteral("chargeid"), charge), QStringLiteral("billstate")).toInt(), 1);

    // unaudited: back to where it was
    registerCommand(r, charge, opUnaudit);
    QVERIFY(fx::same(balanceOf(sale, bill), 900));
    QVERIFY(fx::same(fx::totals(partner).s, before.s) && fx::same(fx::totals(partner).f, before.f));
    checkTotals(partner);
    QCOMPARE(r.FDM_Master1.value(r.FDM_Master1.find(QStringLiteral("chargeid"), charge), QStringLiteral("billstate")).toInt(), 0);
    // Exactly one confirmation per command, in that order. Because the closer answered them, both
    // commands went through.
    QCOMPARE(closer.questions, (QStringList{QStringLiteral("是否确定审核单据？"), QStringLiteral("是否确定反审核单据？")}));
}

void TestChargeEdit::pendingChargeRefusedWithCodeOnClipboard()
{
    // A bill of 500 with no charge yet.
    const int bill = auditedBill(true, 500);
    // The oldest pending charge; its code is the one the refusal must name.
    const fx::Saved first = fx::newCharge(true, bill, kCustomer, 100);
    QVERIFY(first.msg.isEmpty());
    fx::newCharge(true, bill, kCustomer, 50);   // a younger pending one
    // Clearing first proves that the code checked below was copied by the dialog itself.
    QGuiApplication::clipboard()->clear();
    pfx::ModalCloser closer;
    auto d = openChargeDialog(0, bill);
    d->Edit13->setText(QStringLiteral("200"));
    save(*d);
    // The message names the first charge, not the younger pending one, and it is the only message
    // shown.
    QCOMPARE(closer.messages,
             QStringList{QStringLiteral("请先在收付款查询中审核单号【") + first.code + QStringLiteral("】,已复制！")});
    QCOMPARE(QGuiApplication::clipboard()->text(), first.code);
    QCOMPARE(d->SavedFlag, 0);
    // Still two charges: the refused save wrote nothing.
    QCOMPARE(fx::count(QStringLiteral("select count(*) from ac_charge")), 2);
}

void TestChargeEdit::amountChecks_data()
{
    // Columns: the text typed as the amount, the value of bAmtMinus, the expected single message
    // (empty when the save must go through), and the s_amt then stored.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("amtminus");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("stored");
    QTest::newRow("letters") << "abc" << false << "本次收款不是有效的金额，请重新输入！" << 0.0;
    // 1e309 lies beyond the range of a double. It must be refused, not stored as infinity.
    QTest::newRow("overflow") << "1e309" << false << "本次收款不是有效的金额，请重新输入！" << 0.0;
    // NaN is refused even with negatives allowed.
    QTest::newRow("not a number") << "NaN" << true << "本次收款不是有效的金额，请重新输入！" << 0.0;
    // A comma is not taken as a decimal point.
    QTest::newRow("decimal comma") << "12,5" << false << "本次收款不是有效的金额，请重新输入！" << 0.0;
    QTest::newRow("negative") << "-5" << false << "本次收款不能为负数，请重新输入！" << 0.0;
    // The bill's balance is 900, so one cent more is refused.
    QTest::newRow("one cent above the balance") << "900.01" << false << "本次收款不能大于应收金额！" << 0.0;
    QTest::newRow("the whole balance") << "900" << false << "" << 900.0;
    // Zero is accepted and stored.
    QTest::newRow("zero") << "0" << false << "" << 0.0;
    QTest::newRow("negative allowed") << "-5" << true << "" << -5.0;
    // Exponent notation is accepted: 1.5e2 is stored as 150.
    QTest::newRow("exponent written plainly") << "1.5e2" << false << "" << 150.0;
}

void TestChargeEdit::amountChecks()
{
    QFETCH(QString, typed);
    QFETCH(bool, amtminus);
    QFETCH(QString, message);
    QFETCH(double, stored);
    // bAmtMinus is a global read by the dialog. It is set before the dialog opens and reset right
    // after the save, so later rows and tests see false.
    bAmtMinus = amtminus;
    // A bill of 900 whose whole amount is open, the limit the rows above test against.
    const int bill = auditedBill(true, 900);
    pfx::ModalCloser closer;
    auto d = openChargeDialog(0, bill);
    d->Edit13->setText(typed);
    save(*d);
    bAmtMinus = false;
    // On a refusal: exactly the expected message, no save flag, the save button still usable, and
    // no charge row written.
    if (!message.isEmpty()) {
        QCOMPARE(closer.messages, QStringList{message});
        QCOMPARE(d->SavedFlag, 0);
        QVERIFY(d->BitBtn1->isEnabled());
        QCOMPARE(fx::count(QStringLiteral("select count(*) from ac_charge")), 0);
        return;
    }
    QVERIFY2(closer.messages.isEmpty(), qPrintable(closer.messages.join(QLatin1Char('|'))));
    QCOMPARE(d->SavedFlag, 1);
    // Only one charge exists, so the query over the whole table reads it.
    QVERIFY(fx::same(fx::num(QStringLiteral("select s_amt from ac_charge")), stored));
    // SQLite's typeof must give real, so the amount is kept as a number even when it is whole, as
    // 0 or 900.
    QCOMPARE(fx::scalar(QStringLiteral("select typeof(s_amt) from ac_charge")).toString(), QStringLiteral("real"));
}

void TestChargeEdit::storedChargeChanges()
{
    const int bill = auditedBill(false, 800);
    const fx::Saved c = fx::newCharge(false, bill, kSupplier, 200);
    QVERIFY(c.msg.isEmpty());
    fx::exec(QStringLiteral("update ac_charge set skfs_name='转账' where chargeid=?"), {c.id});
    pfx::ModalCloser closer;
    // The xt_log rows with logflag 2 for this charge, counted before any save. A save that changes
    // nothing must leave this count unchanged.
    const int logsBefore = int(fx::count(QStringLiteral("select count(*) from xt_log where billid=? and logflag=2"), {c.id}));

    // nothing changed: counts as saved, writes nothing
    auto d = openChargeDialog(1, bill, int(c.id));
    QCOMPARE(d->Edit13->text(), QStringLiteral("200"));
    QVERIFY(d->BitBtn1->isEnabled() && d->BitBtn2->isEnabled());
    save(*d);
    QCOMPARE(d->SavedFlag, 1);
    // A save with no changes still sets SavedFlag and disables the save button, as a real save
    // does.
    QVERIFY(!d->BitBtn1->isEnabled());
    QCOMPARE(fx::count(QStringLiteral("select count(*) from xt_log where billid=? and logflag=2"), {c.id}), logsBefore);

    // only the amount: the amount, its words and the 14 digit boxes
    vdb::MemTable loaded = fx::select(QStringLiteral("select * from ac_charge where chargeid=?"), {c.id});
    // Only the bill date and the amount are given in v.
    ChargeValues v;
    v.billdate = QDate::fromString(loaded.asString(QStringLiteral("billdate")).left(10), Qt::ISODate);
    v.amount = 250;
    // With these five text fields blanked in the loaded row, only the amount-related assignments
    // are expected in the list.
    for (const char *f : {"skr_name", "skfs_name", "fplb_name", "fplb_no", "m_remark"})
        loaded.setValue(0, loaded.fieldIndex(QString::fromLatin1(f)), QString());
    // Built for mode 1, a payment, so the amount goes to f_amt. 16 '=' signs are f_amt, cnamt and
    // the 14 digit boxes.
    const QString set = BillChargeSetList(loaded, 1, v);
    QVERIFY2(set.startsWith(QStringLiteral("f_amt=250,cnamt='")), qPrintable(set));
    QCOMPARE(set.count(QLatin1Char('=')), 16);
    QVERIFY(set.endsWith(QStringLiteral("qy1=''")));

    // through the dialog: amount and remark saved, the order keeps its balance while pending
    d = openChargeDialog(1, bill, int(c.id));
    d->Edit13->setText(QStringLiteral("250"));
    d->cxRichEdit1->setPlainText(QStringLiteral("尾款"));
    save(*d);
    QCOMPARE(d->SavedFlag, 1);
    vdb::MemTable row = fx::select(QStringLiteral("select f_amt,m_remark,cnamt from ac_charge where chargeid=?"), {c.id});
    QVERIFY(fx::same(row.asDouble(QStringLiteral("f_amt")), 250));
    QCOMPARE(row.asString(QStringLiteral("m_remark")), QStringLiteral("尾款"));
    QCOMPARE(row.asString(QStringLiteral("cnamt")), MoneyToChineseUpper(250));
    // The charge is still pending, so the order keeps its 800 balance.
    QVERIFY(fx::same(balanceOf(false, bill), 800));

    // audited: shown, printable, not savable
    QCOMPARE(ChangeBillState(btCharge, opAudit, 0, int(c.id)), QString());
    d = openChargeDialog(1, bill, int(c.id));
    // An audited charge opens without a message, printable but not savable.
    QVERIFY(!d->BitBtn1->isEnabled());
    QVERIFY(d->BitBtn2->isEnabled());
    QVERIFY(closer.messages.isEmpty());
}

namespace {

// What happens to the stored charge between dialog A's opening and A's save.
enum Elsewhere { Nothing, Printed, OtherDialogSaves, Audit, AuditUndone, Delete };

// The whole row as text lines, so a refused save can be shown to leave every column as it was.
QStringList storedCharge(qlonglong id)
{
    return fx::tableLines(QStringLiteral("select * from ac_charge where chargeid=") + QString::number(id));
}

// The dialog of a stored charge of a kind: receipt or payment against its bill, or voucher.
std::unique_ptr<TChargeDialog> openStoredCharge(int kind, int billId, int chargeId)
{
    // kind − 2 turns a receipt or payment kind into the mode openChargeDialog takes; vouchers use
    // the second dialog.
    if (kind == ckReceipt || kind == ckPayment)
        return openChargeDialog(kind - 2, billId, chargeId);
    // Mode takes the voucher kind as it stands. EditFlag 1 opens the stored charge given by
    // ChargeId.
    return openShown<TFrm_AC_ChargeEdit2>([=](TFrm_AC_ChargeEdit2 &d) {
        d.Mode = kind;
        d.ChargeId = chargeId;
        d.EditFlag = 1;
    });
}

} // namespace

// Four kinds × six events make 24 rows.
void TestChargeEdit::storedChargeEditedElsewhere_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("elsewhere");
    // The expected message is EditedElsewhereText when another save or a round trip of states
    // touched the row, and the state message when the charge was audited or deleted.
    QTest::addColumn<QString>("message");   // empty: the dialog's save goes through
    const QString edited = EditedElsewhereText();
    const QString state = QStringLiteral("单据状态已改变或已删除！");
    const QVector<QPair<const char *, int>> kinds = {
        {"receipt", ckReceipt}, {"payment", ckPayment}, {"income voucher", ckIncome}, {"expense voucher", ckExpense}};
    const struct {
        const char *name;
        int what;
        QString message;
    } others[] = {{"nothing else", Nothing, QString()},
                  {"printed elsewhere", Printed, QString()},
                  {"saved in another dialog", OtherDialogSaves, edited},
                  {"audited", Audit, state},
                  {"audited and unaudited", AuditUndone, edited},
                  {"deleted", Delete, state}};
    for (const auto &k : kinds)
        for (const auto &o : others)
            QTest::addRow("%s, %s", k.first, o.name) << k.second << o.what << o.message;
}

// A stored pending charge open in dialog A while something else happens to it: A's save of a
// new amount and remark goes through only when nothing but a print happened; otherwise it is
// refused with its message, writes nothing and keeps what A shows.
void TestChargeEdit::storedChargeEditedElsewhere()
{
    QFETCH(int, kind);
    QFETCH(int, elsewhere);
    QFETCH(QString, message);
    const bool billCharge = kind == ckReceipt || kind == ckPayment;
    const int bill = billCharge ? auditedBill(kind == ckReceipt, 500) : 0;
    const fx::Saved c = billCharge ? fx::newCharge(kind == ckReceipt, bill, kind == ckReceipt ? kCustomer : kSupplier, 100)
                                   : fx::newVoucher(kind, 100);
    QVERIFY2(c.msg.isEmpty(), qPrintable(c.msg));
    fx::exec(QStringLiteral("update ac_charge set skfs_name='现金' where chargeid=?"), {c.id});
    pfx::ModalCloser closer;

    // A opens and is edited before anything else happens; its changes stay unsaved until A's save
    // below.
    auto a = openStoredCharge(kind, bill, int(c.id));
    QVERIFY(a->BitBtn1->isEnabled());
    a->Edit13->setText(QStringLiteral("90"));
    a->cxRichEdit1->setPlainText(QStringLiteral("A改"));

    switch (elsewhere) {
    case Nothing:
        break;
    case Printed:
        // Vouchers 0 and 1 map to print kinds 4 and 5, while receipts and payments keep their
        // kind. A print elsewhere must not block A's save.
        QCOMPARE(CountPrints(kind < 2 ? kind + 4 : kind, QStringLiteral("样式"), {{int(c.id), c.code}}), QString());
        break;
    // B changes only the remark. That alone is enough for A's later save to be refused.
    case OtherDialogSaves: {
        auto b = openStoredCharge(kind, bill, int(c.id));
        b->cxRichEdit1->setPlainText(QStringLiteral("B改"));
        save(*b);
        QCOMPARE(b->SavedFlag, 1);
        break;
    }
    case Audit:
    // An audit undone leaves the charge pending again, yet A is still refused, with the
    // edited-elsewhere message.
    case AuditUndone:
        QCOMPARE(ChangeBillState(btCharge, opAudit, 0, int(c.id)), QString());
        if (elsewhere == AuditUndone)
            QCOMPARE(ChangeBillState(btCharge, opUnaudit, 0, int(c.id)), QString());
        break;
    case Delete:
        QCOMPARE(ChangeBillState(btCharge, opDelete, 0, int(c.id)), QString());
        break;
    }

    // Taken after the other event and right before A's save, so the comparison is against what the
    // other change left, not the original row.
    const QStringList stored = storedCharge(c.id);
    save(*a);
    if (!message.isEmpty()) {
        QCOMPARE(closer.messages, QStringList{message});
        QCOMPARE(a->SavedFlag, 0);
        QCOMPARE(storedCharge(c.id), stored);
        // On refusal A keeps what was typed and still counts as unsaved, so nothing typed is lost
        // and a later save stays possible.
        QCOMPARE(a->Edit13->text(), QStringLiteral("90"));
        QCOMPARE(a->cxRichEdit1->toPlainText(), QStringLiteral("A改"));
        QVERIFY(a->BitBtn1->isEnabled());
        QVERIFY(a->HasUnsavedChanges());
    } else {
        QVERIFY2(closer.messages.isEmpty(), qPrintable(closer.messages.join(QLatin1Char('|'))));
        QCOMPARE(a->SavedFlag, 1);
        // s_amt+f_amt serves every kind in one query.
        const vdb::MemTable row = fx::select(QStringLiteral("select s_amt+f_amt,m_remark,printqty from ac_charge where chargeid=?"), {c.id});
        QVERIFY(fx::same(row.value(0, 0).toDouble(), 90));
        QCOMPARE(row.value(0, 1).toString(), QStringLiteral("A改"));
        // After a print elsewhere printqty stays 1: A's save keeps the count rather than writing
        // back the value it loaded.
        QCOMPARE(row.value(0, 2).toInt(), elsewhere == Printed ? 1 : 0);
    }
    if (billCharge)
        QVERIFY(fx::same(balanceOf(kind == ckReceipt, bill), elsewhere == Audit ? 400 : 500));
    // Refusals are expected outcomes; none of the cases may write to the error log.
    VERIFY_ERROR_LOG_EMPTY();
}

void TestChargeEdit::defaultPrintStyleIsPreselected()
{
    // a second style of the receipt kind sorts before the shipped default one
    fx::exec(QStringLiteral("insert into pr_printcfg(printcfgid,stylename,DefaultName,MydefineName,PrintFile,curno,flag,defaultstyle)"
                            "values(50,'简易收款单','收款单','收款单','ac_chargein1.fr3',0,2,0)"));
    // The inserted style has defaultstyle 0, while the shipped receipt style remains the default.
    const int bill = auditedBill(true, 100);
    auto d = openChargeDialog(0, bill);
    // The inserted style is listed first, yet the shipped default is selected. ChosenPrintStyle
    // gives 3, not the inserted id 50.
    QCOMPARE(d->BoxPrintStyle->count(), 2);
    QCOMPARE(d->BoxPrintStyle->itemText(0), QStringLiteral("简易收款单"));
    QCOMPARE(d->BoxPrintStyle->currentText(), QStringLiteral("标准收款单"));
    QCOMPARE(d->ChosenPrintStyle(), 3);
}

void TestChargeEdit::reachedThroughTheHandler()
{
    // Registers the charge windows so that OpenBillCharge can reach the dialog from another
    // folder.
    RegisterChargeWindows();
    const int order = auditedBill(false, 300);
    pfx::ModalCloser closer;
    bool clicked = false;
    // The hook may run more than once for the same dialog. It waits until the dialog is enabled
    // and loaded, types 120, and queues one save click so the click runs after the hook returns.
    // Once saved, the dialog is accepted. Returning false leaves other dialogs to the closer.
    closer.onDialog = [&clicked](QDialog *dlg) {
        auto *d = qobject_cast<TFrm_AC_ChargeEdit1 *>(dlg);
        if (!d)
            return false;
        if (d->SavedFlag == 1)
            d->done(QDialog::Accepted);
        else if (!clicked && d->isEnabled() && d->IsLoaded()) {
            clicked = true;
            d->Edit13->setText(QStringLiteral("120"));
            QTimer::singleShot(0, d->BitBtn1, &QPushButton::click);
        }
        return true;
    };
    // Mode 1 opens a payment against the order.
    QVERIFY(OpenBillCharge(1, order, nullptr));
    // referbilltype 3 marks an outsourcing order, that is mode 1 + 2, so this finds the payment
    // saved from the handler-driven dialog.
    QCOMPARE(fx::num(QStringLiteral("select f_amt from ac_charge where referbilltype=3 and referbillid=?"), {order}), 120.0);
}

void TestChargeEdit::closeAsksBeforeDroppingTypedWork_data()
{
    QTest::addColumn<int>("mode");
    // Two modes × four kinds of work × two ways to close × two answers make 32 rows.
    QTest::addColumn<QString>("work");    // "", "amount", "remark", or "saved" (typed, then 保存)
    QTest::addColumn<bool>("esc");        // Esc, else 退出
    QTest::addColumn<bool>("answer");     // the operator's answer, when asked
    for (int mode : {0, 1})
        for (const char *work : {"", "amount", "remark", "saved"})
            for (bool esc : {false, true})
                for (bool answer : {true, false})
                    QTest::addRow("%s %s %s %s", mode ? "payment" : "receipt", *work ? work : "untouched",
                                  esc ? "Esc" : "exit", answer ? "yes" : "no")
                        << mode << QString::fromLatin1(work) << esc << answer;
}

void TestChargeEdit::closeAsksBeforeDroppingTypedWork()
{
    QFETCH(int, mode);
    QFETCH(QString, work);
    QFETCH(bool, esc);
    QFETCH(bool, answer);
    const int bill = auditedBill(mode == 0, 500);
    QVERIFY(bill > 0);
    pfx::ModalCloser closer;
    auto d = openChargeDialog(mode, bill);
    QVERIFY(d->BitBtn1->isEnabled());
    QStringList asked;
    // QuestionHook is static. The scope guard clears it even when a check fails and returns early,
    // so later tests never see this lambda.
    TChargeDialog::QuestionHook = [&asked, answer](const QString &q) {
        asked << q;
        return answer;
    };
    const auto unhook = qScopeGuard([]() { TChargeDialog::QuestionHook = nullptr; });

    if (work == QLatin1String("amount") || work == QLatin1String("saved"))
        d->Edit13->setText(QStringLiteral("120"));
    if (work == QLatin1String("remark"))
        d->cxRichEdit1->setPlainText(QStringLiteral("月底结清"));
    // In the saved case the amount is typed and then saved, so the close has no unsaved work left
    // to ask about.
    if (work == QLatin1String("saved")) {
        save(*d);
        QCOMPARE(d->SavedFlag, 1);
    }
    if (esc)
        QTest::keyClick(d.get(), Qt::Key_Escape);
    else
        d->BitBtn3->click();

    // Only unsaved typing asks. Untouched and saved dialogs close without a question, whichever
    // answer is set.
    const bool typed = work == QLatin1String("amount") || work == QLatin1String("remark");
    QCOMPARE(asked, typed ? QStringList{QStringLiteral("单据尚未保存，是否放弃修改？")} : QStringList{});
    // The dialog stays open only when a question was asked and answered no.
    QCOMPARE(d->isVisible(), typed && !answer);
    // A kept dialog still holds what was typed, and may be saved.
    if (d->isVisible())
        QVERIFY(d->HasUnsavedChanges() && d->BitBtn1->isEnabled());
    // Only the saved case wrote a charge; answering yes discards the typed work without writing.
    QCOMPARE(fx::count(QStringLiteral("select count(*) from ac_charge")), work == QLatin1String("saved") ? 1 : 0);
}

QTEST_MAIN(TestChargeEdit)
#include "test_chargeedit.moc"
