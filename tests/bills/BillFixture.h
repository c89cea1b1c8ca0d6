#pragma once
// Helpers of the bill-engine tests: partners, sale bills and outsourcing orders written the
// way the bill frames write them (a header through MasterFields, the lines as a memory table
// whose change log AddDetailTable collects), and readers of the results.

#include "bills/BillStates.h"
#include "bills/SaveRequest.h"
#include "core/BillLineCalc.h"
#include "core/DataAccess.h"
#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "platform/db/Database.h"

#include <QDate>
#include <QFile>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>

namespace fx {

inline QVariant scalar(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection con(sConDefData);
    return con.scalar(sql, p);
}

inline double num(const QString &sql, const vdb::Params &p = {})
{
    return scalar(sql, p).toDouble();
}

inline qlonglong count(const QString &sql, const vdb::Params &p = {})
{
    return scalar(sql, p).toLongLong();
}

inline void exec(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection con(sConDefData);
    con.exec(sql, p);
}

inline vdb::MemTable select(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection con(sConDefData);
    return con.select(sql, p);
}

inline bool same(double a, double b)
{
    return std::fabs(a - b) < 1e-6;
}

// A customer (kind 0) or supplier (kind 1) with empty totals.
inline int addPartner(int id, const QString &name, bool customer)
{
    exec(QStringLiteral("insert into aa_company(companyid,tablecode,name,customerflag,providerflag,t_s_amt,t_f_amt,t_balance)"
                        "values(?,?,?,?,?,0,0,0)"),
         {id, QStringLiteral("P%1").arg(id), name, customer ? 1 : 0, customer ? 0 : 1});
    return id;
}

struct Line {
    QString work;
    double qty = 1;
    double price = 0;
    int unitid = 1;
    qlonglong referSaleLine = 0;   // outsourcing lines made from a sale line
};

// The lines of a bill as the frames hold them: every column of the line table plus a joined
// display column.
inline vdb::MemTable loadLines(bool sale, qlonglong billId)
{
    const QString sql = sale ? QStringLiteral("select a.*,'' as by_goodsunit from ss_saledetail a where a.saleid=? order by a.saledetailid")
                             : QStringLiteral("select a.*,'' as by_goodsunit from ot_outdetail a where a.outid=? order by a.outdetailid");
    vdb::MemTable t = select(sql, {billId});
    t.setLogChanges(true);
    return t;
}

// The lines of a new sale bill as a bill frame holds them, computing each posted line.
inline vdb::MemTable frameLines()
{
    vdb::MemTable t = loadLines(true, -1);
    t.addField(QStringLiteral("by_calcformula"), vdb::FieldType::Text);
    t.beforePost = [](vdb::MemTable &l) { CalcBillLine(l, true); };
    return t;
}

inline void appendLine(vdb::MemTable &t, const Line &l)
{
    t.append();
    t.setFieldValue(QStringLiteral("goodsid"), 1);
    t.setFieldValue(QStringLiteral("name"), QStringLiteral("喷绘"));
    t.setFieldValue(QStringLiteral("workcontent"), l.work);
    t.setFieldValue(QStringLiteral("unitid"), l.unitid);
    t.setFieldValue(QStringLiteral("qty"), l.qty);
    t.setFieldValue(QStringLiteral("price"), l.price);
    t.setFieldValue(QStringLiteral("amt"), l.qty * l.price);
    t.setFieldValue(QStringLiteral("by_goodsunit"), QStringLiteral("平方米"));
    if (l.referSaleLine > 0) {
        t.setFieldValue(QStringLiteral("referbilltype"), 1);
        t.setFieldValue(QStringLiteral("referbillid"), l.referSaleLine);
    }
    t.post();
}

inline double linesTotal(const vdb::MemTable &t)
{
    double s = 0;
    for (int r = 0; r < t.rowCount(); ++r)
        s += t.value(r, QStringLiteral("amt")).toDouble();
    return s;
}

// Header values of a bill whose lines are t: totals, amount due, prepayment and the balance
// (equal to the amount due, as the frames write it).
inline MasterFields header(bool isNew, int companyId, const vdb::MemTable &t, double payamt, double discamt = 0)
{
    const double total = linesTotal(t);
    const double fact = total - discamt;
    MasterFields m;
    if (isNew) {
        m.add(QStringLiteral("billsource"), 0)
            .add(QStringLiteral("billdate"), QDate::currentDate())
            .add(QStringLiteral("op_name"), sOperName)
            .add(QStringLiteral("billtype"), 0)
            .add(QStringLiteral("companyid"), companyId)
            .add(QStringLiteral("linkman"), QStringLiteral("李四"))
            .add(QStringLiteral("phone"), QStringLiteral("13800000000"))
            .add(QStringLiteral("adr"), QStringLiteral("长安街1号"))
            .add(QStringLiteral("skfs_name"), QStringLiteral("现金"));
    }
    m.add(QStringLiteral("totalqty"), double(t.rowCount()))
        .add(QStringLiteral("totalamt"), total)
        .add(QStringLiteral("discamt"), discamt)
        .add(QStringLiteral("factamt"), fact)
        .add(QStringLiteral("payamt"), payamt)
        .add(QStringLiteral("balance"), fact);
    return m;
}

inline SaveRequest billRequest(bool sale, int updateflag, qlonglong billId, const QString &code,
                               const MasterFields &m, const vdb::MemTable &lines)
{
    SaveRequest r;
    r.setMaster(1, sale ? 0 : 1, updateflag, sale ? QStringLiteral("ss_sale") : QStringLiteral("ot_out"),
                updateflag == 1 ? m.columns() : QString(), updateflag == 1 ? m.values() : m.setList(),
                sale ? QStringLiteral("saleid") : QStringLiteral("outid"), billId, code, sale ? 4 : 6, 1, QString());
    AddDetailTable(lines, r, 0, sale ? QStringLiteral("ss_saledetail") : QStringLiteral("ot_outdetail"),
                   sale ? QStringLiteral("saledetailid") : QStringLiteral("outdetailid"));
    return r;
}

struct Saved {
    QString msg;
    qlonglong id = 0;
    QString code;
};

inline Saved run(const SaveRequest &r)
{
    const QJsonObject rep = ExecSaveRequest(r);
    return Saved{rep.value(QStringLiteral("msg")).toString(), rep.value(QStringLiteral("m_pkid")).toString().toLongLong(),
                 rep.value(QStringLiteral("m_billcode")).toString()};
}

// A new bill with the given lines; returns the reply.
inline Saved newBill(bool sale, int companyId, const QVector<Line> &lines, double payamt = 0, const QString &code = {})
{
    vdb::MemTable t = loadLines(sale, -1);
    for (const Line &l : lines)
        appendLine(t, l);
    SaveRequest r = billRequest(sale, 1, 0, code, header(true, companyId, t, payamt), t);
    return run(r);
}

// A receipt (against a sale bill) or payment (against an outsourcing order), saved pending
// through the save request as the receipt dialog does.
inline Saved newCharge(bool receipt, qlonglong billId, int companyId, double amount)
{
    MasterFields m;
    m.add(QStringLiteral("billsource"), 0)
        .add(QStringLiteral("billdate"), QDate::currentDate())
        .add(QStringLiteral("op_name"), sOperName)
        .add(QStringLiteral("billtype"), receipt ? 0 : 1)
        .add(QStringLiteral("referbilltype"), receipt ? 2 : 3)
        .add(QStringLiteral("referbillid"), billId)
        .add(QStringLiteral("companyid"), companyId)
        .add(QStringLiteral("jskm_name"), receipt ? QStringLiteral("业务收款") : QStringLiteral("外协付款"))
        .add(QStringLiteral("s_amt"), receipt ? amount : 0.0)
        .add(QStringLiteral("f_amt"), receipt ? 0.0 : amount);
    SaveRequest r;
    r.setMaster(1, 2, 1, QStringLiteral("ac_charge"), m.columns(), m.values(), QStringLiteral("chargeid"), 0, QString(),
                receipt ? 7 : 8, 0, QString());
    return run(r);
}

// A free income (0) or expense (1) voucher.
inline Saved newVoucher(int kind, double amount)
{
    MasterFields m;
    m.add(QStringLiteral("billdate"), QDate::currentDate())
        .add(QStringLiteral("op_name"), sOperName)
        .add(QStringLiteral("billtype"), kind)
        .add(QStringLiteral("referbilltype"), kind)
        .add(QStringLiteral("s_amt"), kind == 0 ? amount : 0.0)
        .add(QStringLiteral("f_amt"), kind == 0 ? 0.0 : amount);
    SaveRequest r;
    r.setMaster(1, 2, 1, QStringLiteral("ac_charge"), m.columns(), m.values(), QStringLiteral("chargeid"), 0, QString(),
                kind == 0 ? 7 : 8, 0, QString());
    return run(r);
}

// Open receivable and payable of a partner as the audited bills and charges give them.
inline double receivableFromBills(int companyId)
{
    return num(QStringLiteral("select coalesce((select sum(factamt) from ss_sale where billstate=1 and companyid=?),0)"
                              "-coalesce((select sum(s_amt) from ac_charge where billstate=1 and referbilltype=2 and companyid=?),0)"),
               {companyId, companyId});
}

inline double payableFromBills(int companyId)
{
    return num(QStringLiteral("select coalesce((select sum(factamt) from ot_out where billstate=1 and companyid=?),0)"
                              "-coalesce((select sum(f_amt) from ac_charge where billstate=1 and referbilltype=3 and companyid=?),0)"),
               {companyId, companyId});
}

struct Totals {
    double s = 0, f = 0, b = 0;
};

inline Totals totals(int companyId)
{
    vdb::MemTable t = select(QStringLiteral("select t_s_amt,t_f_amt,t_balance from aa_company where companyid=?"), {companyId});
    return Totals{t.asDouble(QStringLiteral("t_s_amt")), t.asDouble(QStringLiteral("t_f_amt")),
                  t.asDouble(QStringLiteral("t_balance"))};
}

// The log rows of a bill, oldest first: "text|code|kind".
inline QStringList logRows(qlonglong billId, int kind)
{
    vdb::MemTable t = select(QStringLiteral("select opcontent,billcode,logflag from xt_log where billid=? and logflag=? order by logid"),
                             {billId, kind});
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, 0).toString() + QLatin1Char('|') + t.value(r, 1).toString() + QLatin1Char('|')
                   + t.value(r, 2).toString();
    return out;
}

inline QStringList allLogTexts()
{
    vdb::MemTable t = select(QStringLiteral("select opcontent from xt_log order by logid"));
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, 0).toString();
    return out;
}

inline int errorLogEntries(const QString &code = QString())
{
    QFile f(ErrorLogPath());
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray raw = f.readAll();
    QString text;
    // entries are UTF-16LE, each led by FF FE
    text = QString::fromUtf16(reinterpret_cast<const char16_t *>(raw.constData()), raw.size() / 2);
    const QString marker = code.isEmpty() ? QStringLiteral("code：") : QStringLiteral("code：") + code;
    return text.count(marker);
}

inline QString today8()
{
    return QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
}

} // namespace fx
