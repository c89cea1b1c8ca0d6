#pragma once
// Opening files, folders and helper programs with the desktop's own handlers (the Linux form
// of shell execution). Nothing is reported when the file or folder does not exist.

#include <QString>

namespace vsys {

// Opens a file or folder with its default application. False when it does not exist or no
// handler accepted it.
bool shellOpen(const QString &path);
// Starts the desktop's calculator: the first one found of the usual calculator programs.
// False when none is installed.
bool openCalculator();
// The calculator program that openCalculator would start, or an empty text.
QString calculatorProgram();

} // namespace vsys
