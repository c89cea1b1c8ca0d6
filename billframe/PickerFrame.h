#pragma once
// What the two popup pickers share: the search box with 查询 and 清空数据, the list, 新增 and 退出,
// the load of one page of rows on a worker, the keys (Enter searches, Ctrl+Enter / Enter in the
// list / a double click picks, Down and Up walk the list from the search box, Esc closes), and
// the two places a pick goes: a popup box (its text and its tag) or the current line of a bill
// grid (a field of the line's memory table, after which the grid's editor moves on).
//
// A picker serving a grid column is made for one opening by the column's popup factory; the
// factory binds the opening's request (BindCell) so that the cell's own editor is dropped before
// the picker writes the line and cannot write its old text back over the pick.

#include "PickerEditors.h"
#include "platform/db/MemTable.h"
#include "platform/grid/GridColumn.h"

#include <QFrame>
#include <QString>
#include <functional>

class QLineEdit;
class QToolButton;
class TActivityIndicator;

namespace vgrid {
class DataGrid;
}
namespace vui {
class PopupEdit;
}

class TPickerFrame : public QFrame {
    Q_OBJECT
public:
    explicit TPickerFrame(QWidget *parent = nullptr);
    ~TPickerFrame() override;

    // ---- components ----
    QWidget *Panel1;
    QLineEdit *Edit1;             // the search box
    QToolButton *SpBtSearch;      // 查询
    QWidget *Panel3;
    QToolButton *SpBtClear;       // 清空数据
    vgrid::DataGrid *cxGrid1;     // the list (its view is cxGDBTV_Q)
    QWidget *Panel2;
    QToolButton *SpBtAdd;         // 新增
    QToolButton *SpBtClose;       // 退出
    TActivityIndicator *AID_PopData;
    vdb::MemTable FDM_Pop;        // the listed rows

    // ---- state of the current set-up ----
    int GridMode = 0;                    // 0 popup box, 1 bill-line grid column
    vui::PopupEdit *HostBox = nullptr;
    vdb::MemTable *DetailData = nullptr;
    vgrid::DataGrid *DetailGrid = nullptr;
    vgrid::DataGrid *DetailView = nullptr;
    QString TargetField;
    QString SourceTable;
    QString KeyColumn;
    QString FieldList;
    QString ExtraText;                   // accepted and not used
    QString ExtraWhere;
    QString WhereText;
    QString PickedName;
    int PickedId = 0;
    bool Loading = false;

    // ---- handlers ----
    void SpBtSearchClick();               // 查询, Enter in the search box
    virtual void PickCurrent() = 0;       // Ctrl+Enter, Enter in the list, a double click
    void SpBtClearClick();                // 清空数据: clears the value, then closes
    void SpBtCloseClick();                // 退出: closes without writing
    virtual void SpBtAddClick() = 0;      // 新增: the editor of the listed table

    // True while a load runs.
    bool IsBusy() const { return m_busy > 0; }
    // The row the list points at (-1 without rows).
    int CurrentRow() const;
    void SetCurrentRow(int row);
    // Starts the load worker with the current WhereText (set-up and search call it).
    void StartLoad();
    // Grid mode: the opening of the cell whose popup this picker is. Its editor is dropped (no
    // write-back) before a pick, a clear or a close changes the line.
    void BindCell(const vgrid::PopupRequest &request);

signals:
    void loadFinished();
    void picked(const QString &name, int id);

protected:
    // The WHERE text of a search for the typed text.
    virtual QString SearchWhereText(const QString &typed) const = 0;
    // Stores the set-up arguments both pickers share and empties the search box and the list.
    void BeginSetUp(int gridMode, vdb::MemTable *detailData, vgrid::DataGrid *detailGrid, vgrid::DataGrid *detailView,
                    const QString &targetField, vui::PopupEdit *popupBox, const QString &source,
                    const QString &keyColumn, const QString &fieldList, const QString &text,
                    const QString &condition);
    // Box mode: writes PickedName and PickedId into the box, closes its popup, caret at the end.
    void WriteBox();
    // Grid mode: drops the cell editor; then the current line of DetailData (a new one when
    // there is none) takes the values and is posted.
    void WriteLine(const QList<QPair<QString, QVariant>> &values);
    // Grid mode: focus the line grid and open the cell after TargetField (or go to the next line).
    void MoveGridEditorOn();
    // Grid mode: the fields a clear empties besides TargetField.
    virtual QStringList ClearedWithTarget() const { return {}; }
    // Shows a denial text or opens the editor registered for editorClass.
    void OpenEditorUnderRight(const QString &right, const QString &menu, const QString &editorClass,
                              const PickerEditorArgs &args);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *e) override;

    // Grid mode: drops the editor of the bound cell without writing its text back.
    void DropCellEditor();

private:
    void setBusy(bool busy);
    int m_busy = 0;
    int m_loadSeq = 0;
    std::function<void()> m_closeCell;
};
