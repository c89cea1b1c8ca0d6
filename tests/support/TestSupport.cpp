#include "TestSupport.h"

#include "core/Globals.h"
#include "platform/db/Database.h"
#include "data/DataFiles.h"

#include <sqlcipher/sqlite3.h>

#include <QCryptographicHash>
#include <QFile>

#include <sys/stat.h>

TestProgramDir::TestProgramDir(const QString &key) : m_dir(std::make_unique<QTemporaryDir>())
{
    InitGlobals(m_dir->path());
    ClearOperatorState();
    m_key = key.isEmpty() ? DefaultDbKey() : key;
    m_error = vdata::createDataFiles(m_dir->path(), m_key, true);
    vdb::Pool::instance().closeAll();
    vdb::Pool::instance().registerDef(sConDefData, DataFilePath(), m_key);
    vdb::Pool::instance().registerDef(sConDefGrid, GridFilePath(), m_key);
    vdb::Pool::instance().registerDef(sConDefUpdate, UpdateFilePath(), m_key);
}

TestProgramDir::~TestProgramDir()
{
    vdb::Pool::instance().closeAll();
}

QString TestProgramDir::path() const
{
    return m_dir->path();
}

QByteArray TestProgramDir::readFile(const QString &rel) const
{
    QFile f(m_dir->path() + QLatin1Char('/') + rel);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

QString makeBusinessFileOfVersion(const QString &path, const QString &key, int version, int pageSize)
{
    for (const char *side : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(side));
    try {
        vdb::OpenOptions o;
        o.create = true;
        o.pageSize = pageSize;
        vdb::Connection c(path, key, o);
        c.execScript(QStringLiteral("PRAGMA journal_mode=DELETE"));
        c.execScript(QStringLiteral("BEGIN"));
        c.execScript(vdata::shippedScript(QStringLiteral("history/datacfg_v1.sql")));
        c.execScript(vdata::shippedScript(QStringLiteral("datacfg/10_rows.sql")));
        c.execScript(vdata::shippedScript(QStringLiteral("datacfg/30_printstyles.sql")));
        c.exec(QStringLiteral("update xt_accountset set cfgvalues='1' where typeflag=1 and cfgkey='dbver'"));
        vdb::Connection upgrades(QStringLiteral(":memory:"), QString(), {});
        upgrades.execScript(vdata::shippedSql(vdata::Which::Update));
        for (int flag : {1, 0}) {
            const vdb::MemTable st = upgrades.select(
                QStringLiteral("select content from detaildb where flag=? and versionno between 2 and ? order by versionno, recid"),
                {flag, version});
            for (int i = 0; i < st.rowCount(); ++i) {
                if (!st.value(i, 0).toString().trimmed().isEmpty())
                    c.exec(st.value(i, 0).toString());
            }
        }
        c.exec(QStringLiteral("update xt_accountset set cfgvalues=? where typeflag=1 and cfgkey='dbver'"), {QString::number(version)});
        c.execScript(QStringLiteral("COMMIT"));
    } catch (const vdb::DbError &e) {
        return e.message();
    }
    return QString();
}

QByteArray fileSha256(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result();
}

QString sourceDir()
{
    const QByteArray env = qgetenv("VEL_SOURCE_DIR");
    return env.isEmpty() ? QStringLiteral(".") : QString::fromLocal8Bit(env);
}

int fileMode(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

void allowSchemaWrites(vdb::Connection &c)
{
    sqlite3_db_config(c.handle(), SQLITE_DBCONFIG_DEFENSIVE, 0, nullptr);
}
