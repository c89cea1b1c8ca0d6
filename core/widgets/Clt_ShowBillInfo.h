#pragma once
// The failed-records dialog: lists the records a batch operation (such as the background
// deletion of a list window) could not process.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TFrm_Clt_ShowBillInfo : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_ShowBillInfo(QWidget *owner = nullptr);

    QLabel *Label1;         // "以下为"
    QLabel *Label2;         // "失败" (red, bold)
    QLabel *Label3;         // "的记录："
    QPlainTextEdit *Memo1;  // the failure text, read-only
    QPushButton *BitBtn3;   // "退出(&C)"

    // Adds the whole failure text in one call; lines separated by CR LF show as lines.
    void AddText(const QString &text);

protected:
    void showEvent(QShowEvent *e) override;
};

// Creates the dialog owned by owner, adds the failure text, shows it modally and frees it.
// Does nothing for an empty text.
void ShowFailedRecords(QWidget *owner, const QString &failureText);
