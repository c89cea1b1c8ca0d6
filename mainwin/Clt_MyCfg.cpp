/*
 * Shows the logged-in operator's own settings, the idle-lock minutes and two print choices,
 * reading them from the globals on every show and writing them to aa_staff. BitBtn1Click checks
 * the minutes with CheckIdleMinutes, builds the set list with BuildSetList and runs the update on
 * a worker through RunBusyTask, whose busy callback is SetBusy. Only a successful update changes
 * iIdleMin, bPrintPreview and bDefaultPrint and accepts the dialog. m_busy blocks a second save
 * while one runs.
 */
#include "Clt_MyCfg.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

TFrm_Clt_MyCfg::TFrm_Clt_MyCfg(QWidget *owner) : TSaveDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_MyCfg"));
    setWindowTitle(QStringLiteral("我的设置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // Closing the dialog does not delete the object.
    setAttribute(Qt::WA_DeleteOnClose, false);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("Panel2"));
    body->setAutoFillBackground(true);
    QPalette pal = body->palette();
    pal.setColor(QPalette::Window, Qt::white);
    body->setPalette(pal);
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(28, 24, 28, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);

    Label1 = new QLabel(QStringLiteral("离开锁定时间："), body);
    Edit1 = new QLineEdit(body);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // Nine digits stay below the int limit (999,999,999 < 2,147,483,647), so toInt in
    // CheckIdleMinutes cannot overflow on typed input.
    Edit1->setMaxLength(9);
    Edit1->setFixedWidth(90);
    Edit1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *unit = new QLabel(QStringLiteral("分钟"), body);
    auto *edits = new QHBoxLayout;
    edits->setSpacing(6);
    edits->addWidget(Edit1);
    edits->addWidget(unit);
    edits->addStretch(1);
    grid->addWidget(Label1, 0, 0, Qt::AlignRight);
    grid->addLayout(edits, 0, 1);
    auto *hint = new QLabel(QStringLiteral("0 表示不自动锁定"), body);
    hint->setStyleSheet(QStringLiteral("color:#6a7888"));
    grid->addWidget(hint, 1, 1);

    CheckBox1 = new QCheckBox(QStringLiteral("打印单据前先预览"), body);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    CheckBox2 = new QCheckBox(QStringLiteral("保存单据后直接打印预览"), body);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    grid->addWidget(CheckBox1, 2, 1);
    grid->addWidget(CheckBox2, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(4, 1);
    root->addWidget(body, 1);

    AddSaveExitButtons(root, BitBtn1, BitBtn2);

    setFixedSize(347, 243);
    // Focus-out and Enter on the minutes box are handled in eventFilter.
    Edit1->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_MyCfg::BitBtn1Click);
}

void TFrm_Clt_MyCfg::showEvent(QShowEvent *e)
{
    TSaveDialog::showEvent(e);
    // The fields are reloaded from the globals on every show, so edits that were not saved are
    // dropped.
    FormShow();
}

void TFrm_Clt_MyCfg::FormShow()
{
    Edit1->setText(QString::number(iIdleMin));
    CheckBox1->setChecked(bPrintPreview);
    CheckBox2->setChecked(bDefaultPrint);
    Edit1->setFocus();
    Edit1->setCursorPosition(Edit1->text().size());
}

bool TFrm_Clt_MyCfg::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1) {
        // Leaving the box normalizes a valid number; Enter saves straight away.
        if (event->type() == QEvent::FocusOut)
            Edit1Exit();
        if (event->type() == QEvent::KeyPress) {
            auto *k = static_cast<QKeyEvent *>(event);
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
                BitBtn1Click();
                return true;
            }
        }
    }
    return TSaveDialog::eventFilter(watched, event);
}

// Accepts only ASCII digits after trimming. For example, " 007 " gives 7, while "+5", "-1", "" and
// non-ASCII digits are rejected with the message text. The returned text is empty when the value
// is accepted.
QString TFrm_Clt_MyCfg::CheckIdleMinutes(const QString &text, int *minutes)
{
    bool ok = false;
    const QString t = text.trimmed();
    const int n = t.toInt(&ok);
    bool digits = !t.isEmpty();
    for (QChar c : t)
        digits = digits && c.isDigit() && c.unicode() < 128;
    if (!ok || !digits || n < 0)
        return QStringLiteral("离开锁定时间必须是大于或等于0的整数（单位：分钟），请重新输入！");
    if (minutes)
        *minutes = n;
    return QString();
}

QString TFrm_Clt_MyCfg::BuildSetList(int minutes, bool preview, bool defaultPrint)
{
    // For example, 15, true, false gives "idlemin=15,printpreview=1,defaultprint=0".
    return QStringLiteral("idlemin=") + QString::number(minutes) + QLatin1Char(',')
           + (preview ? QStringLiteral("printpreview=1,") : QStringLiteral("printpreview=0,"))
           + (defaultPrint ? QStringLiteral("defaultprint=1") : QStringLiteral("defaultprint=0"));
}

void TFrm_Clt_MyCfg::Edit1Exit()
{
    // Valid text is rewritten in plain form ("007" becomes "7"). Invalid text is left as typed for
    // the save to report.
    int n = 0;
    if (CheckIdleMinutes(Edit1->text(), &n).isEmpty())
        Edit1->setText(QString::number(n));
}

void TFrm_Clt_MyCfg::SetBusy(bool busy, const QString &text, int mode)
{
    // The mode is ignored; once the dialog is no longer busy, focus returns to the end of the
    // minutes box.
    Q_UNUSED(mode);
    m_busy = busy;
    SetBusyShared(this, busy, text);
    if (!busy) {
        Edit1->setFocus();
        Edit1->setCursorPosition(Edit1->text().size());
    }
}

void TFrm_Clt_MyCfg::BitBtn1Click()
{
    if (m_busy)
        return;
    int minutes = 0;
    const QString bad = CheckIdleMinutes(Edit1->text(), &minutes);
    if (!bad.isEmpty()) {
        ShowInfo(bad, this);
        Edit1->setFocus();
        Edit1->selectAll();
        return;
    }
    Edit1->setText(QString::number(minutes));
    const bool preview = CheckBox1->isChecked();
    const bool defaultPrint = CheckBox2->isChecked();
    const QString setList = BuildSetList(minutes, preview, defaultPrint);
    // the operator's name goes into the statement as a quoted literal
    const QString who = QStringLiteral("name='") + QuoteSql(sOperName) + QLatin1Char('\'');
    // The row is chosen by the operator's name, passed as both the filter and the lookup
    // condition. The update result "no" is treated like an empty result, that is, success.
    StartWorker(this, [this, setList, who, minutes, preview, defaultPrint]() {
        vdb::MemTable target;
        const QString result = RunBusyTask(
            this, [this](bool b, const QString &t, int m) { SetBusy(b, t, m); }, sWaitSave, 0,
            [&]() {
                const QString r = UpdateRecord(0, &target, QStringLiteral("aa_staff"), setList, who,
                                               QStringLiteral("staffid=0"), who, QStringLiteral("aa_staff"),
                                               QStringLiteral("staffid"), QStringLiteral("*"));
                return r == QStringLiteral("no") ? QString() : r;
            },
            QStringLiteral("保存失败！"));
        if (!result.isEmpty()) {
            Synchronize(this, [this, result]() {
                ShowInfo(result, this);
                Edit1->setFocus();
                Edit1->setCursorPosition(Edit1->text().size());
            });
            return;
        }
        // The globals change only after the write succeeded, and on the UI thread.
        Synchronize(this, [this, minutes, preview, defaultPrint]() {
            iIdleMin = minutes;
            bPrintPreview = preview;
            bDefaultPrint = defaultPrint;
            accept();
        });
    });
}
