#include "ExportGrid.h"

#include "Clt_Common.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridExport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

namespace {

ExportFileChooser g_chooser;
QString g_lastFolder;

// The filter of the save dialog, one entry per format in the order of vgrid::ExportFormat.
QString dialogFilter()
{
    return vgrid::exportFilter();
}

bool dialogChooser(QWidget *parent, const QString &proposedPath, const QString &filter, QString *chosenPath,
                   int *filterIndex)
{
    QFileDialog dlg(parent, QStringLiteral("导出数据"), proposedPath, filter);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    // The overwrite question comes once the format's extension has been applied.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setLabelText(QFileDialog::Accept, QStringLiteral("保存(&S)"));
    dlg.setLabelText(QFileDialog::Reject, QStringLiteral("取消"));
    dlg.setLabelText(QFileDialog::FileName, QStringLiteral("文件名："));
    dlg.setLabelText(QFileDialog::FileType, QStringLiteral("保存类型："));
    dlg.setLabelText(QFileDialog::LookIn, QStringLiteral("保存在："));
    const QStringList entries = vgrid::exportFilterEntries();
    if (!entries.isEmpty())
        dlg.selectNameFilter(entries.first());
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    *chosenPath = dlg.selectedFiles().first();
    *filterIndex = int(entries.indexOf(dlg.selectedNameFilter())) + 1;
    if (*filterIndex < 1)
        *filterIndex = 1;
    return true;
}

} // namespace

void SetExportFileChooser(ExportFileChooser chooser)
{
    g_chooser = std::move(chooser);
}

QString ExportTimeStamp()
{
    QString s = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    s.remove(QLatin1Char('-'));
    s.remove(QLatin1Char(' '));
    s.remove(QLatin1Char(':'));
    return s;
}

QString ExportDefaultFileName(QWidget *form)
{
    const QString stamp = ExportTimeStamp();
    if (!form)
        return stamp;
    return form->windowTitle() + QLatin1Char('_') + stamp;
}

void ExportGrid(QWidget *form, vgrid::DataGrid *grid)
{
    if (!grid || grid->rowCount() == 0)
        return;
    const QString name = ExportDefaultFileName(form);
    if (g_lastFolder.isEmpty())
        g_lastFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (g_lastFolder.isEmpty())
        g_lastFolder = QDir::homePath();
    const QString proposed = QDir(g_lastFolder).filePath(name + QStringLiteral(".xlsx"));

    QString chosen;
    int filterIndex = 1;
    QWidget *parent = form ? form : grid->window();
    const bool ok = g_chooser ? g_chooser(parent, proposed, dialogFilter(), &chosen, &filterIndex)
                              : dialogChooser(parent, proposed, dialogFilter(), &chosen, &filterIndex);
    if (!ok)
        return;
    chosen = chosen.trimmed();
    if (chosen.isEmpty())
        return;
    const vgrid::ExportFormat format = vgrid::exportFormatForFilter(filterIndex);
    // The file that is written, named alike in the question and in the message.
    const QString path = vgrid::withExportExtension(chosen, format);
    if (QFileInfo::exists(path) && !ShowQuestion(QStringLiteral("文件名已存在，是否覆盖？"), parent))
        return;

    QString error;
    bool written = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        vgrid::ExportOptions options;
        written = vgrid::exportGrid(*grid, format, path, &error, options);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        written = false;
    } catch (...) {
        written = false;
    }
    QApplication::restoreOverrideCursor();
    if (!written) {
        ShowInfo(QStringLiteral("导出失败！") + (error.isEmpty() ? QString() : QStringLiteral("\r\n") + error), parent);
        return;
    }
    g_lastFolder = QFileInfo(path).absolutePath();
    ShowInfo(QStringLiteral("导出成功！已保存到本机电脑上：") + QDir::toNativeSeparators(path), parent);
}
