// The one exchange: each command gets exactly its own answer (or "?;"),
// and whatever else arrived (the end of an earlier answer, an answer owed to
// an earlier command, output nobody asked for) comes back beside it, never
// joined to it. First on its own, byte by byte with no clock; then against
// the simulated radio on both routes, with the radio's answers late, split,
// doubled, refused or preceded by other output, and at the slow speeds; and
// setters, whose refusal stops the next command.
#include "link/AnswerSorter.h"
#include "link/Exchange.h"

#include "link/RadioBusy.h"
#include "support/SimLink.h"
#include "support/TestEnv.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using Exchange::Outcome;
using zn7sim::FaultRule;

namespace {

const char* outcomeName(Outcome o)
{
    switch (o) {
    case Outcome::Answered: return "answered";
    case Outcome::Refused: return "refused";
    case Outcome::Malformed: return "malformed";
    case Outcome::NoAnswer: return "none";
    case Outcome::Sent: return "sent";
    case Outcome::SetterRefused: return "setter refused";
    case Outcome::Busy: return "busy";
    case Outcome::LinkLost: return "lost";
    case Outcome::Cancelled: return "cancelled";
    }
    return "?";
}

// "answered RVM03.83; L[...] U[...]": what a result says, in one line.
std::string shown(const Exchange::Result& r)
{
    std::string s = outcomeName(r.outcome);
    if (!r.answer.isEmpty())
        s += " " + r.answer.toStdString();
    if (!r.late.isEmpty())
        s += " L[" + r.late.toStdString() + "]";
    if (!r.unasked.isEmpty())
        s += " U[" + r.unasked.toStdString() + "]";
    if (!r.refusedSetter.isEmpty())
        s += " S[" + r.refusedSetter.toStdString() + "]";
    return s;
}

// A link with no clock: bytes arrive when a step says so, and a wait asks
// its condition once.
struct ScriptWire : Exchange::Wire {
    QByteArray arrived;
    QByteArray written;
    QByteArray read() override
    {
        const QByteArray out = arrived;
        arrived.clear();
        return out;
    }
    void write(const QByteArray& bytes) override { written += bytes; }
    bool await(const std::function<bool()>& done, int) override { return done(); }
};

struct Step {
    enum Op { Arrive, Start, Take, Again, Finish } op;
    QByteArray bytes;
};
Step arrive(const QByteArray& b) { return {Step::Arrive, b}; }
Step start(const char* command) { return {Step::Start, command}; }
Step take() { return {Step::Take, {}}; }
Step again() { return {Step::Again, {}}; }
Step finish() { return {Step::Finish, {}}; }

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> results; // each Finish's result, in order
};

} // namespace

TEST(ExchangeSorting, EachCommandTakesOnlyItsOwnAnswer)
{
    const QByteArray longNoise(600, 'A');
    const Case cases[] = {
        {"its answer", {start("RVM;"), arrive("RVM03.83;"), finish()}, {"answered RVM03.83;"}},
        {"split anywhere, whole only at its end",
         {start("RVM;"), arrive("R"), take(), arrive("VM03"), take(), arrive(".83;"), finish()},
         {"answered RVM03.83;"}},
        {"letter case", {start("RVM;"), arrive("rvm03.83;"), finish()}, {"answered rvm03.83;"}},
        {"refused", {start("RVM;"), arrive("?;"), finish()}, {"refused ?;"}},
        {"a question mark that is no refusal",
         {start("RVM;"), arrive("?X;RVM03.83;"), finish()}, {"answered RVM03.83; U[?X;]"}},
        {"of its kind but not of its length",
         {start("RVM;"), arrive("RVM3.83;"), finish()}, {"malformed RVM3.83;"}},
        {"doubled: the second is no part of it",
         {start("RVM;"), arrive("RVM03.83;RVM03.83;"), finish()},
         {"answered RVM03.83; U[RVM03.83;]"}},
        {"unasked before it went and after its answer",
         {arrive("AI1;"), start("RVM;"), arrive("FA1;RVM03.83;IF0;"), finish()},
         {"answered RVM03.83; U[AI1;FA1;IF0;]"}},
        {"an EEPROM read's answer is known by its echo",
         {start("ER83FA0281;"), arrive("ER83FB0200007E;ER83FA0212343B;"), finish()},
         {"answered ER83FA0212343B; U[ER83FB0200007E;]"}},
        {"an answer cut short by its wait: its rest is late, not the next one's",
         {start("RVM;"), arrive("RVM0"), finish(), start("RVD;"), arrive("3.83;RVD02.84;"),
          finish()},
         {"none U[RVM0]", "answered RVD02.84; L[3.83;]"}},
        {"an answer owed to an earlier command is late when it comes",
         {start("LDPR009.022;"), finish(), start("RVM;"),
          arrive("LDPR009.022.195;RVM03.83;"), finish()},
         {"none", "answered RVM03.83; L[LDPR009.022.195;]"}},
        {"owed and pending before the next command went",
         {start("LDPR009.022;"), finish(), arrive("LDPR009.022.195;"), start("RVM;"),
          arrive("RVM03.83;"), finish()},
         {"none", "answered RVM03.83; L[LDPR009.022.195;]"}},
        {"asked again while its answer, cut at a pause, is still coming",
         {start("LDPR004.250;"), arrive("LDPR004.2"), take(), again(), arrive("50.204;"),
          take(), arrive("LDPR004.250.204;"), finish(), start("RVM;"), arrive("RVM03.83;"),
          finish()},
         {"answered LDPR004.250.204; L[LDPR004.250.204;]", "answered RVM03.83;"}},
        {"the same read asked again takes the answer that comes",
         {start("ER83FA0281;"), finish(), start("ER83FA0281;"), arrive("ER83FA0212343B;"),
          finish()},
         {"none", "answered ER83FA0212343B;"}},
        {"more than the longest answer without a \";\" is no answer",
         {start("RVM;"), arrive(longNoise), take(), finish()},
         {"none U[" + longNoise.toStdString() + "]"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleReset::runAll();
        ScriptWire wire;
        Exchange::Pending p(&wire);
        std::vector<std::string> got;
        for (const Step& s : c.steps) {
            switch (s.op) {
            case Step::Arrive: wire.arrived += s.bytes; break;
            case Step::Start: p.Start(s.bytes); break;
            case Step::Take: p.Take(); break;
            case Step::Again: p.Again(); break;
            case Step::Finish: got.push_back(shown(p.Finish())); break;
            }
        }
        EXPECT_EQ(got, c.results);
    }
}

TEST(ExchangeSorting, AnswersTheRadioIsKnownToGive)
{
    struct Row {
        const char* command;
        const char* kind;
        int length;
    } rows[] = {
        {"ER83FA0281;", "ER83FA02", 15},   {"er8300027b;", "ER830002", 15},
        {"ERFF00FF02;", "ERFF00FF", 521},  {"RVM;", "RVM", 9},
        {"RVD;", "RVD", 9},                {"OM;", "OM", 16},
        {"AI;", "AI", 4},                  {"q9;", "Q9", 4},
        {"LDPR117.019;", "LDPR117.019", 16}, {"EW83E001FF9D;", "EW", 0},
        {"FA;", "FA", 0},                  {";", "", 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        const Exchange::Expected e = Exchange::AnswerOf(r.command);
        EXPECT_EQ(e.kind, QByteArray(r.kind));
        EXPECT_EQ(e.length, r.length);
    }
}

TEST(ExchangeSorting, OwedKindsAreLateOnlyWhenOwingIsOn)
{
    AnswerSorter plain;
    plain.Begin("RVM;");
    plain.End();
    const auto kinds = [](const QList<AnswerSorter::Piece>& pieces) {
        std::string s;
        for (const AnswerSorter::Piece& p : pieces)
            s += std::string(p.kind == AnswerSorter::Late ? "L" : p.kind == AnswerSorter::Reply ? "R" : "U")
                 + (p.ends ? "." : "");
        return s;
    };
    EXPECT_EQ(kinds(plain.Take("RVM03.83;AI0;")), "U.U.");

    AnswerSorter owing;
    owing.SetOwing(true);
    owing.Begin("RVM;");
    owing.End();
    EXPECT_EQ(kinds(owing.Take("RV")), "");
    EXPECT_EQ(kinds(owing.Take("M03.83;AI0;RVM03.83;")), "L.U.U.") << "owed once, taken once";
    EXPECT_TRUE(owing.Owed().isEmpty());

    // An owed kind that the awaited one begins with does not take the
    // awaited answer ("Q95;" set, then "Q9;" asked).
    owing.Begin("Q95;");
    owing.End();
    owing.Begin("Q9;");
    EXPECT_EQ(kinds(owing.Take("Q90;")), "R.");
}

// --- Against the simulated radio ---

namespace {

struct SimCase : ::testing::TestWithParam<std::tuple<Route, bool>> {
    SimLink link;
    zn7sim::Simulator& sim = link.sim;

    void SetUp() override
    {
        sim.setPacing(std::get<1>(GetParam()));
        ASSERT_TRUE(link.connect(std::get<0>(GetParam()), 38400));
        Globals::m_dwBaudRate = std::get<0>(GetParam()) == Route::Pty ? 38400 : 0;
    }
    void fault(FaultRule::Kind kind, const QString& match, int delayMs = 0,
               const QByteArray& data = {})
    {
        FaultRule r;
        r.kind = kind;
        r.match = match;
        r.times = 1;
        r.delayMs = delayMs;
        r.data = data;
        sim.addFault(r);
    }
    // What else the exchanges got, together: once expected has come, or
    // after one more exchange that takes in what was still on its way.
    QByteArray everythingElse(const QList<Exchange::Result>& results, const QByteArray& expected)
    {
        QByteArray all;
        for (const Exchange::Result& r : results)
            all += r.late + r.unasked;
        if (all.contains(expected))
            return all;
        TestEnv::waitUntil([&] { return link.io.BytesAvailable() >= expected.size(); }, 3000);
        const Exchange::Result last = Exchange::Ask("RVD;");
        EXPECT_EQ(last.answer, "RVD02.84;");
        return all + last.late + last.unasked;
    }
};

std::string simName(const ::testing::TestParamInfo<std::tuple<Route, bool>>& info)
{
    return std::string(routeName(std::get<0>(info.param))) + (std::get<1>(info.param) ? "Paced" : "");
}

} // namespace

TEST_P(SimCase, ALateAnswerIsNeverTakenForTheNextCommands)
{
    // The serial-number read answered past its silence: the revision read
    // after it gets its own answer, and the read's comes back as late
    // (or, on a machine slow enough, in time for the read itself).
    fault(FaultRule::Delay, "^ER83FA0281;$", 300);
    const Exchange::Result first = Exchange::Ask("ER83FA0281;");
    const Exchange::Result second = Exchange::Ask("RVM;");
    EXPECT_EQ(second.answer, "RVM03.83;") << shown(second);
    EXPECT_TRUE(second.answered());
    const QByteArray serial = "ER83FA0212343B;";
    if (first.answered()) {
        EXPECT_EQ(first.answer, serial);
    } else {
        EXPECT_EQ(first.outcome, Outcome::NoAnswer) << shown(first);
        EXPECT_EQ(everythingElse({first, second}, serial), serial);
    }
}

TEST_P(SimCase, SplitDoubledRefusedAndUnaskedAnswers)
{
    fault(FaultRule::Split, "^RVM;$", 80);
    Exchange::Result r = Exchange::Ask("RVM;");
    EXPECT_EQ(shown(r), "answered RVM03.83;");

    fault(FaultRule::Double, "^RVD;$", 0);
    r = Exchange::Ask("RVD;");
    EXPECT_EQ(r.answer, "RVD02.84;");
    EXPECT_EQ(r.outcome, Outcome::Answered);
    const Exchange::Result after = Exchange::Ask("OM;");
    EXPECT_EQ(after.answer.left(2), "OM");
    EXPECT_EQ(after.answer.size(), 16);
    EXPECT_EQ(r.unasked + after.late + after.unasked, "RVD02.84;") << "the double, accounted once";

    fault(FaultRule::Refuse, "^RVM;$");
    EXPECT_EQ(shown(Exchange::Ask("RVM;")), "refused ?;");

    fault(FaultRule::Stale, "^RVM;$", 0, "AI1;");
    EXPECT_EQ(shown(Exchange::Ask("RVM;")), "answered RVM03.83; U[AI1;]");

    fault(FaultRule::Replace, "^RVM;$", 0, "RVM3.83;");
    EXPECT_EQ(shown(Exchange::Ask("RVM;")), "malformed RVM3.83;");

    // An answer nobody read before the next command went.
    link.io.Write(QByteArray("Q9;"));
    TestEnv::waitUntil([&] { return link.io.BytesAvailable() >= 4; }, 2000);
    EXPECT_EQ(shown(Exchange::Ask("RVM;")), "answered RVM03.83; U[Q90;]");
}

TEST_P(SimCase, ASetterIsTakenOrItsRefusalStopsWhatFollows)
{
    Exchange::Result r = Exchange::Set("AI2;");
    EXPECT_EQ(shown(r), "sent");
    // The radio acts on the setter when its bytes reach it, which over a
    // paced line may be after the setter's window has closed here.
    EXPECT_EQ(shown(Exchange::Ask("AI;")), "answered AI2;");
    EXPECT_EQ(sim.autoInfo(), '2');

    // No command the radio knows: refused within the setter's window, or,
    // on a slow machine, before the answer to the question after it.
    r = Exchange::Set("ZZ1;");
    if (r.outcome == Outcome::Refused) {
        EXPECT_EQ(r.refusalText(), "The ZN7 refused the command \"ZZ1;\" (it answered \"?;\").");
    } else {
        EXPECT_EQ(r.outcome, Outcome::Sent);
        const Exchange::Result next = Exchange::Ask("AI;");
        EXPECT_EQ(next.refusedSetter, "ZZ1;") << shown(next);
    }

    // The refusal comes well after the setter's window: the next command
    // hears it before it goes and is not sent.
    fault(FaultRule::Delay, "^ZZ2;$", 300);
    r = Exchange::Set("ZZ2;");
    if (r.outcome == Outcome::Sent) {
        TestEnv::waitUntil([&] { return link.io.BytesAvailable() >= 2; }, 2000);
        r = Exchange::Ask("RVM;");
        EXPECT_EQ(shown(r), "setter refused L[?;] S[ZZ2;]");
        EXPECT_FALSE(r.sent);
        EXPECT_FALSE(sim.commands().contains("RVM;"));
        EXPECT_EQ(r.refusalText(), "The ZN7 refused the command \"ZZ2;\" (it answered \"?;\"), "
                                   "so \"RVM;\" was not sent.");
    } else {
        EXPECT_EQ(r.outcome, Outcome::Refused) << "a machine slow enough to wait it out";
    }

    // The last setter of a run that no question follows: SettleLastSetter
    // waits for its refusal.
    fault(FaultRule::Delay, "^ZZ3;$", 40);
    r = Exchange::Set("ZZ3;", Wait::RunEvents, 0);
    if (r.outcome == Outcome::Sent) {
        r = Exchange::SettleLastSetter(Wait::RunEvents, 2000);
        EXPECT_EQ(r.outcome, Outcome::SetterRefused) << shown(r);
        EXPECT_EQ(r.refusedSetter, "ZZ3;");
    } else {
        EXPECT_EQ(r.outcome, Outcome::Refused);
    }

    // Once the radio has answered a later question, a setter was taken.
    EXPECT_EQ(Exchange::Set("AI0;").outcome, Outcome::Sent);
    EXPECT_EQ(shown(Exchange::Ask("AI;")), "answered AI0;");
    EXPECT_EQ(shown(Exchange::SettleLastSetter(Wait::RunEvents, 50)), "sent");

    // Nor is a refusal that comes once the radio is sensed afresh, or once
    // the link is closed and opened again, a setter's from before.
    const std::pair<const char*, std::function<void()>> forgetting[] = {
        {"sensed afresh", [] { Exchange::StartAfresh(); }},
        {"the link opened again",
         [&] {
             link.io.Close();
             ASSERT_TRUE(link.connect(std::get<0>(GetParam()), 38400));
         }},
    };
    for (const auto& [name, forget] : forgetting) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Exchange::Set("AI0;", Wait::RunEvents, 0).outcome, Outcome::Sent);
        forget();
        link.io.Write(QByteArray("ZZ4;"));
        TestEnv::waitUntil([&] { return link.io.BytesAvailable() >= 2; }, 2000);
        EXPECT_EQ(shown(Exchange::Ask("RVM;")), "answered RVM03.83; U[?;]");
    }
}

TEST_P(SimCase, AnotherOperationsExchangeIsTurnedAway)
{
    RadioBusy::Guard other(QStringLiteral("another operation"));
    ASSERT_TRUE(other);
    // Asked from inside a wait of that operation, as a timer's handler is.
    Exchange::Result r;
    QTimer::singleShot(0, [&] { r = Exchange::Ask("RVM;"); });
    link.io.Pause(50, Wait::RunEvents);
    EXPECT_EQ(r.outcome, Outcome::Busy);
    EXPECT_FALSE(r.sent);
}

INSTANTIATE_TEST_SUITE_P(Routes, SimCase,
                         ::testing::Combine(::testing::Values(Route::Tcp, Route::Pty),
                                            ::testing::Bool()),
                         simName);

// Long answers at the slow speeds: the wait goes on while bytes arrive.
TEST(ExchangeSlow, TheLongestAnswerAt4800IsTakenWhole)
{
    SimLink link;
    link.sim.setSpeed(4800);
    link.sim.setPacing(true);
    ASSERT_TRUE(link.connect(Route::Pty, 4800));
    Globals::m_dwBaudRate = 4800;
    QByteArray page(256, '\0');
    for (int i = 0; i < 256; ++i)
        page[i] = char(i * 7);
    link.sim.writeEeprom(0x10, 0, page);
    const QByteArray command = "ER1000FFF1;";
    const Exchange::Result r = Exchange::Ask(command);
    EXPECT_EQ(r.outcome, Outcome::Answered) << shown(r);
    EXPECT_EQ(r.answer.size(), 2 * 255 + 11);
    EXPECT_TRUE(r.answer.startsWith("ER1000FF"));
    EXPECT_TRUE(r.late.isEmpty() && r.unasked.isEmpty());
}
