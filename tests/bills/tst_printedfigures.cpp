// The figures on printed paper: a sale bill, an outsourcing order and both statements, through
// the shipped templates and through the samples, exported to PDF and read back with pdftotext.
// Every printed line multiplies out (quantity, or area for a line priced by area, times the
// discounted price, plus the line's tax, gives the amount; the list price times the discount
// gives the discounted price), a statement owes what its bills' balances add up to, in figures and in words, prints
// its period, and prints the longest bill code whole.
#include "PrintFixture.h"

#include "platform/report/Export.h"

#include <algorithm>
#include <QProcess>
#include <QtTest>
#include <cmath>

using namespace pfx;

namespace {

enum : int { kPiece = 902, kBox = 903 };

struct TestLine {
    const char *name, *unit;
    double width, height, qty, price, disc;
    double taxrate = 0;
};

double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

// A bill of the period with its lines computed as the bill frames compute them; received is
// what was paid on it, so its balance is its real amount less that.
void addBill(bool sale, int id, const QString &code, const QString &date, int state, double discamt, double received,
             const QVector<TestLine> &lines, int firstLine)
{
    const QString head = sale ? QStringLiteral("ss_sale") : QStringLiteral("ot_out");
    const QString key = sale ? QStringLiteral("saleid") : QStringLiteral("outid");
    const QString detail = sale ? QStringLiteral("ss_saledetail") : QStringLiteral("ot_outdetail");
    const QString detailKey = sale ? QStringLiteral("saledetailid") : QStringLiteral("outdetailid");
    double total = 0;
    int n = firstLine;
    for (const TestLine &l : lines) {
        const double newprice = round2(l.price * l.disc);
        const double area = l.width * l.height;
        const double amount = round2(area > 0 ? area * l.qty * newprice : l.qty * newprice);
        // as the line calculation stores them: the tax on the rounded amount, unrounded, and
        // the line's amount with its tax
        const double taxamt = amount * l.taxrate;
        const double amt = amount + taxamt;
        const int unit = QString::fromUtf8(l.unit) == QStringLiteral("套") ? int(kPiece)
                         : QString::fromUtf8(l.unit) == QStringLiteral("盒") ? int(kBox)
                                                                              : int(kUnit);
        exec(QStringLiteral("insert into %1(%2,%3,tablecode,name,unitid,d_width,d_height,d_marea,qty,t_marea,price,disc,newprice,"
                            "taxrate,taxamt,amt) values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                 .arg(detail, detailKey, key),
             {n, id, QStringLiteral("SP%1").arg(n), QString::fromUtf8(l.name), unit, l.width, l.height, area, l.qty, area * l.qty,
              l.price, l.disc, newprice, l.taxrate, taxamt, amt});
        ++n;
        total += amt;
    }
    const double fact = total - discamt;
    exec(QStringLiteral("insert into %1(%2,billcode,billdate,op_name,companyid,linkman,phone,adr,totalamt,discamt,factamt,payamt,balance,billstate)"
                        "values(?,?,?,'张会计',?,'王经理','13800138000','北京市朝阳区建国路88号',?,?,?,0,?,?)")
             .arg(head, key),
         {id, code, date, sale ? int(kCustomer) : int(kSupplier), total, discamt, fact, round2(fact - received), state});
}

void addPeriodBills()
{
    exec(QStringLiteral("insert into aa_unit(unitid,name) values(?, '套'),(?, '盒')"), {int(kPiece), int(kBox)});
    for (const bool sale : {true, false}) {
        const int base = sale ? 7300 : 7400;
        const QString prefix = sale ? QStringLiteral("YW") : QStringLiteral("WX");
        // 778.40 on the lines (203.40 of them a taxed line), 15 off, 503.40 received: 260 owed
        addBill(sale, base + 1, prefix + QStringLiteral("-20261213-0001"), QStringLiteral("2026-12-13"), 1, 15, 503.4,
                {{"门头灯箱", "套", 0, 0, 5, 40, 0.9},
                 {"户外喷绘布", "平方米", 3, 2, 2, 25, 0.8},
                 {"名片", "盒", 0, 0, 5, 31, 1},
                 {"含税灯箱", "套", 0, 0, 5, 40, 0.9, 0.13}},
                base * 10);
        // nothing received: all owed; its code is the longest the numbering writes (date with separators)
        addBill(sale, base + 2, prefix + QStringLiteral("-2026-12-28-0012"), QStringLiteral("2026-12-28"), 1, 0, 0,
                {{"易拉宝", "套", 0, 0, 2, 60, 0.95}}, base * 10 + 5);
        // pending and outside the period: not on the statement
        addBill(sale, base + 3, prefix + QStringLiteral("-20261229-0013"), QStringLiteral("2026-12-29"), 0, 0, 0,
                {{"待审核灯箱", "套", 0, 0, 1, 999, 1}}, base * 10 + 7);
        addBill(sale, base + 4, prefix + QStringLiteral("-20261130-0099"), QStringLiteral("2026-11-30"), 1, 0, 0,
                {{"上月灯箱", "套", 0, 0, 1, 888, 1}}, base * 10 + 8);
    }
}

QString statementWhere(bool sale)
{
    return QStringLiteral("1=1 and b.billdate>=#2026-12-01# and b.billdate<=#2026-12-31# and b.companyid=%1 and b.billstate=1")
        .arg(sale ? int(kCustomer) : int(kSupplier));
}

// Prints a style (through its own template, or through the kind's sample) to a PDF and reads
// it back.
QString printedText(int style, int record, const QString &where, bool sample, const QString &shotName,
                    QString *pdfPath = nullptr, double *codeRight = nullptr);

struct Paper {
    QString text;
    QString pdf;
    double codeRight = 0;   // mm from the page's left edge: where the bill-code cells end
};

// The right edge of the cells that print a statement line's bill code.
double codeColumnRight(const vrep::Report &r)
{
    for (const vrep::Band &b : r.bands)
        if (b.type == vrep::BandType::MasterData)
            for (const vrep::ReportObject &o : b.objects)
                if (o.text.contains(QStringLiteral("\"单据编号\""))) return r.page.left + o.geom.right();
    return 0;
}

// The words pdftotext finds with their boxes (of every page, or of the first only), in mm from
// the page's top-left corner.
QVector<QPair<QString, QRectF>> pdfWords(const QString &path, bool firstPageOnly = false)
{
    QStringList args{QStringLiteral("-bbox")};
    if (firstPageOnly)
        args << QStringLiteral("-f") << QStringLiteral("1") << QStringLiteral("-l") << QStringLiteral("1");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args << path << QStringLiteral("-"));
    p.waitForFinished(60000);
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    static const QRegularExpression word(QStringLiteral(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    QVector<QPair<QString, QRectF>> out;
    const double mm = 25.4 / 72.0;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out.append({m.captured(5), QRectF(QPointF(m.captured(1).toDouble() * mm, m.captured(2).toDouble() * mm),
                                          QPointF(m.captured(3).toDouble() * mm, m.captured(4).toDouble() * mm))});
    }
    return out;
}

Paper printedPaper(int style, int record, const QString &where, bool sample, const QString &shotName)
{
    Paper paper;
    paper.text = printedText(style, record, where, sample, shotName, &paper.pdf, &paper.codeRight);
    return paper;
}

QString printedText(int style, int record, const QString &where, bool sample, const QString &shotName, QString *pdfPath,
                    double *codeRight)
{
    if (sample) {
        const int kind = style - 1;
        exec(QStringLiteral("update pr_printcfg set PrintFile=? where printcfgid=?"),
             {QStringLiteral("..") + QString::fromUtf8(PrintKind(kind)->sample), style});
    }
    RegisterReportFunctions();
    vrep::ReportHost host;
    vdb::MemTable st, head, lines;
    host.datasets().set(QStringLiteral("frxDBDataset1"), &head);
    host.datasets().set(QStringLiteral("frxDBDataset2"), &lines);
    int kind = -1;
    QString name, code, err;
    const QString loadErr = LoadPrintJob(host, st, head, lines, record, where, style, &kind, &name, &code, true);
    if (!loadErr.isEmpty()) return QStringLiteral("LOAD FAILED: ") + loadErr;
    if (!host.prepare(true, &err)) return QStringLiteral("PREPARE FAILED: ") + err;
    if (!host.prepared().problems.isEmpty()) return QStringLiteral("PROBLEMS: ") + host.prepared().problems.join('\n');
    static QTemporaryDir out;
    const QByteArray keep = qgetenv("VEL_SHOTS");
    const QString pdf = keep.isEmpty() ? out.filePath(shotName + QStringLiteral(".pdf"))
                                       : QString::fromLocal8Bit(keep) + QLatin1Char('/') + shotName + QStringLiteral(".pdf");
    if (!vrep::exportPdf(host.prepared(), pdf, vrep::PdfOptions(), &err)) return QStringLiteral("PDF FAILED: ") + err;
    if (pdfPath) *pdfPath = pdf;
    if (codeRight) *codeRight = codeColumnRight(host.report());
    return pdfText(pdf);
}

double number(const QString &t)
{
    return QString(t).remove(QLatin1Char(',')).toDouble();
}

} // namespace

class TestPrintedFigures : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_prog.reset(); }
    void linesMultiplyOut_data();
    void linesMultiplyOut();
    void statementOwesTheBalances_data();
    void statementOwesTheBalances();
    void printedRowsMakeTheTotals_data();
    void printedRowsMakeTheTotals();
    void widestFiguresPrintWhole_data();
    void widestFiguresPrintWhole();
    void statementFindsEveryBillAroundAnOddName_data();
    void statementFindsEveryBillAroundAnOddName();

private:
    std::unique_ptr<PrintProgram> m_prog;
};

void TestPrintedFigures::init()
{
    m_prog = std::make_unique<PrintProgram>();
    QVERIFY2(m_prog->dir.ok(), qPrintable(m_prog->dir.error()));
    addPeriodBills();
}

void TestPrintedFigures::linesMultiplyOut_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("sample");
    for (const bool sample : {false, true}) {
        const char *tag = sample ? "sample" : "shipped";
        QTest::addRow("%s sale bill", tag) << 1 << 7301 << QString() << sample;
        QTest::addRow("%s outsourcing order", tag) << 2 << 7401 << QString() << sample;
        QTest::addRow("%s sale statement", tag) << 7 << 0 << statementWhere(true) << sample;
        QTest::addRow("%s outsourcing statement", tag) << 8 << 0 << statementWhere(false) << sample;
    }
}

void TestPrintedFigures::linesMultiplyOut()
{
    QFETCH(int, style);
    QFETCH(int, record);
    QFETCH(QString, where);
    QFETCH(bool, sample);
    const QString text = printedText(style, record, where, sample,
                                     QStringLiteral("lines_%1_%2").arg(style).arg(sample ? "sample" : "shipped"));
    // the area (or nothing), the quantity, the unit, the list price, the discount, the
    // discounted price, the tax (nothing when there is none) and the amount, as the columns
    // print them
    const QRegularExpression row(QStringLiteral("(?:([\\d.]+)\\s+)?([\\d.]+)\\s+(套|盒|平方米)\\s+([\\d,]+\\.\\d\\d)\\s+([\\d.]+)\\s+"
                                                "([\\d,]+\\.\\d\\d)\\s+(?:([\\d,]+\\.\\d\\d)\\s+)?([\\d,]+\\.\\d\\d)"));
    struct Expected {
        const char *name;
        double tax, amount;
    };
    QVector<Expected> expected = {{"门头灯箱", 0, 180}, {"户外喷绘布", 0, 240}, {"名片", 0, 155}, {"含税灯箱", 23.4, 203.4}};
    if (style >= 7) expected << Expected{"易拉宝", 0, 114};
    for (const Expected &e : expected) {
        const QString name = QString::fromUtf8(e.name);
        QString line;
        for (const QString &l : text.split(QLatin1Char('\n')))
            if (l.contains(name)) line = l;
        QVERIFY2(!line.isEmpty(), qPrintable(name + QStringLiteral(" not printed:\n") + text));
        const QRegularExpressionMatch m = row.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(QStringLiteral("no price columns in: ") + line));
        const bool byArea = m.captured(3) == QStringLiteral("平方米");
        const double base = byArea ? number(m.captured(1)) : number(m.captured(2));
        const double price = number(m.captured(4)), disc = number(m.captured(5));
        const double newprice = number(m.captured(6)), tax = number(m.captured(7)), amount = number(m.captured(8));
        QCOMPARE(round2(price * disc), newprice);
        QCOMPARE(tax, e.tax);
        QCOMPARE(round2(base * newprice + tax), amount);
        QCOMPARE(amount, e.amount);
    }
    QVERIFY2(!text.contains(QStringLiteral("待审核灯箱")) && !text.contains(QStringLiteral("上月灯箱")), qPrintable(text));
}

void TestPrintedFigures::statementFindsEveryBillAroundAnOddName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("门头灯箱");
    QTest::newRow("zero-width space") << QStringLiteral("门头\u200B灯箱");
    QTest::newRow("zero-width joiner") << QStringLiteral("门头\u200D灯箱");
    QTest::newRow("soft hyphen") << QStringLiteral("门头\u00AD灯箱");
    QTest::newRow("byte order mark") << QStringLiteral("\uFEFF门头灯箱");
}

// A statement of many pages where one line's name was pasted with an invisible character in
// it: the file still holds every bill number, on every page.
void TestPrintedFigures::statementFindsEveryBillAroundAnOddName()
{
    QFETCH(QString, name);
    const int bills = 120;
    for (int i = 0; i < bills; ++i) {
        const QByteArray lineName = (i == bills / 2 ? name : QStringLiteral("门头灯箱")).toUtf8();
        addBill(true, 8000 + i, QStringLiteral("XS2026%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("2026-12-15"), 1, 0, 0,
                {{lineName.constData(), "套", 0, 0, 1, 10, 1}}, 90000 + i);
    }
    const Paper paper = printedPaper(7, 0, statementWhere(true), false, QStringLiteral("statement_odd_name"));
    QString text = paper.text;
    text.remove(QLatin1Char(' '));
    QVERIFY2(text.count(QStringLiteral("\f")) >= 3, qPrintable(QStringLiteral("too few pages:\n") + text.left(2000)));
    for (int i = 0; i < bills; ++i) {
        const QString code = QStringLiteral("XS2026%1").arg(i, 4, 10, QLatin1Char('0'));
        QVERIFY2(text.count(code) == 2, qPrintable(code + QStringLiteral(" not on its line and its bill's row in:\n") + text.left(2000)));
    }
    QVERIFY(text.count(QStringLiteral("门头灯箱")) >= bills);
    for (QChar c : text) QVERIFY2(c.unicode() < 0x2E80 || c.unicode() > 0x2FDF, qPrintable(QStringLiteral("radical in:\n") + text.left(2000)));
}

void TestPrintedFigures::statementOwesTheBalances_data()
{
    QTest::addColumn<bool>("sale");
    QTest::addColumn<bool>("sample");
    QTest::newRow("sale statement") << true << false;
    QTest::newRow("outsourcing statement") << false << false;
    QTest::newRow("sale statement sample") << true << true;
    QTest::newRow("outsourcing statement sample") << false << true;
}

void TestPrintedFigures::statementOwesTheBalances()
{
    QFETCH(bool, sale);
    QFETCH(bool, sample);
    const Paper paper = printedPaper(sale ? 7 : 8, 0, statementWhere(sale), sample,
                                     QStringLiteral("statement_%1_%2").arg(sale ? "sale" : "out", sample ? "sample" : "shipped"));
    const QString &text = paper.text;
    const QString head = sale ? QStringLiteral("ss_sale") : QStringLiteral("ot_out");
    const QString cond = QStringLiteral(" from %1 where billstate=1 and billdate between '2026-12-01' and '2026-12-31' and companyid=%2")
                             .arg(head)
                             .arg(sale ? int(kCustomer) : int(kSupplier));
    const double owed = scalar(QStringLiteral("select sum(balance)") + cond).toDouble();
    const double billed = scalar(QStringLiteral("select sum(factamt)") + cond).toDouble();
    QCOMPARE(owed, 374.0);

    // the period, both bills with their codes whole, each bill's amount, 优惠, net and balance
    for (const char *s : {"对账期间：2026-12-01 至 2026-12-31", "-20261213-0001", "-2026-12-28-0012", "778.40", "15.00", "763.40",
                          "503.40", "260.00", "114.00"})
        QVERIFY2(text.contains(QString::fromUtf8(s)), qPrintable(QString::fromUtf8(s) + QStringLiteral(" missing in:\n") + text));
    QVERIFY2(!text.contains(QStringLiteral("-20261229-0013")) && !text.contains(QStringLiteral("-20261130-0099")), qPrintable(text));

    // the totals row under its captions: billed, 优惠, net, received, owed
    const QStringList rows = text.split(QLatin1Char('\n'));
    int captions = -1;
    for (int i = 0; i < rows.size() && captions < 0; ++i)
        if (rows[i].contains(QStringLiteral("结欠金额")) && !rows[i].contains(QStringLiteral("大写"))) captions = i;
    QVERIFY2(captions >= 0, qPrintable(text));
    QStringList figures;
    for (int i = captions + 1; i < rows.size() && figures.isEmpty(); ++i)
        figures = rows[i].simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QCOMPARE(figures.size(), 5);
    QCOMPARE(number(figures[0]), 892.4);
    QCOMPARE(number(figures[1]), 15.0);
    QCOMPARE(number(figures[2]), billed);
    QCOMPARE(number(figures[3]), billed - owed);
    QCOMPARE(number(figures[4]), owed);
    QVERIFY2(text.contains(QStringLiteral("结欠金额（大写）：叁佰柒拾肆元整")), qPrintable(text));

    // every bill code of the lines ends inside its column: nothing is cut off on paper
    QVERIFY(paper.codeRight > 0);
    int codes = 0;
    for (const auto &w : pdfWords(paper.pdf))
        if (w.first.contains(QStringLiteral("-2026")) && w.second.left() < paper.codeRight) {
            ++codes;
            QVERIFY2(w.second.right() <= paper.codeRight - 0.3,
                     qPrintable(QStringLiteral("%1 ends at %2 mm, its column at %3 mm").arg(w.first).arg(w.second.right()).arg(paper.codeRight)));
        }
    QCOMPARE(codes, 5 + 2);   // one per line, and one in each bill's own row
}

// A long bill (two thousand lines over many pages, two of them stored without a name by an
// older version) prints every line once, and its 合计 row adds up exactly the quantities and
// amounts its rows print.
void TestPrintedFigures::printedRowsMakeTheTotals_data()
{
    QTest::addColumn<bool>("sale");
    QTest::newRow("sale bill") << true;
    QTest::newRow("outsourcing order") << false;
}

void TestPrintedFigures::printedRowsMakeTheTotals()
{
    QFETCH(bool, sale);
    const int id = sale ? 7501 : 7502;
    const int count = 2002;
    const QString detail = sale ? QStringLiteral("ss_saledetail") : QStringLiteral("ot_outdetail");
    const QString detailKey = sale ? QStringLiteral("saledetailid") : QStringLiteral("outdetailid");
    const QString key = sale ? QStringLiteral("saleid") : QStringLiteral("outid");
    {
        vdb::Connection con(sConDefData);
        con.begin();
        for (int n = 0; n < count; ++n) {
            const bool nameless = n == 700 || n == 1500;
            const double qty = nameless ? 1 : 3 + n % 4;
            const double price = 1.25 + n % 7;
            con.exec(QStringLiteral("insert into %1(%2,%3,goodsid,tablecode,name,unitid,qty,price,disc,newprice,amt) "
                                    "values(?,?,?,?,?,?,?,?,1,?,?)")
                         .arg(detail, detailKey, key),
                     {80000 + n, id, nameless ? QVariant() : QVariant(1), nameless ? QString() : QStringLiteral("SP%1").arg(n),
                      nameless ? QString() : QStringLiteral("灯箱%1").arg(n), int(kUnit), qty, price, price, round2(qty * price)});
        }
        con.exec(QStringLiteral("insert into %1(%2,billcode,billdate,op_name,companyid,totalamt,discamt,factamt,payamt,balance)"
                                "values(?,?,'2026-12-13','张会计',?,0,0,0,0,0)")
                     .arg(sale ? QStringLiteral("ss_sale") : QStringLiteral("ot_out"), key),
                 {id, QStringLiteral("LONG-%1").arg(id), sale ? int(kCustomer) : int(kSupplier)});
        con.commit();
    }
    PreparedPrint p(sale ? 1 : 2, id, QString());
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    QVERIFY(p.host.prepared().pages.size() > 50);
    // the cells of the lines and of the 合计 row, by the data they print
    double rowQty = 0, rowAmt = 0, totalQty = -1, totalAmt = -1;
    QSet<int> lineNumbers;
    int lineCells = 0;
    for (const vrep::PreparedPage &page : p.host.prepared().pages)
        for (const vrep::PreparedItem &it : page.items) {
            const QString source = it.object().text;
            if (source == QStringLiteral("[Line#]")) {
                ++lineCells;
                lineNumbers.insert(it.text.toInt());
            } else if (source == QStringLiteral("[frxDBDataset2.\"数量\"]")) {
                rowQty += number(it.text);
            } else if (source == QStringLiteral("[frxDBDataset2.\"金额\"]")) {
                rowAmt += number(it.text);
            } else if (source == QStringLiteral("[SUM(<frxDBDataset2.\"数量\">)]")) {
                totalQty = number(it.text);
            } else if (source == QStringLiteral("[SUM(<frxDBDataset2.\"金额\">)]")) {
                totalAmt = number(it.text);
            }
        }
    QCOMPARE(lineCells, count);
    QCOMPARE(lineNumbers.size(), count);
    QVERIFY(lineNumbers.contains(1) && lineNumbers.contains(count));
    QCOMPARE(totalQty, rowQty);
    QCOMPARE(round2(totalAmt), round2(rowAmt));
}

namespace {

// The figures of the widest amounts a shop reaches (eight digits before the point) as the
// templates print them.
const QRegularExpression kWideFigure(QStringLiteral("-?[\\d,]*\\d{2},?\\d{3},?\\d{3}\\.\\d\\d"));

// The pdftotext words of the first page of a PDF, in mm from its top-left corner.
QVector<QPair<QString, QRectF>> firstPageWords(const QString &path)
{
    return pdfWords(path, true);
}

} // namespace

// Every shipped style prints the widest amounts (99 999 999.99, and its negative) whole: each
// box of the first page holding such a figure has it in the PDF's text, all digits, inside the
// box (a figure wider than its box is printed smaller, never cut).
void TestPrintedFigures::widestFiguresPrintWhole_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<double>("amount");
    const char *names[] = {"sale bill", "outsourcing order", "receipt", "payment", "income", "expense", "sale statement",
                           "outsourcing statement"};
    for (int style = 1; style <= 8; ++style)
        for (const double amount : {99999999.99, -99999999.99})
            QTest::addRow("%s %s", names[style - 1], amount < 0 ? "negative" : "positive") << style << amount;
}

void TestPrintedFigures::widestFiguresPrintWhole()
{
    QFETCH(int, style);
    QFETCH(double, amount);
    const bool sale = style == 1 || style == 3 || style == 7;
    const int bill = 7601;
    // a partner of its own: the statement holds this bill alone
    const int partner = sale ? 8801 : 8802;
    exec(QStringLiteral("insert into aa_company(companyid,tablecode,name,customerflag,providerflag) values(?,?,'宽幅图文',?,?)"),
         {partner, QStringLiteral("W%1").arg(partner), sale ? 1 : 0, sale ? 0 : 1});
    const QString head = sale ? QStringLiteral("ss_sale") : QStringLiteral("ot_out");
    const QString key = sale ? QStringLiteral("saleid") : QStringLiteral("outid");
    exec(QStringLiteral("insert into %1(%2,%3,goodsid,tablecode,name,unitid,qty,price,disc,newprice,taxrate,taxamt,amt) "
                        "values(?,?,1,'SP1','灯箱',?,1,?,1,?,0,?,?)")
             .arg(sale ? QStringLiteral("ss_saledetail") : QStringLiteral("ot_outdetail"),
                  sale ? QStringLiteral("saledetailid") : QStringLiteral("outdetailid"), key),
         {88001, bill, int(kUnit), amount, amount, amount, amount});
    exec(QStringLiteral("insert into %1(%2,billcode,billdate,op_name,companyid,totalqty,totalamt,discamt,factamt,payamt,balance,billstate)"
                        "values(?,'WIDE-1','2026-12-13','张会计',?,1,?,?,?,?,?,1)")
             .arg(head, key),
         {bill, partner, amount, amount, amount, amount, amount});
    int record = bill;
    QString where;
    if (style >= 3 && style <= 6) {
        record = 7602;
        const int refer = style == 3 ? 2 : style == 4 ? 3 : style == 5 ? 0 : 1;
        exec(QStringLiteral("insert into ac_charge(chargeid,billcode,billdate,op_name,billtype,referbilltype,referbillid,companyid,"
                            "jskm_name,s_amt,f_amt)values(?,'WIDE-2','2026-12-14','张会计',?,?,?,?,'款项',?,?)"),
             {record, style == 3 || style == 5 ? 0 : 1, refer, refer >= 2 ? QVariant(bill) : QVariant(),
              refer >= 2 ? QVariant(partner) : QVariant(), amount, amount});
    } else if (style >= 7) {
        record = 0;
        where = QStringLiteral("1=1 and b.billdate>=#2026-12-01# and b.billdate<=#2026-12-31# and b.companyid=%1 and b.billstate=1")
                    .arg(partner);
    }
    QString pdf;
    const QString text = printedText(style, record, where, false, QStringLiteral("wide_%1_%2").arg(style).arg(amount < 0 ? "neg" : "pos"), &pdf);
    QVERIFY2(!pdf.isEmpty(), qPrintable(text));
    PreparedPrint p(style, record, where);
    QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
    const QVector<QPair<QString, QRectF>> words = firstPageWords(pdf);
    int boxes = 0;
    for (const vrep::PreparedItem &it : p.host.prepared().pages.first().items) {
        if (it.object().type != vrep::ObjectType::Text) continue;
        const QRectF box = it.geom;
        for (auto m = kWideFigure.globalMatch(it.text); m.hasNext();) {
            const QString figure = m.next().captured(0);
            ++boxes;
            bool whole = false;
            QString seen;
            for (const auto &w : words) {
                if (!box.contains(w.second.center())) continue;
                seen += w.first + QLatin1Char(' ');
                if (w.first.contains(figure) && w.second.left() >= box.left() - 0.1 && w.second.right() <= box.right() + 0.1)
                    whole = true;
            }
            QVERIFY2(whole, qPrintable(QStringLiteral("%1 (%2) prints \"%3\" in a box %4 mm wide; the PDF has there: %5")
                                           .arg(it.object().name, it.object().text, figure)
                                           .arg(box.width())
                                           .arg(seen)));
        }
    }
    QVERIFY2(boxes >= 1, qPrintable(text));

    // The digit boxes of a voucher (千万 .. 分), read left to right, spell the whole amount, and
    // each box's digits are in the PDF inside the box.
    QVector<const vrep::PreparedItem *> digits;
    for (const vrep::PreparedItem &it : p.host.prepared().pages.first().items)
        if (it.object().type == vrep::ObjectType::Text && it.object().text.contains(QLatin1String("AmtToNum")))
            digits.append(&it);
    if (style < 3 || style > 6) {
        QVERIFY(digits.isEmpty());
        return;
    }
    std::sort(digits.begin(), digits.end(),
              [](const vrep::PreparedItem *a, const vrep::PreparedItem *b) { return a->geom.left() < b->geom.left(); });
    QString spelt;
    for (const vrep::PreparedItem *it : digits) {
        spelt += it->text;
        QString seen;
        for (const auto &w : words)
            if (it->geom.contains(w.second.center())) seen += w.first;
        QCOMPARE(seen, it->text);
    }
    QCOMPARE(spelt, QString::number(amount, 'f', 2).remove(QLatin1Char('.')));
}

QTEST_MAIN(TestPrintedFigures)
#include "tst_printedfigures.moc"
