#pragma once
// The base of the master-data edit dialogs (dictionary items, departments, units, category
// nodes, partners, goods, staff): Enter on a button or along the boxes, Esc, the busy guard of
// reject() and close, the show handler, the save buttons, the loads of the record and of the
// label captions and the hand-over of a save to SaveEditWorker. Each dialog keeps its boxes, its
// checks and its statements; the small ways the dialogs differ are set once in their
// constructors.

#include "core/widgets/ListWindow.h"
#include "platform/db/MemTable.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TActivityIndicator;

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

    // The save buttons 保存新增(&S), 保存退出(&A), 取消退出(&C) of the dialogs that have them
    // (the small save dialogs: their own two buttons).
    QPushButton *BitBtn1 = nullptr;
    QPushButton *BitBtn2 = nullptr;
    QPushButton *BitBtn3 = nullptr;
    int SaveMode = 0;   // 0 保存新增, 1 保存退出 of a new record, 2 保存退出 of an edited one

    // A load or save shows the wait window; with BusyCountsWorkers also while a worker of the
    // dialog still runs.
    bool IsBusy() const;

    // Focuses the first enabled button of buttons.
    static void FocusFirstEnabled(std::initializer_list<QPushButton *> buttons);
    // Focuses box with the caret at the end of its text.
    static void FocusAtEnd(QLineEdit *box);

    void reject() override;

signals:
    // The record is in the boxes (and what loads with it, see StartLoads).
    void loaded();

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
    // The large record editors: Enter is left to the boxes, reject() and close are never refused.
    void UseFreeClose();

    // What the dialog does when it shows (see ShowOnce).
    virtual void FormShow() {}
    // Asked by a close the busy guard let through; false keeps the dialog open.
    virtual bool CanClose() { return true; }

    // 保存新增 sets SaveMode 0, 保存退出 sets it to *openMode + 1 (the dialog's mode at the click:
    // 0 new, 1 edit); both then run check. 取消退出 rejects.
    void ConnectSaveButtons(const int *openMode, const std::function<void()> &check);
    // 保存新增 and 保存退出 as the operator's rights allow.
    void EnableSaveButtons(const QString &addRight, const QString &editRight);
    // The right of the save under way (SaveMode), as its button asks it: 保存新增 the add right,
    // 保存退出 the edit right. The save tests it again inside its transaction (WriteGuard.h).
    QString SaveRight() const { return SaveMode == 0 ? m_addRight : m_editRight; }
    // The first enabled save button gets the focus.
    void FocusSaveButtons();
    // The keyColumn of TargetView's current row, 0 without one; row (when given) receives the row
    // (-1 without one).
    int TargetKey(const QString &keyColumn, int *row = nullptr) const;
    // With openMode not 0 (the dialog edits a record): the keyColumn of TargetView's current row,
    // which row a 保存退出 through HandOverSave writes over; else 0 and no row.
    int OpenedKey(int openMode, const QString &keyColumn);
    // After a 保存新增 the dialog adds records from here on: openMode and id become 0 and no row is
    // written over, so a later 保存退出 inserts too and never writes the shown values over the
    // record the dialog was opened for.
    void ContinueAdding(int &openMode, int &id);
    // The key of the record a 保存退出 of an edited record writes: TargetView's current row's,
    // without one shownId.
    int EditedKey(const QString &keyColumn, int shownId) const;

    // Enter in a box of chain (for a combo or popup box: in its line edit) focuses the next box,
    // in the last one with lastToButtons the first enabled save button; EnterLeaves runs first.
    // The dialog filters the boxes' events.
    void SetEnterChain(const QList<QWidget *> &chain, bool lastToButtons);
    // Enter leaves box for the next one of the chain.
    virtual void EnterLeaves(QWidget *box) { Q_UNUSED(box) }
    // The chain box watched belongs to (itself, or the combo or popup box of its line edit).
    static QWidget *ChainBox(QObject *watched);
    bool eventFilter(QObject *watched, QEvent *event) override;

    // Sets the busy flag and shows or hides the shared wait window.
    void SetEditBusy(bool busy, const QString &text);
    // A save request for this dialog: its mode and the table of TargetView filled in.
    SaveEditRequest EditRequest(int saveMode) const;
    // Loads the row keyColumn = id (fields of from) into FDM_Edit1 on a worker, the wait window
    // showing; show (UI thread) puts it into the boxes. Then first gets the focus with the caret
    // at its end and loaded runs.
    void LoadEditRow(const QString &from, const QString &fields, const QString &keyColumn, int id,
                     const std::function<void()> &show, QLineEdit *first, const std::function<void()> &loaded);
    // count loads start; each ends with LoadDone(), the last one emits loaded().
    void StartLoads(int count);
    void LoadDone();
    // Loads the label captions of layout on a worker and puts them into panels, indicator busy
    // meanwhile (shown at once with showAtOnce, hidden after); then done runs.
    void LoadEditLabels(const QString &layout, TActivityIndicator *indicator, const QList<QWidget *> &panels,
                        bool showAtOnce, const std::function<void()> &done);
    // Hands a save to SaveEditWorker: save on the worker; afterSave after a success and, after
    // 保存新增, clearForNew (UI thread).
    void StartEditSave(int saveMode, int targetRow, QWidget *firstEdit,
                       const std::function<QString(vdb::MemTable &saved)> &save,
                       const std::function<void(const vdb::MemTable &saved)> &afterSave,
                       const std::function<void()> &clearForNew);
    // StartEditSave over the row of OpenedKey, where a saved row becomes FDM_Edit1 and after
    // 保存新增 FDM_Edit1 is emptied once clearForNew has cleared the boxes.
    void HandOverSave(int saveMode, const std::function<QString(vdb::MemTable &saved)> &save, QWidget *firstEdit,
                      const std::function<void()> &clearForNew);
    // Each box shows its column of FDM_Edit1's current row.
    void ShowColumns(std::initializer_list<std::pair<QLineEdit *, const char *>> boxes) const;
    void ShowFlags(std::initializer_list<std::pair<QCheckBox *, const char *>> boxes) const;
    // "<updateop>最后更新于<updatetime>" of FDM_Edit1's current row.
    QString UpdateMark() const;
    // A saved row becomes FDM_Edit1 (at its first row); id takes its keyColumn when it has a row.
    void KeepSavedRow(const vdb::MemTable &saved, const QString &keyColumn, int &id);

    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

    bool m_busy = false;

private:
    bool Refused(Guard guard) const;
    bool m_shown = false;
    int m_loadsRunning = 0;
    int m_openedRow = -1;
    QList<QWidget *> m_enterChain;
    bool m_enterLastToButtons = false;
    QString m_addRight, m_editRight;
};

// The record editors with a field panel on top and pages below it (goods, staff, partners): the
// panels and boxes they all have.
class TMasterRecordDialog : public TMasterEditDialog {
    Q_OBJECT
public:
    explicit TMasterRecordDialog(QWidget *owner = nullptr) : TMasterEditDialog(owner) {}

    QWidget *GridPanel1 = nullptr;       // name, mnemonic, code and a fourth box
    QTabWidget *PageControl1 = nullptr;
    QWidget *GridPanel2 = nullptr;       // the fields of the page "基本信息"
    QLineEdit *Edit1 = nullptr;          // name
    QLineEdit *Edit2 = nullptr;          // mnemonic
    QLineEdit *Edit3 = nullptr;          // code
    QLineEdit *Edit4 = nullptr;          // goods: 规格型号; staff and partners: 联系电话
    QPlainTextEdit *Memo1 = nullptr;     // 备注
    QLabel *LB_UpdateLog = nullptr;      // who saved the record last, and when
    TActivityIndicator *AID_Label = nullptr;   // busy while the label captions load
};
