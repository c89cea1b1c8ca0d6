#pragma once
// "公司信息": the shop's own company record (the first row of xt_userinfo). Opened at
// start-up for an administrator while the company name still holds the shipped default
// (mode 0, "请填写您的公司或个人信息") and by the 公司信息 command (mode 1).

#include "platform/db/MemTable.h"

#include "SaveDialog.h"

class QLabel;
class QLineEdit;
class QTextEdit;

class TFrm_Clt_UserInfo : public TSaveDialog {
    Q_OBJECT
public:
    explicit TFrm_Clt_UserInfo(QWidget *owner = nullptr);
    ~TFrm_Clt_UserInfo() override;

    int iMode = 1;             // 1: "保存成功！" after a save; 0: close silently

    QLineEdit *Edit3;          // 公司名称 username
    QLineEdit *Edit1;          // 联系人 linkman
    QLineEdit *Edit2;          // 联系电话 phone
    QLineEdit *Edit4;          // 传真 fax
    QLineEdit *Edit5;          // 邮编 zip
    QLineEdit *Edit6;          // 地址 adr
    QTextEdit *Memo1;          // 公司简介 remark
    // BitBtn2: 保存(&S); BitBtn1: 退出(&C), 下次再说(&C) at the start-up prompt.

    // The start-up prompt: caption, exit button and no border icons.
    void SetFirstRunPrompt();

    void StartLoad();
    void ShowUserInfo();
    // The checks of the input; starts the save worker when they pass.
    void CheckUserInfo();
    void StartSave();
    void SetBusy(bool busy, const QString &text, int mode);

    // The write on the worker: empty on success, else the writer's message.
    static QString SaveUserInfo(vdb::MemTable &loaded, const QStringList &values);

protected:
    void FormShow() override;
    void closeEvent(QCloseEvent *e) override;
};

// Opens the dialog modally: at start-up (firstRunPrompt, mode 0, a top-level window) or
// from the main window (mode 1).
void ShowUserInfoDialog(int mode, bool firstRunPrompt, QWidget *owner);
