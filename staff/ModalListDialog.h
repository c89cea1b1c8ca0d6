#pragma once
// What the system dictionary and the department list have in common: a modal dialog with a bar
// of 新增, 修改, 删除 on the left and 退出 on the right, a grid with fixed columns over
// FDM_Master1 (every row at once, no paging), the grid menu 刷新 (F5) and 导出数据, loading and
// deleting on workers with the shared wait window, and the failed-records dialog for the rows a
// deletion could not remove.

#include "core/WriteGuard.h"
#include "platform/db/MemTable.h"

#include <QDialog>
#include <QString>

class QAction;
class QHBoxLayout;
class QMenu;
class QSplitter;
class QToolButton;

namespace vgrid {
class DataGrid;
}

class TModalListDialog : public QDialog {
    Q_OBJECT
public:
    explicit TModalListDialog(QWidget *owner = nullptr);
    ~TModalListDialog() override;

    // ---- controls ----
    QWidget *Panel1;            // the bar across the top, 50 high
    QToolButton *SpBtAdd;       // 新增
    QToolButton *SpBtEdit;      // 修改
    QToolButton *SpBtDelete;    // 删除
    QToolButton *SpBtClose;     // 退出
    QSplitter *Splitter1;       // the dictionary's tree (when there is one) and the grid
    vgrid::DataGrid *cxGrid1;
    QMenu *AutoResfreshPop1;
    QAction *N6;                // 刷新 (F5)
    QAction *N8;                // 导出数据

    vdb::MemTable FDM_Master1;

    // ---- commands ----
    void SpBtAddClick();
    void SpBtEditClick();
    void SpBtDeleteClick();     // right, empty list, question, then StartDeleteRows
    void N6Click();
    void N8Click();

    // ---- workers ----
    void StartLoad();
    void StartDeleteRows();     // the deletion of the ticked rows, without the question

    bool IsBusy() const { return m_busyDepth > 0; }

signals:
    void listLoaded();
    void rowsDeleted(const QString &failures);

protected:
    // What the concrete list fills in its constructor.
    QString RightMenuPath;      // "基础数据->员工资料->系统字典"
    QString AddRight, EditRight, DeleteRight, ExportRight;
    // The load: FROM text, order and condition (empty: every row), read when a load starts.
    virtual QString LoadFrom() const = 0;
    virtual QString LoadOrder() const = 0;
    virtual QString LoadWhere() const { return QString(); }
    // The table rows are deleted from and their key column.
    virtual QString DeleteTable() const = 0;
    virtual QString KeyColumn() const = 0;
    // Why the row of a key may not be deleted, empty when it may; runs on the deletion worker
    // inside the row's delete, so it must not touch the window.
    RowRefusal DeleteRefusal;
    // Opens the editor (0 new, 1 the focused row) modally.
    virtual void OpenEditor(int editFlag) = 0;
    // Shows the failure lines of a deletion (the failed-records dialog).
    virtual void ShowFailedRows(const QString &failures);

    // The busy state: grid frozen, shared wait window, dialog disabled; done: the reverse and,
    // with mode 0, the first row focused when there are rows.
    void SetListBusy(bool busy, const QString &text, int mode);

    void closeEvent(QCloseEvent *e) override;
    void reject() override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Automatic column widths: the columns share the grid's width in the proportions of their
    // designed widths (call after setting the columns).
    void FitColumns();

private:
    QVector<int> m_designWidths;
    int m_busyDepth = 0;
};
