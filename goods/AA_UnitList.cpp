#include "AA_UnitList.h"

#include "core/InUse.h"
#include "AA_UnitEdit1.h"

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
#include <QFrame>
#include <QHBoxLayout>
#include <QTableView>
#include <QTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

const int kUnitWidths[] = {100, 90, 160, 160, 80, 80};

QToolButton *barButton(QWidget *parent, const char *name, const QString &text, const QIcon &icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setIcon(icon);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(28);
    return b;
}

vgrid::GridColumn unitColumn(const QString &field, const QString &caption, int width, bool readOnly,
                             vgrid::EditorKind editor = vgrid::EditorKind::Text)
{
    vgrid::GridColumn c;
    c.field = field;
    c.caption = caption;
    c.width = width;
    c.readOnly = readOnly;
    c.editor = editor;
    c.headerCentered = true;
    return c;
}

} // namespace

TFrm_AA_UnitList::TFrm_AA_UnitList(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AA_UnitList"));
    setWindowTitle(QStringLiteral("计量单位"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *bar = new QFrame(this);
    bar->setObjectName(QStringLiteral("Panel1"));
    bar->setFrameShape(QFrame::StyledPanel);
    auto *top = new QHBoxLayout(bar);
    top->setContentsMargins(8, 4, 8, 4);
    top->setSpacing(2);
    SpBtAdd = barButton(bar, "SpBtAdd", QStringLiteral("新增"), style()->standardIcon(QStyle::SP_FileIcon));
    SpBtEdit = barButton(bar, "SpBtEdit", QStringLiteral("修改"),
                         style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SpBtDelete = barButton(bar, "SpBtDelete", QStringLiteral("删除"), style()->standardIcon(QStyle::SP_TrashIcon));
    SpBtClose = barButton(bar, "SpBtClose", QStringLiteral("退出"),
                          style()->standardIcon(QStyle::SP_DialogCloseButton));
    top->addWidget(SpBtAdd);
    top->addWidget(SpBtEdit);
    top->addWidget(SpBtDelete);
    top->addStretch(1);
    top->addWidget(SpBtClose);
    root->addWidget(bar);

    cxGrid1 = new vgrid::DataGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setToolTip(QStringLiteral("单击右键更多操作......"));
    ApplyGridStyles(cxGrid1);
    cxGrid1->setCheckBoxes(true);
    cxGrid1->setIndicatorWidth(35);
    cxGrid1->setReadOnly(true);
    cxGrid1->setTable(&FDM_Master1);
    cxGrid1->setColumns({
        unitColumn(QStringLiteral("name"), QStringLiteral("名称"), 100, false),
        unitColumn(QStringLiteral("namecode"), QStringLiteral("助记码"), 90, true),
        unitColumn(QStringLiteral("calcformula"), QStringLiteral("金额计算公式"), 160, true),
        unitColumn(QStringLiteral("remark"), QStringLiteral("备注"), 160, true),
        unitColumn(QStringLiteral("defaultflag"), QStringLiteral("默认标志"), 80, true, vgrid::EditorKind::CheckBox),
        unitColumn(QStringLiteral("useflag"), QStringLiteral("停用标志"), 80, true, vgrid::EditorKind::CheckBox),
    });
    root->addWidget(cxGrid1, 1);

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    N6 = AutoResfreshPop1->addAction(QStringLiteral("刷新"));
    N6->setShortcut(QKeySequence(Qt::Key_F5));
    N6->setShortcutContext(Qt::WindowShortcut);
    addAction(N6);
    AutoResfreshPop1->addSeparator();
    N8 = AutoResfreshPop1->addAction(QStringLiteral("导出数据"));
    cxGrid1->setPopupMenu(AutoResfreshPop1);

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

void TFrm_AA_UnitList::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    Condition = QStringLiteral("1=1");
    SizeToThreeQuarters(this);
    LoadUnitList();
}

void TFrm_AA_UnitList::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    if (m_shown)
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

void TFrm_AA_UnitList::closeEvent(QCloseEvent *e)
{
    DetachWorkers(this);
    if (m_busy)
        HideSharedWait();
    QDialog::closeEvent(e);
}

void TFrm_AA_UnitList::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrm_AA_UnitList::setBusy(bool busy, const QString &text, int mode)
{
    m_busy = busy;
    if (busy) {
        cxGrid1->beginUpdate();
    } else if (cxGrid1->isUpdating()) {
        cxGrid1->endUpdate();
    }
    SetBusyShared(this, busy, text);
    if (!busy && mode == 0 && cxGrid1->rowCount() > 0)
        FocusFirstRow(cxGrid1);
}

void TFrm_AA_UnitList::LoadUnitList()
{
    const QString cond = Condition;
    StartWorker(this, [this, cond]() {
        RunBusyTask(
            this, [this](bool b, const QString &t, int m) { setBusy(b, t, m); }, sWaitLoad, 0,
            [this, cond]() {
                MemTable rows;
                RunQuery(rows, qmOrdered, QStringLiteral("aa_unit a"), QStringLiteral("*"),
                         QStringLiteral("defaultflag asc,name collate PINYIN asc"), 0, QString(), 1, cond);
                Synchronize(this, [this, &rows]() {
                    FDM_Master1 = rows;
                    ClearGridSort(cxGrid1);
                });
                return QString();
            });
        Synchronize(this, [this]() { emit listLoaded(); });
    });
}

bool TFrm_AA_UnitList::checkRight(const QString &code, const QString &operation)
{
    if (HasRight(code))
        return true;
    ShowInfo(RightDeniedText(QStringLiteral("基础数据->员工资料->计量单位"), operation), this);
    return false;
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
    if (!checkRight(QStringLiteral("0100203"), QStringLiteral("新增")))
        return;
    openEditor(0);
}

void TFrm_AA_UnitList::SpBtEditClick()
{
    if (!checkRight(QStringLiteral("0100204"), QStringLiteral("修改")))
        return;
    if (FDM_Master1.isEmpty() || cxGrid1->currentRow() < 0)
        return;
    openEditor(1);
}

void TFrm_AA_UnitList::SpBtDeleteClick()
{
    if (!checkRight(QStringLiteral("0100205"), QStringLiteral("删除")))
        return;
    if (FDM_Master1.isEmpty())
        return;
    if (!ShowQuestion(QStringLiteral("是否确定删除？"), this))
        return;
    DeleteSelectedUnits();
}

void TFrm_AA_UnitList::N8Click()
{
    if (!checkRight(QStringLiteral("0100206"), QStringLiteral("导出")))
        return;
    ExportGrid(this, cxGrid1);
}

void TFrm_AA_UnitList::DeleteSelectedUnits()
{
    const int keyCol = FDM_Master1.fieldIndex(QStringLiteral("unitid"));
    if (keyCol < 0)
        return;
    const QVector<TickedListRow> selected = TickedListRows(cxGrid1, FDM_Master1, keyCol);

    StartWorker(this, [this, selected]() {
        const QString failures = RunBusyTask(
            this, [this](bool b, const QString &t, int m) { setBusy(b, t, m); }, sWaitDel, 1,
            [this, selected]() {
                return DeleteTickedRows(
                    this, cxGrid1, &FDM_Master1, QStringLiteral("aa_unit"), QStringLiteral("unitid"),
                    QStringLiteral("unitid"), selected, [](qlonglong key) { return UnitDeleteRefusal(int(key)); },
                    false);
            },
            QStringLiteral("删除失败！"));
        if (!failures.isEmpty())
            Synchronize(this, [this, failures]() { ShowFailedRecords(this, failures); });
        Synchronize(this, [this, failures]() { emit rowsDeleted(failures); });
    });
}
