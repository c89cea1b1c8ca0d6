// List pages on a real data file: the pages read by key and the count of a filter give the
// same rows in the same order as the positional page statement and the count over the whole
// join, walking forwards, backwards and page by page; the count runs once per filter; the
// count leaves out joins the filter does not need; searches on a joined table's columns go
// through that table's keys.
#include "TestSupport.h"

#include "core/DataAccess.h"
#include "core/DateFilters.h"
#include "core/Globals.h"
#include "platform/db/Database.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QtTest>

using vdb::Connection;
using vdb::MemTable;

namespace {

QList<qlonglong> keysOf(const MemTable &t, const QString &key)
{
    QList<qlonglong> r;
    const int c = t.fieldIndex(key);
    for (int i = 0; i < t.rowCount() && c >= 0; ++i)
        r << t.value(i, c).toLongLong();
    return r;
}

QString bare(const QString &key)
{
    return key.mid(key.lastIndexOf(QLatin1Char('.')) + 1);
}

// 40 partners (one without a category), 250 bills with gaps in their keys, some of an unknown
// partner, over four months; 200 log rows.
void fillShop()
{
    Connection c(sConDefData);
    c.begin();
    c.exec(QStringLiteral("delete from aa_company"));
    c.exec(QStringLiteral("insert into aa_customertype(customertypeid,name) values(901,'门店'),(902,'公司')"));
    for (int i = 0; i < 40; ++i)
        c.exec(QStringLiteral("insert into aa_company(companyid,name,tablecode,customerflag,providerflag,useflag,customertypeid)"
                              " values(?,?,?,?,?,0,?)"),
               {100 + i, QStringLiteral("客户%1").arg(i), QStringLiteral("KH%1").arg(i), i % 4 != 0, i % 4 == 0,
                i % 5 == 0 ? QVariant() : QVariant(901 + i % 2)});
    int id = 0;
    for (int i = 0; i < 250; ++i) {
        id += 1 + (i % 7 == 0 ? 3 : 0);
        const QDate d = QDate(2026, 9, 1).addDays(i / 2);
        c.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,companyid,billstate,factamt,balance)"
                              " values(?,?,?,?,?,?,?)"),
               {id, QStringLiteral("YW%1").arg(id, 5, 10, QLatin1Char('0')), d.toString(QStringLiteral("yyyy-MM-dd")),
                i % 17 == 0 ? 999 : 100 + i % 40, i % 3, i,
                i % 4 == 0 ? QVariant(0) : i % 13 == 0 ? QVariant() : QVariant(i + 0.5)});
    }
    for (int i = 1; i <= 30; ++i)
        c.exec(QStringLiteral("insert into ot_out(outid,billcode,billdate,companyid,billstate,balance) values(?,?,'2026-10-01',100,?,?)"),
               {i, QStringLiteral("WX%1").arg(i), i % 3, i % 4 == 0 ? QVariant(0) : QVariant(i)});
    for (int i = 1; i <= 200; ++i)
        c.exec(QStringLiteral("insert into xt_log(logid,op_name,opdate,opcontent,logflag) values(?,'admin',?,?,?)"),
               {i * 2, QStringLiteral("2026-10-%1 10:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                QStringLiteral("内容%1").arg(i), i % 3});
    c.commit();
}

// The counter rows of xt_rowcount and the counts they keep.
QVector<QPair<QString, QString>> counters()
{
    const QString due = QStringLiteral("select count(*) from %1 where balance<>0 and billstate=1");
    return {{QStringLiteral("ss_sale"), QStringLiteral("select count(*) from ss_sale")},
            {QStringLiteral("ot_out"), QStringLiteral("select count(*) from ot_out")},
            {QStringLiteral("ac_charge"), QStringLiteral("select count(*) from ac_charge")},
            {QStringLiteral("xt_log"), QStringLiteral("select count(*) from xt_log")},
            {QStringLiteral("ss_sale.due"), due.arg(QStringLiteral("ss_sale"))},
            {QStringLiteral("ot_out.due"), due.arg(QStringLiteral("ot_out"))}};
}

qlonglong kept(const QString &counter)
{
    return Connection(sConDefData)
        .scalar(QStringLiteral("select rowcnt from xt_rowcount where tablename=?"), {counter})
        .toLongLong();
}

qlonglong rows(const QString &countSql)
{
    return Connection(sConDefData).scalar(countSql).toLongLong();
}

} // namespace

class TestListPages : public QObject {
    Q_OBJECT
private slots:
    // the join texts of the globals, for the data rows made before the first init()
    void initTestCase() { InitGlobals(QDir::tempPath()); }
    void init()
    {
        dir.reset(new TestProgramDir());
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        iPageSize = 30;
        fillShop();
    }
    void cleanup() { dir.reset(); }

    void pagesMatchPositionalStatement_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("order");
        QTest::addColumn<int>("desc");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<int>("pageSize");
        const QString sale = sFromSale, saleFields = sFldSale;
        QTest::newRow("sale list") << sale << saleFields << "a.saleid asc" << 0 << "a.saleid" << "1=1" << 30;
        QTest::newRow("sale list, small pages") << sale << saleFields << "a.saleid asc" << 0 << "a.saleid" << "1=1" << 7;
        QTest::newRow("not void") << sale << saleFields << "a.saleid asc" << 0 << "a.saleid" << "a.billstate<>2" << 30;
        QTest::newRow("customer name") << sale << saleFields << "a.saleid asc" << 0 << "a.saleid"
                                       << "b.name like '%客户1%'" << 30;
        QTest::newRow("code or name") << sale << saleFields << "a.saleid asc" << 0 << "a.saleid"
                                      << "(a.billcode like '%1%' or b.name like '%客户2%')" << 30;
        QTest::newRow("this month")
            << sale << saleFields << "a.saleid asc" << 0 << "a.saleid"
            << "a.billstate<>2 and " + DateFilterSql(QStringLiteral("本月"), QStringLiteral("a.billdate"), QDate(2026, 10, 15))
            << 30;
        // newest first through the bill date index: a recent range (its pages found walking down
        // the key from the newest bill) and the oldest month (more newer bills than the walk takes)
        for (int size : {30, 7}) {
            const QString sized = QStringLiteral(", pages of %1").arg(size);
            QTest::newRow(qPrintable("newest first, last month" + sized))
                << sale << saleFields << "saleid desc" << 1 << "saleid"
                << " 1=1 and " + DateFilterSql(QStringLiteral("上月"), QStringLiteral("billdate"), QDate(2027, 1, 3)) << size;
            QTest::newRow(qPrintable("newest first, first month" + sized))
                << sale << saleFields << "saleid desc" << 1 << "saleid"
                << " 1=1 and " + DateFilterSql(QStringLiteral("本月"), QStringLiteral("billdate"), QDate(2026, 9, 3)) << size;
            QTest::newRow(qPrintable("newest first, a month back" + sized))
                << sale << saleFields << "a.saleid desc" << 1 << "a.saleid"
                << "a.billstate<>2 and " + DateFilterSql(QStringLiteral("本月"), QStringLiteral("a.billdate"), QDate(2026, 10, 3))
                << size;
        }
        QTest::newRow("nothing") << sale << saleFields << "a.saleid asc" << 0 << "a.saleid" << "a.billstate=9" << 30;
        QTest::newRow("log, newest first") << "xt_log a" << "*" << "logid desc" << 1 << "logid" << "1=1" << 30;
        QTest::newRow("log kind, small pages") << "xt_log a" << "*" << "logid desc" << 1 << "logid" << "logflag=1" << 9;
        QTest::newRow("log, one page") << "xt_log a" << "*" << "logid desc" << 1 << "logid" << "logid<=40" << 30;
        QTest::newRow("customers by category") << QString(sFromCustomer) << QString(sFldCustomer) << "companyid asc" << 0
                                               << "companyid" << "a.customerflag=1 and b.name='门店'" << 7;
    }
    void pagesMatchPositionalStatement()
    {
        QFETCH(QString, from);
        QFETCH(QString, fields);
        QFETCH(QString, order);
        QFETCH(int, desc);
        QFETCH(QString, key);
        QFETCH(QString, condition);
        QFETCH(int, pageSize);
        iPageSize = pageSize;
        // the statements as they were: the count over the whole join and the positional pages
        Connection c(sConDefData);
        const qlonglong count = c.scalar(QStringLiteral("select count(1) from ") + from + QStringLiteral(" where ") + condition)
                                    .toLongLong();
        const int pages = int((count + pageSize - 1) / pageSize);
        QVector<QList<qlonglong>> expected(pages + 2);
        for (int p = 1; p <= pages + 1; ++p)
            expected[p] = keysOf(c.select(BuildQuerySql(qmPaged, from, fields, order, desc, key, p, condition)), bare(key));
        QCOMPARE(expected[1].isEmpty(), count == 0);

        const ListQuery q{from, fields, order, desc, key, condition, {}};
        MemTable t;
        auto check = [&](int p, ListPageState &state) {
            QVERIFY(LoadListPage(t, q, p, state));
            QCOMPARE(qlonglong(iRecCount), count);
            QCOMPARE(iPageCount, pages);
            QCOMPARE(keysOf(t, bare(key)), expected[p]);
        };
        ListPageState forward;
        for (int p = 1; p <= pages + 1; ++p)
            check(p, forward);
        ListPageState backward;
        for (int p = std::max(pages, 1); p >= 1; --p) {
            check(p, backward);
            check(p, backward);   // the same page again
        }
        for (int p = 1; p <= pages + 1; ++p) {
            ListPageState alone;
            check(p, alone);
            RunQuery(t, qmPaged, from, fields, order, desc, key, p, condition);
            QCOMPARE(keysOf(t, bare(key)), expected[p]);
            QCOMPARE(qlonglong(iRecCount), count);
        }
        // every row ("全部") in the same order
        QVERIFY(LoadListAll(t, q));
        QList<qlonglong> all;
        for (int p = 1; p <= pages; ++p)
            all += expected[p];
        QCOMPARE(keysOf(t, bare(key)), all);
    }

    void countRunsOncePerFilter()
    {
        const ListQuery q{sFromSale, sFldSale, QStringLiteral("a.saleid asc"), 0, QStringLiteral("a.saleid"),
                          QStringLiteral("a.billstate=1"), {}};
        MemTable t;
        ListPageState state;
        QVERIFY(LoadListPage(t, q, 1, state));
        const int before = iRecCount;
        QVERIFY(before > 30);
        Connection(sConDefData).exec(QStringLiteral("insert into ss_sale(saleid,companyid,billstate) values(5000,100,1)"));
        QVERIFY(LoadListPage(t, q, 2, state));   // a page turn: the count of the filter stands
        QCOMPARE(iRecCount, before);
        state.forgetCount();                      // a refresh counts again
        QVERIFY(LoadListPage(t, q, 2, state));
        QCOMPARE(iRecCount, before + 1);
        ListQuery other = q;                      // a new filter counts again
        other.condition = QStringLiteral("a.billstate=0");
        QVERIFY(LoadListPage(t, other, 1, state));
        QCOMPARE(qlonglong(iRecCount),
                 Connection(sConDefData).scalar(QStringLiteral("select count(*) from ss_sale where billstate=0")).toLongLong());
    }

    // A newest-first date filter far back: its pages are found below the filter's newest bill,
    // and a bill saved into that period after the count still heads the first page on 首页.
    void newestFirstFarBackShowsBillsSavedSinceTheCount()
    {
        const QString condition = QStringLiteral(" 1=1 and ")
                                  + DateFilterSql(QStringLiteral("本月"), QStringLiteral("billdate"), QDate(2026, 9, 3));
        const ListQuery q{sFromSale, sFldSale, QStringLiteral("saleid desc"), 1, QStringLiteral("saleid"), condition, {}};
        Connection c(sConDefData);
        auto expected = [&](int p) {
            return keysOf(c.select(BuildQuerySql(qmPaged, q.fromText, q.fieldList, q.orderBy, 1, q.keyColumn, p, condition)),
                          QStringLiteral("saleid"));
        };
        MemTable t;
        ListPageState state;
        QVERIFY(LoadListPage(t, q, 1, state));
        QCOMPARE(keysOf(t, QStringLiteral("saleid")), expected(1));
        QVERIFY(LoadListPage(t, q, 2, state));
        QCOMPARE(keysOf(t, QStringLiteral("saleid")), expected(2));
        c.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,companyid,billstate) values(5000,'YW05000','2026-09-10',100,1)"));
        QVERIFY(LoadListPage(t, q, 1, state));   // 首页 with the count kept from before
        QCOMPARE(keysOf(t, QStringLiteral("saleid")).value(0), 5000);
        QCOMPARE(keysOf(t, QStringLiteral("saleid")), expected(1));
    }

    // Every write the bills see, committed or rolled back: each counter row of xt_rowcount
    // stays the count it keeps.
    void counterRowsStayExact_data()
    {
        QTest::addColumn<QStringList>("writes");       // committed one by one
        QTest::addColumn<QStringList>("rolledBack");   // in one transaction that is rolled back
        QTest::newRow("inserts and deletes")
            << QStringList{QStringLiteral("delete from ss_sale where billstate=0"),
                           QStringLiteral("insert into ss_sale(saleid,companyid,billstate) values(9001,100,1),(9002,100,1)"),
                           QStringLiteral("insert into ss_sale(saleid,companyid,billstate,balance) values(9003,100,1,5),"
                                          "(9004,100,0,5),(9005,100,1,null),(9006,100,2,5)"),
                           QStringLiteral("insert into ot_out(outid,companyid,billstate,balance) values(901,100,1,8),(902,100,0,8)"),
                           QStringLiteral("delete from ss_sale where saleid in (9003,9004,9006) or saleid<40"),
                           QStringLiteral("delete from ot_out where outid in (901,1,2)"),
                           QStringLiteral("delete from xt_log where logid<=20")}
            << QStringList();
        QTest::newRow("audits and unaudits")
            << QStringList{QStringLiteral("update ss_sale set billstate=1 where billstate=0 and saleid<150"),
                           QStringLiteral("update ss_sale set billstate=0 where billstate=1 and saleid>200"),
                           QStringLiteral("update ot_out set billstate=1-billstate where billstate<2")}
            << QStringList();
        QTest::newRow("receipts settle the balance and are taken back")
            << QStringList{QStringLiteral("update ss_sale set balance=0 where billstate=1 and saleid%3=0"),
                           QStringLiteral("update ss_sale set balance=balance-1 where billstate=1 and balance>0"),
                           QStringLiteral("update ss_sale set balance=12.5 where balance=0 and saleid%2=0"),
                           QStringLiteral("update ss_sale set balance=-3 where billstate=1 and saleid%7=0"),
                           QStringLiteral("update ot_out set balance=0 where billstate=1"),
                           QStringLiteral("update ot_out set balance=4 where outid%2=0")}
            << QStringList();
        QTest::newRow("voids")
            << QStringList{QStringLiteral("update ss_sale set billstate=2 where saleid%5=0"),
                           QStringLiteral("update ss_sale set billstate=1 where billstate=2 and saleid%10=0"),
                           QStringLiteral("update ot_out set billstate=2 where billstate=1")}
            << QStringList();
        QTest::newRow("empty balances")
            << QStringList{QStringLiteral("update ss_sale set balance=null where saleid%2=0"),
                           QStringLiteral("update ss_sale set balance=3 where balance is null and saleid%4=0"),
                           QStringLiteral("update ss_sale set billstate=1, balance=null where saleid%9=0"),
                           QStringLiteral("update ot_out set balance=null where billstate=1")}
            << QStringList();
        QTest::newRow("other columns")
            << QStringList{QStringLiteral("update ss_sale set m_remark='x', billstate=billstate, balance=balance+0"),
                           QStringLiteral("update ss_sale set saleid=saleid+10000 where billstate=1")}
            << QStringList();
        QTest::newRow("rolled back")
            << QStringList{QStringLiteral("delete from xt_log where logid<=20")}
            << QStringList{QStringLiteral("insert into ss_sale(saleid,companyid,billstate,balance) values(9003,100,1,5)"),
                           QStringLiteral("update ss_sale set billstate=1, balance=1"),
                           QStringLiteral("update ot_out set balance=0"),
                           QStringLiteral("delete from ss_sale where saleid<100"),
                           QStringLiteral("delete from xt_log")};
    }
    void counterRowsStayExact()
    {
        QFETCH(QStringList, writes);
        QFETCH(QStringList, rolledBack);
        QCOMPARE(kept(QStringLiteral("ss_sale")), 250);
        QCOMPARE(kept(QStringLiteral("xt_log")), 200);
        for (const auto &c : counters())
            QCOMPARE(kept(c.first), rows(c.second));
        {
            Connection c(sConDefData);
            for (const QString &sql : writes)
                c.exec(sql);
            c.begin();   // a transaction that never commits changes no counter
            for (const QString &sql : rolledBack)
                c.exec(sql);
            c.rollback();
        }
        for (const auto &c : counters())
            QVERIFY2(kept(c.first) == rows(c.second), qPrintable(c.first));
        QVERIFY(kept(QStringLiteral("ss_sale.due")) > 0);
        // the unfiltered list and the due bills count from their counter rows
        const QString due = QStringLiteral("a.balance<>0 and a.billstate=1");
        MemTable t;
        ListPageState state;
        QVERIFY(LoadListPage(t, ListQuery{sFromSale, sFldSale, QStringLiteral("a.saleid asc"), 0, QStringLiteral("a.saleid"),
                                          QStringLiteral(" 1=1"), {}},
                             1, state));
        QCOMPARE(qlonglong(iRecCount), rows(QStringLiteral("select count(*) from ss_sale")));
        state = ListPageState();
        QVERIFY(LoadListPage(t, ListQuery{sFromSale, sFldSale, QStringLiteral("a.saleid asc"), 0, QStringLiteral("a.saleid"),
                                          QStringLiteral(" 1=1 and ") + due, {}, due, QStringLiteral("ss_sale.due")},
                             1, state));
        QCOMPARE(qlonglong(iRecCount), rows(QStringLiteral("select count(*) from ss_sale where balance<>0 and billstate=1")));
    }

    // Where a list's count comes from: the counter row when the condition is the unfiltered
    // one or the fixed condition the counter row keeps, else a count of the rows. The counter
    // rows are set to 7 here, so a count read from them shows.
    void countFromCounterRow_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("keptCondition");
        QTest::addColumn<QString>("keptCountRow");
        QTest::addColumn<bool>("fromCounter");
        const QString due = QStringLiteral("a.balance<>0 and a.billstate=1");
        const QString dueRow = QStringLiteral("ss_sale.due");
        QTest::newRow("unfiltered") << " 1=1" << QString() << QString() << true;
        QTest::newRow("unfiltered, no blank") << "1=1" << QString() << QString() << true;
        QTest::newRow("due bills") << " 1=1 and " + due << due << dueRow << true;
        QTest::newRow("due bills alone") << due << due << dueRow << true;
        QTest::newRow("due bills, other spacing") << "1=1  AND a.balance<>0  and a.billstate=1" << due << dueRow << true;
        QTest::newRow("due bills and a search")
            << " a.billcode like '%1%' escape '\\' and " + due << due << dueRow << false;
        QTest::newRow("due bills and a date") << " 1=1 and a.billdate >= '2026-10-01' and " + due << due << dueRow << false;
        QTest::newRow("due bills, one part") << " 1=1 and a.billstate=1" << due << dueRow << false;
        QTest::newRow("the condition as a typed text")
            << "(a.m_remark is null or a.m_remark like '%and " + due + " and%')" << due << dueRow << false;
        QTest::newRow("due bills, parts in another order") << "a.billstate=1 and a.balance<>0" << due << dueRow << false;
        QTest::newRow("no counter row of that name") << due << due << "ss_sale.none" << false;
        QTest::newRow("a condition without a counter row") << due << QString() << QString() << false;
        QTest::newRow("customer name") << "1=1 and b.name like '%1%' and " + due << due << dueRow << false;
    }
    void countFromCounterRow()
    {
        QFETCH(QString, condition);
        QFETCH(QString, keptCondition);
        QFETCH(QString, keptCountRow);
        QFETCH(bool, fromCounter);
        Connection(sConDefData).exec(QStringLiteral("update xt_rowcount set rowcnt=7"));
        const qlonglong real =
            Connection(sConDefData).scalar(QStringLiteral("select count(*) from ") + sFromSale + QStringLiteral(" where ") + condition)
                .toLongLong();
        QVERIFY(real > 7);
        MemTable t;
        ListPageState state;
        QVERIFY(LoadListPage(t,
                             ListQuery{sFromSale, sFldSale, QStringLiteral("saleid desc"), 1, QStringLiteral("saleid"), condition,
                                       {}, keptCondition, keptCountRow},
                             1, state));
        QCOMPARE(qlonglong(iRecCount), fromCounter ? 7 : real);
        QCOMPARE(qlonglong(t.rowCount()), std::min<qlonglong>(30, real));   // the page holds its rows either way
    }

    // A file of schema version 2 (no due counters) is brought to the current version by the
    // shipped upgrade: the counters start from a count of its rows and follow later writes.
    void upgradeFillsDueCounters()
    {
        {
            // the file as version 2 left it: without what the version-3 statements create
            static const QRegularExpression created(
                QStringLiteral("^\\s*create\\s+(virtual\\s+table|table|unique\\s+index|index|trigger)\\s+(\\w+)"),
                QRegularExpression::CaseInsensitiveOption);
            const MemTable v3 =
                Connection(sConDefUpdate).select(QStringLiteral("select content from detaildb where versionno=3"));
            Connection c(sConDefData);
            c.begin();
            for (int r = 0; r < v3.rowCount(); ++r) {
                const QRegularExpressionMatch m = created.match(v3.value(r, 0).toString());
                if (!m.hasMatch())
                    continue;
                const QString kind = m.captured(1).toLower();
                c.exec(QStringLiteral("drop ")
                       + (kind.endsWith(QLatin1String("table")) ? QStringLiteral("table")
                          : kind.endsWith(QLatin1String("index")) ? QStringLiteral("index")
                                                                  : QStringLiteral("trigger"))
                       + QStringLiteral(" if exists ") + m.captured(2));
            }
            QCOMPARE(c.scalar(QStringLiteral("select count(*) from sqlite_master where name like 'trg_%_due_%'")).toInt(), 0);
            c.exec(QStringLiteral("delete from xt_rowcount where tablename like '%.due'"));
            c.exec(QStringLiteral("update xt_accountset set cfgvalues='2' where typeflag=1 and cfgkey='dbver'"));
            c.commit();
            // written by a version-2 program
            c.exec(QStringLiteral("update ss_sale set billstate=1 where saleid<60"));
            c.exec(QStringLiteral("update ot_out set balance=0 where outid<10"));
        }
        QVERIFY(iAppDbVer >= 3);
        UpgradeDatabaseSchema();
        Connection c(sConDefData);
        QCOMPARE(c.scalar(QStringLiteral("select cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'")).toString(),
                 QString::number(iAppDbVer));
        for (const auto &n : counters())
            QVERIFY2(kept(n.first) == rows(n.second), qPrintable(n.first));
        c.exec(QStringLiteral("update ss_sale set balance=0 where billstate=1 and saleid%2=0"));
        c.exec(QStringLiteral("update ot_out set billstate=1"));
        c.exec(QStringLiteral("insert into ss_sale(saleid,companyid,billstate,balance) values(9001,100,1,5)"));
        for (const auto &n : counters())
            QVERIFY2(kept(n.first) == rows(n.second), qPrintable(n.first));
        QVERIFY(kept(QStringLiteral("ot_out.due")) > 0);
    }

    // A file of schema version 3 gets the due-bill date indexes from the upgrade, and a date
    // filter of the due-bill lists is counted and paged from them alone.
    void upgradeAddsDueDateIndexes_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("sale bills") << QStringLiteral("ss_sale");
        QTest::newRow("outsourcing orders") << QStringLiteral("ot_out");
    }
    void upgradeAddsDueDateIndexes()
    {
        QFETCH(QString, table);
        const QString index = QStringLiteral("idx_%1_due").arg(table);
        {
            Connection c(sConDefData);
            c.exec(QStringLiteral("drop index ") + index);
            c.exec(QStringLiteral("update xt_accountset set cfgvalues='3' where typeflag=1 and cfgkey='dbver'"));
        }
        UpgradeDatabaseSchema();
        Connection c(sConDefData);
        QCOMPARE(c.scalar(QStringLiteral("select cfgvalues from xt_accountset where typeflag=1 and cfgkey='dbver'")).toInt(), 4);
        QCOMPARE(c.scalar(QStringLiteral("select count(*) from sqlite_master where type='index' and name=?"), {index}).toInt(), 1);
        const QString where = QStringLiteral(" 1=1 and a.billdate >= '2026-09-01' and a.billdate < '2026-10-01' and a.balance<>0 and a.billstate=1");
        for (const QString &sql : {QStringLiteral("select count(1) from %1 a where %2"),
                                   QStringLiteral("select a.rowid from %1 a where (%2) order by a.rowid desc limit 30")}) {
            const MemTable plan = c.select(QStringLiteral("explain query plan ") + sql.arg(table, where));
            QVERIFY2(plan.value(0, 3).toString().contains(QStringLiteral("COVERING INDEX ") + index),
                     qPrintable(plan.value(0, 3).toString()));
        }
        // the whole due list still reads down the key (its count is in the counter row)
        const MemTable whole = c.select(QStringLiteral("explain query plan select a.rowid from %1 a where ( 1=1 and "
                                                       "a.balance<>0 and a.billstate=1) order by a.rowid desc limit 30")
                                            .arg(table));
        QVERIFY2(!whole.value(0, 3).toString().contains(index), qPrintable(whole.value(0, 3).toString()));
        const qlonglong due = c.scalar(QStringLiteral("select count(*) from %1 a where %2").arg(table, where)).toLongLong();
        QCOMPARE(due, c.scalar(QStringLiteral("select count(*) from %1 a not indexed where %2").arg(table, where)).toLongLong());
    }

    void failedPageIsLoggedAndEmpty()
    {
        const ListQuery q{QStringLiteral("xt_log a"), QStringLiteral("*"), QStringLiteral("logid desc"), 1,
                          QStringLiteral("logid"), QStringLiteral("no_such_column=1"), {}};
        MemTable t;
        ListPageState state;
        QVERIFY(!LoadListPage(t, q, 1, state));
        QVERIFY(!t.active());
        QCOMPARE(state.page, 0);
    }

    void countFrom_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("countFrom");
        const QString sale = sFromSale;
        QTest::newRow("main table's columns") << sale << "a.billstate<>2 and a.billdate >= '2026-10-01'" << "ss_sale a";
        QTest::newRow("joined column") << sale << "b.name like '%x%'" << sale;
        QTest::newRow("joined table's name in a text") << sale << "a.remark like '%b.name%'" << "ss_sale a";
        QTest::newRow("one table") << "xt_log a" << "logflag=1" << "xt_log a";
        QTest::newRow("customer list") << QString(sFromCustomer) << "a.customerflag=1" << "aa_company a";
        const QString lines = QStringLiteral("(ss_sale a left join ss_saledetail d on a.saleid=d.saleid)");
        QTest::newRow("join to many rows") << lines << "a.billstate=1" << lines;
        const QString inner = QStringLiteral("ss_sale a inner join aa_company b on a.companyid=b.companyid");
        QTest::newRow("inner join") << inner << "a.billstate=1" << inner;
    }
    void countFrom()
    {
        QFETCH(QString, from);
        QFETCH(QString, condition);
        QFETCH(QString, countFrom);
        Connection c(sConDefData);
        QCOMPARE(CountFromText(c, from, condition), countFrom);
    }

    void joinedSearch_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("rewritten");
        const QString sale = sFromSale;
        QTest::newRow("name") << sale << "b.name like '%客户1%'"
                              << "a.companyid in (select companyid from aa_company where (rowid in (select docid from"
                                 " aa_company_fts where aa_company_fts match '\"客户1\"') and name like '%客户1%'))";
        QTest::newRow("escape clause") << sale << "(a.billcode like '%1%' or b.name like '%a\\_%' escape '\\')"
                                       << "(a.billcode like '%1%' or a.companyid in (select companyid from aa_company"
                                          " where name like '%a\\_%' escape '\\'))";
        QTest::newRow("inside a text") << sale << "a.remark like 'b.name like ''x'''"
                                       << "a.remark like 'b.name like ''x'''";
        QTest::newRow("not like") << sale << "b.name not like '%x%'" << "b.name not like '%x%'";
        const QString lines = QStringLiteral("(ss_sale a left join ss_saledetail d on a.saleid=d.saleid)");
        QTest::newRow("join to many rows") << lines << "d.name like '%x%'" << "d.name like '%x%'";
    }
    void joinedSearch()
    {
        QFETCH(QString, from);
        QFETCH(QString, condition);
        QFETCH(QString, rewritten);
        Connection c(sConDefData);
        QCOMPARE(JoinedSearchToKeys(c, from, condition), rewritten);
    }

private:
    std::unique_ptr<TestProgramDir> dir;
};

QTEST_GUILESS_MAIN(TestListPages)
#include "tst_listpages.moc"
