// Command macros 1-8 as the radio keeps them: macro i (0-7) is a record of
// 128 bytes on EEPROM page 117 + i / 2, at offset 0 or 128: the label in
// bytes 0-6 (blank-padded, a 0x00 after it), the command text from byte 8
// (up to 119 characters and a 0x00), all in upper case. Encoding and decoding
// a record, the macro editor's own command-and-reply exchange, and the
// record reads and verified writes. Talks to the radio through the shared
// EEPROM commands and transfers (link/, config/core) under the radio-busy
// guard; the window on top is CommandMacroWin1.
#pragma once

#include "config/core/EepromTransfer.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace MacroRecords {

constexpr int kRadioMacros = 8;
constexpr int kFirstPage = 117;
constexpr int kRecordBytes = 128;
constexpr int kLabelChars = 7;
constexpr int kTextChars = 119;
constexpr int kChunkBytes = 64;      // bytes per read or write command
constexpr int kReadTries = 3;        // sends of one read command at most

// How long the editor's exchange waits for its answer without a byte
// coming, in ms: the radio needs it; a test whose radio never answers waits
// it out on every try and shortens it.
struct Timings {
    int replyWaitMs = 1010;
};
extern Timings timings;

inline int Page(int macro) { return kFirstPage + macro / 2; }
inline int Offset(int macro) { return (macro % 2) * kRecordBytes; }

// The macro editor's rules for what a person can put into a macro's fields,
// one set for the editor and for macros read from the preferences file:
// which characters (none of the control characters 0x00-0x1F and 0x7F: no
// radio command holds one, and a 0x00 would end the radio's record early),
// and how many: a label of macros 1-8 at most kLabelChars, a command text
// kTextChars + 1 (one more than the radio keeps, so that Send can name the
// macro that is too long); every other field what a line edit holds.
constexpr int kFieldChars = 32767;
bool IsMacroChar(QChar c);
int FieldLimit(int macro, bool command); // macro 0-15
// Why a text cannot stand in that field by these rules (empty: it can).
QString RuleBroken(const QString& text, int macro, bool command);

// Upper case character by character (a character whose upper case lies
// beyond the byte range stays as it is).
QString UpperCase(const QString& s);

// The byte a character is written as: its code when that fits a byte, else
// "?" as the link sends such a character; the low 8 bits of a wider code
// would turn it into another character, or into the 0x00 that ends a text.
char ByteOf(QChar c);

// The bytes written for a macro: the label cut to 7 and padded with blanks,
// 0x00, the text cut to 119, 0x00 (9 to 128 bytes); each character upper
// case and written as ByteOf gives it.
QByteArray EncodeRecord(const QString& label, const QString& text);

struct Macro {
    QString label; // up to the first 0x00 of bytes 0-7, blanks at both ends removed
    QString text;  // up to the first 0x00 of bytes 8-127, as it stands
};
// A 128-byte record as read; each byte is the character of that code.
Macro DecodeRecord(const QByteArray& record);

// The editor's exchange, the link's one (Exchange::Ask): the one answer of
// the command's kind ("?;" when refused), or empty text when none came
// within timings.replyWaitMs of silence; what else came goes to the log.
QString SendCommandGetResponse(const QString& command);
// Sends a setter ("LDPW...;") through the link's one exchange (Exchange::
// Set); false when the radio refused it (or the setter before it), which is
// written to the activity log, or nothing could be sent.
bool SendCommandNoResponse(const QString& command);

// One page as read: each of its two records, when both its read commands
// brought a good reply (each sent up to kReadTries times).
struct PageRead {
    std::array<bool, 2> read{};
    std::array<QByteArray, 2> records; // 128 bytes each where read
};
PageRead ReadPage(int page);

// Writes the record of a macro in commands of up to 64 bytes through the
// editor's exchange, each read back and compared and written again up to
// three times; Held when the radio holds every byte, else how the first
// command that did not check out ended (no later one is sent).
SaveRestoreZN7Config::WriteCheck WriteRecord(int macro, const QByteArray& record);

} // namespace MacroRecords
