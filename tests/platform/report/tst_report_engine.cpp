// The report engine without widgets: template files, expressions and user functions,
// preparing bands into pages.
#include "platform/report/Export.h"
#include "platform/report/Fonts.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/ReportHost.h"
#include "platform/report/RichText.h"
#include "platform/report/TemplateIO.h"

#include <cmath>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QStringEncoder>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <QThread>

#include <sys/stat.h>

#include "TestSupport.h"

using namespace vrep;

// Registers RichTextFault as a metatype so it can serve as a QTest data column; addColumn and
// QFETCH in the rich-text nesting test need this.
Q_DECLARE_METATYPE(vrep::RichTextFault)

namespace {

// The bill template most tests load: seven bands on A5 landscape paper with 10 mm side margins and
// 8 mm top and bottom margins. The text inside brackets is evaluated, and `&lt;` and `&gt;` carry
// the angle brackets of field references through the XML. Title is empty until a test sets it.
// MasterData1 is zero high, so the one header row takes no space. The PageFooter is 6 mm high, so
// body content must end at 148 - 8 - 6 = 134 mm.
const char *kBillXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<report format="vel-report" version="1" name="测试单">
 <page paper="A5" orientation="landscape" left="10" top="8" right="10" bottom="8"/>
 <band type="ReportTitle" name="ReportTitle1" height="20">
  <text name="Title" left="0" top="0" width="190" height="9" size="16" bold="1" halign="center"></text>
  <text name="Code" left="0" top="10" width="90" height="6">单据编号：[frxDBDataset1."单据编号"]</text>
  <text name="Words" left="95" top="10" width="95" height="6">[AmtToCN(&lt;frxDBDataset1."实际金额"&gt;)]</text>
 </band>
 <band type="PageHeader" name="PageHeader1" height="6">
  <text name="Cust" left="0" top="0" width="120" height="6">客户：[frxDBDataset1."客户名称"]</text>
 </band>
 <band type="Header" name="Header1" height="7">
  <text name="H1" left="0" top="0" width="60" height="7" frame="all">名称</text>
  <text name="H2" left="60" top="0" width="30" height="7" frame="all">金额</text>
 </band>
 <band type="MasterData" name="MasterData1" height="0" dataset="frxDBDataset1"/>
 <band type="DetailData" name="DetailData1" height="7" dataset="frxDBDataset2" stretch="1">
  <text name="D1" left="0" top="0" width="60" height="7" frame="all" stretch="auto">[Line#]. [frxDBDataset2."名称"]</text>
  <text name="D2" left="60" top="0" width="30" height="7" frame="all" stretch="band" halign="right" format="number" pattern="#,##0.00">[frxDBDataset2."金额"]</text>
 </band>
 <band type="Footer" name="Footer1" height="7">
  <text name="Total" left="0" top="0" width="90" height="7">合计：[FormatFloat('0.00', SUM(&lt;frxDBDataset2."金额"&gt;))] 共[COUNT(DetailData1)]行</text>
 </band>
 <band type="PageFooter" name="PageFooter1" height="6">
  <text name="PageNo" left="0" top="0" width="190" height="6" halign="center">第[Page#]页 共[TotalPages#]页</text>
 </band>
</report>
)";

// Builds the one-row table bound as frxDBDataset1. Its third field feeds AmtToCN in the Words
// text, and its second field is always the same customer name, so tests can look for that text.
vdb::MemTable headerTable(const QString &code, double amount)
{
    vdb::MemTable t;
    t.addField(QStringLiteral("单据编号"), vdb::FieldType::Text);
    t.addField(QStringLiteral("客户名称"), vdb::FieldType::Text);
    t.addField(QStringLiteral("实际金额"), vdb::FieldType::Number);
    t.appendRaw({code, QStringLiteral("栖墨广告"), amount});
    return t;
}

// Builds the detail table bound as frxDBDataset2 with rows lines, named from 1 upward and each
// holding the amount each. The footer total is therefore rows * each: 3 * 12.5 prints 37.50 and 40
// * 10 prints 400.00. With rows = 0 the fields exist but the table has no rows.
vdb::MemTable lineTable(int rows, double each = 10)
{
    vdb::MemTable t;
    t.addField(QStringLiteral("名称"), vdb::FieldType::Text);
    t.addField(QStringLiteral("金额"), vdb::FieldType::Number);
    for (int i = 0; i < rows; ++i) t.appendRaw({QStringLiteral("写真喷绘%1").arg(i + 1), each});
    return t;
}

// Supplies AmtToCN, which the template calls and the engine does not provide. It returns a fixed
// prefix followed by the first argument with two decimals, so 1234.5 comes back as the prefix plus
// "1234.50", which billPreparesWithTotalsAndPages looks for.
FunctionRegistry standInFunctions()
{
    FunctionRegistry f;
    f.add(QStringLiteral("AmtToCN"), [](const QVariantList &a) {
        return QVariant(QStringLiteral("大写") + QString::number(a.value(0).toDouble(), 'f', 2));
    });
    return f;
}

} // namespace

// Each private slot is a Qt Test function. A slot ending in _data fills a table of rows, and the
// slot of the same name without the suffix runs once per row, reading the row's values through
// QFETCH or QTEST.
class TestReportEngine : public QObject {
    Q_OBJECT
private slots:
    void templateRoundTrip();
    void missingTemplateLeavesNothing();
    void brokenTemplateIsRefused();
    void numberFormats_data();
    void numberFormats();
    void dateFormats_data();
    void dateFormats();
    void userFunctionsAnyCase_data();
    void userFunctionsAnyCase();
    void unknownFunctionGivesEmptyAndIsNoted();
    void expressionsAndOperators_data();
    void expressionsAndOperators();
    void extremeNumbers_data();
    void extremeNumbers();
    void billPreparesWithTotalsAndPages();
    void longBillBreaksPagesAndRepeatsHeader();
    void emptyDataStillShowsLayout();
    void groupsAndSummaries();
    void appendedBillsNumberTheirOwnPages();
    void findObjectSetsTitle();
    void prepareOnWorkerThread();
    void hostileExpressions_data();
    void hostileExpressions();
    void deepExpressionInATemplate();
    void hostilePages_data();
    void hostilePages();
    void pictureOnlyFromARegularFile();
    void unnamedObjectsNamedInOnePass_data();
    void unnamedObjectsNamedInOnePass();
    void numberPrecisionBounded_data();
    void numberPrecisionBounded();
    void nestedAggregatesRefused_data();
    void nestedAggregatesRefused();
    void picturesSharedAndBudgeted_data();
    void picturesSharedAndBudgeted();
    void richTextShowsOnlyTheTemplatesPictures_data();
    void richTextShowsOnlyTheTemplatesPictures();
    void richTextSpellingsOfAPictureDecodeNothing();
    void richTextNestingAndSizeBounded_data();
    void richTextNestingAndSizeBounded();
    void hostileTemplateXmlRefused_data();
    void hostileTemplateXmlRefused();
    void shippedTemplatesLoadAsTheyAre_data();
    void shippedTemplatesLoadAsTheyAre();
};

// Reads the bill from memory and checks the parsed page and objects. It then adds properties and a
// picture, saves to a file and loads the file back. Comparing the writer's output for both reports
// covers every property the writer emits, not just the few checked by hand.
void TestReportEngine::templateRoundTrip()
{
    Report r;
    QString err;
    QVERIFY2(readTemplate(kBillXml, r, &err), qPrintable(err));
    QCOMPARE(r.bands.size(), 7);
    QCOMPARE(r.page.paper, QStringLiteral("A5"));
    QVERIFY(r.page.landscape);
    // A5 is 148 x 210 mm; landscape swaps the sides, giving 210 x 148.
    QCOMPARE(r.page.size(), QSizeF(210, 148));
    // The name is asked for in lower case and still finds D2, so object lookup ignores case.
    const ReportObject *d2 = r.findObject(QStringLiteral("d2"));
    QVERIFY(d2);
    QCOMPARE(d2->format.kind, FormatKind::Number);
    QCOMPARE(d2->stretch, StretchMode::Band);
    QVERIFY(d2->frame.all());

    // Every property survives a save and a load, through a file.
    r.findObject(QStringLiteral("Cust"))->font.italic = true;
    r.findObject(QStringLiteral("Cust"))->fill = QColor(QStringLiteral("#eeeeee"));
    ReportObject pic;
    pic.type = ObjectType::Picture;
    pic.name = QStringLiteral("Logo");
    pic.geom = QRectF(150, 0, 20, 10);
    pic.image = QImage(8, 4, QImage::Format_RGB32);
    pic.image.fill(Qt::red);
    r.bands[0].objects << pic;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Sample_Test.fr3"));
    QVERIFY2(saveTemplateFile(path, r, &err), qPrintable(err));
    Report back;
    QVERIFY2(loadTemplateFile(path, back, &err), qPrintable(err));
    // Any property the writer emits but the reader drops, or reads differently, makes these two
    // byte arrays differ.
    QCOMPARE(writeTemplate(back), writeTemplate(r));
    QVERIFY(back.findObject(QStringLiteral("Cust"))->font.italic);
    QCOMPARE(back.findObject(QStringLiteral("Logo"))->image.size(), QSize(8, 4));
    QCOMPARE(back.findObject(QStringLiteral("Logo"))->image.pixelColor(0, 0), QColor(Qt::red));
}

// Covers the host's state across failed loads: a resource path that does not exist, a good file,
// and then a missing file. The missing file must leave the host with no template, no file name,
// and a prepare that fails.
void TestReportEngine::missingTemplateLeavesNothing()
{
    ReportHost host;
    QString err;
    // No resource of this name is built into the test, so the load must fail.
    QVERIFY(host.loadFromFile(QStringLiteral(":/nothing.fr3"), &err) == false);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.fr3"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kBillXml);
    f.close();
    QVERIFY(host.loadFromFile(path, &err));
    QVERIFY(host.hasTemplate());
    // A later load of a missing file must not keep the template loaded before.
    QVERIFY(!host.loadFromFile(dir.filePath(QStringLiteral("gone.fr3")), &err));
    // The missing-file case has its own fixed message, distinct from a parse error.
    QCOMPARE(err, QStringLiteral("样式文件不存在或丢失！"));
    QVERIFY(!host.hasTemplate());
    QVERIFY(host.fileName().isEmpty());
    // With no template left, preparing must fail rather than print the earlier template.
    QVERIFY(!host.prepare(true, &err));
}

// Three kinds of bad input are refused: an unknown band type, text that is not XML, and mismatched
// tags. The unknown-type error must name the type so the template's author can find it.
void TestReportEngine::brokenTemplateIsRefused()
{
    Report r;
    QString err;
    QVERIFY(!readTemplate("<report><band type=\"Nonsense\"/></report>", r, &err));
    QVERIFY(err.contains(QStringLiteral("Nonsense")));
    QVERIFY(!readTemplate("not xml at all", r, &err));
    QVERIFY(!readTemplate("<report><band type=\"MasterData\"><text>unclosed</band></report>", r, &err));
    // The same Report was passed to all three failed reads, and after the last one it holds no
    // bands.
    QVERIFY(r.bands.isEmpty());
}

void TestReportEngine::numberFormats_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::newRow("two decimals") << 12.345 << "0.00" << "12.35";
    QTest::newRow("half away negative") << -2.345 << "0.00" << "-2.35";
    QTest::newRow("thousands") << 1234567.5 << "#,##0.00" << "1,234,567.50";
    QTest::newRow("optional decimals") << 12.5 << "0.##" << "12.5";
    QTest::newRow("optional none") << 12.0 << "0.##" << "12";
    QTest::newRow("currency prefix") << 8.0 << "¥#,##0.00" << "¥8.00";
    QTest::newRow("zero section") << 0.0 << "0.00;-0.00;''" << "''";
    QTest::newRow("negative section") << -5.0 << "0.00;(0.00)" << "(5.00)";
    QTest::newRow("c style") << 3.14159 << "%2.2f" << "3.14";
    QTest::newRow("c style int") << 7.6 << "%d" << "8";
    QTest::newRow("c style money") << 1234.5 << "%2.2m" << "1,234.50";
    QTest::newRow("general") << 100.0 << "" << "100";
}

// Each row's value and pattern must give exactly the expected text.
void TestReportEngine::numberFormats()
{
    QFETCH(double, value);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(formatNumber(value, pattern), text);
}

// Rows for formatDateTimeValue, taking both pattern styles. In the Qt style MM is the month and mm
// the minute. In the other style mm is the month except right after an hour, where it means
// minutes, and nn is always minutes. Text values are read as ISO dates after trimming; a date-only
// text prints 00:00 as its time. A text that is no real day, such as 30 February, comes back
// unchanged.
void TestReportEngine::dateFormats_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::newRow("qt style") << QVariant(QDate(2021, 7, 23)) << "yyyy年M月d日" << "2021年7月23日";
    QTest::newRow("delphi minutes") << QVariant(QDateTime(QDate(2021, 7, 3), QTime(9, 5))) << "yyyy-mm-dd hh:nn" << "2021-07-03 09:05";
    QTest::newRow("delphi mm after hour") << QVariant(QDateTime(QDate(2021, 7, 3), QTime(9, 5))) << "hh:mm" << "09:05";
    QTest::newRow("iso text") << QVariant(QStringLiteral("2021-07-23")) << "yyyy/MM/dd" << "2021/07/23";
    QTest::newRow("iso text, delphi") << QVariant(QStringLiteral("2021-07-23")) << "yyyy-mm-dd" << "2021-07-23";
    QTest::newRow("iso text in blanks") << QVariant(QStringLiteral(" 2021-07-23 ")) << "yyyy/MM/dd" << "2021/07/23";
    QTest::newRow("iso text, with the time") << QVariant(QStringLiteral("2021-07-23")) << "yyyy-mm-dd hh:nn" << "2021-07-23 00:00";
    QTest::newRow("date value, delphi") << QVariant(QDate(2021, 7, 3)) << "yyyy年m月d日" << "2021年7月3日";
    QTest::newRow("date and time text") << QVariant(QStringLiteral("2021-07-23 10:20:30")) << "yyyy年m月d日" << "2021年7月23日";
    QTest::newRow("date and time text, time") << QVariant(QStringLiteral("2021-07-23 10:20:30")) << "hh:nn:ss" << "10:20:30";
    QTest::newRow("date and minutes text") << QVariant(QStringLiteral("2021-07-23 10:20")) << "hh:nn" << "10:20";
    QTest::newRow("no such day") << QVariant(QStringLiteral("2021-02-30")) << "yyyy/MM/dd" << "2021-02-30";
}

// The value goes in as a QVariant, so dates, date-times and text all take the same path.
void TestReportEngine::dateFormats()
{
    QFETCH(QVariant, value);
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(formatDateTimeValue(value, pattern), text);
}

// A minimal EvalContext for the expression tests. Any dataset has only the field 金额, worth 1234.5.
// The variable Page, in any case, is 3. Aggregates are always unknown, and functions come from
// reg. note() records each problem so tests can count and compare them.
class PlainContext : public EvalContext {
public:
    FunctionRegistry reg;
    QStringList problems;
    // The dataset name is ignored; only the field name decides, so ds."金额" and frxDBDataset2."金额"
    // both give 1234.5.
    QVariant fieldValue(const QString &, const QString &f, bool *ok) override
    {
        *ok = f == QStringLiteral("金额");
        return *ok ? QVariant(1234.5) : QVariant();
    }
    QVariant variable(const QString &n, bool *ok) override
    {
        *ok = n.compare(QStringLiteral("Page"), Qt::CaseInsensitive) == 0;
        return *ok ? QVariant(qlonglong(3)) : QVariant();
    }
    // Reports every aggregate as unknown, so no SUM or COUNT can succeed in this context.
    QVariant aggregate(const QString &, const ExprPtr &, const QString &, bool *ok) override
    {
        *ok = false;
        return QVariant();
    }
    const FunctionRegistry *functions() const override { return &reg; }
    void note(const QString &p) override { problems << p; }
};

void TestReportEngine::userFunctionsAnyCase_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("result");
    QTest::newRow("as declared") << "AmtToCN(12.5)" << "壹拾贰元伍角";
    QTest::newRow("lower") << "amttocn(12.5)" << "壹拾贰元伍角";
    QTest::newRow("upper") << "AMTTOCN(<ds.\"金额\">)" << "1234.5";
    QTest::newRow("numtocn mixed") << "nUmToCn('7')" << "柒";
    QTest::newRow("amttonum two args") << "AmtToNum(2, 1234.56)" << "4";
}

void TestReportEngine::userFunctionsAnyCase()
{
    QFETCH(QString, expr);
    QFETCH(QString, result);
    PlainContext ctx;
    ctx.reg.add(QStringLiteral("AmtToCN"), [](const QVariantList &a) {
        const double d = a.value(0).toDouble();
        return QVariant(d == 12.5 ? QStringLiteral("壹拾贰元伍角") : QString::number(d));
    });
    ctx.reg.add(QStringLiteral("NumToCN"), [](const QVariantList &a) {
        return QVariant(a.value(0).toString() == QStringLiteral("7") ? QStringLiteral("柒") : QString());
    });
    // Counts digit places from the right of the two-decimal text. From place 2 onward it steps one
    // further to skip the decimal point, which is why place 2 lands on the units digit.
    ctx.reg.add(QStringLiteral("AmtToNum"), [](const QVariantList &a) {
        const QString s = QString::number(a.value(1).toDouble(), 'f', 2);
        const int place = a.value(0).toInt();
        return QVariant(QString(s.at(s.size() - 1 - (place >= 2 ? place + 1 : place))));
    });
    QString err;
    ExprPtr e = parseExpression(expr, &err);
    QVERIFY2(e, qPrintable(err));
    QCOMPARE(valueToText(evaluate(e, ctx)), result);
    // An empty problem list shows that every name in the row resolved through the registry,
    // whatever its case.
    QVERIFY(ctx.problems.isEmpty());
}

// The parse succeeds because function names are looked up only at evaluation. There the unknown
// call yields a null value and notes exactly one problem.
void TestReportEngine::unknownFunctionGivesEmptyAndIsNoted()
{
    PlainContext ctx;
    ExprPtr e = parseExpression(QStringLiteral("NoSuchFn(1)"));
    QVERIFY(e);
    QVERIFY(evaluate(e, ctx).isNull());
    QCOMPARE(ctx.problems.size(), 1);
}

// Worked rows: 1 + 6 - 2 = 5; IntToStr(Page) uses the context's 3; a doubled quote stands for one
// quote; a field without angle brackets still reads, giving 1234.5 * 2 = 2469; booleans print as
// True; 17 div 5 = 3 and 17 mod 5 = 2, summing to 5; Copy counts from 1, so position 6, length 2
// of the date text gives "07".
void TestReportEngine::expressionsAndOperators_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("result");
    QTest::newRow("arith") << "1 + 2 * 3 - 4 / 2" << "5";
    QTest::newRow("concat") << "'第' + IntToStr(Page) + '页'" << "第3页";
    QTest::newRow("quote in string") << "'It''s'" << "It's";
    QTest::newRow("field") << "ds.\"金额\" * 2" << "2469";
    QTest::newRow("iif") << "IIF(<ds.\"金额\"> > 1000, '大额', '小额')" << "大额";
    QTest::newRow("compare text") << "'a' <> 'b'" << "True";
    QTest::newRow("and or not") << "not (1 = 2) and (2 > 1 or 1 > 2)" << "True";
    QTest::newRow("div mod") << "17 div 5 + 17 mod 5" << "5";
    QTest::newRow("formatfloat") << "FormatFloat('#,##0.00', 1234.5)" << "1,234.50";
    QTest::newRow("copy") << "Copy('2021-07-23', 6, 2)" << "07";
    QTest::newRow("negative") << "-(3 - 5)" << "2";
}

// Parse errors fail the row with the parser's message; otherwise the value's text must match.
void TestReportEngine::expressionsAndOperators()
{
    QFETCH(QString, expr);
    QFETCH(QString, result);
    PlainContext ctx;
    QString err;
    ExprPtr e = parseExpression(expr, &err);
    QVERIFY2(e, qPrintable(err));
    QCOMPARE(valueToText(evaluate(e, ctx)), result);
}

// Integer operations and the functions that take a count or a place, on numbers at and
// beyond the ends of their range: each gives a defined text, or no text with the problem
// named; none ends the program (LLONG_MIN div -1 used to stop it with SIGFPE).
void TestReportEngine::extremeNumbers_data()
{
    // inf is built by overflowing 1e300 * 1e300, and nan as inf - inf, so no literal is needed for
    // either. lmin is the smallest 64-bit integer. Each row gives the exact text expected and at
    // most one problem message, which names the operation whose operand left the integer range.
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");   // empty: none
    const QString inf = QStringLiteral("(1e300 * 1e300)");
    const QString nan = QStringLiteral("(1e300 * 1e300 - 1e300 * 1e300)");
    const QString lmin = QStringLiteral("-9223372036854775808");
    const QString div = QStringLiteral("div 的数值不是整数范围内的数");
    const QString mod = QStringLiteral("mod 的数值不是整数范围内的数");
    const QString intToStr = QStringLiteral("IntToStr 的数值不是整数范围内的数");
    // The expression doubles as the row's name. The problem defaults to empty, meaning none may be
    // noted.
    auto row = [](const QString &e, const QString &t, const QString &p = QString()) {
        QTest::newRow(qPrintable(e)) << e << t << p;
    };
    row(QStringLiteral("-1e19 div -1"), QString(), div);
    row(QStringLiteral("1e19 div 1"), QString(), div);
    row(QStringLiteral("1 div 1e19"), QString(), div);
    row(QStringLiteral("1e300 div 7"), QString(), div);
    row(QStringLiteral("-1e300 div 7"), QString(), div);
    row(inf + QStringLiteral(" div 2"), QString(), div);
    row(QStringLiteral("-") + inf + QStringLiteral(" div 2"), QString(), div);
    row(nan + QStringLiteral(" div 2"), QString(), div);
    row(QStringLiteral("7 div ") + nan, QString(), div);
    // lmin div -1 would be 2^63, one past the largest 64-bit integer, so it is refused; lmin div 1
    // stays in range.
    row(lmin + QStringLiteral(" div -1"), QString(), div);
    row(lmin + QStringLiteral(" div 1"), lmin);
    row(QStringLiteral("9223372036854775807 div 1"), QString(), div);   // 2^63 as a double
    row(QStringLiteral("(<ds.\"金额\"> - 1e19) div -1"), QString(), div);
    row(QStringLiteral("5 mod 5e30"), QString(), mod);
    row(QStringLiteral("-1e19 mod -1"), QString(), mod);
    row(QStringLiteral("1e300 mod 7"), QString(), mod);
    row(inf + QStringLiteral(" mod 7"), QString(), mod);
    row(QStringLiteral("7 mod ") + nan, QString(), mod);
    // The same pair under mod gives 0 and no problem, since the remainder is in range.
    row(lmin + QStringLiteral(" mod -1"), QStringLiteral("0"));
    row(QStringLiteral("0 div -1"), QStringLiteral("0"));
    // Integer division truncates toward zero (-3, not -4), and the remainder takes the sign of the
    // dividend (-1).
    row(QStringLiteral("-7 div 2"), QStringLiteral("-3"));
    row(QStringLiteral("-7 mod 2"), QStringLiteral("-1"));
    row(QStringLiteral("7 div 0"), QStringLiteral("0"));   // by zero: 0, as ever
    row(QStringLiteral("7 mod 0"), QStringLiteral("0"));
    row(QStringLiteral("7 / 0"), QStringLiteral("0"));
    row(QStringLiteral("IntToStr(1e300)"), QString(), intToStr);
    row(QStringLiteral("IntToStr(-1e19)"), QString(), intToStr);
    row(QStringLiteral("IntToStr(") + inf + QStringLiteral(")"), QString(), intToStr);
    row(QStringLiteral("IntToStr(") + nan + QStringLiteral(")"), QString(), intToStr);
    row(QStringLiteral("IntToStr(") + lmin + QStringLiteral(")"), lmin);
    row(QStringLiteral("IntToStr(-1)"), QStringLiteral("-1"));
    row(QStringLiteral("IntToStr(0)"), QStringLiteral("0"));
    // IntToStr truncates toward zero: 2.7 gives 2.
    row(QStringLiteral("IntToStr(2.7)"), QStringLiteral("2"));
    // A huge count of places leaves the value as it is: Round(1, 1e10) is 1 and Round(0.125,
    // 1e300) is 0.125. A huge negative count gives 0, while -2 rounds 1234.5 to 1200.
    row(QStringLiteral("Round(1, 1e10)"), QStringLiteral("1"));
    row(QStringLiteral("Round(1.25, 1)"), QStringLiteral("1.3"));
    row(QStringLiteral("Round(0.125, 1e300)"), QStringLiteral("0.125"));
    row(QStringLiteral("Round(1234.5, -1e10)"), QStringLiteral("0"));
    row(QStringLiteral("Round(1234.5, -2)"), QStringLiteral("1200"));
    row(QStringLiteral("Round(1e300)"), QStringLiteral("1e+300"));
    row(QStringLiteral("Round(-1e19, 2)"), QStringLiteral("-1e+19"));
    // Rounding infinity gives no text and no problem; only a nan count of places is noted.
    row(QStringLiteral("Round(") + inf + QStringLiteral(", 2)"), QString());
    row(QStringLiteral("Round(2.5, ") + nan + QStringLiteral(")"), QString(), QStringLiteral("Round 的位数不是数"));
    // Copy clips a length past the end to the rest of the text. A start past either end, or at 0,
    // gives empty text with no problem; only nan is noted.
    row(QStringLiteral("Copy('abcdef', 2, 1e19)"), QStringLiteral("bcdef"));
    row(QStringLiteral("Copy('abcdef', 2, ") + inf + QStringLiteral(")"), QStringLiteral("bcdef"));
    row(QStringLiteral("Copy('abcdef', 1e19, 2)"), QString());
    row(QStringLiteral("Copy('abcdef', -1e19, 2)"), QString());
    row(QStringLiteral("Copy('abcdef', 2, -1e300)"), QString());
    row(QStringLiteral("Copy('abcdef', ") + nan + QStringLiteral(", 2)"), QString(), QStringLiteral("Copy 的位置或长度不是数"));
    row(QStringLiteral("Copy('abcdef', 0, 2)"), QString());
    // %d prints a whole value beyond the 64-bit range with all its digits, not as a clipped
    // integer.
    row(QStringLiteral("FormatFloat('%d', 1e19)"), QStringLiteral("10000000000000000000"));
    row(QStringLiteral("FormatFloat('%d', ") + lmin + QStringLiteral(")"), lmin);
    row(QStringLiteral("FormatFloat('%d', -1)"), QStringLiteral("-1"));
    row(QStringLiteral("FormatFloat('#,##0.00', 1e19)"), QStringLiteral("10,000,000,000,000,000,000.00"));
    row(QStringLiteral("FormatFloat('0.00', ") + inf + QStringLiteral(")"), QString());
    row(QStringLiteral("FormatFloat('%d', ") + nan + QStringLiteral(")"), QString());
    row(QStringLiteral("FormatFloat('%.2e', -1e300)"), QStringLiteral("-1.00e+300"));
    row(QStringLiteral("-") + inf, QString());
    row(inf + QStringLiteral(" > 1e300"), QStringLiteral("True"));
    row(QStringLiteral("Abs(-1e300)"), QStringLiteral("1e+300"));
    row(QStringLiteral("Trunc(-1e19)"), QStringLiteral("-1e+19"));
    row(QStringLiteral("Frac(") + inf + QStringLiteral(")"), QString());
}

// QTEST reads the "text" column itself. The problem list must be empty or hold exactly the one
// expected message, so no row may note anything extra.
void TestReportEngine::extremeNumbers()
{
    QFETCH(QString, expr);
    QFETCH(QString, problem);
    PlainContext ctx;
    QString err;
    const ExprPtr e = parseExpression(expr, &err);
    QVERIFY2(e, qPrintable(err));
    QTEST(valueToText(evaluate(e, ctx)), "text");
    QCOMPARE(ctx.problems, problem.isEmpty() ? QStringList() : QStringList{problem});
}

// Prepares the bill with 3 lines of 12.5. The checks cover the header field, AmtToCN's result and
// Line# numbering ("3. " for the third row). They also cover D2's #,##0.00 format, the footer's
// SUM 37.50 and COUNT 3, and the page numbers. All of it must fit one page with no problem noted.
void TestReportEngine::billPreparesWithTotalsAndPages()
{
    Report r;
    QVERIFY(readTemplate(kBillXml, r));
    vdb::MemTable h = headerTable(QStringLiteral("XS20210723-001"), 1234.5);
    vdb::MemTable l = lineTable(3, 12.5);
    DataSources src;
    src.set(QStringLiteral("frxDBDataset1"), &h);
    src.set(QStringLiteral("frxDBDataset2"), &l);
    PreparedReport out;
    QString err;
    QVERIFY2(prepareReport(r, src, standInFunctions(), {}, out, &err), qPrintable(err));
    QCOMPARE(out.pageCount(), 1);
    const QString text = out.allText();
    QVERIFY(text.contains(QStringLiteral("单据编号：XS20210723-001")));
    QVERIFY(text.contains(QStringLiteral("大写1234.50")));
    QVERIFY(text.contains(QStringLiteral("客户：栖墨广告")));
    QVERIFY(text.contains(QStringLiteral("3. 写真喷绘3")));
    QVERIFY(text.contains(QStringLiteral("12.50")));
    QVERIFY(text.contains(QStringLiteral("合计：37.50 共3行")));
    QVERIFY(text.contains(QStringLiteral("第1页 共1页")));
    QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems.join('\n')));
}

// Forty 7 mm lines, one of them stretched, cannot fit on one A5 landscape body, so the bill must
// break onto at least three pages. On every page the column header repeats once and TotalPages#
// already holds the final count. No item other than PageNo crosses the footer's top at 134 mm;
// 0.01 allows for rounding.
void TestReportEngine::longBillBreaksPagesAndRepeatsHeader()
{
    Report r;
    QVERIFY(readTemplate(kBillXml, r));
    vdb::MemTable h = headerTable(QStringLiteral("XS-1"), 1);
    vdb::MemTable l = lineTable(40);
    // One line with a long text stretches its row and the amount cell beside it.
    l.setValue(0, 0, QStringLiteral("一段很长的制作内容说明，").repeated(8));
    DataSources src;
    src.set(QStringLiteral("frxDBDataset1"), &h);
    src.set(QStringLiteral("frxDBDataset2"), &l);
    PreparedReport out;
    QVERIFY(prepareReport(r, src, standInFunctions(), {}, out));
    QVERIFY(out.pageCount() >= 3);
    int headers = 0;
    for (int i = 0; i < out.pageCount(); ++i) {
        const PreparedPage &p = out.pages[i];
        headers += p.texts().count(QStringLiteral("名称"));
        QVERIFY(p.texts().contains(QStringLiteral("第%1页 共%2页").arg(i + 1).arg(out.pageCount())));
        // nothing runs into the page footer
        for (const PreparedItem &it : p.items)
            if (it.object().name != QStringLiteral("PageNo")) QVERIFY(it.geom.bottom() <= 148 - 8 - 6 + 0.01);
    }
    // One heading per page: the Header band is printed again after each page break, not only once.
    QCOMPARE(headers, out.pageCount());
    // Takes the first D1 and D2 on page one, which belong to the first row holding the long text.
    const PreparedItem *d1 = nullptr, *d2 = nullptr;
    for (const PreparedItem &it : out.pages[0].items) {
        if (it.object().name == QStringLiteral("D1") && !d1) d1 = &it;
        if (it.object().name == QStringLiteral("D2") && !d2) d2 = &it;
    }
    QVERIFY(d1 && d2);
    // D1 stretch="auto" grew past its 7 mm, and D2 stretch="band" takes the height of the
    // stretched band, so both cells end level.
    QVERIFY(d1->geom.height() > 7.5);
    QCOMPARE(d2->geom.height(), d1->geom.height());
    // The long name does not change the amounts: 40 * 10 = 400.00 over 40 rows.
    QVERIFY(out.allText().contains(QStringLiteral("合计：400.00 共40行")));
}

// Both tables are empty: emptyRows removes the header's only row and the detail table has none.
// The page is still laid out, with empty field values.
void TestReportEngine::emptyDataStillShowsLayout()
{
    Report r;
    QVERIFY(readTemplate(kBillXml, r));
    vdb::MemTable h = headerTable(QString(), 0);
    h.emptyRows();
    vdb::MemTable l = lineTable(0);
    DataSources src;
    src.set(QStringLiteral("frxDBDataset1"), &h);
    src.set(QStringLiteral("frxDBDataset2"), &l);
    PreparedReport out;
    QVERIFY(prepareReport(r, src, standInFunctions(), {}, out));
    QCOMPARE(out.pageCount(), 1);
    const QStringList t = out.pages[0].texts();
    // The field has no row to read, so the label prints followed by nothing.
    QVERIFY(t.contains(QStringLiteral("单据编号：")));
    QVERIFY(t.contains(QStringLiteral("名称")));   // column headings print without rows
}

// A grouped report over one table. The group header breaks whenever the customer field changes.
// The footer's SUM without a band totals only the current group: 10 + 5.5 = 15.5, then 2. The
// Summary's SUM over M1 covers every row, 17.5, and COUNT(M1) gives 3. Numbers without a format
// print in the general form, 10 and 5.5.
void TestReportEngine::groupsAndSummaries()
{
    const char *xml = R"(<report>
 <page paper="A4" left="10" top="10" right="10" bottom="10"/>
 <band type="GroupHeader" name="G1" height="6" condition="[ds.&quot;客户&quot;]">
  <text name="GH" left="0" top="0" width="100" height="6">客户：[ds."客户"]</text>
 </band>
 <band type="MasterData" name="M1" height="6" dataset="ds">
  <text name="Row" left="0" top="0" width="100" height="6">[ds."单号"] [ds."金额"]</text>
 </band>
 <band type="GroupFooter" name="GF1" height="6">
  <text name="GT" left="0" top="0" width="100" height="6">小计：[SUM(&lt;ds."金额"&gt;)]</text>
 </band>
 <band type="Summary" name="S1" height="6">
  <text name="ST" left="0" top="0" width="100" height="6">总计：[SUM(&lt;ds."金额"&gt;, M1)] [COUNT(M1)]单</text>
 </band>
</report>)";
    Report r;
    QString err;
    QVERIFY2(readTemplate(xml, r, &err), qPrintable(err));
    vdb::MemTable t;
    t.addField(QStringLiteral("客户"), vdb::FieldType::Text);
    t.addField(QStringLiteral("单号"), vdb::FieldType::Text);
    t.addField(QStringLiteral("金额"), vdb::FieldType::Number);
    t.appendRaw({QStringLiteral("甲"), QStringLiteral("A1"), 10.0});
    t.appendRaw({QStringLiteral("甲"), QStringLiteral("A2"), 5.5});
    t.appendRaw({QStringLiteral("乙"), QStringLiteral("B1"), 2.0});
    DataSources src;
    src.set(QStringLiteral("ds"), &t);
    PreparedReport out;
    // An empty registry is enough, since the template uses only built-in functions.
    QVERIFY(prepareReport(r, src, FunctionRegistry(), {}, out));
    const QStringList lines = out.pages[0].texts();
    // The whole page's texts in order, so a missing group break or a misplaced footer fails the
    // comparison.
    QCOMPARE(lines, QStringList({QStringLiteral("客户：甲"), QStringLiteral("A1 10"), QStringLiteral("A2 5.5"),
                                 QStringLiteral("小计：15.5"), QStringLiteral("客户：乙"), QStringLiteral("B1 2"),
                                 QStringLiteral("小计：2"), QStringLiteral("总计：17.5 3单")}));
}

// Three bills go into one host. The first prepare(true) starts anew and the others append, and
// each bill numbers its own pages. The tables are locals of the loop body and are gone when it
// ends, so the reprepare after the loop can only work from data the prepared report holds itself.
void TestReportEngine::appendedBillsNumberTheirOwnPages()
{
    ReportHost host;
    Report r;
    QVERIFY(readTemplate(kBillXml, r));
    host.setReport(r);
    host.functions() = standInFunctions();
    for (int i = 0; i < 3; ++i) {
        vdb::MemTable h = headerTable(QStringLiteral("XS-%1").arg(i + 1), 10);
        // The second bill's 30 lines span several pages, so the three bills make at least four.
        vdb::MemTable l = lineTable(i == 1 ? 30 : 2);
        host.datasets().set(QStringLiteral("frxDBDataset1"), &h);
        host.datasets().set(QStringLiteral("frxDBDataset2"), &l);
        QVERIFY(host.prepare(i == 0));
    }
    const PreparedReport &p = host.prepared();
    // Each bill is one part, whatever its page count.
    QVERIFY(p.pageCount() >= 4);
    QCOMPARE(p.parts.size(), 3);
    QVERIFY(p.pages.first().texts().contains(QStringLiteral("单据编号：XS-1")));
    QVERIFY(p.pages.last().texts().contains(QStringLiteral("单据编号：XS-3")));
    // The third bill has two lines, so its single page is numbered 1 of 1 rather than continuing
    // the count.
    QVERIFY(p.pages.last().texts().contains(QStringLiteral("第1页 共1页")));
    // The data was copied: preparing again with other paper works without the caller's tables.
    PreparedReport again = p;
    PageSettings a4;
    // A default PageSettings lays every part out again on A4 portrait, 210 x 297, as the next line
    // checks.
    QVERIFY(again.reprepare(a4));
    QCOMPARE(again.pages.first().size, QSizeF(210, 297));
    QVERIFY(again.allText().contains(QStringLiteral("单据编号：XS-2")));
}

// findObject on the host returns a writable object, found here by a lower-case name. Setting its
// text and visibility before prepare changes what prints. Only the header dataset is bound; the
// detail dataset is left unset and the prepare still succeeds.
void TestReportEngine::findObjectSetsTitle()
{
    ReportHost host;
    Report r;
    QVERIFY(readTemplate(kBillXml, r));
    host.setReport(r);
    ReportObject *t = host.findObject(QStringLiteral("title"));
    QVERIFY(t);
    t->visible = true;
    t->text = QStringLiteral("栖墨广告公司业务单");
    vdb::MemTable h = headerTable(QStringLiteral("X"), 1);
    host.datasets().set(QStringLiteral("frxDBDataset1"), &h);
    QVERIFY(host.prepare(true));
    QVERIFY(host.prepared().pages[0].texts().contains(QStringLiteral("栖墨广告公司业务单")));
    // An unknown name gives nullptr rather than any object.
    QVERIFY(host.findObject(QStringLiteral("NoSuchObject")) == nullptr);
}

// Runs a whole preparation on another thread. The data sources are built inside it, and template,
// tables and output are captured by reference. ok is written on the worker and read only after
// wait() has returned.
void TestReportEngine::prepareOnWorkerThread()
{
    Report r;
    QVERIFY(readTemplate(kBillXml, r));
    vdb::MemTable h = headerTable(QStringLiteral("W-1"), 3);
    vdb::MemTable l = lineTable(25);
    PreparedReport out;
    bool ok = false;
    QThread *t = QThread::create([&] {
        DataSources src;
        src.set(QStringLiteral("frxDBDataset1"), &h);
        src.set(QStringLiteral("frxDBDataset2"), &l);
        ok = prepareReport(r, src, standInFunctions(), {}, out);
    });
    t->start();
    // Waiting at most 60 s turns a hang into a test failure instead of a stuck run.
    QVERIFY(t->wait(60000));
    delete t;
    QVERIFY(ok);
    // Twenty-five 7 mm lines need at least two pages.
    QVERIFY(out.pageCount() >= 2);
}


// The parser bounds the depth of the tree it builds. Flat chains of 30000 '+' terms or unary
// minuses are refused just like deep brackets, since each operator adds a level. 100 brackets and
// a 150-term sum still parse and evaluate.
void TestReportEngine::hostileExpressions_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<bool>("refused");
    const auto times = [](const QString &s, int n) { return s.repeated(n); };
    QTest::newRow("10000 brackets") << times(QStringLiteral("("), 10000) + QStringLiteral("1") + times(QStringLiteral(")"), 10000) << true;
    QTest::newRow("30000 terms") << QStringLiteral("1") + times(QStringLiteral("+1"), 30000) << true;
    QTest::newRow("30000 unary minuses") << times(QStringLiteral("-"), 30000) + QStringLiteral("1") << true;
    QTest::newRow("5000 nots") << times(QStringLiteral("not "), 5000) + QStringLiteral("1=1") << true;
    QTest::newRow("5000 nested calls") << times(QStringLiteral("Copy("), 5000) + QStringLiteral("'a'") + times(QStringLiteral(",1,1)"), 5000) << true;
    QTest::newRow("unclosed 10000 brackets") << times(QStringLiteral("("), 10000) << true;
    QTest::newRow("100 brackets") << times(QStringLiteral("("), 100) + QStringLiteral("7") + times(QStringLiteral(")"), 100) << false;
    // "1" plus 149 "+1" is 150 terms, evaluating to 150.
    QTest::newRow("150 terms") << QStringLiteral("1") + times(QStringLiteral("+1"), 149) << false;
}

// A refused row needs both a null tree and a non-empty message. An accepted row must evaluate to a
// positive number in PlainContext.
void TestReportEngine::hostileExpressions()
{
    QFETCH(QString, expr);
    QFETCH(bool, refused);
    QString err;
    ExprPtr e = parseExpression(expr, &err);
    if (refused) {
        QVERIFY(!e);
        QVERIFY(!err.isEmpty());
        return;
    }
    QVERIFY2(e, qPrintable(err));
    PlainContext ctx;
    QVERIFY(evaluate(e, ctx).toDouble() > 0);
}

void TestReportEngine::deepExpressionInATemplate()
{
    // A statement's template with a text of 10000 nested brackets prints its other texts and
    // names the fault; it never takes the program down.
    const QString deep = QStringLiteral("(").repeated(10000) + QStringLiteral("1") + QStringLiteral(")").repeated(10000);
    QString xml = QString::fromUtf8(kBillXml);
    // Appends the 10000-bracket expression as an extra bracketed part of the page-number text in
    // PageFooter1.
    xml.replace(QStringLiteral("共[TotalPages#]页"), QStringLiteral("共[TotalPages#]页[") + deep + QStringLiteral("]"));
    Report r;
    QString err;
    QVERIFY2(readTemplate(xml.toUtf8(), r, &err), qPrintable(err));
    vdb::MemTable h = headerTable(QStringLiteral("XS-1"), 1);
    vdb::MemTable l = lineTable(2);
    DataSources src;
    src.set(QStringLiteral("frxDBDataset1"), &h);
    src.set(QStringLiteral("frxDBDataset2"), &l);
    PreparedReport out;
    // The result is not checked. The rest of the bill must still print, and the problem list must
    // mention that the expression is nested too deep.
    prepareReport(r, src, standInFunctions(), {}, out, &err);
    QVERIFY(out.allText().contains(QStringLiteral("单据编号：XS-1")));
    QVERIFY(out.problems.join(QLatin1Char('\n')).contains(QStringLiteral("表达式嵌套过深")));
}

// Custom sizes that are zero, negative, nan, infinite or 100 m wide fall back to 210 x 297 mm.
// Margins that are negative or leave no room fall back to 10 mm. A5 keeps its 148 x 210, and a
// sane custom paper keeps its own size and margin.
void TestReportEngine::hostilePages_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<double>("left");
    QTest::newRow("zero width") << "paper=\"Custom\" width=\"0\" height=\"297\"" << QSizeF(210, 297) << 10.0;
    QTest::newRow("negative height") << "paper=\"Custom\" width=\"210\" height=\"-5\"" << QSizeF(210, 297) << 10.0;
    QTest::newRow("nan") << "paper=\"Custom\" width=\"nan\" height=\"inf\"" << QSizeF(210, 297) << 10.0;
    QTest::newRow("1e308") << "paper=\"Custom\" width=\"1e308\" height=\"1e308\"" << QSizeF(210, 297) << 10.0;
    QTest::newRow("100 m") << "paper=\"Custom\" width=\"100000\" height=\"297\"" << QSizeF(210, 297) << 10.0;
    QTest::newRow("margins wider than the paper") << "paper=\"A5\" left=\"100\" right=\"100\"" << QSizeF(148, 210) << 10.0;
    QTest::newRow("negative margin") << "paper=\"A5\" left=\"-20\"" << QSizeF(148, 210) << 10.0;
    QTest::newRow("a sane custom paper") << "paper=\"Custom\" width=\"241\" height=\"93\" left=\"5\"" << QSizeF(241, 93) << 5.0;
}

void TestReportEngine::hostilePages()
{
    QFETCH(QString, attrs);
    QFETCH(QSizeF, size);
    QFETCH(double, left);
    // One title band with one text, so each row needs just one page.
    const QString xml = QStringLiteral("<report><page %1/><band type=\"ReportTitle\" height=\"10\">"
                                       "<text name=\"T\" left=\"0\" top=\"0\" width=\"50\" height=\"6\">标题</text>"
                                       "</band></report>").arg(attrs);
    Report r;
    QString err;
    QVERIFY2(readTemplate(xml.toUtf8(), r, &err), qPrintable(err));
    QCOMPARE(r.page.size(), size);
    QCOMPARE(r.page.left, left);
    DataSources src;
    PreparedReport out;
    // Preparing with no data sources still gives one page on the corrected paper.
    QVERIFY2(prepareReport(r, src, standInFunctions(), {}, out, &err), qPrintable(err));
    QCOMPARE(out.pageCount(), 1);
}

// Pictures named by a template are opened only when they are regular files. mkfifo makes a named
// pipe in the temporary folder; with no writer, reading it would never finish. The template still
// loads, with an empty picture.
void TestReportEngine::pictureOnlyFromARegularFile()
{
    QTemporaryDir dir;
    QImage img(4, 2, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QVERIFY(img.save(dir.filePath(QStringLiteral("logo.png"))));
    const QString fifo = dir.filePath(QStringLiteral("pipe.png"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // Returns -1 x -1 if the template itself is refused, otherwise the decoded picture's size. The
    // fourth argument of readTemplate is the folder that relative file names resolve against.
    const auto pictureFrom = [&](const QString &file) {
        const QString xml = QStringLiteral("<report><band type=\"ReportTitle\" height=\"20\">"
                                           "<picture name=\"P\" left=\"0\" top=\"0\" width=\"20\" height=\"10\" file=\"%1\"/>"
                                           "</band></report>").arg(file);
        Report r;
        QString err;
        if (!readTemplate(xml.toUtf8(), r, &err, dir.path()))
            return QSize(-1, -1);
        return r.findObject(QStringLiteral("P"))->image.size();
    };
    QCOMPARE(pictureFrom(QStringLiteral("logo.png")), QSize(4, 2));
    // A named pipe, a folder or a device is never opened: the picture stays empty at once.
    QCOMPARE(pictureFrom(QStringLiteral("pipe.png")), QSize(0, 0));
    QCOMPARE(pictureFrom(dir.path()), QSize(0, 0));
    QCOMPARE(pictureFrom(QStringLiteral("/dev/zero")), QSize(0, 0));
    // The same for the template itself.
    Report r;
    QString err;
    // The same rule applies to the template file: the pipe is refused with a message instead of
    // blocking.
    QVERIFY(!loadTemplateFile(fifo, r, &err));
    QVERIFY(!err.isEmpty());
}

// Bands and objects without a name get the smallest free number of their kind, names taken by
// others (in any case) skipped, the same names one after the other gave before; thousands of
// them load in one pass.
void TestReportEngine::unnamedObjectsNamedInOnePass_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("names");   // every band's and object's name, in order
    const QString unnamed = QStringLiteral("<text left=\"0\" top=\"0\" width=\"5\" height=\"5\">x</text>");
    QStringList many{QStringLiteral("ReportTitle1")};
    // The expected list: the band's ReportTitle1, then Text1 to Text3000 in order.
    for (int i = 1; i <= 3000; ++i) many << QStringLiteral("Text%1").arg(i);
    QTest::newRow("3000 unnamed objects")
        << QStringLiteral("<band type=\"ReportTitle\" height=\"20\">") + unnamed.repeated(3000) + QStringLiteral("</band>")
        << many;
    // A worked trace: the first unnamed text takes Text1. TEXT2 is taken, in another case, so the
    // next unnamed one skips 2 and takes Text3. The Summary band's own name text4 makes its
    // unnamed object skip 4 and take Text5.
    QTest::newRow("names taken in any case are skipped")
        << QStringLiteral("<band type=\"ReportTitle\" height=\"20\">") + unnamed
               + QStringLiteral("<text name=\"TEXT2\" left=\"0\" top=\"0\" width=\"5\" height=\"5\"/>") + unnamed
               + QStringLiteral("</band><band type=\"Summary\" name=\"text4\" height=\"5\">") + unnamed
               + QStringLiteral("</band>")
        << QStringList{QStringLiteral("ReportTitle1"), QStringLiteral("Text1"), QStringLiteral("TEXT2"),
                       QStringLiteral("Text3"), QStringLiteral("text4"), QStringLiteral("Text5")};
    // The first band takes MasterData1 before its child named MasterData2 is read. The second band
    // sees that name and takes MasterData3, the third MasterData4. The child has no geometry and
    // still loads.
    QTest::newRow("unnamed bands see the bands and objects before them")
        << QStringLiteral("<band type=\"MasterData\" height=\"5\"><text name=\"MasterData2\"/></band>"
                          "<band type=\"MasterData\" height=\"5\"/><band type=\"MasterData\" height=\"5\"/>")
        << QStringList{QStringLiteral("MasterData1"), QStringLiteral("MasterData2"), QStringLiteral("MasterData3"),
                       QStringLiteral("MasterData4")};
}

// Names are collected band first, then its objects, in document order, to match the expected list.
void TestReportEngine::unnamedObjectsNamedInOnePass()
{
    QFETCH(QString, body);
    Report r;
    QString err;
    QVERIFY2(readTemplate((QStringLiteral("<report>") + body + QStringLiteral("</report>")).toUtf8(), r, &err), qPrintable(err));
    QStringList names;
    for (const Band &b : r.bands) {
        names << b.name;
        for (const ReportObject &o : b.objects) names << o.name;
    }
    QTEST(names, "names");
}

// A number pattern shows at most kMaxNumberDecimals decimals, however many it asks for; the
// usual patterns show what they did.
void TestReportEngine::numberPrecisionBounded_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    // The capped text: 1 followed by kMaxNumberDecimals zeros. The forty-zero row and the %.30f
    // row both expect it, which holds only while the cap is at most 30.
    const QString most = QStringLiteral("1.") + QString(kMaxNumberDecimals, QLatin1Char('0'));
    QTest::newRow("%.1000000000n") << "%.1000000000n" << most;
    QTest::newRow("%.1000000000f") << "%.1000000000f" << most;
    QTest::newRow("%.2147483647m") << "%.2147483647m" << most;
    QTest::newRow("%.1000000000e") << "%.1000000000e" << QStringLiteral("1.") + QString(kMaxNumberDecimals, QLatin1Char('0')) + QStringLiteral("e+00");
    QTest::newRow("forty zeros") << QStringLiteral("0.") + QString(40, QLatin1Char('0')) << most;
    // Optional '#' decimals drop trailing zeros, so even forty of them print 1 alone.
    QTest::newRow("forty optional decimals") << QStringLiteral("0.") + QString(40, QLatin1Char('#')) << "1";
    QTest::newRow("%.30f still whole") << "%.30f" << most;
    QTest::newRow("%.2n") << "%.2n" << "1.00";
    QTest::newRow("#,##0.000") << "#,##0.000" << "1.000";
}

// Each pattern is checked directly and again inside FormatFloat in an expression. The pattern is
// placed between single quotes there, so no row's pattern contains a quote.
void TestReportEngine::numberPrecisionBounded()
{
    QFETCH(QString, pattern);
    QTEST(formatNumber(1, pattern), "text");
    // The same through a template's FormatFloat.
    QString err;
    const ExprPtr e = parseExpression(QStringLiteral("FormatFloat('%1', 1)").arg(pattern), &err);
    QVERIFY2(e, qPrintable(err));
    PlainContext ctx;
    QTEST(evaluate(e, ctx).toString(), "text");
}

// An aggregate inside another is refused as an error of the template (each level would run
// over every row again); aggregates side by side or inside other functions still read.
void TestReportEngine::nestedAggregatesRefused_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<bool>("refused");
    const QString x = QStringLiteral("<frxDBDataset2.\"金额\">");
    // Every row nests one aggregate inside another, including the band argument of SUM and six
    // levels. The last three rows put aggregates side by side or inside other functions and must
    // parse.
    QTest::newRow("SUM in SUM") << QStringLiteral("SUM(SUM(%1))").arg(x) << true;
    QTest::newRow("COUNT in MAX") << QStringLiteral("MAX(COUNT(DetailData1))") << true;
    QTest::newRow("sum in avg, any case") << QStringLiteral("avg(1 + sum(%1))").arg(x) << true;
    QTest::newRow("six deep") << QStringLiteral("SUM(").repeated(6) + x + QStringLiteral(")").repeated(6) << true;
    QTest::newRow("as a band argument") << QStringLiteral("SUM(%1, SUM(%1))").arg(x) << true;
    QTest::newRow("side by side") << QStringLiteral("SUM(%1) + SUM(%1) / COUNT(DetailData1)").arg(x) << false;
    QTest::newRow("inside FormatFloat") << QStringLiteral("FormatFloat('0.00', SUM(%1))").arg(x) << false;
    QTest::newRow("IIF inside SUM") << QStringLiteral("SUM(IIF(%1 > 0, %1, 0))").arg(x) << false;
}

// A refused expression must carry the nesting message. It is then put in place of the bill's COUNT
// part in the footer. The template still loads and prepares, the total 20 * 10 = 200.00 prints,
// and the problem list names the fault.
void TestReportEngine::nestedAggregatesRefused()
{
    QFETCH(QString, expr);
    QFETCH(bool, refused);
    QString err;
    const ExprPtr e = parseExpression(expr, &err);
    QCOMPARE(!e, refused);
    if (refused) {
        QVERIFY2(err.contains(QStringLiteral("不能用在另一个统计函数之内")), qPrintable(err));
        // In a template the text prints without it and the preparation names the fault.
        QString xml = QString::fromUtf8(kBillXml);
        // toHtmlEscaped turns the row's angle brackets and quotes into entities, so the expression
        // survives inside the XML text.
        xml.replace(QStringLiteral("共[COUNT(DetailData1)]行"), QLatin1Char('[') + expr.toHtmlEscaped() + QLatin1Char(']'));
        Report r;
        QVERIFY2(readTemplate(xml.toUtf8(), r, &err), qPrintable(err));
        vdb::MemTable h = headerTable(QStringLiteral("XS-1"), 1);
        vdb::MemTable l = lineTable(20);
        DataSources src;
        src.set(QStringLiteral("frxDBDataset1"), &h);
        src.set(QStringLiteral("frxDBDataset2"), &l);
        PreparedReport out;
        QVERIFY2(prepareReport(r, src, standInFunctions(), {}, out, &err), qPrintable(err));
        QVERIFY(out.allText().contains(QStringLiteral("合计：200.00")));
        QVERIFY(out.problems.join(QLatin1Char('\n')).contains(QStringLiteral("不能用在另一个统计函数之内")));
    }
}

namespace {

// A one-bit picture of w x h pixels as a PNG file: large in pixels, a few KB on disk.
QString writeLargePicture(const QString &path, int w, int h)
{
    // One bit per pixel, filled with 0, compresses to a small PNG while still counting its full
    // width times height in pixels.
    QImage img(w, h, QImage::Format_Mono);
    img.fill(0);
    return img.save(path, "PNG") ? path : QString();
}

} // namespace

// Every object naming one picture file (or holding the same stored picture) shares one decoded
// copy, and a template decodes at most a fixed number of pixels over all its pictures: past
// them a picture is left empty (a stored one is saved again as it came) and the preparation
// names the object. Pictures within the budget read whole.
void TestReportEngine::picturesSharedAndBudgeted_data()
{
    QTest::addColumn<QStringList>("pictures");   // per object: a file name, or "data:" + a file name
    QTest::addColumn<QString>("decoded");        // per object: 1 decoded, 0 left empty
    QTest::newRow("20 objects, one small file") << QStringList(20, QStringLiteral("logo.png")) << QString(20, QLatin1Char('1'));
    QTest::newRow("20 objects, one large file") << QStringList(20, QStringLiteral("big1.png")) << QString(20, QLatin1Char('1'));
    QTest::newRow("20 objects, one stored large picture") << QStringList(20, QStringLiteral("data:big1.png"))
                                                          << QString(20, QLatin1Char('1'));
    // big1 and big2 are decoded. big3 is expected to stay empty because the budget is spent. The
    // fifth object names big1 again and shares the first copy, costing nothing further; logo.png
    // is 8 pixels.
    QTest::newRow("three large files past the budget")
        << QStringList{QStringLiteral("big1.png"), QStringLiteral("logo.png"), QStringLiteral("big2.png"),
                       QStringLiteral("big3.png"), QStringLiteral("big1.png")}
        << "11101";
    // A stored picture that does not fit is left empty, and later the writer must emit its data as
    // it came.
    QTest::newRow("a stored picture past the budget")
        << QStringList{QStringLiteral("big1.png"), QStringLiteral("big2.png"), QStringLiteral("data:big3.png")} << "110";
}

// Builds one picture object per listed entry. It then checks which ones decoded, that objects
// naming the same picture share one QImage by cache key, and that each object left empty is named
// once at load and again at preparation.
void TestReportEngine::picturesSharedAndBudgeted()
{
    QFETCH(QStringList, pictures);
    QFETCH(QString, decoded);
    QTemporaryDir dir;
    QImage logo(4, 2, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    QVERIFY(logo.save(dir.filePath(QStringLiteral("logo.png"))));
    // Two of the three large pictures fit the budget, not the three (each alone within what the
    // picture decoder takes).
    const int side = 5000;
    // With side 5000 a picture is about 25,000,000 pixels. The budget must hold 2 * 25,000,000 =
    // 50,000,000 but not 75,000,000.
    QVERIFY(qint64(side) * side * 3 > kMaxTemplatePicturePixels && qint64(side) * side * 2 <= kMaxTemplatePicturePixels);
    for (int i = 1; i <= 3; ++i) {
        const QString name = dir.filePath(QStringLiteral("big%1.png").arg(i));
        // big i is side wide and side + 1 - i tall, 5000, 4999 and 4998 rows, so the three files
        // differ and cannot be taken for one another.
        QVERIFY(!writeLargePicture(name, side, side + 1 - i).isEmpty());
        QVERIFY(QFileInfo(name).size() < 64 * 1024);
    }
    QString body;
    for (int i = 0; i < pictures.size(); ++i) {
        const QString &p = pictures[i];
        QString inner, file;
        // An entry starting with "data:" embeds the named file as base64 in a data element; any
        // other entry becomes the file attribute.
        if (p.startsWith(QLatin1String("data:"))) {
            QFile f(dir.filePath(p.mid(5)));
            QVERIFY(f.open(QIODevice::ReadOnly));
            inner = QStringLiteral("<data encoding=\"base64\" format=\"png\">") + QString::fromLatin1(f.readAll().toBase64())
                    + QStringLiteral("</data>");
        } else {
            file = QStringLiteral(" file=\"%1\"").arg(p);
        }
        // The first arg fills %1; the two-argument arg then fills %2 and %3 in one pass, so a % in
        // the inserted text is never read as a marker.
        body += QStringLiteral("<picture name=\"P%1\" left=\"0\" top=\"0\" width=\"20\" height=\"10\"%2>%3</picture>")
                    .arg(i)
                    .arg(file, inner);
    }
    const QString xml = QStringLiteral("<report><band type=\"ReportTitle\" height=\"20\">") + body + QStringLiteral("</band></report>");
    Report r;
    QString err;
    QVERIFY2(readTemplate(xml.toUtf8(), r, &err, dir.path()), qPrintable(err));
    // cacheKey is equal only for QImages sharing the same data, which shows a picture was decoded
    // once and shared.
    QHash<QString, qint64> copies;   // picture -> the decoded copy's key
    QStringList left;
    for (int i = 0; i < pictures.size(); ++i) {
        const ReportObject *o = r.findObject(QStringLiteral("P%1").arg(i));
        QVERIFY(o);
        QCOMPARE(o->image.isNull(), decoded.at(i) == QLatin1Char('0'));
        if (o->image.isNull()) {
            left << o->name;
            continue;
        }
        // A decoded picture is either the 4-pixel-wide logo or one of the large pictures at full
        // width, never scaled.
        QVERIFY(o->image.width() == 4 || o->image.width() == side);
        // One decoded copy per picture, shared by every object naming it.
        if (copies.contains(pictures[i]))
            QCOMPARE(o->image.cacheKey(), copies.value(pictures[i]));
        copies.insert(pictures[i], o->image.cacheKey());
    }
    // Exactly one load problem per object left empty, each problem text containing that object's
    // name.
    QCOMPARE(r.problems.size(), left.size());
    for (const QString &name : left)
        QVERIFY2(r.problems.join(QLatin1Char('\n')).contains(name), qPrintable(r.problems.join(QLatin1Char('\n'))));
    // The preparation names what the load left out.
    PreparedReport out;
    QVERIFY2(prepareReport(r, DataSources(), FunctionRegistry(), {}, out, &err), qPrintable(err));
    QCOMPARE(out.problems.size(), left.size());
    // A stored picture left undecoded is saved as it came.
    for (int i = 0; i < pictures.size(); ++i) {
        // Only stored pictures that were left empty are checked; their original base64 must appear
        // in the written template.
        if (!pictures[i].startsWith(QLatin1String("data:")) || decoded.at(i) == QLatin1Char('1')) continue;
        QFile f(dir.filePath(pictures[i].mid(5)));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(writeTemplate(r).contains(f.readAll().toBase64()));
    }
}

// Template XML under the program's one set of XML rules: a document type wherever it stands,
// entities, attributes, nesting. Each is refused on loading, from a file or from memory, with
// the line and the reason, and nothing of it is kept.
void TestReportEngine::hostileTemplateXmlRefused_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("error");

    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const QByteArray open = "<report format=\"vel-report\" version=\"1\">\n<band type=\"ReportTitle\" name=\"B\" height=\"20\">\n";
    const QByteArray close = "</band>\n</report>\n";
    // One text object with a numbered name and the given raw bytes as its content.
    auto object = [](int i, const QByteArray &text) {
        return "<text name=\"T" + QByteArray::number(i) + "\" left=\"0\" top=\"0\" width=\"20\" height=\"5\">" + text + "</text>";
    };
    // declared defaults for 20 000 attributes, which every one of 20 000 objects would get
    QByteArray attlist = "<!DOCTYPE report [<!ATTLIST text";
    for (int i = 0; i < 20000; ++i)
        attlist += " d" + QByteArray::number(i) + " CDATA 'x'";
    attlist += ">]>\n";
    QByteArray objects;
    for (int i = 0; i < 20000; ++i)
        objects += "<text/>";
    const QString doctype = QStringLiteral("模板文件格式错误（第2行）：含有文档类型声明（DOCTYPE）");

    // Each row is refused with the document-type message, whatever the declaration holds. That
    // covers defaults for 20000 attributes on 20000 objects, and declarations hidden behind a
    // processing instruction or comment containing quotes, which must not throw off the search. It
    // also covers an entity declaration.
    QTest::newRow("a document type") << head + "<!DOCTYPE report>\n" + open + object(1, "x") + close << doctype;
    QTest::newRow("attribute defaults on 20 000 objects") << head + attlist + open + objects + close << doctype;
    QTest::newRow("a document type after a processing instruction holding a quote")
        << head + "<?pi \"?>" + QByteArray(attlist).replace("[<!ATTLIST", "[<?pi \"?><!ATTLIST") + open + objects + close << doctype;
    QTest::newRow("a document type after a comment holding quotes")
        << head + "<!-- \" ' -->" + QByteArray(attlist).replace("[<!ATTLIST", "[<!-- \" --><!ATTLIST") + open + objects + close
        << doctype;
    QTest::newRow("an entity shown 20 000 times")
        << head + "<!DOCTYPE report [<!ENTITY e \"" + QByteArray(3000, 'e') + "\">]>\n" + open
               + object(1, QByteArray("&e;").repeated(20000)) + close
        << doctype;
    QTest::newRow("a document type inside the template")
        << head + open + "<!DOCTYPE report [<!ATTLIST text d CDATA 'x'>]>" + objects + close
        << QStringLiteral("模板文件格式错误（第4行）：含有文档类型声明（DOCTYPE）");
    // The quote opened in the declaration closes only after "?>", so the declaration never ends
    // where it seems to.
    QTest::newRow("the declaration ends inside a quote") << QByteArray("<?xml version='1.0?>'?>\n") + open + close
                                                          << QStringLiteral("模板文件格式错误（第1行）：XML声明中的引号没有闭合");
    QTest::newRow("a reference to an entity no one declared")
        << head + open + object(1, "&e;") + close << QStringLiteral("模板文件格式错误（第4行）：引用了未定义的实体“&e;”");
    {
        QByteArray many = "<text name=\"T\"";
        for (int i = 0; i < 150000; ++i)
            many += " a" + QByteArray::number(i) + "=\"1\"";
        QTest::newRow("150 000 attributes on one object")
            << head + open + many + ">x</text>" + close << QStringLiteral("模板文件格式错误（第4行）：一个元素的属性超过64个");
    }
    QTest::newRow("objects nested 300 deep") << head + open + QByteArray("<text>").repeated(300) + QByteArray("</text>").repeated(300) + close
                                              << QStringLiteral("模板文件格式错误（第4行）：元素嵌套超过256层");
    {
        // Encodes the whole template, DOCTYPE on its first line, as UTF-32 little-endian, so the
        // check must apply after decoding, not only to UTF-8 bytes.
        QStringEncoder utf32(QStringConverter::Utf32LE);
        QTest::newRow("a UTF-32 template with a document type")
            << QByteArray(utf32.encode(QString::fromUtf8("<!DOCTYPE report [<!ATTLIST text d CDATA 'x'>]>\n" + open + objects + close)))
            << QStringLiteral("模板文件格式错误（第1行）：含有文档类型声明（DOCTYPE）");
    }
}

void TestReportEngine::hostileTemplateXmlRefused()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, error);
    // Every row stays under 2 MiB, so the refusal comes from the rules and not from a size limit.
    QVERIFY(xml.size() < 2 * 1024 * 1024);
    Report r;
    QString err;
    QVERIFY(!readTemplate(xml, r, &err));
    QCOMPARE(err, error);
    // Nothing of a refused template is kept: no bands and no problems.
    QVERIFY(r.bands.isEmpty() && r.problems.isEmpty());
    // the same from a file, as a print or the print settings load it
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hostile.fr3"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(xml) == xml.size());
    f.close();
    // Loading through the host, as printing does, gives the same message and leaves no template.
    ReportHost host;
    QVERIFY(!host.loadFromFile(path, &err));
    QCOMPARE(err, error);
    QVERIFY(!host.hasTemplate());
}

namespace {

// The elements of a template in document order, each with its attributes and its text, read
// plainly.
struct XmlElement {
    QString name;
    QMap<QString, QString> attributes;
    QString text;
};
// Flattens XML into elements in document order. open is a stack of indices of elements not yet
// closed. Non-whitespace text goes to the innermost open element, so a parent and its child keep
// their own texts. Any parse error returns an empty list, which then fails the size check in the
// caller.
QVector<XmlElement> xmlElements(const QByteArray &xml)
{
    QVector<XmlElement> out;
    QVector<int> open;
    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement()) {
            XmlElement e;
            e.name = x.name().toString();
            for (const QXmlStreamAttribute &a : x.attributes())
                e.attributes.insert(a.name().toString(), a.value().toString());
            open << int(out.size());
            out << e;
        } else if (x.isEndElement()) {
            open.removeLast();
        } else if (x.isCharacters() && !x.isWhitespace() && !open.isEmpty()) {
            out[open.last()].text += x.text();
        }
    }
    return x.hasError() ? QVector<XmlElement>() : out;
}

} // namespace

// The shipped templates and what the designer writes stay within the rules and load as they
// did: written back, every element of the file is there in its order with every attribute it
// gave (the same value, or the same number to a hundredth) and its text; what the designer writes comes back
// byte for byte.
void TestReportEngine::shippedTemplatesLoadAsTheyAre_data()
{
    QTest::addColumn<QString>("path");
    int n = 0;
    // Every .fr3 in the two folders under the source tree becomes a row, named by folder and file
    // in name order.
    for (const QString &folder : {QStringLiteral("Print"), QStringLiteral("Print_bak")}) {
        const QDir d(sourceDir() + QLatin1Char('/') + folder);
        for (const QString &f : d.entryList({QStringLiteral("*.fr3")}, QDir::Files, QDir::Name)) {
            QTest::newRow(qPrintable(folder + QLatin1Char('/') + f)) << d.filePath(f);
            ++n;
        }
    }
    // At least 16 files must be found, so a wrong source path fails instead of silently testing
    // nothing.
    QVERIFY(n >= 16);
    // The empty path marks the row that builds the designer's full template in the test itself.
    QTest::newRow("every property the designer writes") << QString();
}

// Loads the template, writes it back, and compares the two element by element: same names in the
// same order, every original attribute present with an equal value or a number within 0.005, and
// the same text. A template the test wrote itself must also come back byte for byte.
void TestReportEngine::shippedTemplatesLoadAsTheyAre()
{
    QFETCH(QString, path);
    QTemporaryDir dir;
    QByteArray bytes;
    if (path.isEmpty()) {
        // one object of each kind with every attribute the writer puts on it, rich text holding
        // what looks like a document type, a stored picture
        Report r;
        QString err;
        QVERIFY2(readTemplate(kBillXml, r, &err), qPrintable(err));
        ReportObject t = *r.findObject(QStringLiteral("D2"));
        t.name = QStringLiteral("Full");
        t.visible = false;
        // Every field of the font is set away from its default, so each must survive the round
        // trip.
        t.font = FontSpec{QStringLiteral("宋体"), 11, true, true, true, QColor(QStringLiteral("#102030"))};
        t.wordWrap = false;
        t.expressions = false;
        t.padding = 1.5;
        t.fill = QColor(QStringLiteral("#80eeeeee"));
        t.frame.width = 0.5;
        t.frame.color = Qt::red;
        t.frame.style = LineStyle::Dot;
        t.hideZeros = true;
        t.rotation = 90;
        // Text with XML's special characters, a newline and a tab checks the writer's escaping.
        t.text = QStringLiteral("a&b <c> \"d\" 'e'\n\tf");
        ReportObject rich = t;
        rich.type = ObjectType::RichText;
        rich.name = QStringLiteral("Rich");
        // Rich text starting with an HTML DOCTYPE is element content, and must not trip the
        // loader's refusal of document types in the template itself.
        rich.text = QStringLiteral("<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"><html><body><p>&nbsp;<b>粗</b></p></body></html>");
        ReportObject pic;
        pic.type = ObjectType::Picture;
        pic.name = QStringLiteral("Pic");
        pic.image = QImage(3, 2, QImage::Format_RGB32);
        pic.image.fill(Qt::green);
        r.bands[0].objects << t << rich << pic;
        bytes = writeTemplate(r);
        path = dir.filePath(QStringLiteral("full.fr3"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        bytes = f.readAll();
    }
    Report r;
    QString err;
    QVERIFY2(loadTemplateFile(path, r, &err), qPrintable(err));
    QVERIFY(!r.bands.isEmpty());
    // Shipped templates must load without a single problem, not merely load.
    QVERIFY2(r.problems.isEmpty(), qPrintable(r.problems.join(QLatin1Char('\n'))));
    const QByteArray written = writeTemplate(r);
    const QVector<XmlElement> file = xmlElements(bytes), back = xmlElements(written);
    // More than 10 elements also rules out the empty list xmlElements returns on a parse error.
    QVERIFY(file.size() > 10);
    QCOMPARE(back.size(), file.size());
    for (int i = 0; i < file.size(); ++i) {
        const QString where = QStringLiteral("%1 %2").arg(file[i].name, file[i].attributes.value(QStringLiteral("name")));
        QVERIFY2(back[i].name == file[i].name, qPrintable(where));
        for (auto a = file[i].attributes.cbegin(); a != file[i].attributes.cend(); ++a) {
            const QString v = back[i].attributes.value(a.key());
            bool n1 = false, n2 = false;
            const double d1 = a.value().toDouble(&n1), d2 = v.toDouble(&n2);
            // the writer keeps millimetres to a hundredth
            QVERIFY2(v == a.value() || (n1 && n2 && std::fabs(d1 - d2) <= 0.005), qPrintable(where + QLatin1Char(' ') + a.key() + QLatin1Char('=') + v));
        }
        QVERIFY2(back[i].text == file[i].text, qPrintable(where));
    }
    // Only the template written into the temporary folder is compared byte for byte; shipped files
    // may be spelled differently by hand.
    if (path.startsWith(dir.path()))
        QCOMPARE(written, bytes);
}

namespace {

// A template of one rich-text object R (90 x 40 mm at the page's top-left corner) holding html,
// with a picture object Logo of the file red.png in the template's folder (not printed).
QString richTemplate(const QString &html)
{
    // The page is 100 x 60 mm with no margins, and R has no padding. Logo is hidden, so any red on
    // the printed page can only come from pictures the rich text shows.
    return QStringLiteral("<report><page paper=\"Custom\" width=\"100\" height=\"60\" left=\"0\" top=\"0\" right=\"0\" bottom=\"0\"/>"
                          "<band type=\"ReportTitle\" name=\"T\" height=\"50\">"
                          "<picture name=\"Logo\" left=\"95\" top=\"0\" width=\"1\" height=\"1\" visible=\"0\" file=\"red.png\"/>"
                          "<richtext name=\"R\" left=\"0\" top=\"0\" width=\"90\" height=\"40\" padding=\"0\"><![CDATA[")
           + html + QStringLiteral("]]></richtext></band></report>");
}

// Counts strongly red pixels (red over 200, green and blue under 60), leaving out anti-aliased
// edges and text.
int redPixels(const QImage &img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) ++n;
        }
    return n;
}

// Wraps inner in depth copies of open and close: depth 2 of "<div>" gives
// "<div><div>x</div></div>".
QString nested(const QString &open, const QString &close, int depth, const QString &inner)
{
    return open.repeated(depth) + inner + close.repeated(depth);
}

} // namespace

// Rich text shows the template's own pictures, by the picture object's name or the file as
// the template names it, as the one copy the load decoded. Nothing else it names is read: no
// other file (by whatever path), no device, no address on the network, no data: address, no
// style sheet; a device would never finish reading. A picture left out is named in the problems.
void TestReportEngine::richTextShowsOnlyTheTemplatesPictures_data()
{
    // Only the template's own picture, named by object name in any case or by the file as the
    // template spells it, may show. Every other source is refused, even the same file by its full
    // path, and other.png has the same content, so only the naming decides.
    QTest::addColumn<QString>("html");   // %1: the template's folder
    QTest::addColumn<bool>("shown");
    const QString img = QStringLiteral("<img src=\"%1\" width=\"40\" height=\"20\">");
    QTest::newRow("the picture object's name") << img.arg(QStringLiteral("Logo")) << true;
    QTest::newRow("its name in another case") << img.arg(QStringLiteral("LOGO")) << true;
    QTest::newRow("the file as the template names it") << img.arg(QStringLiteral("red.png")) << true;
    QTest::newRow("the same file by its full path") << img.arg(QStringLiteral("%1/red.png")) << false;
    QTest::newRow("a file address") << img.arg(QStringLiteral("file://%1/red.png")) << false;
    QTest::newRow("another picture of the folder") << img.arg(QStringLiteral("other.png")) << false;
    QTest::newRow("a device") << img.arg(QStringLiteral("/dev/zero")) << false;
    QTest::newRow("a device without a size") << QStringLiteral("<img src=\"/dev/zero\">") << false;
    QTest::newRow("an address on the network") << img.arg(QStringLiteral("http://127.0.0.1:9/red.png")) << false;
    // A placeholder the test swaps for a data address holding the red PNG, built at run time.
    QTest::newRow("a data address") << QStringLiteral("DATA") << false;
    QTest::newRow("a background from a device")
        << QStringLiteral("<table background=\"/dev/zero\" width=\"100%\"><tr><td background=\"/dev/zero\">x</td></tr></table>"
                          "<p style=\"background-image:url(/dev/zero)\">y</p>") << false;
    QTest::newRow("a background of the template's picture")
        << QStringLiteral("<table background=\"Logo\" width=\"100%\" height=\"60\"><tr><td>x</td></tr></table>") << true;
    QTest::newRow("a style sheet from a device")
        << QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"/dev/zero\"><p>z</p>") << false;
}

// Loads the template with its folder, so Logo decodes red.png. It draws the rich text directly and
// compares what it was given against the decoded copy. Then it prepares and renders the page,
// checking the problem list and whether red appears.
void TestReportEngine::richTextShowsOnlyTheTemplatesPictures()
{
    QFETCH(QString, html);
    QFETCH(bool, shown);
    QTemporaryDir dir;
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(dir.filePath(QStringLiteral("red.png"))));
    QVERIFY(red.save(dir.filePath(QStringLiteral("other.png"))));
    if (html == QLatin1String("DATA")) {
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        red.save(&buf, "PNG");
        html = QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"40\" height=\"20\">").arg(QString::fromLatin1(png.toBase64()));
    }
    // Puts the temporary folder's path where a row asks for it, making the full-path and
    // file-address rows point at the real red.png.
    html.replace(QStringLiteral("%1"), dir.path());
    Report r;
    QString err;
    QVERIFY2(readTemplate(richTemplate(html).toUtf8(), r, &err, dir.path()), qPrintable(err));
    const QImage logo = r.findObject(QStringLiteral("Logo"))->image;
    QCOMPARE(logo.size(), QSize(40, 20));

    // What the document was given: the decoded copy of the template's picture, or nothing.
    const auto pictures = RichTextPictures::of(r);
    RichTextDocument d(pictures.get());
    QCOMPARE(d.setRichText(html, 300), RichTextFault::None);
    QImage drawn(400, 300, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    {
        QPainter p(&drawn);
        d.drawContents(&p);
    }
    const QList<QImage> given = d.picturesShown();
    QCOMPARE(given.size(), shown ? 1 : 0);
    // Equal cache keys show the rich text reused the load's decoded picture instead of reading the
    // file again.
    if (shown) QCOMPARE(given.first().cacheKey(), logo.cacheKey());
    else QVERIFY(d.refusedResources() > 0);

    // The same on the printed page.
    PreparedReport out;
    QVERIFY2(prepareReport(r, DataSources(), FunctionRegistry(), {}, out, &err), qPrintable(err));
    // a picture it does not show is named with why; a style sheet is no picture
    const bool named = !shown && !html.contains(QLatin1String("stylesheet"));
    QVERIFY2(out.problems.isEmpty() != named, qPrintable(out.problems.join(QLatin1Char('\n'))));
    for (const QString &p : std::as_const(out.problems))
        QVERIFY2(p.startsWith(QStringLiteral("图片 ")) && p.contains(QStringLiteral(" 未载入：")), qPrintable(p));
    // Rendered at 96 dpi; red appears only when the rich text showed the picture.
    const QImage page = renderPageImage(out.pages.first(), 96);
    QCOMPARE(redPixels(page) > 0, shown);
}

// However many ways a rich text spells the path of a large picture, nothing is decoded for
// it: the one spelling that names it as the template does shows the load's copy, within the
// template's budget; the others show nothing.
void TestReportEngine::richTextSpellingsOfAPictureDecodeNothing()
{
    QTemporaryDir dir;
    // 3000 x 3000 is 9,000,000 pixels, so one copy fits the budget, as checked further on, while
    // extra decodes would add up.
    const int side = 3000;
    QVERIFY(!writeLargePicture(dir.filePath(QStringLiteral("big.png")), side, side).isEmpty());
    // The folder's own name, giving a "../name/big.png" spelling that climbs out and back in.
    const QString base = QFileInfo(dir.path()).fileName();
    const QStringList spellings = {
        QStringLiteral("big.png"), QStringLiteral("./big.png"), dir.filePath(QStringLiteral("big.png")),
        QStringLiteral("file://") + dir.filePath(QStringLiteral("big.png")), dir.path() + QStringLiteral("//big.png"),
        dir.path() + QStringLiteral("/./big.png"), QStringLiteral("../") + base + QStringLiteral("/big.png"),
        QStringLiteral("big.png?x=1"), QStringLiteral("big.png#a"), QStringLiteral(" big.png"),
        QStringLiteral("file:big.png"), QStringLiteral("%62ig.png")};
    QString html;
    // Twelve spellings of one file, each drawn 30 x 30, in one document.
    for (const QString &s : spellings) html += QStringLiteral("<img src=\"%1\" width=\"30\" height=\"30\">").arg(s);
    const QString xml = QStringLiteral("<report><band type=\"ReportTitle\" name=\"T\" height=\"60\">"
                                       "<picture name=\"Big\" left=\"0\" top=\"0\" width=\"1\" height=\"1\" file=\"big.png\"/>"
                                       "<richtext name=\"R\" left=\"0\" top=\"0\" width=\"150\" height=\"50\"><![CDATA[")
                        + html + QStringLiteral("]]></richtext></band></report>");
    Report r;
    QString err;
    QVERIFY2(readTemplate(xml.toUtf8(), r, &err, dir.path()), qPrintable(err));
    const QImage big = r.findObject(QStringLiteral("Big"))->image;
    QCOMPARE(big.size(), QSize(side, side));
    const auto pictures = RichTextPictures::of(r);
    RichTextDocument d(pictures.get());
    // The same document gets all twelve spellings at once.
    QCOMPARE(d.setRichText(html, 560), RichTextFault::None);
    QImage drawn(600, 400, QImage::Format_RGB32);
    {
        QPainter p(&drawn);
        d.drawContents(&p);
    }
    qint64 pixels = 0;
    for (const QImage &i : d.picturesShown()) {
        QCOMPARE(i.cacheKey(), big.cacheKey());
        pixels += qint64(i.width()) * i.height();
    }
    // The pixels shown add up to one picture exactly, so one spelling shows the shared copy and
    // none decodes its own.
    QCOMPARE(pixels, qint64(side) * side);
    QVERIFY(pixels <= kMaxTemplatePicturePixels);
    // At least 11 of the 12 spellings are refused.
    QVERIFY(d.refusedResources() >= spellings.size() - 1);
    PreparedReport out;
    QVERIFY2(prepareReport(r, DataSources(), FunctionRegistry(), {}, out, &err), qPrintable(err));
    QVERIFY(!renderPageImage(out.pages.first(), 96).isNull());
}

// The text layout's work grows with each level of tables inside tables, and the parser's with
// the nesting of any element: a rich text nested past a bill's needs, or whose tables or
// lengths would not end in a layout, prints its words as plain text, and the preparation names
// it. A bill's own nesting prints as it is.
void TestReportEngine::richTextNestingAndSizeBounded_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<RichTextFault>("fault");
    QTest::addColumn<int>("maxBlocks");   // of the laid-out document
    const QString table = QStringLiteral("<table border=\"1\"><tr><td>"), tableEnd = QStringLiteral("</td></tr></table>");
    // Within the limits the eight nested tables lay out, in at most 17 blocks. Past them the
    // document drops to plain text in one block. A cell with no row joins the nearest row rather
    // than opening another table, so 300 such tables stay within 302 blocks.
    QTest::newRow("tables 8 deep (a bill at most)") << nested(table, tableEnd, 8, QStringLiteral("内容")) << RichTextFault::None << 17;
    QTest::newRow("tables 20 deep") << nested(table, tableEnd, 20, QStringLiteral("内容")) << RichTextFault::TooDeep << 1;
    QTest::newRow("tables 30 deep") << nested(table, tableEnd, 30, QStringLiteral("内容")) << RichTextFault::TooDeep << 1;
    QTest::newRow("tables 3000 deep") << nested(table, tableEnd, 3000, QStringLiteral("内容")) << RichTextFault::TooDeep << 1;
    QTest::newRow("tables left open, 20 deep")
        << nested(QStringLiteral("<table><tr><td>"), QString(), 20, QStringLiteral("内容")) << RichTextFault::TooDeep << 1;
    // a cell without its row is put in the nearest row, not in a table of its own
    QTest::newRow("cells without rows after 300 tables")
        << nested(QStringLiteral("<table><td>"), QString(), 300, QStringLiteral("内容")) << RichTextFault::None << 302;
    QTest::newRow("blocks 3000 deep") << nested(QStringLiteral("<div>"), QStringLiteral("</div>"), 3000, QStringLiteral("内容"))
                                      << RichTextFault::TooDeep << 1;
    QTest::newRow("lists 3000 deep") << nested(QStringLiteral("<ul><li>"), QStringLiteral("</li></ul>"), 3000, QStringLiteral("内容"))
                                     << RichTextFault::TooDeep << 1;
    QTest::newRow("spans 3000 deep") << nested(QStringLiteral("<span>"), QStringLiteral("</span>"), 3000, QStringLiteral("内容"))
                                     << RichTextFault::TooDeep << 1;
    QTest::newRow("2000 rows, cells and paragraphs left open")
        << QStringLiteral("<table>") + QStringLiteral("<tr><td><p>a<p>b").repeated(2000) + QStringLiteral("</table>内容")
        << RichTextFault::None << 4002;
    // Spans of 20480 columns three times give 61440 columns; the third span is written with a
    // character reference, and that must not get past the check.
    QTest::newRow("a table 60000 columns wide")
        << QStringLiteral("<table><tr><td colspan=\"20480\">a<td colspan=\"20480\">b<td colspan=\"&#50;0480\">c</table>内容")
        << RichTextFault::TooLarge << 2;
    QTest::newRow("cell spacing past any page")
        << QStringLiteral("<table cellspacing=\"100000000\"><tr><td>内容</td></tr></table>") << RichTextFault::TooLarge << 3;
    QTest::newRow("cell padding past any page")
        << QStringLiteral("<table><tr><td style=\"padding:30000000px\">内容</td></tr></table>") << RichTextFault::TooLarge << 3;
    // Ten margins of 10,000,000 px add up past any page, though no one of them trips a per-value
    // check.
    QTest::newRow("margins adding up past any page")
        << QStringLiteral("<p style=\"margin-top:10000000px\">x</p>").repeated(10) + QStringLiteral("<table><tr><td>内容</td></tr></table>")
        << RichTextFault::TooLarge << 12;
    QTest::newRow("a style sheet matched against many elements")
        << QStringLiteral("<style>") + QStringLiteral("* { color: red; margin-left: 1px }\n").repeated(2000) + QStringLiteral("</style>")
               + QStringLiteral("<span>内容</span>").repeated(2000)
        << RichTextFault::TooLarge << 1;
}

// Checks the result code, keeps the block count within the row's bound, requires a laid-out
// height, and requires the words to survive as text. The template is then read without its folder,
// so Logo's file is not found and that problem is always expected.
void TestReportEngine::richTextNestingAndSizeBounded()
{
    QFETCH(QString, html);
    QFETCH(RichTextFault, fault);
    QFETCH(int, maxBlocks);
    RichTextDocument d;
    d.setDefaultFont(makeFont(FontSpec()));
    d.setDocumentMargin(0);
    QCOMPARE(d.setRichText(html, 340), fault);
    QVERIFY2(d.blockCount() <= maxBlocks, qPrintable(QString::number(d.blockCount())));
    QVERIFY(d.size().height() > 0);
    QVERIFY(d.toPlainText().contains(QStringLiteral("内容")));

    // In a template: its words print, and the preparation names it.
    Report r;
    QString err;
    // Swapping padding for stretch="auto" lets R grow to fit its content.
    QVERIFY2(readTemplate(richTemplate(html).replace(QStringLiteral("padding=\"0\""), QStringLiteral("stretch=\"auto\"")).toUtf8(), r, &err),
             qPrintable(err));
    PreparedReport out;
    QVERIFY2(prepareReport(r, DataSources(), FunctionRegistry(), {}, out, &err), qPrintable(err));
    QVERIFY(out.allText().contains(QStringLiteral("内容")));
    // Loaded without its folder, the template's picture file is not found, and the load says so.
    QStringList expected{QStringLiteral("图片 Logo 未载入：找不到图片文件（red.png）")};
    if (fault != RichTextFault::None)
        expected << richTextProblem(QStringLiteral("R"), fault);
    QStringList problems = out.problems;
    // Drops any problem about content taller than the page, which a stretched object may cause;
    // only the picture and rich-text problems are compared.
    problems.removeIf([](const QString &p) { return p.contains(QStringLiteral("高于页面")); });
    QCOMPARE(problems, expected);
    QVERIFY(!renderPageImage(out.pages.first(), 96).isNull());
}

QTEST_MAIN(TestReportEngine)
#include "tst_report_engine.moc"
