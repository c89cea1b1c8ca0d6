// The one-column picker on a real data file: a popup box opened with the Down arrow, search,
// the first page only, picks into a box and into a bill-line cell, clear and close, and the
// add button with and without the right, through the editor registry and a real editor.
#include "TestSupport.h"

#include "billframe/AA_OneQuery.h"
#include "billframe/PickerEditors.h"
#include "core/Globals.h"
#include "platform/db/Database.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"
#include "staff/AA_BaseEdit1.h"
#include "staff/StaffEditors.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {
void execSql(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    c.exec(sql, p);
}

// Runs action while every message box that opens is answered; returns their texts.
QStringList answerBoxes(const std::function<void()> &action)
{
    QStringList texts;
    QTimer t;
    t.setInterval(10);
    QObject::connect(&t, &QTimer::timeout, [&]() {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            texts << box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    t.start();
    action();
    return texts;
}

void shot(QWidget *w, const QString &name)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("VEL_SHOT_DIR"));
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QStringList names(const vdb::MemTable &t)
{
    QStringList l;
    for (int r = 0; r < t.rowCount(); ++r)
        l << t.value(r, QStringLiteral("name")).toString();
    return l;
}

TFrm_AA_OneQuery *openCellPicker()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        for (auto *f : w->findChildren<TFrm_AA_OneQuery *>())
            if (f->isVisible() && f->GridMode == 1)
                return f;
    return nullptr;
}
} // namespace

class TestOneQuery : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void downOpensTheListAndCtrlEnterPicks();
    void searchByNameOrMnemonic_data();
    void searchByNameOrMnemonic();
    void onlyTheFirstPageIsListed();
    void theLastSearchWins();
    void pickFromAnEmptyListEmptiesTheBox();
    void clearAndClose();
    void dictionaryCaptions_data();
    void dictionaryCaptions();
    void addButton_data();
    void addButton();
    void addOpensTheRealItemEditor();
    void pickIntoABillLineCell();
    void pickWithoutLinesAppendsOne();
    void clearInAGridOnlyEmptiesTheTarget();

private:
    void openBox(const QString &table, const QString &key, const QString &extra = QString());
    // Edits the cell (row, column) of the line grid and drops its picker down with F4; the
    // picker once loaded, or nullptr.
    TFrm_AA_OneQuery *dropCellPicker(int row, int column);
    void waitLoaded();
    std::unique_ptr<TestProgramDir> m_dir;
    QWidget *m_host = nullptr;
    vui::PopupEdit *m_box = nullptr;
    QWidget *m_panel = nullptr;
    TFrm_AA_OneQuery *m_frame = nullptr;
    // A bill-line grid.
    vdb::MemTable m_lines;
    vgrid::DataGrid *m_grid = nullptr;
};

void TestOneQuery::initTestCase()
{
    m_dir = std::make_unique<TestProgramDir>();
    QVERIFY2(m_dir->ok(), qPrintable(m_dir->error()));
    execSql(QStringLiteral("insert into aa_texture(textureid,name,namecode,defaultflag,useflag) values(20,'O''Neil纸','ONZ',0,0)"));
    execSql(QStringLiteral("insert into aa_texture(textureid,name,namecode,defaultflag,useflag) values(21,'停用材料','TYCL',0,1)"));
    execSql(QStringLiteral("insert into aa_texture(textureid,name,namecode,defaultflag,useflag) values(22,'100%纯棉','BFB',0,0)"));
    execSql(QStringLiteral("insert into aa_texture(textureid,name,namecode,defaultflag,useflag) values(23,'1000纯棉','QCM',0,0)"));
}

void TestOneQuery::init()
{
    sOperRole = QStringLiteral("管理员权限");
    sOperRights.clear();
    iPageSize = 30;
    m_host = new QWidget;
    m_host->resize(500, 400);
    auto *lay = new QVBoxLayout(m_host);
    m_box = new vui::PopupEdit(m_host);
    m_box->setTextReadOnly(true);
    lay->addWidget(m_box);
    m_panel = new QWidget(m_host);
    auto *pl = new QVBoxLayout(m_panel);
    pl->setContentsMargins(0, 0, 0, 0);
    m_frame = new TFrm_AA_OneQuery(m_panel);
    pl->addWidget(m_frame);

    m_lines.close();
    m_lines.setFields({{QStringLiteral("texture_name"), vdb::FieldType::Text},
                       {QStringLiteral("craftwork_name"), vdb::FieldType::Text},
                       {QStringLiteral("remark"), vdb::FieldType::Text}});
    m_grid = new vgrid::DataGrid(m_host);
    vgrid::GridColumn texture = vgrid::GridColumn::text(QStringLiteral("texture_name"), QStringLiteral("材料"), 120);
    texture.editor = vgrid::EditorKind::Popup;
    texture.popup = DictionaryCellPopup(&m_lines, m_grid, QStringLiteral("texture_name"), QStringLiteral("aa_texture"),
                                        QStringLiteral("textureid"));
    vgrid::GridColumn craft = vgrid::GridColumn::text(QStringLiteral("craftwork_name"), QStringLiteral("工艺"), 120);
    craft.editor = vgrid::EditorKind::Popup;
    craft.popup = DictionaryCellPopup(&m_lines, m_grid, QStringLiteral("craftwork_name"), QStringLiteral("aa_craftwork"),
                                      QStringLiteral("craftworkid"));
    m_grid->setColumns({texture, craft, vgrid::GridColumn::text(QStringLiteral("remark"), QStringLiteral("备注"), 120)});
    m_grid->setTable(&m_lines);
    lay->addWidget(m_grid, 1);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host));
    QApplication::setActiveWindow(m_host);
}

void TestOneQuery::cleanup()
{
    m_grid->closePopup();
    delete m_host;
    m_host = nullptr;
    QApplication::processEvents();
}

void TestOneQuery::waitLoaded()
{
    QTRY_VERIFY_WITH_TIMEOUT(!m_frame->IsBusy(), 10000);
}

void TestOneQuery::openBox(const QString &table, const QString &key, const QString &extra)
{
    AttachDictionaryBox(m_frame, m_panel, m_box, table, key, extra);
    m_box->setFocus();
    QTest::keyClick(m_box->lineEdit(), Qt::Key_Down);
    QVERIFY(m_box->isPopupVisible());
    waitLoaded();
}

TFrm_AA_OneQuery *TestOneQuery::dropCellPicker(int row, int column)
{
    m_grid->setCurrentRow(row, column);
    QTableView *tv = m_grid->view();
    tv->edit(tv->currentIndex());
    if (!QTest::qWaitFor([tv]() { return QApplication::focusWidget() && QApplication::focusWidget() != tv; }))
        return nullptr;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    TFrm_AA_OneQuery *f = nullptr;
    QTest::qWaitFor([&f]() { return (f = openCellPicker()) != nullptr && !f->IsBusy(); }, 10000);
    return f;
}

void TestOneQuery::downOpensTheListAndCtrlEnterPicks()
{
    m_box->setText(QStringLiteral("旧"));
    m_box->setTag(99);
    openBox(QStringLiteral("aa_texture"), QStringLiteral("textureid"));
    QCOMPARE(m_frame->PickedId, 99);   // starts at the box's key
    // Rows in use, lowest key first.
    QCOMPARE(names(m_frame->FDM_Pop),
             (QStringList{"写真纸", "喷绘布", "PVC板", "KT板", "铜版纸", "车身贴", "亚克力", "O'Neil纸", "100%纯棉", "1000纯棉"}));
    QTRY_VERIFY(m_frame->Edit1->hasFocus());
    QVERIFY(!m_frame->cxGrid1->view()->horizontalHeader()->isVisible());
    shot(m_host->window(), QStringLiteral("onequery_box"));
    if (QWidget *popup = m_panel->window(); popup != m_host)
        shot(popup, QStringLiteral("onequery_popup"));
    // Down and Up walk the list from the search box; Ctrl+Enter picks.
    QTest::keyClick(m_frame->Edit1, Qt::Key_Down);
    QTest::keyClick(m_frame->Edit1, Qt::Key_Down);
    QTest::keyClick(m_frame->Edit1, Qt::Key_Up);
    QTest::keyClick(m_frame->Edit1, Qt::Key_Return, Qt::ControlModifier);
    QCOMPARE(m_box->text(), QStringLiteral("喷绘布"));
    QCOMPARE(m_box->tag(), 2);
    QVERIFY(!m_box->isPopupVisible());
    QCOMPARE(m_box->lineEdit()->cursorPosition(), m_box->text().size());
    // Enter in the list picks as well.
    QTest::keyClick(m_box->lineEdit(), Qt::Key_Down);
    waitLoaded();
    m_frame->SetCurrentRow(3);
    QTest::keyClick(m_frame->cxGrid1->view(), Qt::Key_Return);
    QCOMPARE(m_box->text(), QStringLiteral("KT板"));
    QCOMPARE(m_box->tag(), 4);
}

void TestOneQuery::searchByNameOrMnemonic_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("name") << "纸" << QStringList{"写真纸", "铜版纸", "O'Neil纸"};
    QTest::newRow("mnemonic, any case") << "phb" << QStringList{"喷绘布"};
    QTest::newRow("apostrophe") << "O'Neil" << QStringList{"O'Neil纸"};
    QTest::newRow("percent sign is literal") << "100%" << QStringList{"100%纯棉"};
    QTest::newRow("underscore is literal") << "_" << QStringList{};
    QTest::newRow("empty lists all") << "" << QStringList{"写真纸", "喷绘布", "PVC板", "KT板", "铜版纸", "车身贴", "亚克力",
                                                        "O'Neil纸", "100%纯棉", "1000纯棉"};
}

void TestOneQuery::searchByNameOrMnemonic()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, found);
    openBox(QStringLiteral("aa_texture"), QStringLiteral("textureid"));
    m_frame->Edit1->setText(typed);
    QTest::keyClick(m_frame->Edit1, Qt::Key_Return);
    waitLoaded();
    QCOMPARE(names(m_frame->FDM_Pop), found);
    QVERIFY(m_box->isPopupVisible());   // Enter in the search box only searches
}

void TestOneQuery::onlyTheFirstPageIsListed()
{
    iPageSize = 3;
    openBox(QStringLiteral("aa_texture"), QStringLiteral("textureid"));
    QCOMPARE(names(m_frame->FDM_Pop), (QStringList{"写真纸", "喷绘布", "PVC板"}));
    // Searching reaches what lies beyond the first page.
    m_frame->Edit1->setText(QStringLiteral("亚克力"));
    m_frame->SpBtSearchClick();
    waitLoaded();
    QCOMPARE(names(m_frame->FDM_Pop), QStringList{"亚克力"});
}

void TestOneQuery::theLastSearchWins()
{
    openBox(QStringLiteral("aa_texture"), QStringLiteral("textureid"));
    for (int i = 0; i < 5; ++i) {
        m_frame->Edit1->setText(QStringLiteral("纸"));
        m_frame->SpBtSearchClick();
        m_frame->Edit1->setText(QStringLiteral("亚克力"));
        m_frame->SpBtSearchClick();
        waitLoaded();
        QCOMPARE(names(m_frame->FDM_Pop), QStringList{"亚克力"});
    }
}

void TestOneQuery::pickFromAnEmptyListEmptiesTheBox()
{
    m_box->setText(QStringLiteral("旧"));
    m_box->setTag(5);
    openBox(QStringLiteral("aa_texture"), QStringLiteral("textureid"));
    m_frame->Edit1->setText(QStringLiteral("没有这种材料"));
    m_frame->SpBtSearchClick();
    waitLoaded();
    QCOMPARE(m_frame->FDM_Pop.rowCount(), 0);
    m_frame->SelectDictionaryItem();
    QCOMPARE(m_box->text(), QString());
    QCOMPARE(m_box->tag(), 0);
}

void TestOneQuery::clearAndClose()
{
    m_box->setText(QStringLiteral("业务部"));
    m_box->setTag(1);
    openBox(QStringLiteral("aa_department"), QStringLiteral("departmentid"));
    QCOMPARE(names(m_frame->FDM_Pop), (QStringList{"业务部", "设计部", "制作部"}));
    QTest::keyClick(m_frame->Edit1, Qt::Key_Escape);   // as 退出
    QVERIFY(!m_box->isPopupVisible());
    QCOMPARE(m_box->text(), QStringLiteral("业务部"));
    QCOMPARE(m_box->tag(), 1);
    QTest::keyClick(m_box->lineEdit(), Qt::Key_Down);
    waitLoaded();
    m_frame->SpBtClose->click();
    QCOMPARE(m_box->text(), QStringLiteral("业务部"));
    QCOMPARE(m_box->tag(), 1);
    QTest::keyClick(m_box->lineEdit(), Qt::Key_Down);
    waitLoaded();
    m_frame->SpBtClear->click();
    QVERIFY(!m_box->isPopupVisible());
    QCOMPARE(m_box->text(), QString());
    QCOMPARE(m_box->tag(), 0);
}

void TestOneQuery::dictionaryCaptions_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("list");
    QTest::newRow("materials") << "aa_texture" << "" << "材料" << "材料类型";
    QTest::newRow("areas") << "aa_carea" << "" << "区域" << "客户区域";
    QTest::newRow("receipt items") << "aa_chargeitem" << " typeflag=0" << "项目" << "收款项目";
    QTest::newRow("payment items") << "aa_chargeitem" << " typeflag=1" << "项目" << "付款项目";
}

void TestOneQuery::dictionaryCaptions()
{
    QFETCH(QString, table);
    QFETCH(QString, extra);
    QFETCH(QString, item);
    QFETCH(QString, list);
    const QString key = table.mid(3) + QStringLiteral("id");
    InitDictionaryPopup(m_frame, 0, nullptr, nullptr, nullptr, QString(), m_panel, m_box, table, key,
                        QStringLiteral("*"), key, extra);
    waitLoaded();
    QCOMPARE(m_frame->ItemCaption, item);
    QCOMPARE(m_frame->ListCaption, list);
    QCOMPARE(m_frame->ItemKeyColumn, key);
    if (!extra.isEmpty()) {
        vdb::Connection c(sConDefData);
        QCOMPARE(m_frame->FDM_Pop.rowCount(),
                 c.scalar(QStringLiteral("select count(*) from aa_chargeitem where useflag=0 and") + extra).toInt());
    }
}

void TestOneQuery::addButton_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("editor");
    QTest::addColumn<QString>("denied");
    const QString head = QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->");
    QTest::newRow("departments") << "aa_department" << "0100303" << kDepartmentEditor << head + "部门目录中添加【新增】权限！";
    QTest::newRow("dictionary") << "aa_texture" << "0100103" << kDictionaryItemEditor << head + "系统字典中添加【新增】权限！";
}

void TestOneQuery::addButton()
{
    QFETCH(QString, table);
    QFETCH(QString, right);
    QFETCH(QString, editor);
    QFETCH(QString, denied);
    QString opened;
    PickerEditorArgs got;
    for (const QString &cls : {kDepartmentEditor, kDictionaryItemEditor})
        RegisterPickerEditor(cls, [&opened, &got, cls](const PickerEditorArgs &a) {
            opened = cls;
            got = a;
        });
    openBox(table, table.mid(3) + QStringLiteral("id"));
    sOperRole = QStringLiteral("其他权限");
    sOperRights = QStringLiteral("0100302,0100102");
    QCOMPARE(answerBoxes([this]() { m_frame->SpBtAdd->click(); }), QStringList{denied});
    QCOMPARE(opened, QString());
    sOperRights += QLatin1Char(',') + right;
    QCOMPARE(answerBoxes([this]() { m_frame->SpBtAdd->click(); }), QStringList());
    QCOMPARE(opened, editor);
    QCOMPARE(got.targetView, m_frame->cxGrid1);
    QCOMPARE(got.owner, static_cast<QWidget *>(m_frame));
    if (editor == kDictionaryItemEditor) {
        QCOMPARE(got.listCaption, QStringLiteral("材料类型"));
        QCOMPARE(got.itemCaption, QStringLiteral("材料"));
        QCOMPARE(got.table, QStringLiteral("aa_texture"));
        QCOMPARE(got.nameColumn, QStringLiteral("name"));
        QCOMPARE(got.keyColumn, QStringLiteral("textureid"));
    }
    for (const QString &cls : {kDepartmentEditor, kDictionaryItemEditor})
        RegisterPickerEditor(cls, nullptr);
    QVERIFY(!HasPickerEditor(kDepartmentEditor));
    // Without a registered editor the operator is told, nothing else happens.
    sOperRole = QStringLiteral("管理员权限");
    QCOMPARE(answerBoxes([this]() { m_frame->SpBtAdd->click(); }), QStringList{QStringLiteral("该功能窗口尚未提供。")});
}

void TestOneQuery::addOpensTheRealItemEditor()
{
    RegisterStaffEditors();
    openBox(QStringLiteral("aa_color"), QStringLiteral("colorid"));
    const int before = m_frame->FDM_Pop.rowCount();
    QString title, label;
    QTimer t;
    t.setInterval(20);
    connect(&t, &QTimer::timeout, [&]() {
        auto *e = qobject_cast<TFrm_AA_BaseEdit1 *>(QApplication::activeModalWidget());
        if (!e || e->IsBusy() || !title.isEmpty())
            return;
        title = e->windowTitle();
        label = e->Label4->text();
        e->Edit1->setText(QStringLiteral("孔雀蓝"));
        e->BitBtn2->click();
    });
    t.start();
    m_frame->SpBtAdd->click();
    t.stop();
    QCOMPARE(title, QStringLiteral("颜色"));
    QCOMPARE(label, QStringLiteral("颜色："));
    // The saved colour shows in the list at once and can be picked.
    QCOMPARE(m_frame->FDM_Pop.rowCount(), before + 1);
    const int row = m_frame->FDM_Pop.find(QStringLiteral("name"), QStringLiteral("孔雀蓝"));
    QVERIFY(row >= 0);
    vdb::Connection c(sConDefData);
    QCOMPARE(m_frame->FDM_Pop.value(row, QStringLiteral("colorid")).toInt(),
             c.scalar(QStringLiteral("select colorid from aa_color where name='孔雀蓝'")).toInt());
    for (const QString &cls : {kDepartmentEditor, kDictionaryItemEditor, kStaffEditor})
        RegisterPickerEditor(cls, nullptr);
}

void TestOneQuery::pickIntoABillLineCell()
{
    m_lines.append();
    m_lines.setFieldValue(QStringLiteral("texture_name"), QStringLiteral("写真纸"));
    m_lines.post();
    m_lines.append();
    m_lines.setFieldValue(QStringLiteral("texture_name"), QStringLiteral("铜版纸"));
    m_lines.post();
    // The cell editor of the first line's material drops its picker down (F4).
    QTableView *tv = m_grid->view();
    TFrm_AA_OneQuery *f = dropCellPicker(0, 0);
    QVERIFY(f);
    QCOMPARE(f->GridMode, 1);
    shot(f->window(), QStringLiteral("onequery_cell"));
    f->Edit1->setText(QStringLiteral("KT"));
    QTest::keyClick(f->Edit1, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(!f->IsBusy(), 10000);
    QTest::keyClick(f->Edit1, Qt::Key_Return, Qt::ControlModifier);
    // The line holds the pick (the cell's editor does not write its old text back) and the
    // next cell of the line is being edited.
    QTRY_COMPARE(m_lines.value(0, QStringLiteral("texture_name")).toString(), QStringLiteral("KT板"));
    QCOMPARE(m_lines.state(), vdb::MemTable::State::Browse);
    QCOMPARE(m_grid->currentRow(), 0);
    QCOMPARE(m_grid->currentColumn(), 1);
    QTRY_VERIFY(QApplication::focusWidget() && tv->viewport()->isAncestorOf(QApplication::focusWidget()));
    QCOMPARE(m_lines.value(1, QStringLiteral("texture_name")).toString(), QStringLiteral("铜版纸"));
    // The picker of the next cell opens from its editor.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    QTRY_VERIFY((f = openCellPicker()) != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(!f->IsBusy(), 10000);
    QCOMPARE(f->TargetField, QStringLiteral("craftwork_name"));
    f->SetCurrentRow(0);
    const QString craft = f->FDM_Pop.value(0, QStringLiteral("name")).toString();
    QVERIFY(!craft.isEmpty());
    QTest::keyClick(f->cxGrid1->view(), Qt::Key_Return);
    QTRY_COMPARE(m_lines.value(0, QStringLiteral("craftwork_name")).toString(), craft);
    QCOMPARE(m_grid->currentColumn(), 2);
    // From the last column of a line the pick moves to the next line.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    m_lines.moveTo(0);
    InitDictionaryPopup(m_frame, 1, &m_lines, m_grid, m_grid, QStringLiteral("remark"), nullptr, nullptr,
                        QStringLiteral("aa_texture"), QStringLiteral("textureid"), QStringLiteral("*"),
                        QStringLiteral("textureid"), QString());
    waitLoaded();
    m_frame->SelectDictionaryItem();
    QCOMPARE(m_lines.value(0, QStringLiteral("remark")).toString(), QStringLiteral("写真纸"));
    QCOMPARE(m_grid->currentRow(), 1);
}

void TestOneQuery::pickWithoutLinesAppendsOne()
{
    InitDictionaryPopup(m_frame, 1, &m_lines, m_grid, m_grid, QStringLiteral("remark"), nullptr, nullptr,
                        QStringLiteral("aa_texture"), QStringLiteral("textureid"), QStringLiteral("*"),
                        QStringLiteral("textureid"), QString());
    waitLoaded();
    m_frame->SetCurrentRow(1);
    m_frame->SelectDictionaryItem();
    QCOMPARE(m_lines.rowCount(), 1);
    QCOMPARE(m_lines.value(0, QStringLiteral("remark")).toString(), QStringLiteral("喷绘布"));
    QVERIFY(m_lines.value(0, QStringLiteral("texture_name")).toString().isEmpty());
}

void TestOneQuery::clearInAGridOnlyEmptiesTheTarget()
{
    m_lines.append();
    m_lines.setFieldValue(QStringLiteral("texture_name"), QStringLiteral("写真纸"));
    m_lines.setFieldValue(QStringLiteral("craftwork_name"), QStringLiteral("覆膜"));
    m_lines.post();
    m_lines.setLogChanges(true);
    // A clear is posted like a pick: the emptied field is what the line shows and saves.
    QTableView *tv = m_grid->view();
    TFrm_AA_OneQuery *f = dropCellPicker(0, 0);
    QVERIFY(f);
    f->SpBtClear->click();
    QTRY_COMPARE(m_lines.value(0, QStringLiteral("texture_name")).toString(), QString());
    QCOMPARE(m_lines.value(0, QStringLiteral("craftwork_name")).toString(), QStringLiteral("覆膜"));
    QCOMPARE(m_lines.state(), vdb::MemTable::State::Browse);
    QVERIFY(m_lines.hasChanges());
    // 新增 from a cell's picker: the popup may close under the editor without harm.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    f = dropCellPicker(0, 0);
    QVERIFY(f);
    bool opened = false;
    RegisterPickerEditor(kDictionaryItemEditor, [&opened](const PickerEditorArgs &a) {
        opened = true;
        QDialog d(a.owner);
        QTimer::singleShot(50, &d, &QDialog::accept);
        d.exec();
        QVERIFY(a.targetView);
        a.targetView->table()->rowCount();   // the list is still there
    });
    QPointer<TFrm_AA_OneQuery> guard(f);
    f->SpBtAdd->click();
    QVERIFY(opened);
    QTest::qWait(50);
    RegisterPickerEditor(kDictionaryItemEditor, nullptr);
    QCOMPARE(m_lines.value(0, QStringLiteral("craftwork_name")).toString(), QStringLiteral("覆膜"));
}

QTEST_MAIN(TestOneQuery)
#include "test_aa_onequery.moc"
