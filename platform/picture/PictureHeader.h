#pragma once
// What a picture's own bytes tell before any pixel is decoded: its kind by its signature, its
// pixel size and resolution from its header, and (for the pictures the program decodes) what
// decoding it would take. The one header parser of the program: the bill lines from files read
// a picture's size with it, and the picture rule (PictureRule.h) measures every picture with it
// before decoding.
//
// A header is outside input: sections that do not hold the size or the resolution (chunks,
// segments, resources) are passed over by seeking, never read, a walk through them stops
// after a bounded number of entries, and one read takes at most its budget from the file,
// whatever its length. Pure functions; any thread.

#include <QByteArray>
#include <QString>

class QFile;

namespace vpic {

// The kinds a signature names. Only PNG, JPEG, BMP and GIF are ever decoded; TIFF and PSD are
// read for their header only.
enum class PictureFormat { Unknown, Png, Jpeg, Bmp, Gif, Tiff, Psd };

struct PictureHeader {
    bool ok = false;        // the header was read and holds a pixel size
    PictureFormat format = PictureFormat::Unknown;
    qint64 width = 0;       // pixels, as the header states them (it may state nonsense)
    qint64 height = 0;
    double dpiX = 0;        // dots per inch; 0 when the picture stores no resolution
    double dpiY = 0;
    // What a whole walk (readPictureStructure) found besides; a header read leaves them 0.
    int scans = 0;              // JPEG: start-of-scan markers
    int frames = 0;             // GIF: image descriptors
    qint64 largestFrame = 0;    // GIF: the pixels of its largest frame (a frame's own, or those its data decode to when more)
    bool overlong = false;      // the walk stopped at a bound (entries, scans or frames), not at the end
    // What decoding will hold and do, from a whole walk of a PNG or a JPEG (0 otherwise).
    int bitDepth = 0;           // PNG: bits per sample; JPEG: sample precision
    int components = 0;         // samples per pixel: PNG by its colour type, JPEG by its frame
    bool interlaced = false;    // PNG: Adam7
    bool progressive = false;   // JPEG: a progressive frame
    int firstScanComponents = 0; // JPEG: the components its first scan holds
    qint64 compressedBytes = 0; // PNG: the data of all its IDAT chunks
    qint64 coefficientBlocks = 0; // JPEG: 8 x 8 blocks of all components, padded to whole MCUs
};

// What one header read took from its file: the bytes read (passing over a section by seeking
// reads nothing) and the TIFF directories walked (a TIFF file's, or one per Exif block of a
// JPEG; each directory once per file, however many blocks point at it).
struct HeaderReadCost {
    qint64 bytes = 0;
    int directories = 0;
};
// The bytes one header read may take from its file, fill bytes and section heads alike: far
// more than any real picture has before its size and resolution, far less than a large file.
// A header not found within them is what was found so far (or not read).
constexpr qint64 kMaxPictureHeaderBytes = 256 * 1024;
// How many chunks, segments, resources or blocks a walk looks at: far more than any real
// picture has.
constexpr int kMaxHeaderEntries = 4096;
// Start-of-scan markers of one JPEG: a progressive picture has about ten, never hundreds.
constexpr int kMaxJpegScans = 300;
// Frames of one GIF: far more than any animation a bill shows (only the first is shown).
constexpr int kMaxGifFrames = 1000;

// Opens path for reading when it is a regular file, checked on the opened file itself: a pipe,
// a device or a folder is never waited on or read. False with file closed otherwise.
bool openRegularFile(const QString &path, QFile *file);

// The kind of picture the first bytes name (8 are enough; fewer name what they can).
PictureFormat pictureFormatOf(const QByteArray &head);

// The pixel size and resolution from the header of a picture file (by its content, not its
// name). Only a regular file is opened (never a pipe or a device). cost, when given, receives
// what the read took; budget replaces kMaxPictureHeaderBytes.
PictureHeader ReadPictureHeader(const QString &path, HeaderReadCost *cost = nullptr,
                                qint64 budget = kMaxPictureHeaderBytes);

// The whole structure of a picture held in memory, for PNG, JPEG, BMP and GIF: the header, for a
// PNG every chunk (the IDAT data summed; chunks before the image data at most kMaxHeaderEntries,
// the rest passed over by seeking), for a JPEG every marker up to its end (the scans counted, at most kMaxJpegScans + 1), for a
// GIF every block (the frames and the largest of them, at most kMaxGifFrames + 1; a frame's
// LZW data are followed code by code for the pixels they decode to). The walk reads only the
// data's own bytes, each at most once.
PictureHeader readPictureStructure(const QByteArray &data);

} // namespace vpic
