/*
 * Cuts a memory image into a list of records, lets reorder drop or swap data records, then has
 * render turn the list into Intel HEX text. Gaps and swaps come before rendering, so those lines
 * keep valid checksums; a bad digit or character is put into finished text, where nothing
 * recomputes the checksum.
 */
#include "HexImages.h"

#include <QDir>
#include <QFile>

namespace HexImages {
namespace {

// Unpadded, 1 and 0 would join into the single byte 0x10 in fromHex instead of giving 01 00.
QByteArray hex2(quint8 v) { return QByteArray::number(v, 16).toUpper().rightJustified(2, '0'); }

struct Rec {
    quint8 type;
    quint16 address;
    QByteArray data;
};

QByteArray render(const QVector<Rec>& recs, Variant v)
{
    QByteArray out;
    const int faulty = recs.size() / 2; // the record that carries the fault
    for (int i = 0; i < recs.size(); ++i) {
        QByteArray line = record(recs[i].type, recs[i].address, recs[i].data);
        if (i == faulty && v == Variant::BadChecksum) {
            const int at = line.size() - 4; // low digit of the checksum
            // CR LF takes the last two places, so at + 1 is the last checksum digit; the swap
            // changes it whatever it was.
            line[at + 1] = line[at + 1] == '0' ? '1' : '0';
        }
        if (i == faulty && v == Variant::BadCharacter)
            line[3] = 'G'; // inside the address field
        out += line;
    }
    if (v != Variant::MissingEnd)
        out += endRecord();
    return out;
}

void reorder(QVector<Rec>& recs, Variant v)
{
    // Only data records move or go; the extended address records stay put.
    QVector<int> data;
    for (int i = 0; i < recs.size(); ++i)
        if (recs[i].type == 0)
            data << i;
    // An image this short stays whole even when Gapped or OutOfOrder is asked for.
    if (data.size() < 4)
        return;
    const int mid = data[data.size() / 2];
    if (v == Variant::Gapped)
        recs.remove(mid);
    else if (v == Variant::OutOfOrder)
        std::swap(recs[mid], recs[mid - 1]);
}

} // namespace

QByteArray record(quint8 type, quint16 address, const QByteArray& data)
{
    QByteArray body;
    body += char(data.size());
    body += char(address >> 8);
    body += char(address & 0xFF);
    body += char(type);
    body += data;
    quint8 sum = 0;
    for (char c : body)
        sum = quint8(sum + quint8(c));
    // Makes all bytes of the record sum to 0 modulo 256: the end record's 00 00 00 01 gives FF.
    body += char(quint8(0x100 - sum));
    return ':' + body.toHex().toUpper() + "\r\n";
}

QByteArray endRecord() { return record(1, 0, QByteArray()); }

QByteArray extendedLinear(quint16 upper)
{
    QByteArray d;
    d += char(upper >> 8);
    d += char(upper & 0xFF);
    return record(4, 0, d);
}

QByteArray mcuHex(const QByteArray& memory, Variant v)
{
    QVector<Rec> recs;
    quint32 upper = 0;
    for (int i = 0; i < memory.size(); i += 16) {
        const quint32 addr = 0x800u + quint32(i);
        // Readers start at upper half 0, so the first type 4 record comes at i = 0xF800, where
        // addr is 0x10000.
        if ((addr >> 16) != upper) {
            upper = addr >> 16;
            recs.push_back({4, 0, QByteArray::fromHex(hex2(0) + hex2(quint8(upper)))});
        }
        recs.push_back({0, quint16(addr & 0xFFFF), memory.mid(i, 16)});
    }
    reorder(recs, v);
    return render(recs, v);
}

QByteArray dspHex(const QByteArray& image, Variant v, int recordSize)
{
    QVector<Rec> recs;
    quint32 upper = 0;
    for (int i = 0; i < image.size(); i += recordSize) {
        // Only a record's start address is tested, so recordSize must divide 0x10000 for no record
        // to straddle a boundary.
        const quint32 addr = quint32(i);
        if ((addr >> 16) != upper) {
            upper = addr >> 16;
            recs.push_back({4, 0, QByteArray::fromHex(hex2(quint8(upper >> 8)) + hex2(quint8(upper)))});
        }
        recs.push_back({0, quint16(addr & 0xFFFF), image.mid(i, recordSize)});
    }
    reorder(recs, v);
    return render(recs, v);
}

QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray out(size, '\0');
    // An xorshift state of 0 would stay 0 and give only zero bytes.
    quint32 x = seed ? seed : 1;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x >> 24);
    }
    return out;
}

QByteArray transparencyBytes(int size)
{
    QByteArray pool;
    pool += char(0x00);
    pool += ';';
    pool += char(0xAA);
    for (int b = 0x80; b <= 0xFF; ++b)
        pool += char(b);
    QByteArray out(size, '\0');
    // The pool has 131 entries, a prime, so steps of 7 visit each once per pass; i / 131 shifts
    // the next pass, making out[131] pool[1], the ';'.
    for (int i = 0; i < size; ++i)
        out[i] = pool.at((i * 7 + i / pool.size()) % pool.size());
    return out;
}

bool writeFile(const QString& dir, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(dir);
    QFile f(QDir(dir).filePath(name));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace HexImages
