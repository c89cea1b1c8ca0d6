// The administrator's dialogs on a real data file: system settings and numbering, system log,
// bill operation log, company information, password change, own settings and the welcome page.
#include "AdminUi.h"
#include "TestSupport.h"

#include "core/DataAccess.h"
#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Worker.h"
#include "mainwin/Clt_MyCfg.h"
#include "mainwin/Clt_OpLog.h"
#include "mainwin/Clt_SysCfg.h"
#include "mainwin/Clt_SysLog.h"
#include "mainwin/Clt_UserChangePWD.h"
#include "mainwin/Clt_UserInfo.h"
#include "mainwin/XT_Welcome.h"
#include "platform/db/Database.h"
#include "platform/grid/DataGrid.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Runs one statement on a new connection to sConDefData; the result is not checked.
void exec(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    c.exec(sql, p);
}

// Returns the single value of a query, on its own connection.
QVariant scalar(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    return c.scalar(sql, p);
}

// Returns MemTable::find for the field and value; the tests use its result directly as a row
// index.
int rowOf(const vdb::MemTable &t, const QString &field, const QVariant &v)
{
    return t.find(field, v);
}

// Writes one row to xt_log. The parameters go in the order of the column list, so text goes to
// opcontent, code to billcode and kind to logflag.
void addLog(int id, const QString &op, const QString &when, const QString &code, const QString &text, int billid = 0,
            int kind = 0)
{
    exec(QStringLiteral("insert into xt_log(logid,op_name,opdate,opcontent,billcode,billid,logflag) values(?,?,?,?,?,?,?)"),
         {id, op, when, text, code, billid, kind});
}

// The current time moved back by daysBack days, as "yyyy-MM-dd hh:mm:ss", the form used for
// opdate.
QString now(int daysBack = 0)
{
    return QDateTime::currentDateTime().addDays(-daysBack).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

// Each test gets a new program folder with its data file from init, and the administrator with
// staff id 1 as the operator.
class TestAdminDialogs : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;

private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        sOperName = QStringLiteral("admin");
        sOperRole = QStringLiteral("管理员权限");
        iOperStaffId = 1;
        // The page size of 30 sets the system log's paging; the window sizes are given fixed
        // values for every test.
        iPageSize = 30;
        iMainClientWidth = 1200;
        iMainClientHeight = 760;
        // A fixed example date makes every numbering example predictable, such as YW-20210723-0001
        // for bill config 4.
        TFrm_Clt_SysCfg::ExampleDate = QDate(2021, 7, 23);
    }
    void cleanup()
    {
        // Waits for the dialogs' workers first, so that none is still using the data file when the
        // folder is removed.
        WaitForAllWorkers(10000);
        if (QTest::currentTestFailed()) {
            QFile f(ErrorLogPath());
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray b = f.readAll();
                QString s;
                // After a failed test the error log is printed by reading each pair of bytes as
                // one UTF-16 unit with the low byte first: bytes 0x41 0x00 give 'A'. The condition
                // i + 1 < size drops a trailing odd byte.
                for (int i = 0; i + 1 < b.size(); i += 2)
                    s += QChar(ushort(uchar(b[i]) | (uchar(b[i + 1]) << 8)));
                qWarning().noquote() << s;
            }
        }
        dir.reset();
    }

    // ---- system settings and numbering ----

    void settingsDialogLoadsBothGrids()
    {
        TFrm_Clt_SysCfg dlg;
        QSignalSpy loaded(&dlg, &TFrm_Clt_SysCfg::loaded);
        dlg.show();
        QVERIFY(loaded.wait(10000));
        // Only the 12 user settings are loaded into the first grid, together with the 8 numbering
        // rows, and nothing is marked changed straight after loading.
        QCOMPARE(dlg.FDM_Master1.rowCount(), 12);   // the user settings only
        QCOMPARE(dlg.FDM_Master2.rowCount(), 8);
        QVERIFY(!dlg.FDM_Master1.hasChanges());
        QVERIFY(!dlg.FDM_Master2.hasChanges());
        // sorted by the explanation
        for (int r = 1; r < dlg.FDM_Master1.rowCount(); ++r)
            QVERIFY(dlg.FDM_Master1.value(r - 1, QStringLiteral("remark")).toString()
                    <= dlg.FDM_Master1.value(r, QStringLiteral("remark")).toString());
        // Bill config 4 gets its example from ExampleDate: the mark YW, the date, and a start
        // number of 0001.
        const int yw = rowOf(dlg.FDM_Master2, QStringLiteral("billconfigid"), 4);
        QCOMPARE(dlg.FDM_Master2.value(yw, QStringLiteral("example")).toString(), QStringLiteral("YW-20210723-0001"));
        // the names, explanations, kinds and examples cannot be edited
        for (const char *f : {"name", "remark"})
            QVERIFY(dlg.cxGDBTV_M1->column(dlg.cxGDBTV_M1->columnIndex(QLatin1String(f))).readOnly);
        QVERIFY(!dlg.cxGDBTV_M1->column(dlg.cxGDBTV_M1->columnIndex(QStringLiteral("cfgvalues"))).readOnly);
        for (const char *f : {"billtype", "example"})
            QVERIFY(dlg.cxGDBTV_M2->column(dlg.cxGDBTV_M2->columnIndex(QLatin1String(f))).readOnly);
        // The first column of the settings grid cannot be edited.
        QVERIFY(!(dlg.cxGDBTV_M1->model()->flags(dlg.cxGDBTV_M1->model()->index(0, 0)) & Qt::ItemIsEditable));
    }

    // The numbering examples as a cell edit posts them.
    void numberingExampleFollowsEdits_data()
    {
        // Each row edits one cell of bill config 4 and gives the example, codetype and startno
        // expected after the edit. For example, 季度 is changed to 自定义 and its example loses the
        // date, and a start number of 1 becomes 0001.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("example");
        QTest::addColumn<QString>("codetype");
        QTest::addColumn<QString>("startno");
        QTest::newRow("date separated") << "dateseparator" << QVariant(true) << "YW-2021-07-23-0001" << "年月日" << "0001";
        QTest::newRow("自定义") << "codetype" << QVariant(QStringLiteral("自定义")) << "YW-0001" << "自定义" << "0001";
        QTest::newRow("季度 becomes 自定义") << "codetype" << QVariant(QStringLiteral("季度")) << "YW-0001" << "自定义" << "0001";
        QTest::newRow("start number 1 becomes 0001") << "startno" << QVariant(QStringLiteral("1")) << "YW-20210723-0001"
                                                     << "年月日" << "0001";
        QTest::newRow("no separator") << "separator" << QVariant(QString()) << "YW202107230001" << "年月日" << "0001";
        QTest::newRow("mark") << "billmark" << QVariant(QStringLiteral("XS")) << "XS-20210723-0001" << "年月日" << "0001";
    }
    void numberingExampleFollowsEdits()
    {
        QFETCH(QString, field);
        QFETCH(QVariant, value);
        QFETCH(QString, example);
        QFETCH(QString, codetype);
        QFETCH(QString, startno);
        TFrm_Clt_SysCfg dlg;
        QSignalSpy loaded(&dlg, &TFrm_Clt_SysCfg::loaded);
        dlg.show();
        QVERIFY(loaded.wait(10000));
        const int row = rowOf(dlg.FDM_Master2, QStringLiteral("billconfigid"), 4);
        const int col = dlg.cxGDBTV_M2->columnIndex(field);
        // lineOfRow turns the table row into the grid line it is shown on, because the grid's
        // lines need not follow the table's order.
        const QModelIndex idx = dlg.cxGDBTV_M2->model()->index(dlg.cxGDBTV_M2->lineOfRow(row), col);
        // Check-box columns take Checked or Unchecked in CheckStateRole; every other column takes
        // the value itself in EditRole.
        const bool check = dlg.cxGDBTV_M2->column(col).editor == vgrid::EditorKind::CheckBox;
        QVERIFY(dlg.cxGDBTV_M2->model()->setData(idx, check ? QVariant(value.toBool() ? Qt::Checked : Qt::Unchecked) : value,
                                                 check ? Qt::CheckStateRole : Qt::EditRole));
        QCOMPARE(dlg.FDM_Master2.value(row, QStringLiteral("example")).toString(), example);
        QCOMPARE(dlg.FDM_Master2.value(row, QStringLiteral("codetype")).toString(), codetype);
        QCOMPARE(dlg.FDM_Master2.value(row, QStringLiteral("startno")).toString(), startno);
    }

    void saveWritesChangedRowsAndOneLogRow()
    {
        AdminUi ui;
        TFrm_Clt_SysCfg dlg;
        QSignalSpy loaded(&dlg, &TFrm_Clt_SysCfg::loaded);
        dlg.show();
        QVERIFY(loaded.wait(10000));
        const int logsBefore = scalar(QStringLiteral("select count(*) from xt_log")).toInt();
        // The page size is set to 50, and bill config 7 is given the mark SKD.
        const int p = rowOf(dlg.FDM_Master1, QStringLiteral("cfgkey"), QStringLiteral("pagesize"));
        dlg.FDM_Master1.setValue(p, dlg.FDM_Master1.fieldIndex(QStringLiteral("cfgvalues")), QStringLiteral("50"));
        const int n = rowOf(dlg.FDM_Master2, QStringLiteral("billconfigid"), 7);
        // The value is set on the table and not through the grid, so the example is rebuilt by
        // calling BuildBillNumberExample for that row.
        dlg.FDM_Master2.setValue(n, dlg.FDM_Master2.fieldIndex(QStringLiteral("billmark")), QStringLiteral("SKD"));
        dlg.BuildBillNumberExample(n);
        dlg.BitBtn4->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 10000);
        QVERIFY(dlg.bSaved);
        QCOMPARE(dlg.result(), int(QDialog::Accepted));
        QCOMPARE(ui.texts, QStringList());
        // The save writes both changed values and the rebuilt example SKD-20210723-0001.
        QCOMPARE(scalar(QStringLiteral("select cfgvalues from xt_accountset where cfgkey='pagesize'")).toString(), QStringLiteral("50"));
        QCOMPARE(scalar(QStringLiteral("select billmark from xt_billconfig where billconfigid=7")).toString(), QStringLiteral("SKD"));
        QCOMPARE(scalar(QStringLiteral("select example from xt_billconfig where billconfigid=7")).toString(),
                 QStringLiteral("SKD-20210723-0001"));
        // The whole save adds a single log row, with logflag 100 and the operator's name.
        QCOMPARE(scalar(QStringLiteral("select count(*) from xt_log")).toInt(), logsBefore + 1);
        QCOMPARE(scalar(QStringLiteral("select logflag from xt_log order by logid desc limit 1")).toInt(), 100);
        QCOMPARE(scalar(QStringLiteral("select op_name from xt_log order by logid desc limit 1")).toString(), QStringLiteral("admin"));
        // the other rows are as they were
        QCOMPARE(scalar(QStringLiteral("select billmark from xt_billconfig where billconfigid=8")).toString(), QStringLiteral("FK"));
    }

    void saveWithoutChangesWritesNothing()
    {
        AdminUi ui;
        TFrm_Clt_SysCfg dlg;
        QSignalSpy loaded(&dlg, &TFrm_Clt_SysCfg::loaded);
        dlg.show();
        QVERIFY(loaded.wait(10000));
        const int logsBefore = scalar(QStringLiteral("select count(*) from xt_log")).toInt();
        dlg.BitBtn4->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 10000);
        // A save without changes still counts as saved, but adds no log row.
        QVERIFY(dlg.bSaved);
        QCOMPARE(scalar(QStringLiteral("select count(*) from xt_log")).toInt(), logsBefore);
    }

    void badSettingValueIsRefused_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Each row gives a value that is not allowed for its key: a page size of 0 or a word, a
        // flag of 2, a word for decimals, and the tax rate written in words.
        QTest::newRow("page size 0") << "pagesize" << "0";
        QTest::newRow("page size abc") << "pagesize" << "abc";
        QTest::newRow("flag 2") << "editbillcode" << "2";
        QTest::newRow("decimals x") << "amtpoint" << "x";
        QTest::newRow("tax rate word") << "taxrate" << "十三";
    }
    void badSettingValueIsRefused()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        AdminUi ui;
        TFrm_Clt_SysCfg dlg;
        QSignalSpy loaded(&dlg, &TFrm_Clt_SysCfg::loaded);
        dlg.show();
        QVERIFY(loaded.wait(10000));
        const QString before = scalar(QStringLiteral("select cfgvalues from xt_accountset where cfgkey=?"), {key}).toString();
        const int r = rowOf(dlg.FDM_Master1, QStringLiteral("cfgkey"), key);
        dlg.FDM_Master1.setValue(r, dlg.FDM_Master1.fieldIndex(QStringLiteral("cfgvalues")), value);
        dlg.BitBtn4->click();
        // One message that starts with the setting's name in 【】. The dialog stays open with the
        // bad row made current.
        QTRY_COMPARE(ui.texts.size(), 1);
        const QString name = dlg.FDM_Master1.value(r, QStringLiteral("name")).toString();
        QVERIFY2(ui.texts.first().startsWith(QStringLiteral("【") + name + QStringLiteral("】")), qPrintable(ui.texts.first()));
        QVERIFY(dlg.isVisible());
        QVERIFY(!dlg.bSaved);
        QCOMPARE(dlg.cxGDBTV_M1->currentRow(), r);
        // The stored value is unchanged.
        QCOMPARE(scalar(QStringLiteral("select cfgvalues from xt_accountset where cfgkey=?"), {key}).toString(), before);
        QVERIFY(dlg.FDM_Master1.hasChanges());   // the edit stays for the user to correct
    }

    // ---- system log ----

    void systemLogPagingSearchAndDeletion()
    {
        // 35 entries dated now, with ids 1001 to 1035 and bill codes YW-1 to YW-35, and two
        // entries dated three days ago, make 37 in all.
        for (int i = 1; i <= 35; ++i)
            addLog(1000 + i, QStringLiteral("admin"), now(), QStringLiteral("YW-%1").arg(i), QStringLiteral("【审核】单据"));
        addLog(2000, QStringLiteral("小王"), now(3), QStringLiteral("WX-OLD"), QStringLiteral("【打印】单据"));
        addLog(2001, QStringLiteral("o'neil"), now(3), QStringLiteral("SK-1"), QStringLiteral("【作废】O'Brien"));
        AdminUi ui;
        TFrm_Clt_SysLog w;
        QSignalSpy loaded(&w, &TListWindow::listLoaded);
        w.show();
        QVERIFY(loaded.wait(10000));
        // today's entries, newest first, a page of 30
        QCOMPARE(w.DateTree->currentItem()->text(0), QStringLiteral("今日"));
        // Today's 35 entries come in pages of 30 because iPageSize is 30, so there are 2 pages,
        // the first holding 30 rows with the newest, 1035, first.
        QCOMPARE(w.FDM_Master1.rowCount(), 30);
        QCOMPARE(w.RecCount, 35);
        QCOMPARE(w.PageCount, 2);
        QCOMPARE(w.FDM_Master1.value(0, QStringLiteral("logid")).toInt(), 1035);
        w.NextPage();
        QVERIFY(loaded.wait(10000));
        // The second page holds the remaining 5.
        QCOMPARE(w.FDM_Master1.rowCount(), 5);

        // 全部: every entry
        QTreeWidgetItem *all = w.DateTree->topLevelItem(0);
        w.DateTree->setCurrentItem(all);
        // The click signal is emitted by hand after setCurrentItem; the test then waits for the
        // list to reload with all 37 entries.
        emit w.DateTree->itemClicked(all, 0);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(w.RecCount, 37);

        // a keyword with an apostrophe, within the chosen period
        w.Edit1->setText(QStringLiteral("O'Brien"));
        w.SpeedButton3->click();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(w.FDM_Master1.rowCount(), 1);
        QCOMPARE(w.FDM_Master1.value(0, QStringLiteral("logid")).toInt(), 2001);
        w.Edit1->setText(QStringLiteral("小王"));   // the operator
        w.SpeedButton3->click();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(w.FDM_Master1.rowCount(), 1);
        // YW-3 matches YW-3 and YW-30 to YW-35: 7 rows.
        w.Edit1->setText(QStringLiteral("YW-3"));   // bill codes YW-3, YW-30..35
        w.SpeedButton3->click();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(w.FDM_Master1.rowCount(), 7);
        // With the underscore taken as itself, no bill code contains YW-_, so no row matches.
        w.Edit1->setText(QStringLiteral("YW-_"));   // '_' is the character, not any one character
        w.SpeedButton3->click();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(w.FDM_Master1.rowCount(), 0);
        // The date part of the time three days ago matches both older entries through opdate.
        w.Edit1->setText(now(3).left(10));   // the time's text
        w.SpeedButton3->click();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(w.FDM_Master1.rowCount(), 2);

        // deleting ticked rows removes them at once
        w.cxGrid1->setRowChecked(0, true);
        w.cxGrid1->setRowChecked(1, true);
        QSignalSpy deleted(&w, &TListWindow::rowsDeleted);
        w.SpBtDelete->click();
        QVERIFY(deleted.wait(10000));
        QCOMPARE(ui.texts.first(), QStringLiteral("是否确定删除？"));
        QCOMPARE(w.FDM_Master1.rowCount(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from xt_log where logid in (2000,2001)")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("select count(*) from xt_log where logid>1000")).toInt(), 35);
    }

    void keywordCondition()
    {
        // An empty keyword gives the condition 1=1.
        QCOMPARE(TFrm_Clt_SysLog::KeywordCondition(QString()), QStringLiteral("1=1"));
        // An apostrophe is doubled, and the keyword is searched in billcode, opdate, opcontent and
        // op_name with a backslash as the escape character.
        QCOMPARE(TFrm_Clt_SysLog::KeywordCondition(QStringLiteral("a'b")),
                 QStringLiteral("(billcode like '%a''b%' escape '\\' or opdate like '%a''b%' escape '\\' or "
                                "opcontent like '%a''b%' escape '\\' or op_name like '%a''b%' escape '\\')"));
        // '_' and '%' in the keyword get a backslash, so 9_% is matched as those three characters.
        QCOMPARE(TFrm_Clt_SysLog::KeywordCondition(QStringLiteral("9_%")),
                 QStringLiteral("(billcode like '%9\\_\\%%' escape '\\' or opdate like '%9\\_\\%%' escape '\\' or "
                                "opcontent like '%9\\_\\%%' escape '\\' or op_name like '%9\\_\\%%' escape '\\')"));
    }

    // ---- bill operation log ----

    void opLogShowsOneBillsRowsOldestFirst()
    {
        // For bill 7 with log kind 0 only 3001 and 3003 qualify: 3002 has logflag 2 and 3004
        // belongs to bill 8. They are ordered by time, so 3001 from yesterday comes first.
        addLog(3003, QStringLiteral("admin"), now(), QStringLiteral("YW-1"), QStringLiteral("【审核】单据"), 7, 0);
        addLog(3001, QStringLiteral("admin"), now(1), QStringLiteral("YW-1"), QStringLiteral("【新增】单据"), 7, 0);
        addLog(3002, QStringLiteral("admin"), now(), QStringLiteral("SK-1"), QStringLiteral("【新增】单据"), 7, 2);
        addLog(3004, QStringLiteral("admin"), now(), QStringLiteral("YW-2"), QStringLiteral("【新增】单据"), 8, 0);
        TFrm_Clt_OpLog dlg;
        dlg.iBillId = 7;
        dlg.iLogKind = 0;
        QSignalSpy loaded(&dlg, &TFrm_Clt_OpLog::loaded);
        dlg.show();
        QVERIFY(loaded.wait(10000));
        QCOMPARE(dlg.windowTitle(), QStringLiteral("操作日志"));
        QCOMPARE(dlg.FDM_Master1.rowCount(), 2);
        QCOMPARE(dlg.FDM_Master1.value(0, QStringLiteral("logid")).toInt(), 3001);
        QCOMPARE(dlg.FDM_Master1.value(1, QStringLiteral("logid")).toInt(), 3003);
        // The dialog opens at least 835 by 500.
        QVERIFY(dlg.width() >= 835 && dlg.height() >= 500);
    }

    // ---- company information ----

    void companyDialogModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("messages");
        // Saving from the main window shows 保存成功！; saving from the start-up prompt shows no
        // message.
        QTest::newRow("from the main window") << 1 << QStringList{QStringLiteral("保存成功！")};
        QTest::newRow("start-up prompt") << 0 << QStringList();
    }
    void companyDialogModes()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, messages);
        AdminUi ui;
        TFrm_Clt_UserInfo dlg;
        // SetFirstRunPrompt is called before show; the prompt then has its own title and button
        // text and no close button.
        if (mode == 0)
            dlg.SetFirstRunPrompt();
        dlg.iMode = mode;
        dlg.show();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsBusy() && dlg.Edit3->text() == QStringLiteral("栖墨广告公司"), 10000);
        if (mode == 0) {
            QCOMPARE(dlg.windowTitle(), QStringLiteral("请填写您的公司或个人信息"));
            QCOMPARE(dlg.BitBtn1->text(), QStringLiteral("下次再说(&C)"));
            QVERIFY(!(dlg.windowFlags() & Qt::WindowCloseButtonHint));
        }
        // A name with an apostrophe and a remark over two lines must be stored as typed, and the
        // table still holds one row.
        dlg.Edit3->setText(QStringLiteral("大海'广告"));
        dlg.Edit1->setText(QStringLiteral("王五"));
        dlg.Memo1->setPlainText(QStringLiteral("喷绘\n写真"));
        dlg.BitBtn2->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 10000);
        QCOMPARE(ui.texts, messages);
        QCOMPARE(scalar(QStringLiteral("select count(*) from xt_userinfo")).toInt(), 1);
        QCOMPARE(scalar(QStringLiteral("select username from xt_userinfo")).toString(), QStringLiteral("大海'广告"));
        QCOMPARE(scalar(QStringLiteral("select linkman from xt_userinfo")).toString(), QStringLiteral("王五"));
        QCOMPARE(scalar(QStringLiteral("select remark from xt_userinfo")).toString(), QStringLiteral("喷绘\n写真"));
    }

    void companyNameChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        // An empty name and the name 新栖墨广告 are both refused with their own message; the dialog
        // stays open and the stored name is unchanged.
        QTest::newRow("empty") << QString() << QStringLiteral("公司名称不能为空，请重新输入！");
        QTest::newRow("the shipped name") << QStringLiteral("新栖墨广告") << QStringLiteral("请正确填写您的公司或个人信息！");
    }
    void companyNameChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, message);
        AdminUi ui;
        TFrm_Clt_UserInfo dlg;
        dlg.show();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsBusy() && !dlg.Edit3->text().isEmpty(), 10000);
        dlg.Edit3->setText(name);
        dlg.BitBtn2->click();
        QTRY_COMPARE(ui.texts, QStringList{message});
        QVERIFY(dlg.isVisible());
        QCOMPARE(scalar(QStringLiteral("select username from xt_userinfo")).toString(), QStringLiteral("栖墨广告公司"));
    }

    void companyDialogInsertsIntoAnEmptyTable()
    {
        // With the table empty, the dialog opens with an empty name, and its save inserts a row
        // instead of updating one.
        exec(QStringLiteral("delete from xt_userinfo"));
        AdminUi ui;
        TFrm_Clt_UserInfo dlg;
        dlg.iMode = 1;
        dlg.show();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsBusy(), 10000);
        // The short wait lets a late fill of the fields show before the empty name is checked.
        QTest::qWait(50);
        QCOMPARE(dlg.Edit3->text(), QString());
        // Three blanks are accepted as a name, and the new row gets a userinfoid above zero.
        dlg.Edit3->setText(QStringLiteral("   "));   // blanks are a name
        dlg.BitBtn2->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 10000);
        QCOMPARE(scalar(QStringLiteral("select count(*) from xt_userinfo")).toInt(), 1);
        QVERIFY(scalar(QStringLiteral("select userinfoid from xt_userinfo")).toInt() > 0);
    }

    // ---- password ----

    void passwordChangeAndClearing()
    {
        AdminUi ui;
        {
            TFrm_Clt_UserChangePWD dlg;
            dlg.show();
            QCOMPARE(dlg.ComboBox1->text(), QStringLiteral("admin"));
            // The checks in turn: two new passwords that differ, a new password of 51 characters,
            // and a wrong old password, each with its own message and the dialog left open.
            dlg.MaskEdit1->setText(QStringLiteral("888888"));
            dlg.MaskEdit2->setText(QStringLiteral("abc"));
            dlg.MaskEdit3->setText(QStringLiteral("abd"));
            dlg.BitBtn1->click();
            QTRY_COMPARE(ui.texts.size(), 1);
            QCOMPARE(ui.texts.last(), QStringLiteral("两次新密码不一致，请重新输入！"));
            dlg.MaskEdit2->setText(QString(51, QLatin1Char('x')));
            dlg.MaskEdit3->setText(QString(51, QLatin1Char('x')));
            dlg.BitBtn1->click();
            QTRY_COMPARE(ui.texts.size(), 2);
            QCOMPARE(ui.texts.last(), QStringLiteral("新密码内容太长，请重新输入！"));
            dlg.MaskEdit1->setText(QStringLiteral("wrong"));
            dlg.MaskEdit2->setText(QStringLiteral("新密码1"));
            dlg.MaskEdit3->setText(QStringLiteral("新密码1"));
            dlg.BitBtn1->click();
            QTRY_COMPARE_WITH_TIMEOUT(ui.texts.size(), 3, 10000);
            QCOMPARE(ui.texts.last(), QStringLiteral("旧密码错误！"));
            QVERIFY(dlg.isVisible());
            dlg.MaskEdit1->setText(QStringLiteral("888888"));
            dlg.BitBtn1->click();
            QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 10000);
            // The successful change closes the dialog without a further message.
            QCOMPARE(ui.texts.size(), 3);   // no success message
        }
        const QString stored = scalar(QStringLiteral("select loginpwd from aa_staff where name='admin'")).toString();
        // The new password is stored as an argon2id hash that VerifyPassword accepts.
        QVERIFY(stored.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(VerifyPassword(stored, QStringLiteral("新密码1")));
        {
            TFrm_Clt_UserChangePWD dlg;
            dlg.show();
            // Answering No to the clearing question leaves the dialog open.
            ui.answer = [](const QString &) { return QMessageBox::No; };
            dlg.SpeedButton1->click();
            QTRY_COMPARE(ui.texts.size(), 4);
            QCOMPARE(ui.texts.last(), QStringLiteral("是否确定重置登陆密码为空？"));
            QVERIFY(dlg.isVisible());
            ui.answer = [](const QString &) { return QMessageBox::Yes; };
            // Without the old password nothing is cleared.
            dlg.SpeedButton1->click();
            // Answered Yes, but with the old password field empty: the question is followed by the
            // old-password error, so there are 6 messages, and the stored hash still matches 新密码1.
            QTRY_COMPARE_WITH_TIMEOUT(ui.texts.size(), 6, 10000);
            QCOMPARE(ui.texts.last(), QStringLiteral("旧密码错误！"));
            QVERIFY(dlg.isVisible());
            QVERIFY(VerifyPassword(scalar(QStringLiteral("select loginpwd from aa_staff where name='admin'")).toString(),
                                   QStringLiteral("新密码1")));
            dlg.MaskEdit1->setText(QStringLiteral("新密码1"));
            dlg.SpeedButton1->click();
            QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 10000);
        }
        const QString cleared = scalar(QStringLiteral("select loginpwd from aa_staff where name='admin'")).toString();
        // After clearing, the stored hash verifies the empty password and no longer the old one.
        QVERIFY(VerifyPassword(cleared, QString()));
        QVERIFY(!VerifyPassword(cleared, QStringLiteral("新密码1")));
    }

    // ---- own settings ----

    void ownSettingsShowAndSave()
    {
        iIdleMin = 12;
        bPrintPreview = true;
        bDefaultPrint = false;
        AdminUi ui;
        TFrm_Clt_MyCfg dlg;
        dlg.show();
        // The dialog shows the operator globals, not the values stored in aa_staff, where idlemin
        // is 30.
        QCOMPARE(dlg.Edit1->text(), QStringLiteral("12"));   // the operator state, not aa_staff (30)
        QVERIFY(dlg.CheckBox1->isChecked());
        QVERIFY(!dlg.CheckBox2->isChecked());
        dlg.Edit1->setText(QStringLiteral("007"));
        // Edit1Exit turns 007 into 7.
        dlg.Edit1Exit();
        QCOMPARE(dlg.Edit1->text(), QStringLiteral("7"));
        dlg.CheckBox1->setChecked(false);
        dlg.CheckBox2->setChecked(true);
        dlg.BitBtn1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 10000);
        QCOMPARE(ui.texts, QStringList());
        // Saving writes the new values both to the globals and to the operator's aa_staff row.
        QCOMPARE(iIdleMin, 7);
        QVERIFY(!bPrintPreview);
        QVERIFY(bDefaultPrint);
        QCOMPARE(scalar(QStringLiteral("select idlemin from aa_staff where name='admin'")).toInt(), 7);
        QCOMPARE(scalar(QStringLiteral("select printpreview from aa_staff where name='admin'")).toInt(), 0);
        QCOMPARE(scalar(QStringLiteral("select defaultprint from aa_staff where name='admin'")).toInt(), 1);
    }

    void ownSettingsRefuseABadIdleTime_data()
    {
        QTest::addColumn<QString>("text");
        // Each row is a text that is not a whole number of zero or more: a word, a negative
        // number, a decimal, and empty.
        QTest::newRow("word") << "abc";
        QTest::newRow("negative") << "-3";
        QTest::newRow("decimal") << "2.5";
        QTest::newRow("empty") << "";
    }
    void ownSettingsRefuseABadIdleTime()
    {
        QFETCH(QString, text);
        iIdleMin = 5;
        AdminUi ui;
        TFrm_Clt_MyCfg dlg;
        dlg.show();
        dlg.Edit1->setText(text);
        dlg.Edit1Exit();
        // Edit1Exit leaves a bad text unchanged; the save refuses it with a message starting
        // 离开锁定时间必须是, and neither the global nor aa_staff changes.
        QCOMPARE(dlg.Edit1->text(), text);   // left for the check to point out
        dlg.BitBtn1->click();
        QTRY_COMPARE(ui.texts.size(), 1);
        QVERIFY(ui.texts.first().startsWith(QStringLiteral("离开锁定时间必须是")));
        QVERIFY(dlg.isVisible());
        QCOMPARE(iIdleMin, 5);
        QCOMPARE(scalar(QStringLiteral("select idlemin from aa_staff where name='admin'")).toInt(), 30);
    }

    void ownSettingsExitDiscards()
    {
        iIdleMin = 5;
        TFrm_Clt_MyCfg dlg;
        dlg.show();
        dlg.Edit1->setText(QStringLiteral("99"));
        // BitBtn2 closes the dialog at once, and neither the global nor aa_staff takes the 99.
        dlg.BitBtn2->click();
        QVERIFY(!dlg.isVisible());
        QCOMPARE(iIdleMin, 5);
        QCOMPARE(scalar(QStringLiteral("select idlemin from aa_staff where name='admin'")).toInt(), 30);
    }

    void ownSettingsWithAnApostropheInTheName()
    {
        // The operator's name contains an apostrophe; the saved idle time must still reach that
        // staff row.
        exec(QStringLiteral("update aa_staff set name=? where staffid=1"), {QStringLiteral("o'neil")});
        sOperName = QStringLiteral("o'neil");
        AdminUi ui;
        TFrm_Clt_MyCfg dlg;
        dlg.show();
        dlg.Edit1->setText(QStringLiteral("15"));
        dlg.BitBtn1->click();
        QTRY_VERIFY_WITH_TIMEOUT(!dlg.isVisible(), 10000);
        QCOMPARE(scalar(QStringLiteral("select idlemin from aa_staff where staffid=1")).toInt(), 15);
    }

    // ---- welcome page ----

    void welcomePageFiguresAndLinks()
    {
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
        // Company 901 is a provider with useflag 1. The expected receivable of 1250.5 is the
        // t_s_amt values of the two added companies added together, 1000.5 plus 250, and the
        // payable of 300 is their t_f_amt values, 0 plus 300.
        exec(QStringLiteral("insert into aa_company(companyid,name,customerflag,t_s_amt,t_f_amt) values(900,'甲',1,1000.5,0)"));
        exec(QStringLiteral("insert into aa_company(companyid,name,providerflag,useflag,t_s_amt,t_f_amt) values(901,'乙',1,1,250,300)"));
        // Today's orders with billstate 1 are A (100) and B (20.25), so the count is 2 and the
        // amount is 120.25; C has billstate 0 and D is from yesterday.
        exec(QStringLiteral("insert into ss_sale(saleid,billcode,companyid,billdate,billstate,factamt) values(1,'A',900,?,1,100)"), {today});
        exec(QStringLiteral("insert into ss_sale(saleid,billcode,companyid,billdate,billstate,factamt) values(2,'B',900,?,1,20.25)"), {today});
        exec(QStringLiteral("insert into ss_sale(saleid,billcode,companyid,billdate,billstate,factamt) values(3,'C',900,?,0,7)"), {today});
        exec(QStringLiteral("insert into ss_sale(saleid,billcode,companyid,billdate,billstate,factamt) values(4,'D',900,?,1,9)"), {yesterday});
        auto charge = [&](int id, int refer, int type, int state, const QString &date, double amt) {
            exec(QStringLiteral("insert into ac_charge(chargeid,billcode,billdate,billtype,referbilltype,billstate,s_amt) "
                                "values(?,?,?,?,?,?,?)"),
                 {id, QStringLiteral("SK%1").arg(id), date, type, refer, state, amt});
        };
        // Only charge 1 counts toward today's receipt of 50: charge 2 has referbilltype 3, charge
        // 3 has billstate 0 and charge 4 is from yesterday.
        charge(1, 2, 0, 1, today, 50);
        charge(2, 3, 0, 1, today, 500);      // against an outsourcing order
        charge(3, 2, 0, 0, today, 600);      // pending
        charge(4, 2, 0, 1, yesterday, 700);  // not today

        // An old page file is written first, so the checks show that the page was written again.
        const QString page = TFrm_XT_Welcome::PageFile();
        QDir().mkpath(QFileInfo(page).absolutePath());
        { QFile old(page); QVERIFY(old.open(QIODevice::WriteOnly)); old.write("old page"); }

        TFrm_XT_Welcome w;
        QSignalSpy shown(&w, &TFrm_XT_Welcome::pageShown);
        QStringList ran;
        // Records each command link instead of running it.
        w.LinkHandler = [&ran](const QString &l) { ran << l; };
        w.show();
        QVERIFY(shown.wait(10000));
        QCOMPARE(w.dWarnReceivable, 1250.5);
        QCOMPARE(w.dWarnPayable, 300.0);
        QCOMPARE(w.iWarnTodayCount, 2);
        QCOMPARE(w.dWarnTodayAmount, 120.25);
        QCOMPARE(w.dWarnTodayReceipt, 50.0);
        QFile f(page);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(f.readAll());
        // The page file holds each figure in its coloured bold text.
        for (const char *t : {"应收款合计<b><font color=\"blue\">(1250.5)", "应付款合计<b><font color=\"green\">(300)",
                              "今日订单数<b><font color=\"red\">(2)", "今日订单额<b><font color=\"red\">(120.25)",
                              "今日收款额<b><font color=\"red\">(50)"})
            QVERIFY2(html.contains(QString::fromUtf8(t)), t);
        // No $xt_warn placeholder is left in the page.
        QVERIFY(!html.contains(QStringLiteral("$xt_warn")));
        QVERIFY(w.CppWebBrowser1->toPlainText().contains(QStringLiteral("系统提醒")));
        QVERIFY(w.CppWebBrowser1->toPlainText().contains(QStringLiteral("业务对账明细")));

        // links: the work flow runs commands, the reminder links and others do nothing
        const QString base = QUrl::fromLocalFile(QFileInfo(page).absolutePath()).toString() + QLatin1Char('/');
        // A command link returns false and is passed to LinkHandler. The Windows-style path is
        // passed on by its last part, ShowForm_CPML. ShowForm_YSK and the lower-case ShowForm_xtsz
        // also return false but are not passed on; only index.html returns true.
        QVERIFY(!w.OpenLink(base + QStringLiteral("ShowForm_XTSZ")));
        QVERIFY(!w.OpenLink(QStringLiteral("C:\\Program\\Navigator\\ShowForm_CPML")));
        QVERIFY(!w.OpenLink(base + QStringLiteral("ShowForm_YSK")));
        QVERIFY(!w.OpenLink(QStringLiteral("ShowForm_xtsz")));
        QVERIFY(w.OpenLink(base + QStringLiteral("index.html")));
        QCOMPARE(ran, (QStringList{QStringLiteral("ShowForm_XTSZ"), QStringLiteral("ShowForm_CPML")}));
        // Every name from CommandLinks appears in the page as an href.
        for (const QString &link : TFrm_XT_Welcome::CommandLinks())
            QVERIFY2(html.contains(QStringLiteral("href=\"%1\"").arg(link)), qPrintable(link));
    }

    void welcomePageWithNothingToday()
    {
        TFrm_XT_Welcome w;
        QSignalSpy shown(&w, &TFrm_XT_Welcome::pageShown);
        w.show();
        QVERIFY(shown.wait(10000));
        const QString text = w.CppWebBrowser1->toPlainText();
        // With no bills today, the three figures for today show 0.
        for (const char *t : {"今日订单数(0)", "今日订单额(0)", "今日收款额(0)"})
            QVERIFY2(text.contains(QString::fromUtf8(t)), t);

        // 刷新 after the day's first bills: the screen shows the figures just written, twice over
        // (the page's own file is reread each time, not kept from the first showing).
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Each round adds an order of 100 dated today and refreshes through RefreshWarn, so the
        // counts must read 1 and then 2, and the amounts 100 and then 200.
        for (int round = 1; round <= 2; ++round) {
            exec(QStringLiteral("insert into ss_sale(saleid,billcode,companyid,billdate,billstate,factamt) "
                                "values(?,?,0,?,1,100)"),
                 {800 + round, QStringLiteral("R%1").arg(round), today});
            QVERIFY(!w.OpenLink(QStringLiteral("RefreshWarn")));
            QVERIFY(shown.wait(10000));
            const QString now = w.CppWebBrowser1->toPlainText();
            QVERIFY2(now.contains(QStringLiteral("今日订单数(%1)").arg(round)), qPrintable(now));
            QVERIFY2(now.contains(QStringLiteral("今日订单额(%1)").arg(100 * round)), qPrintable(now));
        }
    }
};

QTEST_MAIN(TestAdminDialogs)
#include "test_admindialogs.moc"
