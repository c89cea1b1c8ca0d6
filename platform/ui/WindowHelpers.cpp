/*
 * Contains window helpers: shrinking a tall message box into a scrolling text area, deciding
 * whether a widget inside an MDI child may take focus, masking a window to rounded corners, and
 * dragging a top-level window by chosen widgets. RoundedMask and WindowDragger are event filters
 * parented to their window, so they are deleted along with it.
 */
#include "WindowHelpers.h"

#include <algorithm>

#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>
#include <QWindow>

namespace vui {

void keepMessageBoxOnScreen(QMessageBox &box)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    const QWidget *owner = box.parentWidget() ? box.parentWidget()->window() : nullptr;
    QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    // Relies on Qt's internal label name; if the label is not found, the box is left unchanged.
    if (!grid || !label || !screen || grid->indexOf(label) < 0) return;
    const QRect avail = screen->availableGeometry();
    // within the width the box takes for a long text (half the screen, at most 500 pixels),
    // less its icon and margins
    const int textWidth = std::max(100, std::min(avail.width() / 2, 500) - 80);
    const int room = std::max(80, avail.height() / 2);
    // Polishing first applies the style's font, so the measured height matches what will be drawn.
    box.ensurePolished();
    const bool wrapped = label->wordWrap();
    label->setWordWrap(true);
    const int textHeight = label->heightForWidth(textWidth);
    // Restores the original wrap setting, so a text that fits is left exactly as it was.
    label->setWordWrap(wrapped);
    if (textHeight <= room) return;
    int row = 0, column = 0, rowSpan = 1, columnSpan = 1;
    // The scroll area goes into the label's old grid cell, keeping the icon and buttons where they
    // were.
    grid->getItemPosition(grid->indexOf(label), &row, &column, &rowSpan, &columnSpan);
    grid->removeWidget(label);
    auto *area = new QScrollArea(&box);
    area->setObjectName(QStringLiteral("messageScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    label->setWordWrap(true);
    area->setWidget(label);
    area->setFixedSize(textWidth + area->verticalScrollBar()->sizeHint().width(), room);
    grid->addWidget(area, row, column, rowSpan, columnSpan);
}

bool mayTakeFocus(const QWidget *w)
{
    // The nearest MDI subwindow above w decides; the walk stops at a top-level window, and
    // anything outside MDI may take focus.
    for (; w; w = w->parentWidget()) {
        if (const auto *sub = qobject_cast<const QMdiSubWindow *>(w)) {
            const QMdiArea *area = sub->mdiArea();
            const QMdiSubWindow *current = area ? area->currentSubWindow() : nullptr;
            return !current || current == sub;
        }
        if (w->isWindow())
            break;
    }
    return true;
}

namespace {
class RoundedMask : public QObject {
public:
    RoundedMask(QWidget *w, int r) : QObject(w), m_w(w), m_r(r) { apply(); }

protected:
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == m_w && e->type() == QEvent::Resize)
            apply();
        // Returning false lets the resize still reach the widget.
        return false;
    }

private:
    void apply()
    {
        QPainterPath path;
        path.addRoundedRect(QRectF(m_w->rect()), m_r, m_r);
        // The mask is a pixel region made from a polygon, so the corners have no partial
        // transparency.
        m_w->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    QWidget *m_w;
    int m_r;
};
} // namespace

void setRoundedCorners(QWidget *window, int radius)
{
    if (!window)
        return;
    auto *m = new RoundedMask(window, radius);
    window->installEventFilter(m);
}

WindowDragger::WindowDragger(QWidget *window) : QObject(window), m_window(window) {}

void WindowDragger::watch(QWidget *w)
{
    if (w)
        w->installEventFilter(this);
}

bool WindowDragger::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_window)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            break;
        QWidget *top = m_window->window();
        // The window manager moves the window when it can; otherwise we follow the mouse.
        if (QWindow *wh = top->windowHandle(); wh && wh->startSystemMove())
            return true;
        m_dragging = true;
        // Example: cursor at (500,300) and frame at (450,280) give offset (50,20); a move to
        // (600,400) places the frame at (550,380).
        m_offset = me->globalPosition().toPoint() - top->frameGeometry().topLeft();
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            auto *me = static_cast<QMouseEvent *>(event);
            m_window->window()->move(me->globalPosition().toPoint() - m_offset);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dragging) {
            m_dragging = false;
            return true;
        }
        break;
    default:
        break;
    }
    // Every watched widget drags the same window, so which widget sent the event does not matter.
    Q_UNUSED(watched);
    return false;
}

} // namespace vui
