#pragma once
// An edit box with a drop-down button whose popup is another widget (a panel hosting a
// picker). Each time the popup opens, initPopup is emitted first so the host can set the
// picker up; the popup widget is shown in a popup frame under the box, at the popup
// widget's own width. The box keeps an integer tag (the key of its current value).

#include <QFrame>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace vui {

class PopupEdit : public QWidget {
    Q_OBJECT
public:
    explicit PopupEdit(QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    void setPlaceholderText(const QString &text);
    // The text cannot be typed, only picked.
    void setTextReadOnly(bool on);
    QLineEdit *lineEdit() const { return m_edit; }
    QToolButton *dropButton() const { return m_button; }

    void setPopupControl(QWidget *w);
    QWidget *popupControl() const { return m_popupControl; }
    // Height of the popup (the control's width is its own).
    void setPopupHeight(int h) { m_popupHeight = h; }
    bool isPopupVisible() const;
    // Places the caret after the last character.
    void moveCaretToEnd();

public slots:
    void showPopup();
    void closePopup();

signals:
    void initPopup();
    void popupClosed();
    void textChanged(const QString &text);

protected:
    void changeEvent(QEvent *e) override;
    // The Down arrow in the box opens its list.
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QLineEdit *m_edit;
    QToolButton *m_button;
    QPointer<QWidget> m_popupControl;
    QWidget *m_popupControlHome = nullptr;
    QFrame *m_popup = nullptr;
    int m_popupHeight = 260;
    int m_tag = 0;
};

} // namespace vui
