// What may not be deleted or changed while it is in use, on a real data file: units used by
// goods or bill lines, categories (and their subtrees) used by goods or partners, departments
// with staff, the logged-in operator and the last member who can log in as administrator.
#include "TestSupport.h"

#include "core/Globals.h"
#include "core/InUse.h"
#include "platform/db/Database.h"

#include <QtTest>
#include <memory>

namespace {

// Each statement gets its own connection to sConDefData, which lasts only for this call; it is
// used for setup and for resetting rows between data rows.
void exec(const QString &sql)
{
    vdb::Connection c(sConDefData);
    c.exec(sql);
}

} // namespace

class TestInUse : public QObject {
    Q_OBJECT
private slots:
    // Runs once before any test. dir is kept as a member so it lasts through every test, and
    // QVERIFY2 stops the run with its error text before any insert is tried.
    void initTestCase()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        // Units 101 to 103 are each used by one kind of record below (goods, a sale line, an out
        // line), and 104 by none, giving one unit per refusal row.
        exec(QStringLiteral("insert into aa_unit(unitid,name,calcformula) values(101,'卷','数量*单价'),"
                            "(102,'张2','数量*单价'),(103,'桶','数量*单价'),(104,'空','数量*单价')"));
        exec(QStringLiteral("insert into aa_goods(goodsid,tablecode,name,unitid,goodstypeid) values(1,'G1','写真',101,21)"));
        exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,billstate) values(1,'YW-0001','2026-01-02',0)"));
        exec(QStringLiteral("insert into ss_saledetail(saledetailid,saleid,name,unitid) values(1,1,'喷绘',102)"));
        exec(QStringLiteral("insert into ot_out(outid,billcode,billdate,billstate) values(1,'WX-0001','2026-01-02',0)"));
        exec(QStringLiteral("insert into ot_outdetail(outdetailid,outid,name,unitid) values(1,1,'安装',103)"));
        // The levelcodes form the tree: 21 ('0101') and 22 ('0102') sit under 20 ('01'). Goods in
        // 21 therefore put both 21 and 20 in use, while 22 and 23 stay free.
        exec(QStringLiteral("insert into aa_goodstype(goodstypeid,name,levelcode,tablecode) values(20,'喷绘','01','01'),"
                            "(21,'户外','0101','0101'),(22,'室内','0102','0102'),(23,'空类','02','02')"));
        exec(QStringLiteral("insert into aa_customertype(customertypeid,name,levelcode,tablecode) values(30,'老客户','01','01')"));
        exec(QStringLiteral("insert into aa_company(companyid,tablecode,name,customerflag,providerflag,customertypeid) "
                            "values(5,'K5','恒通',1,0,30)"));
        exec(QStringLiteral("insert into aa_staff(staffid,tablecode,name,department_name,loginflag,gly_flag) "
                            "values(7,'YG7','小王','设计部',1,0)"));
    }

    // An empty message means deletion is allowed. For categories the argument is a levelcode, and
    // an empty one stands for the whole table.
    void refusals_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QString>("message");
        QTest::newRow("unit of goods") << "unit" << "101" << QStringLiteral("计量单位【卷】已被产品【写真】使用，不能删除！");
        QTest::newRow("unit of a sale line") << "unit" << "102" << QStringLiteral("计量单位【张2】已被业务单【YW-0001】使用，不能删除！");
        QTest::newRow("unit of an order line") << "unit" << "103" << QStringLiteral("计量单位【桶】已被外协单【WX-0001】使用，不能删除！");
        QTest::newRow("unit unused") << "unit" << "104" << QString();
        QTest::newRow("goods category") << "aa_goodstype" << "0101" << QStringLiteral("该类别（含下级类别）已被产品【写真】使用，不能删除！");
        QTest::newRow("its parent") << "aa_goodstype" << "01" << QStringLiteral("该类别（含下级类别）已被产品【写真】使用，不能删除！");
        QTest::newRow("unused sibling") << "aa_goodstype" << "0102" << QString();
        QTest::newRow("all goods categories") << "aa_goodstype" << "" << QStringLiteral("该类别（含下级类别）已被产品【写真】使用，不能删除！");
        QTest::newRow("customer category") << "aa_customertype" << "01" << QStringLiteral("该类别（含下级类别）已被客户【恒通】使用，不能删除！");
        QTest::newRow("supplier categories") << "aa_providertype" << "" << QString();
        QTest::newRow("department with staff") << "department" << "2" << QStringLiteral("部门【设计部】下还有员工【小王】，不能删除！");
        QTest::newRow("empty department") << "department" << "3" << QString();
        QTest::newRow("logged-in operator") << "staff" << "7" << QStringLiteral("不能删除当前登录的操作员！");
        QTest::newRow("last administrator") << "staff" << "1" << QStringLiteral("不能删除最后一个可以登录的管理员！");
    }
    void refusals()
    {
        QFETCH(QString, kind);
        QFETCH(QString, arg);
        QFETCH(QString, message);
        // Set on each row, so staff 7 is the logged-in operator here whatever another test left in
        // iOperStaffId.
        iOperStaffId = 7;
        vdb::Connection con(sConDefData);
        QString got;
        // Any kind not named here is taken as a category table name and passed on to
        // CategoryDeleteRefusal.
        if (kind == QLatin1String("unit"))
            got = UnitDeleteRefusal(con, arg.toInt());
        else if (kind == QLatin1String("department"))
            got = DepartmentDeleteRefusal(con, arg.toInt());
        else if (kind == QLatin1String("staff"))
            got = StaffDeleteRefusal(con, arg.toInt());
        else
            got = CategoryDeleteRefusal(con, kind, arg);
        QCOMPARE(got, message);
    }

    // Another administrator counts only when he can log in (登陆标志 set, not 离职); an
    // administrator who cannot is no way in and goes without a refusal.
    void lastAdministrator_data()
    {
        // The three ints are written to loginflag, useflag and gly_flag of staff 7. Only an
        // administrator who may log in and has not left (1, 0, 1) spares staff 1 the refusal.
        QTest::addColumn<int>("login");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("admin");
        QTest::addColumn<bool>("refused");
        QTest::newRow("another administrator") << 1 << 0 << 1 << false;
        QTest::newRow("another administrator who left") << 1 << 1 << 1 << true;
        QTest::newRow("another administrator who may not log in") << 0 << 0 << 1 << true;
        QTest::newRow("a clerk") << 1 << 0 << 0 << true;
    }
    void lastAdministrator()
    {
        QFETCH(int, login);
        QFETCH(int, left);
        QFETCH(int, admin);
        QFETCH(bool, refused);
        // Set to zero so that neither staff 1 nor staff 7 is the logged-in operator, which leaves
        // only the administrator rule under test.
        iOperStaffId = 0;
        exec(QStringLiteral("update aa_staff set loginflag=%1,useflag=%2,gly_flag=%3 where staffid=7").arg(login).arg(left).arg(admin));
        vdb::Connection con(sConDefData);
        QCOMPARE(StaffDeleteRefusal(con, 1),
                 refused ? QStringLiteral("不能删除最后一个可以登录的管理员！") : QString());
        QCOMPARE(StaffDeleteRefusal(con, 7), QString());   // not the way in, or not the only one
        // Puts staff 7 back to a clerk who can log in and has not left, so each row starts from
        // the same record.
        exec(QStringLiteral("update aa_staff set loginflag=1,useflag=0,gly_flag=0 where staffid=7"));
    }

private:
    std::unique_ptr<TestProgramDir> dir;
};

QTEST_MAIN(TestInUse)
#include "test_inuse.moc"
