// Temporary: the public interface compiles and links while the grid is being written.
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridExport.h"

#include <QTableView>
#include <QVBoxLayout>

namespace vgrid {

struct DataGrid::Private {
    vdb::MemTable *table = nullptr;
    QVector<GridColumn> columns;
    GridStyles styles;
    QTableView *view = nullptr;
    QString emptyText;
};

DataGrid::DataGrid(QWidget *parent) : QWidget(parent), d(new Private)
{
    auto *l = new QVBoxLayout(this);
    d->view = new QTableView(this);
    l->addWidget(d->view);
}
DataGrid::~DataGrid() = default;
void DataGrid::setTable(vdb::MemTable *t) { d->table = t; }
vdb::MemTable *DataGrid::table() const { return d->table; }
void DataGrid::setColumns(const QVector<GridColumn> &c) { d->columns = c; }
void DataGrid::addColumn(const GridColumn &c) { d->columns.append(c); }
void DataGrid::addReadOnlyTextColumn(const QString &f, const QString &c, int w) { addColumn(GridColumn::text(f, c, w, true)); }
void DataGrid::clearColumns() { d->columns.clear(); }
int DataGrid::columnCount() const { return d->columns.size(); }
const GridColumn &DataGrid::column(int c) const { return d->columns.at(c); }
QVector<GridColumn> DataGrid::columns() const { return d->columns; }
int DataGrid::columnIndex(const QString &f) const
{
    for (int i = 0; i < d->columns.size(); ++i)
        if (d->columns[i].field.compare(f, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
void DataGrid::setColumnVisible(int, bool) {}
bool DataGrid::isColumnVisible(int c) const { return d->columns.at(c).visible; }
void DataGrid::setColumnWidth(int, int) {}
int DataGrid::columnWidth(int c) const { return d->columns.at(c).width; }
QVector<int> DataGrid::visibleColumns() const { return {}; }
void DataGrid::setImageComboItems(int, const QVector<ImageComboItem> &, const QList<QIcon> &) {}
void DataGrid::setComboItems(int, const QStringList &) {}
void DataGrid::setPopup(int, const PopupFactory &, int, int) {}
void DataGrid::setColumnReadOnly(int, bool) {}
void DataGrid::setFooterSummary(int, const SummaryItem &) {}
void DataGrid::setGroupSummary(int, const SummaryItem &) {}
void DataGrid::clearSummaries() {}
void DataGrid::setFooterVisible(bool) {}
bool DataGrid::isFooterVisible() const { return false; }
QVariant DataGrid::footerValue(int) const { return {}; }
QString DataGrid::footerText(int) const { return {}; }
void DataGrid::setGroupColumns(const QStringList &) {}
QStringList DataGrid::groupColumns() const { return {}; }
void DataGrid::expandAll() {}
void DataGrid::collapseAll() {}
void DataGrid::setGroupExpanded(int, bool) {}
void DataGrid::setSortingEnabled(bool) {}
void DataGrid::sortByColumn(int, Qt::SortOrder) {}
int DataGrid::clearSort() { return columnCount(); }
int DataGrid::sortColumn() const { return -1; }
Qt::SortOrder DataGrid::sortOrder() const { return Qt::AscendingOrder; }
int DataGrid::rowCount() const { return 0; }
int DataGrid::lineCount() const { return 0; }
GridLine DataGrid::line(int) const { return {}; }
int DataGrid::lineOfRow(int) const { return -1; }
QVector<int> DataGrid::rowsInViewOrder() const { return {}; }
QString DataGrid::displayText(int, int) const { return {}; }
QString DataGrid::lineText(int, int) const { return {}; }
int DataGrid::currentRow() const { return -1; }
int DataGrid::currentColumn() const { return -1; }
int DataGrid::currentLine() const { return -1; }
void DataGrid::setCurrentRow(int, int) {}
void DataGrid::focusColumn(int) {}
void DataGrid::focusFirstRow() {}
void DataGrid::setCheckBoxes(bool) {}
bool DataGrid::hasCheckBoxes() const { return false; }
QVector<int> DataGrid::checkedRows() const { return {}; }
int DataGrid::checkedCount() const { return 0; }
bool DataGrid::isRowChecked(int) const { return false; }
void DataGrid::setRowChecked(int, bool) {}
void DataGrid::setAllChecked(bool) {}
QVector<int> DataGrid::exportRows() const { return {}; }
void DataGrid::setStyles(const GridStyles &s) { d->styles = s; }
const GridStyles &DataGrid::styles() const { return d->styles; }
void DataGrid::setEmptyText(const QString &t) { d->emptyText = t; }
QString DataGrid::emptyText() const { return d->emptyText; }
void DataGrid::setIndicatorVisible(bool) {}
bool DataGrid::isIndicatorVisible() const { return true; }
void DataGrid::setIndicatorWidth(int) {}
void DataGrid::setReadOnly(bool) {}
bool DataGrid::isReadOnly() const { return false; }
void DataGrid::setRowHeight(int) {}
int DataGrid::rowHeight() const { return 20; }
void DataGrid::setEnterMovesToNextCell(bool) {}
void DataGrid::setPopupMenu(QMenu *) {}
void DataGrid::beginUpdate() {}
void DataGrid::endUpdate() {}
bool DataGrid::isUpdating() const { return false; }
QTableView *DataGrid::view() const { return d->view; }
QAbstractItemModel *DataGrid::model() const { return d->view->model(); }
QWidget *DataGrid::footerWidget() const { return nullptr; }
void DataGrid::closePopup() {}
bool DataGrid::eventFilter(QObject *w, QEvent *e) { return QWidget::eventFilter(w, e); }

void applyGridStyles(DataGrid *g, const GridStyles &s) { g->setStyles(s); }
void focusFirstRow(DataGrid *g) { g->focusFirstRow(); }
int clearGridSort(DataGrid *g) { return g->clearSort(); }
QString formatNumber(double v, const QString &) { return QString::number(v); }

GridStyles GridStyles::standard() { return {}; }

GridColumn GridColumn::text(const QString &f, const QString &c, int w, bool ro)
{
    GridColumn g; g.field = f; g.caption = c; g.width = w; g.readOnly = ro; return g;
}
GridColumn GridColumn::number(const QString &f, const QString &c, int w, const QString &fmt)
{
    GridColumn g; g.field = f; g.caption = c; g.width = w; g.editor = EditorKind::Currency; g.displayFormat = fmt; return g;
}
EditorKind editorKindFromCode(int c) { return c >= 0 && c <= 8 ? EditorKind(c) : EditorKind::None; }
SummaryKind summaryKindFromCode(int c) { return c >= 0 && c <= 5 ? SummaryKind(c) : SummaryKind::None; }
SummaryPosition summaryPositionFromCode(int c) { return c == 1 ? SummaryPosition::Group : SummaryPosition::Footer; }
QString editorPropertiesClass(int) { return {}; }

QString exportFilter() { return {}; }
QStringList exportFilterEntries() { return {}; }
ExportFormat exportFormatForFilter(int i) { return i >= 1 && i <= 5 ? ExportFormat(i) : ExportFormat::Xlsx; }
ExportFormat exportFormatForFilterText(const QString &) { return ExportFormat::Xlsx; }
QString exportExtension(ExportFormat) { return {}; }
QString withExportExtension(const QString &p, ExportFormat) { return p; }
bool exportGrid(const DataGrid &, ExportFormat, const QString &, QString *, const ExportOptions &) { return false; }
bool exportTable(const vdb::MemTable &, const QVector<GridColumn> &, ExportFormat, const QString &, QString *, const ExportOptions &) { return false; }
bool exportTable(const vdb::MemTable &, const QVector<GridColumn> &, const QVector<int> &, ExportFormat, const QString &, QString *, const ExportOptions &) { return false; }

} // namespace vgrid
