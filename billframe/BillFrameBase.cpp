#include "BillFrameBase.h"
#include "Clt_GoodsSel1.h"

#include "AA_OneQuery.h"
#include "AA_TwoQuery.h"
#include "bills/EditStamp.h"
#include "bills/PrintEngine.h"
#include "bills/SaveRequest.h"
#include "core/AmountFormat.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/MoneyWords.h"
#include "core/TextUtils.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Clt_GridCfg.h"
#include "core/widgets/ExportGrid.h"
#include "core/widgets/GridColumns.h"
#include "core/widgets/GridLayouts.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"
#include "platform/ui/WindowHelpers.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

std::function<void(TBillFrameBase *)> TBillFrameBase::GoodsPickerHook = [](TBillFrameBase *frame) {
    ::OpenGoodsPicker(frame);   // the multi-select goods picker (Clt_GoodsSel1)
};
std::function<void(TBillFrameBase *)> TBillFrameBase::FileLinesHook;
std::function<void(const QString &)> TBillFrameBase::InfoHook;
std::function<bool(const QString &)> TBillFrameBase::QuestionHook;
std::function<void(TBillFrameBase::LoadStep)> TBillFrameBase::LoadStepHook;

BillFrameConfig SaleBillConfig()
{
    BillFrameConfig c;
    c.kind = kSaleBillFrame;
    c.title = QStringLiteral("业务单");
    c.masterTable = QStringLiteral("ss_sale");
    c.detailTable = QStringLiteral("ss_saledetail");
    c.masterKey = QStringLiteral("saleid");
    c.detailKey = QStringLiteral("saledetailid");
    c.numberingKind = 4;
    c.logKind = 0;
    c.printKind = 0;
    c.gridLayout = QStringLiteral("业务查询明细1");
    c.labelLayout = QStringLiteral("业务查询主项");
    c.rightNew = QStringLiteral("0101403");
    c.rightEdit = QStringLiteral("0101404");
    c.rightPrint = QStringLiteral("0101407");
    c.rightMenuName = QStringLiteral("业务开单");
    c.partnerCaption = QStringLiteral("客户名称：");
    c.partnerCondition = QStringLiteral("customerflag=1");
    c.goodsCondition = QStringLiteral("1=1");
    c.side = kSaleSide;
    c.withCost = true;
    c.hasDesigner = true;
    return c;
}

namespace {

const QString kEmptyDateText = QStringLiteral("0000-00-00");

QString dateText(const QDateEdit *e)
{
    if (e->date() == e->minimumDate())
        return kEmptyDateText;
    return e->date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString storedText(const vdb::MemTable &m, const QString &field)
{
    if (m.isEmpty() || !m.hasField(field))
        return QString();
    const QVariant v = m.value(0, field);
    if (v.isNull())
        return QString();
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Double:
        return GeneralNumberText(v.toDouble());
    default:
        return v.toString();
    }
}

double storedNumber(const vdb::MemTable &m, const QString &field)
{
    if (m.isEmpty() || !m.hasField(field))
        return 0;
    return m.value(0, field).toDouble();
}

// The stored header of a bill with its partner's name and pricing, and its lines with their
// unit's name and formula: what an edited bill (or the source of a copy) shows.
void readStoredHeader(const BillFrameConfig &cfg, int billId, vdb::MemTable &m)
{
    RunQuery(m, qmOrdered,
             QStringLiteral("(") + cfg.masterTable + QStringLiteral(" a left join aa_company b on a.companyid=b.companyid)"),
             QStringLiteral("a.*,b.name as by_companyname,b.disc as by_disc,b.useprice as by_useprice"),
             cfg.masterKey + QStringLiteral(" asc"), 0, QString(), 1,
             QStringLiteral("a.") + cfg.masterKey + QStringLiteral("=") + QString::number(billId));
}

void readStoredLines(const BillFrameConfig &cfg, int billId, vdb::MemTable &lines)
{
    RunQuery(lines, qmOrdered,
             QStringLiteral("(") + cfg.detailTable + QStringLiteral(" a left join aa_unit c on a.unitid=c.unitid)"),
             QStringLiteral("a.*,c.name as by_goodsunit,c.calcformula as by_calcformula"), QStringLiteral("tablecode asc"), 0,
             QString(), 1, QStringLiteral("a.") + cfg.masterKey + QStringLiteral("=") + QString::number(billId));
}

// Which stored bill the frame edits, for the test at its save.
EditedRecord editedBill(const BillFrameConfig &cfg, int billId)
{
    return EditedRecord{cfg.masterTable, cfg.masterKey, cfg.detailTable, cfg.logKind, billId};
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &caption)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return l;
}

template <class T>
T *named(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

void setLabelGrey(QLabel *l, bool grey)
{
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, grey ? QColor(Qt::gray) : l->style()->standardPalette().color(QPalette::WindowText));
    l->setPalette(p);
}

} // namespace

struct TBillFrameBase::Private {
    QLabel *LB_LineProblem = nullptr;
    QWidget *dictPanel = nullptr;          // hidden home of the header dictionary pickers
    QVector<QWidget *> enterChain;
    int busyDepth = 0;
    bool bulk = false;                     // lines appended in a batch: totals once at the end
    int copyMaster = 0;
    int copyDetail = 0;
    QStringList remarkItems;               // 单据说明 items of the line note column
    // The lines' total amount, kept up to date by each post (so that posting a line costs the
    // same in a bill of any length) and counted whole after loads and deletions.
    double amtSum = 0;
    double postedOldAmt = 0;
    int amtCol = -1;
    // The bill may be saved: a new bill, or a stored pending one opened for editing. Decided
    // from the bill and the host's mode when the header arrives, whatever the frame's busy state.
    bool canSave = true;
    bool saving = false;                   // a save's worker runs
    // What the operator's changes are measured against: the header boxes and the lines as the
    // last load, start or save left them (nothing until that part has arrived).
    bool headerBaseSet = false;
    QStringList headerBase;
    bool linesBaseSet = false;
    QVector<QVector<QVariant>> linesBase;
    QString drawnCode;                     // the number drawn for a new bill when it started
    // What an edited bill's save is measured against: the stored bill as the frame loaded it.
    EditStamp stamp;
};

// ---------------------------------------------------------------- construction

TBillFrameBase::TBillFrameBase(const BillFrameConfig &config, QWidget *owner)
    : TBillFrame(owner), d(new Private), m_cfg(config)
{
    setObjectName(QStringLiteral("TBillFrameBase"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 4, 6, 4);
    root->setSpacing(4);

    // ---- title ----
    auto *titleRow = new QHBoxLayout;
    AID_Label = named(new TActivityIndicator(this), "AID_Label");
    AID_Cmmon = named(new TActivityIndicator(this), "AID_Cmmon");
    AID_Label->hide();
    AID_Cmmon->hide();
    LB_BillTitle = named(new QLabel(m_cfg.title, this), "LB_BillTitle");
    QFont tf(QStringLiteral("KaiTi"));
    tf.setPixelSize(35);
    tf.setBold(true);
    tf.setUnderline(true);
    LB_BillTitle->setFont(tf);
    LB_BillTitle->setAlignment(Qt::AlignCenter);
    titleRow->addWidget(AID_Label);
    titleRow->addWidget(AID_Cmmon);
    titleRow->addWidget(LB_BillTitle, 1);
    root->addLayout(titleRow);

    // ---- header ----
    GridPanel1 = named(new QWidget(this), "GridPanel1");
    auto *g1 = new QGridLayout(GridPanel1);
    g1->setContentsMargins(0, 0, 0, 0);
    g1->setHorizontalSpacing(6);
    g1->setVerticalSpacing(4);
    auto popupBox = [this](const char *name) {
        auto *b = named(new vui::PopupEdit(GridPanel1), name);
        b->setTextReadOnly(true);
        b->setPlaceholderText(QStringLiteral("下拉选择"));
        b->setToolTip(QStringLiteral("下拉选择"));
        return b;
    };
    Label23 = makeLabel(GridPanel1, "Label23", QStringLiteral("开单日期："));
    DateTimePicker1 = named(new QDateEdit(GridPanel1), "DateTimePicker1");
    DateTimePicker1->setCalendarPopup(true);
    DateTimePicker1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Label30 = makeLabel(GridPanel1, "Label30", QStringLiteral("单据编号："));
    Edit1 = named(new QLineEdit(GridPanel1), "Edit1");
    Edit1->setMaxLength(50);
    Label31 = makeLabel(GridPanel1, "Label31", QStringLiteral("开单人："));
    EditOP = named(new QLineEdit(GridPanel1), "EditOP");
    EditOP->setReadOnly(true);
    Label1 = makeLabel(GridPanel1, "Label1", m_cfg.partnerCaption);
    {
        QPalette p = Label1->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        Label1->setPalette(p);
    }
    Box_Company = popupBox("Box_Company");
    Label4 = makeLabel(GridPanel1, "Label4", QStringLiteral("联系人："));
    Edit5 = named(new QLineEdit(GridPanel1), "Edit5");
    Edit5->setMaxLength(50);
    Label5 = makeLabel(GridPanel1, "Label5", QStringLiteral("联系电话："));
    Edit3 = named(new QLineEdit(GridPanel1), "Edit3");
    Edit3->setMaxLength(100);
    Label2 = makeLabel(GridPanel1, "Label2", QStringLiteral("地址："));
    Edit4 = named(new QLineEdit(GridPanel1), "Edit4");
    Edit4->setMaxLength(100);
    Label11 = makeLabel(GridPanel1, "Label11", QStringLiteral("交货方式："));
    Box_Deliverytype = popupBox("Box_Deliverytype");
    Label12 = makeLabel(GridPanel1, "Label12", QStringLiteral("交货日期："));
    Edit_D1 = named(new QDateEdit(GridPanel1), "Edit_D1");
    Edit_D1->setCalendarPopup(true);
    Edit_D1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    Edit_D1->setMinimumDate(QDate(1899, 12, 30));
    Edit_D1->setSpecialValueText(QStringLiteral(" "));
    Label19 = makeLabel(GridPanel1, "Label19", QStringLiteral("业务员："));
    Box_YWY = popupBox("Box_YWY");
    Label18 = makeLabel(GridPanel1, "Label18", QStringLiteral("业务部门："));
    Box_Department = popupBox("Box_Department");
    Label6 = makeLabel(GridPanel1, "Label6", QStringLiteral("设计员："));
    Box_SJY = popupBox("Box_SJY");
    Label9 = makeLabel(GridPanel1, "Label9", QStringLiteral("备注："));
    Edit2 = named(new QComboBox(GridPanel1), "Edit2");
    Edit2->setEditable(true);
    Edit2->setInsertPolicy(QComboBox::NoInsert);
    Edit2->lineEdit()->setMaxLength(255);

    auto place = [g1](QLabel *l, QWidget *w, int row, int col, int span = 1) {
        g1->addWidget(l, row, col * 2);
        g1->addWidget(w, row, col * 2 + 1, 1, span * 2 - 1);
    };
    place(Label23, DateTimePicker1, 0, 0);
    place(Label30, Edit1, 0, 1);
    place(Label31, EditOP, 0, 2);
    place(Label1, Box_Company, 1, 0);
    place(Label4, Edit5, 1, 1);
    place(Label5, Edit3, 1, 2);
    place(Label2, Edit4, 2, 0, 2);
    place(Label11, Box_Deliverytype, 2, 2);
    place(Label12, Edit_D1, 3, 0);
    place(Label19, Box_YWY, 3, 1);
    place(Label18, Box_Department, 3, 2);
    place(Label6, Box_SJY, 4, 0);
    place(Label9, Edit2, 4, 1, 2);
    for (int c = 0; c < 3; ++c)
        g1->setColumnStretch(c * 2 + 1, 1);
    if (!m_cfg.hasDesigner) {
        Label6->hide();
        Box_SJY->hide();
    }
    root->addWidget(GridPanel1);

    // ---- line toolbar ----
    Panel7 = named(new QWidget(this), "Panel7");
    Panel7->setFixedHeight(50);
    auto *tb = new QHBoxLayout(Panel7);
    tb->setContentsMargins(0, 0, 0, 0);
    auto toolButton = [this](const char *name, const QString &text) {
        auto *b = named(new QToolButton(Panel7), name);
        b->setText(text);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    SpBtAdd = toolButton("SpBtAdd", QStringLiteral("添加(&A)"));
    SpBtDelete = toolButton("SpBtDelete", QStringLiteral("删除(&D)"));
    SpdOperator = toolButton("SpdOperator", QStringLiteral("其它操作"));
    SpdBillCnt = toolButton("SpdBillCnt", QStringLiteral("文件开单"));
    SpdBillCnt->setAutoRaise(false);
    SpdBillCnt->setFixedSize(114, 44);
    tb->addWidget(SpBtAdd);
    tb->addWidget(SpBtDelete);
    tb->addWidget(SpdOperator);
    tb->addStretch(1);
    tb->addWidget(SpdBillCnt);
    root->addWidget(Panel7);

    // ---- line menu ----
    DetailPop1 = named(new QMenu(this), "DetailPop1");
    auto action = [this](const char *name, const QString &text, const QKeySequence &key) {
        QAction *a = DetailPop1->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            addAction(a);
        }
        return a;
    };
    N1 = action("N1", QStringLiteral("表格列配置"), {});
    DetailPop1->addSeparator();
    N3 = action("N3", QStringLiteral("新增一行"), QKeySequence(Qt::CTRL | Qt::Key_A));
    N4 = action("N4", QStringLiteral("插入一行"), QKeySequence(Qt::CTRL | Qt::Key_I));
    N10 = action("N10", QStringLiteral("复制一行"), QKeySequence(Qt::CTRL | Qt::Key_P));
    N5 = action("N5", QStringLiteral("删除一行"), QKeySequence(Qt::CTRL | Qt::Key_D));
    N13 = action("N13", QStringLiteral("删除全部行"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
    DetailPop1->addSeparator();
    N11 = action("N11", QStringLiteral("批量选择产品"), QKeySequence(Qt::Key_F2));
    DetailPop1->addSeparator();
    N7 = action("N7", QStringLiteral("导出明细到文件"), {});
    SpdBillCnt->setMenu(nullptr);

    // ---- grid ----
    cxGrid2 = named(new vgrid::DataGrid(this), "cxGrid2");
    ApplyGridStyles(cxGrid2);
    cxGrid2->setSortingEnabled(false);
    cxGrid2->setEnterMovesToNextCell(true);
    cxGrid2->setPopupMenu(DetailPop1);
    cxGrid2->setTable(&FDM_Detail1);
    // A few lines stay in view however small the window: below that the host scrolls.
    cxGrid2->setMinimumHeight(cxGrid2->fontMetrics().height() * 9);
    root->addWidget(cxGrid2, 1);
    d->LB_LineProblem = named(new QLabel(this), "LB_LineProblem");
    {
        QPalette p = d->LB_LineProblem->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        d->LB_LineProblem->setPalette(p);
    }
    d->LB_LineProblem->hide();
    root->addWidget(d->LB_LineProblem);

    // ---- footer ----
    GridPanel2 = named(new QWidget(this), "GridPanel2");
    auto *g2 = new QGridLayout(GridPanel2);
    g2->setContentsMargins(0, 0, 0, 0);
    Label7 = makeLabel(GridPanel2, "Label7", QStringLiteral("优惠金额："));
    Edit8 = named(new QLineEdit(GridPanel2), "Edit8");
    Label10 = makeLabel(GridPanel2, "Label10", QStringLiteral("实际金额："));
    {
        QPalette p = Label10->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        Label10->setPalette(p);
        QFont f = Label10->font();
        f.setBold(true);
        Label10->setFont(f);
    }
    Edit6 = named(new QLineEdit(GridPanel2), "Edit6");
    Edit6->setReadOnly(true);
    Label13 = makeLabel(GridPanel2, "Label13", QStringLiteral("预收金额："));
    Edit7 = named(new QLineEdit(GridPanel2), "Edit7");
    Label8 = makeLabel(GridPanel2, "Label8", QStringLiteral("收款方式："));
    Box_SKFS = named(new vui::PopupEdit(GridPanel2), "Box_SKFS");
    Box_SKFS->setTextReadOnly(true);
    Box_SKFS->setPlaceholderText(QStringLiteral("下拉选择"));
    g2->addWidget(Label7, 0, 0);
    g2->addWidget(Edit8, 0, 1);
    g2->addWidget(Label10, 0, 2);
    g2->addWidget(Edit6, 0, 3);
    g2->addWidget(Label13, 0, 4);
    g2->addWidget(Edit7, 0, 5);
    g2->addWidget(Label8, 0, 6);
    g2->addWidget(Box_SKFS, 0, 7);
    for (int c = 0; c < 4; ++c)
        g2->setColumnStretch(c * 2 + 1, 1);
    root->addWidget(GridPanel2);

    // ---- bottom bar ----
    auto *bottom = new QHBoxLayout;
    Label29 = new QLabel(QStringLiteral("打印样式："), this);
    Label29->setObjectName(QStringLiteral("Label29"));
    BoxPrintStyle = named(new QComboBox(this), "BoxPrintStyle");
    BoxPrintStyle->setMaxVisibleItems(50);
    CheckBox1 = named(new QCheckBox(QStringLiteral("打印单据"), this), "CheckBox1");
    BitBtn4 = named(new QPushButton(QStringLiteral("新单(&N)"), this), "BitBtn4");
    BitBtn1 = named(new QPushButton(QStringLiteral("保存(&S)"), this), "BitBtn1");
    BitBtn3 = named(new QPushButton(QStringLiteral("退出(&C)"), this), "BitBtn3");
    for (QPushButton *b : {BitBtn4, BitBtn1, BitBtn3})
        b->setAutoDefault(false);
    bottom->addWidget(Label29);
    bottom->addWidget(BoxPrintStyle);
    bottom->addWidget(CheckBox1);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn4);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn3);
    root->addLayout(bottom);

    // ---- pickers ----
    PL_TwoQuery = named(new QWidget(this), "PL_TwoQuery");
    auto *pq = new QVBoxLayout(PL_TwoQuery);
    pq->setContentsMargins(0, 0, 0, 0);
    Frm_AA_TwoQuery1 = new TFrm_AA_TwoQuery(PL_TwoQuery);
    pq->addWidget(Frm_AA_TwoQuery1);
    PL_TwoQuery->resize(300, 260);
    PL_TwoQuery->hide();
    Frm_AA_OneQuery1 = CreateDictionaryPopup(this, PL_OneQuery);

    auto entityBox = [this](vui::PopupEdit *box, const QString &source, const QString &key, const QString &fields,
                            const QString &condition, bool partner) {
        box->setPopupControl(PL_TwoQuery);
        connect(box, &vui::PopupEdit::initPopup, this, [=]() {
            InitEntityPopup(Frm_AA_TwoQuery1, 0, partner ? &FDM_Detail1 : nullptr, nullptr, nullptr, QString(),
                            PL_TwoQuery, box, Edit5, Edit3, Edit4, Box_Department, source, key, fields, QString(),
                            condition);
        });
    };
    entityBox(Box_Company, QStringLiteral("aa_company"), QStringLiteral("companyid"), QStringLiteral("*"),
              m_cfg.partnerCondition, true);
    entityBox(Box_YWY, QStringLiteral("aa_staff"), QStringLiteral("staffid"),
              QStringLiteral("staffid,tablecode,name,department_name"), QStringLiteral("ywy_flag=1"), false);
    entityBox(Box_SJY, QStringLiteral("aa_staff"), QStringLiteral("staffid"),
              QStringLiteral("staffid,tablecode,name,department_name"), QStringLiteral("sjy_flag=1"), false);
    // The partner's price mode and discount follow the pick in this frame's partner box only.
    connect(Frm_AA_TwoQuery1, &TFrm_AA_TwoQuery::partnerPicked, this, [this](double disc, int usePrice) {
        if (Frm_AA_TwoQuery1->HostBox == Box_Company)
            m_pricing = PartnerPricing{usePrice, disc};
    });

    AttachDictionaryBox(Frm_AA_OneQuery1, PL_OneQuery, Box_Deliverytype, QStringLiteral("aa_deliverytype"),
                        QStringLiteral("deliverytypeid"));
    AttachDictionaryBox(Frm_AA_OneQuery1, PL_OneQuery, Box_Department, QStringLiteral("aa_department"),
                        QStringLiteral("departmentid"));
    AttachDictionaryBox(Frm_AA_OneQuery1, PL_OneQuery, Box_SKFS, QStringLiteral("aa_chargetype"),
                        QStringLiteral("chargetypeid"));

    // ---- line table hooks ----
    FDM_Detail1.beforePost = [this](vdb::MemTable &t) {
        d->amtCol = t.fieldIndex(QStringLiteral("amt"));
        d->postedOldAmt = t.state() == vdb::MemTable::State::Edit && d->amtCol >= 0 && t.recNo() >= 0
                              ? t.value(t.recNo(), d->amtCol).toDouble()
                              : 0;
        const LineCalcProblem p = CalcBillLine(t, m_cfg.withCost);
        if (p.failed) {
            const int line = (t.state() == vdb::MemTable::State::Insert ? t.rowCount() : t.recNo()) + 1;
            m_lastProblem = QStringLiteral("第") + QString::number(line) + QStringLiteral("行金额公式无法计算（")
                            + p.formula + QStringLiteral("）：") + p.message + QStringLiteral("，金额按1计算！");
            d->LB_LineProblem->setText(m_lastProblem);
            d->LB_LineProblem->show();
        }
    };
    FDM_Detail1.afterPost = [this](vdb::MemTable &t) {
        if (d->amtCol >= 0 && t.recNo() >= 0)
            d->amtSum += t.value(t.recNo(), d->amtCol).toDouble() - d->postedOldAmt;
        // Lines appended together show their total once, when the appender tells LinesAppended.
        if (!d->bulk && !t.appendingRows())
            UpdateFactAmt();
    };
    FDM_Detail1.afterDelete = [this](vdb::MemTable &) {
        if (!d->bulk)
            LinesAppended();
    };
    // A typed cell is posted at once: the line is computed again. A typed goods code fills the
    // line from its goods item.
    connect(cxGrid2, &vgrid::DataGrid::cellEdited, this,
            [this](int row, int column, const QVariant &value, const QVariant &previous) {
        if (row < 0 || row >= FDM_Detail1.rowCount())
            return;
        if (column >= 0 && column < cxGrid2->columnCount()
            && cxGrid2->column(column).field.compare(QLatin1String("tablecode"), Qt::CaseInsensitive) == 0
            && !value.toString().trimmed().isEmpty() && value.toString() != previous.toString()) {
            TypedGoodsCode(row, column, value.toString().trimmed(), previous);
            return;
        }
        FDM_Detail1.moveTo(row);
        FDM_Detail1.edit();
        FDM_Detail1.post();
    });

    // ---- handlers ----
    connect(BitBtn1, &QPushButton::clicked, this, &TBillFrameBase::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TBillFrameBase::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TBillFrameBase::BitBtn4Click);
    connect(SpBtAdd, &QToolButton::clicked, this, &TBillFrameBase::AppendLine);
    connect(SpBtDelete, &QToolButton::clicked, this, &TBillFrameBase::DeleteLine);
    connect(SpdOperator, &QToolButton::clicked, this, [this]() { PopupUnder(SpdOperator, DetailPop1); });
    connect(SpdBillCnt, &QToolButton::clicked, this, &TBillFrameBase::FilesToLines);
    connect(N1, &QAction::triggered, this, &TBillFrameBase::ConfigureColumns);
    connect(N3, &QAction::triggered, this, &TBillFrameBase::AppendLine);
    connect(N4, &QAction::triggered, this, &TBillFrameBase::InsertLine);
    connect(N10, &QAction::triggered, this, &TBillFrameBase::CopyLine);
    connect(N5, &QAction::triggered, this, &TBillFrameBase::DeleteLine);
    connect(N13, &QAction::triggered, this, &TBillFrameBase::DeleteAllLines);
    connect(N11, &QAction::triggered, this, &TBillFrameBase::OpenGoodsPicker);
    connect(N7, &QAction::triggered, this, &TBillFrameBase::ExportLines);
    connect(Edit8, &QLineEdit::textChanged, this, [this]() { UpdateFactAmt(); });
    connect(Edit8, &QLineEdit::editingFinished, this, [this]() { Edit8->setText(CheckAmountText(Edit8->text())); });
    connect(Edit7, &QLineEdit::editingFinished, this, [this]() { Edit7->setText(CheckAmountText(Edit7->text())); });

    // Enter moves through the header and the footer; Down opens a picker box.
    for (QWidget *w : std::initializer_list<QWidget *>{
             DateTimePicker1, Edit1, EditOP, Box_Company->lineEdit(), Edit5, Edit3, Edit4, Box_Deliverytype->lineEdit(),
             Edit_D1, Box_YWY->lineEdit(), Box_Department->lineEdit(), Box_SJY->lineEdit(), Edit2, Edit8, Edit6,
             Edit7, Box_SKFS->lineEdit()})
        w->installEventFilter(this);

    // The line commands' shortcuts also reach the frame from the grid's cell editors.
    qApp->installEventFilter(this);

    // Labels re-captioned by the label layout, on a worker. The worker reads only its own copy of
    // the layout name: the frame may be gone before the worker runs.
    StartWorker(this, [this, layout = m_cfg.labelLayout]() {
        Synchronize(this, [this]() { SetIndicatorBusy(AID_Label, true); });
        vdb::MemTable cfg;
        try {
            LoadLabelCfg(layout, cfg);
        } catch (...) {
            cfg.close();
        }
        Synchronize(this, [this, &cfg]() {
            if (!cfg.isEmpty()) {
                ApplyLabelCfg(GridPanel1, cfg);
                ApplyLabelCfg(GridPanel2, cfg);
            }
            SetIndicatorBusy(AID_Label, false);
        });
    });
}

void TBillFrameBase::PickGoodsIntoLine(TFrm_AA_TwoQuery *picker)
{
    vdb::MemTable &lines = FDM_Detail1;
    const int row = picker->CurrentRow();
    if (row < 0)
        return;
    const QVariant lineRow = picker->property("lineRow");
    if (lines.state() == vdb::MemTable::State::Browse) {
        if (lineRow.isValid() && lineRow.toInt() >= 0 && lineRow.toInt() < lines.rowCount())
            lines.moveTo(lineRow.toInt());
        if (lines.isEmpty())
            lines.append();
        else
            lines.edit();
    }
    FillGoodsLine(picker->FDM_Pop, row, lines, m_cfg.side, PartnerId(), m_pricing);
    lines.post();
}

TBillFrameBase::~TBillFrameBase()
{
    DetachWorkers(this);
    FDM_Detail1.beforePost = nullptr;
    FDM_Detail1.afterPost = nullptr;
    FDM_Detail1.afterDelete = nullptr;
    cxGrid2->setTable(nullptr);
    delete d;
}

int TBillFrameBase::PartnerId() const
{
    return Box_Company->tag();
}

bool TBillFrameBase::IsBusy() const
{
    return RunningWorkers(const_cast<TBillFrameBase *>(this)) > 0 || d->busyDepth > 0;
}

void TBillFrameBase::TakeCopySource(int *masterId, int *detailId)
{
    *masterId = 0;
    *detailId = 0;
}

// ---------------------------------------------------------------- messages

namespace {
void info(const QString &text, QWidget *parent)
{
    if (TBillFrameBase::InfoHook)
        TBillFrameBase::InfoHook(text);
    else
        ShowInfo(text, parent);
}
bool question(const QString &text, QWidget *parent)
{
    if (TBillFrameBase::QuestionHook)
        return TBillFrameBase::QuestionHook(text);
    return ShowQuestion(text, parent);
}
// The answer to a goods code typed into a line that names no goods item.
QString UnknownGoodsCodeText(const QString &code)
{
    return QStringLiteral("产品编号【") + code + QStringLiteral("】不存在，请重新输入或选择产品！");
}
void loadStep(TBillFrameBase::LoadStep step)
{
    if (TBillFrameBase::LoadStepHook)
        TBillFrameBase::LoadStepHook(step);
}
} // namespace

void TBillFrameBase::TypedGoodsCode(int row, int column, const QString &code, const QVariant &previous)
{
    vdb::MemTable &lines = FDM_Detail1;
    // the code's goods item; an exact match before one that differs in case only
    vdb::MemTable goods;
    QString where = QStringLiteral("a.tablecode=? collate nocase and a.useflag=0");
    if (!m_cfg.goodsCondition.isEmpty())
        where += QStringLiteral(" and ") + m_cfg.goodsCondition;
    try {
        RunQuery(goods, qmOrdered, sFromGoods, sFldGoods, QStringLiteral("a.goodsid asc"), 0, QString(), 1, where, {code});
    } catch (...) {
        goods.close();
    }
    int found = -1;
    for (int r = 0; r < goods.rowCount(); ++r)
        if (found < 0 || goods.value(r, QStringLiteral("tablecode")).toString() == code)
            found = r;
    lines.moveTo(row);
    lines.edit();
    if (found >= 0) {
        FillGoodsLine(goods, found, lines, m_cfg.side, PartnerId(), m_pricing);
        lines.post();
        return;
    }
    // A code that names no goods item fills nothing: the cell shows the line's own code again,
    // the operator is told and types or picks again in the same cell.
    lines.setFieldValue(QStringLiteral("tablecode"), previous);
    lines.post();
    QPointer<TBillFrameBase> self(this);
    QTimer::singleShot(0, this, [self, row, column, code]() {
        if (!self)
            return;
        info(UnknownGoodsCodeText(code), self);
        if (!self || row >= self->FDM_Detail1.rowCount())
            return;
        self->cxGrid2->setCurrentRow(row, column);
        self->cxGrid2->setFocus();
        if (QTableView *tv = self->cxGrid2->view()) {
            tv->setFocus();
            const QModelIndex at = tv->currentIndex();
            if (at.isValid() && (at.flags() & Qt::ItemIsEditable))
                tv->edit(at);
        }
    });
}

// ---------------------------------------------------------------- opening

void TBillFrameBase::InitBill()
{
    // 打印单据 follows the operator's preference under the print right.
    if (HasRight(m_cfg.rightPrint)) {
        CheckBox1->setEnabled(true);
        CheckBox1->setChecked(bDefaultPrint);
    } else {
        CheckBox1->setEnabled(false);
        CheckBox1->setChecked(false);
    }
    DateTimePicker1->setEnabled(bEditBillDate);
    setLabelGrey(Label23, !bEditBillDate);
    Edit1->setReadOnly(!bEditBillCode);
    setLabelGrey(Label30, !bEditBillCode);
    {
        QPalette p = Edit1->palette();
        p.setColor(QPalette::Text, bEditBillCode ? palette().color(QPalette::Text) : QColor(Qt::gray));
        Edit1->setPalette(p);
    }
    d->LB_LineProblem->hide();
    m_lastProblem.clear();

    d->copyMaster = 0;
    d->copyDetail = 0;
    // Nothing to lose until the header and the lines of this bill have arrived.
    d->headerBaseSet = false;
    d->linesBaseSet = false;
    d->stamp.clear();
    const int mode = BillMode;
    if (mode == 0) {
        BillId = 0;
        // Only a new bill takes a copy source; the ids are used up here.
        TakeCopySource(&d->copyMaster, &d->copyDetail);
    }
    const int billId = BillId;
    const int copyMaster = d->copyMaster;
    const int copyDetail = d->copyDetail;
    const BillFrameConfig cfg = m_cfg;

    // Header: the stored bill, or the defaults of a new one (and the copy source's header).
    StartWorker(this, [this, mode, billId, copyMaster, cfg]() {
        Synchronize(this, [this]() { SetIndicatorBusy(AID_Cmmon, true); });
        try {
            if (mode == 1) {
                // the log mark before the bill: a save between the two reads is seen at ours
                const qlonglong logMark = ReadLogMark(cfg.logKind, billId);
                vdb::MemTable m;
                readStoredHeader(cfg, billId, m);
                loadStep(LoadStep::HeaderRead);
                Synchronize(this, [this, &m, logMark]() {
                    FDM_Master1.copyFrom(m);
                    d->stamp.setLogMark(logMark);
                    d->stamp.setHeader(m);
                    ShowHeader();
                });
            } else {
                const QString code = NewBillCodeStandalone(cfg.numberingKind);
                loadStep(LoadStep::HeaderRead);
                Synchronize(this, [this, code]() { SetNewBillDefaults(code); });
                if (copyMaster > 0) {
                    vdb::MemTable m;
                    readStoredHeader(cfg, copyMaster, m);
                    Synchronize(this, [this, &m]() {
                        FDM_CopyData_M.copyFrom(m);
                        CopySourceHeader();
                    });
                }
            }
        } catch (...) {
        }
        Synchronize(this, [this]() { SetIndicatorBusy(AID_Cmmon, false); });
        loadStep(LoadStep::HeaderShown);
    });

    BuildGrid(true, copyDetail);
}

void TBillFrameBase::CopyBill()
{
    if (BillMode != 0)
        return;
    InitBill();
}

void TBillFrameBase::ShowWaitState(bool on, const QString &text, int mode)
{
    if (on) {
        ++d->busyDepth;
        cxGrid2->beginUpdate();
        SetBusyShared(this, true, text);
        emit busyChanged(true);
    } else {
        d->busyDepth = std::max(0, d->busyDepth - 1);
        cxGrid2->endUpdate();
        SetBusyShared(this, false, QString());
        if (mode == 2 && Box_Company->isEnabled() && vui::mayTakeFocus(this)) {
            Box_Company->lineEdit()->setFocus();
            Box_Company->moveCaretToEnd();
        }
        emit busyChanged(false);
    }
}

void TBillFrameBase::BuildGrid(bool loadLines, int copyDetail)
{
    const BillFrameConfig cfg = m_cfg;
    const int billId = BillId;
    StartWorker(this, [this, cfg, billId, loadLines, copyDetail]() {
        Synchronize(this, [this]() { ShowWaitState(true, QStringLiteral("正在配置表格，请稍候......"), 0); });
        loadStep(LoadStep::LinesBusy);
        try {
            vdb::MemTable layout;
            LoadGridCfg(cfg.gridLayout, 1, layout);
            vdb::MemTable remarks, notes;
            RunQuery(remarks, qmOrderedNoCount, QStringLiteral("aa_remark a"), QStringLiteral("name"),
                     QStringLiteral("defaultflag asc,name collate PINYIN asc"), 0, QString(), 1,
                     QStringLiteral("useflag=0 and typeflag=0"));
            RunQuery(notes, qmOrderedNoCount, QStringLiteral("aa_remark a"), QStringLiteral("name"),
                     QStringLiteral("defaultflag asc,name collate PINYIN asc"), 0, QString(), 1,
                     QStringLiteral("useflag=0 and typeflag=1"));
            vdb::MemTable lines;
            if (loadLines)
                readStoredLines(cfg, billId, lines);
            vdb::MemTable copyLines;
            if (copyDetail > 0)
                readStoredLines(cfg, copyDetail, copyLines);
            Synchronize(this, [&]() {
                const QString remark = Edit2->currentText();
                Edit2->clear();
                for (int r = 0; r < remarks.rowCount(); ++r)
                    Edit2->addItem(remarks.value(r, 0).toString());
                Edit2->setCurrentText(remark);
                d->remarkItems.clear();
                for (int r = 0; r < notes.rowCount(); ++r)
                    d->remarkItems << notes.value(r, 0).toString();
                BuildColumns(layout);
                if (loadLines) {
                    FDM_Detail1.copyFrom(lines);
                    FDM_Detail1.first();
                    d->amtSum = SumLineField(FDM_Detail1, QStringLiteral("amt"));
                    MarkLinesUnchanged();
                    d->stamp.setLines(lines);
                }
                if (copyDetail > 0) {
                    FDM_CopyData_D.copyFrom(copyLines);
                    CopySourceLines();
                }
            });
        } catch (...) {
        }
        Synchronize(this, [this]() { ShowWaitState(false, QString(), 2); });
        loadStep(LoadStep::LinesDone);
    });
}

// ---------------------------------------------------------------- columns

void TBillFrameBase::BuildColumns(const vdb::MemTable &layout)
{
    GridBuildOptions o;
    o.footers = true;
    o.decorate = [this](vgrid::GridColumn &c, const vdb::MemTable &, int) {
        if (c.editor == vgrid::EditorKind::ImageCombo) {
            c.imageItems.clear();
        } else if (c.editor == vgrid::EditorKind::Combo) {
            c.comboItems.clear();
            if (c.field.compare(QLatin1String("d_remark"), Qt::CaseInsensitive) == 0)
                c.comboItems = d->remarkItems;
        } else if (c.editor == vgrid::EditorKind::Popup) {
            const QString f = c.field.toLower();
            if (f == QLatin1String("tablecode")) {
                // The pick fills the line whose cell opened the list.
                const vgrid::PopupFactory inner =
                    EntityCellPopup(&FDM_Detail1, cxGrid2, f, sFromGoods, QStringLiteral("goodsid"), sFldGoods,
                                    m_cfg.goodsCondition, Box_Company,
                                    [this](TFrm_AA_TwoQuery *picker) { PickGoodsIntoLine(picker); });
                c.popupWidth = 600;
                c.popup = [inner](vgrid::PopupRequest &req) -> QWidget * {
                    QWidget *w = inner(req);
                    if (w)
                        w->setProperty("lineRow", req.row);
                    return w;
                };
            } else if (f == QLatin1String("by_goodsunit")) {
                c.popupWidth = 600;
                c.popup = EntityCellPopup(&FDM_Detail1, cxGrid2, f, QStringLiteral("aa_unit"), QStringLiteral("unitid"),
                                          QStringLiteral("*"));
            } else {
                struct Dict {
                    const char *table, *key;
                };
                static const QHash<QString, Dict> dict = {
                    {QStringLiteral("texture_name"), {"aa_texture", "textureid"}},
                    {QStringLiteral("craftwork_name"), {"aa_craftwork", "craftworkid"}},
                    {QStringLiteral("bind_name"), {"aa_bind", "bindid"}},
                    {QStringLiteral("parea_name"), {"aa_parea", "pareaid"}},
                    {QStringLiteral("brand_name"), {"aa_brand", "brandid"}},
                    {QStringLiteral("color_name"), {"aa_color", "colorid"}}};
                const auto it = dict.constFind(f);
                if (it == dict.constEnd()) {
                    c.popup = nullptr;
                } else {
                    c.popupWidth = 300;
                    c.popup = DictionaryCellPopup(&FDM_Detail1, cxGrid2, f, QString::fromLatin1(it->table),
                                                  QString::fromLatin1(it->key));
                }
            }
        }
    };
    FDM_Detail1.cancel();
    cxGrid2->setColumns(GridColumnsFromLayout(layout, o));
}

// ---------------------------------------------------------------- header

void TBillFrameBase::ShowHeader()
{
    if (BillMode != 1)
        return;
    const vdb::MemTable &m = FDM_Master1;
    if (!m.isEmpty()) {
        const QDate bd = m.value(0, QStringLiteral("billdate")).toDate();
        if (bd.isValid())
            DateTimePicker1->setDate(bd);
        Edit1->setText(storedText(m, QStringLiteral("billcode")));
        EditOP->setText(storedText(m, QStringLiteral("op_name")));
        ShowHeaderValues(m, false);
    }
    const int stored = m.isEmpty() ? 0 : m.value(0, QStringLiteral("billstate")).toInt();
    // The header may arrive while the line load keeps the frame disabled: the lock follows the
    // bill, never the buttons' effective state.
    d->canSave = BillState == 0 && stored == 0 && !m.isEmpty();
    BitBtn1->setEnabled(d->canSave);
    Label29->hide();
    BoxPrintStyle->hide();
    CheckBox1->hide();
    BitBtn4->hide();
    SetLinesLocked(!d->canSave);
    MarkHeaderUnchanged();
}

void TBillFrameBase::SetLinesLocked(bool locked)
{
    for (QAction *a : {N1, N3, N4, N5, N10, N11, N13})
        a->setEnabled(!locked);
    SpBtAdd->setEnabled(!locked);
    SpBtDelete->setEnabled(!locked);
    SpdBillCnt->setEnabled(!locked);
    cxGrid2->setReadOnly(locked);
}

void TBillFrameBase::SetNewBillDefaults(const QString &code)
{
    DateTimePicker1->setDate(QDate::currentDate());
    EditOP->setText(sOperName);
    Box_Company->setEnabled(true);
    Box_Company->setTag(0);
    Box_Company->setText(QString());
    Edit5->clear();
    Edit3->clear();
    Edit4->clear();
    Box_Deliverytype->setText(sDefDeliveryType);
    Edit_D1->setDate(Edit_D1->minimumDate());
    Box_YWY->setText(sOperName);
    Box_Department->setText(sOperDept);
    Box_SJY->setText(sDefDesigner);
    Box_SKFS->setText(sDefChargeType);
    Edit8->setText(QStringLiteral("0"));
    Edit6->setText(QStringLiteral("0"));
    Edit7->setText(QStringLiteral("0"));
    Edit2->setCurrentText(QString());
    Edit1->setText(code);
    d->drawnCode = code;
    m_pricing = PartnerPricing{};
    d->canSave = true;
    BitBtn1->setEnabled(true);
    Label29->show();
    BoxPrintStyle->show();
    CheckBox1->show();
    BitBtn4->show();
    SetLinesLocked(false);

    BoxPrintStyle->clear();
    for (const auto &style : PrintStylesOfKind(m_cfg.printKind))   // the default first
        BoxPrintStyle->addItem(style.second, style.first);
    if (BoxPrintStyle->count() > 0)
        BoxPrintStyle->setCurrentIndex(0);
    MarkHeaderUnchanged();
}

void TBillFrameBase::CopySourceHeader()
{
    if (!FDM_CopyData_M.isEmpty())
        ShowHeaderValues(FDM_CopyData_M, true);
    FDM_CopyData_M.close();
    MarkHeaderUnchanged();
}

void TBillFrameBase::ShowHeaderValues(const vdb::MemTable &m, bool copy)
{
    Box_Company->setTag(m.value(0, QStringLiteral("companyid")).toInt());
    Box_Company->setText(storedText(m, QStringLiteral("by_companyname")));
    Edit5->setText(storedText(m, QStringLiteral("linkman")));
    Edit3->setText(storedText(m, QStringLiteral("phone")));
    Edit4->setText(storedText(m, QStringLiteral("adr")));
    Box_Deliverytype->setText(storedText(m, QStringLiteral("jhfs_name")));
    const QDate jd = m.value(0, QStringLiteral("jhfs_date")).toDate();
    if (jd.isValid())
        Edit_D1->setDate(jd);
    else if (!copy)
        Edit_D1->setDate(Edit_D1->minimumDate());   // a stored bill without one shows none
    Box_YWY->setText(storedText(m, QStringLiteral("ywy_name")));
    Box_Department->setText(storedText(m, QStringLiteral("department_name")));
    Box_SJY->setText(storedText(m, QStringLiteral("sjy_name")));
    Edit2->setCurrentText(storedText(m, QStringLiteral("m_remark")));
    Edit8->setText(storedText(m, QStringLiteral("discamt")));
    // A copy's lines are computed again with today's settings: its real amount follows them
    // and the copied discount, whichever of the two arrives first.
    if (copy)
        UpdateFactAmt();
    else
        Edit6->setText(storedText(m, QStringLiteral("factamt")));
    Edit7->setText(storedText(m, QStringLiteral("payamt")));
    Box_SKFS->setText(storedText(m, QStringLiteral("skfs_name")));
    m_pricing = PartnerPricing{m.value(0, QStringLiteral("by_useprice")).toInt(),
                               m.value(0, QStringLiteral("by_disc")).isNull()
                                   ? 1.0
                                   : m.value(0, QStringLiteral("by_disc")).toDouble()};
}

namespace {
// Copies one line's values into the row being appended: every field but the keys, the
// outsourced mark cleared (the copy is on no outsourcing order yet).
void copyLineValues(const vdb::MemTable &src, int row, vdb::MemTable &dst, const QString &masterKey,
                    const QString &detailKey)
{
    for (int c = 0; c < dst.fieldCount(); ++c) {
        const QString name = dst.field(c).name;
        if (name.compare(masterKey, Qt::CaseInsensitive) == 0 || name.compare(detailKey, Qt::CaseInsensitive) == 0)
            continue;
        const int sc = src.fieldIndex(name);
        if (sc < 0)
            continue;
        dst.setFieldValue(c, src.value(row, sc));
    }
    if (dst.hasField(QStringLiteral("ot_flag")))
        dst.setFieldValue(QStringLiteral("ot_flag"), 0);
}
} // namespace

void TBillFrameBase::CopySourceLines()
{
    d->bulk = true;
    for (int r = 0; r < FDM_CopyData_D.rowCount(); ++r) {
        FDM_Detail1.append();
        copyLineValues(FDM_CopyData_D, r, FDM_Detail1, m_cfg.masterKey, m_cfg.detailKey);
        FDM_Detail1.post();
    }
    d->bulk = false;
    FDM_Detail1.first();
    FDM_CopyData_D.close();
    LinesAppended();
    MarkLinesUnchanged();
}

void TBillFrameBase::LinesAppended()
{
    d->amtSum = SumLineField(FDM_Detail1, QStringLiteral("amt"));
    UpdateFactAmt();
}

// ---------------------------------------------------------------- amounts

void TBillFrameBase::UpdateFactAmt()
{
    const double sum = d->amtSum;
    double disc = 0;
    if (!ParseNumber(Edit8->text(), &disc))
        disc = 0;
    Edit6->setText(FormatAmount(sum - disc));
}

// ---------------------------------------------------------------- line commands

namespace {
void postPending(vdb::MemTable &t)
{
    if (t.state() != vdb::MemTable::State::Browse)
        t.post();
}

// Writes and closes a cell editor that is still open, so that a line command works on the
// lines as typed (the editor's line gets computed before the command moves on).
void commitOpenEditor(vgrid::DataGrid *grid)
{
    QTableView *view = grid->view();
    if (!view)
        return;
    QWidget *w = QApplication::focusWidget();
    while (w && w->parentWidget() != view->viewport())
        w = w->parentWidget();
    if (!w)
        return;
    QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection, Q_ARG(QWidget *, w));
    QMetaObject::invokeMethod(view, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget *, w),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}
} // namespace

void TBillFrameBase::AppendLine()
{
    NewLine(false);
}

void TBillFrameBase::InsertLine()
{
    NewLine(true);
}

// A new line (qty 1, price 0) appended, or inserted before the current one; the cell editor
// opens on the goods code (appended) or on the first column (inserted).
void TBillFrameBase::NewLine(bool insertBefore)
{
    if (!SpBtAdd->isEnabled() || !FDM_Detail1.active())
        return;
    commitOpenEditor(cxGrid2);
    postPending(FDM_Detail1);
    if (insertBefore) {
        if (!FDM_Detail1.isEmpty())
            FDM_Detail1.moveTo(std::min(std::max(0, cxGrid2->currentRow()), FDM_Detail1.rowCount() - 1));
        FDM_Detail1.insert();
    } else {
        FDM_Detail1.append();
    }
    FDM_Detail1.setFieldValue(QStringLiteral("myprocessflag"), false);
    FDM_Detail1.setFieldValue(QStringLiteral("qty"), 1);
    FDM_Detail1.setFieldValue(QStringLiteral("price"), 0);
    FDM_Detail1.post();
    if (cxGrid2->columnCount() == 0)
        return;
    cxGrid2->setFocus();
    const QVector<int> vis = cxGrid2->visibleColumns();
    const int col = insertBefore ? (vis.isEmpty() ? 0 : vis.first()) : cxGrid2->columnIndex(QStringLiteral("tablecode"));
    cxGrid2->setCurrentRow(FDM_Detail1.recNo(), col);
    if (col >= 0 && cxGrid2->view())
        cxGrid2->view()->edit(cxGrid2->view()->currentIndex());
}

void TBillFrameBase::CopyLine()
{
    if (!N10->isEnabled() || FDM_Detail1.isEmpty())
        return;
    commitOpenEditor(cxGrid2);
    postPending(FDM_Detail1);
    const int src = cxGrid2->currentRow() >= 0 ? cxGrid2->currentRow() : std::max(0, FDM_Detail1.recNo());
    const vdb::MemTable &t = FDM_Detail1;
    QVector<QVariant> values(t.fieldCount());
    for (int c = 0; c < t.fieldCount(); ++c)
        values[c] = t.value(src, c);
    FDM_Detail1.append();
    for (int c = 0; c < FDM_Detail1.fieldCount(); ++c) {
        const QString name = FDM_Detail1.field(c).name;
        if (name.compare(m_cfg.masterKey, Qt::CaseInsensitive) == 0
            || name.compare(m_cfg.detailKey, Qt::CaseInsensitive) == 0)
            continue;
        FDM_Detail1.setFieldValue(c, values[c]);
    }
    if (FDM_Detail1.hasField(QStringLiteral("ot_flag")))
        FDM_Detail1.setFieldValue(QStringLiteral("ot_flag"), 0);
    FDM_Detail1.post();
    cxGrid2->setCurrentRow(FDM_Detail1.recNo());
}

// Deletions need lines and the operator's Yes; an open cell editor and a pending line are
// written first.
bool TBillFrameBase::ConfirmLineDeletion(bool enabled)
{
    if (!enabled || FDM_Detail1.isEmpty())
        return false;
    commitOpenEditor(cxGrid2);
    if (!question(QStringLiteral("是否确定删除数据？"), this))
        return false;
    postPending(FDM_Detail1);
    return true;
}

void TBillFrameBase::DeleteLine()
{
    if (!ConfirmLineDeletion(SpBtDelete->isEnabled()))
        return;
    const int row = cxGrid2->currentRow();
    if (row >= 0 && row < FDM_Detail1.rowCount())
        FDM_Detail1.moveTo(row);
    FDM_Detail1.remove();
}

void TBillFrameBase::DeleteAllLines()
{
    if (!ConfirmLineDeletion(N13->isEnabled()))
        return;
    cxGrid2->beginUpdate();
    d->bulk = true;
    FDM_Detail1.first();
    while (!FDM_Detail1.isEmpty())
        FDM_Detail1.remove();
    d->bulk = false;
    cxGrid2->endUpdate();
    LinesAppended();
}

void TBillFrameBase::ExportLines()
{
    ExportGrid(nullptr, cxGrid2);
}

void TBillFrameBase::ConfigureColumns()
{
    if (!N1->isEnabled())
        return;
    if (OpenGridCfg(m_cfg.gridLayout, this) != 1)
        return;
    // The lines on screen stay (also those not saved yet); only the columns are built anew.
    BuildGrid(false, 0);
}

void TBillFrameBase::FilesToLines()
{
    if (!SpdBillCnt->isEnabled())
        return;
    if (Box_Company->text().isEmpty()) {
        info(DropLastChar(Label1->text()) + QStringLiteral("不能为空，请重新选择！"), this);
        return;
    }
    if (FileLinesHook)
        FileLinesHook(this);
}

void TBillFrameBase::OpenGoodsPicker()
{
    if (!N11->isEnabled())
        return;
    postPending(FDM_Detail1);
    if (GoodsPickerHook)
        GoodsPickerHook(this);
}

// ---------------------------------------------------------------- keys

bool TBillFrameBase::eventFilter(QObject *watched, QEvent *event)
{
    // The line commands' shortcuts (Ctrl+A, Ctrl+I, Ctrl+P, Ctrl+D, Ctrl+Alt+D, F2) win over the
    // boxes' own use of the keys (a line edit's Ctrl+A selects all).
    if (event->type() == QEvent::ShortcutOverride) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || !isAncestorOf(w))
            return TBillFrame::eventFilter(watched, event);
        auto *ke = static_cast<QKeyEvent *>(event);
        const QKeySequence seq(ke->keyCombination());
        for (QAction *a : {N3, N4, N10, N5, N13, N11})
            if (a->shortcut() == seq) {
                ke->ignore();
                return true;
            }
        return TBillFrame::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return TBillFrame::eventFilter(watched, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    auto boxOf = [watched](std::initializer_list<vui::PopupEdit *> boxes) -> vui::PopupEdit * {
        for (vui::PopupEdit *b : boxes)
            if (b->lineEdit() == watched)
                return b;
        return nullptr;
    };
    vui::PopupEdit *box = boxOf({Box_Company, Box_Deliverytype, Box_YWY, Box_Department, Box_SJY, Box_SKFS});
    if (ke->key() == Qt::Key_Down && box) {
        box->showPopup();
        return true;
    }
    if (watched == Edit_D1 && (ke->key() == Qt::Key_Delete || ke->key() == Qt::Key_Backspace)
        && ke->modifiers() == Qt::NoModifier) {
        Edit_D1->setDate(Edit_D1->minimumDate());
        return true;
    }
    if (ke->key() != Qt::Key_Return && ke->key() != Qt::Key_Enter)
        return TBillFrame::eventFilter(watched, event);
    QWidget *saveOrExit = BitBtn1->isEnabled() ? static_cast<QWidget *>(BitBtn1) : BitBtn3;
    // Where Enter goes from each box; 开单人 skips a disabled customer box, 备注 and 收款方式 go
    // to 保存 or, when saving is not possible, to 退出.
    const QWidget *from = box ? static_cast<QWidget *>(box) : qobject_cast<QWidget *>(watched);
    const QList<QPair<const QWidget *, QWidget *>> chain = {
        {DateTimePicker1, Edit1},
        {Edit1, EditOP},
        {EditOP, Box_Company->isEnabled() ? static_cast<QWidget *>(Box_Company->lineEdit()) : Edit5},
        {Box_Company, Edit5},
        {Edit5, Edit3},
        {Edit3, Edit4},
        {Box_Deliverytype, Edit_D1},
        {Edit_D1, Box_YWY->lineEdit()},
        {Box_YWY, Box_Department->lineEdit()},
        {Box_Department, m_cfg.hasDesigner ? Box_SJY->lineEdit() : static_cast<QWidget *>(Edit2)},
        {Box_SJY, Edit2},
        {Edit2, saveOrExit},
        {Edit8, Edit6},
        {Edit6, Edit7},
        {Edit7, Box_SKFS->lineEdit()},
        {Box_SKFS, saveOrExit}};
    QWidget *next = nullptr;
    for (const auto &step : chain)
        if (step.first == from)
            next = step.second;
    if (!next)
        return TBillFrame::eventFilter(watched, event);
    if (watched == Edit8)
        Edit8->setText(CheckAmountText(Edit8->text()));
    else if (watched == Edit7)
        Edit7->setText(CheckAmountText(Edit7->text()));
    next->setFocus();
    return true;
}

void TBillFrameBase::resizeEvent(QResizeEvent *e)
{
    TBillFrame::resizeEvent(e);
    BoxPrintStyle->setFixedWidth(std::max(120, Box_Company->width()));
}

// ---------------------------------------------------------------- buttons

void TBillFrameBase::BitBtn3Click()
{
    emit closeRequested();
}

void TBillFrameBase::BitBtn4Click()
{
    if (!question(QStringLiteral("是否重新开单？"), this))
        return;
    InitBill();
}

void TBillFrameBase::BitBtn1Click()
{
    if (!BitBtn1->isEnabled() || IsBusy())
        return;
    if (BillMode == 1 && !HasRight(m_cfg.rightEdit)) {
        info(RightDeniedText(QStringLiteral("员工目录->员工资料->") + m_cfg.rightMenuName, QStringLiteral("修改")), this);
        return;
    }
    if (BillMode == 0 && !HasRight(m_cfg.rightNew)) {
        info(RightDeniedText(QStringLiteral("员工目录->员工资料->") + m_cfg.rightMenuName, QStringLiteral("新增")), this);
        return;
    }
    const QString problem = ValidateBill();
    if (!problem.isEmpty()) {
        info(problem, this);
        return;
    }
    // The request is built on the UI thread (it reads the boxes and the lines) and sent by a
    // worker; the frame stays disabled meanwhile.
    auto request = std::make_shared<SaveRequest>();
    const QString built = BuildMasterRequest(*request);
    const int mode = BillMode;
    // An edited bill is saved only while the stored one is still what the frame loaded.
    const SaveCheck check = mode == 1 ? UnchangedSinceLoad(editedBill(m_cfg, BillId), d->stamp) : SaveCheck();
    const BillFrameConfig cfg = m_cfg;
    const int billId = BillId;
    d->saving = true;
    ShowWaitState(true, QStringLiteral("正在保存数据，请稍候......"), 0);
    StartWorker(this, [this, request, built, mode, check, cfg, billId]() {
        QString result = built;
        int newId = 0;
        QString savedCode;
        if (result.isEmpty()) {
            result = QStringLiteral("保存失败！");
            try {
                const QJsonObject reply = ExecSaveRequest(*request, check);
                result = reply.value(QStringLiteral("msg")).toString();
                newId = reply.value(QStringLiteral("m_pkid")).toString().toInt();
                savedCode = reply.value(QStringLiteral("m_billcode")).toString();
            } catch (...) {
                result = QStringLiteral("保存失败！");
            }
        }
        // An edited bill is read again as saved: a next save from the frame goes from there.
        StoredBill saved;
        if (mode == 1 && result.isEmpty())
            saved = ReadStoredBill(cfg, billId);
        Synchronize(this, [this, result, newId, mode, savedCode, &saved]() {
            if (mode == 1 && result.isEmpty())
                AdoptStoredBill(saved);
            SaveDone(result, newId, mode, savedCode);
        });
    });
}

void TBillFrameBase::SaveDone(const QString &result, int newId, int mode, const QString &savedCode)
{
    d->saving = false;
    ShowWaitState(false, QString(), 0);
    if (!result.isEmpty() && result != QLatin1String("no")) {
        info(result, this);
        emit saveFinished(result);
        return;
    }
    if (mode == 1) {
        // What is on screen is what is stored now.
        MarkHeaderUnchanged();
        MarkLinesUnchanged();
        Saved = 1;
        emit saveFinished(result);
        emit closeRequested();
        return;
    }
    BillId = newId;
    FDM_Detail1.mergeChangeLog();
    // Another bill took the number shown meanwhile: this one is stored under the next free one.
    const QString shownCode = Edit1->text();
    if (!shownCode.isEmpty() && !savedCode.isEmpty() && savedCode != shownCode) {
        Edit1->setText(savedCode);
        info(BillCodeChangedText(shownCode, savedCode), this);
    }
    if (CheckBox1->isChecked() && BoxPrintStyle->count() > 0)
        PrintSavedBill();
    emit saveFinished(result);
    InitBill();
}

void TBillFrameBase::PrintSavedBill()
{
    const int style = BoxPrintStyle->currentData().toInt();
    PrintBill(0, BillId, QString(), nullptr, 0, style, this);
}

// ---------------------------------------------------------------- checks

QString TBillFrameBase::ValidateBill()
{
    commitOpenEditor(cxGrid2);
    postPending(FDM_Detail1);
    if (Box_Company->text().isEmpty())
        return DropLastChar(Label1->text()) + QStringLiteral("不能为空，请重新选择！");
    if (FDM_Detail1.isEmpty())
        return QStringLiteral("明细不能为空，请新增！");
    // Every line names its goods item: a line without one would print without a name and
    // still count in the totals.
    const int goodsCol = FDM_Detail1.fieldIndex(QStringLiteral("goodsid"));
    for (int r = 0; goodsCol >= 0 && r < FDM_Detail1.rowCount(); ++r) {
        if (FDM_Detail1.value(r, goodsCol).toLongLong() <= 0) {
            cxGrid2->setCurrentRow(r);
            return NoGoodsLineText(r + 1);
        }
    }
    Edit8->setText(CheckAmountText(Edit8->text()));
    Edit7->setText(CheckAmountText(Edit7->text()));
    ParseNumber(Edit8->text(), &discamt) || (discamt = 0);
    ParseNumber(Edit6->text(), &factamt) || (factamt = 0);
    ParseNumber(Edit7->text(), &payamt) || (payamt = 0);
    totalqty = SumLineField(FDM_Detail1, QStringLiteral("qty"));
    totalmarea = SumLineField(FDM_Detail1, QStringLiteral("t_marea"));
    totaltaxamt = SumLineField(FDM_Detail1, QStringLiteral("taxamt"));
    totalamt = SumLineField(FDM_Detail1, QStringLiteral("amt"));
    totalcostamt = m_cfg.withCost ? SumLineField(FDM_Detail1, QStringLiteral("costamt")) : 0;
    totalprofit = m_cfg.withCost ? SumLineField(FDM_Detail1, QStringLiteral("profit")) : 0;
    if (!bAmtMinus && factamt < 0)
        return DropLastChar(Label10->text()) + QStringLiteral("不能为负数！");
    if (payamt > 0 && Box_SKFS->text().isEmpty())
        return DropLastChar(Label8->text()) + QStringLiteral("不能为空，请重新选择！");
    // A stored bill keeps a code: an emptied box is not saved as an empty code.
    if (BillMode == 1 && Edit1->text().trimmed().isEmpty())
        return DropLastChar(Label30->text()) + QStringLiteral("不能为空，请重新输入！");
    return QString();
}

// ---------------------------------------------------------------- save request

namespace {
QString q(const QString &s)
{
    return QStringLiteral("'") + QuoteSql(s) + QStringLiteral("'");
}
QString n(double v)
{
    return GeneralNumberText(v);
}
// An amount box's text as an SQL number (the checks made it one; anything else is 0).
QString amountText(const QLineEdit *e)
{
    double v = 0;
    return ParseNumber(e->text(), &v) ? e->text().trimmed() : QStringLiteral("0");
}
} // namespace

QString TBillFrameBase::ChangedFieldsSetList() const
{
    const vdb::MemTable &m = FDM_Master1;
    QString s;
    auto textItem = [&s, &m](const QString &col, const QString &boxText) {
        if (boxText != storedText(m, col))
            s += col + QStringLiteral("=") + q(boxText) + QStringLiteral(",");
    };
    const QString bd = DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd"));
    if (bd != storedText(m, QStringLiteral("billdate")))
        s += QStringLiteral("billdate='") + bd + QStringLiteral("',");
    textItem(QStringLiteral("billcode"), Edit1->text());
    if (QString::number(Box_Company->tag()) != storedText(m, QStringLiteral("companyid")))
        s += QStringLiteral("companyid=") + QString::number(Box_Company->tag()) + QStringLiteral(",");
    textItem(QStringLiteral("linkman"), Edit5->text());
    textItem(QStringLiteral("phone"), Edit3->text());
    textItem(QStringLiteral("adr"), Edit4->text());
    textItem(QStringLiteral("jhfs_name"), Box_Deliverytype->text());
    const QString jd = dateText(Edit_D1);
    if (jd != storedText(m, QStringLiteral("jhfs_date")))
        s += jd == kEmptyDateText ? QStringLiteral("jhfs_date=null,") : QStringLiteral("jhfs_date='") + jd + QStringLiteral("',");
    textItem(QStringLiteral("ywy_name"), Box_YWY->text());
    textItem(QStringLiteral("department_name"), Box_Department->text());
    if (m_cfg.hasDesigner)
        textItem(QStringLiteral("sjy_name"), Box_SJY->text());
    textItem(QStringLiteral("skfs_name"), Box_SKFS->text());
    textItem(QStringLiteral("m_remark"), Edit2->currentText());
    auto numItem = [&s, &m](const QString &col, double computed) {
        if (n(storedNumber(m, col)) != n(computed))
            s += col + QStringLiteral("=") + n(computed) + QStringLiteral(",");
    };
    // Amount boxes are compared as numbers: "95.00" on screen is the stored 95.
    auto boxDiffers = [&m](const QLineEdit *e, const QString &col) {
        return n(amountText(e).toDouble()) != n(storedNumber(m, col));
    };
    numItem(QStringLiteral("totalamt"), totalamt);
    if (boxDiffers(Edit8, QStringLiteral("discamt")))
        s += QStringLiteral("discamt=") + amountText(Edit8) + QStringLiteral(",");
    if (boxDiffers(Edit6, QStringLiteral("factamt"))) {
        const QString f = amountText(Edit6);
        s += QStringLiteral("factamt=") + f + QStringLiteral(",balance=") + f + QStringLiteral(",cnamt=")
             + q(MoneyToChineseUpper(factamt)) + QStringLiteral(",");
        const QStringList &dc = DigitColumns();
        for (int i = 0; i < 14; ++i)
            s += dc.at(i) + QStringLiteral("=") + q(AmountBoxDigit(i, factamt)) + QStringLiteral(",");
    }
    if (boxDiffers(Edit7, QStringLiteral("payamt")))
        s += QStringLiteral("payamt=") + amountText(Edit7) + QStringLiteral(",");
    numItem(QStringLiteral("totalqty"), totalqty);
    numItem(QStringLiteral("totalmarea"), totalmarea);
    numItem(QStringLiteral("totaltaxamt"), totaltaxamt);
    if (m_cfg.withCost) {
        numItem(QStringLiteral("totalcostamt"), totalcostamt);
        numItem(QStringLiteral("totalprofit"), totalprofit);
    }
    if (!s.isEmpty())
        s.chop(1);
    return s;
}

QString TBillFrameBase::BuildMasterRequest(SaveRequest &request)
{
    ClearSaveRequest(request);
    int updateflag = 1;
    QString fields, content;
    if (BillMode == 0) {
        fields = QStringLiteral("billsource,billdate,op_name,billtype,");
        content = QStringLiteral("0,'") + DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd"))
                  + QStringLiteral("',") + q(sOperName) + QStringLiteral(",0,");
        fields += QStringLiteral("companyid,");
        content += QString::number(Box_Company->tag()) + QStringLiteral(",");
        auto opt = [&fields, &content](const QString &col, const QString &text) {
            if (text.isEmpty())
                return;
            fields += col + QStringLiteral(",");
            content += q(text) + QStringLiteral(",");
        };
        opt(QStringLiteral("linkman"), Edit5->text());
        opt(QStringLiteral("phone"), Edit3->text());
        opt(QStringLiteral("adr"), Edit4->text());
        opt(QStringLiteral("jhfs_name"), Box_Deliverytype->text());
        if (dateText(Edit_D1) != kEmptyDateText) {
            fields += QStringLiteral("jhfs_date,");
            content += QStringLiteral("'") + dateText(Edit_D1) + QStringLiteral("',");
        }
        opt(QStringLiteral("ywy_name"), Box_YWY->text());
        opt(QStringLiteral("department_name"), Box_Department->text());
        if (m_cfg.hasDesigner)
            opt(QStringLiteral("sjy_name"), Box_SJY->text());
        opt(QStringLiteral("skfs_name"), Box_SKFS->text());
        opt(QStringLiteral("m_remark"), Edit2->currentText());
        fields += QStringLiteral("discamt,factamt,payamt,balance,");
        content += amountText(Edit8) + QStringLiteral(",") + amountText(Edit6) + QStringLiteral(",") + amountText(Edit7)
                   + QStringLiteral(",") + amountText(Edit6) + QStringLiteral(",");
        if (m_cfg.withCost) {
            fields += QStringLiteral("totalqty,totalmarea,totaltaxamt,totalamt,totalcostamt,totalprofit,cnamt,");
            content += n(totalqty) + QStringLiteral(",") + n(totalmarea) + QStringLiteral(",") + n(totaltaxamt)
                       + QStringLiteral(",") + n(totalamt) + QStringLiteral(",") + n(totalcostamt) + QStringLiteral(",")
                       + n(totalprofit) + QStringLiteral(",");
        } else {
            fields += QStringLiteral("totalqty,totalmarea,totaltaxamt,totalamt,cnamt,");
            content += n(totalqty) + QStringLiteral(",") + n(totalmarea) + QStringLiteral(",") + n(totaltaxamt)
                       + QStringLiteral(",") + n(totalamt) + QStringLiteral(",");
        }
        content += q(MoneyToChineseUpper(factamt)) + QStringLiteral(",");
        fields += DigitColumns().join(QLatin1Char(','));
        QStringList digits;
        for (int i = 0; i < 14; ++i)
            digits << q(AmountBoxDigit(i, factamt));
        content += digits.join(QLatin1Char(','));
    } else {
        // Without the stored header nothing can be compared: a failure, never a success.
        if (FDM_Master1.isEmpty())
            return QStringLiteral("保存失败！");
        content = ChangedFieldsSetList();
        if (content.isEmpty() && !FDM_Detail1.hasChanges())
            return QStringLiteral("no");
        updateflag = content.isEmpty() ? 0 : 2;
    }
    request.setValue(QStringLiteral("modalflag"), "1");
    request.setValue(QStringLiteral("billflag"), m_cfg.logKind);
    request.setValue(QStringLiteral("updateflag"), updateflag);
    request.setValue(QStringLiteral("m_tbname"), m_cfg.masterTable);
    request.setValue(QStringLiteral("m_fldname"), fields);
    request.setValue(QStringLiteral("m_content"), content);
    request.setValue(QStringLiteral("m_pkname"), m_cfg.masterKey);
    request.setValue(QStringLiteral("m_pkid"), BillId);
    request.setValue(QStringLiteral("m_billcodde"), Edit1->text());
    request.setValue(QStringLiteral("m_billid"), m_cfg.numberingKind);
    request.setValue(QStringLiteral("d_tbcnt"), "1");
    request.setValue(QStringLiteral("m_checkfld"), "");
    SetCodeDrawn(request, BillMode == 0 && !d->drawnCode.isEmpty() && Edit1->text() == d->drawnCode);
    request.setRight(BillMode == 1 ? m_cfg.rightEdit : m_cfg.rightNew);
    AddDetailTable(FDM_Detail1, request, 0, m_cfg.detailTable, m_cfg.detailKey);
    return QString();
}

QString TBillFrameBase::BuildSaveRequest()
{
    SaveRequest request;
    const QString built = BuildMasterRequest(request);
    if (!built.isEmpty())
        return built;
    QString result = QStringLiteral("保存失败！");
    try {
        const QJsonObject reply = ExecSaveRequest(
            request, BillMode == 1 ? UnchangedSinceLoad(editedBill(m_cfg, BillId), d->stamp) : SaveCheck());
        result = reply.value(QStringLiteral("msg")).toString();
        if (BillMode == 0 && result.isEmpty())
            BillId = reply.value(QStringLiteral("m_pkid")).toString().toInt();
    } catch (...) {
        result = QStringLiteral("保存失败！");
    }
    ClearSaveRequest(request);
    if (BillMode == 1 && result.isEmpty())
        AdoptStoredBill(ReadStoredBill(m_cfg, BillId));
    return result;
}

// ---------------------------------------------------------------- the stored bill again

TBillFrameBase::StoredBill TBillFrameBase::ReadStoredBill(const BillFrameConfig &cfg, int billId)
{
    StoredBill b;
    b.logMark = ReadLogMark(cfg.logKind, billId);
    readStoredHeader(cfg, billId, b.header);
    readStoredLines(cfg, billId, b.lines);
    return b;
}

void TBillFrameBase::AdoptStoredBill(const StoredBill &b)
{
    // A failed read leaves the old stamp: the next save is refused, never merged.
    if (b.logMark < 0 || b.header.isEmpty() || b.lines.isEmpty())
        return;
    FDM_Detail1.copyFrom(b.lines);
    FDM_Detail1.first();
    d->amtSum = SumLineField(FDM_Detail1, QStringLiteral("amt"));
    MarkLinesUnchanged();
    FDM_Master1.copyFrom(b.header);
    ShowHeader();
    d->stamp.setLogMark(b.logMark);
    d->stamp.setHeader(b.header);
    d->stamp.setLines(b.lines);
}

// ---------------------------------------------------------------- unsaved changes

namespace {
QVector<QVector<QVariant>> lineValues(const vdb::MemTable &t)
{
    QVector<QVector<QVariant>> rows(t.rowCount());
    for (int r = 0; r < t.rowCount(); ++r) {
        rows[r].reserve(t.fieldCount());
        for (int c = 0; c < t.fieldCount(); ++c)
            rows[r].append(t.value(r, c));
    }
    return rows;
}
} // namespace

QStringList TBillFrameBase::HeaderValues() const
{
    // Amounts as numbers: "5" and "5.00" are the same discount.
    auto amount = [](const QLineEdit *e) {
        double v = 0;
        return ParseNumber(e->text(), &v) ? GeneralNumberText(v) : e->text();
    };
    return {DateTimePicker1->date().toString(QStringLiteral("yyyy-MM-dd")),
            Edit1->text(),
            QString::number(Box_Company->tag()),
            Box_Company->text(),
            Edit5->text(),
            Edit3->text(),
            Edit4->text(),
            Box_Deliverytype->text(),
            dateText(Edit_D1),
            Box_YWY->text(),
            Box_Department->text(),
            Box_SJY->text(),
            Edit2->currentText(),
            amount(Edit8),
            amount(Edit7),
            Box_SKFS->text()};
}

void TBillFrameBase::MarkHeaderUnchanged()
{
    d->headerBase = HeaderValues();
    d->headerBaseSet = true;
}

void TBillFrameBase::MarkLinesUnchanged()
{
    d->linesBase = lineValues(FDM_Detail1);
    d->linesBaseSet = true;
}

bool TBillFrameBase::HasUnsavedChanges() const
{
    if (!d->canSave)
        return false;
    if (d->headerBaseSet && HeaderValues() != d->headerBase)
        return true;
    if (!d->linesBaseSet)
        return false;
    return FDM_Detail1.state() != vdb::MemTable::State::Browse || lineValues(FDM_Detail1) != d->linesBase;
}

bool TBillFrameBase::ConfirmClose()
{
    if (d->saving)
        return false;
    commitOpenEditor(cxGrid2);
    if (!HasUnsavedChanges())
        return true;
    return question(DropChangesQuestion(), this);
}
