// Grid and label layouts on real data files: the operator's copy against the shipped defaults,
// label captions, the reset at start, the column builder and the column configuration dialog.
#include "TestSupport.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/Clt_GridCfg.h"
#include "core/widgets/GridColumns.h"
#include "core/widgets/GridLayouts.h"
#include "core/widgets/Worker.h"
#include "platform/db/Database.h"
#include "platform/grid/DataGrid.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using vdb::Connection;
using vdb::MemTable;

namespace {

// Every test looks up this one layout name, both in the shipped defaults read through the grid
// connection and in the operator copies in aa_stafflvcfg on the data connection.
const QString kLayout = QStringLiteral("客户目录主项");

// Each call opens its own Connection and runs one statement; the connection is a local, so it is
// released before the test reads the data back through the code under test.
void execData(const QString &sql, const vdb::Params &p = {})
{
    Connection c(sConDefData);
    c.exec(sql, p);
}
// The grid connection holds xt_gridcfg, the shipped default rows that ResetGridCfg writes back to
// and that LoadDefaultGridCfg reads.
void execGrid(const QString &sql, const vdb::Params &p = {})
{
    Connection c(sConDefGrid);
    c.exec(sql, p);
}
// Returns the first value of the query; the tests use it for count(*) checks against
// aa_stafflvcfg.
QVariant scalarData(const QString &sql, const vdb::Params &p = {})
{
    Connection c(sConDefData);
    return c.scalar(sql, p);
}

// Collects one field of every row as strings so a test can use contains() on a column; for
// m_showflag values 1, 1, 0 it gives {"1","1","0"}, and an empty table gives an empty list.
QStringList column(const MemTable &t, const QString &field)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, field).toString();
    return out;
}

// The operator's own copy: the default rows of the layout with changed captions.
void saveOperatorCopy(int staffId, const QString &captionPrefix, bool allHidden = false)
{
    // The copy starts from LoadDefaultGridCfg with flag 0, so hidden columns are in it as well and
    // the saved copy holds every column of the layout.
    MemTable rows;
    LoadDefaultGridCfg(kLayout, 0, rows);
    for (int r = 0; r < rows.rowCount(); ++r) {
        // The new caption is built from the d_ default caption, not from m_, so the prefix is
        // applied once; "我的" with "客户编号" gives "我的客户编号", which later tests compare with.
        rows.setValue(r, rows.fieldIndex(QStringLiteral("m_colcaption")),
                      captionPrefix + rows.value(r, QStringLiteral("d_colcaption")).toString());
        // With allHidden every m_showflag becomes 0, giving a copy that shows nothing, which is
        // the case the fallback test needs.
        if (allHidden)
            rows.setValue(r, rows.fieldIndex(QStringLiteral("m_showflag")), 0);
    }
    // SaveGridColumnConfig returns an empty string on success and a message such as "保存失败！" on
    // failure; QCOMPARE here returns only from this helper, so the calling test goes on after a
    // failed save.
    QCOMPARE(SaveGridColumnConfig(rows, kLayout, staffId), QString());
}

// Answers the next modal box (a question or an information box) and keeps its text.
void answerNextBox(QMessageBox::StandardButton button, QStringList *texts = nullptr)
{
    // The zero-delay timer queues the lambda into the event loop of the modal box that the caller
    // opens next, so this must be called before the call that shows the box.
    QTimer::singleShot(0, [button, texts]() {
        // activeModalWidget may also be a modal dialog that is not a QMessageBox, such as the
        // column configuration dialog; qobject_cast then gives null and the lambda queues itself
        // again.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box) {
            answerNextBox(button, texts);   // not open yet: try again
            return;
        }
        if (texts)
            *texts << box->text();
        // The button must be one the box offers; clicking it closes the box and ends its exec with
        // that button.
        box->button(button)->click();
    });
}

} // namespace

// init builds a fresh program directory and resets the operator globals before each slot, and
// cleanup removes the directory, so rows saved by one test are gone in the next.
class TestLayouts : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // QVERIFY2 stops the test with the directory's own error text when it could not be
        // prepared.
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        // Every test starts as staff 1; LoadGridCfg takes the operator from iOperStaffId, as
        // theOperatorsCopyReplacesTheDefaultWhole shows by changing it.
        iOperStaffId = 1;
        sOperRole = QStringLiteral("管理员权限");
        // Rights are cleared so a test that sets a restricted role and rights string does not leak
        // them into the next slot.
        sOperRights.clear();
    }
    void cleanup()
    {
        // Background workers get up to 10 seconds to finish before the directory is dropped, so
        // none is still using its files.
        QVERIFY(WaitForAllWorkers(10000));
        dir.reset();
    }

    void defaultsWhenTheOperatorHasNoCopy()
    {
        MemTable t;
        // Flag 1 asks for shown columns only and flag 0 for every column; with no operator copy
        // the rows carry gridcfgid, the key of the default rows.
        LoadGridCfg(kLayout, 1, t);
        QVERIFY(t.rowCount() > 5);
        QCOMPARE(t.value(0, QStringLiteral("s_truecolname")).toString(), QStringLiteral("tablecode"));
        QVERIFY(t.hasField(QStringLiteral("gridcfgid")));
        // Shown columns only, by position.
        QVERIFY(!column(t, QStringLiteral("m_showflag")).contains(QStringLiteral("0")));
        // Every column, hidden ones first, each group by position.
        MemTable all;
        LoadGridCfg(kLayout, 0, all);
        // A larger count with flag 0 shows that the layout has at least one hidden column.
        QVERIFY(all.rowCount() > t.rowCount());
        // Hidden rows come first and shown rows last, so row 0 has flag 0 and the last row has
        // flag 1.
        QCOMPARE(all.value(0, QStringLiteral("m_showflag")).toInt(), 0);
        QCOMPARE(all.value(all.rowCount() - 1, QStringLiteral("m_showflag")).toInt(), 1);
        int lastNo = -1;
        // The loop walks only the leading hidden block and checks that m_colno rises strictly
        // within it.
        for (int r = 0; r < all.rowCount() && all.value(r, QStringLiteral("m_showflag")).toInt() == 0; ++r) {
            QVERIFY(all.value(r, QStringLiteral("m_colno")).toInt() > lastNo);
            lastNo = all.value(r, QStringLiteral("m_colno")).toInt();
        }
        // An unknown layout: no rows, no columns.
        MemTable none;
        // An unknown name gives an empty table rather than an error.
        LoadGridCfg(QStringLiteral("没有这个布局"), 1, none);
        QVERIFY(none.isEmpty());
    }

    void theOperatorsCopyReplacesTheDefaultWhole()
    {
        saveOperatorCopy(1, QStringLiteral("我的"));
        // Drop one column from the operator's copy: it does not come back from the defaults.
        execData(QStringLiteral("delete from aa_stafflvcfg where staffid=1 and s_truecolname='name'"));
        MemTable t;
        LoadGridCfg(kLayout, 1, t);
        // The stafflvcfgid field marks rows read from the operator copy, where gridcfgid marks
        // defaults.
        QVERIFY(t.hasField(QStringLiteral("stafflvcfgid")));
        QCOMPARE(t.value(0, QStringLiteral("m_colcaption")).toString(), QStringLiteral("我的客户编号"));
        QVERIFY(!column(t, QStringLiteral("s_truecolname")).contains(QStringLiteral("name")));
        // Another operator still sees the defaults.
        iOperStaffId = 2;
        MemTable other;
        LoadGridCfg(kLayout, 1, other);
        QCOMPARE(other.value(0, QStringLiteral("m_colcaption")).toString(), QStringLiteral("客户编号"));
    }

    void anOperatorCopyWithNothingShownFallsBackToTheDefaults()
    {
        saveOperatorCopy(1, QStringLiteral("我的"), true);
        MemTable shown;
        // With flag 1, a copy whose every column is hidden counts as no copy and the defaults come
        // back.
        LoadGridCfg(kLayout, 1, shown);
        QVERIFY(!shown.isEmpty());
        QVERIFY(shown.hasField(QStringLiteral("gridcfgid")));   // the defaults
        QCOMPARE(shown.value(0, QStringLiteral("m_colcaption")).toString(), QStringLiteral("客户编号"));
        // The configuration dialog (every column) still gets the operator's hidden rows.
        MemTable all;
        // With flag 0 the same copy is still returned, so the operator can show columns again in
        // the dialog.
        LoadGridCfg(kLayout, 0, all);
        QVERIFY(all.hasField(QStringLiteral("stafflvcfgid")));
    }

    void aBrokenLayoutFileLeavesTheGridWithoutColumns()
    {
        // The grid connection is registered again with a path in a folder that does not exist, so
        // each later open of the grid file fails while the data file stays usable.
        vdb::Pool::instance().registerDef(sConDefGrid, dir->path() + QStringLiteral("/missing/none.mdb"), dir->key());
        MemTable t;
        // The load failure turns into an empty table; the test expects no exception and no box.
        LoadGridCfg(kLayout, 1, t);
        QVERIFY(t.isEmpty());
        vdb::MemTable labels;
        // The label captions come from the same layout and are empty on the same failure.
        LoadLabelCfg(kLayout, labels);
        QVERIFY(labels.isEmpty());
        ResetGridCfg();   // fails silently
    }

    void resetAtStartRestoresTheDefaults()
    {
        // The m_ values of every row of the layout are changed in the grid file, so a reset that
        // skipped a row would show in the loop below.
        execGrid(QStringLiteral("update xt_gridcfg set m_colcaption='改过', m_colwidth=5, m_showflag=0 where gridname=?"),
                 {kLayout});
        // ResetGridCfg writes the d_ default values back over the m_ values; the loop checks
        // caption, width and show flag for each row.
        ResetGridCfg();
        MemTable t;
        // Flag 0 so the hidden rows are checked too.
        LoadDefaultGridCfg(kLayout, 0, t);
        for (int r = 0; r < t.rowCount(); ++r) {
            QCOMPARE(t.value(r, QStringLiteral("m_colcaption")), t.value(r, QStringLiteral("d_colcaption")));
            QCOMPARE(t.value(r, QStringLiteral("m_colwidth")), t.value(r, QStringLiteral("d_colwidth")));
            QCOMPARE(t.value(r, QStringLiteral("m_showflag")), t.value(r, QStringLiteral("d_showflag")));
        }
    }

    void labelCaptions()
    {
        saveOperatorCopy(1, QStringLiteral("新"));
        // The phone column is hidden only in the operator copy, while the defaults still show it.
        execData(QStringLiteral("update aa_stafflvcfg set m_showflag=0 where staffid=1 and s_truecolname='phone'"));
        MemTable cfg;
        LoadLabelCfg(kLayout, cfg);
        // LabelCaptionFor matches a text ending in the full-width colon "：" by the caption before
        // it and returns the operator's caption with the colon; an empty result means the label is
        // left as it is.
        QCOMPARE(LabelCaptionFor(QStringLiteral("客户名称："), cfg), QStringLiteral("新客户名称："));
        QCOMPARE(LabelCaptionFor(QStringLiteral("客户名称"), cfg), QString());    // no colon
        QCOMPARE(LabelCaptionFor(QStringLiteral("客户名称:"), cfg), QString());   // ASCII colon
        QCOMPARE(LabelCaptionFor(QStringLiteral("联系电话："), cfg), QString());  // hidden in the copy

        QWidget panel;
        auto *name = new QLabel(QStringLiteral("客户名称："), &panel);
        auto *unknown = new QLabel(QStringLiteral("不存在："), &panel);
        auto *phone = new QLabel(QStringLiteral("联系电话："), &panel);
        auto *hidden = new QLabel(QStringLiteral("客户编号："), &panel);
        // A label that is not visible keeps its text even though its caption has a layout row.
        hidden->hide();
        auto *fixed = new QLabel(QStringLiteral("助记码："), &panel);
        // Labels with the object names LB_Fixed1 and LB_UpdateLog are left as they are by
        // ApplyLabelCfg.
        fixed->setObjectName(QStringLiteral("LB_Fixed1"));
        auto *log = new QLabel(QStringLiteral("地址："), &panel);
        log->setObjectName(QStringLiteral("LB_UpdateLog"));
        // The label inside the child widget keeps its text, as checked below.
        QWidget nested(&panel);
        auto *inner = new QLabel(QStringLiteral("地址："), &nested);
        ApplyLabelCfg(&panel, cfg);
        QCOMPARE(name->text(), QStringLiteral("新客户名称："));
        QCOMPARE(unknown->text(), QStringLiteral("不存在："));
        QCOMPARE(phone->text(), QStringLiteral("联系电话："));   // hidden by the operator: the default stays
        QCOMPARE(hidden->text(), QStringLiteral("客户编号："));
        QCOMPARE(fixed->text(), QStringLiteral("助记码："));
        QCOMPARE(log->text(), QStringLiteral("地址："));
        QCOMPARE(inner->text(), QStringLiteral("地址："));

        // A layout that failed to load changes no caption.
        ApplyLabelCfg(&panel, MemTable());
        QCOMPARE(name->text(), QStringLiteral("新客户名称："));
        QCOMPARE(phone->text(), QStringLiteral("联系电话："));
    }

    void columnsFromTheLayout()
    {
        MemTable layout;
        LoadGridCfg(kLayout, 1, layout);
        GridBuildOptions opt;
        // DecoratePriceModes is the decorate hook that fills the image items of the useprice combo
        // column, which are checked below.
        opt.decorate = DecoratePriceModes;
        const QVector<vgrid::GridColumn> cols = GridColumnsFromLayout(layout, opt);
        // The builder makes one column per layout row, in row order.
        QCOMPARE(cols.size(), layout.rowCount());
        // The first column without a summary of its own counts the rows as "合计".
        QCOMPARE(cols[0].footer.kind, vgrid::SummaryKind::Count);
        QCOMPARE(cols[0].footer.format, QStringLiteral("合计"));
        for (const vgrid::GridColumn &c : cols) {
            // Every column built from a layout has its header centered.
            QVERIFY(c.headerCentered);
            // The amount column takes the currency editor, two decimals, the "#,##0.00" format and
            // a Sum footer in the same format.
            if (c.field == QLatin1String("t_s_amt")) {
                QCOMPARE(c.editor, vgrid::EditorKind::Currency);
                QCOMPARE(c.decimals, 2);
                QCOMPARE(c.displayFormat, QStringLiteral("#,##0.00"));
                QCOMPARE(c.footer.kind, vgrid::SummaryKind::Sum);
                QCOMPARE(c.footer.format, QStringLiteral("#,##0.00"));
            }
            if (c.field == QLatin1String("useprice")) {
                QCOMPARE(c.editor, vgrid::EditorKind::ImageCombo);
                QCOMPARE(c.imageItems.size(), 9);
                QCOMPARE(c.imageItems[8].text, QStringLiteral("客户最新历史价"));
            }
        }
    }

    void builderEdgeCases()
    {
        MemTable layout;
        // The default rows are loaded with flag 1 and then changed in memory only; nothing is
        // saved.
        LoadDefaultGridCfg(kLayout, 1, layout);
        const int first = 0;
        // d_colproperties holds the editor code; EditorPropertiesClass maps such a code to a
        // properties class name, e.g. 4 to the currency edit properties and 9 to none.
        const int props = layout.fieldIndex(QStringLiteral("d_colproperties"));
        // The first column has its own footer: no count is added.
        layout.setValue(first, layout.fieldIndex(QStringLiteral("d_footer")), 1);
        layout.setValue(first, layout.fieldIndex(QStringLiteral("d_totalfooterkind")), 2);
        // Codes outside the table: no editor, never edited.
        layout.setValue(1, props, 42);
        // A combo column, which some windows build as text.
        layout.setValue(2, props, 8);
        GridBuildOptions opt;
        QString fields;
        // Through fieldList the builder writes the comma-separated field list of the columns, led
        // by staffid.
        opt.fieldList = &fields;
        QVector<vgrid::GridColumn> cols = GridColumnsFromLayout(layout, opt);
        QCOMPARE(cols[0].footer.kind, vgrid::SummaryKind::Max);
        QCOMPARE(cols[1].editor, vgrid::EditorKind::None);
        QVERIFY(cols[1].readOnly);
        QCOMPARE(cols[2].editor, vgrid::EditorKind::Combo);
        QVERIFY(fields.startsWith(QStringLiteral("staffid,tablecode,name,namecode")));
        // comboAsText makes the same combo code build a Text editor.
        opt.comboAsText = true;
        cols = GridColumnsFromLayout(layout, opt);
        QCOMPARE(cols[2].editor, vgrid::EditorKind::Text);

        // Report windows: group summaries and "小计".
        MemTable fresh;
        LoadDefaultGridCfg(kLayout, 1, fresh);
        GridBuildOptions report;
        // groupSummaries makes the builder add group summaries; the first column's group summary
        // reads "小计".
        report.groupSummaries = true;
        cols = GridColumnsFromLayout(fresh, report);
        QCOMPARE(cols[0].groupSummary.format, QStringLiteral("小计"));

        // An empty layout: no columns, the field list only "staffid".
        MemTable empty;
        // The field string still holds the list from the earlier build and is overwritten with
        // just "staffid", so the builder replaces it rather than appending.
        cols = GridColumnsFromLayout(empty, opt);
        QVERIFY(cols.isEmpty());
        QCOMPARE(fields, QStringLiteral("staffid"));

        QCOMPARE(EditorPropertiesClass(4), QStringLiteral("TcxCurrencyEditProperties"));
        QCOMPARE(EditorPropertiesClass(9), QString());
        // FooterSummaryKind and FooterSummaryPosition map the stored codes, e.g. kind 5 to Sum and
        // position 1 to Group.
        QCOMPARE(FooterSummaryKind(5), vgrid::SummaryKind::Sum);
        QCOMPARE(FooterSummaryPosition(1), vgrid::SummaryPosition::Group);
    }

    void billStateDecorations()
    {
        vgrid::GridColumn c;
        c.editor = vgrid::EditorKind::ImageCombo;
        c.field = QStringLiteral("billstate");
        // DecorateBillStates chooses the items by the column's field name; billstate gets three
        // items.
        DecorateBillStates(c);
        QCOMPARE(c.imageItems.size(), 3);
        QCOMPARE(c.imageItems[1].text, QStringLiteral("已审核"));
        QCOMPARE(c.imageItems[2].imageIndex, 2);
        c.field = QStringLiteral("printqty");
        // The same column object decorated again for printqty ends with one item, so each call
        // replaces the earlier items rather than adding to them.
        DecorateBillStates(c);
        QCOMPARE(c.imageItems.size(), 1);
        QCOMPARE(c.imageItems[0].text, QStringLiteral("待打印"));
        c.field = QStringLiteral("billtype");
        DecorateBillStates(c);
        // Item 1 of billtype uses image 10, the last of the 11 images in BillStatusImages.
        QCOMPARE(c.imageItems[1].imageIndex, 10);
        QCOMPARE(BillStatusImages().size(), 11);
    }

    void saveKeepsTheTextAndFailsWhole()
    {
        MemTable rows;
        // With no operator copy yet these are the default rows, flag 0 so every column is saved.
        LoadGridCfg(kLayout, 0, rows);
        const int cap = rows.fieldIndex(QStringLiteral("m_colcaption"));
        // The apostrophe in the caption must be stored as text; the count below finds it by a
        // bound parameter.
        rows.setValue(0, cap, QStringLiteral("客户's 编号"));
        QCOMPARE(SaveGridColumnConfig(rows, kLayout, 1), QString());
        // The copy holds one row per column of the layout.
        QCOMPARE(scalarData(QStringLiteral("select count(*) from aa_stafflvcfg where staffid=1 and gridname=?"), {kLayout})
                     .toInt(),
                 rows.rowCount());
        QCOMPARE(scalarData(QStringLiteral("select count(*) from aa_stafflvcfg where m_colcaption=?"),
                            {QStringLiteral("客户's 编号")})
                     .toInt(),
                 1);
        // An empty width fails the save and leaves the previous copy as it was.
        MemTable bad;
        LoadGridCfg(kLayout, 0, bad);
        // One null width is enough to fail the whole save, and the caption change in row 0 of the
        // same batch must not be kept either.
        bad.setValue(3, bad.fieldIndex(QStringLiteral("m_colwidth")), QVariant());
        bad.setValue(0, bad.fieldIndex(QStringLiteral("m_colcaption")), QStringLiteral("不该保存"));
        QCOMPARE(SaveGridColumnConfig(bad, kLayout, 1), QStringLiteral("保存失败！"));
        // The copy saved before is still there with its apostrophe caption, and no row has the new
        // caption.
        QCOMPARE(scalarData(QStringLiteral("select count(*) from aa_stafflvcfg where m_colcaption=?"),
                            {QStringLiteral("客户's 编号")})
                     .toInt(),
                 1);
        QCOMPARE(scalarData(QStringLiteral("select count(*) from aa_stafflvcfg where m_colcaption='不该保存'")).toInt(), 0);
    }

    void openGridCfgWithoutTheRight()
    {
        // A role other than 管理员权限 with a rights string that lacks the needed code makes
        // OpenGridCfg show the denial box and return 0 without opening the dialog.
        sOperRole = QStringLiteral("其他权限");
        sOperRights = QStringLiteral("0100902");
        QStringList texts;
        // The answer is queued before OpenGridCfg because the denial box is modal and the call
        // returns only once it closes.
        answerNextBox(QMessageBox::Ok, &texts);
        QCOMPARE(OpenGridCfg(kLayout), 0);
        QCOMPARE(texts, QStringList{QStringLiteral(
                            "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->表格列配置中添加【新增】权限！")});
    }

    void dialogSavesAndRestores()
    {
        TFrm_Clt_GridCfg dlg;
        dlg.sGridName = kLayout;
        QCOMPARE(dlg.windowTitle(), QStringLiteral("表格列配置"));
        // The dialog opens with a fixed title and size.
        QCOMPARE(dlg.size(), QSize(692, 434));
        dlg.show();
        // The rows are loaded on a worker after show, so the test polls for them and then waits
        // for the dialog's workers to finish.
        QTRY_VERIFY(dlg.FDM_Master1.rowCount() > 0);
        QVERIFY(WaitForWorkers(&dlg));
        // iChanged stays 0 until something is saved or restored; it becomes 1 after the save
        // below.
        QCOMPARE(dlg.iChanged, 0);
        QCOMPARE(dlg.cxGrid1->column(0).caption, QStringLiteral("系统列名"));
        QCOMPARE(dlg.cxGrid1->column(4).caption, QStringLiteral("显示列"));

        // Save without any change: a full copy for the operator, "保存成功！", the dialog stays.
        QStringList texts;
        answerNextBox(QMessageBox::Ok, &texts);
        // The save runs on a worker and the success box comes after it, which is why the text
        // check below polls.
        dlg.BitBtn1Click();
        QCOMPARE(dlg.iChanged, 1);
        QTRY_COMPARE(texts, QStringList{QStringLiteral("保存成功！")});
        QVERIFY(WaitForWorkers(&dlg));
        QVERIFY(dlg.isVisible());
        // Saving with nothing changed still writes a full copy: one row for each row shown in the
        // dialog.
        QCOMPARE(scalarData(QStringLiteral("select count(*) from aa_stafflvcfg where staffid=1 and gridname=?"), {kLayout})
                     .toInt(),
                 dlg.FDM_Master1.rowCount());

        // Restore: the question, the copy deleted, the defaults loaded again.
        answerNextBox(QMessageBox::Yes);
        // The restore asks first; Yes deletes the operator copy and reloads, so the rows carry
        // gridcfgid again.
        dlg.SpeedButton7Click();
        QVERIFY(WaitForWorkers(&dlg));
        QTRY_VERIFY(dlg.FDM_Master1.hasField(QStringLiteral("gridcfgid")));
        QVERIFY(WaitForWorkers(&dlg));
        // Every row of staff 1 is gone, not only the rows of this layout.
        QCOMPARE(scalarData(QStringLiteral("select count(*) from aa_stafflvcfg where staffid=1")).toInt(), 0);
        // The dialog is enabled again once the restore's workers are done.
        QVERIFY(dlg.isEnabled());
    }

    void restoreThenCloseReportsAChange()
    {
        saveOperatorCopy(1, QStringLiteral("我的"));
        int result = -1;
        // The lambda runs inside the event loop of the modal dialog that OpenGridCfg opens; a
        // failed QVERIFY here returns only from the lambda.
        QTimer::singleShot(0, [&]() {
            auto *dlg = qobject_cast<TFrm_Clt_GridCfg *>(QApplication::activeModalWidget());
            QVERIFY(dlg);
            QTRY_VERIFY(dlg->FDM_Master1.rowCount() > 0);
            QVERIFY(WaitForWorkers(dlg));
            answerNextBox(QMessageBox::Yes);
            // Restore is answered Yes and the dialog is closed with BitBtn3 without saving.
            dlg->SpeedButton7->click();
            QVERIFY(WaitForWorkers(dlg));
            dlg->BitBtn3->click();
        });
        result = OpenGridCfg(kLayout);
        // A restore alone counts as a change, so OpenGridCfg returns 1.
        QCOMPARE(result, 1);
        MemTable t;
        LoadGridCfg(kLayout, 1, t);
        // After the restore the layout loads from the defaults again.
        QVERIFY(t.hasField(QStringLiteral("gridcfgid")));
    }

private:
    std::unique_ptr<TestProgramDir> dir;
};

QTEST_MAIN(TestLayouts)
#include "test_layouts.moc"
