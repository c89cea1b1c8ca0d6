#include "Clt_TreeList.h"
#include "Clt_TreeEdit1.h"

#include "core/DataAccess.h"
#include "core/InUse.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/TreeBuilder.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

QToolButton *barButton(QWidget *parent, const char *name, const QString &text, const QIcon &icon)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setIcon(icon);
    b->setIconSize(QSize(20, 20));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumWidth(58);
    return b;
}

struct TableRights {
    const char *caption;
    const char *add;
    const char *modify;
    const char *remove;
};

TableRights rightsOf(const QString &table)
{
    if (table == QLatin1String("aa_goodstype"))
        return {"产品分类", "0100503", "0100504", "0100505"};
    if (table == QLatin1String("aa_customertype"))
        return {"客户分类", "0100803", "0100804", "0100805"};
    return {"外协分类", "0101103", "0101104", "0101105"};
}

} // namespace

TFrm_Clt_TreeList::TFrm_Clt_TreeList(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_TreeList"));
    setWindowTitle(QStringLiteral("Frm_Clt_TreeList"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMinimumSize(470, 500);
    resize(470, 560);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFixedHeight(50);
    Panel1 = panel;
    auto *top = new QHBoxLayout(panel);
    top->setContentsMargins(6, 2, 6, 2);
    top->setSpacing(2);
    SpBtAdd1 = barButton(panel, "SpBtAdd1", QStringLiteral("新增同级"), style()->standardIcon(QStyle::SP_FileIcon));
    SpBtAdd2 = barButton(panel, "SpBtAdd2", QStringLiteral("新增下级"),
                         style()->standardIcon(QStyle::SP_FileDialogNewFolder));
    SpBtEdit = barButton(panel, "SpBtEdit", QStringLiteral("修改"),
                         style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SpBtDelete = barButton(panel, "SpBtDelete", QStringLiteral("删除"), style()->standardIcon(QStyle::SP_TrashIcon));
    SpeedButton1 = barButton(panel, "SpeedButton1", QStringLiteral("开始更新"),
                             style()->standardIcon(QStyle::SP_DialogApplyButton));
    SpBtClose = barButton(panel, "SpBtClose", QStringLiteral("退出"),
                          style()->standardIcon(QStyle::SP_DialogCloseButton));
    for (QToolButton *b : {SpBtAdd1, SpBtAdd2, SpBtEdit, SpBtDelete})
        top->addWidget(b);
    top->addStretch(1);
    top->addWidget(SpeedButton1);
    top->addWidget(SpBtClose);
    SpeedButton1->hide();
    root->addWidget(panel);

    TreeView1 = new QTreeWidget(this);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TreeView1->setToolTip(QStringLiteral("单击右键操作"));
    TreeView1->setContextMenuPolicy(Qt::CustomContextMenu);
    TreeView1->setIconSize(QSize(16, 16));
    TreeView1->setExpandsOnDoubleClick(false);
    QPalette tp = TreeView1->palette();
    tp.setColor(QPalette::Inactive, QPalette::Highlight, tp.color(QPalette::Active, QPalette::Highlight));
    tp.setColor(QPalette::Inactive, QPalette::HighlightedText, tp.color(QPalette::Active, QPalette::HighlightedText));
    TreeView1->setPalette(tp);
    root->addWidget(TreeView1, 1);

    AutoResfreshPop1 = new QMenu(this);
    AutoResfreshPop1->setObjectName(QStringLiteral("AutoResfreshPop1"));
    N6 = AutoResfreshPop1->addAction(QStringLiteral("刷新"));
    N6->setShortcut(QKeySequence(Qt::Key_F5));
    N6->setShortcutContext(Qt::WindowShortcut);
    addAction(N6);
    N4 = AutoResfreshPop1->addAction(QStringLiteral("全部删除"));
    AutoResfreshPop1->addSeparator();
    N8 = AutoResfreshPop1->addAction(QStringLiteral("展开全部"));
    N9 = AutoResfreshPop1->addAction(QStringLiteral("只显示第一级"));

    connect(TreeView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { AutoResfreshPop1->popup(TreeView1->viewport()->mapToGlobal(pos)); });
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *, int) { TreeView1DblClick(); });
    connect(SpBtAdd1, &QToolButton::clicked, this, &TFrm_Clt_TreeList::SpBtAdd1Click);
    connect(SpBtAdd2, &QToolButton::clicked, this, &TFrm_Clt_TreeList::SpBtAdd2Click);
    connect(SpBtEdit, &QToolButton::clicked, this, &TFrm_Clt_TreeList::SpBtEditClick);
    connect(SpBtDelete, &QToolButton::clicked, this, &TFrm_Clt_TreeList::SpBtDeleteClick);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrm_Clt_TreeList::TreeView1DblClick);
    connect(SpBtClose, &QToolButton::clicked, this, &QDialog::close);
    connect(N6, &QAction::triggered, this, &TFrm_Clt_TreeList::LoadCategoryTree);
    connect(N4, &QAction::triggered, this, &TFrm_Clt_TreeList::N4Click);
    connect(N8, &QAction::triggered, this, [this]() { ExpandAllNodes(TreeView1, true); });
    connect(N9, &QAction::triggered, this, [this]() { ExpandAllNodes(TreeView1, false); });
}

TFrm_Clt_TreeList::~TFrm_Clt_TreeList()
{
    DetachWorkers(this);
}

void TFrm_Clt_TreeList::SetPickMode()
{
    PickMode = 1;
    for (QToolButton *b : {SpBtAdd1, SpBtAdd2, SpBtEdit, SpBtDelete})
        b->hide();
    N4->setVisible(false);
    SpeedButton1->show();
}

void TFrm_Clt_TreeList::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_shown)
        return;
    m_shown = true;
    LoadCategoryTree();
}

void TFrm_Clt_TreeList::closeEvent(QCloseEvent *e)
{
    DetachWorkers(this);
    if (m_busy)
        HideSharedWait();
    QDialog::closeEvent(e);
}

void TFrm_Clt_TreeList::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrm_Clt_TreeList::setBusy(bool busy, const QString &text)
{
    m_busy = busy;
    SetBusyShared(this, busy, text);
}

void TFrm_Clt_TreeList::LoadCategoryTree()
{
    const QString table = TableName;
    const QString key = KeyField;
    const int withRoot = PickMode;
    StartWorker(this, [this, table, key, withRoot]() {
        RunBusyTask(
            this, [this](bool b, const QString &t, int) { setBusy(b, t); }, sWaitLoad, 0,
            [this, table, key, withRoot]() {
                MemTable rows;
                RunQuery(rows, qmOrdered, table, QStringLiteral("*"), QStringLiteral("tablecode asc"), 0, QString(), 1,
                         QString());
                Synchronize(this, [this, &rows, &key, withRoot]() {
                    FDM_Master1 = rows;
                    BuildTree(FDM_Master1, withRoot, TreeView1, key);
                });
                return QString();
            });
        Synchronize(this, [this]() { emit treeLoaded(); });
    });
}

bool TFrm_Clt_TreeList::checkRight(int kind)
{
    const TableRights r = rightsOf(TableName);
    const char *code = kind == 0 ? r.add : kind == 1 ? r.modify : r.remove;
    if (HasRight(QLatin1String(code)))
        return true;
    static const char *ops[] = {"新增", "修改", "删除"};
    ShowInfo(RightDeniedText(QStringLiteral("员工目录->员工资料->") + QString::fromUtf8(r.caption),
                             QString::fromUtf8(ops[kind])),
             this);
    return false;
}

void TFrm_Clt_TreeList::addNode(int mode)
{
    if (!checkRight(0))
        return;
    QTreeWidgetItem *item = SelectedNode();
    int parentId = -1;
    if (item) {
        if (mode == 0) {
            if (item->parent() && HasNodeData(item->parent()))
                parentId = NodeData(item->parent()).id;
        } else {
            parentId = NodeData(item).id;
        }
    }
    auto *dlg = new TFrm_Clt_TreeEdit1(this);
    dlg->Mode = mode;
    dlg->ParentId = parentId;
    dlg->TableName = TableName;
    dlg->KeyField = KeyField;
    dlg->exec();
    const bool saved = dlg->Saved;
    delete dlg;
    if (saved)
        LoadCategoryTree();
}

void TFrm_Clt_TreeList::SpBtAdd1Click()
{
    addNode(0);
}

void TFrm_Clt_TreeList::SpBtAdd2Click()
{
    addNode(1);
}

void TFrm_Clt_TreeList::SpBtEditClick()
{
    if (!checkRight(1))
        return;
    QTreeWidgetItem *item = SelectedNode();
    if (!item || !HasNodeData(item))
        return;
    const NODEDATA node = NodeData(item);
    auto *dlg = new TFrm_Clt_TreeEdit1(this);
    dlg->Mode = 2;
    dlg->ParentId = (item->parent() && HasNodeData(item->parent())) ? NodeData(item->parent()).id : -1;
    dlg->NodeId = node.id;
    dlg->Edit1->setText(node.name);
    dlg->Edit2->setText(node.tablecode);
    dlg->TableName = TableName;
    dlg->KeyField = KeyField;
    dlg->exec();
    const bool saved = dlg->Saved;
    delete dlg;
    if (saved)
        LoadCategoryTree();
}

void TFrm_Clt_TreeList::SpBtDeleteClick()
{
    if (!checkRight(2))
        return;
    QTreeWidgetItem *item = SelectedNode();
    if (!item || !HasNodeData(item))
        return;
    if (!ShowQuestion(QStringLiteral("是否确定删除数据？"), this))
        return;
    if (item->childCount() > 0) {
        ShowInfo(QStringLiteral("该类别包含下级分类，请先删除下级分类！"), this);
        return;
    }
    QString msg = CategoryDeleteRefusal(TableName, NodeData(item).levelcode);
    if (msg.isEmpty())
        msg = DeleteRecord(TableName, KeyField + QLatin1Char('=') + QString::number(NodeData(item).id));
    if (!msg.isEmpty()) {
        ShowInfo(msg, this);
        return;
    }
    delete item;
}

void TFrm_Clt_TreeList::N4Click()
{
    if (!checkRight(2))
        return;
    if (!ShowQuestion(QStringLiteral("是否确定删除所有数据？"), this))
        return;
    // Every row of the table: the condition is written out, as the writer refuses none.
    QString msg = CategoryDeleteRefusal(TableName, QString());
    if (msg.isEmpty())
        msg = DeleteRecord(TableName, QStringLiteral("1=1"));
    if (!msg.isEmpty()) {
        ShowInfo(msg, this);
        return;
    }
    TreeView1->clear();
}

void TFrm_Clt_TreeList::TreeView1DblClick()
{
    if (PickMode != 1)
        return;
    if (!SelectedNode()) {
        ShowInfo(QStringLiteral("请先选择类别！"), this);
        return;
    }
    Picked = true;
    close();
}

QTreeWidgetItem *TFrm_Clt_TreeList::SelectedNode() const
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (item && item->isSelected())
        return item;
    const QList<QTreeWidgetItem *> selected = TreeView1->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}
