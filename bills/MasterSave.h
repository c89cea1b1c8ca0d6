#pragma once
// The save of a master record (goods, staff) through a save request.

#include <QString>

class SaveRequest;

// Executes request. Returns "" when the record was written, with its key in id: keepKey when the
// request updated a record (saveMode 2), else the key the reply hands back. Otherwise returns the
// reply's refusal, or "保存失败！" when the reply carries no message at all.
QString ExecMasterSave(const SaveRequest &request, int saveMode, int keepKey, int &id);
