// libFuzzer driver: the program's XML rules on any bytes. The first byte says how the rest is
// cut into pieces. The verdict and the characters handed to the parser are the same whole or
// in pieces; every hand-out before the end ends a token; and what the guard lets through never
// gives the parser a document type or an entity reference to expand.
#include "platform/xml/XmlGuard.h"
#include "tests/support/XmlGuardFeed.h"

#include <QXmlStreamReader>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace vxml;

namespace {

// The document through a guard in pieces; a hand-out that ends inside a token (the parser
// would start one it cannot finish) or a refusal that does not say why aborts.
xmlfeed::Outcome run(const QByteArray &doc, qsizetype piece, const XmlLimits &limits)
{
    const xmlfeed::Outcome o = xmlfeed::feed(doc, piece, limits);
    if (!o.wholeTokens || (!o.ok && o.reason.isEmpty()))
        std::abort();
    return o;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype piece = 1 + data[0] % 61;
    const QByteArray doc(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    XmlLimits limits;   // small bounds, so that inputs reach them
    limits.maxDepth = 16;
    limits.maxAttributes = 8;
    limits.maxNamespaces = 8;
    limits.maxTokenChars = 512;
    limits.maxChars = 4096;
    const xmlfeed::Outcome whole = run(doc, qMax<qsizetype>(doc.size(), 1), limits);
    const xmlfeed::Outcome cut = run(doc, piece, limits);
    if (whole.ok != cut.ok || whole.fault != cut.fault || (whole.ok && whole.handed != cut.handed))
        std::abort();
    if (!whole.ok)
        return 0;
    QXmlStreamReader x(whole.handed);
    while (!x.atEnd()) {
        x.readNext();
        if (x.tokenType() == QXmlStreamReader::DTD || x.tokenType() == QXmlStreamReader::EntityReference)
            std::abort();
    }
    return 0;
}
