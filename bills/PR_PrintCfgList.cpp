/*
 * A dialog that lists print styles: a tree of the eight print kinds (0..7) on the left, and a
 * read-only, checkable grid on the right that reads FDM_Master1, which holds the pr_printcfg rows
 * of the chosen kind. Choosing a kind rebuilds the flag filter and loads the rows on a worker, and
 * the rows are copied into FDM_Master1 on the UI thread; SetBusy wraps each worker run, and while
 * it is set, kind changes and closing are refused. Each command first checks the operator's right
 * code. It then passes the current row's printcfgid to PrintBill (design or preview), opens
 * TFrm_PR_PrintCfgEdit1 modally (new, import, title), copies template files in Print/ (export,
 * restore), or deletes the checked rows on a worker.
 */
#include "PR_PrintCfgList.h"
#include "core/ErrorLog.h"
#include "PR_PrintCfgEdit1.h"
#include "PrintEngine.h"

#include "core/DataAccess.h"
#include "core/Globals.h"
#include "core/widgets/Clt_Common.h"
#include "core/widgets/Clt_ShowBillInfo.h"
#include "core/widgets/GridColumns.h"
#include "core/widgets/WaitLoading1.h"
#include "core/widgets/Worker.h"
#include "platform/grid/DataGrid.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

// Shown by rightOk in the message that tells the operator a right is missing.
const QString kMenuPath = QStringLiteral("员工目录->员工资料->打印配置");

} // namespace

TFrm_PR_PrintCfgList::TFrm_PR_PrintCfgList(QWidget *owner) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("打印配置"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);

    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(8, 8, 8, 8);
    lay->setSpacing(8);
    auto *split = new QSplitter(this);

    TreeView1 = new QTreeWidget(split);
    TreeView1->setHeaderLabel(QStringLiteral("打印类型"));
    TreeView1->setRootIsDecorated(false);
    TreeView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    TreeView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TreeView1->setAllColumnsShowFocus(true);
    TreeView1->setStyleSheet(QStringLiteral("QTreeWidget::item{height:26px;} QTreeWidget::item:selected:!active{background:#cfe0f7;color:black;}"));
    // Nodes are added in kind order, so a node's top-level index equals its kind, which is what
    // the click handler passes to ChooseKind; the kind is also stored in UserRole.
    for (int k = 0; k <= 7; ++k) {
        auto *it = new QTreeWidgetItem(TreeView1, {PrintKindName(k)});
        it->setIcon(0, style()->standardIcon(QStyle::SP_FileIcon));
        it->setData(0, Qt::UserRole, k);
    }
    TreeView1->setMinimumWidth(150);

    cxGDBTV_M = new vgrid::DataGrid(split);
    ApplyGridStyles(cxGDBTV_M);
    // The checkboxes choose the rows that DeleteSelectedStyles deletes; the other commands act on
    // the current row.
    cxGDBTV_M->setCheckBoxes(true);
    cxGDBTV_M->setIndicatorWidth(35);
    cxGDBTV_M->setReadOnly(true);
    cxGDBTV_M->setSortingEnabled(true);
    QVector<vgrid::GridColumn> cols;
    cols << vgrid::GridColumn::text(QStringLiteral("stylename"), QStringLiteral("样式名称"), 160, true)
         << vgrid::GridColumn::text(QStringLiteral("MydefineName"), QStringLiteral("自定义抬头"), 160, true)
         << vgrid::GridColumn::text(QStringLiteral("remark"), QStringLiteral("说明"), 260, true);
    // The default flag is shown as a read-only checkbox column.
    vgrid::GridColumn def;
    def.field = QStringLiteral("defaultstyle");
    def.caption = QStringLiteral("默认");
    def.width = 80;
    def.editor = vgrid::EditorKind::CheckBox;
    def.readOnly = true;
    cols << def << vgrid::GridColumn::text(QStringLiteral("PrintFile"), QStringLiteral("打印文件名称"), 130, true);
    // Each column's order is its position in this list, so the PrintFile column comes last.
    for (int i = 0; i < cols.size(); ++i) {
        cols[i].order = i;
        cols[i].headerCentered = true;
    }
    cxGDBTV_M->setColumns(cols);
    // The grid reads FDM_Master1 directly, so the destructor and closeEvent unbind the grid before
    // the table is cleared or destroyed.
    cxGDBTV_M->setTable(&FDM_Master1);

    split->addWidget(TreeView1);
    split->addWidget(cxGDBTV_M);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({170, 700});
    lay->addWidget(split, 1);

    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    auto button = [this, buttons](const QString &text, QStyle::StandardPixmap icon) {
        auto *b = new QPushButton(style()->standardIcon(icon), text, this);
        b->setMinimumSize(118, 32);
        // With autoDefault off, pressing Enter in the dialog does not press one of these command
        // buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    BtnEdit = button(QStringLiteral("编辑样式"), QStyle::SP_FileDialogDetailedView);
    BtnNew = button(QStringLiteral("新增样式"), QStyle::SP_FileDialogNewFolder);
    BtnTitle = button(QStringLiteral("修改抬头"), QStyle::SP_FileDialogInfoView);
    BtnImport = button(QStringLiteral("导入样式"), QStyle::SP_DialogOpenButton);
    BtnExport = button(QStringLiteral("导出样式"), QStyle::SP_DialogSaveButton);
    BtnRestore = button(QStringLiteral("恢复默认样式"), QStyle::SP_BrowserReload);
    BtnDelete = button(QStringLiteral("删除样式"), QStyle::SP_TrashIcon);
    BtnPreview = button(QStringLiteral("预览样式"), QStyle::SP_FileDialogContentsView);
    buttons->addStretch();
    BtnClose = button(QStringLiteral("退出(&C)"), QStyle::SP_DialogCloseButton);
    lay->addLayout(buttons);

    connect(BtnEdit, &QPushButton::clicked, this, &TFrm_PR_PrintCfgList::EditStyleClick);
    connect(BtnNew, &QPushButton::clicked, this, &TFrm_PR_PrintCfgList::NewStyleClick);
    connect(BtnTitle, &QPushButton::clicked, this, &TFrm_PR_PrintCfgList::EditTitleClick);
    connect(BtnImport, &QPushButton::clicked, this, &TFrm_PR_PrintCfgList::ImportStyleClick);
    connect(BtnExport, &QPushButton::clicked, this, &TFrm_PR_PrintCfgList::ExportStyleClick);
    connect(BtnRestore, &QPushButton::clicked, this, &TFrm_PR_PrintCfgList::RestoreStyleClick);
    connect(BtnDelete, &QPushButton::clicked, this, &TFrm_PR_PrintCfgList::DeleteStyleClick);
    connect(BtnPreview, &QPushButton::clicked, this, &TFrm_PR_PrintCfgList::PreviewStyleClick);
    connect(BtnClose, &QPushButton::clicked, this, &QDialog::close);
    // Only a click that leaves the node selected reloads. ChooseKind itself ignores the click
    // while a load or a delete is running.
    connect(TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *it) {
        if (it && it->isSelected()) ChooseKind(TreeView1->indexOfTopLevelItem(it));
    });
    resize(980, 560);
}

TFrm_PR_PrintCfgList::~TFrm_PR_PrintCfgList()
{
    // The grid is a child widget, so the QDialog base destructor destroys it after the FDM_Master1
    // member is gone; it is unbound here so that it never points to a destroyed table.
    DetachWorkers(this);
    cxGDBTV_M->setTable(nullptr);
}

void TFrm_PR_PrintCfgList::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // showEvent fires again after the window is hidden and shown, but kind 0 is loaded and the
    // window sized only the first time.
    if (m_shown) return;
    m_shown = true;
    TreeView1->setCurrentItem(TreeView1->topLevelItem(0));
    ChooseKind(0);
    SizeToThreeQuarters(this);
    EnforceMinSize(this);
}

void TFrm_PR_PrintCfgList::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // If the window is resized below 835 by 500, the minimum size is applied again.
    if (width() < 835 || height() < 500) EnforceMinSize(this);
}

void TFrm_PR_PrintCfgList::keyPressEvent(QKeyEvent *e)
{
    // Escape goes through close() rather than QDialog's reject, so closeEvent, with its busy
    // check, also runs for Escape.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TFrm_PR_PrintCfgList::closeEvent(QCloseEvent *e)
{
    // While a load or a delete is running, the close is refused, so the worker's callbacks still
    // find the dialog and its table.
    if (m_busy) {
        e->ignore();
        return;
    }
    // The rows are dropped while the grid is unbound, and the grid is then bound again to the now
    // empty table.
    DetachWorkers(this);
    cxGDBTV_M->setTable(nullptr);
    FDM_Master1.close();
    cxGDBTV_M->setTable(&FDM_Master1);
    QDialog::closeEvent(e);
}

void TFrm_PR_PrintCfgList::SetBusy(bool busy, const QString &text, int mode)
{
    // m_busy is the flag that ChooseKind, closeEvent and busy() test.
    m_busy = busy;
    if (busy) {
        // The grid stops repainting while the worker fills FDM_Master1 and resumes when
        // SetBusy(false) calls endUpdate; calls must come in begin/end pairs.
        cxGDBTV_M->beginUpdate();
        SetBusyShared(this, true, text);
    } else {
        cxGDBTV_M->endUpdate();
        SetBusyShared(this, false, QString());
        // Mode 0 (a load) focuses the first row; mode 1 (a delete) leaves the grid's position
        // alone.
        if (mode == 0 && FDM_Master1.rowCount() > 0) FocusFirstRow(cxGDBTV_M);
    }
}

void TFrm_PR_PrintCfgList::ChooseKind(int kind)
{
    if (m_busy) return;
    iPrintFlag = kind;
    // The base filter is reset on every kind change, so the full filter for kind 3 is " 1=1 and
    // flag=3".
    sBaseFilter = QStringLiteral(" 1=1");
    LoadStyleList();
}

void TFrm_PR_PrintCfgList::LoadStyleList()
{
    sFullFilter = sBaseFilter + QStringLiteral(" and flag=") + QString::number(iPrintFlag);
    const QString filter = sFullFilter;
    // The worker holds a QPointer rather than this, and each busy call checks it, so a dialog
    // destroyed during the query is not touched through it.
    QPointer<TFrm_PR_PrintCfgList> self(this);
    StartWorker(this, [self, filter] {
        auto busy = [self](bool b, const QString &t, int m) {
            if (self) self->SetBusy(b, t, m);
        };
        RunBusyTask(self, busy, sWaitLoad, 0, [self, filter]() -> QString {
            // The query fills a table owned by the worker; only the Synchronize callback copies it
            // into FDM_Master1, so the grid's table is written only on the UI thread.
            auto rows = std::make_shared<vdb::MemTable>();
            RunQuery(*rows, qmOrdered, QStringLiteral("pr_printcfg"), QStringLiteral("*"), QStringLiteral("defaultstyle,curno asc"), 0,
                     QString(), 1, filter);
            Synchronize(self, [self, rows] {
                self->FDM_Master1.copyFrom(*rows);
                // After the copy, the change log is merged so that the loaded rows do not count as
                // pending changes.
                self->FDM_Master1.mergeChangeLog();
                // Any sort the user set on the grid is cleared, so the rows show in the query's
                // order: defaultstyle, then curno.
                ClearGridSort(self->cxGDBTV_M);
            });
            return QString();
        });
    });
}

bool TFrm_PR_PrintCfgList::rightOk(const QString &code, const QString &word)
{
    // Returns true when the operator holds the right; otherwise it shows the denial, naming the
    // menu path and the action word, and returns false.
    if (HasRight(code)) return true;
    ShowInfo(RightDeniedText(kMenuPath, word), this);
    return false;
}

int TFrm_PR_PrintCfgList::currentRow() const
{
    // Returns -1 only when the list is empty; a grid with no current row falls back to row 0, so
    // commands then act on the first style.
    if (FDM_Master1.rowCount() == 0) return -1;
    const int r = cxGDBTV_M->currentRow();
    return r >= 0 ? r : 0;
}

QString TFrm_PR_PrintCfgList::currentFile() const
{
    const int r = currentRow();
    // The result is empty both for an empty list and for a row whose PrintFile is empty.
    return r < 0 ? QString() : FDM_Master1.value(r, QStringLiteral("PrintFile")).toString();
}

void TFrm_PR_PrintCfgList::EditStyleClick()
{
    // Designing needs the 修改 right, a selected style with a file name, and the file present in
    // Print/, all checked before the designer opens.
    if (!rightOk(QStringLiteral("0103104"), QStringLiteral("修改"))) return;
    const int r = currentRow();
    if (r < 0) return;
    const QString file = currentFile();
    if (file.isEmpty()) {
        ShowInfo(QStringLiteral("请选择您要编辑的样式！"), this);
        return;
    }
    if (!QFileInfo::exists(PrintTemplatePath(file))) {
        ShowInfo(QStringLiteral("样式文件不存在或丢失！"), this);
        return;
    }
    // designFlag 1 opens the designer. Record 0 with the always-false condition 1<0 loads the
    // style with no bill rows, and PrintBill counts nothing for a record id below 1.
    PrintBill(1, 0, QStringLiteral("1<0"), nullptr, 0, int(FDM_Master1.value(r, QStringLiteral("printcfgid")).toLongLong()), this);
}

void TFrm_PR_PrintCfgList::PreviewStyleClick()
{
    const int r = currentRow();
    if (r < 0) return;
    const QString file = currentFile();
    if (file.isEmpty()) {
        ShowInfo(QStringLiteral("请选择您要预览的样式！"), this);
        return;
    }
    if (!QFileInfo::exists(PrintTemplatePath(file))) {
        ShowInfo(QStringLiteral("样式文件不存在或丢失！"), this);
        return;
    }
    // designFlag 0 with record 0 takes PrintBill's path for record ids below 1: a preview, with
    // nothing counted.
    PrintBill(0, 0, QStringLiteral("1<0"), nullptr, 0, int(FDM_Master1.value(r, QStringLiteral("printcfgid")).toLongLong()), this);
}

void TFrm_PR_PrintCfgList::openEditor(int mode, const QString &srcFile, const QString &presetName)
{
    // The editor lives on the stack and runs modally. Its public fields are set before exec,
    // because it reads them when it is shown.
    TFrm_PR_PrintCfgEdit1 d(this);
    d.iMode = mode;
    d.iPrintFlag = iPrintFlag;
    d.sSrcFile = srcFile;
    d.ListView = cxGDBTV_M;
    // Edit1 is the editor's name field; only an import presets it.
    if (!presetName.isEmpty()) d.Edit1->setText(presetName);
    d.exec();
}

void TFrm_PR_PrintCfgList::NewStyleClick()
{
    if (!rightOk(QStringLiteral("0103103"), QStringLiteral("新增"))) return;
    // Mode 0 with no source file: the editor starts from the kind's sample template.
    openEditor(0, QString(), QString());
}

void TFrm_PR_PrintCfgList::EditTitleClick()
{
    if (!rightOk(QStringLiteral("0103104"), QStringLiteral("修改"))) return;
    if (currentRow() < 0) return;
    // Mode 1 edits the grid's current row, which the editor reads through ListView.
    openEditor(1, QString(), QString());
}

void TFrm_PR_PrintCfgList::ImportStyleClick()
{
    if (!rightOk(QStringLiteral("0103103"), QStringLiteral("新增"))) return;
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("导入样式"), QString(),
                                                      QStringLiteral("报表模板 (*.fr3 *.FR3)"));
    if (path.isEmpty()) return;
    ImportStyleFile(path);
}

void TFrm_PR_PrintCfgList::ImportStyleFile(const QString &path)
{
    // The preset name is the file name without its last suffix. For example, a path ending in
    // "Sale A.v2.fr3" presets "Sale A.v2".
    openEditor(0, path, QFileInfo(path).completeBaseName());
}

void TFrm_PR_PrintCfgList::ExportStyleClick()
{
    // Exporting needs its own right code, 0103106 (导出), and no other right.
    if (!rightOk(QStringLiteral("0103106"), QStringLiteral("导出"))) return;
    const int r = currentRow();
    if (r < 0) return;
    // The suggested file name is the style's name with .fr3 added.
    const QString name = FDM_Master1.value(r, QStringLiteral("stylename")).toString() + QStringLiteral(".fr3");
    // With DontConfirmOverwrite the dialog does not ask about an existing file; CopyTemplateFile
    // then replaces it.
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("导出样式"), name, QStringLiteral("报表模板 (*.fr3 *.FR3)"),
                                                      nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty()) return;
    ExportStyleFile(path);
}

void TFrm_PR_PrintCfgList::ExportStyleFile(const QString &path)
{
    const int r = currentRow();
    if (r < 0) return;
    const QString src = PrintTemplatePath(currentFile());
    // An empty PrintFile is refused here, since PrintTemplatePath would give the Print/ directory
    // itself.
    if (currentFile().isEmpty() || !QFileInfo::exists(src)) {
        ShowInfo(QStringLiteral("样式文件不存在或丢失！"), this);
        return;
    }
    // The whole copy either succeeds or is reported with the target path; CopyTemplateFile leaves
    // no partial file at the target.
    if (CopyTemplateFile(src, path)) ShowInfo(QStringLiteral("导出成功！"), this);
    else ShowInfo(QStringLiteral("导出失败！无法写入文件：") + path, this);
}

void TFrm_PR_PrintCfgList::RestoreStyleClick()
{
    if (!rightOk(QStringLiteral("0103104"), QStringLiteral("修改"))) return;
    if (currentRow() < 0) return;
    // The operator confirms before the file checks, so a missing file is reported only after the
    // question.
    if (!ShowQuestion(QStringLiteral("是否确定恢复默认样式？"), this)) return;
    const QString file = currentFile();
    if (file.isEmpty()) {
        ShowInfo(QStringLiteral("请选择您要恢复的样式！"), this);
        return;
    }
    // The sample comes from the kind selected in the tree (iPrintFlag), not from the row; it is
    // empty only for a kind outside 0..7.
    const QString sample = PrintKindSamplePath(iPrintFlag);
    if (sample.isEmpty() || !QFileInfo::exists(sample)) {
        ShowInfo(QStringLiteral("样式文件不存在或丢失！"), this);
        return;
    }
    // the template is replaced only by a whole copy of the sample
    ShowInfo(CopyTemplateFile(sample, PrintTemplatePath(file)) ? QStringLiteral("恢复成功！") : QStringLiteral("恢复失败！"), this);
}

void TFrm_PR_PrintCfgList::DeleteStyleClick()
{
    if (!rightOk(QStringLiteral("0103105"), QStringLiteral("删除"))) return;
    // This guard only proves the list is not empty; the rows deleted are the checked ones, and
    // with none checked DeleteSelectedStyles does nothing.
    if (currentRow() < 0) return;
    if (!ShowQuestion(QStringLiteral("是否确定删除？"), this)) return;
    DeleteSelectedStyles();
}

QString TFrm_PR_PrintCfgList::DeleteStyleRecord(qlonglong printCfgId)
{
    // Only the database row is deleted here; the template file is removed by the caller on the UI
    // thread once this returns empty.
    return DeleteRecord(QStringLiteral("pr_printcfg"), QStringLiteral("printcfgid=") + QString::number(printCfgId),
                        WriteGuard{QStringLiteral("0103105"), nullptr});
}

void TFrm_PR_PrintCfgList::DeleteSelectedStyles()
{
    // The selection is read on the UI thread: its positions in the view, keys and files.
    struct Pick {
        // The 1-based position of the row in the grid's current sort order, used as 序号 in failure
        // messages; a row not found in the view order gets 0.
        int position;
        qlonglong key;
    };
    auto picks = std::make_shared<QVector<Pick>>();
    const QVector<int> rows = cxGDBTV_M->checkedRows();
    const QVector<int> order = cxGDBTV_M->rowsInViewOrder();
    // If checked row 5 is shown third after sorting, its pick is {3, that row's printcfgid}.
    for (int r : rows) picks->append({int(order.indexOf(r)) + 1, FDM_Master1.value(r, QStringLiteral("printcfgid")).toLongLong()});
    if (picks->isEmpty()) return;
    QPointer<TFrm_PR_PrintCfgList> self(this);
    StartWorker(this, [self, picks] {
        auto failures = std::make_shared<QString>();
        auto busy = [self](bool b, const QString &t, int m) {
            if (self) self->SetBusy(b, t, m);
        };
        RunBusyTask(self, busy, sWaitDel, 1, [self, picks, failures]() -> QString {
            // Each pick is found again by its key at delete time, so removing one row does not
            // disturb the picks still to do.
            for (int i = picks->size() - 1; i >= 0; --i) {
                const Pick p = picks->at(i);
                try {
                    // Runs on the worker: one transaction per style, each checking the 删除 right
                    // again.
                    const QString answer = DeleteStyleRecord(p.key);
                    if (answer.isEmpty()) {
                        // The UI thread unchecks the row, deletes its template file if present,
                        // removes the row and merges the change log, so the removal does not
                        // remain as a pending change.
                        Synchronize(self, [self, p] {
                            vdb::MemTable &t = self->FDM_Master1;
                            const int row = t.find(QStringLiteral("printcfgid"), p.key);
                            // The row may already be gone, for example after a reload; then
                            // nothing is done.
                            if (row < 0) return;
                            self->cxGDBTV_M->setRowChecked(row, false);
                            const QString file = t.value(row, QStringLiteral("PrintFile")).toString();
                            if (!file.isEmpty() && QFileInfo::exists(PrintTemplatePath(file))) QFile::remove(PrintTemplatePath(file));
                            t.moveTo(row);
                            t.remove();
                            t.mergeChangeLog();
                        });
                    } else {
                        *failures += QStringLiteral("序号") + QString::number(p.position) + QStringLiteral("：") + answer + QStringLiteral("\r\n");
                    }
                } catch (const std::exception &e) {
                    *failures += QStringLiteral("操作失败：") + OperatorReason(e) + QStringLiteral("！\r\n");
                    // An exception stops the remaining deletes; the styles already deleted stay
                    // deleted, and the failures collected so far are still shown.
                    break;
                }
            }
            // The task itself always reports success; failures are gathered in failures and shown
            // in one box after the loop.
            return QString();
        });
        // Runs after the busy task, on the UI thread, so all the row messages appear together
        // once.
        Synchronize(self, [self, failures] {
            if (!failures->isEmpty()) ShowFailedRecords(self, *failures);
        });
    });
}
