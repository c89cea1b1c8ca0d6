#pragma once
// Bill lines from files: what a file's name and, for pictures, its header tell about the line.
//
// A picture (jpg, png, bmp, tif/tiff, psd) gives its size in centimetres from its pixel size
// and resolution, read from the file's header alone (a huge TIFF or PSD is never decoded), and
// the quantity from the second part of its name ("条幅-2.jpg": 2). Any other file gives width,
// height and quantity from the second to fourth parts of its name ("条幅-2.1-3.6-10.pdf").
// The parts of a name are the runs between separator characters, every character of the
// separator text separating on its own. Pure functions (they read files, never widgets); any
// thread. The area decimals come from the mareapoint setting (AreaRounded).
//
// A header is outside input: sections that do not hold the size or the resolution (chunks,
// segments, resources) are passed over by seeking, never read, a walk through them stops
// after a bounded number of entries, and one read takes at most kMaxPictureHeaderBytes from
// the file, whatever its length. A picture whose size is not plausible (see
// PictureSizeIsPlausible) is not recognised.

#include <QString>
#include <QStringList>

#include <functional>

// The resolution taken for a picture that stores none.
constexpr double kDefaultPictureDpi = 96.0;
// The largest side a picture may have: in pixels, and in centimetres at its resolution (1000 m).
constexpr qint64 kMaxPicturePixels = 100000;
constexpr double kMaxPictureCentimetres = 100000.0;

struct PictureHeader {
    bool ok = false;        // the header was read and holds a pixel size
    qint64 width = 0;       // pixels, as the header states them (it may state nonsense)
    qint64 height = 0;
    double dpiX = 0;        // dots per inch; 0 when the picture stores no resolution
    double dpiY = 0;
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

// The pixel size and resolution from the header of a picture (by its content, not its name).
// cost, when given, receives what the read took; budget replaces kMaxPictureHeaderBytes.
PictureHeader ReadPictureHeader(const QString &path, HeaderReadCost *cost = nullptr,
                                qint64 budget = kMaxPictureHeaderBytes);
// ".jpg", ".png", ".bmp", ".tif", ".tiff", ".psd" (lower case, with the dot).
bool IsPictureExtension(const QString &extLower);

// The separator characters of the box: the text without leading and trailing blanks and
// control characters, "-" when nothing is left.
QString EffectiveSeparators(const QString &boxText);
// The runs of characters containing no separator character, in order; no empty parts.
QStringList SplitFileName(const QString &name, const QString &separators);

struct FileLineInfo {
    QString path;           // "原始信息"
    QString name;           // "文件名称": the file name without folder and last extension
    double width = 0;       // centimetres for pictures, the name's unit otherwise
    double height = 0;
    double qty = 1;
    bool recognised = false;
};
// Whether a side of pixels pixels at dpi dots per inch is a size a picture can have: 1 to
// kMaxPicturePixels pixels, and above 0 up to kMaxPictureCentimetres once rounded to the area
// decimals.
bool PictureSizeIsPlausible(qint64 pixels, double dpi);
// Recognises one file: a picture by its header (height by the vertical resolution; without a
// resolution kDefaultPictureDpi), any other file by its name. A picture whose header cannot be
// read or states an implausible size is not recognised: width 0, height 0, quantity 1.
FileLineInfo RecogniseFileLine(const QString &path, const QString &separators);

// Every file below the folder, depth first in the order the file system lists them; symbolic
// links (to files or folders) are skipped. An empty or missing folder gives nothing. stop, when
// given, is asked between entries: once it answers true the scan ends with what it has found.
QStringList ScanFolderFiles(const QString &folder, const std::function<bool()> &stop = {});

// The order of two rows of the file list when sorted by `column` (0 status, 1 path, 2 name
// as text; 3 width, 4 height, 5 quantity as numbers, equal within 0.0001): below 0 when a
// comes first. toggle is the state after the header click: 1 after the first click (text A to
// Z, numbers largest first), flipped by each further click.
struct FileRowKey {
    bool recognised = false;
    FileLineInfo info;
};
int CompareFileRows(const FileRowKey &a, const FileRowKey &b, int column, int toggle);
// Text comparison ignoring the case of ASCII letters; other characters by code.
int CompareTextAscii(const QString &a, const QString &b);
