#pragma once
// The grid column builder and the small helpers every data grid shares: a layout's rows
// (loaded by LoadGridCfg) become the grid's columns, with captions, widths, editors, number
// formats, footer and group summaries and the window's own decorations.

#include "platform/grid/DataGrid.h"
#include "platform/grid/GridColumn.h"
#include "platform/db/MemTable.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QVector>
#include <functional>

// What a window adds to the core steps of the builder.
struct GridBuildOptions {
    // Goods list, goods picker, bill queries: an editor code 8 (combo) is built as 0 (text).
    bool comboAsText = false;
    // Windows with footers: d_footer gives the column's footer summary, and the first column
    // without a summary of its own shows the count "合计".
    bool footers = true;
    // Report windows: d_groupfooter gives group summaries, and the first column also counts
    // "小计" per group.
    bool groupSummaries = false;
    // Called for every column after the core steps, with the layout row it came from
    // (items of image combos, pickers, combo lists, grouping).
    std::function<void(vgrid::GridColumn &column, const vdb::MemTable &layout, int row)> decorate;
    // Staff list: receives "staffid" + "," + s_truecolname (and "," + s_bycolname when set) of
    // every column, in order: the fields its query fetches.
    QString *fieldList = nullptr;
    QString fieldListStart = QStringLiteral("staffid");
};

// The columns a layout describes, in the layout's row order.
QVector<vgrid::GridColumn> GridColumnsFromLayout(const vdb::MemTable &layout, const GridBuildOptions &options = {});

// Builds the grid's columns from the layout rows. The data set is closed first (its next load
// reopens it); the grid loses every column, summary and grouping before the new ones come.
// UI thread.
void BuildGridColumns(vgrid::DataGrid *grid, vdb::MemTable *dataSet, const vdb::MemTable &layout,
                      const GridBuildOptions &options = {});

// Class name of the editor of a layout code (0 "TcxTextEditProperties" ... 8
// "TcxComboBoxProperties"; empty for other codes).
QString EditorPropertiesClass(int code);
vgrid::SummaryKind FooterSummaryKind(int code);
vgrid::SummaryPosition FooterSummaryPosition(int code);

// Appends a read-only text column with a centred header.
void AddReadOnlyTextColumn(vgrid::DataGrid *grid, const QString &field, const QString &caption, int width);
// The shared styles, the row numbers "序号" in the indicator and the empty-grid text.
void ApplyGridStyles(vgrid::DataGrid *grid);
// Focuses the grid, scrolls to the top and selects the first row.
void FocusFirstRow(vgrid::DataGrid *grid);
// The busy callback of a window with one list grid: busy freezes the grid (counted in depth)
// and holds the window's input, the shared wait window following when the work lasts
// (SetBusyDeferred); done thaws it, ends the busy state and, with mode 0, focuses the first
// row when there is one.
void SetGridBusy(QWidget *window, vgrid::DataGrid *grid, int &depth, bool busy, const QString &text, int mode);
// Ends the busy state of such a window at once (it closes while its worker runs): the grid
// thawed, the input free, the shared wait window hidden.
void EndGridBusy(QWidget *window, vgrid::DataGrid *grid, int &depth);
// Clears the sort order of every column; returns the column count.
int ClearGridSort(vgrid::DataGrid *grid);

// ---- decorations ----
// Price modes of a code 3 column: 0..8 "单价1" ... "客户最新历史价", no images.
QVector<vgrid::ImageComboItem> PriceModeItems();
// Bill states (billstate 0 待审核, 1 已审核, 2 已作废), print state (printqty 0 待打印) and bill
// type (billtype 0 收款, 1 付款) with their images; other fields are left alone.
void DecorateBillStates(vgrid::GridColumn &column);
// The image lists: bill states (0, 1, 2 the states; 9, 10 收款 and 付款) and print states (0).
QList<QIcon> BillStatusImages();
QList<QIcon> PrintStatusImages();
// The standard decoration of list windows: price modes on every code 3 column.
void DecoratePriceModes(vgrid::GridColumn &column, const vdb::MemTable &layout, int row);
