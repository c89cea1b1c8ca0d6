#pragma once
// The one rule for every picture the program decodes from outside: a template's pictures (named
// by file or stored in it, and through them its rich text), the designer's 载入图片 and the
// image cells of grids. The program's own icons (Qt resources) do not come through here.
//
// - Only PNG, JPEG, BMP and GIF, told by the data's signature, whatever the file is called;
//   the decoder of that format is named to the image reader, which never guesses by content,
//   so no other decoder (SVG, ICO, ...) is ever reached from an outside picture.
// - The pixels decoding would take are measured from the data by our own header parse
//   (PictureHeader.h) before anything is decoded, and counted against a budget: a GIF by its
//   screen and by every frame, a frame by its size or by the pixels its data decode to. A JPEG with more scans than any real picture has, or a GIF with
//   more frames, is refused, so decoding is bounded in work as well as in memory.
// - A file is read only when it is a regular file of at most kMaxPictureFileBytes; a template
//   names its pictures only inside its own folder or the program's Print folder.
// A refused picture gives its reason (pictureRefusalText) and no image.

#include <QImage>
#include <QString>
#include <QStringList>

namespace vpic {

// The most pixels one picture may decode to (about 256 MB at four bytes each).
constexpr qint64 kMaxDecodedPicturePixels = 64 * 1000 * 1000;
// The largest picture file read.
constexpr qint64 kMaxPictureFileBytes = 32 * 1024 * 1024;

enum class PictureRefusal {
    None,
    NotFound,           // no file of that name
    OutsideFolder,      // an absolute path, "..", or a link leading out of the allowed folders
    NotRegularFile,     // a folder, a pipe, a device
    FileTooLarge,       // more than kMaxPictureFileBytes
    Unreadable,         // the file could not be read
    NotAPicture,        // not PNG, JPEG, BMP or GIF by its signature
    BadHeader,          // the header holds no usable size
    OverBudget,         // more pixels than the budget has left
    TooManyScans,       // a JPEG with more than kMaxJpegScans scans
    TooManyFrames,      // a GIF with more than kMaxGifFrames frames
    Undecodable         // the decoder gave no image
};

// The reason in the operator's words, e.g. "不是 PNG、JPEG、BMP 或 GIF 图片". For OverBudget the
// budget's size in units of ten thousand pixels is named.
QString pictureRefusalText(PictureRefusal why, qint64 budgetPixels = kMaxDecodedPicturePixels);

// The program's Print folder, a second place a template may take its pictures from (set once
// at start; empty: none).
void setProgramPictureFolder(const QString &folder);
QString programPictureFolder();

// The file a template's picture name stands for: a relative name without "..", in the first of
// folders (empty ones skipped) holding an entry of that name, and lying inside that folder once
// every link is followed. The canonical path, or empty with the reason in *why.
QString templatePictureFile(const QString &name, const QStringList &folders, PictureRefusal *why);

// Reads a picture file whole: a regular file of at most kMaxPictureFileBytes. Empty with the
// reason in *why otherwise.
QByteArray readPictureFile(const QString &path, PictureRefusal *why);

// Decodes pictures within one budget of pixels, spent by each picture decoded.
class PictureBudget {
public:
    explicit PictureBudget(qint64 pixels = kMaxDecodedPicturePixels) : m_total(pixels), m_left(pixels) {}

    // The picture the data holds, decoded by the decoder of its signature's format, or a null
    // image with the reason in *why (what the budget has left is then unchanged).
    QImage decode(const QByteArray &data, PictureRefusal *why = nullptr);
    // The same for a file (readPictureFile, then decode).
    QImage decodeFile(const QString &path, PictureRefusal *why = nullptr);

    qint64 total() const { return m_total; }
    qint64 left() const { return m_left; }

private:
    qint64 m_total;
    qint64 m_left;
};

// What decoding the data would take, in pixels, with the rule's checks applied (no budget):
// 0 with the reason in *why when the picture is refused.
qint64 picturePixelsToDecode(const QByteArray &data, PictureRefusal *why);

} // namespace vpic
