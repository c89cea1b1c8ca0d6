#pragma once
// Exports of prepared reports: PDF (fonts embedded), JPEG, GIF and BMP. Files are written
// whole or not at all. Image exports write one file per page: the first page under the given
// name, the next ones with "_2", "_3", ... before the extension.

#include "ReportEngine.h"

#include <QString>
#include <QStringList>

namespace vrep {

struct PdfOptions {
    QString title;
    QString creator = QStringLiteral("VEL");
    QString subject = QStringLiteral("VEL PDF export");
    int resolution = 600;
    PageProgress progress;    // told the pages written; false stops (the file is then not written)
    // Whether the text must read back from the file as printed (see PdfText.h); off, the file
    // keeps the maps the PDF engine wrote.
    bool textLayer = true;
};

enum class ImageFormat { Jpeg, Gif, Bmp };

bool exportPdf(const PreparedReport &report, const QString &path, const PdfOptions &opt = PdfOptions(),
               QString *error = nullptr);
// Writes the pages as images at dpi; the names of the written files go into *files.
bool exportImages(const PreparedReport &report, const QString &path, ImageFormat format, int dpi = 150,
                  int jpegQuality = 90, QStringList *files = nullptr, QString *error = nullptr);
// One page as an image (also used by the tests and the printer fallback).
QImage renderPageImage(const PreparedPage &page, int dpi);
// GIF through giflib (256 colours, quantised).
bool writeGif(const QImage &image, const QString &path, QString *error = nullptr);

ImageFormat imageFormatFromSuffix(const QString &suffix, bool *ok = nullptr);

} // namespace vrep
