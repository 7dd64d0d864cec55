// The EEPROM byte commands: command and reply texts, which bytes the range
// table lets through, and the check of a read reply.
#include "requests/core/PromIO.h"
#include "support/TestEnv.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace PromIO;

// Each row's text drives three checks: the command the formatter returns and the verdicts of the
// read and write range tests. Several rows sit on both sides of a bank's limit, such as 253 and
// 254 in bank 3, so an off-by-one in the table shows up.
TEST(PromIO, CommandTextsFollowTheRangeTable)
{
    const struct {
        qint64 bank;
        int address;
        const char* read;
    } reads[] = {
        {0, 251, "LDPR000.251;"}, {0, 252, ""},          // bank 0 ends at 251
        {3, 253, "LDPR003.253;"}, {3, 254, ""},          // bank 3 at 253
        {131, 224, "LDPR131.224;"}, {131, 246, "LDPR131.246;"},
        {131, 247, ""}, {131, 248, ""}, {131, 249, ""}, // between banner and serial number
        {131, 250, "LDPR131.250;"}, {131, 251, "LDPR131.251;"}, {131, 252, ""},
        {131, 223, ""}, {117, 0, "LDPR117.000;"}, {120, 255, "LDPR120.255;"},
        {4, 10, "LDPR004.010;"}, {12, 0, ""}, {50, 1, ""}, {-1, 0, ""},
        {4, -1, ""}, {4, 256, ""}, // no byte outside a bank
    };
    for (const auto& t : reads) {
        SCOPED_TRACE(testing::Message() << t.bank << "." << t.address);
        EXPECT_EQ(FormatReadByteCommand(t.bank, t.address), QString(t.read));
        // A text whose first character is the terminator marks an address outside the table, so
        // both range tests must then answer false.
        EXPECT_EQ(IsValidAddressRead(t.bank, t.address), *t.read != 0);
        EXPECT_EQ(IsValidAddressWrite(t.bank, t.address), *t.read != 0);
    }
    // Each number is padded to three digits, so bank 4, address 10 and value 7 give 004, 010 and
    // 007.
    EXPECT_EQ(FormatWriteByteCommand(4, 10, 7), "LDPW004.010.007;");
    EXPECT_EQ(FormatWriteByteCommand(77, 0, 255), "LDPW077.000.255;");
    // Address 254 is one past bank 3's end, so the write formatter refuses it just as the read
    // formatter did above.
    EXPECT_EQ(FormatWriteByteCommand(3, 254, 1), "");
    // The reply a read gives makes no range test.
    EXPECT_EQ(FormatReadByteResponse(4, 10, 7), "LDPR004.010.007;");
    // Bank 50 address 1 was refused as a read command above, yet its reply text is still built.
    EXPECT_EQ(FormatReadByteResponse(50, 1, 2), "LDPR050.001.002;");
    EXPECT_EQ(GetQ9HCommand(), "Q9H;");
}

TEST(PromIO, ReadRepliesAreCheckedBeforeTheirValueIsTaken)
{
    const struct {
        const char* command;
        const char* reply;
        int value; // -1: refused
    } cases[] = {
        {"LDPR004.010;", "LDPR004.010.255;", 255},
        {"LDPR004.010;", "LDPR004.010.000;", 0},
        {"LDPR004.010;", "ldpr004.010.007;", 7}, // case ignored
        {"ldpr004.010;", "LDPR004.010.007;", 7},
        {"LDPR004.010;", "LDPR004.010.256;", -1},
        {"LDPR004.010;", "LDPR004.011.007;", -1}, // another address
        {"LDPR004.010;", "LDPR005.010.007;", -1}, // another bank
        {"LDPR004.010;", "LDPR004.010.07;", -1},
        {"LDPR004.010;", "LDPR004.010.0x7;", -1},
        {"LDPR004.010;", "LDPR004.010,007;", -1},
        {"LDPR004.010;", "LDPR004.010.007:", -1},
        {"LDPR004.010;", "LDPR004.010.0070", -1},
        {"LDPR004.010;", "LDPR004.010.007;;", -1},
        {"LDPR004.010;", "?;", -1},
        {"LDPR004.010;", "", -1},
        {"LDPR004.01;", "LDPR004.01.0007;", -1},  // an 11-character command
        {"LDPR004.0100;", "LDPR004.0100.07;", -1}, // a 13-character command
        {"", "LDPR004.010.007;", -1},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.command) + " / " + t.reply);
        // None of the rows expects 42, so a refused reply that still wrote to the output would be
        // noticed.
        quint8 value = 42;
        EXPECT_EQ(ParseReadResponse(t.command, t.reply, value), t.value >= 0);
        EXPECT_EQ(value, t.value >= 0 ? t.value : 42) << "a refused reply leaves the value alone";
    }
}

TEST(PromIO, PrefixTestIgnoresCaseAndATrailingSemicolon)
{
    // The semicolon of the prefix has to be left out of the comparison, because the longer text
    // has a dot at that position.
    EXPECT_TRUE(StartsWith("LDPR004.010.007;", "ldpr004.010;"));
    EXPECT_TRUE(StartsWith("anything", ""));
    // Without its semicolon the prefix is empty, and even an empty text starts with that.
    EXPECT_TRUE(StartsWith("", ";"));
    EXPECT_FALSE(StartsWith("LDPR004", "LDPR004.010;"));
    EXPECT_FALSE(StartsWith("LDPR004.011.007;", "LDPR004.010;"));
}

TEST(PromIO, RangeTableIsOneTableForReadAndWrite)
{
    const QStringList names = {"GP config", "HF-6M working memories",
                               "Transverter band working memories & config", "Filter config",
                               "CW Memory 1", "CW Memory 2", "CW Memory 3", "CW Memory 4",
                               "CW Memory 5", "CW Memory 6", "CW Memory 7", "CW Memory 8",
                               "Power On Banner", "Serial Number", "RF Gain Calibration",
                               "Macros1-2", "Macros3-4", "Macros5-6", "Macros7-8"};
    // A fatal check, because the loop indexes names up to kRangeCount and would run past a shorter
    // list.
    ASSERT_EQ(names.size(), kRangeCount);
    for (int i = 0; i < kRangeCount; ++i) {
        const ADDRESSRANGE r = GetAddressRangeRead(i), w = GetAddressRangeWrite(i);
        EXPECT_EQ(r.pszName, names[i]);
        EXPECT_LE(r.pszName.size(), 50);
        EXPECT_EQ(r.bank, w.bank);
        EXPECT_EQ(r.addressLow, w.addressLow);
        EXPECT_EQ(r.addressHigh, w.addressHigh);
        EXPECT_EQ(r.pszName, w.pszName);
    }
    // Entry 12 is the banner: 0x83 is bank 131, and 0xE0 to 0xF6 are addresses 224 to 246, the
    // limits tried in the first test.
    EXPECT_EQ(GetAddressRangeRead(12).bank, 0x83);
    EXPECT_EQ(GetAddressRangeRead(12).addressLow, 0xE0);
    EXPECT_EQ(GetAddressRangeRead(12).addressHigh, 0xF6);
    // With 19 entries the valid indexes are 0 to 18, so 19 is the first one too high and -1 the
    // first too low.
    EXPECT_THROW(GetAddressRangeRead(19), std::out_of_range);
    EXPECT_THROW(GetAddressRangeWrite(-1), std::out_of_range);
}
