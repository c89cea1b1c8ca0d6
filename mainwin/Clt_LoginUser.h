#pragma once
// The login dialog: the only way an operator becomes the logged-in operator. Mode 1 runs at
// start-up (the schema upgrade first), mode 2 changes the operator, mode 3 locks the program
// (the operator is fixed and only the password is asked; cancelling offers to end the program).
//
// Passwords are checked against their Argon2id hashes. "记住密码" keeps the operator's name and
// the digest of a random token in xt_userloginpwd and the token itself on this machine (the
// program folder's VEL63Clt.ini); a remembered login is accepted only for that operator and
// only while the token on this machine matches. No password is stored.

#include "platform/db/MemTable.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <future>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TFrm_AA_TwoQuery;
class TFrm_WaitLoading1;
namespace vui {
class PopupEdit;
class WindowDragger;
}

// The private wait window of the login or company dialog while it works (one of the two at most).
extern TFrm_WaitLoading1 *Frm_DialogWait;
// The wait-window part of those dialogs' busy callback. busy: Frm_DialogWait is made anew
// for the dialog with the text and the dialog is disabled; done: it is freed and the dialog
// is enabled again and focused.
void SetDialogWaitBusy(QWidget *dialog, bool busy, const QString &text);

class TFrm_Clt_LoginUser : public QDialog {
    Q_OBJECT
public:
    // owner: the main window for later logins; while bLoginFirstShow holds the dialog is a
    // top-level window of its own.
    explicit TFrm_Clt_LoginUser(QWidget *owner = nullptr);
    ~TFrm_Clt_LoginUser() override;

    int iMode = 1;            // 1 start-up, 2 change of operator, 3 lock
    QString sSavedName;       // operator of the remembered login

    // ---- components ----
    QWidget *Image1;          // the picture on the left
    QWidget *GridPanel1;
    QWidget *Image2;          // the logo
    QLabel *Label1;
    vui::PopupEdit *Box_LoginUser;
    QLabel *Label2;
    QLineEdit *MaskEdit1;
    QPushButton *BitBtn1;
    QPushButton *BitBtn2;
    QCheckBox *CheckBox1;
    QLabel *LB_Ver;
    QWidget *PL_TwoQuery;
    TFrm_AA_TwoQuery *Frm_AA_TwoQuery1;
    vdb::MemTable FDM_Detail1;    // the remembered login
    vdb::MemTable FDM_Login;      // the operator's staff row
    vdb::MemTable FDM_RightDetail;

    // ---- handlers ----
    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    void LB_VerClick();
    void Box_LoginUserPropertiesInitPopup();

    // The version text of the login dialog and the about box: V6.3(Build2021072301)[A1-S1].
    static QString VersionText();

    // Checks an operator: the staff row of that name that may log in and is in use, whose
    // password matches (or, with useToken, whose remembered token matches). Fills login with
    // the matching row as its current row. Empty text when accepted, else the refusal text.
    static QString CheckLogin(const QString &name, const QString &password, bool useToken, vdb::MemTable &login);

    // At start (mode 1): the data file's whole check (CheckDbEngine), running on a thread of
    // its own. Until it ends the dialog shows that the file is being checked and can't be
    // used; only once it passed are the schema upgrade run and the remembered login read.
    // When it failed the dialog closes itself (rejected). Without one, mode 1 runs the check
    // on the dialog's own worker.
    void SetStartCheck(std::shared_future<bool> check) { m_startCheck = std::move(check); }
    // True when the start check failed (the dialog then closed itself).
    bool StartCheckFailed() const { return m_startCheckFailed; }

    // True while a worker of the dialog runs.
    bool IsBusy() const { return m_busy; }
    // True when the password box holds the remembered login (not a typed password).
    bool UsesRememberedLogin() const { return m_tokenArmed; }

    // Ending the program from the lock's cancel (tests replace it).
    static std::function<void()> TerminateHook;

signals:
    void preparationDone();
    void loginRefused(const QString &text);

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    void done(int r) override;

private:
    void setBusy(bool busy, const QString &text, int mode);
    void showSavedLogin(const vdb::MemTable &saved);
    void startLogin();
    std::shared_future<bool> m_startCheck;
    bool m_startCheckFailed = false;
    bool m_shown = false;
    bool m_busy = false;
    bool m_tokenArmed = false;
    bool m_settingText = false;
    vui::WindowDragger *m_dragger = nullptr;
};

// ---- the remembered login on this machine ----
// The token kept in the program folder's VEL63Clt.ini; empty when there is none.
QString LoadRememberToken();
bool SaveRememberToken(const QString &token);
void ClearRememberToken();
// A new random token (256 bits, hex).
QString NewRememberToken();
// The digest stored in xt_userloginpwd.pwd for a token.
QString RememberTokenDigest(const QString &token);
// Writes the remembered login after a successful login: with remember, a new token for the
// operator; without, empty name and digest and no token. Returns false when nothing could be
// stored (the table then holds no remembered login).
bool StoreRememberedLogin(bool remember, const QString &operatorName);
