#pragma once
// Painting prepared pages and template objects on any paint device: the preview, PDF
// files, images and the designer canvas all draw through here.

#include "ReportEngine.h"
#include "RichText.h"

#include <QPainter>

namespace vrep {

struct RenderOptions {
    double pixelsPerMm = 96 / 25.4;   // device pixels per millimetre
    QPointF origin;                   // device position of the page's top-left corner
    bool paintPaper = true;           // white page background
    QString highlight;                // text items containing it are marked (preview find)
    int highlightItem = -1;           // the item index of the current find hit (stronger mark)
    // The pictures rich text may show; renderPage takes the page's own when this is null.
    const RichTextPictures *pictures = nullptr;
    // When not empty, the part of the device being drawn (device coordinates): items wholly
    // outside it are skipped. Only a partial drawing (the preview's tiles) sets it.
    QRectF visible;
};

void renderPage(QPainter &p, const PreparedPage &page, const RenderOptions &opt);
// One object at a rectangle given in millimetres (used by the designer for template objects,
// checked tells how a check box is drawn, plainRichText draws a rich text as its words).
void renderObject(QPainter &p, const ReportObject &o, const QRectF &mmRect, const RenderOptions &opt,
                  bool checked = false, bool plainRichText = false);

// A text longer than this is drawn as far as its box shows it.
constexpr int kLongDrawnText = 4096;
// The start of a wrapped text that drawing it in box (device units, drawn with font and flags
// as QPainter::drawText takes them) shows, with a few lines below the box to spare: the whole
// text when it is short, not wrapped, or ends within the box. The work grows with what the box
// shows, not with the text.
QString drawnTextPart(const QString &text, const QFont &font, const QPaintDevice *device, const QRectF &box, int flags);

// Encodes barcode data; false with a reason when the data does not fit the symbology.
bool barcodeSymbologyKnown(const QString &name);
QStringList barcodeSymbologies();

} // namespace vrep
