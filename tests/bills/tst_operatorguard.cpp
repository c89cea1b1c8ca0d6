// The operator at each write, on a real data file: an operator deleted, whose login was taken
// away (login flag cleared, 离职), or who lost the right of the command (the right removed, the
// administrator flag cleared) after logging in is refused at the next write of every kind (a
// bill saved, audited, deleted, a receipt, a payment, a voucher, a charge audited, a master
// record changed or deleted, a print style added, changed or deleted, a grid layout saved or
// restored, 系统设置 and 公司信息 saved) with a text that asks for a new login, and nothing is
// written. 系统设置 and 公司信息 are for administrators only; 公司信息 written with nobody
// signed in (the first start) tests no operator.
// And a stored bill or charge changed in another window is refused for its state first: a
// receipt audited meanwhile is "单据状态已改变或已删除！", not "本次收款不能大于应收金额！".

#include "BatchBooks.h"
#include "TestSupport.h"

#include "bills/EditStamp.h"
#include "bills/PR_PrintCfgEdit1.h"
#include "bills/PR_PrintCfgList.h"
#include "bills/PrintEngine.h"
#include "charges/ChargeData.h"
#include "core/DataAccess.h"
#include "core/ErrorLog.h"
#include "core/ImportData.h"
#include "core/WriteGuard.h"
#include "core/widgets/Clt_GridCfg.h"
#include "core/widgets/GridLayouts.h"
#include "mainwin/Clt_SysCfg.h"
#include "mainwin/Clt_UserInfo.h"

#include <QtTest>

using namespace fx;

namespace {

// Each kind has one row in kWrites and one case in prepare().
enum Write { NewSale, EditSale, AuditSale, DeleteSale, AuditOutBatch, NewReceipt, NewPayment, NewVoucher,
             AuditCharge, EditUnit, DeleteUnit, ImportCustomers, NewPrintStyle, EditPrintStyle, DeletePrintStyle,
             SaveGridLayout, RestoreGridLayout, SaveSysCfg, EditCompany, NewCompany };
// The ways the operator's standing is taken away after signIn(), applied by applyChange().
enum Change { Deleted, LoginCleared, LeftCompany, RightRemoved, AdminCleared };

// Its names become the data-row names; write holds a Write value.
const struct {
    const char *name;
    int write;
} kWrites[] = {{"new sale bill", NewSale},       {"sale bill edited", EditSale},
               {"sale bill audited", AuditSale}, {"sale bill deleted", DeleteSale},
               {"orders audited in a batch", AuditOutBatch},
               {"receipt", NewReceipt},          {"payment", NewPayment},
               {"expense voucher", NewVoucher},  {"charge audited", AuditCharge},
               {"unit edited", EditUnit},        {"unit deleted", DeleteUnit},
               {"customers imported", ImportCustomers},
               {"print style added", NewPrintStyle}, {"print style edited", EditPrintStyle},
               {"print style deleted", DeletePrintStyle},
               {"grid layout saved", SaveGridLayout}, {"grid layout restored", RestoreGridLayout},
               {"system settings saved", SaveSysCfg},
               {"company edited", EditCompany},  {"company first written", NewCompany}};

// 系统设置 and 公司信息: an administrator's commands, no right of xt_authoritydetail gives them.
bool administratorsOnly(int write)
{
    // These writes need kAdministratorOnly rather than a right code, so no RightRemoved row exists
    // for them and their operator signs in as an administrator.
    return write == SaveSysCfg || write == EditCompany || write == NewCompany;
}

// Used both as the signed-in staff id and as the owner of the grid layout rows.
const int kOperator = 50;
const QString kOperatorName = QStringLiteral("李四");
const QString kLayout = QStringLiteral("客户目录主项");

// Everything a write could leave behind.
QStringList everything()
{
    // Each table a write could touch is dumped whole and sorted on its first real column (column
    // 2, after the table name), so two snapshots compare equal only if nothing was written.
    QStringList out = booksLines();
    for (const char *table : {"aa_unit", "pr_printcfg", "aa_stafflvcfg", "xt_userinfo", "xt_accountset", "xt_billconfig"})
        out << tableLines(QStringLiteral("select '%1',* from %1 order by 2").arg(QLatin1String(table)));
    return out;
}

// A write of a kind, made ready before the operator changes; run() writes it with the
// command's right and gives the message.
struct PreparedWrite {
    // The right code the write is checked against, or kAdministratorOnly; signIn() grants this
    // right, and the RightRemoved change takes it away.
    QString right;
    // Returns the refusal text, or an empty string when the write went through.
    std::function<QString()> run;
};

QString replyMessage(const SaveRequest &r)
{
    return ExecSaveRequest(r).value(QStringLiteral("msg")).toString();
}

// Everything the write needs (bills, records, loaded tables) is made here while iOperStaffId is
// still 0, so only run() is subject to the operator checks.
PreparedWrite prepare(int write, int customer, int supplier)
{
    switch (write) {
    case NewSale: {
        vdb::MemTable t = loadLines(true, -1);
        appendLine(t, {QStringLiteral("喷绘"), 2, 10});
        SaveRequest r = billRequest(true, 1, 0, QString(), header(true, customer, t, 0), t);
        // The right is set on the request and read back from it, so the right granted to the
        // operator is exactly the one the request carries.
        r.setRight(QStringLiteral("0101403"));
        return {r.value(QStringLiteral("m_right")), [r]() { return replyMessage(r); }};
    }
    case EditSale: {
        const Saved b = newBill(true, customer, {{QStringLiteral("喷绘"), 1, 30}});
        MasterFields m;
        m.add(QStringLiteral("m_remark"), QStringLiteral("改过"));
        SaveRequest r;
        r.setMaster(1, lkSale, 2, QStringLiteral("ss_sale"), QString(), m.setList(), QStringLiteral("saleid"), b.id,
                    b.code, 4, 0, QString());
        r.setRight(QStringLiteral("0101404"));
        return {r.value(QStringLiteral("m_right")), [r]() { return replyMessage(r); }};
    }
    case AuditSale:
    case DeleteSale: {
        const Saved b = newBill(true, customer, {{QStringLiteral("喷绘"), 1, 30}});
        // Audit and delete share one path and differ only in operation and right code.
        const int op = write == AuditSale ? opAudit : opDelete;
        const QString right = write == AuditSale ? QStringLiteral("0101508") : QStringLiteral("0101505");
        return {right, [b, op, right]() { return ChangeBillState(btSale, op, 0, int(b.id), right); }};
    }
    case AuditOutBatch: {
        const Saved a = newBill(false, supplier, {{QStringLiteral("安装"), 1, 30}});
        const Saved b = newBill(false, supplier, {{QStringLiteral("安装"), 1, 40}});
        const QString right = QStringLiteral("0101708");
        // Each bill of the batch gives its own answers; with duplicates removed, two identical
        // refusals become the single expected text, while differing answers stay visible, joined
        // by '/'.
        return {right, [a, b, right]() {
                    QStringList answers;
                    ChangeBillStates(
                        btOut, opAudit, {int(a.id), int(b.id)},
                        [&answers](int, const QStringList &got) { answers += got; }, 0, right);
                    answers.removeDuplicates();
                    return answers.join(QLatin1Char('/'));
                }};
    }
    case NewReceipt:
    case NewPayment: {
        const bool sale = write == NewReceipt;
        const Saved b = newBill(sale, sale ? customer : supplier, {{QStringLiteral("喷绘"), 1, 50}});
        // The bill is audited before the charge is built, as in stateFirstInARefusal, where
        // charges are also taken against audited bills.
        ChangeBillState(sale ? btSale : btOut, opAudit, 0, int(b.id));
        ChargeBill bill;
        bill.billId = int(b.id);
        bill.billcode = b.code;
        bill.companyId = sale ? customer : supplier;
        ChargeValues v;
        v.billdate = QDate::currentDate();
        v.amount = 20;
        const int mode = sale ? 0 : 1;
        SaveRequest r = BillChargeInsertRequest(mode, bill, v, kOperatorName);
        r.setRight(sale ? QStringLiteral("0101803") : QStringLiteral("0101903"));
        // 20 of the bill's 50, so the amount check passes and only the operator decides the
        // outcome.
        const SaveCheck check = BillChargeCheck(mode, int(b.id), true, v.amount);
        return {r.value(QStringLiteral("m_right")), [r, check]() {
                    int id = 0;
                    // The new id is not needed; only the message is compared.
                    return ExecChargeRequest(r, &id, check);
                }};
    }
    case NewVoucher: {
        ChargeValues v;
        v.billdate = QDate::currentDate();
        v.jskm = QStringLiteral("房租");
        v.amount = 300;
        SaveRequest r = VoucherInsertRequest(1, v, kOperatorName);
        r.setRight(QStringLiteral("0102103"));
        return {r.value(QStringLiteral("m_right")), [r]() {
                    int id = 0;
                    return ExecChargeRequest(r, &id);
                }};
    }
    case AuditCharge: {
        const Saved v = newVoucher(0, 120);
        const QString right = QStringLiteral("0102208");
        return {right, [v, right]() { return ChangeBillState(btCharge, opAudit, 0, int(v.id), right); }};
    }
    case EditUnit:
    case DeleteUnit: {
        // Unit 601 exists before the login, so both the edit and the delete have a row to act on.
        exec(QStringLiteral("insert into aa_unit(unitid,name,calcformula) values(601,'卷','数量*单价')"));
        if (write == EditUnit) {
            const QString right = QStringLiteral("0100204");
            return {right, [right]() {
                        return UpdateRecord(0, nullptr, QStringLiteral("aa_unit"), QStringLiteral("remark='改过'"),
                                            QStringLiteral("unitid=601"), NoDuplicateCondition(),
                                            QStringLiteral("unitid=601"), QStringLiteral("aa_unit"),
                                            QStringLiteral("unitid"), QStringLiteral("*"), WriteGuard{right, nullptr});
                    }};
        }
        const QString right = QStringLiteral("0100205");
        return {right, [right]() {
                    return DeleteRecord(QStringLiteral("aa_unit"), QStringLiteral("unitid=601"),
                                        WriteGuard{right, nullptr});
                }};
    }
    case ImportCustomers: {
        // 导入客户: the run stops at the first batch with the reason after its row number
        const QString right = QStringLiteral("0101003");
        return {right, []() {
                    const QVector<QVector<QVariant>> rows{{QStringLiteral("客户编号"), QStringLiteral("客户名称")},
                                                          {QStringLiteral("DR1"), QStringLiteral("导入的客户")}};
                    const ImportSummary s =
                        ImportRows(ikCustomers, rows, AutoMatchColumns(ikCustomers, {"客户编号", "客户名称"}),
                                   kOperatorName, [](const ImportRowResult &) {});
                    // Keeps only the text after the full-width colon, so the comparison sees just
                    // the reason and not the row number; with no abort the result is empty.
                    return s.abortReason.section(QStringLiteral("："), 1);
                }};
    }
    case NewPrintStyle:
    case EditPrintStyle:
    case DeletePrintStyle: {
        // 新增 (an import too), 修改 (the default flag set as well) and 删除 of the style list
        exec(QStringLiteral("insert into pr_printcfg(printcfgid,stylename,DefaultName,MydefineName,remark,PrintFile,"
                            "curno,flag,defaultstyle) values(901,'彩色业务单',?,'业务单','','ss_sale7.fr3',7,0,0)"),
             {PrintKindName(0)});
        PrintStyleInput in;
        in.kind = 0;
        in.kindText = PrintKindName(0);
        in.name = QStringLiteral("彩色业务单");
        in.title = QStringLiteral("彩色业务单");
        if (write == NewPrintStyle) {
            in.name = QStringLiteral("大幅面业务单");
            in.curNo = 8;
            in.file = QStringLiteral("ss_sale8.fr3");
            return {QStringLiteral("0103103"), [in]() {
                        vdb::MemTable saved;
                        return TFrm_PR_PrintCfgEdit1::SaveStyleRecord(0, 0, in, vdb::MemTable(), saved);
                    }};
        }
        if (write == EditPrintStyle) {
            // Also setting the default flag puts that path under the same guard.
            in.defaultStyle = true;
            const vdb::MemTable current = select(QStringLiteral("select * from pr_printcfg where printcfgid=901"));
            return {QStringLiteral("0103104"), [in, current]() {
                        vdb::MemTable saved;
                        return TFrm_PR_PrintCfgEdit1::SaveStyleRecord(1, 901, in, current, saved);
                    }};
        }
        return {QStringLiteral("0103105"), []() { return TFrm_PR_PrintCfgList::DeleteStyleRecord(901); }};
    }
    case SaveGridLayout: {
        vdb::MemTable rows;
        LoadDefaultGridCfg(kLayout, 0, rows);
        // Renaming the first caption makes the save differ from the default, so a successful save
        // changes aa_stafflvcfg.
        rows.setValue(0, rows.fieldIndex(QStringLiteral("m_colcaption")), QStringLiteral("我的编号"));
        return {QStringLiteral("0103503"), [rows]() { return SaveGridColumnConfig(rows, kLayout, kOperator); }};
    }
    case RestoreGridLayout: {
        // A stored caption row for the operator gives the restore something to delete; the restore
        // shares the save's right 0103503.
        exec(QStringLiteral("insert into aa_stafflvcfg(stafflvcfgid,staffid,gridname,m_colcaption) values(901,?,?,'我的编号')"),
             {kOperator, kLayout});
        return {QStringLiteral("0103503"), []() { return DeleteGridColumnConfig(kLayout, kOperator); }};
    }
    case SaveSysCfg: {
        vdb::MemTable settings = select(QStringLiteral("select * from xt_accountset where typeflag=0 order by accountsetid"));
        const int row = settings.find(QStringLiteral("cfgkey"), QStringLiteral("pagesize"));
        // Changing the page size makes a successful save visible in the xt_accountset snapshot.
        settings.setValue(row, settings.fieldIndex(QStringLiteral("cfgvalues")), QStringLiteral("37"));
        const vdb::MemTable numbering = select(QStringLiteral("select * from xt_billconfig order by billconfigid"));
        return {kAdministratorOnly, [settings, numbering]() {
                    return TFrm_Clt_SysCfg::SaveSettingsRequest(settings, numbering);
                }};
    }
    case EditCompany:
    case NewCompany: {
        // With xt_userinfo empty, the save is the first write of the company record.
        if (write == NewCompany)
            exec(QStringLiteral("delete from xt_userinfo"));
        const vdb::MemTable loaded = select(QStringLiteral("select * from xt_userinfo"));
        return {kAdministratorOnly, [loaded]() {
                    // The captured table is const inside the lambda, so a copy is what the save
                    // fills.
                    vdb::MemTable target = loaded;
                    return TFrm_Clt_UserInfo::SaveUserInfo(
                        target, {QStringLiteral("恒美广告"), QStringLiteral("王五"), QStringLiteral("0571-8888"), QString(),
                                 QString(), QStringLiteral("杭州"), QString()});
                }};
    }
    }
    // Reached for no listed kind; its empty right would fail the check in the test.
    return {};
}

// The operator as the login left it: a member who may log in, an administrator or one holding
// the command's right.
void signIn(bool admin, const QString &right)
{
    // loginflag 1 and useflag 0 make a member who may log in (LeftCompany sets useflag to 1);
    // gly_flag is the administrator flag.
    exec(QStringLiteral("insert into aa_staff(staffid,tablecode,name,loginflag,useflag,gly_flag) values(?,?,?,1,0,?)"),
         {kOperator, QStringLiteral("YG50"), kOperatorName, admin ? 1 : 0});
    if (!admin)
        exec(QStringLiteral("insert into xt_authoritydetail(authoritydetailid,staffid,tablecode) values(900,?,?)"),
             {kOperator, right});
    // These globals stand for the completed login that later writes are checked against.
    iOperStaffId = kOperator;
    sOperName = kOperatorName;
}

void applyChange(int what, const QString &right)
{
    switch (what) {
    case Deleted:
        exec(QStringLiteral("delete from aa_staff where staffid=?"), {kOperator});
        break;
    case LoginCleared:
        exec(QStringLiteral("update aa_staff set loginflag=0 where staffid=?"), {kOperator});
        break;
    case LeftCompany:
        exec(QStringLiteral("update aa_staff set useflag=1 where staffid=?"), {kOperator});
        break;
    case RightRemoved:
        // Removes only the right the write needs; the staff row stays intact.
        exec(QStringLiteral("delete from xt_authoritydetail where staffid=? and tablecode=?"), {kOperator, right});
        break;
    case AdminCleared:
        exec(QStringLiteral("update aa_staff set gly_flag=0 where staffid=?"), {kOperator});
        break;
    }
}

} // namespace

class TestOperatorGuard : public QObject {
    Q_OBJECT
    std::unique_ptr<TestProgramDir> dir;
    // Partner keys from addPartner, made for each row in init().
    int customer = 0, supplier = 0;

private slots:
    void init()
    {
        // Each data row gets its own data file, so one row's writes cannot leak into another.
        dir = std::make_unique<TestProgramDir>();
        QVERIFY2(dir->ok(), qPrintable(dir->error()));
        customer = addPartner(700, QStringLiteral("恒通"), true);
        supplier = addPartner(800, QStringLiteral("老外协"), false);
        // Nobody is signed in while prepare() builds its data.
        iOperStaffId = 0;
        sOperName = kOperatorName;
    }
    void cleanup()
    {
        iOperStaffId = 0;
        dir.reset();
    }

    void refusedAfterTheLogin_data()
    {
        QTest::addColumn<int>("write");
        QTest::addColumn<int>("change");
        const struct {
            const char *name;
            int change;
        } changes[] = {{"operator deleted", Deleted},
                       {"login cleared", LoginCleared},
                       {"left the company", LeftCompany},
                       {"right removed", RightRemoved},
                       {"administrator flag cleared", AdminCleared}};
        // an administrators' command has no right to remove: its operator loses the flag
        for (const auto &w : kWrites)
            for (const auto &c : changes)
                if (c.change != RightRemoved || !administratorsOnly(w.write))
                    QTest::newRow(QByteArray(w.name) + ", " + c.name) << w.write << c.change;
    }
    void refusedAfterTheLogin()
    {
        QFETCH(int, write);
        QFETCH(int, change);
        // the bills the write works on are there before the operator logs in
        const PreparedWrite w = prepare(write, customer, supplier);
        QVERIFY(!w.right.isEmpty());
        // An administrator is signed in when there is a flag to clear, or when the write needs
        // one; for AdminCleared on a right-checked write the operator then holds neither flag nor
        // right.
        signIn(change == AdminCleared || administratorsOnly(write), w.right);
        applyChange(change, w.right);
        // Taken after the change, so the comparison sees only what the write itself did.
        const QStringList before = everything();
        // A missing right or flag gives the rights text; a deleted, login-cleared or departed
        // operator gives the other text.
        const QString expected = change == RightRemoved || change == AdminCleared ? OperatorRightGoneText(kOperatorName)
                                                                                 : OperatorGoneText(kOperatorName);
        QCOMPARE(w.run(), expected);
        QCOMPARE(everything(), before);
        // A refusal is an answer to the caller, not a logged error.
        QCOMPARE(errorLogEntries(), 0);
    }

    // The same writes go through while the operator is what the login found; 公司信息 also
    // with nobody signed in (the first start).
    void writtenWhileTheOperatorStays_data()
    {
        QTest::addColumn<int>("write");
        QTest::addColumn<int>("who");   // 0 holding the right, 1 administrator, 2 nobody signed in
        for (const auto &w : kWrites) {
            if (!administratorsOnly(w.write))
                QTest::newRow(QByteArray(w.name) + ", holding the right") << w.write << 0;
            QTest::newRow(QByteArray(w.name) + ", administrator") << w.write << 1;
        }
        // who 2 skips signIn(), leaving iOperStaffId at the 0 from init().
        QTest::newRow("company edited, nobody signed in") << int(EditCompany) << 2;
        QTest::newRow("company first written, nobody signed in") << int(NewCompany) << 2;
    }
    void writtenWhileTheOperatorStays()
    {
        QFETCH(int, write);
        QFETCH(int, who);
        const PreparedWrite w = prepare(write, customer, supplier);
        if (who != 2)
            signIn(who == 1, w.right);
        const QStringList before = everything();
        QCOMPARE(w.run(), QString());
        // Each write must leave a trace, otherwise an empty answer could hide a write that did
        // nothing.
        QVERIFY(everything() != before);
        QCOMPARE(errorLogEntries(), 0);
    }

    // 系统设置 and 公司信息 refuse an operator who is no administrator, whatever rights are held.
    void administratorsOnlyRefuseOthers_data()
    {
        QTest::addColumn<int>("write");
        for (const auto &w : kWrites)
            if (administratorsOnly(w.write))
                QTest::newRow(w.name) << w.write;
    }
    void administratorsOnlyRefuseOthers()
    {
        QFETCH(int, write);
        const PreparedWrite w = prepare(write, customer, supplier);
        // A non-administrator holding a right that none of these writes uses.
        signIn(false, QStringLiteral("0103102"));
        const QStringList before = everything();
        QCOMPARE(w.run(), OperatorRightGoneText(kOperatorName));
        QCOMPARE(everything(), before);
        QCOMPARE(errorLogEntries(), 0);
    }

    // A stored bill or charge that another window audited while this one edited it: the edit's
    // save is refused for the state, before its amounts or anything else are looked at (a
    // receipt of 150 against a bill of 200 would now be more than the 50 left).
    void stateFirstInARefusal_data()
    {
        QTest::addColumn<int>("kind");   // 0 sale bill, 1 order, 2 receipt, 3 payment, 4 income, 5 expense voucher
        QTest::newRow("sale bill") << 0;
        QTest::newRow("outsourcing order") << 1;
        QTest::newRow("receipt") << 2;
        QTest::newRow("payment") << 3;
        QTest::newRow("income voucher") << 4;
        QTest::newRow("expense voucher") << 5;
    }
    void stateFirstInARefusal()
    {
        QFETCH(int, kind);
        // Kinds 0 and 1 are bills; sale covers the sale bill and the receipt, which is taken
        // against a sale bill.
        const bool bill = kind <= 1;
        const bool sale = kind == 0 || kind == 2;
        qlonglong id = 0;
        SaveRequest edit;
        SaveCheck check;
        if (bill) {
            // A bill of 200, the total the refused save would be weighed against.
            const Saved b = newBill(sale, sale ? customer : supplier, {{QStringLiteral("喷绘"), 1, 200}});
            id = b.id;
            const QString table = sale ? QStringLiteral("ss_sale") : QStringLiteral("ot_out");
            const QString key = sale ? QStringLiteral("saleid") : QStringLiteral("outid");
            EditStamp stamp;
            // The stamp records the log mark, header and lines as this window loaded them; the
            // check below compares the stored record with it at save time.
            stamp.setLogMark(ReadLogMark(sale ? lkSale : lkOut, id));
            stamp.setHeader(select(QStringLiteral("select * from ") + table + QStringLiteral(" where ") + key
                                       + QStringLiteral("=?"),
                                   {id}));
            const vdb::MemTable lines = loadLines(sale, id);
            stamp.setLines(lines);
            check = UnchangedSinceLoad(EditedRecord{table, key, sale ? QStringLiteral("ss_saledetail")
                                                                     : QStringLiteral("ot_outdetail"),
                                                    sale ? lkSale : lkOut, id},
                                       stamp);
            MasterFields m;
            m.add(QStringLiteral("m_remark"), QStringLiteral("改过"));
            edit.setMaster(1, sale ? lkSale : lkOut, 2, table, QString(), m.setList(), key, id, b.code, sale ? 4 : 6, 0,
                           QString());
        } else {
            int billId = 0;
            Saved c;
            // Receipts and payments are taken for 150 against an audited bill of 200; vouchers
            // stand alone, with kind-4 giving 0 for income and 1 for expense.
            if (kind <= 3) {
                const Saved b = newBill(sale, sale ? customer : supplier, {{QStringLiteral("喷绘"), 1, 200}});
                QCOMPARE(ChangeBillState(sale ? btSale : btOut, opAudit, 0, int(b.id)), QString());
                billId = int(b.id);
                c = newCharge(sale, b.id, sale ? customer : supplier, 150);
            } else {
                c = newVoucher(kind - 4, 150);
            }
            QVERIFY2(c.msg.isEmpty(), qPrintable(c.msg));
            id = c.id;
            EditStamp stamp;
            stamp.setLogMark(ReadLogMark(lkCharge, id));
            vdb::MemTable loaded = select(QStringLiteral("select * from ac_charge where chargeid=?"), {id});
            stamp.setHeader(loaded);
            // Mode 0 for the receipt and income kinds, 1 for payment and expense.
            const int mode = kind == 2 || kind == 4 ? 0 : 1;
            ChargeValues v;
            v.billdate = QDate::currentDate();
            v.amount = 150;
            v.remark = QStringLiteral("改过");
            const SaveCheck unchanged = UnchangedSinceLoad(ChargeRecord(int(id)), stamp);
            // Charges on a bill carry both the unchanged check and the amount check; the test
            // expects the state refusal, not the amount one.
            check = kind <= 3 ? BothChecks(unchanged, BillChargeCheck(mode, billId, false, v.amount)) : unchanged;
            edit = ChargeUpdateRequest(mode, int(id), c.code, BillChargeSetList(loaded, mode, v));
        }
        // the other window audits it
        QCOMPARE(ChangeBillState(bill ? (sale ? btSale : btOut) : btCharge, opAudit, 0, int(id)), QString());
        const QStringList before = everything();
        // The state text proves the unchanged check answered first.
        QCOMPARE(ExecSaveRequest(edit, check).value(QStringLiteral("msg")).toString(),
                 QStringLiteral("单据状态已改变或已删除！"));
        QCOMPARE(everything(), before);
        QCOMPARE(errorLogEntries(), 0);
    }
};

// Some writes go through widget classes, so a full application is created.
QTEST_MAIN(TestOperatorGuard)
#include "tst_operatorguard.moc"
