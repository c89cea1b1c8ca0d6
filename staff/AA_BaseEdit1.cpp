#include "AA_BaseEdit1.h"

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
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

// What a save needs, copied from the controls on the UI thread before the worker starts.
struct DictSaveInput {
    int saveMode = 0;
    int itemId = 0;
    int typeFlag = -1;
    QString table, nameColumn, keyColumn, itemLabel;
    QString name, code;
    bool isDefault = false, disabled = false;
    MemTable stored;   // the item as loaded
    QString right;     // the save's right, tested again inside its transaction
};

QString SaveDictItem(const DictSaveInput &in, MemTable &saved)
{
    const QString d = in.isDefault ? QStringLiteral("1") : QStringLiteral("0");
    const QString u = in.disabled ? QStringLiteral("1") : QStringLiteral("0");
    const QString name = QuoteSql(in.name);
    const QString code = QuoteSql(in.code);
    if (in.saveMode != 2) {
        QString columns, values, dup;
        if (in.typeFlag >= 0) {
            const QString t = QString::number(in.typeFlag);
            columns = in.nameColumn + QStringLiteral(",namecode,typeflag,defaultflag,useflag");
            values = QLatin1Char('\'') + name + QStringLiteral("','") + code + QStringLiteral("',") + t
                     + QLatin1Char(',') + d + QLatin1Char(',') + u;
            dup = QStringLiteral("name='") + name + QStringLiteral("' and typeflag=") + t;
        } else {
            columns = in.nameColumn + QStringLiteral(",namecode,defaultflag,useflag");
            values = QLatin1Char('\'') + name + QStringLiteral("','") + code + QStringLiteral("',") + d
                     + QLatin1Char(',') + u;
            dup = QStringLiteral("name='") + name + QLatin1Char('\'');
        }
        return InsertRecord(1, &saved, in.table, columns, values, dup, in.itemLabel, in.keyColumn, 0, 0, 0, in.table,
                            QStringLiteral("*"), WriteGuard{in.right, nullptr});
    }
    // An item whose row could not be read (deleted meanwhile) cannot be updated.
    if (in.stored.rowCount() == 0)
        return QStringLiteral("保存失败！该资料不存在！");
    const bool nameChanged = in.name != in.stored.value(0, QStringLiteral("name")).toString();
    const bool codeChanged = in.code != in.stored.value(0, QStringLiteral("namecode")).toString();
    const bool defaultChanged = in.isDefault != (in.stored.value(0, QStringLiteral("defaultflag")).toInt() != 0);
    const bool disabledChanged = in.disabled != (in.stored.value(0, QStringLiteral("useflag")).toInt() != 0);
    if (!nameChanged && !codeChanged && !defaultChanged && !disabledChanged)
        return QStringLiteral("no");
    QString set;
    if (nameChanged)
        set += QStringLiteral("name='") + name + QStringLiteral("',");
    if (codeChanged)
        set += QStringLiteral("namecode='") + code + QStringLiteral("',");
    if (defaultChanged)
        set += QStringLiteral("defaultflag=") + d + QLatin1Char(',');
    if (disabledChanged)
        set += QStringLiteral("useflag=") + u + QLatin1Char(',');
    set.chop(1);
    QString dup;
    if (nameChanged) {
        dup = QStringLiteral("name='") + name + QLatin1Char('\'');
        if (in.typeFlag >= 0)
            dup += QStringLiteral(" and typeflag=") + QString::number(in.typeFlag);
    } else {
        dup = NoDuplicateCondition();
    }
    const QString keyCond = in.keyColumn + QLatin1Char('=') + QString::number(in.itemId);
    return UpdateRecord(1, &saved, in.table, set, keyCond, dup, keyCond, in.table, in.keyColumn, QStringLiteral("*"),
                        WriteGuard{in.right, nullptr});
}

} // namespace

TFrm_AA_BaseEdit1::TFrm_AA_BaseEdit1(QWidget *owner) : TMasterEditDialog(owner)
{
    // The title is the item's label, set at each show.
    const SmallEditForm form =
        SetupSmallEditForm(this, QStringLiteral("Frm_AA_BaseEdit1"), QString(), QMargins(28, 18, 28, 8), 8, 10);
    QWidget *body = form.panel;
    QGridLayout *grid = form.grid;
    Label4 = MasterFieldLabel(body, QString());
    Label4->setObjectName(QStringLiteral("Label4"));
    Edit1 = MasterLineEdit(body, "Edit1", 50);
    Label1 = MasterFieldLabel(body, QStringLiteral("助记码："));
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit2 = MasterLineEdit(body, "Edit2", 50);
    FillMnemonicOnFocusOut(Edit1, Edit2);
    CheckBox2 = MasterCheckBox(body, "CheckBox2", QStringLiteral("默认标志"));
    CheckBox1 = MasterCheckBox(body, "CheckBox1", QStringLiteral("停用标志"));
    grid->addWidget(Label4, 0, 0);
    grid->addWidget(Edit1, 0, 1);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    AddCheckRow(grid, 2, 1, 1, {CheckBox2, CheckBox1});
    grid->setColumnStretch(1, 1);
    AddRuledSaveFoot(this, form.root, BitBtn1, BitBtn2, BitBtn3);
    resize(347, 163);

    // Enter moves on: name, mnemonic, then the first button that may be pressed.
    SetEnterChain({Edit1, Edit2}, true);
    ConnectSaveButtons(&EditFlag, [this]() { CheckDictItem(); });
}

int TFrm_AA_BaseEdit1::TypeFlagOf(const QString &dictCaption)
{
    if (dictCaption == QStringLiteral("单据备注") || dictCaption == QStringLiteral("收款项目"))
        return 0;
    if (dictCaption == QStringLiteral("单据说明") || dictCaption == QStringLiteral("付款项目"))
        return 1;
    return -1;
}

void TFrm_AA_BaseEdit1::FormShow()
{
    EnableSaveButtons(QStringLiteral("0100103"), QStringLiteral("0100104"));
    if (DictCaption == QStringLiteral("常用短信") || DictCaption == QStringLiteral("单据备注")
        || DictCaption == QStringLiteral("单据说明")) {
        Edit1->setMaxLength(255);
        Edit2->setMaxLength(255);
    }
    Label4->setText(ItemLabel + QStringLiteral("："));
    setWindowTitle(ItemLabel);
    ItemId = OpenedKey(EditFlag, KeyColumn);
    LoadDictItem();
}

void TFrm_AA_BaseEdit1::LoadDictItem()
{
    LoadEditRow(
        TableName, QStringLiteral("*"), KeyColumn, ItemId,
        [this]() {
            if (EditFlag != 0 && FDM_Edit1.rowCount() > 0) {
                Edit1->setText(FDM_Edit1.value(0, QStringLiteral("name")).toString());
                Edit2->setText(FDM_Edit1.value(0, QStringLiteral("namecode")).toString());
                CheckBox2->setChecked(FDM_Edit1.value(0, QStringLiteral("defaultflag")).toInt() != 0);
                CheckBox1->setChecked(FDM_Edit1.value(0, QStringLiteral("useflag")).toInt() != 0);
            } else {
                ClearFields();
            }
        },
        Edit1, [this]() { emit loaded(); });
}

void TFrm_AA_BaseEdit1::ClearFields()
{
    Edit1->clear();
    Edit2->clear();
    CheckBox2->setChecked(false);
    CheckBox1->setChecked(false);
}

void TFrm_AA_BaseEdit1::CheckDictItem()
{
    if (Edit1->text().isEmpty()) {
        ShowInfo(ItemLabel + QStringLiteral("不能为空，请重新输入！"), this);
        Edit1->setFocus();
        return;
    }
    const DictSaveInput in{SaveMode,     ItemId,        TypeFlagOf(DictCaption), TableName,
                           NameColumn,   KeyColumn,     ItemLabel,               Edit1->text(),
                           Edit2->text(), CheckBox2->isChecked(), CheckBox1->isChecked(), FDM_Edit1,
                           SaveRight()};
    HandOverSave(SaveMode, [in](MemTable &saved) { return SaveDictItem(in, saved); }, Edit1, [this]() {
        ClearFields();
        ContinueAdding(EditFlag, ItemId);
    });
}
