#pragma once
// The main window's maintenance commands of the 工具 and 帮助 tabs: manual backup, restore,
// compaction, key and pinyin refresh, clock synchronisation and the online update. The right
// tests are the main window's; these run the work (on workers behind the wait window) and
// report to their host.

#include "core/ClockSync.h"

#include <QString>
#include <functional>

class QWidget;

// What the commands need of the window that runs them: it parents their dialogs, owns their
// workers, shows the wait window and the outcome, and ends or closes the program.
class MaintenanceHost {
public:
    virtual QWidget *hostWidget() = 0;
    virtual void setMaintenanceBusy(bool busy, const QString &text) = 0;
    // While busy: the step the work has reached, in place of the wait text.
    virtual void setMaintenanceProgress(const QString &text) = 0;
    virtual void showMaintenanceResult(const QString &text) = 0;
    // The idle lock stays off while a restore or a compaction runs.
    virtual void setIdleLockPaused(bool paused) = 0;
    // 0: 刷新主键值, 1: 刷新首拼码.
    virtual int refreshKind() const = 0;
    // After a successful restore: the program ends (no exit question, no exit backup).
    virtual void endAfterRestore() = 0;
    // The setup program has started: the window closes without the exit question.
    virtual void closeForSetup() = 0;

protected:
    ~MaintenanceHost() = default;
};

// 备份数据: the save dialog with the proposed name, then the copy.
void RunManualBackup(MaintenanceHost *host);
// 恢复数据: the warning, the open dialog, the checked restore, then the end of the program.
void RunRestore(MaintenanceHost *host);
// 压缩数据: the compaction worker (idle lock off meanwhile).
void StartCompaction(MaintenanceHost *host);
// 刷新主键值 / 刷新首拼码: the refresh worker for host->refreshKind().
void StartKeyRefresh(MaintenanceHost *host);
// 刷新电脑时间: the clock worker.
void StartClockSync(MaintenanceHost *host);
// 在线升级: the update check on a worker; when the setup program starts, the host closes.
void StartUpdateCheck(MaintenanceHost *host);

// The restore warning.
QString RestoreWarningText();

// ---- replaceable for tests ----

// Asks for a file: save true for the backup, false for the restore. Returns false on cancel.
using BackupFileChooser = std::function<bool(QWidget *parent, bool save, const QString &proposed, QString *chosen)>;
void SetBackupFileChooser(BackupFileChooser chooser);

// Starts the downloaded setup program (empty: started detached).
void SetUpdateSetupRunner(std::function<bool(const QString &file)> runner);
// Where the update downloads its files (empty: the system's temporary folder).
void SetUpdateDownloadFolder(const QString &folder);

struct ClockSyncConfig {
    QString host;              // empty: TimeServerHost()
    quint16 port = 123;
    int timeoutMs = 10000;
    ClockSetter setter;        // empty: the system clock
};
ClockSyncConfig &ClockSyncSettings();
