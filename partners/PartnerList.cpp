#include "PartnerList.h"

#include "AA_CustomerEdit1.h"
#include "billframe/AA_PatchEdit1.h"
#include "AA_ProviderEdit1.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/CategoryTreeLoad.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/TreeBuilder.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"
#include "billframe/Clt_TreeList.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

using vdb::MemTable;

TPartnerList::TPartnerList(bool customer, QWidget *owner) : TMasterListWindow(owner), m_customer(customer)
{
    const QString who = customer ? QStringLiteral("客户") : QStringLiteral("外协");
    setObjectName(customer ? QStringLiteral("Frm_AA_CustomerList") : QStringLiteral("Frm_AA_ProviderList"));
    setWindowTitle(customer ? QStringLiteral("客户目录") : QStringLiteral("外协目录"));
    Cfg.layoutName = customer ? QStringLiteral("客户目录主项") : QStringLiteral("外协目录主项");
    Cfg.fromText = customer ? sFromCustomer : sFromProvider;
    Cfg.fieldList = customer ? sFldCustomer : sFldProvider;
    Cfg.orderBy = QStringLiteral("companyid asc");
    Cfg.keyColumn = QStringLiteral("companyid");
    Cfg.deleteTable = QStringLiteral("aa_company");
    Cfg.deleteRight = customer ? QStringLiteral("0100905") : QStringLiteral("0101205");
    Cfg.exportRight = customer ? QStringLiteral("0100906") : QStringLiteral("0101206");
    Cfg.rightMenuPath = customer ? QStringLiteral("基础数据->员工资料->客户目录")
                                 : QStringLiteral("基础数据->员工资料->外协目录");
    SetSearchItems(MasterSearchItems(
        QStringLiteral(" ((a.name like '%%1%' or a.namecode like '%%1%') or a.tablecode like '%%1%' or"
                       " a.linkman like '%%1%' or a.phone like '%%1%' or a.adr like '%%1%')"),
        QStringLiteral("按") + who + QStringLiteral("编号查询"), QStringLiteral("按") + who + QStringLiteral("名称查询"),
        {{QStringLiteral("按联系人查询"), QStringLiteral(" (a.linkman like '%%1%')")},
         {QStringLiteral("按联系电话查询"), QStringLiteral(" (a.phone like '%%1%')")},
         {QStringLiteral("按地址查询"), QStringLiteral(" a.adr like '%%1%'")},
         {QStringLiteral("按备注查询"), QStringLiteral(" a.remark like '%%1%'")}}));

    // ---- left: the categories and the in-use state; 新增 and 修改 ----
    TreePop1 = SetupMasterPage(QStringLiteral("类别"), QStringLiteral("正常"), QStringLiteral("停用"),
                               QStringLiteral("TreePop1"), true, [this]() { LoadTree(); });
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // ---- the batch updates ----
    N20 = AddMenuItem(QStringLiteral("更新") + who + QStringLiteral("类别"));
    connect(N20, &QAction::triggered, this, &TPartnerList::ChangeCategory);
    if (customer) {
        N3 = AddMenuItem(QStringLiteral("更新客户区域"));
        N4 = AddMenuItem(QStringLiteral("更新使用价格"));
        connect(N3, &QAction::triggered, this, [this]() { StartBatchUpdate(8, QStringLiteral("careaid")); });
        connect(N4, &QAction::triggered, this, [this]() { StartBatchUpdate(-12, QStringLiteral("useprice")); });
    }
    N2 = AddMenuItem(QStringLiteral("更新") + who + QStringLiteral("标志"));
    connect(N2, &QAction::triggered, this, [this]() { StartBatchUpdate(-11, QStringLiteral("useflag")); });

    SetupList();
}

QString TPartnerList::ExtraWhere()
{
    QString where = TreeStateWhere(RadioButton1, RadioButton2, TreeView1);
    where += m_customer ? QStringLiteral(" and a.customerflag=1") : QStringLiteral(" and a.providerflag=1");
    return where;
}

void TPartnerList::LoadTree()
{
    const QString table = m_customer ? QStringLiteral("aa_customertype") : QStringLiteral("aa_providertype");
    const QString key = m_customer ? QStringLiteral("customertypeid") : QStringLiteral("providertypeid");
    LoadTreeStateCategories(table, key, TreeView1, AID_Tree, [this]() { emit treeLoaded(); });
}

TPartnerEdit *TPartnerList::CreateEditor(int openMode)
{
    const QString add = m_customer ? QStringLiteral("0100903") : QStringLiteral("0101203");
    const QString edit = m_customer ? QStringLiteral("0100904") : QStringLiteral("0101204");
    if (!EditorAllowed(openMode, add, edit))
        return nullptr;
    TPartnerEdit *dlg = m_customer ? static_cast<TPartnerEdit *>(new TFrm_AA_CustomerEdit1(this))
                                   : static_cast<TPartnerEdit *>(new TFrm_AA_ProviderEdit1(this));
    dlg->OpenMode = openMode;
    dlg->TargetView = cxGrid1;
    if (openMode == 0) {
        QTreeWidgetItem *item = TreeView1->currentItem();
        if (item && HasNodeData(item) && !IsRootNode(item)) {
            const NODEDATA d = NodeData(item);
            dlg->PresetTypeId = d.id;
            dlg->PresetTypeName = d.name;
        }
    }
    return dlg;
}

void TPartnerList::OpenEditor(int openMode)
{
    std::unique_ptr<TPartnerEdit> dlg(CreateEditor(openMode));
    if (dlg)
        dlg->exec();
}

bool TPartnerList::checkEditRight()
{
    return RowsChangeAllowed(m_customer ? QStringLiteral("0100904") : QStringLiteral("0101204"));
}

void TPartnerList::StartBatchUpdate(int kind, const QString &idColumn)
{
    if (!checkEditRight())
        return;
    int id = -1;
    QString textField, text;
    if (PickValueHook) {
        const auto answer = PickValueHook(kind, &textField);
        id = answer.first;
        text = answer.second;
    } else {
        std::unique_ptr<TFrm_AA_PatchEdit1> picker(new TFrm_AA_PatchEdit1(this));
        picker->PatchKind = kind;
        picker->exec();
        if (picker->Confirmed == 1) {
            id = picker->ChosenId;
            textField = picker->PatchTextField;
            text = picker->ChosenText;
        }
    }
    if (id == -1)
        return;
    BatchTextField = textField;
    BatchText = text;
    BatchKind = kind;
    BatchValueId = id;
    BatchIdField = idColumn;
    RunBatchUpdate();
}

void TPartnerList::ChangeCategory()
{
    if (!checkEditRight())
        return;
    int id = -1;
    QString name;
    if (PickCategoryHook) {
        const auto answer = PickCategoryHook();
        id = answer.first;
        name = answer.second;
    } else {
        std::unique_ptr<TFrm_Clt_TreeList> tree(new TFrm_Clt_TreeList(this));
        tree->PickMode = 1;
        tree->KeyField = m_customer ? QStringLiteral("customertypeid") : QStringLiteral("providertypeid");
        tree->TableName = m_customer ? QStringLiteral("aa_customertype") : QStringLiteral("aa_providertype");
        tree->setWindowTitle(m_customer ? QStringLiteral("客户分类") : QStringLiteral("外协分类"));
        tree->SetPickMode();
        tree->exec();
        if (tree->Picked) {
            if (QTreeWidgetItem *item = tree->SelectedNode()) {
                const NODEDATA d = NodeData(item);
                id = d.id;
                name = d.name;
            }
        }
    }
    if (id == -1 && name.isEmpty())
        return;
    if (id <= 0) {
        // The root 全部 clears the category.
        id = 0;
        name.clear();
    }
    BatchKind = -20;
    BatchTextField = m_customer ? QStringLiteral("by_customertype") : QStringLiteral("by_providertype");
    BatchText = name;
    BatchValueId = id;
    BatchIdField = m_customer ? QStringLiteral("customertypeid") : QStringLiteral("providertypeid");
    RunBatchUpdate();
}

QVector<TPartnerList::SelectedRow> TPartnerList::SelectedRows() const
{
    QVector<SelectedRow> selected;
    const int keyCol = FDM_Master1.fieldIndex(QStringLiteral("companyid"));
    if (keyCol < 0)
        return selected;
    const QVector<int> order = cxGrid1->rowsInViewOrder();
    for (int row : cxGrid1->checkedRows())
        selected.append({int(order.indexOf(row)), FDM_Master1.value(row, keyCol).toLongLong()});
    return selected;
}

void TPartnerList::RunBatchUpdate()
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString tail = QStringLiteral(",updatetime='") + now + QStringLiteral("',updateop='") + QuoteSql(sOperName)
                         + QLatin1Char('\'');
    QString setList;
    if (BatchKind < 0)
        setList = BatchIdField + QLatin1Char('=') + QString::number(BatchValueId) + tail;
    else
        setList = BatchTextField + QStringLiteral("='") + QuoteSql(BatchText) + QLatin1Char('\'') + tail;
    const QVector<SelectedRow> rows = SelectedRows();
    // The values the list rows take after a successful write, fixed here on the UI thread.
    BatchValues batch;
    batch.kind = BatchKind;
    batch.valueId = BatchValueId;
    batch.idField = BatchIdField;
    batch.textField = BatchTextField;
    batch.text = BatchText;
    batch.from = Cfg.fromText;
    batch.fields = Cfg.fieldList;
    batch.setList = setList;
    StartWorker(this, [this, rows, batch]() {
        QString failures;
        RunBusyTask(
            this, [this](bool b, const QString &t, int m) { SetBusy(b, t, m); }, sWaitSave, 1,
            [this, &failures, rows, batch]() {
                failures = UpdateSelectedRows(rows, batch);
                return QString();
            });
        if (!failures.isEmpty())
            Synchronize(this, [this, failures]() { ShowFailedRows(failures); });
        Synchronize(this, [this, failures]() { emit batchFinished(failures); });
    });
}

QString TPartnerList::UpdateSelectedRows(const QVector<SelectedRow> &rows, const BatchValues &batch)
{
    const int kind = batch.kind;
    const QString &idField = batch.idField, &textField = batch.textField, &text = batch.text;
    const int valueId = batch.valueId;
    const QString &from = batch.from, &fields = batch.fields, &setList = batch.setList;
    QString failed;
    // The 修改 right, tested again inside each row's update.
    const WriteGuard guard{m_customer ? QStringLiteral("0100904") : QStringLiteral("0101204"), nullptr};
    for (int i = int(rows.size()) - 1; i >= 0; --i) {
        const SelectedRow &s = rows[i];
        const QString idCond = QStringLiteral("companyid=") + QString::number(s.key);
        try {
            MemTable unused;
            const QString msg = UpdateRecord(0, &unused, QStringLiteral("aa_company"), setList, idCond,
                                             QStringLiteral("companyid=0"), idCond, from, QStringLiteral("companyid"),
                                             fields, guard);
            if (msg.isEmpty()) {
                Synchronize(this, [&]() {
                    const int row = FDM_Master1.find(QStringLiteral("companyid"), QVariant(s.key));
                    if (row < 0)
                        return;
                    auto put = [this, row](const QString &f, const QVariant &v) {
                        const int c = FDM_Master1.fieldIndex(f);
                        if (c >= 0)
                            FDM_Master1.setValue(row, c, v);
                    };
                    if (kind == -20) {
                        put(textField, text);
                        put(idField, valueId);
                    } else if (kind < 0) {
                        put(idField, valueId);
                    } else {
                        put(textField, text);
                    }
                });
            } else {
                failed += QStringLiteral("序号：") + QString::number(s.line + 1) + QStringLiteral("：") + msg
                          + QStringLiteral("\r\n");
            }
        } catch (const std::exception &e) {
            failed += QStringLiteral("更新失败：") + QString::fromUtf8(e.what()) + QStringLiteral("！\r\n");
            break;
        } catch (...) {
            failed += QStringLiteral("更新失败：") + QStringLiteral("未知错误") + QStringLiteral("！\r\n");
            break;
        }
    }
    return failed;
}
