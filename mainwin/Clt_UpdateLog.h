#pragma once
// The update log viewer: the program's change history (TP_updatelog6.3.txt in the program
// folder) in a read-only rich-text box, its headings coloured. An MDI child of the main window.

#include <QString>
#include <QWidget>

class QTextEdit;

class TFrm_Clt_UpdateLog : public QWidget {
    Q_OBJECT
public:
    // Reads the file; call LoadFailed() before showing: a file that cannot be read leaves the
    // window unusable and its message in LoadError().
    explicit TFrm_Clt_UpdateLog(QWidget *owner = nullptr);
    QTextEdit *RichEdit1;

    bool LoadFailed() const { return !m_error.isEmpty(); }
    QString LoadError() const { return m_error; }

    // The update log file of this version.
    static QString LogFilePath();
    // Reads a text file (UTF-8, UTF-16 with its mark, or GB18030); false with a message on failure.
    static bool ReadText(const QString &path, QString *text, QString *error);
    // Colours the headings of the text in the box (run at every showing).
    void ColourText();
    // The steps the last colouring took: it reads each character a bounded number of times.
    qint64 ColourWork() const { return m_colourWork; }

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QString m_error;
    qint64 m_colourWork = 0;
};
