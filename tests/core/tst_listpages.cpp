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
        c.exec(QStringLiteral("insert into ss_sale(saleid,billcode,billdate,companyid,billstate,factamt) values(?,?,?,?,?,?)"),
               {id, QStringLiteral("YW%1").arg(id, 5, 10, QLatin1Char('0')), d.toString(QStringLiteral("yyyy-MM-dd")),
                i % 17 == 0 ? 999 : 100 + i % 40, i % 3, i});
    }
    for (int i = 1; i <= 200; ++i)
        c.exec(QStringLiteral("insert into xt_log(logid,op_name,opdate,opcontent,logflag) values(?,'admin',?,?,?)"),
               {i * 2, QStringLiteral("2026-10-%1 10:00:00").arg(1 + i % 28, 2, 10, QLatin1Char('0')),
                QStringLiteral("内容%1").arg(i), i % 3});
    c.commit();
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

    void counterRowsStayExact()
    {
        auto kept = [](const QString &table) {
            return Connection(sConDefData)
                .scalar(QStringLiteral("select rowcnt from xt_rowcount where tablename=?"), {table})
                .toLongLong();
        };
        auto rows = [](const QString &table) {
            return Connection(sConDefData).scalar(QStringLiteral("select count(*) from ") + table).toLongLong();
        };
        QCOMPARE(kept(QStringLiteral("ss_sale")), 250);
        QCOMPARE(kept(QStringLiteral("xt_log")), 200);
        {
            Connection c(sConDefData);
            c.exec(QStringLiteral("delete from ss_sale where billstate=0"));
            c.exec(QStringLiteral("insert into ss_sale(saleid,companyid,billstate) values(9001,100,1),(9002,100,1)"));
            c.begin();   // a transaction that never commits changes no counter
            c.exec(QStringLiteral("insert into ss_sale(saleid,companyid,billstate) values(9003,100,1)"));
            c.exec(QStringLiteral("delete from xt_log"));
            c.rollback();
            c.exec(QStringLiteral("delete from xt_log where logid<=20"));
        }
        for (const QString table : {QStringLiteral("ss_sale"), QStringLiteral("xt_log")})
            QCOMPARE(kept(table), rows(table));
        // the unfiltered list counts from the counter row
        MemTable t;
        ListPageState state;
        QVERIFY(LoadListPage(t, ListQuery{sFromSale, sFldSale, QStringLiteral("a.saleid asc"), 0, QStringLiteral("a.saleid"),
                                          QStringLiteral(" 1=1"), {}},
                             1, state));
        QCOMPARE(qlonglong(iRecCount), rows(QStringLiteral("ss_sale")));
        Connection(sConDefData).exec(QStringLiteral("update xt_rowcount set rowcnt=7 where tablename='ss_sale'"));
        state = ListPageState();
        QVERIFY(LoadListPage(t, ListQuery{sFromSale, sFldSale, QStringLiteral("a.saleid asc"), 0, QStringLiteral("a.saleid"),
                                          QStringLiteral("1=1"), {}},
                             1, state));
        QCOMPARE(iRecCount, 7);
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
