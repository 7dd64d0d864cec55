// The radio's power-on banner (EEPROM page 0x83, offsets 0xE0 to 0xF6): its
// read, its write (each byte read back and compared) and the decoding of a
// read reply. Talks to the radio through the EEPROM commands of link/; the
// banner editor (BannerWindow) is the window on top.
#pragma once

#include <QString>

namespace PowerOnBanner {

constexpr int kPage = 0x83;
constexpr int kFirst = 0xE0;
constexpr int kMaxChars = 22;

// One exchange as it went: the command sent, the reply, the banner.
struct Read {
    QString command;
    QString reply;
    QString text; // empty when the reply is no good
    bool read = false; // the reply was accepted: text is the radio's banner
    bool busy = false; // another operation held the radio: nothing was asked
};

// Reads the banner (main firmware only; nothing is sent otherwise, or while
// another operation holds the radio).
Read ReadBanner();
// How a write of the banner ended.
enum class WriteEnd {
    Written,      // every byte read back equal
    NotHeld,      // read back, and the radio holds other bytes
    NotConfirmed, // written, but a read-back brought no good reply
    Refused,      // not in the main firmware, or longer than 22 characters: nothing sent
    Busy,         // another operation holds the radio: nothing sent
    Unsent,       // the link was gone before the characters could be sent: at
                  // most the terminator reached the radio
};
// Writes the text as the banner: the terminator first, then the characters
// (not after a terminator the radio did not keep). lastCommand: the last
// write command built.
WriteEnd Write(const QString& text, QString* lastCommand = nullptr);
// Write(), true only when Written.
bool WriteBanner(const QString& text, QString* lastCommand = nullptr);
// The banner in an accepted reply to the read command (empty otherwise).
QString Decode(const QString& command, const QString& reply);
// The radio's single-byte write ("LDPW131.224.065;"), through the link's
// one exchange: false when the radio refused it or it could not be sent.
bool WriteByte(int page, int offset, int value);

} // namespace PowerOnBanner
