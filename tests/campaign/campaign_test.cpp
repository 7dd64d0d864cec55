// The seeded fault campaign under CTest: every operation once without
// faults (the oracle must call a clean run a success), a fixed set of seeds
// per operation, and a replay of any seeds named in ZN7_CAMPAIGN_SEEDS
// ("7", "100-199", "1,5,9-12"), which bench/campaign/run drives in bulk.
#include "Campaign.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <cstdio>

using namespace campaign;

namespace {

// Seeds whose draws every build must hold: below kEveryOpFrom the operation
// is the seed modulo eight, so each of those operations' case takes the
// seeds of its own residue; the calibration, the clock and the terminal's
// send take a few seeds each from kEveryOpFrom on (seed modulo eleven).
constexpr int kFixedPerOp = 12;
constexpr quint64 kFixedBase = 1000;
constexpr int kFixedPerRadioOp = 4;

// The first seed at or after `from` that draws `op`.
quint64 firstSeedOf(Op op, quint64 from)
{
    while (opOf(from) != op)
        ++from;
    return from;
}

// The k-th fixed seed of an operation, and how many it has.
int fixedSeedsOf(int op) { return op < kClassicOps ? kFixedPerOp : kFixedPerRadioOp; }
quint64 fixedSeed(int op, int k)
{
    return op < kClassicOps ? kFixedBase + quint64(op) + kClassicOps * quint64(k)
                            : firstSeedOf(Op(op), kEveryOpFrom) + kOps * quint64(k);
}

void judge(const Draw& d)
{
    const Verdict v = run(d);
    const QString line = v.line(d);
    std::printf("%s\n", qPrintable(line));
    if (!v.held && qEnvironmentVariableIntValue("ZN7_CAMPAIGN_TRACE") == 1)
        std::printf("%s\n", qPrintable(v.trace.join('\n')));
    std::fflush(stdout);
    EXPECT_TRUE(v.held || v.limit) << line.toStdString() << "\nreplay: ZN7_CAMPAIGN_SEEDS=" << d.seed
                                 << " test_campaign --gtest_filter=Campaign.Replay";
}

struct CampaignOp : ::testing::TestWithParam<int> {};

std::string opCaseName(const ::testing::TestParamInfo<int>& i)
{
    std::string n = opName(Op(i.param)).toStdString();
    for (char& c : n)
        if (c == '-') c = '_';
    return n;
}

} // namespace

// Without faults every draw must be called a success, and it must stay
// within the span its operation's faults are placed in, or the last bytes of
// the longest draws could never be struck.
TEST_P(CampaignOp, CleanRunSucceedsWithinItsSpan)
{
    const Span span = spanOf(Op(GetParam()));
    for (int k = 0; k < fixedSeedsOf(GetParam()); ++k) {
        Draw d = drawFor(fixedSeed(GetParam(), k));
        d.faults.clear();
        const Verdict v = run(d);
        std::printf("%s\n", qPrintable(v.line(d)));
        EXPECT_TRUE(v.held) << v.line(d).toStdString();
        EXPECT_FALSE(v.outcome.startsWith("failed") || v.outcome.startsWith("not ")
                     || v.outcome.contains("not-held") || v.outcome.contains("unconfirmed")
                     || v.outcome.startsWith("revision check failed"))
            << v.outcome.toStdString();
        EXPECT_LE(v.heard, span.heard) << v.line(d).toStdString();
        EXPECT_LE(v.answers, span.answers) << v.line(d).toStdString();
    }
}

TEST_P(CampaignOp, FixedSeedsHold)
{
    for (int k = 0; k < fixedSeedsOf(GetParam()); ++k) {
        const Draw d = drawFor(fixedSeed(GetParam(), k));
        ASSERT_EQ(int(d.op), GetParam());
        judge(d);
    }
}

INSTANTIATE_TEST_SUITE_P(Campaign, CampaignOp, ::testing::Range(0, kOps), opCaseName);

// Draws that once broke the oracle, kept so that the faults they found stay
// found: a DSP frame missing under "complete" (an acknowledgement doubled
// apart, then the next frame damaged), the radio's kind taken from the
// answer to "I;" after that question lost its ";" or had it turned into
// "?", terminal text shown sent that the radio refused (its refusal
// damaged on the way back; its refusal taken after a late report that
// came behind it), and a calibration that gave a band back a setting read
// from one answer damaged on its way.
TEST(Campaign, SeedsThatOnceBrokeItHold)
{
    for (quint64 seed : {604538ULL, 2006529ULL, 2007874ULL, 2008017ULL, 1000000319ULL, 1000000396ULL,
                         1000116180ULL, 1000108381ULL})
        judge(drawFor(seed));
}

// A seed printed with a violation replays it: the same draw, the same
// faults on the same bytes and the same outcome, to the byte counts and the
// time on the link's clock, whatever the machine did meanwhile. The seeds
// come back through the same reading the replay and the script use.
TEST(Campaign, APrintedSeedReplaysTheSameOutcome)
{
    for (quint64 seed : {0ULL, 1ULL, 77ULL, 123456789ULL, kEveryOpFrom + 8, kEveryOpFrom + 1234567}) {
        EXPECT_EQ(drawFor(seed).text(), drawFor(seed).text());
        EXPECT_EQ(int(drawFor(seed).op), int(seed < kEveryOpFrom ? seed % kClassicOps : seed % kOps));
    }
    EXPECT_EQ(parseSeeds("3,5-7, 9"), (QList<quint64>{3, 5, 6, 7, 9}));
    for (quint64 seed : parseSeeds("1009,1010,1042,604538,1000000319")) {
        const Draw d = drawFor(seed);
        EXPECT_EQ(int(d.op), int(opOf(seed)));
        EXPECT_TRUE(d.faults.size() >= 1 && d.faults.size() <= 3) << d.faults.size();
        const QString first = run(d).line(d);
        const QString again = run(drawFor(seed)).line(drawFor(seed));
        EXPECT_EQ(first, again);
        EXPECT_TRUE(first.contains(QStringLiteral(" ms on the link's clock]"))) << qPrintable(first);
    }
}

TEST(Campaign, Replay)
{
    const QString seeds = qEnvironmentVariable("ZN7_CAMPAIGN_SEEDS");
    if (seeds.isEmpty())
        GTEST_SKIP() << "ZN7_CAMPAIGN_SEEDS names no seeds";
    // ZN7_CAMPAIGN_CLEAN=1: the same draws without their faults, to measure
    // how many bytes and answers each operation has for faults to land on.
    const bool clean = qEnvironmentVariableIntValue("ZN7_CAMPAIGN_CLEAN") == 1;
    for (quint64 seed : parseSeeds(seeds)) {
        Draw d = drawFor(seed);
        if (clean)
            d.faults.clear();
        judge(d);
    }
}
