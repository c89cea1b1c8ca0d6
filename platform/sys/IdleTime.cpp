#include "IdleTime.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <atomic>

namespace vsys {

namespace {

std::function<quint32()> g_tickSource;
std::atomic<quint32> g_lastInput{0};

QElapsedTimer &clock()
{
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t;
}

class InputFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TabletPress:
            noteInput();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

QPointer<InputFilter> g_filter;

} // namespace

quint32 tickCount()
{
    if (g_tickSource)
        return g_tickSource();
    return quint32(quint64(clock().elapsed()) & 0xffffffffu);
}

quint32 lastInputTick()
{
    return g_lastInput.load();
}

void noteInput()
{
    g_lastInput.store(tickCount());
}

quint32 idleSeconds(quint32 now, quint32 lastInput)
{
    return quint32(now - lastInput) / 1000u;
}

void installIdleTracker()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || g_filter)
        return;
    g_filter = new InputFilter(app);
    app->installEventFilter(g_filter);
    noteInput();
}

void setTickSourceForTest(std::function<quint32()> source)
{
    g_tickSource = std::move(source);
}

} // namespace vsys
