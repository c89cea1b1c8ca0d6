#include "AC_ChargeEdit2.h"

#include "ChargeData.h"
#include "bills/BillStates.h"
#include "core/AmountFormat.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/MoneyWords.h"
#include "core/TextUtils.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Worker.h"
#include "platform/ui/PopupEdit.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>

using vdb::MemTable;

namespace {

void setGreyed(QWidget *w, bool grey)
{
    QPalette p = w->palette();
    const QColor c = grey ? QColor(128, 128, 128) : w->style()->standardPalette().color(QPalette::WindowText);
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    w->setPalette(p);
}

} // namespace

TFrm_AC_ChargeEdit2::TFrm_AC_ChargeEdit2(QWidget *owner) : TChargeDialog(owner)
{
    setObjectName(QStringLiteral("Frm_AC_ChargeEdit2"));
    setWindowTitle(QStringLiteral("收入单"));

    DateTimePicker1 = new QDateEdit(this);
    DateTimePicker1->setObjectName(QStringLiteral("DateTimePicker1"));
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Edit1 = newEdit(QStringLiteral("Edit1"), false);
    EditOP = newEdit(QStringLiteral("EditOP"), true);
    setGreyed(EditOP, true);
    Box_JSKM = newDictBox(QStringLiteral("Box_JSKM"), QStringLiteral("aa_chargeitem"), QStringLiteral("chargeitemid"),
                          [this]() { return QStringLiteral("typeflag=") + QString::number(Mode); });
    Edit13 = newEdit(QStringLiteral("Edit13"), false);
    Box_SKR = newStaffBox(QStringLiteral("Box_SKR"), [this]() {
        return Mode == 0 ? QStringLiteral("sk_flag=1") : QStringLiteral("fk_flag=1");
    });
    Box_SKFS = newDictBox(QStringLiteral("Box_SKFS"), QStringLiteral("aa_chargetype"), QStringLiteral("chargetypeid"));
    Box_Invoice = newDictBox(QStringLiteral("Box_Invoice"), QStringLiteral("aa_invoice"), QStringLiteral("invoiceid"));
    Edit14 = newEdit(QStringLiteral("Edit14"), false);
    cxRichEdit1 = newMemo(QStringLiteral("cxRichEdit1"), false, 255);
    cxRichEdit1->setFixedHeight(90);

    Label23 = addPair(0, 0, QStringLiteral("开单日期："), DateTimePicker1);
    Label30 = addPair(0, 1, QStringLiteral("单据编号："), Edit1);
    addPair(0, 2, QStringLiteral("开单人："), EditOP)->setObjectName(QStringLiteral("Label3"));
    Label11 = addPair(1, 0, QStringLiteral("收款项目："), Box_JSKM);
    Label27 = addPair(1, 1, QStringLiteral("收款金额："), Edit13);
    Label2 = addPair(1, 2, QStringLiteral("收款人："), Box_SKR);
    Label28 = addPair(2, 0, QStringLiteral("收款方式："), Box_SKFS);
    addPair(2, 1, QStringLiteral("发票类别："), Box_Invoice)->setObjectName(QStringLiteral("Label31"));
    addPair(2, 2, QStringLiteral("发票号码："), Edit14)->setObjectName(QStringLiteral("Label32"));
    addPair(3, 0, QStringLiteral("备注："), cxRichEdit1, 3)->setObjectName(QStringLiteral("Label34"));

    QFont bold = font();
    bold.setBold(true);
    QPalette red = Edit13->palette();
    red.setColor(QPalette::Text, Qt::red);
    Edit13->setPalette(red);
    Edit13->setFont(bold);

    AID_Cmmon = new TActivityIndicator(this);
    AID_Cmmon->setObjectName(QStringLiteral("AID_Cmmon"));
    AID_Cmmon->hide();
    BottomStrip->insertWidget(2, AID_Cmmon);

    SetEnterChain({DateTimePicker1, Edit1, EditOP, Box_JSKM, Edit13, Box_SKR, Box_SKFS, Box_Invoice, Edit14});
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_AC_ChargeEdit2::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_AC_ChargeEdit2::BitBtn2Click);
}

void TFrm_AC_ChargeEdit2::FormShow()
{
    if (Mode == 1) {
        setWindowTitle(QStringLiteral("开支单"));
        Label11->setText(QStringLiteral("付款项目："));
        Label27->setText(QStringLiteral("付款金额："));
        Label2->setText(QStringLiteral("付款人："));
        Label28->setText(QStringLiteral("付款方式："));
    }
    InitVoucherDialog();
}

QString TFrm_AC_ChargeEdit2::rightMenu() const
{
    return Mode == 0 ? QStringLiteral("员工目录->员工资料->收入单") : QStringLiteral("员工目录->员工资料->开支单");
}

void TFrm_AC_ChargeEdit2::InitVoucherDialog()
{
    DateTimePicker1->setEnabled(bEditBillDate);
    setGreyed(Label23, !bEditBillDate);
    Edit1->setReadOnly(!bEditBillCode);
    setGreyed(Edit1, !bEditBillCode);
    setGreyed(Label30, !bEditBillCode);
    if (EditFlag != 0) {
        LoadVoucher();
    } else {
        ChargeId = 0;
        PrepareNewVoucher();
    }
    LoadPrintStyleBox(4 + Mode);
}

void TFrm_AC_ChargeEdit2::PrepareNewVoucher()
{
    SetIndicatorBusy(AID_Cmmon, true);
    const int kind = 7 + Mode;
    StartWorker(this, [this, kind]() {
        QString code;
        try {
            code = NewBillCodeStandalone(kind);
        } catch (...) {
            code.clear();
        }
        Synchronize(this, [this, code]() {
            DateTimePicker1->setDate(QDate::currentDate());
            Edit1->setText(code);
            m_drawnCode = code;
            EditOP->setText(sOperName);
            Edit13->setText(QStringLiteral("0"));
            Box_SKFS->setText(sDefChargeType);
            Box_JSKM->setText(Mode == 0 ? sDefReceiptItem : sDefPaymentItem);
            Box_SKR->setText(Mode == 0 ? sDefPayee : sDefPayer);
            Box_Invoice->setText(sDefInvoice);
            Edit14->clear();
            cxRichEdit1->clear();
            BitBtn1->setEnabled(true);
            BitBtn2->setEnabled(ChargeId != 0);
            SetIndicatorBusy(AID_Cmmon, false);
            FocusAtEnd(Edit13);
            LoadDone();
        });
    });
}

void TFrm_AC_ChargeEdit2::LoadVoucher()
{
    SetIndicatorBusy(AID_Cmmon, true);
    const int chargeId = ChargeId;
    StartWorker(this, [this, chargeId]() {
        // the log mark before the voucher: a save between the two reads is seen at ours
        const qlonglong logMark = ReadLogMark(lkCharge, chargeId);
        MemTable row;
        RunQuery(row, qmOrdered, sFromCharge, sFldCharge, QStringLiteral("chargeid asc"), 0, QString(), 1,
                 QStringLiteral("chargeid=") + QString::number(chargeId));
        Synchronize(this, [this, &row, logMark]() {
            FDM_Master1 = row;
            m_stamp.clear();
            m_stamp.setLogMark(logMark);
            m_stamp.setHeader(row);
            if (EditFlag != 0 && row.rowCount() > 0) {
                auto text = [&row](const char *f) { return row.value(0, QString::fromLatin1(f)).toString(); };
                DateTimePicker1->setDate(QDate::fromString(text("billdate").left(10), Qt::ISODate));
                Edit1->setText(text("billcode"));
                EditOP->setText(text("op_name"));
                Box_JSKM->setText(text("jskm_name"));
                Edit13->setText(GeneralNumberText(row.value(0, Mode == 0 ? QStringLiteral("s_amt") : QStringLiteral("f_amt")).toDouble()));
                Box_SKR->setText(text("skr_name"));
                Box_SKFS->setText(text("skfs_name"));
                Box_Invoice->setText(text("fplb_name"));
                Edit14->setText(text("fplb_no"));
                cxRichEdit1->setPlainText(text("m_remark"));
                BitBtn1->setEnabled(ReadOnlyFlag == 0 && row.value(0, QStringLiteral("billstate")).toInt() == bsPending);
            } else {
                BitBtn1->setEnabled(false);
            }
            BitBtn2->setEnabled(row.rowCount() > 0);
            SetIndicatorBusy(AID_Cmmon, false);
            FocusAtEnd(Edit13);
            LoadDone();
        });
    });
}

void TFrm_AC_ChargeEdit2::BitBtn1Click()
{
    const bool isNew = EditFlag == 0;
    const QString right = Mode == 0 ? (isNew ? QStringLiteral("0102003") : QStringLiteral("0102004"))
                                    : (isNew ? QStringLiteral("0102103") : QStringLiteral("0102104"));
    if (!CheckRight(right, rightMenu(), isNew ? QStringLiteral("新增") : QStringLiteral("修改"), this))
        return;
    m_saveRight = right;
    if (Box_SKFS->text().isEmpty()) {
        ShowInfo(DropLastChar(Label28->text()) + QStringLiteral("不能为空，请重新选择！"), this);
        return;
    }
    double amount = 0;
    const AmountInput read = ReadAmountInput(Edit13->text(), &amount);
    if (read != AmountInput::Ok) {
        ShowInfo(AmountInputMessage(FieldName(Label27), read), this);
        FocusAtEnd(Edit13);
        return;
    }
    // A stored voucher keeps a code: an emptied one is never written.
    if (!isNew && Edit1->text().trimmed().isEmpty()) {
        ShowInfo(FieldName(Label30) + QStringLiteral("不能为空，请重新输入！"), this);
        FocusAtEnd(Edit1);
        return;
    }
    StartSave(BuildVoucherRequest(amount));
}

std::function<QString()> TFrm_AC_ChargeEdit2::BuildVoucherRequest(double amount)
{
    // The values are read here, on the UI thread; the worker saves its own copies.
    ChargeValues v = EnteredValues(amount);
    v.billcode = Edit1->text();
    v.jskm = Box_JSKM->text();
    const bool isNew = EditFlag == 0;
    v.billcodeDrawn = isNew && !m_drawnCode.isEmpty() && v.billcode == m_drawnCode;
    const int mode = Mode;
    const int chargeId = ChargeId;
    int *const idTarget = &ChargeId;   // written back on the UI thread only
    const QString setList = isNew ? QString() : VoucherSetList(FDM_Master1, mode, v);
    const SaveRequest insert = isNew ? VoucherInsertRequest(mode, v, sOperName) : SaveRequest();
    const QString code = v.billcode;
    // a stored voucher is saved only while it is still what the dialog loaded
    const SaveCheck check = isNew ? SaveCheck() : UnchangedSinceLoad(ChargeRecord(chargeId), m_stamp);
    const QString right = m_saveRight;
    return [this, isNew, insert, mode, chargeId, idTarget, code, setList, right, check]() {
        return SaveChargeRequest(isNew, insert, mode, chargeId, idTarget, code, setList, right, check);
    };
}

void TFrm_AC_ChargeEdit2::BitBtn2Click()
{
    PrintStored(ChargeId, Mode == 0 ? QStringLiteral("0102007") : QStringLiteral("0102107"), rightMenu());
}

void TFrm_AC_ChargeEdit2::ShowSavedCode(const QString &code)
{
    Edit1->setText(code);
}

QStringList TFrm_AC_ChargeEdit2::EnteredState() const
{
    return TChargeDialog::EnteredState() << Edit1->text() << Box_JSKM->text();
}
