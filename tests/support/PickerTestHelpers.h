#pragma once
// Driving a lookup box from the keyboard as a clerk does: Down opens the one-column picker,
// the typed text is searched with Enter and the first row found is picked with Ctrl+Enter.
// With VEL_SHOT_DIR set, the window is saved with the open list drawn under the box.

#include "billframe/AA_OneQuery.h"
#include "billframe/AA_TwoQuery.h"
#include "core/widgets/Worker.h"
#include "platform/ui/PopupEdit.h"

#include <QDir>
#include <QLineEdit>
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

// Saves window with the box's open popup painted where it shows on the screen.
inline void shotUnderBox(QWidget *window, vui::PopupEdit *box, const QString &name)
{
    const QString dir = QString::fromLocal8Bit(qgetenv("VEL_SHOT_DIR"));
    if (dir.isEmpty() || !box->popupControl())
        return;
    QWidget *popup = box->popupControl()->window();
    QPixmap pm = window->grab();
    if (popup && popup != window) {
        const QPoint at = popup->pos() - window->mapToGlobal(QPoint(0, 0));
        QPixmap whole(std::max(pm.width(), at.x() + popup->width()), std::max(pm.height(), at.y() + popup->height()));
        whole.fill(Qt::white);
        QPainter p(&whole);
        p.drawPixmap(0, 0, pm);
        p.drawPixmap(at, popup->grab());
        p.end();
        pm = whole;
    }
    QDir().mkpath(dir);
    pm.save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Opens the box's list with Down, searches typed and picks the first row; false when the list
// did not open or did not load. shotName: a screenshot of the open list before the pick.
inline bool pickInDictionaryBox(vui::PopupEdit *box, TFrm_AA_OneQuery *frame, const QString &typed,
                                const QString &shotName = QString())
{
    box->setFocus();
    QTest::keyClick(box->lineEdit(), Qt::Key_Down);
    if (!box->isPopupVisible())
        return false;
    if (!QTest::qWaitFor([frame]() { return !frame->IsBusy(); }, 10000))
        return false;
    frame->Edit1->setText(typed);
    QTest::keyClick(frame->Edit1, Qt::Key_Return);
    if (!QTest::qWaitFor([frame]() { return !frame->IsBusy(); }, 10000))
        return false;
    if (!shotName.isEmpty())
        shotUnderBox(box->window(), box, shotName);
    QTest::keyClick(frame->Edit1, Qt::Key_Return, Qt::ControlModifier);
    return !box->isPopupVisible();
}

// Clicks the picker's 新增; once the modal editor it opens (an Editor) is shown and its loads are
// done, fill runs on it and saves and closes it. Returns the editor's title, empty when no
// Editor opened.
template <class Editor>
QString addThroughEditor(TPickerFrame *frame, const std::function<void(Editor *)> &fill)
{
    QString title;
    QTimer t;
    t.setInterval(20);
    QObject::connect(&t, &QTimer::timeout, [&]() {
        auto *e = qobject_cast<Editor *>(QApplication::activeModalWidget());
        if (!e || !title.isEmpty() || RunningWorkers(e) > 0 || !e->isEnabled())
            return;
        title = e->windowTitle();
        fill(e);
    });
    t.start();
    frame->SpBtAdd->click();
    return title;
}
