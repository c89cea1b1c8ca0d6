#pragma once
// A program folder with the shipped data files and a few master records (customers, goods,
// units with formulas, dictionaries), and the sale bill frame embedded in a plain host, driven
// offscreen: what the sale bill tests start from.

#include "TestSupport.h"
#include "BillFrameHost.h"
#include "MasterDataTestData.h"

#include "billframe/AA_TwoQuery.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/Worker.h"
#include "platform/db/Database.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"
#include "sales/SS_SaleInfo1.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace sfx {

enum : int { kCustomer = 501, kOther = 502, kGoods = 601, kAreaGoods = 602, kOddGoods = 603, kBadUnit = 90 };

inline void addMasterData()
{
    execSql(QStringLiteral("insert into aa_company(companyid,tablecode,name,linkman,phone,adr,customerflag,providerflag,disc,useprice,useflag)"
                           "values(?,'KH0501','O''Neil图文','王五','138','东街1号',1,0,0.9,2,0)"),
            {int(kCustomer)});
    execSql(QStringLiteral("insert into aa_company(companyid,tablecode,name,customerflag,providerflag,disc,useprice,useflag)"
                           "values(?,'KH0502','蓝天广告',1,0,1,7,0)"),
            {int(kOther)});
    execSql(QStringLiteral("insert into aa_unit(unitid,name,calcformula,useflag) values(?,'坏公式','宽*x',0)"), {int(kBadUnit)});
    const QString goods = QStringLiteral(
        "insert into aa_goods(goodsid,tablecode,name,unitid,goodsmodal,texture_name,price,price2,price3,price4,price5,price6,"
        "costprice,myprocessflag,suserdef1,useflag)values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,0)");
    execSql(goods, {int(kGoods), QStringLiteral("CP0001"), QStringLiteral("名片"), 3, QStringLiteral("90*54"),
                    QStringLiteral("铜版纸"), 10.0, 9.0, 8.0, 7.0, 6.0, 5.0, 4.0, 0, QStringLiteral("u1")});
    execSql(goods, {int(kAreaGoods), QStringLiteral("CP0002"), QStringLiteral("喷绘"), 4, QString(), QString(), 25.0, 24.0,
                    23.0, 22.0, 21.0, 20.0, 12.0, 1, QString()});
    execSql(goods, {int(kOddGoods), QStringLiteral("CP'3"), QStringLiteral("坏件"), int(kBadUnit), QString(), QString(), 3.0,
                    0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0, QString()});
}

inline void standardSettings()
{
    operatorIsAdmin();
    sOperDept = QStringLiteral("业务部");
    bDefaultPrint = false;
    bPrintPreview = false;
    bEditBillCode = true;
    bEditBillDate = true;
    bAmtMinus = false;
    iAmtPoint = 2;
    iMAreaPoint = 2;
    sAmtUnit = QStringLiteral("￥");
    dTaxRate = 0;
    sDefDeliveryType = QStringLiteral("自提");
    sDefChargeType = QStringLiteral("现金");
    sDefDesigner = QStringLiteral("小李");
    CopySaleIdMaster = 0;
    CopySaleIdDetail = 0;
}

// The frame in a host window, shown and with its background work done.
using FrameHost = BillFrameHost<TFrm_SS_SaleInfo1>;

// A goods row of the goods join, as the goods picker holds it.
inline vdb::MemTable goodsRow(int goodsId)
{
    vdb::MemTable t;
    RunQuery(t, qmOrdered, sFromGoods, sFldGoods, QStringLiteral("a.goodsid asc"), 0, QString(), 1,
             QStringLiteral("a.goodsid=") + QString::number(goodsId));
    return t;
}

// Appends a line for a goods item the way the code cell's pick does, with the given numbers.
inline void addGoodsLine(TBillFrameBase *f, int goodsId, double qty, double price = -1, double w = 0, double h = 0)
{
    vdb::MemTable &lines = f->DetailTable();
    const vdb::MemTable g = goodsRow(goodsId);
    lines.append();
    FillGoodsLine(g, 0, lines, kSaleSide, f->PartnerId(), f->Pricing());
    lines.setFieldValue(QStringLiteral("qty"), qty);
    if (price >= 0)
        lines.setFieldValue(QStringLiteral("price"), price);
    lines.setFieldValue(QStringLiteral("d_width"), w);
    lines.setFieldValue(QStringLiteral("d_height"), h);
    lines.post();
}

inline void pickCustomer(TBillFrameBase *f, int id, const QString &name, const PartnerPricing &p = {})
{
    f->Box_Company->setTag(id);
    f->Box_Company->setText(name);
    f->SetPricing(p);
}

} // namespace sfx
