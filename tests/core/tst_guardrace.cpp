// The guards of the master data inside their writes, raced by two programs on one data file
// (each waits for one start file, then writes at once): two administrators who delete each
// other, two operators who delete the only two administrators, an administrator who leaves
// (离职) while the other is deleted. One write goes through, the other is refused with its
// message, and a member who can log in as administrator is always left. And one password
// changed in two copies at once: only one copy is told it worked.
#include "TestSupport.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/InUse.h"
#include "core/WriteGuard.h"
#include "platform/db/Database.h"
#include "tests/support/RaceStart.h"

#include <QProcess>
#include <QtTest>
#include <memory>

namespace {

void exec(const QString &sql, const vdb::Params &p = {})
{
    vdb::Connection c(sConDefData);
    c.exec(sql, p);
}

qlonglong count(const QString &sql)
{
    vdb::Connection c(sConDefData);
    return c.scalar(sql).toLongLong();
}

struct Side {
    int operatorId;
    QString operatorName;
    int staffId;
    QStringList write = {};   // the helper's write and its arguments; empty: the delete
};

// Members who can log in as administrator: loginflag 1, useflag 0 (not 离职), gly_flag 1.
const char kWaysIn[] = "select count(*) from aa_staff where loginflag=1 and useflag=0 and gly_flag=1";

} // namespace

class TestGuardRace : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;

private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
    }
    void cleanup() { dir.reset(); }

    void oneDeleteRefused_data()
    {
        QTest::addColumn<bool>("eachOther");
        QTest::newRow("two administrators delete each other") << true;
        QTest::newRow("two operators delete the two administrators") << false;
    }
    void oneDeleteRefused()
    {
        QFETCH(bool, eachOther);
        for (int round = 0; round < 3; ++round) {
            exec(QStringLiteral("delete from aa_staff"));
            exec(QStringLiteral("delete from xt_authoritydetail"));
            exec(QStringLiteral("insert into aa_staff(staffid,tablecode,name,loginflag,useflag,gly_flag) values"
                                "(10,'YG10','张三',1,0,1),(11,'YG11','李四',1,0,1),"
                                "(20,'YG20','王五',1,0,0),(21,'YG21','赵六',1,0,0)"));
            exec(QStringLiteral("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values"
                                "(1,20,'0100405'),(2,21,'0100405')"));
            const QVector<Side> sides = eachOther
                                            ? QVector<Side>{{10, QStringLiteral("张三"), 11}, {11, QStringLiteral("李四"), 10}}
                                            : QVector<Side>{{20, QStringLiteral("王五"), 10}, {21, QStringLiteral("赵六"), 11}};
            const QStringList replies = race(sides, round);
            QCOMPARE(replies.size(), 2);
            QCOMPARE(replies.count(QStringLiteral("ok")), 1);
            const int loser = replies.at(0) == QLatin1String("ok") ? 1 : 0;
            const QString expected = eachOther ? OperatorGoneText(sides.at(loser).operatorName)
                                               : QStringLiteral("不能删除最后一个可以登录的管理员！");
            QCOMPARE(replies.at(loser), expected);
            QCOMPARE(count(QString::fromLatin1(kWaysIn)), 1);
            QCOMPARE(count(QStringLiteral("select count(*) from aa_staff where staffid=")
                           + QString::number(sides.at(loser).staffId)),
                     1);
        }
    }

    // The only two administrators: one saves himself as 离职 while a clerk deletes the other.
    // One write goes through, the other is refused with its reason, and somebody can still log
    // in as administrator.
    void leaveAndDeleteRaced()
    {
        for (int round = 0; round < 3; ++round) {
            twoAdministratorsAndAClerk();
            const QStringList replies =
                race({{10, QStringLiteral("张三"), 10, {QStringLiteral("leave")}}, {20, QStringLiteral("王五"), 11}}, round);
            QCOMPARE(replies.size(), 2);
            QCOMPARE(replies.count(QStringLiteral("ok")), 1);
            if (replies.at(0) == QLatin1String("ok"))
                QCOMPARE(replies.at(1), QStringLiteral("不能删除最后一个可以登录的管理员！"));
            else
                QCOMPARE(replies.at(0), LastAdministratorEditText());
            QCOMPARE(count(QString::fromLatin1(kWaysIn)), 1);
        }
    }

    // One operator changes his password in two copies at once from the same old password: one
    // is told it worked, the other that the old password is wrong, and the new password of the
    // one told it worked is the one that opens.
    void passwordChangedInTwoCopies()
    {
        for (int round = 0; round < 3; ++round) {
            twoAdministratorsAndAClerk();
            const QStringList replies =
                race({{10, QStringLiteral("张三"), 10, {QStringLiteral("password"), QStringLiteral("a"), QStringLiteral("one")}},
                      {10, QStringLiteral("张三"), 10, {QStringLiteral("password"), QStringLiteral("a"), QStringLiteral("two")}}},
                     round);
            QCOMPARE(replies.size(), 2);
            QCOMPARE(replies.count(QStringLiteral("ok")), 1);
            QCOMPARE(replies.count(QStringLiteral("旧密码错误！")), 1);
            const QString winner = replies.at(0) == QLatin1String("ok") ? QStringLiteral("one") : QStringLiteral("two");
            const QString loser = winner == QLatin1String("one") ? QStringLiteral("two") : QStringLiteral("one");
            vdb::Connection c(sConDefData);
            const QString stored = c.scalar(QStringLiteral("select loginpwd from aa_staff where staffid=10")).toString();
            QVERIFY(VerifyPassword(stored, winner));
            QVERIFY(!VerifyPassword(stored, loser));
        }
    }

private:
    static void twoAdministratorsAndAClerk()
    {
        exec(QStringLiteral("delete from aa_staff"));
        exec(QStringLiteral("delete from xt_authoritydetail"));
        exec(QStringLiteral("insert into aa_staff(staffid,tablecode,name,loginflag,useflag,gly_flag,loginpwd) values"
                            "(10,'YG10','张三',1,0,1,?),(11,'YG11','李四',1,0,1,''),(20,'YG20','王五',1,0,0,'')"),
             {HashPassword(QStringLiteral("a"))});
        exec(QStringLiteral("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values(1,20,'0100405')"));
    }

    QStringList race(const QVector<Side> &sides, int round)
    {
        vdb::Pool::instance().closeIdle();
        const QString start = dir->path() + QStringLiteral("/race-start-%1").arg(round);
        QList<QStringList> arguments;
        for (const Side &side : sides)
            arguments << QStringList{dir->path(), start, QString::number(side.operatorId), side.operatorName,
                                     QString::number(side.staffId)}
                             + side.write;
        return racestart::runRace(QStringLiteral(VEL_GUARD_HELPER), arguments, start);
    }
};

QTEST_MAIN(TestGuardRace)
#include "tst_guardrace.moc"
