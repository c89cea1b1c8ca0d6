#pragma once
// The day's error log ("ErrorLog/yyyy-mm-dd.txt" in the program folder, UTF-16LE entries each
// led by FF FE) and the folder helpers. Writing the log never fails visibly.

#include <QString>

#include <exception>

void WriteErrorLog(int opflag, int actid, int opid, const QString &code, const QString &message);
// The reason of a failure as the operator reads it: of a failure the database engine reported,
// its kind in Chinese ("文件已损坏。"), its own words logged under code; of any other the
// failure's own text (the program's).
QString OperatorReason(const std::exception &e, const QString &code = QStringLiteral("A_10000"));
// How many entries the calling thread has written (asked to write) so far: a caller that may
// have to do some work again sees whether that work already left its fault in the log.
int ErrorLogWritesOfThread();
// The entry text as it is written (without the byte-order mark), for a given time.
QString ErrorLogEntryText(int opflag, int actid, int opid, const QString &code, const QString &message,
                          const QString &timeText);
QString ErrorLogPath();        // today's file
void DeleteFolderTree(const QString &folder);   // the content, recursively; the folder stays
void DeleteTmpDir();           // removes sAppPath/Tmp with its content
