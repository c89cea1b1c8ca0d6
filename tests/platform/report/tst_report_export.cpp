// Exports and printing of prepared reports: PDF with real text, images in the three formats,
// and printing through CUPS with and without a printer.
#include "platform/report/Export.h"
#include "platform/report/Printing.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/TemplateIO.h"

#include <QFontDatabase>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace vrep;

namespace {

const char *kXml = R"(<report>
 <page paper="A5" left="10" top="10" right="10" bottom="10"/>
 <band type="ReportTitle" name="T" height="12">
  <text name="Title" left="0" top="0" width="128" height="10" size="16" bold="1" halign="center">栖墨广告业务单</text>
 </band>
 <band type="MasterData" name="M" height="8" dataset="ds">
  <text name="Row" left="0" top="0" width="90" height="8" frame="all">[ds."名称"]</text>
  <barcode name="Code" left="92" top="0" width="36" height="8" showText="0">[ds."编号"]</barcode>
 </band>
 <band type="PageFooter" name="F" height="6">
  <text name="P" left="0" top="0" width="128" height="6" halign="center">第[Page#]页 共[TotalPages#]页</text>
 </band>
</report>)";

// Builds a prepared report from the shared kXml template over `rows` generated rows. For example,
// 40 rows give the names 户外广告写真1 to 户外广告写真40 and the codes SP1000 to SP1039. The Report is static,
// so a single instance is read again on each call and outlives the returned PreparedReport.
PreparedReport sample(int rows)
{
    static Report r;
    readTemplate(kXml, r);
    vdb::MemTable t;
    t.addField(QStringLiteral("名称"), vdb::FieldType::Text);
    t.addField(QStringLiteral("编号"), vdb::FieldType::Text);
    for (int i = 0; i < rows; ++i) t.appendRaw({QStringLiteral("户外广告写真%1").arg(i + 1), QStringLiteral("SP%1").arg(1000 + i)});
    DataSources src;
    src.set(QStringLiteral("ds"), &t);
    PreparedReport out;
    prepareReport(r, src, FunctionRegistry(), {}, out);
    return out;
}

// Runs pdftotext with -layout and returns whatever it wrote to standard output, waiting at most 60
// s. If the tool is absent or fails, the result is empty, so the callers' contains checks fail
// instead of crashing.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Reads the "Pages:" line of pdfinfo's output. Returns -1 when no such line appears, for example
// when the tool could not run, so a comparison with a real page count fails.
int pdfPages(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {path});
    p.waitForFinished(60000);
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    QRegularExpression re(QStringLiteral("Pages:\\s+(\\d+)"));
    auto m = re.match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// Whether every entry of the file's cross-reference table points at its object.
bool xrefPointsAtObjects(const QString &path, QString *why)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray b = f.readAll();
    // The offset after the last "startxref" keyword locates the table. The 9 skipped bytes are the
    // keyword itself, and only the first line of the next 24 bytes is parsed as the number.
    const qsizetype sx = b.lastIndexOf("startxref");
    const qsizetype xref = b.mid(sx + 9, 24).trimmed().split('\n').first().toLongLong();
    if (b.mid(xref, 4) != "xref") {
        *why = QStringLiteral("startxref does not point at the table");
        return false;
    }
    const QList<QByteArray> lines = b.mid(xref, b.indexOf("trailer", xref) - xref).split('\n');
    const QList<QByteArray> head = lines.value(1).split(' ');
    const int first = head.value(0).toInt(), count = head.value(1).toInt();
    for (int i = 0; i < count; ++i) {
        const QByteArray e = lines.value(2 + i);
        // Only in-use entries ("n") name an object's offset. Free entries ("f") are skipped.
        if (!e.trimmed().endsWith(" n")) continue;
        // An entry starts with a 10-digit byte offset. The bytes found there must read "<number> 0
        // obj", where the number is the subsection's first number plus the entry index.
        const qsizetype off = e.left(10).toLongLong();
        const QByteArray expected = QByteArray::number(first + i) + " 0 obj";
        if (b.mid(off, expected.size()) != expected) {
            *why = QStringLiteral("object %1 is not at %2").arg(first + i).arg(off);
            return false;
        }
    }
    // A table with at most one entry (just the free head) counts as a failure. On this path, as on
    // a failed open, *why is left unchanged.
    return count > 1;
}

// The report written as a PDF at path, its cross-reference table checked, and its text read
// back with the spaces left out; false with the reason in *why.
bool writtenText(const PreparedReport &rep, const QString &path, QString *text, QString *why)
{
    // The short-circuit means the table is checked only after exportPdf has succeeded. Either call
    // leaves its reason in *why.
    if (!exportPdf(rep, path, PdfOptions(), why) || !xrefPointsAtObjects(path, why)) return false;
    *text = pdfText(path);
    // pdftotext -layout pads columns with spaces, so all spaces are dropped and every comparison
    // ignores spacing. For example, "户名 YW-0042 面积 12.5" is matched as "户名YW-0042面积12.5".
    text->remove(QLatin1Char(' '));
    return true;
}

// The template over the rows of t (dataset "ds") prepared and written to path: the pages
// prepared and the file's text as writtenText reads it.
bool printedText(const Report &r, const vdb::MemTable &t, const QString &path, int *pages, QString *text, QString *why)
{
    DataSources src;
    src.set(QStringLiteral("ds"), &t);
    PreparedReport rep;
    if (!prepareReport(r, src, FunctionRegistry(), {}, rep, why))
        return false;
    *pages = rep.pageCount();
    return writtenText(rep, path, text, why);
}

} // namespace

// A Qt Test class whose private slots each run as a test. A slot ending in _data supplies the rows
// for the slot of the same name.
class TestReportExport : public QObject {
    Q_OBJECT
private slots:
    void pdfHoldsTextAndPages();
    void pdfEmbedsFonts();
    void pdfTextReadsAsPrinted_data();
    void pdfTextReadsAsPrinted();
    void pdfTextSurvivesAnOddRun_data();
    void pdfTextSurvivesAnOddRun();
    void pdfStatementFindsEveryBillAroundAnOddName_data();
    void pdfStatementFindsEveryBillAroundAnOddName();
    void images_data();
    void images();
    void checkBoxBarcodeAndRichText();
    void noPrinterIsAClearFailure();
    void printGoesToTheDefaultPrinter();
    void printPageRange();
    void printTellsEachPageOnce();
};

void TestReportExport::pdfHoldsTextAndPages()
{
    const PreparedReport rep = sample(40);
    // With 8 mm rows, 40 rows need 320 mm. That is more than an A5 page holds inside its 10 mm
    // margins, so the report must break onto a second page.
    QVERIFY(rep.pageCount() >= 2);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("业务单.pdf"));
    QString err;
    QVERIFY2(exportPdf(rep, path, PdfOptions(), &err), qPrintable(err));
    QCOMPARE(pdfPages(path), rep.pageCount());
    const QString text = pdfText(path);
    QVERIFY2(text.contains(QStringLiteral("栖墨广告业务单")), qPrintable(text.left(400)));
    QVERIFY(text.contains(QStringLiteral("户外广告写真40")));
    // Both %1 take the same count, so this matches only the last page's footer, e.g. "第3页 共3页" for
    // three pages, which proves [TotalPages#] was filled in.
    QVERIFY(text.contains(QStringLiteral("第%1页 共%1页").arg(rep.pageCount())));
    // no temporary file left behind
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void TestReportExport::pdfEmbedsFonts()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.pdf"));
    QVERIFY(exportPdf(sample(2), path));
    QProcess p;
    p.start(QStringLiteral("pdffonts"), {path});
    p.waitForFinished(60000);
    const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // pdffonts prints a header line and a dashed rule before one line per font. Empty lines are
    // already dropped.
    QVERIFY(lines.size() >= 3);   // header, rule, at least one font
    for (int i = 2; i < lines.size(); ++i) {
        // columns: name type encoding emb sub uni object ID
        const QStringList cols = lines[i].split(' ', Qt::SkipEmptyParts);
        // The emb column is counted from the end: ID, object, uni, sub, then emb is fifth. The
        // type column can hold several words, so counting from the start would shift.
        QVERIFY2(cols.size() >= 5 && cols[cols.size() - 5] == QStringLiteral("yes"), qPrintable(lines[i]));
    }
}

// Common Chinese font families. Each data row names one, and a row whose family is not installed
// is skipped.
const char *const kChineseFonts[] = {"Noto Sans CJK SC", "Noto Serif CJK SC", "WenQuanYi Zen Hei", "WenQuanYi Micro Hei",
                                      "AR PL UMing CN",   "AR PL UKai CN",     "Droid Sans Fallback"};

void TestReportExport::pdfTextReadsAsPrinted_data()
{
    QTest::addColumn<QString>("family");
    for (const char *f : kChineseFonts) QTest::newRow(f) << QString::fromUtf8(f);
}

// Whatever Chinese font draws the pages, their text reads back from the file as it was
// printed: ideographs that the font draws like a radical, and digits in codes that the font
// shapes differently after Latin letters.
void TestReportExport::pdfTextReadsAsPrinted()
{
    QFETCH(QString, family);
    // Skipping keeps the test independent of which fonts the machine has.
    if (!QFontDatabase::families().contains(family)) QSKIP("font not installed");
    const QString xml = QStringLiteral(R"(<report>
 <page paper="A5" left="10" top="10" right="10" bottom="10"/>
 <band type="ReportTitle" name="T" height="40">
  <text name="Title" left="0" top="0" width="128" height="10" font="%1" size="16" bold="1">广户人日米面方金</text>
  <text name="Code" left="0" top="10" width="128" height="6" font="%1">单据编号：XS20210723-0001</text>
  <text name="Wrap" left="0" top="16" width="30" height="14" font="%1">人日米面 YW-2021-0815 方金广户</text>
  <richtext name="Note" left="40" top="16" width="80" height="8" font="%1"><![CDATA[<p>户名 <b>YW-0042</b> 面积 12.5</p>]]></richtext>
 </band>
 <band type="MasterData" name="M" height="8" dataset="ds">
  <text name="Row" left="0" top="0" width="90" height="8" font="%1">[ds."名称"]</text>
 </band>
</report>)").arg(family);
    Report r;
    QString err;
    QVERIFY2(readTemplate(xml.toUtf8(), r, &err), qPrintable(err));
    vdb::MemTable t;
    t.addField(QStringLiteral("名称"), vdb::FieldType::Text);
    // Thirty rows of 8 mm below a 40 mm title band need 280 mm, so the report spans at least two
    // A5 pages. Rows carry codes SP1000 to SP1029.
    for (int i = 0; i < 30; ++i) t.appendRaw({QStringLiteral("米面金额 ¥1,234.50 SP%1").arg(1000 + i)});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("text.pdf"));
    int pages = 0;
    QString text;
    QVERIFY2(printedText(r, t, path, &pages, &text, &err), qPrintable(err));
    QVERIFY(pages >= 2);
    QCOMPARE(pdfPages(path), pages);
    // These strings are compared with spaces removed. The rich-text note must read back with its
    // tags gone, and the first and last data rows (SP1000, SP1029) must both appear.
    for (const char *want : {"广户人日米面方金", "单据编号：XS20210723-0001", "YW-2021-0815", "户名YW-0042面积12.5",
                             "米面金额¥1,234.50SP1000", "米面金额¥1,234.50SP1029"})
        QVERIFY2(text.contains(QString::fromUtf8(want)), qPrintable(QString::fromUtf8(want) + QStringLiteral(" missing in:\n") + text.left(600)));
    // Any character in U+2E80 to U+2FDF (the radical blocks) means a glyph was read back as a
    // radical code point instead of the ideograph that was printed.
    for (QChar c : text) QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(QStringLiteral("radical in: ") + text.left(600)));
}

void TestReportExport::pdfTextSurvivesAnOddRun_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("odd");       // the odd text, drawn once in the title and once in a row
    QTest::addColumn<QString>("box");       // the attributes of the boxes that draw it
    QTest::addColumn<QStringList>("readsAs");   // the words the odd text reads back as (none: anything)
    // "normal" gives the odd box an ordinary 30 mm width. "hidden" makes it 0.8 mm wide with 2 mm
    // padding, narrower than its own padding.
    const QString normal = QStringLiteral(R"(width="30")");
    const QString hidden = QStringLiteral(R"(width="0.8" padding="2")");
    // The words that must read back whole when a font draws them with ff, fi, fl or ffl ligatures.
    const QStringList ligatureWords{QStringLiteral("office"), QStringLiteral("flow"), QStringLiteral("affix"), QStringLiteral("baffle")};
    struct Trick {
        const char *name;
        QString odd, box;
        QStringList readsAs;
    };
    const Trick tricks[] = {
        {"zero-width space", QStringLiteral("张\u200B三广告"), normal, {}},
        {"zero-width joiner", QStringLiteral("李\u200D四广告"), normal, {}},
        {"soft hyphen", QStringLiteral("王\u00AD五广告"), normal, {}},
        {"byte order mark", QStringLiteral("\uFEFF赵六广告"), normal, {}},
        {"hidden narrow column", QStringLiteral("隐藏列米面"), hidden, {}},
        {"ligatures", QStringLiteral("office flow affix baffle"), normal, ligatureWords},
        {"typed radical", QStringLiteral("\u2F34告"), normal, {}},
    };
    // Every trick is crossed with every Chinese family, and each row is named "family: trick".
    // Rows whose family is missing are skipped at run time.
    for (const char *f : kChineseFonts)
        for (const Trick &t : tricks)
            QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QString::fromUtf8(f), QString::fromUtf8(t.name))))
                << QString::fromUtf8(f) << t.odd << t.box << t.readsAs;
    // a Latin font that draws ligatures of its own
    QTest::newRow("DejaVu Sans: ligatures") << QStringLiteral("DejaVu Sans") << QStringLiteral("office flow affix baffle") << normal
                                           << ligatureWords;
}

// A run of text that the engine writes otherwise than it was drawn (invisible characters, a
// column too narrow for its own padding, ligatures, a radical typed beside its ideograph)
// costs at most itself: every other text of the file reads back as printed.
void TestReportExport::pdfTextSurvivesAnOddRun()
{
    QFETCH(QString, family);
    QFETCH(QString, odd);
    QFETCH(QString, box);
    QFETCH(QStringList, readsAs);
    if (!QFontDatabase::families().contains(family)) QSKIP("font not installed");
    // %2 inserts the box attributes into both the Odd title box and the Note column, so the odd
    // text is drawn through the same box shape twice.
    QString xml = QStringLiteral(R"(<report>
 <page paper="A5" left="10" top="10" right="10" bottom="10"/>
 <band type="ReportTitle" name="T" height="30">
  <text name="Odd" left="0" %2 top="0" height="8" font="%1">[Odd]</text>
  <text name="Title" left="0" top="10" width="128" height="8" font="%1">广户人日米面方金</text>
  <text name="Code" left="0" top="18" width="128" height="6" font="%1">单据编号：XS20210723-0001</text>
 </band>
 <band type="MasterData" name="M" height="8" dataset="ds">
  <text name="Row" left="0" top="0" width="60" height="8" font="%1">[ds."名称"]</text>
  <text name="Note" left="62" %2 top="0" height="8" font="%1">[ds."备注"]</text>
  <text name="Code" left="94" top="0" width="34" height="8" font="%1">[ds."编号"]</text>
 </band>
</report>)")
                            .arg(family, box);
    Report r;
    QString err;
    // The odd text is put in by plain replacement after arg(), so arg never parses it, and it
    // stands literally as the title box's content.
    QVERIFY2(readTemplate(xml.replace(QStringLiteral("[Odd]"), odd).toUtf8(), r, &err), qPrintable(err));
    // the odd text sits in the note column of one row, which the row's other boxes share
    vdb::MemTable t;
    t.addField(QStringLiteral("名称"), vdb::FieldType::Text);
    t.addField(QStringLiteral("备注"), vdb::FieldType::Text);
    t.addField(QStringLiteral("编号"), vdb::FieldType::Text);
    const int rows = 40;
    for (int i = 0; i < rows; ++i)
        t.appendRaw({QStringLiteral("广告灯箱 ¥1,234.50"), i == 7 ? odd : QString(), QStringLiteral("XS2026-%1").arg(1000 + i)});
    QTemporaryDir dir;
    int pages = 0;
    QString text;
    QVERIFY2(printedText(r, t, dir.filePath(QStringLiteral("odd.pdf")), &pages, &text, &err), qPrintable(err));
    QVERIFY(pages >= 2);
    const QString shown = text.left(600);
    for (const char *want : {"广户人日米面方金", "单据编号：XS20210723-0001"})
        QVERIFY2(text.contains(QString::fromUtf8(want)), qPrintable(QString::fromUtf8(want) + QStringLiteral(" missing in:\n") + shown));
    // An exact count proves each row's name reads back once, neither lost nor duplicated by the
    // odd neighbour in row 7.
    QCOMPARE(text.count(QStringLiteral("广告灯箱¥1,234.50")), rows);
    for (int i = 0; i < rows; ++i) {
        const QString code = QStringLiteral("XS2026-%1").arg(1000 + i);
        QVERIFY2(text.contains(code), qPrintable(code + QStringLiteral(" missing in:\n") + shown));
    }
    // the odd text is drawn twice: in the title and in one row
    for (const QString &word : readsAs)
        QVERIFY2(text.count(word) == 2, qPrintable(word + QStringLiteral(" not twice in:\n") + shown));
    // a radical reads back at most where one was typed
    int radicals = 0, typed = 0;
    for (QChar c : text) radicals += c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF ? 1 : 0;
    for (QChar c : odd) typed += c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF ? 2 : 0;
    QVERIFY2(radicals <= typed, qPrintable(QStringLiteral("radical in: ") + shown));
    // nothing of a ligature's compatibility form
    for (QChar c : text) QVERIFY2(c.unicode() < 0xFB00 || c.unicode() > 0xFB06, qPrintable(QStringLiteral("ligature in: ") + shown));
}

void TestReportExport::pdfStatementFindsEveryBillAroundAnOddName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("zero-width space") << QStringLiteral("栖墨\u200B广告");
    QTest::newRow("byte order mark") << QStringLiteral("\uFEFF栖墨广告");
    QTest::newRow("soft hyphen") << QStringLiteral("栖\u00AD墨广告");
}

// A statement of many pages where one customer's name carries an invisible character: every
// bill number of every page is found in the file.
void TestReportExport::pdfStatementFindsEveryBillAroundAnOddName()
{
    QFETCH(QString, name);
    const char *xml = R"(<report>
 <page paper="A4" left="10" top="10" right="10" bottom="10"/>
 <band type="MasterData" name="M" height="6" dataset="ds">
  <text name="Code" left="0" top="0" width="45" height="6">[ds."单据编号"]</text>
  <text name="Name" left="46" top="0" width="60" height="6">[ds."客户"]</text>
  <text name="Amt" left="110" top="0" width="40" height="6" halign="right">[ds."金额"]</text>
 </band>
 <band type="PageFooter" name="F" height="6">
  <text name="P" left="0" top="0" width="190" height="6" halign="center">第[Page#]页 共[TotalPages#]页</text>
 </band>
</report>)";
    Report r;
    QString err;
    QVERIFY2(readTemplate(xml, r, &err), qPrintable(err));
    vdb::MemTable t;
    t.addField(QStringLiteral("单据编号"), vdb::FieldType::Text);
    t.addField(QStringLiteral("客户"), vdb::FieldType::Text);
    t.addField(QStringLiteral("金额"), vdb::FieldType::Text);
    // Six hundred 6 mm rows fill 3600 mm, more than thirteen A4 pages of at most 277 mm inside the
    // margins, so the "at least 10 pages" check has room.
    const int rows = 600;
    for (int i = 0; i < rows; ++i)
        t.appendRaw({QStringLiteral("XS2026%1").arg(i, 4, 10, QLatin1Char('0')), i == rows / 2 ? name : QStringLiteral("栖墨广告"),
                     QStringLiteral("%1.50").arg(100 + i)});
    QTemporaryDir dir;
    int pages = 0;
    QString text;
    QVERIFY2(printedText(r, t, dir.filePath(QStringLiteral("statement.pdf")), &pages, &text, &err), qPrintable(err));
    QVERIFY(pages >= 10);
    // An exact count proves every bill number appears once, with none dropped or split around the
    // odd name.
    QCOMPARE(text.count(QStringLiteral("XS2026")), rows);
    // The odd row's name may not read as the plain name, so one occurrence may be missing.
    QVERIFY(text.count(QStringLiteral("栖墨广告")) >= rows - 1);
    // Every 37th code is checked by its full number: 0, 37, …, 592, which is 17 codes.
    for (int i = 0; i < rows; i += 37) {
        const QString code = QStringLiteral("XS2026%1").arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY2(text.contains(code), qPrintable(code));
    }
    for (QChar c : text) QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(QStringLiteral("radical in: ") + text.left(600)));
}

void TestReportExport::images_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("format");
    // The suffix given to the export, and the format name QImageReader should detect in the
    // written file.
    QTest::newRow("jpeg") << "jpg" << QByteArray("jpeg");
    QTest::newRow("gif") << "gif" << QByteArray("gif");
    QTest::newRow("bmp") << "bmp" << QByteArray("bmp");
}

void TestReportExport::images()
{
    QFETCH(QString, suffix);
    QFETCH(QByteArray, format);
    const PreparedReport rep = sample(40);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bill.") + suffix);
    QStringList files;
    QString err;
    bool ok = false;
    // The suffix must map to a format. ok reports whether it did.
    const ImageFormat f = imageFormatFromSuffix(suffix, &ok);
    QVERIFY(ok);
    QVERIFY2(exportImages(rep, path, f, 100, 90, &files, &err), qPrintable(err));
    QCOMPARE(files.size(), rep.pageCount());
    // The first page keeps the given path, and later pages get _N before the extension, e.g.
    // bill_2.jpg for page 2.
    QCOMPARE(files.first(), path);
    QCOMPARE(files.at(1), dir.filePath(QStringLiteral("bill_2.") + suffix));
    for (const QString &file : files) {
        QImageReader r(file);
        QCOMPARE(r.format(), format);
        const QImage img = r.read();
        QVERIFY(!img.isNull());
        // A5 at 100 dpi
        QCOMPARE(img.width(), 583);
        QCOMPARE(img.height(), 827);
        // the page is mostly white with dark text on it
        int dark = 0;
        // Every third pixel in both directions is sampled. More than 50 samples with gray below
        // 100 shows the text was drawn and the page is not blank.
        for (int y = 0; y < img.height(); y += 3)
            for (int x = 0; x < img.width(); x += 3)
                if (qGray(img.pixel(x, y)) < 100) ++dark;
        QVERIFY(dark > 50);
    }
}

void TestReportExport::checkBoxBarcodeAndRichText()
{
    const char *xml = R"(<report>
 <page paper="A6" left="5" top="5" right="5" bottom="5"/>
 <band type="MasterData" name="M" height="30" dataset="ds">
  <checkbox name="Done" left="0" top="0" width="6" height="6">[ds."外协"] = 1</checkbox>
  <barcode name="Qr" left="10" top="0" width="20" height="20" symbology="qrcode" showText="0">[ds."编号"]</barcode>
  <barcode name="Bars" left="35" top="0" width="50" height="12">[ds."编号"]</barcode>
  <richtext name="Note" left="0" top="22" width="90" height="6"><![CDATA[<p>编号 <b>[ds."编号"]</b> &amp; 备注</p>]]></richtext>
 </band>
</report>)";
    Report r;
    QString err;
    QVERIFY2(readTemplate(xml, r, &err), qPrintable(err));
    vdb::MemTable t;
    t.addField(QStringLiteral("外协"), vdb::FieldType::Integer);
    t.addField(QStringLiteral("编号"), vdb::FieldType::Text);
    // The first value carries < and >, so escaping into rich text can be checked. The checkbox
    // column is 1 in the first row and 0 in the second.
    t.appendRaw({qlonglong(1), QStringLiteral("SP<1001>")});
    t.appendRaw({qlonglong(0), QStringLiteral("SP1002")});
    DataSources src;
    src.set(QStringLiteral("ds"), &t);
    PreparedReport out;
    QVERIFY(prepareReport(r, src, FunctionRegistry(), {}, out, &err));
    QVERIFY2(out.problems.isEmpty(), qPrintable(out.problems.join('\n')));
    QVector<bool> checks;
    QStringList notes;
    for (const PreparedItem &it : out.pages[0].items) {
        // The checkbox expression `[ds."外协"] = 1` is evaluated per row, so the rows should give
        // true and then false.
        if (it.object().type == ObjectType::CheckBox) checks << it.checked;
        if (it.object().type == ObjectType::RichText) notes << it.text;
    }
    QCOMPARE(checks, QVector<bool>({true, false}));
    // values go into rich text escaped
    QVERIFY(notes.first().contains(QStringLiteral("<b>SP&lt;1001&gt;</b>")));
    // allText reads the rich text as plain text, so the escaped value comes back with its literal
    // < > and &.
    QVERIFY(out.allText().contains(QStringLiteral("编号 SP<1001> & 备注")));

    // the symbols are drawn: dark modules inside each barcode box, a tick in the first box only
    const int dpi = 200;
    const QImage img = renderPageImage(out.pages[0], dpi);
    auto darkIn = [&](const QRectF &mm) {
        int dark = 0;
        // Pixels per millimetre: 200 / 25.4 ≈ 7.87. The loops shrink each rectangle by 2 pixels
        // per side so box edges are not counted.
        const double k = dpi / 25.4;
        for (int y = int(mm.top() * k) + 2; y < int(mm.bottom() * k) - 2; ++y)
            for (int x = int(mm.left() * k) + 2; x < int(mm.right() * k) - 2; ++x)
                if (qGray(img.pixel(x, y)) < 80) ++dark;
        return dark;
    };
    // Page rectangles add the 5 mm margin to the object's band position. The QR box at left 10
    // becomes x 15, and the barcode at left 35 becomes x 40.
    QVERIFY(darkIn(QRectF(15, 5, 20, 20)) > 500);       // QR code
    QVERIFY(darkIn(QRectF(40, 5, 50, 10)) > 500);       // code 128
    // The inside of the 6 mm checkbox at (5, 5), kept 0.6 mm clear of its frame. The second row's
    // box lies one 30 mm band lower, at y 35.6.
    QVERIFY(darkIn(QRectF(5.6, 5.6, 4.8, 4.8)) > 20);   // tick inside the first box
    QVERIFY(darkIn(QRectF(5.6, 35.6, 4.8, 4.8)) == 0);  // second row: an empty box
}

void TestReportExport::noPrinterIsAClearFailure()
{
    // The real printer system, asked on a socket where no scheduler runs: the print service
    // is not running (not "no printer installed").
    qputenv("CUPS_SERVER", QByteArray("/nonexistent/cups.sock"));
    // A default PrintBackend goes to the real printing system, which here answers nothing.
    setPrintBackend(PrintBackend());
    QVERIFY(availablePrinters().isEmpty());
    QVERIFY(defaultPrinterName().isEmpty());
    QCOMPARE(printReport(sample(1), PrintOptions()), noPrintServiceMessage());
    // The variable is unset before the next case so the faked backend and later tests are
    // unaffected.
    qunsetenv("CUPS_SERVER");
    // a running service without any printer
    PrintBackend none;
    // A backend that answers with an empty list stands for a reachable service with no printers.
    // It must give a different message from a missing service.
    none.printers = [] { return QVector<PrinterInfo>(); };
    setPrintBackend(none);
    QCOMPARE(printReport(sample(1), PrintOptions()), noPrinterMessage());
    // The default backend is restored so later tests do not inherit this fake.
    setPrintBackend(PrintBackend());
}

void TestReportExport::printGoesToTheDefaultPrinter()
{
    QString printedOn;
    int pages = 0;
    PrintBackend b;
    // The third field marks the default printer. Counter is flagged, so an options object naming
    // no printer must reach it.
    b.printers = [] {
        return QVector<PrinterInfo>{{QStringLiteral("Office"), QStringLiteral("办公室"), false},
                                    {QStringLiteral("Counter"), QStringLiteral("前台"), true}};
    };
    b.submit = [&](const QString &pdf, const QString &printer, const PrintOptions &) {
        printedOn = printer;
        // The page count is read inside the callback, while the submitted file is still available.
        pages = pdfPages(pdf);
        return QString();
    };
    setPrintBackend(b);
    const PreparedReport rep = sample(40);
    QCOMPARE(printReport(rep, PrintOptions()), QString());
    QCOMPARE(printedOn, QStringLiteral("Counter"));
    QCOMPARE(pages, rep.pageCount());
    PrintOptions o;
    o.printer = QStringLiteral("Nobody");
    // An unknown printer name must give an error message that names it.
    QVERIFY(printReport(rep, o).contains(QStringLiteral("Nobody")));
    setPrintBackend(PrintBackend());
}

void TestReportExport::printPageRange()
{
    int pages = 0;
    PrintBackend b;
    b.printers = [] { return QVector<PrinterInfo>{{QStringLiteral("P"), QString(), true}}; };
    b.submit = [&](const QString &pdf, const QString &, const PrintOptions &) {
        pages = pdfPages(pdf);
        return QString();
    };
    setPrintBackend(b);
    PrintOptions o;
    // A range of page 2 to page 2 must submit a one-page file out of the multi-page report.
    o.fromPage = 2;
    o.toPage = 2;
    QCOMPARE(printReport(sample(40), o), QString());
    QCOMPARE(pages, 1);
    setPrintBackend(PrintBackend());
}

// A print writes its file once: the progress goes through the pages once, up to all of them,
// and stays there while the file is finished.
void TestReportExport::printTellsEachPageOnce()
{
    PrintBackend b;
    b.printers = [] { return QVector<PrinterInfo>{{QStringLiteral("P"), QString(), true}}; };
    b.submit = [](const QString &, const QString &, const PrintOptions &) { return QString(); };
    setPrintBackend(b);
    const PreparedReport rep = sample(40);
    QVERIFY(rep.pageCount() >= 2);
    QVector<int> told;
    PrintOptions o;
    o.progress = [&told](int pages) {
        // Only changes of the count are recorded, so repeated reports of the same number are
        // merged. A count that goes back or jumps would still show in the list.
        if (told.isEmpty() || told.last() != pages) told << pages;
        return true;
    };
    QCOMPARE(printReport(rep, o), QString());
    QVector<int> once;
    for (int i = 1; i <= rep.pageCount(); ++i) once << i;
    // The expected list is 1, 2, …, pageCount, each once and in order.
    QCOMPARE(told, once);
    setPrintBackend(PrintBackend());
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestReportExport)
#include "tst_report_export.moc"
