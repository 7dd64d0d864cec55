// The request engine against the simulated radio, on its real timer, over
// TCP and over a pty, with the bytes carried instantly and at the wire rate:
// gets, sets and verifies of the radio's modes, EEPROM ranges read and
// written (checked against the radio's own memory), lost and wrong replies,
// writes the radio does not keep, other windows polling the radio while
// requests run, and the link lost in the middle of a request.
#include "requests/core/asyncCommand.h"

#include "link/EepromCommands.h"
#include "link/Exchange.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "support/LinkLoss.h"
#include "support/SimLink.h"
#include "support/TestEnv.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace asyncCommand;
using zn7sim::FaultRule;

namespace {

struct Param {
    Route route;
    bool paced;
};

std::string paramName(const ::testing::TestParamInfo<Param>& info)
{
    return std::string(routeName(info.param.route)) + (info.param.paced ? "Paced" : "Instant");
}

FaultRule rule(FaultRule::Kind kind, const QString& match, int times = -1)
{
    FaultRule r;
    r.kind = kind;
    r.match = match;
    r.times = times;
    return r;
}

struct EngineSim : ::testing::TestWithParam<Param> {
    SimLink link;
    zn7sim::Simulator& sim = link.sim;
    int completions = 0;
    QStringList statusTexts;

    void SetUp() override
    {
        sim.setPacing(GetParam().paced);
        ASSERT_TRUE(link.connect(GetParam().route, 38400));
        SetRequestComplete([this] { ++completions; });
        SetStatusLabel([this](const QString& t) { statusTexts << t; });
        ResetState();
        // Long enough for a reply at the wire rate on a busy machine; the
        // retries cover a stall of well over a second.
        Globals::TimeIntervalNormal = 100;
        Globals::TimeIntervalRetry = 50;
        Globals::TimeIntervalNoResponse = 40;
    }

    // Begins a request and runs the event loop until it has ended.
    bool run(const std::function<bool()>& begin, int boundMs = 60000)
    {
        completions = 0;
        if (!begin())
            return false;
        return TestEnv::waitUntil([this] { return completions > 0; }, boundMs) && completions == 1;
    }
    int sent(const QByteArray& command) const { return int(sim.commands().count(command)); }
    QByteArray bank(int page, int from, int count) const { return sim.eepromRange(page, from, count); }
};

QByteArray pattern(int seed, int count)
{
    QByteArray b;
    for (int i = 0; i < count; ++i)
        b += char((seed + 53 * i) & 0xFF);
    return b;
}

} // namespace

TEST_P(EngineSim, ModesAreNotedSetVerifiedAndPutBack)
{
    link.io.Write(QByteArray("AI2;Q91;"));
    ASSERT_TRUE(TestEnv::waitUntil([&] { return sim.autoInfo() == '2'; }, 3000));

    ASSERT_TRUE(run(BeginSetTextToTerminal));
    EXPECT_TRUE(EndSet());
    ASSERT_TRUE(run(BeginGetSetVerifyAutoInfo));
    QString ai;
    EXPECT_TRUE(EndGetSetVerifyAutoInfo(ai));
    EXPECT_EQ(ai, "AI2;");
    EXPECT_EQ(sim.autoInfo(), '0');
    ASSERT_TRUE(run(BeginGetQ9));
    QString q9;
    EXPECT_TRUE(EndGetQ9(q9));
    EXPECT_EQ(q9, "Q91;");
    ASSERT_TRUE(run([] { return BeginSet("Set Q9", "", PromIO::GetQ9HCommand()); }));
    EXPECT_TRUE(EndSet());
    EXPECT_EQ(sim.commandSet(), 'H');

    ASSERT_TRUE(run([&] { return BeginRestoreVerifyQ9("Restore Q9", q9); }));
    EXPECT_TRUE(EndRestoreVerify());
    ASSERT_TRUE(run([&] { return BeginRestoreVerifyAutoInfo("Restore AI", ai); }));
    EXPECT_TRUE(EndRestoreVerify());
    EXPECT_EQ(sim.commandSet(), '1');
    EXPECT_EQ(sim.autoInfo(), '2');
    EXPECT_EQ(sim.textToTerminal(), '0');
    EXPECT_TRUE(statusTexts.isEmpty());
}

TEST_P(EngineSim, RangesReadAndWrittenAreTheRadiosOwnBytes)
{
    const QByteArray before = pattern(7, 12);
    sim.writeEeprom(117, 8, before);
    ASSERT_TRUE(run([] { return BeginGetPromRange("Read macro", 12, 117, 8, 1); }));
    EXPECT_TRUE(EndGetPromRange());
    EXPECT_EQ(Globals::m_pbBuffer.left(12), before);

    const QByteArray after = pattern(90, 12);
    for (int i = 0; i < after.size(); ++i)
        Globals::m_pbBuffer[i] = after[i];
    const QByteArray all = sim.eeprom();
    ASSERT_TRUE(run([] { return BeginSetVerifyPromRange("Write macro", 12, 117, 8); }));
    QString reply;
    EXPECT_TRUE(EndSetVerifyPromRange(reply));
    EXPECT_EQ(bank(117, 8, 12), after);
    QByteArray expect = all;
    expect.replace(117 * 256 + 8, 12, after);
    EXPECT_EQ(sim.eeprom(), expect) << "no other byte touched";
    // Each byte written; again only where its read-back did not confirm it
    // in time (a simulator answering late on a busy machine), and never
    // without end.
    for (int i = 0; i < 12; ++i) {
        EXPECT_GE(sim.eepromWriteCount(117, 8 + i), 1u) << i;
        EXPECT_LE(sim.eepromWriteCount(117, 8 + i), unsigned(kTries)) << i;
    }
    // The radio's answer to reading back the last byte (bank 117, address
    // 8 + 11, the value 161 that pattern(90, 12) ends with).
    ASSERT_EQ(quint8(after[11]), 161);
    EXPECT_EQ(reply, "LDPR117.019.161;");

    // With the CW memory editor's own intervals, one byte each way.
    Globals::TimeIntervalNormal = 200;
    Globals::TimeIntervalRetry = 100;
    Globals::TimeIntervalNoResponse = 50;
    ASSERT_TRUE(run([] { return BeginSetVerifyProm("Write Terminator", 4, 250, 0xCC); }));
    EXPECT_TRUE(EndSetVerifyProm(reply));
    ASSERT_TRUE(run([] { return BeginGetProm("Read CW Memory byte", 4, 250, 1); }));
    EXPECT_TRUE(EndGetProm());
    EXPECT_EQ(quint8(Globals::m_pbBuffer[0]), 0xCC);
    EXPECT_EQ(bank(4, 250, 1), "\xCC");
}

TEST_P(EngineSim, LostAndWrongRepliesAreRetried)
{
    sim.writeEeprom(5, 0, pattern(1, 4));
    sim.addFault(rule(FaultRule::Drop, "^LDPR005\\.001;$", 2));
    FaultRule wrong = rule(FaultRule::Replace, "^LDPR005\\.002;$", 1);
    wrong.data = "LDPR005.003.000;";
    sim.addFault(wrong);
    ASSERT_TRUE(run([] { return BeginGetPromRange("Read", 4, 5, 0, 1); }));
    EXPECT_TRUE(EndGetPromRange());
    EXPECT_EQ(Globals::m_pbBuffer.left(4), pattern(1, 4));
    // Asked again after each reply lost or wrong; again too where a reply
    // was slower than the request's interval (a busy machine), never more
    // than the tries a byte has.
    const auto triedAfter = [&](const QByteArray& command, int faults) {
        EXPECT_GE(sent(command), faults + 1) << command.toStdString();
        EXPECT_LE(sent(command), kTries) << command.toStdString();
    };
    triedAfter("LDPR005.001;", 2);
    triedAfter("LDPR005.002;", 1);
    for (const FaultRule& r : sim.faults())
        EXPECT_EQ(r.times, 0) << r.match.toStdString(); // every fault met

    // A read-back that shows the old value once: the byte is written again.
    FaultRule stale = rule(FaultRule::Replace, "^LDPR006\\.010;$", 1);
    stale.data = "LDPR006.010.000;";
    sim.addFault(stale);
    ASSERT_TRUE(run([] { return BeginSetVerifyProm("Write", 6, 10, 0x5A); }));
    QString reply;
    EXPECT_TRUE(EndSetVerifyProm(reply));
    EXPECT_EQ(reply, "LDPR006.010.090;");
    triedAfter("LDPW006.010.090;", 1);
    EXPECT_EQ(sim.faults().last().times, 0);
    EXPECT_EQ(bank(6, 10, 1), "\x5A");
    EXPECT_TRUE(statusTexts.isEmpty());
}

TEST_P(EngineSim, ARadioThatNeverAnswersOrNeverKeepsEndsTheRequestWithItsCode)
{
    sim.writeEeprom(7, 20, "\x01\x02\x03");
    sim.addFault(rule(FaultRule::Drop, "^LDPR007\\.021;$"));
    Globals::m_pbBuffer[1] = char(0xEE);
    ASSERT_TRUE(run([] { return BeginGetPromRange("Read", 3, 7, 20, 1); }));
    EXPECT_FALSE(EndGetPromRange());
    EXPECT_EQ(Globals::m_LastError, kErrNoReply);
    EXPECT_EQ(sent("LDPR007.021;"), kTries); // no answer ever begins: each try asks
    EXPECT_EQ(sent("LDPR007.022;"), 0);
    EXPECT_EQ(Globals::m_pbBuffer.left(2), QByteArray("\x01\xEE"));
    EXPECT_EQ(m_offsetCurrent, 21);
    EXPECT_EQ(statusTexts, QStringList{"Unable to read EEPROM. Response ''"});

    statusTexts.clear();
    sim.setIgnoreEepromWrites(true);
    Globals::m_pbBuffer[0] = char(0x99);
    Globals::m_pbBuffer[1] = char(0x98);
    ASSERT_TRUE(run([] { return BeginSetVerifyPromRange("Write", 2, 7, 20); }));
    QString reply;
    EXPECT_FALSE(EndSetVerifyPromRange(reply));
    EXPECT_EQ(Globals::m_LastError, kErrVerify);
    // Written again after each read-back that showed the old value, until
    // the tries are spent; on a busy machine an answer that comes late can
    // spend a try without a write of its own: fewer writes, never more
    // than the tries.
    EXPECT_GT(sent("LDPW007.020.153;"), 1);
    EXPECT_LE(sent("LDPW007.020.153;"), kTries);
    EXPECT_EQ(sent("LDPW007.021.152;"), 0);
    EXPECT_EQ(reply, "LDPR007.020.001;");
    EXPECT_EQ(statusTexts, QStringList{"Unable to read EEPROM. Response 'LDPR007.020.001;'"});
    EXPECT_EQ(bank(7, 20, 3), "\x01\x02\x03");
}

// Two other windows poll the radio while requests run: one whose exchange
// spans turns of the event loop, as the clock reader's does (it holds the
// radio from its query to its reply), and one that runs each exchange as an
// operation, as the Command Tester does. The first is turned away while a
// request holds the radio; the second gets the radio between two of a
// request's exchanges, once the reply in flight is in (and the first may
// then have its turn before the request's next). Every reply reaches the
// window that asked: each poll gets its own (an answer that came too late
// for its own exchange is sorted aside, never joined to the next window's
// reply), and the requests read the radio's own bytes.
TEST_P(EngineSim, OtherWindowsPollingMeanwhileEachGetTheirOwnReplies)
{
    const QByteArray first = pattern(33, 16);
    const QByteArray second = pattern(71, 16);
    sim.writeEeprom(8, 100, first);
    sim.writeEeprom(9, 10, second);
    DataIO& io = link.io;

    QStringList readerReplies;
    int readerRefused = 0;
    RadioBusy::Hold readerHold;
    Exchange::Pending readerExchange;
    bool asked = false;
    QTimer reader;
    reader.setInterval(10);
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (asked) {
            if (!readerExchange.Take())
                return;
            readerReplies << QString::fromLatin1(readerExchange.Finish().answer);
            asked = false;
            readerHold.release();
            return;
        }
        if (!readerHold.take(QStringLiteral("reader"), [&] {
                readerExchange.AwaitAnswer(500);
                readerReplies << QString::fromLatin1(readerExchange.Finish().answer);
                asked = false;
            })) {
            ++readerRefused;
            return;
        }
        asked = readerExchange.Start("RVD;");
        if (!asked)
            readerHold.release();
    });

    QStringList testerReplies;
    QTimer tester;
    tester.setInterval(35);
    QObject::connect(&tester, &QTimer::timeout, [&] {
        RadioBusy::Guard guard(QStringLiteral("tester"));
        if (guard)
            testerReplies << SaveRestoreZN7Config::SendCommandGetResponse("RVM;");
    });

    reader.start();
    tester.start();
    ASSERT_TRUE(run([] { return BeginGetPromRange("Read", 16, 8, 100, 1); }));
    EXPECT_TRUE(EndGetPromRange());
    EXPECT_EQ(Globals::m_pbBuffer.left(16), first);
    ASSERT_TRUE(run([] { return BeginGetPromRange("Read", 16, 9, 10, 1); }));
    EXPECT_TRUE(EndGetPromRange());
    EXPECT_EQ(Globals::m_pbBuffer.left(16), second);
    tester.stop();
    TestEnv::waitUntil([&] { return !asked; }, 3000);
    reader.stop();

    // Each window's reply is its own, never another's nor joined to one: a
    // window on a machine too busy to let the radio answer in time gets none
    // and asks again.
    EXPECT_GT(readerRefused, 0) << "the reader met the requests";
    EXPECT_GT(readerReplies.count("RVD02.84;"), 0);
    for (const QString& r : readerReplies)
        EXPECT_TRUE(r == "RVD02.84;" || r.isEmpty()) << r.toStdString();
    EXPECT_GT(testerReplies.count("RVM03.83;"), 0);
    for (const QString& r : testerReplies)
        EXPECT_TRUE(r == "RVM03.83;" || r.isEmpty()) << r.toStdString();
    // Each read went out, and again only within the request's own tries (a
    // machine too busy for the radio to answer within the request's
    // interval makes it ask again, as it should).
    for (int i = 0; i < 16; ++i) {
        for (const QString& read : {PromIO::FormatReadByteCommand(8, 100 + i),
                                    PromIO::FormatReadByteCommand(9, 10 + i)}) {
            EXPECT_GE(sent(read.toLatin1()), 1) << read.toStdString();
            EXPECT_LE(sent(read.toLatin1()), kTries) << read.toStdString();
        }
    }
}

// The link lost in the middle of a request (the serial adapter pulled, the
// network adapter dropping its connection) ends it at its next turn: the
// status label names the lost link instead of an empty reply, the code is
// the read's, and the radio is free again.
TEST_P(EngineSim, ALostLinkEndsTheRequestAndSaysSo)
{
    sim.writeEeprom(8, 100, pattern(5, 12));
    LinkLoss loss(sim, GetParam().route);
    loss.armAt("^LDPR008\\.104;$");
    ASSERT_TRUE(run([] { return BeginGetPromRange("Read", 12, 8, 100, 1); }, 10000));
    EXPECT_TRUE(loss.happened());
    EXPECT_FALSE(EndGetPromRange());
    EXPECT_EQ(Globals::m_LastError, kErrNoReply);
    ASSERT_EQ(statusTexts.size(), 1);
    EXPECT_EQ(statusTexts[0], LinkState::lostStatus());
    const QString device = GetParam().route == Route::Tcp
                               ? "the RS232 Server on 127.0.0.1:" + QString::number(sim.tcpPort())
                               : "the serial port " + link.io.OpenedDevice();
    EXPECT_TRUE(statusTexts[0].contains(device)) << statusTexts[0].toStdString();
    EXPECT_LE(sent("LDPR008.104;"), 1) << "no retries on a link that has gone";
    EXPECT_FALSE(RadioBusy::isBusy());
}

INSTANTIATE_TEST_SUITE_P(Routes, EngineSim,
                         ::testing::Values(Param{Route::Tcp, false}, Param{Route::Tcp, true},
                                           Param{Route::Pty, false}, Param{Route::Pty, true}),
                         paramName);
