#include "PictureRule.h"

#include "PictureHeader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QtEndian>

#include <algorithm>
#include <limits>

namespace vpic {

namespace {

QMutex g_folderLock;
QString g_programFolder;

// The image reader's name of the decoder for a format the rule decodes; empty for the others.
QByteArray decoderName(PictureFormat f)
{
    switch (f) {
    case PictureFormat::Png: return QByteArrayLiteral("png");
    case PictureFormat::Jpeg: return QByteArrayLiteral("jpeg");
    case PictureFormat::Bmp: return QByteArrayLiteral("bmp");
    case PictureFormat::Gif: return QByteArrayLiteral("gif");
    default: return QByteArray();
    }
}

// A PNG without its text chunks (tEXt, zTXt, iTXt), for the decoder: it would inflate every
// compressed one before the image, up to 8 MB each and a thousand of them, and keep them all,
// whatever the picture's size; text never changes a pixel. The other chunks are copied whole,
// their checksums with them, and whatever follows the last whole chunk as it is.
QByteArray withoutPngText(const QByteArray &data)
{
    constexpr qsizetype kSignature = 8, kChunkFrame = 12;   // length, type, checksum
    if (data.size() < kSignature)
        return data;
    QByteArray out;
    out.reserve(data.size());
    out.append(data.constData(), kSignature);
    qsizetype pos = kSignature;
    while (data.size() - pos >= kChunkFrame) {
        const quint32 length = qFromBigEndian<quint32>(data.constData() + pos);
        if (length > quint64(data.size() - pos - kChunkFrame))
            break;
        const qsizetype chunk = kChunkFrame + qsizetype(length);
        const QByteArray type = QByteArray::fromRawData(data.constData() + pos + 4, 4);
        if (type != "tEXt" && type != "zTXt" && type != "iTXt")
            out.append(data.constData() + pos, chunk);
        pos += chunk;
    }
    out.append(data.constData() + pos, data.size() - pos);
    return out;
}

PictureRefusal refuse(PictureRefusal r, PictureRefusal *why)
{
    if (why)
        *why = r;
    return r;
}

} // namespace

QString pictureRefusalText(PictureRefusal why, qint64 budgetPixels)
{
    switch (why) {
    case PictureRefusal::None: return QString();
    case PictureRefusal::NotFound: return QStringLiteral("找不到图片文件");
    case PictureRefusal::OutsideFolder: return QStringLiteral("图片文件只能在模板所在的文件夹或程序的 Print 文件夹中");
    case PictureRefusal::NotRegularFile: return QStringLiteral("不是普通文件");
    case PictureRefusal::FileTooLarge:
        return QStringLiteral("图片文件超过 %1 MB").arg(kMaxPictureFileBytes / (1024 * 1024));
    case PictureRefusal::Unreadable: return QStringLiteral("无法读取图片文件");
    case PictureRefusal::NotAPicture: return QStringLiteral("不是 PNG、JPEG、BMP 或 GIF 图片");
    case PictureRefusal::BadHeader: return QStringLiteral("图片文件头已损坏");
    case PictureRefusal::OverBudget: return QStringLiteral("图片超过 %1 万像素").arg(budgetPixels / 10000);
    case PictureRefusal::TooManyScans: return QStringLiteral("JPEG 图片的扫描段过多");
    case PictureRefusal::TooManyFrames: return QStringLiteral("GIF 图片的帧过多");
    case PictureRefusal::Undecodable: return QStringLiteral("图片数据无法解码");
    }
    return QString();
}

void setProgramPictureFolder(const QString &folder)
{
    QMutexLocker lock(&g_folderLock);
    g_programFolder = folder;
}

QString programPictureFolder()
{
    QMutexLocker lock(&g_folderLock);
    return g_programFolder;
}

QString templatePictureFile(const QString &name, const QStringList &folders, PictureRefusal *why)
{
    refuse(PictureRefusal::None, why);
    if (name.isEmpty()) {
        refuse(PictureRefusal::NotFound, why);
        return QString();
    }
    // Only a name below the folder: never a path of its own, never a step up.
    if (QDir::isAbsolutePath(name) || name.split(QLatin1Char('/')).contains(QLatin1String(".."))) {
        refuse(PictureRefusal::OutsideFolder, why);
        return QString();
    }
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        const QFileInfo entry(QDir(folder).filePath(name));
        if (!entry.exists() && !entry.isSymLink())
            continue;
        // Links followed, the file must still lie inside the folder (itself followed too).
        const QString root = QFileInfo(folder).canonicalFilePath();
        const QString file = entry.canonicalFilePath();
        if (file.isEmpty() || root.isEmpty()) {
            refuse(PictureRefusal::NotFound, why);
            return QString();
        }
        if (!file.startsWith(root + QLatin1Char('/')) && !(root == QLatin1String("/") && file != root)) {
            refuse(PictureRefusal::OutsideFolder, why);
            return QString();
        }
        return file;
    }
    refuse(PictureRefusal::NotFound, why);
    return QString();
}

QByteArray readPictureFile(const QString &path, PictureRefusal *why)
{
    refuse(PictureRefusal::None, why);
    QFile f;
    if (!openRegularFile(path, &f)) {
        const QFileInfo fi(path);
        refuse(!fi.exists() ? PictureRefusal::NotFound
                            : fi.isFile() ? PictureRefusal::Unreadable : PictureRefusal::NotRegularFile,
               why);
        return QByteArray();
    }
    if (f.size() > kMaxPictureFileBytes) {
        refuse(PictureRefusal::FileTooLarge, why);
        return QByteArray();
    }
    const QByteArray data = f.read(kMaxPictureFileBytes + 1);
    if (data.size() > kMaxPictureFileBytes) {   // it grew while being read
        refuse(PictureRefusal::FileTooLarge, why);
        return QByteArray();
    }
    return data;
}

namespace {

// The data's structure with the rule's checks applied: the pixels decoding would take, or 0
// with the reason.
qint64 measure(const QByteArray &data, PictureFormat *format, PictureRefusal *why)
{
    refuse(PictureRefusal::None, why);
    const PictureHeader h = readPictureStructure(data);
    *format = h.format;
    if (decoderName(h.format).isEmpty()) {
        refuse(PictureRefusal::NotAPicture, why);
        return 0;
    }
    if (h.format == PictureFormat::Jpeg && h.scans > kMaxJpegScans) {
        refuse(PictureRefusal::TooManyScans, why);
        return 0;
    }
    if (h.format == PictureFormat::Gif && h.frames > kMaxGifFrames) {
        refuse(PictureRefusal::TooManyFrames, why);
        return 0;
    }
    // A walk cut short by its bound on entries is no picture either.
    if (!h.ok || h.overlong || h.width <= 0 || h.height <= 0) {
        refuse(PictureRefusal::BadHeader, why);
        return 0;
    }
    // Each side is below 2^32, their product not always below 2^63: past it, as good as endless.
    const qint64 most = std::numeric_limits<qint64>::max();
    const qint64 screen = h.width > most / h.height ? most : h.width * h.height;
    return std::max(screen, h.largestFrame);
}

} // namespace

qint64 picturePixelsToDecode(const QByteArray &data, PictureRefusal *why)
{
    PictureFormat format;
    return measure(data, &format, why);
}

QImage PictureBudget::decode(const QByteArray &data, PictureRefusal *why)
{
    PictureFormat format;
    const qint64 pixels = measure(data, &format, why);
    if (pixels <= 0)
        return QImage();
    if (pixels > m_left) {
        refuse(PictureRefusal::OverBudget, why);
        return QImage();
    }
    // The image reader's own bound on one image (128 MB unless raised) lies below what a
    // picture within the budget takes at four bytes a pixel: raised once to that.
    static const bool limitRaised = [] {
        const qint64 mb = (kMaxDecodedPicturePixels * 4 + (1 << 20) - 1) >> 20;
        if (QImageReader::allocationLimit() < mb)
            QImageReader::setAllocationLimit(int(mb));
        return true;
    }();
    Q_UNUSED(limitRaised);
    QBuffer buf;
    buf.setData(format == PictureFormat::Png ? withoutPngText(data) : data);
    buf.open(QIODevice::ReadOnly);
    // The decoder of the signature's format, named: the reader neither guesses nor tries others.
    QImageReader reader;
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    reader.setDevice(&buf);
    reader.setFormat(decoderName(format));
    const QImage image = reader.read();
    if (image.isNull()) {
        refuse(PictureRefusal::Undecodable, why);
        return QImage();
    }
    m_left -= pixels;
    return image;
}

QImage PictureBudget::decodeFile(const QString &path, PictureRefusal *why)
{
    PictureRefusal read = PictureRefusal::None;
    const QByteArray data = readPictureFile(path, &read);
    if (read != PictureRefusal::None) {
        refuse(read, why);
        return QImage();
    }
    return decode(data, why);
}

} // namespace vpic
