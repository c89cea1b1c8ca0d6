#include "StaffEditors.h"

#include "AA_BaseEdit1.h"
#include "AA_StaffEdit1.h"
#include "Clt_DepartmentEdit1.h"
#include "billframe/PickerEditors.h"

void RegisterStaffEditors()
{
    RegisterPickerEditor(kDictionaryItemEditor, [](const PickerEditorArgs &a) {
        TFrm_AA_BaseEdit1 editor(a.owner);
        editor.EditFlag = 0;
        editor.DictCaption = a.listCaption;
        editor.ItemLabel = a.itemCaption;
        editor.TableName = a.table;
        editor.NameColumn = a.nameColumn;
        editor.KeyColumn = a.keyColumn;
        editor.TargetView = a.targetView;
        editor.exec();
    });
    RegisterPickerEditor(kDepartmentEditor, [](const PickerEditorArgs &a) {
        TFrm_Clt_DepartmentEdit1 editor(a.owner);
        editor.EditFlag = 0;
        editor.TargetView = a.targetView;
        editor.exec();
    });
    RegisterPickerEditor(kStaffEditor, [](const PickerEditorArgs &a) {
        TFrm_AA_StaffEdit1 editor(a.owner);
        editor.EditFlag = 0;
        editor.TargetView = a.targetView;
        editor.PresetDepartment.clear();
        editor.exec();
    });
}
