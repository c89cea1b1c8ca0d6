/*
 * Checks the layout and upgrade files against the shipped schema and statements, sets a damaged
 * layout file aside and makes it anew, and remembers which business file this session works on.
 * The checks read through vdb and turn a DbError into a text through SchemaReadFault, so callers
 * get a string, and an empty string means no fault. The session mark is one process-wide value
 * guarded by sessionMutex. NoteSessionDataFile stores a DataFileMark taken by DataFileMarkNow, and
 * IsSessionDataFile compares a fresh mark with the stored one.
 */
#include "ProgramFiles.h"

#include "core/Globals.h"
#include "core/Maintenance.h"
#include "platform/db/Database.h"
#include "platform/db/Schema.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <sys/stat.h>

namespace {

// Why a file's objects are not those the shipped SQL of `which` makes.
QString objectsFault(const QVector<vdb::SchemaObject> &objects, vdata::Which which, const QString &noun)
{
    const QVector<vdb::SchemaObject> &own = vdata::shippedFileSchema(which);
    // Without the shipped schema there is nothing to compare against, so that is reported as the
    // fault instead.
    if (own.isEmpty())
        return QStringLiteral("无法建立本程序的数据结构，不能检查%1。").arg(noun);
    return SchemaDifferenceFault(vdb::compareSchemas(objects, own), noun);
}

bool sameNumber(const QVariant &v, qlonglong expected)
{
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    // The value must be typed as an integer: a real 1.0 or the text "1" does not match 1.
    return ok && v.typeId() == QMetaType::LongLong && n == expected;
}

// One row of the file's detaildb (recid, content, flag, versionno) is the program's statement.
bool isOwnStatement(const QVariantList &row, const vdata::UpgradeStatement &own)
{
    if (row.size() != 4 || !sameNumber(row.at(0), own.recid) || !sameNumber(row.at(2), own.flag)
        || !sameNumber(row.at(3), own.versionno))
        return false;
    const QVariant &content = row.at(1);
    // A null content matches only an empty statement.
    if (content.isNull())
        return own.content.isEmpty();
    // Both texts pass through vdb::normalisedSql before comparing. A content that is not text
    // never matches.
    return content.typeId() == QMetaType::QString && vdb::normalisedSql(content.toString()) == vdb::normalisedSql(own.content);
}

QMutex sessionMutex;
DataFileMark sessionMark;

} // namespace

QString GridFileFault(const QString &file)
{
    const QString noun = QStringLiteral("表格文件");
    try {
        return objectsFault(vdb::readFileSchema(file, DbKey(), false), vdata::Which::Grid, noun);
    } catch (const vdb::DbError &e) {
        return SchemaReadFault(e, noun);
    }
}

QString SetAsideGridFile(const QString &file, QString *fault)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = file + QStringLiteral(".损坏-") + stamp;
    // A second set-aside in the same second gets -2, then -3, and so on. A name is taken only when
    // both it and its -wal file are absent.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo::exists(aside + QStringLiteral("-wal")); ++n)
        aside = file + QStringLiteral(".损坏-") + stamp + QLatin1Char('-') + QString::number(n);
    const QString shown = QFileInfo(aside).fileName();
    if (!QFile::rename(file, aside)) {
        *fault = QStringLiteral("无法将表格文件改名为 %1").arg(shown);
        return QString();
    }
    // The log and journal are part of the file: left beside the new file they would be
    // applied to it.
    for (const char *side : {"-wal", "-journal", "-shm"}) {
        const QString from = file + QLatin1String(side);
        // Each side file is moved only if it exists. If a move fails, the set-aside name is still
        // returned along with the fault, and no new file is made.
        if (QFileInfo::exists(from) && !QFile::rename(from, aside + QLatin1String(side))) {
            *fault = QStringLiteral("无法将表格文件的日志改名为 %1").arg(shown + QLatin1String(side));
            return aside;
        }
    }
    *fault = vdata::createDataFile(vdata::Which::Grid, file, DbKey(), false);
    return aside;
}

QString UpdateFileFault(const QString &file, const QVector<vdata::UpgradeStatement> &own)
{
    const QString noun = QStringLiteral("更新文件");
    try {
        vdb::FileReader reader(file, DbKey(), false);
        QString fault = objectsFault(reader.schema(), vdata::Which::Update, noun);
        if (!fault.isEmpty())
            return fault;
        // i pairs the rows, read in recid order, with own.at(i), so the rows must match in both
        // count and order.
        int i = 0;
        reader.select(QStringLiteral("select recid,content,flag,versionno from detaildb order by recid asc"),
                      [&](const QVariantList &row) {
                          const QString recid = QString::number(row.value(0).toLongLong());
                          if (i >= own.size())
                              fault = QStringLiteral("%1中含有本程序没有的升级语句（recid=%2）").arg(noun, recid);
                          else if (!isOwnStatement(row, own.at(i)))
                              fault = QStringLiteral("%1中的升级语句（recid=%2）与本程序的不同").arg(noun, recid);
                          ++i;
                          // From the first fault on, the callback answers false.
                          return fault.isEmpty();
                      });
        // When there are fewer rows than statements, the first missing statement is named by its
        // recid.
        if (fault.isEmpty() && i < own.size())
            fault = QStringLiteral("%1中缺少本程序的升级语句（recid=%2）").arg(noun, QString::number(own.at(i).recid));
        return fault;
    } catch (const vdb::DbError &e) {
        return SchemaReadFault(e, noun);
    }
}

DataFileMark DataFileMarkNow()
{
    DataFileMark mark;
    const QString file = DataFilePath();
    struct stat s {};
    // stat runs first so that a directory or any other non-regular file at the path gives an empty
    // mark.
    if (::stat(QFile::encodeName(file).constData(), &s) != 0 || !S_ISREG(s.st_mode))
        return mark;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return mark;
    mark.dev = quint64(s.st_dev);
    mark.ino = quint64(s.st_ino);
    // An empty file also gives an empty head, which IsSessionDataFile treats the same as nothing
    // noted.
    mark.head = f.read(16);
    return mark;
}

void NoteSessionDataFile(const DataFileMark &mark)
{
    QMutexLocker lock(&sessionMutex);
    sessionMark = mark;
}

void NoteSessionDataFile()
{
    NoteSessionDataFile(DataFileMarkNow());
}

bool IsSessionDataFile()
{
    // The mark is taken before locking, so file access never holds the mutex.
    const DataFileMark now = DataFileMarkNow();
    QMutexLocker lock(&sessionMutex);
    return !sessionMark.head.isEmpty() && now.dev == sessionMark.dev && now.ino == sessionMark.ino
           && now.head == sessionMark.head;
}
