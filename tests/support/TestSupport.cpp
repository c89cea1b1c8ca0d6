#include "TestSupport.h"

#include "core/Globals.h"
#include "platform/db/Database.h"
#include "data/DataFiles.h"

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
