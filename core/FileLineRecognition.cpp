#include "FileLineRecognition.h"

#include "AmountFormat.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace {

bool isNumber(const QString &s, double *v)
{
    return ParseNumber(s, v);
}

double centimetres(qint64 pixels, double dpi)
{
    return AreaRounded(double(pixels) / dpi * 2.54);
}

} // namespace

bool PictureSizeIsPlausible(qint64 pixels, double dpi)
{
    if (pixels <= 0 || pixels > kMaxPicturePixels || !(dpi > 0) || !std::isfinite(dpi))
        return false;
    const double cm = centimetres(pixels, dpi);
    return cm > 0 && cm <= kMaxPictureCentimetres;
}

bool IsPictureExtension(const QString &extLower)
{
    static const QStringList exts = {QStringLiteral(".jpg"), QStringLiteral(".png"), QStringLiteral(".bmp"),
                                     QStringLiteral(".tif"), QStringLiteral(".tiff"), QStringLiteral(".psd")};
    return exts.contains(extLower);
}

QString EffectiveSeparators(const QString &boxText)
{
    int b = 0, e = int(boxText.size());
    while (b < e && boxText.at(b) <= QLatin1Char(' '))
        ++b;
    while (e > b && boxText.at(e - 1) <= QLatin1Char(' '))
        --e;
    const QString s = boxText.mid(b, e - b);
    return s.isEmpty() ? QStringLiteral("-") : s;
}

QStringList SplitFileName(const QString &name, const QString &separators)
{
    QStringList parts;
    QString cur;
    for (const QChar c : name) {
        if (separators.contains(c)) {
            if (!cur.isEmpty())
                parts << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty())
        parts << cur;
    return parts;
}

FileLineInfo RecogniseFileLine(const QString &path, const QString &separators)
{
    FileLineInfo f;
    f.path = path;
    const QFileInfo fi(path);
    f.name = fi.completeBaseName();
    const QString ext = fi.suffix().isEmpty() ? QString() : QLatin1Char('.') + fi.suffix().toLower();
    const QStringList parts = SplitFileName(f.name, separators);
    double v = 0;
    if (IsPictureExtension(ext)) {
        const PictureHeader h = ReadPictureHeader(path);
        // The kinds bill lines have always been read from, by their content.
        if (!h.ok || h.format == vpic::PictureFormat::Gif)
            return f;
        const double dx = h.dpiX > 0 ? h.dpiX : kDefaultPictureDpi;
        const double dy = h.dpiY > 0 ? h.dpiY : dx;
        if (!PictureSizeIsPlausible(h.width, dx) || !PictureSizeIsPlausible(h.height, dy))
            return f;
        f.width = centimetres(h.width, dx);
        f.height = centimetres(h.height, dy);
        if (parts.size() >= 2 && isNumber(parts.at(1), &v))
            f.qty = v;
        f.recognised = true;
        return f;
    }
    if (parts.isEmpty())
        return f;
    double *targets[] = {&f.width, &f.height, &f.qty};
    for (int i = 1; i < parts.size() && i <= 3; ++i) {
        if (!isNumber(parts.at(i), &v))
            break;
        *targets[i - 1] = v;
    }
    f.recognised = true;
    return f;
}

namespace {
// Returns false once stop answered true.
bool scanFolder(const QString &folder, const std::function<bool()> &stop, QStringList *out)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo &e : entries) {
        if (stop && stop())
            return false;
        if (e.isSymLink())
            continue;
        if (e.isDir()) {
            if (!scanFolder(e.filePath(), stop, out))
                return false;
        } else if (e.isFile()) {
            *out << e.filePath();
        }
    }
    return true;
}
} // namespace

QStringList ScanFolderFiles(const QString &folder, const std::function<bool()> &stop)
{
    QStringList out;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return out;
    scanFolder(folder, stop, &out);
    return out;
}

int CompareTextAscii(const QString &a, const QString &b)
{
    const int n = int(std::min(a.size(), b.size()));
    for (int i = 0; i < n; ++i) {
        ushort x = a.at(i).unicode(), y = b.at(i).unicode();
        if (x >= 'a' && x <= 'z')
            x -= 32;
        if (y >= 'a' && y <= 'z')
            y -= 32;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareFileRows(const FileRowKey &a, const FileRowKey &b, int column, int toggle)
{
    auto caption = [](const FileRowKey &k) {
        return k.recognised ? QStringLiteral("识别成功") : QStringLiteral("识别失败");
    };
    int r = 0;
    switch (column) {
    case 0: r = -CompareTextAscii(caption(a), caption(b)); break;
    case 1: r = -CompareTextAscii(a.info.path, b.info.path); break;
    case 2: r = -CompareTextAscii(a.info.name, b.info.name); break;
    default: {
        const double va = column == 3 ? a.info.width : column == 4 ? a.info.height : a.info.qty;
        const double vb = column == 3 ? b.info.width : column == 4 ? b.info.height : b.info.qty;
        const double d = std::trunc((va - vb) * 10000.0);
        r = d > 0 ? 1 : d < 0 ? -1 : 0;
        break;
    }
    }
    return toggle == 1 ? -r : r;
}
