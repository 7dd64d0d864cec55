// Application-wide services on the GUI thread that need no window system:
// letting pending events run for a real stretch of time, the 1/60 s tick
// counter, sleeping, the version text, the application's opening. Every wait
// that runs the event loop counts itself in pumpDepth() so the radio-busy
// guard can tell a nested step from a re-entrant handler. The window-system
// hooks of the application object are in app/AppHooks.h.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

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
extern bool AutoQuit;

// The application's opening: sets Globals::appHelpFolder to the folder "Help"
// beside the program (whether or not it exists; the main window's opening
// tests it), then runs CreateHelpEngine.
void Event_Open();

// Globals::hasFocus follows the program's activation.
void Event_Activate();
void Event_Deactivate();

// The second step of the opening: creating the help engine, whose set-up is
// the earliest use of the main window and so creates it and runs its whole
// opening. The program's main() installs it, because only the program links
// the main window and the help.
extern std::function<void()> CreateHelpEngine;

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
