#pragma once
// Tool icons of the preview and the designer, drawn in code so that they look the same on
// every desktop (no icon theme needed).

#include <QIcon>
#include <QString>

namespace vrep {

// Names: print, export, pdf, pagesetup, find, zoomin, zoomout, pagewidth, wholepage, first,
// prev, next, last, close, save, undo, redo, cut, copy, paste, delete, preview, text, line,
// rect, picture, barcode, checkbox, richtext, band, select, alignleft, aligncenter,
// alignright, aligntop, alignmiddle, alignbottom, bold, italic, underline, frameall,
// framenone, frameleft, frametop, frameright, framebottom, front, back, design.
QIcon reportIcon(const QString &name);

} // namespace vrep
