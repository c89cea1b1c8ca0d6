#pragma once
// What the two charge dialogs share: label and field pairs in a grid, the pick boxes with their
// picker frames (staff, and the dictionary lists), the Enter chain, the print-style list, the
// three buttons, the busy state and the save worker.

#include "ChargeData.h"
#include "bills/SaveRequest.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TFrm_AA_OneQuery;
class TFrm_AA_TwoQuery;
namespace vui {
class PopupEdit;
}

class TChargeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TChargeDialog(QWidget *owner = nullptr);
    ~TChargeDialog() override;

    int SavedFlag = 0;   // 1 after a save that succeeded or found nothing to change

    // The fields both dialogs have (made by the dialog that places them).
    QDateEdit *DateTimePicker1 = nullptr;
    QLineEdit *Edit13 = nullptr;    // the amount
    vui::PopupEdit *Box_SKR = nullptr, *Box_SKFS = nullptr, *Box_Invoice = nullptr;
    QLineEdit *Edit14 = nullptr;    // 发票号码
    QPlainTextEdit *cxRichEdit1 = nullptr;   // the charge's remark

    QComboBox *BoxPrintStyle;
    QPushButton *BitBtn1;   // 保存(&S)
    QPushButton *BitBtn2;   // 打印(&P)
    QPushButton *BitBtn3;   // 退出(&C)
    QWidget *PL_OneQuery;             // popup panel of the dictionary boxes
    TFrm_AA_OneQuery *Frm_AA_OneQuery1;   // name-and-mnemonic list of a dictionary table
    QWidget *PL_TwoQuery;             // popup panel of the staff box
    TFrm_AA_TwoQuery *Frm_AA_TwoQuery1;

    // Fills BoxPrintStyle with the styles of a print kind; the kind's default style is chosen.
    void LoadPrintStyleBox(int kind);
    // The printcfgid of the chosen style, 0 without styles.
    int ChosenPrintStyle() const;
    // Whether the dialog has been filled (the load or the new-charge preparation is over).
    bool IsLoaded() const { return m_loaded; }
    // Whether the operator typed or picked something since the dialog was filled or saved. What
    // the load fills in is no change; a dialog that can't be saved never has changes to lose.
    bool HasUnsavedChanges() const;
    // 退出, Esc and the window's close button: a save under way keeps the dialog; typed work is
    // dropped only when the operator agrees.
    void reject() override;
    // Answers the close question in place of the box (tests); unset, the box asks.
    static std::function<bool(const QString &)> QuestionHook;

signals:
    // After a load worker has filled the dialog, and after each save (its message; "" or "no" for success).
    void loadFinished();
    void saveFinished(const QString &message);

protected:
    // ---- building the form ----
    QGridLayout *Fields;        // three label and field pairs a row
    QHBoxLayout *BottomStrip;   // print style, then the buttons
    QLabel *addPair(int row, int pair, const QString &caption, QWidget *field, int pairSpan = 1);
    // The label of a field placed by addPair.
    QLabel *LabelOf(QWidget *field) const;
    QLineEdit *newEdit(const QString &name, bool readOnly, int maxLength = 50);
    QPlainTextEdit *newMemo(const QString &name, bool readOnly, int maxLength);
    // A pick box whose list is a dictionary table (name and mnemonic), rows in use only.
    vui::PopupEdit *newDictBox(const QString &name, const QString &table, const QString &keyColumn,
                               std::function<QString()> condition = {});
    // A pick box of staff members, those the condition selects.
    vui::PopupEdit *newStaffBox(const QString &name, std::function<QString()> condition);
    // Enter in each widget moves the focus to the next; from the last one to `after` when given,
    // else to 保存 when it is enabled, else to 退出.
    void SetEnterChain(const QList<QWidget *> &chain, QWidget *after = nullptr);

    // ---- running ----
    // The dialog's busy state: the shared wait window and the dialog disabled, or the reverse.
    void SetChargeBusy(bool busy, const QString &text);
    // The save worker: runs build on a worker inside the busy state (an exception is "保存失败！"),
    // then shows a refusal, or counts the dialog saved: 保存 disabled, 打印 enabled.
    void StartSave(std::function<QString()> build);
    // The right of the save under way (新增 or 修改 of the dialog's kind), set by 保存 as it
    // tests it; the save tests it again inside its transaction.
    QString m_saveRight;
    // The save of a charge on the worker: a new one is inserted (its key into *newIdTarget, a field
    // of the dialog, set on the UI thread while the dialog is there), the stored one chargeId
    // updated with its set-list; an empty set-list is "no", nothing written. Inside the save's
    // transaction the operator must still hold right, the stored charge must still be pending,
    // then the check (when given) runs. Everything else comes in as copies.
    QString SaveChargeRequest(bool isNew, const SaveRequest &insert, int mode, int chargeId, int *newIdTarget, const QString &code,
                              const QString &setList, const QString &right, const SaveCheck &check = {});
    // 打印: the right, then the stored charge with the chosen style (nothing without a style).
    void PrintStored(int chargeId, const QString &right, const QString &rightMenuPath);
    // The date, payee or payer, method, invoice and remark as entered, with the amount read.
    // UI thread.
    ChargeValues EnteredValues(double amount) const;
    // Field caption without its colon, for messages.
    static QString FieldName(const QLabel *label);
    // Puts the focus into the box with the caret after its text.
    static void FocusAtEnd(QLineEdit *edit);

    // The load worker's last step: the dialog is filled; what it shows is the unchanged state.
    void LoadDone();
    // What the operator can type or pick, as text, for the close question; a dialog with more
    // fields than the shared ones adds them.
    virtual QStringList EnteredState() const;
    // A new charge was stored under another code than the one shown: the dialog shows it.
    virtual void ShowSavedCode(const QString &) {}
    // The first showing: the opener has set the public fields by now.
    virtual void FormShow() {}
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QList<QWidget *> m_chain;
    QWidget *m_chainEnd = nullptr;
    bool m_shown = false;
    bool m_loaded = false;
    bool m_busy = false;
    QStringList m_unchanged;   // EnteredState() when filled or saved
    QString m_codeNotice;      // told once after a save that stored another code than the one shown
};
