#pragma once
// The unit list "计量单位": every unit of measure in a grid with fixed columns; add, edit and
// delete through the unit editor, refresh and export from the grid's menu. A modal dialog.
#include "core/widgets/SmallListDialog.h"
#include "platform/db/MemTable.h"

#include <QString>

class QAction;
class QMenu;
class QToolButton;
namespace vgrid {
class DataGrid;
}

class TFrm_AA_UnitList : public TSmallListDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_UnitList(QWidget *owner = nullptr);
    ~TFrm_AA_UnitList() override;

    QToolButton *SpBtAdd;      // 新增
    QToolButton *SpBtEdit;     // 修改
    QToolButton *SpBtDelete;   // 删除
    QToolButton *SpBtClose;    // 退出
    vgrid::DataGrid *cxGrid1;
    QMenu *AutoResfreshPop1;
    QAction *N6;               // 刷新 (F5)
    QAction *N8;               // 导出数据
    vdb::MemTable FDM_Master1;
    QString Condition = QStringLiteral("1=1");

    void LoadUnitList();
    void SpBtAddClick();
    void SpBtEditClick();
    void SpBtDeleteClick();
    void N8Click();
    // The deletion worker without the right test and the question.
    void DeleteSelectedUnits();

signals:
    void listLoaded();
    void rowsDeleted(const QString &failures);

protected:
    void FirstShow() override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void setBusy(bool busy, const QString &text, int mode);
    void openEditor(int openMode);
    void fitColumns();
};
