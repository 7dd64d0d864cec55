// The oracle of the fault campaign and of the exhaustive check: an operation
// is judged by its outcome alone, both ways. A load that says "complete" must
// have left the radio holding and running exactly the image (nothing stored
// twice, nothing missing); a load that says it failed must not have left the
// radio holding and running exactly the image, unless it said in words that
// it could not tell what the radio holds; a failure is always said; and what
// the program believes about the radio (its speed, main firmware or boot
// loader, how it answers a lone ";", its serial number) is what the radio is.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class StringReport;

namespace oracle {

// Whether what the operation said (log, steps, boxes) holds the words with
// which the program says it could not tell what the radio took: a frame's
// or a block's fate, the answers out of step with what was sent, a revision
// it could not read alike twice, a radio that did not answer afterwards.
bool saysItCannotTell(const StringReport& report);

// A load's outcome, as the program said it and as the radio is.
struct Load {
    QString device;            // "DSP" or "MCU"
    bool complete = false;     // the program said the load is complete
    bool radioHasImage = false; // the radio holds and runs exactly the image
    QString radioHolds;        // what it holds instead, in words (when it does not)
    bool saidFailure = false;  // a failure box, or a failure line, was said
    bool cannotTell = false;   // saysItCannotTell
    bool loadBegan = true;     // false: stopped before the radio was touched
};
// The violations of one load, in words (empty: it held).
QStringList judge(const Load& load);

// What the radio is, for the program's beliefs to be held against.
struct Radio {
    QString kind;          // "Main" or "BootLoader"
    int speed = 0;         // its speed in bit/s; 0: not to be judged
    QByteArray lone;       // its answer to a lone ";": ";" or "?;"
    quint16 serial = 4660;
};
// The program's beliefs (Globals, RadioState) held against the radio;
// shown: the program shows them (a refresh that failed leaves them shown as
// unknown, and unjudged).
QStringList beliefs(const Radio& radio, bool shown);

// The MCU image as the radio must hold it after a load of mem: its first
// word made the word that brings the 16-bit sum of all words to zero.
QByteArray mcuImageAsHeld(const QByteArray& mem);

} // namespace oracle
