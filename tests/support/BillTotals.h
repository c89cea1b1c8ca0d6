#pragma once
// A stored sale bill's or outsourcing order's header amounts against what its stored lines add
// up to: the totals are the sums of the lines, the real amount is the total less the discount,
// and a pending bill's balance is its real amount. Every test that writes lines checks it:
//     VERIFY_BILL_TOTALS(true, saleId);

#include "core/Globals.h"
#include "platform/db/Database.h"

#include <QString>
#include <QStringList>
#include <QtTest>

#include <cmath>

// An empty text when the header agrees with the lines, else what differs.
inline QString billTotalsMismatch(bool sale, qlonglong id)
{
    const QString master = sale ? QStringLiteral("ss_sale") : QStringLiteral("ot_out");
    const QString detail = sale ? QStringLiteral("ss_saledetail") : QStringLiteral("ot_outdetail");
    const QString key = sale ? QStringLiteral("saleid") : QStringLiteral("outid");
    QStringList sums = {QStringLiteral("qty"), QStringLiteral("t_marea"), QStringLiteral("taxamt"), QStringLiteral("amt")};
    QStringList totals = {QStringLiteral("totalqty"), QStringLiteral("totalmarea"), QStringLiteral("totaltaxamt"),
                          QStringLiteral("totalamt")};
    if (sale) {
        sums << QStringLiteral("costamt") << QStringLiteral("profit");
        totals << QStringLiteral("totalcostamt") << QStringLiteral("totalprofit");
    }
    QString sql = QStringLiteral("select a.billstate,a.discamt,a.factamt,a.balance");
    for (int i = 0; i < sums.size(); ++i)
        sql += QStringLiteral(",a.") + totals.at(i) + QStringLiteral(",(select coalesce(sum(d.") + sums.at(i)
               + QStringLiteral("),0) from ") + detail + QStringLiteral(" d where d.") + key + QStringLiteral("=a.")
               + key + QStringLiteral(")");
    sql += QStringLiteral(" from ") + master + QStringLiteral(" a where a.") + key + QStringLiteral("=?");
    vdb::Connection con(sConDefData);
    const vdb::MemTable t = con.select(sql, {id});
    if (t.isEmpty())
        return QStringLiteral("no bill %1").arg(id);
    QStringList out;
    auto differ = [](double a, double b, double within) { return !(std::fabs(a - b) <= within); };
    for (int i = 0; i < sums.size(); ++i) {
        const double stored = t.value(0, 4 + 2 * i).toDouble();
        const double lines = t.value(0, 5 + 2 * i).toDouble();
        if (differ(stored, lines, 1e-6))
            out << QStringLiteral("%1 %2 against %3 of lines").arg(totals.at(i)).arg(stored).arg(lines);
    }
    const double total = t.value(0, 5 + 2 * 3).toDouble();   // the lines' amount
    const double disc = t.value(0, 1).toDouble();
    const double fact = t.value(0, 2).toDouble();
    // the real amount is shown and stored to the amount decimals
    if (differ(fact, total - disc, 0.005 + 1e-9))
        out << QStringLiteral("factamt %1 against %2 of lines less %3").arg(fact).arg(total).arg(disc);
    if (t.value(0, 0).toInt() == 0 && differ(t.value(0, 3).toDouble(), fact, 1e-6))
        out << QStringLiteral("balance %1 of a pending bill against factamt %2").arg(t.value(0, 3).toDouble()).arg(fact);
    return out.join(QStringLiteral("; "));
}

#define VERIFY_BILL_TOTALS(sale, id)                                                                           \
    do {                                                                                                        \
        const QString mismatch_ = billTotalsMismatch((sale), (id));                                            \
        QVERIFY2(mismatch_.isEmpty(), qPrintable(mismatch_));                                                   \
    } while (false)
