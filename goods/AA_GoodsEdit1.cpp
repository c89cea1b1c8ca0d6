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

} // namespace

TFrm_AA_GoodsEdit1::TFrm_AA_GoodsEdit1(QWidget *owner) : TMasterEditDialog(owner)
{
    EnterPressesButton = false;
    RejectGuard = Guard::None;
    CloseGuard = Guard::None;

    const MasterEditFrame frame = SetupMasterEditDialog(this, QStringLiteral("Frm_AA_GoodsEdit1"), QStringLiteral("产品资料"));
    QHBoxLayout *root = frame.root;
    QVBoxLayout *left = frame.left;

    // ---- top: name, mnemonic, code, unit ----
    GridPanel1 = frame.panel;
    QGridLayout *g1 = frame.grid;
    Edit1 = MasterLineEdit(GridPanel1, "Edit1", 200);
    Edit2 = MasterLineEdit(GridPanel1, "Edit2", 200);
    Edit3 = MasterLineEdit(GridPanel1, "Edit3", 50);
    Edit3->setPlaceholderText(QStringLiteral("产品编号为空，保存新增时系统自动编号"));
    Edit3->setToolTip(QStringLiteral("产品编号为空，保存新增时系统自动编号"));
    Box_Unit = new vui::PopupEdit(GridPanel1);
    Box_Unit->setObjectName(QStringLiteral("Box_Unit"));
    Box_Unit->setTextReadOnly(true);
    Box_Unit->lineEdit()->setStyleSheet(QStringLiteral("color: red;"));
    g1->addWidget(MasterFieldLabel(GridPanel1, QStringLiteral("产品名称："), true), 0, 0);
    g1->addWidget(Edit1, 0, 1);
    g1->addWidget(MasterFieldLabel(GridPanel1, QStringLiteral("助记码：")), 0, 2);
    g1->addWidget(Edit2, 0, 3);
    g1->addWidget(MasterFieldLabel(GridPanel1, QStringLiteral("产品编号："), true), 1, 0);
    g1->addWidget(Edit3, 1, 1);
    g1->addWidget(MasterFieldLabel(GridPanel1, QStringLiteral("单位："), true), 1, 2);
    g1->addWidget(Box_Unit, 1, 3);

    // ---- pages ----
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    PageControl1->addTab(TabSheet1, QStringLiteral("基本信息"));
    PageControl1->addTab(TabSheet2, QStringLiteral("客户价格"));
    PageControl1->addTab(TabSheet3, QStringLiteral("外协价格"));
    left->addWidget(PageControl1, 1);

    auto *t1 = new QVBoxLayout(TabSheet1);
    t1->setContentsMargins(6, 6, 6, 6);
    GridPanel2 = new QWidget(TabSheet1);
    GridPanel2->setObjectName(QStringLiteral("GridPanel2"));
    auto *g2 = new QGridLayout(GridPanel2);
    g2->setContentsMargins(0, 0, 0, 0);
    g2->setHorizontalSpacing(6);
    g2->setVerticalSpacing(6);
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
    Edit10 = MasterLineEdit(GridPanel2, "Edit10", 50);
    Edit8 = MasterLineEdit(GridPanel2, "Edit8", 50);
    Edit9 = MasterLineEdit(GridPanel2, "Edit9", 50);
    Edit11 = MasterLineEdit(GridPanel2, "Edit11", 50);
    Edit12 = MasterLineEdit(GridPanel2, "Edit12", 50);
    Edit13 = MasterLineEdit(GridPanel2, "Edit13", 50);
    Edit14 = MasterLineEdit(GridPanel2, "Edit14", 50);
    for (QLineEdit *e : PriceBoxes())
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Edit16 = MasterLineEdit(GridPanel2, "Edit16", 50);
    Edit17 = MasterLineEdit(GridPanel2, "Edit17", 50);
    Edit18 = MasterLineEdit(GridPanel2, "Edit18", 50);
    Edit19 = MasterLineEdit(GridPanel2, "Edit19", 50);
    Edit20 = MasterLineEdit(GridPanel2, "Edit20", 50);
    Edit21 = MasterLineEdit(GridPanel2, "Edit21", 50);
    Memo1 = new QPlainTextEdit(GridPanel2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFixedHeight(58);
    const QList<QPair<QString, QWidget *>> cells = {
        {QStringLiteral("类别："), Box_Goodstype},  {QStringLiteral("规格型号："), Edit4},  {QStringLiteral("材料类型："), Box_Texture},
        {QStringLiteral("工艺要求："), Box_Craftwork}, {QStringLiteral("装订要求："), Box_Bind}, {QStringLiteral("产地："), Box_Parea},
        {QStringLiteral("品牌："), Box_Brand},      {QStringLiteral("颜色："), Box_Color},   {QStringLiteral("单价1："), Edit10},
        {QStringLiteral("单价2："), Edit8},         {QStringLiteral("单价3："), Edit9},      {QStringLiteral("单价4："), Edit11},
        {QStringLiteral("单价5："), Edit12},        {QStringLiteral("单价6："), Edit13},     {QStringLiteral("成本价："), Edit14},
        {QStringLiteral("自定义1："), Edit16},      {QStringLiteral("自定义2："), Edit17},   {QStringLiteral("自定义3："), Edit18},
        {QStringLiteral("自定义4："), Edit19},      {QStringLiteral("自定义5："), Edit20},   {QStringLiteral("自定义6："), Edit21}};
    for (int i = 0; i < cells.size(); ++i) {
        const int r = i / 3, c = (i % 3) * 2;
        g2->addWidget(MasterFieldLabel(GridPanel2, cells[i].first), r, c);
        g2->addWidget(cells[i].second, r, c + 1);
    }
    auto *memoLabel = MasterFieldLabel(GridPanel2, QStringLiteral("备注："));
    memoLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    g2->addWidget(memoLabel, 7, 0);
    g2->addWidget(Memo1, 7, 1, 1, 5);
    CheckBox2 = new QCheckBox(QStringLiteral("外协标志"), GridPanel2);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox1 = new QCheckBox(QStringLiteral("停用标志"), GridPanel2);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    LB_UpdateLog = new QLabel(GridPanel2);
    LB_UpdateLog->setObjectName(QStringLiteral("LB_UpdateLog"));
    LB_UpdateLog->setStyleSheet(QStringLiteral("color: maroon;"));
    g2->addWidget(CheckBox2, 8, 1);
    g2->addWidget(CheckBox1, 8, 3);
    g2->addWidget(LB_UpdateLog, 8, 4, 1, 2);
    for (int c : {1, 3, 5})
        g2->setColumnStretch(c, 1);
    t1->addWidget(GridPanel2);
    t1->addStretch(1);

    // ---- price tabs ----
    auto makePriceTab = [this](QWidget *tab, const QString &partnerCaption, MemTable *table, vgrid::DataGrid *&grid,
                               QToolButton *&addBtn, QToolButton *&delBtn, const char *gridName, const char *addName,
                               const char *delName, int which) {
        auto *l = new QVBoxLayout(tab);
        l->setContentsMargins(4, 4, 4, 4);
        l->setSpacing(4);
        auto *bar = new QHBoxLayout;
        addBtn = new QToolButton(tab);
        addBtn->setObjectName(QString::fromLatin1(addName));
        addBtn->setText(QStringLiteral("添加(&A)"));
        addBtn->setIcon(style()->standardIcon(QStyle::SP_FileDialogNewFolder));
        addBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        addBtn->setAutoRaise(true);
        delBtn = new QToolButton(tab);
        delBtn->setObjectName(QString::fromLatin1(delName));
        delBtn->setText(QStringLiteral("删除(&D)"));
        delBtn->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
        delBtn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        delBtn->setAutoRaise(true);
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
    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    right->addSpacing(10);
    AddMasterSaveButtons(this, right, BitBtn1, BitBtn2, BitBtn3);
    auto *ind = new QHBoxLayout;
    TActivityIndicator **inds[] = {&AID_Tree, &AID_Price1, &AID_Price2, &AID_Label};
    const char *indNames[] = {"AID_Tree", "AID_Price1", "AID_Price2", "AID_Label"};
    for (int i = 0; i < 4; ++i) {
        *inds[i] = new TActivityIndicator(this);
        (*inds[i])->setObjectName(QString::fromLatin1(indNames[i]));
        (*inds[i])->hide();
        ind->addWidget(*inds[i]);
    }
    ind->addStretch(1);
    right->addLayout(ind);
    root->addLayout(right);

    // ---- category popup ----
    PL_TreeView = new QWidget(this);
    PL_TreeView->setObjectName(QStringLiteral("PL_TreeView"));
    auto *pt = new QVBoxLayout(PL_TreeView);
    pt->setContentsMargins(2, 2, 2, 2);
    pt->setSpacing(2);
    TreeView1 = new QTreeWidget(PL_TreeView);
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setHeaderHidden(true);
    TreeView1->setIndentation(35);
    TreeView1->setToolTip(QStringLiteral("双击或回车选择类别......"));
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    pt->addWidget(TreeView1, 1);
    auto *tb = new QHBoxLayout;
    SpBtClear = new QToolButton(PL_TreeView);
    SpBtClear->setObjectName(QStringLiteral("SpBtClear"));
    SpBtClear->setText(QStringLiteral("清空数据"));
    SpBtClear->setToolTip(QStringLiteral("清空已选数据"));
    SpBtClose = new QToolButton(PL_TreeView);
    SpBtClose->setObjectName(QStringLiteral("SpBtClose"));
    SpBtClose->setText(QStringLiteral("退出"));
    tb->addWidget(SpBtClear);
    tb->addStretch(1);
    tb->addWidget(SpBtClose);
    pt->addLayout(tb);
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
    connect(BitBtn1, &QPushButton::clicked, this, [this]() {
        SaveMode = 0;
        CheckGoodsInput();
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this]() {
        SaveMode = OpenMode + 1;
        CheckGoodsInput();
    });
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    FillMnemonicOnLeave(this, Edit1, Edit2);
    connect(TreeView1, &QTreeWidget::itemDoubleClicked, this, [this]() { PickCategory(); });
    TreeView1->installEventFilter(this);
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

    const QList<QWidget *> chain = {Edit1,  Edit2,  Edit3,  Box_Unit, Box_Goodstype, Edit4,  Box_Texture,
                                    Box_Craftwork, Box_Bind, Box_Parea, Box_Brand, Box_Color, Edit10, Edit8,
                                    Edit9,  Edit11, Edit12, Edit13, Edit14, Edit16, Edit17, Edit18,
                                    Edit19, Edit20, Edit21};
    for (int i = 0; i < chain.size(); ++i) {
        QWidget *w = chain[i];
        w->setProperty("enterNext", i + 1 < chain.size() ? QVariant::fromValue<QObject *>(chain[i + 1]) : QVariant());
        w->setProperty("enterLast", i + 1 == chain.size());
        if (auto *pe = qobject_cast<vui::PopupEdit *>(w)) {
            pe->lineEdit()->setProperty("enterNext", w->property("enterNext"));
            pe->lineEdit()->installEventFilter(this);
        } else {
            w->installEventFilter(this);
        }
    }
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

QList<vui::PopupEdit *> TFrm_AA_GoodsEdit1::DictionaryBoxes() const
{
    return {Box_Texture, Box_Craftwork, Box_Bind, Box_Parea, Box_Brand, Box_Color};
}

bool TFrm_AA_GoodsEdit1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        if (watched == TreeView1) {
            if (enter) {
                PickCategory();
                return true;
            }
            return TMasterEditDialog::eventFilter(watched, event);
        }
        QWidget *w = qobject_cast<QWidget *>(watched);
        vui::PopupEdit *pe = nullptr;
        if (w && w->parentWidget())
            pe = qobject_cast<vui::PopupEdit *>(w->parentWidget());
        if (ke->key() == Qt::Key_Down) {
            if (pe) {
                pe->showPopup();
                return true;
            }
        }
        if (enter && w) {
            QWidget *owner = pe ? pe : w;
            auto *next = qobject_cast<QWidget *>(owner->property("enterNext").value<QObject *>());
            if (next) {
                if (owner == Box_Unit)
                    PageControl1->setCurrentWidget(TabSheet1);
                next->setFocus();
                return true;
            }
            if (owner->property("enterLast").toBool()) {
                FocusFirstEnabled({BitBtn1, BitBtn2, BitBtn3});
                return true;
            }
        }
    }
    return TMasterEditDialog::eventFilter(watched, event);
}

void TFrm_AA_GoodsEdit1::FormShow()
{
    BitBtn1->setEnabled(HasRight(QStringLiteral("0100603")));
    BitBtn2->setEnabled(HasRight(QStringLiteral("0100604")));
    RecordId = 0;
    if (OpenMode != 0 && TargetView && TargetView->table() && TargetView->currentRow() >= 0)
        RecordId = int(TargetView->table()->value(TargetView->currentRow(), QStringLiteral("goodsid")).toLongLong());
    startLoaders();
}

void TFrm_AA_GoodsEdit1::loaderDone()
{
    if (--m_loadersRunning == 0)
        emit loaded();
}

void TFrm_AA_GoodsEdit1::loadPrices(int which, int goodsId)
{
    TActivityIndicator *aid = which == 0 ? AID_Price1 : AID_Price2;
    vgrid::DataGrid *grid = which == 0 ? cxGrid2 : cxGrid3;
    SetIndicatorBusy(aid, true);
    grid->beginUpdate();
    StartWorker(this, [this, which, goodsId, aid, grid]() {
        auto rows = std::make_shared<MemTable>();
        try {
            RunQuery(*rows, qmOrdered, which == 0 ? sFromGoodsCPrice : sFromGoodsPPrice,
                     which == 0 ? sFldGoodsCPrice : sFldGoodsPPrice, QStringLiteral("b.tablecode asc"), 0, QString(), 1,
                     QStringLiteral("goodsid=?"), {goodsId});
        } catch (...) {
        }
        Synchronize(this, [this, which, rows, aid, grid]() {
            MemTable &t = which == 0 ? FDM_Detail1 : FDM_Detail2;
            t.copyFrom(*rows);
            t.setLogChanges(true);
            t.first();
            SetIndicatorBusy(aid, false);
            grid->endUpdate();
            loaderDone();
        });
    });
}

void TFrm_AA_GoodsEdit1::startLoaders()
{
    m_loadersRunning = 5;
    const int goodsId = RecordId;
    const int openMode = OpenMode;

    // The category tree.
    LoadCategoryTree(this, QStringLiteral("aa_goodstype"), QStringLiteral("goodstypeid"), TreeView1, AID_Tree,
                     [this]() { loaderDone(); });

    // The product.
    StartWorker(this, [this, goodsId, openMode]() {
        RunBusyTask(
            this, [this](bool b, const QString &t, int) { SetBusyShared(this, b, t); }, sWaitLoad, 0,
            [this, goodsId, openMode]() {
                MemTable rec;
                RunQuery(rec, qmOrdered, sFromGoods, sFldGoods, QStringLiteral("goodsid asc"), 0, QString(), 1,
                         QStringLiteral("goodsid=?"), {goodsId});
                Synchronize(this, [&]() {
                    FDM_Edit1 = rec;
                    FDM_Edit1.first();
                    LoadGoodsFields(openMode);
                });
                return QString();
            });
        Synchronize(this, [this]() {
            Edit1->setFocus();
            Edit1->setCursorPosition(int(Edit1->text().size()));
            loaderDone();
        });
    });

    loadPrices(0, goodsId);
    loadPrices(1, goodsId);

    // The label captions.
    AID_Label->show();
    SetIndicatorBusy(AID_Label, true);
    StartWorker(this, [this]() {
        auto labels = std::make_shared<MemTable>();
        try {
            LoadLabelCfg(kLayoutName, *labels);
        } catch (...) {
        }
        Synchronize(this, [this, labels]() {
            ApplyLabelCfg(GridPanel1, *labels);
            ApplyLabelCfg(GridPanel2, *labels);
            SetIndicatorBusy(AID_Label, false);
            AID_Label->hide();
            loaderDone();
        });
    });
}

void TFrm_AA_GoodsEdit1::LoadGoodsFields(int flag)
{
    const QList<QLineEdit *> userDefs = {Edit16, Edit17, Edit18, Edit19, Edit20, Edit21};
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
    Edit1->setText(text("name"));
    Edit2->setText(text("namecode"));
    Edit3->setText(text("tablecode"));
    Box_Unit->setTag(int(t.asInt(QStringLiteral("unitid"))));
    Box_Unit->setText(text("by_goodsunit"));
    Box_Goodstype->setTag(int(t.asInt(QStringLiteral("goodstypeid"))));
    Box_Goodstype->setText(text("by_goodstype"));
    Edit4->setText(text("goodsmodal"));
    const QList<vui::PopupEdit *> boxes = DictionaryBoxes();
    for (int i = 0; i < boxes.size(); ++i)
        boxes[i]->setText(text(kDictionaries[i].column));
    const QList<QLineEdit *> prices = PriceBoxes();
    for (int i = 0; i < prices.size(); ++i)
        prices[i]->setText(text(kPriceColumns[i]));
    for (int i = 0; i < userDefs.size(); ++i)
        userDefs[i]->setText(t.asString(QStringLiteral("suserdef") + QString::number(i + 1)));
    Memo1->setPlainText(text("remark"));
    CheckBox1->setChecked(t.asBool(QStringLiteral("useflag")));
    CheckBox2->setChecked(t.asBool(QStringLiteral("myprocessflag")));
    LB_UpdateLog->setText(text("updateop") + QStringLiteral("最后更新于") + text("updatetime"));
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
    const int mode = SaveMode;
    SaveEditRequest req = EditRequest(mode);
    req.targetRow = TargetView ? TargetView->currentRow() : -1;
    req.firstEdit = Edit1;
    req.save = [request, mode, goodsId](MemTable &saved) -> QString {
        int id = 0;
        const QString msg = ExecMasterSave(*request, mode, goodsId, id);
        if (!msg.isEmpty())
            return msg;
        try {
            RunQuery(saved, qmOrdered, sFromGoods, sFldGoods, QStringLiteral("goodsid asc"), 0, QString(), 1,
                     QStringLiteral("goodsid=?"), {id});
        } catch (...) {
        }
        return QString();
    };
    req.afterSave = [this](const MemTable &saved) {
        FDM_Edit1 = saved;
        FDM_Edit1.first();
        if (!saved.isEmpty())
            RecordId = int(saved.value(0, QStringLiteral("goodsid")).toLongLong());
        Saved = 1;
        for (MemTable *t : {&FDM_Detail1, &FDM_Detail2})
            t->mergeChangeLog();
        emit saveDone();
    };
    req.clearForNew = [this]() {
        // From here on the editor adds products: a later 保存退出 inserts too, and never writes
        // over the product it was opened for, the one just added or the opener's focused row.
        OpenMode = 0;
        RecordId = 0;
        // The next product starts with empty price lists.
        FDM_Detail1.emptyRows();
        FDM_Detail2.emptyRows();
        LoadGoodsFields(0);
        FDM_Edit1.emptyRows();
    };
    SaveEditWorker(req);
}

int TFrm_AA_GoodsEdit1::BuildSaveRequest(SaveRequest &request)
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString code = Edit3->text();
    struct TextCol {
        const char *column;
        QString value;
    };
    const QList<TextCol> textsBeforeIds = {{"name", Edit1->text()}, {"namecode", Edit2->text()}, {"tablecode", code}};
    QList<TextCol> textsAfterIds = {{"goodsmodal", Edit4->text()}};
    const QList<vui::PopupEdit *> boxes = DictionaryBoxes();
    for (int i = 0; i < boxes.size(); ++i)
        textsAfterIds.append({kDictionaries[i].column, boxes[i]->text()});
    const QList<QLineEdit *> prices = PriceBoxes();
    QList<QPair<const char *, QString>> amounts;
    for (int i = 0; i < prices.size(); ++i)
        amounts.append({kPriceColumns[i], amountSql(prices[i]->text())});
    const QList<QLineEdit *> userDefs = {Edit16, Edit17, Edit18, Edit19, Edit20, Edit21};
    QList<QPair<QString, QString>> trailing;
    for (int i = 0; i < userDefs.size(); ++i)
        trailing.append({QStringLiteral("suserdef") + QString::number(i + 1), userDefs[i]->text()});
    trailing.append({QStringLiteral("remark"), Memo1->toPlainText()});
    const QList<QPair<const char *, bool>> flags = {{"myprocessflag", CheckBox2->isChecked()},
                                                   {"useflag", CheckBox1->isChecked()}};
    const int unitId = Box_Unit->tag();
    const int typeId = Box_Goodstype->tag();

    QString fldname, content, checkfld;
    int updateflag = 1;
    int goodsId = 0;
    if (SaveMode == 2) {
        updateflag = 2;
        goodsId = RecordId;
        if (TargetView && TargetView->table() && TargetView->currentRow() >= 0)
            goodsId = int(TargetView->table()->value(TargetView->currentRow(), QStringLiteral("goodsid")).toLongLong());
        const bool have = !FDM_Edit1.isEmpty() && FDM_Edit1.recNo() >= 0;
        auto stored = [&](const QString &col) { return have ? FDM_Edit1.asString(col) : QString(); };
        QString set;
        bool codeChanged = false;
        for (const TextCol &t : textsBeforeIds) {
            const QString col = QString::fromLatin1(t.column);
            if (stored(col) == t.value)
                continue;
            if (col == QLatin1String("tablecode"))
                codeChanged = true;
            set += col + QStringLiteral("=") + SqlQuoted(t.value) + QStringLiteral(",");
        }
        if ((have ? int(FDM_Edit1.asInt(QStringLiteral("unitid"))) : 0) != unitId)
            set += QStringLiteral("unitid=") + QString::number(unitId) + QStringLiteral(",");
        if ((have ? int(FDM_Edit1.asInt(QStringLiteral("goodstypeid"))) : 0) != typeId)
            set += QStringLiteral("goodstypeid=") + QString::number(typeId) + QStringLiteral(",");
        for (const TextCol &t : textsAfterIds) {
            const QString col = QString::fromLatin1(t.column);
            if (stored(col) != t.value)
                set += col + QStringLiteral("=") + SqlQuoted(t.value) + QStringLiteral(",");
        }
        for (const auto &a : amounts) {
            const QString col = QString::fromLatin1(a.first);
            bool ok = false;
            const double was = stored(col).toDouble(&ok);
            if (!have || !ok || was != a.second.toDouble())
                set += col + QStringLiteral("=") + a.second + QStringLiteral(",");
        }
        for (const auto &t : trailing)
            if (stored(t.first) != t.second)
                set += t.first + QStringLiteral("=") + SqlQuoted(t.second) + QStringLiteral(",");
        for (const auto &f : flags) {
            const QString col = QString::fromLatin1(f.first);
            if ((have && FDM_Edit1.asBool(col)) != f.second)
                set += col + (f.second ? QStringLiteral("=1,") : QStringLiteral("=0,"));
        }
        set += QStringLiteral("updatetime='") + now + QStringLiteral("',updateop=") + SqlQuoted(sOperName);
        content = set;
        checkfld = codeChanged && !code.isEmpty()
                       ? CodeDuplicateCondition(QStringLiteral("tablecode"), code) + QStringLiteral(" and goodsid<>")
                             + QString::number(goodsId)
                       : NoDuplicateCondition();
    } else {
        QStringList cols, vals;
        for (const TextCol &t : textsBeforeIds) {
            if (qstrcmp(t.column, "tablecode") == 0 || t.value.isEmpty())
                continue;
            cols << QString::fromLatin1(t.column);
            vals << SqlQuoted(t.value);
        }
        if (unitId != 0) {
            cols << QStringLiteral("unitid");
            vals << QString::number(unitId);
        }
        cols << QStringLiteral("goodstypeid");
        vals << QString::number(typeId);
        for (const TextCol &t : textsAfterIds) {
            if (t.value.isEmpty())
                continue;
            cols << QString::fromLatin1(t.column);
            vals << SqlQuoted(t.value);
        }
        for (const auto &a : amounts) {
            cols << QString::fromLatin1(a.first);
            vals << a.second;
        }
        for (const auto &t : trailing) {
            if (t.second.isEmpty())
                continue;
            cols << t.first;
            vals << SqlQuoted(t.second);
        }
        for (const auto &f : flags) {
            cols << QString::fromLatin1(f.first);
            vals << (f.second ? QStringLiteral("1") : QStringLiteral("0"));
        }
        cols << QStringLiteral("startdate,updatetime,updateop");
        vals << SqlQuoted(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))) + QStringLiteral(",") + SqlQuoted(now)
                    + QStringLiteral(",") + SqlQuoted(sOperName);
        fldname = cols.join(QLatin1Char(','));
        content = vals.join(QLatin1Char(','));
        // An empty code is numbered by the save: there is nothing to compare yet.
        checkfld = CodeDuplicateCondition(QStringLiteral("tablecode"), code);
    }
    request.setMaster(0, 200, updateflag, QStringLiteral("aa_goods"), fldname, content, QStringLiteral("goodsid"),
                      SaveMode == 2 ? goodsId : RecordId, code, 1, 2, checkfld);
    ClearSaveRequest(request);
    // A product opened for editing and saved as a new one gets copies of its price lists; the
    // product it was opened from keeps its own.
    const DetailRows rows = SaveMode != 2 && OpenMode == 1 ? DetailRows::AllAsNew : DetailRows::Changes;
    AddDetailTable(FDM_Detail1, request, 0, QStringLiteral("aa_goodscprice"), QStringLiteral("goodscpriceid"), rows);
    AddDetailTable(FDM_Detail2, request, 1, QStringLiteral("aa_goodspprice"), QStringLiteral("goodsppriceid"), rows);
    return goodsId;
}
