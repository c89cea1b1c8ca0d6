// The outsourcing order query on real data files: today's orders newest first with the lines
// of the focused order, the date tree and the states, the search (a literal text), and the
// commands: batch state changes with refusals collected, delete to an empty list, the edit with
// its reprint question, the payment of the order in the current row, the refused rights.
#include "ListWindowTestHelpers.h"
#include "OutTestData.h"

#include "core/widgets/Clt_Common.h"
#include "core/widgets/Worker.h"
#include "outsourcing/OT_OutQuery1.h"
#include "platform/grid/DataGrid.h"
#include "platform/report/PreviewWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

namespace {

// The outid of each row on the current page only, top to bottom; 32 orders give 30 keys on page
// one.
QList<int> keys(TListWindow &w)
{
    return listKeys(w, QStringLiteral("outid"));
}

// Takes the first node with exactly this text at any depth. setCurrentItem does not emit
// itemClicked, so the click is emitted by hand to run the window's date filter. A missing node
// records a failure and returns from this helper only.
void clickNode(TFrm_OT_OutQuery1 &w, const QString &text)
{
    QTreeWidgetItem *item = w.DateTree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive).value(0);
    QVERIFY(item);
    w.DateTree->setCurrentItem(item);
    emit w.DateTree->itemClicked(item, 0);
}

// Clears every check mark first, so only the given orders end up ticked, whatever an earlier
// command left checked; each outid is looked up among the current page's rows.
void tick(TFrm_OT_OutQuery1 &w, const QList<int> &outIds)
{
    w.cxGrid1->setAllChecked(false);
    for (int id : outIds)
        w.cxGrid1->setRowChecked(w.FDM_Master1.find(QStringLiteral("outid"), QVariant(id)), true);
}

// The billstate held by the grid's master rows, not by the file (ot::state reads that), so it
// shows whether the window refreshed its rows after a command.
int rowState(TFrm_OT_OutQuery1 &w, int outId)
{
    return w.FDM_Master1.value(w.FDM_Master1.find(QStringLiteral("outid"), QVariant(outId)), QStringLiteral("billstate")).toInt();
}

} // namespace

class TestOutQuery : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;
    QList<int> today;   // outids dated today, oldest first
    // Dated June 1 of last year and set to billstate 2 in init; it is the one order left after
    // RadioButton4 and under the 去年 node.
    int lastYearVoided = 0;

private slots:
    // Each test starts from a fresh program folder: 32 orders dated today, one three days old and
    // one voided last year, so 今日 counts 32 and 全部 counts 34.
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        operatorIsAdmin();
        EnsureWaitWindow();
        ot::supplier(501, QStringLiteral("快印喷绘"));
        ot::supplier(502, QStringLiteral("雕刻坊_50%"));
        today.clear();
        // i=0 goes to 501 and i=1 to 502, giving 16 orders each; each order has lines {10+i, 5}.
        for (int i = 0; i < 32; ++i)
            today << ot::order(i % 2 ? 502 : 501, {10.0 + i, 5});
        const int old = ot::order(501, {99});
        ot::setDate(old, QDate::currentDate().addDays(-3));
        lastYearVoided = ot::order(502, {7});
        ot::setDate(lastYearVoided, QDate(QDate::currentDate().year() - 1, 6, 1));
        fx::exec(QStringLiteral("update ot_out set billstate=2 where outid=?"), {lastYearVoided});
    }
    void cleanup()
    {
        // Running workers would touch the folder removed below. The charge handler is cleared
        // because paymentOfCurrentRow's handler captures a local list.
        QVERIFY(WaitForAllWorkers(20000));
        SetBillChargeHandler({});
        dir.reset();
    }

    void firstShowing()
    {
        TFrm_OT_OutQuery1 w;
        w.show();
        QVERIFY(settled(w));
        QCOMPARE(w.windowTitle(), QStringLiteral("外协查询"));
        // 32 orders at 30 rows a page: page one runs from today[31] down to today[2], and page two
        // holds the last two.
        QCOMPARE(status(w), QStringLiteral("总记录：32|总页数：2|当前页：1"));
        QCOMPARE(keys(w).first(), today.last());   // newest first
        QCOMPARE(keys(w).size(), 30);
        QCOMPARE(w.ComboBox1->count(), 11);
        QVERIFY(w.RadioButton1->isChecked());
        QCOMPARE(w.DateTree->currentItem()->text(0), QStringLiteral("今日"));
        QCOMPARE(w.cxGrid1->displayText(0, w.cxGrid1->columnIndex(QStringLiteral("billstate"))), QStringLiteral("待审核"));
        // the focused order's lines
        QTRY_COMPARE(w.FDM_Detail1.rowCount(), 2);
        QCOMPARE(w.FDM_Detail1.value(0, QStringLiteral("outid")).toInt(), today.last());
        QVERIFY(w.cxGrid2->columnCount() > 5);
        QVERIFY(!w.N8->isVisible());
        // the lines grid's columns arriving after the lines (a slow read) leave the lines shown
        w.StartLinesLayout();
        QVERIFY(WaitForWorkers(&w));
        QCOMPARE(w.FDM_Detail1.rowCount(), 2);
        QCOMPARE(w.FDM_Detail1.value(0, QStringLiteral("outid")).toInt(), today.last());
        // the next page, then another row focused
        w.SpBtNext->click();
        QVERIFY(settled(w));
        QCOMPARE(keys(w), (QList<int>{today[1], today[0]}));
        // Row 1 of page two is today[0]; the lines follow the focus asynchronously, hence the
        // polling compare.
        w.cxGrid1->setCurrentRow(1);
        QTRY_COMPARE(w.FDM_Detail1.value(0, QStringLiteral("outid")).toInt(), today[0]);
        // Runs only when a shot directory is set: back to page one at 1280×680, with a short wait
        // so the resize is painted before the grab.
        if (!shotDir().isEmpty()) {
            w.SpBtFirst->click();
            QVERIFY(settled(w));
            w.resize(1280, 680);
            QTest::qWait(200);
            w.grab().save(shotDir() + QStringLiteral("/outquery.png"));
        }
    }

    void datesAndStates()
    {
        TFrm_OT_OutQuery1 w;
        w.show();
        QVERIFY(settled(w));
        // 全部 drops the date filter: 34 orders over 2 pages.
        clickNode(w, QStringLiteral("全部"));
        QVERIFY(settled(w));
        QCOMPARE(status(w), QStringLiteral("总记录：34|总页数：2|当前页：1"));
        w.RadioButton4->click();
        QVERIFY(settled(w));
        QCOMPARE(keys(w), QList<int>{lastYearVoided});
        clickNode(w, QStringLiteral("去年"));
        QVERIFY(settled(w));
        QCOMPARE(keys(w), QList<int>{lastYearVoided});
        clickNode(w, QStringLiteral("今日"));
        QVERIFY(settled(w));
        QVERIFY(keys(w).isEmpty());
        QCOMPARE(w.FDM_Detail1.rowCount(), 0);   // an empty list closes the lines
        w.RadioButton2->click();
        QVERIFY(settled(w));
        QCOMPARE(keys(w).size(), 30);
        // With 今日 selected again, RadioButton2 adds billstate=0 to the filter, so today's 32
        // pending orders fill page one with 30.
        QVERIFY(w.FullFilter.endsWith(QStringLiteral(" and a.billstate=0")));
    }

    void search()
    {
        TFrm_OT_OutQuery1 w;
        w.show();
        QVERIFY(settled(w));
        clickNode(w, QStringLiteral("全部"));
        QVERIFY(settled(w));
        // % and _ are searched as typed
        w.ComboBox1->setCurrentIndex(4);   // 按外协资料查询
        w.Edit1->setText(QStringLiteral("_50%"));
        w.SpeedButton3->click();
        QVERIFY(settled(w));
        // 17 = the 16 odd-index orders today plus the one voided last year, all on supplier 502.
        QCOMPARE(status(w), QStringLiteral("总记录：17|总页数：1|当前页：1"));
        w.Edit1->setText(QStringLiteral("快印"));
        w.SpeedButton3->click();
        QVERIFY(settled(w));
        // 快印 matches supplier 501: the 16 even-index orders plus the three-day-old one.
        QCOMPARE(keys(w).size(), 17);
        w.Edit1->setText(QStringLiteral("O'Neil"));
        w.SpeedButton3->click();
        QVERIFY(settled(w));
        // A text holding a quote finds nothing, and the list comes back empty.
        QVERIFY(keys(w).isEmpty());
        // an empty text restores the list within the date filter
        w.Edit1->clear();
        w.SpeedButton3->click();
        QVERIFY(settled(w));
        QCOMPARE(status(w), QStringLiteral("总记录：34|总页数：2|当前页：1"));
        // 显示全部: 查询 with a text does nothing
        w.ComboBox1->setCurrentIndex(10);
        w.Edit1->setText(QStringLiteral("快印"));
        const QString before = w.FullFilter;
        w.SpeedButton3->click();
        QVERIFY(settled(w));
        QCOMPARE(w.FullFilter, before);
    }

    void batchAuditCollectsRefusals()
    {
        ot::ModalDriver d;
        TFrm_OT_OutQuery1 w;
        w.show();
        QVERIFY(settled(w));
        // a, b and c are the top three rows, newest first. b is audited beforehand, so the batch
        // meets exactly one refusal.
        const int a = today[31], b = today[30], c = today[29];
        QCOMPARE(ChangeBillState(btOut, opAudit, 0, b), QString());   // the middle one is audited already
        tick(w, {a, b, c});
        QSignalSpy done(&w, &TFrm_OT_OutQuery1::statesChanged);
        w.SpBtPass->click();
        // The signal may be emitted during the click itself. wait() only catches a later emission,
        // so a count of 1 also passes.
        QVERIFY(done.wait(20000) || done.count() == 1);
        QVERIFY(settled(w));
        QCOMPARE(d.texts.value(0), QStringLiteral("是否确定审核单据？"));
        // A refusal numbers its order by its place among the ticked rows, and b is the second.
        QCOMPARE(d.failures, QStringList{QStringLiteral("序号2：单据已审核或已删除！")});
        QCOMPARE(ot::state(a), 1);
        QCOMPARE(ot::state(c), 1);
        QCOMPARE(rowState(w, a), 1);   // the rows show their new values
        QCOMPARE(rowState(w, c), 1);
        // All three are now audited, b included: (10+i)+5 for i=31, 30, 29 gives 46+45+44=135
        // across both suppliers' f totals.
        QVERIFY(fx::same(fx::totals(501).f + fx::totals(502).f, (10 + 31 + 5) + (10 + 30 + 5) + (10 + 29 + 5)));

        // unaudit of an order with a payment names the payment
        const fx::Saved pay = fx::newCharge(false, a, 502, 3);
        // a (supplier 502, since 31 is odd) now carries a payment of 3. Unaudit refuses it as the
        // first ticked order and reverts c to 0.
        tick(w, {a, c});
        w.N11->trigger();
        // The second refusal appears only after the unaudit command has run, so the count is
        // polled.
        QTRY_COMPARE(d.failures.size(), 2);
        QVERIFY(settled(w));
        QCOMPARE(d.failures.last(), QStringLiteral("序号1：请先删除付款单号【") + pay.code + QStringLiteral("】！"));
        QCOMPARE(ot::state(a), 1);
        QCOMPARE(ot::state(c), 0);

        // void and unvoid
        tick(w, {c});
        // Void sets c to 2 and unvoid brings it back to 0; the row is polled because the grid
        // refreshes after the command.
        w.N1Void->trigger();
        QTRY_COMPARE(rowState(w, c), 2);
        QVERIFY(settled(w));
        tick(w, {c});
        w.N2->trigger();
        QTRY_COMPARE(rowState(w, c), 0);
        QVERIFY(settled(w));
    }

    void deleteToEmptyList()
    {
        ot::ModalDriver d;
        TFrm_OT_OutQuery1 w;
        w.show();
        QVERIFY(settled(w));
        // Page two holds only today[1] and today[0]. today[0] is audited first, so the delete
        // refuses it.
        w.SpBtNext->click();
        QVERIFY(settled(w));
        QCOMPARE(keys(w).size(), 2);
        QCOMPARE(ChangeBillState(btOut, opAudit, 0, today[0]), QString());
        tick(w, {today[1], today[0]});
        QSignalSpy done(&w, &TFrm_OT_OutQuery1::statesChanged);
        w.SpBtDelete->click();
        QVERIFY(done.wait(20000) || done.count() == 1);
        QCOMPARE(d.texts.value(0), QStringLiteral("是否确定删除？"));
        QCOMPARE(d.failures, QStringList{QStringLiteral("序号2：单据已审核或已删除！")});
        QCOMPARE(keys(w), QList<int>{today[0]});
        // The deleted order's lines go with it.
        QCOMPARE(fx::count(QStringLiteral("select count(*) from ot_out where outid=?"), {today[1]}), 0);
        QCOMPARE(fx::count(QStringLiteral("select count(*) from ot_outdetail where outid=?"), {today[1]}), 0);
        // Once unaudited, today[0] can be deleted. Removing the page's last row leaves the master
        // empty and closes the lines grid.
        QCOMPARE(ChangeBillState(btOut, opUnaudit, 0, today[0]), QString());
        tick(w, {today[0]});
        w.SpBtDelete->click();
        QTRY_VERIFY(w.FDM_Master1.isEmpty());
        QVERIFY(settled(w));
        QVERIFY(!w.FDM_Detail1.active());
    }

    void refusedRights()
    {
        ot::ModalDriver d;
        TFrm_OT_OutQuery1 w;
        w.show();
        QVERIFY(settled(w));
        // Under these rights, 审核, payment and print are refused below, while 作废 still asks its
        // question.
        sOperRole = QStringLiteral("其他权限");
        sOperRights = QStringLiteral("0101702-0101710");
        tick(w, {today[31]});
        // Each refused command shows only its own message, and the three texts arrive in click
        // order.
        w.SpBtPass->click();
        w.SpBtPayAmt->click();
        w.SpeedButton19->click();
        QCOMPARE(d.texts,
                 (QStringList{QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->外协查询中添加【审核】权限！"),
                              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->业务付款中添加【新增】权限！"),
                              QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->外协查询中添加【打印】权限！")}));
        // 作废 is held: the question comes
        d.answer = [](const QString &) { return QMessageBox::No; };
        w.N1Void->trigger();
        QCOMPARE(d.texts.last(), QStringLiteral("是否确定作废单据？"));
        QCOMPARE(ot::state(today[31]), 0);
        // Rights are process globals. They are restored here, and init sets them again before each
        // test in case a check above stopped this one early.
        operatorIsAdmin();
    }

    // 外协付款 takes the order of the current row, also when the lines were loaded for another.
    void paymentOfCurrentRow()
    {
        ot::ModalDriver d;
        QList<int> opened;
        // Replaces the payment window: records the kind and the order id it was asked for, and
        // reports success.
        SetBillChargeHandler([&opened](int kind, int id, QWidget *) {
            opened << kind << id;
            return true;
        });
        TFrm_OT_OutQuery1 w;
        w.show();
        QVERIFY(settled(w));
        // The current row, today[31], is still pending, so the payment is refused.
        w.SpBtPayAmt->click();
        QCOMPARE(d.texts, QStringList{QStringLiteral("请先审核单据！")});
        QCOMPARE(ChangeBillState(btOut, opAudit, 0, today[30]), QString());
        // Reloads today[30]'s row so the grid shows it audited before it is chosen.
        w.RefreshOutQueryRow(today[30]);
        w.FocusedOutId = today[31];   // a stale focused order
        w.cxGrid1->setCurrentRow(w.FDM_Master1.find(QStringLiteral("outid"), QVariant(today[30])));
        // Set again after the row change, so it still differs from the current row when the
        // payment starts; the payment must go by the current row, today[30], with kind 1.
        w.FocusedOutId = today[31];
        w.SpBtPayAmt->click();
        QCOMPARE(opened, (QList<int>{1, today[30]}));
    }

    // A batch print whose report can't be made shows the failure, never a report made earlier.
    void failedBatchPrintShowsNoOldReport()
    {
        ot::ModalDriver d;
        TFrm_OT_OutQuery1 w;
        w.show();
        QVERIFY(settled(w));
        // A global print switch, set for this call and cleared again before the checks.
        bPrintFixed = true;
        tick(w, {today[31], today[30]});
        w.PrintOutsWithStyle(9999);   // no such style
        // The failure message arrives asynchronously. The workers are then waited out, so no late
        // preview can appear after the check.
        QTRY_VERIFY(!d.texts.isEmpty());
        QVERIFY(WaitForWorkers(&w, 20000));
        bPrintFixed = false;
        for (QWidget *tl : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<vrep::PreviewWindow *>(tl) || !tl->isVisible());
        // No order counts as printed after the failed print.
        QCOMPARE(fx::count(QStringLiteral("select sum(printqty) from ot_out")), 0);
        // The chosen style is kept even though its report failed.
        QCOMPARE(w.PrintStyleId, 9999);
    }

    void editAsksAfterPrinting()
    {
        ot::ModalDriver d;
        TFrm_OT_OutQuery1 w;
        QList<int> edited;
        // Replaces the edit window: records the order id and state, writes a remark to the file
        // and returns 1, after which the window reloads the row.
        w.EditHook = [&edited](int id, int state) {
            edited << id << state;
            fx::exec(QStringLiteral("update ot_out set m_remark='改过' where outid=?"), {id});
            return 1;
        };
        w.show();
        QVERIFY(settled(w));
        // A print count above zero makes edit ask first, and answering No leaves the hook
        // uncalled.
        fx::exec(QStringLiteral("update ot_out set printqty=1 where outid=?"), {today[31]});
        d.answer = [](const QString &) { return QMessageBox::No; };
        w.N8Edit->trigger();
        QCOMPARE(d.texts, QStringList{QStringLiteral("单据已被打印，是否确定再次修改？")});
        QVERIFY(edited.isEmpty());
        d.answer = [](const QString &) { return QMessageBox::Yes; };
        fx::exec(QStringLiteral("update ot_out set billstate=2 where outid=?"), {today[31]});
        w.N8Edit->trigger();
        QCOMPARE(edited, (QList<int>{today[31], 2}));   // a voided order opens for reading
        // Row 0 is today[31]; its new remark shows once the refreshed row arrives.
        QTRY_COMPARE(w.FDM_Master1.value(0, QStringLiteral("m_remark")).toString(), QStringLiteral("改过"));
        QVERIFY(settled(w));
    }
};

// Creates the application object and runs each private slot, with init before it and cleanup after
// it.
QTEST_MAIN(TestOutQuery)
#include "test_outquery.moc"
