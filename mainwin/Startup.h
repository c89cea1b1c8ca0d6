#pragma once
// The start-up checks the entry runs before the login: the data files, the data module and
// the database engine.

#include <QString>

// The message of the first missing data file (data, grid layouts, upgrade statements, in
// that order), or an empty text when all three are there.
QString MissingDataFileMessage();
// Creates the data module Clt_DM1 (it registers the connection definitions) and the report
// functions. Returns an empty text, or "系统启动失败！详细信息：" with the reason.
QString CreateDataModule();
// True when a connection to the business file can be opened with the key.
bool CheckDbEngine();
