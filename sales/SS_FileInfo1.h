#pragma once
// "文件开单": sale bill lines from files. The operator chooses files or a folder; every file
// becomes a row of the list, recognised from its name and, for pictures, from the picture's
// header (size in centimetres). One goods item, optionally a material and a unit conversion,
// then "保存(&S)" appends one priced line per recognised row to the bill. Rows that could not be
// made into lines are listed in the failed-records dialog before the dialog closes.

#include "billframe/Clt_GoodsSel1.h"
#include "core/BillLineCalc.h"
#include "core/FileLineRecognition.h"

#include <QDialog>
#include <QVector>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeWidget;
class TActivityIndicator;
class TBillFrameBase;
class TFrm_AA_OneQuery;
class TFrm_AA_TwoQuery;

namespace vdb {
class MemTable;
}
namespace vgrid {
class DataGrid;
}
namespace vui {
class PopupEdit;
}

class TFrm_SS_FileInfo1 : public QDialog, public BillLinesTarget {
    Q_OBJECT
public:
    explicit TFrm_SS_FileInfo1(QWidget *owner = nullptr);
    ~TFrm_SS_FileInfo1() override;

    // ---- set by the opener, with the bill's partner, lines and price rules ----
    vgrid::DataGrid *DetailGrid = nullptr;  // the bill's line grid, frozen while the dialog works

    // ---- state ----
    int SourceMode = 0;                     // 0 the chosen files, 1 the folder FolderPath
    QString FolderPath;
    QStringList ChosenFiles;                // the files of the last 选择文件
    int SortColumn = 0;
    int SortToggle = 0;
    bool SortAsText = false;

    // ---- controls ----
    QLabel *Label3;
    TActivityIndicator *AID_Tree;
    QProgressBar *ProgressBar1;
    QLabel *Label1, *Label11, *Label2, *Label4, *Label5, *Label6;
    vui::PopupEdit *Box_Goods;              // 产品名称 (tag: goodsid)
    vui::PopupEdit *Box_Texture;            // 材料类型
    QComboBox *Box_Unit;                    // 单位转换
    QLineEdit *Edit1;                       // 分隔符
    QToolButton *SpeedButton1, *SpeedButton2;   // 选择文件, 选择文件夹
    QTreeWidget *ListView1;
    QMenu *AutoResfreshPop1;
    QAction *N2, *N3;                       // 删除, 清空
    QPushButton *BitBtn1, *BitBtn3;         // 保存(&S), 退出(&C)
    QWidget *PL_TwoQuery;
    TFrm_AA_TwoQuery *Frm_AA_TwoQuery1;     // the goods
    QWidget *PL_OneQuery;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1;     // the materials

    // The rows of the list, in the list's order.
    const QVector<FileRowKey> &Rows() const { return m_rows; }

    void ChooseFiles();                     // 选择文件
    void ChooseFolder();                    // 选择文件夹
    // Recognises the chosen files (SourceMode 0) or the folder (1) on a worker; the rows are
    // appended to the list.
    void RecogniseFiles();
    void SortBy(int column);                // a click on a column header
    void DeleteRow();                       // 删除 (also a double click)
    void ClearRows();                       // 清空
    void SaveLines();                       // 保存(&S)
    // Appends one line per recognised row; returns the failure lines ("序号n：reason").
    QString AddFileLines();

    // Hooks for the tests: answer the file and folder dialogs.
    std::function<QStringList()> ChooseFilesHook;
    std::function<QString()> ChooseFolderHook;

signals:
    void recognised();

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addItem(const FileRowKey &row);
    void refill();
    void setFileBusy(bool busy, const QString &text);
    QVector<FileRowKey> m_rows;
    bool m_shown = false;
};

// 文件开单 of the sale bill frame: the dialog over the frame's lines, customer and price rules.
void OpenFileLines(TBillFrameBase *frame);
