/*
 * Shows the operation log of one bill in a read-only grid that can be exported. The constructor
 * builds a toolbar and binds the grid to FDM_Master1. The caller must set iBillId and iLogKind
 * before the dialog is shown, because the first show sizes the dialog and starts the load that
 * reads them. The query runs on a worker and fills a local table, which is copied into FDM_Master1
 * on the UI thread; loaded is emitted afterwards. InstallBillOpLogHandler registers a handler that
 * opens this dialog modally over the active window.
 */
#include "Clt_OpLog.h"
#include "Clt_SysLog.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/ExportGrid.h"
#include "core/widgets/GridColumns.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/Icons.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds an auto-raised tool button with a 20-pixel icon beside its text, at least 30 pixels high.
QToolButton *flat(QWidget *parent, const QString &name, const QString &text, const QString &icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setIcon(vui::icon(icon));
    b->setIconSize(QSize(20, 20));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setMinimumHeight(30);
    return b;
}

} // namespace

TFrm_Clt_OpLog::TFrm_Clt_OpLog(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_OpLog"));
    setWindowTitle(QStringLiteral("操作日志"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    vui::initResources();
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto *top = new QWidget(this);
    auto *tl = new QHBoxLayout(top);
    tl->setContentsMargins(6, 4, 6, 4);
    SpBtAdd = flat(top, QStringLiteral("SpBtAdd"), QStringLiteral("导出"), QStringLiteral("backup"));
    SpBtClose = flat(top, QStringLiteral("SpBtClose"), QStringLiteral("退出"), QStringLiteral("exit"));
    tl->addWidget(SpBtAdd);
    tl->addStretch(1);
    tl->addWidget(SpBtClose);
    root->addWidget(top);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);

    cxGrid1 = new vgrid::DataGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setToolTip(QStringLiteral("单击右键更多操作......"));
    ApplyGridStyles(cxGrid1);
    cxGrid1->setIndicatorWidth(35);
    AddLogColumns(cxGrid1);
    cxGrid1->view()->horizontalHeader()->setSectionsMovable(false);
    cxGrid1->view()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    cxGrid1->setTable(&FDM_Master1);
    root->addWidget(cxGrid1, 1);

    connect(SpBtAdd, &QToolButton::clicked, this, [this]() { ExportGrid(this, cxGrid1); });
    connect(SpBtClose, &QToolButton::clicked, this, &QDialog::reject);
    resize(505, 537);
}

TFrm_Clt_OpLog::~TFrm_Clt_OpLog()
{
    DetachWorkers(this);
    // Members are destroyed before QDialog deletes its child grid, so the grid is unbound here and
    // never points at a destroyed FDM_Master1.
    cxGrid1->setTable(nullptr);
}

void TFrm_Clt_OpLog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // m_shown limits sizing and loading to the first show, so hiding and showing again does not
    // reload.
    if (!m_shown) {
        m_shown = true;
        SizeToThreeQuarters(this);
        EnforceMinSize(this);
        StartLoad();
    }
}

void TFrm_Clt_OpLog::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // The minimum size is enforced only once the first show has sized the dialog, but the columns
    // are refitted on every resize.
    if (m_shown)
        EnforceMinSize(this);
    FitLogColumns(cxGrid1);
}

void TFrm_Clt_OpLog::closeEvent(QCloseEvent *e)
{
    // A window close is ignored while m_busy is set, which happens only through the busy callback
    // in StartLoad.
    if (m_busy) {
        e->ignore();
        return;
    }
    DetachWorkers(this);
    FDM_Master1.close();
    QDialog::closeEvent(e);
}

void TFrm_Clt_OpLog::StartLoad()
{
    // The id and kind are copied here, so the worker uses the values current at the call.
    const int billId = iBillId;
    const int kind = iLogKind;
    StartWorker(this, [this, billId, kind]() {
        RunBusyTask(
            this,
            [this](bool busy, const QString &text, int) {
                // beginUpdate and endUpdate bracket the busy period, and the first row gets the
                // focus only when rows arrived.
                m_busy = busy;
                if (busy)
                    cxGrid1->beginUpdate();
                else
                    cxGrid1->endUpdate();
                SetBusyShared(this, busy, text);
                if (!busy && !FDM_Master1.isEmpty())
                    FocusFirstRow(cxGrid1);
            },
            sWaitLoad, 0,
            [&]() {
                // The UI-thread lambda takes rows by reference, so the copy must finish before
                // this task returns.
                vdb::MemTable rows;
                // Selects the rows whose billid and logflag match, oldest first by logid. For
                // example, bill 12 of kind 1 gives "billid=12 and logflag=1".
                RunQuery(rows, qmOrdered, QStringLiteral("xt_log"), QStringLiteral("*"), QStringLiteral("logid asc"), 0,
                         QString(), 1,
                         QStringLiteral("billid=") + QString::number(billId) + QStringLiteral(" and logflag=")
                             + QString::number(kind));
                Synchronize(this, [this, &rows]() {
                    FDM_Master1.copyFrom(rows);
                    ClearGridSort(cxGrid1);
                });
                return QString();
            });
        // Emitted on the UI thread once the busy task has ended, whether or not any rows came
        // back.
        Synchronize(this, [this]() { emit loaded(); });
    });
}

void InstallBillOpLogHandler()
{
    // Each call builds a dialog on the stack under the active window and sets the ids before exec,
    // so the first show loads them. The call then blocks until the dialog closes.
    SetShowBillOpLogHandler([](int billId, int logKind) {
        QWidget *owner = QApplication::activeWindow();
        TFrm_Clt_OpLog dlg(owner);
        dlg.iBillId = billId;
        dlg.iLogKind = logKind;
        dlg.exec();
    });
}
