// The code-and-name picker on a real data file: set-up per source, search, pick and clear in
// box mode, and the add button's guard.
#include "TestSupport.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "platform/db/Database.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"
#include "billframe/AA_TwoQuery.h"
#include "billframe/PickerEditors.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// Opens a connection on sConDefData for each call and runs one statement with optional bound
// parameters; initTestCase seeds its companies through it.
void execSql(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    c.exec(sql, p);
}

// Answers the next message box and returns its text.
QString answerNextBox(const std::function<void()> &action)
{
    // Stays empty when no message box opens, so an empty expected text in addButtonGuard means
    // that no box was shown.
    QString text;
    // The timer lives on the stack and is gone once the action returns, so it polls only while the
    // action runs.
    QTimer t;
    t.setInterval(10);
    QObject::connect(&t, &QTimer::timeout, [&]() {
        // The timer can fire only while the action spins an event loop, as a modal box's exec
        // does; an action that returns without one leaves text empty.
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            text = box->text();
            // Clicking Ok ends the box's loop, so the action can return.
            box->button(QMessageBox::Ok)->click();
        }
    });
    t.start();
    action();
    return text;
}
} // namespace

// QtTest runs these slots in declaration order, with init before each one and cleanup after it;
// the companies seeded in initTestCase stay for the whole case.
class TestTwoQuery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void columnsBySource_data();
    void columnsBySource();
    void searchTexts();
    void staffForTheLogin();
    void partnerPickFillsTheContactBoxes();
    void searchWithAnApostrophe();
    void emptyListPicksNothing();
    void clearAndClose();
    void addButtonGuard_data();
    void addButtonGuard();
    void unitPickedIntoABillLineCell();

private:
    // Binds m_frame to source, key, fields and condition for the box, and waits until its load
    // ends.
    void setUp(const QString &source, const QString &key, const QString &fields, const QString &condition,
               bool contacts = false);
    std::unique_ptr<TestProgramDir> m_dir;
    // Parent of the box, the contact edits and the panel, so deleting it in cleanup frees all of
    // them.
    QWidget *m_host = nullptr;
    vui::PopupEdit *m_box = nullptr;
    QWidget *m_panel = nullptr;
    TFrm_AA_TwoQuery *m_frame = nullptr;
    QLineEdit *m_linkman = nullptr, *m_phone = nullptr, *m_adr = nullptr;
};

void TestTwoQuery::initTestCase()
{
    m_dir = std::make_unique<TestProgramDir>();
    QVERIFY2(m_dir->ok(), qPrintable(m_dir->error()));
    // The doubled quote is the SQL escape, so the stored name is O'Neil图文. 501 and 502 are
    // customers with useflag 0, 503 is a customer with useflag 1, and 504 is not a customer;
    // partnerPickFillsTheContactBoxes expects only 501 and 502 under customerflag=1.
    execSql(QStringLiteral("insert into aa_company(companyid,name,namecode,tablecode,linkman,phone,adr,customerflag,"
                           "providerflag,disc,useprice,useflag) values(501,'O''Neil图文','ONTW','KH0501','王五','138','东街1号',1,0,0.9,2,0)"));
    execSql(QStringLiteral("insert into aa_company(companyid,name,namecode,tablecode,linkman,phone,adr,customerflag,"
                           "providerflag,disc,useprice,useflag) values(502,'蓝天广告','LTGG','KH0502','赵六','139','西街2号',1,0,1,0,0)"));
    execSql(QStringLiteral("insert into aa_company(companyid,name,namecode,tablecode,customerflag,providerflag,useflag) "
                           "values(503,'停用客户','TYKH','KH0503',1,0,1)"));
    execSql(QStringLiteral("insert into aa_company(companyid,name,namecode,tablecode,customerflag,providerflag,useflag) "
                           "values(504,'快印外协','KYWX','WXS0504',0,1,0)"));
}

void TestTwoQuery::init()
{
    // Globals are reset for every test: addButtonGuard lowers the role and rights, and the partner
    // test checks that dCurDisc and iCurUsePrice keep exactly 1.0 and 0.
    sOperRole = QStringLiteral("管理员权限");
    sOperRights.clear();
    dCurDisc = 1.0;
    iCurUsePrice = 0;
    m_host = new QWidget;
    auto *lay = new QVBoxLayout(m_host);
    m_box = new vui::PopupEdit(m_host);
    m_linkman = new QLineEdit(m_host);
    m_phone = new QLineEdit(m_host);
    m_adr = new QLineEdit(m_host);
    lay->addWidget(m_box);
    lay->addWidget(m_linkman);
    m_panel = new QWidget(m_host);
    auto *pl = new QVBoxLayout(m_panel);
    pl->setContentsMargins(0, 0, 0, 0);
    // The frame sits in the panel, and the panel is the box's popup, so a pick writes back into
    // m_box.
    m_frame = new TFrm_AA_TwoQuery(m_panel);
    pl->addWidget(m_frame);
    m_box->setPopupControl(m_panel);
    m_host->show();
    // Widths and visibleTo checks are read only after the host is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
}

void TestTwoQuery::cleanup()
{
    // Deleting the host also frees the grid that unitPickedIntoABillLineCell adds to its layout.
    delete m_host;
    m_host = nullptr;
}

void TestTwoQuery::setUp(const QString &source, const QString &key, const QString &fields, const QString &condition,
                         bool contacts)
{
    // The three contact edits are passed only when contacts is true; with them a partner pick
    // fills them and emits partnerPicked, without them it emits nothing.
    InitEntityPopup(m_frame, 0, nullptr, nullptr, nullptr, QString(), m_panel, m_box, contacts ? m_linkman : nullptr,
                    contacts ? m_phone : nullptr, contacts ? m_adr : nullptr, nullptr, source, key, fields, key, condition);
    // The load runs asynchronously, so FDM_Pop can be read only after IsBusy turns false, waiting
    // up to 10 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!m_frame->IsBusy(), 10000);
}

void TestTwoQuery::columnsBySource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("captions");
    // Captions must come in this exact order; the aa_department row shows that a source with no
    // own list gets just name and mnemonic.
    QTest::newRow("goods") << sFromGoods << QStringList{"产品编号", "产品名称", "规格型号", "单位", "单价"};
    QTest::newRow("partners") << "aa_company" << QStringList{"客户编号", "客户名称", "联系人", "联系电话", "地址"};
    QTest::newRow("units") << "aa_unit" << QStringList{"名称", "助记码", "计算公式"};
    QTest::newRow("staff") << "aa_staff" << QStringList{"员工编号", "员工姓名", "助记码"};
    QTest::newRow("other") << "aa_department" << QStringList{"名称", "助记码"};
}

void TestTwoQuery::columnsBySource()
{
    QFETCH(QString, source);
    QFETCH(QStringList, captions);
    QStringList got;
    // ColumnsFor is static, so no frame or data is needed.
    for (const auto &c : TFrm_AA_TwoQuery::ColumnsFor(source))
        got << c.caption;
    QCOMPARE(got, captions);
}

void TestTwoQuery::searchTexts()
{
    // An empty search still yields a valid where clause.
    QCOMPARE(TFrm_AA_TwoQuery::SearchWhere(QStringLiteral("aa_unit"), QString()), QStringLiteral(" 1=1"));
    const QString e = QStringLiteral(" escape '\\'");
    // "\\" in the C++ literal is one backslash, so each like ends with escape '\'. A unit is
    // searched by name and namecode; a company adds tablecode, linkman, phone and adr around that
    // pair.
    QCOMPARE(TFrm_AA_TwoQuery::SearchWhere(QStringLiteral("aa_unit"), QStringLiteral("米")),
             " ( a.name like '%米%'" + e + " or a.namecode like '%米%'" + e + ")");
    QCOMPARE(TFrm_AA_TwoQuery::SearchWhere(QStringLiteral("aa_company"), QStringLiteral("x")),
             " (( a.name like '%x%'" + e + " or a.namecode like '%x%'" + e + ") or a.tablecode like '%x%'" + e
                 + " or a.linkman like '%x%'" + e + " or a.phone like '%x%'" + e + " or a.adr like '%x%'" + e + ")");
    QVERIFY(TFrm_AA_TwoQuery::SearchWhere(sFromGoods, QStringLiteral("x")).contains(" a.brand_name like '%x%'" + e));
    // Wildcards typed by the operator match themselves.
    QVERIFY(TFrm_AA_TwoQuery::SearchWhere(QStringLiteral("aa_unit"), QStringLiteral("5%_")).contains(QStringLiteral("'%5\\%\\_%'")));
}

void TestTwoQuery::staffForTheLogin()
{
    setUp(QStringLiteral("aa_staff"), QStringLiteral("staffid"), QStringLiteral("staffid,tablecode,name,namecode,department_name"),
          QStringLiteral("loginflag=1"));
    // The loginflag=1 condition hides the add button and gives the panel a width of 400.
    QVERIFY(!m_frame->SpBtAdd->isVisibleTo(m_frame));
    QCOMPARE(m_panel->width(), 400);
    QVERIFY(m_frame->FDM_Pop.rowCount() >= 1);
    // admin is expected as the first row; it comes from the test data file, not from initTestCase.
    QCOMPARE(m_frame->FDM_Pop.value(0, QStringLiteral("name")).toString(), QStringLiteral("admin"));
    // The next set-up with another condition shows the add button again.
    setUp(QStringLiteral("aa_staff"), QStringLiteral("staffid"), QStringLiteral("staffid,tablecode,name,department_name"),
          QStringLiteral("ywy_flag=1"));
    QVERIFY(m_frame->SpBtAdd->isVisibleTo(m_frame));
}

void TestTwoQuery::partnerPickFillsTheContactBoxes()
{
    // The box's tag before set-up becomes PickedId, as checked below.
    m_box->setTag(7);
    setUp(QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("*"), QStringLiteral("customerflag=1"),
          true);
    // Partner lists are wider than staff lists: 600 against 400.
    QCOMPARE(m_panel->width(), 600);
    QStringList names;
    for (int r = 0; r < m_frame->FDM_Pop.rowCount(); ++r)
        names << m_frame->FDM_Pop.value(r, QStringLiteral("name")).toString();
    QCOMPARE(names, (QStringList{"O'Neil图文", "蓝天广告"}));   // in use and customers only
    QCOMPARE(m_frame->PickedId, 7);
    m_frame->SetCurrentRow(0);
    QSignalSpy pricing(m_frame, &TFrm_AA_TwoQuery::partnerPicked);
    // Picks the current row, which is 501 after SetCurrentRow(0).
    m_frame->SelectEntityItem();
    QCOMPARE(m_box->text(), QStringLiteral("O'Neil图文"));
    // The tag takes the picked row's key, companyid 501.
    QCOMPARE(m_box->tag(), 501);
    QCOMPARE(m_linkman->text(), QStringLiteral("王五"));
    QCOMPARE(m_phone->text(), QStringLiteral("138"));
    QCOMPARE(m_adr->text(), QStringLiteral("东街1号"));
    // The partner's discount and price mode go to the box's frame, never to the process.
    QCOMPARE(pricing.count(), 1);
    // The signal carries row 501's disc 0.9 and useprice 2.
    QCOMPARE(pricing.at(0).at(0).toDouble(), 0.9);
    QCOMPARE(pricing.at(0).at(1).toInt(), 2);
    QCOMPARE(dCurDisc, 1.0);
    QCOMPARE(iCurUsePrice, 0);
    // The caret is left after the picked name.
    QCOMPARE(m_box->lineEdit()->cursorPosition(), m_box->text().size());
}

void TestTwoQuery::searchWithAnApostrophe()
{
    setUp(QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("*"), QStringLiteral("customerflag=1"));
    // The apostrophe must reach the query escaped, else the search would fail instead of matching
    // one row.
    m_frame->Edit1->setText(QStringLiteral("O'Neil"));
    QTest::keyClick(m_frame->Edit1, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!m_frame->IsBusy(), 10000);
    // Only 501 matches, because 503 is left out by the list's filter.
    QCOMPARE(m_frame->FDM_Pop.rowCount(), 1);
    QCOMPARE(m_frame->FDM_Pop.value(0, QStringLiteral("companyid")).toInt(), 501);
    // Without contact boxes (a report's partner box) no bill's price rules are touched.
    QSignalSpy pricing(m_frame, &TFrm_AA_TwoQuery::partnerPicked);
    m_frame->SelectEntityItem();
    QCOMPARE(m_box->text(), QStringLiteral("O'Neil图文"));
    // This set-up passed no contact edits, so no partnerPicked is emitted.
    QCOMPARE(pricing.count(), 0);
}

void TestTwoQuery::emptyListPicksNothing()
{
    // An old text and tag that the empty pick below must wipe.
    m_box->setText(QStringLiteral("旧值"));
    m_box->setTag(9);
    setUp(QStringLiteral("aa_unit"), QStringLiteral("unitid"), QStringLiteral("*"), QStringLiteral("name='没有这个单位'"));
    QCOMPARE(m_frame->FDM_Pop.rowCount(), 0);
    // With no rows the pick clears the box, text empty and tag 0, instead of keeping the old
    // value.
    m_frame->SelectEntityItem();
    QCOMPARE(m_box->text(), QString());
    QCOMPARE(m_box->tag(), 0);
}

void TestTwoQuery::clearAndClose()
{
    m_box->setText(QStringLiteral("张"));
    m_box->setTag(3);
    setUp(QStringLiteral("aa_unit"), QStringLiteral("unitid"), QStringLiteral("*"), QString());
    // Close leaves the box as it was; only Clear empties the text and sets the tag to 0.
    m_frame->SpBtCloseClick();
    QCOMPARE(m_box->text(), QStringLiteral("张"));
    QCOMPARE(m_box->tag(), 3);
    m_frame->SpBtClearClick();
    QCOMPARE(m_box->text(), QString());
    QCOMPARE(m_box->tag(), 0);
    // A unit picked in a box sets the box's key.
    setUp(QStringLiteral("aa_unit"), QStringLiteral("unitid"), QStringLiteral("*"), QString());
    // Row 3 needs the data file to hold at least four units.
    m_frame->SetCurrentRow(3);
    m_frame->SelectEntityItem();
    QCOMPARE(m_box->tag(), m_frame->FDM_Pop.value(3, QStringLiteral("unitid")).toInt());
}

void TestTwoQuery::addButtonGuard_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<QString>("text");
    // Shared head of the refusal text; the report row expects no box, since a combined
    // customer-or-supplier condition gets no add guard text.
    const QString head = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->");
    QTest::newRow("staff") << "aa_staff" << "ywy_flag=1" << head + "员工目录中添加【新增】权限！";
    QTest::newRow("customers") << "aa_company" << "customerflag=1" << head + "客户目录中添加【新增】权限！";
    QTest::newRow("suppliers") << "aa_company" << "providerflag=1" << head + "外协目录中添加【新增】权限！";
    QTest::newRow("goods") << sFromGoods << "1=1" << head + "产品目录中添加【新增】权限！";
    QTest::newRow("units") << "aa_unit" << "" << head + "计量单位中添加【新增】权限！";
    QTest::newRow("partners of a report") << "aa_company" << "customerflag=1 or providerflag=1" << "";
}

void TestTwoQuery::addButtonGuard()
{
    QFETCH(QString, source);
    QFETCH(QString, condition);
    QFETCH(QString, text);
    // Each source's key field; anything that is not goods, units or staff is a company.
    const QString key = source == sFromGoods ? QStringLiteral("goodsid")
                                              : source == QLatin1String("aa_unit")
                                                    ? QStringLiteral("unitid")
                                                    : source == QLatin1String("aa_staff") ? QStringLiteral("staffid")
                                                                                           : QStringLiteral("companyid");
    // Goods need their own field list; the other sources take every column.
    const QString fields = source == sFromGoods ? sFldGoods : QStringLiteral("*");
    setUp(source, key, fields, condition);
    // A non-admin role with this rights string is refused for every source that expects a box.
    sOperRole = QStringLiteral("其他权限");
    sOperRights = QStringLiteral("0100102");
    QString editor;
    for (const QString &cls : {kStaffEditor, kCustomerEditor, kSupplierEditor, kGoodsEditor, kUnitEditor})
        RegisterPickerEditor(cls, [&editor, cls, this](const PickerEditorArgs &a) {
            editor = cls;
            QCOMPARE(a.targetView, m_frame->cxGrid1);   // the saved record lands in the list
        });
    QCOMPARE(answerNextBox([this]() { m_frame->SpBtAddClick(); }), text);
    // A refusal opens no editor at all.
    QCOMPARE(editor, QString());
    // With the right the editor of the record kind opens.
    sOperRole = QStringLiteral("管理员权限");
    answerNextBox([this]() { m_frame->SpBtAddClick(); });
    if (!text.isEmpty())
        QVERIFY(editor.startsWith(QStringLiteral("TFrm_AA_")));
    else
        QCOMPARE(editor, QString());
    // Registering nullptr removes the stubs so later tests see no fake editors.
    for (const QString &cls : {kStaffEditor, kCustomerEditor, kSupplierEditor, kGoodsEditor, kUnitEditor})
        RegisterPickerEditor(cls, nullptr);
}

// The unit cell of a bill line: the pick writes key, name and formula, the cell's own editor does
// not write its old text back, and the next cell is edited; a clear empties the key with the name.
void TestTwoQuery::unitPickedIntoABillLineCell()
{
    // One bill line with unit key 1 and name 个, which the pick and the clear below overwrite.
    vdb::MemTable lines;
    lines.setFields({{QStringLiteral("unitid"), vdb::FieldType::Integer},
                     {QStringLiteral("by_goodsunit"), vdb::FieldType::Text},
                     {QStringLiteral("by_calcformula"), vdb::FieldType::Text},
                     {QStringLiteral("remark"), vdb::FieldType::Text}});
    lines.append();
    lines.setFieldValue(QStringLiteral("unitid"), 1);
    lines.setFieldValue(QStringLiteral("by_goodsunit"), QStringLiteral("个"));
    lines.post();
    auto *grid = new vgrid::DataGrid(m_host);
    vgrid::GridColumn unit = vgrid::GridColumn::text(QStringLiteral("by_goodsunit"), QStringLiteral("单位"), 80);
    // A popup editor 600 wide whose picker writes into lines through EntityCellPopup, bound to the
    // by_goodsunit field and the aa_unit source keyed by unitid.
    unit.editor = vgrid::EditorKind::Popup;
    unit.popupWidth = 600;
    unit.popup = EntityCellPopup(&lines, grid, QStringLiteral("by_goodsunit"), QStringLiteral("aa_unit"),
                                 QStringLiteral("unitid"), QStringLiteral("*"));
    grid->setColumns({unit, vgrid::GridColumn::text(QStringLiteral("remark"), QStringLiteral("备注"), 120)});
    grid->setTable(&lines);
    m_host->layout()->addWidget(grid);
    grid->show();
    QTableView *tv = grid->view();
    // Starts editing the unit cell, waits until focus leaves the table view for the cell editor,
    // opens the popup with F4, then looks across every top-level window for a visible picker in
    // GridMode 1 whose load has ended; returns null if no editor gets focus.
    const auto openPicker = [&]() -> TFrm_AA_TwoQuery * {
        grid->setCurrentRow(0, 0);
        tv->edit(tv->currentIndex());
        if (!QTest::qWaitFor([&]() { return QApplication::focusWidget() && QApplication::focusWidget() != tv; }))
            return nullptr;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
        TFrm_AA_TwoQuery *found = nullptr;
        QTest::qWaitFor([&]() {
            for (QWidget *w : QApplication::topLevelWidgets())
                for (auto *f : w->findChildren<TFrm_AA_TwoQuery *>())
                    if (f->isVisible() && f->GridMode == 1)
                        found = f;
            return found && !found->IsBusy();
        }, 10000);
        return found;
    };
    TFrm_AA_TwoQuery *f = openPicker();
    QVERIFY(f);
    f->Edit1->setText(QStringLiteral("平方米"));
    // Return in the search box runs the search, and the picker is busy until its rows come.
    QTest::keyClick(f->Edit1, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!f->IsBusy(), 10000);
    QVERIFY(f->FDM_Pop.rowCount() >= 1);
    // Key and formula of the first hit, to compare with what the pick writes into the line.
    const int id = f->FDM_Pop.value(0, QStringLiteral("unitid")).toInt();
    const QString formula = f->FDM_Pop.value(0, QStringLiteral("calcformula")).toString();
    // Return in the picker's grid picks its current row, which is row 0 after the search.
    QTest::keyClick(f->cxGrid1->view(), Qt::Key_Return);
    QTRY_COMPARE(lines.value(0, QStringLiteral("by_goodsunit")).toString(), QStringLiteral("平方米"));
    QCOMPARE(lines.value(0, QStringLiteral("unitid")).toInt(), id);
    QCOMPARE(lines.value(0, QStringLiteral("by_calcformula")).toString(), formula);
    // After the pick the grid moves on to the remark column and edits it.
    QCOMPARE(grid->currentColumn(), 1);
    QTRY_VERIFY(QApplication::focusWidget() && tv->viewport()->isAncestorOf(QApplication::focusWidget()));
    // Esc leaves the remark editor, so openPicker can start on the unit cell again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    f = openPicker();
    QVERIFY(f);
    // Clear empties the name and sets key and formula to null, not to 0 or an empty string.
    f->SpBtClear->click();
    QTRY_COMPARE(lines.value(0, QStringLiteral("by_goodsunit")).toString(), QString());
    QVERIFY(lines.value(0, QStringLiteral("unitid")).isNull());
    QVERIFY(lines.value(0, QStringLiteral("by_calcformula")).isNull());
    // lines is a local that dies at return while the grid lives on until cleanup, so the popup is
    // closed and the table is detached first.
    grid->closePopup();
    grid->setTable(nullptr);
}

// Creates the QApplication that the widgets and modal boxes above need, then runs the slots.
QTEST_MAIN(TestTwoQuery)
#include "test_aa_twoquery.moc"
