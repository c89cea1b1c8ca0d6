#pragma once
// The books after state changes, as text lines without the times (which differ from run to
// run): every sale bill, outsourcing order and charge with its state, operators and amounts,
// the partners' totals, the outsourced marks of sale lines and the log rows in their order.
// Two runs of the same changes give the same lines.

#include "BillFixture.h"

#include <QDebug>
#include <QPair>

namespace fx {

inline QStringList tableLines(const QString &sql)
{
    const vdb::MemTable t = select(sql);
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < t.fieldCount(); ++c) {
            const QVariant v = t.value(r, c);
            cells << (v.isNull() ? QStringLiteral("null")
                      : t.field(c).type == vdb::FieldType::Number ? QString::number(v.toDouble(), 'f', 2)
                                                                   : v.toString());
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

inline QStringList booksLines()
{
    QStringList out;
    out << tableLines(QStringLiteral("select 'sale',billcode,billstate,sh_name,zf_name,factamt,payamt,balance,companyid,"
                                     "shdate is null,zfdate is null from ss_sale order by saleid"));
    out << tableLines(QStringLiteral("select 'line',saledetailid,saleid,ot_flag from ss_saledetail order by saledetailid"));
    out << tableLines(QStringLiteral("select 'out',billcode,billstate,sh_name,zf_name,factamt,payamt,balance,companyid,"
                                     "shdate is null,zfdate is null from ot_out order by outid"));
    out << tableLines(QStringLiteral("select 'outline',outdetailid,outid from ot_outdetail order by outdetailid"));
    out << tableLines(QStringLiteral("select 'charge',chargeid,billcode,billtype,referbilltype,referbillid,referbillcode,"
                                     "companyid,billstate,sh_name,s_amt,f_amt,jskm_name from ac_charge order by chargeid"));
    out << tableLines(QStringLiteral("select 'partner',companyid,t_s_amt,t_f_amt,t_balance from aa_company order by companyid"));
    out << tableLines(QStringLiteral("select 'log',logid,op_name,opcontent,billcode,billid,logflag from xt_log order by logid"));
    return out;
}

// What a list window shows of each bill, top to bottom: code, state, auditor, voider, balance.
inline QStringList shownBillRows(const vdb::MemTable &t)
{
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.value(r, QStringLiteral("billcode")).toString() + QLatin1Char('|')
                   + t.value(r, QStringLiteral("billstate")).toString() + QLatin1Char('|')
                   + t.value(r, QStringLiteral("sh_name")).toString() + QLatin1Char('|')
                   + t.value(r, QStringLiteral("zf_name")).toString() + QLatin1Char('|')
                   + QString::number(t.value(r, QStringLiteral("balance")).toDouble(), 'f', 2);
    return out;
}

// got with today's date in codes written as YYYYMMDD, beside the lines recorded; got is
// printed when they differ, to be looked at.
template <size_t N>
inline QPair<QStringList, QStringList> againstRecorded(QStringList got, const char *const (&recorded)[N])
{
    for (QString &line : got)
        line.replace(today8(), QStringLiteral("YYYYMMDD"));
    QStringList want;
    for (const char *line : recorded)
        want << QString::fromUtf8(line);
    if (got != want)
        qInfo().noquote() << "got:\n" + got.join(QLatin1Char('\n'));
    return {got, want};
}

} // namespace fx
