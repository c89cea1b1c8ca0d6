#include "platform/grid/GridText.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QRect>
#include <QTextLayout>
#include <utility>

namespace vgrid {

namespace {

// At most this many texts of one font are kept, in two halves: the texts of the pages lately
// shown, and those of the pages before, which a text of a new page is taken back from (a
// customer's name, a date, a state, an amount that comes again). When the newer half is full
// the older one goes. A page of a wide list (30 rows of 30 columns) fits in a half, and a list
// that runs for days stays within a few MiB (a laid-out text takes about 1 to 2 KiB).
constexpr int kMaxTexts = 2048;

// One line of plain text: what drawText lays out as a single line, as given.
bool isPlainLine(const QString &s)
{
    for (const QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == 0x7F || u == 0x9C || u == QChar::LineSeparator || u == QChar::ParagraphSeparator)
            return false;
    }
    return true;
}

} // namespace

struct CellTexts::Entry {
    QString shown;                          // the text after the cut
    std::unique_ptr<QTextLayout> layout;    // its shaped line; null: drawn by drawText
    qreal height = 0;                       // ascent + descent
    qreal width = 0;                        // natural width
    qreal advance = 0;                      // horizontal advance
};

struct CellTexts::FontTexts {
    QFont metricsFont;                      // the font the cut is measured with
    QFont layoutFont;                       // the painter's font the lines are shaped with
    int dpi = 0;
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QHash<std::pair<QString, int>, std::shared_ptr<Entry>> entries;   // by text and width
    QHash<std::pair<QString, int>, std::shared_ptr<Entry>> older;     // the half before
};

// Lays text out as drawText lays out a single line (left to right in the painter's direction,
// on a line too wide to wrap) into e; false when it does not make one line.
bool CellTexts::layOut(QPainter *p, const QString &text, Entry &e)
{
    auto layout = std::make_unique<QTextLayout>(text, p->font());
    QTextOption option;
    option.setTextDirection(p->layoutDirection());
    option.setAlignment(Qt::AlignLeft);
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) {
        line.setLineWidth(0x01000000);
        line.setPosition(QPointF(0, 0));
    }
    layout->endLayout();
    if (!line.isValid() || layout->lineCount() != 1 || line.textLength() != text.size())
        return false;
    e.height = line.ascent() + line.descent();
    e.width = line.naturalTextWidth();
    e.advance = line.horizontalAdvance();
    e.layout = std::move(layout);
    return true;
}

CellTexts::CellTexts() = default;
CellTexts::~CellTexts() = default;

void CellTexts::clear()
{
    m_fonts.clear();
}

int CellTexts::size() const
{
    int n = 0;
    for (const auto &f : m_fonts)
        n += int(f->entries.size() + f->older.size());
    return n;
}

CellTexts::FontTexts &CellTexts::textsFor(QPainter *p, const QFont &font)
{
    const QFont &painterFont = p->font();
    const int dpi = p->device() ? p->device()->logicalDpiY() : 0;
    const Qt::LayoutDirection direction = p->layoutDirection();
    for (const auto &f : m_fonts)
        if (f->dpi == dpi && f->direction == direction && f->metricsFont == font && f->layoutFont == painterFont)
            return *f;
    auto f = std::make_unique<FontTexts>();
    f->metricsFont = font;
    f->layoutFont = painterFont;
    f->dpi = dpi;
    f->direction = direction;
    m_fonts.push_back(std::move(f));
    return *m_fonts.back();
}

QString CellTexts::draw(QPainter *p, const QFont &font, const QRect &rect, int flags, const QString &text, bool cut)
{
    const int h = flags & Qt::AlignHorizontal_Mask;
    const bool plainFlags = (flags & ~Qt::AlignHorizontal_Mask) == Qt::AlignVCenter
                            && (h == 0 || h == Qt::AlignLeft || h == Qt::AlignRight || h == Qt::AlignHCenter);
    if (!plainFlags) {
        const QString shown = cut ? QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width()) : text;
        p->drawText(rect, flags, shown);
        return shown;
    }
    FontTexts &texts = textsFor(p, font);
    // Whole texts are kept apart from cut ones: under no width.
    const std::pair<QString, int> key(text, cut ? rect.width() : -1);
    std::shared_ptr<Entry> e = texts.entries.value(key);
    if (!e) {
        if (texts.entries.size() >= kMaxTexts / 2) {
            texts.older = std::move(texts.entries);
            texts.entries.clear();
        }
        e = texts.older.take(key);
        if (!e) {
            e = std::make_shared<Entry>();
            // A text that fits is shown whole: its own line tells, so it is shaped once. Trailing
            // blanks count in the cut's measure but not in the line's width: such texts are
            // measured by the cut itself.
            const bool plain = !text.isEmpty() && isPlainLine(text) && !text.back().isSpace();
            if (!cut) {
                e->shown = text;
                if (!plain || !layOut(p, text, *e))
                    e->layout.reset();
            } else if (plain && layOut(p, text, *e) && (text.size() <= 1 || e->width <= rect.width())) {
                e->shown = text;
            } else {
                e->layout.reset();
                e->shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, rect.width());
                if (!e->shown.isEmpty() && isPlainLine(e->shown))
                    layOut(p, e->shown, *e);
            }
        }
        texts.entries.insert(key, e);
    }
    if (e->shown.isEmpty())
        return e->shown;
    if (!e->layout) {
        p->drawText(rect, flags, e->shown);
        return e->shown;
    }
    // Where drawText puts the line: centred on its ascent and descent, aligned by its width;
    // clipped to the cell only when it does not fit.
    const QRectF r(rect);
    const qreal yoff = (r.height() - e->height) / 2;
    qreal xoff = 0;
    if (h & Qt::AlignRight)
        xoff = r.width() - e->width;
    else if (h & Qt::AlignHCenter)
        xoff = (r.width() - e->width) / 2;
    const bool clip = !r.contains(QRectF(r.x() + xoff, r.y() + yoff, e->width, e->height));
    xoff = 0;
    if (h & Qt::AlignRight)
        xoff = r.width() - e->advance;
    else if (h & Qt::AlignHCenter)
        xoff = (r.width() - e->advance) / 2;
    if (clip) {
        p->save();
        p->setClipRect(r, Qt::IntersectClip);
    }
    e->layout->lineAt(0).draw(p, QPointF(r.x() + xoff, r.y() + yoff));
    if (clip)
        p->restore();
    return e->shown;
}

} // namespace vgrid
