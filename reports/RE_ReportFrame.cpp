/*
 * Builds the shared report window. On the left is a fixed-width, scrolling filter panel; on the
 * right are a title line, command buttons and a read-only grid bound to FDM_Master1, along with
 * the grid's menu and the F5 and Escape shortcuts. Subclasses lay their filters out through
 * SetupFrame or SetupSide and override hooks for the date alias, second condition, layout name,
 * grouping and query. A run is StartLayoutWorker, which loads the layout and rebuilds the columns
 * for the current choice, followed by StartQueryWorker. That second step copies the window state
 * into a ReportRun, runs the query on the worker and hands the rows over through Synchronize. The
 * first show sets the default date range and starts a run.
 */
#include "RE_ReportFrame.h"

#include "ReportQueries.h"
#include "billframe/AA_TwoQuery.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Clt_GridCfg.h"
#include "core/widgets/DateQuickFilters.h"
#include "core/widgets/ExportGrid.h"
#include "core/widgets/GridLayouts.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using vdb::MemTable;

namespace {

// Width of the filter panel with no scroll bar; the rangeChanged handler adds the bar's width to
// this.
const int kFilterPanelWidth = 220;

QToolButton *flatButton(QWidget *parent, const QString &name, const QString &text)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

TRE_ReportFrame::TRE_ReportFrame(QWidget *owner) : QWidget(owner)
{
    // The window deletes itself on close, so both closeEvent and the destructor detach running
    // workers.
    setAttribute(Qt::WA_DeleteOnClose);
    QFont f(QStringLiteral("Tahoma"));
    f.setPointSize(9);
    setFont(f);
    // The window starts at least 835 by 500, even when the main client area is smaller.
    resize(std::max(iMainClientWidth, 835), std::max(iMainClientHeight, 500));

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // ---- the filter panel ----
    Panel5 = new QWidget(this);
    Panel5->setObjectName(QStringLiteral("Panel5"));
    Panel5->setFixedWidth(kFilterPanelWidth);
    auto *left = new QVBoxLayout(Panel5);
    left->setContentsMargins(2, 2, 2, 2);
    PageControl1 = new QTabWidget(Panel5);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    auto *tab = new QWidget(PageControl1);
    tab->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(tab, QStringLiteral("统计条件"));
    auto *tabLay = new QVBoxLayout(tab);
    tabLay->setContentsMargins(0, 0, 0, 0);
    // The filters scroll up and down in a window lower than they are (maximised in a small main
    // window); the panel widens by the scroll bar meanwhile, so that no box is cut.
    auto *filters = new QScrollArea(tab);
    filters->setObjectName(QStringLiteral("FilterScroll"));
    filters->setFrameShape(QFrame::NoFrame);
    filters->setWidgetResizable(true);
    filters->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *sheet = new QWidget;
    auto *sheetLay = new QVBoxLayout(sheet);
    sheetLay->setContentsMargins(4, 6, 4, 4);
    GridPanel1 = new QWidget(sheet);
    GridPanel1->setObjectName(QStringLiteral("GridPanel1"));
    sheetLay->addWidget(GridPanel1);
    sheetLay->addStretch(1);
    filters->setWidget(sheet);
    filters->viewport()->setAutoFillBackground(false);
    sheet->setAutoFillBackground(false);
    tabLay->addWidget(filters);
    QScrollBar *filterBar = filters->verticalScrollBar();
    // A maximum above zero means the filter sheet is taller than the viewport. With a bar whose
    // hint is 16 px wide, the panel grows to 236 px, and it returns to 220 px when the range drops
    // back to zero.
    connect(filterBar, &QScrollBar::rangeChanged, Panel5, [this, filterBar](int, int max) {
        Panel5->setFixedWidth(kFilterPanelWidth + (max > 0 ? filterBar->sizeHint().width() : 0));
    });
    left->addWidget(PageControl1);
    root->addWidget(Panel5);

    CheckBox1 = new QCheckBox(GridPanel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox1->setChecked(true);
    CheckBox1->setEnabled(false);
    SpdSelDate = flatButton(GridPanel1, QStringLiteral("SpdSelDate"), QStringLiteral("开单日期"));
    SpdSelDate->setToolTip(QStringLiteral("点击快捷选择日期范围"));
    SpdSelDate->setStyleSheet(QStringLiteral("QToolButton { color: #1550c8; font-weight: bold; }"));
    DateTimePicker1 = new QDateEdit(GridPanel1);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker2 = new QDateEdit(GridPanel1);
    DateTimePicker2->setObjectName(QStringLiteral("DateTimePicker2"));
    for (QDateEdit *d : {DateTimePicker1, DateTimePicker2}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    }
    CheckBox6 = new QCheckBox(GridPanel1);
    CheckBox6->setObjectName(QStringLiteral("CheckBox6"));
    Label12 = new QLabel(GridPanel1);
    Label12->setObjectName(QStringLiteral("Label12"));
    Label12->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The box is created for every window. SetupFrame hides it, with its check box and label, when
    // the filter label is empty.
    FilterBox = new vui::PopupEdit(GridPanel1);
    FilterBox->setTextReadOnly(true);
    FilterBox->setPlaceholderText(QStringLiteral("下拉选择"));
    RadioGroup1 = new QGroupBox(GridPanel1);
    RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
    // The button group is parented to the window, not to RadioGroup1, so it survives when
    // SetupFrame deletes the group of a window without choices.
    RadioButtons = new QButtonGroup(this);
    SpeedButton3 = flatButton(GridPanel1, QStringLiteral("SpeedButton3"), QStringLiteral("统计"));
    SpeedButton3->setStyleSheet(QStringLiteral("QToolButton { color: #d01010; font-weight: bold; font-size: 11pt; }"));

    // The picker behind the filter box.
    PL_TwoQuery = new QWidget(this);
    PL_TwoQuery->setObjectName(QStringLiteral("PL_TwoQuery"));
    auto *pl = new QVBoxLayout(PL_TwoQuery);
    pl->setContentsMargins(0, 0, 0, 0);
    // The picker sits in a hidden container that FilterBox shows as its popup, 280 px high.
    Frm_AA_TwoQuery1 = new TFrm_AA_TwoQuery(PL_TwoQuery);
    pl->addWidget(Frm_AA_TwoQuery1);
    PL_TwoQuery->resize(420, 280);
    PL_TwoQuery->hide();
    FilterBox->setPopupControl(PL_TwoQuery);
    FilterBox->setPopupHeight(280);

    // ---- the right side ----
    m_rightPanel = new QWidget(this);
    m_rightPanel->setObjectName(QStringLiteral("Panel2"));
    auto *right = new QVBoxLayout(m_rightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    auto *top = new QWidget(m_rightPanel);
    top->setObjectName(QStringLiteral("Panel3"));
    top->setFixedHeight(50);
    auto *topLay = new QHBoxLayout(top);
    topLay->setContentsMargins(6, 0, 6, 0);
    LB_Msg = new QLabel(top);
    LB_Msg->setObjectName(QStringLiteral("LB_Msg"));
    LB_Msg->setAlignment(Qt::AlignCenter);
    LB_Msg->setWordWrap(true);
    LB_Msg->setStyleSheet(QStringLiteral("QLabel { color: #d01010; font-weight: bold; font-size: 16px; }"));
    topLay->addWidget(LB_Msg, 1);
    auto *buttons = new QWidget(top);
    buttons->setObjectName(QStringLiteral("Panel4"));
    buttons->setFixedWidth(198);
    auto *bl = new QHBoxLayout(buttons);
    bl->setContentsMargins(0, 0, 0, 0);
    SpeedButton1 = flatButton(buttons, QStringLiteral("SpeedButton1"), QStringLiteral("打印"));
    SpeedButton2 = flatButton(buttons, QStringLiteral("SpeedButton2"), QStringLiteral("导出"));
    SpBtClose = flatButton(buttons, QStringLiteral("SpBtClose"), QStringLiteral("退出"));
    for (QToolButton *b : {SpeedButton1, SpeedButton2, SpBtClose}) {
        b->setMinimumSize(60, 32);
        bl->addWidget(b);
    }
    SpeedButton1->hide();
    topLay->addWidget(buttons);
    right->addWidget(top);

    cxGrid1 = new vgrid::DataGrid(m_rightPanel);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    ApplyGridStyles(cxGrid1);
    cxGrid1->setReadOnly(true);
    // The grid displays the member table directly; every query result is assigned into FDM_Master1
    // rather than into a new table.
    cxGrid1->setTable(&FDM_Master1);
    right->addWidget(cxGrid1, 1);
    root->addWidget(m_rightPanel, 1);

    // ---- menus ----
    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    Refresh1 = AutoResfreshPop1->addAction(QStringLiteral("刷新"));
    // The action carries F5 for its menu entry, while the window-wide QShortcut below handles the
    // key and skips refreshing while IsBusy.
    Refresh1->setShortcut(QKeySequence(Qt::Key_F5));
    AutoResfreshPop1->addSeparator();
    N2 = AutoResfreshPop1->addAction(QStringLiteral("收拢"));
    N3 = AutoResfreshPop1->addAction(QStringLiteral("展开"));
    AutoResfreshPop1->addSeparator();
    N5 = AutoResfreshPop1->addAction(QStringLiteral("表格列配置"));
    cxGrid1->setPopupMenu(AutoResfreshPop1);
    // Choosing a preset fills both date editors and runs 统计 at once.
    PM_SelDate = NewDatePresetMenu(this, DateTimePicker1, DateTimePicker2, [this]() { SpeedButton3Click(); });

    connect(Refresh1, &QAction::triggered, this, [this]() { Refresh1Click(); });
    connect(N2, &QAction::triggered, this, [this]() { N2Click(); });
    connect(N3, &QAction::triggered, this, [this]() { N3Click(); });
    connect(N5, &QAction::triggered, this, [this]() { N5Click(); });
    connect(SpeedButton3, &QToolButton::clicked, this, [this]() { SpeedButton3Click(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this]() { SpeedButton2Click(); });
    connect(SpBtClose, &QToolButton::clicked, this, [this]() { close(); });
    connect(SpdSelDate, &QToolButton::clicked, this, [this]() { SpdSelDateClick(); });
    connect(FilterBox, &vui::PopupEdit::initPopup, this, [this]() { FilterBoxInitPopup(); });
    // Lets eventFilter open the picker when Down is pressed in the box's line edit.
    FilterBox->lineEdit()->installEventFilter(this);
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // WidgetWithChildrenShortcut limits F5, and Escape below, to this window and its children.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, [this]() {
        if (!IsBusy())
            Refresh1Click();
    });
    auto *esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, [this]() { close(); });
}

TRE_ReportFrame::~TRE_ReportFrame()
{
    // Members are destroyed before QWidget's destructor deletes the child grid, so the grid is
    // unbound from FDM_Master1 here, after detaching workers so none calls back into the window.
    DetachWorkers(this);
    cxGrid1->setTable(nullptr);
}

// Installs GridPanel1's grid layout, so a window calls it once, in its constructor. The three
// columns stretch 10:40:50, for check box, caption and editor.
void TRE_ReportFrame::SetupFrame(const QString &caption, const QString &filterLabel, const QString &filterName,
                                 const QString &choiceTitle, const QStringList &choices, int buttonRow)
{
    setWindowTitle(caption);
    auto *g = new QGridLayout(GridPanel1);
    g->setContentsMargins(0, 0, 0, 0);
    g->setHorizontalSpacing(2);
    g->setVerticalSpacing(4);
    g->setColumnStretch(0, 10);
    g->setColumnStretch(1, 40);
    g->setColumnStretch(2, 50);
    g->addWidget(CheckBox1, 0, 0);
    g->addWidget(SpdSelDate, 0, 1);
    g->addWidget(DateTimePicker1, 0, 2);
    g->addWidget(DateTimePicker2, 1, 2);
    // With no second filter, CheckBox6 stays hidden and unchecked, so SpeedButton3Click never
    // appends SecondCondition.
    if (!filterLabel.isEmpty()) {
        Label12->setText(filterLabel);
        FilterBox->setObjectName(filterName);
        g->addWidget(CheckBox6, 2, 0);
        g->addWidget(Label12, 2, 1);
        g->addWidget(FilterBox, 2, 2);
    } else {
        CheckBox6->hide();
        Label12->hide();
        FilterBox->hide();
    }
    if (!choices.isEmpty()) {
        RadioGroup1->setTitle(choiceTitle);
        auto *rg = new QGridLayout(RadioGroup1);
        rg->setContentsMargins(6, 4, 6, 4);
        // Buttons fill two columns row by row, and each button's id is its index, which Choice
        // returns. For example, five choices take rows 0 to 2, with the fifth alone in row 2,
        // column 0.
        for (int i = 0; i < choices.size(); ++i) {
            auto *b = new QRadioButton(choices.at(i), RadioGroup1);
            RadioButtons->addButton(b, i);
            rg->addWidget(b, i / 2, i % 2);
        }
        // The first choice starts checked, so Choice and ChoiceCaption have a value before the
        // user picks one.
        SetChoice(0);
        g->addWidget(RadioGroup1, 3, 0, 3, 3);
    } else {
        // A null RadioGroup1 marks a window without choices. Choice, ChoiceCaption,
        // TitleBeforeQuery and Refresh1Click all test for it.
        delete RadioGroup1;
        RadioGroup1 = nullptr;
    }
    // The group takes rows 3 to 5, so buttonRow must lie below them. Every row from 0 to buttonRow
    // gets at least 30 px; with 7, rows 0 to 7 do.
    g->addWidget(SpeedButton3, buttonRow, 2);
    for (int r = 0; r <= buttonRow; ++r)
        g->setRowMinimumHeight(r, 30);
}

void TRE_ReportFrame::SetupSide(const ReportSide &side, const QString &filterName, const QString &choiceTitle,
                                int buttonRow)
{
    // RightFunction takes the side's caption, so denial texts name the window of that side.
    SetupFrame(side.caption, side.filterLabel, filterName, choiceTitle, side.choices, buttonRow);
    GridName = side.gridName;
    ExportRight = side.exportRight;
    RightFunction = side.caption;
}

GridBuildOptions TRE_ReportFrame::GroupedBy(const QStringList &fields, bool imageItems)
{
    GridBuildOptions o;
    o.footers = true;
    o.groupSummaries = true;
    // A column whose field matches the i-th name, ignoring case, gets group index i, so the first
    // name is the outer group. With {billtype, X}, billtype groups at 0 and X at 1.
    o.decorate = [fields, imageItems](vgrid::GridColumn &c, const MemTable &, int) {
        if (imageItems)
            DecorateBillStates(c);
        for (int i = 0; i < fields.size(); ++i)
            if (c.field.compare(fields.at(i), Qt::CaseInsensitive) == 0)
                c.groupIndex = i;
    };
    return o;
}

GridBuildOptions TRE_ReportFrame::BuildOptionsFor(int) const
{
    // Default: footers and group summaries, image items, and no grouping.
    return GroupedBy({});
}

void TRE_ReportFrame::InitFilterPicker(const QString &table, const QString &keyColumn, const QString &fields,
                                       const QString &condition)
{
    InitEntityPopup(Frm_AA_TwoQuery1, 0, nullptr, nullptr, nullptr, QString(), PL_TwoQuery, FilterBox, nullptr, nullptr,
                    nullptr, nullptr, table, keyColumn, fields, keyColumn, condition);
}

int TRE_ReportFrame::Choice() const
{
    // checkedId is -1 when no button is checked; max turns that into choice 0.
    return RadioGroup1 ? std::max(0, RadioButtons->checkedId()) : 0;
}

QString TRE_ReportFrame::ChoiceCaption() const
{
    if (!RadioGroup1)
        return QString();
    QAbstractButton *b = RadioButtons->checkedButton();
    return b ? b->text() : QString();
}

void TRE_ReportFrame::SetChoice(int choice)
{
    // An id with no button leaves the current check unchanged.
    if (QAbstractButton *b = RadioButtons->button(choice))
        b->setChecked(true);
}

QString TRE_ReportFrame::DeniedText(const QString &operation) const
{
    return RightDeniedText(QStringLiteral("员工目录->员工资料->") + RightFunction, operation);
}

// ---------------------------------------------------------------- showing and closing

void TRE_ReportFrame::FormShow()
{
    // The default range runs from day 1 of the current month to today. ReportFirstWhere, not
    // ReportRangeWhere, builds the filter of the first showing.
    const QDate today = QDate::currentDate();
    DateTimePicker1->setDate(QDate(today.year(), today.month(), 1));
    DateTimePicker2->setDate(today);
    WhereText = ReportFirstWhere(DateAlias(), DateTimePicker1->date(), DateTimePicker2->date());
    cxGrid1->setToolTip(QStringLiteral("单击右键更多操作......"));
    StartLayoutWorker();
}

void TRE_ReportFrame::FormActivate()
{
    SwitchMainTab(1, windowTitle());
}

void TRE_ReportFrame::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The sub-window is hooked on every show, while FormShow runs only on the first, guarded by
    // m_shown.
    HookMdiSubWindow(this, m_hookedSubWindow);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

bool TRE_ReportFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Activation of the hooked MDI sub-window runs FormActivate.
    if (watched == m_hookedSubWindow && event->type() == QEvent::WindowActivate)
        FormActivate();
    if (watched == FilterBox->lineEdit() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
        FilterBox->showPopup();
        // Returning true consumes Down, so the line edit does not also handle it.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TRE_ReportFrame::closeEvent(QCloseEvent *e)
{
    // Workers are detached and any busy state counted in m_busyDepth is ended before the table
    // closes, so no run writes into it afterwards.
    DetachWorkers(this);
    EndGridBusy(this, cxGrid1, m_busyDepth);
    FDM_Master1.close();
    SwitchMainTab(0, windowTitle());
    QWidget::closeEvent(e);
}

// ---------------------------------------------------------------- commands

void TRE_ReportFrame::SpeedButton3Click()
{
    // Each 统计 rebuilds WhereText from the current dates. The second condition is added only when
    // CheckBox6 is checked and the box holds text.
    WhereText = ReportRangeWhere(DateAlias(), DateTimePicker1->date(), DateTimePicker2->date());
    if (CheckBox6->isChecked() && !FilterBox->text().isEmpty())
        WhereText += SecondCondition();
    // Layout comes first and then the query, so the columns always match the choice the rows were
    // queried for.
    StartLayoutWorker();
}

void TRE_ReportFrame::Refresh1Click()
{
    // Same filter; the columns follow the choice shown now, so a grid never keeps the
    // columns of another grouping or type.
    if (RadioGroup1 && Choice() != BuiltChoice)
        StartLayoutWorker();
    else
        StartQueryWorker();
}

void TRE_ReportFrame::N2Click()
{
    cxGrid1->collapseAll();
}

void TRE_ReportFrame::N3Click()
{
    cxGrid1->expandAll();
}

void TRE_ReportFrame::N5Click()
{
    // Only a result of 1 rebuilds the columns and reruns the query; any other result leaves the
    // grid as it is.
    if (OpenGridCfg(GridName, this) == 1)
        StartLayoutWorker();
}

void TRE_ReportFrame::SpeedButton2Click()
{
    // Without ExportRight, export is refused with a text naming this window's function.
    if (!HasRight(ExportRight)) {
        ShowInfo(DeniedText(QStringLiteral("导出")), this);
        return;
    }
    ExportGrid(this, cxGrid1);
}

void TRE_ReportFrame::SpdSelDateClick()
{
    PopupUnder(SpdSelDate, PM_SelDate);
}

void TRE_ReportFrame::ApplyDatePreset(const QString &caption)
{
    // 统计 runs only when the helper reports that it applied the preset.
    if (::ApplyDatePreset(caption, DateTimePicker1, DateTimePicker2))
        SpeedButton3Click();
}

// ---------------------------------------------------------------- workers

void TRE_ReportFrame::SetBusy(bool busy, const QString &text, int mode)
{
    // mode 1: the first row is focused when the run ends
    SetGridBusy(this, cxGrid1, m_busyDepth, busy, text, mode == 1 ? 0 : 1);
}

void TRE_ReportFrame::StartLayoutWorker()
{
    // Choice, layout name and build options are read here on the UI thread and captured by value,
    // so the worker uses copies, not the widgets.
    const int choice = Choice();
    const QString name = LayoutNameFor(choice);
    const GridBuildOptions build = BuildOptionsFor(choice);
    StartWorker(this, [this, choice, name, build]() {
        RunBusyTask(
            this, [this](bool b, const QString &t, int m) { SetBusy(b, t, m); }, sWaitGridCfg, 1,
            [this, choice, name, build]() {
                MemTable layout;
                // The layout loads off the UI thread; only GridName, the columns and BuiltChoice
                // change inside Synchronize.
                LoadGridCfg(name, 1, layout);
                Synchronize(this, [this, &layout, &build, choice, name]() {
                    GridName = name;
                    BuildGridColumns(cxGrid1, &FDM_Master1, layout, build);
                    // Refresh1Click compares this with the choice shown now to decide between a
                    // full rebuild and a plain query.
                    BuiltChoice = choice;
                });
                return QString();
            });
        // The query worker starts from the UI thread after the layout task returns, so it copies
        // the window state as the rebuild left it.
        Synchronize(this, [this]() { StartQueryWorker(); });
    });
}

void TRE_ReportFrame::StartQueryWorker()
{
    // Everything the query needs is copied into run before the worker starts. FillRun lets a
    // subclass add fields, such as the year.
    ReportRun run;
    run.whereText = WhereText;
    run.mode = Mode;
    run.choice = Choice();
    run.choiceCaption = ChoiceCaption();
    FillRun(run);
    const bool title = TitleBeforeQuery();
    const QueryFn query = QueryFunction();
    StartWorker(this, [this, run, title, query]() {
        RunBusyTask(
            this, [this](bool b, const QString &t, int m) { SetBusy(b, t, m); }, sWaitLoad, 1,
            [this, run, title, query]() {
                // With TitleBeforeQuery, the choice caption appears in the title line while the
                // rows are still loading.
                if (title)
                    Synchronize(this, [this, &run]() { LB_Msg->setText(run.choiceCaption); });
                MemTable rows;
                // The query gets only the local table and the run copy, never the window.
                const QString queryWhere = query(rows, run);
                Synchronize(this, [this, &rows, &run, &queryWhere]() {
                    QueryWhere = queryWhere;
                    // Rows go into the table the grid is bound to. AfterQuery then reads them, the
                    // sort is cleared and all groups are expanded.
                    FDM_Master1 = rows;
                    AfterQuery(FDM_Master1, run);
                    ClearGridSort(cxGrid1);
                    cxGrid1->expandAll();
                });
                return QString();
            });
        // reportLoaded is emitted after the busy task has ended, through Synchronize.
        Synchronize(this, [this]() { emit reportLoaded(); });
    });
}
