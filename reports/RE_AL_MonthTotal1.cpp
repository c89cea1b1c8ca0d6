/*
 * Turns the report frame into a yearly report. The date widgets leave the filter grid, a year
 * combo box takes row 0, and the choice group moves below it. WhereText is reset to 1=1 on first
 * show and on 统计, so only the year and the choice shape the query. The year goes to the worker
 * through ReportRun::year, which FillRun copies on the UI thread. Changing the year only ensures
 * that the month rows exist; the grid waits for 统计 or 刷新.
 */
#include "RE_AL_MonthTotal1.h"

#include "ReportQueries.h"
#include "platform/grid/DataGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

TFrm_RE_AL_MonthTotal1::TFrm_RE_AL_MonthTotal1(QWidget *owner) : TRE_ReportFrame(owner)
{
    SetupFrame(QStringLiteral("月度汇总统计"), QString(), QString(), QStringLiteral("统计类型"), MonthTypeCaptions(), 9);
    ExportRight = QStringLiteral("0103006");
    RightFunction = QStringLiteral("月度汇总统计");
    SpeedButton1->hide();
    // No date range: the year box stands in row 0, the types below it.
    auto *g = static_cast<QGridLayout *>(GridPanel1->layout());
    // All four widgets leave the grid layout. The date controls are also hidden, and RadioGroup1
    // is added back at row 2, spanning six rows and three columns.
    for (QWidget *w : {static_cast<QWidget *>(SpdSelDate), static_cast<QWidget *>(DateTimePicker1),
                       static_cast<QWidget *>(DateTimePicker2), static_cast<QWidget *>(RadioGroup1)}) {
        g->removeWidget(w);
        if (w != RadioGroup1)
            w->hide();
    }
    Label1 = new QLabel(QStringLiteral("开单年度："), GridPanel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Box_Year = new QComboBox(GridPanel1);
    Box_Year->setObjectName(QStringLiteral("Box_Year"));
    Box_Year->setEditable(false);
    Box_Year->setMaxVisibleItems(100);
    g->addWidget(Label1, 0, 1);
    g->addWidget(Box_Year, 0, 2);
    g->addWidget(RadioGroup1, 2, 0, 6, 3);
    // m_filling keeps the clear and refill in FillYears from calling Box_YearPropertiesChange for
    // every intermediate text.
    connect(Box_Year, &QComboBox::currentTextChanged, this, [this]() {
        if (!m_filling)
            Box_YearPropertiesChange();
    });
}

void TFrm_RE_AL_MonthTotal1::FillYears()
{
    const int current = QDate::currentDate().year();
    m_filling = true;
    Box_Year->clear();
    for (int y : ReportYears(current))
        Box_Year->addItem(QString::number(y), y);
    // If the current year is not among ReportYears, findData gives -1 and the box shows no
    // selection.
    Box_Year->setCurrentIndex(Box_Year->findData(current));
    m_filling = false;
}

void TFrm_RE_AL_MonthTotal1::FormShow()
{
    FillYears();
    WhereText = QStringLiteral("1=1");
    cxGrid1->setToolTip(QStringLiteral("单击右键更多操作......"));
    // The month rows of the shown year are ensured before the layout worker starts; that worker
    // then chains into the query.
    EnsureMonthRows(Box_Year->currentText());
    StartLayoutWorker();
}

void TFrm_RE_AL_MonthTotal1::SpeedButton3Click()
{
    // Unlike the base class, this 统计 adds no date range and no second condition.
    WhereText = QStringLiteral("1=1");
    StartLayoutWorker();
}

void TFrm_RE_AL_MonthTotal1::Box_YearPropertiesChange()
{
    // Only the month rows are made; the grid keeps its rows until 统计 or 刷新.
    EnsureMonthRows(Box_Year->currentText());
}

QString TFrm_RE_AL_MonthTotal1::LayoutNameFor(int choice) const
{
    return MonthLayoutName(choice);
}

GridBuildOptions TFrm_RE_AL_MonthTotal1::BuildOptionsFor(int choice) const
{
    // Grouped by month for the types with a second key; no image items in this window.
    return GroupedBy(MonthTypeGroupsByMonth(choice) ? QStringList{QStringLiteral("by_curdate")} : QStringList(), false);
}

TRE_ReportFrame::QueryFn TFrm_RE_AL_MonthTotal1::QueryFunction() const
{
    return [](vdb::MemTable &rows, const ReportRun &run) {
        return RunMonthTotalsQuery(rows, run.choice, run.year, run.whereText);
    };
}

void TFrm_RE_AL_MonthTotal1::FillRun(ReportRun &run) const
{
    // Read on the UI thread when a run starts, so a run uses the year shown at that moment even if
    // the box changes while it works.
    run.year = Box_Year->currentText();
}
