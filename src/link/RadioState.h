// Finds out what is at the other end of the link and keeps the shared radio
// state current: link speed, main firmware or boot loader, MCU and DSP
// revisions, option modules and serial number; also changes the radio's
// serial speed. Talks to the radio only through DataIO::instance(); the
// functions return what they found, and Refresh and its steps mirror it into
// Globals (and m_strOptionModules) for the windows that read it there.
#pragma once

#include "link/FirmwareStatus.h"

#include <QByteArray>
#include <QString>
#include <optional>

class OperationReport;

namespace RadioState {

// The option modules' reply as the last refresh read it ("OM...;"; empty
// when none came). A mirror: the Firmware page's model questions read it.
extern QString m_strOptionModules;
// How the radio's main firmware answers a lone ";", as the last opening
// found it: ";" or "?;". Every answer of that opening that shows it (the
// speed probe's two on a serial link, the one to the ";" after "I;") must
// agree, and a lone ";" answer alone is not enough (a "?;" with its "?"
// lost reads the same); otherwise empty: not known.
extern QByteArray m_loneSemicolonAnswer;

// How long one speed's probe waits for its answer, in ms: the radio needs
// it; a test that tries many speeds where no answer comes shortens it.
struct Timings {
    int speedAnswerMs = 500;
};
extern Timings timings;

// Senses the radio and, in main firmware, reads revisions, option modules
// and serial number. count is the number of sensing passes (at least 1).
// False also when only the serial number could not be read: mainAnswered()
// tells that case from a radio that does not answer.
bool Refresh(int count);
// True when the latest refresh found the main firmware answering its
// questions (a revision or the option modules came back), whatever became
// of the serial-number read.
bool mainAnswered();
bool SenseStatus(int passes);
// Probes the four speeds, fastest first, up to passes times; the speed
// found (0: none). What the probes read that answered none of them (noise
// at another speed, the rest of an earlier answer) goes to a verbose line.
double SenseBaudRate(int passes);
// Sends the probe ";;" at rate: true (and found) when its answer is whole,
// exactly the radio's two answers (";" or "?;" each) with nothing in front
// of, between or behind them. What waited before it went is read first and
// is no part of it; nothing is flushed unread.
bool TestBaudRate(int rate, bool& found);
bool setStatus(const QString& status);
bool ReadFirmWareRevisions();

// A revision as the radio reported it: value major*100+minor and its text
// "nn.nn"; 9999 and "99.99" stand for a reply not of that form.
struct Revision {
    double value = 9999;
    QString text = QStringLiteral("99.99");
    // As the Firmware page shows it: "N/A" for a reply not of the form.
    QString shown() const;
};

// Sends a read command in main firmware and returns the reply's body (echo
// and ";" taken off, trimmed; empty when none came); nothing when the radio
// is not in its main firmware (then nothing is sent). The reply is read from
// its echo on, for at least minLength characters or 2 s; leftovers in front
// of the echo are dropped.
std::optional<QString> SendReadCommand(int minLength, const QString& command);
// The same for "RVM;" or "RVD;", read as a revision.
std::optional<Revision> SendReadRevisionCommand(const QString& command);

// Switches the radio and the link to rate (main firmware on a serial link
// only: behind a network adapter the speed is the adapter's); says so in the
// report's log.
bool SetBaudRate(int rate, OperationReport& report);

// The revision reply body "nn.nn" as major*100+minor; -1 if not that form.
int ParseRevisionText(const QString& fiveChars);
// A revision number as its text, two digits each side of the point (383 → "03.83").
QString RevisionText(double value);

} // namespace RadioState
