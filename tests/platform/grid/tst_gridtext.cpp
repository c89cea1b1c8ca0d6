// The grid's cell texts laid out once: every text, width, height, alignment and font draws the
// same pixels as drawText of the cut text (or of the whole text), the first time and from the
// cache.

#include "platform/grid/GridText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtTest>

using namespace vgrid;

namespace {

// White, fully opaque background in one fixed format, so the reference image and the cached image
// start from identical pixels and only the drawn text can make them differ.
QImage blank(const QSize &size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    return img;
}

// The cell as the grid drew it before the cache: the text cut to the cell, or whole.
QImage reference(const QFont &font, const QRect &cell, int flags, const QString &text, const QSize &size,
                 bool cut = true)
{
    // With cut set, the text is elided on the right to the cell's width before drawText, as the
    // grid did. With cut clear, the whole text goes to drawText and may spill past the cell.
    QImage img = blank(size);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(QColor(0x80, 0, 0));
    p.drawText(cell, flags, cut ? QFontMetrics(font).elidedText(text, Qt::ElideRight, cell.width()) : text);
    return img;
}

// Same painter setup as reference (font, dark red pen, blank image), so any pixel difference comes
// from CellTexts::draw alone. The cache is passed by reference, so successive calls share its
// stored layouts.
QImage cached(CellTexts &texts, const QFont &font, const QRect &cell, int flags, const QString &text, const QSize &size,
              bool cut = true)
{
    QImage img = blank(size);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(QColor(0x80, 0, 0));
    texts.draw(&p, font, cell, flags, text, cut);
    return img;
}

// A pixel size keeps the metrics independent of the screen's DPI. If Tahoma is missing, Qt
// substitutes a font, but both paths get the same QFont, so the comparison still holds.
QFont standardFont(bool bold)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(12);
    f.setBold(bold);
    return f;
}

} // namespace

class TestGridText : public QObject {
    Q_OBJECT

private slots:
    // Each row is named by its own text. The set covers CJK, a newline, a tab, an ampersand,
    // ligature and kerning pairs, mixed right-to-left text and a text far wider than any cell.
    void samePixelsAsDrawText_data()
    {
        QTest::addColumn<QString>("text");
        const char *const texts[] = {
            "YW-202612-0999981", "2026-12-13", "1650.00", "-0.05", "客户99998", "待审核", "喷绘写真 1.20×0.80",
            "一段很长的备注文字，超过了单元格的宽度，需要在右边截断并加上省略号", " leading space", "trailing space  ",
            "two\nlines", "tab\there", "a&b", "i", "序号", "12", "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW", "ffi fl Tj AV 1/2", "שלום abc"};
        for (const char *t : texts)
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void samePixelsAsDrawText()
    {
        QFETCH(QString, text);
        // Wide and tall enough to hold every cell below; the widest reaches x 250 and y 40.
        const QSize size(260, 40);
        const int alignments[] = {Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
                                  Qt::AlignHCenter | Qt::AlignVCenter, Qt::AlignVCenter,
                                  Qt::AlignLeft | Qt::AlignTop, Qt::AlignCenter | Qt::TextWordWrap};
        // The 11-wide cell forces heavy elision, and the 9-tall cell is shorter than the 12-pixel
        // font. Each cell has a different origin, so a layout stored for one position must not be
        // drawn at another.
        const QRect cells[] = {QRect(4, 3, 72, 22), QRect(5, 2, 200, 21), QRect(3, 4, 11, 22), QRect(4, 5, 120, 9),
                               QRect(0, 0, 250, 40)};
        // One cache serves every cut, font, cell and flag combination for this text. Entries from
        // earlier combinations must never be drawn for later ones.
        CellTexts texts;
        for (bool cut : {true, false}) {
            for (bool bold : {false, true}) {
                const QFont font = standardFont(bold);
                for (const QRect &cell : cells) {
                    for (int flags : alignments) {
                        const QImage want = reference(font, cell, flags, text, size, cut);
                        // laid out now, then drawn from the cache
                        for (int pass = 0; pass < 2; ++pass) {
                            const QImage got = cached(texts, font, cell, flags, text, size, cut);
                            // QImage equality compares every pixel. The message gives the flags in
                            // hex and the pass, 0 for a first layout and 1 for a draw from the
                            // cache.
                            if (got != want)
                                QFAIL(qPrintable(QStringLiteral("cut %1, bold %2, cell %3,%4 %5x%6, flags %7, pass %8")
                                                     .arg(cut)
                                                     .arg(bold)
                                                     .arg(cell.x())
                                                     .arg(cell.y())
                                                     .arg(cell.width())
                                                     .arg(cell.height())
                                                     .arg(flags, 0, 16)
                                                     .arg(pass)));
                        }
                    }
                }
            }
        }
    }

    // Texts just narrower, as wide as and just wider than the cell: cut exactly where the
    // measure of the cut says.
    void cutAtTheEdge()
    {
        const QStringList texts = {QStringLiteral("YW-202612-0999981"), QStringLiteral("1650.00"),
                                   QStringLiteral("客户99998"), QStringLiteral("喷绘写真 1.20×0.80"),
                                   QStringLiteral("Tahoma fi WAV"), QStringLiteral(" x"), QStringLiteral("ab")};
        const QSize size(220, 30);
        CellTexts cache;
        for (bool bold : {false, true}) {
            const QFont font = standardFont(bold);
            for (const QString &text : texts) {
                // w is the rounded-up advance, so the widths w-2 to w+1 straddle the point where
                // the text stops fitting. For an advance of 41.3, w is 42 and the widths are 40,
                // 41, 42 and 43.
                const int w = qCeil(QFontMetricsF(font).horizontalAdvance(text));
                for (int width = w - 2; width <= w + 1; ++width) {
                    const QRect cell(3, 4, width, 22);
                    for (int flags : {int(Qt::AlignLeft | Qt::AlignVCenter), int(Qt::AlignRight | Qt::AlignVCenter)}) {
                        // A fresh cache checks a first layout with nothing stored. The shared
                        // cache checks that a layout made at a neighbouring width or alignment is
                        // not reused here.
                        CellTexts fresh;
                        const QImage want = reference(font, cell, flags, text, size);
                        QVERIFY2(cached(fresh, font, cell, flags, text, size) == want, qPrintable(text));
                        QVERIFY2(cached(cache, font, cell, flags, text, size) == want, qPrintable(text));
                    }
                }
            }
        }
    }

    void boundedAndPerFont()
    {
        CellTexts texts;
        QImage img = blank(QSize(100, 30));
        QPainter p(&img);
        const QFont plain = standardFont(false), bold = standardFont(true);
        for (int i = 0; i < 5000; ++i) {
            const QFont &f = i % 2 ? bold : plain;
            p.setFont(f);
            // 5000 distinct strings alternate between two fonts, so every draw adds a new entry
            // unless the cache evicts.
            texts.draw(&p, f, QRect(0, 0, 80, 22), Qt::AlignRight | Qt::AlignVCenter, QString::number(i));
        }
        QVERIFY(texts.size() > 0);
        // The size must stay at or below 2 × 2048 even though 5000 distinct entries were drawn.
        QVERIFY(texts.size() <= 2 * 2048);
        texts.clear();
        QCOMPARE(texts.size(), 0);
    }
};

QTEST_MAIN(TestGridText)
#include "tst_gridtext.moc"
