// The amount formulas of units: results, every error text, and the words 宽 高 数量 单价.

#include "core/AmountFormat.h"
#include "core/Formula.h"

#include <QtTest>

namespace {
// Each constant is the exact text EvalFormula returns for one kind of error; the rows compare
// whole strings, so any change of wording or punctuation must be made here as well.
const QString kEmpty = QStringLiteral("公式错误，公式为空！");
const QString kIllegal = QStringLiteral("公式错误，公式含有非法运算符！");
const QString kUnpaired = QString::fromUtf16(u"公式错误，没有配对的\u201D)\u201C！");
const QString kMulDivEnds = QStringLiteral("公式错误，首或尾字符是*/运算符！");
// There are three texts for a trailing operator: kTrailAny when the last sign follows a product,
// as in "2*3-" or "2*-"; kTrailQuoted for "1+"; and kTrailPlain for "1+2-".
const QString kTrailAny = QString::fromUtf16(u"公式错误，尾字符是\u201D+-*/\u201D运算符！");
const QString kDivZero = QStringLiteral("公式错误，除数为零，无意义！");
const QString kTrailQuoted = QString::fromUtf16(u"公式错误，尾字符是\u201C+-\u201D运算符！");
const QString kTrailPlain = QStringLiteral("公式错误，尾字符是+-运算符！");
const QString kGeneral = QStringLiteral("公式错误！");
} // namespace

// Each private slot is one QtTest test, and a slot ending in _data fills the rows that the slot of
// the same name reads through QFETCH.
class TestFormula : public QObject
{
    Q_OBJECT

private slots:
    void results_data();
    void results();
    void errors_data();
    void errors();
    void strayClosingBracketIsNoNumber();
    void unitFormulas_data();
    void unitFormulas();
    void valueFallsBack();
    void scaledNumberAsTheFormula_data();
    void scaledNumberAsTheFormula();
};

// Results are compared as text, so these rows also fix the output format: no trailing zeros
// ("2.88"), no exponent for small values, and up to 15 significant digits ("1/3").
void TestFormula::results_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("result");
    QTest::newRow("products with spaces") << "1.2 * 0.8 * 3" << "2.88";
    QTest::newRow("mixed brackets") << "[1+2]*{3-1}" << "6";
    QTest::newRow("round brackets") << "(1+2)*3" << "9";
    QTest::newRow("precedence") << "2*3+4*5" << "26";
    QTest::newRow("single number") << "7" << "7";
    QTest::newRow("negative number") << "-5" << "-5";
    // A minus right after * or / is the sign of the next number, so "1.2*0.8*-3" is 2.88 times -3;
    // likewise "5--3" is 5 minus -3, giving 8.
    QTest::newRow("negative factor") << "1.2*0.8*-3" << "-2.88";
    QTest::newRow("two negative factors") << "-2*-3" << "6";
    QTest::newRow("negative product subtracted") << "1-2*-3" << "7";
    QTest::newRow("negative in a chain") << "2*-3*4" << "-24";
    QTest::newRow("minus minus") << "5--3" << "8";
    QTest::newRow("minus minus product") << "2--3*4" << "14";
    QTest::newRow("plus minus") << "5+-3" << "2";
    QTest::newRow("left to right") << "10-2-3" << "5";
    QTest::newRow("division") << "10/4" << "2.5";
    QTest::newRow("third") << "1/3" << "0.333333333333333";
    QTest::newRow("division left to right") << "8/2/2" << "2";
    QTest::newRow("decimal sum") << "0.1+0.2" << "0.3";
    QTest::newRow("nested") << "((1+2)*(3+4))" << "21";
    QTest::newRow("brackets of any kind") << "{2+3}*[4-1]/(5)" << "3";
    QTest::newRow("unmatched kinds pair") << "(1+2]*2" << "6";
    QTest::newRow("negative bracket") << "(1-3)*2" << "-4";
    QTest::newRow("small product stays readable") << "0.001*0.001" << "0.000001";
    QTest::newRow("small product then sum") << "0.001*0.001+1" << "1.000001";
    // A single token with no operation comes back as typed, even "1..5" or "007". Once an operator
    // joins it, "007+1" is evaluated and reformatted to "8", while "1..5+1" gives the general
    // error.
    QTest::newRow("two points left alone") << "1..5" << "1..5";
    QTest::newRow("leading zeros left alone") << "007" << "007";
    QTest::newRow("sum reformats") << "007+1" << "8";
    QTest::newRow("leading plus") << "+5" << "5";
}

void TestFormula::results()
{
    QFETCH(QString, formula);
    QFETCH(QString, result);
    QCOMPARE(EvalFormula(formula), result);
}

// Which text a faulty formula gets depends on where the fault lies: "2/0" alone gives kDivZero,
// but "1+(2/0)" and "2/0.0" give only the general text.
void TestFormula::errors_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("error");
    QTest::newRow("empty") << "" << kEmpty;
    // Spaces are dropped before the empty check, but a tab counts as an illegal character.
    QTest::newRow("blanks only") << "   " << kEmpty;
    QTest::newRow("comma") << "1,5" << kIllegal;
    QTest::newRow("letter") << "1x2" << kIllegal;
    QTest::newRow("tab") << "1\t+2" << kIllegal;
    QTest::newRow("full-width plus") << "1＋2" << kIllegal;
    // The words 宽 高 数量 单价 are not read here; FormulaWithValues must replace them first.
    QTest::newRow("word not replaced") << "宽*高" << kIllegal;
    QTest::newRow("unpaired open") << "2*(3" << kUnpaired;
    QTest::newRow("unpaired open, inner closed") << "((1+2)" << kUnpaired;
    QTest::newRow("leading star") << "*2" << kMulDivEnds;
    QTest::newRow("trailing star") << "2*" << kMulDivEnds;
    QTest::newRow("trailing slash after sum") << "1+2/" << kMulDivEnds;
    QTest::newRow("trailing minus after product") << "2*3-" << kTrailAny;
    QTest::newRow("trailing minus right after star") << "2*-" << kTrailAny;
    QTest::newRow("division by zero") << "2/0" << kDivZero;
    QTest::newRow("division by minus zero") << "2/-0" << kDivZero;
    QTest::newRow("division by zero in brackets") << "(2/0)" << kDivZero;
    QTest::newRow("trailing plus") << "1+" << kTrailQuoted;
    QTest::newRow("trailing minus after sum") << "1+2-" << kTrailPlain;
    QTest::newRow("two points in a sum") << "1..5+1" << kGeneral;
    QTest::newRow("plus after plus") << "1++2" << kGeneral;
    QTest::newRow("star after plus") << "1+*2" << kGeneral;
    QTest::newRow("star after star") << "2**3" << kGeneral;
    QTest::newRow("error inside a sum") << "1+(2/0)" << kGeneral;
    QTest::newRow("zero written 0.0") << "2/0.0" << kGeneral;
    QTest::newRow("sign alone") << "-" << kGeneral;
}

void TestFormula::errors()
{
    QFETCH(QString, formula);
    QFETCH(QString, error);
    QCOMPARE(EvalFormula(formula), error);
}

// Only the kind of result is checked for a stray ")": it starts with the error prefix and
// ParseNumber rejects it. Brackets with nothing inside count as an empty formula.
void TestFormula::strayClosingBracketIsNoNumber()
{
    const QString r = EvalFormula(QStringLiteral("2*3)"));
    QVERIFY(!ParseNumber(r, nullptr));
    QVERIFY(r.startsWith(QStringLiteral("公式错误")));
    QCOMPARE(EvalFormula(QStringLiteral("()")), kEmpty);
}

// The text column is exactly what FormulaWithValues writes: each occurrence of a word is replaced
// by its value in shortest plain form (3.0 as "3"), and a negative value gets no brackets
// ("-2*3"), which EvalFormula takes as a signed factor.
void TestFormula::unitFormulas_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("qty");
    QTest::addColumn<double>("price");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("default") << "数量*单价" << 0.0 << 0.0 << 3.0 << 2.5 << "3*2.5" << "7.5";
    QTest::newRow("by area") << "宽*高*数量*单价" << 1.2 << 0.8 << 3.0 << 25.0
                             << "1.2*0.8*3*25" << "72";
    QTest::newRow("perimeter") << "(宽+高)*2*数量*单价" << 1.2 << 0.8 << 3.0 << 25.0
                               << "(1.2+0.8)*2*3*25" << "300";
    QTest::newRow("area in cm") << "宽*高/10000*单价" << 120.0 << 80.0 << 1.0 << 35.0
                                << "120*80/10000*35" << "33.6";
    QTest::newRow("every occurrence") << "宽*宽" << 1.5 << 0.0 << 0.0 << 0.0 << "1.5*1.5" << "2.25";
    QTest::newRow("negative width") << "宽*高" << -2.0 << 3.0 << 0.0 << 0.0 << "-2*3" << "-6";
}

void TestFormula::unitFormulas()
{
    QFETCH(QString, formula);
    QFETCH(double, width);
    QFETCH(double, height);
    QFETCH(double, qty);
    QFETCH(double, price);
    QFETCH(QString, text);
    QFETCH(QString, result);
    const QString replaced = FormulaWithValues(formula, width, height, qty, price);
    QCOMPARE(replaced, text);
    QCOMPARE(EvalFormula(replaced), result);
}

// EvalFormulaValue returns the number the formula gives, or its second argument when the result is
// an error text, as for an unpaired bracket, a zero divisor or an empty formula.
void TestFormula::valueFallsBack()
{
    QCOMPARE(EvalFormulaValue(QStringLiteral("1.2*0.8*3"), 1), 2.88);
    QCOMPARE(EvalFormulaValue(QStringLiteral("2*(3"), 1), 1.0);
    QCOMPARE(EvalFormulaValue(QStringLiteral("2/0"), 1), 1.0);
    QCOMPARE(EvalFormulaValue(QString(), 1), 1.0);
}

// A size and a unit conversion worked out without the formula text give the number the
// formula gives, digit for digit; where the formula gives none, so does the shortcut.
void TestFormula::scaledNumberAsTheFormula_data()
{
    QTest::addColumn<double>("value");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("whole") << 120.0;
    // The sum is computed in double, so the value has a long binary tail rather than a short
    // decimal one.
    QTest::newRow("centimetres of a picture") << 27.09 + 7 * 1.27;
    QTest::newRow("thirds") << 200.0 / 3;
    QTest::newRow("half a unit in the last place") << 0.125;
    QTest::newRow("small") << 1e-7;
    QTest::newRow("seventeen digits") << 123456789.12345678;
    // 1e306 times 1000 overflows the double range, so the text path gives no number and the
    // shortcut must report none too.
    QTest::newRow("too large for *1000") << 1e306;
    QTest::newRow("computed") << 0.1 + 0.2;
}

void TestFormula::scaledNumberAsTheFormula()
{
    QFETCH(double, value);
    // For 120 and "/100", the text path evaluates "120/100" and parses "1.2". The direct path
    // splits the conversion into the operator '/' and the operand 100 and calls EvalScaledNumber.
    for (const char *conversion : {"/100", "/1000", "*100", "*1000", "/3", "*0.254"}) {
        const QString c = QString::fromLatin1(conversion);
        double viaText = 0, direct = 0;
        const bool textNumber = ParseNumber(EvalFormula(PlainNumberText(value) + c), &viaText);
        double operand = 0;
        QVERIFY(ParseNumber(c.mid(1), &operand));
        const bool directNumber = EvalScaledNumber(value, c.at(0), operand, &direct);
        // The two paths must first agree on whether a number comes out at all, then on its printed
        // form.
        QCOMPARE(directNumber, textNumber);
        if (textNumber)
            QCOMPARE(PlainNumberText(direct), PlainNumberText(viaText));
        // QCOMPARE on doubles is fuzzy, so exact equality of the two values is also checked with
        // ==.
        QCOMPARE(direct == viaText || !textNumber, true);
    }
    double r = 0;
    QVERIFY(!EvalScaledNumber(-1.0, QLatin1Char('/'), 100, &r));   // a sign: the formula's own path
    // A zero divisor and a '+' are refused by the shortcut as well, which leaves these cases to
    // the formula.
    QVERIFY(!EvalScaledNumber(1.0, QLatin1Char('/'), 0, &r));
    QVERIFY(!EvalScaledNumber(1.0, QLatin1Char('+'), 1, &r));
}

// QTEST_GUILESS_MAIN runs without a GUI application, and the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestFormula)
#include "test_formula.moc"
