#pragma once
// The bill frame that the sale bill frame (sales/SS_SaleInfo1) and the outsourcing order frame
// (outsourcing/OT_OutInfo1) both are: the header and footer boxes, the line grid over
// FDM_Detail1 built from the operator's layout, the line calculation on every post, the header
// pickers and the Enter chain, the line commands and their shortcuts, the totals and the real
// amount, the checks before a save, the save request (insert lists for a new bill, a set-list of
// only the changed columns for an edited one), printing after the save and the next bill.
//
// How a frame uses it: derive, hand a BillFrameConfig to the constructor and implement the few
// virtuals that differ (Kind, and for the sale frame the copy of another bill). Everything that
// names a table, a right, a layout or a caption comes from the config:
//
//     class TFrm_OT_OutInfo1 : public TBillFrameBase {
//     public:
//         explicit TFrm_OT_OutInfo1(QWidget *owner) : TBillFrameBase(OutsourcingBillConfig(), owner) {}
//         void InitOutBill() { InitBill(); }
//     };
//     BillFrameConfig OutsourcingBillConfig() {
//         BillFrameConfig c = SaleBillConfig();   // start from the sale frame's and change:
//         c.kind = kOutsourcingBillFrame; c.masterTable = "ot_out"; c.detailTable = "ot_outdetail";
//         c.masterKey = "outid"; c.detailKey = "outdetailid"; c.withCost = false; c.hasDesigner = false;
//         ... rights, layouts, captions, numbering and log kinds, partner condition "providerflag=1",
//         side kSupplySide, goods condition "" ...
//     }
//
// The frame's partner price mode and discount (Pricing()) are its own: the partner box's pick
// sets them for this frame only.

#include "BillFrame.h"
#include "core/BillLineCalc.h"
#include "platform/db/MemTable.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;
class TActivityIndicator;
class TFrm_AA_TwoQuery;
class TFrm_AA_OneQuery;
class SaveRequest;

namespace vgrid {
class DataGrid;
}
namespace vui {
class PopupEdit;
}

// What makes a bill frame a sale bill or an outsourcing order.
struct BillFrameConfig {
    int kind = kSaleBillFrame;
    QString title;                 // "业务单" (the big title over the header)
    QString masterTable;           // ss_sale
    QString detailTable;           // ss_saledetail
    QString masterKey;             // saleid
    QString detailKey;             // saledetailid
    int numberingKind = 4;         // code numbering (xt_billconfig)
    int logKind = 0;               // billflag of the save request, logflag of xt_log
    int printKind = 0;             // flag of pr_printcfg
    QString gridLayout;            // "业务查询明细1"
    QString labelLayout;           // "业务查询主项"
    QString rightNew;              // "0101403"
    QString rightEdit;             // "0101404"
    QString rightPrint;            // "0101407"
    QString rightMenuName;         // "业务开单": names the function in the denial texts
    QString partnerCaption;        // "客户名称："
    QString partnerCondition;      // "customerflag=1"
    QString goodsCondition;        // "1=1" on the sale side, "" on the supply side
    BillSide side = kSaleSide;
    bool withCost = true;          // cost columns (costamt, profit, totalcostamt, totalprofit)
    bool hasDesigner = true;       // the designer box 设计员 (sjy_name)
};

// The sale bill's config (ss_sale); the outsourcing frame starts from it.
BillFrameConfig SaleBillConfig();

class TBillFrameBase : public TBillFrame {
    Q_OBJECT
public:
    TBillFrameBase(const BillFrameConfig &config, QWidget *owner = nullptr);
    ~TBillFrameBase() override;

    const BillFrameConfig &Config() const { return m_cfg; }

    // ---- TBillFrame ----
    void InitBill() override;
    void CopyBill() override;
    vdb::MemTable &DetailTable() override { return FDM_Detail1; }
    int PartnerId() const override;
    PartnerPricing Pricing() const override { return m_pricing; }
    BillSide Side() const override { return m_cfg.side; }
    int Kind() const override { return m_cfg.kind; }
    void LinesAppended() override;
    bool HasUnsavedChanges() const override;
    // Writes an open cell editor, then with changes asks "单据尚未保存，是否放弃修改？" (Yes
    // drops them). Never while a save runs: the save closes the window or starts the next bill.
    bool ConfirmClose() override;
    // The question before unsaved work is dropped.
    static QString DropChangesQuestion() { return QStringLiteral("单据尚未保存，是否放弃修改？"); }

    // The current partner's price mode and discount (the partner box's pick and a loaded bill
    // set them; a new bill starts with 0 and 1.0).
    void SetPricing(const PartnerPricing &p) { m_pricing = p; }

    // ---- header (labels on GridPanel1) ----
    QWidget *GridPanel1;
    QLabel *LB_BillTitle;
    QLabel *Label23;  QDateEdit *DateTimePicker1;       // 开单日期：
    QLabel *Label30;  QLineEdit *Edit1;                 // 单据编号：
    QLabel *Label31;  QLineEdit *EditOP;                // 开单人：
    QLabel *Label1;   vui::PopupEdit *Box_Company;      // 客户名称：
    QLabel *Label4;   QLineEdit *Edit5;                 // 联系人：
    QLabel *Label5;   QLineEdit *Edit3;                 // 联系电话：
    QLabel *Label2;   QLineEdit *Edit4;                 // 地址：
    QLabel *Label11;  vui::PopupEdit *Box_Deliverytype; // 交货方式：
    QLabel *Label12;  QDateEdit *Edit_D1;               // 交货日期： (may be empty)
    QLabel *Label19;  vui::PopupEdit *Box_YWY;          // 业务员：
    QLabel *Label18;  vui::PopupEdit *Box_Department;   // 业务部门：
    QLabel *Label6;   vui::PopupEdit *Box_SJY;          // 设计员： (hidden without hasDesigner)
    QLabel *Label9;   QComboBox *Edit2;                 // 备注：
    // ---- footer (labels on GridPanel2) ----
    QWidget *GridPanel2;
    QLabel *Label7;   QLineEdit *Edit8;                 // 优惠金额：
    QLabel *Label10;  QLineEdit *Edit6;                 // 实际金额： (read-only)
    QLabel *Label13;  QLineEdit *Edit7;                 // 预收金额：
    QLabel *Label8;   vui::PopupEdit *Box_SKFS;         // 收款方式：
    // ---- bottom bar ----
    QLabel *Label29;  QComboBox *BoxPrintStyle;         // 打印样式：
    QCheckBox *CheckBox1;                                // 打印单据
    QPushButton *BitBtn4;                                // 新单(&N)
    QPushButton *BitBtn1;                                // 保存(&S)
    QPushButton *BitBtn3;                                // 退出(&C)
    // ---- line toolbar and menu ----
    QWidget *Panel7;
    QToolButton *SpBtAdd;      // 添加(&A)
    QToolButton *SpBtDelete;   // 删除(&D)
    QToolButton *SpdOperator;  // 其它操作
    QToolButton *SpdBillCnt;   // 文件开单
    QMenu *DetailPop1;
    QAction *N1;   // 表格列配置
    QAction *N3;   // 新增一行 Ctrl+A
    QAction *N4;   // 插入一行 Ctrl+I
    QAction *N10;  // 复制一行 Ctrl+P
    QAction *N5;   // 删除一行 Ctrl+D
    QAction *N13;  // 删除全部行 Ctrl+Alt+D
    QAction *N11;  // 批量选择产品 F2
    QAction *N7;   // 导出明细到文件
    // ---- activity indicators, pickers, grid ----
    TActivityIndicator *AID_Label;
    TActivityIndicator *AID_Cmmon;
    QWidget *PL_OneQuery;
    QWidget *PL_TwoQuery;
    TFrm_AA_TwoQuery *Frm_AA_TwoQuery1;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1;
    vgrid::DataGrid *cxGrid2;   // the line grid (view cxGDBTV_D1)

    // ---- memory tables ----
    vdb::MemTable FDM_Master1;      // the loaded header of an existing bill
    vdb::MemTable FDM_Detail1;      // the lines; its change log is what a save sends
    vdb::MemTable FDM_CopyData_M;   // header of a copy source
    vdb::MemTable FDM_CopyData_D;   // lines of a copy source

    // Values the checks fill and the save sends.
    double totalqty = 0, totalmarea = 0, totaltaxamt = 0, totalamt = 0, totalcostamt = 0, totalprofit = 0;
    double discamt = 0, factamt = 0, payamt = 0;

    // ---- commands ----
    void BitBtn1Click();        // 保存(&S): right, checks, save
    void BitBtn3Click();        // 退出(&C)
    void BitBtn4Click();        // 新单(&N)
    void AppendLine();          // 添加(&A), 新增一行
    void InsertLine();          // 插入一行
    void CopyLine();            // 复制一行
    void DeleteLine();          // 删除(&D), 删除一行
    void DeleteAllLines();      // 删除全部行
    void ExportLines();         // 导出明细到文件
    void ConfigureColumns();    // 表格列配置
    void FilesToLines();        // 文件开单
    // 批量选择产品 (F2): the multi-select goods picker. Does nothing until a picker is installed.
    virtual void OpenGoodsPicker();
    static std::function<void(TBillFrameBase *frame)> GoodsPickerHook;
    // 文件开单 after its customer check; nothing until installed.
    static std::function<void(TBillFrameBase *frame)> FileLinesHook;

    // ---- checks and save ----
    // The checks in their order; the first failing one's text, or an empty text when the bill
    // can be saved. Posts a pending line and fills the totals.
    QString ValidateBill();
    // The save request's master part: new bill insert lists, existing bill set-list. Returns
    // "no" when an existing bill changed nothing.
    QString BuildMasterRequest(SaveRequest &request);
    // Builds and runs the request (on the calling thread); "" on success, "no" for nothing
    // to save, otherwise the message.
    QString BuildSaveRequest();
    // The set-list of an existing bill (without its last comma); empty when nothing changed.
    QString ChangedFieldsSetList() const;
    // Prints bill BillId with the chosen style (after a new bill's save).
    void PrintSavedBill();

    // Recomputes 实际金额 from the lines and the discount.
    void UpdateFactAmt();
    // Whether the frame's background work (header, code, grid) has finished.
    bool IsBusy() const;
    // The last formula problem told to the operator (tests read it).
    QString LastLineProblem() const { return m_lastProblem; }

    // Test seam: the message box of the frame (ShowInfo by default).
    static std::function<void(const QString &)> InfoHook;
    // Test seam: the Yes/No question (ShowQuestion by default).
    static std::function<bool(const QString &)> QuestionHook;
    // Test seam, called on the worker threads of the opening loads, so that a test can hold one
    // load until the other has arrived: the header read (before it is shown) and shown, the
    // lines' load begun (the frame busy) and ended (the frame no longer busy).
    enum class LoadStep { HeaderRead, HeaderShown, LinesBusy, LinesDone };
    static std::function<void(LoadStep)> LoadStepHook;

    // ---- opening (called by InitBill; public for the tests) ----
    void ShowHeader();                          // FDM_Master1 into the boxes
    void SetNewBillDefaults(const QString &code);
    void CopySourceHeader();                    // FDM_CopyData_M into the boxes
    void CopySourceLines();                     // FDM_CopyData_D appended as new lines
    // The busy callback of the grid and save workers.
    void ShowWaitState(bool on, const QString &text, int mode);

signals:
    void busyChanged(bool busy);
    void saveFinished(const QString &result);

protected:
    // The copy source ids of a new bill; the sale frame takes and clears the copy globals.
    virtual void TakeCopySource(int *masterId, int *detailId);
    // Loads the layout (and with loadLines the bill's lines, and the copy source's lines) on a
    // worker and builds the columns.
    void BuildGrid(bool loadLines, int copyDetail);
    void BuildColumns(const vdb::MemTable &layout);
    void SetLinesLocked(bool locked);
    void NewLine(bool insertBefore);
    bool ConfirmLineDeletion(bool enabled);
    // savedCode: the code the save stored (a new bill's may differ from the one shown).
    void SaveDone(const QString &result, int newId, int mode, const QString &savedCode = QString());
    // A goods item picked in a line's code cell: the line filled and priced for this bill.
    void PickGoodsIntoLine(TFrm_AA_TwoQuery *picker);
    // A code typed into a line's goods code cell (grid column column) in place of previous:
    // the line is filled from the goods item of that code; a code of no goods item leaves the
    // line as it was (the cell shows previous again), is told and the cell's editor opens again.
    void TypedGoodsCode(int row, int column, const QString &code, const QVariant &previous);
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // An edited bill as stored, read again after the frame's own save (on the save's worker),
    // and taken over: boxes, lines and the stamp its next save is measured against.
    struct StoredBill {
        qlonglong logMark = -1;
        vdb::MemTable header;
        vdb::MemTable lines;
    };
    static StoredBill ReadStoredBill(const BillFrameConfig &cfg, int billId);
    void AdoptStoredBill(const StoredBill &b);
    // The header boxes from a bill's row (stored, or the source of a copy).
    void ShowHeaderValues(const vdb::MemTable &m, bool copy);
    // What the operator can change in the header, as texts, for the unsaved-changes test.
    QStringList HeaderValues() const;
    // The header boxes and the lines as they are now are what later changes are measured against.
    void MarkHeaderUnchanged();
    void MarkLinesUnchanged();
    struct Private;
    Private *d;
    BillFrameConfig m_cfg;
    PartnerPricing m_pricing;
    QString m_lastProblem;
    friend struct BillFramePrivateAccess;
};
