/*
 * Renders prepared report pages into a PDF file or into one image file per page (JPEG, BMP or
 * GIF). PDF and GIF output is written to a hidden ".part" file beside the target, which is renamed
 * over the target only once complete. JPEG and BMP pages go through QSaveFile instead. A PDF is
 * drawn page by page with renderPage onto a QPdfWriter; when asked, the finished file is then
 * passed through PdfTextLayer, which may have some pages drawn again onto a TextRecorder before
 * the file is rewritten. A progress callback can stop a PDF export, and the partial file is then
 * deleted.
 */
#include "Export.h"
#include "PdfText.h"
#include "Renderer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTemporaryFile>
#include <gif_lib.h>
#include <vector>

namespace vrep {

namespace {

// QPageSize is given the portrait dimensions, and the orientation carries the rest. A 297×210 mm
// page becomes a 210×297 size marked Landscape. ExactMatch keeps custom sizes instead of letting
// them snap to a near standard size, and the zero margins make the paint area the whole sheet.
QPageLayout layoutFor(const PreparedPage &pg)
{
    const QSizeF s = pg.size;
    const bool land = s.width() > s.height();
    QPageSize ps(land ? QSizeF(s.height(), s.width()) : s, QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
    return QPageLayout(ps, land ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                       QPageLayout::Millimeter);
}

// A sibling temporary name in the same folder, renamed into place when whole.
QString tempSibling(const QString &path)
{
    QFileInfo fi(path);
    // For example "/out/r.pdf" gives "/out/.r.pdf.part". Because it sits in the same folder, the
    // later rename never crosses file systems.
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".part");
}

bool replaceWith(const QString &tmp, const QString &path, QString *error)
{
    // QFile::rename does not overwrite an existing file, so the target is removed first. If the
    // rename still fails, the temporary file is deleted and the error names the target path.
    QFile::remove(path);
    if (!QFile::rename(tmp, path)) {
        QFile::remove(tmp);
        if (error) *error = QStringLiteral("无法写入文件：") + path;
        return false;
    }
    return true;
}

// Index 0 keeps the path as given. Later pages insert "_n" before the last suffix, n being index +
// 1: "out/p.jpg" at index 2 gives "out/p_3.jpg", and "out/p" at index 1 gives "out/p_2".
QString pageFileName(const QString &path, int index)
{
    if (index == 0) return path;
    QFileInfo fi(path);
    const QString suffix = fi.suffix();
    const QString base = suffix.isEmpty() ? fi.filePath() : fi.filePath().left(fi.filePath().size() - suffix.size() - 1);
    return base + QStringLiteral("_%1").arg(index + 1) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

// Done covers both "nothing to correct" and "rewritten". Stopped means the progress callback
// returned false; Failed means the file could not be read or rewritten.
enum class TextFix { Done, Stopped, Failed };

// Every PDF is finished here: where a font's map would read glyphs back as other
// characters or as none (see PdfText.h), the pages that hold such glyphs are drawn once more
// onto a recorder of their text, until every one of them has been seen drawn, and the file is
// written again, whole, with maps made from what was drawn.
TextFix correctTextLayer(const QString &file, const PreparedReport &report, const QPaintDevice &writer,
                         const RenderOptions &ro, const PageProgress &progress)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) return TextFix::Failed;
    PdfTextLayer layer(in.readAll());
    in.close();
    if (!layer.needsCorrection()) return TextFix::Done;
    // Pages are drawn again only when the file's page count matches the report's. Otherwise
    // corrected() is built without any drawn pages.
    if (layer.pageCount() == report.pages.size()) {
        TextRecorder recorder(writer);
        QPainter p(&recorder);
        for (int i = 0; i < report.pages.size(); ++i) {
            if (!layer.pageNeeded(i)) continue;
            renderPage(p, report.pages[i], ro);
            layer.addDrawnPage(i, recorder.takeRuns());
            // The callback is given the full page count on each call, not the index of the page
            // just redrawn.
            if (progress && !progress(report.pages.size())) return TextFix::Stopped;
        }
    }
    const QByteArray fixed = layer.corrected();
    QSaveFile out(file);
    // QSaveFile replaces the file only on commit, so a short write or a failed commit leaves the
    // earlier version in place and reports Failed.
    if (!out.open(QIODevice::WriteOnly) || out.write(fixed) != fixed.size() || !out.commit()) return TextFix::Failed;
    return TextFix::Done;
}

} // namespace

bool exportPdf(const PreparedReport &report, const QString &path, const PdfOptions &opt, QString *error)
{
    if (report.pages.isEmpty()) {
        if (error) *error = QStringLiteral("没有可导出的页面");
        return false;
    }
    // The QPdfWriter lives in the inner block so it is destroyed, and the file closed, before
    // replaceWith renames it.
    const QString tmp = tempSibling(path);
    {
        QPdfWriter w(tmp);
        w.setResolution(opt.resolution);
        w.setCreator(opt.creator);
        w.setTitle(opt.title.isEmpty() ? opt.subject : opt.title);
        w.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
        // The first page's layout must be set before QPainter::begin opens that page. Each later
        // page sets its own layout just before newPage.
        w.setPageLayout(layoutFor(report.pages.first()));
        QPainter p;
        if (!p.begin(&w)) {
            QFile::remove(tmp);
            if (error) *error = QStringLiteral("无法创建PDF文件：") + path;
            return false;
        }
        RenderOptions ro;
        // Dots per inch become pixels per millimetre; at the default of 600 dpi this is about
        // 23.62.
        ro.pixelsPerMm = opt.resolution / 25.4;
        ro.paintPaper = false;
        for (int i = 0; i < report.pages.size(); ++i) {
            if (i > 0) {
                w.setPageLayout(layoutFor(report.pages[i]));
                w.newPage();
            }
            renderPage(p, report.pages[i], ro);
            // The callback receives the number of pages written so far. On false the painter is
            // ended first, so the writer finishes with the file before it is deleted.
            if (opt.progress && !opt.progress(i + 1)) {
                p.end();
                QFile::remove(tmp);
                if (error) *error = stoppedText();
                return false;
            }
        }
        p.end();
        // A zero-byte file after painting is treated as a writer failure rather than an empty
        // document.
        if (QFileInfo(tmp).size() == 0) {
            QFile::remove(tmp);
            if (error) *error = QStringLiteral("无法创建PDF文件：") + path;
            return false;
        }
        // The same writer and render options are passed on, so any redrawn page is laid out
        // exactly as it was painted.
        const TextFix fixed = opt.textLayer ? correctTextLayer(tmp, report, w, ro, opt.progress) : TextFix::Done;
        if (fixed != TextFix::Done) {
            QFile::remove(tmp);
            if (error) *error = fixed == TextFix::Stopped ? stoppedText() : QStringLiteral("无法创建PDF文件：") + path;
            return false;
        }
    }
    return replaceWith(tmp, path, error);
}

QImage renderPageImage(const PreparedPage &page, int dpi)
{
    const double ppm = dpi / 25.4;
    // Pixel size is millimetres times dpi / 25.4, rounded, and never below 1. An A4 width of 210
    // mm at 150 dpi gives 210 × 5.906 ≈ 1240 px.
    QImage img(qMax(1, int(std::lround(page.size.width() * ppm))), qMax(1, int(std::lround(page.size.height() * ppm))),
               QImage::Format_RGB32);
    // The same resolution in dots per metre (150 dpi ≈ 5906) is stored in the image, so saved
    // files carry their dpi.
    const int dpm = int(std::lround(dpi / 0.0254));
    img.setDotsPerMeterX(dpm);
    img.setDotsPerMeterY(dpm);
    // Format_RGB32 starts with undefined pixels, so the white background is laid down before
    // painting.
    img.fill(Qt::white);
    QPainter p(&img);
    RenderOptions ro;
    ro.pixelsPerMm = ppm;
    renderPage(p, page, ro);
    p.end();
    return img;
}

bool writeGif(const QImage &image, const QString &path, QString *error)
{
    // RGB888 stores three bytes per pixel in R, G, B order. This lets each scan line be split into
    // the three separate planes that GifQuantizeBuffer expects.
    const QImage src = image.convertToFormat(QImage::Format_RGB888);
    const int w = src.width(), h = src.height();
    std::vector<GifByteType> r(size_t(w) * h), g(size_t(w) * h), b(size_t(w) * h), out(size_t(w) * h);
    for (int y = 0; y < h; ++y) {
        const uchar *line = src.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * w + x;
            r[i] = line[3 * x];
            g[i] = line[3 * x + 1];
            b[i] = line[3 * x + 2];
        }
    }
    // This is both input and output: the quantiser may report fewer colours than the 256
    // requested. The palette is allocated at 256 either way.
    int colors = 256;
    ColorMapObject *map = GifMakeMapObject(colors, nullptr);
    if (!map) {
        if (error) *error = QStringLiteral("GIF 调色板创建失败");
        return false;
    }
    if (GifQuantizeBuffer(unsigned(w), unsigned(h), &colors, r.data(), g.data(), b.data(), out.data(), map->Colors)
        == GIF_ERROR) {
        GifFreeMapObject(map);
        if (error) *error = QStringLiteral("GIF 颜色量化失败");
        return false;
    }
    const QString tmp = tempSibling(path);
    int err = 0;
    GifFileType *gif = EGifOpenFileName(QFile::encodeName(tmp).constData(), false, &err);
    if (!gif) {
        GifFreeMapObject(map);
        if (error) *error = QStringLiteral("无法写入文件：") + path;
        return false;
    }
    // A global palette with 8-bit colour resolution and background index 0 is used, and the image
    // descriptor has no local map. Rows are written until the first error.
    bool ok = EGifPutScreenDesc(gif, w, h, 8, 0, map) != GIF_ERROR
              && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_ERROR;
    for (int y = 0; ok && y < h; ++y) ok = EGifPutLine(gif, out.data() + size_t(y) * w, w) != GIF_ERROR;
    // EGifCloseFile is called on every path, because giflib releases the handle there even after a
    // failed write.
    if (EGifCloseFile(gif, &err) == GIF_ERROR) ok = false;
    GifFreeMapObject(map);
    if (!ok) {
        QFile::remove(tmp);
        if (error) *error = QStringLiteral("无法写入文件：") + path;
        return false;
    }
    return replaceWith(tmp, path, error);
}

ImageFormat imageFormatFromSuffix(const QString &suffix, bool *ok)
{
    // Matching ignores case. An unknown suffix returns Jpeg with *ok set to false, so callers must
    // check ok to tell a real JPEG apart.
    const QString s = suffix.toLower();
    if (ok) *ok = true;
    if (s == QLatin1String("jpg") || s == QLatin1String("jpeg")) return ImageFormat::Jpeg;
    if (s == QLatin1String("gif")) return ImageFormat::Gif;
    if (s == QLatin1String("bmp")) return ImageFormat::Bmp;
    if (ok) *ok = false;
    return ImageFormat::Jpeg;
}

bool exportImages(const PreparedReport &report, const QString &path, ImageFormat format, int dpi, int jpegQuality,
                  QStringList *files, QString *error)
{
    if (report.pages.isEmpty()) {
        if (error) *error = QStringLiteral("没有可导出的页面");
        return false;
    }
    // Export stops at the first failing page. Files written for earlier pages stay on disk and are
    // already listed in *files.
    for (int i = 0; i < report.pages.size(); ++i) {
        const QString name = pageFileName(path, i);
        const QImage img = renderPageImage(report.pages[i], dpi);
        bool ok = false;
        if (format == ImageFormat::Gif) {
            ok = writeGif(img, name, error);
        } else {
            QSaveFile f(name);
            if (f.open(QIODevice::WriteOnly)) {
                // If save fails, commit is skipped and QSaveFile discards its temporary data,
                // leaving any old file untouched. A quality of -1 asks Qt for its default for BMP.
                ok = img.save(&f, format == ImageFormat::Jpeg ? "JPEG" : "BMP", format == ImageFormat::Jpeg ? jpegQuality : -1)
                     && f.commit();
            }
            // The GIF branch has already set its own message inside writeGif, so only this branch
            // fills it here.
            if (!ok && error) *error = QStringLiteral("无法写入文件：") + name;
        }
        if (!ok) return false;
        if (files) *files << name;
    }
    return true;
}

} // namespace vrep
