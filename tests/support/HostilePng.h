#pragma once
// PNGs whose compressed data inflate to far more than their pixels need, shared by the picture
// tests: the data are one zlib stream of zeros (a grey picture of 8-bit samples takes zeros as
// rows of filter 0 and black pixels), built by repeating one compressed segment, so a stream
// of gigabytes is made without deflating them.

#include <QByteArray>
#include <QtEndian>

#include <zlib.h>

// The bytes of one PNG chunk: length, type, data and checksum.
inline QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray c(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), c.data());
    const QByteArray body = QByteArray(type, 4) + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))), crc.data());
    return c + body + crc;
}

// A zlib stream of `mebibytes` MiB of zeros: the stream's head and a segment deflated on its own
// (a full flush before and after), repeated, then the empty last block and the checksum of it all.
inline QByteArray zlibZeros(int mebibytes)
{
    constexpr uLong kMiB = 1024 * 1024;
    const QByteArray zeros(int(kMiB), '\0');
    QByteArray out(int(kMiB), '\0');
    z_stream z{};
    deflateInit(&z, 9);
    auto run = [&](const QByteArray &in, int flush) {
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        z.avail_in = uInt(in.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        return QByteArray(out.constData(), out.size() - int(z.avail_out));
    };
    const QByteArray head = run(QByteArray(), Z_FULL_FLUSH);
    const QByteArray segment = run(zeros, Z_FULL_FLUSH);
    QByteArray tail = run(QByteArray(), Z_FINISH);
    deflateEnd(&z);
    const uLong one = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(zeros.constData()), uInt(kMiB));
    uLong sum = adler32(0, nullptr, 0);
    QByteArray stream = head;
    for (int i = 0; i < mebibytes; ++i) {
        stream += segment;
        sum = adler32_combine(sum, one, kMiB);
    }
    tail.chop(4);
    QByteArray check(4, '\0');
    qToBigEndian<quint32>(quint32(sum), check.data());
    return stream + tail + check;
}

// A grey PNG of w x h, 8-bit samples, whose image data are `mebibytes` MiB of zeros.
inline QByteArray pngInflatingZeros(quint32 w, quint32 h, int mebibytes)
{
    QByteArray ihdr(13, '\0');
    qToBigEndian<quint32>(w, ihdr.data());
    qToBigEndian<quint32>(h, ihdr.data() + 4);
    ihdr[8] = 8;   // bit depth; colour type 0 (grey), no interlace
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", ihdr) + pngChunk("IDAT", zlibZeros(mebibytes))
           + pngChunk("IEND", QByteArray());
}
