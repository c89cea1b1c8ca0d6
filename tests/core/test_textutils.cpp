// Text helpers: SQL quoting, pinyin initials (on text and on GBK bytes), safe substrings,
// identity-card birthdays, dropping the last character.

#include "platform/db/PinyinTable.h"
#include "core/TextUtils.h"

#include <QtTest>

class TestTextUtils : public QObject
{
    Q_OBJECT

private slots:
    void quoteSql_data();
    void quoteSql();
    void pinyinInitials_data();
    void pinyinInitials();
    void pinyinGbkBytes_data();
    void pinyinGbkBytes();
    void pinyinLevel2Table();
    void pinyinEveryLevel1CharacterIsALetter();
    void subStr_data();
    void subStr();
    void birthdayFromIdCard_data();
    void birthdayFromIdCard();
    void dropLastChar_data();
    void dropLastChar();
    void newGuidText();
};

// Each apostrophe is doubled and nothing else changes, so the result can sit between single quotes
// in SQL as one literal.
void TestTextUtils::quoteSql_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("two apostrophes") << "O'Brien's" << "O''Brien''s";
    QTest::newRow("none") << "张三 abc" << "张三 abc";
    QTest::newRow("only apostrophes") << "''" << "''''";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("injection stays a literal") << "x' or '1'='1" << "x'' or ''1''=''1";
}

void TestTextUtils::quoteSql()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(QuoteSql(in), out);
}

// Each GB2312 hanzi becomes the upper-case initial of its reading, and some level-2 strokes and
// radicals give '['. ASCII keeps its case, and other characters that GBK can encode pass through
// unchanged.
void TestTextUtils::pinyinInitials_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("code");
    QTest::newRow("level 1 and ascii") << "张三abc" << "ZSabc";
    QTest::newRow("level 2 亍") << "亍" << "C";
    QTest::newRow("stroke 丨") << "丨" << "[";
    QTest::newRow("stroke 丿") << "丿" << "[";
    QTest::newRow("radical 氵") << "氵" << "[";
    QTest::newRow("full-width bracket") << "（" << "（";
    QTest::newRow("full-width text kept") << "（有限）公司" << "（YX）GS";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("ascii case kept") << "ABc-12_x" << "ABc-12_x";
    QTest::newRow("common names")
        << "王小明,李娜;张伟(刘洋) 陈静 杨帆 赵磊 黄晓燕 周杰 吴敏 欧阳修 诸葛亮"
        << "WXM,LN;ZW(LY) CJ YF ZL HXY ZJ WM OYX ZGL";
    QTest::newRow("level 2 surnames") << "蔺相如 邝 佘太君 闫 亓 阚 覃" << "LXR K STJ Y Q K T";
    QTest::newRow("shop words") << "栖墨广告公司喷绘写真" << "QMGGGSPHXZ";
    QTest::newRow("first level-1 啊") << "啊" << "A";
    QTest::newRow("last level-1 座") << "座" << "Z";
    QTest::newRow("last level-2 齄") << "齄" << "Q";
    QTest::newRow("gbk extension kept") << "丂" << "丂";
    QTest::newRow("pinyin vowel kept") << "é" << "é";
    QTest::newRow("euro sign kept") << "€5" << "€5";
    // The emoji is one character made of two UTF-16 units, and it becomes a single '?'.
    QTest::newRow("not in GBK") << QString::fromUtf8("A😀B") << "A?B";
    QTest::newRow("traditional in GBK kept") << "張" << "張";
}

void TestTextUtils::pinyinInitials()
{
    QFETCH(QString, name);
    QFETCH(QString, code);
    QCOMPARE(PinyinInitials(name), code);
}

// Works on GBK bytes: a pair whose lead byte lies in B0 to D7 (level 1) or D8 to F7 (level 2)
// becomes one letter or '['. Other pairs and single bytes are copied, including a lead byte with
// nothing after it.
void TestTextUtils::pinyinGbkBytes_data()
{
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("ascii") << QByteArray("abc 123") << QByteArray("abc 123");
    QTest::newRow("B0A1 啊 first A") << QByteArray("\xB0\xA1") << QByteArray("A");
    QTest::newRow("B0C4 last A before B") << QByteArray("\xB0\xC4") << QByteArray("A");
    QTest::newRow("B0C5 芭 first B") << QByteArray("\xB0\xC5") << QByteArray("B");
    QTest::newRow("D4D1 匝 first Z") << QByteArray("\xD4\xD1") << QByteArray("Z");
    QTest::newRow("D7F9 last level 1") << QByteArray("\xD7\xF9") << QByteArray("Z");
    QTest::newRow("D8A1 first level 2") << QByteArray("\xD8\xA1") << QByteArray("C");
    QTest::newRow("D8AD 丨") << QByteArray("\xD8\xAD") << QByteArray("[");
    QTest::newRow("F7FE last level 2") << QByteArray("\xF7\xFE") << QByteArray("Q");
    QTest::newRow("A3A8 full-width bracket") << QByteArray("\xA3\xA8") << QByteArray("\xA3\xA8");
    QTest::newRow("8140 gbk extension") << QByteArray("\x81\x40") << QByteArray("\x81\x40");
    QTest::newRow("F8A1 after level 2") << QByteArray("\xF8\xA1") << QByteArray("\xF8\xA1");
    // "x" and "y" are copied between the two converted characters, so one-byte and two-byte
    // characters may mix in any order.
    QTest::newRow("mixed") << QByteArray("x\xD5\xC5y\xC8\xFD") << QByteArray("xZyS");
    QTest::newRow("lone lead byte at the end") << QByteArray("a\x81") << QByteArray("a\x81");
}

void TestTextUtils::pinyinGbkBytes()
{
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    QCOMPARE(PinyinInitialsGbk(in), out);
}

// kPinyinLevel2 has no NUL inside, since its string length equals kPinyinLevel2Count. Each entry
// is either '[' or an upper-case letter other than I, U and V.
void TestTextUtils::pinyinLevel2Table()
{
    const QByteArray table(kPinyinLevel2, kPinyinLevel2Count);
    QCOMPARE(int(qstrlen(kPinyinLevel2)), kPinyinLevel2Count);
    QCOMPARE(table.left(16), QByteArray("CJWGNSPGCGNE[Y[B"));
    QCOMPARE(table.at(kPinyinLevel2Count - 1), 'Q');
    QCOMPARE(int(table.count('[')), 41);
    for (char c : table) {
        const bool letter = c >= 'A' && c <= 'Z' && c != 'I' && c != 'U' && c != 'V';
        QVERIFY2(letter || c == '[', QByteArray(1, c).constData());
    }
}

void TestTextUtils::pinyinEveryLevel1CharacterIsALetter()
{
    // Every character of GB2312 rows 16 to 55 gives one upper-case letter.
    for (int row = 16; row <= 55; ++row) {
        for (int col = 1; col <= 94; ++col) {
            if (row == 55 && col > 89)
                break;   // row 55 ends at column 89
            QByteArray ch;
            // GB2312 stores the row and the column each plus 160, so row 16, column 1 is the byte
            // pair B0 A1.
            ch.append(char(row + 160)).append(char(col + 160));
            const QByteArray code = PinyinInitialsGbk(ch);
            // A level-1 character must give exactly one byte and never '['.
            QVERIFY2(code.size() == 1 && code.at(0) >= 'A' && code.at(0) <= 'Z',
                     qPrintable(QStringLiteral("%1/%2").arg(row).arg(col)));
        }
    }
}

// start counts from 1. A start below 1 is moved to 1 with count kept, and a count running past the
// end is cut. A count of zero or less, or a start past the end, gives empty text.
void TestTextUtils::subStr_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("out");
    QTest::newRow("cut at the end") << "abc" << 2 << 5 << "bc";
    QTest::newRow("start beyond end") << "abc" << 4 << 1 << "";
    QTest::newRow("count 0") << "abc" << 1 << 0 << "";
    QTest::newRow("count negative") << "abc" << 1 << -3 << "";
    QTest::newRow("start below 1") << "abc" << -5 << 2 << "ab";
    QTest::newRow("start 0") << "abc" << 0 << 1 << "a";
    QTest::newRow("chinese") << "客户名称" << 3 << 2 << "名称";
    QTest::newRow("empty") << "" << 1 << 1 << "";
}

void TestTextUtils::subStr()
{
    QFETCH(QString, s);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QString, out);
    QCOMPARE(SubStr(s, start, count), out);
}

// 18-digit numbers hold yyyyMMdd at characters 7 to 14, and 15-digit numbers hold yyMMdd at 7 to
// 12; here 85 becomes 1985. Any other length, a non-digit, or a date not in the calendar gives
// empty text, so 29 February passes only in a leap year.
void TestTextUtils::birthdayFromIdCard_data()
{
    QTest::addColumn<QString>("card");
    QTest::addColumn<QString>("birthday");
    QTest::newRow("15 digits") << "110105850307123" << "1985-03-07";
    QTest::newRow("18 digits") << "11010519850307123X" << "1985-03-07";
    QTest::newRow("17 digits") << "11010519850307123" << "";
    QTest::newRow("month 13") << "11010519851307123X" << "";
    QTest::newRow("29 Feb leap year") << "110105200002291234" << "2000-02-29";
    QTest::newRow("29 Feb common year") << "110105190002291234" << "";
    QTest::newRow("letters in date") << "1101051985ab07123X" << "";
    QTest::newRow("empty") << "" << "";
}

void TestTextUtils::birthdayFromIdCard()
{
    QFETCH(QString, card);
    QFETCH(QString, birthday);
    QCOMPARE(BirthdayFromIdCard(card), birthday);
}

// Removes the final character, here a full-width colon; a single character gives empty text, and
// empty text stays empty.
void TestTextUtils::dropLastChar_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<QString>("out");
    QTest::newRow("label caption") << "客户名称：" << "客户名称";
    QTest::newRow("one character") << "：" << "";
    QTest::newRow("empty") << "" << "";
}

void TestTextUtils::dropLastChar()
{
    QFETCH(QString, s);
    QFETCH(QString, out);
    QCOMPARE(DropLastChar(s), out);
}

// Expects 38 characters: braces around 32 upper-case hex digits in groups of 8-4-4-4-12. Two calls
// in a row must differ.
void TestTextUtils::newGuidText()
{
    const QString a = NewGuidText();
    const QString b = NewGuidText();
    QCOMPARE(a.size(), 38);
    QVERIFY(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"))
                .match(a)
                .hasMatch());
    QVERIFY(a != b);
}

QTEST_GUILESS_MAIN(TestTextUtils)
#include "test_textutils.moc"
