// The EEPROM command codec: command text and reply checks, byte for byte.
#include "link/EepromCommands.h"
#include "link/RadioState.h"
#include "link/RtfModule.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace SaveRestoreZN7Config;

TEST(EepromCodec, Hex2PadsAndUppercases)
{
    // Fields sit at fixed places in a command, so 5 must fill two characters; a bare "5" would
    // shift everything after it.
    EXPECT_EQ(RtfModule::Hex2(5), "05");
    EXPECT_EQ(RtfModule::Hex2(16), "10");
    EXPECT_EQ(RtfModule::Hex2(0x3b), "3B");
    EXPECT_EQ(RtfModule::Hex2(255), "FF");
}

TEST(EepromCodec, BuildsCommandsWithTwosComplementChecksum)
{
    // 0x83+0xFA+0x02 = 0x17F; only the low byte counts, and 0x100-0x7F = 0x81 closes the command.
    EXPECT_EQ(FormatERCommand(0x83, 0xFA, 2), "ER83FA0281;");
    EXPECT_EQ(FormatERCommand(0x10, 0x20, 0), "ER102000D0;");
    EXPECT_EQ(FormatEWCommand(0x04, 0x10, 1, QByteArray("\x41", 1)), "EW04100141AA;");
    // Sum of everything after the letters is 0 mod 256, whatever the data.
    const QByteArray data("\x00\x3b\xff\x80", 4);
    const QString ew = FormatEWCommand(0xFF, 0xFF, 4, data);
    EXPECT_EQ(ew, "EWFFFF04003BFF8044;"); // FF+FF+04+00+3B+FF+80 = 0x3BC, 0x100-0xBC = 0x44
    // The count decides, not the array: data holds four bytes, yet a count of 0 gives no text.
    EXPECT_EQ(ByteArrayToHex(data, 0), "");
}

struct ParseCase {
    const char* name;
    // Count comes before offset here, as in ParseResponse, while the command text and
    // FormatERCommand put offset first: 2, 0xFA is written FA02.
    int page, count, offset;
    const char* command;
    const char* reply;
    bool accepted;
};

TEST(EepromCodec, ParseResponseTable)
{
    // A good reply is the echoed header, two hex digits per byte and a checksum over both:
    // 83+FA+02+12+34 = 0x1C5, hence 3B. The row echoing FB carries a correct sum (3A), so only the
    // address can reject it.
    const ParseCase cases[] = {
        {"valid", 0x83, 2, 0xFA, "ER83FA0281;", "ER83FA0212343B;", true},
        {"lower case echo and data", 0x83, 2, 0xFA, "ER83FA0281;", "er83fa0212343b;", true},
        {"wrong checksum", 0x83, 2, 0xFA, "ER83FA0281;", "ER83FA0212343C;", false},
        {"too short", 0x83, 2, 0xFA, "ER83FA0281;", "ER83FA02;", false},
        {"one data byte missing", 0x83, 2, 0xFA, "ER83FA0281;", "ER83FA02125D;", false},
        {"doubled reply", 0x83, 2, 0xFA, "ER83FA0281;", "ER83FA0212343B;ER83FA0212343B;", false},
        {"other address echoed", 0x83, 2, 0xFA, "ER83FA0281;", "ER83FB0212343A;", false},
        {"command is not a read", 0x83, 2, 0xFA, "ER83FA02810;", "ER83FA0212343B;", false},
        {"non-hex data that sums right", 0x83, 2, 0xFA, "ER83FA0281;", "ER83FA02G2343B;", false},
        {"blank inside data", 0x83, 2, 0xFA, "ER83FA0281;", "ER83FA02 2343B;", false},
        {"count zero, bare echo", 0x10, 0, 0x20, "ER102000D0;", "ER102000D0;", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseResponse(c.page, c.count, c.offset, c.command, c.reply), c.accepted)
            << c.name;
    }
    // The data lies between the eight-character echo ER83FA02 and the checksum 3B.
    EXPECT_EQ(ResponseData("ER83FA0212343B;", 2), QByteArray("\x12\x34", 2));
}

TEST(EepromCodec, RevisionTextForms)
{
    // "03.83" reads as 3*100+83. Rows such as "+3.45" and "3 .45" have the right length and dot,
    // so each remaining character must be checked as a digit; a lenient number conversion would
    // accept the sign or blank.
    struct { const char* text; int value; } cases[] = {
        {"03.83", 383}, {"01.51", 151}, {"00.00", 0}, {"99.99", 9999},
        {"1.5", -1}, {"03,83", -1}, {"0383", -1}, {"ab.cd", -1}, {"03.8x", -1}, {"", -1},
        {"3 .45", -1}, {"03.4 ", -1}, {"+3.45", -1}, {"03.+4", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RadioState::ParseRevisionText(c.text), c.value) << c.text;
}
