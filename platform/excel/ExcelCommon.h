#pragma once
// Helpers shared by the workbook writers and readers of this folder.

#include <QString>
#include <QVariant>

namespace vexcel {

// A name Excel accepts for a sheet: no []:*?/\, at most 31 characters; parts after the first
// get " (2)", " (3)" ... appended.
QString safeSheetName(QString name, int part);
// Whole doubles as qlonglong, others unchanged.
QVariant normaliseNumber(double v);
// An Excel number format that shows dates and/or times.
bool isDateFormat(const QString &format);
bool isBuiltinDateFormat(int id);

} // namespace vexcel
