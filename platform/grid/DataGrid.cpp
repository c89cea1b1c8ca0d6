/*
 * Provides a data-grid widget that puts a GridTableView over a GridModel, with an IndicatorHeader
 * for row numbers and ticks, a GridDelegate, a FooterBar and the view's corner button used as a
 * tick-all box. All parts share one Private object that holds styles, flags and the bulk-update
 * state. Setters first change the model's columns or state, then applyColumns, applyLook or
 * applySpans carry those changes into the Qt header and view. onCurrentChanged and the
 * tableCursorMoved handler keep the focused line and the table's cursor in step, and the syncing
 * flag stops the two from driving each other in a loop. beginUpdate and endUpdate nest; during an
 * update the first held-back model change freezes the row-reading parts, and endUpdate releases
 * and refreshes them only when that happened.
 */
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridFormat.h"
#include "platform/grid/GridParts.h"
#include "platform/ui/WindowHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vgrid {

// ---------------------------------------------------------------------------
// Private: look and columns

void DataGrid::Private::applyLook()
{
    // The model is told first. cornerLook reads the model's lookGeneration, and updateCorner
    // repaints the corner when that value differs from what was last painted.
    model->lookChanged();
    const GridStyle content = resolve({&styles.content});
    view->setFont(*content.font);
    const GridStyle header = resolve({&styles.header});
    QHeaderView *h = view->horizontalHeader();
    h->setFont(*header.font);
    QPalette hp = h->palette();
    hp.setColor(QPalette::ButtonText, *header.textColor);
    hp.setColor(QPalette::WindowText, *header.textColor);
    h->setPalette(hp);
    const int rh = effectiveRowHeight();
    // The header is at least 4 pixels taller than a row and 10 pixels taller than its font.
    // Example: a 24-pixel row and a 17-pixel font give max(28, 27) = 28.
    h->setFixedHeight(std::max(rh + 4, QFontMetrics(*header.font).height() + 10));
    // Row-number sections get the row height both as their default and as their minimum size.
    indicator->setDefaultSectionSize(rh);
    indicator->setMinimumSectionSize(rh);
    indicator->setVisible(indicatorVisible);
    // Select-all is turned off; presses on the corner are handled in eventFilter instead.
    view->setCornerButtonEnabled(false);
    footer->setFixedHeight(rh + 6);
    view->doItemsLayout();
    view->viewport()->update();
    if (corner)
        corner->update();
    updateFooter();
}

void DataGrid::Private::applyColumns()
{
    QHeaderView *h = view->horizontalHeader();
    // Hidden columns keep their stored width, and only visible columns are resized to it.
    for (int c = 0; c < model->columnCountRaw(); ++c) {
        const GridColumn &col = model->column(c);
        view->setColumnHidden(c, !col.visible);
        if (col.visible)
            h->resizeSection(c, col.width);
    }
    h->setSortIndicatorShown(model->sortColumn() >= 0);
    if (model->sortColumn() >= 0)
        h->setSortIndicator(model->sortColumn(), model->sortOrder());
    applySpans();
    updateFooter();
}

void DataGrid::Private::applySpans()
{
    // Old spans are cleared first so that no span remains on a line that is no longer a group
    // line.
    view->clearSpans();
    if (!model->isGrouped() || model->columnCountRaw() < 2)
        return;
    const int n = model->rowCount();
    // Each group line becomes one cell that spans every column.
    for (int l = 0; l < n; ++l)
        if (model->lineKind(l) == GridModel::GroupLine)
            view->setSpan(l, 0, 1, model->columnCountRaw());
}

void DataGrid::Private::freezeRowParts()
{
    // Works only inside beginUpdate/endUpdate and only once per update. beginUpdate resets frozen,
    // and endUpdate reads it to learn whether anything changed.
    if (updateCount == 0 || frozen)
        return;
    frozen = true;
    // The cells and the row numbers are held without the repaint of all of them that
    // setUpdatesEnabled(true) makes: at the end only what changed of them is repainted.
    for (QWidget *part : heldParts())
        part->setAttribute(Qt::WA_UpdatesDisabled, true);
    // The footer uses setUpdatesEnabled instead, so it is repainted as a whole when endUpdate
    // turns updates back on.
    footer->setUpdatesEnabled(false);
}

QVector<QWidget *> DataGrid::Private::heldParts() const
{
    QVector<QWidget *> parts{view->viewport(), indicator->viewport()};
    if (corner)
        parts << corner;
    return parts;
}

qint64 DataGrid::Private::cornerLook() const
{
    // the header style its caption is drawn in changes with the grid's look
    const qint64 look = qint64(model->lookGeneration()) << 3;
    if (!checkBoxes)
        return look;
    const int n = model->checkedCount();
    const int total = model->table() ? model->table()->rowCount() : 0;
    return look | 1 | (total > 0 && n == total ? 2 : 0) | (n > 0 && n < total ? 4 : 0);
}

void DataGrid::Private::updateCorner()
{
    // The corner is not opaque: its repaint paints the widgets under it too. Repainted when
    // its tick-all box shows another state than painted, or the grid's look changed.
    if (!corner || !corner->updatesEnabled())
        return;
    // Compared with the value and size that eventFilter recorded at the last on-screen paint.
    if (cornerShown != cornerLook() || cornerShownSize != corner->size())
        corner->update();
}

void DataGrid::Private::updateFooter()
{
    // footerMode 1 always shows the footer and 0 always hides it. -1 shows it only when the model
    // has footer summaries.
    const bool show = footerMode == 1 || (footerMode == -1 && model->hasFooterSummaries());
    footer->setVisible(show);
    footer->update();
}

void DataGrid::Private::focusLine(int line, int col, bool select)
{
    if (line < 0 || line >= model->rowCount())
        return;
    // A missing or hidden column falls back to the current column, and then to the first visible
    // column. If every column is hidden, nothing is focused.
    if (col < 0 || col >= model->columnCountRaw() || view->isColumnHidden(col)) {
        col = view->currentIndex().isValid() ? view->currentIndex().column() : -1;
        if (col < 0 || view->isColumnHidden(col)) {
            col = 0;
            while (col < model->columnCountRaw() && view->isColumnHidden(col))
                ++col;
        }
    }
    if (col >= model->columnCountRaw())
        return;
    // Selecting a data line ticks only its row and makes that line the anchor. Other kinds of line
    // leave the ticks unchanged.
    if (select && model->lineKind(line) == GridModel::DataLine) {
        model->setOnlyChecked(model->tableRow(line));
        anchorLine = line;
    }
    // Setting mouseSelecting makes onCurrentChanged leave the ticks alone. The old value is
    // restored so that a caller which had already set it keeps it.
    const bool old = mouseSelecting;
    mouseSelecting = true;   // ticks are set here, not by the focus change
    view->setCurrentIndex(model->index(line, col));
    mouseSelecting = old;
    // The view repaints the cells the focus left and entered; changed ticks repaint the rows.
    view->scrollTo(model->index(line, col));
}

void DataGrid::Private::onCurrentChanged(const QModelIndex &current, const QModelIndex &)
{
    const int line = current.isValid() ? current.row() : -1;
    const int row = model->tableRow(line);
    // The ticks stay unchanged while the focus is following the table (syncing) or while the
    // caller is setting the ticks itself (mouseSelecting).
    if (row >= 0 && !syncing && !mouseSelecting) {
        // Keyboard moves select the focused row, unless Ctrl is held.
        if (!(QApplication::keyboardModifiers() & Qt::ControlModifier)) {
            model->setOnlyChecked(row);
            anchorLine = line;
        }
    }
    // The table's cursor follows the focused row.
    vdb::MemTable *t = model->table();
    if (row >= 0 && t && !syncing && t->recNo() != row) {
        // With syncing set, the tableCursorMoved signal that moveTo may raise is ignored, so the
        // focus is not moved a second time.
        syncing = true;
        t->moveTo(row);
        syncing = false;
    }
    // setTable sets lastRow to -2, which no row value matches, so the first focus change after a
    // new table always emits, even when it emits -1.
    if (row != lastRow) {
        lastRow = row;
        emit q->currentRowChanged(row);
    }
}

// ---------------------------------------------------------------------------
// DataGrid

DataGrid::DataGrid(QWidget *parent) : QWidget(parent), d(new Private)
{
    d->q = this;
    d->styles = GridStyles();
    d->emptyText = QStringLiteral("提示：当前没有可显示的数据！");
    d->model = new GridModel(this);
    // The view, indicator, delegate and footer all take the Private pointer and read the shared
    // state through it.
    d->view = new GridTableView(d.get(), this);
    d->indicator = new IndicatorHeader(d.get(), d->view);
    d->view->setVerticalHeader(d->indicator);
    d->delegate = new GridDelegate(d.get(), this);
    d->view->setItemDelegate(d->delegate);
    d->view->setModel(d->model);
    d->footer = new FooterBar(d.get(), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(d->view, 1);
    layout->addWidget(d->footer);
    // Giving focus to the grid gives it to the table view.
    setFocusProxy(d->view);

    QHeaderView *h = d->view->horizontalHeader();
    h->setSectionsClickable(true);
    h->setHighlightSections(false);
    h->setStretchLastSection(false);
    h->setDefaultAlignment(Qt::AlignCenter);
    h->setMinimumSectionSize(16);

    // The corner button carries the indicator's header: "序号" and the tick-all box.
    for (QAbstractButton *b : d->view->findChildren<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly)) {
        // If the view had more than one direct button child, the last one found would be used. The
        // filter paints the corner and takes its clicks.
        d->corner = b;
        b->installEventFilter(this);
    }

    // Neither the captions nor the row numbers show the focused cell (no highlighted sections):
    // the focus moving repaints nothing of them.
    QObject::disconnect(d->view->selectionModel(), &QItemSelectionModel::currentChanged, h, nullptr);
    QObject::disconnect(d->view->selectionModel(), &QItemSelectionModel::currentChanged, d->indicator, nullptr);
    connect(d->view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &c, const QModelIndex &p) { d->onCurrentChanged(c, p); });
    connect(h, &QHeaderView::sectionClicked, this, [this](int col) {
        if (!d->sortingEnabled || col < 0 || col >= d->model->columnCountRaw())
            return;
        // A Ctrl-click on a caption clears the sort instead of sorting.
        if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
            clearSort();
            return;
        }
        // Clicking the column already sorted ascending sorts it descending; any other click sorts
        // ascending.
        const Qt::SortOrder o = d->model->sortColumn() == col && d->model->sortOrder() == Qt::AscendingOrder
                                    ? Qt::DescendingOrder
                                    : Qt::AscendingOrder;
        sortByColumn(col, o);
    });
    connect(h, &QHeaderView::sectionResized, this, [this](int col, int, int w) {
        // The width is kept in the model so that applyColumns can restore it. Zero widths, as when
        // a section is hidden, are not stored.
        if (col >= 0 && col < d->model->columnCountRaw() && w > 0) {
            d->model->columnRef(col).width = w;
            emit columnResized(col, w);
        }
        d->footer->update();
    });
    connect(d->model, &GridModel::cellEdited, this, &DataGrid::cellEdited);
    connect(d->model, &GridModel::summariesChanged, d->footer, qOverload<>(&QWidget::update));
    connect(d->model, &GridModel::checksChanged, this, [this]() {
        // A change in the ticks repaints the row numbers and the cells, and checks whether the
        // tick-all box needs repainting.
        d->indicator->refreshLines();
        d->view->refreshCells();
        d->updateCorner();
        emit checkedRowsChanged();
    });
    connect(d->model, &GridModel::modelAboutToBeReset, this, [this]() {
        // The focused table row and column are saved so that linesRebuilt can focus the same row
        // again after the reset.
        const QModelIndex c = d->view->currentIndex();
        d->restoreRow = c.isValid() ? d->model->tableRow(c.row()) : -1;
        d->restoreCol = c.isValid() ? c.column() : -1;
        // New rows under the same columns: the header's captions stay, and its reset need not
        // paint them again (a page turn, a refresh, the lines of another bill).
        QWidget *captions = d->view->horizontalHeader()->viewport();
        // The captions are held only when the model is resetting rows and they are not held
        // already.
        if (d->model->isResettingRows() && captions->updatesEnabled()) {
            captions->setAttribute(Qt::WA_UpdatesDisabled, true);
            d->captionsHeld = true;
        }
    });
    connect(d->model, &GridModel::linesRebuilt, this, [this]() {
        if (d->captionsHeld) {
            // The header lays its sections out again after a reset, and repaints all of them:
            // the same sections, the same widths. Laid out now, while its paint is held.
            d->captionsHeld = false;
            QHeaderView *h = d->view->horizontalHeader();
            h->doItemsLayout();
            h->viewport()->setAttribute(Qt::WA_UpdatesDisabled, false);
        }
        d->applySpans();
        d->updateFooter();
        // Focus is restored only outside a bulk update, because endUpdate moves the focus itself.
        // The syncing flag keeps the restore from moving the table cursor or changing the ticks.
        if (d->updateCount == 0 && d->restoreRow >= 0) {
            const int line = d->model->lineOfRow(d->restoreRow);
            if (line >= 0) {
                d->syncing = true;
                d->focusLine(line, d->restoreCol, false);
                d->syncing = false;
            }
        }
        // Cleared in every case so that a later rebuild does not restore a stale row.
        d->restoreRow = -1;
        d->updateCorner();
    });
    connect(d->model, &GridModel::tableCursorMoved, this, [this](int row) {
        // Ignored while the grid itself is moving the cursor. During a bulk update it is also
        // ignored, and endUpdate catches up afterwards.
        if (d->syncing || d->updateCount > 0)
            return;
        const int line = d->model->lineOfRow(row);
        // Nothing changes when the row has no line or is already focused.
        if (line < 0 || line == d->view->currentIndex().row())
            return;
        d->syncing = true;
        d->focusLine(line, -1, false);
        d->syncing = false;
    });
    // The model reports a change it held back during its update, which freezes the row parts.
    connect(d->model, &GridModel::changeHeldBack, this, [this]() { d->freezeRowParts(); });
    connect(d->model, &QAbstractItemModel::rowsInserted, this, [this]() { d->updateCorner(); });
    connect(d->model, &QAbstractItemModel::rowsRemoved, this, [this]() { d->updateCorner(); });

    d->applyLook();
}

DataGrid::~DataGrid()
{
    if (d->popup)
        d->popup->close();
    // The table is detached from the model before the parts are deleted.
    d->model->setTable(nullptr);
    // The parts read the private data while they go: delete them before it.
    if (d->corner)
        d->corner->removeEventFilter(this);
    delete d->view;
    delete d->footer;
    // The pointers are cleared so that nothing reading Private later finds deleted widgets.
    d->view = nullptr;
    d->footer = nullptr;
    d->corner = nullptr;
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d->corner) {
        if (event->type() == QEvent::Paint) {
            // Only paints made on screen are recorded, so that updateCorner compares against what
            // is really shown.
            if (d->corner->updatesEnabled()) {   // on screen, not a grab while held back
                d->cornerShown = d->cornerLook();
                d->cornerShownSize = d->corner->size();
            }
            QPainter p(d->corner);
            // The indicator draws the corner, and returning true skips the button's own painting.
            d->indicator->paintCorner(&p, d->corner->rect());
            return true;
        }
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
            if (d->checkBoxes) {
                const int total = d->model->table() ? d->model->table()->rowCount() : 0;
                // A click ticks every row, unless every row is already ticked, in which case it
                // unticks them all. With no rows it calls setAllChecked(true).
                setAllChecked(!(total > 0 && d->model->checkedCount() == total));
            }
            return true;
        }
        // The release is swallowed like the press, so the button never sees a complete click.
        if (event->type() == QEvent::MouseButtonRelease)
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- data ----

void DataGrid::setTable(vdb::MemTable *table)
{
    closePopup();
    // -2 forces the next focus change to emit currentRowChanged.
    d->lastRow = -2;
    d->model->setTable(table);
    d->applyColumns();
}

vdb::MemTable *DataGrid::table() const
{
    return d->model->table();
}

// ---- columns ----

void DataGrid::setColumns(const QVector<GridColumn> &columns)
{
    closePopup();
    d->model->setColumns(columns);
    d->applyColumns();
}

void DataGrid::addColumn(const GridColumn &column)
{
    d->model->addColumn(column);
    d->applyColumns();
}

void DataGrid::addReadOnlyTextColumn(const QString &field, const QString &caption, int width)
{
    GridColumn c = GridColumn::text(field, caption, width, true);
    c.headerCentered = true;
    addColumn(c);
}

void DataGrid::clearColumns()
{
    setColumns({});
}

int DataGrid::columnCount() const
{
    return d->model->columnCountRaw();
}

const GridColumn &DataGrid::column(int column) const
{
    return d->model->column(column);
}

QVector<GridColumn> DataGrid::columns() const
{
    QVector<GridColumn> out;
    for (int i = 0; i < columnCount(); ++i)
        out << d->model->column(i);
    return out;
}

int DataGrid::columnIndex(const QString &field) const
{
    // Fields are compared case-insensitively and the first match wins; -1 means no column has the
    // field.
    for (int i = 0; i < columnCount(); ++i)
        if (d->model->column(i).field.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void DataGrid::setColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= columnCount())
        return;
    d->model->columnRef(column).visible = visible;
    d->view->setColumnHidden(column, !visible);
    // A column shown again gets back the width stored in the model.
    if (visible)
        d->view->horizontalHeader()->resizeSection(column, d->model->column(column).width);
    d->footer->update();
}

bool DataGrid::isColumnVisible(int column) const
{
    return column >= 0 && column < columnCount() && d->model->column(column).visible;
}

void DataGrid::setColumnWidth(int column, int width)
{
    if (column < 0 || column >= columnCount())
        return;
    d->model->columnRef(column).width = width;
    d->view->horizontalHeader()->resizeSection(column, width);
}

int DataGrid::columnWidth(int column) const
{
    return column >= 0 && column < columnCount() ? d->model->column(column).width : 0;
}

QVector<int> DataGrid::visibleColumns() const
{
    QVector<int> out;
    QHeaderView *h = d->view->horizontalHeader();
    // Walks the header's visual positions, so the logical indices come back in the order they
    // appear on screen.
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (c >= 0 && c < columnCount() && d->model->column(c).visible)
            out << c;
    }
    return out;
}

void DataGrid::setImageComboItems(int column, const QVector<ImageComboItem> &items, const QList<QIcon> &images)
{
    if (column < 0 || column >= columnCount())
        return;
    GridColumn &c = d->model->columnRef(column);
    c.imageItems = items;
    // An empty image list keeps the images the column already has.
    if (!images.isEmpty())
        c.images = images;
    d->view->viewport()->update();
}

void DataGrid::setComboItems(int column, const QStringList &items)
{
    if (column >= 0 && column < columnCount())
        d->model->columnRef(column).comboItems = items;
}

void DataGrid::setPopup(int column, const PopupFactory &factory, int width, int height)
{
    if (column < 0 || column >= columnCount())
        return;
    GridColumn &c = d->model->columnRef(column);
    c.popup = factory;
    c.popupWidth = width;
    c.popupHeight = height;
}

void DataGrid::setColumnReadOnly(int column, bool readOnly)
{
    if (column >= 0 && column < columnCount())
        d->model->columnRef(column).readOnly = readOnly;
}

// ---- summaries ----

void DataGrid::setFooterSummary(int column, const SummaryItem &item)
{
    if (column < 0 || column >= columnCount())
        return;
    d->model->columnRef(column).footer = item;
    d->model->invalidateSummaries();
    d->updateFooter();
}

void DataGrid::setGroupSummary(int column, const SummaryItem &item)
{
    if (column < 0 || column >= columnCount())
        return;
    const bool hadFooters = d->model->hasGroupFooters();
    d->model->columnRef(column).groupSummary = item;
    // Group footer lines depend on whether any column has a group summary. When that changes while
    // grouped, regrouping by the same columns rebuilds the lines, and the spans are set again.
    if (hadFooters != d->model->hasGroupFooters() && d->model->isGrouped()) {
        d->model->setGroupColumns(d->model->groupColumns());   // footer lines come or go
        d->applySpans();
    }
    d->model->invalidateSummaries();
    d->view->viewport()->update();
}

void DataGrid::clearSummaries()
{
    for (int c = 0; c < columnCount(); ++c) {
        d->model->columnRef(c).footer = SummaryItem();
        d->model->columnRef(c).groupSummary = SummaryItem();
    }
    if (d->model->isGrouped())
        d->model->setGroupColumns(d->model->groupColumns());
    d->model->invalidateSummaries();
    d->updateFooter();
}

void DataGrid::setFooterVisible(bool visible)
{
    d->footerMode = visible ? 1 : 0;
    d->updateFooter();
}

bool DataGrid::isFooterVisible() const
{
    return d->footerMode == 1 || (d->footerMode == -1 && d->model->hasFooterSummaries());
}

QVariant DataGrid::footerValue(int column) const
{
    return d->model->footerValue(column);
}

QString DataGrid::footerText(int column) const
{
    return d->model->footerText(column);
}

// ---- grouping ----

void DataGrid::setGroupColumns(const QStringList &fields)
{
    QVector<int> cols;
    for (const QString &f : fields) {
        const int c = columnIndex(f);
        // Field names that match no column are skipped.
        if (c >= 0)
            cols << c;
    }
    d->model->setGroupColumns(cols);
    d->applySpans();
}

QStringList DataGrid::groupColumns() const
{
    QStringList out;
    for (int c : d->model->groupColumns())
        out << d->model->column(c).field;
    return out;
}

void DataGrid::expandAll()
{
    d->model->setAllExpanded(true);
}

void DataGrid::collapseAll()
{
    d->model->setAllExpanded(false);
}

void DataGrid::setGroupExpanded(int line, bool expanded)
{
    d->model->setGroupExpanded(d->model->groupOfLine(line), expanded);
}

// ---- sorting ----

void DataGrid::setSortingEnabled(bool on)
{
    // Affects only clicks on the captions; sortByColumn still sorts.
    d->sortingEnabled = on;
}

void DataGrid::sortByColumn(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    d->model->sortBy(column, order);
    QHeaderView *h = d->view->horizontalHeader();
    h->setSortIndicatorShown(true);
    h->setSortIndicator(column, order);
    emit sortChanged(column, order);
}

int DataGrid::clearSort()
{
    const bool had = d->model->sortColumn() >= 0;
    d->model->clearSort();
    d->view->horizontalHeader()->setSortIndicatorShown(false);
    // sortChanged is emitted only when a sort was in place.
    if (had)
        emit sortChanged(-1, Qt::AscendingOrder);
    return columnCount();
}

int DataGrid::sortColumn() const
{
    return d->model->sortColumn();
}

Qt::SortOrder DataGrid::sortOrder() const
{
    return d->model->sortOrder();
}

// ---- rows and lines ----

int DataGrid::rowCount() const
{
    // Counts table rows. lineCount also counts group and footer lines.
    return d->model->table() ? d->model->table()->rowCount() : 0;
}

int DataGrid::lineCount() const
{
    return d->model->rowCount();
}

GridLine DataGrid::line(int line) const
{
    GridLine out;
    if (line < 0 || line >= lineCount())
        return out;
    out.kind = GridLine::Kind(d->model->lineKind(line));
    out.level = d->model->lineLevel(line);
    // Data lines carry their table row. Other lines carry their group's expanded state and row
    // count, and only group lines carry caption text.
    if (out.kind == GridLine::Data) {
        out.tableRow = d->model->tableRow(line);
    } else {
        const int g = d->model->groupOfLine(line);
        out.expanded = d->model->isGroupExpanded(g);
        out.text = out.kind == GridLine::Group ? d->model->groupText(g) : QString();
        out.rowCount = d->model->groupRowCount(g);
    }
    return out;
}

int DataGrid::lineOfRow(int row) const
{
    return d->model->lineOfRow(row);
}

QVector<int> DataGrid::rowsInViewOrder() const
{
    const std::vector<int> v = d->model->rowsInViewOrder();
    return QVector<int>(v.begin(), v.end());
}

QString DataGrid::displayText(int row, int column) const
{
    return d->model->rowText(row, column);
}

QString DataGrid::lineText(int line, int column) const
{
    return d->model->cellText(line, column);
}

// ---- focus ----

int DataGrid::currentRow() const
{
    const QModelIndex c = d->view->currentIndex();
    return c.isValid() ? d->model->tableRow(c.row()) : -1;
}

int DataGrid::currentColumn() const
{
    const QModelIndex c = d->view->currentIndex();
    return c.isValid() ? c.column() : -1;
}

int DataGrid::currentLine() const
{
    const QModelIndex c = d->view->currentIndex();
    return c.isValid() ? c.row() : -1;
}

void DataGrid::setCurrentRow(int row, int column)
{
    int line = d->model->lineOfRow(row);
    if (line < 0 && row >= 0 && d->model->isGrouped()) {
        // The row lies in a collapsed group: open its groups first.
        for (int l = 0; l < d->model->rowCount() && line < 0; ++l) {
            if (d->model->lineKind(l) == GridModel::GroupLine && !d->model->isGroupExpanded(d->model->groupOfLine(l))) {
                d->model->setGroupExpanded(d->model->groupOfLine(l), true);
                line = d->model->lineOfRow(row);
            }
        }
    }
    // If the row still has no line, line is -1 and focusLine does nothing.
    d->focusLine(line, column, true);
}

void DataGrid::focusColumn(int column)
{
    const QModelIndex c = d->view->currentIndex();
    if (column < 0 || column >= columnCount() || !c.isValid())
        return;
    // The row stays the same and only the column moves, so the ticks stay as they are.
    d->mouseSelecting = true;
    d->view->setCurrentIndex(d->model->index(c.row(), column));
    d->mouseSelecting = false;
    d->view->scrollTo(d->model->index(c.row(), column));
}

void DataGrid::focusFirstRow()
{
    if (vui::mayTakeFocus(this))
        d->view->setFocus();
    d->view->verticalScrollBar()->setValue(0);
    if (d->model->rowCount() == 0)
        return;
    int line = 0;
    while (line < d->model->rowCount() && d->model->lineKind(line) != GridModel::DataLine)
        ++line;
    if (line >= d->model->rowCount())
        line = 0;
    d->focusLine(line, -1, true);
    // Scrolls to the top again, since focusLine's scrollTo may have moved the view down, for
    // example past the group lines above the first data line.
    d->view->verticalScrollBar()->setValue(0);
}

// ---- selection ----

void DataGrid::setCheckBoxes(bool on)
{
    d->checkBoxes = on;
    // Turning check boxes on or off changes what the indicator shows, so its geometry and the
    // view's layout are redone.
    d->indicator->updateGeometry();
    d->view->doItemsLayout();
    d->view->viewport()->update();
    d->indicator->viewport()->update();
    if (d->corner)
        d->corner->update();
}

bool DataGrid::hasCheckBoxes() const
{
    return d->checkBoxes;
}

QVector<int> DataGrid::checkedRows() const
{
    QVector<int> out;
    // When nothing is ticked, the result is returned without walking the rows; otherwise ticked
    // rows come in view order.
    if (d->model->checkedCount() == 0)
        return out;
    out.reserve(d->model->checkedCount());
    for (int r : d->model->rowsInViewOrder())
        if (d->model->isChecked(r))
            out << r;
    return out;
}

int DataGrid::checkedCount() const
{
    return d->model->checkedCount();
}

bool DataGrid::isRowChecked(int row) const
{
    return d->model->isChecked(row);
}

void DataGrid::setRowChecked(int row, bool checked)
{
    d->model->setChecked(row, checked);
}

void DataGrid::setAllChecked(bool checked)
{
    d->model->setAllChecked(checked);
}

QVector<int> DataGrid::exportRows() const
{
    // With check boxes, only the ticked rows are exported; otherwise every row is exported, in
    // view order.
    return d->checkBoxes ? checkedRows() : rowsInViewOrder();
}

// ---- look and behaviour ----

void DataGrid::setStyles(const GridStyles &styles)
{
    d->styles = styles;
    d->applyLook();
}

const GridStyles &DataGrid::styles() const
{
    return d->styles;
}

void DataGrid::setEmptyText(const QString &text)
{
    d->emptyText = text;
    d->view->viewport()->update();
}

QString DataGrid::emptyText() const
{
    return d->emptyText;
}

void DataGrid::setIndicatorVisible(bool on)
{
    d->indicatorVisible = on;
    d->applyLook();
}

bool DataGrid::isIndicatorVisible() const
{
    return d->indicatorVisible;
}

void DataGrid::setIndicatorWidth(int width)
{
    // Negative widths are clamped to 0.
    d->indicatorWidth = std::max(0, width);
    d->indicator->updateGeometry();
    d->view->doItemsLayout();
}

void DataGrid::setReadOnly(bool on)
{
    d->model->setReadOnly(on);
}

bool DataGrid::isReadOnly() const
{
    return d->model->isReadOnly();
}

void DataGrid::setRowHeight(int height)
{
    d->rowHeight = height;
    d->applyLook();
}

int DataGrid::rowHeight() const
{
    return d->effectiveRowHeight();
}

void DataGrid::setEnterMovesToNextCell(bool on)
{
    d->enterMovesNext = on;
}

void DataGrid::setPopupMenu(QMenu *menu)
{
    d->popupMenu = menu;
}

// ---- bulk changes ----

void DataGrid::beginUpdate()
{
    // Only the outermost beginUpdate does any work; nested calls only count.
    if (d->updateCount++ == 0) {
        const QModelIndex c = d->view->currentIndex();
        // restoreRow is cleared, while restoreCol keeps the focused column for endUpdate to use.
        d->restoreRow = -1;
        d->restoreCol = c.isValid() ? c.column() : -1;
        // The parts that read rows are frozen at the table's first change (freezeRowParts), and
        // only they: the header's captions, the scroll bars and the frame stay as they are and
        // need no repaint when the update ends. An update that changed nothing repaints nothing.
        d->frozen = false;
        d->model->beginUpdate();
    }
}

void DataGrid::endUpdate()
{
    // An endUpdate without a matching beginUpdate is ignored, and only the last matching call does
    // any work.
    if (d->updateCount == 0 || --d->updateCount > 0)
        return;
    d->model->endUpdate();
    // frozen is true only if the model reported a held-back change during the update.
    const bool changed = d->frozen;
    d->frozen = false;
    if (changed) {
        for (QWidget *part : d->heldParts())
            part->setAttribute(Qt::WA_UpdatesDisabled, false);
        d->footer->setUpdatesEnabled(true);
        d->view->refreshSoon();
        d->indicator->refreshSoon();
        d->updateCorner();
    }
    // Focus follows the table's cursor after a bulk change.
    if (vdb::MemTable *t = d->model->table()) {
        // After the update, focus moves to the table cursor's line, keeping the column saved in
        // beginUpdate.
        const int line = d->model->lineOfRow(t->recNo());
        if (line >= 0 && line != d->view->currentIndex().row()) {
            d->syncing = true;
            d->focusLine(line, d->restoreCol, false);
            d->syncing = false;
        }
    }
    d->updateFooter();
}

bool DataGrid::isUpdating() const
{
    return d->updateCount > 0;
}

// ---- parts ----

QTableView *DataGrid::view() const
{
    return d->view;
}

QAbstractItemModel *DataGrid::model() const
{
    return d->model;
}

QWidget *DataGrid::footerWidget() const
{
    return d->footer;
}

void DataGrid::closePopup()
{
    if (d->popup)
        d->popup->close();
}

// ---------------------------------------------------------------------------

void applyGridStyles(DataGrid *grid, const GridStyles &styles)
{
    // These helpers do nothing for a null grid; clearGridSort returns 0 in that case.
    if (grid)
        grid->setStyles(styles);
}

void focusFirstRow(DataGrid *grid)
{
    if (grid)
        grid->focusFirstRow();
}

int clearGridSort(DataGrid *grid)
{
    return grid ? grid->clearSort() : 0;
}

} // namespace vgrid
