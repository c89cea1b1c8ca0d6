#pragma once
// Registers the editors of this folder that the pickers' 新增 buttons open: the goods editor and
// the unit editor.
void RegisterGoodsEditors();
