#pragma once
// DataGrid: the program's data grid. A table view over a vdb::MemTable with columns built at
// run time (GridColumn), editors, a footer row with summaries, grouping with group rows and
// group summaries, sorting by header clicks, a row-number indicator ("序号") with optional
// check boxes for multi-selection, the shared styles and the empty-grid text.
//
// The grid never copies the table: its model reads rows on demand and follows the table's
// changes through vdb::MemTableObserver. The table is not owned and must outlive the grid or
// be detached with setTable(nullptr) (a destroyed table detaches itself).
//
// Rows in this API are TABLE rows (indexes into the MemTable) unless a name says "line":
// lines are what the view shows, group rows and group footers included.

#include "platform/grid/GridColumn.h"
#include "platform/grid/GridStyles.h"

#include <QWidget>
#include <memory>

class QTableView;
class QAbstractItemModel;
class QMenu;

namespace vdb {
class MemTable;
}

namespace vgrid {

class GridModel;
class GridTableView;
class FooterBar;

// One line of the view.
struct GridLine {
    enum Kind { Data, Group, GroupFooter };
    Kind kind = Data;
    int tableRow = -1;     // Data: the table row
    int level = 0;         // group nesting level (0 outer, 1 inner); data rows: number of groups
    bool expanded = true;  // Group: children shown
    QString text;          // Group: "caption : value"; GroupFooter: empty
    int rowCount = 0;      // Group/GroupFooter: data rows in the group
};

class DataGrid : public QWidget {
    Q_OBJECT
public:
    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // ---- data ----
    void setTable(vdb::MemTable *table);
    vdb::MemTable *table() const;

    // ---- columns ----
    // Replaces all columns (and with them sorting, grouping and summaries). Columns stand in
    // ascending `order`, ties keeping their position in the vector.
    void setColumns(const QVector<GridColumn> &columns);
    void addColumn(const GridColumn &column);          // appended after the last column
    // A read-only text column with a centred header.
    void addReadOnlyTextColumn(const QString &field, const QString &caption, int width);
    void clearColumns();
    int columnCount() const;
    const GridColumn &column(int column) const;        // widths as currently shown
    QVector<GridColumn> columns() const;
    int columnIndex(const QString &field) const;       // case-insensitive; -1 when absent
    void setColumnVisible(int column, bool visible);
    bool isColumnVisible(int column) const;
    void setColumnWidth(int column, int width);
    int columnWidth(int column) const;
    QVector<int> visibleColumns() const;               // in the order the view shows them
    // Editor properties set after the build (items of image combos, combo lists, pickers).
    void setImageComboItems(int column, const QVector<ImageComboItem> &items,
                            const QList<QIcon> &images = {});
    void setComboItems(int column, const QStringList &items);
    void setPopup(int column, const PopupFactory &factory, int width = 0, int height = 0);
    void setColumnReadOnly(int column, bool readOnly);

    // ---- summaries ----
    void setFooterSummary(int column, const SummaryItem &item);
    void setGroupSummary(int column, const SummaryItem &item);
    void clearSummaries();
    // The footer row is shown when any column has a footer summary, unless switched off.
    void setFooterVisible(bool visible);
    bool isFooterVisible() const;
    QVariant footerValue(int column) const;    // the summary's value; null without one
    QString footerText(int column) const;      // as the footer shows it

    // ---- grouping ----
    // Groups by up to two columns (outer first); an empty list removes the grouping.
    void setGroupColumns(const QStringList &fields);
    QStringList groupColumns() const;
    void expandAll();
    void collapseAll();
    void setGroupExpanded(int line, bool expanded);

    // ---- sorting (the view's order; the table's rows stay where they are) ----
    void setSortingEnabled(bool on);             // header clicks; on by default
    void sortByColumn(int column, Qt::SortOrder order);
    int clearSort();                             // back to table order; returns the column count
    int sortColumn() const;                      // -1 when unsorted
    Qt::SortOrder sortOrder() const;

    // ---- rows and lines ----
    int rowCount() const;                        // data rows (= table rows)
    int lineCount() const;                       // lines the view shows
    GridLine line(int line) const;
    int lineOfRow(int row) const;                // -1 when hidden in a collapsed group
    QVector<int> rowsInViewOrder() const;        // every table row, in the view's order
    QString displayText(int row, int column) const;          // a data cell as shown
    QString lineText(int line, int column) const;            // any line: data, group, footer

    // ---- focus ----
    int currentRow() const;                      // -1 on a group line or without rows
    int currentColumn() const;
    int currentLine() const;
    void setCurrentRow(int row, int column = -1);  // focus and scroll to it
    void focusColumn(int column);
    // Focus the grid, scroll to the top, focus and select the first row.
    void focusFirstRow();

    // ---- selection (ticks) ----
    // With check boxes the indicator column shows a box per row and one in its header that
    // ticks or clears every row. A plain click selects just the clicked row, Ctrl+click
    // toggles a row, Shift+click selects a range, a click on a box toggles that row.
    void setCheckBoxes(bool on);
    bool hasCheckBoxes() const;
    QVector<int> checkedRows() const;            // table rows, in view order
    int checkedCount() const;
    bool isRowChecked(int row) const;
    void setRowChecked(int row, bool checked);
    void setAllChecked(bool checked);
    // The rows an export takes: the ticked rows when the grid has check boxes, else all rows;
    // in view order.
    QVector<int> exportRows() const;

    // ---- look and behaviour ----
    void setStyles(const GridStyles &styles);
    const GridStyles &styles() const;
    void setEmptyText(const QString &text);      // drawn when there are no rows
    QString emptyText() const;
    void setIndicatorVisible(bool on);           // row numbers, "序号"
    bool isIndicatorVisible() const;
    void setIndicatorWidth(int width);           // 35 by default (check boxes add their box)
    void setReadOnly(bool on);
    bool isReadOnly() const;
    void setRowHeight(int height);
    int rowHeight() const;
    void setEnterMovesToNextCell(bool on);       // bill-line grids
    void setPopupMenu(QMenu *menu);              // shown on a right click in the grid

    // ---- bulk changes: no repaint and no per-row model work until the last endUpdate ----
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const;

    // ---- parts ----
    QTableView *view() const;
    QAbstractItemModel *model() const;
    QWidget *footerWidget() const;
    void closePopup();                           // closes an open popup picker

signals:
    void currentRowChanged(int row);
    void rowDoubleClicked(int row, int column);
    // A cell written by its editor: the value it holds now and the one it held before.
    void cellEdited(int row, int column, const QVariant &value, const QVariant &previous);
    void checkedRowsChanged();
    void columnResized(int column, int width);
    void sortChanged(int column, Qt::SortOrder order);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class GridModel;
    friend class GridTableView;
    friend class GridDelegate;
    friend class FooterBar;
    friend class IndicatorHeader;
    struct Private;
    std::unique_ptr<Private> d;
};

// Shared helpers, as every window calls them.
void applyGridStyles(DataGrid *grid, const GridStyles &styles = GridStyles::standard());
void focusFirstRow(DataGrid *grid);
int clearGridSort(DataGrid *grid);

// FormatFloat-style number formatting: sections "positive;negative;zero", '0' and '#' digit
// places, '.' decimal point, ',' anywhere = thousands separators, quoted or other characters
// kept as they stand. A format without digit places yields the format text itself.
// Rounds half away from zero after taking the value to 15 significant digits.
QString formatNumber(double value, const QString &format);

} // namespace vgrid
