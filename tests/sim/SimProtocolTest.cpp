// The radio's answers as the program sees them over TCP: identification,
// revisions, option modules, and the EEPROM commands judged from the radio's
// side (what it accepts, what it writes, what it refuses).
#include "SimClient.h"
#include "sim/Simulator.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace zn7sim;
using simtest::TcpClient;

namespace {
struct SimFixture : ::testing::Test {
    Simulator sim;
    std::unique_ptr<TcpClient> client;
    void SetUp() override
    {
        ASSERT_TRUE(sim.startTcp(0));
        ASSERT_NE(sim.tcpPort(), 0);
        client = std::make_unique<TcpClient>(sim.tcpPort());
        ASSERT_TRUE(client->connected());
    }
};
}

TEST_F(SimFixture, MainFirmwareAnswersTheSensingRoad)
{
    sim.setMcuRevision(151);
    sim.setDspRevision(1234);
    sim.setSerialNumber(4660);
    EXPECT_FALSE(client->exchange("I;").contains("ZN7"));
    EXPECT_EQ(client->exchange(";"), ";");
    EXPECT_EQ(client->exchange("RVM;"), "RVM01.51;");
    EXPECT_EQ(client->exchange("RVD;"), "RVD12.34;");
    const QByteArray om = client->exchange("OM;");
    ASSERT_EQ(om.size(), 16);
    EXPECT_TRUE(om.startsWith("OM"));
    EXPECT_EQ(om.at(14), '2');  // the ZN7
    EXPECT_EQ(om.at(10), 'B');  // clock module fitted by default
    EXPECT_EQ(client->exchange("ER83FA0281;"), "ER83FA0212343B;");
    EXPECT_EQ(sim.commands(),
              (QList<QByteArray>{"I;", ";", "RVM;", "RVD;", "OM;", "ER83FA0281;"}));

    sim.setClockModule(false);
    sim.setModel('3');
    const QByteArray other = client->exchange("OM;");
    EXPECT_EQ(other.at(10), '-');
    EXPECT_EQ(other.at(14), '3');
}

// Each ";" of the probe is a command of its own, answered by the main
// firmware as the radio is set to answer a lone ";"; the boot loader echoes it.
TEST_F(SimFixture, ProbeOfTwoSemicolonsGetsTwoAnswers)
{
    const struct {
        Mode mode;
        LoneSemicolon answer;
        QByteArray expected;
    } cases[] = {
        {Mode::Main, LoneSemicolon::Echo, ";;"},
        {Mode::Main, LoneSemicolon::Unknown, "?;?;"},
        {Mode::Boot, LoneSemicolon::Unknown, ";;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((modeName(c.mode) + ' ' + loneSemicolonName(c.answer)).toStdString());
        sim.setMode(c.mode);
        sim.setLoneSemicolon(c.answer);
        sim.clearLog();
        EXPECT_EQ(client->exchange(";;", 2), c.expected);
        EXPECT_EQ(sim.commands(), (QList<QByteArray>{";", ";"}));
    }
}

// Reads judged from the radio's side: the reply must carry the bytes that
// are there and a checksum that makes the carried bytes sum to 0.
TEST_F(SimFixture, EepromReadRepliesCarryTheBytesAndAValidChecksum)
{
    QByteArray page;
    for (int i = 0; i < 256; ++i) page += char((i * 37 + 11) & 0xFF);
    sim.writeEeprom(0x10, 0, page);
    struct Case { QByteArray cmd; int offset; int count; };
    const Case cases[] = {
        {"ER100000F0;", 0, 0},        // count 0: just the header and check
        {"ER10000CE4;", 0, 12},
        {"ER10804030;", 0x80, 64},    // the largest read the program makes
        {"ER10000ce4;", 0, 12},       // hex digits in either case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cmd.toStdString());
        const QByteArray r = client->exchange(c.cmd);
        ASSERT_EQ(r.size(), 2 * c.count + 11);
        EXPECT_EQ(r.left(8), c.cmd.left(8).toUpper());
        EXPECT_EQ(QByteArray::fromHex(r.mid(8, 2 * c.count)), page.mid(c.offset, c.count));
        EXPECT_EQ(simtest::erReplySum(r), 0);
        EXPECT_TRUE(r.endsWith(';'));
    }
}

TEST_F(SimFixture, EepromCommandsWithBadFormOrChecksumAreRefusedAndChangeNothing)
{
    const QByteArray before = sim.eeprom();
    const QByteArray bad[] = {
        "ER83FA0282;",      // checksum off by one
        "ER83FA02;",        // too short
        "ER83FA02811;",     // too long
        "ERZZFA0281;",      // not hex
        "EW04100141AB;",    // write checksum off by one
        "EW04100241AA;",    // count says 2, one byte given
        "EW041001414AA;",   // odd length
        "EW041001G1AA;",    // not hex
    };
    for (const QByteArray& cmd : bad) {
        SCOPED_TRACE(cmd.toStdString());
        EXPECT_EQ(client->exchange(cmd), "?;");
    }
    EXPECT_EQ(sim.eeprom(), before);
}

TEST_F(SimFixture, EepromWriteStoresTheBytesAndIsAcknowledged)
{
    EXPECT_EQ(client->exchange("EW04100141AA;"), "EW041001;");
    EXPECT_EQ(sim.eepromRange(0x04, 0x10, 1), QByteArray("\x41"));
    // The banner text "CQ" at 0x83E0 with its terminator, lower-case hex.
    EXPECT_EQ(client->exchange("EW83E201009A;"), "EW83E201;");
    EXPECT_EQ(client->exchange("EW83e002435107;"), "EW83E002;");
    EXPECT_EQ(sim.eepromRange(0x83, 0xE0, 3), QByteArray("CQ\0", 3));
    // A write running past the end of a page goes on into the next one.
    EXPECT_EQ(client->exchange("EW01FF02AABB99;"), "EW01FF02;");
    EXPECT_EQ(sim.eepromRange(0x01, 0xFF, 2), QByteArray("\xAA\xBB"));
    EXPECT_EQ(sim.eepromRange(0x02, 0x00, 1), QByteArray("\xBB"));
}

TEST_F(SimFixture, SpeedCommandIsSilentAndChangesTheSpeedAfterIt)
{
    for (int digit = 0; digit < 4; ++digit) {
        client->send("BR" + QByteArray::number(digit) + ";");
        EXPECT_TRUE(client->readFor(100).isEmpty());
        EXPECT_EQ(sim.speed(), kSpeeds[digit]);
    }
    EXPECT_EQ(client->exchange("BR4;"), "?;");
    EXPECT_EQ(sim.speed(), 38400);
}

TEST_F(SimFixture, BootLoaderIdentifiesItselfAndEchoesProbes)
{
    sim.setMode(Mode::Boot);
    EXPECT_TRUE(client->exchange("I;").contains("ZN7"));
    client->send(".");
    EXPECT_EQ(client->readBytes(1), ".");
    EXPECT_EQ(client->exchange(";"), ";");
    EXPECT_EQ(client->exchange("RVM;"), "?;");
}

TEST_F(SimFixture, SilentRadioLogsButNeverAnswers)
{
    sim.setMode(Mode::Silent);
    client->send(";;I;RVM;ER83FA0281;");
    EXPECT_TRUE(client->readFor(200).isEmpty());
    EXPECT_EQ(sim.commands(), (QList<QByteArray>{";", ";", "I;", "RVM;", "ER83FA0281;"}));
}

TEST_F(SimFixture, CommandsSplitAcrossPacketsAreJoined)
{
    client->send("ER83");
    EXPECT_TRUE(client->readFor(50).isEmpty());
    client->send("FA0281;\r\nRVM;");
    EXPECT_EQ(client->readReplies(2), "ER83FA0212343B;RVM03.83;");
    EXPECT_EQ(sim.commands(), (QList<QByteArray>{"ER83FA0281;", "RVM;"}));
}

// Pacing holds bytes back in both directions; none may be lost or reordered,
// also when the speed changes in the middle.
TEST_F(SimFixture, PacedLinkCarriesEveryByteInOrder)
{
    QByteArray page;
    for (int i = 0; i < 256; ++i) page += char(255 - i);
    sim.writeEeprom(0x20, 0, page);
    sim.setPacing(true);
    client->send("EW21000341424316;ER200040A0;BR1;");
    const QByteArray r = client->readReplies(2, 5000);
    ASSERT_EQ(r.size(), 9 + 139);
    EXPECT_EQ(r.left(9), "EW210003;");
    EXPECT_EQ(QByteArray::fromHex(r.mid(9 + 8, 128)), page.left(64));
    ASSERT_TRUE(TestEnv::waitUntil([&] { return sim.speed() == 9600; }, 5000));
    EXPECT_EQ(client->exchange("ER210003DC;", 1, 5000), "ER21000341424316;");
    EXPECT_EQ(sim.commands(),
              (QList<QByteArray>{"EW21000341424316;", "ER200040A0;", "BR1;", "ER210003DC;"}));
}
