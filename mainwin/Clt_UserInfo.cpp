/*
 * A modal dialog for the company record, the first row of xt_userinfo. Each showing starts
 * StartLoad: a worker queries the table into a table of its own. On the UI thread that table is
 * copied into FDM_Edit1, and ShowUserInfo fills the edits from it. 保存 runs CheckUserInfo, then
 * StartSave, which copies the edit texts and the loaded table for a worker. There SaveUserInfo
 * inserts a row when none was loaded and updates the loaded row otherwise. The global
 * bUserInfoFirstShow decides whether the dialog is top-level; it is cleared once the dialog has
 * closed.
 */
#include "Clt_UserInfo.h"
#include "Clt_LoginUser.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/MasterEditForm.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

TFrm_Clt_UserInfo::TFrm_Clt_UserInfo(QWidget *owner) : TSaveDialog(owner)
{
    // Busy from the moment the load's worker starts, before it shows the wait window: a 保存
    // pressed in between would write while the record is still loading.
    BusyCountsWorkers = true;
    // SetupSmallEditDialog names and captions the dialog and returns the root vertical layout that
    // everything below is added to.
    QVBoxLayout *root = SetupSmallEditDialog(this, QStringLiteral("Frm_Clt_UserInfo"), QStringLiteral("公司信息"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    auto *head = new QLabel(QStringLiteral("公司名称将显示在打印的单据上，请如实填写。"), this);
    head->setContentsMargins(28, 16, 28, 4);
    head->setStyleSheet(QStringLiteral("color:#6a7888"));
    root->addWidget(head);

    QWidget *panel = nullptr;
    QGridLayout *grid = NewFieldPanel(this, "GridPanel1", &panel, QMargins(28, 10, 28, 12), 10, 10);
    MasterLineEdits(panel, {{&Edit3, "Edit3", 200}, {&Edit1, "Edit1", 50}, {&Edit2, "Edit2", 100}, {&Edit4, "Edit4", 50},
                            {&Edit5, "Edit5", 10}, {&Edit6, "Edit6", 100}});
    Memo1 = new QTextEdit(panel);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setAcceptRichText(false);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    AddFieldRows(grid, panel,
                 {{QStringLiteral("公司名称："), Edit3, false, 3}, {QStringLiteral("联系人："), Edit1},
                  {QStringLiteral("联系电话："), Edit2}, {QStringLiteral("传真："), Edit4}, {QStringLiteral("邮编："), Edit5},
                  {QStringLiteral("地址："), Edit6, false, 3}},
                 2);
    // The memo goes in grid row 4, and that row alone gets the stretch, so extra height goes to
    // the company description.
    AddMemoRow(grid, MasterFieldLabel(panel, QStringLiteral("公司简介：")), Memo1, 4, 3);
    grid->setRowStretch(4, 1);
    root->addWidget(panel, 1);

    QWidget *bar = nullptr;
    QHBoxLayout *buttons = AddDialogButtonBar(this, root, &bar);
    bar->setObjectName(QStringLiteral("Panel1"));
    // BitBtn2 is 保存 and BitBtn1 is 退出; only BitBtn2 is connected below, to CheckUserInfo.
    AddSaveExitPair(bar, buttons, "BitBtn2", "BitBtn1", 96, BitBtn2, BitBtn1);
    setFixedSize(654, 421);

    // Enter moves through the fields in the order they appear on screen, company name first and
    // the memo last.
    SetEnterChain({Edit3, Edit1, Edit2, Edit4, Edit5, Edit6, Memo1}, false);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_Clt_UserInfo::CheckUserInfo);
}

// The private wait window Frm_DialogWait is hidden when the dialog goes, so it does not outlive
// its dialog.
TFrm_Clt_UserInfo::~TFrm_Clt_UserInfo()
{
    HidePrivateWait(Frm_DialogWait);
}

// Turns the dialog into the start-up prompt: new caption, the exit button relabelled and window
// flags with no border icons. ShowUserInfoDialog sets iMode after calling this, so its own iMode
// of 0 is overwritten by the mode argument.
void TFrm_Clt_UserInfo::SetFirstRunPrompt()
{
    iMode = 0;
    setWindowTitle(QStringLiteral("请填写您的公司或个人信息"));
    BitBtn1->setText(QStringLiteral("下次再说(&C)"));
    // no border icons
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

// Called for every showing; it reloads the record each time, so the edits never show a stale copy.
void TFrm_Clt_UserInfo::FormShow()
{
    StartLoad();
}

void TFrm_Clt_UserInfo::closeEvent(QCloseEvent *e)
{
    // The first-show flag is cleared only when nothing is running. A close while loading or saving
    // leaves it set; ShowUserInfoDialog clears it anyway after exec returns.
    if (!m_busy)
        bUserInfoFirstShow = false;
    TSaveDialog::closeEvent(e);
}

// Mode 1 marks the end of a load or of a failed save; in both cases the cursor goes to the end of
// the company name. A successful save passes 0 and moves no focus.
void TFrm_Clt_UserInfo::SetBusy(bool busy, const QString &text, int mode)
{
    m_busy = busy;
    SetDialogWaitBusy(this, busy, text);
    if (!busy && mode == 1)
        FocusAtEnd(Edit3);
}

// The result table is held by a shared pointer so that the lambda posted to the UI thread still
// owns it after the worker's lambda returns. The query reads every column of xt_userinfo in
// ascending userinfoid order.
void TFrm_Clt_UserInfo::StartLoad()
{
    StartWorker(this, [this]() {
        auto loaded = std::make_shared<vdb::MemTable>();
        RunBusyTask(
            this, [this](bool b, const QString &t, int m) { SetBusy(b, t, m); }, sWaitLoad, 1,
            [&]() {
                RunQuery(*loaded, qmOrdered, QStringLiteral("xt_userinfo"), QStringLiteral("*"),
                         QStringLiteral("userinfoid asc"), 0, QString(), 1, QString());
                Synchronize(this, [this, loaded]() {
                    FDM_Edit1 = *loaded;
                    ShowUserInfo();
                });
                // An empty string tells RunBusyTask the load succeeded; a failed query reaches the
                // UI thread only through RunBusyTask.
                return QString();
            });
    });
}

// Only row 0 is shown. With no active table or no rows, every field is cleared, so an empty
// xt_userinfo gives a blank form that saves by insert.
void TFrm_Clt_UserInfo::ShowUserInfo()
{
    const bool has = FDM_Edit1.active() && !FDM_Edit1.isEmpty();
    auto text = [&](const char *field) {
        return has ? FDM_Edit1.value(0, QLatin1String(field)).toString() : QString();
    };
    Edit3->setText(text("username"));
    Edit1->setText(text("linkman"));
    Edit2->setText(text("phone"));
    Edit4->setText(text("fax"));
    Edit5->setText(text("zip"));
    Edit6->setText(text("adr"));
    Memo1->setPlainText(text("remark"));
}

// IsBusy counts running workers as well, because the constructor set BusyCountsWorkers, so a save
// cannot start while the load is still in flight.
void TFrm_Clt_UserInfo::CheckUserInfo()
{
    if (IsBusy())
        return;
    if (Edit3->text().isEmpty()) {
        ShowInfo(QStringLiteral("公司名称不能为空，请重新输入！"), this);
        Edit3->setFocus();
        return;
    }
    // Any company name containing this text is refused, as is an empty one.
    if (Edit3->text().contains(QStringLiteral("栖墨"))) {
        ShowInfo(QStringLiteral("请正确填写您的公司或个人信息！"), this);
        Edit3->setFocus();
        return;
    }
    StartSave();
}

// Runs on the worker and touches no widgets. Each value is escaped by QuoteSql before being placed
// between single quotes, in the column order username, linkman, phone, fax, zip, adr, remark. The
// values list must keep that same order.
QString TFrm_Clt_UserInfo::SaveUserInfo(vdb::MemTable &loaded, const QStringList &v)
{
    QStringList q;
    for (const QString &s : v)
        q << QuoteSql(s);
    // 公司信息 is the administrators' command; the first start (nobody signed in) writes it too.
    const WriteGuard guard{kAdministratorOnly, nullptr};
    // With no loaded row the record is inserted. Seven values a…g become the literal
    // 'a','b','c','d','e','f','g' for the seven listed columns.
    if (!loaded.active() || loaded.isEmpty()) {
        return InsertRecord(0, &loaded, QStringLiteral("xt_userinfo"),
                            QStringLiteral("username,linkman,phone,fax,zip,adr,remark"),
                            QStringLiteral("'") + q.join(QStringLiteral("','")) + QStringLiteral("'"), QString(),
                            QStringLiteral("公司名称"), QStringLiteral("userinfoid"), 0, 0, 0,
                            QStringLiteral("xt_userinfo"), QStringLiteral("*"), guard);
    }
    // The id is read as an integer and formatted again, so the where clause holds digits only.
    const QString id = QString::number(loaded.value(0, QStringLiteral("userinfoid")).toLongLong());
    const QStringList cols{QStringLiteral("username"), QStringLiteral("linkman"), QStringLiteral("phone"),
                           QStringLiteral("fax"),      QStringLiteral("zip"),     QStringLiteral("adr"),
                           QStringLiteral("remark")};
    QString set;
    // Builds username='…',linkman='…',…,remark='…',; the chop then removes the trailing comma.
    for (int i = 0; i < cols.size(); ++i)
        set += cols[i] + QStringLiteral("='") + q[i] + QStringLiteral("',");
    set.chop(1);
    return UpdateRecord(0, &loaded, QStringLiteral("xt_userinfo"), set, QStringLiteral("userinfoid=") + id,
                        QStringLiteral("userinfoid<0"), QStringLiteral("userinfoid=") + id, QStringLiteral("xt_userinfo"),
                        QStringLiteral("userinfoid"), QStringLiteral("*"), guard);
}

// The seven texts are read here on the UI thread, in the order SaveUserInfo's columns expect. The
// loaded table is copied into a shared pointer so that the worker writes into its own copy.
void TFrm_Clt_UserInfo::StartSave()
{
    const QStringList values{Edit3->text(), Edit1->text(), Edit2->text(), Edit4->text(),
                             Edit5->text(), Edit6->text(), Memo1->toPlainText()};
    auto loaded = std::make_shared<vdb::MemTable>(FDM_Edit1);
    const int mode = iMode;
    StartWorker(this, [this, values, loaded, mode]() {
        QString result;
        // Busy is set from the worker through Synchronize before the write. Because workers
        // already count as busy, a second 保存 is refused even before this runs.
        Synchronize(this, [this]() { SetBusy(true, sWaitSave, 0); });
        result = RunGuarded([&]() {
            const QString r = SaveUserInfo(*loaded, values);
            // A writer result of "no" counts as success, the same as an empty one. Anything else,
            // including the text of a caught failure, is shown to the user.
            return r == QStringLiteral("no") ? QString() : r;
        }, QStringLiteral("保存失败！"));
        if (!result.isEmpty()) {
            Synchronize(this, [this, result]() {
                SetBusy(false, QString(), 1);
                ShowInfo(result, this);
            });
            return;
        }
        // In mode 0, the start-up prompt, the dialog closes without the 保存成功！ message.
        Synchronize(this, [this, mode]() {
            SetBusy(false, QString(), 0);
            if (mode != 0)
                ShowInfo(QStringLiteral("保存成功！"), this);
            accept();
        });
    });
}

// While bUserInfoFirstShow is set the dialog gets no owner, so it is a window of its own. After
// exec returns the flag is cleared, and later openings are owned by the given window.
void ShowUserInfoDialog(int mode, bool firstRunPrompt, QWidget *owner)
{
    // The first dialog of the process, before the main window exists, is a top-level window.
    TFrm_Clt_UserInfo dlg(bUserInfoFirstShow ? nullptr : owner);
    if (firstRunPrompt)
        dlg.SetFirstRunPrompt();
    // Set after SetFirstRunPrompt, so the caller's mode decides whether a success message appears.
    dlg.iMode = mode;
    dlg.exec();
    bUserInfoFirstShow = false;
}
