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
};

// Reads the banner (main firmware only; nothing is sent otherwise, or while
// another operation holds the radio).
Read ReadBanner();
// Writes the text as the banner; false when the radio is not in its main
// firmware, the text is longer than 22 characters or the radio does not
// hold the bytes afterwards. lastCommand: the last write command built.
bool WriteBanner(const QString& text, QString* lastCommand = nullptr);
// The banner in an accepted reply to the read command (empty otherwise).
QString Decode(const QString& command, const QString& reply);
// The radio's single-byte write ("LDPW131.224.065;").
bool WriteByte(int page, int offset, int value);

} // namespace PowerOnBanner
