// The radio's EEPROM read ("ER") and write ("EW") commands with their
// two's-complement checksum, the check of a read reply, the shared
// synchronous command-and-reply exchange and the serial-number read. Talks
// to the radio through DataIO::instance() under the radio-busy guard. These
// belong to the configuration module's namespace; the save and restore
// themselves live with the configuration code (config/core).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace SaveRestoreZN7Config {

QString FormatERCommand(int page, int offset, int count);
// Sends data[0 .. count-1]; data must hold at least count bytes.
QString FormatEWCommand(int page, int offset, int count, const QByteArray& data);
QString ByteArrayToHex(const QByteArray& data, int count);

// Whether reply is a valid answer to the read command: the argument order
// (page, count, offset) is the historical one. Besides the length, echo and
// checksum tests, every data character must be a hex digit.
bool ParseResponse(int page, int count, int offset, const QString& command, const QString& reply);

// The data bytes of a reply that ParseResponse accepted.
QByteArray ResponseData(const QString& reply, int count);

// Sends the command through the one exchange (Exchange::Ask) and returns
// its one answer of the command's kind ("?;" when the radio refused it; an
// answer of its kind but not of the length it has, as it came), or empty
// text when none came whole. What else arrived is written to the activity
// log as a verbose line and never returned. Painting and Cancel buttons run
// meanwhile.
QString SendCommandGetResponse(const QString& command);

// Sends of one read command at most: the first and five more while its
// reply is lost or does not check out.
constexpr int kReadTries = 6;

// Sends of the serial-number read at most: as for any read, and one more
// for the second reply that must agree with the first.
constexpr int kSerialTries = kReadTries + 1;

// Reads the serial number (EEPROM page 0x83, offsets 0xFA high, 0xFB low)
// into Globals::m_SerialNumber, sending the read kSerialTries times at most
// (one lost or damaged reply must not cost the number); true when two
// replies that check out agree on it (bits turned that keep a reply's sum
// give another number in one). 0 and false when none did, or in another
// firmware than "Main" (nothing is sent then).
bool GetSerialNumber();
constexpr int kSerialPage = 0x83;
constexpr int kSerialOffset = 0xFA;

} // namespace SaveRestoreZN7Config
