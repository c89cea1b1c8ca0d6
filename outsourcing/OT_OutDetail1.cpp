/*
 * Lets the user pick sale lines that are waiting for outsourcing and copies the ticked ones into
 * an outsourcing order's line table. TOutWaitingLines is a TListWindow over sale lines joined with
 * their unit, sale bill and company. ExtraWhere narrows it to the waiting lines, and SearchLines
 * narrows it by one keyword. TFrm_OT_OutDetail1 embeds that list and adds 确定 and 导出 to its top
 * bar. On 确定, CopyTickedLines finds each ticked row by its saledetailid, appends it to TargetTable
 * priced through SupplierPrice, and accepts the dialog. SupplierId and TargetTable are meant to be
 * set before the dialog is shown; with TargetTable null, 确定 still accepts but copies nothing.
 */
#include "OT_OutDetail1.h"

#include "OT_OutQuery1.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/ExportGrid.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

// The columns the keyword is matched against. The same list goes to SetKeywordSearch, joined with
// commas, and to LikeAnyOf in SearchLines, so the two always search the same columns. The prefixes
// a, b and d are the aliases in Cfg.fromText.
const QStringList kSearchFields = {QStringLiteral("b.billcode"),     QStringLiteral("d.name"),
                                   QStringLiteral("d.namecode"),     QStringLiteral("a.tablecode"),
                                   QStringLiteral("a.name"),         QStringLiteral("a.goodsmodal"),
                                   QStringLiteral("a.texture_name"), QStringLiteral("a.workcontent"),
                                   QStringLiteral("a.d_remark")};

// The line's values that become the order line's, by the order line's field name.
const QStringList kCopied = {QStringLiteral("goodsid"),      QStringLiteral("tablecode"),
                             QStringLiteral("name"),         QStringLiteral("unitid"),
                             QStringLiteral("by_goodsunit"), QStringLiteral("by_calcformula"),
                             QStringLiteral("goodsmodal"),   QStringLiteral("texture_name"),
                             QStringLiteral("craftwork_name"), QStringLiteral("workcontent"),
                             QStringLiteral("bind_name"),    QStringLiteral("parea_name"),
                             QStringLiteral("brand_name"),   QStringLiteral("color_name"),
                             QStringLiteral("qty")};

} // namespace

// Runs an ordered one-row query with goodsId and supplierId bound to the two placeholders, and
// returns the first column of the first row. With no row it returns a null QVariant, which the put
// lambda in CopyTickedLines skips, so the new line's price field is then not set at all.
QVariant SupplierPrice(qlonglong goodsId, int supplierId)
{
    MemTable t;
    RunQuery(t, qmOrdered, QStringLiteral("aa_goodspprice"), QStringLiteral("price"),
             QStringLiteral("goodsppriceid asc limit 1"), 0, QString(), 1, QStringLiteral("goodsid=? and companyid=?"),
             {goodsId, supplierId});
    return t.isEmpty() ? QVariant() : t.value(0, 0);
}

TOutWaitingLines::TOutWaitingLines(QWidget *owner) : TListWindow(owner)
{
    // The list is a child of the dialog, which owns it; closing the list must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMinimumSize(0, 0);
    setObjectName(QStringLiteral("OutWaitingLines"));
    Cfg.layoutName = QStringLiteral("待外协明细");
    Cfg.fromText = QStringLiteral("(((ss_saledetail a left join aa_unit c on a.unitid=c.unitid) left join ss_sale b on "
                                  "a.saleid=b.saleid) left join aa_company d on b.companyid=d.companyid)");
    Cfg.fieldList = QStringLiteral("a.*,b.*,c.name as by_goodsunit,c.calcformula as by_calcformula,d.name as by_companyname");
    Cfg.orderBy = QStringLiteral("a.saledetailid asc");
    Cfg.keyColumn = QStringLiteral("a.saledetailid");
    Cfg.build.comboAsText = true;
    // The items are registered for the base search, but searching is done by SearchLines. That is
    // why the base Search is unhooked from both the button and the Enter key below and SearchLines
    // is hooked in its place.
    SetKeywordSearch(QStringLiteral("请输入查询关键词："), kSearchFields.join(QLatin1Char(',')));   // SearchLines builds it
    disconnect(TListWindow::SpeedButton3, &QToolButton::clicked, this, &TListWindow::Search);
    disconnect(Edit1, &QLineEdit::returnPressed, this, &TListWindow::Search);
    connect(TListWindow::SpeedButton3, &QToolButton::clicked, this, &TOutWaitingLines::SearchLines);
    connect(Edit1, &QLineEdit::returnPressed, this, &TOutWaitingLines::SearchLines);
    N8->setVisible(false);
    // Runs once Cfg and the search wiring are in place. The Escape loop that follows can only
    // remove shortcuts that exist once this has returned.
    SetupList();
    // Esc and 退出 close the dialog, not the list inside it.
    for (QShortcut *s : findChildren<QShortcut *>())
        if (s->key() == QKeySequence(Qt::Key_Escape))
            delete s;
    // The close button loses its base handler here; the dialog's constructor connects it to reject
    // instead.
    disconnect(SpBtClose, &QToolButton::clicked, this, &TListWindow::CloseWindow);
}

// The subquery matches exactly what CopyTickedLines writes: referbilltype 1 and referbillid equal
// to the sale line's saledetailid. A line therefore drops out of this list only once an order that
// references it is audited (billstate 1); a line held only by pending orders can be picked again.
QString TOutWaitingLines::ExtraWhere()
{
    // Lines of audited sale bills made outside that no audited order covers, whatever their mark.
    return QStringLiteral(" and a.ot_flag=0 and a.myprocessflag=1 and b.billstate=1"
                          " and not exists (select 1 from ot_outdetail x inner join ot_out y on y.outid=x.outid"
                          " where x.referbilltype=1 and x.referbillid=a.saledetailid and y.billstate=1)");
}

void TOutWaitingLines::SearchLines()
{
    // An empty keyword gives " 1=1", which shows all waiting lines. Otherwise LikeAnyOf builds one
    // condition over every column in kSearchFields. Both branches start with a space. NewFilter
    // then reloads the list.
    BaseFilter = Edit1->text().isEmpty() ? QStringLiteral(" 1=1") : QLatin1Char(' ') + LikeAnyOf(kSearchFields, Edit1->text());
    NewFilter();
}

TFrm_OT_OutDetail1::TFrm_OT_OutDetail1(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_OT_OutDetail1"));
    setWindowTitle(QStringLiteral("待外协明细"));
    setMinimumSize(835, 500);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    List = new TOutWaitingLines(this);
    List->setWindowTitle(windowTitle());
    root->addWidget(List);
    // Both buttons are added to the embedded list's top bar, so they sit beside its own commands.
    SpeedButton3 = List->AddTopButton(QStringLiteral("确定"), style()->standardIcon(QStyle::SP_DialogOkButton));
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton2 = List->AddTopButton(QStringLiteral("导出"), style()->standardIcon(QStyle::SP_DialogSaveButton));
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    connect(SpeedButton3, &QToolButton::clicked, this, [this]() { CopyTickedLines(); });
    connect(SpeedButton2, &QToolButton::clicked, this, [this]() { ExportGrid(this, List->cxGrid1); });
    // Closing through the list's close button rejects the dialog, so nothing is copied and no
    // accept happens.
    connect(List->SpBtClose, &QToolButton::clicked, this, &QDialog::reject);
}

void TFrm_OT_OutDetail1::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // m_shown makes the three-quarter sizing happen on the first showing only; later showings keep
    // the size the user left.
    if (!m_shown) {
        m_shown = true;
        SizeToThreeQuarters(this);
    }
}

void TFrm_OT_OutDetail1::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    EnforceMinSize(this);
}

// Returns the number of lines appended. With nothing ticked it returns 0 and leaves the dialog
// open; otherwise it always ends in accept, even when TargetTable is null or an exception stopped
// the loop partway.
int TFrm_OT_OutDetail1::CopyTickedLines()
{
    MemTable &src = List->FDM_Master1;
    // Each entry holds the row's grid line and its saledetailid as the key; the key, not the
    // position, finds the values further down.
    const QVector<TickedRow> rows = TickedRows(List->cxGrid1, src, QStringLiteral("saledetailid"));
    if (rows.isEmpty()) {
        const QString text = QStringLiteral("请先勾选！");
        if (InfoHook)
            InfoHook(text);
        else
            ShowInfo(text, this);
        return 0;
    }
    int copied = 0;
    if (TargetTable) {
        MemTable &dst = *TargetTable;
        const QString billcode = QStringLiteral("billcode");
        List->cxGrid1->beginUpdate();
        try {
            for (int i = int(rows.size()) - 1; i >= 0; --i) {
                // The values of that very line, found by its key.
                const int r = src.find(QStringLiteral("saledetailid"), QVariant(rows[i].key));
                // A key no longer in the list's table is skipped and does not count toward the
                // returned total.
                if (r < 0)
                    continue;
                // Writes a value only if the target table has that field and the value is not
                // null. A null source value, such as an empty d_width, leaves the field unset.
                auto put = [&dst](const QString &field, const QVariant &v) {
                    if (dst.hasField(field) && !v.isNull())
                        dst.setFieldValue(field, v);
                };
                dst.append();
                for (const QString &f : kCopied)
                    put(f, src.value(r, f));
                // Runs one price query per copied line, using this dialog's SupplierId.
                put(QStringLiteral("price"), SupplierPrice(src.value(r, QStringLiteral("goodsid")).toLongLong(), SupplierId));
                put(QStringLiteral("d_width"), src.value(r, QStringLiteral("d_width")));
                put(QStringLiteral("d_height"), src.value(r, QStringLiteral("d_height")));
                // The discount is fixed at 1 and the tax rate at 0; neither is taken from the sale
                // line.
                put(QStringLiteral("disc"), 1);
                put(QStringLiteral("taxrate"), 0);
                // Copies the user fields suserdef1 through suserdef6 by the same name.
                for (int u = 1; u <= 6; ++u)
                    put(QStringLiteral("suserdef%1").arg(u), src.value(r, QStringLiteral("suserdef%1").arg(u)));
                // These three fields tie the new line to its sale line. They are what ExtraWhere's
                // subquery looks up once the order is audited.
                put(QStringLiteral("referbilltype"), 1);
                put(QStringLiteral("referbillid"), rows[i].key);
                put(QStringLiteral("referbillcode"), src.value(r, billcode));
                // Each line is posted on its own, so the lines posted before a failure stay in the
                // table.
                dst.post();
                ++copied;
            }
        } catch (...) {
            // The lines posted before stay; a half-filled one is dropped.
            if (dst.state() != MemTable::State::Browse)
                dst.cancel();
        }
        // Reached even after an exception, because the catch above swallows it, so every
        // beginUpdate is matched.
        List->cxGrid1->endUpdate();
    }
    accept();
    return copied;
}
