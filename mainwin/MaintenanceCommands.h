#pragma once
// The main window's maintenance commands of the 工具 and 帮助 tabs: manual backup, restore,
// compaction, key and pinyin refresh, clock synchronisation and the online update. The right
// tests are the main window's; these run the work (on workers behind the wait window) and
// show the outcome.

#include "core/ClockSync.h"

#include <QString>
#include <functional>

class QWidget;
class TFrm_Main;

// 备份数据: the save dialog with the proposed name, then the copy.
void RunManualBackup(TFrm_Main *main);
// 恢复数据: the warning, the open dialog, the checked restore; after a successful restore the
// program ends (no exit question, no exit backup).
void RunRestore(TFrm_Main *main);
// 压缩数据: the compaction worker (idle lock off meanwhile).
void StartCompaction(TFrm_Main *main);
// 刷新主键值 / 刷新首拼码: the refresh worker for main->iRefreshKind.
void StartKeyRefresh(TFrm_Main *main);
// 刷新电脑时间: the clock worker.
void StartClockSync(TFrm_Main *main);
// 在线升级: the update check on a worker; when the setup program starts, the main window
// closes without the exit question.
void StartUpdateCheck(TFrm_Main *main);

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
