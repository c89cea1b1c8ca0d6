#pragma once
// Registers the editors of this folder that the pickers' 新增 buttons open: the customer editor
// and the supplier editor.
void RegisterPartnerEditors();
