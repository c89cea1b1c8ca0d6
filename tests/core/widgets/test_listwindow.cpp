// A list window built from the shared pieces over the real customer table: paging, search,
// date presets, column configuration, export and background deletion. With VEL_SHOT_DIR set
// it also saves screenshots of the list, the wait window and the failed-records dialog.
#include "ListWindowTestHelpers.h"
#include "TestSupport.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Clt_GridCfg.h"
#include "core/widgets/Clt_ShowBillInfo.h"
#include "core/widgets/ExportGrid.h"
#include "core/widgets/ListWindow.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/db/Database.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridExport.h"

#include <QComboBox>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

using vdb::Connection;
using vdb::MemTable;

namespace {

// The customer list as a concrete window would make it.
class CustomerList : public TListWindow {
public:
    // Texts passed to ShowFailedRows, one entry per call, so tests read the refused deletions
    // without a dialog.
    QStringList failures;
    // When true the base class also shows its failed-records dialog; only the screenshot test sets
    // it.
    bool showRealDialog = false;
    explicit CustomerList(QWidget *owner = nullptr) : TListWindow(owner)
    {
        // The title is also what the export file name starts with and what the tab handler is
        // given in mdiChildFollowsItsTab.
        setWindowTitle(QStringLiteral("客户目录"));
        // The same layout the layout tests use, so the grid columns and the first caption "客户目录主项"
        // defines come from it.
        Cfg.layoutName = QStringLiteral("客户目录主项");
        Cfg.fromText = sFromCustomer;
        Cfg.fieldList = sFldCustomer;
        Cfg.orderBy = QStringLiteral("companyid asc");
        Cfg.keyColumn = QStringLiteral("companyid");
        Cfg.deleteTable = QStringLiteral("aa_company");
        // deleteRight and exportRight are the codes looked up in sOperRights; with "0100905" in
        // the rights string deletion is allowed, and rightMenuPath is the path quoted in the
        // denial text.
        Cfg.deleteRight = QStringLiteral("0100905");
        Cfg.exportRight = QStringLiteral("0100906");
        Cfg.rightMenuPath = QStringLiteral("基础数据->员工资料->客户目录");
        // The date tree presets filter on this column, which addCustomers fills with today or a
        // given date.
        Cfg.dateColumn = QStringLiteral("a.startdate");
        // Each pair is a combo caption and a where fragment in which %1 stands for the typed text;
        // ComboBox1 index 1 searches by code, 2 by name, and "显示全部" has no fragment.
        SetSearchItems({{QStringLiteral("模糊查询"),
                         QStringLiteral(" ((a.name like '%%1%' or a.namecode like '%%1%') or a.tablecode like '%%1%'"
                                        " or a.linkman like '%%1%' or a.phone like '%%1%' or a.adr like '%%1%')")},
                        {QStringLiteral("按客户编号查询"), QStringLiteral(" a.tablecode like '%%1%'")},
                        {QStringLiteral("按客户名称查询"), QStringLiteral(" (a.name like '%%1%' or a.namecode like '%%1%')")},
                        {QStringLiteral("显示全部"), QString()}});
        AddTopButton(QStringLiteral("新增"), style()->standardIcon(QStyle::SP_FileIcon));
        AddTopButton(QStringLiteral("修改"), style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        // SetupList is called last, after Cfg, the search items and the top buttons are set.
        SetupList();
    }

protected:
    // Added to every filter of this list, as FullFilter shows in searchAndDatePresets.
    QString ExtraWhere() override { return QStringLiteral(" and a.customerflag=1"); }
    // Records the text instead of, or as well as, showing the dialog.
    void ShowFailedRows(const QString &text) override
    {
        failures << text;
        if (showRealDialog)
            TListWindow::ShowFailedRows(text);
    }
};

// Inserts n customers with keys firstKey to firstKey+n-1 in one transaction; key 100 gives
// tablecode "KH0100" and phone "13800000100", and an empty startDate means today in ISO form so
// the "今日" preset lists them.
void addCustomers(int n, int firstKey = 1, const QString &startDate = QString())
{
    Connection c(sConDefData);
    c.begin();
    // The other columns are derived from the key: customertypeid k%2+1, useprice k%9 and t_s_amt
    // k*10.5, e.g. key 3 gives 2, 3 and 31.5.
    const QString date = startDate.isEmpty() ? QDate::currentDate().toString(Qt::ISODate) : startDate;
    for (int i = 0; i < n; ++i) {
        const int k = firstKey + i;
        c.exec(QStringLiteral("insert into aa_company(companyid,name,namecode,tablecode,linkman,phone,adr,customerflag,"
                              "providerflag,customertypeid,useprice,disc,t_s_amt,useflag,startdate) "
                              "values(?,?,?,?,?,?,?,1,0,?,?,1,?,0,?)"),
               {k, QStringLiteral("广告客户%1").arg(k, 3, 10, QLatin1Char('0')), QStringLiteral("GGKH%1").arg(k),
                QStringLiteral("KH%1").arg(k, 4, 10, QLatin1Char('0')), QStringLiteral("张三"),
                QStringLiteral("1380000%1").arg(k, 4, 10, QLatin1Char('0')), QStringLiteral("东大街%1号").arg(k),
                k % 2 + 1, k % 9, k * 10.5, date});
    }
    // Keys drawn later continue above these rows.
    c.exec(QStringLiteral("update xt_tablekey set maxkey=(select coalesce(max(companyid),0) from aa_company) where tablename='aa_company'"));
    // Nothing is visible to the window's own connections until this commit.
    c.commit();
}

QVariant scalar(const QString &sql, const vdb::Params &p = {})
{
    Connection c(sConDefData);
    return c.scalar(sql, p);
}

// One character per pager button in the order First, Prior, Next, Last, All, '1' when enabled; the
// first of three pages gives "00111".
QString buttons(CustomerList &w)
{
    QString s;
    for (QToolButton *b : {w.SpBtFirst, w.SpBtPrior, w.SpBtNext, w.SpBtLast, w.SpBtAll})
        s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

void answerNextBox(QMessageBox::StandardButton button, QStringList *texts = nullptr)
{
    // Same zero-delay answering as in the layout tests: it retries each event-loop turn until a
    // modal QMessageBox is active.
    QTimer::singleShot(0, [button, texts]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            answerNextBox(button, texts);
            return;
        }
        if (texts)
            *texts << box->text();
        box->button(button)->click();
    });
}

QString shotDir()
{
    // Empty when VEL_SHOT_DIR is unset, in which case the screenshot test skips.
    return QString::fromLocal8Bit(qgetenv("VEL_SHOT_DIR"));
}

} // namespace

// Each slot gets a fresh program directory and operator; the page size is 30 rows.
class TestListWindow : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        iOperStaffId = 1;
        sOperName = QStringLiteral("管理员");
        sOperRole = QStringLiteral("管理员权限");
        sOperRights.clear();
        // The pager tests are built on this size: 31 rows make 2 pages and 61 rows make 3.
        iPageSize = 30;
        iMainClientWidth = 1280;
        iMainClientHeight = 720;
        // Frm_WaitLoading1 must exist before tests check its visibility.
        EnsureWaitWindow();
    }
    void cleanup()
    {
        // Deletions and loads still running get up to 20 seconds before the directory goes.
        QVERIFY(WaitForAllWorkers(20000));
        // The chooser is cleared so a lambda that captures a finished test's locals is never
        // called later.
        SetExportFileChooser({});
        dir.reset();
    }

    // A page read again keeps the shown table only when it holds the same fields, rows and
    // values of the same types, with nothing edited.
    void samePage_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("same");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("a value") << "value" << false;
        QTest::newRow("a whole number for a decimal") << "type" << false;
        QTest::newRow("null for empty text") << "null" << false;
        QTest::newRow("a row more") << "row" << false;
        QTest::newRow("a field renamed") << "field" << false;
        QTest::newRow("an edit on screen") << "edited" << false;
        QTest::newRow("nothing on screen yet") << "closed" << false;
    }
    void samePage()
    {
        QFETCH(QString, change);
        // Builds a two-row page; only the second row's amount and the name of the second field
        // vary between the two tables.
        auto page = [](const QVariant &amount, bool renamed = false) {
            MemTable t;
            t.addField(QStringLiteral("id"), vdb::FieldType::Integer);
            t.addField(renamed ? QStringLiteral("code") : QStringLiteral("name"), vdb::FieldType::Text);
            t.addField(QStringLiteral("amount"), vdb::FieldType::Number);
            t.appendRaw({qlonglong(1), QStringLiteral(""), 2.5});
            t.appendRaw({qlonglong(2), QStringLiteral("客户"), amount});
            return t;
        };
        MemTable shown = page(3.0);
        // For "type" the read page holds the integer 3 where the shown one holds 3.0: equal
        // numbers of another type count as a different page.
        MemTable read = page(change == QLatin1String("type") ? QVariant(qlonglong(3)) : QVariant(3.0),
                             change == QLatin1String("field"));
        // The "null" case puts a null where the shown table has an empty string, which also counts
        // as a change.
        if (change == QLatin1String("value"))
            read.setValue(1, 2, 3.5);
        else if (change == QLatin1String("null"))
            read.setValue(0, 1, QVariant());
        else if (change == QLatin1String("row"))
            read.appendRaw({qlonglong(3), QStringLiteral("x"), 1.0});
        else if (change == QLatin1String("edited")) {
            // With change logging on, the edit is recorded in the shown table; the read page gets
            // the same value, so only the recorded edit makes them differ.
            shown.setLogChanges(true);
            shown.setValue(0, 1, QStringLiteral("x"));
            read.setValue(0, 1, QStringLiteral("x"));
        } else if (change == QLatin1String("closed"))
            shown.close();
        // QTEST compares with the "same" column of the current data row.
        QTEST(SamePage(shown, read), "same");
    }

    void pagerStates_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("buttons");
        QTest::addColumn<int>("shown");
        // The page count is rows/30 rounded up, 0 for no rows, while the current page stays 1;
        // with one page every button is off.
        QTest::newRow("0 rows") << 0 << "总记录：0|总页数：0|当前页：1" << "00000" << 0;
        QTest::newRow("30 rows") << 30 << "总记录：30|总页数：1|当前页：1" << "00000" << 30;
        QTest::newRow("31 rows") << 31 << "总记录：31|总页数：2|当前页：1" << "00111" << 30;
        QTest::newRow("61 rows") << 61 << "总记录：61|总页数：3|当前页：1" << "00111" << 30;
    }
    void pagerStates()
    {
        QFETCH(int, rows);
        QFETCH(QString, status);
        QFETCH(QString, buttons);
        QFETCH(int, shown);
        addCustomers(rows);
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        // The QFETCH locals named status and buttons hide the helper functions, so these calls use
        // the global scope.
        QCOMPARE(::status(w), status);
        QCOMPARE(::buttons(w), buttons);
        QCOMPARE(w.FDM_Master1.rowCount(), shown);
        QCOMPARE(w.cxGrid1->rowCount(), shown);
        QVERIFY(w.isEnabled());
        // After a settled load the window is enabled and the wait window is hidden.
        QVERIFY(!Frm_WaitLoading1->isVisible());
        // Columns from the layout, in its order.
        QVERIFY(w.cxGrid1->columnCount() > 5);
        // The first column comes from the first shown row of the layout.
        QCOMPARE(w.cxGrid1->column(0).caption, QStringLiteral("客户编号"));
    }

    void pagingThroughSixtyOneRows()
    {
        addCustomers(61);
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        // Page 2 starts at key 31, i.e. (2-1)*30+1, with rows ordered by companyid ascending.
        w.NextPage();
        QVERIFY(settled(w));
        QCOMPARE(status(w), QStringLiteral("总记录：61|总页数：3|当前页：2"));
        QCOMPARE(buttons(w), QStringLiteral("11111"));
        QCOMPARE(w.FDM_Master1.value(0, QStringLiteral("companyid")).toInt(), 31);
        w.NextPage();
        QVERIFY(settled(w));
        QCOMPARE(status(w), QStringLiteral("总记录：61|总页数：3|当前页：3"));
        // On the last page First, Prior and All are on and Next and Last off; it holds 61-60 = 1
        // row.
        QCOMPARE(buttons(w), QStringLiteral("11001"));
        QCOMPARE(w.FDM_Master1.rowCount(), 1);
        w.PriorPage();
        QVERIFY(settled(w));
        QCOMPARE(status(w), QStringLiteral("总记录：61|总页数：3|当前页：2"));
        QCOMPARE(buttons(w), QStringLiteral("11111"));
        w.FirstPage();
        QVERIFY(settled(w));
        QCOMPARE(buttons(w), QStringLiteral("00111"));
        w.LastPage();
        QVERIFY(settled(w));
        QCOMPARE(status(w), QStringLiteral("总记录：61|总页数：3|当前页：3"));
        QCOMPARE(buttons(w), QStringLiteral("11001"));
        // 全部: every row on one page, every button off until a new filter.
        w.AllRows();
        QVERIFY(settled(w));
        QCOMPARE(w.FDM_Master1.rowCount(), 61);
        QCOMPARE(status(w), QStringLiteral("总记录：61|总页数：1|当前页：1"));
        QCOMPARE(buttons(w), QStringLiteral("00000"));
        w.Refresh();   // 刷新 keeps 全部
        QVERIFY(settled(w));
        QCOMPARE(w.FDM_Master1.rowCount(), 61);
        QCOMPARE(buttons(w), QStringLiteral("00000"));
        // ResetFilter returns to paging, page 1 with 30 rows.
        w.ResetFilter();
        QVERIFY(settled(w));
        QCOMPARE(w.FDM_Master1.rowCount(), 30);
        QCOMPARE(buttons(w), QStringLiteral("00111"));
    }

    void aPageTurnIsBusyAtOnceAndHoldsClicks()
    {
        addCustomers(91);
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        // 下一页 clicked twice in a row: the second click reaches a busy window and is held back.
        QTest::mouseClick(w.SpBtNext, Qt::LeftButton);
        // The window reports busy straight after the click, before the page has loaded.
        QVERIFY(w.IsBusy());
        QTest::mouseClick(w.SpBtNext, Qt::LeftButton);
        // A quick page greys nothing and shows no wait window.
        QVERIFY(w.isEnabled());
        QVERIFY(!Frm_WaitLoading1->isVisible());
        QVERIFY(settled(w));
        // With 91 rows there are 4 pages; the window is on page 2, not 3, because the second click
        // was dropped.
        QCOMPARE(status(w), QStringLiteral("总记录：91|总页数：4|当前页：2"));
        QCOMPARE(w.FDM_Master1.value(0, QStringLiteral("companyid")).toInt(), 31);
        QTest::mouseClick(w.SpBtNext, Qt::LeftButton);
        QVERIFY(settled(w));
        QCOMPARE(status(w), QStringLiteral("总记录：91|总页数：4|当前页：3"));
    }

    void countRunsOncePerFilter()
    {
        addCustomers(61);
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        addCustomers(1, 100);   // a customer saved elsewhere meanwhile
        w.NextPage();           // a page turn keeps the filter's count
        QVERIFY(settled(w));
        QCOMPARE(status(w), QStringLiteral("总记录：61|总页数：3|当前页：2"));
        w.Refresh();            // 刷新 counts again
        QVERIFY(settled(w));
        // The new customer is counted and the window stays on page 2 of 3, since 62 rows still
        // make 3 pages.
        QCOMPARE(status(w), QStringLiteral("总记录：62|总页数：3|当前页：2"));
        addCustomers(1, 101);
        w.Search();             // so does a search, also with the same text
        QVERIFY(settled(w));
        // A search goes back to page 1 with a new count: 63 rows, 3 pages.
        QCOMPARE(status(w), QStringLiteral("总记录：63|总页数：3|当前页：1"));
        w.LastPage();
        QVERIFY(settled(w));
        // The last page holds 63-60 = 3 rows, and key 101 is last in companyid order.
        QCOMPARE(w.FDM_Master1.rowCount(), 3);
        QCOMPARE(w.FDM_Master1.value(2, QStringLiteral("companyid")).toInt(), 101);
    }

    void searchAndDatePresets()
    {
        addCustomers(5, 1);
        // Three customers dated a year back, keys 100 to 102; only the 5 of today match the
        // opening preset.
        addCustomers(3, 100, QDate::currentDate().addYears(-1).toString(Qt::ISODate));
        {
            Connection c(sConDefData);
            // The apostrophe in the stored name is what the search below must match.
            c.exec(QStringLiteral("update aa_company set name=? where companyid=2"), {QStringLiteral("O'Neil广告")});
        }
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        // Opens on "今日": today's customers only.
        QCOMPARE(w.DateTree->currentItem()->text(0), QStringLiteral("今日"));
        QCOMPARE(w.FDM_Master1.rowCount(), 5);
        // 去年
        QTreeWidgetItem *lastYear = w.DateTree->topLevelItem(0)->child(7);
        w.DateTree->setCurrentItem(lastYear);
        // setCurrentItem does not emit itemClicked, so the test emits it to start the load.
        emit w.DateTree->itemClicked(lastYear, 0);
        QVERIFY(settled(w));
        QCOMPARE(w.FDM_Master1.rowCount(), 3);
        // The root 全部: everything.
        QTreeWidgetItem *root = w.DateTree->topLevelItem(0);
        w.DateTree->setCurrentItem(root);
        emit w.DateTree->itemClicked(root, 0);
        QVERIFY(settled(w));
        // All 8 rows, 5 of today and 3 of last year.
        QCOMPARE(w.FDM_Master1.rowCount(), 8);
        // A search text with an apostrophe finds it.
        w.Edit1->setText(QStringLiteral("O'Neil"));
        // Index 0, the fuzzy search, is still selected here.
        w.Search();
        QVERIFY(settled(w));
        QCOMPARE(w.FDM_Master1.rowCount(), 1);
        QCOMPARE(w.FDM_Master1.value(0, QStringLiteral("companyid")).toInt(), 2);
        // By code.
        w.ComboBox1->setCurrentIndex(1);
        // Key 100 from last year is found because the tree is still on its root.
        w.Edit1->setText(QStringLiteral("KH0100"));
        w.Search();
        QVERIFY(settled(w));
        QCOMPARE(w.FDM_Master1.rowCount(), 1);
        // An empty text lists everything the tree allows.
        w.Edit1->clear();
        w.Search();
        QVERIFY(settled(w));
        QCOMPARE(w.FDM_Master1.rowCount(), 8);
        // The built filter also holds the ExtraWhere clause of the subclass.
        QVERIFY(w.FullFilter.contains(QStringLiteral("a.customerflag=1")));
    }

    // Typed '%', '_', '\\' and apostrophes are literal text on the real SQLCipher file: each
    // finds only the customer whose name holds it.
    void searchForLiteralWildcards_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("found");   // companyid, 0 for none
        // "50%" matches "折扣50%广告" only and not "50x广告", so the percent sign is literal.
        QTest::newRow("percent") << "50%" << 1;
        QTest::newRow("underscore") << "A_B" << 2;
        QTest::newRow("apostrophe") << "O'Neil" << 3;
        QTest::newRow("backslash") << "C\\D" << 4;
        QTest::newRow("lone percent matches no other row") << "%" << 1;
        // A lone "_" finds only "A_B喷绘", not "AxB喷绘".
        QTest::newRow("lone underscore") << "_" << 2;
        // No name holds "5" followed by "_" and then "%", so nothing is found.
        QTest::newRow("wildcard text absent") << "5_%" << 0;
    }
    void searchForLiteralWildcards()
    {
        QFETCH(QString, typed);
        QFETCH(int, found);
        addCustomers(6, 1);
        {
            Connection c(sConDefData);
            // The first six keys get names that pair each wildcard with a look-alike without it,
            // and namecode is cleared so the name search matches names only.
            const QStringList names{QStringLiteral("折扣50%广告"), QStringLiteral("A_B喷绘"), QStringLiteral("O'Neil广告"),
                                    QStringLiteral("C\\D写真"), QStringLiteral("AxB喷绘"), QStringLiteral("50x广告")};
            for (int i = 0; i < names.size(); ++i)
                c.exec(QStringLiteral("update aa_company set name=?,namecode='' where companyid=?"), {names[i], i + 1});
        }
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        w.ComboBox1->setCurrentIndex(2);   // by name
        w.Edit1->setText(typed);
        w.Search();
        QVERIFY(settled(w));
        QCOMPARE(w.FDM_Master1.rowCount(), found ? 1 : 0);
        if (found)
            QCOMPARE(w.FDM_Master1.value(0, QStringLiteral("companyid")).toInt(), found);
        // kLikeEscape in the filter shows that the fragment carries the escape clause the literal
        // matches rely on.
        QVERIFY(w.FullFilter.contains(kLikeEscape));
    }

    void batchDeletionWithARefusedRow()
    {
        addCustomers(10);
        {
            Connection c(sConDefData);
            // A sale bill referring to customer 5 makes its deletion refused.
            c.exec(QStringLiteral("insert into ss_sale(saleid,billcode,companyid) values(1,'XS0001',5)"));
        }
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        QCOMPARE(w.FDM_Master1.rowCount(), 10);
        // After a load the first row is focused and selected.
        QCOMPARE(w.cxGrid1->checkedRows(), QVector<int>({0}));
        // Rows 2, 5 and 9 of the page; the customer of row 5 has a sale bill.
        w.cxGrid1->setAllChecked(false);
        // With rows in companyid order these rows hold keys 2, 5 and 9.
        for (int r : {1, 4, 8})
            w.cxGrid1->setRowChecked(r, true);
        QCOMPARE(w.cxGrid1->checkedRows(), QVector<int>({1, 4, 8}));
        // The deletion runs on a worker; settled waits for it.
        w.StartDeleteRows();
        QVERIFY(settled(w));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_company where companyid in (2,9)")).toInt(), 0);
        // Keys 2 and 9 are gone and key 5 remains.
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_company where companyid=5")).toInt(), 1);
        // The deleted rows left the grid without a reload; the refused one stays selected.
        QCOMPARE(w.FDM_Master1.rowCount(), 8);
        // 10 - 2 = 8 rows remain, taken out of the table without a reload, and the status panel
        // follows the same count.
        const int row5 = w.FDM_Master1.find(QStringLiteral("companyid"), 5);
        QVERIFY(row5 >= 0);
        QVERIFY(w.cxGrid1->isRowChecked(row5));
        QCOMPARE(w.cxGrid1->checkedCount(), 1);
        QCOMPARE(w.failures.size(), 1);
        // One failure text for the one refused row, ending with CRLF.
        QCOMPARE(w.failures[0], QStringLiteral("序号5：该客户/外协已被业务单据引用，不能删除！\r\n"));
        // The count follows the rows that went.
        QCOMPARE(w.StatusPanels[0]->text(), QStringLiteral("总记录：8"));
    }

    void countFollowsAnEditorsRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("afterAdd");
        // 0 rows plus one appended gives 1 row on 1 page; 30 plus one gives 31 rows on 2 pages.
        QTest::newRow("empty list") << 0 << "总记录：1|总页数：1";
        QTest::newRow("a full page") << 30 << "总记录：31|总页数：2";
    }
    void countFollowsAnEditorsRows()
    {
        QFETCH(int, rows);
        QFETCH(QString, afterAdd);
        addCustomers(rows);
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        // An edit dialog's save appends the saved row to the list's table.
        addCustomers(1, rows + 1);
        // The new customer is written by addCustomers and read back, just as an edit dialog's save
        // would return it.
        MemTable saved;
        {
            Connection c(sConDefData);
            c.select(QStringLiteral("select * from aa_company where companyid=") + QString::number(rows + 1), saved);
        }
        // Target row -1 appends the saved row and raises the count in the status panels without a
        // load.
        CopySavedRow(saved, &w.FDM_Master1, -1);
        const auto status = [&w]() { return w.StatusPanels[0]->text() + QLatin1Char('|') + w.StatusPanels[1]->text(); };
        QCOMPARE(status(), afterAdd);
        // The next load counts again and agrees.
        w.Refresh();
        // The reload counts from the database, which holds the same row, so the status text is the
        // same.
        QVERIFY(settled(w));
        QCOMPARE(status(), afterAdd);
        // A row edited in place changes no count.
        CopySavedRow(saved, &w.FDM_Master1, 0);
        // A non-negative row index writes over that row and leaves the count alone.
        QCOMPARE(status(), afterAdd);
    }

    void deletionAsksAndTestsTheRight()
    {
        addCustomers(3);
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        // Row 0 is checked; after a load it is already selected.
        w.cxGrid1->setRowChecked(0, true);
        // Without the right: the denial text, nothing deleted.
        sOperRole = QStringLiteral("其他权限");
        // The rights string lacks the delete code 0100905.
        sOperRights = QStringLiteral("0100902");
        QStringList texts;
        // The answer is queued before DeleteSelected because the denial box is modal.
        answerNextBox(QMessageBox::Ok, &texts);
        w.DeleteSelected();
        QCOMPARE(texts.value(0), QStringLiteral(
                     "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->客户目录中添加【删除】权限！"));
        // With it: No to the question changes nothing, Yes deletes.
        sOperRights = QStringLiteral("0100902-0100905");
        // Codes in the rights string are joined by '-'; this one includes 0100905.
        answerNextBox(QMessageBox::No, &texts);
        w.DeleteSelected();
        // The second text kept is the question, answered No.
        QCOMPARE(texts.value(1), QStringLiteral("是否确定删除？"));
        QVERIFY(settled(w));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_company")).toInt(), 3);
        answerNextBox(QMessageBox::Yes);
        w.DeleteSelected();
        QVERIFY(settled(w));
        // Yes deletes the one checked row and records no failure.
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_company")).toInt(), 2);
        QVERIFY(w.failures.isEmpty());
    }

    void columnConfigurationRebuildsTheGrid()
    {
        addCustomers(3);
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        const int before = w.cxGrid1->columnCount();
        QVERIFY(w.cxGrid1->columnIndex(QStringLiteral("namecode")) >= 0);
        // The operator hides 助记码 in the dialog and saves.
        QTimer::singleShot(0, []() {
            // The lambda runs inside the modal loop that ConfigureGrid opens, after the dialog's
            // rows are loaded.
            auto *dlg = qobject_cast<TFrm_Clt_GridCfg *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            QTRY_VERIFY(dlg->FDM_Master1.rowCount() > 0);
            QVERIFY(WaitForWorkers(dlg));
            // The namecode row is found and its show flag cleared, then saved with BitBtn1 and the
            // dialog closed with BitBtn3.
            const int r = dlg->FDM_Master1.find(QStringLiteral("s_truecolname"), QStringLiteral("namecode"));
            dlg->FDM_Master1.setValue(r, dlg->FDM_Master1.fieldIndex(QStringLiteral("m_showflag")), 0);
            answerNextBox(QMessageBox::Ok);
            dlg->BitBtn1->click();
            QVERIFY(WaitForWorkers(dlg));
            dlg->BitBtn3->click();
        });
        w.ConfigureGrid();
        QVERIFY(settled(w));
        // The grid is rebuilt after the dialog closes, so the column count is polled: one column
        // fewer.
        QTRY_COMPARE(w.cxGrid1->columnCount(), before - 1);
        QCOMPARE(w.cxGrid1->columnIndex(QStringLiteral("namecode")), -1);
        QCOMPARE(w.FDM_Master1.rowCount(), 3);
        // The rows and the page number are unchanged by the rebuild.
        QCOMPARE(w.PageNo, 1);
    }

    // The file is written on a worker: the window's thread goes on meanwhile, and 停止 of the
    // progress dialog ends the writing with no file at all.
    void exportOnWorkerStops()
    {
        MemTable t;
        t.addField(QStringLiteral("code"), vdb::FieldType::Text);
        t.addField(QStringLiteral("amount"), vdb::FieldType::Number);
        // 300000 rows keep the write busy long enough for the queued click to arrive while it
        // runs.
        for (int i = 0; i < 300000; ++i)
            t.appendRaw({QStringLiteral("KH%1").arg(i), i * 0.5});
        vgrid::DataGrid grid;
        grid.setColumns({vgrid::GridColumn::text(QStringLiteral("code"), QStringLiteral("编号"), 80),
                         vgrid::GridColumn::number(QStringLiteral("amount"), QStringLiteral("金额"), 80, QStringLiteral("0.00"))});
        grid.setTable(&t);
        const QString file = dir->path() + QStringLiteral("/停止.txt");
        int ticks = 0;
        // The timer fires from an event loop that runs while ExportGridToFile waits for its
        // worker; it clicks the progress dialog's button.
        QTimer::singleShot(0, [&ticks]() {
            ++ticks;
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<QProgressDialog *>(w))
                    p->findChild<QPushButton *>()->click();
        });
        QString err;
        bool stopped = false;
        QVERIFY(!ExportGridToFile(&grid, &grid, vgrid::ExportFormat::Text, file, &err, &stopped));
        QVERIFY(stopped);
        // One tick shows that the window's event loop ran once during the export.
        QCOMPARE(ticks, 1);
        QVERIFY(!QFileInfo::exists(file));
        // No file with the name is left, hidden ones included.
        QCOMPARE(QDir(dir->path()).entryList({QStringLiteral("*停止*")}, QDir::Files | QDir::Hidden), QStringList());

        // Left to run, the same call writes every row.
        QVERIFY2(ExportGridToFile(&grid, &grid, vgrid::ExportFormat::Text, file, &err, &stopped), qPrintable(err));
        QVERIFY(!stopped);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // One header line plus one line per row, each ended by CRLF.
        QCOMPARE(f.readAll().count("\r\n"), 1 + 300000);
    }

    void exportWritesTheFileItNames()
    {
        addCustomers(4);
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        w.cxGrid1->setAllChecked(false);
        w.cxGrid1->setRowChecked(1, true);
        w.cxGrid1->setRowChecked(2, true);
        // The typed path has spaces on both sides, which are trimmed before writing.
        const QString typed = QStringLiteral("  ") + dir->path() + QStringLiteral("/导出.txt  ");
        QString proposed;
        // The stub keeps the proposed name and answers with the typed path and filter 1, so the
        // file is written as .xlsx though .txt was typed.
        SetExportFileChooser([&](QWidget *, const QString &p, const QString &, QString *chosen, int *filter) {
            proposed = p;
            *chosen = typed;
            *filter = 1;   // Excel2007
            return true;
        });
        QStringList texts;
        answerNextBox(QMessageBox::Ok, &texts);
        w.ExportData();
        const QString written = dir->path() + QStringLiteral("/导出.xlsx");
        QVERIFY2(QFileInfo::exists(written), qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(!QFileInfo::exists(dir->path() + QStringLiteral("/导出.txt")));
        QCOMPARE(texts.value(0), QStringLiteral("导出成功！已保存到本机电脑上：") + written);
        QVERIFY(QFileInfo(proposed).fileName().startsWith(QStringLiteral("客户目录_")));
        // The proposed base name is "客户目录_", from the window title, followed by 14 more
        // characters.
        QCOMPARE(QFileInfo(proposed).completeBaseName().size(), QStringLiteral("客户目录_").size() + 14);

        // The file exists now: the question names it; No leaves it untouched.
        const QDateTime stamp = QFileInfo(written).lastModified();
        // The short wait makes a rewrite show as a new modification time.
        QTest::qWait(20);
        texts.clear();
        answerNextBox(QMessageBox::No, &texts);
        w.ExportData();
        // An existing file brings the overwrite question; No leaves the file as it was.
        QCOMPARE(texts, QStringList{QStringLiteral("文件名已存在，是否覆盖？")});
        QCOMPARE(QFileInfo(written).lastModified(), stamp);

        // Text format: the typed extension is replaced by the chosen format's.
        SetExportFileChooser([&](QWidget *, const QString &, const QString &, QString *chosen, int *filter) {
            *chosen = dir->path() + QStringLiteral("/导出.xlsx");
            *filter = 3;
            // Filter 3 writes text, and the .xlsx the stub returns is changed to .txt.
            return true;
        });
        texts.clear();
        answerNextBox(QMessageBox::Ok, &texts);
        w.ExportData();
        QVERIFY(QFileInfo::exists(dir->path() + QStringLiteral("/导出.txt")));
        QCOMPARE(texts.value(0), QStringLiteral("导出成功！已保存到本机电脑上：") + dir->path() + QStringLiteral("/导出.txt"));
        QFile f(dir->path() + QStringLiteral("/导出.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        // Only the two ticked rows.
        QVERIFY(text.contains(QStringLiteral("KH0002")));
        QVERIFY(text.contains(QStringLiteral("KH0003")));
        QVERIFY(!text.contains(QStringLiteral("KH0001")));

        // Cancel writes nothing and shows nothing; an empty grid does not even ask.
        int asked = 0;
        // Returning false is a cancel: nothing is written and no box is shown.
        SetExportFileChooser([&](QWidget *, const QString &, const QString &, QString *, int *) {
            ++asked;
            return false;
        });
        w.ExportData();
        QCOMPARE(asked, 1);
        // With no rows ExportData returns before calling the chooser, so the count stays 1.
        w.FDM_Master1.emptyRows();
        w.ExportData();
        QCOMPARE(asked, 1);
    }

    void listClosedWhileItsWorkerRuns()
    {
        addCustomers(40);
        // The window is made on the heap, and the QPointer turns null once it is destroyed; the
        // test expects close() to lead to that.
        auto *w = new CustomerList;
        QPointer<CustomerList> guard(w);
        w->show();   // starts the layout worker
        w->close();  // ... and goes at once
        QTRY_VERIFY(guard.isNull());
        QVERIFY(WaitForAllWorkers(20000));
        QCoreApplication::processEvents();
        QTRY_VERIFY(!Frm_WaitLoading1->isVisible());

        // A deletion still running when the window goes: the rows asked for are deleted, the
        // window is not called back.
        auto *w2 = new CustomerList;
        QPointer<CustomerList> guard2(w2);
        w2->show();
        QVERIFY(settled(*w2));
        // The first 30 of 40 rows, one full page, are checked.
        for (int r = 0; r < 30; ++r)
            w2->cxGrid1->setRowChecked(r, true);
        w2->StartDeleteRows();
        w2->close();
        QTRY_VERIFY(guard2.isNull());
        QVERIFY(WaitForAllWorkers(20000));
        QCoreApplication::processEvents();
        // The worker deletes all 30 although the window is gone: 40 - 30 = 10 rows remain.
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_company")).toInt(), 10);
        QTRY_VERIFY(!Frm_WaitLoading1->isVisible());
    }

    void saveOfAnEditDialog()
    {
        addCustomers(2);
        CustomerList w;
        w.show();
        QVERIFY(settled(w));
        // Builds a save function for one name; the where text makes InsertRecord refuse a second
        // customer of that name with "客户名称重复！".
        auto insertCustomer = [](const QString &name) {
            return [name](MemTable &saved) {
                return InsertRecord(1, &saved, QStringLiteral("aa_company"),
                                    QStringLiteral("name,customerflag,providerflag,useflag"),
                                    QLatin1Char('\'') + QuoteSql(name) + QStringLiteral("',1,0,0"),
                                    QStringLiteral("name='") + QuoteSql(name) + QStringLiteral("' and customerflag=1"),
                                    QStringLiteral("客户名称"), QStringLiteral("companyid"), 0, 0, 0, sFromCustomer,
                                    sFldCustomer);
            };
        };
        QDialog dlg(&w);
        auto *edit = new QLineEdit(QStringLiteral("新客户"), &dlg);
        dlg.show();

        // Save and new: the row is appended, the dialog cleared for the next one and kept open.
        int cleared = 0;
        SaveEditRequest req;
        req.dialog = &dlg;
        // Save mode 0 appends the saved row to the target table, calls clearForNew and keeps the
        // dialog open.
        req.saveMode = 0;
        req.target = &w.FDM_Master1;
        req.firstEdit = edit;
        req.clearForNew = [&cleared]() { ++cleared; };
        req.save = insertCustomer(QStringLiteral("新客户"));
        SaveEditWorker(req);
        QVERIFY(WaitForWorkers(&dlg));
        QCOMPARE(w.FDM_Master1.rowCount(), 3);
        QCOMPARE(w.FDM_Master1.value(2, QStringLiteral("name")).toString(), QStringLiteral("新客户"));
        QCOMPARE(cleared, 1);
        QVERIFY(dlg.isVisible());
        QVERIFY(dlg.isEnabled());

        // A refused save: the message, the dialog open, nothing written to the list.
        QStringList texts;
        answerNextBox(QMessageBox::Ok, &texts);
        // The same request again inserts the same name, which is refused.
        SaveEditWorker(req);
        QVERIFY(WaitForWorkers(&dlg));
        QCOMPARE(texts, QStringList{QStringLiteral("客户名称重复！")});
        QCOMPARE(w.FDM_Master1.rowCount(), 3);
        QVERIFY(dlg.isVisible());

        // An exception in the save is a failure: shown, the dialog stays, the list unchanged.
        texts.clear();
        answerNextBox(QMessageBox::Ok, &texts);
        req.saveMode = 1;
        // A thrown exception is shown as "保存失败！" followed by its text; the dialog stays rejected
        // and enabled.
        req.save = [](MemTable &) -> QString { throw std::runtime_error("磁盘已满"); };
        SaveEditWorker(req);
        QVERIFY(WaitForWorkers(&dlg));
        QCOMPARE(texts, QStringList{QStringLiteral("保存失败！磁盘已满")});
        QCOMPARE(w.FDM_Master1.rowCount(), 3);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QVERIFY(dlg.isEnabled());
        QVERIFY(!Frm_WaitLoading1->isVisible());

        // Save an edited row and close: the row is written over, the dialog accepted.
        req.saveMode = 2;
        // Save mode 2 with targetRow 0 writes the saved row over row 0 and accepts and hides the
        // dialog.
        req.targetRow = 0;
        req.save = [](MemTable &saved) {
            return UpdateRecord(1, &saved, QStringLiteral("aa_company"), QStringLiteral("name='改过的客户'"),
                                QStringLiteral("companyid=1"), QStringLiteral("companyid<0"),
                                QStringLiteral("companyid=1"), sFromCustomer, QStringLiteral("companyid"), sFldCustomer);
        };
        SaveEditWorker(req);
        QVERIFY(WaitForWorkers(&dlg));
        QCOMPARE(w.FDM_Master1.value(0, QStringLiteral("name")).toString(), QStringLiteral("改过的客户"));
        QCOMPARE(w.FDM_Master1.rowCount(), 3);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QVERIFY(!dlg.isVisible());
    }

    void mdiChildFollowsItsTab()
    {
        QList<QPair<int, QString>> calls;
        // The handler records each call as a flag and a title: 1 when the sub-window becomes
        // active, 0 when it closes.
        SetSwitchMainTabHandler([&calls](int f, const QString &c) { calls.append({f, c}); });
        QMdiArea area;
        area.resize(1300, 800);
        area.show();
        auto *other = area.addSubWindow(new QWidget);
        other->setWindowTitle(QStringLiteral("其他"));
        other->show();
        auto *w = new CustomerList;
        QMdiSubWindow *sub = area.addSubWindow(w);
        sub->show();
        QVERIFY(settled(*w));
        // Switching away and back makes the list's sub-window active again, which calls the
        // handler.
        area.setActiveSubWindow(other);
        area.setActiveSubWindow(sub);
        QTRY_VERIFY(calls.contains(qMakePair(1, QStringLiteral("客户目录"))));
        QPointer<QMdiSubWindow> subGuard(sub);
        // CloseWindow also removes the sub-window, as the guard shows.
        w->CloseWindow();
        QTRY_VERIFY(subGuard.isNull());
        QVERIFY(calls.contains(qMakePair(0, QStringLiteral("客户目录"))));
        // The handler captures a local list, so it is cleared before the test ends.
        SetSwitchMainTabHandler({});
    }

    void screenshots()
    {
        const QString out = shotDir();
        if (out.isEmpty())
            QSKIP("VEL_SHOT_DIR not set");
        QDir().mkpath(out);
        addCustomers(45);
        {
            Connection c(sConDefData);
            // Bills for keys 4 and 7 make two of the rows ticked below refuse deletion, so the
            // failed-records dialog has two entries.
            c.exec(QStringLiteral("insert into ss_sale(saleid,billcode,companyid) values(1,'XS0001',4)"));
            c.exec(QStringLiteral("insert into ss_sale(saleid,billcode,companyid) values(2,'XS0002',7)"));
        }
        CustomerList w;
        w.resize(1280, 720);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(settled(w));
        QTreeWidgetItem *root = w.DateTree->topLevelItem(0);
        w.DateTree->setCurrentItem(root);
        emit w.DateTree->itemClicked(root, 0);
        QVERIFY(settled(w));
        w.cxGrid1->setAllChecked(false);
        // Rows 1, 3 and 6 hold keys 2, 4 and 7 in companyid order.
        for (int r : {1, 3, 6})
            w.cxGrid1->setRowChecked(r, true);
        QTest::qWait(200);
        QVERIFY(w.grab().save(out + QStringLiteral("/listwindow.png")));

        SetBusyShared(&w, true, sWaitLoad);
        // The start tick is moved back 3000 and the timer handler run by hand, so the shot shows
        // the wait window as after that much waiting.
        Frm_WaitLoading1->StartTick -= 3000;
        Frm_WaitLoading1->Timer_RunTimer();
        QTest::qWait(300);
        QVERIFY(Frm_WaitLoading1->grab().save(out + QStringLiteral("/waitwindow.png")));
        // The shared busy state is switched off before the dialog part starts.
        SetBusyShared(&w, false, QString());

        QTimer::singleShot(0, [out]() {
            auto *dlg = qobject_cast<TFrm_Clt_GridCfg *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            QTRY_VERIFY(dlg->FDM_Master1.rowCount() > 0);
            QVERIFY(WaitForWorkers(dlg));
            QTest::qWait(200);
            dlg->grab().save(out + QStringLiteral("/gridcfg.png"));
            dlg->BitBtn3->click();
        });
        w.ConfigureGrid();
        QVERIFY(settled(w));

        w.showRealDialog = true;
        // The 300 ms delay gives the deletion worker time to finish, since the failed-records
        // dialog opens only after it.
        QTimer::singleShot(300, [out]() {
            auto *dlg = qobject_cast<TFrm_Clt_ShowBillInfo *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            dlg->grab().save(out + QStringLiteral("/failedrecords.png"));
            dlg->BitBtn3->click();
        });
        w.StartDeleteRows();
        QVERIFY(settled(w));
        QVERIFY(QFileInfo::exists(out + QStringLiteral("/failedrecords.png")));
    }

private:
    std::unique_ptr<TestProgramDir> dir;
};

QTEST_MAIN(TestListWindow)
#include "test_listwindow.moc"
