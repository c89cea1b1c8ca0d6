#pragma once
// The amount-formula editor: buttons put the formula's words, operators and brackets at the
// caret; on OK a lexical check refuses any character the formula language does not know.
// Evaluation is the line calculation's business (EvalFormula).
#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The formula without its leading and trailing blanks and control characters (every
// character up to the space).
QString TrimFormula(const QString &text);
// The lexical check: an empty text when the formula passes, otherwise the message naming the
// first offending character.
QString FormulaCheckMessage(const QString &formula);

class TFrm_AA_CalcformulaEdit1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_CalcformulaEdit1(QWidget *owner = nullptr);

    QToolButton *SpeedButton19, *SpeedButton35, *SpeedButton21, *SpeedButton9;   // 宽 高 数量 单价
    QToolButton *SpeedButton22, *SpeedButton23, *SpeedButton24, *SpeedButton25;   // + - * /
    QToolButton *SpeedButton26, *SpeedButton27, *SpeedButton29, *SpeedButton30;   // ( ) [ ]
    QToolButton *SpeedButton31, *SpeedButton32;                                   // { }
    QPlainTextEdit *RichEdit1;
    QLabel *Label4;
    QPushButton *BitBtn1;   // 确定(&O)
    QPushButton *BitBtn2;   // 取消(&C)

    QString ShownText;
    bool Accepted = false;

    // Shows the message and returns false when the formula does not pass.
    bool CheckFormula(const QString &formula);
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void insertWord(const QString &word);
};
