// The XML rules ahead of the parser: a sheet part of 100 000 rows (about 40 MB, Chinese text,
// numbers, shared-string indexes) read in pieces of 1 MB through the guard and the parser, as
// the workbook reader does, beside the same bytes given to a bare QXmlStreamReader; and the
// hostile documents of the rules (attribute defaults in a document type, an entity shown
// 20 000 times, 150 000 attributes on one element), each as a template through the template
// reader, refused. Reported: MB per second, the tokens read (as rows), and the peak resident
// memory of the process.
//
// Run each benchmark in a process of its own for a meaningful memory peak:
//   bench/run_each.sh build/bench/bench_xmlguard
#include "platform/report/TemplateIO.h"
#include "platform/xml/XmlGuard.h"

#include <QGuiApplication>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

QByteArray sheetXml(int rows)
{
    QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (int r = 1; r <= rows; ++r) {
        const QByteArray n = QByteArray::number(r);
        x += "<row r=\"" + n + "\" spans=\"1:9\">";
        x += "<c r=\"A" + n + "\" t=\"s\"><v>" + QByteArray::number(r % 500) + "</v></c>";
        x += "<c r=\"B" + n + "\" t=\"inlineStr\"><is><t>" + QStringLiteral("客户广告传媒%1号店 &amp; 郑州市金水区文化路").arg(r).toUtf8()
             + "</t></is></c>";
        for (int c = 0; c < 6; ++c)
            x += "<c r=\"" + QByteArray(1, char('C' + c)) + n + "\" s=\"1\"><v>" + QByteArray::number(r * 1.25 + c, 'f', 2) + "</v></c>";
        x += "</row>";
    }
    return x + "</sheetData></worksheet>";
}

const QByteArray &sheet()
{
    static const QByteArray s = sheetXml(100000);
    return s;
}

constexpr qsizetype kPiece = qsizetype(1) << 20;

void peak(benchmark::State &state)
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    state.counters["peak_rss_kib"] = double(u.ru_maxrss);
}

void BM_Sheet_Layer(benchmark::State &state)
{
    const QByteArray &doc = sheet();
    qint64 tokens = 0;
    for (auto _ : state) {
        vxml::XmlGuard guard;
        QXmlStreamReader x;
        auto drain = [&] {
            while (!x.atEnd()) {
                x.readNext();
                if (x.hasError())
                    break;
                ++tokens;
            }
        };
        for (qsizetype at = 0; at < doc.size(); at += kPiece) {
            if (!guard.scan(doc.constData() + at, std::min(kPiece, doc.size() - at)))
                state.SkipWithError("refused");
            x.addData(guard.takeSafe());
            drain();
        }
        guard.finish();
        x.addData(guard.takeAll());
        drain();
    }
    state.counters["rows"] = double(tokens) / double(state.iterations());   // tokens read
    state.SetBytesProcessed(state.iterations() * doc.size());
    peak(state);
}
BENCHMARK(BM_Sheet_Layer)->Unit(benchmark::kMillisecond);

// The baseline: the parser alone on the same pieces.
void BM_Sheet_Bare(benchmark::State &state)
{
    const QByteArray &doc = sheet();
    qint64 tokens = 0;
    for (auto _ : state) {
        QXmlStreamReader x;
        for (qsizetype at = 0; at < doc.size(); at += kPiece) {
            x.addData(doc.mid(at, kPiece));
            while (!x.atEnd()) {
                x.readNext();
                if (x.hasError())
                    break;
                ++tokens;
            }
        }
    }
    state.counters["rows"] = double(tokens) / double(state.iterations());   // tokens read
    state.SetBytesProcessed(state.iterations() * doc.size());
    peak(state);
}
BENCHMARK(BM_Sheet_Bare)->Unit(benchmark::kMillisecond);

QByteArray hostileTemplate(int kind)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const QByteArray open = "<report format=\"vel-report\" version=\"1\"><band type=\"ReportTitle\" name=\"B\" height=\"20\">";
    const QByteArray close = "</band></report>";
    QByteArray objects;
    for (int i = 0; i < 20000; ++i)
        objects += "<text/>";
    if (kind == 0) {
        QByteArray attlist = "<!DOCTYPE report [<?pi \"?><!ATTLIST text";
        for (int i = 0; i < 20000; ++i)
            attlist += " d" + QByteArray::number(i) + " CDATA 'x'";
        return head + attlist + ">]>" + open + objects + close;
    }
    if (kind == 1)
        return head + "<!DOCTYPE report [<!ENTITY e \"" + QByteArray(3000, 'e') + "\">]>" + open + "<text name=\"T\">"
               + QByteArray("&e;").repeated(20000) + "</text>" + close;
    QByteArray many = "<text name=\"T\"";
    for (int i = 0; i < 150000; ++i)
        many += " a" + QByteArray::number(i) + "=\"1\"";
    return head + open + many + ">x</text>" + close;
}

void BM_HostileTemplateRefused(benchmark::State &state)
{
    const QByteArray xml = hostileTemplate(int(state.range(0)));
    static const char *const kNames[] = {"attribute defaults on 20 000 objects", "an entity shown 20 000 times",
                                         "150 000 attributes on one object"};
    state.SetLabel(kNames[state.range(0)]);
    for (auto _ : state) {
        vrep::Report r;
        QString err;
        if (vrep::readTemplate(xml, r, &err))
            state.SkipWithError("loaded");
    }
    state.SetBytesProcessed(state.iterations() * xml.size());
    peak(state);
}
BENCHMARK(BM_HostileTemplateRefused)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
