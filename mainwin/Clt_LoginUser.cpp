/*
 * Builds and runs the login dialog and keeps the remembered login on this machine. On first show,
 * FormShow starts a worker that in mode 1 waits for the start check (or runs CheckDbEngine itself)
 * and upgrades the schema, then reads xt_userloginpwd so showSavedLogin can fill in the operator
 * and arm the token; every UI change from a worker goes through Synchronize. A login click copies
 * the inputs and starts a second worker that calls CheckLogin, reads the operator's fields and
 * rights, stores or clears the remembered login, and hands everything to the globals in one
 * synchronized step before accept(). m_busy blocks a second login while a worker runs, and
 * m_tokenArmed decides whether the token or the typed password is checked.
 */
#include "Clt_LoginUser.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/Maintenance.h"
#include "core/TextUtils.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "mainwin/Startup.h"
#include "platform/ui/PopupEdit.h"
#include "platform/ui/WindowHelpers.h"
#include "platform/db/FileSafety.h"
#include "billframe/AA_TwoQuery.h"

#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include <chrono>
#include <future>

// Null while no wait window is up. SetDialogWaitBusy replaces it on each call, and the destructor
// hides it only when this dialog is its parent.
TFrm_WaitLoading1 *Frm_DialogWait = nullptr;
// Empty unless set, in which case BitBtn2Click falls back to QCoreApplication::exit(0).
std::function<void()> TFrm_Clt_LoginUser::TerminateHook;

namespace {

// The same refusal text is returned for every failure in CheckLogin: an unknown name, a wrong
// password, a bad token or a failed query. The message therefore never tells which part was wrong.
const QString kRefused = QStringLiteral("操作员或密码有误，请重新输入！");
// Settings key shared by LoadRememberToken and ClearRememberToken, and passed to
// SetProgramIniValue by SaveRememberToken.
const char *kTokenKey = "Login/token";

// The picture on the left: the product's own artwork, drawn.
class LoginPicture : public QWidget {
public:
    explicit LoginPicture(QWidget *parent) : QWidget(parent) {}

protected:
    // Everything is placed relative to the widget's size. With the dialog's 388x518 geometry the
    // drop's center is at y = 518 * 0.36 = 186.48, the title box starts at 186 + 80 = 266 and the
    // subtitle at 186 + 124 = 310.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(0x1d, 0x4f, 0x91));
        g.setColorAt(0.55, QColor(0x2a, 0x74, 0xc8));
        g.setColorAt(1, QColor(0x16, 0x9c, 0x9c));
        p.fillRect(rect(), g);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 22));
        p.drawEllipse(QPointF(width() * 0.85, height() * 0.18), 150, 150);
        p.setBrush(QColor(255, 255, 255, 16));
        p.drawEllipse(QPointF(width() * 0.1, height() * 0.95), 190, 190);
        p.setBrush(QColor(255, 255, 255, 12));
        p.drawEllipse(QPointF(width() * 0.55, height() * 0.62), 90, 90);
        // An ink drop, the mark of the program.
        QPainterPath drop;
        // The drop reaches 52 pixels above this center and 56 below, and 38 to each side. Its four
        // cubic segments mirror each other about the vertical axis.
        const QPointF c(width() / 2.0, height() * 0.36);
        drop.moveTo(c.x(), c.y() - 52);
        drop.cubicTo(c.x() + 10, c.y() - 30, c.x() + 38, c.y() - 6, c.x() + 38, c.y() + 18);
        drop.cubicTo(c.x() + 38, c.y() + 40, c.x() + 21, c.y() + 56, c.x(), c.y() + 56);
        drop.cubicTo(c.x() - 21, c.y() + 56, c.x() - 38, c.y() + 40, c.x() - 38, c.y() + 18);
        drop.cubicTo(c.x() - 38, c.y() - 6, c.x() - 10, c.y() - 30, c.x(), c.y() - 52);
        p.setBrush(QColor(255, 255, 255, 235));
        p.drawPath(drop);
        p.setBrush(QColor(0x2a, 0x74, 0xc8, 90));
        // A small tinted ellipse, left of and below the center, drawn over the white drop.
        p.drawEllipse(QPointF(c.x() - 12, c.y() + 22), 9, 12);

        QFont f = font();
        f.setPixelSize(26);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        // The program title is drawn from the global sSoftTitle, centered across the full width.
        p.drawText(QRect(0, int(height() * 0.36) + 80, width(), 40), Qt::AlignCenter, sSoftTitle);
        f.setPixelSize(14);
        f.setBold(false);
        p.setFont(f);
        p.setPen(QColor(255, 255, 255, 210));
        p.drawText(QRect(0, int(height() * 0.36) + 124, width(), 24), Qt::AlignCenter,
                   QStringLiteral("业务开单 · 外协加工 · 收付款 · 统计报表"));
    }
};

// The logo over the login boxes.
class LoginLogo : public QWidget {
public:
    // The mark spans y 20..72 and the caption 80..110, so the fixed 120 pixels hold both.
    explicit LoginLogo(QWidget *parent) : QWidget(parent) { setFixedHeight(120); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A 52-pixel square centered horizontally; the same rectangle centers the character drawn
        // on it.
        const QRectF mark(width() / 2.0 - 26, 20, 52, 52);
        QLinearGradient g(mark.topLeft(), mark.bottomLeft());
        g.setColorAt(0, QColor(0x3d, 0x8d, 0xe0));
        g.setColorAt(1, QColor(0x1f, 0x66, 0xb8));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(mark, 12, 12);
        QFont f = font();
        f.setPixelSize(30);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(mark, Qt::AlignCenter, QStringLiteral("墨"));
        f.setPixelSize(17);
        p.setFont(f);
        p.setPen(QColor(0x1e, 0x2b, 0x3a));
        p.drawText(QRectF(0, 80, width(), 30), Qt::AlignCenter, QStringLiteral("用户登录"));
    }
};

// Every remembered-login function asks for the same settings file through here.
QString iniPath()
{
    return ProgramIniPath();
}

} // namespace

// ---------------------------------------------------------------- remembered login

QString LoadRememberToken()
{
    // A missing or unreadable file yields an empty token. Both showSavedLogin and CheckLogin treat
    // an empty token as no remembered login.
    if (!QFileInfo::exists(iniPath()) || ProgramIniUnreadable())
        return QString();
    QSettings s(iniPath(), QSettings::IniFormat);
    return s.value(QLatin1String(kTokenKey)).toString();
}

// Its result decides in StoreRememberedLogin whether the name and digest are written to the table.
bool SaveRememberToken(const QString &token)
{
    // The settings file holds the token and the database key: private from its creation.
    return SetProgramIniValue(QLatin1String(kTokenKey), token);
}

void ClearRememberToken()
{
    // Without a readable file there is no token to remove.
    if (!QFileInfo::exists(iniPath()) || ProgramIniUnreadable())
        return;
    QSettings s(iniPath(), QSettings::IniFormat);
    s.remove(QLatin1String(kTokenKey));
    // Writes the removal out before the function returns.
    s.sync();
}

// Fills 32 bytes from the system generator, four bytes per 32-bit value, low byte first: 8 values
// give 32 bytes. Hex encoding then turns them into a 64-character token.
QString NewRememberToken()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator *rng = QRandomGenerator::system();
    for (int i = 0; i < bytes.size(); i += 4) {
        const quint32 v = rng->generate();
        // The bound i + k < size only matters for a length that is not a multiple of 4; with 32
        // bytes every value is used whole.
        for (int k = 0; k < 4 && i + k < bytes.size(); ++k)
            bytes[i + k] = char((v >> (8 * k)) & 0xff);
    }
    return QString::fromLatin1(bytes.toHex());
}

// Only the SHA-256 hex of the token (64 characters) goes into the database. An empty token maps to
// an empty digest, which never matches, because both checks refuse an empty digest.
QString RememberTokenDigest(const QString &token)
{
    if (token.isEmpty())
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Starts from a set list that empties name and pwd. If remember is off, or the token cannot be
// saved, the table is therefore cleared. With remember, the token is written to the ini file
// first; only after that does the set list carry the operator name and digest, both quoted with
// QuoteSql.
bool StoreRememberedLogin(bool remember, const QString &operatorName)
{
    QString setList = QStringLiteral("name='',pwd=''");
    bool stored = false;
    if (remember) {
        const QString token = NewRememberToken();
        if (SaveRememberToken(token)) {
            setList = QStringLiteral("name='") + QuoteSql(operatorName) + QStringLiteral("',pwd='")
                      + QuoteSql(RememberTokenDigest(token)) + QLatin1Char('\'');
            stored = true;
        }
    } else {
        // Not remembering also drops this machine's token, so an old digest left elsewhere cannot
        // match.
        ClearRememberToken();
    }
    // Every row of the table holds the remembered login (the table keeps one row).
    const QString r = UpdateRecord(0, nullptr, QStringLiteral("xt_userloginpwd"), setList, QString(),
                                   QStringLiteral("userloginpwdid<0"), QStringLiteral("1=1"), QStringLiteral("xt_userloginpwd"),
                                   QStringLiteral("userloginpwdid"), QStringLiteral("*"),
                                   WriteGuard{QString(), nullptr, false});
    // A failed update returns false. With remember, the token just written is removed again, so
    // the machine keeps no token.
    if (!r.isEmpty()) {
        if (remember)
            ClearRememberToken();
        return false;
    }
    // With remember, the result is true only if the token was saved. Example: SaveRememberToken
    // fails, the row is cleared and false is returned. Without remember, the result is true once
    // the row is cleared.
    return remember ? stored : true;
}

// ---------------------------------------------------------------- the dialog

TFrm_Clt_LoginUser::TFrm_Clt_LoginUser(QWidget *owner)
    : QDialog(bLoginFirstShow ? nullptr : owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    // The flag stays false for a dialog that is closed in any way other than the final step of
    // startLogin.
    bLoginOK = false;
    setObjectName(QStringLiteral("Frm_Clt_LoginUser"));
    setWindowTitle(QStringLiteral("系统登陆"));
    setFixedSize(680, 518);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    vui::setRoundedCorners(this, 6);

    Image1 = new LoginPicture(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // Picture 388 wide plus panel 292 wide at x 388 gives the dialog's fixed width of 680.
    Image1->setGeometry(0, 0, 388, 518);

    LB_Ver = new QLabel(Image1);
    LB_Ver->setObjectName(QStringLiteral("LB_Ver"));
    LB_Ver->setStyleSheet(QStringLiteral("color: rgba(255,255,255,200);"));
    LB_Ver->setCursor(Qt::PointingHandCursor);
    LB_Ver->move(10, 8);
    // A release on the version label is caught in eventFilter and shows the version text.
    LB_Ver->installEventFilter(this);

    GridPanel1 = new QWidget(this);
    GridPanel1->setObjectName(QStringLiteral("GridPanel1"));
    GridPanel1->setGeometry(388, 0, 292, 518);
    auto *v = new QVBoxLayout(GridPanel1);
    v->setContentsMargins(28, 40, 28, 36);
    v->setSpacing(0);
    Image2 = new LoginLogo(GridPanel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    v->addWidget(Image2);
    v->addSpacing(26);

    auto *form = new QGridLayout;
    form->setHorizontalSpacing(8);
    form->setVerticalSpacing(16);
    Label1 = new QLabel(QStringLiteral("操作员："), GridPanel1);
    Box_LoginUser = new vui::PopupEdit(GridPanel1);
    Box_LoginUser->setObjectName(QStringLiteral("Box_LoginUser"));
    Box_LoginUser->setTextReadOnly(true);
    Box_LoginUser->setPlaceholderText(QStringLiteral("请选择操作员"));
    Box_LoginUser->setFixedHeight(30);
    Label2 = new QLabel(QStringLiteral("密   码："), GridPanel1);
    MaskEdit1 = new QLineEdit(GridPanel1);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->setEchoMode(QLineEdit::Password);
    MaskEdit1->setPlaceholderText(QStringLiteral("请输入密码"));
    MaskEdit1->setFixedHeight(30);
    form->addWidget(Label1, 0, 0);
    form->addWidget(Box_LoginUser, 0, 1);
    form->addWidget(Label2, 1, 0);
    form->addWidget(MaskEdit1, 1, 1);
    v->addLayout(form);
    v->addSpacing(12);
    CheckBox1 = new QCheckBox(QStringLiteral("记住密码"), GridPanel1);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    v->addWidget(CheckBox1, 0, Qt::AlignRight);
    v->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    BitBtn1 = new QPushButton(QStringLiteral("登陆(&O)"), GridPanel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("取消(&C)"), GridPanel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Neither button is default or auto-default, so Enter clicks nothing by itself. eventFilter
    // routes Enter from the password box to BitBtn1Click instead.
    for (QPushButton *b : {BitBtn1, BitBtn2}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setFixedHeight(34);
        b->setCursor(Qt::PointingHandCursor);
    }
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    v->addLayout(buttons);
    GridPanel1->setStyleSheet(QStringLiteral(
        "QLabel { color: #2d3e52; }"
        "QLineEdit { border: 1px solid #aab8c9; border-radius: 2px; padding: 0 6px; background: white; }"
        "QLineEdit:focus { border-color: #2a74c8; }"
        "QLineEdit:disabled { background: #f0f3f7; color: #5b6b7e; }"
        "QPushButton { border: 1px solid #9fb3cc; border-radius: 3px; background: qlineargradient(x1:0,y1:0,x2:0,y2:1,"
        "  stop:0 #ffffff, stop:1 #e6edf5); color: #1e2b3a; padding: 0 14px; }"
        "QPushButton:hover { background: #e1edfb; border-color: #6f9bd3; }"
        "QPushButton#BitBtn1 { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #3d8de0, stop:1 #1f66b8);"
        "  color: white; border-color: #1f66b8; }"
        "QPushButton#BitBtn1:hover { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #53a0ee, stop:1 #2a74c8); }"
        "QPushButton:disabled { color: #9aa6b4; }"));

    // The picker panel: the popup of the operator box.
    PL_TwoQuery = new QWidget(this);
    // This hidden panel holds the staff picker. The operator box shows it as its popup, at the
    // same 260-pixel height the panel is sized to.
    PL_TwoQuery->setObjectName(QStringLiteral("PL_TwoQuery"));
    auto *pl = new QVBoxLayout(PL_TwoQuery);
    pl->setContentsMargins(0, 0, 0, 0);
    Frm_AA_TwoQuery1 = new TFrm_AA_TwoQuery(PL_TwoQuery);
    pl->addWidget(Frm_AA_TwoQuery1);
    PL_TwoQuery->resize(400, 260);
    PL_TwoQuery->hide();
    Box_LoginUser->setPopupControl(PL_TwoQuery);
    Box_LoginUser->setPopupHeight(260);

    // The window has no frame, so it is dragged through these watched widgets.
    m_dragger = new vui::WindowDragger(this);
    for (QWidget *w : {static_cast<QWidget *>(this), Image1, Image2, GridPanel1, static_cast<QWidget *>(Label1),
                       static_cast<QWidget *>(Label2)})
        m_dragger->watch(w);

    // Down and Enter in the operator box, and Enter in the password box, are handled in
    // eventFilter.
    Box_LoginUser->lineEdit()->installEventFilter(this);
    MaskEdit1->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, [this]() { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this]() { BitBtn2Click(); });
    connect(Box_LoginUser, &vui::PopupEdit::initPopup, this, [this]() { Box_LoginUserPropertiesInitPopup(); });
    // A typed password or another operator ends the remembered login.
    connect(MaskEdit1, &QLineEdit::textEdited, this, [this]() { m_tokenArmed = false; });
    // m_settingText is raised around the dialog's own setText calls, so filling in the saved name
    // does not disarm the token. Choosing any other operator disarms it and clears the password
    // box.
    connect(Box_LoginUser, &vui::PopupEdit::textChanged, this, [this](const QString &t) {
        if (m_tokenArmed && !m_settingText && t != sSavedName) {
            m_tokenArmed = false;
            MaskEdit1->clear();
        }
    });

    // Centered on the primary screen's available area; without a screen the position stays as it
    // is.
    if (QScreen *s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

TFrm_Clt_LoginUser::~TFrm_Clt_LoginUser()
{
    // Workers are detached before anything else. The shared wait window is hidden only if this
    // dialog owns it, since the company dialog may hold it.
    DetachWorkers(this);
    if (Frm_DialogWait && Frm_DialogWait->parent() == this)
        HidePrivateWait(Frm_DialogWait);
}

QString TFrm_Clt_LoginUser::VersionText()
{
    // Built from four globals: V, the formatted dSoftVer, (Build + iBuildNo), then [A + iAppDbVer
    // + -S + iVerS].
    return QStringLiteral("V") + FormatVersion(dSoftVer) + QStringLiteral("(Build") + QString::number(iBuildNo)
           + QStringLiteral(")") + QStringLiteral("[A") + QString::number(iAppDbVer) + QStringLiteral("-S")
           + QString::number(iVerS) + QStringLiteral("]");
}

void TFrm_Clt_LoginUser::paintEvent(QPaintEvent *e)
{
    QDialog::paintEvent(e);
    QPainter p(this);
    p.setPen(QColor(0x9f, 0xb3, 0xcc));
    // Shrinking the rectangle by one pixel keeps the 1-pixel border inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TFrm_Clt_LoginUser::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // m_shown makes FormShow, with its worker, run only on the first show of this object.
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrm_Clt_LoginUser::done(int r)
{
    // After the first login dialog closes, later dialogs are parented to their owner. The popup is
    // closed so it cannot outlive the dialog.
    bLoginFirstShow = false;
    Box_LoginUser->closePopup();
    QDialog::done(r);
}

void TFrm_Clt_LoginUser::keyPressEvent(QKeyEvent *e)
{
    // Esc does nothing: the dialog closes only through its buttons.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool TFrm_Clt_LoginUser::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        // Down opens the operator picker and Enter moves to the password box; both keys are
        // consumed.
        if (watched == Box_LoginUser->lineEdit()) {
            if (ke->key() == Qt::Key_Down) {
                Box_LoginUser->showPopup();
                return true;
            }
            if (enter) {
                MaskEdit1->setFocus();
                return true;
            }
        } else if (watched == MaskEdit1 && enter) {
            BitBtn1Click();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonRelease && watched == LB_Ver) {
        LB_VerClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFrm_Clt_LoginUser::LB_VerClick()
{
    ShowInfo(LB_Ver->text(), this);
}

// Fills the picker from aa_staff rows with loginflag=1, showing these five columns and keyed on
// staffid.
void TFrm_Clt_LoginUser::Box_LoginUserPropertiesInitPopup()
{
    InitEntityPopup(Frm_AA_TwoQuery1, 0, nullptr, nullptr, nullptr, QString(), PL_TwoQuery, Box_LoginUser, nullptr,
                    nullptr, nullptr, nullptr, QStringLiteral("aa_staff"), QStringLiteral("staffid"),
                    QStringLiteral("staffid,tablecode,name,namecode,department_name"), QStringLiteral("staffid"),
                    QStringLiteral("loginflag=1"));
}

void SetDialogWaitBusy(QWidget *dialog, bool busy, const QString &text)
{
    // Any previous wait window is hidden first, so a second busy call, as FormShow makes to change
    // the text, replaces the window instead of stacking another.
    HidePrivateWait(Frm_DialogWait);
    if (busy) {
        Frm_DialogWait = ShowPrivateWait(dialog, text);
        dialog->setEnabled(false);
        return;
    }
    dialog->setEnabled(true);
    dialog->setFocus();
}

void TFrm_Clt_LoginUser::setBusy(bool busy, const QString &text, int mode)
{
    // m_busy is raised before the dialog is disabled, so BitBtn1Click returns early for the whole
    // busy time.
    if (busy) {
        m_busy = true;
        SetDialogWaitBusy(this, true, text);
        return;
    }
    SetDialogWaitBusy(this, false, text);
    activateWindow();
    // Only FormShow's final call uses mode 2, to pick focus. With an armed token the focus goes to
    // the login button, with a saved name but no token to the password box, and otherwise to the
    // operator box.
    if (mode == 2) {
        if (m_tokenArmed)
            BitBtn1->setFocus();
        else if (!sSavedName.isEmpty())
            MaskEdit1->setFocus();
        else
            Box_LoginUser->setFocus();
    }
    // Cleared last, after the dialog is enabled again.
    m_busy = false;
}

void TFrm_Clt_LoginUser::FormShow()
{
    LB_Ver->setText(VersionText());
    LB_Ver->adjustSize();
    // Lock mode starts no worker: the current operator is fixed, the remember box is disabled, and
    // preparationDone is emitted at once.
    if (iMode == 3) {
        setWindowTitle(QStringLiteral("离开锁定"));
        m_settingText = true;
        Box_LoginUser->setText(sOperName);
        m_settingText = false;
        Box_LoginUser->setEnabled(false);
        CheckBox1->setEnabled(false);
        MaskEdit1->setFocus();
        emit preparationDone();
        return;
    }
    // The mode is copied so the worker never reads iMode while it runs.
    const int mode = iMode;
    // Nothing of the dialog can be used (the operator picker reads the data file) until the
    // preparation is done.
    setBusy(true, mode == 1 ? QStringLiteral("正在检查数据文件，请稍候......") : sWaitLoad, 0);
    // The copy in the lambda shares state with m_startCheck, so the worker waits on the same
    // result.
    std::shared_future<bool> check = m_startCheck;
    StartWorker(this, [this, mode, check]() {
        if (mode == 1) {
            // At start the data file is neither upgraded nor read before its whole check
            // passed; when it fails the dialog closes and the entry tells the reason.
            bool passed = false;
            try {
                if (check.valid()) {
                    // the check's steps shown while it rebuilds a large file's indexes
                    QString shown;
                    // Polls every 100 ms. Only a non-empty text that differs from the last one
                    // shown causes a setBusy, so the wait window is rebuilt only when the step
                    // changes.
                    while (check.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
                        const QString text = StartCheckProgress();
                        if (!text.isEmpty() && text != shown) {
                            shown = text;
                            Synchronize(this, [this, text]() { setBusy(true, text, 0); });
                        }
                    }
                    passed = check.get();
                } else {
                    // Without a start check, mode 1 runs the check on this worker.
                    passed = CheckDbEngine();
                }
            } catch (...) {
                // An exception from the check counts as a failure.
                passed = false;
            }
            if (!passed) {
                // The flag is set before reject(), so a caller reading StartCheckFailed after the
                // dialog closes sees true. preparationDone is emitted on this path too.
                Synchronize(this, [this]() {
                    m_startCheckFailed = true;
                    setBusy(false, QString(), 0);
                    emit preparationDone();
                    reject();
                });
                return;
            }
        }
        try {
            if (mode == 1) {
                Synchronize(this, [this]() { setBusy(true, QStringLiteral("正在升级数据，请稍候......"), 0); });
                // The upgrade runs only in mode 1 and only after the check passed.
                UpgradeDatabaseSchema();
            }
            Synchronize(this, [this]() { setBusy(true, sWaitLoad, 0); });
            vdb::MemTable saved;
            // Reads the remembered login ordered by name; showSavedLogin uses only its first row.
            RunQuery(saved, qmOrdered, QStringLiteral("xt_userloginpwd"), QStringLiteral("*"), QStringLiteral("name asc"), 0,
                     QString(), 1, QString());
            Synchronize(this, [this, &saved]() { showSavedLogin(saved); });
        } catch (...) {
            // the dialog becomes usable in any case
        }
        // Runs whether or not reading the saved login threw, so the dialog always becomes usable.
        Synchronize(this, [this]() {
            setBusy(false, QString(), 2);
            emit preparationDone();
        });
    });
}

void TFrm_Clt_LoginUser::showSavedLogin(const vdb::MemTable &saved)
{
    // The whole result is kept in FDM_Detail1, but only row 0 decides the name and digest.
    FDM_Detail1.copyFrom(saved);
    sSavedName.clear();
    QString digest;
    if (!saved.isEmpty()) {
        sSavedName = saved.value(0, QStringLiteral("name")).toString();
        digest = saved.value(0, QStringLiteral("pwd")).toString();
    }
    // With no saved name, nothing is filled in and the remember box keeps its state.
    if (sSavedName.isEmpty())
        return;
    m_settingText = true;
    Box_LoginUser->setText(sSavedName);
    m_settingText = false;
    CheckBox1->setChecked(true);
    const QString token = LoadRememberToken();
    if (!token.isEmpty() && !digest.isEmpty() && RememberTokenDigest(token) == digest) {
        // The box shows a stand-in: the password itself is never kept.
        MaskEdit1->setText(QString(8, QLatin1Char('*')));
        // While armed, startLogin sends an empty password and checks the token instead of the
        // box's text.
        m_tokenArmed = true;
    } else {
        MaskEdit1->clear();
        m_tokenArmed = false;
    }
}

QString TFrm_Clt_LoginUser::CheckLogin(const QString &name, const QString &password, bool useToken, vdb::MemTable &login)
{
    // The name goes in as a bound value and the password is never part of the statement, so a
    // failing query logs no password.
    RunQuery(login, qmOrdered, QStringLiteral("aa_staff"), QStringLiteral("*"), QStringLiteral("name asc"), 0, QString(), 1,
             QStringLiteral("name=? and loginflag=1 and useflag=0"), {name});
    // Only staff rows of this exact name with loginflag=1 and useflag=0 are considered. A failed
    // query or no such row is refused.
    if (!login.active() || login.isEmpty())
        return kRefused;
    // The password argument is ignored here. The token on this machine must exist, and the first
    // row of xt_userloginpwd must name this operator and carry the token's digest.
    if (useToken) {
        const QString token = LoadRememberToken();
        if (token.isEmpty())
            return kRefused;
        vdb::MemTable saved;
        RunQuery(saved, qmOrdered, QStringLiteral("xt_userloginpwd"), QStringLiteral("name,pwd"), QStringLiteral("name asc"), 0,
                 QString(), 1, QString());
        if (!saved.active() || saved.isEmpty())
            return kRefused;
        const QString savedName = saved.value(0, QStringLiteral("name")).toString();
        const QString digest = saved.value(0, QStringLiteral("pwd")).toString();
        if (savedName != name || digest.isEmpty() || digest != RememberTokenDigest(token))
            return kRefused;
        // With the token, the first matching staff row becomes the current row.
        login.first();
        return QString();
    }
    // With several rows of the same name, the first row whose stored hash verifies becomes the
    // current row.
    for (int r = 0; r < login.rowCount(); ++r) {
        if (VerifyPassword(login.value(r, QStringLiteral("loginpwd")).toString(), password)) {
            login.moveTo(r);
            return QString();
        }
    }
    return kRefused;
}

void TFrm_Clt_LoginUser::BitBtn1Click()
{
    if (m_busy)
        return;
    // An empty operator is refused before any worker starts.
    if (Box_LoginUser->text().isEmpty()) {
        ShowInfo(QStringLiteral("操作员不能为空，请重新选择！"), this);
        Box_LoginUser->setFocus();
        return;
    }
    startLogin();
}

void TFrm_Clt_LoginUser::startLogin()
{
    // The inputs are copied here, on the UI thread, before the worker starts.
    const QString name = Box_LoginUser->text();
    // While the token is armed, the box's asterisks are never sent as a password.
    const QString password = m_tokenArmed ? QString() : MaskEdit1->text();
    // The token is used only outside lock mode and only for the operator it was saved for.
    const bool useToken = m_tokenArmed && iMode != 3 && name == sSavedName;
    const bool remember = CheckBox1->isChecked();
    const int mode = iMode;
    // Raised at once, so a second click before the worker's own setBusy call still returns early.
    m_busy = true;
    StartWorker(this, [this, name, password, useToken, remember, mode]() {
        Synchronize(this, [this]() { setBusy(true, QStringLiteral("正在登陆系统，请稍候......"), 0); });
        vdb::MemTable login;
        QString result;
        try {
            result = CheckLogin(name, password, useToken, login);
        } catch (...) {
            result = kRefused;   // a failed check never lets anybody in
        }
        if (!result.isEmpty()) {
            Synchronize(this, [this, result]() {
                setBusy(false, QString(), 0);
                // loginRefused is emitted before the message box blocks.
                emit loginRefused(result);
                ShowInfo(result, this);
            });
            return;
        }
        // The operator's state, read here and handed to the UI thread in one step.
        QString operName, operRole, operRights, operDept;
        // These defaults are what the globals receive if reading the row throws early.
        int staffId = 0, idleMin = 0;
        bool preview = false, defaultPrint = false;
        bool admin = false;
        vdb::MemTable rights;
        try {
            operName = login.asString(QStringLiteral("name"));
            // Administrators skip the rights query, so their operRights stays empty.
            admin = login.asBool(QStringLiteral("gly_flag"));
            operRole = admin ? QStringLiteral("管理员权限") : QStringLiteral("其他权限");
            staffId = int(login.asInt(QStringLiteral("staffid")));
            operDept = login.asString(QStringLiteral("department_name"));
            idleMin = int(login.asInt(QStringLiteral("idlemin")));
            preview = login.asBool(QStringLiteral("printpreview"));
            defaultPrint = login.asBool(QStringLiteral("defaultprint"));
            if (!admin) {
                RunQuery(rights, qmOrdered, QStringLiteral("xt_authoritydetail"), QStringLiteral("tablecode"),
                         QStringLiteral("tablecode asc"), 0, QString(), 1, QStringLiteral("staffid=?"), {staffId});
                QStringList codes;
                for (int r = 0; r < rights.rowCount(); ++r)
                    codes << rights.value(r, 0).toString();
                // The codes are joined with hyphens in ascending order; for example, codes 12 and
                // 15 give "12-15".
                operRights = codes.join(QLatin1Char('-'));
            }
            // Lock mode leaves the remembered login untouched, and the result of
            // StoreRememberedLogin does not affect the login.
            if (mode == 1 || mode == 2)
                StoreRememberedLogin(remember, operName);
        } catch (...) {
            // what was read stays; the login counts
        }
        // All globals change together on the UI thread. bLoginOK is set just before accept(), so a
        // listener of the accept sees the operator already in place.
        Synchronize(this, [&]() {
            FDM_Login.copyFrom(login);
            FDM_RightDetail.copyFrom(rights);
            sOperName = operName;
            sOperRole = operRole;
            iOperStaffId = staffId;
            sOperDept = operDept;
            iIdleMin = idleMin;
            bPrintPreview = preview;
            bDefaultPrint = defaultPrint;
            sOperRights = operRights;
            setBusy(false, QString(), 0);
            bLoginOK = true;
            accept();
        });
    });
}

void TFrm_Clt_LoginUser::BitBtn2Click()
{
    // In lock mode, cancelling ends the program after a confirmation. Answering no keeps the lock
    // dialog open.
    if (iMode == 3) {
        if (ShowQuestion(QStringLiteral("是否确定退出？"), this)) {
            if (TerminateHook)
                TerminateHook();
            else
                QCoreApplication::exit(0);
        }
        return;
    }
    // Outside lock mode, cancelling only rejects, and bLoginOK stays false.
    reject();
}
