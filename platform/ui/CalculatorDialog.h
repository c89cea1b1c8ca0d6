#pragma once
// A small four-function calculator, used when the desktop has no calculator program.

#include <QDialog>

class QLineEdit;
class QLabel;

namespace vui {

class CalculatorDialog : public QDialog {
    Q_OBJECT
public:
    explicit CalculatorDialog(QWidget *parent = nullptr);
    // Feeds one key as a button would: digits, ".", "+", "-", "×", "÷", "=", "C", "←", "±".
    void press(const QString &key);
    QString display() const;

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    void applyPending();
    QString format(double v) const;
    QLineEdit *m_display;
    QLabel *m_history;
    double m_acc = 0;
    QString m_op;
    bool m_fresh = true;
    bool m_error = false;
};

} // namespace vui
