// Before anything asks the radio, the link the person chose is open: a port
// that is not open (an adapter plugged in after the start or after it was
// pulled, access given since, an adapter's connection that dropped) is
// opened afresh, and when it still cannot be the person is told why, so no
// radio that was never asked is called silent. The opening itself, with its
// boxes, belongs to the Port page; the main window installs it here, and
// every radio action of every window calls ensure() before its first byte.
#pragma once

#include <functional>

class QObject;

namespace LinkOpening {

// Opens the chosen link when it is not open; over is the window the person
// works in (the parent of a box). True when the link is open; false when it
// could not be opened and the person has been told why.
using Opener = std::function<bool(QObject* over)>;

// The main window's opener; an empty one takes it away.
void install(const Opener& opener);

// True when the action may go on: the link is open, or was opened now, or
// no opener is installed (a tool or a test of one area drives its own link,
// and the action meets that link as it is). False when the link is not open
// and the person has been told why: the action sends nothing.
bool ensure(QObject* over);

} // namespace LinkOpening
