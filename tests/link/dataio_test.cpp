// The link's own operations on both routes: reads that consume or only look,
// Flush dropping stale input, and the calls that mean nothing on a network.
#include "support/SimLink.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {
// Sends a command and waits until its whole reply is pending on the link.
void awaitReply(SimLink& f, const QByteArray& cmd, int size)
{
    f.io.Write(cmd);
    ASSERT_TRUE(TestEnv::waitUntil([&] { return f.io.BytesAvailable() >= size; }, 2000));
}
} // namespace

TEST(DataIO, ReadsLookAndConsumeOnBothRoutes)
{
    for (Route route : {Route::Tcp, Route::Pty}) {
        SCOPED_TRACE(routeName(route));
        SimLink f;
        ASSERT_TRUE(f.connect(route));
        if (route == Route::Pty) {
            f.io.Baud = 12;
            f.io.Reset();
        }
        ASSERT_NO_FATAL_FAILURE(awaitReply(f, "RVM;", 9));
        EXPECT_EQ(f.io.LookAhead(), "RVM03.83;");
        EXPECT_EQ(f.io.LookAhead(), "RVM03.83;") << "looking consumes nothing";
        EXPECT_EQ(f.io.Read(3), "RVM");
        EXPECT_EQ(f.io.BytesAvailable(), 6);
        EXPECT_EQ(f.io.ReadAll(), "03.83;");
        EXPECT_EQ(f.io.BytesAvailable(), 0);
        EXPECT_EQ(f.io.ReadAll(), "");

        // Stale input is gone after Flush, on the network route too.
        ASSERT_NO_FATAL_FAILURE(awaitReply(f, "RVD;", 9));
        f.io.Flush();
        EXPECT_EQ(f.io.LookAhead(), "");
        EXPECT_EQ(f.io.BytesAvailable(), 0);
    }
}

TEST(DataIO, SpeedCallsChangeNothingOnTheNetwork)
{
    SimLink f;
    ASSERT_TRUE(f.connect(Route::Tcp));
    f.io.Baud = 6;
    f.io.Reset();
    f.io.XmitWait();
    EXPECT_TRUE(f.io.IsOpen());
    ASSERT_NO_FATAL_FAILURE(awaitReply(f, "RVM;", 9));
    EXPECT_EQ(f.io.ReadAll(), "RVM03.83;");
}

// A pause on a port whose device has gone still lets its time pass: the
// radio code's fixed waits count time, and must not spin through it.
TEST(DataIO, PauseOnAVanishedDeviceStillWaits)
{
    QSerialPort serial;
    QTcpSocket socket;
    DataIO io{&serial, &socket};
    StringReport report;
    DataIO::setInstance(&io);
    {
        zn7sim::Simulator sim;
        ASSERT_TRUE(sim.startPty());
        io.SerialPort = sim.ptyPath();
        ASSERT_TRUE(io.Open(report));
    } // the radio end goes away with the simulator
    io.ReadAll();
    ASSERT_TRUE(serial.isOpen());
    QElapsedTimer t;
    t.start();
    io.Pause(100, Wait::LinkOnly);
    EXPECT_GE(t.elapsed(), 90);
    io.Close();
    DataIO::setInstance(nullptr);
}
