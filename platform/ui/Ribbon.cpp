/*
 * A ribbon built from nested widgets. Ribbon holds an application button that pops up an
 * ApplicationMenu, a tab bar, and a stack of scroll areas, each wrapping one RibbonPage whose
 * RibbonGroups hold RibbonButtons. addPage adds a tab and a page together, so a tab's index is
 * also its page's index, and switching tabs switches pages. Commands are found by object name,
 * searching pages, groups and buttons, then menu entries. The page area keeps one fixed height,
 * raised when some page needs room for its scroll bar.
 */
#include "Ribbon.h"
#include "Icons.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace vui {

namespace {
// Qt style sheets match a class inside a namespace by writing "::" as "--", so "vui--Ribbon"
// selects vui::Ribbon. The sheet is set on the ribbon and reaches its buttons, tabs, pages and
// scroll bars by class or object name.
const char *kRibbonStyle = R"(
vui--Ribbon { background: #e9eef5; }
QWidget#RibbonTop { background: #e9eef5; }
QStackedWidget#RibbonPages { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #fdfdfe, stop:1 #f1f4f8);
    border-top: 1px solid #c5d0de; border-bottom: 1px solid #b9c6d6; }
QTabBar#RibbonTabs { background: transparent; }
QTabBar#RibbonTabs::tab { background: transparent; color: #2d3e52; padding: 5px 16px 5px 16px;
    margin-top: 3px; border: 1px solid transparent; border-bottom: none; min-width: 40px; }
QTabBar#RibbonTabs::tab:hover:!selected { background: #dfe7f1; color: #1d5fae; }
QTabBar#RibbonTabs::tab:selected { background: #fdfdfe; color: #1d5fae; border-color: #c5d0de;
    border-top-left-radius: 3px; border-top-right-radius: 3px; margin-bottom: -1px; }
QToolButton#RibbonAppButton { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #3d8de0, stop:1 #1f66b8);
    color: white; border: none; padding: 4px 18px; margin: 3px 6px 0 0; font-weight: bold;
    border-top-left-radius: 3px; border-top-right-radius: 3px; }
QToolButton#RibbonAppButton:hover { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #53a0ee, stop:1 #2a74c8); }
QToolButton#RibbonAppButton::menu-indicator { image: none; width: 0; }
vui--RibbonButton { border: 1px solid transparent; border-radius: 3px; padding: 3px 4px 2px 4px; color: #1e2b3a;
    background: transparent; }
vui--RibbonButton:hover { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #eef5fd, stop:1 #d9e8f9);
    border-color: #9fc0e8; }
vui--RibbonButton:pressed { background: #c6dcf5; border-color: #7aa7dc; }
QLabel#RibbonGroupTitle { color: #5b6b7e; }
QScrollArea#RibbonPageScroll { background: transparent; }
QScrollArea#RibbonPageScroll QScrollBar:horizontal { height: 8px; background: transparent; margin: 0 4px 1px 4px; }
QScrollArea#RibbonPageScroll QScrollBar::handle:horizontal { background: #c5d0de; border-radius: 3px; min-width: 40px; }
QScrollArea#RibbonPageScroll QScrollBar::handle:horizontal:hover { background: #9fb3cc; }
QScrollArea#RibbonPageScroll QScrollBar::add-line:horizontal, QScrollArea#RibbonPageScroll QScrollBar::sub-line:horizontal {
    width: 0; border: none; background: none; }
QScrollArea#RibbonPageScroll QScrollBar::add-page:horizontal, QScrollArea#RibbonPageScroll QScrollBar::sub-page:horizontal {
    background: none; }
)";

// The height of the page area, with its borders.
const int kPagesHeight = 92;
} // namespace

// ---------------------------------------------------------------- RibbonButton

RibbonButton::RibbonButton(const QString &objectName, const QString &caption, const QIcon &icon, QWidget *parent)
    : QToolButton(parent)
{
    setObjectName(objectName);
    setText(caption);
    setToolTip(caption);
    setIcon(icon);
    setIconSize(QSize(32, 32));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
}

QSize RibbonButton::sizeHint() const
{
    const QFontMetrics fm(font());
    // The width is at least 58 pixels, otherwise the caption plus 8 pixels each side. The height
    // is the 32-pixel icon, one text line and 14 pixels of padding. A caption 70 pixels wide in a
    // 15-pixel-high font gives 86 by 61.
    const int w = std::max(58, fm.horizontalAdvance(text()) + 16);
    return QSize(w, 32 + fm.height() + 14);
}

// ---------------------------------------------------------------- RibbonGroup

RibbonGroup::RibbonGroup(const QString &title, QWidget *parent) : QWidget(parent)
{
    auto *v = new QVBoxLayout(this);
    // The wider right margin of 8 leaves room for the divider that paintEvent draws 2 pixels in
    // from the right edge.
    v->setContentsMargins(4, 3, 8, 2);
    v->setSpacing(1);
    m_row = new QHBoxLayout;
    m_row->setSpacing(2);
    m_row->setContentsMargins(0, 0, 0, 0);
    v->addLayout(m_row);
    v->addStretch(1);
    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("RibbonGroupTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setPointSizeF(f.pointSizeF() * 0.9);
    m_title->setFont(f);
    v->addWidget(m_title);
}

QString RibbonGroup::title() const
{
    return m_title->text();
}

RibbonButton *RibbonGroup::addButton(const QString &objectName, const QString &caption, const QIcon &icon)
{
    auto *b = new RibbonButton(objectName, caption, icon, this);
    m_row->addWidget(b, 0, Qt::AlignTop);
    m_buttons.append(b);
    return b;
}

void RibbonGroup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int x = width() - 2;
    // The divider fades from transparent at both ends to solid in the middle, and stops 6 pixels
    // short of the top and bottom.
    QLinearGradient g(0, 4, 0, height() - 4);
    g.setColorAt(0, QColor(0xd5, 0xdd, 0xe8, 0));
    g.setColorAt(0.5, QColor(0xc0, 0xcb, 0xd9));
    g.setColorAt(1, QColor(0xd5, 0xdd, 0xe8, 0));
    p.setPen(QPen(QBrush(g), 1));
    p.drawLine(x, 6, x, height() - 6);
}

// ---------------------------------------------------------------- RibbonPage

RibbonPage::RibbonPage(const QString &caption, QWidget *parent) : QWidget(parent), m_caption(caption)
{
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(4, 2, 4, 0);
    m_layout->setSpacing(2);
    m_layout->addStretch(1);
}

RibbonGroup *RibbonPage::addGroup(const QString &title)
{
    auto *g = new RibbonGroup(title, this);
    // count() - 1 is the position of the trailing stretch, so each new group goes after the
    // earlier groups, and the groups stay packed to the left.
    m_layout->insertWidget(m_layout->count() - 1, g);
    m_groups.append(g);
    return g;
}

// ---------------------------------------------------------------- AppMenuItem

AppMenuItem::AppMenuItem(const QString &objectName, const QString &caption, const QString &description,
                         const QIcon &icon, QWidget *parent)
    : QAbstractButton(parent), m_description(description)
{
    setObjectName(objectName);
    setText(caption);
    setIcon(icon);
    setIconSize(QSize(32, 32));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

QSize AppMenuItem::sizeHint() const
{
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fb(bold), fm(font());
    // 12-pixel margin, 32-pixel icon, 12-pixel gap, the wider of the bold caption and the
    // description, then 16 pixels on the right; at least 260 by 48. A 90-pixel caption and a
    // 170-pixel description give 242, raised to 260.
    const int w = 12 + 32 + 12 + std::max(fb.horizontalAdvance(text()), fm.horizontalAdvance(m_description)) + 16;
    return QSize(std::max(w, 260), std::max(48, fb.height() + fm.height() + 14));
}

void AppMenuItem::enterEvent(QEnterEvent *e)
{
    // The hover flag only feeds paintEvent's highlight; update() repaints so the highlight appears
    // and goes at once.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(e);
}

void AppMenuItem::leaveEvent(QEvent *e)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(e);
}

void AppMenuItem::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(2, 1, -2, -1);
    if (m_hover || isDown()) {
        QPainterPath path;
        path.addRoundedRect(r, 3, 3);
        p.fillPath(path, isDown() ? QColor(0xc6, 0xdc, 0xf5) : QColor(0xe1, 0xed, 0xfb));
        p.setPen(QColor(0xa9, 0xc6, 0xea));
        p.drawPath(path);
    }
    const int iy = (height() - 32) / 2;
    icon().paint(&p, QRect(12, iy, 32, 32));
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics fb(bold), fm(font());
    const int textX = 12 + 32 + 12;
    // Caption and description are centred as one block. A bold height of 16 and a description
    // height of 15 make 32 with the 1-pixel gap, so in a 48-pixel entry the caption starts at y 8
    // and the description at y 25.
    const int total = fb.height() + (m_description.isEmpty() ? 0 : fm.height() + 1);
    int y = (height() - total) / 2;
    p.setFont(bold);
    p.setPen(QColor(0x1e, 0x2b, 0x3a));
    p.drawText(QRect(textX, y, width() - textX - 8, fb.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    if (!m_description.isEmpty()) {
        y += fb.height() + 1;
        p.setFont(font());
        p.setPen(QColor(0x6a, 0x78, 0x88));
        p.drawText(QRect(textX, y, width() - textX - 8, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, m_description);
    }
}

// ---------------------------------------------------------------- ApplicationMenu

ApplicationMenu::ApplicationMenu(QWidget *parent) : QFrame(parent, Qt::Popup)
{
    // Being a Qt::Popup window, the menu closes on a click outside it; the object name lets the
    // menu's own style sheet reach it.
    setObjectName(QStringLiteral("ApplicationMenu"));
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral(
        "QFrame#ApplicationMenu { background: #fbfcfe; border: 1px solid #9fb3cc; border-top: 3px solid #2a74c8; }"
        "QFrame#AppMenuSeparator { background: #dbe2eb; max-height: 1px; min-height: 1px; margin: 2px 8px; }"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(3, 4, 3, 4);
    m_layout->setSpacing(1);
}

AppMenuItem *ApplicationMenu::addItem(const QString &objectName, const QString &caption, const QString &description,
                                      const QIcon &icon)
{
    auto *item = new AppMenuItem(objectName, caption, description, icon, this);
    m_layout->addWidget(item);
    m_items.append(item);
    // The menu closes before the command runs, so a command's dialog is not hidden behind it.
    // It closes on the click, not on the press: a menu hidden under the pressed mouse never
    // sees the release, and the entry's command would never run.
    connect(item, &QAbstractButton::clicked, this, [this]() { hide(); });
    return item;
}

void ApplicationMenu::addSeparator()
{
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("AppMenuSeparator"));
    line->setFrameShape(QFrame::NoFrame);
    // The separator is an empty frame that the AppMenuSeparator rule draws as a 1-pixel line.
    m_layout->addWidget(line);
}

void ApplicationMenu::popupUnder(QWidget *anchor)
{
    // Sizes the menu to its entries first, so the width and height used for placement are current.
    adjustSize();
    // Without an anchor, the menu opens at the mouse pointer on the primary screen.
    QPoint pos = anchor ? anchor->mapToGlobal(QPoint(0, anchor->height())) : QCursor::pos();
    if (QScreen *s = anchor ? anchor->screen() : QGuiApplication::primaryScreen()) {
        const QRect avail = s->availableGeometry();
        // A menu that would run off the bottom moves up until its bottom meets the screen's, but
        // never above the top of the available area; the same holds sideways.
        if (pos.y() + height() > avail.bottom())
            pos.setY(std::max(avail.top(), avail.bottom() - height()));
        if (pos.x() + width() > avail.right())
            pos.setX(std::max(avail.left(), avail.right() - width()));
    }
    move(pos);
    show();
}

// ---------------------------------------------------------------- Ribbon

Ribbon::Ribbon(QWidget *parent) : QWidget(parent)
{
    initResources();
    setObjectName(QStringLiteral("Ribbon"));
    // Without this attribute, a plain QWidget does not paint the background its style sheet gives
    // it.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QString::fromLatin1(kRibbonStyle));

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("RibbonTop"));
    top->setAttribute(Qt::WA_StyledBackground, true);
    auto *h = new QHBoxLayout(top);
    h->setContentsMargins(4, 0, 4, 0);
    h->setSpacing(0);

    m_appButton = new QToolButton(top);
    m_appButton->setObjectName(QStringLiteral("RibbonAppButton"));
    m_appButton->setFocusPolicy(Qt::NoFocus);
    m_appButton->setCursor(Qt::PointingHandCursor);
    m_appMenu = new ApplicationMenu(this);
    connect(m_appButton, &QToolButton::clicked, this, [this]() { m_appMenu->popupUnder(m_appButton); });
    h->addWidget(m_appButton, 0, Qt::AlignBottom);

    m_tabs = new QTabBar(top);
    m_tabs->setObjectName(QStringLiteral("RibbonTabs"));
    // Tabs take only the width their captions need and draw no base line beneath them.
    m_tabs->setDrawBase(false);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(false);   // every tab shows in full
    m_tabs->setElideMode(Qt::ElideNone);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    h->addWidget(m_tabs, 1, Qt::AlignBottom);
    v->addWidget(top);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("RibbonPages"));
    m_pages->setFixedHeight(kPagesHeight);
    v->addWidget(m_pages);

    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        // The index is -1 when there are no tabs, and a tab may lack a page. The stack changes
        // only for a valid index, while the signal is emitted either way.
        if (i >= 0 && i < m_pages->count())
            m_pages->setCurrentIndex(i);
        emit currentPageChanged(i);
    });
}

void Ribbon::setApplicationButtonText(const QString &text)
{
    m_appButton->setText(text);
}

RibbonPage *Ribbon::addPage(const QString &caption)
{
    // A page wider than the ribbon scrolls sideways rather than squeezing its buttons' captions.
    // (Named before it joins the ribbon, so that the ribbon's style sheet finds its scroll bar.)
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("RibbonPageScroll"));
    area->setFrameShape(QFrame::NoFrame);
    area->setFocusPolicy(Qt::NoFocus);
    // The page is stretched to the area's width when narrower, and keeps its own minimum width
    // when wider, which is when the horizontal bar appears.
    area->setWidgetResizable(true);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *p = new RibbonPage(caption);
    area->setWidget(p);
    // Neither the viewport nor the page fills its background, so the page area's gradient shows
    // through.
    area->viewport()->setAutoFillBackground(false);
    p->setAutoFillBackground(false);
    // Adding the page and the tab together keeps their indexes equal, which page(), pageCaption()
    // and the tab switch rely on.
    m_pages->addWidget(area);
    m_tabs->addTab(caption);
    return p;
}

void Ribbon::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    fitPagesHeight();
}

void Ribbon::fitPagesHeight()
{
    // The page area grows by what a page's scroll bar takes when the page needs it and the
    // usual height has no room to spare for the bar; every page keeps that one height.
    const int borders = m_pages->height() - m_pages->contentsRect().height();
    const int width = m_pages->contentsRect().width();
    int height = kPagesHeight;
    for (int i = 0; i < m_pages->count(); ++i) {
        auto *area = qobject_cast<QScrollArea *>(m_pages->widget(i));
        if (!area || !area->widget())
            continue;
        const QSize least = area->widget()->minimumSizeHint();
        // For example: area width 600, page minimum 700 by 88, a bar hint of 8 and borders of 2
        // give 98, which beats 92. A page minimum height of 80 would give 90, and the usual 92
        // would stay.
        if (least.width() > width)
            height = std::max(height, least.height() + area->horizontalScrollBar()->sizeHint().height() + borders);
    }
    // Setting the height only when it changes stops a loop: the new height resizes the ribbon,
    // which calls this again and finds nothing to change.
    if (height != m_pages->height())
        m_pages->setFixedHeight(height);
}

int Ribbon::pageCount() const
{
    return m_pages->count();
}

RibbonPage *Ribbon::page(int i) const
{
    // Each stacked widget is a scroll area, so the page is its inner widget; an index out of range
    // yields null.
    auto *area = qobject_cast<QScrollArea *>(m_pages->widget(i));
    return area ? qobject_cast<RibbonPage *>(area->widget()) : nullptr;
}

QString Ribbon::pageCaption(int i) const
{
    return m_tabs->tabText(i);
}

int Ribbon::currentPage() const
{
    return m_tabs->currentIndex();
}

void Ribbon::setCurrentPage(int i)
{
    m_tabs->setCurrentIndex(i);
}

QAbstractButton *Ribbon::command(const QString &objectName) const
{
    // A linear search over commands(). If two commands share a name, the first in that order wins,
    // and ribbon buttons come before menu entries.
    for (QAbstractButton *b : commands())
        if (b->objectName() == objectName)
            return b;
    return nullptr;
}

QList<QAbstractButton *> Ribbon::commands() const
{
    QList<QAbstractButton *> out;
    // Pages in tab order, then groups and buttons in the order they were added, with the menu
    // entries last.
    for (int i = 0; i < m_pages->count(); ++i)
        if (auto *p = page(i))
            for (RibbonGroup *g : p->groups())
                for (RibbonButton *b : g->buttons())
                    out.append(b);
    for (AppMenuItem *it : m_appMenu->items())
        out.append(it);
    return out;
}

} // namespace vui
