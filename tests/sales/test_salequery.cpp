// The sale query 业务查询 on real data files: the opening filter and order, the date tree, the
// state buttons, paging, every search entry (literal %, _ and apostrophes), the lines of the
// focused bill, the state batches with refused bills, the reprint question of 修改单据, 复制单据,
// and 业务收款 with its refusal and the bill of the current row.
#include "TestSupport.h"
#include "bills/BillFixture.h"
#include "goods/GoodsUi.h"

#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"
#include "sales/SS_SaleQuery1.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

using namespace fx;

namespace {

struct Bill {
    const char *code;
    int daysAgo;
    const char *remark;
    const char *op, *jhfs, *ywy, *dept, *skfs, *adr;
};

// Newest last: saleid grows down the list.
const Bill kBills[] = {
    {"XS-001", 1, "昨日补单", "王五", "自提", "小李", "业务部", "现金", "人民路1号"},
    {"XS-002", 0, "急件 50% 预付", "张三", "快递", "小李", "业务部", "现金", "人民路1号"},
    {"XS-003", 0, "500张 含_线", "张三", "自提", "小李", "设计部", "现金", "人民路1号"},
    {"XS-004", 0, "O'Neil 的单", "张三", "自提", "小赵", "业务部", "微信", "长安街9号"},
    {"XS-005", 0, "普通", "张三", "自提", "小李", "业务部", "现金", "人民路1号"},
};

QStringList codes(const vdb::MemTable &t)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, QStringLiteral("billcode")).toString();
    return out;
}

int idOf(const QString &code)
{
    return int(count(QStringLiteral("select saleid from ss_sale where billcode=?"), {code}));
}

} // namespace

class TestSaleQuery : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;
    std::unique_ptr<TFrm_SS_SaleQuery1> w;

    // Opens the window and waits for its first page and the lines of its first bill.
    void open()
    {
        w = std::make_unique<TFrm_SS_SaleQuery1>();
        QSignalSpy lines(w.get(), &TFrm_SS_SaleQuery1::linesLoaded);
        w->resize(1200, 760);
        w->show();
        QVERIFY(lines.wait(10000));
        // The line grid's columns come from their own layout, loaded beside the list.
        QTRY_VERIFY(w->cxGrid2->columnIndex(QStringLiteral("workcontent")) >= 0);
        QTRY_VERIFY(w->FDM_Detail1.rowCount() > 0);
    }
    void waitLoad(const std::function<void()> &action)
    {
        QSignalSpy loaded(w.get(), &TListWindow::listLoaded);
        action();
        QVERIFY(loaded.wait(10000));
    }
    void showAllDates()
    {
        waitLoad([this]() {
            w->DateTree->setCurrentItem(w->DateTree->topLevelItem(0));
            w->ResetFilter();
        });
    }
    void focusCode(const QString &code)
    {
        const int row = w->FDM_Master1.find(QStringLiteral("billcode"), code);
        QVERIFY(row >= 0);
        w->cxGrid1->setCurrentRow(row);
    }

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
        exec(QStringLiteral("update aa_company set namecode='XGGG' where companyid=901"));
        for (const Bill &b : kBills) {
            const Saved s = newBill(true, 901, {{QStringLiteral("喷绘"), 2, 10}, {QStringLiteral("写真"), 1, 5}}, 0,
                                    QString::fromUtf8(b.code));
            QVERIFY2(s.msg.isEmpty(), qPrintable(s.msg));
            exec(QStringLiteral("update ss_sale set billdate=?,m_remark=?,op_name=?,jhfs_name=?,ywy_name=?,"
                                "department_name=?,skfs_name=?,adr=? where saleid=?"),
                 {QDate::currentDate().addDays(-b.daysAgo).toString(Qt::ISODate), QString::fromUtf8(b.remark),
                  QString::fromUtf8(b.op), QString::fromUtf8(b.jhfs), QString::fromUtf8(b.ywy), QString::fromUtf8(b.dept),
                  QString::fromUtf8(b.skfs), QString::fromUtf8(b.adr), s.id});
        }
    }
    void cleanup()
    {
        w.reset();
        WaitForAllWorkers();
        dir.reset();
    }

    // Today's bills, newest first, with the lines of the first; 全部 in the tree lists every date;
    // the state buttons narrow by state; pages are cut from the newest bill down.
    void openingFilterOrderAndPaging()
    {
        open();
        QCOMPARE(codes(w->FDM_Master1), QStringList({"XS-005", "XS-004", "XS-003", "XS-002"}));
        QCOMPARE(w->FocusedBillId, idOf(QStringLiteral("XS-005")));
        QCOMPARE(w->FDM_Detail1.rowCount(), 2);
        QCOMPARE(w->FDM_Detail1.value(0, QStringLiteral("saleid")).toInt(), w->FocusedBillId);
        QVERIFY(!w->cxGrid2->displayText(0, w->cxGrid2->columnIndex(QStringLiteral("workcontent"))).isEmpty());
        showAllDates();
        QCOMPARE(w->FDM_Master1.rowCount(), 5);

        QCOMPARE(ChangeBillState(0, 3, 0, idOf(QStringLiteral("XS-003"))), QString());
        waitLoad([this]() { w->RadioButton3->click(); });
        QCOMPARE(codes(w->FDM_Master1), QStringList({"XS-003"}));
        waitLoad([this]() { w->RadioButton2->click(); });
        QCOMPARE(codes(w->FDM_Master1), QStringList({"XS-005", "XS-004", "XS-002", "XS-001"}));

        iPageSize = 2;
        waitLoad([this]() { w->RadioButton1->click(); });
        QCOMPARE(codes(w->FDM_Master1), QStringList({"XS-005", "XS-004"}));
        QCOMPARE(w->PageCount, 3);
        waitLoad([this]() { w->SpBtLast->click(); });
        QCOMPARE(codes(w->FDM_Master1), QStringList({"XS-001"}));
        waitLoad([this]() { w->SpBtPrior->click(); });
        QCOMPARE(codes(w->FDM_Master1), QStringList({"XS-003", "XS-002"}));
        waitLoad([this]() { w->SpBtAll->click(); });
        QCOMPARE(w->FDM_Master1.rowCount(), 5);
        QVERIFY(!w->SpBtFirst->isEnabled() && !w->SpBtNext->isEnabled() && !w->SpBtAll->isEnabled());
    }

    // What is on screen is what a fresh paint of the window shows, after every step a clerk takes
    // on the list: a refresh that reads the rows on screen repaints nothing of the grids and
    // still focuses and ticks the first row only, a refresh after a bill changed shows the
    // change, page turns, focus moves and ticks.
    void screenShowsWhatIsRead()
    {
        // The grids and the status bar, on screen and painted afresh.
        auto screenMatches = [this]() {
            const QImage screen = QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage().convertToFormat(
                QImage::Format_RGB32);
            const QImage painted = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (QWidget *part : {static_cast<QWidget *>(w->cxGrid1), static_cast<QWidget *>(w->cxGrid2),
                                  w->StatusPanels[0]->parentWidget()}) {
                const QRect r(part->mapTo(w.get(), QPoint(0, 0)), part->size());
                if (screen.copy(r) != painted.copy(r))
                    return false;
            }
            return true;
        };
        auto stepDone = [&]() {
            QTRY_VERIFY(w->FDM_Detail1.rowCount() > 0 && w->FocusedBillId == w->CurrentSaleId());
            QTRY_VERIFY_WITH_TIMEOUT(screenMatches(), 3000);
        };
        open();
        showAllDates();
        stepDone();
        const int state = w->cxGrid1->columnIndex(QStringLiteral("billstate"));
        QVERIFY(state >= 0);
        QCOMPARE(w->cxGrid1->displayText(1, state), QStringLiteral("待审核"));

        w->cxGrid1->setCurrentRow(3);
        w->cxGrid1->setRowChecked(2, true);
        stepDone();
        waitLoad([this]() { w->Refresh(); });
        stepDone();
        QCOMPARE(w->cxGrid1->currentRow(), 0);
        QCOMPARE(w->cxGrid1->checkedRows(), QVector<int>({0}));

        QCOMPARE(ChangeBillState(0, 3, 0, idOf(QStringLiteral("XS-004"))), QString());
        waitLoad([this]() { w->Refresh(); });
        stepDone();
        QCOMPARE(w->cxGrid1->displayText(1, state), QStringLiteral("已审核"));

        iPageSize = 2;
        waitLoad([this]() { w->NewFilter(); });
        stepDone();
        waitLoad([this]() { w->SpBtNext->click(); });
        stepDone();
        QCOMPARE(codes(w->FDM_Master1), QStringList({"XS-003", "XS-002"}));
        waitLoad([this]() { w->Refresh(); });
        stepDone();
        w->cxGrid1->setCurrentRow(1);
        stepDone();
        // A turn from a sorted list, the focus in another column: the sort mark goes, the focus
        // comes back to the first column.
        w->cxGrid1->sortByColumn(state, Qt::DescendingOrder);
        w->cxGrid1->focusColumn(state);
        stepDone();
        waitLoad([this]() { w->SpBtPrior->click(); });
        stepDone();
        QCOMPARE(w->cxGrid1->sortColumn(), -1);
        QCOMPARE(codes(w->FDM_Master1), QStringList({"XS-005", "XS-004"}));
        // Codes cut to the same start in a narrow column, turned to the next page and back.
        const int code = w->cxGrid1->columnIndex(QStringLiteral("billcode"));
        QVERIFY(code >= 0);
        w->cxGrid1->setColumnWidth(code, 40);
        stepDone();
        waitLoad([this]() { w->SpBtNext->click(); });
        stepDone();
        waitLoad([this]() { w->SpBtPrior->click(); });
        stepDone();
    }

    void search_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("fuzzy: literal percent") << 0 << "50%" << QStringList({"XS-002"});
        QTest::newRow("fuzzy: apostrophe") << 0 << "O'Neil" << QStringList({"XS-004"});
        QTest::newRow("fuzzy: mnemonic") << 0 << "xggg" << QStringList({"XS-005", "XS-004", "XS-003", "XS-002", "XS-001"});
        QTest::newRow("remark: literal underscore") << 9 << "_" << QStringList({"XS-003"});
        QTest::newRow("code") << 1 << "002" << QStringList({"XS-002"});
        QTest::newRow("date") << 2 << QDate::currentDate().addDays(-1).toString(Qt::ISODate) << QStringList({"XS-001"});
        QTest::newRow("operator") << 3 << "王五" << QStringList({"XS-001"});
        QTest::newRow("customer: address") << 4 << "长安街" << QStringList({"XS-004"});
        QTest::newRow("delivery") << 5 << "快递" << QStringList({"XS-002"});
        QTest::newRow("salesman") << 6 << "小赵" << QStringList({"XS-004"});
        QTest::newRow("department") << 7 << "设计部" << QStringList({"XS-003"});
        QTest::newRow("payment") << 8 << "微信" << QStringList({"XS-004"});
        QTest::newRow("empty text lists all") << 3 << "" << QStringList({"XS-005", "XS-004", "XS-003", "XS-002", "XS-001"});
    }
    void search()
    {
        QFETCH(int, entry);
        QFETCH(QString, text);
        open();
        showAllDates();
        w->ComboBox1->setCurrentIndex(entry);
        w->Edit1->setText(text);
        waitLoad([this]() { w->SpeedButton3->click(); });
        QTEST(codes(w->FDM_Master1), "found");
        if (text.isEmpty())
            QCOMPARE(w->BaseFilter, QStringLiteral(" 1=1"));
    }

    // 查询 with 显示全部 and a text changes nothing; choosing it reloads at once; a state button drops the
    // search condition but keeps the text.
    void showAllAndFilterReset()
    {
        open();
        showAllDates();
        w->ComboBox1->setCurrentIndex(3);
        w->Edit1->setText(QStringLiteral("王五"));
        waitLoad([this]() { w->SpeedButton3->click(); });
        QCOMPARE(w->FDM_Master1.rowCount(), 1);
        const QString filter = w->BaseFilter;
        w->ComboBox1->setCurrentIndex(10);
        QSignalSpy loaded(w.get(), &TListWindow::listLoaded);
        w->SpeedButton3->click();
        QVERIFY(!loaded.wait(300));
        QCOMPARE(w->BaseFilter, filter);
        waitLoad([this]() { emit w->ComboBox1->activated(10); });
        QCOMPARE(w->BaseFilter, QStringLiteral("1=1"));
        QCOMPARE(w->FDM_Master1.rowCount(), 5);
        waitLoad([this]() { w->RadioButton1->click(); });
        QCOMPARE(w->FDM_Master1.rowCount(), 5);
        QCOMPARE(w->Edit1->text(), QStringLiteral("王五"));
    }

    // Five bills audited at once, two already audited: one question, three rows audited in place
    // without a reload, two refusals numbered by their list positions.
    void batchAuditWithRefusals()
    {
        QCOMPARE(ChangeBillState(0, 3, 0, idOf(QStringLiteral("XS-004"))), QString());
        QCOMPARE(ChangeBillState(0, 3, 0, idOf(QStringLiteral("XS-001"))), QString());
        open();
        showAllDates();
        GoodsUi ui;
        bool failedDialog = false;
        ui.onDialog = [&failedDialog](QWidget *d) {
            failedDialog = true;
            d->close();
        };
        w->cxGrid1->setAllChecked(true);
        QSignalSpy loaded(w.get(), &TListWindow::listLoaded);
        QSignalSpy done(w.get(), &TFrm_SS_SaleQuery1::batchFinished);
        w->SpBtPass->click();
        QVERIFY(done.wait(10000));
        QCOMPARE(ui.texts, QStringList({"是否确定审核单据？"}));
        const QStringList failures = done.first().first().toString().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(failures.size(), 2);
        QVERIFY2(failures[0].startsWith(QStringLiteral("序号5：")), qPrintable(failures[0]));
        QVERIFY2(failures[1].startsWith(QStringLiteral("序号2：")), qPrintable(failures[1]));
        QTRY_VERIFY(failedDialog);
        QCOMPARE(loaded.count(), 0);
        for (int r = 0; r < w->FDM_Master1.rowCount(); ++r) {
            QVERIFY2(w->FDM_Master1.value(r, QStringLiteral("billstate")).toInt() == 1,
                     qPrintable(w->FDM_Master1.value(r, QStringLiteral("billcode")).toString()));
            QVERIFY(!w->FDM_Master1.value(r, QStringLiteral("shdate")).toString().isEmpty());
        }
        QCOMPARE(count(QStringLiteral("select count(*) from ss_sale where billstate=1")), 5);
    }

    // Deleting removes the rows without a reload; afterwards the lines and 业务收款 follow the current
    // row, never the bill that was deleted.
    void deleteThenReceiptUsesCurrentRow()
    {
        open();
        QCOMPARE(ChangeBillState(0, 3, 0, idOf(QStringLiteral("XS-004"))), QString());
        waitLoad([this]() { w->Refresh(); });
        QList<int> opened;
        SetBillChargeHandler([&opened](int kind, int id, QWidget *) {
            opened << kind << id;
            return false;
        });
        GoodsUi ui;
        focusCode(QStringLiteral("XS-005"));
        QCOMPARE(w->FocusedBillId, idOf(QStringLiteral("XS-005")));
        const int gone = idOf(QStringLiteral("XS-005"));
        QSignalSpy done(w.get(), &TFrm_SS_SaleQuery1::batchFinished);
        QSignalSpy lines(w.get(), &TFrm_SS_SaleQuery1::linesLoaded);
        w->SpBtDelete->click();
        QVERIFY(done.wait(10000));
        QCOMPARE(done.first().first().toString(), QString());
        QCOMPARE(codes(w->FDM_Master1), QStringList({"XS-004", "XS-003", "XS-002"}));
        QCOMPARE(count(QStringLiteral("select count(*) from ss_sale where saleid=?"), {gone}), 0);
        QVERIFY(lines.wait(5000));
        QCOMPARE(w->FocusedBillId, w->CurrentSaleId());
        QVERIFY(w->FocusedBillId != gone);

        focusCode(QStringLiteral("XS-004"));
        w->SpBtPayAmt->click();
        QCOMPARE(opened, QList<int>({0, idOf(QStringLiteral("XS-004"))}));
        SetBillChargeHandler({});
    }

    // 业务收款 on a pending or voided bill is refused; so is a missing right.
    void receiptRefusals()
    {
        open();
        bool opened = false;
        SetBillChargeHandler([&opened](int, int, QWidget *) {
            opened = true;
            return false;
        });
        QCOMPARE(ChangeBillState(0, 0, 0, idOf(QStringLiteral("XS-003"))), QString());
        waitLoad([this]() { w->Refresh(); });
        GoodsUi ui;
        focusCode(QStringLiteral("XS-005"));
        w->SpBtPayAmt->click();
        focusCode(QStringLiteral("XS-003"));
        w->SpBtPayAmt->click();
        sOperRole = QStringLiteral("其他权限");
        sOperRights = QStringLiteral("0101502");
        w->SpBtPayAmt->click();
        QCOMPARE(ui.texts, QStringList({"请先审核单据！", "请先审核单据！",
                                        RightDeniedText(QStringLiteral("员工目录->员工资料->业务收款"), QStringLiteral("新增"))}));
        QVERIFY(!opened);
        SetBillChargeHandler({});
    }

    // A printed bill asks before it opens; No opens nothing. A saved edit refreshes only its row.
    void modifyAsksForPrintedBills()
    {
        open();
        exec(QStringLiteral("update ss_sale set printqty=2 where billcode='XS-004'"));
        QList<int> edited;
        w->EditBillHook = [&edited](int id, int) {
            edited << id;
            exec(QStringLiteral("update ss_sale set m_remark='改过' where saleid=?"), {id});
            return 1;
        };
        GoodsUi ui;
        ui.answer = [](const QString &) { return QMessageBox::No; };
        focusCode(QStringLiteral("XS-004"));
        w->N8Edit->trigger();
        QCOMPARE(ui.texts, QStringList({"单据已被打印，是否确定再次修改？"}));
        QVERIFY(edited.isEmpty());

        focusCode(QStringLiteral("XS-003"));
        QSignalSpy refreshed(w.get(), &TFrm_SS_SaleQuery1::rowRefreshed);
        QSignalSpy loaded(w.get(), &TListWindow::listLoaded);
        w->N8Edit->trigger();
        QCOMPARE(ui.texts.size(), 1);
        QCOMPARE(edited, QList<int>({idOf(QStringLiteral("XS-003"))}));
        QVERIFY(refreshed.wait(5000));
        const int row = w->FDM_Master1.find(QStringLiteral("billcode"), QStringLiteral("XS-003"));
        QCOMPARE(w->FDM_Master1.value(row, QStringLiteral("m_remark")).toString(), QStringLiteral("改过"));
        QCOMPARE(loaded.count(), 0);
    }

    // 复制单据 hands the current bill to the new-bill window; 审核 without its right is refused.
    void copyAndRights()
    {
        open();
        int copies = 0;
        SetOpenSaleBillCopyHandler([&copies]() { ++copies; });
        focusCode(QStringLiteral("XS-003"));
        w->N7->trigger();
        QCOMPARE(copies, 1);
        QCOMPARE(CopySaleIdMaster, idOf(QStringLiteral("XS-003")));
        QCOMPARE(CopySaleIdDetail, CopySaleIdMaster);
        SetOpenSaleBillCopyHandler({});
        CopySaleIdMaster = CopySaleIdDetail = 0;

        sOperRole = QStringLiteral("其他权限");
        sOperRights = QStringLiteral("0101502");
        GoodsUi ui;
        w->SpBtPass->click();
        w->SpeedButton19->click();
        QCOMPARE(ui.texts, QStringList({RightDeniedText(QStringLiteral("员工目录->员工资料->业务查询"), QStringLiteral("审核")),
                                        RightDeniedText(QStringLiteral("员工目录->员工资料->业务查询"), QStringLiteral("打印"))}));
    }

    // The print menu lists the sale bill's print styles.
    void printMenuStyles()
    {
        open();
        QStringList captions;
        w->PrintMenuHook = [&captions](QMenu *m) {
            for (QAction *a : m->actions())
                captions << a->text();
        };
        w->SpeedButton19->click();
        const vdb::MemTable styles = select(QStringLiteral("select stylename from pr_printcfg where flag=0 "
                                                           "order by defaultstyle,flag,curno"));
        QStringList expected;
        for (int r = 0; r < styles.rowCount(); ++r)
            expected << styles.value(r, 0).toString();
        QCOMPARE(captions, expected);
        SaveShot(w.get(), QStringLiteral("salequery"));
    }
};

QTEST_MAIN(TestSaleQuery)
#include "test_salequery.moc"
