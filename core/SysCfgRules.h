#pragma once
// Rules of the system settings dialog that need no widget: the example code of a numbering
// rule and the checks of the setting values before they are saved.

#include "DataAccess.h"

#include <QDate>
#include <QString>
#include <QStringList>

// The choices of the numbering grid's combo boxes.
QStringList CodeTypeChoices();     // 年 年月 月年 年月日 月日年 自定义
QStringList SeparatorChoices();    // "" "-" "."
QStringList StartNoChoices();      // 01 ... 00000001

// Puts a rule's code type and start number back into their choices: an unknown code type
// becomes 自定义, an unknown start number 0001.
void NormaliseBillRule(BillRule &rule);
// The first code the (normalised) rule gives on that day, with the start number as serial;
// without the department mark.
QString BillNumberExample(const BillRule &rule, const QDate &today);

// Checks the value of one setting before it is saved: empty when it may be saved, else the
// message to show (for the numbers and flags among the settings; texts pass).
QString CheckSettingValue(const QString &cfgKey, const QString &caption, const QString &value);
