#include "AC_ChargeEdit1.h"

#include "ChargeData.h"
#include "bills/BillStates.h"
#include "core/AmountFormat.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/MoneyWords.h"
#include "core/TextUtils.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Worker.h"
#include "platform/ui/PopupEdit.h"

#include <QClipboard>
#include <QDateEdit>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using vdb::MemTable;

namespace {

QString plainNumber(const QVariant &v)
{
    return GeneralNumberText(v.toDouble());
}

} // namespace

TFrm_AC_ChargeEdit1::TFrm_AC_ChargeEdit1(QWidget *owner) : TChargeDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AC_ChargeEdit1"));
    setWindowTitle(QStringLiteral("业务收款"));

    Edit8 = newEdit(QStringLiteral("Edit8"), true);
    Edit1 = newEdit(QStringLiteral("Edit1"), true);
    Edit2 = newEdit(QStringLiteral("Edit2"), true);
    Edit3 = newEdit(QStringLiteral("Edit3"), true);
    Edit4 = newEdit(QStringLiteral("Edit4"), true);
    Edit6 = newEdit(QStringLiteral("Edit6"), true);
    Edit7 = newEdit(QStringLiteral("Edit7"), true);
    Edit9 = newEdit(QStringLiteral("Edit9"), true);
    Edit10 = newEdit(QStringLiteral("Edit10"), true);
    Edit11 = newEdit(QStringLiteral("Edit11"), true);
    Edit12 = newEdit(QStringLiteral("Edit12"), true);
    Edit13 = newEdit(QStringLiteral("Edit13"), false);
    Box_SKR = newStaffBox(QStringLiteral("Box_SKR"), [this]() {
        return Mode == 0 ? QStringLiteral("sk_flag=1") : QStringLiteral("fk_flag=1");
    });
    Box_SKFS = newDictBox(QStringLiteral("Box_SKFS"), QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"));
    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Box_Invoice = newDictBox(QStringLiteral("Box_Invoice"), QStringLiteral("aa_invoice"), QStringLiteral("invoiceid"));
    Edit14 = newEdit(QStringLiteral("Edit14"), false);
    RichEdit1 = newMemo(QStringLiteral("RichEdit1"), true, 255);
    cxRichEdit1 = newMemo(QStringLiteral("cxRichEdit1"), false, 255);

    QFont bold = font();
    bold.setBold(true);
    addPair(0, 0, QStringLiteral("业务单号："), Edit8);
    addPair(0, 1, QStringLiteral("客户名称："), Edit1, 2)->setObjectName(QStringLiteral("Label2"));
    addPair(1, 0, QStringLiteral("联系人："), Edit2);
    addPair(1, 1, QStringLiteral("联系电话："), Edit3);
    addPair(1, 2, QStringLiteral("地址："), Edit4);
    addPair(2, 0, QStringLiteral("业务金额："), Edit6);
    addPair(2, 1, QStringLiteral("优惠金额："), Edit7);
    addPair(2, 2, QStringLiteral("实际金额："), Edit9);
    addPair(3, 0, QStringLiteral("预收金额："), Edit10);
    addPair(3, 1, QStringLiteral("已收金额："), Edit11);
    QLabel *due = addPair(3, 2, QStringLiteral("应收金额："), Edit12);
    due->setFont(bold);
    Edit12->setFont(bold);
    addPair(4, 0, QStringLiteral("业务备注："), RichEdit1, 3);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    Fields->addWidget(line, 5, 0, 1, 6);
    Label13 = addPair(6, 0, QStringLiteral("本次收款："), Edit13);
    QPalette red = Label13->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    red.setColor(QPalette::Text, Qt::red);
    Label13->setPalette(red);
    Label13->setFont(bold);
    Edit13->setPalette(red);
    Edit13->setFont(bold);
    addPair(6, 1, QStringLiteral("收款人："), Box_SKR);
    Label28 = addPair(6, 2, QStringLiteral("收款方式："), Box_SKFS);
    addPair(7, 0, QStringLiteral("收款日期："), DateTimePicker1);
    addPair(7, 1, QStringLiteral("发票类别："), Box_Invoice);
    addPair(7, 2, QStringLiteral("发票号码："), Edit14);
    addPair(8, 0, QStringLiteral("收款备注："), cxRichEdit1, 3);

    SetEnterChain({Edit13, Box_SKR, Box_SKFS, DateTimePicker1, Box_Invoice, Edit14}, cxRichEdit1);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_AC_ChargeEdit1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_AC_ChargeEdit1::BitBtn2Click);
}

QString TFrm_AC_ChargeEdit1::rightMenu() const
{
    return Mode == 0 ? QStringLiteral("员工目录->员工资料->业务收款") : QStringLiteral("员工目录->员工资料->业务付款");
}

void TFrm_AC_ChargeEdit1::FormShow()
{
    if (Mode == 1) {
        setWindowTitle(QStringLiteral("外协付款"));
        const QVector<QPair<QLineEdit *, QString>> captions = {
            {Edit8, QStringLiteral("外协单号：")},  {Edit1, QStringLiteral("外协名称：")},
            {Edit6, QStringLiteral("外协金额：")},  {Edit10, QStringLiteral("预付金额：")},
            {Edit11, QStringLiteral("已付金额：")}, {Edit12, QStringLiteral("应付金额：")},
            {Edit13, QStringLiteral("本次付款：")}};
        auto relabel = [this](QWidget *field, const QString &text) {
            if (QLabel *l = LabelOf(field))
                l->setText(text);
        };
        for (const auto &c : captions)
            relabel(c.first, c.second);
        relabel(RichEdit1, QStringLiteral("外协备注："));
        relabel(Box_SKR, QStringLiteral("付款人："));
        relabel(Box_SKFS, QStringLiteral("付款方式："));
        relabel(DateTimePicker1, QStringLiteral("付款日期："));
        relabel(cxRichEdit1, QStringLiteral("付款备注："));
    }
    LoadBillAndCharge();
}

void TFrm_AC_ChargeEdit1::LoadBillAndCharge()
{
    const int mode = Mode, billId = BillId, chargeId = ChargeId, editFlag = EditFlag;
    StartWorker(this, [this, mode, billId, chargeId, editFlag]() {
        RunBusyTask(
            this, [this](bool b, const QString &t, int) { SetChargeBusy(b, t); }, sWaitLoad, 0,
            [this, mode, billId, chargeId, editFlag]() {
                MemTable bill, charge;
                // the log mark before the charge: a save between the two reads is seen at ours
                const qlonglong logMark = editFlag == 1 ? ReadLogMark(lkCharge, chargeId) : -1;
                if (mode == 0)
                    RunQuery(bill, qmOrdered, sFromSale, sFldSale, QStringLiteral("saleid asc"), 0, QString(), 1,
                             QStringLiteral("saleid=") + QString::number(billId));
                else
                    RunQuery(bill, qmOrdered, sFromOut, sFldOut, QStringLiteral("outid asc"), 0, QString(), 1,
                             QStringLiteral("outid=") + QString::number(billId));
                if (editFlag == 1)
                    RunQuery(charge, qmOrdered, sFromCharge, sFldCharge, QStringLiteral("chargeid asc"), 0, QString(), 1,
                             QStringLiteral("chargeid=") + QString::number(chargeId));
                Synchronize(this, [this, &bill, &charge, logMark]() {
                    FDM_Master1 = bill;
                    FDM_Master2 = charge;
                    m_stamp.clear();
                    m_stamp.setLogMark(logMark);
                    m_stamp.setHeader(charge);
                    FillFromLoad();
                });
                return QString();
            });
        Synchronize(this, [this]() {
            FocusAtEnd(Edit13);
            LoadDone();
        });
    });
}

void TFrm_AC_ChargeEdit1::FillFromLoad()
{
    const bool haveBill = FDM_Master1.rowCount() > 0;
    auto billText = [this, haveBill](const char *f) {
        return haveBill ? FDM_Master1.value(0, QString::fromLatin1(f)).toString() : QString();
    };
    auto billNumber = [this, haveBill](const char *f) {
        return haveBill ? plainNumber(FDM_Master1.value(0, QString::fromLatin1(f))) : QString();
    };
    Edit8->setText(billText("billcode"));
    Edit1->setText(billText("by_companyname"));
    Edit2->setText(billText("linkman"));
    Edit3->setText(billText("phone"));
    Edit4->setText(billText("adr"));
    Edit6->setText(billNumber("totalamt"));
    Edit7->setText(billNumber("discamt"));
    Edit9->setText(billNumber("factamt"));
    Edit10->setText(billNumber("payamt"));
    const double fact = haveBill ? FDM_Master1.value(0, QStringLiteral("factamt")).toDouble() : 0.0;
    m_due = haveBill ? FDM_Master1.value(0, QStringLiteral("balance")).toDouble() : 0.0;
    Edit11->setText(GeneralNumberText(RoundStoredAmount(fact - m_due)));
    Edit12->setText(billNumber("balance"));
    RichEdit1->setPlainText(billText("m_remark"));
    m_companyId = haveBill ? FDM_Master1.value(0, QStringLiteral("companyid")).toInt() : 0;

    if (EditFlag == 0) {
        Edit13->setText(billNumber("balance"));
        const QString method = billText("skfs_name");
        Box_SKFS->setText(method.isEmpty() ? sDefChargeType : method);
        DateTimePicker1->setDate(QDate::currentDate());
        Box_SKR->setText(Mode == 0 ? sDefPayee : sDefPayer);
        Box_Invoice->setText(sDefInvoice);
        // Money is taken only against an audited bill.
        BitBtn1->setEnabled(haveBill && FDM_Master1.value(0, QStringLiteral("billstate")).toInt() == bsAudited);
        BitBtn2->setEnabled(ChargeId != 0);
    } else {
        const bool haveCharge = FDM_Master2.rowCount() > 0;
        auto chargeText = [this, haveCharge](const QString &f) {
            return haveCharge ? FDM_Master2.value(0, f).toString() : QString();
        };
        Edit13->setText(haveCharge ? plainNumber(FDM_Master2.value(0, Mode == 0 ? QStringLiteral("s_amt")
                                                                                  : QStringLiteral("f_amt")))
                                   : QString());
        DateTimePicker1->setDate(QDate::fromString(chargeText(QStringLiteral("billdate")).left(10), Qt::ISODate));
        Box_SKR->setText(chargeText(QStringLiteral("skr_name")));
        Box_SKFS->setText(chargeText(QStringLiteral("skfs_name")));
        Box_Invoice->setText(chargeText(QStringLiteral("fplb_name")));
        Edit14->setText(chargeText(QStringLiteral("fplb_no")));
        cxRichEdit1->setPlainText(chargeText(QStringLiteral("m_remark")));
        m_chargeCode = chargeText(QStringLiteral("billcode"));
        BitBtn1->setEnabled(haveCharge && FDM_Master2.value(0, QStringLiteral("billstate")).toInt() == bsPending);
        BitBtn2->setEnabled(haveCharge);
    }
    LoadPrintStyleBox(Mode + 2);
}

void TFrm_AC_ChargeEdit1::BitBtn1Click()
{
    const QString right = Mode == 0 ? (EditFlag == 0 ? QStringLiteral("0101803") : QStringLiteral("0101804"))
                                    : (EditFlag == 0 ? QStringLiteral("0101903") : QStringLiteral("0101904"));
    if (!CheckRight(right, rightMenu(), EditFlag == 0 ? QStringLiteral("新增") : QStringLiteral("修改"), this))
        return;
    m_saveRight = right;
    double amount = 0;
    const AmountInput read = ReadAmountInput(Edit13->text(), &amount);
    if (read != AmountInput::Ok) {
        ShowInfo(AmountInputMessage(FieldName(Label13), read), this);
        FocusAtEnd(Edit13);
        return;
    }
    if (RoundStoredAmount(amount) > RoundStoredAmount(m_due)) {
        ShowInfo(ChargeAboveBalanceText(Mode + 2), this);
        FocusAtEnd(Edit13);
        return;
    }
    if (Box_SKFS->text().isEmpty()) {
        ShowInfo(DropLastChar(Label28->text()) + QStringLiteral("不能为空，请重新选择！"), this);
        return;
    }
    if (EditFlag == 0) {
        const QString pending = PendingChargeCode(Mode + 2, BillId);
        if (!pending.isEmpty()) {
            QGuiApplication::clipboard()->setText(pending);
            ShowInfo(PendingChargeText(pending), this);
            return;
        }
    }
    StartSave(SaveCharge(amount));
}

std::function<QString()> TFrm_AC_ChargeEdit1::SaveCharge(double amount)
{
    // The values are read here, on the UI thread; the worker saves its own copies, also when the
    // dialog is gone meanwhile.
    ChargeBill bill;
    const ChargeValues v = EnteredValues(amount);
    bill.billId = BillId;
    bill.billcode = Edit8->text();
    bill.companyId = m_companyId;
    bill.linkman = Edit2->text();
    bill.phone = Edit3->text();
    bill.adr = Edit4->text();
    const bool isNew = EditFlag == 0;
    const int mode = Mode;
    const int chargeId = ChargeId;
    int *const idTarget = &ChargeId;   // written back on the UI thread only
    const QString code = m_chargeCode;
    const QString setList = isNew ? QString() : BillChargeSetList(FDM_Master2, mode, v);
    const SaveRequest insert = isNew ? BillChargeInsertRequest(mode, bill, v, sOperName) : SaveRequest();
    // The pending-charge and balance rules above are tested again inside the save's
    // transaction, against the bill as it stands then; a stored charge is saved only while it
    // is still what the dialog loaded.
    const SaveCheck check = BothChecks(isNew ? SaveCheck() : UnchangedSinceLoad(ChargeRecord(chargeId), m_stamp),
                                       BillChargeCheck(mode, bill.billId, isNew, amount));
    const QString right = m_saveRight;
    return [this, isNew, insert, mode, chargeId, idTarget, code, setList, right, check]() {
        const QString msg = SaveChargeRequest(isNew, insert, mode, chargeId, idTarget, code, setList, right, check);
        const QString pending = PendingChargeCodeOf(msg);
        if (!pending.isEmpty())
            Synchronize(this, [pending]() { QGuiApplication::clipboard()->setText(pending); });
        return msg;
    };
}

void TFrm_AC_ChargeEdit1::BitBtn2Click()
{
    PrintStored(ChargeId, Mode == 0 ? QStringLiteral("0101807") : QStringLiteral("0101907"), rightMenu());
}
