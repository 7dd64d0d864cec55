#include "clock/core/ClockExchange.h"

#include "base/Globals.h"
#include "link/DataIO.h"
#include "link/Exchange.h"

namespace ClockExchange {

namespace {
bool linked() { return DataIO::hasInstance(); }

// What else came with r goes to the log; a refusal in r (of its command,
// or of the setter before it) into *refusal. True when there was one.
bool refusedIn(const Exchange::Result& r, QString* refusal)
{
    Exchange::LogOthers(r);
    QString text = r.refusalText();
    if (text.isEmpty())
        return false;
    // Two taps alike, one of them refused: which one does not matter.
    if (r.outcome == Exchange::Outcome::Refused && r.refusedSetter == r.command) {
        Exchange::Result alone = r;
        alone.refusedSetter.clear();
        text = alone.refusalText();
    }
    if (refusal && refusal->isEmpty())
        *refusal = text;
    return true;
}

// A setter, given windowMs for its refusal; true when it went and was not
// refused (a lost link or another operation's radio sends nothing more).
bool set(const QByteArray& command, int windowMs, QString* refusal)
{
    const Exchange::Result r = Exchange::Set(command, Wait::RunEvents, windowMs);
    if (refusedIn(r, refusal))
        return false;
    return r.outcome == Exchange::Outcome::Sent;
}

// Taps one field: the count and direction fixed before the first tap.
bool tap(int radio, int pc, QString* refusal)
{
    for (const QByteArray& t : Q9Clock::Taps(radio, pc))
        if (!set(t, 5, refusal))
            return false;
    return true;
}

bool chooseField(const char* command, QString* refusal)
{
    return set(QByteArray(command), 20, refusal);
}

Exchange::Options waitLooks(const QByteArray& kind, int length)
{
    Exchange::Options o;
    o.expected = {kind, length};
    o.silenceMs = kLooks * kLookMs;
    return o;
}

// One read: the time, or empty; *answered when an answer of the display's
// kind came (a time or not), so that silence is told from a display that
// shows no time or an answer damaged on the way.
QString readOnce(QString* refusal, bool* answered)
{
    const Exchange::Result r =
        Exchange::Ask(QByteArrayLiteral("DS;"), waitLooks("DS", Q9Clock::kDisplayReplyBytes));
    *answered = r.outcome == Exchange::Outcome::Answered || r.outcome == Exchange::Outcome::Malformed;
    if (refusedIn(r, refusal))
        return QString();
    return r.answered() ? Q9Clock::DecodeDisplay(r.answer) : QString();
}

// Two reads in a row that agree (a second apart at most: the clock runs
// between them): the later. Empty when the radio is silent or refuses, or
// no two of kReadsToAgree reads agree.
QString readAgreed(QString* refusal)
{
    QString last;
    for (int i = 0; i < kReadsToAgree; ++i) {
        bool answered = false;
        QString why;
        const QString now = readOnce(&why, &answered);
        if (!why.isEmpty()) {
            if (refusal && refusal->isEmpty())
                *refusal = why;
            return QString();
        }
        if (!answered)
            return QString();
        if (!now.isEmpty() && !last.isEmpty()
            && Q9Clock::SecondsApart(Q9Clock::ReadByPosition(last), Q9Clock::ReadByPosition(now)) <= 1)
            return now;
        last = now;
    }
    return QString();
}
} // namespace

Q9Clock::ModeReply SwitchToMode1(QString* refusal)
{
    if (!linked())
        return {};
    const Exchange::Result r = Exchange::Ask(QByteArrayLiteral("q9;"), waitLooks("Q9", 4));
    if (refusedIn(r, refusal))
        return {};
    // A reply that is no mode, or none, changes nothing.
    const Q9Clock::ModeReply mode = Q9Clock::ParseModeReply(r.answered() ? r.answer : QByteArray());
    if (mode.valid && !mode.mode1 && !set(QByteArrayLiteral("Q91;"), 10, refusal))
        return {}; // the radio kept its mode: nothing to put back
    return mode;
}

bool ShowTimeMenu(QString* refusal)
{
    return linked() && set(QByteArrayLiteral("mn073;"), Exchange::kSetterWindowMs, refusal);
}

bool SetClock(const QString& radioText, const std::function<Q9Clock::Hms()>& pc, QString* refusal)
{
    if (!linked())
        return false;
    const Q9Clock::Hms r = Q9Clock::ReadByPosition(radioText);
    if (!chooseField("SWT20;", refusal))
        return false;
    bool minutes = false;
    bool hours = false;
    if (r.second != pc().second) {
        if (!tap(r.second, pc().second, refusal))
            return false;
        minutes = true;
    } else if (r.minute != pc().minute) {
        minutes = true;
    } else {
        hours = r.hour != pc().hour;
    }
    if (minutes) {
        if (!chooseField("SWT27;", refusal))
            return false;
        if (r.minute != pc().minute) {
            if (!tap(r.minute, pc().minute, refusal))
                return false;
            hours = true;
        } else {
            hours = r.hour != pc().hour;
        }
    }
    if (hours) {
        if (!chooseField("SWT19;", refusal))
            return false;
        if (r.hour != pc().hour && !tap(r.hour, pc().hour, refusal))
            return false;
    }
    return true;
}

QString ReadClock(QString* refusal)
{
    if (!linked())
        return QString();
    bool answered = false;
    return readOnce(refusal, &answered);
}

SetResult SetClockChecked(const std::function<Q9Clock::Hms()>& pc,
                          const std::function<Q9Clock::Hms()>& now, QString* refusal)
{
    QString why;
    const auto ended = [&](SetResult otherwise) {
        if (why.isEmpty())
            return otherwise;
        if (refusal)
            *refusal = why;
        return SetResult::Refused;
    };
    if (!linked())
        return SetResult::NoReading;
    QString radio = readAgreed(&why);
    if (radio.isEmpty())
        return ended(SetResult::NoReading);
    std::function<Q9Clock::Hms()> target = pc;
    for (int pass = 0; pass < kPasses; ++pass) {
        if (!SetClock(radio, target, &why))
            return ended(SetResult::NotConfirmed);
        radio = readAgreed(&why);
        if (radio.isEmpty())
            return ended(SetResult::NotConfirmed);
        const Q9Clock::Hms then = now();
        if (Q9Clock::SecondsApart(Q9Clock::ReadByPosition(radio), then) <= kToleranceSeconds)
            return SetResult::Set;
        target = [then] { return then; };
    }
    return SetResult::NotConfirmed;
}

void SendClosing(const QByteArray& restoreMode)
{
    if (!linked())
        return;
    QString why;
    // Each goes, whatever became of the one before: a refusal of the mode
    // that comes only as "MN255;" is about to go stops that one, which then
    // goes again.
    const auto send = [&](const QByteArray& command) {
        for (int i = 0; i < 2; ++i) {
            const Exchange::Result r = Exchange::Set(command, Wait::RunEvents);
            refusedIn(r, &why);
            if (r.outcome != Exchange::Outcome::SetterRefused)
                return;
        }
    };
    if (!restoreMode.isEmpty())
        send(restoreMode);
    send(QByteArrayLiteral("MN255;"));
    refusedIn(Exchange::SettleLastSetter(Wait::RunEvents), &why);
    if (!why.isEmpty())
        Globals::SetStatusText(
            why + QStringLiteral(" The ZN7 may still show its time menu, or be in command set 1: "
                                 "leave the menu on the ZN7, or open and close the clock window again."));
}

} // namespace ClockExchange
