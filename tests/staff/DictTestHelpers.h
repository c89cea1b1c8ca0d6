/*
 * Helpers for tests that answer message boxes, wait for a widget's workers, run single SQL
 * statements on the sConDefData connection, and save screenshots. BoxWatcher starts polling as
 * soon as it is built and stops when it is destroyed.
 */
#pragma once
// Helpers of the dictionary and department dialog tests: message boxes answered and recorded,
// waiting for a dialog's workers, screenshots.

#include "core/Globals.h"
#include "core/widgets/Worker.h"
#include "platform/db/Database.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <memory>

namespace dicttest {

// Records and answers every message box that opens while it lives.
class BoxWatcher {
public:
    explicit BoxWatcher(QMessageBox::StandardButton answer = QMessageBox::Yes) : m_answer(answer)
    {
        m_timer = std::make_unique<QTimer>();
        m_timer->setInterval(5);
        // Every 5 ms it checks for a QMessageBox that is the active modal widget, records its text
        // and clicks the chosen answer. If the box has no such button, it clicks the first button.
        QObject::connect(m_timer.get(), &QTimer::timeout, [this]() {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            QAbstractButton *b = box->button(m_answer);
            if (!b)
                b = box->buttons().value(0);
            if (b)
                b->click();
        });
        m_timer->start();
    }
    QStringList texts;

private:
    QMessageBox::StandardButton m_answer;
    std::unique_ptr<QTimer> m_timer;
};

inline bool settle(QObject *w)
{
    // Waits up to 20000 ms for the object's workers, then runs pending events before returning the
    // result of the wait.
    const bool ok = WaitForWorkers(w, 20000);
    QApplication::processEvents();
    return ok;
}

inline QVariant scalar(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    return c.scalar(sql, p);
}

inline void exec(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    c.exec(sql, p);
}

inline void shot(QWidget *w, const QString &name)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("VEL_SHOT_DIR"));
    // Without VEL_SHOT_DIR no picture is taken; otherwise the folder is created if needed.
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace dicttest
