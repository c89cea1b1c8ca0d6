// libFuzzer driver: the settings file VEL63Clt.ini on any bytes, read the way the program
// reads its settings (the database key first) in a program folder of its own.
#include "core/Globals.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static int run = 0;
    // A folder per run: the settings reader keeps what it read of a file it saw before.
    const QString folder = dir.filePath(QString::number(run++));
    QDir().mkpath(folder);
    InitGlobals(folder);
    {
        QFile f(ProgramIniPath());
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    SetAsideOversizeProgramIni();
    if (DbKey().isEmpty())
        std::abort();   // the key is the setting or the default, never nothing
    ProgramIniValue(QStringLiteral("updatepubkey"));
    ProgramIniValue(QStringLiteral("timeserver"));
    QDir(folder).removeRecursively();
    return 0;
}
