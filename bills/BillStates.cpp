#include "BillStates.h"

#include "core/AmountFormat.h"
#include "core/DataAccess.h"
#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "core/MoneyWords.h"
#include "platform/db/WriteFault.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>

namespace {

// The time a bill's change is stamped with. A batch stamps a thousand bills a second, each twice:
// the text is made once a second.
QString nowText()
{
    thread_local qint64 second = std::numeric_limits<qint64>::min();
    thread_local QString text;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    if (now != second) {
        text = QDateTime::fromSecsSinceEpoch(now).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        second = now;
    }
    return text;
}

QString todayText()
{
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

// What differs between sale bills and outsourcing orders.
struct BillKindInfo {
    QString table;          // ss_sale / ot_out
    QString key;            // saleid / outid
    QString detailTable;    // ss_saledetail / ot_outdetail
    QString name;           // 业务单 / 外协单 (log texts)
    int chargeRefType;      // referbilltype of the receipts/payments against it
    QString chargeWord;     // 收款 / 付款 (refusal while a charge exists)
    int logKind;
    // refusal texts per operation
    QString refuseVoid, refuseUnvoid, refuseDelete, refuseAudit, refuseUnaudit;
};

const BillKindInfo &kindInfo(int billType)
{
    static const BillKindInfo sale{QStringLiteral("ss_sale"), QStringLiteral("saleid"), QStringLiteral("ss_saledetail"),
                                   QStringLiteral("业务单"), 2, QStringLiteral("收款"), lkSale,
                                   QStringLiteral("单据状态已改变或已删除！"), QStringLiteral("单据状态已改变或已删除！"),
                                   QStringLiteral("单据已作废或已删除！"), QStringLiteral("单据状态已改变或已删除！"),
                                   QStringLiteral("单据状态已改变或已删除！")};
    static const BillKindInfo out{QStringLiteral("ot_out"), QStringLiteral("outid"), QStringLiteral("ot_outdetail"),
                                  QStringLiteral("外协单"), 3, QStringLiteral("付款"), lkOut,
                                  QStringLiteral("单据状态已改变或已删除！"), QStringLiteral("单据状态已改变或已删除！"),
                                  QStringLiteral("单据已审核或已删除！"), QStringLiteral("单据已审核或已删除！"),
                                  QStringLiteral("单据状态已改变或已删除！")};
    return billType == btOut ? out : sale;
}

qlonglong countOf(vdb::Connection &con, const QString &sql, const vdb::Params &p)
{
    return con.scalar(sql, p).toLongLong();
}

double dbl(const vdb::MemTable &t, const QString &f)
{
    return t.isNull(f) ? 0.0 : t.asDouble(f);
}

// The code of the first receipt or payment that refers to the bill, or an empty text.
QString firstChargeCode(vdb::Connection &con, const BillKindInfo &k, int billId, bool *found)
{
    vdb::MemTable t;
    con.select(QStringLiteral("select billcode from ac_charge where referbilltype=? and referbillid=? order by chargeid"),
               t, {k.chargeRefType, billId});
    *found = !t.isEmpty();
    return *found ? t.asString(QStringLiteral("billcode")) : QString();
}

void refuseWhileCharged(vdb::Connection &con, const BillKindInfo &k, int billId)
{
    bool found = false;
    const QString code = firstChargeCode(con, k, billId, &found);
    if (found)
        throw CustomException(QStringLiteral("请先删除") + k.chargeWord + QStringLiteral("单号【") + code
                              + QStringLiteral("】！"));
}

// What an audit reads of a pending bill.
struct PendingBill {
    QString code;
    double factamt = 0, payamt = 0;
    int companyId = 0;
    QString linkman, phone, adr, skfs;
};

// The prepayment voucher of an audited bill: inserted pending, logged, then audited at once.
void writePrepaymentVoucher(vdb::Connection &con, int billType, int billId, const PendingBill &bill)
{
    const double payamt = bill.payamt;
    const bool sale = billType == btSale;
    const QString code = NewBillCode(sale ? 7 : 8, con);
    if (code.isEmpty())
        throw DrawFailure(DrawFailure::Code, QString::number(sale ? 7 : 8));
    const int chargeId = NextTableKey(con, QStringLiteral("ac_charge"));
    if (chargeId <= 0)
        throw DrawFailure(DrawFailure::Key, QStringLiteral("ac_charge"));
    const QString item = sale ? QStringLiteral("业务预收款") : QStringLiteral("外协预付款");
    vdb::Params p;
    p << 0 << todayText() << sOperName << (sale ? 0 : 1) << (sale ? 2 : 3) << billId << bill.code << bill.companyId
      << bill.linkman << bill.phone << bill.adr << item << sOperName << bill.skfs
      << QString() << QString() << QString() << (sale ? payamt : 0.0) << (sale ? 0.0 : payamt)
      << MoneyToChineseUpper(payamt);
    for (int place = 0; place < 14; ++place)
        p << AmountBoxDigit(place, payamt);
    p << code << chargeId;
    con.exec(QStringLiteral("insert into ac_charge(billsource,billdate,op_name,billtype,"
                            "referbilltype,referbillid,referbillcode,"
                            "companyid,linkman,phone,adr,"
                            "jskm_name,skr_name,skfs_name,fplb_name,fplb_no,m_remark,"
                            "s_amt,f_amt,cnamt,"
                            "f1,j1,y1,s1,b1,q1,w1,sw1,bw1,qw1,yy1,sy1,by1,qy1,"
                            "billcode,chargeid)values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,"
                            "?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
             p);
    WriteBillLog(con, QStringLiteral("【新增】") + item, code, chargeId, lkCharge);
    const QString r = ChangeChargeState(con, btCharge, opAudit, 0, chargeId);
    if (!r.isEmpty())
        throw CustomException(r);
}

// A sale line is outsourced once: an order taking over a line that another audited order
// covers already is refused, naming that order.
void refuseCoveredSaleLines(vdb::Connection &con, int outId)
{
    vdb::MemTable other;
    con.select(QStringLiteral("select o.billcode from ot_outdetail d"
                              " inner join ot_outdetail x on x.referbilltype=1 and x.referbillid=d.referbillid"
                              " inner join ot_out o on o.outid=x.outid"
                              " where d.outid=? and d.referbilltype=1 and o.billstate=1 and o.outid<>?"
                              " order by o.outid limit 1"),
               other, {outId, outId});
    if (!other.isEmpty())
        throw CustomException(QStringLiteral("业务明细已被外协单【") + other.asString(QStringLiteral("billcode")) + QStringLiteral("】外协，不能重复审核！"));
}

// Audits a pending bill; returns its code.
QString auditBill(vdb::Connection &con, int billType, const BillKindInfo &k, int billId)
{
    const QVariantList row = con.firstRow(QStringLiteral("select billcode,factamt,payamt,companyid,linkman,phone,adr,skfs_name from ")
                                              + k.table + QStringLiteral(" where billstate=0 and ") + k.key + QStringLiteral("=?"),
                                          {billId});
    if (row.isEmpty())
        throw CustomException(k.refuseAudit);
    PendingBill bill;
    bill.code = row[0].toString();
    bill.factamt = row[1].toDouble();   // an empty amount is 0
    bill.payamt = row[2].toDouble();
    bill.companyId = int(row[3].toLongLong());
    bill.linkman = row[4].toString();
    bill.phone = row[5].toString();
    bill.adr = row[6].toString();
    bill.skfs = row[7].toString();
    if (billType == btOut)
        refuseCoveredSaleLines(con, billId);
    if (bill.payamt > 0)
        writePrepaymentVoucher(con, billType, billId, bill);
    if (billType == btSale) {
        con.exec(QStringLiteral("update ss_sale set billstate=1,sh_name=?,shdate=? where saleid=?"),
                 {sOperName, nowText(), billId});
        AdjustPartnerTotals(con, poReceivableUp, bill.companyId, bill.factamt, true);
    } else {
        con.exec(QStringLiteral("update ot_out set balance=round(coalesce(factamt,0)-coalesce(payamt,0),6),"
                                "billstate=1,sh_name=?,shdate=? where outid=?"),
                 {sOperName, nowText(), billId});
        AdjustPartnerTotals(con, poPayableUp, bill.companyId, bill.factamt, true);
        vdb::MemTable lines;
        con.select(QStringLiteral("select outdetailid,referbillid from ot_outdetail where referbilltype=1 and outid=?"),
                   lines, {billId});
        for (int r = 0; r < lines.rowCount(); ++r)
            con.exec(QStringLiteral("update ss_saledetail set ot_flag=1 where saledetailid=?"),
                     {lines.value(r, 1).toLongLong()});
    }
    return bill.code;
}

void unauditBill(vdb::Connection &con, int billType, const BillKindInfo &k, int billId)
{
    vdb::MemTable bill;
    con.select(QStringLiteral("select ") + k.key + QStringLiteral(",factamt,companyid from ") + k.table
                   + QStringLiteral(" where billstate=1 and ") + k.key + QStringLiteral("=?"),
               bill, {billId});
    if (bill.isEmpty())
        throw CustomException(k.refuseUnaudit);
    refuseWhileCharged(con, k, billId);
    const double factamt = dbl(bill, QStringLiteral("factamt"));
    const int companyId = int(bill.asInt(QStringLiteral("companyid")));
    con.exec(QStringLiteral("update ") + k.table + QStringLiteral(" set billstate=0,sh_name='',shdate=null where ")
                 + k.key + QStringLiteral("=?"),
             {billId});
    if (billType == btSale) {
        AdjustPartnerTotals(con, poReceivableDown, companyId, factamt, false);
        return;
    }
    AdjustPartnerTotals(con, poPayableDown, companyId, factamt, false);
    // A sale line stays marked while another audited order still covers it.
    vdb::MemTable lines;
    con.select(QStringLiteral("select outdetailid,referbillid from ot_outdetail where referbilltype=1 and outid=?"),
               lines, {billId});
    for (int r = 0; r < lines.rowCount(); ++r) {
        const qlonglong saleLine = lines.value(r, 1).toLongLong();
        const qlonglong others = countOf(con,
                                         QStringLiteral("select count(*) from ot_outdetail d inner join ot_out o on o.outid=d.outid"
                                                        " where d.referbilltype=1 and d.referbillid=? and o.billstate=1 and o.outid<>?"),
                                         {saleLine, billId});
        if (others == 0)
            con.exec(QStringLiteral("update ss_saledetail set ot_flag=0 where saledetailid=?"), {saleLine});
    }
}

// The sale bill or outsourcing order operation inside the open transaction.
void changeBill(vdb::Connection &con, int billType, int op, int billId)
{
    const BillKindInfo &k = kindInfo(billType);
    // An audit reads the bill's code with the rest of the bill, in the read that also tests
    // that the bill is pending.
    QString code;
    if (op != opAudit)
        code = con.scalar(QStringLiteral("select billcode from ") + k.table + QStringLiteral(" where ") + k.key
                              + QStringLiteral("=?"),
                          {billId})
                   .toString();
    auto require = [&](int state, const QString &refusal) {
        if (countOf(con, QStringLiteral("select count(*) as iCnt from ") + k.table + QStringLiteral(" where billstate=")
                             + QString::number(state) + QStringLiteral(" and ") + k.key + QStringLiteral("=?"),
                    {billId})
            == 0)
            throw CustomException(refusal);
    };
    QString logText;
    switch (op) {
    case opVoid:
        require(bsPending, k.refuseVoid);
        con.exec(QStringLiteral("update ") + k.table + QStringLiteral(" set billstate=2,zf_name=?,zfdate=? where ")
                     + k.key + QStringLiteral("=?"),
                 {sOperName, nowText(), billId});
        logText = QStringLiteral("【作废】") + k.name;
        break;
    case opUnvoid:
        require(bsVoided, k.refuseUnvoid);
        con.exec(QStringLiteral("update ") + k.table + QStringLiteral(" set billstate=0,zf_name='',zfdate=null where ")
                     + k.key + QStringLiteral("=?"),
                 {billId});
        logText = QStringLiteral("【反作废】") + k.name;
        break;
    case opDelete:
        require(bsPending, k.refuseDelete);
        refuseWhileCharged(con, k, billId);
        con.exec(QStringLiteral("delete from ") + k.detailTable + QStringLiteral(" where ") + k.key + QStringLiteral("=?"),
                 {billId});
        con.exec(QStringLiteral("delete from ") + k.table + QStringLiteral(" where ") + k.key + QStringLiteral("=?"),
                 {billId});
        logText = QStringLiteral("【删除】") + k.name;
        break;
    case opAudit:
        code = auditBill(con, billType, k, billId);
        logText = QStringLiteral("【审核】") + k.name;
        break;
    case opUnaudit:
        unauditBill(con, billType, k, billId);
        logText = QStringLiteral("【反审核】") + k.name;
        break;
    default:
        throw std::runtime_error("unknown bill operation");
    }
    WriteBillLog(con, logText, code, billId, k.logKind);
}

// A receipt or payment against a bill is audited only up to the bill's open balance as it
// stands in this transaction: two charges entered against the same balance never both settle
// it. (The prepayment voucher of a bill's own audit does not come this way.)
void refuseChargeAboveBalance(vdb::Connection &con, int chargeId)
{
    vdb::MemTable v;
    con.select(QStringLiteral("select billtype,referbilltype,referbillid,s_amt,f_amt from ac_charge where billstate=0 and chargeid=?"),
               v, {chargeId});
    if (v.isEmpty())
        return;   // the audit's own state test refuses it
    const int refType = int(v.asInt(QStringLiteral("referbilltype")));
    if (refType != 2 && refType != 3)
        return;
    const double amount = v.asInt(QStringLiteral("billtype")) == 0 ? dbl(v, QStringLiteral("s_amt")) : dbl(v, QStringLiteral("f_amt"));
    double balance = 0;
    int state = 0;
    if (ReadChargedBill(con, refType, int(v.asInt(QStringLiteral("referbillid"))), &balance, &state)
        && ChargeAboveBalance(amount, balance))
        throw CustomException(ChargeAboveBalanceText(refType));
}

// Runs the work of one bill operation and gives its answer: empty when the work went through;
// a refusal's own text; otherwise `failure` (with a failed key draw's addition), the fault
// written to the error log under logCode unless it is there already.
QString RunBillOperation(const QString &logCode, QString failure, const std::function<void()> &work)
{
    try {
        work();
        return QString();
    } catch (const CustomException &e) {
        return e.text;
    } catch (const LoggedFailure &) {
        // already in the error log; the generic text stands
    } catch (const DrawFailure &e) {
        WriteErrorLog(0, -1, 0, logCode, e.logText());
        failure += e.userSuffix();
    } catch (const vdb::DbError &e) {
        WriteErrorLog(0, -1, 0, logCode, e.message());
        failure = vdb::withWriteFault(failure, e);
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, logCode, QString::fromLocal8Bit(e.what()));
    }
    return failure;
}

} // namespace

// ---------------------------------------------------------------------------

DrawFailure::DrawFailure(What w, const QString &src)
    : std::runtime_error(w == Key ? "key cannot be drawn" : "code cannot be made"), kind(w), source(src)
{
}

QString DrawFailure::logText() const
{
    return kind == Key ? QStringLiteral("无法生成主键：%1").arg(source)
                       : QStringLiteral("无法生成单据编号：编号类型 %1").arg(source);
}

QString DrawFailure::userSuffix() const
{
    return kind == Key ? QStringLiteral("无法生成主键！") : QStringLiteral("无法生成单据编号，请检查编号设置！");
}

double RoundStoredAmount(double v)
{
    if (!std::isfinite(v))
        return v;
    // The amount's decimal text to six places, halves away from zero, read back: what the
    // program's amounts have always been rounded to. Made here without the allocations of a
    // QString, since a batch rounds three amounts a bill.
    char text[400];   // the longest double in fixed notation with seven places is 317 characters
    char *end = nullptr;
    const std::to_chars_result seven = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 7);
    const double scaled = std::ldexp(v, 7);
    if (scaled == std::trunc(scaled) && seven.ptr[-1] == '5') {
        // Exactly half way (only a multiple of 1/128 can be, and its seven places are exact):
        // to_chars would round to even, so the sixth place goes up by hand.
        end = seven.ptr - 1;
        for (char *p = end - 1;; --p) {
            if (p < text || *p == '-') {   // carried out of the first digit
                char *first = p + 1;
                std::memmove(first + 1, first, size_t(end - first));
                *first = '1';
                ++end;
                break;
            }
            if (*p == '.')
                continue;
            if (*p == '9') {
                *p = '0';
                continue;
            }
            ++*p;
            break;
        }
    } else {
        end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6).ptr;
    }
    double r = 0;
    std::from_chars(text, end, r);
    return r == 0.0 ? 0.0 : r;
}

bool ReadChargedBill(vdb::Connection &con, int referBillType, int billId, double *balance, int *state)
{
    vdb::MemTable t;
    con.select(referBillType == 3 ? QStringLiteral("select balance,billstate from ot_out where outid=?")
                                  : QStringLiteral("select balance,billstate from ss_sale where saleid=?"),
               t, {billId});
    if (t.isEmpty())
        return false;
    *balance = dbl(t, QStringLiteral("balance"));
    *state = int(t.asInt(QStringLiteral("billstate")));
    return true;
}

bool ChargeAboveBalance(double amount, double balance)
{
    return RoundStoredAmount(amount) > RoundStoredAmount(balance);
}

QString ChargeAboveBalanceText(int referBillType)
{
    return referBillType == 3 ? QStringLiteral("本次付款不能大于应付金额！") : QStringLiteral("本次收款不能大于应收金额！");
}

QString BillOpFailureText(int op)
{
    switch (op) {
    case opVoid: return QStringLiteral("作废失败！");
    case opUnvoid: return QStringLiteral("反作废失败！");
    case opDelete: return QStringLiteral("删除失败！");
    case opAudit: return QStringLiteral("审核失败！");
    case opUnaudit: return QStringLiteral("反审核失败！");
    default: return QStringLiteral("操作失败！");
    }
}

QString PartnerGoneText(PartnerKind kind, bool audit)
{
    const QString who = kind == PartnerKind::Customer   ? QStringLiteral("客户")
                        : kind == PartnerKind::Supplier ? QStringLiteral("外协")
                                                        : QStringLiteral("往来单位");
    return QStringLiteral("该") + who + QStringLiteral("已被删除，不能") + (audit ? QStringLiteral("审核") : QStringLiteral("保存"))
           + QStringLiteral("！");
}

// The log keys of the group of a batch under way on this thread (see runBillGroup): drawn
// from the counter read once and written back before the group commits.
static thread_local TableKeyRun *t_groupLogKeys = nullptr;

void WriteBillLog(vdb::Connection &con, const QString &text, const QString &billCode, qlonglong billId, int logKind)
{
    const int key = t_groupLogKeys ? t_groupLogKeys->next(con) : NextTableKey(con, QStringLiteral("xt_log"));
    if (key <= 0)
        throw DrawFailure(DrawFailure::Key, QStringLiteral("xt_log"));
    con.exec(QStringLiteral("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)values(?,?,?,?,?,?,?)"),
             {sOperName, nowText(), text, billCode, billId, logKind, key});
}

void AdjustPartnerTotals(vdb::Connection &con, int op, int partnerId, double amount, bool audit)
{
    try {
        if (op < poReceivableUp || op > poPayableDown)
            throw std::runtime_error("unknown partner-total operation");
        const QVariantList t = con.firstRow(QStringLiteral("select t_s_amt,t_f_amt from aa_company where companyid=?"), {partnerId});
        if (t.isEmpty()) {
            if (audit && partnerId > 0)
                throw CustomException(PartnerGoneText(
                    op == poReceivableUp || op == poReceivableDown ? PartnerKind::Customer : PartnerKind::Supplier, true));
            return;
        }
        double s = t[0].toDouble();   // an empty total is 0
        double f = t[1].toDouble();
        switch (op) {
        case poReceivableUp: s += amount; break;
        case poReceivableDown: s -= amount; break;
        case poPayableUp: f += amount; break;
        case poPayableDown: f -= amount; break;
        }
        s = RoundStoredAmount(s);
        f = RoundStoredAmount(f);
        const double b = RoundStoredAmount(s - f);
        if (!std::isfinite(s) || !std::isfinite(f) || !std::isfinite(b))
            throw CustomException(QStringLiteral("往来单位的应收应付合计超出允许的范围！"));
        if (con.exec(QStringLiteral("update aa_company set t_s_amt=?,t_f_amt=?,t_balance=? where companyid=?"),
                     {s, f, b, partnerId})
            != 1)
            throw std::runtime_error("partner row not updated");
    } catch (const CustomException &) {
        throw;
    } catch (const vdb::DbError &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10003"), e.message());
        throw LoggedFailure(vdb::failureReason(e));
    } catch (const std::exception &e) {
        const QString m = QString::fromLocal8Bit(e.what());
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10003"), m);
        throw LoggedFailure(m);
    }
}

QString ChangeChargeState(vdb::Connection &con, int billType, int op, int /*reserved*/, int chargeId)
{
    QString result = BillOpFailureText(op);
    // Receipts and payments are never voided: no window offers it, and a request for it changes nothing.
    if (op != opDelete && op != opAudit && op != opUnaudit)
        return result;
    return RunBillOperation(QStringLiteral("B_10002"), result, [&]() {
        vdb::MemTable v;
        con.select(QStringLiteral("select billcode,companyid,billtype,referbilltype,referbillid,s_amt,f_amt from ac_charge where chargeid=?"),
                   v, {chargeId});
        QString code;
        int companyId = 0, refType = -1, refId = 0;
        double amount = 0;
        bool moneyIn = true;
        if (!v.isEmpty()) {
            code = v.asString(QStringLiteral("billcode"));
            companyId = int(v.asInt(QStringLiteral("companyid")));
            moneyIn = v.asInt(QStringLiteral("billtype")) == 0;
            refType = int(v.asInt(QStringLiteral("referbilltype")));
            refId = int(v.asInt(QStringLiteral("referbillid")));
            amount = moneyIn ? dbl(v, QStringLiteral("s_amt")) : dbl(v, QStringLiteral("f_amt"));
        }
        const QString word = moneyIn ? QStringLiteral("收") : QStringLiteral("付");
        auto require = [&](int state, const QString &refusal) {
            if (countOf(con, QStringLiteral("select count(*) as iCnt from ac_charge where billstate=") + QString::number(state)
                                 + QStringLiteral(" and chargeid=?"),
                        {chargeId})
                == 0)
                throw CustomException(refusal);
        };
        // The paid bill's balance and its partner's open total.
        auto billStep = [&](bool audit) {
            if (refType == 2) {
                con.exec(QStringLiteral("update ss_sale set balance=round(coalesce(balance,0)") + (audit ? QLatin1String("-") : QLatin1String("+"))
                             + QStringLiteral("?,6) where saleid=?"),
                         {amount, refId});
                AdjustPartnerTotals(con, audit ? poReceivableDown : poReceivableUp, companyId, amount, audit);
            } else if (refType == 3) {
                con.exec(QStringLiteral("update ot_out set balance=round(coalesce(balance,0)") + (audit ? QLatin1String("-") : QLatin1String("+"))
                             + QStringLiteral("?,6) where outid=?"),
                         {amount, refId});
                AdjustPartnerTotals(con, audit ? poPayableDown : poPayableUp, companyId, amount, audit);
            }
        };
        QString logText;
        switch (op) {
        case opDelete:
            require(bsPending, QStringLiteral("单据已审核或已删除！"));
            con.exec(QStringLiteral("delete from ac_charge where chargeid=?"), {chargeId});
            logText = QStringLiteral("【删除】") + word + QStringLiteral("款单");
            break;
        case opAudit:
            require(bsPending, QStringLiteral("单据已审核或已删除！"));
            billStep(true);
            con.exec(QStringLiteral("update ac_charge set billstate=1,sh_name=?,shdate=? where chargeid=?"),
                     {sOperName, nowText(), chargeId});
            logText = QStringLiteral("【审核】") + word + QStringLiteral("款单");
            break;
        case opUnaudit:
            require(bsAudited, QStringLiteral("单据状态已改变或已删除！"));
            billStep(false);
            con.exec(QStringLiteral("update ac_charge set billstate=0,sh_name='',shdate=null where chargeid=?"),
                     {chargeId});
            logText = QStringLiteral("【反审核】") + word + QStringLiteral("款单");
            break;
        }
        WriteBillLog(con, logText, code, chargeId, billType);
    });
}

namespace {

bool validBillOperation(int billType, int op)
{
    return billType >= btSale && billType <= btCharge && op >= opVoid && op <= opUnaudit;
}

// The operation on one bill inside the open transaction, whose operator has been tested
// (CheckOperator); a refusal throws CustomException.
void changeOneBill(vdb::Connection &con, int billType, int op, int reserved, int billId)
{
    if (billType == btCharge) {
        if (op == opAudit)
            refuseChargeAboveBalance(con, billId);
        const QString r = ChangeChargeState(con, btCharge, op, reserved, billId);
        if (!r.isEmpty())
            throw CustomException(r);
    } else {
        changeBill(con, billType, op, billId);
    }
}

// A group of a batch holds the writer's lock this long at most (the bill under way finishes).
const int kGroupBills = 500;
const qint64 kGroupMillis = 200;

struct BillGroup {
    QStringList answers;        // of the group's bills done, in order
    bool lost = false;          // the transaction was lost: nothing of the group stayed written
    bool lastAnswered = false;  // lost: the last answer is final (its fault is in the error log)
};

// Runs bills from ids[*next] on in one transaction, a savepoint each, until the group is full;
// *next moves past the bills taken. A failure that went to the error log ends the group with
// its bill, so that no logged fault is ever met (and logged) twice when a later loss of the
// transaction sends the group's bills again, each alone.
BillGroup runBillGroup(int billType, int op, const QVector<int> &ids, int groupBills, const QString &right, int *next)
{
    BillGroup g;
    const QString failure = BillOpFailureText(op);
    try {
        vdb::Connection con(sConDefData);
        con.begin();
        // The operator is tested once for the group: the writer's lock keeps the answer true
        // until the group commits. A refusal answers every bill of the group with it.
        QString refused;
        try {
            CheckOperator(con, iOperStaffId, right);
        } catch (const CustomException &e) {
            refused = e.text;
        }
        if (!refused.isEmpty()) {
            con.rollback();
            while (*next < int(ids.size()) && g.answers.size() < groupBills) {
                ++*next;
                g.answers << refused;
            }
            return g;
        }
        // The group's log rows draw their keys from one run; a bill undone gives its keys back.
        TableKeyRun logKeys(QStringLiteral("xt_log"));
        struct GroupKeys {
            explicit GroupKeys(TableKeyRun *run) { t_groupLogKeys = run; }
            ~GroupKeys() { t_groupLogKeys = nullptr; }
        } groupKeys(&logKeys);
        QElapsedTimer clock;
        clock.start();
        while (*next < int(ids.size()) && g.answers.size() < groupBills
               && (g.answers.isEmpty() || clock.elapsed() < kGroupMillis)) {
            const int billId = ids.at((*next)++);
            const int logged = ErrorLogWritesOfThread();
            logKeys.markRow();
            con.exec(QStringLiteral("SAVEPOINT bill_state"));
            QString answer;
            try {
                changeOneBill(con, billType, op, 0, billId);
            } catch (...) {
                const std::exception_ptr fault = std::current_exception();
                // A fault that undid the whole transaction, not logged yet: this bill goes
                // again alone with the group's others, and meets (and logs) its fault there.
                if (!con.inTransaction() && ErrorLogWritesOfThread() == logged) {
                    g.lost = true;
                    return g;
                }
                answer = RunBillOperation(QStringLiteral("B_10001"), failure, [&fault]() { std::rethrow_exception(fault); });
            }
            if (!con.inTransaction()) {
                g.answers << answer;
                g.lost = g.lastAnswered = true;
                return g;
            }
            if (!answer.isEmpty()) {
                con.exec(QStringLiteral("ROLLBACK TO bill_state"));
                logKeys.undoRow();
            }
            con.exec(QStringLiteral("RELEASE bill_state"));
            g.answers << answer;
            if (ErrorLogWritesOfThread() != logged)
                break;
        }
        logKeys.write(con);
        con.commit();
    } catch (const std::exception &) {
        g.lost = true;   // the connection rolls back whatever is still open
        g.lastAnswered = false;
    }
    return g;
}

} // namespace

QString ChangeBillState(int billType, int op, int reserved, int billId, const QString &right)
{
    QString result = BillOpFailureText(op);
    if (!validBillOperation(billType, op)) {
        WriteErrorLog(0, -1, 0, QStringLiteral("B_10001"),
                      QStringLiteral("无效的单据类型或操作：%1/%2").arg(billType).arg(op));
        return result;
    }
    return RunBillOperation(QStringLiteral("B_10001"), result, [&]() {
        vdb::Connection con(sConDefData);
        con.begin();
        CheckOperator(con, iOperStaffId, right);
        changeOneBill(con, billType, op, reserved, billId);
        con.commit();
    });
}

void ChangeBillStates(int billType, int op, const QVector<int> &ids, const BillStatesDone &done, int groupBills,
                      const QString &right)
{
    const int limit = groupBills > 0 ? groupBills : kGroupBills;
    int next = 0;
    while (next < int(ids.size())) {
        const int first = next;
        BillGroup g;
        if (validBillOperation(billType, op)) {
            g = runBillGroup(billType, op, ids, limit, right, &next);
        } else {
            g.lost = true;
            next = first + 1;
        }
        if (g.lost) {
            // Bill by bill, each alone, as far as the group went (at least one bill).
            next = std::max(next, first + 1);
            const QString last = g.lastAnswered ? g.answers.last() : QString();
            g.answers.clear();
            for (int i = first; i < next - (g.lastAnswered ? 1 : 0); ++i)
                g.answers << ChangeBillState(billType, op, 0, ids.at(i), right);
            if (g.lastAnswered)
                g.answers << last;
        }
        if (done)
            done(first, g.answers);
    }
}
