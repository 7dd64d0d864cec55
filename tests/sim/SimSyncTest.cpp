// The port on a clock its caller drives: bytes cross when the caller moves
// the clock, at the wire rate with pacing on, the radio's restarts pass on
// that clock; the rules that need it (an answer late past the program's
// wait, a foreign byte put in, the radio's own refusal); and the radio's
// workings copied, put back and told apart by their digest.
#include "sim/Radio.h"
#include "sim/Simulator.h"
#include "sim/SyncPort.h"

#include <gtest/gtest.h>

using namespace zn7sim;

namespace {

constexpr qint64 kMs = 1'000'000;

// A radio with a SyncPort, at a speed, paced or not.
struct SyncRadio {
    Radio radio;
    SyncPort* port = new SyncPort(&radio, &radio);
    explicit SyncRadio(int speed = 38400, bool paced = true)
    {
        radio.setSpeed(speed);
        radio.setPacing(paced);
    }
    // Writes, then moves the clock on by ms; what reached the program.
    QByteArray exchange(const QByteArray& bytes, qint64 ms)
    {
        port->write(bytes);
        return port->advanceTo(port->nowNs() + ms * kMs);
    }
};

QByteArray dspFrame(const QByteArray& data)
{
    int sum = 0;
    for (char c : data) sum += quint8(c);
    return "LDF2" + hexPair(data.size()) + hexPair(sum) + ';' + data;
}

} // namespace

TEST(SyncPort, BytesCrossOnlyAsTheCallersClockMovesAtTheWireRate)
{
    SyncRadio r(9600);
    const qint64 start = r.port->nowNs();
    r.port->write("RVM;");
    // Four bytes in, nine out, each 10 bits at 9600 bit/s: the answer's last
    // byte reaches the program 13 byte times after the write, not before.
    const qint64 byteNs = 10'000'000'000LL / 9600;
    EXPECT_EQ(r.port->advanceTo(start + 13 * byteNs - 1), "RVM03.83");
    EXPECT_EQ(r.port->nextEventNs(), start + 13 * byteNs);
    EXPECT_EQ(r.port->advanceTo(start + 13 * byteNs), ";");
    EXPECT_EQ(r.port->nextEventNs(), -1);
    // Unpaced, the answer is there at once.
    SyncRadio fast(9600, false);
    fast.port->write("RVD;");
    EXPECT_EQ(fast.port->advanceTo(fast.port->nowNs()), "RVD02.84;");
}

TEST(SyncPort, ASerialLineAtAnotherSpeedIsNoiseAndTheRestartPassesOnThisClock)
{
    SyncRadio r(9600);
    r.port->setLineSpeed(19200);
    EXPECT_TRUE(r.exchange(";;", 100).isEmpty());
    ASSERT_FALSE(r.radio.log().isEmpty());
    EXPECT_FALSE(r.radio.log().last().heard);
    r.port->setLineSpeed(9600);
    EXPECT_EQ(r.exchange(";;", 100), ";;");

    // "LDD20000;" restarts the radio: deaf for its reset time on this clock,
    // however little real time passes.
    r.radio.setResetMs(2000);
    EXPECT_TRUE(r.exchange("LDD20000;", 1000).isEmpty());
    EXPECT_TRUE(r.radio.resetting());
    EXPECT_TRUE(r.exchange("RVM;", 500).isEmpty()); // unheard
    r.port->advanceTo(r.port->nowNs() + 600 * kMs);
    EXPECT_FALSE(r.radio.resetting());
    EXPECT_EQ(r.exchange("RVM;", 100), "RVM03.83;");
}

TEST(SyncPort, ALateAnswerComesJustPastTheEndOfTheWaitForIt)
{
    SyncRadio r(38400, false);
    FaultRule late;
    late.kind = FaultRule::Late;
    late.answer = 0;
    late.times = 1;
    r.radio.addFault(late);
    r.port->write("RVM;");
    const qint64 deadline = r.port->nowNs() + 2000 * kMs;
    r.port->waitBegins(deadline);
    EXPECT_TRUE(r.port->advanceTo(deadline).isEmpty());
    r.port->waitBegins(-1);
    EXPECT_EQ(r.port->nextEventNs(), deadline + kMs);
    EXPECT_EQ(r.port->advanceTo(deadline + kMs), "RVM03.83;");
    // The next answer is on time again.
    EXPECT_EQ(r.exchange("RVD;", 0), "RVD02.84;");
}

TEST(SyncPort, ForeignBytesAndTheRadiosOwnRefusal)
{
    struct Case {
        const char* name;
        FaultRule rule;
        QByteArray sent;
        QByteArray arrives;
    };
    FaultRule in;
    in.kind = FaultRule::InsertByte;
    in.toRadio = true;
    in.times = 1;
    in.data = "?";
    in.offset = 3; // in front of the ";" of "RVM;": "RVM?;" is no command the radio knows
    FaultRule behind = in;
    behind.toRadio = false;
    behind.answer = 0;
    behind.offset = 9; // behind the last byte of "RVM03.83;"
    behind.data = "A";
    const Case cases[] = {
        {"in front of a byte to the radio", in, "RVM;", "?;"},
        {"behind an answer's last byte", behind, "RVM;", "RVM03.83;A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncRadio r;
        r.radio.addFault(c.rule);
        EXPECT_EQ(r.exchange(c.sent, 100), c.arrives);
        EXPECT_EQ(r.exchange("RVD;", 100), "RVD02.84;"); // spent
    }

    // A good frame refused by the radio itself: "?" and nothing stored, the
    // frame sent again is taken.
    SyncRadio r;
    FaultRule reject;
    reject.kind = FaultRule::Reject;
    reject.block = 0;
    reject.times = 1;
    r.radio.addFault(reject);
    const QByteArray data(32, '\x5A');
    EXPECT_TRUE(r.exchange("LDF2;", 100).isEmpty());
    EXPECT_EQ(r.exchange(dspFrame(data), 100), "?");
    EXPECT_TRUE(r.radio.dspFlash().isEmpty());
    EXPECT_EQ(r.exchange(dspFrame(data), 100), "A");
    EXPECT_EQ(r.radio.dspFlash(), data);
}

TEST(RadioWorkings, ASnapshotPutBackIsTheSameRadioAndTheDigestTellsStatesApart)
{
    SyncRadio r;
    r.exchange("LDF2;", 10);
    const Radio::Snapshot erased = r.radio.snapshot();
    const SyncPort::State wire = r.port->state();
    const Radio::Digest before = r.radio.digest();

    // Two different frames refused for their sums leave the same radio.
    QByteArray bad = dspFrame(QByteArray(32, '\x11'));
    bad[6] = 'F'; // its sum said "F0", not "20"
    EXPECT_EQ(r.exchange(bad, 100), "?");
    const Radio::Digest afterOne = r.radio.digest();
    r.radio.restore(erased);
    r.port->setState(wire);
    QByteArray other = dspFrame(QByteArray(32, '\x22'));
    other[6] = '7'; // its sum said "70", not "40"
    EXPECT_EQ(r.exchange(other, 100), "?");
    EXPECT_EQ(r.radio.digest(), afterOne);

    // A frame stored is another state; put back, the radio is as it was and
    // takes the frame again.
    const QByteArray good(32, '\x33');
    EXPECT_EQ(r.exchange(dspFrame(good), 100), "A");
    EXPECT_NE(r.radio.digest(), afterOne);
    r.radio.restore(erased);
    r.port->setState(wire);
    EXPECT_EQ(r.radio.digest(), before);
    EXPECT_TRUE(r.radio.dspFlash().isEmpty());
    EXPECT_EQ(r.exchange(dspFrame(good), 100), "A");
    EXPECT_EQ(r.radio.dspFlash(), good);

    // A rule still to fire is part of the state; a spent one is not.
    const Radio::Digest plain = r.radio.digest();
    FaultRule flip;
    flip.kind = FaultRule::FlipBit;
    flip.answer = 0;
    flip.times = 1;
    r.radio.addFault(flip);
    EXPECT_NE(r.radio.digest(), plain);
    EXPECT_EQ(r.exchange("RVM;", 100), "SVM03.83;"); // bit 0 of its first byte turned
    // The same radio reached without the refused frames, the rule or the
    // answers they counted: the same digest.
    SyncRadio twin;
    twin.exchange("LDF2;", 10);
    twin.exchange(dspFrame(good), 100);
    twin.exchange("RVM;", 100);
    EXPECT_EQ(r.radio.digest(), twin.radio.digest());
}

TEST(SyncPort, TheSimulatorsRadioRunsOnTheSyncPortsClock)
{
    Simulator sim;
    sim.setResetMs(1000);
    SyncPort* port = sim.startSync();
    ASSERT_TRUE(port);
    EXPECT_EQ(port, sim.startSync());
    port->write("LDD20000;");
    port->advanceTo(port->nowNs() + 10 * kMs);
    EXPECT_TRUE(sim.resetting());
    port->advanceTo(port->nowNs() + 1000 * kMs);
    EXPECT_FALSE(sim.resetting());
}

// What reached the program is part of the port's state: an answer and the
// same answer with a 0x00 behind it, reaching it at the same moment in one
// piece, are two states (a checker that took them for one would settle a
// run by another that ends otherwise).
TEST(SyncPort, AnAnswerAndTheSameWithAZeroByteBehindItAreTwoStates)
{
    auto heard = [](bool zeroBehind) {
        SyncRadio r(38400, false);
        SyncPort::State start = r.port->state();
        start.now = 0; // both at the same moment
        start.wholeAnswers = true;
        r.port->setState(start);
        if (zeroBehind) {
            FaultRule rule;
            rule.kind = FaultRule::InsertByte;
            rule.times = 1;
            rule.answer = 0;
            rule.offset = 2; // behind the ";" of "?;"
            rule.data = QByteArray(1, '\0');
            r.radio.addFault(rule);
        }
        EXPECT_EQ(r.exchange("XX;", 0), zeroBehind ? QByteArray("?;\0", 3) : QByteArray("?;"));
        return std::make_pair(r.port->state().heardA, r.port->digest());
    };
    const auto plain = heard(false);
    const auto zero = heard(true);
    EXPECT_NE(plain.first, zero.first);
    EXPECT_NE(plain.second, zero.second);
}
