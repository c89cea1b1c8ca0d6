#pragma once
// "批量更新": the small dialog in which the customer, supplier and goods lists choose the new
// value of one column for all their selected rows. The kind code selects the values offered:
// fixed flags and price rules (negative kinds) or the rows of a lookup table in use.
#include "platform/db/MemTable.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;

class TFrm_AA_PatchEdit1 : public QDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_PatchEdit1(QWidget *owner = nullptr);
    ~TFrm_AA_PatchEdit1() override;

    QLabel *Label4;
    QComboBox *BoxGoodsFlag;     // each item carries its id as its data
    QPushButton *BitBtn2;        // 确定(&O)
    QPushButton *BitBtn3;        // 取消(&C)
    vdb::MemTable FDM_Master1;

    int PatchKind = 0;
    int Confirmed = 0;
    int ChosenId = 0;
    QString ChosenText;
    QString PatchTextField;
    QString PatchTable;
    QString PatchIdField;
    QString PatchCondition;

    // The label of a kind; empty for an unknown kind.
    static QString KindLabel(int kind);
    void BitBtn2Click();
    bool IsBusy() const;

signals:
    void itemsLoaded();

protected:
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillBox();
    void LoadPatchItems();
    bool m_busy = false;
};
