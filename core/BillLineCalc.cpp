#include "BillLineCalc.h"

#include "AmountFormat.h"
#include "DataAccess.h"
#include "ErrorLog.h"
#include "Formula.h"
#include "Globals.h"

namespace {

// A field of the current row as a number; empty text or no number counts 0.
double num(const vdb::MemTable &t, const QString &field)
{
    const int c = t.fieldIndex(field);
    if (c < 0)
        return 0;
    const QVariant v = t.fieldValue(c);
    if (v.isNull())
        return 0;
    double x = 0;
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return v.toDouble();
    return ParseNumber(v.toString(), &x) ? x : 0;
}

void put(vdb::MemTable &t, const QString &field, const QVariant &v)
{
    const int c = t.fieldIndex(field);   // looked up once: a line's calculation writes twenty fields
    if (c >= 0)
        t.setFieldValue(c, v);
}

// The formula's value, or 1 with the reason when it is no number.
double formulaValue(const QString &text, QString *error)
{
    const QString r = EvalFormula(text);
    double v = 0;
    if (ParseNumber(r, &v))
        return v;
    if (error && error->isEmpty())
        *error = r;
    return 1;
}

} // namespace

const QStringList &DigitColumns()
{
    static const QStringList cols = {
        QStringLiteral("f1"),  QStringLiteral("j1"),  QStringLiteral("y1"),  QStringLiteral("s1"),
        QStringLiteral("b1"),  QStringLiteral("q1"),  QStringLiteral("w1"),  QStringLiteral("sw1"),
        QStringLiteral("bw1"), QStringLiteral("qw1"), QStringLiteral("yy1"), QStringLiteral("sy1"),
        QStringLiteral("by1"), QStringLiteral("qy1")};
    return cols;
}

LineAmounts ComputeLineAmounts(const LineInputs &in)
{
    LineAmounts out;
    out.newprice = AmountRounded(in.price * in.disc);
    out.dMArea = AreaRounded(in.width * in.height);
    out.tMArea = AreaRounded(in.qty * out.dMArea);
    if (!in.formula.isEmpty()) {
        QString err;
        out.formulaText = FormulaWithValues(in.formula, in.width, in.height, in.qty, out.newprice);
        out.amount = AmountRounded(formulaValue(out.formulaText, &err));
        const QString costText = FormulaWithValues(in.formula, in.width, in.height, in.qty, in.costprice);
        out.cost = AmountRounded(formulaValue(costText, &err));
        if (!err.isEmpty()) {
            out.formulaFailed = true;
            out.formulaError = err;
        }
    } else {
        out.amount = AmountRounded(in.qty * out.newprice);
        out.cost = AmountRounded(in.qty * in.costprice);
    }
    out.taxamt = out.amount * in.taxrate;
    out.amt = out.amount + out.taxamt;
    for (int i = 0; i < 14; ++i)
        out.digits[i] = AmountBoxDigit(i, out.amt);
    out.profit = out.amt - out.cost;
    return out;
}

LineCalcProblem CalcBillLine(vdb::MemTable &lines, bool withCost)
{
    LineInputs in;
    in.width = num(lines, QStringLiteral("d_width"));
    in.height = num(lines, QStringLiteral("d_height"));
    in.price = num(lines, QStringLiteral("price"));
    in.qty = num(lines, QStringLiteral("qty"));
    in.disc = num(lines, QStringLiteral("disc"));
    in.taxrate = num(lines, QStringLiteral("taxrate"));
    in.costprice = num(lines, QStringLiteral("costprice"));
    if (lines.hasField(QStringLiteral("by_calcformula")))
        in.formula = lines.fieldValue(QStringLiteral("by_calcformula")).toString();
    const LineAmounts a = ComputeLineAmounts(in);

    put(lines, QStringLiteral("newprice"), a.newprice);
    put(lines, QStringLiteral("d_marea"), a.dMArea);
    put(lines, QStringLiteral("t_marea"), a.tMArea);
    put(lines, QStringLiteral("taxamt"), a.taxamt);
    put(lines, QStringLiteral("amt"), a.amt);
    const QStringList &dc = DigitColumns();
    for (int i = 0; i < 14; ++i)
        put(lines, dc.at(i), a.digits[i]);
    if (withCost) {
        put(lines, QStringLiteral("costamt"), a.cost);
        put(lines, QStringLiteral("profit"), a.profit);
    }

    LineCalcProblem p;
    if (a.formulaFailed) {
        p.failed = true;
        p.message = a.formulaError;
        p.formula = a.formulaText;
        const QString code = lines.hasField(QStringLiteral("tablecode"))
                                 ? lines.fieldValue(QStringLiteral("tablecode")).toString()
                                 : QString();
        WriteErrorLog(0, -1, 0, QStringLiteral("L_10000"),
                      QStringLiteral("产品[") + code + QStringLiteral("]公式[") + in.formula + QStringLiteral("]→[")
                          + a.formulaText + QStringLiteral("]：") + a.formulaError);
    }
    return p;
}

double SumLineField(const vdb::MemTable &lines, const QString &field)
{
    const int c = lines.fieldIndex(field);
    if (c < 0)
        return 0;
    double sum = 0;
    for (int r = 0; r < lines.rowCount(); ++r) {
        const QVariant &v = lines.value(r, c);
        if (v.isNull())
            continue;
        double x = 0;
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong)
            sum += v.toDouble();
        else if (ParseNumber(v.toString(), &x))
            sum += x;
    }
    return sum;
}

// ---------------------------------------------------------------- price rules

namespace {

QVariant firstPrice(const QString &from, const QString &order, const QString &where, const vdb::Params &params)
{
    vdb::MemTable t;
    RunQuery(t, qmOrderedNoCount, from, QStringLiteral("top 1 price"), order, 0, QString(), 1, where, params);
    if (t.isEmpty())
        return QVariant();
    return t.value(0, 0);
}

} // namespace

QVariant GoodsLinePrice(const vdb::MemTable &goods, int goodsRow, BillSide side, int partnerId,
                        const PartnerPricing &pricing)
{
    const QVariant goodsId = goods.value(goodsRow, QStringLiteral("goodsid"));
    const QString code = goods.value(goodsRow, QStringLiteral("tablecode")).toString();
    const QString saleLines = QStringLiteral("ss_saledetail a left join ss_sale b on a.saleid=b.saleid");
    if (side == kSupplySide)
        return firstPrice(QStringLiteral("aa_goodspprice"), QStringLiteral("goodsppriceid asc"),
                          QStringLiteral(" goodsid=? and companyid=?"), {goodsId, partnerId});
    switch (pricing.usePrice) {
    case 0:
        return goods.value(goodsRow, QStringLiteral("price"));
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        return goods.value(goodsRow, QStringLiteral("price") + QString::number(pricing.usePrice + 1));
    case 6:
        return firstPrice(saleLines, QStringLiteral("a.saledetailid desc"), QStringLiteral(" a.tablecode=?"), {code});
    case 7:
        return firstPrice(QStringLiteral("aa_goodscprice"), QStringLiteral("goodscpriceid asc"),
                          QStringLiteral(" goodsid=? and companyid=?"), {goodsId, partnerId});
    case 8:
        return firstPrice(saleLines, QStringLiteral("a.saledetailid desc"),
                          QStringLiteral(" a.tablecode=? and b.companyid=?"), {code, partnerId});
    default:
        return 0;
    }
}

void FillGoodsLine(const vdb::MemTable &goods, int goodsRow, vdb::MemTable &lines, BillSide side, int partnerId,
                   const PartnerPricing &pricing)
{
    if (goodsRow < 0 || goodsRow >= goods.rowCount())
        return;
    auto g = [&goods, goodsRow](const char *f) { return goods.value(goodsRow, QString::fromLatin1(f)); };
    static const char *const copied[] = {"goodsid",       "tablecode",      "name",      "unitid",
                                         "by_goodsunit",  "by_calcformula", "goodsmodal", "texture_name",
                                         "craftwork_name", "bind_name",     "parea_name", "brand_name",
                                         "color_name"};
    for (const char *f : copied)
        put(lines, QString::fromLatin1(f), g(f));
    put(lines, QStringLiteral("qty"), 1);
    const QVariant price = GoodsLinePrice(goods, goodsRow, side, partnerId, pricing);
    put(lines, QStringLiteral("price"), price);
    if (side == kSaleSide) {
        put(lines, QStringLiteral("myprocessflag"), g("myprocessflag").toInt() != 0);
        put(lines, QStringLiteral("costprice"), g("costprice"));
    }
    put(lines, QStringLiteral("d_width"), 0);
    put(lines, QStringLiteral("d_height"), 0);
    put(lines, QStringLiteral("disc"), pricing.disc);
    put(lines, QStringLiteral("taxrate"), dTaxRate);
    for (int i = 1; i <= 6; ++i) {
        const QString f = QStringLiteral("suserdef") + QString::number(i);
        put(lines, f, goods.value(goodsRow, f));
    }
}
