#pragma once
// "业务收款" / "外协付款": a receipt against an audited sale bill (Mode 0) or a payment against an
// audited outsourcing order (Mode 1), new or still pending. The bill's header and amounts are
// shown read-only; the amount and the particulars are checked and saved pending as one
// ac_charge row. Only its audit in the register moves the bill's balance and the partner's
// totals. While a pending charge exists for the bill, no second one is taken: its code goes to
// the clipboard so the clerk can find it in 收付款查询.

#include "ChargeDialog.h"
#include "platform/db/MemTable.h"

#include <QDate>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
namespace vui {
class PopupEdit;
}

class TFrm_AC_ChargeEdit1 : public TChargeDialog {
    Q_OBJECT
public:
    explicit TFrm_AC_ChargeEdit1(QWidget *owner = nullptr);

    int BillId = 0;     // saleid (Mode 0) or outid (Mode 1)
    int Mode = 0;       // 0 receipt, 1 payment: the charge's billtype; Mode + 2 its referbilltype
    int EditFlag = 0;   // 0 new, 1 the stored charge ChargeId
    int ChargeId = 0;   // 0 for a new charge; its key after the first save

    QLineEdit *Edit8, *Edit1, *Edit2, *Edit3, *Edit4, *Edit6, *Edit7, *Edit9, *Edit10, *Edit11, *Edit12;
    QPlainTextEdit *RichEdit1;     // the bill's remark
    QLabel *Label28;               // 收款方式： / 付款方式：
    QLabel *Label13;               // 本次收款： / 本次付款：

    vdb::MemTable FDM_Master1;   // the bill
    vdb::MemTable FDM_Master2;   // the charge being changed

    void BitBtn1Click();   // 保存
    void BitBtn2Click();   // 打印

protected:
    void FormShow() override;

private:
    void LoadBillAndCharge();
    void FillFromLoad();
    QString rightMenu() const;
    // The save of 保存, its inputs copied on the UI thread, for StartSave.
    std::function<QString()> SaveCharge(double amount);
    EditStamp m_stamp;    // the stored charge as loaded, which its save is measured against
    double m_due = 0;     // the bill's balance as loaded
    int m_companyId = 0;
    QString m_chargeCode;
};
