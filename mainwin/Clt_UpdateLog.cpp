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
    // At least 835 x 500, like every resizable window.
    setMinimumSize(835, 500);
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

void TFrm_Clt_UpdateLog::ColourText()
{
    QTextDocument *doc = RichEdit1->document();
    const int lineCount = doc->blockCount();
    const int length = doc->characterCount() - 1;   // without the closing separator
    RichEdit1->setUpdatesEnabled(false);

    auto colour = [&](int from, int count, const QColor &c, bool bold) {
        if (from >= length || count <= 0)
            return;
        QTextCursor cur(doc);
        cur.setPosition(from);
        cur.setPosition(std::min(from + count, length), QTextCursor::KeepAnchor);
        QTextCharFormat fmt;
        fmt.setForeground(c);
        if (bold)
            fmt.setFontWeight(QFont::Bold);
        cur.mergeCharFormat(fmt);
    };

    colour(171, 83, QColor(0, 128, 0), false);
    QTextBlock b = doc->begin();
    for (int i = 0; i < lineCount && b.isValid(); ++i, b = b.next()) {
        const QString line = b.text();
        int count = 0;
        QColor c;
        if (line.contains(QStringLiteral("升级内容："))) {
            count = 13;
            c = QColor(255, 0, 0);
        } else if (line.contains(QStringLiteral("正式版发布！"))) {
            count = 14;
            c = QColor(128, 0, 0);
        } else {
            continue;
        }
        // The first place of the line's text in the whole text is coloured, as in the original
        // search from the start.
        const QTextCursor found = doc->find(line, 0, QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords);
        if (!found.isNull())
            colour(found.selectionStart(), count, c, true);
    }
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

void TFrm_Clt_UpdateLog::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        QWidget *w = parentWidget() && parentWidget()->inherits("QMdiSubWindow") ? parentWidget() : this;
        w->close();
        return;
    }
    QWidget::keyPressEvent(e);
}
