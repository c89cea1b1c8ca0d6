#include "DataFiles.h"
#include "platform/db/WriteFault.h"

#include "platform/db/Database.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

static void initDataResources() { Q_INIT_RESOURCE(datafiles); }

namespace vdata {

QString fileName(Which w)
{
    switch (w) {
    case Which::Business: return QStringLiteral("TP_datacfg6.3.mdb");
    case Which::Grid: return QStringLiteral("TP_gridcfg6.3.mdb");
    case Which::Update: return QStringLiteral("TP_updatecfg6.3.mdb");
    }
    return QString();
}

static QString folderOf(Which w)
{
    switch (w) {
    case Which::Business: return QStringLiteral(":/data/datacfg");
    case Which::Grid: return QStringLiteral(":/data/gridcfg");
    case Which::Update: return QStringLiteral(":/data/updatecfg");
    }
    return QString();
}

QString shippedSql(Which w)
{
    initDataResources();
    QDir dir(folderOf(w));
    QStringList files = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    QString all;
    for (const QString &f : files) {
        QFile file(dir.filePath(f));
        if (file.open(QIODevice::ReadOnly)) {
            all += QString::fromUtf8(file.readAll());
            all += QStringLiteral("\n;\n");
        }
    }
    return all;
}

QString shippedScript(const QString &name)
{
    initDataResources();
    QFile file(QStringLiteral(":/data/") + name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString createDataFile(Which w, const QString &path, const QString &key, bool replace)
{
    if (QFileInfo::exists(path) && !replace)
        return QString();
    const QFileInfo fi(path);
    QDir().mkpath(fi.absolutePath());
    const QString tmp = fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QStringLiteral(".new");
    QFile::remove(tmp);
    QFile::remove(tmp + QStringLiteral("-wal"));
    QFile::remove(tmp + QStringLiteral("-shm"));
    QFile::remove(tmp + QStringLiteral("-journal"));
    try {
        vdb::OpenOptions o;
        o.create = true;
        vdb::Connection c(tmp, key, o);
        c.execScript(QStringLiteral("PRAGMA journal_mode=DELETE"));
        c.execScript(QStringLiteral("BEGIN"));
        c.execScript(shippedSql(w));
        c.execScript(QStringLiteral("COMMIT"));
    } catch (const vdb::DbError &e) {
        QFile::remove(tmp);
        return QStringLiteral("%1: %2").arg(fi.fileName(), vdb::failureReason(e));
    }
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        return QStringLiteral("%1: 无法写入").arg(fi.fileName());
    }
    return QString();
}

QString createDataFiles(const QString &dir, const QString &key, bool replaceBusiness)
{
    QString err = createDataFile(Which::Business, dir + QLatin1Char('/') + fileName(Which::Business), key, replaceBusiness);
    if (!err.isEmpty())
        return err;
    err = createDataFile(Which::Grid, dir + QLatin1Char('/') + fileName(Which::Grid), key, true);
    if (!err.isEmpty())
        return err;
    return createDataFile(Which::Update, dir + QLatin1Char('/') + fileName(Which::Update), key, true);
}

static bool copyTree(const QString &src, const QString &dst, bool keepExisting)
{
    if (!QFileInfo(src).isDir())
        return true;
    bool ok = true;
    QDirIterator it(src, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString rel = QDir(src).relativeFilePath(f);
        const QString target = dst + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (QFileInfo::exists(target)) {
            if (keepExisting)
                continue;
            QFile::remove(target);
        }
        ok = QFile::copy(f, target) && ok;
    }
    return ok;
}

QString installShippedFolders(const QString &srcRoot, const QString &dir)
{
    bool ok = true;
    ok = copyTree(srcRoot + QStringLiteral("/Print"), dir + QStringLiteral("/Print"), true) && ok;
    ok = copyTree(srcRoot + QStringLiteral("/Print_bak"), dir + QStringLiteral("/Print_bak"), false) && ok;
    ok = copyTree(srcRoot + QStringLiteral("/Template"), dir + QStringLiteral("/Template"), false) && ok;
    ok = copyTree(srcRoot + QStringLiteral("/Navigator"), dir + QStringLiteral("/Navigator"), false) && ok;
    for (const char *f : {"自述文件.txt", "TP_updatelog6.3.txt"}) {
        const QString s = srcRoot + QLatin1Char('/') + QString::fromUtf8(f);
        const QString t = dir + QLatin1Char('/') + QString::fromUtf8(f);
        if (QFileInfo::exists(s)) {
            QFile::remove(t);
            ok = QFile::copy(s, t) && ok;
        }
    }
    return ok ? QString() : QStringLiteral("无法复制程序文件");
}

} // namespace vdata
