#include "CampaignRadioOps.h"

#include "base/App.h"
#include "base/Globals.h"
#include "calibration/core/CalibrationReport.h"
#include "calibration/core/TxGainCalibration.h"
#include "calibration/core/WizardLink.h"
#include "clock/core/ClockExchange.h"
#include "link/DataIO.h"
#include "link/RadioBusy.h"
#include "support/TestEnv.h"
#include "terminal/core/Terminal.h"
#include "terminal/core/TerminalRadio.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace campaign {

namespace {

// ------------------------------------------------------------ calibration

// The calibration's link on a clock of the campaign's own: every byte still
// goes to the simulated radio over the real link, but a wait takes no time
// once the radio has caught up (everything written heard, everything it
// answered arrived). Bytes lost on the way (or in a restart) are never
// heard: once nothing more is heard for a moment the count starts again
// from there. Answers the radio holds back (late, or the rest of one cut
// apart) take their real time, within the wait's own time: a wait that
// ends before they come has taken its whole time on this clock.
class CampaignClock : public WizardLink {
public:
    CampaignClock(zn7sim::Simulator& sim, DataIO& io) : m_sim(sim), m_io(io) { rebase(); }

    void Write(const QByteArray& bytes) override
    {
        WizardLink::Write(bytes);
        m_written += qint64(bytes.size());
    }
    QByteArray ReadAll() override
    {
        const QByteArray b = WizardLink::ReadAll();
        m_consumed += qint64(b.size());
        return b;
    }
    void Flush() override
    {
        m_consumed += qint64(WizardLink::ReadAll().size());
        WizardLink::Flush();
    }
    bool Reopen(OperationReport& report) override
    {
        const bool ok = WizardLink::Reopen(report);
        rebase();
        return ok;
    }
    qint64 Microseconds() override { return m_nowUs; }
    void Pause(int ms) override
    {
        heardAll();
        QElapsedTimer t;
        t.start();
        while (!Lost() && answersOwed() && t.elapsed() < ms)
            lookAgain();
        m_nowUs += qint64(std::max(0, ms)) * 1000;
    }
    bool Await(const std::function<bool()>& done, int timeoutMs) override
    {
        heardAll();
        QElapsedTimer t;
        t.start();
        for (;;) {
            if (!Lost() && done()) {
                m_nowUs += std::max<qint64>(1, t.elapsed()) * 1000;
                return true;
            }
            if (Lost() || !answersOwed() || t.elapsed() >= timeoutMs)
                break;
            lookAgain();
        }
        m_nowUs += qint64(std::max(0, timeoutMs)) * 1000;
        return false;
    }

private:
    void rebase()
    {
        m_rxBase = qint64(m_sim.bytesReceived());
        m_txBase = qint64(m_sim.bytesAnswered()) - m_io.BytesAvailable();
        m_written = 0;
        m_consumed = 0;
    }
    // The radio holds answers back that are still to come.
    bool answersOwed()
    {
        return m_consumed + m_io.BytesAvailable() < qint64(m_sim.bytesAnswered()) - m_txBase;
    }
    // Until the radio has heard (and acted on) everything written, or
    // nothing more comes for a moment.
    void heardAll()
    {
        QElapsedTimer waited, still;
        waited.start();
        still.start();
        qint64 last = -1;
        while (m_io.IsOpen()) {
            const qint64 heard = qint64(m_sim.bytesReceived()) - m_rxBase;
            if (heard >= m_written)
                break;
            if (heard != last) {
                last = heard;
                still.restart();
            } else if (still.elapsed() >= 40 || waited.elapsed() >= 10000) {
                m_written = heard; // lost on the way: never heard
                break;
            }
            QThread::usleep(200);
        }
        App::PumpScope pumping;
        QCoreApplication::processEvents();
    }
    void lookAgain()
    {
        QThread::usleep(500);
        App::PumpScope pumping;
        QCoreApplication::processEvents();
    }

    zn7sim::Simulator& m_sim;
    DataIO& m_io;
    qint64 m_nowUs = 0;
    qint64 m_rxBase = 0, m_txBase = 0, m_written = 0, m_consumed = 0;
};

struct CalibrationLog : CalibrationReport {
    QStringList log, summaryLines;
    void calibrationLog(const QString& line) override { log << line; }
    void summary(const QString& line) override { summaryLines << line; }
};

// A person's settings, from the draw's content seed: away from the factory
// ones wherever the run changes something, so that every restoration shows.
zn7sim::TransceiverSettings someSettings(Rng& rng)
{
    zn7sim::TransceiverSettings s;
    s.band = rng.below(11);
    s.vfoB = 7000000 + 1000 * rng.below(300);
    s.ritOffset = rng.below(400) - 200;
    s.rit = rng.below(2);
    s.j6 = rng.below(2);
    s.menuValues[58] = rng.below(11);
    s.menuValues[23] = rng.below(2);
    for (int i = 0; i < 3; ++i) {
        zn7sim::BandSettings& b = s.bands[size_t(rng.below(11))];
        b.xit = rng.below(2);
        b.antenna = 1 + rng.below(2);
        b.power = 1 + rng.below(20);
    }
    return s;
}

// The settings that differ, for a violation's words.
QStringList differing(const zn7sim::TransceiverSettings& a, const zn7sim::TransceiverSettings& b)
{
    QStringList out;
    if (a.band != b.band)
        out << QStringLiteral("band %1->%2").arg(a.band).arg(b.band);
    if (a.vfoB != b.vfoB)
        out << QStringLiteral("VFO B");
    if (a.ritOffset != b.ritOffset || a.rit != b.rit)
        out << QStringLiteral("RIT");
    if (a.j6 != b.j6)
        out << QStringLiteral("J6");
    if (a.displayMode != b.displayMode)
        out << QStringLiteral("display mode");
    for (auto it = b.menuValues.begin(); it != b.menuValues.end(); ++it)
        if (a.menuValues.value(it.key(), -1) != it.value())
            out << QStringLiteral("menu %1 %2->%3").arg(it.key()).arg(a.menuValues.value(it.key(), -1)).arg(it.value());
    for (size_t i = 0; i < a.bands.size(); ++i) {
        const zn7sim::BandSettings &x = a.bands[i], &y = b.bands[i];
        if (x.vfoA != y.vfoA || x.xit != y.xit || x.antenna != y.antenna || x.power != y.power)
            out << QStringLiteral("band %1's VFO A, XIT, antenna or power").arg(i);
    }
    return out;
}

} // namespace

void runCalibrationOp(RadioOpWorld& w)
{
    Rng rng{w.d.content};
    if (!w.connectMain())
        return w.violation("the link to the simulator did not open");
    Globals::m_dwBaudRate = 0;
    w.sim.setTransceiverSettings(someSettings(rng));
    const zn7sim::TransceiverSettings before = w.sim.transceiverSettings();
    CampaignClock clock(w.sim, w.io);
    WizardLink::install(&clock);
    CalibrationLog out;
    w.arm();
    using End = TxGainCalibration::End;
    End end;
    bool handedBack = false;
    {
        TxGainCalibration run(out);
        end = run.Calibrate(QStringLiteral("campaign"));
        handedBack = run.HandedBack();
    }
    WizardLink::install(nullptr);
    w.settle();
    // What the radio holds once every command of the run has reached it.
    TestEnv::waitUntil([&] { return false; }, 100);

    static const char* const ends[] = {"succeeded", "failed", "refused", "busy", "cancelled"};
    w.v.outcome = QString::fromLatin1(ends[int(end)]) + (handedBack ? QStringLiteral(", handed back")
                                                                     : QStringLiteral(", not all back"));
    int named = 0;
    for (const QString& line : out.summaryLines)
        if (line.contains(QStringLiteral(" may ")) || line.contains(QStringLiteral("refused")))
            ++named;
    if (named > 0)
        w.v.outcome += QStringLiteral(", %1 lines of the summary name what may not be back or was refused").arg(named);
    for (const QString& line : out.log)
        w.v.trace << QStringLiteral("calibration: ") + line;

    const zn7sim::TransceiverSettings after = w.sim.transceiverSettings();
    const QStringList changed = differing(before, after);
    const bool saysKeyed = out.summaryLines.contains(
        QStringLiteral("The ZN7 did not confirm receive after TUNE: check that it is not transmitting"));
    if (w.sim.keyed() && !saysKeyed)
        w.violation("the radio is left transmitting and nothing says so");
    if (handedBack) {
        if (!changed.isEmpty())
            w.violation(QStringLiteral("\"handed back\" but the radio's settings differ: ") + changed.join(", "));
        if (w.sim.menuEntry() != zn7sim::kMenuNone)
            w.violation(QStringLiteral("\"handed back\" but the radio shows menu %1").arg(w.sim.menuEntry()));
    } else if (!changed.isEmpty()) {
        // Not all back: what is not is named, or the radio was said to be
        // out of reach.
        bool named = false;
        for (const QString& line : out.summaryLines)
            named = named || line.contains(QStringLiteral(" may ")) || line.contains(QStringLiteral("not restored"));
        if (!named)
            w.violation(QStringLiteral("settings differ (%1) and the summary names none").arg(changed.join(", ")));
    }
    if (end == End::Succeeded && !out.summaryLines.contains(QStringLiteral("Calibration succeeded")))
        w.violation("the run succeeded without saying so");
}

// ------------------------------------------------------------------ clock

void runClockOp(RadioOpWorld& w)
{
    Rng rng{w.d.content};
    if (!w.connectMain())
        return w.violation("the link to the simulator did not open");
    Globals::m_dwBaudRate = 0;
    w.sim.setClockManual(true);
    const QTime radio(rng.below(24), rng.below(60), rng.below(60));
    // Near the radio's time, so that the taps are a handful, or anywhere.
    const QTime target = rng.below(2) ? radio.addSecs(rng.below(600) - 300)
                                      : QTime(rng.below(24), rng.below(60), rng.below(60));
    w.sim.setClockTime(radio);
    const Q9Clock::Hms wanted{target.hour(), target.minute(), target.second()};
    w.arm();
    QString said;
    ClockExchange::SetResult result;
    {
        RadioBusy::Guard guard(QStringLiteral("Set ZN7 Time"));
        const Q9Clock::ModeReply mode = ClockExchange::SwitchToMode1(&said);
        ClockExchange::ShowTimeMenu(&said);
        result = ClockExchange::SetClockChecked([&] { return wanted; }, [&] { return wanted; }, &said);
        ClockExchange::SendClosing(mode.valid && !mode.mode1 ? mode.restore : QByteArray());
    }
    w.settle();
    static const char* const results[] = {"set", "no reading", "not confirmed", "refused"};
    const QTime held = w.sim.clockTime();
    w.v.outcome = QStringLiteral("%1 %2 -> %3, holds %4")
                      .arg(QLatin1String(results[int(result)]), radio.toString("hh:mm:ss"),
                           target.toString("hh:mm:ss"), held.toString("hh:mm:ss"));
    if (!said.isEmpty())
        w.v.outcome += QStringLiteral(" | ") + said;
    const Q9Clock::Hms h{held.hour(), held.minute(), held.second()};
    if (result == ClockExchange::SetResult::Set
        && Q9Clock::SecondsApart(h, wanted) > ClockExchange::kToleranceSeconds)
        w.violation(QStringLiteral("\"set\" but the radio holds %1 for %2")
                        .arg(held.toString("hh:mm:ss"), target.toString("hh:mm:ss")));
    if (result == ClockExchange::SetResult::Refused && said.isEmpty())
        w.violation("a refusal without its words");
}

// --------------------------------------------------------- terminal send

namespace {

// A byte of one of the sender's commands damaged on the way.
struct CommandDamage {
    int command = 0; // the sender's commands, numbered from 0 as they go
    int byte = 0;    // 0 to 2
    zn7sim::FaultRule rule;
};

bool isWireByteFault(const zn7sim::FaultRule& r)
{
    return r.toRadio
           && (r.kind == zn7sim::FaultRule::LoseByte || r.kind == zn7sim::FaultRule::DoubleByte
               || r.kind == zn7sim::FaultRule::FlipBit);
}

} // namespace

void runTerminalSendOp(RadioOpWorld& w)
{
    using namespace Terminal;
    Rng rng{w.d.content};
    if (!w.connectMain())
        return w.violation("the link to the simulator did not open");
    Globals::m_dwBaudRate = 0;
    // The radio sends CW at a steady rate below the fastest it can send,
    // so that no count it reports is too fast to be sending.
    w.sim.setDataMode(zn7sim::DataMode::CW);
    w.sim.setCharsPerSecond(zn7sim::DataMode::CW, 20);
    w.sim.setTerminalPaused(false);
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 ";
    QString typed;
    for (int i = 0, n = 6 + rng.below(30); i < n; ++i)
        typed += QLatin1Char(kAlphabet[rng.below(int(sizeof kAlphabet) - 1)]);

    InitializeTerminal();
    InitializePermittedCharacters();
    m_fastestCps = FastestCps();
    m_cpInputUnsent = 0;
    ResetInput(typed);
    m_strInput.clear();
    ForgetRadio();
    m_TBdata.clear();
    TerminalRadio radio(&w.io);

    w.arm();
    // The bytes drawn on the way to the radio land on the sender's commands.
    QList<CommandDamage> damages;
    const QList<zn7sim::FaultRule> rules = w.sim.faults();
    w.sim.clearFaults();
    QStringList placed;
    for (const zn7sim::FaultRule& r : rules) {
        if (!isWireByteFault(r)) {
            w.sim.addFault(r);
            continue;
        }
        CommandDamage dmg;
        dmg.command = r.offset / 6;
        // A blank after "KY" doubled would be a blank of the text.
        dmg.byte = r.offset % (r.kind == zn7sim::FaultRule::DoubleByte ? 2 : 3);
        dmg.rule = r;
        dmg.rule.offset = dmg.byte;
        damages << dmg;
        placed << QStringLiteral("command %1 byte %2").arg(dmg.command).arg(dmg.byte);
    }
    int commands = 0;
    const qint64 heardBefore = qint64(w.sim.bytesReceived());
    qint64 written = 0;
    // Before command number `commands` goes: its damage placed, once the
    // radio has heard all that went before (or nothing more comes).
    const auto beforeCommand = [&] {
        for (const CommandDamage& dmg : std::as_const(damages)) {
            if (dmg.command != commands)
                continue;
            QElapsedTimer still;
            still.start();
            qint64 last = -1;
            TestEnv::waitUntil([&] {
                const qint64 heard = qint64(w.sim.bytesReceived()) - heardBefore;
                if (heard != last) {
                    last = heard;
                    still.restart();
                }
                return heard >= written || still.elapsed() >= 40;
            }, 2000);
            w.sim.addFault(dmg.rule);
        }
    };

    bool transmit = true;
    QStringList said;
    const auto take = [&](const TerminalRadio::Outcome& o) {
        if (!o.refusal.isEmpty())
            said << o.refusal;
        if (o.restarted)
            said << QStringLiteral("restarted");
        if (o.restarted || (!o.refusal.isEmpty() && o.unsent > 0))
            transmit = false;
    };
    {
        beforeCommand();
        TerminalRadio::Outcome o;
        if (radio.SendSetter(QByteArrayLiteral("AI0;"), &o))
            written += 4;
        ++commands;
        take(o);
    }
    QElapsedTimer t;
    t.start();
    const int bound = 4000 + 150 * int(typed.size());
    while (t.elapsed() < bound) {
        // The send step, as the page's after each confirmation and key.
        const qint64 end = m_inputText.size();
        if (transmit && m_strInput.size() < kMaxUnconfirmed && ChunkSize() > 0 && end > m_cpInputUnsent) {
            beforeCommand();
            TerminalRadio::Outcome o;
            const TerminalRadio::Step step = radio.SendNext(end, CW, &o);
            if (!step.command.isEmpty()) {
                ++commands;
                if (step.written)
                    written += step.command.size();
            }
            take(o);
        }
        // The poll, and its report awaited as the page awaits it.
        beforeCommand();
        TerminalRadio::Outcome o;
        bool matched = false;
        if (radio.StartPoll(&o)) {
            ++commands;
            written += 3;
            w.io.Await([&] { return radio.TakePoll(); }, 1000 + 30, Wait::LinkOnly, 1);
            o = radio.FinishPoll();
            matched = o.matched;
        }
        take(o);
        const bool allGone = m_strInput.isEmpty() && m_cpInputUnsent == m_inputText.size()
                             && w.sim.terminalWaiting().isEmpty();
        if (!transmit || allGone)
            break;
        if (!matched)
            w.io.Pause(250, Wait::LinkOnly);
    }
    radio.Forget();
    // The radio sends what it still holds.
    TestEnv::waitUntil([&] { return w.sim.terminalWaiting().isEmpty(); }, 5000);
    w.settle();

    const QString sent = m_inputText.left(m_cpInputUnsent);
    const QString unsent = m_inputText.mid(m_cpInputUnsent);
    const QString aired = QString::fromLatin1(w.sim.terminalSent());
    w.v.outcome = QStringLiteral("%1 typed, %2 shown sent, %3 aired").arg(typed.size()).arg(sent.size()).arg(aired.size());
    if (!placed.isEmpty())
        w.v.outcome += QStringLiteral(" [on the way: %1]").arg(placed.join(", "));
    if (!said.isEmpty())
        w.v.outcome += QStringLiteral(" | ") + said.join(" | ");
    if (aired.left(sent.size()) != sent)
        w.violation(QStringLiteral("shown sent \"%1\" but the radio sent \"%2\"").arg(sent, aired));
    else if (unsent.left(aired.size() - sent.size()) != aired.mid(sent.size()))
        w.violation(QStringLiteral("the radio sent \"%1\" beyond what is shown sent (\"%2\"), more than the "
                                   "text shown unsent (\"%3\")")
                        .arg(aired.mid(sent.size()), sent, unsent));
    if (transmit && t.elapsed() >= bound && !unsent.isEmpty())
        w.violation("sending neither ended nor stopped");
}

} // namespace campaign
