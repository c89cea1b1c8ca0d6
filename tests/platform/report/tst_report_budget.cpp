// The work a preparation does grows with what it prints, never faster: problems noted once
// each, bounded in number and in length, counted truly, prepared texts and format patterns
// bounded, aggregates reading each row once, font names bounded, and one
// budget of rich-text work per preparation; stretching memos measured as far as the paper
// shows them. Work is shown by counting it, never by timing.
#include "platform/report/Fonts.h"
#include "platform/report/Renderer.h"
#include "platform/report/ReportUi.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/RichText.h"
#include "platform/report/TemplateIO.h"

#include <QPainter>
#include <QtTest>

using namespace vrep;

namespace {

// A template of one data band over frxDBDataset1 holding the given objects, with a footer.
QString dataTemplate(const QString &dataObjects, const QString &footerObjects = QString(),
                     const QString &detailObjects = QString())
{
    QString xml = QStringLiteral("<report><page paper=\"A4\"/>"
                                 "<band type=\"MasterData\" name=\"MasterData1\" height=\"6\" dataset=\"frxDBDataset1\">")
                  + dataObjects + QStringLiteral("</band>");
    if (!detailObjects.isEmpty())
        xml += QStringLiteral("<band type=\"DetailData\" name=\"DetailData1\" height=\"6\" dataset=\"frxDBDataset2\">")
               + detailObjects + QStringLiteral("</band>");
    xml += QStringLiteral("<band type=\"Footer\" name=\"Footer1\" height=\"6\">") + footerObjects
           + QStringLiteral("</band></report>");
    return xml;
}

QString textObject(const QString &name, const QString &text)
{
    return QStringLiteral("<text name=\"%1\" left=\"0\" top=\"0\" width=\"80\" height=\"6\">%2</text>")
        .arg(name, text.toHtmlEscaped());
}

vdb::MemTable numbers(int rows)
{
    vdb::MemTable t;
    t.addField(QStringLiteral("v"), vdb::FieldType::Number);
    for (int i = 0; i < rows; ++i) t.appendRaw({i + 1});
    return t;
}

bool prepare(const QString &xml, const DataSources &src, const FunctionRegistry &fn, PreparedReport &out)
{
    Report r;
    QString err;
    if (!readTemplate(xml.toUtf8(), r, &err)) {
        qWarning() << err;
        return false;
    }
    if (!prepareReport(r, src, fn, {}, out, &err)) {
        qWarning() << err;
        return false;
    }
    return true;
}

} // namespace

class TestReportBudget : public QObject {
    Q_OBJECT
private slots:
    void problemsListedOnceAndBounded_data();
    void problemsListedOnceAndBounded();
    void runningSumsReadEachRowOnce_data();
    void runningSumsReadEachRowOnce();
    void longFontFamilyReplacedAtLoad();
    void richTextWorkBudgetPerPreparation_data();
    void richTextWorkBudgetPerPreparation();
    void problemsTotalCarriedThrough_data();
    void problemsTotalCarriedThrough();
    void problemLinesReadable_data();
    void problemLinesReadable();
    void preparedTextBounded_data();
    void preparedTextBounded();
    void formatPatternsBounded_data();
    void formatPatternsBounded();
    void longTextDrawnAsFarAsItShows_data();
    void longTextDrawnAsFarAsItShows();
    void stretchingMemoMeasuredAsFarAsThePage_data();
    void stretchingMemoMeasuredAsFarAsThePage();
    void limitedMeasureKeepsHeightsWithinLimit_data();
    void limitedMeasureKeepsHeightsWithinLimit();
};

// A text naming many unknown variables, printed on every row: each problem is listed once, in
// the order first met, the first kMaxPreparedProblems of them, then one line counting the rest.
// Appending preparations keeps the bound and adds the counts.
void TestReportBudget::problemsListedOnceAndBounded_data()
{
    QTest::addColumn<int>("variables");
    QTest::addColumn<int>("rows");
    QTest::newRow("a few, on 30 rows") << 20 << 30;
    QTest::newRow("as many as are listed") << kMaxPreparedProblems << 5;
    QTest::newRow("3000, on 30 rows") << 3000 << 30;
}

void TestReportBudget::problemsListedOnceAndBounded()
{
    QFETCH(int, variables);
    QFETCH(int, rows);
    QString text;
    for (int i = 0; i < variables; ++i) text += QStringLiteral("[V%1]").arg(i);
    const vdb::MemTable t = numbers(rows);
    DataSources src;
    src.set(QStringLiteral("frxDBDataset1"), &t);
    PreparedReport out;
    QVERIFY(prepare(dataTemplate(textObject(QStringLiteral("M"), text)), src, FunctionRegistry(), out));

    const int listed = std::min(variables, kMaxPreparedProblems);
    const int omitted = variables - listed;
    QCOMPARE(out.problems.size(), listed + (omitted > 0 ? 1 : 0));
    QCOMPARE(out.problemsOmitted, omitted);
    for (int i = 0; i < listed; ++i) QCOMPARE(out.problems[i], QStringLiteral("未知的变量 V%1").arg(i));
    if (omitted > 0) QCOMPARE(out.problems.last(), omittedProblemsText(omitted));

    // A second bill with the same problems lists nothing new; its omitted ones are counted.
    PreparedReport both;
    both.append(out);
    both.append(out);
    QCOMPARE(both.problems.size(), out.problems.size());
    QCOMPARE(both.problemsOmitted, 2 * omitted);
    if (omitted > 0) QCOMPARE(both.problems.last(), omittedProblemsText(2 * omitted));
    QCOMPARE(both.problems.mid(0, listed), out.problems.mid(0, listed));
}

// Running sums in a data band (and sums in its footer) read each row once per sum: the
// argument is evaluated as often as there are rows times sums, at n rows and at 2n alike,
// and with master and detail over the same rows, as often as there are printed detail rows.
// The sums are still those of the rows printed before.
void TestReportBudget::runningSumsReadEachRowOnce_data()
{
    QTest::addColumn<int>("sums");
    QTest::addColumn<bool>("masterDetail");
    QTest::newRow("50 sums in a data band") << 50 << false;
    QTest::newRow("5 sums, master and detail on the same rows") << 5 << true;
}

void TestReportBudget::runningSumsReadEachRowOnce()
{
    QFETCH(int, sums);
    QFETCH(bool, masterDetail);
    qint64 reads = 0;
    FunctionRegistry fn;
    fn.add(QStringLiteral("Read"), [&reads](const QVariantList &a) {
        ++reads;
        return a.value(0);
    });
    const QString ds = masterDetail ? QStringLiteral("frxDBDataset2") : QStringLiteral("frxDBDataset1");
    QString objects;
    for (int i = 0; i < sums; ++i)
        objects += textObject(QStringLiteral("S%1").arg(i), QStringLiteral("[SUM(Read(<%1.\"v\">)) + %2]").arg(ds).arg(i));
    const QString footer = textObject(QStringLiteral("F"), QStringLiteral("合计[SUM(<%1.\"v\">)]").arg(ds));
    const QString xml = masterDetail ? dataTemplate(QString(), footer, objects) : dataTemplate(objects, footer);

    QVector<qint64> counts;
    for (const int rows : {40, 80}) {
        reads = 0;
        const vdb::MemTable t = numbers(rows);
        DataSources src;
        src.set(QStringLiteral("frxDBDataset1"), &t);
        src.set(QStringLiteral("frxDBDataset2"), &t);
        PreparedReport out;
        QVERIFY(prepare(xml, src, fn, out));
        QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems.join(QLatin1Char('\n'))));
        const qint64 printed = masterDetail ? qint64(rows) * rows : rows;
        // each sum reads the rows printed before the last one, once
        QCOMPARE(reads, (printed - 1) * sums);
        counts << reads;
        if (!masterDetail) {
            // the first sum on the last row, and the footer's total
            const QStringList texts = out.pages.last().texts();
            QVERIFY(texts.contains(QString::number(rows * (rows - 1) / 2)));
            QVERIFY(texts.contains(QStringLiteral("合计%1").arg(rows * (rows + 1) / 2)));
        }
    }
    QCOMPARE(counts[1] + sums, (counts[0] + sums) * (masterDetail ? 4 : 2));
}

// A family name longer than any font's is replaced by the default family at load and named
// in the problems; whatever asks for a font by such a name gets the default one.
void TestReportBudget::longFontFamilyReplacedAtLoad()
{
    const QString family(100000, QLatin1Char('A'));
    const QString xml = dataTemplate(QStringLiteral("<text name=\"M\" left=\"0\" top=\"0\" width=\"80\" height=\"6\" font=\"%1\" "
                                                    "stretch=\"auto\">[frxDBDataset1.\"v\"]</text>"
                                                    "<text name=\"N\" left=\"0\" top=\"0\" width=\"80\" height=\"6\" font=\"楷体\">x</text>")
                                         .arg(family));
    Report r;
    QString err;
    QVERIFY2(readTemplate(xml.toUtf8(), r, &err), qPrintable(err));
    const QString problem = QStringLiteral("对象 M 的字体名称过长，改用宋体");
    QCOMPARE(r.problems, QStringList{problem});
    QCOMPARE(r.findObject(QStringLiteral("M"))->font.family, FontSpec().family);
    QCOMPARE(r.findObject(QStringLiteral("N"))->font.family, QStringLiteral("楷体"));

    const vdb::MemTable t = numbers(3);
    DataSources src;
    src.set(QStringLiteral("frxDBDataset1"), &t);
    PreparedReport out;
    QVERIFY(prepareReport(r, src, FunctionRegistry(), {}, out, &err));
    QCOMPARE(out.problems, QStringList{problem});

    FontSpec longName;
    longName.family = family;
    QCOMPARE(makeFont(longName).family(), makeFont(FontSpec()).family());
    FontSpec longest;
    longest.family = QString(kMaxFontFamilyChars, QLatin1Char('A'));
    QCOMPARE(makeFont(longest).family(), longest.family);
    QVERIFY(measureTextWidth(QStringLiteral("宽度"), longName) > 0);
}

namespace {

QString table(int rows, int columns)
{
    QString html = QStringLiteral("<table border=\"1\">");
    for (int r = 0; r < rows; ++r) html += QStringLiteral("<tr>") + QStringLiteral("<td>格</td>").repeated(columns) + QStringLiteral("</tr>");
    return html + QStringLiteral("</table>");
}

QString richObject(const QString &name, const QString &html, bool stretch)
{
    return QStringLiteral("<richtext name=\"%1\" left=\"0\" top=\"0\" width=\"90\" height=\"6\"%2><![CDATA[")
               .arg(name, stretch ? QStringLiteral(" stretch=\"auto\"") : QString())
           + html + QStringLiteral("]]></richtext>");
}

} // namespace

// Rich texts take their layout work from one budget per preparation, whatever their number or
// the rows they print on: those past it print their words as plain text and the preparation
// names them. The budget counts the cells and characters of what is printed, so the same
// template prints the same number of rich texts at n rows and at 2n.
void TestReportBudget::richTextWorkBudgetPerPreparation_data()
{
    QTest::addColumn<int>("objects");    // rich texts in the data band, each with a table
    QTest::addColumn<int>("side");       // of side x side cells
    QTest::addColumn<int>("rows");
    QTest::newRow("a small table on each of 40 rows: within the budget") << 1 << 5 << 40;
    QTest::newRow("ten large tables on one row") << 10 << 50 << 1;
    QTest::newRow("a table in the data band of 60 rows") << 1 << 20 << 60;
    QTest::newRow("the same on 120 rows") << 1 << 20 << 120;
}

void TestReportBudget::richTextWorkBudgetPerPreparation()
{
    QFETCH(int, objects);
    QFETCH(int, side);
    QFETCH(int, rows);
    const QString html = QStringLiteral("<p>一行</p>") + table(side, side);
    QString band;
    for (int i = 0; i < objects; ++i) band += richObject(QStringLiteral("R%1").arg(i), html, objects > 1 && i == objects - 1);
    const vdb::MemTable t = numbers(rows);
    DataSources src;
    src.set(QStringLiteral("frxDBDataset1"), &t);
    PreparedReport out;
    QVERIFY(prepare(dataTemplate(band), src, FunctionRegistry(), out));

    qint64 work = 0;
    QCOMPARE(checkRichTextMarkup(html, &work), RichTextFault::None);
    QCOMPARE(work, html.size() + qint64(side) * side * kRichTextCellWork);
    const qint64 fitting = std::min<qint64>(qint64(objects) * rows, kMaxPrintRichTextWork / work);
    int rich = 0, plain = 0;
    QSet<QString> plainNames;
    for (const PreparedPage &p : out.pages)
        for (const PreparedItem &it : p.items) {
            if (it.object().type != ObjectType::RichText) continue;
            if (it.plainRichText) {
                ++plain;
                plainNames << it.object().name;
                QCOMPARE(richTextPlainText(it.text).count(QStringLiteral("格")), side * side);
            } else {
                ++rich;
            }
        }
    QCOMPARE(rich + plain, objects * rows);
    QCOMPARE(rich, fitting);
    QStringList expected;
    for (int i = 0; i < objects; ++i)
        if (plainNames.contains(QStringLiteral("R%1").arg(i))) expected << richTextProblem(QStringLiteral("R%1").arg(i), RichTextFault::OverWork);
    QStringList problems = out.problems;
    problems.removeIf([](const QString &p) { return p.contains(QStringLiteral("高于页面")); });
    QCOMPARE(problems, expected);
    if (plain > 0) QCOMPARE(richTextProblem(QStringLiteral("R0"), RichTextFault::OverWork),
                            QStringLiteral("富文本 R0 超出打印的工作量，只打印其中的文字"));
    // the words of every rich text are printed, laid out or not
    QCOMPARE(out.allText().count(QStringLiteral("格")), objects * rows * side * side);
}

// The problems told are the first ones and the true number of them: a preparation's count line,
// the count lines of appended preparations and of bills printed one after another all add up,
// and the box's last line says how many there were in all.
void TestReportBudget::problemsTotalCarriedThrough_data()
{
    QTest::addColumn<int>("variables");   // unknown variables of each bill, each bill its own
    QTest::addColumn<int>("bills");
    QTest::addColumn<bool>("sameProblems");   // every bill lacks the same variables
    QTest::newRow("20000 in one bill") << 20000 << 1 << false;
    QTest::newRow("3 bills of 5000 each") << 5000 << 3 << false;
    QTest::newRow("3 bills of the same 5000") << 5000 << 3 << true;
    QTest::newRow("8 bills of 30 each") << 30 << 8 << false;
    QTest::newRow("a few in one bill") << 5 << 1 << false;
}

void TestReportBudget::problemsTotalCarriedThrough()
{
    QFETCH(int, variables);
    QFETCH(int, bills);
    QFETCH(bool, sameProblems);
    const vdb::MemTable t = numbers(2);
    DataSources src;
    src.set(QStringLiteral("frxDBDataset1"), &t);
    PreparedReport appended;
    QStringList printedOneByOne;
    for (int b = 0; b < bills; ++b) {
        const QString prefix = sameProblems ? QStringLiteral("V") : QStringLiteral("B%1V").arg(b);
        QString text;
        for (int i = 0; i < variables; ++i) text += QStringLiteral("[%1%2]").arg(prefix).arg(i);
        PreparedReport one;
        QVERIFY(prepare(dataTemplate(textObject(QStringLiteral("M"), text)), src, FunctionRegistry(), one));
        QCOMPARE(problemsTotal(one.problems), variables);
        QVERIFY(one.problems.size() <= kMaxPreparedProblems + 1);
        appended.append(one);
        appendProblems(printedOneByOne, one.problems);
    }
    // the listed ones are told once; past the list each bill's are counted with it
    const int total = sameProblems ? std::min(variables, int(kMaxPreparedProblems))
                                         + bills * std::max(0, variables - int(kMaxPreparedProblems))
                                   : variables * bills;
    for (const QStringList &list : {appended.problems, printedOneByOne}) {
        QCOMPARE(problemsTotal(list), total);
        QVERIFY(list.size() <= kMaxPreparedProblems + 1);
        // one count line at most, at the end
        for (int i = 0; i + 1 < list.size(); ++i) QCOMPARE(omittedProblemsCount(list[i]), -1);
        const QString message = problemsMessage(list);
        QVERIFY2(message.startsWith(QStringLiteral("报表有以下问题，打印出的内容可能不完整：\r\n1. 未知的变量 ")), qPrintable(message));
        if (total > 8) QVERIFY2(message.endsWith(QStringLiteral("\r\n……等共%1个问题").arg(total)), qPrintable(message));
        else QVERIFY2(!message.contains(QStringLiteral("……等共")), qPrintable(message));
        QCOMPARE(message.count(QStringLiteral("\r\n")), std::min(total, 8) + (total > 8 ? 1 : 0));
    }
    QCOMPARE(appended.problemsOmitted, total - std::min(total, int(kMaxPreparedProblems)));
    QCOMPARE(problemsTotal(appended.problems), appended.problems.size() - (appended.problemsOmitted > 0 ? 1 : 0)
                                                   + appended.problemsOmitted);
}

// A problem naming a long expression or file name is one line of a readable length, made so
// when it is noted: its start and its end are kept. Problems that differ only where the line
// is cut are still counted apart.
void TestReportBudget::problemLinesReadable_data()
{
    QTest::addColumn<int>("nameLength");
    QTest::addColumn<int>("names");
    QTest::addColumn<bool>("withBreaks");   // the name holds line breaks
    QTest::newRow("a short name") << 10 << 3 << false;
    QTest::newRow("names of 5 KB") << 5000 << 4 << false;
    QTest::newRow("8 names of 200000 characters") << 200000 << 8 << false;
    QTest::newRow("one name of a million characters") << 1000 * 1000 << 1 << false;
    QTest::newRow("names of 5 KB with line breaks") << 5000 << 3 << true;
}

void TestReportBudget::problemLinesReadable()
{
    QFETCH(int, nameLength);
    QFETCH(int, names);
    QFETCH(bool, withBreaks);
    // unknown fields whose names differ only in their middle
    QString text;
    for (int i = 0; i < names; ++i) {
        QString name = QStringLiteral("头") + QString(nameLength / 2, QLatin1Char('a')) + QString::number(i)
                       + QString(nameLength / 2, QLatin1Char('z')) + QStringLiteral("尾");
        if (withBreaks) name.replace(nameLength / 4, 1, QStringLiteral("\r\n"));
        text += QStringLiteral("[frxDBDataset1.\"%1\"]").arg(name);
    }
    const vdb::MemTable t = numbers(3);
    DataSources src;
    src.set(QStringLiteral("frxDBDataset1"), &t);
    PreparedReport out;
    QVERIFY(prepare(dataTemplate(textObject(QStringLiteral("M"), text)), src, FunctionRegistry(), out));
    QCOMPARE(problemsTotal(out.problems), names);
    for (const QString &p : std::as_const(out.problems)) {
        QVERIFY2(p.size() <= kMaxProblemChars, qPrintable(p.left(200)));
        QVERIFY(!p.contains(QLatin1Char('\n')) && !p.contains(QLatin1Char('\r')));
        QVERIFY2(p.startsWith(QStringLiteral("未知的字段 frxDBDataset1.\"头")), qPrintable(p));
        QVERIFY2(p.endsWith(QStringLiteral("尾\"")), qPrintable(p));
        if (nameLength > kMaxProblemChars) QVERIFY(p.contains(QChar(0x2026)));
    }
    const QString message = problemsMessage(out.problems);
    QVERIFY(message.size() < 200 + 9 * (kMaxProblemChars + 6));
    // a line already cut is not cut again, and reads the same
    for (const QString &p : std::as_const(out.problems)) QCOMPARE(problemLine(p), p);
}

// A prepared text is at most kMaxPreparedTextChars long: a longer memo is cut, and the object is
// named once in the problems. Below the bound every character is kept; the characters the
// preparation holds grow with the memo up to the bound and never past it.
void TestReportBudget::preparedTextBounded_data()
{
    QTest::addColumn<int>("memoChars");
    QTest::addColumn<bool>("expressions");
    QTest::newRow("256 Ki") << 256 * 1024 << true;
    QTest::newRow("512 Ki") << 512 * 1024 << true;
    QTest::newRow("3 Mi") << 3 * 1024 * 1024 << true;
    QTest::newRow("6 Mi") << 6 * 1024 * 1024 << true;
    QTest::newRow("3 Mi without expressions") << 3 * 1024 * 1024 << false;
}

void TestReportBudget::preparedTextBounded()
{
    QFETCH(int, memoChars);
    QFETCH(bool, expressions);
    constexpr int kRows = 6;
    const vdb::MemTable t = numbers(kRows);
    DataSources src;
    src.set(QStringLiteral("frxDBDataset1"), &t);
    QString memo = QStringLiteral("[Line#]");
    memo += QString(memoChars - memo.size() - 1, QChar(0x5B57)) + QStringLiteral("尾");
    QString object = textObject(QStringLiteral("Memo"), memo);
    if (!expressions) object.replace(QStringLiteral("<text "), QStringLiteral("<text expressions=\"0\" "));
    PreparedReport out;
    QVERIFY(prepare(dataTemplate(object), src, FunctionRegistry(), out));
    qint64 held = 0;
    int items = 0;
    for (const PreparedPage &p : std::as_const(out.pages))
        for (const PreparedItem &it : p.items)
            if (it.object().name == QLatin1String("Memo")) {
                ++items;
                held += it.text.size();
                QVERIFY(it.text.size() <= kMaxPreparedTextChars);
                if (memoChars <= kMaxPreparedTextChars) QVERIFY(it.text.endsWith(QStringLiteral("尾")));
            }
    QCOMPARE(items, kRows);
    const qint64 each = std::min<qint64>(memoChars - (expressions ? 6 : 0), kMaxPreparedTextChars);
    QVERIFY2(held <= kRows * each + kRows && held >= kRows * each, qPrintable(QString::number(held)));
    const QString cut = QStringLiteral("对象 Memo 的文字超过 %1 个字，只打印前 %1 个字").arg(kMaxPreparedTextChars);
    QCOMPARE(out.problems.contains(cut), memoChars > kMaxPreparedTextChars);
    QCOMPARE(out.problems.count(cut), memoChars > kMaxPreparedTextChars ? 1 : 0);
}

// A format pattern longer than kMaxFormatPatternChars is no format: the value shows as it is
// and the pattern is named once in the problems, whether the pattern is FormatFloat's, Format's,
// FormatDateTime's or the object's display format. One of the most characters still formats.
void TestReportBudget::formatPatternsBounded_data()
{
    QTest::addColumn<QString>("object");   // the memo, PATTERN standing for the pattern
    QTest::addColumn<bool>("display");     // the pattern is the object's display format
    QTest::addColumn<int>("patternChars");
    QTest::addColumn<QString>("expected"); // row 2's text
    const QString ff = QStringLiteral("[FormatFloat('PATTERN', <frxDBDataset1.\"v\"> * 1.5)]");
    const QString fd = QStringLiteral("[FormatDateTime('PATTERN', '2024-03-05')]");
    QTest::newRow("FormatFloat, a million zeros") << ff << false << 1000 * 1000 << QStringLiteral("3");
    QTest::newRow("FormatFloat, 65 zeros") << ff << false << 65 << QStringLiteral("3");
    QTest::newRow("FormatFloat, 64 zeros") << ff << false << 64 << QString(63, QLatin1Char('0')) + QStringLiteral("3");
    QTest::newRow("Format, a million zeros") << QStringLiteral("[Format('PATTERN', <frxDBDataset1.\"v\">)]") << false
                                             << 1000 * 1000 << QStringLiteral("2");
    QTest::newRow("FormatDateTime, a million letters") << fd << false << 1000 * 1000 << QStringLiteral("2024-03-05");
    QTest::newRow("display format, a million zeros") << QStringLiteral("[<frxDBDataset1.\"v\"> * 1.5]") << true
                                                     << 1000 * 1000 << QStringLiteral("3");
    QTest::newRow("display format, 64 zeros") << QStringLiteral("[<frxDBDataset1.\"v\"> * 1.5]") << true << 64
                                              << QString(63, QLatin1Char('0')) + QStringLiteral("3");
}

void TestReportBudget::formatPatternsBounded()
{
    QFETCH(QString, object);
    QFETCH(bool, display);
    QFETCH(int, patternChars);
    QFETCH(QString, expected);
    const bool date = object.contains(QStringLiteral("FormatDateTime"));
    const QString pattern = date ? QString(patternChars, QLatin1Char('y')) : QString(patternChars, QLatin1Char('0'));
    QString xml;
    if (display) {
        xml = QStringLiteral("<text name=\"M\" left=\"0\" top=\"0\" width=\"80\" height=\"6\" format=\"number\" pattern=\"%1\">%2</text>")
                  .arg(pattern, object.toHtmlEscaped());
    } else {
        xml = textObject(QStringLiteral("M"), QString(object).replace(QStringLiteral("PATTERN"), pattern));
    }
    constexpr int kRows = 300;
    const vdb::MemTable t = numbers(kRows);
    DataSources src;
    src.set(QStringLiteral("frxDBDataset1"), &t);
    PreparedReport out;
    QVERIFY(prepare(dataTemplate(xml), src, FunctionRegistry(), out));
    QStringList texts;
    for (const PreparedPage &p : std::as_const(out.pages))
        for (const PreparedItem &it : p.items) texts << it.text;
    QCOMPARE(texts.size(), kRows);
    QCOMPARE(texts[1], expected);
    const bool over = patternChars > kMaxFormatPatternChars;
    const QString problem = problemLine(formatPatternProblem(pattern));
    QCOMPARE(out.problems.count(problem), over ? 1 : 0);
    QCOMPARE(out.problems.size(), over ? 1 : 0);
    if (over) QVERIFY(problem.size() <= kMaxProblemChars);
}

// A long wrapped text is laid out as far as its box shows it: the part laid out is the same
// for a text and for one twice as long, and draws exactly what the whole text draws.
void TestReportBudget::longTextDrawnAsFarAsItShows_data()
{
    QTest::addColumn<int>("chars");
    QTest::addColumn<int>("align");
    QTest::addColumn<bool>("breaks");   // the text has line breaks of its own
    const int top = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
    const int center = Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap;
    const int bottom = Qt::AlignRight | Qt::AlignBottom | Qt::TextWordWrap;
    QTest::newRow("32 Ki, top") << 32 * 1024 << top << false;
    QTest::newRow("32 Ki, centred") << 32 * 1024 << center << false;
    QTest::newRow("32 Ki, bottom, with breaks") << 32 * 1024 << bottom << true;
    QTest::newRow("256 Ki, centred, with breaks") << 256 * 1024 << center << true;
    QTest::newRow("1 Mi, top") << 1024 * 1024 << top << false;
}

void TestReportBudget::longTextDrawnAsFarAsItShows()
{
    QFETCH(int, chars);
    QFETCH(int, align);
    QFETCH(bool, breaks);
    auto textOf = [breaks](int n) {
        QString t;
        for (int i = 0; t.size() < n; ++i) {
            t += QStringLiteral("喷绘写真 abc%1 ").arg(i);
            if (breaks && i % 7 == 0) t += QLatin1Char('\n');
        }
        return t.left(n);
    };
    QImage device(600, 400, QImage::Format_RGB32);
    const QFont font(QStringLiteral("WenQuanYi Zen Hei"), 10);
    const QRectF box(20, 20, 300, 200);
    const QString text = textOf(chars), twice = textOf(2 * chars);
    const QString part = drawnTextPart(text, font, &device, box, align);
    QVERIFY(part.size() < kLongDrawnText * 4 + 1);
    QVERIFY(text.startsWith(part));
    QCOMPARE(drawnTextPart(twice, font, &device, box, align), part);
    // a text that ends inside its box is drawn whole
    const QString shortText = textOf(200);
    QCOMPARE(drawnTextPart(shortText, font, &device, box, align), shortText);

    auto draw = [&](const QString &t) {
        QImage img(device.size(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setFont(font);
        p.setClipRect(box);
        p.drawText(box, align, t);
        return img;
    };
    if (chars <= 64 * 1024) QVERIFY(draw(part) == draw(text));
}

namespace {
// A long memo of words and figures, with line breaks of its own when asked.
QString longMemo(int chars, bool breaks)
{
    QString t;
    for (int i = 0; t.size() < chars; ++i) {
        t += QStringLiteral("喷绘写真 abc%1 ").arg(i);
        if (breaks && i % 7 == 0) t += QLatin1Char('\n');
    }
    return t.left(chars);
}

// The pages and places of a preparation, and every text's start, as one text to compare.
QString layoutOf(const PreparedReport &out)
{
    QString s;
    for (const PreparedPage &p : out.pages) {
        s += QStringLiteral("page\n");
        for (const PreparedItem &it : p.items)
            s += QStringLiteral("%1 %2 %3 %4 %5 %6\n").arg(it.object().name).arg(it.geom.left()).arg(it.geom.top())
                     .arg(it.geom.width()).arg(std::min(it.geom.height(), 1000.0)).arg(it.text.left(40));
    }
    return s;
}
} // namespace

// A stretching memo on every row is measured as far as the paper shows it: the characters laid
// out for its height grow with the rows, a few pages' worth each, and not with the memo's length.
void TestReportBudget::stretchingMemoMeasuredAsFarAsThePage_data()
{
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<bool>("breaks");
    QTest::newRow("10 rows, wrapped") << 10 << true << false;
    QTest::newRow("40 rows, wrapped") << 40 << true << false;
    QTest::newRow("20 rows, wrapped, with breaks") << 20 << true << true;
    QTest::newRow("20 rows, not wrapped, with breaks") << 20 << false << true;
}

void TestReportBudget::stretchingMemoMeasuredAsFarAsThePage()
{
    QFETCH(int, rows);
    QFETCH(bool, wrap);
    QFETCH(bool, breaks);
    constexpr qint64 kPerRow = 64 * 1024;   // characters laid out for one row's memo at most
    const vdb::MemTable t = numbers(rows);
    DataSources src;
    src.set(QStringLiteral("frxDBDataset1"), &t);
    auto templateOf = [wrap](const QString &memo) {
        return QStringLiteral("<report><page paper=\"A4\"/>"
                              "<band type=\"MasterData\" name=\"MasterData1\" height=\"6\" dataset=\"frxDBDataset1\" stretch=\"1\">"
                              "<text name=\"Memo\" left=\"0\" top=\"0\" width=\"80\" height=\"6\" stretch=\"auto\"%1>%2</text>"
                              "<text name=\"Side\" left=\"90\" top=\"0\" width=\"40\" height=\"6\" stretch=\"band\">[Line#]</text>"
                              "</band></report>")
            .arg(wrap ? QString() : QStringLiteral(" wrap=\"0\""), memo.toHtmlEscaped());
    };
    QString layout;
    qint64 work = -1;
    for (int chars : {256 * 1024, 1024 * 1024}) {
        const QString memo = QStringLiteral("[Line#] ") + longMemo(chars - 8, breaks);
        PreparedReport out;
        const qint64 before = measuredTextChars();
        QVERIFY(prepare(templateOf(memo), src, FunctionRegistry(), out));
        const qint64 done = measuredTextChars() - before;
        QVERIFY2(done > 0 && done <= rows * kPerRow, qPrintable(QString::number(done)));
        // the same work and the same pages for a memo four times as long
        if (work >= 0) {
            QCOMPARE(done, work);
            QCOMPARE(layoutOf(out), layout);
        }
        work = done;
        layout = layoutOf(out);
        QCOMPARE(out.pageCount(), rows);
        int memos = 0;
        for (const PreparedPage &p : std::as_const(out.pages))
            for (const PreparedItem &it : p.items)
                if (it.object().name == QLatin1String("Memo")) {
                    ++memos;
                    QVERIFY(it.geom.height() > p.size.height());
                    QVERIFY(it.text.endsWith(memo.right(20)));
                }
        QCOMPARE(memos, rows);
    }
}

// Measured against a limit, a long text within the limit measures exactly its whole height,
// and a taller one some height past the limit and no more than its whole height. Short texts
// measure the same with or without a limit.
void TestReportBudget::limitedMeasureKeepsHeightsWithinLimit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<double>("limit");
    QTest::newRow("short") << longMemo(300, true) << 80.0 << true << 297.0;
    QTest::newRow("short, not wrapped") << longMemo(300, true) << 80.0 << false << 20.0;
    QTest::newRow("long, wide, within") << longMemo(6000, false) << 2000.0 << true << 297.0;
    QTest::newRow("long, breaks, within") << longMemo(6000, true) << 2000.0 << true << 2000.0;
    QTest::newRow("long, returns and tabs") << longMemo(6000, true).replace(QStringLiteral(" a"), QStringLiteral("\ta\r"))
                                          << 1500.0 << true << 2000.0;
    QTest::newRow("long, not wrapped, within") << longMemo(6000, true) << 80.0 << false << 2000.0;
    QTest::newRow("long, past") << longMemo(40000, false) << 80.0 << true << 297.0;
    QTest::newRow("long, breaks, past") << longMemo(40000, true) << 80.0 << true << 297.0;
    QTest::newRow("long, not wrapped, past") << longMemo(40000, true) << 80.0 << false << 100.0;
    QTest::newRow("long, just past") << longMemo(40000, false) << 80.0 << true << 0.0;   // filled below
}

void TestReportBudget::limitedMeasureKeepsHeightsWithinLimit()
{
    QFETCH(QString, text);
    QFETCH(double, width);
    QFETCH(bool, wrap);
    QFETCH(double, limit);
    const FontSpec font;
    const double whole = measureTextHeight(text, font, width, wrap);
    if (limit == 0) limit = whole - 0.01;   // the last line passes it
    const double limited = measureTextHeight(text, font, width, wrap, limit);
    if (whole <= limit) {
        QCOMPARE(limited, whole);
    } else {
        QVERIFY2(limited > limit && limited <= whole, qPrintable(QStringLiteral("%1 %2").arg(limited).arg(whole)));
    }
}

QTEST_MAIN(TestReportBudget)
#include "tst_report_budget.moc"
