#pragma once
// "我的设置": the logged-in operator's idle-lock minutes and print preferences, stored in the
// operator's row of aa_staff and in the operator state.

#include "platform/db/MemTable.h"

#include "SaveDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFrm_Clt_MyCfg : public TSaveDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_MyCfg(QWidget *owner = nullptr);

    QLabel *Label1;
    QLineEdit *Edit1;          // idle-lock minutes
    QCheckBox *CheckBox1;      // 打印单据前先预览
    QCheckBox *CheckBox2;      // 保存单据后直接打印预览
    // BitBtn1: 保存(&S); BitBtn2: 退出(&C).
    vdb::MemTable FDM_Edit1;

    void FormShow();
    // Leaving the box: a whole number loses its leading zeros; anything else stays for the
    // check of the save to point out.
    void Edit1Exit();
    void BitBtn1Click();
    void SetBusy(bool busy, const QString &text, int mode);

    // The message for a text that is no idle time (empty when it is one); *minutes gets it.
    static QString CheckIdleMinutes(const QString &text, int *minutes);
    // The set list of the update.
    static QString BuildSetList(int minutes, bool preview, bool defaultPrint);

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
