// Income and expense vouchers on real data files with the real dialog offscreen: the code
// preview and the defaults of a new voucher, the save and its print, the refusals, changes of
// a stored voucher (only the changed columns, never an emptied code), audited vouchers.
#include "ChargeTestData.h"
#include "goods/GoodsUi.h"

#include "charges/AC_ChargeEdit2.h"
#include "charges/ChargeData.h"
#include "core/DataAccess.h"
#include "core/MoneyWords.h"
#include "billframe/AA_OneQuery.h"
#include "billframe/AA_TwoQuery.h"
#include "platform/ui/PopupEdit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace ct;

namespace {

std::unique_ptr<TFrm_AC_ChargeEdit2> openVoucher(int mode, int chargeId = 0)
{
    return openShown<TFrm_AC_ChargeEdit2>([=](TFrm_AC_ChargeEdit2 &d) {
        d.Mode = mode;
        d.ChargeId = chargeId;
        d.EditFlag = chargeId ? 1 : 0;
    });
}

} // namespace

class TestVouchers : public QObject {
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

    void newVoucher_data();
    void newVoucher();
    void closedWhileItSaves();
    void refusals_data();
    void refusals();
    void storedVoucher();
    void emptiedCodeOfNewVoucherIsNumbered();
    void pickersListTheirTables();
};

void TestVouchers::newVoucher_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("income") << 0;
    QTest::newRow("expense") << 1;
}

void TestVouchers::newVoucher()
{
    QFETCH(int, mode);
    const QString expectedCode = NewBillCodeStandalone(7 + mode);
    QVERIFY(!expectedCode.isEmpty());
    pfx::ModalCloser closer;
    auto d = openVoucher(mode);
    QCOMPARE(d->windowTitle(), mode == 0 ? QStringLiteral("收入单") : QStringLiteral("开支单"));
    QCOMPARE(d->Label11->text(), mode == 0 ? QStringLiteral("收款项目：") : QStringLiteral("付款项目："));
    QCOMPARE(d->Label28->text(), mode == 0 ? QStringLiteral("收款方式：") : QStringLiteral("付款方式："));
    QCOMPARE(d->Edit1->text(), expectedCode);
    QVERIFY(d->Edit1->isReadOnly());
    QVERIFY(!d->DateTimePicker1->isEnabled());
    QCOMPARE(d->DateTimePicker1->date(), QDate::currentDate());
    QCOMPARE(d->EditOP->text(), QStringLiteral("admin"));
    QCOMPARE(d->Edit13->text(), QStringLiteral("0"));
    QCOMPARE(d->Box_JSKM->text(), mode == 0 ? sDefReceiptItem : sDefPaymentItem);
    QCOMPARE(d->Box_SKR->text(), mode == 0 ? sDefPayee : sDefPayer);
    QCOMPARE(d->Box_SKFS->text(), sDefChargeType);
    QCOMPARE(d->Box_Invoice->text(), sDefInvoice);
    QCOMPARE(d->BoxPrintStyle->currentText(), mode == 0 ? QStringLiteral("标准收入单") : QStringLiteral("标准开支单"));
    QVERIFY(d->BitBtn1->isEnabled());
    QVERIFY(!d->BitBtn2->isEnabled());
    SaveShot(d.get(), mode == 0 ? QStringLiteral("income") : QStringLiteral("expense"));

    d->Edit13->setText(QStringLiteral("1234.56"));
    d->cxRichEdit1->setPlainText(QStringLiteral("O'Brien's 房租"));
    d->Edit14->setText(QStringLiteral("No'7"));
    save(*d);
    QVERIFY2(closer.messages.isEmpty(), qPrintable(closer.messages.join(QLatin1Char('|'))));
    QCOMPARE(d->SavedFlag, 1);
    QVERIFY(d->ChargeId > 0);
    QVERIFY(!d->BitBtn1->isEnabled() && d->BitBtn2->isEnabled());
    vdb::MemTable row = fx::select(QStringLiteral("select * from ac_charge where chargeid=?"), {d->ChargeId});
    QCOMPARE(row.asString(QStringLiteral("billcode")), expectedCode);
    QCOMPARE(row.asInt(QStringLiteral("billtype")), mode);
    QCOMPARE(row.asInt(QStringLiteral("referbilltype")), mode);
    QVERIFY(row.isNull(QStringLiteral("companyid")) && row.isNull(QStringLiteral("referbillid")));
    QCOMPARE(row.asString(QStringLiteral("jskm_name")), mode == 0 ? sDefReceiptItem : sDefPaymentItem);
    QCOMPARE(row.asString(QStringLiteral("m_remark")), QStringLiteral("O'Brien's 房租"));
    QCOMPARE(row.asString(QStringLiteral("fplb_no")), QStringLiteral("No'7"));
    QVERIFY(fx::same(row.asDouble(mode == 0 ? QStringLiteral("s_amt") : QStringLiteral("f_amt")), 1234.56));
    QVERIFY(fx::same(row.asDouble(mode == 0 ? QStringLiteral("f_amt") : QStringLiteral("s_amt")), 0));
    QCOMPARE(row.asString(QStringLiteral("cnamt")), MoneyToChineseUpper(1234.56));
    QCOMPARE(row.asString(QStringLiteral("q1")), QStringLiteral("1"));
    QCOMPARE(row.asInt(QStringLiteral("billstate")), 0);

    // after the save Enter in the invoice number goes to 退出
    d->Edit14->setFocus();
    QTest::keyClick(d->Edit14, Qt::Key_Return);
    QCOMPARE(d->focusWidget(), static_cast<QWidget *>(d->BitBtn3));

    d->BitBtn2->click();
    QTRY_COMPARE(closer.previews.size(), 1);
    QTRY_COMPARE(fx::count(QStringLiteral("select printqty from ac_charge where chargeid=?"), {d->ChargeId}), 1);
}

// 保存 and the dialog gone at once: the worker saves what the dialog showed, from its own copies.
void TestVouchers::closedWhileItSaves()
{
    pfx::ModalCloser closer;
    auto d = openVoucher(0);
    const QString code = d->Edit1->text();
    QVERIFY(!code.isEmpty());
    d->Edit13->setText(QStringLiteral("88.5"));
    d->cxRichEdit1->setPlainText(QStringLiteral("押金"));
    d->BitBtn1->click();
    d.reset();
    QVERIFY(WaitForAllWorkers(20000));
    vdb::MemTable row = fx::select(QStringLiteral("select * from ac_charge"));
    QCOMPARE(row.rowCount(), 1);
    QCOMPARE(row.asString(QStringLiteral("billcode")), code);
    QCOMPARE(row.asString(QStringLiteral("m_remark")), QStringLiteral("押金"));
    QVERIFY(fx::same(row.asDouble(QStringLiteral("s_amt")), 88.5));
}

void TestVouchers::refusals_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("emptyMethod");
    QTest::addColumn<QString>("message");
    QTest::newRow("expense without payment method") << 1 << "5" << true << "付款方式不能为空，请重新选择！";
    QTest::newRow("income amount letters") << 0 << "abc" << false << "收款金额不是有效的金额，请重新输入！";
    QTest::newRow("expense amount negative") << 1 << "-5" << false << "付款金额不能为负数，请重新输入！";
    QTest::newRow("income amount infinite") << 0 << "1e309" << false << "收款金额不是有效的金额，请重新输入！";
}

void TestVouchers::refusals()
{
    QFETCH(int, mode);
    QFETCH(QString, amount);
    QFETCH(bool, emptyMethod);
    QFETCH(QString, message);
    pfx::ModalCloser closer;
    auto d = openVoucher(mode);
    d->Edit13->setText(amount);
    if (emptyMethod)
        d->Box_SKFS->setText(QString());
    save(*d);
    QCOMPARE(closer.messages, QStringList{message});
    QCOMPARE(d->SavedFlag, 0);
    QCOMPARE(fx::count(QStringLiteral("select count(*) from ac_charge")), 0);
}

void TestVouchers::storedVoucher()
{
    const fx::Saved v = fx::newVoucher(1, 300);
    QVERIFY(v.msg.isEmpty());
    fx::exec(QStringLiteral("update ac_charge set skfs_name='现金',m_remark='三月' where chargeid=?"), {v.id});
    pfx::ModalCloser closer;
    auto d = openVoucher(1, int(v.id));
    QCOMPARE(d->Edit1->text(), v.code);
    QCOMPARE(d->Edit13->text(), QStringLiteral("300"));
    QCOMPARE(d->cxRichEdit1->toPlainText(), QStringLiteral("三月"));
    QVERIFY(d->BitBtn1->isEnabled() && d->BitBtn2->isEnabled());

    // only the remark changes: the update writes m_remark alone
    d->cxRichEdit1->setPlainText(QStringLiteral("四月"));
    const QString set = VoucherSetList(d->FDM_Master1, 1,
                                       ChargeValues{d->DateTimePicker1->date(), d->Edit1->text(), d->Box_JSKM->text(),
                                                    d->Box_SKR->text(), d->Box_SKFS->text(), d->Box_Invoice->text(),
                                                    d->Edit14->text(), d->cxRichEdit1->toPlainText(), 300});
    QCOMPARE(set, QStringLiteral("m_remark='四月'"));
    save(*d);
    QCOMPARE(d->SavedFlag, 1);
    QCOMPARE(fx::scalar(QStringLiteral("select m_remark from ac_charge where chargeid=?"), {v.id}).toString(),
             QStringLiteral("四月"));

    // an emptied code is refused, the stored code stays
    bEditBillCode = true;
    d = openVoucher(1, int(v.id));
    QVERIFY(!d->Edit1->isReadOnly());
    d->Edit1->clear();
    save(*d);
    bEditBillCode = false;
    QCOMPARE(closer.messages, QStringList{QStringLiteral("单据编号不能为空，请重新输入！")});
    QCOMPARE(d->SavedFlag, 0);
    QCOMPARE(fx::scalar(QStringLiteral("select billcode from ac_charge where chargeid=?"), {v.id}).toString(), v.code);

    // audited: shown, printable, not savable
    QCOMPARE(ChangeBillState(btCharge, opAudit, 0, int(v.id)), QString());
    d = openVoucher(1, int(v.id));
    QVERIFY(!d->BitBtn1->isEnabled());
    QVERIFY(d->BitBtn2->isEnabled());
}

void TestVouchers::emptiedCodeOfNewVoucherIsNumbered()
{
    bEditBillCode = true;
    bEditBillDate = true;
    pfx::ModalCloser closer;
    auto d = openVoucher(0);
    const QString previewed = d->Edit1->text();
    QVERIFY(d->DateTimePicker1->isEnabled());
    d->DateTimePicker1->setDate(QDate(2026, 1, 31));
    d->Edit1->clear();
    d->Edit13->setText(QStringLiteral("8"));
    save(*d);
    bEditBillCode = false;
    bEditBillDate = false;
    QCOMPARE(d->SavedFlag, 1);
    vdb::MemTable row = fx::select(QStringLiteral("select billcode,billdate from ac_charge where chargeid=?"), {d->ChargeId});
    QCOMPARE(row.asString(QStringLiteral("billcode")), previewed);
    QCOMPARE(row.asString(QStringLiteral("billdate")).left(10), QStringLiteral("2026-01-31"));
}

void TestVouchers::pickersListTheirTables()
{
    fx::exec(QStringLiteral("insert into aa_staff(staffid,tablecode,name,fk_flag,sk_flag,useflag) values(501,'Y501','付款员甲',1,0,0),"
                            "(502,'Y502','收款员乙',0,1,0)"));
    auto d = openVoucher(1);
    auto pickFirst = [](vui::PopupEdit *box, TPickerFrame *frame) -> QStringList {
        box->showPopup();
        if (!QTest::qWaitFor([frame]() { return !frame->IsBusy() && frame->FDM_Pop.rowCount() > 0; }, 10000))
            return {};
        QStringList names;
        for (int r = 0; r < frame->FDM_Pop.rowCount(); ++r)
            names << frame->FDM_Pop.value(r, QStringLiteral("name")).toString();
        frame->SetCurrentRow(0);
        frame->PickCurrent();
        return names;
    };
    // payment items only, for an expense voucher
    QCOMPARE(pickFirst(d->Box_JSKM, d->Frm_AA_OneQuery1),
             (QStringList{QStringLiteral("外协付款"), QStringLiteral("外协预付款"), QStringLiteral("房租水电"),
                          QStringLiteral("工资"), QStringLiteral("其他支出")}));
    QCOMPARE(d->Box_JSKM->text(), QStringLiteral("外协付款"));
    QCOMPARE(pickFirst(d->Box_SKFS, d->Frm_AA_OneQuery1).size(), 4);
    QCOMPARE(pickFirst(d->Box_Invoice, d->Frm_AA_OneQuery1).first(), QStringLiteral("不开发票"));
    // payers only
    QCOMPARE(pickFirst(d->Box_SKR, d->Frm_AA_TwoQuery1), QStringList{QStringLiteral("付款员甲")});
    QCOMPARE(d->Box_SKR->text(), QStringLiteral("付款员甲"));
}

QTEST_MAIN(TestVouchers)
#include "test_vouchers.moc"
