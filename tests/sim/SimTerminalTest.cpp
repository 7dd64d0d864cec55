// The radio's data terminal as the program's terminal meets it: "KY" text into
// the transmit buffer, "TB" replies that count what still waits and carry the
// received text, the drain in each character's own time with the keying it causes,
// and the faults that cut, merge, drop or spoil "TB" replies.
#include "LinkFixture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace zn7sim;

namespace {
struct TerminalFixture : simtest::LinkFixture {
    QByteArray tb() { return ask("TB;"); }
    // Polls "TB;" until nothing waits; false when that never happens.
    bool drained()
    {
        return TestEnv::waitUntil([&] { return tb().startsWith("TB0"); }, 10000);
    }
    // The key-down and key-up of one transmission, by the radio's own times.
    std::pair<KeyEvent, KeyEvent> lastTransmission()
    {
        const QList<KeyEvent> t = sim.keyTimeline();
        if (t.size() < 2) return {};
        return {t[t.size() - 2], t.last()};
    }
};
}

TEST_P(TerminalFixture, TbCountsTheCharactersStillWaiting)
{
    sim.setTerminalPaused(true);
    const struct { QByteArray cmd, reply; } cases[] = {
        {"TB;", "TB000;"},
        {"KY CQ;TB;", "TB200;"},
        {"KY  DE ZN7 K;TB;", "TB900;"}, // 11 waiting: the one digit stops at 9
        {"KY;", "?;"},                 // no blank: not a text
        {"KYCQ;", "?;"},
        {"KY ;TB;", "TB900;"},         // an empty text adds nothing
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.cmd.toStdString());
        EXPECT_EQ(ask(t.cmd), t.reply);
    }
    EXPECT_EQ(sim.terminalWaiting(), "CQ DE ZN7 K");
    EXPECT_EQ(sim.stepTerminal(4), "CQ D");
    EXPECT_EQ(tb(), "TB700;");
    EXPECT_EQ(sim.terminalSent(), "CQ D");
    EXPECT_TRUE(sim.keyed());
}

TEST_P(TerminalFixture, AFullBufferRefusesTheWholeText)
{
    sim.setTerminalPaused(true);
    EXPECT_EQ(ask("KY " + QByteArray(60, 'E') + ";TB;"), "TB900;");
    EXPECT_EQ(ask("KY ABCDE;"), "?;");
    EXPECT_EQ(sim.terminalWaiting(), QByteArray(60, 'E'));
    EXPECT_EQ(ask("KY ABCD;TB;"), "TB900;");
    EXPECT_EQ(sim.terminalWaiting().size(), kTxBufferSize);
}

// The radio's own times: the drain is worked out from when the text came,
// each character in its own time in the mode (or at an even rate), so these
// hold exactly however busy the machine is.
TEST_P(TerminalFixture, TextGoesOutInEachCharactersTimeAndKeysTheTransmitter)
{
    struct Case {
        DataMode mode;
        double cps;   // above 0: an even rate
        double speed; // CW words a minute, RTTY baud
        double stopBits;
        QByteArray text, sent, upCause;
        double ms;    // from key-down to key-up
    };
    const Case cases[] = {
        {DataMode::CW, 50, 0, 0, "HELLO", "HELLO", "idle", 100},     // break-in: off when the text is out
        {DataMode::RTTY, 40, 0, 0, "HELLO\x04", "HELLO", "EOT", 150}, // off at the end mark
        {DataMode::PSK31, 25, 0, 0, "HI\x04", "HI", "EOT", 120},
        // "PARIS " is the word a keyer speed counts: 50 dots, a minute / wpm.
        {DataMode::CW, 0, 20, 0, "PARIS ", "PARIS ", "idle", 3000},
        {DataMode::CW, 0, 120, 0, "paris ", "paris ", "idle", 500},
        {DataMode::CW, 0, 120, 0, "EEEEE", "EEEEE", "idle", 200},    // the shortest: 4 dots
        {DataMode::CW, 0, 60, 0, "=", "=", "idle", 320},             // a prosign is one character: -...-
        {DataMode::RTTY, 0, 45.45, 1.5, "RYRY\x04", "RYRY", "EOT", 4 * 7.5 * 1000 / 45.45},
        {DataMode::RTTY, 0, 75, 1, "RYRY\x04", "RYRY", "EOT", 4 * 7 * 1000 / 75.0},
        // Varicode "11", "1", "11", "1101", each with its "00": 17 bits at 31.25 baud.
        {DataMode::PSK31, 0, 0, 0, "e ei\x04", "e ei", "EOT", 17 * 32},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(dataModeName(t.mode).toStdString() + " " + t.text.toStdString());
        sim.setDataMode(t.mode);
        sim.setCharsPerSecond(t.mode, t.cps);
        if (t.mode == DataMode::CW && t.speed > 0) sim.setCwWpm(t.speed);
        if (t.mode == DataMode::RTTY && t.speed > 0) sim.setRttyBaud(t.speed, t.stopBits);
        sim.clearKeyTimeline();
        sim.clearTerminalSent();
        c->send("KY " + t.text + ";");
        ASSERT_TRUE(drained());
        ASSERT_TRUE(TestEnv::waitUntil([&] { return !sim.keyed(); }, 5000));
        const auto [down, up] = lastTransmission();
        EXPECT_TRUE(down.keyed);
        EXPECT_EQ(down.cause, "KY");
        EXPECT_FALSE(up.keyed);
        EXPECT_EQ(up.cause, t.upCause);
        EXPECT_NEAR(double(up.elapsedMs - down.elapsedMs), t.ms, 1.0);
        EXPECT_EQ(sim.terminalSent(), t.sent);
    }
}

TEST_P(TerminalFixture, DataTransmissionStaysKeyedOverFillersAndDropsAfterItsHangTime)
{
    // Held and stepped by hand, so no pause of this test's own can let the
    // hang time run out between the two texts.
    sim.setDataMode(DataMode::RTTY);
    sim.setTerminalHangMs(150);
    sim.setTerminalPaused(true);
    EXPECT_EQ(ask("KY HI;TB;"), "TB200;");
    EXPECT_EQ(sim.stepTerminal(2), "HI");
    EXPECT_TRUE(sim.keyed());         // RTTY idles on an empty buffer for a while
    EXPECT_EQ(ask("KY  \x7F;TB;"), "TB200;"); // the filler: a blank goes out, the idle mark does not
    EXPECT_EQ(sim.stepTerminal(2), " \x7F");
    sim.setTerminalPaused(false);
    ASSERT_TRUE(TestEnv::waitUntil([&] { return !sim.keyed(); }, 5000));
    const QList<KeyEvent> t = sim.keyTimeline();
    ASSERT_EQ(t.size(), 2);
    EXPECT_EQ(t[0].cause, "KY");
    EXPECT_EQ(t[1].cause, "idle");
    EXPECT_GE(t[1].elapsedMs - t[0].elapsedMs, 150);
    EXPECT_EQ(sim.terminalSent(), "HI ");
}

TEST_P(TerminalFixture, ReceivedTextComesInRepliesOfAtMost99Characters)
{
    QByteArray text;
    for (int i = 0; i < 150; ++i) text += char('A' + i % 26);
    EXPECT_EQ(sim.injectReceived(text), 150);
    EXPECT_EQ(tb(), "TB099" + text.left(99) + ";");
    EXPECT_EQ(tb(), "TB051" + text.mid(99) + ";");
    EXPECT_EQ(tb(), "TB000;");
    // Received bytes go out as they came, a ";" among them too.
    sim.injectReceived("A;B\r\n");
    EXPECT_EQ(c->exchange("TB;", 2, 3000), "TB005A;B\r\n;");
    // Sending and receiving share one reply.
    sim.setTerminalPaused(true);
    sim.injectReceived("AB");
    EXPECT_EQ(ask("KY XY;TB;"), "TB202AB;");
    EXPECT_TRUE(sim.receivedPending().isEmpty());
}

TEST_P(TerminalFixture, RxAndARestartEndTheTransmissionAndEmptyTheBuffer)
{
    sim.setDataMode(DataMode::PSK31);
    sim.setTerminalPaused(true);
    EXPECT_EQ(ask("KY HELLO;TB;"), "TB500;");
    EXPECT_TRUE(sim.keyed());
    EXPECT_EQ(ask("RX;TB;"), "TB000;");
    EXPECT_FALSE(sim.keyed());
    EXPECT_TRUE(sim.terminalSent().isEmpty());
    EXPECT_EQ(sim.keyTimeline().last().cause, "RX;");

    EXPECT_EQ(ask("KY AGAIN;TB;"), "TB500;");
    sim.setResetMs(50);
    c->send("LDD20000;");
    ASSERT_TRUE(TestEnv::waitUntil([&] { return !sim.resetting() && !sim.keyed(); }, 3000));
    EXPECT_EQ(tb(), "TB000;");
    EXPECT_EQ(sim.keyTimeline().last().cause, "reset");
}

TEST_P(TerminalFixture, FaultsCutMergeDropAndSpoilTbReplies)
{
    using simtest::rule;
    sim.injectReceived("HI");
    sim.addFault(rule(FaultRule::Merge, "^TB;$", 1));
    c->send("TB;");
    EXPECT_TRUE(c->readFor(150).isEmpty());
    EXPECT_EQ(c->exchange("TB;", 2, 3000), "TB002HI;TB000;"); // both in one piece

    FaultRule split = rule(FaultRule::Split, "^TB;$", 1);
    split.splitAt = {3};
    split.delayMs = 200;
    sim.addFault(split);
    sim.injectReceived("OK");
    c->send("TB;");
    EXPECT_EQ(c->readBytes(3, 3000), "TB0");
    EXPECT_EQ(c->readReplies(1, 3000), "02OK;");

    FaultRule spoil = rule(FaultRule::Replace, "^TB;$", 1);
    spoil.data = "TBX7Q;";
    sim.addFault(spoil);
    EXPECT_EQ(tb(), "TBX7Q;");
    sim.addFault(rule(FaultRule::Drop, "^TB;$", 1));
    c->send("TB;");
    EXPECT_TRUE(c->readFor(150).isEmpty());
    EXPECT_EQ(tb(), "TB000;");
}

INSTANTIATE_TEST_SUITE_P(Link, TerminalFixture, ::testing::Values(false, true), simtest::pacedName);
