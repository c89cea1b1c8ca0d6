// libFuzzer driver: the expression language of report texts on any bytes. The bytes are one
// expression, parsed and evaluated against a small bill (its fields, the page variables, a
// user function), its value written under the number and date patterns; then the same text
// as a template text with [..] parts, prepared in every band of a small report so that
// aggregates, lines and pages are evaluated by the engine itself. Seeds: fuzz/seeds/expression;
// fuzz/expression.dict gives the operators, functions and extreme numbers (-dict=).
#include "platform/report/ReportEngine.h"

#include "SmallBill.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vrep;

namespace {

// The bill's header row and first line, the variables of a page, and one user function.
class BillContext : public EvalContext {
public:
    explicit BillContext(const fuzzsupport::SmallBill &bill) : m_bill(bill)
    {
        m_functions.add(QStringLiteral("AmtToCN"), [](const QVariantList &a) {
            return QVariant(QString::number(a.value(0).toDouble(), 'f', 2));
        });
    }
    QVariant fieldValue(const QString &dataset, const QString &field, bool *ok) override
    {
        const vdb::MemTable *t = m_bill.sources.find(dataset);
        const int col = t ? t->fieldIndex(field) : -1;
        *ok = col >= 0;
        return *ok && t->rowCount() > 0 ? t->value(0, col) : QVariant();
    }
    QVariant variable(const QString &name, bool *ok) override
    {
        *ok = name.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0
              || name.compare(QLatin1String("Line"), Qt::CaseInsensitive) == 0;
        return *ok ? QVariant(qlonglong(1)) : QVariant();
    }
    QVariant aggregate(const QString &, const ExprPtr &arg, const QString &, bool *ok) override
    {
        *ok = true;
        return evaluate(arg, *this);
    }
    const FunctionRegistry *functions() const override { return &m_functions; }

private:
    const fuzzsupport::SmallBill &m_bill;
    FunctionRegistry m_functions;
};

struct Fixture {
    Fixture()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QGuiApplication(argc, argv);
        functions.add(QStringLiteral("AmtToCN"), [](const QVariantList &a) {
            return QVariant(QString::number(a.value(0).toDouble(), 'f', 2));
        });
    }
    int argc = 1;
    char name[8] = "fuzz";
    char *argv[2] = {name, nullptr};
    QGuiApplication *app = nullptr;
    fuzzsupport::SmallBill bill;
    FunctionRegistry functions;
};

// A report with the expression in each band that evaluates it differently: once, per header
// row, per line (with Line#), in the footer (aggregates over the lines) and on each page.
Report reportOf(const QString &expression)
{
    const QString text = QLatin1Char('[') + expression + QLatin1Char(']');
    Report r;
    auto band = [&](BandType type, const QString &name, const QString &dataset = QString()) {
        Band b;
        b.type = type;
        b.name = name;
        b.dataset = dataset;
        b.height = 6;
        ReportObject o;
        o.name = name + QStringLiteral("Text");
        o.geom = QRectF(0, 0, 90, 6);
        o.text = text;
        b.objects << o;
        // the same as a number, and as a check box
        o.name = name + QStringLiteral("Number");
        o.geom = QRectF(95, 0, 40, 6);
        o.format.kind = FormatKind::Number;
        o.format.pattern = QStringLiteral("#,##0.00");
        b.objects << o;
        o.name = name + QStringLiteral("Check");
        o.type = ObjectType::CheckBox;
        o.geom = QRectF(140, 0, 5, 5);
        o.text = expression;
        b.objects << o;
        r.bands << b;
    };
    band(BandType::ReportTitle, QStringLiteral("ReportTitle1"));
    band(BandType::PageHeader, QStringLiteral("PageHeader1"));
    band(BandType::MasterData, QStringLiteral("MasterData1"), QStringLiteral("frxDBDataset1"));
    band(BandType::DetailData, QStringLiteral("DetailData1"), QStringLiteral("frxDBDataset2"));
    band(BandType::Footer, QStringLiteral("Footer1"));
    band(BandType::PageFooter, QStringLiteral("PageFooter1"));
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fx;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    QString error;
    if (const ExprPtr e = parseExpression(text, &error)) {
        BillContext ctx(fx.bill);
        const QVariant v = evaluate(e, ctx);
        valueToText(v);
        for (const char *pattern : {"0.00", "#,##0.##;(0);零", "%d", "%.2n", "%e", "%g"})
            formatNumber(toNumber(v), QString::fromLatin1(pattern));
        formatDateTimeValue(v, QStringLiteral("yyyy-mm-dd hh:nn:ss"));
        referencedDatasets(e);
    } else if (error.isEmpty()) {
        std::abort();   // a refusal always says why
    }

    // As a template text: its [..] parts in every band of a small report.
    PreparedReport out;
    prepareReport(reportOf(text), fx.bill.sources, fx.functions, {}, out, &error);
    out.allText();
    return 0;
}
