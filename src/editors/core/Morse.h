// The radio's one-byte CW code: characters to codes and back, which
// characters can be sent, and stored memory bytes back to text. Pure tables,
// no radio and no widgets: the CW memory editor is the user; the main window
// fills the tables once when it opens (Window1::initMorse calls InitTables).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace Morse {

// CW codes of the characters 32..95, index = character code - 32 (0: none).
extern std::vector<quint8> s_rgbCharToMorse;
// Character of each CW code 0..119; QChar(0) marks a code without one.
extern QStringList s_rgcMorseToChar;

// Spacing codes and the two characters outside the table.
constexpr quint8 kWordSpace = 0x80;
constexpr quint8 kHalfSpace = 0x85; // "~"
constexpr quint8 kSignIM = 0x1C;    // "|"
constexpr quint8 kEndOfMessage = 0xCC;
constexpr quint8 kErased = 0xFF;

// Appends the 64 character codes and builds the code table as its inverse.
// Runs once per program run (the opening); calling it again starts afresh.
void InitTables();

quint8 GetMorse(const QString& s);
QString GetChar(quint8 code);
bool IsValidChar(const QString& s);
QString CleanseText(const QString& text);
// Converts bytes[0..lastIndex], ending early at 0xCC or 0xFF.
QString MorseToCString(const QByteArray& bytes, int lastIndex);

} // namespace Morse
