// Picture files made by the tests, byte by byte, each small: PNGs with the
// chunks a test asks for, JPEGs written by the toolkit and then given more
// scans, GIFs from the codes a test gives. For the page view's picture
// bounds, which are read from a file's structure before it is decoded.
#pragma once

#include "BlankPng.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <zlib.h>

namespace PictureBytes {

inline QByteArray pngChunk(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
    return BlankPng::bigEndian(quint32(data.size())) + body + BlankPng::bigEndian(quint32(crc));
}

inline QByteArray deflated(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(int(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
              uLong(data.size()), Z_BEST_COMPRESSION);
    out.resize(int(size));
    return out;
}

// A compressed text chunk whose text is `unpacked` blanks.
inline QByteArray zText(const QByteArray& keyword, int unpacked)
{
    return pngChunk("zTXt", keyword + '\0' + '\0' + deflated(QByteArray(unpacked, ' ')));
}
inline QByteArray text(const QByteArray& keyword, const QByteArray& value)
{
    return pngChunk("tEXt", keyword + '\0' + value);
}
// An international text chunk, compressed.
inline QByteArray iText(const QByteArray& keyword, int unpacked)
{
    return pngChunk("iTXt", keyword + '\0' + '\1' + '\0' + "en" + '\0' + '\0' + deflated(QByteArray(unpacked, ' ')));
}
// A colour profile (its bytes are what they unpack to, not a real profile).
inline QByteArray profile(int unpacked)
{
    return pngChunk("iCCP", QByteArray("icc") + '\0' + '\0' + deflated(QByteArray(unpacked, '\0')));
}

// A blank PNG of w by h with the chunks given put after its header.
inline QByteArray png(int w, int h, const QByteArray& chunks = QByteArray())
{
    const QByteArray plain = BlankPng::make(w, h);
    const int afterHeader = 8 + 12 + 13;
    return plain.left(afterHeader) + chunks + plain.mid(afterHeader);
}

// A picture written as a JPEG by the toolkit, progressive or not.
inline QByteArray jpeg(const QImage& img, bool progressive)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.write(img);
    return out;
}

// A JPEG of w by h, of colours that change from pixel to pixel.
inline QByteArray jpeg(int w, int h, bool progressive)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x * 7 % 256, y * 5 % 256, (x + y) % 256));
    return jpeg(img, progressive);
}

// The scans (start-of-scan markers) a JPEG holds.
inline int scans(const QByteArray& jpeg)
{
    int n = 0;
    for (qsizetype at = jpeg.indexOf("\xFF\xDA"); at >= 0; at = jpeg.indexOf("\xFF\xDA", at + 2))
        ++n;
    return n;
}

// The JPEG with its last scan (its tables and coded data) repeated until
// it holds `total` scans. Its decoder reads every one, each over the whole
// picture.
inline QByteArray withScans(const QByteArray& jpeg, int total)
{
    const qsizetype lastScan = jpeg.lastIndexOf("\xFF\xDA");
    const qsizetype end = jpeg.lastIndexOf("\xFF\xD9");
    const QByteArray scan = jpeg.mid(lastScan, end - lastScan);
    return jpeg.left(end) + scan.repeated(total - scans(jpeg)) + jpeg.mid(end);
}

// A GIF with a screen of sw by sh and one frame of w by h at (0, 0) whose
// pixel data are the codes given, at the widths its decoder reads them
// (the first code after each clear code adds no entry to the table).
inline QByteArray gif(int sw, int sh, int w, int h, int minimumSize, const QList<int>& codes)
{
    auto le = [](int v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); };
    QByteArray out = QByteArray("GIF89a") + le(sw) + le(sh) + char(0x80) + char(0) + char(0);
    out += QByteArray("\0\0\0\xFF\xFF\xFF", 6); // a global table of two colours
    out += char(0x2C) + le(0) + le(0) + le(w) + le(h) + char(0) + char(minimumSize);
    const int clear = 1 << minimumSize;
    QByteArray data;
    quint32 accum = 0;
    int bits = 0, size = minimumSize + 1, next = clear + 2;
    bool first = true;
    for (const int code : codes) {
        accum |= quint32(code) << bits;
        bits += size;
        while (bits >= 8) {
            data += char(accum & 0xFF);
            accum >>= 8;
            bits -= 8;
        }
        if (code == clear) {
            size = minimumSize + 1;
            next = clear + 2;
            first = true;
        } else if (first) {
            first = false;
        } else if (next < 4096 && ++next >= (1 << size) && size < 12) {
            ++size;
        }
    }
    if (bits > 0)
        data += char(accum & 0xFF);
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        out += char(block.size()) + block;
    }
    return out + char(0) + char(0x3B);
}

// Codes that each expand to one pixel more than the one before, `count`
// of them after a clear code: they make count * (count + 1) / 2 pixels
// from a few bytes.
inline QList<int> growingCodes(int minimumSize, int count)
{
    const int clear = 1 << minimumSize;
    QList<int> codes{clear, 0};
    for (int i = 0; i < count; ++i)
        codes << clear + 2 + i; // each the entry about to be made
    codes << clear + 1;
    return codes;
}

} // namespace PictureBytes
