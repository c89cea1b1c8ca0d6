#pragma once
// The editor of one business partner (a row of aa_company): the customer editor "客户资料" and the
// supplier editor "外协资料" are twins built on this class. Opened modally by the customer and
// supplier lists (and the pickers' add buttons); each save writes the saved row into the
// opener's grid: appended after an insert, over the current row after an update.
#include "core/widgets/MasterEditDialog.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QFrame;
class QLineEdit;
class QToolButton;
class QTreeWidget;
class TActivityIndicator;
class TFrm_AA_OneQuery;
namespace vui {
class PopupEdit;
}

// The price rules a customer can use, in the order of the stored `useprice`.
QStringList PriceRuleNames();

class TPartnerEdit : public TMasterRecordDialog {
    Q_OBJECT
public:
    // customer: the customer editor; otherwise the supplier editor.
    TPartnerEdit(bool customer, QWidget *owner);

    bool IsCustomer() const { return m_customer; }

    // ---- controls (the panels, name, mnemonic, code and memo boxes: TMasterRecordDialog) ----
    QLineEdit *Box_Goodstype;    // 类别 (Tag: the category id)
    QLineEdit *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11;   // 联系人 ... QQ
    vui::PopupEdit *Box_Carea;   // 客户区域 (customer editor only): picks from the areas
    QWidget *PL_OneQuery;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1;
    QLineEdit *Edit12;           // 折扣 (customer editor only)
    QComboBox *Box_Useprice;     // 使用价格 (customer editor only)
    QCheckBox *CheckBox2;        // 外协标志 (customer) / 客户标志 (supplier)
    QCheckBox *CheckBox1;        // 停用标志
    QFrame *PL_TreeView;         // the category popup
    QTreeWidget *TreeView1;
    QToolButton *SpBtClear;      // 清空数据
    QToolButton *SpBtClose;      // 退出
    TActivityIndicator *AID_Tree;

    // ---- opener fields ----
    int OpenMode = 0;            // 0 new record, 1 the current row of TargetView
    int PresetTypeId = 0;
    QString PresetTypeName;
    int RecordId = 0;

    // The category chosen in the box (0 = none).
    int CategoryId() const { return m_categoryId; }
    void SetCategory(int id, const QString &name);

    // What the boxes hold, copied on the UI thread for the save worker.
    struct Input {
        QString name, namecode, tablecode, phone, linkman, wxcode, zip, adr, url, email, qq, carea, disc, remark;
        int typeId = 0;
        int useprice = 0;
        bool otherFlag = false;  // customer editor: providerflag; supplier editor: customerflag
        bool useFlag = false;
        QString right;           // the save's right, tested again inside its transaction
    };
    Input CurrentInput() const;
    // The insert or update of one partner; an empty text on success, else the message. `saved`
    // receives the row as written (through the join).
    static QString SavePartner(bool customer, int saveMode, int recordId, const Input &in,
                               const vdb::MemTable &loaded, vdb::MemTable &saved);

    void BitBtn1Click();
    void BitBtn2Click();
    // Flag 0 clears the boxes for a new record, 1 fills them from FDM_Edit1.
    void LoadFields(int flag);
    void CheckInput();
    void OpenCategoryPopup();
    void TakeSelectedCategory();   // double click or Enter in the tree
    void SpBtClearClick();
    void SpBtCloseClick();

signals:
    void treeLoaded();
    void labelsLoaded();
    void saveFinished();

protected:
    void FormShow() override;
    void EnterLeaves(QWidget *box) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString typeTable() const;
    QString typeKey() const;
    QString typeNameField() const;
    QString fromText() const;
    QString fieldList() const;
    void nameLeft();

    bool m_customer;
    int m_categoryId = 0;
};
