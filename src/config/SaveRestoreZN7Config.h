// Saving the radio's configuration (seven EEPROM ranges) to a backup file and
// restoring it from one, with the radio modes noted and sent back around the
// work. Talks to the radio through the EEPROM commands of link/ on the one
// link, to the user through Prompter, the activity log and the progress
// window; the file format itself is ConfigFile.h.
#pragma once

#include "config/ConfigFile.h"
#include "config/EepromTransfer.h"
#include "link/EepromCommands.h"

#include <QString>

namespace SaveRestoreZN7Config {

// --- Radio modes (auto-information and command set) ---
// The replies to "AI;" and "Q9;" as they came (empty when none came).
inline QString m_strOriginalAutoInfo;
inline QString m_strOriginalQ9;

// Asks "AI;" then "Q9;" and keeps the replies.
void NoteRadioModes();
// What is sent back for a noted reply: the reply itself only when it is the
// single command expected (prefix, one mode character, ";"), else fallback.
QString ModeToSendBack(const QString& reply, const QString& prefix, const QString& fallback);
// Whether the restore enters the hidden command mode for an MCU revision
// number (below 03.83, also when none was read; not for a malformed one).
bool NeedsHiddenCommandMode(double mcuRevision);
// Writes "Q9H;".
void EnterHiddenCommandMode();
// Writes the noted Q9 mode directly followed by the noted AI mode, in one
// write; defaults "Q90;" and "AI0;".
void LeaveHiddenCommandMode();
// Writes "LDD20000;".
void ResetMcu();

// --- Save ---
inline QString m_ErrorText;
// True when the whole file was written and put in place.
bool Save();
// The suggested name; reads the serial number when the radio runs "Main".
QString CreateTimeStampedFilename();

// --- Restore ---
// True when the file was accepted and every byte of it was written and read
// back equal.
bool Restore();

// How long the radio is left alone after the MCU reset.
constexpr int kResetWaitMs = 5500;

} // namespace SaveRestoreZN7Config
