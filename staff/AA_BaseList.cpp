#include "AA_BaseList.h"

#include "AA_BaseEdit1.h"
#include "core/widgets/TreeBuilder.h"
#include "platform/grid/DataGrid.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QSplitter>
#include <QTableView>
#include <QTreeWidget>

using vgrid::EditorKind;
using vgrid::GridColumn;

const QVector<DictListInfo> &DictLists()
{
    static const QVector<DictListInfo> lists = {
        {QStringLiteral("材料类型"), QStringLiteral("aa_texture"), QStringLiteral("textureid"), QString(), QStringLiteral("材料")},
        {QStringLiteral("工艺要求"), QStringLiteral("aa_craftwork"), QStringLiteral("craftworkid"), QString(), QStringLiteral("工艺")},
        {QStringLiteral("装订要求"), QStringLiteral("aa_bind"), QStringLiteral("bindid"), QString(), QStringLiteral("装订")},
        {QStringLiteral("产地列表"), QStringLiteral("aa_parea"), QStringLiteral("pareaid"), QString(), QStringLiteral("产地")},
        {QStringLiteral("品牌列表"), QStringLiteral("aa_brand"), QStringLiteral("brandid"), QString(), QStringLiteral("品牌")},
        {QStringLiteral("颜色列表"), QStringLiteral("aa_color"), QStringLiteral("colorid"), QString(), QStringLiteral("颜色")},
        {QStringLiteral("客户区域"), QStringLiteral("aa_carea"), QStringLiteral("careaid"), QString(), QStringLiteral("区域")},
        {QStringLiteral("交货方式"), QStringLiteral("aa_deliverytype"), QStringLiteral("deliverytypeid"), QString(), QStringLiteral("方式")},
        {QStringLiteral("单据备注"), QStringLiteral("aa_remark"), QStringLiteral("remarkid"), QStringLiteral("typeflag=0"), QStringLiteral("备注")},
        {QStringLiteral("制作要求"), QStringLiteral("aa_make"), QStringLiteral("makeid"), QString(), QStringLiteral("要求")},
        {QStringLiteral("单据说明"), QStringLiteral("aa_remark"), QStringLiteral("remarkid"), QStringLiteral("typeflag=1"), QStringLiteral("说明")},
        {QStringLiteral("收支方式"), QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"), QString(), QStringLiteral("方式")},
        {QStringLiteral("收款项目"), QStringLiteral("aa_chargeitem"), QStringLiteral("chargeitemid"), QStringLiteral("typeflag=0"), QStringLiteral("项目")},
        {QStringLiteral("付款项目"), QStringLiteral("aa_chargeitem"), QStringLiteral("chargeitemid"), QStringLiteral("typeflag=1"), QStringLiteral("项目")},
        {QStringLiteral("发票类别"), QStringLiteral("aa_invoice"), QStringLiteral("invoiceid"), QString(), QStringLiteral("类别")},
    };
    return lists;
}

bool FindDictList(const QString &caption, DictListInfo *info)
{
    for (const DictListInfo &l : DictLists()) {
        if (l.caption == caption) {
            if (info)
                *info = l;
            return true;
        }
    }
    return false;
}

TFrm_AA_BaseList::TFrm_AA_BaseList(QWidget *owner) : TModalListDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AA_BaseList"));
    setWindowTitle(QStringLiteral("系统字典"));
    RightMenuPath = QStringLiteral("基础数据->员工资料->系统字典");
    AddRight = QStringLiteral("0100103");
    EditRight = QStringLiteral("0100104");
    DeleteRight = QStringLiteral("0100105");
    ExportRight = QStringLiteral("0100106");

    // ---- the lists ----
    TreeView1 = new QTreeWidget(Splitter1);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setRootIsDecorated(false);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeView1->setSelectionMode(QAbstractItemView::SingleSelection);
    TreeView1->setStyleSheet(QStringLiteral(
        "QTreeWidget{border:none;} QTreeWidget::item{height:24px;}"
        " QTreeWidget::item:selected:!active{background:palette(highlight);color:palette(highlighted-text);}"));
    TreeView1->setMinimumWidth(110);
    const QIcon icon = TreeNodeIcon();
    for (const DictListInfo &l : DictLists()) {
        auto *item = new QTreeWidgetItem(TreeView1, QStringList{l.caption});
        item->setIcon(0, icon);
    }
    Splitter1->insertWidget(0, TreeView1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({145, 453});

    // ---- the fixed columns ----
    GridColumn name = GridColumn::text(QStringLiteral("name"), QStringLiteral("名称"), 168);
    GridColumn code = GridColumn::text(QStringLiteral("namecode"), QStringLiteral("助记码"), 120, true);
    GridColumn def = GridColumn::text(QStringLiteral("defaultflag"), QStringLiteral("默认标志"), 90);
    def.editor = EditorKind::CheckBox;
    GridColumn use = GridColumn::text(QStringLiteral("useflag"), QStringLiteral("停用标志"), 90, true);
    use.editor = EditorKind::CheckBox;
    cxGrid1->setColumns({name, code, def, use});

    resize(598, 544);
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *, int) { TreeView1Click(); });
}

void TFrm_AA_BaseList::showEvent(QShowEvent *e)
{
    TModalListDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        SelectList(DictLists().first().caption);
    }
}

bool TFrm_AA_BaseList::SelectList(const QString &caption)
{
    const auto found = TreeView1->findItems(caption, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    TreeView1->setCurrentItem(found.first());
    TreeView1Click();
    return true;
}

void TFrm_AA_BaseList::TreeView1Click()
{
    QTreeWidgetItem *node = TreeView1->currentItem();
    if (!node)
        return;
    ItemFilter.clear();
    DictListInfo info;
    if (FindDictList(node->text(0), &info)) {
        KeyColumnName = info.keyColumn;
        ItemLabel = info.itemLabel;
        TableName = info.table;
        ItemFilter = info.filter;
        DictCaption = info.caption;
    }
    NameColumn = QStringLiteral("name");
    StartLoad();
}

void TFrm_AA_BaseList::OpenEditor(int editFlag)
{
    TFrm_AA_BaseEdit1 editor(this);
    editor.DictCaption = DictCaption;
    editor.ItemLabel = ItemLabel;
    editor.TableName = TableName;
    editor.NameColumn = NameColumn;
    editor.KeyColumn = KeyColumnName;
    editor.EditFlag = editFlag;
    editor.TargetView = cxGrid1;
    editor.exec();
}
