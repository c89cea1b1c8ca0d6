/*
 * Saves, deletes and edits one staff member's column layout for a named grid, kept as rows of
 * aa_stafflvcfg. SaveGridColumnConfig checks the table's field names and number cells first, then
 * deletes and re-inserts every row in one transaction. DeleteGridColumnConfig removes the rows
 * under the same right. The dialog loads the layout on a worker into FDM_Master1 the first time it
 * is shown, and the grid edits that table in place. Save and restore each post the pending edit,
 * then run on a worker, and results reach the dialog through Synchronize. OpenGridCfg checks the
 * right, runs the dialog modally and returns iChanged.
 */
#include "Clt_GridCfg.h"

#include "Clt_Common.h"
#include "GridColumns.h"
#include "GridLayouts.h"
#include "WaitLoading1.h"
#include "Worker.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/TextUtils.h"
#include "platform/db/Database.h"
#include "platform/db/WriteFault.h"
#include "platform/grid/DataGrid.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRegularExpression>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

using vdb::MemTable;

namespace {

// The comparison ignores case. staffid and gridname are bound from the arguments, and gridcfgid
// and stafflvcfgid are never written by the insert.
bool isSkippedColumn(const QString &name)
{
    const QString n = name.toLower();
    return n == QLatin1String("gridcfgid") || n == QLatin1String("stafflvcfgid") || n == QLatin1String("staffid")
           || n == QLatin1String("gridname");
}

// Field names are joined into the insert text, not bound, so only identifier-shaped names pass.
// For example "m_colwidth" passes, while "1col" or "col name" fails the whole save. The expression
// is static, so it is compiled once.
bool isIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// Null fails. " 120 " passes after trimming. "12.5" and an empty text fail, because toLongLong
// reports ok=false for both.
bool isWholeNumber(const QVariant &v)
{
    if (v.isNull())
        return false;
    bool ok = false;
    v.toString().trimmed().toLongLong(&ok);
    return ok;
}

// 表格列配置: saving and restoring a layout.
const QString kGridCfgRight = QStringLiteral("0103503");

} // namespace

// All checks run before a connection is opened, so a rejected table returns "保存失败！" without
// touching the database.
QString SaveGridColumnConfig(const MemTable &rows, const QString &gridName, int staffId)
{
    const QString failed = QStringLiteral("保存失败！");
    // The columns written: all but the key (the first field) and the row's own identity.
    QVector<int> cols;
    QStringList names;
    for (int i = 1; i < rows.fieldCount(); ++i) {
        const QString n = rows.field(i).name;
        if (isSkippedColumn(n))
            continue;
        // One name of the wrong shape aborts the save; the column is not just skipped.
        if (!isIdentifier(n))
            return failed;
        cols.append(i);
        names.append(n);
    }
    // A table whose only fields are the key and the skipped columns has nothing to insert.
    if (names.isEmpty())
        return failed;
    // Width and position must be whole numbers in every row, or nothing is written.
    const int widthCol = rows.fieldIndex(QStringLiteral("m_colwidth"));
    const int noCol = rows.fieldIndex(QStringLiteral("m_colno"));
    for (int r = 0; r < rows.rowCount(); ++r) {
        if ((widthCol >= 0 && !isWholeNumber(rows.value(r, widthCol)))
            || (noCol >= 0 && !isWholeNumber(rows.value(r, noCol))))
            return failed;
    }

    // Two marks stand for staffid and gridname, plus one per written column. With 3 names the text
    // is "?,?,?,?,?".
    QString marks = QStringLiteral("?,?");
    for (int i = 0; i < names.size(); ++i)
        marks += QStringLiteral(",?");
    const QString insertSql = QStringLiteral("insert into aa_stafflvcfg (staffid,gridname,") + names.join(QLatin1Char(','))
                              + QStringLiteral(")values(") + marks + QLatin1Char(')');
    try {
        vdb::Connection con(sConDefData);
        // The inner handler rolls back an open transaction on any exception and rethrows, so the
        // outer handlers only turn it into a message.
        try {
            con.begin();
            // The right is checked inside the transaction and before the delete.
            CheckOperator(con, iOperStaffId, kGridCfgRight);
            // The old rows are deleted and every row is inserted again. If any insert throws, the
            // rollback keeps the previous rows.
            con.exec(QStringLiteral("delete from aa_stafflvcfg where staffid=? and gridname=?"), {staffId, gridName});
            for (int r = 0; r < rows.rowCount(); ++r) {
                vdb::Params values{staffId, gridName};
                for (int c : cols) {
                    QVariant v = rows.value(r, c);
                    // Bool cells are stored as 1 or 0. Width and position cells, already checked,
                    // are stored as integers, so " 90 " becomes 90.
                    if (rows.field(c).type == vdb::FieldType::Bool)
                        v = v.toBool() ? 1 : 0;
                    else if (c == widthCol || c == noCol)
                        v = v.toString().trimmed().toLongLong();
                    values.append(v);
                }
                con.exec(insertSql, values);
            }
            con.commit();
        } catch (...) {
            if (con.inTransaction())
                con.rollback();
            throw;
        }
    } catch (const CustomException &e) {
        // A CustomException's text is returned as it is. Other std exceptions are passed with
        // "保存失败！" to withWriteFault, and anything else gives "保存失败！" alone.
        return e.text;
    } catch (const std::exception &e) {
        return vdb::withWriteFault(failed, e);
    } catch (...) {
        return failed;
    }
    // An empty text means the rows were written and committed.
    return QString();
}

// The condition is built as text. For staffId 7 and gridName G it reads " staffid=7 and
// gridname='G'" once G has gone through QuoteSql. WriteGuard carries the same right as the save.
QString DeleteGridColumnConfig(const QString &gridName, int staffId)
{
    return DeleteRecord(QStringLiteral("aa_stafflvcfg"), QStringLiteral(" staffid=") + QString::number(staffId)
                                                             + QStringLiteral(" and gridname='") + QuoteSql(gridName)
                                                             + QLatin1Char('\''),
                        WriteGuard{kGridCfgRight, nullptr});
}

TFrm_Clt_GridCfg::TFrm_Clt_GridCfg(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_GridCfg"));
    setWindowTitle(QStringLiteral("表格列配置"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowCloseButtonHint);
    setFixedSize(692, 434);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(8);

    cxGrid1 = new vgrid::DataGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    ApplyGridStyles(cxGrid1);
    cxGrid1->setCheckBoxes(false);
    cxGrid1->setSortingEnabled(false);
    cxGrid1->setEnterMovesToNextCell(true);
    QVector<vgrid::GridColumn> cols;
    vgrid::GridColumn c;
    c = vgrid::GridColumn::text(QStringLiteral("d_colcaption"), QStringLiteral("系统列名"), 120, true);
    c.order = 0;
    cols << c;
    c = vgrid::GridColumn::text(QStringLiteral("m_colcaption"), QStringLiteral("自定义列名"), 120);
    c.order = 1;
    cols << c;
    c = vgrid::GridColumn::text(QStringLiteral("m_colwidth"), QStringLiteral("自定义列宽"), 90);
    c.order = 2;
    cols << c;
    c = vgrid::GridColumn::text(QStringLiteral("m_colno"), QStringLiteral("自定义顺序"), 90);
    c.order = 3;
    cols << c;
    c = vgrid::GridColumn::text(QStringLiteral("m_showflag"), QStringLiteral("显示列"), 70);
    c.editor = vgrid::EditorKind::CheckBox;
    c.alignment = Qt::AlignCenter;
    c.order = 4;
    cols << c;
    cxGrid1->setColumns(cols);
    // The grid shows and edits FDM_Master1 directly. The destructor unbinds it.
    cxGrid1->setTable(&FDM_Master1);
    root->addWidget(cxGrid1, 1);

    auto *side = new QVBoxLayout;
    side->setSpacing(8);
    SpeedButton7 = new QPushButton(QStringLiteral("恢复默认列配置"), this);
    SpeedButton7->setObjectName(QStringLiteral("SpeedButton7"));
    SpeedButton7->setFlat(true);
    SpeedButton7->setCursor(Qt::PointingHandCursor);
    SpeedButton7->setStyleSheet(QStringLiteral("QPushButton { color: green; font-weight: bold; padding: 4px 6px; }"
                                               "QPushButton:hover { text-decoration: underline; }"));
    side->addWidget(SpeedButton7);
    side->addStretch(1);
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("保存(&S)"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setMinimumSize(100, 30);
    BitBtn3 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("退出(&C)"), this);
    BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
    BitBtn3->setMinimumSize(100, 30);
    side->addWidget(BitBtn1);
    side->addWidget(BitBtn3);
    root->addLayout(side);

    connect(SpeedButton7, &QPushButton::clicked, this, &TFrm_Clt_GridCfg::SpeedButton7Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TFrm_Clt_GridCfg::BitBtn1Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

// Workers are detached first so none calls back into a dying dialog. The grid is a child widget
// and is deleted by the QDialog base after FDM_Master1 is destroyed, so it is unbound here to stop
// it pointing at a destroyed table.
TFrm_Clt_GridCfg::~TFrm_Clt_GridCfg()
{
    DetachWorkers(this);
    cxGrid1->setTable(nullptr);
}

void TFrm_Clt_GridCfg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // m_shown limits loading to the first show; showing the dialog again keeps the current edits.
    if (!m_shown) {
        m_shown = true;
        StartLoad();
    }
}

void TFrm_Clt_GridCfg::closeEvent(QCloseEvent *e)
{
    DetachWorkers(this);
    QDialog::closeEvent(e);
}

// Every busy=true begins a grid update that the matching busy=false ends. The third argument is
// ignored.
void TFrm_Clt_GridCfg::setBusy(bool busy, const QString &text, int)
{
    if (busy) {
        cxGrid1->beginUpdate();
        SetBusyShared(this, true, text);
    } else {
        cxGrid1->endUpdate();
        SetBusyShared(this, false, QString());
        if (cxGrid1->rowCount() > 0)
            FocusFirstRow(cxGrid1);
    }
}

void TFrm_Clt_GridCfg::postPendingEdit()
{
    // An open cell editor hands its text over when it loses the focus; the row is then posted.
    if (QWidget *f = focusWidget())
        f->clearFocus();
    // A row still in edit or insert state is posted, so the table that is copied or saved holds
    // the last edit.
    if (FDM_Master1.state() != MemTable::State::Browse)
        FDM_Master1.post();
}

// The grid name is copied for the worker. The MemTable is shared between the load lambda and the
// Synchronize lambda, and FDM_Master1 is replaced only inside Synchronize.
void TFrm_Clt_GridCfg::StartLoad()
{
    const QString name = sGridName;
    StartWorker(this, [this, name]() {
        auto layout = std::make_shared<MemTable>();
        RunBusyTask(
            this, [this](bool b, const QString &t, int m) { setBusy(b, t, m); }, sWaitLoad, 0,
            [this, name, layout]() {
                LoadGridCfg(name, 0, *layout);
                Synchronize(this, [this, layout]() { FDM_Master1 = *layout; });
                return QString();
            });
    });
}

void TFrm_Clt_GridCfg::SpeedButton7Click()
{
    // Nothing happens unless the operator confirms.
    if (!ShowQuestion(QStringLiteral("是否确定恢复默认列配置？"), this))
        return;
    postPendingEdit();
    const QString name = sGridName;
    const int staffId = iOperStaffId;
    StartWorker(this, [this, name, staffId]() {
        const QString result = RunBusyTask(
            this, [this](bool b, const QString &t, int m) { setBusy(b, t, m); },
            QStringLiteral("正在恢复默认列配置，请稍候......"), 0,
            [name, staffId]() { return DeleteGridColumnConfig(name, staffId); },
            QStringLiteral("删除失败！"));
        // A result of "no" counts as success, the same as an empty one. On success the layout is
        // reloaded, so the grid shows the rows that now apply.
        if (!result.isEmpty() && result != QLatin1String("no"))
            Synchronize(this, [this, result]() { ShowInfo(result, this); });
        else
            Synchronize(this, [this]() { StartLoad(); });
    });
    // iChanged is set as soon as the worker starts, before the result is known.
    iChanged = 1;
}

void TFrm_Clt_GridCfg::BitBtn1Click()
{
    postPendingEdit();
    // Edits made after this point do not change what is saved. The save lambda captures the worker
    // lambda's copy by reference, and that copy stays alive while RunBusyTask runs inside that
    // lambda.
    const MemTable rows = FDM_Master1;   // the worker saves its own copy
    const QString name = sGridName;
    const int staffId = iOperStaffId;
    StartWorker(this, [this, rows, name, staffId]() {
        const QString result = RunBusyTask(
            this, [this](bool b, const QString &t, int m) { setBusy(b, t, m); }, sWaitSave, 0,
            [&rows, name, staffId]() { return ::SaveGridColumnConfig(rows, name, staffId); },
            QStringLiteral("保存失败！"));
        if (!result.isEmpty() && result != QLatin1String("no")) {
            Synchronize(this, [this, result]() { ShowInfo(result, this); });
        } else {
            Synchronize(this, [this]() {
                iChanged = 1;
                ShowInfo(QStringLiteral("保存成功！"), this);
            });
        }
    });
    iChanged = 1;
}

// Saves FDM_Master1 as it stands, on the calling thread, without posting a pending edit.
QString TFrm_Clt_GridCfg::SaveGridColumnConfig()
{
    return ::SaveGridColumnConfig(FDM_Master1, sGridName, iOperStaffId);
}

int OpenGridCfg(const QString &gridName, QWidget *parent)
{
    // Without the right, the denial text is shown, no dialog opens and 0 is returned.
    if (!HasRight(kGridCfgRight)) {
        ShowInfo(RightDeniedText(QStringLiteral("员工目录->员工资料->表格列配置"), QStringLiteral("新增")), parent);
        return 0;
    }
    auto *dlg = new TFrm_Clt_GridCfg(parent);
    dlg->sGridName = gridName;
    dlg->exec();
    // Workers still running for the dialog finish on their own and call nothing back.
    const int changed = dlg->iChanged;
    delete dlg;
    return changed;
}
