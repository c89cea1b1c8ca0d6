#pragma once
// The import wizard (导入产品资料 / 导入客户资料 / 导入外协资料): step 1 chooses the workbook
// (.xls or .xlsx) and its worksheet, step 2 maps the worksheet's columns to the table's columns,
// step 3 imports every row on a worker and lists each row's result.

#include "core/ImportData.h"

#include <QDialog>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <memory>

namespace vexcel {
class WorkbookFile;
}

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeWidget;

class TFrm_AA_InputData1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_InputData1(QWidget *owner = nullptr);
    ~TFrm_AA_InputData1() override;

    int InputMode = 0;           // 0 goods, 1 customers, 2 suppliers
    QStringList TargetColumns;   // the target column of each mapping row

    QComboBox *Box_InputFlag;
    QLineEdit *Edit1;
    QToolButton *SpeedButton1;   // 选择文件
    QLabel *Label5;              // 查看导入模板
    QComboBox *Box_Sheet;
    QTableWidget *ValueListEditor1;
    QTreeWidget *ListView3;      // 成功信息
    QTreeWidget *ListView2;      // 错误信息
    QMenu *ResultMenu;
    QAction *N1, *N2;
    QTabWidget *PageControl1;
    QProgressBar *ProgressBar1;
    QPushButton *BitBtn1, *BitBtn2, *BitBtn4;
    QPushButton *BitBtn3;        // 停止导入, shown while an import runs

    // Chooses a workbook without the file dialog (the dialog's choice goes through here too).
    void ChooseFile(const QString &path);
    void BitBtn1Click();   // 上一步
    void BitBtn2Click();   // 下一步
    void Label5Click();
    void N1Click();
    void N2Click();
    // The workbook column mapped to row r (-1 none) and setting it by header name ("" clears).
    int MappedColumn(int row) const;
    void SetMapping(int row, const QString &header);
    // 停止导入: after the operator's yes, the run stops after the current row.
    void BitBtn3Click();
    // Whether an import is running, and whether the worksheet is being read.
    bool Busy() const { return m_busy; }
    bool Reading() const { return m_reading; }

signals:
    void importFinished();

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void SpeedButton1Click();
    void showPage(int page);
    void startSheetRead();
    void setReading(bool reading);
    void buildMapping();
    void startImport();
    // Asks whether to stop the running import; on yes the run is told to stop.
    bool askStop();
    void exportResults(QTreeWidget *list, const QString &fileName);
    void setBusy(bool busy);

    QStringList m_headers;
    ImportSheet m_rows;                  // the chosen worksheet, header row first
    bool m_shown = false;
    bool m_busy = false;
    bool m_reading = false;
    bool m_closeWhenStopped = false;       // the operator closed the wizard and chose to stop
    std::shared_ptr<std::atomic_bool> m_stop;   // the running import's stop request
    std::shared_ptr<std::atomic_bool> m_readStop;   // the running sheet read's: the wizard went
    // The chosen workbook, opened once when it was chosen; each sheet read takes it from here.
    std::shared_ptr<vexcel::WorkbookFile> m_book;
};
