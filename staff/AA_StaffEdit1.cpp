#include "AA_StaffEdit1.h"

#include "core/InUse.h"

#include "AA_StaffRights.h"
#include "bills/MasterSave.h"
#include "bills/SaveRequest.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/GridLayouts.h"
#include "core/widgets/ListWindow.h"
#include "core/widgets/MasterEditForm.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "billframe/AA_OneQuery.h"
#include "platform/grid/DataGrid.h"
#include "platform/ui/PopupEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <memory>

using vdb::MemTable;

namespace {

const QString kLayoutName = QStringLiteral("员工目录主项");

QDateEdit *dateBox(QWidget *parent, const char *name)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    d->setMinimumDate(TFrm_AA_StaffEdit1::EmptyDate());
    d->setSpecialValueText(QStringLiteral(" "));
    d->setDate(TFrm_AA_StaffEdit1::EmptyDate());
    return d;
}

QString storedDateText(const MemTable &t, const QString &column)
{
    if (t.isEmpty() || t.recNo() < 0 || t.isNull(column))
        return QString();
    const QVariant v = t.fieldValue(column);
    const QDate d = v.toDate();
    if (d.isValid())
        return d.toString(QStringLiteral("yyyy-MM-dd"));
    return v.toString().left(10);
}

} // namespace

QDate TFrm_AA_StaffEdit1::EmptyDate()
{
    return QDate(1900, 1, 1);
}

void TFrm_AA_StaffEdit1::SetDateBox(QDateEdit *box, const QDate &date)
{
    box->setDate(date.isValid() ? date : EmptyDate());
}

QString TFrm_AA_StaffEdit1::DateBoxText(QDateEdit *box)
{
    const QDate d = box->date();
    if (!d.isValid() || d <= EmptyDate())
        return QString();
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

TFrm_AA_StaffEdit1::TFrm_AA_StaffEdit1(QWidget *owner) : TMasterEditDialog(owner)
{
    EnterPressesButton = false;
    RejectGuard = Guard::None;
    CloseGuard = Guard::None;

    const MasterEditFrame frame = SetupMasterEditDialog(this, QStringLiteral("Frm_AA_StaffEdit1"), QStringLiteral("员工资料"));
    QHBoxLayout *root = frame.root;
    QVBoxLayout *left = frame.left;

    // ---- top panel: name, mnemonic, code, phone ----
    GridPanel1 = frame.panel;
    QGridLayout *g1 = frame.grid;
    Edit1 = MasterLineEdit(GridPanel1, "Edit1", 200);
    Edit2 = MasterLineEdit(GridPanel1, "Edit2", 200);
    Edit3 = MasterLineEdit(GridPanel1, "Edit3", 50);
    Edit3->setToolTip(QStringLiteral("员工编号为空，保存新增时系统自动编号"));
    Edit3->setPlaceholderText(QStringLiteral("员工编号为空，保存新增时系统自动编号"));
    Edit4 = MasterLineEdit(GridPanel1, "Edit4", 100);
    g1->addWidget(MasterFieldLabel(GridPanel1, QStringLiteral("员工姓名：")), 0, 0);
    g1->addWidget(Edit1, 0, 1);
    g1->addWidget(MasterFieldLabel(GridPanel1, QStringLiteral("助记码：")), 0, 2);
    g1->addWidget(Edit2, 0, 3);
    g1->addWidget(MasterFieldLabel(GridPanel1, QStringLiteral("员工编号：")), 1, 0);
    g1->addWidget(Edit3, 1, 1);
    g1->addWidget(MasterFieldLabel(GridPanel1, QStringLiteral("联系电话：")), 1, 2);
    g1->addWidget(Edit4, 1, 3);

    // ---- page control ----
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    TabSheet2 = new QWidget;
    TabSheet2->setObjectName(QStringLiteral("TabSheet2"));
    PageControl1->addTab(TabSheet1, QStringLiteral("基本信息"));
    PageControl1->addTab(TabSheet2, QStringLiteral("权限设置"));
    left->addWidget(PageControl1, 1);

    auto *t1 = new QVBoxLayout(TabSheet1);
    t1->setContentsMargins(6, 6, 6, 6);
    t1->setSpacing(6);
    GridPanel2 = new QWidget(TabSheet1);
    GridPanel2->setObjectName(QStringLiteral("GridPanel2"));
    auto *g2 = new QGridLayout(GridPanel2);
    g2->setContentsMargins(0, 0, 0, 0);
    g2->setHorizontalSpacing(6);
    g2->setVerticalSpacing(6);
    Edit_D1 = dateBox(GridPanel2, "Edit_D1");
    Box_Sex = new QComboBox(GridPanel2);
    Box_Sex->setObjectName(QStringLiteral("Box_Sex"));
    Box_Sex->setEditable(true);
    Box_Sex->addItems({QStringLiteral("男"), QStringLiteral("女"), QStringLiteral("未知")});
    Box_Sex->setCurrentIndex(-1);
    Edit5 = MasterLineEdit(GridPanel2, "Edit5", 50);
    Box_EDU = new QComboBox(GridPanel2);
    Box_EDU->setObjectName(QStringLiteral("Box_EDU"));
    Box_EDU->setEditable(true);
    Edit6 = MasterLineEdit(GridPanel2, "Edit6", 50);
    Edit7 = MasterLineEdit(GridPanel2, "Edit7", 50);
    Edit8 = MasterLineEdit(GridPanel2, "Edit8", 50);
    Box_Department = new vui::PopupEdit(GridPanel2);
    Box_Department->setObjectName(QStringLiteral("Box_Department"));
    Box_Department->setToolTip(QStringLiteral("下拉选择"));
    Box_Department->setTextReadOnly(true);
    Edit_D2 = dateBox(GridPanel2, "Edit_D2");
    Edit_D3 = dateBox(GridPanel2, "Edit_D3");
    Edit9 = MasterLineEdit(GridPanel2, "Edit9", 50);
    Edit10 = MasterLineEdit(GridPanel2, "Edit10", 50);
    Edit11 = MasterLineEdit(GridPanel2, "Edit11", 50);
    Edit12 = MasterLineEdit(GridPanel2, "Edit12", 50);
    Edit13 = MasterLineEdit(GridPanel2, "Edit13", 50);
    Edit14 = MasterLineEdit(GridPanel2, "Edit14", 50);
    Memo1 = new QPlainTextEdit(GridPanel2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setFixedHeight(64);
    const QList<QPair<QString, QWidget *>> cells = {
        {QStringLiteral("出生日期："), Edit_D1}, {QStringLiteral("性别："), Box_Sex},
        {QStringLiteral("籍贯："), Edit5},       {QStringLiteral("学历："), Box_EDU},
        {QStringLiteral("专业："), Edit6},       {QStringLiteral("毕业院校："), Edit7},
        {QStringLiteral("职务："), Edit8},       {QStringLiteral("部门："), Box_Department},
        {QStringLiteral("入职日期："), Edit_D2}, {QStringLiteral("离职日期："), Edit_D3},
        {QStringLiteral("身份证号："), Edit9},   {QStringLiteral("邮编："), Edit10},
        {QStringLiteral("地址："), Edit11},      {QStringLiteral("微信："), Edit12},
        {QStringLiteral("邮箱："), Edit13},      {QStringLiteral("QQ："), Edit14}};
    for (int i = 0; i < cells.size(); ++i) {
        const int r = i / 3, c = (i % 3) * 2;
        g2->addWidget(MasterFieldLabel(GridPanel2, cells[i].first), r, c);
        g2->addWidget(cells[i].second, r, c + 1);
    }
    auto *memoLabel = MasterFieldLabel(GridPanel2, QStringLiteral("备注："));
    memoLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    g2->addWidget(memoLabel, 6, 0);
    g2->addWidget(Memo1, 6, 1, 1, 5);
    for (int c : {1, 3, 5})
        g2->setColumnStretch(c, 1);
    t1->addWidget(GridPanel2);

    auto *flags = new QGroupBox(QStringLiteral("员工标志"), TabSheet1);
    auto *fl = new QHBoxLayout(flags);
    fl->setContentsMargins(8, 4, 8, 4);
    auto check = [flags](const char *name, const QString &text) {
        auto *c = new QCheckBox(text, flags);
        c->setObjectName(QString::fromLatin1(name));
        return c;
    };
    CB_LZ = check("CB_LZ", QStringLiteral("离职标志"));
    CB_SJY = check("CB_SJY", QStringLiteral("设计员标志"));
    CB_YWY = check("CB_YWY", QStringLiteral("业务员标志"));
    CB_GLY = check("CB_GLY", QStringLiteral("管理员标志"));
    CB_SKR = check("CB_SKR", QStringLiteral("收款人标志"));
    CB_FKR = check("CB_FKR", QStringLiteral("付款人标志"));
    for (QCheckBox *c : {CB_LZ, CB_SJY, CB_YWY, CB_GLY, CB_SKR, CB_FKR})
        fl->addWidget(c);
    fl->addStretch(1);
    t1->addWidget(flags);
    t1->addStretch(1);
    LB_UpdateLog = new QLabel(TabSheet1);
    LB_UpdateLog->setObjectName(QStringLiteral("LB_UpdateLog"));
    LB_UpdateLog->setStyleSheet(QStringLiteral("color: #606060;"));
    t1->addWidget(LB_UpdateLog);

    auto *t2 = new QVBoxLayout(TabSheet2);
    t2->setContentsMargins(4, 4, 4, 4);
    StringGrid1 = new TStaffRightsGrid(TabSheet2);
    t2->addWidget(StringGrid1);

    // ---- right panel ----
    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    CB_DL = new QCheckBox(QStringLiteral("登陆标志"), this);
    CB_DL->setObjectName(QStringLiteral("CB_DL"));
    CB_DL->setStyleSheet(QStringLiteral("QCheckBox { color: red; font-weight: bold; }"));
    right->addSpacing(10);
    right->addWidget(CB_DL);
    right->addSpacing(16);
    AddMasterSaveButtons(this, right, BitBtn1, BitBtn2, BitBtn3);
    AID_Right = new TActivityIndicator(this);
    AID_Right->setObjectName(QStringLiteral("AID_Right"));
    AID_Right->hide();
    AID_Label = new TActivityIndicator(this);
    AID_Label->setObjectName(QStringLiteral("AID_Label"));
    AID_Label->hide();
    auto *ind = new QHBoxLayout;
    ind->addWidget(AID_Right);
    ind->addWidget(AID_Label);
    ind->addStretch(1);
    right->addLayout(ind);
    root->addLayout(right);

    // ---- department popup ----
    Frm_AA_OneQuery1 = CreateDictionaryPopup(this, PL_OneQuery);
    AttachDictionaryBox(Frm_AA_OneQuery1, PL_OneQuery, Box_Department, QStringLiteral("aa_department"),
                        QStringLiteral("departmentid"));

    // ---- handlers ----
    connect(BitBtn1, &QPushButton::clicked, this, [this]() {
        SaveMode = 0;
        CheckStaff();
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this]() {
        SaveMode = EditFlag + 1;
        CheckStaff();
    });
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
    FillMnemonicOnLeave(this, Edit1, Edit2);
    connect(Edit9, &QLineEdit::editingFinished, this, [this]() {
        const QString birthday = BirthdayFromIdCard(Edit9->text().trimmed());
        if (!birthday.isEmpty())
            SetDateBox(Edit_D1, QDate::fromString(birthday, QStringLiteral("yyyy-MM-dd")));
    });
    const QList<QWidget *> chain = {Edit1,  Edit2,  Edit3,   Edit4,          Edit_D1, Box_Sex, Edit5,
                                    Box_EDU, Edit6, Edit7,   Edit8,          Box_Department, Edit_D2, Edit_D3,
                                    Edit9,  Edit10, Edit11,  Edit12,         Edit13,  Edit14,  Memo1};
    for (int i = 0; i < chain.size(); ++i) {
        chain[i]->setProperty("enterNext", i + 1 < chain.size() ? QVariant::fromValue<QObject *>(chain[i + 1])
                                                                 : QVariant());
        if (chain[i] != Memo1)
            chain[i]->installEventFilter(this);
        if (auto *cb = qobject_cast<QComboBox *>(chain[i]); cb && cb->lineEdit())
            cb->lineEdit()->installEventFilter(this);
        if (auto *pe = qobject_cast<vui::PopupEdit *>(chain[i]))
            pe->lineEdit()->installEventFilter(this);
    }
}

bool TFrm_AA_StaffEdit1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *ke = static_cast<QKeyEvent *>(event);
        QObject *w = watched;
        if (qobject_cast<QLineEdit *>(w) && (qobject_cast<QComboBox *>(w->parent()) || w->parent() == Box_Department))
            w = w->parent();
        if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
            auto *next = qobject_cast<QWidget *>(w->property("enterNext").value<QObject *>());
            if (next) {
                if (w == Edit4)
                    PageControl1->setCurrentWidget(TabSheet1);
                next->setFocus();
                return true;
            }
        }
    }
    return TMasterEditDialog::eventFilter(watched, event);
}

bool TFrm_AA_StaffEdit1::RightsTabVisible() const
{
    return PageControl1->isTabVisible(1);
}

void TFrm_AA_StaffEdit1::FormShow()
{
    BitBtn1->setEnabled(HasRight(QStringLiteral("0100403")));
    BitBtn2->setEnabled(HasRight(QStringLiteral("0100404")));
    Box_EDU->clear();
    Box_EDU->addItems({QStringLiteral("小学"), QStringLiteral("中学"), QStringLiteral("高中"), QStringLiteral("技校"),
                       QStringLiteral("中专"), QStringLiteral("大专"), QStringLiteral("本科"), QStringLiteral("硕士"),
                       QStringLiteral("博士"), QStringLiteral("其它")});
    Box_EDU->setCurrentIndex(-1);
    StaffId = 0;
    if (EditFlag == 1 && TargetView && TargetView->table() && TargetView->currentRow() >= 0)
        StaffId = int(TargetView->table()->value(TargetView->currentRow(), QStringLiteral("staffid")).toLongLong());
    // HasRight passes administrators: without the rights right nobody else sees the matrix.
    if (!HasRight(QStringLiteral("0103603"))) {
        CB_GLY->setEnabled(false);
        PageControl1->setTabVisible(1, false);
    }
    startLoaders();
}

void TFrm_AA_StaffEdit1::loaderDone()
{
    if (--m_loadersRunning == 0)
        emit loaded();
}

void TFrm_AA_StaffEdit1::startLoaders()
{
    m_loadersRunning = 3;
    const int staffId = StaffId;
    const int editFlag = EditFlag;

    // The record.
    StartWorker(this, [this, staffId, editFlag]() {
        RunBusyTask(
            this, [this](bool b, const QString &t, int) { SetBusyShared(this, b, t); }, sWaitLoad, 0,
            [this, staffId, editFlag]() {
                MemTable rec;
                RunQuery(rec, qmOrdered, QStringLiteral("aa_staff a"), QStringLiteral("*"), QStringLiteral("staffid asc"),
                         0, QString(), 1, QStringLiteral("staffid=?"), {staffId});
                Synchronize(this, [&]() {
                    FDM_Edit1 = rec;
                    FDM_Edit1.first();
                    FillStaffFields(editFlag);
                });
                return QString();
            });
        Synchronize(this, [this]() {
            Edit1->setFocus();
            Edit1->setCursorPosition(int(Edit1->text().size()));
            loaderDone();
        });
    });

    // The rights.
    StringGrid1->InitRightGrid();
    SetIndicatorBusy(AID_Right, true);
    StartWorker(this, [this, staffId]() {
        auto rights = std::make_shared<MemTable>();
        bool ok = false;
        try {
            ok = TStaffRightsGrid::LoadRightMarks(staffId, *rights);
        } catch (...) {
            ok = false;
        }
        Synchronize(this, [this, rights, ok]() {
            FDM_Right = *rights;
            FDM_Right.setLogChanges(true);
            if (ok)
                StringGrid1->FillRightGrid(FDM_Right);
            SetIndicatorBusy(AID_Right, false);
            loaderDone();
        });
    });

    // The label captions.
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
            loaderDone();
        });
    });
}

void TFrm_AA_StaffEdit1::FillStaffFields(int flag)
{
    if (flag == 1) {
        if (FDM_Edit1.isEmpty())
            return;
        const MemTable &t = FDM_Edit1;
        auto text = [&t](const char *c) { return t.asString(QString::fromLatin1(c)); };
        Edit1->setText(text("name"));
        Edit2->setText(text("namecode"));
        Edit3->setText(text("tablecode"));
        Edit4->setText(text("phone"));
        Box_Sex->setCurrentText(text("sex"));
        Edit5->setText(text("place"));
        Box_EDU->setCurrentText(text("education"));
        Edit6->setText(text("professional"));
        Edit7->setText(text("school"));
        Edit8->setText(text("job"));
        Box_Department->setText(text("department_name"));
        Box_Department->setTag(0);
        Edit9->setText(text("idcard"));
        Edit10->setText(text("zip"));
        Edit11->setText(text("adr"));
        Edit12->setText(text("wxcode"));
        Edit13->setText(text("e_mail"));
        Edit14->setText(text("qq"));
        Memo1->setPlainText(text("remark"));
        const QList<QPair<QDateEdit *, QString>> dates = {
            {Edit_D1, QStringLiteral("birthday")}, {Edit_D2, QStringLiteral("entrydate")}, {Edit_D3, QStringLiteral("leavedate")}};
        for (const auto &d : dates) {
            const QString s = storedDateText(t, d.second);
            if (!s.isEmpty())
                SetDateBox(d.first, QDate::fromString(s, QStringLiteral("yyyy-MM-dd")));
        }
        CB_LZ->setChecked(t.asBool(QStringLiteral("useflag")));
        CB_DL->setChecked(t.asBool(QStringLiteral("loginflag")));
        CB_SJY->setChecked(t.asBool(QStringLiteral("sjy_flag")));
        CB_YWY->setChecked(t.asBool(QStringLiteral("ywy_flag")));
        CB_GLY->setChecked(t.asBool(QStringLiteral("gly_flag")));
        CB_SKR->setChecked(t.asBool(QStringLiteral("sk_flag")));
        CB_FKR->setChecked(t.asBool(QStringLiteral("fk_flag")));
        LB_UpdateLog->setText(text("updateop") + QStringLiteral("最后更新于") + text("updatetime"));
        LB_UpdateLog->show();
        return;
    }
    StaffId = 0;
    for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10, Edit11, Edit12, Edit13, Edit14})
        e->clear();
    Box_Sex->setCurrentIndex(-1);
    Box_Sex->clearEditText();
    Box_EDU->setCurrentIndex(-1);
    Box_EDU->clearEditText();
    Memo1->clear();
    Box_Department->setText(PresetDepartment);
    Box_Department->setTag(0);
    for (QDateEdit *d : {Edit_D1, Edit_D2, Edit_D3})
        SetDateBox(d, QDate());
    CB_DL->setChecked(true);
    CB_SKR->setChecked(true);
    for (QCheckBox *c : {CB_LZ, CB_SJY, CB_YWY, CB_GLY, CB_FKR})
        c->setChecked(false);
    LB_UpdateLog->hide();
}

void TFrm_AA_StaffEdit1::CheckStaff()
{
    if (Edit1->text().trimmed().isEmpty()) {
        ShowInfo(QStringLiteral("员工姓名不能为空！"), this);
        Edit1->setFocus();
        return;
    }
    if (Edit3->text().trimmed().isEmpty() && SaveMode == 2) {
        ShowInfo(QStringLiteral("员工编号不能为空！"), this);
        Edit3->setFocus();
        return;
    }
    if (SaveMode == 2) {
        int editedId = StaffId;
        if (TargetView && TargetView->table() && TargetView->currentRow() >= 0)
            editedId = int(TargetView->table()->value(TargetView->currentRow(), QStringLiteral("staffid")).toLongLong());
        const QString lastAdmin = StaffEditRefusal(editedId, CB_DL->isChecked(), CB_GLY->isChecked());
        if (!lastAdmin.isEmpty()) {
            ShowInfo(lastAdmin, this);
            return;
        }
    }
    auto request = std::make_shared<SaveRequest>();
    int staffId = 0;
    const QString refusal = BuildSaveRequest(*request, staffId);
    if (!refusal.isEmpty()) {
        ShowInfo(refusal, this);
        Edit1->setFocus();
        return;
    }
    const int mode = SaveMode;
    SaveEditRequest req = EditRequest(mode);
    req.targetRow = TargetView ? TargetView->currentRow() : -1;
    req.firstEdit = Edit1;
    req.save = [request, mode, staffId](MemTable &saved) -> QString {
        int id = 0;
        const QString msg = ExecMasterSave(*request, mode, staffId, id);
        if (!msg.isEmpty())
            return msg;
        RunQuery(saved, qmOrdered, QStringLiteral("aa_staff a"), QStringLiteral("*"), QStringLiteral("staffid asc"), 0,
                 QString(), 1, QStringLiteral("staffid=?"), {id});
        return QString();
    };
    req.afterSave = [this](const MemTable &saved) {
        FDM_Edit1 = saved;
        FDM_Edit1.first();
        if (!saved.isEmpty())
            StaffId = int(saved.value(0, QStringLiteral("staffid")).toLongLong());
        if (SaveMode != 0) {
            LB_UpdateLog->setText(FDM_Edit1.asString(QStringLiteral("updateop")) + QStringLiteral("最后更新于")
                                  + FDM_Edit1.asString(QStringLiteral("updatetime")));
        }
        emit saveDone();
    };
    req.clearForNew = [this]() {
        // From here on the editor adds members: a later 保存退出 inserts too, and the next
        // member starts with an empty rights matrix and an empty change log.
        EditFlag = 0;
        StaffId = 0;
        FillStaffFields(0);
        FDM_Edit1.emptyRows();
        FDM_Right.emptyRows();
        StringGrid1->InitRightGrid();
    };
    SaveEditWorker(req);
}

QString TFrm_AA_StaffEdit1::BuildSaveRequest(SaveRequest &request, int &staffId)
{
    // The marks changed in the matrix go into the rights table first; its change log travels
    // with the record.
    if (StringGrid1->HasRightChanges())
        StringGrid1->ApplyRightChanges(FDM_Right);

    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString code = Edit3->text();
    struct TextCol {
        const char *column;
        QString value;
    };
    const QList<TextCol> texts = {
        {"name", Edit1->text()},          {"namecode", Edit2->text()},      {"tablecode", Edit3->text()},
        {"phone", Edit4->text()},         {"birthday", DateBoxText(Edit_D1)}, {"sex", Box_Sex->currentText()},
        {"place", Edit5->text()},         {"education", Box_EDU->currentText()}, {"professional", Edit6->text()},
        {"school", Edit7->text()},        {"job", Edit8->text()},           {"department_name", Box_Department->text()},
        {"entrydate", DateBoxText(Edit_D2)}, {"leavedate", DateBoxText(Edit_D3)}, {"idcard", Edit9->text()},
        {"zip", Edit10->text()},          {"adr", Edit11->text()},          {"wxcode", Edit12->text()},
        {"e_mail", Edit13->text()},       {"qq", Edit14->text()},           {"remark", Memo1->toPlainText()}};
    const QList<QPair<const char *, bool>> flags = {
        {"useflag", CB_LZ->isChecked()},  {"loginflag", CB_DL->isChecked()}, {"sjy_flag", CB_SJY->isChecked()},
        {"sk_flag", CB_SKR->isChecked()}, {"fk_flag", CB_FKR->isChecked()}, {"ywy_flag", CB_YWY->isChecked()},
        {"gly_flag", CB_GLY->isChecked()}};
    auto isDate = [](const char *c) {
        return qstrcmp(c, "birthday") == 0 || qstrcmp(c, "entrydate") == 0 || qstrcmp(c, "leavedate") == 0;
    };

    QString fldname, content, checkfld;
    int updateflag = 1;
    if (SaveMode == 2) {
        updateflag = 2;
        staffId = StaffId;
        if (TargetView && TargetView->table() && TargetView->currentRow() >= 0)
            staffId = int(TargetView->table()->value(TargetView->currentRow(), QStringLiteral("staffid")).toLongLong());
        const bool haveStored = !FDM_Edit1.isEmpty() && FDM_Edit1.recNo() >= 0;
        bool codeChanged = false;
        QString set;
        for (const TextCol &t : texts) {
            const QString col = QString::fromLatin1(t.column);
            const QString stored = !haveStored ? QString()
                                   : isDate(t.column) ? storedDateText(FDM_Edit1, col)
                                                      : FDM_Edit1.asString(col);
            if (stored == t.value)
                continue;
            if (col == QLatin1String("tablecode"))
                codeChanged = true;
            if (isDate(t.column) && t.value.isEmpty())
                set += col + QStringLiteral("=null,");
            else
                set += col + QStringLiteral("=") + SqlQuoted(t.value) + QStringLiteral(",");
        }
        for (const auto &f : flags) {
            const QString col = QString::fromLatin1(f.first);
            const bool stored = haveStored && FDM_Edit1.asBool(col);
            if (stored != f.second)
                set += col + (f.second ? QStringLiteral("=1,") : QStringLiteral("=0,"));
        }
        set += QStringLiteral("updatetime='") + now + QStringLiteral("',updateop=") + SqlQuoted(sOperName);
        content = set;
        checkfld = codeChanged && !code.isEmpty()
                       ? CodeDuplicateCondition(QStringLiteral("tablecode"), code) + QStringLiteral(" and staffid<>")
                             + QString::number(staffId)
                       : NoDuplicateCondition();
    } else {
        staffId = 0;
        for (const TextCol &t : texts) {
            if (qstrcmp(t.column, "tablecode") == 0 || t.value.isEmpty())
                continue;
            fldname += QString::fromLatin1(t.column) + QStringLiteral(",");
            content += SqlQuoted(t.value) + QStringLiteral(",");
        }
        for (const auto &f : flags) {
            fldname += QString::fromLatin1(f.first) + QStringLiteral(",");
            content += f.second ? QStringLiteral("1,") : QStringLiteral("0,");
        }
        fldname += QStringLiteral("startdate,updatetime,updateop");
        content += SqlQuoted(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))) + QStringLiteral(",") + SqlQuoted(now)
                   + QStringLiteral(",") + SqlQuoted(sOperName);
        // An empty code is numbered by the save: there is nothing to compare yet.
        checkfld = CodeDuplicateCondition(QStringLiteral("tablecode"), code);
    }
    request.setMaster(0, 201, updateflag, QStringLiteral("aa_staff"), fldname, content, QStringLiteral("staffid"),
                      staffId, code, 3, 1, checkfld);
    ClearSaveRequest(request);
    // A member opened for editing and saved as a new one gets a copy of the rights shown; the
    // member it was opened for keeps its own.
    AddDetailTable(FDM_Right, request, 0, QStringLiteral("xt_authoritydetail"), QStringLiteral("authoritydetailid"),
                   SaveMode != 2 && EditFlag == 1 ? DetailRows::AllAsNew : DetailRows::Changes);
    return QString();
}
