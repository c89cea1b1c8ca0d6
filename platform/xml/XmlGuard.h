#pragma once
// One set of rules for every XML document the program reads from outside (the parts of an
// Excel 2007 workbook, report templates with the rich text they hold).
//
// XmlGuard takes a document's bytes ahead of QXmlStreamReader. It decodes them itself (by
// the first bytes, and for a document in an ASCII-based encoding by its XML declaration) and
// the parser is given the characters it hands out (QXmlStreamReader::addData of a QString,
// which reads no encoding of its own), so that the guard scans the very characters the parser
// reads. It refuses the document at the first rule broken:
//  - no document type declaration, nor any other "<!" markup than comments and CDATA sections
//    (a document type could declare entities and attribute defaults: none of ours needs one);
//  - no entity references besides the five predefined ones and character references;
//  - no quote left open where the XML declaration ends (the parser would read on);
//  - bounds on nesting, attributes per element, namespace declarations in scope, the length
//    of one token and of the whole document.
// The scan is linear and counts attributes before the parser sees them. The parser is handed
// characters that end in a whole token only (takeSafe), so it never starts a long token again
// when the next piece arrives.

#include <QString>
#include <QStringView>
#include <QStringDecoder>

#include <vector>

namespace vxml {

// What one document may ask. The defaults are those of a workbook part: Excel nests a dozen
// levels, puts some twenty attributes on an element and declares about ten namespaces.
struct XmlLimits {
    int maxDepth = 256;
    int maxAttributes = 64;                   // on one element
    int maxNamespaces = 128;                  // declarations in scope at once
    qint64 maxTokenChars = qint64(1) << 20;   // a text run, a tag with its attributes, a comment...
    qint64 maxChars = 0;                      // the whole document; 0 when its reader bounds it
};

enum class XmlFault {
    None,
    Doctype,       // "<!" that is no comment or CDATA section
    Entity,        // a reference to an entity of a document type
    Declaration,   // the XML declaration ends inside a quoted value
    Encoding,      // an encoding the program cannot decode
    Depth,
    Attributes,
    Namespaces,
    TokenLength,
    DocumentLength,
};

class XmlGuard {
public:
    explicit XmlGuard(const XmlLimits &limits = XmlLimits());

    // The next bytes of the document. False at the first rule broken (fault(), reason()); the
    // guard then takes nothing more.
    bool scan(const char *data, qsizetype size);
    bool scan(const QByteArray &data) { return scan(data.constData(), data.size()); }
    // The end of the document: bytes held back for the encoding are decoded and scanned.
    bool finish();

    // The characters scanned up to the end of the last whole token, not handed out before.
    QString takeSafe();
    // Every character scanned and not handed out before (after finish: the rest of the document).
    QString takeAll();

    XmlFault fault() const { return m_fault; }
    // The broken rule in Chinese, without the document's name.
    const QString &reason() const { return m_reason; }
    // The line the scan stopped on (1 for the first).
    qint64 line() const { return m_line; }
    // Characters scanned, and handed out to the parser, so far.
    qint64 scannedChars() const { return m_at; }
    qint64 handedOutChars() const { return m_handedOut; }

private:
    enum State { Text, Open, Bang, Comment, CData, Pi, StartName, InTag, Value, SelfClose, EndTag };

    enum class Start { More, Done, Refused };
    Start chooseEncoding(QByteArrayView head, bool atEnd);
    void useUtf8();
    bool decodeAndScan(QByteArrayView bytes, bool atEnd = false);
    bool scanText(qsizetype from);
    bool unit(char16_t c);
    bool reference(char16_t c);
    bool refuse(XmlFault fault, const QString &why);
    void endMarkup();
    void endStartTag();

    XmlLimits m_limits;
    XmlFault m_fault = XmlFault::None;
    QString m_reason;

    // Decoding: the first bytes are held until the encoding is known.
    bool m_decoding = false;
    QByteArray m_head;
    qsizetype m_headScanned = 0;   // how far the declaration's end was looked for
    char m_headQuote = 0;
    QStringDecoder m_decoder;
    bool m_utf8 = false;
    QByteArray m_carry;   // UTF-8: the bytes of a character the next piece finishes

    // Characters scanned; [m_out, m_safe) are whole tokens not handed out yet.
    QString m_text;
    qsizetype m_out = 0, m_safe = 0;
    qint64 m_dropped = 0;   // characters removed from the front of m_text
    qint64 m_handedOut = 0;

    State m_state = Text;
    qint64 m_at = 0, m_token = 0, m_line = 1;
    int m_depth = 0, m_attributes = 0, m_declared = 0, m_inScope = 0;
    std::vector<int> m_scopes;
    char16_t m_quote = 0;
    quint32 m_last = 0;
    bool m_inRef = false;
    bool m_piTarget = false, m_declaration = false;
    // The first characters of a name, kept without allocating.
    template <int N>
    struct Few {
        char16_t c[N];
        int n = 0;
        void clear() { n = 0; }
        void add(char16_t ch)
        {
            if (n < N)
                c[n++] = ch;
        }
        QStringView view() const { return QStringView(c, n); }
    };
    Few<8> m_lead;     // after "<!"
    Few<6> m_name;     // an attribute's name
    Few<16> m_ref;     // an entity reference's name
    Few<4> m_target;   // a processing instruction's target
};

} // namespace vxml
