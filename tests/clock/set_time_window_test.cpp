// The radio clock window as the user works it in the whole program, with
// the mouse and the keys: its opening, the radio's time read and shown, the
// clock set to local time and to UTC in a time zone of the test's own (also
// over the paced link and against a clock that runs), replies that are no
// time, the command-set mode put back in every case, closing in the middle
// of a setting (also after OK pressed during Apply), a lost link and a busy
// radio said in its status, and the calibration wizard kept apart from it.
#include "ClockFixture.h"

#include "base/App.h"
#include "calibration/WizardWindow1.h"
#include "clock/core/GetQ9Time.h"
#include "help/DocurioEngine.h"
#include "help/DocurioGlobals.h"
#include "help/DocurioViewer.h"
#include "help/HelpPageView.h"
#include "link/LinkState.h"
#include "link/RadioBusy.h"
#include "support/CaptionFits.h"

#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>

TEST_F(ClockTest, OpensAndShowsTheRadiosTime)
{
    sim.setClockTime(QTime(12, 34, 56));
    openClock();
    EXPECT_TRUE(w->TabPanel1->isEnabled());
    EXPECT_EQ(clockWindow->windowTitle(), "Set ZN7 Time");
    EXPECT_EQ(clockWindow->size(), QSize(400, 265));
    EXPECT_EQ(clockWindow->findChild<QMenuBar*>(), nullptr);
    for (QPushButton* b : clockWindow->findChildren<QPushButton*>())
        EXPECT_EQ(b->height(), 30) << b->objectName().toStdString();
    EXPECT_TRUE(clockWindow->UTCButton->isChecked());
    // Until a read has stored a time, OK and Apply wait and nothing shows.
    EXPECT_FALSE(clockWindow->OKButton->isEnabled());
    EXPECT_FALSE(clockWindow->ApplyButton->isEnabled());
    EXPECT_TRUE(clockWindow->Q9Time->text().isEmpty());
    TestEnv::waitUntil([&] { return sim.commands().size() >= 3; }, 15000);
    EXPECT_EQ(sim.commands().mid(0, 3), (QList<QByteArray>{"q9;", "Q91;", "mn073;"}));

    ASSERT_TRUE(waitForRead());
    EXPECT_EQ(clockWindow->Q9Time->text(), "12:34:56");
    // The prompt names the buttons as they read.
    EXPECT_EQ(clockWindow->Label1->text(), "Click " + clockWindow->OKButton->text() + " or "
                                               + clockWindow->ApplyButton->text()
                                               + " to Set ZN7 Time");
    CaptionFits::expectAllFit(clockWindow); // "ZN7 Time:" is not cut by the time beside it
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(clockWindow->PCTime->text()).hasMatch());
    EXPECT_EQ(clockWindow->Timer1->interval(), 500);
    // A second press brings the same window forward.
    click(w->SetZN7TimeButton);
    EXPECT_EQ(SetTime::existing(), clockWindow.data());

    // Escape presses Cancel: the mode goes back, the menu is left.
    const int from = int(sim.commands().size());
    QTest::keyClick(clockWindow, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(clockWindow);
    TestEnv::waitUntil([&] { return heardSince(from).size() >= 2; }, 15000);
    EXPECT_EQ(heardSince(from), (QList<QByteArray>{"Q90;", "MN255;"}));
}

struct LinkCase {
    const char* name;
    Route route;
    bool paced;
};

void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class SettingTheClock : public ClockTest, public ::testing::WithParamInterface<LinkCase> {};

// Local time and UTC in a zone 5 h 30 min east of Greenwich: the radio's
// clock ends exactly at the PC time the window captured.
TEST_P(SettingTheClock, ToLocalTimeAndToUtc)
{
    timeZone("IST-5:30");
    if (GetParam().route == Route::Pty)
        switchToPty();
    sim.setPacing(GetParam().paced);
    ASSERT_TRUE(w->SetZN7TimeButton->isEnabled());
    sim.setClockTime(QTime(3, 7, 9));
    openClock();
    ASSERT_TRUE(waitForRead());

    click(clockWindow->LocalButton);
    const QDateTime utcNow = QDateTime::currentDateTimeUtc();
    const QTime local = QTime(clockWindow->mHr, clockWindow->mMin, clockWindow->mSec);
    const int east = utcNow.time().secsTo(local); // +5:30, give or take the day and a second
    EXPECT_TRUE(qAbs(((east % 86400) + 86400) % 86400 - 19800) <= 2) << east;
    int from = int(sim.commands().size());
    click(clockWindow->ApplyButton);
    untilQuiet();
    EXPECT_EQ(sim.clockTime().toString("hh:mm:ss"), target());
    const QList<QByteArray> applied = heardSince(from);
    ASSERT_FALSE(applied.isEmpty());
    EXPECT_EQ(applied.first(), "SWT20;");
    for (const QByteArray& c : applied)
        EXPECT_TRUE(c == "UP;" || c == "DN;" || c.startsWith("SWT")) << c.toStdString();
    EXPECT_TRUE(clockWindow->ApplyButton->isEnabled());
    EXPECT_TRUE(clockWindow->Timer1->isActive());

    // Once the window shows the new time, OK in UTC sets it and closes.
    ASSERT_TRUE(waitForShown(sim.clockTime().toString("hh:mm:ss")));
    click(clockWindow->UTCButton);
    const QString utcTarget = target();
    from = int(sim.commands().size());
    click(clockWindow->OKButton);
    untilQuiet();
    EXPECT_EQ(sim.clockTime().toString("hh:mm:ss"), utcTarget);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(clockWindow);
    TestEnv::waitUntil([&] { return sim.commands().last() == "MN255;"; }, 15000);
    const QList<QByteArray> ok = heardSince(from);
    ASSERT_GE(ok.size(), 3);
    EXPECT_EQ(ok.mid(ok.size() - 2), (QList<QByteArray>{"Q90;", "MN255;"}));
}

INSTANTIATE_TEST_SUITE_P(Links, SettingTheClock,
                         ::testing::Values(LinkCase{"Tcp", Route::Tcp, false},
                                           LinkCase{"TcpPaced", Route::Tcp, true},
                                           LinkCase{"PtyPaced", Route::Pty, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A clock that runs: set within a second or two of the PC, the setting's own
// time not added (the radio is set to the time captured before it began).
TEST_F(ClockTest, ARunningClockIsSetToThePcTime)
{
    sim.setPacing(true);
    sim.setClockManual(false);
    sim.setClockTime(QDateTime::currentDateTimeUtc().time().addSecs(-(3 * 3600 + 17 * 60 + 29)));
    openClock();
    ASSERT_TRUE(waitForRead());
    click(clockWindow->ApplyButton);
    untilQuiet();
    const int off = QDateTime::currentDateTimeUtc().time().secsTo(sim.clockTime());
    EXPECT_LE(qAbs(off), 3) << off;
}

// A tap damaged on its way is refused: the setting stops there and the
// window says which command the radio refused and what to do; it stays
// open with Apply offered, and Apply then sets the clock.
TEST_F(ClockTest, ARefusedTapStopsTheSettingAndSaysSo)
{
    const QTime now = QDateTime::currentDateTimeUtc().time();
    sim.setClockTime(QTime((now.hour() + 12) % 24, (now.minute() + 30) % 60, (now.second() + 30) % 60));
    openClock();
    ASSERT_TRUE(waitForRead());
    // No read of the window's own in flight: what Apply sends is two reads
    // of the clock, "SWT20;" and the taps, whose third is damaged.
    clockWindow->Timer1->stop();
    ASSERT_TRUE(TestEnv::waitUntil([&] { return !clockWindow->GetQ9TimeThread->isRunning(); }, 3000));
    zn7sim::FaultRule flip;
    flip.kind = zn7sim::FaultRule::FlipBit;
    flip.toRadio = true;
    flip.offset = 3 + 3 + 6 + 3 * 2;
    flip.bit = 6;
    flip.times = 1;
    sim.addFault(flip);
    const int from = int(sim.commands().size());
    click(clockWindow->ApplyButton);
    const QString said = clockWindow->Label1->text();
    EXPECT_TRUE((said.contains("\"UP;\"") || said.contains("\"DN;\"")) && said.contains("\"?;\"")
                && said.contains("click Apply to set it again"))
        << said.toStdString();
    untilQuiet();
    const QList<QByteArray> sent = sim.commands().mid(from);
    ASSERT_GE(sent.size(), 6);
    EXPECT_FALSE(sent.contains("SWT27;") || sent.contains("SWT19;"));
    EXPECT_LE(sent.size(), 2 + 1 + 3 + 1 + 2); // at most one tap after the refused one, then reads
    EXPECT_TRUE(clockWindow->isVisible());

    ASSERT_TRUE(TestEnv::waitUntil([&] { return clockWindow->ApplyButton->isEnabled(); }, 5000));
    click(clockWindow->ApplyButton);
    EXPECT_EQ(clockWindow->Label1->text(), "Click OK or Apply to Set ZN7 Time");
    untilQuiet();
    EXPECT_EQ(sim.clockTime().toString("hh:mm:ss"), target());
}

// Replies that are not a time: nothing is shown or stored, OK and Apply stay
// off, the clock is never set.
TEST_F(ClockTest, RepliesThatAreNoTimeSetNothing)
{
    const struct {
        const char* name;
        zn7sim::FaultRule::Kind kind;
        QByteArray data;
    } cases[] = {{"garbled", zn7sim::FaultRule::Garble, {}},
                 {"short", zn7sim::FaultRule::Replace, "DSTM1234;"},
                 {"missing", zn7sim::FaultRule::Drop, {}},
                 {"frequency", zn7sim::FaultRule::Replace, "DS   14060\xB0" "0;"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zn7sim::FaultRule f;
        f.kind = c.kind;
        f.match = "^DS;$";
        f.data = c.data;
        sim.clearFaults();
        sim.addFault(f);
        sim.clearLog();
        openClock();
        // Two reads have come and gone.
        TestEnv::waitUntil([&] { return sim.commands().count("DS;") >= 3; }, 15000);
        EXPECT_FALSE(clockWindow->OKButton->isEnabled());
        EXPECT_FALSE(clockWindow->ApplyButton->isEnabled());
        EXPECT_TRUE(clockWindow->Q9Time->text().isEmpty());
        EXPECT_TRUE(Globals::m_Q9Time.isEmpty());
        click(clockWindow->ApplyButton); // off: nothing happens
        click(clockWindow->OKButton);
        click(clockWindow->CancelButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(clockWindow);
        for (const QByteArray& cmd : sim.commands())
            EXPECT_FALSE(cmd.startsWith("SWT") || cmd == "UP;" || cmd == "DN;") << cmd.toStdString();
    }
}

// A radio that stops answering, or a link that goes, takes its time off the
// window: no frozen time is shown, and none is offered to set from (Apply
// would tap from a time the radio no longer has). An answer brings it back.
// A lost link is said in the status until the link is open again.
TEST_F(ClockTest, ARadioThatStopsAnsweringShowsNoTime)
{
    const struct {
        const char* name;
        bool linkLost; // else the radio falls silent and speaks again
    } cases[] = {{"silent", false}, {"link lost", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        if (!clockWindow)
            openClock();
        ASSERT_TRUE(waitForRead());
        if (c.linkLost) {
            sim.dropConnections();
        } else {
            zn7sim::FaultRule f;
            f.kind = zn7sim::FaultRule::Drop;
            f.match = "^DS;$";
            sim.addFault(f);
        }
        EXPECT_TRUE(TestEnv::waitUntil(
            [&] { return !clockWindow->OKButton->isEnabled() && clockWindow->Q9Time->text().isEmpty(); },
            6000));
        EXPECT_FALSE(clockWindow->ApplyButton->isEnabled());
        const int from = int(sim.commands().size());
        click(clockWindow->ApplyButton); // off: nothing happens
        for (const QByteArray& cmd : heardSince(from))
            EXPECT_FALSE(cmd.startsWith("SWT") || cmd == "UP;" || cmd == "DN;") << cmd.toStdString();
        if (!c.linkLost) {
            EXPECT_EQ(clockWindow->Label1->text(), "Click OK or Apply to Set ZN7 Time");
            sim.clearFaults();
            EXPECT_TRUE(waitForRead(6000));
            EXPECT_TRUE(clockWindow->ApplyButton->isEnabled());
            continue;
        }
        EXPECT_EQ(clockWindow->Label1->text(), LinkState::lostStatus());
        EXPECT_TRUE(clockWindow->Label1->text().contains(
            QStringLiteral("the RS232 Server on 127.0.0.1:%1").arg(sim.tcpPort())));
        EXPECT_TRUE(CaptionFits::fits(clockWindow->Label1));
        // Reconnected: the prompt and the radio's time come back.
        testCommunications();
        EXPECT_TRUE(waitForRead(6000));
        EXPECT_EQ(clockWindow->Label1->text(), "Click OK or Apply to Set ZN7 Time");
    }
}

// The link lost while the window is open, and the radio perhaps switched off
// and on meanwhile (its menu closed, its command mode back at 0): once Test
// Communications has reconnected, the window shows the radio's time again,
// and its close still puts back the mode that its opening found.
TEST_F(ClockTest, AfterTheLinkIsBackTheTimeShowsAgain)
{
    sim.setResetMs(200);
    for (const bool switchedOff : {true, false}) {
        SCOPED_TRACE(switchedOff ? "switched off and on" : "cable only");
        ASSERT_EQ(sim.commandSet(), '0');
        openClock();
        ASSERT_TRUE(waitForRead());
        ASSERT_EQ(sim.commandSet(), '1');
        sim.dropConnections();
        ASSERT_TRUE(TestEnv::waitUntil([&] { return clockWindow->Q9Time->text().isEmpty(); }, 6000));
        if (switchedOff) {
            sim.switchOffAndOn();
            ASSERT_TRUE(TestEnv::waitUntil([&] { return !sim.resetting(); }, 15000));
            ASSERT_EQ(sim.menuEntry(), 255);
        }
        testCommunications();
        EXPECT_TRUE(waitForRead(6000)) << "no time after the link came back";
        EXPECT_EQ(sim.menuEntry(), 73);
        EXPECT_EQ(sim.commandSet(), '1');
        click(clockWindow->CancelButton);
        EXPECT_TRUE(TestEnv::waitUntil([&] { return sim.commandSet() == '0' && sim.menuEntry() == 255; }, 15000))
            << "the close left mode " << sim.commandSet() << ", menu " << sim.menuEntry();
        // The next opening only once this window is gone and has handed the
        // radio back.
        ASSERT_TRUE(TestEnv::waitUntil(
            [&] {
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                return !clockWindow && !RadioBusy::isBusy();
            },
            15000));
    }
}

// The link lost in the middle of a setting, over the network and on a paced
// serial line: the status names the lost link and what to do, the window
// shows no time and offers nothing to set from, and nothing reads as set.
class LosingTheLink : public ClockTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LosingTheLink, DuringASettingTheStatusNamesIt)
{
    if (GetParam().route == Route::Pty)
        switchToPty();
    sim.setPacing(GetParam().paced);
    // Far from the PC's time: a setting of many taps.
    const QTime now = QDateTime::currentDateTimeUtc().time();
    sim.setClockTime(QTime((now.hour() + 12) % 24, (now.minute() + 30) % 60, (now.second() + 30) % 60));
    openClock();
    ASSERT_TRUE(waitForRead());
    const QString name = LinkState::linkName();
    // The cable pulled (or the adapter gone) after the tenth tap.
    bool pulled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (pulled || sim.commands().count("UP;") + sim.commands().count("DN;") < 10)
            return;
        pulled = true;
        if (GetParam().route == Route::Pty)
            sim.closePty();
        else
            sim.dropConnections();
    });
    watch.start(2);
    click(clockWindow->ApplyButton);
    ASSERT_TRUE(pulled);
    ASSERT_TRUE(clockWindow);
    EXPECT_TRUE(clockWindow->Label1->text().startsWith(
        "The ZN7's time was not set: the link to the ZN7 (" + name + ") was lost."))
        << clockWindow->Label1->text().toStdString();
    EXPECT_TRUE(clockWindow->Label1->text().contains("press Test Communications to reconnect"));
    EXPECT_TRUE(CaptionFits::fits(clockWindow->Label1));
    QTest::qWait(100);
    EXPECT_TRUE(clockWindow->Q9Time->text().isEmpty());
    EXPECT_FALSE(clockWindow->OKButton->isEnabled());
    EXPECT_FALSE(clockWindow->ApplyButton->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Links, LosingTheLink,
                         ::testing::Values(LinkCase{"Tcp", Route::Tcp, false},
                                           LinkCase{"PtyPaced", Route::Pty, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// OK pressed while Apply sets the clock (and the window closed after it,
// by Escape): Apply's setting goes on to its last tap while the window
// stays (OK ending must not let a close through early, or the window would
// go from under Apply), and only then does the window close with its
// closing commands last; no read starts in between.
TEST_F(ClockTest, OkDuringApplyClosesOnceTheSettingHasEnded)
{
    for (const bool thenEscape : {true, false}) {
        SCOPED_TRACE(thenEscape ? "then Escape" : "OK alone");
        const QTime now = QDateTime::currentDateTimeUtc().time();
        sim.setClockTime(QTime((now.hour() + 12) % 24, (now.minute() + 30) % 60, (now.second() + 30) % 60));
        openClock();
        ASSERT_TRUE(waitForRead());
        bool pressed = false, stayed = false;
        QTimer::singleShot(60, [&] {
            click(clockWindow->OKButton);
            if (thenEscape)
                QTest::keyClick(clockWindow, Qt::Key_Escape);
            pressed = true;
            stayed = clockWindow && clockWindow->isVisible();
        });
        const int from = int(sim.commands().size());
        click(clockWindow->ApplyButton);
        const QString wanted = target();
        ASSERT_TRUE(pressed) << "Apply ended before OK could be pressed";
        EXPECT_TRUE(stayed);
        EXPECT_TRUE(TestEnv::waitUntil([&] { return !clockWindow; }, 3000));
        TestEnv::waitUntil([&] { return sim.commands().last() == "MN255;"; }, 15000);
        EXPECT_EQ(sim.clockTime().toString("hh:mm:ss"), wanted);
        const QList<QByteArray> sent = sim.commands().mid(from);
        ASSERT_GE(sent.size(), 30);
        EXPECT_EQ(sent.mid(sent.size() - 2), (QList<QByteArray>{"Q90;", "MN255;"}));
        // After the last tap only the read-back (two reads that agree): no
        // read of the timer's.
        const int lastTap = int(std::max(sent.lastIndexOf("UP;"), sent.lastIndexOf("DN;")));
        EXPECT_LE(sent.mid(lastTap).count("DS;"), 2);
        if (clockWindow)
            delete clockWindow.data();
    }
}

// The command-set mode goes back to what the radio reported, and only then.
TEST_F(ClockTest, TheModeComesBackOnlyAsTheRadioReportedIt)
{
    const struct {
        const char* name;
        QByteArray mode;          // sent to the radio before the window opens
        QByteArray reply;         // the mode query's reply replaced by this ("": as it is)
        bool dropReply;
        QList<QByteArray> opening; // what the opening sends
        QList<QByteArray> closing;
        char modeAfter;
    } cases[] = {
        {"Mode0", "Q90;", "", false, {"q9;", "Q91;", "mn073;"}, {"Q90;", "MN255;"}, '0'},
        {"Mode1", "Q91;", "", false, {"q9;", "mn073;"}, {"MN255;"}, '1'},
        {"Hidden", "Q9H;", "", false, {"q9;", "Q91;", "mn073;"}, {"Q9H;", "MN255;"}, 'H'},
        {"Garbled", "Q90;", "Q\xCE" "0;", false, {"q9;", "mn073;"}, {"MN255;"}, '0'},
        {"Short", "Q90;", "Q9;", false, {"q9;", "mn073;"}, {"MN255;"}, '0'},
        {"Missing", "Q90;", "", true, {"q9;", "mn073;"}, {"MN255;"}, '0'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim.clearFaults();
        const quint64 heard = sim.bytesReceived();
        w->DataIO1->Write(c.mode);
        TestEnv::waitUntil([&] { return sim.bytesReceived() >= heard + 4; }, 15000);
        if (!c.reply.isEmpty() || c.dropReply) {
            zn7sim::FaultRule f;
            f.kind = c.dropReply ? zn7sim::FaultRule::Drop : zn7sim::FaultRule::Replace;
            f.match = "^q9;$";
            f.data = c.reply;
            sim.addFault(f);
        }
        sim.clearLog();
        openClock();
        TestEnv::waitUntil([&] { return heardSince(0).size() >= c.opening.size(); }, 15000);
        EXPECT_EQ(heardSince(0), c.opening);
        const int from = int(sim.commands().size());
        clockWindow->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TestEnv::waitUntil([&] { return heardSince(from).size() >= c.closing.size(); }, 15000);
        EXPECT_EQ(heardSince(from), c.closing);
        EXPECT_EQ(sim.commandSet(), c.modeAfter);
    }
}

// Closing in the middle of a setting: every tap goes out, then the closing
// commands; no read starts again.
TEST_F(ClockTest, ClosingDuringASettingWaitsForTheLastTap)
{
    const QTime now = QDateTime::currentDateTimeUtc().time();
    sim.setClockTime(QTime((now.hour() + 12) % 24, (now.minute() + 30) % 60, (now.second() + 30) % 60));
    openClock();
    ASSERT_TRUE(waitForRead());
    bool closeRefused = false;
    QTimer::singleShot(60, [&] {
        closeRefused = clockWindow && !clockWindow->close();
    });
    const int from = int(sim.commands().size());
    click(clockWindow->ApplyButton);
    const QString wanted = target();
    EXPECT_TRUE(closeRefused);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(clockWindow);
    TestEnv::waitUntil([&] { return sim.commands().last() == "MN255;"; }, 15000);
    EXPECT_EQ(sim.clockTime().toString("hh:mm:ss"), wanted);
    const QList<QByteArray> sent = heardSince(from);
    ASSERT_GE(sent.size(), 30);
    EXPECT_EQ(sent.mid(sent.size() - 2), (QList<QByteArray>{"Q90;", "MN255;"}));
    // No timer came back: no read after the window went.
    const int after = int(sim.commands().size());
    QTest::qWait(800);
    EXPECT_EQ(sim.commands().size(), after);
}

// The radio's clock moved on since the time shown was read (here across a
// minute): the setting starts from the radio's time as it is, not from the
// label, and ends at the PC time.
TEST_F(ClockTest, AClockThatMovedOnSinceItsReadIsSetRight)
{
    sim.setClockTime(QTime(10, 20, 59));
    openClock();
    ASSERT_TRUE(waitForShown("10:20:59"));
    sim.advanceClock(1000); // the label still shows 10:20:59
    click(clockWindow->ApplyButton);
    untilQuiet();
    EXPECT_EQ(sim.clockTime().toString("hh:mm:ss"), target());
    EXPECT_EQ(clockWindow->Label1->text(), "Click OK or Apply to Set ZN7 Time");
}

// OK against a radio that no longer reports its time: nothing is tapped,
// and the window stays with the reason instead of closing as if it had set
// the clock. The silence begins between two of the window's reads (OK's
// own read is the first to meet it, and the time read before stays with
// OK), or with a read on its way (that read ends without a time, and OK
// goes with it until a read brings one).
TEST_F(ClockTest, OkWithoutTheRadiosTimeSetsNothingAndSaysSo)
{
    sim.setClockTime(QTime(10, 20, 30));
    openClock();
    zn7sim::FaultRule silent;
    silent.kind = zn7sim::FaultRule::Drop;
    silent.match = "^DS;$";
    for (const bool readOnItsWay : {false, true}) {
        SCOPED_TRACE(readOnItsWay ? "a read on its way" : "between reads");
        sim.clearFaults();
        ASSERT_TRUE(waitForRead());
        ASSERT_TRUE(TestEnv::waitUntil(
            [&] { return clockWindow->OKButton->isEnabled() && !clockWindow->GetQ9TimeThread->isRunning(); },
            5000));
        sim.addFault(silent);
        // A read that starts now meets the silence; it runs until its own
        // bound, so it is seen on its way.
        if (readOnItsWay)
            ASSERT_TRUE(TestEnv::waitUntil([&] { return clockWindow->GetQ9TimeThread->isRunning(); }, 5000));
        ASSERT_TRUE(clockWindow->OKButton->isEnabled());
        click(clockWindow->OKButton);
        ASSERT_TRUE(clockWindow);
        EXPECT_TRUE(clockWindow->isVisible());
        EXPECT_EQ(clockWindow->Label1->text(), "No time from the ZN7: its time was not set");
        EXPECT_EQ(clockWindow->OKButton->isEnabled(), !readOnItsWay);
        EXPECT_TRUE(clockWindow->Timer1->isActive());
        for (const QByteArray& cmd : sim.commands())
            EXPECT_FALSE(cmd.startsWith("SWT") || cmd == "UP;" || cmd == "DN;") << cmd.toStdString();
        EXPECT_EQ(sim.clockTime(), QTime(10, 20, 30));
    }
}

// "No time" said by a setting is what was true then: once the radio
// answers with its time again, the window offers the setting again instead
// of saying it under a live time.
TEST_F(ClockTest, NoTimeIsNoLongerSaidOnceTheRadioAnswersAgain)
{
    sim.setClockTime(QTime(10, 20, 30));
    openClock();
    ASSERT_TRUE(waitForRead());
    zn7sim::FaultRule silent;
    silent.kind = zn7sim::FaultRule::Drop;
    silent.match = "^DS;$";
    sim.addFault(silent);
    ASSERT_TRUE(clockWindow->ApplyButton->isEnabled());
    click(clockWindow->ApplyButton);
    ASSERT_EQ(clockWindow->Label1->text(), "No time from the ZN7: its time was not set");
    EXPECT_EQ(sim.clockTime(), QTime(10, 20, 30));

    sim.clearFaults();
    EXPECT_TRUE(TestEnv::waitUntil(
        [&] { return clockWindow->Label1->text() == "Click OK or Apply to Set ZN7 Time"; }, 6000))
        << clockWindow->Label1->text().toStdString();
    EXPECT_TRUE(waitForRead());
}

// The main window closing (the program ending) with the clock window open:
// the radio gets its mode back and leaves the time menu before the program
// goes.
TEST_F(ClockTest, ClosingTheMainWindowHandsTheRadioBack)
{
    openClock();
    ASSERT_TRUE(waitForRead());
    ASSERT_EQ(sim.commandSet(), '1');
    const int from = int(sim.commands().size());
    EXPECT_TRUE(w->close());
    TestEnv::waitUntil([&] { return heardSince(from).size() >= 2; }, 15000);
    EXPECT_EQ(heardSince(from), (QList<QByteArray>{"Q90;", "MN255;"}));
    EXPECT_EQ(sim.commandSet(), '0');
    EXPECT_NE(sim.menuEntry(), 73);
}

// The program asked to end while the window is still opening (its mode
// query waits for a radio that does not answer): the window finishes its
// opening, then closes and leaves the menu; no read starts after that, and
// the main window goes once the radio is free.
TEST_F(ClockTest, ClosingWhileTheWindowOpensWaitsForTheOpening)
{
    zn7sim::FaultRule silent;
    silent.kind = zn7sim::FaultRule::Drop;
    silent.match = "^q9;$";
    sim.addFault(silent);
    bool mainClosed = true;
    QTimer::singleShot(200, [&] { mainClosed = w->close(); });
    openClock();
    EXPECT_FALSE(mainClosed); // the opening holds the radio
    EXPECT_TRUE(TestEnv::waitUntil([&] { return !clockWindow && !w->isVisible(); }, 5000));
    TestEnv::waitUntil([&] { return heardSince(0).size() >= 3; }, 15000);
    EXPECT_EQ(heardSince(0), (QList<QByteArray>{"q9;", "mn073;", "MN255;"}));
    const int after = int(sim.commands().size());
    QTest::qWait(800);
    EXPECT_EQ(sim.commands().size(), after); // no read after the closing
}

// While another operation holds the radio the window reads nothing, Apply
// says the radio is busy, and its closing waits to send until the radio is
// free.
TEST_F(ClockTest, AnotherOperationsRadioIsLeftAlone)
{
    openClock();
    ASSERT_TRUE(waitForRead());
    {
        RadioBusy::Guard other(QStringLiteral("Save ZN7 Configuration"));
        // A read on its way when the radio was taken ends first.
        ASSERT_TRUE(TestEnv::waitUntil([&] { return !clockWindow->GetQ9TimeThread->isRunning(); }, 30000));
        const int from = int(sim.commands().size());
        QTest::qWait(1200);
        EXPECT_EQ(sim.commands().size(), from);
        // Apply pressed meanwhile (from the event loop, as the person's
        // click comes in the middle of the other operation) says so.
        {
            App::PumpScope insideItsWait;
            click(clockWindow->ApplyButton);
        }
        EXPECT_EQ(clockWindow->Label1->text(), "The ZN7 is busy with Save ZN7 Configuration.");
        EXPECT_EQ(sim.commands().size(), from);
        clockWindow->close();
        QTest::qWait(200);
        EXPECT_EQ(sim.commands().size(), from);
    }
    TestEnv::waitUntil([&] { return sim.commands().last() == "MN255;"; }, 15000);
    EXPECT_EQ(sim.commands().last(), "MN255;");
}

// The wizard and the clock window never run together.
TEST_F(ClockTest, TheCalibrationWizardAndTheClockExcludeEachOther)
{
    openClock();
    prompter.messages.clear();
    showTab(3);
    click(w->CalibrateButton);
    EXPECT_EQ(WizardWindow1::existing(), nullptr);
    EXPECT_EQ(prompter.messages,
              QStringList{"Close the Set ZN7 Time window before calibrating the transmitter gain."});
    clockWindow->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    click(w->CalibrateButton);
    QPointer<WizardWindow1> wizard = WizardWindow1::existing();
    ASSERT_TRUE(wizard);
    showTab(2);
    click(w->SetZN7TimeButton);
    EXPECT_EQ(SetTime::existing(), nullptr);
    EXPECT_EQ(prompter.messages.last(),
              "Close the Transmitter Gain Calibration window before setting the ZN7 time.");
    delete wizard.data();
}

TEST_F(ClockTest, HelpOpensTheClocksPage)
{
    const QString help = TestEnv::sourceDir() + "/Help";
    DocurioEngine engine(help, QPoint(10, 10));
    DocurioGlobals::Docurio = &engine;
    openClock();
    click(clockWindow->HelpButton);
    ASSERT_TRUE(engine.viewer());
    EXPECT_EQ(engine.viewer()->HelpView->currentFile(), help + "/Configuration-Time.htm");
    delete engine.viewer();
    DocurioGlobals::Docurio = nullptr;
}
