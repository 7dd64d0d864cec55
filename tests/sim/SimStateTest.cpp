// State files, and the zn7sim program the way scripts and people start it.
#include "SimClient.h"
#include "sim/Simulator.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

using namespace zn7sim;
using simtest::TcpClient;

// Each value set in the first simulator differs from what a fresh one reports elsewhere in these
// tests (main mode, 38400, model '2', serial 4660), so a field missing from the file shows up as
// its default in the second.
TEST(SimState, DumpAndLoadCarryTheWholeRadio)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("radio.json");
    QByteArray image(65536, 0);
    QRandomGenerator rng(7);
    // The fixed seed gives the same image on every run, and random bytes make a shifted or dropped
    // page visible, which an all-zero image would hide.
    for (auto& b : image) b = char(rng.bounded(256));

    Simulator a;
    a.setEeprom(image);
    // The radio serves the serial number from EEPROM address 83FA, so it is set after the whole
    // image; the other way round the random bytes would cover it.
    a.setSerialNumber(54321);
    a.setMode(Mode::Boot);
    a.setSpeed(9600);
    a.setMcuRevision(151);
    a.setDspRevision(290);
    a.setOptionModules("AB--C--XB---");
    a.setModel('3');
    QString error;
    ASSERT_TRUE(a.saveState(path, &error)) << error.toStdString();

    Simulator b;
    ASSERT_TRUE(b.loadState(path, &error)) << error.toStdString();
    // Compared with the first simulator and not with image, because setting the serial number
    // changes bytes inside it.
    EXPECT_EQ(b.eeprom(), a.eeprom());
    EXPECT_EQ(b.serialNumber(), 54321);
    EXPECT_EQ(b.mode(), Mode::Boot);
    EXPECT_EQ(b.speed(), 9600);
    EXPECT_EQ(b.mcuRevision(), 151);
    EXPECT_EQ(b.dspRevision(), 290);
    EXPECT_EQ(b.optionModules(), "AB--C--XB---");
    EXPECT_EQ(b.model(), '3');
}

TEST(SimState, PanelTerminalAndClockTravelInTheStateFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("radio.json");
    Simulator a;
    TransceiverSettings t;
    t.band = 9;
    // Bands are indexed 0 to 10. Bands 9, 2 and 0 each get different fields, so an entry restored
    // to the wrong position breaks the comparison of the whole struct.
    t.bands[9].vfoA = 28123450;
    t.bands[9].antenna = 2;
    t.bands[9].power = 7;
    t.bands[2].available = false;
    t.bands[0].xit = 1;
    t.vfoB = 7012000;
    t.ritOffset = -250;
    t.rit = 1;
    t.j6 = 0;
    t.displayMode = 3;
    t.menuValues[58] = 0;
    t.menuValues[101] = 42;
    t.txTest = true;
    a.setTransceiverSettings(t);
    a.setDataMode(DataMode::PSK31);
    a.setCharsPerSecond(DataMode::RTTY, 7.5);
    a.setCwWpm(35);
    a.setRttyBaud(75, 1);
    a.setClockManual(true);
    a.setClockTime(QTime(21, 7, 9));
    QString error;
    ASSERT_TRUE(a.saveState(path, &error)) << error.toStdString();
    EXPECT_TRUE(a.stateJson().contains("\"clock\": \"21:07:09\""));

    Simulator b;
    // The clock is made manual before the load so that it stands at the loaded time; both exact
    // comparisons below rely on that.
    b.setClockManual(true);
    ASSERT_TRUE(b.loadState(path, &error)) << error.toStdString();
    EXPECT_EQ(b.transceiverSettings(), t);
    EXPECT_EQ(b.dataMode(), DataMode::PSK31);
    EXPECT_EQ(b.charsPerSecond(DataMode::RTTY), 7.5);
    EXPECT_EQ(b.charsPerSecond(DataMode::CW), 0.0); // each character in its own time
    EXPECT_EQ(b.cwWpm(), 35.0);
    EXPECT_EQ(b.clockTime(), QTime(21, 7, 9));

    // A file that names only some keys leaves the rest as they are.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Bands are matched by position, so all 11 entries are present and the empty ones only hold
    // places: the fourth entry sets the power of band 3 and nothing else.
    f.write(R"({"transceiver":{"band":3,"bands":[{},{},{},{"power":9},{},{},{},{},{},{},{}]}})");
    f.close();
    ASSERT_TRUE(b.loadState(path, &error)) << error.toStdString();
    // Starts from the settings loaded before, not from defaults, so band 9 must still have its
    // frequency, antenna and power after the partial file.
    TransceiverSettings expected = t;
    expected.band = 3;
    expected.bands[3].power = 9;
    EXPECT_EQ(b.transceiverSettings(), expected);
    EXPECT_EQ(b.clockTime(), QTime(21, 7, 9));
}

TEST(SimState, BadStateFilesAreRefusedAndChangeNothing)
{
    QTemporaryDir dir;
    // Apart from the first, each text is valid JSON with a single fault, often just past a limit:
    // band 11 where the last is 10, serial 70000 where two bytes hold at most 65535, a bands array
    // of one entry.
    const char* bad[] = {
        "not json",
        R"({"mode":"sleeping"})",
        R"({"speed":57600})",
        R"({"eeprom":["00"]})",
        R"({"serialNumber":70000})",
        R"({"transceiver":{"band":11}})",
        R"({"transceiver":{"vfoB":-1}})",
        R"({"transceiver":{"rit":0.5}})",
        R"({"transceiver":{"menus":{"255":1}}})",
        R"({"transceiver":{"menus":{"58":1000}}})",
        R"({"transceiver":{"bands":[{}]}})",
        R"({"transceiver":{"bands":[{},{},{},{},{},{},{},{},{},{},{"antenna":3}]}})",
        R"({"transceiver":{"txTest":"yes"}})",
        R"({"transceiver":5})",
        R"({"terminal":{"mode":"fm"}})",
        R"({"terminal":{"charsPerSecond":{"rtty":0}}})",
        R"({"terminal":{"wpm":500}})",
        R"({"clock":"25:00:00"})",
    };
    Simulator sim;
    // 99 is not the default, so a failed load that reset the radio would be noticed too. The same
    // simulator takes every file in turn, and a change let through by one would also fail the
    // later rounds.
    sim.setSerialNumber(99);
    for (const char* text : bad) {
        SCOPED_TRACE(text);
        const QString path = dir.filePath("bad.json");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        QString error;
        EXPECT_FALSE(sim.loadState(path, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(sim.mode(), Mode::Main);
        EXPECT_EQ(sim.speed(), 38400);
        EXPECT_EQ(sim.serialNumber(), 99);
        EXPECT_EQ(sim.transceiverSettings(), TransceiverSettings());
        EXPECT_EQ(sim.dataMode(), DataMode::CW);
    }
}

// scripts/run starts "zn7sim --tcp 0 --port-file FILE" and stops it with SIGTERM.
TEST(SimProgram, PortFileServesAndDumpOnTerminate)
{
    QTemporaryDir dir;
    const QString portFile = dir.filePath("port");
    const QString dump = dir.filePath("dump.json");
    QProcess proc;
    proc.start(TestEnv::buildDir() + "/sim/zn7sim",
               {"--tcp", "0", "--port-file", portFile, "--serial", "4242", "--mcu-rev", "01.51",
                "--dump", dump, "--fault", "kind=refuse,match=^RVD", "--lone-semicolon",
                "unknown"});
    ASSERT_TRUE(proc.waitForStarted());
    // Waits for content and not just for the file to exist, since a file can be created before the
    // port is written into it.
    ASSERT_TRUE(TestEnv::waitUntil([&] { return QFile(portFile).size() > 0; }, 5000));
    QFile f(portFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // toUInt gives 0 for text that is not a number, which the next check catches.
    const quint16 port = quint16(f.readAll().trimmed().toUInt());
    ASSERT_NE(port, 0);
    {
        TcpClient client(port);
        ASSERT_TRUE(client.connected());
        EXPECT_EQ(client.exchange("RVM;"), "RVM01.51;");
        // The fault rule matches only commands starting with RVD, so RVM above is answered
        // normally.
        EXPECT_EQ(client.exchange("RVD;"), "?;");
        EXPECT_EQ(client.exchange(";"), "?;");
        // 4242 is 0x1092. The bytes 83 FA 02 10 92 sum to 0x221, and DF brings the low byte to 0.
        EXPECT_EQ(client.exchange("ER83FA0281;"), "ER83FA021092DF;");
        // Changes the EEPROM over the link, so that the dump read below must hold the state at
        // termination and not the one at start.
        EXPECT_EQ(client.exchange("EW04100141AA;"), "EW041001;");
    }
    ::kill(pid_t(proc.processId()), SIGTERM);
    // The dump is complete only once the process has ended, so it must not be loaded earlier.
    ASSERT_TRUE(proc.waitForFinished(5000));
    EXPECT_EQ(proc.exitCode(), 0);

    Simulator reloaded;
    ASSERT_TRUE(reloaded.loadState(dump));
    EXPECT_EQ(reloaded.serialNumber(), 4242);
    EXPECT_EQ(reloaded.eepromRange(0x04, 0x10, 1), QByteArray("\x41"));
    EXPECT_EQ(reloaded.mcuRevision(), 151);
}

// A SIGTERM that comes as soon as the port file is there ends the simulator
// cleanly, with its dump: scripts stop it the moment they have the port. The
// simulator's standard output is a pipe that is full until the signal has
// been sent, so the simulator is held just after it wrote the port file.
TEST(SimProgram, TerminateRightAfterThePortFileStillDumps)
{
    QTemporaryDir dir;
    const QString portFile = dir.filePath("port");
    const QString dump = dir.filePath("dump.json");
    int out[2];
    // Close-on-exec keeps the simulator from inheriting the two original descriptors; it gets only
    // the copy made as its standard output.
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    // Non-blocking while filling, so that the write to a full pipe fails and ends the loop instead
    // of hanging the test.
    ASSERT_EQ(::fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
    while (::write(out[1], "x", 1) == 1) {
    }
    // The flag belongs to the open pipe and is shared by duplicated descriptors, so it has to be
    // cleared before the simulator starts, or its writes would fail at once instead of waiting.
    ASSERT_EQ(::fcntl(out[1], F_SETFL, 0), 0); // the simulator's writes wait
    QProcess proc;
    // Runs in the child before the program is executed. The copy made by dup2 does not carry
    // close-on-exec, so it stays open as standard output.
    proc.setChildProcessModifier([w = out[1]] { ::dup2(w, STDOUT_FILENO); });
    proc.start(TestEnv::buildDir() + "/sim/zn7sim",
               {"--tcp", "0", "--port-file", portFile, "--serial", "4242", "--dump", dump});
    ::close(out[1]);
    ASSERT_TRUE(proc.waitForStarted());
    // An EXPECT, so that even after a timeout the test goes on to signal the simulator and drain
    // the pipe.
    EXPECT_TRUE(TestEnv::waitUntil([&] { return QFile(portFile).size() > 0; }, 10000));
    ::kill(pid_t(proc.processId()), SIGTERM);
    // Now the simulator may write on, and ends.
    char buf[4096];
    // Draining makes room for the held write. The loop ends at end of file, which comes when the
    // simulator exits, because the test has already closed its own write end.
    while (::read(out[0], buf, sizeof buf) > 0) {
    }
    ::close(out[0]);
    ASSERT_TRUE(proc.waitForFinished(10000));
    // A SIGTERM arriving before a handler is in place would kill the process, which shows here as
    // a crash exit.
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit) << "killed by signal " << proc.exitCode();
    EXPECT_EQ(proc.exitCode(), 0);
    Simulator reloaded;
    EXPECT_TRUE(reloaded.loadState(dump));
    EXPECT_EQ(reloaded.serialNumber(), 4242);
}

// Apart from the empty list, each row has a valid "--tcp 0" and one bad option value, so the
// refusal can only be due to that value. The last gives the reply text "?;" where the option takes
// a word such as "unknown".
TEST(SimProgram, BadArgumentsAreRefused)
{
    for (const QStringList& args : {QStringList{}, QStringList{"--tcp", "0", "--baud", "1200"},
                                    QStringList{"--tcp", "0", "--mode", "sleep"},
                                    QStringList{"--tcp", "0", "--fault", "kind=boom"},
                                    QStringList{"--tcp", "0", "--lone-semicolon", "?;"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QProcess proc;
        proc.start(TestEnv::buildDir() + "/sim/zn7sim", args);
        // A simulator that accepted the arguments would keep serving, so it fails here by timeout.
        ASSERT_TRUE(proc.waitForFinished(5000));
        EXPECT_NE(proc.exitCode(), 0);
        EXPECT_FALSE(proc.readAllStandardError().isEmpty());
    }
}
