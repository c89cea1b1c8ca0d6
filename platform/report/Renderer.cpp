#include "Renderer.h"
#include "Fonts.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QRegularExpression>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <zint.h>

namespace vrep {

namespace {

struct Symb { const char *name; int id; };
const Symb kSymbologies[] = {
    {"code128", BARCODE_CODE128}, {"code39", BARCODE_CODE39}, {"ean13", BARCODE_EANX},
    {"ean8", BARCODE_EANX}, {"upca", BARCODE_UPCA}, {"itf14", BARCODE_ITF14},
    {"qrcode", BARCODE_QRCODE}, {"datamatrix", BARCODE_DATAMATRIX}, {"pdf417", BARCODE_PDF417},
    {"code93", BARCODE_CODE93}, {"codabar", BARCODE_CODABAR},
};

int symbologyId(const QString &name)
{
    for (const auto &s : kSymbologies)
        if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) return s.id;
    return BARCODE_CODE128;
}

Qt::PenStyle penStyle(LineStyle s)
{
    switch (s) {
    case LineStyle::Dash: return Qt::DashLine;
    case LineStyle::Dot: return Qt::DotLine;
    default: return Qt::SolidLine;
    }
}

double deviceDpi(QPainter &p)
{
    return p.device() ? p.device()->logicalDpiY() : 96.0;
}

QRectF toDevice(const QRectF &mm, const RenderOptions &o)
{
    return QRectF(o.origin.x() + mm.x() * o.pixelsPerMm, o.origin.y() + mm.y() * o.pixelsPerMm,
                  mm.width() * o.pixelsPerMm, mm.height() * o.pixelsPerMm);
}

QPen makePen(double widthMm, const QColor &c, LineStyle s, const RenderOptions &o)
{
    QPen pen(c.isValid() ? c : QColor(Qt::black));
    pen.setWidthF(std::max(0.5, widthMm * o.pixelsPerMm));
    pen.setStyle(penStyle(s));
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

void drawLineStyled(QPainter &p, const QPointF &a, const QPointF &b, double widthMm, const QColor &c, LineStyle s,
                    const RenderOptions &o)
{
    if (s == LineStyle::Double) {
        QPen pen = makePen(widthMm, c, LineStyle::Solid, o);
        p.setPen(pen);
        const QPointF d = b - a;
        const double len = std::hypot(d.x(), d.y());
        if (len <= 0) return;
        const QPointF n(-d.y() / len, d.x() / len);
        const QPointF off = n * std::max(1.0, widthMm * o.pixelsPerMm * 1.5);
        p.drawLine(a + off, b + off);
        p.drawLine(a - off, b - off);
        return;
    }
    p.setPen(makePen(widthMm, c, s, o));
    p.drawLine(a, b);
}

void drawFrame(QPainter &p, const QRectF &r, const FrameSpec &f, const RenderOptions &o)
{
    if (!f.any()) return;
    if (f.left) drawLineStyled(p, r.topLeft(), r.bottomLeft(), f.width, f.color, f.style, o);
    if (f.top) drawLineStyled(p, r.topLeft(), r.topRight(), f.width, f.color, f.style, o);
    if (f.right) drawLineStyled(p, r.topRight(), r.bottomRight(), f.width, f.color, f.style, o);
    if (f.bottom) drawLineStyled(p, r.bottomLeft(), r.bottomRight(), f.width, f.color, f.style, o);
}

int alignFlags(const ReportObject &o)
{
    int f = 0;
    switch (o.halign) {
    case HAlign::Left: f |= Qt::AlignLeft; break;
    case HAlign::Center: f |= Qt::AlignHCenter; break;
    case HAlign::Right: f |= Qt::AlignRight; break;
    case HAlign::Justify: f |= Qt::AlignJustify; break;
    }
    switch (o.valign) {
    case VAlign::Top: f |= Qt::AlignTop; break;
    case VAlign::Center: f |= Qt::AlignVCenter; break;
    case VAlign::Bottom: f |= Qt::AlignBottom; break;
    }
    if (o.wordWrap) f |= Qt::TextWordWrap;
    return f;
}

// A figure (an amount, a quantity, a total) is never cut by its box. One that is wider than a
// box of one line is drawn on that line in a smaller font, down to kMinFigurePt points; one
// still wider at that size is drawn whole past the box's edges. A figure is a text of digits
// with its sign, separators and currency mark, or the one-line text of a number-formatted
// object. Figures that fit are drawn as they always were.
constexpr double kMinFigurePt = 4.0;

enum class Figure { None, Bare, InText };

Figure figureKind(const ReportObject &o, const QString &text)
{
    // no figure is that long; the pattern would take a long text's square to refuse it
    constexpr int kMaxFigureChars = 256;
    if (text.size() > kMaxFigureChars || text.contains(QLatin1Char('\n'))) return Figure::None;
    static const QRegularExpression figure(
        QStringLiteral("^\\s*[-+(]?\\s*[¥￥$]?\\s*[-+]?[\\d,]*\\.?\\d+\\s*[)%]?\\s*$"));
    if (figure.match(text).hasMatch()) return Figure::Bare;
    static const QRegularExpression digit(QStringLiteral("\\d"));
    return o.format.kind == FormatKind::Number && text.contains(digit) ? Figure::InText : Figure::None;
}

// Draws text when it is a figure too wide for inner (device units) and returns true; false,
// drawing nothing, for any other text. The painter's font is left as it was.
bool drawWideFigure(QPainter &p, const ReportObject &o, const QString &text, const QRectF &inner,
                    const RenderOptions &opt)
{
    const Figure kind = text.isEmpty() ? Figure::None : figureKind(o, text);
    if (kind == Figure::None) return false;
    const double dpi = deviceDpi(p);
    const QFont base = makeDeviceFont(o.font, opt.pixelsPerMm, dpi);
    const QFontMetricsF bm(base, p.device());
    const double need = bm.horizontalAdvance(text);
    if (need <= inner.width()) return false;
    // a number-formatted text in a box of more than one line wraps as before
    if (kind == Figure::InText && inner.height() >= 2 * bm.height()) return false;
    FontSpec small = o.font;
    small.size = std::max(kMinFigurePt, o.font.size * std::max(0.0, inner.width()) / need);
    QFont f = makeDeviceFont(small, opt.pixelsPerMm, dpi);
    // the sizes a font takes are not continuous: step down until the figure fits
    for (int i = 0; i < 20 && small.size > kMinFigurePt
                    && QFontMetricsF(f, p.device()).horizontalAdvance(text) > inner.width();
         ++i) {
        small.size = std::max(kMinFigurePt, small.size * 0.97);
        f = makeDeviceFont(small, opt.pixelsPerMm, dpi);
    }
    p.save();
    p.setFont(f);
    p.setPen(o.font.color.isValid() ? o.font.color : QColor(Qt::black));
    p.drawText(inner, (alignFlags(o) & ~Qt::TextWordWrap) | Qt::TextDontClip | Qt::TextSingleLine, text);
    p.restore();
    return true;
}

} // namespace

QString drawnTextPart(const QString &text, const QFont &font, const QPaintDevice *device, const QRectF &box, int flags)
{
    // Without wrapping a line shows as far as its alignment takes it: drawn whole.
    if (text.size() <= kLongDrawnText || !(flags & Qt::TextWordWrap) || box.height() <= 0) return text;
    // Laid out the way QPainter::drawText lays out a clipped text, on a piece of the text that
    // grows four times each round; the lines of a piece are those of the whole text, except
    // for its last one, which the rest of the text may change.
    const QFontMetricsF fm(font, const_cast<QPaintDevice *>(device));
    const double leading = fm.leading();
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    for (qsizetype piece = kLongDrawnText;; piece *= 4) {
        if (piece >= text.size()) return text;
        qsizetype cut = piece;
        if (text.at(cut - 1).isHighSurrogate()) --cut;
        QString part = text.left(cut);
        part.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(part, font, const_cast<QPaintDevice *>(device));
        layout.setTextOption(option);
        layout.beginLayout();
        double height = 0;
        int below = 0;   // lines laid below the box
        qsizetype end = -1;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(box.width());
            height = std::ceil(height + leading) + line.height();
            if (height >= box.height() && ++below > 2) {
                end = line.textStart() + line.textLength();
                break;
            }
        }
        layout.endLayout();
        // well before the piece's end, where the rest of the text changes no line break
        if (end >= 0 && end + 64 < part.size()) return text.left(end);
    }
}

namespace {

void drawText(QPainter &p, const ReportObject &o, const QString &text, const QRectF &dr, const RenderOptions &opt)
{
    if (text.isEmpty()) return;
    const double pad = o.padding * opt.pixelsPerMm;
    QRectF inner = dr.adjusted(pad, pad * 0.4, -pad, -pad * 0.4);
    p.save();
    p.setFont(makeDeviceFont(o.font, opt.pixelsPerMm, deviceDpi(p)));
    p.setPen(o.font.color.isValid() ? o.font.color : QColor(Qt::black));
    const int rot = int(std::lround(o.rotation)) % 360;
    if (rot == 90 || rot == 270 || rot == -90) {
        p.translate(inner.center());
        p.rotate(rot == 90 ? -90 : 90);
        inner = QRectF(-inner.height() / 2, -inner.width() / 2, inner.height(), inner.width());
    } else if (rot == 180) {
        p.translate(inner.center());
        p.rotate(180);
        inner = QRectF(-inner.width() / 2, -inner.height() / 2, inner.width(), inner.height());
    }
    if (!drawWideFigure(p, o, text, inner, opt)) {
        p.setClipRect(inner.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
        p.drawText(inner, alignFlags(o), drawnTextPart(text, p.font(), p.device(), inner, alignFlags(o)));
    }
    p.restore();
}

void drawRich(QPainter &p, const ReportObject &o, const QString &text, const QRectF &dr, const RenderOptions &opt,
              bool plain)
{
    const double pad = o.padding * opt.pixelsPerMm;
    const QRectF inner = dr.adjusted(pad, pad, -pad, -pad);
    // The document lays out in 96-dpi pixels; scale them onto the device.
    const double scale = opt.pixelsPerMm * 25.4 / 96.0;
    RichTextDocument d(opt.pictures);
    d.setDefaultFont(makeFont(o.font));
    d.setDocumentMargin(0);
    if (plain) d.setRichTextAsPlain(text, inner.width() / scale);
    else d.setRichText(text, inner.width() / scale);
    p.save();
    p.setClipRect(inner, Qt::IntersectClip);
    p.translate(inner.topLeft());
    p.scale(scale, scale);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette.setColor(QPalette::Text, o.font.color);
    d.documentLayout()->draw(&p, ctx);
    p.restore();
}

void drawBarcode(QPainter &p, const ReportObject &o, const QString &text, const QRectF &dr, const RenderOptions &opt)
{
    const QByteArray data = text.toUtf8();
    zint_symbol *sym = ZBarcode_Create();
    if (!sym) return;
    sym->symbology = symbologyId(o.symbology);
    sym->input_mode = UNICODE_MODE;
    sym->show_hrt = o.showText ? 1 : 0;
    sym->output_options = 0;
    int err = data.isEmpty() ? ZINT_ERROR_INVALID_DATA
                             : ZBarcode_Encode(sym, reinterpret_cast<const unsigned char *>(data.constData()), data.size());
    if (err < ZINT_ERROR) err = ZBarcode_Buffer_Vector(sym, 0);
    if (err >= ZINT_ERROR || !sym->vector) {
        p.save();
        p.setPen(QPen(Qt::gray, 1, Qt::DashLine));
        p.drawRect(dr);
        p.setPen(Qt::red);
        FontSpec fs = o.font;
        fs.size = 7;
        p.setFont(makeDeviceFont(fs, opt.pixelsPerMm, deviceDpi(p)));
        p.drawText(dr, Qt::AlignCenter | Qt::TextWordWrap,
                   data.isEmpty() ? QStringLiteral("条码") : QString::fromUtf8(sym->errtxt));
        p.restore();
        ZBarcode_Delete(sym);
        return;
    }
    const zint_vector *v = sym->vector;
    double sx = dr.width() / v->width;
    double sy = dr.height() / v->height;
    const bool square = sym->symbology == BARCODE_QRCODE || sym->symbology == BARCODE_DATAMATRIX;
    QPointF off = dr.topLeft();
    if (square) {
        const double s = std::min(sx, sy);
        sx = sy = s;
        off += QPointF((dr.width() - v->width * s) / 2, (dr.height() - v->height * s) / 2);
    }
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const zint_vector_rect *r = v->rectangles; r; r = r->next)
        p.drawRect(QRectF(off.x() + r->x * sx, off.y() + r->y * sy, r->width * sx, r->height * sy));
    if (o.showText) {
        p.setPen(Qt::black);
        for (const zint_vector_string *s = v->strings; s; s = s->next) {
            FontSpec fs = o.font;
            fs.size = std::max(5.0, s->fsize * sy / opt.pixelsPerMm / 25.4 * 72 * 0.9);
            p.setFont(makeDeviceFont(fs, opt.pixelsPerMm, deviceDpi(p)));
            const QString txt = QString::fromUtf8(reinterpret_cast<const char *>(s->text));
            const double cx = off.x() + s->x * sx;
            const double by = off.y() + s->y * sy;
            const double w = s->width * sx;
            p.drawText(QRectF(cx - w / 2 - 20, by - s->fsize * sy, w + 40, s->fsize * sy * 1.3),
                       Qt::AlignHCenter | Qt::AlignBottom, txt);
        }
    }
    p.restore();
    ZBarcode_Delete(sym);
}

void drawCheck(QPainter &p, const ReportObject &o, const QRectF &dr, bool checked, const RenderOptions &opt)
{
    const double side = std::min(dr.width(), dr.height());
    const QRectF box(dr.center().x() - side / 2, dr.center().y() - side / 2, side, side);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(makePen(o.lineWidth, Qt::black, LineStyle::Solid, opt));
    p.drawRect(box);
    if (checked) {
        QPen pen = makePen(std::max(0.3, o.lineWidth * 1.5), Qt::black, LineStyle::Solid, opt);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const QRectF in = box.adjusted(side * 0.2, side * 0.2, -side * 0.2, -side * 0.2);
        if (o.crossStyle) {
            p.drawLine(in.topLeft(), in.bottomRight());
            p.drawLine(in.topRight(), in.bottomLeft());
        } else {
            QPolygonF tick;
            tick << QPointF(in.left(), in.top() + in.height() * 0.55)
                 << QPointF(in.left() + in.width() * 0.4, in.bottom())
                 << QPointF(in.right(), in.top());
            p.drawPolyline(tick);
        }
    }
    p.restore();
}

} // namespace

bool barcodeSymbologyKnown(const QString &name)
{
    for (const auto &s : kSymbologies)
        if (name.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) return true;
    return false;
}

QStringList barcodeSymbologies()
{
    QStringList l;
    for (const auto &s : kSymbologies) l << QString::fromLatin1(s.name);
    return l;
}

namespace {

// One object with its text (the template's text, or a prepared item's filled text).
void drawObject(QPainter &p, const ReportObject &o, const QString &text, const QRectF &mmRect, const RenderOptions &opt,
                bool checked, bool plainRichText = false)
{
    const QRectF dr = toDevice(mmRect, opt);
    switch (o.type) {
    case ObjectType::Text:
        if (o.fill.isValid()) p.fillRect(dr, o.fill);
        drawText(p, o, text, dr, opt);
        drawFrame(p, dr, o.frame, opt);
        break;
    case ObjectType::RichText:
        if (o.fill.isValid()) p.fillRect(dr, o.fill);
        drawRich(p, o, text, dr, opt, plainRichText);
        drawFrame(p, dr, o.frame, opt);
        break;
    case ObjectType::Line: {
        const QPointF a = o.diagonalUp ? dr.bottomLeft() : dr.topLeft();
        const QPointF b = o.diagonalUp ? dr.topRight() : dr.bottomRight();
        drawLineStyled(p, a, b, o.lineWidth, o.lineColor, o.lineStyle, opt);
        break;
    }
    case ObjectType::Rect: {
        p.save();
        p.setBrush(o.fill.isValid() ? QBrush(o.fill) : QBrush(Qt::NoBrush));
        if (o.lineWidth > 0) p.setPen(makePen(o.lineWidth, o.lineColor, o.lineStyle, opt));
        else p.setPen(Qt::NoPen);
        if (o.shape == ShapeKind::Ellipse) p.drawEllipse(dr);
        else if (o.shape == ShapeKind::RoundRect) p.drawRoundedRect(dr, 2 * opt.pixelsPerMm, 2 * opt.pixelsPerMm);
        else p.drawRect(dr);
        p.restore();
        break;
    }
    case ObjectType::Picture:
        if (!o.image.isNull()) {
            QRectF target = dr;
            if (o.keepAspect) {
                const QSizeF s = QSizeF(o.image.size()).scaled(dr.size(), Qt::KeepAspectRatio);
                target = QRectF(dr.center().x() - s.width() / 2, dr.center().y() - s.height() / 2, s.width(), s.height());
            }
            p.save();
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(target, o.image);
            p.restore();
        }
        break;
    case ObjectType::Barcode:
        drawBarcode(p, o, text, dr, opt);
        break;
    case ObjectType::CheckBox:
        drawCheck(p, o, dr, checked, opt);
        break;
    }
}

// Paints the items of one page the way drawObject paints each, with less asked of the
// device: the cell frames of a page are gathered and stroked together (one batch of lines per
// pen), the font is set only when it changes, and a text that fits its box is drawn without
// a clip of its own. A PDF page then holds one path of frame lines instead of a pen change,
// a saved state and a clip path per cell. Frames gathered so far are stroked before anything
// that could paint over them (a filled box, a picture, a shape), so what overlaps what stays.
class PagePainter {
public:
    PagePainter(QPainter &p, const RenderOptions &opt) : m_p(p), m_opt(opt) {}
    ~PagePainter() { flush(); }

    void item(const PreparedItem &it, bool highlight, bool current)
    {
        const ReportObject &o = it.object();
        if (highlight) {
            flush();
            m_p.fillRect(toDevice(it.geom, m_opt), current ? QColor(255, 160, 0, 150) : QColor(255, 235, 59, 110));
        }
        if (o.type != ObjectType::Text || (o.frame.any() && o.frame.style == LineStyle::Double)) {
            flush();
            m_fontSet = false;   // the object may change the painter's font
            drawObject(m_p, o, it.text, it.geom, m_opt, it.checked, it.plainRichText);
            return;
        }
        const QRectF dr = toDevice(it.geom, m_opt);
        if (o.fill.isValid()) {
            flush();
            m_p.fillRect(dr, o.fill);
        }
        text(o, it.text, dr);
        if (o.frame.any()) frame(dr, o.frame);
    }

    // Strokes the frame lines gathered so far.
    void flush()
    {
        for (Batch &b : m_batches) {
            if (b.lines.isEmpty()) continue;
            m_p.setPen(makePen(b.width, b.color, b.style, m_opt));
            m_p.drawLines(b.lines);
            b.lines.clear();
        }
    }

private:
    struct Batch {
        double width;
        QColor color;
        LineStyle style;
        QVector<QLineF> lines;
    };

    QVector<QLineF> &linesFor(const FrameSpec &f)
    {
        for (Batch &b : m_batches)
            if (b.width == f.width && b.color == f.color && b.style == f.style) return b.lines;
        m_batches.append(Batch{f.width, f.color, f.style, {}});
        return m_batches.last().lines;
    }

    void frame(const QRectF &r, const FrameSpec &f)
    {
        QVector<QLineF> &l = linesFor(f);
        if (f.left) l.append(QLineF(r.topLeft(), r.bottomLeft()));
        if (f.top) l.append(QLineF(r.topLeft(), r.topRight()));
        if (f.right) l.append(QLineF(r.topRight(), r.bottomRight()));
        if (f.bottom) l.append(QLineF(r.bottomLeft(), r.bottomRight()));
    }

    void text(const ReportObject &o, const QString &text, const QRectF &dr)
    {
        if (text.isEmpty()) return;
        const int rot = int(std::lround(o.rotation)) % 360;
        if (rot != 0) {
            m_fontSet = false;
            drawText(m_p, o, text, dr, m_opt);
            return;
        }
        if (!m_fontSet || m_font != o.font) {
            m_font = o.font;
            m_fontSet = true;
            m_p.setFont(makeDeviceFont(o.font, m_opt.pixelsPerMm, deviceDpi(m_p)));
            m_metrics = QFontMetricsF(m_p.font(), m_p.device());
        }
        const double pad = o.padding * m_opt.pixelsPerMm;
        const QRectF inner = dr.adjusted(pad, pad * 0.4, -pad, -pad * 0.4);
        m_p.setPen(o.font.color.isValid() ? o.font.color : QColor(Qt::black));
        // One line that fits its box needs no clip: nothing of it lies outside.
        const bool fits = text.size() <= kLongDrawnText && !text.contains(QLatin1Char('\n'))
                          && m_metrics.height() <= inner.height() && m_metrics.horizontalAdvance(text) <= inner.width();
        if (fits) {
            m_p.drawText(inner, alignFlags(o), text);
            return;
        }
        if (drawWideFigure(m_p, o, text, inner, m_opt)) return;
        m_p.save();
        m_p.setClipRect(inner.adjusted(-1, -1, 1, 1), Qt::IntersectClip);
        m_p.drawText(inner, alignFlags(o), drawnTextPart(text, m_p.font(), m_p.device(), inner, alignFlags(o)));
        m_p.restore();
    }

    QPainter &m_p;
    const RenderOptions &m_opt;
    QVector<Batch> m_batches;
    FontSpec m_font;
    bool m_fontSet = false;
    QFontMetricsF m_metrics{QFont()};
};

} // namespace

void renderObject(QPainter &p, const ReportObject &o, const QRectF &mmRect, const RenderOptions &opt, bool checked,
                  bool plainRichText)
{
    drawObject(p, o, o.text, mmRect, opt, checked, plainRichText);
}

void renderPage(QPainter &p, const PreparedPage &page, const RenderOptions &options)
{
    RenderOptions opt = options;
    if (!opt.pictures) opt.pictures = page.pictures.get();
    // What an item may paint beyond its box: its lines (half a frame line, a double line's
    // offset) and a barcode's text.
    const double reach = std::max(32.0, 5 * opt.pixelsPerMm);
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    if (opt.paintPaper)
        p.fillRect(toDevice(QRectF(QPointF(0, 0), page.size), opt), Qt::white);
    {
        PagePainter pp(p, opt);
        for (int i = 0; i < page.items.size(); ++i) {
            const PreparedItem &it = page.items[i];
            if (!opt.visible.isEmpty()) {
                const ReportObject &o = it.object();
                const double r = reach + 2 * std::max(o.frame.width, o.lineWidth) * opt.pixelsPerMm;
                if (!opt.visible.intersects(toDevice(it.geom, opt).normalized().adjusted(-r, -r, r, r)))
                    continue;
            }
            const bool hl = !opt.highlight.isEmpty() && it.object().type == ObjectType::Text
                            && it.text.contains(opt.highlight, Qt::CaseInsensitive);
            pp.item(it, hl, i == opt.highlightItem);
        }
    }
    p.restore();
}

} // namespace vrep
