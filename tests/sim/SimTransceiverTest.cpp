// The radio's front panel and transmitter as the calibration meets them:
// exact answers to exact commands, silent setters, per-band memories, TUNE
// with its keyed timeline, the power meter's behaviours and the SWR display
// bytes; every table also over the paced link.
#include "LinkFixture.h"
#include "support/TestEnv.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace zn7sim;

namespace {
struct PanelFixture : simtest::LinkFixture {
    // A setter answers nothing: sent with a query, only the query's answer comes.
    QByteArray setThenAsk(const QByteArray& set, const QByteArray& query) { return ask(set + query); }
    QList<QByteArray> meterReadings(int n)
    {
        QList<QByteArray> out;
        for (int i = 0; i < n; ++i) out << ask("DB;");
        return out;
    }
};

// The SWR as the display shows it, read the way the program reads it:
// "@" skipped, digits gathered, a digit with bit 7 (the point before it)
// ends the number, ":" after a whole number makes it times ten.
int displayedSwrTimesTen(const QByteArray& dsReply)
{
    int v = 0;
    for (int i = 2; i < dsReply.size(); ++i) {
        const auto u = static_cast<unsigned char>(dsReply[i]);
        if (u == '@') continue;
        if (u >= '0' && u <= '9') { v = v * 10 + (u - '0'); continue; }
        if (u >= 0xB0 && u <= 0xB9) return v * 10 + (u - 0xB0);
        if (u == ':') return v * 10;
        break;
    }
    return v;
}
}

TEST_P(PanelFixture, QueriesAnswerTheFactorySettings)
{
    const struct { QByteArray cmd, reply; } cases[] = {
        {"FA;", "FA00014060000;"}, {"FB;", "FB00014060000;"}, {"RO;", "RO+0000;"},
        {"RT;", "RT0;"},           {"XT;", "XT0;"},           {"J6;", "J61;"},
        {"BN;", "BN05;"},          {"AN;", "AN1;"},           {"PC;", "PC005;"},
        {"TQ;", "TQ0;"},           {"MN;", "MN255;"},         {"MP;", "?;"}, // no menu shown
        {"DB;", "DB  0.0 W;"},
        {"DS;", "DS   14060\xB0" "0;"},                 // 14060.00 kHz, the point as bit 7
        {"IC;", "IC\x80\x80\x80\x80\x80;"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.cmd.toStdString());
        EXPECT_EQ(ask(t.cmd), t.reply);
    }
}

TEST_P(PanelFixture, SettersAreSilentAndTheQueryReadsThemBack)
{
    const struct { QByteArray set, query, reply; } cases[] = {
        {"FA00014200000;", "FA;", "FA00014200000;"},
        {"FB00007030000;", "FB;", "FB00007030000;"},
        {"RO-0120;", "RO;", "RO-0120;"},
        {"RO+0450;", "RO;", "RO+0450;"},
        {"RT1;", "RT;", "RT1;"},
        {"XT1;", "XT;", "XT1;"},
        {"J60;", "J6;", "J60;"},
        {"AN2;", "AN;", "AN2;"},
        {"PC004;", "PC;", "PC004;"},
        {"MN058;", "MN;", "MN058;"},
        {"MP000;", "MP;", "MP000;"},             // menu 58, still shown
        {"MN023;MP001;", "MP;", "MP001;"},
        {"MN255;", "MN;", "MN255;"},
        {"MN058;", "MP;", "MP000;"},             // the value stayed with its menu
        {"mn073;", "MN;", "MN073;"},             // the lower-case form the clock uses
        {"MN255;DB01;", "MN;", "MN255;"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.set.toStdString());
        EXPECT_EQ(setThenAsk(t.set, t.query), t.reply);
    }
    const TransceiverSettings s = sim.transceiverSettings();
    EXPECT_EQ(s.menuValues.value(58), 0);
    EXPECT_EQ(s.menuValues.value(23), 1);
    EXPECT_EQ(s.displayMode, 1);
}

TEST_P(PanelFixture, MalformedOrOutOfRangeCommandsAreRefusedAndChangeNothing)
{
    const TransceiverSettings before = sim.transceiverSettings();
    for (const QByteArray cmd : {"BN11;", "BN5;", "FA123;", "FA0001420000x;", "AN3;", "AN0;", "RT2;",
                                 "XT9;", "PC04;", "MN256;", "RO+12345;", "RO 0120;", "MP005;",
                                 "SWH1;", "DB1;", "TQ0;", "fa;"}) {
        SCOPED_TRACE(cmd.toStdString());
        EXPECT_EQ(ask(cmd), "?;");
    }
    EXPECT_EQ(sim.transceiverSettings(), before);
    EXPECT_EQ(sim.menuEntry(), kMenuNone);
}

TEST_P(PanelFixture, EachBandKeepsItsOwnMemoriesAndAFrequencyChoosesItsBand)
{
    EXPECT_EQ(setThenAsk("XT1;AN2;PC007;", "BN;"), "BN05;");
    EXPECT_EQ(setThenAsk("BN03;", "FA;"), "FA00007030000;");
    EXPECT_EQ(c->exchange("XT;AN;PC;", 3, 3000), "XT0;AN1;PC005;");
    // A frequency in another band takes the radio there; band 3 keeps its own.
    EXPECT_EQ(setThenAsk("FA00021200000;", "BN;"), "BN07;");
    EXPECT_EQ(setThenAsk("BN03;", "FA;"), "FA00007030000;");
    EXPECT_EQ(c->exchange("BN05;FA;XT;AN;PC;", 4, 3000), "FA00014060000;XT1;AN2;PC007;");
    // A frequency in no band stays on the band, which can then not transmit.
    EXPECT_EQ(setThenAsk("FA00006000000;", "BN;"), "BN05;");
    EXPECT_EQ(ask("DB;"), "DBBND END;");
    EXPECT_EQ(sim.transceiverSettings().bands[5].vfoA, 6000000);
    // A band the radio may not use is selected but shows "BND END" too.
    sim.setBandAvailable(2, false);
    EXPECT_EQ(setThenAsk("FA00005366000;", "BN;"), "BN05;");
    EXPECT_EQ(setThenAsk("BN02;FA00005366000;", "DB;"), "DBBND END;");
}

TEST_P(PanelFixture, TuneKeysRxUnkeysAndTheTimelineRecordsEveryChange)
{
    EXPECT_EQ(setThenAsk("MN058;MP000;MN255;PC004;SWH16;", "TQ;"), "TQ1;");
    EXPECT_TRUE(sim.keyed());
    EXPECT_TRUE(sim.tuning());
    EXPECT_EQ(ask("DB;"), "DB  4.0 W;");
    const QByteArray icon = ask("IC;");
    ASSERT_EQ(icon.size(), 8);
    EXPECT_EQ(quint8(icon[2]) & 0x03, 0x03); // keyed, TUNE
    EXPECT_EQ(quint8(icon[2]) & 0x20, 0);    // TX NORM
    QThread::msleep(30);
    EXPECT_EQ(setThenAsk("RX;", "TQ;"), "TQ0;");
    EXPECT_EQ(ask("DB;"), "DB  0.0 W;");
    // The switch toggles TUNE, and a restart ends a transmission.
    EXPECT_EQ(setThenAsk("SWH16;", "TQ;"), "TQ1;");
    EXPECT_EQ(setThenAsk("SWH16;", "TQ;"), "TQ0;");
    EXPECT_EQ(setThenAsk("SWH16;", "TQ;"), "TQ1;");
    sim.setResetMs(50);
    c->send("LDD20000;");
    ASSERT_TRUE(TestEnv::waitUntil([&] { return !sim.keyed(); }, 3000));

    const QList<KeyEvent> t = sim.keyTimeline();
    ASSERT_EQ(t.size(), 6);
    const QList<QByteArray> causes = {"SWH16;", "RX;", "SWH16;", "SWH16;", "SWH16;", "reset"};
    for (int i = 0; i < t.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i].keyed, i % 2 == 0);
        EXPECT_EQ(t[i].cause, causes[i]);
        if (i > 0) EXPECT_GE(t[i].elapsedMs, t[i - 1].elapsedMs);
    }
    EXPECT_GE(t[1].elapsedMs - t[0].elapsedMs, 30);
    EXPECT_GE(sim.longestKeyedMs(), 30);
    sim.clearKeyTimeline();
    EXPECT_TRUE(sim.keyTimeline().isEmpty());
}

TEST_P(PanelFixture, PowerMeterPlaysEachProfile)
{
    ASSERT_EQ(setThenAsk("MN058;MP000;MN255;PC004;", "PC;"), "PC004;");
    PowerProfile wrong, climbing, wandering, scripted;
    wrong.gain = 1.05;
    climbing.settleReadings = 2;
    wandering.steady = false;
    scripted.script = {"  3.8 W", "  4.1 W"};
    const struct { const char* name; PowerProfile profile; bool txTest; QList<QByteArray> readings; } cases[] = {
        {"exact", PowerProfile{}, false, {"DB  4.0 W;", "DB  4.0 W;", "DB  4.0 W;", "DB  4.0 W;"}},
        {"wrong power", wrong, false, {"DB  4.2 W;", "DB  4.2 W;", "DB  4.2 W;", "DB  4.2 W;"}},
        {"settling", climbing, false, {"DB  1.3 W;", "DB  2.7 W;", "DB  4.0 W;", "DB  4.0 W;"}},
        {"never settles", wandering, false, {"DB  4.0 W;", "DB  4.2 W;", "DB  4.0 W;", "DB  4.2 W;"}},
        {"script first", scripted, false, {"DB  3.8 W;", "DB  4.1 W;", "DB  4.0 W;", "DB  4.0 W;"}},
        {"TX TEST", PowerProfile{}, true, {"DB  0.0 W;", "DB  0.0 W;", "DB  0.0 W;", "DB  0.0 W;"}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.name);
        sim.setPowerProfile(-1, t.profile);
        sim.setTxTest(t.txTest);
        ASSERT_EQ(setThenAsk("SWH16;", "TQ;"), "TQ1;");
        EXPECT_EQ(meterReadings(4), t.readings);
        ASSERT_EQ(setThenAsk("RX;", "TQ;"), "TQ0;");
    }
    // A climb starts again at every key-down; the tune power menu, when not
    // 0, is the power TUNE sends; another band's profile leaves this one alone.
    sim.setTxTest(false);
    sim.setPowerProfile(-1, climbing);
    sim.setPowerProfile(7, wrong);
    ASSERT_EQ(setThenAsk("MN058;MP006;MN255;SWH16;", "TQ;"), "TQ1;");
    EXPECT_EQ(meterReadings(3), (QList<QByteArray>{"DB  2.0 W;", "DB  4.0 W;", "DB  6.0 W;"}));
}

TEST_P(PanelFixture, SwrDisplayBytesCarryTheRatioWithTheDisplaysDecimalPoint)
{
    const struct { int swr; QByteArray body; } cases[] = {
        {10, "@1\xB0:1     "}, {11, "@1\xB1:1     "}, {15, "@1\xB5:1     "},
        {20, "@2\xB0:1     "}, {29, "@2\xB9:1     "}, {30, "@3\xB0:1     "},
        {99, "@9\xB9:1     "}, {100, "10:1      "},   {123, "12:1      "},
    };
    ASSERT_EQ(setThenAsk("SWH16;", "TQ;"), "TQ1;");
    for (const auto& t : cases) {
        SCOPED_TRACE(t.swr);
        sim.setSwr(-1, t.swr);
        const QByteArray r = ask("DS;");
        EXPECT_EQ(r, "DS" + t.body + ";");
        EXPECT_EQ(r.size(), 13);
        EXPECT_EQ(displayedSwrTimesTen(r), t.swr >= 100 ? t.swr / 10 * 10 : t.swr);
    }
    // Antenna 2 has no load on it; each band has its own SWR.
    sim.setSwr(-1, 11);
    sim.setSwr(10, 25);
    EXPECT_EQ(displayedSwrTimesTen(setThenAsk("AN2;", "DS;")), 45);
    EXPECT_EQ(displayedSwrTimesTen(setThenAsk("AN1;BN10;", "DS;")), 25);
    EXPECT_EQ(displayedSwrTimesTen(setThenAsk("BN05;", "DS;")), 11);
}

TEST_P(PanelFixture, IconBytesCarryTxTestRitAndXit)
{
    sim.setTxTest(true);
    const QByteArray r = setThenAsk("RT1;XT1;", "IC;");
    ASSERT_EQ(r.size(), 8);
    EXPECT_EQ(quint8(r[2]), 0x80 | 0x20);
    EXPECT_EQ(quint8(r[3]), 0x80 | 0x03);
    for (char b : r.mid(2, 5)) EXPECT_NE(b, ';');
    // In TX TEST the transmitter keys but sends nothing.
    EXPECT_EQ(setThenAsk("SWH16;", "TQ;"), "TQ1;");
    EXPECT_EQ(ask("DB;"), "DB  0.0 W;");
}

// The calibration's order of saving, setting and restoring leaves the
// radio's settings as they were; a band it stops in keeps what it was given.
TEST_P(PanelFixture, ACalibrationSequenceGivesEverySettingBack)
{
    ASSERT_EQ(setThenAsk("RT1;RO-0100;XT1;J60;FB00007000000;", "BN;"), "BN05;");
    const TransceiverSettings before = sim.transceiverSettings();
    auto run = [&](int bands, bool stopInLast) {
        ask("TT0;DB00;TQ;");
        c->send("MN058;");
        const QByteArray tunePower = ask("MP;");
        c->send("MP000;MN255;");
        const QByteArray j6 = ask("J6;"), vfoA = ask("FA;"), vfoB = ask("FB;"), ro = ask("RO;"),
                         rit = ask("RT;"), xit = ask("XT;"), band = ask("BN;");
        c->send("J60;RT0;XT0;MN023;");
        const QByteArray tuner = ask("MP;");
        c->send("MP001;MN255;");
        const QByteArray freqs[] = {"FA00001900000;", "FA00003750000;", "FA00005366000;"};
        for (int b = 0; b < bands; ++b) {
            ASSERT_EQ(ask("BN0" + QByteArray::number(b) + ";BN;"), "BN0" + QByteArray::number(b) + ";");
            const QByteArray a = ask("FA;");
            ask(freqs[b] + "FA;");
            const QByteArray x = ask("XT;");
            ask("XT0;XT;");
            const QByteArray an = ask("AN;");
            ask("AN1;AN;");
            const QByteArray pc = ask("PC;");
            for (const QByteArray power : {"PC004;PC;", "PC006;PC;"}) {
                ask(power);
                ASSERT_EQ(setThenAsk("SWH16;", "TQ;"), "TQ1;");
                ask("DB;");
                ask("DS;");
                ASSERT_EQ(setThenAsk("RX;", "TQ;"), "TQ0;");
            }
            if (stopInLast && b == bands - 1) break; // a failed band gets nothing back
            c->send(an + pc + a + x);
        }
        c->send("MN058;" + tunePower + "MN255;" + j6 + vfoA + vfoB + ro + rit + xit + band + "MN023;"
                + tuner + "MN255;");
        ASSERT_EQ(ask("BN;"), band);
    };
    run(3, false);
    EXPECT_EQ(sim.transceiverSettings(), before);
    EXPECT_FALSE(sim.keyed());

    run(2, true);
    TransceiverSettings after = sim.transceiverSettings();
    EXPECT_NE(after, before);
    EXPECT_EQ(after.bands[1].vfoA, 3750000); // the calibration frequency stayed
    EXPECT_EQ(after.bands[1].power, 6);
    after.bands[1] = before.bands[1];
    EXPECT_EQ(after, before);                // and nothing else differs
    const QList<KeyEvent> t = sim.keyTimeline();
    ASSERT_FALSE(t.isEmpty());
    EXPECT_FALSE(t.last().keyed);
}

// The adapter drops the connection while TUNE is on: the radio stays keyed
// and answers the next connection as before.
TEST_P(PanelFixture, ADroppedConnectionLeavesTheRadioAsItWas)
{
    ASSERT_EQ(setThenAsk("SWH16;", "TQ;"), "TQ1;");
    sim.dropConnections();
    EXPECT_TRUE(c->socket().waitForDisconnected(3000) || !c->connected());
    EXPECT_TRUE(sim.keyed());
    c = std::make_unique<simtest::TcpClient>(sim.tcpPort());
    ASSERT_TRUE(c->connected());
    EXPECT_EQ(setThenAsk("RX;", "TQ;"), "TQ0;");
    EXPECT_FALSE(sim.keyed());
}

// The count of answer bytes moves as soon as the radio has answered, also
// when the answer is held back or paced, and a setter adds nothing.
TEST_P(PanelFixture, AnsweredBytesCountAnswersOnTheirWay)
{
    const quint64 start = sim.bytesAnswered();
    EXPECT_EQ(ask("FA;"), "FA00014060000;");
    EXPECT_EQ(sim.bytesAnswered() - start, 14u);
    zn7sim::FaultRule late = simtest::rule(FaultRule::Delay, "^TQ;$", 1);
    late.delayMs = 400;
    sim.addFault(late);
    const quint64 received = sim.bytesReceived();
    c->send("PC005;TQ;");
    ASSERT_TRUE(TestEnv::waitUntil([&] { return sim.bytesReceived() == received + 9; }, 5000));
    EXPECT_EQ(sim.bytesAnswered() - start, 18u); // the late "TQ0;" is counted already
    EXPECT_EQ(c->readReplies(1, 3000), "TQ0;");
}

INSTANTIATE_TEST_SUITE_P(Link, PanelFixture, ::testing::Values(false, true), simtest::pacedName);

// Display bytes with bit 7 set cross the serial line whole.
TEST(SimPanelPty, DisplayBytesCrossThePtyWhole)
{
    Simulator sim;
    ASSERT_TRUE(sim.startPty());
    simtest::PtyClient pty(sim.ptyPath());
    ASSERT_TRUE(pty.isOpen());
    pty.setSpeed(38400);
    sim.setClockManual(true);
    sim.setClockTime(QTime(9, 58, 7));
    EXPECT_EQ(pty.exchange("mn073;DS;", 1, 3000), "DSTM09\xB5" "8\xB0" "7  ;");
    sim.setTxTest(true);
    const QByteArray icon = pty.exchange("IC;", 1, 3000);
    ASSERT_EQ(icon.size(), 8);
    EXPECT_EQ(quint8(icon[2]), 0xA0);
}
