// The clock window's radio exchanges on the program's one link (DataIO),
// all on the GUI thread with their waits letting events run: the switch to
// command-set mode 1 with the mode to put back, the setting of the radio's
// clock by switch and up/down taps, and one synchronous read of the clock.
// The reading that the window repeats runs in GetQ9Time. The caller holds
// the radio (RadioBusy) around each.
#pragma once

#include "clock/core/Q9Clock.h"

#include <functional>

namespace ClockExchange {

// Asks "q9;" and waits up to 101 looks of 10 ms for exactly four bytes.
// A valid reply of another mode is answered with "Q91;" and comes back for
// the closing to restore; mode 1, a reply that is no mode and no reply at
// all change nothing.
Q9Clock::ModeReply SwitchToMode1();

// Brings the radio's clock, read from radioText, to the PC time pc()
// gives (asked again at every comparison, so a switch between UTC and
// local time during the setting counts): "SWT20;" (seconds) always, then
// "SWT27;" (minutes) when the seconds or minutes differ, "SWT19;" (hours)
// when the minutes or hours differ, each followed by 20 ms and by the
// field's taps, each tap transmitted and followed by 5 ms.
void SetClock(const QString& radioText, const std::function<Q9Clock::Hms()>& pc);

// One read of the clock from the display: "DS;" and up to 101 looks of
// 10 ms for a complete reply; the time, or empty text.
QString ReadClock();

// How a checked setting ended.
enum class SetResult {
    Set,          // read back within kToleranceSeconds of the PC
    NoReading,    // the radio gave no time first: nothing was tapped
    NotConfirmed, // tapped, but the radio's time did not come back right
};

// The setting as the clock window makes it. The taps step each field
// without carrying into the next, while the radio's clock runs on: a
// minute or an hour that rolls over between the reading the taps start
// from and the taps themselves leaves the clock that much out. So the
// radio's time is read afresh first (nothing is tapped without it), then
// SetClock from it to pc(), then the clock is read back and compared with
// now(), the PC time at that moment; a radio more than kToleranceSeconds
// out is set again from that reading to that PC time, kPasses settings in
// all.
SetResult SetClockChecked(const std::function<Q9Clock::Hms()>& pc,
                          const std::function<Q9Clock::Hms()>& now);
constexpr int kPasses = 3;
constexpr int kToleranceSeconds = 2;

// What the closing window sends: the mode to restore, when there is one,
// then "MN255;", which leaves the menu.
void SendClosing(const QByteArray& restoreMode);

constexpr int kLooks = 101;
constexpr int kLookMs = 10;

} // namespace ClockExchange
