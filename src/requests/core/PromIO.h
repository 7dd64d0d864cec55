// Byte-wise access to the radio's EEPROM: the "LDPR" (read one byte) and
// "LDPW" (write one byte) command texts, the reply a read must bring, and the
// table of named address ranges that decides which bytes may be touched at
// all. Pure text work, no state and no radio: the request engine
// (asyncCommand) and the editors' byte paths send the texts themselves.
#pragma once

#include <QString>
#include <QtGlobal>

namespace PromIO {

// An EEPROM bank (a page of 256 bytes).
using EEPromBank = qint64;

// One named address range: addressLow..addressHigh (inclusive) of bank.
struct ADDRESSRANGE {
    EEPromBank bank = 0;
    quint8 addressLow = 0;
    quint8 addressHigh = 0;
    QString pszName;
};

// Number of entries in the range table (indexes 0 .. kRangeCount - 1).
constexpr int kRangeCount = 19;

// "LDPRbbb.aaa;" (12 characters), or "" when the byte lies in no read range.
QString FormatReadByteCommand(EEPromBank bank, int address);
// "LDPWbbb.aaa.vvv;" (16 characters), or "" when the byte lies in no write range.
QString FormatWriteByteCommand(EEPromBank bank, int address, quint8 value);
// "LDPRbbb.aaa.vvv;": what a read of that byte answers when it holds value;
// also what confirms a write. No range test.
QString FormatReadByteResponse(EEPromBank bank, int address, quint8 value);
// Whether reply answers the read command (bank and address echoed, case
// ignored) with a well-formed value 0..255; value is written only then.
bool ParseReadResponse(const QString& command, const QString& reply, quint8& value);

// Whether some range of the read (write) table holds the byte. Addresses
// outside 0..255 lie in none.
bool IsValidAddressRead(EEPromBank bank, int address);
bool IsValidAddressWrite(EEPromBank bank, int address);

// The table entry at index (0..18); throws std::out_of_range otherwise.
// The read and the write table are the same table.
ADDRESSRANGE GetAddressRangeRead(int index);
ADDRESSRANGE GetAddressRangeWrite(int index);

// The command that puts the radio into its hidden command mode.
QString GetQ9HCommand();

// Case-ignoring prefix test; a trailing ";" of prefix is not compared.
bool StartsWith(const QString& text, const QString& prefix);

} // namespace PromIO
