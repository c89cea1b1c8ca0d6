/*
 * Draws a ring of twelve sectors and animates it with two QTimers. m_timer advances m_step every
 * 85 ms and repaints, so the bright sector walks round the ring. m_showDelay, started only by
 * SetIndicatorBusy, shows and starts the indicator once a busy state has lasted kBusyShowDelayMs;
 * SetIndicatorBusy(false) cancels a pending delay and hides and stops a shown indicator, so a
 * shorter load never appears.
 */
#include "ActivityIndicator.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QtMath>

namespace {
constexpr int kSectors = 12;
}

TActivityIndicator::TActivityIndicator(QWidget *parent)
    : QWidget(parent), m_timer(new QTimer(this)), m_showDelay(new QTimer(this)), m_color(Qt::white)
{
    m_showDelay->setSingleShot(true);
    m_showDelay->setInterval(kBusyShowDelayMs);
    connect(m_showDelay, &QTimer::timeout, this, [this]() {
        show();
        setAnimate(true);
        // Raising is skipped on the offscreen platform.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            raise();
    });
    m_timer->setInterval(85);
    connect(m_timer, &QTimer::timeout, this, [this]() {
        // m_step cycles 0..11, one sector per tick.
        m_step = (m_step + 1) % kSectors;
        update();
    });
    // A translucent background lets only the sectors paint over the parent.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TActivityIndicator::setAnimate(bool on)
{
    if (on)
        m_timer->start();
    else
        m_timer->stop();
    update();
}

bool TActivityIndicator::animate() const
{
    return m_timer->isActive();
}

void TActivityIndicator::setColor(const QColor &c)
{
    m_color = c;
    update();
}

QSize TActivityIndicator::sizeHint() const
{
    return QSize(64, 64);
}

void TActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    // With the 64x64 size hint the outer radius is 31 and the inner 17.05, a 1-pixel margin
    // keeping the antialiased edge inside the widget.
    const qreal outer = side / 2.0 - 1;
    const qreal inner = outer * 0.55;
    const qreal span = 360.0 / kSectors;
    for (int i = 0; i < kSectors; ++i) {
        // The sector at m_step is the brightest; the ones behind it fade out.
        const int age = (m_step - i + kSectors) % kSectors;
        QColor c = m_color;
        // Running: age 0 is fully opaque and each step back loses 0.85/11, about 0.077, down to
        // 0.15 at age 11; stopped: every sector at 0.35.
        c.setAlphaF(m_timer->isActive() ? qMax(0.15, 1.0 - age * (0.85 / (kSectors - 1))) : 0.35);
        QPainterPath path;
        // Each sector spans 30 degrees from the top (-90), trimmed by 3 degrees on each side for
        // 6-degree gaps; the angles are negated because Qt counts arc angles counter-clockwise, so
        // the sectors run clockwise.
        const qreal a0 = i * span - 90 + 3;
        const qreal a1 = a0 + span - 6;
        QRectF ro(-outer, -outer, 2 * outer, 2 * outer);
        QRectF ri(-inner, -inner, 2 * inner, 2 * inner);
        path.arcMoveTo(ro, -a0);
        path.arcTo(ro, -a0, -(a1 - a0));
        path.arcTo(ri, -a1, a1 - a0);
        path.closeSubpath();
        p.fillPath(path, c);
    }
}

void SetIndicatorBusy(TActivityIndicator *indicator, bool busy)
{
    if (!indicator)
        return;
    if (busy) {
        // Repeated busy calls do not restart a running delay, so the 300 ms count from the first
        // one.
        if (indicator->isHidden() && !indicator->m_showDelay->isActive())
            indicator->m_showDelay->start();
        return;
    }
    indicator->m_showDelay->stop();
    if (!indicator->isHidden() || indicator->animate()) {
        indicator->hide();
        indicator->setAnimate(false);
    }
}
