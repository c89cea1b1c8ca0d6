#pragma once
// The small shop the report tests read: customers, suppliers, sale bills and outsourcing
// orders over March and April 2023 (and one of December 2022), receipts, a payment and
// vouchers, written through the save request and audited, voided or left pending through the
// state operations, as the bill windows do. The figures the tests expect are worked out by
// hand from the table below.
//
//   sale bills      date        customer  op    ywy      sjy     lines (code name material qty×price)           disc pay  state
//   XS-000          2022-12-30  丙印务     张三  王业务    赵设计   G03 展架 铝合金 1×40                           0    0    audited
//   XS-001          2023-03-05  甲广告     张三  王业务    赵设计   G01 喷绘 灯布 2×50, G02 写真 PP纸 1×30         10   20   audited
//   XS-002          2023-03-20  乙传媒     李四  O'Brien  赵设计   G01 喷绘 灯布 4×50                            0    0    audited
//   XS-003          2023-03-25  甲广告     李四  王业务    -       G03 展架 铝合金 3×40, G02 写真 PP纸 2×30       0    0    audited
//   XS-004          2023-03-28  乙传媒     张三  王业务    -       G01 喷绘 灯布 10×50                           0    0    pending
//   XS-005          2023-04-10  丙印务     张三  王业务    -       G01 喷绘 灯布 1×50                            0    0    voided
//   XS-006          2023-04-15  甲广告     张三  王业务    赵设计   G01 喷绘 灯布 1×50                            0    0    audited
//   outsourcing     date        supplier
//   WX-001          2023-03-08  恒达工厂   张三  王业务            G01 喷绘 灯布 2×20, G02 写真 PP纸 1×10         0    0    audited
//   WX-002          2023-03-18  宏图制作   李四  -                 G03 展架 铝合金 2×25                           5    0    audited
//   WX-003          2023-03-22  恒达工厂   张三  -                 G01 喷绘 灯布 5×20                            0    0    pending
//   charges         date        kind                  amount  method       item      state
//   SK-001          2023-03-10  receipt for XS-001    60      现金          业务收款   audited
//   SK-002          2023-04-02  receipt for XS-002    200     O'Bank转账    业务收款   audited
//   SK-003          2023-03-30  receipt for XS-003    80      现金          业务收款   pending
//   FK-001          2023-03-15  payment for WX-001    30      现金          外协付款   audited
//   SR-001          2023-03-12  income voucher        15.5    现金          废品回收   audited
//   KZ-001          2023-04-05  expense voucher       100     现金          房租       audited
//   KZ-002          2023-03-31  expense voucher       999     现金          房租       pending
// Auditing XS-001 also writes its prepayment of 20 as an audited receipt dated today.

#include "bills/BillFixture.h"
#include "bills/BillStates.h"
#include "bills/SaveRequest.h"
#include "core/Globals.h"
#include "platform/db/Database.h"

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <QVector>

namespace rfx {

enum : int { kC1 = 11, kC2 = 12, kC3 = 13, kS1 = 21, kS2 = 22 };

using fx::exec;
using fx::select;

struct Line {
    const char *code, *name, *material;
    double qty, price;
};

struct Bill {
    bool sale;
    const char *code, *date;
    int partner;
    const char *op, *ywy, *sjy;
    QVector<Line> lines;
    double disc = 0, pay = 0;
    int state = 1;   // 0 pending, 1 audited, 2 voided
};

inline qlonglong saveBill(const Bill &b)
{
    vdb::MemTable t;
    {
        vdb::Connection con(sConDefData);
        t = con.select(b.sale ? QStringLiteral("select * from ss_saledetail where 1=0")
                              : QStringLiteral("select * from ot_outdetail where 1=0"));
    }
    t.setLogChanges(true);
    double total = 0;
    for (const Line &l : b.lines) {
        t.append();
        t.setFieldValue(QStringLiteral("goodsid"), 1);   // a bill line names its goods item
        t.setFieldValue(QStringLiteral("tablecode"), QString::fromUtf8(l.code));
        t.setFieldValue(QStringLiteral("name"), QString::fromUtf8(l.name));
        t.setFieldValue(QStringLiteral("texture_name"), QString::fromUtf8(l.material));
        t.setFieldValue(QStringLiteral("qty"), l.qty);
        t.setFieldValue(QStringLiteral("price"), l.price);
        t.setFieldValue(QStringLiteral("disc"), 1.0);
        t.setFieldValue(QStringLiteral("newprice"), l.price);
        t.setFieldValue(QStringLiteral("amt"), l.qty * l.price);
        t.post();
        total += l.qty * l.price;
    }
    MasterFields m;
    m.add(QStringLiteral("billdate"), QDate::fromString(QString::fromLatin1(b.date), Qt::ISODate))
        .add(QStringLiteral("op_name"), QString::fromUtf8(b.op))
        .add(QStringLiteral("companyid"), b.partner)
        .add(QStringLiteral("skfs_name"), QStringLiteral("现金"))
        .add(QStringLiteral("totalamt"), total)
        .add(QStringLiteral("discamt"), b.disc)
        .add(QStringLiteral("factamt"), total - b.disc)
        .add(QStringLiteral("payamt"), b.pay)
        .add(QStringLiteral("balance"), total - b.disc);   // as the bill frames write it
    if (b.ywy)
        m.add(QStringLiteral("ywy_name"), QString::fromUtf8(b.ywy));
    if (b.sjy)
        m.add(QStringLiteral("sjy_name"), QString::fromUtf8(b.sjy));
    SaveRequest r;
    r.setMaster(1, b.sale ? 0 : 1, 1, b.sale ? QStringLiteral("ss_sale") : QStringLiteral("ot_out"), m.columns(), m.values(),
                b.sale ? QStringLiteral("saleid") : QStringLiteral("outid"), 0, QString::fromUtf8(b.code), b.sale ? 4 : 6, 1,
                QString());
    AddDetailTable(t, r, 0, b.sale ? QStringLiteral("ss_saledetail") : QStringLiteral("ot_outdetail"),
                   b.sale ? QStringLiteral("saledetailid") : QStringLiteral("outdetailid"));
    const QJsonObject rep = ExecSaveRequest(r);
    const qlonglong id = rep.value(QStringLiteral("m_pkid")).toString().toLongLong();
    if (b.state == 1)
        ChangeBillState(b.sale ? btSale : btOut, opAudit, 0, int(id));
    else if (b.state == 2)
        ChangeBillState(b.sale ? btSale : btOut, opVoid, 0, int(id));
    return id;
}

// A receipt (kind 2), payment (3) or voucher (0 income, 1 expense).
inline void saveCharge(int kind, const char *code, const char *date, qlonglong billId, int partner, double amount,
                       const QString &method, const QString &item, bool audit)
{
    const bool in = kind == 0 || kind == 2;
    MasterFields m;
    m.add(QStringLiteral("billdate"), QDate::fromString(QString::fromLatin1(date), Qt::ISODate))
        .add(QStringLiteral("op_name"), QStringLiteral("张三"))
        .add(QStringLiteral("billtype"), in ? 0 : 1)
        .add(QStringLiteral("referbilltype"), kind)
        .add(QStringLiteral("skfs_name"), method)
        .add(QStringLiteral("jskm_name"), item)
        .add(QStringLiteral("s_amt"), in ? amount : 0.0)
        .add(QStringLiteral("f_amt"), in ? 0.0 : amount);
    if (kind >= 2)
        m.add(QStringLiteral("referbillid"), billId).add(QStringLiteral("companyid"), partner);
    SaveRequest r;
    r.setMaster(1, 2, 1, QStringLiteral("ac_charge"), m.columns(), m.values(), QStringLiteral("chargeid"), 0,
                QString::fromUtf8(code), in ? 7 : 8, 0, QString());
    const QJsonObject rep = ExecSaveRequest(r);
    if (audit)
        ChangeBillState(btCharge, opAudit, 0, rep.value(QStringLiteral("m_pkid")).toString().toInt());
}

inline void addPartner(int id, const QString &name, bool customer)
{
    exec(QStringLiteral("insert into aa_company(companyid,tablecode,name,customerflag,providerflag,t_s_amt,t_f_amt,t_balance,useflag)"
                        "values(?,?,?,?,?,0,0,0,0)"),
         {id, QStringLiteral("P%1").arg(id), name, customer ? 1 : 0, customer ? 0 : 1});
}

inline void addShop()
{
    sOperName = QStringLiteral("admin");
    addPartner(kC1, QStringLiteral("甲广告"), true);
    addPartner(kC2, QStringLiteral("乙传媒"), true);
    addPartner(kC3, QStringLiteral("丙印务"), true);
    addPartner(kS1, QStringLiteral("恒达工厂"), false);
    addPartner(kS2, QStringLiteral("宏图制作"), false);
    exec(QStringLiteral("insert into aa_chargetype(chargetypeid,name,namecode,useflag) values(31,'现金','XJ',0),(32,'O''Bank转账','OB',0)"));
    exec(QStringLiteral("insert into aa_staff(staffid,tablecode,name,loginflag,ywy_flag,sjy_flag,useflag) values"
                        "(41,'Y01','王业务',0,1,0,0),(42,'Y02','O''Brien',0,1,0,0),(43,'D01','赵设计',0,0,1,0)"));

    saveBill({true, "XS-000", "2022-12-30", kC3, "张三", "王业务", "赵设计", {{"G03", "展架", "铝合金", 1, 40}}});
    const qlonglong xs1 = saveBill({true, "XS-001", "2023-03-05", kC1, "张三", "王业务", "赵设计",
                                    {{"G01", "喷绘", "灯布", 2, 50}, {"G02", "写真", "PP纸", 1, 30}}, 10, 20});
    const qlonglong xs2 = saveBill({true, "XS-002", "2023-03-20", kC2, "李四", "O'Brien", "赵设计", {{"G01", "喷绘", "灯布", 4, 50}}});
    const qlonglong xs3 = saveBill({true, "XS-003", "2023-03-25", kC1, "李四", "王业务", nullptr,
                                    {{"G03", "展架", "铝合金", 3, 40}, {"G02", "写真", "PP纸", 2, 30}}});
    saveBill({true, "XS-004", "2023-03-28", kC2, "张三", "王业务", nullptr, {{"G01", "喷绘", "灯布", 10, 50}}, 0, 0, 0});
    saveBill({true, "XS-005", "2023-04-10", kC3, "张三", "王业务", nullptr, {{"G01", "喷绘", "灯布", 1, 50}}, 0, 0, 2});
    saveBill({true, "XS-006", "2023-04-15", kC1, "张三", "王业务", "赵设计", {{"G01", "喷绘", "灯布", 1, 50}}});
    const qlonglong wx1 = saveBill({false, "WX-001", "2023-03-08", kS1, "张三", "王业务", nullptr,
                                    {{"G01", "喷绘", "灯布", 2, 20}, {"G02", "写真", "PP纸", 1, 10}}});
    saveBill({false, "WX-002", "2023-03-18", kS2, "李四", nullptr, nullptr, {{"G03", "展架", "铝合金", 2, 25}}, 5});
    saveBill({false, "WX-003", "2023-03-22", kS1, "张三", nullptr, nullptr, {{"G01", "喷绘", "灯布", 5, 20}}, 0, 0, 0});

    saveCharge(2, "SK-001", "2023-03-10", xs1, kC1, 60, QStringLiteral("现金"), QStringLiteral("业务收款"), true);
    saveCharge(2, "SK-002", "2023-04-02", xs2, kC2, 200, QStringLiteral("O'Bank转账"), QStringLiteral("业务收款"), true);
    saveCharge(2, "SK-003", "2023-03-30", xs3, kC1, 80, QStringLiteral("现金"), QStringLiteral("业务收款"), false);
    saveCharge(3, "FK-001", "2023-03-15", wx1, kS1, 30, QStringLiteral("现金"), QStringLiteral("外协付款"), true);
    saveCharge(0, "SR-001", "2023-03-12", 0, 0, 15.5, QStringLiteral("现金"), QStringLiteral("废品回收"), true);
    saveCharge(1, "KZ-001", "2023-04-05", 0, 0, 100, QStringLiteral("现金"), QStringLiteral("房租"), true);
    saveCharge(1, "KZ-002", "2023-03-31", 0, 0, 999, QStringLiteral("现金"), QStringLiteral("房租"), false);
}

// A column of a result as texts, one per row ("" for null).
inline QStringList column(const vdb::MemTable &t, const QString &field)
{
    QStringList out;
    const int c = t.fieldIndex(field);
    for (int r = 0; r < t.rowCount(); ++r)
        out << (c < 0 ? QStringLiteral("?") : t.value(r, c).toString());
    return out;
}

// Numbers of a column printed shortly ("100", "15.5").
inline QStringList numbers(const vdb::MemTable &t, const QString &field)
{
    QStringList out;
    const int c = t.fieldIndex(field);
    for (int r = 0; r < t.rowCount(); ++r)
        out << (c < 0 ? QStringLiteral("?") : QString::number(t.value(r, c).toDouble(), 'g', 12));
    return out;
}

} // namespace rfx
