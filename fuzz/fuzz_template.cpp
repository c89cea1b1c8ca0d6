// libFuzzer driver: the report template reader on any bytes, then what the program does with
// a template it accepts: written back and read again, prepared against a small bill, its texts
// gathered for finding and its first pages drawn (rich text laid out and painted with the
// template's pictures). Seeds: fuzz/seeds/template.
#include "platform/report/ReportEngine.h"
#include "platform/report/Renderer.h"
#include "platform/report/TemplateIO.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vrep;

namespace {

struct Fixture {
    Fixture()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QGuiApplication(argc, argv);
        header.addField(QStringLiteral("单据编号"), vdb::FieldType::Text);
        header.addField(QStringLiteral("实际金额"), vdb::FieldType::Number);
        header.appendRaw({QStringLiteral("XS-1"), 12.5});
        lines.addField(QStringLiteral("名称"), vdb::FieldType::Text);
        lines.addField(QStringLiteral("金额"), vdb::FieldType::Number);
        for (int i = 0; i < 3; ++i)
            lines.appendRaw({QStringLiteral("写真%1").arg(i), 10.0 * i});
        sources.set(QStringLiteral("frxDBDataset1"), &header);
        sources.set(QStringLiteral("frxDBDataset2"), &lines);
    }
    int argc = 1;
    char name[8] = "fuzz";
    char *argv[2] = {name, nullptr};
    QGuiApplication *app = nullptr;
    QTemporaryDir dir;   // the template's folder: pictures named by relative paths are looked for here
    vdb::MemTable header, lines;
    DataSources sources;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fx;
    Report r;
    QString err;
    if (!readTemplate(QByteArray(reinterpret_cast<const char *>(data), int(size)), r, &err, fx.dir.path())) {
        if (err.isEmpty())
            std::abort();   // a refusal always says why
        return 0;
    }
    Report again;
    if (!readTemplate(writeTemplate(r), again, &err, fx.dir.path()))
        std::abort();   // what the program writes it reads back
    PreparedReport out;
    if (!prepareReport(r, fx.sources, FunctionRegistry(), {}, out, &err))
        return 0;
    out.allText();
    // The first pages, small: the layout of rich text depends on millimetres, not on pixels.
    QImage img(200, 200, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < out.pages.size() && i < 3; ++i) {
        const PreparedPage &page = out.pages[i];
        img.fill(Qt::white);
        QPainter p(&img);
        RenderOptions ro;
        ro.pixelsPerMm = 200 / std::max(page.size.width(), page.size.height());
        renderPage(p, page, ro);
    }
    return 0;
}
