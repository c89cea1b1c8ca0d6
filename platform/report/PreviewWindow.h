#pragma once
// The print preview: pages one below the other on a grey desk, a tool bar for printing,
// exporting, page setup, finding, zooming and moving between pages, and a status line.

#include "ReportEngine.h"
#include "ReportUi.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QHash>
#include <QImage>
#include <functional>
#include <memory>

class QComboBox;
class QDoubleSpinBox;
class QRadioButton;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolBar;
class QAction;
class QBoxLayout;
class QProgressBar;
class QPushButton;
class QThread;
class QTimer;
class QWidget;

namespace vrep {

class PageView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class ZoomMode { Fixed, PageWidth, WholePage };
    explicit PageView(QWidget *parent = nullptr);
    void setReport(const PreparedReport *report);
    void reportChanged();
    double zoom() const { return m_zoom; }             // 1.0 = real size
    ZoomMode zoomMode() const { return m_mode; }
    void setZoom(double z);
    void setZoomMode(ZoomMode m);
    int currentPage() const { return m_current; }       // 0-based
    void goToPage(int index);
    void setHighlight(const QString &text, int page, int item);
    QRect pageRect(int index) const;                     // in content coordinates

    // The most pixels one page image may have: a page larger than this at its zoom is drawn
    // in tiles, only those in view. All the images kept together stay within twice this.
    static constexpr qint64 kMaxPageImagePixels = 16 * 1024 * 1024;
    // The most pixels of one image the view has drawn a page (or a part of one) into.
    qint64 largestImagePixels() const { return m_largestImage; }

signals:
    void currentPageChanged(int index);
    void zoomChanged(double zoom);

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    double pixelsPerMm() const;
    void relayout();
    void updateCurrent();
    QImage pageImage(int index);
    QImage tileImage(int index, const QRect &tile);
    void drawTiles(QPainter &p, int index, const QRect &r);
    void keepImage(qint64 pixels);
    void clearImages();

    const PreparedReport *m_report = nullptr;
    double m_zoom = 1.0;
    ZoomMode m_mode = ZoomMode::PageWidth;
    int m_current = 0;
    QVector<QRect> m_rects;
    QSize m_content;
    QHash<int, QImage> m_cache;            // whole pages
    QHash<quint64, QImage> m_tiles;        // parts of pages too large for one image
    qint64 m_cachedPixels = 0;
    qint64 m_largestImage = 0;
    QString m_highlight;
    int m_hlPage = -1, m_hlItem = -1;
    QPoint m_dragStart;
    QPoint m_dragScroll;
    bool m_dragging = false;
};

// The foot of the report windows' small dialogs, added to lay: okText ("确定", "打印") and
// "取消", which accept and reject the dialog.
void addDialogButtons(QDialog *dialog, QBoxLayout *lay, const QString &okText);
// The status line at the bottom of a report window, added to lay: a stretching label on the
// left (left) and one on the right (right).
void addStatusLine(QWidget *window, QBoxLayout *lay, QLabel *&left, QLabel *&right);

class PageSetupDialog : public QDialog {
    Q_OBJECT
public:
    PageSetupDialog(const PageSettings &page, QWidget *parent = nullptr);
    PageSettings settings() const;

private:
    void paperChosen();
    void orientationChosen();
    void showSize(double width, double height);
    // 方向 set without turning the size shown
    void showOrientation(bool landscape);
    QComboBox *m_paper;
    QDoubleSpinBox *m_width, *m_height, *m_left, *m_top, *m_right, *m_bottom;
    QRadioButton *m_portrait, *m_landscape;
};

class PrintDialog : public QDialog {
    Q_OBJECT
public:
    PrintDialog(const QVector<PrinterInfo> &printers, int pageCount, int currentPage, QWidget *parent = nullptr);
    PrintOptions options() const;

private:
    QComboBox *m_printer;
    QSpinBox *m_copies, *m_from, *m_to;
    QRadioButton *m_all, *m_current, *m_range;
    int m_currentPage;
};

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    PreviewWindow(const PreparedReport &report, const PreviewOptions &opt, QWidget *parent = nullptr);
    ~PreviewWindow() override;

    PageView *view() const { return m_view; }
    const PreparedReport &report() const { return m_report; }
    bool printedAny() const { return m_printed; }

    // Tool commands (also driven by tests without their dialogs). They run on the calling
    // thread; the tool bar's commands run them on a worker (see runInBackground).
    bool exportTo(const QString &path, QString *error = nullptr);   // by the file's extension
    QString printWith(const PrintOptions &opt);                       // empty on success
    // The tool bar's export and print: the file is written (and the job sent) on a worker
    // while the window stays live; done runs on the UI thread with the result (empty on
    // success). Returns at once.
    void exportInBackground(const QString &path);
    void printInBackground(const PrintOptions &opt);
    bool busy() const { return m_job != nullptr; }
    // Asks the running export or print to stop (before anything reaches the printer).
    void stopWork();
    bool applyPageSettings(const PageSettings &page, QString *error = nullptr);
    // Finds the next (or previous) text item holding text; false when there is none.
    bool findNext(const QString &text, bool backwards = false);

public slots:
    void reject() override;   // also stops a running export or print
    void done(int r) override;
    void print();
    void exportAs(const QString &kind);
    void pageSetup();
    void showFind();

signals:
    void printed();
    void workFinished(const QString &result);   // after a background export or print

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    // The preparation's problems, told once (PreviewOptions::showProblems).
    void tellProblems();
    void updatePageControls();
    void updateZoomBox();
    struct Job;
    // Runs work on a worker thread: the status line shows text and the pages done with 停止,
    // the commands that change or write the report wait; done runs on the UI thread.
    void runInBackground(const QString &text, std::function<QString(const PageProgress &)> work,
                         std::function<void(const QString &)> done);
    void finishWork();

    PreparedReport m_report;
    PreviewOptions m_opt;
    PageView *m_view;
    QToolBar *m_bar;
    QComboBox *m_zoomBox;
    QSpinBox *m_pageBox;
    QLabel *m_pageTotal;
    QLabel *m_status;
    QLabel *m_zoomStatus;
    QWidget *m_findBar;
    QLineEdit *m_findEdit;
    QLabel *m_findInfo;
    int m_findPage = 0, m_findItem = -1;
    bool m_printed = false;
    bool m_problemsTold = false;
    QList<QAction *> m_writers;        // the commands that wait while a job runs
    QWidget *m_jobBox;
    QLabel *m_jobText;
    QProgressBar *m_jobBar;
    QPushButton *m_stopButton;
    QTimer *m_jobTimer;
    std::shared_ptr<Job> m_job;
    QThread *m_thread = nullptr;
    std::function<void(const QString &)> m_jobDone;
};

} // namespace vrep
