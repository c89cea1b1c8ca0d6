/*
 * A 10 ms timer looks for the active modal message box. Each new box has its text appended to
 * texts and gets one button clicked: the one chosen by answer (Yes by default), else Ok, else its
 * first button.
 */
#pragma once
// Answers the message boxes that the administrator's windows show while a test waits, and
// records their texts.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <functional>

class AdminUi : public QObject {
public:
    std::function<QMessageBox::StandardButton(const QString &)> answer = [](const QString &) {
        return QMessageBox::Yes;
    };
    QStringList texts;

    AdminUi()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { poll(); });
        m_timer.start();
    }

private:
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // m_box remembers the box already answered, so a box still open on the next tick is not
        // clicked twice.
        if (!box || m_box == box)
            return;
        m_box = box;
        texts << box->text();
        QAbstractButton *btn = box->button(answer(box->text()));
        if (!btn)
            btn = box->button(QMessageBox::Ok);
        if (!btn)
            btn = box->buttons().value(0);
        // The click is queued with btn as context, so it is dropped if the button is destroyed
        // first.
        QTimer::singleShot(0, btn, [btn]() { btn->click(); });
    }

    QTimer m_timer;
    QPointer<QMessageBox> m_box;
};
