// The rules of the book after any two writes, run one after the other in both orders through
// the writers the windows use, on a real data file: somebody can always log in as
// administrator (loginflag 1, useflag 0, gly_flag 1); no member is in a department that does
// not exist; a password changed in one copy is an old password that no longer opens in the
// other; a key once drawn is never drawn again and a deleted member's rights never reach a new
// member; only an operator who may give rights (权限设置 0103603) changes the administrator
// flag or a right.
#include "BillFixture.h"
#include "TestSupport.h"
#include "tests/support/StaffWrites.h"

#include "core/Maintenance.h"

#include <QtTest>

using namespace fx;
using namespace staffwrites;

namespace {

// The members of the book every case starts from.
enum Member { A = 10, B = 11, Clerk = 20, Plain = 21 };
// Its departments: 设计部 has nobody, 业务部 has the clerk.
enum Department { Design = 5, Sales = 6 };

enum Write {
    ASetsHimselfLeft,      // A saves his own record with 离职 ticked
    ASetsBLeft,            // A sets B 离职
    AClearsBLogin,         // A clears B's 登陆标志
    AClearsBAdmin,         // A clears B's 管理员标志
    ClerkDeletesA,         // the clerk (delete right) deletes A
    ClerkDeletesB,
    DesignDeleted,         // A deletes the department 设计部
    NewMemberInDesign,     // A adds a member in 设计部
    PlainMovedToDesign,    // A moves the plain member into 设计部
    APasswordTo1,          // A changes his password from "a" to "one"
    APasswordTo2,          // A, in another copy, from "a" to "two"
    PlainPasswordChanged,  // the plain member changes his password from "p" to "q"
    PlainDeleted,          // A deletes the plain member
};

QString nameOf(int staffId)
{
    switch (staffId) {
    case A: return QStringLiteral("甲");
    case B: return QStringLiteral("乙");
    case Clerk: return QStringLiteral("丙");
    default: return QStringLiteral("丁");
    }
}

// The member signed in, as the login leaves him in this copy (also after another copy deleted him).
void signIn(int staffId)
{
    iOperStaffId = staffId;
    sOperName = nameOf(staffId);
}

QString run(int write)
{
    switch (write) {
    case ASetsHimselfLeft: signIn(A); return setStaffFlag(A, QStringLiteral("useflag"), true);
    case ASetsBLeft: signIn(A); return setStaffFlag(B, QStringLiteral("useflag"), true);
    case AClearsBLogin: signIn(A); return setStaffFlag(B, QStringLiteral("loginflag"), false);
    case AClearsBAdmin: signIn(A); return setStaffFlag(B, QStringLiteral("gly_flag"), false);
    case ClerkDeletesA: signIn(Clerk); return deleteStaff(A);
    case ClerkDeletesB: signIn(Clerk); return deleteStaff(B);
    case DesignDeleted: signIn(A); return deleteDepartment(Design);
    case NewMemberInDesign: {
        signIn(A);
        MasterFields f;
        f.add(QStringLiteral("name"), QStringLiteral("新人")).add(QStringLiteral("department_name"), QStringLiteral("设计部"));
        f.add(QStringLiteral("useflag"), 0).add(QStringLiteral("loginflag"), 1).add(QStringLiteral("gly_flag"), 0);
        return saveStaff(0, f);
    }
    case PlainMovedToDesign: {
        signIn(A);
        MasterFields f;
        f.add(QStringLiteral("department_name"), QStringLiteral("设计部"));
        return saveStaff(Plain, f);
    }
    case APasswordTo1: signIn(A); return changeOwnPassword(QStringLiteral("a"), QStringLiteral("one"));
    case APasswordTo2: signIn(A); return changeOwnPassword(QStringLiteral("a"), QStringLiteral("two"));
    case PlainPasswordChanged: signIn(Plain); return changeOwnPassword(QStringLiteral("p"), QStringLiteral("q"));
    case PlainDeleted: signIn(A); return deleteStaff(Plain);
    }
    return QStringLiteral("no such write");
}

// The rules every write leaves holding; empty when they hold, else the first that broke.
QString brokenRule()
{
    if (count(QStringLiteral("select count(*) from aa_staff where loginflag=1 and useflag=0 and gly_flag=1")) < 1)
        return QStringLiteral("nobody can log in as administrator");
    if (count(QStringLiteral("select count(*) from aa_staff where ifnull(department_name,'')<>'' and department_name "
                             "not in (select name from aa_department)"))
        > 0)
        return QStringLiteral("a member in a department that does not exist");
    if (count(QStringLiteral("select count(*) from xt_authoritydetail where staffid not in (select staffid from aa_staff)")) > 0)
        return QStringLiteral("rights of a member who is gone");
    for (const char *table : {"aa_staff", "ss_sale", "xt_authoritydetail"}) {
        const QString t = QString::fromLatin1(table);
        const QString key = t.mid(3) + QStringLiteral("id");
        if (count(QStringLiteral("select ifnull(max(") + key + QStringLiteral("),0) from ") + t)
            > count(QStringLiteral("select ifnull(max(maxkey),0) from xt_tablekey where tablename=?"), {t}))
            return QStringLiteral("a key above its counter in ") + t;
    }
    return QString();
}

} // namespace

class TestBookRules : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;

private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        exec(QStringLiteral("delete from aa_staff"));
        exec(QStringLiteral("delete from xt_authoritydetail"));
        exec(QStringLiteral("delete from aa_department"));
        exec(QStringLiteral("insert into aa_department(departmentid,name,useflag) values(5,'设计部',0),(6,'业务部',0)"));
        exec(QStringLiteral("insert into aa_staff(staffid,tablecode,name,department_name,loginflag,useflag,gly_flag,loginpwd) values"
                            "(10,'YG10','甲','',1,0,1,?),(11,'YG11','乙','',1,0,1,''),"
                            "(20,'YG20','丙','业务部',1,0,0,''),(21,'YG21','丁','',1,0,0,?)"),
             {HashPassword(QStringLiteral("a")), HashPassword(QStringLiteral("p"))});
        // The clerk may add, edit and delete members, not give rights; the plain member may
        // only look at the staff list.
        exec(QStringLiteral("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values"
                            "(1,20,'0100403'),(2,20,'0100404'),(3,20,'0100405'),(4,21,'0100402')"));
        exec(QStringLiteral("update xt_tablekey set maxkey=21 where tablename='aa_staff'"));
        exec(QStringLiteral("update xt_tablekey set maxkey=4 where tablename='xt_authoritydetail'"));
        exec(QStringLiteral("update xt_tablekey set maxkey=6 where tablename='aa_department'"));
        QCOMPARE(brokenRule(), QString());
    }
    void cleanup()
    {
        iOperStaffId = 0;
        dir.reset();
    }

    // Each pair in both orders: what each write answers ("ok" or its refusal), then the rules.
    void pairsInBothOrders_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("second");
        QTest::addColumn<QStringList>("forward");    // the answers of first, second
        QTest::addColumn<QStringList>("backward");   // the answers of second, first
        const QString lastDelete = QStringLiteral("不能删除最后一个可以登录的管理员！");
        const QString lastEdit = LastAdministratorEditText();
        QTest::newRow("A leaves | B deleted") << int(ASetsHimselfLeft) << int(ClerkDeletesB)
                                              << QStringList{QStringLiteral("ok"), lastDelete}
                                              << QStringList{QStringLiteral("ok"), lastEdit};
        QTest::newRow("A sets B left | A deleted") << int(ASetsBLeft) << int(ClerkDeletesA)
                                                   << QStringList{QStringLiteral("ok"), lastDelete}
                                                   << QStringList{QStringLiteral("ok"), OperatorGoneText(QStringLiteral("甲"))};
        QTest::newRow("B's login cleared | A deleted") << int(AClearsBLogin) << int(ClerkDeletesA)
                                                       << QStringList{QStringLiteral("ok"), lastDelete}
                                                       << QStringList{QStringLiteral("ok"), OperatorGoneText(QStringLiteral("甲"))};
        QTest::newRow("B's administrator flag cleared | A leaves")
            << int(AClearsBAdmin) << int(ASetsHimselfLeft) << QStringList{QStringLiteral("ok"), lastEdit}
            << QStringList{QStringLiteral("ok"), OperatorGoneText(QStringLiteral("甲"))};
        QTest::newRow("A leaves | B leaves") << int(ASetsHimselfLeft) << int(ASetsBLeft)
                                             << QStringList{QStringLiteral("ok"), OperatorGoneText(QStringLiteral("甲"))}
                                             << QStringList{QStringLiteral("ok"), lastEdit};
        QTest::newRow("department deleted | new member in it")
            << int(DesignDeleted) << int(NewMemberInDesign)
            << QStringList{QStringLiteral("ok"), DepartmentGoneText(QStringLiteral("设计部"))}
            << QStringList{QStringLiteral("ok"), QStringLiteral("部门【设计部】下还有员工【新人】，不能删除！")};
        QTest::newRow("department deleted | member moved into it")
            << int(DesignDeleted) << int(PlainMovedToDesign)
            << QStringList{QStringLiteral("ok"), DepartmentGoneText(QStringLiteral("设计部"))}
            << QStringList{QStringLiteral("ok"), QStringLiteral("部门【设计部】下还有员工【丁】，不能删除！")};
        QTest::newRow("password changed in two copies")
            << int(APasswordTo1) << int(APasswordTo2) << QStringList{QStringLiteral("ok"), QStringLiteral("旧密码错误！")}
            << QStringList{QStringLiteral("ok"), QStringLiteral("旧密码错误！")};
        QTest::newRow("member deleted | his password changed")
            << int(PlainDeleted) << int(PlainPasswordChanged)
            << QStringList{QStringLiteral("ok"), OperatorGoneText(QStringLiteral("丁"))}
            << QStringList{QStringLiteral("ok"), QStringLiteral("ok")};
    }
    void pairsInBothOrders()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(QStringList, forward);
        QFETCH(QStringList, backward);
        for (const bool ahead : {true, false}) {
            if (!ahead) {
                cleanup();
                init();
            }
            const QVector<int> writes = ahead ? QVector<int>{first, second} : QVector<int>{second, first};
            QStringList answers;
            for (const int w : writes) {
                const QString msg = run(w);
                answers << (msg.isEmpty() ? QStringLiteral("ok") : msg);
            }
            QCOMPARE(answers, ahead ? forward : backward);
            QCOMPARE(brokenRule(), QString());
        }
        // Only the winner's new password opens.
        if (first == APasswordTo1) {
            const QString stored = scalar(QStringLiteral("select loginpwd from aa_staff where staffid=10")).toString();
            QVERIFY(VerifyPassword(stored, QStringLiteral("two")));
            QVERIFY(!VerifyPassword(stored, QStringLiteral("one")));
        }
    }

    // A refused save writes nothing: the member's row and rights stay as they were.
    void refusedSaveWritesNothing()
    {
        QCOMPARE(run(AClearsBAdmin), QString());
        const QString before = scalar(QStringLiteral("select updatetime from aa_staff where staffid=10")).toString();
        signIn(A);
        MasterFields f;
        f.add(QStringLiteral("useflag"), 1).add(QStringLiteral("phone"), QStringLiteral("123"));
        QCOMPARE(saveStaff(A, f, {QStringLiteral("0100102")}), LastAdministratorEditText());
        QCOMPARE(count(QStringLiteral("select count(*) from aa_staff where staffid=10 and useflag=0 and ifnull(phone,'')=''")), 1);
        QCOMPARE(scalar(QStringLiteral("select updatetime from aa_staff where staffid=10")).toString(), before);
        QCOMPARE(count(QStringLiteral("select count(*) from xt_authoritydetail where staffid=10")), 0);
    }

    // The administrator flag and the rights are changed only by an operator who may give
    // rights (权限设置 0103603, or an administrator), at the moment of the save.
    void rightsNeedTheRightToGiveThem_data()
    {
        QTest::addColumn<bool>("mayGive");
        QTest::addColumn<int>("target");
        QTest::addColumn<QString>("flag");          // a flag the save ticks, or ""
        QTest::addColumn<QStringList>("grant");
        QTest::addColumn<QStringList>("revoke");
        QTest::addColumn<bool>("refused");
        QTest::newRow("himself administrator") << false << int(Clerk) << "gly_flag" << QStringList() << QStringList() << true;
        QTest::newRow("another administrator") << false << int(Plain) << "gly_flag" << QStringList() << QStringList() << true;
        QTest::newRow("a right for himself") << false << int(Clerk) << "" << QStringList{QStringLiteral("0103603")}
                                             << QStringList() << true;
        QTest::newRow("a right taken from another") << false << int(Plain) << "" << QStringList()
                                                    << QStringList{QStringLiteral("0100402")} << true;
        QTest::newRow("another flag") << false << int(Plain) << "ywy_flag" << QStringList() << QStringList() << false;
        QTest::newRow("with the right: administrator") << true << int(Plain) << "gly_flag" << QStringList() << QStringList()
                                                       << false;
        QTest::newRow("with the right: rights") << true << int(Plain) << "" << QStringList{QStringLiteral("0100102")}
                                                << QStringList{QStringLiteral("0100402")} << false;
    }
    void rightsNeedTheRightToGiveThem()
    {
        QFETCH(bool, mayGive);
        QFETCH(int, target);
        QFETCH(QString, flag);
        QFETCH(QStringList, grant);
        QFETCH(QStringList, revoke);
        QFETCH(bool, refused);
        if (mayGive) {
            exec(QStringLiteral("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values(9,20,'0103603')"));
            exec(QStringLiteral("update xt_tablekey set maxkey=9 where tablename='xt_authoritydetail'"));
        }
        const QStringList rightsBefore = rightsOf(target);
        signIn(Clerk);
        MasterFields f;
        f.add(QStringLiteral("phone"), QStringLiteral("555"));
        if (!flag.isEmpty())
            f.add(flag, 1);
        const QString msg = saveStaff(target, f, grant, revoke);
        if (refused) {
            QCOMPARE(msg, OperatorRightGoneText(QStringLiteral("丙")));
            QCOMPARE(rightsOf(target), rightsBefore);
            QCOMPARE(count(QStringLiteral("select count(*) from aa_staff where staffid=? and gly_flag=0 and ifnull(phone,'')=''"),
                           {target}),
                     1);
        } else {
            QCOMPARE(msg, QString());
            QCOMPARE(count(QStringLiteral("select count(*) from aa_staff where staffid=? and phone='555'"), {target}), 1);
        }
        QCOMPARE(brokenRule(), QString());
    }

    // A new member added with rights by an operator who may not give them is refused whole.
    void newMemberWithRightsNeedsTheRight()
    {
        signIn(Clerk);
        MasterFields f;
        f.add(QStringLiteral("name"), QStringLiteral("新人")).add(QStringLiteral("loginflag"), 1);
        QCOMPARE(saveStaff(0, f, {QStringLiteral("0100405")}), OperatorRightGoneText(QStringLiteral("丙")));
        QCOMPARE(count(QStringLiteral("select count(*) from aa_staff where name='新人'")), 0);
        QCOMPARE(saveStaff(0, f), QString());
        QCOMPARE(count(QStringLiteral("select count(*) from aa_staff where name='新人'")), 1);
    }

    // A member deleted and the keys refreshed, in either order: a member added afterwards gets
    // a key of his own and none of the deleted member's rights, layouts or remembered login.
    void deletedMembersKeyAndRightsAreNeverHandedOn_data()
    {
        QTest::addColumn<bool>("refreshFirst");
        QTest::newRow("deleted, then keys refreshed") << false;
        QTest::newRow("keys refreshed, then deleted") << true;
    }
    void deletedMembersKeyAndRightsAreNeverHandedOn()
    {
        QFETCH(bool, refreshFirst);
        // The newest member is the one deleted: his key is the highest.
        exec(QStringLiteral("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values(5,21,'0100102'),(6,21,'0100202')"));
        exec(QStringLiteral("update xt_tablekey set maxkey=6 where tablename='xt_authoritydetail'"));
        exec(QStringLiteral("insert into aa_stafflvcfg(stafflvcfgid,staffid,gridname,s_truecolname) values(1,21,'员工目录主项','name')"));
        rememberLogin(QStringLiteral("丁"));
        if (refreshFirst)
            QCOMPARE(RefreshKeys(0), QString());
        QCOMPARE(run(PlainDeleted), QString());
        if (!refreshFirst)
            QCOMPARE(RefreshKeys(0), QString());
        QCOMPARE(count(QStringLiteral("select count(*) from xt_authoritydetail where staffid=21")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from aa_stafflvcfg where staffid=21")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from xt_userloginpwd where name<>'' or pwd<>''")), 0);
        // The others keep theirs.
        QCOMPARE(rightsOf(Clerk).size(), 3);
        signIn(A);
        MasterFields f;
        f.add(QStringLiteral("name"), QStringLiteral("丁")).add(QStringLiteral("loginflag"), 1);
        QCOMPARE(saveStaff(0, f), QString());
        const int id = int(count(QStringLiteral("select staffid from aa_staff where name='丁'")));
        QVERIFY2(id > 21, qPrintable(QString::number(id)));
        QCOMPARE(rightsOf(id), QStringList());
        QCOMPARE(brokenRule(), QString());
    }

    // A member deleted whose name another member keeps leaves the remembered login alone.
    void rememberedLoginOfASharedNameStays()
    {
        exec(QStringLiteral("update aa_staff set name='乙' where staffid=21"));
        rememberLogin(QStringLiteral("乙"));
        QCOMPARE(run(PlainDeleted), QString());
        QCOMPARE(count(QStringLiteral("select count(*) from xt_userloginpwd where name='乙' and pwd='digest'")), 1);
    }

    // A sale bill deleted and the keys refreshed, in either order: the next bill gets a new id
    // and the log of that id is its own.
    void deletedBillsKeyIsNeverDrawnAgain_data()
    {
        QTest::addColumn<bool>("refreshFirst");
        QTest::newRow("deleted, then keys refreshed") << false;
        QTest::newRow("keys refreshed, then deleted") << true;
    }
    void deletedBillsKeyIsNeverDrawnAgain()
    {
        QFETCH(bool, refreshFirst);
        signIn(A);
        const int customer = addPartner(1001, QStringLiteral("客户甲"), true);
        QCOMPARE(newBill(true, customer, {{QStringLiteral("A"), 1, 100}}).msg, QString());
        const Saved last = newBill(true, customer, {{QStringLiteral("B"), 1, 200}});
        QCOMPARE(last.msg, QString());
        if (refreshFirst)
            QCOMPARE(RefreshKeys(0), QString());
        QCOMPARE(ChangeBillState(btSale, opDelete, 0, int(last.id)), QString());
        if (!refreshFirst)
            QCOMPARE(RefreshKeys(0), QString());
        const Saved next = newBill(true, customer, {{QStringLiteral("C"), 1, 300}});
        QCOMPARE(next.msg, QString());
        QVERIFY2(next.id > last.id, qPrintable(QStringLiteral("%1 after %2").arg(next.id).arg(last.id)));
        QCOMPARE(count(QStringLiteral("select count(*) from xt_log where billid=? and logflag=0"), {next.id}), 1);
        QCOMPARE(brokenRule(), QString());
    }

    // 刷新主键值 still raises a counter that lies below a table's highest key.
    void refreshRaisesALowCounter()
    {
        exec(QStringLiteral("update xt_tablekey set maxkey=3 where tablename='aa_staff'"));
        QCOMPARE(RefreshKeys(0), QString());
        QCOMPARE(count(QStringLiteral("select maxkey from xt_tablekey where tablename='aa_staff'")), 21);
    }

private:
    static void rememberLogin(const QString &name)
    {
        exec(QStringLiteral("delete from xt_userloginpwd"));
        exec(QStringLiteral("insert into xt_userloginpwd(userloginpwdid,name,pwd) values(1,?,'digest')"), {name});
    }
    static QStringList rightsOf(int staffId)
    {
        const vdb::MemTable t =
            select(QStringLiteral("select tablecode from xt_authoritydetail where staffid=? order by tablecode"), {staffId});
        QStringList codes;
        for (int r = 0; r < t.rowCount(); ++r)
            codes << t.value(r, 0).toString();
        return codes;
    }
};

QTEST_GUILESS_MAIN(TestBookRules)
#include "tst_bookrules.moc"
