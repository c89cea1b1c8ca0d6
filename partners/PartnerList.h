#pragma once
// The list of business partners: "客户目录" (customers) and "外协目录" (outsourcing suppliers) are
// twins built on this class. Rows of aa_company page by page, filtered by a category subtree,
// by the in-use state and by the search box; partners are added and edited in their editor,
// deleted on a worker (a partner used by a bill is refused), and one column of all selected
// rows can be changed at once (category, region, price rule, in-use flag).

#include "core/widgets/MasterListWindow.h"

class QRadioButton;
class QMenu;
class QAction;
class TActivityIndicator;
class TPartnerEdit;

class TPartnerList : public TMasterListWindow {
    Q_OBJECT
public:
    TPartnerList(bool customer, QWidget *owner);

    bool IsCustomer() const { return m_customer; }

    QMenu *TreePop1;             // the category tree's menu
    QAction *N20;                // 更新客户类别 / 更新外协类别
    QAction *N3 = nullptr;       // 更新客户区域 (customers only)
    QAction *N4 = nullptr;       // 更新使用价格 (customers only)
    QAction *N2;                 // 更新客户标志 / 更新外协标志

    // The batch fields of the running batch update.
    int BatchKind = 0;
    int BatchValueId = 0;
    QString BatchIdField;
    QString BatchTextField;
    QString BatchText;
    vdb::MemTable FDM_Edit1;     // the target of the batch updates' writes (not reloaded)

    // The editor as 新增 (0) or 修改 (1) opens it, not yet shown; null when the right is missing
    // (the refusal has been shown) or, for 修改, when the list is empty.
    TPartnerEdit *CreateEditor(int openMode);
    void LoadTree();

    // The batch update: the value picker of a kind, then RunBatchUpdate.
    void StartBatchUpdate(int kind, const QString &idColumn);
    // The category change: the category tree window in pick mode, then RunBatchUpdate.
    void ChangeCategory();
    // Writes the batch fields into every selected row on a worker.
    void RunBatchUpdate();
    // The failure text of the batch (runs on the worker); rows are the selected rows with their
    // numbers in the view, from 1. The batch's values are copied on the UI thread.
    struct SelectedRow {
        int line;
        qlonglong key;
    };
    struct BatchValues {
        int kind = 0;
        int valueId = 0;
        QString idField, textField, text;
        QString from, fields;   // the list's row as the write reads it back
        QString setList;
    };
    QString UpdateSelectedRows(const QVector<SelectedRow> &rows, const BatchValues &batch);
    QVector<SelectedRow> SelectedRows() const;

    // Hooks for the tests: the value picker's and the tree window's answers (id, text); when set,
    // they are asked instead of the dialogs. An id of -1 means cancelled.
    std::function<QPair<int, QString>(int kind, QString *textField)> PickValueHook;
    std::function<QPair<int, QString>()> PickCategoryHook;

signals:
    void batchFinished(const QString &failures);

protected:
    QString ExtraWhere() override;
    void OpenEditor(int openMode) override;

private:
    bool checkEditRight();
    bool m_customer;
};
