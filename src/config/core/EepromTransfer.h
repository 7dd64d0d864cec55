// EEPROM transfers that the save, the restore, the banner editor and the
// memory and macro editors share: a read command tried several times until
// its reply checks out, and a write that counts as done only once the bytes
// read back equal.
#pragma once

#include "link/EepromCommands.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace SaveRestoreZN7Config {

// Tries for one read command (kReadTries: the first send and five retries)
// and for one write that does not read back equal (the first and two more).
constexpr int kWriteTries = 3;

// Receives the trace lines of a read ("Send ...", "Response ...", "Retry n").
using TraceFn = std::function<void(const QString&)>;
// Sends one command and returns the whole reply, or empty text.
using Exchange = std::function<QString(const QString& command)>;

// How a transfer asks the radio; the defaults are the configuration's.
struct Asking {
    Exchange exchange;             // empty: the shared SendCommandGetResponse
    int readTries = kReadTries;    // sends of one read command at most
    std::function<bool()> stopped; // asked after each refused reply; true gives up
    TraceFn trace;
};

// Sends the read command for count bytes until a reply that ParseResponse
// accepts comes (returned), or gives up with empty text.
QString ReadChunkReply(int page, int offset, int count, const TraceFn& trace = {});
QString ReadChunkReply(int page, int offset, int count, const Asking& how);
// Reads count bytes in commands of up to 32; false when one cannot be read.
bool ReadEepromBytes(int page, int offset, int count, QByteArray* out, const Asking& how = {});
// The serial number read like the configuration's own bytes
// (GetSerialNumber).
bool ReadSerialNumber();
// Writes the bytes (at most 64) with one "EW" command, reads them back and
// compares; written again up to kWriteTries times in all.
bool WriteChunkVerified(int page, int offset, const QByteArray& data, const Asking& how = {});
// The same, telling how it ended: what is known of the radio after the last
// attempt. A read-back that brought no good reply tells nothing: the bytes
// may well be in place.
enum class WriteCheck {
    Held,         // read back equal
    NotHeld,      // read back, and the radio holds other bytes
    NotConfirmed, // the last read-back brought no good reply
};
WriteCheck WriteChunkChecked(int page, int offset, const QByteArray& data, const Asking& how = {});

// "104.224": page and offset in three decimal digits each.
QString AddressText(int page, int offset);

} // namespace SaveRestoreZN7Config
