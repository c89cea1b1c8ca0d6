#pragma once
// The rich text of templates: one document type for every place that lays it out or draws it
// (the engine measuring a stretching object, the renderer, the designer, PDF, images and the
// printer all draw through the renderer).
//
// A template's rich text is outside input. Its document reads nothing from disk or network: an
// <img> (or a background) shows only the template's own pictures, named as the template names
// them, and those were decoded once by the load within the template's one picture budget. Any
// other address (a file, a device, http, data:) shows nothing. Before its HTML is parsed, a
// linear look at it refuses nesting that would take the text layout exponential time or the
// parser quadratic time; after parsing, a document whose tables nest too deep or whose lengths
// would overflow the layout's coordinates is refused as well. A refused rich text is laid out
// as its plain text.

#include <QHash>
#include <QImage>
#include <QString>
#include <QTextDocument>
#include <memory>

namespace vrep {

class Report;

// Nesting of elements a rich text may have (html, body, table, tr, td, p, span ... count).
constexpr int kMaxRichTextNesting = 64;
// Tables inside tables: a bill needs few; the layout's work doubles with each level.
constexpr int kMaxRichTextTableNesting = 8;
// Cells of all the tables of one rich text (rows times columns).
constexpr int kMaxRichTextCells = 20000;
// Characters inside tables, each counted twice per level of tables around it beyond the first.
constexpr qint64 kMaxRichTextTableWork = 256 * 1024;
// Characters of style sheets times elements they are matched against.
constexpr qint64 kMaxRichTextStyleWork = 10 * 1000 * 1000;
// The sum of every length, margin and character height of a document, in its pixels: far
// below where the layout's fixed-point coordinates overflow.
constexpr double kMaxRichTextExtent = 4.0e6;
// The work of laying out and drawing a rich text, counted in characters: each character of
// its markup, and each table cell as this many (a cell is a frame of its own to the layout).
constexpr qint64 kRichTextCellWork = 40;
// The rich-text work of one preparation, all its rich texts together: the rich texts past it
// print their words as plain text, however many rows or objects the template has.
constexpr qint64 kMaxPrintRichTextWork = 1000 * 1000;

enum class RichTextFault {
    None,       // laid out as HTML
    TooDeep,    // nesting past the bounds: laid out as plain text
    TooLarge,   // tables, style sheets or lengths past the bounds: laid out as plain text
    OverWork    // past the work left to its preparation: laid out as plain text
};

// The template's own pictures by the names its rich text may use for them: a picture object's
// name (without regard to case) or the file a picture object names, as the template writes it.
// The images are those the load decoded; nothing is decoded here.
class RichTextPictures {
public:
    void add(const QString &name, const QImage &image);
    QImage find(const QString &name) const;
    bool isEmpty() const { return m_images.isEmpty(); }
    static std::shared_ptr<const RichTextPictures> of(const Report &report);

private:
    QHash<QString, QImage> m_images;   // lower-case name
};

// The linear look before parsing (what setRichText does first); with work, what laying it
// out would cost (kRichTextCellWork).
RichTextFault checkRichTextMarkup(const QString &html, qint64 *work = nullptr);
// The words of a rich text without its markup (what a refused rich text shows).
QString richTextPlainText(const QString &html);
// The preparation's problem for a refused rich text of the object.
QString richTextProblem(const QString &objectName, RichTextFault fault);
// The preparation's problem for a picture a rich text names but does not show ("图片 X 未载入：
// why"), X the address as the rich text writes it.
QString richTextPictureProblem(const QString &address);

class RichTextDocument : public QTextDocument {
public:
    // pictures may be null (no pictures) and must outlive the document.
    explicit RichTextDocument(const RichTextPictures *pictures = nullptr, QObject *parent = nullptr);
    ~RichTextDocument() override;

    // Takes a template's rich text, as HTML when it is within the bounds, else as its plain
    // text, and (with layOut) lays it out to widthPx, as setTextWidth does. Set the default
    // font before.
    RichTextFault setRichText(const QString &html, double widthPx, bool layOut = true);
    // Takes a template's rich text as its plain text only (OverWork), laid out to widthPx.
    void setRichTextAsPlain(const QString &html, double widthPx);
    RichTextFault fault() const { return m_fault; }

    // What the document asked for: pictures it showed (one entry per decoded picture, however
    // often it is shown) and the addresses it refused.
    QList<QImage> picturesShown() const;
    int refusedResources() const { return m_refused; }
    // The addresses of pictures the parsed document names (images and backgrounds) that are not
    // the template's own pictures, each once, in the order met.
    QStringList refusedPictures() const;

    // The picture (or nothing) for an address of the document.
    QImage picture(const QString &name);

protected:
    QVariant loadResource(int type, const QUrl &name) override;

private:
    RichTextFault checkParsed(double widthPx) const;

    const RichTextPictures *m_pictures;
    QObject *m_imageHandler;
    RichTextFault m_fault = RichTextFault::None;
    QHash<qint64, QImage> m_shown;   // by the picture's cache key
    int m_refused = 0;
};

} // namespace vrep
