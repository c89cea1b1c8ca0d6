// The report windows on the fixture's data file, driven as an operator drives them: the filter
// panel, "统计", "刷新" after a change of the choice, grouping and footers, the print menu with
// its styles and the printed statement read back from a PDF, the title lines and the rights.
#include "ReportFixture.h"
#include "TestSupport.h"
#include "bills/PrintFixture.h"

#include "bills/PrintEngine.h"
#include "core/DateFilters.h"
#include "core/Globals.h"
#include "core/widgets/Worker.h"
#include "data/DataFiles.h"
#include "platform/grid/DataGrid.h"
#include "platform/report/Export.h"
#include "platform/ui/PopupEdit.h"
#include "billframe/AA_OneQuery.h"
#include "reports/RE_AC_ChargeDetail1.h"
#include "reports/RE_AL_MonthTotal1.h"
#include "reports/RE_SO_SODetail1.h"
#include "reports/RE_SO_SODetail2.h"
#include "reports/RE_SO_SOTotal1.h"
#include "reports/ReportQueries.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

using namespace rfx;

namespace {
const QDate kMar1(2023, 3, 1), kMar31(2023, 3, 31);

// Runs an action that ends in a report run and waits for the rows.
bool runReport(TRE_ReportFrame &w, const std::function<void()> &action)
{
    QSignalSpy spy(&w, &TRE_ReportFrame::reportLoaded);
    action();
    return spy.wait(30000) && !w.IsBusy();
}

// Shows the window (its first report runs) and then reports March 2023 with a choice.
bool openOnMarch(TRE_ReportFrame &w, int choice)
{
    if (!runReport(w, [&w]() { w.show(); }))
        return false;
    w.DateTimePicker1->setDate(kMar1);
    w.DateTimePicker2->setDate(kMar31);
    w.SetChoice(choice);
    return runReport(w, [&w]() { w.SpeedButton3Click(); });
}

// With VEL_SHOTS set, the window is saved as a picture there (to look at it).
void shot(QWidget &w, const QString &name)
{
    const QByteArray dir = qgetenv("VEL_SHOTS");
    if (dir.isEmpty())
        return;
    w.resize(1280, 720);
    QApplication::processEvents();
    w.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + QStringLiteral(".png"));
}

QString footer(const vgrid::DataGrid *g, const QString &field)
{
    return g->footerText(g->columnIndex(field));
}
} // namespace

class TestReportWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup() { QVERIFY(WaitForAllWorkers(30000)); }
    void statementGroupsAndRefreshFollowsTheChoice();
    void statementPartnerFilter();
    void statementPrintMenuAndPrintedPage();
    void staffStatisticsBySalesman();
    void outsourcingStaffStatisticsHasNoDesigner();
    void partnerTotalsWithTotalFooter();
    void chargeDetailTitleLine();
    void monthTotalsYearsAndRefreshAfterAChangeOfType();
    void exportNeedsItsRight();

private:
    std::unique_ptr<TestProgramDir> m_dir;
};

void TestReportWindows::initTestCase()
{
    m_dir = std::make_unique<TestProgramDir>();
    QVERIFY2(m_dir->ok(), qPrintable(m_dir->error()));
    vdata::installShippedFolders(sourceDir(), m_dir->path());
    sCompanyName = QStringLiteral("栖墨广告公司");
    addShop();
    // a second sale statement style
    exec(QStringLiteral("insert into pr_printcfg(printcfgid,stylename,DefaultName,MydefineName,PrintFile,curno,flag,defaultstyle)"
                        "values(20,'简洁业务对账单','业务对账单','业务对账单','ss_account1.fr3',2,6,0)"));
}

void TestReportWindows::init()
{
    sOperRole = QStringLiteral("管理员权限");
    sOperRights.clear();
    bPrintPreview = true;
}

void TestReportWindows::statementGroupsAndRefreshFollowsTheChoice()
{
    iStatementKind = 0;
    TFrm_RE_SO_SODetail1 w;
    QVERIFY(openOnMarch(w, 3));   // 按产品编号
    QCOMPARE(w.windowTitle(), QStringLiteral("业务对账明细"));
    QCOMPARE(w.Label12->text(), QStringLiteral("客户名称："));
    QCOMPARE(w.GridName, QStringLiteral("业务对账明细统计"));
    QCOMPARE(w.LB_Msg->text(), QStringLiteral("按产品编号"));
    QCOMPARE(w.FDM_Master1.rowCount(), 5);
    QCOMPARE(w.cxGrid1->groupColumns(), QStringList{QStringLiteral("tablecode")});
    shot(w, QStringLiteral("statement"));
    QCOMPARE(footer(w.cxGrid1, QStringLiteral("amt")), QStringLiteral("510.00"));
    QCOMPARE(w.cxGrid1->currentRow() >= 0, true);   // the first row is focused

    // 刷新 after another choice: same rows, grouped by the choice shown now
    w.SetChoice(5);   // 按材料类型
    QVERIFY(runReport(w, [&w]() { w.Refresh1Click(); }));
    QCOMPARE(w.cxGrid1->groupColumns(), QStringList{QStringLiteral("texture_name")});
    QCOMPARE(w.LB_Msg->text(), QStringLiteral("按材料类型"));
    QCOMPARE(w.FDM_Master1.rowCount(), 5);
    // 刷新 keeps the filter of the last 统计, not the pickers
    w.DateTimePicker2->setDate(QDate(2023, 4, 30));
    QVERIFY(runReport(w, [&w]() { w.Refresh1Click(); }));
    QCOMPARE(w.FDM_Master1.rowCount(), 5);

    // collapsing and expanding every group
    w.N2Click();
    QCOMPARE(w.cxGrid1->lineOfRow(0), -1);
    w.N3Click();
    QVERIFY(w.cxGrid1->lineOfRow(0) >= 0);
}

void TestReportWindows::statementPartnerFilter()
{
    iStatementKind = 0;
    TFrm_RE_SO_SODetail1 w;
    QVERIFY(openOnMarch(w, 0));
    QCOMPARE(w.cxGrid1->groupColumns(), QStringList{QStringLiteral("by_companyname")});
    w.Box_Company->setText(QStringLiteral("甲广告"));
    w.Box_Company->setTag(kC1);
    // the box alone does not filter
    QVERIFY(runReport(w, [&w]() { w.SpeedButton3Click(); }));
    QCOMPARE(w.FDM_Master1.rowCount(), 5);
    w.CheckBox6->setChecked(true);
    QVERIFY(runReport(w, [&w]() { w.SpeedButton3Click(); }));
    QCOMPARE(column(w.FDM_Master1, QStringLiteral("billcode")),
             (QStringList{"XS-001", "XS-001", "XS-003", "XS-003"}));
    QCOMPARE(footer(w.cxGrid1, QStringLiteral("amt")), QStringLiteral("310.00"));
    // a preset sets both pickers and runs the report at once
    QDate from, to;
    QVERIFY(DatePresetRange(QStringLiteral("上月"), &from, &to));
    QVERIFY(runReport(w, [&w]() { w.ApplyDatePreset(QStringLiteral("上月")); }));
    QCOMPARE(w.DateTimePicker1->date(), from);
    QCOMPARE(w.DateTimePicker2->date(), to);
    QVERIFY(w.WhereText.contains(QLatin1Char('#') + from.toString(Qt::ISODate) + QLatin1Char('#')));
    w.DateTimePicker1->setDate(kMar1);
    w.DateTimePicker2->setDate(kMar31);
    // checked with an empty box: no partner condition
    w.Box_Company->setText(QString());
    QVERIFY(runReport(w, [&w]() { w.SpeedButton3Click(); }));
    QCOMPARE(w.FDM_Master1.rowCount(), 5);
}

void TestReportWindows::statementPrintMenuAndPrintedPage()
{
    iStatementKind = 0;
    TFrm_RE_SO_SODetail1 w;
    QVERIFY(openOnMarch(w, 0));
    w.Box_Company->setText(QStringLiteral("甲广告"));
    w.Box_Company->setTag(kC1);
    w.CheckBox6->setChecked(true);
    QVERIFY(runReport(w, [&w]() { w.SpeedButton3Click(); }));

    // the menu lists the sale statement styles only, in style order
    w.SpeedButton1Click();
    QStringList styles;
    for (QAction *a : w.PM_Print->actions())
        styles << a->text() + QLatin1Char('/') + a->objectName();
    w.PM_Print->hide();
    QCOMPARE(styles, (QStringList{"简洁业务对账单/DefaultName_20", "标准业务对账单/DefaultName_7"}));

    // a style of the menu opens the preview of the partner's audited lines
    pfx::ModalCloser closer;
    // (the lines are read and the pages made on a worker, then the preview opens)
    w.PM_Print->actions().last()->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(closer.previews.size(), 1, 30000);
    const QString preview = closer.previewTexts.first();
    QVERIFY(preview.contains(QStringLiteral("栖墨广告公司业务对账单")));
    QVERIFY(preview.contains(QStringLiteral("XS-003")));
    QVERIFY(!preview.contains(QStringLiteral("XS-002")));
    // a statement counts no print
    QCOMPARE(select(QStringLiteral("select count(*) from xt_log where opcontent like '【打印】%'")).value(0, 0).toInt(), 0);

    // the same statement as a PDF page, read back
    vrep::ReportHost host;
    vdb::MemTable st, head, lines;
    host.datasets().set(QStringLiteral("frxDBDataset1"), &head);
    host.datasets().set(QStringLiteral("frxDBDataset2"), &lines);
    int kind = -1;
    QString name, code, err;
    QCOMPARE(LoadPrintJob(host, st, head, lines, 0, w.QueryWhere, 7, &kind, &name, &code, true), QString());
    QVERIFY2(host.prepare(true, &err), qPrintable(err));
    QTemporaryDir out;
    const QByteArray keep = qgetenv("VEL_SHOTS");
    const QString pdf = keep.isEmpty() ? out.filePath(QStringLiteral("statement.pdf"))
                                       : QString::fromLocal8Bit(keep) + QStringLiteral("/statement.pdf");
    QVERIFY(vrep::exportPdf(host.prepared(), pdf, vrep::PdfOptions(), &err));
    QCOMPARE(pfx::pdfPages(pdf), 1);
    const QString text = pfx::pdfText(pdf);
    for (const char *s : {"栖墨广告公司业务对账单", "甲广告", "XS-001", "XS-003", "喷绘", "写真", "展架", "2023-03-05", "共 4 条明细"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), s);
    for (const char *s : {"XS-002", "XS-004", "乙传媒"})
        QVERIFY2(!text.contains(QString::fromUtf8(s)), s);

    // with an empty grid the print does nothing
    w.Box_Company->setTag(kC3);
    QVERIFY(runReport(w, [&w]() { w.SpeedButton3Click(); }));
    QCOMPARE(w.FDM_Master1.rowCount(), 0);
    w.PrintStatementStyle(7);
    QCOMPARE(closer.previews.size(), 1);
}

void TestReportWindows::staffStatisticsBySalesman()
{
    iStaffStatKind = 0;
    TFrm_RE_SO_SODetail2 w;
    QVERIFY(openOnMarch(w, 1));   // 按业务员
    QCOMPARE(w.windowTitle(), QStringLiteral("员工业务统计"));
    QCOMPARE(w.RadioButtons->buttons().size(), 3);
    QCOMPARE(w.cxGrid1->groupColumns(), QStringList{QStringLiteral("ywy_name")});
    QCOMPARE(column(w.FDM_Master1, QStringLiteral("billcode")), (QStringList{"XS-001", "XS-002", "XS-003"}));
    shot(w, QStringLiteral("staff"));
    w.Box_SJY->setText(QStringLiteral("O'Brien"));
    w.CheckBox6->setChecked(true);
    QVERIFY(runReport(w, [&w]() { w.SpeedButton3Click(); }));
    QCOMPARE(column(w.FDM_Master1, QStringLiteral("billcode")), QStringList{"XS-002"});
    // the same name as bill writer: nobody of that name wrote a bill
    w.SetChoice(0);
    QVERIFY(runReport(w, [&w]() { w.SpeedButton3Click(); }));
    QCOMPARE(w.FDM_Master1.rowCount(), 0);
    QCOMPARE(w.cxGrid1->groupColumns(), QStringList{QStringLiteral("op_name")});
}

void TestReportWindows::outsourcingStaffStatisticsHasNoDesigner()
{
    iStaffStatKind = 1;
    TFrm_RE_SO_SODetail2 w;
    QVERIFY(openOnMarch(w, 0));
    QCOMPARE(w.windowTitle(), QStringLiteral("员工外协统计"));
    QCOMPARE(w.RadioButtons->buttons().size(), 2);
    QCOMPARE(column(w.FDM_Master1, QStringLiteral("billcode")), (QStringList{"WX-001", "WX-002"}));
    QCOMPARE(footer(w.cxGrid1, QStringLiteral("factamt")), QStringLiteral("95.00"));
}

void TestReportWindows::partnerTotalsWithTotalFooter()
{
    iPartnerTotalKind = 0;
    TFrm_RE_SO_SOTotal1 w;
    QVERIFY(openOnMarch(w, 0));
    QCOMPARE(w.windowTitle(), QStringLiteral("业务汇总统计"));
    QVERIFY(w.RadioGroup1 == nullptr);
    QCOMPARE(w.LB_Msg->text(), QString());
    QCOMPARE(column(w.FDM_Master1, QStringLiteral("by_companyname")), (QStringList{"甲广告", "乙传媒"}));
    QVERIFY(w.cxGrid1->groupColumns().isEmpty());
    QCOMPARE(footer(w.cxGrid1, QStringLiteral("by_companyname")), QStringLiteral("合计"));
    QCOMPARE(footer(w.cxGrid1, QStringLiteral("by_factamt")), QStringLiteral("500.00"));
    QCOMPARE(footer(w.cxGrid1, QStringLiteral("by_cnt")), QStringLiteral("3"));
    shot(w, QStringLiteral("totals"));

    iPartnerTotalKind = 1;
    TFrm_RE_SO_SOTotal1 o;
    QVERIFY(openOnMarch(o, 0));
    QCOMPARE(o.windowTitle(), QStringLiteral("外协汇总统计"));
    QCOMPARE(o.Label12->text(), QStringLiteral("外协名称："));
    QCOMPARE(footer(o.cxGrid1, QStringLiteral("by_balance")), QStringLiteral("65.00"));
}

void TestReportWindows::chargeDetailTitleLine()
{
    TFrm_RE_AC_ChargeDetail1 w;
    QVERIFY(openOnMarch(w, 0));
    QCOMPARE(w.LB_Msg->text(), QStringLiteral("按开单日期【盈利：45.5】"));
    QCOMPARE(w.cxGrid1->groupColumns(), (QStringList{"billtype", "billdate"}));
    QCOMPARE(footer(w.cxGrid1, QStringLiteral("s_amt")), QStringLiteral("75.50"));
    shot(w, QStringLiteral("charges"));
    // 刷新 after another choice: grouping and title follow it
    w.SetChoice(3);
    QVERIFY(runReport(w, [&w]() { w.Refresh1Click(); }));
    QCOMPARE(w.cxGrid1->groupColumns(), (QStringList{"billtype", "by_companyname"}));
    QCOMPARE(w.LB_Msg->text(), QStringLiteral("按客户名称【盈利：45.5】"));
    // one payment method, named with an apostrophe
    w.DateTimePicker2->setDate(QDate(2023, 4, 30));
    w.Box_SKFS->setText(QStringLiteral("O'Bank转账"));
    w.CheckBox6->setChecked(true);
    QVERIFY(runReport(w, [&w]() { w.SpeedButton3Click(); }));
    QCOMPARE(column(w.FDM_Master1, QStringLiteral("billcode")), QStringList{"SK-002"});
    QCOMPARE(w.LB_Msg->text(), QStringLiteral("按客户名称【盈利：200】"));
    // the payment methods come from the one-column dictionary picker
    w.Box_SKFS->setText(QString());
    w.Box_SKFS->showPopup();
    TFrm_AA_OneQuery *frame = w.Frm_AA_OneQuery1;
    QVERIFY(QTest::qWaitFor([frame]() { return !frame->IsBusy() && frame->FDM_Pop.rowCount() > 0; }, 10000));
    QCOMPARE(frame->ListCaption, QStringLiteral("收支方式"));
    const QString first = frame->FDM_Pop.value(0, QStringLiteral("name")).toString();
    frame->SetCurrentRow(0);
    frame->PickCurrent();
    QCOMPARE(w.Box_SKFS->text(), first);
}

void TestReportWindows::monthTotalsYearsAndRefreshAfterAChangeOfType()
{
    TFrm_RE_AL_MonthTotal1 w;
    QVERIFY(runReport(w, [&w]() { w.show(); }));
    const int now = QDate::currentDate().year();
    QCOMPARE(w.Box_Year->currentText(), QString::number(now));
    QStringList years;
    for (int i = 0; i < w.Box_Year->count(); ++i)
        years << w.Box_Year->itemText(i);
    QVERIFY(years.contains(QStringLiteral("2022")) && years.contains(QStringLiteral("2023")));
    QCOMPARE(w.FDM_Master1.rowCount(), 12);   // the current year, every month

    w.Box_Year->setCurrentText(QStringLiteral("2023"));
    QCOMPARE(select(QStringLiteral("select count(*) from re_month where curyear='2023'")).value(0, 0).toInt(), 12);
    QVERIFY(runReport(w, [&w]() { w.SpeedButton3Click(); }));
    QCOMPARE(w.GridName, QStringLiteral("业务单月度汇总统计"));
    QVERIFY(w.cxGrid1->groupColumns().isEmpty());
    QCOMPARE(footer(w.cxGrid1, QStringLiteral("by_totalamt")), QStringLiteral("560.00"));

    // 刷新 after a change of type: the columns of the new type, none left blank
    w.SetChoice(5);   // 按开单人
    QVERIFY(runReport(w, [&w]() { w.Refresh1Click(); }));
    QCOMPARE(w.GridName, QStringLiteral("开单人月度汇总统计"));
    QCOMPARE(w.LB_Msg->text(), QStringLiteral("按开单人"));
    QCOMPARE(w.cxGrid1->groupColumns(), QStringList{QStringLiteral("by_curdate")});
    QVERIFY(w.cxGrid1->columnIndex(QStringLiteral("by_staffname")) >= 0);
    for (const vgrid::GridColumn &c : w.cxGrid1->columns())
        QVERIFY2(w.FDM_Master1.hasField(c.field), qPrintable(c.field));
    QCOMPARE(w.FDM_Master1.rowCount(), 13);   // ten empty months, two writers in March, one in April
    shot(w, QStringLiteral("months"));
}

void TestReportWindows::exportNeedsItsRight()
{
    sOperRole = QStringLiteral("其他权限");
    iStatementKind = 1;
    TFrm_RE_SO_SODetail1 w;
    QVERIFY(runReport(w, [&w]() { w.show(); }));
    pfx::ModalCloser closer;
    w.SpeedButton2Click();
    w.SpeedButton1Click();
    QCOMPARE(closer.messages,
             (QStringList{"操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->外协对账明细中添加【导出】权限！",
                          "操作被阻止！\r\n原因：您没有此项权限！\r\n建议：请联系管理员在员工目录->员工资料->外协对账明细中添加【打印】权限！"}));
}

QTEST_MAIN(TestReportWindows)
#include "test_reportwindows.moc"
