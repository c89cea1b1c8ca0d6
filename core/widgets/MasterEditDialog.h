#pragma once
// The base of the master-data edit dialogs (dictionary items, departments, units, category
// nodes, partners): Enter on a button, Esc, the busy guard of reject() and close, the show
// handler and the hand-over of a save to SaveEditWorker. Each dialog keeps its boxes, its checks
// and its statements; the small ways the dialogs differ are set once in their constructors.

#include "core/widgets/ListWindow.h"
#include "platform/db/MemTable.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <initializer_list>

class QLineEdit;
class QPushButton;

namespace vgrid {
class DataGrid;
}

class TMasterEditDialog : public QDialog {
    Q_OBJECT
public:
    explicit TMasterEditDialog(QWidget *owner = nullptr);
    ~TMasterEditDialog() override;

    // The list grid that receives the saved row (set by the opener; may be null).
    vgrid::DataGrid *TargetView = nullptr;
    // The record as loaded, after a save as written.
    vdb::MemTable FDM_Edit1;

    // A load or save shows the wait window; with BusyCountsWorkers also while a worker of the
    // dialog still runs.
    bool IsBusy() const;

    // Focuses the first enabled button of buttons.
    static void FocusFirstEnabled(std::initializer_list<QPushButton *> buttons);

    void reject() override;

protected:
    enum class Guard {
        None,      // never refused
        BusyFlag,  // refused while a load or save shows the wait window
        Busy,      // refused while IsBusy()
        Working,   // refused while busy or while any worker of the dialog runs
    };
    // How this dialog behaves; set in the constructor.
    bool ShowOnce = true;             // FormShow at the first show only; else at each show the program makes
    bool EnterPressesButton = true;   // Enter presses the focused button and does nothing else
    bool EscapeCloses = false;        // Esc goes through close() (and CanClose) instead of reject()
    bool BusyCountsWorkers = false;
    Guard RejectGuard = Guard::Working;
    Guard CloseGuard = Guard::Working;
    bool DetachOnClose = false;       // a close lets the dialog's workers go (their results are dropped)

    // The small editors opened from a list or a picker: Esc goes through close(), the show
    // handler runs at each show the program makes, Enter is left to the boxes' own handlers and
    // reject() is never refused.
    void UseCloseOnEscape();

    // What the dialog does when it shows (see ShowOnce).
    virtual void FormShow() {}
    // Asked by a close the busy guard let through; false keeps the dialog open.
    virtual bool CanClose() { return true; }

    // Sets the busy flag and shows or hides the shared wait window.
    void SetEditBusy(bool busy, const QString &text);
    // A save request for this dialog: its mode and the table of TargetView filled in.
    SaveEditRequest EditRequest(int saveMode) const;
    // Loads the row keyColumn = id of table into FDM_Edit1 on a worker, the wait window showing;
    // show (UI thread) puts it into the boxes. Then first gets the focus with the caret at its
    // end and loaded runs.
    void LoadEditRow(const QString &table, const QString &keyColumn, int id, const std::function<void()> &show,
                     QLineEdit *first, const std::function<void()> &loaded);
    // Hands a save to SaveEditWorker: a saved row becomes FDM_Edit1; after 保存新增 FDM_Edit1 is
    // emptied once clearForNew has cleared the boxes.
    void HandOverSave(int saveMode, const std::function<QString(vdb::MemTable &saved)> &save, int targetRow,
                      QWidget *firstEdit, const std::function<void()> &clearForNew);

    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

    bool m_busy = false;

private:
    bool Refused(Guard guard) const;
    bool m_shown = false;
};
