// Sensing the radio end to end against the simulator, over both routes:
// speed, firmware mode, revisions, option modules, serial number, and the
// exact commands the program sends to find them.
#include "support/SimLink.h"
#include "link/EepromCommands.h"
#include "link/RadioBusy.h"
#include "link/RadioState.h"
#include "base/App.h"
#include "support/TestEnv.h"
#include "support/TestRadio.h"

#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
QList<QByteArray> heard(const zn7sim::Simulator& sim) { return sim.commands(); }
}

TEST(RadioStateTcp, RefreshReadsEverythingWithExactCommands)
{
    SimLink f;
    f.sim.setMcuRevision(383);
    f.sim.setDspRevision(151);
    f.sim.setSerialNumber(4660);
    ASSERT_TRUE(f.connect(Route::Tcp));

    EXPECT_TRUE(RadioState::Refresh(1));
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    EXPECT_EQ(Globals::m_dwBaudRate, 0) << "no speed is sensed on a network link";
    EXPECT_EQ(Globals::m_dwMcuRevision, 383);
    EXPECT_EQ(Globals::m_strMcuRevision, "03.83");
    EXPECT_EQ(Globals::m_dwDspRevision, 151);
    EXPECT_EQ(Globals::m_strDspRevision, "01.51");
    EXPECT_EQ(RadioState::m_strOptionModules.size(), 16);
    EXPECT_TRUE(RadioState::m_strOptionModules.startsWith("OM"));
    EXPECT_EQ(Globals::m_SerialNumber, 4660);
    // Behind an adapter a "?;" to the lone ";" is asked for once more: one
    // alone does not show the radio's kind.
    // Each revision from two pairs of answers that agree (the first of
    // each asked before the other's), the serial number from two replies.
    QList<QByteArray> asked{"I;",   ";",    "RVM;", "RVD;", "RVM;", "RVM;", "RVM;",
                            "RVD;", "RVD;", "RVD;", "OM;",  "ER83FA0281;", "ER83FA0281;"};
    if (TestRadio::answersUnknown())
        asked.insert(1, ";");
    EXPECT_EQ(heard(f.sim), asked);
}

TEST(RadioStatePty, SensesEachSpeedAndAsksForTheBootLoaderOnlyAt38400)
{
    for (int speed : {4800, 9600, 19200, 38400}) {
        SCOPED_TRACE(speed);
        SimLink f;
        f.sim.setSpeed(speed);
        ASSERT_TRUE(f.connect(Route::Pty));
        EXPECT_TRUE(RadioState::Refresh(SimLink::kSensePasses));
        EXPECT_EQ(Globals::m_dwBaudRate, speed);
        EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
        EXPECT_EQ(Globals::m_SerialNumber, 4660);
        EXPECT_EQ(Globals::m_strMcuRevision, "03.83");
        EXPECT_EQ(heard(f.sim).contains("I;"), speed == 38400);
        EXPECT_EQ(f.sim.ptyLineSpeed(), speed);
    }
}

TEST(RadioStatePty, SilentRadioLeavesEverythingUnknown)
{
    SimLink f;
    f.sim.setMode(zn7sim::Mode::Silent);
    ASSERT_TRUE(f.connect(Route::Pty));
    Globals::m_strMcuRevision = "03.83";
    EXPECT_FALSE(RadioState::Refresh(1));
    EXPECT_EQ(Globals::m_FirmwareStatus, "Unknown");
    EXPECT_EQ(Globals::m_dwBaudRate, 0);
    EXPECT_EQ(Globals::m_strMcuRevision, "--");
    EXPECT_EQ(Globals::m_strDspRevision, "--");
    EXPECT_EQ(f.io.Baud, 6) << "the port is left at the last speed tried";
}

TEST(RadioStatePty, BootLoaderIsRecognisedAndLeftAlone)
{
    SimLink f;
    f.sim.setMode(zn7sim::Mode::Boot);
    ASSERT_TRUE(f.connect(Route::Pty));
    EXPECT_TRUE(RadioState::Refresh(SimLink::kSensePasses));
    EXPECT_EQ(Globals::m_FirmwareStatus, "BootLoader");
    EXPECT_EQ(Globals::m_dwBaudRate, 38400);
    EXPECT_EQ(Globals::m_strMcuRevision, "--");
    EXPECT_EQ(Globals::m_dwDspRevision, 0);
    EXPECT_EQ(Globals::m_SerialNumber, 0);
    QThread::msleep(100);
    ASSERT_FALSE(heard(f.sim).isEmpty());
    EXPECT_EQ(heard(f.sim).last(), "I;") << "nothing may follow the boot-loader question";
}

// The boot-loader question: only the model name in its exact bytes, in time,
// means the boot loader; anything else is the main firmware.
TEST(RadioStateTcp, BootLoaderQuestionTable)
{
    struct Case {
        const char* name;
        zn7sim::Mode mode;
        QByteArray replaceWith; // instead of the radio's own answer to "I;"
        int delayMs;
        const char* status;
        int pacedAt = 0;        // bytes at the wire rate of this speed
        QByteArray inFront = {}; // left over in front of the answer to "I;"
    };
    const Case cases[] = {
        {"boot loader names itself", zn7sim::Mode::Boot, {}, 0, "BootLoader"},
        {"model name in lower case", zn7sim::Mode::Main, "izn7 boot;", 0, "Main"},
        {"name only after 20 ticks", zn7sim::Mode::Boot, {}, 500, "Main"},
        // Begun, then cut off for longer than any wait: neither firmware is
        // taken to be there.
        {"name cut off after its first bytes", zn7sim::Mode::Boot, {}, -1500, "Unknown"},
        // The answer takes 20 ms on the wire: it is read whole, not cut at
        // its first byte.
        {"boot loader behind a 4800 bit/s adapter", zn7sim::Mode::Boot, {}, 0, "BootLoader", 4800},
        // The second ";" of the speed probe's answer, come after its wait
        // ended (a slow radio or a loaded machine), is no answer to "I;".
        {"boot loader's name behind a late \";\" of the speed probe", zn7sim::Mode::Boot, {}, 0,
         "BootLoader", 4800, ";"},
        {"main firmware's answer behind a late \";\" of the speed probe", zn7sim::Mode::Main, {},
         0, "Main", 4800, ";"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimLink f;
        f.sim.setMode(c.mode);
        if (c.pacedAt) {
            f.sim.setSpeed(c.pacedAt);
            f.sim.setPacing(true);
        }
        zn7sim::FaultRule r;
        r.match = "^I;$";
        r.kind = !c.inFront.isEmpty()      ? zn7sim::FaultRule::Stale
                 : c.delayMs < 0           ? zn7sim::FaultRule::Split
                 : c.replaceWith.isEmpty() ? zn7sim::FaultRule::Delay
                                           : zn7sim::FaultRule::Replace;
        r.data = c.inFront.isEmpty() ? c.replaceWith : c.inFront;
        r.delayMs = qAbs(c.delayMs); // a negative delay: a pause after three bytes
        if (c.delayMs < 0)
            r.splitAt = {3};
        f.sim.addFault(r);
        ASSERT_TRUE(f.connect(Route::Tcp));
        RadioState::Refresh(1);
        EXPECT_EQ(Globals::m_FirmwareStatus, c.status);
        EXPECT_EQ(heard(f.sim).value(1) == ";", QString(c.status) == "Main")
            << "\";\" follows the question only in the main firmware";
    }
}

// A network link whose socket is not connected: every write vanishes, so the
// radio is taken for the main firmware and every read runs out.
TEST(RadioStateTcp, UnconnectedSocketRunsOutEveryWait)
{
    QSerialPort serial;
    QTcpSocket socket;
    DataIO io{&serial, &socket};
    DataIO::setInstance(&io);
    Globals::m_Networked = true;
    Globals::m_strMcuRevision = "03.83";
    Globals::m_SerialNumber = 4660;
    EXPECT_FALSE(RadioState::Refresh(1));
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    EXPECT_EQ(Globals::m_dwBaudRate, 0);
    EXPECT_EQ(Globals::m_dwMcuRevision, 9999);
    EXPECT_EQ(Globals::m_strMcuRevision, "N/A");
    EXPECT_EQ(Globals::m_strDspRevision, "N/A");
    EXPECT_TRUE(RadioState::m_strOptionModules.isEmpty());
    EXPECT_EQ(Globals::m_SerialNumber, 0);
    DataIO::setInstance(nullptr);
}

// Replies that are late, cut, wrong or mixed with leftovers, on both routes.
TEST(RadioStateReplies, AnomaliesTable)
{
    struct Case {
        const char* name;
        std::function<void(zn7sim::Simulator&)> arrange;
        std::function<void(SimLink&)> check;
        bool refreshed; // a failed serial-number read fails the whole refresh
    };
    auto fault = [](zn7sim::FaultRule::Kind k, const char* match, QByteArray data = {},
                    int delayMs = 0, QList<int> at = {}) {
        zn7sim::FaultRule r;
        r.kind = k;
        r.match = match;
        r.data = data;
        r.delayMs = delayMs;
        r.splitAt = at;
        return r;
    };
    const Case cases[] = {
        {"revision reply of the wrong form",
         [&](zn7sim::Simulator& s) {
             s.addFault(fault(zn7sim::FaultRule::Replace, "^RVM;", "RVM1.5;"));
         },
         [](SimLink&) {
             EXPECT_EQ(Globals::m_dwMcuRevision, 9999);
             EXPECT_EQ(Globals::m_strMcuRevision, "N/A");
             EXPECT_EQ(Globals::m_strDspRevision, "02.84");
         },
         true},
        {"bad checksum on the serial-number read",
         [&](zn7sim::Simulator& s) {
             s.addFault(fault(zn7sim::FaultRule::CorruptChecksum, "^ER83FA"));
         },
         [](SimLink&) {
             EXPECT_EQ(Globals::m_SerialNumber, 0);
             EXPECT_FALSE(SaveRestoreZN7Config::GetSerialNumber());
         },
         false},
        {"serial-number reply split in three",
         [&](zn7sim::Simulator& s) {
             s.addFault(fault(zn7sim::FaultRule::Split, "^ER83FA", {}, 40, {3, 9}));
         },
         [](SimLink&) { EXPECT_EQ(Globals::m_SerialNumber, 4660); }, true},
        // One reply cut short, or later than its wait: asked once more, the
        // radio's revision is read, never shown as "N/A".
        {"revision reply cut once",
         [&](zn7sim::Simulator& s) {
             auto cut = fault(zn7sim::FaultRule::Replace, "^RVM;", "RVM03.8;");
             cut.times = 1;
             s.addFault(cut);
         },
         [](SimLink& f) {
             EXPECT_EQ(Globals::m_dwMcuRevision, 383);
             EXPECT_EQ(Globals::m_strMcuRevision, "03.83");
             // The cut one, then two pairs that agree.
             EXPECT_EQ(f.sim.commands().count("RVM;"), 5);
         },
         true},
        // One bit of a revision reply turned on the way ("RVD02.84;" to
        // "RVD42.84;"): that answer alone is no revision; the pair it
        // spoiled proves nothing, and the next two pairs are the radio's.
        {"revision replies damaged once by a flipped bit",
         [&](zn7sim::Simulator& s) {
             for (const char* damaged : {"RVM43.83;", "RVD42.84;"}) {
                 const char* asked = damaged[2] == 'M' ? "^RVM;" : "^RVD;";
                 auto flipped = fault(zn7sim::FaultRule::Replace, asked, damaged);
                 flipped.times = 1;
                 s.addFault(flipped);
             }
         },
         [](SimLink& f) {
             EXPECT_EQ(Globals::m_strMcuRevision, "03.83");
             EXPECT_EQ(Globals::m_dwDspRevision, 284);
             EXPECT_EQ(Globals::m_strDspRevision, "02.84");
             EXPECT_EQ(f.sim.commands().count("RVD;"), 6);
         },
         true},
        {"revision reply late once",
         [&](zn7sim::Simulator& s) {
             auto late = fault(zn7sim::FaultRule::Delay, "^RVD;", {}, 2100);
             late.times = 1;
             s.addFault(late);
         },
         [](SimLink&) { EXPECT_EQ(Globals::m_strDspRevision, "02.84"); }, true},
        // The first "RVM" reply as its wait ends: when it comes in front of
        // the reply to "RVD;" it is the radio's answer to "RVM;", taken as
        // such, and nothing is left for the option modules' read. (Only the
        // first: the revision is shown from two answers that agree, and a
        // radio answering every ask right at its wait's end may be shown
        // "N/A" when each reply happens to come just after the wait.)
        {"revision replies as their wait ends",
         [&](zn7sim::Simulator& s) {
             auto late = fault(zn7sim::FaultRule::Delay, "^RVM;", {}, 2000);
             late.times = 1;
             s.addFault(late);
         },
         [](SimLink&) {
             EXPECT_EQ(Globals::m_strMcuRevision, "03.83");
             EXPECT_EQ(Globals::m_strDspRevision, "02.84");
             EXPECT_TRUE(RadioState::m_strOptionModules.startsWith("OM"));
         },
         true},
        {"revision reply split",
         [&](zn7sim::Simulator& s) {
             s.addFault(fault(zn7sim::FaultRule::Split, "^RVD;", {}, 30, {4}));
         },
         [](SimLink&) { EXPECT_EQ(Globals::m_strDspRevision, "02.84"); }, true},
        {"revision reply behind a stale \";\"",
         [&](zn7sim::Simulator& s) {
             s.addFault(fault(zn7sim::FaultRule::Stale, "^RVD;", ";"));
         },
         [](SimLink&) { EXPECT_EQ(Globals::m_strDspRevision, "02.84"); }, true},
        // What a slow radio's answers to the speed probe and to "I;" leave
        // behind once their waits have given up: no part of the reply.
        {"revision reply behind the late answers of the sensing",
         [&](zn7sim::Simulator& s) {
             s.addFault(fault(zn7sim::FaultRule::Stale, "^RVM;", ";?;;"));
         },
         [](SimLink&) { EXPECT_EQ(Globals::m_strMcuRevision, "03.83"); }, true},
    };
    for (Route route : {Route::Tcp, Route::Pty}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " over " + routeName(route));
            SimLink f;
            c.arrange(f.sim);
            ASSERT_TRUE(f.connect(route));
            EXPECT_EQ(RadioState::Refresh(1), c.refreshed);
            EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
            c.check(f);
        }
    }
}

// A reply that arrives after its exchange gave up is stale input for the
// next one; the next exchange must discard it, on the network route too.
TEST(RadioStateReplies, LateReplyIsNotTakenForTheNextOne)
{
    for (Route route : {Route::Tcp, Route::Pty}) {
        SCOPED_TRACE(routeName(route));
        SimLink f;
        ASSERT_TRUE(f.connect(route));
        ASSERT_TRUE(RadioState::Refresh(SimLink::kSensePasses));
        zn7sim::FaultRule late;
        late.kind = zn7sim::FaultRule::Delay;
        late.match = "^OM;";
        late.delayMs = 400;
        late.times = 1;
        f.sim.addFault(late);
        EXPECT_EQ(SaveRestoreZN7Config::SendCommandGetResponse("OM;"), "");
        ASSERT_TRUE(TestEnv::waitUntil([&] { return f.io.BytesAvailable() > 0; }, 2000));
        EXPECT_TRUE(SaveRestoreZN7Config::GetSerialNumber());
        EXPECT_EQ(Globals::m_SerialNumber, 4660);
    }
}

// A reply that comes after its exchange gave up, while the next exchange
// waits, is never joined to (or taken for) that exchange's reply.
TEST(RadioStateReplies, ALateReplyIsNeverJoinedToTheNextOne)
{
    for (Route route : {Route::Tcp, Route::Pty}) {
        SCOPED_TRACE(routeName(route));
        SimLink f;
        ASSERT_TRUE(f.connect(route, 38400));
        Globals::m_dwBaudRate = route == Route::Pty ? 38400 : 0;
        zn7sim::FaultRule late;
        late.kind = zn7sim::FaultRule::Delay;
        late.match = "^OM;";
        late.delayMs = 300;
        late.times = 1;
        f.sim.addFault(late);
        const QString om = SaveRestoreZN7Config::SendCommandGetResponse("OM;");
        if (!om.isEmpty()) // a machine slow enough to wait it out
            EXPECT_EQ(om, "OM--------B---2;");
        EXPECT_EQ(SaveRestoreZN7Config::SendCommandGetResponse("RVM;"), "RVM03.83;");
        EXPECT_EQ(SaveRestoreZN7Config::SendCommandGetResponse("RVD;"), "RVD02.84;");
    }
}

// A handler that a running operation's wait lets run is turned away before
// it touches the link or the serial number the operation relies on.
TEST(RadioStateReplies, SerialNumberReadTurnedAwayInsideAnotherOperation)
{
    SimLink f;
    ASSERT_TRUE(f.connect(Route::Tcp));
    ASSERT_TRUE(RadioState::Refresh(1));
    ASSERT_EQ(Globals::m_SerialNumber, 4660);
    f.sim.clearLog();
    bool handlerResult = true;
    {
        RadioBusy::Guard op("configuration save");
        QTimer::singleShot(0, [&] { handlerResult = SaveRestoreZN7Config::GetSerialNumber(); });
        App::DoEvents(30);
    }
    EXPECT_FALSE(handlerResult);
    EXPECT_EQ(Globals::m_SerialNumber, 4660);
    QThread::msleep(50);
    EXPECT_TRUE(f.sim.commands().isEmpty());
}

TEST(RadioStateReplies, LongEepromReadAndWriteWorkAt4800)
{
    SimLink f;
    f.sim.setSpeed(4800);
    f.sim.setPacing(true);
    QByteArray pattern;
    for (int i = 0; i < 64; ++i)
        pattern.append(char(i * 7 + 1));
    f.sim.writeEeprom(0x10, 0x40, pattern);
    ASSERT_TRUE(f.connect(Route::Pty));
    ASSERT_TRUE(RadioState::Refresh(SimLink::kSensePasses));
    ASSERT_EQ(Globals::m_dwBaudRate, 4800);

    const QString cmd = SaveRestoreZN7Config::FormatERCommand(0x10, 0x40, 64);
    const QString reply = SaveRestoreZN7Config::SendCommandGetResponse(cmd);
    ASSERT_TRUE(SaveRestoreZN7Config::ParseResponse(0x10, 64, 0x40, cmd, reply)) << reply.toStdString();
    EXPECT_EQ(SaveRestoreZN7Config::ResponseData(reply, 64), pattern);

    // A 64-byte write spends longer on the wire at 4800 than the reply wait:
    // its acknowledgement must still come back within its own exchange.
    QByteArray inverse;
    for (char c : pattern)
        inverse.append(char(~c));
    const QString ew = SaveRestoreZN7Config::FormatEWCommand(0x10, 0x40, 64, inverse);
    EXPECT_TRUE(SaveRestoreZN7Config::SendCommandGetResponse(ew).startsWith("EW104040"));
    EXPECT_EQ(f.sim.eepromRange(0x10, 0x40, 64), inverse);
}

TEST(RadioStateSpeed, SetBaudRateSwitchesAfterTheCommand)
{
    SimLink f;
    ASSERT_TRUE(f.connect(Route::Pty));
    ASSERT_TRUE(RadioState::Refresh(SimLink::kSensePasses));
    ASSERT_EQ(Globals::m_dwBaudRate, 38400);
    // Every speed command goes out at the old speed; the next command is
    // heard at the new one.
    const struct { int rate; int code; const char* command; } steps[] = {
        {9600, 8, "BR1;"}, {4800, 6, "BR0;"}, {19200, 10, "BR2;"}, {38400, 12, "BR3;"},
    };
    int before = 38400;
    for (const auto& st : steps) {
        SCOPED_TRACE(st.command);
        f.sim.clearLog();
        ASSERT_TRUE(RadioState::SetBaudRate(st.rate, f.report));
        EXPECT_EQ(Globals::m_dwBaudRate, st.rate);
        EXPECT_EQ(f.io.Baud, st.code);
        const QString om = SaveRestoreZN7Config::SendCommandGetResponse("OM;");
        EXPECT_TRUE(om.startsWith("OM")) << om.toStdString();

        QList<zn7sim::LogEntry> heardEntries;
        for (const auto& e : f.sim.log())
            if (e.heard)
                heardEntries << e;
        ASSERT_EQ(heardEntries.size(), 2);
        EXPECT_EQ(heardEntries[0].bytes, st.command);
        EXPECT_EQ(heardEntries[0].lineSpeed, before);
        EXPECT_EQ(heardEntries[1].bytes, "OM;");
        EXPECT_EQ(heardEntries[1].lineSpeed, st.rate);
        before = st.rate;
    }
    ASSERT_TRUE(RadioState::SetBaudRate(9600, f.report));

    // Refusals send nothing at all.
    f.sim.clearLog();
    EXPECT_FALSE(RadioState::SetBaudRate(9600, f.report));  // already there
    EXPECT_FALSE(RadioState::SetBaudRate(57600, f.report)); // not a radio speed
    Globals::m_FirmwareStatus = "BootLoader";
    EXPECT_FALSE(RadioState::SetBaudRate(4800, f.report));
    QThread::msleep(50);
    EXPECT_TRUE(f.sim.log().isEmpty());
}

// Behind a network adapter the speed is the adapter's: no speed command
// ever goes out, and the link's speed stays unknown.
TEST(RadioStateSpeed, NetworkLinkNeverChangesTheRadiosSpeed)
{
    SimLink f;
    ASSERT_TRUE(f.connect(Route::Tcp));
    ASSERT_TRUE(RadioState::Refresh(1));
    f.sim.clearLog();
    for (int rate : {38400, 19200, 9600, 4800})
        EXPECT_FALSE(RadioState::SetBaudRate(rate, f.report)) << rate;
    EXPECT_EQ(Globals::m_dwBaudRate, 0);
    EXPECT_EQ(SaveRestoreZN7Config::SendCommandGetResponse("OM;").left(2), "OM");
    EXPECT_EQ(f.sim.commands(), QList<QByteArray>{"OM;"});
    EXPECT_EQ(f.sim.speed(), 38400);
}

// At the wire rate the rest of an answer is still on its way when its first
// byte is read: the speed probe ";;" is answered twice, the ";" after the
// boot-loader question once. None of it may be left for the next reply.
TEST(RadioStateWire, NoAnswerIsLeftOnTheWireForTheNextReply)
{
    for (Route route : {Route::Pty, Route::Tcp}) {
        for (int speed : {4800, 9600, 19200, 38400}) {
            SCOPED_TRACE(std::string(routeName(route)) + " at " + std::to_string(speed));
            SimLink f;
            f.sim.setSpeed(speed);
            f.sim.setPacing(true);
            ASSERT_TRUE(f.connect(route, speed));
            if (route == Route::Pty) {
                bool found = false;
                ASSERT_TRUE(RadioState::TestBaudRate(speed, found));
            } else {
                ASSERT_TRUE(RadioState::SenseStatus(1));
            }
            QThread::msleep(60); // many character times, even at 4800
            EXPECT_EQ(f.io.ReadAll(), QByteArray());
        }
    }
}

// The radio pauses inside its answers (150 ms between two of their bytes):
// an answer that has begun is read to its end, and what one speed's probe
// leaves behind is never taken for the next speed's answer. The speed, the
// firmware and everything read after them come out as the radio has them.
TEST(RadioStatePty, APauseInsideAnAnswerChangesNothingFound)
{
    struct Case {
        zn7sim::Mode mode;
        int speed;
        const char* status;
    };
    const Case cases[] = {
        {zn7sim::Mode::Main, 38400, "Main"},  {zn7sim::Mode::Main, 19200, "Main"},
        {zn7sim::Mode::Main, 9600, "Main"},   {zn7sim::Mode::Main, 4800, "Main"},
        {zn7sim::Mode::Boot, 38400, "BootLoader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " at " + std::to_string(c.speed));
        SimLink f;
        f.sim.setMode(c.mode);
        f.sim.setSpeed(c.speed);
        // Every answer to a lone ";" (the probe's two and the one after the
        // boot-loader question) and the answer to "I;" pause after their
        // first byte; the probe's first answer is held back to come with its
        // second, so that the pause falls inside the probe's answer on a
        // radio that answers ";" as well as on one that answers "?;".
        zn7sim::FaultRule hold;
        hold.kind = zn7sim::FaultRule::Merge;
        hold.match = "^;$";
        hold.times = 1;
        zn7sim::FaultRule pause;
        pause.kind = zn7sim::FaultRule::Split;
        pause.match = "^I?;$";
        pause.splitAt = {1};
        pause.delayMs = 150;
        f.sim.addFault(pause);
        f.sim.addFault(hold);
        ASSERT_TRUE(f.connect(Route::Pty));
        EXPECT_TRUE(RadioState::Refresh(1));
        EXPECT_EQ(Globals::m_dwBaudRate, c.speed);
        EXPECT_EQ(Globals::m_FirmwareStatus, c.status);
        if (QString(c.status) == "Main") {
            EXPECT_EQ(Globals::m_strMcuRevision, "03.83");
            EXPECT_EQ(Globals::m_strDspRevision, "02.84");
            EXPECT_EQ(Globals::m_SerialNumber, 4660);
        }
    }
}

// One bad reply to the serial-number read is read again: the radio that
// answered everything else is not taken for a silent one. A number that
// never comes leaves the radio found in its main firmware, and says so.
TEST(RadioStateReplies, SerialNumberReadIsAskedAgain)
{
    struct Case {
        const char* name;
        zn7sim::FaultRule::Kind kind;
        int times;
        bool read;
    };
    const Case cases[] = {
        {"one wrong sum", zn7sim::FaultRule::CorruptChecksum, 1, true},
        {"one reply lost", zn7sim::FaultRule::Drop, 1, true},
        // Four of its six tries: the one left over is for a reply that
        // outlasts the read's wait on a busy machine.
        {"four replies garbled", zn7sim::FaultRule::Garble, 4, true},
        {"every reply lost", zn7sim::FaultRule::Drop, -1, false},
    };
    for (Route route : {Route::Tcp, Route::Pty}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " over " + routeName(route));
            SimLink f;
            zn7sim::FaultRule r;
            r.kind = c.kind;
            r.match = "^ER83FA";
            r.times = c.times;
            f.sim.addFault(r);
            ASSERT_TRUE(f.connect(route));
            EXPECT_EQ(RadioState::Refresh(SimLink::kSensePasses), c.read);
            EXPECT_EQ(Globals::m_SerialNumber, c.read ? 4660 : 0);
            EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
            EXPECT_EQ(Globals::m_strMcuRevision, "03.83");
            EXPECT_TRUE(RadioState::mainAnswered());
        }
    }
}

// One serial-number reply with two bits turned that keep its sum gives
// another number (4915 for 4660): the number holds only once two replies
// agree on it, and one that no second reply confirms is not known.
TEST(RadioStateReplies, TheSerialNumberHoldsOnlyWhenTwoRepliesAgree)
{
    zn7sim::FaultRule other;
    other.kind = zn7sim::FaultRule::Replace;
    other.match = "^ER83FA";
    other.data = "ER83FA0213333B;";
    other.times = 1;
    zn7sim::FaultRule noneChecksOut;
    noneChecksOut.kind = zn7sim::FaultRule::CorruptChecksum;
    noneChecksOut.match = "^ER83FA";
    const struct {
        const char* name;
        QList<zn7sim::FaultRule> faults;
        bool read;
    } cases[] = {
        {"the first reply another number", {other}, true},
        // (The reply replaced after its sum was spoilt: the first checks out.)
        {"the first reply another number, none after it checks out", {noneChecksOut, other}, false},
    };
    for (Route route : {Route::Tcp, Route::Pty}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " over " + routeName(route));
            SimLink f;
            for (const zn7sim::FaultRule& r : c.faults)
                f.sim.addFault(r);
            ASSERT_TRUE(f.connect(route));
            EXPECT_EQ(RadioState::Refresh(SimLink::kSensePasses), c.read);
            EXPECT_EQ(Globals::m_SerialNumberRead, c.read);
            EXPECT_EQ(Globals::m_SerialNumber, c.read ? 4660 : 0);
            EXPECT_TRUE(RadioState::mainAnswered());
        }
    }
}

// How the radio answers a lone ";" is recorded only when every answer of
// the opening that shows it agrees: the speed probe's two on a serial link
// and the one to the ";" after "I;". A lone ";" answer alone proves
// nothing (a "?;" whose "?" was lost, or turned into ";" by one bit, reads
// the same), so behind a network adapter a radio that answers ";" stays
// unknown; "?;" cannot come from the other kind. Unknown is the safe
// outcome: the DSP load then never takes a "?" for a refusal on the kind.
TEST(RadioStateKind, TheKindIsRecordedOnlyWhenEveryAnswerAgrees)
{
    using zn7sim::LoneSemicolon;
    zn7sim::FaultRule questionMarkLost; // the first lone ";" of the opening
    questionMarkLost.kind = zn7sim::FaultRule::Replace;
    questionMarkLost.match = "^;$";
    questionMarkLost.data = ";";
    questionMarkLost.times = 1;
    zn7sim::FaultRule questionMarkFlipped = questionMarkLost;
    questionMarkFlipped.data = ";;";
    // The ";" of the opening's "I;" lost on the way, or turned into "?" by
    // one bit: the lone ";" behind it completes the question, and the
    // "?;" that answers "I…;" is no answer to the ";".
    zn7sim::FaultRule questionEndLost;
    questionEndLost.kind = zn7sim::FaultRule::LoseByte;
    questionEndLost.toRadio = true;
    questionEndLost.offset = 1;
    questionEndLost.times = 1;
    zn7sim::FaultRule questionEndFlipped = questionEndLost;
    questionEndFlipped.kind = zn7sim::FaultRule::FlipBit;
    questionEndFlipped.bit = 2;
    const struct {
        const char* name;
        Route route;
        int speed;
        LoneSemicolon radio;
        QList<zn7sim::FaultRule> faults;
        QByteArray kind;
    } cases[] = {
        {"network_echo", Route::Tcp, 38400, LoneSemicolon::Echo, {}, ""},
        {"network_unknown", Route::Tcp, 38400, LoneSemicolon::Unknown, {}, "?;"},
        {"network_unknown_question_mark_lost", Route::Tcp, 38400, LoneSemicolon::Unknown,
         {questionMarkLost}, ""},
        {"network_unknown_question_mark_flipped", Route::Tcp, 38400, LoneSemicolon::Unknown,
         {questionMarkFlipped}, ""},
        {"network_echo_question_end_lost", Route::Tcp, 38400, LoneSemicolon::Echo,
         {questionEndLost}, ""},
        {"network_echo_question_end_flipped", Route::Tcp, 38400, LoneSemicolon::Echo,
         {questionEndFlipped}, ""},
        {"serial_38400_echo", Route::Pty, 38400, LoneSemicolon::Echo, {}, ";"},
        {"serial_38400_unknown", Route::Pty, 38400, LoneSemicolon::Unknown, {}, "?;"},
        {"serial_38400_unknown_question_mark_lost", Route::Pty, 38400, LoneSemicolon::Unknown,
         {questionMarkLost}, ""},
        {"serial_9600_echo", Route::Pty, 9600, LoneSemicolon::Echo, {}, ";"},
        {"serial_9600_unknown", Route::Pty, 9600, LoneSemicolon::Unknown, {}, "?;"},
        {"serial_9600_unknown_question_mark_lost", Route::Pty, 9600, LoneSemicolon::Unknown,
         {questionMarkLost}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimLink f;
        f.sim.setSpeed(c.speed);
        f.sim.setLoneSemicolon(c.radio);
        for (const zn7sim::FaultRule& r : c.faults)
            f.sim.addFault(r);
        ASSERT_TRUE(f.connect(c.route));
        EXPECT_TRUE(RadioState::Refresh(1));
        EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
        EXPECT_EQ(RadioState::m_loneSemicolonAnswer, c.kind);
        // A later opening whose answers disagree forgets what an earlier
        // one found.
        if (!c.kind.isEmpty()) {
            zn7sim::FaultRule otherKind = questionMarkLost;
            otherKind.data = c.radio == LoneSemicolon::Echo ? "?;" : ";";
            f.sim.addFault(otherKind);
            EXPECT_TRUE(RadioState::Refresh(1));
            EXPECT_EQ(RadioState::m_loneSemicolonAnswer, QByteArray());
        }
    }
}

// One damaged or lost byte of the answer to "I;" (its ";") leaves an answer
// that begins and never ends: it is asked for again within the sensing's
// passes, and the radio that answered is found, its revisions read.
TEST(RadioStateReplies, AnAnswerToTheBootLoaderQuestionCutOnceIsAskedAgain)
{
    const struct {
        const char* name;
        Route route;
        zn7sim::FaultRule::Kind kind;
        int bit;
    } cases[] = {
        {"network_semicolon_lost", Route::Tcp, zn7sim::FaultRule::LoseByte, 0},
        {"network_semicolon_flipped", Route::Tcp, zn7sim::FaultRule::FlipBit, 1},
        {"serial_semicolon_lost", Route::Pty, zn7sim::FaultRule::LoseByte, 0},
        {"serial_semicolon_flipped", Route::Pty, zn7sim::FaultRule::FlipBit, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimLink f;
        f.sim.setDspRevision(284);
        zn7sim::FaultRule r;
        r.kind = c.kind;
        r.answer = c.route == Route::Pty ? 2 : 0; // behind the probe's two answers
        r.offset = 1;
        r.bit = c.bit;
        r.times = 1;
        f.sim.addFault(r);
        ASSERT_TRUE(f.connectSync(c.route, c.route == Route::Pty ? 38400 : 0));
        EXPECT_TRUE(RadioState::Refresh(2));
        EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
        EXPECT_EQ(Globals::m_strDspRevision, "02.84");
        EXPECT_EQ(heard(f.sim).count("I;"), 2);
    }
}

// Over a network adapter nothing but the answers to the lone ";" shows the
// radio's kind, and a ";" damaged on the way draws "?;" from either kind:
// one "?;" is asked for again, and a kind that the opening before saw
// otherwise on the same link is not taken from answers damaged alike.
TEST(RadioStateKind, ADamagedLoneSemicolonNeverGivesTheKindOverANetwork)
{
    using zn7sim::LoneSemicolon;
    auto insertedBefore = [](int offset) {
        zn7sim::FaultRule r;
        r.kind = zn7sim::FaultRule::InsertByte;
        r.toRadio = true;
        r.offset = offset;
        r.data = "A";
        r.times = 1;
        return r;
    };
    const struct {
        const char* name;
        LoneSemicolon radio;
        bool openedBefore; // an opening without faults on the same link first
        QList<int> damaged; // bytes heard by the radio with an "A" put in front
        QByteArray kind;
    } cases[] = {
        {"echo_lone_semicolon_heard_as_A;", LoneSemicolon::Echo, false, {2}, ""},
        {"echo_both_lone_semicolons_damaged_after_an_opening", LoneSemicolon::Echo, true, {2, 3},
         ""},
        {"question_mark_radio_second_answer", LoneSemicolon::Unknown, false, {3}, "?;"},
        {"question_mark_radio_after_an_opening", LoneSemicolon::Unknown, true, {}, "?;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimLink f;
        f.sim.setLoneSemicolon(c.radio);
        ASSERT_TRUE(f.connectSync(Route::Tcp));
        if (c.openedBefore)
            ASSERT_TRUE(RadioState::Refresh(1));
        // "I;" is bytes 0 and 1 of the opening, its lone ";" byte 2, the
        // one asked again (after a "?;") byte 3 as the radio hears them.
        for (int at : c.damaged)
            f.sim.addFault(insertedBefore(at));
        EXPECT_TRUE(RadioState::Refresh(1));
        EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
        EXPECT_EQ(RadioState::m_loneSemicolonAnswer, c.kind);
        EXPECT_EQ(heard(f.sim).count("A;"), c.damaged.size());
    }
}

// Every revision shown or acted on comes from answers that agree: read in
// pairs (the first pair beginning with what the program already holds, when
// it holds one), a pair that disagrees proves nothing and a fresh pair is
// asked for, an unreadable answer is asked again. A refresh shows a
// revision on one agreeing pair; a load is decided on a revision two pairs
// ahead of any other. "RVD02.84;" damaged by one bit reads "RVD02.85;".
TEST(RadioStateRevision, EveryRevisionComesFromAnswersThatAgree)
{
    using RadioState::Revision;
    auto flipped = [](int answer) {
        zn7sim::FaultRule r;
        r.kind = zn7sim::FaultRule::FlipBit;
        r.answer = answer;
        r.offset = 7;
        r.times = 1;
        return r;
    };
    auto unreadable = [](int answer) {
        zn7sim::FaultRule r;
        r.kind = zn7sim::FaultRule::Replace;
        r.data = "RVD02.8x;";
        r.answer = answer;
        return r;
    };
    QList<zn7sim::FaultRule> alternate;
    for (int a = 0; a < 11; a += 2)
        alternate << flipped(a);
    const struct {
        const char* name;
        int earlier; // what the program held (-1: nothing readable)
        int lead;    // agreeing pairs ahead of any other revision
        QList<zn7sim::FaultRule> faults;
        int revision; // -1: unknown
        int asks;
    } cases[] = {
        {"two_agree", -1, 1, {}, 284, 2},
        {"the_held_revision_is_the_first", 284, 1, {}, 284, 1},
        {"first_damaged", -1, 1, {flipped(0)}, 284, 4},
        {"second_damaged", -1, 1, {flipped(1)}, 284, 4},
        {"the_held_revision_damaged", 285, 1, {}, 284, 3},
        {"unreadable_asked_again", -1, 1, {unreadable(0)}, 284, 3},
        {"every_answer_unreadable", -1, 1, {unreadable(-1)}, -1, 11},
        {"never_two_alike", -1, 1, alternate, -1, 11},
        // The same damage twice in a row is what a radio running 02.85
        // sends: nothing in one pair tells them apart.
        {"damaged_alike_twice", -1, 1, {flipped(0), flipped(1)}, 285, 2},
        // A decision asks for a second pair, and outweighs a pair damaged
        // alike by asking on until one revision is two pairs ahead.
        {"a_decision_is_two_pairs", -1, 2, {}, 284, 4},
        {"a_decision_outweighs_a_pair_damaged_alike", -1, 2, {flipped(0), flipped(1)}, 284, 8},
        {"a_decision_never_ahead", -1, 2, alternate, -1, 11},
    };
    SimLink f;
    ASSERT_TRUE(f.connect(Route::Tcp));
    ASSERT_TRUE(RadioState::Refresh(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        f.sim.clearFaults();
        f.sim.clearLog();
        for (const zn7sim::FaultRule& r : c.faults)
            f.sim.addFault(r);
        RadioState::RevisionAnswers answers;
        answers.add(Revision{c.earlier});
        const Revision got = RadioState::ReadAgreedRevision("RVD;", answers, c.lead, 11, 0);
        EXPECT_EQ(got.value, c.revision);
        EXPECT_EQ(f.sim.commands().count("RVD;"), c.asks);
    }
    // Outside the main firmware nothing is asked.
    f.sim.clearLog();
    Globals::m_FirmwareStatus = "BootLoader";
    RadioState::RevisionAnswers held;
    held.add(Revision{284});
    EXPECT_FALSE(RadioState::ReadAgreedRevision("RVD;", held, 1, 3, 0).known());
    EXPECT_TRUE(f.sim.commands().isEmpty());
}

// The speed probe at every pair of speeds, the radio at one and the
// program's end at the other, while the radio sends bytes of its own at its
// speed (here "4%", which a UART at half the speed reads as a lone ";", and
// its own probe answers): at a wrong speed what arrives is what the
// program's UART makes of them, never the probe's answer; at the radio's
// speed the probe's answer is exactly its two answers.
TEST(RadioStateWire, TheProbeTakesOnlyAWholeAnswerAtEveryPairOfSpeeds)
{
    const int speeds[] = {38400, 19200, 9600, 4800};
    for (const QByteArray& radioSays : {QByteArray("4%"), QByteArray("?;?;")}) {
        for (int radio : speeds) {
            for (int probe : speeds) {
                SCOPED_TRACE(radioSays.toStdString() + " radio " + std::to_string(radio)
                             + ", probe " + std::to_string(probe));
                SimLink f;
                f.sim.setSpeed(radio);
                ASSERT_TRUE(f.connect(Route::Pty, radio));
                RadioState::timings.speedAnswerMs = 200;
                bool found = false;
                if (probe == radio) {
                    EXPECT_TRUE(RadioState::TestBaudRate(probe, found));
                    EXPECT_TRUE(found);
                    EXPECT_EQ(Globals::m_dwBaudRate, radio);
                    continue;
                }
                // The radio answers a question asked at its speed a little
                // late: by then the program's end is at the probe's speed.
                zn7sim::FaultRule says;
                says.kind = zn7sim::FaultRule::Replace;
                says.match = "^RVM;$";
                says.data = radioSays;
                zn7sim::FaultRule late = says;
                late.kind = zn7sim::FaultRule::Delay;
                late.delayMs = 60;
                f.sim.addFault(says);
                f.sim.addFault(late);
                f.io.Write(QByteArray("RVM;"));
                ASSERT_TRUE(TestEnv::waitUntil([&] { return f.sim.commands().contains("RVM;"); }, 3000));
                EXPECT_FALSE(RadioState::TestBaudRate(probe, found));
                EXPECT_FALSE(found);
                EXPECT_EQ(Globals::m_dwBaudRate, 0);
            }
        }
    }
}

// The radio at 38400 misses the first probe (the answer to its first ";"
// late and garbled, to its second lost) and sends, while the program waits
// at 19200, bytes that a UART at 19200 reads as a ";": the sensing does not
// take 19200 for its speed, and finds 38400 on its next pass.
TEST(RadioStateWire, NoiseAtAWrongSpeedIsNotTakenForTheRadiosSpeed)
{
    SimLink f;
    zn7sim::FaultRule says;
    says.kind = zn7sim::FaultRule::Replace;
    says.data = "4%";
    says.answer = 0;
    zn7sim::FaultRule late = says;
    late.kind = zn7sim::FaultRule::Delay;
    late.delayMs = 700; // while the 19200 probe waits
    zn7sim::FaultRule lost = says;
    lost.kind = zn7sim::FaultRule::Drop;
    lost.answer = 1;
    f.sim.addFault(says);
    f.sim.addFault(late);
    f.sim.addFault(lost);
    ASSERT_TRUE(f.connect(Route::Pty, 38400));
    EXPECT_TRUE(RadioState::Refresh(2));
    EXPECT_EQ(Globals::m_dwBaudRate, 38400);
    EXPECT_EQ(Globals::m_FirmwareStatus, "Main");
    EXPECT_EQ(Globals::m_strMcuRevision, "03.83");
}
