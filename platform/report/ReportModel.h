#pragma once
// The report template model: a page with its paper, margins and bands; each band holds the
// objects that print on it. Lengths are millimetres, font sizes points. The file form of this
// model is the XML of TEMPLATE_FORMAT.md (TemplateIO.h).
//
// Nothing here needs a widget: templates are loaded, changed and prepared on any thread.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <memory>

namespace vrep {

enum class BandType {
    ReportTitle,   // once, at the start of the report
    PageHeader,    // at the top of every page
    Header,        // column headings of a data band (before its first row, again on new pages)
    MasterData,    // one per row of its data set (frxDBDataset1 in the bill templates)
    DetailData,    // one per row of its data set, under each master row (frxDBDataset2)
    Footer,        // after the last row of a data band (totals)
    GroupHeader,   // when the value of its condition changes
    GroupFooter,   // when its group ends
    PageFooter,    // at the bottom of every page
    Summary        // once, after the last data
};
QString bandTypeName(BandType t);                // "MasterData"
bool bandTypeFromName(const QString &name, BandType *t);
QString bandTypeCaption(BandType t);             // Chinese caption shown in the designer
bool isDataBand(BandType t);

enum class ObjectType { Text, Line, Rect, Picture, Barcode, CheckBox, RichText };
QString objectTypeName(ObjectType t);            // element name: "text", "line", ...
bool objectTypeFromName(const QString &name, ObjectType *t);
QString objectTypeCaption(ObjectType t);

enum class HAlign { Left, Center, Right, Justify };
enum class VAlign { Top, Center, Bottom };
enum class StretchMode { None, Auto, Band };     // Auto: grows to fit its text; Band: to the band's height
enum class LineStyle { Solid, Dash, Dot, Double };
enum class FormatKind { None, Number, Date, Text };
enum class ShapeKind { Rectangle, RoundRect, Ellipse };

struct FontSpec {
    QString family = QStringLiteral("宋体");
    double size = 10.0;    // points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor color = Qt::black;
    bool operator==(const FontSpec &o) const;
    bool operator!=(const FontSpec &o) const { return !(*this == o); }
};

struct FrameSpec {
    bool left = false, top = false, right = false, bottom = false;
    double width = 0.3;          // millimetres
    QColor color = Qt::black;
    LineStyle style = LineStyle::Solid;
    bool any() const { return left || top || right || bottom; }
    bool all() const { return left && top && right && bottom; }
    void setAll(bool on) { left = top = right = bottom = on; }
    bool operator==(const FrameSpec &o) const;
};

struct DisplayFormat {
    FormatKind kind = FormatKind::None;
    QString pattern;             // "#,##0.00", "yyyy-MM-dd", ...
    bool operator==(const DisplayFormat &o) const { return kind == o.kind && pattern == o.pattern; }
};

struct ReportObject {
    ObjectType type = ObjectType::Text;
    QString name;
    QRectF geom;                 // relative to the band's top-left corner
    bool visible = true;

    // text, rich text, barcode (its data), check box (its expression)
    QString text;
    bool expressions = true;     // [..] parts are evaluated
    FontSpec font;
    HAlign halign = HAlign::Left;
    VAlign valign = VAlign::Center;
    bool wordWrap = true;
    double padding = 0.5;        // inner margin, millimetres
    QColor fill;                 // invalid: transparent
    FrameSpec frame;
    DisplayFormat format;
    bool hideZeros = false;
    StretchMode stretch = StretchMode::None;
    double rotation = 0;         // text only: 0, 90, 180 or 270

    // line and rectangle
    double lineWidth = 0.3;
    QColor lineColor = Qt::black;
    LineStyle lineStyle = LineStyle::Solid;
    bool diagonalUp = false;     // line: from the lower-left to the upper-right corner
    ShapeKind shape = ShapeKind::Rectangle;

    // picture
    QImage image;
    QString imageFile;           // relative to the template's folder when not absolute
    QByteArray storedImage;      // the stored picture as the template held it, decoded or not
                                 // (saved again as it came until another picture replaces it)
    bool keepAspect = true;

    // barcode
    QString symbology = QStringLiteral("code128");
    bool showText = true;

    // check box
    bool crossStyle = false;     // a cross instead of a tick
};

struct Band {
    BandType type = BandType::MasterData;
    QString name;
    double height = 10;
    QString dataset;             // data bands
    QString dataBand;            // Header, Footer: the data band they belong to (empty: the nearest)
    QString condition;           // group header: the expression whose change starts a group
    bool stretch = false;        // grows with its stretching objects
    bool startNewPage = false;   // data bands and group headers: a new page before each print
    bool reprint = true;         // header: again at the top of each new page
    bool printIfEmpty = true;    // header, footer: also when the data band has no rows
    bool printOnFirstPage = true;// page header and footer
    bool visible = true;
    QVector<ReportObject> objects;
};

struct PageSettings {
    QString paper = QStringLiteral("A4");   // A4, A5, B5, Letter or Custom
    double width = 210;          // millimetres, portrait width of the paper
    double height = 297;
    bool landscape = false;
    double left = 10, top = 10, right = 10, bottom = 10;
    QSizeF size() const;         // oriented size
    QRectF printable() const;    // inside the margins, oriented
    void setPaper(const QString &name);  // sets width and height of a known paper
    static QStringList paperNames();
    // What the paper lists show for a paper name: the Chinese name of a paper that has one
    // (Letter 美国信纸, Legal 美国法律用纸, Custom 自定义), else the name itself.
    static QString paperCaption(const QString &name);
    static bool paperSize(const QString &name, double *w, double *h);
};

class Report {
public:
    QString name;                // a caption for the designer and the preview
    QString description;
    PageSettings page;
    QVector<Band> bands;
    // What the load left out, for the preparation's problems (pictures past the budget).
    QStringList problems;

    void clear();
    bool isEmpty() const { return bands.isEmpty(); }
    // Objects and bands by name, without regard to case; null when absent.
    ReportObject *findObject(const QString &objectName);
    const ReportObject *findObject(const QString &objectName) const;
    Band *findBand(const QString &bandName);
    const Band *findBand(const QString &bandName) const;
    // A name not yet used by a band or object: prefix + the smallest free number.
    QString uniqueName(const QString &prefix) const;
    // Sorts the bands into their print order (title, page header, groups and data, summary,
    // page footer) keeping the order of data-related bands as they are.
    static int bandOrderRank(BandType t);
};

} // namespace vrep
