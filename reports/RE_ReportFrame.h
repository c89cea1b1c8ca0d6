#pragma once
// The report window frame the five statistics windows are built on: a filter panel on the
// left (bill date range with presets, a second filter box, the grouping or statistic choice,
// "统计"), a red title line, the command buttons and one read-only grouped grid with group and
// total footers on the right.
//
// "统计" turns the filter into WhereText and starts the layout worker: the grid's columns are
// rebuilt from the window's layout, then the query worker runs the window's query into its
// own table and hands the rows over on the UI thread. The window is disabled while a worker
// runs; a window closed meanwhile is never called back.

#include "core/widgets/GridColumns.h"
#include "ReportQueries.h"
#include "platform/db/MemTable.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QMdiSubWindow;
class QAction;
class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;
class TFrm_AA_TwoQuery;

namespace vgrid {
class DataGrid;
}
namespace vui {
class PopupEdit;
}

// What the query worker gets, copied on the UI thread before it starts.
struct ReportRun {
    QString whereText;
    int mode = 0;
    int choice = 0;
    QString choiceCaption;
    QString year;
};

class TRE_ReportFrame : public QWidget {
    Q_OBJECT
public:
    explicit TRE_ReportFrame(QWidget *owner = nullptr);
    ~TRE_ReportFrame() override;

    // ---- components ----
    QWidget *Panel5;             // left, 220 px
    QTabWidget *PageControl1;    // the page "统计条件"
    QWidget *GridPanel1;         // the filter controls
    QCheckBox *CheckBox1;        // checked and disabled: the date range always applies
    QToolButton *SpdSelDate;     // "开单日期": the preset menu
    QDateEdit *DateTimePicker1;
    QDateEdit *DateTimePicker2;
    QCheckBox *CheckBox6;        // switches the second filter on
    QLabel *Label12;             // its caption
    vui::PopupEdit *FilterBox;   // Box_Company, Box_SJY or Box_SKFS (null in the monthly report)
    QWidget *PL_TwoQuery;        // the filter box's popup
    TFrm_AA_TwoQuery *Frm_AA_TwoQuery1;
    QGroupBox *RadioGroup1;      // grouping or statistic type (null in the totals per partner)
    QButtonGroup *RadioButtons;
    QToolButton *SpeedButton3;   // "统计"
    QLabel *LB_Msg;              // the red title line
    QToolButton *SpeedButton1;   // "打印" (statement detail only)
    QToolButton *SpeedButton2;   // "导出"
    QToolButton *SpBtClose;      // "退出"
    vgrid::DataGrid *cxGrid1;
    QMenu *AutoResfreshPop1;     // the grid's menu
    QAction *Refresh1, *N2, *N3, *N5;
    QMenu *PM_SelDate;

    vdb::MemTable FDM_Master1;

    // ---- state ----
    int Mode = 0;                // 0 sale side, 1 outsourcing side (two-sided windows)
    QString WhereText;           // the filter as built by the first showing and by "统计"
    QString QueryWhere;          // WhereText with the audited-only condition, of the last query
    QString GridName;            // layout of the last build
    int BuiltChoice = -1;        // the choice the columns were last built for
    QString ExportRight;
    QString RightFunction;       // the function named in the denial texts

    // ---- handlers ----
    virtual void SpeedButton3Click();   // 统计
    void Refresh1Click();        // 刷新
    void N2Click();              // 收拢
    void N3Click();              // 展开
    void N5Click();              // 表格列配置
    void SpeedButton2Click();    // 导出
    void SpdSelDateClick();
    void ApplyDatePreset(const QString &caption);

    void StartLayoutWorker();
    void StartQueryWorker();
    void SetBusy(bool busy, const QString &text, int mode);

    int Choice() const;          // the chosen RadioGroup1 item (0 without the group)
    QString ChoiceCaption() const;
    void SetChoice(int choice);
    bool IsBusy() const { return m_busyDepth > 0; }
    // The denial text of an operation of this window.
    QString DeniedText(const QString &operation) const;

signals:
    void reportLoaded();

protected:
    // Builds the panel for one window: caption, second filter (empty label: none), choices
    // with the group's title (none: no group) and the row of "统计".
    void SetupFrame(const QString &caption, const QString &filterLabel, const QString &filterName,
                    const QString &choiceTitle, const QStringList &choices, int buttonRow);

    // SetupFrame with a side's caption, label and choices; takes its layout, export right and
    // the function the denial texts name.
    void SetupSide(const ReportSide &side, const QString &filterName, const QString &choiceTitle, int buttonRow);
    // Build options grouping by the given columns (outer first); billstate, printqty and
    // billtype get their image items unless imageItems is false.
    static GridBuildOptions GroupedBy(const QStringList &fields, bool imageItems = true);
    // Sets the filter box's picker up for a table (aa_company, aa_staff, aa_chargetype).
    void InitFilterPicker(const QString &table, const QString &keyColumn, const QString &fields,
                          const QString &condition);

    virtual QString DateAlias() const { return QStringLiteral("b"); }
    // The second filter's condition (UI thread), appended by "统计" when CheckBox6 is checked
    // and the box is not empty.
    virtual QString SecondCondition() { return QString(); }
    // The layout of a choice.
    virtual QString LayoutNameFor(int /*choice*/) const { return GridName; }
    // Decorations and grouping of the columns for a choice.
    virtual GridBuildOptions BuildOptionsFor(int choice) const;
    // The window's query, taken on the UI thread and run on the worker: fills rows and returns
    // QueryWhere. It must not reach the window (which may close meanwhile).
    using QueryFn = std::function<QString(vdb::MemTable &rows, const ReportRun &run)>;
    virtual QueryFn QueryFunction() const = 0;
    // Whether the title line shows the choice before the query (frame step).
    virtual bool TitleBeforeQuery() const { return RadioGroup1 != nullptr; }
    // UI thread, right after the rows were handed over.
    virtual void AfterQuery(const vdb::MemTable & /*rows*/, const ReportRun & /*run*/) {}
    virtual void FillRun(ReportRun & /*run*/) const {}
    virtual void FilterBoxInitPopup() {}
    virtual void FormShow();
    void FormActivate();

    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    QWidget *m_rightPanel = nullptr;

private:
    int m_busyDepth = 0;
    bool m_shown = false;
    QMdiSubWindow *m_hookedSubWindow = nullptr;
};
