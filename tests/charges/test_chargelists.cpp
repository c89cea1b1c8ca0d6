// The register 收付款查询 and the list of bills awaiting a receipt or payment, on real data
// files with the real windows offscreen: the register's filters and search, the batch state
// commands with refusals collected and rows changed in place, commands on the current row,
// the edit dialogs by kind, batch printing, and the due-bill list's filter and receipt command.
#include "ChargeTestData.h"
#include "goods/GoodsUi.h"

#include "charges/AC_ChargeEdit1.h"
#include "charges/AC_ChargeEdit2.h"
#include "charges/AC_ChargeQuery1.h"
#include "charges/AC_ChargeQuery2.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>

using namespace ct;

namespace {

// ShowFailedRows is overridden to capture the collected refusals as text, so the batch commands
// can be checked without a dialog.
class Register : public TFrm_AC_ChargeQuery2 {
public:
    QString failures;

protected:
    void ShowFailedRows(const QString &text) override { failures = text; }
};

// Keys in the row order of FDM_Master1, so a comparison also checks the list's order.
QList<int> keys(TListWindow &w, const QString &field = QStringLiteral("chargeid"))
{
    QList<int> k;
    for (int r = 0; r < w.FDM_Master1.rowCount(); ++r)
        k << w.FDM_Master1.value(r, field).toInt();
    return k;
}

// Gives −1 when the key is not in the loaded rows; the delete check relies on that.
int rowOf(TListWindow &w, int key, const QString &field = QStringLiteral("chargeid"))
{
    return w.FDM_Master1.find(field, key);
}

// A programmatic setCurrentItem does not emit itemClicked, so the signal is emitted by hand to run
// the tree's filter as a click would. The wait lets the reload finish.
void clickNode(TListWindow &w, const QString &text)
{
    // value(0) gives a null item when the text is missing, and QVERIFY stops there.
    QTreeWidgetItem *item = w.DateTree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    QVERIFY(item);
    w.DateTree->setCurrentItem(item);
    emit w.DateTree->itemClicked(item, 0);
    QVERIFY(WaitForWorkers(&w, 20000));
}

// The combo index picks the field searched, Edit1 holds the text, and SpeedButton3 runs the
// search.
void search(TListWindow &w, int item, const QString &text)
{
    w.ComboBox1->setCurrentIndex(item);
    w.Edit1->setText(text);
    w.SpeedButton3->click();
    QVERIFY(WaitForWorkers(&w, 20000));
}

int stateOf(int chargeId)
{
    return int(fx::count(QStringLiteral("select billstate from ac_charge where chargeid=?"), {chargeId}));
}

} // namespace

class TestChargeLists : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Shop> shop;
    // receipts 0 (pending) and 1 (audited), a payment, an income and an expense voucher of
    // today, and an income voucher of last year
    int receipt = 0, audited = 0, payment = 0, income = 0, expense = 0, old = 0;
    int bill = 0, order = 0;

    // Six charges, all dated today at first. The bill's balance is 800 once the 200 receipt is
    // audited, and the order's balance is 600.
    void addCharges()
    {
        bill = auditedBill(true, 1000);
        order = auditedBill(false, 600);
        receipt = int(fx::newCharge(true, bill, kCustomer, 100).id);
        audited = int(fx::newCharge(true, bill, kCustomer, 200).id);
        QCOMPARE(ChangeBillState(btCharge, opAudit, 0, audited), QString());
        payment = int(fx::newCharge(false, order, kSupplier, 50).id);
        income = int(fx::newVoucher(0, 30).id);
        expense = int(fx::newVoucher(1, 20).id);
        old = int(fx::newVoucher(0, 10).id);
        // Dating the last voucher a year back keeps it out of the default list; it appears only
        // under 全部.
        fx::exec(QStringLiteral("update ac_charge set billdate=? where chargeid=?"),
                 {QDate::currentDate().addYears(-1).toString(Qt::ISODate), old});
        // The quote, '%' and '_' in the expense remark test literal search. The income remark
        // would match "50%_" if '%' and '_' acted as wildcards.
        fx::exec(QStringLiteral("update ac_charge set m_remark='O''Brien 50%_off' where chargeid=?"), {expense});
        fx::exec(QStringLiteral("update ac_charge set m_remark='50 percent off' where chargeid=?"), {income});
        fx::exec(QStringLiteral("update ac_charge set skfs_name='现金'"));
        // Only the two receipts carry a reference code, the target of search field 10.
        fx::exec(QStringLiteral("update ac_charge set referbillcode='YW-REF-1' where chargeid in (?,?)"), {receipt, audited});
    }

private slots:
    void init()
    {
        shop = std::make_unique<Shop>();
        QVERIFY(shop->ok);
        addCharges();
    }
    void cleanup() { shop.reset(); }

    void registerFilters();
    void batchStateCommands();
    void commandsActOnTheCurrentRow();
    void editOpensTheDialogOfTheKind();
    void batchPrintAfterAFailureShowsNoOldReport();
    void dueBillList();
};

void TestChargeLists::registerFilters()
{
    Register r;
    r.show();
    QVERIFY(WaitForWorkers(&r, 20000));
    QCOMPARE(r.windowTitle(), QStringLiteral("收付款查询"));
    // Twelve search fields: 0, 9 and 10 are used below, and 11 lists everything.
    QCOMPARE(r.ComboBox1->count(), 12);
    QCOMPARE(r.DateTree->currentItem()->text(0), QStringLiteral("今日"));
    // today's charges, newest first (the audited bills wrote no prepayments)
    QCOMPARE(keys(r), (QList<int>{expense, income, payment, audited, receipt}));
    QCOMPARE(r.StatusPanels[0]->text(), QStringLiteral("总记录：5"));
    // The grid shows labels for the stored state and type codes.
    QCOMPARE(r.cxGrid1->displayText(rowOf(r, audited), r.cxGrid1->columnIndex(QStringLiteral("billstate"))),
             QStringLiteral("已审核"));
    QCOMPARE(r.cxGrid1->displayText(rowOf(r, payment), r.cxGrid1->columnIndex(QStringLiteral("billtype"))),
             QStringLiteral("付款"));
    SaveShot(&r, QStringLiteral("register"));

    clickNode(r, QStringLiteral("全部"));
    // The older voucher comes first despite its earlier bill date.
    QCOMPARE(keys(r), (QList<int>{old, expense, income, payment, audited, receipt}));
    r.RadioButton2->click();   // 收款: receipts and income vouchers
    QVERIFY(WaitForWorkers(&r, 20000));
    QCOMPARE(keys(r), (QList<int>{old, income, audited, receipt}));
    // The kind and state filters combine: receipts that are pending.
    r.RadioButton5->click();   // and pending
    QVERIFY(WaitForWorkers(&r, 20000));
    QCOMPARE(keys(r), (QList<int>{old, income, receipt}));
    r.RadioButton3->click();   // 付款, pending
    QVERIFY(WaitForWorkers(&r, 20000));
    QCOMPARE(keys(r), (QList<int>{expense, payment}));
    // RadioButton1 drops the kind filter before the audited state is chosen.
    r.RadioButton1->click();
    QVERIFY(WaitForWorkers(&r, 20000));
    r.RadioButton6->click();   // audited of every kind
    QVERIFY(WaitForWorkers(&r, 20000));
    QCOMPARE(keys(r), QList<int>{audited});
    // RadioButton4 drops the state filter again, so the searches below run over all six charges.
    r.RadioButton4->click();
    QVERIFY(WaitForWorkers(&r, 20000));

    // the search finds '%', '_' and apostrophes literally, inside the tree and radio filters
    search(r, 9, QStringLiteral("50%_"));
    QCOMPARE(keys(r), QList<int>{expense});
    search(r, 0, QStringLiteral("O'Brien"));
    QCOMPARE(keys(r), QList<int>{expense});
    search(r, 10, QStringLiteral("REF-1"));
    QCOMPARE(keys(r), (QList<int>{audited, receipt}));
    search(r, 0, QString());   // an empty text lists everything again
    QCOMPARE(keys(r).size(), 6);
    search(r, 11, QStringLiteral("x"));   // 显示全部 with a text does nothing
    QCOMPARE(keys(r).size(), 6);
}

void TestChargeLists::batchStateCommands()
{
    Register r;
    r.show();
    QVERIFY(WaitForWorkers(&r, 20000));
    pfx::ModalCloser closer;
    // answering No changes nothing
    closer.answerYes = false;
    for (int row : r.cxGrid1->checkedRows())   // the focused first row counts as selected
        r.cxGrid1->setRowChecked(row, false);
    for (int id : {receipt, audited, payment})
        r.cxGrid1->setRowChecked(rowOf(r, id), true);
    // Answering No to the confirmation leaves every ticked charge unchanged.
    r.SpBtPassClick();
    QVERIFY(WaitForWorkers(&r, 20000));
    QCOMPARE(stateOf(receipt), 0);
    closer.answerYes = true;

    // audit of three ticked charges, one already audited: refused by its number, the others done
    const int auditedLine = r.cxGrid1->rowsInViewOrder().indexOf(rowOf(r, audited)) + 1;
    QSignalSpy done(&r, &TFrm_AC_ChargeQuery2::batchFinished);
    r.SpBtPassClick();
    QVERIFY(WaitForWorkers(&r, 20000));
    QCOMPARE(r.failures, QStringLiteral("序号%1：单据已审核或已删除！\r\n").arg(auditedLine));
    QCOMPARE(stateOf(receipt), 1);
    QCOMPARE(stateOf(payment), 1);
    for (int id : {receipt, audited, payment})
        QCOMPARE(r.FDM_Master1.value(rowOf(r, id), QStringLiteral("billstate")).toInt(), 1);
    // The audit records the current operator in sh_name.
    QCOMPARE(r.FDM_Master1.value(rowOf(r, receipt), QStringLiteral("sh_name")).toString(), QStringLiteral("admin"));
    // 1000 − 200 − 100 = 700 on the bill and 600 − 50 = 550 on the order.
    QVERIFY(fx::same(balanceOf(true, bill), 700));
    QVERIFY(fx::same(balanceOf(false, order), 550));

    // unaudit of a pending voucher is refused
    for (int row : r.cxGrid1->checkedRows())
        r.cxGrid1->setRowChecked(row, false);
    r.failures.clear();
    r.cxGrid1->setRowChecked(rowOf(r, income), true);
    r.N11Click();
    QVERIFY(WaitForWorkers(&r, 20000));
    // A pending voucher cannot be unaudited; the refusal ends with the state message.
    QVERIFY(r.failures.endsWith(QStringLiteral("：单据状态已改变或已删除！\r\n")));

    // delete: the pending expense leaves the list, the audited receipt is refused; the count
    // follows the row that went
    r.cxGrid1->setRowChecked(rowOf(r, income), false);
    r.cxGrid1->setRowChecked(rowOf(r, expense), true);
    r.cxGrid1->setRowChecked(rowOf(r, receipt), true);
    // The status text is read before the delete so the count can be shown to drop by exactly the
    // one row removed.
    const QString status = r.StatusPanels[0]->text();
    r.failures.clear();
    r.SpBtDeleteClick();
    QVERIFY(WaitForWorkers(&r, 20000));
    QVERIFY2(r.failures.endsWith(QStringLiteral("：单据已审核或已删除！\r\n")), qPrintable(r.failures));
    QCOMPARE(rowOf(r, expense), -1);
    QVERIFY(rowOf(r, receipt) >= 0);
    QCOMPARE(fx::count(QStringLiteral("select count(*) from ac_charge where chargeid=?"), {expense}), 0);
    // The number follows the full-width colon.
    const int before = status.mid(status.indexOf(QStringLiteral("：")) + 1).toInt();
    QCOMPARE(r.StatusPanels[0]->text(), QStringLiteral("总记录：") + QString::number(before - 1));
    QCOMPARE(closer.questions.last(), QStringLiteral("是否确定删除？"));

    // without the rights: the denial, nothing else
    sOperRole = QStringLiteral("其他权限");
    closer.messages.clear();
    r.SpBtPassClick();
    r.SpBtDeleteClick();
    r.N11Click();
    r.SpeedButton19Click();
    sOperRole = QStringLiteral("管理员权限");
    QCOMPARE(closer.messages,
             (QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->收付款查询中添加【审核】权限！"),
                          QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->收付款查询中添加【删除】权限！"),
                          QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->收付款查询中添加【反审核】权限！"),
                          QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->收付款查询中添加【打印】权限！")}));
}

void TestChargeLists::commandsActOnTheCurrentRow()
{
    Register r;
    r.show();
    QVERIFY(WaitForWorkers(&r, 20000));
    pfx::ModalCloser closer;
    // nothing ticked: the charge of the current row, not the first or a remembered one
    r.cxGrid1->setCurrentRow(rowOf(r, payment));
    r.SpBtPassClick();
    QVERIFY(WaitForWorkers(&r, 20000));
    // Only the current row's payment is audited; the first row and the others stay pending.
    QCOMPARE(stateOf(payment), 1);
    QCOMPARE(stateOf(expense), 0);
    QCOMPARE(stateOf(receipt), 0);
    // after the first row went, the current row is acted on again
    r.cxGrid1->setCurrentRow(rowOf(r, income));
    r.SpBtDeleteClick();
    QVERIFY(WaitForWorkers(&r, 20000));
    // After the delete, the current row set next is acted on, not a row remembered from before.
    QCOMPARE(fx::count(QStringLiteral("select count(*) from ac_charge where chargeid=?"), {income}), 0);
    r.cxGrid1->setCurrentRow(rowOf(r, expense));
    r.SpBtPassClick();
    QVERIFY(WaitForWorkers(&r, 20000));
    QCOMPARE(stateOf(expense), 1);
    QCOMPARE(stateOf(receipt), 0);
}

void TestChargeLists::editOpensTheDialogOfTheKind()
{
    Register r;
    r.show();
    QVERIFY(WaitForWorkers(&r, 20000));
    pfx::ModalCloser closer;
    QStringList opened;
    bool changed = false;
    // Dialogs not yet enabled or loaded are left to wait. The first voucher dialog gets a new
    // remark and a queued save, and is accepted once saved. A charge dialog is recorded and
    // rejected, so it changes nothing.
    closer.onDialog = [&](QDialog *dlg) {
        auto *cd = qobject_cast<TChargeDialog *>(dlg);
        if (cd && (!cd->isEnabled() || !cd->IsLoaded()))
            return true;
        if (auto *v = qobject_cast<TFrm_AC_ChargeEdit2 *>(dlg)) {
            if (!changed) {
                changed = true;
                opened << QStringLiteral("voucher %1 mode %2").arg(v->ChargeId).arg(v->Mode);
                v->cxRichEdit1->setPlainText(QStringLiteral("改过"));
                QTimer::singleShot(0, v->BitBtn1, &QPushButton::click);
            } else if (v->SavedFlag == 1) {
                v->done(QDialog::Accepted);
            }
            return true;
        }
        if (auto *c = qobject_cast<TFrm_AC_ChargeEdit1 *>(dlg)) {
            opened << QStringLiteral("charge %1 bill %2 mode %3").arg(c->ChargeId).arg(c->BillId).arg(c->Mode);
            c->done(QDialog::Rejected);
            return true;
        }
        return false;
    };
    // EditCharge on the payment opens the bill-charge dialog with the order and mode 1.
    r.cxGrid1->setCurrentRow(rowOf(r, payment));
    r.EditCharge();
    // Created after the first edit, so it counts only the saved voucher's refresh; the rejected
    // payment dialog adds none.
    QSignalSpy refreshed(&r, &TFrm_AC_ChargeQuery2::rowRefreshed);
    r.cxGrid1->setCurrentRow(rowOf(r, expense));
    // A double-click opens the voucher dialog in the expense's mode.
    emit r.cxGrid1->rowDoubleClicked(rowOf(r, expense), 0);
    QVERIFY(WaitForWorkers(&r, 20000));
    QCOMPARE(opened, (QStringList{QStringLiteral("charge %1 bill %2 mode 1").arg(payment).arg(order),
                                  QStringLiteral("voucher %1 mode 1").arg(expense)}));
    // the saved voucher's row is re-read in place
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(r.FDM_Master1.value(rowOf(r, expense), QStringLiteral("m_remark")).toString(), QStringLiteral("改过"));
    // The row is re-read in place: the remark changes and the list keeps its five rows.
    QCOMPARE(r.FDM_Master1.rowCount(), 5);
}

void TestChargeLists::batchPrintAfterAFailureShowsNoOldReport()
{
    // Style 60 points at a template file that does not exist.
    fx::exec(QStringLiteral("insert into pr_printcfg(printcfgid,stylename,DefaultName,MydefineName,PrintFile,curno,flag,defaultstyle)"
                            "values(60,'丢失的收入单','收入单','收入单','missing.fr3',2,4,0)"));
    // bPrintFixed is a global, set for this test and cleared at its end.
    bPrintFixed = true;
    Register r;
    r.show();
    QVERIFY(WaitForWorkers(&r, 20000));
    QMenu *menu = r.BuildPrintMenu();
    QCOMPARE(menu->actions().size(), 5);   // the styles of all four charge kinds
    pfx::ModalCloser closer;
    r.cxGrid1->setCurrentRow(rowOf(r, income));
    r.PrintChargeStyle(5);   // 标准收入单
    QVERIFY(WaitForWorkers(&r, 20000));
    QTRY_COMPARE(closer.previews.size(), 1);
    // The grid row's printqty rises to 1 after the print.
    QTRY_COMPARE(r.FDM_Master1.value(rowOf(r, income), QStringLiteral("printqty")).toInt(), 1);
    closer.messages.clear();
    r.PrintChargeStyle(60);   // its template is missing: a message and no report at all
    QVERIFY(WaitForWorkers(&r, 20000));
    QTRY_COMPARE(closer.messages.size(), 1);
    // The short wait gives a late preview time to appear before the test asserts there is still
    // only one.
    QTest::qWait(100);
    QCOMPARE(closer.previews.size(), 1);
    // The failed print is not counted.
    QCOMPARE(fx::count(QStringLiteral("select printqty from ac_charge where chargeid=?"), {income}), 1);
    bPrintFixed = false;
}

void TestChargeLists::dueBillList()
{
    // besides the two audited bills: a pending one, a settled one, an overpaid one, a voided one
    const int pending = int(fx::newBill(true, kCustomer, {{QStringLiteral("A"), 1, 10}}).id);
    const int settled = auditedBill(true, 40);
    // A zero balance leaves the due list; a negative one stays because due means balance<>0. The
    // voided bill drops out by its state.
    fx::exec(QStringLiteral("update ss_sale set balance=0 where saleid=?"), {settled});
    const int overpaid = auditedBill(true, 40);
    fx::exec(QStringLiteral("update ss_sale set balance=-5 where saleid=?"), {overpaid});
    const int voided = auditedBill(true, 40);
    fx::exec(QStringLiteral("update ss_sale set billstate=2 where saleid=?"), {voided});
    Q_UNUSED(pending);

    // iDueBillKind is a global read by the window: 0 lists sale bills and 1 outsourcing orders. It
    // must be set before the window is built.
    iDueBillKind = 0;
    TFrm_AC_ChargeQuery1 w;
    w.show();
    QVERIFY(WaitForWorkers(&w, 20000));
    QCOMPARE(w.windowTitle(), QStringLiteral("业务收款"));
    QCOMPARE(w.LayoutName, QStringLiteral("业务收款主项"));
    // The default list holds only the overpaid bill and the first audited bill; the settled,
    // voided and pending bills are absent.
    QCOMPARE(keys(w, QStringLiteral("saleid")), (QList<int>{overpaid, bill}));
    // every due bill (全部): the total is read from the counter row, which holds the real count
    clickNode(w, QStringLiteral("全部"));
    const QString due = QStringLiteral("select count(*) from %1 where balance<>0 and billstate=1");
    // The counter row for this list must hold the true count of due bills.
    QCOMPARE(fx::count(QStringLiteral("select rowcnt from xt_rowcount where tablename='ss_sale.due'")),
             fx::count(due.arg(QStringLiteral("ss_sale"))));
    QCOMPARE(qlonglong(w.RecCount), fx::count(due.arg(QStringLiteral("ss_sale"))));
    // (a counter row set off shows in the list of every due bill, not in a search)
    fx::exec(QStringLiteral("update xt_rowcount set rowcnt=9 where tablename='ss_sale.due'"));
    // After the counter row is set to 9, the full list reports 9, while a search below counts the
    // rows themselves.
    w.Refresh();
    QVERIFY(WaitForWorkers(&w, 20000));
    QCOMPARE(w.RecCount, 9);
    search(w, 0, QStringLiteral("YW"));
    QCOMPARE(qlonglong(w.RecCount), fx::count(due.arg(QStringLiteral("ss_sale"))));
    QCOMPARE(w.cxGrid1->column(0).caption, QStringLiteral("单据编号"));
    SaveShot(&w, QStringLiteral("duebills"));

    pfx::ModalCloser closer;
    QStringList opened;
    // Each loaded dialog is recorded with its bill, its mode and whether it is new (EditFlag 0),
    // then rejected so nothing is saved.
    closer.onDialog = [&](QDialog *dlg) {
        auto *c = qobject_cast<TFrm_AC_ChargeEdit1 *>(dlg);
        if (!c)
            return false;
        if (c->isEnabled() && c->IsLoaded()) {
            opened << QStringLiteral("bill %1 mode %2 new %3").arg(c->BillId).arg(c->Mode).arg(c->EditFlag == 0);
            c->done(QDialog::Rejected);
        }
        return true;
    };
    w.cxGrid1->setCurrentRow(w.FDM_Master1.find(QStringLiteral("saleid"), bill));
    // The command opens a new receipt for the current row's bill.
    w.SpBtPayAmtClick();
    QCOMPARE(opened, QStringList{QStringLiteral("bill %1 mode 0 new 1").arg(bill)});

    iDueBillKind = 1;
    TFrm_AC_ChargeQuery1 p;
    p.show();
    QVERIFY(WaitForWorkers(&p, 20000));
    QCOMPARE(p.windowTitle(), QStringLiteral("外协付款"));
    QCOMPARE(p.SpBtPayAmt->text(), QStringLiteral("外协付款"));
    // The outsourcing list reads ot_out and has its own counter row.
    QCOMPARE(keys(p, QStringLiteral("outid")), QList<int>{order});
    QCOMPARE(qlonglong(p.RecCount), fx::count(due.arg(QStringLiteral("ot_out"))));
    QCOMPARE(fx::count(QStringLiteral("select rowcnt from xt_rowcount where tablename='ot_out.due'")),
             fx::count(due.arg(QStringLiteral("ot_out"))));
    // Each denial names the command it blocked. The role is restored before the comparison.
    sOperRole = QStringLiteral("其他权限");
    closer.messages.clear();
    p.SpBtPayAmtClick();
    p.ExportData();
    sOperRole = QStringLiteral("管理员权限");
    QCOMPARE(closer.messages,
             (QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->业务付款中添加【新增】权限！"),
                          QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->业务付款中添加【导出】权限！")}));
    // Reset so later tests see the sale list again.
    iDueBillKind = 0;
}

QTEST_MAIN(TestChargeLists)
#include "test_chargelists.moc"
