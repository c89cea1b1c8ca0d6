// Units of measure on real data files: the list, the unit editor (add, edit, duplicate names,
// nothing to save), deletion with its right, and the amount-formula editor's check.
#include "GoodsUi.h"
#include "TestSupport.h"

#include "core/Formula.h"
#include "core/Globals.h"
#include "core/widgets/Worker.h"
#include "goods/AA_CalcformulaEdit1.h"
#include "goods/AA_UnitEdit1.h"
#include "goods/AA_UnitList.h"
#include "platform/db/Database.h"
#include "platform/grid/DataGrid.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QTableView>
#include <QtTest>
#include <memory>

using vdb::Connection;

namespace {

// Reads one column of the unit with the given name, with the field pasted into the SQL text. It
// returns an invalid QVariant when no row has the name, which the existence checks below use.
QVariant unitValue(const QString &name, const QString &field)
{
    Connection con(sConDefData);
    return con.scalar(QStringLiteral("select ") + field + QStringLiteral(" from aa_unit where name=?"), {name});
}

// Counts units through a fresh connection, so rows the editor wrote in the background are included
// once its workers are done.
int unitCount()
{
    Connection con(sConDefData);
    return con.scalar(QStringLiteral("select count(*) from aa_unit")).toInt();
}

// Row index of the named unit in the list's data. Callers treat a negative result as not found.
int rowOf(TFrm_AA_UnitList *list, const QString &name)
{
    return list->FDM_Master1.find(QStringLiteral("name"), name);
}

} // namespace

class TestUnits : public QObject {
    Q_OBJECT
private slots:
    // Builds the program directory with its data files once for all functions, and stops with its
    // error if that fails.
    void initTestCase()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
    }
    // Before each function, resets to the administrator role with no rights string, so rights set
    // by one function don't leak into the next.
    void init()
    {
        sOperRole = QStringLiteral("管理员权限");
        sOperRights.clear();
    }

    void formulaCheck_data()
    {
        QTest::addColumn<QString>("formula");
        QTest::addColumn<QString>("message");
        // An empty message means the check accepts the formula.
        const QString ok;
        QTest::newRow("area") << QStringLiteral("宽*高*数量*单价") << ok;
        QTest::newRow("perimeter") << QStringLiteral("(宽+高)*2*数量*单价") << ok;
        QTest::newRow("brackets") << QStringLiteral("{[宽+0.05]*[高+0.05]}*数量*单价") << ok;
        QTest::newRow("constant") << QStringLiteral("100") << ok;
        // These expected messages come from EvalFormula on the same formula with numbers in place
        // of the words (宽*高) becomes 1.5*2.5)). The check must therefore report exactly the
        // evaluator's own message.
        QTest::newRow("unbalanced") << QStringLiteral("宽*高)") << EvalFormula(QStringLiteral("1.5*2.5)"));
        QTest::newRow("two operators") << QStringLiteral("数量**单价") << EvalFormula(QStringLiteral("3**7"));
        QTest::newRow("division by zero") << QStringLiteral("数量/0") << EvalFormula(QStringLiteral("3/0"));
        // Characters outside the allowed words, digits, operators and brackets are named in the
        // message, including a blank, ×, an unknown word, a full-width digit and a line break.
        QTest::newRow("blank") << QStringLiteral("数量 * 单价")
                               << QStringLiteral("您输入的计算公式含有非法运算符【 】，请重新输入！");
        QTest::newRow("times sign") << QStringLiteral("数量×单价")
                                    << QStringLiteral("您输入的计算公式含有非法运算符【×】，请重新输入！");
        QTest::newRow("unknown word") << QStringLiteral("长*宽")
                                      << QStringLiteral("您输入的计算公式含有非法运算符【长】，请重新输入！");
        QTest::newRow("full-width digit") << QStringLiteral("数量*２")
                                          << QStringLiteral("您输入的计算公式含有非法运算符【２】，请重新输入！");
        QTest::newRow("line break inside") << QStringLiteral("数量\n*单价")
                                           << QStringLiteral("您输入的计算公式含有非法运算符【\n】，请重新输入！");
        // A character outside the BMP gets the 非法字符 wording, and the whole character is shown, not
        // half of a surrogate pair.
        QTest::newRow("outside the BMP") << QStringLiteral("数量*\U0001F600")
                                         << QStringLiteral("您输入的计算公式含有非法字符【\U0001F600】，请重新输入！");
    }
    void formulaCheck()
    {
        QFETCH(QString, formula);
        QFETCH(QString, message);
        QCOMPARE(FormulaCheckMessage(formula), message);
        // Every refusal starts with one of the two known prefixes.
        QVERIFY(message.isEmpty() || message.startsWith(QStringLiteral("您输入")) || message.startsWith(QStringLiteral("公式错误")));
        // What passes the editor is evaluated by the line calculation's evaluator.
        if (message.isEmpty())
            QVERIFY(!EvalFormula(FormulaWithValues(formula, 1.2, 2.4, 3, 10)).startsWith(QStringLiteral("公式错误")));
    }

    void formulaEditor()
    {
        GoodsUi ui;
        TFrm_AA_CalcformulaEdit1 dlg;
        dlg.RichEdit1->setPlainText(QStringLiteral("数量*单价"));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        // ShownText records the text the dialog held when shown; formulaUnchangedIsNotChecked
        // relies on that.
        QCOMPARE(dlg.ShownText, QStringLiteral("数量*单价"));
        // The buttons put their words at the caret.
        dlg.RichEdit1->setPlainText(QString());
        // Seven clicks on an empty box append ( 宽 + 高 ) * 数量 in that order, each inserted at the
        // caret.
        for (QToolButton *b : {dlg.SpeedButton26, dlg.SpeedButton19, dlg.SpeedButton22, dlg.SpeedButton35,
                               dlg.SpeedButton27, dlg.SpeedButton24, dlg.SpeedButton21})
            b->click();
        QCOMPARE(dlg.RichEdit1->toPlainText(), QStringLiteral("(宽+高)*数量"));
        SaveShot(&dlg, QStringLiteral("calcformula"));
        // Only blanks: refused.
        dlg.RichEdit1->setPlainText(QStringLiteral("  \n "));
        dlg.BitBtn1->click();
        QTRY_COMPARE(ui.texts.value(0), QStringLiteral("金额计算公式不能为空！"));
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.Accepted);
        // A wrong character keeps the dialog open.
        dlg.RichEdit1->setPlainText(QStringLiteral("数量×单价"));
        dlg.BitBtn1->click();
        QTRY_COMPARE(ui.texts.value(1), QStringLiteral("您输入的计算公式含有非法运算符【×】，请重新输入！"));
        QVERIFY(dlg.isVisible());
        // Blanks and line breaks around the formula play no part.
        dlg.RichEdit1->setPlainText(QStringLiteral("\n 宽*高*数量*单价 \n"));
        dlg.BitBtn1->click();
        QVERIFY(dlg.Accepted);
        QVERIFY(!dlg.isVisible());
        QCOMPARE(ui.texts.size(), 2);
    }

    void formulaUnchangedIsNotChecked()
    {
        GoodsUi ui;
        TFrm_AA_CalcformulaEdit1 dlg;
        // 长 is refused by the check, but the text is unchanged from what was shown, so OK accepts
        // it without a message.
        dlg.RichEdit1->setPlainText(QStringLiteral("长*宽"));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.BitBtn1->click();
        QVERIFY(dlg.Accepted);
        QVERIFY(ui.texts.isEmpty());
    }

    void listLoads()
    {
        TFrm_AA_UnitList list;
        QSignalSpy loaded(&list, &TFrm_AA_UnitList::listLoaded);
        list.show();
        QVERIFY(loaded.wait(10000));
        // The list must hold every unit in the table.
        QCOMPARE(list.FDM_Master1.rowCount(), unitCount());
        // Units without the default flag first, by name; the default unit 平方米 last.
        QCOMPARE(list.FDM_Master1.value(list.FDM_Master1.rowCount() - 1, QStringLiteral("name")).toString(),
                 QStringLiteral("平方米"));
        // The grid has six columns, and column 2 is the amount formula.
        QCOMPARE(list.cxGrid1->columnCount(), 6);
        QCOMPARE(list.cxGrid1->column(2).caption, QStringLiteral("金额计算公式"));
        SaveShot(&list, QStringLiteral("unitlist"));
    }

    void addUnit()
    {
        GoodsUi ui;
        TFrm_AA_UnitList list;
        QSignalSpy loaded(&list, &TFrm_AA_UnitList::listLoaded);
        list.show();
        QVERIFY(loaded.wait(10000));
        const int rows = list.FDM_Master1.rowCount();

        TFrm_AA_UnitEdit1 ed(&list);
        // OpenMode 0 adds a unit, and TargetView is the grid that receives the new row. The editor
        // loads in the background, so the test waits for loaded and for its workers.
        ed.OpenMode = 0;
        ed.TargetView = list.cxGrid1;
        QSignalSpy edLoaded(&ed, &TFrm_AA_UnitEdit1::loaded);
        ed.show();
        QVERIFY(edLoaded.wait(10000));
        QVERIFY(WaitForWorkers(&ed));
        QCOMPARE(ed.Edit2->text(), QStringLiteral("数量*单价"));
        QVERIFY(ed.BitBtn1->isEnabled() && ed.BitBtn2->isEnabled());
        SaveShot(&ed, QStringLiteral("unitedit"));

        // No name: refused before any database work.
        ed.BitBtn1->click();
        QTRY_COMPARE(ui.texts.value(0), QStringLiteral("名称不能为空，请重新输入！"));

        // Leaving the name box fills the empty mnemonic; an empty formula becomes 数量*单价.
        ed.Edit1->setText(QStringLiteral("卷"));
        QFocusEvent out(QEvent::FocusOut);
        // FocusOut events are sent straight to the boxes to run the leave handlers. With an empty
        // mnemonic box, leaving the name 卷 fills it with J.
        QApplication::sendEvent(ed.Edit1, &out);
        QCOMPARE(ed.Edit5->text(), QStringLiteral("J"));
        // A typed mnemonic stays.
        ed.Edit5->setText(QStringLiteral("JJ"));
        QApplication::sendEvent(ed.Edit1, &out);
        QCOMPARE(ed.Edit5->text(), QStringLiteral("JJ"));
        ed.Edit5->clear();
        // Leaving the cleared mnemonic box refills it from the name.
        QApplication::sendEvent(ed.Edit5, &out);
        QCOMPARE(ed.Edit5->text(), QStringLiteral("J"));
        // The formula box is left empty; the checks below expect it saved as 数量*单价. CheckBox2 sets
        // defaultflag to 1.
        ed.Edit2->clear();
        ed.Edit3->setText(QStringLiteral("按卷计价"));
        ed.CheckBox2->setChecked(true);
        QSignalSpy saved(&ed, &TFrm_AA_UnitEdit1::saveFinished);
        // BitBtn1 saves and keeps the dialog open for another unit. saveFinished and the workers
        // must finish before the table and list are read.
        ed.BitBtn1->click();
        QVERIFY(saved.wait(10000));
        QVERIFY(WaitForWorkers(&ed));
        QCOMPARE(unitValue(QStringLiteral("卷"), QStringLiteral("calcformula")).toString(), QStringLiteral("数量*单价"));
        QCOMPARE(unitValue(QStringLiteral("卷"), QStringLiteral("defaultflag")).toInt(), 1);
        QCOMPARE(unitValue(QStringLiteral("卷"), QStringLiteral("namecode")).toString(), QStringLiteral("J"));
        // The new unit went into the list; the dialog waits for the next one.
        QCOMPARE(list.FDM_Master1.rowCount(), rows + 1);
        QVERIFY(rowOf(&list, QStringLiteral("卷")) >= 0);
        QVERIFY(ed.isVisible());
        QVERIFY(ed.Edit1->text().isEmpty());
        QCOMPARE(ed.Edit2->text(), QStringLiteral("数量*单价"));
        QVERIFY(!ed.CheckBox2->isChecked());
        // Another default unit: the earlier default keeps its flag.
        QCOMPARE(unitValue(QStringLiteral("平方米"), QStringLiteral("defaultflag")).toInt(), 1);

        // The same name again: refused, the boxes keep their input.
        ed.Edit1->setText(QStringLiteral("个"));
        // A name that already exists is refused by BitBtn2 too, and nothing is added to the list.
        ed.BitBtn2->click();
        QTRY_COMPARE(ui.texts.value(1), QStringLiteral("名称重复！"));
        QVERIFY(WaitForWorkers(&ed));
        QCOMPARE(ed.Edit1->text(), QStringLiteral("个"));
        QVERIFY(ed.isVisible());
        QCOMPARE(list.FDM_Master1.rowCount(), rows + 1);
    }

    void editUnit()
    {
        GoodsUi ui;
        TFrm_AA_UnitList list;
        QSignalSpy loaded(&list, &TFrm_AA_UnitList::listLoaded);
        list.show();
        QVERIFY(loaded.wait(10000));
        const int row = rowOf(&list, QStringLiteral("张"));
        QVERIFY(row >= 0);
        list.cxGrid1->setCurrentRow(row);

        // Opens an editor in mode 1 on the grid's current row and waits for its load. Wait results
        // go unchecked here because QVERIFY only works in void functions; the Edit1 checks that
        // follow catch a failed load.
        auto open = [&list]() {
            auto ed = std::make_unique<TFrm_AA_UnitEdit1>(&list);
            ed->OpenMode = 1;
            ed->TargetView = list.cxGrid1;
            QSignalSpy edLoaded(ed.get(), &TFrm_AA_UnitEdit1::loaded);
            ed->show();
            edLoaded.wait(10000);
            WaitForWorkers(ed.get());
            return ed;
        };
        {
            auto ed = open();
            QCOMPARE(ed->Edit1->text(), QStringLiteral("张"));
            QCOMPARE(ed->Edit3->text(), QStringLiteral("按数量计价"));
            // Only 停用标志 changed: written, and the list row rewritten.
            ed->CheckBox1->setChecked(true);
            QSignalSpy saved(ed.get(), &TFrm_AA_UnitEdit1::saveFinished);
            ed->BitBtn2->click();
            QVERIFY(saved.wait(10000));
            QVERIFY(WaitForWorkers(ed.get()));
            QVERIFY(!ed->isVisible());
        }
        // The editor is gone by now. Both the table and the list's current row must show useflag
        // 1.
        QCOMPARE(unitValue(QStringLiteral("张"), QStringLiteral("useflag")).toInt(), 1);
        QCOMPARE(list.FDM_Master1.value(list.cxGrid1->currentRow(), QStringLiteral("useflag")).toInt(), 1);
        {
            // Nothing changed: nothing written, the dialog closes.
            auto ed = open();
            ed->BitBtn2->click();
            QTRY_VERIFY(!ed->isVisible());
            QVERIFY(WaitForWorkers(ed.get()));
        }
        QCOMPARE(unitValue(QStringLiteral("张"), QStringLiteral("useflag")).toInt(), 1);
        {
            // Renamed to another unit's name: refused.
            auto ed = open();
            ed->Edit1->setText(QStringLiteral("套"));
            ed->BitBtn2->click();
            QTRY_COMPARE(ui.texts.value(0), QStringLiteral("保存失败！该资料已存在！"));
            QVERIFY(WaitForWorkers(ed.get()));
            QVERIFY(ed->isVisible());
            // A name with an apostrophe is stored as typed.
            ed->Edit1->setText(QStringLiteral("张's"));
            QSignalSpy saved(ed.get(), &TFrm_AA_UnitEdit1::saveFinished);
            // Spies on the grid model's dataChanged, to prove the list row was repainted after the
            // save.
            QSignalSpy repainted(list.cxGrid1->view()->model(), &QAbstractItemModel::dataChanged);
            ed->BitBtn2->click();
            QVERIFY2(saved.wait(10000), qPrintable(ui.texts.join(QLatin1Char('|'))));
            QVERIFY(WaitForWorkers(ed.get()));
            // The list's line is repainted with what was saved.
            QVERIFY(!repainted.isEmpty());
        }
        QVERIFY(unitValue(QStringLiteral("张's"), QStringLiteral("unitid")).isValid());
        // The data row and the grid's shown text both carry the saved name.
        QCOMPARE(list.FDM_Master1.value(list.cxGrid1->currentRow(), QStringLiteral("name")).toString(),
                 QStringLiteral("张's"));
        QCOMPARE(list.cxGrid1->displayText(list.cxGrid1->currentRow(), 0), QStringLiteral("张's"));
    }

    // Opened on a unit, 保存新增 adds another unit; a following 保存退出 adds a third and never
    // writes over the unit it was opened for, the one just added or the focused row.
    void saveNewFromAnEditedUnit()
    {
        GoodsUi ui;
        TFrm_AA_UnitList list;
        QSignalSpy loaded(&list, &TFrm_AA_UnitList::listLoaded);
        list.show();
        QVERIFY(loaded.wait(10000));
        const int row = rowOf(&list, QStringLiteral("个"));
        QVERIFY(row >= 0);
        list.cxGrid1->setCurrentRow(row);
        const int before = unitCount();
        TFrm_AA_UnitEdit1 ed(&list);
        ed.OpenMode = 1;
        ed.TargetView = list.cxGrid1;
        QSignalSpy edLoaded(&ed, &TFrm_AA_UnitEdit1::loaded);
        ed.show();
        QVERIFY(edLoaded.wait(10000));
        QVERIFY(WaitForWorkers(&ed));
        QCOMPARE(ed.Edit1->text(), QStringLiteral("个"));
        QSignalSpy saved(&ed, &TFrm_AA_UnitEdit1::saveFinished);
        // Opened in mode 1 on 个, BitBtn1 must still insert 盒 as a new unit and keep the dialog
        // open.
        ed.Edit1->setText(QStringLiteral("盒"));
        ed.BitBtn1->click();
        QVERIFY(saved.wait(10000));
        QVERIFY(WaitForWorkers(&ed));
        QVERIFY(ed.isVisible());
        ed.Edit1->setText(QStringLiteral("袋"));
        // BitBtn2 then inserts 袋: exactly two rows are added, 个 keeps its name in its own list
        // row, and both new units appear in the list.
        ed.BitBtn2->click();
        QVERIFY(saved.wait(10000));
        QVERIFY(WaitForWorkers(&ed));
        QCOMPARE(unitCount(), before + 2);
        QVERIFY(unitValue(QStringLiteral("个"), QStringLiteral("unitid")).isValid());
        QVERIFY(unitValue(QStringLiteral("盒"), QStringLiteral("unitid")).isValid());
        QVERIFY(unitValue(QStringLiteral("袋"), QStringLiteral("unitid")).isValid());
        QCOMPARE(list.FDM_Master1.value(row, QStringLiteral("name")).toString(), QStringLiteral("个"));
        QVERIFY(rowOf(&list, QStringLiteral("盒")) >= 0);
        QVERIFY(rowOf(&list, QStringLiteral("袋")) >= 0);
    }

    void editAndEmptyListCommands()
    {
        GoodsUi ui;
        TFrm_AA_UnitList list;
        // A condition that matches no row gives an empty list. LoadUnitList loads it without
        // showing the window.
        list.Condition = QStringLiteral("1=0");
        QSignalSpy loaded(&list, &TFrm_AA_UnitList::listLoaded);
        list.LoadUnitList();
        QVERIFY(loaded.wait(10000));
        QVERIFY(list.FDM_Master1.isEmpty());
        // 修改 on an empty list does nothing (no editor opens).
        bool editorOpened = false;
        // Records any dialog that opens and closes it at once, so a wrong editor would not block
        // the run.
        ui.onDialog = [&editorOpened](QWidget *w) {
            editorOpened = true;
            w->close();
        };
        list.SpBtEditClick();
        // A short wait lets any queued opening happen before checking that none did.
        QTest::qWait(50);
        QVERIFY(!editorOpened);
        QVERIFY(ui.texts.isEmpty());
    }

    void rightsOfTheList_data()
    {
        // command picks the list action: 0 SpBtAdd, 1 SpBtEdit, 2 SpBtDelete, anything else N8.
        QTest::addColumn<int>("command");
        QTest::addColumn<QString>("operation");
        QTest::newRow("add") << 0 << QStringLiteral("新增");
        QTest::newRow("edit") << 1 << QStringLiteral("修改");
        QTest::newRow("delete") << 2 << QStringLiteral("删除");
        QTest::newRow("export") << 3 << QStringLiteral("导出");
    }
    void rightsOfTheList()
    {
        QFETCH(int, command);
        QFETCH(QString, operation);
        GoodsUi ui;
        sOperRole = QStringLiteral("其他权限");
        // Under this role and rights string, each of the four actions is refused with exactly one
        // message naming its operation, and no unit is added or removed.
        sOperRights = QStringLiteral("0100202");
        TFrm_AA_UnitList list;
        QSignalSpy loaded(&list, &TFrm_AA_UnitList::listLoaded);
        list.LoadUnitList();
        QVERIFY(loaded.wait(10000));
        const int before = unitCount();
        switch (command) {
        case 0: list.SpBtAddClick(); break;
        case 1: list.SpBtEditClick(); break;
        case 2: list.SpBtDeleteClick(); break;
        default: list.N8Click(); break;
        }
        QTRY_COMPARE(ui.texts.size(), 1);
        QCOMPARE(ui.texts.at(0), QStringLiteral("操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在基础数据->员工资料->计量单位中添加【")
                                     + operation + QStringLiteral("】权限！"));
        QCOMPARE(unitCount(), before);
    }

    void deleteUnits()
    {
        GoodsUi ui;
        sOperRole = QStringLiteral("其他权限");
        sOperRights = QStringLiteral("0100202-0100205");
        // A unit used by goods stays; the unused one goes.
        {
            Connection con(sConDefData);
            // Unit 900 is used by goods 900 and unit 901 by nothing. Both are checked for
            // deletion; the only rows checked are these two.
            con.exec(QStringLiteral("insert into aa_unit (unitid, name, calcformula, defaultflag, useflag) values (900, '捆', '数量*单价', 0, 0)"));
            con.exec(QStringLiteral("insert into aa_unit (unitid, name, calcformula, defaultflag, useflag) values (901, '箱', '数量*单价', 0, 0)"));
            con.exec(QStringLiteral("insert into aa_goods (goodsid, tablecode, name, unitid) values (900, 'KB', '捆扎带', 900)"));
        }
        TFrm_AA_UnitList list;
        QSignalSpy loaded(&list, &TFrm_AA_UnitList::listLoaded);
        list.show();
        QVERIFY(loaded.wait(10000));
        const int rows = list.FDM_Master1.rowCount();
        list.cxGrid1->setAllChecked(false);
        list.cxGrid1->setRowChecked(rowOf(&list, QStringLiteral("捆")), true);
        list.cxGrid1->setRowChecked(rowOf(&list, QStringLiteral("箱")), true);
        // Answered No: nothing goes.
        ui.answer = [](const QString &) { return QMessageBox::No; };
        list.SpBtDeleteClick();
        QTRY_COMPARE(ui.texts.value(0), QStringLiteral("是否确定删除？"));
        QVERIFY(WaitForWorkers(&list));
        QCOMPARE(list.FDM_Master1.rowCount(), rows);
        ui.answer = [](const QString &) { return QMessageBox::Yes; };
        bool failedShown = false;
        // Records and closes the failure dialog that deletion shows for units it could not remove.
        ui.onDialog = [&failedShown](QWidget *w) {
            failedShown = true;
            w->close();
        };
        QSignalSpy deleted(&list, &TFrm_AA_UnitList::rowsDeleted);
        list.SpBtDeleteClick();
        // rowsDeleted's first argument carries the failure text. The in-use unit 捆 must be named
        // there, while 箱 is removed from the table and the list, one row less.
        QVERIFY(deleted.wait(10000));
        QVERIFY2(deleted.at(0).at(0).toString().contains(QStringLiteral("计量单位【捆】已被产品【捆扎带】使用，不能删除！")),
                 qPrintable(deleted.at(0).at(0).toString()));
        QVERIFY(failedShown);
        QCOMPARE(list.FDM_Master1.rowCount(), rows - 1);
        QVERIFY(unitValue(QStringLiteral("捆"), QStringLiteral("unitid")).isValid());
        QVERIFY(!unitValue(QStringLiteral("箱"), QStringLiteral("unitid")).isValid());
    }

    // Waits for every background worker, so none outlives the test object and its program
    // directory.
    void cleanupTestCase() { WaitForAllWorkers(); }

private:
    // Owns the program directory for the whole case; it is built in initTestCase.
    std::unique_ptr<TestProgramDir> dir;
};

// Creates the application and runs each private slot of TestUnits as a test function.
QTEST_MAIN(TestUnits)
#include "test_units.moc"
