// The link's own operations on both routes: reads that consume or only look,
// Flush dropping stale input, and the calls that mean nothing on a network.
#include "link/LinkState.h"
#include "support/LinkLoss.h"
#include "support/SimLink.h"
#include "support/TestEnv.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>

#include <thread>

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

// The device goes away under the link (a USB adapter pulled out; here the
// simulator closes its pty): the wait in progress ends at once, the link is
// closed, and the owner hears which device it was. A pause begun afterwards
// still lasts its time, so the radio code's polls do not spin.
TEST(DataIO, AVanishedDeviceEndsTheWaitAndClosesTheLink)
{
    for (Wait how : {Wait::LinkOnly, Wait::RunEvents}) {
        SCOPED_TRACE(how == Wait::LinkOnly ? "link only" : "run events");
        SimLink f;
        ASSERT_TRUE(f.connect(Route::Pty));
        const QString device = f.sim.ptyPath();
        QStringList heard;
        const QMetaObject::Connection listening = QObject::connect(
            &LinkState::instance(), &LinkState::lost, [&](const QString& what) { heard << what; });

        // Pulled out while the wait runs (from another thread: a wait that
        // runs no handler would never see a loss armed on the event loop).
        LinkLoss loss(f.sim, Route::Pty);
        std::thread unplug([&] {
            QThread::msleep(100);
            loss.loseNow();
        });
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(f.io.Await([] { return false; }, 20000, how));
        unplug.join();
        EXPECT_EQ(f.io.lastWaitEnd(), WaitEnd::LinkLost);
        EXPECT_LT(t.elapsed(), 20000);
        EXPECT_FALSE(f.serial.isOpen());
        EXPECT_TRUE(f.io.WasLost());
        ASSERT_TRUE(TestEnv::waitUntil([&] { return !heard.isEmpty(); }, 2000));
        EXPECT_EQ(heard, QStringList{"Lost the serial port " + device});
        QObject::disconnect(listening);

        t.start();
        f.io.Pause(100, how);
        EXPECT_GE(t.elapsed(), 100);
    }
}

// A pause that is under way when the link goes ends there too: a load does
// not sit out a 10 s erase on a radio that is gone.
TEST(DataIO, APauseEndsWhenTheLinkIsLostDuringIt)
{
    for (Wait how : {Wait::LinkOnly, Wait::RunEvents}) {
        SCOPED_TRACE(how == Wait::LinkOnly ? "device gone, link only" : "device gone, run events");
        SimLink f;
        ASSERT_TRUE(f.connect(Route::Pty));
        std::thread unplug([&] {
            QThread::msleep(100);
            f.sim.closePty();
        });
        QElapsedTimer t;
        t.start();
        f.io.Pause(10000, how);
        unplug.join();
        EXPECT_EQ(f.io.lastWaitEnd(), WaitEnd::LinkLost);
        EXPECT_LT(t.elapsed(), 10000);
    }

    SCOPED_TRACE("the adapter drops the connection");
    SimLink f;
    QTcpServer server;
    QTcpSocket* adapter = f.connectToOwnServer(server);
    ASSERT_NE(adapter, nullptr);
    QTimer::singleShot(100, adapter, [adapter] { adapter->close(); });
    QElapsedTimer t;
    t.start();
    f.io.Pause(10000, Wait::RunEvents);
    EXPECT_EQ(f.io.lastWaitEnd(), WaitEnd::LinkLost);
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_FALSE(f.io.IsOpen());
}
