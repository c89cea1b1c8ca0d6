#pragma once
// Writing what a grid shows to a file: Excel 2007 (xlsx), Excel 2003 (xls), text, HTML and XML.
// Files are written whole or not at all: a failed export leaves an existing file untouched.
//
// The save dialog around it belongs to the window layer; it must apply the chosen format's
// extension to the typed name (withExportExtension) before it asks about overwriting, so that
// the file written is exactly the one named.

#include "platform/grid/GridColumn.h"

#include <QString>
#include <QVector>
#include <functional>
#include <memory>

namespace vdb {
class MemTable;
}

namespace vgrid {

class DataGrid;

// Numbered as the entries of the save dialog's filter (1-based).
enum class ExportFormat { Xlsx = 1, Xls = 2, Text = 3, Html = 4, Xml = 5 };

struct ExportOptions {
    QString sheetName = QStringLiteral("Sheet1");   // workbook sheet, HTML title, XML worksheet
    QChar textSeparator = QLatin1Char(',');          // text files
    bool includeSummaries = true;                    // group lines and the footer row (grids)
    // Heard every 1024 lines while the file is written, with the lines written and their
    // total; false stops the export, which then fails and leaves no file. May run on a worker.
    std::function<bool(int done, int total)> progress;
};

// What a grid shows, taken on the UI thread (a copy of its rows in the order and with the
// group and footer lines it shows), so that a worker can write it while the grid goes on.
struct GridSnapshotData;
struct GridSnapshot {
    std::shared_ptr<GridSnapshotData> d;
    int lineCount() const;     // lines below the header
};

// "Excel2007 文件(*.xlsx);;Excel2003 文件(*.xls);;文本文件(*.txt);;HTML文件(*.html);;XML文件(*.xml)"
QString exportFilter();
QStringList exportFilterEntries();
// 1-based filter entry -> format; entries outside 1..5 give Xlsx.
ExportFormat exportFormatForFilter(int index);
ExportFormat exportFormatForFilterText(const QString &entry);
QString exportExtension(ExportFormat format);         // "xlsx", "xls", "txt", "html", "xml"
// The path with the format's extension: a name that already ends with it (any case) stays;
// a name ending with another export extension (xlsx, xls, txt, csv, html, htm, xml) has it
// replaced; any other name gets the extension appended. Surrounding blanks are trimmed.
QString withExportExtension(const QString &path, ExportFormat format);

// The grid's shown columns in their order, captions as header, the rows of exportRows()
// (with group lines and the footer as the grid shows them, groups expanded). Writes exactly
// `path`.
bool exportGrid(const DataGrid &grid, ExportFormat format, const QString &path,
                QString *error = nullptr, const ExportOptions &options = ExportOptions());
// The same in two steps: the snapshot on the UI thread, the writing on any thread (one
// writing per snapshot at a time).
GridSnapshot snapshotGrid(const DataGrid &grid, const ExportOptions &options = ExportOptions());
bool writeGridSnapshot(const GridSnapshot &snapshot, ExportFormat format, const QString &path,
                       QString *error = nullptr,
                       const std::function<bool(int done, int total)> &progress = {});

// Without a widget: the visible columns of `columns` (in ascending `order`) over every row
// of the table, or over the given rows in the given order.
bool exportTable(const vdb::MemTable &table, const QVector<GridColumn> &columns,
                 ExportFormat format, const QString &path, QString *error = nullptr,
                 const ExportOptions &options = ExportOptions());
bool exportTable(const vdb::MemTable &table, const QVector<GridColumn> &columns,
                 const QVector<int> &rows, ExportFormat format, const QString &path,
                 QString *error = nullptr, const ExportOptions &options = ExportOptions());

} // namespace vgrid
