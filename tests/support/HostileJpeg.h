#pragma once
// A hostile JPEG shared by the picture-header tests and benchmark: `segments` Exif blocks that
// all point at one TIFF directory placed after the image (frame: the frame header and EOI).

#include <QByteArray>
#include <QtEndian>

inline QByteArray JpegExifBlocksAtOneDirectory(int segments, const QByteArray &frame, const QByteArray &directory)
{
    constexpr int kSegment = 2 + 2 + 6 + 8;   // marker, length, "Exif\0\0", TIFF header
    const int dirPos = 2 + segments * kSegment + int(frame.size());
    QByteArray b("\xFF\xD8", 2);
    for (int i = 0; i < segments; ++i) {
        const int base = int(b.size()) + 10;
        char head[8];
        qToBigEndian<quint16>(kSegment - 2, head);
        b.append("\xFF\xE1", 2).append(head, 2).append("Exif\0\0", 6).append("II");
        qToLittleEndian<quint16>(42, head);
        qToLittleEndian<quint32>(quint32(dirPos - base), head + 2);
        b.append(head, 6);
    }
    return b + frame + directory;
}
