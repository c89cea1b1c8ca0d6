#include "PdfText.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QPaintEngine>
#include <QTextItem>
#include <QVector>
#include <algorithm>
#include <cstring>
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
    return c && std::strchr("()<>[]{}/%", c);
}

// One PDF object (or, in a content stream, an operator as Word).
struct Val {
    enum Type { None, Num, Name, Str, Hex, Arr, Dict, Ref, Word } type = None;
    double num = 0;
    int ref = 0;
    QByteArray text;       // a name without its slash, a string's bytes, a keyword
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
            v.text = word();
            return true;
        }
        if (c == ']' || c == '>' || c == ')' || c == '{' || c == '}') return false;
        const QByteArray w = word();
        if (w.isEmpty()) return false;
        bool isNum = false;
        v.num = w.toDouble(&isNum);
        if (!isNum) {
            v.type = Val::Word;
            v.text = w;
            return true;
        }
        v.type = Val::Num;
        // "n g R" is a reference
        if (w.contains('.') || w.startsWith('-') || w.startsWith('+')) return true;
        const qsizetype keep = m_pos;
        skipSpace();
        const QByteArray gen = word();
        skipSpace();
        bool genNum = false;
        gen.toInt(&genNum);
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
    QByteArray word()
    {
        const qsizetype start = m_pos;
        while (m_pos < m_b.size() && !isSpace(m_b[m_pos]) && !isDelimiter(m_b[m_pos])) ++m_pos;
        return m_b.mid(start, m_pos - start);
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
        QByteArray digits;
        while (m_pos < m_b.size() && m_b[m_pos] != '>') {
            if (!isSpace(m_b[m_pos])) digits += m_b[m_pos];
            ++m_pos;
        }
        if (m_pos >= m_b.size()) return false;
        ++m_pos;
        if (digits.size() % 2) digits += '0';
        v.text = QByteArray::fromHex(digits);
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
bool isCompatibilityForm(uint c)
{
    return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x2F800 && c <= 0x2FA1F);
}

// The characters of a run that become glyphs in the file (the engine leaves out controls,
// format characters and line or paragraph separators).
QVector<uint> printedChars(const QString &run)
{
    QVector<uint> out;
    for (uint c : run.toUcs4()) {
        const QChar::Category cat = QChar::category(c);
        if (cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Separator_Line
            || cat == QChar::Separator_Paragraph)
            continue;
        out << c;
    }
    return out;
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
        return readPages(*pages, seen);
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
        Val v;
        while (lx.next(v)) {
            if (v.type != Val::Word) {
                operands << v;
                continue;
            }
            const QByteArray &op = v.text;
            if (op == "BI") return false;   // inline images: never written by the engine
            if (op == "BT") {
                inText = true;
                block = Block{font, {}};
            } else if (op == "ET") {
                if (!block.codes.isEmpty()) blocks << block;
                inText = false;
            } else if (op == "Tf" && operands.size() == 2 && operands[0].type == Val::Name) {
                font = names.value(operands[0].text, 0);
                if (!block.codes.isEmpty() && block.font != font) {
                    blocks << block;
                    block.codes.clear();
                }
                block.font = font;
            } else if (op == "BDC" || op == "BMC") {
                const bool own = op == "BDC" && operands.size() == 2 && operands[1].get("ActualText");
                marks << own;
                replaced += own ? 1 : 0;
            } else if (op == "EMC") {
                if (!marks.isEmpty() && marks.takeLast()) --replaced;
            } else if ((op == "Tj" || op == "TJ" || op == "'" || op == "\"") && inText && !replaced && !operands.isEmpty()) {
                const Val &s = operands.last();
                auto add = [&block](const Val &str) {
                    for (int i = 0; i + 1 < str.text.size(); i += 2)
                        block.codes << ((uchar(str.text[i]) << 8) | uchar(str.text[i + 1]));
                };
                if (s.type == Val::Arr) {
                    for (const Val &x : s.items)
                        if (x.type == Val::Hex || x.type == Val::Str) add(x);
                } else if (s.type == Val::Hex || s.type == Val::Str) {
                    add(s);
                }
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
        const QVector<uint> u = it.value().toUcs4();
        return u.size() == 1 && isCompatibilityForm(u[0]);
    }
};

PdfTextLayer::PdfTextLayer(const QByteArray &pdf) : d(std::make_unique<Data>())
{
    d->buf = pdf;
    d->ok = d->load();
}

PdfTextLayer::~PdfTextLayer() = default;

bool PdfTextLayer::needsCorrection() const
{
    if (!d->ok) return false;
    for (const Data::Block &b : d->blocks) {
        const auto f = d->fonts.constFind(b.font);
        if (f == d->fonts.cend() || !f->toUnicode) continue;
        for (int code : b.codes)
            if (code != 0 && Data::wrong(*f, code)) return true;
    }
    return false;
}

QByteArray PdfTextLayer::corrected(const QStringList &drawnRuns) const
{
    if (!d->ok) return d->buf;
    // the runs that became text objects, in order; each pairs with its text object when
    // both hold as many glyphs as characters
    QVector<QVector<uint>> runs;
    QSet<uint> printed;
    for (const QString &r : drawnRuns) {
        QVector<uint> chars = printedChars(r);
        if (chars.isEmpty()) continue;
        for (uint c : chars) printed.insert(c);
        runs << std::move(chars);
    }
    QHash<int, QHash<int, QHash<uint, int>>> seen;   // font -> code -> character -> times
    if (runs.size() == d->blocks.size()) {
        for (int i = 0; i < runs.size(); ++i) {
            const Data::Block &b = d->blocks[i];
            if (b.codes.size() != runs[i].size()) continue;
            for (int k = 0; k < b.codes.size(); ++k) ++seen[b.font][b.codes[k]][runs[i][k]];
        }
    }

    QHash<int, QByteArray> newMaps;   // ToUnicode object -> its new map
    for (auto f = d->fonts.cbegin(); f != d->fonts.cend(); ++f) {
        if (!f->toUnicode) continue;
        QMap<int, QString> map = f->map;
        const QHash<int, QHash<uint, int>> fontSeen = seen.value(f.key());
        for (auto c = fontSeen.cbegin(); c != fontSeen.cend(); ++c) {
            if (c.key() == 0) continue;
            // the character drawn most often with the glyph; on a tie the map's own, else the lowest
            const QVector<uint> old = map.value(c.key()).toUcs4();
            const uint own = old.size() == 1 ? old[0] : 0;
            uint best = 0;
            int most = 0;
            for (auto ch = c->cbegin(); ch != c->cend(); ++ch) {
                const bool tie = ch.value() == most;
                if (ch.value() > most || (tie && best != own && (ch.key() == own || ch.key() < best))) {
                    best = ch.key();
                    most = ch.value();
                }
            }
            if (most > 0) map.insert(c.key(), textOf(best));
        }
        // Glyphs without a pairing: a radical or compatibility form that the document never
        // printed stands for the ideograph it is a form of, when that was printed.
        for (auto it = map.begin(); it != map.end(); ++it) {
            if (fontSeen.contains(it.key())) continue;
            const QVector<uint> u = it.value().toUcs4();
            if (u.size() != 1 || !isCompatibilityForm(u[0]) || printed.contains(u[0])) continue;
            const QVector<uint> n = it.value().normalized(QString::NormalizationForm_KC).toUcs4();
            if (n.size() == 1 && n[0] != u[0] && printed.contains(n[0])) it.value() = textOf(n[0]);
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
