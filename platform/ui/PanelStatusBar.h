#pragma once
// A status bar of fixed text panels, numbered from 0, each of a width set by the owner.
// Clicking a panel emits panelClicked with its number.

#include <QLabel>
#include <QStatusBar>
#include <QVector>

namespace vui {

class PanelStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit PanelStatusBar(int panels, QWidget *parent = nullptr);
    int panelCount() const { return m_panels.size(); }
    QLabel *panel(int i) const { return m_panels.value(i); }
    void setPanelText(int i, const QString &text);
    QString panelText(int i) const;
    void setPanelWidth(int i, int width);
    int panelWidth(int i) const;

signals:
    void panelClicked(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QVector<QLabel *> m_panels;
};

} // namespace vui
