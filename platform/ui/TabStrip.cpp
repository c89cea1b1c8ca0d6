/*
 * Provides a bottom tab bar whose tabs carry only captions, with a single close button that always
 * sits on the current tab. Adding, removing or switching tabs all call placeCloseButton, which
 * removes any existing button and puts a new one on whichever tab is current. Pressing the button
 * does not remove the tab; it emits closeRequested with the current index, and the owner decides
 * what to do.
 */
#include "TabStrip.h"

#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace vui {

namespace {
// Draws the cross on a 24×24 pixmap; the button shows it at 12×12, so it is scaled to half size.
QIcon closeIcon()
{
    QPixmap pm(24, 24);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5b, 0x6b, 0x7e), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7, 7), QPointF(17, 17));
    p.drawLine(QPointF(17, 7), QPointF(7, 17));
    return QIcon(pm);
}
} // namespace

TabStrip::TabStrip(QWidget *parent) : QTabBar(parent)
{
    setObjectName(QStringLiteral("MainTabStrip"));
    // The stylesheet selectors below match this object name and the "TabCloseButton" name set in
    // placeCloseButton.
    setShape(QTabBar::RoundedSouth);
    setDrawBase(false);
    setExpanding(false);
    setMovable(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
    setFocusPolicy(Qt::NoFocus);
    setDocumentMode(true);
    setStyleSheet(QStringLiteral(
        "QTabBar#MainTabStrip { background: #e9eef5; }"
        "QTabBar#MainTabStrip::tab { background: #dfe6ef; color: #2d3e52; border: 1px solid #c2cddb; border-top: none;"
        "  padding: 2px 10px 3px 10px; margin-right: 1px; min-height: 18px; }"
        "QTabBar#MainTabStrip::tab:selected { background: #ffffff; color: #1d5fae; border-color: #9fb8d6; }"
        "QTabBar#MainTabStrip::tab:hover:!selected { background: #eaf1fa; }"
        "QToolButton#TabCloseButton { border: none; border-radius: 2px; background: transparent; }"
        "QToolButton#TabCloseButton:hover { background: #f3c9c5; }"));
    // Moves the close button onto the newly selected tab.
    connect(this, &QTabBar::currentChanged, this, [this](int) { placeCloseButton(); });
}

QSize TabStrip::sizeHint() const
{
    QSize s = QTabBar::sizeHint();
    // Enforces a minimum height of 24: a style hint of 20 gives 24, while 30 stays 30.
    s.setHeight(std::max(s.height(), 24));
    return s;
}

QSize TabStrip::minimumSizeHint() const
{
    QSize s = QTabBar::minimumSizeHint();
    s.setHeight(std::max(s.height(), 24));
    return s;
}

int TabStrip::addCaptionTab(const QString &caption)
{
    const int i = addTab(caption);
    setCurrentIndex(i);
    // Placed again here so the new tab has the button even when setCurrentIndex sends no change
    // signal.
    placeCloseButton();
    return i;
}

int TabStrip::findCaption(const QString &caption) const
{
    // With duplicate captions, the lowest index wins.
    for (int i = 0; i < count(); ++i)
        if (tabText(i) == caption)
            return i;
    return -1;
}

QStringList TabStrip::captions() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << tabText(i);
    return out;
}

void TabStrip::removeAllTabs()
{
    // Removing from the end keeps the indices of the remaining tabs unchanged; each removal runs
    // tabRemoved.
    while (count() > 0)
        removeTab(count() - 1);
}

QToolButton *TabStrip::closeButton(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    // Tabs other than the current one have no button and give null.
    return qobject_cast<QToolButton *>(tabButton(index, QTabBar::RightSide));
}

void TabStrip::tabInserted(int index)
{
    QTabBar::tabInserted(index);
    placeCloseButton();
}

void TabStrip::tabRemoved(int index)
{
    QTabBar::tabRemoved(index);
    placeCloseButton();
}

void TabStrip::placeCloseButton()
{
    // The tab bar deletes a removed tab's buttons, so each placement makes a fresh button and
    // drops the old ones.
    for (int i = 0; i < count(); ++i) {
        if (QWidget *b = tabButton(i, QTabBar::RightSide)) {
            setTabButton(i, QTabBar::RightSide, nullptr);
            // Deferred deletion keeps the button alive while its own clicked handler may still be
            // on the stack.
            b->deleteLater();
        }
    }
    const int cur = currentIndex();
    if (cur < 0)
        return;
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("TabCloseButton"));
    close->setIcon(closeIcon());
    close->setIconSize(QSize(12, 12));
    close->setFixedSize(16, 16);
    close->setCursor(Qt::PointingHandCursor);
    close->setFocusPolicy(Qt::NoFocus);
    close->setToolTip(QStringLiteral("关闭"));
    connect(close, &QToolButton::clicked, this, [this]() {
        // Reads the index at click time, so the emitted index is still correct after earlier tabs
        // are removed.
        if (currentIndex() >= 0)
            emit closeRequested(currentIndex());
    });
    setTabButton(cur, QTabBar::RightSide, close);
}

} // namespace vui
