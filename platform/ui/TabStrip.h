#pragma once
// The strip of tabs under the MDI area: each tab only names an open child window by its
// caption. The active tab alone carries a close button; pressing it asks the owner to close
// the window (closeRequested), the tab itself stays until the owner removes it.

#include <QTabBar>

class QToolButton;

namespace vui {

class TabStrip : public QTabBar {
    Q_OBJECT
public:
    explicit TabStrip(QWidget *parent = nullptr);

    // Appends a tab and makes it the current one; returns its index.
    int addCaptionTab(const QString &caption);
    // Index of the first tab with exactly that caption, or -1.
    int findCaption(const QString &caption) const;
    QStringList captions() const;
    void removeAllTabs();
    // The close button of a tab (only the current tab has one), or null.
    QToolButton *closeButton(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The close button of the current tab was pressed.
    void closeRequested(int index);

protected:
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    void placeCloseButton();
};

} // namespace vui
