#include "AA_CalcformulaEdit1.h"

#include "core/Formula.h"

#include "core/widgets/Clt_Common.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const int kFormulaMaxLength = 500;

QToolButton *wordButton(QWidget *parent, const char *name, const QString &text, bool flat)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoRaise(flat);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumSize(flat ? 34 : 64, 28);
    QFont f = b->font();
    f.setPointSize(f.pointSize() + (flat ? 2 : 1));
    if (!flat)
        f.setBold(true);
    b->setFont(f);
    return b;
}

} // namespace

QString TrimFormula(const QString &text)
{
    int first = 0;
    int last = int(text.size()) - 1;
    while (first <= last && text.at(first).unicode() <= 0x20)
        ++first;
    while (last >= first && text.at(last).unicode() <= 0x20)
        --last;
    return text.mid(first, last - first + 1);
}

QString FormulaCheckMessage(const QString &formula)
{
    try {
        QString t = formula;
        for (const char *word : {"宽", "高", "数量", "单价"})
            t.replace(QString::fromUtf8(word), QStringLiteral("0.1"));
        for (int i = 0; i < t.size(); ++i) {
            if (t.at(i).isSurrogate()) {
                const int n = (t.at(i).isHighSurrogate() && i + 1 < t.size() && t.at(i + 1).isLowSurrogate()) ? 2 : 1;
                return QStringLiteral("您输入的计算公式含有非法字符【") + t.mid(i, n) + QStringLiteral("】，请重新输入！");
            }
        }
        static const QString allowed = QStringLiteral("0123456789()*+-./[]{}");
        for (const QChar c : t) {
            if (!allowed.contains(c))
                return QStringLiteral("您输入的计算公式含有非法运算符【") + c + QStringLiteral("】，请重新输入！");
        }
        // The characters are right; the formula must also compute. Test values that are not
        // zero, so that only a real division by zero is refused.
        const QString value = EvalFormula(FormulaWithValues(formula, 1.5, 2.5, 3, 7));
        if (value.startsWith(QStringLiteral("公式错误")))
            return value;
        return QString();
    } catch (...) {
        return QStringLiteral("您输入的计算公式有误，请重新输入！");
    }
}

TFrm_AA_CalcformulaEdit1::TFrm_AA_CalcformulaEdit1(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AA_CalcformulaEdit1"));
    setWindowTitle(QStringLiteral("金额计算公式"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 0);
    root->setSpacing(8);

    auto *vars = new QHBoxLayout;
    vars->setSpacing(6);
    SpeedButton19 = wordButton(this, "SpeedButton19", QStringLiteral("宽"), false);
    SpeedButton35 = wordButton(this, "SpeedButton35", QStringLiteral("高"), false);
    SpeedButton21 = wordButton(this, "SpeedButton21", QStringLiteral("数量"), false);
    SpeedButton9 = wordButton(this, "SpeedButton9", QStringLiteral("单价"), false);
    for (QToolButton *b : {SpeedButton19, SpeedButton35, SpeedButton21, SpeedButton9})
        vars->addWidget(b);
    vars->addStretch(1);
    root->addLayout(vars);

    auto *ops = new QHBoxLayout;
    ops->setSpacing(2);
    SpeedButton22 = wordButton(this, "SpeedButton22", QStringLiteral("+"), true);
    SpeedButton23 = wordButton(this, "SpeedButton23", QStringLiteral("-"), true);
    SpeedButton24 = wordButton(this, "SpeedButton24", QStringLiteral("*"), true);
    SpeedButton25 = wordButton(this, "SpeedButton25", QStringLiteral("/"), true);
    SpeedButton26 = wordButton(this, "SpeedButton26", QStringLiteral("("), true);
    SpeedButton27 = wordButton(this, "SpeedButton27", QStringLiteral(")"), true);
    SpeedButton29 = wordButton(this, "SpeedButton29", QStringLiteral("["), true);
    SpeedButton30 = wordButton(this, "SpeedButton30", QStringLiteral("]"), true);
    SpeedButton31 = wordButton(this, "SpeedButton31", QStringLiteral("{"), true);
    SpeedButton32 = wordButton(this, "SpeedButton32", QStringLiteral("}"), true);
    for (QToolButton *b : {SpeedButton22, SpeedButton23, SpeedButton24, SpeedButton25, SpeedButton26, SpeedButton27,
                           SpeedButton29, SpeedButton30, SpeedButton31, SpeedButton32})
        ops->addWidget(b);
    ops->addStretch(1);
    root->addLayout(ops);

    RichEdit1 = new QPlainTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont ef = RichEdit1->font();
    ef.setPointSize(ef.pointSize() + 3);
    RichEdit1->setFont(ef);
    root->addWidget(RichEdit1, 1);
    // At most 500 characters: what goes beyond is cut off.
    connect(RichEdit1, &QPlainTextEdit::textChanged, this, [this]() {
        const QString t = RichEdit1->toPlainText();
        if (t.size() > kFormulaMaxLength) {
            QSignalBlocker block(RichEdit1);
            RichEdit1->setPlainText(t.left(kFormulaMaxLength));
            RichEdit1->moveCursor(QTextCursor::End);
        }
    });

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    root->addWidget(line);
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(0, 4, 0, 12);
    Label4 = new QLabel(QStringLiteral("提示：\r\n面积=宽*高\r\n周长=(宽+高)*2"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setStyleSheet(QStringLiteral("color:#6a7888"));
    BitBtn1 = new QPushButton(QStringLiteral("确定(&O)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn2 = new QPushButton(QStringLiteral("取消(&C)"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    for (QPushButton *b : {BitBtn1, BitBtn2}) {
        b->setMinimumWidth(96);
        b->setAutoDefault(false);
    }
    bottom->addWidget(Label4);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1, 0, Qt::AlignBottom);
    bottom->addWidget(BitBtn2, 0, Qt::AlignBottom);
    root->addLayout(bottom);
    setFixedSize(460, 330);

    for (QToolButton *b : findChildren<QToolButton *>())
        connect(b, &QToolButton::clicked, this, [this, b]() { insertWord(b->text()); });
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_AA_CalcformulaEdit1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, [this]() {
        Accepted = false;
        reject();
    });
}

void TFrm_AA_CalcformulaEdit1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Accepted = false;
    ShownText = RichEdit1->toPlainText();
    RichEdit1->setFocus();
    RichEdit1->moveCursor(QTextCursor::End);
}

void TFrm_AA_CalcformulaEdit1::insertWord(const QString &word)
{
    RichEdit1->textCursor().insertText(word);
    RichEdit1->setFocus();
}

bool TFrm_AA_CalcformulaEdit1::CheckFormula(const QString &formula)
{
    const QString msg = FormulaCheckMessage(formula);
    if (msg.isEmpty())
        return true;
    ShowInfo(msg, this);
    return false;
}

void TFrm_AA_CalcformulaEdit1::BitBtn1Click()
{
    const QString t = TrimFormula(RichEdit1->toPlainText());
    if (t.isEmpty()) {
        ShowInfo(QStringLiteral("金额计算公式不能为空！"), this);
        return;
    }
    // A formula unchanged since the dialog was shown goes through as it is.
    if (t != ShownText && !CheckFormula(t))
        return;
    Accepted = true;
    accept();
}
