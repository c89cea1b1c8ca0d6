/*
 * A modal dialog in which the logged-in operator changes his login password or clears it. The
 * constructor builds four rows: the operator's name (read-only), the old password, the new one and
 * its repeat. Each row's Enter key moves focus down the rows to the save button. 保存 and 重置密码为空
 * each set iMode and call StartSave. StartSave copies the typed texts and hands them to a worker
 * that calls ChangePassword. On the UI thread, an empty result accepts the dialog and any other
 * result is shown as a message. m_busy, which the busy callback sets, makes both buttons ignore
 * presses while a save runs.
 */
#include "Clt_UserChangePWD.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TFrm_Clt_UserChangePWD::TFrm_Clt_UserChangePWD(QWidget *owner) : TSaveDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_UserChangePWD"));
    setWindowTitle(QStringLiteral("更改登陆密码"));
    // A fixed-size dialog with a title bar, system menu and close button, but no minimise or
    // maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    // Tahoma at 12 pixels is set on the dialog, so every label and edit created below takes it.
    QFont f = font();
    f.setFamily(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    setFont(f);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The white, auto-filled body holds the grid; the save and exit bar added later sits below it,
    // outside the white area.
    auto *body = new QWidget(this);
    body->setAutoFillBackground(true);
    QPalette pal = body->palette();
    pal.setColor(QPalette::Window, Qt::white);
    body->setPalette(pal);
    auto *grid = new QGridLayout(body);
    grid->setContentsMargins(40, 22, 40, 8);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(12);

    Label4 = new QLabel(QStringLiteral("操作员："), body);
    Label4->setStyleSheet(QStringLiteral("color:grey"));
    Label1 = new QLabel(QStringLiteral("旧密码："), body);
    Label2 = new QLabel(QStringLiteral("新密码："), body);
    Label3 = new QLabel(QStringLiteral("重复新密码："), body);
    // A read-only line edit, filled with the operator's name by FormShow at every showing.
    ComboBox1 = new QLineEdit(body);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setReadOnly(true);
    ComboBox1->setMaxLength(50);
    ComboBox1->setStyleSheet(QStringLiteral("background:#f2f4f7"));
    MaskEdit1 = new QLineEdit(body);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit2 = new QLineEdit(body);
    MaskEdit2->setObjectName(QStringLiteral("MaskEdit2"));
    MaskEdit3 = new QLineEdit(body);
    MaskEdit3->setObjectName(QStringLiteral("MaskEdit3"));
    for (QLineEdit *e : {MaskEdit1, MaskEdit2, MaskEdit3}) {
        // room for one character more than a password may have, so an over-long one is caught
        e->setMaxLength(51);
        e->setEchoMode(QLineEdit::Password);
    }
    const QList<QLabel *> labels{Label4, Label1, Label2, Label3};
    const QList<QLineEdit *> edits{ComboBox1, MaskEdit1, MaskEdit2, MaskEdit3};
    // Row i takes labels[i] and edits[i], so the two lists must stay in the same order. The event
    // filter installed here is what eventFilter uses for the Enter chain.
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(labels[i], i, 0, Qt::AlignRight);
        grid->addWidget(edits[i], i, 1);
        edits[i]->installEventFilter(this);
    }
    SpeedButton1 = new QToolButton(body);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setText(QStringLiteral("重置密码为空"));
    SpeedButton1->setToolTip(QStringLiteral("输入旧密码后重置密码为空"));
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setCursor(Qt::PointingHandCursor);
    SpeedButton1->setStyleSheet(QStringLiteral("QToolButton{color:#1d5fae;border:none;padding:0}"
                                               "QToolButton:hover{text-decoration:underline}"));
    // The clear button sits under the edits in row 4; the stretch on row 5 keeps the rows packed
    // at the top.
    grid->addWidget(SpeedButton1, 4, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(5, 1);
    root->addWidget(body, 1);

    // This creates BitBtn1 (保存) and BitBtn2 (退出) at the bottom of the root layout; only BitBtn1 is
    // connected in this file.
    AddSaveExitButtons(root, BitBtn1, BitBtn2);
    setFixedSize(347, 243);

    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_UserChangePWD::BitBtn1Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrm_Clt_UserChangePWD::SpeedButton1Click);
}

// FormShow runs on every show, not only the first, so the operator shown is the current one
// whenever the dialog opens.
void TFrm_Clt_UserChangePWD::showEvent(QShowEvent *e)
{
    TSaveDialog::showEvent(e);
    FormShow();
}

void TFrm_Clt_UserChangePWD::FormShow()
{
    ComboBox1->setText(sOperName);
    MaskEdit1->setFocus();
}

// Return or Enter in one of the four edits moves focus one row down; from the repeat field it goes
// to the save button, which only gets focus and is not clicked. The key is then consumed, and all
// other events go to the base filter.
bool TFrm_Clt_UserChangePWD::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            QWidget *next = nullptr;
            if (watched == ComboBox1)
                next = MaskEdit1;
            else if (watched == MaskEdit1)
                next = MaskEdit2;
            else if (watched == MaskEdit2)
                next = MaskEdit3;
            else if (watched == MaskEdit3)
                next = BitBtn1;
            if (next) {
                next->setFocus();
                return true;
            }
        }
    }
    return TSaveDialog::eventFilter(watched, event);
}

// The repeat is checked before the length. By the time the length is checked the two new fields
// are equal, so measuring MaskEdit2 covers both. For example, 51 matching characters pass the
// first check and fail the second.
void TFrm_Clt_UserChangePWD::BitBtn1Click()
{
    if (m_busy)
        return;
    if (MaskEdit2->text() != MaskEdit3->text()) {
        ShowInfo(QStringLiteral("两次新密码不一致，请重新输入！"), this);
        MaskEdit2->setFocus();
        return;
    }
    if (MaskEdit2->text().size() > 50) {
        ShowInfo(QStringLiteral("新密码内容太长，请重新输入！"), this);
        MaskEdit2->setFocus();
        return;
    }
    // Mode 2 asks ChangePassword for a change. StartSave reads iMode at once, so a later change of
    // iMode cannot affect a save already running.
    iMode = 2;
    StartSave();
}

// The clear needs a confirmation. It then runs the same save path with mode 0; the old password
// typed into MaskEdit1 goes along with it.
void TFrm_Clt_UserChangePWD::SpeedButton1Click()
{
    if (m_busy)
        return;
    if (!ShowQuestion(QStringLiteral("是否确定重置登陆密码为空？"), this))
        return;
    // Clearing checks the old password (typed into 旧密码) like a change does.
    iMode = 0;
    StartSave();
}

// Everything the worker needs (mode, both texts and the operator's staff id) is copied here on the
// UI thread, so the worker never reads the widgets.
void TFrm_Clt_UserChangePWD::StartSave()
{
    const int mode = iMode;
    const QString oldPwd = MaskEdit1->text();
    const QString newPwd = MaskEdit2->text();
    const int staffId = iOperStaffId;
    StartWorker(this, [this, mode, oldPwd, newPwd, staffId]() {
        QString result = RunBusyTask(
            this,
            [this](bool busy, const QString &text, int) {
                // The busy callback records the state in m_busy, which both click handlers test,
                // and it shows or hides the shared wait display with the given text.
                m_busy = busy;
                SetBusyShared(this, busy, text);
            },
            sWaitSave, 0, [&]() { return ChangePassword(mode, oldPwd, newPwd, staffId); },
            QStringLiteral("保存失败！"));
        // The outcome is handled on the UI thread. A non-empty result is shown as a message, and
        // the old-password error also puts focus back on MaskEdit1 for a retry. An empty result
        // closes the dialog as accepted.
        Synchronize(this, [this, result]() {
            if (!result.isEmpty()) {
                ShowInfo(result, this);
                if (result == QStringLiteral("旧密码错误！"))
                    MaskEdit1->setFocus();
            } else
                accept();
        });
    });
}
