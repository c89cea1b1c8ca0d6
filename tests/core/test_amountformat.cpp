// Number texts, amounts and areas by the decimal settings, and the digit boxes of bills.

#include "core/AmountFormat.h"
#include "core/Globals.h"

#include <QtTest>

#include <limits>

// Qt Test cases for the number formatting functions; each slot ending in _data feeds rows to the
// slot of the same name, which QTest runs once per row.
class TestAmountFormat : public QObject
{
    Q_OBJECT

private slots:
    void formatFixed_data();
    void formatFixed();
    void generalNumberText_data();
    void generalNumberText();
    void plainNumberText();
    void parseNumber_data();
    void parseNumber();
    void formatBySetting_data();
    void formatBySetting();
    void formatAmountAndAreaFollowSettings();
    void amountBoxDigit_data();
    void amountBoxDigit();
    void amountBoxDigitUsesCurrencySetting();
};

// Rows of value, decimal count and expected text. Rounding is half away from zero on the decimal
// value as written, not on its binary form: 1.005 is stored a little below 1.005 yet must give
// 1.01, and 2.5 to 0 decimals gives 3, not the even 2.
void TestAmountFormat::formatFixed_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.005") << 1.005 << 2 << "1.01";
    QTest::newRow("-1.005") << -1.005 << 2 << "-1.01";
    QTest::newRow("2.675") << 2.675 << 2 << "2.68";
    QTest::newRow("1.115") << 1.115 << 2 << "1.12";
    QTest::newRow("0.125") << 0.125 << 2 << "0.13";
    QTest::newRow("12.3456") << 12.3456 << 2 << "12.35";
    // The carry runs through every digit, so 9.995 becomes 10.00 and the integer part gains a
    // digit.
    QTest::newRow("9.995 carries") << 9.995 << 2 << "10.00";
    QTest::newRow("999999.995 carries") << 999999.995 << 2 << "1000000.00";
    QTest::newRow("zero") << 0.0 << 2 << "0.00";
    // A result that rounds to zero never shows a minus sign: -0.0 and -0.001 both give 0.00, while
    // -0.005 rounds away from zero to -0.01.
    QTest::newRow("negative zero") << -0.0 << 2 << "0.00";
    QTest::newRow("-0.001 no minus") << -0.001 << 2 << "0.00";
    QTest::newRow("-0.005") << -0.005 << 2 << "-0.01";
    QTest::newRow("0.5 to 0") << 0.5 << 0 << "1";
    QTest::newRow("1.5 to 0") << 1.5 << 0 << "2";
    QTest::newRow("2.5 to 0, not to even") << 2.5 << 0 << "3";
    QTest::newRow("-0.5 to 0") << -0.5 << 0 << "-1";
    QTest::newRow("-0.4 to 0") << -0.4 << 0 << "0";
    QTest::newRow("6 decimals") << 1.23456789 << 6 << "1.234568";
    QTest::newRow("tiny") << 0.000001 << 6 << "0.000001";
    QTest::newRow("pad") << 3.1 << 4 << "3.1000";
    QTest::newRow("large") << 123456789012.345 << 2 << "123456789012.35";
    // Very large values are written out in full, never in exponent form.
    QTest::newRow("huge") << 1e20 << 2 << "100000000000000000000.00";
    // The product is computed in double rather than typed as a literal; it must still round to
    // 0.29.
    QTest::newRow("computed 0.285") << 0.1 * 2.85 << 2 << "0.29";
    // NaN and infinity come back as upper-case words, with the sign kept for infinity.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 2 << "NAN";
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << 2 << "-INF";
}

// The text is compared exactly, so padding zeros and signs count.
void TestAmountFormat::formatFixed()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, text);
    QCOMPARE(FormatFixed(value, decimals), text);
}

// GeneralNumberText keeps at most 15 significant digits (1/3 gives fifteen 3s, 0.1+0.2 gives 0.3).
// It switches to E notation from 1E15 upward and from 1E-6 downward, while 0.00001 and
// 123456789012345 stay plain.
void TestAmountFormat::generalNumberText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("2.88") << 2.88 << "2.88";
    QTest::newRow("third") << 1.0 / 3.0 << "0.333333333333333";
    QTest::newRow("0.1+0.2") << 0.1 + 0.2 << "0.3";
    QTest::newRow("integer") << 100.0 << "100";
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("negative") << -12.5 << "-12.5";
    QTest::newRow("15 digits") << 123456789012345.0 << "123456789012345";
    QTest::newRow("1E15") << 1e15 << "1E15";
    QTest::newRow("1.5E20") << 1.5e20 << "1.5E20";
    QTest::newRow("0.00001") << 0.00001 << "0.00001";
    QTest::newRow("1E-6") << 0.000001 << "1E-6";
    QTest::newRow("-1.5E-7") << -1.5e-7 << "-1.5E-7";
}

void TestAmountFormat::generalNumberText()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(GeneralNumberText(value), text);
}

// PlainNumberText writes the same kind of values with no exponent: 1.5e20 as 21 digits and -1.5e-7
// as -0.00000015.
void TestAmountFormat::plainNumberText()
{
    QCOMPARE(PlainNumberText(0.000001), QStringLiteral("0.000001"));
    QCOMPARE(PlainNumberText(-1.5e-7), QStringLiteral("-0.00000015"));
    QCOMPARE(PlainNumberText(1.5e20), QStringLiteral("150000000000000000000"));
    QCOMPARE(PlainNumberText(2.88), QStringLiteral("2.88"));
}

// Rows of text, whether parsing succeeds, and the value on success. Plain decimal text passes,
// with an optional sign, point or exponent and surrounding blanks; a comma, a hex prefix, inf, nan
// or an exponent beyond double range fails.
void TestAmountFormat::parseNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::newRow("integer") << "12" << true << 12.0;
    QTest::newRow("decimal") << "-12.5" << true << -12.5;
    QTest::newRow("plus") << "+3" << true << 3.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("exponent") << "1.5E-6" << true << 1.5e-6;
    QTest::newRow("blanks") << " 7 " << true << 7.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    QTest::newRow("point only") << "." << false << 0.0;
    QTest::newRow("two points") << "1..5" << false << 0.0;
    QTest::newRow("comma") << "1,5" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("inf") << "inf" << false << 0.0;
    QTest::newRow("nan") << "nan" << false << 0.0;
    QTest::newRow("overflow") << "1e999" << false << 0.0;
    QTest::newRow("hex") << "0x10" << false << 0.0;
}

void TestAmountFormat::parseNumber()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(double, value);
    // Seeded with -1 so a parse that reports success without writing the value would show; on
    // failure the value is not checked.
    double v = -1;
    QCOMPARE(ParseNumber(text, &v), ok);
    if (ok)
        QCOMPARE(v, value);
}

// The setting is a decimal count from 0 to 6. -1 and anything outside that range mean no rounding,
// so 12.3456 comes back as typed.
void TestAmountFormat::formatBySetting_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("setting");
    QTest::addColumn<QString>("text");
    QTest::newRow("2 decimals") << 12.3456 << 2 << "12.35";
    QTest::newRow("free") << 12.3456 << -1 << "12.3456";
    QTest::newRow("out of range 7") << 12.3456 << 7 << "12.3456";
    QTest::newRow("out of range -2") << 12.3456 << -2 << "12.3456";
    // 12.5 to 0 decimals rounds half away from zero to 13, and 2.25 to one decimal gives 2.3.
    QTest::newRow("0 decimals") << 12.5 << 0 << "13";
    QTest::newRow("6 decimals") << 0.1234565 << 6 << "0.123457";
    QTest::newRow("1 decimal") << 2.25 << 1 << "2.3";
    QTest::newRow("negative 2") << -2.675 << 2 << "-2.68";
}

void TestAmountFormat::formatBySetting()
{
    QFETCH(double, value);
    QFETCH(int, setting);
    QFETCH(QString, text);
    QCOMPARE(FormatBySetting(value, setting), text);
}

// FormatAmount and AmountRounded follow the global iAmtPoint, while FormatArea and AreaRounded
// follow iMAreaPoint. Both globals are saved and put back, so later tests see the values they
// started with.
void TestAmountFormat::formatAmountAndAreaFollowSettings()
{
    const int savedAmt = iAmtPoint, savedArea = iMAreaPoint;
    iAmtPoint = 2;
    iMAreaPoint = 0;
    QCOMPARE(FormatAmount(12.3456), QStringLiteral("12.35"));
    // With 0 area decimals, 2.5 gives 3 and 1.44 rounds to 1.0.
    QCOMPARE(FormatArea(2.5), QStringLiteral("3"));
    QCOMPARE(AmountRounded(1.005), 1.01);
    QCOMPARE(AreaRounded(1.44), 1.0);
    iAmtPoint = -1;
    iMAreaPoint = 3;
    QCOMPARE(FormatAmount(12.3456), QStringLiteral("12.3456"));
    // With 3 area decimals, 1.2*0.8 pads to 0.960; with iAmtPoint -1, amounts are neither rounded
    // nor padded.
    QCOMPARE(FormatArea(1.2 * 0.8), QStringLiteral("0.960"));
    QCOMPARE(AmountRounded(12.3456), 12.3456);
    QCOMPARE(AreaRounded(0.12345), 0.123);
    iAmtPoint = savedAmt;
    iMAreaPoint = savedArea;
}

// Rows for AmountBoxDigit(place, amount, mark). Place 0 is the fen box, 1 the jiao box, 2 the
// units, and so on up to place 13. The mark goes in the box just above the highest digit, boxes
// beyond it are empty, and place 13 takes every digit above it.
void TestAmountFormat::amountBoxDigit_data()
{
    QTest::addColumn<QString>("mark");
    QTest::addColumn<double>("amount");
    QTest::addColumn<int>("place");
    QTest::addColumn<QString>("text");
    const QString yen = QStringLiteral("¥");
    // For ¥123.45 the boxes from place 0 read 5, 4, 3, 2, 1, and the mark sits in box 5.
    const char *yenDigits[] = {"5", "4", "3", "2", "1", "¥"};
    for (int p = 0; p <= 13; ++p)
        QTest::newRow(qPrintable(QStringLiteral("¥123.45 place %1").arg(p)))
            << yen << 123.45 << p << (p <= 5 ? QString::fromUtf8(yenDigits[p]) : QString());
    // With no mark, zero still shows 0 in the fen, jiao and unit boxes (places 0 to 2) and leaves
    // the rest empty.
    for (int p = 0; p <= 13; ++p)
        QTest::newRow(qPrintable(QStringLiteral("0 place %1").arg(p)))
            << QString() << 0.0 << p << (p <= 2 ? QStringLiteral("0") : QString());
    QTest::newRow("big place 12") << QString() << 123456789012.34 << 12 << "2";
    QTest::newRow("big place 13") << QString() << 123456789012.34 << 13 << "1";
    QTest::newRow("bigger place 13 takes the rest") << QString() << 12345678901234.56 << 13 << "123";
    // A mark of several characters is spread one character per box, its last character lowest: 5
    // in box 2, then B, M and R in boxes 3 to 5.
    QTest::newRow("RMB place 2") << "RMB" << 5.0 << 2 << "5";
    QTest::newRow("RMB place 3") << "RMB" << 5.0 << 3 << "B";
    QTest::newRow("RMB place 4") << "RMB" << 5.0 << 4 << "M";
    QTest::newRow("RMB place 5") << "RMB" << 5.0 << 5 << "R";
    QTest::newRow("RMB place 6") << "RMB" << 5.0 << 6 << "";
    // When the digits reach box 13 there is no higher box, so the mark joins the digit there,
    // giving ¥1.
    QTest::newRow("mark left of 千亿 goes to 13") << yen << 123456789012.34 << 13 << "¥1";
    // A negative amount puts its minus sign in the box above the highest digit, and the mark moves
    // one box higher: for -5.5, '-' is in box 3 and ¥ in box 4.
    QTest::newRow("negative sign box") << QString() << -5.5 << 3 << "-";
    QTest::newRow("negative with mark") << yen << -5.5 << 4 << "¥";
    // 1.005 is rounded to two places before being split, giving 1.01: fen 1, jiao 0.
    QTest::newRow("1.005 fen") << QString() << 1.005 << 0 << "1";
    QTest::newRow("1.005 jiao") << QString() << 1.005 << 1 << "0";
    // Places outside 0 to 13 are always empty.
    QTest::newRow("place 14") << yen << 123.45 << 14 << "";
    QTest::newRow("place -1") << yen << 123.45 << -1 << "";
}

void TestAmountFormat::amountBoxDigit()
{
    QFETCH(QString, mark);
    QFETCH(double, amount);
    QFETCH(int, place);
    QFETCH(QString, text);
    QCOMPARE(AmountBoxDigit(place, amount, mark), text);
}

// Without a mark argument AmountBoxDigit uses the global sAmtUnit, which is saved and restored
// here. With sAmtUnit empty, box 5 of 123.45 is empty.
void TestAmountFormat::amountBoxDigitUsesCurrencySetting()
{
    const QString saved = sAmtUnit;
    sAmtUnit = QStringLiteral("¥");
    QCOMPARE(AmountBoxDigit(5, 123.45), QStringLiteral("¥"));
    sAmtUnit.clear();
    QCOMPARE(AmountBoxDigit(5, 123.45), QString());
    sAmtUnit = saved;
}

QTEST_GUILESS_MAIN(TestAmountFormat)
#include "test_amountformat.moc"
