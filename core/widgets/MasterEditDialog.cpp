#include "MasterEditDialog.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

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

void TMasterEditDialog::UseCloseOnEscape()
{
    ShowOnce = false;
    EnterPressesButton = false;
    EscapeCloses = true;
    RejectGuard = Guard::None;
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

void TMasterEditDialog::LoadEditRow(const QString &table, const QString &keyColumn, int id,
                                    const std::function<void()> &show, QLineEdit *first,
                                    const std::function<void()> &loaded)
{
    StartWorker(this, [this, table, keyColumn, id, show, first, loaded]() {
        RunBusyTask(
            this, [this](bool b, const QString &t, int) { SetEditBusy(b, t); }, sWaitLoad, 0,
            [this, table, keyColumn, id, show]() {
                vdb::MemTable row;
                RunQuery(row, qmOrdered, table, QStringLiteral("*"), keyColumn + QStringLiteral(" asc"), 0, keyColumn, 1,
                         keyColumn + QLatin1Char('=') + QString::number(id));
                Synchronize(this, [this, &row, &show]() {
                    FDM_Edit1 = row;
                    show();
                });
                return QString();
            });
        Synchronize(this, [first, &loaded]() {
            first->setFocus();
            first->setCursorPosition(int(first->text().size()));
            loaded();
        });
    });
}

void TMasterEditDialog::HandOverSave(int saveMode, const std::function<QString(vdb::MemTable &saved)> &save,
                                     int targetRow, QWidget *firstEdit, const std::function<void()> &clearForNew)
{
    SaveEditRequest req = EditRequest(saveMode);
    req.save = save;
    req.targetRow = targetRow;
    req.firstEdit = firstEdit;
    req.afterSave = [this](const vdb::MemTable &saved) {
        if (saved.rowCount() > 0)
            FDM_Edit1 = saved;
    };
    req.clearForNew = [this, clearForNew]() {
        clearForNew();
        FDM_Edit1.emptyRows();
    };
    SaveEditWorker(req);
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
