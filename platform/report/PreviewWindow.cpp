/*
 * A print preview dialog for prepared reports, with the helpers it shares: message and
 * dialog-button helpers, a scrolling PageView that stacks the pages vertically and renders each
 * one into a cached image (or into 1024-pixel tiles when the page is too large), a page-setup
 * dialog, a print dialog, and the PreviewWindow that holds them together with a find bar. Export,
 * print and page re-preparation run on one worker thread at a time. The window and the worker
 * share a Job through a shared_ptr: the worker writes the page count, the result and reads the
 * stop flag, while a 100 ms timer reads the count. The worker's finished signal brings control
 * back to finishWork on the window's thread, which restores the toolbar and calls the job's done
 * callback.
 */
#include "PreviewWindow.h"
#include "Export.h"
#include "Renderer.h"
#include "ReportIcons.h"

#include "platform/ui/WindowHelpers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QRegularExpression>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <algorithm>
#include <cmath>

namespace vrep {

// A job of the preview on a worker: the pages written so far, whether to stop, and the result.
struct PreviewWindow::Job {
    // Written by the worker through the progress callback and read by the timer on the window's
    // thread, so it must be atomic.
    std::atomic<int> pages{0};
    // Set by stopWork or the destructor on the window's thread; once it is set, the worker's
    // progress callback returns false.
    std::atomic<bool> stop{false};
    // Written only by the worker and read by finishWork only after wait(), so it needs no atomic.
    QString result;
};

// ---------------------------------------------------------------------------------------
// Messages

namespace {
// A function-local static, so the handler exists at its first use. It stays empty until
// setReportMessageHandler is called, and while it is empty reportMessage shows its own message
// box.
std::function<void(QWidget *, const QString &)> &messageHandler()
{
    static std::function<void(QWidget *, const QString &)> h;
    return h;
}
// The pixel gap between stacked pages and around the content; layout, goToPage and updateCurrent
// all measure from it.
constexpr int kGap = 18;
} // namespace

// Adds OK and Cancel buttons with the given OK caption, wired to the dialog's accept and reject.
void addDialogButtons(QDialog *dialog, QBoxLayout *lay, const QString &okText)
{
    auto *bb = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    bb->button(QDialogButtonBox::Ok)->setText(okText);
    bb->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    QObject::connect(bb, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(bb, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    lay->addWidget(bb);
}

// Returns the two labels through the reference parameters: the left one takes the spare width
// (stretch 1) and the right one keeps its own size at the right end.
void addStatusLine(QWidget *window, QBoxLayout *lay, QLabel *&left, QLabel *&right)
{
    auto *status = new QWidget(window);
    status->setStyleSheet(QStringLiteral("background:#f3f4f6;border-top:1px solid #d1d5db;"));
    auto *sl = new QHBoxLayout(status);
    sl->setContentsMargins(10, 3, 10, 3);
    left = new QLabel(status);
    right = new QLabel(status);
    sl->addWidget(left, 1);
    sl->addWidget(right);
    lay->addWidget(status);
}

// Replaces any earlier handler; an empty function brings back the built-in message box.
void setReportMessageHandler(std::function<void(QWidget *, const QString &)> handler)
{
    messageHandler() = std::move(handler);
}

void reportMessage(QWidget *parent, const QString &text)
{
    if (messageHandler()) {
        messageHandler()(parent, text);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), text, QMessageBox::Ok, parent);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    vui::keepMessageBoxOnScreen(box);
    box.exec();
}

// Builds a numbered list of at most kShown problems. Entries for which omittedProblemsCount is 0
// or more are not listed themselves. When problemsTotal reports more than were listed, a closing
// line gives the total: 12 problems with 8 listed end in "……等共12个问题". An empty list gives an empty
// string.
QString problemsMessage(const QStringList &problems)
{
    if (problems.isEmpty()) return QString();
    constexpr int kShown = 8;
    QString text = QStringLiteral("报表有以下问题，打印出的内容可能不完整：");
    int shown = 0;
    for (const QString &p : problems) {
        // The check comes before the append, so a ninth line is never added.
        if (shown == kShown) break;
        if (omittedProblemsCount(p) >= 0) continue;   // counted in the total below
        text += QStringLiteral("\r\n%1. %2").arg(++shown).arg(problemLine(p));
    }
    const int total = problemsTotal(problems);
    if (total > shown) text += QStringLiteral("\r\n……等共%1个问题").arg(total);
    return text;
}

// ---------------------------------------------------------------------------------------
// Page view

PageView::PageView(QWidget *parent) : QAbstractScrollArea(parent)
{
    // StrongFocus lets the page keys reach keyPressEvent. The viewport does not fill its own
    // background because paintEvent paints every pixel of it.
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(24);
    horizontalScrollBar()->setSingleStep(24);
    viewport()->setCursor(Qt::OpenHandCursor);
}

// The view keeps only the pointer, so the report must outlive it, and reportChanged must follow
// any change to its pages.
void PageView::setReport(const PreparedReport *report)
{
    m_report = report;
    reportChanged();
}

void PageView::reportChanged()
{
    // The cached images belong to the old pages, so they are dropped before the view returns to
    // the first page.
    clearImages();
    m_current = 0;
    relayout();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    emit currentPageChanged(m_current);
}

// Turns millimetres into logical pixels: logical DPI / 25.4 × zoom, with 96 DPI when the device
// reports none. At 96 DPI and zoom 1 that is 3.78 px/mm, so a 210 mm wide page is about 794 px.
double PageView::pixelsPerMm() const
{
    const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
    return dpi / 25.4 * m_zoom;
}

void PageView::setZoom(double z)
{
    // Any call switches to Fixed mode, even when the zoom does not change.
    z = std::clamp(z, 0.1, 8.0);
    m_mode = ZoomMode::Fixed;
    if (std::fabs(z - m_zoom) < 1e-6) return;
    // Keeps the same relative vertical position: a scroll value of 500 in content 2000 high is
    // 0.25, and after the zoom doubles the content to 4000 the value becomes 1000.
    const double rel = m_content.height() > 0 ? double(verticalScrollBar()->value()) / std::max(1, m_content.height()) : 0;
    m_zoom = z;
    clearImages();
    relayout();
    verticalScrollBar()->setValue(int(rel * m_content.height()));
    viewport()->update();
    emit zoomChanged(m_zoom);
}

void PageView::setZoomMode(ZoomMode m)
{
    // In the fit modes relayout works out the zoom itself, from the viewport and the current page.
    m_mode = m;
    relayout();
    viewport()->update();
}

void PageView::relayout()
{
    const int n = m_report ? m_report->pages.size() : 0;
    // Fit-to-width divides the available width by the page's width at zoom 1; whole-page also
    // takes the height fit and keeps the smaller one. Example: a viewport 1000 px wide at 96 DPI
    // with a 210 mm page gives availW = 1000 − 36 − 4 = 960 and a page width of 793.7 px, so z ≈
    // 1.21.
    if (m_mode != ZoomMode::Fixed && n > 0) {
        const double dpi = logicalDpiY() > 0 ? logicalDpiY() : 96;
        const QSizeF mm = m_report->pages.value(m_current).size;
        // The 100-pixel floor keeps a tiny viewport from giving a zero or negative zoom.
        const double availW = std::max(100, viewport()->width() - 2 * kGap - 4);
        const double availH = std::max(100, viewport()->height() - 2 * kGap);
        double z = availW / (mm.width() * dpi / 25.4);
        if (m_mode == ZoomMode::WholePage) z = std::min(z, availH / (mm.height() * dpi / 25.4));
        // Images are dropped and the signal sent only for a real change, so repeated layouts at
        // the same size keep the cache.
        if (std::fabs(z - m_zoom) > 1e-4) {
            m_zoom = z;
            clearImages();
            emit zoomChanged(m_zoom);
        }
    }
    // Pages are stacked one gap apart. Two pages 1123 px high start at y 18 and 1159, and the
    // content ends at 2300. The content is as wide as the widest page plus a gap on each side.
    m_rects.clear();
    int y = kGap, maxW = 0;
    const double ppm = pixelsPerMm();
    for (int i = 0; i < n; ++i) {
        const QSizeF mm = m_report->pages[i].size;
        const QSize s(int(std::lround(mm.width() * ppm)), int(std::lround(mm.height() * ppm)));
        m_rects << QRect(QPoint(0, y), s);
        y += s.height() + kGap;
        maxW = std::max(maxW, s.width());
    }
    m_content = QSize(maxW + 2 * kGap, y);
    // Each page is centred in the content width, so narrower pages sit in the middle.
    for (QRect &r : m_rects) r.moveLeft((m_content.width() - r.width()) / 2);
    // A range of 0 means the content fits and there is nothing to scroll.
    horizontalScrollBar()->setRange(0, std::max(0, m_content.width() - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    verticalScrollBar()->setRange(0, std::max(0, m_content.height() - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
}

// An index outside the pages gives an empty rectangle, not an out-of-range access.
QRect PageView::pageRect(int index) const { return m_rects.value(index); }

void PageView::goToPage(int index)
{
    if (!m_report || m_report->pages.isEmpty()) return;
    // An index outside the pages is clamped to the first or last page, so the buttons can pass
    // currentPage ± 1 without checking.
    index = std::clamp(index, 0, int(m_report->pages.size()) - 1);
    // Puts the page top half a gap below the viewport top. Changing the scroll value also runs
    // scrollContentsBy, whose updateCurrent may already move m_current. The emit below covers
    // pages that cannot be scrolled that far, such as the last ones.
    verticalScrollBar()->setValue(m_rects[index].top() - kGap / 2);
    if (m_current != index) {
        m_current = index;
        emit currentPageChanged(index);
    }
    viewport()->update();
}

// A page of −1 (or any page out of range) only clears the highlight. The images are always dropped
// because the highlight is drawn into them.
void PageView::setHighlight(const QString &text, int page, int item)
{
    m_highlight = text;
    m_hlPage = page;
    m_hlItem = item;
    clearImages();
    if (page >= 0 && page < m_rects.size() && m_report) {
        const PreparedItem &it = m_report->pages[page].items.value(item);
        const double ppm = pixelsPerMm();
        const QRect r = m_rects[page];
        const int y = r.top() + int(it.geom.top() * ppm);
        // Scrolls only when the item's top is above the view or within 40 px of its bottom, and
        // then puts it a third of the way down. The horizontal check below works the same way.
        if (y < verticalScrollBar()->value() || y > verticalScrollBar()->value() + viewport()->height() - 40)
            verticalScrollBar()->setValue(y - viewport()->height() / 3);
        const int x = r.left() + int(it.geom.left() * ppm);
        if (x < horizontalScrollBar()->value() || x > horizontalScrollBar()->value() + viewport()->width() - 40)
            horizontalScrollBar()->setValue(x - viewport()->width() / 3);
    }
    viewport()->update();
}

namespace {
// The side of a tile of a large page, in device pixels.
constexpr int kTile = 1024;
}

void PageView::clearImages()
{
    // Clears both caches and the pixel total that keepImage counts against.
    m_cache.clear();
    m_tiles.clear();
    m_cachedPixels = 0;
}

// Makes room for an image of pixels among those kept.
void PageView::keepImage(qint64 pixels)
{
    // m_largestImage records the largest image ever kept.
    m_largestImage = std::max(m_largestImage, pixels);
    // A cache past 12 page images, or a pixel total that would exceed twice kMaxPageImagePixels,
    // drops every image and tile before the new one is counted, so the new image is always kept.
    // Tiles are limited only by the pixel total.
    if (m_cache.size() > 12 || m_cachedPixels + pixels > 2 * kMaxPageImagePixels) clearImages();
    m_cachedPixels += pixels;
}

QImage PageView::pageImage(int index)
{
    auto it = m_cache.find(index);
    if (it != m_cache.end()) return *it;
    const qreal dpr = devicePixelRatioF();
    const QRect r = m_rects[index];
    // The image is sized in device pixels and tagged with the ratio, so it stays sharp on high-DPI
    // screens while it is placed at logical coordinates.
    QImage img(r.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::white);
    QPainter p(&img);
    RenderOptions ro;
    ro.pixelsPerMm = pixelsPerMm();
    ro.highlight = m_highlight;
    // Only the page that holds the found item marks that item; every page gets the highlight text.
    ro.highlightItem = index == m_hlPage ? m_hlItem : -1;
    renderPage(p, m_report->pages[index], ro);
    p.end();
    keepImage(qint64(img.width()) * img.height());
    m_cache.insert(index, img);
    return img;
}

// The part tile (device pixels from the page's top-left corner) of a page.
QImage PageView::tileImage(int index, const QRect &tile)
{
    // The key packs the page index into the top 32 bits and the tile's row and column into two
    // 16-bit fields. Page 2, tile x 1024, y 2048 gives (2<<32)|(2<<16)|1.
    const quint64 key = (quint64(quint32(index)) << 32) | (quint64(quint16(tile.y() / kTile)) << 16) | quint16(tile.x() / kTile);
    auto it = m_tiles.find(key);
    if (it != m_tiles.end()) return *it;
    const qreal dpr = devicePixelRatioF();
    QImage img(tile.size(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::white);
    QPainter p(&img);
    RenderOptions ro;
    ro.pixelsPerMm = pixelsPerMm();
    // Shifting the origin by the tile's offset (in logical pixels) brings that part of the page to
    // the image's corner. visible limits the rendering to the tile's area.
    ro.origin = QPointF(-tile.x() / dpr, -tile.y() / dpr);
    ro.visible = QRectF(0, 0, tile.width() / dpr, tile.height() / dpr);
    ro.highlight = m_highlight;
    ro.highlightItem = index == m_hlPage ? m_hlItem : -1;
    renderPage(p, m_report->pages[index], ro);
    p.end();
    keepImage(qint64(img.width()) * img.height());
    m_tiles.insert(key, img);
    return img;
}

// Draws the tiles of page index (at r in the viewport) that are in view.
void PageView::drawTiles(QPainter &p, int index, const QRect &r)
{
    const qreal dpr = devicePixelRatioF();
    const QRect vis = r.intersected(viewport()->rect());
    if (vis.isEmpty()) return;
    // The page in device pixels. Tiles are clipped to it, so the last row and column may be
    // smaller than kTile.
    const QRect page(0, 0, int(std::ceil(r.width() * dpr)), int(std::ceil(r.height() * dpr)));
    // The first and last tile columns and rows that cover the visible part. A page 1500 device
    // pixels wide has columns 0 and 1, the second 476 wide. A bound that lands exactly on 2048
    // names one more tile, which is empty after clipping and skipped.
    const int x0 = int(std::floor((vis.left() - r.left()) * dpr)) / kTile;
    const int y0 = int(std::floor((vis.top() - r.top()) * dpr)) / kTile;
    const int x1 = int(std::ceil((vis.right() + 1 - r.left()) * dpr)) / kTile;
    const int y1 = int(std::ceil((vis.bottom() + 1 - r.top()) * dpr)) / kTile;
    for (int ty = y0; ty <= y1; ++ty)
        for (int tx = x0; tx <= x1; ++tx) {
            const QRect tile = QRect(tx * kTile, ty * kTile, kTile, kTile).intersected(page);
            if (tile.isEmpty()) continue;
            p.drawImage(QPointF(r.left() + tile.x() / dpr, r.top() + tile.y() / dpr), tileImage(index, tile));
        }
}

void PageView::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    // The grey around the pages; the message below shows when there are no pages.
    p.fillRect(viewport()->rect(), QColor(96, 99, 104));
    if (!m_report || m_report->pages.isEmpty()) {
        p.setPen(Qt::white);
        p.drawText(viewport()->rect(), Qt::AlignCenter, QStringLiteral("没有可显示的页面"));
        return;
    }
    // Scroll values are read here, not from the deltas given to scrollContentsBy.
    const QPoint off(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    // Centre narrow content in a wide window.
    const int dx = m_content.width() < viewport()->width() ? (viewport()->width() - m_content.width()) / 2 : 0;
    for (int i = 0; i < m_rects.size(); ++i) {
        const QRect r = m_rects[i].translated(off + QPoint(dx, 0));
        // Pages with no part in the viewport, widened by 8 px for the shadow, are skipped without
        // rendering.
        if (!r.intersects(viewport()->rect().adjusted(0, -8, 0, 8))) continue;
        // A translucent shadow 3 px right and 4 px down, drawn before the page so the page covers
        // most of it.
        p.fillRect(r.translated(3, 4), QColor(0, 0, 0, 70));
        const qreal dpr = devicePixelRatioF();
        // Pages within kMaxPageImagePixels are kept as one image; larger ones are drawn tile by
        // tile, and only the visible tiles are made.
        if (qint64(std::ceil(r.width() * dpr)) * qint64(std::ceil(r.height() * dpr)) <= kMaxPageImagePixels)
            p.drawImage(r.topLeft(), pageImage(i));
        else
            drawTiles(p, i, r);
        p.setPen(QColor(60, 60, 60));
        // The border is drawn last so it lies over the page image.
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
}

void PageView::resizeEvent(QResizeEvent *e)
{
    QAbstractScrollArea::resizeEvent(e);
    // In the fit modes a new size means a new zoom, so the layout is redone before the current
    // page is worked out again.
    relayout();
    updateCurrent();
}

// The deltas are ignored: paintEvent reads the scroll bars itself, so a full repaint is enough.
void PageView::scrollContentsBy(int, int)
{
    updateCurrent();
    viewport()->update();
}

// The current page is the last one whose top, less a gap, is at or above a probe one third down
// the viewport. With a 900-pixel viewport scrolled to 1000 the probe is 1300. Pages starting at 18
// and 1159 make page 1 current (1141 ≤ 1300).
void PageView::updateCurrent()
{
    if (m_rects.isEmpty()) return;
    const int probe = verticalScrollBar()->value() + viewport()->height() / 3;
    int cur = 0;
    for (int i = 0; i < m_rects.size(); ++i)
        if (m_rects[i].top() - kGap <= probe) cur = i;
    // At the bottom of a scrollable view the last page counts as current, since a short last page
    // may never reach the probe.
    if (verticalScrollBar()->value() >= verticalScrollBar()->maximum() && verticalScrollBar()->maximum() > 0)
        cur = m_rects.size() - 1;
    if (cur != m_current) {
        m_current = cur;
        emit currentPageChanged(cur);
    }
}

void PageView::wheelEvent(QWheelEvent *e)
{
    if (e->modifiers() & Qt::ControlModifier) {
        // Each wheel event zooms by 1.15 or 1/1.15, whatever its size; up zooms in.
        const double f = e->angleDelta().y() > 0 ? 1.15 : 1 / 1.15;
        setZoom(m_zoom * f);
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

void PageView::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_PageDown:
        // In whole-page mode Page Down and Page Up move by one page; in other modes the scroll
        // area scrolls by one viewport.
        if (m_mode == ZoomMode::WholePage) goToPage(m_current + 1);
        else QAbstractScrollArea::keyPressEvent(e);
        return;
    case Qt::Key_PageUp:
        if (m_mode == ZoomMode::WholePage) goToPage(m_current - 1);
        else QAbstractScrollArea::keyPressEvent(e);
        return;
    case Qt::Key_Home:
        // Home and End without Ctrl are used up here and do nothing.
        if (e->modifiers() & Qt::ControlModifier) goToPage(0);
        return;
    case Qt::Key_End:
        // For an empty report goToPage returns at once, so the −1 index does no harm.
        if (e->modifiers() & Qt::ControlModifier && m_report) goToPage(m_report->pages.size() - 1);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(e);
    }
}

void PageView::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        // The start point and the scroll values are kept, so each move is measured from the press
        // and no error builds up.
        m_dragging = true;
        m_dragStart = e->pos();
        m_dragScroll = QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
        viewport()->setCursor(Qt::ClosedHandCursor);
    }
}

void PageView::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_dragging) return;
    const QPoint d = e->pos() - m_dragStart;
    // Scrolling against the mouse makes the page follow the hand.
    horizontalScrollBar()->setValue(m_dragScroll.x() - d.x());
    verticalScrollBar()->setValue(m_dragScroll.y() - d.y());
}

void PageView::mouseReleaseEvent(QMouseEvent *)
{
    // Releasing any button ends a drag.
    m_dragging = false;
    viewport()->setCursor(Qt::OpenHandCursor);
}

// ---------------------------------------------------------------------------------------
// Page setup

namespace {
// The continuous forms: they feed through the printer at their own width, so they are never
// turned.
bool continuousForm(const QString &paper)
{
    // Matched by the paper's name, not by its size.
    return paper == QLatin1String("241x280") || paper == QLatin1String("241x140");
}
} // namespace

// 宽度 and 高度 are the page as it prints, the paper turned by 方向 already: what the preview
// then says under 纸张 and what the printer is given.
PageSetupDialog::PageSetupDialog(const PageSettings &page, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("页面设置"));
    auto *lay = new QVBoxLayout(this);

    auto *paperBox = new QGroupBox(QStringLiteral("纸张"), this);
    auto *pf = new QFormLayout(paperBox);
    m_paper = new QComboBox(paperBox);
    m_paper->setObjectName(QStringLiteral("paper"));
    // Each item's data is the paper name that findData and paperSize look up; papers with a known
    // size show it in millimetres.
    for (const QString &n : PageSettings::paperNames()) {
        double w = 0, h = 0;
        if (PageSettings::paperSize(n, &w, &h))
            m_paper->addItem(QStringLiteral("%1（%2 × %3 毫米）").arg(PageSettings::paperCaption(n)).arg(w).arg(h), n);
        else
            m_paper->addItem(PageSettings::paperCaption(n), n);
    }
    // All size and margin boxes are in millimetres with one decimal.
    auto spin = [this](double v, double lo, double hi) {
        auto *s = new QDoubleSpinBox(this);
        s->setRange(lo, hi);
        s->setDecimals(1);
        s->setSuffix(QStringLiteral(" 毫米"));
        s->setValue(v);
        return s;
    };
    const QSizeF shown = page.size();
    m_width = spin(shown.width(), 20, 2000);
    m_width->setObjectName(QStringLiteral("width"));
    m_height = spin(shown.height(), 20, 2000);
    m_height->setObjectName(QStringLiteral("height"));
    pf->addRow(QStringLiteral("纸张大小："), m_paper);
    pf->addRow(QStringLiteral("宽度："), m_width);
    pf->addRow(QStringLiteral("高度："), m_height);
    lay->addWidget(paperBox);

    auto *orient = new QGroupBox(QStringLiteral("方向"), this);
    auto *ol = new QHBoxLayout(orient);
    m_portrait = new QRadioButton(QStringLiteral("纵向"), orient);
    m_portrait->setObjectName(QStringLiteral("portrait"));
    m_landscape = new QRadioButton(QStringLiteral("横向"), orient);
    m_landscape->setObjectName(QStringLiteral("landscape"));
    // A square page cannot show its orientation, so the stored landscape flag decides it.
    const bool wide = shown.width() > shown.height() || (shown.width() == shown.height() && page.landscape);
    (wide ? m_landscape : m_portrait)->setChecked(true);
    ol->addWidget(m_portrait);
    ol->addWidget(m_landscape);
    ol->addStretch();
    lay->addWidget(orient);

    auto *margins = new QGroupBox(QStringLiteral("页边距"), this);
    auto *ml = new QGridLayout(margins);
    m_top = spin(page.top, 0, 200);
    m_bottom = spin(page.bottom, 0, 200);
    m_left = spin(page.left, 0, 200);
    m_right = spin(page.right, 0, 200);
    ml->addWidget(new QLabel(QStringLiteral("上："), margins), 0, 0);
    ml->addWidget(m_top, 0, 1);
    ml->addWidget(new QLabel(QStringLiteral("下："), margins), 0, 2);
    ml->addWidget(m_bottom, 0, 3);
    ml->addWidget(new QLabel(QStringLiteral("左："), margins), 1, 0);
    ml->addWidget(m_left, 1, 1);
    ml->addWidget(new QLabel(QStringLiteral("右："), margins), 1, 2);
    ml->addWidget(m_right, 1, 3);
    lay->addWidget(margins);

    addDialogButtons(this, lay, QStringLiteral("确定"));

    // MatchFixedString compares without case. A paper not in the list falls back to Custom.
    int idx = m_paper->findData(page.paper, Qt::UserRole, Qt::MatchFixedString);
    if (idx < 0) idx = m_paper->findData(QStringLiteral("Custom"));
    m_paper->setCurrentIndex(idx);
    // These connections come after the first selection and the start values, so setting them up
    // does not run paperChosen and overwrite the given size.
    connect(m_paper, &QComboBox::currentIndexChanged, this, &PageSetupDialog::paperChosen);
    connect(m_landscape, &QRadioButton::toggled, this, &PageSetupDialog::orientationChosen);
    // a size typed in sets 方向 by its shape
    for (QDoubleSpinBox *box : {m_width, m_height})
        connect(box, &QDoubleSpinBox::valueChanged, this, [this] {
            // Equal sides say nothing about orientation, so the radio buttons are left alone.
            if (m_width->value() != m_height->value())
                showOrientation(m_width->value() > m_height->value());
        });
    // Width and height can only be typed for Custom; a listed paper sets them itself.
    const bool custom = m_paper->currentData().toString() == QLatin1String("Custom");
    m_width->setEnabled(custom);
    m_height->setEnabled(custom);
}

void PageSetupDialog::showSize(double width, double height)
{
    // Blocking the boxes keeps their size-typed handler from reacting to a size the dialog set
    // itself.
    const QSignalBlocker block(m_width);
    const QSignalBlocker block2(m_height);
    m_width->setValue(width);
    m_height->setValue(height);
}

void PageSetupDialog::showOrientation(bool landscape)
{
    // Both buttons are blocked, so orientationChosen does not run and swap the sizes back for a
    // change the dialog made.
    const QSignalBlocker block(m_landscape);
    const QSignalBlocker block2(m_portrait);
    (landscape ? m_landscape : m_portrait)->setChecked(true);
}

// A listed paper fills in its size turned to the orientation. A4 (210 × 297) with landscape chosen
// shows 297 × 210. The continuous 241 × 280 always shows upright and 241 × 140 always wide. An
// unlisted paper leaves the boxes as they are and lets them be edited.
void PageSetupDialog::paperChosen()
{
    const QString n = m_paper->currentData().toString();
    double w, h;
    const bool known = PageSettings::paperSize(n, &w, &h);
    if (known) {
        // A paper listed wider than tall and a continuous form come as they are listed, 方向
        // following their shape; any other paper is turned by the 方向 chosen.
        bool landscape = m_landscape->isChecked();
        if (w > h || continuousForm(n)) landscape = w > h;
        showSize(landscape ? std::max(w, h) : std::min(w, h), landscape ? std::min(w, h) : std::max(w, h));
        // A square paper keeps whichever orientation button is checked.
        if (w != h)
            showOrientation(landscape);
    }
    m_width->setEnabled(!known);
    m_height->setEnabled(!known);
}

void PageSetupDialog::orientationChosen()
{
    // turning the page swaps its width and height
    const double w = m_width->value(), h = m_height->value();
    // Swaps only when the shape disagrees with the checked button. The toggle also fires when
    // landscape is unchecked, and the check stops that from swapping twice.
    if ((m_landscape->isChecked() && w < h) || (m_portrait->isChecked() && w > h)) showSize(h, w);
}

PageSettings PageSetupDialog::settings() const
{
    PageSettings p;
    p.paper = m_paper->currentData().toString();
    // the settings hold the paper upright and turn it when landscape
    p.landscape = m_landscape->isChecked();
    // Shown 297 × 210 with landscape gives width 210, height 297, landscape true.
    p.width = p.landscape ? m_height->value() : m_width->value();
    p.height = p.landscape ? m_width->value() : m_height->value();
    p.left = m_left->value();
    p.top = m_top->value();
    p.right = m_right->value();
    p.bottom = m_bottom->value();
    return p;
}

// ---------------------------------------------------------------------------------------
// Print dialog

PrintDialog::PrintDialog(const QVector<PrinterInfo> &printers, int pageCount, int currentPage, QWidget *parent)
    : QDialog(parent), m_currentPage(currentPage)
{
    setWindowTitle(QStringLiteral("打印"));
    auto *lay = new QVBoxLayout(this);
    auto *pbox = new QGroupBox(QStringLiteral("打印机"), this);
    auto *pf = new QFormLayout(pbox);
    m_printer = new QComboBox(pbox);
    for (const PrinterInfo &p : printers) {
        // The name alone when the description is empty or the same, or else the description with
        // the name in brackets. The item data is always the name passed to the printer.
        m_printer->addItem(p.description.isEmpty() || p.description == p.name ? p.name
                                                                               : QStringLiteral("%1（%2）").arg(p.description, p.name),
                           p.name);
        // The default printer is preselected; without one the first printer stays selected.
        if (p.isDefault) m_printer->setCurrentIndex(m_printer->count() - 1);
    }
    m_printer->setMinimumWidth(260);
    pf->addRow(QStringLiteral("名称："), m_printer);
    m_copies = new QSpinBox(pbox);
    m_copies->setRange(1, 99);
    pf->addRow(QStringLiteral("份数："), m_copies);
    lay->addWidget(pbox);

    auto *rbox = new QGroupBox(QStringLiteral("页码范围"), this);
    auto *rl = new QGridLayout(rbox);
    m_all = new QRadioButton(QStringLiteral("全部（共 %1 页）").arg(pageCount), rbox);
    m_current = new QRadioButton(QStringLiteral("当前页"), rbox);
    m_range = new QRadioButton(QStringLiteral("页码："), rbox);
    m_all->setChecked(true);
    m_from = new QSpinBox(rbox);
    m_to = new QSpinBox(rbox);
    // A report with no pages still gets the range 1–1.
    m_from->setRange(1, std::max(1, pageCount));
    m_to->setRange(1, std::max(1, pageCount));
    m_to->setValue(std::max(1, pageCount));
    rl->addWidget(m_all, 0, 0, 1, 4);
    rl->addWidget(m_current, 1, 0, 1, 4);
    rl->addWidget(m_range, 2, 0);
    rl->addWidget(m_from, 2, 1);
    rl->addWidget(new QLabel(QStringLiteral("至"), rbox), 2, 2);
    rl->addWidget(m_to, 2, 3);
    lay->addWidget(rbox);

    addDialogButtons(this, lay, QStringLiteral("打印"));
}

PrintOptions PrintDialog::options() const
{
    PrintOptions o;
    o.printer = m_printer->currentData().toString();
    o.copies = m_copies->value();
    // The dialog's page numbers are 1-based, and the view's current page is 0-based. For All,
    // fromPage and toPage keep the PrintOptions defaults.
    if (m_current->isChecked()) o.fromPage = o.toPage = m_currentPage + 1;
    else if (m_range->isChecked()) {
        o.fromPage = m_from->value();
        // A range typed backwards, 5 to 3, prints page 5 only.
        o.toPage = std::max(m_from->value(), m_to->value());
    }
    return o;
}

// ---------------------------------------------------------------------------------------
// Preview window

PreviewWindow::PreviewWindow(const PreparedReport &report, const PreviewOptions &opt, QWidget *parent)
    : QDialog(parent), m_report(report), m_opt(opt)
{
    setWindowTitle(opt.title.isEmpty() ? QStringLiteral("打印预览") : QStringLiteral("打印预览 - ") + opt.title);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    setSizeGripEnabled(true);
    resize(1100, 800);

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);

    m_bar = new QToolBar(this);
    m_bar->setIconSize(QSize(24, 24));
    m_bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_bar->setStyleSheet(QStringLiteral("QToolBar{background:#f3f4f6;border-bottom:1px solid #d1d5db;spacing:2px;padding:2px 4px;}"
                                        "QToolButton{padding:2px 6px;min-width:44px;}"));
    lay->addWidget(m_bar);

    QAction *aPrint = m_bar->addAction(reportIcon(QStringLiteral("print")), QStringLiteral("打印"), this, &PreviewWindow::print);
    aPrint->setShortcut(QKeySequence::Print);
    aPrint->setEnabled(opt.allowPrint);
    aPrint->setObjectName(QStringLiteral("actPrint"));

    auto *exportMenu = new QMenu(this);
    exportMenu->addAction(reportIcon(QStringLiteral("pdf")), QStringLiteral("PDF 文件..."), this, [this] { exportAs(QStringLiteral("pdf")); });
    exportMenu->addAction(QStringLiteral("JPEG 图片..."), this, [this] { exportAs(QStringLiteral("jpg")); });
    exportMenu->addAction(QStringLiteral("GIF 图片..."), this, [this] { exportAs(QStringLiteral("gif")); });
    exportMenu->addAction(QStringLiteral("BMP 图片..."), this, [this] { exportAs(QStringLiteral("bmp")); });
    QAction *aExport = m_bar->addAction(reportIcon(QStringLiteral("export")), QStringLiteral("导出"));
    aExport->setMenu(exportMenu);
    aExport->setEnabled(opt.allowExport);
    if (auto *b = qobject_cast<QToolButton *>(m_bar->widgetForAction(aExport))) b->setPopupMode(QToolButton::InstantPopup);
    QAction *aPdf = m_bar->addAction(reportIcon(QStringLiteral("pdf")), QStringLiteral("PDF"), this, [this] { exportAs(QStringLiteral("pdf")); });
    aPdf->setEnabled(opt.allowExport);
    aPdf->setToolTip(QStringLiteral("导出为 PDF 文件"));

    QAction *aSetup = m_bar->addAction(reportIcon(QStringLiteral("pagesetup")), QStringLiteral("页面设置"), this, &PreviewWindow::pageSetup);
    // Page setup reads its settings from the first part, so it is offered only when there is one.
    aSetup->setEnabled(opt.allowPageSetup && !m_report.parts.isEmpty());
    m_bar->addSeparator();
    QAction *aFind = m_bar->addAction(reportIcon(QStringLiteral("find")), QStringLiteral("查找"), this, &PreviewWindow::showFind);
    aFind->setShortcut(QKeySequence::Find);
    m_bar->addSeparator();

    m_view = new PageView(this);
    m_bar->addAction(reportIcon(QStringLiteral("zoomout")), QStringLiteral("缩小"), this, [this] { m_view->setZoom(m_view->zoom() / 1.25); });
    m_zoomBox = new QComboBox(m_bar);
    m_zoomBox->setEditable(false);
    m_zoomBox->setMinimumWidth(90);
    // −1 and −2 stand for the fit modes; every other item's data is a percentage.
    m_zoomBox->addItem(QStringLiteral("页宽"), -1);
    m_zoomBox->addItem(QStringLiteral("整页"), -2);
    for (int z : {25, 50, 75, 100, 125, 150, 200, 300}) m_zoomBox->addItem(QStringLiteral("%1%").arg(z), z);
    m_bar->addWidget(m_zoomBox);
    m_bar->addAction(reportIcon(QStringLiteral("zoomin")), QStringLiteral("放大"), this, [this] { m_view->setZoom(m_view->zoom() * 1.25); });
    // activated comes only from the user, so updateZoomBox choosing an item does not set the zoom
    // again.
    connect(m_zoomBox, &QComboBox::activated, this, [this](int i) {
        const int z = m_zoomBox->itemData(i).toInt();
        if (z == -1) m_view->setZoomMode(PageView::ZoomMode::PageWidth);
        else if (z == -2) m_view->setZoomMode(PageView::ZoomMode::WholePage);
        else m_view->setZoom(z / 100.0);
    });
    m_bar->addSeparator();

    m_bar->addAction(reportIcon(QStringLiteral("first")), QStringLiteral("首页"), this, [this] { m_view->goToPage(0); });
    m_bar->addAction(reportIcon(QStringLiteral("prev")), QStringLiteral("上一页"), this, [this] { m_view->goToPage(m_view->currentPage() - 1); });
    auto *pageWidget = new QWidget(m_bar);
    auto *pl = new QHBoxLayout(pageWidget);
    pl->setContentsMargins(4, 0, 4, 0);
    m_pageBox = new QSpinBox(pageWidget);
    m_pageBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    m_pageBox->setAlignment(Qt::AlignCenter);
    m_pageBox->setMinimumWidth(48);
    m_pageTotal = new QLabel(pageWidget);
    pl->addWidget(m_pageBox);
    pl->addWidget(m_pageTotal);
    m_bar->addWidget(pageWidget);
    // The box is 1-based; goToPage clamps whatever is typed.
    connect(m_pageBox, &QSpinBox::editingFinished, this, [this] { m_view->goToPage(m_pageBox->value() - 1); });
    m_bar->addAction(reportIcon(QStringLiteral("next")), QStringLiteral("下一页"), this, [this] { m_view->goToPage(m_view->currentPage() + 1); });
    m_bar->addAction(reportIcon(QStringLiteral("last")), QStringLiteral("末页"), this, [this] { m_view->goToPage(m_report.pageCount() - 1); });
    m_bar->addSeparator();
    m_bar->addAction(reportIcon(QStringLiteral("close")), QStringLiteral("关闭"), this, &QDialog::close);

    // find bar
    m_findBar = new QWidget(this);
    m_findBar->setStyleSheet(QStringLiteral("background:#fffbeb;border-bottom:1px solid #d1d5db;"));
    auto *fl = new QHBoxLayout(m_findBar);
    fl->setContentsMargins(8, 4, 8, 4);
    fl->addWidget(new QLabel(QStringLiteral("查找："), m_findBar));
    m_findEdit = new QLineEdit(m_findBar);
    m_findEdit->setMaximumWidth(280);
    m_findEdit->setStyleSheet(QStringLiteral("background:white;"));
    fl->addWidget(m_findEdit);
    auto *bNext = new QToolButton(m_findBar);
    bNext->setText(QStringLiteral("查找下一个"));
    auto *bPrev = new QToolButton(m_findBar);
    bPrev->setText(QStringLiteral("查找上一个"));
    fl->addWidget(bNext);
    fl->addWidget(bPrev);
    m_findInfo = new QLabel(m_findBar);
    fl->addWidget(m_findInfo);
    fl->addStretch();
    auto *bClose = new QToolButton(m_findBar);
    bClose->setIcon(reportIcon(QStringLiteral("close")));
    bClose->setAutoRaise(true);
    fl->addWidget(bClose);
    connect(bNext, &QToolButton::clicked, this, [this] { findNext(m_findEdit->text()); });
    connect(bPrev, &QToolButton::clicked, this, [this] { findNext(m_findEdit->text(), true); });
    connect(m_findEdit, &QLineEdit::returnPressed, this, [this] { findNext(m_findEdit->text()); });
    // Closing the find bar also removes the highlight from the pages.
    connect(bClose, &QToolButton::clicked, this, [this] {
        m_findBar->hide();
        m_view->setHighlight(QString(), -1, -1);
    });
    m_findBar->hide();
    lay->addWidget(m_findBar);

    lay->addWidget(m_view, 1);

    // the progress of an export or a print that runs on a worker
    m_jobBox = new QWidget(this);
    m_jobBox->setObjectName(QStringLiteral("jobBox"));
    m_jobBox->setStyleSheet(QStringLiteral("background:#eff6ff;border-top:1px solid #d1d5db;"));
    auto *jl = new QHBoxLayout(m_jobBox);
    jl->setContentsMargins(10, 3, 10, 3);
    m_jobText = new QLabel(m_jobBox);
    m_jobBar = new QProgressBar(m_jobBox);
    m_jobBar->setMaximumWidth(280);
    m_jobBar->setFormat(QStringLiteral("%v / %m 页"));
    m_stopButton = new QPushButton(QStringLiteral("停止"), m_jobBox);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    jl->addWidget(m_jobText);
    jl->addWidget(m_jobBar, 1);
    jl->addWidget(m_stopButton);
    m_jobBox->hide();
    lay->addWidget(m_jobBox);
    // Progress is polled from the shared Job rather than signalled by the worker.
    m_jobTimer = new QTimer(this);
    m_jobTimer->setInterval(100);
    connect(m_jobTimer, &QTimer::timeout, this, [this] {
        if (m_job) m_jobBar->setValue(m_job->pages.load());
    });
    connect(m_stopButton, &QPushButton::clicked, this, &PreviewWindow::stopWork);
    // finishWork re-enables these by position, so the order print, export, PDF, page setup must
    // stay as it is.
    m_writers = {aPrint, aExport, aPdf, aSetup};

    addStatusLine(this, lay, m_status, m_zoomStatus);

    // Connected before setReport, so the signals sent by the first layout already update the
    // controls.
    connect(m_view, &PageView::currentPageChanged, this, &PreviewWindow::updatePageControls);
    connect(m_view, &PageView::zoomChanged, this, &PreviewWindow::updateZoomBox);
    m_view->setReport(&m_report);
    updatePageControls();
    updateZoomBox();
    m_view->setFocus();
}

void PreviewWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // told over the open window, once its pages show
    if (!m_problemsTold && m_opt.showProblems && !m_report.problems.isEmpty())
        QTimer::singleShot(0, this, &PreviewWindow::tellProblems);
}

void PreviewWindow::tellProblems()
{
    // The flag makes the problems shown at most once, whichever path comes first.
    if (m_problemsTold || !m_opt.showProblems || m_report.problems.isEmpty()) return;
    m_problemsTold = true;
    reportMessage(this, problemsMessage(m_report.problems));
}

void PreviewWindow::done(int r)
{
    // A window closed before the queued call ran still tells the problems here, after it has
    // closed.
    QDialog::done(r);
    // a window closed before it came to tell them still does, once
    tellProblems();
}

PreviewWindow::~PreviewWindow()
{
    // A job still running stops at its next page (nothing reaches the printer after that);
    // the window waits for it, so the worker never outlives what it reports to.
    if (m_thread) {
        m_job->stop = true;
        m_thread->wait();
        delete m_thread;
    }
}

void PreviewWindow::reject()
{
    // Closing asks a running job to stop; the destructor then waits for it.
    stopWork();
    QDialog::reject();
}

void PreviewWindow::updatePageControls()
{
    const int n = m_report.pageCount();
    // With no pages the box can show 0; otherwise it runs from 1 to the page count.
    m_pageBox->setRange(n > 0 ? 1 : 0, std::max(1, n));
    m_pageBox->setValue(m_view->currentPage() + 1);
    m_pageTotal->setText(QStringLiteral("/ %1").arg(n));
    // With no pages the paper size is an empty size, not a read of a missing page.
    const QSizeF s = n > 0 ? m_report.pages[m_view->currentPage()].size : QSizeF();
    m_status->setText(QStringLiteral("第 %1 页，共 %2 页    纸张 %3 × %4 毫米")
                          .arg(n > 0 ? m_view->currentPage() + 1 : 0)
                          .arg(n)
                          .arg(s.width())
                          .arg(s.height()));
}

void PreviewWindow::updateZoomBox()
{
    // A fit zoom of 1.2095 shows as 121%.
    const int pct = int(std::lround(m_view->zoom() * 100));
    m_zoomStatus->setText(QStringLiteral("显示比例 %1%").arg(pct));
    int idx = -1;
    if (m_view->zoomMode() == PageView::ZoomMode::PageWidth) idx = 0;
    else if (m_view->zoomMode() == PageView::ZoomMode::WholePage) idx = 1;
    else idx = m_zoomBox->findData(pct);
    // A zoom that matches no preset leaves no item selected and shows the percentage as
    // placeholder text.
    if (idx < 0) {
        m_zoomBox->setItemText(0, QStringLiteral("页宽"));
        m_zoomBox->setCurrentIndex(-1);
        m_zoomBox->setPlaceholderText(QStringLiteral("%1%").arg(pct));
    } else {
        m_zoomBox->setCurrentIndex(idx);
    }
}

namespace {
// An export by the file's extension; progress is told the pages written (PDF only).
bool exportReport(const PreparedReport &report, const QString &path, const QString &title, const PageProgress &progress,
                  QString *error)
{
    // Only the file name's extension, in any case, chooses between PDF and the image formats.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf")) {
        PdfOptions po;
        po.title = title;
        po.progress = progress;
        return exportPdf(report, path, po, error);
    }
    bool ok = false;
    const ImageFormat f = imageFormatFromSuffix(suffix, &ok);
    if (!ok) {
        if (error) *error = QStringLiteral("不支持的导出格式：") + suffix;
        return false;
    }
    // Image export gets no progress callback, so its bar stays at 0 and a stop is not seen while
    // it runs.
    return exportImages(report, path, f, 150, 90, nullptr, error);
}
} // namespace

// Runs on the caller's thread and blocks it, with no progress and no way to stop.
bool PreviewWindow::exportTo(const QString &path, QString *error)
{
    return exportReport(m_report, path, m_opt.title, PageProgress(), error);
}

void PreviewWindow::runInBackground(const QString &text, std::function<QString(const PageProgress &)> work,
                                    std::function<void(const QString &)> done)
{
    // While a job runs, a second request is dropped without its done callback being called.
    if (m_thread) return;
    m_job = std::make_shared<Job>();
    m_jobDone = std::move(done);
    // The actions that write or change pages stay disabled until finishWork.
    for (QAction *a : m_writers) a->setEnabled(false);
    m_jobText->setText(text);
    m_jobBar->setRange(0, std::max(1, m_report.pageCount()));
    m_jobBar->setValue(0);
    m_stopButton->setEnabled(true);
    m_jobBox->show();
    m_jobTimer->start();
    // The worker gets its own copy of what it writes (the pages are shared, never changed).
    std::shared_ptr<Job> job = m_job;
    m_thread = QThread::create([job, work = std::move(work)] {
        // Records the pages done and tells the work whether to go on: false once stop is set.
        const PageProgress progress = [job](int pages) {
            job->pages = pages;
            return !job->stop.load();
        };
        try {
            job->result = work(progress);
        } catch (const std::exception &e) {
            job->result = QStringLiteral("操作失败！") + QString::fromUtf8(e.what());
        } catch (...) {
            job->result = QStringLiteral("操作失败！");
        }
    });
    // finished is emitted on the worker thread. The window lives on its own thread, so finishWork
    // is queued and runs there.
    connect(m_thread, &QThread::finished, this, &PreviewWindow::finishWork);
    m_thread->start();
}

void PreviewWindow::finishWork()
{
    // A finished signal that arrives after the job has been handled does nothing.
    if (!m_thread) return;
    // wait() makes the thread fully done before the result is read and before deleteLater.
    m_thread->wait();
    m_thread->deleteLater();
    m_thread = nullptr;
    const QString result = m_job->result;
    m_job.reset();
    m_jobTimer->stop();
    m_jobBox->hide();
    m_writers[0]->setEnabled(m_opt.allowPrint);
    m_writers[1]->setEnabled(m_opt.allowExport);
    m_writers[2]->setEnabled(m_opt.allowExport);
    m_writers[3]->setEnabled(m_opt.allowPageSetup && !m_report.parts.isEmpty());
    // The callback is moved out and cleared before it runs, so a job started from inside it keeps
    // its own callback.
    auto done = std::move(m_jobDone);
    m_jobDone = nullptr;
    if (done) done(result);
    emit workFinished(result);
}

void PreviewWindow::stopWork()
{
    // With no job running, stopping does nothing.
    if (!m_job) return;
    m_job->stop = true;
    m_stopButton->setEnabled(false);
    m_jobText->setText(QStringLiteral("正在停止......"));
}

void PreviewWindow::exportInBackground(const QString &path)
{
    // The worker gets this copy of the report and the title, so later changes to m_report on the
    // window's thread do not reach what it writes.
    const PreparedReport report = m_report;
    const QString title = m_opt.title;
    runInBackground(QStringLiteral("正在导出：") + QFileInfo(path).fileName(),
                    [report, path, title](const PageProgress &progress) {
                        QString err;
                        return exportReport(report, path, title, progress, &err) ? QString()
                                                                                 : (err.isEmpty() ? QStringLiteral("导出失败") : err);
                    },
                    [this](const QString &r) {
                        // A stopped export must match stoppedText exactly; any other non-empty
                        // result is an error message.
                        if (r == stoppedText()) reportMessage(this, QStringLiteral("导出已停止，没有写入文件。"));
                        else reportMessage(this, r.isEmpty() ? QStringLiteral("导出成功！") : QStringLiteral("导出失败！\r\n") + r);
                    });
}

void PreviewWindow::printInBackground(const PrintOptions &opt)
{
    PrintOptions o = opt;
    if (o.title.isEmpty()) o.title = m_opt.title;
    const PreparedReport report = m_report;
    // Shared, so the worker can write the notice and the done callback can read it after the
    // thread has finished.
    auto notice = std::make_shared<QString>();
    runInBackground(QStringLiteral("正在打印：") + (o.printer.isEmpty() ? defaultPrinterName() : o.printer),
                    [report, o, notice](const PageProgress &progress) {
                        PrintOptions job = o;
                        job.progress = progress;
                        return printReport(report, job, notice.get());
                    },
                    [this, notice](const QString &r) {
                        if (r.isEmpty()) {
                            m_printed = true;
                            emit printed();
                            if (!notice->isEmpty()) reportMessage(this, *notice);
                        } else if (r.endsWith(stoppedText())) {
                            reportMessage(this, QStringLiteral("打印已停止，没有送出打印任务。"));
                        } else {
                            reportMessage(this, r);
                        }
                    });
}

void PreviewWindow::exportAs(const QString &kind)
{
    QString filter;
    if (kind == QLatin1String("pdf")) filter = QStringLiteral("PDF 文件 (*.pdf)");
    else if (kind == QLatin1String("jpg")) filter = QStringLiteral("JPEG 图片 (*.jpg)");
    else if (kind == QLatin1String("gif")) filter = QStringLiteral("GIF 图片 (*.gif)");
    else filter = QStringLiteral("BMP 图片 (*.bmp)");
    QString base = m_opt.title.isEmpty() ? QStringLiteral("报表") : m_opt.title;
    // Characters that Windows file names do not allow become underscores: "A/B:C" becomes "A_B_C".
    base.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出"), QDir(dir).filePath(base + QLatin1Char('.') + kind), filter);
    if (path.isEmpty()) return;
    // A name typed without an extension gets the kind's extension, so exportReport picks the right
    // format.
    if (QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + kind;
    exportInBackground(path);
}

// Prints on the caller's thread. It returns an empty string on success, and only then marks the
// window as printed and shows any notice.
QString PreviewWindow::printWith(const PrintOptions &opt)
{
    PrintOptions o = opt;
    if (o.title.isEmpty()) o.title = m_opt.title;
    QString notice;
    const QString r = printReport(m_report, o, &notice);
    if (r.isEmpty()) {
        m_printed = true;
        emit printed();
        if (!notice.isEmpty()) reportMessage(this, notice);
    }
    return r;
}

void PreviewWindow::print()
{
    // the same checks as a print without the preview: the print service stopped or no printer
    // now, the chosen printer's state when the job is sent
    QVector<PrinterInfo> printers;
    const QString unavailable = printingUnavailable(&printers);
    if (!unavailable.isEmpty()) {
        reportMessage(this, unavailable);
        return;
    }
    PrintDialog d(printers, m_report.pageCount(), m_view->currentPage(), this);
    if (d.exec() != QDialog::Accepted) return;
    // The job runs on the worker, and the dialog stays usable meanwhile.
    printInBackground(d.options());
}

bool PreviewWindow::applyPageSettings(const PageSettings &page, QString *error)
{
    // Refused while a worker runs, because the worker works from the window's report.
    if (busy()) {
        if (error) *error = QStringLiteral("正在导出或打印，请稍候");
        return false;
    }
    // The copy is prepared, so a failure leaves the shown report untouched.
    PreparedReport copy = m_report;
    if (!copy.reprepare(page, error)) return false;
    m_report = copy;
    m_view->reportChanged();
    updatePageControls();
    return true;
}

void PreviewWindow::pageSetup()
{
    if (m_report.parts.isEmpty() || busy()) return;
    PageSetupDialog d(m_report.parts.first()->report.page, this);
    if (d.exec() != QDialog::Accepted) return;
    // the pages are made again on a worker; the window keeps showing the old ones meanwhile
    const PageSettings page = d.settings();
    // The worker fills this copy. Only the done callback, on the window's thread, puts it in
    // place, and only on success.
    auto made = std::make_shared<PreparedReport>(m_report);
    runInBackground(QStringLiteral("正在按新的页面设置重新生成页面"),
                    [made, page](const PageProgress &progress) {
                        QString err;
                        return made->reprepare(page, &err, progress) ? QString() : (err.isEmpty() ? QStringLiteral("生成失败") : err);
                    },
                    [this, made](const QString &r) {
                        if (!r.isEmpty()) {
                            // A stopped preparation is dropped without a message.
                            if (r != stoppedText()) reportMessage(this, QStringLiteral("页面设置失败！\r\n") + r);
                            return;
                        }
                        m_report = *made;
                        m_view->reportChanged();
                        updatePageControls();
                    });
}

void PreviewWindow::showFind()
{
    m_findBar->show();
    m_findEdit->setFocus();
    m_findEdit->selectAll();
}

bool PreviewWindow::findNext(const QString &text, bool backwards)
{
    // An empty search or an empty report finds nothing and leaves the highlight as it is.
    if (text.isEmpty() || m_report.pages.isEmpty()) return false;
    // Walk the text items from the last hit onwards (or backwards), wrapping once.
    QVector<QPair<int, int>> hits;
    for (int p = 0; p < m_report.pages.size(); ++p)
        for (int i = 0; i < m_report.pages[p].items.size(); ++i) {
            const PreparedItem &it = m_report.pages[p].items[i];
            // Matches are substrings in text items, in any case, listed in page then item order.
            if (it.object().type == ObjectType::Text && it.text.contains(text, Qt::CaseInsensitive)) hits << qMakePair(p, i);
        }
    if (hits.isEmpty()) {
        // The text is escaped because the label reads rich text.
        m_findInfo->setText(QStringLiteral("<span style='color:#b91c1c'>未找到“%1”</span>").arg(text.toHtmlEscaped()));
        m_view->setHighlight(QString(), -1, -1);
        return false;
    }
    int pos = -1;
    for (int k = 0; k < hits.size(); ++k)
        if (hits[k].first == m_findPage && hits[k].second == m_findItem) pos = k;
    // With no earlier hit, the search starts at the current page. Hits on pages 0, 2 and 5 with
    // page 3 current give page 5 forward and page 2 backward. With no hit at or after the current
    // page, forward wraps to the first hit and backward takes the last.
    if (pos < 0) {
        // start from the current page
        pos = backwards ? hits.size() : -1;
        for (int k = 0; k < hits.size(); ++k)
            if (hits[k].first >= m_view->currentPage()) {
                pos = backwards ? k : k - 1;
                break;
            }
    }
    // Steps one hit on, wrapping at either end.
    pos = backwards ? (pos - 1 + hits.size()) % hits.size() : (pos + 1) % hits.size();
    m_findPage = hits[pos].first;
    m_findItem = hits[pos].second;
    m_findInfo->setText(QStringLiteral("第 %1 处，共 %2 处").arg(pos + 1).arg(hits.size()));
    m_view->setHighlight(text, m_findPage, m_findItem);
    return true;
}

void PreviewWindow::keyPressEvent(QKeyEvent *e)
{
    // With the find bar open, Escape closes only the bar, not the window.
    if (e->key() == Qt::Key_Escape && m_findBar->isVisible()) {
        m_findBar->hide();
        m_view->setHighlight(QString(), -1, -1);
        return;
    }
    QDialog::keyPressEvent(e);
}

bool showPreview(const PreparedReport &report, QWidget *parent, const PreviewOptions &opt)
{
    PreviewWindow w(report, opt, parent);
    // Opens maximized and modal. It returns whether any print succeeded, after the window has
    // closed.
    w.setWindowState(w.windowState() | Qt::WindowMaximized);
    w.exec();
    return w.printedAny();
}

} // namespace vrep
