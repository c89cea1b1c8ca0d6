// Data access on real keyed files: the query runner, keys and numbering, the writers, the
// password change, the schema upgrade and the error log.
#include "ErrorLogText.h"
#include "TestSupport.h"

#include "core/DataAccess.h"
#include "data/Schemas.h"
#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "platform/db/Database.h"
#include "platform/db/SqlDialect.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <sodium.h>

using vdb::Connection;
using vdb::MemTable;

namespace {

// Runs one statement with bound parameters on the data file, through a connection local to the
// call.
void exec(const QString &sql, const vdb::Params &p = {})
{
    Connection c(sConDefData);
    c.exec(sql, p);
}

// Returns the first column of the first row of a query on the data file.
QVariant scalar(const QString &sql, const vdb::Params &p = {})
{
    Connection c(sConDefData);
    return c.scalar(sql, p);
}

// n customers with keys 1000.. so they follow any shipped rows
void addCustomers(int n)
{
    // All n inserts go in one transaction. Names 客户0.., codes T0.. and keys follow the index, with
    // customerflag 1, providerflag 0 and useflag 0.
    Connection c(sConDefData);
    c.begin();
    for (int i = 0; i < n; ++i)
        c.exec(QStringLiteral("insert into aa_company(companyid,name,tablecode,customerflag,providerflag,useflag) values(?,?,?,1,0,0)"),
               {1000 + i, QStringLiteral("客户%1").arg(i), QStringLiteral("T%1").arg(i)});
    c.commit();
}

// Rewrites the numbering rule of xt_billconfig for bill kind kind, with booleans stored as 1 or 0.
// The length of startno sets the serial width, as numberingRules checks.
void setRule(int kind, const QString &mark, const QString &codetype, const QString &sep, const QString &startno,
             bool dateSep, bool notype, bool dept = false)
{
    exec(QStringLiteral("update xt_billconfig set billmark=?,codetype=?,separator=?,startno=?,dateseparator=?,notype=?,departmentlimit=? where billconfigid=?"),
         {mark, codetype, sep, startno, dateSep ? 1 : 0, notype ? 1 : 0, dept ? 1 : 0, kind});
}

// NewBillCode needs an open connection; this opens one on the data file for each call.
QString newCode(int kind)
{
    Connection c(sConDefData);
    return NewBillCode(kind, c);
}

// Adds a sale bill dated today for company 1; its code is what the kind-4 numbering tests read.
void addSale(int id, const QString &code)
{
    exec(QStringLiteral("insert into ss_sale(saleid,billcode,companyid,billdate) values(?,?,1,?)"),
         {id, code, QDate::currentDate()});
}

} // namespace

// Each test gets a fresh TestProgramDir, created in init and dropped in cleanup, so inserts and
// rule changes never carry over from one test or data row to the next. Globals such as iAppDbVer,
// iOperStaffId and sOperDept are set back by hand.
class TestDataAccess : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        dir.reset(new TestProgramDir());
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        // Thirty rows a page; the expected page counts below rest on this.
        iPageSize = 30;
    }
    void cleanup() { dir.reset(); }

    // ---- query runner ----
    void pagedCounts_data()
    {
        // Rows, requested page, expected page count and rows on that page. With 30 a page, 61 rows
        // make 3 pages and the third holds one row; a page past the end returns the last page
        // instead of nothing.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("onPage");
        QTest::newRow("empty") << 0 << 1 << 0 << 0;
        QTest::newRow("30 rows") << 30 << 1 << 1 << 30;
        QTest::newRow("31 rows, page 2") << 31 << 2 << 2 << 1;
        QTest::newRow("61 rows, page 3") << 61 << 3 << 3 << 1;
        QTest::newRow("61 rows, page 2") << 61 << 2 << 3 << 30;
        QTest::newRow("page past the end") << 61 << 9 << 3 << 1;
    }
    // In paged mode RunQuery fills t and also sets the globals iRecCount and iPageCount. The
    // customers are emptied first, so only the added rows count.
    void pagedCounts()
    {
        QFETCH(int, rows);
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(int, onPage);
        exec(QStringLiteral("delete from aa_company"));
        addCustomers(rows);
        MemTable t;
        RunQuery(t, qmPaged, sFromCustomer, sFldCustomer, QStringLiteral("companyid asc"), 0, QStringLiteral("companyid"), page,
                 QStringLiteral("customerflag=1"));
        QCOMPARE(iRecCount, rows);
        QCOMPARE(iPageCount, pages);
        QCOMPARE(t.rowCount(), onPage);
        if (rows > 0 && page > pages) {
            // past the end: the last row, not nothing
            QCOMPARE(t.value(0, QStringLiteral("companyid")).toInt(), 1000 + rows - 1);
        }
        // Ascending, page 2 of 61 starts at the 31st key, 1000+30.
        if (rows == 61 && page == 2)
            QCOMPARE(t.value(0, QStringLiteral("companyid")).toInt(), 1030);
    }

    // Search text built with LikeText and kLikeEscape matches itself literally through the
    // query runner (the paged list and its count) on the keyed file; the dialect keeps the
    // backslash and the escape clause.
    void literalLikeSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("found");
        QTest::newRow("percent") << "%" << QList<int>{1};
        QTest::newRow("underscore") << "_" << QList<int>{2};
        QTest::newRow("backslash") << "\\" << QList<int>{4};
        QTest::newRow("apostrophe") << "'" << QList<int>{5};
        QTest::newRow("plain letter") << "a" << QList<int>{1, 2, 3, 4, 5};
        // Once both characters are taken literally, '%_' appears in no name, so nothing is found.
        QTest::newRow("percent and underscore") << "%_" << QList<int>{};
    }
    void literalLikeSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, found);
        exec(QStringLiteral("delete from aa_company"));
        // Five names with one special character each; the typed text is searched for anywhere in
        // the name.
        const QStringList names{QStringLiteral("a%b"), QStringLiteral("a_b"), QStringLiteral("axb"), QStringLiteral("a\\b"),
                                QStringLiteral("a'b")};
        for (int i = 0; i < names.size(); ++i)
            exec(QStringLiteral("insert into aa_company(companyid,name,customerflag) values(?,?,1)"), {i + 1, names[i]});
        const QString where = QStringLiteral("a.name like '%") + LikeText(typed) + QStringLiteral("%'") + kLikeEscape;
        QVERIFY(vdb::translateSql(QStringLiteral("select * from aa_company a where ") + where).contains(where));
        MemTable t;
        RunQuery(t, qmPaged, sFromCustomer, sFldCustomer, QStringLiteral("companyid asc"), 0, QStringLiteral("companyid"), 1,
                 where);
        QList<int> got;
        for (int r = 0; r < t.rowCount(); ++r)
            got << t.value(r, QStringLiteral("companyid")).toInt();
        QCOMPARE(got, found);
        // The count comes from the same condition as the rows, so it must agree with what was
        // found.
        QCOMPARE(iRecCount, int(found.size()));
    }

    // Descending, with the condition's parameter bound. Of 61 customers, 11 names start with 客户1
    // and fit on one page, the highest key 1019 first.
    void pagedDescendingAndParams()
    {
        exec(QStringLiteral("delete from aa_company"));
        addCustomers(61);
        MemTable t;
        RunQuery(t, qmPaged, QStringLiteral("aa_company"), QStringLiteral("*"), QStringLiteral("companyid desc"), 1,
                 QStringLiteral("companyid"), 1, QStringLiteral("name like ?"), {QStringLiteral("客户1%")});
        QCOMPARE(iRecCount, 11);   // 客户1, 客户10..客户19
        QCOMPARE(t.rowCount(), 11);
        QCOMPARE(t.value(0, QStringLiteral("companyid")).toInt(), 1019);
    }

    // A page size of 0 is not used as it is: 31 rows give 30 on the first page and 2 pages, as
    // with 30 a page.
    void pageSizeBelowOne()
    {
        exec(QStringLiteral("delete from aa_company"));
        addCustomers(31);
        iPageSize = 0;
        MemTable t;
        RunQuery(t, qmPaged, QStringLiteral("aa_company"), QStringLiteral("*"), QStringLiteral("companyid asc"), 0,
                 QStringLiteral("companyid"), 1, QString());
        QCOMPARE(t.rowCount(), 30);
        QCOMPARE(iPageCount, 2);
    }

    // qmOrdered counts the rows it returned (1 for top 1) as one page. qmUnordered and
    // qmOrderedNoCount leave both counts at 0. With no condition the built statement still carries
    // where 1=1.
    void otherModes()
    {
        exec(QStringLiteral("delete from aa_company"));
        addCustomers(3);
        MemTable t;
        RunQuery(t, qmOrdered, QStringLiteral("aa_company"), QStringLiteral("top 1 name"), QStringLiteral("companyid desc"), 0,
                 QString(), 1, QString());
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(t.asString(QStringLiteral("name")), QStringLiteral("客户2"));
        QCOMPARE(iRecCount, 1);
        QCOMPARE(iPageCount, 1);
        RunQuery(t, qmUnordered, QStringLiteral("aa_company"), QStringLiteral("*"), QString(), 0, QString(), 1, QString());
        QCOMPARE(t.rowCount(), 3);
        QCOMPARE(iRecCount, 0);
        QCOMPARE(iPageCount, 0);
        RunQuery(t, qmOrderedNoCount, QStringLiteral("aa_company"), QStringLiteral("*"), QStringLiteral("companyid"), 0,
                 QString(), 1, QString());
        QCOMPARE(t.rowCount(), 3);
        QCOMPARE(iRecCount, 0);
        QCOMPARE(BuildQuerySql(qmUnordered, QStringLiteral("t"), QStringLiteral("*"), QString(), 0, QString(), 1, QString()),
                 QStringLiteral("select * from t where 1=1"));
    }

    // A query on a missing table leaves t inactive and empty. It writes code A_10000 and the full
    // statement, in parentheses, to the error log, with a full-width colon after each key.
    void failingQueryIsLogged()
    {
        MemTable t;
        RunQuery(t, qmOrdered, QStringLiteral("no_such_table"), QStringLiteral("*"), QStringLiteral("x"), 0, QString(), 1,
                 QString());
        QVERIFY(!t.active());
        QCOMPARE(t.rowCount(), 0);
        const QString log = errorLogText();
        QVERIFY(log.contains(QStringLiteral("code\uFF1AA_10000")));
        QVERIFY(log.contains(QStringLiteral("(select * from no_such_table where 1=1 order by x)")));
    }

    // ---- error log ----
    void errorLogBytes()
    {
        // Starts with no log folder, so the file holds only these two entries.
        QDir(AppFile(QStringLiteral("ErrorLog"))).removeRecursively();
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10001"), QStringLiteral("第一\r\n行"));
        WriteErrorLog(0, 7, -1, QStringLiteral("U_10000"), QStringLiteral("x"));
        QFile f(ErrorLogPath());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray b = f.readAll();
        // One entry is tab-separated key/value pairs joined by full-width colons, with the time in
        // brackets. The message keeps its own CRLF, and the entry ends in CRLF.
        const QString t1 = ErrorLogEntryText(0, -1, 0, QStringLiteral("A_10001"), QStringLiteral("第一\r\n行"), QStringLiteral("T"));
        QVERIFY(t1.startsWith(QStringLiteral("opflag\uFF1A0\tactid\uFF1A-1\topid\uFF1A0\toptime\uFF1A[T]\tcode\uFF1AA_10001\tmsg\uFF1A第一\r\n行\r\n")));
        // The file is UTF-16 little-endian, and each entry starts with its own FF FE mark.
        QCOMPARE(uchar(b[0]), uchar(0xFF));
        QCOMPARE(uchar(b[1]), uchar(0xFE));
        // second entry also starts with its own mark
        const int firstLen = 2 + 2 * ErrorLogEntryText(0, -1, 0, QStringLiteral("A_10001"), QStringLiteral("第一\r\n行"),
                                                       QStringLiteral("2000-01-01 00:00:00")).size();
        QCOMPARE(uchar(b[firstLen]), uchar(0xFF));
        QCOMPARE(uchar(b[firstLen + 1]), uchar(0xFE));
        // A negative opid is written as it is, -1.
        QVERIFY(errorLogText().contains(QStringLiteral("actid\uFF1A7\topid\uFF1A-1")));
    }

    // DeleteTmpDir removes Tmp with its nested folders and files; a second call with nothing there
    // must not fail.
    void deleteTmpDir()
    {
        QDir().mkpath(AppFile(QStringLiteral("Tmp/a/b")));
        QFile f(AppFile(QStringLiteral("Tmp/a/b/x.txt")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        DeleteTmpDir();
        QVERIFY(!QFileInfo::exists(AppFile(QStringLiteral("Tmp"))));
        DeleteTmpDir();   // nothing there: nothing happens
    }

    // ---- keys ----
    void tableKeys()
    {
        // NextTableKey works in the caller's transaction. A table never seen starts at 1, and
        // rolling back returns the counter, so the next key is 1 again; after commit xt_tablekey
        // keeps maxkey 1.
        Connection c(sConDefData);
        c.begin();
        QCOMPARE(NextTableKey(c, QStringLiteral("zz_new")), 1);
        QCOMPARE(NextTableKey(c, QStringLiteral("zz_new")), 2);
        c.rollback();
        c.begin();
        QCOMPARE(NextTableKey(c, QStringLiteral("zz_new")), 1);   // the rollback gave the keys back
        c.commit();
        QCOMPARE(scalar(QStringLiteral("select maxkey from xt_tablekey where tablename='zz_new'")).toInt(), 1);
    }

    // ---- numbering ----
    void numberingRules_data()
    {
        // The code type picks the date parts and their order: 年 year, 月 month, 日 day, or 自定义 for
        // none. The separator follows the mark and, with dateSep, also comes between and after the
        // date parts; for example 年月 with '-' gives YW-yyyyMM- without dateSep and YW-yyyy-MM-
        // with it.
        QTest::addColumn<QString>("codetype");
        QTest::addColumn<QString>("sep");
        QTest::addColumn<QString>("startno");
        QTest::addColumn<bool>("dateSep");
        QTest::addColumn<QString>("expectedPrefix");
        QTest::addColumn<QString>("expectedSerial");
        const QDate d = QDate::currentDate();
        const QString y = d.toString(QStringLiteral("yyyy")), m = d.toString(QStringLiteral("MM")), dd = d.toString(QStringLiteral("dd"));
        QTest::newRow("年月") << "年月" << "-" << "0001" << false << "YW-" + y + m + "-" << "0001";
        QTest::newRow("年月 with date separator") << "年月" << "-" << "0001" << true << "YW-" + y + "-" + m + "-" << "0001";
        QTest::newRow("年") << "年" << "" << "001" << false << "YW" + y << "001";
        QTest::newRow("月年") << "月年" << "/" << "01" << true << "YW/" + m + "/" + y + "/" << "01";
        QTest::newRow("年月日") << "年月日" << "" << "0001" << false << "YW" + y + m + dd << "0001";
        QTest::newRow("月日年") << "月日年" << "." << "1" << true << "YW." + m + "." + dd + "." + y + "." << "1";
        QTest::newRow("自定义") << "自定义" << "-" << "00001" << false << "YW-" << "00001";
    }
    void numberingRules()
    {
        QFETCH(QString, codetype);
        QFETCH(QString, sep);
        QFETCH(QString, startno);
        QFETCH(bool, dateSep);
        QFETCH(QString, expectedPrefix);
        QFETCH(QString, expectedSerial);
        // Once a bill carries the first code, the next one has serial 2 in the same width.
        exec(QStringLiteral("delete from ss_sale"));
        setRule(4, QStringLiteral("YW"), codetype, sep, startno, dateSep, true);
        QCOMPARE(newCode(4), expectedPrefix + expectedSerial);
        addSale(1, expectedPrefix + expectedSerial);
        const QString second = expectedPrefix + FormatSerial(startno.size(), 2);
        QCOMPARE(newCode(4), second);
    }

    // Without notype the serial continues from the existing YW code even under another month, so
    // YW-190001-0012 leads to 0013 under today's prefix.
    void numberingSerialRunsAcrossMonthsWithoutNotype()
    {
        exec(QStringLiteral("delete from ss_sale"));
        setRule(4, QStringLiteral("YW"), QStringLiteral("年月"), QStringLiteral("-"), QStringLiteral("0001"), false, false);
        addSale(1, QStringLiteral("YW-190001-0012"));
        const QString prefix = QStringLiteral("YW-") + QDate::currentDate().toString(QStringLiteral("yyyyMM")) + QLatin1Char('-');
        QCOMPARE(newCode(4), prefix + QStringLiteral("0013"));
        setRule(4, QStringLiteral("YW"), QStringLiteral("年月"), QStringLiteral("-"), QStringLiteral("0001"), false, true);
        QCOMPARE(newCode(4), prefix + QStringLiteral("0001"));   // notype: restarts for a new prefix
    }

    // All codes here have the prefix YW- with notype, so only the number after the prefix decides.
    void numberingMendedFaults()
    {
        exec(QStringLiteral("delete from ss_sale"));
        setRule(4, QStringLiteral("YW"), QStringLiteral("自定义"), QStringLiteral("-"), QStringLiteral("0001"), false, true);
        addSale(1, QStringLiteral("YW-9999"));
        QCOMPARE(newCode(4), QStringLiteral("YW-10000"));            // outgrows its width, keeps counting
        addSale(2, QStringLiteral("YW-10000"));
        QCOMPARE(newCode(4), QStringLiteral("YW-10001"));            // found numerically, never repeats
        addSale(3, QStringLiteral("YW-0050A"));                       // ends in a letter: passed over
        QCOMPARE(newCode(4), QStringLiteral("YW-10001"));
        addSale(4, QStringLiteral("XX-99999"));                       // another prefix does not count
        QCOMPARE(newCode(4), QStringLiteral("YW-10001"));
    }

    // Kinds 2 and 5 both number aa_company with the mark KH. The row KH007 has only providerflag
    // set, so kind 2 starts at 001 while kind 5 continues at 008.
    void numberingPartnerKindsAndDepartment()
    {
        exec(QStringLiteral("delete from aa_company"));
        setRule(2, QStringLiteral("KH"), QStringLiteral("自定义"), QString(), QStringLiteral("001"), false, true);
        setRule(5, QStringLiteral("KH"), QStringLiteral("自定义"), QString(), QStringLiteral("001"), false, true);
        exec(QStringLiteral("insert into aa_company(companyid,name,tablecode,customerflag,providerflag) values(1,'a','KH007',0,1)"));
        QCOMPARE(newCode(2), QStringLiteral("KH001"));   // suppliers don't count for customers
        QCOMPARE(newCode(5), QStringLiteral("KH008"));

        // With the department flag on, the mark of the operator's department (BJ from
        // aa_department) comes first, joined by the separator. With no operator department the
        // code has no department part.
        exec(QStringLiteral("delete from aa_department"));
        exec(QStringLiteral("insert into aa_department(departmentid,name,billmark,useflag) values(99,?,'BJ',0)"),
             {QStringLiteral("O'Neil部")});
        setRule(4, QStringLiteral("YW"), QStringLiteral("自定义"), QStringLiteral("-"), QStringLiteral("01"), true, true, true);
        sOperDept = QStringLiteral("O'Neil部");   // an apostrophe in the name changes no statement
        QCOMPARE(newCode(4), QStringLiteral("BJ-YW-01"));
        sOperDept.clear();
        QCOMPARE(newCode(4), QStringLiteral("YW-01"));
    }

    // An unknown kind gives an empty code. ParseCodeTail gives -1 for the width text x, 12 for
    // AB12 and 0 for A1 with width 4. PadNumber pads to the pattern's length but never cuts 12345,
    // and FormatSerial(1, 10) gives 10.
    void numberingFailsEmpty()
    {
        Connection c(sConDefData);
        QCOMPARE(NewBillCode(77, c), QString());
        QCOMPARE(ParseCodeTail(QStringLiteral("AB12"), QStringLiteral("x")), -1);
        QCOMPARE(ParseCodeTail(QStringLiteral("AB12"), QStringLiteral("4")), 12);
        QCOMPARE(ParseCodeTail(QStringLiteral("A1"), QStringLiteral("4")), 0);
        QCOMPARE(PadNumber(QStringLiteral("0000"), 7), QStringLiteral("0007"));
        QCOMPARE(PadNumber(QStringLiteral("00"), 12345), QStringLiteral("12345"));
        QCOMPARE(FormatSerial(1, 10), QStringLiteral("10"));
        QVERIFY(!NewBillCodeStandalone(4).isEmpty());
    }

    // ---- writers ----
    void insertDuplicateAndReload()
    {
        // InsertRecord returns an empty text on success and reloads the new row into t. The
        // apostrophes in the name go through QuoteSql, both in the values and in the duplicate
        // condition.
        MemTable t;
        QString r = InsertRecord(1, &t, QStringLiteral("aa_unit"), QStringLiteral("name,namecode"),
                                 QStringLiteral("'") + QuoteSql(QStringLiteral("O'Brien's 尺")) + QStringLiteral("','OBC'"),
                                 QStringLiteral("name='") + QuoteSql(QStringLiteral("O'Brien's 尺")) + QLatin1Char('\''),
                                 QStringLiteral("单位名称"), QStringLiteral("unitid"), 0, 0, 0, QStringLiteral("aa_unit"),
                                 QStringLiteral("*"));
        QCOMPARE(r, QString());
        QCOMPARE(t.rowCount(), 1);
        QCOMPARE(t.asString(QStringLiteral("name")), QStringLiteral("O'Brien's 尺"));
        // The duplicate condition finds the first row, so the insert is refused with the label
        // followed by 重复！.
        r = InsertRecord(1, &t, QStringLiteral("aa_unit"), QStringLiteral("name"), QStringLiteral("'x'"),
                         QStringLiteral("name='") + QuoteSql(QStringLiteral("O'Brien's 尺")) + QLatin1Char('\''),
                         QStringLiteral("单位名称"), QStringLiteral("unitid"), 0, 0, 0, QStringLiteral("aa_unit"), QStringLiteral("*"));
        QCOMPARE(r, QStringLiteral("单位名称重复！"));
        // a single-row table refuses a second row with an empty duplicate condition
        r = InsertRecord(0, nullptr, QStringLiteral("xt_userinfo"), QStringLiteral("username"), QStringLiteral("'x'"),
                         QString(), QStringLiteral("公司名称"), QStringLiteral("userinfoid"), 0, 0, 0, QString(), QString());
        QCOMPARE(r, QStringLiteral("公司名称重复！"));
    }

    // The first insert also takes the goods code CP0001 from rule 1. The second names a column
    // that does not exist: it returns 保存失败！, empties t, logs A_10001 and leaves aa_goods' maxkey
    // unchanged, so the failed insert used no key.
    void insertWithCodeAndFailureGivesKeyBack()
    {
        setRule(1, QStringLiteral("CP"), QStringLiteral("自定义"), QString(), QStringLiteral("0001"), false, true);
        exec(QStringLiteral("delete from aa_goods"));
        MemTable t;
        QString r = InsertRecord(1, &t, QStringLiteral("aa_goods"), QStringLiteral("name,tablecode"), QStringLiteral("'海报'"),
                                 QStringLiteral("name='海报'"), QStringLiteral("产品名称"), QStringLiteral("goodsid"), 1, 1, 0,
                                 QStringLiteral("aa_goods"), QStringLiteral("*"));
        QCOMPARE(r, QString());
        QCOMPARE(t.asString(QStringLiteral("tablecode")), QStringLiteral("CP0001"));
        const int before = scalar(QStringLiteral("select maxkey from xt_tablekey where tablename='aa_goods'")).toInt();
        r = InsertRecord(1, &t, QStringLiteral("aa_goods"), QStringLiteral("name,no_such_column"), QStringLiteral("'x','y'"),
                         QStringLiteral("name='x'"), QStringLiteral("产品名称"), QStringLiteral("goodsid"), 0, 0, 0,
                         QStringLiteral("aa_goods"), QStringLiteral("*"));
        QCOMPARE(r, QStringLiteral("保存失败！"));
        QCOMPARE(t.rowCount(), 0);
        QCOMPARE(scalar(QStringLiteral("select maxkey from xt_tablekey where tablename='aa_goods'")).toInt(), before);
        QVERIFY(errorLogText().contains(QStringLiteral("A_10001")));
    }

    // Unit 5 does not exist, so its save is refused as missing. Renaming unit 1 to 张 is refused as
    // already existing, because unit 2 has that name. For pr_printcfg the message says 样式 instead
    // of 资料.
    void updateChecks()
    {
        exec(QStringLiteral("delete from aa_unit"));
        exec(QStringLiteral("insert into aa_unit(unitid,name) values(1,'米'),(2,'张')"));
        QCOMPARE(UpdateRecord(0, nullptr, QStringLiteral("aa_unit"), QStringLiteral("name='个'"), QStringLiteral("unitid=5"),
                              QStringLiteral("unitid<0"), QStringLiteral("unitid=5"), QString(), QStringLiteral("unitid"), QString()),
                 QStringLiteral("保存失败！该资料不存在！"));
        QCOMPARE(UpdateRecord(0, nullptr, QStringLiteral("aa_unit"), QStringLiteral("name='张'"), QStringLiteral("unitid=1"),
                              QStringLiteral("name='张'"), QStringLiteral("unitid=1"), QString(), QStringLiteral("unitid"), QString()),
                 QStringLiteral("保存失败！该资料已存在！"));
        QCOMPARE(UpdateRecord(0, nullptr, QStringLiteral("pr_printcfg"), QStringLiteral("remark=''"), QStringLiteral("printcfgid=-5"),
                              QStringLiteral("printcfgid<0"), QStringLiteral("printcfgid=-5"), QString(), QStringLiteral("printcfgid"), QString()),
                 QStringLiteral("保存失败！该样式不存在！"));
        // an empty update condition never updates the whole table
        QCOMPARE(UpdateRecord(0, nullptr, QStringLiteral("aa_unit"), QStringLiteral("name='x'"), QString(),
                              QStringLiteral("unitid<0"), QString(), QString(), QStringLiteral("unitid"), QString()),
                 QStringLiteral("保存失败！"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_unit where name='x'")).toInt(), 0);
        MemTable t;
        // With t given, the updated row is reloaded into it.
        QCOMPARE(UpdateRecord(1, &t, QStringLiteral("aa_unit"), QStringLiteral("name='平方米'"), QStringLiteral("unitid=1"),
                              QStringLiteral("name='平方米'"), QStringLiteral("unitid=1"), QStringLiteral("aa_unit"),
                              QStringLiteral("unitid"), QStringLiteral("*")),
                 QString());
        QCOMPARE(t.asString(QStringLiteral("name")), QStringLiteral("平方米"));
    }

    // Each row adds a reference to company 7 from a sale, outsourcing or charge bill; the refusal
    // names that kind of bill.
    void deleteChecks_data()
    {
        QTest::addColumn<QString>("refTable");
        QTest::addColumn<QString>("message");
        QTest::newRow("sale") << "insert into ss_sale(saleid,companyid) values(50,7)" << "该客户/外协已被业务单据引用，不能删除！";
        QTest::newRow("outsourcing") << "insert into ot_out(outid,companyid) values(50,7)" << "该客户/外协已被外协单据引用，不能删除！";
        QTest::newRow("charge") << "insert into ac_charge(chargeid,companyid) values(50,7)" << "该客户/外协已被收付款单据引用，不能删除！";
    }
    void deleteChecks()
    {
        QFETCH(QString, refTable);
        QFETCH(QString, message);
        exec(QStringLiteral("insert into aa_company(companyid,name,customerflag) values(7,'甲',1)"));
        exec(refTable);
        // The referenced company stays, and an empty condition is refused without deleting any
        // row.
        QCOMPARE(DeleteRecord(QStringLiteral("aa_company"), QStringLiteral("companyid=7")), message);
        QCOMPARE(scalar(QStringLiteral("select count(*) from aa_company where companyid=7")).toInt(), 1);
        QVERIFY(!errorLogText().contains(QStringLiteral("A_10003")));   // a refusal is not logged
        QCOMPARE(DeleteRecord(QStringLiteral("aa_company"), QString()), QStringLiteral("删除失败！"));
        QVERIFY(scalar(QStringLiteral("select count(*) from aa_company")).toInt() >= 1);
    }

    // ---- passwords ----
    void changePassword()
    {
        // Rows 900 and 902 share the name O'Hara, and 901 has a null password. Each ChangePassword
        // call gives the staff key; its first argument is the mode of the call.
        exec(QStringLiteral("insert into aa_staff(staffid,name,loginflag,useflag,loginpwd) values(900,?,1,0,?)"),
             {QStringLiteral("O'Hara"), HashPassword(QStringLiteral("old"))});
        exec(QStringLiteral("insert into aa_staff(staffid,name,loginflag,useflag,loginpwd) values(901,'无密码',1,0,null)"));
        // A namesake's password is never the one changed: the row is the operator's own.
        exec(QStringLiteral("insert into aa_staff(staffid,name,loginflag,useflag,loginpwd) values(902,?,1,0,?)"),
             {QStringLiteral("O'Hara"), HashPassword(QStringLiteral("other"))});
        QCOMPARE(ChangePassword(2, QStringLiteral("bad"), QStringLiteral("new"), 900), QStringLiteral("旧密码错误！"));
        QCOMPARE(ChangePassword(2, QStringLiteral("old"), QStringLiteral("new"), 900), QString());
        QVERIFY(VerifyPassword(scalar(QStringLiteral("select loginpwd from aa_staff where staffid=902")).toString(),
                               QStringLiteral("other")));
        // What is stored is a hash that verifies the new password, not the password text.
        const QString stored = scalar(QStringLiteral("select loginpwd from aa_staff where staffid=900")).toString();
        QVERIFY(stored != QStringLiteral("new"));
        QVERIFY(VerifyPassword(stored, QStringLiteral("new")));
        QVERIFY(!VerifyPassword(stored, QStringLiteral("old")));
        // a missing password is an empty one: any other old password is refused
        QCOMPARE(ChangePassword(2, QStringLiteral("whatever"), QStringLiteral("x"), 901), QStringLiteral("旧密码错误！"));
        // An empty old password matches the null one, and the new password x is then stored.
        QCOMPARE(ChangePassword(2, QString(), QStringLiteral("x"), 901), QString());
        // Clearing asks for the old password too.
        QCOMPARE(ChangePassword(0, QString(), QString(), 900), QStringLiteral("旧密码错误！"));
        QCOMPARE(ChangePassword(1, QStringLiteral("old"), QString(), 900), QStringLiteral("旧密码错误！"));
        QVERIFY(VerifyPassword(scalar(QStringLiteral("select loginpwd from aa_staff where staffid=900")).toString(),
                               QStringLiteral("new")));
        QCOMPARE(ChangePassword(1, QStringLiteral("new"), QString(), 900), QString());
        QVERIFY(VerifyPassword(scalar(QStringLiteral("select loginpwd from aa_staff where staffid=900")).toString(), QString()));
        // The operator's state comes first: one deleted or stopped is told so, whatever he typed.
        iOperStaffId = 903;
        sOperName = QStringLiteral("走了");
        QCOMPARE(ChangePassword(0, QString(), QString(), 903), OperatorGoneText(QStringLiteral("走了")));
        exec(QStringLiteral("update aa_staff set loginflag=0 where staffid=901"));
        QCOMPARE(ChangePassword(2, QStringLiteral("x"), QStringLiteral("y"), 901), OperatorGoneText(QStringLiteral("无密码")));
        exec(QStringLiteral("update aa_staff set loginflag=1,useflag=1 where staffid=901"));
        QCOMPARE(ChangePassword(2, QStringLiteral("x"), QStringLiteral("y"), 901), OperatorGoneText(QStringLiteral("无密码")));
        QVERIFY(VerifyPassword(scalar(QStringLiteral("select loginpwd from aa_staff where staffid=901")).toString(),
                               QStringLiteral("x")));
        // Clears the signed-in operator for the tests after; no password text may reach the error
        // log.
        iOperStaffId = 0;
        QVERIFY(!errorLogText().contains(QStringLiteral("old")));
    }

    // A stored hash of other parameters than the program's is refused without being
    // computed, even for the right password: its parameters could ask any memory and time.
    void foreignHashParametersAreRefused_data()
    {
        // Hash strings made by libsodium at chosen passes and memory. Only the program's
        // interactive limits give the PasswordHashPrefix and verify.
        QTest::addColumn<qulonglong>("passes");
        QTest::addColumn<qulonglong>("memory");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the program's own") << qulonglong(crypto_pwhash_OPSLIMIT_INTERACTIVE)
                                           << qulonglong(crypto_pwhash_MEMLIMIT_INTERACTIVE) << true;
        QTest::newRow("more passes") << qulonglong(crypto_pwhash_OPSLIMIT_INTERACTIVE + 1)
                                     << qulonglong(crypto_pwhash_MEMLIMIT_INTERACTIVE) << false;
        QTest::newRow("less memory") << qulonglong(crypto_pwhash_OPSLIMIT_INTERACTIVE) << qulonglong(8192 * 1024) << false;
    }
    void foreignHashParametersAreRefused()
    {
        QFETCH(qulonglong, passes);
        QFETCH(qulonglong, memory);
        QFETCH(bool, accepted);
        QVERIFY(sodium_init() >= 0);
        // crypto_pwhash_STRBYTES is the buffer size crypto_pwhash_str needs, terminator included;
        // the call returns 0 on success.
        char out[crypto_pwhash_STRBYTES];
        QCOMPARE(crypto_pwhash_str(out, "pw", 2, passes, size_t(memory)), 0);
        const QString stored = QString::fromLatin1(out);
        QCOMPARE(stored.startsWith(PasswordHashPrefix()), accepted);
        QCOMPARE(VerifyPassword(stored, QStringLiteral("pw")), accepted);
        QVERIFY(HashPassword(QStringLiteral("pw")).startsWith(PasswordHashPrefix()));
        // A fresh hash always fits within kLongestPasswordHash.
        QVERIFY(HashPassword(QStringLiteral("pw")).size() <= kLongestPasswordHash);
        // the parameters of the hostile file, never computed
        QVERIFY(!VerifyPassword(QStringLiteral("$argon2id$v=19$m=1048576,t=30,p=1$c2FsdHNhbHQ$aGFzaA"), QStringLiteral("pw")));
    }

    // ---- schema upgrade ----
    void upgradeBringsFileUp()
    {
        // The program is at version 3 and the file at 1. The same five rows go into detaildb of
        // the update file and into own, including an empty statement at version 3.
        iAppDbVer = 3;
        exec(QStringLiteral("update xt_accountset set cfgvalues='1' where typeflag=1 and cfgkey='dbver'"));
        QVector<vdata::UpgradeStatement> own;
        {
            Connection u(sConDefUpdate);
            u.exec(QStringLiteral("delete from detaildb"));
            const char *rows[][4] = {
                {"1", "create table zz_a(x integer)", "1", "2"},
                {"2", "insert into zz_a(x) values(1)", "0", "2"},
                {"3", "", "1", "3"},
                {"4", "alter table zz_a add column y text", "1", "3"},
                {"5", "update zz_a set y='v3'", "0", "3"},
            };
            for (auto &r : rows) {
                u.exec(QStringLiteral("insert into detaildb(recid,content,flag,versionno) values(?,?,?,?)"),
                       {QString::fromUtf8(r[0]).toInt(), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]).toInt(),
                        QString::fromUtf8(r[3]).toInt()});
                own.append({QString::fromUtf8(r[0]).toLongLong(), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]).toInt(),
                            QString::fromUtf8(r[3]).toInt()});
            }
        }
        UpgradeDatabaseSchema(own);   // these statements as the program's own
        // A clean upgrade writes no error log. dbver becomes 3, and the version-3 update has
        // reached zz_a.
        QVERIFY2(!QFileInfo::exists(ErrorLogPath()), qPrintable(errorLogText()));
        QCOMPARE(scalar(QStringLiteral("select cfgvalues from xt_accountset where cfgkey='dbver'")).toString(), QStringLiteral("3"));
        QCOMPARE(scalar(QStringLiteral("select y from zz_a")).toString(), QStringLiteral("v3"));
        // iAppDbVer is global, so it is set back for the following tests.
        iAppDbVer = 1;
    }

    // The second statement of version 2 fails and the whole upgrade is undone: dbver stays 1 and
    // zz_b does not exist. The log gets U_10001 with actid 2 and opid -1.
    void failedUpgradeLeavesFileUntouched()
    {
        iAppDbVer = 2;
        exec(QStringLiteral("update xt_accountset set cfgvalues='1' where typeflag=1 and cfgkey='dbver'"));
        {
            Connection u(sConDefUpdate);
            u.exec(QStringLiteral("delete from detaildb"));
            u.exec(QStringLiteral("insert into detaildb(recid,content,flag,versionno) values(1,'create table zz_b(x integer)',1,2)"));
            u.exec(QStringLiteral("insert into detaildb(recid,content,flag,versionno) values(2,'insert into no_table values(1)',0,2)"));
        }
        // these statements as the program's own
        UpgradeDatabaseSchema({{1, QStringLiteral("create table zz_b(x integer)"), 1, 2},
                               {2, QStringLiteral("insert into no_table values(1)"), 0, 2}});
        QCOMPARE(scalar(QStringLiteral("select cfgvalues from xt_accountset where cfgkey='dbver'")).toString(), QStringLiteral("1"));
        QCOMPARE(scalar(QStringLiteral("select count(*) from sqlite_master where name='zz_b'")).toInt(), 0);
        const QString log = errorLogText();
        QVERIFY(log.contains(QStringLiteral("actid\uFF1A2\topid\uFF1A-1")));
        QVERIFY(log.contains(QStringLiteral("U_10001")));
        iAppDbVer = 1;
    }

    // With no dbver row, the upgrade does nothing, even for a newer program version, and logs
    // nothing.
    void noDbverRowDoesNothing()
    {
        exec(QStringLiteral("delete from xt_accountset where cfgkey='dbver'"));
        iAppDbVer = 5;
        UpgradeDatabaseSchema();
        iAppDbVer = 1;
        QVERIFY(!QFileInfo::exists(ErrorLogPath()));
    }

private:
    // Owned per test: init creates it and cleanup destroys it.
    std::unique_ptr<TestProgramDir> dir;
};

QTEST_GUILESS_MAIN(TestDataAccess)
#include "test_dataaccess.moc"
