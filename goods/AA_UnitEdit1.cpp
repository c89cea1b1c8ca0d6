#include "AA_UnitEdit1.h"
#include "AA_CalcformulaEdit1.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/MasterEditForm.h"
#include "core/widgets/ListWindow.h"
#include "platform/grid/DataGrid.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

const QString kDefaultFormula = QStringLiteral("数量*单价");

QString flagText(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

} // namespace

TFrm_AA_UnitEdit1::TFrm_AA_UnitEdit1(QWidget *owner) : TMasterEditDialog(owner)
{
    UseCloseOnEscape();
    BusyCountsWorkers = true;
    CloseGuard = Guard::Busy;
    DetachOnClose = true;

    const SmallEditForm form = SetupSmallEditForm(this, QStringLiteral("Frm_AA_UnitEdit1"), QStringLiteral("计量单位资料"),
                                                  QMargins(24, 18, 24, 12), 8, 10);
    QWidget *panel = form.panel;
    MasterLineEdits(panel, 200, {{&Edit1, "Edit1"}, {&Edit5, "Edit5"}});
    Edit2 = MasterLineEdit(panel, "Edit2", 50);
    Edit2->setReadOnly(true);
    Edit2->setToolTip(QStringLiteral("点击编辑计算公式"));
    Edit2->setPlaceholderText(QStringLiteral("点击编辑计算公式"));
    SpeedButton3 = new QToolButton(panel);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("编辑计算公式"));
    SpeedButton3->setCursor(Qt::PointingHandCursor);
    SpeedButton3->setMinimumHeight(24);
    Edit3 = MasterLineEdit(panel, "Edit3", 255);
    CheckBox2 = MasterCheckBox(panel, "CheckBox2", QStringLiteral("默认标志"));
    CheckBox1 = MasterCheckBox(panel, "CheckBox1", QStringLiteral("停用标志"));
    AddFieldRows(form.grid, panel,
                 {{QStringLiteral("名称："), Edit1, true, 2}, {QStringLiteral("助记码："), Edit5, false, 2},
                  {QStringLiteral("金额计算公式："), Edit2}, {QStringLiteral("备注："), Edit3, false, 2}},
                 1, 0, SmallFieldLabel);
    form.grid->addWidget(SpeedButton3, 2, 2);
    AddCheckRow(form.grid, 4, 1, 2, {CheckBox2, CheckBox1});
    AddBarSaveFoot(this, form.root, BitBtn1, BitBtn2, BitBtn3);
    setFixedSize(470, 290);

    SetEnterChain({Edit1, Edit5, Edit2, Edit3}, true);
    FillMnemonicOnFocusOut(Edit1, Edit5);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFrm_AA_UnitEdit1::SpeedButton3Click);
    ConnectSaveButtons(&OpenMode, [this]() { save(); });
}

void TFrm_AA_UnitEdit1::FormShow()
{
    EnableSaveButtons(QStringLiteral("0100203"), QStringLiteral("0100204"));
    RecordId = OpenMode == 1 ? TargetKey(QStringLiteral("unitid")) : 0;
    LoadEditRow(
        QStringLiteral("aa_unit"), QStringLiteral("*"), QStringLiteral("unitid"), RecordId,
        [this]() {
            if (OpenMode == 0 || FDM_Edit1.isEmpty()) {
                clearForNew();
            } else {
                Edit1->setText(FDM_Edit1.value(0, QStringLiteral("name")).toString());
                Edit5->setText(FDM_Edit1.value(0, QStringLiteral("namecode")).toString());
                Edit2->setText(FDM_Edit1.value(0, QStringLiteral("calcformula")).toString());
                Edit3->setText(FDM_Edit1.value(0, QStringLiteral("remark")).toString());
                CheckBox2->setChecked(FDM_Edit1.value(0, QStringLiteral("defaultflag")).toInt() != 0);
                CheckBox1->setChecked(FDM_Edit1.value(0, QStringLiteral("useflag")).toInt() != 0);
            }
        },
        Edit1, [this]() { emit loaded(); });
}

void TFrm_AA_UnitEdit1::clearForNew()
{
    Edit1->clear();
    Edit5->clear();
    Edit3->clear();
    Edit2->setText(kDefaultFormula);
    CheckBox2->setChecked(false);
    CheckBox1->setChecked(false);
}

void TFrm_AA_UnitEdit1::SpeedButton3Click()
{
    auto *dlg = new TFrm_AA_CalcformulaEdit1(this);
    dlg->RichEdit1->setPlainText(Edit2->text());
    dlg->exec();
    if (dlg->Accepted)
        Edit2->setText(TrimFormula(dlg->RichEdit1->toPlainText()));
    delete dlg;
}

QString TFrm_AA_UnitEdit1::SaveUnit(int saveMode, int recordId, const UnitInput &in, const MemTable &loaded,
                                    MemTable &saved, const QString &right)
{
    const WriteGuard guard{right, nullptr};
    const QString nameCond = QStringLiteral("name='") + QuoteSql(in.name) + QLatin1Char('\'');
    if (saveMode == 0 || saveMode == 1) {
        const QString values = QLatin1Char('\'') + QuoteSql(in.name) + QStringLiteral("','") + QuoteSql(in.namecode)
                               + QStringLiteral("','") + QuoteSql(in.formula) + QStringLiteral("','")
                               + QuoteSql(in.remark) + QStringLiteral("',") + flagText(in.defaultFlag)
                               + QLatin1Char(',') + flagText(in.useFlag);
        return InsertRecord(1, &saved, QStringLiteral("aa_unit"),
                            QStringLiteral("name,namecode,calcformula,remark,defaultflag,useflag"), values, nameCond,
                            QStringLiteral("名称"), QStringLiteral("unitid"), 0, 0, 0, QStringLiteral("aa_unit"),
                            QStringLiteral("*"), guard);
    }
    auto text = [&loaded](const char *field) {
        return loaded.isEmpty() ? QString() : loaded.value(0, QLatin1String(field)).toString();
    };
    auto flag = [&loaded](const char *field) {
        return !loaded.isEmpty() && loaded.value(0, QLatin1String(field)).toInt() != 0;
    };
    const bool nameChanged = in.name != text("name");
    QString set;
    if (nameChanged)
        set += QStringLiteral("name='") + QuoteSql(in.name) + QStringLiteral("',");
    if (in.namecode != text("namecode"))
        set += QStringLiteral("namecode='") + QuoteSql(in.namecode) + QStringLiteral("',");
    if (in.formula != text("calcformula"))
        set += QStringLiteral("calcformula='") + QuoteSql(in.formula) + QStringLiteral("',");
    if (in.remark != text("remark"))
        set += QStringLiteral("remark='") + QuoteSql(in.remark) + QStringLiteral("',");
    if (in.defaultFlag != flag("defaultflag"))
        set += QStringLiteral("defaultflag=") + flagText(in.defaultFlag) + QLatin1Char(',');
    if (in.useFlag != flag("useflag"))
        set += QStringLiteral("useflag=") + flagText(in.useFlag) + QLatin1Char(',');
    if (set.isEmpty()) {
        // Nothing to write: the opener's row is written over with the unit as loaded.
        saved = loaded;
        return QStringLiteral("no");
    }
    set.chop(1);
    const QString idCond = QStringLiteral("unitid=") + QString::number(recordId);
    return UpdateRecord(1, &saved, QStringLiteral("aa_unit"), set, idCond,
                        nameChanged ? nameCond : NoDuplicateCondition(), idCond, QStringLiteral("aa_unit"),
                        QStringLiteral("unitid"), QStringLiteral("*"), guard);
}

void TFrm_AA_UnitEdit1::save()
{
    if (IsBusy())
        return;
    if (Edit1->text().isEmpty()) {
        ShowInfo(QStringLiteral("名称不能为空，请重新输入！"), this);
        FocusAtEnd(Edit1);
        return;
    }
    if (Edit2->text().isEmpty())
        Edit2->setText(kDefaultFormula);
    UnitInput in;
    in.name = Edit1->text();
    in.namecode = Edit5->text();
    in.formula = Edit2->text();
    in.remark = Edit3->text();
    in.defaultFlag = CheckBox2->isChecked();
    in.useFlag = CheckBox1->isChecked();
    const int mode = SaveMode;
    const int id = RecordId;
    const MemTable loaded = FDM_Edit1;
    const QString right = SaveRight();

    StartEditSave(
        mode, (mode == 2 && TargetView) ? TargetView->currentRow() : -1, Edit1,
        [mode, id, in, loaded, right](MemTable &saved) { return SaveUnit(mode, id, in, loaded, saved, right); },
        [this, mode](const MemTable &saved) {
            // After 保存新增 the row goes; the dialog goes on adding the next unit.
            if (mode == 0)
                FDM_Edit1.emptyRows();
            else
                FDM_Edit1 = saved;
            emit saveFinished();
        },
        [this]() {
            ContinueAdding(OpenMode, RecordId);
            clearForNew();
        });
}
