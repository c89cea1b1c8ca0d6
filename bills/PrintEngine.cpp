/*
 * Prints the bills, the payment slips and the statements. A table describes the eight print kinds,
 * the query parts and field lists of each kind are built here, and further functions load a
 * style's template with its data, prepare it, preview or print it, and count the prints.
 * LoadPrintJob is the shared step: it reads the pr_printcfg row by id, loads that row's template
 * from Print/, and fills a header table and a line table using kindData and GetPrintFields.
 * PrintBill runs on the UI thread with the shared ReportHost from frxReport1 and the data module's
 * tables. PrintBills and PrintStatement build their own host and tables on a worker and pass the
 * prepared report back through Synchronize. CountPrints writes one xt_log row per bill and raises
 * that bill's printqty in a single transaction.
 */
#include "PrintEngine.h"

#include "core/Clt_DM2.h"
#include "core/DataAccess.h"
#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "core/WriteGuard.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/report/Fonts.h"
#include "platform/report/Printing.h"
#include "platform/db/WriteFault.h"
#include "platform/report/ReportUi.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <mutex>

namespace {

// PrintKind indexes this array by flag, so entry i must be kind i. The statement kinds 6 and 7
// carry -1 and empty column names, so CountPrints and raiseCallerCount do nothing for them.
const PrintKindInfo kKinds[] = {
    {0, "业务单", "ss_sale", "/Print_bak/Sample_Sale.fr3", 0, "saleid", "单据编号"},
    {1, "外协单", "ot_out", "/Print_bak/Sample_Out.fr3", 1, "outid", "单据编号"},
    {2, "收款单", "ac_chargein", "/Print_bak/Sample_Chargein.fr3", 2, "chargeid", "收款单号"},
    {3, "付款单", "ac_chargeout", "/Print_bak/Sample_Chargeout.fr3", 2, "chargeid", "付款单号"},
    {4, "收入单", "ac_cashin", "/Print_bak/Sample_Cashin.fr3", 2, "chargeid", "收款单号"},
    {5, "开支单", "ac_cashout", "/Print_bak/Sample_Cashout.fr3", 2, "chargeid", "付款单号"},
    {6, "业务对账单", "ss_account", "/Print_bak/Sample_Accountin.fr3", -1, "", ""},
    {7, "外协对账单", "ot_account", "/Print_bak/Sample_Accountout.fr3", -1, "", ""},
};

// The place-value columns of table a, aliased from 千亿 down to 分; they are appended to the field
// lists of kinds 0 to 5.
const QString kDigits = QStringLiteral(
    "a.qy1 as 千亿,a.by1 as 百亿,a.sy1 as 十亿,a.yy1 as 亿,a.qw1 as 千万,a.bw1 as 百万,a.sw1 as 十万,a.w1 as 万,a.q1 as 千,a.b1 as 百,a.s1 as 十,a.y1 as 元,"
    "a.j1 as 角,a.f1 as 分");

// The print tables of the data module, or tables of our own before it exists (tests).
struct PrintTables {
    vdb::MemTable *file, *data1, *data2;
};
// When Clt_DM1 is null, function-local static tables stand in for the data module's print tables,
// so they persist between calls.
PrintTables printTables()
{
    static vdb::MemTable file, d1, d2;
    if (Clt_DM1) return {&Clt_DM1->FDM_PrintFile, &Clt_DM1->FDM_PrintData1, &Clt_DM1->FDM_PrintData2};
    return {&file, &d1, &d2};
}

struct KindData {
    QString from, order, condition;
};

// FROM, order and condition of the header (lines false) or line table of a kind.
KindData kindData(int kind, bool lines, int id, const QString &where)
{
    // The id is inserted as text into the condition; for example, kind 0 with id 42 gives
    // saleid=42.
    const QString sid = QString::number(id);
    switch (kind) {
    // Kind 0: the bill header is joined to its company as b, and the lines to their unit as c;
    // both are filtered by the bill id.
    case 0:
        return lines ? KindData{QStringLiteral("(ss_saledetail a left join aa_unit c on a.unitid=c.unitid)"), QStringLiteral("saledetailid asc"), QStringLiteral("saleid=") + sid}
                     : KindData{QStringLiteral("(ss_sale a left join aa_company b on a.companyid=b.companyid)"), QStringLiteral("saleid asc"), QStringLiteral("saleid=") + sid};
    case 1:
        return lines ? KindData{QStringLiteral("(ot_outdetail a left join aa_unit c on a.unitid=c.unitid)"), QStringLiteral("outdetailid asc"), QStringLiteral("outid=") + sid}
                     : KindData{QStringLiteral("(ot_out a left join aa_company b on a.companyid=b.companyid)"), QStringLiteral("outid asc"), QStringLiteral("outid=") + sid};
    // Kinds 2 to 5 return the same FROM clause whatever lines is, and LoadPrintJob asks for lines
    // only for kinds 0 and 1. Kind 2 also joins the sale the payment refers to as c.
    case 2:
        return {QStringLiteral("((ac_charge a left join aa_company b on a.companyid=b.companyid) left join ss_sale c on a.referbillid=c.saleid)"),
                QStringLiteral("chargeid asc"), QStringLiteral(" a.referbilltype=2 and chargeid=") + sid};
    case 3:
        return {QStringLiteral("((ac_charge a left join aa_company b on a.companyid=b.companyid) left join ot_out c on a.referbillid=c.outid)"),
                QStringLiteral("chargeid asc"), QStringLiteral(" a.referbilltype=3 and chargeid=") + sid};
    // Kinds 4 and 5 read ac_charge alone and differ only in referbilltype, 0 or 1.
    case 4:
        return {QStringLiteral("ac_charge a"), QStringLiteral("chargeid asc"), QStringLiteral(" a.referbilltype=0 and chargeid=") + sid};
    case 5:
        return {QStringLiteral("ac_charge a"), QStringLiteral("chargeid asc"), QStringLiteral(" a.referbilltype=1 and chargeid=") + sid};
    case 6:
        // The header leads: a statement's condition names the header (date, partner, state), so
        // the lines are reached through its indexes instead of a scan of every line.
        return {QStringLiteral("(((ss_sale b inner join ss_saledetail a on a.saleid=b.saleid) left join aa_unit c on a.unitid=c.unitid) left join aa_company d on b.companyid=d.companyid)"),
                QStringLiteral("b.companyid,b.billcode,a.tablecode asc"), where};
    // Kind 7 is kind 6 built from the outsourcing tables; for both kinds the caller's where text
    // is used unchanged.
    case 7:
        return {QStringLiteral("(((ot_out b inner join ot_outdetail a on a.outid=b.outid) left join aa_unit c on a.unitid=c.unitid) left join aa_company d on b.companyid=d.companyid)"),
                QStringLiteral("b.companyid,b.billcode,a.tablecode asc"), where};
    // Not reached from LoadPrintJob, which rejects a kind outside 0..7 before building the query.
    default:
        return {};
    }
}

// The bill figures a statement sums once per bill: what was received or paid on the bill (its
// real amount less its open balance) and 单据首行, 1 on one line of each bill and 0 on the
// others, so that SUM(IIF(单据首行 = 1, ...)) adds each bill's own figures once.
QString statementBillFields(const QString &paidAlias, const QString &lineTable, const QString &lineKey,
                            const QString &billKey)
{
    return QStringLiteral("round(coalesce(b.factamt,0)-coalesce(b.balance,0),6) as ") + paidAlias
           + QStringLiteral(",case when a.") + lineKey + QStringLiteral("=(select min(x.") + lineKey + QStringLiteral(") from ")
           + lineTable + QStringLiteral(" x where x.") + billKey + QStringLiteral("=a.") + billKey
           + QStringLiteral(") then 1 else 0 end as 单据首行");
}

// The period a statement covers: the bill-date range of its condition (as the statement
// window writes it, b.billdate>=#from# and b.billdate<=#to#), else the first and the last
// bill date of its lines; "" without either.
QString statementPeriod(const QString &where, const vdb::MemTable &lines)
{
    auto bound = [&where](const char *op) {
        // Finds billdate, the operator, and a date written as #YYYY-MM-DD#, with spaces allowed
        // around the operator; the captured date is returned, or an empty string without a match.
        const QRegularExpression re(QStringLiteral("billdate\\s*") + QLatin1String(op) + QStringLiteral("\\s*#(\\d{4}-\\d{2}-\\d{2})#"));
        const QRegularExpressionMatch m = re.match(where);
        return m.hasMatch() ? m.captured(1) : QString();
    };
    QString first, last;
    // The caller passes the table that holds the statement's joined lines. If that table has no
    // 开单日期 column, the loop is skipped and only the bounds from the condition count.
    const int col = lines.fieldIndex(QStringLiteral("开单日期"));
    for (int r = 0; col >= 0 && r < lines.rowCount(); ++r) {
        // Only the first ten characters are kept, which is the date part of a date-time text;
        // dates in the yyyy-MM-dd form then order correctly as plain strings.
        const QString d = lines.value(r, col).toString().left(10);
        if (d.isEmpty()) continue;
        if (first.isEmpty() || d < first) first = d;
        // An empty last compares below any date, so the first non-empty date sets it.
        if (d > last) last = d;
    }
    QString from = bound(">="), to = bound("<=");
    if (from.isEmpty()) from = first;
    // Each missing bound is taken from the lines on its own, so a condition with only a >= date
    // gets the last line date as its end.
    if (to.isEmpty()) to = last;
    if (from.isEmpty() && to.isEmpty()) return QString();
    return from + QStringLiteral(" 至 ") + to;
}

void showMessage(QWidget *parent, const QString &text)
{
    ShowInfo(text, parent);
}

// Raises printqty of the caller's row of a printed record, so that the grid shows the new
// count without a reload.
void raiseCallerCount(vdb::MemTable *ds, const QString &keyColumn, int id)
{
    // Does nothing for a null dataset, an empty key column (the statement kinds) or a table
    // without both columns.
    if (!ds || keyColumn.isEmpty() || !ds->hasField(keyColumn) || !ds->hasField(QStringLiteral("printqty"))) return;
    const int row = ds->find(keyColumn, id);
    if (row < 0) return;
    // The current record is saved and restored afterwards, so the caller's grid stays on the row
    // it was on.
    const int keep = ds->recNo();
    ds->moveTo(row);
    ds->edit();
    // A row showing printqty 2 becomes 3, the same step the counter statement in CountPrints
    // applies in the database.
    ds->setFieldValue(QStringLiteral("printqty"), ds->asInt(QStringLiteral("printqty")) + 1);
    ds->post();
    if (keep >= 0 && keep < ds->rowCount()) ds->moveTo(keep);
}

// What a print sent to the printer is followed by: the printer's notice (a paused printer)
// and the report's problems, in one box.
void tellPrinted(QWidget *parent, const QString &notice, const QStringList &problems)
{
    QStringList parts;
    if (!notice.isEmpty()) parts << notice;
    if (!problems.isEmpty()) parts << vrep::problemsMessage(problems);
    // The notice and the problems are separated by a blank line; when both are empty, no box is
    // shown.
    if (!parts.isEmpty()) showMessage(parent, parts.join(QStringLiteral("\r\n\r\n")));
}

vrep::PreviewOptions previewOptions(const QString &styleName, const QString &code)
{
    vrep::PreviewOptions o;
    // With style A4 and bill code XS001 the title is A4-XS001; with no code it is just the style
    // name.
    o.title = code.isEmpty() ? styleName : styleName + QLatin1Char('-') + code;
    return o;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Kinds and field lists

const PrintKindInfo *PrintKind(int flag)
{
    // Returns null outside 0..7; every caller checks for null before using the entry.
    return flag >= 0 && flag <= 7 ? &kKinds[flag] : nullptr;
}

QString PrintKindName(int flag)
{
    const PrintKindInfo *k = PrintKind(flag);
    return k ? QString::fromUtf8(k->defaultName) : QString();
}

QString PrintKindPrefix(int flag)
{
    const PrintKindInfo *k = PrintKind(flag);
    return k ? QString::fromUtf8(k->prefix) : QString();
}

QString PrintKindSamplePath(int flag)
{
    const PrintKindInfo *k = PrintKind(flag);
    // The sample path is relative to sAppPath; an unknown kind gives an empty string, which
    // RestoreStyleClick treats as missing.
    return k ? sAppPath + QString::fromUtf8(k->sample) : QString();
}

QString PrintTemplatePath(const QString &printFile)
{
    // The file name is not checked, so an empty name yields the Print/ directory path; callers
    // test for empty first.
    return sAppPath + QStringLiteral("/Print/") + printFile;
}

bool CopyTemplateFile(const QString &from, const QString &to)
{
    const QString tmp = to + QStringLiteral(".part");
    // QFile::copy does not overwrite an existing file, so a .part file left by an earlier failed
    // run is removed first.
    QFile::remove(tmp);
    // A failed copy returns before the target is touched, so the old template stays as it was.
    if (!QFile::copy(from, tmp)) return false;
    // The copy gets owner read-write permission whatever the source had, so a template copied from
    // a read-only file can still be replaced later.
    QFile::setPermissions(tmp, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile::remove(to);
    // If the rename fails, the old target has already been removed; the .part file is deleted and
    // false returned.
    if (!QFile::rename(tmp, to)) {
        QFile::remove(tmp);
        return false;
    }
    return true;
}

QString GetPrintFields(int kind, int linesFlag)
{
    // Only kinds 0 and 1 have line field lists; for any other kind a line request returns an empty
    // list.
    if (linesFlag != 0) {
        if (kind == 0)
            return QStringLiteral(
                       "a.myprocessflag as 外协标志,a.tablecode as 编号,a.name as 名称,a.goodsmodal as 规格型号,c.name as 单位,a.qty as 数量,a.price as 单价,a.amt as 金额,a.d_remark as 说明,"
                       "a.texture_name as 材料类型,a.workcontent as 制作内容,a.craftwork_name as 工艺要求,a.bind_name as 装订要求,a.parea_name as 产地,a.brand_name as 品牌,a.color_name as 颜色,"
                       "a.d_width as 宽,a.d_height as 高,a.d_marea as 面积,a.t_marea as 总面积,a.disc as 折扣,a.newprice as 折后单价,a.taxrate as 税率,a.taxamt as 税额,a.costprice as 成本价,a.costamt as 成本金额,a.profit as 毛利,"
                       "a.suserdef1 as 自定义1,a.suserdef2 as 自定义2,a.suserdef3 as 自定义3,a.suserdef4 as 自定义4,a.suserdef5 as 自定义5,a.suserdef6 as 自定义6,")
                   + kDigits;
        if (kind == 1)
            return QStringLiteral(
                       "a.tablecode as 编号,a.name as 名称,a.goodsmodal as 规格型号,c.name as 单位,a.qty as 数量,a.price as 单价,a.amt as 金额,a.d_remark as 说明,"
                       "a.texture_name as 材料类型,a.workcontent as 制作内容,a.craftwork_name as 工艺要求,a.bind_name as 装订要求,a.parea_name as 产地,a.brand_name as 品牌,a.color_name as 颜色,"
                       "a.d_width as 宽,a.d_height as 高,a.d_marea as 面积,a.t_marea as 总面积,a.disc as 折扣,a.newprice as 折后单价,a.taxrate as 税率,a.taxamt as 税额,"
                       "a.suserdef1 as 自定义1,a.suserdef2 as 自定义2,a.suserdef3 as 自定义3,a.suserdef4 as 自定义4,a.suserdef5 as 自定义5,a.suserdef6 as 自定义6,")
                   + kDigits;
        return QString();
    }
    // The aliases refer to the table letters that kindData uses for the same kind (a, b, c, d), so
    // the two functions must be changed together.
    switch (kind) {
    case 0:
        return QStringLiteral(
                   "a.billdate as 开单日期,a.billcode as 单据编号,a.op_name as 开单人,b.name as 客户名称,b.tablecode as 客户编号,a.linkman as 联系人,a.phone as 联系电话,a.adr as 地址,"
                   "a.totalqty as 总数量,a.totalmarea as 总面积,a.totaltaxamt as 总税额,a.totalamt as 业务金额,a.discamt as 优惠金额,a.factamt as 实际金额,a.payamt as 预收金额,"
                   "a.jhfs_name as 交货方式,a.jhfs_date as 交货日期,a.ywy_name as 业务员,a.department_name as 业务部门,a.sjy_name as 设计员,a.skfs_name as 收款方式,"
                   "a.m_remark as 备注,a.zf_name as 作废人,a.zfdate as 作废时间,a.printqty as 打印次数,a.sh_name as 审核人,a.shdate as 审核时间,a.balance as 业务余款,"
                   "format(billdate,'yyyy') as 年,format(billdate,'mm') as 月,format(billdate,'dd') as 日,a.cnamt as 大写人民币,")
               + kDigits;
    case 1:
        return QStringLiteral(
                   "a.billdate as 开单日期,a.billcode as 单据编号,a.op_name as 开单人,b.name as 外协名称,b.tablecode as 外协编号,a.linkman as 联系人,a.phone as 联系电话,a.adr as 地址,"
                   "a.totalqty as 总数量,a.totalmarea as 总面积,a.totaltaxamt as 总税额,a.totalamt as 外协金额,a.discamt as 优惠金额,a.factamt as 实际金额,a.payamt as 预付金额,"
                   "a.jhfs_name as 交货方式,a.jhfs_date as 交货日期,a.ywy_name as 业务员,a.department_name as 业务部门,a.skfs_name as 付款方式,"
                   "a.m_remark as 备注,a.zf_name as 作废人,a.zfdate as 作废时间,a.printqty as 打印次数,a.sh_name as 审核人,a.shdate as 审核时间,a.balance as 外协余款,"
                   "format(billdate,'yyyy') as 年,format(billdate,'mm') as 月,format(billdate,'dd') as 日,a.cnamt as 大写人民币,")
               + kDigits;
    case 2:
        return QStringLiteral(
                   "b.name as 客户名称,b.tablecode as 客户编号,c.billdate as 订单日期,c.billcode as 订单编号,"
                   "c.totalqty as 总数量,c.totalmarea as 总面积,c.totaltaxamt as 总税额,c.totalamt as 订单总额,c.discamt as 订单优惠,c.factamt as 订单金额,c.payamt as 订单预收,c.balance as 订单余款,"
                   "c.jhfs_name as 交货方式,c.jhfs_date as 交货日期,c.ywy_name as 业务员,c.department_name as 业务部门,c.sjy_name as 设计员,c.m_remark as 订单备注,"
                   "a.billdate as 收款日期,a.billcode as 收款单号,a.op_name as 开单人,a.linkman as 联系人,a.phone as 联系电话,a.adr as 地址,"
                   "a.jskm_name as 收款项目,a.s_amt as 收款金额,a.skr_name as 收款人,a.skfs_name as 收款方式,a.fplb_name as 发票类别,a.fplb_no as 发票号码,"
                   "a.m_remark as 收款备注,a.printqty as 打印次数,a.sh_name as 审核人,a.shdate as 审核时间,a.cnamt as 大写人民币,")
               + kDigits;
    case 3:
        return QStringLiteral(
                   "b.name as 外协名称,b.tablecode as 外协编号,c.billdate as 订单日期,c.billcode as 订单编号,"
                   "c.totalqty as 总数量,c.totalmarea as 总面积,c.totaltaxamt as 总税额,c.totalamt as 订单总额,c.discamt as 订单优惠,c.factamt as 订单金额,c.payamt as 订单预付,c.balance as 订单余款,"
                   "c.jhfs_name as 交货方式,c.jhfs_date as 交货日期,c.ywy_name as 业务员,c.department_name as 业务部门,c.m_remark as 订单备注,"
                   "a.billdate as 付款日期,a.billcode as 付款单号,a.op_name as 开单人,a.linkman as 联系人,a.phone as 联系电话,a.adr as 地址,"
                   "a.jskm_name as 付款项目,a.f_amt as 付款金额,a.skr_name as 付款人,a.skfs_name as 付款方式,a.fplb_name as 发票类别,a.fplb_no as 发票号码,"
                   "a.m_remark as 付款备注,a.printqty as 打印次数,a.sh_name as 审核人,a.shdate as 审核时间,a.cnamt as 大写人民币,")
               + kDigits;
    case 4:
        return QStringLiteral(
                   "a.billdate as 收款日期,a.billcode as 收款单号,a.op_name as 开单人,"
                   "a.jskm_name as 收款项目,a.s_amt as 收款金额,a.skr_name as 收款人,a.skfs_name as 收款方式,a.fplb_name as 发票类别,a.fplb_no as 发票号码,"
                   "a.m_remark as 收款备注,a.printqty as 打印次数,a.sh_name as 审核人,a.shdate as 审核时间,a.cnamt as 大写人民币,")
               + kDigits;
    case 5:
        return QStringLiteral(
                   "a.billdate as 付款日期,a.billcode as 付款单号,a.op_name as 开单人,"
                   "a.jskm_name as 付款项目,a.f_amt as 付款金额,a.skr_name as 付款人,a.skfs_name as 付款方式,a.fplb_name as 发票类别,a.fplb_no as 发票号码,"
                   "a.m_remark as 付款备注,a.printqty as 打印次数,a.sh_name as 审核人,a.shdate as 审核时间,a.cnamt as 大写人民币,")
               + kDigits;
    // For a statement, each row is one line (a) with its bill's columns (b) repeated on it;
    // statementBillFields adds the paid amount and the first-line marker, so that bill figures can
    // be summed once per bill.
    case 6:
        return QStringLiteral(
            "b.companyid as 客户ID,b.billdate as 开单日期,b.billcode as 单据编号,b.op_name as 开单人,d.name as 客户名称,d.tablecode as 客户编号,b.linkman as 联系人,b.phone as 联系电话,b.adr as 地址,"
            "b.totalqty as 单据数量,b.totalmarea as 单据面积,b.totaltaxamt as 单据税额,b.totalamt as 业务金额,b.discamt as 优惠金额,b.factamt as 实际金额,b.payamt as 预收金额,"
            "b.jhfs_name as 交货方式,b.jhfs_date as 交货日期,b.ywy_name as 业务员,b.department_name as 业务部门,b.sjy_name as 设计员,b.skfs_name as 收款方式,"
            "b.m_remark as 备注,b.zf_name as 作废人,b.zfdate as 作废时间,b.sh_name as 审核人,b.shdate as 审核时间,b.balance as 业务余款,"
            "a.myprocessflag as 外协标志,a.tablecode as 编号,a.name as 名称,a.goodsmodal as 规格型号,c.name as 单位,a.qty as 数量,a.price as 单价,a.amt as 金额,a.d_remark as 说明,"
            "a.texture_name as 材料类型,a.workcontent as 制作内容,a.craftwork_name as 工艺要求,a.bind_name as 装订要求,a.parea_name as 产地,a.brand_name as 品牌,a.color_name as 颜色,"
            "a.d_width as 宽,a.d_height as 高,a.d_marea as 面积,a.t_marea as 总面积,a.disc as 折扣,a.newprice as 折后单价,a.taxrate as 税率,a.taxamt as 税额,a.costprice as 成本价,a.costamt as 成本金额,a.profit as 毛利,"
            "a.suserdef1 as 自定义1,a.suserdef2 as 自定义2,a.suserdef3 as 自定义3,a.suserdef4 as 自定义4,a.suserdef5 as 自定义5,a.suserdef6 as 自定义6,")
            + statementBillFields(QStringLiteral("已收金额"), QStringLiteral("ss_saledetail"), QStringLiteral("saledetailid"), QStringLiteral("saleid"));
    case 7:
        return QStringLiteral(
            "b.companyid as 外协ID,b.billdate as 开单日期,b.billcode as 单据编号,b.op_name as 开单人,d.name as 外协名称,d.tablecode as 外协编号,b.linkman as 联系人,b.phone as 联系电话,b.adr as 地址,"
            "b.totalqty as 单据数量,b.totalmarea as 单据面积,b.totaltaxamt as 单据税额,b.totalamt as 外协金额,b.discamt as 优惠金额,b.factamt as 实际金额,b.payamt as 预付金额,"
            "b.jhfs_name as 交货方式,b.jhfs_date as 交货日期,b.ywy_name as 业务员,b.department_name as 业务部门,b.skfs_name as 付款方式,"
            "b.m_remark as 备注,b.zf_name as 作废人,b.zfdate as 作废时间,b.sh_name as 审核人,b.shdate as 审核时间,b.balance as 外协余款,"
            "a.tablecode as 编号,a.name as 名称,a.goodsmodal as 规格型号,c.name as 单位,a.qty as 数量,a.price as 单价,a.amt as 金额,a.d_remark as 说明,"
            "a.texture_name as 材料类型,a.workcontent as 制作内容,a.craftwork_name as 工艺要求,a.bind_name as 装订要求,a.parea_name as 产地,a.brand_name as 品牌,a.color_name as 颜色,"
            "a.d_width as 宽,a.d_height as 高,a.d_marea as 面积,a.t_marea as 总面积,a.disc as 折扣,a.newprice as 折后单价,a.taxrate as 税率,a.taxamt as 税额,"
            "a.suserdef1 as 自定义1,a.suserdef2 as 自定义2,a.suserdef3 as 自定义3,a.suserdef4 as 自定义4,a.suserdef5 as 自定义5,a.suserdef6 as 自定义6,")
            + statementBillFields(QStringLiteral("已付金额"), QStringLiteral("ot_outdetail"), QStringLiteral("outdetailid"), QStringLiteral("outid"));
    default:
        return QString();
    }
}

// ---------------------------------------------------------------------------------------
// The shared report object and its functions

void RegisterReportFunctions()
{
    // The functions are registered once per process, even when the first call comes from a worker
    // (PrintBills, PrintStatement) while the UI thread also prints.
    static std::once_flag once;
    std::call_once(once, [] {
        // Each report function forwards its own name and arguments to
        // TClt_DM1::frxReport1UserFunction, which selects what to do by that name.
        auto fn = [](const char *name) {
            const QString n = QString::fromLatin1(name);
            return [n](const QVariantList &args) { return TClt_DM1::frxReport1UserFunction(n, args); };
        };
        vrep::FunctionRegistry::addGlobal(QStringLiteral("AmtToCN"), fn("AmtToCN"),
                                          QStringLiteral("function AmtToCN(dAmt: Double): String;"),
                                          QStringLiteral("小写金额转大写"), QStringLiteral("小写金额转大写的函数"));
        vrep::FunctionRegistry::addGlobal(QStringLiteral("NumToCN"), fn("NumToCN"),
                                          QStringLiteral("function NumToCN(sTmp: String): String;"),
                                          QStringLiteral("数字转大写"), QStringLiteral("数字转大写的函数"));
        vrep::FunctionRegistry::addGlobal(QStringLiteral("AmtToNum"), fn("AmtToNum"),
                                          QStringLiteral("function AmtToNum(iFlag: Integer,dMoney: Double): String;"),
                                          QStringLiteral("金额转数字"), QStringLiteral("金额转数字的函数"));
        vrep::installFontSubstitutions();
        // the report windows' messages look like every other message of the program
        vrep::setReportMessageHandler([](QWidget *parent, const QString &text) { ShowInfo(text, parent); });
    });
}

// Only the UI thread uses this shared host; the workers build hosts of their own.
vrep::ReportHost &frxReport1()
{
    RegisterReportFunctions();
    static vrep::ReportHost host;
    static bool bound = false;
    if (!bound) {
        // The global function registry is copied into the host on the first call only.
        host.functions() = vrep::FunctionRegistry::global();
        bound = true;
    }
    // The datasets are bound again on every call, because printTables switches from the fallback
    // tables to the data module's tables once Clt_DM1 exists.
    const PrintTables t = printTables();
    host.datasets().set(QStringLiteral("frxDBDataset1"), t.data1);
    host.datasets().set(QStringLiteral("frxDBDataset2"), t.data2);
    return host;
}

// ---------------------------------------------------------------------------------------
// Loading a job

QString LoadPrintJob(vrep::ReportHost &host, vdb::MemTable &styleRow, vdb::MemTable &header, vdb::MemTable &lines,
                     int recordId, const QString &whereText, int styleId, int *kind, QString *styleName, QString *code,
                     bool setTitle)
{
    // Reads the style row by printcfgid; the query's sort order has no effect, since only that one
    // id can match.
    RunQuery(styleRow, qmOrderedNoCount, QStringLiteral("pr_printcfg"), QStringLiteral("printcfgid,PrintFile,MydefineName,stylename,flag"),
             QStringLiteral("defaultstyle,curno asc"), 0, QString(), 1, QStringLiteral("printcfgid=") + QString::number(styleId));
    if (styleRow.rowCount() < 1) {
        // An unknown style clears the report, so a later prepare cannot reuse the previous print's
        // template.
        host.setReport(vrep::Report());
        return QStringLiteral("打印样式不存在，请在打印配置中重新选择打印样式！");
    }
    const QString printFile = styleRow.value(0, QStringLiteral("PrintFile")).toString();
    const QString title = styleRow.value(0, QStringLiteral("MydefineName")).toString();
    *styleName = styleRow.value(0, QStringLiteral("stylename")).toString();
    *kind = int(styleRow.value(0, QStringLiteral("flag")).toLongLong());
    const PrintKindInfo *info = PrintKind(*kind);
    // A flag outside 0..7 stops the job before any template or data is loaded.
    if (!info) return QStringLiteral("打印样式的类型不正确！");

    // A missing or unreadable template stops here: the report object never keeps the template
    // of an earlier print.
    QString err;
    // An empty file name or a missing file gives the 不存在 message; a file that exists but fails to
    // load gives the loader's own error text.
    if (printFile.trimmed().isEmpty() || !host.loadFromFile(PrintTemplatePath(printFile), &err))
        return printFile.trimmed().isEmpty() || !QFileInfo::exists(PrintTemplatePath(printFile))
                   ? QStringLiteral("样式文件不存在或丢失！")
                   : QStringLiteral("样式文件无法读取：") + err;

    // For the statement kinds the header table receives all the joined lines, because kindData
    // puts the lines into the header query.
    const KindData h = kindData(*kind, false, recordId, whereText);
    RunQuery(header, qmOrderedNoCount, h.from, GetPrintFields(*kind, 0), h.order, 0, QString(), 1, h.condition);
    // Only kinds 0 and 1 query a line table.
    if (*kind <= 1) {
        const KindData l = kindData(*kind, true, recordId, whereText);
        RunQuery(lines, qmOrderedNoCount, l.from, GetPrintFields(*kind, 1), l.order, 0, QString(), 1, l.condition);
    }
    // the statements print the period they cover
    if (*kind >= 6) host.variables().insert(QStringLiteral("对账期间"), statementPeriod(whereText, header));
    code->clear();
    // The bill code comes from the kind's code column in the first header row and is used in
    // preview titles and the print log; for statements it stays empty.
    if (*kind <= 5 && header.rowCount() > 0) *code = header.value(0, QString::fromUtf8(info->codeField)).toString();
    // A record id of 0, used by the style list, passes with an empty header; a real id with no
    // header row means the bill is gone.
    if (*kind <= 5 && recordId >= 1 && header.rowCount() < 1) return QStringLiteral("单据不存在或已被删除，无法打印！");

    // The designer (setTitle false) gets the template as loaded; otherwise a template with an
    // object named Title shows the company name followed by the style's MydefineName, as literal
    // text.
    if (setTitle)
        if (vrep::ReportObject *t = host.findObject(QStringLiteral("Title"))) {
            t->visible = true;
            t->text = sCompanyName + title;
            t->expressions = false;
        }
    return QString();
}

QString CountPrints(int kind, const QString &styleName, const QVector<QPair<int, QString>> &bills, bool *refused)
{
    // The result is empty both on success and when nothing is counted: an unknown kind, a
    // statement kind (-1) or an empty bill list.
    if (refused) *refused = false;
    const PrintKindInfo *info = PrintKind(kind);
    if (!info || info->logKind < 0 || bills.isEmpty()) return QString();
    QString counter;
    // Kinds 2 to 5 share the ac_charge table, so one counter statement serves all four.
    if (kind == 0) counter = QStringLiteral("update ss_sale set printqty=printqty+1 where saleid=?");
    else if (kind == 1) counter = QStringLiteral("update ot_out set printqty=printqty+1 where outid=?");
    else counter = QStringLiteral("update ac_charge set printqty=printqty+1 where chargeid=?");
    try {
        vdb::Connection con(sConDefData);
        // Every bill's log row and counter update are written in one transaction; on any failure
        // the inner handler rolls back and rethrows, so either all bills are counted or none.
        con.begin();
        try {
            // the count is written in the operator's name: one deleted or stopped meanwhile writes nothing
            CheckOperator(con, iOperStaffId, QString());
            const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            const QString content = QStringLiteral("【打印】单据【") + styleName + QStringLiteral("】");
            for (const auto &b : bills) {
                // Each log row takes a fresh key inside the transaction; a key below 1 aborts the
                // whole count.
                const int logId = NextTableKey(con, QStringLiteral("xt_log"));
                if (logId < 1) throw vdb::DbError(QStringLiteral("无法取得日志编号"));
                // the style name and the code go in as values: a quote in them cannot break the statement
                con.exec(QStringLiteral("insert into xt_log(op_name,opdate,opcontent,billcode,billid,logflag,logid)values(?,?,?,?,?,?,?)"),
                         {sOperName, now, content, b.second, b.first, info->logKind, logId});
                con.exec(counter, {b.first});
            }
            con.commit();
        } catch (...) {
            con.rollback();
            throw;
        }
    } catch (const CustomException &e) {
        if (refused) *refused = true;
        return e.text;
    } catch (const std::exception &e) {
        WriteErrorLog(0, 0, 0, QStringLiteral("A_10000"), QString::fromUtf8(e.what()));
        if (vdb::writeFaultOf(e) != vdb::WriteFault::None)
            return vdb::withWriteFault(QStringLiteral("打印记录保存失败！"), e);
        return QStringLiteral("打印记录保存失败：") + vdb::failureReason(e);
    }
    return QString();
}

QString CountRefusedText(bool printed, const QString &refusal)
{
    // printed chooses between the message for a bill already printed and the message for a
    // preview, both followed by the refusal.
    return (printed ? QStringLiteral("单据已打印，但未计入打印次数：") : QStringLiteral("本次预览未计入打印次数："))
           + refusal;
}

// ---------------------------------------------------------------------------------------
// PrintBill

QVector<QPair<int, QString>> PrintStylesOfKind(int kind)
{
    // Returns (printcfgid, stylename) pairs of one kind, with the default style first, then in
    // curno order, with printcfgid breaking ties.
    vdb::MemTable t;
    // A set defaultstyle (1) sorts before the others whatever the store's order of 0 and 1.
    RunQuery(t, qmOrdered, QStringLiteral("pr_printcfg"), QStringLiteral("printcfgid,stylename"),
             QStringLiteral("defaultstyle desc,flag,curno asc,printcfgid asc"), 0, QString(), 1,
             QStringLiteral("flag=") + QString::number(kind));
    QVector<QPair<int, QString>> out;
    // Columns 0 and 1 are read by position, so they must follow the order of the field list above.
    for (int r = 0; r < t.rowCount(); ++r)
        out.append({t.value(r, 0).toInt(), t.value(r, 1).toString()});
    return out;
}

PrintResult PrintBill(int designFlag, int recordId, const QString &whereText, vdb::MemTable *callerDataset,
                      int countInCaller, int styleId, QWidget *parent, QStringList *problems)
{
    PrintResult res;
    // The shared host and the data module's tables: PrintBill must run on the UI thread.
    vrep::ReportHost &host = frxReport1();
    const PrintTables t = printTables();
    int kind = 0;
    QString styleName, code;
    // Only the designer call passes setTitle false, so designing starts from the template as it is
    // stored.
    const QString err = LoadPrintJob(host, *t.file, *t.data1, *t.data2, recordId, whereText, styleId, &kind, &styleName,
                                     &code, designFlag != 1);
    if (!err.isEmpty()) {
        res.message = err;
        showMessage(parent, err);
        return res;
    }
    const PrintKindInfo *info = PrintKind(kind);

    // The designer neither prepares the report nor counts anything; any result other than a load
    // error is ok.
    if (designFlag == 1) {
        vrep::designReport(host, parent);
        res.ok = true;
        return res;
    }

    QString perr;
    // A failed prepare is reported and nothing is counted. PrintBills passes true only for its
    // first bill and takes one prepared report for all its bills at the end.
    if (!host.prepare(true, &perr)) {
        res.message = QStringLiteral("报表生成失败：") + perr;
        showMessage(parent, res.message);
        return res;
    }

    // The problems go to the caller's list, or the preview tells them once it opened.
    vrep::PreviewOptions shown = previewOptions(styleName, code);
    // With a caller's problem list, the problems go into that list, and the preview does not show
    // them again.
    if (problems) {
        vrep::appendProblems(*problems, host.prepared().problems);
        shown.showProblems = false;
    }

    // The style list and the statements: always the preview, nothing counted.
    if (recordId < 1) {
        // Record ids below 1 come from the style list's preview and design commands; their header
        // is empty, and nothing is counted or raised in a caller's grid.
        vrep::showPreview(host.prepared(), parent, shown);
        res.ok = true;
        return res;
    }

    // Only bills and slips (0..5) are counted; kinds 6 and 7 have no log kind.
    const bool counts = kind <= 5;
    const QVector<QPair<int, QString>> bills{qMakePair(recordId, code)};
    // The operator may no longer write: the print (or preview) stands, the lost count is told
    // now, or by the caller once for all its bills.
    auto countRefused = [&res, problems, parent](bool printed, const QString &refusal) {
        res.message = CountRefusedText(printed, refusal);
        res.countRefused = true;
        if (!problems) showMessage(parent, res.message);
    };
    if (bPrintPreview) {
        // A preview counts as a print: counted once the preview is sure to open.
        if (counts) {
            bool refused = false;
            const QString c = CountPrints(kind, styleName, bills, &refused);
            // A refusal still opens the preview with its message. Any other count failure returns
            // before the preview, so a preview is never shown uncounted after a failed write.
            if (refused) {
                countRefused(false, c);
            } else if (!c.isEmpty()) {
                res.message = c;
                showMessage(parent, c);
                return res;
            } else {
                res.counted = true;
                // countInCaller 1 also raises the printqty shown in the caller's grid row, without
                // a reload.
                if (countInCaller == 1) raiseCallerCount(callerDataset, QString::fromUtf8(info->keyColumn), recordId);
            }
        }
        vrep::showPreview(host.prepared(), parent, shown);
        res.ok = true;
        return res;
    }

    // Straight to the default printer, without a dialog; counted only when the printer took it.
    vrep::PrintOptions po;
    po.title = previewOptions(styleName, code).title;
    QString notice;
    // An empty result means the printer accepted the job; otherwise it is the error text, and
    // nothing is counted.
    const QString p = vrep::printReport(host.prepared(), po, &notice);
    if (!p.isEmpty()) {
        res.message = p;
        showMessage(parent, p);
        return res;
    }
    // queued, but the printer is paused: the operator is told the job waits; and what the
    // printed bill may lack
    tellPrinted(parent, notice, problems ? QStringList() : host.prepared().problems);
    res.ok = true;
    // From here the print has happened, so res.ok stays true even when counting is refused or
    // fails; only the message changes.
    if (counts) {
        bool refused = false;
        const QString c = CountPrints(kind, styleName, bills, &refused);
        if (refused) {
            countRefused(true, c);
            return res;
        }
        if (!c.isEmpty()) {
            res.message = QStringLiteral("单据已打印，但") + c;
            showMessage(parent, res.message);
            return res;
        }
        res.counted = true;
        if (countInCaller == 1) raiseCallerCount(callerDataset, QString::fromUtf8(info->keyColumn), recordId);
    }
    return res;
}

// ---------------------------------------------------------------------------------------
// Batches

BatchPrintJob PrintBills(const QList<int> &selectedIds, int styleId)
{
    BatchPrintJob job;
    job.styleId = styleId;
    RegisterReportFunctions();
    // The worker's host gets the global functions registered by RegisterReportFunctions; its
    // datasets are the local header and line tables bound below.
    vrep::ReportHost host;   // the worker's own: the shared report object stays with the UI thread
    vdb::MemTable style, header, lines;
    host.datasets().set(QStringLiteral("frxDBDataset1"), &header);
    host.datasets().set(QStringLiteral("frxDBDataset2"), &lines);
    try {
        // Bills are prepared from the last selected id to the first, the same order the one-by-one
        // path in PrintSelectedBills prints them.
        for (int i = selectedIds.size() - 1; i >= 0; --i) {
            const int id = selectedIds[i];
            QString code;
            // kind and styleName are overwritten for each bill; since every bill uses the same
            // styleId, they end with the style's values.
            const QString err = LoadPrintJob(host, style, header, lines, id, QString(), styleId, &job.kind, &job.styleName,
                                             &code, true);
            if (!err.isEmpty()) {
                job.error = err;
                // The first error stops the batch, but the bills prepared before it stay in the
                // job and are still shown or printed.
                break;
            }
            // A statement style cannot print bill ids; the batch stops with the bills collected so
            // far, which is none when the style is a statement.
            if (job.kind > 5) {
                job.error = QStringLiteral("对账单不能按单据批量打印！");
                break;
            }
            QString perr;
            // true only for the first bill; the later bills pass false, and the single prepared
            // report taken at the end stands for all of them.
            if (!host.prepare(job.bills.isEmpty(), &perr)) {
                job.error = QStringLiteral("报表生成失败：") + perr;
                break;
            }
            job.bills << qMakePair(id, code);
        }
    } catch (const std::exception &e) {
        job.error = QStringLiteral("报表生成失败：") + QString::fromUtf8(e.what());
    }
    // The report is taken only when at least one bill was prepared; ShowBatchPrint treats an empty
    // bill list as nothing to print.
    if (!job.bills.isEmpty()) job.report = host.prepared();
    return job;
}

PrintResult ShowBatchPrint(BatchPrintJob &job, vdb::MemTable *dataset, QWidget *parent)
{
    PrintResult res;
    // With no bill prepared, the batch error is shown, or a "nothing to print" message when there
    // was no error.
    if (job.bills.isEmpty()) {
        res.message = job.error.isEmpty() ? QStringLiteral("没有可打印的单据！") : job.error;
        showMessage(parent, res.message);
        return res;
    }
    // What could be prepared is shown or printed; a failure part-way is reported too.
    if (!job.error.isEmpty()) showMessage(parent, job.error);
    const PrintKindInfo *info = PrintKind(job.kind);
    const vrep::PreviewOptions opt = previewOptions(job.styleName, QString());
    if (!bPrintPreview) {
        vrep::PrintOptions po;
        po.title = opt.title;
        QString notice = job.sendNotice;
        // When the worker has already sent the job (job.sent), its result and notice are used, and
        // the job is not sent a second time.
        const QString p = job.sent ? job.sendResult : vrep::printReport(job.report, po, &notice);
        if (!p.isEmpty()) {
            res.message = p;
            showMessage(parent, p);
            return res;
        }
        tellPrinted(parent, notice, job.report.problems);
    }
    bool refused = false;
    // All bills are counted in one transaction, after the print was accepted or before the preview
    // opens.
    const QString c = CountPrints(job.kind, job.styleName, job.bills, &refused);
    if (c.isEmpty()) {
        res.counted = true;
        // Each counted bill's row in the caller's dataset has its printqty raised.
        for (const auto &b : job.bills) raiseCallerCount(dataset, QString::fromUtf8(info->keyColumn), b.first);
    } else if (refused) {
        res.message = CountRefusedText(!bPrintPreview, c);
        res.countRefused = true;
        showMessage(parent, res.message);
    } else {
        // In preview mode a failed count leaves the preview closed; after a print, the same
        // failure is reported as a bill printed but not counted, and res.ok stays true.
        res.message = bPrintPreview ? c : QStringLiteral("单据已打印，但") + c;
        showMessage(parent, res.message);
        if (bPrintPreview) return res;
    }
    if (bPrintPreview) vrep::showPreview(job.report, parent, opt);
    res.ok = true;
    return res;
}

void PrintStatement(QWidget *window, const QString &whereText, int styleId)
{
    struct Prepared {
        vrep::PreparedReport report;
        QString title;
        QString error;
    };
    // w is checked before the result is shown; owner is passed as a plain pointer to
    // WorkerOwnerAlive, which the page-making callback uses to see whether the window is still
    // there.
    QPointer<QWidget> w(window);
    QWidget *owner = window;
    SetBusyShared(window, true, QStringLiteral("正在加载打印报表，请稍候......"));
    StartWorker(window, [w, owner, whereText, styleId] {
        auto job = std::make_shared<Prepared>();
        job->error = RunGuarded(
            [&job, owner, whereText, styleId] {
                RegisterReportFunctions();
                // the worker's own report object and tables: the shared ones stay with the UI thread
                vrep::ReportHost host;
                host.functions() = vrep::FunctionRegistry::global();
                vdb::MemTable style, lines, none;
                host.datasets().set(QStringLiteral("frxDBDataset1"), &lines);
                host.datasets().set(QStringLiteral("frxDBDataset2"), &none);
                int kind = 0;
                QString styleName, code;
                // The statement's joined lines go into the first dataset and the second stays
                // empty; record 0 skips the bill-exists check, and code stays empty.
                const QString err = LoadPrintJob(host, style, lines, none, 0, whereText, styleId, &kind, &styleName, &code, true);
                if (!err.isEmpty()) return err;
                // a window closed meanwhile stops the pages being made
                QString perr;
                if (!host.prepare(true, &perr, [owner](int) { return WorkerOwnerAlive(owner); }))
                    return QStringLiteral("报表生成失败：") + perr;
                job->report = host.prepared();
                job->title = previewOptions(styleName, code).title;
                return QString();
            },
            QStringLiteral("报表生成失败："));
        // Synchronize returns false when the window is gone; the wait window is then hidden
        // through the application object, so it does not stay up.
        const bool delivered = Synchronize(w, [w, job] {
            SetBusyShared(w, false, QString());
            if (!job->error.isEmpty()) {
                showMessage(w, job->error);
                return;
            }
            vrep::PreviewOptions o;
            o.title = job->title;
            vrep::showPreview(job->report, w, o);
        });
        if (!delivered) Synchronize(qApp, [] { HideSharedWait(); });
    });
}

void PrintSelectedBills(QWidget *window, const QList<int> &selectedIds, vdb::MemTable *dataset, int styleId)
{
    if (selectedIds.isEmpty()) return;
    // Without bPrintFixed, each bill is one PrintBill on the UI thread, so a print job is sent per
    // bill; with it, one batch is prepared and sent on a worker.
    if (!bPrintFixed) {
        // one print per bill; what they lack is told once, after the last
        QStringList problems;
        QString countRefused;   // the count refused (the operator gone): told once, after the last
        for (int i = selectedIds.size() - 1; i >= 0; --i) {
            // Passing the shared problems list collects each bill's problems and keeps every
            // refusal box for after the loop.
            const PrintResult r = PrintBill(0, selectedIds[i], QString(), dataset, 1, styleId, window, &problems);
            // Only the first refusal message is kept, because a refusal applies to the operator
            // and would repeat for every bill.
            if (r.countRefused && countRefused.isEmpty()) countRefused = r.message;
        }
        if (!countRefused.isEmpty()) showMessage(window, countRefused);
        if (!problems.isEmpty()) showMessage(window, vrep::problemsMessage(problems));
        return;
    }
    QPointer<QWidget> w(window);
    // The preview setting is read on the UI thread before the worker starts, and the worker acts
    // on that value.
    const bool preview = bPrintPreview;
    SetBusyShared(window, true, QStringLiteral("正在加载打印报表，请稍候......"));
    StartWorker(window, [w, selectedIds, dataset, styleId, preview] {
        auto job = std::make_shared<BatchPrintJob>(PrintBills(selectedIds, styleId));
        // printed without a preview: the file is written and the job sent here as well
        if (!preview && !job->bills.isEmpty()) {
            vrep::PrintOptions po;
            po.title = previewOptions(job->styleName, QString()).title;
            // RunGuarded turns an exception from sending into a message with the 打印失败 prefix,
            // which ShowBatchPrint then reports like any send error.
            job->sendResult = RunGuarded([&job, &po] { return vrep::printReport(job->report, po, &job->sendNotice); },
                                         QStringLiteral("打印失败："));
            // job.sent tells ShowBatchPrint to report sendResult instead of sending the job a
            // second time.
            job->sent = true;
        }
        const bool delivered = Synchronize(w, [w, job, dataset] {
            SetBusyShared(w, false, QString());
            // Runs on the UI thread: the wait window is hidden first, then the batch is shown or
            // reported and counted.
            ShowBatchPrint(*job, dataset, w);
        });
        // the window closed meanwhile: the wait window still goes away
        if (!delivered) Synchronize(qApp, [] { HideSharedWait(); });
    });
}
