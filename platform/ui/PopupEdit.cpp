/*
 * A line edit with a drop-down button that hosts a caller-supplied widget in a popup frame.
 * showPopup first emits initPopup, then moves the control into the frame, which is created on
 * first use. It places the frame under the box, or above it when the screen runs out. When the
 * frame hides, a queued popupClosed hands the control back, hidden, to the parent it had when it
 * was set. The button and the Down key in the edit both open the popup.
 */
#include "PopupEdit.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace vui {

namespace {
QIcon arrowIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x5a, 0x6e));
    const QPointF tri[3] = {QPointF(4, 6), QPointF(12, 6), QPointF(8, 11)};
    p.drawPolygon(tri, 3);
    return QIcon(pm);
}

// The popup frame: hides itself when a click lands outside; tells its box when it hides.
class PopupFrame : public QFrame {
public:
    // The Qt::Popup flag makes the frame its own window, which closes when a click lands outside
    // it.
    explicit PopupFrame(PopupEdit *owner) : QFrame(owner, Qt::Popup), m_owner(owner)
    {
        setFrameShape(QFrame::Box);
        setObjectName(QStringLiteral("PopupEditFrame"));
        setStyleSheet(QStringLiteral("QFrame#PopupEditFrame { border: 1px solid #8ea7c6; background: white; }"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }

protected:
    void hideEvent(QHideEvent *e) override
    {
        QFrame::hideEvent(e);
        // The signal is posted rather than emitted at once, so the handler runs after the hide has
        // finished. The handler checks that the frame is still hidden before moving the control
        // out, so a popup reopened in between keeps its control.
        QMetaObject::invokeMethod(m_owner, "popupClosed", Qt::QueuedConnection);
    }

private:
    PopupEdit *m_owner;
};
} // namespace

PopupEdit::PopupEdit(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PopupEdit"));
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_button = new QToolButton(this);
    m_button->setIcon(arrowIcon());
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid #aab8c9; border-left: none; background: #eef2f7; }"
        "QToolButton:hover { background: #dbe8f7; }"));
    m_edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    h->addWidget(m_edit, 1);
    h->addWidget(m_button);
    setFocusProxy(m_edit);
    connect(m_button, &QToolButton::clicked, this, &PopupEdit::showPopup);
    connect(m_edit, &QLineEdit::textChanged, this, &PopupEdit::textChanged);
    m_edit->installEventFilter(this);
}

bool PopupEdit::eventFilter(QObject *watched, QEvent *e)
{
    // The key is consumed only when a popup control is set; otherwise Down reaches the edit as
    // usual.
    if (watched == m_edit && e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Down
        && m_popupControl) {
        showPopup();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

void PopupEdit::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    // Keeps the button about as wide as the edit is tall: an edit hint height of 30 gives 26
    // pixels, and 24 or less gives the 20-pixel minimum.
    if (e->type() == QEvent::FontChange || e->type() == QEvent::Resize)
        m_button->setFixedWidth(std::max(20, m_edit->sizeHint().height() - 4));
}

QString PopupEdit::text() const
{
    return m_edit->text();
}

void PopupEdit::setText(const QString &text)
{
    m_edit->setText(text);
}

void PopupEdit::setPlaceholderText(const QString &text)
{
    m_edit->setPlaceholderText(text);
}

void PopupEdit::setTextReadOnly(bool on)
{
    m_edit->setReadOnly(on);
}

void PopupEdit::moveCaretToEnd()
{
    m_edit->setCursorPosition(m_edit->text().size());
}

void PopupEdit::setPopupControl(QWidget *w)
{
    m_popupControl = w;
    // The control's current parent is remembered as its home, so that closing the popup can return
    // it there.
    m_popupControlHome = w ? w->parentWidget() : nullptr;
    if (w)
        w->hide();
}

bool PopupEdit::isPopupVisible() const
{
    return m_popup && m_popup->isVisible();
}

void PopupEdit::showPopup()
{
    if (!isEnabled() || !m_popupControl)
        return;
    emit initPopup();
    // Checked again because an initPopup handler may clear the control, and the guarded pointer
    // turns null if the control is deleted.
    if (!m_popupControl)
        return;
    if (!m_popup) {
        m_popup = new PopupFrame(this);
        // Connected only once, together with the frame's creation.
        connect(this, &PopupEdit::popupClosed, this, [this]() {
            // Hand the control back to its home (hidden) so its owner keeps it.
            if (m_popupControl && m_popup && !m_popup->isVisible()) {
                m_popupControl->hide();
                m_popupControl->setParent(m_popupControlHome);
            }
        });
    }
    if (m_popupControl->parentWidget() != m_popup) {
        m_popupControl->setParent(m_popup);
        m_popup->layout()->addWidget(m_popupControl);
    }
    // The frame is at least 120 pixels wide, plus 2 pixels each way for its 1-pixel border.
    const int w = std::max(m_popupControl->width(), 120);
    m_popupControl->show();
    m_popup->resize(w + 2, m_popupHeight + 2);
    QPoint pos = mapToGlobal(QPoint(0, height()));
    if (QScreen *s = screen()) {
        const QRect avail = s->availableGeometry();
        // If the frame would run past the screen's bottom, it flips to sit above the box. If it
        // would run past the right edge, it shifts left, but not past the screen's left edge.
        if (pos.y() + m_popup->height() > avail.bottom())
            pos.setY(mapToGlobal(QPoint(0, 0)).y() - m_popup->height());
        if (pos.x() + m_popup->width() > avail.right())
            pos.setX(std::max(avail.left(), avail.right() - m_popup->width()));
    }
    m_popup->move(pos);
    m_popup->show();
    m_popupControl->setFocus();
}

void PopupEdit::closePopup()
{
    if (m_popup && m_popup->isVisible())
        m_popup->hide();
}

} // namespace vui
