#pragma once
// "收入单" / "开支单": a free income (Mode 0) or expense (Mode 1) voucher, an ac_charge row that
// refers to no bill and no partner (rent, wages, materials). A new voucher previews its code
// and takes the default item, payee or payer, payment method and invoice kind; a stored one is
// loaded for a change while it is pending. Audit, unaudit and delete happen in the register.

#include "ChargeDialog.h"
#include "platform/db/MemTable.h"

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TActivityIndicator;
namespace vui {
class PopupEdit;
}

class TFrm_AC_ChargeEdit2 : public TChargeDialog {
    Q_OBJECT
public:
    explicit TFrm_AC_ChargeEdit2(QWidget *owner = nullptr);

    int Mode = 0;           // 0 income voucher, 1 expense voucher
    int ChargeId = 0;       // 0 for a new voucher; its key after the first save
    int EditFlag = 0;       // 0 new; otherwise the stored voucher ChargeId
    int ReadOnlyFlag = 0;   // non-zero keeps 保存 disabled for a stored voucher

    QLineEdit *Edit1;    // 单据编号
    QLineEdit *EditOP;   // 开单人
    vui::PopupEdit *Box_JSKM;
    QLabel *Label23, *Label30, *Label11, *Label27, *Label2, *Label28;
    TActivityIndicator *AID_Cmmon;

    vdb::MemTable FDM_Master1;   // the stored voucher

    void BitBtn1Click();   // 保存
    void BitBtn2Click();   // 打印

protected:
    void FormShow() override;
    QStringList EnteredState() const override;
    void ShowSavedCode(const QString &code) override;

private:
    void InitVoucherDialog();
    void PrepareNewVoucher();
    void LoadVoucher();
    // The save of 保存, its inputs copied on the UI thread, for StartSave.
    std::function<QString()> BuildVoucherRequest(double amount);
    QString rightMenu() const;
    QString m_drawnCode;   // the code drawn for a new voucher when it was prepared
    EditStamp m_stamp;   // the stored voucher as loaded, which its save is measured against
};
