#pragma once
// The texts of a grid's cells, laid out once (internal to the grid).
//
// A cell shows its text cut at the right with "…" when it is wider than the cell, aligned in
// the cell and centred vertically: QPainter::drawText(rect, flags, QFontMetrics(font)
// .elidedText(text, Qt::ElideRight, rect.width())). Both steps shape the text again at every
// paint, and a page of a list paints hundreds of cells. CellTexts keeps the cut text and its
// shaped line for each text and width, and draws the line where drawText would, pixel for
// pixel; a repaint of the same texts (a refresh, a scroll back, a tick, a focus move) shapes
// nothing. Texts the fast way does not cover (line breaks, tabs, other alignments) go through
// drawText as before.

#include <QFont>
#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class QPainter;
class QRect;
class QTextLayout;

namespace vgrid {

class CellTexts {
public:
    CellTexts();
    ~CellTexts();
    CellTexts(const CellTexts &) = delete;
    CellTexts &operator=(const CellTexts &) = delete;

    // Draws text in rect as drawText(rect, flags, QFontMetrics(font).elidedText(text,
    // Qt::ElideRight, rect.width())) does, or with cut false as drawText(rect, flags, text). The
    // painter's font must be font (set by the caller). Returns the text as drawn (cut or whole).
    QString draw(QPainter *p, const QFont &font, const QRect &rect, int flags, const QString &text, bool cut = true);
    // Forgets every text (the cache also empties itself when it grows large).
    void clear();
    int size() const;

private:
    struct Entry;
    struct FontTexts;
    FontTexts &textsFor(QPainter *p, const QFont &font);
    static bool layOut(QPainter *p, const QString &text, Entry &e);
    std::vector<std::unique_ptr<FontTexts>> m_fonts;
};

} // namespace vgrid
