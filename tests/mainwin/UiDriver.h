#pragma once
// Drives the modal windows that a command opens while a test waits: every message box is
// answered (its text recorded), and a login dialog that shows up is filled in and confirmed.

#include "mainwin/Clt_LoginUser.h"
#include "platform/ui/PopupEdit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <functional>

class UiDriver : public QObject {
public:
    // The button pressed in a message box with this text.
    std::function<QMessageBox::StandardButton(const QString &)> answer = [](const QString &) {
        return QMessageBox::Ok;
    };
    // A login dialog that opens: operator (empty: keep the box) and password to confirm with;
    // cancel instead when loginCancel is set.
    QString loginName;
    QString loginPassword;
    bool loginCancel = false;
    bool handleLogin = true;

    QStringList texts;                    // texts of the message boxes, in order
    QList<int> loginModes;                // modes of the login dialogs that opened

    UiDriver()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { poll(); });
        m_timer.start();
    }

private:
    void poll()
    {
        QWidget *m = QApplication::activeModalWidget();
        if (!m)
            return;
        if (auto *box = qobject_cast<QMessageBox *>(m)) {
            if (m_box == box)
                return;
            m_box = box;
            texts << box->text();
            const QMessageBox::StandardButton b = answer(box->text());
            QAbstractButton *btn = box->button(b);
            if (!btn)
                btn = box->button(QMessageBox::Ok);
            if (!btn)
                btn = box->buttons().value(0);
            QTimer::singleShot(0, btn, [btn]() { btn->click(); });
            return;
        }
        if (auto *login = qobject_cast<TFrm_Clt_LoginUser *>(m)) {
            if (!handleLogin || m_login == login || login->IsBusy() || !login->isEnabled())
                return;
            m_login = login;
            loginModes << login->iMode;
            if (loginCancel) {
                QTimer::singleShot(0, login->BitBtn2, [b = login->BitBtn2]() { b->click(); });
                return;
            }
            if (!loginName.isEmpty() && login->Box_LoginUser->isEnabled())
                login->Box_LoginUser->setText(loginName);
            login->MaskEdit1->setText(loginPassword);
            QTimer::singleShot(0, login->BitBtn1, [b = login->BitBtn1]() { b->click(); });
        }
    }

    QTimer m_timer;
    QPointer<QMessageBox> m_box;
    QPointer<TFrm_Clt_LoginUser> m_login;
};
