// The pty route: the radio hears only bytes sent at its own speed, answers at
// its own speed (which a program at another speed reads as other bytes),
// switches speed after "BR", and keeps the line up while the program closes
// and reopens its end.
#include "SimClient.h"
#include "sim/Simulator.h"
#include "sim/Uart.h"
#include "support/TestEnv.h"

#include <QFileInfo>
#include <QThread>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace zn7sim;
using simtest::PtyClient;

TEST(SimPty, AnswersOnlyAtItsOwnSpeed)
{
    for (int radioSpeed : kSpeeds) {
        SCOPED_TRACE(radioSpeed);
        Simulator sim;
        sim.setSpeed(radioSpeed);
        ASSERT_TRUE(sim.startPty());
        PtyClient line(sim.ptyPath());
        ASSERT_TRUE(line.isOpen());
        // The sensing order: only the radio's own speed gets an answer.
        for (int tried : {38400, 19200, 9600, 4800}) {
            line.setSpeed(tried);
            EXPECT_EQ(sim.ptyLineSpeed(), tried);
            // Wait until the radio has taken the probe, so the next speed
            // change cannot overtake it.
            const quint64 target = sim.bytesReceived() + 2;
            line.send(";;");
            ASSERT_TRUE(TestEnv::waitUntil([&] { return sim.bytesReceived() >= target; }, 5000));
            const QByteArray got = line.readReplies(2, tried == radioSpeed ? 2000 : 50);
            EXPECT_EQ(got, tried == radioSpeed ? QByteArray(";;") : QByteArray());
        }
        // Everything sent at a wrong speed is logged as noise with that speed.
        int noise = 0;
        for (const LogEntry& e : sim.log()) {
            if (e.heard) {
                EXPECT_EQ(e.lineSpeed, radioSpeed);
                continue;
            }
            ++noise;
            EXPECT_NE(e.lineSpeed, radioSpeed);
            EXPECT_EQ(e.speed, radioSpeed);
        }
        EXPECT_EQ(noise, 3);
        EXPECT_EQ(sim.commands(), (QList<QByteArray>{";", ";"}));
    }
}

// What a UART at one speed reads from bytes sent at another (8N1 both ends,
// sampled at the middle of each bit): worked out bit by bit, apart from the
// simulator, for the radio's probe answers and the boot-loader question.
TEST(SimUart, BytesSentAtOneSpeedAndReadAtAnotherComeOutAsOtherBytes)
{
    const struct {
        QByteArray sent;
        int tx, rx;
        QByteArray read;
    } rows[] = {
        {";;", 38400, 19200, "\xee"},
        {";;", 38400, 9600, ""},
        {";;", 38400, 4800, "\xff"},
        {";;", 19200, 38400, "\x9e\x98~"},
        {";;", 9600, 38400, "\xf8\xf8\x80\xf8\xf8\x80"},
        {";;", 4800, 38400, QByteArray("\x80\x80\x00\x80\x80\x00", 6)},
        {"?;?;", 38400, 19200, "\xce\xee"},
        {"?;?;", 19200, 38400, "\xfe\x98~\xfe\x98~"},
        {"?;?;", 4800, 19200, "\xf8\x80\xf8\xf8\x80\xf8\x80\xf8\xf8\x80"},
        {"I;", 38400, 9600, "\xf4"},
        {"I;", 9600, 38400, "x\x80x\xf8\x80"},
        {"4%", 38400, 19200, ";"}, // noise can read as a ";"
        {"RVM;", 9600, 9600, "RVM;"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.sent.toStdString() + " " + std::to_string(r.tx) + " -> " + std::to_string(r.rx));
        EXPECT_EQ(reframe(r.sent, r.tx, r.rx).toHex().toStdString(), r.read.toHex().toStdString());
    }
}

// A reply sent while the program's end is at another speed arrives as the
// program's UART reads it.
TEST(SimPty, RepliesSentWhileTheProgramIsAtAnotherSpeedArriveAsOtherBytes)
{
    Simulator sim;
    FaultRule late;
    late.kind = FaultRule::Delay;
    late.delayMs = 300;
    sim.addFault(late);
    ASSERT_TRUE(sim.startPty());
    PtyClient line(sim.ptyPath());
    line.setSpeed(38400);
    line.send("I;");
    ASSERT_TRUE(TestEnv::waitUntil([&] { return sim.commands() == QList<QByteArray>{"I;"}; }, 5000));
    line.setSpeed(19200);   // moves away before the late reply ("?;") goes out
    EXPECT_EQ(line.readFor(600).toHex(), QByteArray("\xee").toHex());
}

TEST(SimPty, SpeedChangeTakesEffectAfterTheCommand)
{
    Simulator sim;
    ASSERT_TRUE(sim.startPty());
    PtyClient line(sim.ptyPath());
    line.setSpeed(38400);
    line.send("BR0;");
    ASSERT_TRUE(TestEnv::waitUntil([&] { return sim.speed() == 4800; }, 5000));
    EXPECT_TRUE(line.readFor(100).isEmpty());
    EXPECT_TRUE(line.exchange("RVM;", 1, 200).isEmpty());  // still at 38400: noise
    line.setSpeed(4800);
    EXPECT_EQ(line.exchange("RVM;"), "RVM03.83;");
}

// The right speed with the wrong character frame is still noise both ways.
TEST(SimPty, AnswersOnlyToEightDataBitsNoParityOneStopBit)
{
    Simulator sim;
    ASSERT_TRUE(sim.startPty());
    PtyClient line(sim.ptyPath());
    line.setSpeed(38400);
    const int fd = ::open(sim.ptyPath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios good{};
    ::tcgetattr(fd, &good);
    struct { const char* name; tcflag_t set; tcflag_t clear; } frames[] = {
        {"two stop bits", CSTOPB, 0},
        {"odd parity", PARENB | PARODD, 0},
        {"even parity", PARENB, 0},
        {"seven data bits", CS7, CSIZE},
    };
    int tried = 0;
    for (const auto& fr : frames) {
        SCOPED_TRACE(fr.name);
        termios t = good;
        t.c_cflag = (t.c_cflag & ~fr.clear) | fr.set;
        termios applied{};
        if (::tcsetattr(fd, TCSANOW, &t) != 0 || ::tcgetattr(fd, &applied) != 0
            || (applied.c_cflag & (CSIZE | PARENB | CSTOPB)) != (t.c_cflag & (CSIZE | PARENB | CSTOPB))) {
            ::tcsetattr(fd, TCSANOW, &good);
            continue; // some kernels keep a pty at 8 bits without parity
        }
        ++tried;
        EXPECT_TRUE(line.exchange("RVM;", 1, 200).isEmpty());
        ASSERT_EQ(::tcsetattr(fd, TCSANOW, &good), 0);
        EXPECT_EQ(line.exchange("RVM;"), "RVM03.83;");
    }
    ::close(fd);
    ASSERT_GE(tried, 1);
    EXPECT_EQ(sim.commands(), QList<QByteArray>(tried, "RVM;"));
}

TEST(SimPty, SurvivesTheProgramReopeningTheSlaveAndMakesTheLink)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyZN7");
    {
        Simulator sim;
        ASSERT_TRUE(sim.startPty(link));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
        EXPECT_EQ(QFileInfo(link).symLinkTarget(), sim.ptyPath());
        for (int round = 0; round < 3; ++round) {
            PtyClient line(link);
            ASSERT_TRUE(line.isOpen());
            line.setSpeed(38400);
            EXPECT_EQ(line.exchange("I;"), "?;");
        }
        // Nothing the radio sends is echoed back into the radio.
        EXPECT_EQ(sim.commands().size(), 3);
    }
    EXPECT_FALSE(QFileInfo(link).isSymLink()); // removed with the simulator
}

// Closing the pty is the radio's cable pulled out: the program's end hangs
// up, the device and the link go; a new pty under the same link answers.
TEST(SimPty, ClosingThePtyHangsUpTheProgramsEndAndANewOneTakesTheLink)
{
    QTemporaryDir dir;
    const QString link = dir.filePath("ttyZN7");
    Simulator sim;
    ASSERT_TRUE(sim.startPty(link));
    const int fd = ::open(link.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    sim.closePty();
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    EXPECT_TRUE(p.revents & POLLHUP);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(sim.ptyPath().isEmpty());
    ::close(fd);

    ASSERT_TRUE(sim.startPty(link));
    PtyClient line(link);
    ASSERT_TRUE(line.isOpen());
    line.setSpeed(38400);
    EXPECT_EQ(line.exchange("RVM;"), "RVM03.83;");
}

TEST(SimPty, RefusesToReplaceARegularFileWithItsLink)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("notalink");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("keep me");
    f.close();
    Simulator sim;
    QString error;
    EXPECT_FALSE(sim.startPty(path, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile again(path);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), "keep me");
}
