#include "AA_StaffEdit1.h"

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

bool isDateColumn(const char *column)
{
    return qstrcmp(column, "birthday") == 0 || qstrcmp(column, "entrydate") == 0 || qstrcmp(column, "leavedate") == 0;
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

TFrm_AA_StaffEdit1::TFrm_AA_StaffEdit1(QWidget *owner) : TMasterRecordDialog(owner)
{
    UseFreeClose();
    const MasterEditFrame frame = SetupMasterEditDialog(this, QStringLiteral("Frm_AA_StaffEdit1"), QStringLiteral("员工资料"));

    // ---- top panel: name, mnemonic, code, phone ----
    GridPanel1 = frame.panel;
    MasterNameBoxes(GridPanel1, &Edit1, &Edit2, &Edit3, QStringLiteral("员工编号为空，保存新增时系统自动编号"));
    Edit4 = MasterLineEdit(GridPanel1, "Edit4", 100);
    AddFieldRows(frame.grid, GridPanel1,
                 {{QStringLiteral("员工姓名："), Edit1}, {QStringLiteral("助记码："), Edit2},
                  {QStringLiteral("员工编号："), Edit3}, {QStringLiteral("联系电话："), Edit4}},
                 2);

    // ---- page control ----
    PageControl1 = AddMasterPages(this, frame, {QStringLiteral("基本信息"), QStringLiteral("权限设置")}, {&TabSheet1, &TabSheet2});
    QVBoxLayout *t1 = nullptr;
    QGridLayout *g2 = AddPageFieldPanel(TabSheet1, 6, &t1, &GridPanel2);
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
    MasterLineEdits(GridPanel2, 50, {{&Edit6, "Edit6"}, {&Edit7, "Edit7"}, {&Edit8, "Edit8"}});
    Box_Department = new vui::PopupEdit(GridPanel2);
    Box_Department->setObjectName(QStringLiteral("Box_Department"));
    Box_Department->setToolTip(QStringLiteral("下拉选择"));
    Box_Department->setTextReadOnly(true);
    Edit_D2 = dateBox(GridPanel2, "Edit_D2");
    Edit_D3 = dateBox(GridPanel2, "Edit_D3");
    MasterLineEdits(GridPanel2, 50,
                    {{&Edit9, "Edit9"}, {&Edit10, "Edit10"}, {&Edit11, "Edit11"}, {&Edit12, "Edit12"},
                     {&Edit13, "Edit13"}, {&Edit14, "Edit14"}});
    Memo1 = MasterMemo(GridPanel2, 64);
    AddFieldRows(g2, GridPanel2,
                 {{QStringLiteral("出生日期："), Edit_D1}, {QStringLiteral("性别："), Box_Sex},
                  {QStringLiteral("籍贯："), Edit5},       {QStringLiteral("学历："), Box_EDU},
                  {QStringLiteral("专业："), Edit6},       {QStringLiteral("毕业院校："), Edit7},
                  {QStringLiteral("职务："), Edit8},       {QStringLiteral("部门："), Box_Department},
                  {QStringLiteral("入职日期："), Edit_D2}, {QStringLiteral("离职日期："), Edit_D3},
                  {QStringLiteral("身份证号："), Edit9},   {QStringLiteral("邮编："), Edit10},
                  {QStringLiteral("地址："), Edit11},      {QStringLiteral("微信："), Edit12},
                  {QStringLiteral("邮箱："), Edit13},      {QStringLiteral("QQ："), Edit14}},
                 3);
    AddMemoRow(g2, MasterFieldLabel(GridPanel2, QStringLiteral("备注：")), Memo1, 6, 5);

    auto *flags = new QGroupBox(QStringLiteral("员工标志"), TabSheet1);
    auto *fl = new QHBoxLayout(flags);
    fl->setContentsMargins(8, 4, 8, 4);
    CB_LZ = MasterCheckBox(flags, "CB_LZ", QStringLiteral("离职标志"));
    CB_SJY = MasterCheckBox(flags, "CB_SJY", QStringLiteral("设计员标志"));
    CB_YWY = MasterCheckBox(flags, "CB_YWY", QStringLiteral("业务员标志"));
    CB_GLY = MasterCheckBox(flags, "CB_GLY", QStringLiteral("管理员标志"));
    CB_SKR = MasterCheckBox(flags, "CB_SKR", QStringLiteral("收款人标志"));
    CB_FKR = MasterCheckBox(flags, "CB_FKR", QStringLiteral("付款人标志"));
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
    QVBoxLayout *right = AddMasterRightColumn(frame);
    CB_DL = MasterCheckBox(this, "CB_DL", QStringLiteral("登陆标志"));
    CB_DL->setStyleSheet(QStringLiteral("QCheckBox { color: red; font-weight: bold; }"));
    right->addWidget(CB_DL);
    right->addSpacing(16);
    AddMasterSaveButtons(this, right, BitBtn1, BitBtn2, BitBtn3);
    AddIndicatorRow(this, right, {{&AID_Right, "AID_Right"}, {&AID_Label, "AID_Label"}});

    // ---- department popup ----
    Frm_AA_OneQuery1 = CreateDictionaryPopup(this, PL_OneQuery);
    AttachDictionaryBox(Frm_AA_OneQuery1, PL_OneQuery, Box_Department, QStringLiteral("aa_department"),
                        QStringLiteral("departmentid"));

    // ---- handlers ----
    ConnectSaveButtons(&EditFlag, [this]() { CheckStaff(); });
    FillMnemonicOnLeave(this, Edit1, Edit2);
    connect(Edit9, &QLineEdit::editingFinished, this, [this]() {
        const QString birthday = BirthdayFromIdCard(Edit9->text().trimmed());
        if (!birthday.isEmpty())
            SetDateBox(Edit_D1, QDate::fromString(birthday, QStringLiteral("yyyy-MM-dd")));
    });
    SetEnterChain({Edit1,   Edit2, Edit3, Edit4, Edit_D1,        Box_Sex, Edit5,  Box_EDU, Edit6,  Edit7,  Edit8,
                   Box_Department, Edit_D2, Edit_D3, Edit9, Edit10, Edit11, Edit12, Edit13, Edit14, Memo1},
                  false);
}

void TFrm_AA_StaffEdit1::EnterLeaves(QWidget *box)
{
    if (box == Edit4)
        PageControl1->setCurrentWidget(TabSheet1);
}

bool TFrm_AA_StaffEdit1::RightsTabVisible() const
{
    return PageControl1->isTabVisible(1);
}

void TFrm_AA_StaffEdit1::FormShow()
{
    EnableSaveButtons(QStringLiteral("0100403"), QStringLiteral("0100404"));
    Box_EDU->clear();
    Box_EDU->addItems({QStringLiteral("小学"), QStringLiteral("中学"), QStringLiteral("高中"), QStringLiteral("技校"),
                       QStringLiteral("中专"), QStringLiteral("大专"), QStringLiteral("本科"), QStringLiteral("硕士"),
                       QStringLiteral("博士"), QStringLiteral("其它")});
    Box_EDU->setCurrentIndex(-1);
    StaffId = EditFlag == 1 ? TargetKey(QStringLiteral("staffid")) : 0;
    // HasRight passes administrators: without the rights right nobody else sees the matrix.
    if (!HasRight(QStringLiteral("0103603"))) {
        CB_GLY->setEnabled(false);
        PageControl1->setTabVisible(1, false);
    }
    startLoaders();
}

void TFrm_AA_StaffEdit1::startLoaders()
{
    StartLoads(3);
    const int staffId = StaffId;
    const int editFlag = EditFlag;
    LoadEditRow(
        QStringLiteral("aa_staff a"), QStringLiteral("*"), QStringLiteral("staffid"), staffId,
        [this, editFlag]() { FillStaffFields(editFlag); }, Edit1, [this]() { LoadDone(); });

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
            LoadDone();
        });
    });

    LoadEditLabels(kLayoutName, AID_Label, {GridPanel1, GridPanel2}, false, [this]() { LoadDone(); });
}

void TFrm_AA_StaffEdit1::FillStaffFields(int flag)
{
    if (flag == 1) {
        if (FDM_Edit1.isEmpty())
            return;
        const MemTable &t = FDM_Edit1;
        auto text = [&t](const char *c) { return t.asString(QString::fromLatin1(c)); };
        ShowColumns({{Edit1, "name"},          {Edit2, "namecode"}, {Edit3, "tablecode"}, {Edit4, "phone"},
                     {Edit5, "place"},         {Edit6, "professional"}, {Edit7, "school"}, {Edit8, "job"},
                     {Edit9, "idcard"},        {Edit10, "zip"},     {Edit11, "adr"},      {Edit12, "wxcode"},
                     {Edit13, "e_mail"},       {Edit14, "qq"}});
        Box_Sex->setCurrentText(text("sex"));
        Box_EDU->setCurrentText(text("education"));
        Box_Department->setText(text("department_name"));
        Box_Department->setTag(0);
        Memo1->setPlainText(text("remark"));
        const QList<QPair<QDateEdit *, QString>> dates = {
            {Edit_D1, QStringLiteral("birthday")}, {Edit_D2, QStringLiteral("entrydate")}, {Edit_D3, QStringLiteral("leavedate")}};
        for (const auto &d : dates) {
            const QString s = StoredDateText(t, d.second);
            if (!s.isEmpty())
                SetDateBox(d.first, QDate::fromString(s, QStringLiteral("yyyy-MM-dd")));
        }
        ShowFlags({{CB_LZ, "useflag"},   {CB_DL, "loginflag"}, {CB_SJY, "sjy_flag"}, {CB_YWY, "ywy_flag"},
                   {CB_GLY, "gly_flag"}, {CB_SKR, "sk_flag"},   {CB_FKR, "fk_flag"}});
        LB_UpdateLog->setText(UpdateMark());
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
    auto request = std::make_shared<SaveRequest>();
    int staffId = 0;
    BuildSaveRequest(*request, staffId);
    request->setRight(SaveRight());
    const int mode = SaveMode;
    // The save itself keeps the rules of the staff (the last member who can log in as
    // administrator, the right to give rights, a department that still exists): no other
    // program can change the staff while it tests them.
    StartEditSave(
        mode, TargetView ? TargetView->currentRow() : -1, Edit1,
        [request, mode, staffId](MemTable &saved) {
            return ExecMasterSave(*request, mode, staffId, QStringLiteral("aa_staff a"), QStringLiteral("*"),
                                  QStringLiteral("staffid"), saved);
        },
        [this](const MemTable &saved) {
            KeepSavedRow(saved, QStringLiteral("staffid"), StaffId);
            if (SaveMode != 0)
                LB_UpdateLog->setText(UpdateMark());
            emit saveDone();
        },
        [this]() {
            // The next member starts with an empty rights matrix and an empty change log.
            ContinueAdding(EditFlag, StaffId);
            FillStaffFields(0);
            FDM_Edit1.emptyRows();
            FDM_Right.emptyRows();
            StringGrid1->InitRightGrid();
        });
}

void TFrm_AA_StaffEdit1::BuildSaveRequest(SaveRequest &request, int &staffId)
{
    // The marks changed in the matrix go into the rights table first; its change log travels
    // with the record.
    if (StringGrid1->HasRightChanges())
        StringGrid1->ApplyRightChanges(FDM_Right);

    staffId = SaveMode == 2 ? EditedKey(QStringLiteral("staffid"), StaffId) : 0;
    MasterColumns c(SaveMode == 2, FDM_Edit1);
    c.names(Edit1->text(), Edit2->text(), Edit3->text());
    const QList<QPair<const char *, QString>> texts = {
        {"phone", Edit4->text()},           {"birthday", DateBoxText(Edit_D1)},  {"sex", Box_Sex->currentText()},
        {"place", Edit5->text()},           {"education", Box_EDU->currentText()}, {"professional", Edit6->text()},
        {"school", Edit7->text()},          {"job", Edit8->text()},               {"department_name", Box_Department->text()},
        {"entrydate", DateBoxText(Edit_D2)}, {"leavedate", DateBoxText(Edit_D3)}, {"idcard", Edit9->text()},
        {"zip", Edit10->text()},            {"adr", Edit11->text()},              {"wxcode", Edit12->text()},
        {"e_mail", Edit13->text()},         {"qq", Edit14->text()},               {"remark", Memo1->toPlainText()}};
    for (const auto &t : texts) {
        if (isDateColumn(t.first))
            c.date(t.first, t.second);
        else
            c.text(t.first, t.second);
    }
    const QList<QPair<const char *, QCheckBox *>> flags = {
        {"useflag", CB_LZ},  {"loginflag", CB_DL}, {"sjy_flag", CB_SJY}, {"sk_flag", CB_SKR},
        {"fk_flag", CB_FKR}, {"ywy_flag", CB_YWY}, {"gly_flag", CB_GLY}};
    for (const auto &f : flags)
        c.flag(f.first, f.second->isChecked());
    c.setMaster(request, 201, QStringLiteral("aa_staff"), QStringLiteral("staffid"), staffId, 3, 1);
    // A member opened for editing and saved as a new one gets a copy of the rights shown; the
    // member it was opened for keeps its own. Without the rights tab no right is shown, and
    // none is given.
    AddDetailTable(FDM_Right, request, 0, QStringLiteral("xt_authoritydetail"), QStringLiteral("authoritydetailid"),
                   SaveMode != 2 && EditFlag == 1 && RightsTabVisible() ? DetailRows::AllAsNew : DetailRows::Changes);
}
