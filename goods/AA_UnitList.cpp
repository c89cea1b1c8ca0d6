#include "AA_UnitList.h"

#include "core/InUse.h"
#include "AA_UnitEdit1.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Clt_ShowBillInfo.h"
#include "core/widgets/GridColumns.h"
#include "core/widgets/ListWindow.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

const int kUnitWidths[] = {100, 90, 160, 160, 80, 80};

vgrid::GridColumn flagColumn(const QString &field, const QString &caption)
{
    vgrid::GridColumn c = vgrid::GridColumn::text(field, caption, 80, true);
    c.editor = vgrid::EditorKind::CheckBox;
    return c;
}

const QString kMenuPath = QStringLiteral("基础数据->员工资料->计量单位");

} // namespace

TFrm_AA_UnitList::TFrm_AA_UnitList(QWidget *owner) : TSmallListDialog(owner)
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    setObjectName(QStringLiteral("Frm_AA_UnitList"));
    setWindowTitle(QStringLiteral("计量单位"));

    const SmallListFrame frame = BuildSmallListFrame(this, 0, QMargins(8, 4, 8, 4), 2);
    const BarButtonLook look{Qt::ToolButtonTextBesideIcon, QSize(), QSize(0, 28)};
    AddListCommands(frame, look, &SpBtAdd, &SpBtEdit, &SpBtDelete, &SpBtClose);

    cxGrid1 = NewSmallListGrid(this, &FDM_Master1);
    cxGrid1->setColumns({
        vgrid::GridColumn::text(QStringLiteral("name"), QStringLiteral("名称"), 100),
        vgrid::GridColumn::text(QStringLiteral("namecode"), QStringLiteral("助记码"), 90, true),
        vgrid::GridColumn::text(QStringLiteral("calcformula"), QStringLiteral("金额计算公式"), 160, true),
        vgrid::GridColumn::text(QStringLiteral("remark"), QStringLiteral("备注"), 160, true),
        flagColumn(QStringLiteral("defaultflag"), QStringLiteral("默认标志")),
        flagColumn(QStringLiteral("useflag"), QStringLiteral("停用标志")),
    });
    frame.root->addWidget(cxGrid1, 1);

    AutoResfreshPop1 = NewListGridMenu(this, cxGrid1, &N6, &N8, QIcon(), Qt::WindowShortcut);

    resize(900, 560);

    connect(SpBtAdd, &QToolButton::clicked, this, &TFrm_AA_UnitList::SpBtAddClick);
    connect(SpBtEdit, &QToolButton::clicked, this, &TFrm_AA_UnitList::SpBtEditClick);
    connect(SpBtDelete, &QToolButton::clicked, this, &TFrm_AA_UnitList::SpBtDeleteClick);
    connect(SpBtClose, &QToolButton::clicked, this, &QDialog::close);
    connect(cxGrid1, &vgrid::DataGrid::rowDoubleClicked, this, [this](int, int) { SpBtEditClick(); });
    connect(N6, &QAction::triggered, this, &TFrm_AA_UnitList::LoadUnitList);
    connect(N8, &QAction::triggered, this, &TFrm_AA_UnitList::N8Click);
}

TFrm_AA_UnitList::~TFrm_AA_UnitList()
{
    DetachWorkers(this);
    cxGrid1->setTable(nullptr);
}

void TFrm_AA_UnitList::FirstShow()
{
    Condition = QStringLiteral("1=1");
    SizeToThreeQuarters(this);
    LoadUnitList();
}

void TFrm_AA_UnitList::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    if (WasShown())
        EnforceMinSize(this);
    fitColumns();
}

void TFrm_AA_UnitList::fitColumns()
{
    // The columns fill the grid's width in the proportions of their design widths.
    QTimer::singleShot(0, cxGrid1, [grid = cxGrid1]() {
        const int avail = grid->view()->viewport()->width();
        int total = 0;
        for (int w : kUnitWidths)
            total += w;
        if (avail <= 0)
            return;
        for (int c = 0; c < 6 && c < grid->columnCount(); ++c)
            grid->setColumnWidth(c, std::max(kUnitWidths[c], kUnitWidths[c] * avail / total));
    });
}

void TFrm_AA_UnitList::setBusy(bool busy, const QString &text, int mode)
{
    if (busy) {
        cxGrid1->beginUpdate();
    } else if (cxGrid1->isUpdating()) {
        cxGrid1->endUpdate();
    }
    SetBusyWaiting(busy, text);
    if (!busy && mode == 0 && cxGrid1->rowCount() > 0)
        FocusFirstRow(cxGrid1);
}

void TFrm_AA_UnitList::LoadUnitList()
{
    LoadAllRows(
        this, [this](bool b, const QString &t, int m) { setBusy(b, t, m); }, QStringLiteral("aa_unit a"),
        QStringLiteral("defaultflag asc,name collate PINYIN asc"), QString(), Condition,
        [this](MemTable &rows) {
            FDM_Master1 = rows;
            ClearGridSort(cxGrid1);
        },
        [this]() { emit listLoaded(); });
}

void TFrm_AA_UnitList::openEditor(int openMode)
{
    auto *dlg = new TFrm_AA_UnitEdit1(this);
    dlg->OpenMode = openMode;
    dlg->TargetView = cxGrid1;
    dlg->exec();
    delete dlg;
}

void TFrm_AA_UnitList::SpBtAddClick()
{
    if (CheckRight(QStringLiteral("0100203"), kMenuPath, QStringLiteral("新增"), this))
        openEditor(0);
}

void TFrm_AA_UnitList::SpBtEditClick()
{
    if (!CheckRight(QStringLiteral("0100204"), kMenuPath, QStringLiteral("修改"), this))
        return;
    if (FDM_Master1.isEmpty() || cxGrid1->currentRow() < 0)
        return;
    openEditor(1);
}

void TFrm_AA_UnitList::SpBtDeleteClick()
{
    if (ConfirmListDeletion(this, QStringLiteral("0100205"), kMenuPath, FDM_Master1.isEmpty()))
        DeleteSelectedUnits();
}

void TFrm_AA_UnitList::N8Click()
{
    ExportListGrid(this, cxGrid1, QStringLiteral("0100206"), kMenuPath);
}

void TFrm_AA_UnitList::DeleteSelectedUnits()
{
    // A unit in use stays; an error ends the deletion with its reason.
    TickedDeletion job{cxGrid1, &FDM_Master1, QStringLiteral("aa_unit"), QStringLiteral("unitid"),
                       QStringLiteral("unitid"),
                       [](vdb::Connection &con, qlonglong key) { return UnitDeleteRefusal(con, int(key)); },
                       QStringLiteral("0100205")};
    job.catchErrors = false;
    job.failureText = QStringLiteral("删除失败！");
    job.busy = [this](bool b, const QString &t, int m) { setBusy(b, t, m); };
    job.showFailures = [this](const QString &failures) { ShowFailedRecords(this, failures); };
    job.finished = [this](const QString &failures) { emit rowsDeleted(failures); };
    StartTickedDeletion(this, job);
}
