#include "MasterEditDialog.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/GridLayouts.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <memory>

TMasterEditDialog::TMasterEditDialog(QWidget *owner) : QDialog(owner) {}

TMasterEditDialog::~TMasterEditDialog()
{
    DetachWorkers(this);
}

bool TMasterEditDialog::IsBusy() const
{
    return m_busy || (BusyCountsWorkers && RunningWorkers(const_cast<TMasterEditDialog *>(this)) > 0);
}

void TMasterEditDialog::FocusFirstEnabled(std::initializer_list<QPushButton *> buttons)
{
    for (QPushButton *b : buttons) {
        if (b->isEnabled()) {
            b->setFocus();
            return;
        }
    }
}

void TMasterEditDialog::FocusAtEnd(QLineEdit *box)
{
    box->setFocus();
    box->setCursorPosition(int(box->text().size()));
}

void TMasterEditDialog::UseCloseOnEscape()
{
    ShowOnce = false;
    EnterPressesButton = false;
    EscapeCloses = true;
    RejectGuard = Guard::None;
}

void TMasterEditDialog::UseFreeClose()
{
    EnterPressesButton = false;
    RejectGuard = Guard::None;
    CloseGuard = Guard::None;
}

void TMasterEditDialog::ConnectSaveButtons(const int *openMode, const std::function<void()> &check)
{
    connect(BitBtn1, &QPushButton::clicked, this, [this, check]() {
        SaveMode = 0;
        check();
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this, openMode, check]() {
        SaveMode = *openMode + 1;
        check();
    });
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

void TMasterEditDialog::EnableSaveButtons(const QString &addRight, const QString &editRight)
{
    m_addRight = addRight;
    m_editRight = editRight;
    BitBtn1->setEnabled(HasRight(addRight));
    BitBtn2->setEnabled(HasRight(editRight));
}

void TMasterEditDialog::FocusSaveButtons()
{
    FocusFirstEnabled({BitBtn1, BitBtn2, BitBtn3});
}

int TMasterEditDialog::TargetKey(const QString &keyColumn, int *row) const
{
    const int r = TargetView && TargetView->table() ? TargetView->currentRow() : -1;
    if (row)
        *row = r;
    return r >= 0 ? int(TargetView->table()->value(r, keyColumn).toLongLong()) : 0;
}

int TMasterEditDialog::OpenedKey(int openMode, const QString &keyColumn)
{
    m_openedRow = -1;
    return openMode != 0 ? TargetKey(keyColumn, &m_openedRow) : 0;
}

void TMasterEditDialog::ContinueAdding(int &openMode, int &id)
{
    openMode = 0;
    id = 0;
    m_openedRow = -1;
}

int TMasterEditDialog::EditedKey(const QString &keyColumn, int shownId) const
{
    int row = -1;
    const int key = TargetKey(keyColumn, &row);
    return row >= 0 ? key : shownId;
}

QWidget *TMasterEditDialog::ChainBox(QObject *watched)
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (qobject_cast<QLineEdit *>(w) && w->parentWidget()
        && (qobject_cast<QComboBox *>(w->parentWidget()) || qobject_cast<vui::PopupEdit *>(w->parentWidget())))
        return w->parentWidget();
    return w;
}

void TMasterEditDialog::SetEnterChain(const QList<QWidget *> &chain, bool lastToButtons)
{
    m_enterChain = chain;
    m_enterLastToButtons = lastToButtons;
    for (QWidget *w : chain) {
        w->installEventFilter(this);
        if (auto *cb = qobject_cast<QComboBox *>(w); cb && cb->lineEdit())
            cb->lineEdit()->installEventFilter(this);
        if (auto *pe = qobject_cast<vui::PopupEdit *>(w))
            pe->lineEdit()->installEventFilter(this);
    }
}

bool TMasterEditDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && !m_enterChain.isEmpty()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        QWidget *box = ChainBox(watched);
        const int i = int(m_enterChain.indexOf(box));
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && i >= 0) {
            if (i + 1 < m_enterChain.size()) {
                EnterLeaves(box);
                m_enterChain[i + 1]->setFocus();
                return true;
            }
            if (m_enterLastToButtons) {
                FocusSaveButtons();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TMasterEditDialog::SetEditBusy(bool busy, const QString &text)
{
    m_busy = busy;
    SetBusyShared(this, busy, text);
}

SaveEditRequest TMasterEditDialog::EditRequest(int saveMode) const
{
    SaveEditRequest req;
    req.dialog = const_cast<TMasterEditDialog *>(this);
    req.saveMode = saveMode;
    req.target = TargetView ? TargetView->table() : nullptr;
    return req;
}

void TMasterEditDialog::LoadEditRow(const QString &from, const QString &fields, const QString &keyColumn, int id,
                                    const std::function<void()> &show, QLineEdit *first,
                                    const std::function<void()> &loaded)
{
    StartWorker(this, [this, from, fields, keyColumn, id, show, first, loaded]() {
        RunBusyTask(
            this, [this](bool b, const QString &t, int) { SetEditBusy(b, t); }, sWaitLoad, 0,
            [this, from, fields, keyColumn, id, show]() {
                vdb::MemTable row;
                RunQuery(row, qmOrdered, from, fields, keyColumn + QStringLiteral(" asc"), 0, QString(), 1,
                         keyColumn + QStringLiteral("=?"), {id});
                Synchronize(this, [this, &row, &show]() {
                    FDM_Edit1 = row;
                    FDM_Edit1.first();
                    show();
                });
                return QString();
            });
        Synchronize(this, [first, &loaded]() {
            FocusAtEnd(first);
            loaded();
        });
    });
}

void TMasterEditDialog::StartLoads(int count)
{
    m_loadsRunning = count;
}

void TMasterEditDialog::LoadDone()
{
    if (--m_loadsRunning == 0)
        emit loaded();
}

void TMasterEditDialog::LoadEditLabels(const QString &layout, TActivityIndicator *indicator,
                                       const QList<QWidget *> &panels, bool showAtOnce,
                                       const std::function<void()> &done)
{
    if (showAtOnce)
        indicator->show();
    SetIndicatorBusy(indicator, true);
    StartWorker(this, [this, layout, indicator, panels, showAtOnce, done]() {
        auto labels = std::make_shared<vdb::MemTable>();
        try {
            LoadLabelCfg(layout, *labels);
        } catch (...) {
        }
        Synchronize(this, [labels, indicator, panels, showAtOnce, done]() {
            for (QWidget *panel : panels)
                ApplyLabelCfg(panel, *labels);
            SetIndicatorBusy(indicator, false);
            if (showAtOnce)
                indicator->hide();
            done();
        });
    });
}

void TMasterEditDialog::StartEditSave(int saveMode, int targetRow, QWidget *firstEdit,
                                      const std::function<QString(vdb::MemTable &saved)> &save,
                                      const std::function<void(const vdb::MemTable &saved)> &afterSave,
                                      const std::function<void()> &clearForNew)
{
    SaveEditRequest req = EditRequest(saveMode);
    req.save = save;
    req.targetRow = targetRow;
    req.firstEdit = firstEdit;
    req.afterSave = afterSave;
    req.clearForNew = clearForNew;
    SaveEditWorker(req);
}

void TMasterEditDialog::HandOverSave(int saveMode, const std::function<QString(vdb::MemTable &saved)> &save,
                                     QWidget *firstEdit, const std::function<void()> &clearForNew)
{
    StartEditSave(
        saveMode, m_openedRow, firstEdit, save,
        [this](const vdb::MemTable &saved) {
            if (saved.rowCount() > 0)
                FDM_Edit1 = saved;
        },
        [this, clearForNew]() {
            clearForNew();
            FDM_Edit1.emptyRows();
        });
}

void TMasterEditDialog::ShowColumns(std::initializer_list<std::pair<QLineEdit *, const char *>> boxes) const
{
    for (const auto &b : boxes)
        b.first->setText(FDM_Edit1.asString(QString::fromLatin1(b.second)));
}

void TMasterEditDialog::ShowFlags(std::initializer_list<std::pair<QCheckBox *, const char *>> boxes) const
{
    for (const auto &b : boxes)
        b.first->setChecked(FDM_Edit1.asBool(QString::fromLatin1(b.second)));
}

QString TMasterEditDialog::UpdateMark() const
{
    return FDM_Edit1.asString(QStringLiteral("updateop")) + QStringLiteral("最后更新于")
           + FDM_Edit1.asString(QStringLiteral("updatetime"));
}

void TMasterEditDialog::KeepSavedRow(const vdb::MemTable &saved, const QString &keyColumn, int &id)
{
    FDM_Edit1 = saved;
    FDM_Edit1.first();
    if (!saved.isEmpty())
        id = int(saved.value(0, keyColumn).toLongLong());
}

bool TMasterEditDialog::Refused(Guard guard) const
{
    switch (guard) {
    case Guard::None:
        return false;
    case Guard::BusyFlag:
        return m_busy;
    case Guard::Busy:
        return IsBusy();
    case Guard::Working:
        return m_busy || RunningWorkers(const_cast<TMasterEditDialog *>(this)) > 0;
    }
    return false;
}

void TMasterEditDialog::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (ShowOnce) {
        if (m_shown)
            return;
        m_shown = true;
    } else if (e->spontaneous()) {
        return;
    }
    FormShow();
}

void TMasterEditDialog::keyPressEvent(QKeyEvent *e)
{
    if (EnterPressesButton && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        // Enter moves through the boxes (their own handlers); on a button it presses it.
        if (auto *b = qobject_cast<QPushButton *>(focusWidget())) {
            if (b->isEnabled())
                b->click();
        }
        return;
    }
    if (EscapeCloses && e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TMasterEditDialog::reject()
{
    if (Refused(RejectGuard))
        return;
    QDialog::reject();
}

void TMasterEditDialog::closeEvent(QCloseEvent *e)
{
    // No close while the save runs: its result still has to reach the opener's grid.
    if (Refused(CloseGuard) || !CanClose()) {
        e->ignore();
        return;
    }
    if (DetachOnClose)
        DetachWorkers(this);
    QDialog::closeEvent(e);
}
