#include "Clt_UpdateLog.h"

#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "platform/db/FileSafety.h"

#include <QFile>
#include <QKeyEvent>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

TFrm_Clt_UpdateLog::TFrm_Clt_UpdateLog(QWidget *owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_UpdateLog"));
    setWindowTitle(QStringLiteral("升级日志"));
    resize(iMainClientWidth, iMainClientHeight);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    RichEdit1 = new QTextEdit(this);
    RichEdit1->setObjectName(QStringLiteral("RichEdit1"));
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setTextInteractionFlags(Qt::TextBrowserInteraction);
    v->addWidget(RichEdit1);
    QString text;
    if (ReadText(LogFilePath(), &text, &m_error)) {
        // Line breaks count as one character, as the colour positions expect.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        RichEdit1->setPlainText(text);
    }
}

QString TFrm_Clt_UpdateLog::LogFilePath()
{
    return AppFile(QStringLiteral("TP_updatelog") + FormatVersion(dSoftVer) + QStringLiteral(".txt"));
}

bool TFrm_Clt_UpdateLog::ReadText(const QString &path, QString *text, QString *error)
{
    QFile f(path);
    if (!vdb::isRegularFile(path) || !f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法打开文件“") + path + QStringLiteral("”。");
        return false;
    }
    const QByteArray bytes = f.readAll();
    QString out;
    if (auto enc = QStringConverter::encodingForData(bytes)) {
        QStringDecoder dec(*enc);
        out = dec.decode(bytes);
    } else {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out = utf8.decode(bytes);
        if (utf8.hasError()) {
            QStringDecoder gb("GB18030");
            if (gb.isValid())
                out = gb.decode(bytes);
        }
    }
    if (text)
        *text = out;
    return true;
}

namespace {

// Where a search of the whole text from its start finds each of the given lines (each a
// whole line of the text), as QTextDocument::find finds it case-sensitively and as a whole
// word: the first place in a line where the words around it do not go on, searching again
// one character past a place that was not a whole word. -1 where it is not found.
//
// All the lines are looked for in one pass over the text (an Aho-Corasick automaton over the
// lines), instead of one search from the start per line. A line that is found is no longer
// followed, so each character of the text is looked at a bounded number of times for every
// line still being looked for that ends there.
class FirstPlaces {
public:
    explicit FirstPlaces(qint64 *work) : m_work(work) { m_nodes.append(Node()); }

    // Adds a line to look for; its index in the answer.
    int add(const QString &line)
    {
        const auto known = m_byText.constFind(line);
        if (known != m_byText.cend()) return *known;
        const int id = int(m_length.size());
        m_byText.insert(line, id);
        m_length.append(int(line.size()));
        m_place.append(-1);
        m_offset.append({-1, 0});
        // What the search compares has its no-break spaces turned into spaces: a line holding
        // one is never found.
        if (line.contains(QChar::Nbsp)) return id;
        int node = 0;
        for (const QChar c : line) {
            ++*m_work;
            int next = child(node, c);
            if (next < 0) {
                next = int(m_nodes.size());
                m_nodes.append(Node());
                m_edges.insert(key(node, c), next);
                m_nodes[node].children.append({c.unicode(), next});
            }
            node = next;
        }
        m_nodes[node].line = id;
        return id;
    }

    // Reads the text's lines (their texts and places in the document) once.
    void search(const QVector<QString> &lines, const QVector<int> &positions)
    {
        link();
        for (int b = 0; b < lines.size(); ++b) {
            QString text = lines[b];
            text.replace(QChar::Nbsp, QLatin1Char(' '));
            int state = 0;
            for (int k = 0; k < text.size(); ++k) {
                const QChar c = text.at(k);
                int next = child(state, c);
                while (next < 0 && state != 0) {
                    ++*m_work;
                    state = m_nodes[state].fail;
                    next = child(state, c);
                }
                state = next < 0 ? 0 : next;
                ++*m_work;
                for (int n = live(state); n != 0; n = live(m_nodes[n].output)) {
                    ++*m_work;
                    found(m_nodes[n].line, b, positions[b], text, k + 1);
                }
            }
        }
    }

    int place(int id) const { return m_place[id]; }

private:
    struct Node {
        QVector<QPair<char16_t, int>> children;
        int fail = 0;
        int output = 0;    // the nearest node on the fail chain that ends a line (0: none)
        int line = -1;     // the line ending here
    };

    static qint64 key(int node, QChar c) { return (qint64(node) << 16) | c.unicode(); }
    int child(int node, QChar c) const { return m_edges.value(key(node, c), -1); }

    void link()
    {
        QVector<int> queue{0};
        for (int q = 0; q < queue.size(); ++q) {
            const int v = queue[q];
            for (const auto &[ch, u] : std::as_const(m_nodes[v].children)) {
                ++*m_work;
                int f = 0;
                if (v != 0) {
                    int w = m_nodes[v].fail;
                    int next = child(w, QChar(ch));
                    while (next < 0 && w != 0) {
                        ++*m_work;
                        w = m_nodes[w].fail;
                        next = child(w, QChar(ch));
                    }
                    f = next < 0 ? 0 : next;
                }
                m_nodes[u].fail = f;
                m_nodes[u].output = m_nodes[f].line >= 0 ? f : m_nodes[f].output;
                queue.append(u);
            }
        }
    }

    // The nearest node from n on (n, its output, ...) that ends a line not yet found (0:
    // none); the chain is shortened past the others, which never end one again.
    int live(int n)
    {
        const auto dead = [this](int v) { return m_nodes[v].line < 0 || m_place[m_nodes[v].line] >= 0; };
        int end = n;
        while (end != 0 && dead(end)) {
            ++*m_work;
            end = m_nodes[end].output;
        }
        while (n != end) {
            const int next = m_nodes[n].output;
            m_nodes[n].output = end;
            n = next;
        }
        return end;
    }

    // The line id ends at end in line b of the text.
    void found(int id, int b, int blockPosition, const QString &text, int end)
    {
        const int start = end - m_length[id];
        auto &[offsetLine, offset] = m_offset[id];
        if (offsetLine != b) {
            offsetLine = b;
            offset = 0;
        }
        if (start < offset) return;   // skipped over by the search
        const bool whole = (start == 0 || !text.at(start - 1).isLetterOrNumber())
                           && (end == text.size() || !text.at(end).isLetterOrNumber());
        if (whole) m_place[id] = blockPosition + start;
        else offset = end + 1;
    }

    qint64 *m_work;
    QVector<Node> m_nodes;
    QHash<qint64, int> m_edges;
    QHash<QString, int> m_byText;
    QVector<int> m_length;
    QVector<int> m_place;
    QVector<QPair<int, int>> m_offset;   // per line: the line of the text being searched, the search's offset in it
};

} // namespace

void TFrm_Clt_UpdateLog::ColourText()
{
    QTextDocument *doc = RichEdit1->document();
    const int length = doc->characterCount() - 1;   // without the closing separator
    RichEdit1->setUpdatesEnabled(false);
    m_colourWork = 0;

    // The headings, each coloured from the first place its text is found in the whole text.
    struct Heading {
        int line;
        int count;
        QColor colour;
    };
    QVector<Heading> headings;
    QVector<QString> lines;      // the lines holding a heading: only they can hold one
    QVector<int> positions;
    FirstPlaces places(&m_colourWork);
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QString line = b.text();
        m_colourWork += line.size();
        if (line.contains(QStringLiteral("升级内容："))) headings.append({places.add(line), 13, QColor(255, 0, 0)});
        else if (line.contains(QStringLiteral("正式版发布！"))) headings.append({places.add(line), 14, QColor(128, 0, 0)});
        else continue;
        lines.append(line);
        positions.append(b.position());
    }
    places.search(lines, positions);

    // One edit of the document for all the colours, applied in the order the lines come.
    QTextCursor cur(doc);
    cur.beginEditBlock();
    auto colour = [&](int from, int count, const QColor &c, bool bold) {
        if (from < 0 || from >= length || count <= 0)
            return;
        cur.setPosition(from);
        cur.setPosition(std::min(from + count, length), QTextCursor::KeepAnchor);
        QTextCharFormat fmt;
        fmt.setForeground(c);
        if (bold)
            fmt.setFontWeight(QFont::Bold);
        cur.mergeCharFormat(fmt);
    };
    colour(171, 83, QColor(0, 128, 0), false);
    for (const Heading &h : std::as_const(headings))
        colour(places.place(h.line), h.count, h.colour, true);
    cur.endEditBlock();

    RichEdit1->setUpdatesEnabled(true);
    RichEdit1->setFocus();
    QTextCursor start(doc);
    start.setPosition(0);
    RichEdit1->setTextCursor(start);
}

void TFrm_Clt_UpdateLog::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    ColourText();
}

void TFrm_Clt_UpdateLog::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // At least 835 x 500, like every resizable window, unless maximised in a smaller client area.
    QWidget *frame = parentWidget() && parentWidget()->inherits("QMdiSubWindow") ? parentWidget() : this;
    EnforceMinSize(frame);
}

void TFrm_Clt_UpdateLog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        QWidget *w = parentWidget() && parentWidget()->inherits("QMdiSubWindow") ? parentWidget() : this;
        w->close();
        return;
    }
    QWidget::keyPressEvent(e);
}
