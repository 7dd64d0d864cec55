// The seeded fault campaign: from a seed, one operation of the program that
// writes to the radio or reads what it is, and one to three faults on the
// wire (a byte lost, doubled or with a bit turned, either way; an answer cut
// with a gap; an answer late; the power cycled), placed by count so that the
// same seed puts them on the same bytes again. The operation runs against
// the in-process simulated radio and an oracle judges it by its outcome
// alone: success only when the radio (or the backup file) holds exactly the
// intended bytes, else a failure in words, and never a speed or a firmware
// kind the radio does not have.
#pragma once

#include "sim/SimTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace campaign {

// A small generator of our own: the same seed gives the same draw on every
// machine and library (the operations' own numbers come from it too).
struct Rng {
    quint64 s;
    quint64 next()
    {
        quint64 z = (s += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
};

enum class Op { Opening, McuLoad, DspLoad, ConfigSave, ConfigRestore, Banner, CwMemories, Macros,
                Calibration, Clock, TerminalSend };
constexpr int kOps = 11;
QString opName(Op op);
// The operation a seed draws: below kEveryOpFrom, seed modulo kClassicOps
// among the first eight (as every seed drew before the last three came,
// so that seeds already written down draw what they drew), from it on,
// seed modulo kOps among all.
constexpr int kClassicOps = 8;
constexpr quint64 kEveryOpFrom = 1000000000ULL;
Op opOf(quint64 seed);

enum class FaultKind { LoseByte, DoubleByte, FlipBit, Split, Late, PowerCycle };
constexpr int kFaultKinds = 6;
QString faultKindName(FaultKind k);

struct Fault {
    FaultKind kind;
    // As the simulator takes it: one rule, or for a doubled byte of an
    // answer that comes apart, the doubling and the cut behind it.
    QList<zn7sim::FaultRule> rules;
};

struct Draw {
    quint64 seed = 0;
    Op op = Op::Opening;
    zn7sim::LoneSemicolon lone = zn7sim::LoneSemicolon::Echo;
    int speed = 38400;       // the radio's speed (the opening on a serial line)
    bool bootLoader = false; // the opening finds the MCU boot loader
    quint32 content = 0;     // seed of the images, texts and EEPROM
    QList<Fault> faults;
    // One line: the seed, the operation, the radio and every fault in the
    // simulator's --fault form.
    QString text() const;
};

// How many bytes the radio hears and answers it sends in the longest draws
// of an operation without faults: the faults are placed within these.
struct Span {
    int heard;
    int answers;
};
Span spanOf(Op op);

// The operation is opOf(seed), so a range of seeds covers its operations
// evenly and a seed alone says which one it is.
Draw drawFor(quint64 seed);

struct Verdict {
    bool held = true;
    // Not held, but what the program had was exactly what the same radio
    // with no fault at all gives it (where it held): the protocol's limit.
    bool limit = false;
    qint64 heard = 0, answers = 0; // bytes the radio heard, answers it sent, from the faults' start
    quint64 view = 0;              // what the program had and did, in order
    QString outcome;         // what the operation said, shortened
    QStringList violations;  // what the oracle found wrong
    QStringList trace;       // the operation's log lines and the radio's log, to read a violation by
    // A load said it could not tell what a radio that took the image holds:
    // a claim the twin search judges (the oracle's words for it are among
    // the violations until a twin bears it out).
    bool hedgeOnTrial = false;
    QString hedgeWords;      // that violation, as the oracle put it
    bool tookImage = false;  // a load: the radio holds and runs exactly the image
    quint64 settle = 0;      // a load: what the revision asked after the restart would get
    QString line(const Draw& d) const; // "CAMPAIGN ..." for the logs and the script
};

Verdict run(const Draw& d);

// Seeds from "7", "100-199" or "1,5,9-12".
QList<quint64> parseSeeds(const QString& text);

} // namespace campaign
