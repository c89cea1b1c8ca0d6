#include "AA_GoodsEdit1.h"

#include "bills/MasterSave.h"
#include "bills/SaveRequest.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/MoneyWords.h"
#include "core/TextUtils.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/CategoryTreeLoad.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/GridLayouts.h"
#include "core/widgets/ListWindow.h"
#include "core/widgets/MasterEditForm.h"
#include "core/widgets/TreeBuilder.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"
#include "billframe/AA_OneQuery.h"
#include "billframe/AA_TwoQuery.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

using vdb::MemTable;

namespace {

const QString kLayoutName = QStringLiteral("产品目录主项");
const QString kPopupHint = QStringLiteral("下拉选择或双击删除");

// A normalised amount text that is safe to stand unquoted in a statement.
QString amountSql(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok)
        return QStringLiteral("0");
    return QString::number(v, 'g', 15);
}

struct Dictionary {
    const char *box;
    const char *table;
    const char *key;
    const char *column;   // column of aa_goods
};
const Dictionary kDictionaries[] = {
    {"Box_Texture", "aa_texture", "textureid", "texture_name"},
    {"Box_Craftwork", "aa_craftwork", "craftworkid", "craftwork_name"},
    {"Box_Bind", "aa_bind", "bindid", "bind_name"},
    {"Box_Parea", "aa_parea", "pareaid", "parea_name"},
    {"Box_Brand", "aa_brand", "brandid", "brand_name"},
    {"Box_Color", "aa_color", "colorid", "color_name"}};

const char *const kPriceColumns[] = {"price", "price2", "price3", "price4", "price5", "price6", "costprice"};
const char *const kUserDefColumns[] = {"suserdef1", "suserdef2", "suserdef3", "suserdef4", "suserdef5", "suserdef6"};

} // namespace

TFrm_AA_GoodsEdit1::TFrm_AA_GoodsEdit1(QWidget *owner) : TMasterRecordDialog(owner)
{
    UseFreeClose();
    const MasterEditFrame frame = SetupMasterEditDialog(this, QStringLiteral("Frm_AA_GoodsEdit1"), QStringLiteral("产品资料"));

    // ---- top: name, mnemonic, code, unit ----
    GridPanel1 = frame.panel;
    MasterNameBoxes(GridPanel1, &Edit1, &Edit2, &Edit3, QStringLiteral("产品编号为空，保存新增时系统自动编号"));
    Box_Unit = new vui::PopupEdit(GridPanel1);
    Box_Unit->setObjectName(QStringLiteral("Box_Unit"));
    Box_Unit->setTextReadOnly(true);
    Box_Unit->lineEdit()->setStyleSheet(QStringLiteral("color: red;"));
    AddFieldRows(frame.grid, GridPanel1,
                 {{QStringLiteral("产品名称："), Edit1, true}, {QStringLiteral("助记码："), Edit2},
                  {QStringLiteral("产品编号："), Edit3, true}, {QStringLiteral("单位："), Box_Unit, true}},
                 2);

    // ---- pages ----
    PageControl1 = AddMasterPages(this, frame, {QStringLiteral("基本信息"), QStringLiteral("客户价格"), QStringLiteral("外协价格")},
                                  {&TabSheet1, &TabSheet2, &TabSheet3});
    QVBoxLayout *t1 = nullptr;
    QGridLayout *g2 = AddPageFieldPanel(TabSheet1, -1, &t1, &GridPanel2);
    Box_Goodstype = new vui::PopupEdit(GridPanel2);
    Box_Goodstype->setObjectName(QStringLiteral("Box_Goodstype"));
    Box_Goodstype->setTextReadOnly(true);
    Edit4 = MasterLineEdit(GridPanel2, "Edit4", 100);
    vui::PopupEdit **dictBoxes[] = {&Box_Texture, &Box_Craftwork, &Box_Bind, &Box_Parea, &Box_Brand, &Box_Color};
    for (int i = 0; i < 6; ++i) {
        auto *box = new vui::PopupEdit(GridPanel2);
        box->setObjectName(QString::fromLatin1(kDictionaries[i].box));
        box->setTextReadOnly(true);
        box->setPlaceholderText(kPopupHint);
        *dictBoxes[i] = box;
    }
    Box_Unit->setPlaceholderText(kPopupHint);
    Box_Goodstype->setPlaceholderText(kPopupHint);
    MasterLineEdits(GridPanel2, 50,
                    {{&Edit10, "Edit10"}, {&Edit8, "Edit8"}, {&Edit9, "Edit9"}, {&Edit11, "Edit11"}, {&Edit12, "Edit12"},
                     {&Edit13, "Edit13"}, {&Edit14, "Edit14"}, {&Edit16, "Edit16"}, {&Edit17, "Edit17"},
                     {&Edit18, "Edit18"}, {&Edit19, "Edit19"}, {&Edit20, "Edit20"}, {&Edit21, "Edit21"}});
    for (QLineEdit *e : PriceBoxes())
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Memo1 = MasterMemo(GridPanel2, 58);
    AddFieldRows(g2, GridPanel2,
                 {{QStringLiteral("类别："), Box_Goodstype}, {QStringLiteral("规格型号："), Edit4}, {QStringLiteral("材料类型："), Box_Texture},
                  {QStringLiteral("工艺要求："), Box_Craftwork}, {QStringLiteral("装订要求："), Box_Bind}, {QStringLiteral("产地："), Box_Parea},
                  {QStringLiteral("品牌："), Box_Brand}, {QStringLiteral("颜色："), Box_Color}, {QStringLiteral("单价1："), Edit10},
                  {QStringLiteral("单价2："), Edit8}, {QStringLiteral("单价3："), Edit9}, {QStringLiteral("单价4："), Edit11},
                  {QStringLiteral("单价5："), Edit12}, {QStringLiteral("单价6："), Edit13}, {QStringLiteral("成本价："), Edit14},
                  {QStringLiteral("自定义1："), Edit16}, {QStringLiteral("自定义2："), Edit17}, {QStringLiteral("自定义3："), Edit18},
                  {QStringLiteral("自定义4："), Edit19}, {QStringLiteral("自定义5："), Edit20}, {QStringLiteral("自定义6："), Edit21}},
                 3);
    AddMemoRow(g2, MasterFieldLabel(GridPanel2, QStringLiteral("备注：")), Memo1, 7, 5);
    CheckBox2 = MasterCheckBox(GridPanel2, "CheckBox2", QStringLiteral("外协标志"));
    CheckBox1 = MasterCheckBox(GridPanel2, "CheckBox1", QStringLiteral("停用标志"));
    LB_UpdateLog = new QLabel(GridPanel2);
    LB_UpdateLog->setObjectName(QStringLiteral("LB_UpdateLog"));
    LB_UpdateLog->setStyleSheet(QStringLiteral("color: maroon;"));
    g2->addWidget(CheckBox2, 8, 1);
    g2->addWidget(CheckBox1, 8, 3);
    g2->addWidget(LB_UpdateLog, 8, 4, 1, 2);
    t1->addStretch(1);

    // ---- price tabs ----
    auto makePriceTab = [this](QWidget *tab, const QString &partnerCaption, MemTable *table, vgrid::DataGrid *&grid,
                               QToolButton *&addBtn, QToolButton *&delBtn, const char *gridName, const char *addName,
                               const char *delName, int which) {
        auto *l = new QVBoxLayout(tab);
        l->setContentsMargins(4, 4, 4, 4);
        l->setSpacing(4);
        auto *bar = new QHBoxLayout;
        auto button = [this, tab](const char *name, const QString &text, QStyle::StandardPixmap icon) {
            auto *b = new QToolButton(tab);
            b->setObjectName(QString::fromLatin1(name));
            b->setText(text);
            b->setIcon(style()->standardIcon(icon));
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            b->setAutoRaise(true);
            return b;
        };
        addBtn = button(addName, QStringLiteral("添加(&A)"), QStyle::SP_FileDialogNewFolder);
        delBtn = button(delName, QStringLiteral("删除(&D)"), QStyle::SP_TrashIcon);
        bar->addWidget(addBtn);
        bar->addWidget(delBtn);
        bar->addStretch(1);
        l->addLayout(bar);
        grid = new vgrid::DataGrid(tab);
        grid->setObjectName(QString::fromLatin1(gridName));
        vgrid::applyGridStyles(grid);
        grid->setIndicatorVisible(true);
        grid->setSortingEnabled(false);
        grid->setEnterMovesToNextCell(true);
        vgrid::GridColumn partner = vgrid::GridColumn::text(QStringLiteral("by_companyname"), partnerCaption, 260);
        partner.editor = vgrid::EditorKind::Popup;
        partner.popupWidth = 600;
        partner.popup = EntityCellPopup(table, grid, QStringLiteral("by_companyname"), QStringLiteral("aa_company"),
                                        QStringLiteral("companyid"),
                                        QStringLiteral("companyid,tablecode,name,linkman,phone,adr"));
        vgrid::GridColumn price = vgrid::GridColumn::number(QStringLiteral("price"), QStringLiteral("单价"), 90,
                                                            QStringLiteral("#.##########"));
        price.editor = vgrid::EditorKind::Currency;
        price.decimals = 10;
        grid->setColumns({partner, price, vgrid::GridColumn::text(QStringLiteral("remark"), QStringLiteral("备注"), 300)});
        grid->setTable(table);
        l->addWidget(grid, 1);
        connect(addBtn, &QToolButton::clicked, this, [this, which]() { AddPriceRow(which); });
        connect(delBtn, &QToolButton::clicked, this, [this, which]() { DeletePriceRow(which); });
    };
    makePriceTab(TabSheet2, QStringLiteral("客户名称"), &FDM_Detail1, cxGrid2, SpeedButton1, SpeedButton3, "cxGrid2",
                 "SpeedButton1", "SpeedButton3", 0);
    makePriceTab(TabSheet3, QStringLiteral("外协名称"), &FDM_Detail2, cxGrid3, SpeedButton2, SpeedButton4, "cxGrid3",
                 "SpeedButton2", "SpeedButton4", 1);

    // ---- right panel ----
    QVBoxLayout *right = AddMasterRightColumn(frame);
    AddMasterSaveButtons(this, right, BitBtn1, BitBtn2, BitBtn3);
    AddIndicatorRow(this, right,
                    {{&AID_Tree, "AID_Tree"}, {&AID_Price1, "AID_Price1"}, {&AID_Price2, "AID_Price2"},
                     {&AID_Label, "AID_Label"}});

    // ---- category popup ----
    PL_TreeView = new QWidget(this);
    PL_TreeView->setObjectName(QStringLiteral("PL_TreeView"));
    QVBoxLayout *pt = nullptr;
    TreeView1 = AddCategoryPopupTree(PL_TreeView, &pt);
    TreeView1->setIndentation(35);
    TreeView1->setToolTip(QStringLiteral("双击或回车选择类别......"));
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QHBoxLayout *tb = AddCategoryPopupButtons(PL_TreeView, pt, &SpBtClear, &SpBtClose);
    tb->addWidget(SpBtClear);
    tb->addStretch(1);
    tb->addWidget(SpBtClose);
    PL_TreeView->resize(300, 300);
    PL_TreeView->hide();
    Box_Goodstype->setPopupControl(PL_TreeView);

    // ---- unit popup ----
    Frm_AA_TwoQuery1 = NewTwoQueryPanel(this, 400, 260, &PL_TwoQuery);
    Box_Unit->setPopupControl(PL_TwoQuery);
    connect(Box_Unit, &vui::PopupEdit::initPopup, this, [this]() {
        InitEntityPopup(Frm_AA_TwoQuery1, 0, nullptr, nullptr, nullptr, QString(), PL_TwoQuery, Box_Unit, nullptr,
                        nullptr, nullptr, nullptr, QStringLiteral("aa_unit"), QStringLiteral("unitid"),
                        QStringLiteral("*"), QStringLiteral("unitid"), QString());
    });

    // ---- dictionary popup ----
    Frm_AA_OneQuery1 = CreateDictionaryPopup(this, PL_OneQuery);
    for (int i = 0; i < 6; ++i)
        AttachDictionaryBox(Frm_AA_OneQuery1, PL_OneQuery, *dictBoxes[i], QString::fromLatin1(kDictionaries[i].table),
                            QString::fromLatin1(kDictionaries[i].key));

    // ---- handlers ----
    ConnectSaveButtons(&OpenMode, [this]() { CheckGoodsInput(); });
    FillMnemonicOnLeave(this, Edit1, Edit2);
    ConnectTreePick(TreeView1, this, [this]() { PickCategory(); });
    connect(SpBtClear, &QToolButton::clicked, this, [this]() {
        Box_Goodstype->setTag(0);
        Box_Goodstype->setText(QString());
        SpBtClose->click();
    });
    connect(SpBtClose, &QToolButton::clicked, this, [this]() {
        Box_Goodstype->closePopup();
        Box_Goodstype->setFocus();
        Box_Goodstype->moveCaretToEnd();
    });
    SetEnterChain({Edit1,  Edit2,  Edit3,  Box_Unit, Box_Goodstype, Edit4,  Box_Texture, Box_Craftwork, Box_Bind,
                   Box_Parea, Box_Brand, Box_Color, Edit10, Edit8, Edit9, Edit11, Edit12, Edit13, Edit14,
                   Edit16, Edit17, Edit18, Edit19, Edit20, Edit21},
                  true);
}

TFrm_AA_GoodsEdit1::~TFrm_AA_GoodsEdit1()
{
    cxGrid2->setTable(nullptr);
    cxGrid3->setTable(nullptr);
}

QList<QLineEdit *> TFrm_AA_GoodsEdit1::PriceBoxes() const
{
    return {Edit10, Edit8, Edit9, Edit11, Edit12, Edit13, Edit14};
}

QList<QLineEdit *> TFrm_AA_GoodsEdit1::UserDefBoxes() const
{
    return {Edit16, Edit17, Edit18, Edit19, Edit20, Edit21};
}

QList<vui::PopupEdit *> TFrm_AA_GoodsEdit1::DictionaryBoxes() const
{
    return {Box_Texture, Box_Craftwork, Box_Bind, Box_Parea, Box_Brand, Box_Color};
}

void TFrm_AA_GoodsEdit1::EnterLeaves(QWidget *box)
{
    if (box == Box_Unit)
        PageControl1->setCurrentWidget(TabSheet1);
}

bool TFrm_AA_GoodsEdit1::eventFilter(QObject *watched, QEvent *event)
{
    // Down in a popup box opens its list.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (auto *pe = w ? qobject_cast<vui::PopupEdit *>(w->parentWidget()) : nullptr) {
            pe->showPopup();
            return true;
        }
    }
    return TMasterRecordDialog::eventFilter(watched, event);
}

void TFrm_AA_GoodsEdit1::FormShow()
{
    EnableSaveButtons(QStringLiteral("0100603"), QStringLiteral("0100604"));
    RecordId = OpenMode != 0 ? TargetKey(QStringLiteral("goodsid")) : 0;
    startLoaders();
}

void TFrm_AA_GoodsEdit1::loadPrices(int which, int goodsId)
{
    TActivityIndicator *aid = which == 0 ? AID_Price1 : AID_Price2;
    vgrid::DataGrid *grid = which == 0 ? cxGrid2 : cxGrid3;
    SetIndicatorBusy(aid, true);
    grid->beginUpdate();
    StartWorker(this, [this, which, goodsId, aid, grid]() {
        auto rows = ReadGoodsPrices(which, goodsId);
        Synchronize(this, [this, which, rows, aid, grid]() {
            MemTable &t = which == 0 ? FDM_Detail1 : FDM_Detail2;
            t.copyFrom(*rows);
            t.setLogChanges(true);
            t.first();
            SetIndicatorBusy(aid, false);
            grid->endUpdate();
            LoadDone();
        });
    });
}

void TFrm_AA_GoodsEdit1::startLoaders()
{
    StartLoads(5);
    const int openMode = OpenMode;
    LoadCategoryTree(this, QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), TreeView1, AID_Tree,
                     [this]() { LoadDone(); });
    LoadEditRow(
        sFromGoods, sFldGoods, QStringLiteral("goodsid"), RecordId, [this, openMode]() { LoadGoodsFields(openMode); },
        Edit1, [this]() { LoadDone(); });
    loadPrices(0, RecordId);
    loadPrices(1, RecordId);
    LoadEditLabels(kLayoutName, AID_Label, {GridPanel1, GridPanel2}, true, [this]() { LoadDone(); });
}

void TFrm_AA_GoodsEdit1::LoadGoodsFields(int flag)
{
    const QList<QLineEdit *> userDefs = UserDefBoxes();
    if (flag == 0 || FDM_Edit1.isEmpty()) {
        for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4})
            e->clear();
        Box_Unit->setTag(0);
        Box_Unit->setText(QString());
        for (vui::PopupEdit *b : DictionaryBoxes())
            b->setText(QString());
        for (QLineEdit *e : PriceBoxes())
            e->setText(QStringLiteral("0"));
        for (QLineEdit *e : userDefs)
            e->clear();
        Memo1->clear();
        CheckBox1->setChecked(false);
        CheckBox2->setChecked(false);
        Box_Goodstype->setTag(PresetTypeId);
        Box_Goodstype->setText(PresetTypeName);
        LB_UpdateLog->hide();
        return;
    }
    const MemTable &t = FDM_Edit1;
    auto text = [&t](const char *c) { return t.asString(QString::fromLatin1(c)); };
    ShowColumns({{Edit1, "name"}, {Edit2, "namecode"}, {Edit3, "tablecode"}, {Edit4, "goodsmodal"}});
    Box_Unit->setTag(int(t.asInt(QStringLiteral("unitid"))));
    Box_Unit->setText(text("by_goodsunit"));
    Box_Goodstype->setTag(int(t.asInt(QStringLiteral("goodstypeid"))));
    Box_Goodstype->setText(text("by_goodstype"));
    const QList<vui::PopupEdit *> boxes = DictionaryBoxes();
    for (int i = 0; i < boxes.size(); ++i)
        boxes[i]->setText(text(kDictionaries[i].column));
    const QList<QLineEdit *> prices = PriceBoxes();
    for (int i = 0; i < prices.size(); ++i)
        prices[i]->setText(text(kPriceColumns[i]));
    for (int i = 0; i < userDefs.size(); ++i)
        userDefs[i]->setText(text(kUserDefColumns[i]));
    Memo1->setPlainText(text("remark"));
    ShowFlags({{CheckBox1, "useflag"}, {CheckBox2, "myprocessflag"}});
    LB_UpdateLog->setText(UpdateMark());
    LB_UpdateLog->show();
}

void TFrm_AA_GoodsEdit1::PickCategory()
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (item && HasNodeData(item)) {
        const NODEDATA nd = NodeData(item);
        if (nd.id > 0) {
            Box_Goodstype->setTag(nd.id);
            Box_Goodstype->setText(item->text(0));
        } else if (IsRootNode(item)) {
            Box_Goodstype->setTag(0);
            Box_Goodstype->setText(QString());
        }
    }
    Box_Goodstype->closePopup();
    Edit4->setFocus();
}

void TFrm_AA_GoodsEdit1::AddPriceRow(int which)
{
    MemTable &t = which == 0 ? FDM_Detail1 : FDM_Detail2;
    vgrid::DataGrid *grid = which == 0 ? cxGrid2 : cxGrid3;
    if (!t.active())
        return;
    if (t.state() != MemTable::State::Browse)
        t.post();
    t.append();
    t.setFieldValue(QStringLiteral("price"), 0);
    t.post();
    if (grid->columnCount() > 0) {
        grid->setFocus();
        grid->setCurrentRow(t.rowCount() - 1, 0);
    }
}

void TFrm_AA_GoodsEdit1::DeletePriceRow(int which)
{
    MemTable &t = which == 0 ? FDM_Detail1 : FDM_Detail2;
    vgrid::DataGrid *grid = which == 0 ? cxGrid2 : cxGrid3;
    if (t.isEmpty())
        return;
    if (!ShowQuestion(QStringLiteral("是否确定删除数据？"), this))
        return;
    const int row = grid->currentRow() >= 0 ? grid->currentRow() : t.recNo();
    if (row < 0 || row >= t.rowCount())
        return;
    if (t.state() != MemTable::State::Browse)
        t.post();
    t.moveTo(row);
    t.remove();
}

void TFrm_AA_GoodsEdit1::CheckGoodsInput()
{
    for (MemTable *t : {&FDM_Detail1, &FDM_Detail2})
        if (t->active() && t->state() != MemTable::State::Browse)
            t->post();
    if (Edit1->text().trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("产品名称不能为空！"), this);
        Edit1->setFocus();
        return;
    }
    if (SaveMode == 2 && Edit3->text().trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("产品编号不能为空！"), this);
        Edit3->setFocus();
        return;
    }
    for (QLineEdit *e : PriceBoxes())
        e->setText(CheckAmountText(e->text()));
    const QList<QPair<MemTable *, QString>> tables = {
        {&FDM_Detail1, QStringLiteral("行，客户名称为空的客户价格！")},
        {&FDM_Detail2, QStringLiteral("行，外协名称为空的外协价格！")}};
    for (const auto &p : tables) {
        const MemTable &t = *p.first;
        for (int r = 0; r < t.rowCount(); ++r) {
            bool ok = false;
            const qlonglong id = t.value(r, QStringLiteral("companyid")).toString().toLongLong(&ok);
            if (!ok || id == 0) {
                ShowInfo(QStringLiteral("请删除第(") + QString::number(r + 1) + QStringLiteral(")") + p.second, this);
                return;
            }
        }
    }

    auto request = std::make_shared<SaveRequest>();
    int goodsId = 0;
    try {
        goodsId = BuildSaveRequest(*request);
    } catch (...) {
        ShowInfo(QStringLiteral("保存失败！"), this);
        return;
    }
    request->setRight(SaveRight());
    const int mode = SaveMode;
    StartEditSave(
        mode, TargetView ? TargetView->currentRow() : -1, Edit1,
        [request, mode, goodsId](MemTable &saved) {
            return ExecMasterSave(*request, mode, goodsId, sFromGoods, sFldGoods, QStringLiteral("goodsid"), saved);
        },
        [this](const MemTable &saved) {
            KeepSavedRow(saved, QStringLiteral("goodsid"), RecordId);
            Saved = 1;
            for (MemTable *t : {&FDM_Detail1, &FDM_Detail2})
                t->mergeChangeLog();
            emit saveDone();
        },
        [this]() {
            // Neither the product just added nor the opener's focused row is written over later.
            ContinueAdding(OpenMode, RecordId);
            // The next product starts with empty price lists.
            FDM_Detail1.emptyRows();
            FDM_Detail2.emptyRows();
            LoadGoodsFields(0);
            FDM_Edit1.emptyRows();
        });
}

int TFrm_AA_GoodsEdit1::BuildSaveRequest(SaveRequest &request)
{
    const int goodsId = SaveMode == 2 ? EditedKey(QStringLiteral("goodsid"), RecordId) : 0;
    MasterColumns c(SaveMode == 2, FDM_Edit1);
    c.names(Edit1->text(), Edit2->text(), Edit3->text());
    c.id("unitid", Box_Unit->tag(), false);
    c.id("goodstypeid", Box_Goodstype->tag(), true);
    c.text("goodsmodal", Edit4->text());
    const QList<vui::PopupEdit *> boxes = DictionaryBoxes();
    for (int i = 0; i < boxes.size(); ++i)
        c.text(kDictionaries[i].column, boxes[i]->text());
    const QList<QLineEdit *> prices = PriceBoxes();
    for (int i = 0; i < prices.size(); ++i)
        c.amount(kPriceColumns[i], amountSql(prices[i]->text()));
    const QList<QLineEdit *> userDefs = UserDefBoxes();
    for (int i = 0; i < userDefs.size(); ++i)
        c.text(kUserDefColumns[i], userDefs[i]->text());
    c.text("remark", Memo1->toPlainText());
    c.flag("myprocessflag", CheckBox2->isChecked());
    c.flag("useflag", CheckBox1->isChecked());
    c.setMaster(request, 200, QStringLiteral("aa_goods"), QStringLiteral("goodsid"), SaveMode == 2 ? goodsId : RecordId,
                1, 2);
    // A product opened for editing and saved as a new one gets copies of its price lists; the
    // product it was opened from keeps its own.
    const DetailRows rows = SaveMode != 2 && OpenMode == 1 ? DetailRows::AllAsNew : DetailRows::Changes;
    AddDetailTable(FDM_Detail1, request, 0, QStringLiteral("aa_goodscprice"), QStringLiteral("goodscpriceid"), rows);
    AddDetailTable(FDM_Detail2, request, 1, QStringLiteral("aa_goodspprice"), QStringLiteral("goodsppriceid"), rows);
    return goodsId;
}

std::shared_ptr<vdb::MemTable> ReadGoodsPrices(int which, int goodsId)
{
    auto rows = std::make_shared<vdb::MemTable>();
    try {
        RunQuery(*rows, qmOrdered, which == 0 ? sFromGoodsCPrice : sFromGoodsPPrice,
                 which == 0 ? sFldGoodsCPrice : sFldGoodsPPrice, QStringLiteral("b.tablecode asc"), 0, QString(), 1,
                 QStringLiteral("goodsid=?"), {goodsId});
    } catch (...) {
    }
    return rows;
}
