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
    QTimer *m_timer;
    QColor m_color;
    int m_step = 0;
};

// Busy indicator of a panel: visible and animated while busy, hidden and still when done.
void SetIndicatorBusy(TActivityIndicator *indicator, bool busy);
