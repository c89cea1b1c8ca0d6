#pragma once
// Bill lines without widgets: the amounts of a line (areas, amount by the unit's formula or by
// quantity x price, tax, cost, profit, the fourteen digit columns) and the fill of a line from a
// chosen goods item with its price rules. The sale bill frame, the outsourcing order frame, the
// multi-select goods picker and the file lines all go through these, so a line gets the same
// values whichever way it was made.
//
// How a frame uses them:
//   - Install the calculation as the line table's beforePost hook once:
//         lines.beforePost = [this](vdb::MemTable &t) { NoteLineProblem(CalcBillLine(t, withCost)); };
//     every post of a line (grid, pickers, copies, goods picker) then computes the line.
//   - A goods item picked for a line (goods row from sFromGoods with sFldGoods):
//         lines.append() or lines.edit();
//         FillGoodsLine(goods, row, lines, kSaleSide, partnerId, frame->Pricing());
//         lines.post();
//   - Totals for the header: SumLineField(lines, "amt"), ...
// Every function runs on any thread; the lookups of FillGoodsLine read the database on a
// connection of their own.

#include "platform/db/MemTable.h"

#include <QString>
#include <QStringList>

// ---- line amounts ----

// The numbers a line's amounts come from (an empty field counts as 0).
struct LineInputs {
    double width = 0;       // d_width
    double height = 0;      // d_height
    double price = 0;       // price
    double qty = 0;         // qty
    double disc = 0;        // disc (1 = no discount)
    double taxrate = 0;     // taxrate, a plain factor
    double costprice = 0;   // costprice
    QString formula;        // by_calcformula of the line's unit; empty: quantity x price
};

struct LineAmounts {
    double newprice = 0;    // price x disc, rounded by amtpoint
    double dMArea = 0;      // width x height, rounded by mareapoint
    double tMArea = 0;      // qty x the rounded dMArea, rounded by mareapoint
    double amount = 0;      // before tax, rounded by amtpoint
    double cost = 0;        // rounded by amtpoint
    double taxamt = 0;      // amount x taxrate, unrounded
    double amt = 0;         // amount + taxamt
    double profit = 0;      // amt - cost
    QString digits[14];     // AmountBoxDigit(0..13, amt)
    // A formula that could not be evaluated: the amount (and the cost) are 1 and the reason
    // is here (the evaluator's text, "公式错误...").
    bool formulaFailed = false;
    QString formulaError;
    QString formulaText;    // the formula with the numbers put in, as evaluated
};

// The fourteen digit columns of a line or header, 分 to 千亿: f1 j1 y1 s1 b1 q1 w1 sw1 bw1 qw1
// yy1 sy1 by1 qy1.
const QStringList &DigitColumns();

// The amounts of one line by the current settings (amtpoint, mareapoint, amtunit).
LineAmounts ComputeLineAmounts(const LineInputs &in);

// What went wrong with a line's formula (empty when nothing did).
struct LineCalcProblem {
    bool failed = false;
    QString message;        // the evaluator's reason
    QString formula;        // the formula with the numbers put in
};

// Reads the inputs from the current row of lines (in its edit buffer when the table is in
// Insert or Edit state) and writes newprice, d_marea, t_marea, taxamt, amt, the digit columns
// and, with withCost, costamt and profit. Fields the table lacks are skipped. A failed formula
// is written to the error log and returned, so that the frame can tell the operator.
LineCalcProblem CalcBillLine(vdb::MemTable &lines, bool withCost);

// The total of a numeric field over every row (a value that is no number counts 0).
double SumLineField(const vdb::MemTable &lines, const QString &field);

// ---- goods chosen for a line: price rules ----

// The price mode and discount factor of a bill's partner (useprice and disc of aa_company):
// 0 and 1.0 for a new bill, the partner's once one is picked or loaded. They belong to one
// frame; a goods picker reads them from the frame it fills.
struct PartnerPricing {
    int usePrice = 0;
    double disc = 1.0;
};

enum BillSide { kSaleSide = 0, kSupplySide = 1 };

// The price of a goods item for a new line by the rules of the side: sale side by
// pricing.usePrice (0-5 the goods' price .. price6; 6 last sale price of the code; 7 the
// customer's price; 8 the last sale price of the code to the customer; other modes 0), supply
// side the supplier's price. A look-up that finds nothing gives a null value (the line's price
// is then emptied). goods is a row of sFromGoods with sFldGoods (the goods join).
QVariant GoodsLinePrice(const vdb::MemTable &goods, int goodsRow, BillSide side, int partnerId,
                        const PartnerPricing &pricing);

// Fills the line being edited or appended (lines in Insert or Edit state) from a goods row:
// goodsid, tablecode, name, unitid, by_goodsunit, by_calcformula, goodsmodal, the six dictionary
// names, qty 1, the price (GoodsLinePrice), on the sale side myprocessflag and costprice,
// d_width and d_height 0, disc from pricing, taxrate from the setting, suserdef1..6. Every
// other field keeps its value. Does not post.
void FillGoodsLine(const vdb::MemTable &goods, int goodsRow, vdb::MemTable &lines, BillSide side, int partnerId,
                   const PartnerPricing &pricing);
