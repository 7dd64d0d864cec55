// Saving the radio's configuration (seven EEPROM ranges) to a backup file and
// restoring it from one, with the radio modes noted and sent back around the
// work. Talks to the radio through the EEPROM commands of link/ on the one
// link, and to the user only through the OperationReport it is handed (log
// lines, progress steps, failure boxes, the questions) and the file picker
// the caller gives it; the file format itself is ConfigFile.h. No widgets:
// the Configuration page (ConfigPage) starts these with its window's report.
#pragma once

#include "config/core/ConfigFile.h"
#include "config/core/EepromTransfer.h"
#include "link/EepromCommands.h"
#include "link/Exchange.h"

#include <QList>

#include <QString>
#include <functional>

class OperationReport;

namespace SaveRestoreZN7Config {

// --- Radio modes (auto-information and command set) ---
// The mode commands; the radio answers only the two questions.
inline constexpr char kAskAutoInfo[] = "AI;";
inline constexpr char kAskCommandSet[] = "Q9;";
inline constexpr char kAutoInfoOff[] = "AI0;";
inline constexpr char kTextToTerminalOff[] = "TT0;";
inline constexpr char kEnterHiddenMode[] = "Q9H;";
inline constexpr char kLeaveHiddenMode[] = "q9h;";
// The question a run of setters is followed by: every main firmware answers
// it, and only after any refusal of what went before.
inline constexpr char kAfterSetters[] = "RVM;";

// The replies to "AI;" and "Q9;", each the single command that sets the
// mode again (empty when no such reply came).
extern QString m_strOriginalAutoInfo;
extern QString m_strOriginalQ9;

// Asks "AI;" then "Q9;", each again while its reply is lost or not the
// single mode command (kReadTries times at most), and keeps the replies.
void NoteRadioModes();
// Sends setters in order, each through the link's one exchange, then asks
// kAfterSetters: the radio answers it only after any refusal of the
// setters. The words for the person when the radio refused one (nothing
// after it is sent), else empty.
QString SendSetters(const QList<QByteArray>& commands);
// Sends the noted Q9 mode (nothing when it is unknown), then the noted AI
// mode ("AI0;" when it is unknown); a refusal as SendSetters tells it.
QString SendNotedModesBack();
// What is sent back for a noted reply: the reply itself only when it is the
// single command expected (prefix, one mode character, ";"), else fallback.
QString ModeToSendBack(const QString& reply, const QString& prefix, const QString& fallback);
// Whether the restore enters the hidden command mode for an MCU revision
// number (below 03.83, also when none was read; not for a malformed one).
bool NeedsHiddenCommandMode(double mcuRevision);
// Sends "Q9H;"; a refusal as SendSetters tells it.
QString EnterHiddenCommandMode();
// Sends the noted Q9 mode, then the noted AI mode; defaults "Q90;" and
// "AI0;"; a refusal as SendSetters tells it.
QString LeaveHiddenCommandMode();
// Sends the MCU reset "LDD20000;" (a setter: the radio answers it only to
// refuse it).
::Exchange::Result ResetMcu();

// The file pickers a save or restore asks at its point: the save's is given
// the suggested file name; both return the path chosen, empty when the user
// cancels.
using SavePicker = std::function<QString(const QString& suggestedName)>;
using OpenPicker = std::function<QString()>;

// --- Save ---
// True when the whole file was written and put in place. outcome, when
// given, receives the line that ends the save for where the person looks
// (the name of the file saved to, or why not; empty when the person
// cancelled).
bool Save(OperationReport& report, const SavePicker& choosePath, QString* outcome = nullptr);
// The suggested name; reads the serial number when the radio runs "Main".
QString CreateTimeStampedFilename();

// --- Restore ---
// True when the file was accepted and every byte of it was written and read
// back equal. outcome as for Save; when the writes began and did not all
// go in, it and the log say how many were confirmed, that the radio may hold
// part of the file, and to restore again from it. When the link was lost,
// its first line names that cause and the lines after it stay true once the
// link is back.
bool Restore(OperationReport& report, const OpenPicker& choosePath, QString* outcome = nullptr);

// How long the radio is left alone after the MCU reset.
constexpr int kResetWaitMs = 5500;
// The restore's fixed wait, which the radio needs; tests against the
// simulator, which restarts sooner, shorten it.
struct Timings {
    int resetWaitMs = kResetWaitMs;
};
extern Timings timings;

} // namespace SaveRestoreZN7Config
