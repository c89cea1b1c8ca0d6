// Amounts in capital money words, digit places for printed digit boxes, capital numerals,
// rounding before the words, and the normalisation of amount boxes.

#include "core/Globals.h"
#include "core/MoneyWords.h"

#include <QtTest>

#include <limits>

class TestMoneyWords : public QObject
{
    Q_OBJECT

private slots:
    void moneyToChineseUpper_data();
    void moneyToChineseUpper();
    void roundAmount_data();
    void roundAmount();
    void amountPlaceDigit_data();
    void amountPlaceDigit();
    void digitsToChineseUpper_data();
    void digitsToChineseUpper();
    void checkAmountText_data();
    void checkAmountText();
    void checkAmountTextFollowsSetting();
    void readAmountInput_data();
    void readAmountInput();
};

// Amounts are rounded to cents half away from zero as the decimal reads, not as the binary value
// lies: 1.005, stored just below, still gives 壹分, while 1.004999 rounds down.
void TestMoneyWords::moneyToChineseUpper_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("words");
    // Whole amounts end in 元整. An amount with jiao or fen ends at its last non-zero unit with no
    // 整, and 元 is left out when there is no whole part, as in 伍角.
    QTest::newRow("zero") << 0.0 << "零元整";
    QTest::newRow("0.5") << 0.5 << "伍角";
    QTest::newRow("0.05") << 0.05 << "伍分";
    QTest::newRow("0.55") << 0.55 << "伍角伍分";
    QTest::newRow("0.1") << 0.1 << "壹角";
    QTest::newRow("12") << 12.0 << "壹拾贰元整";
    QTest::newRow("12.5") << 12.5 << "壹拾贰元伍角";
    QTest::newRow("12.05") << 12.05 << "壹拾贰元零伍分";
    QTest::newRow("10.00") << 10.00 << "壹拾元整";
    QTest::newRow("20.3") << 20.3 << "贰拾元叁角";
    // A run of zeros inside the number is spoken once as 零 (101 gives 壹佰零壹, 1.01 gives 壹元零壹分), and
    // a zero fen after a non-zero jiao is dropped.
    QTest::newRow("101") << 101.0 << "壹佰零壹元整";
    QTest::newRow("1010") << 1010.0 << "壹仟零壹拾元整";
    QTest::newRow("1.01") << 1.01 << "壹元零壹分";
    QTest::newRow("1.10") << 1.10 << "壹元壹角";
    QTest::newRow("10001") << 10001.0 << "壹万零壹元整";
    QTest::newRow("100000") << 100000.0 << "壹拾万元整";
    QTest::newRow("100000001") << 100000001.0 << "壹亿零壹元整";
    QTest::newRow("100010000") << 100010000.0 << "壹亿零壹万元整";
    QTest::newRow("1000000.01") << 1000000.01 << "壹佰万元零壹分";
    // The group words rise through 万, 亿, 万亿 and 亿亿, so 1e17 is 壹拾亿亿. From 21 integer digits on,
    // and for NaN or infinity, the result is empty.
    QTest::newRow("1000000000000") << 1e12 << "壹万亿元整";
    QTest::newRow("1000000000001") << 1000000000001.0 << "壹万亿零壹元整";
    QTest::newRow("123456789012.34") << 123456789012.34
                                     << "壹仟贰佰叁拾肆亿伍仟陆佰柒拾捌万玖仟零壹拾贰元叁角肆分";
    QTest::newRow("-12.5") << -12.5 << "负壹拾贰元伍角";
    QTest::newRow("-0.5") << -0.5 << "负伍角";
    QTest::newRow("-100000001") << -100000001.0 << "负壹亿零壹元整";
    QTest::newRow("1.005 rounds up") << 1.005 << "壹元零壹分";
    QTest::newRow("2.675 rounds up") << 2.675 << "贰元陆角捌分";
    QTest::newRow("0.505 rounds up") << 0.505 << "伍角壹分";
    // 9.995 rounds to 10.00 and carries into the tens, so the words are 壹拾元整.
    QTest::newRow("9.995 carries") << 9.995 << "壹拾元整";
    QTest::newRow("1.004999 rounds down") << 1.004999 << "壹元整";
    QTest::newRow("-0.005 rounds away from zero") << -0.005 << "负壹分";
    // -0.004 rounds to zero and loses its sign, while -0.005 rounds away from zero to one fen.
    QTest::newRow("-0.004 is zero") << -0.004 << "零元整";
    QTest::newRow("18 integer digits") << 1e17 << "壹拾亿亿元整";
    QTest::newRow("21 integer digits") << 1e20 << "";
    QTest::newRow("far too large") << 1e40 << "";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "";
}

void TestMoneyWords::moneyToChineseUpper()
{
    QFETCH(double, amount);
    QFETCH(QString, words);
    QCOMPARE(MoneyToChineseUpper(amount), words);
}

// Mode 2 rounds to two decimals half away from zero by the written decimal, so the computed
// 0.1*2.85 still gives 0.29. Mode 0 keeps up to four decimals and cuts longer values to two,
// turning 1.23456 into 1.23.
void TestMoneyWords::roundAmount_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("amount");
    QTest::addColumn<double>("rounded");
    QTest::newRow("1.005") << 2 << 1.005 << 1.01;
    QTest::newRow("-1.005") << 2 << -1.005 << -1.01;
    QTest::newRow("2.675") << 2 << 2.675 << 2.68;
    QTest::newRow("0.125") << 2 << 0.125 << 0.13;
    QTest::newRow("1.0049") << 2 << 1.0049 << 1.0;
    QTest::newRow("computed 0.285") << 2 << 0.1 * 2.85 << 0.29;
    QTest::newRow("large") << 2 << 123456789012.345 << 123456789012.35;
    QTest::newRow("mode 0, 4 decimals kept") << 0 << 1.2345 << 1.2345;
    QTest::newRow("mode 0, 5 decimals -> 2") << 0 << 1.23456 << 1.23;
    QTest::newRow("mode 0, whole number") << 0 << 3.0 << 3.0;
    QTest::newRow("mode 1, 1 decimal") << 1 << 2.5 << 2.5;
}

void TestMoneyWords::roundAmount()
{
    QFETCH(int, mode);
    QFETCH(double, amount);
    QFETCH(double, rounded);
    // QCOMPARE compares doubles fuzzily, so these rows check the rounded decimal rather than exact
    // bits.
    QCOMPARE(RoundAmount(mode, amount), rounded);
}

// Place 0 is fen, 1 is jiao, 2 is yuan, and each higher place is one more digit. A place above the
// highest digit is empty, except that yuan shows "0" for zero and the first place above a negative
// amount shows "-". Place 9 takes every remaining high digit: for 123456789012.34 it shows
// "12345", and place 8 shows "6". Amounts are rounded first, and places outside 0 to 9 are empty.
void TestMoneyWords::amountPlaceDigit_data()
{
    QTest::addColumn<int>("place");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("digit");
    QTest::newRow("1234.56 分") << 0 << 1234.56 << "6";
    QTest::newRow("1234.56 角") << 1 << 1234.56 << "5";
    QTest::newRow("1234.56 元") << 2 << 1234.56 << "4";
    QTest::newRow("1234.56 拾") << 3 << 1234.56 << "3";
    QTest::newRow("1234.56 佰") << 4 << 1234.56 << "2";
    QTest::newRow("1234.56 仟") << 5 << 1234.56 << "1";
    QTest::newRow("1234.56 万") << 6 << 1234.56 << "";
    QTest::newRow("1234.56 above") << 9 << 1234.56 << "";
    QTest::newRow("big 佰万") << 8 << 123456789012.34 << "6";
    QTest::newRow("big above 佰万") << 9 << 123456789012.34 << "12345";
    QTest::newRow("0 元") << 2 << 0.0 << "0";
    QTest::newRow("0 拾") << 3 << 0.0 << "";
    QTest::newRow("negative sign above") << 3 << -5.5 << "-";
    QTest::newRow("negative 元") << 2 << -5.5 << "5";
    QTest::newRow("rounded 1.005 分") << 0 << 1.005 << "1";
    QTest::newRow("rounded 9.995 拾") << 3 << 9.995 << "1";
    QTest::newRow("place 10") << 10 << 1234.56 << "";
    QTest::newRow("place -1") << -1 << 1234.56 << "";
}

void TestMoneyWords::amountPlaceDigit()
{
    QFETCH(int, place);
    QFETCH(double, amount);
    QFETCH(QString, digit);
    QCOMPARE(AmountPlaceDigit(place, amount), digit);
}

// Only a single digit or "-" converts; any other text, whether empty or longer than one character,
// gives 零.
void TestMoneyWords::digitsToChineseUpper_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("numeral");
    const char *digits[] = {"零", "壹", "贰", "叁", "肆", "伍", "陆", "柒", "捌", "玖"};
    for (int i = 0; i < 10; ++i)
        QTest::newRow(qPrintable(QString::number(i))) << QString::number(i) << QString::fromUtf8(digits[i]);
    QTest::newRow("minus") << "-" << "负";
    QTest::newRow("empty") << "" << "零";
    QTest::newRow("two characters") << "12" << "零";
    QTest::newRow("letter") << "a" << "零";
    QTest::newRow("point") << "." << "零";
}

void TestMoneyWords::digitsToChineseUpper()
{
    QFETCH(QString, text);
    QFETCH(QString, numeral);
    QCOMPARE(DigitsToChineseUpper(text), numeral);
}

// CheckAmountText returns the text exactly as typed, blanks and trailing zeros included, when it
// reads as an allowed number, and "0" otherwise. "-0" passes even when negatives are refused, as
// its value is zero.
void TestMoneyWords::checkAmountText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowNegative");
    QTest::addColumn<QString>("out");
    QTest::newRow("letters") << "abc" << true << "0";
    QTest::newRow("empty") << "" << true << "0";
    QTest::newRow("negative refused") << "-5" << false << "0";
    QTest::newRow("negative allowed") << "-5" << true << "-5";
    QTest::newRow("decimal kept as typed") << "12.50" << false << "12.50";
    QTest::newRow("blanks kept as typed") << " 7 " << false << " 7 ";
    QTest::newRow("thousands separator") << "1,000" << true << "0";
    QTest::newRow("zero negative") << "-0" << false << "-0";
    QTest::newRow("two points") << "1.2.3" << true << "0";
}

void TestMoneyWords::checkAmountText()
{
    QFETCH(QString, text);
    QFETCH(bool, allowNegative);
    QFETCH(QString, out);
    QCOMPARE(CheckAmountText(text, allowNegative), out);
}

void TestMoneyWords::checkAmountTextFollowsSetting()
{
    // The one-argument overload takes the negative rule from the global bAmtMinus; the old value
    // is saved and put back so later tests see it unchanged.
    const bool saved = bAmtMinus;
    bAmtMinus = false;
    QCOMPARE(CheckAmountText(QStringLiteral("-5")), QStringLiteral("0"));
    bAmtMinus = true;
    QCOMPARE(CheckAmountText(QStringLiteral("-5")), QStringLiteral("-5"));
    bAmtMinus = saved;
}

// On Ok, AmountSqlText writes the value in plain form: blanks gone, "1e3" as "1000", "0.000001"
// without an exponent, and "-0" as "0".
void TestMoneyWords::readAmountInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("allowNegative");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("sql");
    const int ok = int(AmountInput::Ok), nan = int(AmountInput::NotANumber), neg = int(AmountInput::Negative),
              big = int(AmountInput::TooLarge);
    QTest::newRow("plain") << "12.5" << false << ok << "12.5";
    QTest::newRow("blanks around") << " 7 " << false << ok << "7";
    QTest::newRow("exponent within range") << "1e3" << false << ok << "1000";
    QTest::newRow("tiny fraction not in exponent form") << "0.000001" << false << ok << "0.000001";
    QTest::newRow("minus zero") << "-0" << false << ok << "0";
    QTest::newRow("letters") << "abc" << false << nan << "";
    QTest::newRow("empty") << "" << false << nan << "";
    QTest::newRow("NaN") << "NaN" << true << nan << "";
    // 1e309 overflows to infinity and counts as not a number rather than too large. The TooLarge
    // limit lies between 999999999999.99, still accepted, and 1e15.
    QTest::newRow("infinity") << "1e309" << true << nan << "";
    QTest::newRow("decimal comma") << "12,5" << false << nan << "";
    QTest::newRow("negative refused") << "-5" << false << neg << "";
    QTest::newRow("negative allowed") << "-5" << true << ok << "-5";
    QTest::newRow("too large") << "1e15" << false << big << "";
    QTest::newRow("largest kept") << "999999999999.99" << false << ok << "999999999999.99";
}

void TestMoneyWords::readAmountInput()
{
    QFETCH(QString, text);
    QFETCH(bool, allowNegative);
    QFETCH(int, result);
    QFETCH(QString, sql);
    // No Ok row expects -42, so an Ok result that left v unwritten would fail the SQL text
    // comparison.
    double v = -42;
    QCOMPARE(int(ReadAmountInput(text, allowNegative, &v)), result);
    if (result == int(AmountInput::Ok))
        QCOMPARE(AmountSqlText(v), sql);
    // AmountInputMessage must give empty text for Ok and a non-empty message for every other
    // outcome.
    QCOMPARE(AmountInputMessage(QStringLiteral("本次收款"), AmountInput(result)).isEmpty(), result == int(AmountInput::Ok));
}

QTEST_GUILESS_MAIN(TestMoneyWords)
#include "test_moneywords.moc"
