#pragma once
// "文件开单": sale bill lines from files. The operator chooses files or a folder; every file
// becomes a row of the list, recognised from its name and, for pictures, from the picture's
// header (size in centimetres). One goods item, optionally a material and a unit conversion,
// then "保存(&S)" appends one priced line per recognised row to the bill. Rows that could not be
// made into lines are listed in the failed-records dialog before the dialog closes.
//
// A recognition runs on a worker and hands the rows over in batches, which the list takes in
// one insert each; the progress bar counts the files, and "停止" ends the run with the rows
// listed so far. Closing the dialog during a run ends it too, and the worker never calls back.

#include "billframe/Clt_GoodsSel1.h"
#include "core/BillLineCalc.h"
#include "core/FileLineRecognition.h"

#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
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
    QToolButton *SpeedButton3;              // 停止: shown while a recognition runs
    QWidget *GridPanel1;                    // the settings and the choose buttons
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
    // Appends rows to the list as a recognition lists them (for benchmarks of 保存).
    void ListRows(const QVector<FileRowKey> &rows) { appendRows(rows); }

    void ChooseFiles();                     // 选择文件
    void ChooseFolder();                    // 选择文件夹
    // Recognises the chosen files (SourceMode 0) or the folder (1) on a worker; the rows are
    // appended to the list.
    void RecogniseFiles();
    // 停止: the running recognition ends after the file at hand; its rows so far stay listed.
    void StopRecognition();
    bool IsRecognising() const { return m_recognising; }
    void SortBy(int column);                // a click on a column header
    void DeleteRow();                       // 删除 (also a double click)
    void ClearRows();                       // 清空
    void SaveLines();                       // 保存(&S)
    // Appends one line per recognised row; returns the failure lines ("序号n：reason").
    QString AddFileLines();

    // Hooks for the tests: answer the file and folder dialogs.
    std::function<QStringList()> ChooseFilesHook;
    std::function<QString()> ChooseFolderHook;

    void done(int r) override;
    // Esc, 退出 and the window's close: with rows listed, asks before they are dropped.
    void reject() override;

signals:
    void recognised();
    // A batch of rows has been listed (count: the rows of the list now). UI thread, while the
    // worker waits.
    void rowsListed(int count);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeWidgetItem *newItem(const FileRowKey &row) const;
    void appendRows(const QVector<FileRowKey> &rows);
    void refill();
    void setFileBusy(bool busy, const QString &text, bool stoppable = false);
    void setRecognising(bool on, int mode, int files);
    QVector<FileRowKey> m_rows;
    bool m_shown = false;
    bool m_recognising = false;
    std::shared_ptr<std::atomic<bool>> m_stop;
    QPointer<vgrid::DataGrid> m_lockedGrid;   // the grid frozen by setFileBusy
    QIcon m_iconOk, m_iconFailed;
};

// 文件开单 of the sale bill frame: the dialog over the frame's lines, customer and price rules.
void OpenFileLines(TBillFrameBase *frame);
