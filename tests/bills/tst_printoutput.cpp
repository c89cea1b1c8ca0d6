// What the shipped styles print must not change when the way pages are made or written
// changes: a long statement of each side and every bill kind are prepared and written to PDF,
// and the prepared pages (every item's name, place and text) and the PDF's text are compared
// with the output kept in golden/ (written by the program as it printed before).
//
// VEL_WRITE_GOLDEN=1 writes the golden files instead of comparing (only when the output is
// meant to change).
#include "PrintFixture.h"

#include "platform/report/Export.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace pfx;

namespace {

// A month of audited bills for one partner, many lines each, some with long names that wrap
// and some without tax: a statement of several pages with page breaks inside bills.
void addLongPeriod(bool sale, int bills, int linesPerBill)
{
    const QString head = sale ? QStringLiteral("ss_sale") : QStringLiteral("ot_out");
    const QString key = sale ? QStringLiteral("saleid") : QStringLiteral("outid");
    const QString detail = sale ? QStringLiteral("ss_saledetail") : QStringLiteral("ot_outdetail");
    const QString detailKey = sale ? QStringLiteral("saledetailid") : QStringLiteral("outdetailid");
    const int partner = sale ? int(kCustomer) : int(kSupplier);
    int line = sale ? 20000 : 30000;
    for (int b = 0; b < bills; ++b) {
        const int id = (sale ? 8000 : 8500) + b;
        double total = 0;
        for (int l = 0; l < linesPerBill; ++l, ++line) {
            const double qty = 1 + (l % 7);
            const double price = 12.5 + (line % 13) * 3.25;
            const double w = (l % 3 == 0) ? 0 : 1.2 + (l % 4) * 0.5;
            const double h = (l % 3 == 0) ? 0 : 0.8 + (l % 5) * 0.25;
            const double area = w * h;
            const double amount = std::round((area > 0 ? area * qty * price : qty * price) * 100) / 100;
            const double tax = (l % 4 == 1) ? std::round(amount * 13) / 100 : 0;
            const QString name = (l % 9 == 4) ? QStringLiteral("户外高清喷绘布含安装及打孔加固（第%1项）").arg(l)
                                              : QStringLiteral("写真海报%1").arg(l);
            exec(QStringLiteral("insert into %1(%2,%3,tablecode,name,goodsmodal,unitid,d_width,d_height,d_marea,qty,t_marea,price,"
                                "disc,newprice,taxrate,taxamt,amt,texture_name) values(?,?,?,?,?,?,?,?,?,?,?,?,1,?,?,?,?,?)")
                     .arg(detail, detailKey, key),
                 {line, id, QStringLiteral("SP%1").arg(line, 5, 10, QLatin1Char('0')), name,
                  (l % 2) ? QStringLiteral("PP背胶") : QString(), int(kUnit), w, h, area, qty, area * qty, price, price,
                  tax > 0 ? 0.13 : 0.0, tax, amount + tax, QStringLiteral("材料%1").arg(l % 3)});
            total += amount + tax;
        }
        const double disc = (b % 3 == 0) ? 10 : 0;
        const double fact = total - disc;
        const double received = (b % 2) ? std::round(fact * 50) / 100 : 0;
        exec(QStringLiteral("insert into %1(%2,billcode,billdate,op_name,companyid,linkman,phone,adr,totalamt,discamt,factamt,payamt,"
                            "balance,billstate) values(?,?,?,'张会计',?,'王经理','13800138000','北京市朝阳区建国路88号',?,?,?,0,?,1)")
                 .arg(head, key),
             {id, QStringLiteral("%1-20261201-%2").arg(sale ? QStringLiteral("YW") : QStringLiteral("WX")).arg(b + 1, 4, 10, QLatin1Char('0')),
              QStringLiteral("2026-12-%1").arg(1 + b % 28, 2, 10, QLatin1Char('0')), partner, total, disc, fact, fact - received});
    }
}

const QString kKeptFont = QStringLiteral("WenQuanYi Zen Hei");

QString statementWhere(bool sale)
{
    return QStringLiteral("1=1 and b.billdate>=#2026-12-01# and b.billdate<=#2026-12-31# and b.companyid=%1 and b.billstate=1")
        .arg(sale ? int(kCustomer) : int(kSupplier));
}

QString num(double v)
{
    return QString::number(v, 'f', 2);
}

QString normalised(QString text)
{
    // the forms print the day and time they are printed; only that stamp is masked, a bill
    // dated the day the test runs keeps its date
    static const QRegularExpression stamp(QStringLiteral("(打印日期：|打印时间：)\\d{4}-\\d\\d-\\d\\d"));
    static const QRegularExpression time(QStringLiteral("<today> \\d\\d:\\d\\d(:\\d\\d)?"));
    text.replace(stamp, QStringLiteral("\\1<today>"));
    return text.replace(time, QStringLiteral("<today> <time>"));
}

// Every page with every item: name, type, place (mm), check mark and text.
QString dumpPages(const vrep::PreparedReport &rep)
{
    QStringList out;
    for (int p = 0; p < rep.pages.size(); ++p) {
        const vrep::PreparedPage &pg = rep.pages[p];
        out << QStringLiteral("page %1 %2x%3 part %4").arg(p + 1).arg(num(pg.size.width()), num(pg.size.height())).arg(pg.part);
        for (const vrep::PreparedItem &it : pg.items) {
            const QRectF g = it.geom;
            out << QStringLiteral("  %1|%2|%3,%4,%5,%6|%7|%8")
                       .arg(it.object().name, vrep::objectTypeName(it.object().type), num(g.x()), num(g.y()), num(g.width()),
                            num(g.height()))
                       .arg(it.checked ? 1 : 0)
                       .arg(QString(it.text).replace(QLatin1Char('\n'), QStringLiteral("\\n")));
        }
    }
    return normalised(out.join(QLatin1Char('\n'))) + QLatin1Char('\n');
}

QString goldenPath(const QString &name)
{
    return sourceDir() + QStringLiteral("/tests/bills/golden/") + name;
}

// Compares text with the golden file (or writes it); on a difference the first differing line
// is shown.
void compareGolden(const QString &name, const QString &text)
{
    const QString path = goldenPath(name);
    if (qEnvironmentVariableIsSet("VEL_WRITE_GOLDEN")) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        return;
    }
    QFile f(path);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
    const QString want = QString::fromUtf8(f.readAll());
    if (want == text) return;
    const QStringList a = want.split(QLatin1Char('\n')), b = text.split(QLatin1Char('\n'));
    for (int i = 0; i < std::max(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            QFAIL(qPrintable(QStringLiteral("%1 line %2:\n want: %3\n  got: %4").arg(name).arg(i + 1).arg(a.value(i), b.value(i))));
}

} // namespace

class TestPrintOutput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup() { m_prog.reset(); }
    void samePagesAndPdf_data();
    void samePagesAndPdf();

private:
    std::unique_ptr<PrintProgram> m_prog;
};

void TestPrintOutput::initTestCase()
{
    // The kept pages hold the places of items, which follow the metrics of the font that drew
    // them: WenQuanYi Zen Hei. Other Chinese fonts installed here would lay the same pages out
    // otherwise, so the comparison draws with that font whatever else is installed.
    if (!QFontDatabase::families().contains(kKeptFont)) QSKIP("the font of the kept output is not installed");
    drawEveryFamilyWith(kKeptFont);
}

void TestPrintOutput::init()
{
    m_prog = std::make_unique<PrintProgram>();
    QVERIFY2(m_prog->dir.ok(), qPrintable(m_prog->dir.error()));
    addLongPeriod(true, 14, 9);
    addLongPeriod(false, 12, 9);
}

void TestPrintOutput::samePagesAndPdf_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<int>("record");
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("name");
    QTest::newRow("sale statement") << 7 << 0 << statementWhere(true) << "statement_sale";
    QTest::newRow("outsourcing statement") << 8 << 0 << statementWhere(false) << "statement_out";
    QTest::newRow("sale bill") << 1 << int(kSale) << QString() << "bill_sale";
    QTest::newRow("outsourcing order") << 2 << int(kOut) << QString() << "bill_out";
    QTest::newRow("receipt") << 3 << int(kChargeIn) << QString() << "receipt";
    QTest::newRow("payment") << 4 << int(kChargeOut) << QString() << "payment";
    QTest::newRow("income") << 5 << int(kCashIn) << QString() << "income";
    QTest::newRow("expense") << 6 << int(kCashOut) << QString() << "expense";
}

void TestPrintOutput::samePagesAndPdf()
{
    QFETCH(int, style);
    QFETCH(int, record);
    QFETCH(QString, where);
    QFETCH(QString, name);
    PreparedPrint print(style, record, where);
    QVERIFY2(print.error.isEmpty(), qPrintable(print.error));
    const vrep::ReportHost &host = print.host;
    QString err;
    QVERIFY2(host.prepared().problems.isEmpty(), qPrintable(host.prepared().problems.join('\n')));
    if (record == 0) QVERIFY(host.prepared().pageCount() >= 3);
    compareGolden(name + QStringLiteral(".pages.txt"), dumpPages(host.prepared()));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(name + QStringLiteral(".pdf"));
    QVERIFY2(vrep::exportPdf(host.prepared(), pdf, vrep::PdfOptions(), &err), qPrintable(err));
    QCOMPARE(pdfPages(pdf), host.prepared().pageCount());
    compareGolden(name + QStringLiteral(".pdf.txt"), normalised(pdfText(pdf)));
}

QTEST_MAIN(TestPrintOutput)
#include "tst_printoutput.moc"
