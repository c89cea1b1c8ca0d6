#include "GoodsEditors.h"

#include "AA_GoodsEdit1.h"
#include "AA_UnitEdit1.h"
#include "billframe/PickerEditors.h"

void RegisterGoodsEditors()
{
    RegisterPickerEditor(kGoodsEditor, [](const PickerEditorArgs &a) {
        TFrm_AA_GoodsEdit1 editor(a.owner);
        editor.OpenMode = a.openMode;
        editor.TargetView = a.targetView;
        editor.PresetTypeId = a.presetTypeId;
        editor.PresetTypeName = a.presetTypeName;
        editor.exec();
    });
    RegisterPickerEditor(kUnitEditor, [](const PickerEditorArgs &a) {
        TFrm_AA_UnitEdit1 editor(a.owner);
        editor.OpenMode = 0;
        editor.TargetView = a.targetView;
        editor.exec();
    });
}
