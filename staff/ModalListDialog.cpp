#include "ModalListDialog.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Clt_ShowBillInfo.h"
#include "core/widgets/ExportGrid.h"
#include "core/widgets/GridColumns.h"
#include "core/widgets/ListWindow.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QCloseEvent>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QSplitter>
#include <QStyle>
#include <QToolButton>
#include <QTableView>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

QToolButton *barButton(QWidget *parent, const QString &objectName, const QString &text, const QIcon &icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(objectName);
    b->setText(text);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumSize(72, 34);
    return b;
}

} // namespace

TModalListDialog::TModalListDialog(QWidget *owner) : QDialog(owner)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // ---- the command bar ----
    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    bar->setFrameShape(QFrame::StyledPanel);
    bar->setFixedHeight(50);
    Panel1 = bar;
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(8, 6, 8, 6);
    bl->setSpacing(4);
    SpBtAdd = barButton(bar, QStringLiteral("SpBtAdd"), QStringLiteral("新增"), style()->standardIcon(QStyle::SP_FileIcon));
    SpBtEdit = barButton(bar, QStringLiteral("SpBtEdit"), QStringLiteral("修改"),
                         style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SpBtDelete = barButton(bar, QStringLiteral("SpBtDelete"), QStringLiteral("删除"),
                           style()->standardIcon(QStyle::SP_TrashIcon));
    SpBtClose = barButton(bar, QStringLiteral("SpBtClose"), QStringLiteral("退出"),
                          style()->standardIcon(QStyle::SP_DialogCloseButton));
    bl->addWidget(SpBtAdd);
    bl->addWidget(SpBtEdit);
    bl->addWidget(SpBtDelete);
    bl->addStretch(1);
    bl->addWidget(SpBtClose);
    root->addWidget(bar);

    // ---- the grid ----
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    cxGrid1 = new vgrid::DataGrid(Splitter1);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setToolTip(QStringLiteral("单击右键更多操作......"));
    ApplyGridStyles(cxGrid1);
    cxGrid1->setCheckBoxes(true);
    cxGrid1->setIndicatorWidth(35);
    cxGrid1->setReadOnly(true);
    cxGrid1->setTable(&FDM_Master1);
    Splitter1->addWidget(cxGrid1);
    root->addWidget(Splitter1, 1);

    // ---- the grid menu ----
    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    N6 = AutoResfreshPop1->addAction(style()->standardIcon(QStyle::SP_BrowserReload), QStringLiteral("刷新"));
    N6->setObjectName(QStringLiteral("N6"));
    N6->setShortcut(QKeySequence(Qt::Key_F5));
    N6->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(N6);
    AutoResfreshPop1->addSeparator();
    N8 = AutoResfreshPop1->addAction(QStringLiteral("导出数据"));
    N8->setObjectName(QStringLiteral("N8"));
    cxGrid1->setPopupMenu(AutoResfreshPop1);

    connect(SpBtAdd, &QToolButton::clicked, this, &TModalListDialog::SpBtAddClick);
    connect(SpBtEdit, &QToolButton::clicked, this, &TModalListDialog::SpBtEditClick);
    connect(SpBtDelete, &QToolButton::clicked, this, &TModalListDialog::SpBtDeleteClick);
    connect(SpBtClose, &QToolButton::clicked, this, &TModalListDialog::reject);
    connect(N6, &QAction::triggered, this, &TModalListDialog::N6Click);
    connect(N8, &QAction::triggered, this, &TModalListDialog::N8Click);
    cxGrid1->view()->viewport()->installEventFilter(this);
    connect(cxGrid1, &vgrid::DataGrid::rowDoubleClicked, this, [this](int, int) { SpBtEditClick(); });
}

TModalListDialog::~TModalListDialog()
{
    DetachWorkers(this);
    cxGrid1->setTable(nullptr);
}

void TModalListDialog::denied(const QString &operation)
{
    ShowInfo(RightDeniedText(RightMenuPath, operation), this);
}

void TModalListDialog::SpBtAddClick()
{
    if (!HasRight(AddRight)) {
        denied(QStringLiteral("新增"));
        return;
    }
    OpenEditor(0);
}

void TModalListDialog::SpBtEditClick()
{
    if (!HasRight(EditRight)) {
        denied(QStringLiteral("修改"));
        return;
    }
    if (FDM_Master1.isEmpty() || cxGrid1->currentRow() < 0)
        return;
    OpenEditor(1);
}

void TModalListDialog::SpBtDeleteClick()
{
    if (!HasRight(DeleteRight)) {
        denied(QStringLiteral("删除"));
        return;
    }
    if (FDM_Master1.isEmpty())
        return;
    if (!ShowQuestion(QStringLiteral("是否确定删除？"), this))
        return;
    StartDeleteRows();
}

void TModalListDialog::N6Click()
{
    StartLoad();
}

void TModalListDialog::N8Click()
{
    if (!HasRight(ExportRight)) {
        denied(QStringLiteral("导出"));
        return;
    }
    ExportGrid(this, cxGrid1);
}

void TModalListDialog::SetListBusy(bool busy, const QString &text, int mode)
{
    SetGridBusy(this, cxGrid1, m_busyDepth, busy, text, mode);
}

void TModalListDialog::StartLoad()
{
    // The worker's inputs, copied here on the UI thread.
    const QString from = LoadFrom();
    const QString order = LoadOrder();
    const QString where = LoadWhere();
    const QString key = KeyColumn();
    if (from.isEmpty())
        return;
    StartWorker(this, [this, from, order, where, key]() {
        RunBusyTask(
            this, [this](bool b, const QString &t, int m) { SetListBusy(b, t, m); }, sWaitLoad, 0,
            [this, from, order, where, key]() {
                MemTable rows;
                RunQuery(rows, qmOrdered, from, QStringLiteral("*"), order, 0, key, 1, where);
                Synchronize(this, [this, &rows]() {
                    FDM_Master1 = rows;
                    ClearGridSort(cxGrid1);
                });
                return QString();
            });
        Synchronize(this, [this]() { emit listLoaded(); });
    });
}

void TModalListDialog::StartDeleteRows()
{
    const QString table = DeleteTable();
    const QString keyColumn = KeyColumn();
    const int keyCol = FDM_Master1.fieldIndex(keyColumn);
    if (table.isEmpty() || keyCol < 0)
        return;
    // The ticked rows in the view's order, with their numbers as shown and their keys.
    const QVector<TickedListRow> selected = TickedListRows(cxGrid1, FDM_Master1, keyCol);

    const std::function<QString(qlonglong)> refusal = DeleteRefusal;
    StartWorker(this, [this, table, keyColumn, selected, refusal]() {
        const QString failures = RunBusyTask(
            this, [this](bool b, const QString &t, int m) { SetListBusy(b, t, m); }, sWaitDel, 1,
            [this, table, keyColumn, selected, refusal]() {
                return DeleteTickedRows(this, cxGrid1, &FDM_Master1, table, keyColumn, keyColumn, selected, refusal);
            });
        if (!failures.isEmpty())
            Synchronize(this, [this, failures]() { ShowFailedRows(failures); });
        Synchronize(this, [this, failures]() { emit rowsDeleted(failures); });
    });
}

void TModalListDialog::ShowFailedRows(const QString &failures)
{
    ShowFailedRecords(this, failures);
}

void TModalListDialog::reject()
{
    if (IsBusy())
        return;
    QDialog::reject();
}

void TModalListDialog::closeEvent(QCloseEvent *e)
{
    if (IsBusy()) {
        e->ignore();
        return;
    }
    DetachWorkers(this);
    QDialog::closeEvent(e);
}

bool TModalListDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize && watched == cxGrid1->view()->viewport())
        FitColumns();
    return QDialog::eventFilter(watched, event);
}

void TModalListDialog::FitColumns()
{
    const int n = cxGrid1->columnCount();
    if (m_designWidths.size() != n) {
        m_designWidths.clear();
        for (int c = 0; c < n; ++c)
            m_designWidths.append(cxGrid1->column(c).width);
    }
    int total = 0;
    for (int w : m_designWidths)
        total += w;
    const int avail = cxGrid1->view()->viewport()->width() - 1;
    if (total <= 0 || avail <= 0)
        return;
    int used = 0;
    for (int c = 0; c < n; ++c) {
        const int w = c + 1 < n ? m_designWidths[c] * avail / total : std::max(avail - used, 20);
        cxGrid1->setColumnWidth(c, std::max(w, 20));
        used += w;
    }
}
