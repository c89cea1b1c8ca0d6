#include "Clt_DepartmentList.h"

#include "core/InUse.h"

#include "Clt_DepartmentEdit1.h"
#include "platform/grid/DataGrid.h"

#include <QHeaderView>
#include <QShowEvent>
#include <QTableView>

using vgrid::EditorKind;
using vgrid::GridColumn;

TFrm_Clt_DepartmentList::TFrm_Clt_DepartmentList(QWidget *owner) : TModalListDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_DepartmentList"));
    setWindowTitle(QStringLiteral("部门目录"));
    RightMenuPath = QStringLiteral("基础数据->员工资料->部门目录");
    AddRight = QStringLiteral("0100303");
    EditRight = QStringLiteral("0100304");
    DeleteRight = QStringLiteral("0100305");
    DeleteRefusal = [](vdb::Connection &con, qlonglong key) { return DepartmentDeleteRefusal(con, int(key)); };
    ExportRight = QStringLiteral("0100306");

    GridColumn use = GridColumn::text(QStringLiteral("useflag"), QStringLiteral("停用标志"), 80, true);
    use.editor = EditorKind::CheckBox;
    cxGrid1->setColumns({GridColumn::text(QStringLiteral("name"), QStringLiteral("名称"), 150),
                         GridColumn::text(QStringLiteral("namecode"), QStringLiteral("助记码"), 80, true),
                         GridColumn::text(QStringLiteral("controller"), QStringLiteral("负责人"), 80, true),
                         GridColumn::text(QStringLiteral("billmark"), QStringLiteral("单据代号"), 80, true),
                         GridColumn::text(QStringLiteral("remark"), QStringLiteral("备注"), 160, true), use});
    resize(734, 551);
}

void TFrm_Clt_DepartmentList::showEvent(QShowEvent *e)
{
    TModalListDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        StartLoad();
    }
}

void TFrm_Clt_DepartmentList::OpenEditor(int editFlag)
{
    TFrm_Clt_DepartmentEdit1 editor(this);
    editor.EditFlag = editFlag;
    editor.TargetView = cxGrid1;
    editor.exec();
}
