#pragma once
// Numbers as text, amounts and areas by the system settings, and the digit boxes of bills.
//
// Money never goes through binary rounding here: a value is first written with its 15
// significant decimal digits (what the program shows for it), and every rounding works on
// those digits, half away from zero. So 1.005 rounds to 1.01 and -2.675 to -2.68, as a
// person reading the number expects. Pure functions; any thread (FormatAmount, FormatArea
// and AmountBoxDigit read the system-setting globals).

#include <QString>

// ---- number text ----

// The value with exactly `decimals` digits after the point (none and no point for 0),
// rounded half away from zero, no thousands separators; "-" only when a non-zero digit is
// shown ("-0.00" never appears). NaN gives "NAN", infinities "INF" and "-INF".
QString FormatFixed(double value, int decimals);
// The general number format: the shortest text of the value with up to 15 significant
// digits, "." as the point; scientific ("1E15", "1.5E-6") from 1E15 up and below 0.00001.
QString GeneralNumberText(double value);
// Like GeneralNumberText but never scientific (1E-6 is written 0.000001): for texts that
// are parsed again by the formula evaluator.
QString PlainNumberText(double value);
// Reads a decimal number: optional blanks around it, an optional sign, digits with at most
// one point (".5" and "5." are numbers) and an optional exponent (E or e). Nothing else.
bool ParseNumber(const QString &text, double *value);

// ---- amounts and areas by the settings ----

// One algorithm for both settings: 0 to 6 fixed decimals ("0", "0.0" ... "0.000000"),
// -1 or any other value the general number text (no rounding).
QString FormatBySetting(double value, int setting);
// By amtpoint (iAmtPoint).
QString FormatAmount(double amount);
// By mareapoint (iMAreaPoint).
QString FormatArea(double area);
// FormatAmount / FormatArea read back as a number: how bill lines and totals are brought to
// the configured decimals.
double AmountRounded(double amount);
double AreaRounded(double area);

// ---- digit boxes ----

// One box of the 14 digit-box columns (f1 .. qy1) of an amount: the currency mark followed
// by the amount with two decimals, read from the right without the point. Place 0 分,
// 1 角, 2 元, 3 to 12 one character each (拾 .. 佰亿), 13 everything left of 佰亿.
// A place the text does not reach gives an empty text.
QString AmountBoxDigit(int place, double amount, const QString &currencyMark);
// The reading both digit-box kinds share: `text` is an amount written with two decimals
// (perhaps behind a mark), read from the right without the point. Place 0 is its last
// character, 1 the one before, 2 the one left of the point, 3 to lastPlace - 1 one character
// each, lastPlace everything left of that; empty where the text does not reach the place.
QString DigitAtPlace(const QString &text, int place, int lastPlace);
// The same with the system setting amtunit (sAmtUnit) as the mark.
QString AmountBoxDigit(int place, double amount);
