#pragma once
// A spinning sector ring: the busy indicator of the wait window and of panels that load while
// the user goes on (trees, detail grids).

#include <QColor>
#include <QWidget>

class QTimer;

class TActivityIndicator : public QWidget {
    Q_OBJECT
public:
    explicit TActivityIndicator(QWidget *parent = nullptr);

    // Animate: true starts the rotation (and shows nothing by itself), false stops it.
    void setAnimate(bool on);
    bool animate() const;
    void setColor(const QColor &c);
    QColor color() const { return m_color; }
    int step() const { return m_step; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    friend void SetIndicatorBusy(TActivityIndicator *indicator, bool busy);
    QTimer *m_timer;
    QTimer *m_showDelay;   // SetIndicatorBusy: shows the indicator when the busy state lasts
    QColor m_color;
    int m_step = 0;
};

// How long a busy state lasts before it shows: a load that is over sooner changes nothing on
// screen (no indicator or wait window flashing up, no layout or repaint for it).
constexpr int kBusyShowDelayMs = 300;

// Busy indicator of a panel: visible and animated while busy (from kBusyShowDelayMs on), hidden
// and still when done.
void SetIndicatorBusy(TActivityIndicator *indicator, bool busy);
