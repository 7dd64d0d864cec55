// Application-wide services on the GUI thread: letting pending events run for
// a real stretch of time, the 1/60 s tick counter, sleeping, the version
// text. Every wait that runs the event loop counts itself in pumpDepth() so
// the radio-busy guard can tell a nested step from a re-entrant handler.
#pragma once

#include <QString>
#include <cstdint>

namespace App {

// Lets pending events run for ms milliseconds (a real wait in a local event
// loop); -1 processes what is pending once and returns.
void DoEvents(int ms);

// Blocks the calling thread; runs no handler.
void SleepCurrentThread(int ms);

// Ticks of 1/60 s since the program started.
qint64 Ticks();

// The release's version text, four numbers joined by points.
QString ShortVersion();

// Quit when the last window closes (the main window's opening sets it).
inline bool AutoQuit = false;

// How deeply event loops are nested inside the current handler chain.
int pumpDepth();

// RAII marker for any code that runs an event loop (dialogs, DoEvents).
class PumpScope {
public:
    PumpScope();
    ~PumpScope();
    PumpScope(const PumpScope&) = delete;
    PumpScope& operator=(const PumpScope&) = delete;
};

} // namespace App
