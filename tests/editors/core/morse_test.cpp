// The CW code tables: every character with a code goes to the radio's byte
// and back to itself, characters without one are refused, and stored memory
// bytes read back up to their end mark.
#include "editors/core/Morse.h"

#include <gtest/gtest.h>

namespace {
struct MorseTables : ::testing::Test {
    // The tables are static, so each test fills them again before it runs; no test depends on
    // another having run first.
    void SetUp() override { Morse::InitTables(); }
};

// International Morse, dot 0 dash 1 from bit 0, end bit above: an encoder
// written independently of the program's table.
quint8 encode(const char* elements)
{
    int n = 0;
    quint8 code = 0;
    for (const char* p = elements; *p; ++p, ++n)
        if (*p == '-')
            code |= quint8(1u << n);
    // The end bit marks the length, without which trailing dots would vanish: "." gives 0x02 and
    // ".." gives 0x04. For ".-" the dash sets bit 1 and the end bit is bit 2, giving 0x06.
    return quint8(code | (1u << n));
}

TEST_F(MorseTables, EveryCodedCharacterMatchesItsElements)
{
    const struct { char ch; const char* elements; } table[] = {
        {'A', ".-"}, {'B', "-..."}, {'C', "-.-."}, {'D', "-.."}, {'E', "."}, {'F', "..-."},
        {'G', "--."}, {'H', "...."}, {'I', ".."}, {'J', ".---"}, {'K', "-.-"}, {'L', ".-.."},
        {'M', "--"}, {'N', "-."}, {'O', "---"}, {'P', ".--."}, {'Q', "--.-"}, {'R', ".-."},
        {'S', "..."}, {'T', "-"}, {'U', "..-"}, {'V', "...-"}, {'W', ".--"}, {'X', "-..-"},
        {'Y', "-.--"}, {'Z', "--.."}, {'0', "-----"}, {'1', ".----"}, {'2', "..---"},
        {'3', "...--"}, {'4', "....-"}, {'5', "....."}, {'6', "-...."}, {'7', "--..."},
        {'8', "---.."}, {'9', "----."}, {',', "--..--"}, {'-', "-....-"}, {'.', ".-.-.-"},
        {'/', "-..-."}, {'?', "..--.."}, {'@', ".--.-."}, {'!', "...-."}, {'%', ".-..."},
        {'(', "-.--."}, {'*', "...-.-"}, {'+', ".-.-."}, {'=', "-...-"}, {'_', ".-.-"},
    };
    int coded = 0;
    for (const auto& row : table) {
        const QString s(QChar::fromLatin1(row.ch));
        SCOPED_TRACE(row.ch);
        EXPECT_EQ(Morse::GetMorse(s), encode(row.elements));
        // The way back works only if no two characters share a code.
        EXPECT_EQ(Morse::GetChar(Morse::GetMorse(s)), s);
        ++coded;
    }
    EXPECT_EQ(coded, 49);
    // Nothing else between 32 and 95 but the space has a code.
    int withCode = 0;
    // These 64 characters are the span of the character table. Lower case, "|" and "~" lie above
    // 95, so their codes do not add to the count.
    for (int c = 32; c <= 95; ++c)
        withCode += Morse::GetMorse(QString(QChar(c))) != 0;
    EXPECT_EQ(withCode, 50);
    EXPECT_EQ(Morse::s_rgbCharToMorse.size(), 64u);
    EXPECT_EQ(Morse::s_rgcMorseToChar.size(), 120);
}

TEST_F(MorseTables, SpecialCharactersAndCase)
{
    EXPECT_EQ(Morse::GetMorse("a"), 0x06);
    EXPECT_EQ(Morse::GetMorse("A"), 0x06);
    EXPECT_EQ(Morse::GetMorse(" "), 0x80);
    EXPECT_EQ(Morse::GetMorse("~"), 0x85);
    EXPECT_EQ(Morse::GetMorse("|"), 0x1C);
    EXPECT_EQ(Morse::GetMorse("~~"), 0); // whole-text tests only
    EXPECT_EQ(Morse::GetMorse("ab"), 0x06);
    // "#", ":" and "[" lie inside the table's span but have no code; the others fall outside it
    // or, for the last, hold no character.
    for (const QString& bad : {QString("#"), QString(":"), QString("["), QString("`"),
                               QString("{"), QString("\t"), QString(QChar(0xE9)), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(Morse::GetMorse(bad), 0);
        EXPECT_FALSE(Morse::IsValidChar(bad));
    }
}

TEST_F(MorseTables, CodesWithoutCharacterReadAsSpace)
{
    // 0x17 is a well-formed "---." that no character uses, while 0x78 is 120, the first value past
    // the end of the 120-entry table.
    for (int code : {0x00, 0x01, 0x17, 0x80, 0x81, 0xCC, 0x78, 0x7F})
        EXPECT_EQ(Morse::GetChar(quint8(code)), " ") << code;
    EXPECT_EQ(Morse::GetChar(0x73), ",");
    EXPECT_EQ(Morse::GetChar(0x1C), "|");
    EXPECT_EQ(Morse::GetChar(0x85), "~");
}

TEST_F(MorseTables, StoredBytesAndCleansing)
{
    // The 0x06 after the end mark 0xCC would read as "A" if decoding ran on.
    const QByteArray hello("\x10\x02\x12\x12\x0F\xCC\x06", 7);
    EXPECT_EQ(Morse::MorseToCString(hello, 6), "HELLO");
    QByteArray erased = hello;
    // 0xFF in place of the mark ends the text too.
    erased[5] = char(0xFF);
    EXPECT_EQ(Morse::MorseToCString(erased, 6), "HELLO");
    EXPECT_EQ(Morse::MorseToCString(QByteArray("\x06\x80\x85\x1C", 4), 3), "A ~|");
    // The second argument is the last index to read, not a length: 1 takes bytes 0 and 1.
    EXPECT_EQ(Morse::MorseToCString(QByteArray("\x06\x06\x06", 3), 1), "AA");

    // Characters without a code are dropped, not replaced, and the rest are upper-cased.
    EXPECT_EQ(Morse::CleanseText("cq de #1!"), "CQ DE 1!");
    EXPECT_EQ(Morse::CleanseText("a~b|c"), "A~B|C");
    EXPECT_EQ(Morse::CleanseText(""), "");
}

TEST_F(MorseTables, FillingTwiceKeepsOneTable)
{
    // SetUp has already filled the tables, so appending instead of replacing would show as a size
    // above 64.
    Morse::InitTables();
    EXPECT_EQ(Morse::s_rgbCharToMorse.size(), 64u);
    EXPECT_EQ(Morse::GetMorse("Z"), 0x13);
}
} // namespace
