// What the MCU and DSP loads share besides the link: their fixed waits and
// the Firmware page's two revision labels of the image being loaded. A load
// reads the revision the page offers for its image (to compare with what
// the radio reports afterwards) and sets the installed label ("Loading",
// then the radio's answer) through showInstalled.
#pragma once

#include "link/RadioState.h"

#include <QString>
#include <functional>

class OperationReport;

namespace FirmwareLoad {

// The waits of a load, in ms: the fixed ones, which the radio needs, and
// the bounds on its answers (a tick is 1/60 s: 120 ticks for a block's or a
// frame's answer, 5 for a filler's, 1200 for the boot loader's handshake).
// The tests against the simulator shorten the fixed waits, which it does not
// need, and set the bounds to what each case is about.
struct Timings {
    int modeChangeMs = 2000; // after "LDM;"
    int mcuResetMs = 8000;   // after the final MCU block
    int dspEraseMs = 10000;  // after "LDF2;"
    int dspResetMs = 5500;   // after the DSP end command
    int revisionRetryMs = 500;
    int blockAnswerMs = 2000;  // an MCU block's acknowledgement
    int fillerAnswerMs = 83;   // any answer to one filler byte
    int handshakeMs = 20000;   // the boot loader's "D"
    int frameAnswerMs = 2000;  // a DSP frame's "A"
};
extern Timings timings;

// How often a load asks for the revision the radio runs after its restart,
// beyond the answers of its refresh (a revision read that cannot be read,
// or whose answers disagree, is asked again within these; while the radio
// is not in its main firmware each ask waits Timings::revisionRetryMs
// instead).
constexpr int kRevisionReads = 11;

// The revision a load is decided by, once the radio has restarted and its
// refresh has read answers: the refresh's answers and the load's own, until
// one revision leads every other by two agreeing pairs, and a pair of the
// load's own agrees on it. The answers the load itself asks for come
// Timings::revisionRetryMs after the refresh's, so that no decision rests
// on answers read back to back only: a fault that damaged the answers of a
// moment alike does not decide a load. Unknown when no revision came to
// lead within kRevisionReads.
RadioState::Revision DecidingRevision(const QString& command, RadioState::RevisionAnswers& answers);

// How the latest MCU or DSP load ended, beyond its result: complete;
// failed (the radio does not run the image, or the load stopped before it
// could tell); or with the revision the radio runs afterwards unknown, so
// that it may run the image all the same. The load sequence chooses its
// closing lines by it.
enum class Ending { Complete, Failed, RevisionUnknown };
extern Ending lastEnding;

// One image's two labels on the Firmware page.
struct Labels {
    QString available;                                 // e.g. "01.51"
    std::function<void(const QString&)> showInstalled; // may be empty
    void setInstalled(const QString& text) const
    {
        if (showInstalled)
            showInstalled(text);
    }
};

// Sets the radio and the link back to rate after a load (the speed
// command draws no answer of its own) and then makes sure of it: the radio
// must answer a revision read, whole and agreeing, at that speed, or else at
// the speed it ran before. What the program notes is the speed at which it
// answered, or 0 (not known) when it answered at neither.
void RestoreSpeed(int rate, OperationReport& report);

} // namespace FirmwareLoad
