// libFuzzer driver: prepared pages drawn through the preview's page view at assorted zooms and
// window sizes. The first four bytes choose the zoom (page width, whole page or a fixed zoom),
// the view's width and height and where it is scrolled to; the rest is a template, prepared
// against a small bill. No image the view draws may pass its bound of pixels.
// Seeds: fuzz/seeds/preview.
#include "platform/report/PreviewWindow.h"
#include "platform/report/ReportEngine.h"
#include "platform/report/TemplateIO.h"

#include <QApplication>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vrep;

namespace {

struct Fixture {
    Fixture()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new QApplication(argc, argv);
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
    QApplication *app = nullptr;
    QTemporaryDir dir;
    vdb::MemTable header, lines;
    DataSources sources;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Fixture fx;
    if (size < 4)
        return 0;
    const uint8_t zoom = data[0], width = data[1], height = data[2], scroll = data[3];
    Report r;
    QString err;
    if (!readTemplate(QByteArray(reinterpret_cast<const char *>(data + 4), int(size - 4)), r, &err, fx.dir.path()))
        return 0;
    PreparedReport out;
    if (!prepareReport(r, fx.sources, FunctionRegistry(), {}, out, &err))
        return 0;
    PageView v;
    v.setReport(&out);
    v.resize(100 + width * 8, 100 + height * 8);
    v.show();
    if (zoom < 64)
        v.setZoomMode(PageView::ZoomMode::PageWidth);
    else if (zoom < 128)
        v.setZoomMode(PageView::ZoomMode::WholePage);
    else
        v.setZoom(0.1 + (zoom - 128) / 127.0 * 7.9);
    v.horizontalScrollBar()->setValue(int(v.horizontalScrollBar()->maximum() * ((scroll & 0x0f) / 15.0)));
    v.verticalScrollBar()->setValue(int(v.verticalScrollBar()->maximum() * ((scroll >> 4) / 15.0)));
    v.viewport()->grab();
    if (v.largestImagePixels() > PageView::kMaxPageImagePixels)
        std::abort();   // the view drew an image past its bound
    return 0;
}
