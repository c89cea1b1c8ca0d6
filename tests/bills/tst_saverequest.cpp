// The save request and its executor on real data files.

#include "BillFixture.h"
#include "BillNumbers.h"
#include "BillTotals.h"
#include "RaceStart.h"
#include "TestSupport.h"

#include "bills/EditStamp.h"

#include <QJsonArray>
#include <QProcess>
#include <QtTest>

#include <cmath>
#include <limits>
#include <atomic>
#include <thread>

using namespace fx;

class TestSaveRequest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<TestProgramDir> dir;
    int customer = 0;
    int supplier = 0;

private slots:
    void init()
    {
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        sOperName = QStringLiteral("张三");
        customer = addPartner(1001, QStringLiteral("客户甲"), true);
        supplier = addPartner(2001, QStringLiteral("外协乙"), false);
    }
    void cleanup() { dir.reset(); }

    // A new bill with two lines and no code: numbered, keyed, logged in one go.
    void newBillIsNumberedKeyedAndLogged()
    {
        const qlonglong saleKey = count(QStringLiteral("select maxkey from xt_tablekey where tablename='ss_sale'")) + 1;
        const Saved s = newBill(true, customer, {{QStringLiteral("A"), 2, 10}, {QStringLiteral("B"), 1, 5.5}});
        QCOMPARE(s.msg, QString());
        QCOMPARE(s.id, saleKey);
        QCOMPARE(s.code, QStringLiteral("YW-") + today8() + QStringLiteral("-0001"));
        vdb::MemTable h = select(QStringLiteral("select * from ss_sale where saleid=?"), {s.id});
        QCOMPARE(h.rowCount(), 1);
        QCOMPARE(h.asString(QStringLiteral("billcode")), s.code);
        QCOMPARE(h.asInt(QStringLiteral("billstate")), 0);
        QCOMPARE(h.asInt(QStringLiteral("printqty")), 0);
        QCOMPARE(h.asString(QStringLiteral("sh_name")), QString());
        QVERIFY(same(h.asDouble(QStringLiteral("balance")), 25.5));
        vdb::MemTable lines = select(QStringLiteral("select saledetailid,saleid,workcontent from ss_saledetail order by saledetailid"));
        QCOMPARE(lines.rowCount(), 2);
        QVERIFY(lines.value(0, 0).toLongLong() != lines.value(1, 0).toLongLong());
        QCOMPARE(lines.value(0, 1).toLongLong(), s.id);
        QCOMPARE(lines.value(1, 1).toLongLong(), s.id);
        QCOMPARE(logRows(s.id, 0), QStringList{QStringLiteral("【新增】单据|") + s.code + QStringLiteral("|0")});
        QCOMPARE(scalar(QStringLiteral("select op_name from xt_log where billid=?"), {s.id}).toString(), QStringLiteral("张三"));

        const Saved s2 = newBill(true, customer, {{QStringLiteral("C"), 1, 1}});
        QCOMPARE(s2.code, QStringLiteral("YW-") + today8() + QStringLiteral("-0002"));
        QCOMPARE(s2.id, s.id + 1);
    }

    // Detail rows are numbered over the whole request, each sort by itself.
    void requestNumbersRunAcrossTables()
    {
        vdb::MemTable c = select(QStringLiteral("select * from aa_goodscprice where goodsid=-1"));
        vdb::MemTable p = select(QStringLiteral("select * from aa_goodspprice where goodsid=-1"));
        for (int i = 0; i < 2; ++i) {
            c.append();
            c.setFieldValue(QStringLiteral("companyid"), customer);
            c.setFieldValue(QStringLiteral("price"), 10.0 + i);
            c.post();
        }
        p.append();
        p.setFieldValue(QStringLiteral("companyid"), supplier);
        p.setFieldValue(QStringLiteral("price"), 7.0);
        p.post();
        MasterFields m;
        m.add(QStringLiteral("name"), QStringLiteral("写真")).add(QStringLiteral("price"), 20.0);
        SaveRequest r;
        r.setMaster(0, 200, 1, QStringLiteral("aa_goods"), m.columns(), m.values(), QStringLiteral("goodsid"), 0,
                    QString(), 1, 2, QStringLiteral("tablecode='CP0001'"));
        AddDetailTable(c, r, 0, QStringLiteral("aa_goodscprice"), QStringLiteral("goodscpriceid"));
        AddDetailTable(p, r, 1, QStringLiteral("aa_goodspprice"), QStringLiteral("goodsppriceid"));
        QCOMPARE(r.value(QStringLiteral("insertcnt0")), QStringLiteral("2"));
        QCOMPARE(r.value(QStringLiteral("insertcnt1")), QStringLiteral("1"));
        QCOMPARE(r.value(QStringLiteral("editcnt0")), QStringLiteral("0"));
        QCOMPARE(r.value(QStringLiteral("delcnt1")), QStringLiteral("0"));
        QVERIFY(r.json.value(QStringLiteral("insertdata0")).isArray());
        QVERIFY(r.json.value(QStringLiteral("insertdata1")).isArray());
        const QJsonArray third = r.json.value(QStringLiteral("insertdata2")).toArray();
        QCOMPARE(third.size(), 5);
        QCOMPARE(third.at(2).toString(), QStringLiteral("goodsppriceid=0"));
        QCOMPARE(third.at(3).toString(), QString());
        QCOMPARE(third.at(4).toString(), QStringLiteral("goodsppriceid"));
        QVERIFY(!r.json.contains(QStringLiteral("insertdata3")));
        QCOMPARE(r.json.value(QStringLiteral("m_billcodde")).toString(), QString());

        const Saved s = run(r);
        QCOMPARE(s.msg, QString());
        QCOMPARE(s.code, QStringLiteral("CP0001"));
        QCOMPARE(count(QStringLiteral("select count(*) from aa_goodscprice where goodsid=?"), {s.id}), 2);
        QCOMPARE(count(QStringLiteral("select count(*) from aa_goodspprice where goodsid=?"), {s.id}), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from xt_log")), 0);   // master records are not logged

        ClearSaveRequest(r);
        QCOMPARE(r.iInsertNo, 0);
        QVERIFY(!r.json.contains(QStringLiteral("insertdata0")));
        QVERIFY(!r.json.contains(QStringLiteral("detailtbname0")));
        QVERIFY(r.json.contains(QStringLiteral("m_tbname")));
    }

    // A bill line without a goods item is refused by the save itself, named by its row among
    // the bill's lines, whether it comes new or is an edited line emptied of its goods item;
    // nothing of the save is kept.
    void lineWithoutGoodsIsRefused_data()
    {
        QTest::addColumn<bool>("sale");
        QTest::addColumn<bool>("edited");
        QTest::newRow("new sale bill") << true << false;
        QTest::newRow("new outsourcing order") << false << false;
        QTest::newRow("edited sale bill") << true << true;
        QTest::newRow("edited outsourcing order") << false << true;
    }
    void lineWithoutGoodsIsRefused()
    {
        QFETCH(bool, sale);
        QFETCH(bool, edited);
        const QString head = sale ? QStringLiteral("ss_sale") : QStringLiteral("ot_out");
        const QString lineTable = sale ? QStringLiteral("ss_saledetail") : QStringLiteral("ot_outdetail");
        const int partner = sale ? customer : supplier;
        qlonglong billId = 0;
        QString code;
        vdb::MemTable t = loadLines(sale, -1);
        if (edited) {
            const Saved s = newBill(sale, partner, {{QStringLiteral("A"), 1, 10}, {QStringLiteral("B"), 2, 5}, {QStringLiteral("C"), 1, 1}});
            QCOMPARE(s.msg, QString());
            billId = s.id;
            code = s.code;
            t = loadLines(sale, billId);
            t.moveTo(1);
            t.edit();
            t.setFieldValue(QStringLiteral("goodsid"), QVariant());
            t.post();
        } else {
            appendLine(t, {QStringLiteral("A"), 1, 10});
            appendLine(t, {QStringLiteral("B"), 2, 5});
            t.moveTo(1);
            t.edit();
            t.setFieldValue(QStringLiteral("goodsid"), QVariant());
            t.post();
        }
        const qlonglong bills = count(QStringLiteral("select count(*) from ") + head);
        const qlonglong logs = count(QStringLiteral("select count(*) from xt_log"));
        const Saved s = run(billRequest(sale, edited ? 2 : 1, billId, code, header(!edited, partner, t, 0), t));
        QCOMPARE(s.msg, NoGoodsLineText(2));
        QCOMPARE(s.msg, QStringLiteral("第2行没有选择产品，请选择产品或删除该行！"));
        QCOMPARE(count(QStringLiteral("select count(*) from ") + head), bills);
        QCOMPARE(count(QStringLiteral("select count(*) from xt_log")), logs);
        QCOMPARE(count(QStringLiteral("select count(*) from ") + lineTable + QStringLiteral(" where coalesce(goodsid,0)<=0")), 0);
    }

    // Deletes run first, then inserts, then updates: an update aimed at the key the insert
    // will draw hits the new row, a delete aimed at it finds nothing.
    void executorRunsDeletesInsertsUpdates()
    {
        const Saved bill = newBill(true, customer, {{QStringLiteral("A"), 1, 10}});
        const qlonglong next = count(QStringLiteral("select maxkey from xt_tablekey where tablename='ss_saledetail'")) + 1;
        SaveRequest r;
        r.setMaster(1, 0, 0, QStringLiteral("ss_sale"), QString(), QString(), QStringLiteral("saleid"), bill.id, bill.code, 4,
                    1, QString());
        r.setValue(QStringLiteral("detailtbname0"), QStringLiteral("ss_saledetail"));
        r.setValue(QStringLiteral("delcnt0"), 1);
        r.json.insert(QStringLiteral("deldata0"), QJsonArray{QStringLiteral("saledetailid=%1").arg(next)});
        r.setValue(QStringLiteral("insertcnt0"), 1);
        r.json.insert(QStringLiteral("insertdata0"),
                      QJsonArray{QStringLiteral("workcontent,qty,goodsid"), QStringLiteral("'new',1,1"), QStringLiteral("saledetailid=0"),
                                 QString(), QStringLiteral("saledetailid")});
        r.setValue(QStringLiteral("editcnt0"), 1);
        r.json.insert(QStringLiteral("editdata0"),
                      QJsonArray{QStringLiteral("workcontent='edited'"), QStringLiteral("saledetailid=%1").arg(next),
                                 QStringLiteral("saledetailid=0"), QStringLiteral("saledetailid=%1").arg(next)});
        const Saved s = run(r);
        QCOMPARE(s.msg, QString());
        QCOMPARE(s.id, bill.id);
        QCOMPARE(scalar(QStringLiteral("select workcontent from ss_saledetail where saledetailid=?"), {next}).toString(),
                 QStringLiteral("edited"));
        QCOMPARE(scalar(QStringLiteral("select saleid from ss_saledetail where saledetailid=?"), {next}).toLongLong(), bill.id);
        QCOMPARE(logRows(bill.id, 0).last(),
                 QStringLiteral("【删除】明细、【新增】明细、【修改】明细|") + bill.code + QStringLiteral("|0"));
    }

    void logTexts_data()
    {
        QTest::addColumn<bool>("headerChanged");
        QTest::addColumn<bool>("addLine");
        QTest::addColumn<bool>("editLine");
        QTest::addColumn<bool>("deleteLine");
        QTest::addColumn<QString>("text");
        QTest::newRow("header, new and changed lines") << true << true << true << false
                                                        << QStringLiteral("【修改】主单据、【新增】明细、【修改】明细");
        QTest::newRow("header only") << true << false << false << false << QStringLiteral("【修改】主单据");
        QTest::newRow("one deleted line") << false << false << false << true << QStringLiteral("【删除】明细");
        QTest::newRow("lines only") << false << true << true << true
                                    << QStringLiteral("【删除】明细、【新增】明细、【修改】明细");
        QTest::newRow("nothing changed") << false << false << false << false << QString();
    }
    void logTexts()
    {
        QFETCH(bool, headerChanged);
        QFETCH(bool, addLine);
        QFETCH(bool, editLine);
        QFETCH(bool, deleteLine);
        QFETCH(QString, text);
        const Saved bill = newBill(true, customer, {{QStringLiteral("A"), 1, 10}, {QStringLiteral("B"), 2, 10}});
        QCOMPARE(bill.msg, QString());
        vdb::MemTable t = loadLines(true, bill.id);
        if (deleteLine) {
            t.moveTo(1);
            t.remove();
        }
        if (editLine) {
            t.moveTo(0);
            t.setFieldValue(QStringLiteral("d_remark"), QStringLiteral("加急"));
            t.post();
        }
        if (addLine)
            appendLine(t, {QStringLiteral("C"), 3, 1});
        MasterFields m = header(false, customer, t, 0);
        SaveRequest r = billRequest(true, headerChanged ? 2 : 0, bill.id, bill.code, m, t);
        const int logsBefore = int(count(QStringLiteral("select count(*) from xt_log")));
        const qlonglong pending = count(QStringLiteral("select count(*) from ss_saledetail where saleid=?"), {bill.id});
        const Saved s = run(r);
        QCOMPARE(s.msg, QString());
        QCOMPARE(s.id, bill.id);
        QCOMPARE(s.code, bill.code);
        const QStringList rows = logRows(bill.id, 0);
        if (text.isEmpty()) {
            QCOMPARE(int(count(QStringLiteral("select count(*) from xt_log"))), logsBefore);
        } else {
            QCOMPARE(int(count(QStringLiteral("select count(*) from xt_log"))), logsBefore + 1);
            QCOMPARE(rows.last(), text + QLatin1Char('|') + bill.code + QStringLiteral("|0"));
        }
        QCOMPARE(count(QStringLiteral("select count(*) from ss_saledetail where saleid=?"), {bill.id}),
                 pending + (addLine ? 1 : 0) - (deleteLine ? 1 : 0));
        if (headerChanged)
            QVERIFY(same(num(QStringLiteral("select factamt from ss_sale where saleid=?"), {bill.id}), linesTotal(t)));
        if (editLine)
            QCOMPARE(scalar(QStringLiteral("select d_remark from ss_saledetail where saledetailid=?"),
                            {t.value(0, 0)}).toString(),
                     QStringLiteral("加急"));
    }

    // The settings dialog: no master row, two changed setting rows, one log row of kind 100.
    void settingsSaveLogsKind100()
    {
        vdb::MemTable s = select(QStringLiteral("select * from xt_accountset where typeflag=0 order by accountsetid"));
        s.setLogChanges(true);
        s.moveTo(0);
        s.setFieldValue(QStringLiteral("cfgvalues"), QStringLiteral("50"));
        s.post();
        s.moveTo(1);
        s.setFieldValue(QStringLiteral("cfgvalues"), QStringLiteral("我的店"));
        s.post();
        vdb::MemTable b = select(QStringLiteral("select * from xt_billconfig order by billconfigid"));
        b.setLogChanges(true);
        SaveRequest r;
        r.setMaster(1, 100, 0, QString(), QString(), QString(), QString(), 0, QString(), 0, 2, QString());
        AddDetailTable(s, r, 0, QStringLiteral("xt_accountset"), QStringLiteral("accountsetid"));
        AddDetailTable(b, r, 1, QStringLiteral("xt_billconfig"), QStringLiteral("billconfigid"));
        const Saved rep = run(r);
        QCOMPARE(rep.msg, QString());
        QCOMPARE(rep.id, 0);
        QCOMPARE(scalar(QStringLiteral("select cfgvalues from xt_accountset where accountsetid=?"), {s.value(0, 0)}).toString(),
                 QStringLiteral("50"));
        QCOMPARE(scalar(QStringLiteral("select cfgvalues from xt_accountset where accountsetid=?"), {s.value(1, 0)}).toString(),
                 QStringLiteral("我的店"));
        QCOMPARE(logRows(0, 100), QStringList{QStringLiteral("【修改】系统设置、编号设置||100")});
    }

    void duplicateCodeIsRefusedWithoutErrorLog_data()
    {
        QTest::addColumn<int>("billflag");
        QTest::addColumn<QString>("message");
        QTest::newRow("goods") << 200 << QStringLiteral("产品编号重复！");
        QTest::newRow("staff") << 201 << QStringLiteral("员工编号重复！");
    }
    void duplicateCodeIsRefusedWithoutErrorLog()
    {
        QFETCH(int, billflag);
        QFETCH(QString, message);
        const bool goods = billflag == 200;
        const QString table = goods ? QStringLiteral("aa_goods") : QStringLiteral("aa_staff");
        const QString key = goods ? QStringLiteral("goodsid") : QStringLiteral("staffid");
        exec(QStringLiteral("insert into ") + table + QStringLiteral("(") + key
                 + QStringLiteral(",tablecode,name)values(900,'X01','已有')"));
        const qlonglong before = count(QStringLiteral("select count(*) from ") + table);
        const qlonglong keyBefore = count(QStringLiteral("select maxkey from xt_tablekey where tablename=?"), {table});
        MasterFields m;
        m.add(QStringLiteral("name"), QStringLiteral("新的"));
        SaveRequest r;
        r.setMaster(0, billflag, 1, table, m.columns(), m.values(), key, 0, QStringLiteral("X01"), goods ? 1 : 3, 0,
                    QStringLiteral("tablecode='X01'"));
        const Saved s = run(r);
        QCOMPARE(s.msg, message);
        QCOMPARE(s.id, 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ") + table), before);
        QCOMPARE(count(QStringLiteral("select maxkey from xt_tablekey where tablename=?"), {table}), keyBefore);
        QCOMPARE(errorLogEntries(), 0);
    }

    // A failing statement: everything rolled back, one B_10000 entry, the generic text.
    void failingStatementRollsBackAndLogs()
    {
        vdb::MemTable t = loadLines(true, -1);
        appendLine(t, {QStringLiteral("A"), 1, 10});
        MasterFields m = header(true, customer, t, 0);
        m.add(QStringLiteral("nosuchcolumn"), 1);
        const qlonglong keyBefore = count(QStringLiteral("select maxkey from xt_tablekey where tablename='ss_sale'"));
        const Saved s = run(billRequest(true, 1, 0, QString(), m, t));
        QCOMPARE(s.msg, QStringLiteral("保存失败！"));
        QCOMPARE(s.id, 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ss_sale")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ss_saledetail")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from xt_log")), 0);
        QCOMPARE(count(QStringLiteral("select maxkey from xt_tablekey where tablename='ss_sale'")), keyBefore);
        QCOMPARE(errorLogEntries(QStringLiteral("B_10000")), 1);
    }

    // A malformed request (a master key missing, a count that is no number) fails whole.
    void malformedRequestFails_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("missing modalflag") << QStringLiteral("modalflag") << QString();
        QTest::newRow("updateflag not a number") << QStringLiteral("updateflag") << QStringLiteral("x");
        QTest::newRow("missing insert row") << QStringLiteral("insertdata0") << QString();
        QTest::newRow("insert count not a number") << QStringLiteral("insertcnt0") << QStringLiteral("2a");
    }
    void malformedRequestFails()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        vdb::MemTable t = loadLines(true, -1);
        appendLine(t, {QStringLiteral("A"), 1, 10});
        SaveRequest r = billRequest(true, 1, 0, QString(), header(true, customer, t, 0), t);
        if (value.isEmpty())
            r.json.remove(key);
        else
            r.setValue(key, value);
        const Saved s = run(r);
        QCOMPARE(s.msg, QStringLiteral("保存失败！"));
        QCOMPARE(s.id, 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ss_sale")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ss_saledetail")), 0);
        QCOMPARE(errorLogEntries(QStringLiteral("B_10000")), 1);
    }

    // Value forms: a sale line's unit 0 is stored null, an outsourcing line's stays 0; texts
    // keep their apostrophes; joined display columns never reach the statements.
    void valueForms()
    {
        vdb::MemTable t = loadLines(true, -1);
        appendLine(t, {QStringLiteral("O'Neil's \"banner\", 2 pcs"), 1, 10, 0});
        const Saved s = run(billRequest(true, 1, 0, QString(), header(true, customer, t, 0), t));
        QCOMPARE(s.msg, QString());
        vdb::MemTable l = select(QStringLiteral("select unitid,workcontent from ss_saledetail where saleid=?"), {s.id});
        QVERIFY(l.isNull(QStringLiteral("unitid")));
        QCOMPARE(l.asString(QStringLiteral("workcontent")), QStringLiteral("O'Neil's \"banner\", 2 pcs"));

        vdb::MemTable o = loadLines(false, -1);
        appendLine(o, {QStringLiteral("外协"), 1, 5, 0});
        const Saved so = run(billRequest(false, 1, 0, QString(), header(true, supplier, o, 0), o));
        QCOMPARE(so.msg, QString());
        QCOMPARE(scalar(QStringLiteral("select unitid from ot_outdetail where outid=?"), {so.id}).toLongLong(), 0);
        QCOMPARE(so.code, QStringLiteral("WX-") + today8() + QStringLiteral("-0001"));

        QCOMPARE(SqlLiteral(QVariant()), QStringLiteral("null"));
        QCOMPARE(SqlLiteral(QStringLiteral("a'b")), QStringLiteral("'a''b'"));
        QCOMPARE(SqlLiteral(QDate(2021, 7, 23)), QStringLiteral("'2021-07-23'"));
        QCOMPARE(SqlLiteral(QDateTime(QDate(2021, 7, 23), QTime(9, 5, 1))), QStringLiteral("'2021-07-23 09:05:01'"));
        QCOMPARE(SqlLiteral(true), QStringLiteral("1"));
        QCOMPARE(SqlLiteral(0.1), QStringLiteral("0.1"));
        QCOMPARE(SqlLiteral(QString(), vdb::FieldType::Date), QStringLiteral("null"));
    }

    // ---- mended faults ----

    // An infinite or not-a-number amount, in a line or in the header, is refused with a
    // message, and nothing is stored (never a null in its place).
    void nonFiniteNumbersAreRefused_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("inHeader");
        QTest::newRow("infinite price") << std::numeric_limits<double>::infinity() << false;
        QTest::newRow("NaN price") << std::numeric_limits<double>::quiet_NaN() << false;
        QTest::newRow("infinite header discount") << -std::numeric_limits<double>::infinity() << true;
    }
    void nonFiniteNumbersAreRefused()
    {
        QFETCH(double, value);
        QFETCH(bool, inHeader);
        vdb::MemTable t = loadLines(true, -1);
        appendLine(t, {QStringLiteral("A"), 1, inHeader ? 10.0 : value});
        const MasterFields m = header(true, customer, t, 0, inHeader ? value : 0.0);   // the discount
        const Saved s = run(billRequest(true, 1, 0, QString(), m, t));
        QVERIFY2(s.msg.startsWith(QStringLiteral("保存失败！")) && s.msg.contains(QStringLiteral("无效的数字")), qPrintable(s.msg));
        QCOMPARE(s.id, 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ss_sale")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ss_saledetail")), 0);
        // a text that holds the word is only text
        vdb::MemTable ok = loadLines(true, -1);
        appendLine(ok, {QStringLiteral("_nonfinite_ 'x'"), 1, 10});
        const Saved fine = run(billRequest(true, 1, 0, QString(), header(true, customer, ok, 0), ok));
        QCOMPARE(fine.msg, QString());
    }

    // A number the amount boxes would refuse (1E15 and up) is refused wherever it stands in a
    // request (a line, the header, a new or a changed bill), with the boxes' kind of message
    // naming the field; nothing is written.
    void hugeNumbersAreRefused_data()
    {
        QTest::addColumn<QString>("column");    // a line column, or "h:" and a header column
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("changed");      // written into a stored bill rather than a new one
        QTest::addColumn<QString>("message");   // empty: saved
        QTest::newRow("line price 1e308") << "price" << 1e308 << false << "单价超出允许的范围，请重新输入！";
        QTest::newRow("line quantity 1e15") << "qty" << 1e15 << false << "数量超出允许的范围，请重新输入！";
        QTest::newRow("line width of 20 digits") << "d_width" << 12345678901234567890.0 << false
                                                 << "宽超出允许的范围，请重新输入！";
        QTest::newRow("line height -1e15") << "d_height" << -1e15 << false << "高超出允许的范围，请重新输入！";
        QTest::newRow("line amount 1e16") << "amt" << 1e16 << false << "金额超出允许的范围，请重新输入！";
        QTest::newRow("header tax 1e15") << "h:totaltaxamt" << 1e15 << false << "总税额超出允许的范围，请重新输入！";
        QTest::newRow("changed line price 1e20") << "price" << 1e20 << true << "单价超出允许的范围，请重新输入！";
        QTest::newRow("changed header amount 1e15") << "h:factamt" << 1e15 << true << "实际金额超出允许的范围，请重新输入！";
        QTest::newRow("price just below 1e15") << "price" << 999999999999999.0 << false << "";
        QTest::newRow("changed width just below 1e15") << "d_width" << -999999999999999.0 << true << "";
    }
    void hugeNumbersAreRefused()
    {
        QFETCH(QString, column);
        QFETCH(double, value);
        QFETCH(bool, changed);
        QFETCH(QString, message);
        const bool inHeader = column.startsWith(QLatin1String("h:"));
        const QString col = inHeader ? column.mid(2) : column;
        Saved stored;
        if (changed) {
            stored = newBill(true, customer, {{QStringLiteral("A"), 1, 10}});
            QCOMPARE(stored.msg, QString());
        }
        const QString before = QStringLiteral("%1|%2").arg(count(QStringLiteral("select count(*) from ss_sale")))
                                   .arg(scalar(QStringLiteral("select group_concat(qty||','||price||','||d_width||','||amt) from ss_saledetail")).toString());
        vdb::MemTable t = loadLines(true, changed ? stored.id : -1);
        if (!changed)
            appendLine(t, {QStringLiteral("A"), 1, 10});
        MasterFields m = changed ? MasterFields() : header(true, customer, t, 0);
        if (inHeader) {
            m.add(col, value);
        } else {
            t.first();
            t.setFieldValue(col, value);
            t.post();
        }
        const int updateflag = !changed ? 1 : m.isEmpty() ? 0 : 2;
        const Saved s = run(billRequest(true, updateflag, stored.id, stored.code, m, t));
        QCOMPARE(s.msg, message);
        if (!message.isEmpty()) {
            const QString after = QStringLiteral("%1|%2").arg(count(QStringLiteral("select count(*) from ss_sale")))
                                      .arg(scalar(QStringLiteral("select group_concat(qty||','||price||','||d_width||','||amt) from ss_saledetail")).toString());
            QCOMPARE(after, before);
            QCOMPARE(errorLogEntries(), 0);   // the operator's mistake, not a fault
        } else {
            QVERIFY(same(num(QStringLiteral("select ") + col + QStringLiteral(" from ss_saledetail order by saledetailid desc limit 1")), value));
        }
    }

    // A NUL character in a text never cuts the statement: texts built into the statement through
    // the quoting lose it; a text written in by hand with one is refused naming its field.
    void nulInTexts_data()
    {
        QTest::addColumn<QString>("where");     // line / header / raw header / raw line / insert record / update record
        QTest::addColumn<QString>("message");   // empty: saved without the NUL
        QTest::newRow("line text") << "line" << "";
        QTest::newRow("header remark") << "header" << "";
        QTest::newRow("raw header remark") << "raw header" << "备注中含有无效的字符，请删除后重新输入！";
        QTest::newRow("raw line text") << "raw line" << "制作内容中含有无效的字符，请删除后重新输入！";
        QTest::newRow("record writer insert") << "insert record" << "地址中含有无效的字符，请删除后重新输入！";
        QTest::newRow("record writer update") << "update record" << "地址中含有无效的字符，请删除后重新输入！";
    }
    void nulInTexts()
    {
        QFETCH(QString, where);
        QFETCH(QString, message);
        const QString withNul = QStringLiteral("前") + QChar(0) + QStringLiteral("后");
        QString reply;
        if (where == QLatin1String("insert record") || where == QLatin1String("update record")) {
            const QString raw = QStringLiteral("'") + withNul + QStringLiteral("'");
            reply = where == QLatin1String("insert record")
                        ? InsertRecord(0, nullptr, QStringLiteral("aa_company"), QStringLiteral("tablecode,name,adr"),
                                       QStringLiteral("'C9','丙',") + raw, QString(), QStringLiteral("客户编号"),
                                       QStringLiteral("companyid"), 0, 0, 0, QString(), QString())
                        : UpdateRecord(0, nullptr, QStringLiteral("aa_company"), QStringLiteral("adr=") + raw,
                                       QStringLiteral("companyid=1001"), QString(), QStringLiteral("companyid=1001"),
                                       QString(), QStringLiteral("companyid"), QString());
            QCOMPARE(reply, message);
            QCOMPARE(count(QStringLiteral("select count(*) from aa_company where adr like '%前%'")), 0);
            return;
        }
        vdb::MemTable t = loadLines(true, -1);
        appendLine(t, {where == QLatin1String("line") ? withNul : QStringLiteral("A"), 1, 10});
        MasterFields m = header(true, customer, t, 0);
        if (where == QLatin1String("header"))
            m.add(QStringLiteral("m_remark"), withNul);
        SaveRequest r = billRequest(true, 1, 0, QString(), m, t);
        if (where == QLatin1String("raw header"))
            r.setValue(QStringLiteral("m_content"), r.value(QStringLiteral("m_content")).replace(QStringLiteral("'李四'"), QStringLiteral("'") + withNul + QStringLiteral("'")));
        if (where == QLatin1String("raw line")) {
            QJsonArray a = r.json.value(QStringLiteral("insertdata0")).toArray();
            a[1] = a.at(1).toString().replace(QStringLiteral("'A'"), QStringLiteral("'") + withNul + QStringLiteral("'"));
            r.json.insert(QStringLiteral("insertdata0"), a);
        }
        if (where == QLatin1String("raw header"))
            r.setValue(QStringLiteral("m_fldname"), r.value(QStringLiteral("m_fldname")).replace(QStringLiteral("linkman"), QStringLiteral("m_remark")));
        const Saved s = run(r);
        QCOMPARE(s.msg, message);
        QCOMPARE(errorLogEntries(), 0);
        if (!message.isEmpty()) {
            QCOMPARE(count(QStringLiteral("select count(*) from ss_sale")), 0);
            return;
        }
        const QString stored = where == QLatin1String("line")
                                   ? scalar(QStringLiteral("select workcontent from ss_saledetail")).toString()
                                   : scalar(QStringLiteral("select m_remark from ss_sale")).toString();
        QCOMPARE(stored, QStringLiteral("前后"));
    }

    // A save that finds the database full says so: the engine's answer for a full disk
    // (here its page limit on the connection the save takes next).
    void fullDiskIsReportedAsSuch()
    {
        {
            vdb::Connection c(sConDefData);
            const qlonglong pages = c.scalar(QStringLiteral("PRAGMA page_count")).toLongLong();
            c.select(QStringLiteral("PRAGMA max_page_count=%1").arg(pages));
        }
        vdb::MemTable t = loadLines(true, -1);
        for (int i = 0; i < 40; ++i)
            appendLine(t, {QString(500, QLatin1Char('x')), 1, 10});
        const Saved s = run(billRequest(true, 1, 0, QString(), header(true, customer, t, 0), t));
        QCOMPARE(s.msg, QStringLiteral("保存失败！\r\n原因：磁盘空间已满，请清理磁盘后再试。"));
        QCOMPARE(s.id, 0);
        vdb::Pool::instance().closeIdle();
        QCOMPARE(count(QStringLiteral("select count(*) from ss_sale")), 0);
    }

    // Two windows saving at the same moment: each bill gets exactly its own lines.
    void concurrentSavesNeverMixRows()
    {
        const int perThread = 12;
        QStringList failures[2];
        auto worker = [&](int w) {
            for (int i = 0; i < perThread; ++i) {
                QVector<Line> lines;
                const int n = 1 + (i + w) % 4;
                for (int k = 0; k < n; ++k)
                    lines.append({QStringLiteral("w%1-b%2-l%3").arg(w).arg(i).arg(k), 1, 1});
                vdb::MemTable t = loadLines(true, -1);
                for (const Line &l : lines)
                    appendLine(t, l);
                MasterFields m = header(true, customer, t, 0);
                m.add(QStringLiteral("m_remark"), QStringLiteral("w%1-b%2").arg(w).arg(i));
                const Saved s = run(billRequest(true, 1, 0, QString(), m, t));
                if (!s.msg.isEmpty())
                    failures[w] << s.msg;
            }
        };
        std::thread a(worker, 0), b(worker, 1);
        a.join();
        b.join();
        QCOMPARE(failures[0], QStringList());
        QCOMPARE(failures[1], QStringList());
        vdb::MemTable bills = select(QStringLiteral("select saleid,m_remark,totalqty from ss_sale"));
        QCOMPARE(bills.rowCount(), 2 * perThread);
        for (int r = 0; r < bills.rowCount(); ++r) {
            const qlonglong id = bills.value(r, 0).toLongLong();
            const QString tag = bills.value(r, 1).toString();
            vdb::MemTable lines = select(QStringLiteral("select workcontent from ss_saledetail where saleid=?"), {id});
            QCOMPARE(double(lines.rowCount()), bills.value(r, 2).toDouble());
            for (int k = 0; k < lines.rowCount(); ++k)
                QVERIFY2(lines.value(k, 0).toString().startsWith(tag + QLatin1Char('-')), qPrintable(tag));
        }
        QCOMPARE(count(QStringLiteral("select count(distinct billcode) from ss_sale")), 2 * perThread);
    }

    // Two windows that loaded the same bill save their changes at the same moment, each on its
    // own connection (one a line's quantity, the other a new line): the first is saved, the
    // second refused with its message, whichever comes first; never both, never a header that
    // disagrees with the lines.
    void twoEditsOfOneLoadAtTheSameMoment_data()
    {
        QTest::addColumn<bool>("sale");
        QTest::newRow("sale bill") << true;
        QTest::newRow("outsourcing order") << false;
    }
    void twoEditsOfOneLoadAtTheSameMoment()
    {
        QFETCH(bool, sale);
        const QString table = sale ? QStringLiteral("ss_sale") : QStringLiteral("ot_out");
        const QString key = sale ? QStringLiteral("saleid") : QStringLiteral("outid");
        // a window's edit of the bill's lines, its header totals following them
        auto editRequest = [&](const Saved &b, vdb::MemTable &t) {
            double qty = 0, amt = 0;
            for (int r = 0; r < t.rowCount(); ++r) {
                qty += t.value(r, QStringLiteral("qty")).toDouble();
                amt += t.value(r, QStringLiteral("amt")).toDouble();
            }
            MasterFields m;
            m.add(QStringLiteral("totalqty"), qty).add(QStringLiteral("totalamt"), amt).add(QStringLiteral("factamt"), amt)
                .add(QStringLiteral("balance"), amt);
            return billRequest(sale, 2, b.id, b.code, m, t);
        };
        int firstWon = 0, secondWon = 0;
        for (int round = 0; round < 20; ++round) {
            const Saved b = newBill(sale, sale ? customer : supplier, {{QStringLiteral("A"), 1, 10}, {QStringLiteral("B"), 1, 5}});
            QVERIFY2(b.msg.isEmpty(), qPrintable(b.msg));
            VERIFY_BILL_TOTALS(sale, b.id);
            // what both windows loaded
            EditStamp stamp;
            stamp.setLogMark(ReadLogMark(sale ? lkSale : lkOut, b.id));
            stamp.setHeader(select(QStringLiteral("select a.*,'' as by_companyname from ") + table
                                   + QStringLiteral(" a where ") + key + QStringLiteral("=?"),
                                   {b.id}));
            vdb::MemTable one = loadLines(sale, b.id);
            vdb::MemTable two = loadLines(sale, b.id);
            stamp.setLines(one);
            const SaveCheck check = UnchangedSinceLoad(
                EditedRecord{table, key, sale ? QStringLiteral("ss_saledetail") : QStringLiteral("ot_outdetail"),
                             sale ? lkSale : lkOut, b.id},
                stamp);
            one.moveTo(0);
            one.setFieldValue(QStringLiteral("qty"), 3);
            one.setFieldValue(QStringLiteral("amt"), 30);
            one.post();
            appendLine(two, {QStringLiteral("C"), 2, 4});
            const SaveRequest r1 = editRequest(b, one);
            const SaveRequest r2 = editRequest(b, two);

            std::atomic<int> ready{0};
            auto startTogether = [&ready]() {
                ++ready;
                while (ready.load() < 2)
                    std::this_thread::yield();
            };
            QString m1, m2;
            std::thread t1([&]() {
                startTogether();
                m1 = ExecSaveRequest(r1, check).value(QStringLiteral("msg")).toString();
            });
            std::thread t2([&]() {
                startTogether();
                m2 = ExecSaveRequest(r2, check).value(QStringLiteral("msg")).toString();
            });
            t1.join();
            t2.join();
            QVERIFY2((m1.isEmpty() && m2 == EditedElsewhereText()) || (m2.isEmpty() && m1 == EditedElsewhereText()),
                     qPrintable(m1 + QLatin1Char('|') + m2));
            (m1.isEmpty() ? firstWon : secondWon)++;
            VERIFY_BILL_TOTALS(sale, b.id);
            const qlonglong lines = count(QStringLiteral("select count(*) from ") + table + QStringLiteral("detail where ") + key
                                              + QStringLiteral("=?"),
                                          {b.id});
            QCOMPARE(lines, m1.isEmpty() ? 2 : 3);
            QCOMPARE(logRows(b.id, sale ? lkSale : lkOut).size(), 2);   // the new bill and one change
        }
        qInfo("%d times the quantity first, %d times the new line", firstWon, secondWon);
        QCOMPARE(errorLogEntries(), 0);
    }

    // Emptying a field of a line or of the header is saved; nothing keeps the old value.
    void emptiedFieldsAreSaved()
    {
        vdb::MemTable t = loadLines(true, -1);
        appendLine(t, {QStringLiteral("A"), 1, 10});
        t.setFieldValue(QStringLiteral("d_remark"), QStringLiteral("旧说明"));
        t.setFieldValue(QStringLiteral("suserdef1"), QStringLiteral("旧值"));
        t.post();
        MasterFields m = header(true, customer, t, 0);
        m.add(QStringLiteral("m_remark"), QStringLiteral("旧备注")).add(QStringLiteral("jhfs_date"), QDate(2021, 7, 23));
        const Saved s = run(billRequest(true, 1, 0, QString(), m, t));
        QCOMPARE(s.msg, QString());

        vdb::MemTable e = loadLines(true, s.id);
        e.moveTo(0);
        e.setFieldValue(QStringLiteral("d_remark"), QVariant());
        e.setFieldValue(QStringLiteral("suserdef1"), QString(""));
        e.post();
        MasterFields h;
        h.add(QStringLiteral("m_remark"), QVariant()).add(QStringLiteral("jhfs_date"), QVariant(), vdb::FieldType::Date);
        const Saved s2 = run(billRequest(true, 2, s.id, s.code, h, e));
        QCOMPARE(s2.msg, QString());
        vdb::MemTable l = select(QStringLiteral("select d_remark,suserdef1 from ss_saledetail where saleid=?"), {s.id});
        QVERIFY(l.isNull(QStringLiteral("d_remark")));
        QCOMPARE(l.asString(QStringLiteral("suserdef1")), QString());
        vdb::MemTable hd = select(QStringLiteral("select m_remark,jhfs_date from ss_sale where saleid=?"), {s.id});
        QVERIFY(hd.isNull(QStringLiteral("m_remark")));
        QVERIFY(hd.isNull(QStringLiteral("jhfs_date")));
    }

    // An update of a record or bill that is gone (or a bill audited meanwhile) writes nothing.
    void updateOfVanishedMasterFails()
    {
        const Saved bill = newBill(true, customer, {{QStringLiteral("A"), 1, 10}});
        vdb::MemTable t = loadLines(true, bill.id);
        appendLine(t, {QStringLiteral("B"), 1, 10});
        exec(QStringLiteral("delete from ss_saledetail where saleid=?"), {bill.id});
        exec(QStringLiteral("delete from ss_sale where saleid=?"), {bill.id});
        const int logs = int(count(QStringLiteral("select count(*) from xt_log")));
        for (int flag : {2, 0}) {
            const Saved s = run(billRequest(true, flag, bill.id, bill.code, header(false, customer, t, 0), t));
            QCOMPARE(s.msg, QStringLiteral("单据状态已改变或已删除！"));
            QCOMPARE(s.id, 0);
        }
        QCOMPARE(count(QStringLiteral("select count(*) from ss_saledetail")), 0);
        QCOMPARE(int(count(QStringLiteral("select count(*) from xt_log"))), logs);

        const Saved audited = newBill(true, customer, {{QStringLiteral("A"), 1, 10}});
        QCOMPARE(ChangeBillState(btSale, opAudit, 0, int(audited.id)), QString());
        vdb::MemTable a = loadLines(true, audited.id);
        appendLine(a, {QStringLiteral("B"), 1, 90});
        const Saved s = run(billRequest(true, 2, audited.id, audited.code, header(false, customer, a, 0), a));
        QCOMPARE(s.msg, QStringLiteral("单据状态已改变或已删除！"));
        QVERIFY(same(num(QStringLiteral("select factamt from ss_sale where saleid=?"), {audited.id}), 10));
        QVERIFY(same(totals(customer).s, receivableFromBills(customer)));

        MasterFields g;
        g.add(QStringLiteral("name"), QStringLiteral("改名"));
        SaveRequest r;
        r.setMaster(0, 200, 2, QStringLiteral("aa_goods"), QString(), g.setList(), QStringLiteral("goodsid"), 4242,
                    QStringLiteral("CP9"), 1, 0, QStringLiteral("goodsid<0"));
        QCOMPARE(run(r).msg, QStringLiteral("保存失败！该资料不存在！"));
    }

    // A code or key that cannot be drawn fails the save; nothing is written with key 0 or an
    // empty code.
    void undrawableCodeOrKeyFailsTheSave()
    {
        exec(QStringLiteral("delete from xt_billconfig where billconfigid=4"));
        Saved s = newBill(true, customer, {{QStringLiteral("A"), 1, 10}});
        QCOMPARE(s.msg, QStringLiteral("保存失败！无法生成单据编号，请检查编号设置！"));
        QCOMPARE(s.id, 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ss_sale")), 0);

        // a code given by the operator needs no numbering rule
        s = newBill(true, customer, {{QStringLiteral("A"), 1, 10}}, 0, QStringLiteral("MY-1"));
        QCOMPARE(s.msg, QString());
        QCOMPARE(s.code, QStringLiteral("MY-1"));

        exec(QStringLiteral("create trigger no_line_keys before update on xt_tablekey when new.tablename='ss_saledetail' "
                            "begin select raise(abort,'counter locked'); end"));
        s = newBill(true, customer, {{QStringLiteral("A"), 1, 10}}, 0, QStringLiteral("MY-2"));
        QCOMPARE(s.msg, QStringLiteral("保存失败！无法生成主键！"));
        QCOMPARE(count(QStringLiteral("select count(*) from ss_sale")), 1);
        QCOMPARE(count(QStringLiteral("select count(*) from ss_saledetail where saledetailid=0 or saleid=0")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from xt_log where logid=0")), 0);
        QCOMPARE(errorLogEntries(QStringLiteral("B_10000")), 2);
    }

    void takenNumber_data();
    void takenNumber();
    void changedCodeOfStoredRecord_data();
    void changedCodeOfStoredRecord();
    void twoProgramsNeverShareANumber_data();
    void twoProgramsNeverShareANumber();

    // Apostrophes in the operator name and the code save normally.
    void apostrophesInOperatorAndCode()
    {
        sOperName = QStringLiteral("O'Brien");
        const Saved s = newBill(true, customer, {{QStringLiteral("A"), 1, 10}}, 0, QStringLiteral("YW'1"));
        QCOMPARE(s.msg, QString());
        QCOMPARE(s.code, QStringLiteral("YW'1"));
        QCOMPARE(scalar(QStringLiteral("select billcode from ss_sale where saleid=?"), {s.id}).toString(), QStringLiteral("YW'1"));
        QCOMPARE(logRows(s.id, 0), QStringList{QStringLiteral("【新增】单据|YW'1|0")});
        QCOMPARE(scalar(QStringLiteral("select op_name from xt_log where billid=?"), {s.id}).toString(), QStringLiteral("O'Brien"));
    }
};

void TestSaveRequest::takenNumber_data()
{
    QTest::addColumn<int>("kind");     // what the window saves
    QTest::addColumn<int>("taker");    // what is saved first with the number that window shows
    QTest::addColumn<bool>("drawn");   // the window's code is its drawn number (else typed)
    QTest::addColumn<QString>("outcome");   // "next", "refused" or "shown"
    using namespace bn;
    QTest::newRow("sale bill, drawn number taken by a sale bill") << int(Sale) << int(Sale) << true << "next";
    QTest::newRow("sale bill, typed number of a sale bill") << int(Sale) << int(Sale) << false << "refused";
    QTest::newRow("outsourcing order, drawn number taken") << int(Outsourcing) << int(Outsourcing) << true << "next";
    QTest::newRow("outsourcing order, typed number taken") << int(Outsourcing) << int(Outsourcing) << false << "refused";
    QTest::newRow("income voucher, drawn number taken by a receipt") << int(Income) << int(Receipt) << true << "next";
    QTest::newRow("income voucher, typed number of a receipt") << int(Income) << int(Receipt) << false << "refused";
    QTest::newRow("expense voucher, drawn number taken by a payment") << int(Expense) << int(Payment) << true << "next";
    QTest::newRow("expense voucher, typed number of a voucher") << int(Expense) << int(Expense) << false << "refused";
    QTest::newRow("receipt numbered after a voucher took the number") << int(Receipt) << int(Income) << false << "next";
    QTest::newRow("payment numbered after a voucher took the number") << int(Payment) << int(Expense) << false << "next";
    // another kind's number is no obstacle, also where two kinds share a table
    QTest::newRow("income voucher, number of an expense voucher") << int(Income) << int(Expense) << false << "shown";
    QTest::newRow("sale bill, number of an outsourcing order") << int(Sale) << int(Outsourcing) << false << "shown";
}

// A window shows the number its kind gives next; another record takes it before the window
// saves. A drawn number gives way to the next free one, told in the reply; a typed one is
// refused and nothing is written; a number of another kind stays.
void TestSaveRequest::takenNumber()
{
    QFETCH(int, kind);
    QFETCH(int, taker);
    QFETCH(bool, drawn);
    QFETCH(QString, outcome);
    const QString shown = NewBillCodeStandalone(bn::numberingKind(kind));
    QCOMPARE(shown, (bn::numberingKind(kind) == 7 ? QStringLiteral("SK-") : bn::numberingKind(kind) == 8 ? QStringLiteral("FK-")
                     : kind == bn::Sale ? QStringLiteral("YW-") : QStringLiteral("WX-"))
                        + today8() + QStringLiteral("-0001"));
    const bool takerNumbered = taker == bn::Receipt || taker == bn::Payment;
    const Saved first = bn::saveNew(taker, takerNumbered ? QString() : shown, false, customer, supplier);
    QCOMPARE(first.msg, QString());
    QCOMPARE(first.code, shown);

    const qlonglong rows = bn::rowsOf(kind);
    const qlonglong logs = count(QStringLiteral("select count(*) from xt_log"));
    const bool numbered = kind == bn::Receipt || kind == bn::Payment;   // these windows show no number
    const Saved s = bn::saveNew(kind, numbered ? QString() : shown, drawn, customer, supplier);
    if (outcome == QLatin1String("refused")) {
        QCOMPARE(s.msg, BillCodeTakenText(shown));
        QCOMPARE(s.msg, QStringLiteral("单据编号【") + shown + QStringLiteral("】已被其他单据使用，请重新输入！"));
        QCOMPARE(s.id, 0);
        QCOMPARE(bn::rowsOf(kind), rows);
        QCOMPARE(count(QStringLiteral("select count(*) from xt_log")), logs);
        if (bn::isBill(kind))
            QCOMPARE(count(QStringLiteral("select count(*) from ") + (kind == bn::Sale ? QStringLiteral("ss_saledetail") : QStringLiteral("ot_outdetail"))),
                     taker == kind ? 2 : 0);
    } else {
        const QString expected = outcome == QLatin1String("shown") ? shown : shown.left(shown.size() - 4) + QStringLiteral("0002");
        QCOMPARE(s.msg, QString());
        QCOMPARE(s.code, expected);
        QCOMPARE(bn::codeOf(kind, s.id), expected);
        QCOMPARE(bn::rowsOf(kind), rows + 1);
        QCOMPARE(scalar(QStringLiteral("select billcode from xt_log where billid=? and logflag=?"),
                        {s.id, bn::isBill(kind) ? (kind == bn::Sale ? 0 : 1) : 2})
                     .toString(),
                 expected);
    }
    QCOMPARE(bn::codesGivenTwice(kind), QStringList());
    QCOMPARE(bn::billsOffTheirLines(), QStringList());
    QCOMPARE(errorLogEntries(), 0);
}

void TestSaveRequest::changedCodeOfStoredRecord_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("change");   // "taken", "free", "shared before" (unchanged code an older row shares)
    for (int k : {bn::Sale, bn::Outsourcing, bn::Income, bn::Expense}) {
        for (const char *change : {"taken", "free", "shared before"})
            QTest::addRow("%s, %s", bn::kindName(k), change) << k << QString::fromLatin1(change);
    }
}

// A stored bill or voucher keeps its code unless the operator changes it; a changed code that
// another record of the kind has is refused and nothing of the save is written. Records that
// share a code from earlier days can still be changed as long as the code stays.
void TestSaveRequest::changedCodeOfStoredRecord()
{
    QFETCH(int, kind);
    QFETCH(QString, change);
    const Saved a = bn::saveNew(kind, QString(), false, customer, supplier);
    const Saved b = bn::saveNew(kind, QString(), false, customer, supplier);
    QVERIFY(a.msg.isEmpty() && b.msg.isEmpty() && a.code != b.code);
    if (change == QLatin1String("shared before"))
        exec(QStringLiteral("update ") + bn::table(kind) + QStringLiteral(" set billcode=? where ") + bn::keyColumn(kind)
                 + QStringLiteral("=?"),
             {a.code, b.id});
    const QString code = change == QLatin1String("taken")  ? a.code.toLower()   // the code column ignores case
                         : change == QLatin1String("free") ? QStringLiteral("MY-7")
                                                           : a.code;
    MasterFields m;
    if (change != QLatin1String("shared before"))
        m.add(QStringLiteral("billcode"), code);
    m.add(QStringLiteral("m_remark"), QStringLiteral("改过"));
    SaveRequest r;
    if (bn::isBill(kind)) {
        vdb::MemTable lines = loadLines(kind == bn::Sale, b.id);
        lines.moveTo(0);
        lines.setFieldValue(QStringLiteral("workcontent"), QStringLiteral("改过"));
        lines.post();
        r = billRequest(kind == bn::Sale, 2, b.id, code, m, lines);
    } else {
        r.setMaster(1, 2, 2, QStringLiteral("ac_charge"), QString(), m.setList(), QStringLiteral("chargeid"), b.id, code,
                    bn::numberingKind(kind), 0, QString());
    }
    const qlonglong logs = count(QStringLiteral("select count(*) from xt_log"));
    const Saved s = run(r);
    const bool refused = change == QLatin1String("taken");
    QCOMPARE(s.msg, refused ? BillCodeTakenText(code) : QString());
    QCOMPARE(bn::codeOf(kind, b.id), refused ? b.code : code);
    QCOMPARE(scalar(QStringLiteral("select m_remark from ") + bn::table(kind) + QStringLiteral(" where ") + bn::keyColumn(kind)
                        + QStringLiteral("=?"),
                    {b.id})
                 .toString(),
             refused ? QString() : QStringLiteral("改过"));
    if (bn::isBill(kind))
        QCOMPARE(count(QStringLiteral("select count(*) from ") + (kind == bn::Sale ? QStringLiteral("ss_saledetail") : QStringLiteral("ot_outdetail"))
                           + QStringLiteral(" where workcontent='改过'")),
                 refused ? 0 : 1);
    QCOMPARE(count(QStringLiteral("select count(*) from xt_log")), logs + (refused ? 0 : 1));
    QCOMPARE(bn::billsOffTheirLines(), QStringList());
    QCOMPARE(errorLogEntries(), 0);
}

void TestSaveRequest::twoProgramsNeverShareANumber_data()
{
    QTest::addColumn<int>("here");
    QTest::addColumn<int>("there");
    using namespace bn;
    for (int k : {Sale, Outsourcing, Income, Expense})
        QTest::addRow("%s in both", kindName(k)) << k << k;
    QTest::newRow("receipts here, income vouchers there") << int(Receipt) << int(Income);
    QTest::newRow("payments here, expense vouchers there") << int(Payment) << int(Expense);
}

// This program and another save records of one numbering kind at the same moment, each with
// the number a window would have shown just before: every one is saved, and no number is
// stored twice.
void TestSaveRequest::twoProgramsNeverShareANumber()
{
    QFETCH(int, here);
    QFETCH(int, there);
    const int n = 25;
    vdb::Pool::instance().closeIdle();
    const QString start = dir->path() + QStringLiteral("/billno-start");
    QProcess other;
    other.start(QStringLiteral(VEL_BILLNO_HELPER),
                {dir->path(), QString::fromLatin1(bn::kindName(there)), QString::number(n), start, QString::number(customer),
                 QString::number(supplier)});
    QVERIFY(other.waitForStarted(20000));
    const QString notReady = racestart::awaitReady(other);
    QVERIFY2(notReady.isEmpty(), qPrintable(notReady));
    QVERIFY(racestart::giveStart(start));
    QStringList failures;
    for (int i = 0; i < n; ++i) {
        const Saved s = bn::saveAsWindow(here, customer, supplier);
        if (!s.msg.isEmpty())
            failures << s.msg;
    }
    QVERIFY(other.waitForFinished(60000));
    QCOMPARE(other.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(other.readAllStandardOutput()).trimmed(), QStringLiteral("ok %1").arg(n));
    QCOMPARE(failures, QStringList());
    // receipts and income vouchers are one numbering kind (so are payments and expense
    // vouchers): all their numbers differ too
    QCOMPARE(bn::numberingKind(here), bn::numberingKind(there));
    QCOMPARE(bn::rowsOf(here), qlonglong(2 * n));
    QCOMPARE(count(QStringLiteral("select count(distinct billcode) from ") + bn::table(here) + QStringLiteral(" where ")
                   + bn::kindCondition(here)),
             bn::rowsOf(here));
    QCOMPARE(bn::codesGivenTwice(here), QStringList());
    QCOMPARE(bn::billsOffTheirLines(), QStringList());
    QCOMPARE(errorLogEntries(), 0);
}

QTEST_GUILESS_MAIN(TestSaveRequest)
#include "tst_saverequest.moc"
