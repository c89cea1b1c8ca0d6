/*
 * A status bar holding a row of plain-text labels indexed from 0. The bar filters each label's
 * mouse events and turns a left-button release over a panel into panelClicked with that panel's
 * index. Every accessor goes through panel(i), which yields null for an index out of range, so a
 * bad index is ignored and reads back as empty text or width 0.
 */
#include "PanelStatusBar.h"

#include <QEvent>
#include <QMouseEvent>

namespace vui {

PanelStatusBar::PanelStatusBar(int panels, QWidget *parent) : QStatusBar(parent)
{
    setObjectName(QStringLiteral("PanelStatusBar"));
    setSizeGripEnabled(false);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral(
        "QStatusBar#PanelStatusBar { background: qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 #f3f6fa, stop:1 #e1e8f1);"
        "  border-top: 1px solid #c2cddb; min-height: 24px; }"
        "QStatusBar#PanelStatusBar::item { border: none; }"
        "QLabel[statusPanel=\"true\"] { color: #2d3e52; padding: 0 8px; border-right: 1px solid #c8d2de; }"));
    for (int i = 0; i < panels; ++i) {
        auto *l = new QLabel(this);
        l->setProperty("statusPanel", true);
        l->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        l->setTextFormat(Qt::PlainText);
        l->setMinimumWidth(0);
        l->installEventFilter(this);
        // Stretch 0 keeps each panel at the width set for it, packed from the left.
        addWidget(l, 0);
        m_panels.append(l);
    }
}

void PanelStatusBar::setPanelText(int i, const QString &text)
{
    if (QLabel *l = panel(i)) {
        l->setText(text);
        // The tooltip repeats the text, which a narrow panel may cut off.
        l->setToolTip(text);
    }
}

QString PanelStatusBar::panelText(int i) const
{
    QLabel *l = panel(i);
    return l ? l->text() : QString();
}

void PanelStatusBar::setPanelWidth(int i, int width)
{
    if (QLabel *l = panel(i))
        l->setFixedWidth(std::max(0, width));
}

int PanelStatusBar::panelWidth(int i) const
{
    QLabel *l = panel(i);
    // setFixedWidth sets both minimum and maximum, so the maximum reads back the width that was
    // set.
    return l ? l->maximumWidth() : 0;
}

bool PanelStatusBar::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            const int i = m_panels.indexOf(static_cast<QLabel *>(watched));
            // The click counts only if the release is still inside the panel, so pressing on a
            // panel and dragging off it cancels the click.
            if (i >= 0 && static_cast<QWidget *>(watched)->rect().contains(me->position().toPoint()))
                emit panelClicked(i);
        }
    }
    return QStatusBar::eventFilter(watched, event);
}

} // namespace vui
