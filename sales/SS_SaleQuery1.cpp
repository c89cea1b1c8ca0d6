/*
 * Lists the sale bills page by page, narrowed by the date tree, four state buttons and the search
 * bar, with a read-only grid of the focused bill's lines below. Focus changes pass through
 * focusMoved to LoadQueryLines, which reads the lines on a worker; m_lineLoad numbers each load so
 * only the newest writes FDM_Detail1. State commands check a right and ask once, then
 * RunStateBatch changes the ticked bills in groups on a worker and writes the re-read rows back on
 * the UI thread. ListLoaded blocks line loads while a list load or a deletion batch runs.
 */
#include "SS_SaleQuery1.h"

#include "billframe/AA_ModalEdit1.h"
#include "bills/BillStates.h"
#include "bills/PrintEngine.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Clt_GridCfg.h"
#include "core/widgets/GridColumns.h"
#include "core/widgets/GridLayouts.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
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

// Menu path for the right checks of this window. The receipt command checks its own path instead.
const QString kMenuPath = QStringLiteral("员工目录->员工资料->业务查询");

// The columns each search entry tests, by the entry's index (显示全部 last, testing nothing).
const QVector<QStringList> &searchColumns()
{
    // Entry i here pairs with caption i of kSearchCaptions, because SaleSearch indexes this list
    // with the combo's current index. Keep both in the same order and count.
    static const QVector<QStringList> cols = {
        // the bill's own columns side by side: they share one look-up in the search index
        {QStringLiteral("a.billcode"), QStringLiteral("a.billdate"), QStringLiteral("a.linkman"), QStringLiteral("a.phone"),
         QStringLiteral("a.m_remark"), QStringLiteral("b.name"), QStringLiteral("b.namecode")},
        {QStringLiteral("a.billcode")},
        {QStringLiteral("a.billdate")},
        {QStringLiteral("a.op_name")},
        {QStringLiteral("b.name"), QStringLiteral("b.namecode"), QStringLiteral("a.linkman"), QStringLiteral("a.phone"),
         QStringLiteral("a.adr")},
        {QStringLiteral("a.jhfs_name")},
        {QStringLiteral("a.ywy_name")},
        {QStringLiteral("a.department_name")},
        {QStringLiteral("a.skfs_name")},
        {QStringLiteral("a.m_remark")},
        {}};
    return cols;
}

// In the constructor, 显示全部 gets an empty second value and every other caption gets "%1".
const char *const kSearchCaptions[] = {"模糊查询",       "按单据编号查询", "按开单日期查询", "按开单人查询",
                                       "按客户资料查询", "按交货方式查询", "按业务员查询",   "按业务部门查询",
                                       "按收款方式查询", "按单据备注查询", "显示全部"};

// Only the bill state and the print state of the list get image-combo items.
void decorateSaleList(vgrid::GridColumn &column, const MemTable &, int)
{
    // The field name is compared lower-cased, so BillState or PRINTQTY are decorated as well.
    const QString f = column.field.toLower();
    if (f == QLatin1String("billstate") || f == QLatin1String("printqty"))
        DecorateBillStates(column);
}

// Both grids: combo editors as text, no footers.
GridBuildOptions queryGridOptions()
{
    // Shared by the list grid through Cfg.build and by the line grid in buildLineColumns.
    GridBuildOptions o;
    o.comboAsText = true;
    o.footers = false;
    return o;
}

} // namespace

TFrm_SS_SaleQuery1::TFrm_SS_SaleQuery1(QWidget *owner) : TListWindow(owner)
{
    setObjectName(QStringLiteral("Frm_SS_SaleQuery1"));
    setWindowTitle(QStringLiteral("业务查询"));
    Cfg.layoutName = QStringLiteral("业务查询主项");
    Cfg.fromText = sFromSale;
    Cfg.fieldList = sFldSale;
    Cfg.orderBy = QStringLiteral("saleid desc");
    Cfg.descending = 1;
    Cfg.keyColumn = QStringLiteral("saleid");
    Cfg.rightMenuPath = kMenuPath;
    Cfg.dateColumn = QStringLiteral("billdate");
    Cfg.build = queryGridOptions();
    Cfg.build.decorate = decorateSaleList;
    QVector<ListSearchItem> items;
    for (const char *c : kSearchCaptions)
        items.append({QString::fromUtf8(c), QString::fromUtf8(c) == QStringLiteral("显示全部") ? QString() : QStringLiteral("%1")});
    SetSearchItems(items);
    SetupList();

    // ---- left: the date tree with the state buttons under it ----
    PageControl1->removeTab(PageControl1->indexOf(DateTree));
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet1"));
    auto *pl = new QVBoxLayout(page);
    pl->setContentsMargins(2, 2, 2, 2);
    pl->setSpacing(4);
    DateTree->setParent(page);
    DateTree->setObjectName(QStringLiteral("TreeView1"));
    DateTree->setToolTip(QStringLiteral("单击选择日期范围"));
    pl->addWidget(DateTree, 1);
    DateTree->show();
    auto *panel9 = new QWidget(page);
    panel9->setObjectName(QStringLiteral("Panel9"));
    auto *states = new QGridLayout(panel9);
    states->setContentsMargins(4, 2, 4, 2);
    RadioButton1 = new QRadioButton(QStringLiteral("全部"), panel9);
    RadioButton2 = new QRadioButton(QStringLiteral("待审核"), panel9);
    RadioButton3 = new QRadioButton(QStringLiteral("已审核"), panel9);
    RadioButton4 = new QRadioButton(QStringLiteral("已作废"), panel9);
    RadioButton2->setStyleSheet(QStringLiteral("color: red;"));
    // 全部 starts checked, so ExtraWhere adds no state condition at first.
    RadioButton1->setChecked(true);
    int i = 0;
    for (QRadioButton *b : {RadioButton1, RadioButton2, RadioButton3, RadioButton4}) {
        b->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
        // Two columns: i from 0 to 3 lands at (0,0), (0,1), (1,0), (1,1).
        states->addWidget(b, i / 2, i % 2);
        ++i;
        // Each click calls ResetFilter, even a click on the button that is already checked.
        connect(b, &QRadioButton::clicked, this, [this]() { ResetFilter(); });
    }
    pl->addWidget(panel9);
    AddLeftPage(page, QStringLiteral("日期范围"));
    PageControl1->setMinimumWidth(160);
    // The left side gets 170 px and the right side the rest, but at least 400. For example, a 500
    // px window gives {170, 400}.
    Splitter1->setSizes({170, std::max(width() - 170, 400)});

    // ---- the lines of the focused bill under the list ----
    auto *vsplit = new QSplitter(Qt::Vertical);
    vsplit->setObjectName(QStringLiteral("Splitter2"));
    vsplit->setChildrenCollapsible(false);
    // The vertical splitter takes index 1 of Splitter1 and then takes cxGrid1 into itself, so the
    // list sits above the lines.
    Splitter1->insertWidget(1, vsplit);
    vsplit->addWidget(cxGrid1);
    PageControl2 = new QTabWidget;
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    auto *tab = new QWidget;
    tab->setObjectName(QStringLiteral("TabSheet2"));
    auto *tl = new QVBoxLayout(tab);
    tl->setContentsMargins(2, 2, 2, 2);
    cxGrid2 = new vgrid::DataGrid(tab);
    cxGrid2->setObjectName(QStringLiteral("cxGrid2"));
    cxGrid2->setToolTip(QStringLiteral("单击右键更多操作......"));
    ApplyGridStyles(cxGrid2);
    cxGrid2->setIndicatorVisible(true);
    cxGrid2->setReadOnly(true);
    // Bound to FDM_Detail1, which LoadQueryLines replaces as a whole.
    cxGrid2->setTable(&FDM_Detail1);
    tl->addWidget(cxGrid2);
    // Shown over the line grid while any line load runs, and centred there by LoadQueryLines.
    AID_Detail1 = new TActivityIndicator(cxGrid2);
    AID_Detail1->setObjectName(QStringLiteral("AID_Detail1"));
    AID_Detail1->hide();
    PageControl2->addTab(tab, QStringLiteral("业务明细"));
    vsplit->addWidget(PageControl2);
    // A stretch of 3:2 keeps the list taller than the lines on resize; the sizes below set the
    // start.
    vsplit->setStretchFactor(0, 3);
    vsplit->setStretchFactor(1, 2);
    vsplit->setSizes({430, 230});
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    DetailPop1 = new QMenu(this);
    DetailPop1->setObjectName(QStringLiteral("DetailPop1"));
    MenuItem1 = DetailPop1->addAction(QStringLiteral("表格列配置"));
    cxGrid2->setPopupMenu(DetailPop1);
    connect(MenuItem1, &QAction::triggered, this, [this]() {
        // Only a result of 1 rebuilds the columns. The layout name must match the one
        // buildLineColumns loads.
        if (OpenGridCfg(QStringLiteral("业务查询明细1"), this) == 1)
            buildLineColumns();
    });

    // ---- commands: 审核 删除 业务收款 打印 退出 ----
    SpBtPass = AddTopButton(QStringLiteral("审核"), style()->standardIcon(QStyle::SP_DialogApplyButton));
    SpBtPass->setObjectName(QStringLiteral("SpBtPass"));
    auto *bar = qobject_cast<QHBoxLayout *>(Panel2->layout());
    auto addBeforeClose = [this, bar](const QString &text, const QIcon &icon, const QString &name) {
        QToolButton *b = AddTopButton(text, icon);
        b->setObjectName(name);
        // The new button is taken out of TopButtons and put just before SpBtClose on Panel2's bar,
        // so 业务收款 and 打印 sit next to 退出.
        TopButtons->removeWidget(b);
        bar->insertWidget(bar->indexOf(SpBtClose), b);
        return b;
    };
    SpBtDelete->show();
    SpBtPayAmt = addBeforeClose(QStringLiteral("业务收款"), style()->standardIcon(QStyle::SP_DialogSaveButton),
                                QStringLiteral("SpBtPayAmt"));
    SpeedButton19 = addBeforeClose(QStringLiteral("打印"), style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                   QStringLiteral("SpeedButton19"));
    // The base deletion is unhooked, so 删除 goes through the state batch with its right check and
    // its question.
    disconnect(SpBtDelete, &QToolButton::clicked, this, &TListWindow::DeleteSelected);
    connect(SpBtDelete, &QToolButton::clicked, this, &TFrm_SS_SaleQuery1::DeleteBills);
    connect(SpBtPass, &QToolButton::clicked, this, &TFrm_SS_SaleQuery1::AuditBills);
    connect(SpBtPayAmt, &QToolButton::clicked, this, &TFrm_SS_SaleQuery1::TakeReceipt);
    connect(SpeedButton19, &QToolButton::clicked, this, &TFrm_SS_SaleQuery1::ShowPrintMenu);
    // The search button and Enter are rewired to SaleSearch, which builds BaseFilter from the
    // chosen entry's columns.
    disconnect(SpeedButton3, &QToolButton::clicked, this, &TListWindow::Search);
    disconnect(Edit1, &QLineEdit::returnPressed, this, &TListWindow::Search);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFrm_SS_SaleQuery1::SaleSearch);
    connect(Edit1, &QLineEdit::returnPressed, this, &TFrm_SS_SaleQuery1::SaleSearch);

    // ---- the list's menu: 刷新 | 反审核 | 作废 反作废 | 复制单据 修改单据 操作日志 | 表格列配置 ----
    auto item = [this](const QString &text, const QString &name, void (TFrm_SS_SaleQuery1::*slot)()) {
        QAction *a = AddMenuItem(text);
        a->setObjectName(name);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    N11 = item(QStringLiteral("反审核"), QStringLiteral("N11"), &TFrm_SS_SaleQuery1::UnauditBills);
    GridPopup->insertSeparator(MenuInsertPoint);
    N1Void = item(QStringLiteral("作废"), QStringLiteral("N1"), &TFrm_SS_SaleQuery1::VoidBills);
    N2 = item(QStringLiteral("反作废"), QStringLiteral("N2"), &TFrm_SS_SaleQuery1::UnvoidBills);
    GridPopup->insertSeparator(MenuInsertPoint);
    N7 = item(QStringLiteral("复制单据"), QStringLiteral("N7"), &TFrm_SS_SaleQuery1::CopyBill);
    N8Edit = item(QStringLiteral("修改单据"), QStringLiteral("N8"), &TFrm_SS_SaleQuery1::ModifyBill);
    N9 = item(QStringLiteral("操作日志"), QStringLiteral("N9"), &TFrm_SS_SaleQuery1::ShowOpLog);
    N8->setVisible(false);   // the sale query exports nothing
    GridPopup->setSeparatorsCollapsible(true);
    // A double click edits the current row's bill; the row and column passed by the signal are
    // unused.
    connect(cxGrid1, &vgrid::DataGrid::rowDoubleClicked, this, [this](int, int) { ModifyBill(); });

    // ---- the lines follow the focus ----
    connect(cxGrid1, &vgrid::DataGrid::currentRowChanged, this, [this]() { focusMoved(); });
    // -1 matches neither a saleid nor the 0 that an empty row gives, so focusMoved then either
    // loads lines or closes them.
    connect(this, &TListWindow::listLoaded, this, [this]() {
        FocusedBillId = -1;   // a new page always loads the lines of its focused bill
        focusMoved();
    });
}

TFrm_SS_SaleQuery1::~TFrm_SS_SaleQuery1()
{
    // Workers of this window are detached, and the line grid lets go of FDM_Detail1 before the
    // members are destroyed.
    DetachWorkers(this);
    cxGrid2->setTable(nullptr);
}

int TFrm_SS_SaleQuery1::CurrentSaleId() const
{
    // The row is checked against FDM_Master1's row count, so a stale index after rows are removed
    // gives 0 instead of a read past the end.
    const int row = cxGrid1->currentRow();
    if (row < 0 || row >= FDM_Master1.rowCount())
        return 0;
    // saleid is read as a 64-bit value and narrowed to int.
    return int(FDM_Master1.value(row, QStringLiteral("saleid")).toLongLong());
}

int TFrm_SS_SaleQuery1::CurrentBillState() const
{
    const int row = cxGrid1->currentRow();
    if (row < 0 || row >= FDM_Master1.rowCount())
        return -1;
    return int(FDM_Master1.value(row, QStringLiteral("billstate")).toLongLong());
}

QString TFrm_SS_SaleQuery1::ExtraWhere()
{
    // The state condition added to the list filter: 待审核 gives billstate=0, 已审核 gives 1, and the
    // last branch (已作废) gives 2.
    if (RadioButton1->isChecked())
        return QString();
    if (RadioButton2->isChecked())
        return QStringLiteral(" and a.billstate=0");
    if (RadioButton3->isChecked())
        return QStringLiteral(" and a.billstate=1");
    return QStringLiteral(" and a.billstate=2");
}

void TFrm_SS_SaleQuery1::FormShow()
{
    // Each showing starts on 全部 and rebuilds the line columns before the base FormShow runs.
    RadioButton1->setChecked(true);
    // As many visible rows as the combo has entries, so no entry needs scrolling.
    ComboBox1->setMaxVisibleItems(ComboBox1->count());
    buildLineColumns();
    TListWindow::FormShow();
}

void TFrm_SS_SaleQuery1::SetBusy(bool busy, const QString &text, int mode)
{
    // Only mode 0 toggles ListLoaded. It is false while that load runs, so focus moves during it
    // load no lines.
    if (busy && mode == 0)
        ListLoaded = false;
    TListWindow::SetBusy(busy, text, mode);
    if (!busy && mode == 0) {
        ListLoaded = true;
        // An empty result leaves no row to follow, so the lines and FocusedBillId are cleared.
        if (FDM_Master1.isEmpty())
            closeLines();
    }
}

void TFrm_SS_SaleQuery1::AfterPageLoaded()
{
    // The same rule after each page arrives: no rows means no lines.
    if (FDM_Master1.isEmpty())
        closeLines();
}

// ---- search ----

void TFrm_SS_SaleQuery1::SaleSearch()
{
    const QString typed = Edit1->text();
    if (typed.isEmpty()) {
        // Empty text resets BaseFilter to the always-true " 1=1", whatever entry is chosen.
        BaseFilter = QStringLiteral(" 1=1");
        NewFilter();
        return;
    }
    const int index = ComboBox1->currentIndex();
    // An index outside searchColumns leaves the filter as it was.
    if (index < 0 || index >= searchColumns().size())
        return;
    const QStringList &cols = searchColumns()[index];
    if (cols.isEmpty())
        return;   // 显示全部 reloaded the list when it was chosen
    // LikeAnyOf builds the condition from the entry's columns and the typed text. For example,
    // 按单据编号查询 tests only a.billcode. The leading space mirrors " 1=1".
    BaseFilter = QLatin1Char(' ') + LikeAnyOf(cols, typed);
    NewFilter();
}

// ---- the lines of the focused bill ----

void TFrm_SS_SaleQuery1::closeLines()
{
    ++m_lineLoad;   // a line load still running is dropped
    // 0 means no bill, so the next focus on any positive saleid loads its lines.
    FocusedBillId = 0;
    FDM_Detail1.close();
}

void TFrm_SS_SaleQuery1::focusMoved()
{
    // Ignored while a list load or deletion batch runs or while the window is busy.
    if (!ListLoaded || IsBusy())
        return;
    const int id = CurrentSaleId();
    if (id == FocusedBillId)
        return;
    // No row, or a row with saleid 0 or less, clears the lines.
    if (id <= 0) {
        closeLines();
        return;
    }
    FocusedBillId = id;
    LoadQueryLines();
}

void TFrm_SS_SaleQuery1::LoadQueryLines()
{
    // The id and the load number are captured now. A later request bumps m_lineLoad, so this
    // result is dropped when it arrives.
    const int id = FocusedBillId;
    const int load = ++m_lineLoad;
    // Counts the running loads: the first shows the indicator and the last to finish hides it.
    // Centring example: a 400 px grid and a 40 px indicator give x = 180.
    if (m_lineLoadsRunning++ == 0) {
        AID_Detail1->move((cxGrid2->width() - AID_Detail1->width()) / 2, (cxGrid2->height() - AID_Detail1->height()) / 2);
        AID_Detail1->raise();
        SetIndicatorBusy(AID_Detail1, true);
    }
    StartWorker(this, [this, id, load]() {
        auto rows = std::make_shared<MemTable>();
        try {
            // The bill's lines in tablecode order. A query error is swallowed and leaves an empty
            // table.
            RunQuery(*rows, qmOrdered, sFromSaleDetail, sFldSaleDetail, QStringLiteral("tablecode asc"), 0, QString(), 1,
                     QStringLiteral("saleid=?"), {id});
        } catch (...) {
        }
        Synchronize(this, [this, rows, load]() {
            const bool newest = load == m_lineLoad;
            // Only the newest load writes, and only when its rows differ from those shown, so
            // identical data does not reset the grid.
            if (newest && !SamePage(FDM_Detail1, *rows)) {
                cxGrid2->beginUpdate();
                FDM_Detail1 = *rows;
                cxGrid2->endUpdate();
            }
            // Every load counts down, stale or not, so the indicator hides once all loads are
            // done.
            if (--m_lineLoadsRunning == 0)
                SetIndicatorBusy(AID_Detail1, false);
            if (newest)
                emit linesLoaded();
        });
    });
}

void TFrm_SS_SaleQuery1::buildLineColumns()
{
    // The line layout is read on a worker. An error or an empty layout keeps the current columns.
    StartWorker(this, [this]() {
        auto layout = std::make_shared<MemTable>();
        try {
            LoadGridCfg(QStringLiteral("业务查询明细1"), 1, *layout);
        } catch (...) {
        }
        Synchronize(this, [this, layout]() {
            if (!layout->isEmpty())
                BuildGridColumns(cxGrid2, &FDM_Detail1, *layout, queryGridOptions());
            // Read-only is set again after every pass, whether or not columns were built.
            cxGrid2->setReadOnly(true);
            // A bill already shown gets its lines reloaded for the new columns.
            if (FocusedBillId > 0)
                LoadQueryLines();
        });
    });
}

// ---- state batches ----

namespace {

// One state command: its right code, the operation name used in the right check, and the
// confirmation question.
struct StateCommandText {
    int op;
    const char *right, *operation, *question;
};
const StateCommandText kStateCommands[] = {{opAudit, "0101508", "审核", "是否确定审核单据？"},
                                           {opUnaudit, "0101509", "反审核", "是否确定反审核单据？"},
                                           {opVoid, "0101510", "作废", "是否确定作废单据？"},
                                           {opUnvoid, "0101511", "反作废", "是否确定反作废单据？"},
                                           {opDelete, "0101505", "删除", "是否确定删除？"}};

// The right of a state operation, tested at its command and again inside each bill's change.
QString stateRight(int op)
{
    // Returns an empty string for an op that is not in the table.
    for (const StateCommandText &c : kStateCommands)
        if (c.op == op)
            return QString::fromLatin1(c.right);
    return QString();
}

} // namespace

void TFrm_SS_SaleQuery1::stateCommand(int op)
{
    for (const StateCommandText &c : kStateCommands) {
        if (c.op != op)
            continue;
        // A missing right ends the command before anything is asked.
        if (!CheckRight(QString::fromLatin1(c.right), kMenuPath, QString::fromUtf8(c.operation), this))
            return;
        // An empty list asks nothing and runs nothing; declining the question also stops here.
        if (FDM_Master1.isEmpty() || !ShowQuestion(QString::fromUtf8(c.question), this))
            return;
        // A deletion's removed rows load no lines; the batch's end loads them again.
        if (op == opDelete)
            ListLoaded = false;
        // RunStateBatch reads StateOp once, before it starts its worker.
        StateOp = op;
        RunStateBatch();
        return;
    }
}

void TFrm_SS_SaleQuery1::AuditBills()
{
    stateCommand(opAudit);
}

void TFrm_SS_SaleQuery1::UnauditBills()
{
    stateCommand(opUnaudit);
}

void TFrm_SS_SaleQuery1::VoidBills()
{
    stateCommand(opVoid);
}

void TFrm_SS_SaleQuery1::UnvoidBills()
{
    stateCommand(opUnvoid);
}

void TFrm_SS_SaleQuery1::DeleteBills()
{
    stateCommand(opDelete);
}

void TFrm_SS_SaleQuery1::writeRow(int saleId, const MemTable &fresh)
{
    // The row is found by saleid, not by position, because the list may change while the bill is
    // read. A missing row or an empty result writes nothing.
    const int row = FDM_Master1.find(QStringLiteral("saleid"), QVariant(saleId));
    if (row < 0 || fresh.isEmpty())
        return;
    // The record position is restored after the copy, so refreshing a row keeps the current
    // record.
    const int keep = FDM_Master1.recNo();
    CopySavedRow(fresh, &FDM_Master1, row);
    if (keep >= 0 && keep < FDM_Master1.rowCount())
        FDM_Master1.moveTo(keep);
    emit rowRefreshed();
}

void TFrm_SS_SaleQuery1::writeRows(const MemTable &fresh, const QVector<int> &saleIds, QHash<qlonglong, int> *index)
{
    const int keep = FDM_Master1.recNo();
    // index is the key-to-row cache shared by all groups of one batch. written counts the rows
    // updated, and one rowRefreshed is emitted for each.
    const int written = CopySavedRowsByKey(fresh, saleIds, &FDM_Master1, QStringLiteral("saleid"), index);
    if (keep >= 0 && keep < FDM_Master1.rowCount())
        FDM_Master1.moveTo(keep);
    for (int i = 0; i < written; ++i)
        emit rowRefreshed();
}

void TFrm_SS_SaleQuery1::RunStateBatch()
{
    // Without a saleid column no batch runs.
    const int keyCol = FDM_Master1.fieldIndex(QStringLiteral("saleid"));
    if (keyCol < 0)
        return;
    // The ticked rows are collected on the UI thread before the worker starts.
    const QVector<TickedListRow> selected = TickedListRows(cxGrid1, FDM_Master1, keyCol);
    const int op = StateOp;
    const QString right = stateRight(op);
    StartWorker(this, [this, selected, op, right]() {
        QString failures;
        RunBusyTask(
            this, [this](bool b, const QString &t, int m) { SetBusy(b, t, m); }, sWaitSave, 1,
            [this, &failures, &selected, op, &right]() {
                // The last selected bill first. The bills go in groups; once a group is
                // committed its rows are read again and handed to the list; deleted bills leave
                // the list at the end of the batch, all in one go.
                QVector<int> ids;
                ids.reserve(selected.size());
                // Reversed order: ticked rows A, B, C give ids C, B, A.
                for (int i = int(selected.size()) - 1; i >= 0; --i)
                    ids << int(selected[i].key);
                // Used on the UI thread only, by the groups' rows handed over there.
                const auto rowIndex = std::make_shared<QHash<qlonglong, int>>();
                QVector<int> deleted;             // the bills deleted, in the order they went
                WorkAside reads;                  // the groups' rows read again
                try {
                    ChangeBillStates(btSale, op, ids, [&](int first, const QStringList &answers) {
                        QVector<int> changed;
                        for (int k = 0; k < answers.size(); ++k) {
                            // first+k counts in ids order, so selected.size()-1-(first+k) maps
                            // back to selected. With 3 rows, first 0 and k 0, that is selected[2].
                            const TickedListRow &s = selected[selected.size() - 1 - (first + k)];
                            // An empty answer means the bill changed. Any other answer is the
                            // refusal, listed under the row's 1-based number.
                            if (answers[k].isEmpty())
                                changed << int(s.key);
                            else
                                failures += QStringLiteral("序号") + QString::number(s.line + 1) + QStringLiteral("：")
                                            + answers[k] + QStringLiteral("\r\n");
                        }
                        if (changed.isEmpty())
                            return;
                        // Deleted bills are only gathered here; they get no re-read.
                        if (op == opDelete) {
                            deleted += changed;
                            return;
                        }
                        // Read and shown while the next group is written; the batch's end waits.
                        reads.run([this, changed, rowIndex]() {
                            MemTable fresh;
                            RunQuery(fresh, qmOrdered, sFromSale, sFldSale, QStringLiteral("saleid desc"), 0,
                                     QStringLiteral("saleid"), 1, KeyInCondition(QStringLiteral("a.saleid"), changed));
                            // The rows are handed to the UI thread. rowIndex is shared by every
                            // group of the batch, so writeRows can reuse it.
                            Post(this, [this, fresh = std::move(fresh), changed, rowIndex]() {
                                writeRows(fresh, changed, rowIndex.get());
                            });
                        });
                    }, 0, right);
                } catch (const std::exception &e) {
                    // Errors from ChangeBillStates go into the failure text instead of leaving the
                    // worker.
                    failures += QStringLiteral("操作失败：") + QString::fromUtf8(e.what()) + QStringLiteral("！\r\n");
                } catch (...) {
                    failures += QStringLiteral("操作失败：未知错误！\r\n");
                }
                reads.wait();   // every group's rows are handed over before the batch ends
                // The deleted bills leave the list together, while the grid is still held.
                if (!deleted.isEmpty())
                    Synchronize(this, [this, &deleted]() { RemoveRowsByKey(&FDM_Master1, QStringLiteral("saleid"), deleted); });
                // The failures travel through the captured text; the busy task itself returns an
                // empty string.
                return QString();
            });
        Synchronize(this, [this, failures]() {
            // ListLoaded is set again here, since a deletion batch cleared it, before the focus
            // rules below run.
            ListLoaded = true;
            if (FDM_Master1.isEmpty()) {
                closeLines();
            } else if (FDM_Master1.find(QStringLiteral("saleid"), QVariant(FocusedBillId)) < 0) {
                // The bill whose lines were shown is gone: the lines follow the current row.
                focusMoved();
            }
            // Refused bills are listed once, after the whole batch.
            if (!failures.isEmpty())
                ShowFailedRows(failures);
            // Emitted on every batch end, with an empty text when nothing failed.
            emit batchFinished(failures);
        });
    });
}

// ---- commands on the bill of the current row ----

void TFrm_SS_SaleQuery1::refreshBill(int saleId)
{
    // Re-reads one bill after it was edited, writes it into its row, then reloads its lines.
    StartWorker(this, [this, saleId]() {
        RunBusyTask(
            this, [this](bool b, const QString &t, int m) { SetBusy(b, t, m); }, sWaitLoad, 1,
            [this, saleId]() {
                MemTable fresh;
                RunQuery(fresh, qmOrdered, sFromSale, sFldSale, QStringLiteral("saleid desc"), 0,
                         QStringLiteral("saleid"), 1, QStringLiteral("a.saleid=?"), {saleId});
                Synchronize(this, [this, saleId, &fresh]() { writeRow(saleId, fresh); });
                return QString();
            });
        Synchronize(this, [this, saleId]() {
            // The edited bill becomes the focused bill, and its lines load even if they were
            // already shown.
            FocusedBillId = saleId;
            LoadQueryLines();
        });
    });
}

void TFrm_SS_SaleQuery1::ModifyBill()
{
    const int id = CurrentSaleId();
    if (id <= 0)
        return;
    MemTable bill;
    // The bill is read from ss_sale itself, not from the list row, so a bill changed or deleted
    // since the page loaded is caught here.
    RunQuery(bill, qmOrdered, QStringLiteral("ss_sale a"), QStringLiteral("*"), QStringLiteral("saleid asc"), 0, QString(), 1,
             QStringLiteral("saleid=?"), {id});
    if (bill.isEmpty()) {
        ShowInfo(QStringLiteral("单据状态已改变或已删除！"), this);
        return;
    }
    bill.first();
    // A printed bill (printqty above 0) needs a second confirmation.
    if (bill.asInt(QStringLiteral("printqty")) > 0
        && !ShowQuestion(QStringLiteral("单据已被打印，是否确定再次修改？"), this))
        return;
    const int state = int(bill.asInt(QStringLiteral("billstate")));
    // EditBillHook, when set, replaces the edit dialog. Only a result of 1 refreshes the row.
    const int saved = EditBillHook ? EditBillHook(id, state) : ShowBillEditDialog(0, id, state, this);
    if (saved == 1)
        refreshBill(id);
}

void TFrm_SS_SaleQuery1::CopyBill()
{
    const int id = CurrentSaleId();
    if (id <= 0)
        return;
    // Both ids name the same bill. TakeCopySource of the sale bill frame reads them once and
    // resets them to 0.
    CopySaleIdMaster = id;
    CopySaleIdDetail = id;
    OpenSaleBillCopy();
}

void TFrm_SS_SaleQuery1::ShowOpLog()
{
    const int id = CurrentSaleId();
    if (id <= 0)
        return;
    ShowBillOpLog(id, lkSale);
}

void TFrm_SS_SaleQuery1::ShowPrintMenu()
{
    // The print right is checked before any style is read.
    if (!CheckRight(QStringLiteral("0101507"), kMenuPath, QStringLiteral("打印"), this))
        return;
    // The old menu is released later and a new one is built on each click, so the style list is
    // always read fresh.
    if (PM_Print)
        PM_Print->deleteLater();
    PM_Print = new QMenu(this);
    PM_Print->setObjectName(QStringLiteral("PM_Print"));
    MemTable styles;
    RunQuery(styles, qmOrdered, QStringLiteral("pr_printcfg"), QStringLiteral("printcfgid,stylename"),
             QStringLiteral("defaultstyle,flag,curno asc"), 0, QString(), 1, QStringLiteral("flag=0"));
    for (int r = 0; r < styles.rowCount(); ++r) {
        const int styleId = int(styles.value(r, QStringLiteral("printcfgid")).toLongLong());
        QAction *a = PM_Print->addAction(styles.value(r, QStringLiteral("stylename")).toString());
        // The action carries the printcfgid both in its name and as its data.
        a->setObjectName(QStringLiteral("DefaultName_") + QString::number(styleId));
        a->setData(styleId);
        connect(a, &QAction::triggered, this, [this, styleId]() { PrintWithStyle(styleId); });
    }
    // PrintMenuHook, when set, receives the built menu instead of the menu popping up.
    if (PrintMenuHook)
        PrintMenuHook(PM_Print);
    else
        PopupUnder(SpeedButton19, PM_Print);
}

void TFrm_SS_SaleQuery1::PrintWithStyle(int styleId)
{
    // The style is remembered on the window. The bills printed are the checked rows, not the
    // current row.
    PrintStyleId = styleId;
    QList<int> ids;
    for (int row : cxGrid1->checkedRows())
        ids << int(FDM_Master1.value(row, QStringLiteral("saleid")).toLongLong());
    PrintSelectedBills(this, ids, &FDM_Master1, styleId);
}

void TFrm_SS_SaleQuery1::TakeReceipt()
{
    // The receipt checks its right under its own menu path, not kMenuPath.
    if (!CheckRight(QStringLiteral("0101803"), QStringLiteral("员工目录->员工资料->业务收款"), QStringLiteral("新增"), this))
        return;
    // The bill of the current row, read now: never an id remembered from an earlier focus.
    const int id = CurrentSaleId();
    if (id <= 0)
        return;
    // Only an audited bill takes a receipt. The state comes from the list row as loaded, not from
    // a fresh read.
    if (CurrentBillState() != bsAudited) {
        ShowInfo(QStringLiteral("请先审核单据！"), this);
        return;
    }
    OpenBillCharge(0, id, this);
}
