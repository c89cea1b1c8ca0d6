#pragma once
// Amounts in Chinese capital money words (the cnamt column, report function AmtToCN), single
// digits for printed digit boxes (AmtToNum, NumToCN), and the normalisation of amount boxes.
// Pure functions; any thread (CheckAmountText(text) reads the amtminus setting).

#include <QString>

// Decimal rounding, half away from zero, on the amount's 15 significant digits. Mode 2: two
// decimals; any other mode: as many decimals as the amount's general number text shows
// when that is 1 to 4, otherwise 2.
double RoundAmount(int mode, double amount);

// The amount in capital money words, rounded to fen first: 0 -> 零元整, 12.05 ->
// 壹拾贰元零伍分, 100000001 -> 壹亿零壹元整, -12.5 -> 负壹拾贰元伍角. An empty text when the
// amount cannot be written (more than 20 integer digits, not a number).
QString MoneyToChineseUpper(double amount);

// One place of the amount written with two decimals, for a digit box: 0 分, 1 角, 2 元,
// 3 拾 .. 8 佰万 (empty when the amount does not reach the place), 9 everything above 佰万.
QString AmountPlaceDigit(int place, double amount);

// The capital numeral of a one-character text: "0" .. "9" -> 零 .. 玖, "-" -> 负; anything
// else (empty, several characters) -> 零.
QString DigitsToChineseUpper(const QString &text);

// The normalised text of an amount box: "0" when the text is no number, or when it is
// negative and negative amounts are not allowed; otherwise the text as typed.
QString CheckAmountText(const QString &text, bool allowNegative);
// The same with the system setting amtminus (bAmtMinus).
QString CheckAmountText(const QString &text);

// ---- amounts typed by the operator, read for saving ----

// How a typed amount was read: usable, not a number (empty, letters, "NaN", "1e309"),
// negative where negative amounts are not allowed, or too large to be kept exactly.
enum class AmountInput { Ok, NotANumber, Negative, TooLarge };
// Reads the text of an amount box. Only an amount read as Ok may be saved; *value is set then
// (-0 reads as 0). Amounts from 1E15 up cannot be kept to the fen and are TooLarge.
AmountInput ReadAmountInput(const QString &text, bool allowNegative, double *value);
// The same with the system setting amtminus (bAmtMinus).
AmountInput ReadAmountInput(const QString &text, double *value);
// The refusal shown for a box: the field's name (its label without the colon) and the reason,
// e.g. "本次收款不是有效的金额，请重新输入！"; empty for Ok.
QString AmountInputMessage(const QString &fieldName, AmountInput result);
// The amount as an SQL number: up to 15 significant digits, "." as the point, never an exponent.
QString AmountSqlText(double amount);
