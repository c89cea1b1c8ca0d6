#pragma once
// Registers the editors of this folder that the pickers' 新增 buttons open: the dictionary item
// editor, the department editor and the staff editor.
void RegisterStaffEditors();
