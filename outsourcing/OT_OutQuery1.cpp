/*
 * Lists outsourcing orders (ot_out), narrowed by a date tree, a state radio group and a keyword
 * search over a chosen field group. The lines of the focused order are shown in a second grid
 * underneath. Lines and the line grid's layout are read on workers. Loaded stops selection changes
 * from starting line loads while the list is reloading. FocusedOutId is the order whose lines are
 * wanted. m_lineSeq numbers each load so that only the newest result is shown, and m_linesRunning
 * counts the loads still running so the indicator stays visible until the last one ends. The state
 * commands, editing, payment and printing act on the current or ticked orders and then refresh
 * only the rows concerned.
 */
#include "OT_OutQuery1.h"

#include "billframe/AA_ModalEdit1.h"
#include "billframe/BillFrame.h"
#include "bills/BillStates.h"
#include "bills/PrintEngine.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Clt_GridCfg.h"
#include "core/widgets/Clt_ShowBillInfo.h"
#include "core/widgets/DateQuickFilters.h"
#include "core/widgets/GridLayouts.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

using vdb::MemTable;

namespace {

// Used as the window title and as the module name in the rights path and in denial messages.
const QString kModule = QStringLiteral("外协查询");

struct SearchField {
    QString caption;
    QStringList fields;   // searched columns; none: 显示全部
};

// The entries' order is the combo's order, because the constructor passes them to SetSearchItems
// in this order and SearchOrders indexes them by ComboBox1's current index. Only the last entry
// has no columns.
const QVector<SearchField> &searchFields()
{
    static const QVector<SearchField> f = {
        {QStringLiteral("模糊查询"),
         // the order's own columns side by side: they share one look-up in the search index
         {QStringLiteral("a.billcode"), QStringLiteral("a.billdate"), QStringLiteral("a.linkman"), QStringLiteral("a.phone"),
          QStringLiteral("a.m_remark"), QStringLiteral("b.name"), QStringLiteral("b.namecode")}},
        {QStringLiteral("按单据编号查询"), {QStringLiteral("a.billcode")}},
        {QStringLiteral("按开单日期查询"), {QStringLiteral("a.billdate")}},
        {QStringLiteral("按开单人查询"), {QStringLiteral("a.op_name")}},
        {QStringLiteral("按外协资料查询"),
         {QStringLiteral("b.name"), QStringLiteral("b.namecode"), QStringLiteral("a.linkman"), QStringLiteral("a.phone"),
          QStringLiteral("a.adr")}},
        {QStringLiteral("按交货方式查询"), {QStringLiteral("a.jhfs_name")}},
        {QStringLiteral("按业务员查询"), {QStringLiteral("a.ywy_name")}},
        {QStringLiteral("按业务部门查询"), {QStringLiteral("a.department_name")}},
        {QStringLiteral("按付款方式查询"), {QStringLiteral("a.skfs_name")}},
        {QStringLiteral("按单据备注查询"), {QStringLiteral("a.m_remark")}},
        {QStringLiteral("显示全部"), {}}};
    return f;
}

// Draws each column with DecorateBillStates and turns footers off.
GridBuildOptions listBuild()
{
    GridBuildOptions o;
    o.comboAsText = true;
    o.footers = false;
    o.decorate = [](vgrid::GridColumn &c, const MemTable &, int) { DecorateBillStates(c); };
    return o;
}

GridBuildOptions linesBuild()
{
    GridBuildOptions o;
    o.comboAsText = true;
    o.footers = false;
    return o;
}

} // namespace

// Turns the ticked rows into (line, key) pairs, with the key narrowed to int. An unknown key field
// gives an empty result, which every caller treats as nothing ticked.
QVector<TickedRow> TickedRows(vgrid::DataGrid *grid, const MemTable &table, const QString &keyField)
{
    QVector<TickedRow> out;
    const int keyCol = table.fieldIndex(keyField);
    if (keyCol < 0)
        return out;
    for (const TickedListRow &r : TickedListRows(grid, table, keyCol))
        out.append({r.line, int(r.key)});
    return out;
}

TFrm_OT_OutQuery1::TFrm_OT_OutQuery1(QWidget *owner) : TListWindow(owner)
{
    setObjectName(QStringLiteral("Frm_OT_OutQuery1"));
    setWindowTitle(kModule);
    Cfg.layoutName = QStringLiteral("外协查询主项");
    Cfg.fromText = sFromOut;
    Cfg.fieldList = sFldOut;
    Cfg.orderBy = QStringLiteral("outid desc");
    Cfg.descending = 1;
    Cfg.keyColumn = QStringLiteral("outid");
    Cfg.dateColumn = QStringLiteral("a.billdate");
    Cfg.build = listBuild();
    Cfg.rightMenuPath = QStringLiteral("员工目录->员工资料->") + kModule;

    // SearchOrders builds the conditions; an empty one marks 显示全部.
    QVector<ListSearchItem> items;
    for (const SearchField &f : searchFields())
        items.append({f.caption, f.fields.join(QLatin1Char(','))});
    // The items are passed in searchFields() order, which SearchOrders relies on.
    SetSearchItems(items);
    // The search text goes in as a literal LIKE text (its % and _ match themselves).
    disconnect(SpeedButton3, &QToolButton::clicked, this, &TListWindow::Search);
    disconnect(Edit1, &QLineEdit::returnPressed, this, &TListWindow::Search);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFrm_OT_OutQuery1::SearchOrders);
    connect(Edit1, &QLineEdit::returnPressed, this, &TFrm_OT_OutQuery1::SearchOrders);

    // ---- left: the date tree and the states ----
    auto *page = new QWidget;
    auto *pl = new QVBoxLayout(page);
    pl->setContentsMargins(2, 2, 2, 2);
    pl->setSpacing(4);
    DateTree = NewDateFilterTree(page);
    DateTree->setObjectName(QStringLiteral("TreeView1"));
    pl->addWidget(DateTree, 1);
    auto *states = new QGridLayout;
    RadioButton1 = new QRadioButton(QStringLiteral("全部"), page);
    RadioButton2 = new QRadioButton(QStringLiteral("待审核"), page);
    RadioButton3 = new QRadioButton(QStringLiteral("已审核"), page);
    RadioButton4 = new QRadioButton(QStringLiteral("已作废"), page);
    RadioButton2->setStyleSheet(QStringLiteral("color: red;"));
    RadioButton1->setChecked(true);
    // n is bumped inside setObjectName before the row and column are worked out, so (n - 2) is the
    // button's index. 全部 lands at 0,0, 待审核 at 0,1, 已审核 at 1,0 and 已作废 at 1,1.
    int n = 1;
    for (QRadioButton *b : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) {
        b->setObjectName(QStringLiteral("RadioButton%1").arg(n++));
        states->addWidget(b, (n - 2) / 2, (n - 2) % 2);
        // Every radio restarts the query, and ExtraWhere reads whichever one is checked at that
        // moment.
        connect(b, &QRadioButton::clicked, this, &TFrm_OT_OutQuery1::RestartOutQuery);
    }
    pl->addLayout(states);
    AddLeftPage(page, Cfg.dateTabTitle);
    connect(DateTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item)
            RestartOutQuery();
    });

    // ---- commands: 审核 删除 外协付款 打印 退出 ----
    SpBtPass = AddTopButton(QStringLiteral("审核"), style()->standardIcon(QStyle::SP_DialogApplyButton));
    SpBtPass->setObjectName(QStringLiteral("SpBtPass"));
    // The base delete button is moved to sit after 审核. Its base handler is unhooked below so that
    // deleting goes through StateCommand's right check and question.
    TopButtons->addWidget(SpBtDelete);
    SpBtPayAmt = AddTopButton(QStringLiteral("外协付款"), style()->standardIcon(QStyle::SP_DialogSaveButton));
    SpBtPayAmt->setObjectName(QStringLiteral("SpBtPayAmt"));
    SpeedButton19 = AddTopButton(QStringLiteral("打印"), style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SpeedButton19->setObjectName(QStringLiteral("SpeedButton19"));
    PM_Print = new QMenu(this);
    PM_Print->setObjectName(QStringLiteral("PM_Print"));
    disconnect(SpBtDelete, &QToolButton::clicked, this, &TListWindow::DeleteSelected);
    connect(SpBtPass, &QToolButton::clicked, this, [this]() { StateCommand(opAudit); });
    connect(SpBtDelete, &QToolButton::clicked, this, [this]() { StateCommand(opDelete); });
    connect(SpBtPayAmt, &QToolButton::clicked, this, &TFrm_OT_OutQuery1::PayOrder);
    connect(SpeedButton19, &QToolButton::clicked, this, &TFrm_OT_OutQuery1::PrintMenu);

    // ---- the list's menu: 刷新 | 反审核 | 作废 反作废 | 修改单据 操作日志 | 表格列配置 ----
    N11 = AddMenuItem(QStringLiteral("反审核"));
    // The separators go at MenuInsertPoint, so they fall between the groups as they are added.
    GridPopup->insertSeparator(MenuInsertPoint);
    N1Void = AddMenuItem(QStringLiteral("作废"));
    N2 = AddMenuItem(QStringLiteral("反作废"));
    GridPopup->insertSeparator(MenuInsertPoint);
    N8Edit = AddMenuItem(QStringLiteral("修改单据"));
    N9 = AddMenuItem(QStringLiteral("操作日志"));
    N8->setVisible(false);   // no export from this list
    connect(N11, &QAction::triggered, this, [this]() { StateCommand(opUnaudit); });
    connect(N1Void, &QAction::triggered, this, [this]() { StateCommand(opVoid); });
    connect(N2, &QAction::triggered, this, [this]() { StateCommand(opUnvoid); });
    connect(N8Edit, &QAction::triggered, this, &TFrm_OT_OutQuery1::EditOrder);
    connect(N9, &QAction::triggered, this, &TFrm_OT_OutQuery1::ShowOpLog);
    connect(cxGrid1, &vgrid::DataGrid::rowDoubleClicked, this, [this](int, int) { EditOrder(); });

    // ---- the lines under the list ----
    auto *vsplit = new QSplitter(Qt::Vertical, Splitter1);
    vsplit->setObjectName(QStringLiteral("Splitter2"));
    vsplit->setChildrenCollapsible(false);
    Splitter1->insertWidget(1, vsplit);
    vsplit->addWidget(cxGrid1);
    PageControl2 = new QTabWidget(vsplit);
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    auto *linesPage = new QWidget;
    auto *ll = new QVBoxLayout(linesPage);
    ll->setContentsMargins(0, 0, 0, 0);
    cxGrid2 = new vgrid::DataGrid(linesPage);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->setToolTip(QStringLiteral("单击右键更多操作......"));
    ApplyGridStyles(cxGrid2);
    cxGrid2->setReadOnly(true);
    // Each line load replaces FDM_Detail1 as a whole, and the grid shows whatever that table
    // holds.
    cxGrid2->setTable(&FDM_Detail1);
    ll->addWidget(cxGrid2);
    // The indicator is a child of the line grid, placed at 40,30, and stays hidden until a line
    // load starts.
    AID_Detail1 = new TActivityIndicator(cxGrid2);
    AID_Detail1->setObjectName(QStringLiteral("AID_Detail1"));
    AID_Detail1->hide();
    AID_Detail1->move(40, 30);
    PageControl2->addTab(linesPage, QStringLiteral("外协明细"));
    vsplit->addWidget(PageControl2);
    vsplit->setStretchFactor(0, 3);
    vsplit->setStretchFactor(1, 2);
    Splitter1->setStretchFactor(1, 1);
    DetailPopup = new QMenu(this);
    MenuItem1 = DetailPopup->addAction(QStringLiteral("表格列配置"));
    cxGrid2->setPopupMenu(DetailPopup);
    connect(MenuItem1, &QAction::triggered, this, &TFrm_OT_OutQuery1::ConfigureLinesGrid);

    // Ignored while Loaded is false, that is, during a list reload or a state command, so moving
    // rows there starts no line loads. A row with no positive outid empties the lines instead.
    connect(cxGrid1, &vgrid::DataGrid::currentRowChanged, this, [this](int) {
        if (!Loaded)
            return;
        FocusedOutId = currentOutId();
        if (FocusedOutId <= 0)
            CloseLines();
        else
            LoadOutQueryLines();
    });
    // Once the list has loaded, listSettled turns line loading back on and loads the focused
    // order's lines.
    connect(this, &TListWindow::listLoaded, this, &TFrm_OT_OutQuery1::listSettled);

    SetupList();
    SpBtDelete->show();
}

// Workers are detached first. Then the line grid lets go of FDM_Detail1, so it holds no pointer to
// the table while the window is taken down.
TFrm_OT_OutQuery1::~TFrm_OT_OutQuery1()
{
    DetachWorkers(this);
    cxGrid2->setTable(nullptr);
}

// Empties the line grid. It is used when no order is focused, when the list is empty, and on
// close.
void TFrm_OT_OutQuery1::CloseLines()
{
    ++m_lineSeq;   // a line load still running is not shown
    FDM_Detail1.close();
}

// Returns 0 when there is no current row or the row is outside the table; callers treat 0 or less
// as no order.
int TFrm_OT_OutQuery1::currentOutId() const
{
    const int row = cxGrid1->currentRow();
    if (row < 0 || row >= FDM_Master1.rowCount())
        return 0;
    return FDM_Master1.value(row, QStringLiteral("outid")).toInt();
}

bool TFrm_OT_OutQuery1::ask(const QString &question)
{
    return ShowQuestion(question, this);
}

// Returns true, after showing the denial message, when the user lacks the right; the message path
// is the staff rights path plus module.
bool TFrm_OT_OutQuery1::denied(const QString &code, const QString &module, const QString &operation)
{
    if (HasRight(code))
        return false;
    ShowInfo(RightDeniedText(QStringLiteral("员工目录->员工资料->") + module, operation), this);
    return true;
}

// ---- filters ----

QString TFrm_OT_OutQuery1::BuildListWhere()
{
    Loaded = false;   // selection changes during the load start no line loads
    return TListWindow::BuildListWhere();
}

// The three radios map to billstate 0 (待审核), 1 (已审核) and 2 (已作废); 全部 adds no condition.
QString TFrm_OT_OutQuery1::ExtraWhere()
{
    if (RadioButton2->isChecked())
        return QStringLiteral(" and a.billstate=0");
    if (RadioButton3->isChecked())
        return QStringLiteral(" and a.billstate=1");
    if (RadioButton4->isChecked())
        return QStringLiteral(" and a.billstate=2");
    return QString();
}

void TFrm_OT_OutQuery1::RestartOutQuery()
{
    ResetFilter();
}

// With item 1 (按单据编号查询) and the text X, BaseFilter becomes a space plus LikeAnyOf({a.billcode},
// X). Empty text gives " 1=1" for any item. An index outside the list with non-empty text keeps
// the old BaseFilter but still reloads.
void TFrm_OT_OutQuery1::SearchOrders()
{
    const QString k = Edit1->text();
    const int index = ComboBox1->currentIndex();
    const QVector<SearchField> &items = searchFields();
    if (index >= 0 && index < items.size() && items[index].fields.isEmpty())
        return;   // 显示全部: the list was reloaded when it was chosen
    if (k.isEmpty()) {
        BaseFilter = QStringLiteral(" 1=1");
    } else if (index >= 0 && index < items.size()) {
        BaseFilter = QLatin1Char(' ') + LikeAnyOf(items[index].fields, k);
    }
    NewFilter();
}

// ---- list and lines ----

void TFrm_OT_OutQuery1::FormShow()
{
    // Lets the combo show every search item without scrolling.
    ComboBox1->setMaxVisibleItems(ComboBox1->count());
    // Started before the base FormShow, so the layout worker runs alongside the first list load.
    StartLinesLayout();
    TListWindow::FormShow();
}

// Turns line loading back on. It then loads the lines of the row now current, or closes them when
// the list came back empty.
void TFrm_OT_OutQuery1::listSettled()
{
    Loaded = true;
    if (FDM_Master1.isEmpty()) {
        FocusedOutId = 0;
        CloseLines();
        return;
    }
    FocusedOutId = currentOutId();
    if (FocusedOutId > 0)
        LoadOutQueryLines();
}

// seq and outId are captured at the start. A later focus change or CloseLines raises m_lineSeq,
// and this result is then dropped. The indicator is shown for the first of any overlapping loads
// and hidden when the last one ends, even if that one's result was dropped. A failed query yields
// a closed table, which is still shown if its load is the newest.
void TFrm_OT_OutQuery1::LoadOutQueryLines()
{
    const int seq = ++m_lineSeq;
    const int outId = FocusedOutId;
    if (m_linesRunning++ == 0) {
        AID_Detail1->show();
        SetIndicatorBusy(AID_Detail1, true);
    }
    StartWorker(this, [this, seq, outId]() {
        MemTable rows;
        try {
            RunQuery(rows, qmOrdered, sFromOutDetail, sFldOutDetail, QStringLiteral("tablecode asc"), 0, QString(), 1,
                     QStringLiteral("outid=") + QString::number(outId));
        } catch (...) {
            rows.close();
        }
        Synchronize(this, [this, seq, &rows]() {
            // Only the lines of the order focused last are shown.
            if (seq == m_lineSeq)
                FDM_Detail1 = rows;
            if (--m_linesRunning == 0) {
                SetIndicatorBusy(AID_Detail1, false);
                AID_Detail1->hide();
            }
            // linesLoaded is emitted only for the load whose result was actually shown.
            if (seq == m_lineSeq)
                emit linesLoaded();
        });
    });
}

// The lines grid's columns, read on a worker. Building them empties the lines table, so the focused
// order's lines are read again: on first showing the list's page (and its lines) can come first.
void TFrm_OT_OutQuery1::StartLinesLayout()
{
    // If reading the layout fails, the table is closed and still handed to BuildGridColumns.
    StartWorker(this, [this]() {
        MemTable layout;
        try {
            LoadGridCfg(QStringLiteral("外协查询明细1"), 1, layout);
        } catch (...) {
            layout.close();
        }
        Synchronize(this, [this, &layout]() {
            cxGrid2->beginUpdate();
            BuildGridColumns(cxGrid2, &FDM_Detail1, layout, linesBuild());
            cxGrid2->endUpdate();
            if (FocusedOutId > 0)
                LoadOutQueryLines();
        });
    });
}

// Only a result of 1 from the configuration dialog rebuilds the columns, which also reloads the
// lines.
void TFrm_OT_OutQuery1::ConfigureLinesGrid()
{
    if (OpenGridCfg(QStringLiteral("外协查询明细1"), this) == 1)
        StartLinesLayout();
}

// Queries on the calling thread, which is a worker when called from RefreshFocusedOut, then copies
// the row in on the UI thread. If the order is no longer in the list, nothing changes.
void TFrm_OT_OutQuery1::RefreshOutQueryRow(int outId)
{
    MemTable fresh;
    RunQuery(fresh, qmOrdered, sFromOut, sFldOut, QStringLiteral("outid desc"), 0, QStringLiteral("outid"), 1,
             QStringLiteral("outid=") + QString::number(outId));
    Synchronize(this, [this, &fresh, outId]() {
        const int row = FDM_Master1.find(QStringLiteral("outid"), QVariant(outId));
        if (row >= 0)
            CopySavedRow(fresh, &FDM_Master1, row);
    });
}

// FocusedOutId is set first, so the line reload after the busy task fetches this order even if the
// row moves meanwhile.
void TFrm_OT_OutQuery1::RefreshFocusedOut()
{
    const int outId = currentOutId();
    if (outId <= 0)
        return;
    FocusedOutId = outId;
    StartWorker(this, [this, outId]() {
        RunBusyTask(
            this, [this](bool b, const QString &t, int) { SetBusy(b, t, 1); }, sWaitLoad, 1,
            [this, outId]() {
                RefreshOutQueryRow(outId);
                return QString();
            });
        Synchronize(this, [this]() { LoadOutQueryLines(); });
    });
}

// ---- commands ----

void TFrm_OT_OutQuery1::EditOrder()
{
    if (FDM_Master1.isEmpty())
        return;
    const int outId = currentOutId();
    if (outId <= 0)
        return;
    // Reads the order straight from ot_out into FDM_Tmp, so printqty and billstate are current
    // rather than whatever the list row last held.
    RunQuery(FDM_Tmp, qmOrdered, QStringLiteral("ot_out a"), QStringLiteral("*"), QStringLiteral("outid asc"), 0, QString(),
             1, QStringLiteral("outid=") + QString::number(outId));
    if (FDM_Tmp.isEmpty())
        return;
    // For an order already printed, the user must confirm before it opens.
    if (FDM_Tmp.value(0, QStringLiteral("printqty")).toInt() > 0
        && !ask(QStringLiteral("单据已被打印，是否确定再次修改？")))
        return;
    // The state read just now decides: a pending order opens for editing, others for reading.
    const int state = FDM_Tmp.value(0, QStringLiteral("billstate")).toInt();
    // EditHook, when set, stands in for the edit dialog. A nonzero result refreshes the row and
    // its lines.
    const int saved = EditHook ? EditHook(outId, state) : ShowBillEditDialog(kOutsourcingBillFrame, outId, state, this);
    if (saved)
        RefreshFocusedOut();
}

void TFrm_OT_OutQuery1::ShowOpLog()
{
    if (FDM_Master1.isEmpty())
        return;
    const int outId = currentOutId();
    if (outId > 0)
        ShowBillOpLog(outId, lkOut);
}

namespace {

// The state commands in the order of their operations (opVoid .. opUnaudit).
struct StateCmd {
    const char *code;
    const char *operation;
    const char *question;
};
// Indexed directly by op, which relies on opVoid through opUnaudit being 0 to 4 in the order of
// these entries.
const StateCmd kStateCmds[] = {{"0101710", "作废", "是否确定作废单据？"},
                               {"0101711", "反作废", "是否确定反作废单据？"},
                               {"0101705", "删除", "是否确定删除？"},
                               {"0101708", "审核", "是否确定审核单据？"},
                               {"0101709", "反审核", "是否确定反审核单据？"}};

} // namespace

// The checks run in this order: the right, an empty list, then the question. For a delete, Loaded
// goes false here already.
void TFrm_OT_OutQuery1::StateCommand(int op)
{
    if (op < opVoid || op > opUnaudit)
        return;
    const StateCmd &c = kStateCmds[op];
    if (denied(QString::fromUtf8(c.code), kModule, QString::fromUtf8(c.operation)))
        return;
    if (FDM_Master1.isEmpty())
        return;
    if (!ask(QString::fromUtf8(c.question)))
        return;
    if (op == opDelete)
        Loaded = false;
    StateOperation = op;
    ChangeOutStates();
}

void TFrm_OT_OutQuery1::ChangeOutStates()
{
    const int op = StateOperation;
    const QVector<TickedRow> rows = TickedRows(cxGrid1, FDM_Master1, QStringLiteral("outid"));
    // The command's right is tested again inside each order's change.
    const QString right = op >= opVoid && op <= opUnaudit ? QString::fromLatin1(kStateCmds[op].code) : QString();
    Loaded = false;
    StartWorker(this, [this, op, rows, right]() {
        const QString failures = RunBusyTask(
            this, [this](bool b, const QString &t, int) { SetBusy(b, t, 1); }, sWaitSave, 1,
            [this, op, rows, right]() {
                QString failed;
                // The lowest ticked row first. The orders go in groups; once a group is
                // committed its rows are read again and shown; deleted orders leave the list
                // at the end of the batch, all in one go.
                QVector<int> ids;
                ids.reserve(rows.size());
                for (int i = int(rows.size()) - 1; i >= 0; --i)
                    ids << rows[i].key;
                // Used on the UI thread only, by the groups' rows handed over there.
                const auto rowIndex = std::make_shared<QHash<qlonglong, int>>();
                QVector<int> deleted;             // the orders deleted, in the order they went
                WorkAside reads;                  // the groups' rows read again
                // The deleted orders leave the list together, while the grid is still held.
                auto removeDeleted = [this, &deleted]() {
                    if (!deleted.isEmpty())
                        Synchronize(this, [this, &deleted]() {
                            RemoveRowsByKey(&FDM_Master1, QStringLiteral("outid"), deleted);
                            FDM_Master1.mergeChangeLog();
                        });
                };
                try {
                    ChangeBillStates(btOut, op, ids, [&](int first, const QStringList &answers) {
                        QVector<int> changed;
                        for (int k = 0; k < answers.size(); ++k) {
                            const TickedRow &r = rows[rows.size() - 1 - (first + k)];
                            if (answers[k].isEmpty())
                                changed << r.key;
                            else
                                failed += QStringLiteral("序号") + QString::number(r.line + 1) + QStringLiteral("：")
                                          + answers[k] + QStringLiteral("\r\n");
                        }
                        if (changed.isEmpty())
                            return;
                        // Deleted orders are only collected here; reading them again would find
                        // nothing.
                        if (op == opDelete) {
                            deleted += changed;
                            return;
                        }
                        // Read and shown while the next group is written; the batch's end waits.
                        reads.run([this, changed, rowIndex]() {
                            MemTable fresh;
                            RunQuery(fresh, qmOrdered, sFromOut, sFldOut, QStringLiteral("outid desc"), 0,
                                     QStringLiteral("outid"), 1, KeyInCondition(QStringLiteral("outid"), changed));
                            Post(this, [this, fresh = std::move(fresh), changed, rowIndex]() {
                                CopySavedRowsByKey(fresh, changed, &FDM_Master1, QStringLiteral("outid"), rowIndex.get());
                            });
                        });
                    }, 0, right);
                } catch (const std::exception &e) {
                    failed += QStringLiteral("操作失败：") + QString::fromUtf8(e.what()) + QStringLiteral("！\r\n");
                } catch (...) {
                    removeDeleted();
                    throw;
                }
                reads.wait();   // every group's rows are handed over before the batch ends
                removeDeleted();
                // Line loading is turned back on only after every group's rows are in place.
                Synchronize(this, [this]() {
                    if (FDM_Master1.isEmpty())
                        CloseLines();
                    Loaded = true;
                });
                return failed;
            });
        // The lines reload only when the current row now points at a different order, and close
        // when no order is current.
        Synchronize(this, [this, failures]() {
            if (!failures.isEmpty())
                ShowFailedRows(failures);
            // The lines follow the row focused now.
            const int id = currentOutId();
            if (id > 0 && id != FocusedOutId) {
                FocusedOutId = id;
                LoadOutQueryLines();
            } else if (id <= 0) {
                FocusedOutId = 0;
                CloseLines();
            }
            // Carries the failure text, which is empty when every order changed.
            emit statesChanged(failures);
        });
    });
}

// Needs the 业务付款 new right, and the current row must be audited (bsAudited).
void TFrm_OT_OutQuery1::PayOrder()
{
    if (denied(QStringLiteral("0101903"), QStringLiteral("业务付款"), QStringLiteral("新增")))
        return;
    if (FDM_Master1.isEmpty())
        return;
    const int row = cxGrid1->currentRow();
    if (row < 0)
        return;
    // The order of the current row, whatever order the lines were loaded for last.
    if (FDM_Master1.value(row, QStringLiteral("billstate")).toInt() != bsAudited) {
        ShowInfo(QStringLiteral("请先审核单据！"), this);
        return;
    }
    OpenBillCharge(kOutsourcingBillFrame, FDM_Master1.value(row, QStringLiteral("outid")).toInt(), this);
}

// The menu is rebuilt each time from the print styles of kind 1. Each action stores its style id
// and prints the ticked orders with that style.
void TFrm_OT_OutQuery1::PrintMenu()
{
    if (denied(QStringLiteral("0101707"), kModule, QStringLiteral("打印")))
        return;
    PM_Print->clear();
    for (const auto &s : PrintStylesOfKind(1)) {
        QAction *a = PM_Print->addAction(s.second);
        a->setObjectName(QStringLiteral("DefaultName_") + QString::number(s.first));
        a->setData(s.first);
        const int id = s.first;
        connect(a, &QAction::triggered, this, [this, id]() { PrintOutsWithStyle(id); });
    }
    PopupUnder(SpeedButton19, PM_Print);
}

void TFrm_OT_OutQuery1::PrintOutsWithStyle(int styleId)
{
    PrintStyleId = styleId;
    QList<int> ids;
    // The ids go over in the order of the ticked rows, not reversed as in ChangeOutStates.
    for (const TickedRow &r : TickedRows(cxGrid1, FDM_Master1, QStringLiteral("outid")))
        ids << r.key;
    PrintSelectedBills(this, ids, &FDM_Master1, styleId);
}

void TFrm_OT_OutQuery1::closeEvent(QCloseEvent *e)
{
    // Raising the sequence here means a line load still running never fills the grid of a window
    // that is closing.
    CloseLines();
    TListWindow::closeEvent(e);
}
