#include "PR_PrintCfgEdit1.h"
#include "PrintEngine.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"
#include "platform/report/ReportUi.h"
#include "platform/report/TemplateIO.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <memory>

namespace {

QLabel *caption(const QString &text, QWidget *parent, bool grey = false)
{
    auto *l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (grey) l->setStyleSheet(QStringLiteral("color:#6b7280;"));
    return l;
}

} // namespace

TFrm_PR_PrintCfgEdit1::TFrm_PR_PrintCfgEdit1(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("打印资料"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(18, 16, 18, 14);
    lay->setSpacing(12);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setMaxVisibleItems(20);
    ComboBox1->setEnabled(false);
    Edit1 = new QLineEdit(this);
    Edit1->setMaxLength(50);
    Edit2 = new QLineEdit(this);
    Edit2->setMaxLength(50);
    Edit4 = new QLineEdit(this);
    Edit4->setMaxLength(50);
    Edit3 = new QLineEdit(this);
    Edit3->setReadOnly(true);
    Edit3->setStyleSheet(QStringLiteral("QLineEdit{color:#6b7280;background:#f3f4f6;}"));
    CheckBox1 = new QCheckBox(QStringLiteral("默认样式"), this);
    for (QWidget *w : {static_cast<QWidget *>(ComboBox1), static_cast<QWidget *>(Edit1), static_cast<QWidget *>(Edit2),
                       static_cast<QWidget *>(Edit4), static_cast<QWidget *>(Edit3)})
        w->setMinimumWidth(260);

    grid->addWidget(caption(QStringLiteral("样式类型："), this, true), 0, 0);
    grid->addWidget(ComboBox1, 0, 1);
    grid->addWidget(caption(QStringLiteral("样式名称："), this), 1, 0);
    grid->addWidget(Edit1, 1, 1);
    grid->addWidget(caption(QStringLiteral("自定义抬头："), this), 2, 0);
    grid->addWidget(Edit2, 2, 1);
    grid->addWidget(caption(QStringLiteral("说明："), this), 3, 0);
    grid->addWidget(Edit4, 3, 1);
    grid->addWidget(caption(QStringLiteral("打印文件名称："), this, true), 4, 0);
    grid->addWidget(Edit3, 4, 1);
    grid->addWidget(CheckBox1, 5, 1);
    lay->addLayout(grid);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("保存(&S)"), this);
    BitBtn3 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("取消(&C)"), this);
    BitBtn2->setMinimumWidth(96);
    BitBtn3->setMinimumWidth(96);
    BitBtn2->setAutoDefault(false);
    BitBtn3->setAutoDefault(false);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    lay->addLayout(buttons);

    setTabOrder(ComboBox1, Edit1);
    setTabOrder(Edit1, Edit2);
    setTabOrder(Edit2, Edit4);
    setTabOrder(Edit4, Edit3);
    setTabOrder(Edit3, CheckBox1);
    setTabOrder(CheckBox1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);

    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_PR_PrintCfgEdit1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::close);
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int) {
        if (!m_shown) return;
        Edit2->setText(ComboBox1->currentText());
        focusName();
    });
    setFixedSize(sizeHint().expandedTo(QSize(430, 0)));
}

TFrm_PR_PrintCfgEdit1::~TFrm_PR_PrintCfgEdit1()
{
    DetachWorkers(this);
}

void TFrm_PR_PrintCfgEdit1::focusName()
{
    Edit1->setFocus();
    Edit1->setCursorPosition(Edit1->text().size());
}

void TFrm_PR_PrintCfgEdit1::SetBusy(bool busy, const QString &text)
{
    m_busy = busy;
    SetBusyShared(this, busy, text);
}

void TFrm_PR_PrintCfgEdit1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_shown) return;
    // 1. the kinds, 2. the kind of this style
    ComboBox1->blockSignals(true);
    ComboBox1->clear();
    for (int k = 0; k <= 7; ++k) ComboBox1->addItem(PrintKindName(k), k);
    iPrintCfgId = 0;
    if (iMode == 1 && ListView && ListView->table()) {
        const int row = ListView->currentRow();
        if (row >= 0) iPrintCfgId = int(ListView->table()->value(row, QStringLiteral("printcfgid")).toLongLong());
    }
    if (iPrintFlag >= 0 && iPrintFlag <= 7) {
        Edit2->setText(PrintKindName(iPrintFlag));
        ComboBox1->setCurrentIndex(iPrintFlag);
    }
    ComboBox1->setEnabled(false);
    ComboBox1->blockSignals(false);
    m_shown = true;
    LoadStyleRecord();
}

void TFrm_PR_PrintCfgEdit1::LoadStyleRecord()
{
    // inputs copied on the UI thread
    const int id = iPrintCfgId;
    const int kind = iPrintFlag;
    const QString kindText = ComboBox1->currentText();
    QPointer<TFrm_PR_PrintCfgEdit1> self(this);
    StartWorker(this, [self, id, kind, kindText] {
        auto busy = [self](bool b, const QString &t, int) {
            if (self) self->SetBusy(b, t);
        };
        RunBusyTask(self, busy, sWaitLoad, 0, [self, id, kind, kindText]() -> QString {
            auto edit = std::make_shared<vdb::MemTable>();
            auto maxNo = std::make_shared<vdb::MemTable>();
            RunQuery(*edit, qmOrderedNoCount, QStringLiteral("pr_printcfg"), QStringLiteral("*"), QStringLiteral("printcfgid asc"), 0,
                     QString(), 1, QStringLiteral("printcfgid=") + QString::number(id));
            RunQuery(*maxNo, qmOrderedNoCount, QStringLiteral("pr_printcfg"), QStringLiteral("top 1 curno"), QStringLiteral("curno desc"), 0,
                     QString(), 1, QStringLiteral("DefaultName='") + QuoteSql(kindText) + QStringLiteral("' and flag=") + QString::number(kind));
            Synchronize(self, [self, edit, maxNo, kind] {
                TFrm_PR_PrintCfgEdit1 *d = self;
                d->FDM_Edit1 = *edit;
                d->FDM_MaxNo = *maxNo;
                if (d->iMode == 1) {
                    if (d->FDM_Edit1.rowCount() > 0) {
                        const vdb::MemTable &t = d->FDM_Edit1;
                        const int k = d->ComboBox1->findText(t.value(0, QStringLiteral("DefaultName")).toString());
                        d->ComboBox1->blockSignals(true);
                        if (k >= 0) d->ComboBox1->setCurrentIndex(k);
                        d->ComboBox1->blockSignals(false);
                        d->ComboBox1->setEnabled(false);
                        d->Edit1->setText(t.value(0, QStringLiteral("stylename")).toString());
                        d->Edit2->setText(t.value(0, QStringLiteral("MydefineName")).toString());
                        d->Edit3->setText(t.value(0, QStringLiteral("PrintFile")).toString());
                        d->Edit4->setText(t.value(0, QStringLiteral("remark")).toString());
                        d->CheckBox1->setChecked(t.value(0, QStringLiteral("defaultstyle")).toInt() == 1);
                    }
                } else {
                    const int cur = d->FDM_MaxNo.rowCount() > 0 ? int(d->FDM_MaxNo.value(0, QStringLiteral("curno")).toLongLong()) : 0;
                    d->iCurNo = cur + 1;
                    d->sNewFile = kind >= 0 && kind <= 7 ? PrintKindPrefix(kind) + QString::number(d->iCurNo) + QStringLiteral(".fr3")
                                                        : QString();
                    d->Edit3->setText(d->sNewFile);
                }
            });
            return QString();
        });
        Synchronize(self, [self] { self->focusName(); });
    });
}

void TFrm_PR_PrintCfgEdit1::BitBtn2Click()
{
    if (m_busy) return;
    if (iMode == 0) {
        sTemplate = !sSrcFile.isEmpty() ? sSrcFile : PrintKindSamplePath(iPrintFlag);
        if (sTemplate.isEmpty() || !QFileInfo::exists(sTemplate)) {
            ShowInfo(QStringLiteral("模板报表文件不存在或丢失！"), this);
            return;
        }
        // A file of another report program cannot be printed here: refuse it before copying.
        if (!sSrcFile.isEmpty()) {
            vrep::Report probe;
            QString err;
            if (!vrep::loadTemplateFile(sSrcFile, probe, &err)) {
                ShowInfo(QStringLiteral("模板报表文件格式不正确，不能导入！\r\n") + err, this);
                return;
            }
            // what the template will print without is told; the import goes on
            if (!probe.problems.isEmpty()) ShowInfo(vrep::problemsMessage(probe.problems), this);
        }
    }
    if (Edit1->text().isEmpty()) {
        ShowInfo(QStringLiteral("样式名称不能为空，请重新输入！"), this);
        focusName();
        return;
    }

    // inputs copied on the UI thread
    const int mode = iMode;
    const int id = iPrintCfgId;
    const QString tmpl = sTemplate;
    PrintStyleInput in;
    in.kind = iPrintFlag;
    in.curNo = iCurNo;
    in.kindText = ComboBox1->currentText();
    in.name = Edit1->text();
    in.title = Edit2->text();
    in.remark = Edit4->text();
    in.file = Edit3->text();
    in.defaultStyle = CheckBox1->isChecked();
    vdb::MemTable current = FDM_Edit1;
    QPointer<TFrm_PR_PrintCfgEdit1> self(this);

    StartWorker(this, [=] {
        auto answer = std::make_shared<QString>(QStringLiteral("保存失败！"));
        auto saved = std::make_shared<vdb::MemTable>();
        auto busy = [self](bool b, const QString &t, int) {
            if (self) self->SetBusy(b, t);
        };
        const QString fault = RunBusyTask(self, busy, sWaitSave, 0, [&]() -> QString {
            if (mode == 0 && (in.file.isEmpty() || !CopyTemplateFile(tmpl, PrintTemplatePath(in.file))))
                return QString();   // 保存失败！
            *answer = SaveStyleRecord(mode, id, in, current, *saved);
            return QString();
        });
        const QString result = fault.isEmpty() ? *answer : fault;
        const bool delivered = Synchronize(self, [self, result, saved] {
            TFrm_PR_PrintCfgEdit1 *d = self;
            if (result.isEmpty() || result == QLatin1String("no")) {
                d->FDM_Edit1 = *saved;
                d->CopyStyleToList();
                d->accept();
            } else {
                ShowInfo(result, d);
                d->focusName();
            }
        });
        Q_UNUSED(delivered);
    });
}

QString TFrm_PR_PrintCfgEdit1::SaveStyleRecord(int mode, int id, const PrintStyleInput &in, const vdb::MemTable &current,
                                              vdb::MemTable &saved)
{
    const QString kindCond = QStringLiteral("' and flag=") + QString::number(in.kind);
    if (mode == 0) {
        const QString values = QLatin1Char('\'') + QuoteSql(in.name) + QStringLiteral("','") + QuoteSql(in.kindText)
                               + QStringLiteral("','") + QuoteSql(in.title) + QStringLiteral("','") + QuoteSql(in.remark)
                               + QStringLiteral("','") + QuoteSql(in.file) + QStringLiteral("',") + QString::number(in.curNo)
                               + QLatin1Char(',') + QString::number(in.kind) + QLatin1Char(',')
                               + (in.defaultStyle ? QStringLiteral("1") : QStringLiteral("0"));
        return InsertRecord(1, &saved, QStringLiteral("pr_printcfg"),
                            QStringLiteral("stylename,DefaultName,MydefineName,remark,PrintFile,curno,flag,defaultstyle"),
                            values, QStringLiteral("stylename='") + QuoteSql(in.name) + kindCond, QStringLiteral("样式名称"),
                            QStringLiteral("printcfgid"), 0, 0, 0, QStringLiteral("pr_printcfg"), QStringLiteral("*"),
                            WriteGuard{QStringLiteral("0103103"), nullptr});
    }
    if (current.rowCount() < 1)
        return QStringLiteral("保存失败！该样式不存在！");
    const QString oldName = current.value(0, QStringLiteral("stylename")).toString();
    const QString oldTitle = current.value(0, QStringLiteral("MydefineName")).toString();
    const QString oldRemark = current.value(0, QStringLiteral("remark")).toString();
    const bool oldDef = current.value(0, QStringLiteral("defaultstyle")).toInt() == 1;
    if (in.name == oldName && in.title == oldTitle && in.remark == oldRemark && in.defaultStyle == oldDef) {
        saved = current;
        return QStringLiteral("no");
    }
    QString set;
    if (in.name != oldName) set += QStringLiteral("stylename='") + QuoteSql(in.name) + QStringLiteral("',");
    if (in.title != oldTitle) set += QStringLiteral("MydefineName='") + QuoteSql(in.title) + QStringLiteral("',");
    if (in.remark != oldRemark) set += QStringLiteral("remark='") + QuoteSql(in.remark) + QStringLiteral("',");
    if (in.defaultStyle != oldDef) set += in.defaultStyle ? QStringLiteral("defaultstyle=1,") : QStringLiteral("defaultstyle=0,");
    set = SubStr(set, 1, set.size() - 1);
    const QString dup = in.name != oldName ? QStringLiteral("stylename='") + QuoteSql(in.name) + kindCond : NoDuplicateCondition();
    const QString where = QStringLiteral("printcfgid=") + QString::number(id);
    return UpdateRecord(1, &saved, QStringLiteral("pr_printcfg"), set, where, dup, where, QStringLiteral("pr_printcfg"),
                        QStringLiteral("printcfgid"), QStringLiteral("*"), WriteGuard{QStringLiteral("0103104"), nullptr});
}

void TFrm_PR_PrintCfgEdit1::CopyStyleToList()
{
    if (!ListView || !ListView->table() || FDM_Edit1.rowCount() < 1) return;
    vdb::MemTable *ds = ListView->table();
    ListView->beginUpdate();
    if (iMode == 1) {
        const int row = ListView->currentRow();
        if (row < 0) {
            ListView->endUpdate();
            return;
        }
        ds->moveTo(row);
        ds->edit();
    } else {
        if (!ds->active()) ds->setFields(FDM_Edit1.fields());
        ds->append();
    }
    for (int c = 0; c < ds->fieldCount(); ++c) {
        const QString f = ds->field(c).name;
        const int src = FDM_Edit1.fieldIndex(f);
        if (src < 0) break;   // a field that cannot be copied ends the copying; the row is posted all the same
        const QVariant v = FDM_Edit1.value(0, src);
        ds->setFieldValue(c, v.isNull() ? QVariant() : QVariant(v.toString()));
    }
    ds->post();
    ListView->endUpdate();
    if (iMode == 0) ListView->setCurrentRow(ds->rowCount() - 1);
}

void TFrm_PR_PrintCfgEdit1::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        QWidget *f = focusWidget();
        if (f == ComboBox1) Edit1->setFocus();
        else if (f == Edit1) Edit2->setFocus();
        else if (f == Edit2) Edit4->setFocus();
        else if (f == Edit4) Edit3->setFocus();
        else if (f == Edit3) BitBtn2->setFocus();
        else if (f == BitBtn2) BitBtn2Click();
        else if (f == BitBtn3) close();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrm_PR_PrintCfgEdit1::closeEvent(QCloseEvent *e)
{
    if (m_busy) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}
