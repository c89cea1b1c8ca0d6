#pragma once
// "产品资料": adds or edits one product (aa_goods) together with its customer prices
// (aa_goodscprice) and supplier prices (aa_goodspprice). The product and the change logs of
// both price lists are written by one save request in one transaction; the saved row is then
// written into the opener's grid, which does not reload.

#include "core/widgets/MasterEditDialog.h"

#include <QString>

#include <memory>

class QCheckBox;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class SaveRequest;
class TActivityIndicator;
class TFrm_AA_TwoQuery;
class TFrm_AA_OneQuery;
namespace vgrid {
class DataGrid;
}
namespace vui {
class PopupEdit;
}

class TFrm_AA_GoodsEdit1 : public TMasterRecordDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_GoodsEdit1(QWidget *owner = nullptr);
    ~TFrm_AA_GoodsEdit1() override;

    // Set by the opener before exec().
    int OpenMode = 0;                        // 0 new product, 1 the product of TargetView's current row
    int PresetTypeId = 0;                    // category of a cleared form (0: none)
    QString PresetTypeName;

    int RecordId = 0;    // goodsid shown; 0 for a new product
    int Saved = 0;       // 1 after any successful save

    // ---- controls (the panels, name, mnemonic, code and memo boxes: TMasterRecordDialog) ----
    vui::PopupEdit *Box_Unit, *Box_Goodstype;
    // The six dictionary boxes: read-only, each picks a name from its dictionary.
    vui::PopupEdit *Box_Texture, *Box_Craftwork, *Box_Bind, *Box_Parea, *Box_Brand, *Box_Color;
    QLineEdit *Edit10, *Edit8, *Edit9, *Edit11, *Edit12, *Edit13, *Edit14;
    QLineEdit *Edit16, *Edit17, *Edit18, *Edit19, *Edit20, *Edit21;
    QCheckBox *CheckBox1, *CheckBox2;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3;
    vgrid::DataGrid *cxGrid2, *cxGrid3;
    QToolButton *SpeedButton1, *SpeedButton3, *SpeedButton2, *SpeedButton4;
    TActivityIndicator *AID_Tree, *AID_Price1, *AID_Price2;
    QWidget *PL_TreeView;
    QTreeWidget *TreeView1;
    QToolButton *SpBtClear, *SpBtClose;
    QWidget *PL_TwoQuery;
    TFrm_AA_TwoQuery *Frm_AA_TwoQuery1;
    QWidget *PL_OneQuery;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1;

    vdb::MemTable FDM_Detail1;   // customer prices; the change log is what a save sends
    vdb::MemTable FDM_Detail2;   // supplier prices

    void LoadGoodsFields(int flag);
    void CheckGoodsInput();
    // Builds the request of the current SaveMode (UI thread); returns the goods key to reload
    // after an update (inserts take the key of the reply).
    int BuildSaveRequest(SaveRequest &request);
    void AddPriceRow(int which);      // 0 customers, 1 suppliers
    void DeletePriceRow(int which);
    void PickCategory();              // the selected node of TreeView1 into the category box
    // The seven price boxes, in the order 单价1..单价6, 成本价.
    QList<QLineEdit *> PriceBoxes() const;
    QList<vui::PopupEdit *> DictionaryBoxes() const;
    QList<QLineEdit *> UserDefBoxes() const;   // 自定义1..6

    // loaded(): the product, the tree, both price lists and the labels are in.

signals:
    void saveDone();    // a save succeeded and the saved row is in the opener's grid

protected:
    void FormShow() override;
    void EnterLeaves(QWidget *box) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void startLoaders();
    void loadPrices(int which, int goodsId);
};

// A goods item's price rows as the price pages show them: customer prices (which 0) or supplier
// prices (1), by the partner's code. Runs on a worker; a failed read gives no rows.
std::shared_ptr<vdb::MemTable> ReadGoodsPrices(int which, int goodsId);
