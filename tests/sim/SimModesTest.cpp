// The modes kept around EEPROM work ("AI", "Q9" with its hidden command mode,
// "TT"), the MCU reset and its deaf period, and the EEPROM write counters with
// the switch that makes the radio ignore writes.
#include "SimClient.h"
#include "sim/Simulator.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace zn7sim;
using simtest::TcpClient;

namespace {
struct ModesFixture : ::testing::Test {
    Simulator sim;
    std::unique_ptr<TcpClient> c;
    void SetUp() override
    {
        sim.setResetMs(300);
        ASSERT_TRUE(sim.startTcp());
        c = std::make_unique<TcpClient>(sim.tcpPort());
    }
    // Setters are silent: a following query's answer must come alone.
    QByteArray query(const QByteArray& q) { return c->exchange(q); }
};
}

TEST_F(ModesFixture, QueriesAnswerAndSettersStaySilent)
{
    EXPECT_EQ(query("AI;"), "AI0;");
    EXPECT_EQ(query("Q9;"), "Q90;");
    EXPECT_EQ(query("TT;"), "TT0;");
    c->send("TT1;AI2;Q9H;");
    EXPECT_EQ(query("AI;"), "AI2;");
    EXPECT_EQ(query("Q9;"), "Q9H;");
    EXPECT_EQ(query("TT;"), "TT1;");
    EXPECT_EQ(sim.commandSet(), 'H');
    c->send("q9h;");
    EXPECT_EQ(query("Q9;"), "Q90;");
    // The noted replies go back as commands, exactly as they came.
    c->send("Q9H;");
    c->send("Q90;AI0;");
    EXPECT_EQ(query("Q9;"), "Q90;");
    EXPECT_EQ(query("AI;"), "AI0;");
    EXPECT_EQ(query("AIX;"), "?;");  // not a mode the radio has
}

TEST_F(ModesFixture, McuResetIsDeafForItsPeriodThenAnswersWithModesCleared)
{
    c->send("AI2;Q9H;TT1;");
    c->send("LDD20000;");
    ASSERT_TRUE(TestEnv::waitUntil([&] { return sim.resetting(); }, 3000));
    c->send("RVM;");
    EXPECT_TRUE(c->readFor(100).isEmpty());
    ASSERT_TRUE(TestEnv::waitUntil([&] { return !sim.resetting(); }, 3000));
    EXPECT_EQ(query("RVM;"), "RVM03.83;");
    EXPECT_EQ(query("Q9;"), "Q90;");
    EXPECT_EQ(query("AI;"), "AI0;");
    // What came while it restarted is logged as not heard.
    QList<QByteArray> unheard;
    for (const LogEntry& e : sim.log())
        if (!e.heard) unheard << e.bytes;
    EXPECT_EQ(unheard, QList<QByteArray>{"RVM;"});
}

TEST_F(ModesFixture, WriteCountersCountStoredBytesAndIgnoredWritesStoreNothing)
{
    EXPECT_EQ(query("EW04100141AA;"), "EW041001;");
    EXPECT_EQ(query("EW04100141AA;"), "EW041001;");
    EXPECT_EQ(query("EW041002414267;"), "EW041002;");
    EXPECT_EQ(sim.eepromWriteCount(0x04, 0x10), 3u);
    EXPECT_EQ(sim.eepromWriteCount(0x04, 0x11), 1u);
    EXPECT_EQ(sim.eepromWriteCount(0x04, 0x12), 0u);
    EXPECT_EQ(query("EW04100141AB;"), "?;");     // refused: not counted
    EXPECT_EQ(sim.eepromWriteCount(0x04, 0x10), 3u);

    sim.clearEepromWriteCounts();
    sim.setIgnoreEepromWrites(true);
    const QByteArray before = sim.eeprom();
    // Acknowledged as ever, yet the EEPROM keeps what it had.
    EXPECT_EQ(query("EW83E201009A;"), "EW83E201;");
    EXPECT_EQ(sim.eeprom(), before);
    EXPECT_EQ(sim.eepromWriteCount(0x83, 0xE2), 0u);
    EXPECT_EQ(query("ER83E2019A;"), "ER83E201FF9B;");
}
