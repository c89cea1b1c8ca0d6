#pragma once
// Formatting helpers shared by the grid, its footer and the export (not part of the public
// window interface; DataGrid.h declares formatNumber for window code).

#include "platform/grid/GridColumn.h"
#include "platform/db/MemTable.h"

#include <QString>
#include <QVariant>

namespace vgrid {

// One section of a FormatFloat format, parsed.
struct NumberPattern {
    bool hasDigits = false;   // false: the section is literal text only
    QString prefix;
    QString suffix;
    int minInt = 0;           // '0' places before the decimal point
    int minDec = 0;           // '0' places after it
    int maxDec = 0;           // all places after it
    bool grouping = false;    // ',' anywhere in the section
    QString literal;          // the whole section as text (hasDigits == false)
};

// Splits at ';' outside quotes and parses each section (at most three).
QVector<NumberPattern> parseNumberFormat(const QString &format);
// Excel's version of a FormatFloat format ("#,##0.00", "0.00\"元\""); empty = General.
QString excelNumberFormat(const QString &format, int decimals = -1);
// Decimal places a format shows at most (-1 when it has no digit places).
int formatMaxDecimals(const QString &format);

// The number format a column shows its numbers with: its display format, else the one of a
// currency or calculator column's decimals; empty without either.
QString columnNumberFormat(const GridColumn &column);
// A number as a format shows it, as a number: rounded to the decimals the format shows at most
// (half away from zero after taking the value to 15 significant digits), or to 15 significant
// digits without a format. What a workbook stores for a shown figure.
double shownNumber(const QString &format, double value);
// Text of a value in a column as the grid shows it.
QString cellText(const GridColumn &column, const QVariant &value, vdb::FieldType type);
// Value of a summary over values of a column, and its text.
QString summaryText(const SummaryItem &item, const QVariant &value, vdb::FieldType type,
                    const GridColumn &column);
bool isNumericType(vdb::FieldType t);
// Evaluates "12*3+4", "(1+2)/3", "-5%" (percent of nothing: /100); false on a syntax error.
bool evaluateExpression(const QString &text, double *result);

} // namespace vgrid
