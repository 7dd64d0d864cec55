// The exhaustive check under CTest: one case per exchange of each load and
// each kind of radio, every one- and two-fault composition in it run (or
// shown identical to one run) and judged. A violation prints its class and a
// composition that replays it:
//
//   ZN7_EXHAUSTIVE_REPLAY="dsp-tcp/echo in#312:flip3 out#12@0:lose" \
//     build/tests/exhaustive/test_exhaustive --gtest_filter=Exhaustive.Replay
//
// runs that one composition and prints what the program said and what the
// radio heard.
#include "Exhaustive.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>

#include <cstdio>

using namespace exhaustive;

namespace {

struct Case {
    Scenario scenario;
    QString window;
};

std::vector<Case> cases()
{
    std::vector<Case> out;
    const Scenario loads[] = {{Load::Dsp, false}, {Load::Dsp, true}, {Load::Mcu, true}};
    for (Scenario s : loads)
        for (zn7sim::LoneSemicolon lone : {zn7sim::LoneSemicolon::Echo, zn7sim::LoneSemicolon::Unknown}) {
            s.lone = lone;
            for (const QString& w : windowsOf(s.load, lone)) out.push_back({s, w});
        }
    return out;
}

std::string caseName(const ::testing::TestParamInfo<Case>& i)
{
    QString n = i.param.scenario.name() + '_' + i.param.window;
    n.replace('+', QStringLiteral("_and_")).replace('-', '_').replace('/', '_');
    return n.toStdString();
}

struct ExhaustiveCheck : ::testing::TestWithParam<Case> {};

// Failures the check cannot bear out and the DSP load keeps: it stops where,
// within the faults the check places, it could have told that the radio took
// the image. Each stop guards against "complete" over a radio without it (a
// load ended without a frame, or over an erased flash), which faults the
// check does not place would give the program the same bytes for (an answer
// sent twice, a foreign "a"), or one fault more. Each is printed like any other violation and marked open; a case
// fails on any other violation, and on more compositions of one of these
// than it had when it was listed. (bench/README.md says what they are and
// why they stay.)
struct Open {
    const char* scenario;
    const char* window;
    qint64 most;
};
const Open kOpen[] = {
    // A "?" ahead of the end command's "A" in one piece over a network
    // adapter: a radio that acknowledged the frame before the closing one
    // twice, and whose refusal of the closing frame the adapter sent on
    // with the next answer, gives the same after ending the load without
    // the closing frame (DspFrameFate's "refusal sent with the next answer"
    // row). Or the end command or the closing frame refused and sent again,
    // and a byte out of step read as the answer to the second sending (a
    // copy of the end command taken for the erase command, its answer lost,
    // gives that with one fault more). Or, over a serial line, an "A"
    // turned into "a" ahead of a refusal, or doubled ahead of one. Or a
    // byte that is no "A" ahead of the end command's "A" (a foreign byte,
    // a byte that trailed the closing frame's "A", the radio's answer to a
    // ";" put in after it): a radio that refused the closing frame behind
    // an "A" that was not its own (a stray one, or the frame before it
    // acknowledged twice) sends that, its refusal damaged on the way, after
    // ending the load without the closing frame. Over a serial line the
    // check's twins bear out the bytes one bit from a "?"; the others (a
    // 0x00, any byte over a network adapter, where the stray "A" would
    // have to come in a piece of its own) need an answer sent twice or
    // one fault more.
    {"dsp-serial/echo", "dsp-end", 99},
    {"dsp-serial/unknown", "dsp-end", 126},
    {"dsp-tcp/echo", "dsp-end", 179},
    {"dsp-tcp/unknown", "dsp-end", 194},
    {"dsp-tcp/echo", "dsp-frame-closing+end", 1088},
    {"dsp-tcp/unknown", "dsp-frame-closing+end", 1612},
    {"dsp-serial/echo", "dsp-frame-closing+end", 333},
    {"dsp-serial/unknown", "dsp-frame-closing+end", 434},
    {"dsp-serial/echo", "dsp-frame-closing", 274},
    {"dsp-serial/unknown", "dsp-frame-closing", 405},
    {"dsp-serial/echo", "dsp-frame-last+frame-closing", 274},
    {"dsp-serial/unknown", "dsp-frame-last+frame-closing", 436},
    {"dsp-serial/echo", "dsp-frame-last", 2},
    {"dsp-serial/unknown", "dsp-frame-last", 2},
    {"dsp-serial/echo", "dsp-frame-middle+frame-last", 2},
    {"dsp-serial/unknown", "dsp-frame-middle+frame-last", 2},
};

qint64 openMost(const Case& c, const QString& cls)
{
    if (!cls.contains(QLatin1String("said of a radio that holds and runs exactly the DSP image, where "
                                    "no run within the faults tried")))
        return 0;
    for (const Open& o : kOpen)
        if (c.scenario.name() == QLatin1String(o.scenario) && c.window == QLatin1String(o.window))
            return o.most;
    return 0;
}

// How CTest lists a case: by its radio and exchange.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << qPrintable(c.scenario.name() + ' ' + c.window);
}

} // namespace

TEST_P(ExhaustiveCheck, EveryCompositionOfOneAndTwoFaultsHolds)
{
    const Case& c = GetParam();
    const Figures f = check(c.scenario, c.window);
    qint64 violations = 0, limits = 0;
    for (auto it = f.violations.cbegin(); it != f.violations.cend(); ++it) violations += *it;
    for (auto it = f.limits.cbegin(); it != f.limits.cend(); ++it) limits += *it;
    std::printf("EXHAUSTIVE %s %s singles=%lld pairs=%lld pairs_run=%lld same_state=%lld "
                "same_run=%lld never_reached=%lld runs=%lld replays=%lld violations=%lld "
                "limits=%lld\n",
                qPrintable(c.scenario.name()), qPrintable(c.window), f.singles, f.pairs, f.pairsRun,
                f.sameState, f.sameRun, f.neverReached, f.runs, f.follows, violations, limits);
    QStringList failing;
    for (auto it = f.singleFailures.cbegin(); it != f.singleFailures.cend(); ++it)
        failing << QStringLiteral("%1 %2/%3").arg(it.key()).arg(it->first).arg(it->second);
    std::printf("ONE FAULT, LOADS FAILED %s %s: %s\n", qPrintable(c.scenario.name()),
                qPrintable(c.window), qPrintable(failing.join(QStringLiteral(", "))));
    auto examples = [&](const QString& cls) {
        QString out;
        for (const QString& e : f.examples.values(cls))
            out += QStringLiteral("\n  replay: ZN7_EXHAUSTIVE_REPLAY=\"%1\"").arg(e);
        return out;
    };
    for (auto it = f.limits.cbegin(); it != f.limits.cend(); ++it)
        std::printf("LIMIT %lld x %s%s\n", *it, qPrintable(it.key()), qPrintable(examples(it.key())));
    for (auto it = f.violations.cbegin(); it != f.violations.cend(); ++it) {
        const qint64 most = openMost(c, it.key());
        std::printf("VIOLATION%s %lld x %s%s\n", most > 0 ? " (open)" : "", *it, qPrintable(it.key()),
                    qPrintable(examples(it.key())));
        if (*it > most)
            ADD_FAILURE() << *it << " x " << qPrintable(it.key()) << qPrintable(examples(it.key()))
                          << (most > 0 ? qPrintable(QStringLiteral("\n(open with at most %1)").arg(most)) : "")
                          << "\n(test_exhaustive --gtest_filter=Exhaustive.Replay)";
    }
    // The skipping is exact or the check proves nothing: the compositions
    // run to check it came out as those they were taken for.
    for (const QString& m : f.mismatches)
        ADD_FAILURE() << "a composition skipped as identical differs: " << qPrintable(m);
    std::printf("EXHAUSTIVE %s %s skipped_and_run_to_check=%lld differing=%lld\n",
                qPrintable(c.scenario.name()), qPrintable(c.window), f.verified,
                qint64(f.mismatches.size()));
    std::printf("EXHAUSTIVE %s %s cannot_tell=%lld borne_out=%lld borne_by_a_refusal=%lld "
                "refusal_twins_run=%lld\n",
                qPrintable(c.scenario.name()), qPrintable(c.window), f.claims, f.claimsBorne,
                f.claimsBorneByRefusal, f.refusalTwinsRun);
    std::fflush(stdout);
}

INSTANTIATE_TEST_SUITE_P(Exhaustive, ExhaustiveCheck, ::testing::ValuesIn(cases()), caseName);

// Compositions that once broke the oracle, each run on its own with what the
// program must have said: they fail here even when the sweep's figures move.
TEST(Exhaustive, CompositionsThatOnceBrokeTheOracleHold)
{
    struct Fixed {
        const char* composition;
        const char* logged; // a line of the log that shows how it was settled
    };
    const Fixed fixed[] = {
        // A damaged block taken a byte out of step (its sum kept by the two
        // faults): the next block's short resynchronisation sends it again.
        {"mcu-serial/echo in#322:flip3 in#323:insert00", "the block before it goes again"},
        {"mcu-serial/echo in#322:flip3 in#323:double", "the block before it goes again"},
        {"mcu-serial/unknown in#321:insert00 in#322:flip3", "the block before it goes again"},
        // The closing block's "B" turned into "?": the fillers after it draw
        // nothing from a radio that restarts, so the revision decides.
        {"mcu-serial/echo out#16@0:insert'?' out#16@1:lose", "Loaded MCU firmware revision 01.51"},
        // The speed command after the load damaged or lost: the radio still
        // runs at 38400 bit/s and the program says so.
        {"mcu-serial/echo in#667:flip0", "it still runs at 38400 bit/s"},
        {"mcu-serial/echo in#667:double", "it still runs at 38400 bit/s"},
        {"mcu-serial/unknown in#667:lose", "it still runs at 38400 bit/s"},
        {"mcu-serial/echo in#666:lose", "MCU firmware load is complete"},
    };
    for (const Fixed& f : fixed) {
        SCOPED_TRACE(f.composition);
        const QStringList words = QString::fromLatin1(f.composition).split(' ');
        Scenario s;
        ASSERT_TRUE(Scenario::parse(words[0], &s));
        Composition c;
        for (int i = 1; i < words.size(); ++i) {
            Fault fault;
            ASSERT_TRUE(Fault::parse(words[i], &fault));
            c << fault;
        }
        const Outcome o = replay(s, c);
        EXPECT_EQ(o.violations.join("; ").toStdString(), "") << qPrintable(o.said);
        EXPECT_FALSE(o.trace.filter(QString::fromLatin1(f.logged)).isEmpty())
            << qPrintable(o.trace.join('\n'));
    }
}

TEST(Exhaustive, Replay)
{
    // Several compositions, parted by "|", are replayed in one process, so
    // that what their programs did and had can be compared.
    const QString text = qEnvironmentVariable("ZN7_EXHAUSTIVE_REPLAY");
    if (text.isEmpty())
        GTEST_SKIP() << "ZN7_EXHAUSTIVE_REPLAY names no composition";
    for (const QString& one : text.split('|', Qt::SkipEmptyParts)) {
        const QStringList words = one.split(' ', Qt::SkipEmptyParts);
        Scenario s;
        ASSERT_TRUE(!words.isEmpty() && Scenario::parse(words[0], &s)) << qPrintable(one);
        Composition c;
        for (int i = 1; i < words.size(); ++i) {
            if (words[i] == "(none)")
                continue;
            Fault f;
            ASSERT_TRUE(Fault::parse(words[i], &f)) << qPrintable(words[i]);
            c << f;
        }
        const Outcome o = replay(s, c);
        std::printf("%s\n", qPrintable(o.trace.join('\n')));
        // What the radio holds, when not the image, is said with its subject.
        const QString radio = o.radio.startsWith(QLatin1String("the radio "))
                                  ? o.radio
                                  : QStringLiteral("the radio ") + o.radio;
        std::printf("REPLAY %s %s: said \"%s\"; %s; %s\n", qPrintable(s.name()),
                    qPrintable(compositionText(c)), qPrintable(o.said), qPrintable(radio),
                    o.violations.isEmpty() ? "held" : qPrintable("VIOLATION: " + o.violations.join("; ")));
    }
}

// Compositions that once broke the oracle in the DSP load, one or two of
// each way it broke, replayed on their own: each must hold (or be failed
// in words that say the program could not tell).
TEST(Exhaustive, DspCompositionsThatOnceBrokeHold)
{
    const char* const broke[] = {
        // One damaged or lost byte of the answer to "I;" after the load: the
        // check gave up and called the load failed.
        "dsp-tcp/unknown out#16@1:flip1",
        "dsp-tcp/echo out#16@1:lose",
        "dsp-serial/echo out#20@1:flip1",
        // The lone ";" after the load heard damaged, its "?;" taken for the
        // radio's kind over a network adapter; the second time with both
        // lone ";" damaged alike.
        "dsp-tcp/echo in#232:insert'A'",
        "dsp-tcp/echo in#232:insert00",
        "dsp-tcp/echo in#223:flip1 in#234:insert'A'",
        "dsp-tcp/echo in#232:insert'?' in#233:insert'A'",
        // A frame's header or the end command made into the erase command
        // "LDF2;", the radio's answers to the rest taken for a refusal.
        "dsp-tcp/echo in#102:insert';' out#12@1:lose",
        "dsp-tcp/echo in#184:insert';' out#14@1:lose",
        "dsp-serial/echo in#227:insert';' out#18:late",
        // ... but not after a refusal of the end command: there the answer
        // out of step may be to a copy of it damaged into the erase command.
        "dsp-serial/echo in#235:insert';' out#20:late",
        // The closing frame refused, a stray "A" put in ahead of its "?",
        // which arrives changed (">", "/"), as the end command's answer, the
        // end command's own "A" behind it: the radio ended the load without
        // the closing frame and reports the new revision all the same.
        "dsp-serial/echo radio#3:reject1 out#18@0:insert'A' out#18@1:flip0",
        "dsp-serial/echo radio#3:reject1 out#18@0:insert'A' out#18@1:flip4",
        "dsp-serial/unknown radio#3:reject1 out#18@0:insert'A' out#18@1:flip0",
        // The same bit turned in both answers of a pair: the MCU revision
        // after a DSP load, the DSP revision after an MCU load, the MCU
        // revision in the page's closing check; two bits of one serial-number
        // reply that keep its sum.
        "dsp-tcp/echo out#20@3:flip2 out#22@3:flip2",
        "mcu-serial/echo out#24@3:flip2 out#28@3:flip2",
        "dsp-tcp/echo out#39@3:flip2 out#41@3:flip2",
        "dsp-tcp/echo out#48@9:flip1 out#48@11:flip1",
        // A stop over a radio that took the image, borne out by the twin
        // after the "|": a byte behind the closing frame's "A" read as the
        // end command's answer, the end command's own "A" behind it, is what
        // a radio that refused the closing frame behind a stray "A" sends,
        // its refusal damaged on the way; that radio ended the load without
        // the closing frame, and its revision reads the same.
        "dsp-serial/echo out#18@1:insert';' | dsp-serial/echo radio#3:reject1 out#18@0:insert'A' "
        "out#18@1:flip2",
    };
    auto composition = [](const QString& text, Scenario* s, Composition* c) {
        const QStringList words = text.split(' ', Qt::SkipEmptyParts);
        if (words.isEmpty() || !Scenario::parse(words[0], s))
            return false;
        for (int i = 1; i < words.size(); ++i) {
            Fault f;
            if (!Fault::parse(words[i], &f))
                return false;
            *c << f;
        }
        return true;
    };
    for (const char* text : broke) {
        SCOPED_TRACE(text);
        const QStringList parts = QString::fromLatin1(text).split('|');
        Scenario s;
        Composition c;
        ASSERT_TRUE(composition(parts[0], &s, &c));
        Outcome o = replay(s, c);
        if (parts.size() > 1) {
            // The twin test, as the check runs it over its window.
            Scenario ts;
            Composition tc;
            ASSERT_TRUE(composition(parts[1], &ts, &tc));
            const Outcome twin = replay(ts, tc);
            EXPECT_TRUE(o.hedgedFailure()) << qPrintable(o.said);
            EXPECT_FALSE(twin.load.radioHasImage) << qPrintable(twin.radio);
            EXPECT_EQ(twin.viewA, o.viewA);
            EXPECT_EQ(twin.viewB, o.viewB);
            o.load.twinWithoutImage = !twin.load.radioHasImage && twin.viewA == o.viewA
                                      && twin.viewB == o.viewB;
            o.load.twinAnswersAlike = o.load.twinWithoutImage && twin.settle == o.settle;
            o.judge();
        }
        EXPECT_EQ(o.violations.join("; ").toStdString(), "") << qPrintable(o.said);
    }
}
