#include "clock/core/ClockExchange.h"

#include "link/DataIO.h"

#include <QElapsedTimer>

namespace ClockExchange {

namespace {
bool linked() { return DataIO::hasInstance(); }

// Taps one field: the count and direction fixed before the first tap.
void tap(int radio, int pc)
{
    DataIO& io = DataIO::instance();
    for (const QByteArray& t : Q9Clock::Taps(radio, pc)) {
        io.Write(t);
        io.XmitWait();
        io.Pause(5, Wait::RunEvents);
    }
}

void chooseField(const char* command)
{
    DataIO& io = DataIO::instance();
    io.Write(QByteArray(command));
    io.Pause(20, Wait::RunEvents);
}
} // namespace

Q9Clock::ModeReply SwitchToMode1()
{
    if (!linked())
        return {};
    DataIO& io = DataIO::instance();
    io.Flush();
    io.Write(QByteArray("q9;"));
    io.XmitWait();
    QByteArray reply;
    // Whole at its length ("Q9", the mode character and ";") once a look
    // has passed with nothing behind it: a reply that goes on is no mode
    // reply, and its first four bytes are not taken for one.
    QElapsedTimer sinceFour;
    io.Await(
        [&] {
            if (io.BytesAvailable() != 4) {
                sinceFour.invalidate();
                return false;
            }
            if (!sinceFour.isValid())
                sinceFour.start();
            if (sinceFour.elapsed() < kLookMs)
                return false;
            reply = io.ReadAll();
            return true;
        },
        kLooks * kLookMs, Wait::RunEvents, kLookMs);
    const Q9Clock::ModeReply mode = Q9Clock::ParseModeReply(reply);
    if (mode.valid && !mode.mode1) {
        io.Write(QByteArray("Q91;"));
        io.Pause(10, Wait::RunEvents);
    }
    return mode;
}

void SetClock(const QString& radioText, const std::function<Q9Clock::Hms()>& pc)
{
    if (!linked())
        return;
    const Q9Clock::Hms r = Q9Clock::ReadByPosition(radioText);
    chooseField("SWT20;");
    bool minutes = false;
    bool hours = false;
    if (r.second != pc().second) {
        tap(r.second, pc().second);
        minutes = true;
    } else if (r.minute != pc().minute) {
        minutes = true;
    } else {
        hours = r.hour != pc().hour;
    }
    if (minutes) {
        chooseField("SWT27;");
        if (r.minute != pc().minute) {
            tap(r.minute, pc().minute);
            hours = true;
        } else {
            hours = r.hour != pc().hour;
        }
    }
    if (hours) {
        chooseField("SWT19;");
        if (r.hour != pc().hour)
            tap(r.hour, pc().hour);
    }
}

QString ReadClock()
{
    if (!linked())
        return QString();
    DataIO& io = DataIO::instance();
    io.Flush();
    io.Write(QByteArray("DS;"));
    QByteArray reply;
    // Whole by its length: "DS", the ten display bytes and ";".
    io.Await(
        [&] {
            if (io.BytesAvailable() < Q9Clock::kDisplayReplyBytes)
                return false;
            reply = io.ReadAll();
            return true;
        },
        kLooks * kLookMs, Wait::RunEvents, kLookMs);
    return Q9Clock::DecodeDisplay(reply);
}

SetResult SetClockChecked(const std::function<Q9Clock::Hms()>& pc,
                          const std::function<Q9Clock::Hms()>& now)
{
    QString radio = ReadClock();
    if (radio.isEmpty())
        return SetResult::NoReading;
    std::function<Q9Clock::Hms()> target = pc;
    for (int pass = 0; pass < kPasses; ++pass) {
        SetClock(radio, target);
        radio = ReadClock();
        if (radio.isEmpty())
            return SetResult::NotConfirmed;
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
    DataIO& io = DataIO::instance();
    if (!restoreMode.isEmpty())
        io.Write(restoreMode);
    io.Write(QByteArray("MN255;"));
}

} // namespace ClockExchange
