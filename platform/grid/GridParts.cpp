/*
 * Implements the parts of a data grid widget: a table view that paints its own cells, a vertical
 * header with row numbers and tick boxes, a footer of per-column summary texts, a delegate that
 * paints and edits cells by each column's editor kind, a line edit with a drop-down button, and
 * the picker and calculator popups. All of them share one DataGrid::Private: the GridModel, the
 * styles, flags such as checkBoxes and enterMovesNext, and the popup. The GridModel maps each view
 * line to a line kind, a table row, raw values and texts. For each cell, GridDelegate::paint
 * leaves what it drew in the shared paintedText, paintedCut, paintedFont and paintedWidth, and the
 * view records that straight after the paint. refreshSoon later compares those records with the
 * model and invalidates only the cells that would paint differently; the indicator header does the
 * same for whole lines.
 */
#include "platform/grid/GridParts.h"
#include "platform/grid/GridFormat.h"
#include "platform/picture/PictureRule.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QDateTime>
#include <QDoubleValidator>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QTimer>
#include <QCursor>
#include <QVarLengthArray>
#include <functional>

namespace vgrid {

// ---------------------------------------------------------------------------
// Private helpers

GridStyle DataGrid::Private::resolve(std::initializer_list<const GridStyle *> chain) const
{
    // Each of font, background and text colour comes from the first style in the chain that sets
    // it, so earlier entries win attribute by attribute, and null entries are skipped. Whatever no
    // entry sets falls back to the widget font, white and black, so every caller may dereference
    // all three optionals of the result.
    GridStyle out;
    for (const GridStyle *s : chain) {
        if (!s)
            continue;
        if (!out.font && s->font)
            out.font = s->font;
        if (!out.background && s->background)
            out.background = s->background;
        if (!out.textColor && s->textColor)
            out.textColor = s->textColor;
    }
    if (!out.font)
        out.font = q->font();
    if (!out.background)
        out.background = QColor(Qt::white);
    if (!out.textColor)
        out.textColor = QColor(Qt::black);
    return out;
}

QFont DataGrid::Private::font(const GridStyle &s) const
{
    return s.font ? *s.font : q->font();
}

int DataGrid::Private::effectiveRowHeight() const
{
    // A fixed row height above zero wins. Otherwise the height fits both the content font and the
    // selection font (selection layered over content), each with 6 pixels of room, and is never
    // below 20. Example: fonts 13 and 16 pixels high give max(20, 19, 22) = 22.
    if (rowHeight > 0)
        return rowHeight;
    const QFontMetrics fm(resolve({&styles.content}).font.value());
    const QFontMetrics fb(resolve({&styles.selection, &styles.content}).font.value());
    return std::max({20, fm.height() + 6, fb.height() + 6});
}

int DataGrid::Private::indicatorTotalWidth() const
{
    if (!indicatorVisible)
        return 0;
    // The 18 extra pixels hold the 13-pixel tick box that boxRect places 4 pixels in, and
    // paintSection and paintCorner shift their text right by the same 18.
    return indicatorWidth + (checkBoxes ? 18 : 0);
}

static void drawCheck(QPainter *p, const QRect &box, bool on, bool partial = false)
{
    // save and restore keep the caller's pen, brush and render hints. When both flags are set,
    // partial wins: it draws a filled square inset by 3 instead of the tick.
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(QColor(0x70, 0x70, 0x70));
    p->setBrush(Qt::white);
    // Shrunk by one pixel so that the outline drawn with a one-pixel pen stays inside box.
    p->drawRect(box.adjusted(0, 0, -1, -1));
    if (on || partial) {
        p->setRenderHint(QPainter::Antialiasing, true);
        QPen pen(QColor(0x20, 0x20, 0x20), 1.8);
        p->setPen(pen);
        if (partial) {
            p->fillRect(box.adjusted(3, 3, -3, -3), QColor(0x40, 0x40, 0x40));
        } else {
            const QRectF b = QRectF(box).adjusted(2.5, 2.5, -2.5, -2.5);
            // The tick is two strokes: from the middle of the left edge down to 40% of the width
            // near the bottom, then up to the top right of the box inset by 2.5.
            const QPointF pts[3] = {QPointF(b.left(), b.center().y()),
                                    QPointF(b.left() + b.width() * 0.4, b.bottom() - 0.5),
                                    QPointF(b.right(), b.top() + 0.5)};
            p->drawPolyline(pts, 3);
        }
    }
    p->restore();
}

static QRect centredBox(const QRect &r, int size = 13)
{
    // Integer division rounds the leftover space down. Example: a 30-pixel-wide cell puts the
    // 13-pixel box at x + 8.
    return QRect(r.x() + (r.width() - size) / 2, r.y() + (r.height() - size) / 2, size, size);
}

// ---------------------------------------------------------------------------
// Table view

GridTableView::GridTableView(DataGrid::Private *d, QWidget *parent) : QTableView(parent), d(d)
{
    // Only one view item is ever selected. The row selection the user sees comes from the model's
    // checked rows: lineStyle and the indicator read isChecked, and the mouse and key handlers
    // below set it.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    // With AnyKeyPressed, typing on a cell opens its editor. keyPressEvent handles its own keys
    // first, and passes a key on to QTableView only when it does not use it.
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setGridStyle(Qt::SolidLine);
    setTabKeyNavigation(true);
}

// Shared by every view. Setting it to false makes paintCells decline each time, so QTableView
// paints instead.
bool GridTableView::s_ownPaint = true;

GridStyle DataGrid::Private::lineStyle(int line) const
{
    // Group header and group summary lines take only their own style.
    switch (model->lineKind(line)) {
    case GridModel::GroupLine:
        return resolve({&styles.group});
    case GridModel::GroupFooterLine:
        return resolve({&styles.groupSummary});
    default:
        break;
    }
    const bool selected = model->isChecked(model->tableRow(line));
    const int ord = model->dataOrdinal(line);
    // A data line layers its styles: the selection style when its table row is checked, then even
    // or odd by data ordinal, then content. The ordinal is the number the indicator shows minus
    // one, so the banding follows the shown numbers rather than the line index.
    return resolve({selected ? &styles.selection : nullptr, (ord % 2 == 0) ? &styles.contentEven : &styles.contentOdd,
                    &styles.content});
}

// The cells and grid lines as QTableView paints them, for a grid without spans, drawn left to
// right: the same option per cell, the same cells, the same lines on the same pixels. It skips
// what paints nothing a user sees: the style's panel under a cell whose own background covers
// it, one copy of the item option per cell, and the line stroker for the solid grid lines (a
// line one pixel wide is the same as a rectangle one pixel wide). False: QTableView paints.
bool GridTableView::paintCells(QPaintEvent *e)
{
    // Declining returns false, and paintEvent then clears the records and lets QTableView paint.
    // This happens for right-to-left layouts, alternating row colours, a drag in progress, no
    // model, or a grouped model with two or more raw columns.
    if (!s_ownPaint || isRightToLeft() || alternatingRowColors() || state() == DraggingState || !model()
        || (d->model->isGrouped() && d->model->columnCountRaw() >= 2))
        return false;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const bool showGrid = this->showGrid();
    const int gridSize = showGrid ? 1 : 0;
    // A style that draws the leading top and left grid lines while a header is hidden needs
    // QTableView's own extra lines, so paintCells declines.
    if (showGrid && style()->styleHint(QStyle::SH_Table_AlwaysDrawLeftTopGridLines, &option, this)
        && (horizontalHeader()->isHidden() || verticalHeader()->isHidden()))
        return false;
    const QColor gridColor = QColor::fromRgba(QRgb(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    // Only an opaque solid line can be filled as a one-pixel rectangle. A translucent colour or
    // another pen style goes through drawLine instead.
    const bool solidGrid = gridStyle() == Qt::SolidLine && gridColor.alpha() == 255;
    const QHeaderView *vh = verticalHeader();
    const QHeaderView *hh = horizontalHeader();
    QPainter painter(viewport());
    // Returns true with nothing drawn, so QTableView's painting does not run either.
    if (hh->count() == 0 || vh->count() == 0 || !itemDelegate())
        return true;
    // x and y are the last viewport pixels covered by columns and rows. Each dirty rectangle is
    // clipped to them, so the empty area past the last cell is not painted.
    const int x = hh->length() - hh->offset() - 1;
    const int y = vh->length() - vh->offset() - 1;
    const int firstVisualRow = std::max(vh->visualIndexAt(0), 0);
    int lastVisualRow = vh->visualIndexAt(vh->height());
    if (lastVisualRow == -1)
        lastVisualRow = model()->rowCount() - 1;
    int firstVisualColumn = hh->visualIndexAt(0);
    int lastVisualColumn = hh->visualIndexAt(hh->width());
    if (firstVisualColumn == -1)
        firstVisualColumn = 0;
    if (lastVisualColumn == -1)
        lastVisualColumn = hh->count() - 1;
    const int columnsShown = lastVisualColumn - firstVisualColumn + 1;
    // Holds one flag per visible cell, so a cell touched by several rectangles of the region is
    // painted only once. Example: visible rows 10..29 and columns 2..6 give 20 × 5 = 100 flags,
    // and the cell at row 12, column 4 is flag (12 − 10) × 5 + 4 − 2 = 12. std::max keeps the size
    // at zero when the range is empty.
    std::vector<bool> drawn(size_t(std::max(0, (lastVisualRow - firstVisualRow + 1) * columnsShown)));
    const QStyle::State baseState = option.state;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    QItemSelectionModel *selection = selectionModel();
    QStyle *style = this->style();

    // What is painted on screen is kept, cell by cell, for refreshCells. A paint elsewhere (a
    // grab) while the cells are held back may show what the screen does not yet: not kept.
    const bool record = viewport()->updatesEnabled() && !m_refreshPending;
    QVarLengthArray<int, 64> shownColumn;
    int shownColumns = 0;
    if (record) {
        // The records are reused while the layout snapshot is equal. Any change resets every
        // record to an invalid entry, so a record made under another layout is never compared: a
        // scroll, a resize, another look generation, grouping, or a change in the enabled, active
        // or grid state.
        const Layout now = layout();
        // columns holds triples of logical column, x and width, so a third of its size is the
        // count of visible, unhidden columns.
        shownColumns = int(now.columns.size() / 3);
        if (m_shown.empty() || !(now == m_layout)) {
            m_layout = now;
            m_shown.assign(size_t(std::max(0, now.lastLine - now.firstLine + 1) * shownColumns), Shown());
        }
        shownColumn.resize(d->model->columnCountRaw());
        // Maps a logical column to its slot among the triples, or to -1 when that column is not
        // visible.
        std::fill(shownColumn.begin(), shownColumn.end(), -1);
        for (int i = 0; i < shownColumns; ++i)
            shownColumn[now.columns[3 * i]] = i;
    }
    // keep runs straight after each delegate paint and reads what GridDelegate::paint left in d.
    // textPainted is reset before every cell, so a cell painted without text, such as a check box
    // or a picture, is recorded with hasText false.
    auto keep = [&](int visualRow, int line, const QModelIndex &index) {
        if (!record)
            return;
        const int c = index.column() < shownColumn.size() ? shownColumn[index.column()] : -1;
        const int i = visualRow - m_layout.firstLine;
        // Cells outside the recorded layout's visible lines and columns are not kept.
        if (c < 0 || i < 0 || i > m_layout.lastLine - m_layout.firstLine)
            return;
        Shown &shown = m_shown[size_t(i * shownColumns + c)];
        // The raw value is stored so that refreshCells can compare it with the model's current
        // value before formatting anything.
        shown.value = d->model->rawValue(d->model->tableRow(line), index.column());
        shown.look = cellLook(lineLook(line), index, focus ? current : QModelIndex());
        shown.text = d->textPainted ? d->paintedText : QString();
        shown.hasText = d->textPainted;
        shown.cut = d->textPainted ? d->paintedCut : QString();
        // A font and a width are needed only to redo the eliding of a cut text, so they are stored
        // only then.
        if (!shown.cut.isEmpty()) {
            shown.font = d->paintedFont;
            shown.width = d->paintedWidth;
        }
        shown.valid = true;
    };

    // Each rectangle of the dirty region is clipped to the filled area and mapped to a range of
    // visual rows and columns.
    for (QRect dirtyArea : e->region()) {
        dirtyArea.setBottom(std::min(dirtyArea.bottom(), y));
        dirtyArea.setRight(std::min(dirtyArea.right(), x));
        if (!dirtyArea.isValid())
            continue;
        int left = hh->visualIndexAt(dirtyArea.left());
        int right = hh->visualIndexAt(dirtyArea.right());
        if (left == -1)
            left = 0;
        if (right == -1)
            right = hh->count() - 1;
        int bottom = vh->visualIndexAt(dirtyArea.bottom());
        if (bottom == -1)
            bottom = vh->count() - 1;
        const int top = vh->visualIndexAt(dirtyArea.top());
        // A top of -1 means the rectangle starts below the last row, so there is nothing in it to
        // paint.
        if (top == -1 || top > bottom)
            continue;

        for (int visualRow = top; visualRow <= bottom; ++visualRow) {
            const int row = vh->logicalIndex(visualRow);
            if (vh->isSectionHidden(row))
                continue;
            const int rowY = rowViewportPosition(row);
            // With the grid shown, each cell rect is one pixel shorter and narrower than its
            // section. That pixel is left for the grid-line pass below.
            const int rowh = rowHeight(row) - gridSize;
            // The cell's own background covers the style's panel when it is opaque.
            const bool panelHidden = d->lineStyle(row).background->alpha() == 255;
            for (int visualColumn = left; visualColumn <= right; ++visualColumn) {
                const int bit = (visualRow - firstVisualRow) * columnsShown + visualColumn - firstVisualColumn;
                if (bit < 0 || bit >= int(drawn.size()) || drawn[size_t(bit)])
                    continue;
                drawn[size_t(bit)] = true;
                const int col = hh->logicalIndex(visualColumn);
                if (hh->isSectionHidden(col))
                    continue;
                const QModelIndex index = model()->index(row, col);
                if (!index.isValid())
                    continue;
                QAbstractItemDelegate *delegate = itemDelegateForIndex(index);
                option.rect = QRect(columnViewportPosition(col), rowY, columnWidth(col) - gridSize, rowh);
                option.state = baseState;
                if (selection && selection->isSelected(index))
                    option.state |= QStyle::State_Selected;
                if (focus && index == current)
                    option.state |= QStyle::State_HasFocus;
                d->textPainted = false;
                // The fast path. The grid's own delegate fills the whole cell rect with an opaque
                // background, so the style's row panel beneath would never show, and the option is
                // used without a copy.
                if (delegate == d->delegate && panelHidden) {
                    d->delegate->paint(&painter, option, index);
                    keep(visualRow, row, index);
                    continue;
                }
                // As QTableView draws a cell.
                QStyleOptionViewItem opt = option;
                // Any other delegate, or a translucent background, gets QTableView's full
                // sequence: the disabled colour group for items without ItemIsEnabled, the
                // mouse-over state, the style's row panel, then the delegate.
                if (opt.state & QStyle::State_Enabled) {
                    QPalette::ColorGroup cg = QPalette::Normal;
                    if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                        opt.state &= ~QStyle::State_Enabled;
                        cg = QPalette::Disabled;
                    }
                    opt.palette.setCurrentColorGroup(cg);
                }
                if (viewport()->underMouse() && index == indexAt(viewport()->mapFromGlobal(QCursor::pos())))
                    opt.state |= QStyle::State_MouseOver;
                style->drawPrimitive(QStyle::PE_PanelItemViewRow, &opt, &painter, this);
                delegate->paint(&painter, opt, index);
                keep(visualRow, row, index);
            }
        }

        if (showGrid) {
            while (bottom > 0 && vh->isSectionHidden(vh->logicalIndex(bottom)))
                --bottom;
            const QPen old = painter.pen();
            painter.setPen(QPen(gridColor, 1, gridStyle()));
            // Filling a one-pixel rectangle hits the same pixels as a one-pixel solid line only
            // under an identity transform. Otherwise drawLine is used with the half-pixel offset
            // that QTableView uses.
            const bool plain = solidGrid && painter.transform().isIdentity();
            for (int visualRow = top; visualRow <= bottom; ++visualRow) {
                const int row = vh->logicalIndex(visualRow);
                if (vh->isSectionHidden(row))
                    continue;
                // The line sits on the last pixel row of each section, the one the cell rect left
                // out. It spans only the width of the dirty rectangle.
                const int lineY = rowViewportPosition(row) + rowHeight(row) - gridSize;
                if (plain)
                    painter.fillRect(QRect(dirtyArea.left(), lineY, dirtyArea.width(), 1), gridColor);
                else
                    painter.drawLine(QLineF(dirtyArea.left(), lineY, dirtyArea.right(), lineY).translated(0.5, 0.5));
            }
            // Vertical lines go on the last pixel column of each shown column, clipped to the
            // dirty rectangle's height.
            for (int h = left; h <= right; ++h) {
                const int col = hh->logicalIndex(h);
                if (hh->isSectionHidden(col))
                    continue;
                const int lineX = columnViewportPosition(col) + columnWidth(col) - gridSize;
                if (plain)
                    painter.fillRect(QRect(lineX, dirtyArea.top(), 1, dirtyArea.height()), gridColor);
                else
                    painter.drawLine(QLineF(lineX, dirtyArea.top(), lineX, dirtyArea.bottom()).translated(0.5, 0.5));
            }
            painter.setPen(old);
        }
    }
    return true;
}

GridTableView::Layout GridTableView::layout() const
{
    // Snapshots everything that decides where shown cells paint and in which frame state: the
    // viewport size, the line count, the model's look generation, grouping, and state bits. It
    // also lists each visible line's y and height as pairs, and each visible, unhidden column as a
    // triple of logical index, x and width. Two equal snapshots mean a recorded cell would paint
    // in the same place.
    Layout l;
    const QHeaderView *vh = verticalHeader();
    const QHeaderView *hh = horizontalHeader();
    l.viewport = viewport()->size();
    l.lineCount = model() ? model()->rowCount() : 0;
    l.generation = d->model->lookGeneration();
    l.grouped = d->model->isGrouped();
    // Bit 1 is enabled, bit 2 is active window, and bit 4 is grid shown. A change in any of them
    // makes the snapshots differ, so everything repaints.
    l.state = (isEnabled() ? 1 : 0) | (isActiveWindow() ? 2 : 0) | (showGrid() ? 4 : 0);
    if (l.lineCount > 0 && vh->count() > 0) {
        l.firstLine = std::max(vh->visualIndexAt(0), 0);
        l.lastLine = vh->visualIndexAt(vh->height());
        if (l.lastLine < 0)
            l.lastLine = l.lineCount - 1;
        // Pairs are listed in visual order starting at firstLine, and refreshCells indexes them as
        // 2i and 2i + 1.
        for (int v = l.firstLine; v <= l.lastLine; ++v) {
            const int line = vh->logicalIndex(v);
            l.lines << rowViewportPosition(line) << rowHeight(line);
        }
    }
    if (hh->count() > 0) {
        int first = hh->visualIndexAt(0);
        int last = hh->visualIndexAt(hh->width());
        if (first < 0)
            first = 0;
        if (last < 0)
            last = hh->count() - 1;
        for (int v = first; v <= last; ++v) {
            const int col = hh->logicalIndex(v);
            if (!hh->isSectionHidden(col))
                l.columns << col << columnViewportPosition(col) << columnWidth(col);
        }
    }
    return l;
}

quint32 GridTableView::lineLook(int line) const
{
    // Puts the line kind in bit 4 and up, an odd data ordinal in bit 0, and a checked row in bit
    // 1. Example: a checked line of kind k with an odd ordinal gives (k << 4) | 3. A change in any
    // bit changes the background or style, so the cell is repainted.
    quint32 look = quint32(d->model->lineKind(line)) << 4;
    if (d->model->dataOrdinal(line) & 1)
        look |= 1;
    if (d->model->isChecked(d->model->tableRow(line)))
        look |= 2;
    return look;
}

quint32 GridTableView::cellLook(quint32 lineLook, const QModelIndex &index, const QModelIndex &focused) const
{
    quint32 look = lineLook;
    // Bit 2 marks the focused cell, which carries the dotted focus frame. Bit 3 marks an item
    // selected in the view's selection model.
    if (index == focused)
        look |= 4;
    // Checking hasSelection first skips the per-index lookup when nothing is selected.
    if (selectionModel() && selectionModel()->hasSelection() && selectionModel()->isSelected(index))
        look |= 8;
    return look;
}

// Calls refresh once the caller's next steps are done, unless a refresh ran before then
// (which clears pending).
static void refreshLater(QObject *owner, bool &pending, std::function<void()> refresh)
{
    // While pending is set, paints record nothing. pending is captured by reference: the owner,
    // passed as the timer's context, drops the call if it is destroyed first. Calls queued again
    // before the first one fires do nothing once refreshCells or refreshLines has cleared the
    // flag, so many changes in one pass of the event loop end in one comparison.
    pending = true;
    QTimer::singleShot(0, owner, [&pending, refresh = std::move(refresh)]() {
        if (pending)
            refresh();
    });
}

void GridTableView::refreshSoon()
{
    refreshLater(this, m_refreshPending, [this]() { refreshCells(); });
}

void GridTableView::refreshCells()
{
    QWidget *vp = viewport();
    if (!vp->updatesEnabled())
        return;   // held back: the end of the hold refreshes
    // Cleared only past the hold check. While updates are held back, the flag stays set and paints
    // keep recording nothing.
    m_refreshPending = false;
    const Layout now = layout();
    // Everything repaints when nothing was recorded, when the layout differs, when there are no
    // lines, or when the model is grouped.
    bool whole = m_shown.empty() || !(now == m_layout) || now.lineCount == 0 || now.grouped;
    // An editor on a cell, or one that went while the cells were held back, leaves its place
    // to be painted again.
    for (QObject *child : vp->children())
        if (child->isWidgetType())
            whole = true;
    if (whole) {
        vp->update();
        return;
    }
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || vp->hasFocus()) && current.isValid();
    // Indexing note: the record of cell c on shown line i is at i × columns + c, the same order
    // keep uses when storing it.
    const int columns = int(now.columns.size() / 3);
    const QHeaderView *vh = verticalHeader();
    const QModelIndex focused = focus ? current : QModelIndex();
    // An invalid QVariant to compare against when rawValueAt has no value for the cell.
    const QVariant none;
    const int gridSize = showGrid() ? 1 : 0;   // the lines between the cells stay
    // Whether cell c of shown line i (table row row) paints as it did.
    auto same = [&](int i, int line, int row, quint32 look, int c) {
        const int col = now.columns[3 * c];
        const Shown &shown = m_shown[size_t(i * columns + c)];
        // A cell that was not recorded, or whose look bits differ from the recorded ones, is
        // repainted.
        if (!shown.valid || shown.look != cellLook(look, model()->index(line, col), focused))
            return false;
        const QVariant *held = d->model->rawValueAt(row, col);
        const QVariant &value = held ? *held : none;
        // Requires the same type as well as an equal value before the cell counts as unchanged
        // without formatting.
        if (value.typeId() == shown.value.typeId() && value == shown.value)
            return true;
        // Another value that shows as the same text (a code cut to the same start, a time of
        // the same day shown as a date) paints the same. Another text or number shows another
        // text unless cut: not formatted here to find that out.
        const int type = value.typeId();
        // Without a recorded text, or for a text shown whole whose value is not a date or a
        // date-time, any other value counts as changed.
        if (!shown.hasText || (shown.cut.isEmpty() && type != QMetaType::QDate && type != QMetaType::QDateTime))
            return false;
        // Formatting happens only here. Example: a QDateTime moved from 09:00 to 17:00 on the same
        // day, shown as a date, gives the same text, so the cell is not repainted.
        const QString text = d->model->rowText(row, col);
        if (text == shown.text)
            return true;
        // A text cut to the same starts as the cut does (before its "…").
        if (shown.cut.isEmpty() || !text.startsWith(QStringView(shown.cut).chopped(1)))
            return false;
        // chopped(1) drops the ellipsis for a quick prefix test. Then the elide is redone with the
        // recorded font and width: the new text must still be cut, and cut to the same string.
        // Example: the cut "Northern Wareh…" at 90 pixels matches both "Northern Warehouse 3" and
        // "Northern Warehouse 7".
        const QString cut = QFontMetrics(shown.font).elidedText(text, Qt::ElideRight, shown.width);
        return cut != text && cut == shown.cut;
    };
    QRegion changed;
    // c runs one past the last column so that a run of changed cells reaching the right edge still
    // closes. Example: with columns 0..4 and only cells 1 and 2 changed, one rect spans from
    // column 1's x to column 2's right edge, and cells 0, 3 and 4 are not invalidated.
    for (int i = 0; i <= now.lastLine - now.firstLine; ++i) {
        const int line = vh->logicalIndex(now.firstLine + i);
        const int row = d->model->tableRow(line);
        const quint32 look = lineLook(line);
        // Each run of changed cells side by side is repainted, the cells between runs are not.
        int from = -1;
        for (int c = 0; c <= columns; ++c) {
            if (c < columns && !same(i, line, row, look, c)) {
                if (from < 0)
                    from = c;
                continue;
            }
            if (from < 0)
                continue;
            const int x = now.columns[3 * from + 1];
            const int right = now.columns[3 * (c - 1) + 1] + now.columns[3 * (c - 1) + 2];
            // The width and height leave out the grid-line pixel, matching the rect that
            // paintCells gives the cell.
            changed += QRect(x, now.lines[2 * i], right - x - gridSize, now.lines[2 * i + 1] - gridSize);
            from = -1;
        }
    }
    if (!changed.isEmpty())
        vp->update(changed);
}

void GridTableView::paintEvent(QPaintEvent *e)
{
    // When paintCells declines, the records are cleared, so refreshCells repaints whole until the
    // view's own painting records again.
    if (!paintCells(e)) {
        m_shown.clear();
        QTableView::paintEvent(e);
    }
    // The empty text is drawn over either painting: grey, centred in a band three content-font
    // lines tall, 8 pixels inside the viewport.
    if (model() && model()->rowCount() == 0 && !d->emptyText.isEmpty()) {
        QPainter p(viewport());
        const GridStyle s = d->resolve({&d->styles.content});
        p.setFont(*s.font);
        p.setPen(QColor(0x80, 0x80, 0x80));
        const QRect r = viewport()->rect().adjusted(8, 8, -8, -8);
        p.drawText(QRect(r.x(), r.y(), r.width(), 3 * QFontMetrics(*s.font).height()),
                   Qt::AlignHCenter | Qt::AlignVCenter, d->emptyText);
    }
}

void GridTableView::mousePressEvent(QMouseEvent *e)
{
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (idx.isValid() && e->button() == Qt::LeftButton) {
        const int line = idx.row();
        const GridModel::LineKind kind = d->model->lineKind(line);
        // A left press on a group line's expand box toggles the group and does nothing else. The
        // box sits 4 + 16 × level pixels in, where the delegate draws it, with 2 pixels of slack
        // on the left and 3 on the right. Example: level 1 in a cell at x 0 puts the glyph at 20,
        // so presses from 18 to 34 toggle.
        if (kind == GridModel::GroupLine) {
            const int level = d->model->lineLevel(line);
            const QRect r = visualRect(d->model->index(line, 0));
            const int glyphX = r.x() + 4 + level * 16;
            if (e->position().x() >= glyphX - 2 && e->position().x() <= glyphX + 14) {
                const int g = d->model->groupOfLine(line);
                d->model->setGroupExpanded(g, !d->model->isGroupExpanded(g));
                return;
            }
        } else if (kind == GridModel::DataLine) {
            const int row = d->model->tableRow(line);
            const Qt::KeyboardModifiers mods = e->modifiers();
            // Shift extends from the anchor line and keeps the anchor. Without Ctrl, only that
            // range stays checked. Group lines inside the range are skipped.
            if (mods & Qt::ShiftModifier && d->anchorLine >= 0) {
                if (!(mods & Qt::ControlModifier))
                    d->model->setAllChecked(false);
                const int a = std::min(d->anchorLine, line), b = std::max(d->anchorLine, line);
                for (int l = a; l <= b; ++l)
                    if (d->model->lineKind(l) == GridModel::DataLine)
                        d->model->setChecked(d->model->tableRow(l), true);
            } else if (mods & Qt::ControlModifier) {
                // Ctrl toggles one row and makes its line the new anchor.
                d->model->setChecked(row, !d->model->isChecked(row));
                d->anchorLine = line;
            } else {
                // A plain click leaves only this row checked.
                d->model->setOnlyChecked(row);
                d->anchorLine = line;
            }
            // Held true only while QTableView handles the press, which moves the current index.
            d->mouseSelecting = true;
            QTableView::mousePressEvent(e);
            d->mouseSelecting = false;
            // Both the cells and the indicator repaint, because the checked rows drive the
            // selection style and the bold numbers.
            viewport()->update();
            d->indicator->viewport()->update();
            return;
        }
    }
    QTableView::mousePressEvent(e);
}

void GridTableView::mouseDoubleClickEvent(QMouseEvent *e)
{
    const QModelIndex idx = indexAt(e->position().toPoint());
    // A double click on a group line toggles it instead of reaching QTableView.
    if (idx.isValid() && d->model->lineKind(idx.row()) == GridModel::GroupLine) {
        const int g = d->model->groupOfLine(idx.row());
        d->model->setGroupExpanded(g, !d->model->isGroupExpanded(g));
        return;
    }
    QTableView::mouseDoubleClickEvent(e);
    // rowDoubleClicked carries the table row rather than the view line. It is emitted after
    // QTableView has handled the double click.
    if (idx.isValid() && d->model->lineKind(idx.row()) == GridModel::DataLine)
        emit d->q->rowDoubleClicked(d->model->tableRow(idx.row()), idx.column());
}

void GridTableView::keyPressEvent(QKeyEvent *e)
{
    const QModelIndex cur = currentIndex();
    // The grid's own keys apply only while no editor is open.
    if (cur.isValid() && state() != QAbstractItemView::EditingState) {
        const int line = cur.row();
        const GridModel::LineKind kind = d->model->lineKind(line);
        if (kind == GridModel::GroupLine
            && (e->key() == Qt::Key_Plus || e->key() == Qt::Key_Minus || e->key() == Qt::Key_Return
                || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
            const int g = d->model->groupOfLine(line);
            // Return and Enter toggle the group, + and Right always expand it, and - and Left
            // always collapse it.
            bool expand = !d->model->isGroupExpanded(g);
            if (e->key() == Qt::Key_Plus || e->key() == Qt::Key_Right)
                expand = true;
            else if (e->key() == Qt::Key_Minus || e->key() == Qt::Key_Left)
                expand = false;
            d->model->setGroupExpanded(g, expand);
            return;
        }
        // Space ticks the row unless the current column is a check-box column, where Space flips
        // the cell through editorEvent.
        if (kind == GridModel::DataLine && e->key() == Qt::Key_Space && d->checkBoxes
            && d->model->column(cur.column()).editor != EditorKind::CheckBox) {
            const int row = d->model->tableRow(line);
            d->model->setChecked(row, !d->model->isChecked(row));
            viewport()->update();
            d->indicator->viewport()->update();
            return;
        }
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && d->enterMovesNext) {
            // Next shown column, then the first shown column of the next line.
            int col = cur.column() + 1;
            int l = line;
            while (col < model()->columnCount() && isColumnHidden(col))
                ++col;
            if (col >= model()->columnCount()) {
                col = 0;
                while (col < model()->columnCount() && isColumnHidden(col))
                    ++col;
                l = std::min(line + 1, model()->rowCount() - 1);
            }
            setCurrentIndex(model()->index(l, col));
            return;
        }
        // Enter on a read-only data cell acts as a double click. On an editable cell it falls
        // through to QTableView.
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && kind == GridModel::DataLine
            && !(model()->flags(cur) & Qt::ItemIsEditable)) {
            emit d->q->rowDoubleClicked(d->model->tableRow(line), cur.column());
            return;
        }
        // Ctrl+A checks every row only when tick boxes are shown; otherwise QTableView handles it.
        if (e->key() == Qt::Key_A && (e->modifiers() & Qt::ControlModifier) && d->checkBoxes) {
            d->model->setAllChecked(true);
            viewport()->update();
            d->indicator->viewport()->update();
            return;
        }
    }
    QTableView::keyPressEvent(e);
}

void GridTableView::contextMenuEvent(QContextMenuEvent *e)
{
    // A menu set on the grid replaces the view's own context-menu handling.
    if (d->popupMenu)
        d->popupMenu->exec(e->globalPos());
    else
        QTableView::contextMenuEvent(e);
}

void GridTableView::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // Only horizontal scrolling moves the footer's columns, so a vertical scroll leaves the footer
    // alone.
    if (dx && d->footer)
        d->footer->update();
}

void GridTableView::updateGeometries()
{
    QTableView::updateGeometries();
    // A change of column geometry moves the footer cells, so the footer repaints.
    if (d->footer)
        d->footer->update();
}

// ---------------------------------------------------------------------------
// Indicator: row numbers ("序号") and tick boxes

IndicatorHeader::IndicatorHeader(DataGrid::Private *d, QWidget *parent)
    : QHeaderView(Qt::Vertical, parent), d(d)
{
    // Sections are fixed in size and not clickable. mousePressEvent does its own hit testing, and
    // the empty release and move handlers keep QHeaderView's drag selection from running.
    setSectionResizeMode(QHeaderView::Fixed);
    setSectionsClickable(false);
    setHighlightSections(false);
    // Below the last row the indicator column is blank like the data area.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Button, Qt::white);
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

QSize IndicatorHeader::sizeHint() const
{
    // The width is the number column plus the tick-box room, and a row is as tall as the data
    // rows.
    return QSize(d->indicatorTotalWidth(), d->effectiveRowHeight());
}

QRect IndicatorHeader::boxRect(const QRect &cell) const
{
    // A 13-pixel box 4 pixels in from the left, vertically centred in the line.
    return QRect(cell.x() + 4, cell.y() + (cell.height() - 13) / 2, 13, 13);
}

IndicatorHeader::Layout IndicatorHeader::layout() const
{
    // Snapshots what decides where each indicator line paints: the viewport size, the scroll
    // offset, the section count, the look generation, whether tick boxes show, and each visible
    // line's position and size as pairs.
    Layout l;
    l.viewport = viewport()->size();
    l.offset = offset();
    l.count = count();
    l.generation = d->model->lookGeneration();
    l.checkBoxes = d->checkBoxes;
    if (l.count > 0) {
        l.firstLine = std::max(visualIndexAt(0), 0);
        l.lastLine = visualIndexAt(viewport()->height());
        if (l.lastLine < 0)
            l.lastLine = l.count - 1;
        for (int v = l.firstLine; v <= l.lastLine; ++v) {
            const int line = logicalIndex(v);
            l.lines << sectionViewportPosition(line) << sectionSize(line);
        }
    }
    return l;
}

qint64 IndicatorHeader::lineLook(int line) const
{
    // Non-data lines give 0.
    const int ord = d->model->dataOrdinal(line);
    if (ord < 0)
        return 0;
    // A data line packs its shown number (ordinal + 1, so at least 1) in the low bits and its
    // checked state in bit 40. A renumbering or a tick change therefore both differ. Example:
    // ordinal 4, checked, gives 5 | 2^40.
    return qint64(ord + 1) | (d->model->isChecked(d->model->tableRow(line)) ? (qint64(1) << 40) : 0);
}

void IndicatorHeader::paintEvent(QPaintEvent *e)
{
    // What is painted on screen is kept, line by line, for refreshLines; not a paint elsewhere
    // while the lines are held back.
    m_recording = viewport()->updatesEnabled() && !m_refreshPending;
    // m_recording is true only during the base paint, which calls paintSection for each visible
    // line.
    if (m_recording) {
        const Layout now = layout();
        if (m_shown.empty() || !(now == m_layout)) {
            m_layout = now;
            // -1 never equals a lineLook, which is 0 or above, so a line not painted under this
            // layout always counts as changed.
            m_shown.assign(size_t(std::max(0, now.lastLine - now.firstLine + 1)), -1);
        }
    }
    QHeaderView::paintEvent(e);
    m_recording = false;
}

void IndicatorHeader::refreshSoon()
{
    refreshLater(this, m_refreshPending, [this]() { refreshLines(); });
}

void IndicatorHeader::refreshLines()
{
    if (!viewport()->updatesEnabled())
        return;   // held back: the end of the hold refreshes
    m_refreshPending = false;
    const Layout now = layout();
    if (m_shown.empty() || !(now == m_layout)) {
        viewport()->update();
        return;
    }
    QRegion changed;
    // Each line whose look differs repaints across the full width.
    for (int i = 0; i <= now.lastLine - now.firstLine; ++i)
        if (m_shown[size_t(i)] != lineLook(logicalIndex(now.firstLine + i)))
            changed += QRect(0, now.lines[2 * i], viewport()->width(), now.lines[2 * i + 1]);
    if (!changed.isEmpty())
        viewport()->update(changed);
}

void IndicatorHeader::paintSection(QPainter *p, const QRect &rect, int line) const
{
    if (m_recording) {
        // The record slot is the line's place among the visible lines of the recorded layout.
        const int i = visualIndex(line) - m_layout.firstLine;
        if (i >= 0 && size_t(i) < m_shown.size())
            m_shown[size_t(i)] = lineLook(line);
    }
    const GridStyle hs = d->resolve({&d->styles.header});
    p->save();
    // The grey fill and the right and bottom edge lines are drawn for every line, including group
    // lines, which get no number.
    p->fillRect(rect, QColor(0xF0, 0xF0, 0xF0));
    p->setPen(QColor(0xB4, 0xB4, 0xB4));
    p->drawLine(rect.topRight(), rect.bottomRight());
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    const int ord = d->model->dataOrdinal(line);
    if (ord >= 0) {
        const int row = d->model->tableRow(line);
        const bool selected = d->model->isChecked(row);
        QRect textRect = rect.adjusted(1, 1, -1, -1);
        if (d->checkBoxes) {
            drawCheck(p, boxRect(rect), selected);
            textRect.setLeft(textRect.left() + 18);
        }
        QFont f = *hs.font;
        // Checked rows show their number in bold, dark red.
        f.setBold(selected);
        p->setFont(f);
        p->setPen(selected ? QColor(0x80, 0x00, 0x00) : *hs.textColor);
        d->texts.draw(p, f, textRect, Qt::AlignCenter, QString::number(ord + 1), false);
    }
    p->restore();
}

void IndicatorHeader::paintCorner(QPainter *p, const QRect &r) const
{
    const GridStyle hs = d->resolve({&d->styles.header});
    QStyleOptionHeader opt;
    opt.initFrom(this);
    opt.rect = r;
    opt.position = QStyleOptionHeader::OnlyOneSection;
    style()->drawControl(QStyle::CE_HeaderSection, &opt, p, this);
    QRect textRect = r;
    if (d->checkBoxes) {
        // Counts against every table row, not only the shown lines. Example: 5 of 12 checked gives
        // the partial mark, 12 of 12 gives the tick, and with no rows the tick is never drawn.
        const int n = d->model->checkedCount();
        const int total = d->model->table() ? d->model->table()->rowCount() : 0;
        drawCheck(p, boxRect(r), total > 0 && n == total, n > 0 && n < total);
        textRect.setLeft(textRect.left() + 18);
    }
    p->setFont(*hs.font);
    p->setPen(*hs.textColor);
    d->texts.draw(p, *hs.font, textRect, Qt::AlignCenter, QStringLiteral("序号"), false);
}

void IndicatorHeader::mousePressEvent(QMouseEvent *e)
{
    // Only data lines respond to a press.
    const int line = logicalIndexAt(e->position().toPoint());
    if (line < 0 || d->model->lineKind(line) != GridModel::DataLine)
        return;
    const int row = d->model->tableRow(line);
    const QRect cell(0, sectionViewportPosition(line), width(), sectionSize(line));
    // A press within 3 pixels around the tick box toggles only that row and leaves the other rows
    // checked as they are.
    if (d->checkBoxes && boxRect(cell).adjusted(-3, -3, 3, 3).contains(e->position().toPoint())) {
        d->model->setChecked(row, !d->model->isChecked(row));
        d->anchorLine = line;
        d->mouseSelecting = true;
        // Moves the current index to this line and keeps the current column. std::max gives column
        // 0 when there is no current index (column -1).
        d->view->setCurrentIndex(d->model->index(line, std::max(0, d->view->currentIndex().column())));
        d->mouseSelecting = false;
    } else {
        // A click on the number selects the row like a click on its cells.
        if (e->modifiers() & Qt::ControlModifier)
            d->model->setChecked(row, !d->model->isChecked(row));
        else
            d->model->setOnlyChecked(row);
        // A press beside the box makes this line the anchor for Shift in the view, the same as a
        // press on the tick box.
        d->anchorLine = line;
        d->mouseSelecting = true;
        d->view->setCurrentIndex(d->model->index(line, std::max(0, d->view->currentIndex().column())));
        d->mouseSelecting = false;
    }
    // Both the indicator and the cells repaint, since a tick changes the row's style.
    viewport()->update();
    d->view->viewport()->update();
}

// Empty, so QHeaderView's drag selection and section handling never run.
void IndicatorHeader::mouseReleaseEvent(QMouseEvent *) {}
void IndicatorHeader::mouseMoveEvent(QMouseEvent *) {}

// ---------------------------------------------------------------------------
// Footer

FooterBar::FooterBar(DataGrid::Private *d, QWidget *parent) : QWidget(parent), d(d)
{
    // paintEvent fills the whole widget itself.
    setAutoFillBackground(false);
}

QSize FooterBar::sizeHint() const
{
    // Two pixels above and below the row height, matching the 2-pixel insets of each footer cell.
    return QSize(100, d->effectiveRowHeight() + 4);
}

void FooterBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const GridStyle fs = d->resolve({&d->styles.footer});
    p.fillRect(rect(), *fs.background);
    p.setPen(QColor(0xB4, 0xB4, 0xB4));
    p.drawLine(0, 0, width(), 0);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QHeaderView *h = d->view->horizontalHeader();
    // origin is the top-left of the view's viewport in the footer's coordinates, mapped through
    // the grid widget. Adding the header's viewport positions lines footer cells up with their
    // columns under horizontal scrolling.
    const QPoint origin = d->view->viewport()->mapTo(d->q, QPoint(0, 0)) - pos();
    const int left = origin.x();
    const int right = left + d->view->viewport()->width();
    // Clipped to the viewport's width, so cells scrolled past the left edge or past the vertical
    // scroll bar are not drawn.
    p.setClipRect(QRect(left, 0, right - left, height()));
    p.setFont(*fs.font);
    for (int c = 0; c < h->count(); ++c) {
        if (h->isSectionHidden(c))
            continue;
        const int x = left + h->sectionViewportPosition(c);
        const int w = h->sectionSize(c);
        // Columns fully outside the visible span are skipped.
        if (x + w < left || x > right)
            continue;
        const QRect cell(x, 2, w, height() - 4);
        p.setPen(QColor(0xD0, 0xD0, 0xD0));
        // Each cell gets a light frame, whether or not it has a summary text.
        p.drawRect(cell.adjusted(1, 0, -2, -1));
        const QString text = d->model->footerText(c);
        if (text.isEmpty())
            continue;
        p.setPen(*fs.textColor);
        // The summary text takes its column's alignment, vertically centred and inset by 4 pixels
        // on each side.
        const Qt::Alignment a = d->model->alignmentOf(c) | Qt::AlignVCenter;
        const QRect tr = cell.adjusted(4, 0, -4, 0);
        d->texts.draw(&p, *fs.font, tr, int(a), text);
    }
}

// ---------------------------------------------------------------------------
// Cells

GridDelegate::GridDelegate(DataGrid::Private *d, QObject *parent) : QStyledItemDelegate(parent), d(d) {}

// Picture cells remembered as refused, at most (then forgotten all together).
constexpr int kMaxRefusedCellPictures = 1000;

// A picture cell holds the picture's bytes or the name of its file, read through the program's
// one picture rule: a file only inside the program's Print folder, as a template's. The rule
// keeps a decoded picture by its content, so a cell drawn again (another size after a column
// resize, another row with the same picture) is only scaled. A picture the rule refuses shows
// nothing, and is remembered so that no later paint reads it again.
static QPixmap cellImage(const QVariant &v, const QSize &size)
{
    if (v.isNull())
        return QPixmap();
    static QSet<QString> refused;   // window thread only
    QString key;   // the picture, whatever size it is drawn at
    QByteArray bytes;
    QString name;
    const QStringList folders{vpic::programPictureFolder()};
    // Bytes are keyed by hash and length, so equal bytes in different rows share one decode.
    if (v.typeId() == QMetaType::QByteArray) {
        bytes = v.toByteArray();
        key = QStringLiteral("vgrid:b:%1:%2").arg(qHash(bytes)).arg(bytes.size());
    } else {
        name = v.toString();
        vpic::PictureRefusal why = vpic::PictureRefusal::None;
        const QString path = vpic::templatePictureFile(name, folders, &why);
        if (path.isEmpty())
            return QPixmap();
        // The file's time and length in the key: a file changed since is read again.
        const QFileInfo fi(path);
        // Files are keyed by resolved path, modification time and size.
        key = QStringLiteral("vgrid:f:%1:%2:%3")
                  .arg(path, QString::number(fi.lastModified().toMSecsSinceEpoch()), QString::number(fi.size()));
    }
    // The sized key adds the target size, so QPixmapCache holds each scaled size apart. The
    // refused set uses the key without a size, so one refusal holds at every size.
    const QString sized = key + QStringLiteral(":%1x%2").arg(size.width()).arg(size.height());
    QPixmap pm;
    // A cache hit returns the pixmap, and a refused key returns an empty one. An entry that
    // QPixmapCache evicts is simply decoded again.
    if (QPixmapCache::find(sized, &pm) || refused.contains(key))
        return pm;
    vpic::PictureBudget budget;
    vpic::PictureRefusal why = vpic::PictureRefusal::None;
    QImage img;
    // name stays null only in the bytes case.
    if (name.isNull()) {
        img = budget.decode(bytes, &why);
    } else {
        const QByteArray data = vpic::readPictureInFolders(name, folders, &why);
        if (why == vpic::PictureRefusal::None)
            img = budget.decode(data, &why);
    }
    if (img.isNull()) {
        // When the set reaches its limit it is emptied, then the new refusal is added. Example:
        // the 1001st refusal leaves the set holding only itself.
        if (refused.size() >= kMaxRefusedCellPictures)
            refused.clear();
        refused.insert(key);
        return QPixmap();
    }
    // Scaled to fit inside the cell less 2 pixels each way while keeping the aspect ratio. It may
    // come out smaller in one dimension, and paint centres it.
    pm = QPixmap::fromImage(img.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    QPixmapCache::insert(sized, pm);
    return pm;
}

void GridDelegate::paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const
{
    GridModel *m = d->model;
    const int line = index.row();
    const int col = index.column();
    const QRect r = opt.rect;
    // A line is painted as one of three kinds: a group header (expand box, then the group text), a
    // group summary (the summary text for this column), or a data line (background, then content
    // by the column's editor kind).
    const GridModel::LineKind kind = m->lineKind(line);
    p->save();
    const GridStyle s = d->lineStyle(line);
    if (kind == GridModel::GroupLine) {
        p->fillRect(r, *s.background);
        const int g = m->groupOfLine(line);
        const int level = m->lineLevel(line);
        // An 11-pixel box indented 16 pixels per level, the same place mousePressEvent hit-tests.
        const QRect box(r.x() + 4 + level * 16, r.y() + (r.height() - 11) / 2, 11, 11);
        p->setPen(QColor(0x80, 0x80, 0x80));
        p->setBrush(Qt::white);
        p->drawRect(box.adjusted(0, 0, -1, -1));
        p->setPen(Qt::black);
        p->drawLine(box.x() + 2, box.center().y(), box.right() - 2, box.center().y());
        // The minus is always drawn. A collapsed group adds the vertical stroke that turns it into
        // a plus.
        if (!m->isGroupExpanded(g))
            p->drawLine(box.center().x(), box.y() + 2, box.center().x(), box.bottom() - 2);
        p->setFont(*s.font);
        p->setPen(*s.textColor);
        const QRect tr(box.right() + 6, r.y(), r.right() - box.right() - 8, r.height());
        d->texts.draw(p, *s.font, tr, Qt::AlignLeft | Qt::AlignVCenter, m->groupText(g));
        p->restore();
        return;
    }
    const GridColumn &c = m->column(col);
    const Qt::Alignment align = m->alignmentOf(col) | Qt::AlignVCenter;
    if (kind == GridModel::GroupFooterLine) {
        p->fillRect(r, *s.background);
        const QString text = m->cellText(line, col);
        if (!text.isEmpty()) {
            p->setFont(*s.font);
            p->setPen(*s.textColor);
            const QRect tr = r.adjusted(4, 0, -4, 0);
            d->texts.draw(p, *s.font, tr, int(align), text);
        }
        p->restore();
        return;
    }
    const int row = m->tableRow(line);
    p->fillRect(r, *s.background);
    const QVariant v = m->rawValue(row, col);
    switch (c.editor) {
    case EditorKind::CheckBox:
        // The raw value is coerced to a boolean, so any representation the coercion accepts ticks
        // the box.
        drawCheck(p, centredBox(r), vdb::coerce(v, vdb::FieldType::Bool).toBool());
        break;
    case EditorKind::Image: {
        // The picture is drawn centred, or nothing when it is refused or missing.
        const QPixmap pm = cellImage(v, r.size() - QSize(2, 2));
        if (!pm.isNull())
            p->drawPixmap(QRect(QPoint(r.x() + (r.width() - pm.width()) / 2, r.y() + (r.height() - pm.height()) / 2), pm.size()), pm);
        break;
    }
    default: {
        QRect tr = r.adjusted(4, 0, -4, 0);
        // A decoration icon of at most 16 pixels goes before the text, which then starts 4 pixels
        // after it.
        if (c.editor == EditorKind::ImageCombo) {
            const QIcon icon = m->data(index, Qt::DecorationRole).value<QIcon>();
            if (!icon.isNull()) {
                const int sz = std::min(16, r.height() - 2);
                const QRect ir(tr.x(), r.y() + (r.height() - sz) / 2, sz, sz);
                icon.paint(p, ir);
                tr.setLeft(ir.right() + 4);
            }
        }
        const QString text = m->rowText(row, col);
        QString shown;
        if (!text.isEmpty()) {
            p->setFont(*s.font);
            p->setPen(*s.textColor);
            // texts.draw returns the string actually drawn, which differs from text when it was
            // cut to fit tr.
            shown = d->texts.draw(p, *s.font, tr, int(align), text);
        }
        if (c.editor != EditorKind::ImageCombo) {
            // The cell shows its text alone: kept with what the view keeps of the cell.
            d->paintedText = text;
            d->textPainted = true;
            // paintedCut holds the cut form only when it differs from the text. Check-box and
            // picture cells leave textPainted false, so refreshCells repaints them on any value
            // change.
            d->paintedCut = shown != text ? shown : QString();
            if (shown != text) {
                d->paintedFont = *s.font;
                d->paintedWidth = tr.width();
            }
        }
        break;
    }
    }
    // The focused cell gets a dotted frame, which is why focus is a look bit in cellLook.
    if (opt.state & QStyle::State_HasFocus) {
        QPen pen(QColor(0x40, 0x40, 0x40));
        pen.setStyle(Qt::DotLine);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        p->drawRect(r.adjusted(0, 0, -1, -1));
    }
    p->restore();
}

QSize GridDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const QFontMetrics fm(*d->resolve({&d->styles.content}).font);
    // The width is the formatted text's advance plus 10 pixels in the content font, and the height
    // is the common row height.
    return QSize(fm.horizontalAdvance(d->model->cellText(index.row(), index.column())) + 10,
                 d->effectiveRowHeight());
}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const GridColumn &c = d->model->column(index.column());
    QWidget *w = nullptr;
    switch (c.editor) {
    // Check-box, picture and None columns get no editor. Check boxes flip in editorEvent instead.
    case EditorKind::CheckBox:
    case EditorKind::Image:
    case EditorKind::None:
        return nullptr;
    case EditorKind::Currency: {
        auto *e = new QLineEdit(parent);
        auto *v = new QDoubleValidator(e);
        v->setNotation(QDoubleValidator::StandardNotation);
        v->setDecimals(c.decimals >= 0 ? c.decimals : 2);
        v->setLocale(QLocale::c());
        e->setValidator(v);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        w = e;
        break;
    }
    case EditorKind::Date: {
        auto *e = new QDateEdit(parent);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        w = e;
        break;
    }
    case EditorKind::ImageCombo: {
        auto *e = new QComboBox(parent);
        for (const ImageComboItem &it : c.imageItems)
            e->addItem(it.imageIndex >= 0 ? c.images.value(it.imageIndex) : QIcon(), it.text, it.value);
        w = e;
        break;
    }
    case EditorKind::Combo: {
        auto *e = new QComboBox(parent);
        // The combo is editable, so a value outside the list can be typed and is stored as text.
        e->setEditable(true);
        e->addItems(c.comboItems);
        w = e;
        break;
    }
    case EditorKind::Popup:
    case EditorKind::Calc: {
        auto *e = new ButtonEdit(parent);
        if (c.editor == EditorKind::Calc)
            e->edit()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // A persistent index follows the cell if rows move while the editor stays open.
        const QPersistentModelIndex pi(index);
        connect(e, &ButtonEdit::dropDown, this, [this, e, pi]() { d->openPopup(e, pi); });
        w = e;
        break;
    }
    case EditorKind::Text:
    default: {
        auto *e = new QLineEdit(parent);
        e->setFrame(false);
        w = e;
        break;
    }
    }
    // Every editor takes the content font and fills its background, so the painted cell does not
    // show through.
    w->setFont(*d->resolve({&d->styles.content}).font);
    w->setAutoFillBackground(true);
    return w;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const GridColumn &c = d->model->column(index.column());
    const QVariant v = d->model->rawValue(d->model->tableRow(index.row()), index.column());
    if (auto *e = qobject_cast<QDateEdit *>(editor)) {
        // A date-time opens on its date, and an invalid or missing date opens on today.
        const QDate date = v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        e->setDate(date.isValid() ? date : QDate::currentDate());
    } else if (auto *e = qobject_cast<QComboBox *>(editor)) {
        if (c.editor == EditorKind::ImageCombo) {
            int at = -1;
            // Items match by their data or by its string form, and the last match wins. Example: a
            // stored "2" matches an item whose data is the int 2. With no match, the combo has no
            // current item.
            for (int i = 0; i < e->count(); ++i)
                if (e->itemData(i) == v || e->itemData(i).toString() == v.toString())
                    at = i;
            e->setCurrentIndex(at);
        } else {
            e->setCurrentText(v.toString());
        }
    } else if (auto *e = qobject_cast<ButtonEdit *>(editor)) {
        // Calc cells show the number with 15 significant digits. Example: 0.30000000000000004
        // shows as 0.3. Popup cells show the model's formatted text.
        e->edit()->setText(c.editor == EditorKind::Calc && !v.isNull() ? QString::number(v.toDouble(), 'g', 15)
                                                                        : d->model->rowText(d->model->tableRow(index.row()), index.column()));
        e->edit()->selectAll();
    } else if (auto *e = qobject_cast<QLineEdit *>(editor)) {
        if (c.editor == EditorKind::Currency && !v.isNull()) {
            const int dec = c.decimals >= 0 ? c.decimals : 2;
            // Currency shows fixed decimals. Example: 1234.5 with 2 decimals shows as 1234.50.
            e->setText(QString::number(v.toDouble(), 'f', dec));
        } else {
            e->setText(v.toString());
        }
        e->selectAll();
    }
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    const GridColumn &c = d->model->column(index.column());
    QVariant v;
    if (auto *e = qobject_cast<QDateEdit *>(editor)) {
        v = e->date();
    } else if (auto *e = qobject_cast<QComboBox *>(editor)) {
        v = c.editor == EditorKind::ImageCombo ? e->currentData() : QVariant(e->currentText());
    } else if (auto *e = qobject_cast<ButtonEdit *>(editor)) {
        // A value picked in a popup wins over whatever text the line edit holds.
        if (e->picked) {
            v = e->pickedValue;
        } else if (c.editor == EditorKind::Calc) {
            double x;
            // Blank text clears the value. An expression is evaluated, and one that cannot be read
            // leaves the cell as it was.
            if (e->edit()->text().trimmed().isEmpty())
                v = QVariant();
            else if (evaluateExpression(e->edit()->text(), &x))
                v = x;
            else
                return;   // not a number: the cell keeps its value
        } else {
            v = e->edit()->text();
        }
    } else if (auto *e = qobject_cast<QLineEdit *>(editor)) {
        const QString t = e->text();
        if (c.editor == EditorKind::Currency) {
            bool ok = false;
            // Commas are removed as thousands separators before parsing. Example: "1,234.50" gives
            // 1234.5. Blank text clears the value, and text that does not parse returns without
            // setData.
            const double x = QString(t).remove(QLatin1Char(',')).trimmed().toDouble(&ok);
            v = t.trimmed().isEmpty() ? QVariant() : (ok ? QVariant(x) : QVariant());
            if (!ok && !t.trimmed().isEmpty())
                return;
        } else {
            v = t;
        }
    } else {
        // Any other editor type stores nothing.
        return;
    }
    model->setData(index, v, Qt::EditRole);
}

void GridDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &opt, const QModelIndex &) const
{
    editor->setGeometry(opt.rect);
}

bool GridDelegate::editorEvent(QEvent *e, QAbstractItemModel *model, const QStyleOptionViewItem &opt, const QModelIndex &index)
{
    const GridColumn &c = d->model->column(index.column());
    // Applies only to editable check-box columns; the rest go to QStyledItemDelegate.
    if (c.editor == EditorKind::CheckBox && d->model->isEditable(index.row(), index.column())) {
        bool toggle = false;
        if (e->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(e);
            // A left release within 3 pixels around the centred box counts as a toggle. A press
            // does not, so the press still moves the current cell.
            toggle = me->button() == Qt::LeftButton && centredBox(opt.rect).adjusted(-3, -3, 3, 3).contains(me->position().toPoint());
        } else if (e->type() == QEvent::KeyPress) {
            toggle = static_cast<QKeyEvent *>(e)->key() == Qt::Key_Space;
        }
        if (toggle) {
            // Reads and writes CheckStateRole, flipping the state the model reports.
            const bool on = model->data(index, Qt::CheckStateRole).toInt() == Qt::Checked;
            model->setData(index, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return true;
        }
        // A double click is reported as handled, so it opens nothing.
        return e->type() == QEvent::MouseButtonDblClick;
    }
    return QStyledItemDelegate::editorEvent(e, model, opt, index);
}

bool GridDelegate::eventFilter(QObject *obj, QEvent *e)
{
    // With enterMovesNext, Return or Enter in an editor commits it and asks the view to move on to
    // the next item, ahead of QStyledItemDelegate's own key handling.
    if (e->type() == QEvent::KeyPress && d->enterMovesNext) {
        auto *ke = static_cast<QKeyEvent *>(e);
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            if (auto *w = qobject_cast<QWidget *>(obj)) {
                emit commitData(w);
                emit closeEditor(w, QAbstractItemDelegate::EditNextItem);
                return true;
            }
        }
    }
    // A key that reaches a drop-down editor's inner line edit belongs to the editor widget.
    return QStyledItemDelegate::eventFilter(obj, e);
}

void GridDelegate::acceptEditor(QWidget *editor)
{
    // Commits, then closes with no hint, so the current cell stays where it is.
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

void GridDelegate::dropEditor(QWidget *editor)
{
    // Closes without committing, so the cell keeps its value.
    emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

// ---------------------------------------------------------------------------
// ButtonEdit

ButtonEdit::ButtonEdit(QWidget *parent) : QWidget(parent)
{
    // The line edit takes all the room left by the 18-pixel arrow button.
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_button = new QToolButton(this);
    m_button->setText(QStringLiteral("▾"));
    // The button takes no focus, so a click on it leaves focus in the line edit.
    m_button->setFocusPolicy(Qt::NoFocus);
    m_button->setCursor(Qt::ArrowCursor);
    m_button->setFixedWidth(18);
    l->addWidget(m_edit, 1);
    l->addWidget(m_button);
    // Focus given to the widget goes to the line edit, and the delegate reads and writes the line
    // edit's text.
    setFocusProxy(m_edit);
    m_edit->installEventFilter(this);
    connect(m_button, &QToolButton::clicked, this, &ButtonEdit::dropDown);
}

bool ButtonEdit::eventFilter(QObject *obj, QEvent *e)
{
    if (obj == m_edit && e->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(e);
        // F4 or Alt+Down opens the drop-down, the same as the button.
        if (ke->key() == Qt::Key_F4 || (ke->key() == Qt::Key_Down && (ke->modifiers() & Qt::AltModifier))) {
            emit dropDown();
            return true;
        }
    }
    return QWidget::eventFilter(obj, e);
}

// ---------------------------------------------------------------------------
// Popups: pickers of popup columns and the calculator pad

void DataGrid::Private::openPopup(QWidget *editorWidget, const QModelIndex &index)
{
    auto *editor = qobject_cast<ButtonEdit *>(editorWidget);
    if (!editor || !index.isValid())
        return;
    // Only one popup is open at a time: an open one is closed first.
    if (popup)
        popup->close();
    const int col = index.column();
    const GridColumn &c = model->column(col);
    // A Qt::Popup frame owned by the grid and deleted when it closes.
    auto *frame = new QFrame(q, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    // QPointer captures let the callbacks run safely after the editor or frame has gone, for
    // example when the view closed the editor first.
    QPointer<ButtonEdit> ed(editor);
    QPointer<QFrame> fr(frame);
    GridDelegate *dg = delegate;

    if (c.editor == EditorKind::Calc) {
        auto *grid = new QGridLayout;
        grid->setSpacing(2);
        // Twenty keys in five rows of four.
        const char *keys[] = {"7", "8", "9", "/", "4", "5", "6", "*", "1", "2", "3", "-",
                              "0", ".", "=", "+", "C", "←", "(", ")"};
        for (int i = 0; i < 20; ++i) {
            auto *b = new QPushButton(QString::fromUtf8(keys[i]), frame);
            b->setFixedSize(34, 26);
            b->setFocusPolicy(Qt::NoFocus);
            grid->addWidget(b, i / 4, i % 4);
            const QString k = QString::fromUtf8(keys[i]);
            // Connected with the frame as context, so the handlers go when the frame is deleted.
            QObject::connect(b, &QPushButton::clicked, frame, [ed, fr, k, dg]() {
                if (!ed)
                    return;
                QLineEdit *le = ed->edit();
                // C clears the text, and the arrow deletes one character back.
                if (k == QLatin1String("C")) {
                    le->clear();
                } else if (k == QStringLiteral("←")) {
                    le->backspace();
                } else if (k == QLatin1String("=")) {
                    double x;
                    // = evaluates the text. On success it writes the result, closes the popup, and
                    // commits and closes the editor. An expression that cannot be read leaves the
                    // text and the popup as they are.
                    if (evaluateExpression(le->text(), &x)) {
                        le->setText(QString::number(x, 'g', 15));
                        if (fr)
                            fr->close();
                        dg->acceptEditor(ed);
                    }
                } else {
                    // A typed key replaces selected text, as setEditorData selects all text when
                    // the editor opens.
                    if (le->hasSelectedText())
                        le->del();
                    le->insert(k);
                }
            });
        }
        layout->addLayout(grid);
    } else {
        // A column without a popup callback shows no frame.
        if (!c.popup) {
            frame->deleteLater();
            return;
        }
        PopupRequest req;
        req.grid = q;
        // The picker gets the table row, not the view line, together with the raw value and the
        // text typed so far.
        req.row = model->tableRow(index.row());
        req.column = col;
        req.field = c.field;
        req.value = model->rawValue(req.row, col);
        req.text = editor->edit()->text();
        // accept closes the frame and marks the editor as picked, so setModelData stores the value
        // rather than reading the text back. Then it commits and closes the editor.
        req.accept = [ed, fr, dg](const QVariant &v) {
            if (fr)
                fr->close();
            if (!ed)
                return;
            ed->picked = true;
            ed->pickedValue = v;
            ed->edit()->setText(v.toString());
            dg->acceptEditor(ed);
        };
        // close closes the frame and drops the editor without committing.
        req.close = [ed, fr, dg]() {
            if (fr)
                fr->close();
            if (ed)
                dg->dropEditor(ed);
        };
        // A null picker means nothing is shown and the frame is deleted.
        QWidget *picker = c.popup(req);
        if (!picker) {
            frame->deleteLater();
            return;
        }
        picker->setParent(frame);
        layout->addWidget(picker);
        // Sizes come from the column, or default to at least 300 pixels (or the column's width if
        // wider) by 260.
        const int w = c.popupWidth > 0 ? c.popupWidth : std::max(300, view->columnWidth(col));
        const int h = c.popupHeight > 0 ? c.popupHeight : 260;
        frame->resize(w, h);
    }
    const QRect cell = view->visualRect(index);
    // The popup opens one pixel below the cell's bottom-left corner.
    QPoint pos = view->viewport()->mapToGlobal(cell.bottomLeft() + QPoint(0, 1));
    frame->move(pos);
    // Kept so the next openPopup can close this one.
    popup = frame;
    frame->show();
    // Focus goes to the widget inside the frame that was given focus, if any.
    if (QWidget *f = frame->focusWidget())
        f->setFocus();
}

} // namespace vgrid
