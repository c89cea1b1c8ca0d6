// The state batches of 业务查询 over bills of every kind at once: pending ones, one with a
// prepayment, one audited and one voided already, and two whose audit fails in the data file
// (one statement refused, one fault that undoes the whole transaction). Audit, unaudit, void,
// unvoid and delete each run over all of them; the failure lists, the rows shown and the books
// afterwards (states, balances, vouchers, partner totals, log rows in their order) are the ones
// the program has always given.
#include "TestSupport.h"
#include "bills/BatchBooks.h"
#include "goods/GoodsUi.h"
#include "ErrorLogText.h"

#include "core/Globals.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"
#include "sales/SS_SaleQuery1.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace fx;

namespace {

struct BillSpec {
    const char *code;
    int customer;
    double payamt;
};

const BillSpec kBills[] = {
    {"XS-01", 901, 0}, {"XS-02", 901, 10}, {"XS-03", 902, 0}, {"XS-04", 902, 0},
    {"XS-05", 901, 8}, {"XS-06", 902, 5},  {"XS-07", 901, 0}, {"XS-08", 902, 0},
};

int idOf(const QString &code)
{
    return int(count(QStringLiteral("select saleid from ss_sale where billcode=?"), {code}));
}

// The answers of today's program to the batches below, recorded before the batches were
// grouped into shared transactions.
// 业务查询 opened as a clerk opens it, once its rows and the lines of the first are shown
// (none when that took longer than ten seconds).
std::unique_ptr<TFrm_SS_SaleQuery1> openSaleQuery()
{
    auto w = std::make_unique<TFrm_SS_SaleQuery1>();
    QSignalSpy lines(w.get(), &TFrm_SS_SaleQuery1::linesLoaded);
    w->resize(1200, 760);
    w->show();
    if (!lines.wait(10000))
        return nullptr;
    return w;
}

const char *const kExpected[] = {
    "== audit",
    "序号6：单据状态已改变或已删除！",
    "序号5：单据状态已改变或已删除！",
    "序号4：审核失败！",
    "序号2：审核失败！",
    "",
    "XS-08|1|张三||25.00",
    "XS-07|0|||25.00",
    "XS-06|1|张三||20.00",
    "XS-05|0|||25.00",
    "XS-04|2||张三|25.00",
    "XS-03|1|张三||25.00",
    "XS-02|1|张三||15.00",
    "XS-01|1|张三||25.00",
    "== unaudit",
    "序号8：请先删除收款单号【SK-YYYYMMDD-0003】！",
    "序号7：请先删除收款单号【SK-YYYYMMDD-0001】！",
    "序号5：单据状态已改变或已删除！",
    "序号4：单据状态已改变或已删除！",
    "序号3：请先删除收款单号【SK-YYYYMMDD-0002】！",
    "序号2：单据状态已改变或已删除！",
    "",
    "XS-08|0|||25.00",
    "XS-07|0|||25.00",
    "XS-06|1|张三||20.00",
    "XS-05|0|||25.00",
    "XS-04|2||张三|25.00",
    "XS-03|0|||25.00",
    "XS-02|1|张三||15.00",
    "XS-01|1|张三||25.00",
    "== void",
    "序号8：单据状态已改变或已删除！",
    "序号7：单据状态已改变或已删除！",
    "序号5：单据状态已改变或已删除！",
    "序号3：单据状态已改变或已删除！",
    "",
    "XS-08|2||张三|25.00",
    "XS-07|2||张三|25.00",
    "XS-06|1|张三||20.00",
    "XS-05|2||张三|25.00",
    "XS-04|2||张三|25.00",
    "XS-03|2||张三|25.00",
    "XS-02|1|张三||15.00",
    "XS-01|1|张三||25.00",
    "== unvoid",
    "序号8：单据状态已改变或已删除！",
    "序号7：单据状态已改变或已删除！",
    "序号3：单据状态已改变或已删除！",
    "",
    "XS-08|0|||25.00",
    "XS-07|0|||25.00",
    "XS-06|1|张三||20.00",
    "XS-05|0|||25.00",
    "XS-04|0|||25.00",
    "XS-03|0|||25.00",
    "XS-02|1|张三||15.00",
    "XS-01|1|张三||25.00",
    "== delete",
    "序号8：单据已作废或已删除！",
    "序号7：单据已作废或已删除！",
    "序号3：单据已作废或已删除！",
    "",
    "XS-06|1|张三||20.00",
    "XS-02|1|张三||15.00",
    "XS-01|1|张三||25.00",
    "== books",
    "sale|XS-01|1|张三||25.00|0.00|25.00|901|0|1",
    "sale|XS-02|1|张三||25.00|10.00|15.00|901|0|1",
    "sale|XS-06|1|张三||25.00|5.00|20.00|902|0|1",
    "line|1|1|0",
    "line|2|1|0",
    "line|3|2|0",
    "line|4|2|0",
    "line|11|6|0",
    "line|12|6|0",
    "charge|1|SK-YYYYMMDD-0001|0|2|2|XS-02|901|1|张三|10.00|0.00|业务预收款",
    "charge|2|SK-YYYYMMDD-0002|0|2|6|XS-06|902|1|张三|5.00|0.00|业务预收款",
    "charge|3|SK-YYYYMMDD-0003|0|2|1|null|901|0||6.00|0.00|业务收款",
    "partner|901|40.00|0.00|40.00",
    "partner|902|20.00|0.00|20.00",
    "log|1|张三|【新增】单据|XS-01|1|0",
    "log|2|张三|【新增】单据|XS-02|2|0",
    "log|3|张三|【新增】单据|XS-03|3|0",
    "log|4|张三|【新增】单据|XS-04|4|0",
    "log|5|张三|【新增】单据|XS-05|5|0",
    "log|6|张三|【新增】单据|XS-06|6|0",
    "log|7|张三|【新增】单据|XS-07|7|0",
    "log|8|张三|【新增】单据|XS-08|8|0",
    "log|9|张三|【审核】业务单|XS-03|3|0",
    "log|10|张三|【作废】业务单|XS-04|4|0",
    "log|11|张三|【审核】业务单|XS-01|1|0",
    "log|12|张三|【新增】业务预收款|SK-YYYYMMDD-0001|1|2",
    "log|13|张三|【审核】收款单|SK-YYYYMMDD-0001|1|2",
    "log|14|张三|【审核】业务单|XS-02|2|0",
    "log|15|张三|【新增】业务预收款|SK-YYYYMMDD-0002|2|2",
    "log|16|张三|【审核】收款单|SK-YYYYMMDD-0002|2|2",
    "log|17|张三|【审核】业务单|XS-06|6|0",
    "log|18|张三|【审核】业务单|XS-08|8|0",
    "log|19|张三|【新增】单据|SK-YYYYMMDD-0003|3|2",
    "log|20|张三|【反审核】业务单|XS-03|3|0",
    "log|21|张三|【反审核】业务单|XS-08|8|0",
    "log|22|张三|【作废】业务单|XS-03|3|0",
    "log|23|张三|【作废】业务单|XS-05|5|0",
    "log|24|张三|【作废】业务单|XS-07|7|0",
    "log|25|张三|【作废】业务单|XS-08|8|0",
    "log|26|张三|【反作废】业务单|XS-03|3|0",
    "log|27|张三|【反作废】业务单|XS-04|4|0",
    "log|28|张三|【反作废】业务单|XS-05|5|0",
    "log|29|张三|【反作废】业务单|XS-07|7|0",
    "log|30|张三|【反作废】业务单|XS-08|8|0",
    "log|31|张三|【删除】业务单|XS-03|3|0",
    "log|32|张三|【删除】业务单|XS-04|4|0",
    "log|33|张三|【删除】业务单|XS-05|5|0",
    "log|34|张三|【删除】业务单|XS-07|7|0",
    "log|35|张三|【删除】业务单|XS-08|8|0",
    "== error log entries 2",
};

} // namespace

class TestSaleBatch : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;

private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        sOperName = QStringLiteral("张三");
        sOperRole = QStringLiteral("管理员权限");
        sOperRights.clear();
        iPageSize = 30;
        iMainClientWidth = 1200;
        iMainClientHeight = 760;
        addPartner(901, QStringLiteral("星光广告"), true);
        addPartner(902, QStringLiteral("晨曦传媒"), true);
        for (const BillSpec &b : kBills) {
            const Saved s = newBill(true, b.customer, {{QStringLiteral("喷绘"), 2, 10}, {QStringLiteral("写真"), 1, 5}},
                                    b.payamt, QString::fromUtf8(b.code));
            QVERIFY2(s.msg.isEmpty(), qPrintable(s.msg));
        }
        QCOMPARE(ChangeBillState(btSale, opAudit, 0, idOf(QStringLiteral("XS-03"))), QString());
        QCOMPARE(ChangeBillState(btSale, opVoid, 0, idOf(QStringLiteral("XS-04"))), QString());
        // The audit of XS-05 meets a refused statement after its prepayment voucher is written;
        // that of XS-07 a fault that undoes the whole transaction.
        exec(QStringLiteral("create trigger test_fail_a before update of billstate on ss_sale when new.billstate=1 and "
                            "new.saleid=%1 begin select raise(abort,'test: refused'); end")
                 .arg(idOf(QStringLiteral("XS-05"))));
        exec(QStringLiteral("create trigger test_fail_b before update of billstate on ss_sale when new.billstate=1 and "
                            "new.saleid=%1 begin select raise(rollback,'test: undone'); end")
                 .arg(idOf(QStringLiteral("XS-07"))));
    }
    void cleanup()
    {
        WaitForAllWorkers();
        dir.reset();
    }

    void everyOperationOverEveryKindOfBill()
    {
        const auto w = openSaleQuery();
        QVERIFY(w);
        QCOMPARE(w->FDM_Master1.rowCount(), 8);
        GoodsUi ui;
        QString shownFailures;
        ui.onDialog = ReadAndClose(&shownFailures);
        QStringList got;
        auto batch = [&](int op, const char *name) {
            w->cxGrid1->setAllChecked(true);
            shownFailures.clear();
            QSignalSpy done(w.get(), &TFrm_SS_SaleQuery1::batchFinished);
            w->StateOp = op;
            w->RunStateBatch();
            QVERIFY(done.wait(20000));
            QVERIFY(WaitForWorkers(w.get(), 20000));
            const QString failures = done.first().first().toString();
            // the failed-records dialog showed them (its text box keeps the lines with \n)
            if (!failures.isEmpty())
                QTRY_COMPARE(shownFailures.trimmed(), QString(failures).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed());
            got << QStringLiteral("== ") + QString::fromLatin1(name);
            got << failures.split(QStringLiteral("\r\n"));
            got << shownBillRows(w->FDM_Master1);
        };
        batch(opAudit, "audit");
        // a pending receipt against XS-01 keeps it audited
        QVERIFY(newCharge(true, idOf(QStringLiteral("XS-01")), 901, 6).msg.isEmpty());
        batch(opUnaudit, "unaudit");
        batch(opVoid, "void");
        batch(opUnvoid, "unvoid");
        batch(opDelete, "delete");
        got << QStringLiteral("== books") << booksLines();
        got << QStringLiteral("== error log entries ") + QString::number(errorLogText().count(QStringLiteral("B_10001")));
        const auto compared = againstRecorded(got, kExpected);
        QCOMPARE(compared.first, compared.second);
    }

    // 审核 over more bills than one group of the batch takes: when the batch says it has ended,
    // every row of the list shows its bill audited, as the data file holds it.
    void auditOverSeveralGroups()
    {
        const int n = 1200;
        {
            vdb::Connection con(sConDefData);
            con.begin();
            for (int i = 0; i < n; ++i)
                con.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billsource,billdate,op_name,billtype,companyid,"
                                        "totalqty,totalamt,discamt,factamt,payamt,balance,billstate,skfs_name)"
                                        "values(?,?,0,date('now','localtime'),'张三',0,?,1,?,0,?,0,?,0,'现金')"),
                         {100000 + i, QStringLiteral("PL-%1").arg(i, 4, 10, QLatin1Char('0')), 901 + i % 2, 10 + i % 7,
                          10 + i % 7, 10 + i % 7});
            con.commit();
        }
        iPageSize = n + 100;
        const auto w = openSaleQuery();
        QVERIFY(w);
        vdb::MemTable &t = w->FDM_Master1;
        QCOMPARE(t.rowCount(), n + 8);
        for (int r = 0; r < t.rowCount(); ++r)
            w->cxGrid1->setRowChecked(r, t.value(r, QStringLiteral("saleid")).toLongLong() >= 100000);
        GoodsUi ui;
        QString shownFailures;
        ui.onDialog = ReadAndClose(&shownFailures);
        int shownAtTheEnd = 0;
        connect(w.get(), &TFrm_SS_SaleQuery1::batchFinished, this, [&]() {
            for (int r = 0; r < t.rowCount(); ++r)
                shownAtTheEnd += t.value(r, QStringLiteral("saleid")).toLongLong() >= 100000
                                 && t.value(r, QStringLiteral("billstate")).toInt() == 1
                                 && t.value(r, QStringLiteral("sh_name")).toString() == sOperName;
        });
        QSignalSpy done(w.get(), &TFrm_SS_SaleQuery1::batchFinished);
        w->StateOp = opAudit;
        w->RunStateBatch();
        QVERIFY(done.wait(60000));
        QVERIFY(WaitForWorkers(w.get(), 20000));
        QCOMPARE(done.first().first().toString(), QString());
        QCOMPARE(count(QStringLiteral("select count(*) from ss_sale where saleid>=100000 and billstate=1")), qlonglong(n));
        QCOMPARE(shownAtTheEnd, n);
        QCOMPARE(shownFailures, QString());
        VERIFY_ERROR_LOG_EMPTY();
    }

    // 删除 over many ticked bills of which some are refused here and there: the list keeps
    // exactly the refused rows, in their order and still ticked, its count and amounts follow,
    // and the grid is laid out again once for the batch, not told of each row.
    void deleteLeavesTheRestInOrder()
    {
        iPageSize = 100;
        for (int i = 0; i < 40; ++i) {
            const QString code = QStringLiteral("PL-%1").arg(i, 2, 10, QLatin1Char('0'));
            const Saved s = newBill(true, 901 + i % 2, {{QStringLiteral("喷绘"), 1, 10.0 + i}}, 0, code);
            QVERIFY2(s.msg.isEmpty(), qPrintable(s.msg));
            if (i % 3 == 0 || i % 7 == 0)   // audited: refused
                QCOMPARE(ChangeBillState(btSale, opAudit, 0, idOf(code)), QString());
        }
        const auto w = openSaleQuery();
        QVERIFY(w);
        vdb::MemTable &t = w->FDM_Master1;
        QCOMPARE(t.rowCount(), 48);
        QStringList kept;
        for (int r = 0; r < t.rowCount(); ++r)
            if (t.value(r, QStringLiteral("billstate")).toInt() != 0)
                kept << t.value(r, QStringLiteral("billcode")).toString();
        QVERIFY(kept.size() > 10 && kept.size() < 40);
        GoodsUi ui;
        QString shownFailures;
        ui.onDialog = ReadAndClose(&shownFailures);
        w->cxGrid1->setAllChecked(true);
        QSignalSpy ticks(w->cxGrid1, &vgrid::DataGrid::checkedRowsChanged);
        QSignalSpy resets(w->cxGrid1->model(), &QAbstractItemModel::modelReset);
        QSignalSpy removed(w->cxGrid1->model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy done(w.get(), &TFrm_SS_SaleQuery1::batchFinished);
        w->ListLoaded = false;
        w->StateOp = opDelete;
        w->RunStateBatch();
        QVERIFY(done.wait(20000));
        QVERIFY(WaitForWorkers(w.get(), 20000));
        QCOMPARE(done.first().first().toString().count(QStringLiteral("\r\n")), kept.size());

        QStringList shown;
        for (int r = 0; r < t.rowCount(); ++r)
            shown << t.value(r, QStringLiteral("billcode")).toString();
        QCOMPARE(shown, kept);
        const int codeCol = w->cxGrid1->columnIndex(QStringLiteral("billcode"));
        QVERIFY(codeCol >= 0);
        QCOMPARE(w->cxGrid1->lineCount(), kept.size());
        QStringList lines;
        for (int row : w->cxGrid1->rowsInViewOrder())
            lines << w->cxGrid1->displayText(row, codeCol);
        QCOMPARE(lines, kept);
        QCOMPARE(w->cxGrid1->checkedCount(), kept.size());
        QCOMPARE(w->StatusPanels[0]->text(), QStringLiteral("总记录：%1").arg(kept.size()));
        QCOMPARE(count(QStringLiteral("select count(*) from ss_sale")), qlonglong(kept.size()));
        double shownSum = 0;
        for (int r = 0; r < t.rowCount(); ++r)
            shownSum += t.value(r, QStringLiteral("factamt")).toDouble();
        QCOMPARE(shownSum, select(QStringLiteral("select sum(factamt) from ss_sale")).value(0, 0).toDouble());
        // One layout of the list when the batch ends; the ticks told as a whole, not a row at a time.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(removed.count(), 0);
        QVERIFY2(ticks.count() <= 2, qPrintable(QString::number(ticks.count())));
        VERIFY_ERROR_LOG_EMPTY();
    }
};

QTEST_MAIN(TestSaleBatch)
#include "test_salebatch.moc"
