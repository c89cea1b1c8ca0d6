#pragma once
// A document fed through the XML rules in pieces, the way the readers feed them, with what
// came of it: the verdict, and what the parser would have been given.

#include "platform/xml/XmlGuard.h"

#include <QByteArray>
#include <QString>

#include <algorithm>

namespace xmlfeed {

struct Outcome {
    bool ok = true;
    vxml::XmlFault fault = vxml::XmlFault::None;
    QString reason;
    QString handed;              // what the parser was given
    qint64 scanned = 0;          // characters the guard looked at
    bool wholeTokens = true;     // every hand-out before the end ended a token
};

// The document through a guard in pieces of `piece` bytes.
inline Outcome feed(const QByteArray &doc, qsizetype piece, const vxml::XmlLimits &limits)
{
    vxml::XmlGuard g(limits);
    Outcome o;
    for (qsizetype at = 0; at < doc.size() && o.ok; at += piece) {
        o.ok = g.scan(doc.constData() + at, std::min(piece, doc.size() - at));
        if (o.ok) {
            const QString s = g.takeSafe();
            if (!s.isEmpty() && !s.endsWith(QLatin1Char('>')))
                o.wholeTokens = false;
            o.handed += s;
        }
    }
    if (o.ok)
        o.ok = g.finish();
    if (o.ok)
        o.handed += g.takeAll();
    o.fault = g.fault();
    o.reason = g.reason();
    o.scanned = g.scannedChars();
    return o;
}

} // namespace xmlfeed
