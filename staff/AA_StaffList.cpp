#include "AA_StaffList.h"

#include "core/InUse.h"

#include "AA_StaffEdit1.h"
#include "core/DataAccess.h"
#include "core/TextUtils.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/TreeBuilder.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

using vdb::MemTable;

namespace {
const QString kRoot = QStringLiteral("全部");
constexpr int kDeptIdRole = Qt::UserRole + 1;
}

TFrm_AA_StaffList::TFrm_AA_StaffList(QWidget *owner) : TMasterListWindow(owner)
{
    setObjectName(QStringLiteral("Frm_AA_StaffList"));
    setWindowTitle(QStringLiteral("员工目录"));
    Cfg.layoutName = QStringLiteral("员工目录主项");
    Cfg.fromText = QStringLiteral("aa_staff a");
    Cfg.fieldList = QStringLiteral("staffid");
    Cfg.orderBy = QStringLiteral("staffid asc");
    Cfg.keyColumn = QStringLiteral("staffid");
    Cfg.deleteTable = QStringLiteral("aa_staff");
    Cfg.deleteRight = QStringLiteral("0100405");
    Cfg.deleteRefusal = [](vdb::Connection &con, qlonglong key) { return StaffDeleteRefusal(con, int(key)); };
    Cfg.exportRight = QStringLiteral("0100406");
    Cfg.rightMenuPath = QStringLiteral("基础数据->员工资料->员工目录");
    // The query fetches the key and the layout's columns.
    Cfg.build.fieldList = &Cfg.fieldList;
    Cfg.build.fieldListStart = QStringLiteral("staffid");
    Cfg.build.footers = false;
    SetSearchItems(MasterSearchItems(
        QStringLiteral(" ((a.name like '%%1%' or a.namecode like '%%1%') or a.tablecode like '%%1%' or"
                       " a.phone like '%%1%' or a.adr like '%%1%' or a.remark like '%%1%')"),
        QStringLiteral("按员工编号查询"), QStringLiteral("按员工姓名查询"),
        {{QStringLiteral("按联系电话查询"), QStringLiteral(" (a.phone like '%%1%')")},
         {QStringLiteral("按地址查询"), QStringLiteral(" (a.adr like '%%1%')")},
         {QStringLiteral("按备注查询"), QStringLiteral(" a.remark like '%%1%'")}}));

    // ---- left: departments and the employment state; 新增 and 修改 ----
    PopupMenu1 = SetupMasterPage(QStringLiteral("部门"), QStringLiteral("在职"), QStringLiteral("离职"),
                                 QStringLiteral("PopupMenu1"), false, [this]() { LoadDepartmentTree(); });

    SetupList();
}

void TFrm_AA_StaffList::OpenEditor(int editFlag)
{
    std::unique_ptr<TFrm_AA_StaffEdit1> dlg(CreateEditor(editFlag));
    if (dlg)
        dlg->exec();
}

QString TFrm_AA_StaffList::SelectedDepartment() const
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (!item || !item->parent())
        return QString();
    return item->text(0);
}

QString TFrm_AA_StaffList::ExtraWhere()
{
    QString where;
    if (!RadioButton1->isChecked())
        where += RadioButton2->isChecked() ? QStringLiteral(" and a.useflag=0") : QStringLiteral(" and a.useflag=1");
    const QString dept = SelectedDepartment();
    if (TreeView1->currentItem() && TreeView1->currentItem()->parent())
        where += QStringLiteral(" and a.department_name='") + QuoteSql(dept) + QStringLiteral("'");
    return where;
}

TFrm_AA_StaffEdit1 *TFrm_AA_StaffList::CreateEditor(int editFlag)
{
    auto *dlg = NewEditor<TFrm_AA_StaffEdit1>(editFlag, QStringLiteral("0100403"), QStringLiteral("0100404"));
    if (!dlg)
        return nullptr;
    dlg->EditFlag = editFlag;
    dlg->PresetDepartment = editFlag == 0 ? SelectedDepartment() : QString();
    return dlg;
}

void TFrm_AA_StaffList::LoadDepartmentTree()
{
    SetIndicatorBusy(AID_Tree, true);
    StartWorker(this, [this]() {
        auto depts = std::make_shared<MemTable>();
        try {
            RunQuery(*depts, qmOrdered, QStringLiteral("aa_department"), QStringLiteral("departmentid,name"),
                     QStringLiteral("name collate PINYIN asc"), 0, QString(), 1, QStringLiteral("useflag=0"));
        } catch (...) {
        }
        Synchronize(this, [this, depts]() {
            // Each node carries its department's key and name as item data: they go with the node.
            TreeView1->clear();
            const QIcon icon = TreeNodeIcon();
            auto *root = new QTreeWidgetItem(TreeView1, {kRoot});
            root->setIcon(0, icon);
            for (int r = 0; r < depts->rowCount(); ++r) {
                auto *node = new QTreeWidgetItem(root, {depts->value(r, QStringLiteral("name")).toString()});
                node->setIcon(0, icon);
                node->setData(0, kDeptIdRole, depts->value(r, QStringLiteral("departmentid")));
            }
            TreeView1->expandAll();
            SetIndicatorBusy(AID_Tree, false);
            emit treeLoaded();
        });
    });
}
