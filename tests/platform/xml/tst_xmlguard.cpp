// The one set of XML rules on small generated documents: each way of asking the parser for a
// document type, an entity or more than the bounds is refused where it starts, in any
// encoding and however the bytes are cut into pieces, before the parser is given any of it;
// documents within the rules reach the parser whole, as the characters they hold.

#include "XmlGuardFeed.h"
#include "platform/xml/XmlGuard.h"

#include <QStringEncoder>
#include <QXmlStreamReader>
#include <QtTest>

using vxml::XmlFault;
using vxml::XmlGuard;
using vxml::XmlLimits;

Q_DECLARE_METATYPE(XmlLimits)

namespace {

using xmlfeed::feed;
using xmlfeed::Outcome;

QByteArray encoded(const QString &text, QStringConverter::Encoding e, bool bom = false)
{
    QStringEncoder enc(e, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return enc.encode(text);
}

// A document whose XML declaration (ASCII) names `encoding` and whose rest is written in it.
QByteArray declaredAs(const char *encoding, const QString &rest)
{
    QStringEncoder enc(encoding);
    return QByteArray("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>" + QByteArray(enc.encode(rest));
}

QString declarationOf(const char *encoding)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(QLatin1String(encoding));
}

QString attributes(int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QStringLiteral(" a%1=\"%1\"").arg(i);
    return s;
}

} // namespace

class TestXmlGuard : public QObject {
    Q_OBJECT
private slots:
    void refused_data();
    void refused();
    void passes_data();
    void passes();
};

// Each row: the document's bytes, the fault, where the refused token starts in the decoded
// characters (the parser gets none from there on) and how many characters the scan may have
// looked at by then.
void TestXmlGuard::refused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("fault");
    QTest::addColumn<qint64>("tokenStart");
    QTest::addColumn<qint64>("stopBy");
    QTest::addColumn<XmlLimits>("limits");
    QTest::addColumn<QString>("reason");

    const XmlLimits plain;
    const QString doctype = QStringLiteral("含有文档类型声明（DOCTYPE）");
    // A document refused in the token starting with `token`, within the text ending `stopsIn`.
    auto add = [&](const char *row, const QByteArray &bytes, const QString &text, XmlFault f, const QString &token,
                   const QString &stopsIn, const QString &reason, const XmlLimits &l) {
        const qint64 start = text.indexOf(token), stop = text.indexOf(stopsIn);
        QVERIFY2(start >= 0 && stop >= 0, row);
        QTest::newRow(row) << bytes << int(f) << start << stop + stopsIn.size() << l << reason;
    };
    auto utf8 = [&](const char *row, const QString &text, XmlFault f, const QString &token, const QString &stopsIn,
                    const QString &reason, const XmlLimits &l = XmlLimits()) {
        add(row, text.toUtf8(), text, f, token, stopsIn, reason, l);
    };

    // 20 000 declared attribute defaults, each element of the document would get them all
    QString attlist = QStringLiteral("<!DOCTYPE a [<!ATTLIST b");
    for (int i = 0; i < 20000; ++i)
        attlist += QStringLiteral(" d%1 CDATA 'x'").arg(i);
    attlist += QStringLiteral(">]>");
    const QString manyB = QStringLiteral("<a>") + QStringLiteral("<b/>").repeated(20000) + QStringLiteral("</a>");
    // an entity of 4 000 characters referenced 20 000 times
    const QString entity = QStringLiteral("<!DOCTYPE a [<!ENTITY e \"") + QString(4000, QLatin1Char('e')) + QStringLiteral("\">]>");
    const QString refs = QStringLiteral("<a>") + QStringLiteral("&e;").repeated(20000) + QStringLiteral("</a>");
    const QString dtStart = QStringLiteral("<!D");

    utf8("document type", QStringLiteral("<?xml version=\"1.0\"?><!DOCTYPE a><a/>"), XmlFault::Doctype, dtStart, dtStart, doctype);
    utf8("document type after a processing instruction holding a quote",
         QStringLiteral("<?pi \"?><!DOCTYPE a [<?pi \"?>") + attlist.mid(13) + manyB, XmlFault::Doctype, dtStart, dtStart, doctype);
    utf8("document type after a comment holding quotes",
         QStringLiteral("<!-- \" ' --><!DOCTYPE a [<!-- \" -->") + attlist.mid(13) + manyB, XmlFault::Doctype, dtStart, dtStart,
         doctype);
    utf8("internal subset with 20 000 attribute defaults", attlist + manyB, XmlFault::Doctype, dtStart, dtStart, doctype);
    utf8("entity referenced 20 000 times", entity + refs, XmlFault::Doctype, dtStart, dtStart, doctype);
    utf8("document type in lower case", QStringLiteral("<!doctype a><a/>"), XmlFault::Doctype, QStringLiteral("<!d"),
         QStringLiteral("<!d"), doctype);
    utf8("document type inside the root", QStringLiteral("<a><b/><!DOCTYPE a [<!ATTLIST b c CDATA 'd'>]><b/></a>"),
         XmlFault::Doctype, dtStart, dtStart, doctype);
    utf8("document type after the root", QStringLiteral("<a/><!DOCTYPE a>"), XmlFault::Doctype, dtStart, dtStart, doctype);
    utf8("an entity declared outside a document type", QStringLiteral("<a><!ENTITY e 'x'>&e;</a>"), XmlFault::Doctype,
         QStringLiteral("<!E"), QStringLiteral("<!E"), doctype);
    utf8("a reference to an undeclared entity", QStringLiteral("<a>x&e;</a>"), XmlFault::Entity, QStringLiteral("x&e;"),
         QStringLiteral("&e;"), QStringLiteral("引用了未定义的实体“&e;”"));
    utf8("an entity in an attribute", QStringLiteral("<a b=\"&ent;\"/>"), XmlFault::Entity, QStringLiteral("<a"),
         QStringLiteral("&ent;"), QStringLiteral("引用了未定义的实体“&ent;”"));
    utf8("the declaration ends inside a quote",
         QStringLiteral("<?xml version=\"1.0?><!--\" ?><!DOCTYPE a [<!ATTLIST a x CDATA 'd'>]><a/><!-- -->"),
         XmlFault::Declaration, QStringLiteral("<?xml"), QStringLiteral("1.0?>"), QStringLiteral("XML声明中的引号没有闭合"));
    utf8("a declaration spelt in capitals ends inside a quote", QStringLiteral("<?XML version='?><!DOCTYPE a>'?><a/>"),
         XmlFault::Declaration, QStringLiteral("<?XML"), QStringLiteral("'?>"), QStringLiteral("XML声明中的引号没有闭合"));
    utf8("150 000 attributes on one element", QStringLiteral("<a><b") + attributes(150000) + QStringLiteral("/></a>"),
         XmlFault::Attributes, QStringLiteral("<b"), QStringLiteral(" a64=\""), QStringLiteral("一个元素的属性超过64个"));
    {
        const QString deep = QStringLiteral("<a>").repeated(300) + QStringLiteral("</a>").repeated(300);
        QTest::newRow("nested 300 deep") << deep.toUtf8() << int(XmlFault::Depth) << qint64(3 * 256) << qint64(3 * 256 + 2)
                                         << plain << QStringLiteral("元素嵌套超过256层");
        // three levels of 50 declarations each
        QString ns;
        for (int level = 0; level < 3; ++level) {
            ns += QStringLiteral("<n");
            for (int i = 0; i < 50; ++i)
                ns += QStringLiteral(" xmlns:p%1=\"u\"").arg(level * 100 + i);
            ns += QStringLiteral(">");
        }
        ns += QStringLiteral("</n>").repeated(3);
        utf8("150 namespace declarations in scope", ns, XmlFault::Namespaces, QStringLiteral("<n xmlns:p200"),
             QStringLiteral("p228=\""), QStringLiteral("命名空间声明超过128个"));
    }
    XmlLimits small;
    small.maxTokenChars = 1000;
    const QString xs(5000, QLatin1Char('x'));
    utf8("a text run past the token bound", QStringLiteral("<a>") + xs + QStringLiteral("</a>"), XmlFault::TokenLength,
         QStringLiteral("x"), QStringLiteral("<a>") + xs.left(1001), QStringLiteral("一段内容超过1000个字符"), small);
    utf8("an attribute past the token bound", QStringLiteral("<a b=\"") + xs + QStringLiteral("\"/>"), XmlFault::TokenLength,
         QStringLiteral("<a"), QStringLiteral("<a b=\"") + xs.left(995), QStringLiteral("一段内容超过1000个字符"), small);
    XmlLimits whole;
    whole.maxChars = 3000;
    {
        // the 3001st character is the "/" of the 375th </b>
        const QString text = QStringLiteral("<a>") + QStringLiteral("<b>x</b>").repeated(1000) + QStringLiteral("</a>");
        QTest::newRow("a document past its bound") << text.toUtf8() << int(XmlFault::DocumentLength) << qint64(3 + 374 * 8 + 4)
                                                   << qint64(3001) << whole << QStringLiteral("内容超过3000个字符");
    }

    // The encodings the parser would decode by itself: the guard scans the same characters.
    const QString dt = QStringLiteral("<!DOCTYPE a [<!ATTLIST a x CDATA 'd'>]><a/>");
    add("UTF-16 without a byte order mark", encoded(dt, QStringConverter::Utf16BE), dt, XmlFault::Doctype, dtStart, dtStart,
        doctype, plain);
    add("UTF-32 with a byte order mark", encoded(dt, QStringConverter::Utf32BE, true), dt, XmlFault::Doctype, dtStart, dtStart,
        doctype, plain);
    add("UTF-32 without a byte order mark", encoded(dt, QStringConverter::Utf32LE), dt, XmlFault::Doctype, dtStart, dtStart,
        doctype, plain);
    // "<!DOCTYPE a [<!ATTLIST a x CDATA 'd'>]><a/>" in UTF-7, where "<", "!", "[", "]" and ">"
    // are written in base64
    const QByteArray utf7 = "<?xml version=\"1.0\" encoding=\"UTF-7\"?>+ADwAIQ-DOCTYPE a +AFsAPAAh-ATTLIST a x CDATA 'd'+AD4AXQA+ADw-a/+AD4-";
    add("declared UTF-7", utf7, declarationOf("UTF-7") + dt, XmlFault::Doctype, dtStart, dtStart, doctype, plain);
    if (QStringEncoder("IBM037").isValid())
        add("declared EBCDIC", declaredAs("IBM037", dt), declarationOf("IBM037") + dt, XmlFault::Doctype, dtStart, dtStart,
            doctype, plain);
    add("an encoding nobody knows", QByteArray("<?xml version=\"1.0\" encoding=\"x-none\"?><a/>"),
        declarationOf("x-none") + QStringLiteral("<a/>"), XmlFault::Encoding, QStringLiteral("<?xml"), QStringLiteral("<?xml"),
        QStringLiteral("不支持的字符编码“x-none”"), plain);
}

void TestXmlGuard::refused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, fault);
    QFETCH(qint64, tokenStart);
    QFETCH(qint64, stopBy);
    QFETCH(XmlLimits, limits);
    QFETCH(QString, reason);
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096), bytes.size()}) {
        const Outcome o = feed(bytes, piece, limits);
        const QByteArray at = "pieces of " + QByteArray::number(piece);
        QVERIFY2(!o.ok, at);
        QCOMPARE(int(o.fault), fault);
        QCOMPARE(o.reason, reason);
        QVERIFY2(o.scanned <= stopBy, at + ": scanned " + QByteArray::number(o.scanned));
        QVERIFY2(o.handed.size() <= tokenStart, at + ": handed " + QByteArray::number(o.handed.size()));
        QVERIFY(o.wholeTokens);
    }
}

// Each row: the document's bytes and the characters it holds.
void TestXmlGuard::passes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    auto row = [](const char *name, const QByteArray &bytes, const QString &text) { QTest::newRow(name) << bytes << text; };

    const QString mixed = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<?note it's \"open?>"
        "<a xmlns=\"u\" b='\"&gt;' c=\"&#10;\"><!-- \"<!DOCTYPE\" ' -->"
        "<![CDATA[<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\"><p>&nbsp;]]]]>"
        "&lt;&#x4E00;&amp;&quot;&apos;中文</a>\n");
    row("markup that only looks like a document type", mixed.toUtf8(), mixed);
    const QString bounds = QStringLiteral("<r><b") + attributes(64) + QStringLiteral(">") + QStringLiteral("<n>").repeated(254)
                           + QStringLiteral("</n>").repeated(254) + QStringLiteral("</b></r>");
    row("64 attributes and 256 levels", bounds.toUtf8(), bounds);
    const QString plain = QStringLiteral("<a>名称 é</a>");
    row("UTF-8 with a byte order mark", encoded(plain, QStringConverter::Utf8, true), plain);
    row("UTF-16 with a byte order mark", encoded(plain, QStringConverter::Utf16LE, true), plain);
    row("UTF-16 big-endian without one", encoded(plain, QStringConverter::Utf16BE), plain);
    row("UTF-32", encoded(plain, QStringConverter::Utf32LE), plain);
    row("declared ISO-8859-1", declaredAs("ISO-8859-1", QStringLiteral("<a>é</a>")),
        declarationOf("ISO-8859-1") + QStringLiteral("<a>é</a>"));
    if (QStringEncoder("GBK").isValid())
        row("declared GBK", declaredAs("GBK", plain.left(5) + QStringLiteral("</a>")),
            declarationOf("GBK") + plain.left(5) + QStringLiteral("</a>"));
    {
        // bad sequences read the same wherever the pieces are cut, the markup after them kept
        const QByteArray bad = "<r><a>\xE4</a><b>\xF0\x9F</b><c>\xE4\xB8\xAD\x80</c></r>";
        const QString read = QStringLiteral("<r><a>\uFFFD</a><b>\uFFFD\uFFFD</b><c>中\uFFFD</c></r>");
        row("bad UTF-8 sequences", bad, read);
        row("bad sequences after a declaration naming UTF-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + bad,
            declarationOf("utf-8") + read);
    }
    row("a short document", QByteArray("<a/>"), QStringLiteral("<a/>"));
    row("a declaration cut short", QByteArray("<?xml"), QStringLiteral("<?xml"));
}

void TestXmlGuard::passes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    for (const qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(4096)}) {
        const Outcome o = feed(bytes, piece, XmlLimits());
        QVERIFY2(o.ok, qPrintable(o.reason));
        QCOMPARE(o.handed, text);
        QVERIFY(o.wholeTokens);
    }
    if (text.endsWith(QLatin1Char('>'))) {
        // what the parser makes of it
        QXmlStreamReader x(feed(bytes, bytes.size(), XmlLimits()).handed);
        while (!x.atEnd())
            x.readNext();
        QVERIFY2(!x.hasError(), qPrintable(x.errorString()));
    }
}

QTEST_GUILESS_MAIN(TestXmlGuard)
#include "tst_xmlguard.moc"
