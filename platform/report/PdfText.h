#pragma once
// The text layer of the PDF files the program writes. QPdfWriter maps each glyph of a font
// back to text through the font's character map, taking the lowest character that shows the
// glyph: with fonts that share one glyph among several characters (Noto CJK draws 广 and the
// Kangxi radical ⼴ alike) the text reads back as the wrong character, and glyphs that only
// text shaping reaches (the digits Noto CJK draws after Latin letters) read back as nothing.
//
// Correcting it takes what was drawn: the pages that hold such glyphs are drawn again onto a
// TextRecorder, which notes each run of text in the order the PDF engine writes its text
// objects. Page by page the runs are paired with the text objects in order, each glyph with
// the characters it was drawn for (ligatures with their letters); a run the engine left out,
// or a text object without a run (text shaping and the recorder differ on invisible
// characters and on text clipped away), stays unpaired without moving any other pair. Every
// glyph then maps to the character it was drawn for; once each wrongly read glyph has been
// seen drawn, the remaining pages need no drawing. The file is only rewritten when a font's
// map needs it.

#include <QByteArray>
#include <QPaintDevice>
#include <QStringList>
#include <memory>

namespace vrep {

// A paint device that draws nothing and notes the text runs painted on it. It has the
// metrics of the device it stands in for, so that text is laid out as there.
class TextRecorder : public QPaintDevice {
public:
    explicit TextRecorder(const QPaintDevice &like);
    ~TextRecorder() override;
    QPaintEngine *paintEngine() const override;
    // The runs of text in the order they were painted.
    QStringList runs() const;
    // The runs painted since the last call, forgotten here.
    QStringList takeRuns();

protected:
    int metric(PaintDeviceMetric m) const override;

private:
    class Engine;
    std::unique_ptr<Engine> m_engine;
    int m_metrics[PdmDevicePixelRatioScaled + 1] = {};
};

// A PDF as QPdfWriter writes it, read for the correction of its text layer.
class PdfTextLayer {
public:
    explicit PdfTextLayer(const QByteArray &pdf);
    ~PdfTextLayer();
    // Whether some glyph of a font reads back as nothing or as a radical or compatibility
    // form of an ideograph (false also when the file could not be read).
    bool needsCorrection() const;
    // The pages of the file (0 when it could not be read).
    int pageCount() const;
    // Whether a page (from 0) holds a glyph that reads back wrongly and that no page given
    // to addDrawnPage has settled yet.
    bool pageNeeded(int page) const;
    // The runs a page was drawn with (TextRecorder::takeRuns after drawing that page alone).
    void addDrawnPage(int page, const QStringList &runs);
    // The file with every font's map rebuilt from the drawn pages; the file unchanged when
    // nothing needed it or it could not be read.
    QByteArray corrected() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace vrep
