// The goods catalogue on real data files: the goods editor (numbering, duplicate codes, the
// input checks, customer and supplier prices saved with the goods in one transaction and
// loaded again), the goods list (state filter, search, paging, prices of the focused row,
// deletion, category change) and the rights denials.
#include "GoodsUi.h"
#include "PickerTestHelpers.h"
#include "TestSupport.h"

#include "core/Globals.h"
#include "core/widgets/Worker.h"
#include "goods/AA_GoodsEdit1.h"
#include "goods/AA_GoodsList.h"
#include "goods/AA_UnitEdit1.h"
#include "goods/GoodsEditors.h"
#include "billframe/PickerEditors.h"
#include "billframe/AA_PatchEdit1.h"
#include "platform/db/Database.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"
#include "billframe/AA_TwoQuery.h"
#include "core/widgets/Clt_GridCfg.h"
#include "core/widgets/GridLayouts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>
#include <memory>

using vdb::Connection;

namespace {

// Opens a new connection on the business definition for each call, so each check reads what the
// editors have committed; params bind in order to the "?" placeholders.
QVariant scalar(const QString &sql, const vdb::Params &params = {})
{
    Connection con(sConDefData);
    return con.scalar(sql, params);
}

// Runs one statement on a new connection; the tests use it to set up fixtures and to clean up
// afterwards.
void exec(const QString &sql, const vdb::Params &params = {})
{
    Connection con(sConDefData);
    con.exec(sql, params);
}

// A missing name yields a null value, which toInt turns into 0, so callers check for an id above
// 0.
int goodsIdOf(const QString &name)
{
    return scalar(QStringLiteral("select goodsid from aa_goods where name=?"), {name}).toInt();
}

// Adds a price row for a partner to the editor's customer (0) or supplier (1) table.
void addPriceRow(TFrm_AA_GoodsEdit1 *ed, int which, int companyId, double price, const QString &remark)
{
    // AddPriceRow appends a row to the chosen table; last() moves to it so that edit/post fill
    // that row and not another.
    ed->AddPriceRow(which);
    vdb::MemTable &t = which == 0 ? ed->FDM_Detail1 : ed->FDM_Detail2;
    t.last();
    t.edit();
    // A companyId of 0 leaves the partner empty, which checksAndDuplicates uses to trigger the
    // empty-partner refusal; 901 and 902 match the names of the fixture companies from
    // initTestCase.
    if (companyId) {
        t.setFieldValue(QStringLiteral("companyid"), companyId);
        t.setFieldValue(QStringLiteral("by_companyname"),
                        companyId == 901 ? QStringLiteral("星光广告") : QStringLiteral("彩虹印务"));
    }
    t.setFieldValue(QStringLiteral("price"), price);
    t.setFieldValue(QStringLiteral("remark"), remark);
    t.post();
}

} // namespace

class TestGoodsCatalogue : public QObject {
    Q_OBJECT
private slots:
    // Shared fixtures: customer 901, supplier 902 and two top-level categories 801 and 802;
    // sOperName is the operator that saves record in updateop, and unitId is read from the shipped
    // unit dictionary.
    void initTestCase()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        sOperName = QStringLiteral("张三");
        exec(QStringLiteral("insert into aa_company(companyid,tablecode,name,customerflag,providerflag) values(901,'K001','星光广告',1,0)"));
        exec(QStringLiteral("insert into aa_company(companyid,tablecode,name,customerflag,providerflag) values(902,'W001','彩虹印务',0,1)"));
        exec(QStringLiteral("insert into aa_goodstype(goodstypeid,parentid,name,levelcode,tablecode) values(801,0,'喷绘','01','01')"));
        exec(QStringLiteral("insert into aa_goodstype(goodstypeid,parentid,name,levelcode,tablecode) values(802,0,'印刷','02','02')"));
        unitId = scalar(QStringLiteral("select unitid from aa_unit where name='平方米'")).toInt();
    }
    // Each test starts as administrator with no rights string; rightsDenied overrides both.
    void init()
    {
        sOperRole = QStringLiteral("管理员权限");
        sOperRights.clear();
    }
    // Waits for background workers after each test so none outlives the windows it reports to.
    void cleanup() { WaitForAllWorkers(); }

    // 保存新增 numbers the goods, stores both price lists with it and clears the dialog;
    // 修改 loads them again, and 保存退出 writes the changed rows and columns only.
    void addThenEditWithPrices()
    {
        // Created first, so its timer is already answering message boxes when the commands below
        // open them.
        GoodsUi ui;
        TFrm_AA_GoodsList list;
        QSignalSpy loaded(&list, &TListWindow::listLoaded);
        list.resize(1200, 760);
        list.show();
        QVERIFY(loaded.wait(10000));
        const int before = list.FDM_Master1.rowCount();

        // Mode 0 opens an empty editor, shown by Edit10 reading "0" and, after a save, RecordId
        // returning to 0; mode 1 is used further down on the focused row.
        std::unique_ptr<TFrm_AA_GoodsEdit1> ed(list.CreateEditor(0));
        QVERIFY(ed);
        QSignalSpy edLoaded(ed.get(), &TFrm_AA_GoodsEdit1::loaded);
        QSignalSpy saved(ed.get(), &TFrm_AA_GoodsEdit1::saveDone);
        ed->show();
        QVERIFY(edLoaded.wait(10000));
        QCOMPARE(ed->Edit10->text(), QStringLiteral("0"));
        ed->Edit1->setText(QStringLiteral("户外喷绘布"));
        // Emitting editingFinished triggers the fill of Edit2, which is derived from the name.
        emit ed->Edit1->editingFinished();
        QCOMPARE(ed->Edit2->text(), QStringLiteral("HWPHB"));
        // The tag holds the unit key and the text its name; the edit pass later reads the key back
        // through tag().
        ed->Box_Unit->setTag(unitId);
        ed->Box_Unit->setText(QStringLiteral("平方米"));
        ed->Box_Goodstype->setTag(801);
        ed->Box_Goodstype->setText(QStringLiteral("喷绘"));
        ed->Edit10->setText(QStringLiteral("25.5"));
        // The checks below expect price2 and price3 to be 0, so these non-numeric and negative
        // inputs must not be stored as given.
        ed->Edit8->setText(QStringLiteral("abc"));
        ed->Edit9->setText(QStringLiteral("-3"));
        // The apostrophe checks that the remark is stored word for word.
        ed->Memo1->setPlainText(QStringLiteral("客户's 备注"));
        ed->CheckBox2->setChecked(true);
        // Two customer rows for the same partner are allowed; both are saved, as the count of 2
        // below shows.
        addPriceRow(ed.get(), 0, 901, 18.5, QStringLiteral("老客户"));
        addPriceRow(ed.get(), 0, 901, 19, QString());
        addPriceRow(ed.get(), 1, 902, 9.75, QStringLiteral("外协"));
        ed->PageControl1->setCurrentIndex(1);
        SaveShot(ed.get(), QStringLiteral("goodsedit_prices"));
        ed->PageControl1->setCurrentIndex(0);
        SaveShot(ed.get(), QStringLiteral("goodsedit"));
        // BitBtn1 is 保存新增; if saveDone never comes, the texts of any message boxes explain why.
        ed->BitBtn1->click();
        QVERIFY2(saved.wait(10000), qPrintable(ui.texts.join(QLatin1Char('|'))));
        // The editor is disabled while saving and must be enabled again before it is used for the
        // next item.
        QTRY_VERIFY(ed->isEnabled());

        const int id = goodsIdOf(QStringLiteral("户外喷绘布"));
        QVERIFY(id > 0);
        QVERIFY(!scalar(QStringLiteral("select tablecode from aa_goods where goodsid=?"), {id}).toString().isEmpty());
        QCOMPARE(scalar(QStringLiteral("select price from aa_goods where goodsid=?"), {id}).toDouble(), 25.5);
        QCOMPARE(scalar(QStringLiteral("select price2 from aa_goods where goodsid=?"), {id}).toDouble(), 0.0);
        QCOMPARE(scalar(QStringLiteral("select price3 from aa_goods where goodsid=?"), {id}).toDouble(), 0.0);
        QCOMPARE(scalar(QStringLiteral("select remark from aa_goods where goodsid=?"), {id}).toString(),
                 QStringLiteral("客户's 备注"));
        QCOMPARE(scalar(QStringLiteral("select myprocessflag from aa_goods where goodsid=?"), {id}).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("select goodstypeid from aa_goods where goodsid=?"), {id}).toInt(), 801);
        QCOMPARE(scalar(QStringLiteral("select updateop from aa_goods where goodsid=?"), {id}).toString(),
                 QStringLiteral("张三"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goodscprice where goodsid=? and companyid=901"), {id}).toInt(), 2);
        QCOMPARE(scalar(QStringLiteral("select price from aa_goodspprice where goodsid=? and companyid=902"), {id}).toDouble(), 9.75);
        // The dialog is ready for the next goods item: cleared, preset category, empty prices.
        QCOMPARE(ed->RecordId, 0);
        QCOMPARE(ed->Saved, 1);
        QVERIFY(ed->Edit1->text().isEmpty());
        QCOMPARE(ed->FDM_Detail1.rowCount(), 0);
        QCOMPARE(ed->FDM_Detail2.rowCount(), 0);
        QVERIFY(ed->isVisible());
        // The list shows the new row without a reload.
        QCOMPARE(list.FDM_Master1.rowCount(), before + 1);
        const int listRow = list.FDM_Master1.find(QStringLiteral("goodsid"), id);
        QVERIFY(listRow >= 0);
        QCOMPARE(list.FDM_Master1.value(listRow, QStringLiteral("by_goodsunit")).toString(), QStringLiteral("平方米"));
        // BitBtn3 closes the editor, and reset deletes it before the edit pass.
        ed->BitBtn3->click();
        ed.reset();

        // Edit: the prices come back; change one, delete the supplier row, rename.
        list.cxGrid1->setCurrentRow(listRow);
        ed.reset(list.CreateEditor(1));
        QVERIFY(ed);
        QSignalSpy edLoaded2(ed.get(), &TFrm_AA_GoodsEdit1::loaded);
        QSignalSpy saved2(ed.get(), &TFrm_AA_GoodsEdit1::saveDone);
        ed->show();
        QVERIFY(edLoaded2.wait(10000));
        QCOMPARE(ed->RecordId, id);
        QCOMPARE(ed->Edit1->text(), QStringLiteral("户外喷绘布"));
        QCOMPARE(ed->Box_Unit->tag(), unitId);
        QCOMPARE(ed->Box_Goodstype->text(), QStringLiteral("喷绘"));
        QVERIFY(ed->LB_UpdateLog->text().startsWith(QStringLiteral("张三最后更新于")));
        QCOMPARE(ed->FDM_Detail1.rowCount(), 2);
        QCOMPARE(ed->FDM_Detail1.value(0, QStringLiteral("by_companyname")).toString(), QStringLiteral("星光广告"));
        QCOMPARE(ed->FDM_Detail2.rowCount(), 1);
        ed->FDM_Detail1.moveTo(0);
        ed->FDM_Detail1.edit();
        ed->FDM_Detail1.setFieldValue(QStringLiteral("price"), 17);
        ed->FDM_Detail1.post();
        // Answers Yes to any confirmation the row deletion asks for.
        ui.answer = [](const QString &) { return QMessageBox::Yes; };
        ed->cxGrid3->setCurrentRow(0);
        // Deletes the focused supplier row (row 0 of cxGrid3).
        ed->DeletePriceRow(1);
        QCOMPARE(ed->FDM_Detail2.rowCount(), 0);
        ed->Edit1->setText(QStringLiteral("户外喷绘布(高清)"));
        // BitBtn2 is 保存退出: it saves and hides the editor.
        ed->BitBtn2->click();
        QVERIFY2(saved2.wait(10000), qPrintable(ui.texts.join(QLatin1Char('|'))));
        QTRY_VERIFY(!ed->isVisible());
        QCOMPARE(ed->Saved, 1);
        // The id is unchanged, so the rename was an update and not a new product.
        QCOMPARE(goodsIdOf(QStringLiteral("户外喷绘布(高清)")), id);
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goodspprice where goodsid=?"), {id}).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("select min(price) from aa_goodscprice where goodsid=?"), {id}).toDouble(), 17.0);
        // Two customer rows remain: the changed one (now 17) and the untouched one.
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goodscprice where goodsid=?"), {id}).toInt(), 2);
        // The list row is updated in place and its row count stays the same.
        QCOMPARE(list.FDM_Master1.value(listRow, QStringLiteral("name")).toString(), QStringLiteral("户外喷绘布(高清)"));
        QCOMPARE(list.FDM_Master1.rowCount(), before + 1);
    }

    // Opened on a product with prices, 保存新增 adds a copy with copies of the prices (a changed
    // and a deleted row included) and leaves the original's prices alone; the 保存退出 that
    // follows adds another product instead of writing over the original or the focused row.
    void saveNewFromAnEditedProduct()
    {
        // Product 720 with two customer prices and one supplier price; the counters are raised to
        // 7300 so that new price keys cannot collide with 7201 to 7203.
        exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,useflag,myprocessflag) values(720,'CP-720','原产品',0,0)"));
        exec(QStringLiteral("insert into aa_goodscprice(goodscpriceid,goodsid,companyid,price,remark) values(7201,720,901,11,'a'),(7202,720,901,12,'b')"));
        exec(QStringLiteral("insert into aa_goodspprice(goodsppriceid,goodsid,companyid,price,remark) values(7203,720,902,5,'c')"));
        exec(QStringLiteral("update xt_tablekey set maxkey=7300 where tablename in ('aa_goodscprice','aa_goodspprice')"));
        GoodsUi ui;
        ui.answer = [](const QString &) { return QMessageBox::Yes; };
        TFrm_AA_GoodsList list;
        QSignalSpy loaded(&list, &TListWindow::listLoaded);
        list.show();
        QVERIFY(loaded.wait(10000));
        const int row = list.FDM_Master1.find(QStringLiteral("goodsid"), 720);
        QVERIFY(row >= 0);
        list.cxGrid1->setCurrentRow(row);
        // Mode 1 opens the focused row, product 720.
        std::unique_ptr<TFrm_AA_GoodsEdit1> ed(list.CreateEditor(1));
        QSignalSpy edLoaded(ed.get(), &TFrm_AA_GoodsEdit1::loaded);
        QSignalSpy saved(ed.get(), &TFrm_AA_GoodsEdit1::saveDone);
        ed->show();
        QVERIFY(edLoaded.wait(10000));
        QCOMPARE(ed->FDM_Detail1.rowCount(), 2);
        ed->FDM_Detail1.moveTo(0);
        ed->FDM_Detail1.edit();
        ed->FDM_Detail1.setFieldValue(QStringLiteral("price"), 99);
        ed->FDM_Detail1.post();
        ed->cxGrid3->setCurrentRow(0);
        ed->DeletePriceRow(1);
        ed->Edit1->setText(QStringLiteral("复制产品"));
        ed->Edit3->setText(QStringLiteral("CP-721"));
        // 保存新增 on an opened product inserts a new product under the new name and code.
        ed->BitBtn1->click();
        QVERIFY2(saved.wait(10000), qPrintable(ui.texts.join(QLatin1Char('|'))));
        QTRY_VERIFY(ed->isEnabled());
        const int copy = goodsIdOf(QStringLiteral("复制产品"));
        QVERIFY(copy > 0 && copy != 720);
        // The original keeps its three price rows as they were.
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goodscprice where goodsid=720")).toInt(), 2);
        QCOMPARE(scalar(QStringLiteral("select price from aa_goodscprice where goodscpriceid=7201")).toDouble(), 11.0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goodspprice where goodsid=720")).toInt(), 1);
        // The copy has the prices as shown when it was saved.
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goodscprice where goodsid=?"), {copy}).toInt(), 2);
        // A maximum of 99 shows that the edited price, not the stored 11, went into the copy.
        QCOMPARE(scalar(QStringLiteral("select max(price) from aa_goodscprice where goodsid=?"), {copy}).toDouble(), 99.0);
        // The deleted supplier row is not copied.
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goodspprice where goodsid=?"), {copy}).toInt(), 0);

        // The editor stays open after 保存新增, so this second save runs on it directly.
        ed->Edit1->setText(QStringLiteral("第三个产品"));
        ed->BitBtn2->click();
        QVERIFY2(saved.wait(10000), qPrintable(ui.texts.join(QLatin1Char('|'))));
        QTRY_VERIFY(!ed->isVisible());
        QVERIFY(goodsIdOf(QStringLiteral("第三个产品")) > 0);
        // The original keeps its id and name in the database, and its list row is untouched.
        QCOMPARE(goodsIdOf(QStringLiteral("原产品")), 720);
        QCOMPARE(goodsIdOf(QStringLiteral("复制产品")), copy);
        QCOMPARE(list.FDM_Master1.value(row, QStringLiteral("name")).toString(), QStringLiteral("原产品"));
    }

    // The labels take the operator's captions; a column the operator hid, or a layout that
    // cannot be read, leaves the default caption in place.
    void labelCaptionsFromTheLayout_data()
    {
        QTest::addColumn<bool>("brokenFile");
        QTest::newRow("hidden column") << false;
        QTest::newRow("layout file unreadable") << true;
    }
    void labelCaptionsFromTheLayout()
    {
        QFETCH(bool, brokenFile);
        const QString layout = QStringLiteral("产品目录主项");
        // The operator id the layout copy is saved under, matching the 1 passed to
        // SaveGridColumnConfig.
        iOperStaffId = 1;
        vdb::MemTable rows;
        LoadDefaultGridCfg(layout, 0, rows);
        QVERIFY(!rows.isEmpty());
        // Prefixes each caption with 我的 and hides only the 助记码 column.
        for (int r = 0; r < rows.rowCount(); ++r) {
            const QString d = rows.value(r, QStringLiteral("d_colcaption")).toString();
            rows.setValue(r, rows.fieldIndex(QStringLiteral("m_colcaption")), QStringLiteral("我的") + d);
            rows.setValue(r, rows.fieldIndex(QStringLiteral("m_showflag")), d == QStringLiteral("助记码") ? 0 : 1);
        }
        // Broken: neither the operator's copy nor the default layout can be read.
        if (!brokenFile)
            QCOMPARE(SaveGridColumnConfig(rows, layout, 1), QString());
        else
            vdb::Pool::instance().registerDef(sConDefGrid, dir->path() + QStringLiteral("/missing/none.mdb"), dir->key());

        TFrm_AA_GoodsList list;
        QSignalSpy listLoaded(&list, &TListWindow::listLoaded);
        list.show();
        // Load results are kept and checked only after the grid definition and the saved layout
        // are restored, so a failure cannot leave later tests on the broken definition.
        const bool listOk = listLoaded.wait(10000);
        std::unique_ptr<TFrm_AA_GoodsEdit1> ed(list.CreateEditor(0));
        QSignalSpy edLoaded(ed.get(), &TFrm_AA_GoodsEdit1::loaded);
        ed->show();
        const bool edOk = edLoaded.wait(10000);
        QStringList captions;
        // The captions are the labels that are direct children of GridPanel1.
        for (QLabel *l : ed->GridPanel1->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
            captions << l->text();
        vdb::Pool::instance().registerDef(sConDefGrid, GridFilePath(), dir->key());
        exec(QStringLiteral("delete from aa_stafflvcfg where gridname=?"), {layout});
        QVERIFY(listOk || brokenFile);
        QVERIFY(edOk);
        // The hidden 助记码 column keeps its default label and caption instead of 我的助记码.
        QVERIFY2(captions.contains(QStringLiteral("助记码：")), qPrintable(captions.join(QLatin1Char('|'))));
        QVERIFY(!captions.contains(QString()));
        QCOMPARE(captions.contains(QStringLiteral("我的产品名称：")), !brokenFile);
        QCOMPARE(captions.contains(QStringLiteral("产品名称：")), brokenFile);
    }

    // The input checks and the executor's refusals: nothing is written and the dialog keeps
    // its content.
    void checksAndDuplicates()
    {
        // Product 701 takes the code CP-DUP so that a later save with that code is a duplicate.
        exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,useflag,myprocessflag) values(701,'CP-DUP','已有产品',0,0)"));
        GoodsUi ui;
        TFrm_AA_GoodsList list;
        QSignalSpy loaded(&list, &TListWindow::listLoaded);
        list.show();
        QVERIFY(loaded.wait(10000));
        const int goodsBefore = scalar(QStringLiteral("select count(*) from aa_goods")).toInt();

        std::unique_ptr<TFrm_AA_GoodsEdit1> ed(list.CreateEditor(0));
        QSignalSpy edLoaded(ed.get(), &TFrm_AA_GoodsEdit1::loaded);
        ed->show();
        QVERIFY(edLoaded.wait(10000));
        // With an empty name the first refusal is the name check.
        ed->BitBtn2->click();
        QTRY_COMPARE(ui.texts.value(0), QStringLiteral("产品名称不能为空！"));
        ed->Edit1->setText(QStringLiteral("重复编号产品"));
        // Two identical rows for 901 pass; the third row, with no partner, is reported as row (3),
        // counted from 1.
        addPriceRow(ed.get(), 0, 901, 1, QString());
        addPriceRow(ed.get(), 0, 901, 1, QString());
        addPriceRow(ed.get(), 0, 0, 1, QString());
        ed->BitBtn2->click();
        QTRY_COMPARE(ui.texts.value(1), QStringLiteral("请删除第(3)行，客户名称为空的客户价格！"));
        // Removes the partner-less third row (index 2) so the check moves on to the supplier
        // table.
        ed->FDM_Detail1.moveTo(2);
        ed->FDM_Detail1.remove();
        addPriceRow(ed.get(), 1, 0, 2, QString());
        ed->BitBtn2->click();
        QTRY_COMPARE(ui.texts.value(2), QStringLiteral("请删除第(1)行，外协名称为空的外协价格！"));
        ed->FDM_Detail2.moveTo(0);
        ed->FDM_Detail2.remove();
        // With both price tables valid, only the duplicate code is left to refuse the save.
        ed->Edit3->setText(QStringLiteral("CP-DUP"));
        ed->BitBtn2->click();
        QTRY_COMPARE(ui.texts.value(3), QStringLiteral("产品编号重复！"));
        QTRY_VERIFY(ed->isEnabled());
        QVERIFY(ed->isVisible());
        QCOMPARE(ed->Edit1->text(), QStringLiteral("重复编号产品"));
        QCOMPARE(ed->FDM_Detail1.rowCount(), 2);
        // Nothing was written: the goods count is unchanged and none of the price rows entered
        // here exist.
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods")).toInt(), goodsBefore);
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goodscprice where companyid=901 and price=1")).toInt(), 0);
        ed->BitBtn3->click();
        ed.reset();

        // 保存退出 of an edited product needs its code.
        ui.texts.clear();
        list.cxGrid1->setCurrentRow(list.FDM_Master1.find(QStringLiteral("goodsid"), 701));
        ed.reset(list.CreateEditor(1));
        QSignalSpy edLoaded2(ed.get(), &TFrm_AA_GoodsEdit1::loaded);
        ed->show();
        QVERIFY(edLoaded2.wait(10000));
        // 保存新增 of an edited product is an insert: the unchanged code is a duplicate.
        ed->BitBtn1->click();
        QTRY_COMPARE(ui.texts.value(0), QStringLiteral("产品编号重复！"));
        QTRY_VERIFY(ed->isEnabled());
        // With the code cleared, 保存退出 refuses the save, while 保存新增 below numbers the copy itself.
        ed->Edit3->clear();
        ed->BitBtn2->click();
        QTRY_COMPARE(ui.texts.value(1), QStringLiteral("产品编号不能为空！"));
        // 保存新增 does not ask for the code: the copy is numbered.
        ed->Edit1->setText(QStringLiteral("已有产品副本"));
        QSignalSpy saved(ed.get(), &TFrm_AA_GoodsEdit1::saveDone);
        ed->BitBtn1->click();
        QVERIFY2(saved.wait(10000), qPrintable(ui.texts.join(QLatin1Char('|'))));
        const int copyId = goodsIdOf(QStringLiteral("已有产品副本"));
        QVERIFY(copyId > 0 && copyId != 701);
        const QString copyCode = scalar(QStringLiteral("select tablecode from aa_goods where goodsid=?"), {copyId}).toString();
        // The copy gets a new, non-empty code that differs from the duplicate.
        QVERIFY(!copyCode.isEmpty() && copyCode != QLatin1String("CP-DUP"));
        QCOMPARE(scalar(QStringLiteral("select name from aa_goods where goodsid=701")).toString(), QStringLiteral("已有产品"));
        ed->BitBtn3->click();
    }

    // The partner column of a price row drops down the code-and-name picker over aa_company,
    // customers and suppliers alike; a pick writes the key and the name into the row.
    void pickPartnerInPriceRow()
    {
        GoodsUi ui;
        TFrm_AA_GoodsEdit1 ed;
        QSignalSpy edLoaded(&ed, &TFrm_AA_GoodsEdit1::loaded);
        ed.show();
        QVERIFY(edLoaded.wait(10000));
        for (int which : {0, 1}) {
            // cxGrid2 and FDM_Detail1 hold customer prices; cxGrid3 and FDM_Detail2 hold supplier
            // prices.
            vgrid::DataGrid *grid = which == 0 ? ed.cxGrid2 : ed.cxGrid3;
            vdb::MemTable &t = which == 0 ? ed.FDM_Detail1 : ed.FDM_Detail2;
            // Shows the tab of the grid being tested: index 1 for customers, 2 for suppliers.
            ed.PageControl1->setCurrentIndex(which + 1);
            ed.AddPriceRow(which);
            QCOMPARE(t.rowCount(), 1);
            // A new price row starts at 0.
            QCOMPARE(t.value(0, QStringLiteral("price")).toDouble(), 0.0);
            vgrid::PopupRequest req;
            req.grid = grid;
            req.row = 0;
            req.column = 0;
            req.field = QStringLiteral("by_companyname");
            // Asks column 0 for its popup on the partner field; unique_ptr owns the widget it
            // returns.
            std::unique_ptr<QWidget> popup(grid->column(0).popup(req));
            auto *frame = qobject_cast<TFrm_AA_TwoQuery *>(popup.get());
            QVERIFY(frame);
            // Waits until the picker has loaded its rows.
            QTRY_VERIFY(!frame->IsBusy());
            // The customer tab picks supplier 902 and the supplier tab picks customer 901, so both
            // kinds of partner must be offered in each tab.
            const int partnerRow = frame->FDM_Pop.find(QStringLiteral("companyid"), which == 0 ? 902 : 901);
            QVERIFY(partnerRow >= 0);   // both partners are offered in both tabs
            frame->SetCurrentRow(partnerRow);
            // SelectEntityItem writes the picked company key and name into the current price row.
            frame->SelectEntityItem();
            QCOMPARE(t.value(0, QStringLiteral("companyid")).toInt(), which == 0 ? 902 : 901);
            QCOMPARE(t.value(0, QStringLiteral("by_companyname")).toString(),
                     which == 0 ? QStringLiteral("彩虹印务") : QStringLiteral("星光广告"));
        }
        ed.Edit1->setText(QStringLiteral("双面灯箱片"));
        QSignalSpy saved(&ed, &TFrm_AA_GoodsEdit1::saveDone);
        ed.BitBtn2->click();
        QVERIFY2(saved.wait(10000), qPrintable(ui.texts.join(QLatin1Char('|'))));
        const int id = goodsIdOf(QStringLiteral("双面灯箱片"));
        // The zero prices are saved as they were, with the partners chosen through the picker.
        QCOMPARE(scalar(QStringLiteral("select companyid from aa_goodscprice where goodsid=?"), {id}).toInt(), 902);
        QCOMPARE(scalar(QStringLiteral("select price from aa_goodscprice where goodsid=?"), {id}).toDouble(), 0.0);
        QCOMPARE(scalar(QStringLiteral("select companyid from aa_goodspprice where goodsid=?"), {id}).toInt(), 901);
        // Without a unit the column stays out of the insert; without a category it is 0.
        QVERIFY(scalar(QStringLiteral("select unitid from aa_goods where goodsid=?"), {id}).isNull());
        QCOMPARE(scalar(QStringLiteral("select goodstypeid from aa_goods where goodsid=?"), {id}).toInt(), 0);
    }

    // Enter walks the boxes; leaving the unit box shows 基本信息; the last box hands over to the
    // first enabled save button.
    // The dictionary boxes pick from their own dictionaries; the names are saved and load back.
    void dictionaryBoxesPick()
    {
        GoodsUi ui;
        TFrm_AA_GoodsEdit1 ed;
        QSignalSpy edLoaded(&ed, &TFrm_AA_GoodsEdit1::loaded);
        QSignalSpy saved(&ed, &TFrm_AA_GoodsEdit1::saveDone);
        ed.show();
        ed.activateWindow();
        QVERIFY(edLoaded.wait(10000));
        QApplication::setActiveWindow(&ed);
        // Focus and picking need the editor to be the active window.
        QVERIFY(QTest::qWaitForWindowActive(&ed));
        // The box is read-only, so a value can only come from the picker.
        QVERIFY(ed.Box_Texture->lineEdit()->isReadOnly());
        // The helper searches the shared picker for the text; the last argument names a
        // screenshot.
        QVERIFY(pickInDictionaryBox(ed.Box_Texture, ed.Frm_AA_OneQuery1, QStringLiteral("phb"),
                                    QStringLiteral("goods_texture_picker")));
        QCOMPARE(ed.Box_Texture->text(), QStringLiteral("喷绘布"));
        // One picker frame is shared by the boxes, and its caption follows the box that opened it.
        QCOMPARE(ed.Frm_AA_OneQuery1->ListCaption, QStringLiteral("材料类型"));
        QVERIFY(pickInDictionaryBox(ed.Box_Color, ed.Frm_AA_OneQuery1, QStringLiteral("黑")));
        QCOMPARE(ed.Box_Color->text(), QStringLiteral("黑白"));
        QCOMPARE(ed.Frm_AA_OneQuery1->ListCaption, QStringLiteral("颜色列表"));
        QVERIFY(pickInDictionaryBox(ed.Box_Brand, ed.Frm_AA_OneQuery1, QStringLiteral("3M")));
        ed.Edit1->setText(QStringLiteral("反光膜"));
        ed.BitBtn2->click();
        QVERIFY2(saved.wait(10000), qPrintable(ui.texts.join(QLatin1Char('|'))));
        const int id = goodsIdOf(QStringLiteral("反光膜"));
        // The three dictionary names are joined with '|' and compared in one check.
        QCOMPARE(scalar(QStringLiteral("select texture_name||'|'||color_name||'|'||brand_name from aa_goods where goodsid=?"),
                        {id}).toString(),
                 QStringLiteral("喷绘布|黑白|3M"));
    }

    // 新增 of the goods picker and of the unit picker opens the goods and the unit editor; the
    // saved record shows in the picker's list at once.
    void pickerAddOpensTheEditors()
    {
        // Registers the goods and unit editors for the pickers' add command; both registrations
        // are cleared with nullptr at the end so other tests open no editors.
        RegisterGoodsEditors();
        vui::PopupEdit box;
        TFrm_AA_TwoQuery goods;
        // Binds a goods picker to `box` over sFromGoods with key goodsid and the filter "1=1".
        InitEntityPopup(&goods, 0, nullptr, nullptr, nullptr, QString(), nullptr, &box, nullptr, nullptr, nullptr,
                        nullptr, sFromGoods, QStringLiteral("goodsid"), sFldGoods, QStringLiteral("goodsid"),
                        QStringLiteral("1=1"));
        QTRY_VERIFY_WITH_TIMEOUT(!goods.IsBusy(), 10000);
        int before = goods.FDM_Pop.rowCount();
        // The editor must open in new mode (OpenMode 0); its save through 保存退出 returns control,
        // and the returned text is compared.
        QCOMPARE(addThroughEditor<TFrm_AA_GoodsEdit1>(&goods, [](TFrm_AA_GoodsEdit1 *e) {
                     QCOMPARE(e->OpenMode, 0);
                     e->Edit1->setText(QStringLiteral("新增的产品"));
                     e->BitBtn2->click();
                 }),
                 QStringLiteral("产品资料"));
        // The picker refreshes without waiting on the caller, so QTRY waits for the new row, which
        // comes last at index `before`.
        QTRY_COMPARE(goods.FDM_Pop.rowCount(), before + 1);
        QCOMPARE(goods.FDM_Pop.value(before, QStringLiteral("name")).toString(), QStringLiteral("新增的产品"));

        TFrm_AA_TwoQuery units;
        InitEntityPopup(&units, 0, nullptr, nullptr, nullptr, QString(), nullptr, &box, nullptr, nullptr, nullptr,
                        nullptr, QStringLiteral("aa_unit"), QStringLiteral("unitid"), QStringLiteral("*"),
                        QStringLiteral("unitid"), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!units.IsBusy(), 10000);
        before = units.FDM_Pop.rowCount();
        QVERIFY(!addThroughEditor<TFrm_AA_UnitEdit1>(&units, [](TFrm_AA_UnitEdit1 *e) {
                     QCOMPARE(e->OpenMode, 0);
                     e->Edit1->setText(QStringLiteral("卷"));
                     e->BitBtn2->click();
                 }).isEmpty());
        QTRY_COMPARE(units.FDM_Pop.rowCount(), before + 1);
        QCOMPARE(units.FDM_Pop.value(before, QStringLiteral("name")).toString(), QStringLiteral("卷"));
        RegisterPickerEditor(kGoodsEditor, nullptr);
        RegisterPickerEditor(kUnitEditor, nullptr);
    }

    // Return moves focus Edit1, Edit2, Edit3, then the unit box; leaving the unit box while tab 2
    // is showing switches back to tab 0, and Return in Edit21 moves to BitBtn1, the first enabled
    // save button.
    void enterChain()
    {
        TFrm_AA_GoodsEdit1 ed;
        QSignalSpy edLoaded(&ed, &TFrm_AA_GoodsEdit1::loaded);
        ed.show();
        ed.activateWindow();
        QVERIFY(edLoaded.wait(10000));
        QApplication::setActiveWindow(&ed);
        QVERIFY(QTest::qWaitForWindowActive(&ed));
        ed.Edit1->setFocus();
        QTRY_VERIFY(ed.Edit1->hasFocus());
        QTest::keyClick(ed.Edit1, Qt::Key_Return);
        QVERIFY(ed.Edit2->hasFocus());
        QTest::keyClick(ed.Edit2, Qt::Key_Return);
        QTest::keyClick(ed.Edit3, Qt::Key_Return);
        QVERIFY(ed.Box_Unit->lineEdit()->hasFocus());
        ed.PageControl1->setCurrentIndex(2);
        QTest::keyClick(ed.Box_Unit->lineEdit(), Qt::Key_Return);
        QCOMPARE(ed.PageControl1->currentIndex(), 0);
        QVERIFY(ed.Box_Goodstype->lineEdit()->hasFocus());
        QTest::keyClick(ed.Box_Goodstype->lineEdit(), Qt::Key_Return);
        QVERIFY(ed.Edit4->hasFocus());
        QTest::keyClick(ed.Edit4, Qt::Key_Return);
        // After Edit4 the chain goes on to the texture box.
        QVERIFY(ed.Box_Texture->hasFocus());
        ed.Edit21->setFocus();
        QTest::keyClick(ed.Edit21, Qt::Key_Return);
        QVERIFY(ed.BitBtn1->hasFocus());
    }

    void rightsDenied()
    {
        // Under a role other than 管理员权限 the rights string applies; its codes are joined by '-',
        // and it lacks the edit and delete rights.
        sOperRole = QStringLiteral("其他权限");
        sOperRights = QStringLiteral("0100602-0100603");
        GoodsUi ui;
        TFrm_AA_GoodsList list;
        QSignalSpy loaded(&list, &TListWindow::listLoaded);
        list.show();
        QVERIFY(loaded.wait(10000));
        list.SpBtEdit->click();
        // The refusal names the missing right in the message text, with \r\n line breaks.
        QTRY_COMPARE(ui.texts.value(0), QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在"
                                                       "基础数据->员工资料->产品目录中添加【修改】权限！"));
        list.DeleteSelected();
        QTRY_COMPARE(ui.texts.value(1), QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在"
                                                       "基础数据->员工资料->产品目录中添加【删除】权限！"));
        // N20 is also refused for lack of the 修改 right.
        list.N20->trigger();
        QTRY_COMPARE(ui.texts.size(), 3);
        QVERIFY(ui.texts.value(2).endsWith(QStringLiteral("【修改】权限！")));
        // The editor: 保存新增 with 0100603 only, 保存退出 disabled even for a new product.
        std::unique_ptr<TFrm_AA_GoodsEdit1> ed(list.CreateEditor(0));
        QVERIFY(ed);
        QSignalSpy edLoaded(ed.get(), &TFrm_AA_GoodsEdit1::loaded);
        ed->show();
        QVERIFY(edLoaded.wait(10000));
        QVERIFY(ed->BitBtn1->isEnabled());
        QVERIFY(!ed->BitBtn2->isEnabled());
        ed->BitBtn3->click();
        ed.reset();
        // Without 0100603 the add command is refused as well.
        sOperRights = QStringLiteral("0100602");
        list.SpBtAdd->click();
        QTRY_VERIFY(ui.texts.value(3).endsWith(QStringLiteral("【新增】权限！")));
    }

    // State buttons, category node, search items, paging, the prices of the focused row,
    // deletion of ticked rows and the category change.
    void listFiltersAndCommands()
    {
        // Replaces the goods with 45 products: ids 1001 to 1045, codes G001 to G045, items 1–10 in
        // category 801 and the rest in 802, items 41–45 disabled, every fifth item with model A4,
        // item 7 with remark 加急单 and price i*1.5.
        exec(QStringLiteral("delete from aa_goods"));
        exec(QStringLiteral("delete from aa_goodscprice"));
        Connection con(sConDefData);
        for (int i = 1; i <= 45; ++i)
            con.exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,goodsmodal,remark,goodstypeid,useflag,myprocessflag,price)"
                                    " values(?,?,?,?,?,?,?,0,?)"),
                     {1000 + i, QStringLiteral("G%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("产品%1").arg(i),
                      i % 5 == 0 ? QStringLiteral("A4") : QStringLiteral("A3"),
                      i == 7 ? QStringLiteral("加急单") : QString(), i <= 10 ? 801 : 802, i > 40 ? 1 : 0, i * 1.5});
        // One customer price for 1001, so the focused first row shows a price row.
        con.exec(QStringLiteral("insert into aa_goodscprice(goodscpriceid,goodsid,companyid,price,remark) values(1,1001,901,3.5,'')"));
        iPageSize = 30;

        GoodsUi ui;
        TFrm_AA_GoodsList list;
        QSignalSpy loaded(&list, &TListWindow::listLoaded);
        QSignalSpy tree(&list, &TFrm_AA_GoodsList::treeLoaded);
        QSignalSpy prices(&list, &TFrm_AA_GoodsList::pricesLoaded);
        list.resize(1200, 760);
        list.show();
        QVERIFY(loaded.wait(10000));
        // The tree may have loaded before the list, so the spy is waited on only when it is still
        // empty.
        if (tree.isEmpty())
            QVERIFY(tree.wait(10000));
        // 正常 at start: 40 in use, 30 a page.
        QCOMPARE(list.RecCount, 40);
        // 40 enabled products at 30 per page give two pages: 30 rows, then 10.
        QCOMPARE(list.PageCount, 2);
        QCOMPARE(list.FDM_Master1.rowCount(), 30);
        QTRY_COMPARE(list.FDM_Detail1.rowCount(), 1);
        QCOMPARE(list.FDM_Detail1.value(0, QStringLiteral("by_companyname")).toString(), QStringLiteral("星光广告"));
        QTRY_VERIFY(!list.cxGrid2->isUpdating());
        SaveShot(&list, QStringLiteral("goodslist"));
        list.NextPage();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(list.FDM_Master1.rowCount(), 10);
        // The rows on page 2 have no prices, so the price pane is empty or inactive.
        QTRY_VERIFY(!list.FDM_Detail1.active() || list.FDM_Detail1.rowCount() == 0);

        // RadioButton3 shows the 5 disabled products, and RadioButton1 shows all 45.
        list.RadioButton3->click();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(list.RecCount, 5);
        list.RadioButton1->click();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(list.RecCount, 45);

        // The category node 喷绘 with its subtree.
        QTreeWidgetItem *node = nullptr;
        // Keeps the last match of the recursive search as the node.
        for (QTreeWidgetItem *it : list.TreeView1->findItems(QStringLiteral("喷绘"), Qt::MatchRecursive))
            node = it;
        QVERIFY(node);
        list.TreeView1->setCurrentItem(node);
        list.ResetFilter();
        QVERIFY(loaded.wait(10000));
        // Only products 1–10 are in category 801.
        QCOMPARE(list.RecCount, 10);
        {
            // 新增 presets the selected category; the root presets none.
            std::unique_ptr<TFrm_AA_GoodsEdit1> ed(list.CreateEditor(0));
            QCOMPARE(ed->PresetTypeId, 801);
            QCOMPARE(ed->PresetTypeName, QStringLiteral("喷绘"));
        }
        // The top-level item is the root, which presets no category.
        list.TreeView1->setCurrentItem(list.TreeView1->topLevelItem(0));
        {
            std::unique_ptr<TFrm_AA_GoodsEdit1> ed(list.CreateEditor(0));
            QCOMPARE(ed->PresetTypeId, 0);
            QVERIFY(ed->PresetTypeName.isEmpty());
        }

        struct Case {
            int item;
            QString text;
            int count;
        };
        // Each case is a search item, its text and the expected count from the fixture: "G04"
        // matches G040 to G045 (6), "产品1" matches 产品1 and 产品10–19 (11), A4 matches the 9 items
        // divisible by 5, and empty text matches all 45.
        const QList<Case> cases = {{4, QStringLiteral("加急"), 1}, {3, QStringLiteral("A4"), 9},
                                   {1, QStringLiteral("G04"), 6}, {0, QStringLiteral("产品1"), 11},
                                   {2, QString(), 45}};
        for (const Case &c : cases) {
            list.ComboBox1->setCurrentIndex(c.item);
            list.Edit1->setText(c.text);
            list.Search();
            QVERIFY(loaded.wait(10000));
            QVERIFY2(list.RecCount == c.count, qPrintable(c.text + QStringLiteral(": ") + QString::number(list.RecCount)));
        }

        // Delete two ticked rows: both go from the list and the database.
        list.AllRows();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(list.FDM_Master1.rowCount(), 45);
        list.cxGrid1->setAllChecked(false);
        list.cxGrid1->setRowChecked(list.FDM_Master1.find(QStringLiteral("goodsid"), 1002), true);
        list.cxGrid1->setRowChecked(list.FDM_Master1.find(QStringLiteral("goodsid"), 1003), true);
        QSignalSpy deleted(&list, &TListWindow::rowsDeleted);
        // The confirmation is answered Yes by the default GoodsUi answer.
        list.DeleteSelected();
        QVERIFY(deleted.wait(10000));
        QCOMPARE(ui.texts.value(0), QStringLiteral("是否确定删除？"));
        QCOMPARE(list.FDM_Master1.rowCount(), 43);
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where goodsid in (1002,1003)")).toInt(), 0);

        // Batch updates through the value picker: a dictionary name (with an apostrophe) and
        // the disabled flag; nothing confirmed changes nothing.
        exec(QStringLiteral("insert into aa_texture(textureid,name,useflag) values(61,'3M''s 灯箱布',0)"));
        list.cxGrid1->setAllChecked(false);
        list.cxGrid1->setRowChecked(list.FDM_Master1.find(QStringLiteral("goodsid"), 1005), true);
        list.cxGrid1->setRowChecked(list.FDM_Master1.find(QStringLiteral("goodsid"), 1006), true);
        // The value onDialog picks in BoxGoodsFlag; -1 makes it cancel the dialog instead.
        int pick = 61;
        ui.onDialog = [&pick](QWidget *w) {
            auto *dlg = qobject_cast<TFrm_AA_PatchEdit1 *>(w);
            if (!dlg)
                return;
            QTRY_VERIFY(!dlg->IsBusy());
            if (pick < 0) {
                dlg->reject();
                return;
            }
            dlg->BoxGoodsFlag->setCurrentIndex(dlg->BoxGoodsFlag->findData(pick));
            dlg->BitBtn2Click();
        };
        {
            QSignalSpy batch(&list, &TFrm_AA_GoodsList::batchDone);
            list.N4->trigger();
            // batchDone may already have arrived while the dialog ran, so the count is checked
            // before waiting.
            QVERIFY(batch.count() == 1 || batch.wait(10000));
            QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where texture_name='3M''s 灯箱布'")).toInt(), 2);
            QCOMPARE(list.FDM_Master1.value(list.FDM_Master1.find(QStringLiteral("goodsid"), 1006),
                                            QStringLiteral("texture_name")).toString(),
                     QStringLiteral("3M's 灯箱布"));
            pick = 1;
            list.N21->trigger();
            QVERIFY(batch.count() == 2 || batch.wait(10000));
            QCOMPARE(scalar(QStringLiteral("select useflag from aa_goods where goodsid=1005")).toInt(), 1);
            QVERIFY(list.FDM_Master1.value(list.FDM_Master1.find(QStringLiteral("goodsid"), 1005),
                                           QStringLiteral("useflag")).toBool());
            pick = -1;
            // A cancelled dialog emits no batchDone, and no row gets myprocessflag 1.
            list.N15->trigger();
            QCOMPARE(batch.count(), 2);
            QCOMPARE(scalar(QStringLiteral("select count(*) from aa_goods where myprocessflag=1")).toInt(), 0);
        }
        // Clears the handler so later dialogs are left alone.
        ui.onDialog = nullptr;

        // Category change of the ticked rows to the root 全部: category 0 and no name.
        list.cxGrid1->setAllChecked(false);
        list.cxGrid1->setRowChecked(list.FDM_Master1.find(QStringLiteral("goodsid"), 1004), true);
        QSignalSpy batch(&list, &TFrm_AA_GoodsList::batchDone);
        // Moving the ticked row to the root sets category 0 and clears its category name in the
        // list.
        list.UpdateSelectedCategory(0, QString());
        QVERIFY(batch.wait(10000));
        QCOMPARE(scalar(QStringLiteral("select goodstypeid from aa_goods where goodsid=1004")).toInt(), 0);
        const int r = list.FDM_Master1.find(QStringLiteral("goodsid"), 1004);
        QCOMPARE(list.FDM_Master1.value(r, QStringLiteral("goodstypeid")).toInt(), 0);
        QVERIFY(list.FDM_Master1.value(r, QStringLiteral("by_goodstype")).toString().isEmpty());
    }

private:
    // Owns the test program directory for the whole run; its key() is used when a grid definition
    // is registered again.
    std::unique_ptr<TestProgramDir> dir;
    // Key of the shipped 平方米 unit, read once in initTestCase.
    int unitId = 0;
};

// QTEST_MAIN builds a full GUI application, which the windows and dialogs need.
QTEST_MAIN(TestGoodsCatalogue)
#include "test_goods_catalogue.moc"
