// Three operations of the seeded fault campaign that talk to the radio in
// the program's one exchange, each with its own oracle:
// - calibration: the whole transmitter gain calibration (on a clock of the
//   campaign's own, so its hours of waiting take no time); the radio's
//   settings afterwards are what the wizard says it left: all as before
//   when it says they are back, otherwise every one that differs named, and
//   the transmitter off unless it says to check it;
// - clock: the clock window's opening, a checked setting of the radio's
//   clock and its closing; "set" only when the radio holds the time set;
// - terminal-send: typed text sent by the terminal's sender (its radio side,
//   TerminalRadio, driven as the Terminal page drives it) until the radio
//   has sent it or the sender stopped; every character typed is aired
//   exactly once, or shown unsent. A byte drawn on the way to the radio
//   lands on the first bytes of one of the sender's commands (the command
//   numbered offset / 6, its byte offset % 3, a doubled byte offset % 2):
//   a character of the text changed on the way (or a blank doubled into
//   it) is aired as another, which no sender can tell.
#pragma once

#include "Campaign.h"
#include "sim/Simulator.h"
#include "support/StringReport.h"

#include <functional>

class DataIO;

namespace campaign {

// What an operation has of its draw's world.
struct RadioOpWorld {
    zn7sim::Simulator& sim;
    DataIO& io;
    StringReport& report;
    const Draw& d;
    Verdict& v;
    std::function<bool()> connectMain; // the link open, the radio known in its main firmware
    std::function<void()> arm;         // the draw's faults on from here
    std::function<void()> settle;      // the radio done restarting
    void violation(const QString& why) { v.violations << why; }
};

void runCalibrationOp(RadioOpWorld& w);
void runClockOp(RadioOpWorld& w);
void runTerminalSendOp(RadioOpWorld& w);

} // namespace campaign
