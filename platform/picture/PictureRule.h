#pragma once
// The one rule for every picture the program decodes from outside: a template's pictures (named
// by file or stored in it, and through them its rich text), the designer's 载入图片 and the
// image cells of grids. The program's own icons (Qt resources) do not come through here.
//
// - Only PNG, JPEG, BMP and GIF, told by the data's signature, whatever the file is called;
//   the decoder of that format is named to the image reader, which never guesses by content,
//   so no other decoder (SVG, ICO, ...) is ever reached from an outside picture.
// - What decoding would take is measured from the data by our own header parse
//   (PictureHeader.h) before anything is decoded, and counted against a budget in three
//   measures: the pixels (a GIF by its screen and by every frame, a frame by its size or by the
//   pixels its data decode to), the bytes the decoded picture and the decoder's own buffers
//   hold (by bit depth and components; a progressive JPEG's coefficients), and the decoder's
//   work (a JPEG's pixels once for every scan). A PNG whose compressed data inflate to more
//   than its pixels need is refused, found by inflating at most what they may need. A JPEG with
//   more scans than any real picture has, or a GIF with more frames, is refused, so decoding
//   is bounded in work as well as in memory. A picture that fails to decode is charged as if
//   it had decoded.
// - A picture is decoded once: the decoded picture (or the failure) is kept by its content for
//   the next one who asks, within a bound of memory, and charged again as if decoded.
// - A file is read only when it is a regular file of at most kMaxPictureFileBytes, opened once
//   and read from that handle; a template (and a grid cell) names its pictures only inside its
//   own folder or the program's Print folder, and the file opened must still lie there.
// A refused picture gives its reason (pictureRefusalText) and no image.

#include <QImage>
#include <QString>
#include <QStringList>

namespace vpic {

// The most pixels one picture may decode to (about 256 MB at four bytes each).
constexpr qint64 kMaxDecodedPicturePixels = 64 * 1000 * 1000;
// The most bytes the decoded pictures of one budget and the decoder's buffers may take.
constexpr qint64 kMaxDecodedPictureBytes = 256 * 1024 * 1024;
// The most work one budget's decoding may take, in pixels decoded (a JPEG's pixels once for
// every scan): a few tenths of a second of decoding on the window's thread at the worst. A
// camera's progressive photo of 24 million pixels in ten scans still fits.
constexpr qint64 kMaxPictureWork = 4 * kMaxDecodedPicturePixels;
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
    Undecodable,        // the decoder gave no image
    ExcessData,         // a PNG whose compressed data inflate to more than its pixels need
    OverMemory,         // more bytes (picture and decoder's buffers) than the budget has left
    OverWork            // more decoding work than the budget has left
};

// The reason in the operator's words, e.g. "不是 PNG、JPEG、BMP 或 GIF 图片". For OverBudget the
// budget's size in units of ten thousand pixels is named, for OverMemory its bytes in MB.
QString pictureRefusalText(PictureRefusal why, qint64 budgetPixels = kMaxDecodedPicturePixels,
                           qint64 budgetBytes = kMaxDecodedPictureBytes);

// What decoding one picture takes from a budget, measured before decoding.
struct PictureCharge {
    qint64 pixels = 0;
    qint64 bytes = 0;      // the decoded picture and the decoder's buffers
    qint64 work = 0;       // pixels decoded, a JPEG's once for every scan
    qint64 inflated = 0;   // bytes a PNG's data check inflated to find its data within its need
};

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

// Reads the picture file a name stands for in folders (as templatePictureFile finds it) from
// one handle: opened without following a link in its last step, checked on that handle to be a
// regular file of at most kMaxPictureFileBytes lying inside the folder, and read from it, so
// that nothing put in the file's place after the check is read. Empty with the reason in *why
// otherwise.
QByteArray readPictureInFolders(const QString &name, const QStringList &folders, PictureRefusal *why);

// For tests: called with the checked path between the folder check and the open (nullptr: none).
void setPictureOpenHook(void (*hook)(const QString &path));

// Decodes pictures within one budget of pixels, bytes and work, spent by each picture decoded
// (and by each that fails to decode).
class PictureBudget {
public:
    explicit PictureBudget(qint64 pixels = kMaxDecodedPicturePixels, qint64 bytes = kMaxDecodedPictureBytes,
                           qint64 work = kMaxPictureWork)
        : m_total(pixels), m_left(pixels), m_bytesTotal(bytes), m_bytesLeft(bytes), m_workLeft(work)
    {
    }

    // The picture the data holds, decoded by the decoder of its signature's format, or a null
    // image with the reason in *why (what the budget has left is then unchanged, unless the
    // decoder failed: that is charged).
    QImage decode(const QByteArray &data, PictureRefusal *why = nullptr);
    // The same for a file (readPictureFile, then decode).
    QImage decodeFile(const QString &path, PictureRefusal *why = nullptr);

    qint64 total() const { return m_total; }
    qint64 left() const { return m_left; }
    qint64 bytesTotal() const { return m_bytesTotal; }
    qint64 bytesLeft() const { return m_bytesLeft; }
    qint64 workLeft() const { return m_workLeft; }

private:
    qint64 m_total;
    qint64 m_left;
    qint64 m_bytesTotal;
    qint64 m_bytesLeft;
    qint64 m_workLeft;
};

// What decoding the data would take, with the rule's checks applied (no budget): all 0 with the
// reason in *why when the picture is refused (what a PNG's check inflated is still given).
PictureCharge pictureCharge(const QByteArray &data, PictureRefusal *why);
// The same in pixels.
qint64 picturePixelsToDecode(const QByteArray &data, PictureRefusal *why);

// How many times the program has run the decoder (kept pictures are not decoded again).
qint64 pictureDecodesRun();

} // namespace vpic
