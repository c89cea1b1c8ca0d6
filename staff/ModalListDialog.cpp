#include "ModalListDialog.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Clt_ShowBillInfo.h"
#include "core/widgets/GridColumns.h"
#include "core/widgets/ListWindow.h"
#include "core/widgets/SmallListDialog.h"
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

TModalListDialog::TModalListDialog(QWidget *owner) : QDialog(owner)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);

    // ---- the command bar ----
    const SmallListFrame frame = BuildSmallListFrame(this, 50, QMargins(8, 6, 8, 6), 4);
    Panel1 = frame.bar;
    const BarButtonLook look{Qt::ToolButtonTextBesideIcon, QSize(20, 20), QSize(72, 34)};
    AddListCommands(frame, look, &SpBtAdd, &SpBtEdit, &SpBtDelete, &SpBtClose);

    // ---- the grid ----
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    cxGrid1 = NewSmallListGrid(Splitter1, &FDM_Master1);
    Splitter1->addWidget(cxGrid1);
    frame.root->addWidget(Splitter1, 1);

    // ---- the grid menu ----
    AutoResfreshPop1 = NewListGridMenu(this, cxGrid1, &N6, &N8, style()->standardIcon(QStyle::SP_BrowserReload),
                                       Qt::WidgetWithChildrenShortcut);
    N6->setObjectName(QStringLiteral("N6"));
    N8->setObjectName(QStringLiteral("N8"));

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

void TModalListDialog::SpBtAddClick()
{
    if (CheckRight(AddRight, RightMenuPath, QStringLiteral("新增"), this))
        OpenEditor(0);
}

void TModalListDialog::SpBtEditClick()
{
    if (!CheckRight(EditRight, RightMenuPath, QStringLiteral("修改"), this))
        return;
    if (FDM_Master1.isEmpty() || cxGrid1->currentRow() < 0)
        return;
    OpenEditor(1);
}

void TModalListDialog::SpBtDeleteClick()
{
    if (ConfirmListDeletion(this, DeleteRight, RightMenuPath, FDM_Master1.isEmpty()))
        StartDeleteRows();
}

void TModalListDialog::N6Click()
{
    StartLoad();
}

void TModalListDialog::N8Click()
{
    ExportListGrid(this, cxGrid1, ExportRight, RightMenuPath);
}

void TModalListDialog::SetListBusy(bool busy, const QString &text, int mode)
{
    SetGridBusy(this, cxGrid1, m_busyDepth, busy, text, mode);
}

void TModalListDialog::StartLoad()
{
    const QString from = LoadFrom();
    if (from.isEmpty())
        return;
    LoadAllRows(
        this, [this](bool b, const QString &t, int m) { SetListBusy(b, t, m); }, from, LoadOrder(), KeyColumn(),
        LoadWhere(),
        [this](MemTable &rows) {
            FDM_Master1 = rows;
            ClearGridSort(cxGrid1);
        },
        [this]() { emit listLoaded(); });
}

void TModalListDialog::ShowFailedRows(const QString &failures)
{
    ShowFailedRecords(this, failures);
}

void TModalListDialog::StartDeleteRows()
{
    TickedDeletion job{cxGrid1, &FDM_Master1, DeleteTable(), KeyColumn(), KeyColumn(), DeleteRefusal,
                       DeleteRight};
    job.busy = [this](bool b, const QString &t, int m) { SetListBusy(b, t, m); };
    job.showFailures = [this](const QString &failures) { ShowFailedRows(failures); };
    job.finished = [this](const QString &failures) { emit rowsDeleted(failures); };
    StartTickedDeletion(this, job);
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
