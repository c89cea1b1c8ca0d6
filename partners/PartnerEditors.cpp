#include "PartnerEditors.h"

#include "AA_CustomerEdit1.h"
#include "AA_ProviderEdit1.h"
#include "billframe/PickerEditors.h"

namespace {
template <class Editor>
void openNew(const PickerEditorArgs &a)
{
    Editor editor(a.owner);
    editor.OpenMode = 0;
    editor.TargetView = a.targetView;
    editor.PresetTypeId = 0;
    editor.PresetTypeName.clear();
    editor.exec();
}
} // namespace

void RegisterPartnerEditors()
{
    RegisterPickerEditor(kCustomerEditor, openNew<TFrm_AA_CustomerEdit1>);
    RegisterPickerEditor(kSupplierEditor, openNew<TFrm_AA_ProviderEdit1>);
}
