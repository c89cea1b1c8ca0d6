/*
 * Implements the shared picker frame. The constructor builds the search bar, the read-only list
 * bound to FDM_Pop and the bottom buttons, and routes the keys of the search box and the list
 * through eventFilter. A derived picker calls BeginSetUp and then StartLoad, which runs the query
 * on a worker and copies the rows into FDM_Pop on the UI thread. A pick, a clear or a close ends
 * either in the host popup box or in the bill line's memory table followed by moving the grid
 * editor on, depending on GridMode. In grid mode the bound cell's editor is dropped before the
 * line is written.
 */
#include "PickerFrame.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString kNotYet = QStringLiteral("该功能窗口尚未提供。");

// A text-only button that takes no focus, so clicking it leaves keyboard focus in the search box.
QToolButton *flatButton(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

TPickerFrame::TPickerFrame(QWidget *parent) : QFrame(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    resize(300, 260);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(34);
    auto *h1 = new QHBoxLayout(Panel1);
    h1->setContentsMargins(4, 4, 4, 4);
    h1->setSpacing(4);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFixedWidth(160);
    Edit1->setPlaceholderText(QStringLiteral("请输入查询内容"));
    Edit1->setToolTip(QStringLiteral("按回车(Enter)查询，按Ctrl+回车(Enter)选择数据......"));
    SpBtSearch = flatButton(QStringLiteral("SpBtSearch"), QStringLiteral("查询"), Panel1);
    Panel3 = new QWidget(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedWidth(80);
    auto *h3 = new QHBoxLayout(Panel3);
    h3->setContentsMargins(0, 0, 0, 0);
    SpBtClear = flatButton(QStringLiteral("SpBtClear"), QStringLiteral("清空数据"), Panel3);
    SpBtClear->setToolTip(QStringLiteral("清空已选数据"));
    h3->addWidget(SpBtClear);
    h1->addWidget(Edit1);
    h1->addWidget(SpBtSearch);
    h1->addStretch(1);
    h1->addWidget(Panel3);
    v->addWidget(Panel1);

    cxGrid1 = new vgrid::DataGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setToolTip(QStringLiteral("双击选择数据......"));
    cxGrid1->setReadOnly(true);
    cxGrid1->setIndicatorWidth(35);
    cxGrid1->setSortingEnabled(false);
    cxGrid1->setEmptyText(sNoDataText);
    cxGrid1->setTable(&FDM_Pop);
    vgrid::applyGridStyles(cxGrid1);
    // The view may be absent. Only when it exists are row selection, the stretched last column and
    // the key filter (Enter picks, Esc closes) set up.
    if (QTableView *tv = cxGrid1->view()) {
        tv->setSelectionBehavior(QAbstractItemView::SelectRows);
        tv->horizontalHeader()->setStretchLastSection(true);
        tv->installEventFilter(this);
    }
    v->addWidget(cxGrid1, 1);

    // A child of the grid, so setBusy can centre it over the list.
    AID_PopData = new TActivityIndicator(cxGrid1);
    AID_PopData->setObjectName(QStringLiteral("AID_PopData"));
    AID_PopData->hide();

    Panel2 = new QWidget(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(30);
    auto *h2 = new QHBoxLayout(Panel2);
    h2->setContentsMargins(4, 2, 4, 2);
    SpBtAdd = flatButton(QStringLiteral("SpBtAdd"), QStringLiteral("新增"), Panel2);
    SpBtClose = flatButton(QStringLiteral("SpBtClose"), QStringLiteral("退出"), Panel2);
    h2->addWidget(SpBtAdd);
    h2->addStretch(1);
    h2->addWidget(SpBtClose);
    v->addWidget(Panel2);

    // Focus given to the frame goes to the search box, whose filter handles Enter, Ctrl+Enter, Up,
    // Down, Esc and double clicks.
    setFocusProxy(Edit1);
    Edit1->installEventFilter(this);
    connect(SpBtSearch, &QToolButton::clicked, this, [this]() { SpBtSearchClick(); });
    connect(SpBtClear, &QToolButton::clicked, this, [this]() { SpBtClearClick(); });
    connect(SpBtClose, &QToolButton::clicked, this, [this]() { SpBtCloseClick(); });
    connect(SpBtAdd, &QToolButton::clicked, this, [this]() { SpBtAddClick(); });
    // The clicked row is made current in both FDM_Pop and the grid first, so PickCurrent reads
    // that row.
    connect(cxGrid1, &vgrid::DataGrid::rowDoubleClicked, this, [this](int row, int) {
        SetCurrentRow(row);
        PickCurrent();
    });
    PickedId = 0;
}

TPickerFrame::~TPickerFrame()
{
    // The grid's pointer to FDM_Pop is cleared because FDM_Pop is destroyed after this body,
    // before the base destructor deletes the child grid.
    DetachWorkers(this);
    cxGrid1->setTable(nullptr);
}

void TPickerFrame::showEvent(QShowEvent *e)
{
    QFrame::showEvent(e);
    // The operator types the search text at once.
    QTimer::singleShot(0, Edit1, [e1 = Edit1]() { e1->setFocus(); });
}

// ---------------------------------------------------------------- set-up

void TPickerFrame::BeginSetUp(int gridMode, vdb::MemTable *detailData, vgrid::DataGrid *detailGrid,
                              vgrid::DataGrid *detailView, const QString &targetField, vui::PopupEdit *popupBox,
                              const QString &source, const QString &keyColumn, const QString &fieldList,
                              const QString &text, const QString &condition)
{
    // While Loading is true, SpBtSearchClick does nothing, so a search during set-up cannot start
    // a load.
    Loading = true;
    Edit1->clear();
    // The grid is unbound while FDM_Pop closes, then bound again to the emptied table.
    cxGrid1->setTable(nullptr);
    FDM_Pop.close();
    cxGrid1->setTable(&FDM_Pop);
    cxGrid1->setToolTip(QStringLiteral("双击选择数据......"));

    GridMode = gridMode;
    SourceTable = source;
    KeyColumn = keyColumn;
    FieldList = fieldList;
    ExtraText = text;
    ExtraWhere = condition;
    HostBox = popupBox;
    // Box mode takes the box's tag as the current pick and forgets any cell binding. Grid mode
    // stores the line's table, grids and target field instead.
    if (gridMode == 0) {
        PickedId = popupBox ? popupBox->tag() : 0;
        m_closeCell = nullptr;
    } else {
        DetailData = detailData;
        DetailGrid = detailGrid;
        DetailView = detailView;
        TargetField = targetField;
    }
    // Every load ANDs its conditions onto this, so a fresh set-up lists every row that passes
    // them.
    WhereText = QStringLiteral(" 1=1");
}

void TPickerFrame::BindCell(const vgrid::PopupRequest &request)
{
    m_closeCell = request.close;
}

void TPickerFrame::DropCellEditor()
{
    if (m_closeCell) {
        // The callback is moved out and the member cleared before it runs, so a nested
        // DropCellEditor during the close finds nothing to run and the close happens at most once.
        const auto close = std::move(m_closeCell);
        m_closeCell = nullptr;
        close();
    }
}

// ---------------------------------------------------------------- loading

void TPickerFrame::setBusy(bool busy)
{
    // Busy freezes grid updates, shows the indicator and makes the search box read-only. Idle
    // reverses this, moves to the first row when there is one, and emits loadFinished.
    if (busy) {
        cxGrid1->beginUpdate();
        // Centred over the grid: for example, a 300x200 grid and a 40x40 indicator put it at (130,
        // 80).
        AID_PopData->move((cxGrid1->width() - AID_PopData->width()) / 2, (cxGrid1->height() - AID_PopData->height()) / 2);
        SetIndicatorBusy(AID_PopData, true);
        AID_PopData->raise();
        Edit1->setReadOnly(true);
    } else {
        cxGrid1->endUpdate();
        if (FDM_Pop.rowCount() > 0)
            SetCurrentRow(0);
        SetIndicatorBusy(AID_PopData, false);
        Edit1->setReadOnly(false);
        emit loadFinished();
    }
}

void TPickerFrame::StartLoad()
{
    // Only rows with a.useflag=0 are listed. For example, WhereText " 1=1" and ExtraWhere "a.x=1"
    // give " 1=1 and a.useflag=0 and a.x=1".
    QString where = WhereText + QStringLiteral(" and a.useflag=0");
    if (!ExtraWhere.isEmpty())
        where += QStringLiteral(" and ") + ExtraWhere;
    // A source that already contains a left join is used as written. A bare table name gets the
    // alias a that the conditions refer to.
    const QString from = SourceTable.contains(QLatin1String("left join"), Qt::CaseInsensitive)
                             ? SourceTable
                             : SourceTable + QStringLiteral(" a");
    // Local copies go into the worker's lambda, so a later set-up cannot change the text of a
    // query already running.
    const QString fields = FieldList;
    const QString key = KeyColumn;
    // m_busy counts loads in flight. seq tags this load so that only the newest load's rows reach
    // FDM_Pop.
    ++m_busy;   // from now until the rows are in
    const int seq = ++m_loadSeq;
    StartWorker(this, [this, where, from, fields, key, seq]() {
        Synchronize(this, [this]() { setBusy(true); });
        vdb::MemTable rows;
        try {
            // The rows are ordered by the key ascending. Any exception is swallowed and the rows
            // are closed, so a failed query looks like an empty result.
            RunQuery(rows, qmPaged, from, fields, key + QStringLiteral(" asc"), 0, key, 1, where);
        } catch (...) {
            rows.close();
        }
        Synchronize(this, [this, &rows, seq]() {
            // A search started meanwhile has the last word, whichever load ends last.
            if (seq == m_loadSeq) {
                FDM_Pop.copyFrom(rows);
                FDM_Pop.first();
            }
            // The count is floored at zero. setBusy(false) runs for every load, stale or not, so
            // each beginUpdate from setBusy(true) is matched by an endUpdate.
            m_busy = std::max(0, m_busy - 1);
            setBusy(false);
        });
    });
}

// The grid's current row is used when it is in range. Otherwise the table's record position is
// used, floored at 0. For example, with 5 rows, grid row -1 and recNo 3, the result is 3.
int TPickerFrame::CurrentRow() const
{
    if (FDM_Pop.isEmpty())
        return -1;
    const int g = cxGrid1->currentRow();
    if (g >= 0 && g < FDM_Pop.rowCount())
        return g;
    return std::max(0, FDM_Pop.recNo());
}

void TPickerFrame::SetCurrentRow(int row)
{
    // Out-of-range rows are ignored, so SetCurrentRow(0) on an empty list does nothing.
    if (row < 0 || row >= FDM_Pop.rowCount())
        return;
    FDM_Pop.moveTo(row);
    cxGrid1->setCurrentRow(row);
}

// ---------------------------------------------------------------- search, write, close

void TPickerFrame::SpBtSearchClick()
{
    if (Loading)
        return;
    // The derived picker turns the typed text into a new WhereText, which replaces the previous
    // search rather than adding to it.
    WhereText = SearchWhereText(Edit1->text());
    StartLoad();
}

void TPickerFrame::WriteBox()
{
    // Without a host box, only the picked signal carries the result.
    if (HostBox) {
        HostBox->setText(PickedName);
        HostBox->setTag(PickedId);
        HostBox->closePopup();
        HostBox->moveCaretToEnd();
    }
    emit picked(PickedName, PickedId);
}

void TPickerFrame::WriteLine(const QList<QPair<QString, QVariant>> &values)
{
    DropCellEditor();
    if (!DetailData)
        return;
    // An empty table gets its first line appended. Otherwise the line DetailData currently points
    // at is edited and takes the pick.
    if (DetailData->isEmpty())
        DetailData->append();
    else
        DetailData->edit();
    for (const auto &v : values)
        DetailData->setFieldValue(v.first, v.second);
    // A line shows (and is saved with) what is posted: an unposted pick would be lost.
    DetailData->post();
}

void TPickerFrame::MoveGridEditorOn()
{
    DropCellEditor();
    // DetailGrid is preferred, with DetailView as the fallback.
    vgrid::DataGrid *g = DetailGrid ? DetailGrid : DetailView;
    if (!g)
        return;
    g->closePopup();
    g->setFocus();
    // For example, if TargetField is column 2 of 5, column 3 is focused and its editor opened if
    // the cell is editable. If TargetField is the last column or is not found (-1), the next line
    // becomes current instead, and nothing moves on the last line.
    const int i = g->columnIndex(TargetField);
    if (i >= 0 && i + 1 < g->columnCount()) {
        g->focusColumn(i + 1);
        if (QTableView *tv = g->view()) {
            const QModelIndex at = tv->currentIndex();
            if (at.isValid() && (at.flags() & Qt::ItemIsEditable))
                tv->edit(at);
        }
    } else if (DetailData && DetailData->recNo() + 1 < DetailData->rowCount()) {
        g->setCurrentRow(DetailData->recNo() + 1);
    }
}

void TPickerFrame::SpBtCloseClick()
{
    // Grid mode moves on to the next cell. Box mode closes the popup and returns focus to the box
    // with the caret at the end, writing nothing.
    if (GridMode == 1) {
        MoveGridEditorOn();
        return;
    }
    if (HostBox) {
        HostBox->closePopup();
        HostBox->setFocus();
        HostBox->moveCaretToEnd();
    }
}

void TPickerFrame::SpBtClearClick()
{
    if (GridMode == 1) {
        // Nothing is written to an empty table or without a target field. Otherwise TargetField
        // becomes an empty text and each ClearedWithTarget field a null value.
        if (DetailData && !DetailData->isEmpty() && !TargetField.isEmpty()) {
            QList<QPair<QString, QVariant>> values{{TargetField, QString()}};
            for (const QString &f : ClearedWithTarget())
                values.append({f, QVariant()});
            WriteLine(values);
        }
    } else if (HostBox) {
        HostBox->setText(QString());
        HostBox->setTag(0);
    }
    // Both modes then close the same way as 退出.
    SpBtCloseClick();
}

void TPickerFrame::OpenEditorUnderRight(const QString &right, const QString &menu, const QString &editorClass,
                                        const PickerEditorArgs &args)
{
    // Without the right, the denial names the menu under 基础数据->员工资料 and no editor opens.
    if (!HasRight(right)) {
        ShowInfo(RightDeniedText(QStringLiteral("基础数据->员工资料->") + menu, QStringLiteral("新增")));
        return;
    }
    // A grid cell's popup is freed when it closes, which a modal editor makes it do: the picker
    // steps out of it while the editor is open and returns when the popup is still there.
    QPointer<QWidget> home = parentWidget();
    // Only a grid-mode picker that has a parent is detached. A box-mode picker stays in place.
    const bool detach = GridMode == 1 && home;
    PickerEditorArgs a = args;
    if (detach) {
        hide();
        setParent(nullptr);
        // An owner that is unset, or that is this frame (now without a parent), is replaced by the
        // line grid's window, or by null when there is no grid.
        if (!a.owner || a.owner == this)
            a.owner = DetailGrid ? DetailGrid->window() : nullptr;
    }
    if (!OpenPickerEditor(editorClass, a))
        ShowInfo(kNotYet);
    // If the popup survived, the frame goes back into it (into its layout when it has one) and is
    // shown. If the popup was freed, nothing owns the frame any more, so it schedules its own
    // deletion.
    if (detach) {
        if (home) {
            setParent(home);
            if (home->layout())
                home->layout()->addWidget(this);
            show();
        } else {
            deleteLater();
        }
    }
}

// ---------------------------------------------------------------- keys

bool TPickerFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        // Esc closes from either the search box or the list.
        if (ke->key() == Qt::Key_Escape && (watched == Edit1 || watched == cxGrid1->view())) {
            SpBtCloseClick();
            return true;
        }
        if (watched == Edit1) {
            // Up and Down move the list's current row without leaving the search box, clamped at
            // the ends. Row 0 stays at 0 on Up, and row 2 of 3 stays at 2 on Down. With no rows
            // the keys are still swallowed.
            if (ke->key() == Qt::Key_Down || ke->key() == Qt::Key_Up) {
                const int r = CurrentRow();
                if (r >= 0)
                    SetCurrentRow(ke->key() == Qt::Key_Down ? std::min(r + 1, FDM_Pop.rowCount() - 1) : std::max(r - 1, 0));
                return true;
            }
            if (enter) {
                // Ctrl+Enter picks the current row. Plain Enter searches.
                if (ke->modifiers() & Qt::ControlModifier)
                    PickCurrent();
                else
                    SpBtSearchClick();
                return true;
            }
        } else if (cxGrid1->view() && watched == cxGrid1->view() && enter) {
            PickCurrent();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == Edit1) {
        Edit1->clear();
    }
    return QFrame::eventFilter(watched, event);
}
