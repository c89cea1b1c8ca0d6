/*
 * A four-function calculator dialog that works strictly left to right: each operator key folds the
 * shown number into the accumulator using the operator still pending, so 2 + 3 × 4 = gives 20, not
 * 14. Buttons and the keyboard both go through press(), which edits the display text and the
 * shared state m_acc, m_op, m_fresh and m_error. applyPending does the arithmetic, and format
 * turns the accumulator back into text. After a division by zero, every key but C is ignored until
 * C resets the state.
 */
#include "CalculatorDialog.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace vui {

CalculatorDialog::CalculatorDialog(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("计算器"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    auto *v = new QVBoxLayout(this);
    m_history = new QLabel(this);
    m_history->setAlignment(Qt::AlignRight);
    m_history->setStyleSheet(QStringLiteral("color: #6a7888;"));
    m_display = new QLineEdit(QStringLiteral("0"), this);
    m_display->setReadOnly(true);
    m_display->setAlignment(Qt::AlignRight);
    // The display and every button refuse focus, so typed keys, Enter included, reach
    // keyPressEvent instead of activating a focused button.
    m_display->setFocusPolicy(Qt::NoFocus);
    QFont f = m_display->font();
    f.setPointSizeF(f.pointSizeF() * 1.8);
    m_display->setFont(f);
    v->addWidget(m_history);
    v->addWidget(m_display);
    auto *g = new QGridLayout;
    g->setSpacing(4);
    // Five rows of four keys. The empty string leaves the last cell free, because "=" in the cell
    // before it spans two columns.
    const char *keys[5][4] = {{"C", "←", "±", "÷"}, {"7", "8", "9", "×"}, {"4", "5", "6", "-"},
                              {"1", "2", "3", "+"}, {"0", ".", "=", ""}};
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 4; ++c) {
            const QString k = QString::fromUtf8(keys[r][c]);
            if (k.isEmpty())
                continue;
            auto *b = new QPushButton(k, this);
            b->setFocusPolicy(Qt::NoFocus);
            b->setMinimumSize(52, 40);
            const int span = (k == QLatin1String("=")) ? 2 : 1;
            g->addWidget(b, r, c, 1, span);
            connect(b, &QPushButton::clicked, this, [this, k]() { press(k); });
        }
    v->addLayout(g);
}

QString CalculatorDialog::display() const
{
    return m_display->text();
}

QString CalculatorDialog::format(double v) const
{
    if (!std::isfinite(v))
        return QStringLiteral("错误");
    QString s = QString::number(v, 'g', 15);
    return s;
}

void CalculatorDialog::applyPending()
{
    const double cur = m_display->text().toDouble();
    if (m_op.isEmpty())
        m_acc = cur;
    else if (m_op == QStringLiteral("+"))
        m_acc += cur;
    else if (m_op == QStringLiteral("-"))
        m_acc -= cur;
    else if (m_op == QStringLiteral("×"))
        m_acc *= cur;
    else if (m_op == QStringLiteral("÷")) {
        if (cur == 0)
            m_error = true;
        else
            m_acc /= cur;
    }
}

void CalculatorDialog::press(const QString &key)
{
    if (m_error && key != QStringLiteral("C"))
        return;
    QString t = m_display->text();
    if (key.size() == 1 && key.at(0).isDigit()) {
        // m_fresh means the display holds a result or operand that is about to be replaced. The
        // first digit after an operator or "=" therefore starts a new number, and a lone "0" is
        // replaced so leading zeros never build up.
        if (m_fresh || t == QStringLiteral("0"))
            t = key;
        else
            t += key;
        m_fresh = false;
    } else if (key == QStringLiteral(".")) {
        if (m_fresh) {
            t = QStringLiteral("0.");
            m_fresh = false;
        } else if (!t.contains(QLatin1Char('.'))) {
            t += QLatin1Char('.');
        }
    } else if (key == QStringLiteral("C")) {
        t = QStringLiteral("0");
        m_acc = 0;
        m_op.clear();
        m_fresh = true;
        m_error = false;
        m_history->clear();
    } else if (key == QStringLiteral("←")) {
        // Backspace edits only a number being typed, never a shown result. Deleting the last digit
        // of "-5" leaves "-", which falls back to "0".
        if (!m_fresh) {
            t.chop(1);
            if (t.isEmpty() || t == QStringLiteral("-"))
                t = QStringLiteral("0");
        }
    } else if (key == QStringLiteral("±")) {
        if (t != QStringLiteral("0"))
            t = t.startsWith(QLatin1Char('-')) ? t.mid(1) : QStringLiteral("-") + t;
    } else if (key == QStringLiteral("=")) {
        applyPending();
        m_history->clear();
        m_op.clear();
        t = m_error ? QStringLiteral("错误") : format(m_acc);
        m_fresh = true;
    } else {   // an operator
        // When the display is fresh and an operator is already pending, the new key only replaces
        // that operator, so 6 + × 2 = gives 12. Otherwise the pending step runs first, so after 6
        // + 2 the "×" key shows 8.
        if (!m_fresh || m_op.isEmpty())
            applyPending();
        m_op = key;
        t = m_error ? QStringLiteral("错误") : format(m_acc);
        m_history->setText(t + QLatin1Char(' ') + key);
        m_fresh = true;
    }
    m_display->setText(t);
}

void CalculatorDialog::keyPressEvent(QKeyEvent *e)
{
    // Keys are translated to button texts: "*" and "/" become the multiply and divide signs,
    // Return, Enter and "=" become "=", Backspace becomes "←" and Delete becomes "C". Anything
    // else, Escape for example, goes on to QDialog's own handling.
    const QString t = e->text();
    if (!t.isEmpty() && (t.at(0).isDigit() || t == QStringLiteral("."))) {
        press(t);
        return;
    }
    if (t == QStringLiteral("+") || t == QStringLiteral("-")) {
        press(t);
        return;
    }
    if (t == QStringLiteral("*")) {
        press(QStringLiteral("×"));
        return;
    }
    if (t == QStringLiteral("/")) {
        press(QStringLiteral("÷"));
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || t == QStringLiteral("=")) {
        press(QStringLiteral("="));
        return;
    }
    if (e->key() == Qt::Key_Backspace) {
        press(QStringLiteral("←"));
        return;
    }
    if (e->key() == Qt::Key_Delete) {
        press(QStringLiteral("C"));
        return;
    }
    QDialog::keyPressEvent(e);
}

} // namespace vui
