/*
 * Carries out the maintenance commands for a host window. Each command first asks what it needs on
 * the GUI thread (a warning, a file), then hands the work to runBusy or to its own worker. The
 * worker shows the wait window through the host and sends its outcome back to the GUI thread
 * through Synchronize. Restore and compaction pause the host's idle lock before their worker
 * starts. Compaction resumes it after any outcome; restore resumes it unless the restore
 * succeeded, in which case the host ends the program. The file chooser, setup runner and download
 * folder are namespace globals that the Set functions replace before a command runs.
 */
#include "MaintenanceCommands.h"

#include "core/AutoUpgrader.h"
#include "core/Clt_DM2.h"
#include "core/Globals.h"
#include "core/Maintenance.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Worker.h"
#include "platform/sys/SystemClock.h"

#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// Empty until SetBackupFileChooser installs one; chooseFile then falls back to the file dialog
// below.
BackupFileChooser gChooser;
std::function<bool(const QString &)> gSetupRunner;
QString gDownloadFolder;

// Returns true only when a file was picked, writing its path to chosen; on cancel chosen is left
// as it was.
bool chooseFile(QWidget *parent, bool save, const QString &proposed, QString *chosen)
{
    if (gChooser)
        return gChooser(parent, save, proposed, chosen);
    QFileDialog dlg(parent);
    dlg.setWindowTitle(save ? QStringLiteral("备份数据") : QStringLiteral("恢复数据"));
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    dlg.setNameFilter(BackupFileFilter());
    dlg.setDirectory(sAppPath);
    // Wide enough for a backup file's whole name, size and date in the detail view.
    dlg.resize(800, 500);
    // The restore passes an empty proposed name, so its dialog opens on sAppPath with nothing
    // selected.
    if (!proposed.isEmpty())
        dlg.selectFile(proposed);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    *chosen = dlg.selectedFiles().first();
    return true;
}

// Runs work on a worker behind the host's wait window and shows its text. The work may tell
// the step it has reached (progress), which the wait window shows in place of its text.
void runBusy(MaintenanceHost *host, const QString &waitText, std::function<QString(const MaintenanceProgress &)> work,
             std::function<void(const QString &)> after = {})
{
    QWidget *w = host->hostWidget();
    // The lambda copies host and w as pointers, and the whole sequence runs on the worker;
    // progress texts and the final result reach the host through Synchronize on w's thread.
    StartWorker(w, [host, w, waitText, work, after]() {
        // The callback handed to the work; each call posts the step text to w's thread, where the
        // host shows it in place of the wait text.
        const MaintenanceProgress progress = [host, w](const QString &text) {
            Synchronize(w, [host, text]() { host->setMaintenanceProgress(text); });
        };
        const QString result = RunBusyTask(
            w, [host](bool b, const QString &t, int) { host->setMaintenanceBusy(b, t); }, waitText, 0,
            [work, progress]() { return work(progress); });
        // With an after callback, the result goes only to it, even when empty. Without one, an
        // empty result shows nothing, so a work that returns empty text stays silent.
        Synchronize(w, [host, result, after]() {
            if (after)
                after(result);
            else if (!result.isEmpty())
                host->showMaintenanceResult(result);
        });
    });
}

} // namespace

void SetBackupFileChooser(BackupFileChooser chooser)
{
    gChooser = std::move(chooser);
}

void SetUpdateSetupRunner(std::function<bool(const QString &)> runner)
{
    gSetupRunner = std::move(runner);
}

void SetUpdateDownloadFolder(const QString &folder)
{
    gDownloadFolder = folder;
}

// A function-local static, so every clock sync shares one config made on first use; tests change
// its fields through the returned reference.
ClockSyncConfig &ClockSyncSettings()
{
    static ClockSyncConfig c;
    return c;
}

QString RestoreWarningText()
{
    // What restore does: a backup of this version or of an earlier one restores (an earlier
    // one is upgraded at the next start); a file of another program, of a later version or
    // a damaged one is refused and nothing changes.
    return QStringLiteral("可以恢复本程序做的备份，早期版本的备份也可以恢复：恢复后下次启动程序时自动升级到当前版本。\n"
                          "其他程序的文件、更新版本的备份和已损坏的文件不能恢复，遇到时现有数据不会被改动。\n\n"
                          "★★特别提醒：恢复数据将会覆盖现有所有数据★★\n\n确定继续吗？");
}

// ---------------------------------------------------------------------------

void RunManualBackup(MaintenanceHost *host)
{
    QString file;
    if (!chooseFile(host->hostWidget(), true, ManualBackupFileName(QDate::currentDate(), sOperName), &file))
        return;
    // BackupDataFile returns a fault text, empty on success; any note it fills is shown on a new
    // line after the success text.
    runBusy(host, sWaitBackup, [file](const MaintenanceProgress &progress) {
        QString note;
        const QString fault = BackupDataFile(file, &note, progress);
        if (!fault.isEmpty())
            return fault;
        return note.isEmpty() ? QStringLiteral("备份成功！") : QStringLiteral("备份成功！\r\n") + note;
    });
}

void RunRestore(MaintenanceHost *host)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("提示"), RestoreWarningText(),
                    QMessageBox::Ok | QMessageBox::Cancel, host->hostWidget());
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    if (box.exec() != QMessageBox::Ok)
        return;
    QString file;
    // A cancel or an empty path ends the command here, before the idle lock is touched.
    if (!chooseFile(host->hostWidget(), false, QString(), &file) || file.isEmpty())
        return;
    if (!QFileInfo::exists(file))
        return;
    // Paused before the worker starts. The after callback resumes it on failure; on success the
    // host ends the program and the lock stays paused.
    host->setIdleLockPaused(true);
    runBusy(
        host, QStringLiteral("正在恢复数据，请稍候......"),
        [file](const MaintenanceProgress &progress) -> QString {
            // Any exception becomes a result text, so the after callback still runs and the idle
            // lock is resumed.
            try {
                return RestoreDataFile(file, progress);
            } catch (...) {
                return QStringLiteral("恢复过程中出现异常！请退出系统再试一次。");
            }
        },
        [host](const QString &result) {
            // Here an empty result means success, unlike the other commands, whose work returns a
            // success text.
            if (!result.isEmpty()) {
                host->showMaintenanceResult(result);
                host->setIdleLockPaused(false);
                return;
            }
            host->showMaintenanceResult(QStringLiteral("恢复成功！系统将退出，请重新打开系统！"));
            host->endAfterRestore();
        });
}

void StartCompaction(MaintenanceHost *host)
{
    host->setIdleLockPaused(true);
    runBusy(
        host, QStringLiteral("正在压缩，请稍候......"),
        [](const MaintenanceProgress &progress) {
            QString detail;
            const QString answer = CompactDataFile(&detail, progress);
            // For example, the answer 压缩成功！ shows alone even when detail has text; a failure
            // answer with detail x shows as the answer, then \r\n原因：x.
            if (answer == QStringLiteral("压缩成功！") || detail.isEmpty())
                return answer;
            return answer + QStringLiteral("\r\n原因：") + detail;
        },
        [host](const QString &result) {
            // The idle lock is resumed after any outcome, success included.
            host->showMaintenanceResult(result);
            host->setIdleLockPaused(false);
        });
}

void StartKeyRefresh(MaintenanceHost *host)
{
    // Read on the GUI thread before the worker starts, so the worker never calls the host for it.
    const int kind = host->refreshKind();
    runBusy(host, QStringLiteral("正在刷新，请稍候......"), [kind](const MaintenanceProgress &) {
        const QString r = RefreshKeys(kind);
        return r.isEmpty() ? QStringLiteral("刷新成功！") : r;
    });
}

void StartClockSync(MaintenanceHost *host)
{
    // Copied by value into the worker, so a change to ClockSyncSettings after the start does not
    // reach a running sync.
    const ClockSyncConfig cfg = ClockSyncSettings();
    runBusy(host, QStringLiteral("正在刷新，请稍候......"), [cfg](const MaintenanceProgress &) {
        // An empty setter falls back to vsys::setSystemClock, and an empty host to
        // TimeServerHost().
        const ClockSetter setter = cfg.setter ? cfg.setter : ClockSetter(&vsys::setSystemClock);
        const ClockSyncResult r = SyncClock(cfg.host.isEmpty() ? TimeServerHost() : cfg.host, cfg.port,
                                            cfg.timeoutMs, setter);
        return r.reason.isEmpty() ? r.answer : r.answer + QStringLiteral("\r\n原因：") + r.reason;
    });
}

void StartUpdateCheck(MaintenanceHost *host)
{
    // Without the data module there is nothing to configure the upgrader from, so the no-info-file
    // text shows at once and no worker starts.
    if (!Clt_DM1) {
        host->showMaintenanceResult(TAutoUpgrader::NoInfoFileText());
        return;
    }
    // Held by a shared_ptr so that the worker lambda keeps the upgrader alive after this function
    // returns.
    auto upgrader = std::make_shared<TAutoUpgrader>();
    upgrader->Configure(*Clt_DM1);
    upgrader->ShowMessages = TAutoUpgrader::mAskUpgrade | TAutoUpgrader::mNoInfoFile | TAutoUpgrader::mNoUpdateAvailable;
    upgrader->OnRunSetup = gSetupRunner;
    upgrader->DownloadFolder = gDownloadFolder;
    QWidget *main = host->hostWidget();
    StartWorker(main, [host, main, upgrader]() {
        // Shared by the callbacks and touched only inside Synchronize on main's thread. setBusy
        // skips calls that would not change the state, so a repeated off (from OnMessage, then
        // after CheckUpdate) reaches the host once.
        auto busy = std::make_shared<bool>(false);
        auto setBusy = [host, main, busy](bool on, const QString &text) {
            Synchronize(main, [host, busy, on, text]() {
                if (*busy == on)
                    return;
                *busy = on;
                host->setMaintenanceBusy(on, text);
            });
        };
        upgrader->OnMessage = [host, main, setBusy](const QString &text) {
            setBusy(false, QString());
            Synchronize(main, [host, text]() { host->showMaintenanceResult(text); });
        };
        // The wait window is dropped before the question. yes is read after Synchronize returns; a
        // yes brings the wait window back with the download text.
        upgrader->OnAskUpgrade = [main, setBusy](const UpdateInfo &info) {
            setBusy(false, QString());
            bool yes = false;
            Synchronize(main, [main, &yes, info]() { yes = ShowQuestion(TAutoUpgrader::AskText(info), main); });
            if (yes)
                setBusy(true, QStringLiteral("正在下载升级程序，请稍候......"));
            return yes;
        };
        setBusy(true, QStringLiteral("正在检查新版本，请稍候......"));
        // If CheckUpdate throws, outcome keeps NoInfoFile and the no-info text goes through
        // OnMessage, which also drops the wait window.
        TAutoUpgrader::Outcome outcome = TAutoUpgrader::NoInfoFile;
        try {
            outcome = upgrader->CheckUpdate();
        } catch (...) {
            upgrader->OnMessage(TAutoUpgrader::NoInfoFileText());
        }
        setBusy(false, QString());
        // Only SetupStarted closes the host; every other outcome leaves the window open.
        if (outcome == TAutoUpgrader::SetupStarted) {
            // the setup program replaces the program: close without the exit question
            Synchronize(main, [host]() { host->closeForSetup(); });
        }
    });
}
