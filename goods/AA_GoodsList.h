#pragma once
// "产品目录": the goods catalogue page by page beside the goods category tree, filtered by the
// state buttons 全部 / 正常 / 停用 and the search bar; under the list the customer prices and the
// supplier prices of the focused goods item. Goods are added and edited in the goods editor,
// which writes the saved row back into this window's grid, and deleted on a worker.

#include "core/widgets/MasterListWindow.h"

class QRadioButton;
class QMenu;
class QAction;
class TActivityIndicator;
class TFrm_AA_GoodsEdit1;

class TFrm_AA_GoodsList : public TMasterListWindow {
    Q_OBJECT
public:
    explicit TFrm_AA_GoodsList(QWidget *owner = nullptr);
    ~TFrm_AA_GoodsList() override;

    QMenu *TreePop1;
    QAction *N20;                        // 更新产品类别
    QAction *N9, *N4, *N5, *N11, *N3, *N23, *N14, *N15, *N21;   // the other batch updates
    QTabWidget *PageControl2;
    QWidget *TabSheet2, *TabSheet3;
    vgrid::DataGrid *cxGrid2, *cxGrid3;
    TActivityIndicator *AID_Detail1, *AID_Detail2;
    vdb::MemTable FDM_Detail1, FDM_Detail2;
    int CurrentGoodsId = 0;

    // The editor as 新增 (0) or 修改 (1) opens it, not yet shown; null when the right is missing
    // (the refusal has been shown) or, for 修改, when the list is empty.
    TFrm_AA_GoodsEdit1 *CreateEditor(int openMode);
    void LoadGoodsTree();
    // Loads the prices of the focused row into the visible price tab.
    void LoadGoodsPrices();
    // The category change of the ticked rows (pick in the category tree window).
    void ChangeCategory();
    // Writes goodstypeid (and the shown category name) into every ticked row.
    void UpdateSelectedCategory(int typeId, const QString &typeName);
    // "批量更新" of one column: the value picker of the kind, then UpdateSelectedRows.
    void StartBatchUpdate(int kind, const QString &idField);
    // Writes the value into every ticked row on a worker (last to first, one transaction a row):
    // kinds below 0 and 2 set idField to valueId, the others set textField to text; the rows
    // of the list are changed in place and the failures shown in the failed-records dialog.
    void UpdateSelectedRows(int kind, const QString &idField, const QString &textField, int valueId,
                            const QString &text);

signals:
    void pricesLoaded();
    void batchDone(const QString &failures);

protected:
    QString ExtraWhere() override;
    void FormShow() override;
    void AfterPageLoaded() override;
    // The editor; a save loads the prices of the focused row again.
    void OpenEditor(int openMode) override;

private:
    void closePrices();
    int m_priceLoads = 0;
};
