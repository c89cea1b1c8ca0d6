#include "PictureRule.h"

#include "PictureHeader.h"

#include <QBuffer>
#include <QCache>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace vpic {

namespace {

QMutex g_folderLock;
QString g_programFolder;
std::atomic<void (*)(const QString &)> g_openHook{nullptr};
std::atomic<qint64> g_decodesRun{0};

constexpr qint64 kMostBytes = std::numeric_limits<qint64>::max();

// Products and sums of sizes a header states, which may be anything: past qint64, as good as endless.
qint64 timesAtMost(qint64 a, qint64 b)
{
    if (a <= 0 || b <= 0)
        return 0;
    return a > kMostBytes / b ? kMostBytes : a * b;
}
qint64 plusAtMost(qint64 a, qint64 b)
{
    return a > kMostBytes - b ? kMostBytes : a + b;
}

// Whether a canonical path lies inside a canonical folder.
bool insideFolder(const QString &file, const QString &root)
{
    return file.startsWith(root + QLatin1Char('/')) || (root == QLatin1String("/") && file != root);
}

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

QString pictureRefusalText(PictureRefusal why, qint64 budgetPixels, qint64 budgetBytes)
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
    case PictureRefusal::ExcessData: return QStringLiteral("PNG 图片的压缩数据远多于其像素所需，文件可能已损坏");
    case PictureRefusal::OverMemory:
        return QStringLiteral("图片解码所需内存超过 %1 MB").arg(budgetBytes / (1024 * 1024));
    case PictureRefusal::OverWork: return QStringLiteral("图片解码所需工作量过大（渐进式 JPEG 扫描次数过多）");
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

namespace {

// The canonical path of the file name stands for in folders, and in *root the canonical folder
// it lies in; empty with the reason in *why.
QString resolveInFolders(const QString &name, const QStringList &folders, QString *root, PictureRefusal *why)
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
        *root = QFileInfo(folder).canonicalFilePath();
        const QString file = entry.canonicalFilePath();
        if (file.isEmpty() || root->isEmpty()) {
            refuse(PictureRefusal::NotFound, why);
            return QString();
        }
        if (!insideFolder(file, *root)) {
            refuse(PictureRefusal::OutsideFolder, why);
            return QString();
        }
        return file;
    }
    refuse(PictureRefusal::NotFound, why);
    return QString();
}

// The rest of an opened regular file, at most kMaxPictureFileBytes of it.
QByteArray readOpened(QFile &f, PictureRefusal *why)
{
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

// The path an open handle stands for, links resolved; empty where the system does not tell.
QString openedPath(int fd)
{
    char link[4096];
    const QByteArray proc = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(proc.constData(), link, sizeof link);
    if (n <= 0 || n >= ssize_t(sizeof link))
        return QString();
    return QFile::decodeName(QByteArray(link, qsizetype(n)));
}

} // namespace

QString templatePictureFile(const QString &name, const QStringList &folders, PictureRefusal *why)
{
    QString root;
    return resolveInFolders(name, folders, &root, why);
}

void setPictureOpenHook(void (*hook)(const QString &path))
{
    g_openHook.store(hook);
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
    return readOpened(f, why);
}

QByteArray readPictureInFolders(const QString &name, const QStringList &folders, PictureRefusal *why)
{
    QString root;
    const QString path = resolveInFolders(name, folders, &root, why);
    if (path.isEmpty())
        return QByteArray();
    if (auto hook = g_openHook.load())
        hook(path);
    // The checked path holds no link: one put in its last step since is not followed, and the
    // opened file's own path is checked again (a folder on the way may have become a link).
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        refuse(errno == ELOOP ? PictureRefusal::OutsideFolder
                              : errno == ENOENT || errno == ENOTDIR ? PictureRefusal::NotFound
                                                                    : PictureRefusal::Unreadable,
               why);
        return QByteArray();
    }
    struct stat opened;
    if (::fstat(fd, &opened) != 0) {
        ::close(fd);
        refuse(PictureRefusal::Unreadable, why);
        return QByteArray();
    }
    const QString real = openedPath(fd);
    bool inside = !real.isEmpty() && insideFolder(real, root);
    if (real.isEmpty()) {
        // No /proc: the opened file must be the one the checked path names now.
        struct stat named;
        inside = ::stat(QFile::encodeName(path).constData(), &named) == 0 && named.st_dev == opened.st_dev
                 && named.st_ino == opened.st_ino;
    }
    if (!inside || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        refuse(inside ? PictureRefusal::NotRegularFile : PictureRefusal::OutsideFolder, why);
        return QByteArray();
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        refuse(PictureRefusal::Unreadable, why);
        return QByteArray();
    }
    return readOpened(f, why);
}

namespace {

// What one picture's structure says decoding it takes, with the rule's checks applied: its
// charge, or nothing with the reason. The PNG data check (dataWithinNeed) is left to the caller.
struct Measured {
    PictureHeader header;
    PictureCharge charge;
};

// The bytes of one row of a PNG of the given width, as its data hold it (its filter byte not
// counted); 0 for a colour type or bit depth the decoder refuses.
qint64 pngRowBytes(const PictureHeader &h, qint64 width)
{
    return (timesAtMost(width, qint64(h.components) * h.bitDepth) + 7) / 8;
}

// The bytes a PNG's compressed data inflate to when they hold exactly its pixels: every row of
// every pass (Adam7 has seven) with its filter byte.
qint64 pngRawBytes(const PictureHeader &h)
{
    if (!h.interlaced)
        return timesAtMost(h.height, plusAtMost(pngRowBytes(h, h.width), 1));
    static constexpr int x0[7] = {0, 4, 0, 2, 0, 1, 0}, y0[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr int dx[7] = {8, 8, 4, 4, 2, 2, 1}, dy[7] = {8, 8, 8, 4, 4, 2, 2};
    qint64 raw = 0;
    for (int pass = 0; pass < 7; ++pass) {
        const qint64 w = h.width > x0[pass] ? (h.width - x0[pass] + dx[pass] - 1) / dx[pass] : 0;
        const qint64 rows = h.height > y0[pass] ? (h.height - y0[pass] + dy[pass] - 1) / dy[pass] : 0;
        if (w > 0)
            raw = plusAtMost(raw, timesAtMost(rows, plusAtMost(pngRowBytes(h, w), 1)));
    }
    return raw;
}

bool measure(const QByteArray &data, Measured *m, PictureRefusal *why)
{
    refuse(PictureRefusal::None, why);
    const PictureHeader h = readPictureStructure(data);
    m->header = h;
    if (decoderName(h.format).isEmpty()) {
        refuse(PictureRefusal::NotAPicture, why);
        return false;
    }
    if (h.format == PictureFormat::Jpeg && h.scans > kMaxJpegScans) {
        refuse(PictureRefusal::TooManyScans, why);
        return false;
    }
    if (h.format == PictureFormat::Gif && h.frames > kMaxGifFrames) {
        refuse(PictureRefusal::TooManyFrames, why);
        return false;
    }
    // A walk cut short by its bound on entries is no picture either.
    if (!h.ok || h.overlong || h.width <= 0 || h.height <= 0) {
        refuse(PictureRefusal::BadHeader, why);
        return false;
    }
    PictureCharge &c = m->charge;
    c.pixels = std::max(timesAtMost(h.width, h.height), h.largestFrame);
    // The decoded picture: four bytes a pixel, eight for a PNG of 16-bit samples.
    const bool deep = h.format == PictureFormat::Png && h.bitDepth == 16;
    c.bytes = timesAtMost(c.pixels, deep ? 8 : 4);
    c.work = c.pixels;
    if (h.format == PictureFormat::Png) {
        // The decoder's rows: the current and the previous.
        c.bytes = plusAtMost(c.bytes, timesAtMost(2, plusAtMost(pngRowBytes(h, h.width), 1)));
    } else if (h.format == PictureFormat::Jpeg) {
        // A picture of several scans (or whose first scan holds only some components) is
        // decoded scan by scan over the whole picture, its coefficients kept meanwhile (64 of
        // two bytes for each block).
        if (h.progressive || h.scans > 1 || h.firstScanComponents < h.components)
            c.bytes = plusAtMost(c.bytes, timesAtMost(h.coefficientBlocks, 128));
        c.work = timesAtMost(c.pixels, std::max(h.scans, 1));
    }
    return true;
}

// Whether a PNG's compressed data inflate to no more than its pixels need: more compressed
// data than its rows could take even stored is refused unread; otherwise, unless the data are
// too few ever to inflate past the need, they are inflated block by block (nothing kept) until
// they end or pass it. *inflated: the bytes inflated.
bool dataWithinNeed(const QByteArray &data, const PictureHeader &h, qint64 *inflated)
{
    *inflated = 0;
    if (h.format != PictureFormat::Png || h.components == 0 || h.bitDepth == 0)
        return true;   // the decoder refuses the header before any data
    constexpr qint64 kSlack = 64 * 1024;
    constexpr qint64 kMostRatio = 1032;   // deflate's most: 258 bytes for a code of two bits
    const qint64 raw = pngRawBytes(h);
    const qint64 need = plusAtMost(raw, kSlack);
    if (h.compressedBytes > plusAtMost(timesAtMost(raw, 2), kSlack))
        return false;
    if (timesAtMost(h.compressedBytes, kMostRatio) <= need)
        return true;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return true;
    constexpr qsizetype kSignature = 8, kChunkFrame = 12;
    static thread_local QByteArray out(64 * 1024, Qt::Uninitialized);
    bool within = true;
    bool ended = false;
    qsizetype pos = kSignature;
    while (!ended && data.size() - pos >= kChunkFrame) {
        const quint32 length = qFromBigEndian<quint32>(data.constData() + pos);
        const QByteArray type = QByteArray::fromRawData(data.constData() + pos + 4, 4);
        const qsizetype avail = std::min<qsizetype>(qsizetype(length), data.size() - pos - 8);
        if (type == "IDAT") {
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData() + pos + 8));
            z.avail_in = uInt(avail);
            while (z.avail_in > 0 || z.avail_out == 0) {
                z.next_out = reinterpret_cast<Bytef *>(out.data());
                z.avail_out = uInt(out.size());
                const int r = inflate(&z, Z_NO_FLUSH);
                *inflated += out.size() - qint64(z.avail_out);
                if (*inflated > need) {
                    within = false;
                    ended = true;
                    break;
                }
                if (r == Z_BUF_ERROR)
                    break;          // this chunk's data used up: the next one goes on
                if (r != Z_OK) {
                    ended = true;   // the end of the data, or data the decoder will refuse itself
                    break;
                }
            }
        } else if (type == "IEND") {
            break;
        }
        pos += kChunkFrame + avail;
    }
    inflateEnd(&z);
    return within;
}

// The decoded pictures (a null image for one the decoder failed on) by their content, kept for
// the next one who asks within the memory bound of one budget.
QMutex g_keptLock;
QCache<QByteArray, QImage> &keptPictures()
{
    static QCache<QByteArray, QImage> kept(int(kMaxDecodedPictureBytes / 1024));   // cost in KiB
    return kept;
}

QImage decoded(const QByteArray &data, PictureFormat format)
{
    const QByteArray key = QCryptographicHash::hash(data, QCryptographicHash::Sha256);
    {
        QMutexLocker lock(&g_keptLock);
        if (const QImage *image = keptPictures().object(key))
            return *image;
    }
    // The image reader's own bound on one image (128 MB unless raised) lies below what a
    // picture within the budget may take: raised once to the budget's bytes, which the rule's
    // own charge (never less than the image) reaches first.
    static const bool limitRaised = [] {
        const int mb = int(kMaxDecodedPictureBytes >> 20) + 1;
        if (QImageReader::allocationLimit() < mb)
            QImageReader::setAllocationLimit(mb);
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
    ++g_decodesRun;
    const QImage image = reader.read();
    QMutexLocker lock(&g_keptLock);
    keptPictures().insert(key, new QImage(image), int(std::max<qint64>(image.sizeInBytes() / 1024, 1)));
    return image;
}

} // namespace

PictureCharge pictureCharge(const QByteArray &data, PictureRefusal *why)
{
    Measured m;
    if (!measure(data, &m, why))
        return PictureCharge();
    qint64 inflated = 0;
    if (!dataWithinNeed(data, m.header, &inflated)) {
        refuse(PictureRefusal::ExcessData, why);
        PictureCharge refused;
        refused.inflated = inflated;
        return refused;
    }
    m.charge.inflated = inflated;
    return m.charge;
}

qint64 picturePixelsToDecode(const QByteArray &data, PictureRefusal *why)
{
    return pictureCharge(data, why).pixels;
}

qint64 pictureDecodesRun()
{
    return g_decodesRun.load();
}

QImage PictureBudget::decode(const QByteArray &data, PictureRefusal *why)
{
    Measured m;
    if (!measure(data, &m, why))
        return QImage();
    const PictureCharge &c = m.charge;
    if (c.pixels > m_left) {
        refuse(PictureRefusal::OverBudget, why);
        return QImage();
    }
    if (c.bytes > m_bytesLeft) {
        refuse(PictureRefusal::OverMemory, why);
        return QImage();
    }
    if (c.work > m_workLeft) {
        refuse(PictureRefusal::OverWork, why);
        return QImage();
    }
    // Admitted: whatever follows has spent its share, a data check that refuses and a decode
    // that fails too.
    m_left -= c.pixels;
    m_bytesLeft -= c.bytes;
    m_workLeft -= c.work;
    qint64 inflated = 0;
    if (!dataWithinNeed(data, m.header, &inflated)) {
        refuse(PictureRefusal::ExcessData, why);
        return QImage();
    }
    const QImage image = decoded(data, m.header.format);
    if (image.isNull())
        refuse(PictureRefusal::Undecodable, why);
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
