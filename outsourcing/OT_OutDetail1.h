#pragma once
// "待外协明细": the lines of audited sale bills made outside (myprocessflag 1) that no audited
// outsourcing order covers yet, page by page, searchable by one keyword. The ticked lines are
// copied into the order being written (TargetTable), priced with the supplier's price list; the
// picker writes nothing to the database.

#include "core/widgets/ListWindow.h"

#include <QDialog>

class TOutWaitingLines;

class TFrm_OT_OutDetail1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_OT_OutDetail1(QWidget *owner = nullptr);

    int SupplierId = 0;                       // companyid of the order's supplier
    vdb::MemTable *TargetTable = nullptr;     // the order frame's line table (not owned)

    TOutWaitingLines *List;                   // the paged list
    QToolButton *SpeedButton3;                // 确定
    QToolButton *SpeedButton2;                // 导出

    // 确定: copies the ticked lines (lowest in the grid first) and closes; with none ticked it
    // shows "请先勾选！" and stays open. Returns the number of lines copied.
    int CopyTickedLines();

    // Test seam: the info box (ShowInfo by default).
    std::function<void(const QString &)> InfoHook;

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    bool m_shown = false;
};

// The list part of the picker: TListWindow over the sale lines awaiting outsourcing.
class TOutWaitingLines : public TListWindow {
    Q_OBJECT
public:
    explicit TOutWaitingLines(QWidget *owner = nullptr);
    void SearchLines();   // 查询: the keyword as a literal text

protected:
    QString ExtraWhere() override;
};

// The supplier's price of a goods item (its first aa_goodspprice row by goodsppriceid); a null
// value when the supplier has none.
QVariant SupplierPrice(qlonglong goodsId, int supplierId);
