#pragma once
// The amount formulas of units of measure: the words 宽, 高, 数量 and 单价 replaced by a
// bill line's numbers, then the four basic operations with three kinds of brackets.
// Pure functions; any thread.

#include <QString>

// The value of a formula of numbers, + - * /, and the brackets () [] {} (interchangeable),
// in the general number format ("2.88"); or one of the texts that begin "公式错误" when it
// cannot be evaluated. A text with nothing left to compute comes back as it is ("7").
// Never throws.
QString EvalFormula(const QString &formula);

// The formula with every 宽, then 高, then 数量, then 单价 replaced by the number's
// plain text (never in exponent form, which the evaluator would not read).
QString FormulaWithValues(const QString &formula, double width, double height, double qty,
                          double price);

// EvalFormula read as a number; `fallback` when the result is no number.
double EvalFormulaValue(const QString &formula, double fallback);

// What EvalFormula, read by ParseNumber, gives for PlainNumberText(value) followed by op ('*'
// or '/') and the plain text of operand ("27.09/100"), worked out without the formula text:
// the same number. For a value that is not negative and an operand that is not zero (false,
// nothing computed, otherwise: then evaluate the text); false too where the formula gives no
// number (a result too large).
bool EvalScaledNumber(double value, QChar op, double operand, double *result);
