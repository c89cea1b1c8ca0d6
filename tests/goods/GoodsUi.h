#pragma once
// Answers the modal windows a command opens while a test waits: message boxes (their texts
// recorded, the button chosen by `answer`) and any other modal dialog (handed to `onDialog`).
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

class GoodsUi : public QObject {
public:
    std::function<QMessageBox::StandardButton(const QString &)> answer = [](const QString &) {
        return QMessageBox::Yes;
    };
    std::function<void(QWidget *)> onDialog;
    QStringList texts;

    GoodsUi()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this]() { poll(); });
        m_timer.start();
    }

private:
    void poll()
    {
        QWidget *m = QApplication::activeModalWidget();
        if (!m || !m->isEnabled())
            return;
        if (auto *box = qobject_cast<QMessageBox *>(m)) {
            if (m_seen == box)
                return;
            m_seen = box;
            texts << box->text();
            QAbstractButton *btn = box->button(answer(box->text()));
            if (!btn)
                btn = box->button(QMessageBox::Ok);
            if (!btn)
                btn = box->buttons().value(0);
            QTimer::singleShot(0, btn, [btn]() { btn->click(); });
            return;
        }
        if (m_seen == m || !onDialog)
            return;
        m_seen = m;
        QPointer<QWidget> w = m;
        QTimer::singleShot(0, m, [this, w]() {
            if (w)
                onDialog(w);
        });
    }

    QTimer m_timer;
    QPointer<QWidget> m_seen;
};

// An onDialog answer: the text of the dialog's text box (the failed-records dialog) is kept,
// the dialog closed.
inline std::function<void(QWidget *)> ReadAndClose(QString *text)
{
    return [text](QWidget *d) {
        if (auto *box = d->findChild<QPlainTextEdit *>())
            *text = box->toPlainText();
        d->close();
    };
}

// Saves a picture of the widget into $VEL_SHOT_DIR (when set).
inline void SaveShot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("VEL_SHOT_DIR");
    if (dir.isEmpty() || !w)
        return;
    QDir().mkpath(dir);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
