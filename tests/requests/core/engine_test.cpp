// The request engine step by step, with a timer fired by hand and a scripted
// radio: gets, sets, verifies and restores with their retries and failures,
// EEPROM byte reads and verified writes, the span and count rules, the
// results handed back, the radio held for a whole request, a lost link
// and the feed of replies.
#include "EngineKit.h"

#include "base/App.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"

using namespace asyncCommand;
using namespace enginetest;

namespace {

QByteArray bytesOf(int first, int count)
{
    QByteArray b;
    for (int i = 0; i < count; ++i)
        b += char((first + 37 * i) & 0xFF);
    return b;
}

} // namespace

// --- Get, set, verify, restore ---

TEST_F(EngineTest, GetWithoutAMatchingReplyIsSentSixteenTimesThenFails)
{
    radio.lost = [](const QByteArray&) { return true; };
    ASSERT_TRUE(BeginGet("Get AI", "AI;"));
    EXPECT_EQ(radio.count("AI;"), 1) << "the first get goes out inside Begin";
    EXPECT_TRUE(timer.armed);
    EXPECT_EQ(timer.ms, 200);

    EXPECT_EQ(runToEnd(), 16) << "16 gets, each 200 ms before the next look";
    EXPECT_EQ(radio.count("AI;"), 16);
    EXPECT_EQ(timer.ms, 200);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(m_stateCurrent, Globals::stDone);
    EXPECT_EQ(statusTexts, QStringList{"Unable to read EEPROM. Response ''"});

    QString reply = "untouched";
    EXPECT_FALSE(EndGet(reply));
    EXPECT_EQ(Globals::m_LastError, kErrNoReply);
    EXPECT_EQ(reply, "") << "a failed get hands back the get reply it took: none";
    EXPECT_TRUE(m_fErrorStop) << "the stop flag stays until the next Begin";
    EXPECT_FALSE(m_fRequestInProgress);
}

TEST_F(EngineTest, GetRetriesPastWrongRepliesAndTakesTheFirstThatFits)
{
    int answered = 0;
    radio.fault = [&](const QByteArray& cmd, QByteArray* reply) {
        if (cmd == "Q9;" && answered++ < 3)
            *reply = "?;";
    };
    ASSERT_TRUE(BeginGetQ9());
    EXPECT_EQ(runToEnd(), 4);
    EXPECT_EQ(radio.count("Q9;"), 4);
    QString reply;
    EXPECT_TRUE(EndGetQ9(reply));
    EXPECT_EQ(reply, "Q90;");
    EXPECT_EQ(Globals::m_LastError, 0);
    EXPECT_TRUE(statusTexts.isEmpty());
}

TEST_F(EngineTest, GetSetVerifySendsNothingWhenTheValueIsAlreadySet)
{
    ASSERT_TRUE(BeginGetSetVerifyAutoInfo());
    runToEnd();
    EXPECT_EQ(radio.commands, QList<QByteArray>{"AI;"});
    QString reply = "x";
    EXPECT_TRUE(EndGetSetVerifyAutoInfo(reply));
    EXPECT_EQ(reply, "") << "nothing to put back later";

    // Its restore ends inside Begin, successfully, sending nothing.
    bool insideBegin = true;
    int completionsInsideBegin = -1;
    onComplete = [&] { completionsInsideBegin = insideBegin ? completions : -1; };
    ASSERT_TRUE(BeginRestoreVerifyAutoInfo("Restore AI", reply));
    insideBegin = false;
    EXPECT_EQ(completionsInsideBegin, 2);
    EXPECT_TRUE(EndRestoreVerify());
    EXPECT_EQ(radio.commands, QList<QByteArray>{"AI;"});
}

TEST_F(EngineTest, GetSetVerifyKeepsTheOldValueForTheRestore)
{
    radio.autoInfo = '2';
    QList<int> waits;
    ASSERT_TRUE(BeginGetSetVerifyAutoInfo());
    while (completions == 0) {
        waits << timer.ms;
        ASSERT_TRUE(timer.fire());
    }
    EXPECT_EQ(radio.commands, (QList<QByteArray>{"AI;", "AI0;", "AI;"}));
    EXPECT_EQ(waits, (QList<int>{200, 50, 200})) << "get, post-set wait, verify";
    QString saved;
    EXPECT_TRUE(EndGetSetVerifyAutoInfo(saved));
    EXPECT_EQ(saved, "AI2;");
    EXPECT_EQ(radio.autoInfo, '0');

    radio.commands.clear();
    ASSERT_TRUE(BeginRestoreVerifyAutoInfo("Restore AI", saved));
    runToEnd();
    EXPECT_TRUE(EndRestoreVerify());
    EXPECT_EQ(radio.commands, (QList<QByteArray>{"AI2;", "AI;"}));
    EXPECT_EQ(radio.autoInfo, '2');
}

TEST_F(EngineTest, AFailedGetStopsTheSetOfAGetSetVerify)
{
    radio.autoInfo = '2';
    radio.lost = [](const QByteArray& c) { return c == "AI;"; };
    ASSERT_TRUE(BeginGetSetVerifyAutoInfo());
    runToEnd();
    EXPECT_EQ(radio.count("AI;"), 16);
    EXPECT_EQ(radio.count("AI0;"), 0);
    QString reply = "x";
    EXPECT_FALSE(EndGetSetVerifyAutoInfo(reply));
    EXPECT_EQ(Globals::m_LastError, kErrNoReply);
    EXPECT_EQ(radio.autoInfo, '2');
}

TEST_F(EngineTest, ARestoreWhoseVerifyNeverMatchesSendsItsSetFifteenTimes)
{
    radio.lost = [](const QByteArray& c) { return c == "Q95;"; };
    ASSERT_TRUE(BeginRestoreVerifyQ9("Restore Q9", "Q95;"));
    QList<int> waits;
    while (completions == 0) {
        waits << timer.ms;
        ASSERT_TRUE(timer.fire());
    }
    EXPECT_EQ(radio.count("Q95;"), 15);
    EXPECT_EQ(radio.count("Q9;"), 15);
    EXPECT_EQ(waits.mid(0, 4), (QList<int>{50, 200, 100, 50})) << "set, verify, retry wait, set again";
    EXPECT_FALSE(EndRestoreVerify());
    EXPECT_EQ(Globals::m_LastError, kErrVerify);
    EXPECT_EQ(statusTexts, QStringList{"Unable to read EEPROM. Response 'Q90;'"});
}

TEST_F(EngineTest, SetsGoOutAndEndAfterThePostSetWait)
{
    ASSERT_TRUE(BeginSetTextToTerminal());
    EXPECT_EQ(timer.ms, 50);
    EXPECT_EQ(runToEnd(), 1);
    EXPECT_TRUE(EndSet());
    ASSERT_TRUE(BeginSet("Set Q9", "ignored;", PromIO::GetQ9HCommand()));
    runToEnd();
    EXPECT_TRUE(EndSet());
    EXPECT_EQ(radio.commands, (QList<QByteArray>{"TT0;", "Q9H;"}));
    EXPECT_EQ(radio.commandSet, 'H');
}

// --- Begin and End rules ---

TEST_F(EngineTest, OneRequestAtATimeAndEndWaitsForTheEnd)
{
    Globals::m_LastError = 77;
    Globals::m_pbBuffer[0] = char(0x5A);
    ASSERT_TRUE(BeginGet("Get AI", "AI;"));
    EXPECT_FALSE(BeginGet("Get Q9", "Q9;"));
    EXPECT_FALSE(BeginSetTextToTerminal());
    EXPECT_EQ(Globals::m_LastError, 77) << "the other families record nothing";
    EXPECT_FALSE(BeginGetProm("Read", 4, 250, 1));
    EXPECT_EQ(Globals::m_LastError, 0xE2000001);
    Globals::m_LastError = 77;
    EXPECT_FALSE(BeginSetVerifyProm("Write", 4, 250, 0x11));
    EXPECT_EQ(Globals::m_LastError, kErrBusy);
    Globals::m_LastError = 77;
    EXPECT_FALSE(BeginGetPromRange("Read", 9, 131, 250, 1));
    EXPECT_EQ(Globals::m_LastError, kErrBusy) << "busy wins over a bad span";
    EXPECT_EQ(quint8(Globals::m_pbBuffer[0]), 0x5A) << "a refused write leaves the buffer alone";
    EXPECT_EQ(radio.commands, QList<QByteArray>{"AI;"});

    QString reply = "before";
    EXPECT_FALSE(EndGet(reply));
    EXPECT_EQ(Globals::m_LastError, 0xE2000002);
    EXPECT_EQ(reply, "before");
    EXPECT_TRUE(m_fRequestInProgress) << "an early End leaves the request running";

    runToEnd();
    EXPECT_TRUE(EndGet(reply));
    EXPECT_EQ(reply, "AI0;");
    QString again;
    EXPECT_TRUE(EndGet(again)) << "a second End answers the same";
    EXPECT_EQ(again, "AI0;");
    EXPECT_EQ(completions, 1);
}

// --- EEPROM bytes ---

TEST_F(EngineTest, ARangeReadFillsTheBufferOneCommandPerByte)
{
    radio.setByte(4, 248, 0xCC);
    radio.setByte(4, 249, 0x1B);
    radio.setByte(4, 250, 0x15);
    ASSERT_TRUE(BeginGetPromRange("Read", 3, 4, 248, 1));
    EXPECT_EQ(runToEnd(), 3);
    EXPECT_EQ(radio.commands, (QList<QByteArray>{"LDPR004.248;", "LDPR004.249;", "LDPR004.250;"}));
    EXPECT_TRUE(EndGetPromRange());
    EXPECT_EQ(Globals::m_pbBuffer.left(3), QByteArray("\xCC\x1B\x15"));
    EXPECT_EQ(m_offsetCurrent, 251);
    EXPECT_EQ(m_stateCurrent, Globals::stDone);
}

TEST_F(EngineTest, ByteReadsRetryLostAndWrongRepliesThenFailWhereTheyStop)
{
    radio.setByte(4, 10, 1);
    radio.setByte(4, 11, 2);
    int lost11 = 0, wrong12 = 0;
    radio.fault = [&](const QByteArray& cmd, QByteArray* reply) {
        if (cmd == "LDPR004.011;" && lost11++ < 2)
            *reply = {};
        if (cmd == "LDPR004.012;")
            *reply = wrong12++ % 2 ? QByteArray("LDPR004.013.009;") : QByteArray("LDPR004.012.9;");
    };
    Globals::m_pbBuffer[2] = char(0x77);
    ASSERT_TRUE(BeginGetPromRange("Read", 4, 4, 10, 1));
    runToEnd();
    EXPECT_EQ(radio.count("LDPR004.010;"), 1);
    EXPECT_EQ(radio.count("LDPR004.011;"), 3);
    EXPECT_EQ(radio.count("LDPR004.012;"), 15) << "a byte read is tried 15 times";
    EXPECT_EQ(radio.count("LDPR004.013;"), 0);
    EXPECT_FALSE(EndGetPromRange());
    EXPECT_EQ(Globals::m_LastError, kErrNoReply);
    EXPECT_EQ(m_offsetCurrent, 12) << "the address of the failing byte";
    EXPECT_EQ(Globals::m_pbBuffer.left(3), QByteArray("\x01\x02\x77"));
    EXPECT_EQ(statusTexts, QStringList{"Unable to read EEPROM. Response 'LDPR004.012.9;'"});
}

// A byte needs readsRequired equal replies in a row, counted afresh for every
// byte: a byte that holds the same value as the one before it is read twice too.
TEST_F(EngineTest, RequiredReadsAreCountedAfreshForEachByte)
{
    radio.setByte(117, 8, 'A');
    radio.setByte(117, 9, 'A');
    radio.setByte(117, 10, 'B');
    QList<QByteArray> first10 = {"LDPR117.010.001;", "LDPR117.010.002;"};
    radio.fault = [&](const QByteArray& cmd, QByteArray* reply) {
        if (cmd == "LDPR117.010;" && !first10.isEmpty())
            *reply = first10.takeFirst();
    };
    ASSERT_TRUE(BeginGetPromRange("Read", 3, 117, 8, 2));
    runToEnd();
    EXPECT_TRUE(EndGetPromRange());
    EXPECT_EQ(radio.count("LDPR117.008;"), 2);
    EXPECT_EQ(radio.count("LDPR117.009;"), 2) << "the run of the byte before counts for nothing";
    EXPECT_EQ(radio.count("LDPR117.010;"), 4) << "1, 2 (run restarts), B, B";
    EXPECT_EQ(Globals::m_pbBuffer.left(3), QByteArray("AAB"));
    EXPECT_TRUE(statusTexts.isEmpty());
}

TEST_F(EngineTest, ARangeWriteIsReadBackByteForByte)
{
    fillBuffer("\x15\x1B\xCC");
    ASSERT_TRUE(BeginSetVerifyPromRange("Write", 3, 4, 248));
    EXPECT_EQ(radio.commands, (QList<QByteArray>{"LDPW004.248.021;", "LDPR004.248;"}))
        << "the write goes out with its read-back at once";
    runToEnd();
    EXPECT_EQ(radio.commands,
              (QList<QByteArray>{"LDPW004.248.021;", "LDPR004.248;", "LDPW004.249.027;",
                                 "LDPR004.249;", "LDPW004.250.204;", "LDPR004.250;"}));
    QString reply;
    EXPECT_TRUE(EndSetVerifyPromRange(reply));
    EXPECT_EQ(reply, "LDPR004.250.204;") << "the last reply received";
    EXPECT_EQ(radio.eeprom.mid(4 * 256 + 248, 3), QByteArray("\x15\x1B\xCC"));
}

TEST_F(EngineTest, AWriteTheRadioDoesNotKeepIsRetriedThenFails)
{
    radio.ignoreWrites = true;
    radio.setByte(5, 0, 9);
    QList<int> waits;
    ASSERT_TRUE(BeginSetVerifyProm("Write", 5, 0, 0x42));
    while (completions == 0) {
        waits << timer.ms;
        ASSERT_TRUE(timer.fire());
    }
    EXPECT_EQ(radio.count("LDPW005.000.066;"), 15);
    EXPECT_EQ(radio.count("LDPR005.000;"), 15);
    EXPECT_EQ(waits.mid(0, 3), (QList<int>{200, 100, 200})) << "read-back, retry wait, read-back";
    QString reply;
    EXPECT_FALSE(EndSetVerifyProm(reply));
    EXPECT_EQ(Globals::m_LastError, kErrVerify);
    EXPECT_EQ(reply, "LDPR005.000.009;");
    EXPECT_EQ(m_offsetCurrent, 0);
}

// A read-back that came late confirms the byte when it is rewritten: the
// confirmation is already the current reply, and no second read-back is sent.
TEST_F(EngineTest, ALateReadBackConfirmsTheRewrittenByte)
{
    radio.fault = [](const QByteArray& cmd, QByteArray* reply) {
        if (cmd == "LDPR004.250;")
            *reply = {};
    };
    ASSERT_TRUE(BeginSetVerifyProm("Write", 4, 250, 204));
    ASSERT_TRUE(timer.fire()); // no read-back reply: the byte is written again after Retry
    EXPECT_EQ(timer.ms, 100);
    radio.pending += "LDPR004.250.204;";
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(radio.count("LDPW004.250.204;"), 2);
    EXPECT_EQ(radio.count("LDPR004.250;"), 1);
    QString reply;
    EXPECT_TRUE(EndSetVerifyProm(reply));
}

// A whole bank is 256 bytes: moved in full, never "done" with nothing moved.
TEST_F(EngineTest, AWholeBankIsReadAndWrittenInFull)
{
    const QByteArray bank = bytesOf(3, 256);
    radio.eeprom.replace(4 * 256, 256, bank);
    ASSERT_TRUE(BeginGetPromRange("Read bank", 256, 4, 0, 1));
    EXPECT_EQ(runToEnd(), 256);
    EXPECT_TRUE(EndGetPromRange());
    EXPECT_EQ(Globals::m_pbBuffer.left(256), bank);
    EXPECT_EQ(m_offsetCurrent, 256);

    radio.commands.clear();
    const QByteArray out = bytesOf(11, 256);
    fillBuffer(out);
    ASSERT_TRUE(BeginSetVerifyPromRange("Write bank", 256, 77, 0));
    runToEnd();
    QString reply;
    EXPECT_TRUE(EndSetVerifyPromRange(reply));
    EXPECT_EQ(radio.eeprom.mid(77 * 256, 256), out);
    EXPECT_EQ(radio.commands.size(), 512);
}

TEST_F(EngineTest, AnEmptySpanEndsInsideBegin)
{
    ASSERT_TRUE(BeginGetPromRange("Read nothing", 0, 4, 10, 1));
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(timer.armed);
    EXPECT_TRUE(EndGetPromRange());
    ASSERT_TRUE(BeginSetVerifyPromRange("Write nothing", 0, 4, 10));
    EXPECT_EQ(completions, 2);
    EXPECT_TRUE(EndGetPromRange());
    EXPECT_TRUE(radio.commands.isEmpty());
}

// The span and count rules: one range of the table must hold every byte of
// the span; anything else is refused before a command goes out, with
// 0xE200000A, the shared buffer untouched.
TEST_F(EngineTest, SpanAndCountRules)
{
    const struct {
        qint64 bank;
        int address;
        qint64 count;
        bool valid;
    } spans[] = {
        {4, 0, 256, true},     // a whole bank
        {4, 0, 257, false},    // more than a bank
        {4, 255, 1, true},
        {4, 255, 2, false},    // runs past address 255
        {4, 10, 0, true},      // nothing, at a valid address
        {12, 0, 0, false},     // nothing, at an invalid address
        {4, 0, -1, false},     // a negative count
        {4, -1, 1, false},
        {4, 256, 1, false},
        {0, 251, 1, true},     // bank 0 ends at 251
        {0, 250, 3, false},
        {3, 0, 254, true},     // bank 3 ends at 253
        {3, 0, 255, false},
        {131, 224, 23, true},  // the whole banner
        {131, 224, 24, false}, // into the gap
        {131, 224, 28, false}, // both ends valid, the gap 247-249 inside
        {131, 246, 5, false},  // the banner's end to the serial number: gap inside
        {131, 250, 2, true},   // the serial number
        {131, 250, 10, false}, // last address 259
        {131, 248, 1, false},  // in the gap
        {50, 0, 1, false},     // a bank in no range
        {117, 8, 120, true},
        {120, 128, 128, true},
    };
    for (const auto& s : spans) {
        SCOPED_TRACE(testing::Message() << s.bank << "." << s.address << " x " << s.count);
        EXPECT_EQ(IsValidAddressRangeRead(s.bank, s.address, s.count), s.valid);
        EXPECT_EQ(IsValidAddressRangeWrite(s.bank, s.address, s.count), s.valid);
        if (s.valid)
            continue;
        radio.commands.clear();
        completions = 0;
        Globals::m_pbBuffer[0] = char(0xA5);
        Globals::m_LastError = 0;
        EXPECT_FALSE(BeginGetPromRange("Read", s.count, s.bank, s.address, 1));
        EXPECT_EQ(Globals::m_LastError, 0xE200000A);
        Globals::m_LastError = 0;
        EXPECT_FALSE(BeginSetVerifyPromRange("Write", s.count, s.bank, s.address));
        EXPECT_EQ(Globals::m_LastError, kErrBadRange);
        if (s.count == 1) {
            Globals::m_LastError = 0;
            EXPECT_FALSE(BeginSetVerifyProm("Write", s.bank, s.address, 0x11));
            EXPECT_EQ(Globals::m_LastError, kErrBadRange);
        }
        EXPECT_EQ(quint8(Globals::m_pbBuffer[0]), 0xA5);
        EXPECT_TRUE(radio.commands.isEmpty());
        EXPECT_EQ(completions, 0);
        EXPECT_FALSE(m_fRequestInProgress);
    }
}

// --- Chaining from the completion method ---

TEST_F(EngineTest, AClientChainsItsRequestsFromTheCompletionMethod)
{
    radio.autoInfo = '1';
    QStringList log;
    int step = 0;
    QString savedAI, savedQ9;
    onComplete = [&] {
        QString r;
        switch (step++) {
        case 0:
            log << QString("TT %1").arg(EndSet());
            log << QString("begin %1").arg(BeginGetSetVerifyAutoInfo());
            break;
        case 1:
            log << QString("AI %1").arg(EndGetSetVerifyAutoInfo(savedAI));
            log << QString("begin %1").arg(BeginGetQ9());
            break;
        case 2:
            log << QString("Q9 %1").arg(EndGetQ9(savedQ9));
            log << QString("begin %1").arg(BeginSet("Set Q9", "", PromIO::GetQ9HCommand()));
            break;
        case 3:
            log << QString("Q9H %1").arg(EndSet());
            log << QString("begin %1").arg(BeginGetProm("Read", 4, 250, 1));
            break;
        default:
            log << QString("byte %1").arg(EndGetProm());
        }
    };
    radio.setByte(4, 250, 0xCC);
    ASSERT_TRUE(BeginSetTextToTerminal());
    runToEnd(1000);
    while (step < 5 && timer.fire()) {
    }
    EXPECT_EQ(log, (QStringList{"TT 1", "begin 1", "AI 1", "begin 1", "Q9 1", "begin 1", "Q9H 1",
                                "begin 1", "byte 1"}));
    EXPECT_EQ(savedAI, "AI1;");
    EXPECT_EQ(savedQ9, "Q90;");
    EXPECT_EQ(quint8(Globals::m_pbBuffer[0]), 0xCC);
    EXPECT_EQ(radio.commands, (QList<QByteArray>{"TT0;", "AI;", "AI0;", "AI;", "Q9;", "Q9H;",
                                                  "LDPR004.250;"}));
    EXPECT_EQ(completions, 5);
}

// --- The feed of replies and the radio-busy guard ---

// A request holds the radio from its first command to its end, across the
// turns between a command and its reply: a poller that wants the radio
// meanwhile (another window's exchange) is turned away, so it can neither
// write into the exchange nor take its reply. An operation that takes the
// radio meanwhile has the reply in flight taken in first; the request's
// turns wait until it has ended and then go on with that reply. Chained
// requests hold the radio each in turn; the end gives it back.
TEST_F(EngineTest, ARequestHoldsTheRadioFromItsFirstCommandToItsEnd)
{
    auto pollRefused = [] {
        RadioBusy::Hold poll;
        return !poll.take(QStringLiteral("poll"));
    };
    QStringList heldAtCompletion;
    QString firstReply;
    onComplete = [&] {
        heldAtCompletion << QString::number(RadioBusy::isBusy());
        if (completions == 1) {
            EndGet(firstReply);
            BeginGetProm("Read byte", 4, 250, 1);
        }
    };
    radio.setByte(4, 250, 0x5C);
    ASSERT_TRUE(BeginGet("Get AI", "AI;"));
    EXPECT_EQ(radio.commands, QList<QByteArray>{"AI;"});
    EXPECT_EQ(RadioBusy::holder(), "Get AI");
    EXPECT_TRUE(pollRefused());
    {
        RadioBusy::Guard operation(QStringLiteral("Save ZN7 Configuration"));
        ASSERT_TRUE(operation.acquired());
        EXPECT_TRUE(radio.pending.isEmpty()) << "the reply in flight was taken in";
        radio.pending = "ER83FA02..;"; // the operation's own reply, which it reads
        App::PumpScope itsWait;
        ASSERT_TRUE(timer.fire());
        EXPECT_EQ(completions, 0) << "no turn inside the operation";
        EXPECT_EQ(timer.ms, kBusyRetryMs);
        radio.pending.clear();
    }
    ASSERT_TRUE(timer.fire()); // the reply taken in before; the byte read begins
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(firstReply, "AI0;");
    EXPECT_EQ(RadioBusy::holder(), "Read byte");
    EXPECT_TRUE(pollRefused());
    runToEnd();
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(quint8(Globals::m_pbBuffer[0]), 0x5C);
    EXPECT_EQ(heldAtCompletion, (QStringList{"0", "0"})) << "given back before the client hears";
    EXPECT_EQ(radio.commands, (QList<QByteArray>{"AI;", "LDPR004.250;"}));
    EXPECT_FALSE(RadioBusy::isBusy());
    RadioBusy::Hold after;
    EXPECT_TRUE(after.take(QStringLiteral("poll")));
}

// The link lost under a request ends it at its next turn, whatever it was
// doing (a restore too: nothing can be put back), with the failure of the
// step it was at and the lost link in the status label in place of a
// reply the radio never sent; the radio is given back.
TEST_F(EngineTest, ALostLinkEndsTheRequestAtItsNextTurn)
{
    struct Case {
        const char* name;
        std::function<bool()> begin;
        int turnsBefore;  // turns that run before the link goes
        qint64 code;
    };
    const Case cases[] = {
        {"get", [] { return BeginGet("Get AI", "AI;"); }, 0, kErrNoReply},
        {"get-set-verify", [] { return BeginGetSetVerifyAutoInfo(); }, 0, kErrNoReply},
        {"set-verify", [] { return BeginGetSetVerifyAutoInfo(); }, 1, kErrVerify},
        {"range read", [] { return BeginGetPromRange("Read", 6, 4, 0, 1); }, 3, kErrNoReply},
        {"range write", [] { return BeginSetVerifyPromRange("Write", 6, 4, 0); }, 3, kErrVerify},
        {"restore", [] { return BeginRestoreVerifyQ9("Restore Q9", "Q9H;"); }, 0, kErrVerify},
        {"down at the begin", [] { return BeginSetVerifyPromRange("Write", 6, 4, 0); }, -1,
         kErrVerify},
    };
    radio.autoInfo = '1';
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        completions = 0;
        statusTexts.clear();
        radio.down = c.turnsBefore < 0;
        ASSERT_TRUE(c.begin());
        for (int i = 0; i < c.turnsBefore; ++i)
            ASSERT_TRUE(timer.fire());
        radio.down = true;
        const int sent = int(radio.commands.size());
        if (completions == 0)
            ASSERT_TRUE(timer.fire());
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(radio.commands.size(), sent) << "nothing more sent";
        EXPECT_FALSE(timer.armed);
        EXPECT_FALSE(RadioBusy::isBusy());
        EXPECT_FALSE(EndCancel());
        EXPECT_EQ(Globals::m_LastError, c.code);
        EXPECT_EQ(statusTexts, QStringList{LinkState::lostStatus()});
    }
    EXPECT_TRUE(LinkState::lostStatus().contains("Link to the ZN7 lost"));
}

// Input that waits when a request begins is no reply of it: a stale "AI2;"
// must not pass for the answer to the new get.
TEST_F(EngineTest, StaleInputIsDiscardedWhenARequestBegins)
{
    radio.pending = "AI2;";
    ASSERT_TRUE(BeginGetSetVerifyAutoInfo());
    runToEnd();
    QString reply = "x";
    EXPECT_TRUE(EndGetSetVerifyAutoInfo(reply));
    EXPECT_EQ(reply, "") << "the radio's own answer, AI0;, was taken";
    EXPECT_EQ(radio.commands, QList<QByteArray>{"AI;"});

    // Begun from a handler inside another operation's wait: the first steps
    // wait for the radio, then the same holds.
    radio.commands.clear();
    completions = 0;
    {
        RadioBusy::Guard other(QStringLiteral("Other operation"));
        App::PumpScope itsWait;
        ASSERT_TRUE(BeginGetSetVerifyAutoInfo());
        EXPECT_TRUE(radio.commands.isEmpty());
        EXPECT_EQ(timer.ms, kBusyRetryMs);
        radio.pending = "AI2;";
    }
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(radio.commands, QList<QByteArray>{"AI;"});
    runToEnd();
    EXPECT_TRUE(EndGetSetVerifyAutoInfo(reply));
    EXPECT_EQ(reply, "");
}

TEST_F(EngineTest, RepliesAreTakenWholeTheLastOneCountingAndBounded)
{
    radio.setByte(4, 250, 204);
    radio.fault = [](const QByteArray&, QByteArray* reply) { *reply = {}; };

    // A reply cut in two is completed on a later turn.
    ASSERT_TRUE(BeginGetProm("Read", 4, 250, 1));
    radio.pending = "LDPR004.2";
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(completions, 0);
    radio.pending = "50.204;";
    ASSERT_TRUE(timer.fire());
    ASSERT_EQ(completions, 1);
    EXPECT_TRUE(EndGetProm());
    EXPECT_EQ(quint8(Globals::m_pbBuffer[0]), 204);

    // Only an answer of the command's kind is its reply, the first one; what
    // else comes in the same turn goes beside it.
    ASSERT_TRUE(BeginGetProm("Read", 4, 250, 1));
    radio.pending = "AI0;LDPR004.251.009;LDPR004.250.001;LDPR004.250.002;";
    ASSERT_TRUE(timer.fire());
    ASSERT_EQ(completions, 2);
    EXPECT_TRUE(EndGetProm());
    EXPECT_EQ(quint8(Globals::m_pbBuffer[0]), 1);

    // A refusal is its reply too: the byte is read again.
    ASSERT_TRUE(BeginGetProm("Read", 4, 250, 1));
    radio.pending = "?;LDPR004.250.003;";
    ASSERT_TRUE(timer.fire());
    EXPECT_EQ(completions, 2);
    radio.pending = "LDPR004.250.004;";
    ASSERT_TRUE(timer.fire());
    ASSERT_EQ(completions, 3);
    EXPECT_TRUE(EndGetProm());
    EXPECT_EQ(quint8(Globals::m_pbBuffer[0]), 4);

    // A flood without ";" is held only to the longest reply.
    ASSERT_TRUE(BeginGetProm("Read", 4, 250, 1));
    radio.pending = QByteArray(200000, 'x') + ';';
    while (completions == 3 && timer.fire())
        EXPECT_LE(m_strCurrentResponse.size(), kMaxReply);
    EXPECT_FALSE(EndGetProm());
    ASSERT_EQ(statusTexts.size(), 1);
    EXPECT_LE(statusTexts[0].size(), kMaxReply + 40);
}

TEST_F(EngineTest, TraceLinesGoToTheActivityLogInDebugMode)
{
    QStringList lines;
    Globals::StatusSink sink;
    sink.appendLine = [&] { lines << Globals::m_StatusMsg; };
    Globals::setStatusSink(sink);
    m_debugmode = true;
    int wrong = 0;
    radio.fault = [&](const QByteArray& cmd, QByteArray* reply) {
        if (cmd == "LDPR004.250;" && wrong++ == 0)
            *reply = "?;";
    };
    ASSERT_TRUE(BeginSetVerifyProm("Write byte", 4, 250, 7));
    runToEnd();
    EXPECT_EQ(lines, (QStringList{"Send 'LDPW004.250.007;'", "Write byte: Retry after response '?;'",
                                  "Send 'LDPW004.250.007;'"}));
    Globals::clearStatusSink();
}
