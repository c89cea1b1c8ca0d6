#include "PdfText.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QPaintEngine>
#include <QTextItem>
#include <QVector>
#include <algorithm>
#include <cstring>
#include <utility>
#include <zlib.h>

namespace vrep {

// ---------------------------------------------------------------------------------------
// Recording the runs of text

class TextRecorder::Engine : public QPaintEngine {
public:
    // the features of the PDF engine, so that the painter hands over text the same way
    Engine()
        : QPaintEngine(QPaintEngine::AllFeatures
                       & ~(QPaintEngine::PorterDuff | QPaintEngine::PerspectiveTransform
                           | QPaintEngine::ObjectBoundingModeGradients | QPaintEngine::ConicalGradientFill))
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawLines(const QLineF *, int) override {}
    void drawLines(const QLine *, int) override {}
    void drawRects(const QRectF *, int) override {}
    void drawRects(const QRect *, int) override {}
    void drawEllipse(const QRectF &) override {}
    void drawEllipse(const QRect &) override {}
    void drawPoints(const QPointF *, int) override {}
    void drawPoints(const QPoint *, int) override {}
    void drawTextItem(const QPointF &, const QTextItem &item) override { runs << item.text(); }
    Type type() const override { return QPaintEngine::User; }
    QStringList runs;
};

TextRecorder::TextRecorder(const QPaintDevice &like) : m_engine(std::make_unique<Engine>())
{
    m_metrics[PdmWidth] = like.width();
    m_metrics[PdmHeight] = like.height();
    m_metrics[PdmWidthMM] = like.widthMM();
    m_metrics[PdmHeightMM] = like.heightMM();
    m_metrics[PdmNumColors] = like.colorCount();
    m_metrics[PdmDepth] = like.depth();
    m_metrics[PdmDpiX] = like.logicalDpiX();
    m_metrics[PdmDpiY] = like.logicalDpiY();
    m_metrics[PdmPhysicalDpiX] = like.physicalDpiX();
    m_metrics[PdmPhysicalDpiY] = like.physicalDpiY();
    m_metrics[PdmDevicePixelRatio] = int(like.devicePixelRatio());
    m_metrics[PdmDevicePixelRatioScaled] = int(like.devicePixelRatio() * devicePixelRatioFScale());
}

TextRecorder::~TextRecorder() = default;

QPaintEngine *TextRecorder::paintEngine() const
{
    return m_engine.get();
}

QStringList TextRecorder::runs() const
{
    return m_engine->runs;
}

QStringList TextRecorder::takeRuns()
{
    return std::exchange(m_engine->runs, QStringList());
}

int TextRecorder::metric(PaintDeviceMetric m) const
{
    return m >= 0 && m <= PdmDevicePixelRatioScaled ? m_metrics[m] : 0;
}

// ---------------------------------------------------------------------------------------
// Reading the file

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}
bool isDelimiter(char c)
{
    switch (c) {
    case '(': case ')': case '<': case '>': case '[': case ']': case '{': case '}': case '/': case '%':
        return true;
    default:
        return false;
    }
}

// Whether an operator is the one named.
template <qsizetype N>
bool is(QByteArrayView op, const char (&name)[N])
{
    return op.size() == N - 1 && std::memcmp(op.data(), name, N - 1) == 0;
}

// A number as PDF writes it: a sign, digits and a point; false for anything else.
bool parseNumber(QByteArrayView w, double &out)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < w.size() && (w[i] == '+' || w[i] == '-')) negative = w[i++] == '-';
    double v = 0;
    bool digits = false;
    for (; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i, digits = true) v = v * 10 + (w[i] - '0');
    if (i < w.size() && w[i] == '.') {
        double scale = 0.1;
        for (++i; i < w.size() && w[i] >= '0' && w[i] <= '9'; ++i, scale /= 10, digits = true) v += (w[i] - '0') * scale;
    }
    if (!digits || i != w.size()) return false;
    out = negative ? -v : v;
    return true;
}

// One PDF object (or, in a content stream, an operator as Word).
struct Val {
    enum Type { None, Num, Name, Str, Hex, Arr, Dict, Ref, Word } type = None;
    double num = 0;
    int ref = 0;
    // a name without its slash, a string's bytes, a keyword; names and keywords share the
    // bytes of the text they were read from, which outlives them
    QByteArray text;
    QVector<Val> items;    // an array's items; a dictionary's keys and values in turn
    const Val *get(const char *key) const
    {
        if (type != Dict) return nullptr;
        for (int i = 0; i + 1 < items.size(); i += 2)
            if (items[i].text == key) return &items[i + 1];
        return nullptr;
    }
};

class Lexer {
public:
    Lexer(const QByteArray &b, qsizetype pos = 0) : m_b(b), m_pos(pos) {}
    qsizetype pos() const { return m_pos; }
    void setPos(qsizetype p) { m_pos = p; }
    bool atEnd()
    {
        skipSpace();
        return m_pos >= m_b.size();
    }
    void skipSpace()
    {
        while (m_pos < m_b.size()) {
            const char c = m_b[m_pos];
            if (isSpace(c)) {
                ++m_pos;
            } else if (c == '%') {
                while (m_pos < m_b.size() && m_b[m_pos] != '\n' && m_b[m_pos] != '\r') ++m_pos;
            } else {
                break;
            }
        }
    }
    bool startsWith(const char *s) const { return std::strncmp(m_b.constData() + m_pos, s, std::strlen(s)) == 0; }
    // The byte at the reading place (after skipSpace).
    char peek() const { return m_pos < m_b.size() ? m_b[m_pos] : '\0'; }
    // The next number or keyword as it stands, without reading it as a value.
    QByteArrayView token() { return word(); }
    bool atDictionary() const { return m_pos + 1 < m_b.size() && m_b[m_pos] == '<' && m_b[m_pos + 1] == '<'; }

    // The two-byte glyph codes of the string or the array of strings and spacings that comes
    // next (what a text operator shows), appended to codes.
    bool glyphCodes(QVector<int> &codes)
    {
        if (peek() == '<') return hexCodes(codes);
        if (peek() == '(') return literalCodes(codes);
        if (peek() != '[') return false;
        ++m_pos;
        for (;;) {
            if (atEnd()) return false;
            const char c = m_b[m_pos];
            if (c == ']') {
                ++m_pos;
                return true;
            }
            if (c == '<') {
                if (!hexCodes(codes)) return false;
            } else if (c == '(') {
                if (!literalCodes(codes)) return false;
            } else if (word().isEmpty()) {
                return false;
            }
        }
    }

    // The next object or operator; false at the end or on what cannot be read.
    bool next(Val &v, int depth = 0)
    {
        v = Val();
        if (atEnd() || depth > 32) return false;
        const char c = m_b[m_pos];
        if (c == '<' && m_pos + 1 < m_b.size() && m_b[m_pos + 1] == '<') {
            m_pos += 2;
            v.type = Val::Dict;
            for (;;) {
                if (atEnd()) return false;
                if (startsWith(">>")) {
                    m_pos += 2;
                    return true;
                }
                Val key, value;
                if (!next(key, depth + 1) || key.type != Val::Name || !next(value, depth + 1)) return false;
                v.items << key << value;
            }
        }
        if (c == '[') {
            ++m_pos;
            v.type = Val::Arr;
            for (;;) {
                if (atEnd()) return false;
                if (m_b[m_pos] == ']') {
                    ++m_pos;
                    return true;
                }
                Val item;
                if (!next(item, depth + 1)) return false;
                v.items << item;
            }
        }
        if (c == '(') return literal(v);
        if (c == '<') return hex(v);
        if (c == '/') {
            ++m_pos;
            v.type = Val::Name;
            const QByteArrayView w = word();
            v.text = QByteArray::fromRawData(w.data(), w.size());
            return true;
        }
        if (c == ']' || c == '>' || c == ')' || c == '{' || c == '}') return false;
        const QByteArrayView w = word();
        if (w.isEmpty()) return false;
        if (!parseNumber(w, v.num)) {
            v.type = Val::Word;
            v.text = QByteArray::fromRawData(w.data(), w.size());
            return true;
        }
        v.type = Val::Num;
        // "n g R" is a reference
        if (w.contains('.') || w.startsWith('-') || w.startsWith('+')) return true;
        const qsizetype keep = m_pos;
        skipSpace();
        const QByteArrayView gen = word();
        skipSpace();
        bool genNum = !gen.isEmpty();
        for (char g : gen) genNum = genNum && g >= '0' && g <= '9';
        if (genNum && m_pos < m_b.size() && m_b[m_pos] == 'R'
            && (m_pos + 1 >= m_b.size() || isSpace(m_b[m_pos + 1]) || isDelimiter(m_b[m_pos + 1]))) {
            ++m_pos;
            v.type = Val::Ref;
            v.ref = int(v.num);
            return true;
        }
        m_pos = keep;
        return true;
    }

private:
    bool hexCodes(QVector<int> &codes)
    {
        ++m_pos;
        const qsizetype end = m_b.indexOf('>', m_pos);
        if (end < 0) return false;
        int code = 0, nibbles = 0;
        for (; m_pos < end; ++m_pos) {
            const char c = m_b[m_pos];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) continue;
            code = (code << 4) | d;
            if (++nibbles == 4) {
                codes << code;
                code = 0;
                nibbles = 0;
            }
        }
        ++m_pos;
        return true;
    }
    bool literalCodes(QVector<int> &codes)
    {
        Val s;
        if (!literal(s)) return false;
        for (qsizetype i = 0; i + 1 < s.text.size(); i += 2) codes << ((uchar(s.text[i]) << 8) | uchar(s.text[i + 1]));
        return true;
    }

    // The bytes up to the next space or delimiter; a view into the text being read, which the
    // values read from it (names and operators) share without a copy.
    QByteArrayView word()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_b.size() && !isSpace(m_b[m_pos]) && !isDelimiter(m_b[m_pos])) ++m_pos;
        return QByteArrayView(m_b.constData() + start, m_pos - start);
    }
    bool literal(Val &v)
    {
        v.type = Val::Str;
        int depth = 0;
        ++m_pos;
        while (m_pos < m_b.size()) {
            const char c = m_b[m_pos++];
            if (c == '\\') {
                if (m_pos < m_b.size()) v.text += m_b[m_pos++];
            } else if (c == '(') {
                ++depth;
                v.text += c;
            } else if (c == ')') {
                if (depth-- == 0) return true;
                v.text += c;
            } else {
                v.text += c;
            }
        }
        return false;
    }
    bool hex(Val &v)
    {
        v.type = Val::Hex;
        ++m_pos;
        const qsizetype end = m_b.indexOf('>', m_pos);
        if (end < 0) return false;
        v.text.reserve((end - m_pos + 1) / 2);
        int high = -1;
        for (; m_pos < end; ++m_pos) {
            const char c = m_b[m_pos];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) continue;   // spaces, and what is no digit (as fromHex reads it)
            if (high < 0) {
                high = d;
            } else {
                v.text += char((high << 4) | d);
                high = -1;
            }
        }
        if (high >= 0) v.text += char(high << 4);
        ++m_pos;
        return true;
    }

    const QByteArray &m_b;
    qsizetype m_pos;
};

QByteArray inflate(const QByteArray &in)
{
    QByteArray out;
    z_stream z;
    std::memset(&z, 0, sizeof z);
    if (inflateInit(&z) != Z_OK) return QByteArray();
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
    z.avail_in = uInt(in.size());
    char buf[65536];
    int r = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef *>(buf);
        z.avail_out = sizeof buf;
        r = ::inflate(&z, Z_NO_FLUSH);
        if (r != Z_OK && r != Z_STREAM_END) {
            inflateEnd(&z);
            return QByteArray();
        }
        out.append(buf, qsizetype(sizeof buf - z.avail_out));
    } while (r != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
    inflateEnd(&z);
    return r == Z_STREAM_END ? out : QByteArray();
}

// The radicals and compatibility forms of ideographs: fonts draw them with the glyph of the
// ideograph they stand for, and a map that takes the lowest character of a glyph picks them.
// The Latin ligatures (ﬀ ﬁ ﬂ ﬃ ﬄ ﬅ ﬆ) are such forms too: their glyph stands for two or three letters.
bool isCompatibilityForm(uint c)
{
    return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F)
           || (c >= 0xFB00 && c <= 0xFB06);
}

// Characters that may or may not become a glyph of their own (the engine leaves some out,
// text shaping turns others into an empty glyph): controls, format characters such as the
// zero-width space and joiner, the soft hyphen and the byte order mark, and line or paragraph
// separators. They never decide what a glyph reads back as.
bool ignorable(uint c)
{
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Separator_Line
           || cat == QChar::Separator_Paragraph;
}

// The letters a ligature glyph of text shaping stands for, longest first.
const char *const kLigatures[] = {"ffi", "ffl", "ff", "fi", "fl"};

// Whether a text is one radical or compatibility form.
bool isCompatibilityText(const QString &t)
{
    const QVector<uint> u = t.toUcs4();
    return u.size() == 1 && isCompatibilityForm(u[0]);
}

QString utf16FromBytes(const QByteArray &b)
{
    QString s;
    for (int i = 0; i + 1 < b.size(); i += 2) s += QChar(ushort((uchar(b[i]) << 8) | uchar(b[i + 1])));
    return s;
}

int codeOf(const QByteArray &b)
{
    int c = 0;
    for (char ch : b) c = (c << 8) | uchar(ch);
    return c;
}

QString textOf(uint c)
{
    const char32_t u = c;
    return QString::fromUcs4(&u, 1);
}

QByteArray hex4(uint v)
{
    return QByteArray::number(v, 16).toUpper().rightJustified(4, '0');
}

// A ToUnicode map: glyph code to text.
QMap<int, QString> readCMap(const QByteArray &cmap)
{
    QMap<int, QString> m;
    Lexer lx(cmap);
    Val v;
    while (lx.next(v)) {
        if (v.type != Val::Word) continue;
        if (v.text == "beginbfchar") {
            Val src, dst;
            while (lx.next(src) && src.type == Val::Hex && lx.next(dst) && dst.type == Val::Hex)
                m.insert(codeOf(src.text), utf16FromBytes(dst.text));
        } else if (v.text == "beginbfrange") {
            Val lo, hi, dst;
            while (lx.next(lo) && lo.type == Val::Hex && lx.next(hi) && hi.type == Val::Hex && lx.next(dst)) {
                const int a = codeOf(lo.text), b = std::min(codeOf(hi.text), a + 0xFFFF);
                if (dst.type == Val::Arr) {
                    for (int c = a; c <= b && c - a < dst.items.size(); ++c) m.insert(c, utf16FromBytes(dst.items[c - a].text));
                } else if (dst.type == Val::Hex) {
                    QString t = utf16FromBytes(dst.text);
                    for (int c = a; c <= b && !t.isEmpty(); ++c) {
                        m.insert(c, t);
                        t[t.size() - 1] = QChar(ushort(t.at(t.size() - 1).unicode() + 1));
                    }
                }
            }
        }
    }
    return m;
}

QByteArray writeCMap(const QMap<int, QString> &m)
{
    QByteArray out = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                     "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                     "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                     "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    QVector<QByteArray> lines;
    for (auto it = m.cbegin(); it != m.cend(); ++it) {
        if (it.value().isEmpty()) continue;
        QByteArray dst;
        for (QChar ch : it.value()) dst += hex4(ch.unicode());
        lines << '<' + hex4(uint(it.key())) + "> <" + dst + ">\n";
    }
    for (int i = 0; i < lines.size(); i += 100) {
        const int n = std::min<int>(100, int(lines.size()) - i);
        out += QByteArray::number(n) + " beginbfchar\n";
        for (int k = 0; k < n; ++k) out += lines[i + k];
        out += "endbfchar\n";
    }
    out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    return out;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The file

struct PdfTextLayer::Data {
    QByteArray buf;
    QMap<int, qsizetype> offsets;     // object number -> offset
    qsizetype xref = -1;
    int size = 0;                     // the trailer's /Size
    bool ok = false;
    bool needed = false;              // some glyph read back wrongly when the file was read

    // One text object: its font (object number) and its glyph codes.
    struct Block {
        int font;
        QVector<int> codes;
    };
    QVector<Block> blocks;
    struct Font {
        int toUnicode = 0;            // the map's object
        QMap<int, QString> map;
    };
    QHash<int, Font> fonts;           // by the font's object number
    QVector<int> pageFirst;           // a page's first block; one more entry ends the last page
    // Codes of a font that read back wrongly under its map and that no drawn run settled yet.
    QHash<int, QSet<int>> open;
    // What the drawn runs paired with each code: font -> code -> text -> times.
    QHash<int, QHash<int, QHash<QString, int>>> seen;

    bool object(int num, Val &v, QByteArray *stream = nullptr) const
    {
        const auto it = offsets.find(num);
        if (it == offsets.end()) return false;
        Lexer lx(buf, it.value());
        Val n, g, kw;
        if (!lx.next(n) || !lx.next(g) || !lx.next(kw) || kw.text != "obj" || !lx.next(v)) return false;
        if (!stream) return true;
        lx.skipSpace();
        if (!lx.startsWith("stream")) return false;
        qsizetype p = lx.pos() + 6;
        if (p < buf.size() && buf[p] == '\r') ++p;
        if (p < buf.size() && buf[p] == '\n') ++p;
        const Val *len = v.get("Length");
        Val lv;
        if (len && len->type == Val::Ref && object(len->ref, lv)) len = &lv;
        if (!len || len->type != Val::Num || len->num < 0 || p + qsizetype(len->num) > buf.size()) return false;
        const QByteArray raw = buf.mid(p, qsizetype(len->num));
        const Val *filter = v.get("Filter");
        if (!filter) {
            *stream = raw;
            return true;
        }
        if (filter->type == Val::Arr && filter->items.size() == 1) filter = &filter->items[0];
        if (filter->type != Val::Name || filter->text != "FlateDecode") return false;
        *stream = inflate(raw);
        return !stream->isNull();
    }
    // v itself, or the object it refers to
    Val resolved(const Val &v) const
    {
        Val out;
        if (v.type == Val::Ref) return object(v.ref, out) ? out : Val();
        return v;
    }

    bool load()
    {
        const qsizetype sx = buf.lastIndexOf("startxref");
        if (sx < 0) return false;
        Lexer lx(buf, sx + 9);
        Val v;
        if (!lx.next(v) || v.type != Val::Num) return false;
        xref = qsizetype(v.num);
        lx.setPos(xref);
        if (!lx.next(v) || v.text != "xref") return false;
        Val trailer;
        for (;;) {
            Val start, count;
            if (!lx.next(start)) return false;
            if (start.type == Val::Word && start.text == "trailer") {
                if (!lx.next(trailer) || trailer.type != Val::Dict) return false;
                break;
            }
            if (start.type != Val::Num || !lx.next(count) || count.type != Val::Num) return false;
            for (int i = 0; i < int(count.num); ++i) {
                Val off, gen, kind;
                if (!lx.next(off) || !lx.next(gen) || !lx.next(kind)) return false;
                if (kind.text == "n") offsets.insert(int(start.num) + i, qsizetype(off.num));
            }
        }
        if (trailer.get("Prev") || trailer.get("Encrypt") || !trailer.get("Root")) return false;
        if (const Val *n = trailer.get("Size")) size = int(n->num);
        const Val root = resolved(*trailer.get("Root"));
        const Val *pages = root.get("Pages");
        if (!pages) return false;
        QVector<int> seen;
        if (!readPages(*pages, seen)) return false;
        pageFirst << int(blocks.size());
        for (const Block &b : std::as_const(blocks)) {
            const auto f = fonts.constFind(b.font);
            if (f == fonts.cend() || !f->toUnicode) continue;
            for (int code : b.codes)
                if (code != 0 && wrong(*f, code)) open[b.font].insert(code);
        }
        return true;
    }

    bool readPages(const Val &node, QVector<int> &seen)
    {
        if (node.type == Val::Ref) {
            if (seen.contains(node.ref) || seen.size() > 100000) return false;
            seen << node.ref;
        }
        const Val n = resolved(node);
        const Val *type = n.get("Type");
        if (type && type->text == "Pages") {
            const Val *kids = n.get("Kids");
            if (!kids) return false;
            const Val k = resolved(*kids);
            for (const Val &kid : k.items)
                if (!readPages(kid, seen)) return false;
            return true;
        }
        return readPage(n);
    }

    bool readPage(const Val &page)
    {
        pageFirst << int(blocks.size());
        // the page's fonts by their resource names
        QHash<QByteArray, int> names;
        if (const Val *res = page.get("Resources")) {
            const Val r = resolved(*res);
            if (const Val *f = r.get("Font")) {
                const Val fd = resolved(*f);
                for (int i = 0; i + 1 < fd.items.size(); i += 2)
                    if (fd.items[i + 1].type == Val::Ref) names.insert(fd.items[i].text, fd.items[i + 1].ref);
            }
        }
        for (int font : std::as_const(names))
            if (!fonts.contains(font) && !readFont(font)) return false;
        const Val *contents = page.get("Contents");
        if (!contents) return true;
        QVector<int> parts;
        if (contents->type == Val::Ref) {
            Val c;
            if (!object(contents->ref, c)) return false;
            if (c.type == Val::Arr) {
                for (const Val &x : c.items) parts << x.ref;
            } else {
                parts << contents->ref;
            }
        } else {
            for (const Val &x : contents->items) parts << x.ref;
        }
        QByteArray content;
        for (int part : parts) {
            Val dict;
            QByteArray s;
            if (!object(part, dict, &s)) return false;
            content += s + '\n';
        }
        return readContent(content, names);
    }

    bool readFont(int num)
    {
        Font f;
        Val font;
        if (!object(num, font)) return false;
        const Val *sub = font.get("Subtype");
        const Val *enc = font.get("Encoding");
        const Val *tu = font.get("ToUnicode");
        // only the two-byte fonts the engine embeds: their codes are glyphs
        if (sub && sub->text == "Type0" && enc && enc->text == "Identity-H" && tu && tu->type == Val::Ref) {
            Val dict;
            QByteArray cmap;
            if (!object(tu->ref, dict, &cmap)) return false;
            f.toUnicode = tu->ref;
            f.map = readCMap(cmap);
        }
        fonts.insert(num, f);
        return true;
    }

    bool readContent(const QByteArray &content, const QHash<QByteArray, int> &names)
    {
        Lexer lx(content);
        QVector<Val> operands;
        QVector<bool> marks;          // marked content: true where it carries text of its own
        int replaced = 0;             // how many of those are open
        bool inText = false;
        int font = 0;
        Block block{0, {}};
        QVector<int> shown;           // the glyph codes of the last string or array read
        Val v;
        while (!lx.atEnd()) {
            const char c = lx.peek();
            if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.') {
                // the operands of paths, colours and places, most of a page: only their count
                // matters here
                if (lx.token().isEmpty()) break;
                operands.append(Val{Val::Num});
                continue;
            }
            if (c == '[' || c == '(' || (c == '<' && !lx.atDictionary())) {
                // what a text operator shows: its glyph codes at once
                shown.clear();
                if (!lx.glyphCodes(shown)) break;
                operands.append(Val{Val::Arr});
                continue;
            }
            QByteArrayView op;
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'' || c == '"') {
                op = lx.token();
            } else if (!lx.next(v)) {
                break;
            } else if (v.type != Val::Word) {
                operands << std::move(v);
                continue;
            } else {
                op = v.text;
            }
            if (is(op, "BI")) return false;   // inline images: never written by the engine
            if (is(op, "BT")) {
                inText = true;
                block = Block{font, {}};
            } else if (is(op, "ET")) {
                if (!block.codes.isEmpty()) blocks << std::move(block);
                block = Block{font, {}};
                inText = false;
            } else if (is(op, "Tf") && operands.size() == 2 && operands[0].type == Val::Name) {
                font = names.value(operands[0].text, 0);
                if (!block.codes.isEmpty() && block.font != font) {
                    blocks << std::move(block);
                    block = Block{font, {}};
                }
                block.font = font;
            } else if (is(op, "BDC") || is(op, "BMC")) {
                const bool own = is(op, "BDC") && operands.size() == 2 && operands[1].get("ActualText");
                marks << own;
                replaced += own ? 1 : 0;
            } else if (is(op, "EMC")) {
                if (!marks.isEmpty() && marks.takeLast()) --replaced;
            } else if ((is(op, "Tj") || is(op, "TJ") || is(op, "'") || is(op, "\"")) && inText && !replaced && !operands.isEmpty()) {
                // strings and arrays come in as their glyph codes (see above)
                if (operands.last().type == Val::Arr) block.codes += shown;
            }
            operands.clear();
        }
        return true;
    }

    // Whether a font's code reads back wrongly under its map.
    static bool wrong(const Font &f, int code)
    {
        const auto it = f.map.find(code);
        if (it == f.map.end() || it.value().isEmpty() || it.value() == QString(QChar(0))) return true;
        return isCompatibilityText(it.value());
    }

    // A glyph of a text object as its font's map reads it.
    struct Reading {
        int code;
        uint ch;      // the one character it reads as; 0 for none or several
        bool bad;     // reads back wrongly
    };
    // A drawn run of text with what pairing asks of it at hand.
    struct Run {
        QVector<uint> chars;
        int printed = 0;   // characters that are not ignorable
        int fs = 0;        // letters f: each may start a ligature
    };

    // Pairs the glyphs of a text object with the characters of a drawn run, in order. A glyph
    // stands for one character, for the letters of a ligature, or for an ignorable character,
    // which may also go without a glyph. The score is the number of glyphs less three for each
    // glyph that reads back as another character than its own and for each glyph or letter
    // left over; 0 when the two do not pair. votes, when given, receives what each glyph was
    // drawn for.
    static int align(const QVector<Reading> &g, const Run &r, QVector<QPair<int, QString>> *votes)
    {
        const int G = int(g.size()), C = int(r.chars.size());
        if (G == 0 || C == 0 || G > C + 2 || G < r.printed - 2 * r.fs - 2) return 0;
        // the path keeps within a band around the difference of the two lengths
        const int diff = C - G;
        const int lo = std::min(0, diff) - 2, hi = std::max(0, diff) + 2, width = hi - lo + 1;
        if (qint64(G + 1) * width > 4000000) return 0;
        enum : char { None, One, Ign, Skip, Lig2, Lig3, ExtraGlyph, ExtraChar };
        constexpr int kInf = 1 << 29;
        QVector<int> cost((G + 1) * width, kInf);
        QVector<char> how((G + 1) * width, None);
        const auto at = [&](int i, int j) {
            const int k = j - i - lo;
            return k < 0 || k >= width ? -1 : i * width + k;
        };
        cost[at(0, 0)] = 0;
        for (int i = 0; i <= G; ++i) {
            for (int j = std::max(0, i + lo); j <= std::min(C, i + hi); ++j) {
                const int here = at(i, j);
                const int c0 = cost[here];
                if (c0 >= kInf) continue;
                const auto relax = [&](int ni, int nj, int add, char move) {
                    const int t = at(ni, nj);
                    if (t >= 0 && c0 + add < cost[t]) {
                        cost[t] = c0 + add;
                        how[t] = move;
                    }
                };
                const bool ign = j < C && ignorable(r.chars[j]);
                if (i < G && j < C) {
                    const uint c = r.chars[j];
                    if (ign) relax(i + 1, j + 1, 0, Ign);
                    else relax(i + 1, j + 1, g[i].bad || g[i].ch == c ? 0 : 1, One);
                    if (c == 'f') {
                        for (const char *lig : kLigatures) {
                            const int len = int(std::strlen(lig));
                            bool same = j + len <= C;
                            for (int k = 1; same && k < len; ++k) same = r.chars[j + k] == uint(uchar(lig[k]));
                            if (same) relax(i + 1, j + len, g[i].bad ? 0 : 2, len == 3 ? Lig3 : Lig2);
                        }
                    }
                }
                if (j < C) relax(i, j + 1, ign ? 0 : 3, ign ? Skip : ExtraChar);
                if (i < G) relax(i + 1, j, 3, ExtraGlyph);
            }
        }
        const int end = at(G, C);
        if (end < 0 || cost[end] >= kInf) return 0;
        const int score = G - 3 * cost[end];
        if (score <= 0) return 0;
        if (votes) {
            int i = G, j = C;
            while (i > 0 || j > 0) {
                const char move = how[at(i, j)];
                const auto vote = [&](int len) {
                    if (g[i - 1].code == 0) return;
                    QString t;
                    for (int k = 0; k < len; ++k) t += textOf(r.chars[j - len + k]);
                    votes->append({g[i - 1].code, t});
                };
                switch (move) {
                case One: vote(1); --i; --j; break;
                case Lig2: vote(2); --i; j -= 2; break;
                case Lig3: vote(3); --i; j -= 3; break;
                case Ign: --i; --j; break;
                case Skip: case ExtraChar: --j; break;
                case ExtraGlyph: --i; break;
                default: return score;
                }
            }
        }
        return score;
    }

    // Pairs the runs a page was drawn with and the page's text objects: the order of both is
    // kept and the pairs that read alike best are taken, so that a run the engine did not
    // write, or a text object no run stands for, leaves only itself without its pair.
    void pairPage(int page, const QStringList &drawn)
    {
        const int first = pageFirst[page], m = pageFirst[page + 1] - first;
        QVector<Run> runs;
        for (const QString &t : drawn) {
            Run r;
            r.chars = t.toUcs4();
            if (r.chars.isEmpty()) continue;
            for (uint c : std::as_const(r.chars)) {
                if (!ignorable(c)) ++r.printed;
                if (c == 'f') ++r.fs;
            }
            runs << std::move(r);
        }
        const int n = int(runs.size());
        if (n == 0 || m == 0 || qint64(n + 1) * (m + 1) > 20000000) return;
        QVector<QVector<Reading>> readings(m);
        for (int b = 0; b < m; ++b) {
            const Block &block = blocks[first + b];
            const auto f = fonts.constFind(block.font);
            if (f == fonts.cend() || !f->toUnicode) continue;
            for (int code : block.codes) {
                const QVector<uint> u = f->map.value(code).toUcs4();
                readings[b].append({code, u.size() == 1 ? u[0] : 0u, wrong(*f, code)});
            }
        }
        // the best total score of the first i runs with the first j text objects
        constexpr int kBand = 256;   // how far the two orders may drift apart on one page
        const int cols = m + 1;
        QVector<int> score((n + 1) * cols, 0);
        QVector<char> how((n + 1) * cols, 0);   // 1 a run left alone, 2 a text object, 3 a pair
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= m; ++j) {
                int best = score[(i - 1) * cols + j];
                char h = 1;
                if (score[i * cols + j - 1] > best) {
                    best = score[i * cols + j - 1];
                    h = 2;
                }
                if (std::abs(i - j) <= kBand) {
                    const int s = align(readings[j - 1], runs[i - 1], nullptr);
                    if (s > 0 && score[(i - 1) * cols + j - 1] + s > best) {
                        best = score[(i - 1) * cols + j - 1] + s;
                        h = 3;
                    }
                }
                score[i * cols + j] = best;
                how[i * cols + j] = h;
            }
        }
        QVector<QPair<int, QString>> votes;
        for (int i = n, j = m; i > 0 && j > 0;) {
            const char h = how[i * cols + j];
            if (h == 3) {
                votes.clear();
                align(readings[j - 1], runs[i - 1], &votes);
                const int font = blocks[first + j - 1].font;
                auto &fontSeen = seen[font];
                for (const auto &v : std::as_const(votes)) {
                    ++fontSeen[v.first][v.second];
                    if (!isCompatibilityText(v.second)) {
                        const auto o = open.find(font);
                        if (o != open.end()) o->remove(v.first);
                    }
                }
                --i;
                --j;
            } else if (h == 2) {
                --j;
            } else {
                --i;
            }
        }
    }
};

PdfTextLayer::PdfTextLayer(const QByteArray &pdf) : d(std::make_unique<Data>())
{
    d->buf = pdf;
    d->ok = d->load();
    d->needed = d->ok && !d->open.isEmpty();
}

PdfTextLayer::~PdfTextLayer() = default;

bool PdfTextLayer::needsCorrection() const
{
    return d->needed;
}

int PdfTextLayer::pageCount() const
{
    return d->ok ? int(d->pageFirst.size()) - 1 : 0;
}

bool PdfTextLayer::pageNeeded(int page) const
{
    if (page < 0 || page >= pageCount()) return false;
    for (int b = d->pageFirst[page]; b < d->pageFirst[page + 1]; ++b) {
        const Data::Block &block = d->blocks[b];
        const auto o = d->open.constFind(block.font);
        if (o == d->open.cend() || o->isEmpty()) continue;
        for (int code : block.codes)
            if (o->contains(code)) return true;
    }
    return false;
}

void PdfTextLayer::addDrawnPage(int page, const QStringList &runs)
{
    if (page < 0 || page >= pageCount()) return;
    d->pairPage(page, runs);
}

QByteArray PdfTextLayer::corrected() const
{
    if (!d->ok) return d->buf;
    QHash<int, QByteArray> newMaps;   // ToUnicode object -> its new map
    for (auto f = d->fonts.cbegin(); f != d->fonts.cend(); ++f) {
        if (!f->toUnicode) continue;
        QMap<int, QString> map = f->map;
        const QHash<int, QHash<QString, int>> fontSeen = d->seen.value(f.key());
        for (auto c = fontSeen.cbegin(); c != fontSeen.cend(); ++c) {
            if (c.key() == 0) continue;
            // what the glyph was drawn for: a character that is not a radical or compatibility
            // form before one that is (a typed radical shares the glyph of its ideograph), then
            // the one drawn most often; on a tie the map's own, else the lowest
            const QString own = map.value(c.key());
            QString best;
            int most = 0;
            bool bestPlain = false;
            for (auto ch = c->cbegin(); ch != c->cend(); ++ch) {
                const bool plain = !isCompatibilityText(ch.key());
                bool better;
                if (most == 0) better = true;
                else if (plain != bestPlain) better = plain;
                else if (ch.value() != most) better = ch.value() > most;
                else better = best != own && (ch.key() == own || ch.key() < best);
                if (better) {
                    best = ch.key();
                    most = ch.value();
                    bestPlain = plain;
                }
            }
            if (most > 0) map.insert(c.key(), best);
        }
        // Glyphs no drawn run was paired with: a ligature stands for its letters, and a radical
        // or compatibility form for the ideograph it is a form of, unless another glyph of the
        // font already reads as that ideograph (then the two are drawn apart and the form was
        // meant).
        QSet<QString> reads;
        for (const QString &t : std::as_const(map)) reads.insert(t);
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (fontSeen.contains(it.key())) continue;
            const QVector<uint> u = it.value().toUcs4();
            if (u.size() != 1 || !isCompatibilityForm(u[0])) continue;
            const QString n = it.value().normalized(QString::NormalizationForm_KC);
            if (n.isEmpty() || n == it.value()) continue;
            const bool ligature = u[0] >= 0xFB00 && u[0] <= 0xFB06;
            if (ligature || (n.toUcs4().size() == 1 && !reads.contains(n))) it.value() = n;
        }
        if (map != f->map) newMaps.insert(f->toUnicode, writeCMap(map));
    }
    if (newMaps.isEmpty()) return d->buf;

    // The file again with the new maps in place of the old ones and the cross-reference
    // table pointing at the objects' new places.
    QVector<QPair<qsizetype, int>> order;
    for (auto it = d->offsets.cbegin(); it != d->offsets.cend(); ++it)
        if (it.value() < d->xref) order.append({it.value(), it.key()});
    std::sort(order.begin(), order.end());
    if (order.isEmpty()) return d->buf;
    const qsizetype trailerAt = d->buf.indexOf("trailer", d->xref);
    const qsizetype startxrefAt = d->buf.indexOf("startxref", trailerAt);
    if (trailerAt < 0 || startxrefAt < 0) return d->buf;
    QByteArray out;
    out.reserve(d->buf.size() + 4096);
    out += d->buf.left(order.first().first);
    QMap<int, qsizetype> placed;
    for (int i = 0; i < order.size(); ++i) {
        const qsizetype from = order[i].first;
        const qsizetype to = i + 1 < order.size() ? order[i + 1].first : d->xref;
        const int num = order[i].second;
        placed.insert(num, out.size());
        const auto nm = newMaps.constFind(num);
        if (nm == newMaps.cend()) {
            out += QByteArrayView(d->buf.constData() + from, to - from);
        } else {
            out += QByteArray::number(num) + " 0 obj\n<<\n/Length " + QByteArray::number(nm->size()) + "\n>>\nstream\n" + *nm
                   + "\nendstream\nendobj\n";
        }
    }
    const qsizetype xrefAt = out.size();
    const int size = std::max(d->size, d->offsets.lastKey() + 1);
    out += "xref\n0 " + QByteArray::number(size) + '\n';
    for (int i = 0; i < size; ++i) {
        const auto p = placed.constFind(i);
        if (p == placed.cend()) out += i == 0 ? "0000000000 65535 f \n" : "0000000000 00000 f \n";
        else out += QByteArray::number(p.value()).rightJustified(10, '0') + " 00000 n \n";
    }
    out += QByteArrayView(d->buf.constData() + trailerAt, startxrefAt - trailerAt);
    out += "startxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return out;
}

} // namespace vrep
