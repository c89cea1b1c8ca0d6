// The work a preparation does grows with what it prints, never faster: problems noted once
// each and bounded in number, aggregates reading each row once, font names bounded, and one
// budget of rich-text work per preparation. Work is shown by counting it, never by timing.
#include "platform/report/Fonts.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/RichText.h"
#include "platform/report/TemplateIO.h"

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

QTEST_MAIN(TestReportBudget)
#include "tst_report_budget.moc"
