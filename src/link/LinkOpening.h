// Before anything asks the radio, the link the person chose is open: a port
// that is not open (an adapter plugged in after the start or after it was
// pulled, access given since, an adapter's connection that dropped) is
// opened afresh, and when it still cannot be the person is told why, so no
// radio that was never asked is called silent. What the radio runs is
// asked before anything refuses or acts by it: where it is not known (the
// port opened just now after a failed opening, a radio that did not answer
// before) the radio is sensed first, as Test Communications senses it. The
// opening and the sensing, with their boxes, belong to the Port page; the
// main window installs them here, and every radio action of every window
// calls ensure() or ensureKnown() before its first byte.
#pragma once

#include <QString>

#include <functional>

class QObject;

namespace LinkOpening {

// Opens the chosen link when it is not open; over is the window the person
// works in (the parent of a box). True when the link is open; false when it
// could not be opened and the person has been told why.
using Opener = std::function<bool(QObject* over)>;
// Asks the radio what it runs over the open link (the main window shows
// what it found, as after Test Communications). True when the radio
// answered (its main firmware or its boot loader); false when it did not
// (or another operation holds the radio, or the device is another model),
// the person having been told so over `over`.
using Senser = std::function<bool(QObject* over)>;

// The main window's opener and senser; empty ones take them away.
void install(const Opener& opener);
void installSenser(const Senser& senser);

// True when the action may go on: the link is open, or was opened now, or
// no opener is installed (a tool or a test of one area drives its own link,
// and the action meets that link as it is). False when the link is not open
// and the person has been told why: the action sends nothing.
bool ensure(QObject* over);

// ensure(), then, where what the radio runs is not known, the radio sensed.
// True when the action may go on and RadioState says what the radio runs
// as the radio answered it now or before (so an action that refuses a
// radio outside its main firmware refuses only a radio that said so); also
// true with no senser installed. False when the person has been told why
// not (the link could not be opened, the radio did not answer): the action
// sends nothing.
bool ensureKnown(QObject* over);

// What the Port tab has chosen to open, for a person ("the serial port
// /dev/ttyUSB0", "the RS232 Server on ..."); empty when nothing is chosen
// there (no row of the list and no typed device). With no chooser installed
// the link's own name.
using Chooser = std::function<QString()>;
void installChooser(const Chooser& chooser);
QString chosen();

} // namespace LinkOpening
