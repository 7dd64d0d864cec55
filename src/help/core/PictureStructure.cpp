#include "help/core/PictureStructure.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace PictureStructure {

QByteArray Reading::format() const
{
    switch (kind) {
    case Kind::Png:
        return "png";
    case Kind::Jpeg:
        return "jpeg";
    case Kind::Gif:
        return "gif";
    case Kind::Unknown:
        break;
    }
    return QByteArray();
}

namespace {

using Bytes = const unsigned char*;

quint32 be32(Bytes p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }
int be16(Bytes p) { return p[0] << 8 | p[1]; }
int le16(Bytes p) { return p[0] | p[1] << 8; }

Reading refused(Kind kind, const QString& why)
{
    Reading r;
    r.kind = kind;
    r.refusal = why;
    return r;
}

// ---------------------------------------------------------------------------
// PNG

// What a zlib stream unpacks to, counted (and the count stopped) once it
// passes limit; nothing is kept. A stream in error counts as far as it
// unpacks, as the decoder's does.
qint64 unpackedSize(Bytes data, qsizetype size, qint64 limit)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return limit + 1;
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    std::array<Bytef, 16384> out;
    qint64 total = 0;
    int rc = Z_OK;
    while (rc == Z_OK && total <= limit) {
        z.next_out = out.data();
        z.avail_out = uInt(out.size());
        rc = inflate(&z, Z_NO_FLUSH);
        const qint64 made = qint64(out.size() - z.avail_out);
        total += made;
        if (rc == Z_BUF_ERROR || (rc == Z_OK && made == 0 && z.avail_in == 0))
            break; // the input ran out
    }
    inflateEnd(&z);
    return total;
}

// Where the text after a chunk's NUL-ended keyword begins, or -1.
qsizetype afterKeyword(Bytes data, qsizetype size)
{
    const void* nul = std::memchr(data, 0, size_t(size));
    return nul ? static_cast<Bytes>(nul) - data + 1 : -1;
}

Reading readPng(Bytes p, qsizetype n)
{
    const Kind kind = Kind::Png;
    qsizetype pos = 8;
    if (n < pos + 8 + 13 + 4 || std::memcmp(p + pos + 4, "IHDR", 4) != 0 || be32(p + pos) != 13)
        return refused(kind, QStringLiteral("it does not begin with its header chunk"));
    const quint32 w = be32(p + pos + 8), h = be32(p + pos + 12);
    if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF)
        return refused(kind, QStringLiteral("its header gives no size"));
    int others = 0, texts = 0;
    qint64 unpacked = 0;
    // To IEND or to where the file ends; the decoder reads no further.
    while (pos + 8 <= n) {
        const quint32 length = be32(p + pos);
        if (length > 0x7FFFFFFF)
            return refused(kind, QStringLiteral("a chunk's length is out of range"));
        const char* type = reinterpret_cast<const char*>(p + pos + 4);
        const Bytes data = p + pos + 8;
        const qsizetype size = std::min<qsizetype>(qsizetype(length), n - pos - 8);
        if (std::memcmp(type, "IEND", 4) == 0)
            break;
        if (std::memcmp(type, "IDAT", 4) != 0 && ++others > kMaxPngChunks)
            return refused(kind, QStringLiteral("it holds more than %1 chunks besides its pixels").arg(kMaxPngChunks));
        const bool zText = std::memcmp(type, "zTXt", 4) == 0;
        const bool iText = std::memcmp(type, "iTXt", 4) == 0;
        if ((zText || iText || std::memcmp(type, "tEXt", 4) == 0) && ++texts > kMaxPngTextChunks)
            return refused(kind, QStringLiteral("it holds more than %1 text chunks").arg(kMaxPngTextChunks));
        // The compressed ones: keyword, NUL, method, then the stream (an
        // iTXt has a flag before the method, and a language and a
        // translated keyword, each NUL-ended, before the stream).
        qsizetype stream = -1;
        if (zText || std::memcmp(type, "iCCP", 4) == 0) {
            const qsizetype k = afterKeyword(data, size);
            stream = k < 0 ? -1 : k + 1;
        } else if (iText) {
            const qsizetype k = afterKeyword(data, size);
            if (k >= 0 && k + 2 <= size && data[k] != 0) {
                const qsizetype language = afterKeyword(data + k + 2, size - k - 2);
                const qsizetype translated =
                    language < 0 ? -1 : afterKeyword(data + k + 2 + language, size - k - 2 - language);
                stream = translated < 0 ? -1 : k + 2 + language + translated;
            }
        }
        if (stream >= 0 && stream <= size) {
            unpacked += unpackedSize(data + stream, size - stream, kMaxPngUnpackedBytes - unpacked);
            if (unpacked > kMaxPngUnpackedBytes)
                return refused(kind, QStringLiteral("its compressed chunks unpack to more than %1 bytes")
                                         .arg(kMaxPngUnpackedBytes));
        }
        pos += 12 + qsizetype(length);
    }
    Reading r;
    r.kind = kind;
    r.width = int(w);
    r.height = int(h);
    return r;
}

// ---------------------------------------------------------------------------
// JPEG

bool isRestart(unsigned char m) { return m >= 0xD0 && m <= 0xD7; }

// From the first byte after a scan's header, the place of the marker that
// ends its coded data (stuffed zeros, restart markers and fill bytes are
// part of the data), or n.
qsizetype scanEnd(Bytes p, qsizetype n, qsizetype pos)
{
    while (pos < n) {
        const void* ff = std::memchr(p + pos, 0xFF, size_t(n - pos));
        if (!ff)
            return n;
        pos = static_cast<Bytes>(ff) - p;
        if (pos + 1 >= n)
            return n;
        const unsigned char next = p[pos + 1];
        if (next == 0x00 || isRestart(next))
            pos += 2;
        else if (next == 0xFF)
            ++pos;
        else
            return pos;
    }
    return n;
}

Reading readJpeg(Bytes p, qsizetype n)
{
    const Kind kind = Kind::Jpeg;
    qsizetype pos = 2; // after the start marker
    int segments = 0, scans = 0;
    Reading r;
    r.kind = kind;
    while (pos < n) {
        // The decoder passes over anything up to the next 0xFF, and over
        // fill bytes, to the marker.
        const void* ff = std::memchr(p + pos, 0xFF, size_t(n - pos));
        if (!ff)
            break;
        pos = static_cast<Bytes>(ff) - p;
        while (pos < n && p[pos] == 0xFF)
            ++pos;
        if (pos >= n)
            break;
        const unsigned char m = p[pos++];
        if (m == 0xD9) // end of the picture
            break;
        if (m == 0x00 || m == 0x01 || m == 0xD8 || isRestart(m))
            continue; // no segment
        if (++segments > kMaxJpegSegments)
            return refused(kind, QStringLiteral("it holds more than %1 segments").arg(kMaxJpegSegments));
        if (pos + 2 > n)
            break;
        const int length = be16(p + pos);
        if (length < 2)
            return refused(kind, QStringLiteral("a segment's length is out of range"));
        const bool frame = m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
        if (frame) {
            if (r.width > 0)
                return refused(kind, QStringLiteral("it holds more than one frame"));
            // Huffman or arithmetic coding, sequential or progressive: what
            // the decoder reads; lossless and hierarchical pictures it does not.
            if (m != 0xC0 && m != 0xC1 && m != 0xC2 && m != 0xC9 && m != 0xCA)
                return refused(kind, QStringLiteral("its coding is not one the help window reads"));
            if (length < 8 || pos + 7 > n)
                return refused(kind, QStringLiteral("its frame header is cut short"));
            r.height = be16(p + pos + 3);
            r.width = be16(p + pos + 5);
            if (r.width == 0 || r.height == 0)
                return refused(kind, QStringLiteral("its frame header gives no size"));
        }
        pos += length;
        if (m == 0xDA) {
            if (r.width == 0)
                return refused(kind, QStringLiteral("a scan comes before its frame header"));
            if (++scans > kMaxJpegScans)
                return refused(kind, QStringLiteral("it holds more than %1 scans").arg(kMaxJpegScans));
            pos = scanEnd(p, n, pos);
        }
    }
    if (r.width == 0)
        return refused(kind, QStringLiteral("it has no frame header"));
    if (scans == 0)
        return refused(kind, QStringLiteral("it holds no scan"));
    return r;
}

// ---------------------------------------------------------------------------
// GIF

// The bytes of a run of data sub-blocks from pos, each given to take, up to
// its empty block; the place after it (or n).
template <typename Take>
qsizetype subBlocks(Bytes p, qsizetype n, qsizetype pos, Take take)
{
    while (pos < n) {
        const int size = p[pos++];
        if (size == 0)
            return pos;
        const qsizetype end = std::min<qsizetype>(pos + size, n);
        for (qsizetype k = pos; k < end; ++k)
            take(p[k]);
        pos = end;
    }
    return n;
}

// What a frame's codes expand to, as the decoder expands them (a code it
// cannot read counts as the longest a code may be), counted until the count
// passes limit or the codes end.
class LzwCount {
public:
    LzwCount(int minimumSize, qint64 limit)
        : m_min(minimumSize), m_clear(1 << minimumSize), m_limit(limit)
    {
        reset();
    }
    void take(unsigned char byte)
    {
        if (m_ended || m_total > m_limit)
            return;
        m_accum |= quint32(byte) << m_bits;
        m_bits += 8;
        while (m_bits >= m_size && !m_ended) {
            const int code = int(m_accum & ((1u << m_size) - 1));
            m_accum >>= m_size;
            m_bits -= m_size;
            code_(code);
        }
    }
    qint64 total() const { return m_total; }

private:
    static constexpr int kCodes = 4096;
    void reset()
    {
        m_size = m_min + 1;
        m_sizeLimit = 2 * m_clear;
        m_next = m_clear + 2;
    }
    int lengthOf(int code) const
    {
        if (code < m_clear)
            return 1;
        return code < m_next ? m_length[size_t(code)] : kCodes;
    }
    void code_(int code)
    {
        if (code == m_clear) {
            if (!m_first)
                reset();
            m_first = true;
            return;
        }
        if (code == m_clear + 1) {
            m_ended = true;
            return;
        }
        if (m_first) {
            m_old = code;
            m_first = false;
            m_total += 1;
            return;
        }
        const int length = code >= m_next ? lengthOf(m_old) + 1 : lengthOf(code);
        if (m_next < kCodes) {
            m_length[size_t(m_next)] = std::min(lengthOf(m_old) + 1, kCodes);
            if (++m_next >= m_sizeLimit && m_sizeLimit < kCodes) {
                m_sizeLimit *= 2;
                ++m_size;
            }
        }
        m_old = code;
        m_total += length;
    }

    const int m_min;
    const int m_clear;
    const qint64 m_limit;
    int m_size = 0, m_sizeLimit = 0, m_next = 0, m_old = 0;
    bool m_first = true, m_ended = false;
    quint32 m_accum = 0;
    int m_bits = 0;
    qint64 m_total = 0;
    std::array<int, kCodes> m_length{};
};

Reading readGif(Bytes p, qsizetype n)
{
    const Kind kind = Kind::Gif;
    if (n < 13)
        return refused(kind, QStringLiteral("its header is cut short"));
    int screenWidth = le16(p + 6);
    int screenHeight = le16(p + 8);
    qsizetype pos = 13 + ((p[10] & 0x80) ? 3 * (2 << (p[10] & 7)) : 0);
    while (pos < n) {
        const unsigned char c = p[pos++];
        if (c == 0x21) { // an extension: its label, then its blocks
            pos = subBlocks(p, n, pos + 1, [](unsigned char) {});
            continue;
        }
        if (c != 0x2C)
            break; // the trailer, or what the decoder stops at
        // The first frame: the decoder makes its picture the size of the
        // screen, or of the frame where the screen gives none.
        if (pos + 9 > n)
            break;
        const int left = le16(p + pos), top = le16(p + pos + 2);
        const int width = le16(p + pos + 4), height = le16(p + pos + 6);
        const unsigned char flags = p[pos + 8];
        pos += 9 + ((flags & 0x80) ? 3 * (2 << (flags & 7)) : 0);
        if (screenWidth <= 0)
            screenWidth = left + width;
        if (screenHeight <= 0)
            screenHeight = top + height;
        if (screenWidth <= 0 || screenHeight <= 0)
            return refused(kind, QStringLiteral("it gives no size"));
        if (pos >= n || p[pos] > 12)
            return refused(kind, QStringLiteral("its first frame's code size is out of range"));
        const qint64 limit = qint64(width) * height + kMaxGifExcessPixels;
        LzwCount count(p[pos], limit);
        subBlocks(p, n, pos + 1, [&](unsigned char b) { count.take(b); });
        if (count.total() > limit)
            return refused(kind, QStringLiteral("its first frame's codes expand past its pixels"));
        Reading r;
        r.kind = kind;
        r.width = screenWidth;
        r.height = screenHeight;
        return r;
    }
    return refused(kind, QStringLiteral("it holds no frame"));
}

} // namespace

Reading read(const QByteArray& file)
{
    const auto* p = reinterpret_cast<Bytes>(file.constData());
    const qsizetype n = file.size();
    if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0)
        return readPng(p, n);
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return readJpeg(p, n);
    if (n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0))
        return readGif(p, n);
    return refused(Kind::Unknown, QStringLiteral("it is not a PNG, JPEG or GIF picture"));
}

} // namespace PictureStructure
