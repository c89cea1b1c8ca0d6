#include "MaintenanceCommands.h"
#include "Main.h"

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

BackupFileChooser gChooser;
std::function<bool(const QString &)> gSetupRunner;
QString gDownloadFolder;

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
    if (!proposed.isEmpty())
        dlg.selectFile(proposed);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return false;
    *chosen = dlg.selectedFiles().first();
    return true;
}

// Runs work on a worker behind the main window's wait window and shows its text.
void runBusy(TFrm_Main *main, const QString &waitText, std::function<QString()> work,
             std::function<void(const QString &)> after = {})
{
    StartWorker(main, [main, waitText, work, after]() {
        const QString result = RunBusyTask(
            main, [main](bool b, const QString &t, int m) { main->SetBusy(b, t, m); }, waitText, 0, work);
        Synchronize(main, [main, result, after]() {
            if (after)
                after(result);
            else if (!result.isEmpty())
                main->ShowResult(result);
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

ClockSyncConfig &ClockSyncSettings()
{
    static ClockSyncConfig c;
    return c;
}

QString RestoreWarningText()
{
    return QStringLiteral("只能用于同一个版本的数据恢复，不同版本的数据不能恢复\n\n★★特别提醒：该功能不可用于数据升级★★\n\n"
                          "数据更新将会覆盖现有所有数据，确定继续吗？");
}

// ---------------------------------------------------------------------------

void RunManualBackup(TFrm_Main *main)
{
    QString file;
    if (!chooseFile(main, true, ManualBackupFileName(QDate::currentDate(), sOperName), &file))
        return;
    runBusy(main, sWaitBackup, [file]() {
        const QString fault = BackupDataFile(file);
        return fault.isEmpty() ? QStringLiteral("备份成功！") : fault;
    });
}

void RunRestore(TFrm_Main *main)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("提示"), RestoreWarningText(),
                    QMessageBox::Ok | QMessageBox::Cancel, main);
    box.button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    if (box.exec() != QMessageBox::Ok)
        return;
    QString file;
    if (!chooseFile(main, false, QString(), &file) || file.isEmpty())
        return;
    if (!QFileInfo::exists(file))
        return;
    main->LockTM->stop();
    runBusy(
        main, QStringLiteral("正在恢复数据，请稍候......"),
        [file]() -> QString {
            try {
                return RestoreDataFile(file);
            } catch (...) {
                return QStringLiteral("恢复过程中出现异常！请退出系统再试一次。");
            }
        },
        [main](const QString &result) {
            if (!result.isEmpty()) {
                main->ShowResult(result);
                main->LockTM->start();
                return;
            }
            main->ShowResult(QStringLiteral("恢复成功！系统将退出，请重新打开系统！"));
            TerminateApplication();
        });
}

void StartCompaction(TFrm_Main *main)
{
    main->LockTM->stop();
    runBusy(
        main, QStringLiteral("正在压缩，请稍候......"),
        []() {
            QString detail;
            const QString answer = CompactDataFile(&detail);
            if (answer == QStringLiteral("压缩成功！") || detail.isEmpty())
                return answer;
            return answer + QStringLiteral("\r\n原因：") + detail;
        },
        [main](const QString &result) {
            main->ShowResult(result);
            main->LockTM->start();
        });
}

void StartKeyRefresh(TFrm_Main *main)
{
    const int kind = main->iRefreshKind;
    runBusy(main, QStringLiteral("正在刷新，请稍候......"), [kind]() {
        const QString r = RefreshKeys(kind);
        return r.isEmpty() ? QStringLiteral("刷新成功！") : r;
    });
}

void StartClockSync(TFrm_Main *main)
{
    const ClockSyncConfig cfg = ClockSyncSettings();
    runBusy(main, QStringLiteral("正在刷新，请稍候......"), [cfg]() {
        const ClockSetter setter = cfg.setter ? cfg.setter : ClockSetter(&vsys::setSystemClock);
        const ClockSyncResult r = SyncClock(cfg.host.isEmpty() ? TimeServerHost() : cfg.host, cfg.port,
                                            cfg.timeoutMs, setter);
        return r.reason.isEmpty() ? r.answer : r.answer + QStringLiteral("\r\n原因：") + r.reason;
    });
}

void StartUpdateCheck(TFrm_Main *main)
{
    if (!Clt_DM1) {
        ShowInfo(TAutoUpgrader::NoInfoFileText(), main);
        return;
    }
    auto upgrader = std::make_shared<TAutoUpgrader>();
    upgrader->Configure(*Clt_DM1);
    upgrader->ShowMessages = TAutoUpgrader::mAskUpgrade | TAutoUpgrader::mNoInfoFile | TAutoUpgrader::mNoUpdateAvailable;
    upgrader->OnRunSetup = gSetupRunner;
    upgrader->DownloadFolder = gDownloadFolder;
    StartWorker(main, [main, upgrader]() {
        auto busy = std::make_shared<bool>(false);
        auto setBusy = [main, busy](bool on, const QString &text) {
            Synchronize(main, [main, busy, on, text]() {
                if (*busy == on)
                    return;
                *busy = on;
                main->SetBusy(on, text, 0);
            });
        };
        upgrader->OnMessage = [main, setBusy](const QString &text) {
            setBusy(false, QString());
            Synchronize(main, [main, text]() { main->ShowResult(text); });
        };
        upgrader->OnAskUpgrade = [main, setBusy](const UpdateInfo &info) {
            setBusy(false, QString());
            bool yes = false;
            Synchronize(main, [main, &yes, info]() { yes = ShowQuestion(TAutoUpgrader::AskText(info), main); });
            if (yes)
                setBusy(true, QStringLiteral("正在下载升级程序，请稍候......"));
            return yes;
        };
        setBusy(true, QStringLiteral("正在检查新版本，请稍候......"));
        TAutoUpgrader::Outcome outcome = TAutoUpgrader::NoInfoFile;
        try {
            outcome = upgrader->CheckUpdate();
        } catch (...) {
            upgrader->OnMessage(TAutoUpgrader::NoInfoFileText());
        }
        setBusy(false, QString());
        if (outcome == TAutoUpgrader::SetupStarted) {
            Synchronize(main, [main]() {
                // the setup program replaces the program: close without the exit question
                main->bSkipExitAsk = true;
                QTimer::singleShot(0, main, [main]() { main->close(); });
            });
        }
    });
}
