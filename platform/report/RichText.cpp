#include "RichText.h"
#include "ReportModel.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QSet>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextList>
#include <QTextObjectInterface>
#include <QTextTable>
#include <QUrl>
#include <QVector>
#include <algorithm>
#include <cmath>

namespace vrep {

// ---------------------------------------------------------------------------------------
// Pictures

void RichTextPictures::add(const QString &name, const QImage &image)
{
    if (name.isEmpty() || image.isNull()) return;
    const QString key = name.toLower();
    if (!m_images.contains(key)) m_images.insert(key, image);
}

QImage RichTextPictures::find(const QString &name) const
{
    return m_images.value(name.toLower());
}

std::shared_ptr<const RichTextPictures> RichTextPictures::of(const Report &report)
{
    auto p = std::make_shared<RichTextPictures>();
    // Object names first: they are unique in a template; a file may be named by several.
    for (const Band &b : report.bands)
        for (const ReportObject &o : b.objects)
            if (o.type == ObjectType::Picture) p->add(o.name, o.image);
    for (const Band &b : report.bands)
        for (const ReportObject &o : b.objects)
            if (o.type == ObjectType::Picture) p->add(o.imageFile, o.image);
    return p;
}

// ---------------------------------------------------------------------------------------
// The look at the markup before parsing

namespace {

// Reads markup the way the document's HTML parser does: a '<' always opens a tag, words may be
// quoted (an '>' inside quotes does not end a tag), "<!-- -->" is a comment, a '/' before the
// '>' closes the element at once.
class MarkupReader {
public:
    explicit MarkupReader(const QString &text) : m_t(text), m_len(int(text.size())) {}

    bool atEnd() const { return m_pos >= m_len; }
    QChar next() { return m_t.at(m_pos++); }
    bool has(QChar c, int ahead = 0) const { return m_pos + ahead < m_len && m_t.at(m_pos + ahead) == c; }

    void eatSpace()
    {
        while (m_pos < m_len && m_t.at(m_pos).isSpace() && m_t.at(m_pos) != QChar::ParagraphSeparator) ++m_pos;
    }

    // One word: in double or single quotes, or up to a space, '=', '<', '>' or "/>". Entities
    // are left as they are (one that the parser would resolve never holds a word's end).
    QString word()
    {
        QString w;
        if (has(QLatin1Char('"'))) {
            ++m_pos;
            while (m_pos < m_len) {
                const QChar c = m_t.at(m_pos++);
                if (c == QLatin1Char('"')) break;
                w += c;
            }
        } else if (has(QLatin1Char('\''))) {
            ++m_pos;
            while (m_pos < m_len) {
                const QChar c = m_t.at(m_pos++);
                if (c == QLatin1Char('\'') && m_t.at(m_pos - 2) != QLatin1Char('\\')) break;
                w += c;
            }
        } else {
            while (m_pos < m_len) {
                const QChar c = m_t.at(m_pos++);
                if (c == QLatin1Char('>') || (c == QLatin1Char('/') && has(QLatin1Char('>'))) || c == QLatin1Char('<')
                    || c == QLatin1Char('=') || c.isSpace()) {
                    --m_pos;
                    break;
                }
                w += c;
            }
        }
        return w;
    }

    struct Tag {
        enum Kind { Open, Close, Other } kind = Other;
        QString name;          // lower case
        bool selfClosed = false;
        QString colspan;       // td and th: the colspan attribute as written
    };

    // After a '<': the tag up to and including its '>'.
    Tag tag()
    {
        Tag t;
        eatSpace();
        if (has(QLatin1Char('!'))) {
            ++m_pos;
            if (has(QLatin1Char('-')) && has(QLatin1Char('-'), 1)) {
                const int end = int(m_t.indexOf(QLatin1String("-->"), m_pos + 2));
                m_pos = end >= 0 ? end + 3 : m_len;
            } else {
                skipPast();
            }
            return t;
        }
        if (has(QLatin1Char('/'))) {
            ++m_pos;
            t.kind = Tag::Close;
            t.name = word().toLower().trimmed();
            skipPast();
            return t;
        }
        t.kind = Tag::Open;
        t.name = word().toLower();
        if (m_pos < m_len && m_t.at(m_pos).isSpace()) {
            while (m_pos < m_len) {
                eatSpace();
                if (has(QLatin1Char('>')) || has(QLatin1Char('/'))) break;
                const QString key = word().toLower();
                if (key.isEmpty()) break;
                QString value = QStringLiteral("1");
                eatSpace();
                if (has(QLatin1Char('='))) {
                    ++m_pos;
                    eatSpace();
                    value = word();
                }
                if (key == QLatin1String("colspan") && !value.isEmpty()) t.colspan = value;
            }
        }
        while (m_pos < m_len && m_t.at(m_pos) != QLatin1Char('>')) {
            if (m_t.at(m_pos) == QLatin1Char('/')) t.selfClosed = true;
            ++m_pos;
        }
        ++m_pos;
        return t;
    }

private:
    void skipPast()
    {
        while (m_pos < m_len)
            if (m_t.at(m_pos++) == QLatin1Char('>')) break;
    }

    const QString &m_t;
    const int m_len;
    int m_pos = 0;
};

bool isBlockElement(const QString &n)
{
    static const char *const kBlocks[] = {"blockquote", "body", "caption", "center", "dd", "div", "dl", "dt", "h1", "h2",
                                          "h3", "h4", "h5", "h6", "hr", "li", "ol", "p", "pre", "qt", "td", "th", "ul"};
    for (const char *b : kBlocks)
        if (n == QLatin1String(b)) return true;
    return false;
}

bool isEmptyElement(const QString &n)
{
    return n == QLatin1String("img") || n == QLatin1String("hr") || n == QLatin1String("br") || n == QLatin1String("meta");
}

// A colspan the way the parser takes it (a whole number, at most 20480); one written with
// entities is counted as the largest.
int colspanOf(const QString &v)
{
    if (v.isEmpty()) return 1;
    if (v.contains(QLatin1Char('&'))) return 20480;
    bool ok = false;
    const int n = v.trimmed().toInt(&ok);
    return ok ? std::clamp(n, 1, 20480) : 1;
}

// The open elements, the way the parser nests them, bounded by the nesting the look allows.
class Nesting {
public:
    RichTextFault fault = RichTextFault::None;
    qint64 elements = 0;

    void open(const MarkupReader::Tag &t)
    {
        ++elements;
        const QString &n = t.name;
        if (n == QLatin1String("p")) {
            // A paragraph ends the one it is in, with the inline elements between.
            int i = int(m_open.size()) - 1;
            while (i >= 0 && !isBlockElement(m_open[i].name)) --i;
            if (i >= 0 && m_open[i].name == QLatin1String("p")) popTo(i);
        } else if (n == QLatin1String("li")) {
            if (!m_open.isEmpty() && m_open.last().name == QLatin1String("li")) popTo(int(m_open.size()) - 1);
        } else if (n == QLatin1String("td")) {
            if (find({"tr"}) < 0) {
                push(QStringLiteral("table"));
                push(QStringLiteral("tr"));
            }
            within({"tr"});
        } else if (n == QLatin1String("th")) {
            within({"tr"});
        } else if (n == QLatin1String("tr")) {
            if (find({"table"}) < 0) push(QStringLiteral("table"));
            within({"table", "thead", "tbody", "tfoot"});
        } else if (n == QLatin1String("thead") || n == QLatin1String("tbody") || n == QLatin1String("tfoot")
                   || n == QLatin1String("caption")) {
            within({"table"});
        } else if (n == QLatin1String("dd") || n == QLatin1String("dt")) {
            within({"dl"});
        }
        if (fault != RichTextFault::None) return;
        if (n == QLatin1String("tr")) {
            if (Entry *tb = table()) {
                ++tb->rows;
                tb->width = 0;
            }
        } else if (n == QLatin1String("td") || n == QLatin1String("th")) {
            if (Entry *tb = table()) {
                tb->width += colspanOf(t.colspan);
                tb->widest = std::max(tb->widest, tb->width);
                if (qint64(std::max(1, tb->rows)) * tb->widest + m_cells > kMaxRichTextCells) fault = RichTextFault::TooLarge;
            }
        }
        if (!isEmptyElement(n) && !t.selfClosed) push(n);
    }

    void close(const QString &name)
    {
        for (int i = int(m_open.size()) - 1; i >= 0; --i)
            if (m_open[i].name == name) {
                popTo(i);
                return;
            }
    }

    bool inStyle() const { return !m_open.isEmpty() && m_open.last().name == QLatin1String("style"); }
    qint64 cells() const { return m_cells; }

    void finish()
    {
        popTo(0);
        if (m_cells > kMaxRichTextCells && fault == RichTextFault::None) fault = RichTextFault::TooLarge;
    }

private:
    struct Entry {
        QString name;
        int rows = 0, width = 0, widest = 0;   // tables: their rows, the current row's columns, the most
    };

    void push(const QString &name)
    {
        m_open.append(Entry{name});
        if (name == QLatin1String("table")) ++m_tables;
        if (m_open.size() > kMaxRichTextNesting || m_tables > kMaxRichTextTableNesting) fault = RichTextFault::TooDeep;
    }
    // Closes the element at i and those inside it.
    void popTo(int i)
    {
        while (m_open.size() > i) {
            const Entry &e = m_open.last();
            if (e.name == QLatin1String("table")) {
                --m_tables;
                m_cells += qint64(std::max(1, e.rows)) * e.widest;
            }
            m_open.removeLast();
        }
    }
    int find(std::initializer_list<const char *> names) const
    {
        for (int i = int(m_open.size()) - 1; i >= 0; --i)
            for (const char *n : names)
                if (m_open[i].name == QLatin1String(n)) return i;
        return -1;
    }
    // The new element goes into the nearest of these, closing what is inside it; into the
    // top when there is none.
    void within(std::initializer_list<const char *> names) { popTo(find(names) + 1); }
    Entry *table()
    {
        const int i = find({"table"});
        return i >= 0 ? &m_open[i] : nullptr;
    }

    QVector<Entry> m_open;
    int m_tables = 0;
    qint64 m_cells = 0;
};

} // namespace

RichTextFault checkRichTextMarkup(const QString &html, qint64 *work)
{
    // A refused text is laid out as its words: its characters are the work.
    if (work) *work = html.size();
    MarkupReader r(html);
    Nesting nest;
    qint64 styleChars = 0;
    while (!r.atEnd() && nest.fault == RichTextFault::None) {
        const QChar c = r.next();
        if (c != QLatin1Char('<')) {
            if (nest.inStyle()) ++styleChars;
            continue;
        }
        const MarkupReader::Tag t = r.tag();
        if (t.kind == MarkupReader::Tag::Open) nest.open(t);
        else if (t.kind == MarkupReader::Tag::Close) nest.close(t.name);
    }
    if (nest.fault != RichTextFault::None) return nest.fault;
    nest.finish();
    if (nest.fault != RichTextFault::None) return nest.fault;
    // Every element is matched against every rule of the style sheets.
    if (styleChars * nest.elements > kMaxRichTextStyleWork) return RichTextFault::TooLarge;
    if (work) *work += nest.cells() * kRichTextCellWork;
    return RichTextFault::None;
}

QString richTextPlainText(const QString &html)
{
    QString out;
    out.reserve(html.size());
    MarkupReader r(html);
    bool hidden = false;   // inside head, style, script or title
    while (!r.atEnd()) {
        const QChar c = r.next();
        if (c == QLatin1Char('<')) {
            const MarkupReader::Tag t = r.tag();
            const QString &n = t.name;
            const bool hiding = n == QLatin1String("head") || n == QLatin1String("style") || n == QLatin1String("script")
                                || n == QLatin1String("title");
            if (hiding && !t.selfClosed) hidden = t.kind == MarkupReader::Tag::Open;
            if (t.kind == MarkupReader::Tag::Other || hidden) continue;
            if (n == QLatin1String("br") || n == QLatin1String("tr")
                || ((isBlockElement(n) || n == QLatin1String("table")) && n != QLatin1String("td") && n != QLatin1String("th"))) {
                if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) out += QLatin1Char('\n');
            } else if ((n == QLatin1String("td") || n == QLatin1String("th")) && t.kind == MarkupReader::Tag::Open) {
                if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) out += QLatin1Char(' ');
            }
            continue;
        }
        if (hidden) continue;
        if (c == QLatin1Char('&')) {
            // the common entities; any other stays as written
            static const struct { const char *name; char16_t ch; } kEntities[] = {
                {"lt;", u'<'}, {"gt;", u'>'}, {"amp;", u'&'}, {"quot;", u'"'}, {"apos;", u'\''}, {"nbsp;", u' '}};
            QString rest;
            for (int k = 0; k < 8 && !r.atEnd(); ++k) {
                rest += r.next();
                if (rest.endsWith(QLatin1Char(';'))) break;
            }
            QString decoded;
            for (const auto &e : kEntities)
                if (rest == QLatin1String(e.name)) decoded = QChar(e.ch);
            if (decoded.isEmpty() && rest.startsWith(QLatin1Char('#')) && rest.endsWith(QLatin1Char(';'))) {
                bool ok = false;
                const QString num = rest.mid(1, rest.size() - 2);
                const uint u = num.startsWith(QLatin1Char('x'), Qt::CaseInsensitive) ? num.mid(1).toUInt(&ok, 16)
                                                                                     : num.toUInt(&ok, 10);
                if (ok && u > 0 && u <= 0x10FFFF && !(u >= 0xD800 && u <= 0xDFFF)) {
                    const char32_t cp = u;
                    decoded = QString::fromUcs4(&cp, 1);
                }
            }
            out += decoded.isEmpty() ? QLatin1Char('&') + rest : decoded;
            continue;
        }
        out += c;
    }
    return out.trimmed();
}

QString richTextProblem(const QString &objectName, RichTextFault fault)
{
    switch (fault) {
    case RichTextFault::TooDeep: return QStringLiteral("富文本 %1 嵌套过深，只打印其中的文字").arg(objectName);
    case RichTextFault::TooLarge: return QStringLiteral("富文本 %1 内容过大，只打印其中的文字").arg(objectName);
    case RichTextFault::OverWork: return QStringLiteral("富文本 %1 超出打印的工作量，只打印其中的文字").arg(objectName);
    case RichTextFault::None: break;
    }
    return QString();
}

QString richTextPictureProblem(const QString &address)
{
    const QString lower = address.trimmed().toLower();
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    QString why;
    if (lower.startsWith(QLatin1String("data:"))) {
        why = QStringLiteral("富文本不显示 data: 地址中的图片，只显示模板中的图片");
    } else if (scheme == QLatin1String("file") || lower.startsWith(QLatin1Char('/')) || lower.startsWith(QLatin1Char('\\'))
               || (lower.size() > 2 && lower.at(0).isLetter() && lower.at(1) == QLatin1Char(':')
                   && (lower.at(2) == QLatin1Char('/') || lower.at(2) == QLatin1Char('\\')))) {
        why = QStringLiteral("富文本不读取图片文件，只显示模板中的图片");
    } else if (scheme.size() > 1) {
        why = QStringLiteral("富文本不读取网上的图片，只显示模板中的图片");
    } else {
        why = QStringLiteral("模板中没有这个名称的图片");
    }
    return QStringLiteral("图片 %1 未载入：%2").arg(address, why);
}

// ---------------------------------------------------------------------------------------
// The document

namespace {

// Lays out and draws the images of a rich text from the document's pictures only: the
// document layout's own image handler would read a file by the image's name when the
// document gives it no picture.
class PictureHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit PictureHandler(RichTextDocument *doc) : QObject(doc), m_doc(doc) {}

    QSizeF intrinsicSize(QTextDocument *, int, const QTextFormat &format) override
    {
        const QTextImageFormat f = format.toImageFormat();
        const QImage img = m_doc->picture(f.name());
        const bool hasW = f.hasProperty(QTextFormat::ImageWidth), hasH = f.hasProperty(QTextFormat::ImageHeight);
        double w = hasW ? f.width() : img.width();
        double h = hasH ? f.height() : img.height();
        if (!img.isNull() && hasW != hasH) {
            if (hasW) h = img.width() > 0 ? w * img.height() / img.width() : 0;
            else w = img.height() > 0 ? h * img.width() / img.height() : 0;
        }
        const auto sane = [](double v) { return std::isfinite(v) && v > 0 ? std::min(v, kMaxRichTextExtent) : 0.0; };
        return QSizeF(sane(w), sane(h));
    }

    void drawObject(QPainter *p, const QRectF &rect, QTextDocument *, int, const QTextFormat &format) override
    {
        const QImage img = m_doc->picture(format.toImageFormat().name());
        if (img.isNull() || rect.isEmpty()) return;
        p->save();
        p->setRenderHint(QPainter::SmoothPixmapTransform);
        p->drawImage(rect, img);
        p->restore();
    }

private:
    RichTextDocument *m_doc;
};

double lengthPx(const QTextLength &l, double widthPx)
{
    switch (l.type()) {
    case QTextLength::FixedLength: return l.rawValue();
    case QTextLength::PercentageLength: return l.rawValue() / 100 * widthPx;
    default: return 0;
    }
}

// Adds up magnitudes; anything not finite makes the sum infinite.
struct Extent {
    double sum = 0;
    void add(double v) { sum += std::isfinite(v) ? std::fabs(v) : HUGE_VAL; }
};

} // namespace

RichTextDocument::RichTextDocument(const RichTextPictures *pictures, QObject *parent)
    : QTextDocument(parent), m_pictures(pictures), m_imageHandler(new PictureHandler(this))
{
    // A null page size keeps the layout from running while the content is set and checked;
    // setTextWidth gives it its width.
    setPageSize(QSizeF(0, 0));
    documentLayout()->registerHandler(QTextFormat::ImageObject, m_imageHandler);
}

RichTextDocument::~RichTextDocument() = default;

QImage RichTextDocument::picture(const QString &name)
{
    const QImage img = m_pictures ? m_pictures->find(name) : QImage();
    if (img.isNull()) {
        ++m_refused;
        return QImage();
    }
    m_shown.insert(img.cacheKey(), img);
    return img;
}

QList<QImage> RichTextDocument::picturesShown() const { return m_shown.values(); }

QStringList RichTextDocument::refusedPictures() const
{
    QStringList refused;
    QSet<QString> seen;
    auto look = [&](const QString &address) {
        if (address.isEmpty() || seen.contains(address)) return;
        seen.insert(address);
        // found the way loadResource finds it
        if (m_pictures && !m_pictures->find(address).isNull()) return;
        const QUrl url(address);
        if (m_pictures && url.scheme().isEmpty() && !m_pictures->find(url.path(QUrl::FullyDecoded)).isNull()) return;
        refused << address;
    };
    const QVector<QTextFormat> formats = allFormats();
    for (const QTextFormat &f : formats) {
        if (f.isImageFormat()) look(f.toImageFormat().name());
        if (f.hasProperty(QTextFormat::BackgroundImageUrl)) look(f.stringProperty(QTextFormat::BackgroundImageUrl));
    }
    return refused;
}

QVariant RichTextDocument::loadResource(int type, const QUrl &name)
{
    if (type == ImageResource) {
        QImage img = picture(name.toString());
        if (img.isNull() && name.scheme().isEmpty()) img = picture(name.path(QUrl::FullyDecoded));
        if (!img.isNull()) return img;
        // Something rather than nothing, or the caller looks for a file by the name itself.
        static const QImage none = [] {
            QImage i(1, 1, QImage::Format_ARGB32_Premultiplied);
            i.fill(Qt::transparent);
            return i;
        }();
        return none;
    }
    // Style sheets and anything else: nothing.
    ++m_refused;
    return QVariant();
}

RichTextFault RichTextDocument::checkParsed(double widthPx) const
{
    // Tables inside tables, each table's characters weighed by its level.
    qint64 work = 0;
    QVector<std::pair<QTextFrame *, int>> frames{{rootFrame(), 0}};
    while (!frames.isEmpty()) {
        const auto [frame, level] = frames.takeLast();
        if (level > kMaxRichTextTableNesting) return RichTextFault::TooDeep;
        if (level >= 1) {
            work += qint64(frame->lastPosition() - frame->firstPosition() + 1) << (level - 1);
            if (work > kMaxRichTextTableWork) return RichTextFault::TooLarge;
        }
        for (QTextFrame *child : frame->childFrames()) frames.append({child, level + 1});
    }

    // Every length the layout adds up, at its worst.
    Extent e;
    const QFont base = defaultFont();
    const double basePx = base.pixelSize() > 0 ? base.pixelSize() : base.pointSizeF() * 96 / 72;
    const double indentPx = indentWidth();
    frames = {{rootFrame(), 0}};
    while (!frames.isEmpty()) {
        QTextFrame *frame = frames.takeLast().first;
        const QTextFrameFormat ff = frame->frameFormat();
        for (double v : {ff.border(), ff.topMargin(), ff.bottomMargin(), ff.leftMargin(), ff.rightMargin(), 2 * ff.padding()})
            e.add(v);
        e.add(lengthPx(ff.width(), widthPx));
        e.add(lengthPx(ff.height(), widthPx));
        if (auto *table = qobject_cast<QTextTable *>(frame)) {
            if (qint64(table->rows()) * table->columns() > 2 * kMaxRichTextCells) return RichTextFault::TooLarge;
            const QTextTableFormat tf = table->format();
            e.add((tf.cellSpacing() + 2 * tf.cellPadding()) * (table->rows() + table->columns() + 2));
            for (const QTextLength &l : tf.columnWidthConstraints()) e.add(lengthPx(l, widthPx));
            for (int r = 0; r < table->rows(); ++r)
                for (int c = 0; c < table->columns(); ++c) {
                    const QTextTableCellFormat cf = table->cellAt(r, c).format().toTableCellFormat();
                    for (double v : {cf.topPadding(), cf.bottomPadding(), cf.leftPadding(), cf.rightPadding(), cf.topBorder(),
                                     cf.bottomBorder(), cf.leftBorder(), cf.rightBorder()})
                        e.add(v);
                }
        }
        if (e.sum > kMaxRichTextExtent) return RichTextFault::TooLarge;
        for (QTextFrame *child : frame->childFrames()) frames.append({child, 0});
    }
    for (QTextBlock b = begin(); b.isValid(); b = b.next()) {
        const QTextBlockFormat bf = b.blockFormat();
        for (double v : {bf.topMargin(), bf.bottomMargin(), bf.leftMargin(), bf.rightMargin(), bf.textIndent(),
                         bf.indent() * indentPx})
            e.add(v);
        if (const QTextList *l = b.textList()) e.add(l->format().indent() * indentPx);
        if (bf.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
            e.add(lengthPx(bf.lengthProperty(QTextFormat::BlockTrailingHorizontalRulerWidth), widthPx));
        double lineFactor = 1, lineFixed = 0;
        switch (bf.lineHeightType()) {
        case QTextBlockFormat::ProportionalHeight: lineFactor = std::max(1.0, std::fabs(bf.lineHeight()) / 100); break;
        case QTextBlockFormat::FixedHeight:
        case QTextBlockFormat::MinimumHeight:
        case QTextBlockFormat::LineDistanceHeight: lineFixed = std::fabs(bf.lineHeight()); break;
        default: break;
        }
        e.add(2 * basePx * lineFactor + lineFixed);   // the block's own line
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            const double n = f.length();
            if (cf.isImageFormat()) {
                const QTextImageFormat imf = cf.toImageFormat();
                const QImage img = m_pictures ? m_pictures->find(imf.name()) : QImage();
                e.add(n * (imf.hasProperty(QTextFormat::ImageWidth) ? imf.width() : img.width()));
                e.add(n * (imf.hasProperty(QTextFormat::ImageHeight) ? imf.height() : img.height()));
                continue;
            }
            double px = basePx;
            if (cf.hasProperty(QTextFormat::FontPixelSize)) px = cf.intProperty(QTextFormat::FontPixelSize);
            else if (cf.hasProperty(QTextFormat::FontPointSize)) px = cf.doubleProperty(QTextFormat::FontPointSize) * 96 / 72;
            if (cf.intProperty(QTextFormat::FontSizeAdjustment) > 0) px *= 2;
            // every character on a line of its own, at worst
            e.add(n * (2 * std::fabs(px) * lineFactor + lineFixed));
            if (cf.hasProperty(QTextFormat::FontLetterSpacing))
                e.add(n * (cf.fontLetterSpacingType() == QFont::AbsoluteSpacing ? cf.fontLetterSpacing()
                                                                                : cf.fontLetterSpacing() / 100 * px));
            if (cf.hasProperty(QTextFormat::FontWordSpacing)) e.add(n * cf.fontWordSpacing());
        }
        if (e.sum > kMaxRichTextExtent) return RichTextFault::TooLarge;
    }
    return RichTextFault::None;
}

RichTextFault RichTextDocument::setRichText(const QString &html, double widthPx, bool layOut)
{
    m_fault = checkRichTextMarkup(html);
    if (m_fault == RichTextFault::None) {
        // With its null page size, the document is not laid out before it is checked.
        setHtml(html);
        // (percentages of an unknown or unbounded width taken of a wide page)
        m_fault = checkParsed(widthPx > 0 ? widthPx : 20000.0);
        if (m_fault != RichTextFault::None) setPlainText(toPlainText());
    } else {
        setPlainText(richTextPlainText(html));
    }
    if (layOut) setTextWidth(widthPx);
    return m_fault;
}

void RichTextDocument::setRichTextAsPlain(const QString &html, double widthPx)
{
    m_fault = RichTextFault::OverWork;
    setPlainText(richTextPlainText(html));
    setTextWidth(widthPx);
}

} // namespace vrep

#include "RichText.moc"
