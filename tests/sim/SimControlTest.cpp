// The control lines a running zn7sim takes on its standard input, in-process
// as a table and through the program, with the options that set the panel,
// terminal and clock from the command line.
#include "SimClient.h"
#include "sim/Control.h"
#include "sim/Simulator.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

using namespace zn7sim;
using simtest::TcpClient;

// One simulator takes the whole table, so the rows build on each other and their order matters:
// "clock" answers what "advance" left behind, and "keyed" needs the "tune on" before it. The
// checks after the loop read the state all the rows add up to.
TEST(SimControl, LinesActOnTheRadioAndSayWhatTheyDid)
{
    Simulator sim;
    // Without this the clock would run on during the loop, and the two 00:00:01 answers would
    // depend on the machine's speed.
    sim.setClockManual(true);
    // The answer to rx counts bytes after the escapes are decoded: C, Q, CR, LF, A and one
    // backslash make 6. Advancing 3000 ms from 23:59:58 passes midnight to 00:00:01.
    const struct { const char* line; QString answer; } cases[] = {
        {"rx CQ\\r\\n\\x41\\\\", "ok 6"},
        {"rx  two blanks", "ok 11"},           // the text starts after one blank
        {"pause", "ok"},
        {"clock 23:59:58", "23:59:58"},
        {"advance 3000", "00:00:01"},
        {"clock", "00:00:01"},
        {"mode rtty", "ok"},
        {"tune on", "ok"},
        {"keyed", "keyed"},
        {"tune off", "ok"},
        {"txtest on", "ok"},
        {"step", "sent "},                     // nothing waits
        {"waiting", ""},
        {"rx \\x4", "error: bad escape in received text"},
        {"rx \\q", "error: bad escape in received text"},
        {"clock 25:00:00", "error: clock takes hh:mm:ss, manual or real"},
        {"mode fm", "error: mode is cw, rtty or psk31"},
        {"tune maybe", "error: tune takes on or off"},
        {"step -1", "error: step takes a number of characters"},
        {"explode", "error: unknown control line (try help): explode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(controlCommand(sim, c.line), c.answer);
    }
    // Both accepted texts are still waiting, 6 + 11 bytes; the two rows with bad escapes must have
    // added nothing, not even a part.
    EXPECT_EQ(sim.receivedPending(), QByteArray("CQ\r\nA\\") + " two blanks");
    EXPECT_TRUE(sim.terminalPaused());
    // The refused "mode fm" came later and must leave the earlier choice standing.
    EXPECT_EQ(sim.dataMode(), DataMode::RTTY);
    EXPECT_TRUE(sim.transceiverSettings().txTest);
    const QStringList timeline = controlCommand(sim, "timeline").split('\n');
    // Only "tune on" and "tune off" key the radio here; the refused "tune maybe" must add no third
    // entry.
    ASSERT_EQ(timeline.size(), 2);
    EXPECT_TRUE(timeline[0].endsWith(" down api"));
    EXPECT_TRUE(timeline[1].endsWith(" up api"));
    EXPECT_TRUE(controlCommand(sim, "state").contains("\"txTest\": true"));
    EXPECT_TRUE(controlCommand(sim, "help").contains("rx TEXT"));
}

TEST(SimControl, ProgramTakesControlLinesAndPanelOptions)
{
    QTemporaryDir dir;
    const QString portFile = dir.filePath("port");
    QProcess proc;
    proc.start(TestEnv::buildDir() + "/sim/zn7sim",
               {"--tcp", "0", "--port-file", portFile, "--control", "--clock", "01:02:03",
                "--clock-manual", "--data-mode", "rtty", "--rate", "rtty=50", "--wpm", "60", "--rtty-baud", "75/1", "--tx-test",
                "--band-off", "2", "--swr", "1.5", "--power-gain", "1.05"});
    ASSERT_TRUE(proc.waitForStarted());
    // Port 0 lets the system pick a free port, so the test learns the number from this file and
    // must wait until something is in it.
    ASSERT_TRUE(TestEnv::waitUntil([&] { return QFile(portFile).size() > 0; }, 5000));
    QFile f(portFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TcpClient client(quint16(f.readAll().trimmed().toUInt()));
    ASSERT_TRUE(client.connected());

    proc.write("rx HI\nclock\npause\n");
    QByteArray out;
    ASSERT_TRUE(TestEnv::waitUntil([&] {
        // Each read empties the process's buffer, so the pieces are gathered in out until all the
        // answers are there.
        out += proc.readAllStandardOutput();
        return out.count('\n') >= 4; // the "tcp" line, then one answer a control line
    }, 5000));
    EXPECT_TRUE(out.endsWith("ok 2\n01:02:03\nok\n"));
    // The reply gives 0 characters waiting to be sent, 02 received, then the text. Reading takes
    // the text away, which is why the last TB below shows 00 received.
    EXPECT_EQ(client.exchange("TB;"), "TB002HI;");
    EXPECT_EQ(client.exchange("mn073;DS;"), "DSTM01\xB0" "2\xB0" "3  ;");
    EXPECT_EQ(quint8(client.exchange("IC;").at(2)) & 0x20, 0x20);
    // Band 2 is the one --band-off switched off, so choosing it brings up the end-of-band message.
    EXPECT_EQ(client.exchange("BN02;DB;"), "DBBND END;");
    EXPECT_EQ(client.exchange("BN05;PC004;MN058;MP000;MN255;SWH16;DB;"), "DB  0.0 W;"); // TX TEST
    // 0xB5 is "5" with bit 7 set for a decimal point before it, so the display reads 1.5:1, the
    // ratio given by --swr.
    EXPECT_EQ(client.exchange("MN255;DS;"), "DS@1\xB5:1     ;");

    proc.write("txtest off\nstate\n");
    ASSERT_TRUE(TestEnv::waitUntil([&] {
        out += proc.readAllStandardOutput();
        return out.contains("\"transceiver\"") && out.endsWith("}\n");
    }, 5000));
    EXPECT_TRUE(out.contains("\"mode\": \"rtty\""));
    EXPECT_TRUE(out.contains("\"wpm\": 60"));
    EXPECT_TRUE(out.contains("\"rttyBaud\": 75"));
    EXPECT_TRUE(out.contains("\"rttyStopBits\": 1"));
    // The key is still down from SWH16 above, so ending the transmit test alone brings up power: 4
    // W from PC004 times the gain 1.05 is 4.2 W.
    EXPECT_EQ(client.exchange("DB;"), "DB  4.2 W;");
    // The leading 2 counts "H" and "I", held unsent.
    EXPECT_EQ(client.exchange("KY HI;TB;"), "TB200;"); // paused by the control line

    ::kill(pid_t(proc.processId()), SIGTERM);
    ASSERT_TRUE(proc.waitForFinished(5000));
    EXPECT_EQ(proc.exitCode(), 0);
}

TEST(SimControl, BadPanelOptionsAreRefused)
{
    // Each pair goes to a fresh process beside a valid --tcp 0, so a refusal can only come from
    // that pair.
    for (const QStringList& extra : {QStringList{"--data-mode", "fm"}, QStringList{"--rate", "cw=0"},
                                     QStringList{"--rate", "fm=3"}, QStringList{"--clock", "25:00:00"},
                                     QStringList{"--band-off", "11"}, QStringList{"--swr", "0.5"},
                                     QStringList{"--power-gain", "x"}, QStringList{"--hang-ms", "-1"},
                                     QStringList{"--wpm", "200"}, QStringList{"--rtty-baud", "75/3"}}) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        QProcess proc;
        proc.start(TestEnv::buildDir() + "/sim/zn7sim", QStringList{"--tcp", "0"} + extra);
        // A program that accepted the option would go on serving and run into this time limit,
        // failing the test here.
        ASSERT_TRUE(proc.waitForFinished(5000));
        EXPECT_NE(proc.exitCode(), 0);
        EXPECT_FALSE(proc.readAllStandardError().isEmpty());
    }
}
