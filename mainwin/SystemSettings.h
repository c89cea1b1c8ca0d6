#pragma once
// The system settings that the rest of the program reads from globals instead of the
// database: the user settings of xt_accountset, the company name, and the default items of
// the lookup dictionaries with the default payee, payer and designer. No widget is touched,
// so the main window's loading worker runs these on its own thread.

#include "platform/db/MemTable.h"

#include <QString>

// Reads the settings rows (typeflag=0) into setTable and the company rows into companyTable
// and sets the setting globals and sCompanyName. A value that cannot be converted is taken
// as the setting's default, noted in the error log, and the load goes on. A setting whose row
// is missing keeps its value.
void LoadSystemSettings(vdb::MemTable &setTable, vdb::MemTable &companyTable);

// Sets the default dictionary values and the default payee, payer and designer. Never throws.
void LoadDefaultDictValues(vdb::MemTable &work);

// Applies one settings row (cfgkey, cfgvalues) to its global; returns false when the value was
// bad and the default was taken instead (note written). Unknown keys are ignored (true).
bool ApplySettingValue(const QString &cfgKey, const QString &cfgValue);
