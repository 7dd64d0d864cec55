// Finds out what is at the other end of the link and keeps the shared radio
// state current: link speed, main firmware or boot loader, MCU and DSP
// revisions, option modules and serial number; also changes the radio's
// serial speed. Talks to the radio only through DataIO::instance(); the
// functions return what they found, and Refresh and its steps mirror it into
// Globals (and m_strOptionModules) for the windows that read it there.
#pragma once

#include "link/FirmwareStatus.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

class OperationReport;

namespace RadioState {

// The option modules' reply as the last refresh read it ("OM...;"; empty
// when none came). A mirror: the Firmware page's model questions read it.
extern QString m_strOptionModules;
// How the radio's main firmware answers a lone ";", as the last opening
// found it: ";" or "?;". Every answer of that opening that shows it (the
// speed probe's two on a serial link, the one to the ";" after "I;"; over a
// network adapter two answers to the ";") must agree, and a lone ";"
// answer alone is not enough (a "?;" with its "?" lost reads the same);
// otherwise empty: not known.
extern QByteArray m_loneSemicolonAnswer;
// What every answer of that opening that shows the kind said, where they
// agree, even when they are too few to prove it (one ";" over a network
// adapter); else empty. No proof of the kind, but a later answer to a lone
// ";" that differs from it is no answer the radio gives without a fault.
extern QByteArray m_loneSemicolonSeen;

// How long one speed's probe waits for its answer, in ms: the radio needs
// it; a test that tries many speeds where no answer comes shortens it.
struct Timings {
    int speedAnswerMs = 500;
};
extern Timings timings;

// Senses the radio and, in main firmware, reads revisions (each as one
// value two agreeing pairs of answers ahead of any other, the rule a load is
// decided by), option modules and serial number (two reads that agree).
// count is the number of sensing passes (at least 1).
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

// A revision as the radio reported it: major*100+minor, or unknown when no
// reply of that form was read (none came within its wait, or it came cut or
// damaged). An unknown revision is never a number: it is not compared with
// another, nor shown as one.
struct Revision {
    int value = -1;
    bool known() const { return value >= 0; }
    // "nn.nn"; as the Firmware page shows a revision it could not read: "N/A".
    QString shown() const;
    bool operator==(const Revision& other) const { return value == other.value; }
    bool operator!=(const Revision& other) const { return value != other.value; }
};

// The answers read for one revision, taken in pairs in the order they
// came: a pair that agrees counts for its revision, one that disagrees
// proves nothing (which of the two is the radio's cannot be told), and an
// answer that could not be read belongs to no pair. One answer alone is
// never a revision: a bit flipped on the way gives one the radio never
// sent, and only the same damage twice in a row looks like a radio that
// runs another revision.
struct RevisionAnswers {
    QMap<int, int> agreeing; // revision -> pairs that agreed on it
    Revision unpaired;       // a readable answer still without its pair
    int readable = 0;        // answers that could be read, paired or not
    void add(const Revision& answer);
    // The revision with at least lead agreeing pairs more than any other;
    // unknown when none has.
    Revision leading(int lead) const;
};

// The MCU and DSP revisions as the latest refresh read them, each one value
// two agreeing pairs ahead of any other, or unknown (none led so, or no main
// firmware answered), or as a load after it decided them; Globals mirrors them as
// value and text, 9999 and "N/A" for unknown. The refresh's answers stay
// with them, for a load that goes on asking after its refresh.
extern Revision m_mcuRevision;
extern Revision m_dspRevision;
extern RevisionAnswers m_mcuAnswers;
extern RevisionAnswers m_dspAnswers;

// Sends a read command in main firmware and returns the reply's body (echo
// and ";" taken off, trimmed; empty when none came); nothing when the radio
// is not in its main firmware (then nothing is sent). The reply is read from
// its echo on, for at least minLength characters or 2 s; leftovers in front
// of the echo are dropped (and handed back in inFront, when given: the late
// answer of an earlier question may be among them).
std::optional<QString> SendReadCommand(int minLength, const QString& command,
                                       QString* inFront = nullptr);
// Asks once with "RVM;" or "RVD;": the revision, unknown when the reply
// could not be read; nothing when the radio is not in its main firmware.
// One answer: never shown or acted on as it stands (ReadAgreedRevision).
std::optional<Revision> SendReadRevisionCommand(const QString& command,
                                                QString* inFront = nullptr);
// The one rule for every revision the program shows or acts on: asks with
// command, adding each answer to answers, until one revision has lead
// agreeing pairs more than any other (two, wherever a revision is shown or
// a load decided), at most asks questions. An answer that cannot be read
// is asked again. While the radio is not in its main firmware nothing is
// sent and each question waits notMainPauseMs instead. With asked, the
// answers asked for here are kept there too, and the leading revision
// holds only once a pair of them agrees on it (a decision that must not
// rest on answers read earlier alone). Unknown when no revision came to
// lead.
Revision ReadAgreedRevision(const QString& command, RevisionAnswers& answers, int lead, int asks,
                            int notMainPauseMs, RevisionAnswers* asked = nullptr);

// Switches the radio and the link to rate (main firmware on a serial link
// only: behind a network adapter the speed is the adapter's); says so in the
// report's log.
bool SetBaudRate(int rate, OperationReport& report);

// The revision reply body "nn.nn" as major*100+minor; -1 if not that form.
int ParseRevisionText(const QString& fiveChars);
// A revision number as its text, two digits each side of the point (383 → "03.83").
QString RevisionText(double value);

} // namespace RadioState
