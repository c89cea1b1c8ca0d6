#pragma once
// The editors behind the pickers' 新增 buttons. They belong to the feature folders above this
// one (staff, goods, partners), so each folder registers its editors here by class name
// (RegisterStaffEditors, RegisterGoodsEditors, RegisterPartnerEditors, called by the main
// window at start); a picker opens them by name without knowing them.
//
// An opener shows its editor modally in new mode with the picker as owner, hands it the
// picker's list as the view that receives each saved row, and frees it when it returns.

#include <QString>
#include <functional>

class QWidget;
namespace vgrid {
class DataGrid;
}

struct PickerEditorArgs {
    QWidget *owner = nullptr;                // the picker frame
    vgrid::DataGrid *targetView = nullptr;   // the picker's list: each saved row is added to it
    // The dictionary item editor's list: its title, the item's caption, table, name and key column.
    QString listCaption, itemCaption, table, nameColumn, keyColumn;
    // The goods editor from the multi-select goods picker: 1 edits the view's current row; a new
    // goods item takes the category preset.
    int openMode = 0;
    int presetTypeId = 0;
    QString presetTypeName;
};
using PickerEditorOpener = std::function<void(const PickerEditorArgs &)>;

// The editor classes the pickers open.
inline const QString kDictionaryItemEditor = QStringLiteral("TFrm_AA_BaseEdit1");
inline const QString kDepartmentEditor = QStringLiteral("TFrm_Clt_DepartmentEdit1");
inline const QString kStaffEditor = QStringLiteral("TFrm_AA_StaffEdit1");
inline const QString kGoodsEditor = QStringLiteral("TFrm_AA_GoodsEdit1");
inline const QString kUnitEditor = QStringLiteral("TFrm_AA_UnitEdit1");
inline const QString kCustomerEditor = QStringLiteral("TFrm_AA_CustomerEdit1");
inline const QString kSupplierEditor = QStringLiteral("TFrm_AA_ProviderEdit1");

// Registers (or, with an empty opener, removes) the opener of an editor class.
void RegisterPickerEditor(const QString &editorClass, PickerEditorOpener opener);
bool HasPickerEditor(const QString &editorClass);
// Runs the registered opener; false when none is registered.
bool OpenPickerEditor(const QString &editorClass, const PickerEditorArgs &args);
