#pragma once
// Bills of every kind that draws a number, saved as their windows save them: a code as shown
// (empty: the save numbers it) and whether it is the number drawn for the window and left as it
// was. Used by the numbering tests in one program and by the helper program that saves at the
// same moment in another.

#include "BillFixture.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace bn {

// The windows that number what they save: 业务开单, 外协开单, 业务收款, 外协付款, 收入单, 开支单.
enum Kind { Sale, Outsourcing, Receipt, Payment, Income, Expense };

inline const char *kindName(int k)
{
    static const char *const names[] = {"sale", "outsourcing", "receipt", "payment", "income", "expense"};
    return k >= 0 && k <= Expense ? names[k] : "?";
}

inline int kindOf(const QString &name)
{
    for (int k = Sale; k <= Expense; ++k)
        if (name == QLatin1String(kindName(k)))
            return k;
    return -1;
}

inline bool isBill(int k)
{
    return k == Sale || k == Outsourcing;
}

// The numbering kind (xt_billconfig) a kind draws from.
inline int numberingKind(int k)
{
    switch (k) {
    case Sale: return 4;
    case Outsourcing: return 6;
    case Receipt:
    case Income: return 7;
    default: return 8;
    }
}

inline QString table(int k)
{
    return k == Sale ? QStringLiteral("ss_sale") : k == Outsourcing ? QStringLiteral("ot_out") : QStringLiteral("ac_charge");
}

inline QString keyColumn(int k)
{
    return k == Sale ? QStringLiteral("saleid") : k == Outsourcing ? QStringLiteral("outid") : QStringLiteral("chargeid");
}

// The rows a kind's numbering counts as its own.
inline QString kindCondition(int k)
{
    return isBill(k) ? QStringLiteral("1=1") : numberingKind(k) == 7 ? QStringLiteral("billtype=0") : QStringLiteral("billtype=1");
}

inline qlonglong rowsOf(int k)
{
    return fx::count(QStringLiteral("select count(*) from ") + table(k) + QStringLiteral(" where ") + kindCondition(k));
}

inline QString codeOf(int k, qlonglong id)
{
    return fx::scalar(QStringLiteral("select billcode from ") + table(k) + QStringLiteral(" where ") + keyColumn(k)
                          + QStringLiteral("=?"),
                      {id})
        .toString();
}

// The codes that two rows of one kind carry.
inline QStringList codesGivenTwice(int k)
{
    const vdb::MemTable t = fx::select(QStringLiteral("select billcode from ") + table(k) + QStringLiteral(" where ")
                                       + kindCondition(k) + QStringLiteral(" group by billcode having count(*)>1"));
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, 0).toString();
    return out;
}

// The codes of the sale bills and outsourcing orders whose header amounts are not what their
// stored lines add up to (the total, and the amount due as the total less the discount).
inline QStringList billsOffTheirLines()
{
    QStringList out;
    for (const bool sale : {true, false}) {
        const QString head = sale ? QStringLiteral("ss_sale") : QStringLiteral("ot_out");
        const QString lines = sale ? QStringLiteral("ss_saledetail") : QStringLiteral("ot_outdetail");
        const QString key = sale ? QStringLiteral("saleid") : QStringLiteral("outid");
        const vdb::MemTable t = fx::select(
            QStringLiteral("select h.billcode from %1 h where abs(coalesce(h.totalamt,0)-(select coalesce(sum(d.amt),0) from %2 d where d.%3=h.%3))>0.005"
                           " or abs(coalesce(h.factamt,0)-(coalesce(h.totalamt,0)-coalesce(h.discamt,0)))>0.005")
                .arg(head, lines, key));
        for (int r = 0; r < t.rowCount(); ++r)
            out << t.value(r, 0).toString();
    }
    return out;
}

// A new record of the kind as its window saves it. Bills get two lines; receipts and payments
// refer to billId. The customer and the supplier are fx's partners.
inline fx::Saved saveNew(int k, const QString &code, bool drawn, int customer, int supplier, qlonglong billId = 1)
{
    SaveRequest r;
    if (isBill(k)) {
        const bool sale = k == Sale;
        vdb::MemTable t = fx::loadLines(sale, -1);
        fx::appendLine(t, {QStringLiteral("海报"), 2, 12.5});
        fx::appendLine(t, {QStringLiteral("展架"), 1, 30});
        r = fx::billRequest(sale, 1, 0, code, fx::header(true, sale ? customer : supplier, t, 0), t);
    } else {
        const bool in = numberingKind(k) == 7;
        const bool against = k == Receipt || k == Payment;
        MasterFields m;
        m.add(QStringLiteral("billsource"), 0)
            .add(QStringLiteral("billdate"), QDate::currentDate())
            .add(QStringLiteral("op_name"), sOperName)
            .add(QStringLiteral("billtype"), in ? 0 : 1)
            .add(QStringLiteral("referbilltype"), (in ? 0 : 1) + (against ? 2 : 0));
        if (against)
            m.add(QStringLiteral("referbillid"), billId).add(QStringLiteral("companyid"), in ? customer : supplier);
        m.add(QStringLiteral("skfs_name"), QStringLiteral("现金"))
            .add(QStringLiteral("s_amt"), in ? 50.0 : 0.0)
            .add(QStringLiteral("f_amt"), in ? 0.0 : 50.0);
        r.setMaster(1, 2, 1, QStringLiteral("ac_charge"), m.columns(), m.values(), QStringLiteral("chargeid"), 0, code,
                    numberingKind(k), 0, QString());
    }
    SetCodeDrawn(r, drawn);
    return fx::run(r);
}

// The same as a window does it: the number drawn when it opens, saved unchanged.
inline fx::Saved saveAsWindow(int k, int customer, int supplier)
{
    const bool against = k == Receipt || k == Payment;   // numbered by the save itself
    return saveNew(k, against ? QString() : NewBillCodeStandalone(numberingKind(k)), !against, customer, supplier);
}

} // namespace bn
