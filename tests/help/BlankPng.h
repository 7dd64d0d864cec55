// A PNG of w by h black pixels (8-bit RGB), made a row at a time: a picture
// of any size in a file of a few kilobytes, never held whole. For the page
// view's picture bounds, in its tests and its bench.
#pragma once

#include <QByteArray>
#include <zlib.h>

namespace BlankPng {

inline QByteArray bigEndian(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

inline QByteArray make(int w, int h)
{
    auto chunk = [](const char* type, const QByteArray& data) {
        const QByteArray body = QByteArray(type, 4) + data;
        const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
        return bigEndian(quint32(data.size())) + body + bigEndian(quint32(crc));
    };
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    QByteArray row(1 + 3 * w, '\0'); // each row: filter "none", then its pixels
    QByteArray idat;
    char out[1 << 16];
    for (int y = 0; y < h; ++y) {
        z.next_in = reinterpret_cast<Bytef*>(row.data());
        z.avail_in = uInt(row.size());
        do {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            deflate(&z, y + 1 == h ? Z_FINISH : Z_NO_FLUSH);
            idat.append(out, int(sizeof out - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return QByteArray("\x89PNG\r\n\x1a\n", 8)
           + chunk("IHDR", bigEndian(quint32(w)) + bigEndian(quint32(h)) + QByteArray("\x08\x02\x00\x00\x00", 5))
           + chunk("IDAT", idat) + chunk("IEND", QByteArray());
}

} // namespace BlankPng
