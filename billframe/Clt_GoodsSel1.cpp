#include "Clt_GoodsSel1.h"
#include "core/ErrorLog.h"

#include "BillFrame.h"
#include "PickerEditors.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/CategoryTreeLoad.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Clt_ShowBillInfo.h"
#include "core/widgets/TreeBuilder.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>

using vdb::MemTable;

namespace {

const QString kMenuPath = QStringLiteral("基础数据->员工资料->产品目录");

// The line of the bill with this goods code, letter case ignored; -1 when there is none.
int lineWithCode(const MemTable &lines, const QString &code)
{
    const int col = lines.fieldIndex(QStringLiteral("tablecode"));
    if (col < 0)
        return -1;
    for (int r = 0; r < lines.rowCount(); ++r)
        if (lines.value(r, col).toString().compare(code, Qt::CaseInsensitive) == 0)
            return r;
    return -1;
}

} // namespace

void BillLinesTarget::TakeBill(TBillFrame *frame)
{
    PartnerId = frame->PartnerId();
    BillKind = frame->Side() == kSupplySide ? 1 : 0;
    DetailData = &frame->DetailTable();
    Pricing = frame->Pricing();
    LinesAppended = [frame]() { frame->LinesAppended(); };
}

TFrm_Clt_GoodsSel1::TFrm_Clt_GoodsSel1(QWidget *owner) : TListWindow(owner)
{
    // A modal window of its own, freed by its opener.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlags(Qt::Dialog);
    setObjectName(QStringLiteral("Frm_Clt_GoodsSel1"));
    setWindowTitle(QStringLiteral("批量选择产品"));
    Cfg.layoutName = QStringLiteral("选择产品主项");
    Cfg.fromText = sFromGoods;
    Cfg.fieldList = sFldGoods;
    Cfg.orderBy = QStringLiteral("goodsid asc");
    Cfg.keyColumn = QStringLiteral("goodsid");
    Cfg.rightMenuPath = kMenuPath;
    Cfg.build.comboAsText = true;
    Cfg.build.footers = false;
    Cfg.build.decorate = {};
    SetKeywordSearch(QStringLiteral("请输入查询关键词："), QStringLiteral("%1"));
    disconnect(SpeedButton3, &QToolButton::clicked, this, &TListWindow::Search);
    disconnect(Edit1, &QLineEdit::returnPressed, this, &TListWindow::Search);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFrm_Clt_GoodsSel1::SearchGoods);
    connect(Edit1, &QLineEdit::returnPressed, this, &TFrm_Clt_GoodsSel1::SearchGoods);

    // ---- left: the goods categories (no state buttons: goods not in use are never offered) ----
    const TreeStatePage left = AddTreeStatePage(QStringLiteral("类别"), QStringLiteral("正常"), QStringLiteral("停用"),
                                                QStringLiteral("TreePop1"));
    TreeView1 = left.tree;
    AID_Tree = left.indicator;
    TreePop1 = left.menu;
    for (QRadioButton *b : {left.all, left.on, left.off})
        b->hide();
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(left.refresh, &QAction::triggered, this, &TFrm_Clt_GoodsSel1::LoadGoodsTree);

    // ---- 连续选择, 选择, 退出 ----
    auto *bar = qobject_cast<QHBoxLayout *>(Panel2->layout());
    CheckBox1 = new QCheckBox(QStringLiteral("连续选择"), Panel2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    bar->insertWidget(bar->indexOf(SpeedButton3) + 1, CheckBox1);
    ToolButton1 = AddTopButton(QStringLiteral("选择"), style()->standardIcon(QStyle::SP_DialogApplyButton));
    ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
    connect(ToolButton1, &QToolButton::clicked, this, [this]() { AddCheckedGoodsToBill(); });

    // ---- the list's menu: 刷新 新增 修改 表格列配置 ----
    N3 = AddMenuItem(QStringLiteral("新增"));
    N3->setObjectName(QStringLiteral("N3"));
    N4 = AddMenuItem(QStringLiteral("修改"));
    N4->setObjectName(QStringLiteral("N4"));
    connect(N3, &QAction::triggered, this, &TFrm_Clt_GoodsSel1::AddGoods);
    connect(N4, &QAction::triggered, this, &TFrm_Clt_GoodsSel1::EditGoods);
    N8->setVisible(false);
    GridPopup->setSeparatorsCollapsible(true);

    SetupList();
}

QString TFrm_Clt_GoodsSel1::ExtraWhere()
{
    QString where;
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (item && HasNodeData(item) && !IsRootNode(item))
        where += QStringLiteral(" and b.levelcode like '") + QuoteSql(NodeData(item).levelcode) + QStringLiteral("%'");
    return where + QStringLiteral(" and a.useflag=0");
}

void TFrm_Clt_GoodsSel1::FormShow()
{
    SizeToThreeQuarters(this);
    EnforceMinSize(this);
    cxGrid1->setToolTip(QStringLiteral("单击右键更多操作......"));
    LoadGoodsTree();
    TListWindow::FormShow();
}

void TFrm_Clt_GoodsSel1::LoadGoodsTree()
{
    AID_Tree->show();
    LoadCategoryTree(this, QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), TreeView1, AID_Tree, [this]() {
        AID_Tree->hide();
        emit treeLoaded();
    });
}

void TFrm_Clt_GoodsSel1::SearchGoods()
{
    const QString typed = Edit1->text();
    if (typed.isEmpty()) {
        BaseFilter = QStringLiteral(" 1=1");
    } else {
        // Code, name or mnemonic, model, the six dictionary names, unit name, remark.
        BaseFilter = QLatin1Char(' ')
                     + LikeAnyOf({QStringLiteral("a.tablecode"), QStringLiteral("a.name"), QStringLiteral("a.namecode"),
                                  QStringLiteral("a.goodsmodal"), QStringLiteral("a.texture_name"),
                                  QStringLiteral("a.craftwork_name"), QStringLiteral("a.bind_name"),
                                  QStringLiteral("a.parea_name"), QStringLiteral("a.brand_name"),
                                  QStringLiteral("a.color_name"), QStringLiteral("c.name"), QStringLiteral("a.remark")},
                                 typed);
    }
    NewFilter();
}

void TFrm_Clt_GoodsSel1::openEditor(int openMode)
{
    if (!CheckRight(openMode == 0 ? QStringLiteral("0100603") : QStringLiteral("0100604"), kMenuPath,
                    openMode == 0 ? QStringLiteral("新增") : QStringLiteral("修改"), this))
        return;
    if (openMode == 1 && (FDM_Master1.isEmpty() || cxGrid1->currentRow() < 0))
        return;
    int presetId = 0;
    QString presetName;
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (openMode == 0 && item && HasNodeData(item) && !IsRootNode(item)) {
        presetId = NodeData(item).id;
        presetName = item->text(0);
    }
    PickerEditorArgs args;
    args.owner = this;
    args.targetView = cxGrid1;
    args.openMode = openMode;
    args.presetTypeId = presetId;
    args.presetTypeName = presetName;
    OpenPickerEditor(kGoodsEditor, args);
}

void TFrm_Clt_GoodsSel1::AddGoods()
{
    openEditor(0);
}

void TFrm_Clt_GoodsSel1::EditGoods()
{
    openEditor(1);
}

QString TFrm_Clt_GoodsSel1::AddCheckedGoodsToBill()
{
    const QVector<int> rows = cxGrid1->checkedRows();
    if (rows.isEmpty()) {
        ShowInfo(QStringLiteral("请先勾选！"), this);
        return QString();
    }
    if (!DetailData)
        return QString();
    MemTable &lines = *DetailData;
    const BillSide side = BillKind == 1 ? kSupplySide : kSaleSide;
    const int codeCol = FDM_Master1.fieldIndex(QStringLiteral("tablecode"));
    QString failures;
    cxGrid1->beginUpdate();
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        const int row = rows[i];
        try {
            const int line = lineWithCode(lines, FDM_Master1.value(row, codeCol).toString());
            if (line >= 0) {
                // Already on the bill: one more, nothing else changes.
                lines.moveTo(line);
                lines.edit();
                lines.setFieldValue(QStringLiteral("qty"), lines.fieldValue(QStringLiteral("qty")).toDouble() + 1);
            } else {
                lines.append();
                FillGoodsLine(FDM_Master1, row, lines, side, PartnerId, Pricing);
            }
            lines.post();
        } catch (const std::exception &e) {
            if (lines.state() != MemTable::State::Browse)
                lines.cancel();
            failures += QStringLiteral("操作失败：") + OperatorReason(e) + QStringLiteral("！\r\n");
            break;
        }
        cxGrid1->setRowChecked(row, false);
    }
    cxGrid1->endUpdate();
    if (LinesAppended)
        LinesAppended();
    // A row that failed is told, never passed over as if every line had been added.
    if (!failures.isEmpty())
        ShowFailedRecords(this, failures);
    if (!CheckBox1->isChecked())
        CloseWindow();
    return failures;
}

void TFrm_Clt_GoodsSel1::Exec()
{
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &TFrm_Clt_GoodsSel1::closed, &loop, &QEventLoop::quit);
    show();
    loop.exec();
}

void TFrm_Clt_GoodsSel1::closeEvent(QCloseEvent *e)
{
    TListWindow::closeEvent(e);
    emit closed();
}

void OpenGoodsPicker(TBillFrame *frame)
{
    if (!frame)
        return;
    TFrm_Clt_GoodsSel1 picker(frame);
    picker.TakeBill(frame);
    picker.Exec();
}
