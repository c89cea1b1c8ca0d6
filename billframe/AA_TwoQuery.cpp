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

std::function<void(const QString &, TFrm_AA_TwoQuery *)> TFrm_AA_TwoQuery::OpenEditorHook;
std::function<void(TFrm_AA_TwoQuery *)> TFrm_AA_TwoQuery::PickGoodsLineHook;

namespace {

const QString kNotYet = QStringLiteral("该功能窗口尚未提供。");

QToolButton *flatButton(const QString &text, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

} // namespace

// ---------------------------------------------------------------- construction

TFrm_AA_TwoQuery::TFrm_AA_TwoQuery(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Frm_AA_TwoQuery1"));
    setAutoFillBackground(true);
    resize(300, 260);

    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setFixedHeight(34);
    auto *h1 = new QHBoxLayout(Panel1);
    h1->setContentsMargins(4, 4, 4, 4);
    h1->setSpacing(4);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setFixedWidth(160);
    Edit1->setPlaceholderText(QStringLiteral("请输入查询内容"));
    Edit1->setToolTip(QStringLiteral("按回车(Enter)查询，按Ctrl+回车(Enter)选择数据......"));
    SpBtSearch = flatButton(QStringLiteral("查询"), Panel1);
    Panel3 = new QWidget(Panel1);
    Panel3->setFixedWidth(80);
    auto *h3 = new QHBoxLayout(Panel3);
    h3->setContentsMargins(0, 0, 0, 0);
    SpBtClear = flatButton(QStringLiteral("清空数据"), Panel3);
    SpBtClear->setToolTip(QStringLiteral("清空已选数据"));
    h3->addWidget(SpBtClear);
    h1->addWidget(Edit1);
    h1->addWidget(SpBtSearch);
    h1->addStretch(1);
    h1->addWidget(Panel3);
    v->addWidget(Panel1);

    cxGrid1 = new vgrid::DataGrid(this);
    cxGrid1->setToolTip(QStringLiteral("双击选择数据......"));
    cxGrid1->setReadOnly(true);
    cxGrid1->setIndicatorWidth(35);
    cxGrid1->setEmptyText(sNoDataText);
    cxGrid1->setTable(&FDM_Pop);
    vgrid::applyGridStyles(cxGrid1);
    if (QTableView *tv = cxGrid1->view()) {
        tv->setSelectionBehavior(QAbstractItemView::SelectRows);
        tv->installEventFilter(this);
    }
    v->addWidget(cxGrid1, 1);

    AID_PopData = new TActivityIndicator(cxGrid1);
    AID_PopData->hide();

    Panel2 = new QWidget(this);
    Panel2->setFixedHeight(30);
    auto *h2 = new QHBoxLayout(Panel2);
    h2->setContentsMargins(4, 2, 4, 2);
    SpBtAdd = flatButton(QStringLiteral("新增"), Panel2);
    SpBtClose = flatButton(QStringLiteral("退出"), Panel2);
    h2->addWidget(SpBtAdd);
    h2->addStretch(1);
    h2->addWidget(SpBtClose);
    v->addWidget(Panel2);

    Edit1->installEventFilter(this);
    connect(SpBtSearch, &QToolButton::clicked, this, [this]() { SpBtSearchClick(); });
    connect(SpBtClear, &QToolButton::clicked, this, [this]() { SpBtClearClick(); });
    connect(SpBtClose, &QToolButton::clicked, this, [this]() { SpBtCloseClick(); });
    connect(SpBtAdd, &QToolButton::clicked, this, [this]() { SpBtAddClick(); });
    connect(cxGrid1, &vgrid::DataGrid::rowDoubleClicked, this, [this](int row, int) {
        SetCurrentRow(row);
        SelectEntityItem();
    });
    PickedId = 0;
}

TFrm_AA_TwoQuery::~TFrm_AA_TwoQuery()
{
    DetachWorkers(this);
    cxGrid1->setTable(nullptr);
}

// ---------------------------------------------------------------- tables of the sources

bool TFrm_AA_TwoQuery::IsGoodsSource(const QString &source)
{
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

QString TFrm_AA_TwoQuery::SearchWhere(const QString &source, const QString &t)
{
    if (t.isEmpty())
        return QStringLiteral(" 1=1");
    QStringList parts;
    if (IsGoodsSource(source)) {
        parts << QStringLiteral(" (a.tablecode like '%") << t << QStringLiteral("%' or ")
              << QStringLiteral(" (a.name like '%") << t << QStringLiteral("%' or a.namecode like '%") << t
              << QStringLiteral("%') or") << QStringLiteral(" a.goodsmodal like '%") << t << QStringLiteral("%'  or")
              << QStringLiteral(" a.texture_name like '%") << t << QStringLiteral("%' or")
              << QStringLiteral(" a.parea_name like '%") << t << QStringLiteral("%' or")
              << QStringLiteral(" a.brand_name like '%") << t << QStringLiteral("%' or")
              << QStringLiteral(" a.color_name like '%") << t << QStringLiteral("%' or")
              << QStringLiteral(" a.remark like '%") << t << QStringLiteral("%')");
    } else if (source == QLatin1String("aa_company")) {
        parts << QStringLiteral(" ((a.name like '%") << t << QStringLiteral("%' or a.namecode like '%") << t
              << QStringLiteral("%') or") << QStringLiteral(" a.tablecode like '%") << t << QStringLiteral("%' or")
              << QStringLiteral(" a.linkman like '%") << t << QStringLiteral("%' or")
              << QStringLiteral(" a.phone like '%") << t << QStringLiteral("%' or")
              << QStringLiteral(" a.adr like '%") << t << QStringLiteral("%')");
    } else if (source == QLatin1String("aa_staff")) {
        parts << QStringLiteral(" ((a.name like '%") << t << QStringLiteral("%' or a.namecode like '%") << t
              << QStringLiteral("%') or") << QStringLiteral(" a.tablecode like '%") << t << QStringLiteral("%' or")
              << QStringLiteral(" a.phone like '%") << t << QStringLiteral("%' or")
              << QStringLiteral(" a.adr like '%") << t << QStringLiteral("%' or")
              << QStringLiteral(" a.remark like '%") << t << QStringLiteral("%')");
    } else {
        parts << QStringLiteral(" (a.name like '%") << t << QStringLiteral("%' or") << QStringLiteral(" a.namecode like '%")
              << t << QStringLiteral("%')");
    }
    return parts.join(QString());
}

// ---------------------------------------------------------------- set-up

void InitEntityPopup(TFrm_AA_TwoQuery *frame, int gridMode, vdb::MemTable *detailData, vgrid::DataGrid *detailGrid,
                     vgrid::DataGrid *detailView, const QString &targetField, QWidget *hostPanel,
                     vui::PopupEdit *popupBox, QLineEdit *linkmanBox, QLineEdit *phoneBox, QLineEdit *addressBox,
                     QWidget *control, const QString &source, const QString &keyColumn, const QString &fieldList,
                     const QString &text, const QString &condition)
{
    Q_UNUSED(control);
    if (!frame)
        return;
    frame->Loading = true;
    frame->Edit1->clear();
    frame->cxGrid1->setTable(nullptr);
    frame->FDM_Pop.close();
    frame->cxGrid1->setTable(&frame->FDM_Pop);

    frame->GridMode = gridMode;
    frame->HostPanel = hostPanel;
    frame->HostBox = popupBox;
    frame->LinkmanBox = linkmanBox;
    frame->PhoneBox = phoneBox;
    frame->AddressBox = addressBox;
    frame->SourceTable = source;
    frame->KeyColumn = keyColumn;
    frame->FieldList = fieldList;
    frame->ExtraText = text;
    frame->ExtraWhere = condition;

    frame->SpBtClear->show();
    frame->SpBtAdd->setVisible(condition != QLatin1String("loginflag=1"));

    const bool wide = TFrm_AA_TwoQuery::IsGoodsSource(source) || source == QLatin1String("aa_company");
    if (gridMode == 0) {
        frame->PickedId = popupBox ? popupBox->tag() : 0;
        frame->WhereText = QStringLiteral(" 1=1");
        if (hostPanel)
            hostPanel->setFixedWidth(wide ? 600 : 400);
    } else {
        frame->DetailData = detailData;
        frame->DetailGrid = detailGrid;
        frame->DetailView = detailView;
        frame->TargetField = targetField;
        frame->WhereText = QStringLiteral(" 1=1");
        if (hostPanel)
            hostPanel->setFixedWidth(600);
    }

    frame->cxGrid1->clearColumns();
    for (const TFrm_AA_TwoQuery::Column &c : TFrm_AA_TwoQuery::ColumnsFor(source))
        frame->cxGrid1->addReadOnlyTextColumn(c.field, c.caption, c.width);
    if (QTableView *tv = frame->cxGrid1->view())
        tv->horizontalHeader()->hide();

    frame->StartLoad();
    frame->Loading = false;
}

// ---------------------------------------------------------------- loading

void TFrm_AA_TwoQuery::setBusy(bool busy)
{
    if (busy) {
        cxGrid1->beginUpdate();
        AID_PopData->move((cxGrid1->width() - AID_PopData->width()) / 2, (cxGrid1->height() - AID_PopData->height()) / 2);
        SetIndicatorBusy(AID_PopData, true);
        AID_PopData->raise();
        Edit1->setReadOnly(true);
    } else {
        cxGrid1->endUpdate();
        if (FDM_Pop.rowCount() > 0)
            SetCurrentRow(0);
        SetIndicatorBusy(AID_PopData, false);
        Edit1->setReadOnly(false);
        emit loadFinished();
    }
}

void TFrm_AA_TwoQuery::StartLoad()
{
    QString where = WhereText + QStringLiteral(" and a.useflag=0");
    if (!ExtraWhere.isEmpty())
        where += QStringLiteral(" and ") + ExtraWhere;
    const QString from = SourceTable.contains(QLatin1String("left join"), Qt::CaseInsensitive)
                             ? SourceTable
                             : SourceTable + QStringLiteral(" a");
    const QString fields = FieldList;
    const QString key = KeyColumn;
    ++m_busy;   // from now until the rows are in
    StartWorker(this, [this, where, from, fields, key]() {
        Synchronize(this, [this]() { setBusy(true); });
        vdb::MemTable rows;
        try {
            RunQuery(rows, qmPaged, from, fields, key + QStringLiteral(" asc"), 0, key, 1, where);
        } catch (...) {
            rows.close();
        }
        Synchronize(this, [this, &rows]() {
            FDM_Pop.copyFrom(rows);
            FDM_Pop.first();
            m_busy = std::max(0, m_busy - 1);
            setBusy(false);
        });
    });
}

int TFrm_AA_TwoQuery::CurrentRow() const
{
    if (FDM_Pop.isEmpty())
        return -1;
    const int g = cxGrid1->currentRow();
    if (g >= 0 && g < FDM_Pop.rowCount())
        return g;
    return std::max(0, FDM_Pop.recNo());
}

void TFrm_AA_TwoQuery::SetCurrentRow(int row)
{
    if (row < 0 || row >= FDM_Pop.rowCount())
        return;
    FDM_Pop.moveTo(row);
    cxGrid1->setCurrentRow(row);
}

// ---------------------------------------------------------------- search, pick, close

void TFrm_AA_TwoQuery::SpBtSearchClick()
{
    if (Loading)
        return;
    WhereText = SearchWhere(SourceTable, QuoteSql(Edit1->text()));
    StartLoad();
}

void TFrm_AA_TwoQuery::SelectEntityItem()
{
    const int row = CurrentRow();
    if (GridMode == 1) {
        if (!DetailData)
            return;
        if (IsGoodsSource(SourceTable)) {
            if (PickGoodsLineHook)
                PickGoodsLineHook(this);
            moveEditorOn();
            return;
        }
        if (DetailData->isEmpty())
            DetailData->append();
        else
            DetailData->edit();
        if (row >= 0) {
            if (SourceTable == QLatin1String("aa_company")) {
                DetailData->setFieldValue(QStringLiteral("companyid"), FDM_Pop.value(row, QStringLiteral("companyid")));
                DetailData->setFieldValue(QStringLiteral("by_companyname"), FDM_Pop.value(row, QStringLiteral("name")));
            } else if (SourceTable == QLatin1String("aa_unit")) {
                DetailData->setFieldValue(QStringLiteral("unitid"), FDM_Pop.value(row, QStringLiteral("unitid")));
                DetailData->setFieldValue(QStringLiteral("by_goodsunit"), FDM_Pop.value(row, QStringLiteral("name")));
                DetailData->setFieldValue(QStringLiteral("by_calcformula"), FDM_Pop.value(row, QStringLiteral("calcformula")));
            }
        }
        DetailData->post();
        moveEditorOn();
        return;
    }

    if (row < 0) {
        PickedName.clear();
        PickedId = 0;
    } else {
        PickedName = FDM_Pop.value(row, QStringLiteral("name")).toString();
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
    if (HostBox) {
        HostBox->setText(PickedName);
        HostBox->setTag(PickedId);
        HostBox->closePopup();
        HostBox->moveCaretToEnd();
    }
    emit picked(PickedName, PickedId);
}

void TFrm_AA_TwoQuery::moveEditorOn()
{
    vgrid::DataGrid *g = DetailGrid ? DetailGrid : DetailView;
    if (!g)
        return;
    g->closePopup();
    g->setFocus();
    const int i = g->columnIndex(TargetField);
    if (i >= 0 && i + 1 < g->columnCount()) {
        g->focusColumn(i + 1);
    } else if (DetailData && DetailData->recNo() + 1 < DetailData->rowCount()) {
        g->setCurrentRow(DetailData->recNo() + 1);
    }
}

void TFrm_AA_TwoQuery::SpBtCloseClick()
{
    if (GridMode == 1) {
        moveEditorOn();
        return;
    }
    if (HostBox) {
        HostBox->closePopup();
        HostBox->setFocus();
        HostBox->moveCaretToEnd();
    }
}

void TFrm_AA_TwoQuery::SpBtClearClick()
{
    if (GridMode == 1) {
        if (DetailData && !DetailData->isEmpty() && !TargetField.isEmpty()) {
            DetailData->edit();
            DetailData->setFieldValue(TargetField, QString());
        }
    } else if (HostBox) {
        HostBox->setText(QString());
        HostBox->setTag(0);
    }
    SpBtCloseClick();
}

void TFrm_AA_TwoQuery::SpBtAddClick()
{
    struct Add {
        QString right, editor, path;
    };
    Add a;
    const bool partner = SourceTable == QLatin1String("aa_company") || SourceTable == sFromCustomer
                         || SourceTable == sFromProvider;
    if (SourceTable == QLatin1String("aa_staff"))
        a = {QStringLiteral("0100403"), QStringLiteral("TFrm_AA_StaffEdit1"), QStringLiteral("员工目录")};
    else if (partner && ExtraWhere == QLatin1String("customerflag=1"))
        a = {QStringLiteral("0100903"), QStringLiteral("TFrm_AA_CustomerEdit1"), QStringLiteral("客户目录")};
    else if (partner && ExtraWhere == QLatin1String("providerflag=1"))
        a = {QStringLiteral("0101203"), QStringLiteral("TFrm_AA_ProviderEdit1"), QStringLiteral("外协目录")};
    else if (IsGoodsSource(SourceTable))
        a = {QStringLiteral("0100603"), QStringLiteral("TFrm_AA_GoodsEdit1"), QStringLiteral("产品目录")};
    else if (SourceTable == QLatin1String("aa_unit"))
        a = {QStringLiteral("0100203"), QStringLiteral("TFrm_AA_UnitEdit1"), QStringLiteral("计量单位")};
    else
        return;
    if (!HasRight(a.right)) {
        ShowInfo(RightDeniedText(QStringLiteral("基础数据->员工资料->") + a.path, QStringLiteral("新增")));
        return;
    }
    if (OpenEditorHook)
        OpenEditorHook(a.editor, this);
    else
        ShowInfo(kNotYet);
}

// ---------------------------------------------------------------- keys

bool TFrm_AA_TwoQuery::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        if (watched == Edit1) {
            if (ke->key() == Qt::Key_Down || ke->key() == Qt::Key_Up) {
                const int r = CurrentRow();
                if (r >= 0)
                    SetCurrentRow(ke->key() == Qt::Key_Down ? std::min(r + 1, FDM_Pop.rowCount() - 1) : std::max(r - 1, 0));
                return true;
            }
            if (enter) {
                if (ke->modifiers() & Qt::ControlModifier)
                    SelectEntityItem();
                else
                    SpBtSearchClick();
                return true;
            }
        } else if (cxGrid1->view() && watched == cxGrid1->view() && enter) {
            SelectEntityItem();
            return true;
        }
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == Edit1) {
        Edit1->clear();
    }
    return QFrame::eventFilter(watched, event);
}
