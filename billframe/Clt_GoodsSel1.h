#pragma once
// "批量选择产品": the goods catalogue page by page beside the goods category tree, for ticking many
// goods items at once. "选择" turns every ticked item into a line of the bill that opened the
// window (a sale bill or an outsourcing order), priced by the price rules of the bill's side;
// an item already on the bill only gains 1 in quantity. With "连续选择" the window stays open for
// further picks. Goods can be added and edited from the list's menu.

#include "core/BillLineCalc.h"
#include "core/widgets/ListWindow.h"

#include <functional>

class QCheckBox;
class QMenu;
class QAction;
class TActivityIndicator;
class TBillFrame;

// The bill that the goods picker and the file lines fill, set by their opener.
struct BillLinesTarget {
    int PartnerId = 0;                      // the bill's partner, 0 when none is chosen
    int BillKind = 0;                       // 0 sale bill, 1 outsourcing order: the price side
    vdb::MemTable *DetailData = nullptr;    // the bill's lines; every post computes the line
    PartnerPricing Pricing;                 // the bill's partner price mode and discount
    std::function<void()> LinesAppended;    // the bill's after-append work (totals)
    // All of the above from a bill frame.
    void TakeBill(TBillFrame *frame);
};

class TFrm_Clt_GoodsSel1 : public TListWindow, public BillLinesTarget {
    Q_OBJECT
public:
    explicit TFrm_Clt_GoodsSel1(QWidget *owner = nullptr);

    // ---- controls ----
    QTreeWidget *TreeView1;
    TActivityIndicator *AID_Tree;
    QCheckBox *CheckBox1;                   // 连续选择
    QToolButton *ToolButton1;               // 选择
    QAction *N3, *N4;                       // 新增, 修改 (the list's menu)
    QMenu *TreePop1;

    // "选择": the ticked goods become lines, the last ticked first. Returns the failure text
    // (shown in the failed-records dialog); the window closes unless 连续选择 is ticked.
    QString AddCheckedGoodsToBill();
    void SearchGoods();                     // 查询
    void AddGoods();                        // 新增 (right 0100603)
    void EditGoods();                       // 修改 (right 0100604)
    void LoadGoodsTree();
    // Shows the window modally over its owner and returns when it closed.
    void Exec();

signals:
    void treeLoaded();
    void closed();

protected:
    QString ExtraWhere() override;
    void FormShow() override;
    void closeEvent(QCloseEvent *e) override;

private:
    void openEditor(int openMode);
};

// 批量选择产品 of a bill frame: the picker over the frame's lines, partner and price rules,
// shown modally; the frame's after-append work runs when it closes.
void OpenGoodsPicker(TBillFrame *frame);
