#pragma once
// Exporting what a grid shows: the save dialog, the overwrite question, the file written by the
// grid's writers and the message naming the file. The chosen format's extension is applied to
// the typed name before the question and the message, so both name exactly the file written.

#include <QString>
#include <functional>

class QWidget;

namespace vgrid {
class DataGrid;
enum class ExportFormat;
}

// Writes the grid's rows (the ticked ones when the grid has check boxes) to a file of the
// operator's choice. form names the proposed file (its caption + "_" + a 14-digit time stamp;
// the time stamp alone without a form). Nothing happens for an empty grid. UI thread.
void ExportGrid(QWidget *form, vgrid::DataGrid *grid);

// The writing step of ExportGrid, after its dialogs: what the grid shows is taken on the UI
// thread and written to path on a worker, while the window stays live under a progress
// dialog whose 停止 ends the writing (stopped is then set and no file is written). Returns
// when the worker is done: true when the file was written, else false with the reason.
bool ExportGridToFile(QWidget *parent, vgrid::DataGrid *grid, vgrid::ExportFormat format, const QString &path,
                      QString *error = nullptr, bool *stopped = nullptr);
// The proposed file name (without folder and extension).
QString ExportDefaultFileName(QWidget *form);
QString ExportTimeStamp();   // yyyyMMddhhmmss of now

// The file chooser ExportGrid asks: given the parent, the proposed path and the filter, it sets
// the chosen path and 1-based filter index and returns false on cancel. Tests replace it; an
// empty function restores the save dialog.
using ExportFileChooser = std::function<bool(QWidget *parent, const QString &proposedPath, const QString &filter,
                                             QString *chosenPath, int *filterIndex)>;
void SetExportFileChooser(ExportFileChooser chooser);
