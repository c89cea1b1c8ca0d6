/*
 * Edits the system settings and the bill numbering rules in two tabbed grids and saves both in one
 * request. On its first show the dialog sizes itself and starts two independent worker loads, one
 * per grid; loaded is emitted only when m_loadsRunning drops back to zero. An edit in the
 * numbering grid rebuilds that row's example. Saving checks the changed setting rows, then sends
 * both tables on a worker. Only an empty reply message merges the change logs and accepts the
 * dialog. m_busy counts busy periods, and closing or a second save waits until it is zero.
 */
#include "Clt_SysCfg.h"

#include "bills/SaveRequest.h"
#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/SysCfgRules.h"
#include "core/widgets/ActivityIndicator.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/GridColumns.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// A default QDate is invalid, so examples use the current date unless ExampleDate is set.
QDate TFrm_Clt_SysCfg::ExampleDate;

namespace {

// A text column with a centred header and the given editor; comboItems is used only by Combo
// editors.
vgrid::GridColumn column(const QString &field, const QString &caption, int width, bool readOnly,
                         vgrid::EditorKind editor = vgrid::EditorKind::Text, const QStringList &items = {})
{
    vgrid::GridColumn c = vgrid::GridColumn::text(field, caption, width, readOnly);
    c.editor = editor;
    c.comboItems = items;
    c.headerCentered = true;
    return c;
}

void setupGrid(vgrid::DataGrid *g)
{
    ApplyGridStyles(g);
    g->setIndicatorWidth(35);
    // Sorting is off so the rows keep the order of their query, and Enter walks on to the next
    // cell.
    g->setSortingEnabled(false);
    g->setEnterMovesToNextCell(true);
    g->view()->horizontalHeader()->setSectionsMovable(false);
}

// Widths in proportion to the designed ones, filling the view.
void fitToView(vgrid::DataGrid *g, const QVector<int> &designed)
{
    // a hidden page has no width of its own yet: take the page control's
    QWidget *page = g->parentWidget();
    // A hidden tab page reports a viewport width of 0. If the page is 1000 pixels wide, avail
    // becomes 1000 - 60 = 940.
    const int avail = std::max(g->view()->viewport()->width(), (page ? page->width() : 0) - 60);
    int total = 0;
    for (int w : designed)
        total += w;
    // Nothing to fit when there is no width yet or no designed widths.
    if (avail <= 0 || total <= 0)
        return;
    for (int c = 0; c < designed.size() && c < g->columnCount(); ++c)
        g->setColumnWidth(c, std::max(designed[c] * 3 / 4, designed[c] * avail / total));
}

const QVector<int> kSettingWidths{300, 200, 400};
const QVector<int> kNumberingWidths{100, 100, 120, 90, 140, 100, 120, 100, 200};

} // namespace

TFrm_Clt_SysCfg::TFrm_Clt_SysCfg(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("Frm_Clt_SysCfg"));
    setWindowTitle(QStringLiteral("系统设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::WindowMaximizeButtonHint);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 0);
    root->setSpacing(0);

    cxPageControl1 = new QTabWidget(this);
    cxPageControl1->setObjectName(QStringLiteral("cxPageControl1"));
    cxGDBTV_M1 = new vgrid::DataGrid(cxPageControl1);
    cxGDBTV_M1->setObjectName(QStringLiteral("cxGDBTV_M1"));
    cxGDBTV_M2 = new vgrid::DataGrid(cxPageControl1);
    cxGDBTV_M2->setObjectName(QStringLiteral("cxGDBTV_M2"));
    cxPageControl1->addTab(cxGDBTV_M1, QStringLiteral("功能设置"));
    cxPageControl1->addTab(cxGDBTV_M2, QStringLiteral("编号设置"));
    root->addWidget(cxPageControl1, 1);

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("Panel1"));
    auto *bl = new QHBoxLayout(bottom);
    bl->setContentsMargins(4, 8, 4, 10);
    AID_Tree = new TActivityIndicator(bottom);
    AID_Tree->setObjectName(QStringLiteral("AID_Tree"));
    AID_Tree->setFixedSize(24, 24);
    AID_Tree->hide();
    auto *hint = new QLabel(QStringLiteral("双击单元格修改“值”或编号规则，修改后点击“保存”生效。"), bottom);
    hint->setStyleSheet(QStringLiteral("color:#6a7888"));
    BitBtn4 = new QPushButton(QStringLiteral("保存(&S)"), bottom);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    BitBtn1 = new QPushButton(QStringLiteral("退出(&C)"), bottom);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    for (QPushButton *b : {BitBtn4, BitBtn1}) {
        b->setMinimumWidth(96);
        b->setAutoDefault(false);
    }
    bl->addWidget(AID_Tree);
    bl->addWidget(hint);
    bl->addStretch(1);
    bl->addWidget(BitBtn4);
    bl->addWidget(BitBtn1);
    root->addWidget(bottom);

    // 功能设置
    setupGrid(cxGDBTV_M1);
    cxGDBTV_M1->setColumns({column(QStringLiteral("name"), QStringLiteral("功能名称"), 300, true),
                            column(QStringLiteral("cfgvalues"), QStringLiteral("值"), 200, false),
                            column(QStringLiteral("remark"), QStringLiteral("说明"), 400, true)});
    cxGDBTV_M1->setTable(&FDM_Master1);
    // 编号设置
    setupGrid(cxGDBTV_M2);
    cxGDBTV_M2->setColumns(
        {column(QStringLiteral("billtype"), QStringLiteral("单据类型"), 100, true),
         column(QStringLiteral("billmark"), QStringLiteral("单据单号"), 100, false),
         column(QStringLiteral("codetype"), QStringLiteral("编号方式"), 120, false, vgrid::EditorKind::Combo, CodeTypeChoices()),
         column(QStringLiteral("separator"), QStringLiteral("分隔符"), 90, false, vgrid::EditorKind::Combo, SeparatorChoices()),
         column(QStringLiteral("startno"), QStringLiteral("起始编号"), 140, false, vgrid::EditorKind::Combo, StartNoChoices()),
         column(QStringLiteral("dateseparator"), QStringLiteral("日期包含分隔符"), 100, false, vgrid::EditorKind::CheckBox),
         column(QStringLiteral("notype"), QStringLiteral("当日日期连续流水"), 120, false, vgrid::EditorKind::CheckBox),
         column(QStringLiteral("departmentlimit"), QStringLiteral("按部门生成编号"), 100, false, vgrid::EditorKind::CheckBox),
         column(QStringLiteral("example"), QStringLiteral("示例"), 200, true)});
    cxGDBTV_M2->setTable(&FDM_Master2);

    // Any edited cell rebuilds its row's example, and may also reset the code type and start
    // number.
    connect(cxGDBTV_M2, &vgrid::DataGrid::cellEdited, this, [this](int row, int, const QVariant &) {
        BuildBillNumberExample(row);
    });
    // The newly shown page can report a different width, so the columns are refitted.
    connect(cxPageControl1, &QTabWidget::currentChanged, this, [this]() { fitColumns(); });
    connect(BitBtn4, &QPushButton::clicked, this, &TFrm_Clt_SysCfg::SaveSystemSettings);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::reject);
    resize(1032, 545);
}

TFrm_Clt_SysCfg::~TFrm_Clt_SysCfg()
{
    DetachWorkers(this);
    cxGDBTV_M1->setTable(nullptr);
    cxGDBTV_M2->setTable(nullptr);
}

void TFrm_Clt_SysCfg::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    if (!m_shown) {
        m_shown = true;
        FormShow();
    }
}

void TFrm_Clt_SysCfg::FormShow()
{
    SizeToThreeQuarters(this);
    EnforceMinSize(this);
    fitColumns();
    LoadSettingsGrid();
    LoadNumberingGrid();
}

void TFrm_Clt_SysCfg::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    if (m_shown)
        EnforceMinSize(this);
    // Deferred to the event loop so the widths are taken after the new layout has settled.
    QTimer::singleShot(0, this, [this]() { fitColumns(); });
}

void TFrm_Clt_SysCfg::fitColumns()
{
    fitToView(cxGDBTV_M1, kSettingWidths);
    fitToView(cxGDBTV_M2, kNumberingWidths);
}

void TFrm_Clt_SysCfg::closeEvent(QCloseEvent *e)
{
    if (m_busy > 0) {
        e->ignore();
        return;
    }
    DetachWorkers(this);
    QDialog::closeEvent(e);
}

void TFrm_Clt_SysCfg::setBusy(bool busy, const QString &text)
{
    // This is a counter, not a flag: each busy=true call must be matched by a busy=false call.
    // Both grids are frozen together for the whole period.
    m_busy += busy ? 1 : -1;
    if (busy) {
        cxGDBTV_M1->beginUpdate();
        cxGDBTV_M2->beginUpdate();
    } else {
        cxGDBTV_M1->endUpdate();
        cxGDBTV_M2->endUpdate();
    }
    SetBusyShared(this, busy, text);
}

void TFrm_Clt_SysCfg::LoadSettingsGrid()
{
    // The count is raised before the worker starts, so whichever load finishes second emits
    // loaded.
    ++m_loadsRunning;
    StartWorker(this, [this]() {
        // Held by a shared_ptr captured by value, so the table outlives this task even if the
        // UI-thread copy runs later.
        auto rows = std::make_shared<vdb::MemTable>();
        RunBusyTask(
            this, [this](bool b, const QString &t, int) { setBusy(b, t); }, sWaitLoad, 0,
            [&]() {
                // Only rows with typeflag 0, ordered by remark and then cfgkey.
                RunQuery(*rows, qmOrdered, QStringLiteral("xt_accountset"), QStringLiteral("*"),
                         QStringLiteral("remark asc,cfgkey asc"), 0, QString(), 1, QStringLiteral("typeflag=0"));
                Synchronize(this, [this, rows]() {
                    FDM_Master1.copyFrom(*rows);
                    ClearGridSort(cxGDBTV_M1);
                });
                return QString();
            });
        Synchronize(this, [this]() {
            if (--m_loadsRunning == 0)
                emit loaded();
            FocusFirstRow(cxGDBTV_M1);
        });
    });
}

void TFrm_Clt_SysCfg::LoadNumberingGrid()
{
    ++m_loadsRunning;
    StartWorker(this, [this]() {
        auto rows = std::make_shared<vdb::MemTable>();
        RunBusyTask(
            this,
            [this](bool b, const QString &, int) {
                // This load only spins AID_Tree and freezes its own grid. It never touches m_busy,
                // so it does not block closing or saving.
                SetIndicatorBusy(AID_Tree, b);
                if (b)
                    cxGDBTV_M2->beginUpdate();
                else
                    cxGDBTV_M2->endUpdate();
            },
            QString(), 0,
            [&]() {
                RunQuery(*rows, qmOrdered, QStringLiteral("xt_billconfig"), QStringLiteral("*"),
                         QStringLiteral("billconfigid asc"), 0, QString(), 1, QString());
                Synchronize(this, [this, rows]() {
                    FDM_Master2.copyFrom(*rows);
                    // the examples are the first codes of today, whatever the file says
                    const bool log = FDM_Master2.logChanges();
                    FDM_Master2.setLogChanges(false);
                    for (int r = 0; r < FDM_Master2.rowCount(); ++r)
                        BuildBillNumberExample(r);
                    FDM_Master2.mergeChangeLog();
                    FDM_Master2.setLogChanges(log);
                    ClearGridSort(cxGDBTV_M2);
                });
                return QString();
            });
        Synchronize(this, [this]() {
            if (--m_loadsRunning == 0)
                emit loaded();
        });
    });
}

void TFrm_Clt_SysCfg::BuildBillNumberExample(int row)
{
    // m_inExample stops re-entry while this row's fields are being written, and rows out of range
    // are ignored.
    if (m_inExample || row < 0 || row >= FDM_Master2.rowCount())
        return;
    m_inExample = true;
    vdb::MemTable &t = FDM_Master2;
    BillRule r;
    r.billmark = t.value(row, QStringLiteral("billmark")).toString();
    r.codetype = t.value(row, QStringLiteral("codetype")).toString();
    r.separator = t.value(row, QStringLiteral("separator")).toString();
    r.startno = t.value(row, QStringLiteral("startno")).toString();
    r.dateseparator = vdb::coerce(t.value(row, QStringLiteral("dateseparator")), vdb::FieldType::Bool).toBool();
    // The values before NormaliseBillRule, kept so that only fields it actually changed are
    // written back.
    const QString codetype = r.codetype, startno = r.startno;
    NormaliseBillRule(r);
    // Writes only when the field exists and the value differs, so unchanged fields add no change
    // entries.
    auto set = [&](const QString &field, const QVariant &v) {
        const int c = t.fieldIndex(field);
        if (c >= 0 && t.value(row, c) != v)
            t.setValue(row, c, v);
    };
    if (r.codetype != codetype)
        set(QStringLiteral("codetype"), r.codetype);
    if (r.startno != startno)
        set(QStringLiteral("startno"), r.startno);
    set(QStringLiteral("example"),
        BillNumberExample(r, ExampleDate.isValid() ? ExampleDate : QDate::currentDate()));
    m_inExample = false;
}

QString TFrm_Clt_SysCfg::CheckChangedSettings()
{
    // Deleted changes and rows whose id no longer resolves are skipped. The first failing value
    // switches to the settings tab, makes its value column current and stops the check.
    for (const vdb::MemTable::Change &ch : FDM_Master1.changes()) {
        if (ch.kind == vdb::MemTable::Change::Deleted)
            continue;
        const int row = FDM_Master1.rowOfId(ch.rowId);
        if (row < 0)
            continue;
        const QString msg = CheckSettingValue(FDM_Master1.value(row, QStringLiteral("cfgkey")).toString(),
                                              FDM_Master1.value(row, QStringLiteral("name")).toString(),
                                              FDM_Master1.value(row, QStringLiteral("cfgvalues")).toString());
        if (!msg.isEmpty()) {
            cxPageControl1->setCurrentWidget(cxGDBTV_M1);
            cxGDBTV_M1->setCurrentRow(row, 1);
            return msg;
        }
    }
    return QString();
}

QString TFrm_Clt_SysCfg::SaveSettingsRequest(const vdb::MemTable &settings, const vdb::MemTable &numbering)
{
    // The failure text stays unless a reply arrives; the reply's msg replaces it, and an empty msg
    // means success. Any exception brings the failure text back.
    QString message = QStringLiteral("保存失败！");
    SaveRequest request;
    try {
        request.setValue(QStringLiteral("modalflag"), QStringLiteral("1"));
        request.setValue(QStringLiteral("billflag"), QStringLiteral("100"));
        request.setValue(QStringLiteral("updateflag"), QStringLiteral("0"));
        request.setValue(QStringLiteral("m_tbname"), QString());
        request.setValue(QStringLiteral("m_fldname"), QString());
        request.setValue(QStringLiteral("m_content"), QString());
        request.setValue(QStringLiteral("m_pkname"), QString());
        request.setValue(QStringLiteral("m_pkid"), QStringLiteral("0"));
        request.setValue(QStringLiteral("m_billcodde"), QString());
        request.setValue(QStringLiteral("m_billid"), QStringLiteral("0"));
        // Two detail tables follow, at indices 0 and 1 of the AddDetailTable calls below.
        request.setValue(QStringLiteral("d_tbcnt"), QStringLiteral("2"));
        request.setValue(QStringLiteral("m_checkfld"), QString());
        // 系统设置 is the administrators' command: tested again inside the save.
        request.setRight(kAdministratorOnly);
        AddDetailTable(settings, request, 0, QStringLiteral("xt_accountset"), QStringLiteral("accountsetid"));
        AddDetailTable(numbering, request, 1, QStringLiteral("xt_billconfig"), QStringLiteral("billconfigid"));
        const QJsonObject reply = ExecSaveRequest(request);
        message = reply.value(QStringLiteral("msg")).toString();
    } catch (...) {
        message = QStringLiteral("保存失败！");
    }
    // Runs after both the normal and the exception path.
    ClearSaveRequest(request);
    return message;
}

void TFrm_Clt_SysCfg::SaveSystemSettings()
{
    // Ignored while a load or save holds m_busy, so a second click cannot send a second request.
    if (m_busy > 0)
        return;
    // an open editor hands its text over first
    for (vgrid::DataGrid *g : {cxGDBTV_M1, cxGDBTV_M2}) {
        QTableView *v = g->view();
        QWidget *fw = QApplication::focusWidget();
        if (fw && v->viewport()->isAncestorOf(fw))
            v->setFocus();   // the editor loses the focus and commits
    }
    // The check runs on the UI thread before anything is sent; a failure shows its message and
    // leaves the dialog open.
    const QString bad = CheckChangedSettings();
    if (!bad.isEmpty()) {
        ShowInfo(bad, this);
        return;
    }
    // The worker gets its own MemTable objects, built here on the UI thread, rather than the
    // grid-bound members.
    const vdb::MemTable settings = FDM_Master1;
    const vdb::MemTable numbering = FDM_Master2;
    StartWorker(this, [this, settings, numbering]() {
        QString message;
        RunBusyTask(
            this, [this](bool b, const QString &t, int) { setBusy(b, t); }, sWaitSave, 0,
            [&]() {
                message = SaveSettingsRequest(settings, numbering);
                return QString();
            });
        Synchronize(this, [this, message]() {
            // On failure the message is shown and the pending changes remain, so the user can
            // correct them and save again.
            if (!message.isEmpty()) {
                ShowInfo(message, this);
                return;
            }
            FDM_Master1.mergeChangeLog();
            FDM_Master2.mergeChangeLog();
            bSaved = true;
            accept();
        });
    });
}
