#pragma once
// "员工资料": adds or edits one staff member (aa_staff) with the role and login flags, and on
// its second tab the staff member's rights (xt_authoritydetail). The record and its rights
// changes are written by one save request in one transaction; the saved row is then written
// into the opener's grid, which does not reload. The login password is not part of this
// dialog: it never reads, shows or writes loginpwd.

#include "core/widgets/MasterEditDialog.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class TActivityIndicator;
class TStaffRightsGrid;
class TFrm_AA_OneQuery;
namespace vui {
class PopupEdit;
}

class TFrm_AA_StaffEdit1 : public TMasterRecordDialog {
    Q_OBJECT
public:
    explicit TFrm_AA_StaffEdit1(QWidget *owner = nullptr);

    // Set by the opener before exec().
    int EditFlag = 0;                       // 0 new, 1 the staff member of TargetView's current row
    QString PresetDepartment;               // department of a cleared form

    // ---- controls (the panels, name, mnemonic, code and memo boxes: TMasterRecordDialog) ----
    QDateEdit *Edit_D1, *Edit_D2, *Edit_D3;
    QComboBox *Box_Sex, *Box_EDU;
    vui::PopupEdit *Box_Department;   // read-only; picks from the departments
    QWidget *PL_OneQuery;
    TFrm_AA_OneQuery *Frm_AA_OneQuery1;
    QLineEdit *Edit5, *Edit6, *Edit7, *Edit8, *Edit9, *Edit10, *Edit11, *Edit12, *Edit13, *Edit14;
    QCheckBox *CB_LZ, *CB_DL, *CB_SJY, *CB_YWY, *CB_GLY, *CB_SKR, *CB_FKR;
    QWidget *TabSheet1, *TabSheet2;
    TStaffRightsGrid *StringGrid1;
    TActivityIndicator *AID_Right;

    int StaffId = 0;
    vdb::MemTable FDM_Right;   // its rights rows; the change log is what a save sends

    // The empty date of the date boxes.
    static QDate EmptyDate();
    static void SetDateBox(QDateEdit *box, const QDate &date);   // invalid date: empty
    static QString DateBoxText(QDateEdit *box);                  // "yyyy-mm-dd" or ""

    // Builds the request of the current SaveMode from the controls and the rights changes
    // (UI thread).
    void BuildSaveRequest(class SaveRequest &request, int &staffId);
    void FillStaffFields(int flag);
    void CheckStaff();
    bool RightsTabVisible() const;

    // loaded(): the record, its rights and the label captions are in.

signals:
    void saveDone();      // a save succeeded and the saved row is in the opener's grid

protected:
    void FormShow() override;
    void EnterLeaves(QWidget *box) override;

private:
    void startLoaders();
};
