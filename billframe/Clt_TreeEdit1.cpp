#include "Clt_TreeEdit1.h"

#include "core/DataAccess.h"
#include "core/ErrorLog.h"
#include "core/Globals.h"
#include "core/SqlValues.h"
#include "core/TextUtils.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/MasterEditForm.h"
#include "platform/db/WriteFault.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

const QString kAlphabet = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");

} // namespace

QString NextLevelCode(const QString &parentCode, const QString &highest)
{
    if (highest.isEmpty())
        return parentCode + QStringLiteral("01");
    QChar l = highest.at(highest.size() - 1);
    QChar p = highest.size() >= 2 ? highest.at(highest.size() - 2) : QChar('0');
    if (l == QLatin1Char('z') && p == QLatin1Char('z'))
        return QString();
    if (l == QLatin1Char('z')) {
        l = QLatin1Char('0');
        const int pi = int(kAlphabet.indexOf(p));
        p = kAlphabet.at(pi < 0 ? 0 : pi + 1);
    } else {
        const int li = int(kAlphabet.indexOf(l));
        l = kAlphabet.at(li < 0 ? 1 : li + 1);
    }
    return parentCode + p + l;
}

QString AllocateLevelCode(MemTable * /*target*/, const QString &table, const QString &values,
                          const QString &duplicateCondition, const QString &keyField, int parentId,
                          const QString &typedCode, const QString &right)
{
    try {
        vdb::Connection con(sConDefData);
        con.begin();
        RunWriteGuard(con, WriteGuard{right, nullptr});
        QString parentCode;
        QString highest;
        if (parentId == -1) {
            highest = con.scalar(QStringLiteral("select max(levelcode) as mLV from ") + table
                                 + QStringLiteral(" where parentid=-1"))
                          .toString();
        } else {
            parentCode = con.scalar(QStringLiteral("select levelcode from ") + table + QStringLiteral(" where ")
                                    + keyField + QLatin1Char('=') + QString::number(parentId))
                             .toString();
            highest = con.scalar(QStringLiteral("select max(levelcode) as mLV from ") + table
                                 + QStringLiteral(" where levelcode like '") + QuoteSql(parentCode)
                                 + QStringLiteral("__'"))
                          .toString();
        }
        const QString newCode = NextLevelCode(parentCode, highest);
        if (newCode.isEmpty())
            throw CustomException(QStringLiteral("节点溢出！"));
        if (con.scalar(QStringLiteral("select count(") + keyField + QStringLiteral(") as iCnt from ") + table
                       + QStringLiteral(" where ") + duplicateCondition)
                .toLongLong()
            > 0)
            throw CustomException(QStringLiteral("编号重复，请重新输入！"));
        if (parentId > 0
            && con.scalar(QStringLiteral("select count(") + keyField + QStringLiteral(") as iCnt from ") + table
                          + QStringLiteral(" where ") + keyField + QLatin1Char('=') + QString::number(parentId))
                       .toLongLong()
                   == 0)
            throw CustomException(QStringLiteral("您所选择的隶属于(父项)已被其他用户删除，请重新选择！"));
        const QString code = typedCode.isEmpty() ? newCode : typedCode;
        const QString allValues = values + QStringLiteral(",'") + newCode + QStringLiteral("','") + QuoteSql(code)
                                  + QLatin1Char('\'');
        QString msg = SqlInsertValuesProblem(QStringLiteral("name,namecode,parentid,levelcode,tablecode"), allValues);
        if (msg.isEmpty()
            && InsertRecordIn(con, table, QStringLiteral("name,namecode,parentid,levelcode,tablecode"), allValues,
                              duplicateCondition, QString(), keyField, 0, 0, &msg)
                   > 0)
            con.commit();
        return msg;
    } catch (const CustomException &e) {
        return e.text;
    } catch (const std::exception &e) {
        WriteErrorLog(0, -1, 0, QStringLiteral("A_10001"), ExceptionText(e));
        return vdb::withWriteFault(QStringLiteral("保存失败！"), e);
    }
}

TFrm_Clt_TreeEdit1::TFrm_Clt_TreeEdit1(QWidget *owner) : TMasterEditDialog(owner)
{
    UseCloseOnEscape();
    CloseGuard = Guard::None;

    const SmallEditForm form = SetupSmallEditForm(this, QStringLiteral("Frm_Clt_TreeEdit1"), QStringLiteral("分类资料"),
                                                  QMargins(24, 20, 24, 14), 8, 12);
    QWidget *panel = form.panel;
    QGridLayout *grid = form.grid;
    Label4 = SmallFieldLabel(panel, QStringLiteral("名称："), true);
    Label4->setObjectName(QStringLiteral("Label4"));
    Edit1 = MasterLineEdit(panel, "Edit1", 50);
    Edit1->setStyleSheet(QStringLiteral("color:#c00000"));
    Label1 = SmallFieldLabel(panel, QStringLiteral("编号："));
    Label1->setObjectName(QStringLiteral("Label1"));
    Edit2 = MasterLineEdit(panel, "Edit2", 50);
    Label2 = new QLabel(QStringLiteral("(新增时留空，系统自动编号)"), panel);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setStyleSheet(QStringLiteral("color:#808080"));
    grid->addWidget(Label4, 0, 0);
    grid->addWidget(Edit1, 0, 1, 1, 2);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(Edit2, 1, 1);
    grid->addWidget(Label2, 1, 2);
    grid->setColumnStretch(1, 1);
    AddBarSaveFoot(this, form.root, BitBtn1, BitBtn2, BitBtn3);
    setFixedSize(430, 180);

    SetEnterChain({Edit1, Edit2}, true);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_TreeEdit1::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TFrm_Clt_TreeEdit1::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TFrm_Clt_TreeEdit1::BitBtn3Click);
}

void TFrm_Clt_TreeEdit1::FormShow()
{
    QString addRight, modifyRight;
    if (TableName == QLatin1String("aa_goodstype")) {
        addRight = QStringLiteral("0100503");
        modifyRight = QStringLiteral("0100504");
    } else if (TableName == QLatin1String("aa_customertype")) {
        addRight = QStringLiteral("0100803");
        modifyRight = QStringLiteral("0100804");
    } else {
        addRight = QStringLiteral("0101103");
        modifyRight = QStringLiteral("0101104");
    }
    EnableSaveButtons(addRight, modifyRight);
    if (Mode == 2) {
        OldName = Edit1->text();
        OldCode = Edit2->text();
    } else {
        OldName.clear();
        OldCode.clear();
    }
    Cancelled = false;
    FocusAtEnd(Edit1);
}

bool TFrm_Clt_TreeEdit1::SaveCategoryNode()
{
    const QString name = Edit1->text();
    const QString code = Edit2->text();
    if (name.isEmpty()) {
        ShowInfo(QStringLiteral("名称不能为空！"), this);
        Edit1->setFocus();
        return false;
    }
    const QString namecode = PinyinInitials(name);
    if (Mode == 0 || Mode == 1) {
        const QString values = QLatin1Char('\'') + QuoteSql(name) + QStringLiteral("','") + QuoteSql(namecode)
                               + QStringLiteral("',") + QString::number(ParentId);
        const QString dup = CodeDuplicateCondition(QStringLiteral("tablecode"), code);
        const QString msg = AllocateLevelCode(&FDM_Edit1, TableName, values, dup, KeyField, ParentId, code, SaveRight());
        if (!msg.isEmpty()) {
            ShowInfo(msg, this);
            return false;
        }
        Edit1->clear();
        OldName.clear();
        OldCode = code;
        Edit1->setFocus();
        Saved = true;
        return true;
    }
    if (name == OldName && code == OldCode)
        return true;
    QString set;
    if (name != OldName)
        set += QStringLiteral("name='") + QuoteSql(name) + QStringLiteral("',namecode='") + QuoteSql(namecode)
               + QStringLiteral("',");
    set += QStringLiteral("tablecode='") + QuoteSql(code) + QStringLiteral("',");
    set.chop(1);
    const QString dup = code != OldCode ? CodeDuplicateCondition(QStringLiteral("tablecode"), code)
                                        : NoDuplicateCondition();
    const QString idCond = KeyField + QLatin1Char('=') + QString::number(NodeId);
    const QString msg = UpdateRecord(0, &FDM_Edit1, TableName, set, idCond, dup, idCond, TableName, KeyField,
                                     QStringLiteral("*"), WriteGuard{SaveRight(), nullptr});
    if (!msg.isEmpty()) {
        ShowInfo(msg, this);
        return false;
    }
    OldName = name;
    OldCode = code;
    Saved = true;
    return true;
}

void TFrm_Clt_TreeEdit1::BitBtn1Click()
{
    SaveMode = 0;
    SaveCategoryNode();
}

void TFrm_Clt_TreeEdit1::BitBtn2Click()
{
    SaveMode = Mode == 2 ? 2 : 1;
    if (SaveCategoryNode())
        close();
}

void TFrm_Clt_TreeEdit1::BitBtn3Click()
{
    Cancelled = true;
    close();
}

bool TFrm_Clt_TreeEdit1::CanClose()
{
    const bool changed = Edit1->text() != OldName || Edit2->text() != OldCode;
    if (!changed || Cancelled)
        return true;
    const bool saveEnabled = Mode == 0 ? BitBtn1->isEnabled() : BitBtn2->isEnabled();
    if (!saveEnabled)
        return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("询问"), QStringLiteral("当前数据已更改，是否保存？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    const int answer = box.exec();
    if (answer == QMessageBox::Yes)
        return SaveCategoryNode();
    return answer == QMessageBox::No;
}
