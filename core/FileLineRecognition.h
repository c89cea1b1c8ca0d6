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
// A header is outside input, read by the platform's one header parser within its bounds
// (PictureHeader.h). A picture whose size is not plausible (see PictureSizeIsPlausible) is not
// recognised.

#include "platform/picture/PictureHeader.h"

#include <QString>
#include <QStringList>

#include <functional>

// The resolution taken for a picture that stores none.
constexpr double kDefaultPictureDpi = 96.0;
// The largest side a picture may have: in pixels, and in centimetres at its resolution (1000 m).
constexpr qint64 kMaxPicturePixels = 100000;
constexpr double kMaxPictureCentimetres = 100000.0;

// The picture header reader is the platform's one (platform/picture/PictureHeader.h).
using vpic::HeaderReadCost;
using vpic::kMaxPictureHeaderBytes;
using vpic::PictureHeader;
using vpic::ReadPictureHeader;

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
