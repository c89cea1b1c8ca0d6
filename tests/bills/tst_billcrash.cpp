// Atomicity under a crash: a child process saves, edits and audits bills in a loop and is
// killed with SIGKILL at random moments. After every kill the file must be sound, every bill
// whole (header, all lines, log rows, balance) or absent, and the partner totals must equal
// what the audited bills and receipts give.

#include "BillFixture.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QtTest>

#include <cstdio>
#include <cstring>

using namespace fx;

namespace {

// The three partners the child picks among; the parent registers these same ids before the first
// round and checks each one's totals after every kill, so both sides must read this one array.
const int kCustomers[] = {1001, 1002, 1003};

// The child: works on the data files of dir until it is killed.
int saveLoop(const QString &dirPath)
{
    InitGlobals(dirPath);
    ClearOperatorState();
    sOperName = QStringLiteral("夜班");
    vdb::Pool::instance().registerDef(sConDefData, DataFilePath(), DefaultDbKey());
    // Seeded from the process id, so each round's child takes a different random path through
    // saves, edits and audits.
    QRandomGenerator rnd(quint32(QCoreApplication::applicationPid()));
    count(QStringLiteral("select count(*) from ss_sale"));   // opens (and keys) the connection
    // The parent waits for this line before it starts its random delay, so a kill never lands
    // before the file is open; the flush is needed because stdout to a pipe is buffered and the
    // parent would otherwise wait for a line that never arrives.
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    // Never ends by itself: the child leaves only by being killed or by returning 2 on a refusal,
    // and the parent sees such a return as a normal exit, which fails its CrashExit comparison.
    for (int i = 0;; ++i) {
        const int customer = kCustomers[rnd.bounded(3)];
        QVector<Line> lines;
        // One to eight lines per bill, so the kill can fall between the header and any number of
        // detail rows.
        const int n = 1 + int(rnd.bounded(8));
        for (int k = 0; k < n; ++k)
            lines.append({QStringLiteral("line %1").arg(k), 1, double(rnd.bounded(1, 100000)) / 100.0});
        double total = 0;
        for (const Line &l : lines)
            total += l.price;
        // Every third bill carries a prepayment of a third of its total, rounded to cents: a total
        // of 100.00 gives qRound64(10000 / 3) = 3333, so 33.33.
        const double payamt = i % 3 == 0 ? double(qRound64(total * 100 / 3)) / 100.0 : 0.0;
        const Saved bill = newBill(true, customer, lines, payamt);
        if (!bill.msg.isEmpty()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(bill.msg));
            return 2;
        }
        if (i % 5 == 0) {   // an edit: one line changed, one added
            vdb::MemTable t = loadLines(true, bill.id);
            t.moveTo(0);
            t.setFieldValue(QStringLiteral("d_remark"), QStringLiteral("改"));
            t.post();
            appendLine(t, {QStringLiteral("extra"), 1, 12.34});
            // The edit saves the changed first line and the added one in one request, so a kill
            // during it must leave either the old bill or the new one, never a mix.
            const Saved e = run(billRequest(true, 2, bill.id, bill.code, header(false, customer, t, payamt), t));
            if (!e.msg.isEmpty()) {
                std::fprintf(stderr, "edit failed: %s\n", qPrintable(e.msg));
                return 2;
            }
        }
        // Every second bill is audited; since i % 4 == 0 implies i % 2 == 0, receipts are made
        // only for audited bills, and every eighth bill's receipt is unaudited and deleted again,
        // so charges pass through all their states.
        if (i % 2 == 0) {
            const QString r = ChangeBillState(btSale, opAudit, 0, int(bill.id));
            if (!r.isEmpty()) {
                std::fprintf(stderr, "audit failed: %s\n", qPrintable(r));
                return 2;
            }
            if (i % 4 == 0) {
                const Saved rc = newCharge(true, bill.id, customer, 1.11);
                if (!rc.msg.isEmpty() || !ChangeBillState(btCharge, opAudit, 0, int(rc.id)).isEmpty())
                    return 2;
                if (i % 8 == 0 && (!ChangeBillState(btCharge, opUnaudit, 0, int(rc.id)).isEmpty()
                                   || !ChangeBillState(btCharge, opDelete, 0, int(rc.id)).isEmpty()))
                    return 2;
            }
        }
    }
}

} // namespace

// Kills a writer process ten times on one folder and checks after each kill that the file holds
// only whole bills and consistent totals and counters.
class TestBillCrash : public QObject {
    Q_OBJECT
private:
    // Lives across all rounds, so each child adds to the bills left by the children before it and
    // every check covers all of them.
    std::unique_ptr<TestProgramDir> dir;

    // Everything that must hold after a kill.
    void checkFile(int round)
    {
        {
            // A connection of its own, closed by the block before the checks below, runs SQLite's
            // integrity check on the raw file.
            vdb::Connection con(DataFilePath(), dir->key(), vdb::OpenOptions{});
            QCOMPARE(con.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        }
        // Each bill is checked on its own; its line count must equal totalqty and its line amounts
        // totalamt, so a bill missing a line or holding an extra one fails.
        vdb::MemTable bills = select(QStringLiteral("select saleid,billcode,billstate,totalqty,totalamt,factamt,payamt,balance,sh_name from ss_sale"));
        for (int r = 0; r < bills.rowCount(); ++r) {
            bills.moveTo(r);
            const qlonglong id = bills.asInt(QStringLiteral("saleid"));
            const QString what = QStringLiteral("round %1, bill %2").arg(round).arg(id);
            QVERIFY2(!bills.asString(QStringLiteral("billcode")).isEmpty(), qPrintable(what));
            vdb::MemTable lines = select(QStringLiteral("select count(*),coalesce(sum(amt),0) from ss_saledetail where saleid=?"), {id});
            QVERIFY2(same(lines.value(0, 0).toDouble(), bills.asDouble(QStringLiteral("totalqty"))), qPrintable(what));
            QVERIFY2(same(lines.value(0, 1).toDouble(), bills.asDouble(QStringLiteral("totalamt"))), qPrintable(what));
            QCOMPARE(count(QStringLiteral("select count(*) from xt_log where logflag=0 and billid=? and opcontent='【新增】单据'"), {id}), 1);
            const int st = int(bills.asInt(QStringLiteral("billstate")));
            const qlonglong audits = count(QStringLiteral("select count(*) from xt_log where logflag=0 and billid=? and opcontent='【审核】业务单'"), {id});
            // The loop never unaudits a sale, so a bill has one audit log row exactly while its
            // state is 1, and an auditor name exactly then.
            QCOMPARE(audits, qlonglong(st == 1 ? 1 : 0));
            QCOMPARE(bills.asString(QStringLiteral("sh_name")).isEmpty(), st != 1);
            // The balance must be the amount due minus the audited receipts that refer to the
            // bill, so a kill between the receipt and the bill's balance update shows up here.
            const double charged = num(QStringLiteral("select coalesce(sum(s_amt),0) from ac_charge where billstate=1 and referbilltype=2 and referbillid=?"), {id});
            QVERIFY2(same(bills.asDouble(QStringLiteral("balance")), bills.asDouble(QStringLiteral("factamt")) - charged), qPrintable(what));
            // an audited bill with a prepayment has its advance receipt, audited
            if (st == 1 && bills.asDouble(QStringLiteral("payamt")) > 0)
                QCOMPARE(count(QStringLiteral("select count(*) from ac_charge where billstate=1 and jskm_name='业务预收款' and referbillid=?"), {id}), 1);
        }
        // Orphans: detail rows, sale log rows and charges whose bill is gone would mean a delete
        // or a save was only half written.
        QCOMPARE(count(QStringLiteral("select count(*) from ss_saledetail where saleid not in (select saleid from ss_sale)")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from xt_log where logflag=0 and billid not in (select saleid from ss_sale)")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ac_charge where referbillid not in (select saleid from ss_sale)")), 0);
        // every charge carries its log rows: one 【新增】 row, and one audit row while audited
        QCOMPARE(count(QStringLiteral("select count(*) from ac_charge c where (select count(*) from xt_log l where l.logflag=2 "
                                      "and l.billid=c.chargeid and l.opcontent like '【新增】%')<>1")),
                 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ac_charge c where c.billstate=1 and not exists (select 1 from xt_log l "
                                      "where l.logflag=2 and l.billid=c.chargeid and l.opcontent='【审核】收款单')")),
                 0);
        // The stored receivable of each partner must equal what its audited bills give, and the
        // balance total must be receivable minus payable.
        for (int c : kCustomers) {
            const Totals t = totals(c);
            QVERIFY2(same(t.s, receivableFromBills(c)),
                     qPrintable(QStringLiteral("round %1, customer %2: %3 vs %4").arg(round).arg(c).arg(t.s).arg(receivableFromBills(c))));
            QVERIFY(same(t.b, t.s - t.f));
        }
        // keys are never handed out twice
        for (const char *tk : {"ss_sale:saleid", "ss_saledetail:saledetailid", "ac_charge:chargeid", "xt_log:logid"}) {
            const QStringList p = QString::fromLatin1(tk).split(QLatin1Char(':'));
            // The key counter must be at least the largest key in use, so a key drawn before a
            // kill is not drawn again by the next child.
            QVERIFY(count(QStringLiteral("select maxkey from xt_tablekey where tablename=?"), {p[0]})
                    >= count(QStringLiteral("select coalesce(max(") + p[1] + QStringLiteral("),0) from ") + p[0]));
        }
        // the row counters equal the rows, whatever moment the writer was killed at
        for (const char *t : {"ss_sale", "ac_charge", "xt_log"})
            QCOMPARE(count(QStringLiteral("select rowcnt from xt_rowcount where tablename=?"), {QString::fromLatin1(t)}),
                     count(QStringLiteral("select count(*) from ") + QString::fromLatin1(t)));
        // The counter of audited bills still awaiting payment must match a fresh count, whatever
        // step the kill cut off.
        QCOMPARE(count(QStringLiteral("select rowcnt from xt_rowcount where tablename='ss_sale.due'")),
                 count(QStringLiteral("select count(*) from ss_sale where balance<>0 and billstate=1")));
        // Releases the parent's idle connections so the next child works on the file alone.
        vdb::Pool::instance().closeIdle();
    }

private slots:
    void killedSavesLeaveWholeBills()
    {
        // Made once here rather than per round, so the file grows over the rounds.
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        for (int c : kCustomers)
            addPartner(c, QStringLiteral("客户%1").arg(c), true);
        // Closes the parent's connections left from adding partners before the first child opens
        // the file.
        vdb::Pool::instance().closeIdle();

        // Fixed seed, so the delays before each kill repeat from run to run.
        QRandomGenerator rnd(20210723);
        qlonglong before = 0;
        int progressed = 0;
        for (int round = 0; round < 10; ++round) {
            QProcess child;
            // Runs this same executable with --save-loop and the folder, which main sends to
            // saveLoop.
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--save-loop"), dir->path()});
            QVERIFY(child.waitForStarted(10000));
            // Reads until the child prints "ready"; if the child dies first, its standard error
            // becomes the failure text.
            while (!child.readAllStandardOutput().contains("ready")) {
                QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
                child.waitForReadyRead(200);
            }
            // Waits 50 to 300 ms after "ready", so the kill falls at a varying moment of the loop.
            QThread::msleep(50 + rnd.bounded(251));
            // The child must still be running here; had it stopped on a refusal the check would
            // pass over an unkilled run.
            QVERIFY2(child.state() == QProcess::Running, child.readAllStandardError().constData());
            child.kill();   // SIGKILL
            QVERIFY(child.waitForFinished(10000));
            // CrashExit confirms the kill ended the child rather than its own return.
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
            checkFile(round);
            // A failed QCOMPARE inside checkFile returns only from checkFile, so the test stops
            // here to avoid running further rounds on a file already found broken.
            if (QTest::currentTestFailed())
                return;
            const qlonglong now = count(QStringLiteral("select count(*) from ss_sale"));
            if (now > before)
                ++progressed;
            before = now;
            vdb::Pool::instance().closeIdle();
        }
        qInfo("bills saved over all rounds: %lld", before);
        // At least half the ten rounds must have added bills, so the checks ran over real partial
        // writes and not an empty file.
        QVERIFY(progressed >= 5);
    }
};

// One binary plays both roles: with --save-loop and a folder it is the killed writer, otherwise it
// runs the tests.
int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--save-loop") == 0) {
        QCoreApplication app(argc, argv);
        return saveLoop(QString::fromLocal8Bit(argv[2]));
    }
    QCoreApplication app(argc, argv);
    TestBillCrash t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_billcrash.moc"
