#include "Clt_DepartmentEdit1.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/ListWindow.h"
#include "core/widgets/MasterEditForm.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

struct DeptSaveInput {
    int saveMode = 0;
    int departmentId = 0;
    QString name, code, controller, billmark, remark;
    bool disabled = false;
    MemTable stored;   // the department as loaded
    QString right;     // the save's right, tested again inside its transaction
};

QString SaveDepartment(const DeptSaveInput &in, MemTable &saved)
{
    const QString u = in.disabled ? QStringLiteral("1") : QStringLiteral("0");
    if (in.saveMode != 2) {
        const QString values = QLatin1Char('\'') + QuoteSql(in.name) + QStringLiteral("','") + QuoteSql(in.code)
                               + QStringLiteral("','") + QuoteSql(in.controller) + QStringLiteral("','")
                               + QuoteSql(in.billmark) + QStringLiteral("','") + QuoteSql(in.remark)
                               + QStringLiteral("',") + u;
        return InsertRecord(1, &saved, QStringLiteral("aa_department"),
                            QStringLiteral("name,namecode,controller,billmark,remark,useflag"), values,
                            QStringLiteral("name='") + QuoteSql(in.name) + QLatin1Char('\''), QStringLiteral("名称"),
                            QStringLiteral("departmentid"), 0, 0, 0, QStringLiteral("aa_department"),
                            QStringLiteral("*"), WriteGuard{in.right, nullptr});
    }
    // A department whose row could not be read (deleted meanwhile) cannot be updated.
    if (in.stored.rowCount() == 0)
        return QStringLiteral("保存失败！该资料不存在！");
    auto stored = [&in](const char *column) { return in.stored.value(0, QLatin1String(column)).toString(); };
    QString set;
    auto add = [&set, &stored](const char *column, const QString &now) {
        if (now != stored(column))
            set += QLatin1String(column) + QStringLiteral("='") + QuoteSql(now) + QStringLiteral("',");
    };
    add("name", in.name);
    add("namecode", in.code);
    add("controller", in.controller);
    add("billmark", in.billmark);
    add("remark", in.remark);
    if (in.disabled != (in.stored.value(0, QStringLiteral("useflag")).toInt() != 0))
        set += QStringLiteral("useflag=") + u + QLatin1Char(',');
    if (set.isEmpty())
        return QStringLiteral("no");
    set.chop(1);
    const QString dup = in.name != stored("name") ? QStringLiteral("name='") + QuoteSql(in.name) + QLatin1Char('\'')
                                                  : NoDuplicateCondition();
    const QString keyCond = QStringLiteral("departmentid=") + QString::number(in.departmentId);
    return UpdateRecord(1, &saved, QStringLiteral("aa_department"), set, keyCond, dup, keyCond,
                        QStringLiteral("aa_department"), QStringLiteral("departmentid"), QStringLiteral("*"),
                        WriteGuard{in.right, nullptr});
}

} // namespace

TFrm_Clt_DepartmentEdit1::TFrm_Clt_DepartmentEdit1(QWidget *owner) : TMasterEditDialog(owner)
{
    const SmallEditForm form = SetupSmallEditForm(this, QStringLiteral("Frm_Clt_DepartmentEdit1"), QStringLiteral("部门资料"),
                                                  QMargins(28, 22, 28, 12), 8, 16);
    QWidget *body = form.panel;
    MasterLineEdits(body, 200, {{&Edit1, "Edit1"}, {&Edit5, "Edit5"}});
    Edit2 = MasterLineEdit(body, "Edit2", 50);
    Edit4 = MasterLineEdit(body, "Edit4", 10);
    Edit3 = MasterLineEdit(body, "Edit3", 255);
    AddFieldRows(form.grid, body,
                 {{QStringLiteral("名称："), Edit1}, {QStringLiteral("助记码："), Edit5}, {QStringLiteral("负责人："), Edit2},
                  {QStringLiteral("单据代号："), Edit4}, {QStringLiteral("备注："), Edit3}},
                 1);
    CheckBox1 = MasterCheckBox(body, "CheckBox1", QStringLiteral("停用标志"));
    form.grid->addWidget(CheckBox1, 5, 1);
    form.grid->setRowStretch(6, 1);
    FillMnemonicOnFocusOut(Edit1, Edit5);
    AddRuledSaveFoot(this, form.root, BitBtn1, BitBtn2, BitBtn3);
    resize(347, 336);

    // Enter moves on: name, mnemonic, person in charge, bill mark, remark, then the first button
    // that may be pressed.
    SetEnterChain({Edit1, Edit5, Edit2, Edit4, Edit3}, true);
    ConnectSaveButtons(&EditFlag, [this]() { CheckDepartment(); });
}

void TFrm_Clt_DepartmentEdit1::FormShow()
{
    EnableSaveButtons(QStringLiteral("0100303"), QStringLiteral("0100304"));
    DepartmentId = OpenedKey(EditFlag, QStringLiteral("departmentid"));
    LoadDepartment();
}

void TFrm_Clt_DepartmentEdit1::LoadDepartment()
{
    LoadEditRow(
        QStringLiteral("aa_department"), QStringLiteral("*"), QStringLiteral("departmentid"), DepartmentId,
        [this]() {
            if (EditFlag != 0 && FDM_Edit1.rowCount() > 0) {
                Edit1->setText(FDM_Edit1.value(0, QStringLiteral("name")).toString());
                Edit5->setText(FDM_Edit1.value(0, QStringLiteral("namecode")).toString());
                Edit2->setText(FDM_Edit1.value(0, QStringLiteral("controller")).toString());
                Edit4->setText(FDM_Edit1.value(0, QStringLiteral("billmark")).toString());
                Edit3->setText(FDM_Edit1.value(0, QStringLiteral("remark")).toString());
                CheckBox1->setChecked(FDM_Edit1.value(0, QStringLiteral("useflag")).toInt() != 0);
            } else {
                ClearFields();
            }
        },
        Edit1, [this]() { emit loaded(); });
}

void TFrm_Clt_DepartmentEdit1::ClearFields()
{
    for (QLineEdit *e : {Edit1, Edit5, Edit2, Edit4, Edit3})
        e->clear();
    CheckBox1->setChecked(false);
}

void TFrm_Clt_DepartmentEdit1::CheckDepartment()
{
    if (Edit1->text().isEmpty()) {
        ShowInfo(QStringLiteral("名称不能为空，请重新输入！"), this);
        Edit1->setFocus();
        return;
    }
    const DeptSaveInput in{SaveMode,      DepartmentId,  Edit1->text(), Edit5->text(),          Edit2->text(),
                           Edit4->text(), Edit3->text(), CheckBox1->isChecked(), FDM_Edit1, SaveRight()};
    HandOverSave(SaveMode, [in](MemTable &saved) { return SaveDepartment(in, saved); }, Edit1, [this]() {
        ClearFields();
        ContinueAdding(EditFlag, DepartmentId);
    });
}
