// The terminal's character rules: the permitted-character table as a whole,
// what each mode makes of typed text, bracket macros, prosigns, the chunk
// size of flow control, the "KY" command bytes and the 32-bit time base.
#include "terminal/core/Terminal.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace Terminal;

namespace {

TEST(CharacterTable, EveryCodeInExactlyOneGroup)
{
    // A guard value one past the last ASCII code: if filling the table writes beyond 127, the
    // check after the loop fails.
    m_abPermittedChars[128] = 0xAB; // never written
    InitializePermittedCharacters();
    // The groups as the radio's keyboard rules list them.
    QSet<int> all, rttyPsk, cwPsk, pskOnly;
    for (int c : QByteArray(" !(+,-./=?ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"))
        all.insert(c);
    all.insert(127);
    for (int c : std::initializer_list<int>{7, 10, '#', '$', '&', '\'', ')', ':'})
        rttyPsk.insert(c);
    for (int c : std::initializer_list<int>{'%', '*', '@', '_'})
        cwPsk.insert(c);
    for (int c : std::initializer_list<int>{1, 2, 3, 4, 5, 6, 8, 9, 11, 12, '"', '<', '>', '[', '\\', ']', '^', '`', '{', '|',
                  '}', '~'})
        pskOnly.insert(c);
    for (int c = 14; c <= 31; ++c)
        pskOnly.insert(c);
    for (int code = 0; code < 128; ++code) {
        // The values are sums of one bit per mode: 1 CW, 2 RTTY, 4 PSK. So '#', for RTTY and PSK,
        // is 6 and '@', for CW and PSK, is 5. 13 and ';' have a bit of their own and no mode bit;
        // code 0, in no set, stays 0.
        int expected = 0;
        if (all.contains(code)) expected = 7;
        else if (rttyPsk.contains(code)) expected = 6;
        else if (cwPsk.contains(code)) expected = 5;
        else if (pskOnly.contains(code)) expected = 4;
        else if (code == 13) expected = 16;
        else if (code == ';') expected = 32;
        EXPECT_EQ(m_abPermittedChars[size_t(code)], expected) << "code " << code;
    }
    EXPECT_EQ(m_abPermittedChars[128], 0xAB);
}

TEST(CharacterRules, WhatEachModeSends)
{
    InitializePermittedCharacters();
    const QString cr("\r"), lf("\n");
    // Codes 128 to 255 go by their low seven bits: 233 is 0x80 + 'i' and passes unchanged, while
    // 0x80 + ';' becomes a comma as ';' does. A character the mode lacks is dropped, so "^_" is
    // "_" in CW and empty in RTTY.
    const struct {
        QString typed;
        QString cw, rtty, psk;
    } rows[] = {
        {";", ",", ",", ","},                        // never a command end
        {cr, " ", "\r\n", lf},                       // the mode's line end
        {lf, "", lf, lf},
        {"@", "@", "", "@"},
        {"\"", "", "", "\""},
        {"^_", "_", "", "^_"},
        {QString(QChar(0)), "", "", ""},
        {QString(QChar(127)), QString(QChar(127)), QString(QChar(127)), QString(QChar(127))},
        {QString(QChar(233)), QString(QChar(233)), QString(QChar(233)), QString(QChar(233))}, // as "i"
        {QString(QChar(0x80 + ';')), ",", ",", ","},
        {QString(QChar(0x20AC)), "", "", ""},        // cannot travel as one byte
        {"CQ de #1", "CQ de 1", "CQ de #1", "CQ de #1"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(SubstituteCharacters(r.typed, CW), r.cw) << r.typed.toStdString();
        EXPECT_EQ(SubstituteCharacters(r.typed, RTTY), r.rtty) << r.typed.toStdString();
        EXPECT_EQ(SubstituteCharacters(r.typed, PSK31), r.psk) << r.typed.toStdString();
        EXPECT_EQ(SubstituteCharacters(r.typed, DataMode(7)), r.psk); // any other value
    }
}

// Taking [TXON] out of "[TX[TXON]ON]x" leaves "[TXON]x", so one pass over the text is not enough.
// "[CR[NL]LF]" stays broken, since the \r put in for [NL] keeps its halves apart.
TEST(CharacterRules, BracketMacrosEveryOneAndProsigns)
{
    // No macro is ever left in the text to go on the air as letters.
    const struct {
        const char* memory;
        const char* text;
        bool off, on;
    } rows[] = {
        {"CQ [CRLF]DE[CRLF] X", "CQ \rDE\r X", false, false},
        {"[txon]HI[NL]", "HI\r", false, true},
        {"[NL]1[nl]2[Crlf]3[NL]", "\r1\r2\r3\r", false, false},
        {"A[TXOFF]B[TXOFF]", "AB", true, false},
        {"[TXON]A[TXOFF][TXON]B[TXOFF]", "AB", true, true},
        {"[TXOFF][TXON]", "", true, true},
        // Removing one brings another together.
        {"[TX[TXON]ON]x", "x", false, true},
        {"[TXO[TXON]FF]y", "y", true, true},
        {"[CR[NL]LF]", "[CR\rLF]", false, false},
        {"plain [TX ON]", "plain [TX ON]", false, false},
    };
    for (const auto& r : rows) {
        // The flags are globals, so a true left by the row before would hide what this text sets.
        m_fTxOff = m_fTxOn = false;
        EXPECT_EQ(ReplaceBracketMacros(r.memory), QString(r.text)) << r.memory;
        EXPECT_EQ(m_fTxOff, r.off) << r.memory;
        EXPECT_EQ(m_fTxOn, r.on) << r.memory;
    }
    // Seven signs become two letters each, from '_' as AA to '!' as VE; the x passes as it is.
    EXPECT_EQ(ReplaceProsigns("_+%=(*!x"), "AAARASBTKNSKVEx");
}

TEST(Sending, ChunksFollowTheUnconfirmedEcho)
{
    // Up to two unconfirmed characters come off a chunk of six, so "AB" leaves 4; at three the
    // size drops straight to 0, not 3.
    const struct { const char* echo; int chunk; } rows[] = {
        {"", 6}, {"A", 5}, {"AB", 4}, {"ABC", 0}, {"ABCDEFG", 0},
    };
    for (const auto& r : rows) {
        m_strInput = r.echo;
        EXPECT_EQ(ChunkSize(), r.chunk) << r.echo;
    }
    EXPECT_EQ(KyCommand("CQ"), QByteArray("KY CQ;"));
    EXPECT_EQ(KyCommand(Filler()), QByteArray("KY  \x7f;"));
    EXPECT_EQ(KyCommand(EndOfTransmission()), QByteArray("KY \x04;"));
}

TEST(TimeBase, ElapsedAcrossTheWrap)
{
    // Now() counts milliseconds in 32 bits. The stamp is 2^32 - 296; one second later the count
    // has wrapped to 704, and modulo 2^32 the difference is still 704 + 296 = 1000.
    quint64 us = (quint64(1) << 32) * 1000 - 296000; // 296 ms before the count wraps
    setMicrosecondClock([&] { return us; });
    const quint32 stamp = Now();
    EXPECT_EQ(stamp, 0xFFFFFFFFu - 295);
    us = (quint64(1) << 32) * 1000 + 704000;
    EXPECT_EQ(Now(), 704u);
    EXPECT_EQ(ElapsedTicks(stamp), 1000u);
    // The clock lambda refers to the local us, so it has to be taken out before the test returns.
    setMicrosecondClock(nullptr);
    const quint32 a = Now();
    EXPECT_GE(ElapsedTicks(a), 0u);
}

TEST(State, FreshStartKeepsTextsAndStamps)
{
    // Values other than empty, zero and false, so that a reset shows on what must be kept as well
    // as on what must be cleared.
    m_strInput = "KEEP";
    m_cpInputUnsent = 4;
    m_fTransmitAllowed = m_fDiagnosticSpew = m_fCharsSentAfterEot = true;
    m_fTxOff = m_fCommunicating = true;
    m_dwIdleTimeout = 1234;
    // Has to be read before InitializeTerminal(), which turns the echo colour green.
    EXPECT_EQ(m_charFormatEcho, kBlack); // black until the first start
    InitializeTerminal();
    EXPECT_FALSE(m_fTransmitAllowed || m_fDiagnosticSpew || m_fCharsSentAfterEot);
    EXPECT_TRUE(m_fTxOff && m_fCommunicating);
    EXPECT_EQ(m_strInput, "KEEP");
    EXPECT_EQ(m_cpInputUnsent, 4);
    EXPECT_EQ(m_dwIdleTimeout, 1234u);
    EXPECT_EQ(m_charFormatNormal, kBlack);
    EXPECT_EQ(m_charFormatEcho, 0xFF009900u);
    EXPECT_EQ(m_charFormatProtected, 0xFF7F7F7Fu);
}

} // namespace
