#pragma once
// "更改登陆密码": the logged-in operator changes his own login password, or clears it.

#include "platform/db/MemTable.h"

#include "SaveDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class TFrm_Clt_UserChangePWD : public TSaveDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_UserChangePWD(QWidget *owner = nullptr);

    QLabel *Label4, *Label1, *Label2, *Label3;
    QLineEdit *ComboBox1;    // the operator (read-only)
    QLineEdit *MaskEdit1;    // 旧密码
    QLineEdit *MaskEdit2;    // 新密码
    QLineEdit *MaskEdit3;    // 重复新密码
    // BitBtn1: 保存(&S); BitBtn2: 退出(&C).
    QToolButton *SpeedButton1;   // 重置密码为空
    vdb::MemTable FDM_Edit1;

    int iMode = 2;           // 2 change, 0 clear

    void FormShow();
    void BitBtn1Click();
    void SpeedButton1Click();
    void StartSave();

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
};
