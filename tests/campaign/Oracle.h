// The oracle of the fault campaign and of the exhaustive check: an operation
// is judged by its outcome alone, both ways. A load that says "complete" must
// have left the radio holding and running exactly the image (nothing stored
// twice, nothing missing); a load that says it failed must not have left the
// radio holding and running exactly the image, unless the program could not
// have told (see Load::twinWithoutImage); a failure is always said; and what
// the program believes about the radio (its speed, main firmware or boot
// loader, how it answers a lone ";", both revisions, its serial number) is
// what the radio is.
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
// Which claim the program made, no more: the claim itself is judged by the
// twin test below.
bool saysItCannotTell(const StringReport& report);

// A load's outcome, as the program said it and as the radio is.
struct Load {
    QString device;            // "DSP" or "MCU"
    bool complete = false;     // the program said the load is complete
    bool radioHasImage = false; // the radio holds and runs exactly the image
    QString radioHolds;        // what it holds instead, in words (when it does not)
    bool saidFailure = false;  // a failure box, or a failure line, was said
    bool cannotTell = false;   // saysItCannotTell: the program claimed it could not tell
    bool loadBegan = true;     // false: stopped before the radio was touched
    // The twin test of that claim, made by the caller over the runs within
    // its fault budget: a run in which the radio did not take the image
    // gave the program exactly what this one had (every byte, in order,
    // between the same actions of its own) ...
    bool twinWithoutImage = false;
    // ... and in such a run the one more question the program could have
    // asked (the revision after the radio's restart) has the answer it has
    // here, so asking it would not have told the two apart either.
    bool twinAnswersAlike = false;
};
// The violations of one load, in words (empty: it held). "Failed" said of a
// radio that took the image stands only as a claim that the program could
// not tell, and only where the twin test bears it out.
QStringList judge(const Load& load);

// What the radio is, for the program's beliefs to be held against.
struct Radio {
    QString kind;          // "Main" or "BootLoader"
    int speed = 0;         // its speed in bit/s; 0: not to be judged
    QByteArray lone;       // its answer to a lone ";": ";" or "?;"
    quint16 serial = 4660;
    // The revisions it reports (major*100+minor); -1: not to be judged (the
    // MCU's while the boot loader runs: it reports none).
    int mcuRevision = -1;
    int dspRevision = -1;
    // What it reported before the load: a belief left from then is not yet
    // wrong once the load is over, before the page has asked again.
    int mcuBefore = -1;
    int dspBefore = -1;
};
// What the program believes about the radio (Globals, RadioState), as it
// held it at one moment.
struct Held {
    QString status;
    double baud = 0;
    QByteArray lone;
    bool serialRead = false;
    quint32 serial = 0;
    double mcuValue = 0, dspValue = 0; // the mirrors: 0 none, 9999 unknown
    QString mcuText, dspText;          // as the labels show them
    int mcuRead = -1, dspRead = -1;    // as the last read took them; -1 unknown
    static Held now();
};
// The program's beliefs held against the radio; shown: the program shows
// them (a refresh that failed leaves them shown as unknown, and unjudged);
// statusShown: its main-firmware-or-boot-loader too (after a load the page
// senses the radio again before it shows that). A revision the program
// holds as unknown ("N/A", "--", never read) is never wrong; one it holds as
// a value must be the radio's, in every place it keeps it.
QStringList beliefs(const Radio& radio, const Held& held, bool shown, bool statusShown = true);

// What the program shows after a load is what the Firmware page shows once
// its closing check is done: the radio sensed again (two passes), and its
// status unknown where nothing answered. The beliefs are judged after it.
void closingCheck();

// The MCU image as the radio must hold it after a load of mem: its first
// word made the word that brings the 16-bit sum of all words to zero.
QByteArray mcuImageAsHeld(const QByteArray& mem);

} // namespace oracle
