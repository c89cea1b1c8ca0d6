#include "ChargeData.h"

#include "bills/BillStates.h"
#include "core/AmountFormat.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/MoneyWords.h"
#include "core/TextUtils.h"

#include <QJsonObject>

using vdb::MemTable;

namespace {

QString dateText(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

QString amountColumn(int mode)
{
    return mode == 0 ? QStringLiteral("s_amt") : QStringLiteral("f_amt");
}

// The amount in its column pair, its money words and its 14 digit boxes.
void addAmount(MasterFields &m, int mode, double amount, bool bothColumns)
{
    if (bothColumns) {
        m.add(QStringLiteral("s_amt"), mode == 0 ? amount : 0.0);
        m.add(QStringLiteral("f_amt"), mode == 0 ? 0.0 : amount);
    } else {
        m.add(amountColumn(mode), amount);
    }
    m.add(QStringLiteral("cnamt"), MoneyToChineseUpper(amount));
    const QStringList &digits = AmountDigitColumns();
    for (int place = 0; place < digits.size(); ++place)
        m.add(digits.at(place), AmountBoxDigit(place, amount));
}

void addTexts(MasterFields &m, const ChargeValues &v, bool withItem)
{
    if (withItem)
        m.add(QStringLiteral("jskm_name"), v.jskm);
    m.add(QStringLiteral("skr_name"), v.skr)
        .add(QStringLiteral("skfs_name"), v.skfs)
        .add(QStringLiteral("fplb_name"), v.fplb)
        .add(QStringLiteral("fplb_no"), v.fplbNo)
        .add(QStringLiteral("m_remark"), v.remark);
}

QString loadedText(const MemTable &t, const QString &field)
{
    return t.rowCount() > 0 ? t.value(0, field).toString() : QString();
}

// Adds each text column whose stored text differs from the entered one.
void addChangedTexts(MasterFields &m, const MemTable &loaded, const QVector<QPair<QString, QString>> &pairs)
{
    for (const auto &p : pairs)
        if (loadedText(loaded, p.first) != p.second)
            m.add(p.first, p.second);
}

// The payee or payer, method, invoice and remark, where changed.
void addChangedParticulars(MasterFields &m, const MemTable &loaded, const ChargeValues &v)
{
    addChangedTexts(m, loaded,
                    {{QStringLiteral("skr_name"), v.skr},
                     {QStringLiteral("skfs_name"), v.skfs},
                     {QStringLiteral("fplb_name"), v.fplb},
                     {QStringLiteral("fplb_no"), v.fplbNo},
                     {QStringLiteral("m_remark"), v.remark}});
}

void addChangedDate(MasterFields &m, const MemTable &loaded, const QDate &d)
{
    if (loadedText(loaded, QStringLiteral("billdate")).left(10) != dateText(d))
        m.add(QStringLiteral("billdate"), d);
}

void addChangedAmount(MasterFields &m, const MemTable &loaded, int mode, double amount)
{
    const double stored = loaded.rowCount() > 0 ? loaded.value(0, amountColumn(mode)).toDouble() : 0.0;
    if (loaded.rowCount() == 0 || RoundStoredAmount(stored) != RoundStoredAmount(amount))
        addAmount(m, mode, amount, false);
}

} // namespace

const QStringList &AmountDigitColumns()
{
    static const QStringList cols = {QStringLiteral("f1"),  QStringLiteral("j1"),  QStringLiteral("y1"),
                                     QStringLiteral("s1"),  QStringLiteral("b1"),  QStringLiteral("q1"),
                                     QStringLiteral("w1"),  QStringLiteral("sw1"), QStringLiteral("bw1"),
                                     QStringLiteral("qw1"), QStringLiteral("yy1"), QStringLiteral("sy1"),
                                     QStringLiteral("by1"), QStringLiteral("qy1")};
    return cols;
}

SaveRequest BillChargeInsertRequest(int mode, const ChargeBill &bill, const ChargeValues &v, const QString &opName)
{
    MasterFields m;
    m.add(QStringLiteral("billsource"), 0)
        .add(QStringLiteral("billdate"), v.billdate)
        .add(QStringLiteral("op_name"), opName)
        .add(QStringLiteral("billtype"), mode)
        .add(QStringLiteral("referbilltype"), mode + 2)
        .add(QStringLiteral("referbillid"), bill.billId)
        .add(QStringLiteral("referbillcode"), bill.billcode)
        .add(QStringLiteral("companyid"), bill.companyId)
        .add(QStringLiteral("linkman"), bill.linkman)
        .add(QStringLiteral("phone"), bill.phone)
        .add(QStringLiteral("adr"), bill.adr)
        .add(QStringLiteral("jskm_name"), mode == 0 ? QStringLiteral("业务收款") : QStringLiteral("外协付款"));
    addTexts(m, v, false);
    addAmount(m, mode, v.amount, true);
    SaveRequest r;
    r.setMaster(1, lkCharge, 1, QStringLiteral("ac_charge"), m.columns(), m.values(), QStringLiteral("chargeid"), 0,
                QString(), mode == 0 ? 7 : 8, 0, QString());
    return r;
}

SaveRequest VoucherInsertRequest(int mode, const ChargeValues &v, const QString &opName)
{
    MasterFields m;
    m.add(QStringLiteral("billsource"), 0)
        .add(QStringLiteral("billdate"), v.billdate)
        .add(QStringLiteral("op_name"), opName)
        .add(QStringLiteral("billtype"), mode)
        .add(QStringLiteral("referbilltype"), mode);
    addAmount(m, mode, v.amount, true);
    addTexts(m, v, true);
    SaveRequest r;
    r.setMaster(1, lkCharge, 1, QStringLiteral("ac_charge"), m.columns(), m.values(), QStringLiteral("chargeid"), 0,
                v.billcode, mode == 0 ? 7 : 8, 0, QString());
    SetCodeDrawn(r, v.billcodeDrawn);
    return r;
}

QString BillChargeSetList(const MemTable &loaded, int mode, const ChargeValues &v)
{
    MasterFields m;
    addChangedDate(m, loaded, v.billdate);
    addChangedAmount(m, loaded, mode, v.amount);
    addChangedParticulars(m, loaded, v);
    return m.setList();
}

QString VoucherSetList(const MemTable &loaded, int mode, const ChargeValues &v)
{
    MasterFields m;
    addChangedDate(m, loaded, v.billdate);
    addChangedTexts(m, loaded, {{QStringLiteral("billcode"), v.billcode}, {QStringLiteral("jskm_name"), v.jskm}});
    addChangedAmount(m, loaded, mode, v.amount);
    addChangedParticulars(m, loaded, v);
    return m.setList();
}

SaveRequest ChargeUpdateRequest(int mode, int chargeId, const QString &code, const QString &setList)
{
    SaveRequest r;
    r.setMaster(1, lkCharge, 2, QStringLiteral("ac_charge"), QString(), setList, QStringLiteral("chargeid"), chargeId,
                code, mode == 0 ? 7 : 8, 0, QString());
    return r;
}

EditedRecord ChargeRecord(int chargeId)
{
    return EditedRecord{QStringLiteral("ac_charge"), QStringLiteral("chargeid"), QString(), lkCharge, chargeId};
}

QString ExecChargeRequest(const SaveRequest &request, int *chargeId, const SaveCheck &check, QString *savedCode)
{
    const QJsonObject reply = ExecSaveRequest(request, check);
    const QString msg = reply.value(QStringLiteral("msg")).toString();
    if (msg.isEmpty() && chargeId && request.value(QStringLiteral("updateflag")) == QLatin1String("1"))
        *chargeId = reply.value(QStringLiteral("m_pkid")).toString().toInt();
    if (msg.isEmpty() && savedCode)
        *savedCode = reply.value(QStringLiteral("m_billcode")).toString();
    return msg;
}

QString PendingChargeCode(int referBillType, int billId)
{
    MemTable t;
    RunQuery(t, qmOrdered, QStringLiteral("ac_charge"), QStringLiteral("billcode"), QStringLiteral("chargeid asc"), 0,
             QString(), 1,
             QStringLiteral("billstate=0 and referbilltype=") + QString::number(referBillType)
                 + QStringLiteral(" and referbillid=") + QString::number(billId));
    return t.rowCount() > 0 ? t.value(0, 0).toString() : QString();
}

SaveCheck BillChargeCheck(int mode, int billId, bool isNew, double amount)
{
    const int refType = mode + 2;
    return [refType, billId, isNew, amount](vdb::Connection &con) {
        if (isNew) {
            const MemTable pending = con.select(QStringLiteral("select billcode from ac_charge where billstate=0 and "
                                                               "referbilltype=? and referbillid=? order by chargeid limit 1"),
                                                {refType, billId});
            if (!pending.isEmpty())
                throw CustomException(PendingChargeText(pending.value(0, 0).toString()));
        }
        double balance = 0;
        int state = 0;
        if (!ReadChargedBill(con, refType, billId, &balance, &state))
            throw CustomException(QStringLiteral("单据状态已改变或已删除！"));
        if (isNew && state != bsAudited)
            throw CustomException(QStringLiteral("请先审核单据！"));
        if (ChargeAboveBalance(amount, balance))
            throw CustomException(ChargeAboveBalanceText(refType));
    };
}

QString PendingChargeText(const QString &code)
{
    return QStringLiteral("请先在收付款查询中审核单号【") + code + QStringLiteral("】,已复制！");
}

QString PendingChargeCodeOf(const QString &message)
{
    const QString head = PendingChargeText(QString());
    const QString front = head.left(head.indexOf(QStringLiteral("【")) + 1);
    const QString back = head.mid(head.indexOf(QStringLiteral("】")));
    if (!message.startsWith(front) || !message.endsWith(back))
        return QString();
    return message.mid(front.size(), message.size() - front.size() - back.size());
}

PrintStyleList LoadPrintStyles(const QString &condition)
{
    MemTable t;
    RunQuery(t, qmOrdered, QStringLiteral("pr_printcfg"), QStringLiteral("printcfgid,stylename,defaultstyle"),
             QStringLiteral("defaultstyle,flag,curno asc"), 0, QString(), 1, condition);
    PrintStyleList list;
    for (int r = 0; r < t.rowCount(); ++r) {
        list.styles.append({t.value(r, 0).toInt(), t.value(r, 1).toString()});
        if (list.defaultIndex < 0 && t.value(r, 2).toInt() == 1)
            list.defaultIndex = r;
    }
    if (list.defaultIndex < 0 && !list.styles.isEmpty())
        list.defaultIndex = 0;
    return list;
}

void ReadChargeRow(MemTable &target, int chargeId)
{
    RunQuery(target, qmOrdered, sFromCharge, sFldCharge, QStringLiteral("chargeid desc"), 0, QStringLiteral("chargeid"),
             1, QStringLiteral("chargeid=") + QString::number(chargeId));
}
