#pragma once
// The windows of the report engine: the preview (page navigation, zoom, find, page setup,
// print, export) and the designer. Both are modal dialogs, UI thread only.

#include "ReportHost.h"
#include "Printing.h"

#include <QString>
#include <functional>

class QWidget;

namespace vrep {

struct PreviewOptions {
    QString title;              // window caption after "打印预览"; also the default export name
    bool allowPrint = true;
    bool allowExport = true;
    bool allowPageSetup = true;
    // The problems of the preparation (pictures left out, unknown fields, ...) are told once
    // the window has opened; false where the caller tells them itself.
    bool showProblems = true;
};

// What the operator is told of a preparation's problems: the first ones and, when there are
// more, how many in all. Empty without problems.
QString problemsMessage(const QStringList &problems);

// Shows the prepared report modally; returns when the window closes. True when the operator
// printed from the preview.
bool showPreview(const PreparedReport &report, QWidget *parent = nullptr, const PreviewOptions &opt = PreviewOptions());

// Opens the designer modally on the host's template (saved to the host's file name).
// True when the template was saved at least once.
bool designReport(ReportHost &host, QWidget *parent = nullptr);

// Messages of the report windows ("提示" boxes). Tests and the program may route them.
void setReportMessageHandler(std::function<void(QWidget *, const QString &)> handler);
void reportMessage(QWidget *parent, const QString &text);

} // namespace vrep
