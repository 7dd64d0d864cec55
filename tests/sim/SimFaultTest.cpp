// Fault rules as the program meets them: cut, late, corrupted, stale-prefixed
// and missing replies, each firing as often as the rule says.
#include "LinkFixture.h"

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
