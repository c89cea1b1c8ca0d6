#include "platform/xml/XmlGuard.h"

#include <optional>
#include <utility>

namespace vxml {

namespace {

bool space(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The encoding a document's first bytes tell by a byte order mark or by the way "<" is
// written; none for an ASCII-based encoding (UTF-8 without a mark, or one its XML
// declaration names).
std::optional<QStringConverter::Encoding> unicodeForm(QByteArrayView b, bool *bom)
{
    auto at = [&](qsizetype i) { return i < b.size() ? quint8(b[i]) : 0x100; };
    *bom = true;
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        return QStringConverter::Utf8;
    if (at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0)
        return QStringConverter::Utf32LE;
    if (at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF)
        return QStringConverter::Utf32BE;
    if (at(0) == 0xFF && at(1) == 0xFE)
        return QStringConverter::Utf16LE;
    if (at(0) == 0xFE && at(1) == 0xFF)
        return QStringConverter::Utf16BE;
    *bom = false;
    if (at(0) == '<' && at(1) == 0 && at(2) == 0 && at(3) == 0)
        return QStringConverter::Utf32LE;
    if (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == '<')
        return QStringConverter::Utf32BE;
    if (at(0) == '<' && at(1) == 0)
        return QStringConverter::Utf16LE;
    if (at(0) == 0 && at(1) == '<')
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

// The value of encoding="..." in an XML declaration (the bytes from "<?xml" to "?>"); empty
// when it names none or is not well formed (the parser then says what is wrong).
QByteArray declaredEncoding(const QByteArray &decl)
{
    qsizetype i = 5;   // after "<?xml"
    const qsizetype end = decl.size() - 2;
    auto skipSpace = [&] {
        while (i < end && space(char16_t(quint8(decl[i]))))
            ++i;
    };
    while (i < end) {
        skipSpace();
        const qsizetype nameStart = i;
        while (i < end && decl[i] != '=' && !space(char16_t(quint8(decl[i]))))
            ++i;
        const QByteArray name = decl.mid(nameStart, i - nameStart);
        skipSpace();
        if (i >= end || decl[i] != '=')
            return QByteArray();
        ++i;
        skipSpace();
        if (i >= end || (decl[i] != '"' && decl[i] != '\''))
            return QByteArray();
        const char quote = decl[i++];
        const qsizetype valueStart = i;
        while (i < end && decl[i] != quote)
            ++i;
        if (i >= end)
            return QByteArray();
        if (name == "encoding")
            return decl.mid(valueStart, i - valueStart);
        ++i;
    }
    return QByteArray();
}

} // namespace

XmlGuard::XmlGuard(const XmlLimits &limits) : m_limits(limits) {}

bool XmlGuard::refuse(XmlFault fault, const QString &why)
{
    m_fault = fault;
    m_reason = why;
    return false;
}

bool XmlGuard::scan(const char *data, qsizetype size)
{
    if (m_fault != XmlFault::None)
        return false;
    if (m_decoding)
        return decodeAndScan(QByteArrayView(data, size));
    if (m_head.isEmpty()) {
        // Most documents come whole, or with their start in the first piece: no copy of it.
        const Start s = chooseEncoding(QByteArrayView(data, size), false);
        if (s == Start::More)
            m_head.append(data, size);
        return s != Start::Refused;
    }
    m_head.append(data, size);
    const QByteArray head = std::exchange(m_head, QByteArray());
    const Start s = chooseEncoding(head, false);
    if (s == Start::More)
        m_head = head;
    return s != Start::Refused;
}

bool XmlGuard::finish()
{
    if (m_fault != XmlFault::None)
        return false;
    if (!m_decoding) {
        const QByteArray head = std::exchange(m_head, QByteArray());
        if (chooseEncoding(head, true) == Start::Refused)
            return false;
    }
    // A UTF-8 character cut off at the very end decodes as a replacement character.
    const QByteArray carry = std::exchange(m_carry, QByteArray());
    return decodeAndScan(carry, true);
}

// Decides the encoding once the first bytes (and in an ASCII-based encoding the whole XML
// declaration) are there, and scans them. More while more bytes are needed: the caller keeps
// them and comes again with the next ones added.
XmlGuard::Start XmlGuard::chooseEncoding(QByteArrayView head, bool atEnd)
{
    auto scanned = [](bool ok) { return ok ? Start::Done : Start::Refused; };
    if (head.size() < 4 && !atEnd)
        return Start::More;
    bool bom = false;
    if (const auto form = unicodeForm(head, &bom)) {
        // The bytes say which Unicode form it is, whatever a declaration names.
        m_decoding = true;
        if (*form == QStringConverter::Utf8) {
            useUtf8();
            return scanned(decodeAndScan(head.sliced(3)));
        }
        m_decoder = QStringDecoder(*form);
        return scanned(decodeAndScan(head));
    }
    // An ASCII-based encoding: UTF-8 unless the XML declaration names another one.
    static const QByteArray start("<?xml");
    if (!atEnd && head.size() <= start.size() && start.startsWith(head))
        return Start::More;   // "<?xml" and the space after it may be coming
    const bool declaration =
        head.size() > start.size() && head.startsWith(start) && space(char16_t(quint8(head[start.size()])));
    qsizetype end = -1;
    if (declaration) {
        // The declaration's end, looked for from where the last piece left off, within the
        // length of one token however the bytes come.
        const qsizetype window = std::min<qint64>(head.size(), m_limits.maxTokenChars + 1);
        qsizetype i = std::max<qsizetype>(m_headScanned, start.size());
        for (; i + 1 < window; ++i) {
            const char c = head[i];
            if (m_headQuote) {
                if (c == m_headQuote)
                    m_headQuote = 0;
                else if (c == '?' && head[i + 1] == '>')
                    return scanned(refuse(XmlFault::Declaration, QStringLiteral("XML声明中的引号没有闭合")));
            } else if (c == '"' || c == '\'') {
                m_headQuote = c;
            } else if (c == '?' && head[i + 1] == '>') {
                end = i + 2;
                break;
            }
        }
        m_headScanned = i;
        if (end < 0 && head.size() > m_limits.maxTokenChars)
            return scanned(refuse(XmlFault::TokenLength, QStringLiteral("一段内容超过%1个字符").arg(m_limits.maxTokenChars)));
        if (end < 0 && !atEnd)
            return Start::More;
    }
    m_decoding = true;
    useUtf8();
    const QByteArray name = end < 0 ? QByteArray() : declaredEncoding(head.first(end).toByteArray());
    if (name.isEmpty() || QStringConverter::encodingForName(name.constData()) == QStringConverter::Utf8)
        return scanned(decodeAndScan(head));
    QStringDecoder named(name.constData());
    if (!named.isValid())
        return scanned(refuse(XmlFault::Encoding, QStringLiteral("不支持的字符编码“%1”").arg(QString::fromLatin1(name.left(40)))));
    // The declaration itself is ASCII; the rest is decoded as it names.
    if (!decodeAndScan(head.first(end)))
        return Start::Refused;
    m_utf8 = false;
    m_decoder = std::move(named);
    return scanned(decodeAndScan(head.sliced(end)));
}

// UTF-8 is decoded piece by piece without a state between the pieces: the bytes of a character
// cut at the end of a piece wait for the next one. A document so reads the same however it is
// cut (a decoder keeping its state drops the byte after a bad sequence cut in two).
void XmlGuard::useUtf8()
{
    m_utf8 = true;
    m_decoder = QStringDecoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
}

bool XmlGuard::decodeAndScan(QByteArrayView bytes, bool atEnd)
{
    QByteArray joined;
    if (m_utf8) {
        if (!m_carry.isEmpty()) {
            joined = std::exchange(m_carry, QByteArray()) + QByteArray(bytes.data(), bytes.size());
            bytes = joined;
        }
        // the start of a character whose bytes go past the end
        qsizetype whole = bytes.size();
        for (qsizetype back = 1; !atEnd && back <= 3 && back <= bytes.size(); ++back) {
            const quint8 c = quint8(bytes[bytes.size() - back]);
            if ((c & 0xC0) == 0x80)
                continue;
            const int length = c >= 0xF8 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            if (length > back)
                whole = bytes.size() - back;
            break;
        }
        m_carry = bytes.sliced(whole).toByteArray();
        bytes = bytes.first(whole);
    }
    if (bytes.isEmpty())
        return true;
    // Characters handed out leave the buffer once they are half of it: each is moved at most
    // once however small the pieces.
    if (m_out > 0 && m_out >= m_text.size() / 2) {
        m_text.remove(0, m_out);
        m_safe -= m_out;
        m_dropped += m_out;
        m_out = 0;
    }
    const qsizetype from = m_text.size();
    m_text.resize(from + m_decoder.requiredSpace(bytes.size()));
    const QChar *end = m_decoder.appendToBuffer(m_text.data() + from, bytes);
    m_text.resize(end - m_text.constData());
    return scanText(from);
}

bool XmlGuard::scanText(qsizetype from)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(m_text.constData());
    qsizetype n = m_text.size();
    // No further than the document's bound allows.
    bool over = false;
    if (m_limits.maxChars > 0 && m_at + (n - from) > m_limits.maxChars) {
        n = from + qsizetype(m_limits.maxChars - m_at);
        over = true;
    }
    for (qsizetype i = from; i < n; ++i) {
        // A run of text or of a value without markup, a reference or its end, within the
        // length of one token, is taken at once.
        if ((m_state == Text || m_state == Value) && !m_inRef) {
            const char16_t end = m_state == Text ? u'<' : m_quote;
            const qsizetype stop = std::min<qint64>(n, i + std::max<qint64>(m_limits.maxTokenChars - m_token, 0));
            qsizetype j = i;
            for (; j < stop && p[j] != end && p[j] != u'&'; ++j)
                if (p[j] == u'\n')
                    ++m_line;
            m_at += j - i;
            m_token += j - i;
            i = j;
            if (i >= n)
                break;
        }
        if (!unit(p[i]))
            return false;
    }
    if (over) {
        ++m_at;
        return refuse(XmlFault::DocumentLength, QStringLiteral("内容超过%1个字符").arg(m_limits.maxChars));
    }
    return true;
}

QString XmlGuard::takeSafe()
{
    if (m_safe <= m_out)
        return QString();
    QString out = m_text.mid(m_out, m_safe - m_out);
    m_handedOut += out.size();
    m_out = m_safe;
    return out;
}

QString XmlGuard::takeAll()
{
    QString out;
    if (m_out == 0) {
        out = std::move(m_text);
        m_text = QString();
        m_dropped += out.size();
    } else {
        out = m_text.mid(m_out);
        m_out = m_text.size();
    }
    m_safe = m_out;
    m_handedOut += out.size();
    return out;
}

// A markup token ends with the character just scanned: text follows.
void XmlGuard::endMarkup()
{
    m_state = Text;
    m_token = 0;
    m_inRef = false;
    m_safe = qsizetype(m_at - m_dropped);
}

void XmlGuard::endStartTag()
{
    ++m_depth;
    m_scopes.push_back(m_declared);
    m_inScope += m_declared;
    endMarkup();
}

// '&' in text or a value: the name up to ';' must be one of the five every document knows,
// or a character reference.
bool XmlGuard::reference(char16_t c)
{
    if (!m_inRef) {
        if (c == u'&') {
            m_inRef = true;
            m_ref.clear();
        }
        return true;
    }
    if (c != u';') {
        m_ref.add(c);
        return true;
    }
    m_inRef = false;
    const QStringView ref = m_ref.view();
    if (ref.startsWith(u'#') || ref == u"lt" || ref == u"gt" || ref == u"amp" || ref == u"apos" || ref == u"quot")
        return true;
    return refuse(XmlFault::Entity, QStringLiteral("引用了未定义的实体“&%1;”").arg(ref));
}

bool XmlGuard::unit(char16_t c)
{
    ++m_at;
    if (++m_token > m_limits.maxTokenChars)
        return refuse(XmlFault::TokenLength, QStringLiteral("一段内容超过%1个字符").arg(m_limits.maxTokenChars));
    if (c == u'\n')
        ++m_line;
    switch (m_state) {
    case Text:
        if (c == u'<') {
            m_inRef = false;
            m_state = Open;
            m_token = 1;
            return true;
        }
        return reference(c);
    case Open:
        if (c == u'/') {
            m_state = EndTag;
        } else if (c == u'!') {
            m_state = Bang;
            m_lead.clear();
        } else if (c == u'?') {
            m_state = Pi;
            m_last = 0;
            m_quote = 0;
            m_target.clear();
            m_piTarget = true;
            m_declaration = false;
        } else {
            if (m_depth >= m_limits.maxDepth)
                return refuse(XmlFault::Depth, QStringLiteral("元素嵌套超过%1层").arg(m_limits.maxDepth));
            m_state = StartName;
            m_attributes = 0;
            m_declared = 0;
        }
        return true;
    case Bang: {
        // Only a comment or a CDATA section; a document type (in any spelling) or anything
        // else is refused as soon as it can be neither.
        constexpr QStringView comment = u"--", cdata = u"[CDATA[";
        m_lead.add(c);
        const QStringView lead = m_lead.view();
        if (lead == comment) {
            m_state = Comment;
            m_last = 0;
        } else if (lead == cdata) {
            m_state = CData;
            m_last = 0;
        } else if (!comment.startsWith(lead) && !cdata.startsWith(lead)) {
            return refuse(XmlFault::Doctype, QStringLiteral("含有文档类型声明（DOCTYPE）"));
        }
        return true;
    }
    case Comment:
        // "-->"
        if (c == u'>' && m_last == 0x2D2D)
            endMarkup();
        m_last = ((m_last << 8) | (c == u'-' ? 0x2D : 0x01)) & 0xFFFF;
        return true;
    case CData:
        if (c == u'>' && m_last == 0x5D5D)
            endMarkup();
        m_last = ((m_last << 8) | (c == u']' ? 0x5D : 0x01)) & 0xFFFF;
        return true;
    case Pi:
        if (m_piTarget) {
            if (space(c) || c == u'?') {
                m_piTarget = false;
                m_declaration = m_target.view().compare(u"xml", Qt::CaseInsensitive) == 0;
            } else {
                m_target.add(c);
            }
        }
        if (m_declaration) {
            // The parser reads the declaration's values as quoted: a "?>" inside one would end
            // the token for one reading and not for the other.
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
                else if (c == u'>' && m_last == u'?')
                    return refuse(XmlFault::Declaration, QStringLiteral("XML声明中的引号没有闭合"));
                m_last = c;
                return true;
            }
            if (c == u'"' || c == u'\'') {
                m_quote = c;
                m_last = c;
                return true;
            }
        }
        if (c == u'>' && m_last == u'?')
            endMarkup();
        m_last = c;
        return true;
    case StartName:
        if (c == u'>') {
            endStartTag();
        } else if (c == u'/') {
            m_state = SelfClose;
        } else if (space(c)) {
            m_state = InTag;
            m_name.clear();
        }
        return true;
    case InTag:
        if (c == u'>') {
            endStartTag();
        } else if (c == u'/') {
            m_state = SelfClose;
        } else if (c == u'"' || c == u'\'') {
            if (++m_attributes > m_limits.maxAttributes)
                return refuse(XmlFault::Attributes, QStringLiteral("一个元素的属性超过%1个").arg(m_limits.maxAttributes));
            if (m_name.view() == u"xmlns" || m_name.view().startsWith(u"xmlns:")) {
                ++m_declared;
                if (m_inScope + m_declared > m_limits.maxNamespaces)
                    return refuse(XmlFault::Namespaces, QStringLiteral("命名空间声明超过%1个").arg(m_limits.maxNamespaces));
            }
            m_quote = c;
            m_inRef = false;
            m_state = Value;
        } else if (!space(c) && c != u'=') {
            m_name.add(c);
        }
        return true;
    case Value:
        if (c == m_quote) {
            m_state = InTag;
            m_name.clear();
            return true;
        }
        return reference(c);
    case SelfClose:
        if (c == u'>') {
            endMarkup();
            return true;
        }
        m_state = InTag;
        return true;
    case EndTag:
        if (c == u'>') {
            if (m_depth > 0) {
                --m_depth;
                m_inScope -= m_scopes.back();
                m_scopes.pop_back();
            }
            endMarkup();
        }
        return true;
    }
    return true;
}

} // namespace vxml
