#include "AA_UnitEdit1.h"
#include "AA_CalcformulaEdit1.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/MasterEditForm.h"
#include "core/widgets/ListWindow.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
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

    QVBoxLayout *root = SetupSmallEditDialog(this, QStringLiteral("Frm_AA_UnitEdit1"), QStringLiteral("计量单位资料"));

    auto *panel = new QWidget(this);
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(24, 18, 24, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);
    auto edit = [panel](const char *name, int maxLen) {
        auto *e = new QLineEdit(panel);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(maxLen);
        return e;
    };
    auto label = [panel](const QString &text) {
        auto *l = new QLabel(text, panel);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    Edit1 = edit("Edit1", 200);
    Edit5 = edit("Edit5", 200);
    Edit2 = edit("Edit2", 50);
    Edit2->setReadOnly(true);
    Edit2->setToolTip(QStringLiteral("点击编辑计算公式"));
    Edit2->setPlaceholderText(QStringLiteral("点击编辑计算公式"));
    SpeedButton3 = new QToolButton(panel);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton3->setText(QStringLiteral("编辑计算公式"));
    SpeedButton3->setCursor(Qt::PointingHandCursor);
    SpeedButton3->setMinimumHeight(24);
    Edit3 = edit("Edit3", 255);
    CheckBox2 = new QCheckBox(QStringLiteral("默认标志"), panel);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox1 = new QCheckBox(QStringLiteral("停用标志"), panel);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));

    auto *nameLabel = label(QStringLiteral("名称："));
    nameLabel->setStyleSheet(QStringLiteral("color:#c00000"));
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(Edit1, 0, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("助记码：")), 1, 0);
    grid->addWidget(Edit5, 1, 1, 1, 2);
    grid->addWidget(label(QStringLiteral("金额计算公式：")), 2, 0);
    grid->addWidget(Edit2, 2, 1);
    grid->addWidget(SpeedButton3, 2, 2);
    grid->addWidget(label(QStringLiteral("备注：")), 3, 0);
    grid->addWidget(Edit3, 3, 1, 1, 2);
    auto *flags = new QHBoxLayout;
    flags->setSpacing(24);
    flags->addWidget(CheckBox2);
    flags->addWidget(CheckBox1);
    flags->addStretch(1);
    grid->addLayout(flags, 4, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    root->addWidget(panel, 1);

    QWidget *bar = nullptr;
    QHBoxLayout *buttons = AddDialogButtonBar(this, root, &bar);
    buttons->addStretch(1);
    AddBarSaveButtons(bar, buttons, BitBtn1, BitBtn2, BitBtn3);
    setFixedSize(470, 290);

    for (QLineEdit *e : {Edit1, Edit5, Edit2, Edit3})
        e->installEventFilter(this);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFrm_AA_UnitEdit1::SpeedButton3Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_AA_UnitEdit1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_AA_UnitEdit1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrm_AA_UnitEdit1::FormShow()
{
    BitBtn1->setEnabled(HasRight(QStringLiteral("0100203")));
    BitBtn2->setEnabled(HasRight(QStringLiteral("0100204")));
    RecordId = 0;
    if (OpenMode == 1 && TargetView && TargetView->table()) {
        const int row = TargetView->currentRow();
        if (row >= 0)
            RecordId = int(TargetView->table()->value(row, QStringLiteral("unitid")).toLongLong());
    }
    startLoad();
}

void TFrm_AA_UnitEdit1::startLoad()
{
    const int id = RecordId;
    StartWorker(this, [this, id]() {
        RunBusyTask(
            this, [this](bool b, const QString &t, int) { SetEditBusy(b, t); }, sWaitLoad, 0,
            [this, id]() {
                MemTable row;
                RunQuery(row, qmOrdered, QStringLiteral("aa_unit"), QStringLiteral("*"), QStringLiteral("unitid asc"),
                         0, QString(), 1, QStringLiteral("unitid=") + QString::number(id));
                Synchronize(this, [this, &row]() {
                    FDM_Edit1 = row;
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
                });
                return QString();
            });
        Synchronize(this, [this]() {
            focusName();
            emit loaded();
        });
    });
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

void TFrm_AA_UnitEdit1::focusName()
{
    Edit1->setFocus();
    Edit1->setCursorPosition(int(Edit1->text().size()));
}

bool TFrm_AA_UnitEdit1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        // Leaving the name or mnemonic box with an empty mnemonic fills it from the name.
        if ((watched == Edit1 || watched == Edit5) && Edit5->text().isEmpty() && !Edit1->text().isEmpty())
            Edit5->setText(PinyinInitials(Edit1->text()));
    } else if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            if (watched == Edit1) {
                Edit5->setFocus();
            } else if (watched == Edit5) {
                Edit2->setFocus();
            } else if (watched == Edit2) {
                Edit3->setFocus();
            } else if (watched == Edit3) {
                for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3}) {
                    if (b->isEnabled()) {
                        b->setFocus();
                        break;
                    }
                }
            } else {
                return TMasterEditDialog::eventFilter(watched, event);
            }
            return true;
        }
    }
    return TMasterEditDialog::eventFilter(watched, event);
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

void TFrm_AA_UnitEdit1::BitBtn1Click()
{
    SaveMode = 0;
    save();
}

void TFrm_AA_UnitEdit1::BitBtn2Click()
{
    SaveMode = OpenMode + 1;
    save();
}

QString TFrm_AA_UnitEdit1::SaveUnit(int saveMode, int recordId, const UnitInput &in, const MemTable &loaded,
                                    MemTable &saved)
{
    const QString nameCond = QStringLiteral("name='") + QuoteSql(in.name) + QLatin1Char('\'');
    if (saveMode == 0 || saveMode == 1) {
        const QString values = QLatin1Char('\'') + QuoteSql(in.name) + QStringLiteral("','") + QuoteSql(in.namecode)
                               + QStringLiteral("','") + QuoteSql(in.formula) + QStringLiteral("','")
                               + QuoteSql(in.remark) + QStringLiteral("',") + flagText(in.defaultFlag)
                               + QLatin1Char(',') + flagText(in.useFlag);
        return InsertRecord(1, &saved, QStringLiteral("aa_unit"),
                            QStringLiteral("name,namecode,calcformula,remark,defaultflag,useflag"), values, nameCond,
                            QStringLiteral("名称"), QStringLiteral("unitid"), 0, 0, 0, QStringLiteral("aa_unit"),
                            QStringLiteral("*"));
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
                        QStringLiteral("unitid"), QStringLiteral("*"));
}

void TFrm_AA_UnitEdit1::save()
{
    if (IsBusy())
        return;
    if (Edit1->text().isEmpty()) {
        ShowInfo(QStringLiteral("名称不能为空，请重新输入！"), this);
        focusName();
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

    SaveEditRequest req = EditRequest(mode);
    req.save = [mode, id, in, loaded](MemTable &saved) { return SaveUnit(mode, id, in, loaded, saved); };
    req.targetRow = (mode == 2 && TargetView) ? TargetView->currentRow() : -1;
    req.firstEdit = Edit1;
    req.afterSave = [this, mode](const MemTable &saved) {
        // After 保存新增 the row goes; the dialog stays in its mode for the next unit.
        if (mode == 0)
            FDM_Edit1.emptyRows();
        else
            FDM_Edit1 = saved;
        emit saveFinished();
    };
    req.clearForNew = [this]() {
        // From here on the editor adds units: a later 保存退出 inserts too, and never writes the
        // shown values over the unit it was opened for.
        OpenMode = 0;
        RecordId = 0;
        clearForNew();
    };
    SaveEditWorker(req);
}
