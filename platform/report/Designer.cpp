/*
 * Lets an operator edit a report template on screen. DesignerWindow holds the Report, the
 * selection (a list of object refs plus a band index) and undo and redo stacks of serialized
 * templates; DesignCanvas draws the bands and objects and turns mouse and key input into edits;
 * PropertyPanel shows the selection in widgets and writes widget changes back. Canvas and panel
 * reach all of this state through their owner window. Every edit runs beginChange (a snapshot
 * pushed onto the undo stack), then the change itself, then changed(), which marks the template
 * modified, lays out and repaints the canvas, and updates the title and actions. Objects are
 * addressed by ObjRef (band index, object index), so each insertion or removal is followed by
 * rebuilding the selection.
 */
#include "Designer.h"
#include "Fonts.h"
#include "PreviewWindow.h"
#include "Renderer.h"
#include "ReportIcons.h"
#include "TemplateIO.h"

#include "platform/picture/PictureRule.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace vrep {

// The format under which FieldTree hands out a dragged expression and under which DesignCanvas
// looks for one on drop; both sides call this function, so they cannot disagree on the string.
QString fieldMimeType() { return QStringLiteral("application/x-vel-report-field"); }

namespace {

constexpr double kStrip = 20;   // caption strip height, pixels
// Grey border, in pixels, around the page on the canvas. relayout adds it on every side, and
// showEvent subtracts it twice when it works out how much room the page has.
constexpr double kPageMargin = 28;
const QColor kSelColor(37, 99, 235);

// One clipboard shared by every designer window in the program. It holds whole object copies,
// pictures included. paste works on copies of the entries, so pasting never changes the clipboard
// and the same content can be pasted again.
QVector<ReportObject> g_clipboard;

// Caption drawn in a band's strip and shown in the status line. Data bands always name their
// dataset, or a placeholder when none is set. Group headers add their condition only when it is
// not empty.
QString bandCaption(const Band &b)
{
    QString s = bandTypeCaption(b.type) + QStringLiteral("：") + b.name;
    if (isDataBand(b.type)) s += QStringLiteral("  ←  ") + (b.dataset.isEmpty() ? QStringLiteral("（无数据集）") : b.dataset);
    if (b.type == BandType::GroupHeader && !b.condition.isEmpty()) s += QStringLiteral("  条件 ") + b.condition;
    return s;
}

// Starting object for a tool or a drop, sized in millimetres at the band's origin; callers move it
// and may resize it. A Line starts 40 by 0, that is, horizontal. Barcode and rich text start with
// sample content, so a new object shows something at once.
ReportObject defaultObject(ObjectType t)
{
    ReportObject o;
    o.type = t;
    switch (t) {
    case ObjectType::Text: o.geom = QRectF(0, 0, 30, 6); o.text = QStringLiteral("文本"); break;
    case ObjectType::RichText: o.geom = QRectF(0, 0, 60, 20); o.text = QStringLiteral("<p>富文本</p>"); break;
    case ObjectType::Line: o.geom = QRectF(0, 0, 40, 0); break;
    case ObjectType::Rect: o.geom = QRectF(0, 0, 30, 15); break;
    case ObjectType::Picture: o.geom = QRectF(0, 0, 30, 20); break;
    case ObjectType::Barcode: o.geom = QRectF(0, 0, 40, 12); o.text = QStringLiteral("[frxDBDataset1.\"单据编号\"]"); break;
    case ObjectType::CheckBox: o.geom = QRectF(0, 0, 5, 5); break;
    }
    return o;
}

// How a text reads on the canvas: fields show by their names alone ([frxDBDataset2."名称"] as
// [名称]), so that narrow table cells stay readable. The template keeps the full text.
QString designText(const QString &text)
{
    // Matches a dataset name, a dot and a quoted field, optionally wrapped in angle brackets, and
    // keeps only the field. The surrounding square brackets are not part of the match, so
    // [SUM(<frxDBDataset2."金额">)] reads as [SUM(金额)]. The expression is static, so it is compiled
    // once and not on every paint.
    static const QRegularExpression field(QStringLiteral("<?\\b[A-Za-z_][A-Za-z0-9_]*\\.\"([^\"]+)\">?"));
    QString out = text;
    out.replace(field, QStringLiteral("\\1"));
    return out;
}

// Name prefix handed to uniqueName when an added object has no usable name. The return after the
// switch is reached only for a value outside the enum's listed members.
QString objectPrefix(ObjectType t)
{
    switch (t) {
    case ObjectType::Text: return QStringLiteral("Memo");
    case ObjectType::RichText: return QStringLiteral("Rich");
    case ObjectType::Line: return QStringLiteral("Line");
    case ObjectType::Rect: return QStringLiteral("Shape");
    case ObjectType::Picture: return QStringLiteral("Picture");
    case ObjectType::Barcode: return QStringLiteral("Barcode");
    case ObjectType::CheckBox: return QStringLiteral("CheckBox");
    }
    return QStringLiteral("Object");
}

// Object type that a drawing tool creates. Select and Text both fall through to the default and
// give Text; mousePressEvent starts a Create drag only when the tool is not Select.
ObjectType toolType(DesignCanvas::Tool t)
{
    switch (t) {
    case DesignCanvas::Tool::Line: return ObjectType::Line;
    case DesignCanvas::Tool::Rect: return ObjectType::Rect;
    case DesignCanvas::Tool::Picture: return ObjectType::Picture;
    case DesignCanvas::Tool::Barcode: return ObjectType::Barcode;
    case DesignCanvas::Tool::CheckBox: return ObjectType::CheckBox;
    case DesignCanvas::Tool::RichText: return ObjectType::RichText;
    default: return ObjectType::Text;
    }
}

// Field list whose drag carries an item's UserRole text (the expression to insert), both under the
// field format and as plain text, so the canvas and any plain-text drop target can take it.
class FieldTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

protected:
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override
    {
        // With nothing selected there is nothing to drag.
        if (items.isEmpty()) return nullptr;
        const QString t = items.first()->data(0, Qt::UserRole).toString();
        // Dataset and group rows carry no UserRole text, so they give no data; Qt's item view then
        // starts no drag from them.
        if (t.isEmpty()) return nullptr;
        auto *m = new QMimeData;
        m->setData(fieldMimeType(), t.toUtf8());
        m->setText(t);
        return m;
    }
    QStringList mimeTypes() const override { return {fieldMimeType(), QStringLiteral("text/plain")}; }
};

// Rebuilds the tree from the host. It adds one row per dataset with one child per field, then the
// system variables, then the host's functions (only when there are any), then the aggregate
// functions. Each leaf keeps in UserRole the exact text that a drag or a double-click inserts. The
// tree is cleared first, so calling it again does not duplicate rows.
void fillTree(QTreeWidget *tree, const ReportHost &host)
{
    tree->clear();
    for (const QString &ds : host.datasets().names()) {
        // A dataset name that find does not resolve still gets its row, but with no field
        // children.
        const vdb::MemTable *t = host.datasets().find(ds);
        auto *top = new QTreeWidgetItem(tree, {ds});
        top->setIcon(0, reportIcon(QStringLiteral("band")));
        top->setToolTip(0, QStringLiteral("数据集 %1").arg(ds));
        if (t)
            for (const vdb::Field &f : t->fields()) {
                auto *it = new QTreeWidgetItem(top, {f.name});
                // The inserted form is [dataset."field"], the same form that designText shortens
                // on the canvas.
                it->setData(0, Qt::UserRole, QStringLiteral("[%1.\"%2\"]").arg(ds, f.name));
                it->setToolTip(0, QStringLiteral("拖到区域中插入 [%1.\"%2\"]").arg(ds, f.name));
            }
        top->setExpanded(true);
    }
    auto *vars = new QTreeWidgetItem(tree, {QStringLiteral("系统变量")});
    // Pairs of caption and inserted text; the third pair inserts a whole phrase with two variables
    // inside it.
    const QPair<const char *, const char *> sys[] = {{"页码", "[Page#]"}, {"总页数", "[TotalPages#]"},
                                                     {"第几页共几页", "第[Page#]页 共[TotalPages#]页"},
                                                     {"行号", "[Line#]"}, {"当前日期", "[Date]"}, {"当前时间", "[Time]"}};
    for (const auto &v : sys) {
        auto *it = new QTreeWidgetItem(vars, {QString::fromUtf8(v.first)});
        it->setData(0, Qt::UserRole, QString::fromUtf8(v.second));
        it->setToolTip(0, QString::fromUtf8(v.second));
    }
    const auto fns = host.functions().list();
    if (!fns.isEmpty()) {
        auto *f = new QTreeWidgetItem(tree, {QStringLiteral("函数")});
        for (const auto &fn : fns) {
            auto *it = new QTreeWidgetItem(f, {fn.name + (fn.category.isEmpty() ? QString() : QStringLiteral("（%1）").arg(fn.category))});
            // A sample argument, so the inserted call is complete: for a function named F it reads
            // [F(<frxDBDataset1."实际金额">)]. AmtToNum gets a leading "0, " argument, and NumToCN
            // gets a different field in place of the default.
            QString arg = QStringLiteral("<frxDBDataset1.\"实际金额\">");
            if (fn.name.compare(QLatin1String("AmtToNum"), Qt::CaseInsensitive) == 0) arg = QStringLiteral("0, ") + arg;
            if (fn.name.compare(QLatin1String("NumToCN"), Qt::CaseInsensitive) == 0) arg = QStringLiteral("<frxDBDataset1.\"元\">");
            it->setData(0, Qt::UserRole, QStringLiteral("[%1(%2)]").arg(fn.name, arg));
            // The tooltip shows the declaration and description when a declaration exists, and the
            // bare name otherwise.
            it->setToolTip(0, fn.declaration.isEmpty() ? fn.name : fn.declaration + QLatin1Char('\n') + fn.description);
        }
    }
    const char *aggs[] = {"SUM", "COUNT", "AVG", "MIN", "MAX"};
    auto *agg = new QTreeWidgetItem(tree, {QStringLiteral("合计函数")});
    for (const char *a : aggs) {
        auto *it = new QTreeWidgetItem(agg, {QString::fromLatin1(a)});
        // Each aggregate inserts a complete call over one field; for SUM this is
        // [SUM(<frxDBDataset2."金额">)].
        it->setData(0, Qt::UserRole, QStringLiteral("[%1(<frxDBDataset2.\"金额\">)]").arg(QString::fromLatin1(a)));
    }
}

} // namespace

// =======================================================================================
// Canvas

DesignCanvas::DesignCanvas(DesignerWindow *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
{
    // The canvas accepts drops from the field tree. Mouse tracking delivers moves with no button
    // pressed, which drive cursor shapes and the coordinate readout. Strong focus lets arrow keys
    // reach canvasKey. relayout runs at once and reads the owner's report, so the owner must
    // already hold its report when the canvas is built.
    setAcceptDrops(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    relayout();
}

// Screen pixels per millimetre at the current zoom, falling back to 96 dpi when the screen reports
// none. At 96 dpi and zoom 1 this is 96 / 25.4 ≈ 3.78, so a page 210 mm wide spans about 794 px.
double DesignCanvas::pixelsPerMm() const
{
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    return dpi / 25.4 * m_zoom;
}

void DesignCanvas::setZoom(double z)
{
    // Clamped to a quarter through four times; the zoom box itself offers only 50 to 200 percent.
    m_zoom = std::clamp(z, 0.25, 4.0);
    relayout();
    update();
}

void DesignCanvas::setTool(Tool t)
{
    m_tool = t;
    setCursor(t == Tool::Select ? Qt::ArrowCursor : Qt::CrossCursor);
}

// Places the page and the top of every band strip in widget pixels. Bands are stacked down from
// the top margin, each taking kStrip pixels plus its own height. For example, at 3.78 px per mm
// with a 10 mm top margin and two 10 mm bands, the strips start at 28 + 37.8 = 65.8 and 65.8 + 20
// + 37.8 = 123.6. The page grows past its paper height when the bands need more room.
void DesignCanvas::relayout()
{
    const Report &r = m_owner->report();
    const double ppm = pixelsPerMm();
    const QSizeF ps = r.page.size();
    m_pageX = kPageMargin;
    m_pageY = kPageMargin;
    m_pageW = ps.width() * ppm;
    m_left = m_pageX + r.page.left * ppm;
    double y = m_pageY + r.page.top * ppm;
    m_bandTop.clear();
    for (const Band &b : r.bands) {
        m_bandTop << y;
        y += kStrip + b.height * ppm;
    }
    m_pageH = std::max(ps.height() * ppm, y - m_pageY + r.page.bottom * ppm);
    // The scroll area is not set to resize its widget, so the canvas fixes its own size here. That
    // size is what the scroll area scrolls over.
    const QSize s(int(m_pageW + 2 * kPageMargin), int(m_pageH + 2 * kPageMargin));
    setMinimumSize(s);
    resize(s);
}

// m_bandTop.value returns 0 for an index outside the list rather than failing, so a stale band
// index yields a strip at the top of the widget.
QRectF DesignCanvas::bandStrip(int band) const
{
    const Report &r = m_owner->report();
    const double w = r.page.printable().width() * pixelsPerMm();
    return QRectF(m_left, m_bandTop.value(band), w, kStrip);
}

// The drawing area under a strip: as wide as the printable part of the page and as tall as the
// band's height in millimetres. bands.value gives a default Band for an index outside the list.
QRectF DesignCanvas::bandArea(int band) const
{
    const Report &r = m_owner->report();
    const double ppm = pixelsPerMm();
    const double w = r.page.printable().width() * ppm;
    return QRectF(m_left, m_bandTop.value(band) + kStrip, w, r.bands.value(band).height * ppm);
}

// Screen rectangle of an object, mapped from its geometry in millimetres relative to its band's
// area. An out-of-range ref gives a null rectangle. Lines have zero width or height here, so
// callers normalize the result and pad it before hit testing.
QRectF DesignCanvas::objectRect(const ObjRef &ref) const
{
    const Report &r = m_owner->report();
    if (ref.band < 0 || ref.band >= r.bands.size() || ref.obj < 0 || ref.obj >= r.bands[ref.band].objects.size())
        return QRectF();
    const QRectF a = bandArea(ref.band);
    const QRectF g = r.bands[ref.band].objects[ref.obj].geom;
    const double ppm = pixelsPerMm();
    return QRectF(a.left() + g.left() * ppm, a.top() + g.top() * ppm, g.width() * ppm, g.height() * ppm);
}

// Band under a point, scanning from the top; a hit on the strip sets *onStrip to true. A band
// under 4 px tall gets 4 extra pixels below its area, so a band of zero height can still be hit.
// Returns -1 in the margins and below the last band. onStrip may be null.
int DesignCanvas::bandAt(const QPointF &p, bool *onStrip) const
{
    const Report &r = m_owner->report();
    for (int i = 0; i < r.bands.size(); ++i) {
        const QRectF s = bandStrip(i);
        const QRectF a = bandArea(i);
        if (p.y() >= s.top() && p.y() < s.bottom()) {
            if (onStrip) *onStrip = true;
            return i;
        }
        if (p.y() >= a.top() && p.y() < a.bottom() + (a.height() < 4 ? 4 : 0)) {
            if (onStrip) *onStrip = false;
            return i;
        }
    }
    return -1;
}

// Hit test from the last object of the last band backwards. Each rectangle is normalized and
// padded by 3 px, so zero-thickness lines and objects with negative sizes can still be grabbed.
ObjRef DesignCanvas::objectAt(const QPointF &p) const
{
    const Report &r = m_owner->report();
    // topmost first: later objects draw over earlier ones
    for (int b = r.bands.size() - 1; b >= 0; --b)
        for (int o = r.bands[b].objects.size() - 1; o >= 0; --o) {
            QRectF rc = objectRect({b, o});
            rc = rc.normalized().adjusted(-3, -3, 3, 3);
            if (rc.contains(p)) return {b, o};
        }
    return {};
}

// Inverse of objectRect's mapping. The result may be negative, or past the band's size, when the
// point lies outside the band's area.
QPointF DesignCanvas::toBandMm(int band, const QPointF &p) const
{
    const QRectF a = bandArea(band);
    const double ppm = pixelsPerMm();
    return QPointF((p.x() - a.left()) / ppm, (p.y() - a.top()) / ppm);
}

// Without snapping, values round to 0.1 mm; with snapping, to 0.5 mm. For example, 12.37 becomes
// 12.4 without snapping and 12.5 with it.
double DesignCanvas::snapMm(double v) const
{
    if (!m_snap) return std::round(v * 10) / 10;
    return std::round(v * 2) / 2;   // half-millimetre grid
}

// Handles exist only for a single selected object. The eight points run clockwise: 0 top left, 1
// top middle, 2 top right, 3 right middle, 4 bottom right, 5 bottom middle, 6 bottom left, 7 left
// middle. A point within 4.5 px of one, on each axis, hits it. mouseMoveEvent's resize and cursor
// choice depend on exactly this numbering.
int DesignCanvas::handleAt(const QPointF &p) const
{
    if (m_owner->selection().size() != 1) return -1;
    const QRectF r = objectRect(m_owner->selection().first());
    const QPointF pts[8] = {r.topLeft(), QPointF(r.center().x(), r.top()), r.topRight(), QPointF(r.right(), r.center().y()),
                            r.bottomRight(), QPointF(r.center().x(), r.bottom()), r.bottomLeft(), QPointF(r.left(), r.center().y())};
    for (int i = 0; i < 8; ++i)
        if (std::fabs(p.x() - pts[i].x()) <= 4.5 && std::fabs(p.y() - pts[i].y()) <= 4.5) return i;
    return -1;
}

// Paired band types (header and footer of one kind) share a strip colour. The colour after the
// switch covers only values outside the listed members.
QColor DesignCanvas::stripColor(BandType t) const
{
    switch (t) {
    case BandType::ReportTitle:
    case BandType::Summary: return QColor(254, 243, 199);
    case BandType::PageHeader:
    case BandType::PageFooter: return QColor(219, 234, 254);
    case BandType::MasterData:
    case BandType::DetailData: return QColor(220, 252, 231);
    case BandType::Header:
    case BandType::Footer: return QColor(237, 233, 254);
    case BandType::GroupHeader:
    case BandType::GroupFooter: return QColor(254, 226, 226);
    }
    return QColor(229, 231, 235);
}

// If the number of bands changed since the last layout, the layout is redone before anything is
// drawn. Drawing then goes in layers: backdrop, page shadow, page, dashed margins, and for each
// band its strip, grid and objects. Selection handles and the rubber band come last, so they stay
// on top.
void DesignCanvas::paintEvent(QPaintEvent *)
{
    const Report &r = m_owner->report();
    if (m_bandTop.size() != r.bands.size()) relayout();
    QPainter p(this);
    p.fillRect(rect(), QColor(203, 208, 214));
    const QRectF page(m_pageX, m_pageY, m_pageW, m_pageH);
    p.fillRect(page.translated(4, 5), QColor(0, 0, 0, 50));
    p.fillRect(page, Qt::white);
    const double ppm = pixelsPerMm();
    // margins
    p.setPen(QPen(QColor(147, 197, 253), 1, Qt::DashLine));
    // The dashed box runs from the top margin down to the bottom margin of m_pageH, which may be
    // taller than the paper when the bands overflow it.
    const QRectF printable(m_left, m_pageY + r.page.top * ppm, r.page.printable().width() * ppm,
                           m_pageH - (r.page.top + r.page.bottom) * ppm);
    p.drawRect(printable);

    if (r.bands.isEmpty()) {
        p.setPen(QColor(107, 114, 128));
        p.drawText(printable, Qt::AlignCenter, QStringLiteral("模板中还没有区域。\n请用工具栏的“插入区域”添加报表标题、主数据等区域。"));
    }

    QFont capFont = font();
    capFont.setPointSizeF(9);
    // Objects render at the canvas scale without paper. origin is set per band before its objects
    // are drawn, so each object's millimetre geometry lands inside its band's area.
    RenderOptions ro;
    ro.pixelsPerMm = ppm;
    ro.paintPaper = false;
    // rich text shows the template's own pictures
    const std::shared_ptr<const RichTextPictures> pictures = RichTextPictures::of(r);
    ro.pictures = pictures.get();
    // The template's rich texts share one budget of layout work, as in a preparation.
    qint64 richWork = 0;
    for (int b = 0; b < r.bands.size(); ++b) {
        const Band &band = r.bands[b];
        const QRectF s = bandStrip(b);
        const QRectF a = bandArea(b);
        // The strip is darkened and its caption bolded only when the band is selected and no
        // object is.
        const bool bandSel = m_owner->selectedBand() == b && m_owner->selection().isEmpty();
        p.fillRect(s, bandSel ? stripColor(band.type).darker(112) : stripColor(band.type));
        p.setPen(QColor(156, 163, 175));
        p.drawLine(s.topLeft(), s.topRight());
        QFont f = capFont;
        f.setBold(bandSel);
        p.setFont(f);
        p.setPen(band.visible ? QColor(31, 41, 55) : QColor(156, 163, 175));
        p.drawText(s.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, bandCaption(band));
        p.setPen(QColor(107, 114, 128));
        p.drawText(s.adjusted(6, 0, -6, 0), Qt::AlignVCenter | Qt::AlignRight,
                   QStringLiteral("高 %1 毫米").arg(band.height, 0, 'f', 1));
        // grid dots
        if (m_zoom >= 0.75) {
            p.setPen(QColor(209, 213, 219));
            for (double y = 5; y < band.height; y += 5)
                for (double x = 5; x < r.page.printable().width(); x += 5)
                    p.drawPoint(QPointF(a.left() + x * ppm, a.top() + y * ppm));
        }
        p.setPen(QPen(QColor(156, 163, 175), 1, Qt::DashLine));
        p.drawLine(a.bottomLeft(), a.bottomRight());
        ro.origin = a.topLeft();
        for (int o = 0; o < band.objects.size(); ++o) {
            const ReportObject &obj = band.objects[o];
            // Hidden objects are still drawn, at 40 percent opacity; the opacity is set back to
            // full after each object.
            if (!obj.visible) p.setOpacity(0.4);
            // A picture object with no decoded image shows a grey placeholder box instead of
            // nothing, so it can still be seen and selected.
            if (obj.type == ObjectType::Picture && obj.image.isNull()) {
                const QRectF rc = objectRect({b, o});
                p.fillRect(rc, QColor(243, 244, 246));
                p.setPen(QColor(156, 163, 175));
                p.setFont(capFont);
                p.drawText(rc, Qt::AlignCenter, QStringLiteral("图片"));
            } else if (obj.type == ObjectType::Text && obj.expressions) {
                // A copy with shortened field names is drawn; the object in the template keeps its
                // full expressions.
                ReportObject shown = obj;
                shown.text = designText(obj.text);
                renderObject(p, shown, obj.geom, ro, true);
            } else if (obj.type == ObjectType::RichText) {
                // Each rich text's markup work is measured by checkRichTextMarkup and added to one
                // running total shared by all rich texts on the canvas. Once that total passes
                // kMaxPrintRichTextWork, every later rich text is rendered with true as the final
                // argument.
                qint64 work = 0;
                checkRichTextMarkup(obj.text, &work);
                richWork += work;
                renderObject(p, obj, obj.geom, ro, true, richWork > kMaxPrintRichTextWork);
            } else {
                renderObject(p, obj, obj.geom, ro, true);
            }
            // Text and rich text objects lacking a full frame get a faint dotted outline, so their
            // extent stays visible on the canvas.
            if ((obj.type == ObjectType::Text || obj.type == ObjectType::RichText) && !obj.frame.all()) {
                p.setPen(QPen(QColor(203, 213, 225), 1, Qt::DotLine));
                p.setBrush(Qt::NoBrush);
                p.drawRect(objectRect({b, o}));
            }
            p.setOpacity(1);
        }
    }
    // selection
    p.setBrush(Qt::NoBrush);
    for (const ObjRef &ref : m_owner->selection()) {
        const QRectF rc = objectRect(ref);
        p.setPen(QPen(kSelColor, 1, Qt::DashLine));
        p.drawRect(rc);
        const QPointF pts[8] = {rc.topLeft(), QPointF(rc.center().x(), rc.top()), rc.topRight(), QPointF(rc.right(), rc.center().y()),
                                rc.bottomRight(), QPointF(rc.center().x(), rc.bottom()), rc.bottomLeft(), QPointF(rc.left(), rc.center().y())};
        p.setPen(QPen(kSelColor, 1));
        // A single selection gets white handles, which handleAt lets the operator drag. A multiple
        // selection gets filled handles, which only mark the objects.
        p.setBrush(m_owner->selection().size() == 1 ? QBrush(Qt::white) : QBrush(kSelColor));
        for (const QPointF &pt : pts) p.drawRect(QRectF(pt.x() - 3, pt.y() - 3, 6, 6));
        p.setBrush(Qt::NoBrush);
    }
    if (m_drag == Drag::Rubber || m_drag == Drag::Create) {
        p.setPen(QPen(kSelColor, 1, Qt::DashLine));
        p.setBrush(QColor(37, 99, 235, 25));
        p.drawRect(m_rubber.normalized());
    }
}

// Checks the press in this order: a creation tool, a resize handle, a band's bottom edge, an
// object, a band strip, and finally empty area (rubber band). m_before, the whole template
// serialized before anything changes, is taken on every left press; mouseReleaseEvent compares
// against it to decide whether the drag made an undo step.
void DesignCanvas::mousePressEvent(QMouseEvent *e)
{
    setFocus();
    if (e->button() != Qt::LeftButton) return;
    const QPointF pos = e->position();
    m_pressPos = m_lastPos = pos;
    m_before = writeTemplate(m_owner->report());
    Report &r = m_owner->report();
    bool onStrip = false;
    const int band = bandAt(pos, &onStrip);

    // With a drawing tool, a press inside a band starts a Create drag; a press outside every band
    // does nothing.
    if (m_tool != Tool::Select) {
        if (band >= 0) {
            m_drag = Drag::Create;
            m_dragBand = band;
            m_rubber = QRectF(pos, pos);
        }
        return;
    }
    // Handles are tested before objects, so a handle lying over another object still resizes the
    // selected object.
    const int h = handleAt(pos);
    if (h >= 0) {
        m_drag = Drag::Resize;
        m_handle = h;
        // The starting geometry is kept, and every move is computed from it plus the total offset,
        // so snapping errors do not pile up over many move events.
        m_startGeoms = {m_owner->object(m_owner->selection().first())->geom};
        return;
    }
    // the bottom edge of a band area resizes the band
    for (int b = 0; b < r.bands.size(); ++b) {
        const QRectF a = bandArea(b);
        if (std::fabs(pos.y() - a.bottom()) <= 3 && pos.x() >= a.left() && pos.x() <= a.right()) {
            m_drag = Drag::BandHeight;
            m_dragBand = b;
            m_bandStartHeight = r.bands[b].height;
            m_owner->select({}, b);
            return;
        }
    }
    const ObjRef hit = objectAt(pos);
    if (hit.band >= 0) {
        QVector<ObjRef> sel = m_owner->selection();
        // Shift or Ctrl toggles the object in or out of the selection and starts no drag.
        if (e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
            if (sel.contains(hit)) sel.removeAll(hit);
            else sel << hit;
            m_owner->select(sel, hit.band);
            return;
        }
        // Pressing an object that is already selected keeps the whole selection, so all selected
        // objects move together.
        if (!sel.contains(hit)) m_owner->select({hit}, hit.band);
        m_drag = Drag::Move;
        m_startGeoms.clear();
        // Start geometries are stored in selection order; mouseMoveEvent pairs them with the
        // selection by index.
        for (const ObjRef &s : m_owner->selection()) m_startGeoms << m_owner->object(s)->geom;
        return;
    }
    if (band >= 0 && onStrip) {
        m_owner->select({}, band);
        return;
    }
    // A press on empty space clears the object selection. band may be -1 here, which leaves the
    // page selected.
    m_owner->select({}, band);
    if (band >= 0) {
        m_drag = Drag::Rubber;
        m_rubber = QRectF(pos, pos);
    }
}

// Reports the cursor's millimetre position within the band under it. With no drag under way it
// only sets the cursor shape; during a drag it applies the drag's total offset since the press.
void DesignCanvas::mouseMoveEvent(QMouseEvent *e)
{
    const QPointF pos = e->position();
    const double ppm = pixelsPerMm();
    const int band = bandAt(pos);
    if (band >= 0) {
        const QPointF mm = toBandMm(band, pos);
        emit cursorMm(QStringLiteral("X %1  Y %2 毫米（%3）")
                          .arg(mm.x(), 0, 'f', 1)
                          .arg(mm.y(), 0, 'f', 1)
                          .arg(m_owner->report().bands[band].name));
    }
    if (m_drag == Drag::None) {
        if (m_tool != Tool::Select) return;
        const int h = handleAt(pos);
        // Cursor shapes follow the handle numbering: 0 and 4 share one diagonal, 2 and 6 the
        // other, 1 and 5 are vertical, 3 and 7 are horizontal.
        if (h == 0 || h == 4) setCursor(Qt::SizeFDiagCursor);
        else if (h == 2 || h == 6) setCursor(Qt::SizeBDiagCursor);
        else if (h == 1 || h == 5) setCursor(Qt::SizeVerCursor);
        else if (h == 3 || h == 7) setCursor(Qt::SizeHorCursor);
        else {
            bool edge = false;
            for (int b = 0; b < m_owner->report().bands.size() && !edge; ++b) {
                const QRectF a = bandArea(b);
                edge = std::fabs(pos.y() - a.bottom()) <= 3 && pos.x() >= a.left() && pos.x() <= a.right();
            }
            if (edge) setCursor(Qt::SplitVCursor);
            else if (objectAt(pos).band >= 0) setCursor(Qt::SizeAllCursor);
            else setCursor(Qt::ArrowCursor);
        }
        return;
    }
    // Total offset from the press, in millimetres, not the step since the last move.
    const double dx = (pos.x() - m_pressPos.x()) / ppm;
    const double dy = (pos.y() - m_pressPos.y()) / ppm;
    switch (m_drag) {
    // Each object is placed at its snapped start position plus the offset. It may leave its band
    // for now; mouseReleaseEvent settles which band it belongs to.
    case Drag::Move: {
        const auto &sel = m_owner->selection();
        for (int i = 0; i < sel.size() && i < m_startGeoms.size(); ++i) {
            ReportObject *o = m_owner->object(sel[i]);
            const QRectF g = m_startGeoms[i];
            o->geom.moveTo(snapMm(g.left() + dx), snapMm(g.top() + dy));
        }
        break;
    }
    // Only the edges the handle controls move; the opposite edges stay fixed. minSize keeps at
    // least 1 mm between edges (0 for lines), so the rectangle never turns inside out. For
    // example, dragging handle 0 past the right edge stops the left edge at right − 1.
    case Drag::Resize: {
        ReportObject *o = m_owner->object(m_owner->selection().first());
        QRectF g = m_startGeoms.first();
        const bool line = o->type == ObjectType::Line;
        const double minSize = line ? 0 : 1;
        double l = g.left(), t = g.top(), rr = g.right(), b = g.bottom();
        if (m_handle == 0 || m_handle == 6 || m_handle == 7) l = std::min(snapMm(g.left() + dx), rr - minSize);
        if (m_handle == 2 || m_handle == 3 || m_handle == 4) rr = std::max(snapMm(g.right() + dx), l + minSize);
        if (m_handle == 0 || m_handle == 1 || m_handle == 2) t = std::min(snapMm(g.top() + dy), b - minSize);
        if (m_handle == 4 || m_handle == 5 || m_handle == 6) b = std::max(snapMm(g.bottom() + dy), t + minSize);
        o->geom = QRectF(QPointF(l, t), QPointF(rr, b));
        break;
    }
    case Drag::BandHeight: {
        Band &bd = m_owner->report().bands[m_dragBand];
        // The height never goes below 0. relayout is needed because every band below this one
        // moves.
        bd.height = std::max(0.0, snapMm(m_bandStartHeight + dy));
        relayout();
        break;
    }
    case Drag::Rubber:
    case Drag::Create:
        // The far corner follows the pointer and may end up above or left of the start, which is
        // why the rectangle is normalized wherever it is used.
        m_rubber.setBottomRight(pos);
        break;
    case Drag::None:
        break;
    }
    m_lastPos = pos;
    update();
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent *e)
{
    // m_drag is reset before the switch, so the repaint at the end no longer draws the rubber
    // band.
    if (e->button() != Qt::LeftButton) return;
    const Drag drag = m_drag;
    m_drag = Drag::None;
    Report &r = m_owner->report();
    const double ppm = pixelsPerMm();
    switch (drag) {
    case Drag::Move: {
        // Objects whose top left corner went into another band move into that band.
        QVector<ObjRef> sel = m_owner->selection();
        // Each object's target band is the band under a point just inside its top-left corner: 1
        // px right and min(2, half its height) px down, which for a zero-height line is its top
        // edge. When no band is under that point, the object keeps its own band.
        struct Move { ObjRef ref; int target; QRectF geom; };
        QVector<Move> moves;
        bool crossing = false;
        for (const ObjRef &s : sel) {
            const QRectF rc = objectRect(s);
            int target = bandAt(QPointF(rc.left() + 1, rc.top() + std::min(2.0, rc.height() / 2)));
            if (target < 0) target = s.band;
            const QPointF topLeftMm = toBandMm(target, rc.topLeft());
            QRectF g = m_owner->object(s)->geom;
            // Only objects changing band get a new position, taken from their on-screen corner
            // inside the target band, with the vertical position not below 0.
            if (target != s.band) {
                g.moveTo(snapMm(topLeftMm.x()), std::max(0.0, snapMm(topLeftMm.y())));
                crossing = true;
            }
            moves << Move{s, target, g};
        }
        // When any object crosses, every selected object is removed and appended again, so even
        // those staying in their band move to the end of its list (drawn topmost). Their refs are
        // rebuilt from the positions they were appended at.
        if (crossing) {
            QVector<QPair<int, ReportObject>> moved;
            for (const Move &m : moves) {
                ReportObject o = *m_owner->object(m.ref);
                o.geom = m.geom;
                moved << qMakePair(m.target, o);
            }
            // remove from the highest index down, then append into the targets
            QVector<ObjRef> order = sel;
            // Descending order by band, then by index, so each removeAt leaves the indices still
            // to be removed valid.
            std::sort(order.begin(), order.end(), [](const ObjRef &a, const ObjRef &b) {
                return a.band != b.band ? a.band > b.band : a.obj > b.obj;
            });
            for (const ObjRef &s : order) r.bands[s.band].objects.removeAt(s.obj);
            QVector<ObjRef> newSel;
            for (const auto &m : moved) {
                r.bands[m.first].objects << m.second;
                newSel << ObjRef{m.first, int(r.bands[m.first].objects.size()) - 1};
            }
            m_owner->select(newSel, newSel.isEmpty() ? -1 : newSel.first().band);
        }
        // An undo step is pushed only when the serialized template differs from the press
        // snapshot, so a click that moved nothing leaves no step.
        if (writeTemplate(r) != m_before) {
            m_owner->pushUndo(m_before);
            m_owner->changed();
        }
        break;
    }
    case Drag::Resize:
    case Drag::BandHeight:
        if (writeTemplate(r) != m_before) {
            m_owner->pushUndo(m_before);
            m_owner->changed();
        }
        break;
    case Drag::Rubber: {
        const QRectF rr = m_rubber.normalized();
        // A drag under 3 px in both directions counts as a click, and the selection the press set
        // (cleared) stays.
        if (rr.width() < 3 && rr.height() < 3) break;
        QVector<ObjRef> sel;
        for (int b = 0; b < r.bands.size(); ++b)
            for (int o = 0; o < r.bands[b].objects.size(); ++o)
                if (rr.intersects(objectRect({b, o}).normalized().adjusted(-1, -1, 1, 1))) sel << ObjRef{b, o};
        m_owner->select(sel, sel.isEmpty() ? m_owner->selectedBand() : sel.first().band);
        break;
    }
    case Drag::Create: {
        const QRectF rr = m_rubber.normalized();
        // The object's corner goes where the drag began, clamped to 0 or more. A drag of at most 6
        // px both ways keeps the default size, so a plain click places a default-sized object.
        ReportObject o = defaultObject(toolType(m_tool));
        const QPointF tl = toBandMm(m_dragBand, rr.topLeft());
        QRectF g = o.geom;
        g.moveTo(snapMm(std::max(0.0, tl.x())), snapMm(std::max(0.0, tl.y())));
        if (rr.width() > 6 || rr.height() > 6) {
            const double w = snapMm(rr.width() / ppm);
            const double h = snapMm(rr.height() / ppm);
            // A line takes the longer side of the drag and stays horizontal or vertical. For
            // example, a 100 × 20 px drag at 3.78 px per mm gives w 26.5 and h 5.5, so the line is
            // horizontal and 26.5 mm long.
            if (o.type == ObjectType::Line) {
                if (w >= h) g.setSize(QSizeF(std::max(1.0, w), 0));
                else g.setSize(QSizeF(0, std::max(1.0, h)));
            } else {
                g.setSize(QSizeF(std::max(1.0, w), std::max(1.0, h)));
            }
        }
        o.geom = g;
        // Creation takes its own undo snapshot without a key and does not use m_before.
        m_owner->beginChange();
        const ObjRef ref = m_owner->addObject(m_dragBand, o);
        m_owner->select({ref}, ref.band);
        m_owner->changed();
        // Triggering the named action, rather than calling setTool, also moves the toolbar's
        // checked state back to Select. This depends on buildUi naming that action "toolSelect".
        m_owner->findChild<QAction *>(QStringLiteral("toolSelect"))->trigger();
        break;
    }
    case Drag::None:
        break;
    }
    update();
    // The panel is refreshed after every release, since drags change geometry without passing
    // through applyToObjects.
    m_owner->properties()->refresh();
}

void DesignCanvas::mouseDoubleClickEvent(QMouseEvent *e)
{
    // A double-click selects the object alone and opens the text editor; editText ignores lines,
    // rectangles and pictures.
    const ObjRef hit = objectAt(e->position());
    if (hit.band < 0) return;
    m_owner->select({hit}, hit.band);
    m_owner->editText();
}

void DesignCanvas::keyPressEvent(QKeyEvent *e)
{
    // canvasKey takes arrows and Escape; any key it does not handle goes on to QWidget.
    if (!m_owner->canvasKey(e)) QWidget::keyPressEvent(e);
}

void DesignCanvas::contextMenuEvent(QContextMenuEvent *e)
{
    // Right-clicking an unselected object selects it alone, and right-clicking a selected one
    // keeps the selection. Off any object, the band under the pointer (or the page) becomes the
    // selection, so the menu acts on what was clicked.
    const ObjRef hit = objectAt(e->pos());
    if (hit.band >= 0 && !m_owner->selection().contains(hit)) m_owner->select({hit}, hit.band);
    if (hit.band < 0) {
        const int b = bandAt(e->pos());
        m_owner->select({}, b);
    }
    QMenu m(this);
    if (!m_owner->selection().isEmpty()) {
        m.addAction(reportIcon(QStringLiteral("text")), QStringLiteral("编辑文本..."), m_owner, &DesignerWindow::editText);
        m.addSeparator();
        m.addAction(reportIcon(QStringLiteral("cut")), QStringLiteral("剪切"), m_owner, &DesignerWindow::cut);
        m.addAction(reportIcon(QStringLiteral("copy")), QStringLiteral("复制"), m_owner, &DesignerWindow::copy);
    }
    QAction *paste = m.addAction(reportIcon(QStringLiteral("paste")), QStringLiteral("粘贴"), m_owner, &DesignerWindow::paste);
    // Paste is offered only when the clipboard holds objects and a band is selected.
    paste->setEnabled(!g_clipboard.isEmpty() && m_owner->selectedBand() >= 0);
    if (!m_owner->selection().isEmpty()) {
        m.addAction(reportIcon(QStringLiteral("delete")), QStringLiteral("删除"), m_owner, &DesignerWindow::deleteSelection);
        m.addSeparator();
        m.addAction(reportIcon(QStringLiteral("front")), QStringLiteral("置于顶层"), m_owner, [this] { m_owner->bringToFront(true); });
        m.addAction(reportIcon(QStringLiteral("back")), QStringLiteral("置于底层"), m_owner, [this] { m_owner->bringToFront(false); });
    } else if (m_owner->selectedBand() >= 0) {
        // With no object selected, Delete in the menu removes the selected band, after the
        // confirmation in deleteSelection.
        m.addAction(reportIcon(QStringLiteral("delete")), QStringLiteral("删除区域"), m_owner, &DesignerWindow::deleteSelection);
    }
    m.exec(e->globalPos());
}

void DesignCanvas::dragEnterEvent(QDragEnterEvent *e)
{
    // Any drag that carries the field format or plain text is accepted on entry; dragMoveEvent
    // then narrows this down to positions over a band.
    if (e->mimeData()->hasFormat(fieldMimeType()) || e->mimeData()->hasText()) e->acceptProposedAction();
}

void DesignCanvas::dragMoveEvent(QDragMoveEvent *e)
{
    if (bandAt(e->position()) >= 0) e->acceptProposedAction();
    else e->ignore();
}

void DesignCanvas::dropEvent(QDropEvent *e)
{
    // The field format is preferred; plain text is used only when that format is absent.
    const QString text = e->mimeData()->hasFormat(fieldMimeType())
                             ? QString::fromUtf8(e->mimeData()->data(fieldMimeType()))
                             : e->mimeData()->text();
    if (text.isEmpty()) return;
    if (dropText(text, e->position()).band >= 0) e->acceptProposedAction();
}

// Drops a text object holding the dropped text at the drop point. Its height is min(6, max(4, band
// height)): 6 mm in a 10 mm band, 5 mm in a 5 mm band, 4 mm in a 2 mm band. The top is clamped
// into [0, height − h], so a drop at 8 mm in a 10 mm band lands at 4 mm.
ObjRef DesignCanvas::dropText(const QString &text, const QPointF &pos)
{
    const int band = bandAt(pos);
    if (band < 0) return {};
    ReportObject o = defaultObject(ObjectType::Text);
    o.text = text;
    const QPointF mm = toBandMm(band, pos);
    const Band &b = m_owner->report().bands[band];
    double h = std::min(6.0, std::max(4.0, b.height));
    o.geom = QRectF(snapMm(std::max(0.0, mm.x())), snapMm(std::clamp(mm.y(), 0.0, std::max(0.0, b.height - h))), 30, h);
    // numbers read better on the right
    if (text.contains(QStringLiteral("金额")) || text.contains(QStringLiteral("单价")) || text.contains(QStringLiteral("数量")))
        o.halign = HAlign::Right;
    // No key, so each drop becomes its own undo step.
    m_owner->beginChange();
    const ObjRef ref = m_owner->addObject(band, o);
    m_owner->select({ref}, band);
    m_owner->changed();
    return ref;
}

// =======================================================================================
// Property panel

namespace {
// Millimetre spin box in 0.5 mm steps. With keyboard tracking off, valueChanged fires when typing
// is finished rather than on each keystroke, so a typed number becomes one edit.
QDoubleSpinBox *mmSpin(QWidget *parent, double lo = -1000, double hi = 2000)
{
    auto *s = new QDoubleSpinBox(parent);
    s->setRange(lo, hi);
    s->setDecimals(1);
    s->setSingleStep(0.5);
    s->setSuffix(QStringLiteral(" 毫米"));
    s->setKeyboardTracking(false);
    return s;
}
QComboBox *combo(QWidget *parent, const QStringList &items)
{
    auto *c = new QComboBox(parent);
    c->addItems(items);
    return c;
}
// Preset patterns for a format kind. A change of kind applies the first entry, and kinds with no
// presets get an empty pattern.
QStringList patternsFor(FormatKind k)
{
    switch (k) {
    case FormatKind::Number:
        return {QStringLiteral("0.00"), QStringLiteral("#,##0.00"), QStringLiteral("0.##"), QStringLiteral("0"),
                QStringLiteral("#,##0"), QStringLiteral("¥#,##0.00"), QStringLiteral("0.00;-0.00;''")};
    case FormatKind::Date:
        return {QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy年M月d日"), QStringLiteral("yyyy-MM-dd HH:mm"),
                QStringLiteral("yyyy/MM/dd"), QStringLiteral("HH:mm:ss")};
    default:
        return {};
    }
}
} // namespace

// All groups are built up front and stacked in one column; refresh shows only those that fit the
// current selection.
PropertyPanel::PropertyPanel(DesignerWindow *owner, QWidget *parent) : QWidget(parent), m_owner(owner)
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(6, 6, 6, 6);
    lay->setSpacing(8);
    // never squeezed below what the groups need: the scroll area scrolls instead
    lay->setSizeConstraint(QLayout::SetMinimumSize);
    m_heading = new QLabel(this);
    m_heading->setStyleSheet(QStringLiteral("font-weight:bold;font-size:13px;padding:4px;background:#e5e7eb;border-radius:3px;"));
    lay->addWidget(m_heading);
    buildObjectPage();
    buildBandPage();
    buildPagePage();
    for (QGroupBox *g : {m_gObject, m_gText, m_gFont, m_gFrame, m_gFormat, m_gLine, m_gBarcode, m_gPicture, m_gCheck, m_gBand, m_gPage})
        lay->addWidget(g);
    lay->addStretch();
    setMinimumWidth(290);
}

// An invalid colour reads "无" and clears the style. Otherwise the button shows the colour, with
// white text when qGray is under 128 and black text above it.
void PropertyPanel::setButtonColor(QPushButton *b, const QColor &c)
{
    if (!c.isValid()) {
        b->setText(QStringLiteral("无"));
        b->setStyleSheet(QString());
        return;
    }
    b->setText(c.name());
    b->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;}").arg(c.name(), qGray(c.rgb()) < 128 ? QStringLiteral("white") : QStringLiteral("black")));
}

// The menu offers a picker and black, plus, for the fill key only, a "none" entry. "None" leaves c
// as an invalid QColor: fill stores it as no fill, while the other keys fall back to black. The
// key passed to applyToObjects lets quick repeated picks merge into one undo step.
QPushButton *PropertyPanel::colorButton(const QString &key)
{
    auto *b = new QPushButton(this);
    b->setMinimumWidth(90);
    connect(b, &QPushButton::clicked, this, [this, b, key] {
        QMenu m(b);
        QAction *pick = m.addAction(QStringLiteral("选择颜色..."));
        QAction *none = nullptr;
        if (key == QLatin1String("fill")) none = m.addAction(QStringLiteral("无（透明）"));
        QAction *black = m.addAction(QStringLiteral("黑色"));
        QAction *chosen = m.exec(b->mapToGlobal(QPoint(0, b->height())));
        if (!chosen) return;
        QColor c;
        if (chosen == pick) {
            c = QColorDialog::getColor(Qt::black, this, QStringLiteral("选择颜色"));
            if (!c.isValid()) return;
        } else if (chosen == black) {
            c = Qt::black;
        }
        setButtonColor(b, c);
        m_owner->applyToObjects(key, [key, c](ReportObject &o) {
            if (key == QLatin1String("fontColor")) o.font.color = c.isValid() ? c : QColor(Qt::black);
            else if (key == QLatin1String("fill")) o.fill = c;
            else if (key == QLatin1String("frameColor")) o.frame.color = c.isValid() ? c : QColor(Qt::black);
            else if (key == QLatin1String("lineColor")) o.lineColor = c.isValid() ? c : QColor(Qt::black);
        });
    });
    return b;
}

void PropertyPanel::buildObjectPage()
{
    // Skips writes while refresh is loading the widgets, so showing a selection neither changes it
    // nor pushes undo.
    auto apply = [this](const QString &key, std::function<void(ReportObject &)> f) {
        if (m_loading) return;
        m_owner->applyToObjects(key, f);
    };

    m_gObject = new QGroupBox(QStringLiteral("对象"), this);
    auto *f = new QFormLayout(m_gObject);
    m_name = new QLineEdit(m_gObject);
    m_left = mmSpin(m_gObject);
    m_top = mmSpin(m_gObject);
    m_width = mmSpin(m_gObject, 0);
    m_height = mmSpin(m_gObject, 0);
    m_visible = new QCheckBox(QStringLiteral("可见"), m_gObject);
    f->addRow(QStringLiteral("名称："), m_name);
    f->addRow(QStringLiteral("左："), m_left);
    f->addRow(QStringLiteral("上："), m_top);
    f->addRow(QStringLiteral("宽："), m_width);
    f->addRow(QStringLiteral("高："), m_height);
    f->addRow(QString(), m_visible);
    // A new name must be non-empty and must not belong to another object or to any band; otherwise
    // a message is shown and the old name goes back into the field. A valid rename is its own undo
    // step.
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        if (m_loading) return;
        ReportObject *cur = m_owner->currentObject();
        const QString n = m_name->text().trimmed();
        if (!cur || n == cur->name) return;
        const ReportObject *other = m_owner->report().findObject(n);
        if (n.isEmpty() || (other && other != cur) || m_owner->report().findBand(n)) {
            reportMessage(this, QStringLiteral("名称“%1”不能使用：名称不能为空，也不能与其他对象或区域重名。").arg(n));
            m_name->setText(cur->name);
            return;
        }
        m_owner->beginChange();
        cur->name = n;
        m_owner->changed();
    });
    // Geometry fields act only on a single selection (refresh disables them otherwise). Keys geom0
    // to geom3 keep one field's run of changes in one undo step. 0 and 1 move the object keeping
    // its size; 2 and 3 set the size keeping its corner.
    auto geomEdit = [this](QDoubleSpinBox *s, int which) {
        connect(s, &QDoubleSpinBox::valueChanged, this, [this, which](double v) {
            if (m_loading || m_owner->selection().size() != 1) return;
            m_owner->applyToObjects(QStringLiteral("geom%1").arg(which), [which, v](ReportObject &o) {
                QRectF g = o.geom;
                if (which == 0) g.moveLeft(v);
                else if (which == 1) g.moveTop(v);
                else if (which == 2) g.setWidth(v);
                else g.setHeight(v);
                o.geom = g;
            });
        });
    };
    geomEdit(m_left, 0);
    geomEdit(m_top, 1);
    geomEdit(m_width, 2);
    geomEdit(m_height, 3);
    connect(m_visible, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("visible"), [on](ReportObject &o) { o.visible = on; }); });

    m_gText = new QGroupBox(QStringLiteral("文本"), this);
    auto *tl = new QVBoxLayout(m_gText);
    m_text = new QPlainTextEdit(m_gText);
    m_text->setMaximumHeight(90);
    m_text->setPlaceholderText(QStringLiteral("文字，或 [frxDBDataset1.\"单据编号\"] 这样的表达式"));
    auto *editBtn = new QPushButton(QStringLiteral("编辑文本和表达式..."), m_gText);
    tl->addWidget(m_text);
    tl->addWidget(editBtn);
    // Applied on every keystroke to all selected objects; the shared "text" key merges typing
    // within a pause into one undo step.
    connect(m_text, &QPlainTextEdit::textChanged, this, [this, apply] {
        const QString t = m_text->toPlainText();
        apply(QStringLiteral("text"), [t](ReportObject &o) { o.text = t; });
    });
    connect(editBtn, &QPushButton::clicked, m_owner, &DesignerWindow::editText);

    m_gFont = new QGroupBox(QStringLiteral("字体和对齐"), this);
    auto *ff = new QFormLayout(m_gFont);
    m_fontFamily = new QComboBox(m_gFont);
    m_fontFamily->setEditable(true);
    m_fontFamily->addItems(reportFontFamilies());
    m_fontSize = new QDoubleSpinBox(m_gFont);
    m_fontSize->setRange(4, 96);
    m_fontSize->setDecimals(1);
    m_fontSize->setSuffix(QStringLiteral(" 磅"));
    m_fontSize->setKeyboardTracking(false);
    auto *styles = new QWidget(m_gFont);
    auto *sl = new QHBoxLayout(styles);
    sl->setContentsMargins(0, 0, 0, 0);
    m_bold = new QCheckBox(QStringLiteral("粗体"), styles);
    m_italic = new QCheckBox(QStringLiteral("斜体"), styles);
    m_underline = new QCheckBox(QStringLiteral("下划线"), styles);
    sl->addWidget(m_bold);
    sl->addWidget(m_italic);
    sl->addWidget(m_underline);
    m_fontColor = colorButton(QStringLiteral("fontColor"));
    m_halign = combo(m_gFont, {QStringLiteral("左对齐"), QStringLiteral("居中"), QStringLiteral("右对齐"), QStringLiteral("两端对齐")});
    m_valign = combo(m_gFont, {QStringLiteral("顶端"), QStringLiteral("居中"), QStringLiteral("底端")});
    m_wrap = new QCheckBox(QStringLiteral("自动换行"), m_gFont);
    m_stretch = combo(m_gFont, {QStringLiteral("固定高度"), QStringLiteral("随内容增高"), QStringLiteral("与区域同高")});
    m_rotation = combo(m_gFont, {QStringLiteral("0°"), QStringLiteral("90°"), QStringLiteral("180°"), QStringLiteral("270°")});
    ff->addRow(QStringLiteral("字体："), m_fontFamily);
    ff->addRow(QStringLiteral("字号："), m_fontSize);
    ff->addRow(QString(), styles);
    ff->addRow(QStringLiteral("颜色："), m_fontColor);
    ff->addRow(QStringLiteral("水平："), m_halign);
    ff->addRow(QStringLiteral("垂直："), m_valign);
    ff->addRow(QString(), m_wrap);
    ff->addRow(QStringLiteral("高度："), m_stretch);
    ff->addRow(QStringLiteral("旋转："), m_rotation);
    connect(m_fontFamily, &QComboBox::currentTextChanged, this, [apply](const QString &t) {
        // The family is trimmed, and a blank entry changes nothing.
        if (!t.trimmed().isEmpty()) apply(QStringLiteral("family"), [t](ReportObject &o) { o.font.family = t.trimmed(); });
    });
    connect(m_fontSize, &QDoubleSpinBox::valueChanged, this, [apply](double v) { apply(QStringLiteral("size"), [v](ReportObject &o) { o.font.size = v; }); });
    connect(m_bold, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("bold"), [on](ReportObject &o) { o.font.bold = on; }); });
    connect(m_italic, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("italic"), [on](ReportObject &o) { o.font.italic = on; }); });
    connect(m_underline, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("underline"), [on](ReportObject &o) { o.font.underline = on; }); });
    // The combo index is cast straight to the enum, so the items must stay in the enum's order;
    // the same holds for the other index-driven combos.
    connect(m_halign, &QComboBox::currentIndexChanged, this, [apply](int i) { apply(QStringLiteral("halign"), [i](ReportObject &o) { o.halign = HAlign(i); }); });
    connect(m_valign, &QComboBox::currentIndexChanged, this, [apply](int i) { apply(QStringLiteral("valign"), [i](ReportObject &o) { o.valign = VAlign(i); }); });
    connect(m_wrap, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("wrap"), [on](ReportObject &o) { o.wordWrap = on; }); });
    connect(m_stretch, &QComboBox::currentIndexChanged, this, [apply](int i) { apply(QStringLiteral("stretch"), [i](ReportObject &o) { o.stretch = StretchMode(i); }); });
    // Index times 90 gives the rotation; refresh maps it back with / 90 % 4.
    connect(m_rotation, &QComboBox::currentIndexChanged, this, [apply](int i) { apply(QStringLiteral("rotation"), [i](ReportObject &o) { o.rotation = i * 90; }); });

    m_gFrame = new QGroupBox(QStringLiteral("边框和背景"), this);
    auto *fr = new QFormLayout(m_gFrame);
    auto *sides = new QWidget(m_gFrame);
    auto *sdl = new QHBoxLayout(sides);
    sdl->setContentsMargins(0, 0, 0, 0);
    m_fl = new QCheckBox(QStringLiteral("左"), sides);
    m_ft = new QCheckBox(QStringLiteral("上"), sides);
    m_fr = new QCheckBox(QStringLiteral("右"), sides);
    m_fb = new QCheckBox(QStringLiteral("下"), sides);
    for (QCheckBox *c : {m_fl, m_ft, m_fr, m_fb}) sdl->addWidget(c);
    m_frameWidth = new QDoubleSpinBox(m_gFrame);
    m_frameWidth->setRange(0.05, 5);
    m_frameWidth->setDecimals(2);
    m_frameWidth->setSingleStep(0.1);
    m_frameWidth->setSuffix(QStringLiteral(" 毫米"));
    m_frameWidth->setKeyboardTracking(false);
    m_frameStyle = combo(m_gFrame, {QStringLiteral("实线"), QStringLiteral("虚线"), QStringLiteral("点线"), QStringLiteral("双线")});
    m_frameColor = colorButton(QStringLiteral("frameColor"));
    m_fill = colorButton(QStringLiteral("fill"));
    fr->addRow(QStringLiteral("边框："), sides);
    fr->addRow(QStringLiteral("线宽："), m_frameWidth);
    fr->addRow(QStringLiteral("线型："), m_frameStyle);
    fr->addRow(QStringLiteral("边框颜色："), m_frameColor);
    fr->addRow(QStringLiteral("背景色："), m_fill);
    auto side = [this, apply](QCheckBox *c, int which) {
        connect(c, &QCheckBox::toggled, this, [apply, which](bool on) {
            apply(QStringLiteral("frame%1").arg(which), [which, on](ReportObject &o) {
                if (which == 0) o.frame.left = on;
                else if (which == 1) o.frame.top = on;
                else if (which == 2) o.frame.right = on;
                else o.frame.bottom = on;
            });
        });
    };
    side(m_fl, 0);
    side(m_ft, 1);
    side(m_fr, 2);
    side(m_fb, 3);
    connect(m_frameWidth, &QDoubleSpinBox::valueChanged, this, [apply](double v) { apply(QStringLiteral("frameWidth"), [v](ReportObject &o) { o.frame.width = v; }); });
    connect(m_frameStyle, &QComboBox::currentIndexChanged, this, [apply](int i) { apply(QStringLiteral("frameStyle"), [i](ReportObject &o) { o.frame.style = LineStyle(i); }); });

    m_gFormat = new QGroupBox(QStringLiteral("显示格式"), this);
    auto *fm = new QFormLayout(m_gFormat);
    m_formatKind = combo(m_gFormat, {QStringLiteral("无"), QStringLiteral("数字"), QStringLiteral("日期时间"), QStringLiteral("文本")});
    m_pattern = new QComboBox(m_gFormat);
    m_pattern->setEditable(true);
    m_hideZeros = new QCheckBox(QStringLiteral("数值为零时不显示"), m_gFormat);
    fm->addRow(QStringLiteral("类型："), m_formatKind);
    fm->addRow(QStringLiteral("格式："), m_pattern);
    fm->addRow(QString(), m_hideZeros);
    // The pattern list is refilled with m_loading set, so the pattern combo's own change signal
    // writes nothing. Kind and first pattern are then applied together under one key, which keeps
    // them from being two undo steps.
    connect(m_formatKind, &QComboBox::currentIndexChanged, this, [this, apply](int i) {
        if (m_loading) return;
        const FormatKind k = FormatKind(i);
        const QStringList pats = patternsFor(k);
        m_loading = true;
        m_pattern->clear();
        m_pattern->addItems(pats);
        m_loading = false;
        const QString first = pats.value(0);
        apply(QStringLiteral("formatKind"), [k, first](ReportObject &o) {
            o.format.kind = k;
            o.format.pattern = first;
        });
    });
    connect(m_pattern, &QComboBox::currentTextChanged, this, [apply](const QString &t) {
        apply(QStringLiteral("pattern"), [t](ReportObject &o) { o.format.pattern = t; });
    });
    connect(m_hideZeros, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("hideZeros"), [on](ReportObject &o) { o.hideZeros = on; }); });

    m_gLine = new QGroupBox(QStringLiteral("线条"), this);
    auto *lf = new QFormLayout(m_gLine);
    m_lineWidth = new QDoubleSpinBox(m_gLine);
    m_lineWidth->setRange(0, 10);
    m_lineWidth->setDecimals(2);
    m_lineWidth->setSingleStep(0.1);
    m_lineWidth->setSuffix(QStringLiteral(" 毫米"));
    m_lineWidth->setKeyboardTracking(false);
    m_lineStyle = combo(m_gLine, {QStringLiteral("实线"), QStringLiteral("虚线"), QStringLiteral("点线"), QStringLiteral("双线")});
    m_lineColor = colorButton(QStringLiteral("lineColor"));
    m_diagonal = new QCheckBox(QStringLiteral("从左下到右上"), m_gLine);
    m_shape = combo(m_gLine, {QStringLiteral("矩形"), QStringLiteral("圆角矩形"), QStringLiteral("椭圆")});
    lf->addRow(QStringLiteral("线宽："), m_lineWidth);
    lf->addRow(QStringLiteral("线型："), m_lineStyle);
    lf->addRow(QStringLiteral("颜色："), m_lineColor);
    lf->addRow(QString(), m_diagonal);
    lf->addRow(QStringLiteral("形状："), m_shape);
    connect(m_lineWidth, &QDoubleSpinBox::valueChanged, this, [apply](double v) { apply(QStringLiteral("lineWidth"), [v](ReportObject &o) { o.lineWidth = v; }); });
    connect(m_lineStyle, &QComboBox::currentIndexChanged, this, [apply](int i) { apply(QStringLiteral("lineStyle"), [i](ReportObject &o) { o.lineStyle = LineStyle(i); }); });
    connect(m_diagonal, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("diag"), [on](ReportObject &o) { o.diagonalUp = on; }); });
    connect(m_shape, &QComboBox::currentIndexChanged, this, [apply](int i) { apply(QStringLiteral("shape"), [i](ReportObject &o) { o.shape = ShapeKind(i); }); });

    m_gBarcode = new QGroupBox(QStringLiteral("条码"), this);
    auto *bf = new QFormLayout(m_gBarcode);
    m_symbology = combo(m_gBarcode, barcodeSymbologies());
    m_showText = new QCheckBox(QStringLiteral("显示文字"), m_gBarcode);
    bf->addRow(QStringLiteral("码制："), m_symbology);
    bf->addRow(QString(), m_showText);
    connect(m_symbology, &QComboBox::currentTextChanged, this, [apply](const QString &t) { apply(QStringLiteral("symb"), [t](ReportObject &o) { o.symbology = t; }); });
    connect(m_showText, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("showText"), [on](ReportObject &o) { o.showText = on; }); });

    m_gPicture = new QGroupBox(QStringLiteral("图片"), this);
    auto *pf = new QVBoxLayout(m_gPicture);
    m_loadImage = new QPushButton(QStringLiteral("载入图片..."), m_gPicture);
    m_keepAspect = new QCheckBox(QStringLiteral("保持比例"), m_gPicture);
    pf->addWidget(m_loadImage);
    pf->addWidget(m_keepAspect);
    // Loads a picture file into every selected object through the program's picture rule, with a
    // fresh budget of kMaxTemplatePicturePixels pixels for each load. A refused file shows the
    // refusal's reason and changes nothing. On success the object keeps only the decoded image:
    // its file name and stored data are cleared.
    connect(m_loadImage, &QPushButton::clicked, this, [this] {
        const QString f = QFileDialog::getOpenFileName(this, QStringLiteral("载入图片"), QString(),
                                                       QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif)"));
        if (f.isEmpty()) return;
        // Through the program's one picture rule, within what one template's pictures may take.
        vpic::PictureRefusal why = vpic::PictureRefusal::None;
        const QImage img = vpic::PictureBudget(kMaxTemplatePicturePixels).decodeFile(f, &why);
        if (img.isNull()) {
            reportMessage(this, QStringLiteral("无法读取图片文件！\n%1").arg(vpic::pictureRefusalText(why, kMaxTemplatePicturePixels)));
            return;
        }
        // The empty key makes this its own undo step and refreshes the panel afterwards.
        m_owner->applyToObjects(QString(), [img](ReportObject &o) {
            o.image = img;
            o.imageFile.clear();
            o.storedImage.clear();
        });
    });
    connect(m_keepAspect, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("aspect"), [on](ReportObject &o) { o.keepAspect = on; }); });

    m_gCheck = new QGroupBox(QStringLiteral("复选框"), this);
    auto *cf = new QVBoxLayout(m_gCheck);
    m_cross = new QCheckBox(QStringLiteral("选中时画叉（否则画勾）"), m_gCheck);
    cf->addWidget(m_cross);
    cf->addWidget(new QLabel(QStringLiteral("表达式写在“文本”里，例如 [frxDBDataset2.\"外协标志\"]"), m_gCheck));
    connect(m_cross, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("cross"), [on](ReportObject &o) { o.crossStyle = on; }); });
}

void PropertyPanel::buildBandPage()
{
    // Band properties go through applyToBand, which acts on the selected band only.
    m_gBand = new QGroupBox(QStringLiteral("区域"), this);
    auto *f = new QFormLayout(m_gBand);
    m_bandType = new QLabel(m_gBand);
    m_bandName = new QLineEdit(m_gBand);
    m_bandHeight = mmSpin(m_gBand, 0);
    m_dataset = new QComboBox(m_gBand);
    m_condition = new QLineEdit(m_gBand);
    m_condition->setPlaceholderText(QStringLiteral("[frxDBDataset1.\"客户名称\"]"));
    m_bandStretch = new QCheckBox(QStringLiteral("随内容增高"), m_gBand);
    m_newPage = new QCheckBox(QStringLiteral("每次打印前换页"), m_gBand);
    m_reprint = new QCheckBox(QStringLiteral("每页重复打印"), m_gBand);
    m_printIfEmpty = new QCheckBox(QStringLiteral("没有数据时也打印"), m_gBand);
    m_firstPage = new QCheckBox(QStringLiteral("第一页也打印"), m_gBand);
    f->addRow(QStringLiteral("类型："), m_bandType);
    f->addRow(QStringLiteral("名称："), m_bandName);
    f->addRow(QStringLiteral("高度："), m_bandHeight);
    f->addRow(QStringLiteral("数据集："), m_dataset);
    f->addRow(QStringLiteral("分组条件："), m_condition);
    f->addRow(QString(), m_bandStretch);
    f->addRow(QString(), m_newPage);
    f->addRow(QString(), m_reprint);
    f->addRow(QString(), m_printIfEmpty);
    f->addRow(QString(), m_firstPage);
    auto apply = [this](const QString &key, std::function<void(Band &)> fn) {
        if (m_loading) return;
        m_owner->applyToBand(key, fn);
    };
    // The same name rule as for objects: non-empty and unique among both bands and objects. A
    // rejected name is put back into the field.
    connect(m_bandName, &QLineEdit::editingFinished, this, [this] {
        if (m_loading || m_owner->selectedBand() < 0) return;
        Band &b = m_owner->report().bands[m_owner->selectedBand()];
        const QString n = m_bandName->text().trimmed();
        if (n == b.name) return;
        const Band *other = m_owner->report().findBand(n);
        if (n.isEmpty() || (other && other != &b) || m_owner->report().findObject(n)) {
            reportMessage(this, QStringLiteral("名称“%1”不能使用：名称不能为空，也不能与其他对象或区域重名。").arg(n));
            m_bandName->setText(b.name);
            return;
        }
        m_owner->applyToBand(QString(), [n](Band &bb) { bb.name = n; });
    });
    connect(m_bandHeight, &QDoubleSpinBox::valueChanged, this, [apply](double v) { apply(QStringLiteral("bandHeight"), [v](Band &b) { b.height = v; }); });
    connect(m_dataset, &QComboBox::currentTextChanged, this, [apply](const QString &t) { apply(QStringLiteral("dataset"), [t](Band &b) { b.dataset = t; }); });
    // Applied when editing finishes rather than per keystroke.
    connect(m_condition, &QLineEdit::editingFinished, this, [this, apply] {
        const QString t = m_condition->text();
        apply(QStringLiteral("condition"), [t](Band &b) { b.condition = t; });
    });
    connect(m_bandStretch, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("bstretch"), [on](Band &b) { b.stretch = on; }); });
    connect(m_newPage, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("newpage"), [on](Band &b) { b.startNewPage = on; }); });
    connect(m_reprint, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("reprint"), [on](Band &b) { b.reprint = on; }); });
    connect(m_printIfEmpty, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("ifempty"), [on](Band &b) { b.printIfEmpty = on; }); });
    connect(m_firstPage, &QCheckBox::toggled, this, [apply](bool on) { apply(QStringLiteral("firstpage"), [on](Band &b) { b.printOnFirstPage = on; }); });
}

void PropertyPanel::buildPagePage()
{
    // Page properties go through applyToPage on the whole report.
    m_gPage = new QGroupBox(QStringLiteral("页面"), this);
    auto *f = new QFormLayout(m_gPage);
    m_reportName = new QLineEdit(m_gPage);
    m_paper = new QComboBox(m_gPage);
    for (const QString &n : PageSettings::paperNames()) m_paper->addItem(PageSettings::paperCaption(n), n);
    m_pw = mmSpin(m_gPage, 20);
    m_ph = mmSpin(m_gPage, 20);
    m_orient = combo(m_gPage, {QStringLiteral("纵向"), QStringLiteral("横向")});
    m_ml = mmSpin(m_gPage, 0, 200);
    m_mt = mmSpin(m_gPage, 0, 200);
    m_mr = mmSpin(m_gPage, 0, 200);
    m_mb = mmSpin(m_gPage, 0, 200);
    f->addRow(QStringLiteral("报表名称："), m_reportName);
    f->addRow(QStringLiteral("纸张："), m_paper);
    f->addRow(QStringLiteral("宽度："), m_pw);
    f->addRow(QStringLiteral("高度："), m_ph);
    f->addRow(QStringLiteral("方向："), m_orient);
    f->addRow(QStringLiteral("左边距："), m_ml);
    f->addRow(QStringLiteral("上边距："), m_mt);
    f->addRow(QStringLiteral("右边距："), m_mr);
    f->addRow(QStringLiteral("下边距："), m_mb);
    auto apply = [this](const QString &key, std::function<void(Report &)> fn) {
        if (m_loading) return;
        m_owner->applyToPage(key, fn);
    };
    connect(m_reportName, &QLineEdit::editingFinished, this, [this, apply] {
        const QString t = m_reportName->text();
        apply(QStringLiteral("rname"), [t](Report &r) { r.name = t; });
    });
    // After setPaper, refresh fills the width and height fields with the new paper's size; its
    // loading flag keeps those updates from writing back and marking the paper Custom.
    connect(m_paper, &QComboBox::currentIndexChanged, this, [this, apply](int) {
        const QString n = m_paper->currentData().toString();
        apply(QStringLiteral("paper"), [n](Report &r) { r.page.setPaper(n); });
        refresh();
    });
    // Typing a width or height marks the paper Custom; the four margins change only their own
    // value.
    auto num = [this, apply](QDoubleSpinBox *s, int which) {
        connect(s, &QDoubleSpinBox::valueChanged, this, [apply, which](double v) {
            apply(QStringLiteral("page%1").arg(which), [which, v](Report &r) {
                switch (which) {
                case 0: r.page.width = v; r.page.paper = QStringLiteral("Custom"); break;
                case 1: r.page.height = v; r.page.paper = QStringLiteral("Custom"); break;
                case 2: r.page.left = v; break;
                case 3: r.page.top = v; break;
                case 4: r.page.right = v; break;
                default: r.page.bottom = v; break;
                }
            });
        });
    };
    num(m_pw, 0);
    num(m_ph, 1);
    num(m_ml, 2);
    num(m_mt, 3);
    num(m_mr, 4);
    num(m_mb, 5);
    connect(m_orient, &QComboBox::currentIndexChanged, this, [apply](int i) { apply(QStringLiteral("orient"), [i](Report &r) { r.page.landscape = i == 1; }); });
}

// Fills the panel from the selection with m_loading set throughout, so none of the widgets' change
// signals write back. With several objects selected, the values shown are the first object's. The
// band group shows when no object is selected and the band index is valid; the page group shows
// when neither applies.
void PropertyPanel::refresh()
{
    m_loading = true;
    const auto &sel = m_owner->selection();
    const ReportObject *o = sel.isEmpty() ? nullptr : m_owner->object(sel.first());
    const int bandIdx = m_owner->selectedBand();
    const bool band = !o && bandIdx >= 0 && bandIdx < m_owner->report().bands.size();
    const bool page = !o && !band;

    const bool isText = o && (o->type == ObjectType::Text || o->type == ObjectType::RichText);
    m_gObject->setVisible(o);
    m_gText->setVisible(o && (isText || o->type == ObjectType::Barcode || o->type == ObjectType::CheckBox));
    m_gFont->setVisible(isText);
    m_gFrame->setVisible(isText);
    m_gFormat->setVisible(o && o->type == ObjectType::Text);
    m_gLine->setVisible(o && (o->type == ObjectType::Line || o->type == ObjectType::Rect || o->type == ObjectType::CheckBox));
    m_gBarcode->setVisible(o && o->type == ObjectType::Barcode);
    m_gPicture->setVisible(o && o->type == ObjectType::Picture);
    m_gCheck->setVisible(o && o->type == ObjectType::CheckBox);
    m_gBand->setVisible(band);
    m_gPage->setVisible(page);

    if (o) {
        m_heading->setText(sel.size() > 1 ? QStringLiteral("已选择 %1 个对象").arg(sel.size())
                                          : objectTypeCaption(o->type) + QStringLiteral("：") + o->name);
        m_name->setText(o->name);
        m_name->setEnabled(sel.size() == 1);
        // Name and geometry can be edited only with one object selected; the values shown are
        // still the first object's.
        for (QDoubleSpinBox *s : {m_left, m_top, m_width, m_height}) s->setEnabled(sel.size() == 1);
        m_left->setValue(o->geom.left());
        m_top->setValue(o->geom.top());
        m_width->setValue(o->geom.width());
        m_height->setValue(o->geom.height());
        m_visible->setChecked(o->visible);
        // setPlainText moves the cursor and clears the edit's own undo history, so it is called
        // only when the text really differs.
        if (m_text->toPlainText() != o->text) m_text->setPlainText(o->text);
        // A family not in the list is added to it, so the combo can show it.
        int fi = m_fontFamily->findText(o->font.family);
        if (fi < 0) {
            m_fontFamily->addItem(o->font.family);
            fi = m_fontFamily->count() - 1;
        }
        m_fontFamily->setCurrentIndex(fi);
        m_fontSize->setValue(o->font.size);
        m_bold->setChecked(o->font.bold);
        m_italic->setChecked(o->font.italic);
        m_underline->setChecked(o->font.underline);
        setButtonColor(m_fontColor, o->font.color);
        m_halign->setCurrentIndex(int(o->halign));
        m_valign->setCurrentIndex(int(o->valign));
        m_wrap->setChecked(o->wordWrap);
        m_stretch->setCurrentIndex(int(o->stretch));
        // A rotation of 270 gives index 3; 360 wraps to 0.
        m_rotation->setCurrentIndex((int(o->rotation) / 90) % 4);
        m_fl->setChecked(o->frame.left);
        m_ft->setChecked(o->frame.top);
        m_fr->setChecked(o->frame.right);
        m_fb->setChecked(o->frame.bottom);
        m_frameWidth->setValue(o->frame.width);
        m_frameStyle->setCurrentIndex(int(o->frame.style));
        setButtonColor(m_frameColor, o->frame.color);
        setButtonColor(m_fill, o->fill);
        m_formatKind->setCurrentIndex(int(o->format.kind));
        // Presets are rebuilt for the kind, and then the object's own pattern goes in the edit
        // field even if it is not among them.
        m_pattern->clear();
        m_pattern->addItems(patternsFor(o->format.kind));
        m_pattern->setEditText(o->format.pattern);
        m_hideZeros->setChecked(o->hideZeros);
        m_lineWidth->setValue(o->lineWidth);
        m_lineStyle->setCurrentIndex(int(o->lineStyle));
        setButtonColor(m_lineColor, o->lineColor);
        // The diagonal option applies only to lines, and the shape only to rectangles.
        m_diagonal->setVisible(o->type == ObjectType::Line);
        m_diagonal->setChecked(o->diagonalUp);
        m_shape->setEnabled(o->type == ObjectType::Rect);
        m_shape->setCurrentIndex(int(o->shape));
        m_symbology->setCurrentText(o->symbology);
        m_showText->setChecked(o->showText);
        m_keepAspect->setChecked(o->keepAspect);
        m_cross->setChecked(o->crossStyle);
    } else if (band) {
        const Band &b = m_owner->report().bands[bandIdx];
        m_heading->setText(bandTypeCaption(b.type) + QStringLiteral("：") + b.name);
        m_bandType->setText(bandTypeCaption(b.type) + QStringLiteral("（") + bandTypeName(b.type) + QStringLiteral("）"));
        m_bandName->setText(b.name);
        m_bandHeight->setValue(b.height);
        // An empty first entry stands for no dataset. The band's own dataset is added when the
        // host lacks it, so it still shows and is kept.
        m_dataset->clear();
        m_dataset->addItem(QString());
        m_dataset->addItems(m_owner->host().datasets().names());
        if (m_dataset->findText(b.dataset) < 0) m_dataset->addItem(b.dataset);
        m_dataset->setCurrentText(b.dataset);
        // Each option is enabled only for the band types that use it.
        m_dataset->setEnabled(isDataBand(b.type));
        m_condition->setText(b.condition);
        m_condition->setEnabled(b.type == BandType::GroupHeader);
        m_bandStretch->setChecked(b.stretch);
        m_newPage->setChecked(b.startNewPage);
        m_newPage->setEnabled(isDataBand(b.type) || b.type == BandType::GroupHeader);
        m_reprint->setChecked(b.reprint);
        m_reprint->setEnabled(b.type == BandType::Header);
        m_printIfEmpty->setChecked(b.printIfEmpty);
        m_printIfEmpty->setEnabled(b.type == BandType::Header || b.type == BandType::Footer);
        m_firstPage->setChecked(b.printOnFirstPage);
        m_firstPage->setEnabled(b.type == BandType::PageHeader || b.type == BandType::PageFooter);
    } else {
        const Report &r = m_owner->report();
        m_heading->setText(QStringLiteral("页面"));
        m_reportName->setText(r.name);
        // Paper names match without regard to case; an unknown name shows as Custom.
        int idx = m_paper->findData(r.page.paper, Qt::UserRole, Qt::MatchFixedString);
        if (idx < 0) idx = m_paper->findData(QStringLiteral("Custom"));
        m_paper->setCurrentIndex(idx);
        m_pw->setValue(r.page.width);
        m_ph->setValue(r.page.height);
        m_orient->setCurrentIndex(r.page.landscape ? 1 : 0);
        m_ml->setValue(r.page.left);
        m_mt->setValue(r.page.top);
        m_mr->setValue(r.page.right);
        m_mb->setValue(r.page.bottom);
    }
    m_loading = false;
}

// =======================================================================================
// Text editor

TextEditDialog::TextEditDialog(const QString &text, const ReportHost &host, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("编辑文本"));
    resize(760, 460);
    auto *lay = new QVBoxLayout(this);
    auto *split = new QSplitter(this);
    m_edit = new QPlainTextEdit(split);
    m_edit->setPlainText(text);
    QFont f = m_edit->font();
    f.setPointSize(11);
    m_edit->setFont(f);
    auto *tree = new QTreeWidget(split);
    tree->setHeaderLabel(QStringLiteral("双击插入字段、变量或函数"));
    // The same tree as the designer's field list, but here a double-click inserts an entry's
    // expression at the cursor. Rows without an expression insert nothing, and focus still returns
    // to the editor.
    fillTree(tree, host);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    lay->addWidget(split);
    auto *hint = new QLabel(QStringLiteral("方括号中的内容是表达式，打印时换成它的值，例如：单据编号：[frxDBDataset1.\"单据编号\"]"), this);
    hint->setStyleSheet(QStringLiteral("color:#4b5563;"));
    lay->addWidget(hint);
    addDialogButtons(this, lay, QStringLiteral("确定"));
    connect(tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *it) {
        const QString t = it->data(0, Qt::UserRole).toString();
        if (!t.isEmpty()) m_edit->insertPlainText(t);
        m_edit->setFocus();
    });
}

QString TextEditDialog::text() const { return m_edit->toPlainText(); }

// =======================================================================================
// Designer window

DesignerWindow::DesignerWindow(ReportHost &host, QWidget *parent)
    : QDialog(parent), m_host(host), m_report(host.report()), m_path(host.fileName())
{
    // Adds maximize and minimize buttons to the dialog's title bar. buildUi must run before the
    // title, the actions and the panel are updated, since those read the widgets it creates.
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);
    resize(1360, 880);
    m_lastChange.start();
    buildUi();
    updateTitle();
    updateActions();
    m_props->refresh();
}

void DesignerWindow::buildUi()
{
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    const QString barStyle = QStringLiteral("QToolBar{background:#f3f4f6;border-bottom:1px solid #d1d5db;spacing:2px;padding:2px 4px;}");

    auto *main = new QToolBar(this);
    main->setIconSize(QSize(24, 24));
    main->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    main->setStyleSheet(barStyle + QStringLiteral("QToolButton{padding:1px 5px;min-width:40px;}"));
    lay->addWidget(main);
    m_aSave = main->addAction(reportIcon(QStringLiteral("save")), QStringLiteral("保存"), this, &DesignerWindow::save);
    m_aSave->setShortcut(QKeySequence::Save);
    main->addSeparator();
    m_aUndo = main->addAction(reportIcon(QStringLiteral("undo")), QStringLiteral("撤销"), this, &DesignerWindow::undo);
    m_aUndo->setShortcut(QKeySequence::Undo);
    m_aRedo = main->addAction(reportIcon(QStringLiteral("redo")), QStringLiteral("重做"), this, &DesignerWindow::redo);
    // Redo answers both the platform's redo key and Ctrl+Y.
    m_aRedo->setShortcuts({QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::Key_Y)});
    main->addSeparator();
    main->addAction(reportIcon(QStringLiteral("cut")), QStringLiteral("剪切"), this, &DesignerWindow::cut)->setShortcut(QKeySequence::Cut);
    main->addAction(reportIcon(QStringLiteral("copy")), QStringLiteral("复制"), this, &DesignerWindow::copy)->setShortcut(QKeySequence::Copy);
    main->addAction(reportIcon(QStringLiteral("paste")), QStringLiteral("粘贴"), this, &DesignerWindow::paste)->setShortcut(QKeySequence::Paste);
    QAction *del = main->addAction(reportIcon(QStringLiteral("delete")), QStringLiteral("删除"), this, &DesignerWindow::deleteSelection);
    del->setShortcut(QKeySequence::Delete);
    main->addSeparator();

    // The tool table's object names are looked up elsewhere: mouseReleaseEvent finds "toolSelect"
    // by name. The first entry (Select) starts checked, and Escape triggers it.
    struct ToolDef { const char *icon; const char *text; DesignCanvas::Tool tool; const char *name; };
    const ToolDef tools[] = {{"select", "选择", DesignCanvas::Tool::Select, "toolSelect"},
                             {"text", "文本", DesignCanvas::Tool::Text, "toolText"},
                             {"line", "直线", DesignCanvas::Tool::Line, "toolLine"},
                             {"rect", "矩形", DesignCanvas::Tool::Rect, "toolRect"},
                             {"picture", "图片", DesignCanvas::Tool::Picture, "toolPicture"},
                             {"barcode", "条码", DesignCanvas::Tool::Barcode, "toolBarcode"},
                             {"checkbox", "复选框", DesignCanvas::Tool::CheckBox, "toolCheck"},
                             {"richtext", "富文本", DesignCanvas::Tool::RichText, "toolRich"}};
    // The exclusive group keeps exactly one tool checked.
    auto *group = new QActionGroup(this);
    for (const ToolDef &t : tools) {
        QAction *a = main->addAction(reportIcon(QString::fromLatin1(t.icon)), QString::fromUtf8(t.text));
        a->setCheckable(true);
        a->setObjectName(QString::fromLatin1(t.name));
        group->addAction(a);
        const DesignCanvas::Tool tool = t.tool;
        connect(a, &QAction::triggered, this, [this, tool] { m_canvas->setTool(tool); });
        m_toolActions << a;
    }
    m_toolActions.first()->setChecked(true);
    main->addSeparator();

    // Each menu entry inserts its band type where insertBand places it and selects the new band,
    // as one undo step.
    auto *bandMenu = new QMenu(this);
    for (BandType t : {BandType::ReportTitle, BandType::PageHeader, BandType::GroupHeader, BandType::Header, BandType::MasterData,
                       BandType::DetailData, BandType::Footer, BandType::GroupFooter, BandType::Summary, BandType::PageFooter}) {
        bandMenu->addAction(bandTypeCaption(t), this, [this, t] {
            beginChange();
            const int b = insertBand(t);
            select({}, b);
            changed();
        });
    }
    QAction *aBand = main->addAction(reportIcon(QStringLiteral("band")), QStringLiteral("插入区域"));
    aBand->setMenu(bandMenu);
    // With instant popup, a click on the button opens the menu at once instead of needing the
    // arrow.
    if (auto *b = qobject_cast<QToolButton *>(main->widgetForAction(aBand))) b->setPopupMode(QToolButton::InstantPopup);
    main->addAction(reportIcon(QStringLiteral("pagesetup")), QStringLiteral("页面设置"), this, &DesignerWindow::pageSetup);
    main->addAction(reportIcon(QStringLiteral("preview")), QStringLiteral("预览"), this, &DesignerWindow::preview)->setShortcut(Qt::CTRL | Qt::Key_P);
    main->addSeparator();
    main->addAction(reportIcon(QStringLiteral("close")), QStringLiteral("关闭"), this, &QDialog::close);

    // format bar
    auto *fmt = new QToolBar(this);
    fmt->setIconSize(QSize(20, 20));
    fmt->setStyleSheet(barStyle);
    lay->addWidget(fmt);
    m_fontBox = new QComboBox(fmt);
    m_fontBox->setEditable(true);
    m_fontBox->addItems(reportFontFamilies());
    m_fontBox->setMinimumWidth(150);
    m_fontBox->setToolTip(QStringLiteral("字体"));
    fmt->addWidget(m_fontBox);
    m_sizeBox = new QComboBox(fmt);
    m_sizeBox->setEditable(true);
    for (int s : {6, 7, 8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 36, 48}) m_sizeBox->addItem(QString::number(s));
    m_sizeBox->setToolTip(QStringLiteral("字号"));
    fmt->addWidget(m_sizeBox);
    // activated fires only on the operator's choice, not on setCurrentText from select, so showing
    // an object's font never rewrites it.
    connect(m_fontBox, &QComboBox::activated, this, [this](int) {
        const QString t = m_fontBox->currentText();
        applyToObjects(QString(), [t](ReportObject &o) { o.font.family = t; });
    });
    // Text that does not parse to a positive number is ignored.
    connect(m_sizeBox, &QComboBox::activated, this, [this](int) {
        const double s = m_sizeBox->currentText().toDouble();
        if (s > 0) applyToObjects(QString(), [s](ReportObject &o) { o.font.size = s; });
    });
    // All selected objects get the opposite of the first selected object's bold setting, so a
    // mixed selection ends up uniform.
    fmt->addAction(reportIcon(QStringLiteral("bold")), QStringLiteral("粗体"), this, [this] {
        const ReportObject *o = currentObject();
        const bool on = o && !o->font.bold;
        applyToObjects(QString(), [on](ReportObject &x) { x.font.bold = on; });
    });
    fmt->addAction(reportIcon(QStringLiteral("italic")), QStringLiteral("斜体"), this, [this] {
        const ReportObject *o = currentObject();
        const bool on = o && !o->font.italic;
        applyToObjects(QString(), [on](ReportObject &x) { x.font.italic = on; });
    });
    fmt->addAction(reportIcon(QStringLiteral("underline")), QStringLiteral("下划线"), this, [this] {
        const ReportObject *o = currentObject();
        const bool on = o && !o->font.underline;
        applyToObjects(QString(), [on](ReportObject &x) { x.font.underline = on; });
    });
    fmt->addSeparator();
    // -1 leaves that axis's alignment unchanged.
    fmt->addAction(reportIcon(QStringLiteral("alignleft")), QStringLiteral("左对齐"), this, [this] { alignText(0, -1); });
    fmt->addAction(reportIcon(QStringLiteral("aligncenter")), QStringLiteral("居中"), this, [this] { alignText(1, -1); });
    fmt->addAction(reportIcon(QStringLiteral("alignright")), QStringLiteral("右对齐"), this, [this] { alignText(2, -1); });
    fmt->addAction(reportIcon(QStringLiteral("aligntop")), QStringLiteral("顶端对齐"), this, [this] { alignText(-1, 0); });
    fmt->addAction(reportIcon(QStringLiteral("alignmiddle")), QStringLiteral("垂直居中"), this, [this] { alignText(-1, 1); });
    fmt->addAction(reportIcon(QStringLiteral("alignbottom")), QStringLiteral("底端对齐"), this, [this] { alignText(-1, 2); });
    fmt->addSeparator();
    // Mode 0 clears every side and mode 1 sets every side; modes 2 to 5 toggle left, top, right or
    // bottom.
    fmt->addAction(reportIcon(QStringLiteral("frameall")), QStringLiteral("全部边框"), this, [this] { setFrame(1); });
    fmt->addAction(reportIcon(QStringLiteral("framenone")), QStringLiteral("无边框"), this, [this] { setFrame(0); });
    fmt->addAction(reportIcon(QStringLiteral("frameleft")), QStringLiteral("左边框"), this, [this] { setFrame(2); });
    fmt->addAction(reportIcon(QStringLiteral("frametop")), QStringLiteral("上边框"), this, [this] { setFrame(3); });
    fmt->addAction(reportIcon(QStringLiteral("frameright")), QStringLiteral("右边框"), this, [this] { setFrame(4); });
    fmt->addAction(reportIcon(QStringLiteral("framebottom")), QStringLiteral("下边框"), this, [this] { setFrame(5); });
    fmt->addSeparator();
    fmt->addAction(reportIcon(QStringLiteral("front")), QStringLiteral("置于顶层"), this, [this] { bringToFront(true); });
    fmt->addAction(reportIcon(QStringLiteral("back")), QStringLiteral("置于底层"), this, [this] { bringToFront(false); });
    fmt->addSeparator();
    auto *snap = fmt->addAction(QStringLiteral("对齐网格"));
    snap->setCheckable(true);
    snap->setChecked(true);
    connect(snap, &QAction::toggled, this, [this](bool on) { m_canvas->setSnap(on); });
    auto *zl = new QLabel(QStringLiteral("  显示比例 "), fmt);
    fmt->addWidget(zl);
    m_zoomBox = new QComboBox(fmt);
    // Item data holds the percent. Index 2 (100%) is the default, and showEvent checks for that
    // index.
    for (int z : {50, 75, 100, 125, 150, 200}) m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z);
    m_zoomBox->setCurrentIndex(2);
    fmt->addWidget(m_zoomBox);

    // body
    auto *split = new QSplitter(this);
    auto *left = new QWidget(split);
    auto *ll = new QVBoxLayout(left);
    ll->setContentsMargins(6, 6, 0, 6);
    auto *lt = new QLabel(QStringLiteral("数据字段"), left);
    lt->setStyleSheet(QStringLiteral("font-weight:bold;font-size:13px;padding:4px;background:#e5e7eb;border-radius:3px;"));
    ll->addWidget(lt);
    // Drag-only and single-select: the field list is a source of expressions and never receives
    // drops.
    auto *tree = new FieldTree(left);
    m_fields = tree;
    tree->setHeaderHidden(true);
    tree->setDragEnabled(true);
    tree->setDragDropMode(QAbstractItemView::DragOnly);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    ll->addWidget(tree, 1);
    auto *hint = new QLabel(QStringLiteral("把字段拖到页面的区域中；双击文本对象编辑它的内容。"), left);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:#4b5563;padding:4px;"));
    ll->addWidget(hint);
    left->setMinimumWidth(210);

    // The canvas sizes itself in relayout; the scroll area centres it and scrolls it.
    m_scroll = new QScrollArea(split);
    m_scroll->setBackgroundRole(QPalette::Mid);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea{background:#cbd0d6;border:none;}"));
    m_canvas = new DesignCanvas(this);
    m_scroll->setWidget(m_canvas);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);

    auto *propScroll = new QScrollArea(split);
    propScroll->setWidgetResizable(true);
    m_props = new PropertyPanel(this);
    propScroll->setWidget(m_props);
    propScroll->setMinimumWidth(310);

    split->addWidget(left);
    split->addWidget(m_scroll);
    split->addWidget(propScroll);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    split->setSizes({230, 800, 330});
    lay->addWidget(split, 1);

    addStatusLine(this, lay, m_statusSel, m_statusPos);

    // The canvas's cursor coordinates go straight to the status line.
    connect(m_canvas, &DesignCanvas::cursorMm, m_statusPos, &QLabel::setText);
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) { m_canvas->setZoom(m_zoomBox->itemData(i).toInt() / 100.0); });
    fillFieldTree();
}

void DesignerWindow::fillFieldTree() { fillTree(m_fields, m_host); }

// A trailing "*" marks unsaved changes; a template never saved shows a placeholder name.
void DesignerWindow::updateTitle()
{
    const QString file = m_path.isEmpty() ? QStringLiteral("未命名") : QFileInfo(m_path).fileName();
    setWindowTitle(QStringLiteral("报表设计器 - ") + file + (m_modified ? QStringLiteral(" *") : QString()));
}

// Undo and redo are enabled from their stacks. The status text then describes the selection: one
// object's type, name, position and size; a count for several; a band's caption; otherwise the
// page's size.
void DesignerWindow::updateActions()
{
    m_aUndo->setEnabled(!m_undo.isEmpty());
    m_aRedo->setEnabled(!m_redo.isEmpty());
    QString s;
    if (m_sel.size() == 1) {
        const ReportObject *o = object(m_sel.first());
        if (o)
            // the object's name (from the template file) goes in last: a "%" in it stays as it is
            s = QStringLiteral("%1 %2    位置 %3, %4    大小 %5 × %6 毫米")
                    .arg(objectTypeCaption(o->type), o->name, QString::number(o->geom.left(), 'f', 1),
                         QString::number(o->geom.top(), 'f', 1), QString::number(o->geom.width(), 'f', 1),
                         QString::number(o->geom.height(), 'f', 1));
    } else if (m_sel.size() > 1) {
        s = QStringLiteral("已选择 %1 个对象").arg(m_sel.size());
    } else if (m_selBand >= 0 && m_selBand < m_report.bands.size()) {
        s = bandCaption(m_report.bands[m_selBand]);
    } else {
        s = QStringLiteral("页面 %1 × %2 毫米").arg(m_report.page.size().width()).arg(m_report.page.size().height());
    }
    m_statusSel->setText(s);
}

// Keeps only refs that resolve to objects. When band is -1 but objects remain, the first object's
// band becomes selected. The font boxes follow the first object, and then the panel, the actions
// and the canvas are all brought up to date.
void DesignerWindow::select(const QVector<ObjRef> &objs, int band)
{
    m_sel.clear();
    for (const ObjRef &r : objs)
        if (object(r)) m_sel << r;
    m_selBand = band;
    if (m_selBand < 0 && !m_sel.isEmpty()) m_selBand = m_sel.first().band;
    if (const ReportObject *o = currentObject()) {
        m_fontBox->setCurrentText(o->font.family);
        m_sizeBox->setCurrentText(QString::number(o->font.size));
    }
    m_props->refresh();
    updateActions();
    m_canvas->update();
}

// A null result for any ref outside the bands or their objects. The pointer points into the band's
// object list, so it must not be kept across an insertion into or removal from that list.
ReportObject *DesignerWindow::object(const ObjRef &r)
{
    if (r.band < 0 || r.band >= m_report.bands.size()) return nullptr;
    Band &b = m_report.bands[r.band];
    if (r.obj < 0 || r.obj >= b.objects.size()) return nullptr;
    return &b.objects[r.obj];
}

ReportObject *DesignerWindow::currentObject() { return m_sel.isEmpty() ? nullptr : object(m_sel.first()); }

// An undo state is the whole template serialized by writeTemplate.
QByteArray DesignerWindow::snapshot() const { return writeTemplate(m_report); }

// A non-empty key equal to the last one, within 1500 ms of the previous change and with an undo
// step present, pushes nothing new and only restarts the timer. So three width steps 500 ms apart
// make one undo step, while a pause of 2 s starts another. An empty key always takes a snapshot.
void DesignerWindow::beginChange(const QString &key)
{
    if (!key.isEmpty() && key == m_lastKey && m_lastChange.elapsed() < 1500 && !m_undo.isEmpty()) {
        m_lastChange.restart();
        return;
    }
    m_lastKey = key;
    m_lastChange.restart();
    pushUndo(snapshot());
}

void DesignerWindow::pushUndo(const QByteArray &before)
{
    // At most 200 undo steps, dropping the oldest first; any new change clears redo.
    m_undo << before;
    if (m_undo.size() > 200) m_undo.removeFirst();
    m_redo.clear();
    if (before.isEmpty()) m_lastKey.clear();
}

// Called after every edit: marks the template modified and lays out again, since heights and bands
// may have changed.
void DesignerWindow::changed()
{
    m_modified = true;
    m_canvas->relayout();
    m_canvas->update();
    updateTitle();
    updateActions();
}

void DesignerWindow::applyToObjects(const QString &key, const std::function<void(ReportObject &)> &f)
{
    // With nothing selected, nothing changes and no undo step is taken.
    if (m_sel.isEmpty()) return;
    beginChange(key);
    for (const ObjRef &r : m_sel)
        if (ReportObject *o = object(r)) f(*o);
    changed();
    // Keyed changes come from the panel's own widgets, which already show the new value. Changes
    // without a key come from elsewhere (toolbar, dialogs), so the panel is refreshed for them.
    if (key.isEmpty()) m_props->refresh();
}

void DesignerWindow::applyToBand(const QString &key, const std::function<void(Band &)> &f)
{
    // An invalid band index changes nothing and takes no undo step.
    if (m_selBand < 0 || m_selBand >= m_report.bands.size()) return;
    beginChange(key);
    f(m_report.bands[m_selBand]);
    changed();
}

void DesignerWindow::applyToPage(const QString &key, const std::function<void(Report &)> &f)
{
    beginChange(key);
    f(m_report);
    changed();
}

// The object is renamed with its type's prefix when its name is empty or already used by an object
// or a band. It is appended to the band, so it draws on top, and its ref is returned. No undo step
// is taken here: callers run beginChange first and must pass a valid band index.
ObjRef DesignerWindow::addObject(int band, const ReportObject &o)
{
    ReportObject copy = o;
    if (copy.name.isEmpty() || m_report.findObject(copy.name) || m_report.findBand(copy.name))
        copy.name = m_report.uniqueName(objectPrefix(copy.type));
    m_report.bands[band].objects << copy;
    return {band, int(m_report.bands[band].objects.size()) - 1};
}

int DesignerWindow::insertBand(BandType t)
{
    Band b;
    b.type = t;
    b.name = m_report.uniqueName(bandTypeName(t));
    // Page header and footer bands start at 8 mm and the others at 10 mm; data bands get a default
    // dataset and grow with their content.
    b.height = t == BandType::PageHeader || t == BandType::PageFooter ? 8 : 10;
    if (t == BandType::MasterData) b.dataset = QStringLiteral("frxDBDataset1");
    if (t == BandType::DetailData) b.dataset = QStringLiteral("frxDBDataset2");
    if (t == BandType::DetailData || t == BandType::MasterData) b.stretch = true;
    auto &bands = m_report.bands;
    int pos = bands.size();
    // Where the band goes depends on bandOrderRank. Rank 0 goes first; rank 1 goes after the
    // leading bands of rank 1 or less; rank 3 goes before the trailing page footers; rank 4 goes
    // last; rank 2 is placed by the data-area rules below.
    const int rank = Report::bandOrderRank(t);
    if (rank == 0) pos = 0;
    else if (rank == 1) {
        pos = 0;
        while (pos < bands.size() && Report::bandOrderRank(bands[pos].type) <= 1) ++pos;
    } else if (rank == 4) {
        pos = bands.size();
    } else if (rank == 3) {
        pos = bands.size();
        while (pos > 0 && bands[pos - 1].type == BandType::PageFooter) --pos;
    } else {
        // data area: relative to the selected data-area band, else at its end
        const bool selData = m_selBand >= 0 && m_selBand < bands.size() && Report::bandOrderRank(bands[m_selBand].type) == 2;
        if (selData) {
            // Headers go just before the selected data-area band, and other data-area types just
            // after it. With a MasterData band selected at index 3, a Header lands at 3 and a
            // Footer at 4.
            pos = (t == BandType::Header || t == BandType::GroupHeader) ? m_selBand : m_selBand + 1;
        } else {
            pos = bands.size();
            while (pos > 0 && Report::bandOrderRank(bands[pos - 1].type) > 2) --pos;
        }
    }
    bands.insert(pos, b);
    // object references after the inserted band move down by one
    m_sel.clear();
    // The new band's index, which callers select.
    return pos;
}

// Moves one object to the end of another band with the given geometry and updates ref in place.
// ref must resolve. Refs to later objects in the old band are not updated here.
void DesignerWindow::moveObjectToBand(ObjRef &ref, int newBand, const QRectF &geom)
{
    ReportObject o = *object(ref);
    o.geom = geom;
    m_report.bands[ref.band].objects.removeAt(ref.obj);
    m_report.bands[newBand].objects << o;
    ref = {newBand, int(m_report.bands[newBand].objects.size()) - 1};
}

// A template never saved asks for a path and gets the .fr3 suffix when none is typed. Cancelling
// the dialog, or a failed write, returns false and leaves the window's state as it was. On success
// the host receives the report and path, the modified mark is cleared, and savedOnce is set;
// closeEvent and designReport read that flag.
bool DesignerWindow::save()
{
    QString path = m_path;
    if (path.isEmpty()) {
        path = QFileDialog::getSaveFileName(this, QStringLiteral("保存报表模板"), QString(), QStringLiteral("报表模板 (*.fr3)"));
        if (path.isEmpty()) return false;
        if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".fr3");
    }
    QString err;
    if (!saveTemplateFile(path, m_report, &err)) {
        reportMessage(this, QStringLiteral("保存失败！\r\n") + err);
        return false;
    }
    m_path = path;
    m_host.setReport(m_report, path);
    m_modified = false;
    m_savedOnce = true;
    updateTitle();
    return true;
}

// Replaces the report with the one read from a serialization. Selection refs are kept only if they
// still resolve, and a band index beyond the band count is dropped. The template counts as
// modified even when the restored state matches what was saved.
void DesignerWindow::restore(const QByteArray &xml)
{
    Report r;
    // The template's pictures by file come from its own folder, as when it was opened.
    readTemplate(xml, r, nullptr, m_path.isEmpty() ? QString() : QFileInfo(m_path).absolutePath());
    m_report = r;
    QVector<ObjRef> keep;
    for (const ObjRef &s : m_sel)
        if (object(s)) keep << s;
    m_sel = keep;
    if (m_selBand >= m_report.bands.size()) m_selBand = -1;
    m_modified = true;
    m_canvas->relayout();
    m_canvas->update();
    m_props->refresh();
    updateTitle();
    updateActions();
}

// The current state goes to redo before the last undo state is restored. Clearing the key makes
// the next keyed edit take its own snapshot instead of merging into a step that is now gone.
void DesignerWindow::undo()
{
    if (m_undo.isEmpty()) return;
    m_redo << snapshot();
    restore(m_undo.takeLast());
    m_lastKey.clear();
}

void DesignerWindow::redo()
{
    if (m_redo.isEmpty()) return;
    m_undo << snapshot();
    restore(m_redo.takeLast());
    m_lastKey.clear();
}

// The clipboard is replaced with full copies of the selected objects, in selection order.
void DesignerWindow::copy()
{
    if (m_sel.isEmpty()) return;
    g_clipboard.clear();
    for (const ObjRef &r : m_sel)
        if (const ReportObject *o = object(r)) g_clipboard << *o;
}

void DesignerWindow::cut()
{
    copy();
    deleteSelection();
}

// Pastes into the selected band, or the first band when none is selected; with no bands at all it
// does nothing. Each copy is shifted 2 mm right and down and has its name cleared, so addObject
// gives it a fresh unique one. The pasted objects become the selection.
void DesignerWindow::paste()
{
    if (g_clipboard.isEmpty()) return;
    int band = m_selBand;
    if (band < 0 || band >= m_report.bands.size()) band = m_report.bands.isEmpty() ? -1 : 0;
    if (band < 0) return;
    beginChange();
    QVector<ObjRef> sel;
    for (ReportObject o : g_clipboard) {
        o.geom.translate(2, 2);
        o.name.clear();
        sel << addObject(band, o);
    }
    select(sel, band);
    changed();
}

// Selected objects are deleted first, in descending order so the indices stay valid, as one undo
// step. With no objects selected, the selected band is deleted after a confirmation whose default
// answer is No.
void DesignerWindow::deleteSelection()
{
    if (!m_sel.isEmpty()) {
        beginChange();
        QVector<ObjRef> order = m_sel;
        std::sort(order.begin(), order.end(), [](const ObjRef &a, const ObjRef &b) {
            return a.band != b.band ? a.band > b.band : a.obj > b.obj;
        });
        for (const ObjRef &r : order) m_report.bands[r.band].objects.removeAt(r.obj);
        const int band = m_selBand;
        m_sel.clear();
        select({}, band);
        changed();
        return;
    }
    if (m_selBand >= 0 && m_selBand < m_report.bands.size()) {
        const Band &b = m_report.bands[m_selBand];
        if (QMessageBox::question(this, QStringLiteral("询问"),
                                  QStringLiteral("是否删除区域“%1”及其中的 %2 个对象？").arg(b.name, QString::number(b.objects.size())),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        beginChange();
        m_report.bands.removeAt(m_selBand);
        select({}, -1);
        changed();
    }
}

// Lines, rectangles and pictures have no text to edit. Accepted text goes to every selected
// object, not only the one whose text was shown.
void DesignerWindow::editText()
{
    ReportObject *o = currentObject();
    if (!o || o->type == ObjectType::Line || o->type == ObjectType::Rect || o->type == ObjectType::Picture) return;
    TextEditDialog d(o->text, m_host, this);
    if (d.exec() != QDialog::Accepted) return;
    const QString t = d.text();
    applyToObjects(QString(), [t](ReportObject &x) { x.text = t; });
}

// Prepares the template in memory, saved or not, against the host's datasets, functions and
// variables. The preview's title is the file's base name, which is empty for a template never
// saved.
void DesignerWindow::preview()
{
    PreparedReport out;
    QString err;
    if (!prepareReport(m_report, m_host.datasets(), m_host.functions(), m_host.variables(), out, &err)) {
        reportMessage(this, QStringLiteral("无法预览：") + err);
        return;
    }
    PreviewOptions o;
    o.title = QFileInfo(m_path).completeBaseName();
    showPreview(out, this, o);
}

// The undo snapshot is taken only after the dialog is accepted, so a cancelled dialog leaves no
// step. The panel refresh shows the new page values.
void DesignerWindow::pageSetup()
{
    PageSetupDialog d(m_report.page, this);
    if (d.exec() != QDialog::Accepted) return;
    beginChange();
    m_report.page = d.settings();
    changed();
    m_props->refresh();
}

// Objects are taken out in descending order, each prepended to taken, so taken ends up in
// ascending order. To the front, they are appended in that order. To the back, each is prepended
// ahead of those already prepended, and refs already collected for that band are raised by one so
// they keep pointing at their objects.
void DesignerWindow::bringToFront(bool front)
{
    if (m_sel.isEmpty()) return;
    beginChange();
    QVector<ObjRef> order = m_sel;
    std::sort(order.begin(), order.end(), [](const ObjRef &a, const ObjRef &b) {
        return a.band != b.band ? a.band > b.band : a.obj > b.obj;
    });
    QVector<QPair<int, ReportObject>> taken;
    for (const ObjRef &r : order) {
        taken.prepend(qMakePair(r.band, m_report.bands[r.band].objects.takeAt(r.obj)));
    }
    QVector<ObjRef> sel;
    for (const auto &t : taken) {
        auto &objs = m_report.bands[t.first].objects;
        if (front) {
            objs.append(t.second);
            sel << ObjRef{t.first, int(objs.size()) - 1};
        } else {
            objs.prepend(t.second);
            for (ObjRef &s : sel)
                if (s.band == t.first) ++s.obj;
            sel << ObjRef{t.first, 0};
        }
    }
    select(sel, m_selBand);
    changed();
}

void DesignerWindow::alignText(int h, int v)
{
    applyToObjects(QString(), [h, v](ReportObject &o) {
        if (h >= 0) o.halign = HAlign(h);
        if (v >= 0) o.valign = VAlign(v);
    });
}

// A side toggle sets every selected object to the opposite of the first object's side, so a mixed
// selection ends up uniform.
void DesignerWindow::setFrame(int mode)
{
    const ReportObject *cur = currentObject();
    if (!cur) return;
    const FrameSpec base = cur->frame;
    applyToObjects(QString(), [mode, base](ReportObject &o) {
        switch (mode) {
        case 0: o.frame.setAll(false); break;
        case 1: o.frame.setAll(true); break;
        case 2: o.frame.left = !base.left; break;
        case 3: o.frame.top = !base.top; break;
        case 4: o.frame.right = !base.right; break;
        default: o.frame.bottom = !base.bottom; break;
        }
    });
}

void DesignerWindow::keyPressEvent(QKeyEvent *e)
{
    if (!canvasKey(e)) QDialog::keyPressEvent(e);
}

// Arrows act only while the canvas has focus and objects are selected. They move objects 0.5 mm,
// or 0.1 mm with Ctrl; with Shift they grow or shrink width and height instead, never below 0. The
// "keys" key turns a held arrow into one undo step. Escape first leaves a drawing tool, then
// clears the object selection while keeping the band.
bool DesignerWindow::canvasKey(QKeyEvent *e)
{
    const bool arrows = e->key() == Qt::Key_Left || e->key() == Qt::Key_Right || e->key() == Qt::Key_Up || e->key() == Qt::Key_Down;
    if (arrows && !m_sel.isEmpty() && m_canvas->hasFocus()) {
        const double step = (e->modifiers() & Qt::ControlModifier) ? 0.1 : 0.5;
        double dx = 0, dy = 0;
        if (e->key() == Qt::Key_Left) dx = -step;
        if (e->key() == Qt::Key_Right) dx = step;
        if (e->key() == Qt::Key_Up) dy = -step;
        if (e->key() == Qt::Key_Down) dy = step;
        const bool resize = e->modifiers() & Qt::ShiftModifier;
        applyToObjects(QStringLiteral("keys"), [dx, dy, resize](ReportObject &o) {
            if (resize) {
                o.geom.setWidth(std::max(0.0, o.geom.width() + dx));
                o.geom.setHeight(std::max(0.0, o.geom.height() + dy));
            } else {
                o.geom.translate(dx, dy);
            }
        });
        // The "keys" change does not refresh the panel by itself, so the geometry fields are
        // refreshed here.
        m_props->refresh();
        return true;
    }
    if (e->key() == Qt::Key_Escape) {
        if (m_canvas->tool() != DesignCanvas::Tool::Select) {
            m_toolActions.first()->trigger();
            return true;
        }
        if (!m_sel.isEmpty()) {
            select({}, m_selBand);
            return true;
        }
    }
    return false;
}

// Closing by reject goes through close(), so closeEvent can still offer to save.
void DesignerWindow::reject() { close(); }

// Picks the starting zoom once, on the first show, deferred so the maximized viewport has its
// final width. It takes the largest offered zoom of at least 100% whose page width fits. For
// example, an A4 page of 794 px with 1100 px of room gives 125% (992 px), since 150% needs 1191.
// The choice applies only if the box still shows 100%.
void DesignerWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (m_zoomChosen) return;
    m_zoomChosen = true;
    // once the window has its size: the largest of the offered zooms at which the page fits the canvas's width
    QTimer::singleShot(0, this, [this] {
        const double pagePx = m_report.page.size().width() * (logicalDpiX() > 0 ? logicalDpiX() : 96) / 25.4;
        const double room = m_scroll->viewport()->width() - 2 * kPageMargin - 8;
        int best = 2;   // 100%
        for (int i = 0; i < m_zoomBox->count(); ++i)
            if (m_zoomBox->itemData(i).toInt() >= 100 && pagePx * m_zoomBox->itemData(i).toInt() / 100.0 <= room) best = i;
        if (m_zoomBox->currentIndex() == 2) {   // the operator has not chosen one meanwhile
            m_zoomBox->setCurrentIndex(best);
            m_canvas->setZoom(m_zoomBox->itemData(best).toInt() / 100.0);
        }
    });
}

void DesignerWindow::closeEvent(QCloseEvent *e)
{
    // With unsaved changes, offers Save, Don't Save and Cancel. Cancel, or a save that fails or is
    // cancelled, keeps the window open.
    if (m_modified) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("询问"), QStringLiteral("报表模板已修改，是否保存？"),
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
        box.button(QMessageBox::Yes)->setText(QStringLiteral("保存"));
        box.button(QMessageBox::No)->setText(QStringLiteral("不保存"));
        box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
        const int r = box.exec();
        if (r == QMessageBox::Cancel || (r == QMessageBox::Yes && !save())) {
            e->ignore();
            return;
        }
    }
    e->accept();
    // The result is Accepted if the template was saved at least once in this session, even when
    // later changes were discarded.
    done(m_savedOnce ? QDialog::Accepted : QDialog::Rejected);
}

// Runs the designer maximized and modal, and reports whether the template was saved at least once.
bool designReport(ReportHost &host, QWidget *parent)
{
    DesignerWindow w(host, parent);
    w.setWindowState(w.windowState() | Qt::WindowMaximized);
    w.exec();
    return w.savedOnce();
}

} // namespace vrep
