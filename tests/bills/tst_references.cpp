// A write names only master records that are there, whatever the order of a delete and a save
// on one real data file: a unit, a goods category, a customer or supplier category deleted
// first refuses the save that names it (with the message that names the row), and a save
// first refuses the delete (the guard of the delete). After either order no row of the book
// names a unit, a category or a partner that is not there, and a refused save writes nothing.

#include "BatchBooks.h"
#include "ReferenceBooks.h"
#include "ErrorLogText.h"
#include "TestSupport.h"

#include "bills/MasterSave.h"
#include "partners/PartnerEdit.h"
#include "tests/support/RaceStart.h"

#include <QtTest>

using namespace fx;

namespace {

// What a refused save must leave as it was: the rows of every table a save of this test writes.
QStringList written()
{
    QStringList out = booksLines();
    out << tableLines(QStringLiteral("select 'line',saledetailid,unitid from ss_saledetail order by saledetailid"));
    out << tableLines(QStringLiteral("select 'outline',outdetailid,unitid from ot_outdetail order by outdetailid"));
    out << tableLines(QStringLiteral("select 'goods',goodsid,name,unitid,goodstypeid from aa_goods order by goodsid"));
    out << tableLines(QStringLiteral("select 'company',companyid,name,customertypeid,providertypeid from aa_company order by companyid"));
    out << tableLines(QStringLiteral("select 'keys',tablename,maxkey from xt_tablekey order by tablename"));
    return out;
}

enum Master { Unit, GoodsType, CustomerType, ProviderType };
enum Save { NewSaleBill, LineAddedToPendingBill, NewOutsourcingOrder, NewGoodsUnit, NewGoodsType, GoodsMovedToType,
            NewCustomer, NewSupplier };

const int kCustomer = 900, kSupplier = 800;
const int kUnit = 40, kGoodsType = 40, kCustomerType = 40, kProviderType = 40;

// The master record the pair deletes, unused by anything yet.
void addMaster(int master)
{
    switch (master) {
    case Unit:
        exec(QStringLiteral("insert into aa_unit(unitid,name,calcformula) values(?,'卷','数量*单价')"), {kUnit});
        break;
    case GoodsType:
        exec(QStringLiteral("insert into aa_goodstype(goodstypeid,name,parentid,levelcode,tablecode) values(?,'灯箱',-1,'40','40')"),
             {kGoodsType});
        break;
    case CustomerType:
        exec(QStringLiteral("insert into aa_customertype(customertypeid,name,parentid,levelcode,tablecode) values(?,'同行',-1,'40','40')"),
             {kCustomerType});
        break;
    case ProviderType:
        exec(QStringLiteral("insert into aa_providertype(providertypeid,name,parentid,levelcode,tablecode) values(?,'印厂',-1,'40','40')"),
             {kProviderType});
        break;
    }
}

// The delete of the master record as its list deletes it: the guard of the delete inside it.
QString deleteMaster(int master)
{
    switch (master) {
    case Unit: return deleteUnit(kUnit);
    case GoodsType: return deleteCategory(QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), kGoodsType, QStringLiteral("40"));
    case CustomerType:
        return deleteCategory(QStringLiteral("aa_customertype"), QStringLiteral("customertypeid"), kCustomerType, QStringLiteral("40"));
    default:
        return deleteCategory(QStringLiteral("aa_providertype"), QStringLiteral("providertypeid"), kProviderType, QStringLiteral("40"));
    }
}

bool masterThere(int master)
{
    const QString sql = master == Unit        ? QStringLiteral("select count(*) from aa_unit where unitid=40")
                        : master == GoodsType ? QStringLiteral("select count(*) from aa_goodstype where goodstypeid=40")
                        : master == CustomerType
                            ? QStringLiteral("select count(*) from aa_customertype where customertypeid=40")
                            : QStringLiteral("select count(*) from aa_providertype where providertypeid=40");
    return count(sql) == 1;
}

// A new goods item as the goods window saves it.
QString saveGoods(const QString &name, int unitId, int typeId)
{
    vdb::MemTable none;
    MasterColumns c(false, none);
    c.names(name, QString(), QString());
    c.id("unitid", unitId, false);
    c.id("goodstypeid", typeId, true);
    c.flag("useflag", false);
    SaveRequest r;
    c.setMaster(r, 200, QStringLiteral("aa_goods"), QStringLiteral("goodsid"), 0, 1, 0);
    int id = 0;
    return ExecMasterSave(r, 1, 0, id);
}

// A new customer or supplier as its window saves it.
QString savePartner(bool customer, const QString &name, int typeId)
{
    TPartnerEdit::Input in;
    in.name = name;
    in.typeId = typeId;
    in.disc = QStringLiteral("1");
    vdb::MemTable loaded, saved;
    return TPartnerEdit::SavePartner(customer, 0, 0, in, loaded, saved);
}

// A save made ready before the delete (a pending bill to add a line to is there already);
// run() saves and gives the message.
std::function<QString()> prepareSave(int save)
{
    switch (save) {
    case NewSaleBill:
    case NewOutsourcingOrder: {
        const bool sale = save == NewSaleBill;
        vdb::MemTable t = loadLines(sale, -1);
        appendLine(t, {QStringLiteral("写真"), 2, 10, kUnit});
        const SaveRequest r = billRequest(sale, 1, 0, QString(), header(true, sale ? kCustomer : kSupplier, t, 0), t);
        return [r]() { return ExecSaveRequest(r).value(QStringLiteral("msg")).toString(); };
    }
    case LineAddedToPendingBill: {
        const Saved b = newBill(true, kCustomer, {{QStringLiteral("写真"), 1, 30}});
        vdb::MemTable t = loadLines(true, b.id);
        appendLine(t, {QStringLiteral("加急"), 1, 5, kUnit});
        const SaveRequest r = billRequest(true, 2, b.id, b.code, header(false, kCustomer, t, 0), t);
        return [r]() { return ExecSaveRequest(r).value(QStringLiteral("msg")).toString(); };
    }
    case NewGoodsUnit:
        return []() { return saveGoods(QStringLiteral("卷材"), kUnit, 1); };
    case NewGoodsType:
        return []() { return saveGoods(QStringLiteral("灯箱片"), 1, kGoodsType); };
    case GoodsMovedToType: {
        exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,unitid,goodstypeid) values(70,'CP70','灯片',1,1)"));
        return []() {
            // as 产品目录 moves the ticked goods to a category
            return UpdateRecord(0, nullptr, QStringLiteral("aa_goods"),
                                QStringLiteral("goodstypeid=40,updatetime='2026-01-01 00:00:00',updateop='王会计'"),
                                QStringLiteral("goodsid=70"), QStringLiteral("goodsid=0"), QStringLiteral("goodsid=70"),
                                sFromGoods, QStringLiteral("goodsid"), sFldGoods, WriteGuard{QStringLiteral("0100604"), nullptr});
        };
    }
    case NewCustomer:
        return []() { return savePartner(true, QStringLiteral("同行甲"), kCustomerType); };
    case NewSupplier:
        return []() { return savePartner(false, QStringLiteral("印厂乙"), kProviderType); };
    }
    return {};
}

} // namespace

class TestReferences : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;

private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        sOperName = QStringLiteral("王会计");
        addPartner(kCustomer, QStringLiteral("老客户"), true);
        addPartner(kSupplier, QStringLiteral("老外协"), false);
    }
    void cleanup() { dir.reset(); }

    void deleteAndSave_data()
    {
        QTest::addColumn<int>("master");
        QTest::addColumn<int>("save");
        QTest::addColumn<QString>("refusal");   // of the save, after the delete
        const QString unitGone = QStringLiteral("的计量单位已被删除，不能保存！");
        const QString typeGone = QStringLiteral("的类别已被删除，不能保存！");
        QTest::newRow("unit, new sale bill") << int(Unit) << int(NewSaleBill) << QStringLiteral("产品【喷绘】") + unitGone;
        QTest::newRow("unit, line added to a pending bill")
            << int(Unit) << int(LineAddedToPendingBill) << QStringLiteral("产品【喷绘】") + unitGone;
        QTest::newRow("unit, new outsourcing order")
            << int(Unit) << int(NewOutsourcingOrder) << QStringLiteral("产品【喷绘】") + unitGone;
        QTest::newRow("unit, new goods") << int(Unit) << int(NewGoodsUnit) << QStringLiteral("产品【卷材】") + unitGone;
        QTest::newRow("goods category, new goods")
            << int(GoodsType) << int(NewGoodsType) << QStringLiteral("产品【灯箱片】") + typeGone;
        QTest::newRow("goods category, goods moved into it")
            << int(GoodsType) << int(GoodsMovedToType) << QStringLiteral("产品【灯片】") + typeGone;
        QTest::newRow("customer category, new customer")
            << int(CustomerType) << int(NewCustomer) << QStringLiteral("客户【同行甲】") + typeGone;
        QTest::newRow("supplier category, new supplier")
            << int(ProviderType) << int(NewSupplier) << QStringLiteral("外协【印厂乙】") + typeGone;
    }

    // The delete first: the save is refused with its message and writes nothing.
    void deleteAndSave()
    {
        QFETCH(int, master);
        QFETCH(int, save);
        QFETCH(QString, refusal);
        addMaster(master);
        const auto run = prepareSave(save);
        QCOMPARE(deleteMaster(master), QString());
        const QStringList before = written();
        QCOMPARE(run(), refusal);
        QCOMPARE(written(), before);
        QCOMPARE(missingReferences(), 0);
        VERIFY_ERROR_LOG_EMPTY();
    }

    // The save first: the delete is refused and the record stays.
    void saveAndDelete_data() { deleteAndSave_data(); }
    void saveAndDelete()
    {
        QFETCH(int, master);
        QFETCH(int, save);
        addMaster(master);
        const auto run = prepareSave(save);
        QCOMPARE(run(), QString());
        QVERIFY(!deleteMaster(master).isEmpty());
        QVERIFY(masterThere(master));
        QCOMPARE(missingReferences(), 0);
    }

    // An unchanged reference is not looked at: a goods item whose unit went missing long ago
    // (written before the delete tested for goods) still takes a new price.
    void unchangedReferencesPass()
    {
        exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,unitid,goodstypeid) values(71,'CP71','旧货',77,1)"));
        QCOMPARE(UpdateRecord(0, nullptr, QStringLiteral("aa_goods"), QStringLiteral("price=12"), QStringLiteral("goodsid=71"),
                              QStringLiteral("goodsid=0"), QStringLiteral("goodsid=71"), sFromGoods,
                              QStringLiteral("goodsid"), sFldGoods),
                 QString());
        QCOMPARE(count(QStringLiteral("select count(*) from aa_goods where goodsid=71 and price=12")), 1);
    }

    // The import reads the names of units and categories inside each batch's transaction: a
    // unit and a category deleted between the reading of the sheet and its batch are names
    // that are not there (left empty, as any unknown name), never keys of rows that are gone.
    void importAfterTheDelete()
    {
        addMaster(Unit);
        addMaster(GoodsType);
        QVector<int> mapping;
        const QVector<QVector<QVariant>> rows = goodsSheet(30, QStringLiteral("卷"), QStringLiteral("灯箱"), &mapping);
        bool deleted = false;
        int imported = 0, asked = 0;
        // The run asks before each row whether it is cancelled: before the last one, all the
        // others read and made ready, the unit and the category are deleted.
        const ImportSummary s = ImportRows(
            ikGoods, rows, mapping, sOperName, [&imported](const ImportRowResult &r) { imported += r.ok; },
            [&deleted, &asked]() {
                if (++asked == 30)
                    deleted = deleteMaster(Unit).isEmpty() && deleteMaster(GoodsType).isEmpty();
                return false;
            });
        QVERIFY(deleted);
        QCOMPARE(s.imported, 30);
        QCOMPARE(imported, 30);
        QCOMPARE(count(QStringLiteral("select count(*) from aa_goods where tablecode like 'IM%' and coalesce(unitid,0)=0 "
                                      "and coalesce(goodstypeid,0)=0")),
                 30);
        QCOMPARE(missingReferences(), 0);
    }

    // Two programs at the same moment: a delete against a save, and against 导入产品 of 300 goods
    // (which reads the unit's and the category's names before it writes). Whichever commits
    // first, the other is refused or finds the name gone, and no row names a missing one.
    void raced_data()
    {
        QTest::addColumn<QString>("deleter");
        QTest::addColumn<QString>("writer");
        QTest::newRow("unit, new sale bill") << QStringLiteral("deleteunit") << QStringLiteral("salebill");
        QTest::newRow("unit and category, import of 300 goods") << QStringLiteral("deleteboth") << QStringLiteral("import");
    }
    void raced()
    {
        QFETCH(QString, deleter);
        QFETCH(QString, writer);
        const bool import = writer == QLatin1String("import");
        for (int round = 0; round < 4; ++round) {
            exec(QStringLiteral("delete from ss_saledetail"));
            exec(QStringLiteral("delete from ss_sale"));
            exec(QStringLiteral("delete from aa_goods where tablecode like 'IM%'"));
            exec(QStringLiteral("delete from aa_unit where unitid=40"));
            exec(QStringLiteral("delete from aa_goodstype where goodstypeid=40"));
            addMaster(Unit);
            addMaster(GoodsType);
            vdb::Pool::instance().closeIdle();
            const QString start = dir->path() + QStringLiteral("/race-start-%1").arg(round);
            const QStringList replies = racestart::runRace(QStringLiteral(VEL_REFERENCE_HELPER),
                                                           {{dir->path(), start, deleter}, {dir->path(), start, writer}}, start);
            QCOMPARE(replies.size(), 2);
            const bool deletedFirst = replies.at(0) == QLatin1String("ok");
            if (import) {
                QCOMPARE(replies.at(1), QStringLiteral("300"));
                if (deletedFirst)
                    QCOMPARE(count(QStringLiteral("select count(*) from aa_goods where tablecode like 'IM%' and "
                                                  "coalesce(unitid,0)=0 and coalesce(goodstypeid,0)=0")),
                             300);
                else
                    QVERIFY2(replies.at(0).contains(QStringLiteral("使用，不能删除！")), qPrintable(replies.at(0)));
            } else if (deletedFirst) {
                QCOMPARE(replies.at(1), QStringLiteral("产品【喷绘】的计量单位已被删除，不能保存！"));
                QCOMPARE(count(QStringLiteral("select count(*) from ss_sale")), 0);
            } else {
                QCOMPARE(replies.at(1), QStringLiteral("ok"));
                QCOMPARE(replies.at(0), QStringLiteral("计量单位【卷】已被业务单【") + scalar(QStringLiteral("select billcode from ss_sale")).toString()
                                            + QStringLiteral("】使用，不能删除！"));
            }
            QCOMPARE(missingReferences(), 0);
        }
    }
};

QTEST_MAIN(TestReferences)
#include "tst_references.moc"
