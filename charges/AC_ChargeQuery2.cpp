#include "AC_ChargeQuery2.h"

#include "AC_ChargeEdit1.h"
#include "AC_ChargeEdit2.h"
#include "ChargeData.h"
#include "ChargeLists.h"
#include "bills/BillStates.h"
#include "bills/PrintEngine.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/DateQuickFilters.h"
#include "core/widgets/GridColumns.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QAction>
#include <QBoxLayout>
#include <QGridLayout>
#include <QMenu>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QStyle>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

const QString kMenuPath = QStringLiteral("员工目录->员工资料->收付款查询");

QRadioButton *radio(QWidget *parent, const QString &name, const QString &text)
{
    auto *r = new QRadioButton(text, parent);
    r->setObjectName(name);
    return r;
}

} // namespace

TFrm_AC_ChargeQuery2::TFrm_AC_ChargeQuery2(QWidget *owner) : TListWindow(owner)
{
    setObjectName(QStringLiteral("Frm_AC_ChargeQuery2"));
    setWindowTitle(QStringLiteral("收付款查询"));
    Cfg.layoutName = QStringLiteral("收付款查询主项");
    Cfg.fromText = sFromCharge;
    Cfg.fieldList = sFldCharge;
    Cfg.orderBy = QStringLiteral("chargeid desc");
    Cfg.descending = 1;
    Cfg.keyColumn = QStringLiteral("chargeid");
    Cfg.exportRight = QStringLiteral("0102206");
    Cfg.rightMenuPath = QStringLiteral("基础数据->员工资料->收付款查询");
    Cfg.dateColumn = QStringLiteral("a.billdate");
    Cfg.build.decorate = [](vgrid::GridColumn &column, const MemTable &, int) { DecorateBillStates(column); };

    QVector<ListSearchItem> items = BillSearchItems({QStringLiteral("a.referbillcode")});
    items += {{QStringLiteral("按收付款项目查询"), LikeAnyColumn({QStringLiteral("a.jskm_name")})},
              {QStringLiteral("按收款人查询"), LikeAnyColumn({QStringLiteral("a.skr_name")})},
              {QStringLiteral("按收付款方式查询"), LikeAnyColumn({QStringLiteral("a.skfs_name")})},
              {QStringLiteral("按发票资料查询"), LikeAnyColumn({QStringLiteral("a.fplb_name"), QStringLiteral("a.fplb_no")})},
              {QStringLiteral("按单据备注查询"), LikeAnyColumn({QStringLiteral("a.m_remark")})},
              {QStringLiteral("按引用单号查询"), LikeAnyColumn({QStringLiteral("a.referbillcode")})},
              {QStringLiteral("显示全部"), QString()}};
    SetLiteralSearch(this, items);

    // ---- left: the date tree, the state and kind buttons ----
    auto *page = new QWidget;
    auto *pl = new QVBoxLayout(page);
    pl->setContentsMargins(2, 2, 2, 2);
    DateTree = NewDateFilterTree(page);
    DateTree->setObjectName(QStringLiteral("TreeView1"));
    pl->addWidget(DateTree, 1);
    auto *radios = new QGridLayout;
    RadioButton4 = radio(page, QStringLiteral("RadioButton4"), QStringLiteral("全部"));
    RadioButton5 = radio(page, QStringLiteral("RadioButton5"), QStringLiteral("待审核"));
    RadioButton6 = radio(page, QStringLiteral("RadioButton6"), QStringLiteral("已审核"));
    RadioButton1 = radio(page, QStringLiteral("RadioButton1"), QStringLiteral("全部"));
    RadioButton2 = radio(page, QStringLiteral("RadioButton2"), QStringLiteral("收款"));
    RadioButton3 = radio(page, QStringLiteral("RadioButton3"), QStringLiteral("付款"));
    QPalette red = RadioButton5->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    RadioButton5->setPalette(red);
    auto *stateGroup = new QWidget(page);
    auto *kindGroup = new QWidget(page);
    auto *sl = new QHBoxLayout(stateGroup);
    auto *kl = new QHBoxLayout(kindGroup);
    sl->setContentsMargins(0, 0, 0, 0);
    kl->setContentsMargins(0, 0, 0, 0);
    for (QRadioButton *r : {RadioButton4, RadioButton5, RadioButton6}) {
        r->setParent(stateGroup);
        sl->addWidget(r);
    }
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3}) {
        r->setParent(kindGroup);
        kl->addWidget(r);
    }
    radios->addWidget(stateGroup, 0, 0);
    radios->addWidget(kindGroup, 1, 0);
    pl->addLayout(radios);
    RadioButton4->setChecked(true);
    RadioButton1->setChecked(true);
    for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3, RadioButton4, RadioButton5, RadioButton6})
        connect(r, &QRadioButton::clicked, this, [this]() { ResetFilter(); });
    connect(DateTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *item) {
        if (item)
            ResetFilter();
    });
    AddLeftPage(page, Cfg.dateTabTitle);
    PageControl1->setMinimumWidth(215);
    Splitter1->setSizes({215, std::max(width() - 215, 400)});

    // ---- commands ----
    SpBtPass = AddTopButton(QStringLiteral("审核"), style()->standardIcon(QStyle::SP_DialogApplyButton));
    SpBtPass->setObjectName(QStringLiteral("SpBtPass"));
    SpeedButton19 = AddTopButton(QStringLiteral("打印"), style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    SpeedButton19->setObjectName(QStringLiteral("SpeedButton19"));
    // 打印 stands right of 删除.
    if (auto *bar = qobject_cast<QBoxLayout *>(Panel2->layout())) {
        TopButtons->removeWidget(SpeedButton19);
        bar->insertWidget(bar->indexOf(SpBtClose), SpeedButton19);
    }
    connect(SpBtPass, &QToolButton::clicked, this, &TFrm_AC_ChargeQuery2::SpBtPassClick);
    connect(SpBtDelete, &QToolButton::clicked, this, &TFrm_AC_ChargeQuery2::SpBtDeleteClick);
    connect(SpeedButton19, &QToolButton::clicked, this, &TFrm_AC_ChargeQuery2::SpeedButton19Click);

    N11 = AddMenuItem(QStringLiteral("反审核"));
    GridPopup->insertSeparator(MenuInsertPoint);
    MenuEdit = AddMenuItem(QStringLiteral("修改单据"));
    MenuOpLog = AddMenuItem(QStringLiteral("操作日志"));
    connect(N11, &QAction::triggered, this, &TFrm_AC_ChargeQuery2::N11Click);
    connect(MenuEdit, &QAction::triggered, this, &TFrm_AC_ChargeQuery2::EditCharge);
    connect(MenuOpLog, &QAction::triggered, this, &TFrm_AC_ChargeQuery2::ShowOpLog);
    connect(cxGrid1, &vgrid::DataGrid::rowDoubleClicked, this, [this](int, int) { EditCharge(); });

    SetupList();
    SpBtDelete->setVisible(true);   // deletes through the bill state operation, not the base's deletion
}

QString TFrm_AC_ChargeQuery2::ExtraWhere()
{
    QString where;
    if (!RadioButton1->isChecked())
        where += RadioButton2->isChecked() ? QStringLiteral(" and a.billtype=0") : QStringLiteral(" and a.billtype=1");
    if (!RadioButton4->isChecked())
        where += RadioButton5->isChecked() ? QStringLiteral(" and a.billstate=0") : QStringLiteral(" and a.billstate=1");
    return where;
}

// ---- edit and log ----

void TFrm_AC_ChargeQuery2::EditCharge()
{
    const int row = cxGrid1->currentRow();
    if (FDM_Master1.isEmpty() || row < 0)
        return;
    // Everything the dialog needs is read from the current row now.
    const int chargeId = FDM_Master1.value(row, QStringLiteral("chargeid")).toInt();
    const int referType = FDM_Master1.value(row, QStringLiteral("referbilltype")).toInt();
    const int billType = FDM_Master1.value(row, QStringLiteral("billtype")).toInt();
    int saved = 0;
    if (referType == ckIncome || referType == ckExpense) {
        TFrm_AC_ChargeEdit2 dlg(this);
        dlg.ChargeId = chargeId;
        dlg.EditFlag = 1;
        dlg.ReadOnlyFlag = 0;
        dlg.Mode = billType;
        dlg.exec();
        saved = dlg.SavedFlag;
    } else {
        TFrm_AC_ChargeEdit1 dlg(this);
        dlg.ChargeId = chargeId;
        dlg.EditFlag = 1;
        dlg.BillId = FDM_Master1.value(row, QStringLiteral("referbillid")).toInt();
        dlg.Mode = billType;
        dlg.exec();
        saved = dlg.SavedFlag;
    }
    if (saved == 1)
        RefreshChargeRow(chargeId);
}

void TFrm_AC_ChargeQuery2::ShowOpLog()
{
    const int row = cxGrid1->currentRow();
    if (FDM_Master1.isEmpty() || row < 0)
        return;
    ShowBillOpLog(FDM_Master1.value(row, QStringLiteral("chargeid")).toInt(), lkCharge);
}

void TFrm_AC_ChargeQuery2::putChargeRow(const MemTable &t, int chargeId)
{
    const int row = FDM_Master1.find(QStringLiteral("chargeid"), QVariant(chargeId));
    if (row >= 0 && t.rowCount() > 0)
        CopySavedRow(t, &FDM_Master1, row);
}

void TFrm_AC_ChargeQuery2::RefreshChargeRow(int chargeId)
{
    StartWorker(this, [this, chargeId]() {
        RunBusyTask(
            this, [this](bool b, const QString &t, int m) { SetBusy(b, t, m); }, sWaitLoad, 1,
            [this, chargeId]() {
                MemTable t;
                ReadChargeRow(t, chargeId);
                Synchronize(this, [this, &t, chargeId]() { putChargeRow(t, chargeId); });
                return QString();
            });
        Synchronize(this, [this, chargeId]() { emit rowRefreshed(chargeId); });
    });
}

// ---- audit, unaudit, delete ----

namespace {

// The right of 审核, 反审核 and 删除, tested at the command and again inside each charge's change.
QString stateRight(int op)
{
    return op == opAudit ? QStringLiteral("0102208") : op == opUnaudit ? QStringLiteral("0102209") : QStringLiteral("0102205");
}

} // namespace

bool TFrm_AC_ChargeQuery2::stateCommand(const QString &right, const QString &operation, const QString &question, int op)
{
    if (!CheckRight(right, kMenuPath, operation, this))
        return false;
    if (FDM_Master1.isEmpty())
        return false;
    if (!ShowQuestion(question, this))
        return false;
    StateOperation = op;
    ChangeSelectedCharges();
    return true;
}

void TFrm_AC_ChargeQuery2::SpBtPassClick()
{
    stateCommand(stateRight(opAudit), QStringLiteral("审核"), QStringLiteral("是否确定审核单据？"), opAudit);
}

void TFrm_AC_ChargeQuery2::N11Click()
{
    stateCommand(stateRight(opUnaudit), QStringLiteral("反审核"), QStringLiteral("是否确定反审核单据？"), opUnaudit);
}

void TFrm_AC_ChargeQuery2::SpBtDeleteClick()
{
    stateCommand(stateRight(opDelete), QStringLiteral("删除"), QStringLiteral("是否确定删除？"), opDelete);
}

void TFrm_AC_ChargeQuery2::ChangeSelectedCharges()
{
    const QVector<ListRowKey> rows = TickedOrCurrentRows(this, QStringLiteral("chargeid"));
    const int op = StateOperation;
    const QString right = stateRight(op);
    StartWorker(this, [this, rows, op, right]() {
        QString failures;
        RunBusyTask(
            this, [this](bool b, const QString &t, int m) { SetBusy(b, t, m); }, sWaitSave, 1,
            [this, rows, op, &right, &failures]() {
                for (int i = int(rows.size()) - 1; i >= 0; --i) {
                    const ListRowKey &r = rows[i];
                    try {
                        const QString msg = ChangeBillState(btCharge, op, 0, r.key, right);
                        if (!msg.isEmpty()) {
                            failures += QStringLiteral("序号") + QString::number(r.line) + QStringLiteral("：") + msg
                                        + QStringLiteral("\r\n");
                            continue;
                        }
                        if (op == opDelete) {
                            Synchronize(this, [this, &r]() {
                                const int row = FDM_Master1.find(QStringLiteral("chargeid"), QVariant(r.key));
                                if (row >= 0) {
                                    cxGrid1->setRowChecked(row, false);
                                    FDM_Master1.moveTo(row);
                                    FDM_Master1.remove();
                                }
                            });
                        } else {
                            MemTable t;
                            ReadChargeRow(t, r.key);
                            Synchronize(this, [this, &t, &r]() { putChargeRow(t, r.key); });
                        }
                    } catch (const std::exception &e) {
                        failures += QStringLiteral("操作失败：") + QString::fromUtf8(e.what()) + QStringLiteral("！\r\n");
                        break;
                    }
                }
                return QString();
            });
        if (!failures.isEmpty())
            Synchronize(this, [this, failures]() { ShowFailedRows(failures); });
        Synchronize(this, [this, failures]() { emit batchFinished(failures); });
    });
}

// ---- printing ----

QMenu *TFrm_AC_ChargeQuery2::BuildPrintMenu()
{
    if (PM_Print)
        PM_Print->deleteLater();
    PM_Print = new QMenu(this);
    PM_Print->setObjectName(QStringLiteral("PM_Print"));
    const PrintStyleList list = LoadPrintStyles(QStringLiteral("(flag=2 or flag=3 or flag=4 or flag=5)"));
    for (const auto &s : list.styles) {
        QAction *a = PM_Print->addAction(s.second);
        a->setObjectName(QStringLiteral("DefaultName_") + QString::number(s.first));
        a->setData(s.first);
        const int id = s.first;
        connect(a, &QAction::triggered, this, [this, id]() { PrintChargeStyle(id); });
    }
    return PM_Print;
}

void TFrm_AC_ChargeQuery2::SpeedButton19Click()
{
    if (!CheckRight(QStringLiteral("0102207"), kMenuPath, QStringLiteral("打印"), this))
        return;
    PopupUnder(SpeedButton19, BuildPrintMenu());
}

void TFrm_AC_ChargeQuery2::PrintChargeStyle(int styleId)
{
    PrintStyleId = styleId;
    QList<int> ids;
    for (const ListRowKey &r : TickedOrCurrentRows(this, QStringLiteral("chargeid")))
        ids << r.key;
    PrintSelectedBills(this, ids, &FDM_Master1, PrintStyleId);
}
