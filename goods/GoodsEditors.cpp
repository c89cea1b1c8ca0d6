#include "GoodsEditors.h"

#include "AA_GoodsEdit1.h"
#include "AA_UnitEdit1.h"
#include "billframe/PickerEditors.h"

void RegisterGoodsEditors()
{
    RegisterPickerEditor(kGoodsEditor, [](const PickerEditorArgs &a) {
        TFrm_AA_GoodsEdit1 editor(a.owner);
        editor.OpenMode = 0;
        editor.TargetView = a.targetView;
        editor.PresetTypeId = 0;
        editor.PresetTypeName.clear();
        editor.exec();
    });
    RegisterPickerEditor(kUnitEditor, [](const PickerEditorArgs &a) {
        TFrm_AA_UnitEdit1 editor(a.owner);
        editor.OpenMode = 0;
        editor.TargetView = a.targetView;
        editor.exec();
    });
}
