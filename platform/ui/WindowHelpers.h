#pragma once
// Helpers of borderless windows: rounded corners through a window mask, and moving the
// window by dragging any of a set of its widgets (the caption-area drag of a window without
// a caption).

#include <QObject>
#include <QPoint>
#include <QPointer>

class QMessageBox;
class QWidget;

namespace vui {

// Whether work that ends in w's window may give w the focus: not when w lies in an MDI child
// window other than the current one. The focus would activate that window and take the
// operator out of the one they are in (and a maximised window would be restored).
bool mayTakeFocus(const QWidget *w);

// Keeps a message box within the available area of its screen: a text taller than half of
// it scrolls inside the box, so the box's buttons stay on the screen. Call once the text is
// set, before the box shows; a text that fits changes nothing.
void keepMessageBoxOnScreen(QMessageBox &box);

// Gives the window a rounded-rectangle mask, kept in step with its size.
void setRoundedCorners(QWidget *window, int radius);

// Moves the top-level window of the watched widgets while the left button drags on them.
class WindowDragger : public QObject {
    Q_OBJECT
public:
    explicit WindowDragger(QWidget *window);
    void watch(QWidget *w);
    bool dragging() const { return m_dragging; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    bool m_dragging = false;
    QPoint m_offset;
};

} // namespace vui
