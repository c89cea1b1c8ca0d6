/*
 * Paints named icons (print, export, zoom, page navigation, editing, alignment, frames, report
 * objects) with QPainter instead of loading image files. reportIcon looks the name up in a cache
 * and otherwise paints it twice, at 24 and 48 pixels, through draw. draw picks the drawing by name
 * and lays it out in a square of 24 units. The helpers in the anonymous namespace draw the shapes
 * several icons share, and each sets its own pen, so one drawing's pen does not carry into the
 * next. A name draw does not know yields a transparent icon, which is cached like any other.
 */
#include "ReportIcons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vrep {

namespace {

// Palette every icon draws from: kInk for outlines and letters, kBlue, kRed, kGreen and kAmber for
// accents, kPaper for page fills.
const QColor kInk(55, 65, 81);
const QColor kBlue(37, 99, 235);
const QColor kRed(220, 38, 38);
const QColor kGreen(22, 163, 74);
const QColor kPaper(255, 255, 255);
const QColor kAmber(217, 119, 6);

// A page with its top-right corner folded over; the fold is 30% of the width, so the 13-unit-wide
// page of "export" folds 3.9 units down and across.
void page(QPainter &p, const QRectF &r, const QColor &fill = kPaper)
{
    QPainterPath path;
    // The top edge stops short by fold and a diagonal runs to the right edge fold below the top,
    // cutting the corner.
    const double fold = r.width() * 0.3;
    path.moveTo(r.topLeft());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.bottomRight());
    path.lineTo(r.bottomLeft());
    path.closeSubpath();
    p.setBrush(fill);
    p.setPen(QPen(kInk, 1.2));
    p.drawPath(path);
    // These two lines draw the crease: down from where the top edge stops, then across to the
    // right edge.
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// A magnifier: a light-blue glass of radius rad around c and a round-capped handle along the
// down-right diagonal.
void lens(QPainter &p, const QPointF &c, double rad)
{
    p.setBrush(QColor(219, 234, 254));
    p.setPen(QPen(kInk, 2));
    p.drawEllipse(c, rad, rad);
    p.setPen(QPen(kInk, 3, Qt::SolidLine, Qt::RoundCap));
    // The handle starts inside the ring at 0.7 rad and ends at 1.6 rad; for "find" (centre 10,10,
    // rad 6) it runs from about (14.2,14.2) to (19.6,19.6), still inside the 24-unit square.
    p.drawLine(c + QPointF(rad * 0.7, rad * 0.7), c + QPointF(rad * 1.6, rad * 1.6));
}

// A filled triangle spanning y 5 to 19 with its tip at y 12; left puts the tip at x and the base
// at x + w, otherwise the base is at x and the tip at x + w.
void triangle(QPainter &p, bool left, double x, double w)
{
    QPolygonF t;
    if (left) t << QPointF(x + w, 5) << QPointF(x, 12) << QPointF(x + w, 19);
    else t << QPointF(x, 5) << QPointF(x + w, 12) << QPointF(x, 19);
    p.setBrush(kBlue);
    p.setPen(Qt::NoPen);
    p.drawPolygon(t);
}

// A curved arrow for undo and redo; the redo shapes mirror the undo ones about x = 12 (7 becomes
// 17, 21 becomes 3), so the two icons stay symmetric.
void arrowCurve(QPainter &p, bool undo)
{
    p.setPen(QPen(kBlue, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    if (undo) {
        path.moveTo(7, 10);
        path.cubicTo(13, 5, 21, 8, 20, 16);
    } else {
        path.moveTo(17, 10);
        path.cubicTo(11, 5, 3, 8, 4, 16);
    }
    p.drawPath(path);
    QPolygonF head;
    // The arrowhead sits at the curve's start, so undo points left and redo right.
    if (undo) head << QPointF(3, 8) << QPointF(10, 5) << QPointF(9, 13);
    else head << QPointF(21, 8) << QPointF(14, 5) << QPointF(15, 13);
    p.setBrush(kBlue);
    p.setPen(Qt::NoPen);
    p.drawPolygon(head);
}

// Four lines at y 6, 10, 14 and 18 of unequal widths, so the alignment shows in their ragged ends;
// a mode other than 1 or 2 draws them left-aligned.
void alignLines(QPainter &p, int mode)
{
    // mode 0 left, 1 centre, 2 right
    p.setPen(QPen(kInk, 2, Qt::SolidLine, Qt::FlatCap));
    const double widths[] = {16, 10, 14, 8};
    for (int i = 0; i < 4; ++i) {
        const double w = widths[i];
        double x = 4;
        // Centre mode keeps each line's middle at x 12: width 10 runs from 7 to 17. Right mode
        // ends every line at x 20: width 8 runs from 12 to 20.
        if (mode == 1) x = 12 - w / 2;
        if (mode == 2) x = 20 - w;
        p.drawLine(QPointF(x, 6 + i * 4), QPointF(x + w, 6 + i * 4));
    }
}

// A square with a pair of blue lines near its top, middle or bottom; any mode other than 0 or 1
// gives the bottom position (y 17).
void valignBox(QPainter &p, int mode)
{
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(3.5, 3.5, 17, 17));
    p.setPen(QPen(kBlue, 2.2, Qt::SolidLine, Qt::FlatCap));
    double y = mode == 0 ? 7 : (mode == 1 ? 12 : 17);
    p.drawLine(QPointF(7, y - 1.5), QPointF(17, y - 1.5));
    p.drawLine(QPointF(7, y + 1.5), QPointF(14, y + 1.5));
}

// The whole square is drawn dotted in grey first, so the sides left out still show faintly. Then
// the chosen sides are drawn over it in thick ink.
void frameBox(QPainter &p, bool l, bool t, bool r, bool b)
{
    p.setPen(QPen(QColor(180, 180, 180), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // Half-unit coordinates centre the 1-wide dotted line on a row of pixels, so at scale 1 it is
    // not smeared over two.
    p.drawRect(QRectF(4.5, 4.5, 15, 15));
    p.setPen(QPen(kInk, 2.4, Qt::SolidLine, Qt::SquareCap));
    if (l) p.drawLine(QPointF(4.5, 4.5), QPointF(4.5, 19.5));
    if (t) p.drawLine(QPointF(4.5, 4.5), QPointF(19.5, 4.5));
    if (r) p.drawLine(QPointF(19.5, 4.5), QPointF(19.5, 19.5));
    if (b) p.drawLine(QPointF(4.5, 19.5), QPointF(19.5, 19.5));
}

// One letter centred in the icon, in a 17-pixel serif face with the given weight, slant and
// underline, drawn in c.
void letter(QPainter &p, const QString &s, bool bold, bool italic, bool underline, const QColor &c = kInk)
{
    QFont f(QStringLiteral("DejaVu Serif"));
    f.setPixelSize(17);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRectF(0, 0, 24, 23), Qt::AlignCenter, s);
}

// Picks the drawing by exact, case-sensitive name. Several names share one drawing (close and
// delete, zoomin and zoomout); a name matching no branch leaves the pixmap empty.
void draw(QPainter &p, const QString &n)
{
    if (n == QLatin1String("print")) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 3, 10, 7));
        p.setBrush(QColor(107, 114, 128));
        p.drawRoundedRect(QRectF(3, 9, 18, 9), 2, 2);
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 14, 10, 7));
        p.setPen(QPen(kInk, 1));
        p.drawLine(QPointF(9, 17), QPointF(15, 17));
        p.drawLine(QPointF(9, 19), QPointF(14, 19));
        p.setPen(Qt::NoPen);
        p.setBrush(kGreen);
        p.drawEllipse(QPointF(18, 12), 1.2, 1.2);
    } else if (n == QLatin1String("export")) {
        page(p, QRectF(4, 2.5, 13, 18));
        p.setPen(QPen(kGreen, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 14), QPointF(20, 14));
        p.setBrush(kGreen);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF() << QPointF(22, 14) << QPointF(17, 10) << QPointF(17, 18));
    } else if (n == QLatin1String("pdf")) {
        // The PDF label is drawn after the page and starts left of the page's edge, so it sits
        // over the page's lower left like a tag.
        page(p, QRectF(4, 2.5, 16, 19));
        p.setBrush(kRed);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(2, 12, 16, 7), 1.5, 1.5);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(6);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(2, 12, 16, 7), Qt::AlignCenter, QStringLiteral("PDF"));
    } else if (n == QLatin1String("pagesetup")) {
        page(p, QRectF(5, 2.5, 14, 19));
        p.setPen(QPen(kBlue, 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(7.5, 6.5, 8.5, 12));
    } else if (n == QLatin1String("find")) {
        lens(p, QPointF(10, 10), 6);
    } else if (n == QLatin1String("zoomin") || n == QLatin1String("zoomout")) {
        lens(p, QPointF(10, 10), 6.5);
        p.setPen(QPen(kBlue, 2));
        p.drawLine(QPointF(7, 10), QPointF(13, 10));
        // Both zoom icons draw the minus bar; only zoomin adds the upright stroke that makes it a
        // plus.
        if (n == QLatin1String("zoomin")) p.drawLine(QPointF(10, 7), QPointF(10, 13));
    } else if (n == QLatin1String("pagewidth")) {
        page(p, QRectF(5, 3, 14, 18));
        p.setPen(QPen(kBlue, 2));
        p.drawLine(QPointF(2, 12), QPointF(22, 12));
        p.setBrush(kBlue);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF() << QPointF(1, 12) << QPointF(5, 9) << QPointF(5, 15));
        p.drawPolygon(QPolygonF() << QPointF(23, 12) << QPointF(19, 9) << QPointF(19, 15));
    } else if (n == QLatin1String("wholepage")) {
        page(p, QRectF(6, 3, 12, 18));
        p.setPen(QPen(kBlue, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(3, 1.5, 18, 21));
    } else if (n == QLatin1String("first")) {
        p.setBrush(kBlue);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(5, 5, 2.5, 14));
        triangle(p, true, 8, 11);
    } else if (n == QLatin1String("prev")) {
        triangle(p, true, 7, 10);
    } else if (n == QLatin1String("next")) {
        triangle(p, false, 7, 10);
    } else if (n == QLatin1String("last")) {
        triangle(p, false, 5, 11);
        p.setBrush(kBlue);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(16.5, 5, 2.5, 14));
    } else if (n == QLatin1String("close") || n == QLatin1String("delete")) {
        p.setPen(QPen(kRed, 2.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 6), QPointF(18, 18));
        p.drawLine(QPointF(18, 6), QPointF(6, 18));
    } else if (n == QLatin1String("save")) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(kBlue);
        p.drawRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        p.setBrush(kPaper);
        p.drawRect(QRectF(7, 3.5, 10, 6));
        p.setBrush(QColor(229, 231, 235));
        p.drawRect(QRectF(6.5, 13, 11, 7.5));
    } else if (n == QLatin1String("undo") || n == QLatin1String("redo")) {
        arrowCurve(p, n == QLatin1String("undo"));
    } else if (n == QLatin1String("cut")) {
        p.setPen(QPen(kInk, 1.8));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(7, 17), 3, 3);
        p.drawEllipse(QPointF(17, 17), 3, 3);
        p.drawLine(QPointF(9, 15), QPointF(16, 4));
        p.drawLine(QPointF(15, 15), QPointF(8, 4));
    } else if (n == QLatin1String("copy")) {
        // The second page is painted over the first, so it hides part of the first page and reads
        // as a copy on top.
        page(p, QRectF(3, 3, 12, 15));
        page(p, QRectF(9, 7, 12, 15));
    } else if (n == QLatin1String("paste")) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(180, 130, 70));
        p.drawRoundedRect(QRectF(3.5, 4.5, 14, 17), 1.5, 1.5);
        p.setBrush(QColor(156, 163, 175));
        p.drawRect(QRectF(7, 2.5, 7, 4));
        // A clipboard body, then its clip across the top edge, then a page laid over its lower
        // right.
        page(p, QRectF(10, 9, 11, 13));
    } else if (n == QLatin1String("preview")) {
        page(p, QRectF(3, 2.5, 14, 19));
        lens(p, QPointF(14, 13), 4.5);
    } else if (n == QLatin1String("design")) {
        page(p, QRectF(3, 2.5, 14, 19));
        p.setPen(QPen(kAmber, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10, 19), QPointF(20, 7));
    } else if (n == QLatin1String("text")) {
        letter(p, QStringLiteral("A"), true, false, false, kBlue);
        p.setPen(QPen(kInk, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2.5, 2.5, 19, 19));
    } else if (n == QLatin1String("richtext")) {
        letter(p, QStringLiteral("R"), true, true, false, kRed);
        p.setPen(QPen(kInk, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(2.5, 2.5, 19, 19));
    } else if (n == QLatin1String("line")) {
        p.setPen(QPen(kInk, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 20), QPointF(20, 4));
    } else if (n == QLatin1String("rect")) {
        p.setPen(QPen(kInk, 1.6));
        p.setBrush(QColor(219, 234, 254));
        p.drawRect(QRectF(4, 6, 16, 12));
    } else if (n == QLatin1String("picture")) {
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(QColor(224, 242, 254));
        p.drawRect(QRectF(3.5, 5.5, 17, 13));
        p.setBrush(kGreen);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF() << QPointF(4, 18) << QPointF(10, 11) << QPointF(14, 15) << QPointF(16, 13) << QPointF(20, 18));
        p.setBrush(kAmber);
        p.drawEllipse(QPointF(15.5, 9), 1.8, 1.8);
    } else if (n == QLatin1String("barcode")) {
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        // Positions and widths pair up by index, and the loop draws exactly eight bars, so both
        // arrays must keep eight entries.
        const double xs[] = {4, 6, 9, 10.5, 13, 16, 17.5, 19};
        const double ws[] = {1, 2, 0.8, 1.5, 2, 0.8, 1, 1.5};
        for (int i = 0; i < 8; ++i) p.drawRect(QRectF(xs[i], 5, ws[i], 14));
    } else if (n == QLatin1String("checkbox")) {
        p.setPen(QPen(kInk, 1.4));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 4.5, 15, 15));
        p.setPen(QPen(kGreen, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF() << QPointF(7.5, 12) << QPointF(11, 16) << QPointF(17, 8));
    } else if (n == QLatin1String("band")) {
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(254, 243, 199));
        p.drawRect(QRectF(2.5, 4.5, 19, 5));
        p.setBrush(kPaper);
        p.drawRect(QRectF(2.5, 9.5, 19, 10));
    } else if (n == QLatin1String("select")) {
        p.setBrush(kPaper);
        p.setPen(QPen(kInk, 1.3));
        p.drawPolygon(QPolygonF() << QPointF(7, 3) << QPointF(7, 19) << QPointF(11, 15) << QPointF(14, 21)
                                  << QPointF(16.5, 20) << QPointF(13.5, 14) << QPointF(18.5, 14));
    } else if (n == QLatin1String("alignleft")) {
        alignLines(p, 0);
    } else if (n == QLatin1String("aligncenter")) {
        alignLines(p, 1);
    } else if (n == QLatin1String("alignright")) {
        alignLines(p, 2);
    } else if (n == QLatin1String("aligntop")) {
        valignBox(p, 0);
    } else if (n == QLatin1String("alignmiddle")) {
        valignBox(p, 1);
    } else if (n == QLatin1String("alignbottom")) {
        valignBox(p, 2);
    } else if (n == QLatin1String("bold")) {
        letter(p, QStringLiteral("B"), true, false, false);
    } else if (n == QLatin1String("italic")) {
        letter(p, QStringLiteral("I"), false, true, false);
    } else if (n == QLatin1String("underline")) {
        letter(p, QStringLiteral("U"), false, false, true);
    } else if (n == QLatin1String("frameall")) {
        frameBox(p, true, true, true, true);
    } else if (n == QLatin1String("framenone")) {
        frameBox(p, false, false, false, false);
    } else if (n == QLatin1String("frameleft")) {
        frameBox(p, true, false, false, false);
    } else if (n == QLatin1String("frametop")) {
        frameBox(p, false, true, false, false);
    } else if (n == QLatin1String("frameright")) {
        frameBox(p, false, false, true, false);
    } else if (n == QLatin1String("framebottom")) {
        frameBox(p, false, false, false, true);
    } else if (n == QLatin1String("front") || n == QLatin1String("back")) {
        const bool front = n == QLatin1String("front");
        p.setPen(QPen(kInk, 1.2));
        p.setBrush(front ? QColor(229, 231, 235) : kBlue);
        p.drawRect(QRectF(3.5, 3.5, 11, 11));
        p.setBrush(front ? kBlue : QColor(229, 231, 235));
        p.drawRect(QRectF(9.5, 9.5, 11, 11));
    }
}

} // namespace

// The cache is a function-level static shared by every call, so each name is painted once and
// later calls return the stored icon.
QIcon reportIcon(const QString &name)
{
    static QHash<QString, QIcon> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return *it;
    QIcon icon;
    // Each name gets two pixmaps, 24 and 48 pixels square, so QIcon has a sharp image on both
    // ordinary and double-density screens.
    for (int scale : {1, 2}) {
        QPixmap pm(24 * scale, 24 * scale);
        // A new QPixmap's contents are undefined, so it is cleared to transparent before anything
        // is drawn.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // Scaling the painter lets draw work in the same 24-unit coordinates at both sizes.
        p.scale(scale, scale);
        draw(p, name);
        // Painting is finished before the pixmap's ratio is set and it is handed to the icon.
        p.end();
        // A ratio equal to the scale makes both pixmaps count as 24 logical pixels, so the icon
        // treats them as one size at two densities.
        pm.setDevicePixelRatio(scale);
        icon.addPixmap(pm);
    }
    cache.insert(name, icon);
    return icon;
}

} // namespace vrep
