/*
 * Provides the one-column dictionary picker on top of TPickerFrame, plus the free functions that
 * wire it to a header box or to a bill-line cell. A static table maps each dictionary table, and
 * for aa_chargeitem also the extra condition, to its key column and the two captions the item
 * editor shows. InitDictionaryPopup runs BeginSetUp and StartLoad, then takes ItemKeyColumn and
 * the captions from that table. A pick reads the name and key of FDM_Pop's current row. In grid
 * mode 1 it writes the name into the line's target field; otherwise it goes to the box through
 * WriteBox.
 */
#include "AA_OneQuery.h"

#include "core/TextUtils.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Entries are table, extra condition (nullptr matches any), key column, item caption and list
// caption. aa_chargeitem appears twice; the caller's extraCondition must equal the condition text
// exactly, leading space included, to select the receipt or the payment captions.
const TFrm_AA_OneQuery::Dictionary kDictionaries[] = {
    {"aa_texture", nullptr, "textureid", "材料", "材料类型"},
    {"aa_craftwork", nullptr, "craftworkid", "工艺", "工艺要求"},
    {"aa_bind", nullptr, "bindid", "装订", "装订要求"},
    {"aa_parea", nullptr, "pareaid", "产地", "产地列表"},
    {"aa_brand", nullptr, "brandid", "品牌", "品牌列表"},
    {"aa_color", nullptr, "colorid", "颜色", "颜色列表"},
    {"aa_carea", nullptr, "careaid", "区域", "客户区域"},
    {"aa_deliverytype", nullptr, "deliverytypeid", "方式", "交货方式"},
    {"aa_make", nullptr, "makeid", "要求", "制作要求"},
    {"aa_chargetype", nullptr, "chargetypeid", "方式", "收支方式"},
    {"aa_invoice", nullptr, "invoiceid", "类别", "发票类别"},
    {"aa_chargeitem", " typeflag=0", "chargeitemid", "项目", "收款项目"},
    {"aa_chargeitem", " typeflag=1", "chargeitemid", "项目", "付款项目"},
};

} // namespace

TFrm_AA_OneQuery::TFrm_AA_OneQuery(QWidget *parent) : TPickerFrame(parent)
{
    setObjectName(QStringLiteral("Frm_AA_OneQuery1"));
    cxGrid1->setColumns({vgrid::GridColumn::text(QStringLiteral("name"), QStringLiteral("名称"), 165, true),
                         vgrid::GridColumn::text(QStringLiteral("namecode"), QStringLiteral("助记码"), 90, true)});
    // The header is hidden only when the grid has a view.
    if (QTableView *tv = cxGrid1->view())
        tv->horizontalHeader()->hide();
}

const TFrm_AA_OneQuery::Dictionary *TFrm_AA_OneQuery::DictionaryOf(const QString &table, const QString &extraCondition)
{
    for (const Dictionary &d : kDictionaries) {
        if (table != QLatin1String(d.table))
            continue;
        // The first match in array order wins. For aa_chargeitem with an extraCondition that
        // matches neither entry, the loop ends and nullptr is returned.
        if (!d.condition || extraCondition == QLatin1String(d.condition))
            return &d;
    }
    return nullptr;
}

QString TFrm_AA_OneQuery::SearchWhere(const QString &typed)
{
    // An empty search gives a condition that is always true, so the whole list shows.
    if (typed.isEmpty())
        return QStringLiteral(" 1=1");
    // The result has the shape " (a.name like '%T%'<escape> or a.namecode like '%T%'<escape>)",
    // where T is LikeText's result and <escape> is kLikeEscape.
    const QString t = LikeText(typed);
    return QStringLiteral(" (a.name like '%") + t + QStringLiteral("%'") + kLikeEscape + QStringLiteral(" or a.namecode like '%")
           + t + QStringLiteral("%'") + kLikeEscape + QStringLiteral(")");
}

// ---------------------------------------------------------------- set-up

void InitDictionaryPopup(TFrm_AA_OneQuery *frame, int gridMode, vdb::MemTable *detailData,
                         vgrid::DataGrid *detailGrid, vgrid::DataGrid *detailView, const QString &targetField,
                         QWidget *hostPanel, vui::PopupEdit *popupBox, const QString &table,
                         const QString &keyColumn, const QString &fieldList, const QString &text,
                         const QString &extraCondition)
{
    Q_UNUSED(hostPanel);
    if (!frame)
        return;
    frame->BeginSetUp(gridMode, detailData, detailGrid, detailView, targetField, popupBox, table, keyColumn,
                      fieldList, text, extraCondition);
    frame->StartLoad();
    // Loading is cleared right after StartLoad. The key column starts as the caller's keyColumn,
    // so a table with no dictionary row, such as aa_department, keeps it.
    frame->Loading = false;
    frame->ItemKeyColumn = keyColumn;
    // For a dictionary table, the table's own key column replaces the caller's. When no row
    // matches, the captions are not cleared and keep the values from the previous set-up.
    if (const TFrm_AA_OneQuery::Dictionary *d = TFrm_AA_OneQuery::DictionaryOf(table, extraCondition)) {
        frame->ItemKeyColumn = QString::fromLatin1(d->keyColumn);
        frame->ItemCaption = QString::fromUtf8(d->itemCaption);
        frame->ListCaption = QString::fromUtf8(d->listCaption);
    }
}

TFrm_AA_OneQuery *CreateDictionaryPopup(QWidget *owner, QWidget *&panel)
{
    panel = new QWidget(owner);
    panel->setObjectName(QStringLiteral("PL_OneQuery"));
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    auto *frame = new TFrm_AA_OneQuery(panel);
    l->addWidget(frame);
    // Starts at 300 by 260 and hidden.
    panel->resize(300, 260);
    panel->hide();
    return frame;
}

void AttachDictionaryBox(TFrm_AA_OneQuery *frame, QWidget *panel, vui::PopupEdit *box, const QString &table,
                         const QString &keyColumn, const QString &extraCondition)
{
    // The width is raised to at least 300 and the height is kept; a wider panel is left alone.
    if (panel->width() < 300)
        panel->resize(300, panel->height());
    // The focus proxy is set only if none exists yet, so that focusing the panel focuses the
    // frame.
    if (!panel->focusProxy())
        panel->setFocusProxy(frame);
    box->setPopupControl(panel);
    // Set-up runs on every opening, not at attach time, so one shared frame is set up again for
    // whichever box opens it.
    QObject::connect(box, &vui::PopupEdit::initPopup, frame, [=]() {
        InitDictionaryPopup(frame, 0, nullptr, nullptr, nullptr, QString(), panel, box, table, keyColumn,
                            QStringLiteral("*"), keyColumn, extraCondition);
    });
}

vgrid::PopupFactory DictionaryCellPopup(vdb::MemTable *detailData, vgrid::DataGrid *detailGrid,
                                        const QString &targetField, const QString &table,
                                        const QString &keyColumn, const QString &extraCondition)
{
    return [=](vgrid::PopupRequest &req) -> QWidget * {
        // An out-of-range row leaves the current line where it is; the picker is still made.
        if (req.row >= 0 && req.row < detailData->rowCount())
            detailData->moveTo(req.row);
        // A new frame with no parent is made for each opening and returned to the grid.
        auto *frame = new TFrm_AA_OneQuery;
        InitDictionaryPopup(frame, 1, detailData, detailGrid, detailGrid, targetField, nullptr, nullptr, table,
                            keyColumn, QStringLiteral("*"), keyColumn, extraCondition);
        frame->BindCell(req);
        return frame;
    };
}

// ---------------------------------------------------------------- pick and add

void TFrm_AA_OneQuery::SelectDictionaryItem()
{
    // With no current row, the pick is cleared to an empty name and key 0.
    const int row = CurrentRow();
    if (row < 0) {
        PickedName.clear();
        PickedId = 0;
    } else {
        PickedName = FDM_Pop.value(row, QStringLiteral("name")).toString();
        PickedId = FDM_Pop.value(row, KeyColumn).toInt();
    }
    // Grid mode writes only the name into the target field, not the key, then moves the grid
    // editor on.
    if (GridMode == 1) {
        if (DetailData && !TargetField.isEmpty())
            WriteLine({{TargetField, PickedName}});
        MoveGridEditorOn();
        return;
    }
    WriteBox();
}

void TFrm_AA_OneQuery::SpBtAddClick()
{
    PickerEditorArgs args;
    args.owner = this;
    args.targetView = cxGrid1;
    // The departments have their own editor and get no table or captions. Every other table opens
    // the shared item editor with the captions taken at InitDictionaryPopup.
    if (SourceTable == QLatin1String("aa_department")) {
        OpenEditorUnderRight(QStringLiteral("0100303"), QStringLiteral("部门目录"), kDepartmentEditor, args);
        return;
    }
    args.listCaption = ListCaption;
    args.itemCaption = ItemCaption;
    args.table = SourceTable;
    args.nameColumn = QStringLiteral("name");
    args.keyColumn = ItemKeyColumn;
    OpenEditorUnderRight(QStringLiteral("0100103"), QStringLiteral("系统字典"), kDictionaryItemEditor, args);
}
