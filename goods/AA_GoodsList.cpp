#include "AA_GoodsList.h"

#include "AA_GoodsEdit1.h"
#include "billframe/Clt_TreeList.h"
#include "billframe/AA_PatchEdit1.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/CategoryTreeLoad.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/GridColumns.h"
#include "core/widgets/GridLayouts.h"
#include "core/widgets/TreeBuilder.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

using vdb::MemTable;

namespace {
const QString kMenuPath = QStringLiteral("基础数据->员工资料->产品目录");
}

TFrm_AA_GoodsList::TFrm_AA_GoodsList(QWidget *owner) : TMasterListWindow(owner)
{
    setObjectName(QStringLiteral("Frm_AA_GoodsList"));
    setWindowTitle(QStringLiteral("产品目录"));
    Cfg.layoutName = QStringLiteral("产品目录主项");
    Cfg.fromText = sFromGoods;
    Cfg.fieldList = sFldGoods;
    Cfg.orderBy = QStringLiteral("goodsid asc");
    Cfg.keyColumn = QStringLiteral("goodsid");
    Cfg.deleteTable = QStringLiteral("aa_goods");
    Cfg.deleteRight = QStringLiteral("0100605");
    Cfg.exportRight = QStringLiteral("0100606");
    Cfg.rightMenuPath = kMenuPath;
    Cfg.build.footers = false;
    SetSearchItems(MasterSearchItems(
        QStringLiteral(" (a.tablecode like '%%1%' or  (a.name like '%%1%' or a.namecode like '%%1%') or"
                       " a.goodsmodal like '%%1%'  or a.texture_name like '%%1%' or"
                       " a.craftwork_name like '%%1%' or a.bind_name like '%%1%' or"
                       " a.parea_name like '%%1%' or a.brand_name like '%%1%' or"
                       " a.color_name like '%%1%' or c.name like '%%1%' or a.remark like '%%1%')"),
        QStringLiteral("按产品编号查询"), QStringLiteral("按产品名称查询"),
        {{QStringLiteral("按规格型号查询"), QStringLiteral(" a.goodsmodal like '%%1%'")},
         {QStringLiteral("按备注查询"), QStringLiteral(" a.remark like '%%1%' ")}}));

    // ---- left: the category tree and the state buttons; 新增 and 修改 ----
    TreePop1 = SetupMasterPage(QStringLiteral("类别"), QStringLiteral("正常"), QStringLiteral("停用"),
                               QStringLiteral("TreePop1"), false, [this]() { LoadGoodsTree(); });

    // ---- the price tabs under the list ----
    auto *vsplit = new QSplitter(Qt::Vertical);
    vsplit->setObjectName(QStringLiteral("Splitter2"));
    vsplit->setChildrenCollapsible(false);
    Splitter1->insertWidget(1, vsplit);
    vsplit->addWidget(cxGrid1);
    PageControl2 = new QTabWidget;
    PageControl2->setObjectName(QStringLiteral("PageControl2"));
    TabSheet2 = new QWidget;
    TabSheet3 = new QWidget;
    PageControl2->addTab(TabSheet2, QStringLiteral("客户价格"));
    PageControl2->addTab(TabSheet3, QStringLiteral("外协价格"));
    auto makeTab = [this](QWidget *tab, vgrid::DataGrid *&grid, TActivityIndicator *&aid, MemTable *table,
                          const char *gridName, const char *aidName, const QString &partnerCaption) {
        auto *l = new QVBoxLayout(tab);
        l->setContentsMargins(2, 2, 2, 2);
        grid = new vgrid::DataGrid(tab);
        grid->setObjectName(QString::fromLatin1(gridName));
        ApplyGridStyles(grid);
        grid->setIndicatorVisible(true);
        grid->setReadOnly(true);
        grid->setColumns({vgrid::GridColumn::text(QStringLiteral("by_companyname"), partnerCaption, 260, true),
                          vgrid::GridColumn::number(QStringLiteral("price"), QStringLiteral("单价"), 90,
                                                    QStringLiteral("#.##########")),
                          vgrid::GridColumn::text(QStringLiteral("remark"), QStringLiteral("备注"), 300, true)});
        grid->setTable(table);
        l->addWidget(grid);
        aid = new TActivityIndicator(grid);
        aid->setObjectName(QString::fromLatin1(aidName));
        aid->hide();
    };
    makeTab(TabSheet2, cxGrid2, AID_Detail1, &FDM_Detail1, "cxGrid2", "AID_Detail1", QStringLiteral("客户名称"));
    makeTab(TabSheet3, cxGrid3, AID_Detail2, &FDM_Detail2, "cxGrid3", "AID_Detail2", QStringLiteral("外协名称"));
    vsplit->addWidget(PageControl2);
    vsplit->setStretchFactor(0, 3);
    vsplit->setStretchFactor(1, 1);
    vsplit->setSizes({520, 170});
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    connect(PageControl2, &QTabWidget::currentChanged, this, [this]() { LoadGoodsPrices(); });
    connect(cxGrid1, &vgrid::DataGrid::currentRowChanged, this, [this]() { LoadGoodsPrices(); });
    // A new page focuses its first row, which may stand where the previous page's focus stood.
    connect(this, &TListWindow::listLoaded, this, [this]() { LoadGoodsPrices(); });

    // ---- the batch updates ----
    auto *batch = new QMenu(QStringLiteral("批量更新"), this);
    N20 = batch->addAction(QStringLiteral("更新产品类别"));
    N20->setObjectName(QStringLiteral("N20"));
    connect(N20, &QAction::triggered, this, &TFrm_AA_GoodsList::ChangeCategory);
    struct BatchItem {
        QAction **action;
        const char *name;
        const char *caption;
        int kind;
        const char *idField;
    };
    const BatchItem items[] = {{&N9, "N9", "更新产品单位", 2, "unitid"},
                               {&N4, "N4", "更新材料类型", 0, "textureid"},
                               {&N5, "N5", "更新工艺要求", 5, "craftworkid"},
                               {&N11, "N11", "更新装订要求", 6, "bindid"},
                               {&N3, "N3", "更新产品产地", 1, "pareaid"},
                               {&N23, "N23", "更新产品品牌", 3, "brandid"},
                               {&N14, "N14", "更新产品颜色", 4, "colorid"},
                               {&N15, "N15", "更新外协标志", -13, "myprocessflag"},
                               {&N21, "N21", "更新产品标志", -10, "useflag"}};
    for (const BatchItem &b : items) {
        *b.action = batch->addAction(QString::fromUtf8(b.caption));
        (*b.action)->setObjectName(QString::fromLatin1(b.name));
        const int kind = b.kind;
        const QString idField = QString::fromLatin1(b.idField);
        connect(*b.action, &QAction::triggered, this, [this, kind, idField]() { StartBatchUpdate(kind, idField); });
    }
    GridPopup->insertMenu(MenuInsertPoint, batch);
    connect(this, &TListWindow::rowsDeleted, this, [this]() {
        if (FDM_Master1.isEmpty())
            closePrices();
    });

    SetupList();
}

TFrm_AA_GoodsList::~TFrm_AA_GoodsList()
{
    DetachWorkers(this);
    cxGrid2->setTable(nullptr);
    cxGrid3->setTable(nullptr);
}

QString TFrm_AA_GoodsList::ExtraWhere()
{
    return TreeStateWhere(RadioButton1, RadioButton2, TreeView1);
}

void TFrm_AA_GoodsList::FormShow()
{
    Splitter1->setSizes({195, std::max(width() - 195, 400)});
    // The price tabs take their columns from their own layouts.
    StartWorker(this, [this]() {
        auto l1 = std::make_shared<MemTable>();
        auto l2 = std::make_shared<MemTable>();
        try {
            LoadGridCfg(QStringLiteral("产品目录明细1"), 1, *l1);
            LoadGridCfg(QStringLiteral("产品目录明细2"), 1, *l2);
        } catch (...) {
        }
        Synchronize(this, [this, l1, l2]() {
            GridBuildOptions o;
            o.footers = false;
            if (!l1->isEmpty())
                BuildGridColumns(cxGrid2, &FDM_Detail1, *l1, o);
            if (!l2->isEmpty())
                BuildGridColumns(cxGrid3, &FDM_Detail2, *l2, o);
            cxGrid2->setReadOnly(true);
            cxGrid3->setReadOnly(true);
            LoadGoodsPrices();
        });
    });
    TMasterListWindow::FormShow();
}

void TFrm_AA_GoodsList::AfterPageLoaded()
{
    if (FDM_Master1.isEmpty())
        closePrices();
}

void TFrm_AA_GoodsList::closePrices()
{
    CurrentGoodsId = 0;
    FDM_Detail1.close();
    FDM_Detail2.close();
}

void TFrm_AA_GoodsList::LoadGoodsTree()
{
    LoadTreeStateCategories(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), TreeView1, AID_Tree,
                            [this]() { emit treeLoaded(); });
}

void TFrm_AA_GoodsList::LoadGoodsPrices()
{
    if (IsBusy())
        return;
    const int row = cxGrid1->currentRow();
    CurrentGoodsId = row >= 0 && row < FDM_Master1.rowCount()
                         ? int(FDM_Master1.value(row, QStringLiteral("goodsid")).toLongLong())
                         : 0;
    if (CurrentGoodsId <= 0) {
        closePrices();
        return;
    }
    const int which = PageControl2->currentIndex() == 0 ? 0 : 1;
    const int goodsId = CurrentGoodsId;
    vgrid::DataGrid *grid = which == 0 ? cxGrid2 : cxGrid3;
    TActivityIndicator *aid = which == 0 ? AID_Detail1 : AID_Detail2;
    aid->move((grid->width() - aid->width()) / 2, (grid->height() - aid->height()) / 2);
    aid->show();
    aid->raise();
    SetIndicatorBusy(aid, true);
    grid->beginUpdate();
    ++m_priceLoads;
    StartWorker(this, [this, which, goodsId, grid, aid]() {
        auto rows = ReadGoodsPrices(which, goodsId);
        Synchronize(this, [this, which, rows, grid, aid]() {
            (which == 0 ? FDM_Detail1 : FDM_Detail2) = *rows;
            SetIndicatorBusy(aid, false);
            aid->hide();
            grid->endUpdate();
            if (--m_priceLoads == 0)
                emit pricesLoaded();
        });
    });
}

TFrm_AA_GoodsEdit1 *TFrm_AA_GoodsList::CreateEditor(int openMode)
{
    auto *dlg = NewEditor<TFrm_AA_GoodsEdit1>(openMode, QStringLiteral("0100603"), QStringLiteral("0100604"));
    if (!dlg)
        return nullptr;
    dlg->OpenMode = openMode;
    if (openMode == 0) {
        QTreeWidgetItem *item = TreeView1->currentItem();
        if (item && HasNodeData(item) && !IsRootNode(item)) {
            dlg->PresetTypeId = NodeData(item).id;
            dlg->PresetTypeName = item->text(0);
        }
    }
    return dlg;
}

void TFrm_AA_GoodsList::OpenEditor(int openMode)
{
    std::unique_ptr<TFrm_AA_GoodsEdit1> dlg(CreateEditor(openMode));
    if (!dlg)
        return;
    dlg->exec();
    if (dlg->Saved == 1)
        LoadGoodsPrices();
}

void TFrm_AA_GoodsList::ChangeCategory()
{
    if (!RowsChangeAllowed(QStringLiteral("0100604")))
        return;
    std::unique_ptr<TFrm_Clt_TreeList> dlg(new TFrm_Clt_TreeList(this));
    dlg->TableName = QStringLiteral("aa_goodstype");
    dlg->KeyField = QStringLiteral("goodstypeid");
    dlg->setWindowTitle(QStringLiteral("产品分类"));
    dlg->SetPickMode();
    dlg->exec();
    if (!dlg->Picked)
        return;
    QTreeWidgetItem *node = dlg->SelectedNode();
    if (!node || !HasNodeData(node))
        return;
    const NODEDATA nd = NodeData(node);
    if (nd.id <= 0)
        UpdateSelectedCategory(0, QString());   // the root 全部: the goods lose their category
    else
        UpdateSelectedCategory(nd.id, node->text(0));
}

void TFrm_AA_GoodsList::StartBatchUpdate(int kind, const QString &idField)
{
    if (!RowsChangeAllowed(QStringLiteral("0100604")))
        return;
    std::unique_ptr<TFrm_AA_PatchEdit1> dlg(new TFrm_AA_PatchEdit1(this));
    dlg->PatchKind = kind;
    dlg->exec();
    if (!dlg->Confirmed)
        return;
    UpdateSelectedRows(kind, idField, dlg->PatchTextField, dlg->ChosenId, dlg->ChosenText);
}

void TFrm_AA_GoodsList::UpdateSelectedCategory(int typeId, const QString &typeName)
{
    UpdateSelectedRows(-20, QStringLiteral("goodstypeid"), QStringLiteral("by_goodstype"), typeId, typeName);
}

void TFrm_AA_GoodsList::UpdateSelectedRows(int kind, const QString &idField, const QString &textField, int valueId,
                                           const QString &text)
{
    QVector<int> rows = cxGrid1->checkedRows();
    if (rows.isEmpty() && cxGrid1->currentRow() >= 0)
        rows << cxGrid1->currentRow();
    QVector<QPair<int, int>> targets;   // position in the view, goodsid
    const QVector<int> order = cxGrid1->rowsInViewOrder();
    for (int r : rows)
        targets.append({int(order.indexOf(r)), int(FDM_Master1.value(r, QStringLiteral("goodsid")).toLongLong())});
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString stamp = QStringLiteral(",updatetime='") + now + QStringLiteral("',updateop='") + QuoteSql(sOperName)
                          + QStringLiteral("'");
    const QString set = kind < 0 || kind == 2
                            ? idField + QStringLiteral("=") + QString::number(valueId) + stamp
                            : textField + QStringLiteral("='") + QuoteSql(text) + QStringLiteral("'") + stamp;
    StartWorker(this, [this, targets, set, idField, textField, valueId, text]() {
        auto failures = std::make_shared<QString>();
        RunBusyTask(
            this, [this](bool b, const QString &t, int m) { SetBusy(b, t, m); }, sWaitSave, 1,
            [this, targets, set, idField, textField, valueId, text, failures]() {
                try {
                    for (int i = targets.size() - 1; i >= 0; --i) {
                        const QString id = QString::number(targets[i].second);
                        const QString msg = UpdateRecord(0, nullptr, QStringLiteral("aa_goods"), set,
                                                         QStringLiteral("goodsid=") + id, QStringLiteral("goodsid=0"),
                                                         QStringLiteral("goodsid=") + id, sFromGoods,
                                                         QStringLiteral("goodsid"), sFldGoods,
                                                         WriteGuard{QStringLiteral("0100604"), nullptr});
                        if (!msg.isEmpty()) {
                            *failures += QStringLiteral("序号：") + QString::number(targets[i].first + 1)
                                         + QStringLiteral("：") + msg + QStringLiteral("\r\n");
                            continue;
                        }
                        const qlonglong key = targets[i].second;
                        Synchronize(this, [this, key, idField, textField, valueId, text]() {
                            const int r = FDM_Master1.find(QStringLiteral("goodsid"), key);
                            if (r < 0)
                                return;
                            const int tf = textField.isEmpty() ? -1 : FDM_Master1.fieldIndex(textField);
                            if (tf >= 0)
                                FDM_Master1.setValue(r, tf, text.isEmpty() ? QVariant() : QVariant(text));
                            const int idf = FDM_Master1.fieldIndex(idField);
                            if (idf >= 0) {
                                if (FDM_Master1.field(idf).type == vdb::FieldType::Bool)
                                    FDM_Master1.setValue(r, idf, valueId != 0);
                                else
                                    FDM_Master1.setValue(r, idf, valueId);
                            }
                        });
                    }
                } catch (const std::exception &e) {
                    *failures += QStringLiteral("更新失败：") + QString::fromUtf8(e.what()) + QStringLiteral("！\r\n");
                }
                return QString();
            });
        Synchronize(this, [this, failures]() {
            if (FDM_Master1.isEmpty())
                closePrices();
            if (!failures->isEmpty())
                ShowFailedRows(*failures);
            emit batchDone(*failures);
        });
    });
}
