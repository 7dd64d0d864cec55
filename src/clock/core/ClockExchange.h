// The clock window's radio exchanges, each through the program's one
// exchange (Exchange) on its one link, all on the GUI thread with their
// waits letting events run: the switch to command-set mode 1 with the mode
// to put back, the setting of the radio's clock by switch and up/down taps,
// and synchronous reads of the clock. The reading that the window repeats
// runs in GetQ9Time. The caller holds the radio (RadioBusy) around each.
//
// Every command reads what came back before it goes: a tap or a switch the
// radio refused ("?;", as it answers a command damaged on its way) stops
// the setting there, with the refusal in words, and what else arrived is
// logged (verbose) as late or unasked, never flushed unread.
#pragma once

#include "clock/core/Q9Clock.h"

#include <QString>
#include <functional>

namespace ClockExchange {

// Asks "q9;" and waits up to 101 looks of 10 ms for its answer: "Q9", one
// character and ";", whole. A valid reply of another mode is answered with
// "Q91;" and comes back for the closing to restore; mode 1, a reply that is
// no mode and no reply at all change nothing. A refusal (of "q9;" or of
// "Q91;") goes into *refusal, and a refused "Q91;" leaves nothing to
// restore.
Q9Clock::ModeReply SwitchToMode1(QString* refusal = nullptr);

// Shows the time menu entry ("mn073;"); false, with the refusal in words,
// when the radio refused it.
bool ShowTimeMenu(QString* refusal = nullptr);

// Brings the radio's clock, read from radioText, to the PC time pc()
// gives (asked again at every comparison, so a switch between UTC and
// local time during the setting counts): "SWT20;" (seconds) always, then
// "SWT27;" (minutes) when the seconds or minutes differ, "SWT19;" (hours)
// when the minutes or hours differ, each followed by 20 ms and by the
// field's taps, each tap transmitted and followed by 5 ms. False when the
// radio refused one of them (nothing more is sent; *refusal says which).
bool SetClock(const QString& radioText, const std::function<Q9Clock::Hms()>& pc,
              QString* refusal = nullptr);

// One read of the clock from the display: "DS;" and its answer, read to its
// ";" and only of its thirteen bytes (a byte lost or doubled on the way
// gives no time), waiting up to 101 looks of 10 ms of silence; the time, or
// empty text.
QString ReadClock(QString* refusal = nullptr);

// How a checked setting ended.
enum class SetResult {
    Set,          // read back within kToleranceSeconds of the PC
    NoReading,    // the radio gave no time first: nothing was tapped
    NotConfirmed, // tapped, but the radio's time did not come back right
    Refused,      // the radio refused a command (said in *refusal)
};

// The setting as the clock window makes it. The taps step each field
// without carrying into the next, while the radio's clock runs on: a
// minute or an hour that rolls over between the reading the taps start
// from and the taps themselves leaves the clock that much out. So the
// radio's time is read afresh first (nothing is tapped without it), then
// SetClock from it to pc(), then the clock is read back and compared with
// now(), the PC time at that moment; a radio more than kToleranceSeconds
// out is set again from that reading to that PC time, kPasses settings in
// all. Each time it acts on comes from two reads that agree (a second
// apart at most, the clock running): one read alone, damaged on the way,
// could show a time the radio does not hold.
SetResult SetClockChecked(const std::function<Q9Clock::Hms()>& pc,
                          const std::function<Q9Clock::Hms()>& now, QString* refusal = nullptr);
constexpr int kPasses = 3;
constexpr int kToleranceSeconds = 2;
// Reads of the clock a checked setting makes to find two that agree.
constexpr int kReadsToAgree = 4;

// What the closing window sends: the mode to restore, when there is one,
// then "MN255;", which leaves the menu. A refusal is said in the activity
// log, with what the person can do.
void SendClosing(const QByteArray& restoreMode);

constexpr int kLooks = 101;
constexpr int kLookMs = 10;

} // namespace ClockExchange
