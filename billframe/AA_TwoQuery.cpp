/*
 * Implements the multi-column entity picker on top of TPickerFrame for goods, companies, units,
 * staff and any other source with name and namecode columns. For each source, ColumnsFor gives the
 * grid columns and SearchWhere gives the LIKE condition. InitEntityPopup runs BeginSetUp, stores
 * the host panel and contact boxes, sizes the panel, rebuilds the columns and starts the load. In
 * grid mode, a pick writes line fields, or for goods hands the line to the frame's PickGoodsLine
 * or the static PickGoodsLineHook. In box mode it sets PickedName and PickedId; for a company it
 * also fills the contact boxes and emits partnerPicked, and then it calls WriteBox.
 */
#include "AA_TwoQuery.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// A static fallback shared by every frame; it is used only when a frame's own PickGoodsLine is
// empty.
std::function<void(TFrm_AA_TwoQuery *)> TFrm_AA_TwoQuery::PickGoodsLineHook;

TFrm_AA_TwoQuery::TFrm_AA_TwoQuery(QWidget *parent) : TPickerFrame(parent)
{
    setObjectName(QStringLiteral("Frm_AA_TwoQuery1"));
}

// ---------------------------------------------------------------- tables of the sources

bool TFrm_AA_TwoQuery::IsGoodsSource(const QString &source)
{
    // Goods are recognised only by the sFromGoods source text, not by a table name.
    return source == sFromGoods;
}

QVector<TFrm_AA_TwoQuery::Column> TFrm_AA_TwoQuery::ColumnsFor(const QString &source)
{
    if (IsGoodsSource(source))
        return {{QStringLiteral("tablecode"), QStringLiteral("产品编号"), 100},
                {QStringLiteral("name"), QStringLiteral("产品名称"), 100},
                {QStringLiteral("goodsmodal"), QStringLiteral("规格型号"), 100},
                {QStringLiteral("by_goodsunit"), QStringLiteral("单位"), 100},
                {QStringLiteral("price"), QStringLiteral("单价"), 100}};
    if (source == QLatin1String("aa_company"))
        return {{QStringLiteral("tablecode"), QStringLiteral("客户编号"), 100},
                {QStringLiteral("name"), QStringLiteral("客户名称"), 100},
                {QStringLiteral("linkman"), QStringLiteral("联系人"), 100},
                {QStringLiteral("phone"), QStringLiteral("联系电话"), 100},
                {QStringLiteral("adr"), QStringLiteral("地址"), 100}};
    if (source == QLatin1String("aa_unit"))
        return {{QStringLiteral("name"), QStringLiteral("名称"), 100},
                {QStringLiteral("namecode"), QStringLiteral("助记码"), 70},
                {QStringLiteral("calcformula"), QStringLiteral("计算公式"), 120}};
    if (source == QLatin1String("aa_staff"))
        return {{QStringLiteral("tablecode"), QStringLiteral("员工编号"), 100},
                {QStringLiteral("name"), QStringLiteral("员工姓名"), 100},
                {QStringLiteral("namecode"), QStringLiteral("助记码"), 100}};
    return {{QStringLiteral("name"), QStringLiteral("名称"), 100}, {QStringLiteral("namecode"), QStringLiteral("助记码"), 100}};
}

QString TFrm_AA_TwoQuery::SearchWhere(const QString &source, const QString &typed)
{
    if (typed.isEmpty())
        return QStringLiteral(" 1=1");
    const QString t = LikeText(typed);
    const auto like = [&t](const char *column) {
        // Each test reads " a.<column> like '%T%'" followed by kLikeEscape, where T is LikeText's
        // result. %1 and %2 are filled in a single arg call, so percent signs inside T are never
        // taken as placeholders.
        return QStringLiteral(" a.%1 like '%%2%'").arg(QLatin1String(column), t) + kLikeEscape;
    };
    // For goods, the name and namecode tests sit in inner parentheses and are or-ed with
    // tablecode, goodsmodal, texture_name, parea_name, brand_name, color_name and remark. Every
    // term is joined by or, so the inner grouping does not change the result.
    if (IsGoodsSource(source))
        return QStringLiteral(" (") + like("tablecode") + QStringLiteral(" or (") + like("name") + QStringLiteral(" or")
               + like("namecode") + QStringLiteral(") or") + like("goodsmodal") + QStringLiteral(" or")
               + like("texture_name") + QStringLiteral(" or") + like("parea_name") + QStringLiteral(" or")
               + like("brand_name") + QStringLiteral(" or") + like("color_name") + QStringLiteral(" or")
               + like("remark") + QStringLiteral(")");
    if (source == QLatin1String("aa_company"))
        return QStringLiteral(" ((") + like("name") + QStringLiteral(" or") + like("namecode") + QStringLiteral(") or")
               + like("tablecode") + QStringLiteral(" or") + like("linkman") + QStringLiteral(" or") + like("phone")
               + QStringLiteral(" or") + like("adr") + QStringLiteral(")");
    if (source == QLatin1String("aa_staff"))
        return QStringLiteral(" ((") + like("name") + QStringLiteral(" or") + like("namecode") + QStringLiteral(") or")
               + like("tablecode") + QStringLiteral(" or") + like("phone") + QStringLiteral(" or") + like("adr")
               + QStringLiteral(" or") + like("remark") + QStringLiteral(")");
    return QStringLiteral(" (") + like("name") + QStringLiteral(" or") + like("namecode") + QStringLiteral(")");
}

// ---------------------------------------------------------------- set-up

TFrm_AA_TwoQuery *NewTwoQueryPanel(QWidget *owner, int width, int height, QWidget **panel)
{
    auto *p = new QWidget(owner);
    p->setObjectName(QStringLiteral("PL_TwoQuery"));
    auto *l = new QVBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 0);
    auto *frame = new TFrm_AA_TwoQuery(p);
    l->addWidget(frame);
    p->resize(width, height);
    p->hide();
    *panel = p;
    return frame;
}

void InitEntityPopup(TFrm_AA_TwoQuery *frame, int gridMode, vdb::MemTable *detailData, vgrid::DataGrid *detailGrid,
                     vgrid::DataGrid *detailView, const QString &targetField, QWidget *hostPanel,
                     vui::PopupEdit *popupBox, QLineEdit *linkmanBox, QLineEdit *phoneBox, QLineEdit *addressBox,
                     QWidget *control, const QString &source, const QString &keyColumn, const QString &fieldList,
                     const QString &text, const QString &condition)
{
    Q_UNUSED(control);
    if (!frame)
        return;
    frame->BeginSetUp(gridMode, detailData, detailGrid, detailView, targetField, popupBox, source, keyColumn,
                      fieldList, text, condition);
    frame->HostPanel = hostPanel;
    frame->LinkmanBox = linkmanBox;
    frame->PhoneBox = phoneBox;
    frame->AddressBox = addressBox;

    frame->SpBtClear->show();
    // The clear button is shown on every set-up; 新增 is hidden only for the loginflag=1 condition.
    frame->SpBtAdd->setVisible(condition != QLatin1String("loginflag=1"));

    // The host panel is 600 wide for goods, for companies or in grid mode, and 400 otherwise; for
    // example, aa_unit in a header box gives 400.
    const bool wide = TFrm_AA_TwoQuery::IsGoodsSource(source) || source == QLatin1String("aa_company");
    if (hostPanel)
        hostPanel->setFixedWidth(gridMode == 0 && !wide ? 400 : 600);

    // The columns are rebuilt on each set-up because one frame may serve different sources at
    // different openings.
    frame->cxGrid1->clearColumns();
    for (const TFrm_AA_TwoQuery::Column &c : TFrm_AA_TwoQuery::ColumnsFor(source))
        frame->cxGrid1->addReadOnlyTextColumn(c.field, c.caption, c.width);
    if (QTableView *tv = frame->cxGrid1->view())
        tv->horizontalHeader()->hide();

    frame->StartLoad();
    frame->Loading = false;
}

vgrid::PopupFactory EntityCellPopup(vdb::MemTable *detailData, vgrid::DataGrid *detailGrid, const QString &targetField,
                                    const QString &source, const QString &keyColumn, const QString &fieldList,
                                    const QString &condition, vui::PopupEdit *partnerBox,
                                    std::function<void(TFrm_AA_TwoQuery *)> pickGoodsLine)
{
    return [=](vgrid::PopupRequest &req) -> QWidget * {
        // An out-of-range row opens no popup: nullptr is returned and no frame is made.
        if (req.row < 0 || req.row >= detailData->rowCount())
            return nullptr;
        detailData->moveTo(req.row);
        auto *frame = new TFrm_AA_TwoQuery;
        frame->setFixedWidth(600);
        // The column's callback is stored on the frame, and SelectEntityItem prefers it over the
        // static hook.
        frame->PickGoodsLine = pickGoodsLine;
        // The frame is passed as its own host panel, so its fixed width is set to 600 again. No
        // contact boxes are given, and a cell never emits partnerPicked.
        InitEntityPopup(frame, 1, detailData, detailGrid, detailGrid, targetField, frame, partnerBox, nullptr, nullptr,
                        nullptr, nullptr, source, keyColumn, fieldList, keyColumn, condition);
        frame->BindCell(req);
        return frame;
    };
}

// ---------------------------------------------------------------- pick

void TFrm_AA_TwoQuery::SelectEntityItem()
{
    const int row = CurrentRow();
    if (GridMode == 1) {
        if (!DetailData)
            return;
        // Goods lines are not written here. The cell editor is dropped first and filling the line
        // is left to the callback; when neither callback is set, the editor only moves on.
        if (IsGoodsSource(SourceTable)) {
            DropCellEditor();
            if (PickGoodsLine)
                PickGoodsLine(this);
            else if (PickGoodsLineHook)
                PickGoodsLineHook(this);
            MoveGridEditorOn();
            return;
        }
        // Only companies and units map to line fields. For any other source, or with no current
        // row, WriteLine gets an empty list.
        QList<QPair<QString, QVariant>> values;
        if (row >= 0 && SourceTable == QLatin1String("aa_company")) {
            values = {{QStringLiteral("companyid"), FDM_Pop.value(row, QStringLiteral("companyid"))},
                      {QStringLiteral("by_companyname"), FDM_Pop.value(row, QStringLiteral("name"))}};
        } else if (row >= 0 && SourceTable == QLatin1String("aa_unit")) {
            values = {{QStringLiteral("unitid"), FDM_Pop.value(row, QStringLiteral("unitid"))},
                      {QStringLiteral("by_goodsunit"), FDM_Pop.value(row, QStringLiteral("name"))},
                      {QStringLiteral("by_calcformula"), FDM_Pop.value(row, QStringLiteral("calcformula"))}};
        }
        WriteLine(values);
        MoveGridEditorOn();
        return;
    }

    if (row < 0) {
        PickedName.clear();
        PickedId = 0;
    } else {
        PickedName = FDM_Pop.value(row, QStringLiteral("name")).toString();
        // For a company, each contact box that was supplied is filled from linkman, phone and adr.
        if (SourceTable == QLatin1String("aa_company")) {
            PickedId = FDM_Pop.value(row, QStringLiteral("companyid")).toInt();
            if (LinkmanBox)
                LinkmanBox->setText(FDM_Pop.value(row, QStringLiteral("linkman")).toString());
            if (PhoneBox)
                PhoneBox->setText(FDM_Pop.value(row, QStringLiteral("phone")).toString());
            if (AddressBox)
                AddressBox->setText(FDM_Pop.value(row, QStringLiteral("adr")).toString());
            // The price rules of the next goods line follow the partner picked on a bill (the
            // boxes that carry contact data), in the frame that owns the box only.
            if (LinkmanBox || PhoneBox || AddressBox)
                emit partnerPicked(FDM_Pop.value(row, QStringLiteral("disc")).toDouble(),
                                   FDM_Pop.value(row, QStringLiteral("useprice")).toInt());
        } else if (IsGoodsSource(SourceTable)) {
            PickedId = FDM_Pop.value(row, QStringLiteral("goodsid")).toInt();
        } else if (SourceTable == QLatin1String("aa_unit")) {
            PickedId = FDM_Pop.value(row, QStringLiteral("unitid")).toInt();
        }
    }
    WriteBox();
}

QStringList TFrm_AA_TwoQuery::ClearedWithTarget() const
{
    // A line whose partner or unit name is cleared loses the key that goes with it.
    if (SourceTable == QLatin1String("aa_company"))
        return {QStringLiteral("companyid")};
    if (SourceTable == QLatin1String("aa_unit"))
        return {QStringLiteral("unitid"), QStringLiteral("by_calcformula")};
    return {};
}

void TFrm_AA_TwoQuery::SpBtAddClick()
{
    struct Add {
        QString right, editor, path;
    };
    Add a;
    // The partner sources are aa_company and the sFromCustomer and sFromProvider texts. ExtraWhere
    // chooses the customer editor (customerflag=1) or the supplier editor (providerflag=1); with
    // any other condition, a partner source opens nothing.
    const bool partner = SourceTable == QLatin1String("aa_company") || SourceTable == sFromCustomer
                         || SourceTable == sFromProvider;
    if (SourceTable == QLatin1String("aa_staff"))
        a = {QStringLiteral("0100403"), kStaffEditor, QStringLiteral("员工目录")};
    else if (partner && ExtraWhere == QLatin1String("customerflag=1"))
        a = {QStringLiteral("0100903"), kCustomerEditor, QStringLiteral("客户目录")};
    else if (partner && ExtraWhere == QLatin1String("providerflag=1"))
        a = {QStringLiteral("0101203"), kSupplierEditor, QStringLiteral("外协目录")};
    else if (IsGoodsSource(SourceTable))
        a = {QStringLiteral("0100603"), kGoodsEditor, QStringLiteral("产品目录")};
    else if (SourceTable == QLatin1String("aa_unit"))
        a = {QStringLiteral("0100203"), kUnitEditor, QStringLiteral("计量单位")};
    else
        return;
    // Only the owner and the grid as targetView are passed; no table or captions are set.
    PickerEditorArgs args;
    args.owner = this;
    args.targetView = cxGrid1;
    OpenEditorUnderRight(a.right, a.path, a.editor, args);
}
