// The sale bill frame on real data files, offscreen: new-bill defaults, the checks in their
// order, saving new and edited bills (insert lists, a set-list of only the changed columns),
// copies, view-only bills, the partner's pricing per frame, printing after the save, and a bill
// edited in two places (the later save refused, never merged).

#include "SaleFrameFixture.h"
#include "BillTotals.h"
#include "bills/BillFixture.h"
#include "bills/ReferenceBooks.h"
#include "bills/PrintFixture.h"

#include "bills/BillStates.h"
#include "bills/EditStamp.h"
#include "bills/SaveRequest.h"
#include "billframe/AA_ModalAdd1.h"
#include "billframe/AA_ModalEdit1.h"
#include "core/AmountFormat.h"
#include "core/ErrorLog.h"
#include "core/MoneyWords.h"
#include "ErrorLogText.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using namespace sfx;

namespace {
// Forwards to scalarSql with no parameters by default. The checks below read its single value as a
// count, a max(saleid), an amount or a null test.
QVariant sv(const QString &sql, const vdb::Params &p = {})
{
    return scalarSql(sql, p);
}
// Declared here and defined after the class, because unitDeletedMeanwhile inside the class already
// calls it.
QStringList storedBill(int id);
// Declared ahead for the same reason as storedBill: unitDeletedMeanwhile and billEditedElsewhere
// compare its snapshots before and after a save.
QStringList shownBill(TBillFrameBase *f);
} // namespace

// Each test function gets a fresh program dir from init. Every message box is replaced by a hook:
// info texts are collected in m_infos, and questions are recorded in m_questions and answered with
// m_answer. A refused save can therefore be read back as text instead of blocking on a modal box.
class TestSaleInfo : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> m_dir;
    // Every info text the frame would have shown, in the order shown. save() compares its size
    // before and after the click.
    QStringList m_infos;
    // The answer QuestionHook gives to every question. init sets it back to true; lineCommands and
    // newBillQuestion set it to false to take the No branch.
    bool m_answer = true;
    // Every question text asked, so a test can prove both that a question came and how many times.
    QStringList m_questions;

    // Saves through 保存 and waits for the save to end.
    void save(TBillFrameBase *f)
    {
        // The spy is attached before the click, so a saveFinished that comes while the click is
        // still running is counted.
        QSignalSpy done(f, &TBillFrameBase::saveFinished);
        const int before = m_infos.size();
        // BitBtn1Click is 保存, the same path the button takes.
        f->BitBtn1Click();
        // A message that appears during the click itself means the save stopped before it reached
        // a worker. The method returns here instead of waiting 20 s for a saveFinished.
        if (m_infos.size() > before)
            return;   // refused before any worker
        // QTRY polls until one saveFinished has arrived or 20 s have passed.
        QTRY_VERIFY_WITH_TIMEOUT(done.count() == 1, 20000);
        // Leaving the busy state is awaited as well, so the checks that follow see the frame after
        // its post-save work, such as starting the next bill or printing.
        QTRY_VERIFY_WITH_TIMEOUT(!f->IsBusy(), 20000);
    }

    // A saved bill of two lines for the edit tests; returns its saleid.
    int savedBill(bool withDeliveryDate)
    {
        // A new-bill frame whose host is destroyed when this method returns. Only the stored rows
        // outlive it.
        FrameHost h;
        // The braces are the pricing given with the customer, in the same form SetPricing takes:
        // mode 0 and discount 1.0, so lines take the goods' own prices.
        pickCustomer(h.frame, kCustomer, QStringLiteral("O'Neil图文"), {0, 1.0});
        // Optional so that deliveryDateNullAndCleared can start from a bill stored without a
        // delivery date.
        if (withDeliveryDate)
            h.frame->Edit_D1->setDate(QDate(2026, 12, 20));
        // Two of kGoods at 10 each, which is 20.
        addGoodsLine(h.frame, kGoods, 2);
        // One area line of 2 × 1.5 = 3 m2. At the 25 per m2 that lineCommands shows (2 m2 →
        // 50.00), it gives 75. The bill's real amount is therefore 20 + 75 = 95, the figure
        // copyStartsANewBill and editedBillSendsOnlyChangedFields start from.
        addGoodsLine(h.frame, kAreaGoods, 1, -1, 2, 1.5);
        save(h.frame);
        // The highest saleid is taken as the bill just saved. init starts every test function on a
        // fresh dir, and callers run this before storing anything else.
        const int id = sv(QStringLiteral("select max(saleid) from ss_sale")).toInt();
        // An empty string means the stored header agrees with its stored lines. Any other text
        // names the disagreement.
        const QString mismatch = billTotalsMismatch(true, id);
        if (!mismatch.isEmpty())
            qWarning("stored header against its lines: %s", qPrintable(mismatch));
        // On a mismatch the warning above names it and -1 is returned instead of an id. The
        // caller's later checks then run against no stored bill.
        return mismatch.isEmpty() ? id : -1;
    }

private slots:
    // Runs before every test function: a new data dir, the standard settings and master data, and
    // the sale frame registered before any FrameHost or dialog below builds one.
    void init()
    {
        m_dir = std::make_unique<TestProgramDir>();
        QVERIFY2(m_dir->ok(), qPrintable(m_dir->error()));
        standardSettings();
        addMasterData();
        RegisterSaleBillFrame();
        m_infos.clear();
        m_questions.clear();
        m_answer = true;
        // The hooks are static on TBillFrameBase and capture this. Every frame in every test
        // therefore reports into the same members until cleanup clears them.
        TBillFrameBase::InfoHook = [this](const QString &t) { m_infos << t; };
        TBillFrameBase::QuestionHook = [this](const QString &t) {
            m_questions << t;
            return m_answer;
        };
    }
    // Clears the static hooks before the dir goes, so no later frame calls into this object's
    // lists.
    void cleanup()
    {
        TBillFrameBase::InfoHook = nullptr;
        TBillFrameBase::QuestionHook = nullptr;
        m_dir.reset();
    }

    // A fresh frame shows the defaults taken from standardSettings and the master data, with no
    // customer and no lines.
    void newBillDefaults()
    {
        FrameHost h;
        TFrm_SS_SaleInfo1 *f = h.frame;
        QCOMPARE(f->DateTimePicker1->date(), QDate::currentDate());
        QCOMPARE(f->EditOP->text(), QStringLiteral("admin"));
        QCOMPARE(f->Box_YWY->text(), QStringLiteral("admin"));
        QCOMPARE(f->Box_Department->text(), QStringLiteral("业务部"));
        QCOMPARE(f->Box_Deliverytype->text(), QStringLiteral("自提"));
        QCOMPARE(f->Box_SJY->text(), QStringLiteral("小李"));
        QCOMPARE(f->Box_SKFS->text(), QStringLiteral("现金"));
        QCOMPARE(f->Edit8->text(), QStringLiteral("0"));
        QCOMPARE(f->Edit6->text(), QStringLiteral("0"));
        QCOMPARE(f->Edit7->text(), QStringLiteral("0"));
        QVERIFY(f->Box_Company->text().isEmpty());
        QCOMPARE(f->Box_Company->tag(), 0);
        // A new code starts with YW- and today's date as yyyyMMdd; what follows the date is not
        // checked.
        QVERIFY(f->Edit1->text().startsWith(QStringLiteral("YW-") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))));
        // The delivery date box starts at its minimum date, the state a bill without a delivery
        // date keeps. deliveryDateNullAndCleared shows such a bill sent as jhfs_date=null.
        QCOMPARE(f->Edit_D1->date(), f->Edit_D1->minimumDate());
        QCOMPARE(f->Pricing().usePrice, 0);
        QCOMPARE(f->Pricing().disc, 1.0);
        QVERIFY(f->BitBtn1->isEnabled());
        QVERIFY(!f->BitBtn4->isHidden());
        QVERIFY(f->DetailTable().isEmpty());
        QVERIFY(f->cxGrid2->columnIndex(QStringLiteral("tablecode")) >= 0);
        // Focus starts in the customer box's line edit, the first thing a clerk fills.
        QCOMPARE(QApplication::focusWidget(), f->Box_Company->lineEdit());
        // The print style box lists exactly the pr_printcfg rows with flag=0.
        // printAfterSaveCountsThePrint deletes those rows to empty the box.
        QCOMPARE(f->BoxPrintStyle->count(),
                 sv(QStringLiteral("select count(*) from pr_printcfg where flag=0")).toInt());
    }

    // Each row gives a role, a dash-joined string of right codes and the print preference, and
    // expects the 打印 box's enabled and ticked state. Only the admin row ticks it, because the
    // middle row's preference is off.
    void printBoxFollowsRightAndPreference_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("preference");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("ticked");
        QTest::newRow("admin, prints") << "管理员权限" << "" << true << true << true;
        QTest::newRow("right, no preference") << "其他权限" << "0101403-0101407" << false << true << false;
        QTest::newRow("no right") << "其他权限" << "0101403" << true << false << false;
    }
    // The admin role enables the box with an empty rights string. Under 其他权限, the row whose codes
    // include 0101407 is enabled and the row with 0101403 alone is not.
    void printBoxFollowsRightAndPreference()
    {
        QFETCH(QString, role);
        QFETCH(QString, rights);
        QFETCH(bool, preference);
        QFETCH(bool, enabled);
        QFETCH(bool, ticked);
        sOperRole = role;
        sOperRights = rights;
        // bDefaultPrint is the preference, and it ticks the box only where the box is enabled: the
        // third row asks for printing and still gets an unticked box.
        bDefaultPrint = preference;
        FrameHost h;
        QCOMPARE(h.frame->CheckBox1->isEnabled(), enabled);
        QCOMPARE(h.frame->CheckBox1->isChecked(), ticked);
    }

    // With both edit settings off, the code box is read-only, the date picker is disabled and
    // Label23 turns grey.
    void codeAndDateFollowTheSettings()
    {
        bEditBillCode = false;
        bEditBillDate = false;
        FrameHost h;
        QVERIFY(h.frame->Edit1->isReadOnly());
        QVERIFY(!h.frame->DateTimePicker1->isEnabled());
        QCOMPARE(h.frame->Label23->palette().color(QPalette::WindowText), QColor(Qt::gray));
    }

    // Each check in its order: the earlier failure hides the later ones.
    void checksInTheirOrder_data()
    {
        // Each row sets up a bill that fails every check listed after its own, so only the
        // earliest failing check can speak.
        QTest::addColumn<bool>("customer");
        QTest::addColumn<bool>("lines");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("prepay");
        QTest::addColumn<QString>("payment");
        QTest::addColumn<QString>("message");
        // No customer, no lines, a discount of 500 and a prepayment without a method: only the
        // customer message is returned.
        QTest::newRow("customer") << false << false << "500" << "50" << "" << "客户名称不能为空，请重新选择！";
        QTest::newRow("lines") << true << false << "500" << "50" << "" << "明细不能为空，请新增！";
        // Customer and a 20.00 line: a discount of 500 gives 20 − 500 = −480, refused as negative
        // before the payment method is looked at.
        QTest::newRow("negative") << true << true << "500" << "50" << "" << "实际金额不能为负数！";
        // A discount of 5 gives a real amount of 15, which passes. The prepayment of 50 with no
        // method then fails.
        QTest::newRow("payment") << true << true << "5" << "50" << "" << "收款方式不能为空，请重新选择！";
        // A prepayment of 0 needs no method, so the same empty method passes.
        QTest::newRow("no prepayment needs no method") << true << true << "5" << "0" << "" << "";
        // Non-numeric discount and prepayment texts count as 0 and pass.
        QTest::newRow("text amounts count 0") << true << true << "abc" << "x" << "" << "";
    }
    // ValidateBill returns the first failing check's message, or an empty string when the bill may
    // be saved.
    void checksInTheirOrder()
    {
        QFETCH(bool, customer);
        QFETCH(bool, lines);
        QFETCH(QString, discount);
        QFETCH(QString, prepay);
        QFETCH(QString, payment);
        QFETCH(QString, message);
        FrameHost h;
        TBillFrameBase *f = h.frame;
        if (customer)
            pickCustomer(f, kCustomer, QStringLiteral("O'Neil图文"));
        if (lines)
            addGoodsLine(f, kGoods, 2);   // 20.00
        f->Edit8->setText(discount);
        f->Edit7->setText(prepay);
        f->Box_SKFS->setText(payment);
        QCOMPARE(f->ValidateBill(), message);
        // Only the text row checks that validation wrote "0" back into both amount boxes, not just
        // counted them as zero.
        if (discount == QLatin1String("abc")) {
            QCOMPARE(f->Edit8->text(), QStringLiteral("0"));
            QCOMPARE(f->Edit7->text(), QStringLiteral("0"));
        }
    }

    // The customer message is built from Label1's caption without its colon, so renaming the label
    // renames the message.
    void labelCaptionNamesTheMessage()
    {
        FrameHost h;
        h.frame->Label1->setText(QStringLiteral("单位名称："));
        QCOMPARE(h.frame->ValidateBill(), QStringLiteral("单位名称不能为空，请重新选择！"));
    }

    // With bAmtMinus on, a negative real amount passes validation and is stored.
    void negativeRealAmountWhenAllowed()
    {
        bAmtMinus = true;
        FrameHost h;
        pickCustomer(h.frame, kCustomer, QStringLiteral("O'Neil图文"));
        addGoodsLine(h.frame, kGoods, 1);
        // A discount of −5 on a 10.00 line gives 15, which passes.
        h.frame->Edit8->setText(QStringLiteral("-5"));
        QCOMPARE(h.frame->ValidateBill(), QString());
        // A discount of 15 gives 10 − 15 = −5.00 shown, and the same −5 is stored as factamt.
        h.frame->Edit8->setText(QStringLiteral("15"));
        QCOMPARE(h.frame->Edit6->text(), QStringLiteral("-5.00"));
        save(h.frame);
        QCOMPARE(sv(QStringLiteral("select factamt from ss_sale")).toDouble(), -5.0);
    }

    // Mode 0 opens a new bill and mode 1 an edit. Each message names the missing 【新增】 or 【修改】
    // right and where to add it.
    void rightsBeforeTheChecks_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        QTest::newRow("new") << 0
                             << "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->业务开单中添加【新增】权限！";
        QTest::newRow("edit") << 1
                              << "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->业务开单中添加【修改】权限！";
    }
    // The rights check comes before the content checks. The new bill here has no customer and no
    // lines, yet only the rights message is shown.
    void rightsBeforeTheChecks()
    {
        QFETCH(int, mode);
        QFETCH(QString, message);
        // The stored bill for the edit row is saved under the admin role from init, before the
        // rights are narrowed.
        const int id = mode == 1 ? savedBill(true) : 0;
        sOperRole = QStringLiteral("其他权限");
        // The role loses admin status and keeps a single right code, and that code passes neither
        // a new save nor an edit.
        sOperRights = QStringLiteral("0101407");
        FrameHost h(mode, id);
        // Any message left over from savedBill is dropped, so only the click's messages are
        // compared.
        m_infos.clear();
        h.frame->BitBtn1Click();
        QCOMPARE(m_infos, QStringList{message});
    }

    // A new bill: the insert lists leave out empty boxes, the totals and the real amount in
    // words and digit boxes; then the next bill starts with a new code.
    void newBillIsSavedAndTheNextStarts()
    {
        FrameHost h;
        TBillFrameBase *f = h.frame;
        // Pricing mode 0 and discount 1.0: the prices passed to addGoodsLine stand as given.
        pickCustomer(f, kCustomer, QStringLiteral("O'Neil图文"), {0, 1.0});
        // Linkman left empty, so its column is left out of the insert list and stored as null.
        f->Edit5->clear();
        // An apostrophe in the remark is stored as typed.
        f->Edit2->setCurrentText(QStringLiteral("老客户's 单"));
        f->Edit1->setText(QStringLiteral("YW'001"));
        addGoodsLine(f, kGoods, 10, 10);        // 100
        addGoodsLine(f, kAreaGoods, 1, 5, 2, 1); // 2 m2 x 5 = 10
        // The line totals are 100 + 10 = 110; a discount of 10 leaves 100.00 real amount.
        f->Edit8->setText(QStringLiteral("10"));
        QCOMPARE(f->Edit6->text(), QStringLiteral("100.00"));
        SaveRequest req;
        QCOMPARE(f->ValidateBill(), QString());
        // BuildMasterRequest fills req and returns an empty string. It returns "no" when an edited
        // bill has nothing to send.
        QCOMPARE(f->BuildMasterRequest(req), QString());
        const QString fields = req.value(QStringLiteral("m_fldname"));
        // No delivery date was set, so jhfs_date is left out of the insert list.
        QVERIFY(!fields.contains(QStringLiteral("jhfs_date")));
        QVERIFY(!fields.contains(QStringLiteral("linkman")));
        // The insert list starts with these columns in this order, whatever else follows.
        QVERIFY(fields.startsWith(QStringLiteral("billsource,billdate,op_name,billtype,companyid,")));
        // updateflag is 1 for a new bill. The edit test shows 2 for header changes and 0 for
        // line-only changes.
        QCOMPARE(req.value(QStringLiteral("updateflag")), QStringLiteral("1"));
        QCOMPARE(req.value(QStringLiteral("m_billid")), QStringLiteral("4"));
        // m_pkid is 0 because the bill has no stored key yet.
        QCOMPARE(req.value(QStringLiteral("m_pkid")), QStringLiteral("0"));

        const QString oldCode = f->Edit1->text();
        save(f);
        QVERIFY(m_infos.isEmpty());
        // The stored row is read on a connection of its own, inside a lambda, so the table can be
        // held const.
        const vdb::MemTable m = [] {
            vdb::Connection c(sConDefData);
            return c.select(QStringLiteral("select * from ss_sale"));
        }();
        QCOMPARE(m.rowCount(), 1);
        QCOMPARE(m.value(0, QStringLiteral("billcode")).toString(), oldCode);
        QCOMPARE(m.value(0, QStringLiteral("m_remark")).toString(), QStringLiteral("老客户's 单"));
        QCOMPARE(m.value(0, QStringLiteral("discamt")).toDouble(), 10.0);
        QCOMPARE(m.value(0, QStringLiteral("factamt")).toDouble(), 100.0);
        QCOMPARE(m.value(0, QStringLiteral("balance")).toDouble(), 100.0);
        // totalamt is the lines' sum before discount (110), factamt and balance are after it
        // (100), and with no prepayment the balance equals the real amount.
        QCOMPARE(m.value(0, QStringLiteral("totalamt")).toDouble(), 110.0);
        // Quantities 10 + 1 = 11; the area goods' 2 m2 is kept apart as totalmarea.
        QCOMPARE(m.value(0, QStringLiteral("totalqty")).toDouble(), 11.0);
        QCOMPARE(m.value(0, QStringLiteral("totalmarea")).toDouble(), 2.0);
        QCOMPARE(m.value(0, QStringLiteral("totalcostamt")).toDouble(), 40.0 + 24.0);
        // The real amount in words is exactly what MoneyToChineseUpper gives for 100.
        QCOMPARE(m.value(0, QStringLiteral("cnamt")).toString(), MoneyToChineseUpper(100));
        QCOMPARE(m.value(0, QStringLiteral("y1")).toString(), QStringLiteral("0"));
        QCOMPARE(m.value(0, QStringLiteral("b1")).toString(), QStringLiteral("1"));
        QCOMPARE(m.value(0, QStringLiteral("q1")).toString(), QStringLiteral("￥"));
        QVERIFY(m.value(0, QStringLiteral("jhfs_date")).isNull());
        QVERIFY(m.value(0, QStringLiteral("linkman")).isNull());
        QCOMPARE(m.value(0, QStringLiteral("op_name")).toString(), QStringLiteral("admin"));
        QCOMPARE(sv(QStringLiteral("select count(*) from ss_saledetail where saleid=?"), {m.value(0, 0)}).toInt(), 2);
        // The bill's log row carries logflag 0, as the sale bill rows in the batch test's books
        // do.
        QCOMPARE(sv(QStringLiteral("select logflag from xt_log")).toInt(), 0);
        // The stored header is checked against its stored lines, as savedBill does.
        VERIFY_BILL_TOTALS(true, m.value(0, 0).toLongLong());

        // The next bill.
        QVERIFY(f->DetailTable().isEmpty());
        QVERIFY(f->Box_Company->text().isEmpty());
        QCOMPARE(f->Edit8->text(), QStringLiteral("0"));
        QVERIFY(!f->Edit1->text().isEmpty());
        QVERIFY(f->Edit1->text() != oldCode);
        QCOMPARE(f->BillMode, 0);
    }

    // A line value the amount boxes would refuse (a price of 1e308, a quantity of 1e15, a width
    // of 20 digits) is refused by 保存 with a message naming the column, and nothing is stored;
    // a NUL in a line text or the remark is dropped, never a bare "保存失败！".
    void hugeLineValuesAndNulTexts_data()
    {
        QTest::addColumn<int>("goods");
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("width");
        QTest::addColumn<QString>("text");      // typed into the line's 制作内容 and the remark
        QTest::addColumn<QString>("message");   // empty: saved
        // A NUL sits between the two halves. The stored texts expect them joined with the NUL
        // gone.
        const QString nul = QStringLiteral("封面") + QChar(0) + QStringLiteral("内页");
        QTest::newRow("price 1e308") << int(kGoods) << 1.0 << 1e308 << 0.0 << "" << "单价超出允许的范围，请重新输入！";
        QTest::newRow("quantity 1e15") << int(kGoods) << 1e15 << 1.0 << 0.0 << "" << "数量超出允许的范围，请重新输入！";
        // The width is a double literal of 20 digits and is refused by name just as the price and
        // quantity are.
        QTest::newRow("width of 20 digits") << int(kAreaGoods) << 1.0 << 1.0 << 12345678901234567890.0 << ""
                                            << "宽超出允许的范围，请重新输入！";
        QTest::newRow("NUL in the texts") << int(kGoods) << 2.0 << 3.0 << 0.0 << nul << "";
    }
    void hugeLineValuesAndNulTexts()
    {
        QFETCH(int, goods);
        QFETCH(double, qty);
        QFETCH(double, price);
        QFETCH(double, width);
        QFETCH(QString, text);
        QFETCH(QString, message);
        FrameHost h;
        TBillFrameBase *f = h.frame;
        pickCustomer(f, kCustomer, QStringLiteral("O'Neil图文"), {0, 1.0});
        // Only the area row passes a width, and then a height of 1; the other rows pass 0 for
        // both.
        addGoodsLine(f, goods, qty, price, width, width > 0 ? 1 : 0);
        if (!text.isEmpty()) {
            // The first line's 制作内容 is written through the line table and posted, and the same
            // text goes into the remark box.
            f->DetailTable().first();
            f->DetailTable().setFieldValue(QStringLiteral("workcontent"), text);
            f->DetailTable().post();
            f->Edit2->setCurrentText(text);
        }
        save(f);
        // A refused row shows exactly one message and leaves ss_sale empty.
        if (!message.isEmpty()) {
            QCOMPARE(m_infos, QStringList{message});
            QCOMPARE(sv(QStringLiteral("select count(*) from ss_sale")).toInt(), 0);
            return;
        }
        QVERIFY2(m_infos.isEmpty(), qPrintable(m_infos.join(QLatin1Char('|'))));
        // The stored texts lack the NUL yet keep both halves.
        QCOMPARE(sv(QStringLiteral("select workcontent from ss_saledetail")).toString(), QStringLiteral("封面内页"));
        QCOMPARE(sv(QStringLiteral("select m_remark from ss_sale")).toString(), QStringLiteral("封面内页"));
    }

    // Apostrophes in the code, linkman, remark and a line note are stored verbatim, with no error
    // message.
    void apostrophesSaveNormally()
    {
        FrameHost h;
        TBillFrameBase *f = h.frame;
        pickCustomer(f, kCustomer, QStringLiteral("O'Neil图文"));
        f->Edit1->setText(QStringLiteral("A'1"));
        f->Edit5->setText(QStringLiteral("O'Brien"));
        f->Edit2->setCurrentText(QStringLiteral("it's"));
        // kOddGoods, quantity 1 at price 3; its goods code carries an apostrophe too.
        addGoodsLine(f, kOddGoods, 1, 3);
        f->DetailTable().moveTo(0);
        f->DetailTable().setFieldValue(QStringLiteral("d_remark"), QStringLiteral("don't"));
        f->DetailTable().post();
        save(f);
        QVERIFY2(m_infos.isEmpty(), qPrintable(m_infos.join(QLatin1Char('|'))));
        QCOMPARE(sv(QStringLiteral("select billcode from ss_sale")).toString(), QStringLiteral("A'1"));
        QCOMPARE(sv(QStringLiteral("select linkman from ss_sale")).toString(), QStringLiteral("O'Brien"));
        QCOMPARE(sv(QStringLiteral("select m_remark from ss_sale")).toString(), QStringLiteral("it's"));
        // The SQL || joins the stored goods code and the line note, so one value proves both came
        // through.
        QCOMPARE(sv(QStringLiteral("select tablecode||d_remark from ss_saledetail")).toString(), QStringLiteral("CP'3don't"));
    }

    // An edited bill sends only what changed.
    void editedBillSendsOnlyChangedFields()
    {
        // The stored bill has a delivery date, so an unchanged edit has nothing at all to send.
        const int id = savedBill(true);
        FrameHost h(1, id);
        TBillFrameBase *f = h.frame;
        QCOMPARE(f->Box_Company->text(), QStringLiteral("O'Neil图文"));
        QCOMPARE(f->DetailTable().rowCount(), 2);
        QVERIFY(f->BitBtn4->isHidden());
        QVERIFY(f->CheckBox1->isHidden());
        QCOMPARE(f->Edit_D1->date(), QDate(2026, 12, 20));
        SaveRequest req;
        QCOMPARE(f->ValidateBill(), QString());
        // With nothing changed, BuildMasterRequest returns "no" instead of an empty string.
        QCOMPARE(f->BuildMasterRequest(req), QStringLiteral("no"));

        // Only the phone box changes. The set list holds just that column, with the apostrophe
        // doubled for SQL.
        f->Edit3->setText(QStringLiteral("139'0"));
        QCOMPARE(f->ValidateBill(), QString());
        QCOMPARE(f->BuildMasterRequest(req), QString());
        QCOMPARE(req.value(QStringLiteral("updateflag")), QStringLiteral("2"));
        QCOMPARE(req.value(QStringLiteral("m_content")), QStringLiteral("phone='139''0'"));
        // An edit sends no insert field list; the change travels only in m_content.
        QCOMPARE(req.value(QStringLiteral("m_fldname")), QString());
        // editcnt0 "0": no line changed. The next step shows "1" once a line note changes.
        QCOMPARE(req.value(QStringLiteral("editcnt0")), QStringLiteral("0"));

        // Only a line's note: the header stays, the line is updated.
        f->Edit3->clear();
        f->DetailTable().moveTo(0);
        f->DetailTable().setFieldValue(QStringLiteral("d_remark"), QStringLiteral("加急"));
        f->DetailTable().post();
        QCOMPARE(f->ValidateBill(), QString());
        QCOMPARE(f->BuildMasterRequest(req), QString());
        // updateflag 0: the header is not rewritten, only the changed line.
        QCOMPARE(req.value(QStringLiteral("updateflag")), QStringLiteral("0"));
        QCOMPARE(req.value(QStringLiteral("editcnt0")), QStringLiteral("1"));

        // A quantity: totals, real amount, words and digits follow.
        f->DetailTable().moveTo(0);
        f->DetailTable().setFieldValue(QStringLiteral("qty"), 3);
        f->DetailTable().post();
        QCOMPARE(f->ValidateBill(), QString());
        QCOMPARE(f->BuildMasterRequest(req), QString());
        const QString set = req.value(QStringLiteral("m_content"));
        QCOMPARE(req.value(QStringLiteral("updateflag")), QStringLiteral("2"));
        // Totals come first, in this order. The real amount and balance are written with two
        // decimals, the total amount without.
        QVERIFY2(set.startsWith(QStringLiteral("totalamt=105,factamt=105.00,balance=105.00,cnamt='")), qPrintable(set));
        QVERIFY(set.contains(QStringLiteral("totalqty=4,")));
        // The phone was cleared back, and the date never changed, so neither column appears.
        QVERIFY(!set.contains(QStringLiteral("phone")));
        QVERIFY(!set.contains(QStringLiteral("billdate")));

        // Saving an edited bill asks the host to close the frame once and sets Saved to 1.
        QSignalSpy closing(f, &TBillFrame::closeRequested);
        save(f);
        QCOMPARE(f->Saved, 1);
        QCOMPARE(closing.count(), 1);
        QCOMPARE(sv(QStringLiteral("select factamt from ss_sale where saleid=?"), {id}).toDouble(), 105.0);
        QCOMPARE(sv(QStringLiteral("select d_remark from ss_saledetail where saleid=? and qty=3"), {id}).toString(),
                 QStringLiteral("加急"));
        VERIFY_BILL_TOTALS(true, id);
    }

    // A bill stored without a delivery date still sends jhfs_date=null when opened and saved
    // unchanged. A bill with a date sends "no" instead.
    void deliveryDateNullAndCleared()
    {
        const int id = savedBill(false);
        {
            FrameHost h(1, id);
            SaveRequest req;
            QCOMPARE(h.frame->ValidateBill(), QString());
            QCOMPARE(h.frame->BuildMasterRequest(req), QString());
            QCOMPARE(req.value(QStringLiteral("m_content")), QStringLiteral("jhfs_date=null"));
        }
        // The date is written straight into the file, and Delete in the box clears it. The request
        // again carries null, and the stored value becomes null.
        execSql(QStringLiteral("update ss_sale set jhfs_date='2026-12-24' where saleid=?"), {id});
        FrameHost h(1, id);
        QTest::keyClick(h.frame->Edit_D1, Qt::Key_Delete);
        SaveRequest req;
        QCOMPARE(h.frame->ValidateBill(), QString());
        QCOMPARE(h.frame->BuildMasterRequest(req), QString());
        QCOMPARE(req.value(QStringLiteral("m_content")), QStringLiteral("jhfs_date=null"));
        save(h.frame);
        QVERIFY(sv(QStringLiteral("select jhfs_date from ss_sale where saleid=?"), {id}).isNull());
    }

    // An emptied dictionary cell or a re-picked goods item whose price was not found is saved
    // empty, not kept.
    void emptiedLineFieldsAreSaved()
    {
        const int id = savedBill(true);
        FrameHost h(1, id);
        TBillFrameBase *f = h.frame;
        vdb::MemTable &lines = f->DetailTable();
        // The kGoods line is found by goods id rather than by position.
        const int row = lines.find(QStringLiteral("goodsid"), int(kGoods));
        QVERIFY(row >= 0);
        QCOMPARE(lines.value(row, QStringLiteral("texture_name")).toString(), QStringLiteral("铜版纸"));
        lines.moveTo(row);
        // An emptied dictionary cell must reach the file as null, not keep the stored texture.
        lines.setFieldValue(QStringLiteral("texture_name"), QVariant());
        lines.post();
        // Price mode 7 without a customer price finds no price.
        f->SetPricing({7, 1.0});
        const vdb::MemTable g = goodsRow(kAreaGoods);
        lines.moveTo(row);
        lines.edit();
        // The line is refilled as the area goods under pricing mode 7 for the frame's partner. No
        // price is found, so the price stays empty.
        FillGoodsLine(g, 0, lines, kSaleSide, f->PartnerId(), f->Pricing());
        // The texture is emptied again after the refill, so the saved line has no texture either
        // way.
        lines.setFieldValue(QStringLiteral("texture_name"), QVariant());
        lines.post();
        save(f);
        QVERIFY2(m_infos.isEmpty(), qPrintable(m_infos.join(QLatin1Char('|'))));
        const vdb::MemTable saved = [id] {
            vdb::Connection c(sConDefData);
            return c.select(QStringLiteral("select texture_name,price,amt,goodsid from ss_saledetail where saleid=? order by saledetailid"),
                            {id});
        }();
        // Stored: texture null, price null, amount 0, and the goods id is now the area goods, not
        // the old one.
        QVERIFY(saved.value(0, 0).isNull());
        QVERIFY(saved.value(0, 1).isNull());
        QCOMPARE(saved.value(0, 2).toDouble(), 0.0);
        QCOMPARE(saved.value(0, 3).toInt(), int(kAreaGoods));
        VERIFY_BILL_TOTALS(true, id);
    }

    // hostState is what the host opens the frame with and storedState what the file holds. In the
    // middle row the host says pending, but the stored audit makes the bill view-only anyway.
    void viewOnlyBills_data()
    {
        QTest::addColumn<int>("hostState");
        QTest::addColumn<int>("storedState");
        QTest::newRow("plain view") << 1 << 0;
        QTest::newRow("audited meanwhile") << 0 << 1;
        QTest::newRow("voided") << 2 << 2;
    }
    void viewOnlyBills()
    {
        QFETCH(int, hostState);
        QFETCH(int, storedState);
        const int id = savedBill(true);
        execSql(QStringLiteral("update ss_sale set billstate=? where saleid=?"), {storedState, id});
        // FrameHost takes mode, id and the state the host believes the bill has.
        FrameHost h(1, id, hostState);
        TBillFrameBase *f = h.frame;
        QVERIFY(!f->BitBtn1->isEnabled());
        QVERIFY(!f->SpBtAdd->isEnabled());
        QVERIFY(!f->N3->isEnabled());
        QVERIFY(!f->N11->isEnabled());
        QVERIFY(f->cxGrid2->isReadOnly());
        // Appending a line on a view-only bill does nothing: the table keeps its two lines.
        f->AppendLine();
        QCOMPARE(f->DetailTable().rowCount(), 2);
        // Return in the remark box goes to BitBtn3 here, where an editable bill's chain goes to
        // 保存.
        QTest::keyClick(f->Edit2, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->BitBtn3));
    }

    void editDialogCaptionsAndSaved()
    {
        const int id = savedBill(true);
        iMainClientWidth = 1200;
        iMainClientHeight = 800;
        int saved = -1;
        QString caption;
        // ShowBillEditDialog blocks in the dialog's own event loop. The zero-delay timer runs once
        // that loop is running and the dialog is the active modal widget.
        QTimer::singleShot(0, [&]() {
            auto *dlg = qobject_cast<TFrm_AA_ModalEdit1 *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            caption = dlg->windowTitle();
            auto *f = qobject_cast<TBillFrameBase *>(dlg->Frame());
            // The frame may still be loading the bill, so the edit waits until it is not busy.
            QTRY_VERIFY_WITH_TIMEOUT(!f->IsBusy(), 20000);
            f->Edit4->setText(QStringLiteral("西街2号"));
            // 保存 in the dialog stores the address and ends the dialog with 1.
            f->BitBtn1Click();
        });
        // The third argument 0 opens the bill for editing under the caption 修改单据. With 1, it opens
        // as 单据明细, and rejecting that dialog returns 0.
        saved = ShowBillEditDialog(kSaleBillFrame, id, 0, nullptr);
        QCOMPARE(caption, QStringLiteral("修改单据"));
        QCOMPARE(saved, 1);
        QCOMPARE(sv(QStringLiteral("select adr from ss_sale where saleid=?"), {id}).toString(), QStringLiteral("西街2号"));

        QTimer::singleShot(0, [&]() {
            auto *dlg = qobject_cast<TFrm_AA_ModalEdit1 *>(QApplication::activeModalWidget());
            caption = dlg->windowTitle();
            QTRY_VERIFY_WITH_TIMEOUT(!qobject_cast<TBillFrameBase *>(dlg->Frame())->IsBusy(), 20000);
            dlg->reject();
        });
        saved = ShowBillEditDialog(kSaleBillFrame, id, 1, nullptr);
        QCOMPARE(caption, QStringLiteral("单据明细"));
        QCOMPARE(saved, 0);
    }

    // A copy takes the source's customer and lines (recomputed, keys and outsourced mark
    // cleared); the ids are used once and only by a new bill.
    void copyStartsANewBill()
    {
        const int id = savedBill(true);
        // The stored lines are marked outsourced with a bogus amount, so the copy must clear the
        // mark and recompute the amount.
        execSql(QStringLiteral("update ss_saledetail set ot_flag=1, amt=999 where saleid=?"), {id});
        // The copy source is handed over through these two globals; a new-bill frame takes it.
        CopySaleIdMaster = id;
        CopySaleIdDetail = id;
        {
            // An edited bill never takes the copy source.
            FrameHost edit(1, id);
            QCOMPARE(edit.frame->DetailTable().rowCount(), 2);
            QCOMPARE(CopySaleIdMaster, id);
            QCOMPARE(CopySaleIdDetail, id);
        }
        FrameHost h;
        TBillFrameBase *f = h.frame;
        // The new frame consumes the copy source, setting both ids to 0 so a second new bill does
        // not copy again.
        QCOMPARE(CopySaleIdMaster, 0);
        QCOMPARE(CopySaleIdDetail, 0);
        QCOMPARE(f->Box_Company->text(), QStringLiteral("O'Neil图文"));
        QCOMPARE(f->Box_Company->tag(), int(kCustomer));
        QCOMPARE(f->EditOP->text(), QStringLiteral("admin"));
        QVERIFY(f->Edit1->text() != sv(QStringLiteral("select billcode from ss_sale where saleid=?"), {id}).toString());
        // The copy carries the source's delivery date; the code, by contrast, is new.
        QCOMPARE(f->Edit_D1->date(), QDate(2026, 12, 20));
        vdb::MemTable &lines = f->DetailTable();
        QCOMPARE(lines.rowCount(), 2);
        for (int r = 0; r < 2; ++r) {
            QVERIFY(lines.value(r, QStringLiteral("saledetailid")).isNull());
            QVERIFY(lines.value(r, QStringLiteral("saleid")).isNull());
            QCOMPARE(lines.value(r, QStringLiteral("ot_flag")).toInt(), 0);
            QVERIFY(lines.value(r, QStringLiteral("amt")).toDouble() != 999);
        }
        // Recomputed from quantities and prices: 2 × 10 + 3 m2 × 25 = 95.00, not the stored 999s.
        QCOMPARE(f->Edit6->text(), QStringLiteral("95.00"));
        save(f);
        QCOMPARE(sv(QStringLiteral("select count(*) from ss_sale")).toInt(), 2);
        QCOMPARE(sv(QStringLiteral("select count(*) from ss_saledetail")).toInt(), 4);
        // The source's two lines keep ot_flag=1, while the copy's two lines are stored with 0.
        QCOMPARE(sv(QStringLiteral("select count(*) from ss_saledetail where ot_flag=1")).toInt(), 2);
        VERIFY_BILL_TOTALS(true, sv(QStringLiteral("select max(saleid) from ss_sale")).toLongLong());
    }

    void copyRefusedByAnOutsourcingHostIsCleared();

    // The partner's price mode and discount belong to the frame that picked the partner.
    void partnerPricingBelongsToTheFrame()
    {
        FrameHost a;
        FrameHost b;
        // A partner picked through the picker of frame a.
        TFrm_AA_TwoQuery *picker = a.frame->Frm_AA_TwoQuery1;
        // Frame a's own picker is bound to frame a's customer box and contact boxes. It lists
        // aa_company rows with customerflag=1.
        InitEntityPopup(picker, 0, &a.frame->FDM_Detail1, nullptr, nullptr, QString(), a.frame->PL_TwoQuery,
                        a.frame->Box_Company, a.frame->Edit5, a.frame->Edit3, a.frame->Edit4, nullptr,
                        QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("*"), QString(),
                        QStringLiteral("customerflag=1"));
        // The picker loads its rows in the background; selecting before that would find nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!picker->IsBusy(), 10000);
        picker->SetCurrentRow(picker->FDM_Pop.find(QStringLiteral("companyid"), int(kCustomer)));
        // Selecting the row fills frame a's boxes and sets frame a's pricing, mode 2 with discount
        // 0.9.
        picker->SelectEntityItem();
        QCOMPARE(a.frame->Box_Company->tag(), int(kCustomer));
        QCOMPARE(a.frame->Edit5->text(), QStringLiteral("王五"));
        QCOMPARE(a.frame->Pricing().usePrice, 2);
        QCOMPARE(a.frame->Pricing().disc, 0.9);
        // Frame b, opened at the same time, keeps the defaults of mode 0 and discount 1.0.
        QCOMPARE(b.frame->Pricing().usePrice, 0);
        QCOMPARE(b.frame->Pricing().disc, 1.0);
        addGoodsLine(a.frame, kGoods, 1);
        addGoodsLine(b.frame, kGoods, 1);
        // Under frame a's pricing, the same goods costs 8 with a new price of 8 × 0.9 = 7.2. Frame
        // b keeps 10 and 10 × 1.0 = 10.
        QCOMPARE(a.frame->DetailTable().value(0, QStringLiteral("price")).toDouble(), 8.0);
        QCOMPARE(a.frame->DetailTable().value(0, QStringLiteral("newprice")).toDouble(), 7.2);
        QCOMPARE(b.frame->DetailTable().value(0, QStringLiteral("price")).toDouble(), 10.0);
        QCOMPARE(b.frame->DetailTable().value(0, QStringLiteral("newprice")).toDouble(), 10.0);
        // The global current discount and price mode stay at 1.0 and 0, so no frame's pricing
        // leaks into them.
        QCOMPARE(dCurDisc, 1.0);
        QCOMPARE(iCurUsePrice, 0);
    }

    void lineCommands()
    {
        FrameHost h;
        TBillFrameBase *f = h.frame;
        vdb::MemTable &lines = f->DetailTable();
        // 复制一行 and 删除 on an empty bill do nothing.
        f->CopyLine();
        f->DeleteLine();
        QVERIFY(lines.isEmpty());
        QVERIFY(m_questions.isEmpty());
        // An appended line starts at quantity 1 and price 0, with the cursor on the goods code
        // column.
        f->AppendLine();
        QCOMPARE(lines.rowCount(), 1);
        QCOMPARE(lines.value(0, QStringLiteral("qty")).toDouble(), 1.0);
        QCOMPARE(lines.value(0, QStringLiteral("price")).toDouble(), 0.0);
        QCOMPARE(f->cxGrid2->currentColumn(), f->cxGrid2->columnIndex(QStringLiteral("tablecode")));
        lines.cancel();
        lines.moveTo(0);
        lines.edit();
        // Row 0 becomes area goods of 2 × 1 = 2 m2, which gives 50.00. Its ot_flag is set, so the
        // copy can be shown to clear it.
        FillGoodsLine(goodsRow(kAreaGoods), 0, lines, kSaleSide, 0, {});
        lines.setFieldValue(QStringLiteral("d_width"), 2);
        lines.setFieldValue(QStringLiteral("d_height"), 1);
        lines.setFieldValue(QStringLiteral("ot_flag"), 1);
        lines.post();
        QCOMPARE(f->Edit6->text(), QStringLiteral("50.00"));
        f->cxGrid2->setCurrentRow(0);
        // The copy keeps the goods code and the amount of 50 but not the outsourced mark, and the
        // real amount doubles to 100.00.
        f->CopyLine();
        QCOMPARE(lines.rowCount(), 2);
        QCOMPARE(lines.value(1, QStringLiteral("tablecode")).toString(), QStringLiteral("CP0002"));
        QCOMPARE(lines.value(1, QStringLiteral("amt")).toDouble(), 50.0);
        QCOMPARE(lines.value(1, QStringLiteral("ot_flag")).toInt(), 0);
        QCOMPARE(f->Edit6->text(), QStringLiteral("100.00"));
        f->cxGrid2->setCurrentRow(1);
        // Insert puts a blank line at the current row and pushes the copy down to row 2, and the
        // cursor stays on the new blank row.
        f->InsertLine();
        QCOMPARE(lines.rowCount(), 3);
        QCOMPARE(lines.value(1, QStringLiteral("tablecode")).toString(), QString());
        QCOMPARE(lines.value(2, QStringLiteral("tablecode")).toString(), QStringLiteral("CP0002"));
        QCOMPARE(f->cxGrid2->currentRow(), 1);
        // 删除全部行 answered No keeps every line; Yes removes them.
        m_answer = false;
        f->DeleteAllLines();
        QCOMPARE(lines.rowCount(), 3);
        m_answer = true;
        f->cxGrid2->setCurrentRow(0);
        // A single-line delete asks the same question, answered Yes here.
        f->DeleteLine();
        QCOMPARE(lines.rowCount(), 2);
        // A discount of 7 is set before everything is deleted: 0 − 7 shows −7.00.
        f->Edit8->setText(QStringLiteral("7"));
        f->DeleteAllLines();
        QVERIFY(lines.isEmpty());
        QCOMPARE(f->Edit6->text(), QStringLiteral("-7.00"));
        // Three questions in all: delete-all answered No, the single delete, then delete-all
        // answered Yes.
        QCOMPARE(m_questions, QStringList(4, QStringLiteral("是否确定删除数据？")).mid(0, 3));
    }

    void shortcutsRunTheLineCommands()
    {
        FrameHost h;
        TBillFrameBase *f = h.frame;
        f->cxGrid2->setFocus();
        // Ctrl+A appends a line, Ctrl+P copies it and Ctrl+D deletes one (the question is answered
        // Yes). F2 calls the goods picker hook once.
        QTest::keyClick(f->cxGrid2->view(), Qt::Key_A, Qt::ControlModifier);
        QTRY_COMPARE(f->DetailTable().rowCount(), 1);
        QApplication::activeWindow();
        f->cxGrid2->view()->setFocus();
        // Escape leaves the appended row's editing before Ctrl+P copies it.
        QTest::keyClick(f->cxGrid2->view(), Qt::Key_Escape);
        QTest::keyClick(f->cxGrid2->view(), Qt::Key_P, Qt::ControlModifier);
        QTRY_COMPARE(f->DetailTable().rowCount(), 2);
        QTest::keyClick(f->cxGrid2->view(), Qt::Key_D, Qt::ControlModifier);
        QTRY_COMPARE(f->DetailTable().rowCount(), 1);
        int picked = 0;
        TBillFrameBase::GoodsPickerHook = [&picked](TBillFrameBase *) { ++picked; };
        QTest::keyClick(f->cxGrid2->view(), Qt::Key_F2);
        TBillFrameBase::GoodsPickerHook = nullptr;
        QCOMPARE(picked, 1);
    }

    void filesNeedACustomer()
    {
        FrameHost h;
        int opened = 0;
        TBillFrameBase::FileLinesHook = [&opened](TBillFrameBase *) { ++opened; };
        // Without a customer, the file import shows the customer message and never opens; with
        // one, the hook runs once.
        h.frame->FilesToLines();
        QCOMPARE(m_infos, QStringList{QStringLiteral("客户名称不能为空，请重新选择！")});
        pickCustomer(h.frame, kCustomer, QStringLiteral("O'Neil图文"));
        h.frame->FilesToLines();
        TBillFrameBase::FileLinesHook = nullptr;
        QCOMPARE(opened, 1);
    }

    void enterMovesThroughTheHeader()
    {
        FrameHost h;
        TBillFrameBase *f = h.frame;
        // Each pair is a box and where Return moves focus from it. Edit4 and Edit8 are not in the
        // list; they are tried apart below.
        const QList<QPair<QWidget *, QWidget *>> chain = {
            {f->DateTimePicker1, f->Edit1},
            {f->Edit1, f->EditOP},
            {f->EditOP, f->Box_Company->lineEdit()},
            {f->Box_Company->lineEdit(), f->Edit5},
            {f->Edit5, f->Edit3},
            {f->Edit3, f->Edit4},
            {f->Box_Deliverytype->lineEdit(), f->Edit_D1},
            {f->Edit_D1, f->Box_YWY->lineEdit()},
            {f->Box_YWY->lineEdit(), f->Box_Department->lineEdit()},
            {f->Box_Department->lineEdit(), f->Box_SJY->lineEdit()},
            {f->Box_SJY->lineEdit(), f->Edit2},
            {f->Edit2, f->BitBtn1},
            {f->Edit8, f->Edit6},
            {f->Edit6, f->Edit7},
            {f->Edit7, f->Box_SKFS->lineEdit()},
            {f->Box_SKFS->lineEdit(), f->BitBtn1}};
        for (const auto &step : chain) {
            step.first->setFocus();
            QTest::keyClick(step.first, Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), step.second);
        }
        f->Edit4->setFocus();
        QTest::keyClick(f->Edit4, Qt::Key_Return);
        // Return in Edit4 leaves focus in Edit4.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->Edit4));
        // A disabled customer box is skipped: Return in EditOP goes straight to Edit5.
        f->Box_Company->setEnabled(false);
        f->EditOP->setFocus();
        QTest::keyClick(f->EditOP, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(f->Edit5));
        // Amount boxes are normalised on the way.
        f->Edit8->setText(QStringLiteral("-5"));
        f->Edit8->setFocus();
        QTest::keyClick(f->Edit8, Qt::Key_Return);
        // Return rewrites the −5 in the discount box to 0 on the way out.
        QCOMPARE(f->Edit8->text(), QStringLiteral("0"));
        // Down opens the box's list.
        f->Box_Deliverytype->lineEdit()->setFocus();
        QTest::keyClick(f->Box_Deliverytype->lineEdit(), Qt::Key_Down);
        // Down opens the delivery box's list, and it is closed again so no popup outlives the
        // test.
        QTRY_VERIFY(f->Box_Deliverytype->isPopupVisible());
        f->Box_Deliverytype->closePopup();
    }

    void newBillQuestion()
    {
        FrameHost h;
        TBillFrameBase *f = h.frame;
        addGoodsLine(f, kGoods, 1);
        const QString code = f->Edit1->text();
        m_answer = false;
        // BitBtn4 is 新开单. It asks 是否重新开单; No keeps the line, Yes clears the bill.
        f->BitBtn4Click();
        QCOMPARE(f->DetailTable().rowCount(), 1);
        m_answer = true;
        f->BitBtn4Click();
        // settle lets the queued start of the new bill finish before the checks.
        h.settle();
        QVERIFY(f->DetailTable().isEmpty());
        QCOMPARE(m_questions, QStringList(2, QStringLiteral("是否重新开单？")));
        QCOMPARE(f->Edit1->text(), code);   // nothing saved meanwhile: the same next number
    }

    // A formula the evaluator rejects still gives amount 1, and the operator and the error log
    // are told which line and why.
    void badFormulaIsReported()
    {
        FrameHost h;
        TBillFrameBase *f = h.frame;
        addGoodsLine(f, kGoods, 1);
        // The kOddGoods line's formula is rejected. Quantity 2, price 3 and a width of 1.5 by 1
        // still give amount 1 and cost 1.
        addGoodsLine(f, kOddGoods, 2, 3, 1.5, 1);
        vdb::MemTable &lines = f->DetailTable();
        QCOMPARE(lines.value(1, QStringLiteral("amt")).toDouble(), 1.0);
        QCOMPARE(lines.value(1, QStringLiteral("costamt")).toDouble(), 1.0);
        // The problem text names the second line, the formula error and the formula text with 1.5
        // in it, and the problem label is shown.
        QVERIFY2(f->LastLineProblem().startsWith(QStringLiteral("第2行")), qPrintable(f->LastLineProblem()));
        QVERIFY(f->LastLineProblem().contains(QStringLiteral("公式错误")));
        QVERIFY(f->LastLineProblem().contains(QStringLiteral("1.5*x")));
        QVERIFY(f->findChild<QLabel *>(QStringLiteral("LB_LineProblem"))->isVisible());
        const QString log = errorLogText();
        // The error log gets the same line, naming the goods code and the error.
        QVERIFY2(log.contains(QStringLiteral("CP'3")) && log.contains(QStringLiteral("公式错误")), qPrintable(log));
    }

    void unitDeletedMeanwhile_data()
    {
        QTest::addColumn<bool>("stored");   // a line added to a stored bill, else a new bill
        QTest::newRow("new bill") << false;
        QTest::newRow("line added to a stored bill") << true;
    }
    // The goods item and then its unit are deleted elsewhere (a line keeps its goods' name, so
    // the goods may go) while the window holds a line of that unit: the save is refused with
    // the message that names the line's goods, writes nothing and keeps the window as it was.
    void unitDeletedMeanwhile()
    {
        QFETCH(bool, stored);
        // A unit with its own formula and one goods item of that unit are written straight into
        // the file, so both can be deleted later.
        execSql(QStringLiteral("insert into aa_unit(unitid,name,calcformula,useflag) values(93,'卷','数量*单价',0)"));
        execSql(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,unitid,price,useflag)values(604,'CP0004','卷材',93,8,0)"));
        // The stored case adds the line to a bill saved without a delivery date. The new case has
        // no stored bill, and id 0 selects no rows.
        const int id = stored ? savedBill(false) : 0;
        FrameHost h(stored ? 1 : 0, id);
        TBillFrameBase *f = h.frame;
        if (!stored)
            pickCustomer(f, kCustomer, QStringLiteral("O'Neil图文"));
        addGoodsLine(f, 604, 2);
        // The bill passes validation before the deletes, so the refusal comes from the save
        // itself.
        QCOMPARE(f->ValidateBill(), QString());
        // The goods row goes first and then its unit; both calls report success with an empty
        // string.
        QCOMPARE(DeleteRecord(QStringLiteral("aa_goods"), QStringLiteral("goodsid=604")), QString());
        QCOMPARE(fx::deleteUnit(93), QString());
        // Snapshots of the file and of the window, taken before the save, to prove that neither
        // one changes.
        const QStringList before = storedBill(id);
        const int bills = sv(QStringLiteral("select count(*) from ss_sale")).toInt();
        const QStringList shown = shownBill(f);
        save(f);
        QCOMPARE(m_infos, QStringList{QStringLiteral("产品【卷材】的计量单位已被删除，不能保存！")});
        QCOMPARE(f->Saved, 0);
        QCOMPARE(sv(QStringLiteral("select count(*) from ss_sale")).toInt(), bills);
        // No line of the deleted unit reaches the file.
        QCOMPARE(sv(QStringLiteral("select count(*) from ss_saledetail where unitid=93")).toInt(), 0);
        QCOMPARE(storedBill(id), before);
        QCOMPARE(shownBill(f), shown);
        VERIFY_ERROR_LOG_EMPTY();
    }

    void printAfterSaveCountsThePrint();
    void billEditedElsewhere_data();
    void billEditedElsewhere();
};

// A new-bill host set to the outsourcing frame kind refuses 复制单据 through N1Click and clears both
// copy ids.
void TestSaleInfo::copyRefusedByAnOutsourcingHostIsCleared()
{
    // A new-bill window of another kind refuses 复制单据 and drops the copy source.
    CopySaleIdMaster = 5;
    CopySaleIdDetail = 5;
    iNewBillKind = kOutsourcingBillFrame;
    TFrm_AA_ModalAdd1 host;
    host.show();
    host.N1Click();
    // The global kind is restored before the checks, so a failing check does not leave it set for
    // later tests.
    iNewBillKind = 0;
    QCOMPARE(CopySaleIdMaster, 0);
    QCOMPARE(CopySaleIdDetail, 0);
}

void TestSaleInfo::printAfterSaveCountsThePrint()
{
    // The shipped folders are copied into the test dir, which is what puts print styles into the
    // box checked just below.
    vdata::installShippedFolders(sourceDir(), m_dir->path());
    sCompanyName = QStringLiteral("栖墨广告公司");
    // With preview off, the print goes straight to the fake printer, which counts jobs; the closer
    // answers any modal box and keeps its text.
    bPrintPreview = false;
    pfx::FakePrinter printer;
    pfx::ModalCloser closer;
    {
        FrameHost h;
        TBillFrameBase *f = h.frame;
        QVERIFY(f->BoxPrintStyle->count() > 0);
        f->CheckBox1->setChecked(true);
        pickCustomer(f, kCustomer, QStringLiteral("O'Neil图文"));
        addGoodsLine(f, kGoods, 3);
        save(f);
        QVERIFY2(m_infos.isEmpty(), qPrintable(m_infos.join(QLatin1Char('|'))));
        QVERIFY2(closer.messages.isEmpty(), qPrintable(closer.messages.join(QLatin1Char('|'))));
        // One print job, printqty 1 on the bill, one 【打印】 log row, and the frame already on the
        // next bill.
        QCOMPARE(printer.jobs, 1);
        QCOMPARE(sv(QStringLiteral("select printqty from ss_sale")).toInt(), 1);
        QCOMPARE(sv(QStringLiteral("select count(*) from xt_log where opcontent like '【打印】%'")).toInt(), 1);
        QVERIFY(f->DetailTable().isEmpty());   // the next bill
        // Not ticked: saved, not printed.
        f->CheckBox1->setChecked(false);
        pickCustomer(f, kCustomer, QStringLiteral("O'Neil图文"));
        addGoodsLine(f, kGoods, 1);
        save(f);
        QCOMPARE(printer.jobs, 1);
        QCOMPARE(sv(QStringLiteral("select count(*) from ss_sale where printqty=0")).toInt(), 1);
    }
    // Ticked without any print style of sale bills: nothing is printed, the next bill starts.
    execSql(QStringLiteral("delete from pr_printcfg where flag=0"));
    FrameHost h;
    QCOMPARE(h.frame->BoxPrintStyle->count(), 0);
    h.frame->CheckBox1->setChecked(true);
    pickCustomer(h.frame, kCustomer, QStringLiteral("O'Neil图文"));
    addGoodsLine(h.frame, kGoods, 1);
    save(h.frame);
    QVERIFY(m_infos.isEmpty());
    QCOMPARE(printer.jobs, 1);
    QCOMPARE(sv(QStringLiteral("select count(*) from ss_sale")).toInt(), 3);
    QVERIFY(h.frame->DetailTable().isEmpty());
}

namespace {

// What window A changes in a stored bill, and what happens to the bill elsewhere before A saves.
enum Change { EditLine, AddLine, DeleteLine, HeaderField };
// Nothing and Printed leave the bill pending and unchanged in content. The others either change
// its stored edit or take it out of pending, for good or and back.
enum Elsewhere { Nothing, Printed, OtherWindowSaves, Audit, AuditUndone, Void, VoidUndone, Delete, Receipt, ReceiptUndone };

// The stored bill, every column of its header and of its lines.
QStringList storedBill(int id)
{
    // Header row first and then the lines in key order, each as name=value cells joined by |. An
    // id with no rows gives an empty list.
    QStringList out;
    vdb::Connection c(sConDefData);
    for (const QString &sql : {QStringLiteral("select * from ss_sale where saleid=?"),
                               QStringLiteral("select * from ss_saledetail where saleid=? order by saledetailid")}) {
        const vdb::MemTable t = c.select(sql, {id});
        for (int r = 0; r < t.rowCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < t.fieldCount(); ++col)
                cells << t.field(col).name + QLatin1Char('=') + t.value(r, col).toString();
            out << cells.join(QLatin1Char('|'));
        }
    }
    return out;
}

// What window A shows: the header boxes and every line.
QStringList shownBill(TBillFrameBase *f)
{
    // The first four entries are always customer, phone, discount and real amount, followed by one
    // entry per line. shownBill(f).mid(4) therefore counts lines.
    QStringList out{f->Box_Company->text(), f->Edit3->text(), f->Edit8->text(), f->Edit6->text()};
    const vdb::MemTable &t = f->DetailTable();
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList cells;
        for (int col = 0; col < t.fieldCount(); ++col)
            cells << t.value(r, col).toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

void TestSaleInfo::billEditedElsewhere_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<int>("elsewhere");
    QTest::addColumn<QString>("message");   // empty: A's save goes through
    // The edited-elsewhere text comes from EditStamp's helper, the same text the refusal shows.
    const QString edited = EditedElsewhereText();
    const QString state = QStringLiteral("单据状态已改变或已删除！");
    // Four changes by ten outside events give forty rows, each named "change, event".
    const QVector<QPair<const char *, int>> changes = {
        {"line edited", EditLine}, {"line added", AddLine}, {"line deleted", DeleteLine}, {"discount changed", HeaderField}};
    // A row's message is empty when A's save should pass. The edited text is for a bill back in
    // pending but changed meanwhile, and the state text is for a bill no longer pending or gone.
    const struct {
        const char *name;
        int what;
        QString message;
    } others[] = {{"nothing else", Nothing, QString()},
                  {"printed elsewhere", Printed, QString()},
                  {"saved in another window", OtherWindowSaves, edited},
                  {"audited", Audit, state},
                  {"audited and unaudited", AuditUndone, edited},
                  {"voided", Void, state},
                  {"voided and unvoided", VoidUndone, edited},
                  {"deleted", Delete, state},
                  {"audited and received", Receipt, state},
                  {"received and all undone", ReceiptUndone, edited}};
    for (const auto &c : changes)
        for (const auto &o : others)
            QTest::addRow("%s, %s", c.first, o.name) << c.second << o.what << o.message;
}

// A stored pending bill open in window A while something else happens to it: A's save goes
// through only when nothing but a print happened; otherwise it is refused with its message,
// writes nothing and leaves A as it was. A saved bill can be saved again from the same window.
void TestSaleInfo::billEditedElsewhere()
{
    QFETCH(int, change);
    QFETCH(int, elsewhere);
    QFETCH(QString, message);
    const int id = savedBill(true);
    VERIFY_BILL_TOTALS(true, id);
    const QString code = sv(QStringLiteral("select billcode from ss_sale where saleid=?"), {id}).toString();

    // Window A opens the bill before anything else happens to it, so it holds the old version.
    FrameHost a(1, id);
    TBillFrameBase *f = a.frame;
    vdb::MemTable &lines = f->DetailTable();
    QCOMPARE(lines.rowCount(), 2);
    switch (change) {
    case EditLine:
        lines.moveTo(0);
        lines.setFieldValue(QStringLiteral("qty"), 5);
        lines.post();
        break;
    case AddLine:
        // Three of kGoods at 1.1 each.
        addGoodsLine(f, kGoods, 3, 1.1);
        break;
    case DeleteLine:
        f->cxGrid2->setCurrentRow(1);
        f->DeleteLine();
        QCOMPARE(lines.rowCount(), 1);
        break;
    case HeaderField:
        // Only the header's discount changes.
        f->Edit8->setText(QStringLiteral("3.3"));
        break;
    }

    switch (elsewhere) {
    case Nothing:
        break;
    case Printed:
        // A print counted elsewhere raises printqty. It must not block A's save, and A's save must
        // not overwrite it.
        QCOMPARE(CountPrints(0, QStringLiteral("标准业务单"), {{id, code}}), QString());
        break;
    case OtherWindowSaves: {
        // window B, saving on its own connection: line 1's quantity
        FrameHost b(1, id);
        b.frame->DetailTable().moveTo(0);
        b.frame->DetailTable().setFieldValue(QStringLiteral("qty"), 7);
        b.frame->DetailTable().post();
        save(b.frame);
        QVERIFY2(m_infos.isEmpty(), qPrintable(m_infos.join(QLatin1Char('|'))));
        QCOMPARE(b.frame->Saved, 1);
        VERIFY_BILL_TOTALS(true, id);
        break;
    }
    case Audit:
    case AuditUndone:
    case Receipt:
    case ReceiptUndone: {
        // All four cases start from an audit, and AuditUndone then takes the bill back to pending.
        QCOMPARE(ChangeBillState(btSale, opAudit, 0, id), QString());
        if (elsewhere == AuditUndone)
            QCOMPARE(ChangeBillState(btSale, opUnaudit, 0, id), QString());
        if (elsewhere == Receipt || elsewhere == ReceiptUndone) {
            // A receipt of 20 against the bill is saved and audited.
            const fx::Saved receipt = fx::newCharge(true, id, kCustomer, 20);
            QVERIFY2(receipt.msg.isEmpty(), qPrintable(receipt.msg));
            QCOMPARE(ChangeBillState(btCharge, opAudit, 0, int(receipt.id)), QString());
            if (elsewhere == ReceiptUndone) {
                // The receipt is unaudited and deleted before the bill is unaudited. The batch
                // test shows that unaudit is refused while a receipt exists.
                QCOMPARE(ChangeBillState(btCharge, opUnaudit, 0, int(receipt.id)), QString());
                QCOMPARE(ChangeBillState(btCharge, opDelete, 0, int(receipt.id)), QString());
                QCOMPARE(ChangeBillState(btSale, opUnaudit, 0, id), QString());
            }
        }
        break;
    }
    case Void:
    case VoidUndone:
        QCOMPARE(ChangeBillState(btSale, opVoid, 0, id), QString());
        if (elsewhere == VoidUndone)
            QCOMPARE(ChangeBillState(btSale, opUnvoid, 0, id), QString());
        break;
    case Delete:
        QCOMPARE(ChangeBillState(btSale, opDelete, 0, id), QString());
        break;
    }

    // A's own checks still pass, so any refusal comes from the save.
    QCOMPARE(f->ValidateBill(), QString());
    const QStringList shown = shownBill(f);
    const QStringList stored = storedBill(id);
    save(f);
    if (!message.isEmpty()) {
        QCOMPARE(m_infos, QStringList{message});
        QCOMPARE(f->Saved, 0);
        QCOMPARE(storedBill(id), stored);
        QCOMPARE(shownBill(f), shown);
        // A refused save leaves A with its changes still unsaved, ready to be kept or dropped.
        QVERIFY(f->HasUnsavedChanges());
        // A deleted bill has no stored header to check totals against.
        if (elsewhere != Delete)
            VERIFY_BILL_TOTALS(true, id);
        VERIFY_ERROR_LOG_EMPTY();
        return;
    }
    QVERIFY2(m_infos.isEmpty(), qPrintable(m_infos.join(QLatin1Char('|'))));
    QCOMPARE(f->Saved, 1);
    VERIFY_BILL_TOTALS(true, id);
    const auto lineCount = [id] { return sv(QStringLiteral("select count(*) from ss_saledetail where saleid=?"), {id}).toInt(); };
    // Three lines after an add, one after a delete, two otherwise.
    QCOMPARE(lineCount(), change == AddLine ? 3 : change == DeleteLine ? 1 : 2);
    if (change == EditLine)
        QCOMPARE(sv(QStringLiteral("select count(*) from ss_saledetail where saleid=? and qty=5"), {id}).toInt(), 1);
    if (change == HeaderField)
        QCOMPARE(sv(QStringLiteral("select discamt from ss_sale where saleid=?"), {id}).toDouble(), 3.3);
    // printqty after A's save is 1 only when a print was counted elsewhere, so A's save keeps the
    // stored count.
    QCOMPARE(sv(QStringLiteral("select printqty from ss_sale where saleid=?"), {id}).toInt(), elsewhere == Printed ? 1 : 0);
    // The window shows as many lines as are stored.
    QCOMPARE(shownBill(f).mid(4).size(), lineCount());
    QVERIFY(!f->HasUnsavedChanges());

    // The same window again: a new line, then that line deleted again.
    const qlonglong newKey = sv(QStringLiteral("select maxkey from xt_tablekey where tablename='ss_saledetail'")).toLongLong() + 1;
    // An area line of 1 × 1 m2, quantity 2, saved again from the same window.
    addGoodsLine(f, kAreaGoods, 2, -1, 1, 1);
    save(f);
    QVERIFY2(m_infos.isEmpty(), qPrintable(m_infos.join(QLatin1Char('|'))));
    QCOMPARE(lineCount(), (change == AddLine ? 3 : change == DeleteLine ? 1 : 2) + 1);
    VERIFY_BILL_TOTALS(true, id);
    // The saved line is found in the window under the key it was stored with. Without that key,
    // the delete below would have nothing stored to remove.
    const int added = lines.find(QStringLiteral("saledetailid"), newKey);   // the window knows its stored key
    QVERIFY(added >= 0);
    lines.moveTo(added);
    // The line is removed in the window and saved, and the stored count returns to what it was
    // before the add.
    lines.remove();
    save(f);
    QVERIFY2(m_infos.isEmpty(), qPrintable(m_infos.join(QLatin1Char('|'))));
    QCOMPARE(lineCount(), change == AddLine ? 3 : change == DeleteLine ? 1 : 2);
    VERIFY_BILL_TOTALS(true, id);
    VERIFY_ERROR_LOG_EMPTY();
}

QTEST_MAIN(TestSaleInfo)
#include "test_saleinfo.moc"
