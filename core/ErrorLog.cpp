#include "ErrorLog.h"
#include "Globals.h"

#include "platform/db/Database.h"
#include "platform/db/FileSafety.h"
#include "platform/db/WriteFault.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

QString ErrorLogEntryText(int opflag, int actid, int opid, const QString &code, const QString &message,
                          const QString &timeText)
{
    const QChar colon(0xFF1A);
    const QChar tab(0x09);
    QString s;
    s += QStringLiteral("opflag") + colon + QString::number(opflag) + tab;
    s += QStringLiteral("actid") + colon + QString::number(actid) + tab;
    s += QStringLiteral("opid") + colon + QString::number(opid) + tab;
    s += QStringLiteral("optime") + colon + QLatin1Char('[') + timeText + QLatin1Char(']') + tab;
    s += QStringLiteral("code") + colon + code + tab;
    s += QStringLiteral("msg") + colon + message + QStringLiteral("\r\n");
    return s;
}

QString ErrorLogPath()
{
    return AppFile(QStringLiteral("ErrorLog/") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))
                   + QStringLiteral(".txt"));
}

namespace {
thread_local int t_errorLogWrites = 0;
}

int ErrorLogWritesOfThread()
{
    return t_errorLogWrites;
}

void WriteErrorLog(int opflag, int actid, int opid, const QString &code, const QString &message)
{
    ++t_errorLogWrites;
    try {
        const QString text = ErrorLogEntryText(opflag, actid, opid, code, message,
                                               QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
        // The log may quote data and file names: private to the user, folder and file.
        if (!vdb::makePrivateFolder(AppFile(QStringLiteral("ErrorLog"))))
            return;
        if (!QFileInfo::exists(ErrorLogPath()))
            vdb::createPrivateFile(ErrorLogPath());
        // (opening a pipe for writing waits for a reader)
        if (!vdb::isRegularFile(ErrorLogPath()))
            return;
        QFile f(ErrorLogPath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
            return;
        QByteArray bytes;
        bytes.reserve(2 + text.size() * 2);
        bytes.append(char(0xFF));
        bytes.append(char(0xFE));
        for (const QChar c : text) {
            const ushort u = c.unicode();
            bytes.append(char(u & 0xFF));
            bytes.append(char(u >> 8));
        }
        f.write(bytes);
        f.close();
    } catch (...) {
        // the log never fails visibly
    }
}

void DeleteFolderTree(const QString &folder)
{
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    if (!dir.exists())
        return;
    const QFileInfoList entries = dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QFileInfo &fi : entries) {
        if (fi.isDir() && !fi.isSymLink()) {
            DeleteFolderTree(fi.absoluteFilePath());
            QDir().rmdir(fi.absoluteFilePath());
        } else {
            QFile::remove(fi.absoluteFilePath());
        }
    }
}

void DeleteTmpDir()
{
    const QString tmp = AppFile(QStringLiteral("Tmp"));
    if (!QFileInfo(tmp).isDir())
        return;
    DeleteFolderTree(tmp);
    QDir().rmdir(tmp);
}

QString OperatorReason(const std::exception &e, const QString &code)
{
    if (const auto *db = dynamic_cast<const vdb::DbError *>(&e); db && db->code() != 0)
        WriteErrorLog(0, -1, 0, code, db->message());
    return vdb::failureReason(e);
}
