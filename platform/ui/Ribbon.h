#pragma once
// A ribbon in the Office manner: an application button with its menu, a row of tabs, and per
// tab a page of groups of large buttons (icon over caption); a page wider than the ribbon
// scrolls sideways. Buttons and menu entries carry object names, so a window finds each
// command by name and connects it to its handler.

#include <QAbstractButton>
#include <QFrame>
#include <QIcon>
#include <QList>
#include <QToolButton>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace vui {

// A large ribbon button: 32-pixel icon over its caption.
class RibbonButton : public QToolButton {
    Q_OBJECT
public:
    RibbonButton(const QString &objectName, const QString &caption, const QIcon &icon, QWidget *parent = nullptr);
    QSize sizeHint() const override;
};

// A group of buttons with its title under them and a divider on its right.
class RibbonGroup : public QWidget {
    Q_OBJECT
public:
    explicit RibbonGroup(const QString &title, QWidget *parent = nullptr);
    RibbonButton *addButton(const QString &objectName, const QString &caption, const QIcon &icon);
    QString title() const;
    QList<RibbonButton *> buttons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QHBoxLayout *m_row;
    QLabel *m_title;
    QList<RibbonButton *> m_buttons;
};

// The content of one ribbon tab.
class RibbonPage : public QWidget {
    Q_OBJECT
public:
    explicit RibbonPage(const QString &caption, QWidget *parent = nullptr);
    RibbonGroup *addGroup(const QString &title);
    QString caption() const { return m_caption; }
    QList<RibbonGroup *> groups() const { return m_groups; }

private:
    QString m_caption;
    QHBoxLayout *m_layout;
    QList<RibbonGroup *> m_groups;
};

// An entry of the application menu: icon, caption and a one-line description.
class AppMenuItem : public QAbstractButton {
    Q_OBJECT
public:
    AppMenuItem(const QString &objectName, const QString &caption, const QString &description, const QIcon &icon,
                QWidget *parent = nullptr);
    QString caption() const { return text(); }
    QString description() const { return m_description; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    QString m_description;
    bool m_hover = false;
};

// The application menu: a popup list of large entries with separators.
class ApplicationMenu : public QFrame {
    Q_OBJECT
public:
    explicit ApplicationMenu(QWidget *parent = nullptr);
    AppMenuItem *addItem(const QString &objectName, const QString &caption, const QString &description, const QIcon &icon);
    void addSeparator();
    QList<AppMenuItem *> items() const { return m_items; }
    // Shows the menu under the given button.
    void popupUnder(QWidget *anchor);

private:
    QVBoxLayout *m_layout;
    QList<AppMenuItem *> m_items;
};

class Ribbon : public QWidget {
    Q_OBJECT
public:
    explicit Ribbon(QWidget *parent = nullptr);

    QToolButton *applicationButton() const { return m_appButton; }
    ApplicationMenu *applicationMenu() const { return m_appMenu; }
    void setApplicationButtonText(const QString &text);

    RibbonPage *addPage(const QString &caption);
    int pageCount() const;
    RibbonPage *page(int i) const;
    QString pageCaption(int i) const;
    int currentPage() const;
    void setCurrentPage(int i);
    QTabBar *tabBar() const { return m_tabs; }

    // The button or menu entry of that object name, or null.
    QAbstractButton *command(const QString &objectName) const;
    // Every large button and menu entry, in the order they were added.
    QList<QAbstractButton *> commands() const;

signals:
    void currentPageChanged(int index);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void fitPagesHeight();

    QToolButton *m_appButton;
    ApplicationMenu *m_appMenu;
    QTabBar *m_tabs;
    QStackedWidget *m_pages;
};

} // namespace vui
