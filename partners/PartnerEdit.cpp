#include "PartnerEdit.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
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
#include "billframe/AA_OneQuery.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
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
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <memory>

using vdb::MemTable;

namespace {

const QString kHintPopup = QStringLiteral("下拉选择或双击删除");
const QString kRed = QStringLiteral("color:#c00000");

} // namespace

QStringList PriceRuleNames()
{
    return {QStringLiteral("单价1"),        QStringLiteral("单价2"),    QStringLiteral("单价3"),
            QStringLiteral("单价4"),        QStringLiteral("单价5"),    QStringLiteral("单价6"),
            QStringLiteral("最新历史价"),   QStringLiteral("客户产品价格"), QStringLiteral("客户最新历史价")};
}

TPartnerEdit::TPartnerEdit(bool customer, QWidget *owner) : TMasterRecordDialog(owner), m_customer(customer)
{
    UseCloseOnEscape();
    BusyCountsWorkers = true;
    CloseGuard = Guard::BusyFlag;
    DetachOnClose = true;

    QVBoxLayout *root = SetupSmallEditDialog(
        this, customer ? QStringLiteral("Frm_AA_CustomerEdit1") : QStringLiteral("Frm_AA_ProviderEdit1"),
        customer ? QStringLiteral("客户资料") : QStringLiteral("外协资料"));

    auto makeLabel = [](QWidget *parent, const QString &text, bool red = false) {
        auto *l = new QLabel(text, parent);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(72);
        if (red)
            l->setStyleSheet(kRed);
        return l;
    };

    // ---- header: name, mnemonic, code, phone ----
    QGridLayout *g1 = NewFieldPanel(this, "GridPanel1", &GridPanel1, QMargins(18, 16, 18, 8), 8, 10);
    MasterNameBoxes(GridPanel1, &Edit1, &Edit2, &Edit3, QStringLiteral("客户编号为空，保存新增时系统自动编号"));
    Edit1->setStyleSheet(kRed);
    Edit3->setStyleSheet(kRed);
    Edit4 = MasterLineEdit(GridPanel1, "Edit4", 100);
    AddFieldRows(g1, GridPanel1,
                 {{customer ? QStringLiteral("客户名称：") : QStringLiteral("外协名称："), Edit1, true},
                  {QStringLiteral("助记码："), Edit2},
                  {customer ? QStringLiteral("客户编号：") : QStringLiteral("外协编号："), Edit3, true},
                  {QStringLiteral("联系电话："), Edit4}},
                 2, 0, makeLabel);
    root->addWidget(GridPanel1);

    // ---- the page "基本信息" ----
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    QGridLayout *g2 = NewFieldPanel(nullptr, "GridPanel2", &GridPanel2, QMargins(10, 12, 10, 10), 8, 10);
    Box_Goodstype = MasterLineEdit(GridPanel2, "Box_Goodstype", 200);
    Box_Goodstype->setReadOnly(true);
    Box_Goodstype->setToolTip(kHintPopup);
    Box_Goodstype->setPlaceholderText(kHintPopup);
    QAction *drop = Box_Goodstype->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    connect(drop, &QAction::triggered, this, &TPartnerEdit::OpenCategoryPopup);
    MasterLineEdits(GridPanel2, {{&Edit5, "Edit5", 50}, {&Edit6, "Edit6", 50}, {&Edit7, "Edit7", 10}, {&Edit8, "Edit8", 100},
                                 {&Edit9, "Edit9", 50}, {&Edit10, "Edit10", 50}, {&Edit11, "Edit11", 50}});
    Box_Carea = new vui::PopupEdit(GridPanel2);
    Box_Carea->setObjectName(QStringLiteral("Box_Carea"));
    Box_Carea->setToolTip(kHintPopup);
    Box_Carea->setTextReadOnly(true);
    Frm_AA_OneQuery1 = CreateDictionaryPopup(this, PL_OneQuery);
    AttachDictionaryBox(Frm_AA_OneQuery1, PL_OneQuery, Box_Carea, QStringLiteral("aa_carea"), QStringLiteral("careaid"));
    Edit12 = MasterLineEdit(GridPanel2, "Edit12", 50);
    Box_Useprice = new QComboBox(GridPanel2);
    Box_Useprice->setObjectName(QStringLiteral("Box_Useprice"));
    Box_Useprice->setMaxVisibleItems(9);
    Memo1 = new QPlainTextEdit(GridPanel2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setTabChangesFocus(true);
    CheckBox2 = MasterCheckBox(GridPanel2, "CheckBox2", QString());
    CheckBox1 = MasterCheckBox(GridPanel2, "CheckBox1", QString());

    QList<FieldCell> cells = {{QStringLiteral("类别："), Box_Goodstype}, {QStringLiteral("联系人："), Edit5},
                              {QStringLiteral("微信："), Edit6},         {QStringLiteral("邮编："), Edit7},
                              {QStringLiteral("地址："), Edit8, false, 3},
                              {QStringLiteral("网址："), Edit9},         {QStringLiteral("邮箱："), Edit10},
                              {QStringLiteral("QQ："), Edit11}};
    if (customer) {
        cells << FieldCell{QStringLiteral("客户区域："), Box_Carea} << FieldCell{QStringLiteral("折扣："), Edit12}
              << FieldCell{QStringLiteral("使用价格："), Box_Useprice};
    } else {
        cells << FieldCell{};   // the rest of the QQ row stays empty
        Box_Carea->hide();
        Edit12->hide();
        Box_Useprice->hide();
    }
    int r = AddFieldRows(g2, GridPanel2, cells, 2, 0, makeLabel);
    AddMemoRow(g2, makeLabel(GridPanel2, QStringLiteral("备注：")), Memo1, r++, 3);
    r = AddFieldRows(g2, GridPanel2,
                     {{customer ? QStringLiteral("外协标志：") : QStringLiteral("客户标志："), CheckBox2},
                      {QStringLiteral("停用标志："), CheckBox1}},
                     2, r, makeLabel);
    g2->setRowStretch(r - 2, 1);
    PageControl1->addTab(GridPanel2, QStringLiteral("基本信息"));
    auto *pageHost = new QWidget(this);
    auto *ph = new QVBoxLayout(pageHost);
    ph->setContentsMargins(12, 0, 12, 6);
    ph->addWidget(PageControl1);
    root->addWidget(pageHost, 1);

    // ---- the category popup ----
    PL_TreeView = new QFrame(this, Qt::Popup);
    PL_TreeView->setObjectName(QStringLiteral("PL_TreeView"));
    PL_TreeView->setFrameShape(QFrame::Box);
    QVBoxLayout *pv = nullptr;
    TreeView1 = AddCategoryPopupTree(PL_TreeView, &pv);
    TreeView1->setExpandsOnDoubleClick(false);
    AID_Tree = NewIndicator(PL_TreeView, "AID_Tree");
    pv->addWidget(AID_Tree, 0, Qt::AlignHCenter);
    QHBoxLayout *pb = AddCategoryPopupButtons(PL_TreeView, pv, &SpBtClear, &SpBtClose);
    pb->addStretch(1);
    pb->addWidget(SpBtClear);
    pb->addWidget(SpBtClose);
    PL_TreeView->resize(260, 300);
    PL_TreeView->hide();
    connect(SpBtClear, &QToolButton::clicked, this, &TPartnerEdit::SpBtClearClick);
    connect(SpBtClose, &QToolButton::clicked, this, &TPartnerEdit::SpBtCloseClick);
    ConnectTreePick(TreeView1, this, [this]() { TakeSelectedCategory(); });

    // ---- bottom: the update log and the buttons ----
    QWidget *bar = nullptr;
    QHBoxLayout *buttons = AddDialogButtonBar(this, root, &bar);
    LB_UpdateLog = new QLabel(bar);
    LB_UpdateLog->setObjectName(QStringLiteral("LB_UpdateLog"));
    LB_UpdateLog->setStyleSheet(QStringLiteral("color:#800000"));
    LB_UpdateLog->hide();
    buttons->addWidget(LB_UpdateLog);
    AID_Label = NewIndicator(bar, "AID_Label");
    buttons->addWidget(AID_Label);
    buttons->addStretch(1);
    AddBarSaveButtons(bar, buttons, BitBtn1, BitBtn2, BitBtn3);
    setFixedSize(640, customer ? 520 : 480);

    // Enter moves along the boxes.
    QList<QWidget *> chain = {Edit1, Edit2, Edit3, Edit4, Box_Goodstype, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11};
    if (customer)
        chain << Box_Carea << Edit12 << Box_Useprice;
    chain << Memo1;
    SetEnterChain(chain, false);

    connect(BitBtn1, &QPushButton::clicked, this, &TPartnerEdit::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TPartnerEdit::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

QString TPartnerEdit::typeTable() const
{
    return m_customer ? QStringLiteral("aa_customertype") : QStringLiteral("aa_providertype");
}
QString TPartnerEdit::typeKey() const
{
    return m_customer ? QStringLiteral("customertypeid") : QStringLiteral("providertypeid");
}
QString TPartnerEdit::typeNameField() const
{
    return m_customer ? QStringLiteral("by_customertype") : QStringLiteral("by_providertype");
}
QString TPartnerEdit::fromText() const
{
    return m_customer ? sFromCustomer : sFromProvider;
}
QString TPartnerEdit::fieldList() const
{
    return m_customer ? sFldCustomer : sFldProvider;
}

void TPartnerEdit::SetCategory(int id, const QString &name)
{
    m_categoryId = id;
    Box_Goodstype->setText(name);
}

void TPartnerEdit::FormShow()
{
    EnableSaveButtons(m_customer ? QStringLiteral("0100903") : QStringLiteral("0101203"),
                      m_customer ? QStringLiteral("0100904") : QStringLiteral("0101204"));
    LoadCategoryTree(this, typeTable(), typeKey(), TreeView1, AID_Tree, [this]() {
        if (!m_customer) {
            // The supplier editor's tree shows its nodes without images.
            for (QTreeWidgetItemIterator it(TreeView1); *it; ++it)
                (*it)->setIcon(0, QIcon());
        }
        emit treeLoaded();
    });
    RecordId = OpenMode != 0 ? TargetKey(QStringLiteral("companyid")) : 0;
    LoadEditRow(
        fromText(), fieldList(), QStringLiteral("companyid"), RecordId,
        [this]() { LoadFields(OpenMode == 0 || FDM_Edit1.isEmpty() ? 0 : 1); }, Edit1, [this]() { emit loaded(); });
    LoadEditLabels(m_customer ? QStringLiteral("客户目录主项") : QStringLiteral("外协目录主项"), AID_Label,
                   {GridPanel1, GridPanel2}, true, [this]() { emit labelsLoaded(); });
}

void TPartnerEdit::LoadFields(int flag)
{
    if (m_customer && Box_Useprice->count() != 9) {
        Box_Useprice->clear();
        Box_Useprice->addItems(PriceRuleNames());
    }
    if (flag == 0) {
        for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11})
            e->clear();
        Memo1->clear();
        if (m_customer) {
            Box_Carea->setText(QString());
            Edit12->setText(QStringLiteral("1"));
            Box_Useprice->setCurrentIndex(0);
        }
        CheckBox1->setChecked(false);
        CheckBox2->setChecked(false);
        SetCategory(PresetTypeId, PresetTypeName);
        LB_UpdateLog->hide();
        return;
    }
    auto text = [this](const char *f) { return FDM_Edit1.value(0, QLatin1String(f)).toString(); };
    Edit1->setText(text("name"));
    Edit2->setText(text("namecode"));
    Edit3->setText(text("tablecode"));
    Edit4->setText(text("phone"));
    SetCategory(FDM_Edit1.value(0, typeKey()).toInt(), FDM_Edit1.value(0, typeNameField()).toString());
    Edit5->setText(text("linkman"));
    Edit6->setText(text("wxcode"));
    Edit7->setText(text("zip"));
    Edit8->setText(text("adr"));
    Edit9->setText(text("url"));
    Edit10->setText(text("e_mail"));
    Edit11->setText(text("qq"));
    if (m_customer) {
        Box_Carea->setText(text("carea_name"));
        Edit12->setText(text("disc"));
        const int up = FDM_Edit1.value(0, QStringLiteral("useprice")).toInt();
        Box_Useprice->setCurrentIndex(up >= 0 && up < 9 ? up : 0);
        CheckBox2->setChecked(FDM_Edit1.value(0, QStringLiteral("providerflag")).toInt() != 0);
    } else {
        CheckBox2->setChecked(FDM_Edit1.value(0, QStringLiteral("customerflag")).toInt() != 0);
    }
    Memo1->setPlainText(text("remark"));
    CheckBox1->setChecked(FDM_Edit1.value(0, QStringLiteral("useflag")).toInt() != 0);
    LB_UpdateLog->setText(text("updateop") + QStringLiteral("最后更新于") + text("updatetime"));
    // A record never saved through this program carries no update mark.
    LB_UpdateLog->setVisible(!text("updatetime").isEmpty() || !text("updateop").isEmpty());
}

void TPartnerEdit::nameLeft()
{
    if (bLower2Upper)
        Edit1->setText(UpperAscii(Edit1->text()));
    FillEmptyMnemonic(Edit1, Edit2);
}

void TPartnerEdit::OpenCategoryPopup()
{
    PL_TreeView->resize(qMax(Box_Goodstype->width(), 240), 300);
    PL_TreeView->move(Box_Goodstype->mapToGlobal(QPoint(0, Box_Goodstype->height())));
    PL_TreeView->show();
    TreeView1->setFocus();
}

void TPartnerEdit::TakeSelectedCategory()
{
    QTreeWidgetItem *item = TreeView1->currentItem();
    if (!item)
        return;
    const NODEDATA d = NodeData(item);
    if (d.id > 0)
        SetCategory(d.id, d.name);
    else
        SetCategory(0, QString());
    PL_TreeView->hide();
    Edit5->setFocus();
}

void TPartnerEdit::SpBtClearClick()
{
    SetCategory(0, QString());
    SpBtCloseClick();
}

void TPartnerEdit::SpBtCloseClick()
{
    PL_TreeView->hide();
    Box_Goodstype->setFocus();
    Box_Goodstype->setCursorPosition(int(Box_Goodstype->text().size()));
}

void TPartnerEdit::EnterLeaves(QWidget *box)
{
    if (box == Edit1)
        nameLeft();
    if (box == Edit4)
        PageControl1->setCurrentWidget(GridPanel2);
}

bool TPartnerEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == Edit1)
            nameLeft();
        else if (watched == Edit2)
            FillEmptyMnemonic(Edit1, Edit2);
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == Box_Goodstype) {
        SetCategory(0, QString());
        return true;
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down
               && watched == Box_Goodstype) {
        OpenCategoryPopup();
        return true;
    }
    return TMasterRecordDialog::eventFilter(watched, event);
}

TPartnerEdit::Input TPartnerEdit::CurrentInput() const
{
    Input in;
    in.name = Edit1->text();
    in.namecode = Edit2->text();
    in.tablecode = Edit3->text();
    in.phone = Edit4->text();
    in.linkman = Edit5->text();
    in.wxcode = Edit6->text();
    in.zip = Edit7->text();
    in.adr = Edit8->text();
    in.url = Edit9->text();
    in.email = Edit10->text();
    in.qq = Edit11->text();
    in.remark = Memo1->toPlainText();
    in.typeId = m_categoryId;
    if (m_customer) {
        in.carea = Box_Carea->text();
        in.disc = Edit12->text().trimmed();
        in.useprice = qMax(0, Box_Useprice->currentIndex());
    }
    in.otherFlag = CheckBox2->isChecked();
    in.useFlag = CheckBox1->isChecked();
    return in;
}

void TPartnerEdit::BitBtn1Click()
{
    SaveMode = 0;
    CheckInput();
}

void TPartnerEdit::BitBtn2Click()
{
    SaveMode = OpenMode + 1;
    CheckInput();
}

QString TPartnerEdit::SavePartner(bool customer, int saveMode, int recordId, const Input &in, const MemTable &loaded,
                                  MemTable &saved)
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString typeKey = customer ? QStringLiteral("customertypeid") : QStringLiteral("providertypeid");
    const QString from = customer ? sFromCustomer : sFromProvider;
    const QString fields = customer ? sFldCustomer : sFldProvider;
    const QString dupCond = CodeDuplicateCondition(QStringLiteral("tablecode"), in.tablecode);
    // The discount as a plain number (the input check has made sure it is one).
    const QString disc = QString::number(in.disc.toDouble(), 'g', 15);

    if (saveMode == 0 || saveMode == 1) {
        QStringList cols, vals;
        auto addText = [&cols, &vals](const char *col, const QString &v) {
            if (!v.isEmpty()) {
                cols << QLatin1String(col);
                vals << SqlQuoted(v);
            }
        };
        addText("name", in.name);
        addText("namecode", in.namecode);
        addText("phone", in.phone);
        addText("linkman", in.linkman);
        if (in.typeId != 0) {
            cols << typeKey;
            vals << QString::number(in.typeId);
        }
        addText("wxcode", in.wxcode);
        addText("zip", in.zip);
        addText("adr", in.adr);
        addText("url", in.url);
        addText("e_mail", in.email);
        addText("qq", in.qq);
        if (customer) {
            addText("carea_name", in.carea);
            cols << QStringLiteral("disc") << QStringLiteral("useprice");
            vals << disc << QString::number(in.useprice);
        }
        addText("remark", in.remark);
        cols << (customer ? QStringLiteral("providerflag") : QStringLiteral("customerflag"))
             << QStringLiteral("useflag") << (customer ? QStringLiteral("customerflag") : QStringLiteral("providerflag"));
        vals << QString::number(in.otherFlag ? 1 : 0) << QString::number(in.useFlag ? 1 : 0) << QStringLiteral("1");
        cols << QStringLiteral("startdate") << QStringLiteral("updatetime") << QStringLiteral("updateop");
        vals << SqlQuoted(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))) << SqlQuoted(now) << SqlQuoted(sOperName);
        int addCode = 0;
        cols << QStringLiteral("tablecode");
        if (in.tablecode.isEmpty())
            addCode = 1;   // the new code is appended to the values by the insert
        else
            vals << SqlQuoted(in.tablecode);
        return InsertRecord(1, &saved, QStringLiteral("aa_company"), cols.join(QLatin1Char(',')),
                            vals.join(QLatin1Char(',')), dupCond,
                            customer ? QStringLiteral("客户编号") : QStringLiteral("外协编号"),
                            QStringLiteral("companyid"), addCode, customer ? 2 : 5, 0, from, fields,
                            WriteGuard{in.right, nullptr});
    }

    auto text = [&loaded](const QString &f) {
        return loaded.isEmpty() ? QString() : loaded.value(0, f).toString();
    };
    auto intOf = [&loaded](const QString &f) { return loaded.isEmpty() ? 0 : loaded.value(0, f).toInt(); };
    QStringList set;
    auto cmpText = [&](const char *col, const QString &v) {
        if (v != text(QLatin1String(col)))
            set << QLatin1String(col) + QLatin1Char('=') + SqlQuoted(v);
    };
    cmpText("name", in.name);
    cmpText("namecode", in.namecode);
    const bool codeChanged = in.tablecode != text(QStringLiteral("tablecode"));
    cmpText("tablecode", in.tablecode);
    cmpText("phone", in.phone);
    cmpText("linkman", in.linkman);
    if (intOf(typeKey) != in.typeId)
        set << typeKey + QLatin1Char('=') + QString::number(in.typeId);
    cmpText("wxcode", in.wxcode);
    cmpText("zip", in.zip);
    cmpText("adr", in.adr);
    cmpText("url", in.url);
    cmpText("e_mail", in.email);
    cmpText("qq", in.qq);
    if (customer) {
        cmpText("carea_name", in.carea);
        if (loaded.isEmpty() || loaded.value(0, QStringLiteral("disc")).toDouble() != in.disc.toDouble()
            || loaded.value(0, QStringLiteral("disc")).isNull())
            set << QStringLiteral("disc=") + disc;
        if (intOf(QStringLiteral("useprice")) != in.useprice)
            set << QStringLiteral("useprice=") + QString::number(in.useprice);
    }
    cmpText("remark", in.remark);
    const QString otherCol = customer ? QStringLiteral("providerflag") : QStringLiteral("customerflag");
    if ((intOf(otherCol) != 0) != in.otherFlag)
        set << otherCol + (in.otherFlag ? QStringLiteral("=1") : QStringLiteral("=0"));
    if ((intOf(QStringLiteral("useflag")) != 0) != in.useFlag)
        set << (in.useFlag ? QStringLiteral("useflag=1") : QStringLiteral("useflag=0"));
    set << QStringLiteral("updatetime=") + SqlQuoted(now) << QStringLiteral("updateop=") + SqlQuoted(sOperName);
    const QString idCond = QStringLiteral("companyid=") + QString::number(recordId);
    return UpdateRecord(1, &saved, QStringLiteral("aa_company"), set.join(QLatin1Char(',')), idCond,
                        codeChanged ? dupCond : NoDuplicateCondition(), idCond, from,
                        QStringLiteral("companyid"), fields, WriteGuard{in.right, nullptr});
}

void TPartnerEdit::CheckInput()
{
    if (IsBusy())
        return;
    if (Edit1->text().trimmed().isEmpty()) {
        ShowInfo(m_customer ? QStringLiteral("客户名称不能为空！") : QStringLiteral("外协名称不能为空！"), this);
        FocusAtEnd(Edit1);
        return;
    }
    if (Edit3->text().trimmed().isEmpty() && SaveMode == 2) {
        ShowInfo(m_customer ? QStringLiteral("客户编号不能为空！") : QStringLiteral("外协编号不能为空！"), this);
        Edit3->setFocus();
        return;
    }
    if (m_customer) {
        bool ok = false;
        Edit12->text().trimmed().toDouble(&ok);
        if (!ok) {
            ShowInfo(QStringLiteral("折扣必须是数字，请重新输入！"), this);
            PageControl1->setCurrentWidget(GridPanel2);
            Edit12->setFocus();
            Edit12->selectAll();
            return;
        }
    }
    Input in = CurrentInput();
    in.right = SaveRight();
    const int mode = SaveMode;
    const int id = RecordId;
    const bool customer = m_customer;
    const MemTable loaded = FDM_Edit1;

    StartEditSave(
        mode, (mode == 2 && TargetView) ? TargetView->currentRow() : -1, Edit1,
        [customer, mode, id, in, loaded](MemTable &saved) {
            return SavePartner(customer, mode, id, in, loaded, saved);
        },
        [this, mode](const MemTable &saved) {
            if (mode == 0) {
                // The next save of this dialog is the insert of another record, also when it
                // was opened on an existing one.
                FDM_Edit1.emptyRows();
                ContinueAdding(OpenMode, RecordId);
            } else {
                FDM_Edit1 = saved;
            }
            emit saveFinished();
        },
        [this]() { LoadFields(0); });
}
