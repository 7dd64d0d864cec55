// The exhaustive check of the firmware loads: every composition of one and of
// two faults on the wire (a byte lost, doubled, each of its bits flipped, a
// foreign byte put in, an answer late past the bound of the wait for it) at
// every byte of one exchange of a load, both ways, judged by the campaign's
// two-sided oracle. The loads run unchanged against the simulated radio
// through a port on a clock the link drives (SyncPeer), with the program's
// own time limits, so a whole load takes a fraction of a millisecond of
// work and none of waiting.
//
// An exchange is what goes to the radio from one write of the program (a
// frame's header, a block, a command) up to the write that begins the next
// exchange, with every answer those bytes draw, the fillers, resends and
// answers a fault brings included. A window is one exchange, both faults
// anywhere in it; or two adjacent ones ("dsp-frame-first+middle"), the
// first fault in the first and the second in the next, where the compositions
// a window of one exchange never tries lie. Faults are placed by count: a
// byte by its number among the bytes the radio heard since the load began,
// an answer by its number among the answers it sent.
//
// A composition is run in full unless it cannot differ from one already run:
//  - a second fault at a byte its first fault's run never reached is not a
//    composition at all (it is the first fault alone);
//  - a second fault placed after the run of its first fault came, before a
//    program action, to a state another first fault's run had been in (the
//    radio's workings, what is on the wire, everything the program has had
//    and when) is a composition made already, from that state on;
//  - a second fault after which the radio alone, put back to the state
//    before it and fed what the program did in runs already made (always
//    the run whose program had exactly what this one's has had), comes to
//    the state of one of them: the program cannot have acted otherwise, and
//    the outcome is that run's (at a run's end, judged with the radio as
//    the replay left it).
// Equal states are told by 128-bit digests (Radio::digest, SyncPort::digest);
// a sample of the compositions so settled (one in 50, or one in
// ZN7_EXHAUSTIVE_VERIFY_EVERY; 0: none) is run in full to check them, and a
// settled composition counts in its class as the one it was taken for.
//
// A load that says it failed of a radio that took the image holds only as a
// claim that the program could not tell, said in words, and then only when
// the twin test bears it out: some run of the window (or of a radio with no
// fault, or of one refusing a good frame or block with one or two faults of
// the wire besides) in which the radio did not take the image gave the
// program exactly what this one had, and in it the one more question (the
// revisions after the restart) gets the same answer as here.
//
// A violation is a limit of the protocol, not of the program, when what the
// program received, in order and interleaved with what it did, is exactly
// what a radio with no fault at all gives it (of either kind, or one that
// refuses a whole good frame or block, as the protocol lets it) in a run
// where its conclusion is right: no program could tell the two apart.
#pragma once

#include "Oracle.h"
#include "sim/SimTypes.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QMultiMap>
#include <QString>
#include <QStringList>


namespace exhaustive {

enum class Load { Dsp, Mcu };

// A load, the route it goes over and the kind of radio. Over a serial line
// the opening's speed probe shows the radio's kind (the answers to ";"), so
// the loaders know it; over a network adapter only a radio that answers
// "?;" can show it.
struct Scenario {
    Load load = Load::Dsp;
    bool serial = false;
    zn7sim::LoneSemicolon lone = zn7sim::LoneSemicolon::Echo;
    QString name() const; // "dsp-tcp/echo", "dsp-serial/unknown", "mcu-serial/echo"
    static bool parse(const QString& text, Scenario* out);
};

// The exchanges of each load. The DSP image is three frames and the closing
// all-0xFF frame, sent over a network adapter (which forwards each answer
// in one piece) or a serial line at 38400 bit/s (byte by byte); the MCU
// image three blocks and the closing block, over a serial line at 9600
// bit/s, the speed changed to 38400 for the load and back after it, as the
// Firmware page does. The end command's and the closing block's exchanges
// run to the end of the load: the restart, the revision reads and the speed
// set back are in them. Then the windows of two adjacent exchanges.
QStringList windowsOf(Load load, zn7sim::LoneSemicolon lone);

// One fault, placed by count from the start of the operation.
struct Fault {
    // Reject is no fault of the wire: the radio itself refuses a whole,
    // good frame or block (index: its number; offset: how many times), as
    // the protocol lets it. Only the runs that decide limits use it.
    enum Kind { Lose, Double, Flip, Insert, Late, Reject };
    Kind kind = Lose;
    bool toRadio = true;
    qint64 index = 0; // the byte's number, or the answer's
    int offset = 0;   // in an answer: the byte (Insert: 0 to its length)
    int bit = 0;      // Flip
    char foreign = 0; // Insert
    zn7sim::FaultRule rule() const;
    // "in#312:flip3", "in#40:insert'?'", "out#12@0:lose", "out#12:late",
    // "radio#1:reject2"
    QString text() const;
    static bool parse(const QString& text, Fault* out);
};
using Composition = QList<Fault>;
QString compositionText(const Composition& c);

// What one run came to.
struct Outcome {
    QStringList violations; // the oracle's words; empty: it held
    QString said;           // what the program said of the load, shortened
    QString radio;          // what the radio holds, shortened
    quint64 viewA = 0, viewB = 0; // what the program did and had, in order
    QStringList trace;      // both logs, when asked for
    // What the oracle judged by: the load as said and as the radio holds
    // it, what was wrong in the program's beliefs, and what the one more
    // question after the radio's restart (its revisions, at its speed, in
    // its firmware) would get. A claim that the program could not tell is
    // judged by the check's twin test over every run of the window; until
    // then (and in a replay of one composition) it counts as unborne.
    oracle::Load load;
    QStringList beliefs;
    quint64 settle = 0;
    bool hedgedFailure() const { return !load.complete && load.radioHasImage && load.loadBegan && load.cannotTell; }
    // violations, from load and beliefs as they now stand
    void judge();
};

// Counts of one window's check.
struct Figures {
    qint64 singles = 0;          // one-fault compositions, each run
    qint64 pairs = 0;            // two-fault compositions placed on bytes the runs reached
    qint64 pairsRun = 0;         // of those, run in full
    qint64 sameState = 0;        // not run: placed where an earlier first fault's run was in the same state
    qint64 sameRun = 0;          // not run: the radio alone, fed what the program did, came to a run already made
    qint64 neverReached = 0;     // second faults a plan from the fault-free run would list, never reached
    qint64 runs = 0;             // operations run, in full
    qint64 follows = 0;          // radio-only replays
    QMap<QString, qint64> violations; // by class
    QMap<QString, qint64> limits;     // by class
    QMultiMap<QString, QString> examples; // up to three compositions of each class, to replay
    // Compositions taken for others without a run, run in full afterwards
    // (a sample: one in 50, or ZN7_EXHAUSTIVE_VERIFY_EVERY), and those
    // that did not come out as the one they were taken for.
    qint64 verified = 0;
    QStringList mismatches;
    // Compositions where the program said it could not tell what a radio
    // that took the image holds, and of those, the ones the twin test bore
    // out (the rest are violations).
    qint64 claims = 0, claimsBorne = 0;
    // Of those borne out, the ones whose twin is a radio refusing a good
    // frame or block with one or two faults of the wire besides, and how
    // many such runs were searched for them.
    qint64 claimsBorneByRefusal = 0, refusalTwinsRun = 0;
    // Per kind of fault (in:lose, out:double ...): of the one-fault
    // compositions, how many loads ended in a failure, and how many there
    // were. A load that fails where one fault left the radio able to go on
    // is no violation, but worth knowing.
    QMap<QString, QPair<qint64, qint64>> singleFailures;

};

// Runs the whole check of one window of one scenario.
Figures check(const Scenario& s, const QString& window);

// Runs one composition with both logs (the replay of a printed violation).
Outcome replay(const Scenario& s, const Composition& c);

} // namespace exhaustive
