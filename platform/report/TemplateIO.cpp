/*
 * Turns a Report into template XML and reads such XML back into a Report, giving every measure,
 * name and picture a usable value. writeTemplate writes the page, then each band with its objects,
 * leaving out attributes that hold the values readTemplate assumes when they are absent, so a
 * write followed by a read gives the same values back. readTemplate passes the bytes through the
 * XML guard before parsing and clears the report first. Pictures go through one PictureStore per
 * load, so they share one decode per content and one budget. Unnamed bands and objects are named
 * through a NameAllocator, and every refusal is added as a line to report.problems. The file
 * functions add a size cap on reading and replace the file on saving only once the write has
 * succeeded.
 */
#include "TemplateIO.h"
#include "Fonts.h"
#include "ReportEngine.h"

#include "platform/picture/PictureRule.h"
#include "platform/xml/XmlGuard.h"

#include <cmath>

#include <QBuffer>
#include <QCryptographicHash>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace vrep {

namespace {

QString num(double v)
{
    // Millimetres to a hundredth are enough; trailing zeros dropped.
    QString s = QString::number(v, 'f', 2);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
}

QString boolText(bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); }

QString halignText(HAlign a)
{
    switch (a) {
    case HAlign::Center: return QStringLiteral("center");
    case HAlign::Right: return QStringLiteral("right");
    case HAlign::Justify: return QStringLiteral("justify");
    default: return QStringLiteral("left");
    }
}
// Unknown or empty text reads as Left, which is also what halignText writes for any value it does
// not name, so each enum value survives a round trip. The other From functions follow the same
// rule, each with its own default.
HAlign halignFrom(const QString &s)
{
    if (s == QLatin1String("center")) return HAlign::Center;
    if (s == QLatin1String("right")) return HAlign::Right;
    if (s == QLatin1String("justify")) return HAlign::Justify;
    return HAlign::Left;
}
QString valignText(VAlign a)
{
    switch (a) {
    case VAlign::Top: return QStringLiteral("top");
    case VAlign::Bottom: return QStringLiteral("bottom");
    default: return QStringLiteral("center");
    }
}
// The default here is Center, and readObject also passes "center" when the attribute is missing,
// so an object without valign is centred vertically.
VAlign valignFrom(const QString &s)
{
    if (s == QLatin1String("top")) return VAlign::Top;
    if (s == QLatin1String("bottom")) return VAlign::Bottom;
    return VAlign::Center;
}
QString stretchText(StretchMode m)
{
    switch (m) {
    case StretchMode::Auto: return QStringLiteral("auto");
    case StretchMode::Band: return QStringLiteral("band");
    default: return QStringLiteral("none");
    }
}
StretchMode stretchFrom(const QString &s)
{
    if (s == QLatin1String("auto")) return StretchMode::Auto;
    if (s == QLatin1String("band")) return StretchMode::Band;
    return StretchMode::None;
}
QString lineStyleText(LineStyle s)
{
    switch (s) {
    case LineStyle::Dash: return QStringLiteral("dash");
    case LineStyle::Dot: return QStringLiteral("dot");
    case LineStyle::Double: return QStringLiteral("double");
    default: return QStringLiteral("solid");
    }
}
LineStyle lineStyleFrom(const QString &s)
{
    if (s == QLatin1String("dash")) return LineStyle::Dash;
    if (s == QLatin1String("dot")) return LineStyle::Dot;
    if (s == QLatin1String("double")) return LineStyle::Double;
    return LineStyle::Solid;
}
QString formatKindText(FormatKind k)
{
    switch (k) {
    case FormatKind::Number: return QStringLiteral("number");
    case FormatKind::Date: return QStringLiteral("date");
    case FormatKind::Text: return QStringLiteral("text");
    default: return QStringLiteral("none");
    }
}
FormatKind formatKindFrom(const QString &s)
{
    if (s == QLatin1String("number")) return FormatKind::Number;
    if (s == QLatin1String("date")) return FormatKind::Date;
    if (s == QLatin1String("text")) return FormatKind::Text;
    return FormatKind::None;
}
QString shapeText(ShapeKind k)
{
    switch (k) {
    case ShapeKind::RoundRect: return QStringLiteral("roundrect");
    case ShapeKind::Ellipse: return QStringLiteral("ellipse");
    default: return QStringLiteral("rectangle");
    }
}
ShapeKind shapeFrom(const QString &s)
{
    if (s == QLatin1String("roundrect")) return ShapeKind::RoundRect;
    if (s == QLatin1String("ellipse")) return ShapeKind::Ellipse;
    return ShapeKind::Rectangle;
}

// Gives "all" for four sides and "none" for no side, else the set sides in the order left, top,
// right, bottom: left and bottom give "left,bottom".
QString frameSides(const FrameSpec &f)
{
    if (f.all()) return QStringLiteral("all");
    if (!f.any()) return QStringLiteral("none");
    QStringList l;
    if (f.left) l << QStringLiteral("left");
    if (f.top) l << QStringLiteral("top");
    if (f.right) l << QStringLiteral("right");
    if (f.bottom) l << QStringLiteral("bottom");
    return l.join(QLatin1Char(','));
}
// Clears every side first, so any side the text does not name is off. Unknown words are ignored,
// and spaces around names are allowed, as in "top, right".
void frameSidesFrom(const QString &s, FrameSpec &f)
{
    f.setAll(false);
    if (s == QLatin1String("all")) {
        f.setAll(true);
        return;
    }
    for (const QString &p : s.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString t = p.trimmed();
        if (t == QLatin1String("left")) f.left = true;
        else if (t == QLatin1String("top")) f.top = true;
        else if (t == QLatin1String("right")) f.right = true;
        else if (t == QLatin1String("bottom")) f.bottom = true;
    }
}

// Bounds every measure AttrReader::dbl accepts: 100 m in either direction.
constexpr double kMaxMeasure = 100000;       // millimetres
// Paper sides accepted by sanePage, in millimetres. Half of kMinPaper (10 mm) is the least
// printable room margins must leave.
constexpr double kMinPaper = 20, kMaxPaper = 5000;
// Caps both the file read by loadTemplateFile and the characters the XML guard lets through.
constexpr qint64 kMaxTemplateBytes = 64 * 1024 * 1024;

// A template is read under the program's one set of XML rules, with the bounds of a workbook
// part, except that one token may hold a stored picture: up to the whole template.
vxml::XmlLimits templateLimits()
{
    // Starts from the default XML limits and raises only the two character limits, so one base64
    // picture text can be as large as the whole template.
    vxml::XmlLimits l;
    l.maxTokenChars = kMaxTemplateBytes;
    l.maxChars = kMaxTemplateBytes;
    return l;
}

// The pictures of one template load, through the program's one picture rule: one decoded copy
// per picture (by its content, whether a file holds it or the template), shared by every object
// naming it, and one budget for all of them. A picture the rule refuses is left empty, and the
// load notes it in the template's problems, once for every object naming it.
class PictureStore {
public:
    PictureStore(QStringList &problems, const QString &baseDir) : m_problems(problems), m_baseDir(baseDir) {}

    // A picture a template names: a file in the template's folder or the program's Print folder,
    // read once however many objects name it.
    QImage file(const QString &name, const QString &objectName)
    {
        // Refusals are cached by name too, so a missing or refused file is read once and then
        // noted for each object that names it.
        auto named = m_files.constFind(name);
        if (named == m_files.constEnd()) {
            Named n;
            // Looks in the template's own folder first, then in the program's picture folder, and
            // records why the read was refused.
            const QByteArray data = vpic::readPictureInFolders(name, {m_baseDir, vpic::programPictureFolder()}, &n.why);
            // Only a read that was not refused gets a key. SHA-256 is never empty, so an empty key
            // in Named means refused.
            if (n.why == vpic::PictureRefusal::None)
                n.key = contentKey(data);
            // On the first read the bytes are passed to shared so they can be decoded. Two names
            // with the same content share one key and so one decode.
            named = m_files.insert(name, n);
            if (!n.key.isEmpty())
                return shared(n.key, objectName, name, data);
        }
        if (named->key.isEmpty()) {
            note(objectName, named->why, name);
            return QImage();
        }
        // The empty data is never decoded: the first call for this key already put its result in
        // m_decoded.
        return shared(named->key, objectName, name, QByteArray());
    }
    // A picture stored in the template.
    QImage embedded(const QByteArray &raw, const QString &objectName)
    {
        // A picture stored in two objects is decoded once. It has no file name, so its problem
        // line names only the object.
        return shared(contentKey(raw), objectName, QString(), raw);
    }

private:
    struct Decoded {
        QImage image;
        vpic::PictureRefusal why = vpic::PictureRefusal::None;
    };
    struct Named {
        QByteArray key;   // of the content read; empty when refused
        vpic::PictureRefusal why = vpic::PictureRefusal::None;
    };
    static QByteArray contentKey(const QByteArray &data)
    {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    }
    // The one decoded copy of a picture (decoded the first time, from data), and for each object
    // it is refused for, a problem line.
    QImage shared(const QByteArray &key, const QString &objectName, const QString &file, const QByteArray &data)
    {
        // Decodes once per content key through the shared budget. A failed decode is kept as a
        // null image with its reason, so later objects naming it add their own problem line
        // without decoding again or charging the budget again.
        auto it = m_decoded.constFind(key);
        if (it == m_decoded.constEnd()) {
            Decoded d;
            d.image = m_budget.decode(data, &d.why);
            it = m_decoded.insert(key, d);
        }
        if (it->image.isNull())
            note(objectName, it->why, file);
        return it->image;
    }
    void note(const QString &objectName, vpic::PictureRefusal why, const QString &file)
    {
        // What the template's pictures together take is named for the template, not the file.
        const bool budget = why == vpic::PictureRefusal::OverBudget || why == vpic::PictureRefusal::OverMemory
                            || why == vpic::PictureRefusal::OverWork;
        // OverBudget and OverMemory are described by the template's own limits. Every other
        // reason, OverWork included, takes the picture rule's own text.
        const QString reason = why == vpic::PictureRefusal::OverBudget
                                   ? QStringLiteral("模板中的图片超过 %1 万像素").arg(kMaxTemplatePicturePixels / 10000)
                               : why == vpic::PictureRefusal::OverMemory
                                   ? QStringLiteral("模板中的图片解码所需内存超过 %1 MB").arg(vpic::kMaxDecodedPictureBytes / (1024 * 1024))
                                   : vpic::pictureRefusalText(why);
        QString line = QStringLiteral("图片 %1 未载入：%2").arg(objectName, reason);
        // The file name is added only to per-file reasons, because a budget refusal comes from all
        // the pictures together.
        if (!file.isEmpty() && !budget)
            line += QStringLiteral("（%1）").arg(file);
        m_problems << problemLine(line);
    }

    // Points into the report being loaded, so the store must not outlive that report.
    QStringList &m_problems;
    const QString m_baseDir;
    // Keyed by the name exactly as the template writes it, with case kept.
    QHash<QString, Named> m_files;
    // Keyed by the SHA-256 of the picture's bytes.
    QHash<QByteArray, Decoded> m_decoded;
    vpic::PictureBudget m_budget{kMaxTemplatePicturePixels};
};

// Names for the bands and objects a template leaves unnamed: the ones Report::uniqueName
// would give one after another, found without going over every name again for each.
class NameAllocator {
public:
    // Names are kept in lower case, so "Text1" and "TEXT1" count as one name.
    void use(const QString &name) { m_used.insert(name.toLower()); }
    void use(const Band &b)
    {
        use(b.name);
        for (const ReportObject &o : b.objects) use(o.name);
    }
    // With prefix "Text" and "text1" and "TEXT2" already used, the counter passes 1 and 2 and
    // returns "Text3". The next call for "Text" starts at 4.
    QString next(const QString &prefix)
    {
        // Names only come into use, never go: the smallest free number of a prefix only grows.
        int &i = m_last[prefix];
        QString n;
        do
            n = prefix + QString::number(++i);
        while (m_used.contains(n.toLower()));
        // Marks the new name as used so no later call can return it again.
        use(n);
        return n;
    }

private:
    QSet<QString> m_used;         // lower case
    QHash<QString, int> m_last;   // the number given last to each prefix
};

// What reading one template carries from object to object.
struct LoadContext {
    // A reference to the load's one store, so every object of the template shares its cache and
    // budget.
    PictureStore &pictures;
};

// A paper outside any printer's range falls back to the default paper; margins that leave no
// room to print fall back to the default margins.
void sanePage(PageSettings &p)
{
    // The paper name, width and height are replaced together, so the name always matches the size.
    // A 10 mm wide page becomes the default paper.
    if (p.width < kMinPaper || p.width > kMaxPaper || p.height < kMinPaper || p.height > kMaxPaper) {
        const PageSettings def;
        p.paper = def.paper;
        p.width = def.width;
        p.height = def.height;
    }
    // Runs after the paper fallback. Each margin must be non-negative, and the margins together
    // must leave more than 10 mm across and down. On a 210 mm wide page, left plus right must stay
    // under 200.
    const bool marginsOk = p.left >= 0 && p.right >= 0 && p.top >= 0 && p.bottom >= 0
                           && p.left + p.right < p.width - kMinPaper / 2 && p.top + p.bottom < p.height - kMinPaper / 2;
    if (!marginsOk) {
        const PageSettings def;
        p.left = def.left;
        p.top = def.top;
        p.right = def.right;
        p.bottom = def.bottom;
    }
}

// Keeps its own copy of the attributes and gives the caller's default whenever an attribute is
// missing.
class AttrReader {
public:
    explicit AttrReader(const QXmlStreamAttributes &a) : m_a(a) {}
    bool has(const char *n) const { return m_a.hasAttribute(QLatin1String(n)); }
    QString str(const char *n, const QString &def = QString()) const
    {
        return has(n) ? m_a.value(QLatin1String(n)).toString() : def;
    }
    double dbl(const char *n, double def) const
    {
        // Unparsable, infinite or NaN text, or a magnitude over 100000 mm, gives the default:
        // "1e9" reads as def.
        if (!has(n)) return def;
        bool ok = false;
        const double v = m_a.value(QLatin1String(n)).toDouble(&ok);
        // A template is outside input: no measure of it is infinite, not a number or beyond
        // any paper (100 m).
        return ok && std::isfinite(v) && std::fabs(v) <= kMaxMeasure ? v : def;
    }
    // A missing attribute gives def. A present one is true only for "1", "true" or "yes", ignoring
    // case and surrounding space, so "0", "no" or "" read as false.
    bool flag(const char *n, bool def) const
    {
        if (!has(n)) return def;
        const QString v = m_a.value(QLatin1String(n)).toString().trimmed().toLower();
        return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes");
    }
    // A present but unreadable colour, or "none", gives an invalid QColor rather than def.
    QColor color(const char *n, const QColor &def) const { return has(n) ? colorFromText(str(n)) : def; }

private:
    const QXmlStreamAttributes m_a;
};

// Bold, italic, underline and a non-black colour are written only when set. readFont's defaults
// (off, black) undo the omission.
void writeFont(QXmlStreamWriter &w, const FontSpec &f)
{
    w.writeAttribute(QStringLiteral("font"), f.family);
    w.writeAttribute(QStringLiteral("size"), num(f.size));
    if (f.bold) w.writeAttribute(QStringLiteral("bold"), QStringLiteral("1"));
    if (f.italic) w.writeAttribute(QStringLiteral("italic"), QStringLiteral("1"));
    if (f.underline) w.writeAttribute(QStringLiteral("underline"), QStringLiteral("1"));
    if (f.color != QColor(Qt::black)) w.writeAttribute(QStringLiteral("color"), colorText(f.color));
}
// A missing family or size keeps what the spec already holds. The styles and the colour always
// reset to their defaults.
void readFont(const AttrReader &a, FontSpec &f)
{
    f.family = a.str("font", f.family);
    f.size = a.dbl("size", f.size);
    f.bold = a.flag("bold", false);
    f.italic = a.flag("italic", false);
    f.underline = a.flag("underline", false);
    f.color = a.color("color", Qt::black);
    // A colour written as "none" or unreadable becomes black.
    if (!f.color.isValid()) f.color = Qt::black;
}

// Every type writes its name, geometry and visibility. The switch then writes only the attributes
// that type uses, and only those that differ from readObject's defaults.
void writeObject(QXmlStreamWriter &w, const ReportObject &o)
{
    w.writeStartElement(objectTypeName(o.type));
    w.writeAttribute(QStringLiteral("name"), o.name);
    w.writeAttribute(QStringLiteral("left"), num(o.geom.left()));
    w.writeAttribute(QStringLiteral("top"), num(o.geom.top()));
    w.writeAttribute(QStringLiteral("width"), num(o.geom.width()));
    w.writeAttribute(QStringLiteral("height"), num(o.geom.height()));
    if (!o.visible) w.writeAttribute(QStringLiteral("visible"), QStringLiteral("0"));

    switch (o.type) {
    case ObjectType::Text:
    case ObjectType::RichText:
        writeFont(w, o.font);
        w.writeAttribute(QStringLiteral("halign"), halignText(o.halign));
        w.writeAttribute(QStringLiteral("valign"), valignText(o.valign));
        if (!o.wordWrap) w.writeAttribute(QStringLiteral("wrap"), QStringLiteral("0"));
        if (!o.expressions) w.writeAttribute(QStringLiteral("expressions"), QStringLiteral("0"));
        // A padding of 0.5, readObject's default, is left out.
        if (!qFuzzyCompare(o.padding, 0.5)) w.writeAttribute(QStringLiteral("padding"), num(o.padding));
        if (o.fill.isValid()) w.writeAttribute(QStringLiteral("fill"), colorText(o.fill));
        if (o.frame.any()) {
            w.writeAttribute(QStringLiteral("frame"), frameSides(o.frame));
            w.writeAttribute(QStringLiteral("frameWidth"), num(o.frame.width));
            if (o.frame.color != QColor(Qt::black))
                w.writeAttribute(QStringLiteral("frameColor"), colorText(o.frame.color));
            if (o.frame.style != LineStyle::Solid)
                w.writeAttribute(QStringLiteral("frameStyle"), lineStyleText(o.frame.style));
        }
        // The pattern is written only with a format kind, since it means nothing without one.
        if (o.format.kind != FormatKind::None) {
            w.writeAttribute(QStringLiteral("format"), formatKindText(o.format.kind));
            w.writeAttribute(QStringLiteral("pattern"), o.format.pattern);
        }
        if (o.hideZeros) w.writeAttribute(QStringLiteral("hideZeros"), QStringLiteral("1"));
        if (o.stretch != StretchMode::None) w.writeAttribute(QStringLiteral("stretch"), stretchText(o.stretch));
        if (o.rotation != 0) w.writeAttribute(QStringLiteral("rotation"), num(o.rotation));
        // Rich text goes out as CDATA so its markup stays one text block. Plain text is escaped by
        // the writer.
        if (o.type == ObjectType::RichText) w.writeCDATA(o.text);
        else w.writeCharacters(o.text);
        break;
    case ObjectType::Line:
        w.writeAttribute(QStringLiteral("lineWidth"), num(o.lineWidth));
        if (o.lineColor != QColor(Qt::black)) w.writeAttribute(QStringLiteral("color"), colorText(o.lineColor));
        if (o.lineStyle != LineStyle::Solid) w.writeAttribute(QStringLiteral("style"), lineStyleText(o.lineStyle));
        if (o.diagonalUp) w.writeAttribute(QStringLiteral("diagonalUp"), QStringLiteral("1"));
        if (o.stretch != StretchMode::None) w.writeAttribute(QStringLiteral("stretch"), stretchText(o.stretch));
        break;
    case ObjectType::Rect:
        w.writeAttribute(QStringLiteral("shape"), shapeText(o.shape));
        w.writeAttribute(QStringLiteral("lineWidth"), num(o.lineWidth));
        if (o.lineColor != QColor(Qt::black)) w.writeAttribute(QStringLiteral("color"), colorText(o.lineColor));
        if (o.lineStyle != LineStyle::Solid) w.writeAttribute(QStringLiteral("style"), lineStyleText(o.lineStyle));
        if (o.fill.isValid()) w.writeAttribute(QStringLiteral("fill"), colorText(o.fill));
        if (o.stretch != StretchMode::None) w.writeAttribute(QStringLiteral("stretch"), stretchText(o.stretch));
        break;
    case ObjectType::Picture:
        if (!o.keepAspect) w.writeAttribute(QStringLiteral("keepAspect"), QStringLiteral("0"));
        if (!o.imageFile.isEmpty()) w.writeAttribute(QStringLiteral("file"), o.imageFile);
        // Bytes kept from the load are written back unchanged. A picture with neither stored bytes
        // nor a file name was set in the designer and is encoded as PNG here.
        if (!o.storedImage.isEmpty() || (!o.image.isNull() && o.imageFile.isEmpty())) {
            // The stored picture goes back as it came, decoded or not, beside the file it
            // names; a picture loaded in the designer is stored as PNG.
            QByteArray bytes = o.storedImage;
            if (bytes.isEmpty()) {
                QBuffer buf(&bytes);
                buf.open(QIODevice::WriteOnly);
                o.image.save(&buf, "PNG");
            }
            w.writeStartElement(QStringLiteral("data"));
            w.writeAttribute(QStringLiteral("encoding"), QStringLiteral("base64"));
            w.writeAttribute(QStringLiteral("format"), QStringLiteral("png"));
            w.writeCharacters(QString::fromLatin1(bytes.toBase64()));
            w.writeEndElement();
        }
        break;
    case ObjectType::Barcode:
        w.writeAttribute(QStringLiteral("symbology"), o.symbology);
        if (!o.showText) w.writeAttribute(QStringLiteral("showText"), QStringLiteral("0"));
        writeFont(w, o.font);
        w.writeCharacters(o.text);
        break;
    case ObjectType::CheckBox:
        if (o.crossStyle) w.writeAttribute(QStringLiteral("check"), QStringLiteral("cross"));
        w.writeAttribute(QStringLiteral("lineWidth"), num(o.lineWidth));
        w.writeCharacters(o.text);
        break;
    }
    w.writeEndElement();
}

// Sets every field from the attributes, whatever the type, then reads the element's content. It
// must be called with the reader on the object's start element.
bool readObject(QXmlStreamReader &r, ObjectType type, ReportObject &o, LoadContext &ctx)
{
    const AttrReader a(r.attributes());
    o.type = type;
    o.name = a.str("name");
    // A missing geometry gives a 20 by 5 object at the band's origin.
    o.geom = QRectF(a.dbl("left", 0), a.dbl("top", 0), a.dbl("width", 20), a.dbl("height", 5));
    o.visible = a.flag("visible", true);
    readFont(a, o.font);
    o.halign = halignFrom(a.str("halign"));
    o.valign = valignFrom(a.str("valign", QStringLiteral("center")));
    o.wordWrap = a.flag("wrap", true);
    o.expressions = a.flag("expressions", true);
    o.padding = a.dbl("padding", 0.5);
    o.fill = a.color("fill", QColor());
    frameSidesFrom(a.str("frame", QStringLiteral("none")), o.frame);
    o.frame.width = a.dbl("frameWidth", 0.3);
    o.frame.color = a.color("frameColor", Qt::black);
    o.frame.style = lineStyleFrom(a.str("frameStyle"));
    o.format.kind = formatKindFrom(a.str("format"));
    o.format.pattern = a.str("pattern");
    o.hideZeros = a.flag("hideZeros", false);
    o.stretch = stretchFrom(a.str("stretch"));
    o.rotation = a.dbl("rotation", 0);
    o.lineWidth = a.dbl("lineWidth", 0.3);
    o.lineColor = a.color("color", Qt::black);
    // For every other type the "color" attribute is the font colour (readFont reads the same
    // attribute), so the line colour is reset to black.
    if (type != ObjectType::Line && type != ObjectType::Rect) o.lineColor = Qt::black;
    o.lineStyle = lineStyleFrom(a.str("style"));
    o.diagonalUp = a.flag("diagonalUp", false);
    o.shape = shapeFrom(a.str("shape"));
    o.keepAspect = a.flag("keepAspect", true);
    o.imageFile = a.str("file");
    o.symbology = a.str("symbology", QStringLiteral("code128"));
    o.showText = a.flag("showText", true);
    o.crossStyle = a.str("check") == QLatin1String("cross");

    QString text;
    // Child elements are consumed whole, so the first end element met is this object's own end
    // tag.
    while (!r.atEnd()) {
        r.readNext();
        if (r.isCharacters()) {
            text += r.text();
        } else if (r.isStartElement()) {
            // Only a Picture takes a data child. Children of every other type are skipped with
            // their text.
            if (r.name() == QLatin1String("data") && type == ObjectType::Picture) {
                const QByteArray raw = QByteArray::fromBase64(r.readElementText().toLatin1());
                o.image = ctx.pictures.embedded(raw, o.name);
                o.storedImage = raw;
            } else {
                r.skipCurrentElement();
            }
        } else if (r.isEndElement()) {
            break;
        }
    }
    // The named file is read only when no stored picture was decoded. A stored picture that was
    // refused or missing therefore falls back to the file, and each refusal adds its own problem
    // line.
    if (type == ObjectType::Picture && o.image.isNull() && !o.imageFile.isEmpty())
        o.image = ctx.pictures.file(o.imageFile, o.name);
    // Only these types keep their text. Characters inside other objects, such as whitespace, are
    // dropped.
    if (type == ObjectType::Text || type == ObjectType::RichText || type == ObjectType::Barcode
        || type == ObjectType::CheckBox)
        o.text = text;
    // A reader error makes the band loop stop. readTemplate then reports the error with its line.
    return !r.hasError();
}

} // namespace

// An invalid colour is written as "none", an opaque one as #rrggbb, and any other as #aarrggbb
// with alpha first.
QString colorText(const QColor &c)
{
    if (!c.isValid()) return QStringLiteral("none");
    return c.alpha() == 255 ? c.name(QColor::HexRgb) : c.name(QColor::HexArgb);
}

// Empty text or "none" gives an invalid colour, which the writer's callers treat as no colour.
QColor colorFromText(const QString &s)
{
    const QString t = s.trimmed();
    if (t.isEmpty() || t == QLatin1String("none")) return QColor();
    return QColor::fromString(t);
}

// The page is always written in full. The description and name are written only when non-empty,
// and bands keep their order.
QByteArray writeTemplate(const Report &report)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(1);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("report"));
    w.writeAttribute(QStringLiteral("format"), QStringLiteral("vel-report"));
    w.writeAttribute(QStringLiteral("version"), QStringLiteral("1"));
    if (!report.name.isEmpty()) w.writeAttribute(QStringLiteral("name"), report.name);
    if (!report.description.isEmpty()) w.writeTextElement(QStringLiteral("description"), report.description);

    const PageSettings &p = report.page;
    w.writeStartElement(QStringLiteral("page"));
    w.writeAttribute(QStringLiteral("paper"), p.paper);
    w.writeAttribute(QStringLiteral("width"), num(p.width));
    w.writeAttribute(QStringLiteral("height"), num(p.height));
    w.writeAttribute(QStringLiteral("orientation"), p.landscape ? QStringLiteral("landscape") : QStringLiteral("portrait"));
    w.writeAttribute(QStringLiteral("left"), num(p.left));
    w.writeAttribute(QStringLiteral("top"), num(p.top));
    w.writeAttribute(QStringLiteral("right"), num(p.right));
    w.writeAttribute(QStringLiteral("bottom"), num(p.bottom));
    w.writeEndElement();

    for (const Band &b : report.bands) {
        w.writeStartElement(QStringLiteral("band"));
        w.writeAttribute(QStringLiteral("type"), bandTypeName(b.type));
        w.writeAttribute(QStringLiteral("name"), b.name);
        w.writeAttribute(QStringLiteral("height"), num(b.height));
        if (!b.dataset.isEmpty()) w.writeAttribute(QStringLiteral("dataset"), b.dataset);
        if (!b.dataBand.isEmpty()) w.writeAttribute(QStringLiteral("data"), b.dataBand);
        // Only group headers carry a condition. Each band flag below is written only for the band
        // types that use it, and only when it differs from readTemplate's default.
        if (b.type == BandType::GroupHeader) w.writeAttribute(QStringLiteral("condition"), b.condition);
        if (b.stretch) w.writeAttribute(QStringLiteral("stretch"), QStringLiteral("1"));
        if (b.startNewPage) w.writeAttribute(QStringLiteral("startNewPage"), QStringLiteral("1"));
        if (b.type == BandType::Header && !b.reprint) w.writeAttribute(QStringLiteral("reprint"), QStringLiteral("0"));
        if ((b.type == BandType::Header || b.type == BandType::Footer) && !b.printIfEmpty)
            w.writeAttribute(QStringLiteral("printIfEmpty"), QStringLiteral("0"));
        if ((b.type == BandType::PageHeader || b.type == BandType::PageFooter) && !b.printOnFirstPage)
            w.writeAttribute(QStringLiteral("printOnFirstPage"), QStringLiteral("0"));
        if (!b.visible) w.writeAttribute(QStringLiteral("visible"), boolText(false));
        for (const ReportObject &o : b.objects) writeObject(w, o);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

// The fail helper clears the report again, so a failed read leaves the report cleared and sets the
// error message when one was asked for.
bool readTemplate(const QByteArray &xml, Report &report, QString *error, const QString &baseDir)
{
    report.clear();
    auto fail = [&](const QString &why) {
        report.clear();
        if (error) *error = why;
        return false;
    };
    // The parser sees only what the guard let through, decoded by it.
    QXmlStreamReader r;
    {
        vxml::XmlGuard guard(templateLimits());
        // A refusal by the guard stops the load before the parser sees any byte, with the line and
        // reason the guard reports.
        if (!guard.scan(xml) || !guard.finish())
            return fail(QStringLiteral("模板文件格式错误（第%1行）：%2").arg(guard.line()).arg(guard.reason()));
        // The reader is fed only the guard's decoded output.
        r.addData(guard.takeAll());
    }
    // Constructed after report.clear(), so its problem lines go into the fresh report.
    PictureStore pictures(report.problems, baseDir);
    LoadContext ctx{pictures};
    NameAllocator names;
    // Only the root element's name is checked, not its format or version attributes.
    if (!r.readNextStartElement() || r.name() != QLatin1String("report"))
        return fail(r.hasError() ? QStringLiteral("模板文件格式错误（第%1行）：%2").arg(r.lineNumber()).arg(r.errorString())
                                 : QStringLiteral("不是报表模板文件"));
    report.name = r.attributes().value(QLatin1String("name")).toString();
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("description")) {
            report.description = r.readElementText();
        } else if (r.name() == QLatin1String("page")) {
            const AttrReader a(r.attributes());
            PageSettings &p = report.page;
            p.paper = a.str("paper", QStringLiteral("A4"));
            // Starts at A4's 210 by 297, and paperSize may set the size from the paper name.
            // Explicit width and height attributes then win.
            double w = 210, h = 297;
            PageSettings::paperSize(p.paper, &w, &h);
            p.width = a.dbl("width", w);
            p.height = a.dbl("height", h);
            p.landscape = a.str("orientation") == QLatin1String("landscape");
            p.left = a.dbl("left", 10);
            p.top = a.dbl("top", 10);
            p.right = a.dbl("right", 10);
            p.bottom = a.dbl("bottom", 10);
            // Runs after every page attribute is read, so the margins are judged against the final
            // paper size.
            sanePage(p);
            r.skipCurrentElement();
        } else if (r.name() == QLatin1String("band")) {
            const AttrReader a(r.attributes());
            Band b;
            // An unknown band type fails the whole load. Unknown object elements, below, are only
            // skipped.
            if (!bandTypeFromName(a.str("type"), &b.type))
                return fail(QStringLiteral("模板文件格式错误（第%1行）：未知的区域类型“%2”").arg(r.lineNumber()).arg(a.str("type")));
            b.name = a.str("name");
            // An unnamed band is named at once, against the names of the bands already read and
            // their objects.
            if (b.name.isEmpty()) b.name = names.next(bandTypeName(b.type));
            b.height = a.dbl("height", 10);
            b.dataset = a.str("dataset");
            b.dataBand = a.str("data");
            b.condition = a.str("condition");
            b.stretch = a.flag("stretch", false);
            b.startNewPage = a.flag("startNewPage", false);
            b.reprint = a.flag("reprint", true);
            b.printIfEmpty = a.flag("printIfEmpty", true);
            b.printOnFirstPage = a.flag("printOnFirstPage", true);
            b.visible = a.flag("visible", true);
            while (r.readNextStartElement()) {
                ObjectType t;
                if (!objectTypeFromName(r.name().toString(), &t)) {
                    r.skipCurrentElement();
                    continue;
                }
                ReportObject o;
                // The read error is not reported here: the loops end on it, and the check after
                // them reports it with its line.
                if (!readObject(r, t, o, ctx)) break;
                b.objects.append(o);
            }
            // Reserves the band's name and its objects' names so names given later cannot repeat
            // them.
            names.use(b);
            report.bands.append(b);
        } else {
            r.skipCurrentElement();
        }
    }
    if (r.hasError())
        return fail(QStringLiteral("模板文件格式错误（第%1行）：%2").arg(r.lineNumber()).arg(r.errorString()));
    // Objects without a name get one, so that every object can be found.
    for (Band &b : report.bands)
        for (ReportObject &o : b.objects)
            if (o.name.isEmpty()) o.name = names.next(objectTypeName(o.type).at(0).toUpper()
                                                      + objectTypeName(o.type).mid(1));
    // A family name longer than any font's is not looked for: the object prints in the default font.
    for (Band &b : report.bands)
        for (ReportObject &o : b.objects)
            if (o.font.family.size() > kMaxFontFamilyChars) {
                // An over-long family name is not searched for: the default family is used and the
                // change is noted in the problems.
                o.font.family = FontSpec().family;
                report.problems << problemLine(QStringLiteral("对象 %1 的字体名称过长，改用%2").arg(o.name, o.font.family));
            }
    return true;
}

// Clears the report first, then refuses a missing file, anything that is not a regular file, or a
// file over the size cap before reading.
bool loadTemplateFile(const QString &path, Report &report, QString *error)
{
    report.clear();
    QFile f(path);
    if (!f.exists()) {
        if (error) *error = QStringLiteral("样式文件不存在或丢失！");
        return false;
    }
    const QFileInfo fi(path);
    if (!fi.isFile() || fi.size() > kMaxTemplateBytes) {
        if (error) *error = QStringLiteral("无法读取样式文件：不是有效的样式文件");
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("无法读取样式文件：") + f.errorString();
        return false;
    }
    // Reads at most the cap. The file's absolute folder becomes the base for pictures the template
    // names by file.
    return readTemplate(f.read(kMaxTemplateBytes), report, error, fi.absolutePath());
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed save
// leaves the old file as it was.
bool saveTemplateFile(const QString &path, const Report &report, QString *error)
{
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        if (error) *error = QStringLiteral("无法保存样式文件：") + f.errorString();
        return false;
    }
    f.write(writeTemplate(report));
    // commit also fails when an earlier write failed, so the result of write need not be checked
    // apart.
    if (!f.commit()) {
        if (error) *error = QStringLiteral("无法保存样式文件：") + f.errorString();
        return false;
    }
    return true;
}

} // namespace vrep
