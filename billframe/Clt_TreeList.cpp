#include "Clt_TreeList.h"
#include "Clt_TreeEdit1.h"

#include "core/DataAccess.h"
#include "core/InUse.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/ListWindow.h"
#include "core/widgets/TreeBuilder.h"
#include "core/widgets/Worker.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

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

TFrm_Clt_TreeList::TFrm_Clt_TreeList(QWidget *owner) : TSmallListDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_TreeList"));
    setWindowTitle(QStringLiteral("Frm_Clt_TreeList"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setMinimumSize(470, 500);
    resize(470, 560);

    const SmallListFrame frame = BuildSmallListFrame(this, 50, QMargins(6, 2, 6, 2), 2);
    Panel1 = frame.bar;
    const BarButtonLook look{Qt::ToolButtonTextUnderIcon, QSize(20, 20), QSize(58, 0)};
    auto button = [&](const char *name, const char *text, QStyle::StandardPixmap icon) {
        return NewBarButton(frame.bar, QLatin1String(name), QString::fromUtf8(text), style()->standardIcon(icon), look);
    };
    SpBtAdd1 = button("SpBtAdd1", "新增同级", QStyle::SP_FileIcon);
    SpBtAdd2 = button("SpBtAdd2", "新增下级", QStyle::SP_FileDialogNewFolder);
    SpBtEdit = button("SpBtEdit", "修改", QStyle::SP_FileDialogDetailedView);
    SpBtDelete = button("SpBtDelete", "删除", QStyle::SP_TrashIcon);
    SpeedButton1 = button("SpeedButton1", "开始更新", QStyle::SP_DialogApplyButton);
    SpBtClose = button("SpBtClose", "退出", QStyle::SP_DialogCloseButton);
    for (QToolButton *b : {SpBtAdd1, SpBtAdd2, SpBtEdit, SpBtDelete})
        frame.buttons->addWidget(b);
    frame.buttons->addStretch(1);
    frame.buttons->addWidget(SpeedButton1);
    frame.buttons->addWidget(SpBtClose);
    SpeedButton1->hide();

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
    frame.root->addWidget(TreeView1, 1);

    AutoResfreshPop1 = NewRefreshMenu(this, &N6, QIcon(), Qt::WindowShortcut);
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

void TFrm_Clt_TreeList::FirstShow()
{
    LoadCategoryTree();
}

void TFrm_Clt_TreeList::LoadCategoryTree()
{
    const QString key = KeyField;
    const int withRoot = PickMode;
    LoadAllRows(
        this, [this](bool b, const QString &t, int) { SetBusyWaiting(b, t); }, TableName,
        QStringLiteral("tablecode asc"), QString(), QString(),
        [this, key, withRoot](MemTable &rows) {
            FDM_Master1 = rows;
            BuildTree(FDM_Master1, withRoot, TreeView1, key);
        },
        [this]() { emit treeLoaded(); });
}

QString TFrm_Clt_TreeList::rightCode(int kind) const
{
    const TableRights r = rightsOf(TableName);
    return QLatin1String(kind == 0 ? r.add : kind == 1 ? r.modify : r.remove);
}

QString TFrm_Clt_TreeList::rightMenuPath() const
{
    return QStringLiteral("员工目录->员工资料->") + QString::fromUtf8(rightsOf(TableName).caption);
}

bool TFrm_Clt_TreeList::checkRight(int kind)
{
    static const char *ops[] = {"新增", "修改", "删除"};
    return CheckRight(rightCode(kind), rightMenuPath(), QString::fromUtf8(ops[kind]), this);
}

void TFrm_Clt_TreeList::runEditor(TFrm_Clt_TreeEdit1 *dlg)
{
    dlg->TableName = TableName;
    dlg->KeyField = KeyField;
    dlg->exec();
    const bool saved = dlg->Saved;
    delete dlg;
    if (saved)
        LoadCategoryTree();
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
    runEditor(dlg);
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
    runEditor(dlg);
}

bool TFrm_Clt_TreeList::deleteCategories(const QString &levelCode, const QString &condition)
{
    // The nodes below and the records in the subtree are looked for inside the delete.
    const QString table = TableName;
    const WriteGuard guard{rightCode(2), [table, levelCode](vdb::Connection &con) {
                               QString refusal = CategoryChildrenRefusal(con, table, levelCode);
                               if (refusal.isEmpty())
                                   refusal = CategoryDeleteRefusal(con, table, levelCode);
                               return refusal;
                           }};
    const QString msg = DeleteRecord(TableName, condition, guard);
    if (msg.isEmpty())
        return true;
    ShowInfo(msg, this);
    return false;
}

void TFrm_Clt_TreeList::SpBtDeleteClick()
{
    QTreeWidgetItem *item = SelectedNode();
    const bool none = !item || !HasNodeData(item);
    if (!ConfirmListDeletion(this, rightCode(2), rightMenuPath(), none, QStringLiteral("是否确定删除数据？")))
        return;
    if (item->childCount() > 0) {
        ShowInfo(QStringLiteral("该类别包含下级分类，请先删除下级分类！"), this);
        return;
    }
    const NODEDATA node = NodeData(item);
    if (deleteCategories(node.levelcode, KeyField + QLatin1Char('=') + QString::number(node.id)))
        delete item;
}

void TFrm_Clt_TreeList::N4Click()
{
    // Every row of the table: the condition is written out, as the writer refuses none.
    if (!ConfirmListDeletion(this, rightCode(2), rightMenuPath(), false, QStringLiteral("是否确定删除所有数据？")))
        return;
    if (deleteCategories(QString(), QStringLiteral("1=1")))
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
