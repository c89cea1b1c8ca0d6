// libFuzzer driver: the picture-header reader of the bill lines from files, on any bytes
// written to a file named like a picture, and the whole walk the picture rule measures every
// picture with before decoding. A read that takes more than its budget from the file stops
// the run.
#include "core/FileLineRecognition.h"
#include "platform/picture/PictureRule.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("条幅-2.jpg"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    HeaderReadCost cost;
    ReadPictureHeader(path, &cost);
    if (cost.bytes > kMaxPictureHeaderBytes)
        std::abort();
    // A small budget walks the cut-off paths too.
    ReadPictureHeader(path, &cost, 64);
    if (cost.bytes > 64)
        std::abort();
    RecogniseFileLine(path, QStringLiteral("-"));
    vpic::picturePixelsToDecode(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)), nullptr);
    return 0;
}
