/*
 * Exports a grid's rows to a file. ExportGrid proposes a time-stamped name in the last folder used
 * and asks the chooser, either the replaceable g_chooser or the save dialog. It applies the
 * format's extension, asks before overwriting and then calls ExportGridToFile, which snapshots the
 * grid on the calling thread. writeExportOnWorker writes the snapshot on a worker while a local
 * event loop polls the shared ExportRun every 10 ms to drive a progress dialog and pass on its
 * stop request. The outcome ends in one message, or in silence when the operator stopped.
 */
#include "ExportGrid.h"

#include "Clt_Common.h"
#include "Worker.h"
#include "platform/grid/DataGrid.h"
#include "platform/grid/GridExport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// An empty g_chooser means the save dialog below is used. g_lastFolder changes only after a
// successful export and lasts for the process.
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

// What the worker and the window share while a grid is written.
struct ExportRun {
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    bool written = false;   // set before finished
    QString error;          // set before finished
};

// Writes the snapshot on a worker while the window stays live under a progress dialog whose
// 停止 ends the writing (the file is then not written at all). Returns when the worker is done.
bool writeExportOnWorker(QWidget *parent, const vgrid::GridSnapshot &snapshot, vgrid::ExportFormat format,
                         const QString &path, QString *error, bool *stopped)
{
    // The state is shared, so it stays alive for the worker and for the window, whichever is done
    // first.
    auto run = std::make_shared<ExportRun>();
    const int total = snapshot.lineCount();
    StartWorker(parent, [run, snapshot, format, path]() {
        QString err;
        bool ok = false;
        try {
            // The writer receives false once stop is set, and that ends the writing. The second
            // progress argument is ignored.
            ok = vgrid::writeGridSnapshot(snapshot, format, path, &err, [run](int done, int) {
                run->done.store(done, std::memory_order_relaxed);
                return !run->stop.load(std::memory_order_relaxed);
            });
        } catch (const std::exception &e) {
            err = QString::fromUtf8(e.what());
        } catch (...) {
        }
        run->written = ok;
        run->error = err;
        run->finished.store(true, std::memory_order_release);
    });

    // The maximum is at least 1, so an empty snapshot still gives a valid range.
    QProgressDialog progress(QStringLiteral("正在导出数据，请稍候......"), QStringLiteral("停止"), 0, std::max(1, total),
                             parent);
    progress.setWindowTitle(QStringLiteral("导出数据"));
    progress.setWindowModality(Qt::WindowModal);
    // With auto-close and auto-reset off, reaching the maximum neither hides nor resets the
    // dialog. Exports shorter than 300 ms never show it.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.setMinimumDuration(300);
    QObject::connect(&progress, &QProgressDialog::canceled, &progress,
                     [run]() { run->stop.store(true, std::memory_order_relaxed); });
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&]() {
        if (run->finished.load(std::memory_order_acquire)) {
            loop.quit();
            return;
        }
        // The value is capped one below the maximum while the worker runs. For total 500 and done
        // 500 it shows 499.
        progress.setValue(std::min(run->done.load(std::memory_order_relaxed), progress.maximum() - 1));
    });
    tick.start();
    // The loop is skipped when the worker has already finished, since no timer tick would be
    // needed to quit it.
    if (!run->finished.load(std::memory_order_acquire))
        loop.exec();
    tick.stop();
    progress.hide();
    *stopped = !run->written && run->stop.load();
    if (error)
        *error = run->error;
    return run->written;
}

} // namespace

bool ExportGridToFile(QWidget *parent, vgrid::DataGrid *grid, vgrid::ExportFormat format, const QString &path,
                      QString *error, bool *stopped)
{
    bool stop = false;
    const bool written = writeExportOnWorker(parent, vgrid::snapshotGrid(*grid), format, path, error, &stop);
    if (stopped)
        *stopped = stop;
    return written;
}

void SetExportFileChooser(ExportFileChooser chooser)
{
    g_chooser = std::move(chooser);
}

// Removing the separators leaves 14 digits: year, month, day, hour, minute and second.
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
    // A null or empty grid returns silently.
    if (!grid || grid->rowCount() == 0)
        return;
    const QString name = ExportDefaultFileName(form);
    // The Documents folder is used first, then the home folder.
    if (g_lastFolder.isEmpty())
        g_lastFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (g_lastFolder.isEmpty())
        g_lastFolder = QDir::homePath();
    // The proposal always ends in ".xlsx"; the chosen filter decides the real extension below.
    const QString proposed = QDir(g_lastFolder).filePath(name + QStringLiteral(".xlsx"));

    QString chosen;
    int filterIndex = 1;
    // Without a form, the dialogs belong to the grid's window.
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
    // The question names the path with the extension applied, so it asks about the file that will
    // actually be written.
    if (QFileInfo::exists(path) && !ShowQuestion(QStringLiteral("文件名已存在，是否覆盖？"), parent))
        return;

    QString error;
    bool written = false;
    bool stopped = false;
    // Every exception is caught, so the wait cursor is always restored.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        written = ExportGridToFile(parent, grid, format, path, &error, &stopped);
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
        written = false;
    } catch (...) {
        written = false;
    }
    QApplication::restoreOverrideCursor();
    if (stopped)
        return;   // the operator stopped it: no file, nothing to tell
    if (!written) {
        // A known reason follows on a new line after "导出失败！".
        ShowInfo(QStringLiteral("导出失败！") + (error.isEmpty() ? QString() : QStringLiteral("\r\n") + error), parent);
        return;
    }
    g_lastFolder = QFileInfo(path).absolutePath();
    ShowInfo(QStringLiteral("导出成功！已保存到本机电脑上：") + QDir::toNativeSeparators(path), parent);
}
