// Test-image generator: writes MCU and DSP Intel HEX images, whole or with
// one deliberate fault (gap, records out of order, bad checksum, bad
// character, no end record), plus memory patterns that try the link's byte
// transparency. Used by the firmware tests and the load benchmark.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace HexImages {

enum class Variant { Whole, Gapped, OutOfOrder, BadChecksum, BadCharacter, MissingEnd };

// One record line ":LLAAAATT<data>CC" with CR LF.
QByteArray record(quint8 type, quint16 address, const QByteArray& data);
QByteArray endRecord();
QByteArray extendedLinear(quint16 upper);

// MCU image: memory[i] belongs at address 0x800 + i, in 16-byte records,
// an extended linear address record where the addresses cross 0x10000.
QByteArray mcuHex(const QByteArray& memory, Variant v = Variant::Whole);
// DSP image: image[i] at address i, in records of recordSize bytes.
QByteArray dspHex(const QByteArray& image, Variant v = Variant::Whole, int recordSize = 16);

// size bytes of a repeatable pseudo-random pattern.
QByteArray randomBytes(int size, quint32 seed);
// size bytes made only of 0x00, ';', 0xAA and 0x80..0xFF.
QByteArray transparencyBytes(int size);

// Writes bytes to dir/name; false when the write failed.
bool writeFile(const QString& dir, const QString& name, const QByteArray& bytes);

} // namespace HexImages
