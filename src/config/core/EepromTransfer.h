// EEPROM transfers that the save, the restore and the banner editor share:
// a read command tried several times until its reply checks out, and a write
// that counts as done only once the bytes read back equal.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace SaveRestoreZN7Config {

// Tries for one read command (the first send and five retries) and for one
// write that does not read back equal (the first and two more).
constexpr int kReadTries = 6;
constexpr int kWriteTries = 3;

// Receives the trace lines of a read ("Send ...", "Response ...", "Retry n").
using TraceFn = std::function<void(const QString&)>;

// Sends the read command for count (1 to 32) bytes up to kReadTries times;
// returns the first reply that ParseResponse accepts, or empty text.
QString ReadChunkReply(int page, int offset, int count, const TraceFn& trace = {});
// Reads count bytes in commands of up to 32; false when one cannot be read.
bool ReadEepromBytes(int page, int offset, int count, QByteArray* out);
// Writes the bytes (at most 64) with one "EW" command, reads them back and
// compares; written again up to kWriteTries times in all.
bool WriteChunkVerified(int page, int offset, const QByteArray& data);

// "104.224": page and offset in three decimal digits each.
QString AddressText(int page, int offset);

} // namespace SaveRestoreZN7Config
