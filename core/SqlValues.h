#pragma once
// Checks of the values that a writer puts into a statement as SQL text (the column and value
// lists of an insert, the set-list of an update), made before the statement is built: a number
// that the amount boxes would refuse (1E15 and up) or that is not finite, and a text holding a
// NUL character (it would cut the statement short), are refused with a message that names the
// field. Pure functions; any thread.

#include <QString>
#include <QStringList>

// From this magnitude up a number cannot be kept to the fen; the amount boxes refuse it too.
inline constexpr double kMaxStoredMagnitude = 1e15;

// Splits a comma-separated list of names or SQL literals; commas inside quoted texts stay.
QStringList SplitSqlList(const QString &list);

// The column as the operator knows it ("单价", "数量", "宽", ...); the column's own name for
// columns without one.
QString ColumnCaption(const QString &column);

// The message for one value of a column written as SQL text; empty when it may be written.
// Quoted texts are checked for NUL, bare numbers for their size; anything else passes.
QString SqlValueProblem(const QString &column, const QString &sqlValue);
// The problem among the values of an insert ("a,b,c" and "1,'x',null"); empty when none. A
// column the operator types into (quantity, price, width, height, ...) is named before a
// column computed from it.
QString SqlInsertValuesProblem(const QString &columns, const QString &values);
// The same among the values of a set-list ("a=1,b='x'").
QString SqlSetListProblem(const QString &setList);
