/*
 * Turns a report template and its data sets into prepared pages, and keeps the problems met on the
 * way. prepareReport builds an Engine, whose analyse step sorts the visible bands into titles, a
 * page header and footer, summaries and a tree of master and detail data nodes, each with its
 * headers, footers and groups. Each pass then walks the root nodes row by row, printing bands at a
 * running vertical position and starting a page when a band does not fit. A template that names
 * TotalPages is run twice, the first pass only counting pages. Aggregates read row snapshots kept
 * in frames for the report, the page, each data band and each group, and problems go through
 * ProblemNotes, which lists each one once and counts the rest.
 */
#include "ReportEngine.h"
#include "Fonts.h"
#include "RichText.h"

#include <QDate>
#include <QDateTime>
#include <QFontMetricsF>
#include <QImage>
#include <QSet>
#include <QTextLayout>
#include <atomic>
#include <cmath>
#include <limits>

namespace vrep {

// ---------------------------------------------------------------------------------------
// Data sources and prepared reports

void DataSources::set(const QString &name, const vdb::MemTable *table)
{
    // Keys are lower-cased so lookup ignores case. A name is listed only in its first spelling, so
    // setting it again in another case replaces the table but keeps the listed spelling.
    const QString key = name.toLower();
    if (!m_tables.contains(key)) m_names << name;
    m_tables.insert(key, table);
}

// Drops every listed spelling that matches without regard to case; the loop runs backwards so that
// removeAt does not skip the entry after a removed one.
void DataSources::remove(const QString &name)
{
    m_tables.remove(name.toLower());
    for (int i = m_names.size() - 1; i >= 0; --i)
        if (m_names[i].compare(name, Qt::CaseInsensitive) == 0) m_names.removeAt(i);
}

// An unknown name gives null.
const vdb::MemTable *DataSources::find(const QString &name) const { return m_tables.value(name.toLower(), nullptr); }

// The count line that stands for count problems left unlisted; omittedProblemsCount reads it back.
QString omittedProblemsText(int count)
{
    return QStringLiteral("另有 %1 个问题未列出").arg(count);
}

// Returns the count held by a line made by omittedProblemsText, or -1 for any other line. Lines
// longer than the fixed parts plus ten characters are turned away before any parsing. For example,
// omittedProblemsText(12) reads back as 12, while a negative or non-numeric middle gives -1.
int omittedProblemsCount(const QString &line)
{
    static const QString head = QStringLiteral("另有 "), tail = QStringLiteral(" 个问题未列出");
    if (line.size() > head.size() + tail.size() + 10 || !line.startsWith(head) || !line.endsWith(tail)) return -1;
    bool ok = false;
    const int n = QStringView(line).mid(head.size(), line.size() - head.size() - tail.size()).toInt(&ok);
    return ok && n >= 0 ? n : -1;
}

// An ordinary line counts as one problem and a count line as its count, so ["a", the count line of
// 5] gives 6. The sum is kept in 64 bits and capped at the int maximum, so that many large count
// lines cannot overflow it.
int problemsTotal(const QStringList &problems)
{
    qint64 total = 0;
    for (const QString &p : problems) {
        const int n = omittedProblemsCount(p);
        total += n >= 0 ? n : 1;
    }
    return int(std::min<qint64>(total, std::numeric_limits<int>::max()));
}

// Fits a problem into one line of at most kMaxProblemChars. A short text on one line is returned
// as it is; a short text with line breaks has its breaks and tabs turned into spaces; a longer
// text keeps its start and its end, joined by an ellipsis.
QString problemLine(const QString &problem)
{
    const bool oneLine = !problem.contains(QLatin1Char('\n')) && !problem.contains(QLatin1Char('\r'));
    if (problem.size() <= kMaxProblemChars && oneLine) return problem;
    // the start says what and which, the end why; a pair of surrogates is never split
    constexpr int kTail = 40;
    // kHead + 1 + kTail equals kMaxProblemChars, so the cut line is exactly that long unless a
    // surrogate check below shortens one side by one.
    constexpr int kHead = kMaxProblemChars - kTail - 1;
    auto flat = [](QStringView part) {
        QString t = part.toString();
        for (QChar &c : t)
            if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
        return t;
    };
    if (problem.size() <= kMaxProblemChars) return flat(problem);
    int head = kHead, tail = kTail;
    // When the last character kept at the start is a high surrogate, keeping it would split its
    // pair, so the start keeps one character less.
    if (problem.at(head - 1).isHighSurrogate()) --head;
    // In the same way, a low surrogate as the first character of the end would lose its high half,
    // so the end keeps one character less.
    if (problem.at(problem.size() - tail).isLowSurrogate()) --tail;
    return flat(QStringView(problem).left(head)) + QChar(0x2026) + flat(QStringView(problem).right(tail));
}

namespace {

// The problems of a preparation: each listed once, in the order first met, up to
// kMaxPreparedProblems; past them only counted. Noting one costs the same however many
// were noted before. A problem is listed as its problemLine; it is told apart from the
// others by its whole text.
class ProblemNotes {
public:
    ProblemNotes() = default;
    // Goes on from a list of problems (a prepared report's): its count lines are counted.
    explicit ProblemNotes(const QStringList &problems) { add(problems); }

    void add(const QString &problem)
    {
        // Only the hash is kept. Any problem met again, whether it was listed or only counted, is
        // dropped here.
        const size_t h = qHash(problem);
        if (m_seen.contains(h)) return;
        m_seen.insert(h);
        // The first kMaxPreparedProblems distinct problems are listed, each as its problemLine;
        // later ones only raise m_omitted.
        if (m_list.size() < kMaxPreparedProblems) m_list << problemLine(problem);
        else ++m_omitted;
    }
    // The sum is taken in 64 bits and capped at the int maximum.
    void addOmitted(int count) { m_omitted = int(std::min<qint64>(qint64(m_omitted) + count, std::numeric_limits<int>::max())); }
    // The lines of a list, each count line as the problems it counts.
    void add(const QStringList &problems)
    {
        // Count lines from an earlier list go into the count rather than the list, so joined lists
        // end with a single count line whose count is the sum of theirs.
        for (const QString &p : problems) {
            const int n = omittedProblemsCount(p);
            if (n >= 0) addOmitted(n);
            else add(p);
        }
    }

    // The count line, if any problems were omitted, comes after every listed problem.
    QStringList list() const
    {
        QStringList out = m_list;
        if (m_omitted > 0) out << omittedProblemsText(m_omitted);
        return out;
    }
    // Writes both the listed lines (with the count line) and the bare count.
    void store(PreparedReport &r) const
    {
        r.problems = list();
        r.problemsOmitted = m_omitted;
    }

private:
    QStringList m_list;
    QSet<size_t> m_seen;   // every problem noted, listed or counted
    int m_omitted = 0;
};

} // namespace

// Merges more into list. Lines that repeat earlier ones are dropped, the count lines of both lists
// become one summed count line, and the cap applies to the merged list.
void appendProblems(QStringList &list, const QStringList &more)
{
    ProblemNotes notes(list);
    notes.add(more);
    list = notes.list();
}

// Collects the page's texts in item order. Text and barcode items give their filled text. A rich
// text gives its words, through richTextPlainText when it is drawn as plain words and otherwise
// through a document laid out at width 0. Other item types give nothing.
QStringList PreparedPage::texts() const
{
    QStringList out;
    for (const PreparedItem &it : items)
        if (it.object().type == ObjectType::Text || it.object().type == ObjectType::Barcode) out << it.text;
        else if (it.object().type == ObjectType::RichText && it.plainRichText) {
            out << richTextPlainText(it.text);
        } else if (it.object().type == ObjectType::RichText) {
            RichTextDocument d;
            d.setRichText(it.text, 0, false);
            out << d.toPlainText();
        }
    return out;
}

void PreparedReport::clear()
{
    pages.clear();
    parts.clear();
    problems.clear();
    problemsOmitted = 0;
}

// Each appended page's part index is shifted by the number of parts already held, so that it still
// names its own part once the parts are joined: with 2 parts held, an appended page of part 0
// becomes part 2.
void PreparedReport::append(const PreparedReport &other)
{
    const int base = parts.size();
    for (PreparedPage p : other.pages) {
        p.part += base;
        pages.append(p);
    }
    parts += other.parts;
    // The problems are merged through ProblemNotes, so repeats are dropped, count lines are summed
    // and the list cap applies again.
    ProblemNotes notes(problems);
    notes.add(other.problems);
    notes.store(*this);
}

// Prepares every part again with new page settings, from the part's stored template, tables,
// functions and variables. The result is built aside and assigned only at the end, so a failed or
// stopped part returns false and leaves this report as it was.
bool PreparedReport::reprepare(const PageSettings &page, QString *error, const PageProgress &progress)
{
    PreparedReport all;
    for (const auto &part : parts) {
        Report r = part->report;
        r.page = page;
        DataSources src;
        for (auto it = part->tables.begin(); it != part->tables.end(); ++it) src.set(it.key(), it.value().get());
        PreparedReport one;
        const int before = all.pages.size();
        // The progress callback is told the running page number across parts: with 10 pages from
        // earlier parts, page 3 of this part is reported as 13.
        const PageProgress partProgress = progress ? PageProgress([&progress, before](int n) { return progress(before + n); })
                                                   : PageProgress();
        if (!prepareReport(r, src, part->functions, part->variables, one, error, partProgress)) return false;
        all.append(one);
    }
    *this = all;
    return true;
}

QString PreparedReport::allText() const
{
    QStringList out;
    for (const PreparedPage &p : pages) out << p.texts();
    return out.join(QLatin1Char('\n'));
}

// ---------------------------------------------------------------------------------------
// Measuring

namespace {
// The image is thread_local, so each thread measures on its own device.
const QPaintDevice *measureDevice()
{
    // A high-resolution reference, so that measured widths hardly depend on hinting.
    thread_local QImage img = [] {
        QImage i(4, 4, QImage::Format_ARGB32);
        // 1200 dots per inch, expressed as dots per metre (about 47244).
        const int dpm = int(1200 / 0.0254);
        i.setDotsPerMeterX(dpm);
        i.setDotsPerMeterY(dpm);
        return i;
    }();
    return &img;
}
// Must match the resolution above; pixels become millimetres as px / 1200 * 25.4.
constexpr double kMeasureDpi = 1200.0;

// A text longer than this, measured against a limit, is laid out only as far as the limit.
constexpr qsizetype kLongMeasuredText = 4096;
// Counts every character laid out for measuring, over all threads; measuredTextChars reads it.
std::atomic<qint64> g_measuredChars{0};

// The height (device pixels) of a long text laid out the way QFontMetricsF::boundingRect lays
// it out, measured on a piece of the text that grows four times each round until its lines pass
// limitPx: a height past limitPx and no more than the whole text's, or -1 when the text ends
// within limitPx (or holds what only the whole layout reads) and must be measured whole.
// The lines of a piece are those of the whole text except for its last one, which the rest of
// the text may change; a line's height counts one pixel less than its rounded height, so the
// height told never passes the whole text's.
double limitedHeightPx(const QString &text, const QFont &font, double widthPx, bool wrap, double limitPx)
{
    // A text holding U+009C is always measured whole.
    if (text.contains(QChar(0x9c))) return -1;   // length variants
    QPaintDevice *device = const_cast<QPaintDevice *>(measureDevice());
    const QFontMetricsF fm(font, device);
    const double leading = fm.leading();
    // Without wrapping, the line width is 2^24 pixels, so lines break only at line separators.
    const double lineWidth = wrap ? widthPx : double(0x01000000);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    // Pieces of 4096, 16384, 65536, ... characters are tried. Once a piece would reach the text's
    // length, the whole text has to be measured, and -1 is returned.
    for (qsizetype piece = kLongMeasuredText;; piece *= 4) {
        if (piece >= text.size()) return -1;
        qsizetype cut = piece;
        // The cut is moved back one character so that it never falls inside a surrogate pair.
        if (text.at(cut - 1).isHighSurrogate()) --cut;
        QString part = text.left(cut);
        // A newline becomes a line separator so that the layout breaks there as boundingRect does;
        // CR and tab become spaces.
        for (QChar &c : part) {
            if (c == QLatin1Char('\n')) c = QChar::LineSeparator;
            else if (c == QLatin1Char('\r') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
        }
        g_measuredChars += part.size();
        QTextLayout layout(part, font, device);
        layout.setTextOption(option);
        layout.beginLayout();
        // The height starts at -leading, so the first line adds no leading. Each line adds the
        // leading, rounds up, then adds its height less one: with leading 2 and 20-pixel lines
        // this gives 19, then 40.
        double height = -leading;
        qsizetype end = -1;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(lineWidth);
            height = std::ceil(height + leading) + line.height() - 1;
            // Stops at the first line that passes the limit and remembers where in the piece that
            // line ends.
            if (height > limitPx) {
                end = line.textStart() + line.textLength();
                break;
            }
        }
        layout.endLayout();
        // well before the piece's end, where the rest of the text changes no line break
        if (end >= 0 && end + 64 < part.size()) return height;
    }
}
} // namespace

qint64 measuredTextChars()
{
    return g_measuredChars.load();
}

// Widths are taken at 1200 dpi with a floor of one pixel, so 50 mm becomes about 2362 px. A long
// text with a positive limit is first tried in pieces. When that works, the result is at least the
// next double above limitMm, so that the caller always sees it pass the limit.
double measureTextHeight(const QString &text, const FontSpec &font, double widthMm, bool wrap, double limitMm)
{
    const QFont f = makeFont(font);
    const double wpx = std::max(1.0, widthMm / 25.4 * kMeasureDpi);
    if (limitMm > 0 && text.size() > kLongMeasuredText) {
        const double px = limitedHeightPx(text, f, wpx, wrap, limitMm / 25.4 * kMeasureDpi);
        if (px >= 0) return std::max(px / kMeasureDpi * 25.4, std::nextafter(limitMm, 1e300));
    }
    QFontMetricsF fm(f, measureDevice());
    int flags = Qt::AlignLeft | Qt::AlignTop;
    if (wrap) flags |= Qt::TextWordWrap;
    // An empty text is measured as one space, so an empty box still needs one line's height.
    const QString t = text.isEmpty() ? QStringLiteral(" ") : text;
    g_measuredChars += t.size();
    // The box is 1e7 pixels tall so that the height is never cut by it.
    const QRectF r = fm.boundingRect(QRectF(0, 0, wpx, 1e7), flags, t);
    return r.height() / kMeasureDpi * 25.4;
}

// The width of the text on one line, converted from 1200 dpi pixels to millimetres.
double measureTextWidth(const QString &text, const FontSpec &font)
{
    const QFont f = makeFont(font);
    QFontMetricsF fm(f, measureDevice());
    return fm.horizontalAdvance(text) / kMeasureDpi * 25.4;
}

// Turns a value into display text. An invalid or null value gives an empty string. With hideZeros,
// a number equal to zero, or a text that parses as a number and reads as zero, also gives an empty
// string.
QString formatValue(const QVariant &v, const DisplayFormat &fmt, bool hideZeros)
{
    if (!v.isValid() || v.isNull()) return QString();
    if (hideZeros) {
        bool numeric = isNumeric(v);
        if (!numeric && v.typeId() == QMetaType::QString) v.toString().trimmed().toDouble(&numeric);
        if (numeric && toNumber(v) == 0) return QString();
    }
    switch (fmt.kind) {
    case FormatKind::Number: {
        bool ok = isNumeric(v);
        double d = 0;
        // A number format takes numbers directly and texts when they parse after trimming. A blank
        // text gives an empty string, and a text that does not parse is shown as it is.
        if (ok) d = v.toDouble();
        else if (v.typeId() == QMetaType::QString) {
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return QString();
            d = s.toDouble(&ok);
        }
        return ok ? formatNumber(d, fmt.pattern) : valueToText(v);
    }
    case FormatKind::Date:
        // A date format without a pattern uses yyyy-MM-dd.
        return formatDateTimeValue(v, fmt.pattern.isEmpty() ? QStringLiteral("yyyy-MM-dd") : fmt.pattern);
    case FormatKind::Text:
    case FormatKind::None:
        break;
    }
    return valueToText(v);
}

// ---------------------------------------------------------------------------------------
// The engine

namespace {

// One group level of a data band. Its header comes from the template; analyse attaches its footer
// later. condition is parsed from the header's condition, lastValue is the condition's text on the
// group's rows, and open tells whether the header has printed while the footer has not.
struct GroupNode {
    const Band *header = nullptr;
    const Band *footer = nullptr;
    ExprPtr condition;
    QString lastValue;
    bool open = false;
};

// One data band of the tree. table is null when the band names no data set or an unknown one, and
// such a band prints once. dsIndex indexes m_tables and m_pos, groups run from outermost to
// innermost, and parent is -1 for a root.
struct DataNode {
    const Band *band = nullptr;
    const vdb::MemTable *table = nullptr;
    int dsIndex = -1;
    QVector<const Band *> headers;
    QVector<const Band *> footers;
    QVector<GroupNode> groups;
    QVector<int> children;
    int parent = -1;
};

// What one printed row leaves behind for aggregates: its node, the position of every data set at
// that moment, and its line and page numbers.
struct Snapshot {
    int node;
    QVector<int> rows;   // position of every data set
    int line;            // Line# and Page# of the row
    int page;
};

// The rows an aggregate runs over (the report's, a page's, a data band's or a group's rows so
// far) with the aggregates taken over them: an aggregate asked for again goes on from the rows
// it has read, so each row is read once per aggregate however often it is asked for.
struct Frame {
    // A running aggregate over a frame. done counts the snapshots read so far, including those of
    // other nodes that were skipped; count and the sums cover only the matching ones.
    struct Sum {
        ExprPtr arg;        // held, so that its node is not another's while this lives
        int done = 0;       // rows read
        int count = 0;
        double sum = 0, mn = 0, mx = 0;
    };
    QVector<Snapshot> rows;
    // Keyed by node and by the address of the argument's node, so each argument expression has its
    // own running total. The hash is mutable so that aggregate can extend a total through a const
    // Frame pointer.
    mutable QHash<QPair<int, const ExprNode *>, Sum> sums;   // by data band and argument

    void clear()
    {
        rows.clear();
        sums.clear();
    }
};

// Prepares one report: it holds the template, the data sources and all state of the current pass.
// As the EvalContext for expressions, it supplies field values at the current row positions,
// built-in and caller variables, and aggregates.
class Engine : public EvalContext {
public:
    Engine(const Report &r, const DataSources &src, const FunctionRegistry &fn, const Variables &vars,
           const PageProgress &progress)
        : m_report(r), m_sources(src), m_functions(fn), m_progress(progress), m_pictures(RichTextPictures::of(r))
    {
        // Variable names are upper-cased here and in variable(), so lookups ignore case.
        for (auto it = vars.begin(); it != vars.end(); ++it) m_vars.insert(it.key().toUpper(), it.value());
        // one shared copy of every template object for all the items made from it
        for (const Band &b : m_report.bands)
            for (const ReportObject &o : b.objects) m_shared.insert(&o, std::make_shared<const ReportObject>(o));
    }

    // The template's own problems are noted first so that they lead the list. When TotalPages is
    // used, the first pass runs with a total of 0 only to count pages; pass clears them, and the
    // second pass runs with the real total (7 pages counted means TotalPages is 7).
    bool run(PreparedReport &out, QString *error)
    {
        for (const QString &p : m_report.problems) note(p);
        if (!analyse(error)) return false;
        const bool needTotal = usesTotalPages();
        int total = 0;
        if (needTotal) {
            if (!pass(0, error)) return false;
            total = m_pages.size();
        }
        if (!pass(total, error)) return false;
        out.pages = m_pages;
        m_problems.store(out);
        return true;
    }

    // ---- EvalContext ----
    QVariant fieldValue(const QString &dataset, const QString &field, bool *ok) override
    {
        // An unknown data set or field sets ok to false. A known field of a table with no rows
        // (position -1) gives ok true and a null value.
        const int di = datasetIndex(dataset);
        if (di < 0) {
            *ok = false;
            return QVariant();
        }
        const vdb::MemTable *t = m_tables[di];
        const int col = t->fieldIndex(field);
        if (col < 0) {
            *ok = false;
            return QVariant();
        }
        *ok = true;
        const int row = m_pos[di];
        if (row < 0 || row >= t->rowCount()) return QVariant();
        return t->value(row, col);
    }

    QVariant variable(const QString &name, bool *ok) override
    {
        *ok = true;
        const QString u = name.toUpper();
        // Built-in names are checked before the caller's variables, so a variable named PAGE or
        // LINE is never reached. DATE, TIME (as HH:mm:ss text) and NOW read the clock on each
        // call.
        if (u == QLatin1String("PAGE") || u == QLatin1String("PAGE#")) return qlonglong(m_pageNo);
        if (u == QLatin1String("TOTALPAGES") || u == QLatin1String("TOTALPAGES#")) return qlonglong(m_totalPages);
        if (u == QLatin1String("LINE") || u == QLatin1String("LINE#")) return qlonglong(m_line);
        if (u == QLatin1String("DATE")) return QDate::currentDate();
        if (u == QLatin1String("TIME")) return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        if (u == QLatin1String("NOW")) return QDateTime::currentDateTime();
        auto it = m_vars.find(u);
        if (it != m_vars.end()) return *it;
        *ok = false;
        return QVariant();
    }

    QVariant aggregate(const QString &fn, const ExprPtr &arg, const QString &band, bool *ok) override
    {
        *ok = true;
        // Picks the node to aggregate over. A named band wins, and the last band with that name is
        // taken. Otherwise it is the first node whose data set the argument reads, then the band
        // being printed, then the last node. An unknown band name sets ok to false.
        int node = -1;
        if (!band.isEmpty()) {
            for (int i = 0; i < m_nodes.size(); ++i)
                if (m_nodes[i].band->name.compare(band, Qt::CaseInsensitive) == 0) node = i;
            if (node < 0) {
                *ok = false;
                return QVariant();
            }
        }
        if (node < 0 && arg) {
            const QStringList ds = referencedDatasets(arg);
            for (int i = 0; i < m_nodes.size() && node < 0; ++i)
                for (const QString &d : ds)
                    if (m_nodes[i].band->dataset.compare(d, Qt::CaseInsensitive) == 0) {
                        node = i;
                        break;
                    }
        }
        if (node < 0) node = m_contextNode;
        if (node < 0 && !m_nodes.isEmpty()) node = m_nodes.size() - 1;
        // The frame is the one printBand was given; when it was given none, the frame is the whole
        // report so far.
        const Frame *frame = m_aggFrame ? m_aggFrame : &m_reportFrame;

        Frame::Sum &a = frame->sums[qMakePair(node, arg.get())];
        // Only the snapshots added since the last call are read. Positions, line and page are
        // saved and restored around the loop, so the band being filled goes on seeing its own row.
        if (a.done < frame->rows.size()) {
            a.arg = arg;
            const QVector<int> saved = m_pos;
            const int savedLine = m_line, savedPage = m_pageNo;
            for (; a.done < frame->rows.size(); ++a.done) {
                const Snapshot &s = frame->rows[a.done];
                if (s.node != node) continue;
                ++a.count;
                // Without an argument the rows are only counted, which is what COUNT needs.
                if (!arg) continue;
                // the row's values, as they were when it printed
                m_pos = s.rows;
                m_line = s.line;
                m_pageNo = s.page;
                const double v = toNumber(evaluate(arg, *this));
                // The first counted row sets min and max, so that they never start from 0.
                if (a.count == 1) a.mn = a.mx = v;
                a.sum += v;
                a.mn = std::min(a.mn, v);
                a.mx = std::max(a.mx, v);
            }
            m_pos = saved;
            m_line = savedLine;
            m_pageNo = savedPage;
        }
        const int count = a.count;
        const double sum = a.sum, mn = a.mn, mx = a.mx;
        if (fn == QLatin1String("COUNT")) return qlonglong(count);
        if (fn == QLatin1String("SUM")) return sum;
        // AVG over no rows is 0.0, and MIN and MAX over no rows are 0. An unknown function name
        // sets ok to false.
        if (fn == QLatin1String("AVG")) return count ? sum / count : 0.0;
        if (fn == QLatin1String("MIN")) return mn;
        if (fn == QLatin1String("MAX")) return mx;
        *ok = false;
        return QVariant();
    }

    const FunctionRegistry *functions() const override { return &m_functions; }

    void note(const QString &problem) override { m_problems.add(problem); }

private:
    // ---- structure ----
    int datasetIndex(const QString &name)
    {
        // Every field of every line names its data set, spelled as the template spells it:
        // a spelling met before is found without a lower-cased copy.
        const auto spelled = m_dsSpelled.constFind(name);
        // A spelling met before is answered here. A new spelling of a known name is added to
        // m_dsSpelled, and a name not known yet is looked up in the sources.
        if (spelled != m_dsSpelled.cend()) return *spelled;
        const QString key = name.toLower();
        auto it = m_dsIndex.find(key);
        if (it != m_dsIndex.end()) {
            m_dsSpelled.insert(name, *it);
            return *it;
        }
        const vdb::MemTable *t = m_sources.find(name);
        // A data set the sources do not hold gives -1 and is not remembered, so it is looked up
        // again each time.
        if (!t) return -1;
        const int i = m_tables.size();
        m_tables << t;
        // A new table starts at row 0, or at -1 when it has no rows, so its fields read as null.
        m_pos << (t->rowCount() > 0 ? 0 : -1);
        m_dsIndex.insert(key, i);
        m_dsSpelled.insert(name, i);
        return i;
    }

    // Visits the visible bands in template order. Headers and group headers wait until the next
    // data band, which takes them. Only the first page header and the first page footer are used.
    // A detail band joins the most recent master, and a detail band with no master before it
    // becomes a root.
    bool analyse(QString *error)
    {
        if (m_report.bands.isEmpty()) {
            if (error) *error = QStringLiteral("报表模板中没有任何区域");
            return false;
        }
        // Every data set the caller gave is known, even when no band reads it directly.
        for (const QString &n : m_sources.names()) datasetIndex(n);
        QVector<const Band *> pendingHeaders;
        QVector<GroupNode> pendingGroups;
        int lastNode = -1, lastMaster = -1;
        for (const Band &b : m_report.bands) {
            if (!b.visible) continue;
            switch (b.type) {
            case BandType::ReportTitle: m_titles << &b; break;
            case BandType::PageHeader: if (!m_pageHeader) m_pageHeader = &b; break;
            case BandType::PageFooter: if (!m_pageFooter) m_pageFooter = &b; break;
            case BandType::Summary: m_summaries << &b; break;
            case BandType::GroupHeader: {
                GroupNode g;
                g.header = &b;
                QString cond = b.condition.trimmed();
                // A condition written inside square brackets has them stripped before parsing; an
                // empty condition leaves the group without an expression.
                if (cond.startsWith(QLatin1Char('[')) && cond.endsWith(QLatin1Char(']'))) cond = cond.mid(1, cond.size() - 2);
                QString err;
                g.condition = cond.isEmpty() ? nullptr : parseExpression(cond, &err);
                if (!err.isEmpty()) note(QStringLiteral("%1 条件：%2").arg(b.name, err));
                pendingGroups << g;
                break;
            }
            case BandType::Header:
                if (!b.dataBand.isEmpty()) m_namedHeaders << &b;
                else pendingHeaders << &b;
                break;
            case BandType::MasterData:
            case BandType::DetailData: {
                DataNode n;
                n.band = &b;
                n.dsIndex = b.dataset.isEmpty() ? -1 : datasetIndex(b.dataset);
                if (!b.dataset.isEmpty() && n.dsIndex < 0) note(QStringLiteral("未知的数据集 %1").arg(b.dataset));
                n.table = n.dsIndex >= 0 ? m_tables[n.dsIndex] : nullptr;
                n.headers = pendingHeaders;
                n.groups = pendingGroups;
                pendingHeaders.clear();
                pendingGroups.clear();
                const int idx = m_nodes.size();
                if (b.type == BandType::DetailData && lastMaster >= 0) {
                    n.parent = lastMaster;
                    m_nodes << n;
                    m_nodes[lastMaster].children << idx;
                } else {
                    m_nodes << n;
                    m_roots << idx;
                    lastMaster = idx;
                }
                lastNode = idx;
                break;
            }
            case BandType::Footer: {
                int target = -1;
                if (!b.dataBand.isEmpty()) {
                    target = nodeByName(b.dataBand);
                } else {
                    // A footer that names no band goes to the nearest node without a footer,
                    // walking from the last data band up through its parents, and otherwise to the
                    // last data band. A footer naming an unknown band, or coming before any data
                    // band, is dropped.
                    for (int n = lastNode; n >= 0; n = m_nodes[n].parent)
                        if (m_nodes[n].footers.isEmpty()) {
                            target = n;
                            break;
                        }
                    if (target < 0) target = lastNode;
                }
                if (target >= 0) m_nodes[target].footers << &b;
                break;
            }
            case BandType::GroupFooter: {
                bool placed = false;
                // A group footer closes the innermost group still without a footer, searching from
                // the last data band up through its parents. When no such group exists, the footer
                // is dropped.
                for (int n = lastNode; n >= 0 && !placed; n = m_nodes[n].parent)
                    for (int g = m_nodes[n].groups.size() - 1; g >= 0; --g)
                        if (!m_nodes[n].groups[g].footer) {
                            m_nodes[n].groups[g].footer = &b;
                            placed = true;
                            break;
                        }
                break;
            }
            }
        }
        // Headers that name their data band are attached once every node exists, so they may name
        // a band that comes later in the template. Unknown names are dropped.
        for (const Band *h : m_namedHeaders) {
            const int n = nodeByName(h->dataBand);
            if (n >= 0) m_nodes[n].headers << h;
        }
        return true;
    }

    // The first band with that name, ignoring case, or -1.
    int nodeByName(const QString &name) const
    {
        for (int i = 0; i < m_nodes.size(); ++i)
            if (m_nodes[i].band->name.compare(name, Qt::CaseInsensitive) == 0) return i;
        return -1;
    }

    // Any object text containing TotalPages in any band, visible or not, calls for the counting
    // pass.
    bool usesTotalPages() const
    {
        for (const Band &b : m_report.bands)
            for (const ReportObject &o : b.objects)
                if (o.text.contains(QLatin1String("TotalPages"), Qt::CaseInsensitive)) return true;
        return false;
    }

    // ---- one pass ----
    bool pass(int totalPages, QString *error)
    {
        // Resets all per-pass state so the second pass starts as the first did. The expression,
        // text-part and rich-text caches are kept across passes, while the rich-text work budget
        // starts again.
        m_totalPages = totalPages;
        m_pages.clear();
        m_pageNo = 0;
        m_reportFrame.clear();
        m_pageFrame.clear();
        m_openFrames.clear();
        m_activeHeaders.clear();
        m_richWork = 0;
        m_failed = false;
        for (int i = 0; i < m_pos.size(); ++i) m_pos[i] = m_tables[i]->rowCount() > 0 ? 0 : -1;
        for (DataNode &n : m_nodes)
            for (GroupNode &g : n.groups) g.open = false;

        startPage(true);
        for (const Band *t : m_titles) printBand(t, -1);
        // Titles come before the page header on the first page. If the titles already ran onto
        // another page, newPage printed the header there, and the first page gets none.
        if (m_pageHeader && m_pageNo == 1 && !m_headerDone) printPageHeader();
        m_contentTop = m_y;
        // Summaries read their aggregates over every row of the report.
        for (int root : m_roots) printData(root);
        for (const Band *s : m_summaries) printBand(s, -1, &m_reportFrame);
        finishPage();
        if (m_failed) {
            if (error) *error = m_error;
            return false;
        }
        return true;
    }

    // The page's height less its bottom margin, and less the page footer's height when the footer
    // prints on this page: 297 − 10 − 15 = 272.
    double pageBottomLimit() const
    {
        double limit = m_page.size().height() - m_page.bottom;
        if (m_pageFooter && (m_pageNo > 1 || m_pageFooter->printOnFirstPage)) limit -= m_pageFooter->height;
        return limit;
    }

    void startPage(bool first)
    {
        // The callback is told how many pages came before this one. When it answers false, the
        // pass is marked failed with the stopped text; the page is still added, and later bands
        // and rows are skipped.
        if (m_progress && !m_failed && !m_progress(m_pages.size())) {
            m_failed = true;
            m_error = stoppedText();
        }
        PreparedPage p;
        p.size = m_page.size();
        p.pictures = m_pictures;
        m_pages << p;
        ++m_pageNo;
        m_y = m_page.top;
        m_pageFrame.clear();
        m_headerDone = false;
        // Every page after the first gets the page header and the reprint headers of the data
        // bands still printing.
        if (!first) {
            printPageHeader();
            for (const Band *h : m_activeHeaders)
                if (h->reprint) printBand(h, -1, nullptr, true);
        }
        // Content starts below those headers, so a band at that height does not break the page
        // again.
        m_contentTop = m_y;
    }

    void printPageHeader()
    {
        m_headerDone = true;
        if (m_pageHeader && (m_pageNo > 1 || m_pageHeader->printOnFirstPage)) printBand(m_pageHeader, -1, nullptr, true);
    }

    void finishPage()
    {
        if (m_pages.isEmpty()) return;
        if (m_pageFooter && (m_pageNo > 1 || m_pageFooter->printOnFirstPage)) {
            const double saveY = m_y;
            // The footer is placed at a fixed height above the bottom margin, whatever m_y is; its
            // aggregates run over this page's rows.
            m_y = m_page.size().height() - m_page.bottom - m_pageFooter->height;
            printBand(m_pageFooter, -1, &m_pageFrame, true);
            m_y = saveY;
        }
    }

    void newPage()
    {
        finishPage();
        startPage(false);
    }

    // Prints the rows of one data band with its groups, headers, footers and details.
    void printData(int nodeIdx)
    {
        if (m_failed) return;
        DataNode &node = m_nodes[nodeIdx];
        // A band without a data set prints its row once; a band whose table has no rows prints
        // none.
        const int rows = node.table ? node.table->rowCount() : 1;   // without a data set: once
        Frame scope;
        // The band's frame collects every row printed while it runs, including rows of its
        // details; its footers aggregate over it.
        m_openFrames << &scope;
        const int frameSlot = m_openFrames.size() - 1;

        for (const Band *h : node.headers)
            if (rows > 0 || h->printIfEmpty) {
                printBand(h, nodeIdx);
                m_activeHeaders << h;
            }
        QVector<Frame> groupFrames(node.groups.size());
        for (int r = 0; r < rows && !m_failed; ++r) {
            if (node.dsIndex >= 0) m_pos[node.dsIndex] = r;
            m_line = r + 1;
            // groups: find the outermost level whose value changed
            int changed = -1;
            QVector<QString> values(node.groups.size());
            for (int g = 0; g < node.groups.size(); ++g) {
                values[g] = valueToText(evaluate(node.groups[g].condition, *this));
                if (changed < 0 && (!node.groups[g].open || values[g] != node.groups[g].lastValue)) changed = g;
            }
            if (changed >= 0) {
                // close inner groups first, on the previous row
                if (r > 0 && node.dsIndex >= 0) m_pos[node.dsIndex] = r - 1;
                for (int g = node.groups.size() - 1; g >= changed; --g)
                    if (node.groups[g].open) closeGroup(node, g, groupFrames[g], nodeIdx);
                if (node.dsIndex >= 0) m_pos[node.dsIndex] = r;
                for (int g = changed; g < node.groups.size(); ++g) {
                    GroupNode &gn = node.groups[g];
                    gn.open = true;
                    gn.lastValue = values[g];
                    groupFrames[g].clear();
                    // A group header may start a page, except when nothing has printed below the
                    // content top yet.
                    if (gn.header->startNewPage && m_y > m_contentTop + 0.01) newPage();
                    printBand(gn.header, nodeIdx);
                }
            }
            // The group frames are open only while this row and its details print; they are
            // removed at the end of the row.
            for (int g = 0; g < node.groups.size(); ++g) m_openFrames << &groupFrames[g];
            if (node.band->startNewPage && r > 0 && m_y > m_contentTop + 0.01) newPage();
            printBand(node.band, nodeIdx);
            // the row counts in every open frame
            const Snapshot s{nodeIdx, m_pos, m_line, m_pageNo};
            m_reportFrame.rows << s;
            m_pageFrame.rows << s;
            for (Frame *f : std::as_const(m_openFrames)) f->rows << s;
            for (int child : node.children) {
                printData(child);
                // A child band changes m_line, so the master's line number is set back.
                m_line = r + 1;
            }
            for (int g = 0; g < node.groups.size(); ++g) m_openFrames.removeLast();
        }
        // After the rows, the position stays on the last row for closing groups and footers. It
        // goes back to 0 at the end, so that a detail band starts from its first row again under
        // the next master row.
        if (rows > 0 && node.dsIndex >= 0) m_pos[node.dsIndex] = rows - 1;
        for (int g = node.groups.size() - 1; g >= 0; --g)
            if (node.groups[g].open) closeGroup(node, g, groupFrames[g], nodeIdx);
        for (const Band *h : node.headers) m_activeHeaders.removeAll(h);
        // The band's frame is closed before its footers print, and by its slot, since frames of
        // inner bands were pushed and removed after it.
        m_openFrames.removeAt(frameSlot);
        for (const Band *f : node.footers)
            if (rows > 0 || f->printIfEmpty) printBand(f, nodeIdx, &scope);
        if (rows > 0 && node.dsIndex >= 0) m_pos[node.dsIndex] = 0;
    }

    void closeGroup(DataNode &node, int g, const Frame &frame, int nodeIdx)
    {
        node.groups[g].open = false;
        if (node.groups[g].footer) printBand(node.groups[g].footer, nodeIdx, &frame);
    }

    // Lays out and prints one band at the current position, starting a new page when it
    // does not fit.
    void printBand(const Band *band, int contextNode, const Frame *aggFrame = nullptr,
                   bool fixedPlace = false)
    {
        // The context node and frame are set only while the items are filled, and cleared
        // afterwards.
        if (m_failed || !band || !band->visible) return;
        m_contextNode = contextNode;
        m_aggFrame = aggFrame;
        QVector<PreparedItem> items;
        double height = band->height;
        for (const ReportObject &o : band->objects) {
            if (!o.visible) continue;
            PreparedItem it;
            it.source = m_shared.value(&o);
            it.text = o.text;
            it.geom = o.geom;
            fill(it);
            // Auto-stretch texts grow to the height their text needs. The measuring stops a little
            // past the paper's height.
            if (o.stretch == StretchMode::Auto && (o.type == ObjectType::Text || o.type == ObjectType::RichText)) {
                // a text taller than the paper is cut by it: measured only as far as it
                const double need = neededHeight(it, m_page.size().height());
                if (need > it.geom.height()) it.geom.setHeight(need);
            }
            items << it;
        }
        // A stretching band grows to the lowest item bottom; items stretching to the band then
        // reach the band's bottom, never with a negative height.
        if (band->stretch)
            for (const PreparedItem &it : items) height = std::max(height, it.geom.bottom());
        for (PreparedItem &it : items)
            if (it.object().stretch == StretchMode::Band) it.geom.setHeight(std::max(0.0, height - it.geom.top()));
        m_aggFrame = nullptr;

        // Page headers, page footers and reprinted headers keep their place; any other band that
        // does not fit starts a page, unless nothing has printed below the content top yet.
        if (!fixedPlace && m_y + height > pageBottomLimit() + 0.001) {
            if (m_y > m_contentTop + 0.01) {
                newPage();
                // values that depend on the page (Page#) are filled again on the new page
                m_contextNode = contextNode;
                m_aggFrame = aggFrame;
                // Items are filled again with the same context and frame they were first filled
                // with, now with the new page's number.
                for (PreparedItem &it : items) refillPageDependent(it);
                m_aggFrame = nullptr;
            }
            // A band taller than the whole content area is noted and printed where it stands, past
            // the bottom limit.
            if (m_y + height > pageBottomLimit() + 0.001 && height > pageBottomLimit() - m_contentTop + 0.001) {
                // Taller than a whole page: printed clipped rather than looping for ever.
                note(QStringLiteral("区域 %1 高于页面可打印区域").arg(band->name));
            }
        }
        PreparedPage &page = m_pages.last();
        const double x0 = m_page.left;
        for (PreparedItem &it : items) {
            // Item positions are relative to the band; they move to the left margin and the
            // current height.
            it.geom.translate(x0, m_y);
            page.items << it;
        }
        m_y += height;
    }

    void refillPageDependent(PreparedItem &it)
    {
        // Only texts containing Page, ignoring case, are filled again; this covers Page# and
        // TotalPages.
        if (it.object().text.contains(QLatin1String("Page"), Qt::CaseInsensitive)) fill(it);
    }

    // The height the item's text needs; past limitMm only some height past limitMm.
    double neededHeight(const PreparedItem &it, double limitMm) const
    {
        // A rich text is laid out at 96 dpi on its width less padding: 50 mm with 2 mm padding is
        // about 174 px. limitMm applies only to plain text.
        const ReportObject &o = it.object();
        const QString &text = it.text;
        if (o.type == ObjectType::RichText) {
            RichTextDocument d(m_pictures.get());
            d.setDefaultFont(makeFont(o.font));
            d.setDocumentMargin(0);
            const double widthPx = std::max(1.0, (o.geom.width() - 2 * o.padding)) / 25.4 * 96;
            if (it.plainRichText) d.setRichTextAsPlain(text, widthPx);
            else d.setRichText(text, widthPx);
            return d.size().height() / 96 * 25.4 + 2 * o.padding;
        }
        return measureTextHeight(text, o.font, o.geom.width() - 2 * o.padding, o.wordWrap, limitMm) + 2 * o.padding;
    }

    // Names a rich text the renderer will show as plain text (once per text). Each rich text
    // printed takes its work from the preparation's: one past what is left is drawn as its words.
    void checkRichText(PreparedItem &item)
    {
        const ReportObject &o = item.object();
        const QString &text = item.text;
        qint64 work = 0;
        // The work of each rich text comes from checkRichTextMarkup. A text that would take the
        // pass past kMaxPrintRichTextWork is drawn as plain words and noted, and its work is not
        // added.
        checkRichTextMarkup(text, &work);
        if (m_richWork + work > kMaxPrintRichTextWork) {
            item.plainRichText = true;
            note(richTextProblem(o.name, RichTextFault::OverWork));
            return;
        }
        m_richWork += work;
        // Check results are cached by object and text, so each distinct text of an object is built
        // once. Its fault is still noted on every print; ProblemNotes drops the repeats.
        QHash<QString, RichTextFault> &checked = m_richFaults[&o];
        auto it = checked.constFind(text);
        if (it == checked.constEnd()) {
            RichTextDocument d(m_pictures.get());
            d.setDefaultFont(makeFont(o.font));
            d.setDocumentMargin(0);
            it = checked.insert(text, d.setRichText(text, (o.geom.width() - 2 * o.padding) / 25.4 * 96, false));
            // the pictures it names and will not show are told like the template's own
            if (*it == RichTextFault::None)
                for (const QString &address : d.refusedPictures()) note(richTextPictureProblem(address));
        }
        if (*it != RichTextFault::None) note(richTextProblem(o.name, *it));
    }

    // Parsed text templates are cached by text, so parse errors are noted only on the first parse
    // of a text.
    const QVector<TextPart> &parts(const QString &text)
    {
        auto it = m_partCache.find(text);
        if (it != m_partCache.end()) return *it;
        QStringList errs;
        QVector<TextPart> p = parseTextTemplate(text, &errs);
        for (const QString &e : errs) note(e);
        return *m_partCache.insert(text, p);
    }

    QString expand(const QString &text, const ReportObject &o, bool html)
    {
        // Text without expressions is used as it is, cut at kMaxPreparedTextChars.
        if (!o.expressions) {
            if (text.size() <= kMaxPreparedTextChars) return text;
            QString out;
            appendWithin(out, text, o);
            return out;
        }
        // A format pattern that is too long is noted, and formatting goes on with it.
        if (o.format.kind != FormatKind::None && o.format.pattern.size() > kMaxFormatPatternChars)
            note(formatPatternProblem(o.format.pattern));
        QString out;
        for (const TextPart &p : parts(text)) {
            if (!p.isExpr) {
                if (!appendWithin(out, p.literal, o)) break;
                continue;
            }
            const QString v = formatValue(evaluate(p.expr, *this), o.format, o.hideZeros);
            // Values in rich text are HTML-escaped, so field data never becomes markup. Expansion
            // stops at the first part that no longer fits.
            if (!appendWithin(out, html ? v.toHtmlEscaped() : v, o)) break;
        }
        return out;
    }

    // Appends part to an item's text within kMaxPreparedTextChars; false, with the object
    // named in the problems, once the text is cut.
    bool appendWithin(QString &out, QStringView part, const ReportObject &o)
    {
        // When the room is 3, a part "abcd" appends "abc" and notes the cut; a room of 0 appends
        // nothing.
        qsizetype room = kMaxPreparedTextChars - out.size();
        if (part.size() <= room) {
            out += part;
            return true;
        }
        // The cut moves back one character rather than end on a high surrogate.
        if (room > 0 && part.at(room - 1).isHighSurrogate()) --room;
        out += part.left(room);
        note(QStringLiteral("对象 %1 的文字超过 %2 个字，只打印前 %2 个字").arg(o.name).arg(kMaxPreparedTextChars));
        return false;
    }

    // Fills the item's text (or check mark) from its template object.
    void fill(PreparedItem &it)
    {
        const ReportObject &o = it.object();
        switch (o.type) {
        case ObjectType::Text:
        case ObjectType::Barcode:
            // Barcode data expands like plain text and is never escaped.
            it.text = expand(o.text, o, false);
            break;
        case ObjectType::RichText:
            it.text = expand(o.text, o, true);
            // plainRichText is reset, so a refill decides afresh whether the text is drawn as its
            // words.
            it.plainRichText = false;
            checkRichText(it);
            break;
        case ObjectType::CheckBox: {
            // brackets around parts of the expression read as parentheses: [ds."a"] = 1
            QString src;
            QChar quote;
            // Brackets outside quotes become parentheses, while quoted text stays as it is:
            // [ds."a"] = 1 becomes (ds."a") = 1.
            for (QChar c : o.text.trimmed()) {
                if (!quote.isNull()) {
                    if (c == quote) quote = QChar();
                } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                    quote = c;
                } else if (c == QLatin1Char('[')) {
                    c = QLatin1Char('(');
                } else if (c == QLatin1Char(']')) {
                    c = QLatin1Char(')');
                }
                src += c;
            }
            // An empty expression leaves the box unchecked.
            if (src.isEmpty()) {
                it.checked = false;
                break;
            }
            QString err;
            auto cached = m_exprCache.find(src);
            ExprPtr e;
            if (cached != m_exprCache.end()) e = *cached;
            else {
                e = parseExpression(src, &err);
                if (!e) note(QStringLiteral("%1：%2").arg(o.name, err));
                // A failed parse is cached as null too, so its error is noted once per expression
                // text.
                m_exprCache.insert(src, e);
            }
            const QVariant v = evaluate(e, *this);
            // A number is checked when it is not zero. Other values are checked when their
            // trimmed, lower-cased text is one of the listed words or signs.
            if (isNumeric(v)) it.checked = toNumber(v) != 0;
            else {
                const QString s = valueToText(v).trimmed().toLower();
                it.checked = s == QLatin1String("true") || s == QLatin1String("1") || s == QStringLiteral("是")
                             || s == QLatin1String("yes") || s == QStringLiteral("√");
            }
            break;
        }
        default:
            break;
        }
    }

    const Report &m_report;
    const DataSources &m_sources;
    const FunctionRegistry &m_functions;
    // A reference to the caller's callback, which must outlive the engine.
    const PageProgress &m_progress;
    const std::shared_ptr<const RichTextPictures> m_pictures;
    // The rich-text fault of each text checked so far, by template object and text.
    QHash<const ReportObject *, QHash<QString, RichTextFault>> m_richFaults;   // the rich texts checked so far
    qint64 m_richWork = 0;   // the rich-text work of this pass so far
    // One shared copy of each template object, keyed by its address in m_report; items made from
    // the object point to it.
    QHash<const ReportObject *, std::shared_ptr<const ReportObject>> m_shared;
    QHash<QString, QVariant> m_vars;
    // The page settings of the template the engine prepares.
    const PageSettings &m_page = m_report.page;

    // Tables in the order they were first named, with m_pos holding each one's current row, or -1
    // when the table has no rows.
    QVector<const vdb::MemTable *> m_tables;
    QVector<int> m_pos;
    QHash<QString, int> m_dsIndex;
    QHash<QString, int> m_dsSpelled;   // the names as spelled, to m_dsIndex's entries

    QVector<const Band *> m_titles, m_summaries, m_namedHeaders;
    const Band *m_pageHeader = nullptr;
    const Band *m_pageFooter = nullptr;
    QVector<DataNode> m_nodes;
    QVector<int> m_roots;

    QVector<PreparedPage> m_pages;
    int m_pageNo = 0;
    int m_totalPages = 0;
    int m_line = 0;
    double m_y = 0;
    // The height where content starts on the current page, below the page header and the reprinted
    // headers.
    double m_contentTop = 0;
    bool m_headerDone = false;
    int m_contextNode = -1;
    const Frame *m_aggFrame = nullptr;
    Frame m_reportFrame;
    Frame m_pageFrame;
    // The frames of the data bands and groups that are printing; each printed row is added to
    // every one of them.
    QVector<Frame *> m_openFrames;
    QVector<const Band *> m_activeHeaders;
    QHash<QString, QVector<TextPart>> m_partCache;
    QHash<QString, ExprPtr> m_exprCache;
    ProblemNotes m_problems;
    // Set when the progress callback stops the pass; printing then skips all remaining bands and
    // rows.
    bool m_failed = false;
    QString m_error;
};

} // namespace

// The error text given when the progress callback stops a preparation.
QString stoppedText()
{
    return QStringLiteral("已停止");
}

bool prepareReport(const Report &report, const DataSources &sources, const FunctionRegistry &functions,
                   const Variables &variables, PreparedReport &out, QString *error, const PageProgress &progress)
{
    // out is cleared first and again on failure, so a failed preparation leaves it empty.
    out.clear();
    Engine e(report, sources, functions, variables, progress);
    if (!e.run(out, error)) {
        out.clear();
        return false;
    }
    // The part keeps the template, a copy constructed from each table, the functions and the
    // variables; reprepare reads these rather than the caller's sources.
    auto part = std::make_shared<PreparedPart>();
    part->report = report;
    for (const QString &n : sources.names())
        if (const vdb::MemTable *t = sources.find(n)) part->tables.insert(n, std::make_shared<vdb::MemTable>(*t));
    part->functions = functions;
    part->variables = variables;
    out.parts << part;
    return true;
}

} // namespace vrep
