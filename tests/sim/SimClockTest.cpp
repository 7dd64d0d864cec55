// The radio's clock as the clock window meets it: the command-set mode query
// in lower case, the time menu's display bytes with their decimal points, the
// switch and up/down taps as the radio takes them, and a clock that runs with
// real time or stands still for a test.
#include "LinkFixture.h"
#include "support/TestEnv.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace zn7sim;

namespace {
struct ClockFixture : simtest::LinkFixture {
    void SetUp() override
    {
        sim.setClockManual(true);
        LinkFixture::SetUp();
    }
    // The time the display shows, decoded the way the clock window does:
    // bytes 5-10 of the reply, the tens of minutes and seconds with bit 7.
    QString shownTime()
    {
        const QByteArray r = ask("DS;");
        if (r.size() < 13) return {};
        const auto u = [&](int pos) { return int(static_cast<quint8>(r[pos - 1])); };
        return QString("%1%2:%3%4:%5%6")
            .arg(QChar(u(5))).arg(QChar(u(6))).arg(u(7) ^ 0xB0).arg(QChar(u(8)))
            .arg(u(9) ^ 0xB0).arg(QChar(u(10)));
    }
    QByteArray taps(const char* tap, int n) { return QByteArray(tap).repeated(n); }
};
}

TEST_P(ClockFixture, TimeMenuShowsTheClockWithItsDecimalPoints)
{
    sim.setClockTime(QTime(12, 34, 56));
    EXPECT_EQ(ask("DS;"), "DS   14060\xB0" "0;"); // no menu: the frequency
    c->send("mn073;");
    EXPECT_EQ(ask("DS;"), "DSTM12\xB3" "4\xB5" "6  ;");
    EXPECT_EQ(shownTime(), "12:34:56");
    for (const QTime t : {QTime(0, 0, 0), QTime(8, 5, 49), QTime(23, 59, 59)}) {
        sim.setClockTime(t);
        EXPECT_EQ(shownTime(), t.toString("HH:mm:ss"));
    }
    c->send("MN255;");
    EXPECT_EQ(ask("DS;"), "DS   14060\xB0" "0;");
}

TEST_P(ClockFixture, CommandSetModeIsAskedInLowerCaseAndSetInUpperCase)
{
    const struct { QByteArray cmd, reply; } cases[] = {
        {"q9;", "Q90;"}, {"Q91;q9;", "Q91;"}, {"Q9;", "Q91;"}, {"Q90;q9;", "Q90;"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.cmd.toStdString());
        EXPECT_EQ(ask(t.cmd), t.reply);
    }
    EXPECT_EQ(sim.commandSet(), '0');
}

TEST_P(ClockFixture, TapsStepTheChosenFieldAsTheRadioTakesThem)
{
    struct Case { const char* name; QTime start; QByteArray taps; QTime result; };
    const Case cases[] = {
        {"seconds up", QTime(12, 34, 56), "SWT20;UP;UP;", QTime(12, 34, 58)},
        {"seconds wrap, no carry", QTime(12, 34, 59), "SWT20;UP;", QTime(12, 34, 0)},
        {"seconds down wrap", QTime(12, 34, 0), "SWT20;DN;", QTime(12, 34, 59)},
        {"minutes", QTime(12, 34, 56), "SWT20;SWT27;DN;DN;DN;DN;", QTime(12, 30, 56)},
        {"hours wrap", QTime(23, 10, 0), "SWT19;UP;", QTime(0, 10, 0)},
        {"hours down", QTime(0, 10, 0), "SWT19;DN;DN;", QTime(22, 10, 0)},
        {"no field chosen", QTime(12, 0, 0), "UP;DN;DN;", QTime(12, 0, 0)},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        c->send("MN255;mn073;"); // a fresh visit: no field chosen
        sim.setClockTime(t.start);
        c->send(t.taps);
        EXPECT_EQ(shownTime(), t.result.toString("HH:mm:ss"));
        EXPECT_EQ(sim.clockTime().toString("HH:mm:ss"), t.result.toString("HH:mm:ss"));
    }
}

TEST_P(ClockFixture, TapsOutsideTheTimeMenuLeaveTheClockAlone)
{
    sim.setClockTime(QTime(6, 0, 0));
    EXPECT_EQ(ask("SWT20;UP;SWT19;DN;MN;"), "MN255;");
    c->send("mn073;SWT20;MN255;mn073;UP;");   // leaving the menu forgets the field
    c->send("MN058;SWT20;UP;UP;");             // another menu: the switch is not the clock's
    EXPECT_EQ(ask("MP;"), "MP005;");
    EXPECT_EQ(sim.clockTime(), QTime(6, 0, 0));
}

// The window's whole setting, from a radio at 12:34:56 to a PC at 10:40:00:
// seconds down 56, minutes up 6, hours down 2, each field after its switch.
TEST_P(ClockFixture, AWholeSettingBringsTheClockToTheTarget)
{
    sim.setClockTime(QTime(12, 34, 56));
    ASSERT_EQ(ask("q9;"), "Q90;");
    c->send("Q91;mn073;");
    c->send("SWT20;" + taps("DN;", 56) + "SWT27;" + taps("UP;", 6) + "SWT19;" + taps("DN;", 2));
    EXPECT_EQ(shownTime(), "10:40:00");
    c->send("Q90;MN255;");
    EXPECT_EQ(ask("q9;"), "Q90;");
    EXPECT_EQ(sim.menuEntry(), kMenuNone);
}

INSTANTIATE_TEST_SUITE_P(Link, ClockFixture, ::testing::Values(false, true), simtest::pacedName);

TEST(SimClock, RunsWithRealTimeOrStandsStillUntilAdvanced)
{
    Simulator sim;
    sim.setClockTime(QTime(10, 0, 0));
    QThread::msleep(1100);
    EXPECT_GE(sim.clockTime(), QTime(10, 0, 1));
    EXPECT_LT(sim.clockTime(), QTime(11, 0, 0));

    sim.setClockManual(true);
    sim.setClockTime(QTime(23, 59, 30));
    QThread::msleep(1100);
    EXPECT_EQ(sim.clockTime(), QTime(23, 59, 30));
    sim.advanceClock(61000);
    EXPECT_EQ(sim.clockTime(), QTime(0, 0, 31));
    EXPECT_TRUE(sim.clockManual());
    sim.setClockManual(false); // runs on from where it stood
    EXPECT_GE(sim.clockTime(), QTime(0, 0, 31));
}
