#pragma once
// The shop of the charge tests: a program folder with data files and the shipped print
// styles, the administrator as operator, a customer and a supplier, audited bills written
// through the save request and the state operations, and helpers that drive the dialogs.

#include "MasterDataTestData.h"
#include "TestSupport.h"
#include "bills/BillFixture.h"
#include "bills/PrintFixture.h"

#include "charges/AC_ChargeEdit1.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "data/DataFiles.h"

#include <QPushButton>
#include <QtTest>
#include <memory>

namespace ct {

enum : int { kCustomer = 1001, kSupplier = 2001 };

struct Shop {
    std::unique_ptr<TestProgramDir> dir;
    bool ok = false;
    Shop()
    {
        dir = std::make_unique<TestProgramDir>();
        if (!dir->ok())
            return;
        vdata::installShippedFolders(sourceDir(), dir->path());
        operatorIsAdmin();
        bAmtMinus = false;
        bEditBillCode = false;
        bEditBillDate = false;
        bPrintFixed = false;
        bPrintPreview = true;
        sDefChargeType = QStringLiteral("现金");
        sDefInvoice = QStringLiteral("普通发票");
        sDefPayee = QStringLiteral("刘出纳");
        sDefPayer = QStringLiteral("陈会计");
        sDefReceiptItem = QStringLiteral("其他收入");
        sDefPaymentItem = QStringLiteral("房租");
        EnsureWaitWindow();
        fx::addPartner(kCustomer, QStringLiteral("栖墨传媒"), true);
        fx::addPartner(kSupplier, QStringLiteral("恒达标识"), false);
        ok = true;
    }
    ~Shop()
    {
        WaitForAllWorkers(20000);
    }
};

// An audited sale bill (or outsourcing order) of the given amount with a prepayment; its key.
inline int auditedBill(bool sale, double amount, double prepaid = 0)
{
    const fx::Saved b = fx::newBill(sale, sale ? kCustomer : kSupplier, {{QStringLiteral("喷绘"), 1, amount}}, prepaid);
    if (!b.msg.isEmpty())
        return 0;
    if (!ChangeBillState(sale ? btSale : btOut, opAudit, 0, int(b.id)).isEmpty())
        return 0;
    return int(b.id);
}

inline double balanceOf(bool sale, int id)
{
    return fx::num(sale ? QStringLiteral("select balance from ss_sale where saleid=?")
                        : QStringLiteral("select balance from ot_out where outid=?"),
                   {id});
}

// A charge dialog set up by setup, shown and loaded.
template <class D, class Setup>
std::unique_ptr<D> openShown(Setup setup)
{
    auto d = std::make_unique<D>();
    setup(*d);
    d->show();
    WaitForWorkers(d.get(), 20000);
    return d;
}

// The receipt or payment dialog of a bill (a new charge) or of a stored charge, shown and loaded.
inline std::unique_ptr<TFrm_AC_ChargeEdit1> openChargeDialog(int mode, int billId, int chargeId = 0)
{
    return openShown<TFrm_AC_ChargeEdit1>([=](TFrm_AC_ChargeEdit1 &d) {
        d.Mode = mode;
        d.BillId = billId;
        d.EditFlag = chargeId ? 1 : 0;
        d.ChargeId = chargeId;
    });
}

// 保存, and the save worker done.
template <class D>
void save(D &d)
{
    d.BitBtn1->click();
    WaitForWorkers(&d, 20000);
}

} // namespace ct
