// The EEPROM byte commands "LDPR"/"LDPW" as the request engine and the
// editors' byte paths meet them: exact replies, refusals that touch nothing,
// writes the block commands read back (and the other way round), write
// counts, an EEPROM that ignores writes, and the modes around the transfer.
#include "LinkFixture.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace zn7sim;

namespace {
struct ByteFixture : simtest::LinkFixture {
    static QByteArray n3(int v) { return QByteArray::number(v).rightJustified(3, '0'); }
    static QByteArray read(int bank, int address) { return "LDPR" + n3(bank) + "." + n3(address) + ";"; }
    static QByteArray write(int bank, int address, int value)
    {
        return "LDPW" + n3(bank) + "." + n3(address) + "." + n3(value) + ";";
    }
};
}

TEST_P(ByteFixture, ReadsAnswerTheByteInThreeDecimalDigits)
{
    sim.writeEeprom(4, 250, "\xCC");
    sim.writeEeprom(0, 0, "\x07");
    sim.writeEeprom(0xFF, 0xFF, "\xFF");
    const struct { QByteArray cmd, reply; } cases[] = {
        {"LDPR004.250;", "LDPR004.250.204;"},
        {"LDPR131.250;", "LDPR131.250.018;"}, // the serial number's high byte
        {"LDPR000.000;", "LDPR000.000.007;"},
        {"LDPR255.255;", "LDPR255.255.255;"},
        {"LDPR004.256;", "?;"},  // no such address
        {"LDPR256.000;", "?;"},
        {"LDPR4.250;", "?;"},
        {"LDPR004,250;", "?;"},
        {"LDPR004.2500;", "?;"},
        {"LDPR004.25a;", "?;"},
        {"ldpr004.250;", "?;"},  // commands are upper case
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.cmd.toStdString());
        EXPECT_EQ(ask(t.cmd), t.reply);
    }
}

TEST_P(ByteFixture, WritesAreSilentCountedAndReadBackByBothCommandFamilies)
{
    const QByteArray before = sim.eeprom();
    for (const QByteArray bad : {"LDPW004.250.256;", "LDPW004.250.20;", "LDPW004.250;",
                                 "LDPW004.250.2040;", "LDPW004.250,204;", "LDPWx04.250.204;"}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(ask(bad), "?;");
    }
    EXPECT_EQ(sim.eeprom(), before);

    // A memory's text written byte by byte from offset 250 down.
    const QByteArray text = "\x15\x1B\xCC"; // C, Q, end mark
    for (int i = 0; i < text.size(); ++i) c->send(write(4, 250 - i, quint8(text[i])));
    EXPECT_EQ(ask(read(4, 248)), "LDPR004.248.204;");
    EXPECT_EQ(ask("ER04F80301;"), "ER04F803CC1B1505;"); // the block read sees the same bytes
    EXPECT_EQ(sim.eepromRange(4, 248, 3), "\xCC\x1B\x15");
    EXPECT_EQ(sim.eepromWriteCount(4, 250), 1u);
    c->send(write(4, 250, 0x15));
    EXPECT_EQ(ask(read(4, 250)), "LDPR004.250.021;");
    EXPECT_EQ(sim.eepromWriteCount(4, 250), 2u);

    // And a block write is what a byte read finds.
    EXPECT_EQ(ask("EW750803414243BA;"), "EW750803;");
    EXPECT_EQ(ask(read(117, 9)), "LDPR117.009.066;");

    // An EEPROM that takes no writes still takes the command silently.
    sim.setIgnoreEepromWrites(true);
    c->send(write(117, 8, 0));
    EXPECT_EQ(ask(read(117, 8)), "LDPR117.008.065;");
    EXPECT_EQ(sim.eepromWriteCount(117, 8), 1u);
}

// The request engine's path around a memory transfer: text output off, the
// auto-information mode noted and switched off, the command set noted and
// the hidden mode entered, the bytes, and the noted modes sent back.
TEST_P(ByteFixture, ModesAroundAByteTransferAreNotedAndSentBack)
{
    c->send("AI2;TT1;");
    const struct { QByteArray cmd, reply; } steps[] = {
        {"TT0;AI;", "AI2;"},
        {"AI0;AI;", "AI0;"},
        {"Q9;", "Q90;"},
        {"Q9H;Q9;", "Q9H;"},
        {"LDPW004.250.204;LDPR004.250;", "LDPR004.250.204;"},
        {"Q90;Q9;", "Q90;"},
        {"AI2;AI;", "AI2;"},
        {"TT;", "TT0;"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.cmd.toStdString());
        EXPECT_EQ(ask(s.cmd), s.reply);
    }
    // A byte command works in every command set, the hidden one included.
    EXPECT_EQ(ask("Q9H;" + read(4, 250)), "LDPR004.250.204;");
    EXPECT_EQ(ask("q9h;Q9;"), "Q90;");
}

TEST_P(ByteFixture, FaultRulesMatchByteReadsByAddress)
{
    sim.writeEeprom(4, 250, "\x15");
    sim.addFault(simtest::rule(FaultRule::Drop, "^LDPR004\\.250;$", 2));
    FaultRule wrong = simtest::rule(FaultRule::Replace, "^LDPR004\\.249;$", 1);
    wrong.data = "LDPR004.249.07;";
    sim.addFault(wrong);
    c->send(read(4, 250));
    c->send(read(4, 250));
    EXPECT_TRUE(c->readFor(150).isEmpty());
    EXPECT_EQ(ask(read(4, 250)), "LDPR004.250.021;");
    EXPECT_EQ(ask(read(4, 249)), "LDPR004.249.07;");
    EXPECT_EQ(ask(read(4, 249)), "LDPR004.249.255;");
}

INSTANTIATE_TEST_SUITE_P(Link, ByteFixture, ::testing::Values(false, true), simtest::pacedName);
