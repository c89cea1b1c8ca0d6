#pragma once
// The list-window pattern: a grid over the window's memory table FDM_Master1, filled a page at
// a time by a worker through the query runner, five page commands and three status texts under
// the grid, columns built at run time from a layout with "表格列配置" to edit it, search, date
// quick filters, export, and deletion of the selected rows on a worker (last to first, the
// refused ones listed in the failed-records dialog).
//
// A concrete list (customers, goods, staff, logs, queries) derives from TListWindow, fills
// `Cfg` and its search items in its constructor and adds its own buttons, menu items and
// conditions:
//
//     class TFrm_AA_CustomerList : public TListWindow {
//     public:
//         explicit TFrm_AA_CustomerList(QWidget *owner) : TListWindow(owner) {
//             setWindowTitle("客户目录");
//             Cfg.layoutName = "客户目录主项";
//             Cfg.fromText = sFromCustomer;  Cfg.fieldList = sFldCustomer;
//             Cfg.orderBy = "companyid asc"; Cfg.keyColumn = "companyid";
//             Cfg.deleteTable = "aa_company";
//             Cfg.deleteRight = "0100905";  Cfg.exportRight = "0100906";
//             Cfg.rightMenuPath = "基础数据->员工资料->客户目录";
//             SetSearchItems({{"模糊查询", "(a.name like '%%1%' or ...)"}, ..., {"显示全部", ""}});
//             SetupList();
//         }
//     protected:
//         QString ExtraWhere() override { return " and a.customerflag=1"; }
//     };
//
// Every database call runs on a worker; the worker gets its inputs copied on the UI thread,
// reads into its own memory table and hands the rows over through Synchronize. A list that
// closes while its worker runs is never called back.

#include "GridColumns.h"
#include "Worker.h"
#include "core/DataAccess.h"
#include "platform/db/MemTable.h"

#include <QHash>
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>

class QMdiSubWindow;
class QAction;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class TActivityIndicator;
class QSplitter;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vgrid {
class DataGrid;
}

// One entry of the search list: its caption and its condition, in which %1 stands for the
// search text with its apostrophes doubled. An empty condition makes the entry "show all".
// A search condition with the typed text in the place of every %1: the text matches itself
// literally (LikeText: '%', '_' and '\' escaped, apostrophes doubled) and each LIKE
// comparison that holds %1 gets the escape clause (kLikeEscape).
QString SearchConditionFor(const QString &condition, const QString &text);

struct ListSearchItem {
    QString caption;
    QString condition;
};

struct ListWindowConfig {
    QString layoutName;         // grid layout; empty: the window sets its columns itself
    QString fromText;           // table name or join text of the page query
    QString fieldList = QStringLiteral("*");
    QString orderBy;            // "companyid asc": the key alone, in the direction below
    int descending = 0;
    QString keyColumn;          // the unique key that cuts the pages and names the rows
    QString deleteTable;        // table the deletion deletes from; empty: no deletion
    QString deleteKeyColumn;    // its key column; empty: keyColumn
    QString deleteRight;        // right codes tested before deleting and exporting; empty: none
    QString exportRight;
    QString rightMenuPath;      // "基础数据->员工资料->客户目录" in the denial texts
    // Why the row of a key may not be deleted, empty when it may; runs on the deletion worker
    // inside the row's delete, so it must not touch the window.
    RowRefusal deleteRefusal;
    // A fixed condition the window always adds (ExtraWhere) and the xt_rowcount row that
    // counts its rows: with no search and no date node the count is read from that row.
    QString keptCondition;
    QString keptCountRow;
    QString dateColumn;         // non-empty: the date quick-filter tree, conditions on this column
    QString dateTabTitle = QStringLiteral("日期范围");   // its tab ("日期" in the system log)
    GridBuildOptions build;     // decorations of the layout's columns
    ListWindowConfig() { build.decorate = DecoratePriceModes; }
};

class TListWindow : public QWidget {
    Q_OBJECT
public:
    explicit TListWindow(QWidget *owner = nullptr);
    ~TListWindow() override;

    ListWindowConfig Cfg;

    // ---- controls ----
    QWidget *Panel2;            // search bar
    QLabel *Label6;             // "字段名："
    QComboBox *ComboBox1;       // search items
    QLabel *Label7;             // "条件："
    QLineEdit *Edit1;           // search text
    QToolButton *SpeedButton3;  // "查询"
    QHBoxLayout *TopButtons;    // the window's commands, right of the search bar
    QToolButton *SpBtDelete;    // "删除" (shown when Cfg.deleteTable is set)
    QToolButton *SpBtClose;     // "退出"
    QSplitter *Splitter1;
    QTabWidget *PageControl1;   // left panel (hidden until a page is added)
    QTreeWidget *DateTree;      // the date quick-filter tree (Cfg.dateColumn), else null
    vgrid::DataGrid *cxGrid1;
    QLabel *StatusPanels[3];    // "总记录：", "总页数：", "当前页："
    QToolButton *SpBtFirst, *SpBtPrior, *SpBtNext, *SpBtLast, *SpBtAll;
    QMenu *GridPopup;           // "刷新" (F5), the window's items, "导出数据", "表格列配置"
    QAction *N6;                // 刷新
    QAction *N8;                // 导出数据
    QAction *N1;                // 表格列配置
    QAction *MenuInsertPoint;   // separator before "导出数据": the window's items go above it

    // ---- data and paging state ----
    vdb::MemTable FDM_Master1;
    int QueryMode = 1;          // 1 one page, 0 every row (全部)
    int PageNo = 1;
    int PageAction = 0;         // 0 first/new, 1 prior, 2 next, 3 last, 4 all
    int PageCount = 0;
    int RecCount = 0;
    QString BaseFilter = QStringLiteral("1=1");
    QString FullFilter;
    // The count of the current filter and the keys around the page on screen: a page turn
    // reads only its own rows and counts nothing; a new filter or a refresh counts again.
    ListPageState PageState;

    // Applies Cfg to the controls (call at the end of the constructor of the concrete window).
    void SetupList();
    void SetSearchItems(const QVector<ListSearchItem> &items);
    // A single keyword search: the list of items is hidden and the label reads labelText.
    void SetKeywordSearch(const QString &labelText, const QString &condition);
    // Adds a page to the left panel (a category tree, filters) and shows the panel.
    void AddLeftPage(QWidget *page, const QString &title);
    // The left page of a master-data list: a tree (its menu offers 刷新, 展开 and 收拢), the
    // loading indicator under it and the state buttons "全部" / onText / offText with onText
    // checked. A click on a state button or on a node starts a new filter. The caller connects
    // refresh to its own loader.
    struct TreeStatePage {
        QTreeWidget *tree = nullptr;
        TActivityIndicator *indicator = nullptr;
        QRadioButton *all = nullptr, *on = nullptr, *off = nullptr;
        QMenu *menu = nullptr;
        QAction *refresh = nullptr, *expand = nullptr, *collapse = nullptr;
    };
    TreeStatePage AddTreeStatePage(const QString &title, const QString &onText, const QString &offText,
                                   const QString &menuName, bool separatorAfterRefresh = false);
    // The condition of a category page: the state its buttons choose (all, " and a.useflag=0",
    // " and a.useflag=1") and the category focused in its tree (" and b.levelcode like '…%'";
    // nothing for the root).
    static QString TreeStateWhere(QRadioButton *all, QRadioButton *on, QTreeWidget *tree);
    // Loads the categories of table into tree on a worker with indicator turning; done runs
    // on the UI thread once they are in.
    void LoadTreeStateCategories(const QString &table, const QString &keyColumn, QTreeWidget *tree,
                                 TActivityIndicator *indicator, const std::function<void()> &done);
    // Adds a command button to the top bar, left of "删除".
    QToolButton *AddTopButton(const QString &text, const QIcon &icon = QIcon());
    // Adds an item to the grid's menu, above "导出数据".
    QAction *AddMenuItem(const QString &text);

    // ---- commands ----
    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    void AllRows();
    void Refresh();             // the same page again
    void Search();              // "查询"
    void NewFilter();           // page 1, one page, command 0, load
    void ResetFilter();         // base condition "1=1" and a new filter
    void ExportData();          // "导出数据" (right tested)
    void ConfigureGrid();       // "表格列配置"
    void DeleteSelected();      // "删除": right, question, then StartDeleteRows
    void CloseWindow();

    // ---- workers ----
    void StartListLoad();
    void StartGridSetup();
    void StartDeleteRows();     // the deletion worker without the question
    // Sets the page buttons and status texts after a load.
    void UpdatePager();
    // The counts after rows came into or left the list's table between loads (an editor's
    // save, a deletion): 总记录 and 总页数 follow, and the next load counts again.
    void RowsCameOrWent(int delta);
    // 总记录 and 总页数 as RecCount and PageCount say.
    void ShowCounts();

    // Whether a worker of the window is running (the window is disabled meanwhile).
    bool IsBusy() const { return m_busyDepth > 0; }

signals:
    void listLoaded();
    void rowsDeleted(const QString &failures);

protected:
    // The condition of the next load, built on the UI thread: BaseFilter, the date node's
    // condition and ExtraWhere().
    virtual QString BuildListWhere();
    virtual QString ExtraWhere() { return QString(); }
    // The busy callback: grid frozen and the window's input held, the shared wait window and the
    // disabled window following when the work lasts (SetGridBusy); done: the reverse and, with
    // mode 0, the first row focused when there are rows.
    virtual void SetBusy(bool busy, const QString &text, int mode);
    // Called when the page has been handed over (after UpdatePager).
    virtual void AfterPageLoaded() {}
    // Called after the columns have been built from the layout.
    virtual void AfterGridBuilt() {}
    // Shows the failure lines of a deletion (the failed-records dialog).
    virtual void ShowFailedRows(const QString &failures);
    // First showing: page 1, base condition "1=1", then the layout (or the load).
    virtual void FormShow();
    // The tab of the window in the main window.
    virtual void FormActivate();

    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The least size that keeps the top bar's commands (on two rows if need be) and the paging
    // bar whole and in view, the grid and the left panel at their least between them.
    void FitMinimumSize();
    int m_fittedWidth = -1;
    int m_fittedHeight = -1;
    bool m_shown = false;
    int m_busyDepth = 0;
    QVector<ListSearchItem> m_searchItems;
    QMdiSubWindow *m_hookedSubWindow = nullptr;
    class CountFollower;
    std::unique_ptr<CountFollower> m_countFollower;
};

// Whether the rows read for a page are the rows on screen: the same fields, rows and values (of
// the same types), with nothing edited in either. A refresh that reads them keeps the shown
// table, and the grid repaints nothing.
bool SamePage(const vdb::MemTable &shown, const vdb::MemTable &read);

// ---- deletion of the ticked rows ----

// A ticked row of a list grid: its number as shown (from 0) and its key.
struct TickedListRow {
    int line;
    qlonglong key;
};
// The ticked rows of grid in the view's order; the key is the column keyCol of rows.
QVector<TickedListRow> TickedListRows(vgrid::DataGrid *grid, const vdb::MemTable &rows, int keyCol);
// The body of a deletion worker (run inside RunBusyTask): deletes the ticked rows from table
// (keyColumn = key) last to first, each inside DeleteRecord's guard: the operator with right,
// then refusal (may be empty; runs on the worker) naming why a row must stay; a deleted row leaves rows and the grid at once, found by keyField. Returns the
// failures, one "序号n：text" line each. With catchErrors an exception ends the loop with an
// "操作失败：…！" line; without it the exception reaches RunBusyTask.
QString DeleteTickedRows(QObject *owner, vgrid::DataGrid *grid, vdb::MemTable *rows, const QString &table,
                         const QString &keyColumn, const QString &keyField, const QVector<TickedListRow> &selected,
                         const RowRefusal &refusal, const QString &right, bool catchErrors = true);

// The deletion of the ticked rows of a list's grid on a worker: the busy frame (deletion wait
// text, mode 1) around DeleteTickedRows, then on the UI thread, each skipped once the window is
// gone: rowsGone (may be empty), showFailures when rows stayed, and finished with the failure
// lines (empty when every row went). Nothing starts without a table or without keyField in rows.
struct TickedDeletion {
    vgrid::DataGrid *grid = nullptr;
    vdb::MemTable *rows = nullptr;
    QString table;
    QString keyColumn;      // the table's key column
    QString keyField;       // the field of rows that holds it
    RowRefusal refusal;   // runs on the worker, inside each row's delete; may be empty
    QString right;        // the delete's right, tested again inside each row's delete
    bool catchErrors = true;
    QString failureText = QStringLiteral("操作失败！");
    BusyCallback busy;
    std::function<void()> rowsGone;
    std::function<void(const QString &failures)> showFailures;
    std::function<void(const QString &failures)> finished;
};
void StartTickedDeletion(QObject *owner, const TickedDeletion &job);

// What 删除 asks before a deletion starts: the right (an empty code is no test; the denial names
// menuPath), nothing when the list is empty, then the question. True when the deletion may start.
bool ConfirmListDeletion(QWidget *window, const QString &right, const QString &menuPath, bool listEmpty,
                         const QString &question = QStringLiteral("是否确定删除？"));
// "导出数据" of a list: the right (an empty code is no test), then the grid's export.
void ExportListGrid(QWidget *window, vgrid::DataGrid *grid, const QString &right, const QString &menuPath);

// ---- the save of a master-data edit dialog ----
//
// The dialog has checked its input on the UI thread. The worker shows the wait window, runs
// save (InsertRecord or UpdateRecord into the worker's own table `saved`, reloading the row),
// and then on the UI thread:
//  - a text other than "" or "no" is a failure: the wait window goes, the text is shown and
//    firstEdit gets the focus with the caret at its end; the dialog stays open;
//  - otherwise the saved row is written into the list's table: appended (modes 0 and 1) or over
//    the row targetRow (mode 2); then mode 0 calls clearForNew and focuses firstEdit, modes 1
//    and 2 accept the dialog.
// An exception in save is a failure ("保存失败！" + the reason).
struct SaveEditRequest {
    QWidget *dialog = nullptr;
    int saveMode = 0;                       // 0 save and new, 1 save new and close, 2 save edit and close
    std::function<QString(vdb::MemTable &saved)> save;   // runs on the worker
    vdb::MemTable *target = nullptr;        // the list's table (may be null)
    int targetRow = -1;                     // mode 2: the row edited; -1: the table's current row
    std::function<void()> clearForNew;      // mode 0
    QWidget *firstEdit = nullptr;
    std::function<void(const vdb::MemTable &saved)> afterSave;   // UI thread, after a success
};
void SaveEditWorker(const SaveEditRequest &request);
// Writes the first row of saved into target: every field of target gets the field of the same
// name (fields saved lacks are left alone); appended, or over row targetRow when it is >= 0.
void CopySavedRow(const vdb::MemTable &saved, vdb::MemTable *target, int targetRow);
// Writes the rows of saved whose keys (the field keyField of both tables) are keys over the
// rows of target with the same key, as CopySavedRow writes one, in the order of keys; a key
// that saved or target lacks is left out. target's rows are found through index, made on first
// use and kept by the caller over several calls (made again when target's rows have moved).
// target's current row is the last row written. Returns the number of rows written.
int CopySavedRowsByKey(const vdb::MemTable &saved, const QVector<int> &keys, vdb::MemTable *target,
                       const QString &keyField, QHash<qlonglong, int> *index);
// Takes the rows whose field keyField holds one of keys out of rows in one pass, found through
// an index of the table's keys (a key no row holds is passed over; of two rows with one key the
// first goes); a grid over rows hears of them once. The cursor ends where taking them out one
// by one in the order of keys would leave it. Returns the number of rows taken out.
int RemoveRowsByKey(vdb::MemTable *rows, const QString &keyField, const QVector<int> &keys);
// "column in (k1,k2,...)": the condition that reads the rows of keys.
QString KeyInCondition(const QString &column, const QVector<int> &keys);
