// Fault rules as the program meets them: cut, late, corrupted, stale-prefixed
// and missing replies, each firing as often as the rule says.
#include "LinkFixture.h"
#include "support/TestEnv.h"

using namespace zn7sim;
using simtest::TcpClient;
using simtest::rule;

TEST(SimFaults, RulesChangeTheMatchingReplyOnly)
{
    struct Case {
        const char* name;
        FaultRule rule;
        QByteArray expected;  // what arrives for ER83FA0281;
    };
    FaultRule stale = rule(FaultRule::Stale, "^ER83FA");
    stale.data = "RVM03.8";
    FaultRule replace = rule(FaultRule::Replace, "^ER");
    replace.data = "ER83FA02123;";
    const Case cases[] = {
        {"corrupt", rule(FaultRule::CorruptChecksum, "^ER83FA"), "ER83FA0212343C;"},
        {"stale", stale, "RVM03.8ER83FA0212343B;"},
        {"refuse", rule(FaultRule::Refuse, "^ER"), "?;"},
        {"replace", replace, "ER83FA02123;"},
        {"other command", rule(FaultRule::Drop, "^RVM"), "ER83FA0212343B;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulator sim;
        ASSERT_TRUE(sim.startTcp());
        TcpClient client(sim.tcpPort());
        sim.addFault(c.rule);
        EXPECT_EQ(client.exchange("ER83FA0281;", c.expected.count(';')), c.expected);
        EXPECT_EQ(client.exchange("OM;"), "OM--------B---2;"); // untouched
    }
}

TEST(SimFaults, DropAndCountedRules)
{
    Simulator sim;
    ASSERT_TRUE(sim.startTcp());
    TcpClient client(sim.tcpPort());
    sim.addFault(rule(FaultRule::Drop, "^RVD", 2));
    EXPECT_TRUE(client.exchange("RVD;", 1, 300).isEmpty());
    EXPECT_TRUE(client.exchange("RVD;", 1, 300).isEmpty());
    EXPECT_EQ(client.exchange("RVD;"), "RVD02.84;");
    EXPECT_EQ(sim.faults().at(0).times, 0); // spent, still listed
    sim.clearFaults();
    EXPECT_TRUE(sim.faults().isEmpty());
}

TEST(SimFaults, SplitReplyArrivesInPiecesInOrder)
{
    Simulator sim;
    ASSERT_TRUE(sim.startTcp());
    TcpClient client(sim.tcpPort());
    FaultRule split = rule(FaultRule::Split, "^ER83FA", 1);
    split.splitAt = {4, 9};
    split.delayMs = 300;
    sim.addFault(split);
    client.send("ER83FA0281;");
    // The first piece comes alone: the next one is held back by the delay.
    ASSERT_TRUE(client.socket().waitForReadyRead(1000));
    EXPECT_EQ(client.socket().readAll(), "ER83");
    EXPECT_EQ(client.readReplies(), "FA0212343B;");
}

// A merge with a cut: the answer's beginning goes now, its end only in
// front of the next answer, however long that takes to be asked for.
TEST(SimFaults, MergedEndWaitsForTheNextReply)
{
    Simulator sim;
    ASSERT_TRUE(sim.startTcp());
    TcpClient client(sim.tcpPort());
    FaultRule held = rule(FaultRule::Merge, "^OM;$", 1);
    held.splitAt = {14};
    sim.addFault(held);
    client.send("OM;");
    EXPECT_EQ(client.readBytes(14), "OM--------B---");
    EXPECT_TRUE(client.readFor(150).isEmpty());
    EXPECT_EQ(client.exchange("RVD;", 2), "2;RVD02.84;");
    EXPECT_EQ(client.exchange("OM;"), "OM--------B---2;"); // the rule is spent
}

TEST(SimFaults, DelayedReplyStillComesWhole)
{
    Simulator sim;
    ASSERT_TRUE(sim.startTcp());
    TcpClient client(sim.tcpPort());
    FaultRule late = rule(FaultRule::Delay, "^OM");
    late.delayMs = 400;
    sim.addFault(late);
    client.send("OM;");
    EXPECT_TRUE(client.readFor(150).isEmpty());
    EXPECT_EQ(client.readReplies(1, 2000), "OM--------B---2;");
}

// A doubled answer: the reply, then the same reply once more after the
// rule's delay, and a later reply behind both.
TEST(SimFaults, DoubledReplyComesTwiceInOrder)
{
    Simulator sim;
    ASSERT_TRUE(sim.startTcp());
    TcpClient client(sim.tcpPort());
    FaultRule twice = rule(FaultRule::Double, "^OM", 1);
    twice.delayMs = 300;
    sim.addFault(twice);
    client.send("OM;");
    ASSERT_TRUE(client.socket().waitForReadyRead(1000));
    EXPECT_EQ(client.socket().readAll(), "OM--------B---2;");
    client.send("RVD;");
    EXPECT_EQ(client.readReplies(2, 2000), "OM--------B---2;RVD02.84;");
    EXPECT_EQ(client.exchange("OM;"), "OM--------B---2;"); // the rule is spent
}

TEST(SimFaults, RuleTextParsesAsTheCommandLineGivesIt)
{
    FaultRule r;
    QString error;
    ASSERT_TRUE(parseFaultRule("kind=split,match=^ER83,times=1,delay=60,at=3:8", &r, &error));
    EXPECT_EQ(r.kind, FaultRule::Split);
    EXPECT_EQ(r.match, "^ER83");
    EXPECT_EQ(r.times, 1);
    EXPECT_EQ(r.delayMs, 60);
    EXPECT_EQ(r.splitAt, (QList<int>{3, 8}));
    ASSERT_TRUE(parseFaultRule("kind=merge,match=^TB;$,times=2", &r, &error));
    EXPECT_EQ(r.kind, FaultRule::Merge);
    EXPECT_EQ(r.times, 2);
    ASSERT_TRUE(parseFaultRule("kind=double,block=5,delay=30", &r, &error));
    EXPECT_EQ(r.kind, FaultRule::Double);
    EXPECT_EQ(r.block, 5);
    EXPECT_EQ(r.delayMs, 30);
    ASSERT_TRUE(parseFaultRule("kind=stale,hex=3B41", &r, &error));
    EXPECT_EQ(r.data, "\x3B\x41");
    for (const char* bad : {"match=^ER", "kind=explode", "kind=delay,delay=soon", "kind=drop,colour=red"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parseFaultRule(bad, &r, &error));
        EXPECT_FALSE(error.isEmpty());
    }
}

// A command lost on the way: logged as not heard, and the radio acts as if
// it never came (TUNE that does not start, a receive that does not happen).
TEST(SimFaults, IgnoredCommandsAreNeverActedOn)
{
    Simulator sim;
    ASSERT_TRUE(sim.startTcp());
    TcpClient client(sim.tcpPort());
    sim.addFault(rule(FaultRule::Ignore, "^SWH16;$", 1));
    sim.addFault(rule(FaultRule::Ignore, "^RX;$", 2));
    EXPECT_EQ(client.exchange("SWH16;TQ;"), "TQ0;");
    EXPECT_EQ(client.exchange("SWH16;TQ;"), "TQ1;");
    EXPECT_EQ(client.exchange("RX;TQ;"), "TQ1;");
    EXPECT_EQ(client.exchange("RX;TQ;"), "TQ1;");
    EXPECT_EQ(client.exchange("RX;TQ;"), "TQ0;");
    QList<QByteArray> unheard;
    for (const LogEntry& e : sim.log())
        if (!e.heard) unheard << e.bytes;
    EXPECT_EQ(unheard, (QList<QByteArray>{"SWH16;", "RX;", "RX;"}));
    EXPECT_EQ(sim.keyTimeline().size(), 2);
    // An ignored query gets no answer either.
    sim.addFault(rule(FaultRule::Ignore, "^FA;$", 1));
    EXPECT_TRUE(client.exchange("FA;", 1, 200).isEmpty());
    EXPECT_EQ(client.exchange("FA;"), "FA00014060000;");
}

// The wire faults counted from the moment the rule is added: one byte of the
// Nth answer, or the Nth byte the radio hears, lost, doubled or with a bit
// turned; positions past an answer's end wrap round onto it.
TEST(SimFaults, WireFaultsHitTheByteTheyCount)
{
    struct Case {
        const char* name;
        const char* rule;
        QByteArray sent;     // three commands in one write
        QByteArray expected; // what comes back
    };
    const QByteArray three = "RVM;RVD;OM;";
    const Case cases[] = {
        {"answer byte lost", "kind=lose-byte,answer=1,offset=3", three,
         "RVM03.83;RVD2.84;OM--------B---2;"},
        {"answer byte doubled", "kind=double-byte,answer=0,offset=8", three,
         "RVM03.83;;RVD02.84;OM--------B---2;"},
        {"answer bit flipped", "kind=flip-bit,answer=2,offset=14,bit=0", three,
         "RVM03.83;RVD02.84;OM--------B---3;"},
        {"offset wraps in the answer", "kind=flip-bit,answer=0,offset=18,bit=1", three,
         "PVM03.83;RVD02.84;OM--------B---2;"}, // 18 % 9 = 0: "R" ^ 2 = "P"
        {"received byte lost", "kind=lose-byte,dir=in,offset=5", three, // "V" of RVD
         "RVM03.83;?;OM--------B---2;"},
        {"received byte doubled", "kind=double-byte,dir=in,offset=3", three, // its ";"
         "RVM03.83;;RVD02.84;OM--------B---2;"},
        {"received bit flipped", "kind=flip-bit,dir=in,offset=6,bit=1", three, // "D" to "F"
         "RVM03.83;?;OM--------B---2;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Simulator sim;
        ASSERT_TRUE(sim.startTcp());
        TcpClient client(sim.tcpPort());
        EXPECT_EQ(client.exchange("I;"), "?;"); // counted before the rule: no effect
        FaultRule r;
        QString error;
        ASSERT_TRUE(parseFaultRule(c.rule, &r, &error)) << error.toStdString();
        sim.addFault(r);
        const QByteArray expected = c.expected;
        EXPECT_EQ(client.exchange(c.sent, expected.count(';'), 2000), expected);
        EXPECT_EQ(sim.faults().at(0).times, -1); // a count is never met again
        EXPECT_EQ(client.exchange("RVM;"), "RVM03.83;");
    }
}

TEST(SimFaults, SplitByAnswerNumber)
{
    Simulator sim;
    ASSERT_TRUE(sim.startTcp());
    TcpClient client(sim.tcpPort());
    FaultRule split;
    ASSERT_TRUE(parseFaultRule("kind=split,answer=1,at=12,delay=1000", &split, nullptr));
    sim.addFault(split);
    client.send("RVM;RVD;");
    // A cut past the answer's end wraps onto it: 1 + (12 - 1) % 8, after
    // "RVD0"; the rest is a second late.
    EXPECT_EQ(client.readBytes(13, 3000), "RVM03.83;RVD0");
    EXPECT_EQ(client.readReplies(1, 3000), "2.84;");
}

// The power switched off as a counted byte arrives: that byte, the rest of
// the write and an answer still queued are lost; the radio is deaf while it
// restarts and then answers again in the mode it ran.
TEST(SimFaults, PowerCycledAtACountedByte)
{
    Simulator sim;
    ASSERT_TRUE(sim.startTcp());
    sim.setResetMs(300);
    TcpClient client(sim.tcpPort());
    FaultRule late = rule(FaultRule::Delay, "^RVM", 1);
    late.delayMs = 200;
    sim.addFault(late);
    FaultRule power;
    ASSERT_TRUE(parseFaultRule("kind=power-cycle,offset=6", &power, nullptr));
    sim.addFault(power);
    client.send("RVM;RVD;OM;");
    EXPECT_TRUE(client.readFor(600).isEmpty()); // the late RVM answer went with the power
    EXPECT_TRUE(TestEnv::waitUntil([&] { return !sim.resetting(); }, 2000));
    EXPECT_EQ(sim.mode(), Mode::Main);
    EXPECT_EQ(client.exchange("RVD;"), "RVD02.84;");
    EXPECT_EQ(sim.commands(), (QList<QByteArray>{"RVM;", "RVD;"}));
}

TEST(SimFaults, WireRulesReadBackFromTheirText)
{
    for (const char* text : {"kind=flip-bit,answer=4,bit=2", "kind=lose-byte,dir=in,offset=700",
                             "kind=split,answer=3,delay=800,at=1", "kind=power-cycle,offset=5000",
                             "kind=double-byte,answer=0,times=1,offset=7"}) {
        SCOPED_TRACE(text);
        FaultRule r;
        QString error;
        ASSERT_TRUE(parseFaultRule(text, &r, &error)) << error.toStdString();
        EXPECT_EQ(faultRuleText(r), text);
    }
    FaultRule r;
    QString error;
    EXPECT_FALSE(parseFaultRule("kind=flip-bit,bit=8", &r, &error));
    EXPECT_FALSE(parseFaultRule("kind=lose-byte,dir=sideways", &r, &error));
}
